/*
 * These tests pin down how selection handles, tool events, broadcasts and default shape behaviour
 * work, using small fakes in place of the editor. ZoomSdc supplies an image context with a known
 * mapping, so world positions can be checked as exact pixels, and HandleBox and Drawing feed
 * shapes with handles and drawing services the test chooses. Several settings live outside any one
 * test: the handle radius, the touch decision, the display DPI and the rendering library switch. A
 * test that changes one must put it back, or later tests measure against the wrong value. Most
 * expected numbers assume a handle radius of 3 and one world unit per pixel.
 */
#include <map>
#include <numbers>

#include <gtest/gtest.h>

#include "core/model_build.h"
#include "core/settings_mgr.h"
#include "shapes/broadcast.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/figure.h"
#include "shapes/handles.h"
#include "shapes/shape_property_table.h"
#include "shapes/shape_test_kinds.h"
#include "shapes/style_elements.h"
#include "shapes/text_style.h"
#include "tests/support/scoped_user_settings.h"

namespace {

// A user settings store installed for one test; the touch decision is forgotten on
// both ends.
struct TouchSettings : ScopedUserSettings {
    // The base class is constructed first, so the test's store is already installed when the
    // decision is forgotten. A decision of 1 left over from earlier would otherwise outlast any
    // setting written here.
    TouchSettings() { ResetTouchScreen(); }
    ~TouchSettings()
    {
        // This body runs before the base destructor, while the test's store is still installed.
        // The radius goes back to 3 because the pixel sums in other tests depend on it.
        ResetTouchScreen();
        SetHandleRadius(3);
    }
};

// An image context whose world units per pixel are `perPixel` (y up, world origin at
// the top left).
struct ZoomSdc {
    // Declared before dc so that it is destroyed after it: the SDC is given this object's address.
    CDC image;
    std::unique_ptr<SDC> dc;
    const DgmScale pixels{1, 1, 1.0, 1};
    explicit ZoomSdc(double perPixel)
    {
        image.CreateImageDC(200, 120);
        dc = std::make_unique<SDC>(&image, &pixels, 1);
        dc->SetMapMode(MM_ANISOTROPIC);
        // Extents are whole numbers, so the ratio goes on whichever side stays whole: 100 units
        // per pixel becomes window 100 over viewport 1, and 1/64 becomes window 1 over viewport
        // 64. A value below 1 must be the reciprocal of an integer, since the cast drops any
        // fraction.
        if (perPixel >= 1) {
            dc->SetWindowExt(int(perPixel), int(perPixel));
            // The negative vertical extent turns y upwards, so at scale 1 world (100, -100) lands
            // on pixel (100, 100).
            dc->SetViewportExt(1, -1);
        } else {
            dc->SetWindowExt(1, 1);
            dc->SetViewportExt(int(1 / perPixel), -int(1 / perPixel));
        }
        dc->SetWindowOrg(0, 0);
        dc->SetViewportOrg(0, 0);
        // Done last, so that what is cached is the finished mapping with its extents and origins.
        dc->CacheMapping();
    }
};

// A box shape whose handles are given by the test.
class HandleBox : public tsBox {
public:
    using tsBox::tsBox;
    // Left empty, the box has no handles. Tests may swap it between steps, but handles already
    // cached from the former function have to be cleared first.
    std::function<void(SDC&, std::vector<std::unique_ptr<CHandlePoint>>&)> build;
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override
    {
        // Calling an empty std::function throws, hence the test before the call.
        if (build)
            build(dc, out);
    }
};

} // namespace

TEST(Handles, RadiusAndBoxes)
{
    TouchSettings s;
    // Both ends of the 3..5 range are enforced on load: 1 is raised to 3, 9 is lowered to 5, and 4
    // passes through.
    for (auto [setting, want] : {std::pair{1, 3}, {4, 4}, {9, 5}}) {
        s.store.WriteProfileInt(L"Visual", L"HandleRadius", setting);
        LoadHandleRadius(&s.store);
        EXPECT_EQ(HandleRadius(), want) << setting;
    }
    // The last pass of the loop left the radius at 5, and the box below is worked out for 3.
    SetHandleRadius(3);
    ZoomSdc z(1);
    CHandlePoint h(SPoint(100, -100), SPoint(100, -100), 0, kCursorCross, 2, 1, *z.dc, -1);
    // The box runs from 100 - 3 = 97 to 100 + 3 + 1 = 104. The right and bottom values lie one
    // past the last pixel, giving a width of 7 centred on pixel 100.
    EXPECT_EQ(h.deviceBox.left, 97);
    EXPECT_EQ(h.deviceBox.top, 97);
    EXPECT_EQ(h.deviceBox.right, 104);
    EXPECT_EQ(h.deviceBox.bottom, 104);
    // World y grows upwards, so top is the larger value, the reverse of deviceBox.
    EXPECT_GE(h.hitBox.top, h.hitBox.bottom);
    EXPECT_TRUE(h.HitTest(SPoint(h.hitBox.left, h.hitBox.top)));  // edges hit
    EXPECT_FALSE(h.HitTest(SPoint(h.hitBox.left - 1, h.hitBox.top)));
    EXPECT_EQ(h.Qry_Reserved(), 0);
}

