/*
 * Reads single icon or cursor images and the directories that list them. A cursor image first has
 * its hot spot taken off; then a PNG is only measured and kept as bytes, while a DIB is decoded to
 * RGBA through dibdetail and combined with its 1-bit mask. The directory parser is independent of
 * this and returns sizes and image ids without opening the images.
 */
#include "platform/resources/icon_image.h"

#include "platform/resources/byte_reader.h"
#include "platform/resources/dib.h"

using resread::ByteReader;
using resread::Fail;

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t BigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool ReadPng(std::span<const uint8_t> bytes, IconImage& img, std::string* error)
{
    // signature, IHDR length and tag, width, height, depth, colour type
    if (bytes.size() < 8 + 8 + 13 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        return Fail(error, "PNG image lacks its header");
    const uint32_t w = BigEndian32(bytes.data() + 16), h = BigEndian32(bytes.data() + 20);
    // Compared while still unsigned, so a value above INT_MAX cannot turn negative in the casts
    // below.
    if (w == 0 || h == 0 || w > uint32_t(Dib::kMaxSide) || h > uint32_t(Dib::kMaxSide))
        return Fail(error, "PNG image size out of range");
    img.width = int(w);
    img.height = int(h);
    img.bitCount = 32;
    img.png.assign(bytes.begin(), bytes.end());
    return true;
}

} // namespace

std::optional<IconImage> DecodeIconImage(std::span<const uint8_t> bytes, bool cursor, std::string* error)
{
    IconImage img;
    if (cursor) {
        if (bytes.size() < 4)
            return Fail(error, "cursor hot spot is cut short"), std::nullopt;
        std::memcpy(&img.hotX, bytes.data(), 2);
        std::memcpy(&img.hotY, bytes.data() + 2, 2);
        img.hasHotSpot = true;
        bytes = bytes.subspan(4);
    }
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0) {
        if (!ReadPng(bytes, img, error))
            return std::nullopt;
        // With a width of 32, hotX may be 0 to 31.
        if (cursor && (img.hotX >= img.width || img.hotY >= img.height))
            return Fail(error, "hot spot outside the cursor"), std::nullopt;
        return img;
    }
    dibdetail::Header h;
    if (!dibdetail::ReadHeader(bytes, 2, h, error))
        return std::nullopt;
    const auto bits = bytes.subspan(h.bitsOffset);
    if (!dibdetail::DecodeBits(h, bits, img.rgba, error))
        return std::nullopt;
    const size_t colourSize = dibdetail::Stride(h.width, h.bitCount) * size_t(h.height);
    const size_t maskStride = dibdetail::Stride(h.width, 1);
    // DecodeBits has already checked that the colour part fits, so the subtraction cannot wrap.
    if (bits.size() - colourSize < maskStride * size_t(h.height))
        return Fail(error, "AND mask runs past the end"), std::nullopt;
    img.width = h.width;
    img.height = h.height;
    img.bitCount = h.bitCount;
    if (cursor && (img.hotX >= img.width || img.hotY >= img.height))
        return Fail(error, "hot spot outside the cursor"), std::nullopt;
    img.invert.assign(size_t(h.width) * size_t(h.height), 0);
    bool alphaChannel = false;
    // Real alpha replaces the mask. DecodeBits turns an all-zero alpha channel into 255, so such
    // an image still uses its mask, as does one stored fully opaque.
    if (h.bitCount == 32)
        for (size_t i = 3; i < img.rgba.size() && !alphaChannel; i += 4)
            alphaChannel = img.rgba[i] != 255;
    const uint8_t* mask = bits.data() + colourSize;
    for (int row = 0; row < h.height && !alphaChannel; ++row) {
        // The mask follows the row order of the colour part.
        const int y = h.topDown ? row : h.height - 1 - row;
        const uint8_t* m = mask + maskStride * size_t(row);
        for (int x = 0; x < h.width; x += 8) {
            const uint8_t byte = m[x / 8];
            if (!byte)
                continue; // eight painted pixels
            // The second test stops at the padding bits: for width 10, the second byte supplies 2
            // pixels.
            for (int i = 0; i < 8 && x + i < h.width; ++i) {
                if (!(byte & (0x80 >> i)))
                    continue;
                const size_t at = size_t(y) * size_t(h.width) + size_t(x + i);
                uint8_t* p = img.rgba.data() + at * 4;
                // A masked pixel that is black is just transparent; another colour marks the
                // screen for inversion there.
                img.invert[at] = (p[0] | p[1] | p[2]) != 0;
                p[3] = 0;
            }
        }
    }
    return img;
}

std::optional<IconGroup> IconGroup::Parse(std::span<const uint8_t> bytes, std::string* error)
{
    ByteReader r(bytes);
    uint16_t reserved, type, count;
    if (!r.Get(reserved) || !r.Get(type) || !r.Get(count))
        return Fail(error, "group header is cut short"), std::nullopt;
    if (reserved != 0 || (type != 1 && type != 2))
        return Fail(error, "not an icon or cursor group"), std::nullopt;
    // Each entry takes 14 bytes, 4 for the size fields and 10 for the rest, so after this check
    // the reads in the loop cannot run short and their results are not tested.
    if (size_t(count) * 14 > r.Left())
        return Fail(error, "group entry count exceeds the bytes left"), std::nullopt;
    IconGroup g;
    g.cursor = type == 2;
    for (uint16_t i = 0; i < count; ++i) {
        IconGroupEntry e;
        if (g.cursor) {
            uint16_t w = 0, h = 0;
            r.Get(w), r.Get(h);
            e.width = w;
            e.height = h / 2;
        } else {
            uint8_t w = 0, h = 0, colors = 0, res = 0;
            r.Get(w), r.Get(h), r.Get(colors), r.Get(res);
            e.width = w ? w : 256;
            e.height = h ? h : 256;
            e.colorCount = colors;
        }
        r.Get(e.planes), r.Get(e.bitCount), r.Get(e.bytes), r.Get(e.imageId);
        g.entries.push_back(e);
    }
    return g;
}
