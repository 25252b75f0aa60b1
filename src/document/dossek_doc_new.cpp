// New cases: a bare case for the case wizard, or a case filled at once from the forms
// of an installed formset or from the wizard's record.
#include "core/file_util.h"
#include "core/log.h"
#include "core/prt_settings.h"
#include "core/resource_path.h"
#include "core/safe_path.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"

namespace {

constexpr uint16_t kPropDescription = 2;
constexpr uint16_t kPropWizardHelp = 7;
constexpr uint16_t kPropNameFormat = 8;
constexpr uint16_t kPropPrintSetup = 27;
constexpr uint16_t kPropLocalisationGuid = 30;
constexpr uint16_t kPropFormsetFile = 31;
constexpr uint16_t kPropFormGroupLabel = 75;
constexpr uint16_t kPropFormGroupName = 77;
constexpr uint16_t kPropFormGroupId = 78;
constexpr uint16_t kPropFormOrderPrio = 1014;

// Passed with each sync that LoadWorkbookFromFile runs, so a file gets the same treatment whether
// it is opened to list its groups or to build a case.
constexpr int kSyncFormsetFlags = 3;
constexpr int32_t kEditActionCreate = 1;

const wchar_t kBasicDiagramFormset[] = L"Basic Diagram.zkvt";

// The default also stands in when the host has no settings object, so callers such as
// StartEditHistory need no null check of their own.
int SettingInt(const wchar_t* section, const wchar_t* key, int def)
{
    CSettingsMgr* settings = GetDossekDocHost().GetUserSettings();
    return settings ? settings->GetProfileIntW(section, key, def) : def;
}

std::wstring SettingText(const wchar_t* section, std::wstring_view key, const wchar_t* def)
{
    CSettingsMgr* settings = GetDossekDocHost().GetUserSettings();
    return settings ? settings->GetProfileStringW(section, key, def) : std::wstring(def);
}

// The workbook of the document file at path, brought in line with its formset; null
// when nothing loads. printSetup receives the document's print setup text.
std::unique_ptr<kWrkBk> LoadWorkbookFromFile(const std::wstring& path, std::wstring* printSetup)
{
    // The loading document is local and dies on return, so the workbook has to be detached from it
    // before it is handed to the caller.
    CDossekDoc loaded;
    std::wstring error;
    if (!loaded.LoadFromFile(path, error)) {
        if (!error.empty())
            LOG_WRN(L"New case: " + error);
        return nullptr;
    }
    // Read before the sync, so the caller gets the text as the file stores it. It is filled even
    // when the file then turns out to hold no workbook.
    if (printSetup)
        *printSetup = loaded.GetDocProperty(kPropPrintSetup);
    GetDossekDocHost().SyncFormset(loaded, kSyncFormsetFlags);
    if (!loaded.PeekWorkbook())
        return nullptr;
    return std::unique_ptr<kWrkBk>(loaded.DetachWorkbook());
}

// kWrkBk::ScenebookAppend reads document files through a case document of its own.
const bool kScenebookLoaderInstalled = [] {
    // Runs once during static initialisation. Unlike LoadWorkbookFromFile it neither syncs the
    // formset nor logs the error, and the appended scenes come in as stored.
    kWrkBk::SetScenebookLoader([](const std::wstring& path) -> std::unique_ptr<kWrkBk> {
        CDossekDoc loaded;
        std::wstring error;
        if (!loaded.LoadFromFile(path, error) || !loaded.PeekWorkbook())
            return nullptr;
        return std::unique_ptr<kWrkBk>(loaded.DetachWorkbook());
    });
    return true;
}();

// Tells which diagrams of the new workbook a separate drawing may replace in
// BuildWorkbookFromRequest.
bool IsPersonIncidentOrCircuit(int sceneType)
{
    return sceneType == SceneType_Person || sceneType == SceneType_Incident || sceneType == SceneType_Circuit;
}

} // namespace

bool CDossekDoc::OnNewDocument()
{
    LOG_INF(L"Creating a new document");
    // The old contents, path and modified flag go first, so neither branch below inherits anything
    // from the document that was open before.
    DeleteContents();
    m_strPathName.clear();
    m_bModified = false;
    CSettingsMgr* settings = GetDossekDocHost().GetUserSettings();
    // Without settings the wizard counts as not hidden, and the case is left bare for it to fill.
    if (!settings || !settings->GetHideCaseWizard())
        return CreateBareCase();
    // With no default set the name is empty. It then matches no installed formset by name, and the
    // last installed one is used.
    return InitDossekDocWithFormset(settings->GetProfileStringW(L"FormsetCustomSettings", L"DefaultFormsetName", L""));
}

