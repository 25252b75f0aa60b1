// The crater: archives from the struct script (also with values that are no numbers),
// the derived lines, the label commands and keys, the line width bounds, handle drags
// in the ellipse's own frame, and where the labels go.
#include <numbers>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/support/string_table.h"
#include "core/vi_color.h"
#include "figures/wrap_test_support.h"
#include "lines/crater.h"
#include "shapes/handles.h"
#include "shapes/matrix.h"
#include "shapes/text_style.h"
#include "tests/support/archive_fixtures.h"

namespace {

using namespace archive_fixtures;

class CraterFixtures : public ScriptFixtures {
protected:
    static void SetUpTestSuite() { WriteFixtures("lines-img/write_fixtures.py"); }
};

TEST_F(CraterFixtures, ArchiveRoundTripsAndBadNumbersAreDropped)
{
    std::unique_ptr<kShape> s = Load(Bytes("crater"));
    auto* c = dynamic_cast<kCrater*>(s.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Ellipse.GetWidth(), 1000);
    EXPECT_EQ(c->Ellipse.GetHeight(), 600);
    EXPECT_EQ(c->Depth, 450.0);
    EXPECT_EQ(c->DimLineColor, 0x00FF00);
    EXPECT_EQ(c->DepthLineColor, -1);
    EXPECT_EQ(c->GetPartText(0), L"12 ft");
    EXPECT_EQ(c->GetPartText(2), L"3 ft");
    EXPECT_EQ(c->GetPartText(3), L"");
    EXPECT_EQ(c->GetPartColor(3), 0x1000000);
    // Stores back as read, but for the ellipse's trace gap (derived data).
    const auto stored = Store(*c), original = Bytes("crater");
    ASSERT_EQ(stored.size(), original.size());
    size_t differ = 0;
    for (size_t i = 0; i < stored.size(); ++i)
        differ += stored[i] != original[i];
    EXPECT_LE(differ, 8u);
    EXPECT_EQ(Store(*Load(stored)), stored);
    ASSERT_TRUE(c->Line(2));
    EXPECT_EQ(c->Line(2)->PtStart, SPoint(0, -450));
    EXPECT_EQ(c->Line(2)->PtStop, SPoint(0, 0));

    std::unique_ptr<kShape> n = Load(Bytes("crater_nan"));
    auto* bad = dynamic_cast<kCrater*>(n.get());
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->Theta1, kCrater::kDefaultTheta1);
    EXPECT_TRUE(std::isfinite(bad->Depth));
    EXPECT_TRUE(bad->Line(0) && bad->Line(2));
}

TEST(Crater, ToolDefaultsAndDerivedLines)
{
    auto c = kCrater::MakeForTool();
    c->FinishCreation();
    EXPECT_EQ(c->Depth, 750.0);
    EXPECT_EQ(c->Line(2)->PtStart, SPoint(0, -750));  // straight down
    EXPECT_EQ(c->Line(0)->PtStart, c->PointAt(165 * std::numbers::pi / 180));
    EXPECT_EQ(c->Line(0)->PtStop, c->PointAt(345 * std::numbers::pi / 180));
    EXPECT_EQ(c->Line(1)->PtStart, c->PointAt(75 * std::numbers::pi / 180));
    EXPECT_EQ(c->GetText(), L"*");
    EXPECT_FALSE(c->Qry_CanRotate());
    EXPECT_FALSE(c->Qry_CommandEnabled(33350));
    // A zero-size ellipse has no lines.
    kCrater empty;
    EXPECT_EQ(empty.Line(0), nullptr);
    EXPECT_TRUE(empty.Handles(1.0).size() == 5);  // four bars and the rotation handle
    // Scaling by 1 changes nothing; by 2 doubles the depth.
    const auto before = Store(*c);
    c->Scale(1.0);
    EXPECT_EQ(Store(*c), before);
    c->Scale(2.0);
    EXPECT_EQ(c->Depth, 1500.0);
    EXPECT_EQ(c->Ellipse.GetWidth(), 2000);
}

