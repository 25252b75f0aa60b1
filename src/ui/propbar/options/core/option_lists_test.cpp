/*
 * Checks the list pages' rules against an in-memory list of choices and small literal tables. The
 * choice tests read the result as a string of flags and count the saves, because who saves is part
 * of each function's contract. The formset test follows one set of data from the categories
 * through the hidden list to the counts, and the path test replaces text measuring by a character
 * count.
 */
#include "ui/propbar/options/core/option_lists.h"

#include <gtest/gtest.h>

namespace {

// Stands in for the application's collections or regions: List hands out a copy, SetActive changes
// the stored items, and `saves` tells how often a rule saved.
struct MemoryChoices : options::ISymbolChoices {
    std::vector<options::SymbolChoice> items;
    int saves = 0;
    std::vector<options::SymbolChoice> List() override { return items; }
    // at() throws for a position outside the list, so a rule that runs too far fails the test
    // instead of writing past the end.
    void SetActive(size_t i, bool on) override { items.at(i).active = on; }
    bool Save() override { return ++saves, true; }
    void RestoreDefaults() override {}
    // One digit per item in list order, so a whole result compares as one string.
    std::string Flags() const
    {
        std::string out;
        for (const auto& c : items)
            out += c.active ? '1' : '0';
        return out;
    }
};

TEST(OptionLists, DefaultRegionRuleByLocaleAndSystem)
{
    struct Case {
        const wchar_t* locale;
        int system;
        const char* flags; // CA, ca, MS-Imperial, ms-imperial, MS-Metric, US
    };
    for (const Case& c : {Case{L"en-CA", 1, "110010"}, Case{L"en-US", 0, "001001"}, Case{L"fr-FR", 1, "000010"},
                          Case{L"xx", 0, "001000"}}) {
        MemoryChoices m;
        // All items start active, so the rule must also turn choices off. The ids that differ only
        // in case show that the region ignores case while the MS ids do not.
        for (const wchar_t* id : {L"CA", L"ca", L"MS-Imperial", L"ms-imperial", L"MS-Metric", L"US"})
            m.items.push_back({id, id, false, true});
        options::ApplyDefaultRegionRule(m, c.locale, c.system);
        EXPECT_EQ(m.Flags(), c.flags) << c.locale;
        EXPECT_EQ(m.saves, 0); // saved by the next apply or restore
    }
}

TEST(OptionLists, CollectionsByFirstEqualLabelAndSnapshotById)
{
    MemoryChoices m;
    // The two labels differ only in case, but the ids differ fully, so checks by label reach only
    // the first while the snapshot can restore both.
    m.items = {{L"a", L"Fire", false, true}, {L"b", L"fire", false, true}, {L"h", L"Hidden", true, false}};
    const options::ChoiceSnapshot snapshot = options::TakeChoiceSnapshot(m);
    options::ApplyCollectionChecks(m, {{L"Fire", true}, {L"fire", false}});
    EXPECT_EQ(m.Flags(), "010"); // both items land on the first "Fire"
    EXPECT_EQ(m.saves, 1);
    options::RestoreChoiceSnapshot(m, snapshot);
    // The snapshot held a and b on and h off, which undoes the "010" left by the checks.
    EXPECT_EQ(m.Flags(), "110");
    EXPECT_EQ(m.saves, 2);
    options::ApplyRegionChecks(m, {false, false, true, true}); // by position, extra checks ignored
    EXPECT_EQ(m.Flags(), "001");
}

TEST(OptionLists, FormsetCategoriesAndHiddenList)
{
    // The first formset has blanks and an empty last piece in its categories, the second falls
    // back to its description, and the third yields no entry.
    const auto cats = options::BuildFormsetCategories({{L"A.zkvt", L"Crash", L"Police| Fire |"},
                                                       {L"B.zkvt", L"Fire", L""},
                                                       {L"C.zkvt", L"", L""}});
    ASSERT_EQ(cats.size(), 2u);
    EXPECT_EQ(cats[0].name, L"Fire");
    // "Fire" comes before "Police" by sorting, although it stands second in the formset's own
    // text.
    EXPECT_EQ(cats[0].entries, (std::vector<std::wstring>{L"Crash|FireA.zkvt", L"Fire|FireB.zkvt"}));
    EXPECT_EQ(cats[1].entries, std::vector<std::wstring>{L"Crash|PoliceA.zkvt"});
    EXPECT_EQ(options::FormsetEntryDescription(cats[0].entries[0]), L"Crash");
    const std::wstring hidden = options::JoinHiddenFormsets({L"FireA.zkvt"});
    EXPECT_EQ(hidden, L"|FireA.zkvt|");
    EXPECT_TRUE(options::IsFormsetHidden(hidden, L"FireA.zkvt"));
    EXPECT_FALSE(options::IsFormsetHidden(hidden, L"PoliceA.zkvt"));
    EXPECT_EQ(options::JoinHiddenFormsets({}), L"");
    // The first formset counts under both Fire and Police, which with the second makes 3 entries.
    // Hiding its Fire key leaves its Police entry visible.
    EXPECT_EQ(options::CountHiddenFormsets(cats, hidden), (std::pair<size_t, size_t>{3, 1}));
}

TEST(OptionLists, LocaleChoice)
{
    const std::vector<options::LocaleChoice> installed{{L"en-US", L""}, {L"fr-FR", L"Fran\u00e7ais"}};
    EXPECT_EQ(options::InstalledLocaleCode(installed, L"FR-fr"), L"fr-FR");
    // Only a whole code matches; a text that merely contains an installed code gives an empty
    // result.
    EXPECT_EQ(options::InstalledLocaleCode(installed, L"../en-US"), L"");
    EXPECT_EQ(options::MeasurementOfLocale(L"en-US"), 0);
    EXPECT_EQ(options::MeasurementOfLocale(L"en-us"), 1);
}

} // namespace

TEST(OptionLists, PathEllipsisKeepsTheFileNameAndCutsTheFolders)
{
    struct Case {
        const wchar_t* path;
        size_t width; // characters that fit
        const wchar_t* shown;
    };
    // In the third row the name and dots take 12 of 15 characters, leaving "C:\" from the folders.
    // The last two rows exceed their width on purpose: a name is never shortened, and a path
    // without a separator comes back whole.
    for (const Case& c : {Case{L"/home/user/logo.png", 40, L"/home/user/logo.png"},
                          Case{L"/home/user/pictures/logo.png", 20, L"/home/us.../logo.png"},
                          Case{L"C:\\Users\\me\\logo.png", 15, L"C:\\...\\logo.png"},
                          Case{L"/a/very-long-file-name.png", 10, L".../very-long-file-name.png"},
                          Case{L"no-folder-name.png", 5, L"no-folder-name.png"}}) {
        const std::wstring shown =
            options::PathWithEllipsis(c.path, [&](const std::wstring& t) { return t.size() <= c.width; });
        EXPECT_EQ(shown, c.shown) << c.width;
    }
}
