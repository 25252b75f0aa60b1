#include "capture/image/is_formats.h"

#include <algorithm>
#include <cstring>

using namespace isimage;

namespace isformats {
namespace {

struct Reader {
    const uint8_t* d;
    size_t n;
    size_t o = 0;
    bool ok = true;
    bool Need(size_t k)
    {
        if (!ok || k > n - o)
            ok = false;
        return ok;
    }
    uint32_t Be16() { return Need(2) ? (o += 2, uint32_t(d[o - 2] << 8 | d[o - 1])) : 0; }
    uint32_t Be32()
    {
        if (!Need(4))
            return 0;
        o += 4;
        return uint32_t(d[o - 4]) << 24 | uint32_t(d[o - 3]) << 16 | uint32_t(d[o - 2]) << 8 | d[o - 1];
    }
    void Skip(size_t k)
    {
        if (Need(k))
            o += k;
    }
};

void PutBe16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}
void PutBe32(std::vector<uint8_t>& v, uint32_t x)
{
    PutBe16(v, x >> 16);
    PutBe16(v, x & 0xFFFF);
}
void PutLe16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void PutLe32(std::vector<uint8_t>& v, uint32_t x)
{
    PutLe16(v, x & 0xFFFF);
    PutLe16(v, x >> 16);
}
uint32_t Le16(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
int32_t SLe32(const uint8_t* p) { return int32_t(Le32(p)); }
int16_t SLe16(const uint8_t* p) { return int16_t(Le16(p)); }

// Unpacks one PackBits row of `want` bytes; false when the input runs out.
bool UnpackBits(const uint8_t* s, size_t n, uint8_t* out, size_t want)
{
    size_t i = 0, o = 0;
    while (o < want) {
        if (i >= n)
            return false;
        const int8_t c = int8_t(s[i++]);
        if (c >= 0) {
            const size_t k = size_t(c) + 1;
            if (k > n - i || k > want - o)
                return false;
            std::memcpy(out + o, s + i, k);
            i += k;
            o += k;
        } else if (c != -128) {
            const size_t k = size_t(1 - c);
            if (i >= n || k > want - o)
                return false;
            std::memset(out + o, s[i++], k);
            o += k;
        }
    }
    return true;
}

} // namespace

uint32_t ReadPsd(const uint8_t* data, size_t size, bool asIndexed, CISImageEx& img)
{
    img.FreeImage();
    Reader r{data, data ? size : 0};
    if (!r.Need(26) || std::memcmp(data, "8BPS", 4) != 0)
        return kErrFileRead;
    r.Skip(4);
    if (r.Be16() != 1)
        return kErrUnsupported;
    r.Skip(6);
    const uint32_t channels = r.Be16();
    const uint32_t h = r.Be32(), w = r.Be32();
    const uint32_t depth = r.Be16(), mode = r.Be16();
    if (!channels || channels > 56 || !w || !h)
        return kErrFileRead;
    if (w > kMaxSide || h > kMaxSide || uint64_t(w) * h > kMaxPixels)
        return kErrMemory;
    const bool bitmap = mode == 0 && depth == 1;
    if (!bitmap && depth != 8)
        return kErrUnsupported;
    if (mode != 0 && mode != 1 && mode != 2 && mode != 3 && mode != 8)
        return kErrUnsupported;
    // Colour mode data (the palette of indexed files).
    const uint32_t cmLen = r.Be32();
    const size_t cmAt = r.o;
    r.Skip(cmLen);
    if (mode == 2 && cmLen < 768)
        return kErrFileRead;
    r.Skip(r.Be32());  // image resources
    r.Skip(r.Be32());  // layers and masks
    const uint32_t compression = r.Be16();
    if (!r.ok)
        return kErrFileRead;
    if (compression > 1)
        return kErrUnsupported;

    const uint32_t planes = mode == 3 ? std::min<uint32_t>(channels, 3) : 1;
    if (mode == 3 && channels < 3)
        return kErrFileRead;
    const size_t rowBytes = bitmap ? (size_t(w) + 7) / 8 : w;
    std::vector<uint8_t> plane[3];
    try {
        for (uint32_t p = 0; p < planes; ++p)
            plane[p].resize(rowBytes * h);
    } catch (const std::bad_alloc&) {
        return kErrMemory;
    }
    if (compression == 0) {
        for (uint32_t p = 0; p < planes; ++p) {
            if (!r.Need(rowBytes * h))
                return kErrFileRead;
            std::memcpy(plane[p].data(), data + r.o, rowBytes * h);
            r.o += rowBytes * h;
        }
    } else {
        // Row byte counts of every channel, then the rows.
        const size_t rows = size_t(h) * channels;
        if (!r.Need(rows * 2))
            return kErrFileRead;
        std::vector<uint32_t> counts(rows);
        for (auto& c : counts)
            c = r.Be16();
        for (uint32_t p = 0; p < planes; ++p)
            for (uint32_t y = 0; y < h; ++y) {
                const uint32_t c = counts[size_t(p) * h + y];
                if (!r.Need(c) || !UnpackBits(data + r.o, c, plane[p].data() + y * rowBytes, rowBytes))
                    return kErrFileRead;
                r.o += c;
            }
    }

    CISImageEx t;
    if (uint32_t e = t.Allocate(w, h, 8))
        return e;
    if (bitmap) {
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                t.Row(y)[x] = (plane[0][y * rowBytes + x / 8] >> (7 - (x & 7))) & 1;
        // 1 is black.
        t.m_palette[0] = RGBQUAD{255, 255, 255, 0};
        t.m_palette[1] = RGBQUAD{0, 0, 0, 0};
        t.m_paletteCount = 2;
    } else if (mode == 2) {
        std::memcpy(t.Pixels(), plane[0].data(), plane[0].size());
        for (uint32_t i = 0; i < 256; ++i)
            t.m_palette[i] = RGBQUAD{data[cmAt + 512 + i], data[cmAt + 256 + i], data[cmAt + i], 0};
        t.m_paletteCount = 256;
    } else if (mode == 1 || mode == 8 || mode == 0) {
        std::memcpy(t.Pixels(), plane[0].data(), plane[0].size());
        for (uint32_t i = 0; i < 256; ++i)
            t.m_palette[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        t.m_paletteCount = 256;
    } else {
        // RGB: 24 bits, or quantised when an indexed image is asked for.
        CISImageEx rgb;
        if (uint32_t e = rgb.Allocate(w, h, 24))
            return e;
        for (size_t i = 0, n = size_t(w) * h; i < n; ++i)
            for (uint32_t p = 0; p < 3; ++p)
                rgb.Pixels()[3 * i + p] = plane[p][i];
        rgb.m_paletteCount = 0;
        if (!asIndexed)
            return img.MoveFrom(rgb);
        return rgb.ConvertTo8Bit(img);
    }
    if (!asIndexed)
        return t.CopyAs24Bit(img);
    const uint32_t count = t.m_paletteCount;
    img.MoveFrom(t);
    img.m_paletteCount = count;
    return kErrNone;
}

uint32_t WritePsd(const CISImageEx& img, std::vector<uint8_t>& out)
{
    out.clear();
    const uint32_t bits = img.GetBitsPerPixel();
    if (img.IsEmpty() || (bits != 8 && bits != 24))
        return kErrBadParam;
    const uint32_t w = img.GetWidth(), h = img.GetHeight();
    try {
        out.reserve(26 + 4 + 768 + 8 + 2 + size_t(w) * h * (bits / 8));
        out.insert(out.end(), {'8', 'B', 'P', 'S'});
        PutBe16(out, 1);
        out.insert(out.end(), 6, 0);
        PutBe16(out, bits == 24 ? 3 : 1);
        PutBe32(out, h);
        PutBe32(out, w);
        PutBe16(out, 8);
        PutBe16(out, bits == 24 ? 3 : 2);
        if (bits == 8) {
            PutBe32(out, 768);
            for (uint32_t i = 0; i < 256; ++i)
                out.push_back(img.m_palette[i].rgbRed);
            for (uint32_t i = 0; i < 256; ++i)
                out.push_back(img.m_palette[i].rgbGreen);
            for (uint32_t i = 0; i < 256; ++i)
                out.push_back(img.m_palette[i].rgbBlue);
        } else {
            PutBe32(out, 0);
        }
        PutBe32(out, 0);  // image resources
        PutBe32(out, 0);  // layers
        PutBe16(out, 0);  // raw
        if (bits == 8) {
            out.insert(out.end(), img.Pixels(), img.Pixels() + size_t(w) * h);
        } else {
            for (uint32_t p = 0; p < 3; ++p)
                for (size_t i = 0, n = size_t(w) * h; i < n; ++i)
                    out.push_back(img.Pixels()[3 * i + p]);
        }
    } catch (const std::bad_alloc&) {
        out.clear();
        return kErrMemory;
    }
    return kErrNone;
}

// ---- Metafiles ---------------------------------------------------------------------------

namespace {
// Packed 24-bit DIB of a 24-bit image.
std::vector<uint8_t> Dib24(const CISImageEx& img)
{
    const uint32_t w = img.GetWidth(), h = img.GetHeight();
    const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> dib(40 + stride * h, 0);
    BITMAPINFOHEADER bih;
    bih.biWidth = LONG(w);
    bih.biHeight = LONG(h);
    bih.biBitCount = 24;
    bih.biSizeImage = DWORD(stride * h);
    std::memcpy(dib.data(), &bih, 40);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* s = img.Row(y);
        uint8_t* o = dib.data() + 40 + (h - 1 - y) * stride;
        for (uint32_t x = 0; x < w; ++x) {
            o[3 * x] = s[3 * x + 2];
            o[3 * x + 1] = s[3 * x + 1];
            o[3 * x + 2] = s[3 * x];
        }
    }
    return dib;
}

// Draws a DIB stretched into (x, y, cx, cy) of the canvas.
uint32_t Blit(CISImageEx& canvas, const uint8_t* dib, size_t dibSize, int32_t x, int32_t y, int32_t cx, int32_t cy)
{
    CISImageEx pic;
    if (uint32_t e = pic.FromDIB(dib, dibSize))
        return e;
    if (cx < 0) {
        x += cx;
        cx = -cx;
        pic.FlipHorizontal();
    }
    if (cy < 0) {
        y += cy;
        cy = -cy;
        pic.Rotate(180);
        pic.FlipHorizontal();
    }
    if (cx == 0 || cy == 0)
        return kErrNone;
    if (uint64_t(cx) * uint64_t(cy) > kMaxPixels)
        return kErrMemory;
    if (uint32_t(cx) != pic.GetWidth() || uint32_t(cy) != pic.GetHeight())
        if (uint32_t e = pic.Resize(SIZE{cx, cy}))
            return e;
    return canvas.Overlay(pic, x, y, 1.0);
}

struct Placed {
    const uint8_t* dib;
    size_t size;
    int32_t x, y, cx, cy;
};

uint32_t Compose(const std::vector<Placed>& parts, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 CISImageEx& img)
{
    if (parts.empty())
        return kErrUnsupported;
    // One bitmap filling the picture: its pixels as they are.
    int64_t w = int64_t(right) - left, h = int64_t(bottom) - top;
    if (parts.size() == 1 || w <= 0 || h <= 0) {
        const Placed& p = parts.front();
        left = p.x;
        top = p.y;
        w = p.cx < 0 ? -int64_t(p.cx) : p.cx;
        h = p.cy < 0 ? -int64_t(p.cy) : p.cy;
        if (p.cx < 0)
            left += p.cx;
        if (p.cy < 0)
            top += p.cy;
    }
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || uint64_t(w) * uint64_t(h) > kMaxPixels)
        return kErrBadWmf;
    CISImageEx canvas;
    if (uint32_t e = canvas.Allocate(uint32_t(w), uint32_t(h), 24))
        return e;
    canvas.Clear();
    for (const Placed& p : parts)
        if (uint32_t e = Blit(canvas, p.dib, p.size, p.x - left, p.y - top, p.cx, p.cy))
            return e == kErrBadBmp || e == 7 ? kErrBadWmf : e;
    canvas.m_paletteCount = 0;
    return img.MoveFrom(canvas);
}
} // namespace

