/*
 * Keeps a rectangle as centre, size and angle, with four integer corner points cached from them.
 * The constructor taking a size and the Init methods store these values, then UpdateCorners
 * rebuilds the corners from scratch. Transform, Scale and the ellipse calculation go the other way
 * and measure the cached corners to get new sizes. Code that writes the public fields directly
 * must therefore call UpdateCorners before using those methods.
 */
#include "shapes/k_rect.h"

#include "shapes/figure.h"

#include <atomic>
#include <cmath>

#include "platform/archive/archive.h"
#include "shapes/matrix.h"

IMPLEMENT_SERIAL(kRect, CObject, 1)

namespace {
std::atomic<kRect::EllipseMaker> g_ellipseMaker{nullptr};

SPoint Midpoint(const SPoint& a, const SPoint& b)
{
    // The difference is taken in 64 bits because two 32-bit coordinates can lie further apart than
    // 32 bits hold. The halved step truncates toward a, so order matters: from 0 to 3 gives 1,
    // from 3 to 0 gives 2.
    return SPoint(int32_t(a.x + (int64_t(b.x) - a.x) / 2), int32_t(a.y + (int64_t(b.y) - a.y) / 2));
}

int32_t RoundedLength(double v)
{
    return RoundHalfTowardZero(v);
}

// A transformed size: a length beyond the 32-bit range gives INT32_MIN.
int32_t TransformedLength(double v)
{
    double r = std::trunc(v);
    if (std::fabs(v - r) > 0.5)
        r += v > 0 ? 1.0 : -1.0;
    // The negated range test also catches NaN, which fails both comparisons and must not reach the
    // cast.
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        return INT32_MIN;
    return int32_t(r);
}
} // namespace

kRect::kRect(const SPoint& c, int32_t w, int32_t h, double rot) : centre(c), width(w), height(h), rotation(rot)
{
    UpdateCorners();
}

kRect::kRect(const kRect& o)
    : CObject(o), centre(o.centre), width(o.width), height(o.height), rotation(o.rotation), corners(o.corners)
{
}

kRect& kRect::operator=(const kRect& o)
{
    centre = o.centre;
    width = o.width;
    height = o.height;
    rotation = o.rotation;
    corners = o.corners;
    return *this;
}

void kRect::UpdateCorners()
{
    // Halving truncates, so a width of 5 puts the corners 2 units either side of the centre.
    int32_t hw = width / 2, hh = height / 2;
    corners.pt[0] = SPoint(SaturatingAdd(centre.x, -int64_t(hw)), SaturatingAdd(centre.y, hh));
    corners.pt[1] = SPoint(SaturatingAdd(centre.x, -int64_t(hw)), SaturatingAdd(centre.y, -int64_t(hh)));
    corners.pt[2] = SPoint(SaturatingAdd(centre.x, hw), SaturatingAdd(centre.y, -int64_t(hh)));
    corners.pt[3] = SPoint(SaturatingAdd(centre.x, hw), SaturatingAdd(centre.y, hh));
    if (rotation != 0.0)
        for (SPoint& p : corners.pt)
            p.RotateAbout(rotation, centre);
}

void kRect::InitFromBounds(const WorldRect& r)
{
    centre = SPoint(int32_t(r.left + (int64_t(r.right) - r.left) / 2),
                    int32_t(r.bottom + (int64_t(r.top) - r.bottom) / 2));
    width = int32_t(int64_t(r.right) - r.left);
    height = int32_t(int64_t(r.top) - r.bottom);
    rotation = 0.0;
    UpdateCorners();
}

void kRect::InitFromFigure(const closedFigure& fig)
{
    centre = fig.GetBoxCenter();
    width = fig.GetWidth();
    height = fig.GetHeight();
    rotation = fig.GetRotation();
    UpdateCorners();
}

void kRect::RotateAbout(const double& angle, const SPoint& pivot)
{
    // Transform and Scale pass centre itself as the pivot; skipping the turn keeps that aliased
    // point still.
    if (!(pivot == centre))
        centre.RotateAbout(angle, pivot);
    rotation = NormalizeAngle(rotation + angle);
    UpdateCorners();
}

