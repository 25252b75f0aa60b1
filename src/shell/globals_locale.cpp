// The locale of the user interface, its resource library and its localized strings.
#include <filesystem>
#include <optional>
#include <span>

#include "core/file_util.h"
#include "core/log.h"
#include "core/private_profile.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "platform/resources/dib.h"
#include "platform/resources/installed_locales.h"
#include "platform/resources/resource_library.h"
#include "platform/win32/unicode.h"
#include "shell/globals_mgr.h"

namespace fs = std::filesystem;
using GlobalUtil::EqualsNoCase;

namespace {

constexpr const wchar_t* kDefaultLocale = L"en-US";

fs::path LocalePath(const std::wstring& p) { return fs::path(Unicode::ToUtf8(p)); }

// The toolkit's catalog of its own texts for a locale; null where it keeps English.
const wchar_t* ToolkitResourceName(const std::wstring& locale)
{
    static constexpr struct {
        const wchar_t *full, *language, *file;
    } kCatalogs[] = {{L"ar-EG", L"ar", L"wxstd-ar.mo"},
                     {L"es-ES", L"es", L"wxstd-es.mo"},
                     {L"it-IT", L"it", L"wxstd-it.mo"},
                     {L"zh-TW", L"zh", L"wxstd-zh_TW.mo"}};
    // A locale matches by its full name or by the bare language: "es" and "es-ES" both give the
    // Spanish file, while "es-MX" matches nothing and gives null.
    for (const auto& c : kCatalogs)
        if (EqualsNoCase(locale, c.full) || EqualsNoCase(locale, c.language))
            return c.file;
    return nullptr;
}

} // namespace

// The installed locale that [User] Locale names (its installed spelling); for "Default"
// the one matching the system's language and country, else its language; else en-US.
// A name that is not installed is never returned, so no path is built from it.
std::wstring CGlobalsMgr::GetUserLocale()
{
    std::wstring result = kDefaultLocale;
    std::wstring setting = Settings().GetProfileStringW(L"User", L"Locale", L"Default");
    if (!EqualsNoCase(setting, L"Default")) {
        setting = Settings().GetProfileStringW(L"User", L"Locale", kDefaultLocale);
        for (const auto& installed : m_installedLocales)
            if (EqualsNoCase(installed, setting))
                return installed;
        // The result still holds en-US here, and it is returned without a look at the installed
        // list.
        return result;
    }
    std::wstring language = GlobalUtil::GetUserLanguageCode();
    std::wstring country = GlobalUtil::GetUserCountryCode();
    // Both parts are needed for a full name; with one missing, only the language can match below.
    std::wstring system = (!language.empty() && !country.empty()) ? language + L"-" + country : std::wstring();
    for (const auto& installed : m_installedLocales) {
        // A full match ends the search, while a language match is only noted, so that a full match
        // later in the list still wins. With "de" and "de-AT" installed, a system set to de and AT
        // gets "de-AT" in either order. The language alone matches a locale named just "de", not
        // "de-DE".
        if (!system.empty() && EqualsNoCase(system, installed))
            return installed;
        if (!language.empty() && EqualsNoCase(language, installed))
            result = installed;
    }
    return result;
}

std::wstring CGlobalsMgr::GetResourceLibraryPath(const std::wstring& locale) const
{
    auto path = InstalledLocales::LibraryPath(LocalePath(m_installFolder), locale);
    return path ? Unicode::FromUtf8(path->string()) : std::wstring();
}

// The locale becomes part of both a folder and a file name, so it is checked first: "de-DE" gives
// de-DE/ZvkString_de-DE.ini under the locale root. The file need not exist; callers test for it.
std::wstring CGlobalsMgr::GetLocalizedStringsPath(const std::wstring& locale) const
{
    if (!InstalledLocales::IsValidName(locale))
        return {};
    fs::path root = InstalledLocales::LocaleRoot(LocalePath(m_installFolder));
    std::wstring folder = FileUtil::JoinPath(Unicode::FromUtf8(root.string()), locale);
    return FileUtil::JoinPath(folder, L"ZvkString_" + locale + L".ini");
}