uint32_t WriteWmf(const CISImageEx& img, std::vector<uint8_t>& out)
{
    out.clear();
    if (img.IsEmpty() || img.GetBitsPerPixel() != 24)
        return kErrBadParam;
    const uint32_t w = img.GetWidth(), h = img.GetHeight();
    if (w > 32767 || h > 32767)
        return kErrBadParam;
    const std::vector<uint8_t> dib = Dib24(img);
    if ((dib.size() + 1) / 2 + 14 > 0x7FFFFFFF)
        return kErrBadParam;
    // Placeable header: bounds in units of 1/96 inch.
    PutLe32(out, 0x9AC6CDD7);
    PutLe16(out, 0);
    PutLe16(out, 0);
    PutLe16(out, 0);
    PutLe16(out, w);
    PutLe16(out, h);
    PutLe16(out, 96);
    PutLe32(out, 0);
    uint16_t sum = 0;
    for (size_t i = 0; i < 20; i += 2)
        sum ^= uint16_t(Le16(out.data() + i));
    PutLe16(out, sum);
    const size_t dibWords = (dib.size() + 1) / 2;
    const uint32_t stretchWords = uint32_t(3 + 11 + dibWords);
    const uint32_t orgWords = 5, extWords = 5, eofWords = 3;
    const uint32_t total = 9 + orgWords + extWords + stretchWords + eofWords;
    // Standard header.
    PutLe16(out, 1);
    PutLe16(out, 9);
    PutLe16(out, 0x0300);
    PutLe32(out, total);
    PutLe16(out, 0);
    PutLe32(out, stretchWords);
    PutLe16(out, 0);
    // Window origin and extent.
    PutLe32(out, orgWords);
    PutLe16(out, 0x020B);
    PutLe16(out, 0);
    PutLe16(out, 0);
    PutLe32(out, extWords);
    PutLe16(out, 0x020C);
    PutLe16(out, h);
    PutLe16(out, w);
    // META_STRETCHDIB: parameters in reverse order, then the DIB.
    PutLe32(out, stretchWords);
    PutLe16(out, 0x0F43);
    PutLe32(out, 0x00CC0020);  // SRCCOPY
    PutLe16(out, 0);           // DIB_RGB_COLORS
    PutLe16(out, h);
    PutLe16(out, w);
    PutLe16(out, 0);
    PutLe16(out, 0);
    PutLe16(out, h);
    PutLe16(out, w);
    PutLe16(out, 0);
    PutLe16(out, 0);
    out.insert(out.end(), dib.begin(), dib.end());
    if (dib.size() & 1)
        out.push_back(0);
    PutLe32(out, eofWords);
    PutLe16(out, 0);
    return kErrNone;
}

