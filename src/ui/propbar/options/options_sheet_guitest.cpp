// The options sheet in a window: which pages it shows, OK storing once to a file
// another reader accepts, Cancel leaving the file as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/ctrlsub.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/headerctrl.h>
#include <wx/propgrid/manager.h>
#include <wx/propgrid/propgrid.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/log.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "platform/resources/resource_library.h"
#include "shapes/dgm_scale.h"
#include "shapes/handles.h"
#include "tests/support/scoped_touch_settings.h"
#include "tests/support/temp_dir.h"
#include "ui/base/controls.h"
#include "ui/base/task_dialog.h"
#include "ui/base/golden_support.h"
#include "ui/base/gui_test_support.h"
#include "ui/base/small_controls.h"
#include "ui/propbar/options/options_pages.h"
#include "ui/propbar/options/options_sheet.h"

namespace {

// Collections or regions kept in memory; Save writes them to a file as "id=0|1" lines.
struct FakeChoices : options::ISymbolChoices {
    std::vector<options::SymbolChoice> items;
    std::filesystem::path file;
    int saves = 0, restores = 0;
    std::vector<options::SymbolChoice> List() override { return items; }
    void SetActive(size_t i, bool on) override { items.at(i).active = on; }
    bool Save() override
    {
        ++saves;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        for (const auto& c : items)
            out << wxString(c.id).utf8_string() << '=' << (c.active ? 1 : 0) << '\n';
        return bool(out);
    }
    void RestoreDefaults() override
    {
        ++restores;
        for (auto& c : items)
            c.active = true;
    }
};

// Touch queries read `store` while the scope lasts; the scale environment and the touch
// state are put back at its end.
struct FakeHost : options::IOptionsHost {
    CSettingsMgr& Settings() override { return store; }
    bool IsReaderMode() override { return reader; }
    bool IsLayoutRightToLeft() override { return rtl; }
    // The program's rule when programTouch is set.
    bool HasTouchScreen() override { return programTouch ? IOptionsHost::HasTouchScreen() : touch; }
    void AskRestart() override { ++restarts; }
    bool StoreMapKey(const std::wstring& name, const std::wstring& value) override
    {
        if (!secretStore)
            return false;
        keys[name] = value;
        return true;
    }
    bool HasPointerDevice() override { return programPointer ? IOptionsHost::HasPointerDevice() : pointer; }
    const DgmScale* EditedDrawingScale() override { return drawingScale ? &*drawingScale : nullptr; }
    bool IsTouchHandlingOn() override { return touchOn; }
    options::ISymbolChoices* SymbolCollections() override { return &collections; }
    options::ISymbolChoices* SymbolRegions() override { return &regions; }
    std::vector<options::LocaleChoice> InstalledLocales() override
    {
        return {{L"en-US", L"English (United States)"}, {L"fr-FR", L"Fran\u00e7ais (France)"}, {L"en-CA", L""}};
    }
    // As the program resolves it from the store, unless a test sets one.
    std::wstring UserLocale() override { return userLocale.empty() ? IOptionsHost::UserLocale() : userLocale; }
    std::vector<options::FormsetInfo> InstalledFormsets() override { return formsets; }
    std::vector<options::LabelFormset> LabelFormsets() override { return labels; }
    std::wstring AskFilePath(bool, int, int, int) override { return pickedFile; }
    std::wstring AskFolder(int, const std::wstring&) override { return pickedFolder; }
    void LogoChanged() override { ++logoChanges; }
    void MarkTemplateFolderRemoved(const std::wstring& f) override { templateLog.push_back(L"mark " + f); }
    void UnmarkTemplateFolderRemoved(const std::wstring& f) override { templateLog.push_back(L"unmark " + f); }
    void RunTemplateWork() override { templateLog.push_back(L"run"); }
    void RefreshTemplateDatabase() override { templateLog.push_back(L"refresh"); }
    void UnitsChanged(const options::AppUnits& u) override { unitChanges.push_back(u.measurementSystem); }
    bool DigitSubstitution() override { return nativeDigits; }
    void SetDigitSubstitution(int mode) override { digitModes.push_back(mode); }
    struct Enhanced {
        std::wstring content, instruction;
        uint32_t type;
    };
    intptr_t EnhancedMessage(const std::wstring& content, const std::wstring& instruction, uint32_t type) override
    {
        enhanced.push_back({content, instruction, type});
        return 1;
    }
    std::vector<Enhanced> enhanced;
    bool nativeDigits = false;
    std::optional<DgmScale> drawingScale;
    std::vector<int> digitModes;
    std::map<std::wstring, std::wstring> keys;
    CSettingsMgr store;
    bool reader = false, touch = true, pointer = true, touchOn = true, programTouch = false, rtl = false,
         programPointer = false, secretStore = true;
    int restarts = 0, logoChanges = 0;
    FakeChoices collections, regions;
    std::vector<options::FormsetInfo> formsets;
    std::vector<options::LabelFormset> labels;
    std::wstring pickedFile, pickedFolder, userLocale;
    std::vector<std::wstring> templateLog;
    std::vector<int> unitChanges;
};

std::string ReadBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct OptionsSheetGui : ::testing::Test {
    static void SetUpTestSuite()
    {
        const auto lib = std::filesystem::path(VISTREL_BINARY_DIR) / "bin" / "Locale" / "en-US" / "Lingpak_en-US.so";
        std::string error;
        const ResourceLibrary* l = ResourceLibrary::Open(lib, &error);
        ASSERT_NE(l, nullptr) << error;
        ResourceLibrary::SetCurrent(l);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxInitAllImageHandlers();
        SetResStringLoader(&ResourceLibrary::LoadCurrentString);
    }
    static void TearDownTestSuite() { SetResStringLoader({}); }
    void SetUp() override
    {
        ini = dir / "user.ini";
        std::ofstream(ini) << "[Visual]\nStartMaximized=1\n[WorldSettings]\nUomUsLinear=7\n[User]\nLocale=en-US\n";
        ASSERT_TRUE(host.store.LoadPropertyTree(dir.File("user.ini")));
        // A message nobody expects fails the test instead of waiting for a click.
        ui::SetAppMessageBox([](const std::wstring& text, uint32_t) -> intptr_t {
            ADD_FAILURE() << "message: " << wxString(text).utf8_string();
            return 1;
        });
    }
    void TearDown() override
    {
        ui::SetAppMessageBox({});
        for (const wchar_t* key : options::kMapKeyNames)
            CSettingsMgr::KeepSessionCredential(L"MapSettings", key, L"");
    }
    void Reload(const std::string& text)
    {
        std::ofstream(ini, std::ios::trunc) << text;
        ASSERT_TRUE(host.store.LoadPropertyTree(dir.File("user.ini")));
    }
    // Messages shown are collected (answered `answer`) instead of failing the test.
    void CollectMessages(intptr_t answer = 1)
    {
        ui::SetAppMessageBox([this, answer](const std::wstring& text, uint32_t) -> intptr_t {
            shown.push_back(text);
            return answer;
        });
    }
    // A sheet showing the page of `templateId`.
    options::kPropertySheet* Open(int templateId)
    {
        auto* sheet = new options::kPropertySheet(host, templateId);
        EXPECT_TRUE(sheet->Create(nullptr));
        EXPECT_EQ(sheet->ActivePage()->TemplateId(), templateId);
        return sheet;
    }
    // Values of user.ini as Python's configparser reads them ("-" when absent).
    std::map<std::string, std::string> IniValues(const std::vector<std::string>& keys, std::filesystem::path file = {})
    {
        if (file.empty())
            file = ini;
        std::ofstream(dir / "values.py", std::ios::trunc)
            << "import configparser,sys\n"
               "c=configparser.ConfigParser(interpolation=None,strict=False)\nc.optionxform=str\n"
               "c.read(sys.argv[1],encoding='utf-8-sig')\n"
               "for k in sys.argv[2:]:\n"
               "    s,n=k.split('/')\n"
               "    print(k+'\\t'+(c[s][n] if c.has_option(s,n) else '-'))\n";
        std::string cmd = "/usr/bin/python3 '" + (dir / "values.py").string() + "' '" + file.string() + "'";
        for (const auto& k : keys)
            cmd += " '" + k + "'";
        std::map<std::string, std::string> out;
        FILE* p = ::popen(cmd.c_str(), "r");
        if (!p)
            return out;
        char line[1024];
        while (std::fgets(line, sizeof line, p)) {
            std::string l(line);
            if (!l.empty() && l.back() == '\n')
                l.pop_back();
            const size_t tab = l.find('\t');
            if (tab != std::string::npos)
                out[l.substr(0, tab)] = l.substr(tab + 1);
        }
        ::pclose(p);
        return out;
    }
    std::vector<std::wstring> shown;
    TempDir dir{"options_sheet_gui"};
    std::filesystem::path ini;
    FakeHost host;
};

TEST_F(OptionsSheetGui, PagesShownByModeWithOneIconEach)
{
    struct Case {
        bool reader, touch;
        size_t pages;
    };
    for (const Case& c : {Case{false, true, 15}, Case{true, true, 11}, Case{false, false, 14}}) {
        host.reader = c.reader;
        host.touch = c.touch;
        auto* sheet = new options::kPropertySheet(host, 0);
        ASSERT_TRUE(sheet->Create(nullptr));
        EXPECT_EQ(sheet->Book()->GetPageCount(), c.pages);
        EXPECT_EQ(sheet->Book()->GetPageText(0), "Editor");
        EXPECT_TRUE(sheet->IsInitialised());
        delete sheet;
    }
}

// The touch page is there unless touch handling is off after the override met -1: on a
// desktop that never turned touch on, it is where the user turns it on.
TEST_F(OptionsSheetGui, TouchPageOfferedUnlessTheRecordedOverrideIsNegative)
{
    ScopedTouchSettings touch;
    host.programTouch = true;
    struct Case {
        std::vector<int> settingsMet; // OverrideTouchScreen at each touch query before the sheet
        bool offered;
    };
    for (const Case& c : {Case{{}, true}, Case{{0}, true}, Case{{1}, true}, Case{{-1}, true}, Case{{-1, 0}, false}}) {
        ResetTouchScreen();
        for (int v : c.settingsMet) {
            touch.store.WriteProfileInt(L"TouchScreen", L"OverrideTouchScreen", v);
            IsTouchScreen();
        }
        auto* sheet = new options::kPropertySheet(host, 0);
        ASSERT_TRUE(sheet->Create(nullptr));
        bool found = false;
        for (size_t i = 0; i < sheet->Book()->GetPageCount(); ++i)
            found = found || sheet->Book()->GetPageText(i) == "Touch Screen";
        EXPECT_EQ(found, c.offered) << c.settingsMet.size();
        EXPECT_EQ(sheet->Book()->GetPageCount(), c.offered ? 15u : 14u);
        delete sheet;
    }
}

TEST_F(OptionsSheetGui, RightToLeftApplicationMirrorsTheSheet)
{
    for (const bool rtl : {false, true}) {
        host.rtl = rtl;
        auto* sheet = Open(225);
        const wxLayoutDirection want = rtl ? wxLayout_RightToLeft : wxLayout_LeftToRight;
        EXPECT_EQ(sheet->GetLayoutDirection(), want);
        EXPECT_EQ(sheet->ActivePage()->GetLayoutDirection(), want) << "the page shown first";
        ASSERT_TRUE(sheet->SetActivePage(0));
        EXPECT_EQ(sheet->ActivePage()->GetLayoutDirection(), want) << "a page made later";
        delete sheet;
    }
}

TEST_F(OptionsSheetGui, OkStoresOnceToAFileConfigparserReads)
{
    auto* sheet = new options::kPropertySheet(host, 225);
    ASSERT_TRUE(sheet->Create(nullptr));
    EXPECT_EQ(sheet->ActivePage()->TemplateId(), 225);
    ASSERT_TRUE(sheet->SetActivePage(0));
    auto* maximize = dynamic_cast<wxCheckBox*>(sheet->ActivePage()->GetDlgItem(4246));
    ASSERT_NE(maximize, nullptr);
    EXPECT_EQ(maximize->GetLabel(), "Ma&ximize Vistrel on startup");
    EXPECT_TRUE(maximize->GetValue());
    maximize->SetValue(false);
    ASSERT_TRUE(sheet->SetActivePage(2));
    auto* pdf = dynamic_cast<wxTextCtrl*>(sheet->ActivePage()->GetDlgItem(5047));
    ASSERT_NE(pdf, nullptr);
    std::filesystem::create_directories(dir / "pdf");
    pdf->SetValue((dir / "pdf").string());
    ASSERT_TRUE(sheet->PressOK());
    EXPECT_EQ(sheet->StoreCount(), 1);
    delete sheet;

    const std::string script = "import configparser,sys\n"
                               "c=configparser.ConfigParser(interpolation=None)\nc.optionxform=str\n"
                               "c.read(sys.argv[1],encoding='utf-8-sig')\n"
                               "print(c['Visual']['StartMaximized'],c['WorldSettings']['UomUsLinear'],"
                               "c['Folders']['PDF'])\n";
    std::ofstream(dir / "read.py") << script;
    const std::string cmd = "/usr/bin/python3 '" + (dir / "read.py").string() + "' '" + ini.string() + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    ::pclose(p);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(line), "0 0 " + (dir / "pdf").string() + "\n");
}

