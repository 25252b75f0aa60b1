// Articulated symbols: script-written archives with joints and pose events, the pose
// replay, construction from a symbol drawing, cycle pruning, crafted cycles and
// self-joints, a long chain, joint drags, part removal and the helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/string_table.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/text_box.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "shapes/text_style.h"
#include "figures/ol_arc.h"
#include "lines/artic.h"
#include "lines/ln_wrap.h"
#include "lines/r_symb.h"
#include "platform/archive/archive.h"
#include "platform/gdi/feedback_overlay.h"
#include "drawing/layer_tools.h"
#include "shapes/handles.h"
#include "shapes/style_selector.h"
#include "shapes/cmd_machine.h"
#include "shapes/figure.h"
#include "core/vi_color.h"
#include "shapes/events.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/style_elements.h"
#include "tests/support/archive_fixtures.h"

namespace {

using namespace archive_fixtures;

kCfWrap* Box(int cx, int cy, int w, int h, const wchar_t* name = nullptr)
{
    auto* b = new kCfWrap(new cfRect(SPoint(cx, cy), w, h, 0.0));
    if (name)
        b->SetProperty(17, name);
    return b;
}

// A joint marker between two named parts.
kCfWrap* Marker(int x, int y, const wchar_t* parent, const wchar_t* child)
{
    auto* m = Box(x, y, 10, 10);
    m->SetProperty(50, parent);
    if (child)
        m->SetProperty(51, child);
    return m;
}

WorldRect PosedBounds(const kArtic& a, int32_t id)
{
    kShape* s = nullptr;
    return a.posedParts.Lookup(id, s) && s ? s->Qry_AsFigureWrap()->GetFigure()->GetBoundRect() : WorldRect{};
}

// A body with a pointer line, the projection component, from (50, 0) to (450, 0).
std::vector<kShape*> PointerParts()
{
    auto* line = new kLnWrap(new olLn(SPoint(50, 0), SPoint(450, 0)));
    line->SetProperty(17, L"Pointer");
    line->Exec_FlagSet(1, ArticFlag::ProjComp, true);
    return {Box(0, 0, 100, 100, L"ArticPrimary"), line, Marker(50, 0, L"ArticPrimary", L"Pointer"),
            Marker(450, 0, L"Pointer", nullptr)};
}

class ArticFixtures : public ScriptFixtures {
protected:
    static void SetUpTestSuite() { WriteFixtures("lines-symb/write_fixtures.py"); }
};

} // namespace

TEST_F(ArticFixtures, PoseReplaysStretchesBeforeTurns)
{
    std::unique_ptr<kShape> s = Load(Bytes("artic_s2"));
    auto* a = dynamic_cast<kArtic*>(s.get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->primaryPartId, 1);
    ASSERT_EQ(a->joints.size(), 3u);
    ASSERT_EQ(a->poseEvents.size(), 2u);
    // The upper arm turns a quarter about (1100, 0); the forearm, stretched to twice
    // its length first, turns with it, and its free end ends at (1100, 600).
    EXPECT_EQ(PosedBounds(*a, 2), (WorldRect{1090, 200, 1110, 0}));
    EXPECT_EQ(PosedBounds(*a, 3), (WorldRect{1090, 600, 1110, 200}));
    EXPECT_EQ(a->joints[1]->posedPivot, SPoint(1100, 200));
    EXPECT_EQ(a->joints[2]->posedPivot, SPoint(1100, 600));
    // The primary part never turns.
    EXPECT_EQ(PosedBounds(*a, 1), (WorldRect{900, 100, 1100, -100}));
    // Stored and loaded, the pose is the same (the stored posed pivots are the
    // rebuilt ones); the copy too.
    std::unique_ptr<kShape> reloaded = Load(Store(*a));
    EXPECT_EQ(Store(*reloaded), Store(*a));
    EXPECT_EQ(dynamic_cast<kArtic&>(*reloaded).joints[2]->posedPivot, SPoint(1100, 600));
    std::unique_ptr<kShape> copy(a->Clone());
    EXPECT_EQ(Store(*copy), Store(*a));
    EXPECT_EQ(PosedBounds(dynamic_cast<kArtic&>(*copy), 3), (WorldRect{1090, 600, 1110, 200}));

    // Schema 1 has no events and stores as schema 2 with an empty list.
    std::unique_ptr<kShape> old = Load(Bytes("artic_s1"));
    auto& o = dynamic_cast<kArtic&>(*old);
    EXPECT_TRUE(o.poseEvents.empty());
    EXPECT_EQ(PosedBounds(o, 3), (WorldRect{1300, 10, 1500, -10}));
    std::unique_ptr<kShape> again = Load(Store(o));
    EXPECT_EQ(Store(*again), Store(o));
    EXPECT_EQ(Store(o)[12], 2);  // the schema byte after the class record
}

