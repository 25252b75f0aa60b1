#pragma once
// The options sheet: up to fifteen option pages found by their icons, filled from the
// user settings when it is built and stored back when the user confirms.
#include <memory>
#include <string>

#include "ui/base/ui_dialog.h"
#include "ui/propbar/options/core/options_settings.h"

class CSettingsMgr;

namespace options {

// What the sheet needs of the application.
class IOptionsHost : public IOptionEffects {
public:
    // The user settings store; the sheet writes the file on OK.
    virtual CSettingsMgr& Settings() = 0;
    virtual bool IsReaderMode() { return false; }
    // Whether the touch screen page is offered.
    virtual bool HasTouchScreen() { return false; }
    virtual std::wstring AppName() { return L"Vistrel"; }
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

protected:
    void OnInitSheet() override;

private:
    IOptionsHost& m_host;
    int m_startPage;
    bool m_initialised = false;
    int m_reloadMarker = kReloadInitial;
    int m_storeCount = 0;
    OptionFields m_fields;
    AppUnits m_units;
    struct Pages;
    std::unique_ptr<Pages> m_pages;
};

// Shows the sheet modally; true when it was accepted (OK, or a settings import).
bool ShowOptionsSheet(wxWindow* parent, IOptionsHost& host, int startPage);

} // namespace options
