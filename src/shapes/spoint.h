#pragma once
// Integer world points (y up) and the one rounding rule of the model.
#include <cstdint>
#include <span>
#include <utility>

class CArchive;
class Matrix;

// Truncates toward zero, then steps one away from zero only when the dropped
// fraction exceeds one half: 2.5 -> 2, -2.5 -> -2, 2.51 -> 3, -0.7 -> -1.
// Non-finite values and values outside the int range saturate instead of
// converting with undefined behaviour.
int32_t RoundHalfTowardZero(double v);
// Rounding to the nearest integer with halves away from zero (2.5 -> 3, -2.5 -> -3),
// for the computations that ask for it; non-finite values give 0 and values outside
// the int range saturate.
int32_t RoundHalfAwayFromZero(double v);

class SPoint {
public:
    int32_t x = 0;
    int32_t y = 0;

    SPoint() = default;
    SPoint(int32_t px, int32_t py) : x(px), y(py) {}
    explicit SPoint(std::pair<int, int> p) : x(p.first), y(p.second) {}
    SPoint(const SPoint&) = default;
    SPoint& operator=(const SPoint&) = default;
    virtual ~SPoint() = default;

    friend bool operator==(const SPoint& a, const SPoint& b) { return a.x == b.x && a.y == b.y; }

    // Short form (tag 1, two i16) when both fit, else the long form (tag 0, two i32).
    void Store(CArchive& ar) const;
    // Unknown tags consume only the tag byte and leave the point unchanged.
    void Load(CArchive& ar);

    // Maps the point as the row vector [x y 1] through a 3-row transform.
    void Transform(const Matrix& m);
    void MoveToward(const SPoint& target, const double& distance);
    void Scale(const double& factor);
    // Counter-clockwise in the y-up world.
    void RotateAbout(const double& angle, const SPoint& centre);

    static double Distance(const SPoint& a, const SPoint& b);
    static double DistanceSquared(const SPoint& a, const SPoint& b);

    // True only when segments a-b and c-d cross strictly.
    static bool SegmentsCross(const SPoint& a, const SPoint& b, const SPoint& c, const SPoint& d);
    // Ray-crossing test; a closing point equal to the first is ignored.
    static bool IsInPolygon(const SPoint& p, const SPoint* points, int n);
    // Lets the user type the point's coordinates (the point position dialog); true and
    // the point changed on OK, false and unchanged otherwise or without a dialog.
    bool EditPosition();
    // IsInPolygon over a point array; fewer than 3 points answer false.
    static bool IsInPolygonArray(const SPoint& p, std::span<const SPoint> points);
};

// Direction of a->b in [0, 2 pi), clockwise from +x in the y-up world.
double LineAngle(const SPoint& a, const SPoint& b);
// Unsigned angle in [0, pi] at vertex between the rays to a and to b; 0 when
// either ray has no length.
double AngleAtVertex(const SPoint& vertex, const SPoint& a, const SPoint& b);
// Foot of the perpendicular from p on a-b, clamped to the segment.
SPoint ClosestPointOnSegment(const SPoint& p, const SPoint& a, const SPoint& b);
// The point at the same (whole-unit) distance from origin whose direction is
// rounded to whole degrees and then to a multiple of 15 degrees.
SPoint SnapTo15Degrees(const SPoint& point, const SPoint& origin);
// The same, with the directions measured from the direction origin -> reference: the
// point keeps its distance from origin and turns to a multiple of 15 degrees from that
// line. The point itself when it or the reference coincides with origin.
SPoint SnapTo15DegreesFromLine(const SPoint& point, const SPoint& origin, const SPoint& reference);
// The point at the same (whole-unit) distance from origin in the diagonal direction
// (45, 135, 225 or 315 degrees) of the quadrant that moving lies in.
SPoint SnapToDiagonal(const SPoint& moving, const SPoint& origin);

// An angle (radians) within limitDegrees of 0, 90, 180, 270 or 360 degrees becomes
// that angle; any other angle is returned unchanged.
double SnapRotationAngle(double angle, double limitDegrees);
// The same with the limit from the user setting [Snap] RotationDegrees (default 3).
double SnapRotationAngle(double angle);
inline constexpr int kDefaultRotationSnapDegrees = 3;

// Normalises an angle into [0, 6.28318531): at most `maxCorrections` additions or
// subtractions of a turn (0 when still outside), then values within half a degree
// of 0 or a full turn snap to 0.
double NormalizeAngle(double angle, int maxCorrections = 3);

inline constexpr double kTwoPiModel = 6.28318531;
inline constexpr double kHalfDegree = 0.0087266465;

// a + b clamped to the int32 range.
int32_t SaturatingAdd(int32_t a, int64_t b);
