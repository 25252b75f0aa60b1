/*
 * Recognises image files by their bytes and reads size, depth and resolution from the header
 * without decoding pixels. GuessFileType names the type, and GetDims takes a type and picks the
 * matching reader. Both wrap the buffer in a Bytes view, treating a null pointer as an empty
 * buffer. WBMP and TGA have no leading signature, so their headers are checked for plausibility,
 * and GetDims repeats those checks because it may be called with any type.
 */
#include "capture/image/is_probe.h"

#include <cstring>

namespace isprobe {
namespace {

// The number readers answer 0 when the field lies outside the buffer. Code that must tell a
// missing field from a zero one has to ask Has first, as must code that indexes d directly.
struct Bytes {
    const uint8_t* d;
    size_t n;
    // Subtracting instead of adding off and len keeps a huge offset from wrapping. With n = 10,
    // off = 8 and len = 4 the test is 4 <= 2, so it fails.
    bool Has(size_t off, size_t len) const { return off <= n && len <= n - off; }
    uint32_t U8(size_t o) const { return Has(o, 1) ? d[o] : 0; }
    uint32_t Le16(size_t o) const { return Has(o, 2) ? uint32_t(d[o] | d[o + 1] << 8) : 0; }
    uint32_t Be16(size_t o) const { return Has(o, 2) ? uint32_t(d[o] << 8 | d[o + 1]) : 0; }
    uint32_t Le32(size_t o) const
    {
        // Each byte is widened to unsigned before shifting, since a byte of 0x80 or more shifted
        // by 24 would not fit a signed int.
        return Has(o, 4) ? uint32_t(d[o]) | uint32_t(d[o + 1]) << 8 | uint32_t(d[o + 2]) << 16 | uint32_t(d[o + 3]) << 24
                         : 0;
    }
    uint32_t Be32(size_t o) const
    {
        return Has(o, 4) ? uint32_t(d[o]) << 24 | uint32_t(d[o + 1]) << 16 | uint32_t(d[o + 2]) << 8 | uint32_t(d[o + 3])
                         : 0;
    }
    bool Is(size_t o, const char* s) const
    {
        const size_t l = std::strlen(s);
        return Has(o, l) && std::memcmp(d + o, s, l) == 0;
    }
};

// WBMP multi-byte integer; false past the end or when longer than 4 bytes.
bool WbmpInt(const Bytes& b, size_t& o, uint32_t& v)
{
    v = 0;
    for (int i = 0; i < 5; ++i) {
        if (!b.Has(o, 1))
            return false;
        const uint8_t c = b.d[o++];
        // Each byte adds seven bits, highest group first, and a set top bit means another byte
        // follows. The bytes 0x81 0x48 give 1 * 128 + 72 = 200.
        v = (v << 7) | (c & 0x7F);
        if (!(c & 0x80))
            return true;
    }
    return false;
}

bool WbmpDims(const Bytes& b, Info& info)
{
    size_t o = 0;
    uint32_t type, w, h;
    // The order matters: WbmpInt moves o past the type, and Has must confirm the next byte before
    // it is indexed.
    if (!WbmpInt(b, o, type) || type != 0 || !b.Has(o, 1) || b.d[o++] != 0)
        return false;
    if (!WbmpInt(b, o, w) || !WbmpInt(b, o, h) || !w || !h || w > 65535 || h > 65535)
        return false;
    info.width = w;
    info.height = h;
    info.bitsPerPixel = 1;
    // Rows are padded to whole bytes and the data must end exactly there. A 10 x 4 image has 2
    // bytes per row, so 8 bytes must remain. Info is already filled when this check fails.
    return uint64_t(b.n - o) == uint64_t((w + 7) / 8) * h;
}

bool TgaPlausible(const Bytes& b)
{
    if (b.n < 18)
        return false;
    const uint32_t cmapType = b.U8(1), type = b.U8(2), depth = b.U8(16);
    if (cmapType > 1)
        return false;
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11)
        return false;
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
        return false;
    // Types 1 and 9 store palette indexes, so they make no sense without a colour map.
    if ((type == 1 || type == 9) && cmapType != 1)
        return false;
    if (!b.Le16(12) || !b.Le16(14))
        return false;
    // The footer takes the last 26 bytes, and its text starts 18 bytes before the end. Finding it
    // settles the question without a size check.
    if (b.n >= 26 && b.Is(b.n - 18, "TRUEVISION-XFILE."))
        return true;
    // Without the footer an uncompressed file must hold its pixels exactly or more.
    if (type >= 9)
        return true;
    const uint64_t cmapBytes = cmapType ? uint64_t(b.Le16(5)) * ((b.U8(7) + 7) / 8) : 0;
    // Depths round up to whole bytes, so 15 bits count as 2. A 10 x 10 image at 24 bits without ID
    // or colour map needs 18 + 300 = 318 bytes. Run-length types returned earlier, as their packed
    // size cannot be derived from the header.
    const uint64_t need = 18 + b.U8(0) + cmapBytes + uint64_t(b.Le16(12)) * b.Le16(14) * ((depth + 7) / 8);
    return need <= b.n;
}

// Walks the marker segments after the two-byte start marker until a frame header gives the size. A
// JFIF segment met on the way supplies the resolution.
bool JpegDims(const Bytes& b, Info& info)
{
    size_t o = 2;
    while (b.Has(o, 4)) {
        if (b.d[o] != 0xFF) {
            ++o;
            continue;
        }
        const uint8_t m = b.d[o + 1];
        // Any number of 0xFF fill bytes may precede a marker. Moving on by one byte lets the last
        // of them pair up with the marker code.
        if (m == 0xFF) {
            ++o;
            continue;
        }
        // These markers stand alone without a length field, so reading one here would misplace the
        // walk.
        if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            o += 2;
            continue;
        }
        if (m == 0xD9 || m == 0xDA)
            return false;
        // The length counts its own two bytes, so anything below 2 is invalid. The next marker
        // lies 2 + len bytes after this one.
        const uint32_t len = b.Be16(o + 2);
        if (len < 2)
            return false;
        if (m == 0xE0 && b.Is(o + 4, "JFIF") && b.Has(o + 4, 12)) {
            info.hasResolution = true;
            info.resUnit = int(b.U8(o + 11));
            info.resX = b.Be16(o + 12);
            info.resY = b.Be16(o + 14);
        }
        // Frame headers fill the range 0xC0 to 0xCF except for 0xC4, 0xC8 and 0xCC, which carry no
        // image size.
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            if (!b.Has(o + 4, 6))
                return false;
            info.height = b.Be16(o + 5);
            info.width = b.Be16(o + 7);
            // Sample precision times component count: 8 bits and 3 components give 24.
            info.bitsPerPixel = b.U8(o + 4) * b.U8(o + 9);
            return info.width && info.bitsPerPixel;
        }
        o += 2 + len;
    }
    return false;
}