// One screen size at every zoom: a point three pixels from the handle hits, five do not.
TEST(Handles, HitTestsAtExtremeZooms)
{
    SetHandleRadius(3);
    // World 1000 falls on pixel 10 at the first zoom and on pixel 64000 at the second. The latter
    // is far outside the image, which does not matter because nothing is drawn.
    for (double perPixel : {100.0, 1.0 / 64}) {
        SCOPED_TRACE(perPixel);
        ZoomSdc z(perPixel);
        const SPoint at(1000, -1000);
        CRectHandlePoint h(at, at, 0, kCursorCross, 2, 1, *z.dc, -1);
        const int px = z.dc->WorldToDeviceX(at.x);
        const int py = z.dc->WorldToDeviceY(at.y);
        EXPECT_EQ(h.deviceBox.right - h.deviceBox.left, 7);
        // Steps sideways in pixels and converts back to world units. At 1/64 three pixels are less
        // than a twentieth of a unit, so a near miss cannot be told apart in whole units. That is
        // why the distance that must miss is 5 pixels at 100 units per pixel but 64 pixels, one
        // full unit, at 1/64.
        auto worldAt = [&](int dx) { return SPoint(z.dc->DeviceToWorldX(px + dx), z.dc->DeviceToWorldY(py)); };
        // Points within the box hit; beyond it (at least one world unit away) miss.
        const int beyond = std::max(5, int(1 / perPixel));
        EXPECT_TRUE(h.HitTest(at));
        EXPECT_TRUE(h.HitTest(worldAt(3)));
        EXPECT_TRUE(h.HitTest(worldAt(-3)));
        EXPECT_FALSE(h.HitTest(worldAt(beyond)));
        EXPECT_FALSE(h.HitTest(worldAt(-beyond)));
    }
}

TEST(Handles, TouchModeGrowsOnlyTheBaseBox)
{
    TouchSettings s;
    ZoomSdc z(1);
    CHandlePoint h(SPoint(50, -50), SPoint(50, -50), 0, kCursorCross, 2, 1, *z.dc, -1);
    CSplitHandlePoint split(SPoint(50, -50), 0.0, 0, kCursorCross, 2, *z.dc, -1);
    const int w = h.hitBox.right - h.hitBox.left;
    // Touch handling is still off here, so three box widths past the edge is a miss. The same
    // point is tried again below with touch on.
    EXPECT_FALSE(h.HitTest(SPoint(h.hitBox.right + 3 * w, -50)));
    s.store.WriteProfileInt(L"TouchScreen", L"OverrideTouchScreen", 1);
    // The hit test above may already have settled the decision, so it is forgotten before the new
    // setting can count.
    ResetTouchScreen();
    EXPECT_EQ(IsTouchScreen(), 1);
    // The handle was built before touch was turned on, so the growth is applied at hit time and
    // not stored in hitBox. On the right it reaches at least three box widths but less than four.
    EXPECT_TRUE(h.HitTest(SPoint(h.hitBox.right + 3 * w, -50)));
    EXPECT_FALSE(h.HitTest(SPoint(h.hitBox.right + 4 * w, -50)));
    // The split handle has its own HitTest, which does not use the grown box.
    EXPECT_FALSE(split.HitTest(SPoint(h.hitBox.right + 3 * w, -50)));
    // 1 stays decided for the run; -1 is read again at every call.
    s.store.WriteProfileInt(L"TouchScreen", L"OverrideTouchScreen", 0);
    EXPECT_EQ(IsTouchScreen(), 1);
    // Without this the recorded 1 would hide the -1 written next.
    ResetTouchScreen();
    s.store.WriteProfileInt(L"TouchScreen", L"OverrideTouchScreen", -1);
    EXPECT_EQ(IsTouchScreen(), -1);
    EXPECT_EQ(IsTouchScreen(), -1);
}