// Street lengths go back as they were stored: read and written on a foot scale of the
// drawings' units, millimetres survive.
TEST_F(OptionsSheetGui, StreetLengthsKeepTheirMillimetresThroughOk)
{
    Reload("[User]\nMeasurementSystem=1\n[StreetDefaults]\nTravelLaneWidth=3.05 m\nShoulderWidth=0.005 m\n");
    auto* sheet = Open(224);
    ASSERT_TRUE(sheet->PressOK());
    delete sheet;
    // The unit word is the unit table's, in its letter case.
    auto stored = [&](const wchar_t* key) {
        return GlobalUtil::ToUpper(host.store.GetProfileStringW(L"StreetDefaults", key, L""));
    };
    EXPECT_EQ(stored(L"TravelLaneWidth"), L"3.05 M");
    EXPECT_EQ(stored(L"ShoulderWidth"), L"0.005 M");
}

TEST_F(OptionsSheetGui, MapPageKeysHiddenRegionsInEditorOrderZoomChecked)
{
    auto* sheet = new options::kPropertySheet(host, 232);
    ASSERT_TRUE(sheet->Create(nullptr));
    ui::CUiPage& page = *sheet->ActivePage();
    ASSERT_EQ(page.TemplateId(), 232);
    auto* key = dynamic_cast<wxTextCtrl*>(page.GetDlgItem(40929));
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->HasFlag(wxTE_PASSWORD));
    auto* regions = page.GetDlgItem<wxItemContainer>(41024);
    ASSERT_NE(regions, nullptr);
    ASSERT_EQ(regions->GetCount(), 2u);
    EXPECT_EQ(regions->GetString(0), "au");
    EXPECT_EQ(regions->GetString(1), "us");
    auto* zoom = dynamic_cast<wxTextCtrl*>(page.GetDlgItem(41029));
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->GetValue(), "19");
    // The help link goes to the address the string table holds.
    auto* help = page.GetDlgItem<ui::CLinkButton>(40987);
    ASSERT_NE(help, nullptr);
    EXPECT_FALSE(LoadResString(2464).empty());
    EXPECT_EQ(help->Url(), LoadResString(2464));
    // The zoom counts with ESRI custom layers of a chosen geolocation service.
    CollectMessages();
    dynamic_cast<wxCheckBox*>(page.GetDlgItem(40984))->SetValue(true);
    dynamic_cast<wxCheckBox*>(page.GetDlgItem(40934))->SetValue(true);
    page.GetDlgItem<wxTextCtrl>(40927)->SetValue("https://layers.example/1");
    for (const char* bad : {"17", "25", "abc", ""}) {
        zoom->SetValue(bad);
        EXPECT_FALSE(sheet->SetActivePage(0)) << bad;
    }
    EXPECT_EQ(shown, std::vector<std::wstring>(4, LoadResString(41031)));
    zoom->SetValue("24");
    key->SetValue("secret-key");
    ASSERT_TRUE(sheet->PressOK());
    delete sheet;
    // The key went to the secret store, not to the file.
    EXPECT_EQ(ReadBytes(ini).find("secret-key"), std::string::npos);
    EXPECT_EQ(host.keys[L"GeoCodeAPIKeyBing"], L"secret-key");
    EXPECT_NE(ReadBytes(ini).find("MaxEsriZoom=24"), std::string::npos);
}

// Without a secret store a key typed on the Map page is not lost on OK: the web editor
// gets it for the rest of the run, the file never holds it, the sheet shows it again, and
// one warning (without the key) says it could not be stored.
TEST_F(OptionsSheetGui, MapKeyWithoutASecretStoreStaysForTheSession)
{
    host.secretStore = false;
    std::vector<std::string> lines;
    Log::GetLogger().SetLineObserver([&](std::string_view line) { lines.emplace_back(line); });
    for (int round = 0; round < 2; ++round) {
        auto* sheet = Open(232);
        ui::CUiPage& page = *sheet->ActivePage();
        auto* key = dynamic_cast<wxTextCtrl*>(page.GetDlgItem(40925));
        ASSERT_NE(key, nullptr);
        if (round == 0) {
            dynamic_cast<wxCheckBox*>(page.GetDlgItem(40938))->SetValue(true);
            key->SetValue("typed-key");
        } else {
            EXPECT_EQ(key->GetValue(), "typed-key");  // the same key again: no new warning
        }
        ASSERT_TRUE(sheet->PressOK());
        delete sheet;
    }
    Log::GetLogger().SetLineObserver(nullptr);
    EXPECT_TRUE(host.keys.empty());
    EXPECT_EQ(ReadBytes(ini).find("typed-key"), std::string::npos);
    EXPECT_NE(host.store.GetEditorUserSettings().find(L"{\"name\":\"Bing\",\"key\":\"typed-key\"}"), std::wstring::npos)
        << wxString(host.store.GetEditorUserSettings()).utf8_string();
    size_t warnings = 0;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("typed-key"), std::string::npos) << line;
        warnings += line.find("[WRN]") != std::string::npos && line.find("MapAPIKeyBing") != std::string::npos;
    }
    EXPECT_EQ(warnings, 1u);
}

// The header caption: 13 px, three pixels in and centred in its box beside the icon.
TEST_F(OptionsSheetGui, HeaderCaptionIsCentredInItsBox)
{
    for (const auto& [templateId, captionId] : {std::pair{225, 41060}, std::pair{232, 41073}, std::pair{229, 41070}}) {
        SCOPED_TRACE(templateId);
        auto* sheet = Open(templateId);
        ui::CUiPage& page = *sheet->ActivePage();
        auto* caption = page.GetDlgItem<wxStaticText>(captionId);
        const std::optional<RECT> box = page.ItemRect(captionId);
        ASSERT_TRUE(caption && box);
        const wxRect at = caption->GetRect();
        EXPECT_EQ(at.x, box->left + 3);
        EXPECT_LT(at.height, box->bottom - box->top);
        EXPECT_LE(std::abs(2 * at.y + at.height - (box->top + box->bottom)), 1);
        EXPECT_EQ(caption->GetFont().GetPixelSize().y, 13);
        sheet->PressCancel();
        delete sheet;
    }
}

TEST_F(OptionsSheetGui, CancelLeavesTheFileByteIdentical)
{
    const std::string before = ReadBytes(ini);
    // What the program writes at exit without the sheet ever shown.
    ASSERT_TRUE(host.store.WritePropertyTree(ini.wstring()));
    const std::string atExit = ReadBytes(ini);
    std::ofstream(ini, std::ios::trunc | std::ios::binary) << before;
    auto* sheet = new options::kPropertySheet(host, 0);
    ASSERT_TRUE(sheet->Create(nullptr));
    dynamic_cast<wxCheckBox*>(sheet->ActivePage()->GetDlgItem(4246))->SetValue(false);
    ASSERT_TRUE(sheet->SetActivePage(1));
    sheet->PressCancel();
    EXPECT_EQ(sheet->StoreCount(), 0);
    delete sheet;
    EXPECT_EQ(ReadBytes(ini), before);
    // The defaults the pages read are not left in the store for the exit to write.
    ASSERT_TRUE(host.store.WritePropertyTree(ini.wstring()));
    EXPECT_EQ(ReadBytes(ini), atExit);
}

TEST_F(OptionsSheetGui, OutOfRangeStreetLengthKeepsThePage)
{
    std::ofstream(ini) << "[User]\nMeasurementSystem=1\n";
    ASSERT_TRUE(host.store.LoadPropertyTree(dir.File("user.ini")));
    std::vector<std::wstring> shown;
    ui::SetAppMessageBox([&](const std::wstring& text, uint32_t) -> intptr_t {
        shown.push_back(text);
        return 1;
    });
    auto* sheet = new options::kPropertySheet(host, 225);
    ASSERT_TRUE(sheet->Create(nullptr));
    auto* shoulder = dynamic_cast<wxTextCtrl*>(sheet->ActivePage()->GetDlgItem(4102));
    ASSERT_NE(shoulder, nullptr);
    shoulder->SetValue("0.2 m");
    EXPECT_FALSE(sheet->SetActivePage(0));
    EXPECT_EQ(sheet->ActivePage()->TemplateId(), 225);
    EXPECT_FALSE(sheet->PressOK());
    EXPECT_EQ(sheet->StoreCount(), 0);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].find(L"Shoulder Width"), std::wstring::npos) << shown[0];
    shoulder->SetValue("0.5 m");
    EXPECT_TRUE(sheet->PressOK());
    EXPECT_EQ(sheet->StoreCount(), 1);
    delete sheet;
    ui::SetAppMessageBox({});
    EXPECT_EQ(host.store.GetProfileStringW(L"StreetDefaults", L"ShoulderWidth", L""), L"0.5 M");
}

