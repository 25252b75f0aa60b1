/*
 * Converts between in-memory images and the bytes of PSD, WMF and EMF files. Readers free the
 * target image first, check sizes before touching the bytes and hand the result over at the end;
 * writers clear the output vector and append to it. The metafile writers wrap one uncompressed
 * 24-bit DIB in the records needed to show it. The metafile readers gather the placed bitmaps and
 * compose them on a canvas. An EMF that holds other drawing records goes instead to a player,
 * which repeats them on an image device context whose pixels are then captured.
 */
#include "capture/image/is_formats.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/path_record.h"

using namespace isimage;

namespace isformats {
namespace {

// Big-endian cursor over borrowed bytes. A failed read clears `ok` for good, and later reads then
// return 0 without moving, so a caller can read a run of fields and test `ok` once at the end. The
// offset `o` stays within `n`, which keeps the subtraction in Need from wrapping.
struct Reader {
    const uint8_t* d;
    size_t n;
    size_t o = 0;
    bool ok = true;
    bool Need(size_t k)
    {
        // Compared as a remainder rather than as `o + k > n`, because a length taken from the file
        // could make that sum wrap.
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

// The Put helpers append one byte at a time, so the output does not depend on the byte order of
// the machine.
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
// Goes through the unsigned value, so bytes FF FF FF FF give -1; metafile coordinates are signed.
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

// Reads the merged picture that follows the layer section, raw or PackBits, one plane per channel.
// With asIndexed the result has 8 bits and a palette, otherwise 24 bits. Since `img` is freed
// first and filled last, an error on the way leaves it empty.
uint32_t ReadPsd(const uint8_t* data, size_t size, bool asIndexed, CISImageEx& img)
{
    img.FreeImage();
    Reader r{data, data ? size : 0};
    // 26 is the length of the fixed header, so the header reads below cannot fail.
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
    // The product is taken in 64 bits, and the check comes before the planes are sized from these
    // numbers.
    if (w > kMaxSide || h > kMaxSide || uint64_t(w) * h > kMaxPixels)
        return kErrMemory;
    // One bit per pixel is accepted only together with mode 0; the other accepted modes need 8
    // bits per channel.
    const bool bitmap = mode == 0 && depth == 1;
    if (!bitmap && depth != 8)
        return kErrUnsupported;
    if (mode != 0 && mode != 1 && mode != 2 && mode != 3 && mode != 8)
        return kErrUnsupported;
    // Colour mode data (the palette of indexed files).
    const uint32_t cmLen = r.Be32();
    // Remembers where the palette starts, as an index into `data`. It is used only after the `ok`
    // test below has shown that the section lies within the input.
    const size_t cmAt = r.o;
    r.Skip(cmLen);
    // An indexed file needs 256 red, 256 green and 256 blue values, 768 bytes in total.
    if (mode == 2 && cmLen < 768)
        return kErrFileRead;
    // The section's length is read first and then skipped. If either step fails the cursor stops
    // moving, and the `ok` test below reports it.
    r.Skip(r.Be32());  // image resources
    r.Skip(r.Be32());  // layers and masks
    const uint32_t compression = r.Be16();
    if (!r.ok)
        return kErrFileRead;
    if (compression > 1)
        return kErrUnsupported;

    // Channels are stored one after another with colour first, so extra ones such as alpha are
    // left out simply by not reading beyond the third. The other modes use just the first channel.
    const uint32_t planes = mode == 3 ? std::min<uint32_t>(channels, 3) : 1;
    if (mode == 3 && channels < 3)
        return kErrFileRead;
    // Bitmap rows are padded to whole bytes: 10 pixels take (10 + 7) / 8 = 2 bytes.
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
        // Tested before the table is allocated, so its size is bounded by the bytes really
        // present. The table covers the unused channels too, as the pixel data starts only after
        // it.
        if (!r.Need(rows * 2))
            return kErrFileRead;
        std::vector<uint32_t> counts(rows);
        for (auto& c : counts)
            c = r.Be16();
        for (uint32_t p = 0; p < planes; ++p)
            for (uint32_t y = 0; y < h; ++y) {
                const uint32_t c = counts[size_t(p) * h + y];
                // Each row is unpacked from its own slice of `c` bytes, and the cursor then moves
                // by `c` however many bytes the unpacking consumed. This keeps the following rows
                // aligned when a row has bytes left over.
                if (!r.Need(c) || !UnpackBits(data + r.o, c, plane[p].data() + y * rowBytes, rowBytes))
                    return kErrFileRead;
                r.o += c;
            }
    }

    CISImageEx t;
    if (uint32_t e = t.Allocate(w, h, 8))
        return e;
    if (bitmap) {
        // Spreads the bits to one byte per pixel, the highest bit being the leftmost: x = 3 shifts
        // by 7 - 3 = 4.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                t.Row(y)[x] = (plane[0][y * rowBytes + x / 8] >> (7 - (x & 7))) & 1;
        // 1 is black.
        t.m_palette[0] = RGBQUAD{255, 255, 255, 0};
        t.m_palette[1] = RGBQUAD{0, 0, 0, 0};
        t.m_paletteCount = 2;
    } else if (mode == 2) {
        std::memcpy(t.Pixels(), plane[0].data(), plane[0].size());
        // The file keeps the palette as three tables, red, green, blue, while RGBQUAD starts with
        // blue, hence the offsets 512, 256 and 0.
        for (uint32_t i = 0; i < 256; ++i)
            t.m_palette[i] = RGBQUAD{data[cmAt + 512 + i], data[cmAt + 256 + i], data[cmAt + i], 0};
        t.m_paletteCount = 256;
    } else if (mode == 1 || mode == 8 || mode == 0) {
        // Grey values serve directly as palette indices, with a ramp where entry i is the grey i.
        // Duotone (mode 8) is shown as its grey channel.
        std::memcpy(t.Pixels(), plane[0].data(), plane[0].size());
        for (uint32_t i = 0; i < 256; ++i)
            t.m_palette[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        t.m_paletteCount = 256;
    } else {
        // RGB: 24 bits, or quantised when an indexed image is asked for.
        CISImageEx rgb;
        if (uint32_t e = rgb.Allocate(w, h, 24))
            return e;
        // Interleaves the three planes into R, G, B triples, the order in which these images hold
        // 24-bit pixels.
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
    // The count is saved before `t` is given away and set again afterwards, so the result does not
    // depend on what the move does with it.
    const uint32_t count = t.m_paletteCount;
    img.MoveFrom(t);
    img.m_paletteCount = count;
    return kErrNone;
}

// Writes 8-bit images as indexed and 24-bit images as RGB, uncompressed. Other depths and empty
// images are refused. The field order mirrors ReadPsd, so the two must be changed together.
uint32_t WritePsd(const CISImageEx& img, std::vector<uint8_t>& out)
{
    out.clear();
    const uint32_t bits = img.GetBitsPerPixel();
    if (img.IsEmpty() || (bits != 8 && bits != 24))
        return kErrBadParam;
    const uint32_t w = img.GetWidth(), h = img.GetHeight();
    try {
        // Reserves header, section lengths, a full palette, the compression word and the pixels at
        // once. The 768 bytes are counted for RGB as well, where they merely stay spare.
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
            // The 256 entries are written whatever the image's palette count is, because the
            // section has a fixed size of 768 bytes.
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
            // Planes go out one after another: the whole of red, then green, then blue.
            for (uint32_t p = 0; p < 3; ++p)
                for (size_t i = 0, n = size_t(w) * h; i < n; ++i)
                    out.push_back(img.Pixels()[3 * i + p]);
        }
    } catch (const std::bad_alloc&) {
        // Leaves no half-written file behind for a caller that looks at the vector after an error.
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
    // DIB rows are padded to 4 bytes: 5 pixels are 15 bytes and take (15 + 3) & ~3 = 16. The
    // padding stays zero from the vector's initial fill.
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
    // x = 100 with cx = -40 covers 60 to 100, so x becomes 60 and cx becomes 40.
    if (cx < 0) {
        x += cx;
        cx = -cx;
        pic.FlipHorizontal();
    }
    if (cy < 0) {
        y += cy;
        cy = -cy;
        // Turning by 180 degrees and then mirroring left to right amounts to a flip from top to
        // bottom.
        pic.Rotate(180);
        pic.FlipHorizontal();
    }
    // A rectangle without area draws nothing and counts as success.
    if (cx == 0 || cy == 0)
        return kErrNone;
    if (uint64_t(cx) * uint64_t(cy) > kMaxPixels)
        return kErrMemory;
    // Skipped when the size already fits, so a bitmap placed 1:1 keeps its exact pixels.
    if (uint32_t(cx) != pic.GetWidth() || uint32_t(cy) != pic.GetHeight())
        if (uint32_t e = pic.Resize(SIZE{cx, cy}))
            return e;
    return canvas.Overlay(pic, x, y, 1.0);
}

// A bitmap found in a metafile and its destination, whose extents may be negative. `dib` is not
// owned: the bytes must outlive the call to Compose.
struct Placed {
    const uint8_t* dib;
    size_t size;
    int32_t x, y, cx, cy;
};

// Draws the parts in file order onto one canvas, later ones over earlier ones. The canvas takes
// the given bounds, exclusive at the right and bottom. With a single part, or with empty bounds,
// it takes the rectangle of the first part instead.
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
        // The left edge of a mirrored part is x + cx. For x = 100 and cx = -40 that is 60; Blit
        // then receives 100 - 60 = 40 and moves it back to 0.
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
    // Errors about the embedded bitmap are reported as a bad metafile, since that is what the
    // caller passed in; other errors go through unchanged.
    for (const Placed& p : parts)
        if (uint32_t e = Blit(canvas, p.dib, p.size, p.x - left, p.y - top, p.cx, p.cy))
            return e == kErrBadBmp || e == 7 ? kErrBadWmf : e;
    canvas.m_paletteCount = 0;
    return img.MoveFrom(canvas);
}
} // namespace

// Produces a placeable header, the standard header, the window origin and extent, one stretch
// record and the end record. The sizes in the standard header and in the records count 16-bit
// words, not bytes.
uint32_t WriteWmf(const CISImageEx& img, std::vector<uint8_t>& out)
{
    out.clear();
    if (img.IsEmpty() || img.GetBitsPerPixel() != 24)
        return kErrBadParam;
    const uint32_t w = img.GetWidth(), h = img.GetHeight();
    // Coordinates are signed 16-bit values in this format, so a longer side would read back as
    // negative.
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
    // The checksum is the XOR of the ten words written so far, so it has to follow them directly.
    for (size_t i = 0; i < 20; i += 2)
        sum ^= uint16_t(Le16(out.data() + i));
    PutLe16(out, sum);
    const size_t dibWords = (dib.size() + 1) / 2;
    // 3 words of record header, 11 of parameters, then the bitmap. A 2 x 2 image has a DIB of 40 +
    // 2 * 8 = 56 bytes or 28 words, which gives 42 here and 9 + 5 + 5 + 42 + 3 = 64 for the total.
    const uint32_t stretchWords = uint32_t(3 + 11 + dibWords);
    const uint32_t orgWords = 5, extWords = 5, eofWords = 3;
    const uint32_t total = 9 + orgWords + extWords + stretchWords + eofWords;
    // Standard header.
    PutLe16(out, 1);
    PutLe16(out, 9);
    PutLe16(out, 0x0300);
    PutLe32(out, total);
    PutLe16(out, 0);
    // The header names the largest record, which is the stretch record, as it alone carries the
    // bitmap.
    PutLe32(out, stretchWords);
    PutLe16(out, 0);
    // Window origin and extent.
    PutLe32(out, orgWords);
    PutLe16(out, 0x020B);
    PutLe16(out, 0);
    PutLe16(out, 0);
    PutLe32(out, extWords);
    PutLe16(out, 0x020C);
    // Height comes before width because WMF stores the parameters of a call last to first.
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

// Walks the records and collects the bitmaps with their destinations. Coordinates are taken as
// pixels, and the window records are accepted but not applied. A record outside the short accepted
// list gives kErrUnsupported rather than an incomplete picture.
uint32_t ReadWmfBitmaps(const uint8_t* data, size_t size, CISImageEx& img)
{
    img.FreeImage();
    if (!data || size < 18)
        return kErrBadWmf;
    size_t o = 0;
    // The 22-byte placeable header is optional; its bounds are not used.
    if (Le32(data) == 0x9AC6CDD7) {
        if (size < 22 + 18)
            return kErrBadWmf;
        o = 22;
    }
    // The second word of the standard header is its own length, 9 words or 18 bytes.
    if (Le16(data + o + 2) != 9)
        return kErrBadWmf;
    o += 18;
    std::vector<Placed> parts;
    while (o + 6 <= size) {
        // The length is in words and is doubled in 64 bits so that it cannot wrap. The test for
        // less than 6 below also guarantees progress, since a zero length would loop forever.
        const uint64_t bytes = uint64_t(Le32(data + o)) * 2;
        const uint32_t fn = Le16(data + o + 4);
        if (bytes < 6 || bytes > size - o)
            return kErrBadWmf;
        const uint8_t* p = data + o + 6;
        const size_t plen = size_t(bytes) - 6;
        if (fn == 0)
            break;
        // The bitmap starts after 11 parameter words, 22 bytes. The destination is read backwards
        // from there: x at 20, y at 18, width at 16, height at 14. The source rectangle is not
        // consulted, so the whole bitmap is stretched.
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
    // Empty bounds make Compose use the first bitmap's rectangle as the picture.
    return Compose(parts, 0, 0, 0, 0, img);
}

// Writes three records: header, one stretch record and end of file. ReadEmf finds the single
// bitmap at its natural size and so gets the same pixels back.
uint32_t WriteEmf(const CISImageEx& img, std::vector<uint8_t>& out)
{
    out.clear();
    if (img.IsEmpty() || img.GetBitsPerPixel() != 24)
        return kErrBadParam;
    const uint32_t w = img.GetWidth(), h = img.GetHeight();
    const std::vector<uint8_t> dib = Dib24(img);
    // 80 bytes of fixed fields, then the DIB. A DIB is 40 bytes plus rows padded to 4, so the
    // record length is a multiple of 4, as ReadEmf requires.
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
    // Bounds are inclusive, so the last pixel is w - 1; the readers add the 1 again.
    PutLe32(out, w - 1);
    PutLe32(out, h - 1);
    PutLe32(out, 0);
    PutLe32(out, 0);
    // 96 pixels are one inch, so they give 96 * 2540 / 96 = 2540 units, or 25.4 mm.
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
    // Offsets count from the start of the record: the bitmap header at 80 with 40 bytes, the
    // pixels right behind it at 120.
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

namespace {

// Plays the drawing records of an EMF onto a device context.
class EmfPlayer {
public:
    EmfPlayer(const uint8_t* d, size_t n, CDC& dc, int32_t left, int32_t top)
        : m_d(d), m_n(n), m_dc(dc), m_left(left), m_top(top)
    {
    }

    // Stops quietly at the end record or at the first record with an impossible length, and what
    // has been drawn up to then stays. Lengths are in bytes here and include the 8 bytes of type
    // and length.
    void Play()
    {
        size_t o = 0;
        while (o + 8 <= m_n) {
            const uint32_t type = Le32(m_d + o), len = Le32(m_d + o + 4);
            if (len < 8 || len > m_n - o || (len & 3))
                return;
            if (type == 14)
                return;
            Record(m_d + o, len, type);
            o += len;
        }
    }

private:
    // A field beyond the end of its record reads as 0, so short records cannot lead to reads
    // outside them. U does the same for unsigned fields.
    int32_t I(const uint8_t* r, size_t len, size_t at) const { return at + 4 <= len ? SLe32(r + at) : 0; }

    // Whether logical points land within the range the renderer's fixed-point
    // coordinates hold; drawing calls far outside it are dropped.
    bool Fits(const POINT* pts, size_t n) const
    {
        constexpr int64_t kLimit = int64_t(1) << 22;
        for (size_t i = 0; i < n; ++i) {
            // Logical values are limited to 2^28 before the mapping, and the mapped ones to 2^22,
            // because a mapping may enlarge a harmless value greatly.
            if (std::llabs(pts[i].x) > kLimit * 64 || std::llabs(pts[i].y) > kLimit * 64)
                return false;
            POINT d = pts[i];
            m_dc.LPtoDP(&d);
            if (std::llabs(d.x) > kLimit || std::llabs(d.y) > kLimit)
                return false;
        }
        return true;
    }
    bool Fits(std::initializer_list<POINT> pts) const { return Fits(pts.begin(), pts.size()); }
    static RECT Span(int x, int y, int cx, int cy)
    {
        // Adds in 64 bits and clamps: 2147483000 + 1000 becomes 2147483647 instead of turning
        // negative. Fits then rejects such a rectangle.
        auto end = [](int a, int b) { return LONG(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX)); };
        return RECT{x, y, end(x, cx), end(y, cy)};
    }
    // Mapping values beyond this are ignored.
    static bool Sane(int32_t a, int32_t b)
    {
        // Widened first, as the absolute value of the smallest 32-bit integer does not fit in 32
        // bits.
        return std::abs(int64_t(a)) <= 1 << 28 && std::abs(int64_t(b)) <= 1 << 28;
    }
    // A rectangle record and its corners.
    bool FitsRect(const uint8_t* r, size_t len, size_t at) const
    {
        return Fits({POINT{I(r, len, at), I(r, len, at + 4)}, POINT{I(r, len, at + 8), I(r, len, at + 12)}});
    }
    uint32_t U(const uint8_t* r, size_t len, size_t at) const { return at + 4 <= len ? Le32(r + at) : 0; }

    // count points of 16 or 32 bits from `at`; false when they do not fit.
    bool Points(const uint8_t* r, size_t len, size_t at, uint32_t count, bool small, std::vector<POINT>& pts) const
    {
        const size_t each = small ? 4 : 8;
        // Dividing the remaining bytes avoids an overflow in count * each, and it bounds the
        // allocation below by the size of the record.
        if (at > len || count > (len - at) / each)
            return false;
        pts.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* p = r + at + i * each;
            pts[i] = small ? POINT{SLe16(p), SLe16(p + 2)} : POINT{SLe32(p), SLe32(p + 4)};
        }
        return true;
    }

    // Handles the point-list records, with the count at 24 and the points at 28. Types 85 to 89
    // are the 16-bit forms of 2 to 6, so subtracting 83 lets one switch serve both. A list with a
    // point out of range is dropped whole.
    void Poly(const uint8_t* r, size_t len, uint32_t type)
    {
        const bool small = type >= 85;
        const uint32_t kind = small ? type - 83 : type;  // 2 bezier, 3 polygon, 4 polyline, 5 bezier to, 6 polyline to
        std::vector<POINT> pts;
        if (!Points(r, len, 28, U(r, len, 24), small, pts) || pts.empty() || !Fits(pts.data(), pts.size()))
            return;
        switch (kind) {
        case 3: m_dc.Polygon(pts.data(), int(pts.size())); break;
        case 4: m_dc.Polyline(pts.data(), int(pts.size())); break;
        case 6:
            for (const POINT& p : pts)
                m_dc.LineTo(p.x, p.y);
            break;
        case 2: case 5: {
            // Bezier segments flattened into lines.
            POINT cur = kind == 5 ? m_dc.GetCurrentPosition() : pts[0];
            std::vector<POINT> line{cur};
            // A plain curve starts at its first point and a continued one at the current position;
            // three points per segment follow. Seven points of kind 2 give segments at i = 1 and i
            // = 4, hence 1 + 2 * 16 = 33 line points. Leftover points that do not make up a
            // segment are ignored.
            for (size_t i = kind == 5 ? 0 : 1; i + 2 < pts.size(); i += 3) {
                const POINT a = cur, b = pts[i], c = pts[i + 1], e = pts[i + 2];
                for (int k = 1; k <= 16; ++k) {
                    // At k = 16 the weights are 0, 0, 0 and 1, so a segment ends exactly on its
                    // end point and the next one joins without a gap.
                    const double t = k / 16.0, u = 1 - t;
                    const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
                    line.push_back(POINT{LONG(std::lround(w0 * a.x + w1 * b.x + w2 * c.x + w3 * e.x)),
                                         LONG(std::lround(w0 * a.y + w1 * b.y + w2 * c.y + w3 * e.y))});
                }
                cur = e;
            }
            if (kind == 5) {
                // Continues the figure from the current position (also inside a path).
                for (size_t i = 1; i < line.size(); ++i)
                    m_dc.LineTo(line[i].x, line[i].y);
            } else {
                m_dc.Polyline(line.data(), int(line.size()));
            }
            break;
        }
        default: break;
        }
    }

    // Several figures in one record: the number of figures, the total of points, one count per
    // figure, then the points of the figures in a row.
    void PolyPoly(const uint8_t* r, size_t len, uint32_t type)
    {
        const bool small = type >= 90;
        const bool polygon = type == 8 || type == 91;
        const uint32_t polys = U(r, len, 24), total = U(r, len, 28);
        if (len < 32 || polys == 0 || polys > (len - 32) / 4)
            return;
        std::vector<int> counts(polys);
        uint64_t sum = 0;
        for (uint32_t i = 0; i < polys; ++i) {
            // The cap keeps a count within int, and the sum is kept in 64 bits so that it cannot
            // wrap.
            counts[i] = int(std::min<uint32_t>(U(r, len, 32 + 4 * i), 1u << 24));
            sum += uint32_t(counts[i]);
        }
        std::vector<POINT> pts;
        // The counts must add up to the total, since the calls below step through `pts` by these
        // counts. Counts of 4 and 3 need a total of 7, and the second figure starts at 4.
        if (sum != total || !Points(r, len, 32 + 4 * size_t(polys), total, small, pts) || !Fits(pts.data(), pts.size()))
            return;
        if (polygon) {
            m_dc.PolyPolygon(pts.data(), counts.data(), int(polys));
            return;
        }
        size_t at = 0;
        for (int c : counts) {
            m_dc.Polyline(pts.data() + at, c);
            at += size_t(c);
        }
    }

    // The packed DIB of a bitmap record and its placement.
    void Dib(const uint8_t* r, size_t len, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits,
             const RECT& dest)
    {
        if (cbBmi < 40 || offBmi > len || cbBmi > len - offBmi || offBits > len || cbBits > len - offBits ||
            !Fits({POINT{dest.left, dest.top}, POINT{dest.right, dest.bottom}}))
            return;
        std::vector<uint8_t> dib(r + offBmi, r + offBmi + cbBmi);
        dib.insert(dib.end(), r + offBits, r + offBits + cbBits);
        CBitmap bmp;
        if (bmp.CreateFromDib(dib.data(), dib.size()))
            m_dc.DrawBitmap(bmp, dest);
    }

    // Stores an object under the index the file gave it. Reusing an index retires the earlier
    // object instead of destroying it.
    void Keep(uint32_t index, std::unique_ptr<CGdiObject> object)
    {
        // Objects stay alive to the end: the context may still hold a deleted one.
        if (auto it = m_objects.find(index); it != m_objects.end())
            m_retired.push_back(std::move(it->second));
        m_objects[index] = std::move(object);
    }

    // Turns one record into calls on the context; field offsets count from the start of the
    // record. Records that fail a check are skipped, so a damaged one costs only its own effect.
    void Record(const uint8_t* r, size_t len, uint32_t type)
    {
        switch (type) {
        case 2: case 3: case 4: case 5: case 6: case 85: case 86: case 87: case 88: case 89: Poly(r, len, type); break;
        case 7: case 8: case 90: case 91: PolyPoly(r, len, type); break;
        case 9: case 10: case 11: case 12: {
            const int32_t a = I(r, len, 8), b = I(r, len, 12);
            if (!Sane(a, b))
                break;
            if (type == 9)
                m_dc.SetWindowExt(a, b);
            else if (type == 10)
                m_dc.SetWindowOrg(a, b);
            else if (type == 11)
                m_dc.SetViewportExt(a, b);
            else
                m_dc.SetViewportOrg(a - m_left, b - m_top);
            break;
        }
        case 17: m_dc.SetMapMode(I(r, len, 8)); break;
        case 18: m_dc.SetBkMode(I(r, len, 8)); break;
        case 19: m_dc.SetPolyFillMode(I(r, len, 8)); break;
        case 20: m_dc.SetROP2(I(r, len, 8)); break;
        case 22: m_dc.SetTextAlign(U(r, len, 8)); break;
        case 24: m_dc.SetTextColor(U(r, len, 8)); break;
        case 25: m_dc.SetBkColor(U(r, len, 8)); break;
        case 27:
        case 54:
            if (!Fits({POINT{I(r, len, 8), I(r, len, 12)}}))
                break;
            if (type == 27)
                m_dc.MoveTo(I(r, len, 8), I(r, len, 12));
            else
                m_dc.LineTo(I(r, len, 8), I(r, len, 12));
            break;
        case 29:
            if (FitsRect(r, len, 8))
                m_dc.ExcludeClipRect(I(r, len, 8), I(r, len, 12), I(r, len, 16), I(r, len, 20));
            break;
        case 30:
            if (FitsRect(r, len, 8))
                m_dc.IntersectClipRect(I(r, len, 8), I(r, len, 12), I(r, len, 16), I(r, len, 20));
            break;
        case 33: m_dc.SaveDC(); break;
        case 34: m_dc.RestoreDC(I(r, len, 8)); break;
        case 37: {
            const uint32_t ih = U(r, len, 8);
            // The top bit marks a stock object, whose number is in the remaining bits. Other
            // values are indices of objects created earlier, and an unknown index changes nothing.
            if (ih & 0x80000000u) {
                m_dc.SelectStockObject(int(ih & 0x7FFFFFFFu));
                break;
            }
            auto it = m_objects.find(ih);
            if (it == m_objects.end())
                break;
            // The stored pointer has the base type, so the casts find out which SelectObject
            // overload applies.
            if (auto* pen = dynamic_cast<CPen*>(it->second.get()))
                m_dc.SelectObject(pen);
            else if (auto* brush = dynamic_cast<CBrush*>(it->second.get()))
                m_dc.SelectObject(brush);
            else if (auto* font = dynamic_cast<CFont*>(it->second.get()))
                m_dc.SelectObject(font);
            break;
        }
        case 40:
            if (auto it = m_objects.find(U(r, len, 8)); it != m_objects.end()) {
                // Deleting only takes the index away; the object itself moves to the retired list,
                // as in Keep.
                m_retired.push_back(std::move(it->second));
                m_objects.erase(it);
            }
            break;
        case 38: case 95: {
            // CREATEPEN: style, width, colour; EXTCREATEPEN: style, width, brush style, colour.
            const bool ext = type == 95;
            auto pen = std::make_unique<CPen>();
            // Keeps only the low four bits, the line style; the extended form also stores end,
            // join and pen type bits in this field.
            const UINT style = U(r, len, ext ? 28 : 12) & 0x0F;
            const int width = I(r, len, ext ? 32 : 16);
            if (width >= 0 && width <= 1 << 16 && pen->CreatePen(style, width, U(r, len, ext ? 40 : 24)))
                Keep(U(r, len, 8), std::move(pen));
            break;
        }
        case 39: {
            LOGBRUSH lb{};
            lb.lbStyle = U(r, len, 12);
            lb.lbColor = U(r, len, 16);
            lb.lbHatch = U(r, len, 20);
            auto brush = std::make_unique<CBrush>();
            if (brush->CreateBrushIndirect(&lb))
                Keep(U(r, len, 8), std::move(brush));
            break;
        }
        case 82: {
            // The font description starts at 12 and is 92 bytes long: 28 bytes of fields and a
            // face name of 32 characters.
            if (len < 12 + 92)
                break;
            const uint8_t* p = r + 12;
            LOGFONTW lf{};
            lf.lfHeight = SLe32(p);
            lf.lfWidth = SLe32(p + 4);
            lf.lfEscapement = SLe32(p + 8);
            lf.lfOrientation = SLe32(p + 12);
            lf.lfWeight = SLe32(p + 16);
            lf.lfItalic = p[20];
            lf.lfUnderline = p[21];
            lf.lfStrikeOut = p[22];
            lf.lfCharSet = p[23];
            // Copies at most 31 characters, so the last one stays zero from the initialisation and
            // the name is terminated.
            for (size_t i = 0; i < 31; ++i) {
                const wchar_t c = wchar_t(Le16(p + 28 + 2 * i));
                if (!c)
                    break;
                lf.lfFaceName[i] = c;
            }
            if (std::abs(lf.lfHeight) > 1 << 14 || std::abs(lf.lfWidth) > 1 << 14)
                break;
            auto font = std::make_unique<CFont>();
            if (font->CreateFontIndirectW(&lf))
                Keep(U(r, len, 8), std::move(font));
            break;
        }
        case 42: case 43: case 44:
            if (!FitsRect(r, len, 8) || (type == 44 && !Fits({POINT{I(r, len, 24), I(r, len, 28)}})))
                break;
            if (type == 42)
                m_dc.Ellipse(I(r, len, 8), I(r, len, 12), I(r, len, 16), I(r, len, 20));
            else if (type == 43)
                m_dc.Rectangle(I(r, len, 8), I(r, len, 12), I(r, len, 16), I(r, len, 20));
            else
                m_dc.RoundRect(I(r, len, 8), I(r, len, 12), I(r, len, 16), I(r, len, 20), I(r, len, 24), I(r, len, 28));
            break;
        case 45: case 46: case 47: {
            if (!FitsRect(r, len, 8) || !FitsRect(r, len, 24))
                break;
            // The bounding rectangle is followed by the points that set the start and the end of
            // the arc.
            const int a[8] = {I(r, len, 8), I(r, len, 12), I(r, len, 16), I(r, len, 20),
                              I(r, len, 24), I(r, len, 28), I(r, len, 32), I(r, len, 36)};
            if (type == 45)
                m_dc.Arc(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
            else if (type == 46)
                m_dc.Chord(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
            else
                m_dc.Pie(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
            break;
        }
        case 83: case 84: {
            // EMRTEXT after the bounds, graphics mode and scales.
            const uint32_t chars = U(r, len, 44), off = U(r, len, 48), options = U(r, len, 52);
            const size_t each = type == 84 ? 2 : 1;
            // Checked before the string is allocated, so its length is bounded by the record. The
            // string offset also counts from the start of the record.
            if (off > len || chars > (len - off) / each)
                break;
            std::wstring text(chars, L' ');
            for (uint32_t i = 0; i < chars; ++i)
                text[i] = type == 84 ? wchar_t(Le16(r + off + 2 * i)) : wchar_t(r[off + i]);
            const RECT box{I(r, len, 56), I(r, len, 60), I(r, len, 64), I(r, len, 68)};
            if (!Fits({POINT{I(r, len, 36), I(r, len, 40)}, POINT{box.left, box.top}, POINT{box.right, box.bottom}}))
                break;
            // The rectangle has a meaning only for filling the background or clipping, so it is
            // passed only with one of these options.
            const bool useBox = (options & (CDC::ETO_OPAQUE | CDC::ETO_CLIPPED)) != 0;
            m_dc.ExtTextOut(I(r, len, 36), I(r, len, 40), options & (CDC::ETO_OPAQUE | CDC::ETO_CLIPPED),
                            useBox ? &box : nullptr, text);
            break;
        }
        case 76: case 77: {
            // BITBLT / STRETCHBLT; without a source bitmap a pattern fill with the brush.
            const int x = I(r, len, 24), y = I(r, len, 28), cx = I(r, len, 32), cy = I(r, len, 36);
            const uint32_t cbBmi = U(r, len, 88);
            if (cbBmi == 0) {
                if (const RECT box = Span(x, y, cx, cy); Fits({POINT{box.left, box.top}, POINT{box.right, box.bottom}}))
                    m_dc.PatBlt(x, y, cx, cy, U(r, len, 40));
            }
            else
                Dib(r, len, U(r, len, 84), cbBmi, U(r, len, 92), U(r, len, 96), Span(x, y, cx, cy));
            break;
        }
        case 81: {
            const int x = I(r, len, 24), y = I(r, len, 28), cx = I(r, len, 72), cy = I(r, len, 76);
            // The destination size sits at 72 and 76, away from the position at 24 and 28. The
            // bitmap is drawn whole into that rectangle.
            Dib(r, len, U(r, len, 48), U(r, len, 52), U(r, len, 56), U(r, len, 60), Span(x, y, cx, cy));
            break;
        }
        case 59: m_dc.BeginPath(); break;
        case 60: m_dc.EndPath(); break;
        case 61: CloseFigure(m_dc); break;
        case 62: FillPath(m_dc); break;
        case 63: StrokeAndFillPath(m_dc); break;
        case 64: StrokePath(m_dc); break;
        case 67: m_dc.SelectClipPath(I(r, len, 8)); break;
        case 68: m_dc.AbortPath(); break;
        default: break;  // comments, regions, transforms and the rest draw nothing here
        }
    }

    const uint8_t* m_d;
    size_t m_n;
    CDC& m_dc;
    int32_t m_left, m_top;
    std::map<uint32_t, std::unique_ptr<CGdiObject>> m_objects;
    // Objects whose index was deleted or reused, held until the player is destroyed.
    std::vector<std::unique_ptr<CGdiObject>> m_retired;
};

} // namespace

// Draws an EMF on a device context of the picture's size and captures the result. The size comes
// from the inclusive bounds, so 0 to 99 means 100 pixels, or from the frame when the bounds are
// empty.
uint32_t PlayEmf(const uint8_t* data, size_t size, CISImageEx& img)
{
    img.FreeImage();
    if (!data || size < 88 || Le32(data) != 1 || Le32(data + 40) != 0x464D4520)
        return kErrBadWmf;
    int64_t left = SLe32(data + 8), top = SLe32(data + 12);
    int64_t w = int64_t(SLe32(data + 16)) - left + 1, h = int64_t(SLe32(data + 20)) - top + 1;
    if (w <= 0 || h <= 0) {
        // No bounds: the frame (0.01 mm) at the reference device's resolution.
        const int64_t devX = SLe32(data + 72), devY = SLe32(data + 76), mmX = SLe32(data + 80), mmY = SLe32(data + 84);
        if (devX <= 0 || devY <= 0 || mmX <= 0 || mmY <= 0 || SLe32(data + 32) <= SLe32(data + 24) ||
            SLe32(data + 36) <= SLe32(data + 28))
            return kErrBadWmf;
        // Hundredths of a millimetre become pixels by way of the device's size in pixels and in
        // millimetres. A frame from 0 to 2540 on a device of 1024 pixels and 271 mm gives 2540 *
        // 1024 / 27100 = 95, hence a width of 96.
        left = int64_t(SLe32(data + 24)) * devX / (mmX * 100);
        top = int64_t(SLe32(data + 28)) * devY / (mmY * 100);
        w = int64_t(SLe32(data + 32)) * devX / (mmX * 100) - left + 1;
        h = int64_t(SLe32(data + 36)) * devY / (mmY * 100) - top + 1;
    }
    // Limiting the corner to half the 32-bit range keeps its negation, and the later subtraction
    // from a viewport origin, within int.
    if (w <= 0 || h <= 0 || left < INT32_MIN / 2 || left > INT32_MAX / 2 || top < INT32_MIN / 2 || top > INT32_MAX / 2)
        return kErrBadWmf;
    if (w > kMaxSide || h > kMaxSide || uint64_t(w) * uint64_t(h) > kMaxPixels)
        return kErrMemory;
    CDC dc;
    if (!dc.CreateImageDC(int(w), int(h)))
        return kErrMemory;
    // Moves the picture's top left corner to pixel (0, 0). This has to precede Play, because
    // records that set no viewport origin rely on it.
    dc.SetViewportOrg(int(-left), int(-top));
    EmfPlayer(data, size, dc, int32_t(left), int32_t(top)).Play();
    return img.CaptureDC(&dc, RECT{0, 0, LONG(w), LONG(h)});
}

// Tries the simple case first: a file with only bitmaps and harmless state records is composed
// directly, which keeps the pixels of a single bitmap unscaled. The first record of another type
// discards what was collected and plays the whole file from the start.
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
        // Unlike the player, this walk treats an impossible length as an error.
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
            // Each offset is tested before it is subtracted from the length, so the unsigned
            // differences cannot wrap.
            if (offBmi > len || cbBmi > len - offBmi || offBits > len || cbBits > len - offBits || cbBmi < 40)
                return kErrBadWmf;
            std::vector<uint8_t> dib(r + offBmi, r + offBmi + cbBmi);
            dib.insert(dib.end(), r + offBits, r + offBits + cbBits);
            // Each bitmap record adds one entry to both vectors, so equal indices belong together;
            // the loop after the walk relies on this.
            joined.push_back(std::move(dib));
            parts.push_back(Placed{joined.back().data(), joined.back().size(), SLe32(r + 24), SLe32(r + 28),
                                   SLe32(r + 72), SLe32(r + 76)});
            break;
        }
        // State records that draw nothing.
        case 9: case 10: case 11: case 12: case 17: case 18: case 21: case 33: case 34: case 70: case 75:
            break;
        default: return PlayEmf(data, size, img);  // a drawing: played record by record
        }
        o += len;
    }
    // Pointers into `joined` stay valid: the vector was only appended to before use,
    // so refresh them now that it no longer grows.
    for (size_t i = 0; i < parts.size(); ++i) {
        parts[i].dib = joined[i].data();
        parts[i].size = joined[i].size();
    }
    // The bounds are inclusive and Compose expects exclusive ends, hence the added 1.
    return Compose(parts, left, top, right + 1, bottom + 1, img);
}

} // namespace isformats
