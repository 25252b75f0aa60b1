/*
 * Connects the document layer to the running application. CShellDocHost answers a document's
 * requests from the globals, the settings, the formset registry and the document template, and
 * passes those that need a dialog or window to optional callbacks in m_windows.
 * ShellDocHostInstall owns that host and its companions for forms, evidence links, printing and
 * briefings; its constructor registers them in global slots and its destructor takes them out
 * again. The registered hooks hold references to the application and its globals, so both must
 * outlive the installation.
 */
#include "shell/shell_doc_host.h"

#include "document/formset_localize.h"

#include <cwchar>
#include <optional>

#include "core/display_metrics.h"
#include "core/edit_table.h"
#include "core/file_util.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/safe_path.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/marquee_scope.h"
#include "interchange/case_reports.h"
#include "interchange/case_schema.h"
#include "interchange/case_conversions.h"
#include "interchange/case_xml.h"
#include "interchange/formset_localization.h"
#include "interchange/formset_settings.h"
#include "interchange/formset_validation.h"
#include "interchange/formset_reports.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "forms/fi_rich_text.h"
#include "forms/fi_text.h"
#include "forms/form_env.h"
#include "forms/formula.h"
#include "forms/link_context.h"
#include "shapes/drawing_context.h"
#include "lines/nav_item.h"
#include "ombrel/ombrel.h"
#include "platform/xml/xml_cursor.h"
#include "drawing/workbook.h"
#include "print/print_context.h"
#include "scripting/doc_script_mgr.h"
#include "scripting/embedded_script.h"
#include "rasterizer/rasterizer_service.h"
#include "shell/app_common.h"
#include "shell/diagram_image_export.h"
#include "shell/doc_template.h"
#include "shell/shell_form_globals.h"
#include "shell/dossek_formsets.h"
#include "shell/globals_mgr.h"
#include "shell/message_box_types.h"
#include "shell/nav_markers.h"
#include "core/version_info.h"