TEST_F(ArticFixtures, CraftedCyclesSelfJointsAndBadValuesAreHarmless)
{
    std::unique_ptr<kShape> s = Load(Bytes("artic_cycles"));
    auto& a = dynamic_cast<kArtic&>(*s);
    // The load prunes the back joint 3 -> 2 and the self-joint 3 -> 3; the cycle 4 <-> 5
    // lies outside the primary's tree and stays, and its walks still end.
    ASSERT_EQ(a.joints.size(), 4u);
    EXPECT_EQ(a.joints[0]->parentId, 1);
    EXPECT_EQ(a.joints[1]->parentId, 2);
    EXPECT_EQ(a.joints[2]->parentId, 4);
    EXPECT_EQ(a.joints[3]->parentId, 5);
    // Non-finite events and events of missing parts do nothing.
    EXPECT_EQ(PosedBounds(a, 2), (WorldRect{100, 10, 300, -10}));
    // A walk from 4 meets 4 again through 5 and stops: each part moved once.
    a.RotateSubtree(4, 0.25, SPoint(0, 0));
    a.OffsetSubtree(5, SPoint(10, 10));
    a.RemovePart(4);
    EXPECT_FALSE(a.parts.Exists(4));
    EXPECT_FALSE(a.parts.Exists(5));

    EXPECT_THROW(Load(Bytes("artic_bad_matrix")), ArchiveException);
}

TEST(ArticulatedSymbol, ConstructionFromASymbolDrawing)
{
    // Marker names match exactly; the primary part is found ignoring case. Markers
    // A -> B and B -> A: the joint back from the deeper part is removed.
    std::vector<kShape*> shapes{Box(0, 0, 100, 100, L"articprimary"), Box(100, 0, 100, 10, L"Arm"),
                                Box(200, 0, 100, 10, L"Hand"),         Marker(50, 0, L"articprimary", L"Arm"),
                                Marker(150, 0, L"Arm", L"Hand"),       Marker(150, 0, L"Hand", L"Arm"),
                                Marker(250, 0, L"Hand", nullptr),      Marker(250, 0, L"hand", L"Arm")};
    kArtic a(shapes);
    EXPECT_TRUE(shapes.empty());
    EXPECT_EQ(a.parts.GetCount(), 3u);
    EXPECT_EQ(a.primaryPartId, 1);
    ASSERT_EQ(a.joints.size(), 4u);
    EXPECT_EQ(a.joints[0]->parentId, 1);
    EXPECT_EQ(a.joints[0]->childId, 2);
    EXPECT_EQ(a.joints[0]->modelPivot, SPoint(50, 0));
    EXPECT_EQ(a.joints[1]->childId, 3);
    EXPECT_EQ(a.joints[2]->parentId, 3);  // the free end of the hand
    EXPECT_EQ(a.joints[2]->childId, 0);
    EXPECT_EQ(a.joints[3]->parentId, 0);  // "hand" names no part
    EXPECT_EQ(a.joints[3]->childId, 2);

    // Without joints the parts follow the symbol's style.
    std::vector<kShape*> plain{Box(0, 0, 100, 100, L"ArticPrimary"), Box(300, 0, 50, 50)};
    plain[1]->GetStyle().SetLineWeight(40);
    plain[1]->GetStyle().SetFillColorRGB(0xFF, 1, 0);
    kArtic p(plain);
    EXPECT_TRUE(p.joints.empty());
    for (kShape* part : p.parts.Shapes()) {
        EXPECT_EQ(part->GetStyle().IncludeBits & 3, 0);
        EXPECT_EQ(part->GetStyle().FindFill(), nullptr);
    }
}

TEST(ArticulatedSymbol, LongChainWalksWithoutRecursion)
{
    constexpr int kParts = 100000;
    kArtic a;
    for (int i = 0; i < kParts; ++i)
        a.parts.AddTail(Box(i * 10 + 5, 0, 10, 2));
    a.primaryPartId = 1;
    for (int i = 1; i < kParts; ++i)
        a.joints.push_back(std::make_unique<kArticConn>(i, i + 1, SPoint(i * 10, 0)));
    // A joint from the last part back to the first closes a cycle the pruning removes.
    a.joints.push_back(std::make_unique<kArticConn>(kParts, 2, SPoint(kParts * 10, 0)));
    a.IndexJoints();
    a.PruneCycles();
    EXPECT_EQ(a.joints.size(), size_t(kParts - 1));
    a.poseEvents.push_back(std::make_unique<kArticEvCR>(2, 3.141592653589793));
    a.ComputeModelBounds();
    a.RebuildPose();
    // The whole chain after part 1 turned half a turn about (10, 0).
    EXPECT_EQ(a.joints.back()->posedPivot, SPoint(20 - (kParts - 1) * 10, 0));
    a.RemovePart(2);
    EXPECT_EQ(a.parts.GetCount(), 1u);
    EXPECT_EQ(a.joints.size(), 1u);
    EXPECT_EQ(a.joints[0]->childId, 0);  // became a free end
}

