#pragma once
// What a print job asks of the user interface. The windowing layer installs its own;
// without one a job runs headless: no dialogs, messages go to the document host.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct kPrintInfo;

// A percentage progress display (string id of its caption).
class kPrintProgress {
public:
    virtual ~kPrintProgress() = default;
    virtual void SetPercent(int percent) = 0;
};

class kPrintHost {
public:
    virtual ~kPrintHost() = default;
    // The save dialog of a PDF (title 833, filter 7031 "*.pdf", start folder given); none
    // when cancelled.
    virtual std::optional<std::wstring> AskPdfPath(const std::wstring& startFolder);
    virtual std::unique_ptr<kPrintProgress> OpenProgress(uint32_t captionId);
    // The program's own print dialog; false when cancelled.
    virtual bool ShowPrintDialog(kPrintInfo& info);
    // A message box with the stop icon.
    virtual void ShowStopMessage(const std::wstring& text);
    // Opens a finished file with the desktop's application.
    virtual void OpenFile(const std::wstring& path);
};

kPrintHost& GetPrintHost();
// Installs a host (null: the headless one); returns the previous one.
kPrintHost* SetPrintHost(kPrintHost* host);
