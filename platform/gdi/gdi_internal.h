#pragma once
// Private to platform/gdi: the cairo and pango side of the drawing objects and the
// device. Included only by the layer's own sources.
#include "platform/gdi/device_context.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FeedbackOverlay;

namespace gdi {

struct BitmapData {
    cairo_surface_t* surface = nullptr;  // RGB24 image
    ~BitmapData()
    {
        if (surface)
            cairo_surface_destroy(surface);
    }
};

struct FontMetricsPx {
    double ascent = 0;
    double descent = 0;
    double lineGap = 0;
    double avgWidth = 0;
    double maxWidth = 0;
    double em = 0;
};

struct FontData {
    LOGFONTW lf;
    uint64_t serial = 0;                  // unique per created font (keys measured widths)
    std::string family;                   // face drawn (after substitution)
    PangoFontDescription* base = nullptr; // family, weight and style; no size
    double cellPerEm = 0;                 // (ascent + descent) / em, measured on first use
    // Metrics measured at the em size of the last realisation (em < 0: none yet), so
    // switching between fonts does not measure again.
    FontMetricsPx measured{0, 0, 0, 0, 0, -1};
    ~FontData()
    {
        if (base)
            pango_font_description_free(base);
    }
};

struct MappingState {
    int mode = MM_TEXT;
    POINT wOrg;
    POINT vOrg;
    SIZE wExt{1, 1};
    SIZE vExt{1, 1};
};

struct DcState {
    MappingState map;
    CPen* penObj = nullptr;
    std::shared_ptr<const PenData> pen;
    CBrush* brushObj = nullptr;
    std::shared_ptr<const BrushData> brush;
    CFont* fontObj = nullptr;
    std::shared_ptr<FontData> font;
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int polyFill = ALTERNATE;
    UINT align = 0;
    POINT cur;
    cairo_region_t* clip = nullptr;  // device pixels; null: no clipping

    DcState() = default;
    DcState(const DcState& o) { *this = o; }
    DcState& operator=(const DcState& o)
    {
        if (this == &o)
            return *this;
        cairo_region_t* c = o.clip ? cairo_region_copy(o.clip) : nullptr;
        if (clip)
            cairo_region_destroy(clip);
        map = o.map;
        penObj = o.penObj;
        pen = o.pen;
        brushObj = o.brushObj;
        brush = o.brush;
        fontObj = o.fontObj;
        font = o.font;
        textColor = o.textColor;
        bkColor = o.bkColor;
        bkMode = o.bkMode;
        rop2 = o.rop2;
        polyFill = o.polyFill;
        align = o.align;
        cur = o.cur;
        clip = c;
        return *this;
    }
    ~DcState()
    {
        if (clip)
            cairo_region_destroy(clip);
    }
};

// Realised font for one device size.

class Device {
public:
    enum Kind { kImage, kMemory, kPdf, kSvg, kExternal };
    Device(Kind kind, cairo_surface_t* surface, cairo_t* cr, const GdiDeviceInfo& info, double baseScale);
    ~Device();

    Kind kind;
    cairo_surface_t* surface;  // owned reference (null for external)
    cairo_t* cr;               // owned reference
    GdiDeviceInfo info;
    double baseScale;          // cairo user units per device pixel
    cairo_matrix_t baseMatrix; // the context's transformation when the device was made
    bool printing = false;
    bool metafile = false;     // an image surface recording an enhanced metafile
    CBitmap image;             // image device, or the bitmap selected into a memory device
    CBitmap* selectedBitmap = nullptr;
    DcState st;
    std::vector<DcState> saved;
    FeedbackOverlay* overlay = nullptr;
    bool clipDirty = true;

    // PDF documents: the current page (from 1) and the outline's open levels (ids of
    // the entries new entries go under; the root first) with the last entry added.
    int pdfPage = 1;
    std::vector<int> pdfOutlineParents;
    int pdfOutlineLast = 0;

    PangoContext* pctx = nullptr;
    PangoLayout* layout = nullptr;
    FontData* realisedFont = nullptr;
    uint64_t realisedSerial = 0;
    double realisedEm = -1;
    uint64_t layoutFont = 0;  // serial and em of the font on the layout
    double layoutEm = -1;
    FontMetricsPx metrics;

    // Widths of texts measured lately (font serial, em, text): measuring the same text
    // again in the same font takes no new layout.
    struct MeasuredWidth {
        uint64_t font = 0;
        double em = -1;
        std::string text;
        double widthPx = 0;
    };
    std::array<MeasuredWidth, 8> measuredWidths;
    unsigned nextMeasured = 0;

    // Solid sources of the last colours set on an image target, kept so that setting
    // one of them again takes no new pattern.
    struct SolidSource {
        cairo_pattern_t* pattern = nullptr;
        COLORREF colour = 0;
    };
    std::array<SolidSource, 4> solids;
    unsigned nextSolid = 0;

