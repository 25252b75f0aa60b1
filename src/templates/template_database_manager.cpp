// The template manager: lifecycle, refresh runs, template folders, single-template
// operations and the web editor's queries and actions.
#include "templates/template_database_manager.h"

#include <cerrno>
#include <filesystem>

#include "core/file_util.h"
#include "core/k_result.h"
#include "core/log.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "document/marquee_scope.h"
#include "document/xml_util.h"
#include "platform/xml/xml_cursor.h"
#include "templates/template_host.h"

namespace {

namespace fs = std::filesystem;
using GlobalUtil::FromUtf8;
using GlobalUtil::ToUtf8;

// Besides its folder entries, this section holds the two request flags, LoadTemplates and
// UpdateTemplates, that RunTemplateWork reads. BaseDrawings is read here only for folder entries.
constexpr const wchar_t* kPrivTemplates = L"PrivTemplates";
constexpr const wchar_t* kBaseDrawings = L"BaseDrawings";

} // namespace

// An error result of the calling operation, logged at ERR.
#define LOG_ERROR_RESULT(text)                                                                                        \
    do {                                                                                                              \
        kResult errorResult_ = KRESULT(0);                                                                            \
        errorResult_.AddMessageText(text);                                                                            \
        errorResult_.Log(Log::ERR);                                                                                   \
    } while (0)

// No database is opened here; CreateTemplateDatabase or RefreshTemplateDatabase does that. The
// settings are kept by reference, so they must outlive the manager.
CTemplateDatabaseManager::CTemplateDatabaseManager(std::wstring databaseFolder, std::wstring sharedDataFolder,
                                                   CSettingsMgr& settings)
    : m_databaseFolder(std::move(databaseFolder)),
      m_sharedDataFolder(std::move(sharedDataFolder)),
      m_settings(settings),
      m_locale(ToUtf8(GlobalUtil::GetSystemLocaleName())),
      m_isLocalDrive([](std::wstring_view path) { return FileUtil::IsLocalDrive(path); })
{
}

CTemplateDatabaseManager::~CTemplateDatabaseManager() { CloseDatabase(); }

// An empty function brings back the default check, so m_isLocalDrive can be called at any time. It
// is swapped without a lock, so set it before another thread uses the manager.
void CTemplateDatabaseManager::SetLocalDriveCheck(std::function<bool(std::wstring_view)> check)
{
    if (check)
        m_isLocalDrive = std::move(check);
    else
        m_isLocalDrive = [](std::wstring_view path) { return FileUtil::IsLocalDrive(path); };
}

bool CTemplateDatabaseManager::IsLocal(std::wstring_view path) const { return m_isLocalDrive(path); }

void CTemplateDatabaseManager::Tick()
{
    auto host = GetTemplateHost();
    if (host && host->IsInteractive() && host->IsUiThread())
        host->MarqueeTick();
}

// ---- lifecycle -------------------------------------------------------------------------

bool CTemplateDatabaseManager::CreateTemplateDatabase()
{
    // Tested before the open, while a missing file still shows that the database will start out
    // empty. The flag makes the next RunTemplateWork do a full load.
    if (!FileUtil::FileExists(FileUtil::JoinPath(m_databaseFolder, FromUtf8(tdb::kDatabaseFileName))))
        m_settings.WriteProfileInt(kPrivTemplates, L"LoadTemplates", 1);
    std::string error;
    OpenDatabase(ToUtf8(m_databaseFolder), error);
    if (!error.empty()) {
        LOG_ERROR_RESULT(FromUtf8(error));
        return false;
    }
    return true;
}

void CTemplateDatabaseManager::CloseTemplateDatabase() { CloseDatabase(); }

