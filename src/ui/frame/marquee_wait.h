#pragma once
// The wait windows of the case document's long operations: a passive marquee bar that
// appears once an operation outlasts its delay, and the counted progress dialog.
#include <cstdint>
#include <memory>

#include "document/marquee_scope.h"

class ICommitWaitUi;

namespace ui {

class CProgressDlg;

// The "Saving" progress of a move of a case file: made when the move begins, it appears
// only once the move has run longer than kShowDelayMs and is less than half done, then
// follows the percentage.
class CMoveProgress {
public:
    static constexpr uint32_t kShowDelayMs = 500;
    explicit CMoveProgress(unsigned captionId);
    ~CMoveProgress();
    CMoveProgress(const CMoveProgress&) = delete;
    CMoveProgress& operator=(const CMoveProgress&) = delete;

    void Report(int percent);
    bool HasWindow() const;
    int32_t Position() const;

private:
    std::unique_ptr<CProgressDlg> m_dlg;
};

// The factory the interactive run installs in the process's marquee slot.
MarqueeDialogFactory MarqueeWaitFactory();
// The counted progress dialog of long loops (saving attachments), over the main frame.
StepProgressFactory StepProgressWaitFactory();
// The wait of a case commit: every top-level window refuses input until the commit ends;
// each poll lets paint and timers through.
ICommitWaitUi& CommitWaitUi();

} // namespace ui