// Both ways of making a case end here. With Save/Compound set to 0 there is no pending file and no
// history, and that counts as success.
bool CDossekDoc::StartEditHistory()
{
    if (SettingInt(L"Save", L"Compound", 1) == 0)
        return true;
    // The reason for a failure is dropped and just the result is passed on. The history entry is
    // added after the pending file exists, so a failed start leaves no entry behind.
    std::wstring ignored;
    if (!PreparePendingFile(ignored))
        return false;
    EditHistoryAdd(kEditActionCreate, L"");
    HistoryEdited = true;
    return true;
}

bool CDossekDoc::CreateBareCase()
{
    m_workbook = std::make_unique<kWrkBk>();
    // The scene list takes the drawing over, hence the release.
    m_workbook->Scenes().AddTail(kDrawing::CreateNewDiagram().release());
    m_attachments.RemoveAll();
    return StartEditHistory();
}

std::vector<kFormGroup> CDossekDoc::ListFormsetForms(const std::wstring& formsetFileName)
{
    std::vector<kFormGroup> groups;
    const std::wstring path = FileUtil::JoinPath(GetDossekDocHost().GetFormsetsFolder(), formsetFileName);
    std::unique_ptr<kWrkBk> workbook = LoadWorkbookFromFile(path, nullptr);
    if (!workbook)
        return groups;
    // A formset that loads but has no form groups gives the same empty list as one that does not
    // load. The caller treats both alike.
    BuildFormGroupList(*workbook, groups);
    // The path is stamped on each group because the wizard's items have the form "path|group name"
    // and are built from these two fields.
    for (kFormGroup& g : groups)
        g.formsetPath = path;
    return groups;
}

bool CDossekDoc::InitDossekDocWithFormset(const std::wstring& formsetFileName)
{
    LOG_INF(L"Formset name: " + formsetFileName);
    DossekDocHost& host = GetDossekDocHost();
    CaseWizardResult request;
    // The first formset of that name, else the last one examined.
    std::wstring candidate;
    bool matched = false;
    // Example: with Other.zkvt and Traffic.zkvt installed, "Unknown.zkvt" runs through both and
    // leaves Traffic.zkvt as candidate with matched false. With nothing installed the candidate
    // stays empty and the request gets no items.
    for (const std::wstring& name : host.GetInstalledFormsetNames()) {
        candidate = name;
        if (name == formsetFileName) {
            matched = true;
            break;
        }
    }
    // The case-blind comparison applies only after an exact match in the installed list. A name
    // spelled in another case than the installed one therefore goes to the branch below.
    if (matched && GlobalUtil::EqualsNoCase(formsetFileName, kBasicDiagramFormset)) {
        request.action = L"NewEmptyDiagram";
        // The file comes from a setting, so the basic diagram formset can stand for another
        // workbook file. The item has no bar, which leaves the choice of group to
        // BuildWorkbookFromRequest.
        request.items.push_back(FileUtil::JoinCheckedPath(
            host.GetFormsetsFolder(), SettingText(L"WorkbookFormsets", L"workbook", kBasicDiagramFormset)));
    } else if (!candidate.empty()) {
        request.action = L"NewCase";
        const std::vector<kFormGroup> groups = ListFormsetForms(candidate);
        // First choice: the groups that must occur or occur by default. A group with occursMin 1
        // is taken, one with both counts 0 is not.
        for (const kFormGroup& g : groups)
            if (g.occursMin >= 1 || g.occursDefault >= 1)
                request.items.push_back(g.formsetPath + L"|" + g.groupName);
        // Second choice, used when no group is needed: those shown in the manager. If there are
        // none either, the request stays empty and the case fails.
        if (request.items.empty())
            for (const kFormGroup& g : groups)
                if (g.showInManager)
                    request.items.push_back(g.formsetPath + L"|" + g.groupName);
        // A formset without form groups (diagrams only) becomes a diagram case of its own,
        // as the basic diagram formset does; a case request would name nothing.
        if (groups.empty()) {
            request.action = L"NewEmptyDiagram";
            request.items.push_back(FileUtil::JoinCheckedPath(host.GetFormsetsFolder(), candidate));
        }
    }
    // The contents go before the request is tried, so a failure returns false with the document
    // already emptied.
    DeleteContents();
    if (!InitFromWizardRequest(request))
        return false;
    // Filling the case sets properties on it, but a case nobody has edited yet must not ask to be
    // saved.
    SetModifiedFlag(false);
    return true;
}