// Falls back to the locale's own name when there is no strings file or no Name entry. A longer
// display name is cut to 260 characters.
std::wstring CGlobalsMgr::GetLocaleDisplayName(const std::wstring& locale) const
{
    const std::wstring path = GetLocalizedStringsPath(locale);
    const std::wstring name = path.empty() ? std::wstring() : ::GetPrivateProfileStringW(L"Locale", L"Name", L"", path);
    return name.empty() ? locale : name.substr(0, 260);
}

// Rebuilds the list from the subfolders of the locale root. A folder counts only if its name is
// valid and both its library and its strings file exist; otherwise the missing one is logged and
// the folder is left out. A root that cannot be read gives an empty list.
void CGlobalsMgr::LoadInstalledLocales()
{
    m_installedLocales.clear();
    fs::path root = InstalledLocales::LocaleRoot(LocalePath(m_installFolder));
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code dec;
        if (!it->is_directory(dec))
            continue;
        std::wstring name = Unicode::FromUtf8(it->path().filename().string());
        if (!InstalledLocales::IsValidName(name))
            continue;
        std::wstring library = GetResourceLibraryPath(name);
        std::wstring strings = GetLocalizedStringsPath(name);
        if (!FileUtil::FileExists(library))
            LOG_SCOPE(Log::ERR, "CGlobalsMgr::LoadInstalledLocales", L"Failed to load resource dll: " + library);
        else if (!FileUtil::FileExists(strings))
            LOG_SCOPE(Log::ERR, "CGlobalsMgr::LoadInstalledLocales",
                      L"Failed to load localized resource strings: " + strings);
        else
            m_installedLocales.push_back(name);
    }
}

void CGlobalsMgr::LoadLocaleSettings()
{
    // Must run before GetUserLocale, which chooses from the list filled here.
    LoadInstalledLocales();
    m_localizedStringsFile.clear();
    m_defaultLocalizedStringsFile.clear();
    m_locale = GetUserLocale();
    CSettingsMgr& s = Settings();
    measurementSystem = s.GetProfileIntW(L"User", L"MeasurementSystem", 0);
    uomUsLinear = s.GetProfileIntW(L"WorldSettings", L"UomUsLinear", 0);
    uomMetricLinear = s.GetProfileIntW(L"WorldSettings", L"UomMetricLinear", 0);

    m_localizedStringsFile = GetLocalizedStringsPath(m_locale);
    m_layoutRTL = !m_localizedStringsFile.empty() &&
                  GetPrivateProfileIntW(L"Locale", L"LayoutRTL", 0, m_localizedStringsFile) != 0;
    // A path without a file is emptied, because ReadLocalizedString takes an empty path to mean
    // that there is no such file.
    if (!FileUtil::IsFile(m_localizedStringsFile))
        m_localizedStringsFile.clear();
    m_defaultLocalizedStringsFile = GetLocalizedStringsPath(kDefaultLocale);
    if (!FileUtil::IsFile(m_defaultLocalizedStringsFile))
        m_defaultLocalizedStringsFile.clear();

    // The core reads the same files (system-form labels); the paths are copied.
    SetLocalizedStringLoader([localeFile = m_localizedStringsFile, defaultFile = m_defaultLocalizedStringsFile](
                                 std::wstring_view section, std::wstring_view key, std::wstring_view def) {
        // The hook works on the paths as they were when it was set. A later change of the members
        // reaches the core only when LoadLocaleSettings runs again.
        return ReadLocalizedString(localeFile, defaultFile, std::wstring(section), std::wstring(key),
                                   std::wstring(def));
    });
}

