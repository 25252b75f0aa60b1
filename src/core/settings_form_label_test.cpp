// System-form labels: the user's settings first, then the localized-strings file, then
// the built-in narrative headings.
#include <gtest/gtest.h>

#include <map>

#include "core/res_string.h"
#include "core/settings_mgr.h"

namespace {

// Stands in for the localized-strings file with a map keyed "section|key". The loader reads the
// map at each call, so a test can add entries after SetUp. A missing entry returns the caller's
// default, as a file without that key would.
class FormLabels : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLocalizedStringLoader([this](std::wstring_view section, std::wstring_view key, std::wstring_view def) {
            auto it = locale.find(std::wstring(section) + L"|" + std::wstring(key));
            return it == locale.end() ? std::wstring(def) : it->second;
        });
    }
    // The loader is shared by the process and points into this fixture, so it must not outlive it.
    void TearDown() override { SetLocalizedStringLoader({}); }

    CSettingsMgr s;
    std::map<std::wstring, std::wstring> locale;
};

} // namespace

// Sources are added from weakest to strongest and none is taken away, so each new answer proves
// the precedence.
TEST_F(FormLabels, OrderOfSources)
{
    // Nothing anywhere: built-in narrative labels, empty for other keys.
    EXPECT_EQ(s.GetSystemFormLabel(L"NARRATIVE_HEADING"), L"Narrative:");
    EXPECT_EQ(s.GetSystemFormLabel(L"NARRATIVE_HEADING_OVERFLOW"), L"Narrative (Continued):");
    EXPECT_EQ(s.GetSystemFormLabel(L"OFFICER_NAME"), L"");
    EXPECT_EQ(s.GetSystemFormLabel(L""), L"");

    // The locale file overrides the built-in labels.
    locale[L"SystemForm_Label|NARRATIVE_HEADING"] = L"Erzählung:";
    locale[L"SystemForm_Label|OFFICER_NAME"] = L"Beamter";
    EXPECT_EQ(s.GetSystemFormLabel(L"NARRATIVE_HEADING"), L"Erzählung:");
    EXPECT_EQ(s.GetSystemFormLabel(L"OFFICER_NAME"), L"Beamter");

    // The user's settings override the locale file.
    s.WriteProfileStringW(L"SystemForm_Label", L"OFFICER_NAME", L"Deputy");
    EXPECT_EQ(s.GetSystemFormLabel(L"OFFICER_NAME"), L"Deputy");
    // A read of a missing key adds nothing to the store.
    EXPECT_FALSE(s.HasKey(L"SystemForm_Label", L"NARRATIVE_HEADING"));
}

TEST_F(FormLabels, OverflowFollowsTheUsersHeading)
{
    locale[L"SystemForm_Label|NARRATIVE_HEADING_OVERFLOW"] = L"Fortsetzung:";
    EXPECT_EQ(s.GetSystemFormLabel(L"NARRATIVE_HEADING_OVERFLOW"), L"Fortsetzung:");
    // The trailing run of blanks and colons is cut before " (Continued):" is added, and the result
    // beats the locale's overflow label.
    s.WriteProfileStringW(L"SystemForm_Label", L"NARRATIVE_HEADING", L"Synopsis : : ");
    EXPECT_EQ(s.GetSystemFormLabel(L"NARRATIVE_HEADING_OVERFLOW"), L"Synopsis (Continued):");
    EXPECT_EQ(s.GetNarrativeHeading(true), L"Synopsis (Continued):");
    // The plain heading comes back just as the user wrote it, untrimmed.
    EXPECT_EQ(s.GetNarrativeHeading(false), L"Synopsis : : ");
    // A label for the overflow key itself beats the one derived from the heading.
    s.WriteProfileStringW(L"SystemForm_Label", L"NARRATIVE_HEADING_OVERFLOW", L"More:");
    EXPECT_EQ(s.GetSystemFormLabel(L"NARRATIVE_HEADING_OVERFLOW"), L"More:");
}

TEST_F(FormLabels, NarrativeHeadingTakesTheCallersDefault)
{
    EXPECT_EQ(s.GetNarrativeHeading(false, L"Summary:"), L"Summary:");
    EXPECT_EQ(s.GetNarrativeHeading(true), L"Narrative (Continued):");
    // With no loader installed, the default given to the call comes back.
    SetLocalizedStringLoader({});
    EXPECT_EQ(LoadLocalizedString(L"SystemForm_Label", L"NARRATIVE_HEADING", L"dflt"), L"dflt");
}

TEST(SymbolIconCellWidth, CellPlusTextExpansion)
{
    CSettingsMgr s;
    // 62 and 0 are the defaults. This read also stores them, and the writes below replace them: 70
    // + 12 = 82.
    EXPECT_EQ(s.GetSymbolIconCellWidth(), 62);
    s.WriteProfileInt(L"Symbols", L"IconCellWidth", 70);
    s.WriteProfileInt(L"Symbols", L"IconTextExpansion", 12);
    EXPECT_EQ(s.GetSymbolIconCellWidth(), 82);
}
