// Windowed checks of the icon palette window: columns follow the width, the bar stands on
// the left in right-to-left runs, scrolling stops
// at the first row and at the last, the background is a gradient or a solid colour, the
// owner hears every click, only every fourth move reaches the icons, tooltips and the
// hover button follow the icons, the right-release keys change the background, and the
// web editor's drag names its command in a file drop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <cairo.h>
#include <gtk/gtk.h>

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/settings.h>

#include "core/settings_mgr.h"
#include "drawing/drawing.h"
#include "drawing/icon_layer.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "ui/base/gui_test_support.h"
#include "ui/frame/frame_common.h"
#include "ui/views/views_guitest_support.h"
#include "ui/views/wnd_icons.h"

namespace {

using ui::test::WaitUntil;

// An icon layer that records the kinds of the mouse events reaching it.
class RecordingIconLayer : public kIconLayerEx {
public:
    using kIconLayerEx::kIconLayerEx;
    void Ntfy_mouse(event_mouse& e, kCmdMachine& m) override
    {
        kinds.push_back(e.kind);
        priorities.push_back(e.GetToolContext()->cursorPriority);
        cursors.push_back(e.GetToolContext()->cursor);
        kIconLayerEx::Ntfy_mouse(e, m);
    }
    std::vector<int> kinds;
    std::vector<int> priorities;  // the tool context's cursor priority each event met
    std::vector<uintptr_t> cursors;
};

// The owner and the parent: the messages they hear.
struct Listener : CMsgTarget {
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l, MsgPayload* payload) override
    {
        (void)payload;
        heard.push_back({msg, int(w), l});
        return 0;
    }
    struct Heard {
        UINT msg;
        int w;
        LPARAM l;
    };
    std::vector<Heard> heard;
};

class ListeningPanel : public wxPanel, public Listener {
public:
    explicit ListeningPanel(wxWindow* parent) : wxPanel(parent) {}
};

struct Services : ui::IFrameAppServices {
    std::wstring AppTitle() override { return L"Vistrel 8.1"; }
    CSettingsMgr* UserSettings() override { return &settings; }
    void OpenNewDocument(const std::wstring&) override {}
    std::optional<std::wstring> HelpDocumentPath(UINT) override { return std::nullopt; }
    wxWindow* CreateClientView(ui::CFrameCommon&, int, wxWindow*) override { return nullptr; }
    void OpenDocumentFile(const std::wstring& path, bool) override { opened.push_back(path); }
    bool IsLayoutRightToLeft() override { return rightToLeft; }
    CSettingsMgr settings;
    bool rightToLeft = false;
    std::vector<std::wstring> opened;
};

// An icon scene of n icons 40 by 30 pixels, each with a tooltip.
std::unique_ptr<kDrawing> IconScene(int n, RecordingIconLayer** layerOut = nullptr)
{
    auto scene = std::make_unique<kDrawing>(L"*Icons*", DgmScale(1, 1, 1.0, 1));
    auto* layer = new RecordingIconLayer(L"IconLayer1");
    scene->Layers().AddTail(layer);
    for (int i = 0; i < n; ++i) {
        auto* icon = new kCfWrap(new cfRect(SPoint(0, 0), 40, 30, 0));
        icon->SetProperty(11, L"tip " + std::to_wstring(i));
        layer->AddShape(icon, false);
    }
    if (layerOut)
        *layerOut = layer;
    return scene;
}

