// How a drawing draws itself: on screen, for output and off screen.
#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "drawing/drawing.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/gdi/wmf_writer.h"
#include "shapes/drawing_context.h"
#include "shapes/spoint.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"

namespace {
constexpr uint32_t kShowAlignLines = 0x8;
// PrepareScene sets this bit under the name kPrepTextCalcPending; ApplyTextHeightProperty clears
// it once a height has been dealt with.
constexpr uint32_t kTextCalcPending = 0x1;

bool Grayed(const kLayer& l, uint32_t activeId)
{
    // An active id of 0 means no layer is singled out, so nothing is grayed. Field Measurements
    // keeps its colours whichever layer is active.
    return activeId != 0 && uint32_t(l.GetId()) != activeId && l.GetName() != L"Field Measurements";
}

// The drawing named on the context while its shapes draw.
class ShownDrawing {
public:
    // Keeps the drawing that was set before and puts it back in the destructor, so a drawing drawn
    // inside another, or an early return, leaves the context as it was found.
    ShownDrawing(SDC& dc, const kShape* drawing) : m_dc(dc), m_before(dc.m_drawing) { dc.m_drawing = drawing; }
    ~ShownDrawing() { m_dc.m_drawing = m_before; }
    ShownDrawing(const ShownDrawing&) = delete;
    ShownDrawing& operator=(const ShownDrawing&) = delete;

private:
    SDC& m_dc;
    const kShape* m_before;
};

} // namespace

void kDrawing::Draw(SDC& dc)
{
    ShownDrawing shown(dc, this);
    kStyleSelector sel(dc, GetStyle());
    DrawOverlay(dc);
    for (kLayer* l : GetLayers()) {
        if (!l->Qry_IsRendered(dc))
            continue;
        // Graying follows the active layer only on an interactive context; DrawIfVisible grays
        // without that condition.
        dc.SetGrayed(Grayed(*l, m_activeLayerId) && dc.m_interactive ? 1 : 0);
        l->Draw(dc);
    }
    // The last layer may have left the context grayed, which would carry over into the alignment
    // lines and whatever is drawn next.
    dc.SetGrayed(0);
    if (dc.m_formEntry == 0 && dc.m_interactive && (DrawingFlags & kShowAlignLines))
        DrawAlignmentLines(dc);
}

void kDrawing::DrawIfVisible(SDC& dc, const WorldRect& clip)
{
    ShownDrawing shown(dc, this);
    kStyleSelector sel(dc, GetStyle());
    DrawOverlay(dc);
    for (kLayer* l : GetLayers()) {
        if (!l->Qry_IsRendered(dc))
            continue;
        dc.SetGrayed(Grayed(*l, m_activeLayerId) ? 1 : 0);
        l->DrawIfVisible(dc, clip);
    }
    dc.SetGrayed(0);
    if (dc.m_formEntry == 0 && dc.m_interactive && (DrawingFlags & kShowAlignLines))
        DrawAlignmentLines(dc);
}

void kDrawing::DrawOverlay(SDC& dc)
{
    // Every form view but the design editor (interactive without form entry).
    const bool designer = dc.m_interactive != 0 && dc.m_formEntry == 0;
    if (GetSceneType() == 1 && !designer)
        if (kLayer* l = FindLayer(L"Form Entry"))
            l->DrawOverlay(dc);
}

void kDrawing::DrawSelection(SDC& dc)
{
    dc.SetGrayed(0);
    if (kLayer* l = GetActiveLayer())
        l->DrawSelection(dc);
}

void kDrawing::DrawSelectionIfVisible(SDC& dc, const WorldRect& clip)
{
    dc.SetGrayed(0);
    if (kLayer* l = GetActiveLayer())
        l->DrawSelectionIfVisible(dc, clip);
}

void kDrawing::DrawRowMarks(SDC& dc)
{
    if (GetSceneType() != 1)
        return;
    if (kLayer* l = FindLayer(L"Form Entry"); l && l->Qry_IsPrinted(dc))
        l->DrawRowMarks(dc);
}

