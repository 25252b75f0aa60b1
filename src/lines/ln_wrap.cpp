// kLnWrap: construction, archive, derived terminators, geometry, drawing, text
// placement, hit rules, handles, drags and the creation gesture.
#include "lines/ln_wrap.h"

#include <numbers>
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "drawing/drawing.h"
#include "figures/figure_ui.h"
#include "figures/ol_arc.h"
#include "figures/poly.h"
#include "figures/shape_makers.h"
#include "lines/multi_fig_wrap.h"
#include "platform/archive/archive.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"

// Makes one outline figure behave as a shape and derives the end marks and text position from it.
// Geometry calls are passed to the outline, and a change to its form or to the mark settings must
// be followed by Recalc, or the marks still fit the old outline. Extent and drawing share one
// placement calculation for the text, based on outline length, line weight and mark width. A
// handle drag begins in Qry_HandleHit, which leaves the handle's index and angle in the drag
// tracker for the later drag and status calls. During creation the figure itself consumes the
// mouse events until it reports a nonzero result.
IMPLEMENT_SERIAL(kLnWrap, kShape, 1)

namespace {

constexpr double kHalfPi = 1.5707963267948966;
// The shapes' own cursor resource, shown once a line's drawing has started.
constexpr uintptr_t kShapeCursor = 4117;

// The lambda runs while the program's statics are initialised and registers how a bare outline
// becomes a shape; the bool exists only to trigger it. The new shape owns the figure passed in.
const bool g_outlineMaker = [] {
    FigureShapeMakers::SetOutline([](outlineFigure* f) -> kShape* { return new kLnWrap(f); });
    return true;
}();

// Integer division drops the remainder, so a weight of 5 gives 2; callers add 1 to cover the lost
// half.
int32_t Half(int32_t w)
{
    return w / 2;
}

// Grows outward in y-up order: top 10 and bottom 0 with g = 3 become 13 and -3. The sums are made
// in 64 bits and clamped, so a rectangle near the coordinate limits stops there instead of
// wrapping round.
WorldRect LnWrapGrow(WorldRect r, int64_t g)
{
    auto sat = [](int64_t v) {
        return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    };
    r.left = sat(int64_t(r.left) - g);
    r.right = sat(int64_t(r.right) + g);
    r.top = sat(int64_t(r.top) + g);
    r.bottom = sat(int64_t(r.bottom) - g);
    return r;
}

// Union in y-up order without skipping (both rectangles are real).
void LnWrapUnite(WorldRect& acc, const WorldRect& r)
{
    acc.left = std::min(acc.left, r.left);
    acc.right = std::max(acc.right, r.right);
    acc.top = std::max(acc.top, r.top);
    acc.bottom = std::min(acc.bottom, r.bottom);
}

// A length that is NaN, infinite or not positive becomes 0, which keeps text placement and the
// length string free of such values.
double SafeLength(const outlineFigure& f)
{
    const double l = f.GetLength();
    return std::isfinite(l) && l > 0 ? l : 0.0;
}

} // namespace

// Turns a direction into an angle at which text is not upside down. Directions strictly between a
// quarter and three quarters of a turn lose half a turn: 135 degrees becomes -45, and 180 becomes
// 0. Exactly 90 degrees stays as it is, because the comparison is strict.
double UprightTextAngle(double angle)
{
    if (angle == 0)
        return 0;
    angle = NormalizeAngle(angle, 3);
    if (angle > kHalfPi && angle < 4.71238898038469) {
        angle -= std::numbers::pi;
        // A leftward line: what is left is the rounding of the stored full turn.
        if (std::fabs(angle) < 1e-6)
            angle = 0;
    }
    return angle;
}

// ---- construction -----------------------------------------------------------------

kLnWrap::kLnWrap() : Outline(std::make_unique<olLn>(SPoint(0, 0), SPoint(0, 0))) {}

kLnWrap::kLnWrap(const SPoint& start, const SPoint& stop, const SPoint& centre)
    : Outline(std::make_unique<olArc>(start, stop, uint8_t(0), centre))
{
}

// Takes ownership of the figure. Null gives a zero-length line at the origin, so there is a figure
// behind Outline from the start.
kLnWrap::kLnWrap(outlineFigure* outline)
    : Outline(outline ? std::unique_ptr<outlineFigure>(outline) : std::make_unique<olLn>(SPoint(0, 0), SPoint(0, 0)))
{
}

