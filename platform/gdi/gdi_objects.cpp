/*
 * Creates and reads back the pens, brushes, fonts, bitmaps and regions that device contexts draw
 * with. The first four fill a new shared description before moving it into m_data, so a refused
 * call leaves the object as it was and a holder of the former description keeps it. Bitmaps made
 * from bit rows or a DIB go through CreateImage first and then have their pixels written in place.
 * A region instead owns its cairo region alone and copies it in full. The stock objects are built
 * by the same creators on the first request for one of them.
 */
#include "platform/gdi/gdi_objects.h"

#include "platform/gdi/gdi_internal.h"
#include "platform/win32/unicode.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

using namespace gdi;

// ---- Pens

bool CPen::CreatePen(UINT style, int width, COLORREF color)
{
    auto d = std::make_shared<PenData>();
    d->style = style;
    // A negative width counts by its size, so -3 is stored as 3; 0 stays 0 and keeps its meaning
    // of one device pixel.
    d->width = width < 0 ? -width : width;
    d->color = color;
    m_data = std::move(d);
    return true;
}

bool CPen::CreatePenIndirect(const LOGPEN* lp)
{
    if (!lp)
        return false;
    // The width is taken from x alone. GetLogPen writes y as 0, so a y given here does not come
    // back.
    return CreatePen(lp->lopnStyle, lp->lopnWidth.x, lp->lopnColor);
}

bool CPen::GetLogPen(LOGPEN* lp) const
{
    if (!m_data || !lp)
        return false;
    lp->lopnStyle = m_data->style;
    lp->lopnWidth.x = m_data->width;
    lp->lopnWidth.y = 0;
    lp->lopnColor = m_data->color;
    return true;
}

// ---- Brushes

bool CBrush::CreateSolidBrush(COLORREF color)
{
    auto d = std::make_shared<BrushData>();
    d->style = BS_SOLID;
    d->color = color;
    m_data = std::move(d);
    return true;
}

bool CBrush::CreateHatchBrush(int index, COLORREF color)
{
    // Relies on the HS_ values being consecutive. The refusal comes before m_data is touched, so a
    // bad index leaves the former brush in place.
    if (index < HS_HORIZONTAL || index > HS_DIAGCROSS)
        return false;
    auto d = std::make_shared<BrushData>();
    d->style = BS_HATCHED;
    d->color = color;
    d->hatch = index;
    m_data = std::move(d);
    return true;
}

bool CBrush::CreateMonoPatternBrush(const uint8_t rows[8], uint64_t resourceId)
{
    auto d = std::make_shared<BrushData>();
    d->style = BS_PATTERN;
    d->monoPattern = true;
    // The rows are copied, so the caller's array need not outlive the call, but it must hold eight
    // bytes.
    std::memcpy(d->rows, rows, 8);
    // Not used to build the pattern; it is kept so that GetLogBrush can hand it back in lbHatch.
    d->resourceId = resourceId;
    m_data = std::move(d);
    return true;
}

bool CBrush::CreatePatternBrush(const CBitmap* bitmap)
{
    if (!bitmap || bitmap->IsNull())
        return false;
    auto d = std::make_shared<BrushData>();
    d->style = BS_PATTERN;
    // Shares the bitmap's pixels instead of copying them: the brush keeps the surface alive after
    // the bitmap object is deleted, and a later SetPixel on that bitmap changes the pattern too.
    d->colorPattern = bitmap->Data();
    m_data = std::move(d);
    return true;
}

bool CBrush::CreateBrushIndirect(const LOGBRUSH* lb)
{
    if (!lb)
        return false;
    switch (lb->lbStyle) {
    case BS_SOLID:
        return CreateSolidBrush(lb->lbColor);
    case BS_NULL: {
        auto d = std::make_shared<BrushData>();
        d->style = BS_NULL;
        // The colour is kept with the null style so that GetLogBrush returns the record as it was
        // given.
        d->color = lb->lbColor;
        m_data = std::move(d);
        return true;
    }
    case BS_HATCHED:
        return CreateHatchBrush(int(lb->lbHatch), lb->lbColor);
    default:
        return false;
    }
}

bool CBrush::GetLogBrush(LOGBRUSH* lb) const
{
    if (!m_data || !lb)
        return false;
    lb->lbStyle = m_data->style;
    lb->lbColor = m_data->color;
    // lbHatch has two meanings: the hatch index of a hatched brush, and the resource id of a
    // pattern brush. A pattern made from a bitmap has the default id 0.
    lb->lbHatch = m_data->style == BS_HATCHED ? uint64_t(m_data->hatch)
                  : m_data->style == BS_PATTERN ? m_data->resourceId
                                                : 0;
    return true;
}

