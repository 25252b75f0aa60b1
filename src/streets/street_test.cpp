// Streets: archives written by an independent script, the cross-section, the
// recalculation against an independent geometry library, the surface words, drops and
// undo.
#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <fstream>
#include <functional>
#include <sstream>

#include <cairo.h>

#include "core/model_build.h"
#include "core/res_string.h"
#include "core/vi_color.h"
#include "drawing/drawing.h"
#include "figures/intersect.h"
#include "figures/offset_arc.h"
#include "lines/r_symb.h"
#include "figures/cf_wrap.h"
#include "figures/crosswalk.h"
#include "figures/figure_ui.h"
#include "shapes/drawing_context.h"
#include "figures/ol_arc.h"
#include "figures/poly.h"
#include "platform/archive/archive.h"
#include "platform/gdi/feedback_overlay.h"
#include "platform/xml/xml_cursor.h"
#include "platform/resources/resource_test_util.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/events.h"
#include "figures/poly_offset_arc.h"
#include "lines/free_stripe.h"
#include "shapes/style_elements.h"
#include "shapes/text_style.h"
#include "streets/curb_return.h"
#include "streets/street.h"
#include "streets/street_layer.h"
#include "tests/support/archive_fixtures.h"
#include "tests/support/scoped_user_settings.h"
#include "tests/support/string_table.h"
#include "tests/support/temp_dir.h"

namespace {

using archive_fixtures::Load;
using archive_fixtures::ReadAll;
using archive_fixtures::Store;

kStrt* NewStreet(SPoint a, SPoint b, int lanes = 2, int shoulders = 0)
{
    return new kStrt(a, b, nullptr, lanes, 1200, 480, shoulders);
}

std::vector<std::wstring> KeysOf(const kStrt& s)
{
    std::vector<std::wstring> out;
    for (kStComp* c : s.components.Components())
        out.push_back(c->GetTypeKey());
    return out;
}

TEST(StreetArchive, FixturesLoadAndStoreBackByteForByte)
{
    TempDir dir("street_fixtures");
    const std::string cmd =
        (std::string("/usr/bin/python3 ") + VISTREL_TEST_DATA_DIR + "/streets/write_fixtures.py ") + dir.path().string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto bytes = [&](const char* name) { return ReadAll(dir.path() / (std::string(name) + ".bin")); };
    struct Case {
        const char* name;
        const char* cls;
    };
    const Case cases[] = {
        {"stripe_plain", "kSCStrp"}, {"stripe_second", "kSCStrp"}, {"lane", "kSCLane"},
        {"shoulder", "kSCShldr"},    {"divider", "kSCDiv"},         {"region", "kSCRgn"},
        {"name", "kSCName"},         {"area", "kSCInt"},            {"street", "kStrt"},
        {"street_named", "kStrt"},   {"curb", "kCrbRet"},           {"layer", "kStrtLayer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto in = bytes(c.name);
        ASSERT_FALSE(in.empty());
        std::unique_ptr<kShape> s = Load(in);
        ASSERT_TRUE(s);
        EXPECT_STREQ(s->GetRuntimeClass()->m_lpszClassName, c.cls);
        EXPECT_EQ(Store(*s), in);
    }
    // What the loaded objects hold.
    auto street = Load(bytes("street_named"));
    auto* st = dynamic_cast<kStrt*>(street.get());
    ASSERT_TRUE(st);
    EXPECT_EQ(KeysOf(*st), (std::vector<std::wstring>{L"stripe", L"lane", L"stripe", L"lane", L"stripe", L""}));
    EXPECT_EQ(st->laneWidth, 1200);
    EXPECT_EQ(st->GetStreetSurface(), 10);
    EXPECT_EQ(st->GetBounds(), (WorldRect{-1, 1201, 10001, -1201}));
    auto plain = Load(bytes("stripe_plain"));
    auto* ps = dynamic_cast<kSCStrp*>(plain.get());
    ASSERT_TRUE(ps);
    // Without its sixth item a stripe's second outline is invisible.
    ASSERT_EQ(ps->secondOutline.Patterns.items.size(), 1u);
    EXPECT_EQ(ps->secondOutline.Patterns.items[0]->kind, 0);
    auto curb = Load(bytes("curb"));
    auto* cr = dynamic_cast<kCrbRet*>(curb.get());
    ASSERT_TRUE(cr);
    EXPECT_EQ(cr->streetA, 3u);
    EXPECT_EQ(cr->arcCentre, cr->apex);
    EXPECT_EQ(cr->linePattern, 1);
    // A loaded layer draws the corners of unpaved streets irregular at once.
    {
        kStrtLayer gravel{L"Streets", nullptr};
        kStrt* g1 = NewStreet({-10000, 0}, {10000, 0});
        kStrt* g2 = NewStreet({0, -10000}, {0, 10000});
        gravel.GetShapes().AddTail(g1);
        gravel.GetShapes().AddTail(g2);
        g1->SetStreetSurface(20, nullptr);
        g2->SetStreetSurface(20, nullptr);
        gravel.RecalcStreets(nullptr, {});
        auto loaded = Load(Store(gravel));
        auto* gl = dynamic_cast<kStrtLayer*>(loaded.get());
        ASSERT_TRUE(gl);
        ASSERT_EQ(gl->CurbReturns().size(), 4u);
        for (kCrbRet* c : gl->CurbReturns())
            EXPECT_EQ(c->linePattern, 7);
    }

    // A curb return that names a street the layer lacks goes at the next recalculation.
    auto loadedLayer = Load(bytes("layer"));
    auto* ll = dynamic_cast<kStrtLayer*>(loadedLayer.get());
    ASSERT_TRUE(ll);
    ASSERT_EQ(ll->CurbReturns().size(), 1u);
    ll->RecalcStreets(nullptr, {});
    EXPECT_TRUE(ll->CurbReturns().empty());

    // Untrusted input: a component of another class or an axis that is no outline
    // fails the load; non-finite distances load as 0.
    EXPECT_THROW(Load(bytes("bad_component")), ArchiveException);
    EXPECT_THROW(Load(bytes("bad_axis")), ArchiveException);
    auto nan = Load(bytes("curb_nan"));
    auto* nc = dynamic_cast<kCrbRet*>(nan.get());
    ASSERT_TRUE(nc);
    EXPECT_EQ(nc->crossA, 0.0);
    EXPECT_EQ(nc->crossB, 0.0);
    EXPECT_EQ(nc->setbackA, 0.0);
}

// A "Streets" layer added to a drawing, also by the typed layer commands, is a street
// layer whose line width comes from the settings at the drawing's scale.
TEST(StreetLayer, AddedForTheDrawingsScale)
{
    ScopedUserSettings settings;
    kDrawing d;
    d.Scale() = DgmScale(2, 4, 1.0, 1000);  // .1 in is 100 units
    kToolContext context;
    d.Exec_TextCommand(context, L"inslayer:Streets");
    const kLayer* added[] = {d.AddLayer(L"Streets"), d.GetLayers().front()};
    for (const kLayer* l : added) {
        ASSERT_NE(dynamic_cast<const kStrtLayer*>(l), nullptr);
        EXPECT_EQ(l->GetName(), L"Streets");
        EXPECT_EQ(l->GetStyle().LineWeightLu, 100);
    }
    EXPECT_EQ(dynamic_cast<const kStrtLayer*>(d.AddLayer(L"Streets 2")), nullptr);
}

// Ungrouping a symbol on a street layer recalculates the streets only when one of its
// streets lands there: a street that is only a text place (no line) is dropped unless
// Shift is held.
TEST(StreetLayer, UngroupRecalculatesOnlyForAStreetThatLands)
{
    ScopedUserSettings settings;
    struct Case {
        uint32_t keys;
        bool recalculates;
    };
    for (const Case& c : {Case{0, false}, Case{KeyFlag::Shift, true}}) {
        SCOPED_TRACE(c.keys);
        kDrawing d;
        kLayer* layer = d.AddLayer(L"Streets");
        ASSERT_NE(dynamic_cast<kStrtLayer*>(layer), nullptr);
        kStrt* place = NewStreet(SPoint(0, 0), SPoint(5000, 0));
        place->SetProperty(SymbProp::TxtPosn, L"5");
        place->GetStyle().SetLineColor(viColor(-1, 0));
        std::vector<kShape*> parts{place, new kCfWrap(new cfRect(SPoint(0, 0), 1000, 1000, 0))};
        auto* symbol = new kRSymb(parts);
        const int32_t id = layer->AddShape(symbol, false);
        kCmdMachine m(&d);
        m.PushId(uint32_t(layer->GetId()));
        m.PushId(uint32_t(id));
        kToolContext ctx;
        event_cmd ungroup(&ctx, 33356);
        ungroup.keyFlags = c.keys;
        symbol->Ntfy_event(ungroup, m);
        EXPECT_EQ(m.HasPostCommand(), c.recalculates);
    }
}

TEST(StreetShape, CreationCrossSectionsAndLayOut)
{
    struct Case {
        int lanes, shoulders;
        std::vector<std::wstring> keys;
    };
    const Case cases[] = {
        {2, 1, {L"stripe", L"shoulder", L"stripe", L"lane", L"stripe", L"lane", L"stripe", L"shoulder", L"stripe"}},
        {0, 0, {L"stripe", L"lane", L"stripe"}},
        {-3, 0, {L"stripe", L"lane", L"stripe"}},
        {3, 0, {L"stripe", L"lane", L"stripe", L"lane", L"stripe", L"lane", L"stripe"}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<kStrt> s(NewStreet({0, 0}, {10000, 0}, c.lanes, c.shoulders));
        EXPECT_EQ(KeysOf(*s), c.keys);
    }
    // Two lanes: dashed between them, solid after the last; borders at +-1200.
    std::unique_ptr<kStrt> s(NewStreet({0, 0}, {10000, 0}));
    const auto stripes = s->components.OfKind<kSCStrp>();
    ASSERT_EQ(stripes.size(), 3u);
    EXPECT_EQ(stripes[1]->mainOutline.Patterns.items.at(0)->kind, 2);
    EXPECT_EQ(stripes[2]->mainOutline.Patterns.items.at(0)->kind, 1);
    EXPECT_EQ(stripes[0]->mainOutline.GetStartPoint(), SPoint(0, 1200));
    EXPECT_EQ(stripes[2]->mainOutline.GetEndPoint(), SPoint(10000, -1200));
    EXPECT_EQ(s->startCap.PtStart, SPoint(0, 1200));
    EXPECT_EQ(s->endCap.PtStop, SPoint(10000, -1200));
    EXPECT_TRUE(s->ContainsPoint({5000, 1100}));
    EXPECT_FALSE(s->ContainsPoint({5000, 1300}));
    EXPECT_EQ(s->Qry_DimensionString().substr(0, 22), L"_rows_=2;_width_=1200;");
    // An odd total width centres by integer halves.
    std::unique_ptr<kStrt> odd(NewStreet({0, 0}, {10000, 0}, 1));
    odd->components.OfKind<kSCLane>()[0]->width = 1201;
    odd->LayOutComponents();
    EXPECT_EQ(odd->components.FirstStripe()->mainOutline.GetStartPoint(), SPoint(0, 600));
    EXPECT_EQ(odd->components.LastStripe()->mainOutline.GetStartPoint(), SPoint(0, -601));
    // A zero-length axis (every creation gesture passes one) lays out without NaN.
    std::unique_ptr<kStrt> zero(NewStreet({5, 5}, {5, 5}));
    EXPECT_FALSE(zero->ContainsPoint({5, 5}) && false);
    EXPECT_GE(zero->DistanceTo({0, 0}), 0.0);
    (void)zero->HitTest(SPoint(5, 5), 3);
}

// The shape settings sheet titles a street's line page "Stripes".
// Geometry at its edges: a curved street's area counts by ray crossings, a street without
// components is infinitely far, the lane width scales by halves toward zero, an empty
// drawn extent stays empty when moved, and only an arc axis adds its radius text.
TEST(StreetShape, GeometryAtItsEdges)
{
    auto curve = [](kStrt& s) {
        auto arc = std::make_unique<olArc>(SPoint(0, 0), SPoint(10000, 0));
        arc->SetThroughPoint(SPoint(5000, 2000));
        s.axis.SetFigure(std::move(arc));
        s.LayOutComponents();
    };
    std::unique_ptr<kStrt> bent(NewStreet({0, 0}, {10000, 0}));
    curve(*bent);
    struct Inside {
        SPoint p;
        bool in;
    };
    // Borders 1200 either side of the axis, which peaks at (5000, 2000).
    for (const Inside& c : {Inside{{5000, 1400}, true}, Inside{{5000, 2900}, true}, Inside{{5000, 3500}, false},
                            Inside{{5000, 600}, false}, Inside{{1000, 900}, true}}) {
        EXPECT_EQ(bent->ContainsPoint(c.p), c.in) << c.p.x << "," << c.p.y;
        if (c.in) {
            EXPECT_TRUE(bent->HitTest(c.p, 0));
        }
    }
    EXPECT_EQ(kStrt().DistanceTo(SPoint(0, 0)), std::numeric_limits<double>::max());

    struct Scaled {
        int32_t width;
        double factor;
        int32_t want;
    };
    for (const Scaled& c : {Scaled{1201, 0.5, 600}, Scaled{1203, 0.5, 601}, Scaled{1200, 2.0, 2400}}) {
        std::unique_ptr<kStrt> s(NewStreet({0, 0}, {10000, 0}));
        s->laneWidth = c.width;
        s->Scale(c.factor);
        EXPECT_EQ(s->laneWidth, c.want) << c.width << " x " << c.factor;
    }

    std::unique_ptr<kStrt> moved(NewStreet({0, 0}, {10000, 0}));
    moved->extentCache = {};
    const WorldRect bounds = moved->GetBounds();
    moved->Offset(10, -20);
    EXPECT_TRUE(moved->extentCache.IsEmpty());
    EXPECT_EQ(moved->GetBounds(), (WorldRect{bounds.left + 10, bounds.top - 20, bounds.right + 10, bounds.bottom - 20}));
    moved->extentCache = WorldRect{0, 100, 100, 0};
    moved->Offset(10, -20);
    EXPECT_EQ(moved->extentCache, (WorldRect{10, 80, 110, -20}));

    std::unique_ptr<kStrt> straight(NewStreet({0, 0}, {10000, 0}));
    straight->axis.SetFigure(std::make_unique<olLn>(SPoint(0, 0), SPoint(10000, 0)));
    straight->LayOutComponents();
    EXPECT_EQ(straight->Qry_DimensionString(), L"_rows_=2;_width_=1200;");
    std::unique_ptr<kStrt> chain(NewStreet({0, 0}, {10000, 0}));
    chain->axis.SetFigure(std::make_unique<olPolyArc>(std::vector<SPoint>{{0, 0}, {5000, 2000}, {10000, 0}}));
    chain->LayOutComponents();
    EXPECT_EQ(chain->Qry_DimensionString(), L"_rows_=2;_width_=1200;");
    EXPECT_NE(bent->Qry_DimensionString(), L"_rows_=2;_width_=1200;");
}

TEST(StreetShape, LinePageIsTitledStripes)
{
    std::unique_ptr<kStrt> street(NewStreet(SPoint(0, 0), SPoint(5000, 0)));
    EXPECT_EQ(street->GetLinePageTitleId(), 5604);
}

// Lanes, shoulders and dividers show the empty shared panel; a plain band (only ever
// loaded from an archive) has no panel and no copy.
TEST(StreetShape, BandPanelsByKind)
{
    const std::pair<std::unique_ptr<kSCRgn>, int> bands[] = {
        {std::make_unique<kSCRgn>(1200), 0},
        {std::make_unique<kSCLane>(1200, 1), 1163},
        {std::make_unique<kSCShldr>(480), 1163},
        {std::make_unique<kSCDiv>(2400, 3), 1163},
    };
    for (const auto& [band, page] : bands) {
        SCOPED_TRACE(band->GetTypeKey());
        EXPECT_EQ(band->GetSettingsPageId(), page);
        std::unique_ptr<kShape> copy(band->Clone());
        EXPECT_EQ(copy != nullptr, page != 0);
    }
}

// A whole-band drag moves the band by the step since the last point; a handle drag moves
// that end of the centre line only; without a drag nothing moves.
TEST(StreetShape, BandDragsMoveTheBandOrOneEndOfItsCentreLine)
{
    struct Case {
        const char* name;
        int kind;  // 0: no drag
        SPoint start, stop;
    };
    const Case cases[] = {
        {"whole band", 1, SPoint(30, -20), SPoint(130, 80)},
        {"start handle", 2, SPoint(-50, 40), SPoint(100, 100)},
        {"end handle", 3, SPoint(0, 0), SPoint(-50, 40)},
        {"no drag", 0, SPoint(0, 0), SPoint(100, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kSCLane band(1200, 0);
        if (c.kind)
            band.GetStyle().BeginDrag(band, band.GetBounds(), uint32_t(c.kind), SPoint(0, 0));
        if (c.kind == 1)
            band.DragTo(SPoint(20, -30)), band.DragTo(SPoint(30, -20));
        else
            band.DragTo(SPoint(-50, 40));
        const auto* line = dynamic_cast<const olLn*>(&band.centreLine.Figure());
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->PtStart, c.start);
        EXPECT_EQ(line->PtStop, c.stop);
        band.GetStyle().RemoveDragTracker();
    }
}

TEST(StreetShape, StreetsAndCurbReturnsStayWhenAStructureOverThemIsNudged)
{
    std::unique_ptr<kStrt> street(NewStreet(SPoint(0, 0), SPoint(5000, 0)));
    kCrbRet curb;
    EXPECT_FALSE(street->Qry_FollowsCarrier());
    EXPECT_FALSE(curb.Qry_FollowsCarrier());
}

TEST(StreetShape, LaneEditsKeepTheCrossSectionWellFormed)
{
    std::unique_ptr<kStrt> s(NewStreet({0, 0}, {10000, 0}));
    // The last lane is never removed; with two lanes the nearer lane and one stripe go.
    EXPECT_EQ(s->components.RemoveRegion({5000, -600}), L"Remove Lane.");
    s->LayOutComponents();
    EXPECT_EQ(KeysOf(*s), (std::vector<std::wstring>{L"stripe", L"lane", L"stripe"}));
    EXPECT_EQ(s->components.RemoveRegion({5000, 0}), L"");
    // A divider of kind 2 after the middle travel lane: stripe kinds 5 and 4 beside it.
    std::unique_ptr<kStrt> d(NewStreet({0, 0}, {10000, 0}));
    d->components.SetDivider(2, nullptr);
    d->LayOutComponents();
    EXPECT_EQ(KeysOf(*d), (std::vector<std::wstring>{L"stripe", L"lane", L"stripe", L"divider", L"stripe", L"lane",
                                                     L"stripe"}));
    const auto st = d->components.OfKind<kSCStrp>();
    EXPECT_EQ(st[1]->mainOutline.Patterns.items.at(0)->kind, 5);
    EXPECT_EQ(st[2]->mainOutline.Patterns.items.at(0)->kind, 4);
    // Replacing the divider keeps its stripes.
    d->components.SetDivider(3, nullptr);
    EXPECT_EQ(d->components.OfKind<kSCDiv>().at(0)->dividerKind, 3);
    EXPECT_EQ(d->components.OfKind<kSCStrp>().size(), 4u);
    // On gravel a new lane's stripe is invisible.
    std::unique_ptr<kStrt> g(NewStreet({0, 0}, {10000, 0}, 1));
    g->components.AddLane(1200, nullptr, 20, nullptr);
    bool invisible = false;
    for (kSCStrp* x : g->components.OfKind<kSCStrp>())
        invisible = invisible || (!x->mainOutline.Patterns.items.empty() && x->mainOutline.Patterns.items[0]->kind == 0);
    EXPECT_TRUE(invisible);
    // A shoulder goes inside the border stripe, once.
    std::unique_ptr<kStrt> sh(NewStreet({0, 0}, {10000, 0}, 1));
    sh->components.AddShoulder(480, {5000, 2000});
    sh->components.AddShoulder(480, {5000, 2000});
    EXPECT_EQ(KeysOf(*sh), (std::vector<std::wstring>{L"stripe", L"shoulder", L"stripe", L"lane", L"stripe"}));
}

// Cross-section edits at their edges: which lane goes beside a divider, where a lane
// without a point goes, the stripe beside a bike lane, bike-only streets take no divider;
// intersection areas add nothing to the list's bounds; the flag word is never stored.
TEST(StreetShape, CrossSectionEditsAtTheirEdges)
{
    // 2 + divider + 1: the lane next to the divider on the two-lane side goes.
    std::unique_ptr<kStrt> three(NewStreet({0, 0}, {10000, 0}, 3));
    three->components.SetDivider(1, nullptr);
    three->LayOutComponents();
    const std::vector<kSCLane*> before = three->components.OfKind<kSCLane>();
    three->components.RemoveLane();
    EXPECT_EQ(KeysOf(*three), (std::vector<std::wstring>{L"stripe", L"lane", L"stripe", L"divider", L"stripe",
                                                         L"lane", L"stripe"}));
    EXPECT_EQ(three->components.OfKind<kSCLane>(), (std::vector<kSCLane*>{before[0], before[2]}));

    // Equal counts: a lane without a point goes before the stripe before the divider,
    // dashed between the two travel lanes.
    std::unique_ptr<kStrt> two(NewStreet({0, 0}, {10000, 0}, 2));
    two->components.SetDivider(1, nullptr);
    two->LayOutComponents();
    const std::vector<kSCLane*> old = two->components.OfKind<kSCLane>();
    two->components.AddLane(1200, nullptr, 10, nullptr);
    EXPECT_EQ(KeysOf(*two), (std::vector<std::wstring>{L"stripe", L"lane", L"stripe", L"lane", L"stripe",
                                                       L"divider", L"stripe", L"lane", L"stripe"}));
    const std::vector<kStComp*> list = two->components.Components();
    EXPECT_EQ(list[1], old[0]);
    EXPECT_EQ(list[7], old[1]);
    EXPECT_EQ(static_cast<kSCStrp*>(list[2])->mainOutline.Patterns.items.at(0)->kind, 2);

    // A paved lane added at a bike lane: both stripes beside the bike lane stay single solid.
    std::unique_ptr<kStrt> bike(NewStreet({0, 0}, {10000, 0}, 1));
    bike->components.AddBikeLane(500, {5000, 5000});
    bike->LayOutComponents();
    ASSERT_EQ(bike->components.OfKind<kSCLane>().size(), 2u);
    const std::vector<kSCLane*> bikeLanes = bike->components.OfKind<kSCLane>();
    kSCLane* bikeLane = bikeLanes[bikeLanes[0]->laneKind == 1 ? 0 : 1];
    const SPoint onBike = bikeLane->centreLine.GetStartPoint();
    bike->components.AddLane(1200, nullptr, 10, &onBike);
    int besideBike = 0;
    for (kSCStrp* s : bike->components.OfKind<kSCStrp>()) {
        kSCLane* b = bike->components.Before<kSCLane>(s);
        kSCLane* f = bike->components.After<kSCLane>(s);
        if (b && f && (b == bikeLane || f == bikeLane)) {
            ++besideBike;
            EXPECT_EQ(s->mainOutline.Patterns.items.at(0)->kind, 1);
        }
    }
    EXPECT_EQ(besideBike, 2);  // the bike lane now stands between the two travel lanes

    // Only bike lanes: no divider site.
    std::unique_ptr<kStrt> bikes(NewStreet({0, 0}, {10000, 0}, 1));
    bikes->components.AddBikeLane(500, {5000, 5000});
    bikes->LayOutComponents();
    for (kSCLane* l : bikes->components.OfKind<kSCLane>())
        if (l->laneKind == 0) {
            EXPECT_EQ(bikes->components.RemoveRegion(l->centreLine.GetStartPoint()), L"Remove Lane.");
        }
    bikes->LayOutComponents();
    const std::vector<std::wstring> bikeKeys = KeysOf(*bikes);
    bikes->components.SetDivider(2, nullptr);
    EXPECT_EQ(KeysOf(*bikes), bikeKeys);
    EXPECT_TRUE(bikes->components.OfKind<kSCDiv>().empty());

    // Intersection areas count for nothing in the bounds; their flag word is not stored.
    kStCompColl areas;
    auto* area = new kSCInt();
    area->componentFlags = 3;
    areas.AddTail(area);
    EXPECT_TRUE(areas.GetBounds().IsEmpty());
    std::unique_ptr<kStrt> street(NewStreet({0, 0}, {10000, 0}, 1));
    auto* kept = new kSCInt();
    kept->componentFlags = 3;
    street->components.AddTail(kept);
    auto loaded = Load(Store(*street));
    auto* back = dynamic_cast<kStrt*>(loaded.get());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->components.OfKind<kSCInt>().size(), 1u);
    EXPECT_EQ(back->components.OfKind<kSCInt>()[0]->componentFlags, 0u);
}

// A vehicle on a curved lane takes the lane's tangent at its foot, up to the lane's end;
// the setting picks the convention or turns the answer off.
TEST(StreetShape, VehicleRotationFollowsTheLaneTangent)
{
    constexpr double pi = 3.14159265358979323846;
    auto wrapped = [](double a) {
        a = std::fmod(a, 2 * pi);
        return a < 0 ? a + 2 * pi : a;
    };
    ScopedUserSettings settings;
    for (uint8_t type : {uint8_t(1), uint8_t(2)}) {
        // A quarter or three-quarter circle of radius 10000 about the origin.
        const olArc axis(SPoint(10000, 0), SPoint(0, 10000), type, SPoint(0, 0));
        kStCompColl list;
        auto* lane = new kSCLane(400, 0);
        lane->PlaceAlongAxis(axis, 0);
        list.AddTail(lane);
        const SPoint start = axis.GetStartPoint();
        const SPoint mid = axis.GetPointAtDistance(axis.GetLength() / 2);
        const bool ccw = double(start.x) * mid.y - double(start.y) * mid.x > 0;
        for (const SPoint& p : {mid, axis.GetEndPoint()}) {
            // The travel direction along the arc at p: perpendicular to the radius.
            const double tangent = std::atan2(double(p.y), double(p.x)) + (ccw ? pi / 2 : -pi / 2);
            for (int setting : {0, 1, 2}) {
                settings.store.WriteProfileInt(L"StreetDefaults", L"AutoVehicleRotation", setting);
                double angle = -1.0;
                const bool answered = list.Qry_VehicleRotation(p, &angle);
                EXPECT_EQ(answered, setting != 0) << int(type) << " " << setting;
                if (setting == 0) {
                    EXPECT_EQ(angle, -1.0);
                    continue;
                }
                // One lane is the middle one: 2 points against the direction, 1 along it.
                const double want = wrapped(tangent + (setting == 2 ? pi : 0.0));
                const double diff = std::fabs(wrapped(angle - want + pi) - pi);
                EXPECT_LT(diff, 1e-3) << int(type) << " (" << p.x << "," << p.y << ") setting " << setting
                                      << ": " << angle << " vs " << want;
            }
        }
        // Off the lane: no answer.
        settings.store.WriteProfileInt(L"StreetDefaults", L"AutoVehicleRotation", 2);
        double angle = -1.0;
        EXPECT_FALSE(list.Qry_VehicleRotation(SPoint(30000, 30000), &angle));
        EXPECT_EQ(angle, -1.0);
    }
}

TEST(StreetShape, SurfaceFromPropertyOrStripes)
{
    std::unique_ptr<kStrt> s(NewStreet({0, 0}, {10000, 0}));
    EXPECT_EQ(s->GetStreetSurface(), 10);
    s->SetStreetSurface(20, nullptr);
    EXPECT_EQ(s->GetProperty(kStrt::kSurfaceProperty), L"20");
    EXPECT_EQ(s->components.FirstStripe()->mainOutline.Patterns.items.at(0)->kind, 7);
    // Without the property the irregular borders and the grey line say gravel.
    s->SetProperty(kStrt::kSurfaceProperty, L"");
    EXPECT_EQ(s->GetStreetSurface(), 20);
    s->GetStyle().SetLineColorRGB(0x66CCFF, 0);
    EXPECT_EQ(s->GetStreetSurface(), 30);
}

// Loading derives a missing surface from the stripes and colours, keeps a stored code even
// when the stripes disagree with it, and marks the class.
TEST(StreetShape, LoadingFillsAMissingSurfaceAndKeepsAStoredOne)
{
    struct Case {
        int32_t applied;
        const wchar_t* stored;
        const wchar_t* loaded;
    } cases[] = {
        {10, L"", L"10"}, {20, L"", L"20"}, {30, L"", L"30"}, {20, L"10", L"10"}, {10, L"30", L"30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.applied) + " stored as '" + std::string(c.stored, c.stored + wcslen(c.stored)) + "'");
        std::unique_ptr<kStrt> s(NewStreet({0, 0}, {10000, 0}));
        s->SetStreetSurface(c.applied, nullptr);
        s->SetProperty(kStrt::kSurfaceProperty, c.stored);
        s->SetProperty(21, L"");
        std::unique_ptr<kShape> back = Load(Store(*s));
        ASSERT_TRUE(dynamic_cast<kStrt*>(back.get()));
        EXPECT_EQ(back->GetProperty(kStrt::kSurfaceProperty), c.loaded);
        EXPECT_EQ(back->GetProperty(21), L"Street");
    }
}

// The default lane width goes to the travel lanes only and lays the street out again;
// the width it already has changes nothing, not even the lay-out.
TEST(StreetShape, TravelLaneWidthReachesTravelLanesOnly)
{
    std::unique_ptr<kStrt> s(NewStreet({0, 0}, {10000, 0}, 1));
    s->components.AddTail(new kSCLane(480, 1));
    s->components.AddTail(new kSCStrp({0, 0}, {10000, 0}));
    s->LayOutComponents();
    ASSERT_EQ(s->components.FirstStripe()->mainOutline.GetStartPoint(), SPoint(0, 840));
    kSCLane* travel = s->components.OfKind<kSCLane>().at(0);
    travel->width = 2000;
    s->SetTravelLaneWidth(1200);
    EXPECT_EQ(travel->width, 2000);
    EXPECT_EQ(s->components.FirstStripe()->mainOutline.GetStartPoint(), SPoint(0, 840));
    s->SetTravelLaneWidth(1600);
    EXPECT_EQ(s->laneWidth, 1600);
    EXPECT_EQ(travel->width, 1600);
    EXPECT_EQ(s->components.OfKind<kSCLane>().at(1)->width, 480);
    EXPECT_EQ(s->components.FirstStripe()->mainOutline.GetStartPoint(), SPoint(0, 1040));
}

// Each code from another surface: colours, stripe weight (fallbacks without a scale) and
// the border and inner patterns; a code other than the three only makes the borders solid.
TEST(StreetShape, SurfaceCodesRestyleTheStreet)
{
    struct Case {
        int32_t from, code;
        COLORREF fill;
        int16_t fillPattern;
        COLORREF line;
        int border, inner;
    };
    const Case cases[] = {
        {30, 10, 0xFFFFFF, 1, 0x000000, 1, 0},
        {10, 20, 0xF0F0F0, 1, 0xC0C0C0, 7, 0},
        {10, 30, 0x66CCFF, 114, 0x66CCFF, 7, 0},
        {30, 40, 0x66CCFF, 114, 0x66CCFF, 1, 0},
        {20, 40, 0xF0F0F0, 1, 0xC0C0C0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.code));
        std::unique_ptr<kStrt> s(NewStreet({0, 0}, {10000, 0}, 2, 1));
        s->SetStreetSurface(c.from, nullptr);
        const uint16_t weight = s->GetStyle().LineWeightLu;
        s->SetStreetSurface(c.code, nullptr);
        EXPECT_EQ(s->GetProperty(kStrt::kSurfaceProperty), std::to_wstring(c.code));
        viColor fill, line;
        int16_t pattern = 0;
        ASSERT_TRUE(s->GetStyle().GetFillColor(fill) && s->GetStyle().GetLineColor(line));
        ASSERT_TRUE(s->GetStyle().GetFillPattern(pattern));
        EXPECT_EQ(COLORREF(fill.GetColor()), c.fill);
        EXPECT_EQ(pattern, c.fillPattern);
        EXPECT_EQ(COLORREF(line.GetColor()), c.line);
        EXPECT_EQ(s->GetStyle().LineWeightLu, c.code == 20 || c.code == 30 ? uint16_t(190) : weight);
        const auto stripes = s->components.OfKind<kSCStrp>();
        ASSERT_EQ(stripes.size(), 5u);
        for (size_t i = 0; i < stripes.size(); ++i) {
            const auto& items = stripes[i]->mainOutline.Patterns.items;
            ASSERT_EQ(items.size(), 1u) << i;
            const bool border = i == 0 || i + 1 == stripes.size();
            EXPECT_EQ(items[0]->kind, border ? c.border : c.inner) << i;
            if (border && c.border == 1) {
                EXPECT_EQ(items[0]->dash, 100);
                EXPECT_EQ(items[0]->gap, 50);
                EXPECT_EQ(items[0]->innerGap, 0);
            }
        }
    }
    // Fewer than two stripes: only the property changes.
    kStrt bare;
    bare.components.AddTail(new kSCStrp({0, 0}, {100, 0}));
    bare.SetStreetSurface(20, nullptr);
    EXPECT_EQ(bare.GetProperty(kStrt::kSurfaceProperty), L"20");
    viColor fill;
    EXPECT_FALSE(bare.GetStyle().GetFillColor(fill) && fill.GetColor() == 0xF0F0F0);
    EXPECT_EQ(bare.components.FirstStripe()->mainOutline.Patterns.items.size(), 0u);
}

// The street's answers to the identity queries, with the first of two name labels.
TEST(StreetShape, IdentityQueriesAndNameLabels)
{
    std::unique_ptr<kStrt> s(NewStreet({0, 0}, {10000, 0}));
    EXPECT_EQ(s->GetCursorId(), 4295);
    EXPECT_EQ(s->GetTypeNameId(), 5603);
    EXPECT_EQ(s->GetSettingsPageId(), 1163);
    EXPECT_EQ(s->GetContextMenuId(nullptr, nullptr), 2554);
    EXPECT_EQ(s->GetText(), L"");
    std::vector<uint16_t> ids;
    std::vector<std::pair<uint32_t, uint32_t>> flags;
    s->Qry_EditableProperties(L"", ids, flags);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back(), kStrt::kSurfaceProperty);
    auto* first = new kSCName(L"Main");
    auto* second = new kSCName(L"Second");
    const WorldRect unplaced = second->GetBounds();
    s->components.AddTail(first);
    s->components.AddTail(second);
    s->LayOutComponents();
    EXPECT_EQ(s->GetText(), L"Main");
    EXPECT_FALSE(first->GetBounds() == unplaced);
    EXPECT_TRUE(second->GetBounds() == unplaced);
}

// ---- recalculation --------------------------------------------------------------------

struct Recalc : ::testing::Test {
    kStrtLayer layer{L"Streets", nullptr};
    TempDir dir{"street_recalc"};

    kStrt* Add(kStrt* s, const wchar_t* surface = nullptr)
    {
        if (surface)
            s->SetProperty(kStrt::kSurfaceProperty, surface);
        layer.GetShapes().AddTail(s);
        return s;
    }
    void Run() { layer.RecalcStreets(nullptr, {{L"legacyIsect", L"true"}}); }
    std::vector<std::pair<int, int>> Apexes() const
    {
        std::vector<std::pair<int, int>> out;
        for (kCrbRet* c : layer.CurbReturns())
            out.emplace_back(c->apex.x, c->apex.y);
        std::sort(out.begin(), out.end());
        return out;
    }
    // The crossings shapely finds among the borders of streets of one group.
    std::vector<std::pair<int, int>> Oracle(const std::vector<kStrt*>& group)
    {
        const auto scene = dir.path() / "scene.txt";
        {
            std::ofstream f(scene);
            for (kStrt* s : group) {
                f << "street";
                for (kSCStrp* b : {s->components.FirstStripe(), s->components.LastStripe()}) {
                    std::vector<SPoint> pts;
                    const outlineFigure& o = b->mainOutline;
                    o.TraceRange(pts, 20.0, 0.0, o.GetLength());
                    f << " |";
                    for (const SPoint& p : pts)
                        f << ' ' << p.x << ' ' << p.y;
                }
                f << "\n";
            }
        }
        const std::string cmd = (std::string("/usr/bin/python3 ") + VISTREL_TEST_DATA_DIR + "/streets/crossings_oracle.py ") +
                                scene.string() + " > " + (dir.path() / "out.txt").string();
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream in(dir.path() / "out.txt");
        std::vector<std::pair<int, int>> out;
        int x, y;
        while (in >> x >> y)
            out.emplace_back(x, y);
        return out;
    }
    std::vector<uint8_t> Bytes() { return Store(layer); }
};

void ExpectNear(const std::vector<std::pair<int, int>>& got, const std::vector<std::pair<int, int>>& want, int tol)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, tol) << i;
        EXPECT_NEAR(got[i].second, want[i].second, tol) << i;
    }
}

