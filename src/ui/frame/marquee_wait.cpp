/*
 * Adapts the progress dialogs to the interfaces through which document code shows waits, and locks
 * the frames during a commit. The factories make one adapter per operation, while the commit wait
 * is a single object, so nested commits share its depth count. Each operation drives its own wait
 * by calling in repeatedly; those calls are what let events through.
 */
#include "ui/frame/marquee_wait.h"

#include <memory>
#include <vector>

#include <wx/frame.h>
#include <wx/thread.h>
#include <wx/weakref.h>

#include "document/commit_worker.h"
#include "ui/base/busy_pump.h"
#include "ui/base/progress_dlg.h"

namespace ui {

namespace {

class CMarqueeWait : public IMarqueeDialog {
public:
    CMarqueeWait(uint32_t captionId, uint32_t delayMs, bool showCancel)
        : m_dlg(nullptr, captionId, delayMs, showCancel, ProgressWindow::Passive)
    {
    }
    void ShowIfDue() override { m_dlg.ShowIfDue(); }
    bool HasWindow() const override { return m_dlg.HasWindow(); }
    void PumpMessages() override
    {
        // Pulsing first lets the pump that follows paint the bar's new state.
        m_dlg.Pulse();
        m_dlg.PumpMessages();
    }
    void DestroyWindow() override { m_dlg.DestroyWindow(); }

private:
    kMarqueeBarDlg m_dlg;
};

class CStepProgressWait : public IStepProgressDialog {
public:
    CStepProgressWait(uint32_t captionId, uint32_t delayMs) : m_dlg(ProgressTicks(), delayMs, captionId) {}
    bool HasWindow() const override { return m_dlg.HasWindow(); }
    void PumpMessages() override { m_dlg.PumpMessages(); }
    void Step() override { m_dlg.Step(); }
    void ShowWhenSlow(int32_t position, int32_t count) override { m_dlg.ShowWhenSlow(position, count); }

private:
    CProgressDlg m_dlg;
};

class CCommitWait : public ICommitWaitUi {
public:
    // The frames refuse input; dialogs (a wizard that started the save) keep theirs and
    // their focus. The focused window gets its focus back afterwards.
    void LockInput() override
    {
        // The thread test comes first, so a call from another thread leaves the depth alone. Only
        // the outermost call does the work: two locks give depth 2, the first unlock drops it to 1
        // and returns, the second reaches 0 and enables the frames.
        if (!wxThread::IsMain() || m_depth++ > 0)
            return;
        m_focus = wxWindow::FindFocus();
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* frame = dynamic_cast<wxFrame*>(w); frame && frame->IsEnabled()) {
                // Frames already disabled are not recorded, so unlocking leaves them disabled. The
                // references are weak because a frame may be destroyed before the unlock.
                frame->Disable();
                m_locked.emplace_back(frame);
            }
    }
    void Poll() override
    {
        if (wxThread::IsMain())
            CBusyPump::Pump();
    }
    void UnlockInput() override
    {
        if (!wxThread::IsMain() || m_depth == 0 || --m_depth > 0)
            return;
        for (const wxWeakRef<wxFrame>& frame : m_locked)
            if (frame)
                frame->Enable();
        m_locked.clear();
        // This must follow the enabling above, since a control inside a disabled frame does not
        // count as enabled and would miss its focus.
        if (m_focus && m_focus->IsEnabled() && m_focus->IsShownOnScreen() && wxWindow::FindFocus() != m_focus)
            m_focus->SetFocus();
        m_focus = nullptr;
    }

private:
    int m_depth = 0;
    std::vector<wxWeakRef<wxFrame>> m_locked;
    wxWeakRef<wxWindow> m_focus;
};

} // namespace

ICommitWaitUi& CommitWaitUi()
{
    static CCommitWait wait;
    return wait;
}

CMoveProgress::CMoveProgress(unsigned captionId)
    : m_dlg(std::make_unique<CProgressDlg>(ProgressTicks(), kShowDelayMs, captionId))
{
}

// Defined here because the header only declares CProgressDlg, and unique_ptr needs the full type
// to delete it.
CMoveProgress::~CMoveProgress() = default;

void CMoveProgress::Report(int percent)
{
    if (m_dlg->HasWindow()) {
        m_dlg->PumpMessages();
        m_dlg->SetPos(percent);
    } else {
        // The percentage is passed as a position out of 100: after 501 ms a report of 49 opens the
        // window, one of 50 does not.
        m_dlg->ShowWhenSlow(percent, 100);
    }
}

bool CMoveProgress::HasWindow() const { return m_dlg->HasWindow(); }

int32_t CMoveProgress::Position() const { return m_dlg->Position(); }

StepProgressFactory StepProgressWaitFactory()
{
    return [](uint32_t captionId, uint32_t delayMs) -> std::unique_ptr<IStepProgressDialog> {
        return std::make_unique<CStepProgressWait>(captionId, delayMs);
    };
}

MarqueeDialogFactory MarqueeWaitFactory()
{
    return [](uint32_t captionId, uint32_t delayMs, bool showCancel) -> std::unique_ptr<IMarqueeDialog> {
        return std::make_unique<CMarqueeWait>(captionId, delayMs, showCancel);
    };
}

} // namespace ui
