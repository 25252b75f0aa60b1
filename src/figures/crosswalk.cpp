/*
 * Keeps a crosswalk as an axis line, a width across it and four inset lengths, and builds the rest
 * from those. CalcEdges turns them into six corner points and two side lines, which hit testing,
 * bounds, handles and drawing then read, so a change to axis, width or insets has to be followed
 * by it. CalcInsetFractions keeps the insets as shares of half the axis length. Fitting to a
 * street rewrites axis, insets and the slants that shape the side ends when drawn. A static
 * initialiser at the end installs the hooks through which the owning shape reaches the figure.
 */
#include "figures/crosswalk.h"

#include <numbers>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "figures/cf_wrap.h"
#include "figures/figure_ui.h"
#include "figures/intersect.h"
#include "figures/wrap_outline.h"
#include "platform/archive/archive.h"
#include "shapes/cmd.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/matrix.h"
#include "shapes/shape_manager.h"
#include "shapes/style_elements.h"

// The 1 is the class schema for the serialization macro; the layout version that Serialize
// branches on is its own leading byte.
IMPLEMENT_SERIAL(cfCrossWalk, closedFigure, 1)

namespace {

constexpr double kCrosswalkHalfPi = 1.5707963267948966;
constexpr double kRadPerDegree = 0.017453293;
// No drawing walks more bars or hatch lines than this, whatever the stored lengths.
constexpr int64_t kMaxRepeats = 100000;

// GetRotation subtracts the line angle from kTwoPiModel, so a level axis would come out as a full
// turn; this brings it back to exactly 0.
double SnapFullTurn(double a)
{
    return (std::fabs(a) < kHalfDegree || std::fabs(a - kTwoPiModel) < kHalfDegree) ? 0.0 : a;
}

double IntoTurn(double a)
{
    if (!std::isfinite(a))
        return 0.0;
    // At most eight turns are added or removed, which bounds the work; an angle further out than
    // that stays outside the range. For example, -pi/2 becomes 3pi/2 after one step.
    for (int i = 0; i < 8 && a < 0; ++i)
        a += kTwoPiModel;
    for (int i = 0; i < 8 && a > kTwoPiModel; ++i)
        a -= kTwoPiModel;
    return SnapFullTurn(a);
}

int32_t RoundedLength(double v)
{
    // Taking the absolute value keeps a length positive even when the scale factor is negative.
    return RoundHalfTowardZero(std::fabs(v));
}

// Length of (v, 0) after the matrix, rounded.
int32_t TransformedLength(const Matrix& m, int32_t v)
{
    // Both ends go through the matrix and only their distance counts, so a translation in it drops
    // out.
    SPoint o(0, 0), e(v, 0);
    o.Transform(m);
    e.Transform(m);
    return RoundHalfTowardZero(SPoint::Distance(o, e));
}

// A segment, lengthened by w at both ends (nothing for a single point).
void Lengthen(SPoint& s, SPoint& e, double w)
{
    if (s == e)
        return;
    // A negative distance moves away from the target. By the time e moves, s has already shifted,
    // but along the same line, so the direction still holds apart from rounding.
    s.MoveToward(e, -w);
    e.MoveToward(s, -w);
}

double CrosswalkSegmentDistance(const SPoint& p, const SPoint& a, const SPoint& b)
{
    return SPoint::Distance(p, ClosestPointOnSegment(p, a, b));
}

// The polygon filled with the colour (the current brush when null; hollow for -1),
// outlined by the current pen or not at all.
void FillPolygon(SDC& dc, const SPoint* pts, int n, const COLORREF* fill, bool outline)
{
    // Pen, brush and m_brushColor are saved separately and put back at the end, so callers keep
    // the drawing state they had.
    SdcLogPen savedPen;
    dc.GetLogPen(savedPen);
    LOGBRUSH savedBrush;
    dc.GetLogBrush(savedBrush);
    const COLORREF savedBrushColour = dc.m_brushColor;
    if (!outline) {
        SdcLogPen none = savedPen;
        none.lopnColor = 0xFFFFFFFF;
        dc.SelectLogPen(none);
    }
    if (!fill) {
    } else if (*fill != 0xFFFFFFFF) {
        const COLORREF fillColour = *fill;
        LOGBRUSH b;
        b.lbStyle = BS_SOLID;
        b.lbColor = fillColour;
        b.lbHatch = 0;
        dc.m_brushColor = fillColour;
        dc.SelectLogBrush(b);
    } else {
        LOGBRUSH b;
        b.lbStyle = BS_HOLLOW;
        b.lbColor = 0;
        b.lbHatch = 0;
        dc.SelectLogBrush(b);
    }
    dc.DrawPolygon(pts, n);
    dc.m_brushColor = savedBrushColour;
    dc.SelectLogBrush(savedBrush);
    dc.SelectLogPen(savedPen);
}

// Clips the segment p-q to the convex quadrilateral; false when nothing is left.
bool ClipToQuad(const SPoint quad[4], double& x0, double& y0, double& x1, double& y1)
{
    // Orientation of the quad so that "inside" is the same side of every edge.
    double area = 0;
    // Twice the signed area by the shoelace sum, in double because products of two int32
    // coordinates overflow 32 bits.
    for (int i = 0; i < 4; ++i)
        area += double(quad[i].x) * quad[(i + 1) % 4].y - double(quad[(i + 1) % 4].x) * quad[i].y;
    if (area == 0)
        return false;
    const double sign = area > 0 ? 1.0 : -1.0;
    // t0 to t1 is the part of the segment still inside, as fractions of its length. For the square
    // (0,0)-(10,10) and a segment from (-5,5) to (15,5), the edges x=0 and x=10 narrow it to 0.25
    // and 0.75, which gives (0,5)-(10,5).
    double t0 = 0, t1 = 1;
    const double dx = x1 - x0, dy = y1 - y0;
    for (int i = 0; i < 4; ++i) {
        const SPoint& a = quad[i];
        const SPoint& b = quad[(i + 1) % 4];
        const double ex = double(b.x) - a.x, ey = double(b.y) - a.y;
        // Inside when sign * cross(e, p - a) >= 0.
        const double f0 = sign * (ex * (y0 - a.y) - ey * (x0 - a.x));
        const double fd = sign * (ex * dy - ey * dx);
        // Parallel to this edge: the whole segment is on one side, so it is either rejected or not
        // limited by this edge. This also avoids dividing by zero.
        if (fd == 0) {
            if (f0 < 0)
                return false;
            continue;
        }
        // A positive fd means the segment is entering across this edge, so t raises the start; a
        // negative one means it is leaving, so t lowers the end.
        const double t = -f0 / fd;
        if (fd > 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // The new start is held aside because the new end is still computed from the old x0 and y0.
    const double nx0 = x0 + t0 * dx, ny0 = y0 + t0 * dy;
    x1 = x0 + t1 * dx;
    y1 = y0 + t1 * dy;
    x0 = nx0;
    y0 = ny0;
    return true;
}

} // namespace

cfCrossWalk::cfCrossWalk(const olLn& axis, int32_t width) : m_axis(axis), m_width(width)
{
    CalcInsetFractions();
    CalcEdges();
}

// The base is default-constructed rather than copied, so the state closedFigure holds does not
// carry over.
cfCrossWalk::cfCrossWalk(const cfCrossWalk& o)
    : closedFigure(), style(o.style), m_axis(o.m_axis), m_width(o.m_width)
{
    std::copy(o.m_insets, o.m_insets + 4, m_insets);
    // A copy starts unfitted (slants and street id 0); exact copies go through the archive.
    CalcInsetFractions();
    CalcEdges();
}

void cfCrossWalk::CalcInsetFractions()
{
    // With an axis 200 long, an inset of 50 gives 0.5, and 1.0 means the corner is level with the
    // axis end. An axis without length gives 0 instead of a division by zero.
    const double half = m_axis.GetLength() * 0.5;
    for (int k = 0; k < 4; ++k)
        m_fractions[k] = half > 0 ? m_insets[k] / half : 0.0;
}

// The middles of the two sides, each m_width / 2 from the axis midpoint. The halving is in whole
// units, so a width of 101 puts them 50 away on either side.
void cfCrossWalk::MidSides(SPoint& p1, SPoint& p2) const
{
    const SPoint m = m_axis.GetMidPoint();
    const int32_t h = m_width / 2;
    p1 = m_axis.OffsetPerpendicular(m, double(h));
    p2 = m_axis.OffsetPerpendicular(m, -double(h));
}

// The line t runs across the crosswalk from p1 to p2, so offsets perpendicular to it run along the
// axis. Insets 0 and 2 reach toward the axis start, 1 and 3 toward its stop. The sides depend on
// the axis only through its midpoint and direction, not its length.
void cfCrossWalk::CalcEdges()
{
    SPoint p1, p2;
    MidSides(p1, p2);
    const olLn t(p1, p2);
    m_corners[0] = t.OffsetPerpendicular(p1, -double(m_insets[0]));
    m_corners[4] = t.OffsetPerpendicular(p1, double(m_insets[1]));
    m_corners[1] = t.OffsetPerpendicular(p2, -double(m_insets[2]));
    m_corners[3] = t.OffsetPerpendicular(p2, double(m_insets[3]));
    // With the side middles at 2 and 5, indices 0 to 5 walk once round the outline: start end, p2,
    // stop end, p1. Contains needs this order.
    m_corners[2] = p2;
    m_corners[5] = p1;
    m_left = olLn(m_corners[0], m_corners[4]);
    m_right = olLn(m_corners[1], m_corners[3]);
}

void cfCrossWalk::TrimToInsets()
{
    const SPoint m = m_axis.GetMidPoint();
    // The shorter inset wins at each end: insets 40, 60, 50, 30 leave an axis reaching 40 toward
    // the start and 30 toward the stop. An inset of 0 leaves that end at the midpoint. Corners and
    // sides are not rebuilt here.
    const int32_t a = std::min(m_insets[0], m_insets[2]);
    const int32_t b = std::min(m_insets[1], m_insets[3]);
    SPoint s = m, e = m;
    if (a != 0)
        s.MoveToward(m_axis.PtStart, a);
    if (b != 0)
        e.MoveToward(m_axis.PtStop, b);
    m_axis = olLn(s, e);
    CalcInsetFractions();
}

void cfCrossWalk::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // Fields are written in the order the loading branch reads them; a new field needs a
        // higher number here and a matching test there.
        SerializeByte(ar, 3);
        m_axis.Serialize(ar);
        ar << m_streetId << m_width << m_insets[0] << m_insets[1] << m_insets[2] << m_insets[3] << style;
        for (int16_t s : m_slants)
            ar << s;
        return;
    }
    // Layouts from 2 on carry the street id and from 3 on the slants; for older data both are
    // reset to 0, so nothing the object held before survives. Fractions and corners are not stored
    // but rebuilt at the end.
    const uint8_t schema = SerializeByte(ar, 0);
    m_axis.Serialize(ar);
    m_streetId = 0;
    if (schema >= 2)
        ar >> m_streetId;
    ar >> m_width >> m_insets[0] >> m_insets[1] >> m_insets[2] >> m_insets[3] >> style;
    for (int16_t& s : m_slants)
        s = 0;
    if (schema >= 3)
        for (int16_t& s : m_slants)
            ar >> s;
    CalcInsetFractions();
    CalcEdges();
}

