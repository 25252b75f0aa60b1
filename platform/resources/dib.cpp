/*
 * Turns uncompressed device-independent bitmaps into RGBA pixels. Header reading fills a Header
 * with the size, row order, palette and offset of the colour bits; the bit decoder then relies on
 * those checked values, so the two run in that order. Packed resources and bitmap files share one
 * helper and differ only in where the colour bits start. A refusal gives an empty result, and a
 * partly decoded bitmap is dropped.
 */
#include "platform/resources/dib.h"

#include <cstdlib>
#include <fstream>

#include "platform/resources/byte_reader.h"

using resread::ByteReader;
using resread::Fail;

namespace dibdetail {

bool ReadHeader(std::span<const uint8_t> bytes, int heightDivisor, Header& h, std::string* error)
{
    ByteReader r(bytes);
    uint32_t size;
    if (!r.Get(size))
        return Fail(error, "bitmap header is cut short");
    uint32_t clrUsed = 0;
    if (size == 12) {
        uint16_t w, hh, planes, bits;
        if (!r.Get(w) || !r.Get(hh) || !r.Get(planes) || !r.Get(bits))
            return Fail(error, "bitmap header is cut short");
        h.width = w;
        h.height = hh;
        h.bitCount = bits;
    } else if (size >= 40 && size <= 124) {
        int32_t w, hh;
        uint16_t planes, bits;
        uint32_t compression, sizeImage, clrImportant;
        int32_t xppm, yppm;
        // Bytes beyond the first 40 are skipped, so the palette is found after a longer header
        // too.
        if (!r.Get(w) || !r.Get(hh) || !r.Get(planes) || !r.Get(bits) || !r.Get(compression) || !r.Get(sizeImage) ||
            !r.Get(xppm) || !r.Get(yppm) || !r.Get(clrUsed) || !r.Get(clrImportant) || !r.Skip(size - 40))
            return Fail(error, "bitmap header is cut short");
        if (compression != 0)
            return Fail(error, "compressed bitmaps are not read");
        // INT32_MIN is refused because std::abs cannot represent its positive value.
        if (w <= 0 || hh == 0 || hh == INT32_MIN)
            return Fail(error, "bitmap size is not positive");
        h.width = w;
        h.topDown = hh < 0;
        h.height = std::abs(hh);
        h.bitCount = bits;
    } else {
        return Fail(error, "unknown bitmap header size");
    }
    if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 24 && h.bitCount != 32)
        return Fail(error, "unsupported bits per pixel");
    // A 32 x 32 icon stores height 64, which becomes 32 here; an odd height cannot split into two
    // equal parts.
    if (heightDivisor == 2) {
        if (h.height % 2 != 0)
            return Fail(error, "icon bitmap height is odd");
        h.height /= 2;
    }
    if (h.width <= 0 || h.height <= 0)
        return Fail(error, "bitmap size is not positive");
    // Caps the decoded buffer at 1024 * 1024 * 4 bytes and keeps the later size products far from
    // overflow.
    if (h.width > Dib::kMaxSide || h.height > Dib::kMaxSide)
        return Fail(error, "bitmap side above 1024 pixels");
    size_t entries = 0;
    if (h.bitCount <= 8) {
        // At 4 bits, a count of 0 means 16 entries and a count of 17 is refused.
        entries = clrUsed ? clrUsed : (size_t(1) << h.bitCount);
        if (entries > (size_t(1) << h.bitCount))
            return Fail(error, "palette longer than the bit depth allows");
    } else {
        entries = clrUsed; // present but unused
        if (entries > 256)
            return Fail(error, "palette too long");
    }
    // The 12-byte header goes with 3-byte entries, the longer ones with 4-byte entries whose last
    // byte is ignored.
    const size_t entrySize = size == 12 ? 3 : 4;
    if (entries * entrySize > r.Left())
        return Fail(error, "palette runs past the end");
    h.palette.clear();
    if (h.bitCount <= 8) {
        h.palette.reserve(entries);
        for (size_t i = 0; i < entries; ++i) {
            const uint8_t* p = r.Here() + i * entrySize;
            h.palette.push_back((uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]);
        }
    }
    // Runs for 24 and 32 bits as well, because a palette that is not kept still lies before the
    // colour bits.
    r.Skip(entries * entrySize);
    h.bitsOffset = r.Pos();
    return true;
}

namespace {

inline void PutRgb(uint8_t* dst, uint32_t rgb, uint8_t alpha)
{
    dst[0] = uint8_t(rgb >> 16);
    dst[1] = uint8_t(rgb >> 8);
    dst[2] = uint8_t(rgb);
    dst[3] = alpha;
}

// One row of palette indices of `Bits` bits; false at an index past the palette.
template <int Bits>
bool PaletteRow(const uint8_t* src, uint8_t* dst, int width, const std::vector<uint32_t>& palette)
{
    const size_t n = palette.size();
    constexpr int perByte = 8 / Bits;
    constexpr unsigned mask = (1u << Bits) - 1;
    for (int x = 0; x < width; x += perByte) {
        const uint8_t byte = src[x / perByte];
        // The last byte may be partly used: 10 pixels at 1 bit take 8 from the first byte and 2
        // from the second.
        const int count = width - x < perByte ? width - x : perByte;
        for (int i = 0; i < count; ++i) {
            // The leftmost pixel sits in the high bits: with 4 bits, byte 0xA3 gives index 10,
            // then index 3.
            const unsigned index = (byte >> (8 - Bits * (i + 1))) & mask;
            if (index >= n)
                return false;
            PutRgb(dst, palette[index], 255);
            dst += 4;
        }
    }
    return true;
}

} // namespace

