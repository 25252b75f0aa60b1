// kLnParking: archive, stall layout, drawing, the stall angle handle, commands and the
// geometric operations (mirrors turn the stalls over as a mirroring matrix does).
#include "lines/parking.h"

#include <numbers>
#include <algorithm>
#include <cmath>

#include "core/res_string.h"
#include "core/text_util.h"
#include "figures/figure_ui.h"
#include "figures/ol_arc.h"
#include "platform/archive/archive.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/matrix.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"

IMPLEMENT_SERIAL(kLnParking, kLnWrap, 1)

namespace {


// The sign tells which side of the line from s to e the point p lies on: for s (0,0), e (10,0) and
// p (0,5) it is -50, so left is negative. Coordinates are widened to double before subtracting,
// which avoids integer overflow.
double Cross(const SPoint& p, const SPoint& s, const SPoint& e)
{
    return (double(p.x) - s.x) * (double(e.y) - s.y) - (double(p.y) - s.y) * (double(e.x) - s.x);
}

int Sign(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// A length in world units of the scale for `count` of the unit kind, halves away.
int32_t UnitLength(const DgmScale& s, int kind, double count)
{
    const double size = DgmScale::WorldUnitSize(s.worldUnit);
    if (!(size > 0))
        return 0;
    return RoundHalfAwayFromZero(double(s.unitsPerUnit) * DgmScale::WorldUnitSize(kind) / size * count);
}

// Takes the scale of the tool's drawing context first, then that of the command machine's owner,
// and a default scale when neither is there.
DgmScale ParkingScaleOf(kToolContext* ctx, kCmdMachine& m)
{
    if (ctx && ctx->dc)
        return ctx->dc->GetScale();
    if (auto* svc = dynamic_cast<kDrawingServices*>(m.GetOwner()); svc && svc->GetDrawingScale())
        return *svc->GetDrawingScale();
    return DgmScale{};
}

} // namespace

// ---- construction -------------------------------------------------------------------

kLnParking::kLnParking() = default;

kLnParking::kLnParking(const SPoint& start, const SPoint& stop, int32_t stallWidth, int32_t stallLength,
                       const SPoint& centre)
    : kLnWrap(start, stop, centre), StallWidth(stallWidth), StallLength(stallLength), StallAngle(kSquare)
{
    LayoutStalls();
}

// The stall lines are not copied but laid out again, which has to wait until the outline and the
// stall fields are in place.
kLnParking::kLnParking(const kLnParking& o) : kLnWrap()
{
    CopyFrom(o);
    StallWidth = o.StallWidth;
    StallLength = o.StallLength;
    StallAngle = o.StallAngle;
    StallStyle = o.StallStyle;
    LayoutStalls();
}

// ---- archive ------------------------------------------------------------------------

void kLnParking::Serialize(CArchive& ar)
{
    SerializeByte(ar, kSchema);
    kLnWrap::Serialize(ar);
    // The four fields must be read in the order they are written. The stall lines are derived and
    // stay out of the archive.
    if (ar.IsStoring()) {
        ar << StallWidth << StallLength << StallAngle << StallStyle;
        return;
    }
    ar >> StallWidth >> StallLength >> StallAngle >> StallStyle;
    // A non-finite angle would spread through the trigonometry into the stall ends, so it falls
    // back to the square one.
    if (!std::isfinite(StallAngle))
        StallAngle = kSquare;
    StallLines.clear();
    LayoutStalls();
}

// ---- layout -------------------------------------------------------------------------

double kLnParking::DirectionAt(double t) const
{
    // A straight base has one direction, so t is not used. The result is in radians and, on a
    // curve, can fall below -pi; callers normalize the sum or difference they form with it.
    const outlineFigure* base = GetBaseFigure();
    if (base && base->IsStraight()) {
        const SPoint s = Outline.GetStartPoint(), e = Outline.GetEndPoint();
        return std::atan2(double(e.y) - s.y, double(e.x) - s.x);
    }
    // The left normal far out gives the direction to a fine angle.
    const SPoint b = Outline.GetPointAtDistance(t);
    // Points have whole coordinates, so the offset sets the precision: half a unit of rounding is
    // about 0.05 radian at distance 10 but under a millionth at this distance.
    const SPoint left = Outline.OffsetPerpendicular(b, 1000000.0);
    return std::atan2(double(left.y) - b.y, double(left.x) - b.x) - std::numbers::pi / 2;
}

// Lays the stall out along the x axis from its base point, then turns it by the base's direction
// plus StallAngle. The stored angle is thus relative to the line, and moving or turning the line
// leaves it unchanged.
SPoint kLnParking::StallEnd(double t, int32_t length) const
{
    const SPoint b = Outline.GetPointAtDistance(t);
    const double a = DirectionAt(t);
    SPoint end(SaturatingAdd(b.x, RoundHalfAwayFromZero(double(length))), b.y);
    const double turn = NormalizeAngle(a + StallAngle, 3);
    end.RotateAbout(turn, b);
    return end;
}

// The end of an imaginary stall at half the length, which need not match a laid-out one. The angle
// handle sits here, and the mirror check uses it to tell the side of the stalls.
SPoint kLnParking::MidStallEnd() const
{
    const double L = Outline.GetLength();
    return StallEnd(std::isfinite(L) ? L / 2 : 0.0, StallLength);
}

// Derives StallLines from the outline, the width, the length and the angle, so it must run again
// after a change to any of them. The lines hold absolute points and do not follow the outline by
// themselves.
void kLnParking::LayoutStalls()
{
    StallLines.clear();
    const double len = Outline.GetLength();
    const int64_t L = std::isfinite(len) ? RoundHalfAwayFromZero(len) : 0;
    // Also keeps the division below from dividing by zero.
    if (StallWidth < 1)
        return;
    // One more line than whole stalls: length 1000 and width 300 give 4 lines, at 0, 300, 600 and
    // 900, and the last 100 stays without a stall. Under two lines there is no complete stall, and
    // the list stays empty.
    const int64_t n = std::min<int64_t>(L / StallWidth + 1, kMaxStalls);
    if (n <= 1)
        return;
    StallLines.reserve(size_t(n));
    for (int64_t i = 0; i < n; ++i) {
        const double t = double(i) * StallWidth;
        StallLines.emplace_back(Outline.GetPointAtDistance(t), StallEnd(t, StallLength));
    }
}

int kLnParking::StallRotationDegrees() const
{
    // The factor is radians per degree. The branches below fold the angle into the slant away from
    // square, so 60, 120, 240 and 300 degrees all give 30.
    int d = RoundHalfAwayFromZero(StallAngle / 0.017453293);
    if (d == 360)
        d = 0;
    if (d >= 1 && d <= 89)
        return 90 - d;
    if (d >= 91 && d <= 179)
        return d - 90;
    if (d >= 181 && d <= 269)
        return 270 - d;
    if (d >= 271 && d <= 359)
        return d - 270;
    if (d == 180)
        return 90;
    return 0;
}

// ---- drawing ------------------------------------------------------------------------

void kLnParking::DrawStalls(SDC& dc)
{
    // Style 2 draws just a T at the far end of each line; other styles draw the lines in full.
    if (StallStyle != 2) {
        for (olLn& s : StallLines)
            s.Draw(dc);
        return;
    }
    const int32_t c = UnitLength(dc.GetScale(), 4, 6.0);
    // The stem is the last c units of the line: length 200 and c 12 start it at 188, with a bar
    // reaching 12 to each side. A stall shorter than c has its stem start at the base.
    const int32_t e = std::max<int32_t>(0, StallLength - c);
    for (olLn& s : StallLines) {
        SPoint p1 = s.PtStart;
        p1.MoveToward(s.PtStop, double(e));
        const SPoint p2 = s.PtStop;
        dc.MoveTo(p1);
        dc.LineTo(p2);
        const olLn stem(p1, p2);
        dc.MoveTo(stem.OffsetPerpendicular(p2, double(c)));
        dc.LineTo(stem.OffsetPerpendicular(p2, -double(c)));
    }
}

void kLnParking::Draw(SDC& dc)
{
    kStyleSelector sel(dc, GetStyle());
    DrawStalls(dc);
    // A line too short for one stall, or with no usable width, still shows as its plain outline.
    if (StallLines.empty()) {
        Outline.Draw(dc);
        return;
    }
    // The base stops at the last stall line instead of running on to the outline's end; passing it
    // through the outline's midpoint keeps the curve.
    olArc base(Outline.GetStartPoint(), StallLines.back().PtStart);
    base.SetThroughPoint(Outline.GetMidPoint());
    base.Draw(dc);
}

// Shows the whole outline, with the part Draw leaves off, and a line from its middle to the angle
// handle.
void kLnParking::DrawSelection(SDC& dc)
{
    dc.MoveTo(Outline.GetMidPoint());
    dc.LineTo(MidStallEnd());
    DrawStalls(dc);
    Outline.Draw(dc);
}

void kLnParking::DrawTracking(SDC& dc) { DrawSelection(dc); }

// The band shows the stalls of the line as it stands, so the erase matches the draw.
void kLnParking::DrawCreationFeedback(SDC& dc)
{
    LayoutStalls();
    DrawTracking(dc);
}

// ---- geometry -----------------------------------------------------------------------

void kLnParking::FollowMirror(const SPoint& s0, const SPoint& e0, const SPoint& p0, const SPoint& p1)
{
    // Expects the outline already moved, with s0, e0 and p0 from before and p1 the old stall end
    // carried through the same operation. If p1 is on the other side of the new line, the stalls
    // turn half round: for a line from (0,0) to (10,0) mirrored about y 0, an end at (5,4) goes to
    // (5,-4), and a quarter turn becomes three quarters.
    const SPoint s1 = Outline.GetStartPoint(), e1 = Outline.GetEndPoint();
    if (Sign(Cross(p0, s0, e0)) != Sign(Cross(p1, s1, e1)))
        StallAngle = NormalizeAngle(StallAngle + std::numbers::pi, 3);
}

void kLnParking::Transform(const Matrix& m)
{
    // Must be taken before the base class moves the outline, since MidStallEnd reads it.
    const SPoint s0 = Outline.GetStartPoint(), e0 = Outline.GetEndPoint(), p0 = MidStallEnd();
    SPoint p1 = p0;
    p1.Transform(m);
    kLnWrap::Transform(m);
    FollowMirror(s0, e0, p0, p1);
    // The lengths follow the matrix's scale along x.
    auto scaled = [&](int32_t v) {
        // Measuring between two mapped points cancels the matrix's translation: doubling x and
        // moving by 100 takes 0 and 50 to 100 and 200, so a length of 50 becomes 100.
        SPoint a(0, 0), b(v, 0);
        a.Transform(m);
        b.Transform(m);
        return RoundHalfAwayFromZero(SPoint::Distance(a, b));
    };
    StallLength = scaled(StallLength);
    StallWidth = scaled(StallWidth);
    LayoutStalls();
}

void kLnParking::MirrorAboutVertical(int32_t x)
{
    const SPoint s0 = Outline.GetStartPoint(), e0 = Outline.GetEndPoint(), p0 = MidStallEnd();
    // The reflection is 2x - p0.x, so 130 about 100 gives 70. It is worked out in 64 bits and
    // clamped because doubling x can overflow 32.
    const SPoint p1(int32_t(std::clamp<int64_t>(2 * int64_t(x) - p0.x, INT32_MIN, INT32_MAX)), p0.y);
    kLnWrap::MirrorAboutVertical(x);
    FollowMirror(s0, e0, p0, p1);
    LayoutStalls();
}

void kLnParking::MirrorAboutHorizontal(int32_t y)
{
    const SPoint s0 = Outline.GetStartPoint(), e0 = Outline.GetEndPoint(), p0 = MidStallEnd();
    const SPoint p1(p0.x, int32_t(std::clamp<int64_t>(2 * int64_t(y) - p0.y, INT32_MIN, INT32_MAX)));
    kLnWrap::MirrorAboutHorizontal(y);
    FollowMirror(s0, e0, p0, p1);
    LayoutStalls();
}

// The absolute factor keeps the stall sizes from turning negative, and a non-finite one leaves
// them unchanged. A width rounded down to 0 leaves no stall lines.
void kLnParking::Scale(double factor)
{
    kLnWrap::Scale(factor);
    const double f = std::isfinite(factor) ? std::fabs(factor) : 1.0;
    StallLength = RoundHalfAwayFromZero(StallLength * f);
    StallWidth = RoundHalfAwayFromZero(StallWidth * f);
    LayoutStalls();
}

void kLnParking::Offset(int32_t dx, int32_t dy)
{
    kLnWrap::Offset(dx, dy);
    LayoutStalls();
}

void kLnParking::RotateAbout(double angle, const SPoint& centre)
{
    kLnWrap::RotateAbout(angle, centre);
    LayoutStalls();
}

// Only the far ends are added, because the near ends lie on the outline. The y axis points up, so
// top takes the larger values.
WorldRect kLnParking::GetBounds() const
{
    WorldRect r = Outline.GetBoundRect();
    for (const olLn& s : StallLines) {
        r.left = std::min(r.left, s.PtStop.x);
        r.right = std::max(r.right, s.PtStop.x);
        r.top = std::max(r.top, s.PtStop.y);
        r.bottom = std::min(r.bottom, s.PtStop.y);
    }
    return r;
}

bool kLnParking::HitTest(const SPoint& p, int tolerance) const
{
    if (kLnWrap::HitTest(p, tolerance))
        return true;
    // A thick line can be hit across its drawn width even when the tolerance is smaller.
    const double t = std::max(tolerance, DrawnLineWeight() / 2 + 1);
    for (const olLn& s : StallLines)
        if (s.HitTest(p, t))
            return true;
    return false;
}

double kLnParking::DistanceTo(const SPoint& p) const
{
    double d = kLnWrap::DistanceTo(p);
    for (const olLn& s : StallLines)
        d = std::min(d, s.DistanceTo(p));
    return d;
}

// ---- handles and drags --------------------------------------------------------------

void kLnParking::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    kLnWrap::BuildHandles(dc, out);
    const SPoint m = MidStallEnd();
    // Qry_HandleHit recognizes this handle by its position alone, so both must take it from
    // MidStallEnd.
    out.push_back(std::make_unique<CCircleHandlePoint>(m, m, -1, kCursorCross, 3, 0, dc, -1));
}

