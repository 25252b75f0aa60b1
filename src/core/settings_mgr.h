#pragma once
// CSettingsMgr: an INI settings store (app.ini or user.ini) held as a property tree.
//
// A key is addressed by section and key name, each cleaned by CleanKeyName and joined
// with a dot. The user store reads through to the program store (SetFallback) for keys
// it does not hold. Reads never fail: a missing or unusable value yields the caller's
// default. Writes change the in-memory tree; WritePropertyTree puts it into a file.
// All members are thread-safe (reader/writer lock; a read that writes a default back
// takes the writer side).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/fwd.h>

// A unit word and its world unit kind (2 foot, 3 metre, 4 inch, 5 centimetre, 6 point).
struct kWorldUnit {
    std::wstring word;
    int32_t kind = 0;
};
using kWorldUnitPtr = std::shared_ptr<kWorldUnit>;
using kWorldUnitList = std::vector<kWorldUnitPtr>;

// The settings tree of a store (opaque here; core/settings_tree.h opens it).
struct CSettingsTree;
using CSettingsTreePtr = std::shared_ptr<CSettingsTree>;

class CSettingsMgr {
public:
    CSettingsMgr();
    ~CSettingsMgr();
    CSettingsMgr(const CSettingsMgr&) = delete;
    CSettingsMgr& operator=(const CSettingsMgr&) = delete;

    // Store consulted for keys this one does not hold (the user store's program
    // store). Not owned; must outlive this store or be reset to null first.
    void SetFallback(CSettingsMgr* fallback);

    // ---- reading and writing values ------------------------------------------
    // The stored text, or def when the key is missing; an empty stored value gives def,
    // and a non-empty def then takes the empty value's place in this store.
    std::wstring GetProfileStringW(std::wstring_view section, std::wstring_view key, std::wstring_view def);
    // The stored value read as a decimal integer; def when the key is missing, empty or
    // not a number (in this store and the fallback), and def is then put into this
    // store's tree.
    int GetProfileIntW(std::wstring_view section, std::wstring_view key, int def);
    int GetProfileInt(std::wstring_view section, std::wstring_view key, int def);
    // Six characters DDHHMM give DD*86400 + HH*3600 + MM*60 seconds; any other text def.
    int64_t GetProfileTimeSpan(std::wstring_view section, std::wstring_view key, int64_t def);
    void WriteProfileStringW(std::wstring_view section, std::wstring_view key, std::wstring_view value);
    void WriteProfileInt(std::wstring_view section, std::wstring_view key, int value);
    // Whether this store (not its fallback) holds the key.
    bool HasKey(std::wstring_view section, std::wstring_view key) const;

    // text without any ".zkvt", without blanks, with every "." turned into "_".
    static std::wstring CleanKeyName(std::wstring_view text);

    // ---- files -----------------------------------------------------------------
    // Reads the INI file into the store, replacing its tree. Only a regular file of at
    // most 64 MB is read (FileUtil::ReadSmallFile). False with error text (and a log
    // line) for an empty path (string 41114), a file that cannot be opened ("Unable to
    // open file: <path> (<reason>)") or one that does not parse; the tree is then
    // unchanged. Linear in the size of the file.
    bool LoadPropertyTree(const std::wstring& path, std::wstring* errorText = nullptr);
    bool ImportPropertyTree(const std::wstring& path, std::wstring& errorText);
    // Writes the whole tree to the INI file at path through a temporary file and a
    // rename, under the cross-process lock beside it (FileUtil::FileLock). When path is
    // the file the store was loaded from, keys found in that file but absent from the
    // tree (written there by other means) are kept and taken into the tree. A read-only
    // file is left unchanged with a WRN line. False with error text "Unable to open
    // file: <path> (<reason>)" (the old file is then intact).
    bool WritePropertyTree(const std::wstring& path, std::wstring* errorText = nullptr);
    // Path last loaded; empty when none.
    std::wstring GetFilePath() const;
    // Makes path the store's own file (what GetFilePath gives) without loading it.
    void SetFilePath(const std::wstring& path);

    // Copy of the whole tree (null when the store holds nothing); SetPropertyTree puts a
    // tree back (null empties the store).
    CSettingsTreePtr ClonePropertyTree() const;
    void SetPropertyTree(const CSettingsTreePtr& tree);

    // ---- derived settings ------------------------------------------------------
    // When [User] MeasurementSystem is missing, sets it from [WorldSettings] UnitType:
    // 1 (metric) for unit kinds 3 and 5, else 0; nothing when both are missing.
    void InitMeasurementSystem();
    // The unit-word table (IN INCH " = 4; FT FOOT FEET ' = 2; CM CENTIMETER = 5;
    // M METER = 3; PT PTS POINT = 6) and the point words (PT PTS POINT).
    void InitWorldUnits();
    const kWorldUnitList& GetWorldUnits() const { return m_worldUnits; }
    const std::vector<std::wstring>& GetPointWords() const { return m_pointWords; }