bool CDossekDoc::InitFromWizardRequest(const CaseWizardResult& request)
{
    std::wstring formsetFileName, printSetup;
    // The builder returns a raw pointer that the caller owns, or null. The two strings are filled
    // from the first item.
    std::unique_ptr<kWrkBk> workbook(BuildWorkbookFromRequest(request, formsetFileName, printSetup));
    bool result = false;
    if (workbook) {
        if (!formsetFileName.empty())
            ApplyFormsetPrintSetup(formsetFileName, printSetup);
        m_workbook = std::move(workbook);
        DossekDocHost& host = GetDossekDocHost();
        // The name is in place before the host applies its custom settings and is written again
        // after them, so it holds whatever that call does to the property.
        SetDocProperty(DocPropertyId::FormsetFileName, formsetFileName);
        host.ApplyFormsetCustomSettings(*this);
        SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        SetDocProperty(DocPropertyId::FormsetFileName, formsetFileName);
        host.PrepareFormRows(*this);
        // From here on the steps work through m_workbook, so the move above has to come first. The
        // PREPARE_FIRSTUSE broadcast goes last, when properties, rows and diagram dependents are
        // ready.
        m_workbook->RefreshDiagramDependents();
        kBroadcastResources record;
        record.document = this;
        m_workbook->Ntfy_Broadcast(L"PREPARE_FIRSTUSE", L"", record);
        result = true;
    }
    m_attachments.RemoveAll();
    // A case whose pending file cannot be prepared counts as failed.
    if (result && !StartEditHistory())
        result = false;
    return result;
}

kWrkBk* CDossekDoc::BuildWorkbookFromRequest(const CaseWizardResult& request, std::wstring& formsetFileName,
                                             std::wstring& printSetupText)
{
    DossekDocHost& host = GetDossekDocHost();
    auto result = std::make_unique<kWrkBk>();
    for (size_t i = 0; i < request.items.size(); ++i) {
        // The id is taken before the item is checked, so a skipped item uses up its number. Items
        // 0 to 2 get 1 to 3, and if item 3 fails to load, item 4 still gets 5.
        const std::wstring groupId = std::to_wstring(result->AllocateFormGroupId());
        const std::wstring& item = request.items[i];
        const size_t bar = item.find(L'|');
        // Without a bar, find gives npos and substr returns the whole item, so the item is the
        // path alone.
        const std::wstring path = item.substr(0, bar);
        std::wstring groupName = bar == std::wstring::npos ? std::wstring() : item.substr(bar + 1);
        kResourcePath location;
        if (!location.SetPath(path))
            continue;
        // Only item 0 names the formset, even if its file then fails to load.
        if (i == 0)
            formsetFileName = location.GetFileName();
        std::unique_ptr<kWrkBk> loaded = LoadWorkbookFromFile(path, i == 0 ? &printSetupText : nullptr);
        if (!loaded)
            continue;
        // An item without a group takes the group of the first form that names one. If no form
        // does, the name stays empty and all scenes of the file are kept.
        if (groupName.empty()) {
            for (kDrawing* form : loaded->GetForms())
                if (!form->GetProperty(kPropFormGroupName).empty()) {
                    groupName = form->GetProperty(kPropFormGroupName);
                    break;
                }
        }
        if (!groupName.empty()) {
            // Detaching hands the scene over, so it is deleted here. What stays is the group asked
            // for, and that may be nothing.
            for (kDrawing* scene : loaded->GetScenes())
                if (!GlobalUtil::EqualsNoCase(scene->GetProperty(kPropFormGroupName), groupName))
                    delete loaded->DetachSceneByName(scene->GetName());
            if (GlobalUtil::EqualsNoCase(groupName, L"Diagram Page"))
                for (kDrawing* scene : loaded->GetScenes())
                    scene->SetPropertyInt(kPropFormOrderPrio, 9999);
        }
        if (loaded->GetSceneCount() == 0)
            continue;
        if (GlobalUtil::EqualsNoCase(location.GetExtension(), L"zkvt")) {
            // Marks where the new scenes begin. With 2 scenes present and 2 appended, the loop
            // covers indexes 2 and 3 and leaves the earlier groups alone.
            const size_t before = result->GetSceneCount();
            result->AppendScenesFrom(*loaded);
            const std::vector<kDrawing*> scenes = result->GetScenes();
            for (size_t k = before; k < scenes.size(); ++k) {
                scenes[k]->SetProperty(kPropFormGroupName, groupName);
                scenes[k]->SetProperty(kPropFormGroupId, groupId);
                scenes[k]->PrepareScene(scenes[k]->GetName(), 0);
            }
        } else {
            // A drawing takes the place of the formset's last person, incident or
            // circuit diagram, which keeps its form group.
            kDrawing* source = loaded->GetSceneAt(0);
            // The search sees only what earlier items have added, so a drawing has to follow its
            // formset in the request. It runs backwards to find the last diagram, and without one
            // the drawing is dropped.
            const std::vector<kDrawing*> scenes = result->GetScenes();
            kDrawing* target = nullptr;
            for (auto it = scenes.rbegin(); it != scenes.rend() && !target; ++it)
                if (IsPersonIncidentOrCircuit((*it)->GetSceneType()))
                    target = *it;
            if (source && target) {
                source->PrepareScene(target->GetName(), int16_t(request.rotation));
                // CopyFrom overwrites the target's properties, so name, group id and group name
                // are saved first and put back after. Other properties, such as the order
                // priority, become the drawing's.
                const std::wstring keptId = target->GetProperty(kPropFormGroupId);
                const std::wstring keptName = target->GetProperty(kPropFormGroupName);
                const std::wstring targetName = target->GetName();
                target->CopyFrom(*source);
                target->SetName(targetName);
                target->SetProperty(kPropFormGroupId, keptId);
                target->SetProperty(kPropFormGroupName, keptName);
                target->UnpackLayers();
                host.RecalcLegacyStreets(*target);
            }
        }
    }
    if (result->GetSceneCount() == 0)
        return nullptr;
    return result.release();
}

