#pragma once
// The options sheet's fields and how they are read from and written to the user
// settings store, without windows: the pages show these fields, the sheet stores them.
#include <array>
#include <string>

class CSettingsMgr;

namespace options {

// The application's units as the sheet sees them.
struct AppUnits {
    int measurementSystem = 0; // 1 metric
    int usLinear = 0;          // 0 feet and inches, 1 tenths, 2 quarter inch, 3 eighth inch
    int metricLinear = 0;
    int16_t unitsPerUnit = 100;
};

struct EditorFields {
    int startMaximized = 1, grayInactiveLayers = 1, tooltips = 1, symbolFillWhite = 0, lockGrid = 0, squareGridDim = 2;
    std::wstring strokeWidth = L"4\"";
    int usUnitChoice = 0, metricUnitChoice = 0;
};

struct StreetFields {
    // curbReturnSetback_paved, _gravel, _dirt, ShoulderWidth, TravelLaneWidth,
    // BreakLineSetback, GapLength, DashLength.
    std::array<std::wstring, 8> lengths;
    int showApexMarks = 0;
    std::wstring stripeWidth = L"4 in";
    int vehicleRotationChoice = 0;
};

struct ExportFields {
    int ppiChoice = 1;
    int width = 0, height = 0, margin = 0;
    std::wstring formatImg = L"image/png", formatExt = L".png", jpgQuality = L".75";
    int exportOnSave = 0, includeFmm = 1;
};

struct MapFields {
    int geoBing = 0, geoGoogle = 0, geoEsri = 0;
    std::wstring schemeId;
    // GeoCodeAPIKeyBing, GeoCodeAPIKeyGoogle, GeoCodeURLESRI, MapAPIKeyBing,
    // MapAPIKeyGoogle, MapAPIKeyNearMap.
    std::array<std::wstring, 6> keys;
    std::wstring maxEsriZoom = L"19", customLayer1, customLayer2;
    int serviceBing = 0, serviceGoogle = 0, serviceNearMap = 0, nearMapRegion = 1, serviceEsri = 0, serviceEsriCustom = 0;
    int promptCaseLocation = 0;
};

struct FolderFields {
    std::wstring save, exportFolder, pdf, powerPoint, evidence, mobileCases;
};

struct OptionFields {
    EditorFields editor;
    StreetFields street;
    ExportFields exportPage;
    MapFields map;
    FolderFields folders;
    int useCustomLogo = 0;
    std::wstring logoPath;
    int inclFmMarkers = 0, inclFmTable = 0;
    std::array<std::wstring, 3> templateFolders;
    std::wstring hideFormsetFileNames, defaultFormsetName;
    int hideCaseWizard = 0;
    std::wstring locale = L"en-US";
    int defaultRegions = 1;
    int overrideTouchScreen = 0;
    // Changes the pages report.
    bool measurementSystemChanged = false, touchChanged = false, labelsChanged = false, localeChanged = false,
         digitsChanged = false;
    bool nativeDigits = false;
};

// What a store does beyond the settings file; the sheet gives the application's.
class IOptionEffects {
public:
    virtual ~IOptionEffects() = default;
    virtual void LogoChanged() {}
    virtual void ApplyLabels() {}
    virtual void MarkTemplateFolderRemoved(const std::wstring& folder) { (void)folder; }
    virtual void UnmarkTemplateFolderRemoved(const std::wstring& folder) { (void)folder; }
    // Waits for the template refresh work and runs it here.
    virtual void RunTemplateWork() {}
    virtual void SetDigitSubstitution(int mode) { (void)mode; }
    virtual void UnitsChanged(const AppUnits& units) { (void)units; }
    // The restart notice (41048).
    virtual void AskRestart() {}
    // The map service keys live in the desktop's secret store, never in the settings
    // file: false when the store is not there.
    virtual bool LookupMapKey(const std::wstring& name, std::wstring& value)
    {
        (void)name, (void)value;
        return false;
    }
    virtual bool StoreMapKey(const std::wstring& name, const std::wstring& value)
    {
        (void)name, (void)value;
        return false;
    }
};

// 50 at construction; 100 after a settings import; 150 after an export.
constexpr int kReloadInitial = 50, kReloadImported = 100, kReloadExported = 150;

std::wstring ReadLengthText(CSettingsMgr& store, const AppUnits& app, const std::wstring& section,
                            const std::wstring& key, const std::wstring& def);
// False when the text does not parse (nothing written).
bool WriteLengthText(CSettingsMgr& store, const AppUnits& app, const std::wstring& section, const std::wstring& key,
                     const std::wstring& text, int flags);

// `reloadMarker` 100 also takes the measurement system and linear units into `app`.
// A map key found in clear in the store is taken and moved to the secret store by the
// next write.
void ReadSettings(CSettingsMgr& store, OptionFields& f, AppUnits& app, int reloadMarker, IOptionEffects& effects);
// Writes every field back and runs the side effects; returns whether a restart is
// needed (the notice shown at most once, never when quiet).
bool WriteSettings(CSettingsMgr& store, const OptionFields& f, AppUnits& app, IOptionEffects& effects, bool quiet);

// Names of the six map keys in field order.
extern const std::array<const wchar_t*, 6> kMapKeyNames;
// Names of the street lengths in field order, with their defaults.
extern const std::array<std::pair<const wchar_t*, const wchar_t*>, 8> kStreetLengthKeys;

} // namespace options
