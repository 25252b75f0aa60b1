// The straight line figure.
#include <numbers>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"
#include "shapes/figure.h"
#include "shapes/k_rect.h"
#include "shapes/matrix.h"

IMPLEMENT_SERIAL(olLn, outlineFigure, 1)

namespace {


// Fills the polygon in the pen colour, without an outline of its own.
void FillInPenColour(SDC& dc, const SPoint* pts, int n)
{
    // Pen, brush and the two brush fields are saved separately, because the fill below changes the
    // context and the caller's drawing state has to survive it.
    SdcLogPen savedPen;
    dc.GetLogPen(savedPen);
    LOGBRUSH savedBrush;
    dc.GetLogBrush(savedBrush);
    const COLORREF savedBrushColour = dc.m_brushColor;
    const uint32_t savedPattern = dc.m_brushPattern;

    SdcLogPen pen = savedPen;
    pen.lopnStyle = PS_SOLID;
    pen.lopnWidth = POINT{0, 0};
    pen.dashKind = 0;
    dc.SelectLogPen(pen);
    LOGBRUSH fill;
    fill.lbStyle = BS_SOLID;
    fill.lbColor = savedPen.lopnColor;
    fill.lbHatch = 0;
    dc.m_brushColor = savedPen.lopnColor;
    dc.SelectLogBrush(fill);
    dc.DrawPolygon(pts, n);

    // The colour and pattern fields go back before the brush is selected, the same order in which
    // the fill set them up.
    dc.m_brushColor = savedBrushColour;
    dc.m_brushPattern = savedPattern;
    dc.SelectLogBrush(savedBrush);
    dc.SelectLogPen(savedPen);
}

int32_t PenWidth(SDC& dc)
{
    SdcLogPen p;
    dc.GetLogPen(p);
    return p.lopnWidth.x;
}

} // namespace

void olLn::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    if (ar.IsStoring()) {
        PtStart.Store(ar);
        PtStop.Store(ar);
    } else {
        PtStart.Load(ar);
        PtStop.Load(ar);
    }
}

double olLn::DistanceTo(const SPoint& p) const
{
    return SPoint::Distance(p, ClosestPointOnSegment(p, PtStart, PtStop));
}

bool olLn::HitTest(const SPoint& p, double tol) const
{
    // The negated test rejects NaN as well as a negative tolerance.
    if (!(tol >= 0))
        return false;
    // A cheap box test comes before the exact distance. Rounding the margin up, 2.5 to 3, means
    // the box cannot reject a point that is within tolerance.
    const double g = std::ceil(tol);
    if (double(p.x) < std::min(PtStart.x, PtStop.x) - g || double(p.x) > std::max(PtStart.x, PtStop.x) + g ||
        double(p.y) < std::min(PtStart.y, PtStop.y) - g || double(p.y) > std::max(PtStart.y, PtStop.y) + g)
        return false;
    return tol >= DistanceTo(p);
}

WorldRect olLn::GetBoundRect() const
{
    return RectFromPoints(PtStart, PtStop);
}

bool olLn::FindHandle(const SPoint& p, int* kind, int* index, double* angle) const
{
    // Only an exact match with an end point counts. The kinds 2 and 3 are those MoveHandle
    // accepts; on a line of zero length the start wins. The outputs may be null and stay untouched
    // when nothing matches.
    int k = 0;
    if (p == PtStart)
        k = 2;
    else if (p == PtStop)
        k = 3;
    else
        return false;
    if (kind)
        *kind = k;
    if (index)
        *index = 0;
    if (angle)
        *angle = 0.0;
    return true;
}

void olLn::MoveHandle(const SPoint& p, int kind, int, double)
{
    if (kind == 2)
        SetStartPoint(p);
    else if (kind == 3)
        SetEndPoint(p);
}

void olLn::Transform(const Matrix& m)
{
    PtStart.Transform(m);
    PtStop.Transform(m);
}