// The editor page's line width is held in its range on leaving; the unit styles follow
// the measurement system and set the sheet's style at once.
TEST_F(OptionsSheetGui, EditorLineWidthRangeAndUnitStyles)
{
    struct Case {
        const char* ini;
        const char* width;
        bool accepted;
    };
    const Case cases[] = {
        {"", "50 ft", true},
        {"", "51 ft", false},
        {"", "abc", false},
        {"[User]\nMeasurementSystem=1\n", "15 m", true},
        {"[User]\nMeasurementSystem=1\n", "16 m", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ini) + c.width);
        Reload(c.ini);
        shown.clear();
        CollectMessages();
        auto* sheet = Open(224);
        ui::CUiPage& page = *sheet->ActivePage();
        const bool metric = std::string(c.ini).find("MeasurementSystem=1") != std::string::npos;
        for (int id : {41041, 4817, 4699, 4700, 4818})
            EXPECT_EQ(page.GetDlgItem(id)->IsShown(), !metric) << id;
        page.GetDlgItem<wxTextCtrl>(4227)->SetValue(c.width);
        EXPECT_EQ(sheet->SetActivePage(1), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_NE(shown[0].find(LoadResString(4227)), std::wstring::npos) << wxString(shown[0]).utf8_string();
        }
        sheet->PressCancel();
        delete sheet;
    }
    Reload("");
    auto* sheet = Open(224);
    auto* width = sheet->ActivePage()->GetDlgItem<wxTextCtrl>(4227);
    // The spin beside the width steps it up and down.
    ASSERT_NE(sheet->ActivePage()->FindWindow(ui::WindowId(4841)), nullptr);
    width->SetValue("4 in");
    sheet->ActivePage()->WindowProc(WM_COMMAND, 4838, 0, nullptr);
    EXPECT_EQ(width->GetValue(), "5\"");
    sheet->ActivePage()->WindowProc(WM_COMMAND, 4835, 0, nullptr);
    EXPECT_EQ(width->GetValue(), "4\"");
    width->SetValue("4 in");
    auto* tenths = dynamic_cast<wxRadioButton*>(sheet->ActivePage()->GetDlgItem(4818));
    tenths->SetValue(true);
    wxCommandEvent e(wxEVT_RADIOBUTTON, tenths->GetId());
    e.SetEventObject(tenths);
    tenths->GetEventHandler()->ProcessEvent(e);
    EXPECT_EQ(sheet->Units().usLinear, 1);
    // Shown at once in feet and tenths.
    EXPECT_EQ(width->GetValue(), "0.3'");
    // The metric style commands set the sheet's metric style and reformat the same way.
    width->SetValue("4 in");
    for (const auto& [command, style] : {std::pair{4820, 1}, std::pair{4819, 0}}) {
        sheet->ActivePage()->WindowProc(WM_COMMAND, WPARAM(command), 0, nullptr);
        EXPECT_EQ(sheet->Units().metricLinear, style) << command;
        EXPECT_EQ(width->GetValue(), "0.3'") << command;
    }
    sheet->PressCancel();
    delete sheet;
}

// The street page: fields checked in the page's order with an information box; a spin
// click steps its field one unit.
TEST_F(OptionsSheetGui, StreetFieldsCheckedInOrderAndStepped)
{
    std::vector<std::pair<std::wstring, uint32_t>> boxes;
    ui::SetAppMessageBox([&](const std::wstring& text, uint32_t type) -> intptr_t {
        boxes.emplace_back(text, type);
        return 1;
    });
    auto* sheet = Open(225);
    ui::CUiPage& page = *sheet->ActivePage();
    auto* dash = page.GetDlgItem<wxTextCtrl>(40578);
    dash->SetValue("8 ft");
    auto* spin = page.GetDlgItem<ui::CUpDownCtrl>(4577);
    ASSERT_NE(spin, nullptr);
    spin->StepBy(-1); // the up arrow
    EXPECT_EQ(dash->GetValue(), "9'");
    spin->StepBy(1);
    spin->StepBy(1);
    EXPECT_EQ(dash->GetValue(), "7'");
    EXPECT_EQ(spin->GetPos32(), 1);
    page.GetDlgItem<wxTextCtrl>(4101)->SetValue("0 ft");
    page.GetDlgItem<wxTextCtrl>(4102)->SetValue("0 ft");
    EXPECT_FALSE(sheet->SetActivePage(0));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].first.find(LoadResString(4102)), std::wstring::npos) << wxString(boxes[0].first).utf8_string();
    EXPECT_EQ(boxes[0].second, 0x40u);
    sheet->PressCancel();
    delete sheet;
}

// The stripe width: refused out of its range with the last accepted width shown again;
// its spin steps it.
TEST_F(OptionsSheetGui, StreetStripeWidthCheckedAndStepped)
{
    CollectMessages();
    auto* sheet = Open(225);
    ui::CUiPage& page = *sheet->ActivePage();
    auto* stripe = page.GetDlgItem<wxTextCtrl>(40575);
    const wxString accepted = stripe->GetValue();
    stripe->SetValue("130 in");
    EXPECT_FALSE(sheet->SetActivePage(0));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(LoadResString(40575)), std::wstring::npos);
    EXPECT_EQ(stripe->GetValue(), accepted);
    // Leaving the edit: out of range shows the last accepted width, a good one reformatted.
    stripe->SetValue("130 in");
    wxFocusEvent leave(wxEVT_KILL_FOCUS, stripe->GetId());
    leave.SetEventObject(stripe);
    stripe->GetEventHandler()->ProcessEvent(leave);
    EXPECT_EQ(stripe->GetValue(), accepted);
    auto* lane = page.GetDlgItem<wxTextCtrl>(4100);
    lane->SetValue("12");
    wxFocusEvent leaveLane(wxEVT_KILL_FOCUS, lane->GetId());
    leaveLane.SetEventObject(lane);
    lane->GetEventHandler()->ProcessEvent(leaveLane);
    EXPECT_EQ(lane->GetValue(), "12'");
    stripe->SetValue("6 in");
    page.GetDlgItem<ui::CUpDownCtrl>(4583)->StepBy(-1);
    EXPECT_NE(stripe->GetValue(), "6 in");
    EXPECT_TRUE(sheet->SetActivePage(0));
    sheet->PressCancel();
    delete sheet;
}

// A spin click gives its field the stepped length: a stripe width refused afterwards
// shows the spun width again, and a spin over an unreadable entry shows the field's last
// width (stripe width and line width alike).
TEST_F(OptionsSheetGui, SpinningALengthSetsItsField)
{
    CollectMessages();
    auto* sheet = Open(225);
    ui::CUiPage& street = *sheet->ActivePage();
    auto* stripe = street.GetDlgItem<wxTextCtrl>(40575);
    auto* spin = street.GetDlgItem<ui::CUpDownCtrl>(4583);
    ASSERT_NE(spin, nullptr);
    stripe->SetValue("6 in");
    wxFocusEvent leave(wxEVT_KILL_FOCUS, stripe->GetId());
    leave.SetEventObject(stripe);
    stripe->GetEventHandler()->ProcessEvent(leave);
    ASSERT_EQ(stripe->GetValue(), "6\"");
    spin->StepBy(-1); // the up arrow
    const wxString spun = stripe->GetValue();
    ASSERT_NE(spun, "6\"");
    stripe->SetValue("130 in");
    stripe->GetEventHandler()->ProcessEvent(leave);
    EXPECT_EQ(stripe->GetValue(), spun) << "leaving the edit";
    stripe->SetValue("130 in");
    EXPECT_FALSE(sheet->SetActivePage(0));
    EXPECT_EQ(stripe->GetValue(), spun) << "leaving the page";
    stripe->SetValue("abc");
    spin->StepBy(-1);
    EXPECT_EQ(stripe->GetValue(), spun) << "spin over an unreadable entry";
    EXPECT_EQ(spin->GetPos32(), 1);
    sheet->PressCancel();
    delete sheet;

    sheet = Open(224);
    auto* width = sheet->ActivePage()->GetDlgItem<wxTextCtrl>(4227);
    width->SetValue("4 in");
    sheet->ActivePage()->WindowProc(WM_COMMAND, 4838, 0, nullptr);
    ASSERT_EQ(width->GetValue(), "5\"");
    width->SetValue("abc");
    sheet->ActivePage()->WindowProc(WM_COMMAND, 4838, 0, nullptr);
    EXPECT_EQ(width->GetValue(), "5\"");
    sheet->PressCancel();
    delete sheet;
}

// A button, check box or choice of a page used as the user does.
void Click(ui::CUiPage& page, int id)
{
    wxWindow* w = page.GetDlgItem(id);
    ASSERT_NE(w, nullptr) << id;
    wxEventType type = wxEVT_BUTTON;
    if (dynamic_cast<wxCheckBox*>(w))
        type = wxEVT_CHECKBOX;
    else if (dynamic_cast<wxChoice*>(w))
        type = wxEVT_CHOICE;
    else if (dynamic_cast<wxComboBox*>(w))
        type = wxEVT_COMBOBOX;
    wxCommandEvent e(type, w->GetId());
    e.SetEventObject(w);
    if (auto* box = dynamic_cast<wxCheckBox*>(w))
        e.SetInt(box->GetValue() ? 1 : 0);
    if (auto* list = dynamic_cast<wxItemContainer*>(w))
        e.SetInt(list->GetSelection());
    w->GetEventHandler()->ProcessEvent(e);
}

// Leaving the map page: the first field the chosen services lack is prompted and named.
TEST_F(OptionsSheetGui, MapPageAsksForWhatTheChosenServicesNeed)
{
    struct Case {
        const char* name;
        std::vector<int> boxes;                        // check boxes set
        std::vector<std::pair<int, const char*>> text; // edits filled
        int message;                                   // 0: the page lets go
    };
    const Case cases[] = {
        {"nothing chosen", {41027, 40934}, {{41029, "abc"}}, 0},
        {"google geolocation key", {40950, 40932}, {}, 40930},
        {"bing geolocation key", {40951}, {}, 40929},
        {"google map key", {40951, 40932, 40938}, {{40929, "k"}}, 40926},
        {"bing map key", {40951, 40938}, {{40929, "k"}}, 40925},
        {"nearmap key", {40984, 41027}, {}, 41026},
        {"custom layer addresses", {40984, 40934}, {}, 40927},
        {"zoom below", {40984, 40934}, {{40928, "u"}, {41029, "17"}}, 41031},
        {"zoom lowest", {40984, 40934}, {{40928, "u"}, {41029, "18"}}, 0},
        {"zoom with leading zeros", {40984, 40934}, {{40928, "u"}, {41029, "00000000000000000000019"}}, 0},
        {"zoom of three digits", {40984, 40934}, {{40928, "u"}, {41029, "100"}}, 41031},
        {"zoom with a blank", {40984, 40934}, {{40928, "u"}, {41029, "19 "}}, 41031},
        {"zoom unchecked without custom layers", {40984, 40933}, {{41029, "abc"}}, 0},
        {"no map source", {40984}, {}, 40952},
        {"base layers", {40984, 40933}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        CollectMessages();
        auto* sheet = Open(232);
        ui::CUiPage& page = *sheet->ActivePage();
        for (int id : c.boxes)
            dynamic_cast<wxCheckBox*>(page.GetDlgItem(id))->SetValue(true);
        for (const auto& [id, text] : c.text)
            page.GetDlgItem<wxTextCtrl>(id)->SetValue(text);
        EXPECT_EQ(sheet->SetActivePage(0), c.message == 0);
        if (c.message == 0) {
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0], LoadResString(c.message));
        }
        // A prompted key shows its text as the edit's cue.
        if (auto* edit = page.GetDlgItem<wxTextCtrl>(c.message); edit && c.message != 41031) {
            EXPECT_EQ(edit->GetHint().ToStdWstring(), LoadResString(c.message));
        }
        sheet->PressCancel();
        delete sheet;
    }
}

