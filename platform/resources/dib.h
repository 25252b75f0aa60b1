#pragma once
// Device-independent bitmaps as resources store them (a packed DIB: header, palette,
// bits) and as bitmap files; decoded to 8-bit RGBA rows from the top.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct Dib {
    static constexpr int kMaxSide = 1024;

    int width = 0;
    int height = 0;
    int bitCount = 0;
    std::vector<uint32_t> palette; // 0x00RRGGBB per entry
    std::vector<uint8_t> rgba;     // width * height * 4, top row first

    uint32_t Pixel(int x, int y) const; // 0xAARRGGBB

    // Info (40 bytes or longer) and core (12 bytes) headers; 1, 4, 8, 24 and 32 bits per
    // pixel without compression; rows from the bottom or, with a negative height, from the
    // top. The palette has biClrUsed entries, or 2^bits when that is 0. Nothing, with the
    // reason, for a side above kMaxSide, a palette index past the palette, or a header,
    // palette or bits that run past the bytes.
    static std::optional<Dib> Decode(std::span<const uint8_t> packed, std::string* error = nullptr);
    // The bytes of a bitmap file: the "BM" header, then the DIB headers, the colour bits
    // read at the file header's offset.
    static std::optional<Dib> DecodeFile(std::span<const uint8_t> file, std::string* error = nullptr);
};

// The 8 x 8 tile of a pattern bitmap as 8 rows from the top, the leftmost pixel in the
// high bit; a bit is set where the pixel is light (the paper of a black-on-white
// pattern). False for a bitmap of another size.
bool PatternRows(const Dib& dib, uint8_t rows[8]);

// A bitmap file ("BM" header, bits at its offset), at most 16 MB.
std::optional<Dib> LoadDibFromFile(const std::filesystem::path& path, std::string* error = nullptr);

namespace dibdetail {

// The header and palette of a DIB whose colour bits follow them.
struct Header {
    int width = 0;
    int height = 0;       // of the whole bitmap as stored, rows of the colour part
    bool topDown = false;
    int bitCount = 0;
    std::vector<uint32_t> palette;
    size_t bitsOffset = 0; // where the colour bits start, for a packed DIB
};

// `heightDivisor` 2 reads icon and cursor headers, whose height counts both masks.
bool ReadHeader(std::span<const uint8_t> bytes, int heightDivisor, Header& h, std::string* error);
// Decodes h.height rows of colour bits at `bits` into RGBA (alpha 255, or the stored alpha
// for 32 bits when any pixel has one).
bool DecodeBits(const Header& h, std::span<const uint8_t> bits, std::vector<uint8_t>& rgba, std::string* error);
inline size_t Stride(int width, int bits) { return ((size_t(width) * size_t(bits) + 31) / 32) * 4; }

} // namespace dibdetail