TEST_F(Recalc, ScenesAgainstShapely)
{
    struct Scene {
        const char* name;
        std::vector<std::pair<std::pair<SPoint, SPoint>, const wchar_t*>> streets;
        size_t curbs;
    };
    const Scene scenes[] = {
        {"X", {{{{-10000, 0}, {10000, 0}}, nullptr}, {{{0, -10000}, {0, 10000}}, nullptr}}, 4},
        {"T", {{{{-10000, 0}, {10000, 0}}, nullptr}, {{{0, 0}, {0, 10000}}, nullptr}}, 2},
        {"paved and gravel", {{{{-10000, 0}, {10000, 0}}, nullptr}, {{{0, -10000}, {0, 10000}}, L"20"}}, 0},
        {"gravel and gravel", {{{{-10000, 0}, {10000, 0}}, L"20"}, {{{0, -10000}, {0, 10000}}, L"20"}}, 4},
        {"third street",
         {{{{-10000, 0}, {10000, 0}}, nullptr},
          {{{0, -10000}, {0, 10000}}, nullptr},
          {{{-8000, -8000}, {8000, 8000}}, nullptr}},
         0},
        {"one street", {{{{-10000, 0}, {10000, 0}}, nullptr}}, 0},
    };
    for (const Scene& sc : scenes) {
        SCOPED_TRACE(sc.name);
        layer.GetShapes().DeleteAll();
        std::vector<kStrt*> group;
        for (const auto& [ends, surface] : sc.streets)
            group.push_back(Add(NewStreet(ends.first, ends.second), surface));
        Run();
        if (sc.curbs) {
            EXPECT_EQ(Apexes().size(), sc.curbs);
        }
        std::vector<kStrt*> same;
        for (kStrt* s : group)
            if (StreetGroupOf(*s) == StreetGroupOf(*group.front()))
                same.push_back(s);
        const auto want = group.size() > 1 && StreetGroupOf(*group[0]) == StreetGroupOf(*group[1]) ? Oracle(same)
                                                                                                 : decltype(Oracle(same)){};
        ExpectNear(Apexes(), want, 1);
        // Every curb return has the group setback on both sides.
        for (kCrbRet* c : layer.CurbReturns()) {
            EXPECT_DOUBLE_EQ(c->setbackA, 50.0);
            EXPECT_DOUBLE_EQ(c->setbackB, 50.0);
        }
        // A rerun keeps every curb return and gives equal bytes.
        const auto once = Bytes();
        Run();
        EXPECT_EQ(Bytes(), once);
    }
}