TEST(Crater, LabelWordsKeysAndColours)
{
    wtDrawing d;
    kToolContext ctx;
    auto* c = kCrater::MakeForTool().release();
    d.Shapes().AddTail(c);
    kCmdMachine m(&d);
    m.PushId(1);
    m.PushId(uint32_t(c->GetId()));
    EXPECT_EQ(kCrater::MaxLabelLength(), 10);
    event_shapeAttrib set(&ctx, L"SETCUSTOMTEXT", L"", L"0123456789abc", L"", 1, 0, 0);
    {
        test_strings::ScopedStringTable table({{5532, L"T5532"}});
        c->Exec_Command(set, m);
    }
    EXPECT_EQ(c->Labels[1], L"0123456789");
    // The property bar reads the labels as the shape's custom texts.
    EXPECT_EQ(static_cast<const kShape&>(*c).GetCustomText(1), L"0123456789");
    EXPECT_EQ(m.CommandCount(), 1u);
    EXPECT_EQ(m.GetDescription(), L"T5532");  // the step is named by the table in use
    c->Exec_Command(set, m);  // unchanged: nothing recorded
    EXPECT_EQ(m.CommandCount(), 1u);
    // A typed character starts label 0 on a fresh crater, then goes to the base.
    event_keyboard key(&ctx, 1, L'7', 1, 0);
    c->Ntfy_keyboard(key, m);
    EXPECT_EQ(c->Labels[0], L"7");
    EXPECT_TRUE(c->Qry_Flag(1, kCrater::TypedFirstLabel));
    event_keyboard again(&ctx, 1, L'8', 1, 0);
    c->Ntfy_keyboard(again, m);
    EXPECT_EQ(c->Labels[0], L"7");
    // Colours by part.
    event_shapeAttrib colour(&ctx, L"CUSTOMCOLORSET", L"", L"", L"", 0x123456, 2, 0);
    c->Exec_Command(colour, m);
    EXPECT_EQ(c->DepthLineColor, 0x123456);
    const size_t n = m.CommandCount();
    c->Exec_Command(colour, m);
    EXPECT_EQ(m.CommandCount(), n);
    // Width bounds are half an inch and ten inches (the first unit word) on the
    // drawing's scale of 100 units a foot.
    event_shapeAttrib wide(&ctx, L"LINEWIDTH", L"", L"", L"", 60000, 0, 0);
    c->Exec_Command(wide, m);
    EXPECT_NEAR(c->GetStyle().GetDrawnLineWeight(), 1000 / 12.0, 1);
    event_shapeAttrib thin(&ctx, L"LINEWIDTH", L"", L"", L"", 0, 0, 0);
    c->Exec_Command(thin, m);
    EXPECT_NEAR(c->GetStyle().GetDrawnLineWeight(), 50 / 12.0, 1);
}

class EditorUi : public kCraterUi {
public:
    std::wstring seen;
    kCraterUi* previous = SetCraterUi(this);
    ~EditorUi() override { SetCraterUi(previous); }
    bool EditLabel(kToolContext&, const SPoint&, std::wstring& text, int maxLength) override
    {
        seen = text;
        text = L"edited" + std::to_wstring(maxLength);
        return true;
    }
};

TEST(Crater, DoubleClickEditsTheNearestLinesLabel)
{
    EditorUi ui;
    wtDrawing d;
    kToolContext ctx;
    auto* c = new kCrater(WorldRect{-500, 300, 500, -300}, 450.0);
    d.Shapes().AddTail(c);
    c->Labels = {L"a", L"b", L"c"};
    kCmdMachine m(&d);
    event_mouse near(&ctx, MouseKind::LeftDouble, 0, SPoint(5, -400), SPoint());
    c->Ntfy_mouse(near, m);
    EXPECT_EQ(ui.seen, L"c");
    EXPECT_EQ(c->Labels[2], L"edited10");
}

TEST(Crater, HandleDragsWorkInTheEllipsesFrame)
{
    for (double rot : {0.0, 0.5}) {
        SCOPED_TRACE(rot);
        kCrater c(WorldRect{-1000, 400, 1000, -400}, 300.0);
        c.RotateAbout(rot, SPoint(0, 0));
        const SPoint mouse(700, 900);
        c.DragLineHandle(2, mouse);
        // The line starts where the ray from the centre through the mouse meets the rim.
        const SPoint s = c.Line(0)->PtStart;
        const double ray = std::atan2(mouse.y, mouse.x), got = std::atan2(s.y, s.x);
        EXPECT_NEAR(got, ray, 0.01);
        c.DragLineHandle(4, SPoint(0, -800));
        EXPECT_EQ(c.Depth, 800.0);
        EXPECT_EQ(c.Line(2)->PtStart, SPoint(0, -800));
    }
    EXPECT_EQ(kCrater::DirectionCursorId(0.0), 4701);
    EXPECT_EQ(kCrater::DirectionCursorId(std::numbers::pi / 2), 4707);
    EXPECT_EQ(kCrater::DirectionCursorId(3 * std::numbers::pi / 2), 4707);
    EXPECT_EQ(kCrater::DirectionCursorId(8 * std::numbers::pi / 180), 4702);
}

