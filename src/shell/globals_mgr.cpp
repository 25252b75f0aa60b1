/*
 * Resolves the program's folders, loads app.ini and user.ini, and turns their values into the
 * shared state the shell draws and formats with: colours, brushes, fonts, units and temporary-file
 * lifetimes. Attach supplies the settings stores, then Create runs the steps in dependency order:
 * folders, settings files, locale, resource library, cached values, drawing environment.
 * LoadCachedSettings holds the part that a settings reload repeats. Core and shape modules receive
 * copies or callbacks instead of a pointer to this object. The destructor withdraws the shape
 * callbacks, releases tables and, after a completed Create, deletes expired temporary files.
 */
#include "shell/globals_mgr.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "capture/image/is_extended.h"
#include "core/appdata_path.h"
#include "core/display_metrics.h"
#include "core/file_util.h"
#include "core/log.h"
#include "core/private_profile.h"
#include "core/product_family.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/style_tables.h"
#include "core/text_util.h"
#include "drawing/strm_wrap_drawing.h"
#include "figures/bitmap_shape.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/resources/dib.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/handles.h"
#include "shapes/text_hyphen.h"
#include "platform/resources/resource_library.h"
#include "platform/win32/unicode.h"
#include "shell/app_common.h"
#include "shell/carry_over.h"
#include "shell/dossek_formsets.h"
#include "shell/pattern_source.h"

namespace fs = std::filesystem;

namespace {

// The hyphen the line breaker reads (from any thread); follows settings reloads.
std::atomic<wchar_t> g_shapeHyphen{L'-'};

fs::path GlobalsPath(const std::wstring& p) { return fs::path(Unicode::ToUtf8(p)); }
std::wstring GlobalsFromPath(const fs::path& p) { return Unicode::FromUtf8Escaped(p.string()); }

// Milliseconds from a monotonic clock, so a change of the system time does not disturb it. The
// 32-bit value wraps after about 49.7 days, so compare two ticks by unsigned subtraction, not by
// size.
uint32_t GlobalsTickCount()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// folder/name as the Part names it; when that does not exist, an entry of folder whose
// name matches without regard to case (shipped data keeps its case on every system).
std::wstring ShippedPath(const std::wstring& folder, const std::wstring& name)
{
    std::wstring path = FileUtil::JoinPath(folder, name);
    // An exact match costs no directory scan. An empty folder is returned as it is, because there
    // is nothing to list.
    if (folder.empty() || FileUtil::FileExists(path))
        return path;
    // With the error_code overloads, a folder that is absent or cannot be read ends the loop
    // instead of throwing.
    std::error_code ec;
    for (fs::directory_iterator it(GlobalsPath(folder), ec), end; !ec && it != end; it.increment(ec))
        if (GlobalUtil::EqualsNoCase(GlobalsFromPath(it->path().filename()), name))
            return GlobalsFromPath(it->path());
    // Nothing matched: the caller still gets the path as spelled, so a returned path is no proof
    // that the file exists.
    return path;
}

// An environment override of a folder: only an absolute path counts.
std::wstring EnvFolder(const char* name)
{
    const char* v = std::getenv(name);
    // An unset and an empty variable are treated alike, and both let the caller fall back to its
    // own default.
    if (!v || !*v)
        return {};
    std::wstring folder = Unicode::FromUtf8(v);
    if (folder.front() != L'/') {
        LOG_SCOPE(Log::WRN, "CGlobalsMgr", Unicode::FromUtf8(name) + L" is not an absolute path and is ignored: " + folder);
        return {};
    }
    // Trailing slashes go, but the root keeps its own: "/data//" becomes "/data", while "/" stays
    // "/".
    while (folder.size() > 1 && folder.back() == L'/')
        folder.pop_back();
    return folder;
}

} // namespace

// The product identity is constant; it is known before creation too.
CGlobalsMgr::CGlobalsMgr()
    : startTick(GlobalsTickCount()), m_productName(L"Vistrel"), m_productNameEdition(L"Vistrel"), m_productAcronym(L"QWZ"),
      m_majorVersion(L"8"), m_minorVersion(L"1"), m_buildVersion(L"8.1.6.36462")
{
    // The loader is in place from construction, but the folder it works with is set by Create once
    // InitProgramResourceFolders has resolved it.
    m_formsets.SetLoader(DossekFormsets::MakeLoader());
    // The brush and font objects exist from here on, still without content. The destructor and
    // LoadCachedSettings dereference them without a null check, which holds even when Create
    // stopped early or was not called.
    m_iconBackgroundBrush = std::make_unique<CBrush>();
    m_cmdSliderBrush = std::make_unique<CBrush>();
    for (auto& brush : m_formItemBrushes)
        brush = std::make_unique<CBrush>();
    for (auto& font : m_uiFonts)
        font = std::make_unique<CFont>();
}