bool cfCrossWalk::Contains(const SPoint& p) const
{
    if (SPoint::IsInPolygon(p, m_corners, 6))
        return true;
    // The second polygon goes through the axis ends, so the pointed areas where the axis reaches
    // past the line between two corners also count as inside.
    const SPoint hex[6] = {m_corners[0], m_axis.PtStart, m_corners[1], m_corners[3], m_axis.PtStop, m_corners[4]};
    return SPoint::IsInPolygon(p, hex, 6);
}

bool cfCrossWalk::HitTest(const SPoint& p, double tol) const
{
    // Tests the outline only; a point well inside the crosswalk does not hit.
    return m_left.HitTest(p, tol) || m_right.HitTest(p, tol) || olLn(m_corners[0], m_corners[1]).HitTest(p, tol) ||
           olLn(m_corners[3], m_corners[4]).HitTest(p, tol);
}

double cfCrossWalk::DistanceTo(const SPoint& p) const
{
    // Distance to the outline, so a point inside gets its distance to the nearest edge, not 0.
    return std::min({m_left.DistanceTo(p), m_right.DistanceTo(p), CrosswalkSegmentDistance(p, m_corners[0], m_corners[1]),
                     CrosswalkSegmentDistance(p, m_corners[3], m_corners[4])});
}

