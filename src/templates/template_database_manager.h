#pragma once
// CTemplateDatabaseManager: the one front object of the template library. It owns the
// template database store, knows the template folders with their group names, runs the
// refresh that brings the database in line with those folders, and answers the web
// editor's template queries and actions.
//
// Narrow texts are UTF-8, wide texts are the program's text. No operation throws; the
// store's error texts are logged as error results. Every store operation holds the store
// mutex (a look-up and its write together, never a whole run), so editor queries on the
// user-interface thread may meet a refresh run on the work item's thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "templates/svg_template_metadata.h"
#include "templates/template_database_sqlite.h"

class CSettingsMgr;
class XmlCursor;

class CTemplateDatabaseManager {
public:
    using FolderMap = std::map<std::string, std::string>;    // folder path to group name
    using OrphanMap = std::map<std::string, std::string>;    // source path to group name
    using MessageList = std::multimap<int, std::string>;

    // databaseFolder: the folder of svgTemplates.db; sharedDataFolder: the application
    // data folder holding the program's template folders; settings: the user's store.
    CTemplateDatabaseManager(std::wstring databaseFolder, std::wstring sharedDataFolder, CSettingsMgr& settings);
    ~CTemplateDatabaseManager();
    CTemplateDatabaseManager(const CTemplateDatabaseManager&) = delete;
    CTemplateDatabaseManager& operator=(const CTemplateDatabaseManager&) = delete;

    // ---- lifecycle and refresh -------------------------------------------------------
    bool CreateTemplateDatabase();
    void CloseTemplateDatabase();
    void RefreshTemplateDatabase(bool update);
    void RunTemplateWork();
    void CollectTemplateFoldersAndGroupNames();
    // Asks a running refresh to stop before its next file (the settings request that
    // started it stays set); ClearStopRequest lets later runs go on.
    void RequestStop() { m_stopRequested = true; }
    void ClearStopRequest() { m_stopRequested = false; }

    // ---- single templates ----------------------------------------------------------------
    bool PutTemplate(const std::string& path, const std::string& group);
    bool PutLegacyTemplate(const std::string& sourcePath, const std::string& svgPath);
    bool IsTemplateInDB(const std::wstring& path);
    bool DeleteTemplateFromDB(const std::wstring& path);
    void DeleteTemplatesInFolders(const std::set<std::string>& folders);
    void AddDroppedFolder(const std::wstring& path);
    void RemoveDroppedFolder(const std::wstring& path);
    // Copies taken under the folders' lock.
    FolderMap GetTemplateFolders() const;
    std::set<std::string> GetDroppedFolders() const;
    std::set<std::wstring> GetProblemItems() const;

    // ---- folder synchronisation ----------------------------------------------------------
    // False when a stop request ended the walk early.
    bool LoadTemplatesInDB(bool keepLegacy, bool keepSvg);
    bool UpdateTemplateDB();
    void ProcessLegacyTemplate(const std::wstring& legacyPath, const std::wstring& folderName,
                               const std::wstring& groupName, bool keepLegacy, bool keepSvg);
    // Stores one SVG template file; when keepLegacy is false, deletes its legacy twins once
    // it is stored.
    bool PutSvgTemplate(const std::wstring& path, bool keepLegacy);
    // The group a template file at the path is filed under, as converted legacy templates
    // are: its folder's configured group when it lies in that folder itself, else the name
    // of the folder holding it; empty when no template folder holds it.
    std::wstring GroupOfTemplateFile(const std::wstring& path) const;
    static void CollectLegacyTwins(const std::wstring& path, std::set<std::wstring>& twins);
    static bool HasLegacyTwin(const std::wstring& path);
    static void DeleteLegacyTemplates(const std::wstring& path, bool force);

    // ---- editor queries and actions ------------------------------------------------------
    std::string GetTemplatesByLocation(double latitude, double longitude);
    bool GetTemplateGroups(std::set<std::string>& groups);
    std::string GetTemplateGroups();
    std::string GetTemplatesInGroup(const std::string& groupName);
    std::string GetSearchTemplates(const std::string& searchText, const std::string& groupName);
    std::wstring GetTemplateSvg(const std::string& id);
    bool DeleteTemplate(const std::string& id);
    bool ShowEditTemplateProperties(const std::string& id);
    bool IsTemplateFileEditable(const std::wstring& path, std::wstring& message);