// Replaces the database but loads no templates itself: it leaves a flag for RunTemplateWork. With
// update true that run calls LoadTemplatesInDB(false, true) and ends with a message; with false it
// calls LoadTemplatesInDB(true, false) and ends silently.
void CTemplateDatabaseManager::RefreshTemplateDatabase(bool update)
{
    const std::string folder = ToUtf8(m_databaseFolder);
    std::string error;
    {
        // Held across delete and open, so a query from another thread waits instead of finding the
        // store closed in between. The mutex is recursive, so the calls inside may lock it again.
        std::lock_guard lock(m_storeMutex);
        if (FileUtil::FileExists(m_databaseFolder)) {
            DeleteDatabase(folder, error);
            if (!error.empty())
                LOG_ERROR_RESULT(FromUtf8(error));
            // A failed delete is logged but does not stop the open. Clearing the text keeps it
            // from being reported again as a failure of the open.
            error.clear();
        }
        OpenDatabase(folder, error);
    }
    if (!error.empty())
        LOG_ERROR_RESULT(FromUtf8(error));
    // Written even when the open failed, so the request stays in the settings for a later run.
    m_settings.WriteProfileInt(kPrivTemplates, update ? L"UpdateTemplates" : L"LoadTemplates", 1);
}

// Rebuilds the folder list, then does one kind of work per run, with a full load going before an
// update. If both flags are set, the first run loads and clears LoadTemplates, and the next one
// handles UpdateTemplates. With neither set, UpdateTemplateDB runs.
void CTemplateDatabaseManager::RunTemplateWork()
{
    {
        // The lock must end with this block, because AddFolder takes the same mutex and it is not
        // recursive. Dropped folders are not cleared here and carry over from run to run.
        std::lock_guard lock(m_foldersMutex);
        m_templateFolders.clear();
        m_problemItems.clear();
    }
    CollectTemplateFoldersAndGroupNames();
    bool updated = false;
    {
        // The busy indicator shows only on the user-interface thread; it is gone before
        // the closing message.
        kMarqueeScope busy(kCaptionProcessing);
        if (m_settings.GetProfileIntW(kPrivTemplates, L"LoadTemplates", 0) != 0) {
            // The flag is cleared only after a complete walk. A stopped load returns false and is
            // therefore repeated by the next run.
            if (LoadTemplatesInDB(true, false))
                m_settings.WriteProfileInt(kPrivTemplates, L"LoadTemplates", 0);
        } else if (m_settings.GetProfileIntW(kPrivTemplates, L"UpdateTemplates", 0) != 0) {
            // A stopped update leaves its flag set and skips the closing message.
            if (!LoadTemplatesInDB(false, true))
                return;
            m_settings.WriteProfileInt(kPrivTemplates, L"UpdateTemplates", 0);
            updated = true;
        } else {
            UpdateTemplateDB();
        }
    }
    if (updated) {
        // One problem item, such as a folder that AddFolder found not writable, is enough to turn
        // the closing message into the error variant.
        const bool problems = !GetProblemItems().empty();
        const uint32_t id = problems ? 41017 : 40837;
        const uint32_t type = problems ? kMbIconError : kMbIconInformation;
        auto host = GetTemplateHost();
        if (!host) {
            LOG_INF(TemplateString(id));
        } else if (host->IsUiThread()) {
            host->DisplayMessageById(id, type);
        } else {
            // Captures copies, since the locals may be gone by the time the user-interface thread
            // runs this.
            host->PostToUiThread([host, id, type] { host->DisplayMessageById(id, type); });
        }
    }
}

// ---- template folders --------------------------------------------------------------------

