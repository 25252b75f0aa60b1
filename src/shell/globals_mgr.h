#pragma once
// CGlobalsMgr: the process-wide globals of the program: product identity, folders and
// files, settings files, the resource library of the user's locale, localized strings,
// cached settings, application-wide flags and the temporary-file clean-up at exit.
// Exactly one lives in the application object. Fonts, brushes, cursors, image lists and
// clipboard formats belong to the windowing layer and are not held here.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings_mgr.h"
#include "platform/resources/dib.h"
#include "platform/win32/win_types.h"
#include "platform/xml/xml_cursor.h"
#include "shell/formsets.h"
#include "shell/tables.h"
#include "core/version_info.h"

class CAppCommon;
class CBrush;
class CFont;
class CDossekDoc;
class kBM;
class kDrawing;
class kWrkBk;
class ResourceLibrary;

class CGlobalsMgr {
public:
    CGlobalsMgr();
    ~CGlobalsMgr();
    CGlobalsMgr(const CGlobalsMgr&) = delete;
    CGlobalsMgr& operator=(const CGlobalsMgr&) = delete;

    // The application whose message boxes and settings stores this object uses.
    void Attach(CAppCommon* app, CSettingsMgr* appSettings, CSettingsMgr* userSettings);

    // 1 when the globals are ready, 0 on failure (the caller ends the process).
    int Create();
    bool IsCreated() const { return m_created; }
    void LoadCachedSettings();
    // The cached measurement system (1 metric) and linear unit styles, taking effect at
    // once in the drawing scale.
    void SetMeasurementUnits(int32_t system, int32_t usLinear, int32_t metricLinear);
    // The major alone for versions below 6.5 ("5", "6"), else "major.minor" ("6.5", "8.1").
    static std::wstring GetInstallVersionText(const CVersionInfo& version);

    // ---- product identity ---------------------------------------------------
    const std::wstring& GetProductName() const { return m_productName; }
    const std::wstring& GetProductNameForEdition() const { return m_productNameEdition; }
    const std::wstring& GetProductAcronym() const { return m_productAcronym; }
    const std::wstring& GetMajorVersion() const { return m_majorVersion; }
    const std::wstring& GetMinorVersion() const { return m_minorVersion; }
    const std::wstring& GetBuildVersion() const { return m_buildVersion; }
    // "Vistrel 8.1": the name of the version's data folders.
    std::wstring GetProductFolderName() const;
    const CVersionInfo* GetAppVersion() const { return m_appVersion; }
    CVersionInfo& GetPreviousVersion() { return m_previousVersion; }

    // ---- folders and files --------------------------------------------------
    bool InitProgramResourceFolders();
    // The three roots as resolved now (environment overrides included), before and
    // independent of InitProgramResourceFolders.
    static std::wstring ResolveInstallFolder();
    static std::wstring ResolveAppDataFolder();
    static std::wstring ResolveUserDataFolder();

    const std::wstring& GetAppInstallFolder() const { return m_installFolder; }
    const std::wstring& GetAppDataFolder() const { return m_appDataFolder; }
    const std::wstring& GetUserDataFolder() const { return m_userDataFolder; }
    const std::wstring& GetSystemFolder() const { return m_systemFolder; }
    const std::wstring& GetLocalesFolder() const { return m_localesFolder; }
    const std::wstring& GetSymbolsFolder() const { return m_symbolsFolder; }
    const std::wstring& GetImgFolder() const { return m_imgFolder; }
    const std::wstring& GetFormsFolder() const { return m_formsFolder; }
    const std::wstring& GetOptionsFilePath() const { return m_optionsFilePath; }
    const std::wstring& GetAppIniPath() const { return m_appIniPath; }
    const std::wstring& GetUserIniPath() const { return m_userIniPath; }
    // The default settings files: in the application-data folder when one was placed
    // there, else the one shipped in the install folder's System folder.
    std::wstring GetAppDefaultIniPath() const;
    std::wstring GetUserDefaultIniPath() const;
    const std::wstring& GetUtilFolder() const { return m_utilFolder; }
    const std::wstring& GetTemplatesDBFolder() const { return m_templatesDbFolder; }
    const std::wstring& GetSymbolCollectionConfigPath() const { return m_symbolCollectionConfigPath; }
    const std::wstring& GetSymbolFavoritesPath() const { return m_symbolFavoritesPath; }
    const std::wstring& GetTemplateFolder() const { return m_templateFolder; }
    const std::wstring& GetExamplesTemplateFolder() const { return m_examplesTemplateFolder; }
    // The recent-folders store of the user (Part of the registry stand-in).
    std::wstring GetRecentFoldersStorePath() const;

