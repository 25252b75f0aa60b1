// Countertops: outlines of straight and styled corners (checked against an independent
// geometry library), archives written by a Python script, the corner words through a
// drawing with undo, transforms and the handle drags.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>

#include "core/res_string.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "lines/ln_wrap.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/style_elements.h"
#include "structures/countertop.h"
#include "structures/structure.h"
#include "tests/support/archive_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr double kHalfPi = std::numbers::pi / 2;

// Builds a counter from rows of length, depth and angle in radians. The outline is rebuilt once,
// after the last section, because the joints depend on neighbouring sections. A test that styles
// corners afterwards has to rebuild again to see them in the outline.
std::unique_ptr<kCtrTop> Counter(const SPoint& origin, const std::vector<std::array<double, 3>>& sections)
{
    auto c = std::make_unique<kCtrTop>();
    c->origin = origin;
    for (const auto& s : sections)
        c->AddSection(s[0], s[1], s[2]);
    c->RebuildOutline();
    return c;
}

TEST(Countertop, OutlinesOfStraightChains)
{
    struct Row {
        const char* name;
        std::vector<std::array<double, 3>> sections;
        std::vector<SPoint> outline;
    };
    // In the mitred L the centre lines meet at (1000, 0). Half the depth of 200 puts the left
    // edges at y = 100 and x = 900, which cross at (900, 100), and the right edges at y = -100 and
    // x = 1100. With a second depth of 400 the left edges cross at (800, 100), and reflecting that
    // point through the joint gives (1200, -100).
    const Row rows[] = {
        {"one section: left side forward, right side back", {{100, 50, 0}},
         {{0, 25}, {100, 25}, {100, -25}, {0, -25}}},
        // A left turn: the inner (left) corner and the outer (right) one lie on the
        // joint's diagonal.
        {"mitred L", {{1000, 200, 0}, {800, 200, kHalfPi}},
         {{0, 100}, {900, 100}, {900, 800}, {1100, 800}, {1100, -100}, {0, -100}}},
        // Different depths: the right corner is still the reflection of the left one
        // through the joint.
        {"mitred L of two depths", {{1000, 200, 0}, {800, 400, kHalfPi}},
         {{0, 100}, {800, 100}, {800, 800}, {1200, 800}, {1200, -100}, {0, -100}}},
        {"straight run: parallel sections keep their joint", {{500, 100, 0}, {500, 100, 0}},
         {{0, 50}, {500, 50}, {1000, 50}, {1000, -50}, {500, -50}, {0, -50}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto c = Counter({0, 0}, r.sections);
        // The comparison is exact and includes the order: along the left side from start to end,
        // then back along the right side.
        EXPECT_EQ(c->OutlinePoints(), r.outline);
    }
    // No sections: an empty outline that hits nothing.
    kCtrTop empty;
    empty.RebuildOutline();
    EXPECT_TRUE(empty.OutlinePoints().empty());
    EXPECT_FALSE(empty.HitTest({0, 0}, 5));
}

TEST(Countertop, StyledCornersAgreeWithAnIndependentGeometry)
{
    // Each case: the sections, the styled corners; the traced outline goes to a
    // script that builds the same counter with shapely and compares the areas.
    struct Row {
        const char* name;
        std::vector<std::array<double, 3>> sections;
        std::vector<std::pair<uint32_t, uint32_t>> corners;
    };
    // A single section has left corners 0 and 1 and right corners 65536 and 65537. A plain value
    // such as 200 means a rounded corner, because its high 16 bits are zero; kAngledCorner + 250
    // is a cut with setback 250. In the last row the cap is 600 long, so a setback of 5000 is held
    // to 300.
    const Row rows[] = {
        {"square L", {{3000, 600, 0}, {2400, 600, kHalfPi}}, {}},
        {"square U", {{3000, 600, 0}, {2400, 600, kHalfPi}, {2000, 600, std::numbers::pi}}, {}},
        {"round end corner", {{3000, 600, 0}}, {{1, 200}}},
        {"angled start corner", {{3000, 600, 0}}, {{kCtrTop::kRightCorner, kCtrTop::kAngledCorner + 250}}},
        {"round outer corner of an L", {{3000, 600, 0}, {2400, 600, kHalfPi}}, {{kCtrTop::kRightCorner + 1, 300}}},
        // A setback beyond half the shorter edge is held to half of it.
        {"round corner limited to half the cap", {{3000, 600, 0}}, {{0, 5000}}},
    };
    TempDir dir("countertop_shapely");
    const auto file = dir.path() / "cases.txt";
    {
        // The stream lives in its own block, so the file is flushed and closed before the script
        // opens it.
        std::ofstream out(file);
        for (const Row& r : rows) {
            auto c = Counter({0, 0}, r.sections);
            for (const auto& [k, v] : r.corners)
                c->SetCorner(k, v);
            // Counter built the outline before the corners were set, so it is derived again here
            // with their styles.
            c->RebuildOutline();
            std::vector<SPoint> pts;
            c->outline->AppendPoints(pts, 1.0);
            out << "case " << r.name << "\n";
            for (const auto& s : r.sections)
                out << "section " << s[0] << " " << s[1] << " " << s[2] << "\n";
            // Key and value are split for the script: key 65536 with value 65536 + 250 becomes
            // "corner right 0 1 250", that is side, vertex, kind and setback.
            for (const auto& [k, v] : r.corners)
                out << "corner " << (k >= kCtrTop::kRightCorner ? "right " : "left ") << (k & 0xFFFF) << " "
                    << (v >> 16) << " " << (v & 0xFFFF) << "\n";
            out << "points";
            for (const SPoint& p : pts)
                out << " " << p.x << "," << p.y;
            out << "\n";
        }
    }
    const std::string cmd = (std::string("/usr/bin/python3 ") + VISTREL_TEST_DATA_DIR + "/structures/countertop_check.py ") +
                            file.string();
    // The script reports agreement by its exit status, so zero means that every case matched. The
    // command is printed on failure, but the temporary directory with the cases goes away when the
    // test ends.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

class CountertopArchives : public archive_fixtures::ScriptFixtures {
protected:
    // Runs once for the whole suite, before its first test, so the tests share one set of
    // archives.
    static void SetUpTestSuite() { WriteFixtures("structures/write_fixtures.py"); }
};

TEST_F(CountertopArchives, StoresBackByteForByteAndHoldsValuesInRange)
{
    const auto bytes = Bytes("countertop");
    std::unique_ptr<kShape> s = archive_fixtures::Load(bytes);
    auto* c = dynamic_cast<kCtrTop*>(s.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->origin, SPoint(100, -200));
    ASSERT_EQ(c->sections.size(), 2u);
    EXPECT_EQ(c->corners.size(), 3u) << "a key that names no corner is kept";
    EXPECT_EQ(c->centreLines.size(), 2u);
    // Equal bytes need the corner entries in their stored order, including the one that matches no
    // vertex. Sorting the entries or dropping that one while loading would break this check.
    EXPECT_EQ(archive_fixtures::Store(*c), bytes);
    std::unique_ptr<kShape> copy(c->Clone());
    auto* cc = static_cast<kCtrTop*>(copy.get());
    EXPECT_EQ(cc->corners, c->corners);
    // The outline is compared as well as the corners, so a clone has to come with its derived
    // geometry in place and not just the stored chain.
    EXPECT_EQ(cc->OutlinePoints(), c->OutlinePoints());

    auto far = archive_fixtures::Load(Bytes("countertop_far"));
    auto* f = dynamic_cast<kCtrTop*>(far.get());
    ASSERT_TRUE(f);
    ASSERT_EQ(f->sections.size(), 1u);
    // The loaded length is held to the largest 32-bit signed value, while depth and angle come out
    // as 0. With angle 0 the centre line runs along +x, so its end keeps the y of -70000 and its x
    // must stop at the limit too instead of wrapping round.
    EXPECT_EQ(f->sections[0]->length, 2147483647.0);
    EXPECT_EQ(f->sections[0]->depth, 0.0);
    EXPECT_EQ(f->sections[0]->angle, 0.0);
    EXPECT_EQ(f->centreLines[0].PtStop, SPoint(2147483647, -70000));

    // Truncated: a clean failure.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 9);
    EXPECT_THROW(archive_fixtures::Load(cut), CArchiveException);
}

TEST(Countertop, TransformsKeepOrScaleTheCorners)
{
    auto c = Counter({0, 0}, {{1000, 200, 0}, {800, 200, kHalfPi}});
    c->SetCorner(kCtrTop::kRightCorner + 1, 100);
    // The two ways of enlarging differ on purpose in this test: Scale doubles the length from 1000
    // to 2000 and leaves the setback at 100, while the matrix below doubles the length to 4000 and
    // the setback to 200.
    c->Scale(2);
    EXPECT_EQ(c->sections[0]->length, 2000);
    EXPECT_EQ(*c->FindCorner(kCtrTop::kRightCorner + 1), 100u) << "scaling keeps setbacks";
    Matrix m(3, 3);
    m.SetScaleAbout(2, 2, SPoint(0, 0));
    c->Transform(m);
    EXPECT_EQ(c->sections[0]->length, 4000);
    EXPECT_EQ(*c->FindCorner(kCtrTop::kRightCorner + 1), 200u) << "a matrix maps setbacks";
    // A turn of just under a full turn brings an angle of 0 back to 0.
    c->RotateAbout(2 * std::numbers::pi - 0.005, {0, 0});
    EXPECT_EQ(c->sections[0]->angle, 0.0);
    // An offset moves the derived lines without a rebuild.
    const std::vector<SPoint> before = c->OutlinePoints();
    c->Offset(10, -5);
    const std::vector<SPoint> after = c->OutlinePoints();
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], SPoint(before[i].x + 10, before[i].y - 5));
    EXPECT_EQ(c->origin, SPoint(10, -5));
}

class CountertopInDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(image.CreateImageDC(400, 400));
        dc = std::make_unique<SDC>(&image, &drawing.GetScale(), 1);
        // The view maps 4000 by 4000 world units onto 400 by 400 pixels, about 10 units per pixel.
        // Handle positions and hit areas that depend on the pixel size follow from this ratio, so
        // changing it can move the presses in the drag tests.
        dc->FitWorldToDevice(RECT{0, 0, 400, 400}, WorldRect{-1000, 3000, 3000, -1000}, 0);
        ctx.dc = dc.get();
        ctx.drawing = &drawing;
        layer = drawing.AddLayer(L"Sketch");
        drawing.SetActiveLayer(L"Sketch", &ctx);
        // Status texts are assembled from resource strings, so fixed texts are supplied here for
        // the ids the tests compare. A test that needs other ids installs its own loader over this
        // one.
        SetResStringLoader([](uint32_t id) -> std::wstring {
            switch (id) {
            case 5693: return L" x ";
            case 5722: return L"\u00b0";
            case 7270: return L"Angle between counter segments: ";
            case 7271: return L"Section length: ";
            case 7272: return L"Section width: ";
            default: return {};
            }
        });
    }
    // The loader is set through a free function and outlives the fixture unless it is reset, so it
    // is cleared before another test runs.
    void TearDown() override { SetResStringLoader({}); }
    // The layer takes ownership of the counter. The returned pointer is for access only and must
    // not be deleted by the test.
    kCtrTop* Add(std::unique_ptr<kCtrTop> c)
    {
        kCtrTop* raw = c.get();
        layer->AddShape(c.release(), false);
        return raw;
    }
    void Command(int id)
    {
        event_cmd e(&ctx, id);
        drawing.RouteCommand(e);
    }
    // A handle drag from its position to `to`, one step.
    void DragHandle(kCtrTop& c, uint32_t id, const SPoint& to, int keys = 0)
    {
        // The handles are owned by this vector, and h below points into it, so the vector has to
        // live until the drag is finished.
        std::vector<std::unique_ptr<CHandlePoint>> handles;
        c.BuildHandles(*dc, handles);
        const CHandlePoint* h = nullptr;
        for (const auto& x : handles)
            if (uint32_t(x->index) == id)
                h = x.get();
        // A failed assertion leaves this helper but not the calling test, which then goes on with
        // an undragged counter.
        ASSERT_TRUE(h) << id;
        // Inside the arrow's triangle, halfway from its middle to a base corner (a
        // press level with the tip is on the triangle's edge).
        SPoint press = h->position;
        if (const auto* a = dynamic_cast<const CArrowHandlePoint*>(h)) {
            const SPoint* w = a->worldPoints;
            const SPoint mid((w[0].x + w[1].x + w[2].x) / 3, (w[0].y + w[1].y + w[2].y) / 3);
            press = SPoint((mid.x + w[0].x) / 2, (mid.y + w[0].y) / 2);
        }
        // The hit test must come before the move: it selects the handle that Ntfy_DragMove then
        // drags.
        ASSERT_TRUE(c.Qry_HandleHit(press, *dc));
        kCmdMachine m(&drawing);
        event_mouse move(&ctx, MouseKind::Move, keys | 0x1, to, h->position);
        // No drag end follows, so the callers see the counter as it stands in the middle of the
        // drag, with its chain already changed.
        c.Ntfy_DragMove(move, m);
    }

    CDC image;
    std::unique_ptr<SDC> dc;
    kToolContext ctx;
    kDrawing drawing;
    kLayer* layer = nullptr;
};

