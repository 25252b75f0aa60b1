// The case document's side of its scripts: the script host's set-up, item events and
// the forms a script works on.
#include <algorithm>
#include <filesystem>
#include <mutex>

#include "core/file_util.h"
#include "core/fs_path.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "document/formset_master.h"
#include "drawing/drawing.h"
#include "drawing/workbook.h"
#include "platform/win32/unicode.h"

namespace {

// Prepares a case document's script host on demand and passes item and form events to it.
// EnsureScriptReady finds the script folder through GetFormsetScriptFolder and makes m_scriptMgr
// with the factory that SetDocScriptFactory installed. RaiseScriptFormReady and
// RaiseScriptFormPrint go through it first, while FireItemEvent uses only a host that is already
// there. GetScriptTable needs no host: it wraps the forms and the attachments' metadata scenes as
// entries for scripts.
std::mutex g_docScriptFactoryMutex;
DocScriptFactory g_docScriptFactory;

constexpr uint16_t kDocScriptCaseGuid = 25;
constexpr uint16_t kDocScriptSceneGuid = 60;
constexpr uint16_t kDocScriptSceneName = 17;
constexpr uint16_t kDocScriptNameInFormset = 1003;
constexpr uint16_t kDocScriptFileName = 9;

// parent/name when it is a folder, else the first folder of parent named so without
// regard to case (in name order); empty when none.
std::wstring DocScriptFolderNoCase(const std::wstring& parent, const std::wstring& name)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::wstring exact = FileUtil::JoinPath(parent, name);
    if (fs::is_directory(FileUtil::ToFsPath(exact), ec))
        return exact;
    std::vector<std::wstring> found;
    // A parent that cannot be opened sets ec, which ends the loop before its first entry, so the
    // result is empty and nothing is thrown for it.
    for (fs::directory_iterator it(FileUtil::ToFsPath(parent), ec), end; !ec && it != end; it.increment(ec)) {
        const std::wstring entry = Unicode::FromUtf8Escaped(it->path().filename().string());
        // An error from is_directory only skips this entry, because increment sets ec afresh
        // before the loop tests it.
        if (GlobalUtil::EqualsNoCase(entry, name) && it->is_directory(ec))
            found.push_back(FileUtil::JoinPath(parent, entry));
    }
    // Directory order is unspecified, so sorting makes the choice repeatable: for "patrol" with
    // folders "Patrol" and "PATROL", "PATROL" wins because capitals sort first.
    std::sort(found.begin(), found.end());
    return found.empty() ? std::wstring() : found.front();
}

}  // namespace

DocScriptFactory SetDocScriptFactory(DocScriptFactory factory)
{
    std::lock_guard<std::mutex> lock(g_docScriptFactoryMutex);
    // The swap leaves the previous factory in the parameter, so the caller gets it back and can
    // restore it later.
    std::swap(g_docScriptFactory, factory);
    return factory;
}

const DocScriptFactory& GetDocScriptFactory()
{
    std::lock_guard<std::mutex> lock(g_docScriptFactoryMutex);
    return g_docScriptFactory;
}

std::wstring CDossekDoc::GetFormsetScriptFolder() const
{
    // Property 1 names a file of the formsets folder: anything else loads no scripts.
    const std::wstring file = GetDocProperty(DocPropertyId::FormsetFileName);
    const std::wstring key = GetFormsetKey();
    const std::wstring formsets = GetDossekDocHost().GetFormsetsFolder();
    // A key of "." or ".." would join to the formsets folder itself or to its parent, outside any
    // one formset.
    if (formsets.empty() || key.empty() || !IsBareFormsetFileName(file) || key == L"." || key == L"..")
        return {};
    const std::wstring formset = DocScriptFolderNoCase(formsets, key);
    const std::wstring scripts = formset.empty() ? std::wstring() : DocScriptFolderNoCase(formset, L"Script");
    // With no such folder on disk the plain joined path is returned, so a non-empty result does
    // not prove that the folder exists; EnsureScriptReady checks that itself.
    return scripts.empty() ? FileUtil::JoinPath(FileUtil::JoinPath(formsets, key), L"Script") : scripts;
}

