#include "case_wizard_setup.h"

#include <wx/stdpaths.h>

#include <algorithm>

#include "caseservice/case_manage_apply.h"
#include "caseservice/dossek_cloud.h"
#include "core/file_util.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "document/doc_script_host.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/form_helper.h"
#include "shell/doc_template.h"
#include "shell/dossek_app.h"
#include "shapes/broadcast.h"
#include "shapes/dgm_scale.h"
#include "shell/dossek_formsets.h"
#include "shell/formsets.h"
#include "shell/message_box_types.h"
#include "ui/base/task_dialog.h"
#include "ui/formentry/form_entry_wnd.h"
#include "ui/formentry/view_form_entry.h"
#include "ui/frame/frame_common.h"
#include "ui/webeditor/svg_editor_manager.h"

namespace {

// The form's rows prepared, its layers unpacked and its "Form Entry" layer's picture
// items filled from the attachments.
void WizardPrepareForm(kDrawing& form, const kAttachColl& pictures)
{
    if (kDrawing::FormHooks().prepareRows)
        kDrawing::FormHooks().prepareRows(form);
    form.UnpackLayers();
    if (kLayer* entry = form.FindLayer(L"Form Entry"))
        entry->ReplaceEvidenceLinksWithImages(pictures);
}

// A form of the case's master when the group comes from it (the case's formset file), else
// the scene of that name detached from the group's formset file loaded for the purpose.
std::unique_ptr<kDrawing> WizardPreviewForm(CDossekApp& app, const kFormGroup& group, CDossekDoc* caseDocument)
{
    CFormsetRegistry& registry = app.GetGlobalsMgr().GetFormsets();
    if (caseDocument) {
        const std::wstring name = caseDocument->GetDocProperty(DocPropertyId::FormsetFileName);
        const std::wstring installed = FileUtil::JoinPath(GetDossekDocHost().GetFormsetsFolder(), name);
        // An installed master read without a path names its groups by its file name.
        if (!name.empty() && (GlobalUtil::EqualsNoCase(group.formsetPath, installed) ||
                              GlobalUtil::EqualsNoCase(group.formsetPath, name))) {
            CDossekDoc* master = DossekFormsets::GetFormsetMaster(registry, *caseDocument, false);
            if (master)
                if (std::unique_ptr<kDrawing> form =
                        DossekFormsets::CloneFormsetMasterForm(registry, *caseDocument, group.formName)) {
                    WizardPrepareForm(*form, master->Attachments());
                    return form;
                }
        }
    }
    if (group.formsetPath.empty())
        return nullptr;
    std::unique_ptr<IFormsetMaster> loaded =
        DossekFormsets::LoadFormsetFromFile(group.formsetPath, DossekFormsets::kApplyCustomLogo);
    CDossekDoc* temporary = loaded ? loaded->GetDocument() : nullptr;
    if (!temporary || !temporary->GetWorkbook())
        return nullptr;
    std::unique_ptr<kDrawing> form(temporary->GetWorkbook()->DetachSceneByName(group.formName));
    if (form)
        WizardPrepareForm(*form, temporary->Attachments());
    return form;
}

CaseWizardSetup* g_wizardSetup = nullptr;
CDossekApp* g_wizardApp = nullptr;

// The open cases of the application, found by their path.
class WizardOpenCases : public IOpenCases {
public:
    explicit WizardOpenCases(CDossekApp& app) : m_app(app) {}
    CDossekDoc* Find(const std::wstring& path)
    {
        if (CDossekDocTemplate* tmpl = m_app.GetDossekDocTemplate())
            for (CDossekDoc* doc : tmpl->GetDocuments())
                if (!path.empty() && doc->GetPathName() == path)
                    return doc;
        return nullptr;
    }
    bool HasFrame(const std::wstring& path) override
    {
        CDossekDoc* doc = Find(path);
        CDossekDocTemplate* tmpl = m_app.GetDossekDocTemplate();
        return doc && tmpl && bool(tmpl->GetFrame(*doc));
    }
    // The case passes its checks before saving (which show their own list of issues).
    bool ValidateForSave(const std::wstring& path) override
    {
        CDossekDoc* doc = Find(path);
        return doc && doc->ValidateBeforeSave() && !doc->IsReadOnly();
    }
    bool Save(const std::wstring& path) override
    {
        CDossekDoc* doc = Find(path);
        return doc && doc->DoFileSave();
    }
    std::wstring GetCaseGuid(const std::wstring& path) override
    {
        CDossekDoc* doc = Find(path);
        return doc ? doc->GetDocProperty(25) : std::wstring();
    }
    void CloseFrame(const std::wstring& path) override
    {
        if (CDossekDoc* doc = Find(path)) {
            doc->AutoDelete = true;
            doc->OnCloseDocument();
        }
    }

private:
    CDossekApp& m_app;
};

class WizardMessages : public ICaseActionMessages {
public:
    explicit WizardMessages(CDossekApp& app) : m_app(app) {}
    void ShowError(const std::wstring& text) override { m_app.DisplayMessageText(text, MB_ICONERROR); }
    // The client's messages go into the box's expandable part.
    void ShowErrorWithDetails(const std::wstring& text, const std::wstring& details) override
    {
        m_app.DisplayEnhancedMessageBox(text, L"", details, L"", L"", L"", L"", MB_ICONERROR, nullptr);
    }
    bool AskYesNo(const std::wstring& text) override
    {
        return m_app.DisplayMessageText(text, MB_YESNO | MB_ICONQUESTION) == IDYES;
    }

private:
    CDossekApp& m_app;
};

// A scene whose extent has neither a width nor a height (shapes of no size count as none).
bool WizardSceneIsEmpty(kDrawing& scene)
{
    const WorldRect extent = scene.GetBounds();
    return extent.right == extent.left && extent.top == extent.bottom;
}

} // namespace