// The pending text height is applied before the style is selected, so the selected style already
// has the new font height. Row marks come first and lie beneath the layers. The two loops are
// separate so that overlays of a lower layer are not covered by the main pass of a higher one.
void kDrawing::DrawLayers(SDC& dc, int grayMode)
{
    ShownDrawing shown(dc, this);
    ApplyTextHeightProperty();
    kStyleSelector sel(dc, GetStyle());
    dc.SetGrayed(grayMode);
    DrawRowMarks(dc);
    const std::vector<kLayer*> layers = GetLayers();
    for (kLayer* l : layers)
        if (l->Qry_IsPrinted(dc))
            l->DrawPass2(dc);
    for (kLayer* l : layers)
        if (l->Qry_IsPrinted(dc))
            l->DrawOverlayPass(dc);
}

// Returns false when the layer or one of the ids is not found, but the shapes that do exist are
// still drawn. A shape that is present and not rendered does not count as missing. The drawing's
// style is selected outside the layer's, as the layer's style builds on it.
bool kDrawing::DrawLayerShapes(SDC& dc, const std::wstring& layerName, const std::vector<int32_t>& ids)
{
    kLayer* l = FindLayer(layerName);
    if (!l)
        return false;
    ShownDrawing shown(dc, this);
    kStyleSelector outer(dc, GetStyle());
    kStyleSelector inner(dc, l->GetStyle());
    dc.SetGrayed(0);
    bool all = true;
    for (int32_t id : ids) {
        kShape* s = l->FindShape(id);
        if (!s) {
            all = false;
            continue;
        }
        if (s->Qry_IsRendered(dc))
            s->Draw(dc);
    }
    return all;
}

// Property 1004 holds the x positions and 1005 the y positions, each a list split at semicolons.
// Empty or unreadable items are skipped, so "1 in;;2 in" gives two lines. The loop also ends for
// an empty list, because start moves one past the end after the last item.
bool kDrawing::GetAlignmentLines(std::vector<int32_t>& xs, std::vector<int32_t>& ys)
{
    xs.clear();
    ys.clear();
    for (uint16_t prop : {uint16_t(1004), uint16_t(1005)}) {
        std::wstring list = GetProperty(prop);
        size_t start = 0;
        while (start <= list.size()) {
            size_t end = list.find(L';', start);
            if (end == std::wstring::npos)
                end = list.size();
            const std::wstring item = list.substr(start, end - start);
            int32_t lu = 0;
            // Entered y positions count downwards while world y grows upwards, hence the sign
            // change.
            if (!item.empty() && m_scale.ParseUserLength(item, lu))
                (prop == 1004 ? xs : ys).push_back(prop == 1004 ? lu : -lu);
            start = end + 1;
        }
    }
    return !xs.empty() || !ys.empty();
}

void kDrawing::DrawAlignmentLines(SDC& dc)
{
    int32_t left, top, right, bottom;
    if (GetSceneType() == 1) {
        int32_t w = 0, h = 0;
        if (!m_scale.ParseUserLength(L"8.5 in", w))
            w = 0;
        if (!m_scale.ParseUserLength(L"11 in", h))
            h = 0;
        // On a form the lines span one page from the origin down to -h. In other drawings they run
        // over nearly the whole 32-bit range, so they cross the view wherever it is scrolled.
        left = 0, top = 0, right = w, bottom = -h;
    } else {
        const WorldRect b = GetBounds();
        left = std::min(b.left, -2147483647);
        bottom = std::min(b.bottom, -2147483647);
        top = right = 2147483647;
    }
    std::vector<int32_t> xs, ys;
    if (!GetAlignmentLines(xs, ys))
        return;
    kStyle lines;
    lines.SetLineColorRGB(0xFF0000, 0);
    lines.SetLinePattern(LinePattern::Solid);
    lines.SetLineWeight(0);
    kStyleSelector sel(dc, lines);
    for (int32_t x : xs) {
        dc.MoveTo(SPoint(x, top));
        dc.LineTo(SPoint(x, bottom));
    }
    for (int32_t y : ys) {
        dc.MoveTo(SPoint(left, y));
        dc.LineTo(SPoint(right, y));
    }
}