// The base parts are default constructed and the attributes copied explicitly below. The
// placeholder line keeps Outline filled until the clone replaces it.
kLnWrap::kLnWrap(const kLnWrap& other)
    : kShape(), kToolGesture(), Outline(std::make_unique<olLn>(SPoint(0, 0), SPoint(0, 0)))
{
    if (auto* c = dynamic_cast<outlineFigure*>(other.Outline.Clone()))
        Outline.SetFigure(std::unique_ptr<outlineFigure>(c));
    DimensionFlag = other.DimensionFlag;
    TextPosition = other.TextPosition;
    Terminator.CopyFrom(other.Terminator);
    kShape::CopyAttributesFrom(other);
    Flags = other.Flags;
    // Must come last: the rebuild needs the copied outline, the flags and the line weight that
    // arrives with the attributes.
    RecalcTerminators();
}

kLnWrap::~kLnWrap() = default;

// Looks through nested wraps to the real figure, which Outline still owns. The class test is
// exact, so a class derived from olWrap ends the search. At most 16 levels are removed; with
// deeper nesting the wrap reached there is returned.
outlineFigure* kLnWrap::GetUnwrappedOutline() const
{
    outlineFigure* f = &Outline.Figure();
    for (int depth = 0; depth < 16; ++depth) {
        if (f->GetRuntimeClass() != RUNTIME_CLASS(olWrap))
            break;
        f = &static_cast<olWrap*>(f)->Figure();
    }
    return f;
}

// For callers that treat chains differently from single figures. The pointer is borrowed, and
// replacing the outline makes it invalid.
outlineFigure* kLnWrap::GetBaseFigure() const
{
    outlineFigure* f = GetUnwrappedOutline();
    // A chain of one segment is that segment.
    if (auto* chain = dynamic_cast<olPolyArc*>(f); chain && chain->Segments.size() == 1)
        return chain->Segments.front().get();
    return f;
}

// Takes ownership and ignores null. It does not rebuild the marks, so the caller has to follow it
// with Recalc.
void kLnWrap::SetOutline(outlineFigure* figure)
{
    if (figure)
        Outline.SetFigure(std::unique_ptr<outlineFigure>(figure));
}

void kLnWrap::CopyFrom(const kLnWrap& other)
{
    CopyAttributesFrom(other);
    if (auto* c = dynamic_cast<outlineFigure*>(other.Outline.Clone()))
        Outline.SetFigure(std::unique_ptr<outlineFigure>(c));
    DimensionFlag = other.DimensionFlag;
    TextPosition = other.TextPosition;
    Flags = other.Flags;
    Terminator.CopyFrom(other.Terminator);
    Recalc();
}

kShape* kLnWrap::Clone() const
{
    return new kLnWrap(*this);
}

kShape* kLnWrap::CloneForUngroup() const
{
    return new kLnWrap(*this);
}

// The text lives in the style and is looked up anew on each call. The result is null when the
// style holds no text, so callers must test it.
ksText* kLnWrap::GetTextElement() const
{
    return dynamic_cast<ksText*>(const_cast<kStyle&>(GetStyle()).FindText());
}

// Gives the line the drawing's style, then the layer's, adds a text element if there is none, and
// flags both ends for marks. Only the first entry of layerPath is used. Without a drawing, the
// style the line already has is kept.
void kLnWrap::SetupAsDimensionLine(kDrawing* drawing, const uint32_t* layerPath)
{
    if (drawing) {
        GetStyle().InheritFrom(drawing->GetStyle());
        if (layerPath)
            if (const kStyle* ls = drawing->GetLayerStyle(layerPath[0]))
                InheritStyle(*ls);
    }
    const ksText* inForce = nullptr;
    if (drawing && layerPath)
        inForce = drawing->GetEffectiveTextStyle(std::vector<uint32_t>{layerPath[0]});
    LOGFONTW font;
    InitDefaultLogFont(font);
    uint8_t h = 1, v = 1;
    if (inForce) {
        // Font and alignments are each taken from the text style in force only if their include
        // bit is set; otherwise the default font and alignment 1 remain.
        if (inForce->IncludeBits & 0x10)
            font = inForce->Font;
        if (inForce->IncludeBits & 0x4)
            h = inForce->AlignHorz;
        if (inForce->IncludeBits & 0x8)
            v = inForce->AlignVert;
    }
    // A text element already in the style keeps its font and alignment; the values gathered above
    // serve only a new one.
    ksText* t = GetTextElement();
    if (!t) {
        auto fresh = std::make_unique<ksText>(font, h, v);
        t = fresh.get();
        GetStyle().InsertAfter(std::move(fresh));
    }
    t->IncludeBits |= 0x2;
    t->SetBkColorOwn(viColor(0xFFFFFF, 0));
    FlagWord |= TermAtStart | TermAtStop;
    // The value 1 is what lets RefreshDimensionText replace the text with the current length.
    DimensionFlag = 1;
    Terminator.Style = 1;
    Terminator.LineWidthMultiplier = 0;
    Terminator.WidthUserRequestLu = 0;
    // Without a drawing this is 0, and the rebuild in Recalc then raises it to twice the line
    // weight, as far as the outline's length allows.
    Terminator.WidthLu = lnTerm::DefaultSize(drawing);
    Recalc();
}

