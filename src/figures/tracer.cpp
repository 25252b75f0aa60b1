/*
 * Keeps a curved figure's trace as a cached list of straight-segment points, together with the gap
 * it was built at and a dirty flag. Updates rebuild the list when it is dirty or a finer gap is
 * asked for; otherwise the existing points stay. Shifting, mirroring and roughening work on the
 * finished points and leave gap and flag alone, so the changed trace stays cached until the next
 * rebuild discards it. Drawing only reads the points, so an update has to come first.
 */
#include "figures/tracer.h"

#include "shapes/figure.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "shapes/drawing_context.h"

IMPLEMENT_DYNAMIC(kTracer, CObject)

void kTracer::Reset(std::vector<SPoint> placeholder)
{
    points = std::move(placeholder);
    // Makes the next update replace the placeholder, whatever gap it asks for.
    dirty = 1;
    gap = kNoGap;
}

bool kTracer::UpdateAt(double newGap, const std::function<void(std::vector<SPoint>&, double)>& append)
{
    // The negated test also catches NaN. With kNoGap only a dirty trace is rebuilt.
    if (!(newGap > 0) || !std::isfinite(newGap))
        newGap = kNoGap;
    // A trace built at gap 5 still serves a request for 10, but a request for 2 rebuilds it.
    if (!(gap > newGap) && dirty == 0)
        return false;
    gap = newGap;
    points.clear();
    append(points, newGap);
    if (points.size() > kMaxPoints)
        points.resize(kMaxPoints);
    dirty = 0;
    return true;
}

bool kTracer::Update(SDC& dc, const std::function<void(std::vector<SPoint>&, double)>& append)
{
    return UpdateAt(dc.GetArcPixelGap(), append);
}

void kTracer::OffsetPoints(int32_t dx, int32_t dy)
{
    for (SPoint& p : points) {
        p.x = SaturatingAdd(p.x, dx);
        p.y = SaturatingAdd(p.y, dy);
    }
}

void kTracer::MirrorAboutVertical(int32_t x)
{
    // Worked out in double, so doubling x cannot overflow; with x = 10, a point at 4 goes to 16.
    for (SPoint& p : points)
        if (p.x != x)
            p.x = RoundHalfTowardZero(2.0 * x - p.x);
}

void kTracer::MirrorAboutHorizontal(int32_t y)
{
    for (SPoint& p : points)
        if (p.y != y)
            p.y = RoundHalfTowardZero(2.0 * y - p.y);
}

void kTracer::Roughen(double amplitude)
{
    const size_t n = points.size();
    if (n < 3)
        return;
    // The fixed seed gives the same points the same jitter at every rebuild.
    TraceRandom::Generator rnd(1);
    std::vector<SPoint> out;
    out.reserve(n);
    SPoint prev = points[0];
    out.push_back(prev);
    for (size_t i = 1; i + 2 < n; ++i) {
        const SPoint p = points[i];
        const double len = SPoint::Distance(prev, p);
        // Drops points too close to the last kept one: with amplitude 10, those nearer than 25
        // units.
        if (len < 2.5 * amplitude)
            continue;
        const int r = rnd.Next();
        // Maps 0 to -amplitude and 32767 to +amplitude.
        const double off = amplitude * (2.0 * r - 32767.0) / 32767.0;
        // Left of the direction prev -> p for a positive offset, as a line moves a
        // point sideways (less than a unit leaves it).
        out.push_back(olLn(prev, p).OffsetPerpendicular(p, off));
        // Keeps the unshifted point, so offsets don't accumulate along the line.
        prev = p;
    }
    out.push_back(points[n - 1]);
    points = std::move(out);
}

void kTracer::Draw(SDC& dc, bool fromBothEnds) const
{
    const int n = int(points.size());
    if (n < 2)
        return;
    if (!fromBothEnds) {
        dc.Polyline(points.data(), n);
        return;
    }
    const int half = n / 2;
    if (dc.m_dashKind != 0) {
        // The context draws its own dashes: two polylines, each from an end, so that the
        // pattern starts alike at both ends.
        dc.Polyline(points.data(), std::min(half + 2, n));
        std::vector<SPoint> back(points.rbegin(), points.rend() - half);
        dc.Polyline(back.data(), int(back.size()));
        return;
    }
    // Both runs cover the middle segment: ten points give 0 to 6, then 9 back to 5.
    const int k = std::min(half + 1, n - 1);
    dc.MoveTo(points[0]);
    for (int i = 1; i <= k; ++i)
        dc.LineTo(points[size_t(i)]);
    dc.MoveTo(points[size_t(n - 1)]);
    for (int i = n - 2; i >= k - 1; --i)
        dc.LineTo(points[size_t(i)]);
}

bool kTracer::UpdateBezier(const std::vector<SPoint>& controls, double newGap)
{
    if (controls.empty())
        throw std::invalid_argument("Bezier without control points");
    if (!(newGap > 0) || !std::isfinite(newGap))
        newGap = kNoGap;
    if (!(gap > newGap) && dirty == 0)
        return false;
    gap = newGap;
    points.clear();
    const size_t n = std::min<size_t>(controls.size(), 20);
    const SPoint first = controls[0], last = controls[n - 1];
    const double chord = SPoint::Distance(first, last);
    // The chord's midpoint in whole units (the half truncated toward zero).
    const double mx = double(first.x + (int64_t(last.x) - first.x) / 2);
    const double my = double(first.y + (int64_t(last.y) - first.y) / 2);
    points.push_back(first);
    // Two segments per gap of chord length, at least four, so a curve ending where it starts still
    // gets points.
    double segs = std::trunc(2.0 * chord / newGap);
    if (!(segs > 4))
        segs = 4;
    // Leaves room for the first point and a possibly appended last one.
    const size_t N = size_t(std::min(segs, double(kMaxPoints - 2)));
    double B[20];
    double t = 0.0;
    for (size_t i = 1; i <= N; ++i) {
        t += 1.0 / double(N);
        // Bernstein weights of degree n - 1 at t, built up degree by degree.
        B[0] = 1.0;
        for (size_t j = 1; j < n; ++j) {
            B[j] = B[j - 1] * t;
            // Runs downward because B[k - 1] must still hold the lower degree's weight. For three
            // controls at t = 0.5 the weights go 1, then 0.5 0.5, then 0.25 0.5 0.25.
            for (size_t k = j - 1; k > 0; --k)
                B[k] = B[k] * (1 - t) + B[k - 1] * t;
            B[0] *= (1 - t);
        }
        double x = 0, y = 0;
        for (size_t k = 0; k < n; ++k) {
            x += B[k] * controls[k].x;
            y += B[k] * controls[k].y;
        }
        // Round toward the chord midpoint.
        x = x > mx ? std::floor(x) : std::ceil(x);
        y = y > my ? std::floor(y) : std::ceil(y);
        points.emplace_back(RoundHalfTowardZero(x), RoundHalfTowardZero(y));
    }
    // The summed t can miss 1 slightly and rounding pulls inward, so the exact end is added when
    // needed.
    if (!(points.back() == last))
        points.push_back(last);
    dirty = 0;
    return true;
}