    // ---- settings files -----------------------------------------------------
    // Finds, creates (from the default file, with [PreserveSettings] Source and BuildVer,
    // written aside and renamed) and loads the settings file, under a lock beside it that
    // other programs starting at the same time wait for. An empty file, or one that holds
    // only the first part of its default, is rebuilt with a WRN line. 1 on success.
    int LoadAppSettingsFile();
    int LoadUserSettingsFile();

    // ---- locale and resource library -----------------------------------------
    std::wstring GetUserLocale();
    void LoadInstalledLocales();
    void LoadLocaleSettings();
    std::wstring GetResourceLibraryPath(const std::wstring& locale) const;
    std::wstring GetLocalizedStringsPath(const std::wstring& locale) const;
    // The [Locale] Name of the locale's strings file (at most 260 characters); the code
    // itself when the file gives none.
    std::wstring GetLocaleDisplayName(const std::wstring& locale) const;
    bool LoadResourceLibrary();
    void InstallCoreFolderProviders();
    void FreeResourceLibrary();
    void LoadUnitWords();
    // The spinner's 32 x 32 frames cut from bitmap 248 of the resource library, black
    // pixels transparent; empty (an ERR line logged) when the bitmap is missing or unusable.
    void LoadSpinnerImageList();
    std::wstring GetLocalizedString(const std::wstring& section, const std::wstring& key,
                                    std::wstring def) const;
    static std::wstring ReadLocalizedString(const std::wstring& localeFile, const std::wstring& defaultFile,
                                            const std::wstring& section, const std::wstring& key, std::wstring def);

    const std::vector<std::wstring>& GetInstalledLocales() const { return m_installedLocales; }
    const std::wstring& GetLocale() const { return m_locale; }
    const std::wstring& GetLocaleFolder() const { return m_localeFolder; }
    const std::wstring& GetDefaultLocaleFolder() const { return m_defaultLocaleFolder; }
    const ResourceLibrary* GetResourceLibrary() const { return m_resourceLibrary; }
    const std::wstring& GetLocalizedStringsFile() const { return m_localizedStringsFile; }
    const std::wstring& GetDefaultLocalizedStringsFile() const { return m_defaultLocalizedStringsFile; }
    bool IsLayoutRTL() const { return m_layoutRTL; }
    const kWorldUnitList& GetUnitWords() const { return m_unitWords; }
    const std::vector<std::wstring>& GetPointWords() const { return m_pointWords; }
    const std::vector<Dib>& GetSpinnerImageList() const { return m_spinnerImages; }
    // The toolkit's own translated texts for the locale (a message catalog in the locale
    // folder), empty for the locales the toolkit keeps in English; whether it exists is
    // the toolkit's business.
    const std::wstring& GetToolkitResourceFile() const { return m_toolkitResourceFile; }

    // ---- temporary files ------------------------------------------------------
    // Expired "tmp" entries of the user-data folder (never of [Folders] AppData); links
    // are removed as links, never followed; each removed path is logged at INF.
    void DeleteExpiredTempFiles();
    // Presentation control files and generator logs of the Util folder, 3 days old.
    void CleanupPowerPointTempFiles();