WorldRect cfCrossWalk::GetBoundRect() const
{
    // The rectangle is centred on the axis midpoint and can miss corners whose insets are uneven,
    // hence the widening. Corner 5 is left out because it lies between corners 0 and 4 as long as
    // the insets are not negative.
    std::unique_ptr<cfRect> r(ToRectangle());
    WorldRect b = r->GetBoundRect();
    auto widen = [&b](const SPoint& p) {
        b.left = std::min(b.left, p.x);
        b.right = std::max(b.right, p.x);
        b.bottom = std::min(b.bottom, p.y);
        b.top = std::max(b.top, p.y);
    };
    for (int i = 0; i < 5; ++i)
        widen(m_corners[i]);
    widen(m_axis.PtStart);
    widen(m_axis.PtStop);
    return b;
}

// The caller owns the returned rectangle.
cfRect* cfCrossWalk::ToRectangle() const
{
    const int32_t len = RoundHalfTowardZero(m_axis.GetLength());
    const int64_t insets = std::max(int64_t(m_insets[0]) + m_insets[1], int64_t(m_insets[2]) + m_insets[3]);
    // The longest of the axis and the two sides: with insets 60+70 and 50+90 and an axis of 120,
    // the width is 140. The sums are 64-bit and capped so that large insets cannot wrap.
    const int32_t w = insets >= len ? int32_t(std::min<int64_t>(insets, INT32_MAX)) : len;
    return new cfRect(m_axis.GetMidPoint(), w, m_width, kTwoPiModel - LineAngle(m_axis.PtStart, m_axis.PtStop));
}

double cfCrossWalk::GetRotation() const
{
    return SnapFullTurn(kTwoPiModel - LineAngle(m_axis.PtStart, m_axis.PtStop));
}

// The extent along the axis, unlike m_width, which lies across it. An axis of 101 with insets 1
// and 3 at 40 and 60 gives 2 * max(50, 40, 60) = 120.
int32_t cfCrossWalk::GetWidth() const
{
    const int32_t half = RoundHalfTowardZero(m_axis.GetLength()) / 2;
    return int32_t(std::min<int64_t>(2 * int64_t(std::max({half, m_insets[1], m_insets[3]})), INT32_MAX));
}

std::wstring cfCrossWalk::GetDimensionString(uint16_t pad) const
{
    wchar_t buf[96];
    // The width printed is m_width plus pad, not GetWidth; the rotation is in radians.
    std::swprintf(buf, 96, L"_width_=%d;_rotation_=%f", int(int64_t(m_width) + pad), GetRotation());
    return buf;
}

// Matches points exactly, with no tolerance. Kind 2 is the axis start, 3 its stop, 4 a side middle
// and 5 a corner; MoveHandle relies on the same numbers. Null outputs are skipped, and on false
// none is written.
bool cfCrossWalk::FindHandle(const SPoint& p, int* kind, int* index, double* angle) const
{
    int k = 0, i = 0;
    if (p == m_axis.PtStart) {
        k = 2;
        i = 0;
    } else if (p == m_axis.PtStop) {
        k = 3;
        i = 1;
    } else {
        bool found = false;
        // The side middles come last, so where an inset is 0 and a corner coincides with the
        // middle, the corner is found and can be pulled out again.
        for (int c : {0, 1, 3, 4, 2, 5})
            if (p == m_corners[c]) {
                k = (c == 2 || c == 5) ? 4 : 5;
                i = c;
                found = true;
                break;
            }
        if (!found)
            return false;
    }
    if (kind)
        *kind = k;
    if (index)
        *index = i;
    if (angle)
        *angle = 0.0;
    return true;
}

