/*
 * Sizes, builds and draws the pointed marks at the ends of a line. Style 0 is no mark, 1 a
 * triangle, 2 a shorter triangle with a bar across its tip, and 3 an arrowhead with a notched
 * back. The sizing methods only settle WidthLu; Rebuild then fits it to the outline and creates
 * the figures, which drawing, hit testing, distance and bounds all read. Copying, loading,
 * transforming and scaling drop the figures, so Rebuild has to follow before the mark shows again.
 */
#include "lines/ln_term.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "drawing/drawing.h"
#include "figures/closed_figures.h"
#include "figures/poly.h"
#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"
#include "shapes/matrix.h"
#include "shapes/shape.h"
#include "shapes/style.h"
#include "shapes/style_selector.h"

IMPLEMENT_SERIAL(lnTerm, CObject, 1)

namespace {
int32_t Saturate(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The outline's length truncated to an integer (0 when not finite or negative).
int32_t TruncatedLength(const outlineFigure& outline)
{
    const double len = outline.GetLength();
    // Written as a negation so that NaN fails the test too.
    if (!(len > 0) || !std::isfinite(len))
        return 0;
    // Converting a double beyond the integer range is undefined, so the limit is tested before the
    // cast.
    return len >= double(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max() : int32_t(len);
}
}  // namespace

void lnTerm::Reset()
{
    Style = 0;
    WidthLu = 0;
    LineWidthMultiplier = 0.0;
    WidthUserRequestLu = 0;
    m_figures.clear();
}

void lnTerm::CopyFrom(const lnTerm& o)
{
    Style = o.Style;
    WidthLu = o.WidthLu;
    LineWidthMultiplier = o.LineWidthMultiplier;
    WidthUserRequestLu = o.WidthUserRequestLu;
    // The figures are owned by the source and are not duplicated.
    m_figures.clear();
}

void lnTerm::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    if (ar.IsStoring()) {
        // A mark with neither style nor width is stored as a single 0 byte, and its other two
        // fields are not kept. The reading side must take the fields in the same order.
        const uint8_t present = (Style == 0 && WidthLu == 0) ? 0 : 1;
        ar << present;
        if (present == 1)
            ar << Style << WidthLu << LineWidthMultiplier << WidthUserRequestLu;
        return;
    }
    uint8_t present = 0;
    ar >> present;
    if (present != 1) {
        Reset();
        return;
    }
    ar >> Style >> WidthLu >> LineWidthMultiplier >> WidthUserRequestLu;
    // The multiplier feeds the width calculation in AdjustToLineWeight, so a non-finite one from
    // the archive is replaced by 0, which means no ratio in force.
    if (!std::isfinite(LineWidthMultiplier))
        LineWidthMultiplier = 0.0;
    m_figures.clear();
}

int32_t lnTerm::DefaultSize(const kDrawing* drawing)
{
    return drawing ? drawing->GetDefaultTerminatorSize() : 0;
}

// Any earlier style is replaced by 1, but an existing width is kept. Without a drawing a zero
// width stays zero, and Rebuild then creates nothing.
void lnTerm::EnableDefault(const kDrawing* drawing)
{
    Style = 1;
    if (WidthLu == 0 && drawing)
        WidthLu = DefaultSize(drawing);
}

// Distance along the line from the tip to the mark's widest point: for width 100 it is 150 in
// styles 1 and 3, and 50 in style 2.
double lnTerm::GetInset() const
{
    switch (Style) {
    case 1:
    case 3:
        return 1.5 * WidthLu;
    case 2:
        return 0.5 * WidthLu;
    default:
        return 0.0;
    }
}

void lnTerm::Clamp(int weight, const outlineFigure& outline, bool both)
{
    int32_t maxLen = TruncatedLength(outline);
    // With a mark at both ends each may be a quarter of the length wide; at 1.5 widths long, the
    // two together then cover at most three quarters of the line.
    if (both)
        maxLen /= 4;
    const int32_t lower = Saturate(2 * int64_t(weight));
    if (WidthLu < lower) {
        WidthLu = lower;
        LineWidthMultiplier = 0.0;
        WidthUserRequestLu = 0;
    }
    // The upper limit is applied last and wins over the lower one: weight 30 on an outline of 200
    // with two marks raises the width to 60, then cuts it to 50. Either change also discards the
    // ratio and the remembered width.
    if (WidthLu > maxLen) {
        WidthLu = maxLen;
        LineWidthMultiplier = 0.0;
        WidthUserRequestLu = 0;
    }
}

void lnTerm::Rebuild(const kShape& owner, const outlineFigure& outline, bool atStart, bool atStop)
{
    RebuildWithWeight(owner.GetStyle().GetDrawnLineWeight(), outline, atStart, atStop);
}

void lnTerm::RebuildWithWeight(int weight, const outlineFigure& outline, bool atStart, bool atStop)
{
    m_figures.clear();
    if (Style == 0 || WidthLu == 0)
        return;
    // This changes the stored width, not a temporary one, so a mark shrunk on a short outline does
    // not grow back when the outline gets longer.
    Clamp(weight, outline, atStart && atStop);
    if (WidthLu == 0)  // a zero-width mark builds nothing
        return;
    if (atStart)
        BuildAtEnd(outline, true);
    if (atStop)
        BuildAtEnd(outline, false);
}

void lnTerm::BuildAtEnd(const outlineFigure& outline, bool atStart)
{
    if (Style < 1 || Style > 3)
        return;
    const double w = WidthLu;
    const double back = GetInset();
    const double len = outline.GetLength();
    const double length = std::isfinite(len) ? len : 0.0;
    SPoint tip, base, notch;
    // The points are taken along the outline, so a mark on a curved line follows its bend. For
    // width 100 and style 3 on a level line starting at (0,0), the tip is (0,0), the wings are
    // (150,±50) and the notch is (100,0).
    if (atStart) {
        tip = outline.GetStartPoint();
        base = outline.GetPointAtDistance(back);
        notch = outline.GetPointAtDistance(w);
    } else {
        tip = outline.GetEndPoint();
        base = outline.GetPointAtDistance(length - back);
        notch = outline.GetPointAtDistance(length - w);
    }
    std::vector<SPoint> pts;
    pts.push_back(tip);
    pts.push_back(outline.OffsetPerpendicular(base, w / 2));
    // The notch has to come between the two wings, or the polygon would cross itself.
    if (Style == 3)
        pts.push_back(notch);
    pts.push_back(outline.OffsetPerpendicular(base, -w / 2));
    auto poly = std::make_unique<cfPolyg>(pts);
    poly->UpdateTrace(1.0);
    m_figures.push_back(std::move(poly));
    if (Style == 2)
        m_figures.push_back(
            std::make_unique<olLn>(outline.OffsetPerpendicular(tip, w / 2), outline.OffsetPerpendicular(tip, -w / 2)));
}

void lnTerm::AdjustToLineWeight(const outlineFigure& outline, int o, int n, const kDrawing* drawing, bool atStart,
                                bool atStop)
{
    if (Style == 0)
        return;
    // When the new weight n first exceeds a third of the width, the mark starts to grow with the
    // line: width 90 and weights 10 to 40 store 90 as the remembered width and 9 as the ratio,
    // giving 360. An old weight of 0 yields no ratio.
    if (LineWidthMultiplier == 0.0 && n > WidthLu / 3) {
        WidthUserRequestLu = WidthLu;
        if (o != 0)
            LineWidthMultiplier = double(WidthLu) / o;
    }
    if (LineWidthMultiplier != 0.0) {
        WidthLu = RoundHalfTowardZero(n * LineWidthMultiplier);
        // On the way back down, the remembered width returns once the scaled one falls below it:
        // weight 5 at ratio 9 gives 45, so 90 is restored and the ratio ends.
        if (n < o && WidthUserRequestLu != 0 && WidthUserRequestLu > WidthLu) {
            WidthLu = WidthUserRequestLu;
            LineWidthMultiplier = 0.0;
            WidthUserRequestLu = 0;
        }
    }
    if (WidthLu <= 0) {
        WidthLu = Saturate(3 * int64_t(n));
        if (WidthLu <= 0)
            WidthLu = DefaultSize(drawing);
    }
    Clamp(n, outline, atStart && atStop);
}

// The cycle runs 0, 1, 3, 0. Style 2 also moves on to 3 but is not reached by cycling.
void lnTerm::CycleStyle(const kDrawing* drawing)
{
    switch (Style) {
    case 0:
        Style = 1;
        break;
    case 1:
    case 2:
        Style = 3;
        break;
    default:
        Style = 0;
        break;
    }
    if (WidthLu == 0) {
        WidthLu = DefaultSize(drawing);
        LineWidthMultiplier = 0.0;
        WidthUserRequestLu = 0;
    }
}

void lnTerm::RequestWidth(int requested, int weight, const kDrawing* drawing)
{
    int32_t w = requested;
    // The width may not be less than twice the line weight: a request of 40 at weight 30 becomes
    // 60. An explicit request also ends any ratio, and zero falls back to the drawing's default.
    if (2 * int64_t(weight) >= requested)
        w = Saturate(2 * int64_t(weight));
    if (Style == 0)
        Style = 1;
    WidthLu = w;
    LineWidthMultiplier = 0.0;
    WidthUserRequestLu = 0;
    if (WidthLu == 0)
        WidthLu = DefaultSize(drawing);
}

void lnTerm::TransformWidth(const Matrix& m)
{
    if (WidthLu != 0) {
        // A width has no direction, so the matrix is applied to a probe square with sides of twice
        // the width, and half its new side is taken. If the transform throws, the width stays, but
        // the ratio and the remembered width are still cleared.
        cfSq sq(SPoint(0, 0), Saturate(2 * int64_t(WidthLu)), 0.0);
        try {
            sq.Transform(m);
            WidthLu = RoundHalfTowardZero(sq.GetWidth() / 2.0);
        } catch (MatrixEx* e) {
            e->Delete();
        }
        LineWidthMultiplier = 0.0;
        WidthUserRequestLu = 0;
    }
    m_figures.clear();
}

void lnTerm::ScaleWidth(const double& factor)
{
    if (WidthLu != 0) {
        WidthLu = RoundHalfTowardZero(WidthLu * factor);
        LineWidthMultiplier = 0.0;
        WidthUserRequestLu = 0;
    }
    m_figures.clear();
}

void lnTerm::Draw(SDC& dc)
{
    if (Style == 0 || m_figures.empty())
        return;
    SdcLogPen pen;
    // The pen must be read before the temporary style is selected, since the mark takes its colour
    // and weight from the line's pen.
    dc.GetLogPen(pen);
    // A pen without a colour (none, or a null pen) draws the mark black.
    const COLORREF color = (pen.lopnStyle == PS_NULL || pen.lopnColor == COLORREF(-1)) ? COLORREF(0) : pen.lopnColor;
    const int priorWeight = std::max<int>(pen.dashUnit, pen.lopnWidth.x);
    kStyle temp;
    temp.SetLineColorRGB(color, 0);
    temp.SetLinePattern(0);
    temp.SetLineWeight(0);
    temp.SetFillColorRGB(color, 1, 0);
    std::vector<kFigure*> aside;
    {
        kStyleSelector sel(dc, temp);
        for (auto& f : m_figures) {
            if (f->IsKindOf(RUNTIME_CLASS(closedFigure)))
                f->Draw(dc);
            else
                aside.push_back(f.get());
        }
    }
    if (!aside.empty()) {
        // A quarter of the line's weight: a line of 40 gets a bar of 10.
        temp.SetLineWeight(uint16_t(priorWeight / 4));
        kStyleSelector sel(dc, temp);
        for (kFigure* f : aside)
            f->Draw(dc);
    }
}

bool lnTerm::HitTest(const SPoint& p, const double& tolerance) const
{
    if (Style == 0)
        return false;
    for (const auto& f : m_figures)
        if (f->Contains(p))
            return true;
    for (const auto& f : m_figures)
        if (f->HitTest(p, tolerance))
            return true;
    return false;
}

double lnTerm::DistanceTo(const SPoint& p) const
{
    // Without figures the largest double is returned, so a caller looking for the nearest item
    // will not choose this mark.
    double best = std::numeric_limits<double>::max();
    for (const auto& f : m_figures) {
        if (f->Contains(p))
            return 0.0;
        const double d = f->DistanceTo(p);
        if (d < best)
            best = d;
    }
    return best;
}

void lnTerm::AccumulateBounds(WorldRect& r) const
{
    if (Style == 0 || m_figures.empty())
        return;
    WorldRect u;
    bool any = false;
    for (const auto& f : m_figures) {
        const WorldRect b = f->GetBoundRect();
        if (b.IsEmpty())
            continue;
        if (!any) {
            u = b;
            any = true;
        } else {
            u.left = std::min(u.left, b.left);
            u.top = std::max(u.top, b.top);
            u.right = std::max(u.right, b.right);
            u.bottom = std::min(u.bottom, b.bottom);
        }
    }
    if (!any)
        return;
    // An r without width or height is replaced instead of united, or an all-zero rectangle would
    // pull the origin into the bounds. Tops take the maximum because y grows upwards.
    if (r.right > r.left || r.top > r.bottom) {
        r.left = std::min(r.left, u.left);
        r.top = std::max(r.top, u.top);
        r.right = std::max(r.right, u.right);
        r.bottom = std::min(r.bottom, u.bottom);
    } else {
        r = u;
    }
}