TEST(Crater, LabelsOnTheLeftExtendLeftwards)
{
    wtCanvas canvas(400, 400);
    auto c = kCrater::MakeForTool();
    c->FinishCreation();
    c->Theta1 = 165 * std::numbers::pi / 180;
    c->Theta2 = 15 * std::numbers::pi / 180;
    c->RebuildLines();
    auto left = c->LabelRect(*canvas.dc, 0), right = c->LabelRect(*canvas.dc, 1);
    ASSERT_TRUE(left && right);
    EXPECT_LT(left->left, c->PointAt(c->Theta1).x - 5);
    EXPECT_GT(right->right, c->PointAt(c->Theta2).x + 5);
    auto depth = c->LabelRect(*canvas.dc, 2);
    ASSERT_TRUE(depth);
    EXPECT_LT(depth->top, -750);  // below the depth line's end
}

// A forced extent holds every label's box, an empty label's measured as "A"; the cached
// extent holds only the boxes of labels drawn.
TEST(Crater, ForcedExtentHoldsEveryLabelsBox)
{
    wtCanvas canvas(400, 400);
    auto c = kCrater::MakeForTool();
    c->FinishCreation();
    const WorldRect forced = c->GetExtent(*canvas.dc, true);
    for (int i = 0; i < 3; ++i) {
        auto r = c->LabelRect(*canvas.dc, i);
        ASSERT_TRUE(r) << i;
        EXPECT_LE(forced.left, r->left) << i;
        EXPECT_GE(forced.right, r->right) << i;
        EXPECT_GE(forced.top, r->top) << i;
        EXPECT_LE(forced.bottom, r->bottom) << i;
    }
    EXPECT_NE(forced, c->GetBounds());
    EXPECT_EQ(c->GetExtent(*canvas.dc, false), c->GetBounds());
    kCrater bare(WorldRect{-500, 500, 500, -500}, 300.0);
    EXPECT_EQ(bare.GetExtent(*canvas.dc, true), bare.GetBounds());
}

// The labels are drawn by the shape's text element (its font, colour and layout), which
// keeps the last label drawn; a crater without a text element draws no labels.
TEST(Crater, LabelsAreDrawnByTheTextElement)
{
    wtCanvas canvas(400, 400);
    auto c = kCrater::MakeForTool();
    c->FinishCreation();
    c->Labels = {L"12 ft", L"", L"4 ft"};
    auto* text = dynamic_cast<ksText*>(c->GetStyle().FindText());
    ASSERT_TRUE(text);
    c->Draw(*canvas.dc);
    EXPECT_EQ(text->TheText, L"4 ft");
    ASSERT_TRUE(text->GetLayout());
    EXPECT_EQ(text->GetLayout()->lines, std::vector<std::wstring>{L"4 ft"});
    EXPECT_EQ(c->GetText(), L"4 ft");
    EXPECT_NE(c->GetBoundsWithLabels(), c->GetBounds());
    kCrater bare(WorldRect{-500, 500, 500, -500}, 300.0);
    bare.Labels = {L"12 ft", L"8 ft", L"4 ft"};
    bare.Draw(*canvas.dc);
    EXPECT_EQ(bare.GetBoundsWithLabels(), bare.GetBounds());
}

TEST(Crater, MaxLabelLengthFromToolXml)
{
    struct Case {
        const wchar_t* xml;
        int want;
    } cases[] = {
        {L"", 10},
        {L"<tools><class label='kCrater'><item maxlength='4'/></class></tools>", 4},
        {L"<tools><class label=\"KCRATER\"><item name='x'/><item maxLength=\"7\"/></class></tools>", 7},
        {L"<tools><class label='kLine'><item maxlength='4'/></class></tools>", 10},
        {L"<tools><class label='kcrater'><item maxlength='0'/></class></tools>", 10},
        {L"<class label='kcrater'><item maxlength='3'", 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kCrater::ParseMaxLabelLength(c.xml), c.want) << c.xml;
}

} // namespace