class WndIcons : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = ui::SetFrameAppServices(&services);
        top = new wxFrame(nullptr, wxID_ANY, "icons", wxPoint(0, 0), wxSize(600, 500));
        parent = new ListeningPanel(top);
        top->Show();
        ASSERT_TRUE(WaitUntil([&] { return top->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        top->Destroy();
        WaitUntil([] { return wxTopLevelWindows.empty(); });
        ui::SetFrameAppServices(previous);
    }
    // An icon window of that client size showing the scene.
    ui::kWndIcons* Show(kDrawing& scene, int width, int height, bool vertical, int iconSize = 60)
    {
        auto* wnd = new ui::kWndIcons(parent, wxID_ANY, vertical, wxPoint(0, 0), wxSize(width, height));
        wnd->SetClientSize(width, height);
        WaitUntil([&] { return wnd->GetClientSize() == wxSize(width, height); }, std::chrono::milliseconds(3000));
        wnd->SetIconDrawing(&scene, nullptr, iconSize, &owner, true);
        wnd->Relayout();
        return wnd;
    }
    // The centre of an icon in client pixels.
    static POINT CentreOf(ui::kWndIcons& wnd, kShape& icon)
    {
        const SPoint c = icon.GetCenter();
        return POINT{wnd.GetSDC().WorldToDeviceX(c.x), wnd.GetSDC().WorldToDeviceY(c.y)};
    }
    static void Moves(ui::kWndIcons& wnd, int n, POINT p, uint32_t flags = 0)
    {
        for (int i = 0; i < n; ++i)
            wnd.MouseCall(MouseKind::Move, flags, p);
    }

    Services services;
    ui::IFrameAppServices* previous = nullptr;
    wxFrame* top = nullptr;
    ListeningPanel* parent = nullptr;
    Listener owner;
};

TEST_F(WndIcons, ColumnsFollowTheWidth)
{
    auto scene = IconScene(3);
    ui::kWndIcons* wnd = Show(*scene, 150, 200, false);
    ASSERT_EQ(wnd->GetClientSize().x, 150);
    EXPECT_EQ(wnd->GetColumnCount(), 2);
    // Front to back: the third icon from the front starts the second row in column 0,
    // the second stands in column 1.
    const auto& list = scene->GetLayers().front()->GetShapes().Shapes();
    const std::vector<kShape*> shapes(list.begin(), list.end());
    EXPECT_EQ(shapes[2]->GetCenter().x, 30);
    EXPECT_EQ(shapes[1]->GetCenter().x, 90);
    EXPECT_EQ(shapes[0]->GetCenter().x, 30);
    EXPECT_LT(shapes[0]->GetBounds().top, shapes[1]->GetBounds().bottom);
    EXPECT_EQ(shapes[2]->GetBounds().top, shapes[1]->GetBounds().top);
    // A window narrower than one icon still has one column.
    wnd->SetClientSize(40, 200);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetClientSize().x == 40; }, std::chrono::milliseconds(3000)));
    wnd->Relayout();
    EXPECT_EQ(wnd->GetColumnCount(), 1);
    EXPECT_EQ(shapes[1]->GetCenter().x, 30);
    // Without the layout flag the icons stay where they are.
    wnd->layoutIcons = false;
    wnd->SetClientSize(150, 200);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetClientSize().x == 150; }, std::chrono::milliseconds(3000)));
    wnd->Relayout();
    EXPECT_EQ(wnd->GetColumnCount(), 2);
    EXPECT_EQ(shapes[1]->GetCenter().x, 30);
}

TEST_F(WndIcons, TheBarStandsOnTheLeftInRightToLeftRuns)
{
    auto scene = IconScene(3);
    for (const bool rtl : {false, true}) {
        services.rightToLeft = rtl;
        ui::kWndIcons* wnd = Show(*scene, 120, 200, true);
        // Where the toolkit placed the contents and the bar inside the window.
        auto* scrolled = GTK_SCROLLED_WINDOW(wnd->GetHandle());
        GtkAllocation content{}, bar{};
        auto placed = [&] {
            gtk_widget_get_allocation(gtk_bin_get_child(GTK_BIN(scrolled)), &content);
            gtk_widget_get_allocation(gtk_scrolled_window_get_vscrollbar(scrolled), &bar);
            return content.x >= 0 && bar.x >= 0 && bar.width > 0;
        };
        EXPECT_TRUE(WaitUntil(placed, std::chrono::milliseconds(3000))) << rtl;
        EXPECT_EQ(content.x, rtl ? bar.width : 0) << rtl;
        EXPECT_EQ(bar.x, rtl ? 0 : content.width) << rtl;
        // The icons keep their left-to-right layout.
        EXPECT_EQ(wnd->GetLayoutDirection(), wxLayout_LeftToRight);
        wnd->Destroy();
    }
    services.rightToLeft = false;
}