void olLn::Scale(const double& f)
{
    PtStart.Scale(f);
    PtStop.Scale(f);
}

void olLn::Offset(const int32_t d[2])
{
    for (SPoint* p : {&PtStart, &PtStop}) {
        // Each coordinate saturates by itself, so a line pushed against the coordinate limit can
        // change length or direction.
        p->x = SaturatingAdd(p->x, d[0]);
        p->y = SaturatingAdd(p->y, d[1]);
    }
}

void olLn::RotateAbout(double angle, const SPoint& c)
{
    PtStart.RotateAbout(angle, c);
    PtStop.RotateAbout(angle, c);
}

void olLn::MirrorAboutVertical(int32_t a)
{
    // Reflection is 2a - x: about 10, an x of 3 becomes 17. The sum needs 64 bits and is clamped
    // to the coordinate range.
    for (SPoint* p : {&PtStart, &PtStop})
        p->x = int32_t(std::clamp<int64_t>(2 * int64_t(a) - p->x, INT32_MIN, INT32_MAX));
}

void olLn::MirrorAboutHorizontal(int32_t a)
{
    for (SPoint* p : {&PtStart, &PtStop})
        p->y = int32_t(std::clamp<int64_t>(2 * int64_t(a) - p->y, INT32_MIN, INT32_MAX));
}

void olLn::Draw(SDC& dc)
{
    dc.MoveTo(PtStart);
    dc.LineTo(PtStop);
}

void olLn::DrawTrimmed(SDC& dc, const double& a, const double& b)
{
    // Trims that use up the whole length draw nothing, and so does a NaN trim. With length 100, a
    // = 30 and b = 20, the part from 30 to 80 is drawn.
    if (!(GetLength() > a + b))
        return;
    SPoint from = PtStart, to = PtStop;
    if (a != 0)
        from.MoveToward(PtStop, a);
    if (b != 0)
        to.MoveToward(PtStart, b);
    dc.MoveTo(from);
    dc.LineTo(to);
}

SPoint olLn::GetMidPoint() const
{
    return SPoint(int32_t(PtStart.x + (int64_t(PtStop.x) - PtStart.x) / 2),
                  int32_t(PtStart.y + (int64_t(PtStop.y) - PtStart.y) / 2));
}

double olLn::GetLength() const
{
    return SPoint::Distance(PtStart, PtStop);
}

SPoint olLn::GetPointAtDistance(double d) const
{
    SPoint p = PtStart;
    if (d != 0 && std::isfinite(d))
        p.MoveToward(PtStop, d);
    return p;
}

SPoint olLn::GetPointAtDistanceFromEnd(double d) const
{
    SPoint p = PtStop;
    if (d != 0 && std::isfinite(d))
        p.MoveToward(PtStart, d);
    return p;
}

SPoint olLn::OffsetPerpendicular(const SPoint& p, const double& d) const
{
    // Offsets below one unit and NaN return p unchanged, and coinciding end points are excluded
    // because len would be 0 in the division.
    if (!(std::fabs(d) >= 1.0) || !std::isfinite(d) || PtStart == PtStop)
        return p;
    const double len = GetLength();
    // The unit normal points left of the direction of travel, with y upward. From (0, 0) to (30,
    // 40) it is (-0.8, 0.6), so d = 10 moves the origin to (-8, 6).
    const double nx = -(double(PtStop.y) - PtStart.y) / len, ny = (double(PtStop.x) - PtStart.x) / len;
    return SPoint(RoundHalfTowardZero(p.x + d * nx), RoundHalfTowardZero(p.y + d * ny));
}

SPoint olLn::GetPointAtDistanceAndOffset(double d, double offset, double* angle) const
{
    if (angle)
        *angle = GetDirection();
    const SPoint q = GetPointAtDistance(d);
    return offset != 0 ? OffsetPerpendicular(q, offset) : q;
}

