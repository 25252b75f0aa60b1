/*
 * Carries settings from an earlier installation, or from the current files after a build change,
 * into this version's settings files. A caller enters through the app or user routine, which locks
 * the ini and decides from its presence and BuildVer stamp whether work is due. The m_prev members
 * are then filled with the source, and RebuildSettings starts from the defaults, adds the values
 * listed in options.dat, stamps the result and renames it into place. On a new installation the
 * user routine also brings over dictionaries, symbol choices and form titles. The m_prev members
 * must be set before any of the copying steps run.
 */
#include "shell/carry_over.h"

#include <unistd.h>

#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <system_error>

#include "core/file_util.h"
#include "core/log.h"
#include "core/private_profile.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "platform/xml/xml_cursor.h"
#include "shell/globals_mgr.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kScope = "CGlobalsMgr::PreserveConfiguration";

std::wstring Lower(std::wstring s)
{
    for (auto& c : s)
        c = wchar_t(std::towlower(c));
    return s;
}

// Compares character by character after towlower, so the outcome for letters outside ASCII depends
// on the current C locale.
bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    return Lower(a) == Lower(b);
}

// The same text is used for the BuildVer stamp, the buildver attributes and the later comparison
// with the stamp. If its form changes, existing user files no longer match and are rebuilt once.
std::wstring WriteVersion(const CVersionInfo& v)
{
    return v.GetVersionText();
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. from must not be empty: an empty text is found at every position and the
// loop would never end.
void ReplaceAll(std::wstring& s, std::wstring_view from, std::wstring_view to)
{
    for (size_t at = s.find(from); at != std::wstring::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// File names are handed to the system as UTF-8 bytes; building the path from the wide text
// directly would leave the conversion to the library and its locale.
fs::path ToPath(const std::wstring& p)
{
    return fs::path(Unicode::ToUtf8(p));
}

// A settings file rebuilt beside its place and renamed over it when complete.
class AsideFile {
public:
    // The working file lies in the target's own folder, so the rename stays within one file
    // system. The process id keeps two processes apart: for user.ini and process 4711 the name is
    // user.ini.carry-4711. Two objects for the same target in one process would share the name.
    explicit AsideFile(std::wstring target) : m_target(std::move(target))
    {
        m_aside = m_target + L".carry-" + std::to_wstring(::getpid());
    }
    // Any way out without a successful Commit, early returns included, removes the working file
    // and leaves the target as it was. The error code overload keeps a missing file from throwing
    // in the destructor.
    ~AsideFile()
    {
        if (!m_committed) {
            std::error_code ec;
            fs::remove(ToPath(m_aside), ec);
        }
    }
    const std::wstring& Path() const { return m_aside; }
    bool Start(const std::wstring& def)
    {
        std::wstring error;
        return FileUtil::CopyFileW(def, m_aside, error);
    }
    // rename replaces an existing target in one step, so a reader sees either the old file or the
    // complete new one. m_committed is set only afterwards, so after a failed rename the
    // destructor still clears up.
    bool Commit()
    {
        if (::rename(Unicode::ToUtf8(m_aside).c_str(), Unicode::ToUtf8(m_target).c_str()) != 0) {
            LOG_SCOPE(Log::ERR, kScope,
                      L"Unable to replace settings file: " + m_target + L" (" + FileUtil::SystemErrorText(errno) + L")");
            return false;
        }
        m_committed = true;
        return true;
    }

private:
    std::wstring m_target, m_aside;
    bool m_committed = false;
};

} // namespace

// ---- paths of earlier installations --------------------------------------------------

CConfigCarryOver::Paths CConfigCarryOver::PathsOf(const CGlobalsMgr& g)
{
    // Takes a snapshot of the paths and version. When no parsed app version is present, the
    // version is parsed from the build version text instead.
    Paths p;
    if (g.GetAppVersion())
        p.appVersion = *g.GetAppVersion();
    else
        p.appVersion = CVersionInfo(g.GetBuildVersion());
    p.productAcronym = g.GetProductAcronym();
    p.installFolder = g.GetAppInstallFolder();
    p.appDataFolder = g.GetAppDataFolder();
    p.userDataFolder = g.GetUserDataFolder();
    p.appIniPath = g.GetAppIniPath();
    p.userIniPath = g.GetUserIniPath();
    p.appDefaultIniPath = g.GetAppDefaultIniPath();
    p.userDefaultIniPath = g.GetUserDefaultIniPath();
    p.commonDataRoot = FileUtil::GetCommonAppDataFolder();
    p.userConfigRoot = FileUtil::GetAppDataFolderOrDocuments();
    return p;
}

std::wstring CConfigCarryOver::GetPrevInstallCompanyFolder(const CVersionInfo& v)
{
    const uint32_t major = v.productMajor, minor = v.productMinor;
    if (major < 5)
        return L"Belvarre";
    if (major == 5 || (major == 6 && minor < 5))
        return L"Halvorix";
    if ((major == 6 && minor < 9) || (major == 7 && minor == 0))
        return L"KVR";
    return {};
}

std::wstring CConfigCarryOver::GetPrevInstallDesktopFolder(const CVersionInfo& v)
{
    return v.productMajor < 7 || (v.productMajor == 7 && v.productMinor == 0) ? L"Desktop" : L"";
}

// root, then the company word, the product and version word, and "Desktop", each when
// the version has one.
std::wstring CConfigCarryOver::PrevInstallFolder(const std::wstring& root, const CVersionInfo& v)
{
    // An empty root gives an empty folder rather than a relative path, and
    // FindPreviousInstallation skips it.
    if (root.empty())
        return {};
    std::wstring folder = root;
    const std::wstring company = GetPrevInstallCompanyFolder(v);
    if (!company.empty())
        folder = FileUtil::JoinPath(folder, company);
    folder = FileUtil::JoinPath(folder, L"Vistrel " + CGlobalsMgr::GetInstallVersionText(v));
    const std::wstring desktop = GetPrevInstallDesktopFolder(v);
    return desktop.empty() ? folder : FileUtil::JoinPath(folder, desktop);
}

std::wstring CConfigCarryOver::GetPrevAppConfigFolder(const CVersionInfo& v) const
{
    return PrevInstallFolder(m_p.commonDataRoot, v);
}

// Versions below 7 have their user configuration in the common data folder, so both lookups give
// the same path for them. From 7.0 on the folder lies under the user's own root.
std::wstring CConfigCarryOver::GetPrevUserConfigFolder(const CVersionInfo& v) const
{
    if (v.productMajor < 7)
        return GetPrevAppConfigFolder(v);
    return PrevInstallFolder(m_p.userConfigRoot, v);
}

// Steps down one minor version at a time and takes the first whose app folder exists, so the
// newest earlier installation wins. The step comes before the test, so the start version itself is
// not tried. From 8.1 the order is 8.0, 7.9, 7.8 and so on, with 3.9 as the last candidate. If
// none is found, appFolder stays untouched, which is how the caller knows; the user folder is
// returned without a check that it exists.
CVersionInfo CConfigCarryOver::FindPreviousInstallation(const CVersionInfo& start, std::wstring& appFolder,
                                                        std::wstring& userFolder) const
{
    CVersionInfo v;
    v.productMajor = start.productMajor;
    v.productMinor = start.productMinor;
    while (v.productMajor >= 4) {
        if (v.productMinor == 0) {
            v.productMajor -= 1;
            v.productMinor = 9;
        } else {
            v.productMinor -= 1;
        }
        const std::wstring folder = GetPrevAppConfigFolder(v);
        if (!folder.empty() && FileUtil::IsDir(folder)) {
            appFolder = folder;
            userFolder = GetPrevUserConfigFolder(v);
            return v;
        }
    }
    return CVersionInfo();
}

void CConfigCarryOver::GetPrevConfigurationInfo()
{
    // The app and user routines both come here on a new installation; once a folder is found,
    // later calls on this object keep that result.
    if (!m_prevAppFolder.empty())
        return;
    std::wstring appFolder, userFolder;
    CVersionInfo found = FindPreviousInstallation(m_p.appVersion, appFolder, userFolder);
    if (appFolder.empty()) {
        LOG_SCOPE(Log::INF, kScope, L"No prior installation was found - No settings preservation will be performed");
        return;
    }
    m_prevVersion = found;
    LOG_SCOPE(Log::INF, kScope, L"Previous installation found");
    m_prevAppFolder = appFolder;
    LOG_SCOPE(Log::INF, kScope, L"Preserving app configuration from: " + m_prevAppFolder);
    m_prevUserFolder = userFolder;
    LOG_SCOPE(Log::INF, kScope, L"Preserving user configuration from: " + m_prevUserFolder);
    m_prevAppFile = FileUtil::JoinPath(m_prevAppFolder, L"app.ini");
    LOG_SCOPE(Log::INF, kScope, L"Preserving app settings from: " + m_prevAppFile);
    // The user settings moved over time. From major 9 they are in user.ini in the user folder; for
    // 6 to 8 they share app.ini with the app settings; below 6 the file name is built from the
    // acronym and the major version, so acronym abc and major 5 give abc5de.ini in the app folder.
    if (found.productMajor > 8)
        m_prevUserFile = FileUtil::JoinPath(m_prevUserFolder, L"user.ini");
    else if (found.productMajor >= 6)
        m_prevUserFile = FileUtil::JoinPath(m_prevAppFolder, L"app.ini");
    else
        m_prevUserFile = FileUtil::JoinPath(m_prevAppFolder,
                                            m_p.productAcronym + std::to_wstring(found.productMajor) + L"de.ini");
    LOG_SCOPE(Log::INF, kScope, L"Preserving user settings from: " + m_prevUserFile);
}

// ---- deciding ----------------------------------------------------------------------

void CConfigCarryOver::PreserveAppConfiguration()
{
    // The folder is made first because the lock is taken on a path inside it. The lock lasts until
    // the method returns, so the check for an existing file and the replacement fall under one
    // lock.
    const std::wstring& ini = m_p.appIniPath;
    FileUtil::EnsureDir(FileUtil::GetParentPath(ini));
    FileUtil::FileLock lock(ini);
    PreserveAppConfigurationLocked();
}

// Must be called with the lock on the app ini held. Returns true only when an existing file was
// sent through the rebuild; it is false for a new installation, for a matching stamp and for a
// failed copy. True does not say that the rebuild itself succeeded.
bool CConfigCarryOver::PreserveAppConfigurationLocked()
{
    const std::wstring& ini = m_p.appIniPath;
    if (!FileUtil::FileExists(ini)) {
        LOG_SCOPE(Log::INF, kScope,
                  L"Determined that this is a new installation so we will attempt to preserve settings from any "
                  L"previous installations.");
        GetPrevConfigurationInfo();
        PreserveAppSettings();
        return false;
    }
    std::wstring text = GetPrivateProfileStringW(L"PreserveSettings", L"BuildVer", L"", ini);
    if (text.size() > kMaxValue)
        text.resize(kMaxValue);
    CVersionInfo stored(text);
    const CVersionInfo& app = m_p.appVersion;
    const bool nonZero = stored.productMajor || stored.productMinor || stored.productBuild || stored.productRevision;
    if (nonZero && stored.productMajor == app.productMajor && stored.productMinor == app.productMinor &&
        stored.productBuild == app.productBuild) {
        LOG_SCOPE(Log::INF, kScope,
                  L"Determined that app settings exist and do not need to be preserved from a previous install.");
        return false;
    }
    LOG_SCOPE(Log::INF, kScope,
              L"Determined that app settings exist but we cannot verfy that preservation has been performed so we "
              L"will preserve the previous settings.");
    // The machine's own current settings are the source, as for the user file: a build
    // update never resets them to the defaults.
    const std::wstring prev = FileUtil::JoinPath(FileUtil::GetParentPath(ini), FileUtil::GetStem(ini) + L".prev.ini");
    std::wstring error;
    if (!FileUtil::CopyFileW(ini, prev, error)) {
        LOG_SCOPE(Log::ERR, kScope, L"Unable to preserve app settings because we could not copy the current file: " + ini);
        return false;
    }
    // The source is this installation's own file, so the version test in RebuildSettings has to
    // see the running version and not that of an older installation.
    m_prevVersion = m_p.appVersion;
    m_prevAppFile = prev;
    PreserveAppSettings();
    return true;
}

void CConfigCarryOver::PreserveUserConfiguration()
{
    const std::wstring& ini = m_p.userIniPath;
    FileUtil::EnsureDir(FileUtil::GetParentPath(ini));
    FileUtil::FileLock lock(ini);
    if (!FileUtil::FileExists(ini)) {
        LOG_SCOPE(Log::INF, kScope,
                  L"Determined that this is a new installation so we will attempt to preserve settings from any "
                  L"previous installations.");
        // This call comes first because the three steps after it read the previous version, file
        // and folders it finds. If it finds no installation, those members keep their earlier
        // values.
        GetPrevConfigurationInfo();
        PreserveUserSettings();
        PreserveUserConfigFiles();
        PreserveCustomFormTitles();
        return;
    }
    const std::wstring stored = GetPrivateProfileStringW(L"PreserveSettings", L"BuildVer", L"", ini);
    // Unlike the app check, this compares the whole version text, ignoring case. An empty stamp
    // never matches, so a file without one is rebuilt.
    if (!stored.empty() && EqualNoCase(stored, WriteVersion(m_p.appVersion))) {
        LOG_SCOPE(Log::INF, kScope,
                  L"Determined that matching user settings exist and do not need to be preserved from a previous "
                  L"install.");
        return;
    }
    LOG_SCOPE(Log::INF, kScope,
              L"Determined that user settings exist but versions differ so we will preserve the previous settings.");
    m_prevVersion = m_p.appVersion;
    // The rebuild replaces the ini, so its values are read from a .prev.ini copy beside it. If
    // that copy cannot be made, the method stops and the current file stays in use.
    m_prevUserFile = FileUtil::JoinPath(FileUtil::GetParentPath(ini), FileUtil::GetStem(ini) + L".prev.ini");
    std::wstring error;
    if (!FileUtil::CopyFileW(ini, m_prevUserFile, error)) {
        LOG_SCOPE(Log::ERR, kScope, L"Unable to preserve app settings because we could not copy the current file: " + ini);
        return;
    }
    // Only the ini is rebuilt here; configuration files and form titles are taken over just on a
    // new installation.
    PreserveUserSettings();
}

// ---- the list of carried settings -----------------------------------------------------

CConfigCarryOver::Entry CConfigCarryOver::ParseOptionsLine(std::wstring_view line)
{
    Entry e;
    const size_t first = line.find(L',');
    e.section = CSettingsMgr::CleanKeyName(line.substr(0, first));
    std::wstring_view rest = first == std::wstring_view::npos ? line : line.substr(first + 1);
    const size_t second = rest.find(L',');
    if (second == std::wstring_view::npos) {
        e.key = CSettingsMgr::CleanKeyName(rest);
        return e;
    }
    e.key = std::wstring(rest.substr(0, second));
    std::wstring_view tail = rest.substr(second + 1);
    const size_t third = tail.find(L',');
    e.newSection = CSettingsMgr::CleanKeyName(tail.substr(0, third));
    e.newKey = CSettingsMgr::CleanKeyName(third == std::wstring_view::npos ? tail : tail.substr(third + 1));
    return e;
}

std::vector<CConfigCarryOver::Entry> CConfigCarryOver::ParseOptionsFile(std::string_view bytes)
{
    std::vector<Entry> entries;
    size_t at = 0;
    while (at < bytes.size()) {
        // A last line without a newline is read too: its end is set to the size, and at then
        // passes it, which ends the loop. Lines holding nothing but a carriage return count as
        // empty.
        size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        at = end + 1;
        if (line.empty())
            continue;
        // Single-byte text: each byte is its own character.
        std::wstring wide;
        wide.reserve(line.size());
        for (unsigned char c : line)
            wide.push_back(wchar_t(c));
        entries.push_back(ParseOptionsLine(wide));
    }
    return entries;
}

// ---- rebuilding the settings files ---------------------------------------------------

bool CConfigCarryOver::TranslateSuccessorUserSetting(const std::wstring& target, const std::wstring& section,
                                                     const std::wstring& key, const std::wstring& value)
{
    if (value.empty())
        return false;
    if (EqualNoCase(section, L"Export") && EqualNoCase(key, L"DefaultFormat")) {
        // One old value becomes two keys: jpg or image/jpeg gives .jpg and image/jpeg, and any
        // other value, for example bmp, gives .png and image/png.
        const bool jpeg = EqualNoCase(value, L"jpg") || EqualNoCase(value, L"image/jpeg");
        return WritePrivateProfileStringW(section, L"DefaultFormatExt", jpeg ? L".jpg" : L".png", target) &&
               WritePrivateProfileStringW(section, L"DefaultFormatImg", jpeg ? L"image/jpeg" : L"image/png", target);
    }
    if (EqualNoCase(section, L"Folders") && EqualNoCase(key, L"EvidenceQuick"))
        return WritePrivateProfileStringW(section, L"CasesOnFileQuick", value, target);
    if (EqualNoCase(section, L"Folders") && EqualNoCase(key, L"EvidencePath"))
        return WritePrivateProfileStringW(section, L"CasesOnFileFolder", value, target);
    return false;
}

// Rebuilds one settings file from its defaults and the listed old values; an old setting missing
// from options.dat is not carried. The target changes only at Commit. NoList means that a needed
// input was missing or unreadable and nothing was replaced, Skipped that the defaults were used
// without old values.
CConfigCarryOver::Rebuild CConfigCarryOver::RebuildSettings(bool user)
{
    const std::wstring& prevFile = user ? m_prevUserFile : m_prevAppFile;
    const std::wstring& ini = user ? m_p.userIniPath : m_p.appIniPath;
    const std::wstring& def = user ? m_p.userDefaultIniPath : m_p.appDefaultIniPath;
    const std::wstring options = FileUtil::JoinPath(m_p.installFolder, L"options.dat");
    if (!FileUtil::FileExists(prevFile)) {
        LOG_SCOPE(Log::ERR, kScope,
                  (user ? L"Unable to preserve user settings because of missing user settings file: "
                        : L"Unable to preserve app settings because of missing previous app settings file: ") +
                      prevFile);
        return Rebuild::NoList;
    }
    if (!FileUtil::FileExists(options)) {
        LOG_SCOPE(Log::ERR, kScope,
                  (user ? L"Unable to preserve user settings because of missing options.dat file: "
                        : L"Unable to preserve app settings because of missing options file: ") +
                      options);
        return Rebuild::NoList;
    }
    AsideFile aside(ini);
    if (!aside.Start(def))
        return Rebuild::CopyFailed;
    // App settings from before 8.1 are not carried: 7.9 and 8.0 stop here with the defaults, 8.1
    // goes on. User settings are not held to this limit. prevFile refers to m_prevAppFile, so it
    // names the defaults too once that member is set.
    if (!user && (m_prevVersion.productMajor < 8 || (m_prevVersion.productMajor == 8 && m_prevVersion.productMinor == 0))) {
        m_prevAppFile = def;
        LOG_SCOPE(Log::INF, kScope, L"Skipping preserve app settings becuase previous version is < 8.1");
        // Marked as prepared for this build, so that the next start keeps it.
        WritePrivateProfileStringW(L"PreserveSettings", L"Source", def, aside.Path());
        WritePrivateProfileStringW(L"PreserveSettings", L"BuildVer", WriteVersion(m_p.appVersion), aside.Path());
        aside.Commit();
        return Rebuild::Skipped;
    }
    LOG_SCOPE(Log::INF, kScope, L"Getting settings from: " + prevFile);
    std::string bytes;
    std::wstring reason;
    if (!FileUtil::ReadSmallFile(options, bytes, reason)) {
        LOG_SCOPE(Log::ERR, kScope,
                  (user ? L"Unable to preserve user settings because options file could not be opened: "
                        : L"Unable to preserve app settings because options file could not be opened: ") +
                      options);
        return Rebuild::NoList; // the current file stays

    }
    // A previous file that cannot be read as a settings file (a folder, a device, too
    // large) gives no values: the defaults stay.
    std::string probe;
    const bool readable = FileUtil::ReadSmallFile(prevFile, probe, reason);
    if (!readable)
        LOG_SCOPE(Log::WRN, kScope, L"Skipping unreadable settings file: " + prevFile + L" (" + reason + L")");
    for (const Entry& e : ParseOptionsFile(bytes)) {
        // For an unreadable source every value is empty and nothing overrides the defaults, yet
        // the result is still stamped and committed, so the next start does not try again.
        std::wstring value = readable ? GetPrivateProfileStringW(e.section, e.key, L"", prevFile) : std::wstring();
        if (value.size() > kMaxValue)
            value.resize(kMaxValue);
        if (user && TranslateSuccessorUserSetting(aside.Path(), e.section, e.key, value))
            continue;
        // An empty value covers both a missing key and one left blank; skipping it keeps the
        // default already in the working file.
        if (value.empty())
            continue;
        // Section and key fall back separately, so a line may rename just one of them and keep the
        // other.
        const std::wstring& section = e.newSection.empty() ? e.section : e.newSection;
        const std::wstring& key = e.newKey.empty() ? e.key : e.newKey;
        // A failed write is logged and costs that one setting; the loop goes on with the others.
        if (!WritePrivateProfileStringW(section, key, value, aside.Path()))
            LOG_SCOPE(Log::ERR, kScope, user ? L"Error writing to file: user.ini" : L"Error writing to file: app.ini");
    }
    // The stamp goes into the working file before Commit, so it reaches the ini together with the
    // values. Written afterwards, an interruption between the two would leave a finished file that
    // looks unprepared.
    WritePrivateProfileStringW(L"PreserveSettings", L"Source", prevFile, aside.Path());
    WritePrivateProfileStringW(L"PreserveSettings", L"BuildVer", WriteVersion(m_p.appVersion), aside.Path());
    if (!aside.Commit())
        return Rebuild::CopyFailed;
    LOG_SCOPE(Log::INF, kScope, user ? L"Finished preserving settings from ini." : L"Finished preserving app settings");
    return Rebuild::Done;
}

void CConfigCarryOver::PreserveAppSettings()
{
    RebuildSettings(false);
}

void CConfigCarryOver::PreserveUserSettings()
{
    RebuildSettings(true);
}

// ---- configuration files ------------------------------------------------------------

void CConfigCarryOver::PreserveUserConfigFiles()
{
    // With source and target the same folder there is nothing to move, and each file would be
    // copied onto itself.
    if (m_prevUserFolder.empty() || EqualNoCase(m_prevUserFolder, m_p.userDataFolder))
        return;
    // Only a folder below the user's configuration root is taken; older installations
    // kept no per-user folder there.
    const std::wstring root = Lower(m_p.userConfigRoot);
    const std::wstring& source = m_prevUserFolder;
    // rfind with position 0 tests only the start of the text, so this asks whether the source path
    // begins with the root, ignoring case.
    if (root.empty() || Lower(source).rfind(root, 0) != 0 || !FileUtil::IsDir(source))
        return;
    try {
        for (const auto& entry : fs::directory_iterator(ToPath(source))) {
            // is_regular_file follows links, so a link to a regular file passes it; the separate
            // test is what keeps links out.
            if (!entry.is_regular_file() || entry.is_symlink())
                continue;
            const std::wstring name = Unicode::FromUtf8(entry.path().filename().string());
            const std::wstring ext = FileUtil::GetExtension(name);
            if (ext != L".dic" && ext != L".xml")
                continue;
            const std::wstring full = Unicode::FromUtf8(entry.path().string());
            std::wstring error;
            // Favourites are copied whole, and only from 6.5 on; 6.4 and earlier get a log entry
            // instead.
            if (EqualNoCase(name, L"SymbolFavorites.xml")) {
                // The favourites file carries the format of the installation it lies in.
                if (m_prevVersion.productMajor > 6 || (m_prevVersion.productMajor == 6 && m_prevVersion.productMinor > 4)) {
                    FileUtil::CopyFileW(full, FileUtil::JoinPath(m_p.userDataFolder, L"SymbolFavorites.xml"), error);
                } else {
                    LOG_SCOPE(Log::INF, kScope, L"We no longer support this format.");
                    LOG_SCOPE(Log::INF, kScope, L"Symbol favorites file not copied: " + full);
                }
            }
            // Any file whose name contains SymbolCollection is accepted as a source, but the
            // output has one fixed name. The choices are merged into the installed list, not
            // copied as a file.
            if (EqualNoCase(name, L"SymbolCollectionConfig.xml") || name.find(L"SymbolCollection") != std::wstring::npos)
                PreserveSymbolCollections(full, FileUtil::JoinPath(m_p.userDataFolder, L"SymbolCollectionConfig.xml"));
            if (EqualNoCase(name, L"SymbolRegionConfig.xml"))
                PreserveSymbolRegions(full, FileUtil::JoinPath(m_p.userDataFolder, L"SymbolRegionConfig.xml"));
            if (ext == L".dic") {
                // The version is looked for in the whole path, so the name of the installation
                // folder counts as well as the file name.
                if ((full.find(L"6.5") != std::wstring::npos || full.find(L"6.6") != std::wstring::npos) &&
                    name.find(L"Replace") != std::wstring::npos) {
                    LOG_SCOPE(Log::WRN, kScope, L"This file is not valid.");
                    LOG_SCOPE(Log::WRN, kScope, L"File not copied: " + full);
                    continue;
                }
                std::wstring target = name;
                // Puts the language part of the name into the newer form: English(United
                // States)User.dic becomes en_US_User.dic. Names without that part stay as they
                // are.
                ReplaceAll(target, L"English(United States)", L"en_US_");
                FileUtil::CopyFileW(full, FileUtil::JoinPath(m_p.userDataFolder, target), error);
            }
        }
    } catch (const fs::filesystem_error& e) {
        LOG_SCOPE(Log::ERR, kScope, L"Exception error : " + Unicode::FromUtf8(e.what()));
    }
}

// Copies every regular .xml file lying directly in the previous app folder to the current one
// under the same name. Subfolders and links are passed over, and the extension must be in lower
// case.
void CConfigCarryOver::PreserveCustomFormTitles()
{
    if (EqualNoCase(m_prevAppFolder, m_p.appDataFolder))
        return;
    if (m_prevAppFolder.empty() || !FileUtil::IsDir(m_prevAppFolder)) {
        LOG_SCOPE(Log::ERR, kScope, L"Error: source directory does not exist or is not a directory - " + m_prevAppFolder);
        return;
    }
    try {
        for (const auto& entry : fs::directory_iterator(ToPath(m_prevAppFolder))) {
            if (!entry.is_regular_file() || entry.is_symlink() || entry.path().extension() != ".xml")
                continue;
            std::wstring error;
            FileUtil::CopyFileW(Unicode::FromUtf8(entry.path().string()),
                                FileUtil::JoinPath(m_p.appDataFolder, Unicode::FromUtf8(entry.path().filename().string())),
                                error);
        }
    } catch (const fs::filesystem_error& e) {
        LOG_SCOPE(Log::ERR, kScope, L"Exception error : " + Unicode::FromUtf8(e.what()));
    }
}

// ---- symbol collection and region choices ---------------------------------------------

namespace {

std::wstring CanonicalSymbolFile(const std::wstring& installFolder, const wchar_t* name)
{
    return FileUtil::JoinPath(installFolder, std::wstring(L"System/Symbols/Config/") + name);
}

// The first element of the document, in document order, whose id attribute is id.
bool FindElementById(XmlCursor& doc, const std::wstring& id)
{
    doc.ResetPos();
    while (doc.FindElem(L"//*[@id]"))
        if (doc.GetAttrib(L"id") == id)
            return true;
    return false;
}

bool SaveAside(const XmlCursor& doc, const std::wstring& target)
{
    AsideFile aside(target);
    // Commit runs only after a successful Save. If either fails, the working file is removed and
    // the previous target remains.
    return doc.Save(aside.Path()) && aside.Commit();
}

} // namespace

// The installed canonical file is the base and only the user's choices are laid over it. A
// collection known only to the old file is therefore dropped, and one missing from the old file
// keeps its canonical state.
void CConfigCarryOver::PreserveSymbolCollections(const std::wstring& oldFile, const std::wstring& newFile)
{
    const std::wstring canonical = CanonicalSymbolFile(m_p.installFolder, L"SymbolCollectionsCanonical.xml");
    if (!FileUtil::IsFile(canonical)) {
        LOG_SCOPE(Log::ERR, kScope, L"The canonical symbol collections config file was not found: " + canonical);
        return;
    }
    XmlCursor oldDoc, newDoc;
    if (!oldDoc.Load(oldFile) || !oldDoc.IsWellFormed()) {
        LOG_SCOPE(Log::ERR, kScope, L"Error: Failure to load symbol collections source (old) file: " + oldFile);
        return;
    }
    if (!newDoc.Load(canonical) || !newDoc.IsWellFormed()) {
        LOG_SCOPE(Log::ERR, kScope, L"Error: Failure to load symbol collections temp (new) file: " + canonical);
        return;
    }
    // The list may lie inside a SymbolCollectionInfo element or stand at the top level. If the
    // wrapper is not found, the position is reset so that the next search begins afresh.
    newDoc.ResetPos();
    if (newDoc.FindElem(L"SymbolCollectionInfo"))
        newDoc.IntoElem();
    else
        newDoc.ResetPos();
    if (!newDoc.FindElem(L"SymbolCollectionList")) {
        LOG_SCOPE(Log::ERR, kScope, L"Did not find expected <SymbolCollectionList> element in: " + canonical);
        return;
    }
    // The stamp belongs to the list element, so it is set before the cursor goes into the list.
    newDoc.SetAttrib(L"buildver", WriteVersion(m_p.appVersion));
    newDoc.IntoElem();
    while (newDoc.FindElem(L"SymbolCollection")) {
        const std::wstring id = newDoc.GetAttrib(L"id");
        if (FindElementById(oldDoc, id)) {
            newDoc.SetAttrib(L"active", oldDoc.GetAttrib(L"active"));
            newDoc.SetAttrib(L"hidden", oldDoc.GetAttrib(L"hidden"));
            continue;
        }
        // Older files name the collection in the element's text and say active="yes".
        oldDoc.ResetPos();
        while (oldDoc.FindElem(L"//SymbolCollection")) {
            if (EqualNoCase(oldDoc.GetData(), id)) {
                // Here yes in any case becomes 1 and anything else becomes 0. The hidden attribute
                // is not touched and keeps its canonical value.
                newDoc.SetAttrib(L"active", EqualNoCase(oldDoc.GetAttrib(L"active"), L"yes") ? L"1" : L"0");
                break;
            }
        }
    }
    if (!SaveAside(newDoc, newFile))
        LOG_SCOPE(Log::ERR, kScope, L"Error: Failure to save the new symbol collections file: " + newFile);
}

// Works like the collections merge, with the installed file as base, but carries only the active
// attribute and matches by id alone. A region without a match in the old file keeps the installed
// setting.
void CConfigCarryOver::PreserveSymbolRegions(const std::wstring& oldFile, const std::wstring& newFile)
{
    const std::wstring canonical = CanonicalSymbolFile(m_p.installFolder, L"SymbolRegionConfig.xml");
    if (!FileUtil::IsFile(canonical)) {
        LOG_SCOPE(Log::ERR, kScope, L"Error: Symbol Regions Config. not found: " + canonical);
        return;
    }
    XmlCursor oldDoc, newDoc;
    if (!oldDoc.Load(oldFile) || !oldDoc.IsWellFormed() || !newDoc.Load(canonical) || !newDoc.IsWellFormed())
        return;
    newDoc.ResetPos();
    if (newDoc.FindElem()) {
        newDoc.SetAttrib(L"buildver", WriteVersion(m_p.appVersion));
        // The stamp left the cursor on the first element; the search for regions has to begin at
        // the top again.
        newDoc.ResetPos();
        while (newDoc.FindElem(L"//SymbolRegion")) {
            if (FindElementById(oldDoc, newDoc.GetAttrib(L"id")))
                newDoc.SetAttrib(L"active", oldDoc.GetAttrib(L"active"));
        }
    }
    SaveAside(newDoc, newFile);
}