TEST(Handles, KindsGeometry)
{
    SetHandleRadius(3);
    ZoomSdc z(1);
    CDiamondHandlePoint d(SPoint(100, -100), SPoint(100, -100), 0, kCursorCross, 2, 0, *z.dc, -1);
    // The diamond's corners lie 4 pixels from the centre, one more than the radius: 100 - 4 = 96
    // for the y of the first and 100 + 4 = 104 for the x of the second.
    EXPECT_EQ(d.points[0].y, 96);
    EXPECT_EQ(d.points[1].x, 104);
    // A bar thinner than the box still draws as wide as the box.
    CBarHandlePoint bar(SPoint(100, -100), std::numbers::pi / 2, 0, kCursorCross, *z.dc, 2);
    EXPECT_EQ(bar.penWidth, 7 - 2);
    EXPECT_TRUE(bar.HitTest(SPoint(100, -100)));
    CArrowHandlePoint arrow(SPoint(100, -100), SPoint(100, -90), std::numbers::pi / 2, 0, kCursorCross, 3, 2,
                            *z.dc);
    EXPECT_TRUE(arrow.HitTest(SPoint(100, -100)));
    // With y upwards, -140 is 40 pixels below the handle on screen.
    EXPECT_FALSE(arrow.HitTest(SPoint(100, -140)));
    z.dc->GetLogPen(*std::make_unique<SdcLogPen>());
    SdcLogPen before, after;
    // The pen is read before and after two handles are drawn. Draw has to leave the caller's pen
    // selected, so a pen left behind by either handle makes the two records differ.
    z.dc->GetLogPen(before);
    bar.Draw(*z.dc);
    CSplitHandlePoint split(SPoint(60, -60), 0.3, 0, kCursorCross, 2, *z.dc, -1);
    split.Draw(*z.dc);
    z.dc->GetLogPen(after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    // The mask drops the top byte so that the colour bits alone are compared.
    EXPECT_EQ(z.image.GetImage()->GetPixel(100, 100) & 0xFFFFFF, 0x00FF00u);
    // The bar runs from x 88 to 112 with flat ends: nothing beyond them.
    EXPECT_EQ(z.image.GetImage()->GetPixel(111, 100) & 0xFFFFFF, 0x00FF00u);
    // A round or square cap on the 5 pixel pen would reach about 2.5 pixels past 112 and 88,
    // enough to colour pixels 114 and 86.
    EXPECT_NE(z.image.GetImage()->GetPixel(114, 100) & 0xFFFFFF, 0x00FF00u);
    EXPECT_NE(z.image.GetImage()->GetPixel(86, 100) & 0xFFFFFF, 0x00FF00u);
}

TEST(Handles, ThinningGroupsAndCursorPriority)
{
    ZoomSdc z(1);
    HandleBox box(WorldRect{0, 0, 100, -100});
    box.build = [](SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) {
        // The arguments that matter here are the index (7, the group), the cursor (101, used as
        // the handle's name in the checks) and the priority (5). The next handle sits on the same
        // spot with priority 2 and so loses.
        out.push_back(std::make_unique<CRectHandlePoint>(SPoint(10, -10), SPoint(10, -10), 7, 101, 5, 1, dc, -1));
        out.push_back(std::make_unique<CRectHandlePoint>(SPoint(10, -10), SPoint(10, -10), 7, 102, 2, 2, dc, -1));
        out.push_back(std::make_unique<CRectHandlePoint>(SPoint(60, -60), SPoint(60, -60), 0, 103, 2, 3, dc, -1));
        // Two pixels from 103, so the 7 pixel boxes overlap. Index 0 does not form a group: 105 is
        // dropped and 103, which has index 0 too, stays.
        out.push_back(std::make_unique<CRectHandlePoint>(SPoint(62, -62), SPoint(62, -62), 0, 105, 2, 5, dc, -1));
        // Overlaps nothing and goes purely because it shares group 7 with the dropped 102.
        out.push_back(std::make_unique<CRectHandlePoint>(SPoint(90, -90), SPoint(90, -90), 7, 104, 3, 4, dc, -1));
    };
    kToolContext ctx;
    ctx.dc = z.dc.get();
    box.UpdateHandles(ctx, *z.dc);
    auto* cache = DynamicDowncast<ksHandleCache>(box.GetStyle().FindHandleCache());
    ASSERT_NE(cache, nullptr);
    // 105 loses to 103 (equal priority: the later goes); 102 loses to 101 and takes
    // its group 7 with it, so 101 and 104 go too.
    std::vector<uintptr_t> left;
    for (auto& h : cache->Handles)
        left.push_back(h->cursor);
    EXPECT_EQ(left, (std::vector<uintptr_t>{103}));

    // Priorities decide the cursor; the later handle wins ties.
    box.ClearHandles();
    // These handles are 20 pixels apart and have index 0, so thinning removes none of them.
    box.build = [](SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) {
        out.push_back(std::make_unique<CRectHandlePoint>(SPoint(10, -10), SPoint(10, -10), 0, 201, 3, 1, dc, -1));
        out.push_back(std::make_unique<CRectHandlePoint>(SPoint(30, -30), SPoint(30, -30), 0, 202, 2, 2, dc, -1));
        out.push_back(std::make_unique<CRectHandlePoint>(SPoint(50, -50), SPoint(50, -50), 0, 203, 2, 3, dc, -1));
    };
    kCursorRequest req;
    req.point = SPoint(10, -10);
    // UpdateHandles is not called after the new build function is set, so the query has to obtain
    // the handles itself.
    EXPECT_TRUE(box.Qry_HandleCursor(ctx, req));
    EXPECT_EQ(req.cursor, 201u);
    EXPECT_EQ(req.priority, 3);
    // A miss leaves the request as it was, with cursor 0.
    kCursorRequest miss;
    miss.point = SPoint(80, -20);
    EXPECT_FALSE(box.Qry_HandleCursor(ctx, miss));
    EXPECT_EQ(miss.cursor, 0u);
    box.DrawHandles(*z.dc);
    box.ReleaseTransient();
    EXPECT_EQ(box.GetStyle().FindHandleCache(), nullptr);
}

namespace {
struct Doc : kDocumentServices {};
struct Book : kWorkbookServices {};
// Stands in for a one-to-one drawing. The test sets selection, and removed records the layer and
// id of each removal asked for.
struct Drawing : kDrawingServices {
    DgmScale scale{1, 1, 1.0, 1};
    std::vector<uint32_t> selection;
    std::vector<std::pair<std::wstring, int32_t>> removed;
    const DgmScale* GetDrawingScale() const override { return &scale; }
    bool GetSelectionPath(std::vector<uint32_t>& ids) const override
    {
        ids = selection;
        return true;
    }
    std::wstring GetActiveLayerName() const override { return L"Symbols"; }
    // Hands the caller ownership of a new blank shape, whatever id was asked for, so a removal
    // looks as if it succeeded.
    std::unique_ptr<kShape> RemoveShapeFromLayer(const std::wstring& layer, int32_t id) override
    {
        removed.emplace_back(layer, id);
        return std::make_unique<kShape>();
    }
};
} // namespace

TEST(Events, ContextsAndAttributes)
{
    kToolContext bare;
    event_mouse m(&bare, MouseKind::LeftDown, 0, SPoint(1, 2), SPoint());
    // A context without document, workbook and drawing yields no child context, both through the
    // event and through MakeChild.
    EXPECT_EQ(m.GetContext(), nullptr);
    EXPECT_EQ(kParentResources::MakeChild(&bare), nullptr);
    Doc doc;
    Book book;
    Drawing drawing;
    kToolContext full;
    full.document = &doc;
    full.workbook = &book;
    full.drawing = &drawing;
    event_cmd c(&full, 33000, L"a");
    ASSERT_NE(c.GetContext(), nullptr);
    // The event gets a child that points back to the context it came from, not that context
    // itself.
    EXPECT_EQ(c.GetContext()->parent, &full);
    EXPECT_EQ(c.point, SPoint());
    auto child = kParentResources::MakeChild(&full);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->drawing, &drawing);
    EXPECT_EQ(child->window, nullptr);

    // The command and argument are put into upper case, while the value keeps its case.
    event_shapeAttrib a(&full, L"Fill", L"color", L"Red", L"x", 1, 2, 0);
    EXPECT_EQ(a.command, L"FILL");
    EXPECT_EQ(a.argument, L"COLOR");
    EXPECT_EQ(a.value1, L"Red");
    EXPECT_EQ(a.reserved, 0u);
    event_OLEDrag drag(&full, 1, SPoint());
    // The starting distance is the largest signed 32-bit integer, so a real distance compares as
    // closer.
    EXPECT_EQ(drag.bestDistance, 2147483647.0);
    EXPECT_EQ(drag.feedback, nullptr);

    // The fields are moved off their defaults first, so the checks after Reset cannot pass by
    // chance. The cursor returns to the arrow, not to 0.
    full.cursorPriority = 3;
    full.cursor = 4290;
    full.toolHint = L"hint";
    full.contextMenu = 2518;
    full.Reset();
    EXPECT_EQ(full.cursorPriority, 0);
    EXPECT_EQ(full.cursor, kCursorArrow);
    EXPECT_TRUE(full.toolHint.empty());
    EXPECT_EQ(full.contextMenu, 0u);
}