void CTemplateDatabaseManager::AddFolder(const std::wstring& folderText, const std::wstring& groupName)
{
    // Expanded first, so that the checks, the problem list and the map key all use the same final
    // path.
    const std::wstring folder = ExpandFolderTokens(folderText);
    // Only a missing folder on a local drive counts as dropped. A missing path elsewhere may just
    // be unreachable, so it goes on to the write check and stays in the folder map.
    if (IsLocal(folder) && !FileUtil::IsDir(folder)) {
        std::lock_guard lock(m_foldersMutex);
        m_droppedFolders.insert(ToUtf8(folder));
        return;
    }
    // A folder that cannot be written is recorded as a problem but still added below, so its
    // templates remain part of the run.
    if (!FileUtil::EnsureWritable(folder)) {
        {
            std::lock_guard lock(m_foldersMutex);
            m_problemItems.insert(folder);
        }
        LOG_ERR(L"You do NOT have permission to write to this folder: " + folder);
    }
    std::lock_guard lock(m_foldersMutex);
    // emplace keeps an existing entry, so a folder configured twice keeps the group name it was
    // first added with. The order of calls in CollectTemplateFoldersAndGroupNames thus decides
    // which name wins.
    m_templateFolders.emplace(ToUtf8(folder), ToUtf8(groupName));
}

// Reads Folder1, then the entries numbered from start + 1 upwards. Start 1 gives Folder1, Folder2,
// Folder3 and so on; start 3 gives Folder1, Folder4, Folder5 and so on. An empty Folder1 skips the
// whole section.
void CTemplateDatabaseManager::AddSectionFolders(const wchar_t* section, int start)
{
    const std::wstring first = m_settings.GetProfileStringW(section, L"Folder1", L"");
    if (first.empty())
        return;
    AddFolder(first, m_settings.GetProfileStringW(section, L"Folder1Name", L""));
    for (int n = start + 1;; ++n) {
        const std::wstring key = GlobalUtil::FormatText(L"Folder%d", n);
        const std::wstring folder = m_settings.GetProfileStringW(section, key, L"");
        // The first empty entry ends the list. With start 1 and Folder3 empty, Folder4 is not read
        // even if it is set.
        if (folder.empty())
            break;
        AddFolder(folder, m_settings.GetProfileStringW(section, key + L"Name", L""));
    }
}

void CTemplateDatabaseManager::CollectTemplateFoldersAndGroupNames()
{
    // The program's own folders come first and with an empty group name, so a later setting for
    // the same path text cannot give them another one.
    AddFolder(GlobalUtil::FormatText(L"%s/System/Templates/Data/%s/", m_sharedDataFolder, L"en-US"), L"");
    AddFolder(FileUtil::JoinPath(m_sharedDataFolder, L"System/Template") + L"/", L"");
    AddSectionFolders(kBaseDrawings, 1);
    // These three entries are read independently, so gaps are allowed: with Folder1 and Folder3
    // set and Folder2 empty, both are added.
    for (int n = 1; n <= 3; ++n) {
        const std::wstring key = GlobalUtil::FormatText(L"Folder%d", n);
        const std::wstring folder = m_settings.GetProfileStringW(kPrivTemplates, key, L"");
        if (!folder.empty())
            AddFolder(folder, m_settings.GetProfileStringW(kPrivTemplates, key + L"Name", L""));
    }
    // Goes on from Folder4 up to the first gap. Folder1 is passed to AddFolder a second time,
    // which leaves its map entry unchanged.
    AddSectionFolders(kPrivTemplates, 3);
}

CTemplateDatabaseManager::FolderMap CTemplateDatabaseManager::GetTemplateFolders() const
{
    std::lock_guard lock(m_foldersMutex);
    return m_templateFolders;
}

std::set<std::string> CTemplateDatabaseManager::GetDroppedFolders() const
{
    std::lock_guard lock(m_foldersMutex);
    return m_droppedFolders;
}

std::set<std::wstring> CTemplateDatabaseManager::GetProblemItems() const
{
    std::lock_guard lock(m_foldersMutex);
    return m_problemItems;
}

void CTemplateDatabaseManager::AddDroppedFolder(const std::wstring& path)
{
    if (path.empty())
        return;
    std::lock_guard lock(m_foldersMutex);
    m_droppedFolders.insert(ToUtf8(path));
}

void CTemplateDatabaseManager::RemoveDroppedFolder(const std::wstring& path)
{
    std::lock_guard lock(m_foldersMutex);
    // Matches by exact text, so the path must be spelled as it was stored; for entries made by
    // AddFolder that is the expanded form. An unknown path changes nothing.
    m_droppedFolders.erase(ToUtf8(path));
}