    // ---- installed formsets and formset masters ---------------------------------
    CFormsetRegistry& GetFormsets() { return m_formsets; }
    void LoadFormsets() { m_formsets.LoadFormsets(); }
    void ClearFormsets() { m_formsets.ClearFormsets(); }
    // The case's formset master (owned here until the next clear); null when none.
    CDossekDoc* GetFormsetMaster(CDossekDoc& doc, bool embeddedOnly);
    std::wstring GetFormsetMasterProperty(CDossekDoc& doc, uint16_t id);
    std::wstring GetFormsetMasterSetting(CDossekDoc& doc, const std::wstring& name);
    // Copies owned by the caller; null when the master has no such form or group.
    std::unique_ptr<kDrawing> CloneFormsetMasterForm(CDossekDoc& doc, const std::wstring& formName);
    std::unique_ptr<kWrkBk> CloneFormsetMasterFormGroup(CDossekDoc& doc, const std::wstring& group);

    // ---- system, edit and dynamic tables ------------------------------------------
    // The case-document layer installs what the tables read of a document.
    void SetTableDocumentHooks(TableDocumentHooks hooks) { m_tableHooks = std::move(hooks); }
    // Where the loaded tables' schema goes (the windowing layer's clipboard).
    void SetClipboardTextWriter(std::function<void(const std::wstring&)> writer) { m_clipboardWriter = std::move(writer); }
    // Shows (true) and restores (false) the wait cursor; installed by the windowing
    // layer. The property-bar definition is localised under it in interactive runs.
    void SetWaitCursor(std::function<void(bool)> show) { m_waitCursor = std::move(show); }
    CSystemTables& GetSystemTables() { return m_systemTables; }

    kResult GetEditTableByName(const kParentResources& context, std::wstring name, const kEditTable*& table);
    kResult GetSystemTableByName(const std::wstring& name, const kEditTable*& table);
    kResult GetSystemTableByProperty(int propertyId, const kEditTable*& table);
    kResult GetDynamicTableByName(const kParentResources& context, const std::wstring& name,
                                  const kEditTable*& table);
    kResult ResolveIndirectTableName(const kParentResources& context, const std::wstring& name,
                                     std::wstring& resolved);
    void LoadFormsetTables(const kParentResources& context);
    void ClearFormsetTables();
    const EditTableMap& GetFormsetTables() const { return m_formsetTables; }
    const std::wstring& GetFormsetTablesFormsetName() const { return m_formsetTablesName; }
    // Positions the editing rules inside the ruleset of that name.
    kResult GetEditingRule(const kParentResources& context, const std::wstring& ruleset, XmlCursor*& rules);
    std::wstring GetPropertyDisplayName(uint16_t id) const;
    void CopyFormsetTablesAsXsd();
    std::wstring GetProgramSubfolder(int kind) const;

    // ---- property bar definition and user-interface texts --------------------------
    // The localized property-bar definition, loaded on first use ([ToolXml] PropBar, or
    // propbar.xml of the System folder); empty when it cannot be loaded.
    std::wstring GetPropBarDefinition();
    void LocalizePropBarDefinition(XmlCursor& doc) const;
    // [UIText] key of the options file, "~" read as a line break.
    std::wstring GetOptionText(const std::wstring& key) const;
    std::wstring GetCreatedUsingText() const;
    static bool LoadStringText(std::wstring& text, uint32_t stringId);

    // ---- first run of a version on the machine ---------------------------------
    // True when this call created the version's marker in the Util folder.
    bool IsFirstRunMachineWide(std::wstring& markerPath);
    bool CopyUtilFiles();
    void CopyPresentationFiles(const std::wstring& source, const std::wstring& target);
    // The marker check and, on a first run, the copy (ERR line when it fails).
    void RunFirstRunCopy();