bool DecodeBits(const Header& h, std::span<const uint8_t> bits, std::vector<uint8_t>& rgba, std::string* error)
{
    // Rows are padded to 4 bytes: 5 pixels at 24 bits fill 15 bytes and take 16.
    const size_t stride = Stride(h.width, h.bitCount);
    // Checked for the whole image before the buffer is allocated, so the row loops need no bounds
    // checks on the source.
    if (stride * size_t(h.height) > bits.size())
        return Fail(error, "bitmap bits run past the end");
    rgba.resize(size_t(h.width) * size_t(h.height) * 4);
    uint8_t anyAlpha = 0;
    for (int row = 0; row < h.height; ++row) {
        const uint8_t* src = bits.data() + stride * size_t(row);
        // y is the output row: in a bottom-up bitmap of height 4, stored row 0 lands in row 3.
        const int y = h.topDown ? row : h.height - 1 - row;
        uint8_t* dst = rgba.data() + size_t(y) * size_t(h.width) * 4;
        bool ok = true;
        switch (h.bitCount) {
        case 1: ok = PaletteRow<1>(src, dst, h.width, h.palette); break;
        case 4: ok = PaletteRow<4>(src, dst, h.width, h.palette); break;
        case 8: ok = PaletteRow<8>(src, dst, h.width, h.palette); break;
        case 24:
            for (int x = 0; x < h.width; ++x, src += 3, dst += 4) {
                dst[0] = src[2], dst[1] = src[1], dst[2] = src[0], dst[3] = 255;
            }
            break;
        default:
            for (int x = 0; x < h.width; ++x, src += 4, dst += 4) {
                dst[0] = src[2], dst[1] = src[1], dst[2] = src[0], dst[3] = src[3];
                anyAlpha |= src[3];
            }
            break;
        }
        if (!ok)
            return Fail(error, "palette index past the palette");
    }
    // Alpha bytes that are all 0 are taken as a channel left unset; without this, the whole image
    // would be invisible.
    if (h.bitCount == 32 && !anyAlpha)
        for (size_t i = 3; i < rgba.size(); i += 4)
            rgba[i] = 255;
    return true;
}

} // namespace dibdetail

uint32_t Dib::Pixel(int x, int y) const
{
    const uint8_t* p = rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    return (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

bool PatternRows(const Dib& dib, uint8_t rows[8])
{
    if (dib.width != 8 || dib.height != 8)
        return false;
    for (int y = 0; y < 8; ++y) {
        rows[y] = 0;
        for (int x = 0; x < 8; ++x) {
            const uint8_t* p = dib.rgba.data() + (size_t(y) * 8 + size_t(x)) * 4;
            // The weights add up to 1000, so the limit is a brightness of 128: pure green gives
            // 149685 and counts as light, pure red gives 76245 and does not. Alpha is ignored.
            if (299 * p[0] + 587 * p[1] + 114 * p[2] >= 128000)
                rows[y] |= uint8_t(0x80 >> x);
        }
    }
    return true;
}

namespace {

std::optional<Dib> DecodeAt(std::span<const uint8_t> header, std::span<const uint8_t> bits, bool packed,
                            std::string* error)
{
    dibdetail::Header h;
    if (!dibdetail::ReadHeader(header, 1, h, error))
        return std::nullopt;
    // ReadHeader has made sure that the palette fits, so bitsOffset is not past the end.
    if (packed)
        bits = header.subspan(h.bitsOffset);
    Dib dib;
    if (!dibdetail::DecodeBits(h, bits, dib.rgba, error))
        return std::nullopt;
    dib.width = h.width;
    dib.height = h.height;
    dib.bitCount = h.bitCount;
    dib.palette = std::move(h.palette);
    return dib;
}

} // namespace

std::optional<Dib> Dib::Decode(std::span<const uint8_t> packed, std::string* error)
{
    return DecodeAt(packed, {}, true, error);
}

std::optional<Dib> LoadDibFromFile(const std::filesystem::path& path, std::string* error)
{
    constexpr std::uintmax_t kMaxFile = 16u << 20;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return Fail(error, "bitmap file cannot be read"), std::nullopt;
    if (size > kMaxFile)
        return Fail(error, "bitmap file too large"), std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(size);
    // A file that shrank after its size was taken gives a short read, which fails here.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))
        return Fail(error, "bitmap file cannot be read"), std::nullopt;
    return Dib::DecodeFile(bytes, error);
}

std::optional<Dib> Dib::DecodeFile(std::span<const uint8_t> file, std::string* error)
{
    if (file.size() < 14 || file[0] != 'B' || file[1] != 'M')
        return Fail(error, "not a bitmap file"), std::nullopt;
    uint32_t offBits;
    std::memcpy(&offBits, file.data() + 10, 4);
    // An offset equal to the file size passes here but leaves no bits, so DecodeBits refuses it.
    if (offBits < 14 || offBits > file.size())
        return Fail(error, "bitmap bits offset past the end"), std::nullopt;
    return DecodeAt(file.subspan(14), file.subspan(offBits), false, error);
}