// ---- single templates ------------------------------------------------------------------

bool CTemplateDatabaseManager::PutTemplate(const std::string& path, const std::string& group)
{
    // A file with template metadata counts even without the diagram marks (the editor
    // page's own diagrams have none): its whole drawing is the template.
    std::wstring message;
    const std::wstring file = FromUtf8(path);
    if (!XmlUtil::IsXmlSVGDiagram(file, message) && !XmlUtil::IsXmlSVGTemplate(file)) {
        // The message comes from the diagram check, as the template check supplies none; the
        // fallback text makes sure the path is logged when it is empty.
        LOG_ERROR_RESULT(message.empty() ? L"Not an SVG diagram: " + FromUtf8(path) : message);
        return false;
    }
    std::string error;
    const int result = PutTemplateFile(path, group, error);
    // Either sign of failure counts. A bad result without an error text is logged with the path
    // and the result number.
    if (!error.empty() || result != kTemplateDone) {
        LOG_ERROR_RESULT(FromUtf8(error.empty() ? "Unable to store template " + path + " (" + std::to_string(result) + ")"
                                                : error));
        return false;
    }
    return true;
}

bool CTemplateDatabaseManager::PutLegacyTemplate(const std::string& sourcePath, const std::string& svgPath)
{
    std::string error;
    const int result = PutConvertedTemplateFile(sourcePath, svgPath, error);
    // Any failure counts, also a converted file that could not be loaded or saved: the
    // caller deletes the legacy file only after a success.
    if (result != kTemplateDone) {
        LOG_ERROR_RESULT(FromUtf8(error.empty() ? "Unable to store converted template " + sourcePath + " ("
                                                      + std::to_string(result) + ")"
                                                : error));
        return false;
    }
    return true;
}

// A store failure also gives false, so false alone does not prove that the template is absent.
bool CTemplateDatabaseManager::IsTemplateInDB(const std::wstring& path)
{
    std::string error;
    const std::string id = FindTemplateIdBySource(ToUtf8(path), error);
    if (!error.empty()) {
        LOG_ERROR_RESULT(FromUtf8(error));
        return false;
    }
    return !id.empty();
}

// True means that neither the look-up nor the delete reported an error. The delete is tried even
// after a failed look-up, then with whatever id came back.
bool CTemplateDatabaseManager::DeleteTemplateFromDB(const std::wstring& path)
{
    std::lock_guard lock(m_storeMutex);
    std::string error;
    const std::string id = FindTemplateIdBySource(ToUtf8(path), error);
    if (!error.empty())
        LOG_ERROR_RESULT(FromUtf8(error));
    std::string deleteError;
    DeleteTemplateById(id, deleteError);
    if (!deleteError.empty()) {
        LOG_ERROR_RESULT(FromUtf8(deleteError));
        error += deleteError;
    }
    return error.empty();
}

void CTemplateDatabaseManager::DeleteTemplatesInFolders(const std::set<std::string>& folders)
{
    std::string error;
    DeleteFolderTemplates(folders, error);
    if (!error.empty())
        LOG_ERROR_RESULT(FromUtf8(error));
}

// ---- editor queries ----------------------------------------------------------------------

std::string CTemplateDatabaseManager::GetTemplatesByLocation(double latitude, double longitude)
{
    std::string error;
    std::string json = TemplatesByLocationJson(latitude, longitude, error);
    // A failure is only logged and the text is returned as it is, so callers cannot tell an error
    // from the result. The other JSON queries below work the same way.
    if (!error.empty())
        LOG_ERROR_RESULT(FromUtf8(error));
    return json;
}

// Unlike the JSON overload, this one tells its caller about a failure through the return value.
bool CTemplateDatabaseManager::GetTemplateGroups(std::set<std::string>& groups)
{
    std::string error;
    CollectTemplateGroups(groups, error);
    if (!error.empty()) {
        LOG_ERROR_RESULT(FromUtf8(error));
        return false;
    }
    return true;
}

