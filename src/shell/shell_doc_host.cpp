#include "shell/shell_doc_host.h"

#include <cwchar>

#include "core/edit_table.h"
#include "core/log.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "shell/app_common.h"
#include "shell/doc_template.h"
#include "shell/shell_form_globals.h"
#include "shell/dossek_formsets.h"
#include "shell/globals_mgr.h"
#include "shell/message_box_types.h"
#include "shell/version_info.h"

namespace {

constexpr const wchar_t kFirstRichTextClass[] = L"fiRichText";

// The text of the first rich-text shape over the form's layers, in layer order.
std::wstring FirstRichText(kDrawing& form)
{
    form.UnpackLayers();
    for (kLayer* layer : form.GetLayers()) {
        if (!layer)
            continue;
        for (kShape* shape : layer->GetShapes().Shapes())
            if (shape && Unicode::FromUtf8(shape->GetRuntimeClass()->m_lpszClassName) == kFirstRichTextClass)
                return shape->GetText();
    }
    return {};
}

CDossekDoc* DocumentOf(const kParentResources& context) { return dynamic_cast<CDossekDoc*>(context.document); }

} // namespace

CShellDocHost::CShellDocHost(CAppCommon& app) : m_app(app) {}

CGlobalsMgr& CShellDocHost::Globals() const { return m_app.GetGlobalsMgr(); }

std::wstring CShellDocHost::GetProductName() const { return Globals().GetProductName(); }

std::wstring CShellDocHost::GetVersionText() const
{
    const CVersionInfo* version = m_app.GetVersionInfo();
    const std::wstring text = version ? version->GetVersionText() : std::wstring();
    return text.empty() ? Globals().GetBuildVersion() : text;
}

bool CShellDocHost::IsReaderMode() const { return Globals().readerMode != 0; }

bool CShellDocHost::HasUserInterface() const { return Globals().userInterface != 0; }

void CShellDocHost::DisplayMessageBox(const std::wstring& text) { m_app.DisplayMessageText(text, MB_OK); }

void CShellDocHost::DisplayTaskDialog(const std::wstring& instruction, const std::wstring& content)
{
    m_app.DisplayEnhancedMessageBox(content, instruction, L"", L"", L"", L"", L"", MB_ICONERROR, nullptr);
}

void CShellDocHost::UpdateBrowserDocumentState() { m_app.UpdateBrowserDocumentState(); }

int64_t CShellDocHost::GetPendingDocfileLifetime() const { return Globals().tempLifetimeLong; }

std::optional<kFormsetVersion> CShellDocHost::GetFormsetMasterVersion(CDossekDoc& doc, bool embedded)
{
    CDossekDoc* master = Globals().GetFormsetMaster(doc, embedded);
    if (!master)
        return std::nullopt;
    return kFormsetVersion::FromProperties(master->GetDocProperty(DocPropertyId::FormsetVersion),
                                           master->GetDocProperty(3));
}

std::wstring CShellDocHost::GetFormsetsFolder() const { return Globals().GetFormsets().GetFormsFolder(); }

int CShellDocHost::GetInstalledFormsetVersion(CDossekDoc& doc)
{
    CFormsetRegistry& formsets = Globals().GetFormsets();
    if (formsets.GetInstalledFormsets().empty())
        formsets.LoadFormsets();
    const std::wstring name = doc.GetDocProperty(DocPropertyId::FormsetFileName);
    if (name.empty())
        return 0;
    for (const auto& master : formsets.GetInstalledFormsets())
        if (GlobalUtil::EqualsNoCase(master->GetDocProperty(CFormsetRegistry::kPropFsMasterFile), name))
            return int(std::wcstol(master->GetDocProperty(DocPropertyId::FormsetVersion).c_str(), nullptr, 10));
    return 0;
}

int CShellDocHost::GetOpenDocCount()
{
    IAppDocManager* documents = m_app.GetDocManager();
    return documents ? documents->GetOpenDocumentCount() : 0;
}

std::wstring CShellDocHost::GetAppDataFolder() const { return Globals().GetAppDataFolder(); }

bool CShellDocHost::TemplateRequestsReadOnly(const CDossekDoc& doc) const
{
    (void)doc;
    CDossekDocTemplate* documents = m_app.GetDossekDocTemplate();
    return documents && documents->ReadOnlyRequest();
}

void CShellDocHost::DestroyDocument(CDossekDoc& doc)
{
    if (CDossekDocTemplate* documents = m_app.GetDossekDocTemplate())
        documents->DestroyDocument(doc);
}

void CShellDocHost::SendToDocumentFrames(UINT msg) { m_app.SendToDocumentFrames(msg); }

WinHandle CShellDocHost::GetMainFrame(CDossekDoc& doc)
{
    CDossekDocTemplate* documents = m_app.GetDossekDocTemplate();
    return documents ? documents->GetFrame(doc) : WinHandle{};
}