uint32_t ReadWmfBitmaps(const uint8_t* data, size_t size, CISImageEx& img)
{
    img.FreeImage();
    if (!data || size < 18)
        return kErrBadWmf;
    size_t o = 0;
    if (Le32(data) == 0x9AC6CDD7) {
        if (size < 22 + 18)
            return kErrBadWmf;
        o = 22;
    }
    if (Le16(data + o + 2) != 9)
        return kErrBadWmf;
    o += 18;
    std::vector<Placed> parts;
    while (o + 6 <= size) {
        const uint64_t bytes = uint64_t(Le32(data + o)) * 2;
        const uint32_t fn = Le16(data + o + 4);
        if (bytes < 6 || bytes > size - o)
            return kErrBadWmf;
        const uint8_t* p = data + o + 6;
        const size_t plen = size_t(bytes) - 6;
        if (fn == 0)
            break;
        if (fn == 0x0F43 && plen >= 22) {
            // META_STRETCHDIB: rop, usage, srcH, srcW, ySrc, xSrc, destH, destW, yDest, xDest.
            parts.push_back(Placed{p + 22, plen - 22, SLe16(p + 20), SLe16(p + 18), SLe16(p + 16), SLe16(p + 14)});
        } else if (fn == 0x0B41 && plen >= 20) {
            // META_DIBSTRETCHBLT: rop, srcH, srcW, ySrc, xSrc, destH, destW, yDest, xDest.
            parts.push_back(Placed{p + 20, plen - 20, SLe16(p + 18), SLe16(p + 16), SLe16(p + 14), SLe16(p + 12)});
        } else if (fn != 0x020B && fn != 0x020C && fn != 0x0103 && fn != 0x0107 && fn != 0x001E &&
                   fn != 0x0127) {
            return kErrUnsupported;
        }
        o += size_t(bytes);
    }
    return Compose(parts, 0, 0, 0, 0, img);
}