// Each side starts at its default and is replaced only by a finite number at the start of the
// text, then held within 4 to 36. So "14 in" gives 14, "2" gives 4, "50" gives 36, and "abc" or
// "nan" leaves the default.
void kDrawing::GetFormPageSize(double& width, double& height) const
{
    width = 8.5;
    height = 11.0;
    auto read = [](const std::wstring& text, double& v) {
        if (text.empty())
            return;
        try {
            size_t used = 0;
            const double d = std::stod(text, &used);
            if (used > 0 && std::isfinite(d))
                v = d;
        } catch (...) {
            // Text that does not begin with a number keeps the default.
        }
    };
    read(GetProperty(1010), width);
    read(GetProperty(1011), height);
    width = std::clamp(width, 4.0, 36.0);
    height = std::clamp(height, 4.0, 36.0);
}

WorldRect kDrawing::MeasureExtent(SDC& dc)
{
    kStyleSelector sel(dc, GetStyle());
    WorldRect r{};
    for (kLayer* l : GetLayers())
        l->AccumulateExtent(dc, true, r);
    return r;
}

// The text zoom goes in and out: a value of 0 or less is replaced by the inverse of the zoom just
// fitted, so a zoom of 0.25 gives 4, and a positive value is used as it is. Fitting has to come
// first because that inverse depends on it. Callers keep the value and draw with it, so text is
// drawn at the size it was measured at.
WorldRect kDrawing::MeasureAtTextZoom(SDC& dc, const RECT& device, const WorldRect& extent, int16_t margin,
                                      double& textZoom)
{
    dc.FitWorldToDevice(device, extent, margin);
    if (textZoom <= 0)
        textZoom = dc.GetZoom() > 0 ? 1.0 / dc.GetZoom() : 1.0;
    dc.SetTextZoom(textZoom, textZoom);
    return MeasureExtent(dc);
}

