// The broadcasts a drawing handles itself and hands down to its layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "drawing/drawing.h"
#include "drawing/drawing_event_kinds.h"
#include "drawing/drawing_test_kinds.h"
#include "shapes/drawing_context.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"
#include "shapes/style.h"
#include "shapes/text_style.h"

namespace {

// Checks how a drawing answers broadcasts: which it keeps to itself, which reach its layers, and
// what it changes on the way. Listener is a layer that notes the code, drawing and tool context it
// was handed, then lets kLayer carry on as usual. The tests put it into a drawing, send a code
// directly or run a command, and compare its notes with the drawing's properties or scale. The
// rescale tests also lower a process-wide coordinate limit, which local guard objects put back.
class Listener : public kLayer {
public:
    using kLayer::kLayer;
    std::vector<std::wstring> codes;
    kDrawingServices* seen = nullptr;
    kToolContext* window = nullptr;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override
    {
        codes.push_back(code);
        seen = record.drawing;
        window = record.toolContext;
        kLayer::Ntfy_Broadcast(code, argument, record);
    }
};

TEST(DrawingBroadcast, FileNameCommandStopsAtTheDrawing)
{
    kDrawing d(L"Scene", DgmScale(2, 2, 20.0, 100));
    auto* l = new Listener(L"Symbols");
    d.Layers().AddTail(l);
    // The command name matches in either case, and a semicolon or a line break can separate the
    // fields. A missing Value still counts as handled and stores an empty string.
    struct {
        const wchar_t* code;
        const wchar_t* fileName;  // null: handed down
    } cases[] = {
        {L"Cmd=FileName;Value=case.qlms;", L"case.qlms"},
        {L"Cmd=filename\r\nValue=x", L"x"},
        {L"Cmd=FileName", L""},
        {L"Cmd=Other;Value=y", nullptr},
        {L"RECALC", nullptr},
    };
    for (const auto& c : cases) {
        // A marker unlike any expected result, so a property left alone can be told from one set
        // to the empty string.
        d.SetProperty(9, L"before");
        l->codes.clear();
        kBroadcastResources record;
        d.Ntfy_Broadcast(c.code, L"", record);
        if (c.fileName) {
            EXPECT_EQ(d.GetProperty(9), c.fileName) << c.code;
            EXPECT_TRUE(l->codes.empty()) << c.code;
        } else {
            EXPECT_EQ(d.GetProperty(9), L"before") << c.code;
            EXPECT_EQ(l->codes.size(), 1u) << c.code;
            EXPECT_EQ(l->seen, &d);
            // The layer saw the drawing in the record, yet the caller's record holds null again
            // after the call.
            EXPECT_EQ(record.drawing, nullptr);
        }
    }
}

TEST(DrawingBroadcast, TextHeightCommandsCarryTheirWindowDown)
{
    kDrawing d(L"Scene", DgmScale(2, 2, 20.0, 100));
    auto* l = new Listener(L"Symbols");
    d.Layers().AddTail(l);
    kToolContext context;
    for (int32_t command : {kCmdGlobalTextAdjust::kLarger, kCmdGlobalTextAdjust::kSmaller}) {
        // Cleared for both commands, so the pointer left by the first cannot satisfy the check on
        // the second.
        l->window = nullptr;
        kCmdGlobalTextAdjust step(&d, {}, command);
        step.Execute(context);
        // The list of codes is not cleared between the commands, so the newest entry is the one to
        // look at.
        ASSERT_EQ(l->codes.back(), L"TxtSize") << command;
        EXPECT_EQ(l->window, &context) << command;
    }
}

TEST(DrawingBroadcast, UpgradeValidateAndGuids)
{
    kDrawing d(L"Scene One", DgmScale(2, 2, 20.0, 100));
    d.SetProperty(18, L"Group A");
    d.SetProperty(79, L"Outline");
    kBroadcastResources record;
    // Moves values as well as clearing them: the name is copied to 1015 and property 18 goes to
    // 77, after which 18 and 79 are empty.
    d.Ntfy_Broadcast(L"DOCUPGRADE_VER_126", L"7", record);
    EXPECT_EQ(d.GetProperty(1015), L"Scene One");
    EXPECT_EQ(d.GetProperty(77), L"Group A");
    EXPECT_TRUE(d.GetProperty(18).empty());
    EXPECT_TRUE(d.GetProperty(79).empty());
    // Set after the first upgrade, so the second has something to clear. The same call must leave
    // 1015 as it was.
    d.SetProperty(1003, L"In Set");
    d.Ntfy_Broadcast(L"DOCUPGRADE_VER_126", L"1", record);
    EXPECT_EQ(d.GetProperty(1015), L"Scene One");
    EXPECT_TRUE(d.GetProperty(1003).empty());

    XmlCursor issues;
    issues.SetDoc(L"<Issues/>");
    // Steps inside the root element before the cursor is handed over, so that issues are added
    // within it.
    issues.FindElem();
    issues.IntoElem();
    record.issues = &issues;
    // Prepares the state for both issues before a single broadcast. Both texts are then expected
    // in one document, so validation must not stop at the first.
    d.SetProperty(82, L"1");
    d.DrawingFlags |= 0x2;
    d.SetProperty(77, L"");
    d.SetProperty(1003, std::wstring(36, L'n'));
    d.Ntfy_Broadcast(L"FORM_VALIDATE_PROPERTIES", L"", record);
    const std::wstring doc = issues.GetDoc();
    EXPECT_NE(doc.find(L"display in Case Manager"), std::wstring::npos);
    EXPECT_NE(doc.find(L"name is too long"), std::wstring::npos);

    std::map<std::wstring, std::wstring> map;
    record.guidMap = &map;
    // The name is still "Scene One" here, which is not a GUID, so nothing may be entered in the
    // map.
    d.Ntfy_Broadcast(L"GUIDS_PRE_REPLACE", L"", record);
    EXPECT_TRUE(map.empty());
    const std::wstring guid = L"0a1b2c3d-0000-1111-2222-333344445555";
    d.SetName(guid);
    d.Ntfy_Broadcast(L"GUIDS_PRE_REPLACE", L"", record);
    // An assertion that ends the test, because begin() may not be dereferenced on an empty map.
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first, guid);
    // Only the length of the replacement is checked: 32 digits and 4 hyphens make 36.
    EXPECT_EQ(map.begin()->second.size(), 36u);
}

} // namespace