uint32_t WriteEmf(const CISImageEx& img, std::vector<uint8_t>& out)
{
    out.clear();
    if (img.IsEmpty() || img.GetBitsPerPixel() != 24)
        return kErrBadParam;
    const uint32_t w = img.GetWidth(), h = img.GetHeight();
    const std::vector<uint8_t> dib = Dib24(img);
    const uint32_t stretchSize = uint32_t(80 + dib.size());
    const uint32_t headerSize = 108, eofSize = 20;
    const uint64_t total = uint64_t(headerSize) + stretchSize + eofSize;
    if (total > 0xFFFFFFFFu)
        return kErrBadParam;
    // EMR_HEADER; the frame is in 0.01 mm at 96 pixels per inch.
    PutLe32(out, 1);
    PutLe32(out, headerSize);
    PutLe32(out, 0);
    PutLe32(out, 0);
    PutLe32(out, w - 1);
    PutLe32(out, h - 1);
    PutLe32(out, 0);
    PutLe32(out, 0);
    PutLe32(out, uint32_t(w * 2540.0 / 96));
    PutLe32(out, uint32_t(h * 2540.0 / 96));
    PutLe32(out, 0x464D4520);
    PutLe32(out, 0x10000);
    PutLe32(out, uint32_t(total));
    PutLe32(out, 3);
    PutLe16(out, 1);
    PutLe16(out, 0);
    PutLe32(out, 0);
    PutLe32(out, 0);
    PutLe32(out, 0);
    PutLe32(out, 1024);
    PutLe32(out, 768);
    PutLe32(out, 271);
    PutLe32(out, 203);
    PutLe32(out, 0);  // cbPixelFormat
    PutLe32(out, 0);  // offPixelFormat
    PutLe32(out, 0);  // bOpenGL
    PutLe32(out, 271000);
    PutLe32(out, 203000);
    // EMR_STRETCHDIBITS.
    PutLe32(out, 81);
    PutLe32(out, stretchSize);
    PutLe32(out, 0);
    PutLe32(out, 0);
    PutLe32(out, w - 1);
    PutLe32(out, h - 1);
    PutLe32(out, 0);  // xDest
    PutLe32(out, 0);  // yDest
    PutLe32(out, 0);  // xSrc
    PutLe32(out, 0);  // ySrc
    PutLe32(out, w);  // cxSrc
    PutLe32(out, h);  // cySrc
    PutLe32(out, 80);
    PutLe32(out, 40);
    PutLe32(out, 120);
    PutLe32(out, uint32_t(dib.size() - 40));
    PutLe32(out, 0);           // DIB_RGB_COLORS
    PutLe32(out, 0x00CC0020);  // SRCCOPY
    PutLe32(out, w);
    PutLe32(out, h);
    out.insert(out.end(), dib.begin(), dib.end());
    // EMR_EOF.
    PutLe32(out, 14);
    PutLe32(out, eofSize);
    PutLe32(out, 0);
    PutLe32(out, 16);
    PutLe32(out, eofSize);
    return kErrNone;
}