bool kLnParking::Qry_HandleHit(const SPoint& point, SDC& dc)
{
    const CHandlePoint* h = FindHitHandle(point, &dc);
    if (!h)
        return false;
    if (h->position == MidStallEnd()) {
        GetStyle().BeginDrag(*this, GetExtent(dc, false), kAngleDrag, point);
        ksDragTracker* t = DragTrackerOf(*this);
        if (!t)
            return false;
        // The tracker exists only once BeginDrag has run, so the centre is set afterwards.
        t->Centre = Outline.GetMidPoint();
        return true;
    }
    return kLnWrap::Qry_HandleHit(point, dc);
}

void kLnParking::DragTo(const SPoint& point)
{
    ksDragTracker* t = DragTrackerOf(*this);
    if (t && t->DragKind == uint32_t(kAngleDrag)) {
        const double L = Outline.GetLength();
        const double half = std::isfinite(L) ? L / 2 : 0.0;
        const SPoint m = Outline.GetPointAtDistance(half);
        const double a = DirectionAt(half);
        const double toPoint = std::atan2(double(point.y) - m.y, double(point.x) - m.x);
        // The pointer's direction from the middle of the line, less the line's own, is the stall
        // angle. On a line heading along x, a pointer equally far right and up gives 45 degrees
        // before snapping.
        StallAngle = SnapRotationAngle(NormalizeAngle(toPoint - a, 3));
        // Snapping can round up to a full turn, which is stored as 0.
        if (StallAngle >= kTwoPiModel - 1e-12)
            StallAngle = 0.0;
        t->LastPoint = point;
    } else {
        kLnWrap::DragTo(point);
    }
    // Needed for the other drags too, as they can change the outline.
    LayoutStalls();
}