// ---- Fonts

std::string GdiMapFaceName(const std::wstring& face)
{
    // Names are compared whole and after lowering, so a new entry must be written in lower case or
    // it will not match. A longer name that merely begins like an entry is not replaced.
    struct Sub { const wchar_t* windows; const char* drawn; };
    static const Sub subs[] = {
        {L"arial", "Liberation Sans"},
        {L"helvetica", "Liberation Sans"},
        {L"ms sans serif", "Liberation Sans"},
        {L"microsoft sans serif", "Liberation Sans"},
        {L"tahoma", "Liberation Sans"},
        {L"segoe ui", "Liberation Sans"},
        {L"system", "Liberation Sans"},
        {L"times new roman", "Liberation Serif"},
        {L"times", "Liberation Serif"},
        {L"ms serif", "Liberation Serif"},
        {L"courier new", "Liberation Mono"},
        {L"courier", "Liberation Mono"},
    };
    // Works on a copy because an unlisted name has to be passed on in its own spelling: "ARIAL"
    // finds "arial", while "DejaVu Sans" comes back unchanged.
    std::wstring lower = face;
    for (auto& c : lower)
        c = wchar_t(std::towlower(c));
    for (const auto& s : subs)
        if (lower == s.windows)
            return s.drawn;
    if (face.empty())
        return "Liberation Sans";
    return Unicode::ToUtf8(face);
}

bool CFont::CreateFontIndirectW(const LOGFONTW* lf)
{
    if (!lf)
        return false;
    auto d = std::make_shared<FontData>();
    d->lf = *lf;
    // Gives each created font its own number, starting at 1, even when two are made from equal
    // records. Relaxed order is enough because the counter guards no other data.
    static std::atomic<uint64_t> serials{0};
    d->serial = serials.fetch_add(1, std::memory_order_relaxed) + 1;
    // Only the pango family is replaced. The record in d->lf keeps the name asked for, which is
    // what GetLogFont returns.
    d->family = GdiMapFaceName(lf->FaceName());
    d->base = pango_font_description_new();
    pango_font_description_set_family(d->base, d->family.c_str());
    // Weight 0 leaves the choice open and becomes 400; other values are brought into 100 to 1000,
    // so 50 gives 100 and 1200 gives 1000.
    int w = lf->lfWeight == 0 ? 400 : std::clamp(int(lf->lfWeight), 100, 1000);
    // The description gets family, weight and style but no size; the height stays in d->lf, in
    // logical units that depend on the mapping.
    pango_font_description_set_weight(d->base, PangoWeight(w));
    pango_font_description_set_style(d->base, lf->lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    m_data = std::move(d);
    return true;
}

bool CFont::CreatePointFont(int pointSizeTenths, const std::wstring& face)
{
    LOGFONTW lf;
    // Converts points at 72 per inch to pixels at 96 and negates them, since a negative height
    // means the em and not the cell. For 120 tenths: 12 x 96 / 72 = 16, so lfHeight is -16; 85
    // tenths give 11.33 and so -11.
    lf.lfHeight = -LONG(std::lround(pointSizeTenths / 10.0 * 96.0 / 72.0));
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.SetFaceName(face);
    return CreateFontIndirectW(&lf);
}

bool CFont::GetLogFont(LOGFONTW* lf) const
{
    if (!m_data || !lf)
        return false;
    *lf = m_data->lf;
    return true;
}

// ---- Bitmaps

bool CBitmap::CreateImage(int width, int height, COLORREF color)
{
    // Each side must be 1 to 32767, the largest side cairo accepts for an image surface.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return false;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // On failure cairo returns a surface in an error state and not a null pointer, so the status
    // has to be asked for, and that surface is released like any other.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, RGBr(color), RGBg(color), RGBb(color));
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    auto d = std::make_shared<BitmapData>();
    // The surface's one reference passes to the description, which is why it is not destroyed here
    // as the drawing context was.
    d->surface = s;
    m_data = std::move(d);
    return true;
}

bool CBitmap::CreateMonochrome(int width, int height, const uint8_t* bits)
{
    if (!bits || !CreateImage(width, height, 0))
        return false;
    // Rows are padded to 16 bits: a width of 16 takes 2 bytes a row, a width of 17 takes 4. The
    // image starts black, so clear bits need no write. The leftmost pixel is the top bit: x = 10
    // is bit 0x20 of the row's second byte.
    const int stride = ((width + 15) / 16) * 2;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (bits[y * stride + x / 8] & (0x80 >> (x % 8)))
                SetPixel(x, y, 0xFFFFFF);
    return true;
}

namespace {
// One colour channel of a 16- or 32-bit DIB: its mask, the shift to its lowest bit and
// the largest value it holds.
struct DibChannel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    explicit DibChannel(uint32_t m) : mask(m)
    {
        // An empty mask has no lowest bit, so the loop below would not find one. With max left at
        // 0 the channel reads as 0 for every pixel.
        if (!m)
            return;
        while (!((m >> shift) & 1))
            ++shift;
        // For the mask 0x7C00 the shift is 10 and the largest value 31.
        max = m >> shift;
    }
    uint8_t operator()(uint32_t pixel) const
    {
        // Scales to 0..255 with rounding: 16 of 31 gives (16 x 255 + 15) / 31 = 132, and 31 gives
        // 255. The product is formed in 64 bits because a channel may be up to 32 bits wide.
        return max ? uint8_t((uint64_t((pixel & mask) >> shift) * 255 + max / 2) / max) : 0;
    }
};
} // namespace