TEST(Events, Snapping)
{
    ZoomSdc z(1);
    kToolContext ctx;
    ctx.dc = z.dc.get();
    event_mouse m(&ctx, MouseKind::Move, 0, SPoint(100, -100), SPoint());
    m.SnapToPoint(SPoint(103, -90));  // 3 right, 10 above: x only
    EXPECT_EQ(m.point, SPoint(103, -100));
    EXPECT_TRUE(m.snappedX);
    EXPECT_FALSE(m.snappedY);
    // The point is now (103, -100). The new target is 47 away in x and 2 away in y, so y alone
    // moves, and the x snapped earlier is kept along with its flag.
    m.SnapToPoint(SPoint(150, -102));
    EXPECT_EQ(m.point, SPoint(103, -102));
    EXPECT_TRUE(m.snappedY);

    // Far away along a line 1 degree off vertical snaps x; 3 degrees snaps nothing.
    for (auto [degrees, snaps] : {std::pair{1.0, true}, {3.0, false}}) {
        // A fresh event for each angle, since a snap moves the point and sets flags that would
        // carry over.
        event_mouse e(&ctx, MouseKind::Move, 0, SPoint(100, -100), SPoint());
        // The target is 300 units higher, so 1 degree gives 300 * 0.01746 = 5.2, rounded to 5, and
        // 3 degrees gives 15.7, rounded to 16. The first snaps x from 100 to 105 and the second
        // leaves it.
        const int dx = RoundHalfTowardZero(300 * std::tan(degrees * std::numbers::pi / 180));
        e.SnapToPoint(SPoint(100 + dx, 200));
        EXPECT_EQ(e.snappedX != 0, snaps) << degrees;
        EXPECT_EQ(e.point.x, snaps ? 100 + dx : 100);
        EXPECT_FALSE(e.snappedY);
    }

    event_mouse h(&ctx, MouseKind::Move, 0, SPoint(100, -100), SPoint());
    // Four pixels off is too far, while three on both axes is close enough and moves both
    // coordinates at once. Repeating it with the point already on the handle returns false.
    EXPECT_FALSE(h.SnapToHandle(SPoint(104, -100)));
    EXPECT_TRUE(h.SnapToHandle(SPoint(103, -103)));
    EXPECT_EQ(h.point, SPoint(103, -103));
    EXPECT_FALSE(h.SnapToHandle(SPoint(103, -103)));
}