struct CaseWizardSetup::Parts {
    explicit Parts(CDossekApp& app) : openCases(app), messages(app) {}
    ui::CaseWizardServices services;
    WizardOpenCases openCases;
    WizardMessages messages;
};

CaseWizardSetup::CaseWizardSetup(CDossekApp& app) : m_parts(std::make_unique<Parts>(app))
{
    ui::CaseWizardServices& s = m_parts->services;
    s.settings = &app.GetSettingsMgr();
    s.cloud = &app.GetDossekCloud();
    s.messages = &m_parts->messages;
    s.openCases = &m_parts->openCases;
    CDossekApp* a = &app;
    s.installedFormsets = [a] {
        std::vector<CaseSelect::FormsetInfo> out;
        CFormsetRegistry& registry = a->GetGlobalsMgr().GetFormsets();
        registry.EnsureFormsetsLoaded();
        for (const auto& f : registry.GetInstalledFormsets())
            out.push_back({f->GetDocProperty(1), f->GetDocProperty(2), f->GetDocProperty(3), f->GetDocProperty(7),
                           f->GetDocProperty(19)});
        return out;
    };
    s.formGroups = [](const std::wstring& fileName) { return CDossekDoc::ListFormsetForms(fileName); };
    s.previewForm = [a](const kFormGroup& group, CDossekDoc* caseDocument) {
        return WizardPreviewForm(*a, group, caseDocument);
    };
    s.documentsFolder = [] { return wxStandardPaths::Get().GetDocumentsDir().ToStdWstring(); };
    ui::SetCaseWizardServices(&s);
    g_wizardSetup = this;
    g_wizardApp = &app;
}

CaseWizardSetup::~CaseWizardSetup()
{
    ui::SetCaseWizardServices(nullptr);
    g_wizardSetup = nullptr;
    g_wizardApp = nullptr;
}