// Works in two stages: a measuring context finds the zoom, text zoom and centre, then a second
// context of the final size draws with them. Returns null for empty bounds, sizes that are not
// positive, pictures over the size limit, or a surface that cannot be made. The caller owns the
// bitmap.
std::unique_ptr<CBitmap> kDrawing::RenderToBitmap(int16_t bits, int16_t dpi, int32_t width, int32_t height,
                                                  int32_t margin, int32_t fit, WorldRect* outRect,
                                                  int32_t labelsOff, const WorldRect* region, CDossekDoc* document,
                                                  kAttachColl* attachments)
{
    const WorldRect bounds = GetBounds();
    if (bounds.right - bounds.left <= 0 && bounds.top - bounds.bottom <= 0)
        return nullptr;
    if (dpi <= 0 || width <= 0 || height <= 0)
        return nullptr;
    COLORREF background = 0xFFFFFF;
    // Sizes are in hundredths of a millimetre, 2540 to the inch. A width of 2540 at 96 dpi gives
    // 96 pixels, which is then raised to 100.
    int W = int(float(dpi) * (float(width) / 2540.0f));
    int H = int(float(dpi) * (float(height) / 2540.0f));
    int M = int(float(dpi) * (float(margin) / 2540.0f));
    // This exact pixel size is exempt from the minimum of 100 and gets a gray background; every
    // other size is drawn on white.
    if (W == 56 && H == 32) {
        background = 0xC0C0C0;
    } else {
        W = std::max(W, 100);
        H = std::max(H, 100);
    }
    // The 4 extra pixels make up for the 2-pixel margin on each side, so the space for content
    // stays as asked: 100 becomes 104 with 100 usable.
    if (margin == 0) {
        M = 2;
        W += 4;
        H += 4;
    }
    // Keep pictures within what an image surface can hold.
    if (W > 16384 || H > 16384)
        return nullptr;
    // Capping the margin at a quarter of each side leaves at least half of it for content. For a
    // 100 by 100 picture a margin of 40 becomes 25.
    M = std::min({std::max(M, 2), W / 4, H / 4});

    CDC measureDc;
    // One pixel is enough, since this context is only measured with; its dpi is what has to match
    // the target's.
    if (!measureDc.CreateImageDC(1, 1, dpi))
        return nullptr;
    SDC measure(&measureDc, &m_scale, 1);
    measure.m_labelsOff = labelsOff;
    RECT D{0, 0, W, H};
    const WorldRect E1 = MeasureExtent(measure);
    int Wf = W, Hf = H;
    double t = 1.0;
    SPoint centre;
    auto devW = [&](const WorldRect& r) { return measure.WorldToDeviceX(r.right) - measure.WorldToDeviceX(r.left); };
    auto devH = [&](const WorldRect& r) {
        return std::abs(measure.WorldToDeviceY(r.top) - measure.WorldToDeviceY(r.bottom));
    };
    auto centreOf = [](const WorldRect& r) {
        return SPoint(r.left + (r.right - r.left) / 2, r.bottom + (r.top - r.bottom) / 2);
    };
    if (region) {
        measure.FitWorldToDevice(D, bounds, int16_t(M));
        // The part shown is where the measured extent and the region overlap. Top is the larger y,
        // so the overlap takes the smaller top and the larger bottom. Without an overlap the
        // region itself is shown.
        WorldRect A{std::max(E1.left, region->left), std::min(E1.top, region->top),
                    std::min(E1.right, region->right), std::max(E1.bottom, region->bottom)};
        if (!(A.left < A.right && A.top > A.bottom))
            A = *region;
        measure.FitWorldToDevice(D, A, int16_t(M));
        centre = centreOf(A);
        // With fit the picture shrinks to the content plus its margins, and it does not grow past
        // the size asked for.
        if (fit) {
            Wf = std::min(W, devW(A) + 2 * M);
            Hf = std::min(H, devH(A) + 2 * M);
        }
        if (outRect)
            *outRect = A;
    } else {
        const int aw = W - 2 * M, ah = H - 2 * M;
        bool fitted = false;
        // Zero makes the first measurement derive the text zoom; later rounds reuse it. Text that
        // sticks out of the shapes can make the extent too large, so each round fits the shapes
        // into a box 4 pixels smaller and measures again. The loop gives up below a quarter of the
        // usable size: with W and H 400 and M 10, that is once the box falls under 95.
        t = 0;
        WorldRect E2 = MeasureAtTextZoom(measure, D, E1, int16_t(M), t);
        for (;;) {
            if (devW(E2) <= aw && devH(E2) <= ah) {
                fitted = true;
                break;
            }
            D.right -= 4;
            D.bottom -= 4;
            if (D.right < aw / 4 || D.bottom < ah / 4)
                break;
            E2 = MeasureAtTextZoom(measure, D, E1, int16_t(M), t);
        }
        if (fit) {
            Wf = std::min(W, devW(E2) + 2 * M);
            Hf = std::min(H, devH(E2) + 2 * M);
        }
        // When no round fitted, the picture is centred on the first extent and outRect is left
        // unwritten.
        centre = centreOf(fitted ? E2 : E1);
        if (fitted && outRect)
            *outRect = E2;
    }
    const double zoom = measure.GetZoom();
    Wf = std::max(Wf, 1);
    Hf = std::max(Hf, 1);

    CDC target;
    if (!target.CreateImageDC(Wf, Hf, dpi))
        return nullptr;
    target.FillSolidRect(RECT{0, 0, Wf, Hf}, background);
    {
        SDC dc(&target, &m_scale, 1);
        dc.m_labelsOff = labelsOff;
        dc.m_document = document;
        dc.m_attachments = attachments;
        // The measured zoom is set directly instead of fitting again, because with fit the target
        // can be smaller than the W by H box the zoom was found for.
        dc.SetZoom(zoom);
        dc.SetWorldWindow(RECT{0, 0, Wf, Hf}, centre);
        dc.SetTextZoom(t, t);
        if (region) {
            const int l = dc.WorldToDeviceX(region->left), r = dc.WorldToDeviceX(region->right);
            const int tp = dc.WorldToDeviceY(region->top), b = dc.WorldToDeviceY(region->bottom);
            CRgn clip;
            // Device y runs opposite to world y, so the corners are sorted before the clip
            // rectangle is made. The clip is the region as asked for, not its overlap with the
            // content.
            clip.CreateRectRgn(std::min(l, r), std::min(tp, b), std::max(l, r), std::max(tp, b));
            dc.SelectClipRgn(&clip);
        }
        DrawLayers(dc, bits == 1 ? 3 : 2);
        if (region)
            dc.SelectClipRgn(nullptr);
    }
    CBitmap* image = target.GetImage();
    if (!image || image->IsNull())
        return nullptr;
    // The image is held by the target context, which ends with this call, so the caller gets a
    // copy.
    auto out = std::make_unique<CBitmap>(*image);
    if (bits == 1) {
        // One bit per pixel: each pixel becomes black or white by its brightness.
        const SIZE size = out->GetSize();
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x) {
                const COLORREF c = out->GetPixel(x, y);
                // The three channels add up to at most 765. Gray 128 sums to 384 and turns white,
                // gray 127 sums to 381 and turns black, and pure red at 255 turns black as well.
                const int sum = int(c & 0xFF) + int((c >> 8) & 0xFF) + int((c >> 16) & 0xFF);
                out->SetPixel(x, y, sum >= 384 ? 0xFFFFFF : 0x000000);
            }
    }
    return out;
}