void cfCrossWalk::MoveHandle(const SPoint& p, int kind, int index, double)
{
    if (kind == 2 || kind == 3) {
        const olLn before = m_axis;
        m_axis.MoveHandle(p, kind, 0, 0.0);
        // An axis without length has no direction to build the sides from, so the move is undone.
        if (m_axis.PtStart == m_axis.PtStop) {
            m_axis = before;
            return;
        }
        // Moving an axis end squares the crosswalk again: all four insets become half the new
        // length, so an axis of 300 gives 150 each, whatever a fit or corner drag had set.
        const int32_t half = RoundHalfTowardZero(m_axis.GetLength() / 2);
        for (int32_t& v : m_insets)
            v = half;
        CalcInsetFractions();
        CalcEdges();
        return;
    }
    // Dragging a side middle changes the width while the opposite side stays put; s and e are the
    // ends of that fixed side.
    if (kind == 4 && (index == 2 || index == 5)) {
        const bool right = index == 2;
        const SPoint& s = right ? m_corners[0] : m_corners[1];
        const SPoint& e = right ? m_corners[4] : m_corners[3];
        const __int128 cross = CrossValue(s, e, p);
        // The pointer has crossed the fixed side, so the drag is ignored rather than turning the
        // crosswalk over.
        if (right ? cross < 0 : cross >= 0)
            return;
        // This must be a copy: s refers into m_corners, which CalcEdges overwrites.
        const SPoint keep = s;
        // The cross product divided by the side's length is the pointer's distance from the side's
        // line: 5000 over a side of 100 gives 50. A side without length falls back to the plain
        // distance to its point.
        const double d = std::fabs(olLn(s, e).GetLength() > 0 ? (double(CrossValue(s, e, p)) / SPoint::Distance(s, e))
                                                               : SPoint::Distance(s, p));
        m_width = std::max(RoundHalfTowardZero(d), m_dragMinWidth);
        CalcEdges();
        // CalcEdges widens evenly about the axis. Going from 100 to 140 moves both sides out by
        // 20, so the whole figure is shifted by 20 to return the fixed side to where it was.
        const SPoint now = right ? m_corners[0] : m_corners[1];
        const int32_t off[2] = {int32_t(int64_t(keep.x) - now.x), int32_t(int64_t(keep.y) - now.y)};
        Offset(off);
        return;
    }
    if (kind == 5) {
        SPoint p1, p2;
        MidSides(p1, p2);
        int k = -1;
        // Corner numbers follow the outline while insets are grouped by side, hence the mapping.
        switch (index) {
        case 0: k = 0; break;
        case 4: k = 1; break;
        case 1: k = 2; break;
        case 3: k = 3; break;
        default: return;
        }
        // Only the distance to the side middle is used, so the corner stays on its side's line
        // wherever the pointer strays.
        m_insets[k] = RoundHalfTowardZero(SPoint::Distance(p, k < 2 ? p1 : p2));
        CalcInsetFractions();
        CalcEdges();
    }
}

void cfCrossWalk::Transform(const Matrix& m)
{
    const SPoint s0 = m_axis.PtStart, e0 = m_axis.PtStop, l0 = m_left.GetMidPoint();
    auto left = [](const SPoint& s, const SPoint& e, const SPoint& l) {
        // Differences of int32 values need 33 bits and their products exceed 64, so the comparison
        // is done in 128 bits.
        return (__int128(l.y) - s.y) * (__int128(e.x) - s.x) > (__int128(e.y) - s.y) * (__int128(l.x) - s.x);
    };
    const bool before = left(s0, e0, l0);
    SPoint l1 = l0;
    l1.Transform(m);
    m_axis.Transform(m);
    const bool after = left(m_axis.PtStart, m_axis.PtStop, l1);
    m_width = TransformedLength(m, m_width);
    int32_t t[4];
    for (int k = 0; k < 4; ++k)
        t[k] = TransformedLength(m, m_insets[k]);
    // CalcEdges places p1 on a fixed side of the axis direction. If the matrix mirrors, the old
    // left side lands on the other side of the axis, so the two inset pairs trade places to stay
    // with their sides.
    if (before == after)
        std::copy(t, t + 4, m_insets);
    else {
        m_insets[2] = t[0];
        m_insets[3] = t[1];
        m_insets[0] = t[2];
        m_insets[1] = t[3];
    }
    CalcInsetFractions();
    CalcEdges();
}

void cfCrossWalk::Scale(const double& f)
{
    m_axis.Scale(f);
    // Lengths go through SPoint::Scale like the axis points do, so both follow the same scaling
    // rule.
    auto scaled = [&f](int32_t v) {
        SPoint p(v, 0);
        p.Scale(f);
        return RoundedLength(p.x);
    };
    m_width = scaled(m_width);
    for (int32_t& v : m_insets)
        v = scaled(v);
    CalcInsetFractions();
    CalcEdges();
}

void cfCrossWalk::Offset(const int32_t d[2])
{
    m_axis.Offset(d);
    CalcEdges();
}

void cfCrossWalk::RotateAbout(double angle, const SPoint& c)
{
    m_axis.RotateAbout(angle, c);
    CalcEdges();
}

void cfCrossWalk::MirrorAboutVertical(int32_t x)
{
    m_axis.MirrorAboutVertical(x);
    CalcEdges();
}

void cfCrossWalk::MirrorAboutHorizontal(int32_t y)
{
    m_axis.MirrorAboutHorizontal(y);
    CalcEdges();
}

void cfCrossWalk::SetFromDrag(const SPoint& a, const SPoint& b)
{
    if (a == b)
        return;  // a point-sized drag is undone: axis, insets and edges stay as they were
    // Half the drag length for each inset puts the corners level with the axis ends: points 300
    // apart give four insets of 150.
    const int32_t half = RoundHalfTowardZero(SPoint::Distance(a, b) / 2);
    for (int32_t& v : m_insets)
        v = half;
    CalcInsetFractions();
    m_axis = olLn(a, b);
    CalcEdges();
}

