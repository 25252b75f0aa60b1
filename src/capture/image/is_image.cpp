/*
 * Keeps an image as a block of pixels at 1, 8, 24 or 32 bits and converts, scales, turns, blends,
 * crops and draws it. Rows run top-down, packed to whole bytes, with colours in R, G, B order; 1
 * and 8 bit pixels are indices into the palette. Methods return an error code, with kErrNone for
 * success. Conversions write into a second object; operations that change size or depth in place
 * build a temporary first and take it over with MoveFrom. GraphicsMagick does the colour reduction
 * and the filtered scaling, while DIBs, with their bottom-up BGR rows, are packed and unpacked
 * here.
 */
#include "capture/image/is_image.h"

#include "capture/image/is_gm.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

using namespace isimage;

namespace {

// The weights add up to 1 and the result is truncated, not rounded: pure red gives 76.245 and so
// 76.
uint8_t GreyOf(uint8_t r, uint8_t g, uint8_t b)
{
    return uint8_t(0.299 * r + 0.587 * g + 0.114 * b);
}

// Here t is a distance from white, so a larger t accepts darker colours. The factor 3 makes t the
// allowed distance per channel of a grey: with t = 128, grey 127 is 128 away and passes, grey 126
// does not.
bool NearWhite(uint8_t r, uint8_t g, uint8_t b, uint32_t t)
{
    const int dr = 255 - r, dg = 255 - g, db = 255 - b;
    return uint64_t(dr * dr + dg * dg + db * db) <= 3ull * t * t;
}

// The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 shifted right by 5. DIB
// rows use the same order, so 1 bit rows can be copied to one unchanged.
bool GetBit(const uint8_t* row, uint32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
void SetBit(uint8_t* row, uint32_t x, bool v)
{
    // This must select the same bit that GetBit reads: x = 10 gives 0x20 in byte 1.
    const uint8_t m = uint8_t(0x80 >> (x & 7));
    if (v)
        row[x >> 3] |= m;
    else
        row[x >> 3] &= uint8_t(~m);
}

// Index 0 is black and 1 is white, so a row cleared to zero is black and a writer has to set only
// the white pixels. Entries from 2 on keep what they held.
void SetBlackWhitePalette(CISImageEx& img)
{
    img.m_palette[0] = RGBQUAD{0, 0, 0, 0};
    img.m_palette[1] = RGBQUAD{255, 255, 255, 255};
    img.m_paletteCount = 2;
}

// Smallest squared RGB distance among the entries in use; on a tie the lower index wins because
// the comparison is strict.
uint32_t ClosestIndex(const CISImageEx& img, uint8_t r, uint8_t g, uint8_t b)
{
    uint32_t best = 0;
    uint64_t bestD = UINT64_MAX;
    // A count of 0 still looks at entry 0, and a larger count than 256 cannot lead past the table.
    const uint32_t n = std::clamp<uint32_t>(img.m_paletteCount, 1, 256);
    for (uint32_t i = 0; i < n; ++i) {
        const RGBQUAD& q = img.m_palette[i];
        const int dr = q.rgbRed - r, dg = q.rgbGreen - g, db = q.rgbBlue - b;
        const uint64_t d = uint64_t(dr * dr + dg * dg + db * db);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

} // namespace

namespace isimage {
void EnsureLibrary()
{
    // The limits hold for the whole process, so they are set once even when several threads arrive
    // together. The library has to be initialised before its limits are set.
    static std::once_flag once;
    std::call_once(once, [] {
        InitializeMagick(nullptr);
        // The pixel cache stays in memory: no disk cache, bounded sizes.
        SetMagickResourceLimit(DiskResource, 0);
        SetMagickResourceLimit(MapResource, 0);
        // These are the same bounds that Allocate applies, so the library and the pixel buffer
        // agree on the largest image.
        SetMagickResourceLimit(PixelsResource, int64_t(kMaxPixels));
        SetMagickResourceLimit(WidthResource, kMaxSide);
        SetMagickResourceLimit(HeightResource, kMaxSide);
    });
}
} // namespace isimage

// An extension can stand in several rows that differ in the second value, as TIF does with 24, 8
// and 1, so the name alone does not pick a row. The array size is fixed at 21 and has to grow with
// a new row.
const ImageFormatRow ImageFormatTable[21] = {
    {"JPG", 0, 1, 0},       {"JPEG", 0, 1, 0},      {"WBMP", 0, 24, 0},    {"WBM", 0, 24, 0},
    {"BMP", 24, 6, 0},      {"PNG", 24, 3, 0},      {"TIF", 24, 12, 32773}, {"TIFF", 24, 12, 32773},
    {"PCX", 24, 9, 0},      {"TGA", 24, 16, 0},     {"PSD", 24, 22, 0},    {"BMP", 8, 7, 1},
    {"PNG", 8, 4, 0},       {"TIF", 8, 13, 32773},  {"TIFF", 8, 13, 32773}, {"PCX", 8, 10, 0},
    {"TGA", 8, 17, 0},      {"PSD", 8, 23, 0},      {"TIF", 1, 25, 4},     {"TIFF", 1, 25, 4},
    {"GIF", 0, 29, 0},
};

CISImageEx::CISImageEx() = default;
CISImageEx::~CISImageEx() = default;

void CISImageEx::FreeImage()
{
    // Swapping with a temporary gives the memory back, which clear() would not do. The palette
    // entries, resolution, source name and encoder options stay; only the palette count and the
    // format code are reset with the size.
    std::vector<uint8_t>().swap(m_pixels);
    m_width = m_height = m_bits = 0;
    m_paletteCount = 0;
    m_formatCode = 0;
}

// Bytes of one row without the 4-byte padding of a DIB: 10 pixels take 2 bytes at 1 bit and 30 at
// 24 bits. Any other depth gives 0, which Allocate turns into an error.
size_t CISImageEx::RowSize(uint32_t width, uint32_t bits)
{
    switch (bits) {
    case 1: return (size_t(width) + 7) / 8;
    case 8: return width;
    case 24: return size_t(width) * 3;
    case 32: return size_t(width) * 4;
    default: return 0;
    }
}

// The old image is released first, so a failure leaves this object empty. On success the pixels
// are zero and the palette entries are still the old ones: a caller that makes an indexed image
// has to fill them itself.
uint32_t CISImageEx::Allocate(uint32_t width, uint32_t height, uint32_t bits)
{
    FreeImage();
    const size_t row = RowSize(width, bits);
    // A row size of 0 covers both a zero width and an unsupported depth.
    if (!row || !height)
        return kErrBadParam;
    // The product is formed in 64 bits, so it cannot wrap before it is compared with the limit.
    if (width > kMaxSide || height > kMaxSide || uint64_t(width) * height > kMaxPixels)
        return kErrMemory;
    try {
        m_pixels.resize(row * height);
    } catch (const std::bad_alloc&) {
        return kErrMemory;
    }
    // The size is stored only after the memory is there; otherwise a failed allocation would leave
    // dimensions without pixels behind them.
    m_width = width;
    m_height = height;
    m_bits = bits;
    m_paletteCount = bits <= 8 ? (1u << bits) : 0;
    return kErrNone;
}

// Takes over the pixels without copying and leaves the source empty. The source name, TIFF
// compression, JPEG quality and BMP RLE setting of this object are not touched. The source must be
// another object, because this one is freed before the source is read.
uint32_t CISImageEx::MoveFrom(CISImageEx& o)
{
    FreeImage();
    if (o.IsEmpty())
        return kErrBadParam;
    m_pixels = std::move(o.m_pixels);
    o.m_pixels.clear();
    m_width = o.m_width;
    m_height = o.m_height;
    m_bits = o.m_bits;
    std::memcpy(m_palette, o.m_palette, sizeof m_palette);
    m_paletteCount = o.m_paletteCount;
    m_formatCode = o.m_formatCode;
    m_readResX = o.m_readResX;
    m_readResY = o.m_readResY;
    m_readResUnit = o.m_readResUnit;
    o.FreeImage();
    return kErrNone;
}

// Copies what describes an image apart from its pixels, size and palette. Call it after Allocate,
// which resets the format code through FreeImage.
uint32_t CISImageEx::CopyAttributes(const CISImageEx& o)
{
    m_readResX = o.m_readResX;
    m_readResY = o.m_readResY;
    m_readResUnit = o.m_readResUnit;
    m_sourceName = o.m_sourceName;
    m_formatCode = o.m_formatCode;
    m_tiffCompression = o.m_tiffCompression;
    m_jpegQuality = o.m_jpegQuality;
    m_bmpRle = o.m_bmpRle;
    return kErrNone;
}

uint32_t CISImageEx::CopyFrom(const CISImageEx& o)
{
    // Without this return, copying an image to itself would free the pixels in Allocate before
    // they are copied.
    if (this == &o)
        return kErrNone;
    if (o.IsEmpty()) {
        FreeImage();
        return kErrBadParam;
    }
    if (uint32_t e = Allocate(o.m_width, o.m_height, o.m_bits))
        return e;
    m_pixels = o.m_pixels;
    std::memcpy(m_palette, o.m_palette, sizeof m_palette);
    m_paletteCount = o.m_paletteCount;
    CopyAttributes(o);
    return kErrNone;
}

// A position outside the image gives 0, the same value as black, so a caller cannot tell the two
// apart. At 32 bits the fourth byte is left out of the result.
COLORREF CISImageEx::GetPixelColor(uint32_t x, uint32_t y) const
{
    if (IsEmpty() || x >= m_width || y >= m_height)
        return 0;
    const uint8_t* row = Row(y);
    switch (m_bits) {
    case 1: {
        const RGBQUAD& q = m_palette[GetBit(row, x)];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    case 8: {
        const RGBQUAD& q = m_palette[row[x]];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    case 24: return RGB(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
    default: return RGB(row[4 * x], row[4 * x + 1], row[4 * x + 2]);
    }
}

// ---- Conversions ---------------------------------------------------------------------

uint32_t CISImageEx::ConvertToGrayscale(CISImageEx& d) const
{
    // The target must be another object: Allocate releases its pixels before this image is read.
    // The same holds for the other conversions that take a target.
    if (IsEmpty())
        return kErrBadParam;
    if (uint32_t e = d.Allocate(m_width, m_height, 8))
        return e;
    // The palette's grey levels are worked out once, so an indexed pixel costs one lookup. Images
    // of 24 and 32 bits compute each pixel instead.
    uint8_t greyOf[256] = {};
    for (uint32_t i = 0; i < 256; ++i)
        greyOf[i] = GreyOf(m_palette[i].rgbRed, m_palette[i].rgbGreen, m_palette[i].rgbBlue);
    for (uint32_t y = 0; y < m_height; ++y) {
        const uint8_t* s = Row(y);
        uint8_t* o = d.Row(y);
        for (uint32_t x = 0; x < m_width; ++x) {
            switch (m_bits) {
            case 1: o[x] = greyOf[GetBit(s, x)]; break;
            case 8: o[x] = greyOf[s[x]]; break;
            case 24: o[x] = GreyOf(s[3 * x], s[3 * x + 1], s[3 * x + 2]); break;
            default: o[x] = GreyOf(s[4 * x], s[4 * x + 1], s[4 * x + 2]); break;
            }
        }
    }
    // With this ramp an index equals its grey level, which ConvertTo1Bit relies on when it
    // compares indices with the threshold.
    for (uint32_t i = 0; i < 256; ++i)
        d.m_palette[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), uint8_t(i)};
    d.m_paletteCount = 256;
    d.m_readResX = m_readResX;
    d.m_readResY = m_readResY;
    d.m_readResUnit = m_readResUnit;
    d.m_sourceName = m_sourceName;
    d.m_formatCode = m_formatCode;
    d.m_tiffCompression = m_tiffCompression;
    d.m_jpegQuality = m_jpegQuality;
    d.m_bmpRle = m_bmpRle;
    return kErrNone;
}

uint32_t CISImageEx::ConvertTo1Bit(CISImageEx& d, uint32_t t) const
{
    if (IsEmpty())
        return kErrBadParam;
    // A 1 bit image is copied with its own palette, so t has no effect and the two colours need
    // not be black and white.
    if (m_bits == 1)
        return d.CopyFrom(*this);
    CISImageEx grey;
    const CISImageEx* src = this;
    // The bytes of an 8 bit image are palette indices in any order. Only after the grey conversion
    // can they be compared with a brightness.
    if (m_bits == 8) {
        if (uint32_t e = ConvertToGrayscale(grey))
            return e;
        src = &grey;
    }
    if (uint32_t e = d.Allocate(m_width, m_height, 1))
        return e;
    for (uint32_t y = 0; y < m_height; ++y) {
        const uint8_t* s = src->Row(y);
        uint8_t* o = d.Row(y);
        std::memset(o, 0, d.RowSize());
        for (uint32_t x = 0; x < m_width; ++x) {
            // The two branches read t differently. For an 8 bit source it is the lowest grey that
            // counts as white; for 24 and 32 bits it is the distance from white that NearWhite
            // allows. At 128 they nearly agree: white starts at grey 128 in the first and at 127
            // in the second.
            bool white;
            if (src->m_bits == 8)
                white = s[x] >= t;
            else {
                const uint32_t bpp = src->m_bits / 8;
                white = NearWhite(s[bpp * x], s[bpp * x + 1], s[bpp * x + 2], t);
            }
            if (white)
                SetBit(o, x, true);
        }
    }
    SetBlackWhitePalette(d);
    d.CopyAttributes(*this);
    return kErrNone;
}

// The result has 8 bits per pixel but holds only the indices 0 and 1. Here t is the distance from
// white for palette images too, unlike in ConvertTo1Bit.
uint32_t CISImageEx::ConvertToBilevel8Bit(CISImageEx& d, uint32_t t) const
{
    if (IsEmpty())
        return kErrBadParam;
    if (uint32_t e = d.Allocate(m_width, m_height, 8))
        return e;
    // Each palette entry is judged once and the pixels of indexed images only look up the answer.
    uint8_t map[256] = {};
    for (uint32_t i = 0; i < 256; ++i)
        map[i] = NearWhite(m_palette[i].rgbRed, m_palette[i].rgbGreen, m_palette[i].rgbBlue, t) ? 1 : 0;
    for (uint32_t y = 0; y < m_height; ++y) {
        const uint8_t* s = Row(y);
        uint8_t* o = d.Row(y);
        for (uint32_t x = 0; x < m_width; ++x) {
            switch (m_bits) {
            case 1: o[x] = map[GetBit(s, x)]; break;
            case 8: o[x] = map[s[x]]; break;
            case 24: o[x] = NearWhite(s[3 * x], s[3 * x + 1], s[3 * x + 2], t); break;
            default: o[x] = NearWhite(s[4 * x], s[4 * x + 1], s[4 * x + 2], t); break;
            }
        }
    }
    SetBlackWhitePalette(d);
    d.CopyAttributes(*this);
    return kErrNone;
}

uint32_t CISImageEx::ConvertTo8Bit(CISImageEx& d) const
{
    if (IsEmpty())
        return kErrBadParam;
    if (m_bits == 8)
        return d.CopyFrom(*this);
    if (m_bits == 1) {
        if (uint32_t e = d.Allocate(m_width, m_height, 8))
            return e;
        for (uint32_t y = 0; y < m_height; ++y)
            for (uint32_t x = 0; x < m_width; ++x)
                d.Row(y)[x] = GetBit(Row(y), x);
        // The indices 0 and 1 keep their meaning because the whole palette comes along with them.
        std::memcpy(d.m_palette, m_palette, sizeof m_palette);
        d.m_paletteCount = 256;
        d.CopyAttributes(*this);
        return kErrNone;
    }
    // 24 and 32 bits: quantised by the library to at most 256 colours.
    d.FreeImage();
    uint32_t err = 0;
    // ToGm builds a library image from the pixels and GmImage destroys it on every return. If none
    // could be made, err holds the reason.
    GmImage gm(ISCodec::ToGm(*this, &err));
    if (!gm.p)
        return err;
    if (uint32_t e = ISCodec::FromGmIndexed(gm.p, d))
        return e;
    d.m_paletteCount = 256;
    d.CopyAttributes(*this);
    return kErrNone;
}

uint32_t CISImageEx::CopyAs24Bit(CISImageEx& d) const
{
    if (IsEmpty())
        return kErrBadParam;
    if (m_bits == 24)
        return d.CopyFrom(*this);
    if (uint32_t e = d.Allocate(m_width, m_height, 24))
        return e;
    for (uint32_t y = 0; y < m_height; ++y) {
        const uint8_t* s = Row(y);
        uint8_t* o = d.Row(y);
        for (uint32_t x = 0; x < m_width; ++x) {
            if (m_bits == 32) {
                // The fourth byte is dropped without blending, so a transparent pixel shows its
                // stored colour. ToBitmap blends onto white instead.
                std::memcpy(o + 3 * x, s + 4 * x, 3);
                continue;
            }
            const RGBQUAD& q = m_palette[m_bits == 1 ? GetBit(s, x) : s[x]];
            o[3 * x] = q.rgbRed;
            o[3 * x + 1] = q.rgbGreen;
            o[3 * x + 2] = q.rgbBlue;
        }
    }
    d.m_paletteCount = 0;
    d.CopyAttributes(*this);
    return kErrNone;
}

uint32_t CISImageEx::ConvertTo24Bit()
{
    if (IsEmpty())
        return kErrBadParam;
    if (m_bits == 24)
        return kErrNone;
    // The conversion goes to a temporary, so this image is unchanged if it fails.
    CISImageEx t;
    if (uint32_t e = CopyAs24Bit(t))
        return e;
    const std::wstring name = m_sourceName;
    MoveFrom(t);
    m_sourceName = name;
    return kErrNone;
}

// ---- Pixel operations ------------------------------------------------------------------

uint32_t CISImageEx::ResampleInto(const CISImageEx& s, uint32_t w, uint32_t h)
{
    // The source should be another object than this one, since making room for the result frees
    // this image's pixels. Only an equal size is harmless, as CopyFrom returns at once for itself.
    if (s.IsEmpty())
        return kErrBadParam;
    if (w == s.m_width && h == s.m_height)
        return CopyFrom(s);
    if (!w || !h) {
        FreeImage();
        return kErrBadParam;
    }
    if (s.m_bits == 24 || s.m_bits == 32) {
        // A large reduction first averages whole blocks of pixels, down to no less than
        // one and a half times the target; the library's filter does the rest.
        const uint32_t f = uint32_t(std::min(s.m_width / (1.5 * w), s.m_height / (1.5 * h)));
        CISImageEx reduced;
        // The factor is cut to a whole number: 6000 x 4000 to 800 x 600 gives min(5, 4.44), so 4,
        // and a reduced image of 1500 x 1000. Source columns and rows left over by the division
        // are not read. Below 2 there is nothing to average.
        if (f >= 2) {
            if (uint32_t e = reduced.Allocate(s.m_width / f, s.m_height / f, s.m_bits)) {
                FreeImage();
                return e;
            }
            const uint32_t bpp = s.m_bits / 8, rw = reduced.m_width, rh = reduced.m_height;
            // One row of sums serves one target row: the f source rows are added up one after
            // another and divided at the end.
            std::vector<uint32_t> sum(size_t(rw) * bpp);
            for (uint32_t y = 0; y < rh; ++y) {
                std::fill(sum.begin(), sum.end(), 0u);
                for (uint32_t k = 0; k < f; ++k) {
                    const uint8_t* r = s.Row(y * f + k);
                    for (uint32_t x = 0; x < rw; ++x)
                        for (uint32_t j = 0; j < f; ++j)
                            for (uint32_t c = 0; c < bpp; ++c)
                                sum[size_t(x) * bpp + c] += r[(size_t(x) * f + j) * bpp + c];
                }
                uint8_t* o = reduced.Row(y);
                // Adding half the divisor rounds to the nearest value: with f = 4, a sum of 1000
                // gives (1000 + 8) / 16 = 63.
                const uint32_t n = f * f;
                for (size_t i = 0; i < sum.size(); ++i)
                    o[i] = uint8_t((sum[i] + n / 2) / n);
            }
            // The reduced image is at least one and a half times the target before its size is
            // truncated, so both sides can match only for a 1 x 1 target: a 3 x 3 source has f = 2
            // and is reduced to 1 x 1.
            if (reduced.m_width == w && reduced.m_height == h) {
                reduced.m_paletteCount = 0;
                reduced.m_formatCode = s.m_formatCode;
                reduced.m_readResX = std::trunc(s.m_readResX);
                reduced.m_readResY = std::trunc(s.m_readResY);
                reduced.m_readResUnit = s.m_readResUnit;
                return MoveFrom(reduced);
            }
        }
        // Filtered resampling by the library.
        uint32_t err = 0;
        GmImage src(ISCodec::ToGm(f >= 2 ? reduced : s, &err));
        if (!src.p) {
            FreeImage();
            return err;
        }
        GmException ex;
        GmImage out(ResizeImage(src.p, w, h, LanczosFilter, 1.0, &ex.ex));
        if (!out.p) {
            FreeImage();
            return ISCodec::ErrorCode(ex.ex, 0);
        }
        if (uint32_t e = ISCodec::FromGmRgb(out.p, *this, s.m_bits == 32))
            return e;
    } else {
        if (uint32_t e = Allocate(w, h, s.m_bits))
            return e;
        if (s.m_bits == 8) {
            // Palette indices are sampled, never mixed.
            for (uint32_t y = 0; y < h; ++y) {
                // The product is formed in 64 bits and the division picks the source row: going
                // from 10 rows to 4 reads rows 0, 2, 5 and 7.
                const uint8_t* sr = s.Row(uint32_t(uint64_t(y) * s.m_height / h));
                uint8_t* o = Row(y);
                for (uint32_t x = 0; x < w; ++x)
                    o[x] = sr[uint64_t(x) * s.m_width / w];
            }
        } else {
            // 1 bit: a target pixel is set when enough of its source box is set; the
            // bar is lower when set pixels are the minority, so thin lines survive.
            uint32_t thr = 192;
            // The set pixels are counted only when neither side grows. Otherwise the higher bar of
            // 192 stays.
            if (s.m_width >= w && s.m_height >= h) {
                uint64_t ones = 0;
                for (uint32_t y = 0; y < s.m_height; ++y)
                    for (uint32_t x = 0; x < s.m_width; ++x)
                        ones += GetBit(s.Row(y), x);
                if (ones < uint64_t(s.m_width) * s.m_height - ones)
                    thr = 64;
            }
            for (uint32_t y = 0; y < h; ++y) {
                const uint32_t y0 = uint32_t(uint64_t(y) * s.m_height / h);
                // An enlargement can map a target row to an empty range: from 2 rows to 4, row 0
                // would span 0 to 0. The maximum keeps at least one source row in the box, so n
                // below is not 0.
                const uint32_t y1 = std::max(y0 + 1, uint32_t(uint64_t(y + 1) * s.m_height / h));
                uint8_t* o = Row(y);
                std::memset(o, 0, RowSize());
                for (uint32_t x = 0; x < w; ++x) {
                    const uint32_t x0 = uint32_t(uint64_t(x) * s.m_width / w);
                    const uint32_t x1 = std::max(x0 + 1, uint32_t(uint64_t(x + 1) * s.m_width / w));
                    uint32_t ones = 0;
                    for (uint32_t yy = y0; yy < y1; ++yy)
                        for (uint32_t xx = x0; xx < x1; ++xx)
                            ones += GetBit(s.Row(yy), xx);
                    const uint32_t n = (y1 - y0) * (x1 - x0);
                    // The bar is a share of 255. In a 2 x 2 box with thr = 64, one set pixel gives
                    // 255 against 256 and fails, while two pass. With thr = 192 the bar is 768,
                    // and all four have to be set.
                    if (ones * 255 >= thr * n)
                        SetBit(o, x, true);
                }
            }
        }
    }
    // Indexed results hold the source's indices, so they need its palette. The resolution is cut
    // to whole numbers on the way.
    std::memcpy(m_palette, s.m_palette, sizeof m_palette);
    m_paletteCount = s.m_paletteCount;
    m_formatCode = s.m_formatCode;
    m_readResX = std::trunc(s.m_readResX);
    m_readResY = std::trunc(s.m_readResY);
    m_readResUnit = s.m_readResUnit;
    return kErrNone;
}

uint32_t CISImageEx::Resize(SIZE size)
{
    if (IsEmpty())
        return kErrBadParam;
    // This test has to come before the casts, which would turn a negative side into a huge
    // unsigned one.
    if (size.cx <= 0 || size.cy <= 0)
        return kErrBadParam;
    // Scaling into a temporary leaves this image as it was when the library or the memory fails.
    CISImageEx t;
    if (uint32_t e = t.ResampleInto(*this, uint32_t(size.cx), uint32_t(size.cy)))
        return e;
    const std::wstring name = m_sourceName;
    MoveFrom(t);
    m_sourceName = name;
    return kErrNone;
}

uint32_t CISImageEx::RotateInto(int degrees, CISImageEx& d) const
{
    // The angle and the source are checked before the target is touched, so a bad call leaves the
    // target as it was.
    if (degrees != 90 && degrees != 180 && degrees != 270)
        return kErrBadParam;
    if (IsEmpty())
        return kErrBadParam;
    const bool swap = degrees != 180;
    const uint32_t w = swap ? m_height : m_width, h = swap ? m_width : m_height;
    if (uint32_t e = d.Allocate(w, h, m_bits))
        return e;
    const uint32_t bpp = m_bits / 8;
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* o = d.Row(y);
        if (m_bits == 1)
            std::memset(o, 0, d.RowSize());
        for (uint32_t x = 0; x < w; ++x) {
            // (x, y) of the target comes from (sx, sy) of the source; 90 turns clockwise.
            uint32_t sx, sy;
            // An image 3 wide and 2 high becomes 2 wide and 3 high, and target pixel (0, 0) comes
            // from source (0, 1): the bottom left corner moves to the top left.
            if (degrees == 90) {
                sx = y;
                sy = m_height - 1 - x;
            } else if (degrees == 270) {
                sx = m_width - 1 - y;
                sy = x;
            } else {
                sx = m_width - 1 - x;
                sy = m_height - 1 - y;
            }
            if (m_bits == 1)
                SetBit(o, x, GetBit(Row(sy), sx));
            else
                std::memcpy(o + bpp * x, Row(sy) + bpp * sx, bpp);
        }
    }
    std::memcpy(d.m_palette, m_palette, sizeof m_palette);
    d.m_paletteCount = m_paletteCount;
    d.CopyAttributes(*this);
    return kErrNone;
}

uint32_t CISImageEx::Rotate(int degrees)
{
    if (degrees == 0)
        return kErrNone;
    if (degrees != 90 && degrees != 180 && degrees != 270)
        return kErrBadParam;
    if (IsEmpty())
        return kErrBadParam;
    if (m_bits == 32)
        return kErrNone;
    // Rows have no padding at these depths, so the buffer is one run of pixels and 0 1 2 3 becomes
    // 3 2 1 0. Rows of 1 bit can end in unused bits, which a plain reversal would move into the
    // picture, so they take the way through RotateInto.
    if (degrees == 180 && m_bits != 1) {
        // A half turn reverses the pixel order, in the buffer itself.
        const size_t bpp = m_bits / 8, n = size_t(m_width) * m_height;
        uint8_t* px = m_pixels.data();
        for (size_t a = 0, b = n - 1; a < b; ++a, --b)
            std::swap_ranges(px + a * bpp, px + (a + 1) * bpp, px + b * bpp);
        return kErrNone;
    }
    CISImageEx t;
    if (uint32_t e = RotateInto(degrees, t))
        return e;
    const std::wstring name = m_sourceName;
    MoveFrom(t);
    m_sourceName = name;
    return kErrNone;
}

uint32_t CISImageEx::FlipHorizontal()
{
    if (IsEmpty())
        return kErrBadParam;
    const uint32_t bpp = std::max<uint32_t>(1, m_bits / 8);
    for (uint32_t y = 0; y < m_height; ++y) {
        uint8_t* r = Row(y);
        for (uint32_t a = 0, b = m_width - 1; a < b; ++a, --b) {
            if (m_bits == 1) {
                // Both bits are read before either is written; otherwise the second write would
                // return a value already replaced.
                const bool va = GetBit(r, a), vb = GetBit(r, b);
                SetBit(r, a, vb);
                SetBit(r, b, va);
            } else {
                for (uint32_t k = 0; k < bpp; ++k)
                    std::swap(r[bpp * a + k], r[bpp * b + k]);
            }
        }
    }
    return kErrNone;
}

uint32_t CISImageEx::Overlay(const CISImageEx& source, int x, int y, double opacity)
{
    if (IsEmpty() || source.IsEmpty())
        return kErrBadParam;
    CISImageEx conv;
    const CISImageEx* s = &source;
    // The source is brought to this image's depth first. There is no conversion to 32 bits, so a
    // 32 bit image accepts only a 32 bit source and returns kErrBadParam for others.
    if (source.m_bits != m_bits) {
        uint32_t e = kErrBadParam;
        if (m_bits == 1)
            e = source.ConvertTo1Bit(conv, 128);
        else if (m_bits == 8)
            e = source.ConvertTo8Bit(conv);
        else if (m_bits == 24)
            e = source.CopyAs24Bit(conv);
        if (e)
            return e;
        s = &conv;
    }
    const double a = std::clamp(opacity, 0.0, 1.0);
    for (uint32_t sy = 0; sy < s->m_height; ++sy) {
        // The position may be negative or reach past the edge; what falls outside is skipped. With
        // x = -3 the first three source columns are left out. 64 bits keep the sum from
        // overflowing.
        const int64_t ty = int64_t(y) + sy;
        if (ty < 0 || ty >= int64_t(m_height))
            continue;
        const uint8_t* sr = s->Row(sy);
        uint8_t* tr = Row(uint32_t(ty));
        for (uint32_t sx = 0; sx < s->m_width; ++sx) {
            const int64_t tx = int64_t(x) + sx;
            if (tx < 0 || tx >= int64_t(m_width))
                continue;
            const uint32_t X = uint32_t(tx);
            if (m_bits == 1) {
                // One bit cannot hold a mixture, so the opacity plays no part: the source colour
                // goes to the nearer of this image's own entries.
                const RGBQUAD& q = s->m_palette[GetBit(sr, sx)];
                SetBit(tr, X, ClosestIndex(*this, q.rgbRed, q.rgbGreen, q.rgbBlue) != 0);
            } else if (m_bits == 8) {
                // The two palettes may differ, so colours are mixed instead of indices and the
                // mixture is matched to this image's palette. That is a search through the palette
                // for each pixel.
                const RGBQUAD& q = s->m_palette[sr[sx]];
                const RGBQUAD& b = m_palette[tr[X]];
                auto mix = [a](uint8_t top, uint8_t bottom) { return uint8_t(std::lround(top * a + bottom * (1 - a))); };
                tr[X] = uint8_t(ClosestIndex(*this, mix(q.rgbRed, b.rgbRed), mix(q.rgbGreen, b.rgbGreen),
                                             mix(q.rgbBlue, b.rgbBlue)));
            } else {
                const uint32_t bpp = m_bits / 8;
                // Only the three colour bytes are mixed; at 32 bits the target keeps its fourth
                // byte and the source's is not consulted. Top 200 over bottom 100 at opacity 0.25
                // gives 125.
                for (uint32_t k = 0; k < 3; ++k)
                    tr[bpp * X + k] = uint8_t(std::lround(sr[bpp * sx + k] * a + tr[bpp * X + k] * (1 - a)));
            }
        }
    }
    return kErrNone;
}

uint32_t CISImageEx::Clear()
{
    if (IsEmpty())
        return kErrBadParam;
    if (m_bits == 1) {
        // White is the entry nearer to white.
        const bool one = ClosestIndex(*this, 255, 255, 255) == 1;
        std::fill(m_pixels.begin(), m_pixels.end(), one ? 0xFF : 0x00);
    } else if (m_bits == 8) {
        std::fill(m_pixels.begin(), m_pixels.end(), uint8_t(ClosestIndex(*this, 255, 255, 255)));
    } else {
        // At 32 bits this sets the fourth byte to 255 as well, which ToBitmap shows as fully
        // opaque.
        std::fill(m_pixels.begin(), m_pixels.end(), 0xFF);
    }
    return kErrNone;
}

uint32_t CISImageEx::Crop(RECT& r)
{
    if (IsEmpty())
        return kErrBadParam;
    // The right and bottom edges count as part of the crop: left 2 and right 4 give 3 columns. The
    // ordered and widened rectangle stays in the caller's r, even on failure, so passing it again
    // asks for one more column and row.
    if (r.right < r.left)
        std::swap(r.left, r.right);
    if (r.bottom < r.top)
        std::swap(r.top, r.bottom);
    r.right += 1;
    r.bottom += 1;
    if (r.left < 0 || r.top < 0 || r.right > LONG(m_width) || r.bottom > LONG(m_height))
        return kErrBadParam;
    CISImageEx t;
    const uint32_t w = uint32_t(r.right - r.left), h = uint32_t(r.bottom - r.top);
    if (uint32_t e = t.Allocate(w, h, m_bits))
        return e;
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* s = Row(uint32_t(r.top) + y);
        uint8_t* o = t.Row(y);
        if (m_bits == 1) {
            std::memset(o, 0, t.RowSize());
            for (uint32_t x = 0; x < w; ++x)
                SetBit(o, x, GetBit(s, uint32_t(r.left) + x));
        } else {
            const uint32_t bpp = m_bits / 8;
            std::memcpy(o, s + bpp * uint32_t(r.left), bpp * size_t(w));
        }
    }
    std::memcpy(t.m_palette, m_palette, sizeof m_palette);
    t.m_paletteCount = m_paletteCount;
    t.CopyAttributes(*this);
    const std::wstring name = m_sourceName;
    MoveFrom(t);
    m_sourceName = name;
    return kErrNone;
}

uint32_t CISImageEx::DrawFrame()
{
    // An empty image counts as success here, unlike in the neighbouring operations.
    if (IsEmpty() || !m_width || !m_height)
        return kErrNone;
    auto put = [this](uint32_t x, uint32_t y) {
        uint8_t* r = Row(y);
        switch (m_bits) {
        // Grey 128 is matched to the palette. With black and white entries white wins, as it is
        // 127 per channel away and black 128, so the frame comes out white.
        case 1: SetBit(r, x, ClosestIndex(*this, 128, 128, 128) != 0); break;
        case 8: r[x] = uint8_t(ClosestIndex(*this, 128, 128, 128)); break;
        default: std::memset(r + (m_bits / 8) * x, 128, 3); break;
        }
    };
    for (uint32_t x = 0; x < m_width; ++x) {
        put(x, 0);
        put(x, m_height - 1);
    }
    for (uint32_t y = 0; y < m_height; ++y) {
        put(0, y);
        put(m_width - 1, y);
    }
    return kErrNone;
}

// ---- DIBs and drawing ------------------------------------------------------------------

namespace {
// A packed DIB of the image at 1, 8 or 24 bits (bottom-up, rows padded to 4 bytes).
bool MakeDib(const CISImageEx& img, std::vector<uint8_t>& dib)
{
    const uint32_t bits = img.GetBitsPerPixel();
    if (img.IsEmpty() || (bits != 1 && bits != 8 && bits != 24))
        return false;
    const uint32_t w = img.GetWidth(), h = img.GetHeight();
    // DIB rows end on a 4-byte boundary: 10 pixels at 24 bits take 30 bytes in the image and 32
    // here.
    const size_t stride = ((size_t(w) * bits + 31) / 32) * 4;
    const uint32_t colours = bits == 24 ? 0 : (bits == 1 ? 2 : std::clamp<uint32_t>(img.m_paletteCount, 1, 256));
    BITMAPINFOHEADER bih;
    bih.biWidth = LONG(w);
    bih.biHeight = LONG(h);
    bih.biBitCount = WORD(bits);
    bih.biSizeImage = DWORD(stride * h);
    bih.biClrUsed = colours;
    const size_t head = sizeof bih + colours * sizeof(RGBQUAD);
    // The block is zeroed so that the padding at the end of each row has a defined value.
    dib.assign(head + stride * h, 0);
    std::memcpy(dib.data(), &bih, sizeof bih);
    std::memcpy(dib.data() + sizeof bih, img.m_palette, colours * sizeof(RGBQUAD));
    const size_t row = CISImageEx::RowSize(w, bits);
    for (uint32_t y = 0; y < h; ++y) {
        // The DIB is stored bottom-up, so image row 0 goes into the last slot.
        uint8_t* o = dib.data() + head + (h - 1 - y) * stride;
        const uint8_t* s = img.Row(y);
        if (bits == 24) {
            for (uint32_t x = 0; x < w; ++x) {
                o[3 * x] = s[3 * x + 2];
                o[3 * x + 1] = s[3 * x + 1];
                o[3 * x + 2] = s[3 * x];
            }
        } else {
            std::memcpy(o, s, row);
        }
    }
    return true;
}
} // namespace

uint32_t CISImageEx::ToDIB(std::vector<uint8_t>& dib) const
{
    // Cleared before the checks, so the caller gets an empty vector along with an error.
    dib.clear();
    if (IsEmpty())
        return kErrBadParam;
    if (m_bits != 8 && m_bits != 24)
        return 28;  // the image was not of the required bit-depth
    return MakeDib(*this, dib) ? kErrNone : kErrMisc;
}

uint32_t CISImageEx::FromDIB(const uint8_t* dib, size_t size)
{
    FreeImage();
    if (!dib || size < sizeof(BITMAPINFOHEADER))
        return kErrBadParam;
    BITMAPINFOHEADER bih;
    // The bytes are copied out because the given pointer need not be aligned for the structure.
    std::memcpy(&bih, dib, sizeof bih);
    // Headers longer than 40 bytes are accepted, as the colour table is found through biSize. A
    // negative height marks top-down rows.
    if (bih.biSize < 40 || bih.biSize > size || bih.biWidth <= 0 || bih.biHeight == 0 ||
        bih.biHeight == INT32_MIN)
        return kErrBadBmp;
    const uint32_t bits = bih.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return kErrBadBmp;
    // BI_RGB, or BI_BITFIELDS for 32 bits in the usual order.
    if (bih.biCompression != 0 && !(bih.biCompression == 3 && bits == 32))
        return 7;
    const uint32_t w = uint32_t(bih.biWidth);
    const bool topDown = bih.biHeight < 0;
    const uint32_t h = uint32_t(topDown ? -int64_t(bih.biHeight) : bih.biHeight);
    // A count of 0 stands for the full table of the depth, such as 16 entries at 4 bits.
    size_t colours = bits <= 8 ? (bih.biClrUsed ? bih.biClrUsed : (1u << bits)) : 0;
    if (colours > 256)
        return kErrBadBmp;
    size_t head = bih.biSize + colours * 4;
    // With a 40-byte header the three colour masks follow it as 12 extra bytes; longer headers
    // contain them.
    if (bih.biCompression == 3 && bih.biSize == 40)
        head += 12;
    const size_t stride = ((uint64_t(w) * bits + 31) / 32) * 4;
    // The order matters: head is compared with size first, because size - head would wrap around
    // otherwise. The pixel limit then bounds the product of stride and height.
    if (head > size || uint64_t(w) * h > kMaxPixels || stride * h > size - head)
        return kErrBadBmp;
    if (uint32_t e = Allocate(w, h, 24))
        return e;
    const RGBQUAD* pal = reinterpret_cast<const RGBQUAD*>(dib + bih.biSize);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* s = dib + head + (topDown ? y : h - 1 - y) * stride;
        uint8_t* o = Row(y);
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t r, g, b;
            if (bits >= 24) {
                const uint32_t bpp = bits / 8;
                b = s[bpp * x];
                g = s[bpp * x + 1];
                r = s[bpp * x + 2];
            } else {
                uint32_t idx;
                // At 4 bits the left pixel of each pair is in the high half of the byte.
                if (bits == 8)
                    idx = s[x];
                else if (bits == 4)
                    idx = (s[x / 2] >> ((x & 1) ? 0 : 4)) & 15;
                else
                    idx = GetBit(s, x);
                // The table may be shorter than the depth allows: with 16 entries at 8 bits, index
                // 200 would read past the table, so it takes entry 0.
                if (idx >= colours)
                    idx = 0;
                r = pal[idx].rgbRed;
                g = pal[idx].rgbGreen;
                b = pal[idx].rgbBlue;
            }
            o[3 * x] = r;
            o[3 * x + 1] = g;
            o[3 * x + 2] = b;
        }
    }
    m_paletteCount = 0;
    return kErrNone;
}

uint32_t CISImageEx::ToBitmap(CBitmap& bitmap) const
{
    if (IsEmpty())
        return kErrBadParam;
    std::vector<uint8_t> dib;
    if (m_bits == 32) {
        // A bitmap has no transparency: transparent pixels show white, as on a page.
        CISImageEx flat;
        if (uint32_t e = flat.Allocate(m_width, m_height, 24))
            return e;
        for (uint32_t y = 0; y < m_height; ++y) {
            const uint8_t* s = Row(y);
            uint8_t* o = flat.Row(y);
            for (uint32_t x = 0; x < m_width; ++x) {
                // Each channel is blended with white by its alpha, and the 127 rounds the
                // division: colour 100 at alpha 128 gives 45312 / 255, so 177.
                const uint32_t a = s[4 * x + 3];
                for (uint32_t k = 0; k < 3; ++k)
                    o[3 * x + k] = uint8_t((s[4 * x + k] * a + 255 * (255 - a) + 127) / 255);
            }
        }
        if (!MakeDib(flat, dib))
            return 28;
    } else if (!MakeDib(*this, dib)) {
        return 28;
    }
    CBitmap made;
    if (!made.CreateFromDib(dib.data(), dib.size()))
        return 23;
    // The caller's bitmap is given up only now that the new one exists, so it survives a failure
    // above.
    bitmap.DeleteObject();
    bitmap = made;
    return kErrNone;
}

uint32_t CISImageEx::StretchDraw(CDC* dc, const RECT& rect) const
{
    if (IsEmpty())
        return kErrBadParam;
    if (!dc || !dc->GetSafeHdc())
        return 10;
    if (m_bits == 32)
        return kErrNone;
    // The bitmap is built anew for each call and nothing is kept for the next one.
    CBitmap bmp;
    if (uint32_t e = ToBitmap(bmp))
        return e;
    return dc->DrawBitmap(bmp, rect) ? kErrNone : 10;
}

uint32_t CISImageEx::Draw(CDC* dc, POINT at) const
{
    return StretchDraw(dc, RECT{at.x, at.y, at.x + LONG(m_width), at.y + LONG(m_height)});
}

uint32_t CISImageEx::CaptureDC(CDC* dc, const RECT& rect)
{
    // The previous image is gone even when the capture fails.
    FreeImage();
    const LONG w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (!dc || w <= 0 || h <= 0)
        return kErrBadParam;
    const CBitmap* surface = dc->GetImage();
    if (!surface)
        return 10;
    if (uint32_t e = Allocate(uint32_t(w), uint32_t(h), 24))
        return e;
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x) {
            // The rectangle's coordinates go to the surface as they stand, and the colour is taken
            // apart into the R, G, B order of the buffer.
            const COLORREF c = surface->GetPixel(rect.left + x, rect.top + y);
            uint8_t* p = Row(uint32_t(y)) + 3 * x;
            p[0] = GetRValue(c);
            p[1] = GetGValue(c);
            p[2] = GetBValue(c);
        }
    m_paletteCount = 0;
    return kErrNone;
}