// One geolocation service at a time; without one the map sources are off.
TEST_F(OptionsSheetGui, MapPageEnablesByTheChosenServices)
{
    auto* sheet = Open(232);
    ui::CUiPage& page = *sheet->ActivePage();
    auto box = [&](int id) { return dynamic_cast<wxCheckBox*>(page.GetDlgItem(id)); };
    auto enabled = [&](int id) { return page.GetDlgItem(id)->IsEnabled(); };
    const int sourceBoxes[] = {40933, 40947, 40932, 40938, 41027, 40934};
    for (int id : sourceBoxes)
        EXPECT_FALSE(enabled(id)) << id;
    EXPECT_FALSE(enabled(40929));
    box(40951)->SetValue(true); // Bing geolocation
    Click(page, 40951);
    EXPECT_TRUE(enabled(40929) && enabled(40935));
    EXPECT_FALSE(enabled(40930) || enabled(40986));
    for (int id : sourceBoxes)
        EXPECT_TRUE(enabled(id)) << id;
    EXPECT_FALSE(enabled(41026) || enabled(41024)); // NearMap not chosen
    box(41027)->SetValue(true);
    Click(page, 41027);
    EXPECT_TRUE(enabled(41026) && enabled(41028) && enabled(41024));
    EXPECT_EQ(page.GetDlgItem<wxTextCtrl>(41026)->GetHint().ToStdWstring(), LoadResString(41026));
    box(40950)->SetValue(true); // Google clears Bing
    Click(page, 40950);
    EXPECT_FALSE(box(40951)->GetValue());
    EXPECT_TRUE(enabled(40930));
    EXPECT_FALSE(enabled(40929));
    box(40950)->SetValue(false);
    Click(page, 40950);
    for (int id : sourceBoxes)
        EXPECT_FALSE(enabled(id)) << id;
    EXPECT_FALSE(enabled(41026)); // its box is off
    sheet->PressCancel();
    delete sheet;
}

// Pixels of the edit, in a settled picture of its window, that stand out from its
// background (inset by a few pixels, so that its frame does not count).
int InkPixels(wxWindow* top, wxWindow* edit)
{
    const wxImage shot = ui::test::golden::CaptureSettled(top);
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(top->m_widget), &ox, &oy);
    const wxRect r = edit->GetScreenRect();
    const wxColour bg = edit->GetBackgroundColour();
    int ink = 0;
    for (int y = r.y - oy + 4; y < r.GetBottom() - oy - 3; ++y)
        for (int x = r.x - ox + 6; x < r.GetRight() - ox - 5; ++x) {
            if (x < 0 || y < 0 || x >= shot.GetWidth() || y >= shot.GetHeight())
                continue;
            const int d = std::max({std::abs(shot.GetRed(x, y) - bg.Red()), std::abs(shot.GetGreen(x, y) - bg.Green()),
                                    std::abs(shot.GetBlue(x, y) - bg.Blue())});
            ink += d > 60;
        }
    return ink;
}

// The field a choice prompts for shows its prompt while it has the focus and is empty.
TEST_F(OptionsSheetGui, MapPagePromptShowsWhileTheFieldHasTheFocus)
{
    auto* sheet = Open(232);
    sheet->Show();
    ASSERT_TRUE(ui::test::WaitUntil([&] { return sheet->IsShownOnScreen(); }));
    gtk_window_present(GTK_WINDOW(sheet->m_widget));
    ui::CUiPage& page = *sheet->ActivePage();
    auto* key = page.GetDlgItem<wxTextCtrl>(40930);
    ASSERT_NE(key, nullptr);
    dynamic_cast<wxCheckBox*>(page.GetDlgItem(40950))->SetValue(true); // Google geolocation
    Click(page, 40950);
    ASSERT_TRUE(ui::test::WaitUntil([&] { return gtk_widget_has_focus(key->GetHandle()) != 0; }));
    EXPECT_EQ(key->GetHint().ToStdWstring(), LoadResString(40930));
    // The grey prompt text, not just the caret; without the prompt only the caret is left.
    const int withPrompt = InkPixels(sheet, key);
    key->SetHint("");
    const int without = InkPixels(sheet, key);
    EXPECT_GT(withPrompt, without + 60) << withPrompt << " " << without;
    sheet->PressCancel();
    sheet->Destroy();
}

TEST_F(OptionsSheetGui, StreetPageVehicleSide)
{
    Reload("[StreetDefaults]\nAutoVehicleRotation=0\n");
    auto* sheet = Open(225);
    auto* sides = sheet->ActivePage()->GetDlgItem<wxItemContainer>(4002);
    ASSERT_NE(sides, nullptr);
    ASSERT_EQ(sides->GetCount(), 2u);
    EXPECT_EQ(sides->GetString(0), "Right Side");
    EXPECT_EQ(sides->GetSelection(), 0);
    sides->SetSelection(1);
    ASSERT_TRUE(sheet->SetActivePage(0));
    ASSERT_TRUE(sheet->PressOK());
    delete sheet;
    EXPECT_EQ(IniValues({"StreetDefaults/AutoVehicleRotation"}).at("StreetDefaults/AutoVehicleRotation"), "1");
}

TEST_F(OptionsSheetGui, ExportPageRangesFormatAndResolution)
{
    Reload("[Export]\nPPI=200\nWidth=1200\n");
    CollectMessages();
    auto* sheet = Open(226);
    ui::CUiPage& page = *sheet->ActivePage();
    auto* resolution = page.GetDlgItem<wxItemContainer>(4286);
    ASSERT_NE(resolution, nullptr);
    EXPECT_EQ(resolution->GetSelection(), wxNOT_FOUND);
    // No images folder: the automatic export cannot be chosen.
    EXPECT_FALSE(page.GetDlgItem(4969)->IsEnabled());
    auto* format = page.GetDlgItem<wxItemContainer>(4129);
    ASSERT_NE(format, nullptr);
    // The application's export formats, in its order; the stored PNG is selected.
    ASSERT_EQ(format->GetCount(), 2u);
    EXPECT_EQ(format->GetString(0), "JPEG Image (*.jpg)");
    EXPECT_EQ(format->GetString(1), "PNG Image (*.png)");
    EXPECT_EQ(format->GetSelection(), 1);
    EXPECT_FALSE(page.GetDlgItem(4094)->IsShown());
    format->SetSelection(0);
    Click(page, 4129);
    EXPECT_TRUE(page.GetDlgItem(4094)->IsShown());
    auto* width = page.GetDlgItem<wxTextCtrl>(4091);
    auto* quality = page.GetDlgItem<wxTextCtrl>(4094);
    ASSERT_TRUE(width && quality);
    struct Case {
        const char *width, *quality;
        bool leaves;
    };
    for (const Case& c : {Case{"99", "0.5", false}, Case{"10001", "0.5", false}, Case{"abc", "0.5", false},
                          Case{"800", "1.5", false}, Case{"800", "", false}, Case{"800", "nan", false},
                          Case{"800", "0.5", true}}) {
        shown.clear();
        width->SetValue(c.width);
        quality->SetValue(c.quality);
        EXPECT_EQ(sheet->SetActivePage(0), c.leaves) << c.width << " " << c.quality;
        EXPECT_EQ(shown.size(), c.leaves ? 0u : 1u);
        if (!c.leaves) {
            EXPECT_EQ(sheet->ActivePage()->TemplateId(), 226);
        }
    }
    ASSERT_TRUE(sheet->PressOK());
    delete sheet;
    const auto v = IniValues({"Export/Width", "Export/PPI", "Export/DefaultFormatImg", "Export/DefaultFormatExt",
                              "Export/JPGQuality"});
    EXPECT_EQ(v.at("Export/Width"), "800");
    EXPECT_EQ(v.at("Export/PPI"), "300");
    EXPECT_EQ(v.at("Export/DefaultFormatImg"), "image/jpeg");
    EXPECT_EQ(v.at("Export/DefaultFormatExt"), ".jpg");
    EXPECT_EQ(v.at("Export/JPGQuality"), "0.5");
}

TEST_F(OptionsSheetGui, ExportSpinsStepBySizeAndStayInRange)
{
    Reload("[Export]\nWidth=1200\nHeight=9950\nMargin=10\n");
    auto* sheet = Open(226);
    ui::CUiPage& page = *sheet->ActivePage();
    struct Case {
        int spin, direction, expected;
    };
    // A negative direction is the arrow towards the upper end.
    for (const Case& c : {Case{4135, -1, 1300}, Case{4135, 1, 1200}, Case{4131, -1, 10000}, Case{4131, -1, 10000},
                          Case{4133, -1, 20}, Case{4133, 1, 10}, Case{4133, 1, 0}, Case{4133, 1, 0}}) {
        auto* spin = page.GetDlgItem<ui::CUpDownCtrl>(c.spin);
        ASSERT_NE(spin, nullptr) << c.spin;
        spin->StepBy(c.direction);
        EXPECT_EQ(spin->GetPos32(), c.expected) << c.spin << " " << c.direction;
    }
    // A typed width is stepped from; a text outside the range or not a number is not.
    auto* spin = page.GetDlgItem<ui::CUpDownCtrl>(4135);
    auto* width = page.GetDlgItem<wxTextCtrl>(4091);
    ASSERT_TRUE(spin && width);
    for (const auto& [typed, expected] : {std::pair{"2000", 2100}, std::pair{"50", 2200}, std::pair{"abc", 2300}}) {
        width->ChangeValue(typed);
        spin->StepBy(-1);
        EXPECT_EQ(spin->GetPos32(), expected) << typed;
        EXPECT_EQ(width->GetValue().ToStdString(), std::to_string(expected)) << typed;
    }
    sheet->PressCancel();
    sheet->Destroy();
}