int cfCrossWalk::BarCount(double axisLength, double barWidth, double gap)
{
    // An axis of 1000 with bars of 100 and gaps of 150 gives 1000 / 250 = 4 bars. The negated
    // tests also reject NaN.
    const double pitch = barWidth + gap;
    if (!(barWidth > 0) || !(pitch > 0) || !std::isfinite(axisLength))
        return 0;
    return int(std::clamp<int64_t>(RoundHalfTowardZero(axisLength / pitch), 0, kMaxRepeats));
}

void cfCrossWalk::DrawBand(SDC& dc, int32_t penWidth) const
{
    bool small = true;
    for (int16_t s : m_slants)
        small = small && s >= -1 && s <= 1;
    // Half the pen width in whole units when no side is slanted.
    const double h = small ? double(penWidth / 2) : double(penWidth);
    // The fill is shortened along the axis to make room for the side strokes. With a length of
    // 1000 and a pen of 21 it is 990 when the slants are within one degree, otherwise 979. The
    // clamp keeps the conversion to int32 in range.
    const double height = std::trunc(m_axis.GetLength() - h);
    const cfRect band(m_axis.GetMidPoint(), m_width, int32_t(std::clamp(height, -2147483647.0, 2147483647.0)),
                      -LineAngle(m_axis.PtStart, m_axis.PtStop) - kCrosswalkHalfPi);
    FillPolygon(dc, band.Corners().pt, 4, nullptr, false);
}

void cfCrossWalk::DrawBars(SDC& dc) const
{
    const DgmScale& scale = dc.GetScale();
    const int32_t bw = scale.ReadLengthSetting(L"StreetDefaults", L"CrossWalkBarWidth", L"1 ft", m_width / 3);
    const int32_t gap = scale.ReadLengthSetting(L"StreetDefaults", L"CrossWalkBarGap", L"1.5 ft", m_width / 3);
    const double len = m_axis.GetLength();
    const int n = BarCount(len, bw, gap);
    const double pitch = double(bw) + gap;
    const double rot = IntoTurn(kCrosswalkHalfPi - LineAngle(m_axis.PtStart, m_axis.PtStop));
    for (int i = 0; i < n; ++i) {
        // Each bar is turned at the origin and then moved by its centre, m_width across the axis
        // and bw along it.
        cfRect bar(SPoint(0, 0), m_width, bw, rot);
        const WorldRect b = bar.GetBoundRect();
        const SPoint c = RectCenter(b);
        // Adding half a bar makes the first one begin at the axis start: with bars of 100 and gaps
        // of 150 the centres lie at 50, 300, 550 and so on.
        const SPoint at = m_axis.GetPointAtDistance(i * pitch + bw / 2.0);
        const int32_t d[2] = {int32_t(int64_t(at.x) - c.x), int32_t(int64_t(at.y) - c.y)};
        bar.Offset(d);
        // Filling with the pen colour makes the bars solid in the line's own colour.
        const COLORREF colour = dc.m_penColor;
        FillPolygon(dc, bar.Corners().pt, 4, &colour, true);
    }
}

void cfCrossWalk::DrawHatch(SDC& dc, int32_t penWidth) const
{
    const DgmScale& scale = dc.GetScale();
    const int32_t gap = scale.ReadLengthSetting(L"StreetDefaults", L"CrossWalkBarGap", L"1.5 ft", m_width / 3);
    // Spacing is measured along the axis, although the lines cross it at 45 degrees.
    const double p = double(gap) + penWidth;
    const double len = m_axis.GetLength();
    if (!(p > 0) || !(len > 0))
        return;
    // A wide band is also crossed by slanted lines that start beyond the axis ends, so the number
    // of extra lines grows with the width.
    const int64_t c = m_width / 4064;
    const int64_t n = RoundHalfTowardZero(len / p);
    // n + 2c + 8 is exactly the number of passes the loop makes: with c = 2 it runs from -6 to n +
    // 5, which is n + 12. Past the limit no hatch is drawn at all.
    if (n + 2 * c + 8 > kMaxRepeats)
        return;
    bool small = true;
    for (int16_t s : m_slants)
        small = small && s >= -1 && s <= 1;
    const double h = small ? double(penWidth / 2) : double(penWidth);
    const cfRect band(m_axis.GetMidPoint(), m_width, int32_t(std::clamp(std::trunc(len - h), -2147483647.0, 2147483647.0)),
                      -LineAngle(m_axis.PtStart, m_axis.PtStop) - kCrosswalkHalfPi);
    // The band's outline clips the lines (their pen ends included); each line is also
    // cut to the band, which keeps devices without a clip region right.
    const std::vector<SPoint> ring(band.Corners().pt, band.Corners().pt + 4);
    CRgn region;
    // RGN_AND narrows whatever clip is already in force, and RestoreDC at the end brings that one
    // back.
    const int saved = dc.CDC::SaveDC();
    if (RingToRegion(dc, ring, region))
        dc.SelectClipRgn(&region, RGN_AND);
    for (int64_t k = -(c + 4); k <= n + c + 3; ++k) {
        const SPoint q = m_axis.GetPointAtDistance(double(k) * p + penWidth / 2.0);
        // The line reaches m_width to both sides of q, so after the 45 degree turn it still spans
        // about 0.7 of the width each way, past the band's half width, before being cut.
        SPoint a = m_axis.OffsetPerpendicular(q, double(m_width));
        SPoint b = m_axis.OffsetPerpendicular(q, -double(m_width));
        a.RotateAbout(0.7853981633974483, q);
        b.RotateAbout(0.7853981633974483, q);
        double x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
        if (!ClipToQuad(band.Corners().pt, x0, y0, x1, y1))
            continue;
        dc.MoveTo(SPoint(RoundHalfTowardZero(x0), RoundHalfTowardZero(y0)));
        dc.LineTo(SPoint(RoundHalfTowardZero(x1), RoundHalfTowardZero(y1)));
    }
    dc.CDC::RestoreDC(saved);
}