TEST_F(WndIcons, ScrollingStopsAtTheFirstRowAndTheLastRow)
{
    auto scene = IconScene(10);
    ui::kWndIcons* wnd = Show(*scene, 160, 100, true, 60);
    const int h = wnd->GetClientSize().y / 2;
    const WorldRect b = scene->GetBounds();
    ASSERT_GT(b.top - b.bottom, h);
    // At the top, scrolling up moves nothing.
    wnd->OnVScroll(ui::kWndIcons::kLineUp, 0);
    wnd->OnVScroll(ui::kWndIcons::kPageUp, 0);
    EXPECT_EQ(wnd->TopWorldY(), 0);
    EXPECT_EQ(wnd->GetScrollPosition(), 0);
    // A wheel notch down is six lines of ten pixels.
    wnd->WheelCall(-120);
    EXPECT_EQ(wnd->TopWorldY(), -60);
    wnd->WheelCall(120);
    EXPECT_EQ(wnd->TopWorldY(), 0);
    // Down as far as it goes: the window's centre rests on the last row's bottom edge.
    for (int i = 0; i < 40; ++i)
        wnd->OnVScroll(ui::kWndIcons::kPageDown, 0);
    EXPECT_EQ(wnd->TopWorldY() - h, b.bottom);
    const float span = float(b.top - b.bottom) - float(h);
    // The bar's range ends at 1000 (the last row's gap above the first row lies past it).
    EXPECT_EQ(wnd->GetScrollPosition(), std::min(1000, int(float(wnd->TopWorldY()) * -1000.0f / span)));
    wnd->OnVScroll(ui::kWndIcons::kLineDown, 0);
    EXPECT_EQ(wnd->TopWorldY() - h, b.bottom);
    // Thumb tracking to the top brings the first row back exactly.
    wnd->OnVScroll(ui::kWndIcons::kThumbTrack, 0);
    EXPECT_EQ(wnd->TopWorldY(), 0);
    for (int i = 0; i < 3; ++i)
        wnd->OnVScroll(ui::kWndIcons::kPageDown, 0);
    for (int i = 0; i < 40; ++i)
        wnd->OnVScroll(ui::kWndIcons::kLineUp, 0);
    EXPECT_EQ(wnd->TopWorldY(), 0);
    EXPECT_EQ(wnd->GetScrollPosition(), 0);
}

TEST_F(WndIcons, BackgroundIsAGradientUnlessTheColoursAreEqual)
{
    auto scene = IconScene(1);
    ui::kWndIcons* wnd = Show(*scene, 200, 50, false);
    auto pixels = [&](int& left, int& right) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 50);
        cairo_t* cr = cairo_create(s);
        wnd->PaintBackground(cr, RECT{0, 0, 200, 50});
        cairo_destroy(cr);
        cairo_surface_flush(s);
        const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + 10 * cairo_image_surface_get_stride(s));
        left = int(row[0] & 0xFFFFFF);
        right = int(row[199] & 0xFFFFFF);
        cairo_surface_destroy(s);
    };
    int left = 0, right = 0;
    pixels(left, right);
    // 0xF8D9C2 on the left to 0xE09066 on the right (as RGB).
    auto near = [](int rgb, int want) {
        for (int shift : {0, 8, 16})
            if (std::abs(((rgb >> shift) & 0xFF) - ((want >> shift) & 0xFF)) > 2)
                return false;
        return true;
    };
    EXPECT_TRUE(near(left, 0xC2D9F8)) << std::hex << left;
    EXPECT_TRUE(near(right, 0x6690E0)) << std::hex << right;
    services.settings.WriteProfileInt(L"Colors", L"IconBgGradientStart", 0x336699);
    services.settings.WriteProfileInt(L"Colors", L"IconBgGradientStop", 0x336699);
    pixels(left, right);
    EXPECT_EQ(left, 0x996633);
    EXPECT_EQ(right, 0x996633);
    // A brush wins over the settings.
    wnd->SetIconDrawing(scene.get(), std::make_shared<ui::kIconBrush>(ui::kIconBrush{0x0000FF, 0}), 60, nullptr, true);
    pixels(left, right);
    EXPECT_EQ(left, 0xFF0000);
    EXPECT_EQ(right, 0xFF0000);
}