// Opens the library of m_locale and makes it the source of the program's strings, so
// LoadLocaleSettings must have chosen the locale before. If the library cannot be used it turns to
// en-US, and it returns false only when the library finally chosen does not open.
bool CGlobalsMgr::LoadResourceLibrary()
{
    constexpr const char* scope = "CGlobalsMgr::LoadResourceLibrary";
    fs::path root = InstalledLocales::LocaleRoot(LocalePath(m_installFolder));
    std::wstring rootText = Unicode::FromUtf8(root.string());
    m_localeFolder = FileUtil::JoinPath(rootText, m_locale);
    m_defaultLocaleFolder = FileUtil::JoinPath(rootText, kDefaultLocale);

    std::wstring path = GetResourceLibraryPath(m_locale);
    // A [User] Locale that names no installed locale was already replaced by en-US.
    std::wstring setting = Settings().GetProfileStringW(L"User", L"Locale", L"Default");
    // The setting was refused when it names a locale other than the one chosen. With "xx-XX" not
    // installed, m_locale is en-US, the two differ and the branch below is taken. "Default" is
    // never treated as refused.
    bool settingRefused = !EqualsNoCase(setting, L"Default") && !EqualsNoCase(setting, m_locale);
    if (settingRefused || !FileUtil::IsFile(path)) {
        LOG_SCOPE(Log::INF, scope, L"Resource DLL not found:" + (settingRefused ? setting : path));
        m_localeFolder = m_defaultLocaleFolder;
        m_locale = kDefaultLocale;
        path = GetResourceLibraryPath(m_locale);
        LOG_SCOPE(Log::INF, scope, L"English resource will be use:" + path);
        // Stores the fallback in the user's settings, so the next start asks for en-US directly.
        // This also replaces a "Default" whose library file was missing.
        Settings().WriteProfileStringW(L"User", L"Locale", kDefaultLocale);
    }

    const ResourceLibrary* library = ResourceLibrary::Open(LocalePath(path));
    if (!library) {
        std::wstring text = L"Resource library load failure: " + path;
        if (m_app)
            DisplayError(text);
        LOG_SCOPE(Log::FTL, scope, text);
        return false;
    }
    m_resourceLibrary = library;
    // The string hook set next is given no library of its own, so the current library is set
    // before it.
    ResourceLibrary::SetCurrent(library);
    SetResStringLoader(&ResourceLibrary::LoadCurrentString);
    LOG_SCOPE(Log::INF, scope, L"Loaded resource DLL: " + path);
    // The toolkit takes the file when it starts (interactive runs only).
    const wchar_t* toolkitFile = ToolkitResourceName(m_locale);
    // Empty for a locale without a catalog in the table, which includes en-US after a fallback.
    m_toolkitResourceFile = toolkitFile ? FileUtil::JoinPath(m_localeFolder, toolkitFile) : std::wstring();
    LOG_SCOPE(Log::INF, scope, L"App Locale: " + GetUserLocale());
    return true;
}

void CGlobalsMgr::FreeResourceLibrary()
{
    // Makes a second call do nothing, and leaves the process-wide hooks alone when this object
    // never loaded a library.
    if (!m_resourceLibrary)
        return;
    // The library itself stays mapped for the process; the program stops using it.
    SetResStringLoader({});
    // The string hook is already removed at this point, so no lookup through it can meet a null
    // current library.
    ResourceLibrary::SetCurrent(nullptr);
    m_resourceLibrary = nullptr;
}