// Up and Down typed in a spin's edit step the spin, on pages that step numbers and
// lengths alike; other keys stay with the edit.
TEST_F(OptionsSheetGui, ArrowKeysInASpinsEditStepIt)
{
    Reload("[Export]\nWidth=1200\nHeight=9950\nMargin=10\n");
    struct Case {
        int page, edit, key;
        const char* expected;
    };
    const Case cases[] = {
        {226, 4091, WXK_UP, "1300"}, {226, 4091, WXK_DOWN, "1100"}, {226, 4092, WXK_UP, "10000"},
        {226, 4093, WXK_LEFT, "10"}, {225, 40578, WXK_UP, "9'"},    {225, 40578, WXK_DOWN, "7'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page << "/" << c.edit << "/" << c.key);
        auto* sheet = Open(c.page);
        auto* edit = sheet->ActivePage()->GetDlgItem<wxTextCtrl>(c.edit);
        ASSERT_NE(edit, nullptr);
        if (c.page == 225)
            edit->SetValue("8 ft");
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = c.key;
        key.SetEventObject(edit);
        edit->GetEventHandler()->ProcessEvent(key);
        EXPECT_EQ(edit->GetValue().utf8_string(), c.expected);
        sheet->PressCancel();
        delete sheet;
    }
}

TEST_F(OptionsSheetGui, PrintAndTouchPages)
{
    host.pointer = false;
    auto* sheet = Open(222);
    EXPECT_FALSE(sheet->ActivePage()->GetDlgItem(40792)->IsEnabled());
    ASSERT_TRUE(sheet->SetActivePage(4));
    ASSERT_EQ(sheet->ActivePage()->TemplateId(), 234);
    dynamic_cast<wxCheckBox*>(sheet->ActivePage()->GetDlgItem(5090))->SetValue(true);
    ASSERT_TRUE(sheet->PressOK());
    delete sheet;
    const auto v = IniValues({"PrintMeasurements/InclFmMarkers", "PrintMeasurements/InclFmTable",
                              "TouchScreen/OverrideTouchScreen"});
    EXPECT_EQ(v.at("PrintMeasurements/InclFmMarkers"), "1");
    EXPECT_EQ(v.at("PrintMeasurements/InclFmTable"), "0");
    // Untouched: still off (the store keeps the default it was read with).
    EXPECT_NE(v.at("TouchScreen/OverrideTouchScreen"), "1");
    EXPECT_EQ(host.restarts, 0);
}

// The box is enabled by the desktop's touch and pen devices, not by the touch mode: the
// test display has none, so with touch handling on the box shows checked but disabled.
TEST_F(OptionsSheetGui, TouchBoxIsEnabledByPointerDevicesNotByTheTouchMode)
{
    ScopedTouchSettings touch;
    touch.store.WriteProfileInt(L"TouchScreen", L"OverrideTouchScreen", 1);
    ResetTouchScreen();
    ASSERT_EQ(IsTouchScreen(), 1);
    Reload("[TouchScreen]\nOverrideTouchScreen=1\n");
    host.programPointer = true;
    auto* sheet = Open(222);
    auto* box = dynamic_cast<wxCheckBox*>(sheet->ActivePage()->GetDlgItem(40792));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->GetValue());
    EXPECT_FALSE(box->IsEnabled());
    sheet->PressCancel();
    sheet->Destroy();
}

// Touch handling off while the setting says on: the box shows unchecked, and leaving
// the page untouched writes nothing and asks no restart; a click on it is a change.
TEST_F(OptionsSheetGui, TouchBoxShowsTheHandlingAndStoresOnlyClicks)
{
    host.touchOn = false;
    Reload("[TouchScreen]\nOverrideTouchScreen=1\n");
    auto* sheet = Open(222);
    auto* box = dynamic_cast<wxCheckBox*>(sheet->ActivePage()->GetDlgItem(40792));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->GetValue());
    ASSERT_TRUE(sheet->PressOK());
    delete sheet;
    EXPECT_EQ(IniValues({"TouchScreen/OverrideTouchScreen"}).at("TouchScreen/OverrideTouchScreen"), "1");
    EXPECT_EQ(host.restarts, 0);

    sheet = Open(222);
    box = dynamic_cast<wxCheckBox*>(sheet->ActivePage()->GetDlgItem(40792));
    box->SetValue(true);
    Click(*sheet->ActivePage(), 40792);
    box->SetValue(false);
    Click(*sheet->ActivePage(), 40792);
    ASSERT_TRUE(sheet->PressOK());
    delete sheet;
    EXPECT_EQ(IniValues({"TouchScreen/OverrideTouchScreen"}).at("TouchScreen/OverrideTouchScreen"), "0");
    EXPECT_EQ(host.restarts, 1);
}

TEST_F(OptionsSheetGui, FolderPageChecksInOrderAndBrowses)
{
    CollectMessages();
    std::filesystem::create_directories(dir / "pdf");
    auto* sheet = Open(229);
    ui::CUiPage& page = *sheet->ActivePage();
    auto* pdf = page.GetDlgItem<wxTextCtrl>(5047);
    auto* attachments = page.GetDlgItem<wxTextCtrl>(4663);
    ASSERT_TRUE(pdf && attachments);
    pdf->SetValue((dir / "missing-pdf").string());
    attachments->SetValue((dir / "missing-att").string());
    EXPECT_FALSE(sheet->SetActivePage(0));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(L"missing-pdf"), std::wstring::npos);
    EXPECT_NE(shown[0].find(L"does not exist"), std::wstring::npos);
    attachments->SetValue("");
    host.pickedFolder = (dir / "pdf").wstring();
    Click(page, 4010);
    EXPECT_EQ(pdf->GetValue().ToStdWstring(), host.pickedFolder);
    EXPECT_EQ(pdf->GetToolTipText(), pdf->GetValue());
    EXPECT_EQ(attachments->GetToolTipText(), wxString());
    host.pickedFolder.clear();
    Click(page, 4010); // cancelled: unchanged
    EXPECT_EQ(pdf->GetValue().ToStdWstring(), (dir / "pdf").wstring());
    ASSERT_TRUE(sheet->PressOK());
    delete sheet;
    EXPECT_EQ(IniValues({"Folders/PDF"}).at("Folders/PDF"), (dir / "pdf").string());
}

// Folder names outside ASCII are checked like any other.
TEST_F(OptionsSheetGui, FolderCheckTakesEveryFolderName)
{
    CollectMessages();
    std::filesystem::create_directories(dir / "F\xc3\xa4lle");
    const std::wstring umlaut = dir.File("F\xc3\xa4lle");
    struct Case {
        std::wstring path;
        bool passes;
    } cases[] = {
        {L"", true},
        {umlaut, true},
        {dir.File("missing"), false},
        {dir.File("F\xc3\xa4lle/n\xc3\xb6"), false},
    };
    for (const Case& c : cases) {
        shown.clear();
        EXPECT_EQ(options::ValidateFolderPath(c.path), c.passes) << c.path;
        if (c.passes) {
            EXPECT_TRUE(shown.empty()) << c.path;
        } else {
            ASSERT_EQ(shown.size(), 1u) << c.path;
            std::wstring text = LoadResString(40826);
            text.replace(text.find(L"%1"), 2, c.path);
            EXPECT_EQ(shown[0], text);
        }
    }
    // Leaving the folder page with such a folder.
    shown.clear();
    auto* sheet = Open(229);
    auto* pdf = sheet->ActivePage()->GetDlgItem<wxTextCtrl>(5047);
    ASSERT_TRUE(pdf);
    pdf->SetValue(wxString(umlaut));
    EXPECT_TRUE(sheet->SetActivePage(0));
    EXPECT_TRUE(shown.empty());
    sheet->PressCancel();
    delete sheet;
}

TEST_F(OptionsSheetGui, TemplateFoldersRunTheWorkOnceAndRefreshWritesAtOnce)
{
    std::filesystem::create_directories(dir / "one");
    std::filesystem::create_directories(dir / "two");
    Reload("[PrivTemplates]\nFolder2=" + (dir / "one").string() + "\nFolder2Name=Mine\n");
    auto* sheet = Open(227);
    auto* folder2 = sheet->ActivePage()->GetDlgItem<wxTextCtrl>(4659);
    ASSERT_NE(folder2, nullptr);
    // Each folder's tooltip is its full path, from the start and as it is typed or browsed.
    EXPECT_EQ(folder2->GetToolTipText(), wxString((dir / "one").string()));
    folder2->SetValue((dir / "two").string());
    EXPECT_EQ(folder2->GetToolTipText(), wxString((dir / "two").string()));
    host.pickedFolder = (dir / "one").wstring();
    Click(*sheet->ActivePage(), 4010);
    EXPECT_EQ(sheet->ActivePage()->GetDlgItem<wxTextCtrl>(4661)->GetToolTipText(), wxString((dir / "one").string()));
    sheet->ActivePage()->GetDlgItem<wxTextCtrl>(4661)->SetValue("");
    host.pickedFolder.clear();
    ASSERT_TRUE(sheet->PressOK());
    delete sheet;
    const std::vector<std::wstring> expected{L"mark " + (dir / "one").wstring(), L"unmark " + (dir / "two").wstring(),
                                             L"run"};
    EXPECT_EQ(host.templateLog, expected);
    auto v = IniValues({"PrivTemplates/Folder2", "PrivTemplates/Folder2Name"});
    EXPECT_EQ(v.at("PrivTemplates/Folder2"), (dir / "two").string());
    EXPECT_EQ(v.at("PrivTemplates/Folder2Name"), "");

    // Refresh, answered No then Yes: the folder is written at once and stays after Cancel.
    host.templateLog.clear();
    sheet = Open(227);
    sheet->ActivePage()->GetDlgItem<wxTextCtrl>(4657)->SetValue((dir / "one").string());
    CollectMessages(7);
    Click(*sheet->ActivePage(), 41011);
    EXPECT_TRUE(host.templateLog.empty());
    EXPECT_EQ(IniValues({"PrivTemplates/Folder1"}).at("PrivTemplates/Folder1"), "-");
    CollectMessages(6);
    Click(*sheet->ActivePage(), 41011);
    EXPECT_EQ(host.templateLog, (std::vector<std::wstring>{L"mark ", L"unmark " + (dir / "one").wstring(), L"refresh"}));
    sheet->PressCancel();
    delete sheet;
    EXPECT_EQ(IniValues({"PrivTemplates/Folder1"}).at("PrivTemplates/Folder1"), (dir / "one").string());
}

TEST_F(OptionsSheetGui, CustomLogoTicksItselfAndRefusesUnreadableFiles)
{
    CollectMessages();
    wxImage logo(400, 100);
    logo.SetRGB(wxRect(0, 0, 400, 100), 200, 30, 30);
    ASSERT_TRUE(logo.SaveFile(wxString((dir / "logo.png").string()), wxBITMAP_TYPE_PNG));
    std::ofstream(dir / "bad.png") << "not an image";
    auto* sheet = Open(235);
    ui::CUiPage& page = *sheet->ActivePage();
    auto* use = page.GetDlgItem<wxCheckBox>(5086);
    ASSERT_NE(use, nullptr);
    EXPECT_FALSE(use->GetValue());
    host.pickedFile = (dir / "bad.png").wstring();
    Click(page, 5087);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_FALSE(use->GetValue());
    // Refused with the image shape's own texts: an unknown format, no such file.
    std::ofstream(dir / "notes.txt") << "not an image";
    const std::wstring text = (dir / "notes.txt").wstring(), missing = (dir / "gone.png").wstring();
    shown.clear();
    host.pickedFile = text;
    Click(page, 5087);
    host.pickedFile = missing;
    Click(page, 5087);
    EXPECT_EQ(shown, (std::vector<std::wstring>{LoadResString(5184) + L"  (" + text + L")",
                                                GlobalUtil::ReplaceAll(LoadResString(6787), L"%1", missing)}));
    EXPECT_FALSE(use->GetValue());
    host.pickedFile = (dir / "logo.png").wstring();
    Click(page, 5087);
    EXPECT_TRUE(use->GetValue());
    page.Update();
    ASSERT_TRUE(sheet->PressOK());
    delete sheet;
    const auto v = IniValues({"Logo/UseCustomLogo", "Logo/LogoPath"});
    EXPECT_EQ(v.at("Logo/UseCustomLogo"), "1");
    EXPECT_EQ(v.at("Logo/LogoPath"), (dir / "logo.png").string());
    EXPECT_EQ(host.logoChanges, 1);
    // Unchanged: no second uncaching.
    sheet = Open(235);
    ASSERT_TRUE(sheet->PressOK());
    delete sheet;
    EXPECT_EQ(host.logoChanges, 1);
}