TEST_F(WndIcons, ClicksReachTheIconsAndTheOwner)
{
    RecordingIconLayer* layer = nullptr;
    auto scene = IconScene(2, &layer);
    ui::kWndIcons* wnd = Show(*scene, 150, 100, false);
    const POINT at = CentreOf(*wnd, *layer->GetShapes().Shapes().back());
    wnd->MouseCall(MouseKind::LeftDown, ui::canvas::MK_LBUTTON, at);
    wnd->MouseCall(MouseKind::LeftUp, 0, at);
    wnd->MouseCall(MouseKind::LeftUp, 0, at);  // no press: nothing
    wnd->MouseCall(MouseKind::LeftDouble, ui::canvas::MK_LBUTTON, at);
    wnd->MouseCall(MouseKind::RightDown, ui::canvas::MK_RBUTTON, at);
    wnd->MouseCall(MouseKind::RightUp, 0, at);
    Moves(*wnd, 4, at);
    wnd->MouseCall(MouseKind::Leave, 0, at);
    EXPECT_EQ(layer->kinds, (std::vector<int>{1, 2, 4, 0, 7}));
    std::vector<int> codes;
    for (const auto& h : owner.heard) {
        EXPECT_EQ(h.msg, ui::kWndIcons::kMsgNotify);
        EXPECT_EQ(h.l, LPARAM(reinterpret_cast<intptr_t>(wnd)));
        codes.push_back(h.w);
    }
    EXPECT_EQ(codes, (std::vector<int>{0, 1, 4, 2, 3}));
    // The press selected the icon it hit.
    EXPECT_EQ(layer->GetShapes().Selection().size(), 1u);
    // The parent hears the pointer leave (posted).
    ASSERT_TRUE(WaitUntil([&] { return !parent->heard.empty(); }, std::chrono::milliseconds(3000)));
    EXPECT_EQ(parent->heard.front().msg, ui::kWndIcons::kMsgLeave);
}