CGlobalsMgr::~CGlobalsMgr()
{
    for (auto& bitmap : m_checkBoxBitmaps)
        bitmap.reset();
    m_uiFonts[0]->DeleteObject();
    if (m_scaleState)
        DgmScale::SetEnvironment({});
    // Undoes InstallShapeEnvironment. The environment is process-wide and outlives this object, so
    // it is read, the two members set there are reset, and the rest is put back unchanged.
    if (m_shapeEnvironment) {
        SdcEnvironment env = SDC::Environment();
        env.defaultFace = nullptr;
        env.rightToLeft = false;
        SDC::SetEnvironment(std::move(env));
        SetTextBreakHyphen(nullptr);
        CmdSettings() = kCmdSettings{};
    }
    // Tables and formsets go first, so that no file they hold is still open when the
    // temporary files are cleaned up.
    m_systemTables.Clear();
    ClearFormsetTables();
    ClearFormsets();
    m_iconBackgroundBrush->DeleteObject();
    m_cmdSliderBrush->DeleteObject();
    for (auto& brush : m_formItemBrushes)
        brush->DeleteObject();
    // Set as the last step of Create, so a start that failed half-way deletes no files on exit.
    if (m_created) {
        DeleteExpiredTempFiles();
        CleanupPowerPointTempFiles();
    }
}

// Must run before Create. The pointers are borrowed: the destructor does not delete them. app may
// be null, in which case errors go to the log, but userSettings is dereferenced by Settings
// without a check.
void CGlobalsMgr::Attach(CAppCommon* app, CSettingsMgr* appSettings, CSettingsMgr* userSettings)
{
    m_app = app;
    m_appSettings = appSettings;
    m_userSettings = userSettings;
}

CSettingsMgr& CGlobalsMgr::Settings() const
{
    return *m_userSettings;
}

// Returns 0, the failure result of Create, so that a failing step can report and leave in one
// return statement.
int CGlobalsMgr::DisplayError(const std::wstring& text) const
{
    if (m_app)
        m_app->DisplayMessageText(text, MB_ICONERROR);
    else
        LOG_SCOPE(Log::ERR, "CGlobalsMgr::Create", text);
    return 0;
}

std::wstring CGlobalsMgr::GetProductFolderName() const
{
    return L"Vistrel 8.1";
}

// Releases before 6.5 are named by their major number alone: 6.4 gives "6", while 6.5 gives "6.5"
// and 8.1 gives "8.1".
std::wstring CGlobalsMgr::GetInstallVersionText(const CVersionInfo& version)
{
    if (version.productMajor < 6 || (version.productMajor == 6 && version.productMinor < 5))
        return std::to_wstring(version.productMajor);
    return std::to_wstring(version.productMajor) + L"." + std::to_wstring(version.productMinor);
}

// ---- creation ------------------------------------------------------------------------

// Tells the core where the folders behind its tokens and temporary files are. The
// values are copied, so the core never reaches back into this object.
void CGlobalsMgr::InstallCoreFolderProviders()
{
    // Needs the user settings, the resolved folders and m_locale, so Create calls it after
    // LoadLocaleSettings. Since the lambdas hold copies, a later change to one of these members
    // has no effect on the core until this runs again.
    CSettingsMgr& s = Settings();
    const std::wstring install = m_installFolder;
    const std::wstring system = m_systemFolder;
    const std::wstring sysData = s.GetProfileStringW(L"Symbolics", L"SysDataFldr", L"");
    FileUtil::SetFolderProvider({[install] { return install; }, [system] { return system; },
                                 [sysData] { return sysData; }});
    // [Folders] AppData redirects the data folder seen by the core; without it the user-data
    // folder is used. m_userDataFolder itself stays as it was.
    std::wstring dataFolder = s.GetProfileStringW(L"Folders", L"AppData", L"");
    if (dataFolder.empty())
        dataFolder = m_userDataFolder;
    kAppdataPath::SetDataFolderProvider([dataFolder] { return dataFolder; });
    const std::wstring locale = m_locale;
    CSettingsMgr::SetUserLocaleProvider([locale] { return locale; });
    SetRunningProductName(m_productName);
}


