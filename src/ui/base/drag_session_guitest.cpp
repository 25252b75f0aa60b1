// Windowed checks of in-program drags: the target under the pointer hears enter once,
// over on every move and leave when the drag moves on, ends or is given up; a refusing
// target never gets the data, and the source shows the refusal as its cursor.
#include <gtest/gtest.h>

#include <initializer_list>

#include <wx/frame.h>
#include <wx/panel.h>

#include "ui/base/drag_session.h"
#include "tests/support/english_library.h"
#include "ui/base/gui_test_support.h"

namespace {

using ui::test::WaitUntil;

// Stands in for a real target: it writes each call to a log as its name and the call, and answers
// every enter and over with one fixed effect. Several targets share a log, so the order of calls
// between them can be checked too.
class RecordingTarget : public wxPanel, public ui::IDropTarget {
public:
    RecordingTarget(wxWindow* parent, const char* name, int effect) : wxPanel(parent), m_name(name), m_effect(effect) {}
    int OnDragEnter(const ui::DragData& data, const wxPoint&) override
    {
        // The byte count shows that the session's data arrived: the three bytes from Start give "a
        // enter 3".
        log->push_back(m_name + " enter " + std::to_string(data.bytes.size()));
        return m_effect;
    }
    int OnDragOver(const wxPoint&) override
    {
        log->push_back(m_name + " over");
        return m_effect;
    }
    void OnDragLeave() override { log->push_back(m_name + " leave"); }
    bool OnDragDrop(const ui::DragData&, const wxPoint&) override
    {
        log->push_back(m_name + " drop");
        return true;
    }
    // Must be set before a drag reaches the panel, since each callback writes through it
    // unchecked.
    std::vector<std::string>* log = nullptr;

private:
    std::string m_name;
    int m_effect;
};

// Lays out two accepting targets, a refusing one and a plain panel side by side in one frame. The
// plain panel is both the source of the drags and the place where no target is found.
struct DragSessions : test_resources::EnglishLibrarySuite {
    wxFrame* frame = nullptr;
    RecordingTarget* a = nullptr;
    RecordingTarget* b = nullptr;
    RecordingTarget* refusing = nullptr;
    wxPanel* plain = nullptr;
    std::vector<std::string> log;

    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "drags", wxPoint(0, 0), wxSize(400, 200));
        a = new RecordingTarget(frame, "a", ui::kDropEffectCopy);
        b = new RecordingTarget(frame, "b", ui::kDropEffectCopy);
        refusing = new RecordingTarget(frame, "r", ui::kDropEffectNone);
        plain = new wxPanel(frame);
        int x = 0;
        // Each panel is 100 wide, so a starts at 0, b at 100, refusing at 200 and plain at 300;
        // none overlaps another, and a point belongs to one panel only.
        for (wxWindow* w : std::initializer_list<wxWindow*>{a, b, refusing, plain}) {
            w->SetSize(x, 0, 100, 200);
            x += 100;
        }
        for (RecordingTarget* t : {a, b, refusing})
            t->log = &log;
        frame->Show();
        // Targets are looked up by screen position, so the windows have to be on screen before a
        // test moves a drag.
        ASSERT_TRUE(WaitUntil([&] { return frame->IsShownOnScreen() && plain->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        // The session lives in a static and would outlast the test: the next StartDrag would
        // return false. Cancelling comes before the frame goes, while the panels and the log can
        // still take a leave.
        if (ui::DragSession* s = ui::DragSession::Current())
            s->Cancel();
        frame->Destroy();
        // Destroy deletes a frame later, from the event loop. The condition never holds, so this
        // wait lasts its full 20 ms.
        WaitUntil([] { return false; }, std::chrono::milliseconds(20));
    }
    // The middle of a 100 by 200 panel, well away from its neighbours.
    wxPoint In(wxWindow* w) { return w->ClientToScreen(wxPoint(50, 100)); }
    // The reference is good only until DropAt or Cancel returns, as both destroy the session.
    ui::DragSession& Start(const std::wstring& cursorName = L"")
    {
        ui::DragData data;
        data.format = L"X_Doc";
        data.bytes = {1, 2, 3};
        data.cursorName = cursorName;
        EXPECT_TRUE(ui::StartDrag(plain, std::move(data)));
        return *ui::DragSession::Current();
    }
};

// Runs each path and compares the whole log. In the first case the moves are a, a, b, b and the
// drop is at b: a hears enter, over, over and leave, then b hears enter, over, over and drop.
TEST_F(DragSessions, TargetsHearEnterOverAndLeaveInTurn)
{
    const struct {
        const char* name;
        std::vector<int> path;  // 0 a, 1 b, 2 refusing, 3 no target; the last is the end
        bool drop;
        std::vector<std::string> heard;
        bool taken;
    } cases[] = {
        {"moves then drop", {0, 0, 1, 1}, true, {"a enter 3", "a over", "a over", "a leave", "b enter 3", "b over", "b over", "b drop"}, true},
        {"given up", {0, 0}, false, {"a enter 3", "a over", "a over", "a leave"}, false},
        {"off every target", {0, 3, 3}, true, {"a enter 3", "a over", "a leave"}, false},
        {"a drop without moves", {1}, true, {"b enter 3", "b drop"}, true},
        {"refused", {2, 2}, true, {"r enter 3", "r over", "r over", "r leave"}, false},
    };
    for (const auto& c : cases) {
        log.clear();
        wxWindow* windows[] = {a, b, refusing, plain};
        ui::DragSession& s = Start();
        // Stops before the last point, which the branches below handle. A path of one point makes
        // no move at all, so DropAt itself has to send the enter.
        for (size_t i = 0; i + 1 < c.path.size(); ++i)
            s.MoveTo(In(windows[c.path[i]]));
        if (!c.drop) {
            s.MoveTo(In(windows[c.path.back()]));
            s.Cancel();
        } else if (c.path.size() > 1) {
            s.MoveTo(In(windows[c.path.back()]));
            EXPECT_EQ(s.DropAt(In(windows[c.path.back()])), c.taken) << c.name;
        } else {
            EXPECT_EQ(s.DropAt(In(windows[c.path.back()])), c.taken) << c.name;
        }
        EXPECT_EQ(log, c.heard) << c.name;
        // Asked through Current(), since s already refers to a destroyed object.
        EXPECT_FALSE(ui::DragSession::Current()) << c.name;
    }
}

TEST_F(DragSessions, TheEffectIsTheTargetsAnswer)
{
    ui::DragSession& s = Start();
    EXPECT_EQ(s.MoveTo(In(a)), ui::kDropEffectCopy);
    EXPECT_EQ(s.MoveTo(In(refusing)), ui::kDropEffectNone);
    // Leaving a target resets the effect to none, so a point without a target reads the same as a
    // refusal.
    EXPECT_EQ(s.MoveTo(In(plain)), ui::kDropEffectNone);
    EXPECT_EQ(s.Effect(), ui::kDropEffectNone);
    s.Cancel();
}

// A cursor the library has shows over every window, refusals included; without one the
// feedback is the default one of the effect.
TEST_F(DragSessions, ANamedCursorShowsForTheWholeDrag)
{
    using F = ui::DragSession::Feedback;
    const struct {
        const wchar_t* cursor;
        F overTarget, overRefusal, overNothing;
    } cases[] = {
        {L"", F::Copy, F::Refused, F::Refused},
        {L"ADDLINE", F::Named, F::Named, F::Named},
        {L"NO_SUCH_CURSOR", F::Copy, F::Refused, F::Refused},
    };
    for (const auto& c : cases) {
        // An empty name skips loading and an unknown one fails to load; both must end in the
        // default feedback. The ADDLINE row depends on the library having that cursor.
        ui::DragSession& s = Start(c.cursor);
        const std::wstring wide(c.cursor);
        const std::string name(wide.begin(), wide.end());
        s.MoveTo(In(a));
        EXPECT_EQ(s.ShownFeedback(), c.overTarget) << name;
        s.MoveTo(In(refusing));
        EXPECT_EQ(s.ShownFeedback(), c.overRefusal) << name;
        s.MoveTo(In(plain));
        EXPECT_EQ(s.ShownFeedback(), c.overNothing) << name;
        // Ends this case's session, without which the next Start would be refused.
        s.Cancel();
    }
}

} // namespace