namespace {

TEST(Crater, CreationGestureAndHandleDrags)
{
    wtUi ui;
    wtCanvas canvas(400, 400);
    kToolContext ctx;
    ctx.dc = canvas.dc.get();
    kCrater c;
    kCmdMachine* none = nullptr;
    event_mouse down(&ctx, MouseKind::LeftDown, 1, SPoint(100, -100), SPoint(100, -100));
    event_mouse move(&ctx, MouseKind::Move, 1, SPoint(300, -220), SPoint(100, -100));
    event_mouse up(&ctx, MouseKind::LeftUp, 0, SPoint(300, -220), SPoint(300, -220));
    EXPECT_EQ(c.Ntfy_CreateMouse(down, none), 0);
    EXPECT_EQ(ctx.cursor, uintptr_t(4117));  // the default shape cursor while the rim is dragged out
    EXPECT_EQ(c.Ntfy_CreateMouse(move, none), 0);
    const int done = c.Ntfy_CreateMouse(up, none);
    EXPECT_NE(done, 0);
    if (done == 2) {
        EXPECT_EQ(c.Depth, double(int64_t(c.Ellipse.GetHeight()) * 3 / 4));
        EXPECT_TRUE(c.Line(2));
    }
    // The depth handle stretches the depth line; the rotation handle turns the crater.
    kCrater k(WorldRect{100, -100, 300, -220}, 50.0);
    const SPoint centre = k.GetCenter();
    ASSERT_TRUE(k.Qry_HandleHit(k.Line(2)->PtStart, *canvas.dc));
    k.DragTo(SPoint(centre.x, centre.y - 90));
    EXPECT_EQ(k.Depth, 90.0);
    wtDrawing d;
    kCmdMachine m(&d);
    event_mouse end(&ctx, MouseKind::LeftUp, 0, SPoint(centre.x, centre.y - 90), SPoint());
    k.Ntfy_DragEnd(end, m);
    const auto handles = k.Handles(canvas.dc->GetWorldPerPixel());
    const auto rot = std::find_if(handles.begin(), handles.end(), [](const auto& h) { return h.id == 1; });
    ASSERT_NE(rot, handles.end());
    ASSERT_TRUE(k.Qry_HandleHit(rot->at, *canvas.dc));
    k.DragTo(SPoint(centre.x, centre.y + 100));  // a quarter turn counter-clockwise
    EXPECT_NEAR(k.Ellipse.GetRotation(), std::numbers::pi / 2, 0.02);
    k.DragTo(SPoint(centre.x + 100, centre.y));  // back: from the snapshot, not cumulative
    EXPECT_NEAR(k.Ellipse.GetRotation(), 0.0, 0.02);
}

} // namespace

namespace {

// The depth line is drawn in its own colour with line pattern 2, whatever the weight:
// a hairline as well as a wide line shows gaps along it.
TEST(Crater, DepthLineIsDrawnBroken)
{
    for (int weight : {0, 4}) {
        wtCanvas canvas(400, 400);
        kCrater c(WorldRect{100, -100, 300, -300}, 150.0);  // depth line (200,-350) to the centre
        c.DepthLineColor = 0x00FF00;
        c.GetStyle().SetLineWeight(uint16_t(weight));
        c.Draw(*canvas.dc);
        int on = 0, runs = 0;
        bool previous = false;
        for (int y = 205; y <= 350; ++y) {
            bool hit = false;
            for (int x = 196; x <= 204; ++x)
                hit = hit || canvas.Px(x, y) == 0x00FF00;
            on += hit;
            runs += hit && !previous;
            previous = hit;
        }
        EXPECT_GT(on, 20) << weight;
        EXPECT_GT(runs, 2) << weight;
    }
}

} // namespace

namespace {

// A press takes a handle only inside the box its handle shows (the handle radius), the
// box the cursor answers for: 5 pixels off a radius-3 handle is no handle.
TEST(Crater, HandlesAreTakenInsideTheirBoxes)
{
    const int radius = HandleRadius();
    SetHandleRadius(3);
    wtCanvas canvas(400, 400);
    struct Case {
        int dx, dy;
        bool taken;
    } cases[] = {{0, 0, true}, {3, -3, true}, {5, 0, false}, {0, -5, false}};
    for (const Case& k : cases) {
        kCrater c(WorldRect{100, -100, 300, -220}, 30.0);  // depth end well inside the rim
        const SPoint depthEnd = c.Line(2)->PtStart;
        EXPECT_EQ(c.Qry_HandleHit(SPoint(depthEnd.x + k.dx, depthEnd.y + k.dy), *canvas.dc), k.taken)
            << k.dx << "," << k.dy;
    }
    SetHandleRadius(radius);
}

} // namespace
