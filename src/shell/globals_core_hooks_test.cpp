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

// The string loader and the product name are process-wide. TearDown resets both, so that later
// tests do not see the state left by this one.
class CoreHooks : public RelocatedInstallTest {
protected:
    CoreHooks() : RelocatedInstallTest("globals_core_hooks_test", L"core_hooks") {}
    void TearDown() override
    {
        SetLocalizedStringLoader({});
        SetRunningProductName(L"Vistrel");
        RelocatedInstallTest::TearDown();
    }
};

} // namespace

TEST_F(CoreHooks, SystemFormLabelsReadTheLocaleFilesAndProductIsSet)
{
    // A locale counts as installed only with both its resource library and its strings file. If
    // either were missing here, the de-DE setting would fall back to en-US.
    fs::create_directories(install / "Locale" / "de-DE");
    fs::copy_file(Lingpak(), install / "Locale" / "de-DE" / "Lingpak_de-DE.so");
    dir.Write("install/Locale/de-DE/ZvkString_de-DE.ini", "[SystemForm_Label]\nNARRATIVE_HEADING=Erz\xC3\xA4hlung:\n");
    dir.Write("install/Locale/en-US/ZvkString_en-US.ini",
              "[SystemForm_Label]\nNARRATIVE_HEADING=Narrative:\nOFFICER=Officer\n");
    dir.Write("user/user.ini", "[User]\nLocale=de-DE\n");
    // A different name is set first, so the check at the end shows that Create really set it.
    SetRunningProductName(L"Unset");

    CAppCommon app;
    ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
    CSettingsMgr& s = app.GetSettingsMgr();
    EXPECT_EQ(s.GetSystemFormLabel(L"NARRATIVE_HEADING"), L"Erz\u00E4hlung:");
    EXPECT_EQ(s.GetSystemFormLabel(L"OFFICER"), L"Officer"); // English file as fallback
    // Neither strings file written above has this key, so the expected text is the built-in
    // default.
    EXPECT_EQ(s.GetSystemFormLabel(L"NARRATIVE_HEADING_OVERFLOW"), L"Narrative (Continued):");
    EXPECT_EQ(GetRunningProductName(), L"Vistrel");
    EXPECT_TRUE(IsProductFamilyApp(L"Merrowind Draw"));
}
