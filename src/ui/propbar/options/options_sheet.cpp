#include "ui/propbar/options/options_sheet.h"

#include <string>

#include <wx/bookctrl.h>
#include <wx/ctrlsub.h>
#include <wx/utils.h>

#include "core/log.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "ui/base/icons.h"
#include "ui/base/task_dialog.h"
#include "ui/propbar/options/core/length_field.h"

namespace options {

namespace {

constexpr int kOptionsTitleString = 5417;
constexpr int kRangeMessageString = 5801;
constexpr uint32_t kMbIconExclamation = 0x30;

// "%1" of a resource text replaced.
std::wstring OptionsFormat1(std::wstring text, const std::wstring& arg)
{
    const size_t at = text.find(L"%1");
    if (at != std::wstring::npos)
        text.replace(at, 2, arg);
    return text;
}

class CEditorOptPage : public kPropertyPage {
public:
    explicit CEditorOptPage(kPropertySheet& s) : kPropertyPage(s, 224, 38976) {}
    void DoDataExchange(ui::CDataExchange& dx) override
    {
        EditorFields& e = GetOptionsSheet().Fields().editor;
        ui::DDX_Check(dx, 4246, e.startMaximized);
        ui::DDX_Check(dx, 4156, e.grayInactiveLayers);
        ui::DDX_Check(dx, 4081, e.symbolFillWhite);
        ui::DDX_Radio(dx, 4817, e.usUnitChoice);
        ui::DDX_Text(dx, 4227, e.strokeWidth);
    }
};

// Edit controls of the street lengths in field order (paved, gravel, dirt, shoulder,
// lane, break line, gap, dash).
constexpr int kStreetLengthIds[8] = {4101, 4104, 4105, 4102, 4100, 4103, 40574, 40578};

class CStreetOptPage : public kPropertyPage {
public:
    explicit CStreetOptPage(kPropertySheet& s) : kPropertyPage(s, 225, 38982) {}
    bool OnKillActive() override
    {
        if (!IsActiveAndInitialised())
            return true;
        if (!UpdateData(true))
            return false;
        kPropertySheet& sheet = GetOptionsSheet();
        CSettingsMgr& store = sheet.Host().Settings();
        if (store.GetWorldUnits().empty())
            store.InitWorldUnits();
        const bool metric = sheet.Units().measurementSystem == 1;
        StreetFields& st = sheet.Fields().street;
        for (size_t i = 0; i < 8; ++i) {
            std::wstring text = st.lengths[i];
            RangeMessage msg;
            if (!ValidateLengthField(kStreetLengthIds[i], text, metric, sheet.Units().usLinear, store.GetWorldUnits(),
                                     &msg)) {
                std::wstring m = LoadResString(kRangeMessageString);
                m = OptionsFormat1(std::move(m), msg.field);
                for (const auto& [mark, arg] : {std::pair{L"%2", msg.low}, std::pair{L"%3", msg.high}})
                    if (const size_t at = m.find(mark); at != std::wstring::npos)
                        m.replace(at, 2, arg);
                ui::AppMessage(m, kMbIconExclamation);
                // The offending field takes the focus once the message is gone.
                if (wxWindow* field = GetDlgItem(kStreetLengthIds[i]))
                    CallAfter([field] { field->SetFocus(); });
                return false;
            }
            st.lengths[i] = text;
        }
        UpdateData(false);
        return true;
    }
    void DoDataExchange(ui::CDataExchange& dx) override
    {
        StreetFields& st = GetOptionsSheet().Fields().street;
        for (size_t i = 0; i < 8; ++i)
            ui::DDX_Text(dx, kStreetLengthIds[i], st.lengths[i]);
        ui::DDX_Text(dx, 40575, st.stripeWidth);
        ui::DDX_Check(dx, 4049, st.showApexMarks);
    }
};

class CFolderOptPage : public kPropertyPage {
public:
    explicit CFolderOptPage(kPropertySheet& s) : kPropertyPage(s, 229, 38966) {}
    void DoDataExchange(ui::CDataExchange& dx) override
    {
        FolderFields& d = GetOptionsSheet().Fields().folders;
        ui::DDX_Text(dx, 5045, d.save);
        ui::DDX_Text(dx, 5046, d.exportFolder);
        ui::DDX_Text(dx, 5047, d.pdf);
        ui::DDX_Text(dx, 4662, d.powerPoint);
        ui::DDX_Text(dx, 4663, d.evidence);
        ui::DDX_Text(dx, 4664, d.mobileCases);
    }
};

class CTouchScreenOptPage : public kPropertyPage {
public:
    explicit CTouchScreenOptPage(kPropertySheet& s) : kPropertyPage(s, 222, 38970) {}
    void DoDataExchange(ui::CDataExchange& dx) override
    {
        OptionFields& f = GetOptionsSheet().Fields();
        const int before = f.overrideTouchScreen;
        ui::DDX_Check(dx, 40792, f.overrideTouchScreen);
        if (dx.Saving() && before != f.overrideTouchScreen)
            f.touchChanged = true;
    }
};

class CMapOptPage : public kPropertyPage {
public:
    explicit CMapOptPage(kPropertySheet& s) : kPropertyPage(s, 232, 38978) {}
    void DoDataExchange(ui::CDataExchange& dx) override
    {
        MapFields& m = GetOptionsSheet().Fields().map;
        ui::DDX_Check(dx, 40950, m.geoGoogle);
        ui::DDX_Check(dx, 40951, m.geoBing);
        ui::DDX_Check(dx, 40984, m.geoEsri);
        // Key edits (password style) in field order of MapFields::keys.
        static const int keyIds[6] = {40929, 40930, 40986, 40925, 40926, 41026};
        for (size_t i = 0; i < 6; ++i)
            ui::DDX_Text(dx, keyIds[i], m.keys[i]);
        ui::DDX_Check(dx, 40932, m.serviceGoogle);
        ui::DDX_Check(dx, 40938, m.serviceBing);
        ui::DDX_Check(dx, 41027, m.serviceNearMap);
        // The sorted region list: 0 "au", 1 "us", as the web editor reads the setting.
        ui::DDX_CBIndex(dx, 41024, m.nearMapRegion);
        ui::DDX_Check(dx, 40933, m.serviceEsri);
        ui::DDX_Check(dx, 40934, m.serviceEsriCustom);
        ui::DDX_Text(dx, 40927, m.customLayer1);
        ui::DDX_Text(dx, 40928, m.customLayer2);
        ui::DDX_Text(dx, 41029, m.maxEsriZoom);
        ui::DDX_Check(dx, 40947, m.promptCaseLocation);
    }
    void LoadControls() override
    {
        // Index 0 "au", 1 "us" whatever order the template lists them in.
        if (auto* regions = GetDlgItem<wxItemContainer>(41024)) {
            regions->Clear();
            regions->Append(wxString("au"));
            regions->Append(wxString("us"));
            const int region = GetOptionsSheet().Fields().map.nearMapRegion;
            regions->SetSelection(region == 0 ? 0 : 1);
        }
    }
    bool OnKillActive() override
    {
        if (!IsActiveAndInitialised())
            return true;
        if (!UpdateData(true))
            return false;
        // The highest ESRI zoom is a whole number 18 to 24.
        const std::wstring& zoom = GetOptionsSheet().Fields().map.maxEsriZoom;
        const bool digits = !zoom.empty() && zoom.size() <= 2 && zoom.find_first_not_of(L"0123456789") == std::wstring::npos;
        const int level = digits ? std::stoi(zoom) : 0;
        if (level < 18 || level > 24) {
            if (wxWindow* field = GetDlgItem(41029))
                CallAfter([field] { field->SetFocus(); });
            wxBell();
            return false;
        }
        return true;
    }
};

// A page whose fields the sheet carries unchanged.
class CPlainOptPage : public kPropertyPage {
public:
    CPlainOptPage(kPropertySheet& s, int templateId, int iconId) : kPropertyPage(s, templateId, iconId) {}
};

} // namespace

// The fifteen pages in construction order.
struct kPropertySheet::Pages {
    explicit Pages(kPropertySheet& s)
        : editor(s), street(s), folder(s), exportPage(s, 226, 38980), print(s, 234, 38974), templ(s, 227, 38984),
          map(s), formset(s, 240, 38965), label(s, 231, 38968), logo(s, 235, 38972),
          collection(s, 236, 38986), region(s, 237, 38988), locale(s, 238, 38990), touch(s),
          importExport(s, 41083, 38994)
    {
    }
    CEditorOptPage editor;
    CStreetOptPage street;
    CFolderOptPage folder;
    CPlainOptPage exportPage, print, templ;
    CMapOptPage map;
    CPlainOptPage formset, label, logo, collection, region, locale;
    CTouchScreenOptPage touch;
    CPlainOptPage importExport;
    kPropertyPage* All(size_t i)
    {
        kPropertyPage* all[15] = {&editor, &street, &folder,     &exportPage, &print,  &templ, &map,         &formset,
                                  &label,  &logo,   &collection, &region,     &locale, &touch, &importExport};
        return all[i];
    }
};

bool kPropertyPage::IsActiveAndInitialised() const
{
    return m_sheet.IsInitialised() && m_sheet.ActivePage() == this;
}

bool kPropertyPage::OnKillActive()
{
    if (!IsActiveAndInitialised())
        return true;
    return UpdateData(true);
}

void kPropertyPage::OnOK()
{
    // The sheet reaches every made page; only the active one stores, once.
    if (!IsActiveAndInitialised())
        return;
    StoreControls();
    m_sheet.WriteSettings(false);
}

bool kPropertyPage::OnInitDialog()
{
    LoadControls();
    return true;
}

kPropertySheet::kPropertySheet(IOptionsHost& host, int startPage)
    : ui::CUiSheet(L"", Style::IconList), m_host(host), m_startPage(startPage), m_pages(std::make_unique<Pages>(*this))
{
    CSettingsMgr& s = host.Settings();
    m_units.measurementSystem = s.GetProfileIntW(L"User", L"MeasurementSystem", 0);
    // A stored style outside 0..3 is taken as the default (feet and inches).
    m_units.usLinear = s.GetProfileIntW(L"WorldSettings", L"UomUsLinear", 0);
    if (m_units.usLinear < 0 || m_units.usLinear > 3)
        m_units.usLinear = 0;
    m_units.metricLinear = s.GetProfileIntW(L"WorldSettings", L"UomMetricLinear", 0);
    SetCaption(OptionsFormat1(LoadResString(kOptionsTitleString), host.AppName()));
    const bool reader = host.IsReaderMode();
    std::vector<wxBitmapBundle> icons;
    for (size_t i = 0; i < AllPageCount(); ++i) {
        kPropertyPage* page = m_pages->All(i);
        const int id = page->TemplateId();
        const bool readerDrops = id == 234 || id == 240 || id == 231 || id == 235;
        if ((reader && readerDrops) || (id == 222 && !host.HasTouchScreen()))
            continue;
        icons.push_back(ui::VectorIconBundle(uint32_t(page->IconId()), 32));
        AddPage(page, int(icons.size()) - 1);
        if (id == startPage)
            SetStartPage(int(PageCount()) - 1);
    }
    SetIcons(std::move(icons));
    ReadSettings();
}

kPropertySheet::~kPropertySheet()
{
    // Pages before the windows that hold them.
    m_pages.reset();
}

size_t kPropertySheet::AllPageCount() const { return 15; }

kPropertyPage& kPropertySheet::PageAt(size_t index) const { return *m_pages->All(index); }

bool kPropertySheet::Create(wxWindow* parent) { return ui::CUiSheet::Create(parent); }

void kPropertySheet::OnInitSheet() { m_initialised = true; }

void kPropertySheet::ReadSettings()
{
    options::ReadSettings(m_host.Settings(), m_fields, m_units, m_reloadMarker, m_host);
}

void kPropertySheet::WriteSettings(bool quiet)
{
    ++m_storeCount;
    CSettingsMgr& s = m_host.Settings();
    options::WriteSettings(s, m_fields, m_units, m_host, quiet);
    const std::wstring path = s.GetFilePath();
    std::wstring error;
    if (!path.empty() && !s.WritePropertyTree(path, &error))
        LOG_SCOPE(Log::ERR, "kPropertySheet::WriteSettings", error);
}

bool ShowOptionsSheet(wxWindow* parent, IOptionsHost& host, int startPage)
{
    kPropertySheet sheet(host, startPage);
    if (!sheet.Create(parent))
        return false;
    const int result = sheet.ShowModal();
    return result == 1 || sheet.ReloadMarker() != kReloadInitial;
}

} // namespace options