void cfCrossWalk::Draw(SDC& dc)
{
    SdcLogPen pen;
    dc.GetLogPen(pen);
    const int32_t g = pen.lopnWidth.x;
    // The band goes first in each style that has one, or it would cover the sides, bars or hatch.
    // Other style values draw nothing.
    switch (style) {
    case 0:
        DrawBand(dc, g);
        if (pen.dashKind == 0) {
            for (const olLn* side : {&m_left, &m_right}) {
                // Slants 0 and 1 belong to the ends of the left side, 2 and 3 to the right. If the
                // slanted band cannot be drawn, the plain one takes its place.
                const int k = side == &m_left ? 0 : 2;
                if (!side->DrawBandSlanted(dc, m_slants[k], m_slants[k + 1]))
                    side->DrawAsBand(dc);
            }
        } else {
            m_left.Draw(dc);
            m_right.Draw(dc);
        }
        break;
    case 1:
        DrawBand(dc, g);
        DrawBars(dc);
        break;
    case 2: DrawBars(dc); break;
    case 3:
        DrawBand(dc, g);
        DrawHatch(dc, g);
        break;
    default: break;
    }
}

void cfCrossWalk::DrawSelection(SDC& dc)
{
    m_left.Draw(dc);
    m_right.Draw(dc);
    m_axis.Draw(dc);
    dc.MoveTo(m_corners[5]);
    dc.LineTo(m_corners[2]);
}

void cfCrossWalk::DrawTracking(SDC& dc)
{
    m_left.Draw(dc);
    m_right.Draw(dc);
}

int32_t cfCrossWalk::OneFoot(const DgmScale& scale)
{
    // Unit 2 stands for the foot here; a world unit one twelfth its size gives twelve times
    // unitsPerUnit.
    const double perFoot = scale.worldUnit == 2 ? 1.0 : DgmScale::WorldUnitSize(2) / DgmScale::WorldUnitSize(scale.worldUnit);
    return RoundHalfTowardZero(scale.unitsPerUnit * perFoot);
}

// ---- fitting

namespace {

int32_t StreetWidth(const StreetGeometry& s)
{
    int64_t w = 0;
    // The cap bounds the loop whatever count the street reports, and the 64-bit sum is clamped
    // only at the end.
    const int n = std::clamp(s.GetComponentCount(), 0, 4096);
    for (int i = 0; i < n; ++i)
        w += s.GetComponentWidth(i);
    return int32_t(std::clamp<int64_t>(w, 0, INT32_MAX));
}

// The crossing of the outline with the line, if any.
bool Crossing(const outlineFigure& outline, const olLn& line, SPoint& at)
{
    kSingleIntersectColl coll;
    IntersectWith(outline, line, coll, 0);
    if (!coll.found)
        return false;
    at = coll.point;
    return true;
}

} // namespace

bool cfCrossWalk::ClipBetweenStripes(const olLn& line, const outlineFigure& firstA, const outlineFigure& firstB,
                                     const outlineFigure& secondA, const outlineFigure& secondB, SPoint& a, SPoint& b,
                                     int16_t& slantA, int16_t& slantB) const
{
    SPoint pa, pb;
    // The B outlines give the crossing points and the A outlines the angles. Both ends must cross,
    // or the outputs stay untouched.
    if (!Crossing(firstB, line, pa) || !Crossing(secondB, line, pb))
        return false;
    const double w = GetWidth();
    const SPoint m = line.GetMidPoint();
    auto slant = [&](const outlineFigure& stripe, const SPoint& at, const SPoint& other) {
        const SPoint x1 = stripe.OffsetPerpendicular(at, -w), x2 = stripe.OffsetPerpendicular(at, w);
        // Of the two points perpendicular to the stripe, the one nearer the line's middle is
        // taken, so the angle is measured inward. It is the line's deviation from that
        // perpendicular: 0 for a square crossing, signed by the side it leans to, in whole
        // degrees.
        const SPoint c = SPoint::DistanceSquared(x1, m) > SPoint::DistanceSquared(x2, m) ? x2 : x1;
        const double t = AngleAtVertex(at, other, c);
        const double deg = (CrossValue(c, m, at) > 0 ? t : -t) / kRadPerDegree;
        return int16_t(std::clamp(RoundHalfTowardZero(deg), -32768, 32767));
    };
    slantA = slant(firstA, pa, pb);
    slantB = slant(secondA, pb, pa);
    a = pa;
    b = pb;
    return true;
}