// Returns 1 on success and 0 on failure. Most steps read what earlier ones stored, so the order
// matters: strings need the resource library, cached settings need the locale and user.ini, and
// the shape environment needs the cached settings.
int CGlobalsMgr::Create()
{
    constexpr const char* scope = "CGlobalsMgr::Create";
    m_appVersion = m_app ? m_app->GetVersionInfo() : nullptr;
    m_productName = L"Vistrel";
    m_productNameEdition = L"Vistrel";
    m_productAcronym = L"QWZ";
    m_majorVersion = L"8";
    m_minorVersion = L"1";
    // Also written as BuildVer into a settings file created from its default, so it has to be set
    // before the two load calls.
    m_buildVersion = L"8.1.6.36462";

    if (!InitProgramResourceFolders())
        return 0;
    m_formsets.SetFormsFolder(m_formsFolder);
    // Takes its paths from this object, so the folders must be resolved first. Each Preserve call
    // comes before the load of the matching file, because that load creates the file from its
    // default when it does not exist.
    CConfigCarryOver carryOver(CConfigCarryOver::PathsOf(*this));
    carryOver.PreserveAppConfiguration();
    if (!LoadAppSettingsFile())
        return DisplayError(L"Failure loading app.ini file.");
    carryOver.PreserveUserConfiguration();
    m_previousVersion = carryOver.PreviousVersion();
    if (!LoadUserSettingsFile())
        return DisplayError(L"Failure loading user.ini file.");
    // Follows user.ini and precedes the providers, which copy m_locale, and LoadCachedSettings,
    // which picks the default measurement system by locale.
    LoadLocaleSettings();
    InstallCoreFolderProviders();

    // The two template folders end in a slash, so a file name can be appended directly.
    m_examplesTemplateFolder = FileUtil::JoinPath(m_appDataFolder, L"System/Templates/Data/en-US") + L"/";
    LOG_SCOPE(Log::INF, scope, L"ExamplesTemplateFolder  : " + m_examplesTemplateFolder);
    m_templateFolder = FileUtil::JoinPath(m_appDataFolder, L"System/Template") + L"/";

    // Must succeed before the LoadResString and LoadBitmap calls further down.
    if (!LoadResourceLibrary())
        return 0;
    InstallResourcePatternSource();
    LocalizeStyleTables();
    defaultSceneName = LoadResString(127);
    LoadUnitWords();

    systemDriveRoot = L"/";
    documentExtension = L".vqs";
    documentExtensionM = documentExtension + L"m";
    helpFile = FileUtil::JoinPath(m_localeFolder, L"Help.chm");
    // The fallback is not tested for existence, so helpFile can name a file that is not there.
    if (!FileUtil::FileExists(helpFile))
        helpFile = FileUtil::JoinPath(m_defaultLocaleFolder, L"Help.chm");
    LoadDocumentLaunchers();
    if (utsname u{}; ::uname(&u) == 0) {
        unsigned major = 0, minor = 0;
        // One parsed number is enough: "6.8.0-31-generic" gives 6 and 8, and a release with no
        // minor part leaves the minor number at 0. If nothing parses, both members keep their
        // earlier values.
        if (std::sscanf(u.release, "%u.%u", &major, &minor) >= 1) {
            osMajorVersion = major;
            osMinorVersion = minor;
        }
    }
    LoadSpinnerImageList();

    CSettingsMgr& s = Settings();
    coordinateMax = s.GetProfileIntW(L"GDI", L"CoordinateMax", 16777216);
    coordinateBound = 0x1FFFFFFF;
    // The two defaults agree with each other: 762 / 2500 = 0.3048, the length of a foot in metres.
    // Changing one without the other makes feet and metres drift apart.
    luPerFoot = s.GetProfileIntW(L"GDI", L"LuPerFoot", 762);
    luPerMeter = s.GetProfileIntW(L"GDI", L"LuPerMeter", 2500);
    // A COLORREF is laid out as 0x00BBGGRR, so 0xF7DEDE is blue F7, green DE, red DE: a pale blue,
    // not a pink.
    cmdSliderColor = COLORREF(s.GetProfileIntW(L"Colors", L"BgCmdSlider", 0xF7DEDE));
    uint8_t tile[8] = {};
    const std::optional<Dib> pattern =
        m_resourceLibrary ? Dib::Decode(m_resourceLibrary->LoadBitmap(109)) : std::nullopt;
    if (pattern && PatternRows(*pattern, tile)) {
        // -1 stands for "no colour set" and selects the two-colour 8-row tile taken from the
        // bitmap; another value is used as a solid colour.
        const int background = s.GetProfileIntW(L"Colors", L"IconBackground", -1);
        if (background == -1)
            m_iconBackgroundBrush->CreateMonoPatternBrush(tile, 109);
        else
            m_iconBackgroundBrush->CreateSolidBrush(COLORREF(background));
    } else {
        m_iconBackgroundBrush->CreateSolidBrush(0xC0DCC0);
    }
    m_cmdSliderBrush->CreateSolidBrush(cmdSliderColor);
    gridColor = 0xF0F0F0;

    // Comes before LoadCachedSettings, which reads the measurement system setting.
    s.InitMeasurementSystem();
    LoadCachedSettings();

    techSupportText = GetOptionText(L"TechSupport");
    // Text from the options wins; the resource string fills in when there is none.
    if (techSupportText.empty())
        techSupportText = LoadResString(5441);
    offscreenDraw = s.GetProfileIntW(L"Visual", L"OffscreenDraw", 0) == 1 ? 1 : 0;
    LoadNumberFormat();
    LoadCheckBoxBitmaps();
    typeFaceUI = s.GetProfileStringW(L"Fonts", L"TypeFaceUI", L"Arial");
    typeFaceShapes = s.GetProfileStringW(L"Fonts", L"TypeFaceShapes", L"Arial");
    // Starts from the stock GUI font so that the fields not set here keep usable values. Weight,
    // face and height are then replaced.
    LOGFONTW lf{};
    if (const CFont* gui = GetStockFont(DEFAULT_GUI_FONT))
        gui->GetLogFont(&lf);
    lf.lfWeight = FW_NORMAL;
    lf.SetFaceName(L"Segoe UI");
    const int points[kUiFontCount] = {8, 9, 6, 8, 11};
    const int64_t pixelsPerInch = GetDisplayLogPixelsY();
    // The negative height asks for a character height instead of a cell height. Doubling and
    // adding 72 before dividing by 144 rounds to the nearest pixel: 8 points at 96 pixels per inch
    // is (1536 + 72) / 144 = 11, where the exact value is 10.67.
    for (int i = 0; i < kUiFontCount; ++i) {
        // MulDiv: rounded half away from zero.
        lf.lfHeight = -LONG((points[i] * pixelsPerInch * 2 + 72) / 144);
        m_uiFonts[i]->CreateFontIndirectW(&lf);
    }
    // Reads typeFaceShapes, hyphen, coordinateMax and the layout direction, so it must come after
    // all of them are set.
    InstallShapeEnvironment();

    FileUtil::EnsureDir(m_userDataFolder);
    // Read once here, so the first property bar opens from the cache.
    GetPropBarDefinition();
    // From here on the destructor may clean up temporary files.
    m_created = true;
    return 1;
}

