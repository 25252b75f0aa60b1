// Which shapes of a layer lie inside a carrier shape: lines by five points along them
// (three must hit), other shapes by the centre of their bounds.
#include <gtest/gtest.h>

#include <vector>

#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/poly.h"
#include "lines/ln_wrap.h"

namespace {

// A carrier that hits the points of a rectangle and keeps the points it was asked about.
class RectCarrier : public kShape {
public:
    explicit RectCarrier(const WorldRect& r) : area(r) {}
    bool HitTest(const SPoint& p, int) const override
    {
        tried.push_back(p);
        return p.x >= area.left && p.x <= area.right && p.y >= area.bottom && p.y <= area.top;
    }
    WorldRect area;
    mutable std::vector<SPoint> tried;
};

kLnWrap* Polyline(std::vector<SPoint> points) { return new kLnWrap(new olPolyArc(points)); }

} // namespace

TEST(ShapesInside, LinesNeedThreeOfFiveSamplesAndOthersTheirCentre)
{
    // The carrier covers x 0..200, y 0..100.
    struct Case {
        const char* what;
        kShape* (*make)();
        bool collected;
        size_t tried;  // points the carrier was asked about
    };
    const Case cases[] = {
        {"start and end inside, the middle three outside",
         [] { return static_cast<kShape*>(Polyline({{0, 0}, {0, 200}, {100, 200}, {100, 0}})); }, false, 5},
        {"the first three inside: the last two are not tried",
         [] { return static_cast<kShape*>(Polyline({{0, 50}, {400, 50}})); }, true, 3},
        {"three of five, the third hit at the end",
         [] { return static_cast<kShape*>(Polyline({{0, 50}, {0, 300}, {0, 50}, {0, 300}, {0, 50}})); }, true, 5},
        {"a box whose centre is inside", [] { return static_cast<kShape*>(new kCfWrap(WorldRect{150, 90, 210, 10})); },
         true, 1},
        {"a box overlapping the carrier with its centre outside",
         [] { return static_cast<kShape*>(new kCfWrap(WorldRect{190, 90, 400, 10})); }, false, 1},
        {"a triangle across most of the coordinate range, its bounds centred inside",
         [] {
             return static_cast<kShape*>(new kCfWrap(new cfPolyg(std::vector<SPoint>{
                 {-2000000000, -2000000000}, {2000000200, -2000000000}, {2000000200, 2000000100}})));
         },
         true, 1},
    };
    for (const Case& c : cases) {
        kLayer layer(L"Layer1");
        auto* carrier = new RectCarrier(WorldRect{0, 100, 200, 0});
        layer.AddShape(carrier, false);
        kShape* shape = c.make();
        layer.AddShape(shape, false);
        std::vector<kShape*> inside;
        layer.CollectShapesInside(carrier, 0, inside);
        EXPECT_EQ(inside, c.collected ? std::vector<kShape*>{shape} : std::vector<kShape*>{}) << c.what;
        EXPECT_EQ(carrier->tried.size(), c.tried) << c.what;
    }
}
