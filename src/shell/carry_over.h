#pragma once
// Carry-over of the settings and configuration files of an earlier installation when a
// new version, or another build, starts: finding the earlier installation, rebuilding
// app.ini and user.ini from their defaults with the listed values of the earlier files,
// and copying the user's dictionaries, symbol favourites and custom form titles.
//
// Every rebuilt settings file is written aside and renamed into place, so a failed or
// interrupted carry-over leaves the current file as it was.
#include <string>
#include <string_view>
#include <vector>

#include "core/version_info.h"

class CGlobalsMgr;

class CConfigCarryOver {
public:
    struct Paths {
        CVersionInfo appVersion;
        std::wstring productAcronym = L"QWZ";
        std::wstring installFolder;  // holds options.dat
        std::wstring appDataFolder;  // app.ini, app.default.ini, custom form titles
        std::wstring userDataFolder; // user.ini and the user's configuration files
        std::wstring appIniPath, userIniPath;
        std::wstring appDefaultIniPath, userDefaultIniPath;
        std::wstring commonDataRoot; // machine-wide data root of every version
        std::wstring userConfigRoot; // the user's configuration root of every version
    };

    explicit CConfigCarryOver(Paths paths) : m_p(std::move(paths)) {}
    // The paths of the globals manager, with the roots of the earlier versions' folders.
    static Paths PathsOf(const CGlobalsMgr& globals);

    void PreserveAppConfiguration();
    void PreserveUserConfiguration();
    void GetPrevConfigurationInfo();
    // Steps down from start one minor version at a time to 4.0 and 3.9; the first whose
    // app configuration folder exists. Zeros when none.
    CVersionInfo FindPreviousInstallation(const CVersionInfo& start, std::wstring& appFolder,
                                          std::wstring& userFolder) const;
    std::wstring GetPrevAppConfigFolder(const CVersionInfo& version) const;
    std::wstring GetPrevUserConfigFolder(const CVersionInfo& version) const;
    // The company folder an earlier version was installed below (empty for none), and
    // "Desktop" for versions below 7.1, whose folders end in it.
    static std::wstring GetPrevInstallCompanyFolder(const CVersionInfo& version);
    static std::wstring GetPrevInstallDesktopFolder(const CVersionInfo& version);

    void PreserveAppSettings();
    void PreserveUserSettings();
    static bool TranslateSuccessorUserSetting(const std::wstring& target, const std::wstring& section,
                                              const std::wstring& key, const std::wstring& value);
    void PreserveUserConfigFiles();
    void PreserveCustomFormTitles();
    // The new version's canonical symbol collection (region) file with the active and
    // hidden choices of the old file, written to newFile.
    void PreserveSymbolCollections(const std::wstring& oldFile, const std::wstring& newFile);
    void PreserveSymbolRegions(const std::wstring& oldFile, const std::wstring& newFile);

    // One line of options.dat: section, key and the new section and key (empty when the
    // line names none).
    struct Entry {
        std::wstring section, key, newSection, newKey;
    };
    static Entry ParseOptionsLine(std::wstring_view line);
    static std::vector<Entry> ParseOptionsFile(std::string_view bytes);

    const CVersionInfo& PreviousVersion() const { return m_prevVersion; }
    const std::wstring& PrevAppConfigFolder() const { return m_prevAppFolder; }
    const std::wstring& PrevUserConfigFolder() const { return m_prevUserFolder; }
    const std::wstring& PrevAppSettingsFile() const { return m_prevAppFile; }
    const std::wstring& PrevUserSettingsFile() const { return m_prevUserFile; }

    static constexpr size_t kMaxValue = 519;

private:
    // Rebuilds ini from def with the listed values of prev; false when it ended early.
    enum class Rebuild { Done, NoList, CopyFailed, Skipped };
    Rebuild RebuildSettings(bool user);
    // The rebuilt file carries Source and BuildVer; a file that could not be rebuilt
    // stays as it was, unmarked, and is tried again at the next start.
    bool PreserveAppConfigurationLocked();

    static std::wstring PrevInstallFolder(const std::wstring& root, const CVersionInfo& version);

    Paths m_p;
    CVersionInfo m_prevVersion;
    std::wstring m_prevAppFolder, m_prevUserFolder, m_prevAppFile, m_prevUserFile;
};