bool PngDims(const Bytes& b, Info& info)
{
    // The 25 bytes are the complete IHDR chunk: length, type, 13 data bytes and checksum.
    if (!b.Has(8, 25) || !b.Is(12, "IHDR"))
        return false;
    info.width = b.Be32(16);
    info.height = b.Be32(20);
    const uint32_t depth = b.U8(24), ct = b.U8(25);
    // Samples per pixel, indexed by colour type. The zeros at 1 and 5 mark types PNG does not
    // define, and type 2 at depth 8 gives 24 bits.
    static const uint32_t channels[] = {1, 0, 3, 1, 2, 0, 4};
    if (ct > 6 || !channels[ct] || !depth)
        return false;
    info.colorType = int(ct);
    info.bitsPerPixel = depth * channels[ct];
    size_t o = 8;
    while (b.Has(o, 12)) {
        const uint32_t len = b.Be32(o);
        // A pHYs chunk has to precede the image data, so the search can stop here.
        if (b.Is(o + 4, "IDAT") || b.Is(o + 4, "IEND"))
            break;
        if (b.Is(o + 4, "pHYs") && len >= 9 && b.Has(o + 8, 9)) {
            info.hasResolution = true;
            info.resX = b.Be32(o + 8);
            info.resY = b.Be32(o + 12);
            info.resUnit = int(b.U8(o + 16));
        }
        // Checked before the addition below, so that an absurd length cannot wrap the offset.
        if (len > b.n)
            break;
        o += 12 + size_t(len);
    }
    return info.width && info.height;
}