void cfCrossWalk::ConformToStreet(const StreetGeometry& street)
{
    // Cleared first, so each early return below leaves the crosswalk marked as unfitted. The
    // recentring may already have happened by then.
    m_streetId = 0;
    for (int16_t& s : m_slants)
        s = 0;
    const outlineFigure* axis = street.GetAxis();
    if (!axis)
        return;
    const int32_t W = StreetWidth(street);
    {
        SPoint s = m_axis.PtStart, e = m_axis.PtStop;
        // Lengthened by the street's width so that an axis too short to reach the street's axis
        // still finds the crossing, onto which the midpoint is then moved.
        Lengthen(s, e, W);
        SPoint at;
        if (Crossing(*axis, olLn(s, e), at)) {
            const SPoint mid = m_axis.GetMidPoint();
            const int32_t d[2] = {int32_t(int64_t(at.x) - mid.x), int32_t(int64_t(at.y) - mid.y)};
            Offset(d);
        }
    }
    // The street is turned below, so a copy is used and the real one stays where it is.
    std::unique_ptr<StreetGeometry> clone(street.Clone());
    if (!clone)
        return;
    // S is taken after the recentring and is the pivot for both turning and turning back.
    const SPoint S = m_axis.PtStart;
    olLn ax = m_axis, lf = m_left, rt = m_right;
    const double r = LineAngle(m_axis.PtStart, m_axis.PtStop);
    for (olLn* l : {&ax, &lf, &rt}) {
        l->RotateAbout(r, S);
        // Removes the rounding left by the rotation; with the lines exactly level, positions along
        // them can be compared by x alone.
        l->PtStop.y = l->PtStart.y;
    }
    clone->RotateAbout(r, S);
    const int32_t W2 = StreetWidth(*clone);
    for (olLn* l : {&ax, &lf, &rt})
        Lengthen(l->PtStart, l->PtStop, W2);

    const int n = std::clamp(clone->GetComponentCount(), 0, 4096);
    // Finds the outermost two components that have stripes; the crosswalk is fitted between these,
    // and with fewer than two there is nothing to fit to.
    int first = -1, last = -1;
    const outlineFigure* o1 = nullptr;
    const outlineFigure* o2 = nullptr;
    for (int i = 0; i < n; ++i)
        if (clone->GetStripeOutlines(i, &o1, &o2)) {
            if (first < 0)
                first = i;
            last = i;
        }
    if (first < 0 || last == first)
        return;
    const outlineFigure *f1 = nullptr, *f2 = nullptr, *l1 = nullptr, *l2 = nullptr;
    clone->GetStripeOutlines(first, &f1, &f2);
    clone->GetStripeOutlines(last, &l1, &l2);
    if (!f1 || !f2 || !l1 || !l2 || !clone->GetAxis())
        return;
    // The start of the street's axis serves as the "not set" value for the points below; a result
    // equal to it abandons the fit.
    const SPoint marker = clone->GetAxis()->GetStartPoint();

    SPoint cf, cl;
    // A street may run either way past the crosswalk, so the stripe with the smaller x becomes the
    // near one. With cf.x = 500 and cl.x = 100 the last stripe is near.
    const bool firstCrosses = Crossing(*f2, ax, cf);
    const bool lastCrosses = Crossing(*l2, ax, cl);
    const bool firstNear = !firstCrosses || !lastCrosses || cl.x >= cf.x;
    const outlineFigure* nearA = firstNear ? f1 : l1;
    const outlineFigure* nearB = firstNear ? f2 : l2;
    const outlineFigure* farA = firstNear ? l1 : f1;
    const outlineFigure* farB = firstNear ? l2 : f2;

    SPoint L1 = marker, L2 = marker, R1 = marker, R2 = marker, A1 = marker, A2 = marker;
    int16_t sl[4] = {0, 0, 0, 0}, unused[2];
    if (!ClipBetweenStripes(lf, *nearA, *nearB, *farA, *farB, L1, L2, sl[0], sl[1]) ||
        !ClipBetweenStripes(rt, *nearA, *nearB, *farA, *farB, R1, R2, sl[2], sl[3]) ||
        !ClipBetweenStripes(ax, *nearA, *nearB, *farA, *farB, A1, A2, unused[0], unused[1]))
        return;
    for (const SPoint& p : {L1, L2, R1, R2, A1, A2})
        if (p == marker)
            return;

    // The axis covers only the stretch both sides share: sides from 100 to 500 and 120 to 480 give
    // 120 to 480.
    const olLn turned(SPoint(std::max(L1.x, R1.x), A1.y), SPoint(std::min(L2.x, R2.x), A2.y));
    m_axis = turned;
    if (r != 0)
        m_axis.RotateAbout(-r, S);

    // Insets are lengths, so they can be measured in the turned position and still hold after the
    // axis is turned back. In the same example the middle is at 300, so the left insets are 200
    // and the right ones 180.
    const SPoint mid = turned.GetMidPoint();
    const SPoint P1 = turned.OffsetPerpendicular(mid, m_width * 0.5);
    const SPoint P2 = turned.OffsetPerpendicular(mid, -m_width * 0.5);
    m_insets[0] = RoundHalfTowardZero(SPoint::Distance(P1, L1));
    m_insets[1] = RoundHalfTowardZero(SPoint::Distance(P1, L2));
    m_insets[2] = RoundHalfTowardZero(SPoint::Distance(P2, R1));
    m_insets[3] = RoundHalfTowardZero(SPoint::Distance(P2, R2));
    CalcInsetFractions();
    CalcEdges();
    std::copy(sl, sl + 4, m_slants);
    CalcEdges();
    // Set last, so the id is recorded only after a complete fit.
    m_streetId = street.GetId();
}

// The first street in the list under the axis midpoint wins. True means such a street was found,
// even if ConformToStreet gave up early.
bool cfCrossWalk::FitToStreet(const std::vector<StreetGeometry*>& streets)
{
    const SPoint mid = m_axis.GetMidPoint();
    for (StreetGeometry* s : streets)
        if (s && s->HitTest(mid, 0)) {
            ConformToStreet(*s);
            return true;
        }
    return false;
}

void cfCrossWalk::OnShapeDragEnd(bool snapToStreet, int dragKind, const std::vector<StreetGeometry*>& streets)
{
    // Kinds 4 and 5 are the side middle and corner handles; fitting after them would replace the
    // insets the user has just shaped.
    if (snapToStreet && dragKind != 4 && dragKind != 5)
        FitToStreet(streets);
    else
        CalcEdges();
}

