// Windowed checks of the rich-text form control's messages to its parent: a key press
// carries the key's virtual-key code (system keys none), a right release the buttons and
// keys still down and the click point.
#include <gtest/gtest.h>

#include <wx/frame.h>

#include "ui/base/gui_test_support.h"
#include "ui/views/form_rich_edit_ctrl.h"

namespace {

// One recorded notification. The point stays at -1, -1 unless the message brought one.
struct Message {
    uint32_t msg;
    uintptr_t wParam;
    int32_t x = -1, y = -1;
};

// Puts a control into a frame and replaces its callback to the parent, so messages land in a list
// at once and no message queue is needed. The callback holds the address of this object, which
// must therefore stay where it was built.
struct RichEditWindow {
    RichEditWindow()
    {
        frame = new wxFrame(nullptr, wxID_ANY, "rich edit");
        ctrl = new ui::CFormRichEditCtrl(frame, wxID_ANY);
        ctrl->Model().notifyParent = [this](uint32_t msg, uintptr_t wParam, intptr_t lParam) {
            Message m{msg, wParam};
            // The point is copied here because lParam is only an address, and the coordinates
            // behind it are needed after the callback has returned.
            if (msg == kRichEditModel::kMsgContextMenu && lParam) {
                const auto* point = reinterpret_cast<const int32_t*>(lParam);
                m.x = point[0];
                m.y = point[1];
            }
            sent.push_back(m);
        };
    }
    // Destroying the frame takes the control with it, so the control is not deleted separately.
    ~RichEditWindow() { frame->Destroy(); }

