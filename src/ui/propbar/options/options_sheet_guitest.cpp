// The options sheet in a window: which pages it shows, OK storing once to a file
// another reader accepts, Cancel leaving the file as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/ctrlsub.h>
#include <wx/textctrl.h>

#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "platform/resources/resource_library.h"
#include "tests/support/temp_dir.h"
#include "ui/base/task_dialog.h"
#include "ui/propbar/options/options_sheet.h"

namespace {

struct FakeHost : options::IOptionsHost {
    CSettingsMgr& Settings() override { return store; }
    bool IsReaderMode() override { return reader; }
    bool HasTouchScreen() override { return touch; }
    void AskRestart() override { ++restarts; }
    bool StoreMapKey(const std::wstring& name, const std::wstring& value) override
    {
        keys[name] = value;
        return true;
    }
    std::map<std::wstring, std::wstring> keys;
    CSettingsMgr store;
    bool reader = false, touch = true;
    int restarts = 0;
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
    void TearDown() override { ui::SetAppMessageBox({}); }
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

TEST_F(OptionsSheetGui, OkStoresOnceToAFileConfigparserReads)
{
    auto* sheet = new options::kPropertySheet(host, 225);
    ASSERT_TRUE(sheet->Create(nullptr));
    EXPECT_EQ(sheet->ActivePage()->TemplateId(), 225);
    ASSERT_TRUE(sheet->SetActivePage(0));
    auto* maximize = dynamic_cast<wxCheckBox*>(sheet->ActivePage()->GetDlgItem(4246));
    ASSERT_NE(maximize, nullptr);
    EXPECT_TRUE(maximize->GetValue());
    maximize->SetValue(false);
    ASSERT_TRUE(sheet->SetActivePage(2));
    auto* pdf = dynamic_cast<wxTextCtrl*>(sheet->ActivePage()->GetDlgItem(5047));
    ASSERT_NE(pdf, nullptr);
    pdf->SetValue("/srv/pdf");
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
    EXPECT_EQ(std::string(line), "0 0 /srv/pdf\n");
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
    for (const char* bad : {"17", "25", "abc", ""}) {
        zoom->SetValue(bad);
        EXPECT_FALSE(sheet->SetActivePage(0)) << bad;
    }
    zoom->SetValue("24");
    key->SetValue("secret-key");
    ASSERT_TRUE(sheet->PressOK());
    delete sheet;
    // The key went to the secret store, not to the file.
    EXPECT_EQ(ReadBytes(ini).find("secret-key"), std::string::npos);
    EXPECT_EQ(host.keys[L"GeoCodeAPIKeyBing"], L"secret-key");
    EXPECT_NE(ReadBytes(ini).find("MaxEsriZoom=24"), std::string::npos);
}

TEST_F(OptionsSheetGui, CancelLeavesTheFileByteIdentical)
{
    const std::string before = ReadBytes(ini);
    auto* sheet = new options::kPropertySheet(host, 0);
    ASSERT_TRUE(sheet->Create(nullptr));
    dynamic_cast<wxCheckBox*>(sheet->ActivePage()->GetDlgItem(4246))->SetValue(false);
    ASSERT_TRUE(sheet->SetActivePage(1));
    sheet->PressCancel();
    EXPECT_EQ(sheet->StoreCount(), 0);
    delete sheet;
    EXPECT_EQ(ReadBytes(ini), before);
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

} // namespace
