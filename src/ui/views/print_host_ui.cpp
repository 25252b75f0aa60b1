/*
 * Puts wxWidgets dialogs behind the questions a print job asks, with the main frame as their
 * parent. The job gets back a PDF path, a progress object it owns and feeds with percentages, or a
 * page range written into its own kPrintInfo. Cancelling the path dialog gives an empty optional,
 * and cancelling the print dialog gives false with the info unchanged.
 */
#include "ui/views/print_host_ui.h"

#include <wx/filedlg.h>
#include <wx/printdlg.h>

#include "core/res_string.h"
#include "print/print_info.h"
#include "ui/base/progress_dlg.h"
#include "ui/base/ui_frame.h"

namespace ui {

namespace {
constexpr uint32_t kStrExportToPdf = 833;
constexpr uint32_t kStrPdfDocuments = 7031;

class CPrintProgressUi : public kPrintProgress {
public:
    explicit CPrintProgressUi(uint32_t captionId) : m_dialog(CUiFrame::MainFrame(), captionId)
    {
        m_dialog.SetRange(0, 100);
    }
    void SetPercent(int percent) override
    {
        // The position goes in before ShowIfDue, so a dialog that comes up now already shows this
        // percentage.
        m_dialog.SetPos(percent);
        m_dialog.ShowIfDue();
        m_dialog.PumpMessages();
    }

private:
    kPercentCompleteBarDlg m_dialog;
};
} // namespace

std::optional<std::wstring> CPrintHostUi::AskPdfPath(const std::wstring& startFolder)
{
    const wxString filter = wxString(LoadResString(kStrPdfDocuments)) + " (*.pdf)|*.pdf";
    wxFileDialog dialog(CUiFrame::MainFrame(), wxString(LoadResString(kStrExportToPdf)), wxString(startFolder),
                        wxString(), filter, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    std::wstring path = dialog.GetPath().ToStdWstring();
    // "report" becomes "report.pdf", while "Report.PDF" stays as typed because the comparison is
    // made in lower case.
    if (path.size() < 4 || wxString(path).Right(4).Lower() != ".pdf")
        path += L".pdf";
    return path;
}

std::unique_ptr<kPrintProgress> CPrintHostUi::OpenProgress(uint32_t captionId)
{
    return std::make_unique<CPrintProgressUi>(captionId);
}

bool CPrintHostUi::ShowPrintDialog(kPrintInfo& info)
{
    wxPrintDialogData data;
    data.SetMinPage(int(info.minPage));
    data.SetMaxPage(int(info.maxPage));
    data.SetFromPage(int(info.minPage));
    data.SetToPage(int(info.maxPage));
    data.EnablePageNumbers(true);
    wxPrintDialog dialog(CUiFrame::MainFrame(), &data);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    const wxPrintDialogData& chosen = dialog.GetPrintDialogData();
    // With all pages chosen, the caller's fromPage and toPage stay untouched. A reversed range
    // collapses to its first page: 5 to 3 becomes 5 to 5.
    if (!chosen.GetAllPages()) {
        info.fromPage = unsigned(std::max(1, chosen.GetFromPage()));
        info.toPage = unsigned(std::max(chosen.GetFromPage(), chosen.GetToPage()));
    }
    return true;
}

} // namespace ui