namespace {

constexpr const wchar_t kFirstRichTextClass[] = L"fiRichText";

// The text of the first rich-text shape over the form's layers, in layer order.
std::wstring FirstRichText(kDrawing& form)
{
    // The layers are unpacked before they are walked. The search stops at the first shape of the
    // class even if its text is empty, so an empty result does not prove that the form has no such
    // shape.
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

// Null when the context has no document or its document is of another class, so callers check the
// result before use.
CDossekDoc* DocumentOf(const kParentResources& context) { return dynamic_cast<CDossekDoc*>(context.document); }

// Message 1882: one script log line (WPARAM the level, LPARAM the NUL-terminated text,
// valid during the call) to the views of a case of the formset "scriptlog".
constexpr UINT kMsgScriptLogLine = 1882;

void SendScriptLogLine(CAppCommon& app, int level, const std::wstring& line)
{
    CDossekDocTemplate* documents = app.GetDossekDocTemplate();
    if (!documents)
        return;
    for (CDossekDoc* doc : documents->GetDocuments()) {
        std::wstring formset = doc->GetDocProperty(DocPropertyId::FormsetFileName);
        // The name is compared without its extension and without regard to case, so
        // "ScriptLog.zkvt" matches. The last dot counts; a name without a dot is compared whole.
        if (const size_t dot = formset.rfind(L'.'); dot != std::wstring::npos)
            formset.erase(dot);
        if (!GlobalUtil::EqualsNoCase(formset, L"scriptlog"))
            continue;
        // The text belongs to the caller of this function, so a view that wants to keep the line
        // has to copy it.
        for (CDocumentView* view : doc->GetViews())
            view->SendMessage(kMsgScriptLogLine, WPARAM(level), reinterpret_cast<LPARAM>(line.c_str()));
    }
}

// The case document shown in the application's main frame; null when none.
CDossekDoc* MainWindowDocument(CAppCommon& app)
{
    CDossekDocTemplate* documents = app.GetDossekDocTemplate();
    IDocFrameFactory* frames = documents ? documents->GetFrameFactory() : nullptr;
    const WinHandle main = frames ? frames->GetMainFrame() : WinHandle{};
    if (!main)
        return nullptr;
    // documents needs no null check here: a main frame can only have been found through it.
    for (CDossekDoc* doc : documents->GetDocuments())
        if (documents->GetFrame(*doc) == main)
            return doc;
    return nullptr;
}

} // namespace

CShellDocHost::CShellDocHost(CAppCommon& app) : m_app(app) {}

CGlobalsMgr& CShellDocHost::Globals() const { return m_app.GetGlobalsMgr(); }

std::wstring CShellDocHost::GetProductName() const { return Globals().GetProductName(); }

std::wstring CShellDocHost::GetAppTitle() const { return m_app.GetAppTitle(); }

std::wstring CShellDocHost::GetVersionText() const
{
    const CVersionInfo* version = m_app.GetVersionInfo();
    const std::wstring text = version ? version->GetVersionText() : std::wstring();
    // The build version stands in both when there is no version object and when its text is empty.
    return text.empty() ? Globals().GetBuildVersion() : text;
}

bool CShellDocHost::IsReaderMode() const { return Globals().readerMode != 0; }

bool CShellDocHost::HasUserInterface() const { return Globals().userInterface != 0; }

std::wstring CShellDocHost::GetNewDocumentName() const { return CDossekDocTemplate::DefaultDocumentName(); }

void CShellDocHost::DisplayMessageBox(const std::wstring& text) { m_app.DisplayMessageText(text, MB_OK); }

void CShellDocHost::DisplayErrorBox(const std::wstring& text) { m_app.DisplayMessageText(text, MB_OK | MB_ICONERROR); }

void CShellDocHost::DisplayWarningBox(const std::wstring& text)
{
    m_app.DisplayMessageText(text, MB_OK | MB_ICONWARNING);
}

void CShellDocHost::DisplayTaskDialog(const std::wstring& instruction, const std::wstring& content,
                                      const std::wstring& expanded)
{
    // The message box takes the content before the instruction, the reverse of this method's own
    // parameter order. Swapping them would compile without complaint, since both are strings.
    m_app.DisplayEnhancedMessageBox(content, instruction, expanded, L"", L"", L"", L"", MB_ICONERROR, nullptr);
}

void CShellDocHost::UpdateBrowserDocumentState() { m_app.UpdateBrowserDocumentState(); }

int64_t CShellDocHost::GetPendingDocfileLifetime() const { return Globals().tempLifetimeLong; }

// Builds a new environment on each call, so every report gets its own progress dialog state and
// the folder and lifetime valid at that moment.
kReportEnvironment CShellDocHost::ReportEnvironment() const
{
    kReportEnvironment env;
    env.systemFolder = Globals().GetSystemFolder();
    env.tempLifetime = Globals().tempLifetimeMedium;
    // All pages, laid out as for a PDF so that no printer is needed.
    env.printBook = [](CDossekDoc& doc) -> std::unique_ptr<kWrkBk> {
        kPrintContext print(nullptr, &doc, doc.GetWorkbook());
        print.SetOutputMode(kPrintContext::kOutputPdf);
        kResult result;
        print.BuildPrintBook(result);
        // The print context is local, so the finished book is taken out of it and handed to the
        // caller, who owns it. After a failed build the caller sees only null; the details in
        // result go no further.
        return result.Failed() ? nullptr : print.TakePrintBook();
    };
    // "Processing", shown when the forms take long (5 ms from the first form on) and are
    // not yet half done, then stepped once per form; it goes with the environment when
    // the report ends.
    if (kMarqueeSlot::Default().IsUserInterfaceOn())
        env.progress = [dialog = std::make_shared<std::unique_ptr<IStepProgressDialog>>()](size_t index,
                                                                                            size_t count) {
            // The dialog is made on the first call. It sits in a unique_ptr behind a shared_ptr
            // because a std::function must be copyable, and so all copies of the callback step the
            // same dialog.
            if (!*dialog)
                *dialog = kMarqueeSlot::Default().MakeStepProgress(kCaptionProcessing, 5);
            IStepProgressDialog* progress = dialog->get();
            if (!progress)
                return;
            // Until the window exists, the index and count are passed on so that the dialog can
            // decide whether to appear. Once it is there, waiting messages are handled before each
            // step, which keeps it painted during the long loop.
            if (progress->HasWindow()) {
                progress->PumpMessages();
                progress->Step();
            } else {
                progress->ShowWhenSlow(int32_t(index), int32_t(count));
            }
        };
    return env;
}

void CShellDocHost::WriteFormsetGuidReport(CDossekDoc& doc) { WriteFormsetGuidTextReport(doc, ReportEnvironment()); }

void CShellDocHost::CreateFormsetGuidReport(CDossekDoc& doc) { ::CreateFormsetGuidReport(doc, ReportEnvironment()); }

void CShellDocHost::ValidateDocument(CDossekDoc& doc)
{
    // A case is checked together with its formset master, which may be null here and is passed on
    // as it is. A formset master is checked by itself, and a document of another type is left
    // alone without a message.
    if (doc.GetDocType() == DocType_Case)
        ValidateDossekReport(doc, Globals().GetFormsetMaster(doc, false), ReportEnvironment());
    else if (doc.GetDocType() == DocType_FormsetMaster)
        ValidateFormsetReport(doc, ReportEnvironment());
}

void CShellDocHost::ExportCaseXml(CDossekDoc& doc) { OnFileDossekImplicitXmlSave(doc); }

void CShellDocHost::CreateFormsetSchemaXml(CDossekDoc& doc)
{
    auto ask = [this](const std::wstring& proposed) -> std::optional<std::wstring> {
        // With no file dialog installed the answer is an empty optional, meaning that no path was
        // chosen.
        if (!m_windows.askSaveFilePath)
            return std::nullopt;
        return m_windows.askSaveFilePath(proposed, L"xsd", L"XML Schemas");
    };
    auto show = [this](const std::wstring& text, bool error) {
        m_app.DisplayMessageText(text, MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
    };
    OnCreateFormsetSchemaXml(doc, ask, show);
}

void CShellDocHost::EditFormsetSettings(CDossekDoc& doc, bool custom)
{
    const std::wstring system = Globals().GetSystemFolder();
    // The path stays empty when the system folder is unknown; joining regardless would give
    // "/Formtools/System.zkvt", a path from the root.
    const std::wstring tools = system.empty() ? std::wstring() : system + L"/Formtools/System.zkvt";
    ::EditFormsetSettings(doc, custom, tools, m_windows.formEditorDialog,
                          [this](const std::wstring& text) { m_app.DisplayMessageText(text, MB_OK | MB_ICONERROR); });
}

void CShellDocHost::SaveLocalizedCopy(CDossekDoc& doc)
{
    // Has to come first: LocalizeFormset further down works from the file at the document's path,
    // not from the document in memory, so unsaved changes would be absent from the copy. A false
    // answer stops the whole command.
    if (m_windows.saveModified && !m_windows.saveModified(doc))
        return;
    // Both pickers are checked before the first is shown, so that the user is not asked for a
    // localisation file that then cannot be used.
    if (!m_windows.pickLocalizationFile || !m_windows.pickLocalizedFormsetPath)
        return;
    const std::wstring folder = GetFormsetsFolder();
    const std::optional<std::wstring> localization = m_windows.pickLocalizationFile(folder);
    // No value and an empty path are both taken as a cancelled choice, and the command ends
    // without a message.
    if (!localization || localization->empty())
        return;
    const std::wstring suggestion =
        FormsetUtil::LocalizedFormsetSuggestion(doc.GetDocProperty(DocPropertyId::FormsetFileName), *localization);
    const std::optional<std::wstring> output = m_windows.pickLocalizedFormsetPath(folder, suggestion + L".zkvt");
    if (!output || output->empty())
        return;
    const kResult result = FormsetUtil::LocalizeFormset(doc.GetPathName(), *output, *localization);
    // A failure is both logged and shown; success is silent.
    if (result.Failed()) {
        result.Log(Log::ERR);
        m_app.DisplayMessageText(result.GetMessageText(), MB_OK);
    }
}

std::optional<kFormsetVersion> CShellDocHost::GetFormsetMasterVersion(CDossekDoc& doc, bool embedded)
{
    CDossekDoc* master = Globals().GetFormsetMaster(doc, embedded);
    if (!master)
        return std::nullopt;
    // Property 3 is the version text, the id named kPropFormsetVersionText further down; the
    // version is made from the number and that text together.
    return kFormsetVersion::FromProperties(master->GetDocProperty(DocPropertyId::FormsetVersion),
                                           master->GetDocProperty(3));
}

std::wstring CShellDocHost::GetFormsetMasterFileName(CDossekDoc& doc, bool embedded)
{
    CDossekDoc* master = Globals().GetFormsetMaster(doc, embedded);
    return master ? master->GetDocProperty(DocPropertyId::FormsetFileName) : std::wstring();
}

std::optional<kFormsetVersion> CShellDocHost::GetInstalledFormsetMasterVersion(CDossekDoc& doc)
{
    // The installed formset only: a master read from a case (this one or another of the
    // same formset name) is no installed version to upgrade to.
    CDossekDoc* master = nullptr;
    // A formset master answers with its own version. For other documents the registry is searched
    // by file name, and a document without such a name skips the search and ends with no value.
    if (doc.GetDocType() == DocType_FormsetMaster) {
        master = &doc;
    } else if (const std::wstring name = doc.GetDocProperty(DocPropertyId::FormsetFileName); !name.empty()) {
        CFormsetRegistry& formsets = Globals().GetFormsets();
        // The list is filled on demand, so this call has to precede GetInstalledFormsets; the
        // other methods that walk the list keep the same order.
        formsets.EnsureFormsetsLoaded();
        for (const auto& installed : formsets.GetInstalledFormsets())
            if (GlobalUtil::EqualsNoCase(installed->GetDocProperty(CFormsetRegistry::kPropFsMasterFile), name)) {
                master = installed->GetDocument();
                break;
            }
    }
    if (!master)
        return std::nullopt;
    return kFormsetVersion::FromProperties(master->GetDocProperty(DocPropertyId::FormsetVersion),
                                           master->GetDocProperty(3));
}

uint32_t CShellDocHost::GetStartupTickCount() const { return Globals().startTick; }

std::wstring CShellDocHost::GetFormsetsFolder() const { return Globals().GetFormsets().GetFormsFolder(); }

int CShellDocHost::GetInstalledFormsetVersion(CDossekDoc& doc)
{
    // A formset master is its own master.
    if (doc.GetDocType() == DocType_FormsetMaster)
        return int(std::wcstol(doc.GetDocProperty(DocPropertyId::FormsetVersion).c_str(), nullptr, 10));
    CFormsetRegistry& formsets = Globals().GetFormsets();
    formsets.EnsureFormsetsLoaded();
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
    // The read-only request is held by the template, not by the document, so the answer is the
    // same for every document asked about at that moment.
    CDossekDocTemplate* documents = m_app.GetDossekDocTemplate();
    return documents && documents->ReadOnlyRequest();
}

void CShellDocHost::DestroyDocument(CDossekDoc& doc)
{
    if (CDossekDocTemplate* documents = m_app.GetDossekDocTemplate())
        documents->DestroyDocument(doc);
}

void CShellDocHost::DocumentClosing(CDossekDoc& doc)
{
    CDossekDocTemplate* documents = m_app.GetDossekDocTemplate();
    IDocFrameFactory* frames = documents ? documents->GetFrameFactory() : nullptr;
    // The frame is looked up only when a frame factory exists, which also proves that documents is
    // not null. A document without a frame has no views to release.
    if (const WinHandle frame = frames ? documents->GetFrame(doc) : WinHandle{})
        frames->ReleaseFrameViews(frame);
}

void CShellDocHost::SendToDocumentFrames(UINT msg) { m_app.SendToDocumentFrames(msg); }

WinHandle CShellDocHost::GetMainFrame(CDossekDoc& doc)
{
    CDossekDocTemplate* documents = m_app.GetDossekDocTemplate();
    return documents ? documents->GetFrame(doc) : WinHandle{};
}

bool CShellDocHost::CanCloseFrame(WinHandle frame)
{
    // Here, as in AskSaveAsPath and TickBusy, the base class answers when no callback is
    // installed. The move progress methods and StoreAllDiagrams do nothing in that case.
    return m_windows.canCloseFrame ? m_windows.canCloseFrame(frame) : DossekDocHost::CanCloseFrame(frame);
}

std::optional<std::wstring> CShellDocHost::AskSaveAsPath(CDossekDoc& doc, const std::wstring& proposedName)
{
    return m_windows.askSaveAsPath ? m_windows.askSaveAsPath(doc, proposedName)
                                   : DossekDocHost::AskSaveAsPath(doc, proposedName);
}

std::optional<std::wstring> CShellDocHost::AskXmlExportPath(CDossekDoc&, const std::wstring& proposedName)
{
    // Default extension "xml"; the filter reads "XML Documents|*xml" (no dot before the extension).
    if (!m_windows.askTitledSaveFilePath)
        return std::nullopt;
    return m_windows.askTitledSaveFilePath(LoadResString(831), proposedName, L"xml", L"XML Documents");
}

void CShellDocHost::BeginMoveProgress()
{
    if (m_windows.beginMoveProgress)
        m_windows.beginMoveProgress();
}

void CShellDocHost::ShowMoveProgress(int percent)
{
    if (m_windows.showMoveProgress)
        m_windows.showMoveProgress(percent);
}

void CShellDocHost::EndMoveProgress()
{
    if (m_windows.endMoveProgress)
        m_windows.endMoveProgress();
}

void CShellDocHost::TickBusy()
{
    if (m_windows.tickBusy)
        m_windows.tickBusy();
    else
        DossekDocHost::TickBusy();
}

void CShellDocHost::StoreAllDiagrams(CDossekDoc& doc)
{
    if (m_windows.storeAllDiagrams)
        m_windows.storeAllDiagrams(doc);
}

void CShellDocHost::PostQuit(int exitCode)
{
    // Closing the last case quits with 0; a failure the run already reported keeps its code.
    if (exitCode != 0 || Globals().exitCode == 0)
        Globals().exitCode = exitCode;
    if (m_quit)
        m_quit(exitCode);
}

CSettingsMgr* CShellDocHost::GetUserSettings() { return &m_app.GetSettingsMgr(); }

void CShellDocHost::RecalcLegacyStreets(kDrawing& scene)
{
    // A drawing without a layer of this name is left as it is.
    if (kLayer* layer = scene.FindLayer(L"Streets")) {
        const DgmScale scale = scene.GetScale();
        layer->RecalcStreets(&scale, {{L"legacyIsect", L"true"}});
    }
}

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
    // An unknown table, a code not found in it and an entry without text all give an empty string,
    // so the caller cannot tell them apart.
    if (!Globals().GetSystemTableByName(table, found).Succeeded() || !found)
        return {};
    const int row = found->FindCode(code);
    // GetEntry fills in both the code and the text; the code is not used here.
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
    // Formsets and formset tables are held apart in the globals, so both have to be cleared for a
    // fresh start.
    Globals().ClearFormsets();
    Globals().ClearFormsetTables();
}

std::vector<std::wstring> CShellDocHost::GetInstalledFormsetNames()
{
    CFormsetRegistry& formsets = Globals().GetFormsets();
    formsets.EnsureFormsetsLoaded();
    std::vector<std::wstring> names;
    for (const auto& master : formsets.GetInstalledFormsets())
        names.push_back(master->GetDocProperty(CFormsetRegistry::kPropFsMasterFile));
    return names;
}

std::optional<std::wstring> CShellDocHost::GetInstalledFormsetProperty(const std::wstring& formsetFile, uint16_t id)
{
    CFormsetRegistry& formsets = Globals().GetFormsets();
    formsets.EnsureFormsetsLoaded();
    // The name is compared exactly, with case, unlike the version lookups above. Names taken from
    // GetInstalledFormsetNames match, since they come from the same property.
    for (const auto& master : formsets.GetInstalledFormsets())
        if (master->GetDocProperty(CFormsetRegistry::kPropFsMasterFile) == formsetFile)
            return master->GetDocProperty(id);
    return std::nullopt;
}

namespace {

constexpr uint16_t kPropFormsetVersionText = 3;
constexpr uint16_t kPropCustomApplied = 30;        // GUID of the custom localisation applied
constexpr uint16_t kPropLocalisationApplied = 31;  // file name of the localisation applied

// A formset name used to build a path must be a bare file name.
bool IsBareFormsetFileName(const std::wstring& name)
{
    // CheckedFileName gives an empty string for a name it does not accept, and an empty name fails
    // this test as well.
    return !FileUtil::CheckedFileName(name).empty();
}

// "<stem>_v<digits of the version>_[custom_]<locale>.xml" of a formset master.
std::wstring FormsetLocalisationFileName(CDossekDoc& master, const std::wstring& locale, bool custom)
{
    // For file "Town.zkvt", version text "2.10" and locale "de-DE" the result is
    // "Town_v210_de-DE.xml", or "Town_v210_custom_de-DE.xml" when custom is set. For a name
    // without a dot, rfind gives npos and substr keeps the whole name.
    const std::wstring file = master.GetDocProperty(DocPropertyId::FormsetFileName);
    const size_t dot = file.rfind(L'.');
    std::wstring digits;
    for (wchar_t c : master.GetDocProperty(kPropFormsetVersionText))
        if (c >= L'0' && c <= L'9')
            digits += c;
    return file.substr(0, dot) + L"_v" + digits + (custom ? L"_custom_" : L"_") + locale + L".xml";
}

std::wstring JoinHostPath(const std::wstring& folder, const std::wstring& name)
{
    // Either kind of slash at the end of the folder is accepted. An empty folder would give a path
    // from the root, so SyncFormset rules that out before it calls this.
    return (!folder.empty() && (folder.back() == L'/' || folder.back() == L'\\')) ? folder + name : folder + L"/" + name;
}

} // namespace

void CShellDocHost::SyncFormset(CDossekDoc& doc, int flags)
{
    // Brings the localised texts of a document up to date. Bit 1 of flags permits the installed
    // localisation, bit 2 the custom one, and bit 8 asks for a reload even when neither is new.
    // Without a master there is nothing to build the file names from.
    CDossekDoc* master = Globals().GetFormsetMaster(doc, false);
    if (!master)
        return;
    const std::wstring folder = GetFormsetsFolder();
    const std::wstring common = Globals().GetAppDataFolder();
    const std::wstring name = doc.GetDocProperty(DocPropertyId::FormsetFileName);
    const std::wstring locale = Globals().GetUserLocale();
    if (folder.empty() || common.empty() || name.empty() || locale.empty())
        return;
    // Two names are checked because they may differ: name comes from the document, while the
    // localisation file names below are built from the master's. A name with folder parts could
    // lead the joined paths out of their folders.
    if (!IsBareFormsetFileName(name) ||
        !IsBareFormsetFileName(master->GetDocProperty(DocPropertyId::FormsetFileName))) {
        LOG_WRN(L"Formset localisation skipped: the formset name is not a file name: " + name);
        return;
    }
    const std::wstring locName = FormsetLocalisationFileName(*master, locale, false);
    const std::wstring locPath = JoinHostPath(folder, locName);
    const std::wstring custPath = JoinHostPath(common, FormsetLocalisationFileName(*master, locale, true));
    const bool locExists = FileUtil::FileExists(locPath);
    // The document remembers the localisation by file name. Since that name contains the version
    // digits and the locale, a new formset version or another user locale makes the names differ,
    // and the texts are applied again.
    const bool applyLocalisation = (flags & 1) && locExists && doc.GetDocProperty(kPropLocalisationApplied) != locName;
    std::wstring custGuid;
    XmlCursor custom;
    // The attribute is read only after the file has loaded and its root element is found. If a
    // step fails, or the attribute is absent, the GUID stays empty and the custom localisation
    // does not count as new.
    if (FileUtil::FileExists(custPath) && custom.Load(custPath) && custom.FindElem())
        custGuid = custom.GetAttrib(L"guid");
    const bool applyCustom = (flags & 2) && !custGuid.empty() && doc.GetDocProperty(kPropCustomApplied) != custGuid;
    if (applyLocalisation) {
        // The custom path is passed along only when that localisation is both permitted and new;
        // otherwise it is empty.
        doc.LoadFormsetProperties(locPath, applyCustom ? custPath : std::wstring());
    } else if (applyCustom || (flags & 8)) {
        // Reached when the installed localisation is not due itself but a custom one is, or when
        // bit 8 forces a reload. The installed file is then loaded again together with the custom
        // path.
        if (locExists) {
            doc.LoadFormsetProperties(locPath, custPath);
        } else {
            // Without an installed localisation the formset's own texts are written once
            // as the navigation localisation and reused afterwards.
            const std::wstring navPath = JoinHostPath(common, L"nav_" + locName);
            // The file name carries the version digits, so a new formset version gets a file of
            // its own, while an existing one is never overwritten here.
            if (!FileUtil::FileExists(navPath)) {
                XmlCursor nav;
                // Only well-formed XML is saved. The warning is for a failed save; XML that could
                // not be made or parsed is passed over silently.
                if (nav.SetDoc(WriteLocalizationXml(*master)) && nav.IsWellFormed() && !nav.Save(navPath))
                    LOG_WRN(L"The navigation localisation cannot be written: " + navPath);
            }
            // Checked again because the attempt above may not have produced a file. In that case
            // the document keeps its present texts.
            if (FileUtil::FileExists(navPath))
                doc.LoadFormsetProperties(navPath, custPath);
        }
    }
}

void CShellDocHost::CreateLocalizationXml(CDossekDoc& doc)
{
    // Uses the same dialog callback as the schema export. The proposed name is built from doc
    // itself, which has to be the formset, because its file name and version text go into that
    // name.
    auto ask = [this](const std::wstring& proposed) -> std::optional<std::wstring> {
        if (!m_windows.askSaveFilePath)
            return std::nullopt;
        return m_windows.askSaveFilePath(proposed, L"xml", L"XML Files");
    };
    ::OnCreateLocalizationXml(doc, FormsetLocalisationFileName(doc, Globals().GetUserLocale(), false), ask,
                              [this](const std::wstring& text) { m_app.DisplayMessageText(text, MB_OK | MB_ICONINFORMATION); });
}

bool CShellDocHost::AskYesNo(const std::wstring& text)
{
    // Any answer other than Yes, including a message box that could not be shown, counts as no.
    return m_app.DisplayMessageText(text, MB_YESNO | MB_ICONWARNING) == IDYES;
}

void CShellDocHost::ApplyFormsetCustomSettings(CDossekDoc& doc)
{
    // Passes the master's custom settings to the settings manager under the document's formset
    // name, then reloads the cached settings only if something was applied. A document without a
    // master is skipped.
    CDossekDoc* master = Globals().GetFormsetMaster(doc, false);
    if (!master)
        return;
    CSettingsMgr& settings = m_app.GetSettingsMgr();
    const std::wstring formset = doc.GetDocProperty(DocPropertyId::FormsetFileName);
    // The version applied last; a new one means the settings were just written.
    const std::wstring appliedKey = L"VersionApplied_" + formset;
    // An optional keeps a missing key apart from a key with an empty value, so the first
    // application of an empty version is noticed as a change too.
    auto applied = [&] {
        return settings.HasKey(L"FormsetCustomSettings", appliedKey)
                   ? std::optional(settings.GetProfileStringW(L"FormsetCustomSettings", appliedKey, L""))
                   : std::nullopt;
    };
    const std::optional<std::wstring> before = applied();
    std::wstring error;
    if (!settings.ApplyFormsetCustomSettings(formset, master->GetDocProperty(DocPropertyId::FormsetVersion),
                                             master->GetDocProperty(CFormsetRegistry::kPropFsCustSettings), error)) {
        // After an error the cached settings stay as they were, since the reload below is not
        // reached.
        m_app.DisplayMessageText(error, MB_OK | MB_ICONERROR);
        return;
    }
    // The stored version is read again and compared with the earlier reading. From no key to "12",
    // or from "12" to "13", the cache is reloaded; from "12" to "12" it is not.
    if (applied() != before)
        Globals().LoadCachedSettings();
}

bool CShellDocHost::ConvertDiagramWorkbookToDossek(CDossekDoc& doc, std::wstring& errorText)
{
    // Without a workbook formset installed the document keeps its diagrams, converted to
    // SVG in place, rather than failing to open.
    bool installed = true;
    // The lookup passed in runs inside the conversion and records in installed whether a workbook
    // formset was found. The flag starts as true, so a conversion that fails before it asks for a
    // formset is reported as a failure and does not take the fallback.
    const bool converted = Exec_ConvertDiagramWorkbookToDossek(
        doc,
        [&](std::wstring& formset, std::wstring& transform, std::wstring& error) {
            const std::wstring setting = m_app.GetSettingsMgr().GetProfileStringW(L"WorkbookFormsets", L"workbook", L"");
            installed = Globals().GetFormsets().GetFormsetForDiagramWorkbookImport(setting, formset, transform, error);
            return installed;
        },
        errorText);
    // With a formset found, the result stands, whether success or failure, along with its error
    // text.
    if (installed)
        return converted;
    LOG_WRN(L"No workbook formset: the document's diagrams are converted in place");
    // The text of the failed lookup is removed, or it would be reported even though the conversion
    // in place succeeds.
    errorText.clear();
    return DossekDocHost::ConvertDiagramWorkbookToDossek(doc, errorText);
}

int CShellDocHost::ConvertSingleDiagram(const std::vector<uint8_t>& block, bool withTemplateMetadata,
                                        std::wstring& text)
{
    wchar_t* out = nullptr;
    const int code = convertSingleDiagram(&block, &out, withTemplateMetadata ? 1 : 0);
    // The result is a BSTR, so its length comes from SysStringLen and embedded NULs are kept. It
    // is copied before it is freed, and SysFreeString accepts the null pointer left when there was
    // no output.
    text = out ? std::wstring(out, SysStringLen(out)) : std::wstring();
    SysFreeString(out);
    return code;
}

// Registers pointers to its own members, so the object must stay at one address and live as long
// as documents are in use. The setters that return the previous host have that value stored, for
// the destructor to put back.
ShellDocHostInstall::ShellDocHostInstall(CAppCommon& app)
    : m_app(app), m_host(app), m_formGlobals(app), m_evidLinks(app.GetGlobalsMgr()), m_printBook(app), m_briefing(app)
{
    CGlobalsMgr& globals = app.GetGlobalsMgr();
    TableDocumentHooks hooks;
    hooks.formsetFileName = [](const kParentResources& context) {
        CDossekDoc* doc = DocumentOf(context);
        return doc ? doc->GetFormsetFileName() : std::wstring(); // worked out when the case lacks it
    };
    hooks.systemFormText = [&globals](const kParentResources& context, const std::wstring& form) {
        CDossekDoc* doc = DocumentOf(context);
        // The clone is owned here and goes away at the end of the call; the text is returned by
        // value and does not depend on it.
        std::unique_ptr<kDrawing> copy = doc ? globals.CloneFormsetMasterForm(*doc, form) : nullptr;
        return copy ? FirstRichText(*copy) : std::wstring();
    };
    hooks.formItemValue = FormItemValueNear;
    hooks.dynamicRowsTable = DynamicRowsTableNear;
    hooks.scriptTableXml = [](const kParentResources& context, const std::wstring& name, std::wstring& xml) {
        // Cleared first so that a false result leaves no old table behind. True means only that
        // the script manager was asked; the XML can still be empty.
        xml.clear();
        CDossekDoc* doc = DocumentOf(context);
        if (!doc || !doc->EnsureScriptReady() || !doc->GetScriptMgr())
            return false;
        // The script manager takes shared ownership of the context, whereas the one passed in is
        // only a reference, so a new one is made from its parts.
        auto form = std::make_shared<kParentResources>(context.document, context.workbook, context.drawing,
                                                       context.parent, context.window);
        xml = doc->GetScriptMgr()->GetTable(std::move(form), name);
        return true;
    };
    globals.SetTableDocumentHooks(std::move(hooks));
    // One script host per case whose formset has scripts.
    SetDocScriptFactory([&globals](CDossekDoc& doc) -> std::unique_ptr<kDocScriptHost> {
        DocScriptOptions scripts;
        scripts.systemScriptFolder = ScriptText::FindFolderNoCase(globals.GetSystemFolder(), L"script");
        // When the search finds no script folder but the system folder is known, the ordinary path
        // is used all the same, so the option names the expected place. It stays empty only
        // without a system folder.
        if (scripts.systemScriptFolder.empty() && !globals.GetSystemFolder().empty())
            scripts.systemScriptFolder = FileUtil::JoinPath(globals.GetSystemFolder(), L"script");
        scripts.tempLifetimeSeconds = globals.tempLifetimeMedium;
        return std::make_unique<CDocScriptMgr>(doc, std::move(scripts));
    });
    DocScriptAppHooks scriptHooks;
    scriptHooks.scriptLog = [&app](int level, const std::wstring& line) { SendScriptLogLine(app, level, line); };
    scriptHooks.mainWindowDocument = [&app]() { return MainWindowDocument(app); };
    SetDocScriptAppHooks(std::move(scriptHooks));
    SetDossekDocHost(&m_host);
    kNavItem::SetStateImageSource(EvidenceMarkerDib);
    // The display is asked once, at installation; a later change of colour depth does not alter
    // the highlight.
    kNavItem::SetHighlightColor(IsTrueColorDisplay() ? 0x9B3407 : 0xFF0000);
    m_previousFormGlobals = SetFormGlobals(&m_formGlobals);
    m_previousFormDocuments = SetFormDocumentSource(&m_formGlobals);
    // Set before the link host is registered, so that no caller can reach it without its frame
    // lookup. The lambda uses m_host through this object.
    m_evidLinks.SetFrameLookup([this](kToolContext* context) { return m_host.FrameOf(context); });
    m_previousEvidLinks = SetEvidLinkHost(&m_evidLinks);
    m_previousPrintBook = SetPrintBookHost(&m_printBook);
    m_previousBriefing = SetBriefingHost(&m_briefing);
    // Rich-text items of a read-only case show no edit placeholder.
    fiRichText::DocumentReadOnly = [](const SDC& dc) { return dc.m_document && dc.m_document->GetReadOnly(); };
    // Linked items refresh from the case their context draws for (attachments, title).
    LinkContextDocument() = [](const SDC& dc) -> kDocumentServices* { return dc.m_document; };
}

ShellDocHostInstall::~ShellDocHostInstall()
{
    // A slot is given back only if it still holds this object's host; one installed later by other
    // code stays in place. The document host has no stored predecessor, so its slot becomes empty.
    if (&GetDossekDocHost() == &m_host)
        SetDossekDocHost(nullptr);
    kNavItem::SetStateImageSource(nullptr);
    LinkContextDocument() = nullptr;
    if (&FormGlobals() == &m_formGlobals)
        SetFormGlobals(m_previousFormGlobals);
    // The current source is learned here by swapping: the setter returns what was installed. If
    // that was not this object's, it is put straight back.
    if (kFormDocumentSource* current = SetFormDocumentSource(m_previousFormDocuments); current != &m_formGlobals)
        SetFormDocumentSource(current); // installed by someone else meanwhile: left alone
    if (&EvidLinkHost() == &m_evidLinks)
        SetEvidLinkHost(m_previousEvidLinks);
    if (&PrintBookHost() == &m_printBook)
        SetPrintBookHost(m_previousPrintBook);
    if (&GetBriefingHost() == &m_briefing)
        SetBriefingHost(m_previousBriefing);
    // The table hooks, the read-only test and the script hooks are cleared, not restored, whoever
    // set them last. Those set by the constructor refer to the globals or the application and must
    // not be called after these are gone.
    m_app.GetGlobalsMgr().SetTableDocumentHooks({});
    fiRichText::DocumentReadOnly = nullptr;
    SetDocScriptFactory({});
    SetDocScriptAppHooks({});
}

bool CShellDocHost::ExportDiagramsToImages(const std::wstring& path, kWrkBk* workbook, const std::wstring& folder)
{
    Rasterizer::RasterizerService* service = m_app.GetRasterizer();
    return DiagramImages::ExportDiagramsToImages(
        path, workbook, folder, m_app.GetSettingsMgr(),
        [service](const std::string& svg, const std::string& output, const std::string& request, std::string& error) -> int {
            // A missing service is reported from inside the callback, so the export itself still
            // starts and receives the error for each image it asks for.
            if (!service) {
                error = Rasterizer::GetRasterizerErrorText(Rasterizer::kRasterizerError);
                return Rasterizer::kRasterizerError;
            }
            // The rasterizer's reply is required by the call but not used for plain images.
            std::string extra;
            return service->Proxy().diagramRasterize(svg, output, request, extra, error, nullptr, 30000);
        });
}

bool CShellDocHost::EvaluateNameFormula(CDossekDoc& doc, const std::wstring& formula, std::wstring& value,
                                        std::wstring& errors)
{
    value.clear();
    errors.clear();
    // Evaluates a formula by placing it in a text item on a temporary form in the document's own
    // workbook, so that it is compiled with that document and workbook as context. Without a
    // workbook the result is false with no error text.
    kWrkBk* workbook = doc.GetWorkbook();
    if (!workbook)
        return false;
    // The scene's name is a new GUID without its dashes, so it does not collide with a form
    // already in the workbook.
    auto* scene = new kDrawing(GlobalUtil::RemoveChar(GlobalUtil::NewGuidString(), L'-'), DgmScale());
    scene->SetPropertyInt(82, SceneType_Form);
    kLayer* layer = scene->AddLayer(L"Form Entry");
    auto* item = new fiText(WorldRect{0, 1000, 4000, 0}, L"text1");
    item->SetProperty(ItemProp::Formula, formula);
    layer->AddShape(item, false);
    // From here the workbook holds the scene, and removal goes through it by id. The scene and its
    // item may be used only until that removal.
    workbook->Scenes().AddTail(scene);
    const int sceneId = scene->GetId();
    kParentResources resources(&doc, workbook, scene, nullptr, nullptr);
    std::wstring message;
    std::vector<std::wstring> messages;
    bool ok = item->CompileFormula(resources, message);
    // A compile failure without a message still gives false, so callers should rely on the return
    // value and not on errors being filled.
    if (!ok && !message.empty())
        messages.push_back(message);
    kFormulaWorkbookEnv env(resources);
    // The check needs a compiled formula and is skipped when there is none. It may add messages
    // without failing, and a message alone is enough to prevent evaluation below.
    if (ok && item->GetCompiledFormula() && !item->GetCompiledFormula()->Check(env, messages))
        ok = false;
    if (ok && messages.empty())
        value = item->GetFormulaValue(env.Context(), L"");
    // Messages are joined by line feeds with none at the end: "a" and "b" give "a\nb".
    for (const std::wstring& m : messages)
        errors += (errors.empty() ? L"" : L"\n") + m;
    // Must run on every path once the scene is added, which is why failures above only clear ok
    // instead of returning. An early return there would leave the temporary form in the user's
    // workbook.
    workbook->SceneDeleteById(sceneId);
    return ok && messages.empty();
}