void CGlobalsMgr::LoadUnitWords()
{
    m_unitWords.clear();
    m_pointWords.clear();
    // Each pair is a string id and the unit kind given to its words. String 6648 is used twice:
    // its words are units of kind 6 and also fill m_pointWords below.
    const std::pair<uint32_t, int32_t> entries[] = {{6642, 4}, {6641, 2}, {6644, 5}, {6645, 3}, {6648, 6}};
    auto split = [](const std::wstring& text) {
        std::vector<std::wstring> words;
        size_t start = 0;
        // Cuts the text at each bar: "in|inch" has its bar at 2, which gives "in", then start 3
        // and "inch". The last piece is added before the loop ends, so a bar at the end of the
        // text gives an empty last word.
        for (;;) {
            size_t bar = text.find(L'|', start);
            words.push_back(text.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
            if (bar == std::wstring::npos)
                break;
            start = bar + 1;
        }
        return words;
    };
    for (const auto& [id, kind] : entries) {
        std::wstring text = LoadResString(id);
        // split returns one empty word for an empty text, so a missing string must be skipped or
        // it would add a unit without a name.
        if (text.empty())
            continue;
        for (auto& word : split(text))
            m_unitWords.push_back(std::make_shared<kWorldUnit>(kWorldUnit{word, kind}));
    }
    std::wstring points = LoadResString(6648);
    if (!points.empty())
        m_pointWords = split(points);
}

void CGlobalsMgr::LoadSpinnerImageList()
{
    constexpr const char* scope = "CGlobalsMgr::LoadSpinnerImageList";
    constexpr int kSide = 32, kInitialFrames = 19;
    m_spinnerImages.clear();
    // This only sets aside room; the real number of frames follows from the width of the strip.
    m_spinnerImages.reserve(kInitialFrames);
    // Uses this object's library if one is loaded, else the one current for the process.
    const ResourceLibrary* library = m_resourceLibrary ? m_resourceLibrary : ResourceLibrary::Current();
    std::span<const uint8_t> packed = library ? library->LoadBitmap(248) : std::span<const uint8_t>();
    if (packed.empty()) {
        LOG_SCOPE(Log::ERR, scope, L"Failed to load bitmap for spinner images");
        return;
    }
    std::optional<Dib> strip = Dib::Decode(packed);
    // The strip must be exactly one frame high and at least one frame wide, since the copy below
    // reads 32 rows and 32 columns for each frame.
    if (!strip || strip->height != kSide || strip->width < kSide) {
        LOG_SCOPE(Log::ERR, scope, L"Failed to add spinner images to the image list");
        return;
    }
    // Only whole frames are taken: a strip 100 pixels wide gives frames at 0, 32 and 64, and the
    // last 4 columns are left out.
    for (int first = 0; first + kSide <= strip->width; first += kSide) {
        Dib frame;
        frame.width = frame.height = kSide;
        frame.bitCount = 32;
        frame.rgba.resize(size_t(kSide) * kSide * 4);
        for (int y = 0; y < kSide; ++y) {
            // Rows of the strip are as long as the whole strip, not one frame. With a width of 64,
            // row 1 of the frame at 32 starts at byte (64 + 32) * 4 = 384.
            const uint8_t* from = &strip->rgba[(size_t(y) * strip->width + first) * 4];
            uint8_t* to = &frame.rgba[size_t(y) * kSide * 4];
            for (int x = 0; x < kSide; ++x, from += 4, to += 4) {
                // Only pure black becomes transparent; a pixel of 1, 0, 0 stays opaque. The alpha
                // of the source is not used.
                const bool mask = from[0] == 0 && from[1] == 0 && from[2] == 0; // black is the mask colour
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
                to[3] = mask ? 0 : 255;
            }
        }
        m_spinnerImages.push_back(std::move(frame));
    }
}

std::wstring CGlobalsMgr::GetLocalizedString(const std::wstring& section, const std::wstring& key,
                                             std::wstring def) const
{
    return ReadLocalizedString(m_localizedStringsFile, m_defaultLocalizedStringsFile, section, key, std::move(def));
}

// The look-up behind GetLocalizedString, on the two files' paths alone, so that the core
// can be given it without a reference to this object.
std::wstring CGlobalsMgr::ReadLocalizedString(const std::wstring& localeFile, const std::wstring& defaultFile,
                                              const std::wstring& section, const std::wstring& key, std::wstring def)
{
    // When there is no locale file the default file takes its place, and the second look-up below
    // is skipped because both paths are then equal.
    std::wstring file = localeFile.empty() ? defaultFile : localeFile;
    if (file.empty() || section.empty() || key.empty())
        return def;
    auto read = [&](const std::wstring& path, const std::wstring& d) {
        std::wstring t = GetPrivateProfileStringW(section, key, d, path);
        // Values are limited to 2047 characters; the rest of a longer one is dropped.
        if (t.size() > 2047)
            t.resize(2047);
        return t;
    };
    std::wstring text = read(file, def);
    // Getting def back may mean that the key is missing or that its value happens to equal def.
    // The second read, with a different default, decides: if the file holds "Officer" and def is
    // "Officer", it returns "Officer" and not "Officer_", so the locale's text stays. Only a
    // missing key goes on to the default file.
    if (text == def && file != defaultFile) {
        if (read(file, def + L"_") == def + L"_")
            text = defaultFile.empty() ? def : read(defaultFile, def);
    }
    // An entry that is present but empty counts as missing.
    if (text.empty())
        return def;
    // A value in the file takes one line, so line breaks are written there as a backslash and an n
    // and are turned into CR LF here. The early returns above give def back without this step.
    return GlobalUtil::ReplaceAll(text, L"\\n", L"\r\n");
}
