/*
 * Runs the update pass against a command target with a real message map, and the size cache
 * against a reader that counts its calls. The button vector is updated in place and carried from
 * one pass to the next, so each expected count is relative to the state the previous pass left.
 */
#include <gtest/gtest.h>

#include "ui/base/core/tool_bar_model.h"

namespace {

class Frame : public CCmdTarget {
    DECLARE_MESSAGE_MAP()
public:
    bool canPaste = false;
    void OnCut() {}
    void OnPaste() {}
    void OnUpdatePaste(CCmdUI* ui) { ui->Enable(canPaste); }
    void OnUpdateBold(CCmdUI* ui) { ui->SetCheck(1); }
    void OnBold() {}
};
// Cut has a command handler only, while paste and bold also have update handlers, so both ways of
// deciding the enabled state are covered.
BEGIN_MESSAGE_MAP(Frame, CCmdTarget)
    ON_COMMAND(57635, OnCut)
    ON_COMMAND(57637, OnPaste)
    ON_UPDATE_COMMAND_UI(57637, OnUpdatePaste)
    ON_COMMAND(33001, OnBold)
    ON_UPDATE_COMMAND_UI(33001, OnUpdateBold)
END_MESSAGE_MAP()

TEST(ToolBarUpdate, HandlersDecideUnhandledDisabledSeparatorsAndNoTargetUntouched)
{
    Frame frame;
    // cut (handler only), separator, paste (update handler says no), bold (checked),
    // a command nobody handles, checked before the pass.
    std::vector<ui::ToolButtonState> buttons{{57635}, {0}, {57637}, {33001}, {40999, true, 1}};
    // The three changes are paste turned off, bold's check going from 0 to 1, and the unhandled
    // command turned off with its check kept.
    EXPECT_EQ(ui::UpdateToolButtons(buttons, &frame), 3);
    struct Want {
        bool enabled;
        int check;
    } want[] = {{true, 0}, {true, 0}, {false, 0}, {true, 1}, {false, 1}};
    for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i].enabled, want[i].enabled) << i;
        EXPECT_EQ(buttons[i].check, want[i].check) << i;
    }
    // A second pass changes nothing; a change in the frame shows on the next one.
    EXPECT_EQ(ui::UpdateToolButtons(buttons, &frame), 0);
    frame.canPaste = true;
    // Only paste differs from the state stored by the pass before.
    EXPECT_EQ(ui::UpdateToolButtons(buttons, &frame), 1);
    EXPECT_TRUE(buttons[2].enabled);

    auto before = buttons;
    EXPECT_EQ(ui::UpdateToolButtons(buttons, nullptr), 0);
    for (size_t i = 0; i < buttons.size(); ++i)
        EXPECT_EQ(buttons[i].enabled, before[i].enabled) << i;
}

TEST(BitmapSize, ReadOnceWhenKnownAgainWhileASideIsEmpty)
{
    struct Case {
        int w, h;
        // Three calls cost one read when both sides are known, and three when either is 0.
        int readsAfterThreeCalls;
    } cases[] = {{32, 16, 1}, {32, 0, 3}, {0, 16, 3}, {0, 0, 3}};
    for (const Case& c : cases) {
        ui::CachedBitmapSize size;
        int reads = 0;
        auto reader = [&] { ++reads; return std::pair{c.w, c.h}; };
        EXPECT_EQ(size.Width(reader), c.w);
        EXPECT_EQ(size.Height(reader), c.h);
        EXPECT_EQ(size.Width(reader), c.w);
        EXPECT_EQ(reads, c.readsAfterThreeCalls) << c.w << "x" << c.h;
    }
    ui::CachedBitmapSize none;
    // An empty reader is not called; the size counts as 0 by 0.
    EXPECT_EQ(none.Width({}), 0);
}

} // namespace
