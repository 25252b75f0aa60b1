// Golden screen of the options sheet: the Street page of a sheet over default settings.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "platform/resources/resource_library.h"
#include "ui/base/golden_support.h"
#include "ui/base/gui_test_support.h"
#include "ui/propbar/options/options_sheet.h"

namespace {

// Gives the sheet a store into which nothing is loaded, so the page shows the default settings.
struct GoldenOptionsHost : options::IOptionsHost {
    CSettingsMgr& Settings() override { return store; }
    std::wstring AppName() override { return L"Vistrel"; }
    CSettingsMgr store;
};

struct OptionsGolden : ::testing::Test {
    // The string loader is shared by the whole program, so it is set once before the suite's tests
    // and taken out again after them.
    static void SetUpTestSuite()
    {
        ui::test::golden::SetUpGoldenEnvironment();
        SetResStringLoader([](uint32_t id) { return ResourceLibrary::LoadCurrentString(id); });
    }
    static void TearDownTestSuite() { SetResStringLoader({}); }
};

TEST_F(OptionsGolden, StreetPage)
{
    GoldenOptionsHost host;
    auto* sheet = new options::kPropertySheet(host, 225);
    ASSERT_TRUE(sheet->Create(nullptr));
    sheet->Show();
    ui::test::golden::ExpectMatchesGolden("options-street", ui::test::golden::CaptureSettled(sheet));
    // The test owns the sheet: it cancels the dialog first and then deletes the sheet itself.
    sheet->PressCancel();
    delete sheet;
}

} // namespace