TEST_F(OptionsSheetGui, CustomLogoPreviewIsTheFramedThumbnailGreyedWhileClear)
{
    // A wide red logo: its thumbnail is 100 pixels square with the logo across the middle.
    wxImage logo(400, 100);
    logo.SetRGB(wxRect(0, 0, 400, 100), 200, 30, 30);
    ASSERT_TRUE(logo.SaveFile(wxString((dir / "wide.png").string()), wxBITMAP_TYPE_PNG));
    auto* sheet = Open(235);
    auto* page = dynamic_cast<options::CCustomLogoOptPage*>(sheet->ActivePage());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->ShownPreview().IsOk());
    host.pickedFile = (dir / "wide.png").wstring();
    Click(*page, 5087);
    auto* use = page->GetDlgItem<wxCheckBox>(5086);
    ASSERT_TRUE(use && use->GetValue());
    const std::optional<RECT> area = page->ItemRect(5113);
    ASSERT_TRUE(area.has_value());
    const int side = std::min<int>({100, area->right - area->left, area->bottom - area->top});
    const struct {
        bool ticked;
        unsigned char red, green;
    } cases[] = {{true, 200, 30}, {false, 192, 0}, {true, 200, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticked ? "ticked" : "clear");
        use->SetValue(c.ticked);
        const wxImage shown = page->ShownPreview();
        ASSERT_TRUE(shown.IsOk());
        EXPECT_EQ(shown.GetWidth(), side);
        EXPECT_EQ(shown.GetHeight(), side);
        const int mid = side / 2;
        EXPECT_NEAR(shown.GetRed(mid, mid), c.red, 8);
        EXPECT_NEAR(shown.GetGreen(mid, mid), c.green, 8);
        // Above the logo: the thumbnail's own background, not the logo's red.
        EXPECT_GT(shown.GetGreen(mid, 4), shown.GetGreen(mid, mid) + 100);
    }
    sheet->PressCancel();
    delete sheet;
}

TEST_F(OptionsSheetGui, CustomLogoLongPathKeepsItsFileNameBehindTheEllipsis)
{
    std::filesystem::path deep = dir.path();
    for (int i = 0; i < 6; ++i) // wider than the edit, within 260 characters
        deep /= "a-rather-long-folder-name";
    std::filesystem::create_directories(deep);
    wxImage logo(20, 20);
    ASSERT_TRUE(logo.SaveFile(wxString((deep / "logo.png").string()), wxBITMAP_TYPE_PNG));
    auto* sheet = Open(235);
    auto* page = dynamic_cast<options::CCustomLogoOptPage*>(sheet->ActivePage());
    ASSERT_NE(page, nullptr);
    host.pickedFile = (deep / "logo.png").wstring();
    Click(*page, 5087);
    auto* edit = page->GetDlgItem<wxTextCtrl>(5111);
    ASSERT_NE(edit, nullptr);
    const std::wstring shown = edit->GetValue().ToStdWstring();
    EXPECT_EQ(shown.substr(0, 3), dir.path().wstring().substr(0, 3));
    EXPECT_NE(shown.find(L".../logo.png"), std::wstring::npos) << shown;
    EXPECT_LT(shown.size(), host.pickedFile.size());
    EXPECT_EQ(edit->GetToolTipText().ToStdWstring(), host.pickedFile);
    sheet->PressCancel();
    delete sheet;
}

struct SymbolPagesGui : OptionsSheetGui {
    void SetUp() override
    {
        OptionsSheetGui::SetUp();
        host.collections.file = dir / "collections.cfg";
        host.collections.items = {{L"base", L"Base", false, true},
                                  {L"fire", L"Fire", false, true},
                                  {L"internal", L"Internal", true, true},
                                  {L"fire2", L"fire", false, false}};
        host.regions.file = dir / "regions.cfg";
        host.regions.items = {{L"CA", L"Canada", false, false},
                              {L"MS-Imperial", L"Imperial", false, true},
                              {L"MS-Metric", L"Metric", false, false},
                              {L"US", L"United States", false, true}};
        host.collections.Save();
        host.regions.Save();
    }
};

TEST_F(SymbolPagesGui, CollectionsAppliedByLabelOnOkFromAnyPage)
{
    auto* sheet = Open(236);
    auto* list = dynamic_cast<options::CSymbolListOptPage*>(sheet->ActivePage())->List();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 3); // the hidden one is not listed
    EXPECT_EQ(list->GetItemText(2), "fire");
    for (long i = 0; i < list->GetItemCount(); ++i)
        EXPECT_EQ(list->GetItemData(i), wxUIntPtr(i)); // the list position, hidden ones not counted
    list->CheckItem(0, false);
    list->CheckItem(2, false);
    ASSERT_TRUE(sheet->SetActivePage(0));
    ASSERT_TRUE(sheet->PressOK());
    delete sheet;
    // "fire" matches "Fire" first: the second one keeps its flag.
    EXPECT_EQ(ReadBytes(host.collections.file), "base=0\nfire=0\ninternal=1\nfire2=0\n");
}

TEST_F(SymbolPagesGui, CancelPutsTheChoicesBackAndStoresNothing)
{
    const std::string ini0 = ReadBytes(ini), collections0 = ReadBytes(host.collections.file),
                      regions0 = ReadBytes(host.regions.file);
    auto* sheet = Open(236);
    ui::CUiPage& page = *sheet->ActivePage();
    Click(page, 4450); // restore defaults: every collection on
    Click(page, 5001); // select none
    ASSERT_TRUE(sheet->SetActivePage(11));
    ASSERT_EQ(sheet->ActivePage()->TemplateId(), 237);
    dynamic_cast<wxCheckBox*>(sheet->ActivePage()->GetDlgItem(41037))->SetValue(false);
    Click(*sheet->ActivePage(), 41037);
    sheet->PressCancel();
    EXPECT_EQ(sheet->StoreCount(), 0);
    delete sheet;
    EXPECT_EQ(ReadBytes(ini), ini0);
    EXPECT_EQ(ReadBytes(host.collections.file), collections0);
    EXPECT_EQ(ReadBytes(host.regions.file), regions0);
}

TEST_F(SymbolPagesGui, RegionsByHandAndByTheLocaleRule)
{
    auto* sheet = Open(237);
    ui::CUiPage& page = *sheet->ActivePage();
    auto* list = dynamic_cast<options::CSymbolListOptPage&>(page).List();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->IsShown());
    dynamic_cast<wxCheckBox*>(page.GetDlgItem(41037))->SetValue(false);
    Click(page, 41037);
    EXPECT_TRUE(list->IsShown());
    list->CheckItem(0, true);
    ASSERT_TRUE(sheet->PressOK());
    delete sheet;
    EXPECT_EQ(IniValues({"Regions/DefaultRegions"}).at("Regions/DefaultRegions"), "0");
    EXPECT_EQ(ReadBytes(host.regions.file), "CA=1\nMS-Imperial=1\nMS-Metric=0\nUS=1\n");

    // Back to the default rule; the locale page's en-CA (metric) picks CA and MS-Metric.
    sheet = Open(237);
    dynamic_cast<wxCheckBox*>(sheet->ActivePage()->GetDlgItem(41037))->SetValue(true);
    Click(*sheet->ActivePage(), 41037);
    ASSERT_TRUE(sheet->SetActivePage(12));
    ASSERT_EQ(sheet->ActivePage()->TemplateId(), 238);
    auto* locale = sheet->ActivePage()->GetDlgItem<wxItemContainer>(5129);
    ASSERT_NE(locale, nullptr);
    locale->SetSelection(2);
    Click(*sheet->ActivePage(), 5129);
    ASSERT_TRUE(sheet->PressOK());
    delete sheet;
    EXPECT_EQ(ReadBytes(host.regions.file), "CA=1\nMS-Imperial=0\nMS-Metric=1\nUS=0\n");
    EXPECT_EQ(IniValues({"Regions/DefaultRegions"}).at("Regions/DefaultRegions"), "1");
}

TEST_F(OptionsSheetGui, LocaleAndTouchChangesAskOneRestartAndApplyUnits)
{
    auto* sheet = Open(238);
    auto* locale = sheet->ActivePage()->GetDlgItem<wxItemContainer>(5129);
    auto* system = sheet->ActivePage()->GetDlgItem<wxItemContainer>(41036);
    ASSERT_TRUE(locale && system);
    ASSERT_EQ(locale->GetCount(), 3u);
    EXPECT_EQ(locale->GetString(2), "en-CA"); // no name: its code
    EXPECT_EQ(locale->GetSelection(), 0);
    locale->SetSelection(1);
    Click(*sheet->ActivePage(), 5129);
    EXPECT_EQ(system->GetSelection(), 1);
    ASSERT_TRUE(sheet->SetActivePage(13));
    ASSERT_EQ(sheet->ActivePage()->TemplateId(), 222);
    dynamic_cast<wxCheckBox*>(sheet->ActivePage()->GetDlgItem(40792))->SetValue(true);
    Click(*sheet->ActivePage(), 40792);
    ASSERT_TRUE(sheet->PressOK());
    delete sheet;
    EXPECT_EQ(host.restarts, 1);
    EXPECT_EQ(host.unitChanges, std::vector<int>{1});
    const auto v = IniValues({"User/Locale", "User/MeasurementSystem", "TouchScreen/OverrideTouchScreen"});
    EXPECT_EQ(v.at("User/Locale"), "fr-FR");
    EXPECT_EQ(v.at("User/MeasurementSystem"), "1");
    EXPECT_EQ(v.at("TouchScreen/OverrideTouchScreen"), "1");
    // The same locale in another case is no change.
    Reload("[User]\nLocale=FR-fr\nMeasurementSystem=1\n");
    sheet = Open(238);
    ASSERT_TRUE(sheet->PressOK());
    delete sheet;
    EXPECT_EQ(host.restarts, 1);
}

// Without a stored locale the program runs in the user's own: the page shows it, and
// keeping it is no change.
TEST_F(OptionsSheetGui, LocalePageShowsTheLocaleInUse)
{
    Reload("[User]\nMeasurementSystem=1\n");
    host.userLocale = L"fr-FR";
    auto* sheet = Open(238);
    EXPECT_EQ(sheet->ActivePage()->GetDlgItem<wxItemContainer>(5129)->GetSelection(), 1);
    ASSERT_TRUE(sheet->PressOK());
    delete sheet;
    EXPECT_EQ(host.restarts, 0);
    EXPECT_EQ(IniValues({"User/Locale"}).at("User/Locale"), "-");
}