// ---- archive ----------------------------------------------------------------------

void kLnWrap::Serialize(CArchive& ar)
{
    // The schema byte comes first because it decides what a load reads further on: text position
    // and dimension flag from 2, a bare mark width at 4, the full terminator from 5. Storing and
    // loading must keep the same order.
    const uint8_t schema = SerializeByte(ar, kSchema);
    SerializeOptionalUInt(ar, Flags, schema, 3);
    kShape::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteObject(&Outline.Figure());
        ar << TextPosition << DimensionFlag;
        Terminator.Serialize(ar);
        return;
    }
    std::unique_ptr<outlineFigure> f = ar.ReadObject<outlineFigure>();
    // The other methods use the outline without a test, so an archive without a figure is refused
    // before the present one is replaced.
    if (!f)
        throw ArchiveException(ArchiveException::badClass);
    Outline.SetFigure(std::move(f));
    // Defaults are set before the conditional reads, so an older schema ends with text position 1
    // and a reset terminator, not with values left from earlier use of the object.
    DimensionFlag = 0;
    TextPosition = 1;
    Terminator.Reset();
    if (schema >= 2)
        ar >> TextPosition >> DimensionFlag;
    // Both values are read even when the mark is absent, since the stream has to move past the
    // width. It is used only when present is nonzero, and then becomes a style 1 mark with no tie
    // to the line weight.
    if (schema == 4) {
        uint8_t present = 0;
        int32_t width = 0;
        ar >> present >> width;
        if (present != 0) {
            Terminator.Style = 1;
            Terminator.LineWidthMultiplier = 0;
            Terminator.WidthUserRequestLu = 0;
            Terminator.WidthLu = width;
        }
    } else if (schema >= 5) {
        Terminator.Serialize(ar);
    }
    Recalc();
}

// Carries the figure alone. Text position, flags and terminator settings keep their current values
// on load, and the marks are then rebuilt on the new outline.
void kLnWrap::SerializeBody(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteObject(&Outline.Figure());
        return;
    }
    std::unique_ptr<outlineFigure> f = ar.ReadObject<outlineFigure>();
    if (!f)
        throw ArchiveException(ArchiveException::badClass);
    Outline.SetFigure(std::move(f));
    Recalc();
}

// ---- derived figures --------------------------------------------------------------

void kLnWrap::RecalcTerminators()
{
    Terminator.Rebuild(*this, Outline, AtStart(), AtStop());
}

void kLnWrap::Recalc()
{
    RecalcTerminators();
}

void kLnWrap::AppendSegments(std::vector<std::unique_ptr<olArc>>& out, bool reversed) const
{
    AppendOutlineSegments(Outline, out, reversed);
}

// ---- geometry ---------------------------------------------------------------------

void kLnWrap::Transform(const Matrix& m)
{
    // The mark width goes through the same matrix as the outline. Recalc has to wait for both,
    // because it limits the width by the new length.
    Outline.Transform(m);
    Terminator.TransformWidth(m);
    Recalc();
}

void kLnWrap::Scale(double factor)
{
    // Style, outline and mark width are all scaled before Recalc. The rebuild compares the width
    // with the line weight and the length, so one value left at the old size could clamp the mark
    // wrongly.
    GetStyle().Scale(factor);
    Outline.Scale(factor);
    Terminator.ScaleWidth(factor);
    Recalc();
}