void kRect::Transform(const Matrix& m)
{
    SPointQuad mq = corners;
    for (SPoint& p : mq.pt)
        p.Transform(m);
    SPoint oldCentre = centre;
    SPoint mc = centre;
    mc.Transform(m);
    int32_t w = TransformedLength((SPoint::Distance(mq.pt[1], mq.pt[2]) + SPoint::Distance(mq.pt[0], mq.pt[3])) / 2);
    int32_t h = TransformedLength((SPoint::Distance(mq.pt[2], mq.pt[3]) + SPoint::Distance(mq.pt[0], mq.pt[1])) / 2);
    // The direction probe lies width + height from the centre along the width axis, so integer
    // rounding disturbs the measured angle little. It needs the old width, height and rotation,
    // which are overwritten below.
    SPoint dir(SaturatingAdd(oldCentre.x, int64_t(width) + height), oldCentre.y);
    if (rotation != 0.0)
        dir.RotateAbout(rotation, oldCentre);
    dir.Transform(m);
    double angle = NormalizeAngle(2 * M_PI - LineAngle(mc, dir));
    centre = mc;
    width = w;
    height = h;
    rotation = 0.0;
    UpdateCorners();
    if (angle != 0.0)
        RotateAbout(angle, centre);
}

void kRect::Scale(const double& f)
{
    SPointQuad s = corners;
    for (SPoint& p : s.pt)
        p.Scale(f);
    SPoint c = centre;
    c.Scale(f);
    int32_t w = RoundedLength((SPoint::Distance(s.pt[1], s.pt[2]) + SPoint::Distance(s.pt[0], s.pt[3])) / 2);
    int32_t h = RoundedLength((SPoint::Distance(s.pt[2], s.pt[3]) + SPoint::Distance(s.pt[0], s.pt[1])) / 2);
    double angle;
    // The turn is read from the longer edge, where rounded end points disturb the angle least.
    // Edge 1-2 points right in an unturned rectangle and edge 0-1 points down, hence the
    // quarter-turn base in the other branch.
    if (SPoint::DistanceSquared(s.pt[1], s.pt[2]) > SPoint::DistanceSquared(s.pt[2], s.pt[3]))
        angle = kTwoPiModel - LineAngle(s.pt[1], s.pt[2]);
    else
        angle = M_PI / 2 - LineAngle(s.pt[0], s.pt[1]);
    angle = NormalizeAngle(angle);
    centre = c;
    width = w;
    height = h;
    rotation = 0.0;
    UpdateCorners();
    const double oneDegree = 0.017453292519943295;
    // Only a turn of less than one degree counts as none: the normalised angle just
    // short of a full turn is a small turn the other way and is kept.
    if (!(angle > -oneDegree && angle < oneDegree))
        RotateAbout(angle, centre);
}

bool kRect::GetEnclosingEllipseRect(kRect& out) const
{
    if (width <= 0 || height <= 0)
        return false;
    bool wide = height < width;
    const SPointQuad& q = corners;
    SPoint m1 = wide ? Midpoint(q.pt[0], q.pt[1]) : Midpoint(q.pt[1], q.pt[2]);
    SPoint m2 = wide ? Midpoint(q.pt[2], q.pt[3]) : Midpoint(q.pt[3], q.pt[0]);
    double L = SPoint::Distance(m1, m2);
    double s = wide ? height : width;
    // D is the distance from a corner to the far focus and s / 2 to the near one; their sum is the
    // major axis. For 12 x 10, L is 12, D is 13, major is 18 and minor is 2 * sqrt(81 - 36), about
    // 13.4, stored as 13.
    double D = std::sqrt(L * L + (s / 2) * (s / 2));
    double major = D + s / 2;
    double minor = 2 * std::sqrt((major / 2) * (major / 2) - (L / 2) * (L / 2));
    int32_t majorR = RoundHalfTowardZero(major), minorR = RoundHalfTowardZero(minor);
    if (majorR <= 0 || minorR <= 0)
        return false;
    out.centre = centre;
    out.rotation = rotation;
    out.width = wide ? majorR : minorR;
    out.height = wide ? minorR : majorR;
    out.UpdateCorners();
    return true;
}

void kRect::SetEllipseMaker(EllipseMaker maker)
{
    g_ellipseMaker.store(maker);
}

kFigure* kRect::CreateEllipse() const
{
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // installs a maker between them.
    EllipseMaker maker = g_ellipseMaker.load();
    return maker ? maker(*this) : nullptr;
}

kFigure* kRect::CreateEnclosingEllipse() const
{
    kRect r;
    if (!GetEnclosingEllipseRect(r))
        return nullptr;
    return r.CreateEllipse();
}

void kRect::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, 1);
        centre.Store(ar);
        ar << width << height << rotation;
    } else {
        SerializeByte(ar, 0);
        centre.Load(ar);
        ar >> width >> height >> rotation;
        // A NaN or infinite angle would spread through the rotation into the corners, so it is
        // replaced before they are rebuilt.
        if (!std::isfinite(rotation))
            rotation = 0.0;
        UpdateCorners();
    }
}
