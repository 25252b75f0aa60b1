// Poly-arc chains and polygons: areas, stars, chain distances and archive schemas.
#include "figures/poly.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "figures/intersect.h"
#include "platform/archive/archive.h"

namespace {

TEST(Polygon, AreaTable)
{
    struct Case {
        std::vector<SPoint> pts;
        const wchar_t* dimension;
    };
    const Case cases[] = {
        {{{0, 0}, {100, 0}, {50, 50}}, L"_area_=2500.0;_rotation_=0.000000"},
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, L"_area_=98.0;_rotation_=0.000000"},  // rounded ears
        {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, L"_area_=98.0;_rotation_=0.000000"},  // clockwise
        {{{0, 0}, {50, 0}, {100, 0}, {50, 50}}, L"_area_=2485.0;_rotation_=0.000000"},  // collinear vertex, turned ears
        {{{0, 0}, {10, 0}, {20, 0}}, L"_area_=0.0;_rotation_=0.000000"},             // all in line
    };
    for (const Case& c : cases) {
        cfPolyg p(c.pts);
        EXPECT_EQ(p.GetDimensionString(), c.dimension) << c.pts.size();
    }
    // An arc edge counts as its chord.
    olPolyArc chain({{0, 0}, {100, 0}, {50, 50}});
    chain.Segments[0]->SetThroughPoint({50, -20});
    cfPolyg withArc(chain);
    EXPECT_EQ(withArc.GetDimensionString(), L"_area_=2500.0;_rotation_=0.000000");
}

TEST(Polygon, StarsAndRegularPolygons)
{
    cfSq sq({0, 0}, 1000, 0.0);
    std::unique_ptr<cfPolyg> star(cfPolyg::CreateStar(sq, 5));
    std::vector<SPoint> v;
    star->GetVertices(v);
    ASSERT_EQ(v.size(), 10u);
    EXPECT_EQ(RectCenter(star->GetBoundRect()), SPoint(0, 0));
    // The first outer point lies straight above the star's own origin, 500 away.
    const SPoint origin(v[0].x, v[0].y - 500);
    EXPECT_NEAR(std::hypot(v[1].x - origin.x, v[1].y - origin.y), 191.0, 1.0);  // inner radius
    std::unique_ptr<cfPolyg> four(cfPolyg::CreateStar(sq, 4));
    four->GetVertices(v);
    const SPoint origin4(v[0].x, v[0].y - 500);
    EXPECT_NEAR(std::hypot(v[1].x - origin4.x, v[1].y - origin4.y), 166.0, 1.0);
    EXPECT_EQ(cfPolyg::CreateStar(sq, 2), nullptr);
    std::unique_ptr<cfPolyg> hex(cfPolyg::CreateRegularPolygon(sq, 6, 0.0));
    hex->GetVertices(v);
    EXPECT_EQ(v.size(), 6u);
}