// Until a locale or a system is picked the page's system counts as 0: a stored metric
// system is then written again from the sheet, which still holds it.
TEST_F(OptionsSheetGui, AnUnpickedMeasurementSystemCountsAsUsStandard)
{
    struct Case {
        const char* ini;
        std::vector<int> unitChanges;
        const char* stored;
    } cases[] = {{"[User]\n", {}, "0"}, {"[User]\nMeasurementSystem=0\n", {}, "0"},
                 {"[User]\nMeasurementSystem=1\n", {1}, "1"}};
    for (const Case& c : cases) {
        Reload(c.ini);
        host.unitChanges.clear();
        auto* sheet = Open(238);
        ASSERT_TRUE(sheet->PressOK());
        delete sheet;
        EXPECT_EQ(host.unitChanges, c.unitChanges) << c.ini;
        EXPECT_EQ(IniValues({"User/MeasurementSystem"}).at("User/MeasurementSystem"), c.stored) << c.ini;
    }
}

// A locale selection outside the list keeps the chosen code but still gives its system.
TEST_F(OptionsSheetGui, ALocaleIndexOutsideTheListReappliesTheChosenLocalesSystem)
{
    auto* sheet = Open(238);
    auto& page = dynamic_cast<options::CLocaleOptPage&>(*sheet->ActivePage());
    auto* system = page.GetDlgItem<wxItemContainer>(41036);
    ASSERT_NE(system, nullptr);
    system->SetSelection(1);
    Click(page, 41036);
    ASSERT_EQ(sheet->Units().measurementSystem, 1);
    page.ChooseLocale(-1);
    EXPECT_EQ(sheet->Fields().locale, L"en-US");
    EXPECT_EQ(system->GetSelection(), 0);
    EXPECT_EQ(sheet->Units().measurementSystem, 0);
    delete sheet;
}

// Arabic (Egypt) on the desktop and in the program: the box shows the stored choice and a
// click hands the new one over on OK.
TEST_F(OptionsSheetGui, DigitSubstitutionShownTickedAndStored)
{
    struct Restore {
        const char* had = std::getenv("LC_ALL");
        std::string old = had ? had : "";
        ~Restore() { had ? ::setenv("LC_ALL", old.c_str(), 1) : ::unsetenv("LC_ALL"); }
    } restore;
    ::setenv("LC_ALL", "ar_EG.UTF-8", 1);
    host.userLocale = L"ar-EG";
    host.nativeDigits = true;
    auto* sheet = Open(238);
    auto* box = dynamic_cast<wxCheckBox*>(sheet->ActivePage()->GetDlgItem(41004));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsShown());
    EXPECT_TRUE(box->GetValue());
    box->SetValue(false);
    Click(*sheet->ActivePage(), 41004);
    ASSERT_TRUE(sheet->PressOK());
    delete sheet;
    EXPECT_EQ(host.digitModes, std::vector<int>{2});
    EXPECT_EQ(host.restarts, 1);
    // Elsewhere the box stays hidden.
    ::setenv("LC_ALL", "fr_FR.UTF-8", 1);
    sheet = Open(238);
    EXPECT_FALSE(sheet->ActivePage()->GetDlgItem(41004)->IsShown());
    delete sheet;
}

TEST_F(OptionsSheetGui, UninstalledLocaleIsNeverOffered)
{
    Reload("[User]\nLocale=../../../tmp/evil\n");
    auto* sheet = Open(238);
    EXPECT_EQ(sheet->ActivePage()->GetDlgItem<wxItemContainer>(5129)->GetSelection(), 0);
    ASSERT_TRUE(sheet->PressOK());
    delete sheet;
    EXPECT_EQ(IniValues({"User/Locale"}).at("User/Locale"), "en-US");
}

TEST_F(OptionsSheetGui, FormsetTreeHidesPerCategory)
{
    host.formsets = {{L"A.zkvt", L"Crash Report", L"Police| Fire"},
                     {L"B.zkvt", L"Fire", L"Fire"},
                     {L"C.zkvt", L"Tow", L"Police"}};
    Reload("[FormsetCustomSettings]\nDefaultFormsetName=A.zkvt\n");
    CollectMessages();
    auto* sheet = Open(240);
    auto& page = dynamic_cast<options::CFormsetOptPage&>(*sheet->ActivePage());
    ui::kTreeCtrl* tree = page.Tree();
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(page.GetDlgItem(5000)->IsEnabled() && page.GetDlgItem(5001)->IsEnabled());
    EXPECT_FALSE(page.GetDlgItem(40745)->IsEnabled() || page.GetDlgItem(7459)->IsEnabled());
    wxTreeItemIdValue cookie;
    const wxTreeItemId fire = tree->GetFirstChild(tree->GetRootItem(), cookie);
    ASSERT_EQ(tree->GetItemText(fire), "Fire");
    wxTreeItemIdValue inner;
    const wxTreeItemId crash = tree->GetFirstChild(fire, inner);
    ASSERT_EQ(tree->GetItemText(crash), "Crash Report");
    EXPECT_TRUE(tree->IsChecked(fire));
    tree->SetChecked(crash, false);
    page.PropagateCheck(crash);
    EXPECT_FALSE(tree->IsChecked(fire)); // its only child is cleared
    ASSERT_TRUE(sheet->SetActivePage(0));
    ASSERT_TRUE(sheet->SetActivePage(7));
    page.SelectAll(false);
    EXPECT_FALSE(sheet->SetActivePage(0));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], LoadResString(40525));
    page.SelectAll(true);
    tree->SetChecked(crash, false);
    page.PropagateCheck(crash);
    ASSERT_TRUE(sheet->PressOK());
    delete sheet;
    EXPECT_EQ(IniValues({"FormsetCustomSettings/HideFormsetFileNames"}).at("FormsetCustomSettings/HideFormsetFileNames"),
              "|FireB.zkvt|FireA.zkvt|");
}

// The guid of a custom label file, read by Python's ElementTree.
std::string LabelGuid(const std::filesystem::path& file)
{
    const std::string cmd = "/usr/bin/python3 -c \"import sys,xml.etree.ElementTree as E;"
                            "print(E.parse(sys.argv[1]).getroot().get('guid'))\" '" +
                            file.string() + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    char line[128] = {};
    const bool got = p && std::fgets(line, sizeof line, p);
    if (p)
        ::pclose(p);
    return got ? std::string(line) : std::string();
}

TEST_F(OptionsSheetGui, CustomLabelsSavedOnceAndKeepTheirGuid)
{
    options::LabelFormset f;
    f.fileName = L"A.zkvt";
    f.title = L"Crash Report";
    f.customPath = (dir / "common" / "A_v3_custom_en-US.xml").wstring();
    f.texts = options::MakeLabelTexts({L"Date", L"O'Brien's unit", L"Date"});
    host.labels = {f};
    auto change = [&](const char* loc, const char* text) {
        auto* sheet = Open(231);
        wxPropertyGrid* grid = dynamic_cast<options::CFormsetLabelOptPage&>(*sheet->ActivePage()).Grid();
        EXPECT_NE(grid, nullptr);
        wxPGProperty* found = nullptr;
        for (wxPropertyGridIterator it = grid->GetIterator(wxPG_ITERATE_ALL); !it.AtEnd(); ++it)
            if ((*it)->GetLabel() == loc)
                found = *it;
        EXPECT_NE(found, nullptr) << loc;
        if (found)
            grid->ChangePropertyValue(found, wxVariant(wxString::FromUTF8(text)));
        EXPECT_TRUE(sheet->PressOK());
        delete sheet;
    };
    {
        // The grid's header names its columns.
        auto* sheet = Open(231);
        wxPropertyGridManager* frame = dynamic_cast<options::CFormsetLabelOptPage&>(*sheet->ActivePage()).GridFrame();
        ASSERT_NE(frame, nullptr);
        wxHeaderCtrl* header = nullptr;
        for (wxWindow* w : frame->GetChildren())
            if (auto* h = dynamic_cast<wxHeaderCtrl*>(w))
                header = h;
        ASSERT_NE(header, nullptr);
        EXPECT_TRUE(header->IsShown());
        ASSERT_EQ(header->GetColumnCount(), 2u);
        // The header keeps its columns to itself; its own accessor reads them.
        struct Columns : wxHeaderCtrl {
            static std::wstring Title(const wxHeaderCtrl& h, unsigned i)
            {
                return (h.*(&Columns::GetColumn))(i).GetTitle().ToStdWstring();
            }
        };
        EXPECT_EQ(Columns::Title(*header, 0), LoadResString(5834));
        EXPECT_EQ(Columns::Title(*header, 1), LoadResString(8485));
        sheet->PressCancel();
        delete sheet;
    }
    change("O'Brien's unit", "Unit");
    EXPECT_EQ(host.restarts, 1);
    const std::filesystem::path file = f.customPath;
    const std::string guid = LabelGuid(file);
    EXPECT_EQ(guid.size(), 37u) << guid;
    change("O'Brien's unit", "Unit"); // the same text again: nothing written
    EXPECT_EQ(LabelGuid(file), guid);
    change("O'Brien's unit", "O'Brien's unit"); // back to the formset's own: emptied, new guid
    EXPECT_NE(LabelGuid(file), guid);
    EXPECT_EQ(ReadBytes(file).find("CustText"), std::string::npos);
}

TEST_F(OptionsSheetGui, ExportCommitsEditsQuietlyAndImportReloadsPages)
{
    CollectMessages();
    auto* sheet = Open(234);
    dynamic_cast<wxCheckBox*>(sheet->ActivePage()->GetDlgItem(5090))->SetValue(true);
    ASSERT_TRUE(sheet->SetActivePage(6));
    ASSERT_EQ(sheet->ActivePage()->TemplateId(), 232);
    sheet->ActivePage()->GetDlgItem<wxTextCtrl>(40929)->SetValue("export-secret");
    // ESRI geolocation with custom layers: the zoom is checked on leaving.
    dynamic_cast<wxCheckBox*>(sheet->ActivePage()->GetDlgItem(40984))->SetValue(true);
    dynamic_cast<wxCheckBox*>(sheet->ActivePage()->GetDlgItem(40934))->SetValue(true);
    sheet->ActivePage()->GetDlgItem<wxTextCtrl>(40927)->SetValue("https://layers.example/1");
    sheet->ActivePage()->GetDlgItem<wxTextCtrl>(41029)->SetValue("99"); // refused on leaving, exported as typed
    ASSERT_TRUE(sheet->SetActivePage(int(sheet->PageCount()) - 1) == false);
    sheet->ActivePage()->GetDlgItem<wxTextCtrl>(41029)->SetValue("20");
    ASSERT_TRUE(sheet->SetActivePage(int(sheet->PageCount()) - 1));
    ASSERT_EQ(sheet->ActivePage()->TemplateId(), 41083);
    host.pickedFile = (dir / "export.ini").wstring();
    Click(*sheet->ActivePage(), 4902);
    EXPECT_EQ(sheet->ReloadMarker(), options::kReloadExported);
    EXPECT_EQ(host.restarts, 0);
    const auto v = IniValues({"PrintMeasurements/InclFmMarkers", "MapSettings/MaxEsriZoom"}, dir / "export.ini");
    EXPECT_EQ(v.at("PrintMeasurements/InclFmMarkers"), "1");
    EXPECT_EQ(v.at("MapSettings/MaxEsriZoom"), "20");
    EXPECT_EQ(ReadBytes(dir / "export.ini").find("export-secret"), std::string::npos);

    // Import: the made pages show the imported values; Cancel still leaves the marker.
    std::ofstream(dir / "import.ini")
        << "[Visual]\nStartMaximized=0\n[PrintMeasurements]\nInclFmMarkers=0\n[MapSettings]\nMapAPIKeyGoogle=clear-key\n";
    host.pickedFile = (dir / "import.ini").wstring();
    Click(*sheet->ActivePage(), 4901);
    EXPECT_EQ(sheet->ReloadMarker(), options::kReloadImported);
    EXPECT_FALSE(dynamic_cast<wxCheckBox*>(sheet->Page(4)->GetDlgItem(5090))->GetValue());
    EXPECT_EQ(host.keys[L"MapAPIKeyGoogle"], L"clear-key");
    EXPECT_EQ(host.store.GetProfileStringW(L"MapSettings", L"MapAPIKeyGoogle", L""), L"");
    // A file that cannot be read: the enhanced box, 41087 over the store's error text.
    host.pickedFile = (dir / "missing.ini").wstring();
    shown.clear();
    Click(*sheet->ActivePage(), 4901);
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(host.enhanced.size(), 1u);
    EXPECT_EQ(host.enhanced[0].instruction, LoadResString(41087));
    EXPECT_FALSE(host.enhanced[0].content.empty());
    EXPECT_EQ(host.enhanced[0].content.find(LoadResString(41087)), std::wstring::npos);
    EXPECT_EQ(host.enhanced[0].type, 0x10u);
    sheet->PressCancel();
    EXPECT_NE(sheet->ReloadMarker(), options::kReloadInitial);
    delete sheet;
}