TEST_F(CountertopInDrawing, CornerWordsRecordOneStepEach)
{
    kCtrTop* c = Add(Counter({0, 0}, {{2000, 600, 0}}));
    struct Row {
        const wchar_t* word;
        SPoint at;
        bool set;
        uint32_t kind;
    };
    // The rows act on one counter in turn. The angled corner replaces the round entry, the square
    // word removes it, and the last row works on a corner that has none. The points lie 10 units
    // in from the corners (2000, 300) and (0, 300), the left side's vertices 1 and 0.
    const Row rows[] = {
        {L"CORNERROUND", {1990, 290}, true, 0},
        {L"CORNERANGLE", {1990, 290}, true, 1},
        {L"CORNERSQUARE", {1990, 290}, false, 0},
        // Square on a corner without an entry changes nothing but is still a step.
        {L"CORNERSQUARE", {10, 290}, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(r.word)));
        // Without an event there is no word to judge, so the counter must decline.
        EXPECT_TRUE(c->Qry_AcceptsCommand(nullptr, 5) == false);
        event_OLEDrag over(&ctx, 1, r.at);
        over.text1 = r.word;
        EXPECT_TRUE(c->Qry_AcceptsCommand(&over, 20));
        std::unique_ptr<kShape> feedback(c->CreateDropFeedback(over));
        EXPECT_TRUE(feedback);
        event_OLEDrag drop(&ctx, 2, r.at);
        drop.text1 = r.word;
        drop.path = {uint32_t(layer->GetId()), uint32_t(c->GetId())};
        // A new machine for each row makes the count below the number of commands of that one
        // drop. The ids are pushed from the outside in, layer before counter.
        kCmdMachine m(&drawing);
        m.PushId(uint32_t(layer->GetId()));
        m.PushId(uint32_t(c->GetId()));
        c->Exec_ContextCommand(drop, m);
        EXPECT_EQ(m.CommandCount(), 1u);
        // The row's x tells which end was hit: 1990 means key 1 and 10 means key 0.
        const uint32_t* v = c->FindCorner(r.at.x > 1000 ? 1 : 0);
        EXPECT_EQ(v != nullptr, r.set);
        if (v) {
            EXPECT_EQ(*v >> 16, r.kind);
            // The setback is chosen by the drop and not by the row, so the test asks just for a
            // non-zero one.
            EXPECT_GT(*v & 0xFFFF, 0u);
        }
    }
    // A drag-over and another word do nothing.
    event_OLEDrag over(&ctx, 1, {1990, 290});
    over.text1 = L"CORNERROUND";
    kCmdMachine m(&drawing);
    c->Exec_ContextCommand(over, m);
    EXPECT_EQ(m.CommandCount(), 0u);
    // The square words have left no entry behind, and the drag-over has not added one.
    EXPECT_EQ(c->corners.size(), 0u);
}