TEST(Broadcasts, EveryCodeReachesOnlyItsBaseHandlers)
{
    // Fixes the number of codes, so adding or removing one fails here and the handlers have to be
    // looked at again.
    ASSERT_EQ(BroadcastCode::All.size(), 37u);
    // A shape on which every base handler would change something.
    auto make = [](tsBox& s) {
        // The name marks a dynamic row, and the Guid matches the key in the map below, so handlers
        // that depend on either have something to act on.
        s.SetProperty(ShapeProp::Name, L"DynRow7");
        s.SetProperty(ShapeProp::Guid, L"OLD");
        s.SetProperty(ShapeProp::RowKey, L"R1");
        s.SetProperty(ShapeProp::CollapsedBy, L"R0");
        LOGFONTW lf;
        InitDefaultLogFont(lf);
        ksText* t = s.GetStyle().FindOrAddText(lf, 0, 0);
        t->SetFont(lf);
        s.GetStyle().SetFillColorRGB(0xFF0000, 1, 0);
    };
    for (std::wstring_view code : BroadcastCode::All) {
        SCOPED_TRACE(std::string(code.begin(), code.end()));
        // Built anew for each code, so one code's changes cannot be taken for another's.
        tsBox s(WorldRect{0, 10, 10, 0});
        make(s);
        Drawing drawing;
        std::map<std::wstring, std::wstring> guids = {{L"OLD", L"NEW"}};
        kBroadcastResources rec;
        rec.drawing = &drawing;
        rec.guidMap = &guids;
        const auto block = s.SaveStateToMemory();
        // Each argument must be one the handler can act on: a factor other than 1, colour XML or a
        // plain colour. With an unusable argument a base code would look as if it did nothing.
        const std::wstring arg = code == BroadcastCode::TxtSize                ? L"2"
                                 : code == BroadcastCode::TextBkColorUninherit ? L"<C><Color>#0000FF</Color></C>"
                                                                               : L"#0000FF";
        s.Ntfy_Broadcast(std::wstring(code), arg, rec);
        // A handler may write to the GUID map and leave the shape alone, so a changed map counts
        // as well as a changed saved state.
        const bool changed = *s.SaveStateToMemory() != *block || guids.size() != 1 || guids[L"OLD"] != L"NEW";
        EXPECT_EQ(changed, BroadcastCode::IsBaseCode(code));
    }
}