namespace {
// The colour indices of run-length encoded rows (bottom row first, w per row); pixels
// that the data skips or never reaches keep index 0.
std::vector<uint8_t> DecodeRle(const uint8_t* data, size_t size, int w, int h, bool four)
{
    std::vector<uint8_t> out(size_t(w) * size_t(h), 0);
    int x = 0, y = 0;
    // Drops pixels past the right edge, so an overlong run does not spill into the next row. It
    // does not test y: the loop condition below ensures y < h before each command, and no command
    // moves y before it writes.
    auto put = [&](uint8_t index) {
        if (x >= w)
            return;
        out[size_t(y) * size_t(w) + size_t(x)] = index;
        ++x;
    };
    size_t i = 0;
    // A command takes two bytes, so a single byte left at the end is ignored.
    while (i + 1 < size && y < h) {
        const uint8_t n = data[i], c = data[i + 1];
        i += 2;
        if (n > 0) {  // a run of n pixels
            // In 4-bit data the two halves of c alternate, high half first: n = 3 with c = 0x12
            // gives 1, 2, 1.
            for (int k = 0; k < n; ++k)
                put(four ? uint8_t(k % 2 ? c & 0xF : c >> 4) : c);
        } else if (c == 0) {  // end of row
            x = 0;
            ++y;
        } else if (c == 1) {  // end of picture
            break;
        } else if (c == 2) {  // move right and up
            if (i + 1 >= size)
                break;
            // x stops at w, where put drops everything. A y moved past the last row ends the loop
            // at its next test.
            x = std::min(w, x + data[i]);
            y += data[i + 1];
            i += 2;
        } else {  // c pixels as they are, padded to a 16-bit boundary
            const size_t bytes = four ? (size_t(c) + 1) / 2 : size_t(c);
            // i is at most size here, so the subtraction cannot wrap. A block that is cut short is
            // dropped whole and ends the picture.
            if (bytes > size - i)
                break;
            for (int k = 0; k < c; ++k)
                put(four ? uint8_t(k % 2 ? data[i + size_t(k / 2)] & 0xF : data[i + size_t(k / 2)] >> 4)
                         : data[i + size_t(k)]);
            // Five 4-bit pixels take 3 bytes and are padded to 4. A missing last pad byte may put
            // i one past size, which the loop test also catches.
            i += bytes + (bytes & 1);
        }
    }
    return out;
}
} // namespace

