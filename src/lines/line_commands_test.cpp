// Commands of the line shape inside a real drawing: each change records one step
// whose undo and redo give the layer's archive bytes back; the text placement table;
// triangulation against an independent math oracle; menus through a recording UI.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include "core/settings_mgr.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/figure_ui.h"
#include "figures/offset_arc.h"
#include "figures/ol_arc.h"
#include "figures/poly.h"
#include "lines/ln_wrap.h"
#include "platform/archive/archive.h"
#include "platform/gdi/gdi_objects.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/text_style.h"

namespace {

// Keeps the arguments of the latest ShowContextMenu call and shows nothing, so a test can read
// back which menu a right click asked for. A second call overwrites the first.
class MenuUi : public kFigureUi {
public:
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

// Holds a drawing with one active layer and drives its lines through the command machine. The
// figure UI and the neighbour makers are shared beyond the fixture, so SetUp keeps the old ones
// and TearDown puts them back.
struct LineCommands : ::testing::Test {
    kDrawing d{L"Scene", DgmScale(2, 2, 20.0, 100)};
    kLayer* layer = nullptr;
    kToolContext ctx;
    MenuUi ui;
    kFigureUi* oldUi = nullptr;
    LineNeighbourMakers::SymbolMaker oldSymbol;
    LineNeighbourMakers::PointMaker oldPoint;

    void SetUp() override
    {
        layer = d.AddLayer(L"Lines");
        d.SetActiveLayer(L"Lines", nullptr);
        ctx.drawing = &d;
        // SetFigureUi hands back the handler it replaces, which TearDown needs.
        oldUi = SetFigureUi(&ui);
        oldSymbol = LineNeighbourMakers::Symbol();
        oldPoint = LineNeighbourMakers::FieldPoint();
    }
    void TearDown() override
    {
        // The registered handler is a member of this fixture, so it must be replaced before the
        // fixture is destroyed.
        SetFigureUi(oldUi);
        LineNeighbourMakers::SetSymbol(oldSymbol);
        LineNeighbourMakers::SetFieldPoint(oldPoint);
    }
    int32_t Add(kShape* s) { return layer->AddShape(s, false); }
    // Looks the shape up by id at the time of the call, so tests need not hold a reference across
    // commands, undo and redo. The id must name a line on the test layer, because the result is
    // dereferenced directly.
    kLnWrap& Line(int32_t id)
    {
        kShape* s = nullptr;
        layer->GetShapes().Lookup(id, s);
        return *dynamic_cast<kLnWrap*>(s);
    }
    // Archives the shapes of the test layer in layer order into one buffer. Comparing two buffers
    // therefore covers added, removed and reordered shapes as well as changed ones. Shapes on
    // other layers are not included.
    ShapeMemBlock Bytes()
    {
        CArchive ar;
        for (kShape* s : layer->GetShapes().Shapes())
            ar.WriteObject(s);
        return ar.TakeStoredBytes();
    }
    // Lets the callback record commands on a new machine, then executes them. Null means that
    // nothing was recorded, neither a command nor a post command, which tests use to check that a
    // request was declined. Otherwise the caller gets the machine and can undo the step.
    std::unique_ptr<kCmdMachine> Act(int32_t id, const std::function<void(kLnWrap&, kCmdMachine&)>& act)
    {
        auto m = std::make_unique<kCmdMachine>(&d);
        m->PushId(uint32_t(layer->GetId()));
        m->PushId(uint32_t(id));
        act(Line(id), *m);
        if (m->CommandCount() == 0 && !m->HasPostCommand())
            return nullptr;
        EXPECT_TRUE(m->Execute(ctx));
        return m;
    }
    // The caller takes the earlier bytes before the command and calls this right after it, since
    // the later bytes are read here first. It ends with a redo, so the change stays in place and
    // later steps of a test build on it.
    void UndoRedo(kCmdMachine& m, const ShapeMemBlock& before)
    {
        const ShapeMemBlock after = Bytes();
        m.Undo(ctx);
        EXPECT_EQ(Bytes(), before);
        EXPECT_TRUE(m.Execute(ctx));
        EXPECT_EQ(Bytes(), after);
    }
    // Sends a named attribute command. Words that take a string, such as SETTEXT, read it from
    // text; those that take a number, such as AR_WIDTH, read it from n.
    std::unique_ptr<kCmdMachine> Word(int32_t id, const wchar_t* word, const wchar_t* text = L"", int n = 0)
    {
        return Act(id, [&](kLnWrap& s, kCmdMachine& m) {
            event_shapeAttrib e(&ctx, word, L"", text, L"Size", n, 0, 0);
            s.Exec_Command(e, m);
        });
    }
    // Sends a numbered menu command. The point matters to commands that act at a click, such as
    // split and merge, and stays at its default for the others.
    std::unique_ptr<kCmdMachine> Cmd(int32_t id, int command, SPoint at = SPoint())
    {
        return Act(id, [&](kLnWrap& s, kCmdMachine& m) {
            event_cmd e(&ctx, command);
            e.point = at;
            s.Ntfy_event(e, m);
        });
    }
};

TEST_F(LineCommands, TerminatorAndTextWordsStepAndUndo)
{
    const int32_t id = Add(new kLnWrap(new olLn(SPoint(0, 0), SPoint(1000, 0))));
    const int32_t def = d.GetDefaultTerminatorSize();
    ASSERT_GT(def, 0);

    // AR_STN: style 1, both ends, the default size; then 2.
    ShapeMemBlock before = Bytes();
    auto m = Word(id, L"AR_STN");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Command(0)->GetDescription(), L"Set Arrow Style.");
    EXPECT_EQ(Line(id).Terminator.Style, 1);
    EXPECT_TRUE(Line(id).AtStart() && Line(id).AtStop());
    // The default size is capped at a quarter of the line's length, here 1000 / 4 = 250.
    EXPECT_EQ(Line(id).Terminator.WidthLu, std::min(def, 1000 / 4));
    UndoRedo(*m, before);
    Word(id, L"AR_STN");
    EXPECT_EQ(Line(id).Terminator.Style, 2);
    // Two more steps: 2 to 3, then round to 1.
    for (int i = 0; i < 2; ++i)
        Word(id, L"AR_STN");
    EXPECT_EQ(Line(id).Terminator.Style, 1);  // 3 -> 1

