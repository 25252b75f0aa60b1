/*
 * Runs the print, print setup, PDF and paste commands for the case the frame holds. Print and
 * Print Direct share one routine: it builds the print job, looks up a printer with CasePrinter and
 * runs the job. A printer picked in a dialog goes through KeepPrinter, which hands it to the
 * application or stores it in the case property that CasePrinter reads. The print area is the only
 * state held between commands, and one print uses it up. Preview builds no job here; it opens the
 * backstage's Print page.
 */
#include "ui/views/print_view_commands.h"

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <utility>

#include <wx/printdlg.h>

#include "capture/image/is_image.h"
#include "core/file_util.h"
#include "platform/win32/unicode.h"
#include "drawing/drawing_ui.h"

#include "core/log.h"
#include "core/prt_settings.h"
#include "core/res_string.h"
#include "document/dossek_doc.h"
#include "print/print_context.h"
#include "print/printer_record.h"
#include "ui/base/backstage_ctrl.h"
#include "ui/base/core/backstage_model.h"
#include "ui/base/task_dialog.h"
#include "ui/frame/frame_common.h"
#include "ui/views/print_bridge.h"

namespace ui {

namespace {
constexpr uint16_t kPropCasePrintSetup = 27;
constexpr uint32_t kStrCommandFailed = 61705;
// The stop icon of the application's message box.
constexpr uint32_t kViewPrintIconStop = 0x10;
} // namespace

BEGIN_MESSAGE_MAP(CDossekViewPrint, CMsgTarget)
    ON_COMMAND(CDossekViewPrint::kCmdPrint, OnFilePrint)
    ON_COMMAND(CDossekViewPrint::kCmdPrintDirect, OnFilePrintDirect)
    ON_COMMAND(CDossekViewPrint::kCmdPrintPreview, OnFilePrintPreview)
    ON_COMMAND(CDossekViewPrint::kCmdPrintSetup, OnFilePrintSetup)
    ON_COMMAND(CDossekViewPrint::kCmdCreatePdf, OnFilePdfCreate)
    ON_UPDATE_COMMAND_UI(CDossekViewPrint::kCmdPrint, OnUpdateHasCase)
    ON_UPDATE_COMMAND_UI(CDossekViewPrint::kCmdPrintDirect, OnUpdateHasCase)
    ON_UPDATE_COMMAND_UI(CDossekViewPrint::kCmdPrintPreview, OnUpdateHasCase)
    ON_UPDATE_COMMAND_UI(CDossekViewPrint::kCmdPrintSetup, OnUpdateHasCase)
    ON_UPDATE_COMMAND_UI(CDossekViewPrint::kCmdCreatePdf, OnUpdateHasCase)
    ON_COMMAND(CDossekViewPrint::kCmdPasteAttachment, OnPasteAttachment)
    ON_UPDATE_COMMAND_UI(CDossekViewPrint::kCmdPasteAttachment, OnUpdatePasteAttachment)
END_MESSAGE_MAP()

bool CDossekViewPrint::CasePrinter(CDossekDoc& document, kPrinterRecord& record)
{
    // The application's answer wins. The steps below are reached both when there are no services
    // and when they have no printer to give.
    if (IFrameAppServices* services = FrameAppServices(); services && services->CurrentPrinter(document, record))
        return true;
    kPrtSettingsEx wanted;
    const std::wstring setup = document.GetDocProperty(kPropCasePrintSetup);
    // The stored setup counts only if it parses and its printer opens; otherwise the search goes
    // on to the system's default printer.
    if (!setup.empty() && wanted.FromString(setup))
        if (std::optional<kPrinterRecord> opened = GetPrinterSystem().OpenPrinter(wanted)) {
            record = *opened;
            return true;
        }
    if (std::optional<kPrinterRecord> fallback = GetPrinterSystem().DefaultPrinter()) {
        record = *fallback;
        return true;
    }
    // The callers here accept this result: they skip ApplyPrinterRecord and go on with the
    // toolkit's default print data.
    return false;
}

void CDossekViewPrint::OnUpdateHasCase(CCmdUI* ui) { ui->Enable(m_frame.GetCaseDocument() != nullptr); }

void CDossekViewPrint::OnUpdatePasteAttachment(CCmdUI* ui)
{
    ui->Enable(m_frame.GetCaseDocument() != nullptr && DrawingUi().ClipboardHas(ClipFormat::Dib));
}

void CDossekViewPrint::OnPasteAttachment()
{
    if (!m_frame.GetCaseDocument())
        return;
    std::vector<uint8_t> dib;
    // The clipboard can change after the command was enabled, so its content is tested again here.
    if (!DrawingUi().GetClipboard(ClipFormat::Dib, dib) || dib.empty())
        return;
    CISImageEx image;
    // FromDIB returns 0 on success, as do WriteToDest and Close below.
    if (image.FromDIB(dib.data(), dib.size()) != 0 || image.IsEmpty())
        return;
    // "image.jpg" in a folder of its own, so two programs pasting at once never meet
    // and the attachment keeps that name.
    std::string folder = Unicode::ToUtf8(FileUtil::GetDefaultTempFolder()) + "/vistrel-paste-XXXXXX";
    // mkdtemp creates the folder and replaces the six X characters in place, so from here on the
    // string holds the real folder name.
    if (!::mkdtemp(folder.data()))
        return;
    const std::filesystem::path file = std::filesystem::path(folder) / "image.jpg";
    ISDest dest(Unicode::FromUtf8(file.string()));
    std::error_code ec;
    // The order of the tests matters: the picture is written, then the file closed, and only then
    // looked for on disk, so the message goes out for a finished file only.
    if (image.WriteToDest(dest, 1) == 0 && dest.Close() == 0 && std::filesystem::is_regular_file(file, ec)) {
        AttachmentPayload payload(dest.Path());
        // The payload lives on the stack and the folder is deleted right afterwards, so the
        // receiver must have read or copied the file by the time it returns.
        SendMsg(&m_frame, FrameMsg::AddAttachment, 0, 0, &payload);
    }
    // Reached after a failed write too, so no folder is left behind by that path; file errors land
    // in ec instead of being thrown.
    std::filesystem::remove_all(folder, ec);
}

void CDossekViewPrint::OnFilePrint() { Print(true); }

void CDossekViewPrint::OnFilePrintDirect() { Print(false); }

// The prompt flag decides two things: whether the print dialog appears, and whether the printer
// used is kept for the case afterwards.
void CDossekViewPrint::Print(bool prompt)
{
    // Taken out before any check, so a print that stops early also uses up the area and the one
    // after it prints the whole case.
    const std::optional<kPrintArea> area = std::exchange(m_area, std::nullopt);
    CDossekDoc* doc = m_frame.GetCaseDocument();
    if (!doc || !doc->GetWorkbook()) {
        LOG_SCOPE(Log::ERR, "CDossekViewCommon::OnPreparePrinting",
                  L"Unable to prepare for printing; document or workbook are not constructed!");
        return;
    }
    std::unique_ptr<kPrintContext> context =
        area ? std::make_unique<kPrintContext>(nullptr, doc, doc->GetWorkbook(), *area)
             : std::make_unique<kPrintContext>(nullptr, doc, doc->GetWorkbook());
    kPrintContext& job = *context;
    kResult built;
    job.BuildPrintBook(built);
    if (built.Failed()) {
        built.Log(Log::ERR);
        AppMessage(built.GetMessageText(), kViewPrintIconStop);
        return;
    }
    wxPrintData data;
    kPrinterRecord printer;
    if (CasePrinter(*doc, printer))
        ApplyPrinterRecord(printer, data);
    // The printer picked in the print dialog becomes the case's printer.
    if (RunPrintJob(&m_frame, job, data, prompt) && prompt)
        KeepPrinter(*doc, data);
}

void CDossekViewPrint::KeepPrinter(CDossekDoc& document, const wxPrintData& data)
{
    kPrinterRecord printer;
    ReadPrinterRecord(data, printer);
    // Without a printer name there is nothing to find again later, so the earlier choice stays.
    if (printer.printerName.empty())
        return;
    IFrameAppServices* services = FrameAppServices();
    // A true result means the application has taken the choice over, and the case's own property
    // is left untouched.
    if (services && services->PrinterChosen(document, printer))
        return;
    // Without the application's printer the case keeps the choice itself.
    const std::wstring text = printer.ToSettings().ToString();
    // Compared first, so that picking the same printer with the same settings does not mark the
    // case as modified.
    if (text != document.GetDocProperty(kPropCasePrintSetup)) {
        document.SetDocProperty(kPropCasePrintSetup, text);
        document.SetModifiedFlag(true);
    }
}

void CDossekViewPrint::OnFilePrintPreview()
{
    // The preview lives on the backstage's Print page.
    CBackstageCtrl* backstage = m_frame.GetBackstage();
    CBackstageCtrl::Entry* tab = backstage ? backstage->Find(kBackstagePrintTab) : nullptr;
    if (!tab || !tab->page) {
        AppMessage(LoadResString(kStrCommandFailed), kViewPrintIconStop);
        return;
    }
    m_frame.ShowBackstage(true);
    backstage->SetActiveTab(kBackstagePrintTab);
}

void CDossekViewPrint::OnFilePrintSetup()
{
    CDossekDoc* doc = m_frame.GetCaseDocument();
    if (!doc)
        return;
    wxPrintData data;
    kPrinterRecord printer;
    const bool known = CasePrinter(*doc, printer);
    // Without a known printer the dialog opens on the toolkit's defaults.
    if (known)
        ApplyPrinterRecord(printer, data);
    wxPrintDialogData dialogData(data);
    wxPrintDialog dialog(&m_frame, &dialogData);
    if (dialog.ShowModal() != wxID_OK)
        return;
    KeepPrinter(*doc, dialog.GetPrintDialogData().GetPrintData());
    // Sent after KeepPrinter, so a receiver that looks up the case's printer finds the new choice.
    SendMsg(&m_frame, FrameMsg::PrinterChanged);
    m_frame.Refresh();
}

void CDossekViewPrint::OnFilePdfCreate()
{
    CDossekDoc* doc = m_frame.GetCaseDocument();
    if (!doc || !doc->GetWorkbook()) {
        LOG_SCOPE(Log::ERR, "CDossekViewCommon::OnFilePdfCreate",
                  L"Unable to prepare for PDF generation; document or workbook are not constructed!");
        return;
    }
    kPrintContext job(nullptr, doc, doc->GetWorkbook());
    // Set before the book is built. This path looks up no printer, unlike Print.
    job.SetOutputMode(kPrintContext::kOutputPdf);
    kResult built;
    job.BuildPrintBook(built);
    if (built.Failed()) {
        AppMessage(built.GetMessageText(), kViewPrintIconStop);
        return;
    }
    std::wstring error;
    // A failed build above is shown to the user; a failure while writing the PDF goes to the log.
    if (!job.PrintToPdf(L"", true, true, error))
        LOG_SCOPE(Log::ERR, "CDossekViewCommon::OnFilePdfCreate", L"PDF generation failed; error: '" + error + L"'");
}

} // namespace ui