bool CBitmap::CreateFromDib(const void* packed, size_t size)
{
    if (!packed || size < sizeof(BITMAPINFOHEADER))
        return false;
    BITMAPINFOHEADER h;
    // Copied out because packed may have any alignment.
    std::memcpy(&h, packed, sizeof h);
    const int bpp = h.biBitCount;
    // Uncompressed, 16/32-bit with colour masks (BI_BITFIELDS), or run-length encoded
    // 8-bit (BI_RLE8) and 4-bit (BI_RLE4) rows from the bottom up.
    const bool fields = h.biCompression == 3 && (bpp == 16 || bpp == 32);
    const bool rle = ((h.biCompression == 1 && bpp == 8) || (h.biCompression == 2 && bpp == 4)) && h.biHeight > 0;
    // A negative height means rows stored from the top down. Bounding it on both sides lets it be
    // negated and keeps it within what CreateImage takes.
    if (h.biSize < 40 || (h.biCompression != 0 && !fields && !rle) || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biWidth > 32767 || h.biHeight > 32767 || h.biHeight < -32767 ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32))
        return false;
    const auto* base = static_cast<const uint8_t*>(packed);
    const int w = h.biWidth;
    const int hgt = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    // A count of 0 stands for the full table, such as 16 entries at 4 bits per pixel. Deeper
    // pictures read no table.
    size_t colors = bpp <= 8 ? (h.biClrUsed ? h.biClrUsed : (1u << bpp)) : 0;
    if (colors > 256)
        return false;
    size_t tableOff = h.biSize;
    uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF};
    if (bpp == 16)
        masks[0] = 0x7C00, masks[1] = 0x3E0, masks[2] = 0x1F;
    if (fields) {
        // The masks end a version 2 or later header, or follow the plain one.
        const size_t at = h.biSize >= 52 ? 40 : h.biSize;
        // The first test keeps size - at from wrapping before it is compared.
        if (at > size || size - at < sizeof masks)
            return false;
        std::memcpy(masks, base + at, sizeof masks);
        // Masks inside a longer header are already counted in biSize; masks after the plain one
        // push the rest back by 12 bytes.
        if (h.biSize < 52)
            tableOff += sizeof masks;
    }
    const DibChannel red(masks[0]), green(masks[1]), blue(masks[2]);
    const size_t bitsOff = tableOff + colors * 4;
    // Rows end on 4-byte boundaries: two 24-bit pixels are 48 bits, which round up to 64 bits or 8
    // bytes.
    const size_t stride = ((size_t(w) * bpp + 31) / 32) * 4;
    // All later reads of table and rows rest on this check. Encoded data has no fixed length, so
    // DecodeRle watches its own end.
    if (bitsOff > size || (!rle && stride * hgt > size - bitsOff))
        return false;
    // Encoded rows may be few bytes for a large picture: past 16 M pixels the picture
    // must have a byte for every 256 of them.
    if (rle && uint64_t(w) * uint64_t(hgt) > std::max<uint64_t>(uint64_t(1) << 24, uint64_t(size - bitsOff) * 256))
        return false;
    std::vector<uint8_t> indices;
    if (rle)
        indices = DecodeRle(base + bitsOff, size - bitsOff, w, hgt, bpp == 4);
    if (!CreateImage(w, hgt, 0))
        return false;
    cairo_surface_t* s = Surface();
    // Cairo requires a flush before its pixels are touched directly and a dirty mark afterwards,
    // or it may go on using what it had cached.
    cairo_surface_flush(s);
    uint8_t* dst = cairo_image_surface_get_data(s);
    const int dstStride = cairo_image_surface_get_stride(s);
    for (int row = 0; row < hgt; ++row) {
        const uint8_t* src = rle ? nullptr : base + bitsOff + stride * size_t(row);
        // row counts in stored order. With a positive height of 2, stored row 0 lands at y = 1.
        const int y = h.biHeight > 0 ? hgt - 1 - row : row;
        auto* out = reinterpret_cast<uint32_t*>(dst + size_t(y) * dstStride);
        for (int x = 0; x < w; ++x) {
            uint8_t r = 0, g = 0, b = 0;
            if (bpp == 24) {
                const uint8_t* p = src + size_t(x) * 3;
                b = p[0], g = p[1], r = p[2];
            } else if (bpp >= 16) {
                // Put together byte by byte, lowest first, so neither alignment nor the machine's
                // byte order matters.
                const uint8_t* p = src + size_t(x) * (bpp / 8);
                uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
                if (bpp == 32)
                    v |= uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
                r = red(v), g = green(v), b = blue(v);
            } else {
                unsigned idx;
                // Packed pixels run from the high bits down: at 4 bits x = 0 is the high half of
                // the byte, at 1 bit it is bit 7.
                if (rle)
                    idx = indices[size_t(row) * size_t(w) + size_t(x)];
                else if (bpp == 8)
                    idx = src[x];
                else if (bpp == 4)
                    idx = (src[x / 2] >> ((x % 2) ? 0 : 4)) & 0xF;
                else
                    idx = (src[x / 8] >> (7 - x % 8)) & 1;
                // An index beyond a short table leaves the pixel black instead of reading past the
                // entries.
                if (idx < colors) {
                    const uint8_t* q = base + tableOff + idx * 4;
                    b = q[0], g = q[1], r = q[2];
                }
            }
            out[x] = (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
        }
    }
    cairo_surface_mark_dirty(s);
    return true;
}

