/*
 * Does the integer geometry of the model: moving, rotating, snapping, measuring, hit-testing and
 * storing points. Coordinates are widened to double or a larger integer before they are
 * subtracted, because the difference of two 32-bit values may not fit in 32 bits. Results come
 * back through a rounding function that clamps to the int32 range, and where a rounded offset is
 * added to a coordinate, SaturatingAdd clamps the sum as well. Most computed results use
 * RoundHalfTowardZero; SnapTo15DegreesFromLine rounds halves away from zero instead. The only
 * state kept between calls is a per-thread sine and cosine used by RotateAbout.
 */
#include "shapes/spoint.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "shapes/dgm_scale.h"
#include "platform/archive/archive.h"
#include "shapes/matrix.h"

int32_t RoundHalfAwayFromZero(double v)
{
    if (!std::isfinite(v))
        return 0;
    const double r = v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5);
    // The limits are tested while the value is still a double, because casting an out-of-range
    // double to int32_t is undefined.
    if (r >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (r <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

int32_t RoundHalfTowardZero(double v)
{
    if (std::isnan(v))
        return 0;
    // Both the truncation and the subtraction are exact, so the comparison with 0.5 sees the true
    // fraction. NaN has already returned 0; an infinity gives a NaN fraction, skips the step and
    // is clamped below.
    double whole = std::trunc(v);
    double frac = v - whole;
    if (std::fabs(frac) > 0.5)
        whole += v > 0 ? 1.0 : -1.0;
    if (whole >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (whole <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(whole);
}

double NormalizeAngle(double angle, int maxCorrections)
{
    if (!std::isfinite(angle))
        return 0.0;
    // With the default of 3 corrections, -7.0 becomes about 5.57 after two additions, while 30.0
    // is still about 11.15 after three subtractions and so gives 0.
    for (int i = 0; i < maxCorrections && angle < 0.0; ++i)
        angle += kTwoPiModel;
    for (int i = 0; i < maxCorrections && angle > kTwoPiModel; ++i)
        angle -= kTwoPiModel;
    if (angle < 0.0 || angle > kTwoPiModel)
        return 0.0;
    if (angle < kHalfDegree || std::fabs(kTwoPiModel - angle) < kHalfDegree)
        return 0.0;
    return angle;
}

void SPoint::Transform(const Matrix& m)
{
    Matrix row(1, 3);
    row.At(0, 0) = x;
    row.At(0, 1) = y;
    row.At(0, 2) = 1.0;
    // The row vector is 1 x 3, so the product needs exactly three rows in m. The exceptions are
    // thrown as pointers, so a handler must catch MatrixEx*.
    if (m.Rows() != 3)
        throw new MatrixEx(MatrixEx::kIncompatible);
    Matrix r = row * m;
    if (r.Rows() < 1 || r.Cols() < 2)
        throw new MatrixEx(MatrixEx::kOutOfRange);
    // Both results are read from r, so overwriting x does not disturb the computation of y.
    x = RoundHalfTowardZero(r.At(0, 0));
    y = RoundHalfTowardZero(r.At(0, 1));
}

int32_t SaturatingAdd(int32_t a, int64_t b)
{
    // The sum is formed in 64 bits, so b must leave room for a: a value near the int64 limits
    // would overflow here.
    int64_t r = int64_t(a) + b;
    if (r > INT32_MAX)
        return INT32_MAX;
    if (r < INT32_MIN)
        return INT32_MIN;
    return int32_t(r);
}

// The distance is not limited to the gap, so a large one carries the point past the target: (0,0)
// toward (3,4) by 10 gives 10 / 5 * 3 = 6 and 8. A negative distance moves it away. With equal
// points there is no direction, and the early return also avoids dividing by zero.
void SPoint::MoveToward(const SPoint& target, const double& distance)
{
    if (*this == target)
        return;
    if (y == target.y) {
        int32_t d = RoundHalfTowardZero(distance);
        // The step is widened before it is negated, since -INT32_MIN does not fit in an int32_t.
        x = x < target.x ? SaturatingAdd(x, d) : SaturatingAdd(x, -int64_t(d));
    } else if (x == target.x) {
        int32_t d = RoundHalfTowardZero(distance);
        y = y < target.y ? SaturatingAdd(y, d) : SaturatingAdd(y, -int64_t(d));
    } else {
        double dx = double(target.x) - x;
        double dy = double(target.y) - y;
        double len = std::sqrt(dx * dx + dy * dy);
        x = SaturatingAdd(x, RoundHalfTowardZero(distance / len * dx));
        y = SaturatingAdd(y, RoundHalfTowardZero(distance / len * dy));
    }
}

void SPoint::Scale(const double& factor)
{
    x = RoundHalfTowardZero(x * factor);
    y = RoundHalfTowardZero(y * factor);
}

namespace {
// The last angle's sine and cosine, so rotating many points by one angle computes
// them once. Per thread: the renderer and the rasterizer run model code off the
// user-interface thread.
struct RotationCache {
    double angle = 0.0;
    double sine = 0.0;
    double cosine = 1.0;
};
thread_local RotationCache t_rotation;
} // namespace

void SPoint::RotateAbout(const double& angle, const SPoint& centre)
{
    if (*this == centre)
        return;
    RotationCache& c = t_rotation;
    // NaN never equals itself, so it is recomputed on each call. Zero is recomputed too, because
    // 0.0 and -0.0 compare equal although their sines differ in sign.
    if (angle != c.angle || angle == 0.0) {
        c.angle = angle;
        c.sine = std::sin(angle);
        c.cosine = std::cos(angle);
    }
    // Both offsets are taken before x is written, because the new y depends on the old x. Passing
    // the point itself as centre ends at the equality test above.
    double u = double(x) - centre.x;
    double v = double(y) - centre.y;
    x = SaturatingAdd(centre.x, RoundHalfTowardZero(c.cosine * u - c.sine * v));
    y = SaturatingAdd(centre.y, RoundHalfTowardZero(c.sine * u + c.cosine * v));
}

double SPoint::Distance(const SPoint& a, const SPoint& b)
{
    if (a == b)
        return 0.0;
    double dx = double(a.x) - b.x;
    double dy = double(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

double SPoint::DistanceSquared(const SPoint& a, const SPoint& b)
{
    if (a == b)
        return 0.0;
    double dx = double(a.x) - b.x;
    double dy = double(a.y) - b.y;
    return dx * dx + dy * dy;
}

namespace {
// Sign of the cross product (b - a) x (c - a), exact for any 32-bit coordinates.
int Orientation(const SPoint& a, const SPoint& b, const SPoint& c)
{
    // Coordinate differences need up to 33 bits and their products can reach 2^64, beyond int64_t,
    // hence the 128-bit arithmetic.
    __int128 abx = int64_t(b.x) - a.x, aby = int64_t(b.y) - a.y;
    __int128 acx = int64_t(c.x) - a.x, acy = int64_t(c.y) - a.y;
    __int128 cross = abx * acy - aby * acx;
    return cross > 0 ? 1 : (cross < 0 ? -1 : 0);
}
} // namespace

bool SPoint::SegmentsCross(const SPoint& a, const SPoint& b, const SPoint& c, const SPoint& d)
{
    int o1 = Orientation(a, b, c);
    int o2 = Orientation(a, b, d);
    int o3 = Orientation(c, d, a);
    int o4 = Orientation(c, d, b);
    // Each segment must have the other's end points on opposite sides. An end point on the other
    // line gives orientation 0, so touching and collinear segments do not count.
    return o1 * o2 < 0 && o3 * o4 < 0;
}

// Casts a horizontal ray from p to a point right of the polygon and counts the edges it crosses;
// an odd count means inside. In the square (0,0)-(10,10), the ray from (5,5) ends at (110,5) and
// crosses only the edge x = 10.
bool SPoint::IsInPolygon(const SPoint& p, const SPoint* points, int n)
{
    if (!points || n < 1)
        return false;
    // The modulo below supplies the closing edge, so a repeated first point is dropped. A single
    // point is kept, which keeps n at least 1 for the modulo.
    if (n > 1 && points[n - 1] == points[0])
        --n;
    int32_t minX = points[0].x, maxX = points[0].x;
    for (int i = 1; i < n; ++i) {
        if (points[i].x < minX)
            minX = points[i].x;
        if (points[i].x > maxX)
            maxX = points[i].x;
    }
    if (p.x < minX || p.x > maxX)
        return false;
    int64_t farX = int64_t(maxX) + 100;
    SPoint far(farX > INT32_MAX ? INT32_MAX : int32_t(farX), p.y);
    int crossings = 0;
    for (int i = 0; i < n; ++i) {
        const SPoint& a = points[i];
        const SPoint& b = points[(i + 1) % n];
        if (SegmentsCross(p, far, a, b))
            ++crossings;
    }
    return (crossings & 1) != 0;
}

bool SPoint::IsInPolygonArray(const SPoint& p, std::span<const SPoint> points)
{
    // The upper bound protects the narrowing to int in the call below.
    if (points.size() < 3 || points.size() > size_t(INT32_MAX))
        return false;
    return IsInPolygon(p, points.data(), int(points.size()));
}

double AngleAtVertex(const SPoint& vertex, const SPoint& a, const SPoint& b)
{
    if (a == vertex || b == vertex)
        return 0.0;
    double ax = double(a.x) - vertex.x, ay = double(a.y) - vertex.y;
    double bx = double(b.x) - vertex.x, by = double(b.y) - vertex.y;
    double la = std::sqrt(ax * ax + ay * ay);
    double lb = std::sqrt(bx * bx + by * by);
    double dot = (ax / la) * (bx / lb) + (ay / la) * (by / lb);
    // Rounding can push the product of unit vectors just past 1, where acos would return NaN.
    return std::acos(std::clamp(dot, -1.0, 1.0));
}

double LineAngle(const SPoint& a, const SPoint& b)
{
    // Horizontal directions are settled here, including equal points, which give 0 and would
    // otherwise divide by zero.
    if (a.y == b.y)
        return b.x >= a.x ? 0.0 : M_PI;
    double dx = double(b.x) - a.x;
    double dy = double(b.y) - a.y;
    double angle = std::acos(dx / std::sqrt(dx * dx + dy * dy));
    // acos covers only half a turn, so directions that go up are mirrored: straight up gives 2 pi
    // - pi / 2, three quarters of a turn clockwise.
    return b.y > a.y ? kTwoPiModel - angle : angle;
}

SPoint ClosestPointOnSegment(const SPoint& p, const SPoint& a, const SPoint& b)
{
    if (a == b)
        return a;
    double dx = double(b.x) - a.x;
    double dy = double(b.y) - a.y;
    // t is the position of the foot along the segment, 0 at a and 1 at b. For p (3,5) on
    // (0,0)-(10,0) it is 30 / 100 = 0.3, giving (3,0).
    double t = ((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / (dx * dx + dy * dy);
    if (t <= 0.0)
        return a;
    if (t >= 1.0)
        return b;
    return SPoint(RoundHalfTowardZero(a.x + t * dx), RoundHalfTowardZero(a.y + t * dy));
}

SPoint SnapTo15Degrees(const SPoint& point, const SPoint& origin)
{
    if (point == origin)
        return point;
    double dx = double(point.x) - origin.x;
    double dy = double(point.y) - origin.y;
    double dist = std::trunc(std::sqrt(dx * dx + dy * dy));
    double deg = std::atan2(dy, dx) * 180.0 / M_PI;
    if (deg < 0)
        deg += 360.0;
    long whole = std::lround(deg); // halves away from zero
    if (whole >= 360)
        whole = 0;
    long rem = whole % 15;
    // A direction of 22.4 degrees rounds to 22, remainder 7, and goes down to 15; 22.5 rounds to
    // 23, remainder 8, and goes up to 30. From 353 upward this gives 360, which the modulo below
    // turns into 0.
    long snapped = whole - rem + (rem >= 8 ? 15 : 0);
    double rad = double(snapped % 360) * M_PI / 180.0;
    return SPoint(RoundHalfTowardZero(origin.x + dist * std::cos(rad)),
                  RoundHalfTowardZero(origin.y + dist * std::sin(rad)));
}

SPoint SnapTo15DegreesFromLine(const SPoint& point, const SPoint& origin, const SPoint& reference)
{
    if (point == origin || reference == origin)
        return point;
    const double dx = double(point.x) - origin.x, dy = double(point.y) - origin.y;
    const double base = std::atan2(double(reference.y) - origin.y, double(reference.x) - origin.x);
    // Both atan2 results lie within half a turn of zero, so the difference is under one turn and
    // each loop below runs at most once.
    double deg = (std::atan2(dy, dx) - base) * 180.0 / M_PI;
    while (deg < 0)
        deg += 360.0;
    while (deg >= 360.0)
        deg -= 360.0;
    // With the line at 10 degrees and the point at 30, the difference of 20 snaps to 15 and the
    // point ends at 25 degrees.
    const double snapped = std::round(deg / 15.0) * 15.0;
    const double a = base + snapped * M_PI / 180.0;
    const double dist = std::sqrt(dx * dx + dy * dy);
    return SPoint(RoundHalfAwayFromZero(origin.x + dist * std::cos(a)), RoundHalfAwayFromZero(origin.y + dist * std::sin(a)));
}

namespace {
// base + offset rounded by the model rule; the offset may exceed the int32 range
// (distances between far points), the sum is clamped.
int32_t OffsetCoordinate(int32_t base, double offset)
{
    double whole = std::trunc(offset);
    if (std::fabs(offset - whole) > 0.5)
        whole += offset > 0 ? 1.0 : -1.0;
    // The bound keeps the cast to int64_t and the later addition in range. It is negated so that
    // NaN also lands here, giving INT32_MIN.
    if (!(std::fabs(whole) < 9.0e15))
        return whole > 0 ? INT32_MAX : INT32_MIN;
    return SaturatingAdd(base, int64_t(whole));
}
} // namespace

SPoint SnapToDiagonal(const SPoint& moving, const SPoint& origin)
{
    if (moving == origin)
        return moving;
    // LineAngle runs clockwise, so it is turned round here. For points above the origin it starts
    // from kTwoPiModel, slightly larger than this constant, so ccw comes out a hair low and
    // straight up stays within the 45-degree branch.
    double ccw = 6.283185307179586 - LineAngle(origin, moving);
    double degrees = ccw <= M_PI / 2 ? 45.0 : ccw <= M_PI ? 135.0 : ccw <= 3 * M_PI / 2 ? 225.0 : 315.0;
    double rad = degrees * M_PI / 180.0;
    double dist = std::trunc(SPoint::Distance(moving, origin));
    return SPoint(OffsetCoordinate(origin.x, dist * std::cos(rad)), OffsetCoordinate(origin.y, dist * std::sin(rad)));
}

double SnapRotationAngle(double angle, double limitDegrees)
{
    if (!std::isfinite(angle) || !(limitDegrees >= 0.0))
        return angle;
    double limit = limitDegrees * M_PI / 180.0;
    double quarter = std::round(angle / (M_PI / 2));
    if (quarter < 0.0 || quarter > 4.0)
        return angle;
    // A small negative angle rounds to a quarter of -0.0, which passes the range test; the literal
    // 0.0 drops that sign.
    double target = quarter == 0.0 ? 0.0 : quarter * (M_PI / 2);
    return std::fabs(angle - target) <= limit ? target : angle;
}

double SnapRotationAngle(double angle)
{
    // The setting is read on each call, so a change takes effect at once; without a settings store
    // the default applies.
    int limit = kDefaultRotationSnapDegrees;
    if (CSettingsMgr* s = DgmScale::Environment().userSettings)
        limit = s->GetProfileIntW(L"Snap", L"RotationDegrees", kDefaultRotationSnapDegrees);
    return SnapRotationAngle(angle, limit);
}

void SPoint::Store(CArchive& ar) const
{
    if (x >= -32768 && x <= 32767 && y >= -32768 && y <= 32767) {
        ar << uint8_t(1) << int16_t(x) << int16_t(y);
    } else {
        ar << uint8_t(0) << x << y;
    }
}

void SPoint::Load(CArchive& ar)
{
    uint8_t tag = ar.ReadValue<uint8_t>();
    if (tag == 1) {
        // Both values are read before either member is assigned, so a read that throws leaves the
        // point as it was.
        int16_t sx = ar.ReadValue<int16_t>();
        int16_t sy = ar.ReadValue<int16_t>();
        x = sx;
        y = sy;
    } else if (tag == 0) {
        int32_t lx = ar.ReadValue<int32_t>();
        int32_t ly = ar.ReadValue<int32_t>();
        x = lx;
        y = ly;
    }
}