    // "meters", "metersAndHundredths", "feetAndInches", "feetAndTenths",
    // "feetAndQuarterInches", "feetAndEighthInches" or empty.
    std::wstring GetEditorUnitType();
    // [Export] image size in pixels and resolution (see the implementation for units).
    void GetExportImageSize(int& width, int& height, int& margin, int& ppi);
    // 300 gives 0, 150 gives 1, 75 or 100 give 2; other values leave choice unchanged.
    void GetExportPPI(int& choice);
    // Printed text box size in inches ([TextOptimize] PrtBoxWidth / PrtBoxHeight).
    void GetPrintTextBoxSize(double& width, double& height);
    // [FormsetCustomSettings] HideCaseWizard when stored and not empty; else true
    // exactly when one formset is installed (SetInstalledFormsetCounter).
    bool GetHideCaseWizard();
    // The custom settings of a formset (a root element holding `setting` elements, the
    // name attribute and the value as text) go into [FormsetCustomSettings], once per
    // formset version: [FormsetCustomSettings] VersionApplied_<formset> remembers the
    // version applied. True when there was nothing to do or the settings were applied;
    // false, with errorText (string 5153) and nothing written, when the text does not
    // parse.
    bool ApplyFormsetCustomSettings(std::wstring_view formset, std::wstring_view version,
                                    std::wstring_view settingsXml, std::wstring& errorText);
    // [MapSettings] GeoCodeSchemeIDSet (default 1) equals 1.
    bool IsGeoCodeSchemeSet();

    // Reads a length setting ("7.5 in", "2 ft 6 in", "15 cm") as inches with the unit
    // table; a number without unit word is taken in defaultUnitKind (0: refused).
    bool ParseLengthInches(std::wstring_view text, int defaultUnitKind, double& inches) const;

    // Symbol icon cell width in pixels: [Symbols] IconCellWidth (62) plus
    // [Symbols] IconTextExpansion (0).
    int GetSymbolIconCellWidth();

    // Label of a system-form key: [SystemForm_Label] key of this store; for
    // NARRATIVE_HEADING_OVERFLOW without one, this store's NARRATIVE_HEADING without
    // trailing blanks and colons + " (Continued):"; else the localized-strings file's
    // [SystemForm_Label] key (LoadLocalizedString); else the built-in English label of
    // the two narrative keys; else empty.
    std::wstring GetSystemFormLabel(std::wstring_view key);
    // The narrative heading (overflow: the heading of a continuation page) by the same
    // rule, with def in place of the built-in label when def is not empty.
    std::wstring GetNarrativeHeading(bool overflow, std::wstring_view def = {});

    // Editor JSON settings (implemented beside the JSON helpers, core/json_util.h).
    std::wstring GetEditorUserSettings();
    void GetEditorVisualSettings(rapidjson::GenericDocument<rapidjson::UTF32<wchar_t>,
                                 rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>,
                                 rapidjson::CrtAllocator>& doc);
    // Fills the web editor's map configuration (core/settings_editor_json.h describes
    // it) from [MapSettings]; gis becomes an object.
    void BuildEditorMapSettings(
        rapidjson::GenericValue<rapidjson::UTF32<wchar_t>, rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>>&
            gis,
        rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator);
    // A credential setting (a map service key): the one kept for the session, else the
    // installed credential reader's value when it gives one, else the value of this store.
    std::wstring GetCredential(std::wstring_view section, std::wstring_view key);
    // A credential that could not be stored outside the settings files, held in memory
    // for the running program only and never written to a file. An empty value forgets
    // it; true when the held value changed.
    static bool KeepSessionCredential(std::wstring_view section, std::wstring_view key, const std::wstring& value);
    // The credential kept for the session; empty when none.
    static std::wstring SessionCredential(std::wstring_view section, std::wstring_view key);

    // ---- hooks of later layers ---------------------------------------------------
    // Number of installed formsets (loading them first when none is loaded); without a
    // counter the count is taken as unknown and the wizard is not hidden.
    static void SetInstalledFormsetCounter(std::function<int()> counter);
    // The user locale the measurement default depends on ("en-US" gives US units);
    // default GlobalUtil::GetUserLocaleName.
    static void SetUserLocaleProvider(std::function<std::wstring()> provider);
    // Reader of credentials kept outside the settings files (the desktop secret store);
    // an empty answer means "not there". None installed: the store's own values.
    static void SetCredentialReader(std::function<std::wstring(std::wstring_view section, std::wstring_view key)> reader);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    kWorldUnitList m_worldUnits;
    std::vector<std::wstring> m_pointWords;
};