TEST_F(CountertopInDrawing, HandleDragsAsATable)
{
    struct Row {
        const char* name;
        std::vector<std::array<double, 3>> sections;
        uint32_t handle;
        SPoint to;
        std::vector<double> lengths;  // after the step
        SPoint fixed;                 // a point of the centre chain that must not move
        size_t fixedIndex;            // centre line whose end (odd) or start (even) it is
    };
    // Handle ids hold the kind above the section number: 1 and 2 are the start and end arrows, 3
    // the turn handle. Dragging the start arrow to x = -400 gives 1000 + 400 = 1400, with the far
    // end at (1000, 0) held. Dragging it to x = 990 would leave 10, so the length stops at 25 and
    // the start is placed that far before the end.
    const Row rows[] = {
        {"end arrow dragged onto the start stops at 25", {{1000, 200, 0}}, 2u << 16, {10, 0}, {25}, {0, 0}, 0},
        {"end arrow out", {{1000, 200, 0}}, 2u << 16, {1300, 40}, {1300}, {0, 0}, 0},
        {"start arrow of section 0 keeps the far end", {{1000, 200, 0}}, 1u << 16, {-400, 0}, {1400}, {1000, 0}, 1},
        {"start arrow below 25 stays 25 from the end", {{1000, 200, 0}}, 1u << 16, {990, 0}, {25}, {1000, 0}, 1},
        {"last section folded back is refused", {{1000, 200, 0}, {800, 200, kHalfPi}}, (3u << 16) | 1, {0, 10},
         {1000, 800}, {1000, 800}, 3},
        {"first section turned about the joint", {{1000, 200, 0}, {800, 200, kHalfPi}}, 3u << 16, {1000, -1000},
         {1000, 800}, {1000, 0}, 1},
        {"first section folded onto the next is refused", {{1000, 200, 0}, {800, 200, kHalfPi}}, 3u << 16,
         {1100, 1000}, {1000, 800}, {1000, 0}, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto c = Counter({0, 0}, r.sections);
        DragHandle(*c, r.handle, r.to);
        ASSERT_EQ(c->sections.size(), r.lengths.size());
        for (size_t i = 0; i < r.lengths.size(); ++i)
            EXPECT_NEAR(c->sections[i]->length, r.lengths[i], 1.0) << i;
        const olLn& l = c->centreLines[r.fixedIndex / 2];
        EXPECT_EQ(r.fixedIndex % 2 ? l.PtStop : l.PtStart, r.fixed);
    }
}

TEST_F(CountertopInDrawing, CtrlSnapsATurnHandleTo15DegreesAboutItsPivot)
{
    // The pointer lies 84.3 degrees from the last section's start (1000, 0).
    const SPoint to(1100, 1000);
    // Without Ctrl the section takes the pointer's own angle, atan2(1000, 100). With Ctrl the 84.3
    // degrees go to the nearest multiple of 15, which is 90, since 75 is farther away. The
    // section's start at the joint must stay put in both cases.
    for (auto [keys, angle] : {std::pair{0, std::atan2(1000.0, 100.0)}, std::pair{int(KeyFlag::Ctrl), kHalfPi}}) {
        auto c = Counter({0, 0}, {{1000, 200, 0}, {800, 200, 0.3}});
        DragHandle(*c, (3u << 16) | 1, to, keys);
        EXPECT_NEAR(c->sections[1]->angle, angle, 1e-6) << keys;
        EXPECT_EQ(c->centreLines[1].PtStart, SPoint(1000, 0)) << keys;
    }
}

TEST_F(CountertopInDrawing, ADepthArrowMovesItsEdgeAndKeepsTheOppositeOne)
{
    // The arrows sit on the inner edges; the outer (right) edges must stay where they were.
    const std::vector<std::array<double, 3>> ell{{1000, 200, 0}, {800, 200, kHalfPi}};
    const std::vector<std::array<double, 3>> u{{1000, 200, 0}, {800, 200, kHalfPi}, {1000, 200, std::numbers::pi}};
    struct Row {
        const char* name;
        std::vector<std::array<double, 3>> sections;
        uint32_t handle;
        SPoint to;
        double depth;
    } rows[] = {
        {"first section of an L", ell, 8u << 16, {500, 300}, 400},
        {"middle section of a U", u, (8u << 16) | 1, {700, 400}, 400},
        {"middle section limited by its neighbours' edges", u, (8u << 16) | 1, {-5000, 400}, 990},
        {"never thinner than 25", u, (8u << 16) | 1, {1090, 400}, 25},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto c = Counter({0, 0}, r.sections);
        // A copy is needed, because the drag derives the counter's own edge lines anew.
        const std::vector<olLn> outer = c->rightLines;
        const uint32_t f = r.handle & 0xFFFF;
        DragHandle(*c, r.handle, r.to);
        EXPECT_NEAR(c->sections[f]->depth, r.depth, 1.0);
        ASSERT_EQ(c->rightLines.size(), outer.size());
        for (size_t i = 0; i < outer.size(); ++i) {
            // Points have whole coordinates, so a corner may shift by one unit in x and in y. That
            // is a distance of about 1.41, just within the limit.
            EXPECT_LE(SPoint::Distance(c->rightLines[i].PtStart, outer[i].PtStart), 1.5) << i;
            EXPECT_LE(SPoint::Distance(c->rightLines[i].PtStop, outer[i].PtStop), 1.5) << i;
        }
    }
}

TEST_F(CountertopInDrawing, AMoveCarriesTheUnselectedShapesLyingOnIt)
{
    InstallStructureTools();
    kCtrTop* c = Add(Counter({0, 0}, {{2000, 600, 0}}));
    // On it: a box, a line lying along it, a selected box; off it: a line across its end.
    auto* box = new kCfWrap(new cfRect(WorldRect{100, 100, 300, -100}));
    auto* along = new kLnWrap(new olLn(SPoint(200, 0), SPoint(1800, 100)));
    auto* selected = new kCfWrap(new cfRect(WorldRect{1500, 100, 1700, -100}));
    // This line starts on the counter but ends at x = 5000, well past the counter's end at 2000.
    // Touching the counter is therefore not enough to be carried.
    auto* across = new kLnWrap(new olLn(SPoint(1900, 0), SPoint(5000, 0)));
    for (kShape* s : std::initializer_list<kShape*>{box, along, selected, across})
        layer->AddShape(s, false);
    // Both the counter and one of the boxes are selected. The commands checked below are the
    // counter's own, so the selected box must not appear among them.
    layer->GetShapes().SelectShape(c, ctx);
    layer->GetShapes().SelectShape(selected, ctx);
    event_mouse down(&ctx, MouseKind::LeftDown, 1, SPoint(1000, 0), SPoint(1000, 0));
    ASSERT_TRUE(c->Ntfy_DragBegin(down));
    // The pointer goes from (1000, 0) to (1300, 400), which is the offset of 300 and 400 expected
    // in each command.
    c->DragTo(SPoint(1300, 400));
    kCmdMachine m(&drawing);
    m.PushId(uint32_t(layer->GetId()));
    m.PushId(uint32_t(c->GetId()));
    event_mouse up(&ctx, MouseKind::LeftUp, 0, SPoint(1300, 400), SPoint(1000, 0));
    c->Ntfy_DragEnd(up, m);
    std::vector<std::vector<uint32_t>> moved;
    for (size_t i = 0; i < m.CommandCount(); ++i) {
        auto* off = dynamic_cast<kCmdOffset*>(m.Command(i));
        ASSERT_TRUE(off);
        EXPECT_EQ(off->dx, 300);
        EXPECT_EQ(off->dy, 400);
        moved.push_back(off->GetPath());
    }
    const uint32_t l = uint32_t(layer->GetId());
    // Each path is the layer id followed by the shape id. The order matters as well: the counter
    // first, then the carried shapes in the order they were added to the layer.
    const std::vector<std::vector<uint32_t>> expected{
        {l, uint32_t(c->GetId())}, {l, uint32_t(box->GetId())}, {l, uint32_t(along->GetId())}};
    EXPECT_EQ(moved, expected);
    EXPECT_EQ(c->origin, SPoint(0, 0)) << "the command moves the counter when it runs";
}

TEST_F(CountertopInDrawing, AnArrowKeyCarriesTheShapesLyingOnIt)
{
    kCtrTop* c = Add(Counter({0, 0}, {{2000, 600, 0}}));
    auto* box = new kCfWrap(new cfRect(WorldRect{100, 100, 300, -100}));
    layer->AddShape(box, false);
    // The machine's path has to name the counter before the key is handled, as it does for the
    // mouse drags.
    kCmdMachine m(&drawing);
    m.PushId(uint32_t(layer->GetId()));
    m.PushId(uint32_t(c->GetId()));
    event_keyboard up(&ctx, 0, 0x26, 2, 0);
    c->Ntfy_keyboard(up, m);
    ASSERT_EQ(m.CommandCount(), 2u);
    auto* carried = dynamic_cast<kCmdOffset*>(m.Command(1));
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->GetPath(), (std::vector<uint32_t>{uint32_t(layer->GetId()), uint32_t(box->GetId())}));
    // The size of the nudge is left open, but both commands must use the same one, or the box
    // would slip on the counter.
    EXPECT_EQ(carried->dy, dynamic_cast<kCmdOffset*>(m.Command(0))->dy);
}

