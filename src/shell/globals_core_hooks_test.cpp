// What the globals manager hands to the core at creation: the localized-strings files
// behind the system-form labels and the running product's name.
#include <gtest/gtest.h>

#include "core/log.h"
#include "core/product_family.h"
#include "core/res_string.h"
#include "shell/app_common.h"
#include "shell/shell_test_util.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSourceInstall = fs::path(VISTREL_TEST_DATA_DIR) / ".." / ".." / "apps" / "vistrel" / "install";
const fs::path kLingpak = fs::path(VISTREL_BINARY_DIR) / "bin" / "Locale" / "en-US" / "Lingpak_en-US.so";

class CoreHooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy(kSourceInstall, install, fs::copy_options::recursive);
        fs::copy_file(kLingpak, install / "Locale" / "en-US" / "Lingpak_en-US.so");
        ASSERT_TRUE(Log::GetLogger().InitLogFile(dir.File("logs"), 0, L"core_hooks"));
    }
    void TearDown() override
    {
        SetLocalizedStringLoader({});
        SetResStringLoader({});
        SetRunningProductName(L"Vistrel");
        Log::GetLogger().Close();
    }

    TempDir dir{"globals_core_hooks_test"};
    fs::path install = dir / "install";
    ScopedEnv envInstall{"VISTREL_INSTALL_DIR", install.string()};
    ScopedEnv envData{"VISTREL_DATA_DIR", (dir / "data").string()};
    ScopedEnv envUser{"VISTREL_USER_DIR", (dir / "user").string()};
    ScopedEnv envLocale{"LC_ALL", "en_US.UTF-8"};
};

} // namespace

TEST_F(CoreHooks, SystemFormLabelsReadTheLocaleFilesAndProductIsSet)
{
    fs::create_directories(install / "Locale" / "de-DE");
    fs::copy_file(kLingpak, install / "Locale" / "de-DE" / "Lingpak_de-DE.so");
    dir.Write("install/Locale/de-DE/ZvkString_de-DE.ini", "[SystemForm_Label]\nNARRATIVE_HEADING=Erz\xC3\xA4hlung:\n");
    dir.Write("install/Locale/en-US/ZvkString_en-US.ini",
              "[SystemForm_Label]\nNARRATIVE_HEADING=Narrative:\nOFFICER=Officer\n");
    dir.Write("user/user.ini", "[User]\nLocale=de-DE\n");
    SetRunningProductName(L"Unset");

    CAppCommon app;
    ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
    CSettingsMgr& s = app.GetSettingsMgr();
    EXPECT_EQ(s.GetSystemFormLabel(L"NARRATIVE_HEADING"), L"Erz\u00E4hlung:");
    EXPECT_EQ(s.GetSystemFormLabel(L"OFFICER"), L"Officer"); // English file as fallback
    EXPECT_EQ(s.GetSystemFormLabel(L"NARRATIVE_HEADING_OVERFLOW"), L"Narrative (Continued):");
    EXPECT_EQ(GetRunningProductName(), L"Vistrel");
    EXPECT_TRUE(IsProductFamilyApp(L"Merrowind Draw"));
}