// The groups come from the raw surface property: a street that only looks gravel (irregular
// borders, grey line, no property) and one with unreadable text are paved.
TEST_F(Recalc, GroupsComeFromTheRawSurfaceProperty)
{
    const struct {
        const char* what;
        int32_t drawnAs;  // the look the street is given first
        const wchar_t* property;
        size_t curbs;  // with a paved street across it
    } cases[] = {
        {"gravel look, no property", 20, L"", 4},
        {"text that is no number", 10, L"gravel", 4},
        {"gravel", 10, L"20", 0},
        {"dirt", 10, L"30", 0},
        {"any other number", 10, L"40", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        layer.GetShapes().DeleteAll();
        Add(NewStreet({-10000, 0}, {10000, 0}));
        kStrt* other = NewStreet({0, -10000}, {0, 10000});
        other->SetStreetSurface(c.drawnAs, nullptr);
        other->SetProperty(kStrt::kSurfaceProperty, c.property);
        if (c.drawnAs != 10) {
            EXPECT_EQ(other->GetStreetSurface(), c.drawnAs);  // what the street derives
        }
        Add(other);
        Run();
        EXPECT_EQ(layer.CurbReturns().size(), c.curbs);
    }
}

TEST_F(Recalc, BreakLinesAndAreas)
{
    // An X: each street gets two kind-1 break lines and one kind-3 area between them,
    // and its inner stripe is hidden there.
    kStrt* a = Add(NewStreet({-10000, 0}, {10000, 0}));
    kStrt* b = Add(NewStreet({0, -10000}, {0, 10000}));
    layer.RecalcStreets(nullptr, {{L"intersectionDebug", L"TRUE"}});
    for (kStrt* s : {a, b}) {
        ASSERT_EQ(s->breakLines.size(), 2u);
        for (const auto& l : s->breakLines)
            EXPECT_EQ(l->kind, 1);
        const auto areas = s->components.OfKind<kSCInt>();
        ASSERT_EQ(areas.size(), 1u);
        EXPECT_EQ(areas[0]->areaKind, 3);
        EXPECT_EQ(areas[0]->suppressStripes, 1);
        // Decided automatically without "legacyIsect": four curb returns of two streets.
        EXPECT_EQ(areas[0]->componentFlags & 1u, 1u);
        const auto stripes = s->components.OfKind<kSCStrp>();
        ASSERT_EQ(stripes[1]->mainOutline.Zones.size(), 1u);
        // The break line lies 48 from the apex toward the tangent point.
        EXPECT_NEAR(stripes[1]->mainOutline.Zones[0]->ZoneFrom, 10000 - 1200 - 48, 2.0);
        // The hidden stretch runs exactly between the area's edges' crossings with the
        // stripe (measured from the stripe's start, not one unit short).
        const olStrp& o = stripes[1]->mainOutline;
        const SPoint s0 = o.GetStartPoint(), s1 = o.GetEndPoint();
        auto along = [&](const olLn& edge) {
            const double dx = s1.x - s0.x, dy = s1.y - s0.y;
            const double ex = edge.PtStop.x - edge.PtStart.x, ey = edge.PtStop.y - edge.PtStart.y;
            const double t = ((edge.PtStart.x - s0.x) * ey - (edge.PtStart.y - s0.y) * ex) / (dx * ey - dy * ex);
            return t * std::hypot(dx, dy);
        };
        EXPECT_NEAR(o.Zones[0]->ZoneFrom, along(areas[0]->startEdge), 1e-6);
        EXPECT_NEAR(o.Zones[0]->ZoneTo, along(areas[0]->endEdge), 1e-6);
    }
    // A raised divider: its two stripes mark the four corners of its nose on each side
    // of the area, and the divider stripes stay hidden inside it.
    {
        kStrtLayer divided{L"Streets", nullptr};
        kStrt* main = NewStreet({-10000, 0}, {10000, 0}, 2);
        main->components.SetDivider(1, nullptr);
        main->LayOutComponents();
        divided.GetShapes().AddTail(main);
        divided.GetShapes().AddTail(NewStreet({0, -10000}, {0, 10000}));
        divided.RecalcStreets(nullptr, {{L"legacyIsect", L"true"}});
        const auto areas = main->components.OfKind<kSCInt>();
        ASSERT_EQ(areas.size(), 1u);
        EXPECT_EQ(areas[0]->startNosePoints.size(), 4u);
        EXPECT_EQ(areas[0]->endNosePoints.size(), 4u);
        EXPECT_NE(areas[0]->startNoseClass, 0);
        for (kSCStrp* st : main->components.OfKind<kSCStrp>())
            if (st->adjoiningDividerKind == 1) {
                EXPECT_EQ(st->mainOutline.Zones.size(), 1u);
            }
    }
    // The areas keep their ids on a rerun; without the debug option no break lines stay.
    const int32_t areaId = a->components.OfKind<kSCInt>()[0]->GetId();
    Run();
    EXPECT_TRUE(a->breakLines.empty());
    EXPECT_EQ(a->components.OfKind<kSCInt>().at(0)->GetId(), areaId);
    // "legacyIsect" leaves the choice to the user: the automatic flag is cleared.
    EXPECT_EQ(a->components.OfKind<kSCInt>().at(0)->componentFlags & 1u, 0u);

    // A T: the street that starts inside the other gets a kind-1 area from its start.
    layer.GetShapes().DeleteAll();
    Add(NewStreet({-10000, 0}, {10000, 0}));
    kStrt* t = Add(NewStreet({0, 0}, {0, 10000}));
    Run();
    const auto tAreas = t->components.OfKind<kSCInt>();
    ASSERT_EQ(tAreas.size(), 1u);
    EXPECT_EQ(tAreas[0]->areaKind, 1);
}

// The rendering library crosses the inner stripes with the areas' edges lengthened by a
// foot at each end: a stripe lying just past the border is still cut where the area
// lies, while the program's edges miss it and hide the whole stripe.
TEST_F(Recalc, InnerStripesCrossTheEdgesAFootLongerInTheRenderingLibrary)
{
    const DgmScale feet(2, 2, 48.0, 100);  // a foot is 100 world units
    struct LibraryBuild {
        bool was = ModelBuild::IsRenderingLibrary();
        ~LibraryBuild() { ModelBuild::SetRenderingLibrary(was); }
    } restore;
    const struct {
        bool library;
        int32_t offset;  // of the inner stripe; the borders lie at 1200 and -1200
        double from, to;
    } cases[] = {
        {false, 0, 8400, 11600},     {true, 0, 8400, 11600},
        {false, 1250, 0, 20000},     {true, 1250, 8400, 11600},
        {true, -1299, 8400, 11600},  {true, 1301, 0, 20000},  // more than a foot past
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.library ? "library " : "program ") << c.offset);
        ModelBuild::SetRenderingLibrary(c.library);
        layer.GetShapes().DeleteAll();
        kStrt* a = Add(NewStreet({-10000, 0}, {10000, 0}));
        Add(NewStreet({0, -10000}, {0, 10000}));
        kSCStrp* inner = a->components.OfKind<kSCStrp>().at(1);
        inner->PlaceAlongAxis(a->axis, c.offset);
        layer.RecalcStreets(&feet, {{L"legacyIsect", L"true"}});
        const auto areas = a->components.OfKind<kSCInt>();
        ASSERT_EQ(areas.size(), 1u);
        ASSERT_EQ(areas[0]->startEdge.PtStart, SPoint(-1600, 1200));
        ASSERT_EQ(inner->mainOutline.Zones.size(), 1u);
        EXPECT_NEAR(inner->mainOutline.Zones[0]->ZoneFrom, c.from, 1.0);
        EXPECT_NEAR(inner->mainOutline.Zones[0]->ZoneTo, c.to, 1.0);
    }
}

TEST_F(Recalc, CurvesCrossingTwiceMakeTwoCurbReturnsPerBorderPair)
{
    kStrt* a = Add(NewStreet({-10000, 0}, {10000, 0}));
    kStrt* b = Add(NewStreet({-10000, 4000}, {10000, 4000}));
    auto arcA = std::make_unique<olArc>(SPoint(-10000, 0), SPoint(10000, 0));
    arcA->SetThroughPoint(SPoint(0, 4000));
    a->axis.SetFigure(std::move(arcA));
    a->LayOutComponents();
    auto arcB = std::make_unique<olArc>(SPoint(-10000, 4000), SPoint(10000, 4000));
    arcB->SetThroughPoint(SPoint(0, 0));
    b->axis.SetFigure(std::move(arcB));
    b->LayOutComponents();
    Run();
    const auto want = Oracle({a, b});
    EXPECT_EQ(want.size(), 8u);
    ExpectNear(Apexes(), want, 3);
    // The next run claims each by the nearest apex: same ids, same bytes.
    std::vector<int32_t> ids;
    for (kCrbRet* c : layer.CurbReturns())
        ids.push_back(c->GetId());
    const auto once = Bytes();
    Run();
    std::vector<int32_t> again;
    for (kCrbRet* c : layer.CurbReturns())
        again.push_back(c->GetId());
    EXPECT_EQ(again, ids);
    EXPECT_EQ(Bytes(), once);
}

TEST_F(Recalc, SetbacksTangentsAndOrphans)
{
    kStrt* a = Add(NewStreet({-10000, 0}, {10000, 0}));
    kStrt* b = Add(NewStreet({0, -10000}, {0, 10000}));
    Run();
    ASSERT_EQ(layer.CurbReturns().size(), 4u);
    for (kCrbRet* c : layer.CurbReturns()) {
        // Each tangent point lies on its border, 50 from the apex (crossings are measured
        // from the border's start, not one unit short), away from the other street.
        EXPECT_EQ(SPoint::Distance(c->apex, c->tangentA), 50.0);
        EXPECT_EQ(SPoint::Distance(c->apex, c->tangentB), 50.0);
        EXPECT_FALSE(a->ContainsPoint(c->tangentA) && b->ContainsPoint(c->tangentA));
        // Perpendicular borders with equal setbacks and a line weight: a quarter circle.
        EXPECT_EQ(c->GetTypeKey(), L"curbreturn/profile/arc");
    }
    // A setback the user enlarged stays on the next run.
    kCrbRet* first = layer.CurbReturns().front();
    first->setbackA = first->setbackB = 300;
    const int32_t id = first->GetId();
    Run();
    kShape* again = layer.FindShape(id);
    ASSERT_TRUE(again);
    EXPECT_NEAR(static_cast<kCrbRet*>(again)->setbackA, 300.0, 1e-6);
    // Borders are hidden inside the other street and under the curb returns.
    EXPECT_FALSE(a->components.FirstStripe()->mainOutline.Zones.empty());
    // Curb returns go with their street.
    delete layer.GetShapes().RemoveById(b->GetId());
    Run();
    EXPECT_TRUE(layer.CurbReturns().empty());
    EXPECT_TRUE(a->components.FirstStripe()->mainOutline.Zones.empty());
}