TEST_F(CountertopInDrawing, TheRotationHandleTurnsTheCounterInOneStep)
{
    // Replaces the fixture's loader, because the rotation text needs strings that one does not
    // supply. TearDown clears this one too.
    SetResStringLoader([](uint32_t id) -> std::wstring {
        switch (id) {
        case 5693: return L" x ";
        case 5699: return L"Rotation: ";
        case 5720: return L"left";
        case 5721: return L"right";
        case 5722: return L"\u00b0";
        default: return {};
        }
    });
    // The status names the direction from the centre to the handle, which points away
    // from the section's end.
    struct Row {
        double angle;
        const wchar_t* tail;
    } rows[] = {
        {0, L"Rotation: 180\u00b0"},
        {kHalfPi, L"Rotation: 90\u00b0 right"},
        {3 * kHalfPi, L"Rotation: 90\u00b0 left"},
        {std::numbers::pi, L"Rotation: 0\u00b0"},
    };
    for (const Row& r : rows) {
        auto turned = Counter({0, 0}, {{1000, 200, r.angle}});
        SPoint h, cc;
        turned->GetRotationHandle(dc->GetWorldPerPixel(), h, cc);
        ASSERT_TRUE(turned->Qry_HandleHit(h, *dc)) << r.angle;
        // Dragging the handle to where it already is turns nothing, but it starts the drag, so the
        // status shows the present direction.
        turned->DragTo(h);
        std::wstring status;
        turned->AppendStatusText(status, drawing.GetScale());
        const std::wstring tail(r.tail);
        // The text begins with the counter's sizes, so just its end is compared. The size check
        // comes first, because the subtraction would wrap round for a shorter text.
        EXPECT_TRUE(status.size() >= tail.size() && status.compare(status.size() - tail.size(), tail.size(), tail) == 0)
            << testing::PrintToString(status);
    }

    kCtrTop* c = Add(Counter({0, 0}, {{1000, 200, 0}}));
    SPoint handle, centre;
    c->GetRotationHandle(dc->GetWorldPerPixel(), handle, centre);
    EXPECT_EQ(centre, SPoint(500, 0));
    EXPECT_LT(handle.x, 0);
    ASSERT_TRUE(c->Qry_HandleHit(handle, *dc));
    // A quarter turn counter-clockwise: the handle left of the centre goes below it.
    c->DragTo(SPoint(500, -800));
    EXPECT_NEAR(c->sections[0]->angle, kHalfPi, 1e-9);
    std::wstring text;
    c->AppendStatusText(text, drawing.GetScale());
    // rfind with position 0 can match at the very start or not at all, so this is a test for the
    // prefix: depth, then length, then the rotation label.
    EXPECT_EQ(text.rfind(drawing.GetScale().FormatLu(200) + L" x " + drawing.GetScale().FormatLu(1000) + L", Rotation: ", 0),
              0u)
        << testing::PrintToString(text);
    kCmdMachine m(&drawing);
    m.PushId(uint32_t(layer->GetId()));
    m.PushId(uint32_t(c->GetId()));
    event_mouse up(&ctx, MouseKind::LeftUp, 0, SPoint(500, -800), handle);
    c->Ntfy_DragEnd(up, m);
    ASSERT_EQ(m.CommandCount(), 1u);
    EXPECT_TRUE(dynamic_cast<kCmdRotate*>(m.Command(0)));
    // The drag has turned the counter itself, as the angle checked above shows. The drag end must
    // put it back and leave the turn to the command, or running the command would turn it twice.
    EXPECT_EQ(c->sections[0]->angle, 0.0) << "the command turns the counter when it runs";
    EXPECT_FALSE(c->Qry_IsBeingDragged());
}

