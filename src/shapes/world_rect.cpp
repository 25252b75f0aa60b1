/*
 * Builds, merges, compares, fits and converts axis-aligned rectangles and four-point outlines.
 * Since y grows upwards, tops merge with max and bottoms with min. The functions keep no state:
 * they return new values or change the rectangle passed in. Outlines rely on consecutive corners
 * sharing a side, with the last joined to the first.
 */
#include "shapes/world_rect.h"

#include "shapes/drawing_context.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

WorldRect RectFromPoints(const SPoint& a, const SPoint& b)
{
    return {std::min(a.x, b.x), std::max(a.y, b.y), std::max(a.x, b.x), std::min(a.y, b.y)};
}

WorldRect RectFromPoint(const SPoint& p)
{
    return {p.x, p.y, p.x, p.y};
}

// Offsets are widened to 64 bits before the minus sign, so even the lowest 32-bit value can be
// negated. Point (10, 20) with a = 3, b = 5 gives {7, 25, 13, 15}.
WorldRect RectAroundPoint(const SPoint& p, int32_t a, int32_t b)
{
    return {SaturatingAdd(p.x, -int64_t(a)), SaturatingAdd(p.y, b), SaturatingAdd(p.x, a),
            SaturatingAdd(p.y, -int64_t(b))};
}

// Unlike RectUnion this does not skip an all-zero r, which would pull the origin into the bounds;
// start from a real point, as QuadBounds does.
void RectUnionQuad(WorldRect& r, const SPointQuad& q)
{
    for (const SPoint& p : q.pt) {
        r.left = std::min(r.left, p.x);
        r.top = std::max(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::min(r.bottom, p.y);
    }
}

void RectUnion(WorldRect& acc, const WorldRect& r)
{
    if (r.IsEmpty())
        return;
    if (acc.IsEmpty()) {
        acc = r;
        return;
    }
    acc.left = std::min(acc.left, r.left);
    acc.top = std::max(acc.top, r.top);
    acc.right = std::max(acc.right, r.right);
    acc.bottom = std::min(acc.bottom, r.bottom);
}

bool RectsMeet(const WorldRect& a, const WorldRect& b)
{
    return std::max(a.left, b.left) <= std::min(a.right, b.right) &&
           std::max(a.bottom, b.bottom) <= std::min(a.top, b.top);
}

// Cuts rect about its middle to the other's proportions and never enlarges it. A 200 x 100
// rectangle fitted to a square has ratio 2 against 1, so its width becomes 100 and its left edge
// moves in by 50.
void RectFitAspect(WorldRect& rect, const WorldRect& other)
{
    int64_t w = int64_t(rect.right) - rect.left, h = int64_t(rect.top) - rect.bottom;
    int64_t ow = int64_t(other.right) - other.left, oh = int64_t(other.top) - other.bottom;
    if ((w <= 0 && h <= 0) || (ow <= 0 && oh <= 0))
        return;
    double e = double(w) / double(h);
    double f = double(ow) / double(oh);
    WorldRect r = rect;
    if (e > f) {
        int64_t newW = int64_t(std::trunc(double(h) * f));
        int64_t cut = w - newW;
        r.left = int32_t(rect.left + cut / 2);
        r.right = int32_t(r.left + newW);
    } else if (e < f) {
        int64_t newH = int64_t(std::trunc(double(w) / f));
        int64_t cut = h - newH;
        r.top = int32_t(rect.top - cut / 2);
        r.bottom = int32_t(r.top - newH);
    } else {
        return;
    }
    // A rectangle with one zero side can shrink to nothing here; it then keeps its old value.
    if (r.right - r.left != 0 || r.top - r.bottom != 0)
        rect = r;
}

std::wstring RectToText(const WorldRect& r)
{
    wchar_t buf[64];
    std::swprintf(buf, 64, L"%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
    return buf;
}

SPoint RectCenter(const WorldRect& r)
{
    return SPoint(int32_t((int64_t(r.right) - r.left) / 2 + r.left),
                  int32_t((int64_t(r.top) - r.bottom) / 2 + r.bottom));
}

// Halves the sum, so it rounds towards zero, where RectCenter rounds towards left and bottom: for
// edges -3 and 0 this gives -1, RectCenter -2.
std::pair<int, int> RectCenterXY(const WorldRect& r)
{
    return {int((int64_t(r.right) + r.left) / 2), int((int64_t(r.bottom) + r.top) / 2)};
}

SPointQuad QuadFromRect(const WorldRect& r)
{
    SPointQuad q;
    q.pt[0] = SPoint(r.left, r.top);
    q.pt[1] = SPoint(r.left, r.bottom);
    q.pt[2] = SPoint(r.right, r.bottom);
    q.pt[3] = SPoint(r.right, r.top);
    return q;
}

WorldRect QuadBounds(const SPointQuad& q)
{
    WorldRect r = RectFromPoint(q.pt[0]);
    RectUnionQuad(r, q);
    return r;
}

// Compares all 16 pairs of sides, not areas: a quad lying wholly inside the other does not count.
bool QuadsCross(const SPointQuad& q1, const SPointQuad& q2)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (SPoint::SegmentsCross(q1.pt[i], q1.pt[(i + 1) % 4], q2.pt[j], q2.pt[(j + 1) % 4]))
                return true;
    return false;
}

bool SegmentCrossesQuad(const SPointQuad& q, const SPoint& a, const SPoint& b)
{
    for (int i = 0; i < 4; ++i)
        if (SPoint::SegmentsCross(a, b, q.pt[i], q.pt[(i + 1) % 4]))
            return true;
    return false;
}

void DrawQuadOutline(const SPointQuad& q, SDC& dc)
{
    dc.MoveTo(q.pt[0]);
    dc.LineTo(q.pt[1]);
    dc.LineTo(q.pt[2]);
    dc.LineTo(q.pt[3]);
    dc.LineTo(q.pt[0]);
}