bool CDossekDoc::EnsureScriptReady()
{
    const bool isCase = GetDocType() == DocType_Case;
    if (isCase && (StateFlags & kScriptReady) && (StateFlags & kScriptRefresh) && m_scriptMgr) {
        // Cleared before the call, so a nested request during the refresh falls through to the
        // last return and does not refresh again. This path gives the host's own answer, not
        // merely whether a host exists.
        StateFlags &= ~kScriptRefresh;
        return m_scriptMgr->DossekScriptEnsureReady(L"", L"", true);
    }
    if (isCase && !(StateFlags & kScriptReady)) {
        // Set first: a handler of the first ready event that asks again must not prepare anew.
        StateFlags |= kScriptReady;
        // An existing value is kept; only a case without one gets a new GUID, and it has it before
        // the host is made.
        if (GetDocProperty(kDocScriptCaseGuid).empty())
            SetDocProperty(kDocScriptCaseGuid, GlobalUtil::NewGuidString());
        const std::wstring folder = GetFormsetScriptFolder();
        std::error_code ec;
        // The ready flag is already set here, so a case whose folder is missing is not tried again
        // while that flag stays set.
        if (!folder.empty() && std::filesystem::is_directory(FileUtil::ToFsPath(folder), ec)) {
            if (!m_scriptMgr) {
                if (const DocScriptFactory& factory = GetDocScriptFactory())
                    m_scriptMgr = factory(*this);
            }
            // Still null when no factory is installed or the factory gave no host; the method then
            // returns false.
            if (m_scriptMgr)
                m_scriptMgr->DossekScriptEnsureReady(GetFormsetKey(), folder, false);
        }
    }
    return m_scriptMgr != nullptr;
}

bool CDossekDoc::FireItemEvent(int32_t eventId, std::shared_ptr<kParentResources> record, kShape& shape,
                               const std::wstring& handler)
{
    // Nothing is prepared here: before a host exists the event is dropped. True means only that
    // the event was passed on, not what a handler did with it.
    if (!m_scriptMgr)
        return false;
    m_scriptMgr->RaiseItemEvent(eventId, std::move(record), shape, handler);
    return true;
}

void CDossekDoc::RaiseScriptFormReady(std::shared_ptr<kParentResources> form)
{
    // EnsureScriptReady can return false from a refresh although the host exists, and the event is
    // then dropped.
    if (EnsureScriptReady() && m_scriptMgr)
        m_scriptMgr->RaiseFormReady(std::move(form));
}

void CDossekDoc::RaiseScriptFormPrint(std::shared_ptr<kParentResources> form)
{
    if (EnsureScriptReady() && m_scriptMgr)
        m_scriptMgr->RaiseFormPrint(std::move(form));
}

void CDossekDoc::GetScriptTable(const std::wstring& kind, std::vector<std::shared_ptr<kParentResources>>& entries)
{
    // An empty kind asks for both tables and an unknown kind adds nothing. Entries are appended,
    // so what the caller already has in the vector stays.
    const bool all = kind.empty();
    if ((all || GlobalUtil::EqualsNoCase(kind, L"entry")) && m_workbook) {
        for (kDrawing* form : m_workbook->GetForms())
            entries.push_back(std::make_shared<kParentResources>(this, m_workbook.get(), form, nullptr, nullptr));
    }
    if (!all && !GlobalUtil::EqualsNoCase(kind, L"meta"))
        return;
    for (const int sceneType : {int(SceneType_Image), int(SceneType_File)}) {
        const wchar_t* formName = sceneType == SceneType_Image ? L"Image Metadata" : L"Attachment Metadata";
        for (const std::wstring& guid : m_attachments.GetOrderedGuids(sceneType)) {
            kWrkBk* workbook = nullptr;
            // The first workbook with this GUID wins; a GUID without a workbook, or a workbook
            // without the named scene, gives no entry.
            for (const std::unique_ptr<kWrkBk>& candidate : m_attachments.Workbooks())
                if (candidate && candidate->GetProperty(kDocScriptSceneGuid) == guid) {
                    workbook = candidate.get();
                    break;
                }
            if (!workbook)
                continue;
            kDrawing* scene = nullptr;
            for (kDrawing* candidate : workbook->GetScenes())
                if (candidate && candidate->GetName() == formName) {
                    scene = candidate;
                    break;
                }
            if (!scene)
                continue;
            // Listing writes to the scene: the workbook's values are copied onto it at each call,
            // so the scene alone identifies its attachment. The workbook's property 17 lands in
            // the scene's property 9.
            scene->SetProperty(kDocScriptSceneGuid, workbook->GetProperty(kDocScriptSceneGuid));
            scene->SetProperty(kDocScriptNameInFormset, formName);
            scene->SetProperty(kDocScriptFileName, workbook->GetProperty(kDocScriptSceneName));
            entries.push_back(std::make_shared<kParentResources>(this, workbook, scene, nullptr, nullptr));
        }
    }
}

WinHandle CDossekDoc::GetFirstViewFrame() { return GetDossekDocHost().GetMainFrame(*this); }