bool TiffDims(const Bytes& b, Info& info)
{
    const bool le = b.Is(0, "II");
    auto u16 = [&](size_t o) { return le ? b.Le16(o) : b.Be16(o); };
    auto u32 = [&](size_t o) { return le ? b.Le32(o) : b.Be32(o); };
    const size_t ifd = u32(4);
    if (!b.Has(ifd, 2))
        return false;
    const uint32_t count = u16(ifd);
    // Both tags may be absent, and TIFF then takes one sample of one bit.
    uint32_t bits = 1, samples = 1;
    // TIFF's default unit is the inch, coded 2, and it stands unless tag 296 replaces it.
    info.resUnit = 2;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t e = ifd + 2 + size_t(i) * 12;
        if (!b.Has(e, 12))
            return false;
        const uint32_t tag = u16(e), type = u16(e + 2), n = u32(e + 4);
        // A 16-bit value sits in the first two bytes of the four-byte field. Read as 32 bits in a
        // big-endian file, 640 would become 41943040.
        auto value = [&]() -> uint32_t { return type == 3 ? u16(e + 8) : u32(e + 8); };
        auto rational = [&]() -> double {
            const size_t at = u32(e + 8);
            const uint32_t num = u32(at), den = u32(at + 4);
            // An offset outside the buffer or a zero denominator gives 0.0 instead of failing the
            // probe.
            return b.Has(at, 8) && den ? double(num) / den : 0.0;
        };
        switch (tag) {
        case 256: info.width = value(); break;
        case 257: info.height = value(); break;
        // Up to two 16-bit values fit inside the entry itself. Only the first sample's depth is
        // read, so 8, 8, 8 with three samples gives 24.
        case 258:
            // Several samples: the values sit at the offset.
            bits = (type == 3 && n > 2) ? u16(u32(e + 8)) : u16(e + 8);
            break;
        case 277: samples = value(); break;
        case 282: info.resX = rational(); info.hasResolution = true; break;
        case 283: info.resY = rational(); info.hasResolution = true; break;
        case 296: info.resUnit = int(value()); break;
        default: break;
        }
    }
    info.bitsPerPixel = bits * samples;
    return info.width && info.height && info.bitsPerPixel;
}

} // namespace

FileType GuessFileType(const uint8_t* data, size_t size)
{
    const Bytes b{data, data ? size : 0};
    if (b.Is(0, "BM") && b.n >= 26)
        return FileType::Bmp;
    if (b.Is(0, "GIF87a") || b.Is(0, "GIF89a"))
        return FileType::Gif;
    if (b.Has(0, 3) && b.d[0] == 0xFF && b.d[1] == 0xD8 && b.d[2] == 0xFF)
        return FileType::Jpeg;
    if (b.Is(0, "\x89PNG\r\n\x1a\n"))
        return FileType::Png;
    if (b.Is(0, "II*") && b.U8(3) == 0)
        return FileType::Tiff;
    if (b.Is(0, "MM") && b.Be16(2) == 42)
        return FileType::Tiff;
    if (b.Is(0, "8BPS"))
        return FileType::Psd;
    if (b.Le32(0) == 1 && b.Le32(40) == 0x464D4520)
        return FileType::Emf;
    if (b.Le32(0) == 0x9AC6CDD7 || ((b.Le16(0) == 1 || b.Le16(0) == 2) && b.Le16(2) == 9 && b.n >= 18))
        return FileType::Wmf;
    if (b.Is(2048, "PCD_IPI"))
        return FileType::Pcd;
    if (b.U8(0) == 0x0A && b.U8(1) <= 5 && b.U8(2) == 1 && b.n >= 128)
        return FileType::Pcx;
    Info info;
    // Two zero bytes are weak evidence, so the whole WBMP header and the exact file length must
    // agree as well.
    if (b.Has(0, 2) && b.d[0] == 0 && b.d[1] == 0 && WbmpDims(b, info))
        return FileType::Wbmp;
    if (TgaPlausible(b))
        return FileType::Tga;
    return FileType::Unknown;
}