uint32_t ReadEmf(const uint8_t* data, size_t size, CISImageEx& img)
{
    img.FreeImage();
    if (!data || size < 88 || Le32(data) != 1 || Le32(data + 40) != 0x464D4520)
        return kErrBadWmf;
    const int32_t left = SLe32(data + 8), top = SLe32(data + 12), right = SLe32(data + 16), bottom = SLe32(data + 20);
    std::vector<Placed> parts;
    // Kept copies of the DIBs whose header and bits are apart.
    std::vector<std::vector<uint8_t>> joined;
    size_t o = 0;
    bool end = false;
    while (!end && o + 8 <= size) {
        const uint32_t type = Le32(data + o), len = Le32(data + o + 4);
        if (len < 8 || len > size - o || (len & 3))
            return kErrBadWmf;
        const uint8_t* r = data + o;
        switch (type) {
        case 1: break;     // header
        case 14: end = true; break;
        case 81: {         // EMR_STRETCHDIBITS
            if (len < 80)
                return kErrBadWmf;
            const uint32_t offBmi = Le32(r + 48), cbBmi = Le32(r + 52), offBits = Le32(r + 56), cbBits = Le32(r + 60);
            if (offBmi > len || cbBmi > len - offBmi || offBits > len || cbBits > len - offBits || cbBmi < 40)
                return kErrBadWmf;
            std::vector<uint8_t> dib(r + offBmi, r + offBmi + cbBmi);
            dib.insert(dib.end(), r + offBits, r + offBits + cbBits);
            joined.push_back(std::move(dib));
            parts.push_back(Placed{joined.back().data(), joined.back().size(), SLe32(r + 24), SLe32(r + 28),
                                   SLe32(r + 72), SLe32(r + 76)});
            break;
        }
        // State records that draw nothing.
        case 9: case 10: case 11: case 12: case 17: case 18: case 21: case 33: case 34: case 70: case 75:
            break;
        default: return kErrUnsupported;
        }
        o += len;
    }
    // Pointers into `joined` stay valid: the vector was only appended to before use,
    // so refresh them now that it no longer grows.
    for (size_t i = 0; i < parts.size(); ++i) {
        parts[i].dib = joined[i].data();
        parts[i].size = joined[i].size();
    }
    return Compose(parts, left, top, right + 1, bottom + 1, img);
}

} // namespace isformats