TEST_F(WndIcons, EveryRoutedEventStartsFromTheArrowAtPriorityZero)
{
    RecordingIconLayer* layer = nullptr;
    auto scene = IconScene(2, &layer);
    ui::kWndIcons* wnd = Show(*scene, 150, 100, false);
    const POINT at = CentreOf(*wnd, *layer->GetShapes().Shapes().back());
    // A cursor some earlier event proposed, at a high priority.
    auto propose = [&] {
        wnd->GetToolContext().cursorPriority = 7;
        wnd->GetToolContext().cursor = kCursorCross;
    };
    propose();
    wnd->MouseCall(MouseKind::LeftDown, ui::canvas::MK_LBUTTON, at);
    propose();
    wnd->MouseCall(MouseKind::LeftUp, 0, at);
    propose();
    wnd->MouseCall(MouseKind::RightDown, ui::canvas::MK_RBUTTON, at);
    propose();
    Moves(*wnd, 4, at);
    propose();
    wnd->MouseCall(MouseKind::Leave, 0, at);
    EXPECT_EQ(layer->kinds, (std::vector<int>{1, 2, 4, 0, 7}));
    EXPECT_EQ(layer->priorities, (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(layer->cursors, std::vector<uintptr_t>(5, kCursorArrow));
}

TEST_F(WndIcons, OnlyEveryFourthMoveReachesTheIcons)
{
    RecordingIconLayer* layer = nullptr;
    auto scene = IconScene(2, &layer);
    ui::kWndIcons* wnd = Show(*scene, 150, 100, false);
    const POINT at{5, 5};
    Moves(*wnd, 8, at);
    EXPECT_EQ(layer->kinds, (std::vector<int>{0, 0}));
    // Without dragging allowed, a move with the button held is left out and the counter
    // stays: the next move goes through.
    wnd->SetIconDrawing(scene.get(), nullptr, 60, &owner, false);
    layer->kinds.clear();
    wnd->MouseCall(MouseKind::LeftDown, ui::canvas::MK_LBUTTON, at);
    Moves(*wnd, 4, at, ui::canvas::MK_LBUTTON);
    EXPECT_EQ(wnd->MoveCounter(), 3);
    wnd->MouseCall(MouseKind::LeftUp, 0, at);
    wnd->MouseCall(MouseKind::Move, 0, at);
    EXPECT_EQ(layer->kinds, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(wnd->MoveCounter(), 0);
}

TEST_F(WndIcons, ToolTipsAndHoverButtonFollowTheIcons)
{
    RecordingIconLayer* layer = nullptr;
    auto scene = IconScene(3, &layer);
    auto* wnd = new ui::kWndIcons(parent, wxID_ANY, true, wxPoint(0, 0), wxSize(150, 200));
    wnd->showToolTips = true;
    wnd->SetClientSize(150, 200);
    wnd->SetIconDrawing(scene.get(), nullptr, 60, &owner, true);
    wnd->Relayout();
    EXPECT_TRUE(wnd->ToolTipsDirty());
    EXPECT_TRUE(wnd->ToolTips().empty());  // rebuilt at the next handled move
    Moves(*wnd, 4, POINT{1, 1});
    ASSERT_EQ(wnd->ToolTips().size(), 3u);
    for (kShape* icon : layer->GetShapes().Shapes()) {
        const auto tool = std::find_if(wnd->ToolTips().begin(), wnd->ToolTips().end(),
                                       [&](const auto& t) { return t.id == icon->GetId(); });
        ASSERT_NE(tool, wnd->ToolTips().end());
        EXPECT_EQ(tool->text, icon->GetProperty(11));
        const POINT c = CentreOf(*wnd, *icon);
        EXPECT_TRUE(c.x > tool->rect.left && c.x < tool->rect.right && c.y > tool->rect.top && c.y < tool->rect.bottom);
    }
    // A scroll makes them stale again.
    wnd->OnVScroll(ui::kWndIcons::kLineDown, 0);
    EXPECT_TRUE(wnd->ToolTipsDirty());

    kShape* icon = layer->GetShapes().Shapes().front();
    wnd->ShowHoverButton(icon->GetId(), 0, nullptr);
    wxBitmapButton* button = wnd->HoverButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(wnd->HoveredIcon(), icon->GetId());
    const wxRect r = button->GetRect();
    const WorldRect b = icon->GetBounds();
    const int middle = (wnd->GetSDC().WorldToDeviceY(b.top) + wnd->GetSDC().WorldToDeviceY(b.bottom)) / 2;
    EXPECT_NEAR(r.y + r.height / 2, middle, 1);
    const int bar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, wnd);
    EXPECT_EQ(r.x + r.width, wnd->GetClientSize().x - std::max(0, bar) / 5);
}

TEST_F(WndIcons, RightReleaseKeysChangeTheBackground)
{
    auto scene = IconScene(1);
    scene->SetProperty(7, L"/cases/symbols.vqs");
    ui::kWndIcons* wnd = Show(*scene, 150, 100, false);
    const auto savedChooser = ui::kWndIcons::ColourChooser();
    const auto savedBrush = ui::kWndIcons::SharedBackground();
    COLORREF offered = 1;
    ui::kWndIcons::ColourChooser() = [&](wxWindow*, COLORREF initial) -> int64_t {
        offered = initial;
        return 0x0000FF;
    };
    const POINT at{5, 5};
    wnd->MouseCall(MouseKind::RightUp, ui::canvas::MK_CONTROL, at);
    EXPECT_EQ(offered, COLORREF(0xFFFFFF));  // no setting yet: white
    ASSERT_TRUE(wnd->GetBackground());
    EXPECT_EQ(wnd->GetBackground()->colour, COLORREF(0x0000FF));
    EXPECT_EQ(wnd->GetBackground(), ui::kWndIcons::SharedBackground());
    EXPECT_EQ(services.settings.GetProfileStringW(L"Colors", L"IconBackground", L""), L"255");
    wnd->MouseCall(MouseKind::RightUp, ui::canvas::MK_SHIFT, at);
    EXPECT_EQ(wnd->GetBackground()->patternId, ui::kWndIcons::kPatternBitmap);
    EXPECT_EQ(services.settings.GetProfileStringW(L"Colors", L"IconBackground", L""), L"-1");
    // Ctrl and Shift open the drawing's symbol set and leave the background.
    const auto before = wnd->GetBackground();
    wnd->MouseCall(MouseKind::RightUp, ui::canvas::MK_CONTROL | ui::canvas::MK_SHIFT, at);
    EXPECT_EQ(services.opened, (std::vector<std::wstring>{L"/cases/symbols.vqs"}));
    EXPECT_EQ(wnd->GetBackground(), before);
    ui::kWndIcons::ColourChooser() = savedChooser;
    ui::kWndIcons::SharedBackground() = savedBrush;
}

TEST_F(WndIcons, TheSharedBackgroundStartsAsTheStoredChoice)
{
    const auto savedBrush = ui::kWndIcons::SharedBackground();
    struct Row { const wchar_t* stored; COLORREF colour; int pattern; };
    for (const Row& row : {Row{L"255", 0x0000FF, 0}, Row{L"-1", 0xFFFFFF, ui::kWndIcons::kPatternBitmap},
                           Row{L"blue", 0xFFFFFF, ui::kWndIcons::kPatternBitmap}}) {
        services.settings.WriteProfileStringW(L"Colors", L"IconBackground", row.stored);
        ui::kWndIcons::SharedBackground() = nullptr;
        const auto brush = ui::kWndIcons::SharedBackground();
        ASSERT_TRUE(brush) << row.stored;
        EXPECT_EQ(brush->colour, row.colour);
        EXPECT_EQ(brush->patternId, row.pattern);
    }
    ui::kWndIcons::SharedBackground() = savedBrush;
}

// With the legacy editor shown, an icon naming a file drags the file as a document
// block and a command icon starts no drag; with the web editor the command icon drags
// a file drop naming the editor's command; with the form view only a camera command
// drags, in the command format.
TEST(WndIconsDrag, DragsGoWhereTheShownClientTakesThem)
{
    ui::CUiFrame::SetOnLastFrameClosed([] {});
    views_test::LegacyViewServices services;
    ui::IFrameAppServices* previous = ui::SetFrameAppServices(&services);
    auto doc = views_test::TwoSceneCase();
    ui::kMainFrm* frame = views_test::ShowMainFrame(*doc);
    ASSERT_NE(frame, nullptr);
    frame->SetClientKind(ui::CFrameCommon::kClientLegacy);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "wnd_icons_drag.qlms";
    std::ofstream(file, std::ios::binary) << "symbol bytes";

    auto scene = std::make_unique<kDrawing>(L"*Icons*", DgmScale(1, 1, 1.0, 1));
    auto* layer = new kIconLayer(L"IconLayer1");
    scene->Layers().AddTail(layer);
    auto* document = new kCfWrap(new cfRect(SPoint(30, -30), 40, 30, 0));
    document->SetProperty(8, file.wstring());
    layer->AddShape(document, false);
    auto* command = new kCfWrap(new cfRect(SPoint(30, -90), 40, 30, 0));
    command->SetProperty(1, L"LINKEV");
    command->SetProperty(25, L"CAMERA");
    command->SetProperty(23, L"k7");
    layer->AddShape(command, false);

    auto* top = new wxFrame(nullptr, wxID_ANY, "palette", wxPoint(0, 0), wxSize(300, 300));
    auto* wnd = new ui::kWndIcons(new wxPanel(top), wxID_ANY, false, wxPoint(0, 0), wxSize(100, 200));
    top->Show();
    ASSERT_TRUE(WaitUntil([&] { return top->IsShownOnScreen(); }));
    wnd->layoutIcons = false;
    wnd->SetIconDrawing(scene.get(), nullptr, 60, nullptr, true);
    ui::kWndIcons::SetDragFormats(L"T163_Doc", L"T163_Cmd");
    std::vector<ui::DragData> drags;
    wnd->startDrag = [&](wxWindow*, ui::DragData d) {
        drags.push_back(std::move(d));
        return true;
    };
    auto drag = [&](POINT at) {
        wnd->MouseCall(MouseKind::LeftDown, ui::canvas::MK_LBUTTON, at);
        for (int i = 0; i < 4; ++i)
            wnd->MouseCall(MouseKind::Move, ui::canvas::MK_LBUTTON, POINT{at.x + 10, at.y});
        wnd->MouseCall(MouseKind::LeftUp, 0, at);
    };
    drag(POINT{30, 30});
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags[0].format, L"T163_Doc");
    EXPECT_EQ(std::string(drags[0].bytes.begin(), drags[0].bytes.end()), "symbol bytes");
    drag(POINT{30, 90});
    EXPECT_EQ(drags.size(), 1u);
    frame->SetClientKind(ui::CFrameCommon::kClientWeb);
    drag(POINT{30, 30});  // a document block: not for the web editor
    drag(POINT{30, 90});
    ASSERT_EQ(drags.size(), 2u);
    EXPECT_EQ(drags[1].format, ui::kWndIcons::kFileDropFormat);
    kCommandRecord record;
    record.s1 = L"k7";
    record.dragCursor = L"CAMERA";
    EXPECT_EQ(drags[1].bytes, ui::kWndIcons::FileDropBlock(ui::kWndIcons::WebEditorCommandText(record)));
    EXPECT_EQ(drags[1].cursorName, L"CAMERA");
    frame->SetClientKind(ui::CFrameCommon::kClientForm);
    drag(POINT{30, 90});
    ASSERT_EQ(drags.size(), 3u);
    EXPECT_EQ(drags[2].format, L"T163_Cmd");
    command->SetProperty(25, L"ARROW");
    drag(POINT{30, 90});
    EXPECT_EQ(drags.size(), 3u);

    ui::kWndIcons::SetDragFormats(L"", L"");
    top->Destroy();
    views_test::CloseAllFrames();
    ui::SetFrameAppServices(previous);
    std::filesystem::remove(file);
}

// Over a palette a document item shows the copy effect, other drags none; a drop there
// is not taken.
TEST_F(WndIcons, DocumentItemsShowTheCopyEffectButAreNotTaken)
{
    kDrawing scene(L"*Icons*", DgmScale(1, 1, 1.0, 1));
    scene.Layers().AddTail(new kIconLayer(L"IconLayer1"));
    ui::kWndIcons* wnd = Show(scene, 120, 120, false);
    ui::kWndIcons::SetDragFormats(L"T163_Doc", L"T163_Cmd");
    const wxPoint over = wnd->ClientToScreen(wxPoint(60, 60));
    for (const auto& [format, effect] : {std::pair{L"T163_Doc", ui::kDropEffectCopy},
                                         std::pair{L"T163_Cmd", ui::kDropEffectNone}}) {
        ui::DragSession session(parent, ui::DragData{format, {1, 2}, L""});
        EXPECT_EQ(session.MoveTo(over), effect) << format;
        EXPECT_EQ(session.MoveTo(over + wxPoint(3, 3)), effect) << format;
        session.Cancel();
    }
    EXPECT_FALSE(wnd->OnDragDrop(ui::DragData{L"T163_Doc", {1, 2}, L""}, over));
    ui::kWndIcons::SetDragFormats(L"", L"");
}

TEST(WndIconsDrop, WebEditorCommandNamesTheAttachmentKind)
{
    struct Case {
        const wchar_t* cursor;
        const wchar_t* text;
    } cases[] = {
        {L"CAMERA", L"*{\"id\":\"k7\",\"command\":\"addImageAttachmentSymbol\"}"},
        {L"VIDEO", L"*{\"id\":\"k7\",\"command\":\"addVideoAttachmentSymbol\"}"},
        {L"ARROW", L"*{\"id\":\"k7\",\"command\":\"addDocumentAttachmentSymbol\"}"},
        {L"", L"*{\"id\":\"k7\",\"command\":\"addDocumentAttachmentSymbol\"}"},
    };
    for (const Case& c : cases) {
        kCommandRecord record;
        record.s1 = L"k7";
        record.dragCursor = c.cursor;
        EXPECT_EQ(ui::kWndIcons::WebEditorCommandText(record), c.text) << c.cursor;
    }
    // The drop list: offset 20 to the names, wide names, the name, two zero characters.
    const std::vector<uint8_t> block = ui::kWndIcons::FileDropBlock(L"*{}");
    ASSERT_EQ(block.size(), 20u + 5u * 2u);
    EXPECT_EQ(block[0], 20);
    EXPECT_EQ(block[16], 1);
    const std::vector<uint8_t> names(block.begin() + 20, block.end());
    EXPECT_EQ(names, (std::vector<uint8_t>{'*', 0, '{', 0, '}', 0, 0, 0, 0, 0}));
}

} // namespace