double olLn::GetDirection() const
{
    const double a = LineAngle(PtStart, PtStop);
    // LineAngle runs opposite to the counter-clockwise angle returned here; 0 is kept as 0 and not
    // turned into a full circle.
    return a != 0 ? kTwoPiModel - a : 0.0;
}

std::wstring outlineFigure::GetDimensionString() const
{
    if (!IsStraight())
        return {};
    wchar_t buf[96];
    std::swprintf(buf, 96, L"_length_=%d;_rotation_=%f", RoundHalfTowardZero(GetLength()),
                  kTwoPiModel - LineAngle(GetStartPoint(), GetEndPoint()));
    return buf;
}

void olLn::TraceRange(std::vector<SPoint>& out, double, const double& from, const double& to) const
{
    // The ends of the line are used directly when the range reaches them, so no rounding creeps
    // into the joints with neighbouring figures. Points are appended to out.
    out.push_back(from == 0 ? PtStart : GetPointAtDistance(from));
    out.push_back(to == GetLength() ? PtStop : GetPointAtDistance(to));
}

olLn* olLn::CreateTrimmed(const double& a, const double& b) const
{
    if (!(GetLength() > a + b))
        return nullptr;
    auto* r = new olLn(*this);
    // After rounding, the first trim can bring the ends together; the checks avoid moving toward a
    // coinciding point, which has no direction. The caller owns the new line.
    if (a != 0 && !(r->PtStart == r->PtStop))
        r->PtStart.MoveToward(r->PtStop, a);
    if (b != 0 && !(r->PtStart == r->PtStop))
        r->PtStop.MoveToward(r->PtStart, b);
    return r;
}

void olLn::DrawAsBand(SDC& dc) const
{
    // A zero-width pen has no band to fill, so the line is drawn normally. Otherwise a rotated
    // rectangle as thick as the pen supplies the polygon.
    const int32_t w = PenWidth(dc);
    if (w == 0) {
        const_cast<olLn*>(this)->Draw(dc);
        return;
    }
    // The corners of the band's rectangle: centred on the midpoint, along the line.
    const kRect band(GetMidPoint(), int32_t(std::min(std::ceil(GetLength()), 2147483647.0)), w,
                     NormalizeAngle(kTwoPiModel - LineAngle(PtStart, PtStop)));
    FillInPenColour(dc, band.corners.pt, 4);
}

bool olLn::DrawBandSlanted(SDC& dc, int16_t startAngle, int16_t endAngle) const
{
    const int32_t w = PenWidth(dc);
    if (w == 0)
        return false;
    SPoint pts[4];
    auto end = [&](const SPoint& at, double off, int16_t a, SPoint& c1, SPoint& c2) {
        // A square end goes half the width out along the perpendicular, then the full width back
        // through the end point to the other side.
        if (a == 0) {
            c1 = OffsetPerpendicular(at, off);
            c2 = c1;
            c2.MoveToward(at, w);
            return;
        }
        // For a slanted end r gives only the direction; the distance is stretched by 1 / cos so
        // the band keeps its thickness. With w = 10 and 60 degrees, m is 10, and its part across
        // the line is still 5.
        SPoint r = OffsetPerpendicular(at, off);
        r.RotateAbout(a * std::numbers::pi / 180.0, at);
        const double cs = std::cos(std::abs(int(a)) * std::numbers::pi / 180.0);
        // A cosine of about 6e-17 at 90 degrees counts as 0.
        const double m = std::fabs(cs) < 1e-12 ? w * 0.5 : (w * 0.5) / cs;
        c1 = at;
        c1.MoveToward(r, m);
        c2 = c1;
        c2.MoveToward(at, 2 * m);
    };
    // The opposite signs make the corners run round the band: left and right at the start, then
    // right and left at the stop. Equal signs would make the outline cross itself.
    end(PtStart, double(uint32_t(w) / 2u), startAngle, pts[0], pts[1]);
    end(PtStop, -double(w / 2), endAngle, pts[2], pts[3]);
    FillInPenColour(dc, pts, 4);
    return true;
}