CaseWizardSetup::Outcome CaseWizardSetup::OfferForNewCase(CDossekDoc& doc, wxWindow* parent)
{
    if (!g_wizardSetup || !doc.GetPathName().empty() || !doc.GetWorkbook())
        return Outcome::NotShown;
    if (!g_wizardApp)
        return Outcome::NotShown;
    // The settings may hide the wizard (by default when one formset is installed), but
    // not from Explorer: its case waits on the wizard's service page.
    const bool explorer = !g_wizardApp->GetDossekCloud().GetCaseToAdd().empty();
    if (!explorer && g_wizardApp->GetSettingsMgr().GetHideCaseWizard())
        return Outcome::NotShown;
    // A case without scenes has nothing to show; one whose first scene has content shows it.
    if (doc.GetWorkbook()->GetSceneCount() == 0 || !WizardSceneIsEmpty(*doc.GetWorkbook()->GetSceneAt(0)))
        return Outcome::NotShown;
    // Until it was once confirmed, several installed formsets are offered for the
    // formset list first.
    CSettingsMgr& settings = g_wizardApp->GetSettingsMgr();
    if (settings.GetProfileInt(L"FormsetCustomSettings", L"HideStartupFormsetSelectionWnd", 0) == 0) {
        CFormsetRegistry& registry = g_wizardApp->GetGlobalsMgr().GetFormsets();
        registry.EnsureFormsetsLoaded();
        if (registry.GetInstalledFormsets().size() > 1) {
            ui::CDlgStartupFormsetSelection selection;
            if (selection.DoModal(parent) == 1)
                settings.WriteProfileInt(L"FormsetCustomSettings", L"HideStartupFormsetSelectionWnd", 1);
        }
    }
    CaseWizardResult result;
    if (!ui::RunCaseWizard(parent, result)) {
        doc.SetModifiedFlag(false);
        return Outcome::Cancelled;
    }
    return ApplyWizardResult(doc, result);
}

CaseWizardSetup::Outcome CaseWizardSetup::ApplyWizardResult(CDossekDoc& doc, const CaseWizardResult& result)
{
    if (GlobalUtil::EqualsNoCase(result.action.substr(0, 3), L"new")) {
        if (!result.items.empty() && doc.InitFromWizardRequest(result)) {
            doc.SetModifiedFlag(true);
            return Outcome::NewCase;
        }
    } else if (result.action == L"open") {
        CDossekDocTemplate* tmpl = g_wizardApp ? g_wizardApp->GetDossekDocTemplate() : nullptr;
        CDossekDoc* opened = tmpl && !result.items.empty() ? tmpl->OpenDocumentFile(result.items.front()) : nullptr;
        if (!opened)
            return Outcome::NotShown; // the empty case stays as it was
        if (!result.serverName.empty() && !result.serverCaseId.empty()) {
            opened->SetDocProperty(28, result.serverName);
            opened->SetDocProperty(29, result.serverCaseId);
        }
        return opened == &doc ? Outcome::NewCase : Outcome::Opened;
    }
    // Nothing built or opened: the case still shows its first scene, and closing it asks.
    doc.SetModifiedFlag(true);
    return Outcome::Empty;
}

namespace {

constexpr int kManagerClientForm = 2, kManagerClientLegacy = 4;

bool ManagerEqualsNoCase(const std::wstring& a, const std::wstring& b)
{
    return GlobalUtil::ToLower(a) == GlobalUtil::ToLower(b);
}

// The form view's entry window context: items recalculated or filled by a broadcast
// repaint there when it shows their form.
kToolContext* FormViewContext(ui::CFrameCommon& frame)
{
    auto* view = dynamic_cast<ui::CViewFormEntry*>(frame.GetClientView(ui::CFrameCommon::kFormViewId));
    ui::kWndFormEntry* entry = view ? view->GetEntryWnd() : nullptr;
    return entry ? &entry->GetToolContext() : nullptr;
}

} // namespace