// A plain shift changes no shape, so nothing is rebuilt: the cached text corners and the finished
// mark figures move by the same amount as the outline. Leaving either out would put drawing or hit
// testing at the old place.
void kLnWrap::Offset(int32_t dx, int32_t dy)
{
    const int32_t d[2] = {dx, dy};
    Outline.Offset(d);
    if (ksText* t = GetTextElement())
        if (auto* layout = const_cast<ksTextLayout*>(t->GetLayout()))
            for (SPoint& p : layout->corners.pt) {
                // Adding in 64 bits avoids signed overflow at extreme coordinates.
                p.x = int32_t(int64_t(p.x) + dx);
                p.y = int32_t(int64_t(p.y) + dy);
            }
    for (const auto& f : Terminator.Figures())
        f->Offset(d);
}

void kLnWrap::RotateAbout(double angle, const SPoint& centre)
{
    Outline.RotateAbout(angle, centre);
    Recalc();
}

void kLnWrap::MirrorAboutVertical(int32_t x)
{
    Outline.MirrorAboutVertical(x);
    Recalc();
}

void kLnWrap::MirrorAboutHorizontal(int32_t y)
{
    Outline.MirrorAboutHorizontal(y);
    Recalc();
}

void kLnWrap::SetVerticalSpan(const WorldRect& r)
{
    // The line becomes vertical at its start point's x.
    const int32_t x = Outline.GetStartPoint().x;
    // The start goes to the top edge and the end to the bottom, so the line runs downward whatever
    // its direction was. x was read beforehand because this call replaces the start point.
    Outline.SetStartPoint(SPoint(x, r.top));
    Outline.SetEndPoint(SPoint(x, r.bottom));
    Recalc();
}

// Covers the stroke and the marks but not the text, which GetExtent adds. The outline's box grows
// by half the line weight plus 1, so a weight of 5 adds 3 on each side.
WorldRect kLnWrap::GetBounds() const
{
    WorldRect r = LnWrapGrow(Outline.GetBoundRect(), Half(DrawnLineWeight()) + 1);
    Terminator.AccumulateBounds(r);
    return r;
}

// Like GetBounds with the text included. A cached layout is used as it is unless recompute is set;
// otherwise the text is refreshed, measured under the line's style and placed again. That can
// change the stored string, hence the cast away from const.
WorldRect kLnWrap::GetExtent(SDC& dc, bool recompute) const
{
    auto* self = const_cast<kLnWrap*>(this);
    WorldRect r = LnWrapGrow(Outline.GetBoxBoundRect(), Half(DrawnLineWeight()) + 1);
    if (ksText* t = GetTextElement()) {
        if (!recompute && t->GetLayout()) {
            RectUnionQuad(r, t->GetLayout()->corners);
        } else {
            kStyleSelector sel(dc, GetStyle());
            self->RefreshDimensionText(&dc);
            WorldRect box;
            double angle = 0;
            if (self->Qry_TextPlacement(&dc, box, angle)) {
                if (angle == 0) {
                    LnWrapUnite(r, box);
                } else {
                    // The placement box is not turned yet. Its corners are rotated about its
                    // centre and the box around them is added: 40 wide by 10 high at 90 degrees
                    // covers 10 by 40.
                    SPointQuad q = QuadFromRect(box);
                    const SPoint c(int32_t((int64_t(box.left) + box.right) / 2),
                                   int32_t((int64_t(box.top) + box.bottom) / 2));
                    for (SPoint& p : q.pt)
                        p.RotateAbout(angle, c);
                    LnWrapUnite(r, QuadBounds(q));
                }
            }
        }
    }
    Terminator.AccumulateBounds(r);
    return r;
}

// Tests the text first, then the marks, then the outline. Text counts only once it has a layout,
// so before the first drawing a click on its place can miss.
bool kLnWrap::HitTest(const SPoint& p, int tolerance) const
{
    if (ksText* t = GetTextElement())
        if (const ksTextLayout* l = t->GetLayout())
            if (SPoint::IsInPolygon(p, l->corners.pt, 4))
                return true;
    if (Terminator.HitTest(p, double(tolerance)))
        return true;
    // The outline is hit at least as far out as its stroke reaches: with weight 10 and tolerance 2
    // the limit becomes 6. The negated comparison also replaces a NaN.
    double tol = tolerance;
    const double least = Half(DrawnLineWeight()) + 1;
    if (!(tol > least))
        tol = least;
    return Outline.HitTest(p, tol);
}

