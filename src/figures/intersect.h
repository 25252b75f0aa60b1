#pragma once
// Crossings of straight segments and circular arcs, delivered to a collection.
#include <string>

#include "platform/archive/runtime_class.h"
#include "shapes/spoint.h"

class olArc;
class outlineFigure;

class kIntersectColl : public CObject {
    DECLARE_SERIAL(kIntersectColl)
public:
    kIntersectColl() = default;
    virtual void SetBaseDistance1(const double& d) { m_base1 = d; }
    virtual void SetBaseDistance2(const double& d) { m_base2 = d; }
    virtual void AddIntersection(const SPoint& point, const double& d1, const double& d2);

    double BaseDistance1() const { return m_base1; }
    double BaseDistance2() const { return m_base2; }
    // Adds the base distances, exchanges the two when swap is set, and reports.
    void Report(const SPoint& p, double alongThis, double alongOther, int swap);

private:
    double m_base1 = -1.0;
    double m_base2 = -1.0;
};

class kSingleIntersectColl : public kIntersectColl {
    DECLARE_DYNAMIC(kSingleIntersectColl)
public:
    kSingleIntersectColl();
    void AddIntersection(const SPoint& point, const double& d1, const double& d2) override;

    std::wstring label;
    SPoint point;
    double distance1 = 0.0;
    double distance2 = 0.0;
    int32_t found = 0;
};

// Segment s1-e1 against segment s2-e2, decided exactly; 1 when a point was reported.
int IntersectSegments(const SPoint& s1, const SPoint& e1, const SPoint& s2, const SPoint& e2,
                      kIntersectColl& coll, int swap);
// The segment against a circle: 0 to 2 points, the farther from s first.
int IntersectSegmentCircle(const SPoint& s, const SPoint& e, const SPoint& centre, double radius, SPoint& p1,
                           SPoint& p2);
int IntersectSegmentArc(const SPoint& s, const SPoint& e, const olArc& arc, kIntersectColl& coll, int swap);
// Two circles: 0 for nested, concentric, apart or tangent ones, 1 when both points
// round to one, else 2.
int IntersectCircles(const SPoint& c1, int32_t r1, const SPoint& c2, int32_t r2, SPoint& p1, SPoint& p2);
// Double dispatch over segments (any outline answering its two ends) and arcs: distance
// 1 along a, distance 2 along b when swap is 0.
int IntersectWith(const outlineFigure& a, const outlineFigure& b, kIntersectColl& coll, int swap);
// The cross value of p against the chord s -> e: positive right of it, exact.
__int128 CrossValue(const SPoint& s, const SPoint& e, const SPoint& p);