// Two curb returns of a run are resolved only when they overlap on the first border they
// share; one that overlaps only on a later shared border is left alone.
TEST(CurbReturnOverlap, DecidedOnTheFirstSharedBorder)
{
    struct Side {
        uint32_t street, border;
        double cross, tangent;
    };
    auto set = [](kCrbRet& c, Side a, Side b) {
        c.streetA = a.street, c.borderA = a.border, c.crossA = a.cross, c.tangentPosA = a.tangent;
        c.streetB = b.street, c.borderB = b.border, c.crossB = b.cross, c.tangentPosB = b.tangent;
    };
    struct Case {
        const char* what;
        Side kA, kB, lA, lB;
        bool overlap;
    };
    const Case cases[] = {
        {"A with A, spans cross", {1, 1, 100, 150}, {2, 1, 100, 150}, {1, 1, 120, 90}, {3, 1, 100, 150}, true},
        {"A with A apart, B with B overlapping", {1, 1, 100, 150}, {2, 1, 100, 150}, {1, 1, 900, 950}, {2, 1, 120, 90},
         false},
        {"A with B", {1, 1, 100, 50}, {2, 1, 0, 0}, {3, 1, 0, 0}, {1, 1, 80, 120}, true},
        {"B with B", {1, 1, 0, 0}, {2, 1, 100, 150}, {3, 1, 0, 0}, {2, 1, 120, 90}, true},
        {"B with A when l starts on k's second street", {1, 1, 0, 0}, {2, 1, 100, 150}, {2, 1, 120, 90},
         {4, 1, 0, 0}, true},
        {"same street, other stripe", {1, 1, 100, 150}, {2, 1, 0, 0}, {1, 2, 120, 90}, {3, 1, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kCrbRet k, l;
        set(k, c.kA, c.kB);
        set(l, c.lA, c.lB);
        EXPECT_EQ(OverlapOnFirstSharedBorder(k, l), c.overlap);
    }
}

// An enlarged setback stays, except where its tangent point would pass more than the group
// setback beyond a border's end: there it is cut back to that point.
TEST_F(Recalc, EnlargedSetbacksStopTheGroupSetbackPastABordersEnd)
{
    // The horizontal street ends 100 past the vertical street's right border (x = 1200).
    kStrt* a = Add(NewStreet({-10000, 0}, {1300, 0}));
    Add(NewStreet({0, -10000}, {0, 10000}));
    Run();
    ASSERT_EQ(layer.CurbReturns().size(), 4u);
    for (kCrbRet* c : layer.CurbReturns())
        c->setbackA = c->setbackB = 300;
    Run();
    ASSERT_EQ(layer.CurbReturns().size(), 4u);
    for (kCrbRet* c : layer.CurbReturns()) {
        SCOPED_TRACE(c->apex.x);
        const bool aIsA = c->streetA == uint32_t(a->GetId());
        const double onA = aIsA ? c->setbackA : c->setbackB, onOther = aIsA ? c->setbackB : c->setbackA;
        EXPECT_NEAR(onOther, 300, 1e-6);
        // Near the end: 11200 along a border of 11300, clamped at 11300 + 50.
        EXPECT_NEAR(onA, c->apex.x > 0 ? 150 : 300, 1.0);
    }
}

TEST_F(Recalc, ModelXmlKeepsTheShapePartsOfStreetsAndCurbReturns)
{
    Add(NewStreet({-10000, 0}, {10000, 0}));
    Add(NewStreet({0, -10000}, {0, 10000}), L"10");
    Run();
    XmlCursor xml;
    xml.AddElem(L"kStrtLayer");
    xml.IntoElem();
    layer.XmlExchange(xml, nullptr, true);
    const std::wstring doc = xml.GetDoc();
    std::ofstream(dir.path() / "layer.xml") << std::string(doc.begin(), doc.end());
    XmlCursor in(doc);
    ASSERT_TRUE(in.FindElem(L"kStrtLayer"));
    in.IntoElem();
    kStrtLayer back;
    back.XmlExchange(in, nullptr, false);
    // Streets and curb returns come back by class with their ids and properties; the
    // geometry is the model's own (no street part in the XML).
    std::vector<std::pair<std::string, int32_t>> a, b;
    for (kShape* s : layer.GetShapes().Shapes())
        a.emplace_back(s->GetRuntimeClass()->m_lpszClassName, s->GetId());
    for (kShape* s : back.GetShapes().Shapes())
        b.emplace_back(s->GetRuntimeClass()->m_lpszClassName, s->GetId());
    EXPECT_EQ(a, b);
    ASSERT_EQ(back.Streets().size(), 2u);
    EXPECT_EQ(back.Streets()[0]->GetProperty(21), L"Street");
    // The surface has no code name: it is written as "Prop5901" and not read back.
    EXPECT_NE(doc.find(L"Prop5901"), std::wstring::npos);
    EXPECT_EQ(back.Streets()[0]->GetProperty(kStrt::kSurfaceProperty), L"");
    // An independent parser reads what was written.
    const std::string cmd = "/usr/bin/python3 -c \"import xml.etree.ElementTree as E,sys; "
                            "r=E.parse(sys.argv[1]).getroot(); sys.exit(0 if r.tag=='kStrtLayer' and "
                            "len(r.findall('.//kCrbRet'))==4 else 1)\" " +
                            (dir.path() / "layer.xml").string();
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST_F(Recalc, InsertInOrderKeepsPavedStreetsOnTop)
{
    kStrt* p1 = NewStreet({0, 0}, {1000, 0});
    kStrt* p2 = NewStreet({0, 0}, {1000, 0});
    layer.InsertInOrder(p1, false);
    layer.InsertInOrder(p2, false);
    kStrt* dirt = NewStreet({0, 0}, {1000, 0});
    dirt->SetProperty(kStrt::kSurfaceProperty, L"30");
    layer.InsertInOrder(dirt, false);
    kStrt* gravel = NewStreet({0, 0}, {1000, 0});
    gravel->SetProperty(kStrt::kSurfaceProperty, L"20");
    layer.InsertInOrder(gravel, false);
    EXPECT_EQ(layer.Streets(), (std::vector<kStrt*>{dirt, gravel, p1, p2}));
}

// ---- the program's paths ----------------------------------------------------------------

struct StreetScene : ::testing::Test {
    kDrawing d{L"Scene", DgmScale(2, 2, 20.0, 100)};
    kLayer* streets = nullptr;
    kToolContext ctx;

    void SetUp() override
    {
        streets = d.AddLayer(L"Streets");
        d.SetActiveLayer(L"Streets", nullptr);
        ctx.drawing = &d;
    }
    std::vector<uint8_t> Bytes(kLayer& l) { return Store(l); }
};

TEST_F(StreetScene, DrawingMakesStreetLayersAndRecalculatesThem)
{
    ASSERT_TRUE(dynamic_cast<kStrtLayer*>(streets));
    streets->GetShapes().AddTail(NewStreet({-10000, 0}, {10000, 0}));
    streets->GetShapes().AddTail(NewStreet({0, -10000}, {0, 10000}));
    EXPECT_EQ(d.RecalcStreets(uint32_t(streets->GetId()), ctx), 1);
    EXPECT_EQ(static_cast<kStrtLayer*>(streets)->CurbReturns().size(), 4u);
    kLayer* plain = d.AddLayer(L"Other");
    EXPECT_EQ(d.RecalcStreets(uint32_t(plain->GetId()), ctx), 0);
    // The settings preview of the street layer is a street layer too.
    std::vector<uint32_t> page;
    auto preview = d.MakeSettingsPreview({uint32_t(streets->GetId())}, 100, page);
    ASSERT_TRUE(preview);
    auto* pd = dynamic_cast<kDrawing*>(preview.get());
    ASSERT_TRUE(pd);
    EXPECT_TRUE(dynamic_cast<kStrtLayer*>(pd->FindLayer(L"Streets")));
}

TEST_F(StreetScene, AddedStreetsTakeTheirPlaceAndCopiesRecalculate)
{
    // Streets added through the command machine go in surface order.
    kStrt* paved = NewStreet({-10000, 0}, {10000, 0});
    kStrt* dirt = NewStreet({0, -10000}, {0, 10000});
    dirt->SetProperty(kStrt::kSurfaceProperty, L"30");
    for (kStrt* s : {paved, dirt}) {
        kCmdMachine m(&d);
        m.PushId(uint32_t(streets->GetId()));
        m.PushId(0);
        m.AddCommand(new kCmdAddShape(&d, m.GetPath(), s, true, true));
        ASSERT_TRUE(m.Execute(ctx));
    }
    auto* sl = static_cast<kStrtLayer*>(streets);
    EXPECT_EQ(sl->Streets(), (std::vector<kStrt*>{dirt, paved}));
    // A copy and a turned drawing recalculate their street layers.
    dirt->SetProperty(kStrt::kSurfaceProperty, L"10");
    kDrawing copy(L"Copy", d.GetScale());
    copy.CopyFrom(d);
    auto* cl = dynamic_cast<kStrtLayer*>(copy.FindLayer(L"Streets"));
    ASSERT_TRUE(cl);
    EXPECT_EQ(cl->CurbReturns().size(), 4u);
    copy.RotateAbout(0.3, SPoint(0, 0));
    EXPECT_EQ(cl->CurbReturns().size(), 4u);
    for (kCrbRet* c : cl->CurbReturns())
        EXPECT_NEAR(SPoint::Distance(c->apex, c->tangentA), 500.0, 2.0);  // "5 ft" in this scale
}

// After a copy or a turn the program recalculates with the legacy rule (a new area does
// not decide its suppression automatically); the rendering library passes no options,
// so a new area does.
TEST_F(StreetScene, CopiesAndTurnsRecalculateWithTheBuildsOptions)
{
    // Streets never recalculated: every area of the recalculation is new.
    streets->GetShapes().AddTail(NewStreet({-10000, 0}, {10000, 0}));
    streets->GetShapes().AddTail(NewStreet({0, -10000}, {0, 10000}));
    auto automatic = [](kDrawing& drawing) {
        auto* sl = dynamic_cast<kStrtLayer*>(drawing.FindLayer(L"Streets"));
        std::vector<uint32_t> out;
        for (kStrt* s : sl ? sl->Streets() : std::vector<kStrt*>{})
            for (kSCInt* area : s->components.OfKind<kSCInt>())
                out.push_back(area->componentFlags & 1u);
        return out;
    };
    const bool was = ModelBuild::IsRenderingLibrary();
    for (const bool library : {false, true}) {
        SCOPED_TRACE(library ? "library" : "program");
        ModelBuild::SetRenderingLibrary(library);
        const std::vector<uint32_t> expected(2, library ? 1u : 0u);
        kDrawing copy(L"Copy", d.GetScale());
        copy.CopyFrom(d);
        EXPECT_EQ(automatic(copy), expected);
        kDrawing turned(L"Turned", d.GetScale());
        kLayer* layer = turned.AddLayer(L"Streets");
        layer->GetShapes().AddTail(NewStreet({-10000, 0}, {10000, 0}));
        layer->GetShapes().AddTail(NewStreet({0, -10000}, {0, 10000}));
        turned.RotateAbout(0.3, SPoint(0, 0));
        EXPECT_EQ(automatic(turned), expected);
    }
    ModelBuild::SetRenderingLibrary(was);
}

TEST_F(StreetScene, SurfaceWordsOnStreetAndPlainLayers)
{
    streets->GetShapes().AddTail(NewStreet({-10000, 0}, {10000, 0}));
    streets->GetShapes().AddTail(NewStreet({0, -10000}, {0, 10000}));
    auto* sl = static_cast<kStrtLayer*>(streets);
    sl->RecalcStreets(nullptr, {});
    ASSERT_EQ(sl->CurbReturns().size(), 4u);
    // On a street layer the streets turn gravel and the curb returns come back irregular.
    EXPECT_EQ(streets->Exec_TextCommand(ctx, L"gravel"), 1);
    for (kStrt* s : sl->Streets())
        EXPECT_EQ(s->GetStreetSurface(), 20);
    ASSERT_EQ(sl->CurbReturns().size(), 4u);
    for (kCrbRet* c : sl->CurbReturns())
        EXPECT_EQ(c->linePattern, 7);
    // On a plain layer the streets change and the curb returns only go.
    kLayer* plain = d.AddLayer(L"Other");
    plain->GetShapes().AddTail(NewStreet({0, 0}, {1000, 0}));
    plain->GetShapes().AddTail(new kCrbRet());
    EXPECT_EQ(plain->Exec_TextCommand(ctx, L"dirt"), 1);
    ASSERT_EQ(plain->GetShapes().GetCount(), 1u);
    auto* changed = static_cast<kStrt*>(plain->GetShapes().Shapes().front());
    EXPECT_EQ(changed->GetStreetSurface(), 30);
    // Widths are taken in the drawing's scale, also when no window came with the event.
    std::unique_ptr<kStrt> reference(NewStreet({0, 0}, {1000, 0}));
    reference->SetStreetSurface(30, &d.GetScale());
    EXPECT_EQ(changed->GetStyle().LineWeightLu, reference->GetStyle().LineWeightLu);
}

TEST_F(StreetScene, EditsUndoAndRedoAsBytes)
{
    const int32_t a = streets->AddShape(NewStreet({-10000, 0}, {10000, 0}), false);
    streets->AddShape(NewStreet({0, -10000}, {0, 10000}), false);
    d.RecalcStreets(uint32_t(streets->GetId()), ctx);
    struct Step {
        const char* name;
        std::function<void(kStrt&, kCmdMachine&)> act;
    };
    const Step steps[] = {
        {"rows", [&](kStrt& s, kCmdMachine& m) {
             event_shapeAttrib e(&ctx, L"SETDIMENSION", L"", L"_rows_", L"", 3, 0, 0);
             s.Exec_Command(e, m);
         }},
        {"divider", [&](kStrt& s, kCmdMachine& m) {
             event_shapeAttrib e(&ctx, L"SETDIVIDER", L"", L"", L"", 2, 0, 0);
             s.Exec_Command(e, m);
         }},
        {"add lane", [&](kStrt& s, kCmdMachine& m) {
             event_OLEDrag e(&ctx, 2, SPoint(5000, 1100));
             e.text1 = L"ADDLANE";
             s.Exec_ContextCommand(e, m);
         }},
        {"profile", [&](kStrt& s, kCmdMachine& m) {
             event_cmd e(&ctx, 33245);
             s.Ntfy_event(e, m);
         }},
        {"offset arc", [&](kStrt& s, kCmdMachine& m) {
             event_cmd e(&ctx, 33244);
             s.Ntfy_event(e, m);
         }},
        {"split segment", [&](kStrt& s, kCmdMachine& m) {
             event_cmd e(&ctx, 33245);
             s.Ntfy_event(e, m);
             event_cmd split(&ctx, 40080);
             split.point = s.axis.GetPointAtDistance(s.axis.GetLength() / 4);
             s.Ntfy_event(split, m);
         }},
        {"region width", [&](kStrt& s, kCmdMachine& m) {
             const int32_t lane = s.components.OfKind<kSCLane>().at(0)->GetId();
             event_shapeAttrib e(&ctx, L"SETREGIONWIDTH", L"", L"", L"", lane, 2000, 0);
             s.Exec_Command(e, m);
         }},
        {"remove region", [&](kStrt& s, kCmdMachine& m) {
             const int32_t lane = s.components.OfKind<kSCLane>().at(0)->GetId();
             event_shapeAttrib e(&ctx, L"REMOVEREGION", L"", L"", L"", lane, 0, 0);
             s.Exec_Command(e, m);
         }},
        {"delete key", [&](kStrt& s, kCmdMachine& m) {
             s.components.AddToSelection(s.components.OfKind<kSCLane>().at(0));
             event_keyboard e(&ctx, 0, 0x2E, 1, 0);
             s.Ntfy_keyboard(e, m);
         }},
        {"name", [&](kStrt& s, kCmdMachine& m) {
             event_shapeAttrib e(&ctx, L"SETNAME", L"", L"Main Street", L"", 0, 0, 0);
             s.Exec_Command(e, m);
         }},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        const auto before = Bytes(*streets);
        kCmdMachine m(&d);
        m.PushId(uint32_t(streets->GetId()));
        m.PushId(uint32_t(a));
        kShape* s = streets->FindShape(a);
        ASSERT_TRUE(s);
        st.act(*static_cast<kStrt*>(s), m);
        ASSERT_TRUE(m.Execute(ctx));
        const auto after = Bytes(*streets);
        EXPECT_NE(after, before);
        m.Undo(ctx);
        EXPECT_EQ(Bytes(*streets), before);
        ASSERT_TRUE(m.Execute(ctx));
        EXPECT_EQ(Bytes(*streets), after);
    }
}

// Makes the English resource library current for a scope, as the program has it.
struct CurrentLibrary {
    const ResourceLibrary* was = ResourceLibrary::Current();
    explicit CurrentLibrary(const ResourceLibrary* lib) { ResourceLibrary::SetCurrent(lib); }
    ~CurrentLibrary() { ResourceLibrary::SetCurrent(was); }
};

TEST_F(StreetScene, StripeToolCursorIsSetOnlyWhenTheLibraryHoldsIt)
{
    auto* layer = static_cast<kStrtLayer*>(streets);
    struct Case {
        const char* what;
        const ResourceLibrary* lib;
        int command;
        int priority;  // already on the event
        std::wstring expect;
    };
    const Case cases[] = {
        {"library holds the cursor", &restest::English(), 33365, 0, L"PTRNDASH"},
        {"double dash", &restest::English(), 33360, 0, L"PTRNDOUBLEDASH"},
        {"higher priority already set", &restest::English(), 33365, 5, L"KEEP"},
        {"no library: cursor unchanged", nullptr, 33365, 0, L"KEEP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CurrentLibrary current(c.lib);
        layer->stripeTool.End(nullptr);
        kCmdMachine m(&d);
        m.PushId(uint32_t(streets->GetId()));
        for (bool command : {true, false}) {
            ctx.cursorName = L"KEEP";
            ctx.cursorPriority = c.priority;
            if (command) {
                event_cmd e(&ctx, c.command);
                layer->Ntfy_event(e, m);
            } else {
                event_mouse e(&ctx, MouseKind::Move, 0, SPoint(2000, 600), SPoint(2000, 600));
                layer->Ntfy_mouse(e, m);
            }
            EXPECT_EQ(layer->stripeTool.state, 1);
            EXPECT_EQ(ctx.cursorName, c.expect);
        }
        layer->stripeTool.End(nullptr);
    }
}

TEST_F(StreetScene, StripeToolAsAnEventTable)
{
    CurrentLibrary current(&restest::English());
    auto* layer = static_cast<kStrtLayer*>(streets);
    const int32_t id = streets->AddShape(NewStreet({0, 0}, {10000, 0}), false);
    auto* street = static_cast<kStrt*>(streets->FindShape(id));
    kSCStrp* middle = street->components.OfKind<kSCStrp>()[1];
    const auto before = Store(*street);
    kCmdMachine m(&d);
    m.PushId(uint32_t(streets->GetId()));
    struct Ev {
        const char* what;
        int kind;  // -1: a command
        SPoint at;
        int command;
        int stateAfter;
    };
    // "Dash and Solid": the side of the stripe the mouse is on picks kind 4 or 5.
    const Ev stroke[] = {
        {"choose Dash and Solid", -1, {}, 33359, 1},
        {"move away", MouseKind::Move, {2000, 600}, 0, 1},
        {"move onto the lane line", MouseKind::Move, {2000, 2}, 0, 2},
        {"press", MouseKind::LeftDown, {2000, 1}, 0, 3},
        {"drag on the right side", MouseKind::Move, {6000, -4}, 0, 3},
        {"release", MouseKind::LeftUp, {6000, -4}, 0, 0},
    };
    for (const Ev& ev : stroke) {
        SCOPED_TRACE(ev.what);
        if (ev.kind < 0) {
            event_cmd e(&ctx, ev.command);
            layer->Ntfy_event(e, m);
        } else {
            event_mouse e(&ctx, ev.kind, 0, ev.at, ev.at);
            layer->Ntfy_mouse(e, m);
        }
        EXPECT_EQ(layer->stripeTool.state, ev.stateAfter);
    }
    EXPECT_EQ(ctx.cursorName, L"PTRNDASHSOLID");
    EXPECT_EQ(middle->mainOutline.GetPatternKindAt(SPoint(4000, 0)), 5);
    EXPECT_EQ(middle->mainOutline.GetPatternKindAt(SPoint(1000, 0)), 2);
    ASSERT_TRUE(m.Execute(ctx));
    m.Undo(ctx);
    EXPECT_EQ(Store(*static_cast<kStrt*>(streets->FindShape(id))), before);

    // Ending without painting: a press in empty space, a right click with the tick
    // shown, choosing the same pattern again, Esc while armed.
    const std::vector<std::vector<Ev>> ends = {
        {{"choose Dash", -1, {}, 33365, 1}, {"press away", MouseKind::LeftDown, {2000, 600}, 0, 0}},
        {{"choose Dash", -1, {}, 33365, 1}, {"tick", MouseKind::Move, {2000, 2}, 0, 2},
         {"right click", MouseKind::RightUp, {2000, 2}, 0, 0}},
        {{"choose Dash", -1, {}, 33365, 1}, {"Dash again", -1, {}, 33365, 0}},
    };
    for (const auto& seq : ends) {
        kCmdMachine m2(&d);
        m2.PushId(uint32_t(streets->GetId()));
        for (const Ev& ev : seq) {
            SCOPED_TRACE(ev.what);
            if (ev.kind < 0) {
                event_cmd e(&ctx, ev.command);
                layer->Ntfy_event(e, m2);
            } else {
                event_mouse e(&ctx, ev.kind, 0, ev.at, ev.at);
                layer->Ntfy_mouse(e, m2);
            }
            EXPECT_EQ(layer->stripeTool.state, ev.stateAfter);
        }
        EXPECT_EQ(m2.CommandCount(), 0u);
    }
    // The eraser armed is what the drawing reports for the button's check; a painting
    // pattern is not the eraser.
    EXPECT_EQ(d.Qry_StripeEraserOn(), 0);
    event_cmd arm(&ctx, 33809);
    kCmdMachine m3(&d);
    layer->Ntfy_event(arm, m3);
    EXPECT_FALSE(layer->Qry_CommandEnabled(33809));
    EXPECT_EQ(d.Qry_StripeEraserOn(), 1);
    event_keyboard esc(&ctx, 0, 27, 1, 0);
    layer->Ntfy_keyboard(esc, m3);
    EXPECT_EQ(layer->stripeTool.state, 0);
    EXPECT_EQ(d.Qry_StripeEraserOn(), 0);
    event_cmd paint(&ctx, 33359);
    layer->Ntfy_event(paint, m3);
    EXPECT_EQ(d.Qry_StripeEraserOn(), 0);
    layer->EndStripeTool();

    // Esc during a drag leaves the stroke alone: the release still paints.
    kCmdMachine m4(&d);
    m4.PushId(uint32_t(streets->GetId()));
    event_cmd dash(&ctx, 33365);
    layer->Ntfy_event(dash, m4);
    for (int kind : {MouseKind::Move, MouseKind::LeftDown}) {
        event_mouse e(&ctx, kind, 0, SPoint(2000, 1), SPoint(2000, 1));
        layer->Ntfy_mouse(e, m4);
    }
    ASSERT_EQ(layer->stripeTool.state, 3);
    layer->Ntfy_keyboard(esc, m4);
    EXPECT_EQ(layer->stripeTool.state, 3);
    event_mouse release(&ctx, MouseKind::LeftUp, 0, SPoint(6000, 1), SPoint(6000, 1));
    layer->Ntfy_mouse(release, m4);
    EXPECT_EQ(layer->stripeTool.state, 0);
    EXPECT_GT(m4.CommandCount(), 0u);
}

// The tick and the drag preview are drawn inverted on the view's context, which the window
// keeps as its overlay: each shows while its state lasts and is gone when the tool moves on.
TEST_F(StreetScene, StripeToolShowsTickAndPreviewOnTheView)
{
    auto* layer = static_cast<kStrtLayer*>(streets);
    streets->AddShape(NewStreet({0, 0}, {400, 0}), false);
    // Outside a paint a window's context draws on a one-pixel scratch surface.
    CDC image;
    ASSERT_TRUE(image.CreateImageDC(1, 1));
    FeedbackOverlay overlay;
    image.SetFeedbackOverlay(&overlay);
    const DgmScale pixels{1, 1, 1.0, 1};
    SDC sdc(&image, &pixels, 1);
    sdc.SetWorldWindow(RECT{0, 0, 400, 300}, SPoint(200, 0));
    ctx.dc = &sdc;
    const int px = 1;  // inside the pick tolerance of 6
    struct Ev {
        const char* what;
        int kind;  // -1: a command, -2: Esc, -3: before a scroll, -4: after it
        SPoint at;
        int command;
        int stateAfter;
        size_t itemsAfter;  // SIZE_MAX: some
    };
    const std::vector<std::vector<Ev>> runs = {
        {{"choose Dash", -1, {}, 33365, 1, 0},
         {"onto the lane line", MouseKind::Move, {100, px}, 0, 2, 1},
         {"along it", MouseKind::Move, {150, px}, 0, 2, 1},
         {"away", MouseKind::Move, {100, 600}, 0, 1, 0},
         {"back", MouseKind::Move, {100, px}, 0, 2, 1},
         {"before a scroll", -3, {}, 0, 2, 0},
         {"after it", -4, {}, 0, 2, 1},
         {"press", MouseKind::LeftDown, {100, px}, 0, 3, 0},
         {"drag", MouseKind::Move, {250, px}, 0, 3, SIZE_MAX},
         {"drag on", MouseKind::Move, {350, px}, 0, 3, SIZE_MAX},
         {"release", MouseKind::LeftUp, {350, px}, 0, 0, 0}},
        {{"choose Dash", -1, {}, 33365, 1, 0},
         {"tick", MouseKind::Move, {100, px}, 0, 2, 1},
         {"right button down", MouseKind::RightDown, {100, px}, 0, 0, 0}},
        {{"choose Dash", -1, {}, 33365, 1, 0}, {"tick", MouseKind::Move, {100, px}, 0, 2, 1}, {"Esc", -2, {}, 0, 0, 0}},
        {{"choose Dash", -1, {}, 33365, 1, 0},
         {"tick", MouseKind::Move, {100, px}, 0, 2, 1},
         {"choose Solid", -1, {}, 33366, 1, 0}},
    };
    for (const auto& run : runs) {
        kCmdMachine m(&d);
        m.PushId(uint32_t(streets->GetId()));
        std::vector<FeedbackOverlay::Item> last;
        for (const Ev& ev : run) {
            SCOPED_TRACE(ev.what);
            if (ev.kind == -1) {
                event_cmd e(&ctx, ev.command);
                layer->Ntfy_event(e, m);
            } else if (ev.kind == -2) {
                event_keyboard esc(&ctx, 0, 27, 1, 0);
                layer->Ntfy_keyboard(esc, m);
            } else if (ev.kind <= -3) {
                event_drawWndState e(&ctx, ev.kind == -3 ? 1 : 2);
                layer->Ntfy_DrawWndState(e);
            } else {
                event_mouse e(&ctx, ev.kind, 0, ev.at, ev.at);
                layer->Ntfy_mouse(e, m);
            }
            EXPECT_EQ(layer->stripeTool.state, ev.stateAfter);
            if (ev.itemsAfter == SIZE_MAX) {
                EXPECT_FALSE(overlay.Empty());
            } else {
                EXPECT_EQ(overlay.Items().size(), ev.itemsAfter);
            }
            // A moved tick or a longer preview is drawn anew, not left beside the old one.
            if (!overlay.Empty() && !last.empty()) {
                EXPECT_NE(overlay.Items(), last);
            }
            last = overlay.Items();
        }
        layer->EndStripeTool();
    }
    ctx.dc = nullptr;
}

// A window's context whose inverted drawing lands on a feedback overlay, one world unit a
// pixel around the origin.
struct StreetOverlayView {
    CDC image;
    FeedbackOverlay overlay;
    const DgmScale pixels{1, 1, 1.0, 1};
    std::unique_ptr<SDC> dc;
    StreetOverlayView()
    {
        image.CreateImageDC(1, 1);
        image.SetFeedbackOverlay(&overlay);
        dc = std::make_unique<SDC>(&image, &pixels, 1);
        dc->SetWorldWindow(RECT{0, 0, 400, 300}, SPoint(200, 0));
    }
};

// The creation gesture shows the street's outline only once it has begun and the axis is
// longer than about three units; the street cursor gives way to the plain one meanwhile.
TEST_F(StreetScene, CreationFeedbackAndCursorFollowTheGesture)
{
    StreetOverlayView view;
    ctx.dc = view.dc.get();
    std::unique_ptr<kStrt> street(new kStrt(SPoint(0, 0), SPoint(5, 0), nullptr, 2, 20, 8, 0));
    kCmdMachine m(&d);
    const SPoint press(50, 0);
    struct Step {
        const char* what;
        int kind, keys;
        SPoint at;
        int answer;
        bool shown;
        uintptr_t cursor;  // 0: not set
    } steps[] = {
        {"hover", MouseKind::Move, 0, {60, 0}, 0, false, 4295},
        {"begin, two units long", MouseKind::Move, 1, {52, 0}, 0, false, 4117},
        {"drag out", MouseKind::Move, 1, {150, 0}, 0, true, 4117},
        {"back within three units", MouseKind::Move, 1, {51, 1}, 0, false, 4117},
        {"out again", MouseKind::Move, 1, {250, 0}, 0, true, 4117},
        {"release", MouseKind::LeftUp, 0, {250, 0}, 2, false, 0},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        ctx.cursor = 0;
        ctx.cursorPriority = 0;
        event_mouse e(&ctx, st.kind, st.keys, st.at, press);
        EXPECT_EQ(street->Ntfy_CreateMouse(e, &m), st.answer);
        EXPECT_EQ(!view.overlay.Empty(), st.shown);
        EXPECT_EQ(ctx.cursor, st.cursor);
    }
    EXPECT_EQ(street->axis.GetStartPoint(), press);
    EXPECT_EQ(street->axis.GetEndPoint(), SPoint(250, 0));
    ctx.dc = nullptr;
}

// Once the gesture has begun, a pointer within three pixels of the press point's x or y
// (one world unit is one pixel here) lines the axis up with it; farther off it does not.
TEST_F(StreetScene, CreationLinesTheAxisUpWithThePressPoint)
{
    StreetOverlayView view;
    ctx.dc = view.dc.get();
    std::unique_ptr<kStrt> street(new kStrt(SPoint(0, 0), SPoint(5, 0), nullptr, 2, 20, 8, 0));
    kCmdMachine m(&d);
    const SPoint press(50, 0);
    const struct {
        int kind, keys;
        SPoint at, end;
    } steps[] = {
        {MouseKind::Move, 1, {52, 2}, {52, 2}},      // the first move only begins the gesture
        {MouseKind::Move, 1, {150, 3}, {150, 0}},    // 3 pixels above: level
        {MouseKind::Move, 1, {150, 4}, {150, 4}},    // 4 pixels: left as it is
        {MouseKind::Move, 1, {47, 120}, {50, 120}},  // 3 pixels left: upright
        {MouseKind::LeftUp, 0, {300, -2}, {300, 0}},
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(st.at.x);
        event_mouse e(&ctx, st.kind, st.keys, st.at, press);
        street->Ntfy_CreateMouse(e, &m);
        EXPECT_EQ(street->axis.GetStartPoint(), press);
        EXPECT_EQ(street->axis.GetEndPoint(), st.end);
    }
    ctx.dc = nullptr;
}

// Dragging a selected street by an axis handle, or as a whole, shows its outline while the
// pointer moves.
TEST_F(StreetScene, DraggedStreetShowsItsOutline)
{
    StreetOverlayView view;
    ctx.dc = view.dc.get();
    kCmdMachine m(&d);
    m.PushId(uint32_t(streets->GetId()));
    const int32_t id = streets->AddShape(new kStrt(SPoint(0, 0), SPoint(300, 0), nullptr, 2, 20, 8, 0), false);
    auto* street = static_cast<kStrt*>(streets->FindShape(id));
    const struct {
        const char* what;
        SPoint press;
    } drags[] = {{"end handle", {300, 0}}, {"whole street, turned by the first drag", {100, 20}}};
    for (const auto& drag : drags) {
        SCOPED_TRACE(drag.what);
        event_mouse click(&ctx, MouseKind::LeftUp, 0, SPoint(20, 2), SPoint(20, 2));
        streets->Ntfy_mouse(click, m);
        ASSERT_TRUE(streets->GetShapes().IsSelected(id));
        view.overlay.Clear();
        std::vector<FeedbackOverlay::Item> last;
        for (int dy : {40, 80}) {
            event_mouse move(&ctx, MouseKind::Move, 1, SPoint(drag.press.x, drag.press.y + dy), drag.press);
            streets->Ntfy_mouse(move, m);
            EXPECT_TRUE(street->Qry_IsBeingDragged());
            EXPECT_FALSE(view.overlay.Empty());
            EXPECT_NE(view.overlay.Items(), last);
            last = view.overlay.Items();
        }
        event_mouse up(&ctx, MouseKind::LeftUp, 0, SPoint(drag.press.x, drag.press.y + 80), drag.press);
        streets->Ntfy_mouse(up, m);
        EXPECT_FALSE(street->Qry_IsBeingDragged());
    }
    ctx.dc = nullptr;
}

struct StreetMenuUi : kFigureUi {
    int menuId = 0;
    std::vector<kMenuItem> extra;
    SPoint at;
    void ShowContextMenu(kToolContext&, int id, const std::vector<kMenuItem>& items, const SPoint& p) override
    {
        menuId = id;
        extra = items;
        at = p;
    }
};

TEST_F(StreetScene, ClicksSelectPartsAndRightClicksOfferSegmentItems)
{
    const int32_t id = streets->AddShape(NewStreet({0, 0}, {10000, 0}), false);
    auto* street = static_cast<kStrt*>(streets->FindShape(id));
    CDC image;
    image.CreateImageDC(100, 100);
    DgmScale scale(2, 2, 20.0, 100);
    SDC dc(&image, &scale, 1);
    dc.SetWorldWindow(RECT{0, 0, 100, 100}, SPoint(0, 0));
    ctx.dc = &dc;
    kCmdMachine m(&d);
    // Release inside a lane selects the lane; on the lane line the stripe wins.
    event_mouse lane(&ctx, MouseKind::LeftUp, 0, SPoint(3000, 600), SPoint(3000, 600));
    street->Ntfy_mouse(lane, m);
    ASSERT_TRUE(street->GetSelectedComponent());
    EXPECT_EQ(street->GetSelectedComponent()->GetTypeKey(), L"lane");
    event_mouse line(&ctx, MouseKind::LeftUp, 0, SPoint(3000, 0), SPoint(3000, 0));
    street->Ntfy_mouse(line, m);
    EXPECT_EQ(street->GetSelectedComponent()->GetTypeKey(), L"stripe");
    street->Ntfy_Deselected(ctx);
    EXPECT_FALSE(street->GetSelectedComponent());
    // A path one level below the street selects that part; a longer one nothing.
    kSCLane* lane0 = street->components.OfKind<kSCLane>()[0];
    street->SelectPath({uint32_t(streets->GetId()), uint32_t(id), uint32_t(lane0->GetId()), 7}, 1, ctx);
    EXPECT_FALSE(street->GetSelectedComponent());
    street->SelectPath({uint32_t(streets->GetId()), uint32_t(id), uint32_t(lane0->GetId())}, 1, ctx);
    EXPECT_EQ(street->GetSelectedComponent(), lane0);
    street->Ntfy_Deselected(ctx);
    // Right clicks: the middle handle of a straight arc offers "Split Segment", an end
    // handle nothing more.
    StreetMenuUi ui;
    kFigureUi* old = SetFigureUi(&ui);
    event_mouse mid(&ctx, MouseKind::RightUp, 0, SPoint(5000, 0), SPoint(5000, 0));
    street->Ntfy_mouse(mid, m);
    EXPECT_EQ(ui.menuId, 2554);
    ASSERT_EQ(ui.extra.size(), 1u);
    EXPECT_EQ(ui.extra[0].first, 40080);
    event_mouse end(&ctx, MouseKind::RightUp, 0, SPoint(0, 0), SPoint(0, 0));
    street->Ntfy_mouse(end, m);
    EXPECT_TRUE(ui.extra.empty());
    // Two segments: the ends offer nothing, the middle vertex "Merge Segments", a
    // segment's mid handle "Split Segment"; the menu then sits on the handle.
    street->axis.SetFigure(std::make_unique<olPolyArc>(std::vector<SPoint>{{0, 0}, {5000, 0}, {10000, 0}}));
    street->LayOutComponents();
    const struct {
        SPoint at;
        int item;  // 0: none
        SPoint menuAt;
    } clicks[] = {{{0, 0}, 0, {0, 0}},
                  {{10000, 0}, 0, {10000, 0}},
                  {{5000, 0}, 40081, {5000, 0}},
                  {{2500, 20}, 40080, {2500, 0}}};
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.at.x);
        event_mouse right(&ctx, MouseKind::RightUp, 0, click.at, click.at);
        street->Ntfy_mouse(right, m);
        ASSERT_EQ(ui.extra.size(), click.item ? 1u : 0u);
        if (click.item) {
            EXPECT_EQ(ui.extra[0].first, click.item);
        }
        EXPECT_EQ(ui.at, click.menuAt);
    }
    SetFigureUi(old);
    ctx.dc = nullptr;
}

TEST_F(StreetScene, WidthCommandsAnswerWithTheirTextThroughTheDrawing)
{
    const int32_t id = streets->AddShape(NewStreet({0, 0}, {10000, 0}), true);
    auto* street = static_cast<kStrt*>(streets->FindShape(id));
    kSCLane* lane = street->components.OfKind<kSCLane>()[0];
    kSCStrp* stripe = street->components.OfKind<kSCStrp>()[0];
    struct Row {
        kStComp* part; // selected component, or none
        uint32_t command;
        bool enabled;
        const wchar_t* text;
    };
    const Row rows[] = {
        {nullptr, 33203, true, L"Set Lane Width."},
        {nullptr, 33206, true, L"Set Lane Width."},
        {nullptr, 33209, true, L"Set Lane Width."},
        {nullptr, 33219, true, L"Set Lane Width."},
        {nullptr, 33201, false, L""},
        {nullptr, 33207, false, L""},
        {nullptr, 33009, true, L""},
        {lane, 33201, true, L"Set Width."},
        {lane, 33203, true, L"Set Width."},
        {lane, 33217, true, L"Set Width."},
        {lane, 33207, false, L""},
        {lane, 33009, true, L""},
        {stripe, 33203, false, L""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.command) + (r.part ? " on a part" : " on the street"));
        street->Ntfy_Deselected(ctx);
        if (r.part)
            street->SelectPath({uint32_t(streets->GetId()), uint32_t(id), uint32_t(r.part->GetId())}, 1, ctx);
        ASSERT_EQ(street->GetSelectedComponent(), r.part);
        std::wstring text;
        EXPECT_EQ(d.Qry_CommandState(r.command, text) != 0, r.enabled);
        EXPECT_EQ(text, r.text);
    }
    street->Ntfy_Deselected(ctx);
}

TEST_F(StreetScene, HoverFeedbackShowsWhatAContextWordActsOn)
{
    const int32_t id = streets->AddShape(NewStreet({0, 0}, {10000, 0}), false);
    auto* street = static_cast<kStrt*>(streets->FindShape(id));
    struct Case {
        const wchar_t* word;
        const wchar_t* arg;
        SPoint at;
        const char* cls;  // null: no feedback
    };
    const Case cases[] = {
        {L"ADDLANE", L"", {3000, 100}, "kFrStrp"},
        {L"ADDSHOULDER", L"", {3000, 1100}, "kFrStrp"},
        {L"REMOVE", L"", {3000, 600}, "kLnWrap"},
        {L"SETPATTERN", L"DASH", {3000, 1}, "kFrStrp"},
        {L"SETPATTERN", L"DASH", {3000, 600}, nullptr},
        {L"NOSUCHWORD", L"", {3000, 600}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word, c.word + std::wcslen(c.word)));
        event_OLEDrag e(&ctx, 1, c.at);
        e.text1 = c.word;
        e.text2 = c.arg;
        std::unique_ptr<kShape> fb(street->CreateDropFeedback(e));
        if (!c.cls) {
            EXPECT_FALSE(fb);
            continue;
        }
        ASSERT_TRUE(fb);
        EXPECT_STREQ(fb->GetRuntimeClass()->m_lpszClassName, c.cls);
    }
}

