/*
 * Moves the option pages' values between the settings store and OptionFields, translating where
 * the two differ. ReadSettings fills the fields, and WriteSettings puts them back and reports
 * whether a restart is needed; work outside the store, such as map key storage, template folder
 * work and the restart question, goes through IOptionEffects. Both depend on AppUnits, because
 * street lengths are shown and parsed in the current measurement system, so the units must be
 * right before any length is handled. Street lengths pass through a scratch DgmScale and are
 * stored as one decimal number with a unit word.
 */
#include "ui/propbar/options/core/options_settings.h"

#include <cmath>
#include <cwchar>

#include "core/log.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "shapes/dgm_scale.h"

namespace options {

// The position of a key is also its position in StreetFields::lengths, and WriteSettings names
// positions in its own order table. Moving an entry means changing all of them. The second text is
// the default used when reading.
const std::array<std::pair<const wchar_t*, const wchar_t*>, 8> kStreetLengthKeys{{
    {L"curbReturnSetback_paved", L"5 ft"},
    {L"curbReturnSetback_gravel", L"5 ft"},
    {L"curbReturnSetback_dirt", L"5 ft"},
    {L"ShoulderWidth", L"4 ft"},
    {L"TravelLaneWidth", L"10 ft"},
    {L"BreakLineSetback", L"4 ft"},
    {L"GapLength", L"4 ft"},
    {L"DashLength", L"8 ft"},
}};

// The position matches MapFields::keys. The same name addresses a key in the session memory, the
// settings file and the secret store, so renaming one loses the values kept under it.
const std::array<const wchar_t*, 6> kMapKeyNames{L"GeoCodeAPIKeyBing", L"GeoCodeAPIKeyGoogle", L"GeoCodeURLESRI",
                                                  L"MapAPIKeyBing", L"MapAPIKeyGoogle", L"MapAPIKeyNearMap"};

namespace {

// Paper inch, world foot, 1:20: the scale the stored street lengths are read on.
DgmScale OptionsScratchScale(const AppUnits& app) { return DgmScale(2, 2, 20.0, app.unitsPerUnit); }

// Fills the store's word list on first use, so callers need no set-up call. The reference points
// into the store and must not outlive it.
const kWorldUnitList& OptionsUnitWords(CSettingsMgr& store)
{
    if (store.GetWorldUnits().empty())
        store.InitWorldUnits();
    return store.GetWorldUnits();
}

// The page lists the US styles in another order than the store numbers them: stored 0, 1, 2, 3
// become choices 0, 3, 1, 2. Any other stored number becomes choice 0.
int UsChoiceOfStored(int stored)
{
    switch (stored) {
    case 1: return 3;
    case 2: return 1;
    case 3: return 2;
    default: return 0;
    }
}

// The exact inverse of UsChoiceOfStored for 0 to 3, so reading and writing back keeps the style:
// stored 1 is choice 3, which is stored as 1 again. Both tables have to change together.
int StoredOfUsChoice(int choice)
{
    switch (choice) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 1;
    default: return 0;
    }
}

} // namespace

// Parses the stored text and formats it anew in the current system and US style, so a length
// stored in feet appears in metres after a switch to metric. Nothing is written back.
std::wstring ReadLengthText(CSettingsMgr& store, const AppUnits& app, const std::wstring& section,
                            const std::wstring& key, const std::wstring& def)
{
    const std::wstring text = store.GetProfileStringW(section, key, def);
    // An empty text is a value of its own and is shown empty, not parsed.
    if (text.empty())
        return text;
    const bool metric = app.measurementSystem == 1;
    const DgmScale scale = OptionsScratchScale(app);
    std::wstring withUnits, withoutUnits;
    int32_t lu = 0;
    // The 3 or 2 is the same unit kind by which WriteLengthText picks its word. Text that cannot
    // be parsed is returned as stored, so the user sees it instead of losing it.
    if (!scale.ParseMeasurement(0, text, metric ? 3 : 2, withUnits, withoutUnits, lu, false, nullptr,
                                OptionsUnitWords(store), metric, app.usLinear))
        return text;
    // The parser gives `lu` while FormatLength takes a world length, so the conversion has to come
    // first.
    return scale.FormatLength(scale.LuToWorld(lu), metric, true, app.usLinear);
}

