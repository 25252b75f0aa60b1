#pragma once
// What print jobs ask of the windows: the PDF save dialog, the percentage progress and
// the program's print dialog.
#include "print/print_host.h"

namespace ui {

class CPrintHostUi : public kPrintHost {
public:
    std::optional<std::wstring> AskPdfPath(const std::wstring& startFolder) override;
    std::unique_ptr<kPrintProgress> OpenProgress(uint32_t captionId) override;
    bool ShowPrintDialog(kPrintInfo& info) override;
};

} // namespace ui