// Measures from the edge of the stroke, not its axis. With weight 10, a point 4 from the axis
// gives 4 - 6 = -2, which is returned as 0, as is NaN. The marks count only when an end is flagged
// and a style is set.
double kLnWrap::DistanceTo(const SPoint& p) const
{
    double d = Outline.DistanceTo(p) - (Half(DrawnLineWeight()) + 1);
    if ((AtStart() || AtStop()) && Terminator.Style != 0)
        d = std::min(d, Terminator.DistanceTo(p));
    return std::isnan(d) || d < 0 ? 0.0 : d;
}

// ---- text -------------------------------------------------------------------------

std::wstring kLnWrap::FormatLength(const DgmScale* scale) const
{
    // Rounds to whole units with halves toward zero, so 2.5 gives 2. Without a scale the bare
    // number is returned.
    const int32_t lu = RoundHalfTowardZero(SafeLength(Outline));
    return scale ? scale->FormatLu(lu) : std::to_wstring(lu);
}

// Keeps a dimension line's text equal to its length. The layout is dropped only when the string
// really changes, so repeated drawing keeps the cached one. Without a dc the unscaled number is
// stored.
void kLnWrap::RefreshDimensionText(SDC* dc)
{
    if (DimensionFlag != 1)
        return;
    ksText* t = GetTextElement();
    if (!t)
        return;
    const std::wstring s = FormatLength(dc ? &dc->GetScale() : nullptr);
    if (s != t->TheText) {
        t->SetText(s);
        t->InvalidateLayout();
    }
}

bool kLnWrap::Qry_TextPlacement(SDC* dc, WorldRect& box, double& angle)
{
    return PlaceText(dc, box, angle, true);
}

bool kLnWrap::PlaceText(SDC* dc, WorldRect& box, double& angle, bool terminatorAllowance)
{
    ksText* t = GetTextElement();
    if (!t || t->TheText.empty())
        return false;
    // Without a dc, or when measuring fails, the text counts as 1 by 1, so the caller still gets a
    // position.
    SIZE ext{1, 1};
    if (dc) {
        // The style has to be selected while measuring, because the extent depends on its font.
        kStyleSelector sel(*dc, GetStyle());
        if (!dc->GetTextExtentPoint32W(t->TheText, &ext))
            ext = SIZE{1, 1};
    }
    return PlaceTextFor(ext, box, angle, terminatorAllowance);
}

// Works out the text box from a measured size, without needing a dc. The box comes back unrotated
// around its centre, and the caller turns it by angle. It returns false, with box and angle
// untouched, when there is no text.
bool kLnWrap::PlaceTextFor(SIZE ext, WorldRect& box, double& angle, bool terminatorAllowance) const
{
    ksText* t = GetTextElement();
    if (!t || t->TheText.empty())
        return false;
    const int64_t cx = ext.cx, cy = ext.cy;
    int64_t W = cx, H = cy;
    // Margins add a fifth of the text height at each side, a tenth above and below, and 2 units
    // overall. Text of 100 by 20 becomes 110 by 26.
    if (t->MarginPts > 0) {
        W = cx + 2 * (20 * cy / 100) + 2;
        H = cy + 2 * (10 * cy / 100) + 2;
    }
    const int64_t d = (H + 1) / 2;
    angle = 0;
    const double L = SafeLength(Outline);
    const bool ends = AtStart() || AtStop();
    double b = 0;
    // The allowance for a mark is its width, but at most a quarter of the line: width 30 on a
    // length of 80 counts as 20.
    if (terminatorAllowance && ends && Terminator.Style != 0) {
        b = Terminator.WidthLu;
        if (L * 0.25 <= Terminator.WidthLu)
            b = L * 0.25;
    }
    // Distance from the axis to the text's centre that just clears the stroke: weight 4 and a text
    // height of 26 give 2 + 13 = 15.
    const double e = double(Half(DrawnLineWeight()) + d);
    double along = 0, offset = 0;
    // Positions 0 and 5 place the text at the start, 1 and 4 in the middle, the others at the end.
    // At the ends half the text width keeps it within the line, and half the mark allowance lifts
    // it off the arrowhead.
    switch (TextPosition) {
    case 0:
    case 5:
        along = double(W / 2);
        offset = e + b / 2;
        break;
    case 1:
    case 4: {
        along = L * 0.5;
        if (!ends || !terminatorAllowance) {
            offset = e;
        } else {
            // How far one mark reaches along the line: half its width for style 2, one and a half
            // widths for the other visible styles.
            const double h = Terminator.Style == 2 ? Terminator.WidthLu * 0.5
                             : Terminator.Style == 0 ? 0.0
                                                     : Terminator.WidthLu * 1.5;
            // Middle text is lifted only if it and two marks do not fit side by side. With mark
            // width 30, text width 110 and length 180, 2 x 45 + 110 = 200 does not fit, so the
            // offset grows from 15 to 30; at length 300 it stays 15.
            offset = (2 * h + double(W) >= L) ? e + b / 2 : e;
        }
        break;
    }
    default:
        along = L - double(W / 2);
        offset = e + b / 2;
        break;
    }
    // Positions above 2 repeat the others on the opposite side of the line, so 5 mirrors 0, 4
    // mirrors 1 and 3 mirrors 2.
    if (TextPosition > 2)
        offset = -offset;
    // The centre and the outline's direction there.
    double dir = 0;
    const SPoint c = Outline.GetPointAtDistanceAndOffset(along, offset, &dir);
    // A degenerate outline may have no usable direction; the text is then placed level.
    if (!std::isfinite(dir))
        dir = 0;
    // Rounded up, so a box of odd width is never narrower than its text: 111 gives 56 on each
    // side.
    const int64_t g = (W + 1) / 2;
    auto sat = [](int64_t v) {
        return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    };
    box.left = sat(c.x - g);
    box.right = sat(c.x + g);
    box.top = sat(c.y + d);
    box.bottom = sat(c.y - d);
    angle = UprightTextAngle(dir);
    return true;
}