// The counterpart of ReadLengthText. Returns false and leaves the stored value alone when the text
// does not parse or the result is not finite.
bool WriteLengthText(CSettingsMgr& store, const AppUnits& app, const std::wstring& section, const std::wstring& key,
                     const std::wstring& text, int flags)
{
    const bool metric = app.measurementSystem == 1;
    const DgmScale scale = OptionsScratchScale(app);
    std::wstring withUnits, withoutUnits;
    int32_t lu = 0;
    const kWorldUnitList& words = OptionsUnitWords(store);
    if (!scale.ParseMeasurement(0, text, flags, withUnits, withoutUnits, lu, false, nullptr, words, metric,
                                app.usLinear))
        return false;
    const int kind = metric ? 3 : 2;
    std::wstring word;
    // Takes the first word of the wanted kind, so the order of the word list decides which
    // spelling is stored; null entries are skipped.
    for (const kWorldUnitPtr& w : words)
        if (w && w->kind == kind) {
            word = w->word;
            break;
        }
    // The length as one decimal number of the stored unit: the parser's unit-less text
    // of a feet-and-inches entry ("3  6") would lose the inches when read back.
    const double value = scale.LuToWorld(lu) * DgmScale::WorldUnitSize(scale.worldUnit) / DgmScale::WorldUnitSize(kind);
    if (!std::isfinite(value))
        return false;
    // Millimetres or ten-thousandths of a foot: finer than a length unit of the scale.
    wchar_t number[64];
    // In feet, 3' 6" is 3.5 and prints as "3.5000", which the steps below shorten to "3.5". In
    // metric, a length of 5 ft gives "1.524".
    std::swprintf(number, 64, metric ? L"%.3f" : L"%.4f", value);
    std::wstring digits = number;
    // The number has a fraction here, so the loop stops at the decimal point at the latest and
    // cannot eat zeros of the whole part: "10.0000" becomes "10.", and the next step drops the
    // point.
    while (!digits.empty() && digits.back() == L'0')
        digits.pop_back();
    if (!digits.empty() && digits.back() == L'.')
        digits.pop_back();
    // A tiny negative length rounds to "-0.0000" and is trimmed to "-0", which would otherwise be
    // stored with its sign.
    if (digits == L"-0")
        digits = L"0";
    store.WriteProfileStringW(section, key, digits + L" " + word);
    return true;
}