SIZE CBitmap::GetSize() const
{
    if (!m_data)
        return {};
    return {cairo_image_surface_get_width(m_data->surface), cairo_image_surface_get_height(m_data->surface)};
}

cairo_surface_t* CBitmap::Surface() const
{
    // The pointer is borrowed: it lasts as long as this bitmap or another holder keeps the
    // description.
    return m_data ? m_data->surface : nullptr;
}

COLORREF CBitmap::GetPixel(int x, int y) const
{
    SIZE s = GetSize();
    if (!m_data || x < 0 || y < 0 || x >= s.cx || y >= s.cy)
        return CLR_INVALID;
    cairo_surface_flush(m_data->surface);
    const uint8_t* d = cairo_image_surface_get_data(m_data->surface);
    uint32_t v = *reinterpret_cast<const uint32_t*>(d + size_t(y) * cairo_image_surface_get_stride(m_data->surface) +
                                                    size_t(x) * 4);
    // The surface holds red in bits 16 to 23, while a COLORREF holds it in the low byte, so the
    // channels are rebuilt and not passed through.
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

void CBitmap::SetPixel(int x, int y, COLORREF c)
{
    SIZE s = GetSize();
    if (!m_data || x < 0 || y < 0 || x >= s.cx || y >= s.cy)
        return;
    // Writes into the shared surface, so every holder of this description sees the change.
    // Flushing and marking happen for each pixel, which makes this costly for whole pictures.
    cairo_surface_flush(m_data->surface);
    uint8_t* d = cairo_image_surface_get_data(m_data->surface);
    *reinterpret_cast<uint32_t*>(d + size_t(y) * cairo_image_surface_get_stride(m_data->surface) + size_t(x) * 4) =
        0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
    cairo_surface_mark_dirty_rectangle(m_data->surface, x, y, 1, 1);
}

bool CBitmap::WritePng(const std::string& path) const
{
    return m_data && cairo_surface_write_to_png(m_data->surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// ---- Regions

CRgn::CRgn(const CRgn& other)
{
    // A full copy, because each CRgn destroys its own region; a shared pointer would be released
    // twice.
    if (other.m_region)
        m_region = cairo_region_copy(other.m_region);
}

CRgn& CRgn::operator=(const CRgn& other)
{
    // Assigning a region to itself would otherwise destroy it before it is copied.
    if (this != &other) {
        DeleteObject();
        if (other.m_region)
            m_region = cairo_region_copy(other.m_region);
    }
    return *this;
}

CRgn::~CRgn()
{
    DeleteObject();
}

void CRgn::DeleteObject()
{
    if (m_region)
        cairo_region_destroy(m_region);
    // Cleared so that the destructor, after an explicit delete, finds nothing left to destroy.
    m_region = nullptr;
}

bool CRgn::CreateRectRgn(int l, int t, int r, int b)
{
    DeleteObject();
    // Corners may come in any order: (10, 10, 0, 0) makes the same region as (0, 0, 10, 10).
    cairo_rectangle_int_t rc{std::min(l, r), std::min(t, b), std::abs(r - l), std::abs(b - t)};
    m_region = cairo_region_create_rectangle(&rc);
    return true;
}

static int RegionKind(cairo_region_t* r)
{
    if (!r)
        return RGN_ERROR;
    int n = cairo_region_num_rectangles(r);
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode)
{
    if (!a || !a->m_region)
        return RGN_ERROR;
    // The result is built apart and installed at the end, so this region may itself be a or b, and
    // an error leaves it as it was. RGN_COPY does not look at b, which may then be null.
    cairo_region_t* out = cairo_region_copy(a->m_region);
    if (mode != RGN_COPY) {
        if (!b || !b->m_region) {
            cairo_region_destroy(out);
            return RGN_ERROR;
        }
        switch (mode) {
        case RGN_AND: cairo_region_intersect(out, b->m_region); break;
        case RGN_OR: cairo_region_union(out, b->m_region); break;
        case RGN_XOR: cairo_region_xor(out, b->m_region); break;
        case RGN_DIFF: cairo_region_subtract(out, b->m_region); break;
        default: cairo_region_destroy(out); return RGN_ERROR;
        }
    }
    DeleteObject();
    m_region = out;
    return RegionKind(m_region);
}

int CRgn::OffsetRgn(int dx, int dy)
{
    if (!m_region)
        return RGN_ERROR;
    cairo_region_translate(m_region, dx, dy);
    return RegionKind(m_region);
}

bool CRgn::PtInRegion(int x, int y) const
{
    return m_region && cairo_region_contains_point(m_region, x, y);
}

bool CRgn::RectInRegion(const RECT& r) const
{
    if (!m_region)
        return false;
    cairo_rectangle_int_t rc{std::min(r.left, r.right), std::min(r.top, r.bottom), std::abs(r.right - r.left),
                             std::abs(r.bottom - r.top)};
    // A rectangle that is partly inside counts as a hit.
    return cairo_region_contains_rectangle(m_region, &rc) != CAIRO_REGION_OVERLAP_OUT;
}

int CRgn::GetRgnBox(RECT* r) const
{
    if (!m_region || !r)
        return RGN_ERROR;
    // Cairo gives a corner and a size; the RECT gets exclusive right and bottom edges.
    cairo_rectangle_int_t e;
    cairo_region_get_extents(m_region, &e);
    *r = {e.x, e.y, e.x + e.width, e.y + e.height};
    return RegionKind(m_region);
}

std::vector<RECT> CRgn::GetRects() const
{
    std::vector<RECT> out;
    if (!m_region)
        return out;
    for (int i = 0, n = cairo_region_num_rectangles(m_region); i < n; ++i) {
        cairo_rectangle_int_t e;
        cairo_region_get_rectangle(m_region, i, &e);
        out.push_back({e.x, e.y, e.x + e.width, e.y + e.height});
    }
    return out;
}

cairo_region_t* gdi::RegionOf(const CRgn* rgn)
{
    return rgn ? rgn->Region() : nullptr;
}

// ---- Stock objects

namespace {
// The arrays are reached through the stock constants: brushes by the constant itself, pens by its
// distance from WHITE_PEN. Reordering entries would hand out the wrong object.
struct Stock {
    CPen pens[3];
    CBrush brushes[6];
    CFont system;
    CFont gui;
    CFont fixed;
    Stock()
    {
        brushes[WHITE_BRUSH].CreateSolidBrush(0xFFFFFF);
        brushes[LTGRAY_BRUSH].CreateSolidBrush(0xC0C0C0);
        brushes[GRAY_BRUSH].CreateSolidBrush(0x808080);
        brushes[DKGRAY_BRUSH].CreateSolidBrush(0x404040);
        brushes[BLACK_BRUSH].CreateSolidBrush(0);
        LOGBRUSH nb;
        nb.lbStyle = BS_NULL;
        brushes[NULL_BRUSH].CreateBrushIndirect(&nb);
        pens[0].CreatePen(PS_SOLID, 0, 0xFFFFFF);
        pens[1].CreatePen(PS_SOLID, 0, 0);
        pens[2].CreatePen(PS_NULL, 0, 0);
        LOGFONTW lf;
        lf.lfHeight = 16;
        lf.lfWeight = FW_BOLD;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.SetFaceName(L"System");
        system.CreateFontIndirectW(&lf);
        // The same record serves all three fonts, so a field not set again carries over: the fixed
        // font takes its normal weight from here.
        lf.lfHeight = -11;
        lf.lfWeight = FW_NORMAL;
        lf.SetFaceName(L"Tahoma");
        gui.CreateFontIndirectW(&lf);
        lf.lfHeight = 13;
        lf.SetFaceName(L"Courier New");
        fixed.CreateFontIndirectW(&lf);
    }
};
Stock& TheStock()
{
    // Built on the first call, by one thread even if several ask at once. All callers get pointers
    // into this one instance, so stock objects can be compared by address.
    static Stock s;
    return s;
}
} // namespace

CPen* GetStockPen(int index)
{
    if (index < WHITE_PEN || index > NULL_PEN)
        return nullptr;
    return &TheStock().pens[index - WHITE_PEN];
}

CBrush* GetStockBrush(int index)
{
    if (index < WHITE_BRUSH || index > NULL_BRUSH)
        return nullptr;
    return &TheStock().brushes[index];
}

CFont* GetStockFont(int index)
{
    switch (index) {
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT: return &TheStock().system;
    case DEFAULT_GUI_FONT:
    case ANSI_VAR_FONT: return &TheStock().gui;
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT: return &TheStock().fixed;
    default: return nullptr;
    }
}