    // ---- application-wide flags and cached values -------------------------------
    // The default printer setup (a print-setup text), filled at start-up from the user
    // settings or the system's default printer; empty without a printer.
    std::wstring defaultPrintSetup;
    BYTE userInterface = 1; // cleared for a batch run or by [Visual] MessageDisplay 0
    BYTE symbolEditMode = 0;
    BYTE readerMode = 0;
    int32_t exitCode = 0;

    int32_t measurementSystem = 0;
    int32_t uomUsLinear = 0;
    int32_t uomMetricLinear = 0;
    int32_t lockGrid = 0;
    int32_t squareGridDim = 2;
    int64_t tempLifetimeShort = 300;
    int64_t tempLifetimeMedium = 14400;
    int64_t tempLifetimeLong = 172800;
    wchar_t hyphen = L'-';
    int32_t handleRadius = 3;
    BYTE offscreenDraw = 0;
    int32_t coordinateMax = 16777216;
    int32_t coordinateBound = 0x1FFFFFFF;
    int32_t luPerFoot = 762;
    int32_t luPerMeter = 2500;
    COLORREF cmdSliderColor = 0xF7DEDE;
    COLORREF gridColor = 0xF0F0F0;
    std::wstring typeFaceUI = L"Arial";
    std::wstring typeFaceShapes = L"Arial";
    std::wstring documentExtension;
    std::wstring documentExtensionM;
    std::wstring defaultSceneName;
    std::wstring helpFile;
    std::wstring techSupportText;

    struct FormItemColors {
        COLORREF fgPrompt = 0x336699;
        COLORREF bgActive = 0xE1FFFF;
        COLORREF bgRequiredNo = 0xF0F0F0;
        COLORREF bgRequiredYes = 0xF0F0F0;
        COLORREF bgValidationErr = 0xCC99FF;
        COLORREF bgIfInvalidWarning = 0xF0F0F0;
        COLORREF bgIfInvalidError = 0x99FFFF;
        COLORREF bgRequiredForSave = 0x99FFFF;
    } formItemColors;

    uint32_t startTick = 0;

    // The root the system's image lists are read from ("/": there is no system drive).
    std::wstring systemDriveRoot = L"/";

    // The kernel release as the system reports it: "6.8.0-40" gives 6 and 8.
    uint32_t osMajorVersion = 0, osMinorVersion = 0;

    // The check-box pictures "chk1sm.bmp" (0) and "chk2sm.bmp" (1) of the Img folder,
    // 16 x 16 at the origin; null when the file could not be read.
    const kBM* GetCheckBoxBitmap(int index) const;

    // Icon window background: the library's pattern bitmap 109 unless [Colors]
    // IconBackground names a colour; 0xC0DCC0 without the bitmap.
    const CBrush& GetIconBackgroundBrush() const { return *m_iconBackgroundBrush; }
    const CBrush& GetCmdSliderBrush() const { return *m_cmdSliderBrush; }
    // Solid brushes of the form item backgrounds, in the order of FormItemColors
    // (active, not required, required, validation error, warning, error, for save).
    enum { kFormItemBrushCount = 7 };
    const CBrush& GetFormItemBrush(int index) const { return *m_formItemBrushes[index]; }
    // The user-interface fonts: "Segoe UI" at 8, 9, 6, 8 and 11 points on the display,
    // the other attributes from the default GUI font.
    enum { kUiFontCount = 5 };
    const CFont& GetUiFont(int index) const { return *m_uiFonts[index]; }

    // The five documents of the Util folder, for the locale or else en-US, opened with
    // the desktop's default application.
    enum class DocumentKind { UserGuide, QuickStart, TipSheet, ReleaseNotes, Attribution };
    std::wstring userGuide, quickStart, tipSheet, releaseNotes, attribution;
    const std::wstring& GetDocumentLauncher(DocumentKind kind) const;
    bool OpenDocument(DocumentKind kind) const;