std::string CTemplateDatabaseManager::GetTemplateGroups()
{
    std::string error;
    std::string json = TemplateGroupsJson(error);
    if (!error.empty())
        LOG_ERROR_RESULT(FromUtf8(error));
    return json;
}

std::string CTemplateDatabaseManager::GetTemplatesInGroup(const std::string& groupName)
{
    std::string error;
    std::string json = GroupTemplatesJson(groupName, error);
    if (!error.empty())
        LOG_ERROR_RESULT(FromUtf8(error));
    return json;
}

std::string CTemplateDatabaseManager::GetSearchTemplates(const std::string& searchText, const std::string& groupName)
{
    std::string error;
    std::string json = SearchTemplatesJson(searchText, groupName, error);
    if (!error.empty())
        LOG_ERROR_RESULT(FromUtf8(error));
    return json;
}

std::wstring CTemplateDatabaseManager::GetTemplateSvg(const std::string& id)
{
    std::string error;
    std::wstring svg = GetTemplateSvgText(id, error);
    if (!error.empty())
        LOG_ERROR_RESULT(FromUtf8(error));
    return svg;
}

// ---- editor actions ----------------------------------------------------------------------

bool CTemplateDatabaseManager::IsTemplateFileEditable(const std::wstring& path, std::wstring& message)
{
    // A missing file is still accepted when it has a legacy twin or lies on a local drive; the
    // folder check then decides. Otherwise the file counts as unavailable and gets message 40972.
    if (FileUtil::FileExists(path) || HasLegacyTwin(path) || IsLocal(path)) {
        const size_t sep = path.find_last_of(L"/\\");
        // A path that is empty or has no separator is refused without setting a message.
        if (path.empty() || sep == std::wstring::npos)
            return false;
        // For "/data/a.svg" this gives "/data". For "/a.svg" the separator is at 0 and substr
        // would give an empty text, so the root is named outright.
        const std::wstring folder = sep == 0 ? std::wstring(L"/") : path.substr(0, sep);
        // Tests the folder, not the file. A read-only file in a writable folder passes here and is
        // noticed by ShowEditTemplateProperties only when its write fails.
        if (FileUtil::EnsureWritable(folder))
            return true;
        message = TemplateString(41015);
        return false;
    }
    message = TemplateString(40972);
    return false;
}

void CTemplateDatabaseManager::ShowFailure(uint32_t stringId, const std::wstring& path, const std::wstring& detail)
{
    kResult result = KRESULT(0);
    std::wstring text = TemplateString(stringId) + L"\n";
    // Only 40973 shows the detail text. Every other id gets the path through the 40970 pattern and
    // ignores the detail.
    if (stringId == 40973)
        text += detail;
    else
        text += GlobalUtil::FormatPlaceholders(TemplateString(40970), {path});
    result.AddMessageText(text, true);
    result.Log(Log::ERR);
    if (auto host = GetTemplateHost())
        host->DisplayMessageText(result.GetMessageText(), kMbIconError);
}

// Logs only when there is no host to show the message, whereas ShowFailure logs in both cases.
void CTemplateDatabaseManager::ShowEditability(const std::wstring& message, const std::wstring& path)
{
    if (auto host = GetTemplateHost())
        host->DisplayEnhancedMessageBox(message, TemplateString(40969), path, kMbIconError);
    else
        LOG_ERR(TemplateString(40969) + L" " + message + L" " + path);
}