// Refreshes `app` before any length is read, because ReadLengthText formats with the units found
// there. Missing entries take the defaults given in each call, so an empty store still fills the
// fields.
void ReadSettings(CSettingsMgr& s, OptionFields& f, AppUnits& app, int reloadMarker, IOptionEffects& fx)
{
    EditorFields& e = f.editor;
    e.startMaximized = s.GetProfileIntW(L"Visual", L"StartMaximized", 1);
    e.grayInactiveLayers = s.GetProfileIntW(L"Visual", L"GrayInactiveLayers", 1);
    e.tooltips = s.GetProfileIntW(L"Visual", L"Tooltips", 1);
    e.symbolFillWhite = s.GetProfileIntW(L"Visual", L"SymbolFillWhite", 0);
    e.lockGrid = s.GetProfileIntW(L"Visual", L"LockGrid", 0);
    e.squareGridDim = s.GetProfileIntW(L"Visual", L"SquareGridDim", 2);
    e.strokeWidth = s.GetProfileStringW(L"Visual", L"StrokeWidth", L"4\"");
    // Kept in its stored numbering because it is needed twice: translated for the page's choice
    // and untranslated for `app`.
    const int us = s.GetProfileIntW(L"WorldSettings", L"UomUsLinear", 0);
    e.usUnitChoice = UsChoiceOfStored(us);
    const int metricUnit = s.GetProfileIntW(L"WorldSettings", L"UomMetricLinear", 0);
    e.metricUnitChoice = metricUnit == 0 || metricUnit == 1 ? metricUnit : 0;
    // Only imported settings replace the running units. On any other reload `app` keeps the
    // caller's values, even where the store holds different ones.
    if (reloadMarker == kReloadImported) {
        app.measurementSystem = s.GetProfileIntW(L"User", L"MeasurementSystem", 0);
        app.usLinear = us >= 0 && us <= 3 ? us : 0;
        app.metricLinear = metricUnit;
    }
    f.useCustomLogo = s.GetProfileIntW(L"Logo", L"UseCustomLogo", 0);
    f.logoPath = s.GetProfileStringW(L"Logo", L"LogoPath", L"");
    f.inclFmMarkers = s.GetProfileIntW(L"PrintMeasurements", L"InclFmMarkers", 0);
    f.inclFmTable = s.GetProfileIntW(L"PrintMeasurements", L"InclFmTable", 0);

    ExportFields& x = f.exportPage;
    // Another PPI leaves the choice as a new page has it (none), also on a reread.
    x.ppiChoice = -1;
    s.GetExportPPI(x.ppiChoice);
    int ppi = 0;
    // Supplies the size and margin; the `ppi` it also returns is not used, since GetExportPPI has
    // already set the choice.
    s.GetExportImageSize(x.width, x.height, x.margin, ppi);
    x.formatImg = s.GetProfileStringW(L"Export", L"DefaultFormatImg", L"image/png");
    x.formatExt = s.GetProfileStringW(L"Export", L"DefaultFormatExt", L".png");
    x.jpgQuality = s.GetProfileStringW(L"Export", L"JPGQuality", L".75");
    x.exportOnSave = s.GetProfileIntW(L"Export", L"ExportOnSave", 0);
    // Any nonzero stored number becomes 1, so the field holds only 0 or 1.
    x.includeFmm = s.GetProfileIntW(L"Export", L"IncludeFMM", 1) != 0 ? 1 : 0;

    StreetFields& st = f.street;
    for (size_t i = 0; i < kStreetLengthKeys.size(); ++i)
        st.lengths[i] = ReadLengthText(s, app, L"StreetDefaults", kStreetLengthKeys[i].first, kStreetLengthKeys[i].second);
    st.showApexMarks = s.GetProfileIntW(L"Visual", L"ShowApexMarks", 0);
    // Read as plain text, unlike the street lengths above, so it keeps the unit it was stored
    // with.
    st.stripeWidth = s.GetProfileStringW(L"StreetDefaults", L"StripeWidth", L"4 in");
    // Stored 0 and 2 share choice 0. An unknown number gives -1, no choice, which WriteSettings
    // takes as a sign to leave the stored number alone.
    const int rotation = s.GetProfileIntW(L"StreetDefaults", L"AutoVehicleRotation", 2);
    if (rotation == 1)
        st.vehicleRotationChoice = 1;
    else if (rotation == 0 || rotation == 2)
        st.vehicleRotationChoice = 0;
    else
        st.vehicleRotationChoice = -1;

    MapFields& m = f.map;
    m.geoBing = s.GetProfileIntW(L"MapSettings", L"GeoCodeBing", 0);
    m.geoGoogle = s.GetProfileIntW(L"MapSettings", L"GeoCodeGoogle", 0);
    // ESRI is asked for only when neither Bing nor Google is set, so it is never on beside one of
    // them.
    m.geoEsri = m.geoBing == 0 && m.geoGoogle == 0 ? s.GetProfileIntW(L"MapSettings", L"GeoCodeESRI", 0) : 0;
    m.schemeId = s.GetProfileStringW(L"MapSettings", L"GeoCodeSchemeID", L"");
    // Three places are tried in turn: the session memory, the settings file and the secret store.
    // The session comes first because WriteSettings keeps a key there when the secret store
    // refused it, and that key is newer than what the other places hold.
    for (size_t i = 0; i < kMapKeyNames.size(); ++i) {
        m.keys[i] = CSettingsMgr::SessionCredential(L"MapSettings", kMapKeyNames[i]);
        if (m.keys[i].empty())
            m.keys[i] = s.GetProfileStringW(L"MapSettings", kMapKeyNames[i], L"");
        std::wstring secret;
        // The lookup runs only while the key is still empty, so the secret store is not asked when
        // an earlier place had an answer.
        if (m.keys[i].empty() && fx.LookupMapKey(kMapKeyNames[i], secret))
            m.keys[i] = secret;
    }
    m.maxEsriZoom = s.GetProfileStringW(L"MapSettings", L"MaxEsriZoom", L"19");
    m.customLayer1 = s.GetProfileStringW(L"MapSettings", L"CustomLayerURLESRI1", L"");
    m.customLayer2 = s.GetProfileStringW(L"MapSettings", L"CustomLayerURLESRI2", L"");
    m.serviceBing = s.GetProfileIntW(L"MapSettings", L"MapServiceBing", 0);
    m.serviceGoogle = s.GetProfileIntW(L"MapSettings", L"MapServiceGoogle", 0);
    m.serviceNearMap = s.GetProfileIntW(L"MapSettings", L"MapServiceNearMap", 0);
    m.nearMapRegion = s.GetProfileIntW(L"MapSettings", L"NearMapRegion", 1);
    m.serviceEsri = s.GetProfileIntW(L"MapSettings", L"MapServiceESRI", 0);
    m.serviceEsriCustom = s.GetProfileIntW(L"MapSettings", L"MapServiceESRICustom", 0);
    m.promptCaseLocation = s.GetProfileIntW(L"MapSettings", L"MapPromptDossekLocation", 0);

    // The entries are numbered from 1 and the array from 0: position 0 is "Folder1".
    for (int n = 0; n < 3; ++n)
        f.templateFolders[size_t(n)] = s.GetProfileStringW(L"PrivTemplates", L"Folder" + std::to_wstring(n + 1), L"");
    FolderFields& d = f.folders;
    d.save = s.GetProfileStringW(L"Save", L"DefaultFolder", L"");
    d.exportFolder = s.GetProfileStringW(L"Export", L"DefaultFolder", L"");
    d.pdf = s.GetProfileStringW(L"Folders", L"PDF", L"");
    d.powerPoint = s.GetProfileStringW(L"Folders", L"PowerPoint", L"");
    d.mobileCases = s.GetProfileStringW(L"Folders", L"MobileDosseks", L"");
    d.evidence = s.GetProfileStringW(L"Folders", L"EvidencePath", L"");
    f.hideFormsetFileNames = s.GetProfileStringW(L"FormsetCustomSettings", L"HideFormsetFileNames", L"");
    f.hideCaseWizard = s.GetHideCaseWizard() ? 1 : 0;
    f.defaultFormsetName = s.GetProfileStringW(L"FormsetCustomSettings", L"DefaultFormsetName", L"");
    f.locale = s.GetProfileStringW(L"User", L"Locale", L"en-US");
    f.defaultRegions = s.GetProfileIntW(L"Regions", L"DefaultRegions", 1) != 0 ? 1 : 0;
    f.overrideTouchScreen = s.GetProfileIntW(L"TouchScreen", L"OverrideTouchScreen", 0) != 0 ? 1 : 0;
}

