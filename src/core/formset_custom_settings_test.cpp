// A formset's custom settings reach the user settings once per formset version.
#include <gtest/gtest.h>

#include "core/res_string.h"
#include "core/settings_mgr.h"

namespace {

const std::wstring kSection = L"FormsetCustomSettings";

// The default "-" tells a key that was never written from one with a value.
std::wstring Get(CSettingsMgr& s, const wchar_t* key) { return s.GetProfileStringW(kSection, key, L"-"); }

} // namespace

TEST(FormsetCustomSettings, AppliedOncePerFormsetVersion)
{
    CSettingsMgr settings;
    const std::wstring xml = L"<settings><setting name=\"HideCaseWizard\">1</setting>"
                             L"<setting name=\"DefaultFormsetName\">Traffic.zkvt</setting>"
                             L"<setting name=\" \">lost</setting><other name=\"Skipped\">x</other></settings>";
    std::wstring error;
    ASSERT_TRUE(settings.ApplyFormsetCustomSettings(L"Traffic.zkvt", L"12", xml, error));
    EXPECT_EQ(error, L"");
    EXPECT_EQ(Get(settings, L"HideCaseWizard"), L"1");
    EXPECT_EQ(Get(settings, L"DefaultFormsetName"), L"Traffic.zkvt");
    // Only "setting" elements are taken, so the "other" element leaves no key and the default
    // comes back.
    EXPECT_EQ(Get(settings, L"Skipped"), L"-");
    EXPECT_EQ(Get(settings, L"VersionApplied_Traffic.zkvt"), L"12");

    // The user's later choice stands until the formset comes in another version.
    settings.WriteProfileStringW(kSection, L"HideCaseWizard", L"0");
    // Version 12 is already on record, so this call succeeds without writing and the user's 0
    // stays. Version 13 below differs from the record, so the 1 from the XML is written again.
    ASSERT_TRUE(settings.ApplyFormsetCustomSettings(L"Traffic.zkvt", L"12", xml, error));
    EXPECT_EQ(Get(settings, L"HideCaseWizard"), L"0");
    ASSERT_TRUE(settings.ApplyFormsetCustomSettings(L"Traffic.zkvt", L"13", xml, error));
    EXPECT_EQ(Get(settings, L"HideCaseWizard"), L"1");
    EXPECT_EQ(Get(settings, L"VersionApplied_Traffic.zkvt"), L"13");

    // Each formset keeps its own version; an empty settings text is applied as nothing.
    ASSERT_TRUE(settings.ApplyFormsetCustomSettings(L"Fire.zkvt", L"", L"", error));
    // Looks for the key itself: the version is recorded even when there was no setting to write.
    EXPECT_TRUE(settings.HasKey(kSection, L"VersionApplied_Fire.zkvt"));
    ASSERT_TRUE(settings.ApplyFormsetCustomSettings(L"", L"1", xml, error));
    // Without a formset name the call still succeeds, but it leaves no version record under the
    // bare prefix.
    EXPECT_FALSE(settings.HasKey(kSection, L"VersionApplied_"));
}

TEST(FormsetCustomSettings, UnreadableSettingsWriteNothingAndSaySo)
{
    // Supplies the message whose %1 becomes "Formset Custom Settings" in the error expected below.
    // The loader is shared by the process, so the end of the test clears it.
    SetResStringLoader([](uint32_t id) {
        return id == 5153 ? std::wstring(L"An error occurred parsing %1 XML document.") : std::wstring();
    });
    CSettingsMgr settings;
    std::wstring error;
    // A wrong closing tag, plain text and two root elements. The first has a complete setting "A"
    // ahead of the error, which shows that nothing is written before the whole text has parsed.
    for (const wchar_t* bad : {L"<settings><setting name=\"A\">1</settings>", L"not xml", L"<a/><b/>"}) {
        EXPECT_FALSE(settings.ApplyFormsetCustomSettings(L"Traffic.zkvt", L"2", bad, error)) << bad;
        EXPECT_EQ(error, L"An error occurred parsing Formset Custom Settings XML document.");
        EXPECT_FALSE(settings.HasKey(kSection, L"VersionApplied_Traffic.zkvt")) << bad;
        EXPECT_FALSE(settings.HasKey(kSection, L"A")) << bad;
    }
    SetResStringLoader({});
}