// Loads the two check box images if they are there. Either may be absent: its slot then stays
// null, and Create goes on without an error.
void CGlobalsMgr::LoadCheckBoxBitmaps()
{
    if (m_imgFolder.empty())
        return;
    const wchar_t* names[] = {L"chk1sm.bmp", L"chk2sm.bmp"};
    for (int i = 0; i < 2; ++i) {
        const fs::path path = GlobalsPath(FileUtil::JoinPath(m_imgFolder, names[i]));
        std::error_code ec;
        if (!fs::is_regular_file(path, ec))
            continue;
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in || bytes.empty())
            continue;
        // The rectangle gives 16 units each way, with the top edge above the bottom one.
        m_checkBoxBitmaps[i] = std::make_unique<kBM>(WorldRect{0, 16, 16, 0}, bytes);
        m_checkBoxBitmaps[i]->Exec_FlagSet(1, kBM::IconBorderDraw, false);
    }
}

// Gives null for an index other than 0 or 1, and also when the image was not loaded, so callers
// must test the result. The bitmap stays owned by this object.
const kBM* CGlobalsMgr::GetCheckBoxBitmap(int index) const
{
    return index == 0 || index == 1 ? m_checkBoxBitmaps[index].get() : nullptr;
}

// Copies settings into plain members so that drawing code need not look them up. It can run again
// after a change of settings, so whatever it creates must first release what an earlier run left.
void CGlobalsMgr::LoadCachedSettings()
{
    CSettingsMgr& s = Settings();
    // Dropped with each load, so that a definition built from older settings is not kept; Create
    // fills it again at its end.
    m_propertyBarXml.clear();
    // The setting is consulted only while the member is non-zero, so a zero set earlier survives a
    // reload.
    if (userInterface)
        userInterface = s.GetProfileIntW(L"Visual", L"MessageDisplay", 1) != 0 ? 1 : 0;
    // Without a stored choice, en-US gets 0 and other locales get 1.
    measurementSystem = s.GetProfileIntW(L"User", L"MeasurementSystem", GetUserLocale() == L"en-US" ? 0 : 1);
    uomUsLinear = s.GetProfileIntW(L"WorldSettings", L"UomUsLinear", 0);
    uomMetricLinear = s.GetProfileIntW(L"WorldSettings", L"UomMetricLinear", 0);
    // The current value is the default, so an absent key changes nothing unless it is out of
    // range. Results are held to 3 to 5: a stored 9 becomes 5.
    handleRadius = std::clamp(s.GetProfileIntW(L"Visual", L"HandleRadius", handleRadius), 3, 5);
    SetHandleRadius(handleRadius);
    lockGrid = s.GetProfileIntW(L"Visual", L"LockGrid", 0);
    squareGridDim = s.GetProfileIntW(L"Visual", L"SquareGridDim", 2);

    // Only the first character counts, and an empty string falls back to '-', so hyphen is not
    // left unset.
    std::wstring h = GetLocalizedString(L"SpecialChars", L"Hyphen", L"-");
    hyphen = h.empty() ? L'-' : h[0];
    // Publishes the new character to the callback set by InstallShapeEnvironment, without
    // installing it again. Relaxed order is enough because no other data depends on the value.
    g_shapeHyphen.store(hyphen, std::memory_order_relaxed);
    LoadImageExportTables();

    // The defaults are COLORREF values with blue in the high byte: 0x336699 is red 99, green 66,
    // blue 33, a brown, and 0xE1FFFF is a pale yellow.
    formItemColors.fgPrompt = COLORREF(s.GetProfileIntW(L"Colors", L"FormItemFgPrompt", 0x336699));
    formItemColors.bgActive = COLORREF(s.GetProfileIntW(L"Colors", L"FormItemBgActive", 0xE1FFFF));
    formItemColors.bgRequiredNo = COLORREF(s.GetProfileIntW(L"Colors", L"FormItemBgRequiredNo", 0xF0F0F0));
    formItemColors.bgRequiredYes = COLORREF(s.GetProfileIntW(L"Colors", L"FormItemBgRequiredYes", 0xF0F0F0));
    formItemColors.bgValidationErr = COLORREF(s.GetProfileIntW(L"Colors", L"FormItemBgValidationErr", 0xCC99FF));
    formItemColors.bgIfInvalidWarning =
        COLORREF(s.GetProfileIntW(L"Colors", L"FormItemBgIfInvalidWarning", 0xF0F0F0));
    formItemColors.bgIfInvalidError = COLORREF(s.GetProfileIntW(L"Colors", L"FormItemBgIfInvalidError", 0x99FFFF));
    formItemColors.bgRequiredForSave =
        COLORREF(s.GetProfileIntW(L"Colors", L"FormItemBgRequiredForSave", 0x99FFFF));

    // The position in this array is the index into m_formItemBrushes, so the order must match what
    // the users of the brushes expect.
    const COLORREF backgrounds[kFormItemBrushCount] = {
        formItemColors.bgActive,           formItemColors.bgRequiredNo,     formItemColors.bgRequiredYes,
        formItemColors.bgValidationErr,    formItemColors.bgIfInvalidWarning, formItemColors.bgIfInvalidError,
        formItemColors.bgRequiredForSave};
    for (int i = 0; i < kFormItemBrushCount; ++i) {
        // On a reload the brush still holds its previous object, which is released before a new
        // one is made.
        m_formItemBrushes[i]->DeleteObject();
        m_formItemBrushes[i]->CreateSolidBrush(backgrounds[i]);
    }

    tempLifetimeShort = s.GetProfileTimeSpan(L"TempFiles", L"LifetimeMinutes", 300);
    tempLifetimeMedium = s.GetProfileTimeSpan(L"TempFiles", L"LifetimeHours", 14400);
    tempLifetimeLong = s.GetProfileTimeSpan(L"TempFiles", L"LifetimeDays", 172800);
    // The drawing and resampling modules keep their own copy of the lifetime, so it is handed over
    // on each load.
    kStrmWrapDrawing::SetShellTempLifetime(tempLifetimeMedium);
    SetResampleTempLifetime(tempLifetimeMedium);
    InstallDrawingScaleEnvironment();
}