TEST(ArticulatedSymbol, JointDragsMergeIntoOneTurn)
{
    std::vector<kShape*> shapes{Box(0, 0, 100, 100, L"ArticPrimary"), Box(150, 0, 100, 10, L"Arm"),
                                Marker(100, 0, L"ArticPrimary", L"Arm"), Marker(200, 0, L"Arm", nullptr)};
    kArtic a(shapes);
    ASSERT_EQ(a.joints.size(), 2u);
    kCmdMachine m(nullptr);
    for (int i = 0; i < 2; ++i) {
        a.BeginJointDrag(1, a.joints[1]->posedPivot);
        const SPoint target = i == 0 ? SPoint(100, 100) : SPoint(0, 0);
        a.DragTo(target);
        event_mouse up(nullptr, 2, 0, target, target);
        a.Ntfy_DragEnd(up, m);
    }
    // A quarter turn then another: one event of a half turn for the arm.
    ASSERT_EQ(a.poseEvents.size(), 1u);
    auto* cr = dynamic_cast<kArticEvCR*>(a.poseEvents[0].get());
    ASSERT_NE(cr, nullptr);
    EXPECT_EQ(cr->partId, 2);
    EXPECT_NEAR(cr->angle, 3.141592653589793, 1e-6);
    EXPECT_EQ(a.joints[1]->posedPivot, SPoint(0, 0));
    // A closed-figure part only turns: no stretch was recorded.
    EXPECT_EQ(PosedBounds(a, 2), (WorldRect{0, 5, 100, -5}));
}

TEST(ArticulatedSymbol, TransformsMoveThePoseAndOffsetSkipsTheReplay)
{
    std::vector<kShape*> shapes{Box(0, 0, 100, 100, L"ArticPrimary"), Box(150, 0, 100, 10, L"Arm"),
                                Marker(100, 0, L"ArticPrimary", L"Arm"), Marker(200, 0, L"Arm", nullptr)};
    kArtic a(shapes);
    a.poseEvents.push_back(std::make_unique<kArticEvCR>(2, 1.5707963267948966));
    a.RebuildPose();
    EXPECT_EQ(a.joints[1]->posedPivot, SPoint(100, 100));
    a.Offset(1000, 0);
    EXPECT_EQ(a.joints[1]->posedPivot, SPoint(1100, 100));
    a.RotateAbout(1.5707963267948966, SPoint(1000, 0));
    EXPECT_EQ(a.joints[1]->posedPivot, SPoint(900, 100));
    // The model bounds span -51 .. 201 across: their centre 75 turned up the y axis.
    EXPECT_EQ(a.GetCenter(), SPoint(1000, 75));
    a.MoveCenterTo(SPoint(0, 0));
    EXPECT_EQ(a.GetCenter(), SPoint(0, 0));
    EXPECT_EQ(a.Qry_DimensionString().substr(0, 21), L"_height_=102;_width_=");
}

TEST(ArticulatedSymbol, HelpersAndPartCommands)
{
    struct Angle {
        double in, out;
    };
    for (const Angle c : {Angle{-0.001, 0.0}, Angle{6.28318531 * 4 + 0.1, 0.1}, Angle{6.28318531 * 5 + 0.1, 0.0},
                          Angle{-3.0, 6.28318531 - 3.0}, Angle{6.2831, 0.0}}) {
        SCOPED_TRACE(c.in);
        EXPECT_NEAR(NormalizeArticAngle(c.in), c.out, 1e-6);
    }
    EXPECT_EQ(ParseHexColor(L"#FF8000"), 0x0080FFu);
    EXPECT_EQ(ParseHexColor(L"#00ff00"), 0x00FF00u);
    EXPECT_EQ(ParseHexColor(L"FF8000"), 0x1000000u);
    EXPECT_EQ(ParseHexColor(L"#"), 0x1000000u);

    std::vector<kShape*> shapes{Box(0, 0, 100, 100, L"ArticPrimary"), Box(150, 0, 100, 10, L"Arm"),
                                Marker(100, 0, L"ArticPrimary", L"Arm")};
    kArtic a(shapes);
    kCmdMachine m(nullptr);
    // The primary part is never offered: a press on it finds the arm.
    EXPECT_EQ(a.PartAt(SPoint(0, 0)), 2);
    event_OLEDrag colour(nullptr, 2, SPoint(150, 0));
    colour.text1 = L"DRAGDROPSETCOLOR";
    colour.text2 = L"#0000FF";
    a.Exec_ContextCommand(colour, m);  // property 507 is not 2: nothing
    EXPECT_EQ(m.CommandCount(), 0u);
    // The hover feedback: a cyan ring around the part; the colour drop only on parts
    // that take it.
    event_OLEDrag hover(nullptr, 1, SPoint(150, 0));
    hover.text1 = L"REMOVEPART";
    std::unique_ptr<kShape> ring(a.CreateDropFeedback(hover));
    ASSERT_NE(ring, nullptr);
    EXPECT_NEAR(ring->GetBounds().right - ring->GetBounds().left, 102 + 2, 2);
    EXPECT_EQ(a.CreateDropFeedback(colour), nullptr);
    a.parts.Shapes().back()->SetPropertyInt(507, 2);
    a.RebuildPose();
    std::unique_ptr<kShape> grey(a.CreateDropFeedback(colour));
    ASSERT_NE(grey, nullptr);
    viColor c;
    ASSERT_TRUE(grey->GetStyle().GetLineColor(c));
    EXPECT_EQ(c.GetColor(), 0x808080);
    a.Exec_ContextCommand(colour, m);
    ASSERT_TRUE(a.parts.Shapes().back()->GetStyle().GetLineColor(c));
    EXPECT_EQ(c.GetColor(), 0xFF0000);  // "#0000FF" read as RRGGBB, stored with red low
    EXPECT_EQ(m.CommandCount(), 1u);

    event_OLEDrag remove(nullptr, 2, SPoint(150, 0));
    remove.text1 = L"REMOVEPART";
    a.Exec_ContextCommand(remove, m);
    EXPECT_EQ(m.CommandCount(), 2u);
    EXPECT_FALSE(a.parts.Exists(2));
    EXPECT_TRUE(a.parts.Exists(1));
    a.Exec_ContextCommand(remove, m);  // only the primary left: nothing
    EXPECT_EQ(m.CommandCount(), 2u);
}

