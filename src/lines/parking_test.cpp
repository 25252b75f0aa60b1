// Parking stalls: the layout along the line, the style cycle and length minimum with
// undo, the rotation shown, the angle handle's snap, mirrors that turn the stalls
// over, and the archive.
#include <numbers>
#include <gtest/gtest.h>

#include <cmath>

#include "figures/wrap_test_support.h"
#include "lines/parking.h"
#include "shapes/cmd.h"
#include "shapes/dgm_scale.h"
#include "shapes/handles.h"
#include "shapes/matrix.h"
#include "shapes/style_elements.h"

namespace {


TEST(Parking, StallsEveryWidthAndTheBaseLineUpToTheLast)
{
    struct Case {
        int32_t length, width;
        std::vector<int32_t> bases;
    } cases[] = {
        {100, 30, {0, 30, 60, 90}},
        {29, 30, {}},
        {60, 30, {0, 30, 60}},
        {100, 0, {}},
        {100, -5, {}},
    };
    for (const Case& c : cases) {
        kLnParking p(SPoint(0, 0), SPoint(c.length, 0), c.width, 50, SPoint(0, 0));
        std::vector<int32_t> bases;
        for (const olLn& s : p.StallLines) {
            bases.push_back(s.PtStart.x);
            EXPECT_EQ(s.PtStop, SPoint(s.PtStart.x, 50));  // square, on the left
        }
        EXPECT_EQ(bases, c.bases) << c.length << " " << c.width;
    }
    // A huge line with a tiny width stops at the cap.
    kLnParking huge(SPoint(0, 0), SPoint(2000000000, 0), 1, 5, SPoint(0, 0));
    EXPECT_EQ(int64_t(huge.StallLines.size()), kLnParking::kMaxStalls);
}

TEST(Parking, RotationShownAwayFromSquare)
{
    kLnParking p(SPoint(0, 0), SPoint(100, 0), 30, 50, SPoint(0, 0));
    struct Case {
        double degrees;
        int shown;
    } cases[] = {{60, 30}, {120, 30}, {90, 0}, {270, 0}, {180, 90}, {200, 70}, {300, 30}, {0, 0}};
    for (const Case& c : cases) {
        p.StallAngle = c.degrees * std::numbers::pi / 180;
        EXPECT_EQ(p.StallRotationDegrees(), c.shown) << c.degrees;
    }
    p.StallAngle = 60 * std::numbers::pi / 180;
    std::wstring status;
    p.AppendStatusText(status, DgmScale(2, 2, 48.0, 100));
    EXPECT_NE(status.find(L"Stall Rotation: 30"), std::wstring::npos);
}

struct ParkingCommands : ::testing::Test {
    wtDrawing d;  // feet, 100 units a foot
    kToolContext ctx;
    wtUi ui;
    int32_t id = 0;