void CGlobalsMgr::InstallShapeEnvironment()
{
    CSettingsMgr& s = Settings();
    // Begins with the current environment so that members set elsewhere survive.
    SdcEnvironment env = SDC::Environment();
    // The face name is copied into the callback, so it does not reach back into this object. A
    // later change of typeFaceShapes needs a new call of this method.
    env.defaultFace = [face = typeFaceShapes] { return face; };
    env.rightToLeft = m_layoutRTL;
    SDC::SetEnvironment(std::move(env));
    g_shapeHyphen.store(hyphen, std::memory_order_relaxed);
    // Reads the atomic at each call, so line breaking on any thread follows the hyphen of the
    // latest settings load.
    SetTextBreakHyphen([] { return g_shapeHyphen.load(std::memory_order_relaxed); });
    kCmdSettings& cmd = CmdSettings();
    // A limit that is not positive would re-centre and shrink every drawing.
    cmd.coordinateMax = coordinateMax > 1 ? coordinateMax : kCmdSettings{}.coordinateMax;
    cmd.textZoom = s.GetProfileIntW(L"Visual", L"TextZoom", 1) != 0;
    cmd.fitToPage = s.GetProfileIntW(L"Print", L"FitToPage", 1) != 0;
    // Tells the destructor that there are callbacks to withdraw.
    m_shapeEnvironment = true;
}

// ---- folders -------------------------------------------------------------------------

std::wstring CGlobalsMgr::ResolveInstallFolder()
{
    std::wstring folder = FileUtil::GetInstallFolder();
    while (folder.size() > 1 && folder.back() == L'/')
        folder.pop_back();
    return folder;
}

// VISTREL_DATA_DIR wins when it holds an absolute path; otherwise the shared data folder is used.
// The folder name is a literal of its own, equal to what GetProductFolderName returns, so the two
// must be changed together.
std::wstring CGlobalsMgr::ResolveAppDataFolder()
{
    std::wstring folder = EnvFolder("VISTREL_DATA_DIR");
    if (!folder.empty())
        return folder;
    return FileUtil::GetCommonAppDataFolder() + L"/Vistrel 8.1";
}

std::wstring CGlobalsMgr::ResolveUserDataFolder()
{
    std::wstring folder = FileUtil::GetAppDataProductFolder();
    while (folder.size() > 1 && folder.back() == L'/')
        folder.pop_back();
    return folder;
}