TEST(Broadcasts, BaseHandlers)
{
    struct Case {
        int32_t height;
        const wchar_t* factor;
        int32_t want;
    };
    // -240 * 0.833 gives -200, but -80 is left alone instead of shrinking to about -67. 10 * 1.05
    // = 10.5 goes up to 11, a factor of 0 is ignored, and 10 * 0.01 = 0.1 is held at 1 so the
    // height does not become 0.
    const Case sizes[] = {{-240, L"0.833333333", -200}, {-80, L"0.833333333", -80}, {10, L"1.05", 11},
                          {10, L"0", 10},            {10, L"0.01", 1},           {-240, L"2", -480}};
    for (const auto& c : sizes) {
        tsBox s;
        LOGFONTW lf;
        lf.lfHeight = c.height;
        s.GetStyle().FindOrAddText(lf, 0, 0);
        kBroadcastResources rec;
        s.Ntfy_Broadcast(L"TxtSize", c.factor, rec);
        EXPECT_EQ(DynamicDowncast<ksText>(s.GetStyle().FindText())->Font.lfHeight, c.want)
            << c.height << " " << c.factor;
    }

    // FIX_TEXT_HEIGHT: only own point heights on a one-to-one drawing. The rendering
    // library counts screen pixels at 96 per inch whatever the display says.
    struct FixRow {
        bool oneToOne;
        int32_t height;
        bool own, library;
        int dpi;
        int32_t want;
    };
    // A height of -1440 works out as one inch: 96 pixels at 96 DPI and 120 at 120 DPI, stored as a
    // positive number. A height that is already positive, such as 30, stays, and the library gives
    // 96 even when the display says 120.
    for (const FixRow& r : {FixRow{true, -1440, true, false, 96, 96}, {false, -1440, true, false, 96, -1440},
                            {true, 30, true, false, 96, 30}, {true, -1440, false, false, 96, -1440},
                            {true, -1440, true, false, 120, 120}, {true, -1440, true, true, 120, 96}}) {
        const auto [oneToOne, height, own, library, dpi, want] = r;
        // Both values are static and outlast this pass, so they are saved here and put back right
        // after the broadcast.
        const bool wasLibrary = ModelBuild::IsRenderingLibrary();
        const int wasDpi = DgmScale::DisplayDpi();
        ModelBuild::SetRenderingLibrary(library);
        DgmScale::SetDisplayDpi(dpi);
        tsBox s;
        LOGFONTW lf;
        lf.lfHeight = height;
        // The height given here alone does not make the font the shape's own; the SetFont call
        // below does.
        ksText* t = s.GetStyle().FindOrAddText(lf, 0, 0);
        if (own)
            t->SetFont(lf);
        Drawing d;
        if (!oneToOne)
            d.scale = DgmScale{2, 2, 10.0, 1};
        kBroadcastResources rec;
        rec.drawing = &d;
        s.Ntfy_Broadcast(L"FIX_TEXT_HEIGHT", L"", rec);
        ModelBuild::SetRenderingLibrary(wasLibrary);
        DgmScale::SetDisplayDpi(wasDpi);
        EXPECT_EQ(t->Font.lfHeight, want) << height << " library " << library << " dpi " << dpi;
    }

    // FORMSET_PRESAV clears row keys everywhere and the Guid of dynamic rows only.
    for (auto [name, keepsGuid] : {std::pair{L"DynRowX", false}, {L"Row", true}}) {
        tsBox s;
        s.SetProperty(ShapeProp::Name, name);
        s.SetProperty(ShapeProp::Guid, L"G");
        s.SetProperty(ShapeProp::RowKey, L"K");
        s.SetProperty(ShapeProp::CollapsedBy, L"C");
        kBroadcastResources rec;
        s.Ntfy_Broadcast(L"FORMSET_PRESAV", L"", rec);
        EXPECT_TRUE(s.GetProperty(ShapeProp::RowKey).empty());
        EXPECT_TRUE(s.GetProperty(ShapeProp::CollapsedBy).empty());
        EXPECT_EQ(!s.GetProperty(ShapeProp::Guid).empty(), keepsGuid);
    }

    // GUID replacement: a new GUID entered before, taken after; nothing without a map.
    tsBox s;
    // The lower-case name without a suffix is still enough for the GUID handlers to act.
    s.SetProperty(ShapeProp::Name, L"dynrow");
    s.SetProperty(ShapeProp::Guid, L"OLD");
    kBroadcastResources none;
    s.Ntfy_Broadcast(L"GUIDS_NOW_REPLACE", L"", none);
    EXPECT_EQ(s.GetProperty(ShapeProp::Guid), L"OLD");
    std::map<std::wstring, std::wstring> map;
    kBroadcastResources rec;
    rec.guidMap = &map;
    s.Ntfy_Broadcast(L"GUIDS_PRE_REPLACE", L"", rec);
    ASSERT_EQ(map.count(L"OLD"), 1u);
    // A GUID written out with hyphens and no braces has 36 characters.
    EXPECT_EQ(map[L"OLD"].size(), 36u);
    s.Ntfy_Broadcast(L"GUIDS_NOW_REPLACE", L"", rec);
    EXPECT_EQ(s.GetProperty(ShapeProp::Guid), map[L"OLD"]);

    // TEXTBKCOLOR_UNINHERIT sets an own background colour once.
    tsBox t;
    LOGFONTW lf;
    ksText* text = t.GetStyle().FindOrAddText(lf, 0, 0);
    kBroadcastResources r2;
    // The text gives red FF, green 80, blue 00, while a COLORREF keeps red in the low byte, hence
    // 0x0080FF below.
    t.Ntfy_Broadcast(L"TEXTBKCOLOR_UNINHERIT", L"<C><Version>1</Version><Color>#FF8000</Color><Brightness>-5</Brightness></C>", r2);
    EXPECT_EQ(r2.acted, 1);
    // Bit 2 marks the background colour as the text's own. It is set by now, so the second
    // broadcast finds nothing to do and reports acted as 0.
    EXPECT_EQ(text->IncludeBits & 2, 2);
    EXPECT_EQ(text->BkColor, viColor(0x0080FF, -5));
    kBroadcastResources r3;
    t.Ntfy_Broadcast(L"TEXTBKCOLOR_UNINHERIT", L"<C><Color>TRANSPARENT</Color></C>", r3);
    EXPECT_EQ(r3.acted, 0);
    EXPECT_EQ(text->BkColor.GetColor(), 0x0080FF);

    // A colour text it does not know keeps the colour in force; flags come along.
    tsBox u;
    ksText* other = u.GetStyle().FindOrAddText(lf, 0, 0);
    // Assigned straight to the field, which does not mark the colour as the text's own, so the
    // broadcast below still acts.
    other->BkColor = viColor(0x00FF00, 0);
    kBroadcastResources r4;
    u.Ntfy_Broadcast(L"TEXTBKCOLOR_UNINHERIT", L"<C><Color>red</Color><Brightness>7</Brightness><Flags>1</Flags></C>", r4);
    EXPECT_EQ(r4.acted, 1);
    EXPECT_EQ(other->IncludeBits & 2, 2);
    EXPECT_EQ(other->BkColor.GetColor(), 0x00FF00);
    EXPECT_EQ(other->BkColor.GetBrightness(), 7);
    EXPECT_EQ(other->BkColor.GetFlags(), 1);
}