std::vector<uint8_t> kDrawing::Qry_Bitmap(int16_t bits, int16_t dpi, int32_t width, int32_t height, int32_t margin,
                                          int32_t fit, WorldRect* outRect)
{
    std::unique_ptr<CBitmap> bmp = RenderToBitmap(bits, dpi, width, height, margin, fit, outRect, 0, nullptr);
    if (!bmp)
        return {};
    // Depths other than 1 are packed at 24 bits, so asking for 8 also yields 24.
    return PackDib(*bmp, bits == 1 ? 1 : 24);
}

// Width and height are read as the size asked for and overwritten with the size of the picture, in
// hundredths of a millimetre. They are written before the recording starts, so a later failure
// still leaves them changed.
bool kDrawing::CreateEnhancedMetafile(std::vector<uint8_t>& out, int32_t* width, int32_t* height, int32_t margin,
                                      int32_t fitFrame)
{
    out.clear();
    const WorldRect bounds = GetBounds();
    if ((bounds.right - bounds.left <= 0 && bounds.top - bounds.bottom <= 0) || !width || !height || *width <= 0 ||
        *height <= 0)
        return false;
    ApplyTextHeightProperty();
    CDC measureDc;
    if (!measureDc.CreateImageDC(1, 1, 96))
        return false;
    SDC measure(&measureDc, &m_scale, 1);
    const WorldRect E0 = MeasureExtent(measure);
    const int32_t h = std::max(margin, 80);
    const int32_t askedW = *width, askedH = *height;
    int32_t aw = *width - 2 * h, ah = *height - 2 * h;
    const int32_t ew = E0.right - E0.left, eh = E0.top - E0.bottom;
    // The longer side is cut to the content's proportion inside the margins. Asking for 10000 by
    // 10000 with margins of 80 leaves 9840 each way; content of 2000 by 1000 then cuts the height
    // to 4920, or 5080 with margins.
    if (ew > 0 && eh > 0) {
        const int32_t aw0 = aw, ah0 = ah;
        const double sx = double(aw) / ew, sy = double(ah) / eh;
        if (sy > sx)
            ah = RoundHalfTowardZero(eh * sx);
        else
            aw = RoundHalfTowardZero(ew * sy);
        // A size smaller than its margins, or a side rounded to nothing, goes back to the starting
        // values, so adding the margins again returns the size asked for.
        if (aw <= 0 || ah <= 0)
            aw = aw0, ah = ah0;
    }
    *width = aw + 2 * h;
    *height = ah + 2 * h;
    // Without fitFrame the frame keeps the size asked for and the smaller picture is centred in it
    // further down.
    const int32_t frameW = fitFrame ? *width : askedW, frameH = fitFrame ? *height : askedH;
    // The picture is drawn at 300 dots per inch into the recording context.
    constexpr int kDpi = 300;
    const int pw = std::max(1, int(double(*width) / 2540.0 * kDpi));
    const int ph = std::max(1, int(double(*height) / 2540.0 * kDpi));
    const int fw = std::max(1, int(double(frameW) / 2540.0 * kDpi));
    const int fh = std::max(1, int(double(frameH) / 2540.0 * kDpi));
    if (fw > 20000 || fh > 20000)
        return false;
    // Measured again where the picture's text has its final size: the extent at that
    // text zoom is what is fitted.
    CDC measureDc300;
    if (!measureDc300.CreateImageDC(1, 1, kDpi))
        return false;
    SDC measure300(&measureDc300, &m_scale, 1);
    // The margins are already taken off this rectangle, which is why the measurement below passes
    // a margin of 0.
    const RECT D{0, 0, int((double(*width) / 2540.0 - 2.0 * h / 2540.0) * kDpi),
                 int((double(*height) / 2540.0 - 2.0 * h / 2540.0) * kDpi)};
    double u = 0;
    const WorldRect E = MeasureAtTextZoom(measure300, D, MeasureExtent(measure300), 0, u);
    // Recorded as vector records: the drawing calls' paths, pens and brushes.
    EmfVectorRecorder emf;
    if (!emf.Begin(fw, fh, kDpi, frameW, frameH, L"Vistrel~Diagram Editor~~"))
        return false;
    emf.FillSolidRect(RECT{0, 0, fw, fh}, 0xFFFFFF);
    {
        SDC dc(&emf, &m_scale, 1);
        dc.m_noGdiArcs = 1;
        // For a frame 1181 pixels high and a picture of 600, the picture starts 290 pixels down.
        const int mx = (fw - pw) / 2, my = (fh - ph) / 2;
        const int marginPx = int(double(h) / 2540.0 * kDpi);
        dc.FitWorldToDevice(RECT{mx, my, mx + pw, my + ph}, E, int16_t(std::max(marginPx, 0)));
        dc.SetTextZoom(u, u);
        DrawLayers(dc, 2);
    }
    // The drawing context has ended with the block above, so its styles are released before the
    // recording is closed.
    return emf.End(out);
}