    // AR_SHN: none -> start -> stop -> both -> none.
    Line(id).FlagWord &= ~(TermAtStart | TermAtStop);
    const std::pair<bool, bool> ends[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (auto [a, z] : ends) {
        Word(id, L"AR_SHN");
        EXPECT_EQ(Line(id).AtStart(), a);
        EXPECT_EQ(Line(id).AtStop(), z);
    }

    // AR_WIDTH: 3 on weight 4 gives 8; 0 on weight 0 the default size.
    Line(id).GetStyle().SetLineWeight(4);
    // Taken after the weight is edited directly, so that undo has to return to weight 4 and not to
    // an earlier state.
    before = Bytes();
    m = Word(id, L"AR_WIDTH", L"", 3);
    EXPECT_EQ(Line(id).Terminator.WidthLu, 8);
    UndoRedo(*m, before);
    Line(id).GetStyle().SetLineWeight(0);
    Word(id, L"AR_WIDTH", L"", 0);
    EXPECT_EQ(Line(id).Terminator.WidthLu, std::min(def, 250));

    // Six text position steps come back.
    const int pos = Line(id).TextPosition;
    for (int i = 0; i < 6; ++i)
        Word(id, L"NEXTTEXTPOSITION");
    EXPECT_EQ(Line(id).TextPosition, pos);

    // LINEWIDTH follows with the terminator and stores the weight.
    Line(id).Terminator.WidthLu = 30;
    Line(id).Terminator.LineWidthMultiplier = 0;
    Line(id).GetStyle().SetLineWeight(5);
    before = Bytes();
    m = Word(id, L"LINEWIDTH", L"", 12);
    EXPECT_EQ(Line(id).GetStyle().LineWeightLu, 12);
    // The terminator keeps its ratio to the line weight: 30 on weight 5 is 6 times, and 6 * 12 =
    // 72.
    EXPECT_EQ(Line(id).Terminator.WidthLu, 72);
    UndoRedo(*m, before);

    // SETTEXT and TOGGLEDIMENSIONS.
    before = Bytes();
    m = Word(id, L"SETTEXT", L"abc");
    EXPECT_EQ(Line(id).GetText(), L"abc");
    UndoRedo(*m, before);
    Word(id, L"TOGGLEDIMENSIONS");
    EXPECT_EQ(Line(id).DimensionFlag, 1);
    // With dimensions on, the label is the line's length, 1000 units, as the drawing's scale
    // formats it. It replaces the "abc" set above.
    EXPECT_EQ(Line(id).GetTextElement()->TheText, d.GetScale().FormatLu(1000));
    Word(id, L"TOGGLEDIMENSIONS");
    // Switching dimensions off leaves an empty text; the earlier "abc" does not come back.
    EXPECT_EQ(Line(id).GetTextElement()->TheText, L"");
}

TEST_F(LineCommands, RotationAndSizeSettings)
{
    // Three spellings of one direction: 630 - 360 = 270 and 270 - 360 = -90. The line starts out
    // pointing along +y, so the setting has to reverse it.
    for (int deg : {270, 630, -90}) {
        SCOPED_TRACE(deg);
        const int32_t id = Add(new kLnWrap(new olLn(SPoint(0, 0), SPoint(0, 1000))));
        auto m = Word(id, L"SETDIMENSION", L"_rotation_", deg);
        ASSERT_NE(m, nullptr);
        const SPoint e = Line(id).Outline.GetEndPoint(), s = Line(id).Outline.GetStartPoint();
        // The ends are compared with each other, not with fixed points, so the test does not
        // depend on the pivot. One unit of slack covers rounding.
        EXPECT_NEAR(e.x, s.x, 1);
        EXPECT_NEAR(e.y - s.y, -1000, 1);
    }
    const int32_t poly = Add(new kLnWrap(new olPolyArc(std::vector<SPoint>{{0, 0}, {100, 0}, {100, 100}})));
    // A chain of two segments has no single angle or length to set, so neither request records a
    // command.
    EXPECT_EQ(Word(poly, L"SETDIMENSION", L"_rotation_", 90), nullptr);
    EXPECT_EQ(Word(poly, L"SETDIMENSION", L"_length_", 90), nullptr);

    const int32_t ln = Add(new kLnWrap(new olLn(SPoint(0, 0), SPoint(1000, 0))));
    ShapeMemBlock before = Bytes();
    auto m = Word(ln, L"SETDIMENSION", L"_length_", 2000);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Command(0)->GetDescription(), L"Size");
    EXPECT_NEAR(Line(ln).Outline.GetLength(), 2000, 1);
    UndoRedo(*m, before);