    // ---- metadata operations -------------------------------------------------------------
    int InsertTemplateFromMetadata(const SvgTemplateMetadata& metadata, std::string& error);
    int UpdateTemplateFromMetadata(const SvgTemplateMetadata& metadata, std::string& error);
    int PutTemplateFile(const std::string& path, const std::string& group, std::string& error);
    int PutConvertedTemplateFile(const std::string& sourcePath, const std::string& svgPath, std::string& error);
    bool UpdateTemplateFromDocument(const std::string& id, const XmlCursor& document);

    // ---- database access -----------------------------------------------------------------
    void OpenDatabase(const std::string& folder, std::string& error);
    void CloseDatabase();
    void DeleteDatabase(const std::string& folder, std::string& error);
    std::string FindTemplateIdBySource(const std::string& source, std::string& error);
    tdb::Template GetTemplateById(const std::string& id, std::string& error);
    int DeleteTemplateById(const std::string& id, std::string& error);
    void DeleteFolderTemplates(const std::set<std::string>& folders, std::string& error);
    int FindOrphanedTemplates(const FolderMap& folders, OrphanMap& orphans, MessageList& messages);
    std::string TemplatesByLocationJson(double latitude, double longitude, std::string& error);
    void CollectTemplateGroups(std::set<std::string>& groups, std::string& error);
    std::string TemplateGroupsJson(std::string& error);
    std::string GroupTemplatesJson(const std::string& groupName, std::string& error);
    std::string SearchTemplatesJson(const std::string& searchText, const std::string& groupName, std::string& error);
    std::wstring GetTemplateSourcePath(const std::string& id, std::string& error);
    std::wstring GetTemplateSvgText(const std::string& id, std::string& error);

    // ---- set-up ----------------------------------------------------------------------------
    const std::wstring& GetDatabaseFolder() const { return m_databaseFolder; }
    // Locale of the store opened next (default: the system's locale name).
    void SetDatabaseLocale(std::string locale) { m_locale = std::move(locale); }
    // Decides whether a path lies on a local drive (default FileUtil::IsLocalDrive).
    void SetLocalDriveCheck(std::function<bool(std::wstring_view)> check);
    // Lifetime in seconds of the temporary SVG written for a read-only folder.
    void SetTempFileLifetime(int64_t seconds) { m_tempLifetime = seconds; }

    // Template list JSON of records (members templateId, name, description, keywords).
    static std::string TemplateListJson(const std::vector<tdb::Template>& list);

private:
    std::string ExactTemplateIdBySource(const std::string& source, std::string& error);
    void AddFolder(const std::wstring& folder, const std::wstring& groupName);
    void AddSectionFolders(const wchar_t* section, int start);
    bool IsLocal(std::wstring_view path) const;
    void Tick();
    void ShowFailure(uint32_t stringId, const std::wstring& path, const std::wstring& detail = {});
    void ShowEditability(const std::wstring& message, const std::wstring& path);
    template <class F>
    auto WithStore(std::string& error, F&& f) -> decltype(f(std::declval<tdb::CTemplateDatabaseSqlite&>()));

    std::wstring m_databaseFolder;
    std::wstring m_sharedDataFolder;
    CSettingsMgr& m_settings;
    std::string m_locale;
    int64_t m_tempLifetime = 14400;
    std::function<bool(std::wstring_view)> m_isLocalDrive;

    mutable std::recursive_mutex m_storeMutex;
    std::unique_ptr<tdb::CTemplateDatabaseSqlite> m_store;

    mutable std::mutex m_foldersMutex;
    FolderMap m_templateFolders;
    std::set<std::string> m_droppedFolders;
    std::set<std::wstring> m_problemItems;

    std::atomic<bool> m_stopRequested{false};
};

template <class F>
auto CTemplateDatabaseManager::WithStore(std::string& error, F&& f)
    -> decltype(f(std::declval<tdb::CTemplateDatabaseSqlite&>()))
{
    using R = decltype(f(std::declval<tdb::CTemplateDatabaseSqlite&>()));
    std::lock_guard lock(m_storeMutex);
    try {
        if (!m_store)
            throw std::runtime_error("Template database is closed.");
        return f(*m_store);
    } catch (const std::exception& e) {
        error = (e.what() && *e.what()) ? e.what() : "Unknown exception";
    } catch (...) {
        error = "Unknown exception";
    }
    if constexpr (!std::is_void_v<R>)
        return R{};
}
