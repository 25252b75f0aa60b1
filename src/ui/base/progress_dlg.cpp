/*
 * Shows progress windows from inside work that occupies the UI thread, where the operation's own
 * calls must also paint the window and let events through. The kProgressBarDlg family arms a
 * deadline when constructed and creates its window at the first check after it; CProgressDlg is
 * created directly or when elapsed time and position mark the work as slow. Both prepare their
 * controls in OnInitDialog and end by enabling the owner, then dropping the grab and hiding.
 * Cancel only sets a flag, which the operation has to poll.
 */
#include "ui/base/progress_dlg.h"

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "platform/resources/resource_library.h"
#include "ui/base/busy_pump.h"
#include "ui/base/ui_frame.h"

namespace ui {

namespace {

std::function<uint32_t()>& TickSource()
{
    // Built on first use, so it is ready even for a caller that runs during static initialisation.
    static std::function<uint32_t()> source;
    return source;
}

wxWindow* SafeOwner(wxWindow* given)
{
    if (given)
        return wxGetTopLevelParent(given);
    // The main frame may be null too, so callers test the result.
    return CUiFrame::MainFrame();
}

void SetTextIfChanged(wxWindow* w, const std::wstring& text)
{
    // Progress calls often repeat the same percentage; leaving an equal label alone avoids
    // needless layout and repainting.
    if (w && w->GetLabel() != wxString(text))
        w->SetLabel(wxString(text));
}

void SetCaption(wxDialog& dlg, unsigned id)
{
    // An id of 0 or a string that can't be loaded leaves the title as it was.
    if (id == 0)
        return;
    const std::wstring caption = ResourceLibrary::LoadCurrentString(id);
    if (!caption.empty())
        dlg.SetTitle(wxString(caption));
}

// Shown, painted and holding the grab.
void ShowWithGrab(wxDialog& dlg)
{
    dlg.Show();
    dlg.Raise();
    // Paints at once, since the busy operation may not return to the event loop for some time.
    dlg.Update();
    CBusyPump::SetGrabWindow(&dlg);
}

// Shown and painted, but the window that has the keyboard keeps it.
void ShowPassive(wxDialog& dlg)
{
    // Set before the window is shown, so that the window manager finds the hint when it maps the
    // window.
    if (GtkWidget* w = dlg.GetHandle(); w && GTK_IS_WINDOW(w))
        gtk_window_set_accept_focus(GTK_WINDOW(w), FALSE);
    dlg.ShowWithoutActivating();
    dlg.Update();
}

void ReleaseGrab(wxDialog& dlg)
{
    // Another window may have taken the grab since; only this dialog's own grab is dropped.
    if (CBusyPump::GrabWindow() == &dlg)
        CBusyPump::SetGrabWindow(nullptr);
}

} // namespace

void SetProgressTickSource(std::function<uint32_t()> ticks) { TickSource() = std::move(ticks); }
uint32_t ProgressTicks() { return TickSource() ? TickSource()() : TickCount(); }

// ---- kProgressBarDlg -----------------------------------------------------------------

kProgressBarDlg::kProgressBarDlg(wxWindow* owner, unsigned captionId, uint32_t delayMs, bool showCancel,
                                 ProgressWindow kind)
    : CUiDialog(kProgressTemplateId), m_captionId(captionId), m_showCancel(showCancel), m_kind(kind)
{
    m_owner = SafeOwner(owner);
    m_due.Arm(ProgressTicks(), delayMs);
    if (delayMs != 0) { // nothing queued runs here: the wait has begun
        wxBeginBusyCursor();
        m_waitCursor = true;
    }
}

void kProgressBarDlg::EndWaitCursor()
{
    // Busy cursors nest by count, so each begin needs exactly one end. The flag lets the showing
    // of the window and the destructor both call this.
    if (m_waitCursor) {
        wxEndBusyCursor();
        m_waitCursor = false;
    }
}

kProgressBarDlg::~kProgressBarDlg()
{
    if (m_shown)
        DestroyWindow();
    EndWaitCursor();
}

void kProgressBarDlg::ShowIfDue()
{
    if (m_shown || !m_due.Pending() || !m_due.Due(ProgressTicks()))
        return;
    wxWindow* owner = m_owner.get();
    // An owner that is already disabled is left out, so closing this window can't enable what
    // something else has disabled.
    if (owner && owner->IsEnabled() && !Passive()) {
        owner->Disable();
        m_disabledOwner = owner;
    }
    m_due.Clear(); // a failed creation is not retried
    if (CreateFromTemplate(owner)) {
        m_shown = true;
        if (Passive())
            ShowPassive(*this);
        else
            ShowWithGrab(*this);
        // The wait cursor covers the time until the window appears. If creation fails it stays up
        // until the destructor.
        EndWaitCursor();
    } else if (wxWindow* o = m_disabledOwner.get()) {
        o->Enable();
        m_disabledOwner = nullptr;
    }
}

void kProgressBarDlg::PumpMessages()
{
    if (!m_shown)
        return;
    if (Passive())
        CBusyPump::PumpPaint();
    else
        CBusyPump::Pump();
}

std::function<void()> kProgressBarDlg::TickCallback()
{
    // The callback holds a bare pointer to the dialog, so it must not be called after the dialog
    // is destroyed.
    return [this] {
        ShowIfDue();
        if (m_shown) {
            // Hidden text marks a marquee, whose OnInitDialog hides it. A percent bar keeps its
            // text visible, so its value isn't disturbed by a pulse.
            if (auto* gauge = GetDlgItem<wxGauge>(kProgressBarId); gauge && !GetDlgItem(kProgressTextId)->IsShown())
                gauge->Pulse();
            PumpMessages();
        }
    };
}

void kProgressBarDlg::DestroyWindow()
{
    // The reference is weak and reads null if the owner was destroyed meanwhile. Enabling comes
    // before hiding, so the owner can take activation back.
    if (wxWindow* o = m_disabledOwner.get())
        o->Enable();
    m_disabledOwner = nullptr;
    if (m_shown) {
        ReleaseGrab(*this);
        Hide();
        m_shown = false;
    }
}

bool kProgressBarDlg::OnInitDialog()
{
    if (wxWindow* cancel = GetDlgItem(2))
        cancel->Show(m_showCancel);
    SetCaption(*this, m_captionId);
    return !Passive(); // a passive window never takes the focus
}

kMarqueeBarDlg::kMarqueeBarDlg(wxWindow* owner, unsigned captionId, uint32_t delayMs, bool showCancel,
                               ProgressWindow kind)
    : kProgressBarDlg(owner, captionId, delayMs, showCancel, kind)
{
    // Called here and not in the base constructor, where a virtual call would not yet reach this
    // class's OnInitDialog.
    if (delayMs == 0)
        ShowIfDue();
}

bool kMarqueeBarDlg::OnInitDialog()
{
    const bool focus = kProgressBarDlg::OnInitDialog();
    if (wxWindow* text = GetDlgItem(kProgressTextId))
        text->Hide();
    if (auto* gauge = GetDlgItem<wxGauge>(kProgressBarId))
        gauge->Pulse();
    m_lastPulse = ProgressTicks();
    return focus;
}

void kMarqueeBarDlg::Pulse()
{
    const uint32_t now = ProgressTicks();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x30 gives
    // 64, which is past the 60 ms limit.
    if (!HasWindow() || now - m_lastPulse < kPulseMs)
        return;
    m_lastPulse = now;
    if (auto* gauge = GetDlgItem<wxGauge>(kProgressBarId))
        gauge->Pulse();
}

kPercentCompleteBarDlg::kPercentCompleteBarDlg(wxWindow* owner, unsigned captionId, uint32_t delayMs, bool showCancel)
    : kProgressBarDlg(owner, captionId, delayMs, showCancel)
{
    if (delayMs == 0)
        ShowIfDue();
}

bool kPercentCompleteBarDlg::OnInitDialog()
{
    kProgressBarDlg::OnInitDialog();
    if (auto* gauge = GetDlgItem<wxGauge>(kProgressBarId)) {
        gauge->SetRange(100);
        gauge->SetValue(0);
    }
    // This class is always modal, as its constructor passes no window kind, so it can take the
    // focus.
    return true;
}

void kPercentCompleteBarDlg::SetPos(double position)
{
    // A delayed window has no timer here; it appears on the first position report after the
    // deadline. Earlier reports only store the position.
    ShowIfDue();
    m_pos = position;
    if (!HasWindow())
        return;
    // Without a percentage the bar and text keep their last values, but messages are still pumped.
    if (std::optional<int> percent = PercentOfRange(m_lower, m_upper, m_pos)) {
        if (auto* gauge = GetDlgItem<wxGauge>(kProgressBarId))
            gauge->SetValue(*percent);
        SetTextIfChanged(GetDlgItem(kProgressTextId), PercentCompleteText(*percent));
    }
    PumpMessages();
}

std::wstring kPercentCompleteBarDlg::PercentText() const
{
    wxWindow* w = GetDlgItem(kProgressTextId);
    return w ? w->GetLabel().ToStdWstring() : std::wstring();
}

// ---- CProgressDlg --------------------------------------------------------------------

CProgressDlg::CProgressDlg(unsigned captionId) : CProgressDlg(ProgressTicks(), 0, captionId) {}

CProgressDlg::CProgressDlg(uint32_t startTick, uint32_t delayMs, unsigned captionId)
    : CUiDialog(kProgressTemplateId), m_start(startTick), m_delay(delayMs),
      m_captionId(captionId ? captionId : kProcessingStringId)
{
}

CProgressDlg::~CProgressDlg() { DestroyWindow(); }

bool CProgressDlg::CreateModeless()
{
    wxWindow* owner = CUiFrame::MainFrame();
    if (owner && owner->IsEnabled()) {
        owner->Disable();
        m_ownerDisabled = true;
        m_owner = owner;
    }
    if (!CreateFromTemplate(nullptr)) {
        // Without this a failed creation would leave the main frame disabled with no window to
        // close.
        if (m_ownerDisabled) {
            if (wxWindow* o = m_owner.get())
                o->Enable();
            m_ownerDisabled = false;
        }
        return false;
    }
    m_shown = true;
    if (wxWindow* cancel = GetDlgItem(2))
        cancel->Show(m_showCancel);
    ShowWithGrab(*this);
    return true;
}

bool CProgressDlg::ShowWhenSlow(int32_t position, int32_t upper)
{
    // The position isn't applied to a window that already exists; the caller moves it with SetPos
    // or Step.
    if (m_shown)
        return true;
    if (!SlowEnoughToShow(ProgressTicks(), m_start, m_delay, position, upper))
        return false;
    if (!CreateModeless())
        return false;
    // Replaces any range and step set earlier: the bar now runs from 0 to upper in steps of 1.
    m_lower = 0;
    m_upper = upper;
    m_step = 1;
    ApplyRange();
    PumpMessages();
    SetPos(position);
    return true;
}

void CProgressDlg::ApplyRange()
{
    if (auto* gauge = GetDlgItem<wxGauge>(kProgressBarId)) {
        // Each end is cut to 16 bits before subtracting: 0 to 1000 gives 1000, 0 to 70000 gives
        // 4464. The floor of 1 gives an empty or reversed range a usable gauge.
        const int span = std::clamp(int(uint16_t(m_upper)) - int(uint16_t(m_lower)), 1, 65535);
        gauge->SetRange(span);
    }
}

void CProgressDlg::SetRange(int32_t lower, int32_t upper)
{
    m_lower = lower;
    m_upper = upper;
    ApplyRange();
}

void CProgressDlg::SetStep(int32_t step) { m_step = step; }

void CProgressDlg::SetPos(int32_t position)
{
    PumpMessages();
    m_pos = position;
    // The gauge counts from 0, so with a range of 100 to 300 position 150 sets it to 50. Positions
    // outside the range stop at its ends.
    if (auto* gauge = GetDlgItem<wxGauge>(kProgressBarId))
        gauge->SetValue(std::clamp(position - m_lower, 0, gauge->GetRange()));
    UpdatePercentText(position);
}

void CProgressDlg::Step()
{
    PumpMessages();
    const int32_t previous = m_pos;
    m_pos += m_step;
    // With a range of 0 to 100 and a step of 10, 95 becomes 105 and wraps to 5, while exactly 100
    // stays at the end.
    if (m_pos > m_upper) // the bar starts over past its end
        m_pos = m_lower + (m_pos - m_upper);
    if (auto* gauge = GetDlgItem<wxGauge>(kProgressBarId)) {
        gauge->SetValue(std::clamp(m_pos - m_lower, 0, gauge->GetRange()));
        // Messages were pumped before the move, so without this the new value would wait for a
        // later call to be drawn.
        gauge->Update();
    }
    // The text is worked out from the sum before wrapping, 105 in that example, not from the bar's
    // 5.
    UpdatePercentText(previous + m_step);
}

void CProgressDlg::PumpMessages()
{
    if (m_shown)
        CBusyPump::Pump();
}

void CProgressDlg::UpdatePercentText(int32_t position)
{
    if (std::optional<std::wstring> text = ProgressPercentText(position, m_lower, m_upper))
        SetTextIfChanged(GetDlgItem(kProgressTextId), *text);
}

std::wstring CProgressDlg::PercentText() const
{
    wxWindow* w = GetDlgItem(kProgressTextId);
    return w ? w->GetLabel().ToStdWstring() : std::wstring();
}

bool CProgressDlg::OnInitDialog()
{
    ApplyRange();
    if (auto* gauge = GetDlgItem<wxGauge>(kProgressBarId))
        gauge->SetValue(0);
    SetCaption(*this, m_captionId);
    return true;
}

void CProgressDlg::DestroyWindow()
{
    // Both halves clear their flag, so the destructor can call this again after an explicit call.
    if (m_ownerDisabled) {
        if (wxWindow* o = m_owner.get())
            o->Enable();
        m_ownerDisabled = false;
    }
    if (m_shown) {
        ReleaseGrab(*this);
        Hide();
        m_shown = false;
    }
}

} // namespace ui