    const int32_t arc = Add(new kLnWrap(new olArc(SPoint(0, 0), SPoint(100, 0))));
    // The ordinate is the arc's height over its chord. With a chord of 100 and a height of 50 the
    // radius is (50 * 50 + 50 * 50) / (2 * 50) = 50, a half circle whose centre lies on the middle
    // of the chord.
    Word(arc, L"SETDIMENSION", L"_ordinate_", -50);
    auto& a = dynamic_cast<olArc&>(*Line(arc).GetBaseFigure());
    EXPECT_EQ(a.ArcType, 2);
    EXPECT_EQ(a.PtCenter, SPoint(50, 0));
    EXPECT_EQ(a.RadiusLu, 50);
}

// Connected lines of two corners make a chain of one segment: its length is set as the
// segment's.
TEST_F(LineCommands, OneSegmentChainTakesItsLength)
{
    const int32_t id = Add(new kLnWrap(new olPolyArc(std::vector<SPoint>{{0, 0}, {1000, 0}})));
    const ShapeMemBlock before = Bytes();
    auto m = Word(id, L"SETDIMENSION", L"_length_", 2000);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(Line(id).Outline.GetLength(), 2000, 1);
    // The outline stays a chain; setting the length does not turn it into a plain line.
    EXPECT_NE(dynamic_cast<olPolyArc*>(Line(id).GetUnwrappedOutline()), nullptr);
    UndoRedo(*m, before);
}

// The steps depend on their order: each works on the shape the previous one left. The segment
// count goes 2, 3, 2, then 4.
TEST_F(LineCommands, ProfilesSplitMergeMirrorDuplicateClose)
{
    const int32_t id = Add(new kLnWrap(new olLn(SPoint(0, 0), SPoint(100, 0))));
    ShapeMemBlock before = Bytes();
    // Turns the plain line into a chain of two segments that meet at its midpoint, (50, 0).
    auto m = Cmd(id, 33245);
    ASSERT_NE(m, nullptr);
    auto* chain = dynamic_cast<olPolyArc*>(Line(id).GetBaseFigure());
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->Segments.size(), 2u);
    EXPECT_EQ(chain->Segments[0]->PtStop, SPoint(50, 0));
    EXPECT_EQ(m->Command(0)->GetDescription(), L"Set Profile.");
    UndoRedo(*m, before);