std::wstring CISImageEx::GetErrorText(uint32_t code)
{
    // The code is the position in this table, so entries cannot be removed or inserted without
    // shifting the later texts. A null entry holds the place of a number without text: 28 finds
    // the bit-depth message, while 8 and 9999 end up as "Error #8!" and "Error #9999!".
    static const wchar_t* const texts[] = {
        L"no err",
        L"out of memory",
        L"error on file open",
        L"error on file read",
        L"error on file write",
        L"bad user param",
        L"bad BMP file",
        L"some RLE variations are not supported",
        nullptr,
        L"bad JPG file",
        L"error with device context",
        L"problem with a GetDIBits call",
        L"bad GIF file",
        L"resource not found",
        L"callback returned FALSE - operation aborted",
        L"bad PNG file",
        L"internal PNG lib behavior - contact smaller animals s.w.",
        L"misc unexpected behavior error - contact smaller animals s.w.",
        L"trouble creating a font object",
        L"misc internal TIFF error",
        L"invalid TIFF file",
        L"this will not read TIFF-LZW images",
        L"invalid PCX image",
        L"a call to the fn CreateCompatibleBitmap failed",
        L"end of an image while using single-line de/compression",
        L"error during a call to GetDIBits",
        L"device does not support an operation required by this function",
        L"invalid windows metafile",
        L"the image was not of the required bit-depth",
        L"a call to BitBlt failed.",
        L"output buffer is too small for this operation",
        L"not enough room in the output palette to store the colors from this image",
        L"bad TGA File",
        nullptr,
        nullptr,
        L"a call to the fn CreateDIBitmap failed",
    };
    if (code < std::size(texts) && texts[code])
        return texts[code];
    wchar_t buf[32];
    std::swprintf(buf, std::size(buf), L"Error #%u!", code);
    return buf;
}