TEST(DrawingBroadcast, TextHeightFixUsesTheDrawingsOwnScale)
{
    // Point heights of the drawing's own font become world units on a one-to-one
    // drawing; other scales keep them.
    for (auto [scale, want] : {std::pair{DgmScale(), 96}, std::pair{DgmScale(2, 2, 20.0, 100), -1440}}) {
        kDrawing d(L"Scene", scale);
        LOGFONTW lf{};
        lf.lfHeight = -1440;
        // The returned text entry is kept, so the height can be read from the same object after
        // the broadcast.
        ksText* t = d.GetStyle().FindOrAddText(lf, 0, 0);
        t->SetFont(lf);
        kBroadcastResources record;
        d.Ntfy_Broadcast(L"FIX_TEXT_HEIGHT", L"", record);
        // On the one-to-one scale -1440 becomes 96, changing sign as well as size. The other scale
        // expects the height it started with.
        EXPECT_EQ(t->Font.lfHeight, scale.IsOneToOne() ? want : -1440);
        EXPECT_EQ(record.drawing, nullptr);
    }
}

// An action that leaves a drawing wider than the coordinate limit shrinks its scale the
// way every rescale does: the shapes hear "SCALE_POST_CHANGE" with the drawing's scale.
TEST(DrawingBroadcast, RescaleOfAnOversizedDrawingIsBroadcast)
{
    CmdSettings().coordinateMax = 1000;
    // The limit is shared by the whole process. A failed ASSERT returns from the test at once, and
    // the destructor still resets the limit to its default for later tests.
    struct Restore {
        ~Restore() { CmdSettings().coordinateMax = kCmdSettings{}.coordinateMax; }
    } restore;
    kDrawing d(L"Scene", DgmScale(2, 2, 20.0, 100));
    auto* l = new Listener(L"Symbols");
    d.Layers().AddTail(l);
    const int32_t box = l->AddShape(new tBox(0, 10, 1500, 0), false);
    kToolContext ctx;
    auto m = std::make_unique<kCmdMachine>(&d);
    // Moving the box by 1 puts its right edge at 1501, beyond the limit of 1000 set above.
    m->AddCommand(new kCmdOffset(&d, {uint32_t(l->GetId()), uint32_t(box)}, 1, 0));
    ASSERT_EQ(m->Execute(ctx), 1);
    ASSERT_TRUE(m->WasRecentred());
    // The quotient is 59.96, so 60 shows that the scale is rounded and not cut off.
    EXPECT_EQ(d.GetScale().unitsPerUnit, 60);  // 100 x 900 / 1501
    // Exactly one, so a rescale that announced itself twice would fail as well.
    EXPECT_EQ(std::count(l->codes.begin(), l->codes.end(), L"SCALE_POST_CHANGE"), 1);
    EXPECT_EQ(l->seen, &d);
}