// Removes the file first and the record second, so a file that cannot be removed keeps its record.
// Failing at either step ends in one of the messages at the bottom.
bool CTemplateDatabaseManager::DeleteTemplate(const std::string& id)
{
    std::string error;
    const std::wstring path = FromUtf8(GetTemplateById(id, error).source);
    std::wstring message;
    if (!IsTemplateFileEditable(path, message)) {
        ShowEditability(message, path);
        return false;
    }
    int lastError = 0;
    // DeleteLegacyTemplates returns nothing, so on this branch success rests on the database step
    // alone and lastError stays 0.
    if (HasLegacyTwin(path)) {
        DeleteLegacyTemplates(path, true);
        if (DeleteTemplateFromDB(path))
            return true;
    } else {
        std::error_code ec;
        // The error_code overload reports a failure in ec instead of throwing.
        const bool removed = FileUtil::FileExists(path) && fs::remove(fs::path(ToUtf8(path)), ec);
        if (removed) {
            if (DeleteTemplateFromDB(path))
                return true;
        } else {
            // If the file was already missing, ec holds no error and ENOENT stands in.
            lastError = ec ? ec.value() : ENOENT;
        }
    }
    // Examples: EACCES gives 41015, a missing file on a local drive 40974, and one elsewhere
    // 40972. A failed database delete leaves lastError at 0 and so also ends in 40974 or 40972.
    if (lastError == EACCES || lastError == EPERM)
        ShowFailure(41015, path);
    else if (IsLocal(path))
        ShowFailure(40974, path);
    else
        ShowFailure(40972, path);
    return false;
}

bool CTemplateDatabaseManager::ShowEditTemplateProperties(const std::string& id)
{
    XmlCursor doc;
    std::string svgError;
    const std::wstring svg = GetTemplateSvgText(id, svgError);
    // Logged at once but shown further down, so that a problem with the file's path or folder is
    // reported to the user first.
    if (!svgError.empty())
        LOG_ERROR_RESULT(FromUtf8(svgError));
    std::string error;
    const std::wstring path = FromUtf8(GetTemplateById(id, error).source);
    std::wstring message;
    if (path.empty() || !IsTemplateFileEditable(path, message)) {
        ShowEditability(message, path);
        return false;
    }
    if (!svgError.empty()) {
        ShowFailure(40973, path, FromUtf8(svgError));
        return false;
    }
    // Checked before the dialog opens, so the user does not edit properties of a document that
    // cannot be parsed.
    if (!doc.SetDoc(svg) || !doc.IsWellFormed()) {
        ShowFailure(40969, path);
        return false;
    }
    std::set<std::string> groups;
    // The result is ignored on purpose of the flow: a failure is logged and the dialog still opens
    // with whatever groups were collected.
    GetTemplateGroups(groups);
    const tdb::Template stored = GetTemplateById(id, error);
    // The dialog receives at most the first 50 wide characters; a stored name of 60 loses its last
    // 10 here.
    std::wstring name = FromUtf8(stored.name).substr(0, 50);
    std::wstring description = FromUtf8(stored.description);
    std::wstring keywords = FromUtf8(stored.keywords);
    std::wstring group = FromUtf8(stored.groupName);
    auto dialog = GetTemplatePropertiesDialog();
    if (!dialog) {
        LOG_WRN(L"No template properties dialog is installed.");
        return false;
    }
    // The name, description, keywords and group locals are not read again after this call. What
    // gets saved is doc, so the dialog's changes must be in it.
    if (!dialog->ShowModal(doc, name, groups, description, keywords, group))
        return false;
    // Cleared so that a value left by an earlier call is not taken for the cause of a failed
    // write.
    errno = 0;
    if (FileUtil::WriteFileAtomic(path, doc.GetDocUtf8())) {
        // The file is already replaced at this point. If the record update fails, the new file
        // stays, the method returns false and the legacy twins are not touched.
        if (!UpdateTemplateFromDocument(id, doc))
            return false;
        DeleteLegacyTemplates(path, false);
        return true;
    }
    // A read-only file is refused as access denied, like a folder that may not be written.
    const int lastError = errno;
    const bool denied = lastError == EACCES || lastError == EPERM || FileUtil::IsReadOnlyFile(path);
    ShowFailure(denied ? 41015 : 40969, path);
    return false;
}