void CDossekDoc::ApplyFormsetPrintSetup(const std::wstring& formsetFileName, const std::wstring& formsetPrintSetupText)
{
    const std::wstring current = GetDossekDocHost().GetCurrentPrintSetup();
    // Stored at once, so this setup stands when there is no formset name and when nothing below
    // parses.
    SetDocProperty(kPropPrintSetup, current);
    if (formsetFileName.empty())
        return;
    // The user's setups are kept per formset under the lower-case stem: "Traffic.zkvt" is looked
    // up as "traffic".
    const std::wstring key = GlobalUtil::ToLower(FileUtil::GetStem(formsetFileName));
    const std::wstring userText = SettingText(L"PrintSetup", key, L"");
    kPrtSettingsEx user, formset, r;
    // A text that does not parse counts as absent.
    const bool userParsed = !userText.empty() && user.FromString(userText);
    const bool formsetParsed = !formsetPrintSetupText.empty() && formset.FromString(formsetPrintSetupText);
    bool valid;
    if (userParsed) {
        r = user;
        valid = true;
    } else {
        valid = r.FromString(current);
    }
    if (formsetParsed) {
        // Only orientation and paper size come from the formset: HP|1|1|7 with Canon|2|5|3 gives
        // HP|2|5|7. With no valid base the whole formset setup is taken, but without its printer.
        if (valid) {
            r.orientation = formset.orientation;
            r.paperSize = formset.paperSize;
        } else {
            r = formset;
            r.printerName.clear();
        }
    } else if (valid) {
        // With no formset setup both values are reset and the rest is kept: HP|2|9|7 becomes
        // HP|1|1|7.
        r.orientation = 1;
        r.paperSize = 1;
    }
    if (formsetParsed || valid)
        SetDocProperty(kPropPrintSetup, r.ToString());
}

void CDossekDoc::LoadFormsetProperties(const std::wstring& formsetFilePath, const std::wstring& localisationFilePath)
{
    XmlCursor formset;
    // Checked before anything is set, so a formset file that fails to load leaves properties and
    // modified flag as they were.
    if (!formset.Load(formsetFilePath))
        return;
    SetModifiedFlag(true);
    SetDocProperty(kPropFormsetFile, FileUtil::GetFileName(formsetFilePath));
    static const std::pair<const wchar_t*, uint16_t> kTexts[] = {
        {L"description/", kPropDescription}, {L"dossekNameFormat/", kPropNameFormat},
        {L"caseWizardHelpText/", kPropWizardHelp}};
    for (const auto& [key, id] : kTexts) {
        // Each search starts again from the top, so the order of the elements in the file does not
        // matter. A text that is missing leaves the property as it was.
        formset.ResetPos();
        if (formset.FindElem(std::wstring(L"/*/propertyList/") + key + L"LocText"))
            SetDocProperty(id, formset.GetData());
    }
    std::map<std::wstring, std::wstring> texts;
    XmlCursor localisation;
    if (!localisationFilePath.empty() && localisation.Load(localisationFilePath)) {
        localisation.ResetPos();
        if (localisation.FindElem())
            SetDocProperty(kPropLocalisationGuid, localisation.GetAttrib(L"guid"));
        localisation.ResetPos();
        // The search takes CustText elements at any depth. If a LocText occurs twice, the later
        // one wins.
        while (localisation.FindElem(L"//CustText"))
            texts[localisation.GetAttrib(L"LocText")] = localisation.GetData();
    }
    DossekDocHost& host = GetDossekDocHost();
    auto apply = [&](kWrkBk& workbook) {
        for (kDrawing* scene : workbook.GetScenes()) {
            // The one cursor serves all scenes, so it is set back before each call in case the
            // host has moved it.
            formset.ResetPos();
            host.ApplyFormsetProperties(*this, workbook, *scene, formset, texts);
        }
    };
    apply(*GetWorkbook());
    for (const auto& attachment : m_attachments.Workbooks())
        apply(*attachment);
}