int cfCrossWalk::Ntfy_CreateMouse(event_mouse& e, ksDrawTracker& t)
{
    if (t.Word && (e.kind == MouseKind::Move || e.kind == MouseKind::LeftUp)) {
        // The point is adjusted before the base class sees it. With Ctrl the direction from the
        // first point snaps to steps of 15 degrees, and both coordinates are marked as already
        // snapped.
        if (e.keyFlags & KeyFlag::Ctrl) {
            e.point = SnapTo15Degrees(e.point, t.First);
            e.snappedX = e.snappedY = 1;
        } else {
            e.SnapToPoint(t.First);
        }
    }
    return closedFigure::Ntfy_CreateMouse(e, t);
}

void cfCrossWalk::AddHandles(SDC& view, FigureHandles& handles) const
{
    m_axis.AddHandles(view, handles);
    const double l = LineAngle(m_axis.PtStart, m_axis.PtStop);
    // The test for 0 keeps a level axis at angle 0 instead of a full turn.
    const double a = l == 0 ? 0.0 : kTwoPiModel - l;
    const struct {
        // Arrows at the stop corners point along the axis, those at the start corners the opposite
        // way, and those at the side middles across it. The sums can pass a full turn, so IntoTurn
        // brings them back.
        int corner;
        double angle;
    } arrows[] = {{4, a}, {3, a}, {0, a + std::numbers::pi}, {1, a + std::numbers::pi}, {5, a + kCrosswalkHalfPi}, {2, a + kCrosswalkHalfPi + std::numbers::pi}};
    for (const auto& h : arrows) {
        const SPoint& p = m_corners[h.corner];
        handles.push_back(
            std::make_unique<CArrowHandlePoint>(p, p, IntoTurn(h.angle), 0, kCursorCross, 0, 3, view));
    }
}

void cfCrossWalk::ConstrainHandleDrag(kHandleDrag& drag, event_mouse& e)
{
    if (drag.kind == 2 || drag.kind == 3) {
        // The end that stays fixed is the reference for snapping.
        const SPoint ref = drag.kind == 2 ? m_axis.PtStop : m_axis.PtStart;
        if (e.keyFlags & KeyFlag::Ctrl) {
            e.point = SnapTo15Degrees(e.point, ref);
            e.snappedX = e.snappedY = 1;
        } else {
            e.SnapToPoint(ref);
        }
    }
    const SDC* view = drag.view ? drag.view : (e.GetToolContext() ? e.GetToolContext()->dc : nullptr);
    if (view)
        drag.minWidth = OneFoot(view->GetScale());
    // MoveHandle reads this floor when a side middle is dragged, so it has to be set before the
    // move. Without a view the minimum already in the drag is kept.
    m_dragMinWidth = drag.minWidth;
}

namespace {

// The streets among the layer's shapes, in layer order.
std::vector<StreetGeometry*> StreetsOf(kShapeManager* layer)
{
    // The pointers are borrowed from the layer; a null layer gives an empty list, and fitting then
    // finds nothing.
    std::vector<StreetGeometry*> streets;
    if (layer)
        for (kShape* s : layer->Shapes())
            if (auto* street = dynamic_cast<StreetGeometry*>(s))
                streets.push_back(street);
    return streets;
}

} // namespace

int cfCrossWalk::Ntfy_Command(const kCmd* done, kShapeManager* layer, kShape* owner)
{
    const auto* wrap = dynamic_cast<const kCfWrap*>(owner);
    // Refits only after a rotate command on an owner with the snap flag. A null owner or command
    // fails its cast and returns 0.
    if (!wrap || !(wrap->Flags & CfWrapFlag::SnapToStreetBdr) || !dynamic_cast<const kCmdRotate*>(done))
        return 0;
    return FitToStreet(StreetsOf(layer)) ? 1 : 0;
}

namespace {

// What the wrapped-figure shape does with the crosswalk it owns.
const bool g_crosswalkOpsInstalled = [] {
    // Runs during static initialisation; the bool exists only to trigger it. Apart from
    // isCrosswalk, the hooks cast without checking, so callers must pass a figure for which
    // isCrosswalk is true.
    CrosswalkOps& ops = CrosswalkOps::Get();
    ops.isCrosswalk = [](const closedFigure& f) { return dynamic_cast<const cfCrossWalk*>(&f) != nullptr; };
    ops.cycleStyle = [](closedFigure& f) { static_cast<cfCrossWalk&>(f).NextStyle(); };
    ops.fitToStreet = [](closedFigure& f, kShapeManager* layer) {
        static_cast<cfCrossWalk&>(f).FitToStreet(StreetsOf(layer));
    };
    ops.calcEdges = [](closedFigure& f) { static_cast<cfCrossWalk&>(f).CalcEdges(); };
    ops.setWidth = [](closedFigure& f, int32_t width) { static_cast<cfCrossWalk&>(f).SetWidth(width); };
    ops.shapeDragEnd = [](closedFigure& f, kShapeManager* layer, uint32_t dragKind, bool snapToStreet) {
        static_cast<cfCrossWalk&>(f).OnShapeDragEnd(snapToStreet, int(dragKind), StreetsOf(layer));
    };
    ops.axisEnds = [](const closedFigure& f, SPoint& start, SPoint& end) {
        const olLn& axis = static_cast<const cfCrossWalk&>(f).Axis();
        start = axis.GetStartPoint();
        end = axis.GetEndPoint();
        return true;
    };
    return true;
}();

} // namespace
