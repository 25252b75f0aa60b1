#pragma once
// Axis-aligned world rectangles (top not below bottom, y up) and four-point outlines.
#include <cstdint>
#include <string>
#include <utility>

#include "shapes/spoint.h"

class SDC;

struct WorldRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    // The all-zero rectangle is empty; unions skip it.
    bool IsEmpty() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    friend bool operator==(const WorldRect&, const WorldRect&) = default;
};

// Four corners in outline order (corner 0 to corner 3).
struct SPointQuad {
    SPoint pt[4];
};

WorldRect RectFromPoints(const SPoint& a, const SPoint& b);
WorldRect RectFromPoint(const SPoint& p);
WorldRect RectAroundPoint(const SPoint& p, int32_t a, int32_t b);
void RectUnionQuad(WorldRect& rect, const SPointQuad& quad);
// Union that skips all-zero rectangles on either side.
void RectUnion(WorldRect& acc, const WorldRect& r);
// True when the rectangles overlap, touching edges included.
bool RectsMeet(const WorldRect& a, const WorldRect& b);
void RectFitAspect(WorldRect& rect, const WorldRect& other);
std::wstring RectToText(const WorldRect& rect);
SPoint RectCenter(const WorldRect& rect);
std::pair<int, int> RectCenterXY(const WorldRect& rect);

SPointQuad QuadFromRect(const WorldRect& rect);
WorldRect QuadBounds(const SPointQuad& quad);
bool QuadsCross(const SPointQuad& q1, const SPointQuad& q2);
bool SegmentCrossesQuad(const SPointQuad& quad, const SPoint& a, const SPoint& b);
// The closed outline of the quad on the context: move to corner 0, lines to corners 1, 2,
// 3 and back to 0.
void DrawQuadOutline(const SPointQuad& quad, SDC& dc);