// Fills in the paths that the settings files, carry-over and formsets depend on. Shipped content
// comes from the install folder by a case-blind search, while files the program writes lie in the
// data folders under their exact names. Only a data folder that cannot be created is fatal.
bool CGlobalsMgr::InitProgramResourceFolders()
{
    constexpr const char* scope = "CGlobalsMgr::InitProgramResourceFolders";
    m_installFolder = ResolveInstallFolder();
    m_userDataFolder = ResolveUserDataFolder();
    m_appDataFolder = ResolveAppDataFolder();
    if (!FileUtil::EnsureDir(m_appDataFolder))
        return false;

    LOG_SCOPE(Log::INF, scope, L"AppInstallFolder : " + m_installFolder);
    LOG_SCOPE(Log::INF, scope, L"AppDataFolder\t : " + m_appDataFolder);
    LOG_SCOPE(Log::INF, scope, L"UserDataFolder   : " + m_userDataFolder);

    m_localesFolder = ShippedPath(m_installFolder, L"Locales");
    m_systemFolder = ShippedPath(m_installFolder, L"System");
    m_symbolsFolder = ShippedPath(m_installFolder, L"Symbols");
    m_imgFolder = ShippedPath(m_installFolder, L"Img");
    m_formsFolder = ShippedPath(m_installFolder, L"Forms");
    m_templatesDbFolder = FileUtil::JoinPath(m_appDataFolder, L"System/Templates/DB");
    m_optionsFilePath = ShippedPath(m_installFolder, L"options.dat");
    m_appIniPath = FileUtil::JoinPath(m_appDataFolder, L"app.ini");

    m_utilFolder = FileUtil::JoinPath(m_appDataFolder, L"Util");
    if (!FileUtil::EnsureDir(m_utilFolder)) {
        LOG_SCOPE(Log::INF, scope, L"Unable to create directory: " + m_utilFolder);
        // An empty path marks the folder as unavailable, and CleanupPowerPointTempFiles then does
        // nothing.
        m_utilFolder.clear();
    }

    m_userIniPath = FileUtil::JoinPath(m_userDataFolder, L"user.ini");
    m_appDefaultIniPath = FileUtil::JoinPath(m_appDataFolder, L"app.default.ini");
    m_userDefaultIniPath = FileUtil::JoinPath(m_appDataFolder, L"user.default.ini");
    m_symbolCollectionConfigPath = FileUtil::JoinPath(m_userDataFolder, L"SymbolCollectionConfig.xml");
    m_symbolFavoritesPath = FileUtil::JoinPath(m_userDataFolder, L"SymbolFavorites.xml");
    return true;
}

// A default file in the application data folder takes precedence over the one shipped in System.
// Before the folders are resolved the result is empty.
std::wstring CGlobalsMgr::GetAppDefaultIniPath() const
{
    if (m_appDefaultIniPath.empty() || FileUtil::IsFile(m_appDefaultIniPath))
        return m_appDefaultIniPath;
    return ShippedPath(m_systemFolder, L"app.default.ini");
}

std::wstring CGlobalsMgr::GetUserDefaultIniPath() const
{
    if (m_userDefaultIniPath.empty() || FileUtil::IsFile(m_userDefaultIniPath))
        return m_userDefaultIniPath;
    return ShippedPath(m_systemFolder, L"user.default.ini");
}

// Empty until the user-data folder is known, so that no relative "registry.ini" is produced.
std::wstring CGlobalsMgr::GetRecentFoldersStorePath() const
{
    return m_userDataFolder.empty() ? std::wstring() : FileUtil::JoinPath(m_userDataFolder, L"registry.ini");
}

// ---- settings files ------------------------------------------------------------------

int CGlobalsMgr::LoadAppSettingsFile()
{
    return LoadSettingsFile(false);
}

int CGlobalsMgr::LoadUserSettingsFile()
{
    return LoadSettingsFile(true);
}