TEST(Broadcasts, TheRecordIsARunTimeClass)
{
    kToolContext context;
    const kBroadcastResources rec(&context, nullptr);
    // Looked at through the base class, so the answers have to come from the virtual run-time
    // class lookup.
    const CObject& asObject = rec;
    EXPECT_TRUE(asObject.IsKindOf(RUNTIME_CLASS(kBroadcastResources)));
    EXPECT_STREQ(asObject.GetRuntimeClass()->m_lpszClassName, "kBroadcastResources");
    // Having run-time class information does not by itself make a class serializable.
    EXPECT_FALSE(asObject.IsSerializable());
    EXPECT_EQ(rec.toolContext, &context);
    EXPECT_EQ(rec.acted, 0);
}

TEST(ShapeDefaults, RenderingHitAndBookkeeping)
{
    struct Case {
        int formEntry, interactive;
        uint32_t flags;
        bool collapsed, dragged, want;
    };
    // A hide flag counts in its own mode: HideInDgmEditor hides the shape when interactive is 1
    // but not when it is 0. Likewise a collapsed row is hidden in form entry and shown in the
    // editor.
    const Case cases[] = {
        {1, 0, 0, true, false, false},                          // collapsed row in form entry
        {0, 1, 0, true, false, true},                           // shown in the diagram editor
        {1, 0, ShapeFlag::HideInFrmEditor, false, false, false},
        {0, 1, ShapeFlag::HideInDgmEditor, false, false, false},
        {0, 0, ShapeFlag::HideInDgmEditor, false, false, true}, // not interactive
        {0, 1, 0, false, true, false},                          // being dragged
    };
    for (const auto& c : cases) {
        SDC dc;
        dc.m_formEntry = c.formEntry;
        dc.m_interactive = c.interactive;
        tsBox s(WorldRect{0, 10, 10, 0});
        s.FlagWord = c.flags;
        if (c.collapsed)
            s.SetProperty(ShapeProp::CollapsedBy, L"R");
        if (c.dragged)
            s.GetStyle().BeginDrag(s, WorldRect{}, 1, SPoint());
        EXPECT_EQ(s.Qry_IsRendered(dc), c.want);
    }

    tsBox s(WorldRect{0, 10, 10, 0});
    // The right edge is at x 10. A distance of 5 hits and 6 misses, so the tolerance itself is
    // already outside; in the same way 11 misses once the tolerance is 1.
    s.GetStyle().SetLineWeight(10);
    EXPECT_TRUE(s.HitTest(SPoint(15, 5), 0));   // tolerance 6
    EXPECT_FALSE(s.HitTest(SPoint(16, 5), 0));
    s.GetStyle().SetLineColorRGB(COLORREF(-1), 0);  // no line: tolerance 1
    EXPECT_FALSE(s.HitTest(SPoint(11, 5), 0));

    kRect box;
    // A plain fill gives neither an oriented box nor axes. Once a blend start is set below, the
    // axes exist: the middle one crosses at y 5, half of the box's height of 10.
    s.GetStyle().SetFillColorRGB(0xFF, 1, 0);
    EXPECT_FALSE(s.GetOrientedBox(box));
    olLn mid, top, bottom;
    EXPECT_FALSE(s.GetBoxAxes(mid, top, bottom));
    DynamicDowncast<ksFill>(s.GetStyle().FindFill())->SetBlendStart(viColor(0, 0), 5);
    ASSERT_TRUE(s.GetBoxAxes(mid, top, bottom));
    EXPECT_EQ(mid.GetStartPoint(), SPoint(0, 5));
    EXPECT_EQ(mid.GetEndPoint(), SPoint(10, 5));
    EXPECT_EQ(top.GetStartPoint(), SPoint(0, 10));

    // Invalidation: the extent grown by 28 pixels.
    struct Window : kViewWindow {
        RECT last{};
        void InvalidateDeviceRect(const RECT& r, bool) override { last = r; }
    } window;
    ZoomSdc z(1);
    kToolContext ctx;
    ctx.dc = z.dc.get();
    ctx.window = &window;
    s.Invalidate(ctx);
    // World top 10 is device y -10, so the grown rectangle starts at -38 and its right side ends
    // at 38.
    EXPECT_EQ(window.last.left, -28);
    EXPECT_EQ(window.last.top, -10 - 28);
    EXPECT_EQ(window.last.right, 10 + 28);

    // The companion leaves the active layer unless it is the selected shape.
    Drawing drawing;
    ctx.drawing = &drawing;
    s.SetCompanionId(42);
    // The companion's own id ends the selection path, so it is kept. With 7 at the end instead, it
    // is removed from the layer the drawing names as active.
    drawing.selection = {1, 42};
    s.RemoveCompanionShape(ctx);
    EXPECT_TRUE(drawing.removed.empty());
    drawing.selection = {1, 7};
    s.RemoveCompanionShape(ctx);
    ASSERT_EQ(drawing.removed.size(), 1u);
    EXPECT_EQ(drawing.removed[0].first, L"Symbols");
    EXPECT_EQ(drawing.removed[0].second, 42);
}

