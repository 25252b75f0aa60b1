#pragma once
// The options sheet: up to fifteen option pages found by their icons, filled from the
// user settings when it is built and stored back when the user confirms.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/base/ui_dialog.h"
#include "ui/propbar/options/core/custom_labels.h"
#include "ui/propbar/options/core/option_lists.h"
#include "ui/propbar/options/core/options_settings.h"

class CSettingsMgr;
class DgmScale;
struct CSettingsTree;

namespace options {

// What the sheet needs of the application.
class IOptionsHost : public IOptionEffects {
public:
    // The user settings store; the sheet writes the file on OK.
    virtual CSettingsMgr& Settings() = 0;
    virtual bool IsReaderMode() { return false; }
    // Whether the touch screen page is offered: touch handling is on, or the override it
    // recorded is not negative.
    virtual bool HasTouchScreen();
    virtual std::wstring AppName() { return L"Vistrel"; }
    // The application runs right to left: the sheet is mirrored.
    virtual bool IsLayoutRightToLeft() { return false; }
    // The scale of the drawing whose options are edited; null when the sheet was opened
    // for none.
    virtual const DgmScale* EditedDrawingScale() { return nullptr; }
    // Whether the desktop has a touch screen, touch pad or pen (the touch page's check
    // box is enabled only then), whatever the touch handling.
    virtual bool HasPointerDevice();
    // Whether the editor's touch handling is on now (the touch page's box shows checked
    // only then).
    virtual bool IsTouchHandlingOn();
    // The symbol manager's collections and regions; null without one.
    virtual ISymbolChoices* SymbolCollections() { return nullptr; }
    virtual ISymbolChoices* SymbolRegions() { return nullptr; }
    // Installed locales in the program's order; the user's locale.
    virtual std::vector<LocaleChoice> InstalledLocales() { return {{L"en-US", L"en-US"}}; }
    virtual std::wstring UserLocale() { return Settings_Locale(); }
    // Whether native digits are chosen for the desktop's locale.
    virtual bool DigitSubstitution() { return false; }
    virtual std::vector<FormsetInfo> InstalledFormsets() { return {}; }
    // Formsets offering custom labels, with their texts (customisations not merged).
    virtual std::vector<LabelFormset> LabelFormsets() { return {}; }
    struct ImageFormat {
        std::wstring name, mime, pattern;
    };
    virtual std::vector<ImageFormat> ExportFormats();
    // Whether an image shape can be made from the file; its error text otherwise.
    virtual bool CheckLogo(const std::wstring& path, std::wstring& error);
    // File and folder pickers: the chosen path, empty when cancelled. Filter, title and
    // default extension are string ids.
    virtual std::wstring AskFilePath(bool save, int filterId, int titleId, int defaultExtId);
    virtual std::wstring AskFolder(int titleId, const std::wstring& start);
    // The application's enhanced message box: main instruction over the content text.
    virtual intptr_t EnhancedMessage(const std::wstring& content, const std::wstring& mainInstruction, uint32_t type);
    // A localised text of the program's strings file; `def` without one.
    virtual std::wstring LocalizedString(const std::wstring& section, const std::wstring& key, const std::wstring& def)
    {
        (void)section, (void)key;
        return def;
    }
    // Rebuilds the template database from the folders, waiting for running work.
    virtual void RefreshTemplateDatabase() { RunTemplateWork(); }
    // Integer units per foot of the application's drawings: the stored street lengths are
    // read and written on a foot scale of that many.
    virtual int16_t WorldUnitsPerFoot() { return 762; }

private:
    std::wstring Settings_Locale();
};

class kPropertySheet;

// An option page: its fields live in the sheet; it validates only once the sheet is
// initialised and it is the active page, and the active page's OK stores the sheet.
class kPropertyPage : public ui::CUiPage {
public:
    kPropertyPage(kPropertySheet& sheet, int templateId, int iconId)
        : ui::CUiPage(templateId), m_sheet(sheet), m_iconId(iconId)
    {
    }
    int IconId() const { return m_iconId; }
    kPropertySheet& GetOptionsSheet() const { return m_sheet; }
    // Every page runs this on OK, active or not (the always-collect pages override it).
    virtual void CollectAlways() {}
    // Cancel of a made page: the active one puts the store back.
    void OnCancel() override;
    bool OnKillActive() override;
    void OnOK() override;
    bool OnInitDialog() override;
    // Controls outside the data exchange.
    virtual void StoreControls() {}
    virtual void LoadControls() {}

protected:
    bool IsActiveAndInitialised() const;

private:
    kPropertySheet& m_sheet;
    int m_iconId;
};

class kPropertySheet : public ui::CUiSheet {
public:
    // Builds the pages, reads the settings. startPage: the template id of the page shown
    // first (0 none).
    kPropertySheet(IOptionsHost& host, int startPage);
    ~kPropertySheet() override;

    bool Create(wxWindow* parent);
    bool IsInitialised() const { return m_initialised; }
    OptionFields& Fields() { return m_fields; }
    AppUnits& Units() { return m_units; }
    IOptionsHost& Host() { return m_host; }
    int ReloadMarker() const { return m_reloadMarker; }
    void SetReloadMarker(int marker) { m_reloadMarker = marker; }
    void ReadSettings();
    // Writes the fields to the store and its file; quiet: no restart notice.
    void WriteSettings(bool quiet);
    // The pages in construction order (all fifteen, shown or not).
    size_t AllPageCount() const;
    kPropertyPage& PageAt(size_t index) const;
    // Times the store ran (tests).
    int StoreCount() const { return m_storeCount; }
    // Options from an INI file into the store (reloading every page), or the current
    // options, unsaved edits included, into one; false with a message on failure.
    bool ImportOptions(const std::wstring& path);
    bool ExportOptions(const std::wstring& path);
    // The store as it was when the sheet opened: Cancel puts it back, so that the
    // defaults the pages read leave no trace. Changes written at once (the template
    // refresh) are kept by taking the snapshot again.
    void KeepSettingsSnapshot();
    void RevertSettings();
    // The symbol region page's default rule, for the locale page.
    void ApplyDefaultRegions(const std::wstring& locale);

protected:
    void OnInitSheet() override;

private:
    IOptionsHost& m_host;
    int m_startPage;
    bool m_initialised = false;
    int m_reloadMarker = kReloadInitial;
    int m_storeCount = 0;
    std::shared_ptr<CSettingsTree> m_snapshot;
    OptionFields m_fields;
    AppUnits m_units;
    struct Pages;
    std::unique_ptr<Pages> m_pages;
};

// Shows the sheet modally; true when it was accepted (OK, or a settings import).
bool ShowOptionsSheet(wxWindow* parent, IOptionsHost& host, int startPage);

} // namespace options
