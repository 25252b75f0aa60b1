// The current printer and the printer each case remembers.
#include <utility>

#include "core/file_util.h"
#include "core/log.h"
#include "core/prt_settings.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "shell/app_common.h"
#include "shell/doc_template.h"
#include "shell/dossek_app.h"
#include "shell/shell_doc_host.h"

namespace {
// The property that holds a case's printer as settings text. An empty one makes the case follow
// the default print setup.
constexpr uint16_t kDocPropPrintSetup = 27;
constexpr UINT kMsgPrinterChanged = 1731;
} // namespace

// ---- CAppCommon ---------------------------------------------------------------------------

bool CAppCommon::FetchDefaultPrinter()
{
    // The system is asked only while no printer is current, so a printer opened for a case is not
    // replaced here. After a failure the next call asks again.
    if (!m_printer)
        m_printer = GetPrinterSystem().DefaultPrinter();
    return m_printer.has_value();
}

// An empty text means that there is no current printer.
std::wstring CAppCommon::GetCurrentPrintSetupText() const
{
    return m_printer ? m_printer->ToSettings().ToString() : std::wstring();
}

// Besides filling text, this may switch the current printer to the stored one. The result tells
// whether there is a printer to work with; callers test text itself, which stays as it was when
// the stored setup cannot be read or opened.
bool CAppCommon::InitDefaultPrintSetup(std::wstring& text)
{
    if (!FetchDefaultPrinter() || m_printer->printerName.empty())
        return false;
    const std::wstring stored = m_userSettings.GetProfileStringW(L"PrintStd", L"PrtSetup", L"");
    if (stored.empty()) {
        text = m_printer->ToSettings().ToString();
        return true;
    }
    kPrtSettingsEx settings;
    if (settings.FromString(stored)) {
        if (std::optional<kPrinterRecord> opened = GetPrinterSystem().OpenPrinter(settings)) {
            // The printer and the text change together, and only after the printer could be
            // opened, so a setup naming a removed printer does not become the default.
            m_printer = std::move(opened);
            text = settings.ToString();
        }
    }
    return true;
}

// ---- CDossekApp -----------------------------------------------------------------------------

void CDossekApp::OnViewActivated(bool activate, const void* view, CDossekDoc* document)
{
    // The new view may be activated before the old one is told to go. Each pointer is therefore
    // cleared only if it still names the view or case that is leaving; otherwise the late call
    // would wipe out its successor.
    if (!activate) {
        if (view == m_activeView)
            m_activeView = nullptr;
        if (document && document == m_printerDocument)
            m_printerDocument = nullptr;
        return;
    }
    if (view != m_activeView) {
        m_activeView = view;
        if (m_printerHooks.frameOf && GetDocFrameFactory())
            if (WinHandle frame = m_printerHooks.frameOf(view))
                GetDocFrameFactory()->SetMainFrame(frame);
    }
    if (!document)
        return;
    // The text applied last equals the case's own, so the printer already fits and only the owner
    // is noted. A case without a text differs from a default applied in its place, so it goes
    // through ApplyDocumentPrinter on each activation.
    if (document->GetDocProperty(kDocPropPrintSetup) == m_printSetupText)
        m_printerDocument = document;
    else
        ApplyDocumentPrinter(document);
}

// The case's text wins over the default setup. A printer of another name is opened as a new
// record; for the same name only the declared fields are taken over. Without a case it merely
// makes sure that some printer is current.
void CDossekApp::ApplyDocumentPrinter(CDossekDoc* document)
{
    m_printerDocument = document;
    FetchDefaultPrinter();
    if (!document)
        return;
    kPrtSettingsEx wanted;
    m_printSetupText = document->GetDocProperty(kDocPropPrintSetup);
    if (m_printSetupText.empty())
        m_printSetupText = m_globals.defaultPrintSetup;
    if (!m_printSetupText.empty() && wanted.FromString(m_printSetupText) && m_printer) {
        const std::wstring current = m_printer->printerName;
        if (m_shellCmd.command == ShellCommandInfo::FilePrint) {
            // A print from the command line goes to the default printer.
            kPrtSettingsEx defaults;
            if (!m_globals.defaultPrintSetup.empty() && defaults.FromString(m_globals.defaultPrintSetup))
                wanted.printerName = defaults.printerName;
        }
        if (wanted.printerName != current) {
            if (std::optional<kPrinterRecord> opened = GetPrinterSystem().OpenPrinter(wanted)) {
                m_printer = std::move(opened);
                if (m_printerHooks.sendToMainWindow)
                    m_printerHooks.sendToMainWindow(kMsgPrinterChanged);
            }
            // Also reached when the wanted printer cannot be opened: the current one then stays
            // untouched, and the main window gets no message.
            return;
        }
    }
    // The same printer, or no usable text: its declared fields take the wanted values
    // (a new record's portrait, automatic source and letter when the text gave none).
    if (m_printer)
        m_printer->ApplyDeclared(wanted);
}

void CDossekApp::StorePrinterInDocument(CDossekDoc& document)
{
    if (!m_printer)
        return;
    const std::wstring text = m_printer->ToSettings().ToString();
    // Compared first, so that storing an unchanged printer does not mark the case as modified.
    if (text != document.GetDocProperty(kDocPropPrintSetup)) {
        document.SetDocProperty(kDocPropPrintSetup, text);
        document.SetModifiedFlag(true);
    }
}

void CDossekApp::SavePrinterSetupForFormset(CDossekDoc& document)
{
    // The formset file name may come from another system: "\" separates folders too.
    std::wstring formset = document.GetDocProperty(DocPropertyId::FormsetFileName);
    for (wchar_t& c : formset)
        if (c == L'\\')
            c = L'/';
    // For example, "C:\Forms\Intake.FRM" ends as "intake". Lower case lets different spellings of
    // one formset share an entry.
    const std::wstring key = GlobalUtil::ToLower(FileUtil::GetStem(formset));
    if (key.empty())
        return;
    // The name comes from the case: nothing that would change the settings file's lines.
    for (wchar_t c : key)
        if (c < 32 || c == 127 || std::wstring_view(L"=[];#").find(c) != std::wstring_view::npos) {
            // The name is refused as a whole: a key such as "a=b" would be read back as the key
            // "a" with another value.
            LOG_WRN(L"Print setup not kept for formset name: " + key);
            return;
        }
    // Without a current printer the formset's entry is emptied.
    m_userSettings.WriteProfileStringW(L"PrintSetup", key, m_printer ? m_printer->ToSettings().ToString() : L"");
}

// ---- the document host ------------------------------------------------------------------------

std::wstring CShellDocHost::GetCurrentPrintSetup()
{
    return m_app.GetCurrentPrintSetupText();
}
