// Tables of the case frame's rules that need no window: the next pending close, pane
// widths, the title and the message bar's buttons.
#include <gtest/gtest.h>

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