// Returns whether a change needs a restart; `quiet` suppresses only the question, not the result.
// Most values are written each time, while the units, the touch override, the locale and the
// digits wait for their changed flag. Where old and new are compared, the old value has to be read
// before the write.
bool WriteSettings(CSettingsMgr& s, const OptionFields& f, AppUnits& app, IOptionEffects& fx, bool quiet)
{
    bool restart = false;
    // 1, 2: units and touch override.
    if (f.measurementSystemChanged) {
        // The value comes from `app` and not from the fields, so the caller must have put the new
        // system there first.
        s.WriteProfileInt(L"User", L"MeasurementSystem", app.measurementSystem);
        fx.UnitsChanged(app);
    }
    if (f.touchChanged) {
        s.WriteProfileInt(L"TouchScreen", L"OverrideTouchScreen", f.overrideTouchScreen ? 1 : 0);
        restart = true;
    }
    // Chosen from the same `app` units that WriteLengthText uses for the stored word, so parsing
    // and storing agree.
    const int lengthFlags = app.measurementSystem == 1 ? 3 : 2;
    // 4: logo.
    const int storedUse = s.GetProfileIntW(L"Logo", L"UseCustomLogo", 0);
    // Compared before the two writes below; after them both sides would be equal and no change
    // would be seen. LogoChanged therefore runs while the store still holds the old logo.
    const bool logoChanged =
        storedUse != f.useCustomLogo || s.GetProfileStringW(L"Logo", L"LogoPath", L"") != f.logoPath;
    if (logoChanged)
        fx.LogoChanged();
    s.WriteProfileInt(L"Logo", L"UseCustomLogo", f.useCustomLogo);
    s.WriteProfileStringW(L"Logo", L"LogoPath", f.logoPath);
    // 5: custom labels.
    if (f.labelsChanged) {
        fx.ApplyLabels();
        restart = true;
    }
    // 6, 7: print and export.
    s.WriteProfileInt(L"PrintMeasurements", L"InclFmMarkers", f.inclFmMarkers);
    s.WriteProfileInt(L"PrintMeasurements", L"InclFmTable", f.inclFmTable);
    const ExportFields& x = f.exportPage;
    // Choice 2 is 75, choice 1 is 150 and everything else 300. That includes -1, so a page without
    // a choice stores 300.
    s.WriteProfileInt(L"Export", L"PPI", x.ppiChoice == 2 ? 75 : x.ppiChoice == 1 ? 150 : 300);
    s.WriteProfileInt(L"Export", L"Height", x.height);
    s.WriteProfileInt(L"Export", L"Width", x.width);
    s.WriteProfileInt(L"Export", L"Margin", x.margin);
    s.WriteProfileStringW(L"Export", L"DefaultFormatImg", x.formatImg);
    s.WriteProfileStringW(L"Export", L"DefaultFormatExt", x.formatExt);
    s.WriteProfileStringW(L"Export", L"JPGQuality", x.jpgQuality);
    s.WriteProfileInt(L"Export", L"ExportOnSave", x.exportOnSave);
    s.WriteProfileInt(L"Export", L"IncludeFMM", x.includeFmm);
    // 8: editor.
    const EditorFields& e = f.editor;
    s.WriteProfileInt(L"Visual", L"StartMaximized", e.startMaximized);
    s.WriteProfileInt(L"Visual", L"GrayInactiveLayers", e.grayInactiveLayers);
    s.WriteProfileInt(L"Visual", L"Tooltips", e.tooltips);
    s.WriteProfileInt(L"Visual", L"SymbolFillWhite", e.symbolFillWhite);
    s.WriteProfileInt(L"Visual", L"LockGrid", e.lockGrid);
    s.WriteProfileInt(L"Visual", L"SquareGridDim", e.squareGridDim);
    s.WriteProfileStringW(L"Visual", L"StrokeWidth", e.strokeWidth);
    // Translated back to the store's numbering; writing the page's choice directly would turn
    // choice 1 into stored 1, which reads back as choice 3.
    s.WriteProfileInt(L"WorldSettings", L"UomUsLinear", StoredOfUsChoice(e.usUnitChoice));
    s.WriteProfileInt(L"WorldSettings", L"UomMetricLinear",
                      e.metricUnitChoice == 0 || e.metricUnitChoice == 1 ? e.metricUnitChoice : 0);
    // 9: street (stored order: dash before gap).
    const StreetFields& st = f.street;
    // Positions in kStreetLengthKeys: 7 is DashLength and 6 is GapLength. A length that does not
    // parse is skipped by WriteLengthText, and its former stored value remains.
    static const size_t streetOrder[8] = {0, 1, 2, 3, 4, 5, 7, 6};
    for (size_t i : streetOrder)
        WriteLengthText(s, app, L"StreetDefaults", kStreetLengthKeys[i].first, st.lengths[i], lengthFlags);
    s.WriteProfileStringW(L"StreetDefaults", L"StripeWidth", st.stripeWidth);
    s.WriteProfileInt(L"Visual", L"ShowApexMarks", st.showApexMarks);
    // Choice 0 is stored as 2, so a stored 0 turns into 2 after one read and write. With -1
    // neither branch runs.
    if (st.vehicleRotationChoice == 0)
        s.WriteProfileInt(L"StreetDefaults", L"AutoVehicleRotation", 2);
    else if (st.vehicleRotationChoice == 1)
        s.WriteProfileInt(L"StreetDefaults", L"AutoVehicleRotation", 1);
    // 10: map.
    const MapFields& m = f.map;
    s.WriteProfileInt(L"MapSettings", L"GeoCodeGoogle", m.geoGoogle);
    s.WriteProfileInt(L"MapSettings", L"GeoCodeBing", m.geoBing);
    s.WriteProfileInt(L"MapSettings", L"GeoCodeESRI", m.geoEsri);
    // The id follows from the flags, not from m.schemeId. Google wins over Bing and Bing over
    // ESRI: with both Google and Bing set the id is "Google", and with none it is empty and
    // GeoCodeSchemeIDSet becomes 0.
    const std::wstring scheme = m.geoGoogle ? L"Google" : m.geoBing ? L"Bing" : m.geoEsri ? L"ESRI" : L"";
    s.WriteProfileInt(L"MapSettings", L"GeoCodeSchemeIDSet", scheme.empty() ? 0 : 1);
    s.WriteProfileStringW(L"MapSettings", L"GeoCodeSchemeID", scheme);
    // Keys go to the secret store; a clear one left in the file is emptied once stored.
    // A key the store cannot take is kept in memory for this run, never put in the file.
    std::wstring kept;
    for (size_t i = 0; i < kMapKeyNames.size(); ++i) {
        // Empty keys are passed on as well, so clearing a field reaches the secret store.
        if (fx.StoreMapKey(kMapKeyNames[i], m.keys[i])) {
            // ReadSettings looks at the session memory first, so a copy left there would hide the
            // key just stored.
            CSettingsMgr::KeepSessionCredential(L"MapSettings", kMapKeyNames[i], L"");
            // The check for presence avoids creating empty entries in a file that never held the
            // key.
            if (s.HasKey(L"MapSettings", kMapKeyNames[i]))
                s.WriteProfileStringW(L"MapSettings", kMapKeyNames[i], L"");
        } else if (CSettingsMgr::KeepSessionCredential(L"MapSettings", kMapKeyNames[i], m.keys[i]) &&
                   !m.keys[i].empty()) {
            kept += (kept.empty() ? L"" : L", ") + std::wstring(kMapKeyNames[i]);
        }
    }
    // One message after the loop names all the keys concerned; it holds their names, not their
    // values.
    if (!kept.empty())
        LOG_SCOPE(Log::WRN, "options::WriteSettings",
                  L"The secret store could not take the map keys " + kept + L"; they are kept for this session only");
    s.WriteProfileStringW(L"MapSettings", L"MaxEsriZoom", m.maxEsriZoom);
    s.WriteProfileStringW(L"MapSettings", L"CustomLayerURLESRI1", m.customLayer1);
    s.WriteProfileStringW(L"MapSettings", L"CustomLayerURLESRI2", m.customLayer2);
    s.WriteProfileInt(L"MapSettings", L"MapServiceBing", m.serviceBing);
    s.WriteProfileInt(L"MapSettings", L"MapServiceGoogle", m.serviceGoogle);
    s.WriteProfileInt(L"MapSettings", L"MapServiceNearMap", m.serviceNearMap);
    s.WriteProfileInt(L"MapSettings", L"NearMapRegion", m.nearMapRegion);
    s.WriteProfileInt(L"MapSettings", L"MapServiceESRI", m.serviceEsri);
    s.WriteProfileInt(L"MapSettings", L"MapServiceESRICustom", m.serviceEsriCustom);
    s.WriteProfileInt(L"MapSettings", L"MapPromptDossekLocation", m.promptCaseLocation);
    // 11, 12: private template folders; a change of letter case only is no change.
    bool foldersChanged = false;
    // For each folder the old path is needed after the new one is written, to mark it as removed,
    // so it is read first. The new path loses such a mark, which matters when a folder is taken up
    // again. Either path may be empty when a folder is first set or cleared.
    for (int n = 0; n < 3; ++n) {
        const std::wstring key = L"Folder" + std::to_wstring(n + 1);
        const std::wstring old = s.GetProfileStringW(L"PrivTemplates", key, L"");
        const std::wstring& now = f.templateFolders[size_t(n)];
        if (GlobalUtil::EqualsNoCase(old, now))
            continue;
        s.WriteProfileStringW(L"PrivTemplates", key, now);
        fx.MarkTemplateFolderRemoved(old);
        fx.UnmarkTemplateFolderRemoved(now);
        // The name stored beside the folder belonged to the old path, so it is emptied with the
        // change.
        s.WriteProfileStringW(L"PrivTemplates", key + L"Name", L"");
        foldersChanged = true;
    }
    // Runs once after the loop, so three changed folders cause one pass, and that pass comes after
    // all three paths are stored.
    if (foldersChanged)
        fx.RunTemplateWork();
    // 13: folders.
    const FolderFields& d = f.folders;
    s.WriteProfileStringW(L"Save", L"DefaultFolder", d.save);
    s.WriteProfileStringW(L"Export", L"DefaultFolder", d.exportFolder);
    s.WriteProfileStringW(L"Folders", L"PDF", d.pdf);
    s.WriteProfileStringW(L"Folders", L"PowerPoint", d.powerPoint);
    s.WriteProfileStringW(L"Folders", L"MobileDosseks", d.mobileCases);
    // As with the template folders, a path that differs only in letter case leaves the stored
    // spelling as it is.
    if (!GlobalUtil::EqualsNoCase(s.GetProfileStringW(L"Folders", L"EvidencePath", L""), d.evidence))
        s.WriteProfileStringW(L"Folders", L"EvidencePath", d.evidence);
    // 14: formset.
    if (s.GetProfileStringW(L"FormsetCustomSettings", L"HideFormsetFileNames", L"") != f.hideFormsetFileNames)
        s.WriteProfileStringW(L"FormsetCustomSettings", L"HideFormsetFileNames", f.hideFormsetFileNames);
    s.WriteProfileInt(L"FormsetCustomSettings", L"HideCaseWizard", f.hideCaseWizard);
    if (s.GetProfileStringW(L"FormsetCustomSettings", L"DefaultFormsetName", L"") != f.defaultFormsetName)
        s.WriteProfileStringW(L"FormsetCustomSettings", L"DefaultFormsetName", f.defaultFormsetName);
    // 15: locale.
    if (f.localeChanged) {
        s.WriteProfileStringW(L"User", L"Locale", f.locale);
        restart = true;
    }
    if (f.digitsChanged) {
        // The digit choice goes out only through the effects, as 1 for native digits and 2
        // otherwise; it has no entry in this store.
        fx.SetDigitSubstitution(f.nativeDigits ? 1 : 2);
        restart = true;
    }
    // 16, 17.
    s.WriteProfileInt(L"Regions", L"DefaultRegions", f.defaultRegions ? 1 : 0);
    // Asked last, when everything above has been written, and once at most however many changes
    // need the restart.
    if (restart && !quiet)
        fx.AskRestart();
    return restart;
}

} // namespace options