    before = Bytes();
    // The click at 25 falls inside the first segment, 0 to 50, so the corners become 0, 25, 50 and
    // 100.
    m = Cmd(id, 40080, SPoint(25, 0));
    EXPECT_EQ(dynamic_cast<olPolyArc&>(*Line(id).GetBaseFigure()).Segments.size(), 3u);
    UndoRedo(*m, before);
    // Merging at the same point removes the corner the split added.
    m = Cmd(id, 40081, SPoint(25, 0));
    EXPECT_EQ(dynamic_cast<olPolyArc&>(*Line(id).GetBaseFigure()).Segments.size(), 2u);

    before = Bytes();
    m = Cmd(id, 33353);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(dynamic_cast<olPolyArc&>(*Line(id).GetBaseFigure()).Segments.size(), 4u);
    // The mirrored half continues from the old end at 100 to 200, which doubles two segments to
    // four.
    EXPECT_EQ(Line(id).Outline.GetEndPoint(), SPoint(200, 0));
    EXPECT_TRUE(Line(id).FlagWord & LnShapeFlag::SymmetricDrag);
    UndoRedo(*m, before);

    // Offset arc: half the travel lane (10 ft) on a long chord, a quarter of a short one.
    for (auto [len, half] : {std::pair{5000, 500.0}, std::pair{1000, 250.0}}) {
        const int32_t o = Add(new kLnWrap(new olLn(SPoint(0, 0), SPoint(len, 0))));
        Cmd(o, 33244);
        auto* oa = dynamic_cast<olOffsetArc*>(Line(o).GetBaseFigure());
        ASSERT_NE(oa, nullptr);
        // Only a range is checked here, above 250 up to 500 for the long chord and above 125 up to
        // 250 for the short one. OffsetArcFollowsTheTravelLaneSetting checks exact values.
        EXPECT_LE(oa->HalfOffset, half);
        EXPECT_GT(oa->HalfOffset, half * 0.5);
    }

    // Counted after the offset arcs were added, so the next growth by one is the duplicate alone.
    const size_t count = layer->GetShapes().Shapes().size();
    before = Bytes();
    m = Cmd(id, 33260);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(layer->GetShapes().Shapes().size(), count + 1);
    auto* dup = dynamic_cast<kLnWrap*>(layer->GetShapes().Shapes().back());
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(dup->Outline.GetStartPoint(), SPoint(0, 250));
    UndoRedo(*m, before);

    before = Bytes();
    m = Cmd(id, 33282);
    ASSERT_NE(m, nullptr);
    // The count still includes the duplicate. Closing takes the line away and appends a closed
    // figure, so the total does not change.
    EXPECT_EQ(layer->GetShapes().Shapes().size(), count + 1);
    EXPECT_NE(dynamic_cast<kCfWrap*>(layer->GetShapes().Shapes().back()), nullptr);
    UndoRedo(*m, before);
}

// On a long chord the offset is half the travel-lane setting read through the drawing's
// scale; 50 world units stand in only for a setting that cannot be read.
TEST_F(LineCommands, OffsetArcFollowsTheTravelLaneSetting)
{
    const DgmScaleEnvironment saved = DgmScale::Environment();
    CSettingsMgr store;
    DgmScaleEnvironment env = saved;
    // The environment now points at a local store, so the saved one has to go back before this
    // test returns.
    env.userSettings = &store;
    DgmScale::SetEnvironment(env);
    int32_t tenFeet = 0;
    ASSERT_TRUE(d.GetScale().ParseUserLength(L"10 ft", tenFeet));
    // Keeps the cases apart: above 100, even the 5 ft result, tenFeet / 4, is larger than the 25
    // expected from the fallback.
    ASSERT_GT(tenFeet, 100);
    const struct {
        const wchar_t* setting;
        // Half the lane width. A setting of zero is readable and gives 0, while "wide" cannot be
        // parsed and gives 50 / 2 = 25.
        double offset;
    } cases[] = {
        {L"10 ft", tenFeet * 0.5},
        {L"5 ft", tenFeet * 0.25},
        {L"0 ft", 0.0},
        {L"wide", 25.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << std::string(c.setting, c.setting + wcslen(c.setting)));
        store.WriteProfileStringW(L"StreetDefaults", L"TravelLaneWidth", c.setting);
        // A quarter of this chord is 2.5 * tenFeet, well over half of any lane tested, so the
        // short-chord limit does not take effect.
        const int32_t o = Add(new kLnWrap(new olLn(SPoint(0, 0), SPoint(10 * tenFeet, 0))));
        ASSERT_NE(Cmd(o, 33244), nullptr);
        auto* oa = dynamic_cast<olOffsetArc*>(Line(o).GetBaseFigure());
        ASSERT_NE(oa, nullptr);
        EXPECT_DOUBLE_EQ(oa->HalfOffset, c.offset);
        EXPECT_EQ(oa->BaseArc.PtStop, SPoint(10 * tenFeet, 0));
    }
    DgmScale::SetEnvironment(saved);
}

