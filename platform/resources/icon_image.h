#pragma once
// Icon and cursor images (resource types 3 and 1) and their group directories (14, 12).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct IconImage {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    bool hasHotSpot = false; // cursor images
    uint16_t hotX = 0, hotY = 0;
    // A PNG image is passed on as its bytes (size from its header); rgba stays empty.
    std::vector<uint8_t> png;
    std::vector<uint8_t> rgba;   // width * height * 4, top row first; masked pixels transparent
    std::vector<uint8_t> invert; // width * height: 1 where the screen is inverted (AND 1, XOR not black)

    bool IsPng() const { return !png.empty(); }
};

// A cursor image starts with its hot spot (two 16-bit values). Then a DIB whose height
// counts the colour part and the 1-bit AND mask, or a PNG. Nothing, with the reason, for
// the faults Dib::Decode refuses and for a mask that runs past the bytes.
std::optional<IconImage> DecodeIconImage(std::span<const uint8_t> bytes, bool cursor, std::string* error = nullptr);

struct IconGroupEntry {
    int width = 0;  // an icon directory's byte 0 means 256
    int height = 0; // a cursor directory stores twice the image height; this is the image's
    int colorCount = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t bytes = 0;
    uint16_t imageId = 0;
};

struct IconGroup {
    bool cursor = false;
    std::vector<IconGroupEntry> entries;

    // Header (reserved 0, type 1 icon or 2 cursor, count) and 14-byte entries.
    static std::optional<IconGroup> Parse(std::span<const uint8_t> bytes, std::string* error = nullptr);
};