bool GetDims(FileType type, const uint8_t* data, size_t size, Info& info)
{
    // The reset clears values from an earlier probe. A false result can still leave some fields
    // set, so callers must check the return value first.
    info = Info{};
    const Bytes b{data, data ? size : 0};
    switch (type) {
    case FileType::Bmp: {
        if (!b.Is(0, "BM") || b.n < 26)
            return false;
        const uint32_t hs = b.Le32(14);
        // The 12-byte header has 16-bit sizes and no resolution; the others need at least 40
        // bytes.
        if (hs == 12) {
            info.width = b.Le16(18);
            info.height = b.Le16(20);
            info.bitsPerPixel = b.Le16(24);
        } else {
            if (hs < 40 || !b.Has(14, 40))
                return false;
            const int32_t w = int32_t(b.Le32(18)), h = int32_t(b.Le32(22));
            // A negative height means rows stored top down, so -200 becomes 200. INT32_MIN is
            // refused because it has no positive counterpart.
            if (w <= 0 || h == 0 || h == INT32_MIN)
                return false;
            info.width = uint32_t(w);
            info.height = uint32_t(h < 0 ? -h : h);
            info.bitsPerPixel = b.Le16(28);
            info.hasResolution = true;
            info.resX = int32_t(b.Le32(38));
            info.resY = int32_t(b.Le32(42));
            info.resUnit = 1;  // pixels per metre
        }
        return info.width && info.height && info.bitsPerPixel;
    }
    case FileType::Gif: {
        if (!b.Has(0, 13))
            return false;
        info.width = b.Le16(6);
        info.height = b.Le16(8);
        const uint32_t flags = b.U8(10);
        // The low three bits hold the palette depth less one, so 7 means 8 bits. Without a global
        // palette 8 is assumed.
        info.bitsPerPixel = (flags & 0x80) ? (flags & 7) + 1 : 8;
        return true;
    }
    case FileType::Jpeg: return JpegDims(b, info);
    case FileType::Png: return PngDims(b, info);
    case FileType::Tiff: return TiffDims(b, info);
    case FileType::Pcx: {
        if (b.n < 128)
            return false;
        // The corners are inclusive: 0 to 639 is 640 pixels. Reversed corners wrap around here and
        // are rejected by the comparison in the return.
        info.width = b.Le16(8) - b.Le16(4) + 1;
        info.height = b.Le16(10) - b.Le16(6) + 1;
        info.bitsPerPixel = b.U8(3) * b.U8(65);
        return int32_t(b.Le16(8)) >= int32_t(b.Le16(4)) && int32_t(b.Le16(10)) >= int32_t(b.Le16(6)) &&
               info.bitsPerPixel;
    }
    case FileType::Psd: {
        if (!b.Has(0, 26) || b.Be16(4) != 1)
            return false;
        const uint32_t channels = b.Be16(12), depth = b.Be16(22), mode = b.Be16(24);
        info.height = b.Be32(14);
        info.width = b.Be32(18);
        if (mode == 0 || mode == 1 || mode == 2 || mode == 8)
            info.bitsPerPixel = depth;
        else
            info.bitsPerPixel = depth * (channels > 4 ? 4 : channels);
        return info.width && info.height && channels;
    }
    case FileType::Wbmp: return WbmpDims(b, info);
    case FileType::Tga:
        if (!TgaPlausible(b))
            return false;
        info.width = b.Le16(12);
        info.height = b.Le16(14);
        info.bitsPerPixel = b.U8(16);
        return true;
    case FileType::Pcd:
        // The size is fixed rather than read from the file; only the signature decides the result.
        info.width = 768;
        info.height = 512;
        info.bitsPerPixel = 24;
        return b.Is(2048, "PCD_IPI");
    default: return false;
    }
}

} // namespace isprobe