TEST_F(CountertopInDrawing, StatusTexts)
{
    DgmScale scale;
    auto one = Counter({0, 0}, {{1000, 200, 0}});
    std::wstring text;
    one->AppendStatusText(text, scale);
    // The depth comes before the length, the reverse of their order in the section.
    EXPECT_EQ(text, scale.FormatLu(200) + L" x " + scale.FormatLu(1000));
    // A one-section counter has no turn handles.
    std::vector<std::unique_ptr<CHandlePoint>> handles;
    one->BuildHandles(*dc, handles);
    for (const auto& h : handles)
        EXPECT_NE(uint32_t(h->index) >> 16, kCtrTop::kTurnHandle);
    // The count is exact, so adding a handle for single sections means changing this number.
    EXPECT_EQ(handles.size(), 4u);

    auto two = Counter({0, 0}, {{1000, 200, 0}, {800, 200, kHalfPi}});
    // The last section is turned from its start (1000, 0) towards (2000, 1000), which is 45
    // degrees. The first one runs at 0, so the angle enclosed at the joint is 180 - 45 = 135.
    DragHandle(*two, (3u << 16) | 1, {2000, 1000});
    // AppendStatusText adds to what the string already holds, so the text of the first counter has
    // to be removed.
    text.clear();
    two->AppendStatusText(text, scale);
    EXPECT_EQ(text, L"Angle between counter segments: 135\u00b0");
}

} // namespace