// Every vertex of stars and regular polygons built on a square away from the origin:
// radii rounded toward zero on an exact half (166.5 gives 166), points alternating from
// straight above the origin, the bounds' centre moved onto the square's centre.
TEST(Polygon, StarAndRegularPolygonVerticesOnAnOffCentreSquare)
{
    struct Case {
        const char* what;
        int32_t side;
        bool star;
        uint16_t n;
        double start;
        std::vector<SPoint> vertices;
    };
    const Case cases[] = {
        {"five-point star", 1000, true, 5, 0.0,
         {{3000, -1547}, {2888, -1892}, {2524, -1892}, {2818, -2106}, {2706, -2452}, {3000, -2238}, {3294, -2452},
          {3182, -2106}, {3476, -1892}, {3112, -1892}}},
        {"four-point star, inner radius 166", 1000, true, 4, 0.0,
         {{3000, -1500}, {2883, -1883}, {2500, -2000}, {2883, -2117}, {3000, -2500}, {3117, -2117}, {3500, -2000},
          {3117, -1883}}},
        {"triangle turned by 0.5, radius 500", 1001, false, 3, 0.5, {{2640, -1567}, {2620, -2433}, {3380, -2018}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const cfSq square(SPoint(3000, -2000), c.side, 0.0);
        std::unique_ptr<cfPolyg> p(c.star ? cfPolyg::CreateStar(square, c.n)
                                          : cfPolyg::CreateRegularPolygon(square, c.n, c.start));
        ASSERT_TRUE(p);
        std::vector<SPoint> v;
        p->GetVertices(v);
        EXPECT_EQ(v, c.vertices);
    }
}

// A point list closes itself; one point is an empty ring, no points are refused.
TEST(Polygon, PointListsMakeTheRing)
{
    struct Case {
        std::vector<SPoint> pts;
        size_t segments;
    };
    const Case cases[] = {
        {{{5, 5}}, 0},
        {{{0, 0}, {100, 0}}, 2},
        {{{0, 0}, {100, 0}, {50, 50}}, 3},
        {{{0, 0}, {100, 0}, {50, 50}, {0, 0}}, 3},  // already closed
    };
    for (const Case& c : cases) {
        cfPolyg p(c.pts);
        EXPECT_EQ(p.Segments().size(), c.segments) << c.pts.size();
    }
    cfPolyg one(std::vector<SPoint>{{5, 5}});
    EXPECT_EQ(one.GetBoundRect(), WorldRect{});
    EXPECT_EQ(one.DistanceTo({1, 1}), std::numeric_limits<double>::max());
    EXPECT_THROW(cfPolyg(std::vector<SPoint>{}), std::invalid_argument);
}

TEST(Polygon, ContainsOnlyOnceTracedAndDrawnCache)
{
    cfPolyg p(std::vector<SPoint>{{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    EXPECT_FALSE(p.Contains({50, 50}));  // placeholder trace: not drawn yet
    p.UpdateTrace(5.0);
    EXPECT_TRUE(p.Contains({50, 50}));
    EXPECT_FALSE(p.Contains({150, 50}));
    int kind = 0, index = -1;
    double angle = 1.0;
    ASSERT_TRUE(p.FindHandle({0, 0}, &kind, &index, &angle));
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(index, 0);
    ASSERT_TRUE(p.FindHandle({100, 0}, &kind, &index, &angle));
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(index, 0);
    const int32_t d[2] = {10, 0};
    p.Offset(d);
    EXPECT_TRUE(p.Contains({105, 50}));  // the cached points moved along
}

// Callers may leave out any of kind, index and angle; what is given is still answered.
TEST(PolyArc, HandleSearchTakesNullOutputs)
{
    const cfPolyg ring(std::vector<SPoint>{{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    const olPolyArc chain({{0, 0}, {100, 0}, {100, 100}});
    const kFigure* figures[] = {&ring, &chain};
    const struct {
        bool kind, index, angle;
    } given[] = {{false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}};
    for (const kFigure* f : figures)
        for (const auto& g : given) {
            int kind = -1, index = -1;
            double angle = 1.0;
            ASSERT_TRUE(f->FindHandle({100, 100}, g.kind ? &kind : nullptr, g.index ? &index : nullptr,
                                      g.angle ? &angle : nullptr));
            EXPECT_EQ(kind, g.kind ? 3 : -1);
            EXPECT_EQ(index, g.index ? 1 : -1);
            EXPECT_EQ(angle, g.angle ? 0.0 : 1.0);
            EXPECT_FALSE(f->FindHandle({50, 50}, nullptr, nullptr, nullptr));
        }
}

TEST(PolyArc, ChainDistancesAndCrossings)
{
    olPolyArc chain({{0, 0}, {100, 0}, {100, 100}});
    EXPECT_EQ(chain.GetLength(), 200.0);
    EXPECT_EQ(chain.GetPointAtDistance(150.0), SPoint(100, 50));
    EXPECT_EQ(chain.GetDistanceAlong({100, 50}), 150.0);
    const olArc cut({50, 50}, {150, 50});
    kSingleIntersectColl coll;
    EXPECT_EQ(chain.IntersectWithFigure(cut, coll, 0), 1);
    EXPECT_EQ(coll.point, SPoint(100, 50));
    EXPECT_DOUBLE_EQ(coll.distance1, 150.0);
    EXPECT_DOUBLE_EQ(coll.distance2, 50.0);
    EXPECT_EQ(coll.BaseDistance1(), 0.0);  // restored after the walk
    // Points beside the chain come from the segment at that distance (left is positive).
    EXPECT_EQ(chain.GetPointAtDistanceAndOffset(50.0, 10.0), SPoint(50, 10));
    EXPECT_EQ(chain.GetPointAtDistanceAndOffset(150.0, 10.0), SPoint(90, 50));
    EXPECT_EQ(chain.GetPointAtDistanceAndOffset(150.0, 0.0), SPoint(100, 50));
    EXPECT_EQ(olArc({0, 0}, {100, 0}).GetPointAtDistanceAndOffset(30.0, -5.0), SPoint(30, -5));

    olPolyArc empty;
    EXPECT_EQ(empty.GetBoundRect(), WorldRect{});
    EXPECT_EQ(empty.DistanceTo({1, 1}), std::numeric_limits<double>::max());
}

// A chain of one segment traces any stretch exactly as that segment does, also past
// its end and after points already in the output; a longer chain shares its vertices.
TEST(PolyArc, TraceRangeOfOneSegmentIsTheSegments)
{
    olArc arc({0, 0}, {1000, 0});
    arc.SetThroughPoint({500, 300});
    olPolyArc one(arc);
    const double L = arc.GetLength();
    const struct {
        double from, to;
        bool primed;
    } cases[] = {{0.0, L, false}, {100.0, L + 200.0, false}, {0.0, L + 200.0, false},
                 {100.0, 400.0, true}, {0.0, 300.0, true}};
    for (const auto& c : cases) {
        std::vector<SPoint> mine, segment;
        if (c.primed)
            mine = segment = {arc.GetPointAtDistance(c.from)};
        one.TraceRange(mine, 20.0, c.from, c.to);
        arc.TraceRange(segment, 20.0, c.from, c.to);
        EXPECT_EQ(mine, segment) << c.from << ".." << c.to;
    }

    olPolyArc chain({{0, 0}, {100, 0}, {100, 100}});
    std::vector<SPoint> out;
    chain.TraceRange(out, 1.0, 50.0, 150.0);
    EXPECT_EQ(out, (std::vector<SPoint>{{50, 0}, {100, 0}, {100, 50}}));

    // Taking the geometry of an empty chain keeps the segments.
    chain.AssignGeometry(olPolyArc());
    EXPECT_EQ(chain.Segments.size(), 2u);
}

// A parallel chain joins its offset segments at the corners: where they cross, half-way
// across a small gap, round a wide gap about the corner vertex; an inner arc that would
// turn inside out is left out.
TEST(PolyArc, ParallelChainsJoinTheirCorners)
{
    auto parallel = [](const olPolyArc& chain, int d) {
        std::unique_ptr<outlineFigure> f(chain.CreateParallel(d));
        auto* p = dynamic_cast<olPolyArc*>(f.get());
        std::vector<std::pair<SPoint, SPoint>> ends;
        std::vector<int> types;
        if (p)
            for (const auto& s : p->Segments) {
                ends.emplace_back(s->PtStart, s->PtStop);
                types.push_back(s->IsStraight() ? 0 : s->ArcType);
            }
        return std::make_pair(ends, types);
    };
    using Ends = std::vector<std::pair<SPoint, SPoint>>;
    const olPolyArc corner({{0, 0}, {100, 0}, {100, 100}});
    // Inside the corner the offsets cross.
    EXPECT_EQ(parallel(corner, 10).first, (Ends{{{0, 10}, {90, 10}}, {{90, 10}, {90, 100}}}));
    // Outside, a gap below 1000 closes half-way.
    EXPECT_EQ(parallel(corner, -10).first, (Ends{{{0, -10}, {105, -5}}, {{105, -5}, {110, 100}}}));
    // A gap of 1000 or more gets an arc about the corner vertex.
    const olPolyArc wide({{0, 0}, {5000, 0}, {5000, 5000}});
    const auto rounded = parallel(wide, -1000);
    EXPECT_EQ(rounded.first, (Ends{{{0, -1000}, {5000, -1000}}, {{5000, -1000}, {6000, 0}}, {{6000, 0}, {6000, 5000}}}));
    EXPECT_EQ(rounded.second, (std::vector<int>{0, 2, 0}));
    // An arc of radius 50 offset 60 inward is dropped after the first segment.
    olPolyArc bend(std::vector<SPoint>{{0, 0}, {100, 0}});
    bend.Segments.push_back(std::make_unique<olArc>(SPoint(100, 0), SPoint(150, 50), 2, SPoint(100, 50)));
    EXPECT_EQ(parallel(bend, 60).first.size(), 1u);
    EXPECT_EQ(std::unique_ptr<outlineFigure>(olPolyArc().CreateParallel(10)), nullptr);

    // Past its length the chain's point is the last segment's own.
    EXPECT_EQ(corner.GetPointAtDistance(250.0), SPoint(100, 150));
}

std::vector<uint8_t> StorePolygon(uint8_t schema, bool withBox)
{
    // Schema byte, then the segment array (count, each olArc object).
    CArchive ar;
    ar << schema;
    cfPolyg tri(std::vector<SPoint>{{0, 0}, {100, 0}, {100, 50}});
    olPolyArc chain({{0, 0}, {100, 0}, {100, 50}, {0, 0}});
    StoreObjects(ar, chain.Segments);
    if (schema == 2) {
        ar << uint8_t(1);
        SPoint(0, 0).Store(ar);
        SPoint(-10, 0).Store(ar);  // right to left: rotation pi
    }
    if (withBox) {
        kRect box = tri.Box();
        box.Serialize(ar);
    }
    return ar.TakeStoredBytes();
}

TEST(Polygon, ArchiveSchemas)
{
    for (uint8_t schema : {uint8_t(1), uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(schema));
        auto bytes = StorePolygon(schema, schema == 3);
        CArchive in{std::span<const uint8_t>(bytes)};
        cfPolyg p;
        p.Serialize(in);
        EXPECT_EQ(p.Segments().size(), 3u);
        EXPECT_EQ(p.GetBoundRect(), (WorldRect{0, 50, 100, 0}));
        const double want = schema == 2 ? 3.141592653589793 : 0.0;
        EXPECT_NEAR(p.GetRotation(), want, 1e-9);
    }
}

// A 200 by 100 ring turned a quarter about its centre (100, 50): corners (150, -50),
// (150, 150), (50, 150), (50, -50); its box stays 200 wide at rotation pi/2.
cfPolyg TurnedRing()
{
    cfPolyg p(std::vector<SPoint>{{0, 0}, {200, 0}, {200, 100}, {0, 100}});
    p.RotateAbout(1.5707963267948966, SPoint(100, 50));
    return p;
}

TEST(Polygon, RotationHandleAndBoxOfTheRing)
{
    // Rotation handle: beyond the right side of the box (the base form rounds the half
    // width up), turned with the box.
    struct HandleCase {
        const char* name;
        std::unique_ptr<closedFigure> f;
        SPoint want;
    };
    HandleCase handles[3] = {
        {"rectangle", std::make_unique<cfRect>(SPoint(0, 0), 41, 10, 0.0), SPoint(36, 0)},
        {"turned rectangle", std::make_unique<cfRect>(SPoint(0, 0), 41, 10, 1.5707963267948966), SPoint(0, 36)},
        {"turned ring", std::make_unique<cfPolyg>(TurnedRing()), SPoint(100, 165)},
    };
    for (auto& c : handles) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.f->GetRotateHandlePoint(15.0), c.want);
    }

    // The rectangle of a turned ring is its oriented box, not its bounds.
    const cfPolyg turned = TurnedRing();
    std::unique_ptr<cfRect> r(ClosedToRectangle(turned));
    EXPECT_EQ(r->GetWidth(), 200);
    EXPECT_EQ(r->GetHeight(), 100);
    EXPECT_NEAR(r->GetRotation(), 1.5707963267948966, 1e-6);
    EXPECT_EQ(r->GetBoxCenter(), SPoint(100, 50));

    // A vertex drag ends with the box fitted again at the ring's rotation, pivoting on
    // the vertex farthest from the right edge's middle; unrotated rings take their
    // bounds; a body drag (kind 1) leaves the box.
    cfPolyg dragged = TurnedRing();
    dragged.MoveHandle(SPoint(150, -250), 2, 0, 0.0);
    dragged.Ntfy_ShapeDragEnd(nullptr, nullptr, 1);
    EXPECT_EQ(dragged.GetWidth(), 200);
    dragged.Ntfy_ShapeDragEnd(nullptr, nullptr, 2);
    EXPECT_EQ(dragged.GetWidth(), 400);
    EXPECT_EQ(dragged.GetHeight(), 100);
    EXPECT_NEAR(dragged.GetRotation(), 1.5707963267948966, 1e-6);
    EXPECT_EQ(dragged.GetBoxCenter(), SPoint(100, -50));
    cfPolyg flat(std::vector<SPoint>{{0, 0}, {200, 0}, {200, 100}, {0, 100}});
    flat.MoveHandle(SPoint(300, 0), 3, 0, 0.0);
    flat.Ntfy_ShapeDragEnd(nullptr, nullptr, 3);
    EXPECT_EQ(flat.GetWidth(), 300);
    EXPECT_EQ(flat.GetBoxCenter(), SPoint(150, 50));
}

TEST(Polygon, OpensAtTheEdgeWhoseMiddleIsNearest)
{
    // (100, 10) lies closest to the bottom edge but nearest to the left edge's middle:
    // the left edge goes and the chain starts at the bottom edge.
    cfPolyg p(std::vector<SPoint>{{0, 0}, {1000, 0}, {1000, 100}, {0, 100}});
    std::unique_ptr<olPolyArc> chain(p.OpenAtNearestEdge(SPoint(100, 10)));
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->Segments.size(), 3u);
    EXPECT_EQ(chain->GetStartPoint(), SPoint(0, 0));
    EXPECT_EQ(chain->GetEndPoint(), SPoint(0, 100));
    std::unique_ptr<olPolyArc> none(cfPolyg(std::vector<SPoint>{{0, 0}}).OpenAtNearestEdge(SPoint()));
    EXPECT_EQ(none, nullptr);
}

TEST(Polygon, DeletingAVertexKeepsThreeCorners)
{
    const std::vector<SPoint> triangle{{0, 0}, {100, 0}, {50, 50}};
    const std::vector<SPoint> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        const char* name;
        std::vector<SPoint> ring;
        SPoint at;
        int result;
        std::vector<SPoint> vertices;
    };
    const Case cases[] = {
        {"triangle", triangle, {100, 0}, 0, triangle},
        {"square: the previous edge takes the removed one's end", square, {10, 0}, 1, {{0, 0}, {10, 10}, {0, 10}}},
        {"square, first vertex: the closing edge follows", square, {0, 0}, 1, {{10, 0}, {10, 10}, {0, 10}}},
        {"not a vertex", square, {5, 0}, 0, square},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cfPolyg p(c.ring);
        EXPECT_EQ(p.DeleteVertex(c.at), c.result);
        std::vector<SPoint> v;
        p.GetVertices(v);
        EXPECT_EQ(v, c.vertices);
        EXPECT_EQ(p.Segments().back()->PtStop, p.Segments().front()->PtStart);
    }
}

} // namespace

#include "figures/rounded_wrap.h"
#include "platform/gdi/path_record.h"
#include "shapes/drawing_context.h"

namespace {

TEST(RoundedRect, OutlineBoundsAndArchive)
{
    cfRndRect r({0, 0}, 100, 40, 0.0, 30);
    EXPECT_EQ(r.EffectiveRadius(), 20);
    EXPECT_EQ(r.GetDimensionString(0), L"_height_=40;_width_=100;_rotation_=0.000000;_rcorner_=30");
    EXPECT_EQ(r.GetBoundRect(), r.GetBoxBoundRect());
    EXPECT_TRUE(r.HitTest({50, 20}, 0.5));  // the box corner, although the drawn outline is cut off
    cfRndRect turned({0, 0}, 100, 40, 0.78539816, 20);
    const WorldRect b = turned.GetBoundRect(), box = turned.GetBoxBoundRect();
    EXPECT_LT(b.right, box.right);
    EXPECT_GT(b.bottom, box.bottom);
    turned.Scale(2.0);
    EXPECT_EQ(turned.GetRadius(), 40);
    std::unique_ptr<cfPolyg> poly(r.ToPolygon());
    EXPECT_EQ(poly->Segments().size(), 8u);

    CArchive out;
    out.WriteObject(&r);
    auto bytes = out.TakeStoredBytes();
    CArchive in{std::span<const uint8_t>(bytes)};
    auto back = in.ReadObject<cfRndRect>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetRadius(), 30);
    EXPECT_EQ(back->GetBoundRect(), r.GetBoundRect());
}

// What a rounded rectangle hands the device: its own rounded rectangle when upright on a
// plain pen, the traced outline when turned or when the context draws its own dashes,
// and a plain box or the turned corners without a radius. Each case's path is compared
// with the path of the primitive it should use.
TEST(RoundedRect, DrawingPrimitives)
{
    enum class Drawn { RoundRect, Traced, Box, Corners };
    struct Case {
        int32_t w, h, radius;
        double rotation;
        int16_t dashKind;
        Drawn drawn;
        int corner;  // corner size of RoundRect
    };
    const Case cases[] = {
        {100, 40, 10, 0.0, 0, Drawn::RoundRect, 20},
        // The corner is limited by the shorter side.
        {100, 40, 30, 0.0, 0, Drawn::RoundRect, 40},
        {100, 40, 10, 0.5, 0, Drawn::Traced, 0},
        {100, 40, 10, 0.0, 1, Drawn::Traced, 0},
        {100, 40, 0, 0.0, 0, Drawn::Box, 0},
        {100, 40, 0, 0.5, 0, Drawn::Corners, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << " rotation " << c.rotation << " dash " << c.dashKind);
        cfRndRect r({0, 0}, c.w, c.h, c.rotation, c.radius);
        std::vector<std::vector<POINT>> paths[2];
        for (int pass = 0; pass < 2; ++pass) {
            CDC image;
            ASSERT_TRUE(image.CreateImageDC(200, 200));
            SDC dc(&image, nullptr, 1);
            dc.SetWorldWindow(RECT{0, 0, 200, 200}, SPoint(0, 0));
            dc.m_dashKind = c.dashKind;
            ASSERT_TRUE(dc.BeginPath());
            if (pass == 0) {
                r.Draw(dc);
            } else {
                const RECT box{-c.w / 2, c.h / 2, c.w / 2, -c.h / 2};
                std::vector<SPoint> pts;
                switch (c.drawn) {
                case Drawn::RoundRect: dc.RoundRect(box, c.corner); break;
                case Drawn::Traced:
                    r.TraceOutline(pts, dc.GetArcPixelGap());
                    dc.DrawPolygon(pts.data(), int(pts.size()));
                    break;
                case Drawn::Box: dc.Rectangle(box); break;
                case Drawn::Corners: dc.DrawPolygon(r.Corners().pt, 4); break;
                }
            }
            ASSERT_TRUE(dc.EndPath());
            ASSERT_NE(dc.GetPath(), nullptr);
            paths[pass] = dc.GetPath()->Figures();
        }
        ASSERT_FALSE(paths[1].empty());
        ASSERT_EQ(paths[0].size(), paths[1].size());
        for (size_t f = 0; f < paths[0].size(); ++f) {
            ASSERT_EQ(paths[0][f].size(), paths[1][f].size());
            for (size_t i = 0; i < paths[0][f].size(); ++i) {
                EXPECT_EQ(paths[0][f][i].x, paths[1][f][i].x);
                EXPECT_EQ(paths[0][f][i].y, paths[1][f][i].y);
            }
        }
    }
}

TEST(OutlineWrap, ForwardsAndArchives)
{
    olWrap w;
    EXPECT_EQ(w.GetEndPoint(), SPoint(100, 100));
    w.SetFigure(std::make_unique<olPolyArc>(std::vector<SPoint>{{0, 0}, {10, 0}, {10, 10}}));
    EXPECT_EQ(w.GetLength(), 20.0);
    std::unique_ptr<kFigure> clone(w.Clone());
    EXPECT_NE(dynamic_cast<olPolyArc*>(clone.get()), nullptr);  // a copy of the wrapped figure
    CArchive out;
    out.WriteObject(&w);
    auto bytes = out.TakeStoredBytes();
    CArchive in{std::span<const uint8_t>(bytes)};
    auto back = in.ReadObject<olWrap>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetLength(), 20.0);
    EXPECT_EQ(back->GetKindWord(), L"polyarc");
}

} // namespace

#include "figures/offset_arc.h"

namespace {

TEST(OffsetArc, PiecesTable)
{
    struct Case {
        olArc base;
        double half;
        size_t pieces;
    };
    const Case cases[] = {
        {olArc({0, 0}, {1000, 0}), 50.0, 4u},
        {olArc({0, 0}, {1000, 0}), -50.0, 4u},
        {olArc({0, 0}, {1000, 0}), 5.0, 1u},      // below 10 units: no shift
        {olArc({0, 0}, {100, 0}), 400.0, 4u},     // too large for the chord: reduced
        {olArc({0, 0}, {0, 0}), 50.0, 1u},        // a point-sized base
        {olArc({-1000, 0}, {1000, 0}, 2, {0, -3000}), 60.0, 4u},  // curved base
    };
    for (const Case& c : cases) {
        olOffsetArc f(c.base, c.half, 1.33, 0.5);
        SCOPED_TRACE(c.half);
        EXPECT_EQ(f.OutlinePath.Segments.size(), c.pieces);
        // The outline is connected, starts on one side of the base and ends on the other.
        for (size_t i = 1; i < f.OutlinePath.Segments.size(); ++i)
            EXPECT_LE(SPoint::Distance(f.OutlinePath.Segments[i - 1]->PtStop, f.OutlinePath.Segments[i]->PtStart), 1.5);
        if (c.pieces == 4) {
            EXPECT_EQ(f.GetStartPoint(), f.PtOffsetStart);
            EXPECT_EQ(f.GetEndPoint(), f.PtOffsetStop);
            EXPECT_GT(f.GetLength(), c.base.GetLength());
            EXPECT_TRUE(std::isfinite(f.GetLength()));
        }
    }
    olOffsetArc shifted(olArc({0, 0}, {1000, 0}), 50.0, 1.33, 0.5);
    EXPECT_EQ(shifted.PtOffsetStart, SPoint(0, -50));
    EXPECT_EQ(shifted.PtOffsetStop, SPoint(1000, 50));
    // A crossing line meets the computed outline, through the wrapper too.
    olWrap wrap(std::make_unique<olOffsetArc>(shifted));
    kSingleIntersectColl coll;
    EXPECT_EQ(IntersectWith(wrap, olArc({100, -200}, {100, 200}), coll, 0), 1);
    EXPECT_EQ(coll.point, SPoint(100, -50));

    CArchive out;
    out.WriteObject(&shifted);
    auto bytes = out.TakeStoredBytes();
    CArchive in{std::span<const uint8_t>(bytes)};
    auto back = in.ReadObject<olOffsetArc>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetEndPoint(), SPoint(1000, 50));
}

} // namespace