// ---- drawing ----------------------------------------------------------------------

void kLnWrap::Draw(SDC& dc)
{
    kStyleSelector sel(dc, GetStyle());
    if (AtStart() || AtStop()) {
        Terminator.Draw(dc);
        // The line is cut back so that its stroke does not show at the tip. For width 40, style 2
        // stops at 20, where its triangle ends, and style 3 at 40, in its notch. Style 1 also
        // stops at 40, inside a head that reaches back 60. An end without a mark is not trimmed.
        const double t = Terminator.Style == 2 ? Terminator.WidthLu * 0.5
                         : Terminator.Style == 0 ? 0.0
                                                 : double(Terminator.WidthLu);
        Outline.DrawTrimmed(dc, AtStart() ? t : 0, AtStop() ? t : 0);
    } else {
        Outline.Draw(dc);
    }
    if (ksText* text = GetTextElement()) {
        // Comes before the placement, because the box depends on the string's measured width.
        RefreshDimensionText(&dc);
        WorldRect box;
        double angle = 0;
        if (!text->TheText.empty() && Qry_TextPlacement(&dc, box, angle))
            text->Layout(dc, box, angle);
    }
}

void kLnWrap::DrawSelection(SDC& dc)
{
    Outline.DrawSelection(dc);
    if (ksText* t = GetTextElement())
        if (const ksTextLayout* l = t->GetLayout())
            DrawQuadOutline(l->corners, dc);
}

void kLnWrap::DrawTracking(SDC& dc)
{
    Outline.DrawTracking(dc);
}

void kLnWrap::DrawDragFeedback(SDC& dc, int)
{
    if (DragTrackerOf(*this))
        DrawTracking(dc);
}

// ---- handles and drags ------------------------------------------------------------

void kLnWrap::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    // The outline's own handles (a chain of one segment keeps the chain's).
    Outline.AddHandles(dc, out);
}

// Starts a drag when the point meets a handle. The hit handle gives only a position, which the
// outline translates into the kind, index and angle that its MoveHandle needs later. If it does
// not recognise the position, no drag starts.
bool kLnWrap::Qry_HandleHit(const SPoint& point, SDC& dc)
{
    const CHandlePoint* h = FindHitHandle(point, &dc);
    if (!h)
        return false;
    int kind = 0, index = 0;
    double angle = 0;
    if (!Outline.FindHandle(h->position, &kind, &index, &angle))
        return false;
    GetStyle().BeginDrag(*this, GetExtent(dc, false), uint32_t(kind), point);
    if (ksDragTracker* t = DragTrackerOf(*this)) {
        // The scratch slots are plain 64-bit words: the index is widened with its sign and the
        // angle stored bit for bit. Readers must undo exactly these conversions.
        t->Scratch[0] = uint64_t(int64_t(index));
        t->Scratch[1] = std::bit_cast<uint64_t>(angle);
    }
    return true;
}

