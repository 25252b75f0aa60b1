#pragma once
// Progress windows of long operations on the UI thread, both on template 1090: the
// delayed family (marquee and percent-complete bars) and CProgressDlg, shown only when an
// operation is slow. Each disables its owner while shown and re-enables it only when it
// disabled it; once shown it holds the modal grab, so only its Cancel takes input. A
// passive window (the wait of a scoped busy indicator) leaves its owner alone instead: it
// appears without taking activation or focus, and its pump lets only paint through.
#include <cstdint>
#include <functional>
#include <string>

#include <wx/weakref.h>

#include "ui/base/core/progress_model.h"
#include "ui/base/ui_dialog.h"

namespace ui {

constexpr int kProgressTemplateId = 1090;
constexpr int kProgressBarId = 4431;
constexpr int kProgressTextId = 4430;
constexpr unsigned kProcessingStringId = 5450;

// The tick source of the progress windows (tests replace it); null restores the clock.
void SetProgressTickSource(std::function<uint32_t()> ticks);
uint32_t ProgressTicks();

enum class ProgressWindow { Modal, Passive };

class kProgressBarDlg : public CUiDialog {
public:
    ~kProgressBarDlg() override;

    // Creates the window when the delay has passed (once: a failed creation is not retried).
    void ShowIfDue();
    // Paint and timers (and, through the grab, this window's own input) run.
    void PumpMessages();
    // ShowIfDue, then PumpMessages while the window exists.
    std::function<void()> TickCallback();
    void DestroyWindow();

    bool HasWindow() const { return m_shown; }
    bool Cancelled() const { return m_cancelled; }
    bool Passive() const { return m_kind == ProgressWindow::Passive; }
    bool WaitCursorUp() const { return m_waitCursor; }
    wxWindow* Owner() const { return m_owner.get(); }
    bool DisabledOwner() const { return m_disabledOwner.get() != nullptr; }

protected:
    kProgressBarDlg(wxWindow* owner, unsigned captionId, uint32_t delayMs, bool showCancel,
                    ProgressWindow kind = ProgressWindow::Modal);
    bool OnInitDialog() override;
    void OnCancel() override { m_cancelled = true; }
    void OnOK() override {}

private:
    void EndWaitCursor();

    wxWeakRef<wxWindow> m_owner;
    wxWeakRef<wxWindow> m_disabledOwner;
    unsigned m_captionId;
    bool m_showCancel;
    ProgressWindow m_kind;
    bool m_cancelled = false;
    bool m_shown = false;
    bool m_waitCursor = false;
    DueTick m_due;
};

class kMarqueeBarDlg : public kProgressBarDlg {
public:
    kMarqueeBarDlg(wxWindow* owner, unsigned captionId, uint32_t delayMs = 1000, bool showCancel = false,
                   ProgressWindow kind = ProgressWindow::Modal);
    // Moves the bar on, at most once per kPulseMs.
    void Pulse();
    static constexpr uint32_t kPulseMs = 60;

protected:
    bool OnInitDialog() override;

private:
    uint32_t m_lastPulse = 0;
};

class kPercentCompleteBarDlg : public kProgressBarDlg {
public:
    kPercentCompleteBarDlg(wxWindow* owner, unsigned captionId, uint32_t delayMs = 0, bool showCancel = false);
    void SetRange(double lower, double upper) { m_lower = lower; m_upper = upper; }
    void SetPos(double position);
    std::wstring PercentText() const;

protected:
    bool OnInitDialog() override;

private:
    double m_lower = 0, m_upper = 0, m_pos = 0;
};

class CProgressDlg : public CUiDialog {
public:
    explicit CProgressDlg(unsigned captionId = kProcessingStringId);
    CProgressDlg(uint32_t startTick, uint32_t delayMs, unsigned captionId = kProcessingStringId);
    ~CProgressDlg() override;

    bool CreateModeless();
    // Shows the window when the operation is slow and less than half done.
    bool ShowWhenSlow(int32_t position, int32_t upper);
    void SetRange(int32_t lower, int32_t upper);
    void SetStep(int32_t step);
    void SetPos(int32_t position);
    void Step();
    void PumpMessages();
    void DestroyWindow();
    void SetShowCancel(bool show) { m_showCancel = show; }

    bool HasWindow() const { return m_shown; }
    bool Cancelled() const { return m_cancelled; }
    bool DisabledOwner() const { return m_ownerDisabled; }
    int32_t Position() const { return m_pos; }
    std::wstring PercentText() const;

protected:
    bool OnInitDialog() override;
    void OnCancel() override { m_cancelled = true; }
    void OnOK() override {}

private:
    void UpdatePercentText(int32_t position);
    void ApplyRange();

    uint32_t m_start;
    uint32_t m_delay;
    unsigned m_captionId;
    bool m_showCancel = false;
    int32_t m_lower = 0, m_upper = 100, m_step = 10, m_pos = 0;
    bool m_cancelled = false;
    bool m_shown = false;
    bool m_ownerDisabled = false;
    wxWeakRef<wxWindow> m_owner;
};

} // namespace ui