    // Text metrics given lately, by what they are made from: the font, its metrics in
    // pixels, the scale and the resolution.
    struct GivenMetrics {
        uint64_t font = 0;
        FontMetricsPx metrics;
        double sx = 0, sy = 0;
        int dpiX = 0, dpiY = 0;
        TEXTMETRICW tm{};
    };
    std::array<GivenMetrics, 4> givenMetrics;
    unsigned nextGivenMetrics = 0;

    // Mapping.
    double ScaleX() const { return double(st.map.vExt.cx) / st.map.wExt.cx; }
    double ScaleY() const { return double(st.map.vExt.cy) / st.map.wExt.cy; }
    POINT ToDevice(POINT p) const;
    POINT ToLogical(POINT p) const;
    void FixIsotropic();

    // Cairo state for a drawing operation: base matrix, clip.
    void Prepare();
    void SetBaseMatrix();
    void SetSourceColor(COLORREF c);
    bool IsImageTarget() const { return kind == kImage || kind == kMemory; }
    cairo_surface_t* Target() const;

    // Pens and brushes.
    bool PenVisible() const;
    double PenWidthPx() const;
    void ApplyPen(bool closedShape);
    bool BrushVisible() const;
    void ApplyBrush();
    bool XorMode() const { return st.rop2 == R2_NOT || st.rop2 == R2_XORPEN; }
    void ApplyRop(COLORREF penColor);

    // Fonts.
    bool RealiseFont();
    // Puts the realised font on the layout when it is not there yet.
    void ApplyLayoutFont();
    double FontEmPx(const FontData& f);
    void SetLayoutText(std::wstring_view text);

    void Select(CBitmap* bmp);
};

// One triangle of a gradient mesh: its corners in device pixels with their colours.
struct MeshTriangle {
    POINT p[3];
    uint8_t rgb[3][3];
};
// The mesh pattern of a gradient fill: a patch a triangle, its fourth corner the first.
cairo_pattern_t* CreateMeshPattern(const MeshTriangle* t, size_t n);
// Fills the box [minX, maxX] x [minY, maxY] with the mesh through the context's clip from
// the thread's kept rasters (see mesh_cache.h); false when the mesh cannot be kept for
// this context, and the caller fills it directly.
bool FillMeshCached(cairo_t* cr, const MeshTriangle* t, size_t n, long minX, long minY, long maxX, long maxY);

cairo_region_t* RegionOf(const CRgn* rgn);
// Thin copy-pen lines along the pixel axes on an image are written as the pixels
// their stroke covers instead of stroked; tests turn it off to compare the two.
extern std::atomic<bool> g_axisLinesAsBoxes;
std::string ToUtf8(std::wstring_view text);
inline double RGBr(COLORREF c) { return (c & 0xFF) / 255.0; }
inline double RGBg(COLORREF c) { return ((c >> 8) & 0xFF) / 255.0; }
inline double RGBb(COLORREF c) { return ((c >> 16) & 0xFF) / 255.0; }
// Rounding of the mapping: half up, as the Win32 mapping rounds.
inline LONG RoundMap(double v)
{
    if (!std::isfinite(v))
        return 0;
    double r = std::floor(v + 0.5);
    if (r > 2147483647.0)
        return 2147483647;
    if (r < -2147483648.0)
        return -2147483647 - 1;
    return LONG(r);
}

// Measuring and drawing use a layout at least this many pixels per em and scale the
// result: without hinting, glyph metrics are linear in the size, and tiny fonts (far
// zoomed out) still measure exactly.
inline constexpr double kMinLayoutEm = 32.0;
// Larger fonts are laid out at this size and scaled: the layout library counts widths
// in 32-bit units of 1/1024 pixel, which a line of a few dozen ems overflows at the
// largest font sizes; at this size a line of some 8,000 ems still measures.
inline constexpr double kMaxLayoutEm = 256.0;
// Device size of a layout pixel at a font size (the layout runs at the clamped size).
double LayoutScale(double em);
// Gives a layout the font at a size in pixels per em (clamped to the layout sizes), with
// its underline and strike-out.
void SetLayoutFont(PangoLayout* layout, const FontData& f, double em);
// One laid-out line drawn at the logical point (x, y) as ExtTextOut draws it without a
// rectangle: aligned by the text-align flags, turned by the font's escapement, on its
// background when the mode is opaque; width and baseline in device pixels, k the
// layout's scale. With the layout's ink rectangle (layout units), a line whose ink and
// background lie wholly outside the clip of an image target is not drawn: it would
// change no pixel.
void ShowLayoutLine(Device* d, PangoLayout* layout, int x, int y, double width, double baseline, double k,
                    const PangoRectangle* ink = nullptr);

} // namespace gdi