TEST(ShapeDefaults, DragImageIsAnUnfilledXorOutline)
{
    // Draws its box with whatever pen and brush the context holds.
    struct Outlined : tsBox {
        using tsBox::tsBox;
        void Draw(SDC& dc) override
        {
            const SPoint pts[4] = {{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom},
                                   {box.left, box.bottom}};
            dc.DrawPolygon(pts, 4);
        }
    };
    ZoomSdc z(1);
    SDC& dc = *z.dc;
    LOGBRUSH solid{BS_SOLID, RGB(0, 0, 0xFF), 0};
    // A solid brush is selected beforehand, so a drag image that used the caller's brush would
    // show up as a filled box.
    dc.SelectLogBrush(solid);
    const int rop = dc.GetROP2();
    Outlined s({20, -20, 80, -60});
    // Counts the untouched pixels of the whole 200 by 120 image, which shows both how much was
    // drawn and whether all of it has gone again.
    auto white = [&] {
        int n = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x)
                n += z.image.GetImage()->GetPixel(x, y) == RGB(0xFF, 0xFF, 0xFF);
        return n;
    };
    const int all = white();
    s.DrawDragImage(dc);
    EXPECT_EQ(dc.GetROP2(), rop);
    EXPECT_EQ(z.image.GetImage()->GetPixel(50, 40), RGB(0xFF, 0xFF, 0xFF));  // no fill
    EXPECT_NE(z.image.GetImage()->GetPixel(20, 40), RGB(0xFF, 0xFF, 0xFF));  // the outline
    // The box covers pixels 20 to 80 by 20 to 60, so its outline is about 2 * (60 + 40) = 200
    // pixels. The limit of 400 leaves room for that, while a fill would take about 2400.
    EXPECT_LT(all - white(), 400);
    // Applying the same XOR twice restores the pixels, which is how a drag image is erased without
    // repainting what lies under it.
    s.DrawDragImage(dc);  // drawn again, it is gone
    EXPECT_EQ(white(), all);
}