void kLnParking::Ntfy_DragEnd(event_mouse& e, kCmdMachine& m)
{
    kLnWrap::Ntfy_DragEnd(e, m);
    LayoutStalls();
}

int kLnParking::Ntfy_CreateMouse(event_mouse& e, kCmdMachine* m)
{
    // A right click or Escape abandons the gesture: the line shape erases the band and
    // gives the capture back; the answer is 1 whatever it says.
    const bool abandon = e.kind == MouseKind::RightUp || e.kind == 23;
    const int r = kLnWrap::Ntfy_CreateMouse(e, m);
    LayoutStalls();
    return abandon ? 1 : r;
}

// ---- commands -----------------------------------------------------------------------

void kLnParking::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    kLnWrap::AppendStatusText(out, scale);
    int d = RoundHalfAwayFromZero(StallAngle / 0.017453293);
    // Stalls at 0 degrees, or rounding to 360, add nothing to the line's own text.
    if (d % 360 == 0)
        return;
    out += L", " + GlobalUtil::FormatPlaceholders(LoadResString(5567), {std::to_wstring(StallRotationDegrees())});
}

int kLnParking::GetPromptText(std::wstring& out) const
{
    out = LoadResString(5084);
    return 1;
}

void kLnParking::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    if (e.command == 33350) {
        m.AddCommand(new kCmdEditStyle(m.GetOwner(), m.GetPath(), LoadResString(5815), {1021}));
        return;
    }
    kShape::Ntfy_event(e, m);
}