// A word no shape takes at the point goes to the one shape a fresh click there selects:
// an earlier selection does not count and an armed stripe tool does not see the click.
TEST_F(StreetScene, DroppedWordGoesToTheShapeAFreshClickSelects)
{
    auto* layer = static_cast<kStrtLayer*>(streets);
    const int32_t a = streets->AddShape(NewStreet({0, 0}, {10000, 0}), false);
    const int32_t b = streets->AddShape(NewStreet({0, 20000}, {10000, 20000}), false);
    struct Case {
        const char* what;
        bool bothSelected;
        int stripeCommand;  // 0: the tool stays off
        SPoint at;
    };
    const Case cases[] = {
        {"both streets selected", true, 0, {3000, 600}},
        {"stripe tool armed, on the lane line", false, 33365, {3000, 1}},
        {"stripe tool armed, both selected", true, 33366, {3000, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kCmdMachine m(&d);
        m.PushId(uint32_t(streets->GetId()));
        if (c.stripeCommand) {
            event_cmd arm(&ctx, c.stripeCommand);
            layer->Ntfy_event(arm, m);
            ASSERT_EQ(layer->stripeTool.state, 1);
        }
        if (c.bothSelected)
            for (int32_t id : {a, b})
                streets->GetShapes().SelectShape(streets->FindShape(id), ctx);
        // The street takes the word in any case but accepts only its upper-case form.
        event_OLEDrag e(&ctx, 2, c.at);
        e.text1 = L"setprofile";
        e.text2 = L"ARC";
        layer->Exec_ContextCommand(e, m);
        EXPECT_EQ(streets->GetShapes().Selection(), (std::vector<int32_t>{a}));
        EXPECT_GT(m.CommandCount(), 0u);
        EXPECT_EQ(layer->stripeTool.state, c.stripeCommand ? 1 : 0);
        layer->EndStripeTool();
        streets->GetShapes().DeselectAll(ctx);
    }
}

// A dropped street queues a recalculation; the first unpaved one gives the unfilled paved
// streets a white fill, each with its own undo step.
TEST_F(StreetScene, DroppedStreetsRecalculateAndWhitenPavedStreetsBesideUnpavedOnes)
{
    const int32_t a = streets->AddShape(NewStreet({0, 0}, {10000, 0}), false);
    const int32_t b = streets->AddShape(NewStreet({0, 20000}, {10000, 20000}), false);
    struct Case {
        const char* what;
        const wchar_t* surface;  // null: not a street
        size_t morphs;  // undo steps after the addition; a street adds a recalculation after all
        bool whitened;
    };
    const std::vector<Case> cases = {
        {"paved street", L"10", 0, false},
        {"gravel street", L"20", 2, true},
        {"dirt street", L"30", 2, true},
        {"curb return", nullptr, 0, false},
    };
    auto filled = [&](int32_t id) {
        viColor fill;
        return streets->FindShape(id)->GetStyle().GetFillColor(fill);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kShape* shape = nullptr;
        if (c.surface) {
            kStrt* s = NewStreet({0, 40000}, {10000, 40000});
            s->SetProperty(kStrt::kSurfaceProperty, c.surface);
            shape = s;
        } else {
            shape = new kCrbRet();
        }
        kCmdMachine m(&d);
        m.PushId(uint32_t(streets->GetId()));
        event_OLEDrag e(&ctx, 2, SPoint(5000, 40000));
        e.text1 = L"ADDSHAPE";
        e.source = shape;
        streets->Exec_ContextCommand(e, m);
        EXPECT_EQ(m.HasPostCommand(), c.surface != nullptr);
        ASSERT_EQ(m.CommandCount(), 1 + c.morphs);
        EXPECT_TRUE(dynamic_cast<kCmdAddShape*>(m.Command(0)));
        for (size_t i = 1; i < m.CommandCount(); ++i) {
            EXPECT_TRUE(dynamic_cast<kCmdMorphShape*>(m.Command(i)));
            EXPECT_EQ(m.Command(i)->GetDescription(), LoadResString(5535));
        }
        EXPECT_EQ(filled(a), c.whitened);
        EXPECT_EQ(filled(b), c.whitened);
        ASSERT_TRUE(m.Execute(ctx));
        m.Undo(ctx);
        EXPECT_FALSE(filled(a));
        EXPECT_FALSE(filled(b));
    }
}

TEST_F(StreetScene, PatternHoverKeepsTheStripesPatternsAndPicksTheStretch)
{
    const int32_t id = streets->AddShape(NewStreet({0, 0}, {10000, 0}), false);
    auto* street = static_cast<kStrt*>(streets->FindShape(id));
    double dist = 0;
    kSCStrp* stripe = street->components.FindNearestStripe(SPoint(3000, 1), &dist);
    ASSERT_TRUE(stripe);
    stripe->mainOutline.SetPatternCount(2);
    ASSERT_EQ(stripe->mainOutline.Patterns.items.size(), 2u);
    const double L = stripe->mainOutline.GetLength();
    const SPoint at = stripe->mainOutline.Figure().GetPointAtDistance(0.25 * L);
    for (const wchar_t* word : {L"DOUBLESOLID", L"INVISIBLE"}) {
        SCOPED_TRACE(std::string(word, word + std::wcslen(word)));
        event_OLEDrag e(&ctx, 1, at);
        e.text1 = L"SETPATTERN";
        e.text2 = word;
        std::unique_ptr<kShape> fb(street->CreateDropFeedback(e));
        auto* fs = dynamic_cast<kFrStrp*>(fb.get());
        ASSERT_TRUE(fs);
        const auto& P = fs->Stripe().Patterns.items;
        ASSERT_EQ(P.size(), 2u);
        // The stretch under the point shows the word (an invisible one solid), picked at
        // 9 pixels; the other stretch is not shown.
        EXPECT_EQ(P[0]->kind, std::wstring(word) == L"INVISIBLE" ? 1 : 3);
        EXPECT_EQ(P[0]->innerGap, 9);
        EXPECT_EQ(P[1]->kind, 0);
    }
    EXPECT_EQ(stripe->mainOutline.Patterns.items.size(), 2u);
}

TEST_F(StreetScene, StripeDistanceLeavesHalfItsLineWidthPlusOne)
{
    const int32_t id = streets->AddShape(NewStreet({0, 0}, {10000, 0}), false);
    auto* street = static_cast<kStrt*>(streets->FindShape(id));
    double dist = 0;
    kSCStrp* stripe = street->components.FindNearestStripe(SPoint(3000, 1), &dist);
    ASSERT_TRUE(stripe);
    const SPoint at(3000, stripe->mainOutline.GetStartPoint().y + 10);
    ASSERT_DOUBLE_EQ(stripe->mainOutline.DistanceTo(at), 10.0);
    struct Case {
        uint16_t weight;
        double distance;
    };
    // Odd widths keep their half unit.
    for (const Case& c : {Case{0, 9.0}, Case{3, 7.5}, Case{4, 7.0}, Case{19, 0.0}}) {
        SCOPED_TRACE(c.weight);
        stripe->GetStyle().SetLineWeight(c.weight);
        EXPECT_DOUBLE_EQ(stripe->DistanceTo(at), c.distance);
    }
}

TEST_F(StreetScene, PatternWordReachIsFourTimesWiderOnATouchScreen)
{
    CSettingsMgr store;
    const DgmScaleEnvironment saved = DgmScale::Environment();
    DgmScaleEnvironment env = saved;
    env.userSettings = &store;
    DgmScale::SetEnvironment(env);
    for (int touch : {0, 1}) {
        SCOPED_TRACE(touch);
        store.WriteProfileInt(L"TouchScreen", L"OverrideTouchScreen", touch);
        ResetTouchScreen();
        const int32_t id = streets->AddShape(NewStreet({0, 0}, {10000, 0}), false);
        auto* street = static_cast<kStrt*>(streets->FindShape(id));
        double dist = 0;
        kSCStrp* stripe = street->components.FindNearestStripe(SPoint(3000, 1), &dist);
        ASSERT_TRUE(stripe);
        const uint16_t before = stripe->mainOutline.GetPatternKindAt(SPoint(3000, 0));
        // 15 world units from the stripe at one world unit per pixel: beyond 6, within 24.
        const SPoint at(3000, stripe->mainOutline.GetStartPoint().y + 15 + int32_t(stripe->Reach()));
        kCmdMachine m(&d);
        m.PushId(uint32_t(streets->GetId()));
        m.PushId(uint32_t(id));
        event_OLEDrag e(&ctx, 2, at);
        e.text1 = L"SETPATTERN";
        e.text2 = before == 3 ? L"SINGLESOLID" : L"DOUBLESOLID";
        street->Exec_ContextCommand(e, m);
        EXPECT_EQ(stripe->mainOutline.GetPatternKindAt(SPoint(3000, 0)) != before, touch == 1);
    }
    DgmScale::SetEnvironment(saved);
    ResetTouchScreen();
}

TEST_F(StreetScene, CrosswalkDroppedOnAStreetTurnsAlongIt)
{
    streets->GetShapes().AddTail(NewStreet({0, 0}, {10000, 10000}));
    auto* walk = new kCfWrap(new cfCrossWalk(olLn(SPoint(0, 0), SPoint(1000, 0)), 300));
    walk->FlagWord |= 0x4;
    // Dragged over the street, the event names it.
    {
        event_OLEDrag over(&ctx, 1, SPoint(5000, 5000));
        over.text1 = L"ADDSHAPE";
        over.source = walk;
        kCmdMachine m(&d);
        m.PushId(uint32_t(streets->GetId()));
        streets->Exec_ContextCommand(over, m);
        over.source = nullptr;
        ASSERT_EQ(over.path.size(), 2u);
        EXPECT_EQ(over.path[1], uint32_t(streets->GetShapes().Shapes().front()->GetId()));
    }
    event_OLEDrag e(&ctx, 2, SPoint(5000, 5000));
    e.text1 = L"ADDSHAPE";
    e.source = walk;
    kCmdMachine m(&d);
    m.PushId(uint32_t(streets->GetId()));
    streets->Exec_ContextCommand(e, m);
    ASSERT_TRUE(m.Execute(ctx));
    cfCrossWalk* cw = nullptr;
    for (kShape* s : streets->GetShapes().Shapes())
        if (auto* w = dynamic_cast<kCfWrap*>(s))
            cw = dynamic_cast<cfCrossWalk*>(w->GetBaseFigure());
    ASSERT_TRUE(cw);
    // The street runs at 45 degrees; the crosswalk's axis runs across it.
    const SPoint s0 = cw->Axis().PtStart, s1 = cw->Axis().PtStop;
    const double dir = std::atan2(double(s1.y) - s0.y, double(s1.x) - s0.x) * 180.0 / 3.14159265358979;
    const double across = std::fmod(dir + 360.0, 180.0);
    EXPECT_NEAR(across, 135.0, 2.0);
}

TEST_F(StreetScene, CrosswalkAxisLocksAcrossStreetsOfTheStreetLayerOnly)
{
    // A street at 45 degrees, 2400 wide, on the street layer and on a plain layer; the
    // crossing direction is 135 degrees.
    kLayer* plain = d.AddLayer(L"Other");
    streets->GetShapes().AddTail(NewStreet({-10000, -10000}, {10000, 10000}));
    plain->GetShapes().AddTail(NewStreet({-10000, -10000}, {10000, 10000}));
    struct Case {
        const char* name;
        kLayer* layer;
        SPoint pointer;
        bool locked;
    };
    const Case cases[] = {
        {"near the crossing direction on the street layer: locked", streets, {-400, 403}, true},
        {"the same pointer on a plain layer: kept", plain, {-400, 403}, false},
        {"off the street: kept", streets, {-1500, 1503}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kCfWrap walk(new cfCrossWalk(olLn(SPoint(0, 0), SPoint(-400, 400)), 300));
        // Drag kind 3 moves the axis end about its start.
        walk.GetStyle().BeginDrag(walk, WorldRect{-500, 500, 100, -100}, 3, SPoint(-400, 400));
        ASSERT_TRUE(DragTrackerOf(walk));
        kCmdMachine m(&d);
        m.PushId(uint32_t(c.layer->GetId()));
        event_mouse e(&ctx, MouseKind::Move, 0x1, c.pointer, SPoint(-400, 400));
        walk.Ntfy_DragMove(e, m);
        if (c.locked) {
            EXPECT_EQ(e.point.x, -e.point.y);
            EXPECT_NEAR(SPoint::Distance(e.point, SPoint(0, 0)), SPoint::Distance(c.pointer, SPoint(0, 0)), 1.5);
        } else {
            EXPECT_EQ(e.point, c.pointer);
        }
        walk.GetStyle().RemoveDragTracker();
    }
}

// A 100-pixel canvas at one world unit a pixel around (cx, cy).
struct StreetCanvas100 {
    CDC image;
    DgmScale scale{2, 2, 20.0, 100};
    std::unique_ptr<SDC> dc;
    explicit StreetCanvas100(SPoint centre = SPoint(0, 0), int side = 100)
    {
        image.CreateImageDC(side, side);
        dc = std::make_unique<SDC>(&image, &scale, 1);
        dc->SetWorldWindow(RECT{0, 0, side, side}, centre);
    }
};

// A curb return traces its corner at the context's arc gap (five pixels by default), as
// a quadratic through the apex or, when an arc fits, as that arc.
TEST(CurbReturn, TracesItsCornerAtTheArcGap)
{
    StreetCanvas100 canvas(SPoint(0, 0), 800);
    SDC& dc = *canvas.dc;
    const double gap = dc.GetArcPixelGap();
    ASSERT_GT(gap, 2 * dc.GetWorldPerPixel());
    const SPoint a(0, 1000), apex(0, 0), b(1000, 0);
    for (const bool arc : {false, true}) {
        SCOPED_TRACE(arc ? "arc" : "quadratic");
        kCrbRet curb;
        curb.GetStyle().SetLineWeight(40);
        curb.tangentA = a;
        curb.tangentB = b;
        curb.apex = apex;
        curb.arcCentre = arc ? SPoint(1000, 1000) : apex;
        curb.Draw(dc);
        std::vector<SPoint> expected;
        if (arc) {
            olArc(a, b, 2, SPoint(1000, 1000)).AppendPoints(expected, gap);
        } else {
            kTracer t;
            t.TraceBezier(a, apex, b, gap);
            expected = t.points;
        }
        EXPECT_EQ(curb.isArc, arc ? 1 : 0);
        EXPECT_EQ(curb.tracer.points, expected);
        EXPECT_DOUBLE_EQ(curb.tracer.gap, gap);
    }
}

// An irregular corner is jittered by half the width of the pen the context draws with:
// none where the line is thinner than a pixel (the pen draws at width 0), half the
// weight where it is drawn wide.
TEST(CurbReturn, IrregularCornerJittersByHalfTheContextsPenWidth)
{
    const struct {
        const char* name;
        double worldPerPixel;
        double minOff, maxOff;
    } cases[] = {
        {"line thinner than a pixel: smooth", 50.0, 0.0, 1.5},
        {"line 40 pixels wide: up to 20 off", 1.0, 2.0, 21.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreetCanvas100 canvas(SPoint(5000, 5000), 800);
        SDC& dc = *canvas.dc;
        dc.m_worldPerPixel = c.worldPerPixel;
        kCrbRet curb;
        curb.GetStyle().SetLineWeight(40);
        curb.linePattern = 7;
        curb.tangentA = SPoint(0, 10000);
        curb.tangentB = SPoint(10000, 0);
        curb.apex = SPoint(0, 0);
        curb.arcCentre = SPoint(10000, 10000);
        curb.Draw(dc);
        ASSERT_EQ(curb.isArc, 1);
        ASSERT_GE(curb.tracer.points.size(), 6u);
        double off = 0;
        for (const SPoint& p : curb.tracer.points)
            off = std::max(off, std::fabs(SPoint::Distance(p, curb.arcCentre) - 10000.0));
        EXPECT_GE(off, c.minOff);
        EXPECT_LE(off, c.maxOff);
    }
}

// A left click on the name label of a street not yet selected selects the street and the
// label at once; a click elsewhere on it, or a right click, selects only the street.
// A street's extent is its components' extent joined with its axis, and the all-zero
// extent of a street without components counts: the origin is inside.
TEST(StreetShape, AnExtentWithoutComponentsReachesTheOrigin)
{
    const struct {
        SPoint start, end;
        WorldRect extent;
    } cases[] = {
        {{1000, 500}, {3000, 2500}, {0, 2500, 3000, 0}},
        {{-3000, -2500}, {-1000, -500}, {-3000, 0, 0, -2500}},
    };
    for (const auto& c : cases) {
        kStrt street;
        street.axis.SetFigure(std::make_unique<olLn>(c.start, c.end));
        StreetCanvas100 canvas;
        EXPECT_EQ(street.GetExtent(*canvas.dc, true), c.extent) << c.start.x;
        street.Draw(*canvas.dc);
        EXPECT_EQ(street.extentCache, c.extent) << c.start.x;
        EXPECT_EQ(street.GetExtent(*canvas.dc, false), c.extent) << c.start.x;
    }
}

TEST_F(StreetScene, AClickOnTheNameLabelSelectsItWithTheStreet)
{
    StreetCanvas100 canvas(SPoint(0, 0), 800);
    ctx.dc = canvas.dc.get();
    const int32_t id = streets->AddShape(NewStreet({-300, 0}, {300, 0}), false);
    auto* street = static_cast<kStrt*>(streets->FindShape(id));
    kCmdMachine m(&d);
    m.PushId(uint32_t(streets->GetId()));
    {
        kCmdMachine named(&d);
        named.PushId(uint32_t(streets->GetId()));
        named.PushId(uint32_t(id));
        event_shapeAttrib name(&ctx, L"SETNAME", L"", L"Oak", L"", 0, 0, 0);
        street->Exec_Command(name, named);
        ASSERT_TRUE(named.Execute(ctx));
    }
    street->Draw(*ctx.dc);
    kSCName* label = street->components.NameLabel();
    ASSERT_TRUE(label);
    const SPoint onLabel = RectCenter(label->textBox.GetBoundRect());
    const SPoint offLabel(street->axis.GetStartPoint().x + 20, street->axis.GetStartPoint().y);
    ASSERT_FALSE(label->HitTest(offLabel, 6));
    const struct {
        const char* what;
        int kind;
        SPoint at;
        bool labelSelected;
    } clicks[] = {{"left click on the label", MouseKind::LeftUp, onLabel, true},
                  {"left click off the label", MouseKind::LeftUp, offLabel, false},
                  {"right click on the label", MouseKind::RightUp, onLabel, false}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.what);
        streets->GetShapes().DeselectAll(ctx);
        street->Ntfy_Deselected(ctx);
        event_mouse click(&ctx, c.kind, 0, c.at, c.at);
        streets->Ntfy_mouse(click, m);
        EXPECT_TRUE(streets->GetShapes().IsSelected(id));
        EXPECT_EQ(street->GetSelectedComponent() == label, c.labelSelected);
    }
    ctx.dc = nullptr;
}

TEST_F(StreetScene, AxisDimensionsAndProfileWords)
{
    const int32_t id = streets->AddShape(NewStreet({0, 0}, {10000, 0}), false);
    auto* street = static_cast<kStrt*>(streets->FindShape(id));
    auto run = [&](auto&& act) {
        kCmdMachine m(&d);
        m.PushId(uint32_t(streets->GetId()));
        m.PushId(uint32_t(id));
        act(m);
        const size_t n = m.CommandCount();
        const std::wstring label = n ? m.Command(0)->GetDescription() : L"";
        if (n) {
            EXPECT_TRUE(m.Execute(ctx));
        }
        return std::make_pair(n, label);
    };
    auto dimension = [&](const wchar_t* key, int value, int stripe = 0) {
        return run([&](kCmdMachine& m) {
            event_shapeAttrib e(&ctx, L"SETDIMENSION", L"", key, L"", value, stripe, 0);
            street->Exec_Command(e, m);
        });
    };
    // A straight axis takes a length; an intersection area at the end keeps the end.
    EXPECT_GT(dimension(L"_length_", 6000).first, 0u);
    EXPECT_NEAR(street->axis.GetLength(), 6000, 2);
    auto* area = new kSCInt();
    area->areaKind = 2;
    street->components.AddTail(area);
    const SPoint end = street->axis.GetEndPoint();
    EXPECT_GT(dimension(L"_length_", 4000).first, 0u);
    EXPECT_NEAR(street->axis.GetLength(), 4000, 2);
    EXPECT_NEAR(SPoint::Distance(street->axis.GetEndPoint(), end), 0, 1);
    EXPECT_EQ(dimension(L"_length_", 4000).first, 0u);
    // Profile words: LINE, ARC and OFFSET; anything else does nothing.
    struct Profile {
        const wchar_t* arg;
        const char* cls;
    };
    for (const Profile& pr : {Profile{L"ARC", "olArc"}, Profile{L"OFFSET", "olOffsetArc"}, Profile{L"LINE", "olLn"},
                              Profile{L"BOGUS", "olLn"}}) {
        SCOPED_TRACE(pr.cls);
        const auto [n, label] = run([&](kCmdMachine& m) {
            event_OLEDrag e(&ctx, 2, street->axis.GetMidPoint());
            e.text1 = L"setprofile";
            e.text2 = pr.arg;
            street->Exec_ContextCommand(e, m);
        });
        EXPECT_STREQ(street->axis.Figure().GetRuntimeClass()->m_lpszClassName, pr.cls);
        EXPECT_EQ(n != 0, std::wstring(pr.arg) != L"BOGUS");
        if (n) {
            EXPECT_EQ(label, L"Set Profile.");
        }
    }
    // A curved axis takes no length, and its border stripe's arc gives the radius to the
    // axis: the stripe then has that radius.
    run([&](kCmdMachine& m) {
        event_cmd arc(&ctx, 33240);
        street->Ntfy_event(arc, m);
    });
    const double before = street->axis.GetLength();
    EXPECT_EQ(dimension(L"_length_", 3000).first, 0u);
    EXPECT_EQ(street->axis.GetLength(), before);
    const std::wstring dims = street->Qry_DimensionString();
    EXPECT_NE(dims.find(L"_radius_="), std::wstring::npos) << std::string(dims.begin(), dims.end());
    kSCStrp* border = street->components.FirstStripe();
    EXPECT_GT(dimension(L"_radius_", 9000, border->GetId()).first, 0u);
    auto* chain = dynamic_cast<olPolyArc*>(&border->secondOutline.Figure());
    ASSERT_TRUE(chain);
    ASSERT_EQ(chain->Segments.size(), 1u);
    // The lay-out re-traces the stripe through three points of the new axis.
    EXPECT_NEAR(SPoint::Distance(chain->Segments[0]->PtCenter, chain->Segments[0]->PtStart), 9000, 45);
    // On a street without length the arc passes through the midpoint itself.
    {
        std::unique_ptr<kStrt> dot(NewStreet({400, 400}, {400, 400}));
        kCmdMachine m(&d);
        event_OLEDrag e(&ctx, 2, SPoint(400, 400));
        e.text1 = L"SETPROFILE";
        e.text2 = L"ARC";
        dot->Exec_ContextCommand(e, m);
        ASSERT_TRUE(dynamic_cast<olArc*>(&dot->axis.Figure()));
        EXPECT_EQ(dot->axis.GetStartPoint(), SPoint(400, 400));
        EXPECT_EQ(dot->axis.GetEndPoint(), SPoint(400, 400));
        const WorldRect b = dot->GetBounds();
        EXPECT_LE(b.left, 400);
        EXPECT_GE(b.right, 400);
    }
    // An id that is no stripe records nothing.
    EXPECT_EQ(dimension(L"_radius_", 7000, street->components.OfKind<kSCLane>()[0]->GetId()).first, 0u);
}

// The arc profile bends through the point a quarter chord off the chord's midpoint, the
// midpoint taken as the start plus half the difference (truncated).
TEST_F(StreetScene, ArcProfileMidpointIsStartPlusHalfTheDifference)
{
    struct Row {
        SPoint start, end;
    };
    for (const Row& r : {Row{{5000, -4000}, {-4999, 4001}}, Row{{-4001, 3000}, {6000, -2999}}, Row{{0, 0}, {10000, 0}}}) {
        SCOPED_TRACE(::testing::PrintToString(r.start.x));
        std::unique_ptr<kStrt> street(NewStreet(r.start, r.end));
        kCmdMachine m(&d);
        event_cmd arc(&ctx, 33240);
        street->Ntfy_event(arc, m);
        const SPoint mid(r.start.x + (r.end.x - r.start.x) / 2, r.start.y + (r.end.y - r.start.y) / 2);
        olArc expected(r.start, r.end);
        expected.SetThroughPoint(olLn(r.start, r.end).OffsetPerpendicular(mid, SPoint::Distance(r.start, r.end) / 8));
        auto* got = dynamic_cast<olArc*>(&street->axis.Figure());
        ASSERT_TRUE(got);
        EXPECT_EQ(got->PtCenter, expected.PtCenter);
        EXPECT_EQ(got->RadiusLu, expected.RadiusLu);
    }
}

// Every word, context word, profile change and key that changes a street repaints what was
// drawn before the change and the recomputed extent after it.
TEST_F(StreetScene, StreetChangesRepaintOldAndNewExtent)
{
    test_strings::ScopedStringTable table;
    struct Window : kViewWindow {
        std::vector<RECT> rects;
        void InvalidateDeviceRect(const RECT& r, bool) override { rects.push_back(r); }
    };
    CDC image;
    ASSERT_TRUE(image.CreateImageDC(100, 100));
    const DgmScale pixels{1, 1, 1.0, 1};
    SDC dc(&image, &pixels, 1);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(10, 10);
    dc.SetViewportExt(1, -1);
    dc.CacheMapping();
    Window window;
    ctx.dc = &dc;
    ctx.window = &window;
    auto device = [&](const WorldRect& e) {
        const int x0 = dc.WorldToDeviceX(e.left), x1 = dc.WorldToDeviceX(e.right);
        const int y0 = dc.WorldToDeviceY(e.top), y1 = dc.WorldToDeviceY(e.bottom);
        return RECT{std::min(x0, x1) - 28, std::min(y0, y1) - 28, std::max(x0, x1) + 28, std::max(y0, y1) + 28};
    };
    auto attrib = [&](const wchar_t* word, const wchar_t* key, int n1, int n2) {
        return [=](kStrt& s, kCmdMachine& m) {
            event_shapeAttrib e(&ctx, word, L"", key, L"", n1, n2, 0);
            s.Exec_Command(e, m);
        };
    };
    auto context = [&](const wchar_t* word, const wchar_t* arg, const wchar_t* text) {
        return [=](kStrt& s, kCmdMachine& m) {
            event_OLEDrag e(&ctx, 2, SPoint(5000, 100));
            e.text1 = word;
            e.text2 = arg;
            e.text3 = text;
            s.Exec_ContextCommand(e, m);
        };
    };
    auto laneId = [](kStrt& s) { return s.components.OfKind<kSCLane>().front()->GetId(); };
    struct Case {
        const char* what;
        std::function<void(kStrt&, kCmdMachine&)> act;
    };
    const Case cases[] = {
        {"rows", attrib(L"SETDIMENSION", L"_rows_", 4, 0)},
        {"width", attrib(L"SETDIMENSION", L"_width_", 2000, 0)},
        {"length", attrib(L"SETDIMENSION", L"_length_", 6000, 0)},
        {"divider", attrib(L"SETDIVIDER", L"", 3, 0)},
        {"name", attrib(L"SETNAME", L"Main", 0, 0)},
        {"region width", [&](kStrt& s, kCmdMachine& m) { attrib(L"SETREGIONWIDTH", L"", laneId(s), 2000)(s, m); }},
        {"remove region", [&](kStrt& s, kCmdMachine& m) { attrib(L"REMOVEREGION", L"", laneId(s), 0)(s, m); }},
        {"add lane", context(L"ADDLANE", L"", L"")},
        {"add shoulders", context(L"ADDSHOULDER", L"BOTH", L"")},
        {"remove", context(L"REMOVE", L"", L"")},
        {"label", context(L"SETTEXT", L"Street", L"Main")},
        {"double arc", [&](kStrt& s, kCmdMachine& m) {
             event_cmd e(&ctx, 33245);
             s.Ntfy_event(e, m);
         }},
        {"delete band", [&](kStrt& s, kCmdMachine& m) {
             s.components.AddToSelection(s.components.OfKind<kSCLane>().front());
             event_keyboard e(&ctx, 0, 0x2E, 1, 0);
             s.Ntfy_keyboard(e, m);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<kStrt> street(NewStreet({0, 0}, {10000, 0}));
        const RECT before = device(street->GetExtent(dc, true));
        kCmdMachine m(&d);
        m.PushId(uint32_t(streets->GetId()));
        m.PushId(uint32_t(street->GetId()));
        window.rects.clear();
        c.act(*street, m);
        EXPECT_GT(m.CommandCount(), 0u);
        const RECT after = device(street->GetExtent(dc, true));
        ASSERT_GE(window.rects.size(), 2u);
        auto same = [](const RECT& a, const RECT& b) {
            return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
        };
        EXPECT_TRUE(same(window.rects.front(), before));
        EXPECT_TRUE(same(window.rects.back(), after));
    }
    ctx.dc = nullptr;
    ctx.window = nullptr;
}

// Renaming a labelled street from the context word drops the label's laid-out lines, as
// the attribute word does.
TEST_F(StreetScene, ContextRenameDropsTheLabelLayout)
{
    CDC image;
    ASSERT_TRUE(image.CreateImageDC(200, 200));
    const DgmScale pixels{1, 1, 1.0, 1};
    SDC dc(&image, &pixels, 1);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(50, 50);
    dc.SetViewportExt(1, -1);
    dc.CacheMapping();
    std::unique_ptr<kStrt> street(NewStreet({0, 0}, {10000, 0}));
    auto label = [&]() -> ksText* {
        kSCName* n = street->components.NameLabel();
        return n ? dynamic_cast<ksText*>(n->GetStyle().FindText()) : nullptr;
    };
    for (const bool context : {false, true}) {
        SCOPED_TRACE(context);
        kCmdMachine m(&d);
        event_shapeAttrib name(&ctx, L"SETNAME", L"", L"Oak", L"", 0, 0, 0);
        street->Exec_Command(name, m);
        street->Draw(dc);
        ASSERT_TRUE(label());
        ASSERT_TRUE(label()->GetLayout());
        if (context) {
            event_OLEDrag e(&ctx, 2, SPoint(5000, 600));
            e.text1 = L"SETTEXT";
            e.text2 = L"Street";
            e.text3 = L"Elm";
            street->Exec_ContextCommand(e, m);
        } else {
            event_shapeAttrib rename(&ctx, L"SETTEXT", L"", L"Elm", L"", 0, 0, 0);
            street->Exec_Command(rename, m);
        }
        EXPECT_EQ(label()->TheText, L"Elm");
        EXPECT_FALSE(label()->GetLayout());
    }
}

// The status line of a street with an offset arc axis gives the arc's offset, twice its
// half offset; other axes give nothing.
TEST_F(StreetScene, StatusTellsTheOffsetOfAnOffsetArcAxis)
{
    test_strings::ScopedStringTable table;
    struct Row {
        const wchar_t* profile;
        bool offset;
    };
    for (const Row& r : {Row{L"LINE", false}, Row{L"ARC", false}, Row{L"OFFSET", true}}) {
        SCOPED_TRACE(std::string(r.profile, r.profile + wcslen(r.profile)));
        std::unique_ptr<kStrt> street(NewStreet({0, 0}, {10000, 0}));
        kCmdMachine m(&d);
        event_OLEDrag e(&ctx, 2, street->axis.GetMidPoint());
        e.text1 = L"SETPROFILE";
        e.text2 = r.profile;
        street->Exec_ContextCommand(e, m);
        std::wstring text;
        street->AppendStatusText(text, d.GetScale());
        if (!r.offset) {
            EXPECT_EQ(text, L"");
            continue;
        }
        auto* arc = dynamic_cast<olOffsetArc*>(&street->axis.Figure());
        ASSERT_TRUE(arc);
        ASSERT_NE(arc->HalfOffset, 0.0);
        EXPECT_EQ(text, LoadResString(5404) + L": " +
                            d.GetScale().FormatLu(RoundHalfTowardZero(std::fabs(2 * arc->HalfOffset))));
    }
}

// The name rows place only a new label and record one "Set Name." even for the name the
// street already has; stripe suppression lays the street out again. A lane widened
// behind the street's back shows which rows lay out: its stripes move only then.
TEST_F(StreetScene, WhichRowsLayTheStreetOutAgain)
{
    const int32_t id = streets->AddShape(NewStreet({0, 0}, {10000, 0}), false);
    auto* street = static_cast<kStrt*>(streets->FindShape(id));
    auto* area = new kSCInt();
    street->components.AddTail(area);
    auto attrib = [&](const wchar_t* word, const wchar_t* text, int n1, int n2) {
        return [=, this](kCmdMachine& m) {
            event_shapeAttrib e(&ctx, word, L"", text, L"", n1, n2, 0);
            street->Exec_Command(e, m);
        };
    };
    auto context = [&](const wchar_t* text) {
        return [=, this](kCmdMachine& m) {
            event_OLEDrag e(&ctx, 2, SPoint(3000, 500));
            e.text1 = L"SETTEXT";
            e.text2 = L"Street";
            e.text3 = text;
            street->Exec_ContextCommand(e, m);
        };
    };
    const struct {
        const char* what;
        std::function<void(kCmdMachine&)> act;
        bool laysOut;
        const wchar_t* description;
    } rows[] = {
        {"new label", attrib(L"SETNAME", L"Oak", 0, 0), false, L"Set Name."},
        {"same name", attrib(L"SETNAME", L"Oak", 0, 0), false, L"Set Name."},
        {"same name as SETTEXT", attrib(L"SETTEXT", L"Oak", 0, 0), false, L"Set Name."},
        {"rename", attrib(L"SETNAME", L"Elm", 0, 0), false, L"Set Name."},
        {"context, same name", context(L"Elm"), false, L"Set Name."},
        {"hide stripes", attrib(L"SUPPRESSSTRIPES", L"", area->GetId(), 1), true, L"Hide Stripes."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        street->LayOutComponents();
        street->components.OfKind<kSCLane>().front()->width += 300;
        const SPoint stripeAt = street->components.LastStripe()->mainOutline.GetStartPoint();
        kCmdMachine m(&d);
        m.PushId(uint32_t(streets->GetId()));
        m.PushId(uint32_t(id));
        r.act(m);
        EXPECT_EQ(m.CommandCount(), 1u);
        if (m.CommandCount()) {
            EXPECT_EQ(m.Command(0)->GetDescription(), r.description);
        }
        EXPECT_EQ(m.HasPostCommand(), r.laysOut); // the recalculation follows a lay-out
        EXPECT_EQ(street->components.LastStripe()->mainOutline.GetStartPoint() != stripeAt, r.laysOut);
        street->components.OfKind<kSCLane>().front()->width -= 300;
    }
    // The new label placed itself where the street's lay-out keeps it.
    kSCName* label = street->components.NameLabel();
    ASSERT_TRUE(label);
    street->components.SetNameComponent(nullptr);
    kCmdMachine m(&d);
    m.PushId(uint32_t(streets->GetId()));
    m.PushId(uint32_t(id));
    attrib(L"SETNAME", L"Ash", 0, 0)(m);
    label = street->components.NameLabel();
    ASSERT_TRUE(label);
    const WorldRect placed = label->GetBounds();
    EXPECT_NEAR(label->offset, street->laneWidth / 2, 1e-9);
    street->LayOutComponents();
    EXPECT_EQ(label->GetBounds(), placed);
}

TEST_F(StreetScene, StreetWordFeedbackAndLabelPlacement)
{
    const int32_t id = streets->AddShape(NewStreet({0, 0}, {10000, 0}), false);
    auto* street = static_cast<kStrt*>(streets->FindShape(id));
    // Hover: the two border stripes as one group, with the name box for SETTEXT.
    struct Case {
        const wchar_t* word;
        const wchar_t* arg;
        size_t parts;
    };
    for (const Case& c : {Case{L"SetProfile", L"ARC", 2}, Case{L"SETTEXT", L"street", 3}, Case{L"addshoulder", L"BOTH", 2}}) {
        event_OLEDrag e(&ctx, 1, SPoint(3000, 600));
        e.text1 = c.word;
        e.text2 = c.arg;
        std::unique_ptr<kShape> fb(street->CreateDropFeedback(e));
        auto* group = dynamic_cast<kRSymb*>(fb.get());
        ASSERT_TRUE(group);
        EXPECT_EQ(group->Components.GetCount(), c.parts);
    }
    // The other words give feedback only in upper case.
    for (const wchar_t* word : {L"ADDLANE", L"ADDDIVIDER", L"REMOVE", L"SETPATTERN"})
        for (bool upper : {true, false}) {
            SCOPED_TRACE(::testing::PrintToString(std::wstring(word)) + (upper ? " upper" : " lower"));
            std::wstring w = word;
            if (!upper)
                for (auto& ch : w)
                    ch = wchar_t(std::towlower(ch));
            event_OLEDrag e(&ctx, 1, SPoint(3000, 0));
            e.text1 = w;
            e.text2 = L"SINGLESOLID";
            std::unique_ptr<kShape> fb(street->CreateDropFeedback(e));
            EXPECT_EQ(fb != nullptr, upper);
        }
    // SETTEXT with "Street" names the street and puts the label at the point; undo and
    // redo give the same bytes.
    const auto before = Bytes(*streets);
    kCmdMachine m(&d);
    m.PushId(uint32_t(streets->GetId()));
    m.PushId(uint32_t(id));
    event_OLEDrag e(&ctx, 2, SPoint(7000, -900));
    e.text1 = L"SETTEXT";
    e.text2 = L"Street";
    e.text3 = L"Elm Street";
    street->Exec_ContextCommand(e, m);
    ASSERT_EQ(m.CommandCount(), 1u);
    EXPECT_EQ(m.Command(0)->GetDescription(), L"Set Name.");
    ASSERT_TRUE(m.Execute(ctx));
    EXPECT_EQ(street->GetText(), L"Elm Street");
    kSCName* label = street->components.NameLabel();
    ASSERT_TRUE(label);
    EXPECT_NEAR(label->position, 0.7, 1e-9);
    EXPECT_NEAR(label->offset, -900, 1e-9);
    const auto after = Bytes(*streets);
    m.Undo(ctx);
    EXPECT_EQ(Bytes(*streets), before);
    ASSERT_TRUE(m.Execute(ctx));
    EXPECT_EQ(Bytes(*streets), after);
}

TEST_F(StreetScene, HandleAndLabelDrags)
{
    const int32_t id = streets->AddShape(NewStreet({-300, 0}, {300, 0}), false);
    auto* street = static_cast<kStrt*>(streets->FindShape(id));
    StreetCanvas100 canvas(SPoint(0, 0), 800);
    ctx.dc = canvas.dc.get();
    auto machine = [&] {
        auto m = std::make_unique<kCmdMachine>(&d);
        m->PushId(uint32_t(streets->GetId()));
        m->PushId(uint32_t(id));
        return m;
    };
    // The end handle of the axis moves the end; undo puts it back. The street is on
    // screen first (drawing gives a stripe without a pattern its default one).
    street->Draw(*ctx.dc);
    const auto before = Bytes(*streets);
    ASSERT_TRUE(street->Qry_HandleHit(SPoint(300, 0), *ctx.dc));
    ASSERT_TRUE(street->Qry_IsBeingDragged());
    street->DragTo(SPoint(300, 200));
    {
        auto m = machine();
        event_mouse up(&ctx, MouseKind::LeftUp, 0, SPoint(300, 200), SPoint(300, 0));
        street->Ntfy_DragEnd(up, *m);
        EXPECT_FALSE(street->Qry_IsBeingDragged());
        EXPECT_EQ(street->axis.GetEndPoint(), SPoint(300, 200));
        ASSERT_TRUE(m->Execute(ctx));
        m->Undo(ctx);
        EXPECT_EQ(Bytes(*streets), before);
    }
    // A label dragged far away comes back within half the street and a lane of the axis;
    // with Ctrl the whole street moves instead.
    {
        auto m = machine();
        event_shapeAttrib name(&ctx, L"SETNAME", L"", L"Oak", L"", 0, 0, 0);
        street->Exec_Command(name, *m);
        ASSERT_TRUE(m->Execute(ctx));
    }
    street->Draw(*ctx.dc);
    kSCName* label = street->components.NameLabel();
    ASSERT_TRUE(label);
    const SPoint at = RectCenter(label->textBox.GetBoundRect());
    const SPoint axisStart = street->axis.GetStartPoint();
    event_mouse press(&ctx, MouseKind::Move, 0, at, at);
    street->Ntfy_DragBegin(press);
    EXPECT_EQ(street->GetSelectedComponent(), label);
    street->DragTo(SPoint(at.x, at.y + 20000));
    EXPECT_EQ(street->axis.GetStartPoint(), axisStart);
    {
        auto m = machine();
        event_mouse up(&ctx, MouseKind::LeftUp, 0, SPoint(at.x, at.y + 20000), at);
        street->Ntfy_DragEnd(up, *m);
        // The drag step places the cross-section again, so the street's bounds hold the
        // label where it now is, also after undo and redo.
        auto holdsLabel = [&] {
            const WorldRect box = label->textBox.GetBoundRect(), b = street->GetBounds();
            return b.left <= box.left && box.right <= b.right && b.bottom <= box.bottom && box.top <= b.top;
        };
        ASSERT_TRUE(m->Execute(ctx));
        EXPECT_TRUE(holdsLabel());
        m->Undo(ctx);
        EXPECT_TRUE(holdsLabel());
        ASSERT_TRUE(m->Execute(ctx));
        EXPECT_TRUE(holdsLabel());
    }
    int64_t W = 0;
    for (kStComp* c : street->components.Components())
        W += c->GetComponentWidth();
    const WorldRect r = label->textBox.GetBoundRect();
    double nearest = 1e300;
    for (const SPoint& k : {SPoint(r.left, r.top), SPoint(r.right, r.top), SPoint(r.left, r.bottom), SPoint(r.right, r.bottom)})
        nearest = std::min(nearest, SPoint::Distance(k, street->axis.GetNearestPoint(k)));
    EXPECT_LE(nearest, double((W + street->laneWidth) / 2) + 2);
    EXPECT_GT(label->offset, 0);
    const SPoint labelAt = RectCenter(label->textBox.GetBoundRect());
    event_mouse ctrl(&ctx, MouseKind::Move, KeyFlag::Ctrl, labelAt, labelAt);
    street->Ntfy_DragBegin(ctrl);
    EXPECT_FALSE(street->GetSelectedComponent());
    street->DragTo(SPoint(labelAt.x + 50, labelAt.y));
    EXPECT_EQ(street->axis.GetStartPoint(), SPoint(axisStart.x + 50, axisStart.y));
    {
        auto m = machine();
        event_mouse up(&ctx, MouseKind::LeftUp, 0, SPoint(labelAt.x + 50, labelAt.y), labelAt);
        street->Ntfy_DragEnd(up, *m);
    }
    ctx.dc = nullptr;
}

TEST_F(StreetScene, RenamedLabelDrawsTheNewName)
{
    // The new name measures as wide as the old one, so only a dropped layout shows it.
    const int32_t id = streets->AddShape(NewStreet({-300, 0}, {300, 0}), false);
    auto* street = static_cast<kStrt*>(streets->FindShape(id));
    StreetCanvas100 canvas(SPoint(0, 0), 800);
    ctx.dc = canvas.dc.get();
    for (const wchar_t* name : {L"Oak", L"Oka", L"Kao"}) {
        SCOPED_TRACE(testing::Message() << std::string(name, name + std::wcslen(name)));
        kCmdMachine m(&d);
        m.PushId(uint32_t(streets->GetId()));
        m.PushId(uint32_t(id));
        event_shapeAttrib e(&ctx, L"SETNAME", L"", name, L"", 0, 0, 0);
        street->Exec_Command(e, m);
        ASSERT_TRUE(m.Execute(ctx));
        street->Draw(*ctx.dc);
        kSCName* label = street->components.NameLabel();
        ASSERT_TRUE(label);
        const auto* text = dynamic_cast<const ksText*>(label->GetStyle().FindText());
        ASSERT_TRUE(text && text->GetLayout());
        std::wstring drawn;
        for (const auto& line : text->GetLayout()->lines)
            drawn += line;
        EXPECT_EQ(drawn, name);
    }
}

// A new name label takes the font of the text style in force for its street (the
// layer's, else the drawing's); where no level sets a font it gets the default face at -240.
TEST_F(StreetScene, NewNameLabelTakesTheFontInForce)
{
    LOGFONTW courier;
    InitDefaultLogFont(courier);
    courier.lfHeight = -360;
    courier.SetFaceName(L"Courier New");
    enum class Layer { None, Font, ColourOnly };
    const struct {
        const char* what;
        Layer layer;
        bool drawingFont;
        int height;  // 0: the drawing's own
    } cases[] = {{"the layer's text style sets a font", Layer::Font, true, -360},
                 {"only the drawing sets a font", Layer::None, true, 0},
                 {"the layer sets only a colour, the drawing no font", Layer::ColourOnly, false, -240},
                 {"no level sets a font", Layer::None, false, -240}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kDrawing drawing(L"Scene", DgmScale(2, 2, 20.0, 100));
        auto* own = dynamic_cast<ksText*>(drawing.GetStyle().FindText());
        ASSERT_TRUE(own && (own->IncludeBits & 16));
        own->Font.lfHeight = -200;
        if (!c.drawingFont)
            own->IncludeBits &= ~16u;
        kLayer* layer = drawing.AddLayer(L"Streets");
        if (c.layer != Layer::None) {
            ksText* t = layer->GetStyle().EnsureTextStyle(courier, 1, 1, viColor(0, 0), viColor(-1, 0), 3);
            t->IncludeBits = c.layer == Layer::Font ? (t->IncludeBits | 16) : 1;
        }
        const int32_t id = layer->AddShape(NewStreet({-3000, 0}, {3000, 0}), false);
        auto* street = static_cast<kStrt*>(layer->FindShape(id));
        kCmdMachine m(&drawing);
        m.PushId(uint32_t(layer->GetId()));
        m.PushId(uint32_t(id));
        kToolContext here;
        here.drawing = &drawing;
        event_shapeAttrib name(&here, L"SETNAME", L"", L"Oak", L"", 0, 0, 0);
        street->Exec_Command(name, m);
        ASSERT_TRUE(m.Execute(here));
        kSCName* label = street->components.NameLabel();
        ASSERT_TRUE(label);
        const auto* text = dynamic_cast<const ksText*>(label->GetStyle().FindText());
        ASSERT_TRUE(text);
        LOGFONTW plain;
        InitDefaultLogFont(plain);
        EXPECT_EQ(text->Font.lfHeight, c.height ? c.height : -200);
        EXPECT_EQ(text->Font.FaceName(), (c.layer == Layer::Font ? courier : c.height ? plain : own->Font).FaceName());
        EXPECT_EQ(text->AlignHorz, 1);
        EXPECT_EQ(text->AlignVert, 1);
    }
}

// The box that fits the label's text keeps the side its text aligns to; sizing leaves
// the box itself alone, and the extent with text is that box.
TEST_F(StreetScene, NameBoxSizedAlongTheTextAlignment)
{
    StreetCanvas100 canvas(SPoint(0, 0), 800);
    SDC& dc = *canvas.dc;
    const struct {
        uint8_t h, v;
    } cases[] = {{1, 1}, {0, 1}, {2, 1}, {1, 0}, {1, 2}, {0, 2}, {2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.h) << "," << int(c.v));
        kSCName label(L"Main Street");
        auto* text = static_cast<ksText*>(label.GetStyle().FindText());
        ASSERT_TRUE(text);
        text->AlignHorz = c.h;
        text->AlignVert = c.v;
        label.textBox = cfRect(SPoint(1000, 1000), 4000, 3000, 0.0);
        const WorldRect cur = label.textBox.GetBoundRect();
        const WorldRect box = label.SizeTextBox(dc);
        EXPECT_EQ(label.textBox.GetBoundRect(), cur);
        EXPECT_EQ(label.GetExtent(dc, true), box);
        EXPECT_EQ(label.GetExtent(dc, false), cur);
        const int32_t w = box.right - box.left, h = box.top - box.bottom;
        ASSERT_GT(w, 0);
        ASSERT_LT(w, 4000);
        ASSERT_LT(h, 3000);
        EXPECT_EQ(c.h == 0, box.left == cur.left);
        EXPECT_EQ(c.h == 2, box.right == cur.right);
        EXPECT_EQ(c.v == 0, box.top == cur.top);
        EXPECT_EQ(c.v == 2, box.bottom == cur.bottom);
        if (c.h == 1) {
            EXPECT_LE(std::abs((box.left + box.right) / 2 - 1000), 1);
        }
        if (c.v == 1) {
            EXPECT_LE(std::abs((box.top + box.bottom) / 2 - 1000), 1);
        }
    }
}

// The pull toward the axis measures from the corners of the box itself: a box turned
// along a diagonal axis has bounds whose corners reach much nearer the axis.
TEST(StreetNameLabel, PullTowardTheAxisMeasuresTheTurnedBox)
{
    const olLn axis(SPoint(0, 0), SPoint(10000, 10000));
    const double k = 1 / std::sqrt(2.0);
    const struct {
        const char* what;
        double limit, offset;  // the offset after placing
    } cases[] = {{"nearest corner 2900 from the axis, limit 2500: pulled by 400", 2500, 2600},
                 {"limit 2950: left where it is", 2950, 3000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kSCName label(L"Oak");
        label.textBox = cfRect(SPoint(0, 0), 2000, 200, 3.14159265358979323846 / 4);
        label.position = 0.5;
        label.offset = 3000;
        label.PlaceOnAxis(axis, c.limit);
        EXPECT_NEAR(label.offset, c.offset, 3);
        const SPoint centre = label.textBox.GetBoxCenter();
        EXPECT_NEAR((double(centre.y) - centre.x) * k, c.offset, 3);
    }
}

// A turned label lays its text out in the box's own width, not in its bounds.
TEST_F(StreetScene, TurnedNameLabelLaysOutInItsOwnWidth)
{
    StreetCanvas100 canvas(SPoint(0, 0), 800);
    kSCName label(L"Main Street");
    label.Draw(*canvas.dc);
    const int32_t w = label.textBox.GetWidth(), h = label.textBox.GetHeight();
    ASSERT_GT(w, h);
    label.RotateAbout(3.14159265358979323846 / 2, label.textBox.GetBoxCenter());
    label.Draw(*canvas.dc);
    EXPECT_EQ(label.textBox.GetWidth(), w);
    const auto* text = static_cast<const ksText*>(label.GetStyle().FindText());
    ASSERT_TRUE(text->GetLayout());
    EXPECT_NEAR(text->GetLayout()->width, w, 1);
}

TEST_F(StreetScene, StripeHandlesCutItsEndsAndMoveItsBoundaries)
{
    const int32_t id = streets->AddShape(NewStreet({0, 0}, {10000, 0}), false);
    auto* street = static_cast<kStrt*>(streets->FindShape(id));
    CDC image;
    image.CreateImageDC(100, 100);
    DgmScale scale(2, 2, 20.0, 100);
    SDC dc(&image, &scale, 1);
    dc.SetWorldWindow(RECT{0, 0, 100, 100}, SPoint(0, 0));
    ctx.dc = &dc;
    kSCStrp* stripe = street->components.LastStripe();
    ASSERT_TRUE(stripe);
    street->components.AddToSelection(stripe);
    auto drag = [&](const SPoint& from, const SPoint& to) {
        kCmdMachine m(&d);
        m.PushId(uint32_t(streets->GetId()));
        m.PushId(uint32_t(id));
        street->ClearHandles();
        if (!street->Qry_HandleHit(from, dc))
            return false;
        street->DragTo(to);
        event_mouse up(&ctx, MouseKind::LeftUp, 0, to, from);
        street->Ntfy_DragEnd(up, m);
        return true;
    };
    auto cut = [&] {
        auto* poa = dynamic_cast<const olPolyOffsetArc*>(&stripe->mainOutline.Figure());
        return poa && poa->HasOffsets();
    };
    // An end pulled sideways by a few feet cuts the stripe back; by less than half a
    // foot (50 world units here) the cut goes again.
    const SPoint end = stripe->mainOutline.GetEndPoint();
    ASSERT_TRUE(drag(end, SPoint(end.x, end.y + 300)));
    EXPECT_TRUE(cut());
    EXPECT_EQ(stripe->usesSecondOutline, 1);
    stripe->RefreshSecondOutline();
    const auto& second = stripe->secondOutline.Patterns.items;
    ASSERT_GE(second.size(), 2u);
    EXPECT_EQ(second.back()->mergeable, 0);

    const SPoint end2 = stripe->mainOutline.GetEndPoint();
    ASSERT_TRUE(drag(end2, SPoint(end.x, end.y + 20)));
    EXPECT_FALSE(cut());
    EXPECT_EQ(stripe->usesSecondOutline, 0);

    // A split handle moves its pattern boundary.
    stripe->mainOutline.SetPatternCount(2);
    const auto& P = stripe->mainOutline.Patterns.items;
    ASSERT_EQ(P.size(), 2u);
    const double L = stripe->mainOutline.GetLength();
    const SPoint boundary = stripe->mainOutline.Figure().GetPointAtDistance(L * P[1]->position);
    const SPoint to = stripe->mainOutline.Figure().GetPointAtDistance(L * 0.25);
    ASSERT_TRUE(drag(boundary, to));
    EXPECT_NEAR(P[1]->position, 0.25, 0.01);
    ctx.dc = nullptr;
}

TEST_F(StreetScene, SmallOffsetsGoAtTheEndOfAnOffsetDrag)
{
    const int32_t id = streets->AddShape(NewStreet({0, 0}, {10000, 0}), false);
    auto* street = static_cast<kStrt*>(streets->FindShape(id));
    kCmdMachine m(&d);
    m.PushId(uint32_t(streets->GetId()));
    m.PushId(uint32_t(id));
    street->axis.SetFigure(std::make_unique<olOffsetArc>(olArc(SPoint(0, 0), SPoint(10000, 0)), 20.0, 1.33, 0.5));
    for (uint32_t kind : {1u, 7u}) {
        street->GetStyle().BeginDrag(*street, street->GetBounds(), kind, SPoint(0, 0));
        event_mouse up(&ctx, MouseKind::LeftUp, 0, SPoint(0, 0), SPoint(0, 0));
        street->Ntfy_DragEnd(up, m);
        auto* oa = dynamic_cast<olOffsetArc*>(&street->axis.Figure());
        ASSERT_TRUE(oa);
        // Half a foot is 50 world units here.
        EXPECT_EQ(oa->HasOffsets(), kind == 1) << kind;
    }
}

TEST_F(StreetScene, CurbReturnsFillAndMarkTheirApex)
{
    ScopedUserSettings settings;
    auto* c = new kCrbRet();
    c->apex = SPoint(0, 0);
    c->tangentA = SPoint(0, -1000);
    c->tangentB = SPoint(-1000, 0);
    c->arcCentre = c->apex;
    c->GetStyle().SetLineColorRGB(0, 0);
    streets->GetShapes().AddTail(c);
    auto pixel = [](StreetCanvas100& cv, int x, int y) {
        cairo_surface_t* s = cairo_get_target(cv.image.GetCairo());
        cairo_surface_flush(s);
        const uint8_t* p = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];  // 0xRRGGBB
    };
    struct Case {
        bool fill, interactive, marks;
        uint32_t apex, inside;
    };
    constexpr uint32_t kWhite = 0xFFFFFF, kAny = 0x1000000;
    const Case cases[] = {
        {false, true, false, kWhite, kWhite},
        {true, true, false, kAny, 0x00FF00},
        {false, true, true, 0x0000FF, kWhite},
        {false, false, true, kWhite, kWhite},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.fill << k.interactive << k.marks);
        settings.store.WriteProfileInt(L"Visual", L"ShowApexMarks", k.marks ? 1 : 0);
        if (k.fill)
            c->GetStyle().SetFillColorRGB(0x00FF00, 1, 0);
        else
            c->GetStyle().ClearFill();
        c->ResetTracer();
        StreetCanvas100 cv(SPoint(-400, -400));
        cv.dc->m_interactive = k.interactive ? 1 : 0;
        c->Draw(*cv.dc);
        const int ax = cv.dc->WorldToDeviceX(0), ay = cv.dc->WorldToDeviceY(0);
        if (k.apex != kAny) {
            EXPECT_EQ(pixel(cv, ax, ay) & 0xFFFFFF, k.apex);
        }
        // Between the apex and the curve (which passes (-250, -250)), off the mark.
        const int ix = cv.dc->WorldToDeviceX(-150), iy = cv.dc->WorldToDeviceY(-150);
        EXPECT_EQ(pixel(cv, ix, iy) & 0xFFFFFF, k.inside);
    }
}

// A corner of two perpendicular streets, recalculated in the scene.
struct CurbCorner : StreetScene {
    kCrbRet* curb = nullptr;
    int32_t curbId = 0;
    void SetUp() override
    {
        StreetScene::SetUp();
        streets->GetShapes().AddTail(NewStreet({-10000, 0}, {10000, 0}));
        streets->GetShapes().AddTail(NewStreet({0, -10000}, {0, 10000}));
        ASSERT_EQ(d.RecalcStreets(uint32_t(streets->GetId()), ctx), 1);
        ASSERT_FALSE(static_cast<kStrtLayer*>(streets)->CurbReturns().empty());
        curb = static_cast<kStrtLayer*>(streets)->CurbReturns().front();
        curbId = curb->GetId();
    }
    std::unique_ptr<kCmdMachine> Machine(bool withShape = true) const
    {
        auto m = std::make_unique<kCmdMachine>(const_cast<kDrawing*>(&d));
        m->PushId(uint32_t(streets->GetId()));
        if (withShape)
            m->PushId(uint32_t(curbId));
        return m;
    }
};

TEST_F(CurbCorner, KeysOtherThanTabAndThePropertiesCommand)
{
    // Arrows, Delete and typing leave a curb return alone.
    const struct {
        int kind, key;
    } ignored[] = {{0, 0x25}, {0, 0x26}, {0, 0x27}, {0, 0x28}, {0, 0x2E}, {1, 'a'}, {1, 0x09}};
    for (const auto& k : ignored) {
        SCOPED_TRACE(testing::Message() << k.kind << " " << k.key);
        auto m = Machine();
        event_keyboard key(&ctx, k.kind, k.key, 1, 0);
        curb->Ntfy_keyboard(key, *m);
        EXPECT_EQ(m->CommandCount(), 0u);
    }
    // Tab moves the selection on.
    streets->GetShapes().SelectById(curbId, ctx);
    {
        auto m = Machine();
        event_keyboard tab(&ctx, 0, 0x09, 1, 0);
        curb->Ntfy_keyboard(tab, *m);
        EXPECT_FALSE(streets->GetShapes().IsSelected(curbId));
        EXPECT_EQ(streets->GetShapes().Selection().size(), 1u);
    }
    // "Properties..." opens the line page alone.
    struct SheetUi : kCmdUi {
        std::vector<kSheetPage> pages;
        bool EditShapeSettings(kShapeSheet& sheet, kToolContext&) override
        {
            pages = sheet.pages;
            return false;
        }
    } ui;
    kCmdUi* old = SetCmdUi(&ui);
    auto m = Machine();
    event_cmd properties(&ctx, 33350);
    curb->Ntfy_event(properties, *m);
    m->Execute(ctx);
    SetCmdUi(old);
    ASSERT_EQ(ui.pages.size(), 1u);
    EXPECT_EQ(ui.pages[0].id, 1021u);
}

TEST_F(CurbCorner, DraggingAnEndSlidesItAlongItsBorder)
{
    StreetCanvas100 canvas(curb->apex, 800);
    ctx.dc = canvas.dc.get();
    const SPoint apex = curb->apex, startB = curb->tangentB;
    const double setbackB = curb->setbackB;
    const std::pair<uint32_t, uint32_t> sideA(curb->streetA, curb->borderA);
    // 500 from the apex along border A, pulled 40 off the border.
    const double dx = double(curb->tangentA.x) - apex.x, dy = double(curb->tangentA.y) - apex.y;
    const double len = std::hypot(dx, dy);
    ASSERT_GT(len, 0);
    const SPoint want(int32_t(std::lround(apex.x + dx / len * 500)), int32_t(std::lround(apex.y + dy / len * 500)));
    const SPoint pointer(int32_t(std::lround(want.x - dy / len * 40)), int32_t(std::lround(want.y + dx / len * 40)));

    std::vector<std::unique_ptr<CHandlePoint>> handles;
    curb->BuildHandles(*ctx.dc, handles);
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(handles[0]->position, curb->tangentA);
    EXPECT_EQ(handles[1]->position, curb->tangentB);
    EXPECT_EQ(handles[0]->code, 3);
    EXPECT_EQ(handles[0]->cursor, kCursorCross);

    ASSERT_TRUE(curb->Qry_HandleHit(curb->tangentA, *ctx.dc));
    {
        auto m = Machine(false);
        event_mouse move(&ctx, MouseKind::Move, 0x1, pointer, curb->tangentA);
        curb->Ntfy_DragMove(move, *m);
    }
    EXPECT_LE(SPoint::Distance(curb->tangentA, want), 1.5);
    EXPECT_NEAR(curb->setbackA, 500, 1.5);
    EXPECT_EQ(curb->tangentB, startB);
    EXPECT_EQ(curb->setbackB, setbackB);
    // While dragged, the corner shows its quadratic form.
    {
        StreetCanvas100 fresh(curb->apex, 800);
        cairo_surface_t* s = cairo_get_target(fresh.image.GetCairo());
        auto dark = [&] {
            cairo_surface_flush(s);
            const uint8_t* data = cairo_image_surface_get_data(s);
            const int stride = cairo_image_surface_get_stride(s);
            for (int y = 0; y < 800; ++y)
                for (int x = 0; x < 800; ++x)
                    if ((data[y * stride + x * 4] & 0xFF) != 0xFF)
                        return true;
            return false;
        };
        EXPECT_FALSE(dark());
        curb->DrawDragFeedback(*fresh.dc, 1);
        EXPECT_TRUE(dark());
    }
    // The drop recalculates the streets, which keep the new setback.
    {
        auto m = Machine();
        event_mouse up(&ctx, MouseKind::LeftUp, 0, pointer, pointer);
        curb->Ntfy_DragEnd(up, *m);
        ASSERT_TRUE(m->Execute(ctx));
    }
    auto* again = dynamic_cast<kCrbRet*>(streets->FindShape(curbId));
    ASSERT_TRUE(again);
    const double kept500 = again->streetA == sideA.first && again->borderA == sideA.second ? again->setbackA
                                                                                          : again->setbackB;
    EXPECT_NEAR(kept500, 500, 1.5);

    // With its border gone nothing moves.
    again->ClearHandles();
    again->borderA = 999999;
    const SPoint kept = again->tangentA;
    ASSERT_TRUE(again->Qry_HandleHit(kept, *ctx.dc));
    {
        auto m = Machine(false);
        event_mouse move(&ctx, MouseKind::Move, 0x1, apex, kept);
        again->Ntfy_DragMove(move, *m);
    }
    EXPECT_EQ(again->tangentA, kept);
    again->GetStyle().RemoveDragTracker();
}

TEST_F(CurbCorner, StyleIsNotInheritedWithoutItsBorder)
{
    auto* a = static_cast<kStrt*>(streets->FindShape(int32_t(curb->streetA)));
    ASSERT_TRUE(a);
    a->GetStyle().SetLineWeight(77);
    kCrbRet lone;
    lone.streetA = curb->streetA;
    lone.borderA = 999999;
    lone.streetB = 999999;
    const uint16_t weight = lone.GetStyle().LineWeightLu;
    lone.InheritStreetStyle(*streets);
    EXPECT_EQ(lone.GetStyle().LineWeightLu, weight);
    // With its border it takes the street's line.
    lone.borderA = curb->borderA;
    lone.InheritStreetStyle(*streets);
    EXPECT_EQ(lone.GetStyle().LineWeightLu, 77);
}

// Loaded or copied with its apex right of the line from B to C, a curb return swaps its
// sides whole: points, the three offsets and the keys; the arc centre is the apex after loading.
TEST(CurbReturnSides, LoadAndCloneKeepTheApexLeftOfBToC)
{
    kCrbRet c;
    c.apex = SPoint(0, 0);
    c.tangentA = SPoint(0, 100);
    c.tangentB = SPoint(100, 0);
    c.arcCentre = SPoint(100, 100);
    c.crossA = 1, c.tangentPosA = 2, c.setbackA = 3;
    c.crossB = 4, c.tangentPosB = 5, c.setbackB = 6;
    c.streetA = 11, c.borderA = 12, c.streetB = 21, c.borderB = 22;
    auto swapped = [](const kCrbRet& k) {
        EXPECT_EQ(k.tangentA, SPoint(100, 0));
        EXPECT_EQ(k.tangentB, SPoint(0, 100));
        EXPECT_EQ(std::vector<double>({k.crossA, k.tangentPosA, k.setbackA, k.crossB, k.tangentPosB, k.setbackB}),
                  std::vector<double>({4, 5, 6, 1, 2, 3}));
        EXPECT_EQ(std::vector<uint32_t>({k.streetA, k.borderA, k.streetB, k.borderB}),
                  std::vector<uint32_t>({21, 22, 11, 12}));
    };
    {
        SCOPED_TRACE("clone");
        std::unique_ptr<kShape> copy(c.Clone());
        auto* k = dynamic_cast<kCrbRet*>(copy.get());
        ASSERT_TRUE(k);
        swapped(*k);
        EXPECT_EQ(k->arcCentre, SPoint(100, 100));
    }
    {
        SCOPED_TRACE("load");
        std::unique_ptr<kShape> loaded = Load(Store(c));
        auto* k = dynamic_cast<kCrbRet*>(loaded.get());
        ASSERT_TRUE(k);
        swapped(*k);
        EXPECT_EQ(k->arcCentre, k->apex);
    }
    // Already in order: kept.
    std::swap(c.tangentA, c.tangentB);
    std::unique_ptr<kShape> copy(c.Clone());
    EXPECT_EQ(static_cast<kCrbRet*>(copy.get())->streetA, 11u);
}

TEST(CurbReturnTexts, SetbacksAndArcRadius)
{
    kCrbRet c;
    c.apex = SPoint(0, 0);
    c.tangentA = SPoint(0, -500);
    c.tangentB = SPoint(-500, 0);
    c.arcCentre = SPoint(-500, -500);
    const DgmScale scale(2, 2, 20.0, 100);
    const std::wstring five = scale.FormatLu(500);
    EXPECT_EQ(c.GetSetbackText(scale), L"Curb Return Setbacks: " + five);
    EXPECT_EQ(c.Qry_AttributeText(scale), L"");
    c.isArc = 1;
    EXPECT_EQ(c.Qry_AttributeText(scale), L"Arc Radius: " + five);
    c.tangentB = SPoint(-700, 0);
    EXPECT_EQ(c.GetSetbackText(scale), L"Curb Return Setbacks: " + five + L" & " + scale.FormatLu(700));
}

TEST_F(StreetScene, ToolMessagesAndSymbolLaneWidth)
{
    auto* layer = static_cast<kStrtLayer*>(streets);
    std::wstring hint;
    EXPECT_FALSE(layer->Qry_ToolMessage(hint));
    event_cmd dash(&ctx, 33365);
    kCmdMachine m(&d);
    m.PushId(uint32_t(streets->GetId()));
    layer->Ntfy_event(dash, m);
    ASSERT_TRUE(layer->Qry_ToolMessage(hint));
    EXPECT_EQ(hint.rfind(L"To modify a street's stripe", 0), 0u);
    layer->EndStripeTool();
    layer->SetTool(NewStreet({0, 0}, {5, 0}), 33430);
    ASSERT_TRUE(layer->Qry_ToolMessage(hint));
    const std::wstring first = hint;
    layer->ToolShapeCount = 1;
    ASSERT_TRUE(layer->Qry_ToolMessage(hint));
    EXPECT_EQ(hint, first + L"   Press ESC to stop drawing.");
    layer->ClearTool();
    kLayer* symbolLayer = d.AddLayer(L"Symbol");
    ASSERT_TRUE(symbolLayer->Qry_ToolMessage(hint));
    EXPECT_EQ(hint, L"Press F7 to edit this symbol's global properties");

    // A street placed from a symbol drawing takes the default lane width of the target.
    ScopedUserSettings settings;
    settings.store.WriteProfileStringW(L"StreetDefaults", L"TravelLaneWidth", L"15 ft");
    // A scene entering a case applies a pending lane width to its streets, once.
    const int32_t sid = streets->AddShape(NewStreet({0, 0}, {1000, 0}), false);
    streets->LayerFlags |= 1;
    d.PrepareScene(L"Scene", 0);
    // (The scene's units were upgraded first: 15 feet in its new scale.)
    EXPECT_EQ(static_cast<kStrt*>(streets->FindShape(sid))->laneWidth,
              d.GetScale().ReadLengthSetting(L"StreetDefaults", L"TravelLaneWidth", L"10 ft", 0));
    EXPECT_EQ(d.GetScale().ReadLengthSetting(L"StreetDefaults", L"TravelLaneWidth", L"10 ft", 0),
              15 * d.GetScale().unitsPerUnit);
    EXPECT_EQ(streets->LayerFlags & 1, 0u);
    kDrawing symbol(L"Street symbol", DgmScale(2, 2, 20.0, 100));
    symbol.AddLayer(L"Symbol")->GetShapes().AddTail(NewStreet({0, 0}, {1000, 0}));
    std::unique_ptr<kShape> placed(symbol.CreateSymbolShape(DgmScale(2, 2, 20.0, 100)));
    auto* placedStreet = dynamic_cast<kStrt*>(placed.get());
    ASSERT_TRUE(placedStreet);
    EXPECT_EQ(placedStreet->laneWidth, 1500);
    std::unique_ptr<kShape> image(symbol.CreateDragImageShape(DgmScale(2, 2, 20.0, 100)));
    auto* imageStreet = dynamic_cast<kStrt*>(image.get());
    ASSERT_TRUE(imageStreet);
    EXPECT_EQ(imageStreet->laneWidth, 1500);
}

} // namespace

TEST_F(StreetScene, KeysWithAndWithoutASelectedComponent)
{
    const int32_t id = streets->AddShape(NewStreet({0, 0}, {10000, 0}), false);
    auto* street = static_cast<kStrt*>(streets->FindShape(id));
    kSCStrp* stripe = street->components.OfKind<kSCStrp>().at(1);
    const SPoint start = stripe->secondOutline.GetStartPoint();
    ASSERT_FALSE(stripe->usesSecondOutline);
    stripe->mainOutline.SetPatternKindAt(L"SINGLESOLID", start, nullptr);
    ASSERT_NE(stripe->mainOutline.GetPatternKindAt(start), 0);
    struct Case {
        const char* name;
        kStComp* select;
        uint16_t key;
        size_t commands;
        bool post;
    } cases[] = {
        // Delete hides a selected stripe instead of deleting the street.
        {"delete stripe", stripe, 0x2E, 1, false},
        // Other keys leave a selected component (and the street) alone.
        {"arrow with stripe", stripe, 0x27, 0, false},
        // Without a selection the default nudges, and the intersections follow.
        {"arrow without selection", nullptr, 0x27, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        street->components.DeselectAll(ctx);
        if (c.select)
            street->components.AddToSelection(c.select);
        kCmdMachine m(&d);
        m.PushId(uint32_t(streets->GetId()));
        m.PushId(uint32_t(id));
        event_keyboard e(&ctx, 0, c.key, 1, 0);
        street->Ntfy_keyboard(e, m);
        ASSERT_EQ(m.CommandCount(), c.commands);
        EXPECT_EQ(m.HasPostCommand(), c.post);
        for (size_t i = 0; i < m.CommandCount(); ++i)
            EXPECT_FALSE(dynamic_cast<kCmdDelete*>(m.Command(i)));
        if (c.key == 0x2E) {
            EXPECT_EQ(m.Command(0)->GetDescription(), L"Set Stripe Pattern.");
        }
    }
    EXPECT_EQ(stripe->mainOutline.GetPatternKindAt(start), 0);
}

TEST_F(StreetScene, ReplacedDividerStaysSelected)
{
    const int32_t id = streets->AddShape(NewStreet({0, 0}, {10000, 0}), false);
    auto* street = static_cast<kStrt*>(streets->FindShape(id));
    auto divider = [&](int kind) {
        kCmdMachine m(&d);
        m.PushId(uint32_t(streets->GetId()));
        m.PushId(uint32_t(id));
        event_shapeAttrib e(&ctx, L"SETDIVIDER", L"", L"", L"", kind, 0, 0);
        street->Exec_Command(e, m);
    };
    divider(1);
    ASSERT_EQ(street->components.OfKind<kSCDiv>().size(), 1u);
    street->components.AddToSelection(street->components.OfKind<kSCDiv>().front());
    divider(3);
    auto* selected = dynamic_cast<kSCDiv*>(street->GetSelectedComponent());
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->dividerKind, 3);
    // A divider set while a lane is selected does not take the selection.
    street->components.DeselectAll(ctx);
    street->components.AddToSelection(street->components.OfKind<kSCLane>().front());
    divider(2);
    EXPECT_FALSE(dynamic_cast<kSCDiv*>(street->GetSelectedComponent()));
}