// Moves the whole shape or a single handle, depending on the tracker's kind, and does nothing
// without a tracker. The handle branch does not rebuild the marks; Ntfy_DragEnd does that.
void kLnWrap::DragTo(const SPoint& point)
{
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return;
    if (t->DragKind == uint32_t(LnWrapDrag::Move)) {
        FollowWholeDrag(*this, *t, point);
        return;
    }
    const int index = int(int64_t(t->Scratch[0]));
    const double angle = std::bit_cast<double>(t->Scratch[1]);
    Outline.MoveHandle(point, int(t->DragKind), index, angle);
    // The mirrored move applies only to real chains. GetBaseFigure hands back the segment of a
    // one-piece chain, so the cast fails there and no second handle moves.
    if (FlagWord & LnShapeFlag::SymmetricDrag)
        if (auto* chain = dynamic_cast<olPolyArc*>(GetBaseFigure()))
            chain->MoveMirroredHandle(point, int(t->DragKind), index, angle);
    // The tracker is fetched again after the handle moves, and the point is recorded only if it is
    // still there.
    if ((t = DragTrackerOf(*this)))
        t->LastPoint = point;
}

void kLnWrap::Ntfy_DragMove(event_mouse& event, kCmdMachine& machine)
{
    if (ksDragTracker* t = DragTrackerOf(*this)) {
        // Snapping comes first and the figure's own constraint second, so the constraint has the
        // last word on the event. Both have to precede the base class call, which carries on with
        // the adjusted event.
        SnapToGuides(event, *t, machine);
        kHandleDrag drag;
        drag.kind = int(t->DragKind);
        drag.index = int(int64_t(t->Scratch[0]));
        drag.angle = std::bit_cast<double>(t->Scratch[1]);
        drag.view = event.GetToolContext() ? event.GetToolContext()->dc : nullptr;
        Outline.Figure().ConstrainHandleDrag(drag, event);
    }
    kShape::Ntfy_DragMove(event, machine);
}

void kLnWrap::Ntfy_DragEnd(event_mouse& event, kCmdMachine& machine)
{
    {
        // The figure is told of the end, with the drag kind or 0 without a tracker, before the
        // base class handles it. The inner block keeps the tracker pointer from being used after
        // that call.
        const ksDragTracker* t = DragTrackerOf(*this);
        Outline.Figure().Ntfy_DragEnd(event.GetToolContext() ? event.GetToolContext()->dc : nullptr, event,
                                      t ? int(t->DragKind) : 0);
    }
    kShape::Ntfy_DragEnd(event, machine);
    Recalc();
}

// ---- creation gesture -------------------------------------------------------------

namespace {
// Raster mode 7 is the platform's XOR pen, so drawing the same outline twice restores the pixels
// beneath. That works only if the outline has not changed between the two calls.
void SelectXorAndDraw(SDC& dc, kLnWrap& shape)
{
    kStyle x;
    x.SetLineColorRGB(0xFFFFFF, 0);
    x.SetLinePattern(0);
    x.SetLineWeight(0);
    x.ClearFill();
    // The raster mode goes with the style: the selector applies what it is made with.
    x.SetRop2(7);
    x.SetBkMode(1);
    kStyleSelector sel(dc, x);
    shape.DrawCreationFeedback(dc);
}
} // namespace

void kLnWrap::DrawCreationFeedback(SDC& dc) { Outline.Figure().Draw(dc); }

// Feeds one mouse event to the figure being created. It returns 0 while the gesture goes on and
// nonzero once it is over or no tracker can be had. Bit 0 of the tracker's word tells whether
// drawing has started.
int kLnWrap::Ntfy_CreateMouse(event_mouse& event, kCmdMachine* machine)
{
    (void)machine;
    ksDrawTracker* t = dynamic_cast<ksDrawTracker*>(GetStyle().FindDrawTracker());
    if (!t)
        t = GetStyle().EnsureDrawTracker();
    if (!t)
        return 1;
    SDC* dc = event.GetToolContext() ? event.GetToolContext()->dc : nullptr;
    outlineFigure& f = Outline.Figure();
    int r = 0;
    if (t->Word & 1) {
        // A chain being drawn free-hand never snaps, also while it has its first piece only.
        const bool freeHand = dynamic_cast<olPolyArc*>(GetUnwrappedOutline()) && (event.keyFlags & 0x1);
        if (!freeHand)
            event.SnapToPoint(event.lastPoint);
        // Erases the previous feedback, so it must run before the figure takes the event and
        // changes. The new state is drawn below only while the gesture continues; a finished line
        // leaves no XOR picture behind.
        if (dc)
            SelectXorAndDraw(*dc, *this);
        r = f.Ntfy_CreateMouse(event, *t);
        if (r == 0 && dc)
            SelectXorAndDraw(*dc, *this);
    } else {
        r = f.Ntfy_CreateMouse(event, *t);
        // The event that starts the drawing has no earlier picture to erase, so the feedback is
        // drawn just once.
        if ((t->Word & 1) && dc)
            SelectXorAndDraw(*dc, *this);
    }
    // Marks are first built here, on the finished outline. The return also keeps the code below
    // from reading t after its tracker was removed.
    if (r != 0) {
        GetStyle().RemoveDrawTracker();
        Recalc();
        return r;
    }
    if (kToolContext* ctx = event.GetToolContext()) {
        const bool started = (t->Word & 1) != 0;
        FigureUi().ProposeCursor(*ctx, started ? kShapeCursor : uintptr_t(GetCursorId()), 5);
    }
    return 0;
}