// The colour-drop hover outline is twice the part's own line weight, at least five
// pixels; a part drawn without a line counts as weight 0.
TEST(ArticulatedSymbol, ColourDropOutlineFollowsThePartsOwnLine)
{
    const struct {
        const char* what;
        int weight;
        bool lineless;
        int expected;  // world units at one unit a pixel
    } cases[] = {
        {"drawn line", 50, false, 100},
        {"thin line", 2, false, 5},
        {"no line", 50, true, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kCfWrap* arm = Box(150, 0, 100, 10, L"Arm");
        arm->SetPropertyInt(507, 2);
        arm->GetStyle().SetLineWeight(uint16_t(c.weight));
        if (c.lineless)
            arm->GetStyle().SetLineColorRGB(COLORREF(-1), 0);
        std::vector<kShape*> shapes{Box(0, 0, 100, 100, L"ArticPrimary"), arm, Marker(100, 0, L"ArticPrimary", L"Arm")};
        kArtic a(shapes);
        event_OLEDrag hover(nullptr, 1, SPoint(150, 0));
        hover.text1 = L"DRAGDROPSETCOLOR";
        std::unique_ptr<kShape> outline(a.CreateDropFeedback(hover));
        ASSERT_NE(outline, nullptr);
        viColor line;
        ASSERT_TRUE(outline->GetStyle().GetLineColor(line));
        EXPECT_EQ(line.GetColor(), 0x808080);
        EXPECT_EQ(outline->GetStyle().GetDrawnLineWeight(), c.expected);
    }
}

TEST(ArticulatedSymbol, ProjectionLineKeepsItsEndAndTakesArrowCommands)
{
    std::vector<kShape*> shapes = PointerParts();
    kArtic a(shapes);
    ASSERT_EQ(a.projectionPartId, 2);
    EXPECT_EQ(a.Qry_ProfileKind(), L"callout");
    SPoint end;
    ASSERT_TRUE(a.GetProjectionEnd(end));
    EXPECT_EQ(end, SPoint(450, 0));

    // Doubling the width about the centre moves the body, but the line is aimed back
    // at its old end.
    kCmdMachine m(nullptr);
    const int32_t w = symb::DimensionValue(a.Qry_DimensionString(), L"_width_");
    event_shapeAttrib dim(nullptr, L"SETDIMENSION", L"", L"_width_", L"Size", w * 2, 0, 0);
    a.Exec_Command(dim, m);
    EXPECT_EQ(m.CommandCount(), 1u);
    EXPECT_NEAR(symb::DimensionValue(a.Qry_DimensionString(), L"_width_"), w * 2, 2);
    ASSERT_TRUE(a.GetProjectionEnd(end));
    EXPECT_NEAR(end.x, 450, 2);
    EXPECT_NEAR(end.y, 0, 2);

    event_shapeAttrib style(nullptr, L"AR_STN", L"", L"", L"", 0, 0, 0);
    a.Exec_Command(style, m);
    EXPECT_EQ(dynamic_cast<kLnWrap&>(*a.GetProjectionPart()).Terminator.Style, 1);
    EXPECT_EQ(m.CommandCount(), 2u);

    // Ungroup: the symbol goes, each posed part comes back, and the shapes keep order.
    event_cmd ungroup(nullptr, 33356);
    {
        test_strings::ScopedStringTable table({{5554, L"T5554"}});
        a.Ntfy_event(ungroup, m);
    }
    EXPECT_EQ(m.CommandCount(), 2u + 1 + 2);
    EXPECT_EQ(m.Command(2)->GetDescription(), L"T5554");
}

TEST(ArticulatedSymbol, AMoveStartedOnOrBesideTheBodyKeepsTheProjectionsEnd)
{
    struct Case {
        const char* what;
        SPoint press;
        int keys;
        bool kept;
    } cases[] = {
        {"inside the body", SPoint(0, 0), 0, true},
        {"within three pixels of its edge", SPoint(53, 0), 0, true},
        {"well beside it", SPoint(60, 0), 0, false},
        {"inside, Ctrl held", SPoint(0, 0), KeyFlag::Ctrl, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<kShape*> shapes = PointerParts();
        kArtic a(shapes);
        ASSERT_GT(a.modelBounds.right, 49);
        ASSERT_LT(a.modelBounds.right, 53);
        kCmdMachine m(nullptr);
        event_mouse press(nullptr, MouseKind::Move, c.keys, c.press, c.press);
        ASSERT_NE(a.Ntfy_DragBegin(press), nullptr);
        const SPoint to(c.press.x, c.press.y + 200);
        a.DragTo(to);
        event_mouse up(nullptr, MouseKind::LeftUp, c.keys, to, to);
        a.Ntfy_DragEnd(up, m);
        SPoint end;
        ASSERT_TRUE(a.GetProjectionEnd(end));
        const SPoint want = c.kept ? SPoint(450, 0) : SPoint(450, 200);
        EXPECT_NEAR(end.x, want.x, 2);
        EXPECT_NEAR(end.y, want.y, 2);
    }
}

TEST(ArticulatedSymbol, TheProjectionsTipLinesUpWithItsPivotWhileDragged)
{
    struct Case {
        const char* what;
        SPoint pointer;
        int keys;
        SPoint tip;
    } cases[] = {
        {"two degrees off the horizontal", SPoint(300, 5), 0, SPoint(300, 0)},
        {"well off it", SPoint(300, 80), 0, SPoint(300, 80)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<kShape*> shapes = PointerParts();
        kArtic a(shapes);
        ASSERT_EQ(a.joints.size(), 2u);
        a.BeginJointDrag(1, a.joints[1]->posedPivot);
        kCmdMachine m(nullptr);
        event_mouse move(nullptr, MouseKind::Move, c.keys, c.pointer, SPoint(450, 0));
        a.Ntfy_DragMove(move, m);
        EXPECT_EQ(move.point, c.tip);
        EXPECT_NEAR(a.joints[1]->posedPivot.x, c.tip.x, 1);
        EXPECT_NEAR(a.joints[1]->posedPivot.y, c.tip.y, 1);
    }
}

// The drag outline is drawn inverted on the view's context: each step erases the last
// one and draws the new one; the release step leaves it off except for a rotation, whose
// outline the drag end takes away.
TEST(ArticulatedSymbol, DragStepsShowTheOutlineOnTheView)
{
    CDC image;
    ASSERT_TRUE(image.CreateImageDC(1, 1));
    FeedbackOverlay overlay;
    image.SetFeedbackOverlay(&overlay);
    const DgmScale pixels{1, 1, 1.0, 1};
    SDC sdc(&image, &pixels, 1);
    sdc.SetWorldWindow(RECT{0, 0, 800, 800}, SPoint(0, 0));
    kStyle look;
    FeedbackXorStyle(look);
    kStyleSelector inverted(sdc, look);
    kToolContext ctx;
    ctx.dc = &sdc;
    enum Drag { kMove, kRotate, kJoint };
    struct Case {
        const char* what;
        Drag drag;
        bool shownAfterRelease;
    } cases[] = {{"move", kMove, false}, {"rotation", kRotate, true}, {"joint: the arm's outline", kJoint, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        overlay.Clear();
        std::vector<kShape*> shapes{Box(0, 0, 100, 100, L"ArticPrimary"), Box(150, 0, 100, 10, L"Arm"),
                                    Marker(100, 0, L"ArticPrimary", L"Arm"), Marker(200, 0, L"Arm", nullptr)};
        kArtic a(shapes);
        SPoint press(0, 0);
        if (c.drag == kJoint) {
            press = a.joints[1]->posedPivot;
            a.BeginJointDrag(1, press);
        } else if (c.drag == kRotate) {
            std::vector<std::unique_ptr<CHandlePoint>> handles;
            a.BuildHandles(sdc, handles);
            ASSERT_EQ(handles.back()->index, kArtic::kRotateHandle);
            press = handles.back()->position;
            ASSERT_TRUE(a.Qry_HandleAt(press, sdc));
        } else {
            event_mouse down(&ctx, MouseKind::LeftDown, 0, press, press);
            ASSERT_NE(a.Ntfy_DragBegin(down), nullptr);
        }
        kCmdMachine m(nullptr);
        std::vector<FeedbackOverlay::Item> last;
        for (const SPoint to : {SPoint(40, 120), SPoint(-80, 160)}) {
            event_mouse move(&ctx, MouseKind::Move, 0, to, press);
            a.Ntfy_DragMove(move, m);
            EXPECT_FALSE(overlay.Empty());
            EXPECT_NE(overlay.Items(), last);
            last = overlay.Items();
        }
        event_mouse up(&ctx, MouseKind::LeftUp, 0, SPoint(-80, 160), press);
        a.Ntfy_DragMove(up, m);
        EXPECT_EQ(overlay.Items() == last, c.shownAfterRelease);
        EXPECT_EQ(overlay.Items().size(), c.shownAfterRelease ? last.size() : last.size() - 1);
    }
    // A move also shows the pointer line, stretched to the end it keeps: the box and the
    // line at the start place and at the new one.
    overlay.Clear();
    std::vector<kShape*> shapes = PointerParts();
    kArtic a(shapes);
    event_mouse down(&ctx, MouseKind::LeftDown, 0, SPoint(0, 0), SPoint(0, 0));
    ASSERT_NE(a.Ntfy_DragBegin(down), nullptr);
    kCmdMachine m(nullptr);
    event_mouse move(&ctx, MouseKind::Move, 0, SPoint(0, 200), SPoint(0, 0));
    a.Ntfy_DragMove(move, m);
    EXPECT_EQ(overlay.Items().size(), 4u);
}

TEST(ArticulatedSymbol, UngroupedLabelTakesTheTextInForceAndStatusTheTablesWord)
{
    kDrawing d(L"Scene", DgmScale(2, 2, 20.0, 100));
    kLayer* layer = d.AddLayer(L"Symbols");
    LOGFONTW font;
    InitDefaultLogFont(font);
    font.SetFaceName(L"Courier New");
    ksText layerText(font, 1, 1);
    layerText.IncludeBits |= 0x10;
    layer->GetStyle().EnsureTextStyleFrom(layerText);

    // The label box reads its position as " 5"; the symbol's own text sets no font.
    kCfWrap* labelBox = Box(0, -80, 80, 20);
    labelBox->SetProperty(12, L" 5");
    std::vector<kShape*> shapes{Box(0, 0, 100, 100, L"ArticPrimary"), labelBox};
    auto* a = new kArtic(shapes);
    auto own = std::make_unique<ksText>(font, 1, 1);
    own->IncludeBits &= uint8_t(~0x10);
    own->SetText(L"Unit 7");
    a->GetStyle().InsertAfter(std::move(own));
    const int32_t id = layer->AddShape(a, false);
    WorldRect box;
    double angle = 0;
    bool constrain = false;
    ASSERT_TRUE(a->GetLabelBox(box, angle, constrain));

    {
        test_strings::ScopedStringTable table({{5693, L" by "}});
        std::wstring status;
        a->AppendStatusText(status, d.GetScale());
        EXPECT_NE(status.find(L" by "), std::wstring::npos) << status;
    }

    kToolContext ctx;
    ctx.drawing = &d;
    kCmdMachine m(&d);
    m.PushId(uint32_t(layer->GetId()));
    m.PushId(uint32_t(id));
    event_cmd ungroup(&ctx, 33356);
    a->Ntfy_event(ungroup, m);
    ASSERT_TRUE(m.Execute(ctx));
    const kCfTxt* label = nullptr;
    for (kShape* s : layer->GetShapes().Shapes())
        if (auto* t = dynamic_cast<const kCfTxt*>(s))
            label = t;
    ASSERT_NE(label, nullptr);
    const auto* text = dynamic_cast<const ksText*>(const_cast<kCfTxt*>(label)->GetStyle().FindText());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->TheText, L"Unit 7");
    EXPECT_EQ(text->Font.FaceName(), L"Courier New");
    EXPECT_EQ(text->Font.lfHeight, -(box.top - box.bottom));
}

namespace {
struct ArticCanvas {
    CDC image;
    DgmScale pixels{1, 1, 1.0, 1};
    std::unique_ptr<SDC> dc;
    ArticCanvas(int w, int h)
    {
        image.CreateImageDC(w, h);
        dc = std::make_unique<SDC>(&image, &pixels, 1);
        dc->SetWorldWindow(RECT{0, 0, w, h}, SPoint());
    }
};

struct RecordingWindow : kViewWindow {
    std::vector<RECT> rects;
    void InvalidateDeviceRect(const RECT& r, bool) override { rects.push_back(r); }
};
} // namespace

// A size change repaints where the symbol was as well as where it is; the handle list
// goes whenever the size text did not already hold the value.
TEST(ArticulatedSymbol, SizeCommandRepaintsTheOldAreaAndDropsTheHandles)
{
    ArticCanvas canvas(1200, 1200);
    std::vector<kShape*> shapes{Box(300, -300, 100, 100, L"ArticPrimary"), Box(450, -300, 100, 10, L"Arm"),
                                Marker(400, -300, L"ArticPrimary", L"Arm")};
    kArtic a(shapes);
    RecordingWindow window;
    kToolContext ctx;
    ctx.window = &window;
    ctx.dc = canvas.dc.get();
    kCmdMachine m(nullptr);
    const WorldRect old = a.GetExtent(*canvas.dc, false);
    const int oldLeft = std::min(canvas.dc->WorldToDeviceX(old.left), canvas.dc->WorldToDeviceX(old.right));

    event_shapeAttrib narrow(&ctx, L"SETDIMENSION", L"", L"_width_", L"Size", 20, 0, 0);
    a.Exec_Command(narrow, m);
    ASSERT_EQ(m.CommandCount(), 1u);
    ASSERT_LT(a.GetExtent(*canvas.dc, false).right - a.GetExtent(*canvas.dc, false).left, 60);
    bool oldCovered = false;
    for (const RECT& r : window.rects)
        oldCovered = oldCovered || r.left <= oldLeft - 28;
    EXPECT_TRUE(oldCovered);

    struct Case {
        const wchar_t* key;
        int value;
        bool dropped;
    } cases[] = {
        {L"_rotation_", 0, true},   // already at 0 degrees
        {L"_depth_", 5, true},      // not a size key
        {L"_width_", symb::DimensionValue(a.Qry_DimensionString(), L"_width_"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        a.FindHitHandle(a.GetCenter(), canvas.dc.get());
        ASSERT_NE(a.GetStyle().FindHandleCache(), nullptr);
        event_shapeAttrib same(&ctx, L"SETDIMENSION", L"", c.key, L"Size", c.value, 0, 0);
        a.Exec_Command(same, m);
        EXPECT_EQ(m.CommandCount(), 1u);
        EXPECT_EQ(a.GetStyle().FindHandleCache() == nullptr, c.dropped);
    }
}

// Without merged painting each part paints once, in list order: a part marked to paint
// on top is not painted again over the parts after it.
TEST(ArticulatedSymbol, UnmergedPaintingPaintsEachPartOnce)
{
    auto filled = [](kCfWrap* b, COLORREF c) {
        b->GetStyle().SetFillColorRGB(c, 1, 0);
        return b;
    };
    for (bool merged : {false, true}) {
        SCOPED_TRACE(merged);
        ArticCanvas canvas(400, 400);
        kCfWrap* top = filled(Box(200, -200, 100, 100, L"Top"), RGB(255, 0, 0));
        kCfWrap* after = filled(Box(200, -200, 60, 60, L"After"), RGB(0, 0, 255));
        top->Exec_FlagSet(1, ArticFlag::PaintTop, true);
        std::vector<kShape*> shapes{filled(Box(50, -50, 20, 20, L"ArticPrimary"), RGB(0, 255, 0)), top, after,
                                    Marker(50, -50, L"ArticPrimary", L"Top"), Marker(50, -50, L"ArticPrimary", L"After")};
        kArtic a(shapes);
        a.Exec_FlagSet(1, ArticFlag::NoMergePaint, !merged);
        a.Draw(*canvas.dc);
        // World (x, y) is pixel (x, -y).
        EXPECT_EQ(canvas.image.GetImage()->GetPixel(200, 200), merged ? RGB(255, 0, 0) : RGB(0, 0, 255));
        EXPECT_EQ(canvas.image.GetImage()->GetPixel(200, 160), RGB(255, 0, 0));
    }
}

// Ungroup: without Shift each released part carries the symbol's style under its own
// settings (a blend fill turned solid); with Shift the posed styles stay. A label box
// drawn without a line is dropped and its text comes back as a text box.
TEST(ArticulatedSymbol, UngroupRebasesStylesUnlessShiftAndDropsTheBlankLabelBox)
{
    for (const bool shift : {false, true}) {
        SCOPED_TRACE(shift);
        kDrawing d(L"Scene", DgmScale(2, 2, 20.0, 100));
        kLayer* layer = d.AddLayer(L"Symbols");
        kCfWrap* arm = Box(150, 0, 100, 10, L"Arm");
        arm->GetStyle().SetLineColorRGB(RGB(0, 128, 0), 0);
        kCfWrap* labelBox = Box(0, -80, 80, 20);
        labelBox->SetProperty(12, L"5");
        labelBox->GetStyle().SetLineColorRGB(COLORREF(-1), 0);
        std::vector<kShape*> shapes{Box(0, 0, 100, 100, L"ArticPrimary"), arm, labelBox,
                                    Marker(100, 0, L"ArticPrimary", L"Arm")};
        auto* a = new kArtic(shapes);
        a->GetStyle().SetLineWeight(50);
        a->GetStyle().SetFillColorRGB(RGB(255, 0, 0), 21, 0);  // a gradient
        auto text = std::make_unique<ksText>();
        text->SetText(L"Unit 7");
        a->GetStyle().InsertAfter(std::move(text));
        const int32_t id = layer->AddShape(a, false);

        kToolContext ctx;
        ctx.drawing = &d;
        kCmdMachine m(&d);
        m.PushId(uint32_t(layer->GetId()));
        m.PushId(uint32_t(id));
        event_cmd ungroup(&ctx, 33356);
        ungroup.keyFlags = shift ? KeyFlag::Shift : 0;
        a->Ntfy_event(ungroup, m);
        ASSERT_TRUE(m.Execute(ctx));

        std::vector<kShape*> boxes;
        int textBoxes = 0;
        for (kShape* s : layer->GetShapes().Shapes()) {
            if (dynamic_cast<kCfTxt*>(s))
                ++textBoxes;
            else
                boxes.push_back(s);
        }
        EXPECT_EQ(textBoxes, 1);
        ASSERT_EQ(boxes.size(), 2u);  // the primary and the arm; the label box is gone
        kShape* released = nullptr;
        for (kShape* s : boxes)
            if (s->GetProperty(17) == L"Arm")
                released = s;
        ASSERT_NE(released, nullptr);
        viColor line;
        ASSERT_TRUE(released->GetStyle().GetLineColor(line));
        EXPECT_EQ(line.GetColor(), RGB(0, 128, 0));  // its own setting either way
        viColor fill;
        const bool hasFill = released->GetStyle().GetFillColor(fill);
        const auto* f = dynamic_cast<const ksFill*>(released->GetStyle().FindFill());
        if (shift) {
            EXPECT_FALSE(hasFill);  // the posed part sets no fill of its own
            EXPECT_NE(released->GetStyle().GetDrawnLineWeight(), 50);
        } else {
            ASSERT_TRUE(hasFill);
            EXPECT_EQ(fill.GetColor(), RGB(255, 0, 0));
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->Pattern, 1);
            EXPECT_EQ(released->GetStyle().GetDrawnLineWeight(), 50);
        }
    }
}

// SETDIMENSION: sizes count the line weight on both sides and keep within the drawing's
// smallest size and the largest one; rotations take whole degrees modulo 360; a turned
// symbol is resized along its own axes.
TEST(ArticulatedSymbol, SizeAndRotationCommandsKeepTheirLimits)
{
    kDrawing d(L"Scene", DgmScale(2, 2, 20.0, 100));  // feet, 100 units each: at least 4
    const struct {
        const wchar_t* key;
        int value;
        double turned;  // degrees before the command
        int width, height;
        double rotation;  // radians after
    } cases[] = {
        {L"_width_", 2, 0, 4 + 10, 100 + 10, 0},
        {L"_width_", 20000000, 0, 11430000 + 10, 100 + 10, 0},
        {L"_height_", 60, 0, 200 + 10, 60, 0},
        {L"_rotation_", 370, 0, 200 + 10, 100 + 10, 10 * 3.141592653589793 / 180},
        {L"_rotation_", -90, 0, 200 + 10, 100 + 10, -90 * 3.141592653589793 / 180},
        {L"_width_", 410, 30, 400 + 10, 100 + 10, 30 * 3.141592653589793 / 180},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_wstring(c.value) + c.key);
        std::vector<kShape*> shapes{Box(0, 0, 200, 100, L"ArticPrimary")};
        kArtic a(shapes);
        a.GetStyle().SetLineWeight(10);
        if (c.turned != 0)
            a.RotateAbout(c.turned * 3.141592653589793 / 180, a.GetCenter());
        kCmdMachine m(&d);
        event_shapeAttrib e(nullptr, L"SETDIMENSION", L"", c.key, L"Size", c.value, 0, 0);
        a.Exec_Command(e, m);
        EXPECT_EQ(m.CommandCount(), 1u);
        const std::wstring dims = a.Qry_DimensionString();
        EXPECT_NEAR(symb::DimensionValue(dims, L"_width_"), c.width, 2) << dims;
        EXPECT_NEAR(symb::DimensionValue(dims, L"_height_"), c.height, 2) << dims;
        // The box's turn is read back from whole-unit points.
        EXPECT_NEAR(NormalizeArticAngle(symb::DimensionValueDouble(dims, L"_rotation_")),
                    NormalizeArticAngle(c.rotation), 2e-3)
            << dims;
    }
}

// The label box's angle: upside-down angles turn by half a turn unless the box allows
// inverted text; a box that does not rotate its text reads 0.
TEST(ArticulatedSymbol, LabelBoxAngleNeverReadsUpsideDown)
{
    const double pi = 3.141592653589793;
    const struct {
        double angle;
        uint32_t flags;  // group 1
        double expected;
    } cases[] = {
        {0.5, 0, 0.5},
        {2.0, 0, 2.0 - pi},
        {4.0, 0, 4.0 - pi},
        {5.0, 0, 5.0},
        {2.0, 0x20, 2.0},   // inverted text allowed
        {2.0, 0x10, 0.0},   // text does not rotate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        auto* label = new kCfWrap(new cfRect(SPoint(0, -80), 80, 20, c.angle));
        label->SetProperty(12, L"5");
        if (c.flags)
            label->Exec_FlagSet(1, c.flags, true);
        std::vector<kShape*> shapes{Box(0, 0, 100, 100, L"ArticPrimary"), label};
        kArtic a(shapes);
        WorldRect box;
        double angle = -1;
        bool constrain = true;
        ASSERT_TRUE(a.GetLabelBox(box, angle, constrain));
        EXPECT_NEAR(angle, c.expected, 1e-2);  // the posed box lies on whole units
        EXPECT_FALSE(constrain);
    }
}