TEST_F(LineCommands, MenusOfferSplitAndMerge)
{
    CDC image;
    image.CreateImageDC(50, 50);
    DgmScale pixels{1, 1, 1.0, 1};
    SDC dc(&image, &pixels, 1);
    dc.SetWorldWindow(RECT{0, 0, 50, 50}, SPoint());
    ctx.dc = &dc;
    struct Case {
        outlineFigure* outline;
        SPoint click;
        // The item is the last extra entry of the menu, with 0 for no extras. A click within a
        // segment offers split (40080), one on an inner corner offers merge (40081), and one on an
        // end of the line offers neither.
        int menu, item;
    };
    const Case cases[] = {
        {new olArc(SPoint(0, 0), SPoint(1000, 0)), SPoint(500, 0), 2539, 40080},
        {new olArc(SPoint(0, 0), SPoint(1000, 0)), SPoint(0, 0), 2539, 0},
        {new olPolyArc(std::vector<SPoint>{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}), SPoint(1000, 0), 2611, 40081},
        {new olPolyArc(std::vector<SPoint>{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}), SPoint(0, 0), 2611, 0},
        {new olPolyArc(std::vector<SPoint>{{0, 0}, {1000, 0}, {1000, 1000}}), SPoint(500, 0), 2611, 40080},
        // A chain of one segment is a line of that segment: no Close or Mirror.
        {new olPolyArc(std::vector<SPoint>{{0, 0}, {1000, 0}}), SPoint(500, 0), 2539, 40080},
    };
    for (const Case& c : cases) {
        const int32_t id = Add(new kLnWrap(c.outline));
        // Clears what the previous case recorded, so a click that opens no menu cannot pass on old
        // values. The object stays the same, so its registration holds.
        ui = MenuUi();
        event_mouse e(&ctx, MouseKind::RightUp, 0, c.click, c.click);
        kCmdMachine m(&d);
        Line(id).Ntfy_mouse(e, m);
        EXPECT_EQ(ui.menuId, c.menu);
        EXPECT_EQ(ui.extra.empty() ? 0 : ui.extra.back().first, c.item);
    }
    // The DC is local to this test, while the context belongs to the fixture.
    ctx.dc = nullptr;
}