void RunCaseManagerFor(CDossekApp& app, ui::CFrameCommon& frame)
{
    CDossekDoc* doc = frame.GetCaseDocument();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    if (!wb)
        return;
    casemanage::AssignOwnFormGroups(*wb);
    std::vector<kActiveFormGroup> groups;
    BuildActiveFormGroups(*wb, groups);
    CDossekDoc* master = app.GetGlobalsMgr().GetFormsetMaster(*doc, false);
    std::vector<kFormGroup> masterGroups;
    if (master && master->GetWorkbook()) {
        BuildFormGroupList(*master->GetWorkbook(), masterGroups);
        // An installed master is read without a path: its own file name stands for it.
        std::wstring location = master->GetPathName();
        if (location.empty())
            location = master->GetDocProperty(DocPropertyId::FormsetFileName);
        for (kFormGroup& g : masterGroups)
            g.formsetPath = location;
    }
    const std::wstring description = app.GetGlobalsMgr().GetFormsetMasterProperty(*doc, 2);
    const std::wstring version = app.GetGlobalsMgr().GetFormsetMasterProperty(*doc, 3);
    // The dialog lists only groups the formset has; the others are not the user's to lose.
    std::vector<int> hiddenGroups = casemanage::HiddenGroupIds(groups, masterGroups);
    ui::kCaseManageDlg dialog(masterGroups, groups, description, version, doc, master != nullptr);
    const bool ok = dialog.DoModal(&frame) == 1;
    kBroadcastResources resources;
    resources.document = doc;
    if (ok) {
        doc->SetModifiedFlag(true);
        const int kind = frame.GetClientKind();
        const std::wstring shownId =
            kind == kManagerClientForm || kind == kManagerClientLegacy ? frame.GetActiveItemId() : std::wstring();
        casemanage::ApplySources sources;
        sources.hiddenGroupIds = std::move(hiddenGroups);
        sources.formsetFileName = doc->GetFormsetFileName();
        sources.masterForms = [master](const std::wstring& group) {
            std::vector<std::unique_ptr<kDrawing>> forms;
            if (master && master->GetWorkbook())
                for (kDrawing* d : master->GetWorkbook()->GetScenes())
                    if (ManagerEqualsNoCase(d->GetProperty(77), group))
                        if (auto* copy = static_cast<kDrawing*>(d->Clone()))
                            forms.emplace_back(copy);
            return forms;
        };
        sources.prepareNewScene = [wb, doc, &frame](kDrawing& scene) {
            const std::wstring formsetName = scene.GetProperty(1003);
            if (scene.GetSceneType() != 1 || formsetName.empty())
                return;
            kBroadcastResources prepare;
            prepare.document = doc;
            prepare.workbook = wb;
            prepare.toolContext = FormViewContext(frame);
            scene.Ntfy_Broadcast(std::wstring(BroadcastCode::PrepareFirstUse), formsetName, prepare);
        };
        CSettingsMgr* settings = &app.GetSettingsMgr();
        sources.appendBaseDrawing = [settings](kWrkBk& book) {
            const std::wstring base = settings->GetProfileStringW(L"BaseDrawings", L"IncidentBlank", L"");
            if (!base.empty())
                (void)book.ScenebookAppend(ExpandFolderTokens(base));
        };
        std::vector<std::unique_ptr<kDrawing>> removed = casemanage::ApplyCaseManagerGroups(*wb, groups, sources);
        for (const auto& d : removed)
            frame.ForgetSceneViewState(int(d->GetId()));
        const bool shownRemoved = std::any_of(removed.begin(), removed.end(), [&shownId](const auto& d) {
            return !shownId.empty() && std::to_wstring(d->GetId()) == shownId;
        });
        if (shownRemoved && wb->GetSceneCount() > 0) {
            frame.ActivateScene(*wb->GetSceneAt(0));
            // The legacy view takes up the frame's item on idle: it lets go of the
            // removed scene before it is deleted.
            if (wxWindow* view = frame.GetClientView(ui::CFrameCommon::kLegacyViewId)) {
                wxIdleEvent idle;
                idle.SetEventObject(view);
                view->ProcessWindowEvent(idle);
            }
        }
        // The form view may still hold a removed form (whatever the frame shows now).
        if (auto* formView = dynamic_cast<ui::CViewFormEntry*>(frame.GetClientView(ui::CFrameCommon::kFormViewId)))
            for (const auto& d : removed)
                formView->LetGoOfScene(int(d->GetId()));
        removed.clear();
        GetDossekDocHost().SyncFormset(*doc, 8);
        if (ui::CSvgEditorManager* editors = ui::CSvgEditorManager::Find(frame))
            editors->RefreshEditors();
    }
    // Also after Cancel: the form rows renumbered, the case recalculated and the
    // navigator brought up to date.
    UpdateFormRows(*wb, kParentResources(doc, wb, nullptr, nullptr, nullptr));
    resources.toolContext = FormViewContext(frame);
    wb->Ntfy_Broadcast(std::wstring(BroadcastCode::Recalc), L"", resources);
    frame.UpdatePhotoForm();
    if (auto* navigator = dynamic_cast<ui::INavigatorPane*>(wxWindow::FindWindowByName("NavigatorDialog", &frame)))
        navigator->SyncWithActiveItem(true);
    if (!ok)
        return;
    // The script sees the changed case: its forms' case-management handlers run.
    doc->StateFlags |= CDossekDoc::kScriptRefresh;
    kDocScriptHost* scripts = doc->GetScriptMgr();
    if (scripts && doc->EnsureScriptReady() && scripts->HasScriptObject() && !scripts->IsBusy())
        scripts->DispatchCaseManagementEvent();
}