namespace {

// A settings file that a failed first-run copy left behind: empty (blanks and marks
// only) or the first part of its default file.
bool IsEmptyOrCutCopy(const std::wstring& ini, const std::wstring& def)
{
    std::string bytes, defBytes;
    std::wstring reason;
    // A file that cannot be read is not judged damaged, so it is not replaced.
    if (!FileUtil::ReadSmallFile(ini, bytes, reason))
        return false;
    std::string_view text(bytes);
    // Strips UTF-8 byte order marks, even repeated ones, so a file holding nothing else counts as
    // empty.
    while (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.remove_prefix(3);
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return true;
    // The file must be strictly shorter than the default and match it byte for byte: the first 512
    // bytes of a 900-byte default count as a cut copy, but one edited byte within them keeps the
    // file. An unreadable default also keeps it.
    return FileUtil::ReadSmallFile(def, defBytes, reason) && bytes.size() < defBytes.size() &&
           defBytes.compare(0, bytes.size(), bytes) == 0;
}

// Copies def to ini with [PreserveSettings] Source and BuildVer added, through a file
// beside ini that is renamed into place only when complete.
bool CreateFromDefault(const std::wstring& def, const std::wstring& ini, const std::wstring& buildVersion,
                       std::wstring& error)
{
    // The process id keeps the names of two programs apart, and staying in the same folder lets
    // rename replace ini in a single step.
    const std::wstring aside = ini + L".new-" + std::to_wstring(::getpid());
    // The chain stops at the first failure. If writing a profile string fails, error may still be
    // empty, which is why the caller tests it before logging.
    bool ok = FileUtil::CopyFileW(def, aside, error) &&
              WritePrivateProfileStringW(L"PreserveSettings", L"Source", def, aside) &&
              WritePrivateProfileStringW(L"PreserveSettings", L"BuildVer", buildVersion, aside);
    if (ok && ::rename(Unicode::ToUtf8(aside).c_str(), Unicode::ToUtf8(ini).c_str()) != 0) {
        error = FileUtil::SystemErrorText(errno);
        ok = false;
    }
    // A partly written file is removed; ini itself has not been touched at this point.
    if (!ok) {
        std::error_code ec;
        fs::remove(GlobalsPath(aside), ec);
    }
    return ok;
}

} // namespace

// Loads one of the two settings files into its store, first creating it from the default if it is
// absent or damaged. Returns 1 on success and 0 on failure; causes go to the log, and Create shows
// the message.
int CGlobalsMgr::LoadSettingsFile(bool user)
{
    const char* scope = user ? "CGlobalsMgr::LoadUserSettingsFile" : "CGlobalsMgr::LoadAppSettingsFile";
    const std::wstring& ini = user ? m_userIniPath : m_appIniPath;
    const std::wstring def = user ? GetUserDefaultIniPath() : GetAppDefaultIniPath();
    CSettingsMgr* store = user ? m_userSettings : m_appSettings;
    // Programs starting together create, read and merge each file one at a time (the
    // lock file lies beside it, so its folder must be there first).
    FileUtil::EnsureDir(FileUtil::GetParentPath(ini));
    // Held until the method returns, so the check, the creation and the load form one step for
    // programs that take the same lock.
    FileUtil::FileLock lock(ini);
    bool isNew = false;
    bool exists = FileUtil::FileExists(ini);
    // From here a damaged file is handled like an absent one, and the rename in CreateFromDefault
    // replaces it.
    if (exists && IsEmptyOrCutCopy(ini, def)) {
        LOG_SCOPE(Log::WRN, scope, L"Settings file is empty or truncated and is rebuilt from its default: " + ini);
        exists = false;
    }
    if (!exists) {
        LOG_SCOPE(Log::INF, scope,
                  (user ? L"Loading user settings from user default: " : L"Loading app settings from application default: ") + def);
        if (!FileUtil::FileExists(def)) {
            LOG_SCOPE(Log::ERR, scope,
                      user ? L"Error finding user.default.ini to be used as a default user.ini."
                           : L"Error finding app.default.ini to be used as a default app.ini.");
            return 0;
        }
        std::wstring error;
        if (!CreateFromDefault(def, ini, m_buildVersion, error)) {
            if (!error.empty())
                LOG_SCOPE(Log::ERR, scope, error);  // the cause, on a line of its own
            LOG_SCOPE(Log::ERR, scope,
                      (user ? L"Error copying user default settings file: " : L"Error copying application default settings file: ") + def);
            LOG_SCOPE(Log::ERR, scope, L"Error reading program configuration file: " + ini);
            return 0;
        }
        isNew = true;
    }
    if (user)
        LOG_SCOPE(Log::INF, scope, L"Setting WinAppIni file to: " + ini);
    // A store that was not attached ends here too, with the same log line as a file that does not
    // parse.
    if (!store || !store->LoadPropertyTree(ini)) {
        LOG_SCOPE(Log::ERR, scope, L"Error parsing program configuration file: " + ini);
        return 0;
    }
    if (isNew) {
        // The new file holds them already; the store has them too, so the exit write keeps them.
        store->WriteProfileStringW(L"PreserveSettings", L"Source", def);
        store->WriteProfileStringW(L"PreserveSettings", L"BuildVer", m_buildVersion);
    }
    return 1;
}

// ---- temporary files -----------------------------------------------------------------

namespace {
// Last-write time of an entry (a link itself, never its target) in seconds since the
// epoch, or nothing when unreadable.
std::optional<int64_t> WrittenSeconds(const fs::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return int64_t(st.st_mtime);
}

// Another process holds the file under an exclusive lock: deleting it is a sharing
// violation, as where deletion honours open files.
bool HeldExclusively(const fs::path& path)
{
    // O_NONBLOCK keeps the open from waiting on a named pipe, and O_NOFOLLOW makes it fail on a
    // link. A file that cannot be opened counts as not held, and the deletion itself then decides.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // A shared, non-blocking request fails with EWOULDBLOCK only against an exclusive lock, so
    // shared locks of other readers do not count. errno is read before close can change it, and
    // close gives up a lock obtained here.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace

// Only the user-data folder: [Folders] AppData names where temporary files are made, but
// a settings value never chooses a folder in which the program deletes.
void CGlobalsMgr::DeleteExpiredTempFiles()
{
    constexpr const char* scope = "CGlobalsMgr::DeleteExpiredTempFiles";
    const std::wstring folder = m_userDataFolder;
    if (folder.empty())
        return;
    const int64_t now = int64_t(std::time(nullptr));
    std::error_code ec;
    // Entries are collected first and removed afterwards, so the folder does not change while it
    // is being listed.
    std::vector<fs::path> expired;
    for (fs::directory_iterator it(GlobalsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.rfind("tmp", 0) != 0)
            continue;
        std::optional<int64_t> writtenAt = WrittenSeconds(it->path());
        if (!writtenAt)
            continue;
        const int64_t written = *writtenAt;
        int64_t age = now - written;
        // 172800 seconds is two days. This limit applies whatever the name says, so a stamp in the
        // name can shorten a lifetime but not extend it. A write time in the future gives a
        // negative age and is not expired by this test.
        bool isExpired = age >= 172800;
        if (!isExpired) {
            // The stamp is the text between the first two '!' marks, or up to the end of the name
            // if there is no second one. It must be six characters long: days, hours and minutes,
            // two each.
            size_t a = name.find('!');
            size_t b = a == std::string::npos ? std::string::npos : name.find('!', a + 1);
            std::string stamp = a == std::string::npos ? std::string()
                                : name.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
            if (stamp.size() == 6) {
                auto field = [&stamp](size_t at) { return int64_t(std::atoi(stamp.substr(at, 2).c_str())); };
                // For "tmp!000430!x" this is ((0 * 24 + 4) * 60 + 30) * 60 = 16200 seconds, so the
                // file expires once more than four and a half hours have passed since it was
                // written.
                int64_t lifetime = ((field(0) * 24 + field(2)) * 60 + field(4)) * 60;
                isExpired = written + lifetime < now;
            }
        }
        if (isExpired)
            expired.push_back(it->path());
    }
    for (const auto& p : expired) {
        // A file in use is left alone; a later exit finds it again.
        if (HeldExclusively(p))
            continue;
        // Links are removed as links; nothing outside the folder is reached.
        std::vector<std::wstring> removed;
        FileUtil::RemoveTreeNoFollow(GlobalsFromPath(p), &removed);
        for (const auto& r : removed)
            LOG_SCOPE(Log::INF, scope, L"Removed expired temporary file: " + r);
    }
}

// Removes old presentation control and log files from the Util folder. It works apart from
// DeleteExpiredTempFiles, with another folder, a fixed age and plain files or links only.
void CGlobalsMgr::CleanupPowerPointTempFiles()
{
    std::wstring folder = m_utilFolder;
    // Unlike the other trimming loops, this one also reduces "/" to nothing, so the root folder is
    // refused by the test that follows.
    while (!folder.empty() && (folder.back() == L'/' || folder.back() == L'\\'))
        folder.pop_back();
    if (folder.empty())
        return;
    const int64_t now = int64_t(std::time(nullptr));
    struct Pattern {
        const char* prefix;
        const char* suffix;
    };
    // No name can match both rows, as "tmp_tmp_" does not begin with "tmp_PowerPoint". The prefix
    // must match in case; the suffix need not.
    const Pattern patterns[] = {{"tmp_PowerPointControlFile", ".ini"}, {"tmp_tmp_PowerPointControlFile", ".log"}};
    for (const auto& pattern : patterns) {
        std::error_code ec;
        for (fs::directory_iterator it(GlobalsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            std::string suffix = pattern.suffix;
            if (name.rfind(pattern.prefix, 0) != 0 || name.size() < suffix.size() ||
                !GlobalUtil::EqualsNoCase(Unicode::FromUtf8(name.substr(name.size() - suffix.size())),
                                          Unicode::FromUtf8(suffix)))
                continue;
            std::error_code tec;
            // symlink_status looks at the entry itself, so a link to a directory is not skipped
            // here, and remove then deletes just the link.
            if (it->symlink_status(tec).type() == fs::file_type::directory)
                continue;
            std::optional<int64_t> written = WrittenSeconds(it->path());
            // The division drops the remainder, so only full days count: at 2 days and 23 hours
            // the result is 2 and the file stays.
            if (!written || (now - *written) / 86400 < 3)
                continue;
            if (HeldExclusively(it->path()))
                continue; // a sharing violation, not logged
            std::error_code dec;
            if (fs::remove(it->path(), dec))
                LOG_SCOPE(Log::INF, "CGlobalsMgr::CleanupPowerPointTempFiles",
                          L"Removed expired presentation file: " + GlobalsFromPath(it->path()));
            else if (dec) {
                int code = dec.value();
                // A file that has already gone, is busy or may not be deleted is an ordinary case
                // at exit and is passed over without a warning.
                if (code != ENOENT && code != EACCES && code != EPERM && code != EBUSY)
                    LOG_SCOPE(Log::WRN, "CGlobalsMgr::CleanupPowerPointTempFiles",
                              L"CleanupPowerPointTempArtifactsOnExit: DeleteFile failed err=" +
                                  std::to_wstring(code) + L" path=" + GlobalsFromPath(it->path()));
            }
        }
    }
}