void CShellDocHost::PostQuit(int exitCode)
{
    Globals().exitCode = exitCode;
    if (m_quit)
        m_quit(exitCode);
}

CSettingsMgr* CShellDocHost::GetUserSettings() { return &m_app.GetSettingsMgr(); }

std::wstring CShellDocHost::GetFormsetMasterProperty(CDossekDoc& doc, uint16_t id)
{
    return Globals().GetFormsetMasterProperty(doc, id);
}

std::unique_ptr<kDrawing> CShellDocHost::CloneFormsetMasterForm(CDossekDoc& doc, const std::wstring& formName)
{
    return Globals().CloneFormsetMasterForm(doc, formName);
}

std::wstring CShellDocHost::GetSystemTableText(const std::wstring& table, const std::wstring& code)
{
    const kEditTable* found = nullptr;
    if (!Globals().GetSystemTableByName(table, found).Succeeded() || !found)
        return {};
    const int row = found->FindCode(code);
    std::wstring rowCode, text;
    if (row >= 0)
        found->GetEntry(row, rowCode, text);
    return text;
}

std::map<std::wstring, std::wstring> CShellDocHost::GetTemplateFolders()
{
    return m_templateFolders ? m_templateFolders() : std::map<std::wstring, std::wstring>();
}

void CShellDocHost::ClearFormsets()
{
    Globals().ClearFormsets();
    Globals().ClearFormsetTables();
}

std::vector<std::wstring> CShellDocHost::GetInstalledFormsetNames()
{
    CFormsetRegistry& formsets = Globals().GetFormsets();
    if (formsets.GetInstalledFormsets().empty())
        formsets.LoadFormsets();
    std::vector<std::wstring> names;
    for (const auto& master : formsets.GetInstalledFormsets())
        names.push_back(master->GetDocProperty(CFormsetRegistry::kPropFsMasterFile));
    return names;
}

void CShellDocHost::ApplyFormsetCustomSettings(CDossekDoc& doc)
{
    CDossekDoc* master = Globals().GetFormsetMaster(doc, false);
    if (!master)
        return;
    std::wstring error;
    if (!m_app.GetSettingsMgr().ApplyFormsetCustomSettings(doc.GetDocProperty(DocPropertyId::FormsetFileName),
                                                           master->GetDocProperty(DocPropertyId::FormsetVersion),
                                                           master->GetDocProperty(CFormsetRegistry::kPropFsCustSettings),
                                                           error))
        m_app.DisplayMessageText(error, MB_OK | MB_ICONERROR);
}

ShellDocHostInstall::ShellDocHostInstall(CAppCommon& app)
    : m_app(app), m_host(app), m_formGlobals(app), m_evidLinks(app.GetGlobalsMgr())
{
    CGlobalsMgr& globals = app.GetGlobalsMgr();
    TableDocumentHooks hooks;
    hooks.formsetFileName = [](const kParentResources& context) {
        CDossekDoc* doc = DocumentOf(context);
        return doc ? doc->GetDocProperty(DocPropertyId::FormsetFileName) : std::wstring();
    };
    hooks.systemFormText = [&globals](const kParentResources& context, const std::wstring& form) {
        CDossekDoc* doc = DocumentOf(context);
        std::unique_ptr<kDrawing> copy = doc ? globals.CloneFormsetMasterForm(*doc, form) : nullptr;
        return copy ? FirstRichText(*copy) : std::wstring();
    };
    hooks.formItemValue = FormItemValueNear;
    hooks.dynamicRowsTable = DynamicRowsTableNear;
    globals.SetTableDocumentHooks(std::move(hooks));
    SetDossekDocHost(&m_host);
    m_previousFormGlobals = SetFormGlobals(&m_formGlobals);
    m_previousFormDocuments = SetFormDocumentSource(&m_formGlobals);
    m_previousEvidLinks = SetEvidLinkHost(&m_evidLinks);
}

ShellDocHostInstall::~ShellDocHostInstall()
{
    if (&GetDossekDocHost() == &m_host)
        SetDossekDocHost(nullptr);
    if (&FormGlobals() == &m_formGlobals)
        SetFormGlobals(m_previousFormGlobals);
    if (kFormDocumentSource* current = SetFormDocumentSource(m_previousFormDocuments); current != &m_formGlobals)
        SetFormDocumentSource(current); // installed by someone else meanwhile: left alone
    if (&EvidLinkHost() == &m_evidLinks)
        SetEvidLinkHost(m_previousEvidLinks);
    m_app.GetGlobalsMgr().SetTableDocumentHooks({});
}

bool CShellDocHost::ExportDiagramsToImages(const std::wstring& path, kWrkBk* workbook, const std::wstring& folder)
{
    (void)workbook;
    (void)folder;
    LOG_SCOPE(Log::ERR, "CShellDocHost::ExportDiagramsToImages",
              L"Diagram image export is not part of this build; no image written for " + path);
    return false;
}
