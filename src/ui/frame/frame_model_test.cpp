// Tables of the case frame's rules that need no window: the next pending close, pane
// widths, the title and the message bar's buttons.
#include <cwchar>

#include <gtest/gtest.h>

#include "core/settings_mgr.h"
#include "ui/base/message_bar.h"
#include "ui/frame/frame_common.h"

namespace {

TEST(FrameRules, NextPendingCloseIsTheFirstOtherFrameAskedByTheSystem)
{
    struct Case {
        std::vector<bool> pending;
        int closing;
        int next;
    };
    const Case cases[] = {
        {{}, -1, -1},
        {{true}, 0, -1},                 // only the closing frame itself
        {{false, true, true}, 0, 1},     // first in list order
        {{true, false, true}, 0, 2},     // the closing frame is skipped
        {{true, false, true}, 2, 0},
        {{false, false, false}, 1, -1},  // nothing pending
        {{true, true}, -1, 0},           // the closing frame is gone already
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::ChooseNextPendingFrame(c.pending, c.closing), c.next) << "closing " << c.closing;
}

TEST(FrameRules, PaneWidthsAndTitle)
{
    EXPECT_EQ(ui::NavigatorPaneWidth(17, false), 197);
    EXPECT_EQ(ui::NavigatorPaneWidth(17, true), 295);
    EXPECT_EQ(ui::NavigatorPaneWidth(15, true), 292); // truncated
    EXPECT_EQ(ui::SymbolPaneWidth(17), 201);
    EXPECT_EQ(ui::FrameTitle(L"", L"Vistrel 8.1"), L"Vistrel 8.1");
    EXPECT_EQ(ui::FrameTitle(L"case.vqs", L"Vistrel 8.1"), L"case.vqs - Vistrel 8.1");
}

TEST(FrameRules, MessageBarButtonsByKind)
{
    auto ids = [](int kind, bool geoSet) {
        std::vector<int> out;
        for (const ui::MessageBarButton& b : ui::MessageBarButtons(kind, geoSet))
            out.push_back(b.id);
        return out;
    };
    EXPECT_EQ(ids(3, true), std::vector<int>{35001});
    EXPECT_EQ(ui::MessageBarButtons(3, true)[0].captionId, 40977u);
    EXPECT_EQ(ui::MessageBarButtons(3, true)[0].tooltipId, 40978u);
    EXPECT_TRUE(ids(4, true).empty());
    EXPECT_EQ(ids(4, false), std::vector<int>{40956});
    EXPECT_EQ(ui::MessageBarButtons(4, false)[0].captionId, 40992u);
    EXPECT_EQ(ids(1, true), std::vector<int>{ui::CMessageBar::kCloseId});
    EXPECT_EQ(ids(0, false), std::vector<int>{ui::CMessageBar::kCloseId});
}

} // namespace

namespace {

TEST(FrameRules, WindowPlacementParsesOnlyAWholeRectangle)
{
    struct Case {
        const wchar_t* rect;
        bool ok;
    };
    const Case cases[] = {
        {L"10,20,810,620", true},
        {L"-1920,0,-1,1080", true},       // a display left of the primary one
        {L"", false},
        {L"10,20,810", false},            // three numbers
        {L"10,20,810,620,5", false},      // five
        {L"10,20,810,620,", false},
        {L"10,,810,620", false},
        {L"10,20,x,620", false},
        {L"10, 20,810,620", false},
        {L"810,20,10,620", false},        // right of left edge
        {L"10,620,810,620", false},       // empty height
        {L"0,0,99999999,600", false},     // beyond any display
        {L"0,0,800,600\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::ParseWindowPlacement(c.rect, 0, 1).has_value(), c.ok) << std::string(c.rect, c.rect + wcslen(c.rect));
}

TEST(FrameRules, WindowPlacementRoundTripsAndIsReadWithOneCaseOnly)
{
    CSettingsMgr store;
    EXPECT_FALSE(ui::LoadWindowPlacement(store, 1)); // nothing saved
    ui::WindowPlacement p;
    p.left = -5, p.top = 7, p.right = 1000, p.bottom = 700, p.showCmd = 3;
    ui::StoreWindowPlacement(store, p);
    EXPECT_EQ(store.GetProfileStringW(L"MainFrame", L"MainWindowRect", L""), L"-5,7,1000,700");
    const auto back = ui::LoadWindowPlacement(store, 1);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->left, -5);
    EXPECT_EQ(back->bottom, 700);
    EXPECT_EQ(back->showCmd, 3);
    EXPECT_FALSE(ui::LoadWindowPlacement(store, 0));
    EXPECT_FALSE(ui::LoadWindowPlacement(store, 2)); // a second case keeps the default
}

} // namespace