// The part of the drawing the view showed rides through the rescale as a rectangle on a
// temporary layer: the view is fitted to that rectangle's rescaled bounds, and the layer
// is gone afterwards.
TEST(DrawingBroadcast, RescaledViewAreaComesFromATemporaryRectangle)
{
    CmdSettings().coordinateMax = 1000;
    // Static because a local class and a lambda without captures cannot use the function's
    // automatic variables. Statics outlive the test body, so they are emptied next in case the
    // test is repeated in one process.
    static std::vector<WorldRect> made, last;
    made.clear(), last.clear();
    struct AreaRect : tQuad {
        using tQuad::tQuad;
        // Notes the bounds at the moment of destruction, after any scaling. The tQuad part is
        // still whole while this destructor body runs, so GetBounds can be called.
        ~AreaRect() override { last.push_back(GetBounds()); }
    };
    // A copy, so it keeps the earlier makers when new ones are installed. The changed set also
    // starts from it and replaces makeRect alone.
    const kSceneShapeMakers before = kDrawing::SceneShapeMakers();
    kSceneShapeMakers makers = before;
    makers.makeRect = [](const SPoint& c, int32_t w, int32_t h) -> kShape* {
        // The right edge is left plus w, not centre plus w / 2, which keeps odd sizes exact: with
        // w = 5 the edges are c.x - 2 and c.x + 3. The shape is built from the same four values,
        // so this entry holds its bounds before scaling.
        made.push_back(WorldRect{c.x - w / 2, c.y + h / 2, c.x - w / 2 + w, c.y + h / 2 - h});
        return new AreaRect(c.x - w / 2, c.y + h / 2, c.x - w / 2 + w, c.y + h / 2 - h);
    };
    kDrawing::SetSceneShapeMakers(makers);
    struct Restore {
        kSceneShapeMakers makers;
        ~Restore()
        {
            CmdSettings().coordinateMax = kCmdSettings{}.coordinateMax;
            kDrawing::SetSceneShapeMakers(makers);
        }
    } restore{before};

    kDrawing d(L"Scene", DgmScale(2, 2, 20.0, 100));
    kLayer* l = d.AddLayer(L"Symbols");
    const int32_t box = l->AddShape(new tBox(0, 10, 1500, 0), false);
    // Stands in for a window with a fixed client area of 400 by 300, the same size as the image
    // below.
    struct View : kViewWindow {
        void InvalidateDeviceRect(const RECT&, bool) override {}
        RECT GetClientRect() const override { return RECT{0, 0, 400, 300}; }
    } view;
    CDC image;
    ASSERT_TRUE(image.CreateImageDC(400, 300));
    const DgmScale pixels{1, 1, 1.0, 1};
    SDC sdc(&image, &pixels, 1);
    sdc.SetWorldWindow(RECT{0, 0, 400, 300}, SPoint(700, 0));
    kToolContext ctx;
    // The context carries a window and a device context here, unlike in the preceding test, so
    // there is a view to be fitted after the rescale.
    ctx.window = &view;
    ctx.dc = &sdc;
    auto m = std::make_unique<kCmdMachine>(&d);
    m->AddCommand(new kCmdOffset(&d, {uint32_t(l->GetId()), uint32_t(box)}, 1, 0));
    ASSERT_EQ(m->Execute(ctx), 1);
    ASSERT_TRUE(m->WasRecentred());
    ASSERT_EQ(d.GetScale().unitsPerUnit, 60);
    // One rectangle made and one destroyed by the time Execute has returned. Both assertions also
    // guard the indexing that follows.
    ASSERT_EQ(made.size(), 1u);
    ASSERT_EQ(last.size(), 1u);
    // The rectangle was scaled with the drawing (by 60 / 100) before it went.
    const WorldRect& r = made[0];
    // Scales and rounds each edge by itself: 501 would become 300.6 and so 301.
    const WorldRect want{int32_t(std::lround(r.left * 0.6)), int32_t(std::lround(r.top * 0.6)),
                         int32_t(std::lround(r.right * 0.6)), int32_t(std::lround(r.bottom * 0.6))};
    EXPECT_EQ(last[0].left, want.left);
    EXPECT_EQ(last[0].right, want.right);
    EXPECT_EQ(last[0].top, want.top);
    EXPECT_EQ(last[0].bottom, want.bottom);
    std::vector<std::wstring> names;
    d.GetLayerNames(names);
    // Compares the whole list, so a temporary layer left behind would show up as an extra name.
    EXPECT_EQ(names, std::vector<std::wstring>{L"Symbols"});
    // The view shows that rectangle: its centre is in the middle of the window.
    EXPECT_NEAR(sdc.DeviceToWorldX(200), (want.left + want.right) / 2, 2);
}