TEST_F(LineCommands, TriangulationMatchesTheOracle)
{
    // The results are expected on this layer, which Bytes() does not cover.
    kLayer* field = d.AddLayer(L"Field Measurements");
    struct Made {
        std::vector<std::pair<SPoint, SPoint>> lines;
        SPoint point;
    };
    std::vector<Made> groups;
    // Returns a line of zero length, so the symbol maker below can read the position back from its
    // start point.
    LineNeighbourMakers::SetFieldPoint([](const SPoint& at, int marker, int frame) -> kShape* {
        EXPECT_EQ(marker, 2);
        EXPECT_EQ(frame, 1);
        return new kLnWrap(new olLn(at, at));
    });
    // Receives the parts of one triangle: two dimension lines, then the field point. It notes
    // their geometry and returns a single shape, which is what ends up on the layer.
    LineNeighbourMakers::SetSymbol([&](std::vector<std::unique_ptr<kShape>>& shapes) -> kShape* {
        Made g;
        for (size_t i = 0; i < 2; ++i) {
            auto& l = dynamic_cast<kLnWrap&>(*shapes[i]);
            EXPECT_EQ(l.DimensionFlag, 1);
            EXPECT_NE(l.GetTextElement(), nullptr);
            g.lines.push_back({l.Outline.GetStartPoint(), l.Outline.GetEndPoint()});
        }
        g.point = dynamic_cast<kLnWrap&>(*shapes[2]).Outline.GetStartPoint();
        groups.push_back(g);
        // Destroys the parts, which have been read by now.
        shapes.clear();
        return new kLnWrap(new olLn(g.point, g.point));
    });
    const int32_t id = Add(new kLnWrap(new olLn(SPoint(0, 0), SPoint(5000, 0))));
    // The two lengths are radii of circles around the ends of the line. In units they are 3000 and
    // 4000 on a base of 5000, a right triangle, so the circles cross 3000 * 4000 / 5000 = 2400
    // units off the line, once on either side. That makes two groups.
    auto m = Word(id, L"SETTEXT", L"=30 ft,40 ft=");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(Line(id).GetText(), L"=30 ft,40 ft=");
    EXPECT_EQ(field->GetShapes().Shapes().size(), 2u);

    // The oracle prints the left crossing and then the right one, the order in which the groups
    // are expected.
    FILE* p = popen((std::string("/usr/bin/python3 ") + VISTREL_TEST_DATA_DIR + "/lines/triangulation_oracle.py 0 0 5000 0 3000 4000").c_str(),
                    "r");
    ASSERT_NE(p, nullptr);
    double lx = 0, ly = 0, rx = 0, ry = 0;
    ASSERT_EQ(fscanf(p, "%lf %lf %lf %lf", &lx, &ly, &rx, &ry), 4);
    pclose(p);
    EXPECT_NEAR(groups[0].point.x, lx, 1);
    EXPECT_NEAR(groups[0].point.y, ly, 1);
    EXPECT_NEAR(groups[1].point.x, rx, 1);
    EXPECT_NEAR(groups[1].point.y, ry, 1);
    EXPECT_EQ(groups[0].lines[0].first, SPoint(0, 0));
    // The second group runs the other way round: the line touching the base's start comes second
    // and ends there.
    EXPECT_EQ(groups[1].lines[0].second, SPoint(0, 0));

    // Circles that miss, a single field and no equals signs only set the text.
    groups.clear();
    // Two radii of 10 ft reach 2000 units together, short of the 5000 between the ends, so the
    // circles do not meet.
    for (const wchar_t* text : {L"=10 ft,10 ft=", L"=30 ft=", L"abc"}) {
        m = Word(id, L"SETTEXT", text);
        EXPECT_EQ(Line(id).GetText(), text);
    }
    EXPECT_TRUE(groups.empty());

    // Without the makers nothing is added; the text is still set.
    LineNeighbourMakers::SetSymbol(nullptr);
    m = Word(id, L"SETTEXT", L"=30 ft,40 ft=");
    // Only the symbol maker is gone; the point maker is still set. The two shapes are those of the
    // first run.
    EXPECT_EQ(field->GetShapes().Shapes().size(), 2u);
    EXPECT_EQ(Line(id).GetText(), L"=30 ft,40 ft=");
}

TEST(LineText, PlacementTable)
{
    // Boxes read left, top, right, bottom with y upwards. For the first case the text is centred
    // on x = 50, giving 45 to 55. Its centre lies e = 20 / 2 + 2 / 2 = 11 above the line, giving
    // 11 + 10 = 21 and 11 - 10 = 1. In the reversed case the same position falls on the other
    // side, because sides follow the line's direction. With margin 3 the height is 26 and e is 14,
    // giving 27 and 1.
    struct Case {
        SPoint a, b;
        int pos, margin;
        WorldRect box;
    };
    // A 10 x 20 text on a line of weight 2 (d 10, e 11).
    const Case cases[] = {
        {{0, 0}, {100, 0}, 1, 0, {45, 21, 55, 1}},
        {{0, 0}, {100, 0}, 4, 0, {45, -1, 55, -21}},
        {{100, 0}, {0, 0}, 1, 0, {45, -1, 55, -21}},
        {{0, 0}, {100, 0}, 0, 0, {0, 21, 10, 1}},
        {{0, 0}, {100, 0}, 2, 0, {90, 21, 100, 1}},
        {{0, 0}, {100, 0}, 1, 3, {40, 27, 60, 1}},  // margin: 20 x 26, d 13
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos << " " << c.b.x);
        kLnWrap l(new olLn(c.a, c.b));
        l.GetStyle().SetLineWeight(2);
        LOGFONTW f;
        InitDefaultLogFont(f);
        auto t = std::make_unique<ksText>(f, 1, 1);
        t->SetText(L"x");
        t->MarginPts = int16_t(c.margin);
        l.GetStyle().InsertAfter(std::move(t));
        l.TextPosition = uint8_t(c.pos);
        WorldRect box;
        // Starts off zero, so the check below shows that the call wrote the angle.
        double angle = 1;
        // The text size is passed in, so the expected boxes do not rest on font metrics.
        ASSERT_TRUE(l.PlaceTextFor(SIZE{10, 20}, box, angle, true));
        EXPECT_EQ(box, c.box);
        EXPECT_EQ(angle, 0.0);
    }
}

}  // namespace