// Secrets stay out of an exported file: map keys the desktop's secret store could not
// take and an FTP password still held in clear; the user's own store keeps them.
TEST_F(OptionsSheetGui, ExportLeavesSecretsOut)
{
    Reload("[MapSettings]\nMapAPIKeyNearMap=clear-map-key\nMaxEsriZoom=21\n"
           "[Explorer]\nFtpPassword=clear-ftp\nFtpUserName=agent\n");
    host.secretStore = false;
    auto* sheet = Open(41083);
    host.pickedFile = (dir / "export.ini").wstring();
    Click(*sheet->ActivePage(), 4902);
    const std::string exported = ReadBytes(dir / "export.ini");
    EXPECT_EQ(exported.find("clear-map-key"), std::string::npos) << exported;
    EXPECT_EQ(exported.find("clear-ftp"), std::string::npos) << exported;
    const auto v = IniValues({"MapSettings/MaxEsriZoom", "Explorer/FtpUserName"}, dir / "export.ini");
    EXPECT_EQ(v.at("MapSettings/MaxEsriZoom"), "21");
    EXPECT_EQ(v.at("Explorer/FtpUserName"), "agent");
    EXPECT_EQ(host.store.GetProfileStringW(L"Explorer", L"FtpPassword", L""), L"clear-ftp");
    EXPECT_EQ(host.store.GetProfileStringW(L"MapSettings", L"MapAPIKeyNearMap", L""), L"clear-map-key");
    sheet->PressCancel();
    delete sheet;
}

// An import replaces the options of the user's file too: an option the imported file
// lacks does not come back from the old file when the store is written later (after
// Cancel, as at exit); the file's bookkeeping stays.
TEST_F(OptionsSheetGui, ImportReplacesTheOptionsOfTheUsersFile)
{
    Reload("[StreetDefaults]\nTravelLaneWidth=12 ft\n[PreserveSettings]\nBuildVer=8.1.6.36462\n");
    std::ofstream(dir / "import.ini") << "[Visual]\nStartMaximized=0\n";
    CollectMessages();
    auto* sheet = Open(41083);
    host.pickedFile = (dir / "import.ini").wstring();
    Click(*sheet->ActivePage(), 4901);
    EXPECT_EQ(shown, std::vector<std::wstring>{LoadResString(41086)});
    sheet->PressCancel();
    delete sheet;
    ASSERT_TRUE(host.store.WritePropertyTree(dir.File("user.ini")));
    const auto v = IniValues({"StreetDefaults/TravelLaneWidth", "Visual/StartMaximized", "PreserveSettings/BuildVer"});
    EXPECT_EQ(v.at("StreetDefaults/TravelLaneWidth"), "-");
    EXPECT_EQ(v.at("Visual/StartMaximized"), "0");
    EXPECT_EQ(v.at("PreserveSettings/BuildVer"), "8.1.6.36462");
}

// An imported key the secret store cannot take is kept for the session, never copied in
// clear into the user's file (which the import writes at once).
TEST_F(OptionsSheetGui, ImportWithoutASecretStoreKeepsKeysOutOfTheUsersFile)
{
    host.secretStore = false;
    std::ofstream(dir / "import.ini") << "[MapSettings]\nMapAPIKeyGoogle=imported-key\nMaxEsriZoom=21\n";
    CollectMessages();
    auto* sheet = Open(41083);
    host.pickedFile = (dir / "import.ini").wstring();
    Click(*sheet->ActivePage(), 4901);
    sheet->PressCancel();
    delete sheet;
    EXPECT_EQ(ReadBytes(dir.File("user.ini")).find("imported-key"), std::string::npos);
    EXPECT_EQ(IniValues({"MapSettings/MaxEsriZoom"}).at("MapSettings/MaxEsriZoom"), "21");
    EXPECT_EQ(CSettingsMgr::SessionCredential(L"MapSettings", L"MapAPIKeyGoogle"), L"imported-key");
    EXPECT_EQ(host.store.GetCredential(L"MapSettings", L"MapAPIKeyGoogle"), L"imported-key");
}

} // namespace

// A page chosen in the sheet's icon list (the list's own selection, as a click makes it)
// is made and shown.
TEST_F(OptionsSheetGui, APageChosenInTheListIsMadeAndShown)
{
    auto* sheet = Open(224);
    sheet->Show();
    ASSERT_TRUE(ui::test::WaitUntil([&] { return sheet->IsShownOnScreen(); }));
    sheet->Book()->SetSelection(5);
    ASSERT_EQ(sheet->ActiveIndex(), 5);
    ui::CUiPage* page = sheet->ActivePage();
    ASSERT_TRUE(page && page->IsMade());
    EXPECT_EQ(page->TemplateId(), 227);
    EXPECT_TRUE(ui::test::WaitUntil([&] { return page->IsShownOnScreen(); }));
    EXPECT_NE(page->GetDlgItem(41011), nullptr);
    // The help link goes to the address the string table holds.
    auto* link = page->GetDlgItem<ui::CLinkButton>(41013);
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(LoadResString(41014).empty());
    EXPECT_EQ(link->Url(), LoadResString(41014));
    sheet->Destroy();
}

// Every page as the sheet shows it against its template: each addressed control is there
// with the template's text, visibility and enabling, except where the page's own rules
// change them (listed per page).
TEST_F(OptionsSheetGui, PagesShowTheirTemplateControls)
{
    struct PageCase {
        int page;
        std::set<int> ruled;       // shown, enabled or labelled by the page's own rules
        std::set<int> enabling{}; // enabled by the page's own rules
    };
    const PageCase cases[] = {
        {222, {40792}},
        {224, {4246}},
        {225, {}},
        {226, {4248, 4969, 40909, 4094, 4134}},
        {227, {}},
        {229, {}},
        {231, {}},
        {232,
         {},
         {40933, 40947, 40932, 40938, 41027, 40934, 40986, 40985, 40929, 40935, 40930, 40936, 40925, 40939, 40926,
          40940, 41026, 41028, 41024, 40941, 41029, 41030, 40927, 40928}},
        {234, {}},
        {235, {}},
        {236, {}},
        {237, {41042, 40916, 5000, 5001, 4450}},
        {238, {41004}},
        {240, {2770, 40745, 7459, 5000, 5001}},
        {41083, {}},
    };
    CollectMessages();
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.page);
        auto* sheet = Open(c.page);
        ui::CUiPage& page = *sheet->ActivePage();
        for (const DialogItem& item : page.Template().items) {
            // The header icon stands in for the "Icon" text.
            if (item.id == -1 || item.id == 40592 || c.ruled.count(item.id))
                continue;
            SCOPED_TRACE(item.id);
            wxWindow* w = page.GetDlgItem(item.id);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->IsShown(), (item.style & ui::ws::VISIBLE) != 0);
            if (!c.enabling.count(item.id)) {
                EXPECT_EQ(w->IsEnabled(), (item.style & ui::ws::DISABLED) == 0);
            }
            const bool labelled = dynamic_cast<wxStaticText*>(w) || dynamic_cast<wxButton*>(w) ||
                                  dynamic_cast<wxCheckBox*>(w) || dynamic_cast<wxRadioButton*>(w);
            if (labelled && item.title.kind == DialogName::Name && !dynamic_cast<wxStaticBox*>(w)) {
                EXPECT_EQ(w->GetLabel().ToStdWstring(), item.title.name);
            }
        }
        delete sheet;
    }
}

// Lists and trees the pages make in place of the template's keep its styles.
TEST_F(OptionsSheetGui, ReplacedListsKeepTheTemplateStyles)
{
    for (int id : {236, 237}) {
        auto* sheet = Open(id);
        auto* list = dynamic_cast<options::CSymbolListOptPage*>(sheet->ActivePage())->List();
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->HasFlag(wxLC_SINGLE_SEL)) << id;
        delete sheet;
    }
    CollectMessages();
    auto* sheet = Open(240);
    ui::kTreeCtrl* tree = dynamic_cast<options::CFormsetOptPage&>(*sheet->ActivePage()).Tree();
    ASSERT_NE(tree, nullptr);
    // The categories are the top level: no empty root row, lines and buttons shown.
    EXPECT_TRUE(tree->HasFlag(wxTR_HIDE_ROOT));
    EXPECT_TRUE(tree->HasFlag(wxTR_HAS_BUTTONS));
    EXPECT_TRUE(tree->HasFlag(wxTR_LINES_AT_ROOT));
    EXPECT_FALSE(tree->HasFlag(wxTR_NO_LINES));
    delete sheet;
}

// The line width is shown by the scale of the drawing the options were opened for: a
// drawing of ten units a foot cannot hold 0.3 inch, the scratch scale can.
TEST_F(OptionsSheetGui, EditorLineWidthShownByTheEditedDrawingsScale)
{
    Reload("[Visual]\nStrokeWidth=0.3 in\n");
    for (const auto& [scale, shownWidth] : {std::pair{std::optional<DgmScale>(), "0.3\""},
                                            std::pair{std::optional<DgmScale>(DgmScale(2, 2, 240.0, 10)), "0'"}}) {
        host.drawingScale = scale;
        auto* sheet = Open(224);
        EXPECT_EQ(sheet->ActivePage()->GetDlgItem<wxTextCtrl>(4227)->GetValue(), shownWidth);
        sheet->PressCancel();
        delete sheet;
    }
    host.drawingScale.reset();
}