    ParkingCommands()
    {
        ctx.drawing = &d;
        id = d.Shapes().AddTail(new kLnParking(SPoint(0, 0), SPoint(5000, 0), 900, 1800, SPoint(0, 0)));
    }
    kLnParking& Shape()
    {
        kShape* s = nullptr;
        d.Shapes().Lookup(id, s);
        return *dynamic_cast<kLnParking*>(s);
    }
    void Run(const wchar_t* word, int value)
    {
        const ShapeMemBlock before = d.Bytes();
        kCmdMachine m(&d);
        m.PushId(1);
        m.PushId(uint32_t(id));
        event_shapeAttrib e(&ctx, word, L"", L"", L"", value, 0, 0);
        Shape().Exec_Command(e, m);
        ASSERT_EQ(m.CommandCount(), 1);
        ASSERT_TRUE(m.Execute(ctx));
        const ShapeMemBlock after = d.Bytes();
        m.Undo(ctx);
        EXPECT_EQ(d.Bytes(), before);
        ASSERT_TRUE(m.Execute(ctx));
        EXPECT_EQ(d.Bytes(), after);
    }
};

TEST_F(ParkingCommands, StyleCycleAndMinimumLength)
{
    struct Step {
        const wchar_t* word;
        int value;
        uint8_t style;
        int32_t width, length;
    } steps[] = {
        {L"NEXTSTALLSTYLE", 0, 1, 1800, 900},
        {L"NEXTSTALLSTYLE", 0, 2, 1800, 900},
        {L"NEXTSTALLSTYLE", 0, 0, 900, 1800},
        {L"STALLLENGTHCHANGE", 50, 0, 900, 100},  // six inches: one foot instead
        {L"STALLWIDTHCHANGE", 1000, 0, 1000, 100},
    };
    for (const Step& s : steps) {
        Run(s.word, s.value);
        EXPECT_EQ(Shape().StallStyle, s.style);
        EXPECT_EQ(Shape().StallWidth, s.width);
        EXPECT_EQ(Shape().StallLength, s.length);
        EXPECT_EQ(Shape().StallLines.size(), size_t(5000 / s.width + 1));
    }
}

TEST(Parking, AngleHandleSnapsToSquare)
{
    wtCanvas canvas(400, 400);
    kLnParking p(SPoint(0, 0), SPoint(200, 0), 50, 100, SPoint(0, 0));
    p.StallAngle = 60 * std::numbers::pi / 180;
    p.LayoutStalls();
    const SPoint handle = p.MidStallEnd();
    ASSERT_TRUE(p.Qry_HandleHit(handle, *canvas.dc));
    // 2 degrees off square (within the default 3): square.
    const double a = (90 + 2) * std::numbers::pi / 180;
    p.DragTo(SPoint(100 + int32_t(std::lround(100 * std::cos(a))), int32_t(std::lround(100 * std::sin(a)))));
    EXPECT_DOUBLE_EQ(p.StallAngle, std::numbers::pi / 2);
    p.DragTo(SPoint(200, 100));
    EXPECT_NEAR(p.StallAngle, std::numbers::pi / 4, 1e-9);
    // 2 degrees short of a full turn snaps to the full turn, which is kept as such.
    const double b = (360 - 2) * std::numbers::pi / 180;
    p.DragTo(SPoint(100 + int32_t(std::lround(1000 * std::cos(b))), int32_t(std::lround(1000 * std::sin(b)))));
    EXPECT_DOUBLE_EQ(p.StallAngle, 2 * std::numbers::pi);
    EXPECT_EQ(p.StallLines.front().PtStop, SPoint(100, 0));
}

// The tool's rubber band shows the stalls of the line being stretched; each step's
// erase takes away exactly what the step before drew (XOR on white: black marks).
TEST(Parking, CreationBandShowsTheStalls)
{
    wtCanvas canvas(400, 400);
    kLnParking p(SPoint(0, 0), SPoint(5, 0), 100, 80, SPoint(0, 0));
    kToolContext ctx;
    ctx.dc = canvas.dc.get();
    event_mouse first(&ctx, MouseKind::Move, 0x1, {220, -300}, {50, -300});
    ASSERT_EQ(p.Ntfy_CreateMouse(first, nullptr), 0);
    event_mouse second(&ctx, MouseKind::Move, 0x1, {300, -300}, {50, -300});
    ASSERT_EQ(p.Ntfy_CreateMouse(second, nullptr), 0);
    ASSERT_EQ(p.StallLines.size(), 3u);
    const COLORREF black = RGB(0, 0, 0), white = RGB(0xFF, 0xFF, 0xFF);
    for (int x : {50, 150, 250})
        EXPECT_EQ(canvas.Px(x, 260), black) << x;
    EXPECT_EQ(canvas.Px(200, 260), white);
    EXPECT_EQ(canvas.Px(280, 300), black);  // the base line
}

// A right click or Escape during the drag abandons it: the band's stalls are erased and
// the window gets the mouse back.
TEST(Parking, AbandonedBandIsErasedAndReleasesTheMouse)
{
    struct Window : kViewWindow {
        int captures = 0, releases = 0;
        void InvalidateDeviceRect(const RECT&, bool) override {}
        void CaptureMouse() override { ++captures; }
        void ReleaseMouse() override { ++releases; }
    };
    for (int kind : {int(MouseKind::RightUp), 23}) {
        SCOPED_TRACE(kind);
        wtCanvas canvas(400, 400);
        Window window;
        kLnParking p(SPoint(0, 0), SPoint(5, 0), 100, 80, SPoint(0, 0));
        kToolContext ctx;
        ctx.dc = canvas.dc.get();
        ctx.window = &window;
        event_mouse first(&ctx, MouseKind::Move, 0x1, {220, -300}, {50, -300});
        ASSERT_EQ(p.Ntfy_CreateMouse(first, nullptr), 0);
        event_mouse second(&ctx, MouseKind::Move, 0x1, {300, -300}, {50, -300});
        ASSERT_EQ(p.Ntfy_CreateMouse(second, nullptr), 0);
        ASSERT_EQ(canvas.Px(150, 260), RGB(0, 0, 0));
        event_mouse abandon(&ctx, kind, 0, {300, -300}, {50, -300});
        EXPECT_EQ(p.Ntfy_CreateMouse(abandon, nullptr), 1);
        EXPECT_EQ(window.captures, 1);
        EXPECT_EQ(window.releases, 1);
        for (int x : {50, 150, 250, 280})
            for (int y : {260, 300})
                EXPECT_EQ(canvas.Px(x, y), RGB(0xFF, 0xFF, 0xFF)) << x << "," << y;
    }
}

TEST(Parking, MirrorsTurnTheStallsOver)
{
    auto check = [](kLnParking& p, int side) {
        ASSERT_FALSE(p.StallLines.empty());
        for (const olLn& s : p.StallLines)
            EXPECT_EQ((s.PtStop.y > s.PtStart.y ? 1 : -1), side);
    };
    kLnParking p(SPoint(0, 0), SPoint(300, 0), 100, 80, SPoint(0, 0));
    check(p, 1);
    p.MirrorAboutHorizontal(0);
    check(p, -1);
    p.MirrorAboutVertical(150);  // the line runs backwards now; the stalls stay below
    check(p, -1);

    kLnParking q(SPoint(0, 0), SPoint(300, 0), 100, 80, SPoint(0, 0));
    Matrix flip;
    flip.Reset3x3(0);
    flip.At(0, 0) = 1;
    flip.At(1, 1) = -1;
    flip.At(2, 2) = 1;
    q.Transform(flip);
    check(q, -1);
    EXPECT_EQ(q.StallLength, 80);
    EXPECT_EQ(q.StallWidth, 100);
}

TEST(Parking, ArchiveAndClone)
{
    kLnParking p(SPoint(0, 0), SPoint(1000, 0), 250, 400, SPoint(0, 0));
    p.StallStyle = 2;
    p.StallAngle = 1.0;
    p.LayoutStalls();
    auto bytes = SaveObjectToMemory(p);
    std::unique_ptr<kShape> back = LoadObjectFromMemory(bytes.get());
    auto* q = dynamic_cast<kLnParking*>(back.get());
    ASSERT_TRUE(q);
    EXPECT_EQ(q->StallLines.size(), p.StallLines.size());
    EXPECT_EQ(q->StallStyle, 2);
    EXPECT_EQ(*SaveObjectToMemory(*q), *bytes);
    std::unique_ptr<kShape> c(p.Clone());
    EXPECT_EQ(*SaveObjectToMemory(*c), *bytes);

    // Style 2 draws T marks: nothing to check but that it draws without fault.
    wtCanvas canvas(100, 100);
    p.Draw(*canvas.dc);
}

} // namespace