void kLnParking::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    // A right click ends here even without a tool context; then no menu is shown.
    if (e.kind == MouseKind::RightUp) {
        if (kToolContext* ctx = e.GetToolContext())
            FigureUi().ShowContextMenu(*ctx, 2536, {}, e.point);
        return;
    }
    kLnWrap::Ntfy_mouse(e, m);
}

void kLnParking::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    const bool next = GlobalUtil::EqualsNoCase(e.command, L"NEXTSTALLSTYLE");
    const bool length = GlobalUtil::EqualsNoCase(e.command, L"STALLLENGTHCHANGE");
    const bool width = GlobalUtil::EqualsNoCase(e.command, L"STALLWIDTHCHANGE");
    if (!next && !length && !width) {
        kLnWrap::Exec_Command(e, m);
        return;
    }
    // The snapshot is taken before anything changes, and without one the command is dropped, since
    // it could not be recorded.
    std::unique_ptr<ShapeMemBlock> snap = SaveBodyToMemory();
    if (!snap || snap->empty())
        return;
    kToolContext* ctx = e.GetToolContext();
    // Invalidated here and again after the layout, so that both the old and the new area are
    // repainted.
    InvalidateArea(ctx);
    if (next) {
        // The styles cycle 0, 1, 2, 0. Entering 1 swaps the sizes, and returning to 0 swaps them
        // only if the length is the smaller: width 90 and length 180 become 180 and 90 for styles
        // 1 and 2, then 90 and 180 again.
        if (StallStyle == 0) {
            StallStyle = 1;
            std::swap(StallWidth, StallLength);
        } else if (StallStyle == 1) {
            StallStyle = 2;
        } else {
            StallStyle = 0;
            if (StallLength < StallWidth)
                std::swap(StallWidth, StallLength);
        }
    } else {
        const int32_t foot = UnitLength(ParkingScaleOf(ctx, m), 2, 1.0);
        // One unit of the scale is the least size accepted, so zero or negative input ends up
        // there: with foot 12, an input of 5 gives 12.
        const int32_t v = e.number1 <= foot ? foot : e.number1;
        (length ? StallLength : StallWidth) = v;
    }
    LayoutStalls();
    InvalidateArea(ctx);
    // The command takes over the snapshot of the body from before the change; the shape itself
    // already has the new state.
    m.AddCommand(new kCmdMorphPosition(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5535)));
}