namespace {
// The metafile's records of the drawing as it stands.
bool RecordWindowsMetafile(kDrawing& d, std::vector<uint8_t>& out, int32_t width, int32_t height, int32_t margin,
                           SIZE* picture)
{
    // Measured at 300 dots per inch: the extent again at the text zoom the picture draws with.
    constexpr int kDpi = 300;
    const int32_t g = std::max(margin, 80);
    CDC measureDc;
    if (!measureDc.CreateImageDC(1, 1, kDpi))
        return false;
    SDC measure(&measureDc, &d.GetScale(), 1);
    const RECT D{0, 0, int((double(width) / 2540.0 - 2.0 * g / 2540.0) * kDpi),
                 int((double(height) / 2540.0 - 2.0 * g / 2540.0) * kDpi)};
    double u = 0;
    const WorldRect E = d.MeasureAtTextZoom(measure, D, d.MeasureExtent(measure), 0, u);
    // The picture takes the content's proportion: the side that is too long is cut.
    const double ew = double(E.right) - E.left, eh = double(E.top) - E.bottom;
    if (ew > 0 && eh > 0) {
        // A side is only ever cut, not enlarged. For 10000 by 10000 and content twice as wide as
        // high, a is 20000 and b is 5000, so the height becomes 5000. The margins are not taken
        // off first, unlike in CreateEnhancedMetafile.
        const double a = height * ew / eh, b = width * eh / ew;
        if (width >= a)
            width = std::max(1, int32_t(a));
        else
            height = std::max(1, int32_t(b));
    }
    // The caller learns the cut size here, before anything is recorded, so it is set even if a
    // later step returns false.
    if (picture)
        *picture = SIZE{width, height};
    // Drawn into a vector recording (cairo's SVG), which becomes the metafile's records.
    const int pw = std::max(1, int(double(width) / 2540.0 * kDpi));
    const int ph = std::max(1, int(double(height) / 2540.0 * kDpi));
    if (pw > 20000 || ph > 20000)
        return false;
    const int marginPx = int(double(g) / 2540.0 * kDpi);
    // The process id keeps names apart between processes and the atomic counter between calls in
    // one process, including calls on several threads.
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    const std::filesystem::path svgPath =
        std::filesystem::temp_directory_path(ec) /
        ("vistrel-wmf-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".svg");
    {
        CDC svgDc;
        if (!svgDc.CreateSvgDC(svgPath.string(), double(pw) / kDpi, double(ph) / kDpi, kDpi))
            return false;
        {
            SDC dc(&svgDc, &d.GetScale(), 1);
            dc.m_noGdiArcs = 1;
            dc.FitWorldToDevice(RECT{0, 0, pw, ph}, E, int16_t(std::min({marginPx, pw / 4, ph / 4})));
            dc.SetTextZoom(u, u);
            d.DrawLayers(dc, 2);
        }
        // The context has to be closed before the file is read back, since cairo completes an SVG
        // only when its surface is finished. The SDC using it has already gone out of scope.
        svgDc.DeleteDC();
    }
    std::string svg;
    {
        std::ifstream in(svgPath, std::ios::binary);
        svg.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(svgPath, ec);
    return SvgToWmf(svg, out);
}
} // namespace

bool kDrawing::CreateWindowsMetafile(std::vector<uint8_t>& out, int32_t width, int32_t height, int32_t margin,
                                     SIZE* picture)
{
    out.clear();
    ApplyTextHeightProperty();
    const WorldRect bounds = GetBounds();
    if ((bounds.right - bounds.left <= 0 && bounds.top - bounds.bottom <= 0) || width <= 0 || height <= 0)
        return false;
    // Far from the origin the picture is drawn from a copy centred on it, rescaled when
    // it is too large: the drawing keeps its coordinates.
    const int64_t l = bounds.left, t = bounds.top, r = bounds.right, b = bounds.bottom;
    // The edges were widened to 64 bits so that neither the absolute values nor the spans below
    // can overflow.
    if (std::max({std::llabs(l), std::llabs(t), std::llabs(r), std::llabs(b)}) > 10000) {
        std::unique_ptr<kShape> copy(Clone());
        if (auto* centred = dynamic_cast<kDrawing*>(copy.get())) {
            const int64_t w = r - l, h = t - b;
            // Moves the middle of the bounds to the origin: edges at 30000 and 50000 give a shift
            // of -40000 and end at -10000 and 10000.
            centred->Offset(int32_t(-(l + w / 2)), int32_t(-(b + h / 2)));
            // The longer span sets the factor: with 762 units and a span of 36000 the scale
            // becomes 381. The lower bound of 1 keeps the scale from reaching zero for very large
            // drawings.
            if (w > 20000 || h > 20000)
                centred->SetUnitsPerUnit(std::max(
                    1, RoundHalfTowardZero(double(m_scale.unitsPerUnit) * 18000.0 / double(std::max(w, h)))));
            return RecordWindowsMetafile(*centred, out, width, height, margin, picture);
        }
    }
    return RecordWindowsMetafile(*this, out, width, height, margin, picture);
}


// Takes the height from property 15 and gives it to the drawing's font once. Clearing the flag and
// the property at the end makes later calls return at once, so the output methods can call it
// before each picture.
void kDrawing::ApplyTextHeightProperty()
{
    if (!(DrawingFlags & kTextCalcPending))
        return;
    int h = 0;
    try {
        const std::wstring v = GetProperty(15);
        // Digits at the start are enough, so "12x" counts as 12. Text without a number, or one too
        // large for an int, throws and is treated as no height.
        h = v.empty() ? 0 : std::stoi(v);
    } catch (...) {
        h = 0;
    }
    // Without a height, or a font to give it to, the height stays pending: the command
    // machine proposes one once text is entered.
    auto* own = dynamic_cast<ksText*>(GetStyle().FindText());
    if (h <= 0 || !own || !(own->IncludeBits & 16))
        return;
    // The drawing's font only when it is a point size; the measurements layer's always.
    auto apply = [h](kShape& owner, ksText& text) {
        text.Font.lfHeight = h;
        text.InvalidateLayout();
        owner.PropagateStyle();
    };
    // A negative height marks a point size. The height written is above zero, so a font that has
    // been set this way no longer passes this test. The flag is cleared below in either case.
    if (own->Font.lfHeight < 0) {
        apply(*this, *own);
        if (kLayer* fm = FindLayer(L"Field Measurements"))
            if (auto* t = dynamic_cast<ksText*>(fm->GetStyle().FindText()); t && (t->IncludeBits & 16))
                apply(*fm, *t);
    }
    DrawingFlags &= ~kTextCalcPending;
    SetProperty(15, L"");
}

std::vector<uint8_t> kDrawing::Qry_ShapesDib(SDC& view, const std::wstring& layerName, const std::vector<int32_t>& ids)
{
    kLayer* l = FindLayer(layerName);
    if (!l)
        return {};
    // Unknown ids are dropped first, so the extent and the drawing work from the same list, and an
    // empty result means there is nothing to show.
    std::vector<int32_t> found;
    for (int32_t id : ids)
        if (l->FindShape(id))
            found.push_back(id);
    if (found.empty())
        return {};
    const WorldRect extent = l->GetShapes().GetExtentOfIds(found, view);
    CSettingsMgr* store = DgmScale::Environment().userSettings;
    auto setting = [store](const wchar_t* key, int def) {
        return store ? store->GetProfileIntW(L"Clipboard", key, def) : def;
    };
    const int margin = std::clamp(setting(L"bitmapMargin", 3), 0, 1000);
    const int overrideX = setting(L"xBitmapDimOverride", 0), overrideY = setting(L"yBitmapDimOverride", 0);
    int64_t W, H;
    // Both overrides must be set; one alone is ignored. They replace the whole size, with the
    // margin taken from inside it.
    if (overrideX >= 1 && overrideY >= 1) {
        W = overrideX;
        H = overrideY;
    } else {
        const DgmScale& scale = view.GetScale();
        // 1440 twips make an inch, drawn here at 120 pixels: 2880 twips give 240, or 246 with the
        // default margin of 3. Content of 10 pixels or less counts as 10, so a flat line still
        // gets a picture.
        const int64_t w = std::max<int64_t>(int64_t(scale.LuToTwips(extent.right - extent.left)) * 120 / 1440, 0);
        const int64_t h = std::max<int64_t>(int64_t(scale.LuToTwips(extent.top - extent.bottom)) * 120 / 1440, 0);
        W = (w <= 10 ? 10 : w) + 2 * int64_t(margin);
        H = (h <= 10 ? 10 : h) + 2 * int64_t(margin);
    }
    // Keep the picture within what an image surface can hold.
    if (W > 16384 || H > 16384)
        return {};
    static constexpr COLORREF kStockBrushes[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
    const int brush = setting(L"BackgroundBrush", 0);
    // An index outside 0 to 4 falls back to white instead of reading past the table.
    const COLORREF background = brush >= 0 && brush < 5 ? kStockBrushes[brush] : 0xFFFFFF;
    CDC target;
    if (!target.CreateImageDC(int(W), int(H)))
        return {};
    target.FillSolidRect(RECT{0, 0, int(W), int(H)}, background);
    {
        SDC dc(&target, &view.GetScale(), 1);
        dc.FitWorldToDevice(RECT{0, 0, int(W), int(H)}, extent, int16_t(margin));
        // The extent was measured with the view's context, so its text zoom is used here as well
        // to keep text in the same proportion to the shapes.
        dc.SetTextZoom(view.GetTextZoomX(), view.GetTextZoomY());
        DrawLayerShapes(dc, layerName, found);
    }
    CBitmap* image = target.GetImage();
    if (!image || image->IsNull())
        return {};
    return PackDib(*image, 24);
}