    wxFrame* frame;
    ui::CFormRichEditCtrl* ctrl;
    std::vector<Message> sent;
};

// Sends one key event per row straight to the handler and compares the code posted with the one
// the model remembers.
TEST(FormRichEditCtrl, KeyDownPostsTheVirtualKey)
{
    struct Row {
        int wxCode;
        uint32_t keysym;
        bool alt;
        uint32_t vk;  // 0: a system key, nothing posted
    };
    // The rows cover the shared map, the extra keys of the control's own switch, and two system
    // keys: a letter with Alt and F10.
    const Row rows[] = {
        {'A', 'a', false, 'A'},
        {WXK_F5, 0xFFC2, false, 0x74},
        {WXK_NUMPAD3, 0xFFB3, false, 0x63},
        {WXK_INSERT, 0xFF63, false, 0x2D},
        {WXK_NUMPAD_ADD, 0xFFAB, false, 0x6B},
        {WXK_SHIFT, 0xFFE1, false, 0x10},
        {';', ';', false, 0xBA},
        {']', ']', false, 0xDD},
        {'A', 'a', true, 0},
        {WXK_F10, 0xFFC7, false, 0},
    };
    for (const Row& r : rows) {
        // A new window for each row starts with an empty list, so the count belongs to this key
        // alone.
        RichEditWindow w;
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = r.wxCode;
        key.m_rawCode = r.keysym;
        key.SetAltDown(r.alt);
        key.SetEventObject(w.ctrl);
        w.ctrl->GetEventHandler()->ProcessEvent(key);
        // This must be an ASSERT, since the checks below read the first entry of the list.
        ASSERT_EQ(w.sent.size(), r.vk ? 1u : 0u) << r.wxCode;
        // For a system key the expected 0 shows that the model was not told of the key at all.
        EXPECT_EQ(w.ctrl->Model().LastKey(), r.vk) << r.wxCode;
        if (r.vk) {
            EXPECT_EQ(w.sent[0].msg, kRichEditModel::kMsgChanged);
            EXPECT_EQ(w.sent[0].wParam, r.vk) << r.wxCode;
        }
    }
}

// Two releases in one window: the first with nothing held gives flags 0, the second with left
// button and Shift gives 1 + 4 = 5.
TEST(FormRichEditCtrl, RightReleaseSendsTheButtonsStillDown)
{
    RichEditWindow w;
    wxMouseEvent plain(wxEVT_RIGHT_UP);
    plain.m_x = 3;
    plain.m_y = 4;
    w.ctrl->GetEventHandler()->ProcessEvent(plain);
    wxMouseEvent held(wxEVT_RIGHT_UP);
    held.m_x = 7;
    held.m_y = 9;
    held.SetLeftDown(true);
    held.SetShiftDown(true);
    w.ctrl->GetEventHandler()->ProcessEvent(held);
    ASSERT_EQ(w.sent.size(), 2u);
    EXPECT_EQ(w.sent[0].msg, kRichEditModel::kMsgContextMenu);
    EXPECT_EQ(w.sent[0].wParam, 0u);
    EXPECT_EQ(w.sent[0].x, 3);
    EXPECT_EQ(w.sent[0].y, 4);
    EXPECT_EQ(w.sent[1].wParam, 0x1u | 0x4u);  // left button, shift
    EXPECT_EQ(w.sent[1].x, 7);
    EXPECT_EQ(w.sent[1].y, 9);
}

// Checks the bar through its range and thumb, both in pixels, so the furthest scroll is range less
// thumb.
TEST(FormRichEditCtrl, TheScrollBarShowsWhileTheTextIsTallerAndScrollingStopsAtItsEnd)
{
    RichEditWindow w;
    w.frame->SetClientSize(300, 120);
    // The control is sized directly, so the test does not depend on the frame laying out its
    // child.
    w.ctrl->SetSize(0, 0, 300, 120);
    w.frame->Show();
    std::wstring tall;
    for (int i = 0; i < 40; ++i)
        tall += L"line " + std::to_wstring(i) + L"\n";
    w.ctrl->SetText(tall);
    w.ctrl->Refresh();
    // The bar is set by a call queued from the paint, so the test has to wait for events to run
    // before it can read the values.
    ASSERT_TRUE(ui::test::WaitUntil(
        [&] { return w.ctrl->GetScrollRange(wxVERTICAL) > w.ctrl->GetScrollThumb(wxVERTICAL); }));
    const int range = w.ctrl->GetScrollRange(wxVERTICAL), thumb = w.ctrl->GetScrollThumb(wxVERTICAL);
    EXPECT_EQ(thumb, w.ctrl->GetClientSize().y);
    EXPECT_GT(range, 2 * thumb);
    // The wheel and the bar's end stop at the last line, not beyond.
    for (int i = 0; i < 50; ++i) {
        wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
        // A negative rotation scrolls down. Fifty notches of 48 pixels ask for 2400 in all, which
        // is meant to run past the end and be stopped there.
        wheel.m_wheelRotation = -120;
        wheel.m_wheelDelta = 120;
        w.ctrl->GetEventHandler()->ProcessEvent(wheel);
    }
    EXPECT_EQ(w.ctrl->GetScrollPos(wxVERTICAL), range - thumb);
    wxScrollWinEvent top(wxEVT_SCROLLWIN_TOP, 0, wxVERTICAL);
    w.ctrl->GetEventHandler()->ProcessEvent(top);
    EXPECT_EQ(w.ctrl->GetScrollPos(wxVERTICAL), 0);
    wxScrollWinEvent bottom(wxEVT_SCROLLWIN_BOTTOM, 0, wxVERTICAL);
    w.ctrl->GetEventHandler()->ProcessEvent(bottom);
    EXPECT_EQ(w.ctrl->GetScrollPos(wxVERTICAL), range - thumb);
    // A text that fits has no bar.
    w.ctrl->SetText(L"short");
    w.ctrl->Refresh();
    // Hiding the bar also waits for a paint. A removed bar has range 0 and thumb 0, which is why
    // the comparison allows equality.
    EXPECT_TRUE(ui::test::WaitUntil(
        [&] { return w.ctrl->GetScrollRange(wxVERTICAL) <= w.ctrl->GetScrollThumb(wxVERTICAL); }));
}

} // namespace