// ---- Fitting, PNG in memory, clipboard --------------------------------------------------

namespace {
// Nearest whole number, an exact half going toward zero.
long RoundHalfDownPx(double v)
{
    const double f = std::floor(v);
    return v - f > 0.5 ? long(f) + 1 : long(f);
}
} // namespace

uint32_t CISImageEx::ResizeToFit(uint32_t W, uint32_t H)
{
    if (IsEmpty() || !m_width || !m_height || !W || !H)
        return kErrBadParam;
    const double sx = double(W) / m_width, sy = double(H) / m_height;
    long nw, nh;
    // The smaller scale decides, so the whole image fits and keeps its proportions: 400 x 300 into
    // 100 x 100 has scales 0.25 and 0.33 and becomes 100 x 75. A small image is enlarged in the
    // same way.
    if (sy > sx) {
        nw = long(W);
        nh = RoundHalfDownPx(m_height * sx);
    } else {
        nw = RoundHalfDownPx(m_width * sy);
        nh = long(H);
    }
    // A very thin image can round to nothing: 1000 x 1 into 100 x 100 gives a height of 0.1, so 0,
    // and is refused.
    if (nw <= 0 || nh <= 0)
        return kErrBadParam;
    return Resize(SIZE{LONG(nw), LONG(nh)});
}

uint32_t CISImageEx::SaveToPngBuffer(std::vector<uint8_t>& buffer) const
{
    // The destination grows as the encoder needs.
    buffer.clear();
    ISDest dest;
    if (uint32_t e = WriteToDest(dest, 3))
        return e;
    // The encoded bytes are moved out of the destination only after success; on an error the
    // buffer stays empty.
    buffer = std::move(dest.Bytes());
    return kErrNone;
}

uint32_t CISImageEx::CopyToClipboardData(std::vector<uint8_t>& cfDib) const
{
    cfDib.clear();
    if (IsEmpty())
        return kErrBadParam;
    // ToDIB accepts 8 and 24 bits, so images of 1 or 32 bits return its code 28 and leave the
    // vector empty.
    if (uint32_t e = ToDIB(cfDib))
        return e;
    return cfDib.empty() ? kErrBadParam : kErrNone;
}