// ---- queries ----------------------------------------------------------------------

int kLnWrap::GetContextMenuId(kEvent*, kCmdMachine*)
{
    const bool poly = dynamic_cast<olPolyArc*>(GetBaseFigure()) != nullptr;
    // The first menu is only for chains without visible marks. A chain of one segment counts as
    // its segment and gets the other menu.
    const bool noTerm = Terminator.Style == 0 || !(AtStart() || AtStop());
    return poly && noTerm ? 2611 : 2539;
}

std::wstring kLnWrap::Qry_DimensionString() const
{
    const outlineFigure* f = GetBaseFigure();
    return f ? f->GetDimensionString() : std::wstring();
}

int kLnWrap::GetTypeNameId() const
{
    return Outline.GetTypeNameId();
}

int kLnWrap::GetCursorId() const
{
    return Outline.GetCursor();
}

std::wstring kLnWrap::GetKindWord() const
{
    return Outline.GetKindWord();
}

void kLnWrap::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    if (Flags & LnWrapFlag::HighlighterPrompt)
        return;
    // A creation in progress takes precedence over a drag. Before drawing has started the outline
    // supplies its creation text, afterwards its normal status.
    if (const auto* t = dynamic_cast<const ksDrawTracker*>(GetStyle().FindDrawTracker())) {
        if (t->Word & 1)
            Outline.AppendStatusText(out, scale);
        else
            Outline.AppendCreateStatusText(out, scale);
        return;
    }
    if (const auto* t = dynamic_cast<const ksDragTracker*>(GetStyle().FindDragTracker())) {
        // Drag kinds 1 and 14 fall through to the general status text; the others describe the
        // dragged handle, using the index kept by Qry_HandleHit.
        if (t->DragKind != 1 && t->DragKind != 14) {
            Outline.AppendHandleStatusText(out, scale, int(t->DragKind), int(int64_t(t->Scratch[0])));
            return;
        }
    }
    Outline.AppendStatusText(out, scale);
}

int kLnWrap::GetPromptText(std::wstring& out) const
{
    // The flags override the outline's own prompt, and the dimension line wins if both are set.
    // With id 0 the method returns 0 and leaves out untouched.
    int id = Outline.GetPromptId();
    if (Flags & LnWrapFlag::DimensionLinePrompt)
        id = 5074;
    else if (Flags & LnWrapFlag::HighlighterPrompt)
        id = 5077;
    if (id == 0)
        return 0;
    out = LineString(id);
    return out.empty() ? 0 : 1;
}

void kLnWrap::Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                     std::vector<std::pair<uint32_t, uint32_t>>& flags) const
{
    kShape::Qry_EditableProperties(category, ids, flags);
    // Each pair is a flag group and a bit in it. The group 4 bits are offered for the symbol
    // category only, the symmetric drag for every category.
    if (category == L"Symbol") {
        flags.push_back({4, LnWrapFlag::LnSymbAxis});
        flags.push_back({4, LnWrapFlag::LnSymbStretch});
        flags.push_back({4, LnWrapFlag::LnSymbDrawAxis});
    }
    flags.push_back({1, LnShapeFlag::SymmetricDrag});
}

// Hands out the address of Flags itself, so a caller can change the bits in place. The pointer is
// good only as long as the shape exists; null asks for the group number alone.
int32_t kLnWrap::Qry_FlagGroup(uint32_t** word)
{
    if (word)
        *word = &Flags;
    return LnWrapFlag::kGroup;
}