    // Whole numbers as the user's locale writes them.
    struct NumberFormat {
        int numDigits = 0;
        int leadingZero = 1;
        int grouping = 3;
        std::wstring decimalSep = L".";
        std::wstring thousandSep = L",";
        int negativeOrder = 1; // "-1"
    } numberFormat;
    void LoadNumberFormat();

    // Image export formats and colour depths with their localized names.
    struct ImageExportFilter {
        uint32_t stringId;
        std::wstring name;     // at most 59 characters
        std::wstring pattern;
        std::wstring mimeType;
    };
    struct ImageColorBits {
        uint32_t stringId;
        std::wstring name;     // at most 29 characters
        int32_t bitsPerPixel;
    };
    std::vector<ImageExportFilter> imageExportFilters;
    std::vector<ImageColorBits> imageColorBits;
    void LoadImageExportTables();

private:
    int LoadSettingsFile(bool user);
    void LoadDocumentLaunchers();
    // Tells the drawing scale the user's settings store, unit words, measurement
    // settings and display resolution, as copies (undone by the destructor).
    void InstallDrawingScaleEnvironment();
    struct ScaleState {
        std::atomic<bool> metric{false};
        std::atomic<int> usStyle{0};
    };
    std::shared_ptr<ScaleState> m_scaleState;
    // Tells the drawing context the shapes' typeface and the command machine its
    // coordinate limit and text-zoom settings (undone by the destructor).
    void InstallShapeEnvironment();
    bool m_shapeEnvironment = false;
    CSettingsMgr& Settings() const; // the user store (reads through to the app store)
    int DisplayError(const std::wstring& text) const;

    CAppCommon* m_app = nullptr;
    CSettingsMgr* m_appSettings = nullptr;
    CSettingsMgr* m_userSettings = nullptr;
    bool m_created = false;
    void LoadCheckBoxBitmaps();
    std::unique_ptr<kBM> m_checkBoxBitmaps[2];
    std::unique_ptr<CBrush> m_iconBackgroundBrush, m_cmdSliderBrush;
    std::unique_ptr<CBrush> m_formItemBrushes[kFormItemBrushCount];
    std::unique_ptr<CFont> m_uiFonts[kUiFontCount];

    std::wstring m_productName, m_productNameEdition, m_productAcronym;
    std::wstring m_majorVersion, m_minorVersion, m_buildVersion;
    const CVersionInfo* m_appVersion = nullptr;
    CVersionInfo m_previousVersion;

    std::wstring m_installFolder, m_appDataFolder, m_userDataFolder;
    std::wstring m_systemFolder, m_localesFolder, m_symbolsFolder, m_imgFolder, m_formsFolder;
    std::wstring m_optionsFilePath, m_appIniPath, m_userIniPath;
    std::wstring m_appDefaultIniPath, m_userDefaultIniPath;
    std::wstring m_utilFolder, m_templatesDbFolder;
    std::wstring m_symbolCollectionConfigPath, m_symbolFavoritesPath;
    std::wstring m_templateFolder, m_examplesTemplateFolder;

    std::vector<std::wstring> m_installedLocales;
    std::wstring m_locale, m_localeFolder, m_defaultLocaleFolder;
    std::wstring m_toolkitResourceFile;
    std::wstring m_localizedStringsFile, m_defaultLocalizedStringsFile;
    bool m_layoutRTL = false;
    const ResourceLibrary* m_resourceLibrary = nullptr; // stays mapped for the process
    kWorldUnitList m_unitWords;
    std::vector<std::wstring> m_pointWords;
    std::vector<Dib> m_spinnerImages;
    CFormsetRegistry m_formsets;

    std::wstring m_propertyBarXml;
    TableDocumentHooks m_tableHooks;
    std::function<void(const std::wstring&)> m_clipboardWriter;
    std::function<void(bool)> m_waitCursor;
    CSystemTables m_systemTables;
    EditTableMap m_formsetTables;
    std::wstring m_formsetTablesName;
    XmlCursor m_editingRules;
    std::wstring m_editingRulesName;
};
