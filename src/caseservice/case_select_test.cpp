// The form list editor of the new-case page and the case manager, the formset lists
// and what the wizard's pages write, over small group tables.
#include <gtest/gtest.h>

#include "caseservice/case_select.h"

namespace {

using namespace CaseSelect;

kFormGroup Group(const wchar_t* name, int min, int max, int def, int prio, bool shown = true)
{
    kFormGroup g;
    g.showInManager = shown ? 1 : 0;
    g.formName = std::wstring(name) + L" form";
    g.groupName = name;
    g.label = std::wstring(L"Label ") + name;
    g.formsetPath = L"/forms/Crash.zkvt";
    g.occursMin = min;
    g.occursMax = max;
    g.occursDefault = def;
    g.orderPriority = prio == 0 ? 9999 : prio;
    return g;
}

std::vector<std::wstring> Texts(const FormList& list)
{
    std::vector<std::wstring> out;
    for (const FormListEntry& e : list.entries)
        out.push_back(e.text);
    return out;
}

int IndexOfGroup(const FormList& forms, const kFormGroup* g)
{
    for (size_t i = 0; i < forms.entries.size(); ++i)
        if (forms.entries[i].group == g)
            return int(i);
    return -1;
}

TEST(FormListEditor, InitialContentsFollowPriorityThenFormsetOrder)
{
    // Priorities 5, 0 (kept as 9999) and 5; the middle group is not offered but starts
    // in the case with max(minimum, default) copies.
    const std::vector<kFormGroup> groups = {Group(L"A", 2, 0, 1, 5), Group(L"B", 0, 1, 1, 0, false),
                                            Group(L"C", 0, 0, 0, 5)};
    FormList forms, contents;
    FillFormList(forms, groups);
    FillInitialContents(contents, groups);
    RefreshFormCounts(forms, contents);
    EXPECT_EQ(Texts(forms), (std::vector<std::wstring>{L"Label A\t(2)", L"Label C"}));
    EXPECT_EQ(Texts(contents), (std::vector<std::wstring>{L"Label A", L"Label A", L"Label B"}));

    // Adding C (priority 5) goes before the 9999 group, and is selected.
    forms.selection = IndexOfGroup(forms, &groups[2]);
    AddSelectedForm(forms, contents);
    RefreshFormCounts(forms, contents);
    EXPECT_EQ(Texts(contents), (std::vector<std::wstring>{L"Label A", L"Label A", L"Label C", L"Label B"}));
    EXPECT_EQ(contents.selection, 2);
    EXPECT_EQ(Texts(forms), (std::vector<std::wstring>{L"Label A\t(2)", L"Label C\t(1)"}));
    EXPECT_EQ(forms.selection, 1); // the counts keep the selection

    // C can move up among its equals, not down past the higher priority.
    FormButtons b = UpdateFormButtons(forms, contents);
    EXPECT_TRUE(b.add); // maximum 0: no limit
    EXPECT_TRUE(b.moveUp);
    EXPECT_FALSE(b.moveDown);
    EXPECT_EQ(b.upIcon, kIconUp);
    EXPECT_EQ(b.downIcon, kIconDownDisabled);
    EXPECT_TRUE(b.remove);
    // B (9999) cannot move up past C (5).
    contents.selection = 3;
    b = UpdateFormButtons(forms, contents);
    EXPECT_FALSE(b.moveUp);
    EXPECT_FALSE(b.moveDown);
    EXPECT_TRUE(b.remove); // minimum 0

    // Without a contents selection nothing moves or goes.
    contents.selection = -1;
    b = UpdateFormButtons(forms, contents);
    EXPECT_FALSE(b.moveUp || b.moveDown || b.remove);
    EXPECT_EQ(b.upIcon, kIconUpDisabled);
}

TEST(FormListEditor, LimitsGuardAddAndDelete)
{
    const std::vector<kFormGroup> groups = {Group(L"A", 2, 0, 1, 5), Group(L"M", 0, 1, 0, 5)};
    FormList forms, contents;
    FillFormList(forms, groups);
    FillInitialContents(contents, groups);
    ASSERT_EQ(contents.entries.size(), 2u);
    // Minimum 2: Delete is disabled on either copy until a third is added.
    for (int i : {0, 1}) {
        contents.selection = i;
        EXPECT_FALSE(UpdateFormButtons(forms, contents).remove) << i;
    }
    forms.selection = 0;
    AddSelectedForm(forms, contents);
    EXPECT_TRUE(UpdateFormButtons(forms, contents).remove);
    EXPECT_TRUE(DeleteSelectedForm(contents));
    EXPECT_EQ(contents.selection, -1);

    // Maximum 1: Add is disabled once the group is in the case.
    forms.selection = 1;
    EXPECT_TRUE(UpdateFormButtons(forms, contents).add);
    AddSelectedForm(forms, contents);
    EXPECT_FALSE(UpdateFormButtons(forms, contents).add);

    // Moves keep the line and its selection; the ends refuse.
    contents.selection = 0;
    EXPECT_FALSE(MoveSelectedForm(contents, -1));
    EXPECT_TRUE(MoveSelectedForm(contents, +1));
    EXPECT_EQ(contents.selection, 1);
    contents.selection = int(contents.entries.size()) - 1;
    EXPECT_FALSE(MoveSelectedForm(contents, +1));
}

TEST(FormListEditor, OnlyTheLastActivePageWritesTheResult)
{
    const std::vector<kFormGroup> groups = {Group(L"A", 1, 0, 1, 5), Group(L"B", 0, 0, 1, 7)};
    FormList contents;
    FillInitialContents(contents, groups);

    CaseWizardResult result;
    result.pageId = kPageSearch; // the search page was shown last
    EXPECT_FALSE(WriteNewCaseResult(result, contents));
    EXPECT_TRUE(WriteOpenResult(result, kPageSearch, L"/cases/sub/hit.vqs"));
    EXPECT_EQ(result.action, L"open");
    EXPECT_EQ(result.items, (std::vector<std::wstring>{L"/cases/sub/hit.vqs"}));

    result.pageId = kPageNewCase;
    EXPECT_FALSE(WriteOpenResult(result, kPageSearch, L"/x.vqs"));
    ASSERT_TRUE(WriteNewCaseResult(result, contents));
    EXPECT_EQ(result.action, L"NewCase");
    EXPECT_EQ(result.items, (std::vector<std::wstring>{L"/forms/Crash.zkvt|A", L"/forms/Crash.zkvt|B"}));

    // An empty contents list writes nothing (the frame then shows the empty case).
    CaseWizardResult empty;
    empty.pageId = kPageNewCase;
    EXPECT_FALSE(WriteNewCaseResult(empty, FormList{}));
    EXPECT_TRUE(empty.items.empty());

    EXPECT_EQ(WizardStartPage(0, L""), 0);
    EXPECT_EQ(WizardStartPage(0, L"/cases/open.vqs"), 2);
    EXPECT_EQ(WizardStartPage(1, L""), 0);
}

TEST(CaseManager, ExistingFormsKeepTheirIdsAndAddedOnesTheirFormset)
{
    const std::vector<kFormGroup> groups = {Group(L"W", 0, 0, 0, 5), Group(L"X", 0, 0, 0, 5)};
    std::vector<kActiveFormGroup> caseForms(3);
    caseForms[0].groupId = 3;
    caseForms[0].groupName = L"W";
    caseForms[1].groupId = 7;
    caseForms[1].groupName = L"W";
    caseForms[2].groupId = 9;
    caseForms[2].groupName = L"w"; // letter case counts: left out, so OK drops it

    FormList forms, contents;
    FillFormList(forms, groups);
    FillManagerContents(contents, groups, caseForms);
    RefreshFormCounts(forms, contents);
    EXPECT_EQ(Texts(contents), (std::vector<std::wstring>{L"Label W\t3", L"Label W\t7"}));
    EXPECT_EQ(Texts(forms), (std::vector<std::wstring>{L"Label W\t(2)", L"Label X"}));

    // Delete the first, add W once: 7 stays, a new W comes from its formset.
    contents.selection = 0;
    DeleteSelectedForm(contents);
    forms.selection = 0;
    AddSelectedForm(forms, contents);
    const std::vector<kActiveFormGroup> list = ManagerFormList(contents);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].groupId, 7);
    EXPECT_EQ(list[0].groupName, L"W");
    EXPECT_EQ(list[0].formsetPath, L"");
    EXPECT_EQ(list[1].groupId, 0);
    EXPECT_EQ(list[1].groupName, L"W");
    EXPECT_EQ(list[1].formsetPath, L"/forms/Crash.zkvt");

    // A line without a group and without an id adds nothing.
    contents.entries.push_back({L"stray", nullptr});
    EXPECT_EQ(ManagerFormList(contents).size(), 2u);
}

TEST(FormsetLists, HiddenKeysAndCategories)
{
    const std::vector<FormsetInfo> formsets = {
        {L"Crash.zkvt", L"Crash Report", L"3", L"", L"Traffic| Police |"},
        {L"Fire.zkvt", L"Fire Report", L"1", L"", L""},
        {L"System.zkvt", L"System", L"1", L"", L"Traffic"},
        {L"Blank.zkvt", L"", L"1", L"", L""},
    };
    struct Row {
        std::wstring hidden;
        std::vector<std::wstring> keys;
    } rows[] = {
        {L"", {L"|TrafficCrash.zkvt|", L"|PoliceCrash.zkvt|", L"|Fire ReportFire.zkvt|", L"|TrafficSystem.zkvt|"}},
        // Category Traffic of Crash hidden: listed once, under Police.
        {L"|TrafficCrash.zkvt|", {L"|PoliceCrash.zkvt|", L"|Fire ReportFire.zkvt|", L"|TrafficSystem.zkvt|"}},
        // Only with both bars: a tail of another entry is not taken for it.
        {L"|XTrafficCrash.zkvt|", {L"|TrafficCrash.zkvt|", L"|PoliceCrash.zkvt|", L"|Fire ReportFire.zkvt|",
                                   L"|TrafficSystem.zkvt|"}},
    };
    for (const Row& row : rows) {
        std::vector<std::wstring> keys;
        for (const FormsetListEntry& e : PopulateFormsetList(formsets, row.hidden))
            keys.push_back(e.key);
        EXPECT_EQ(keys, row.keys) << std::string(row.hidden.begin(), row.hidden.end());
    }
    EXPECT_EQ(FindFormsetByDescription(formsets, L"Fire Report"), 1);
    EXPECT_EQ(FindFormsetByDescription(formsets, L"fire report"), -1);

    // The selection dialog: the system formset and formsets without a description are
    // left out; a formset without categories stands in its own description.
    const std::vector<FormsetCategory> cats = GroupFormsetsByCategory(formsets, L"Miscellaneous");
    ASSERT_EQ(cats.size(), 3u);
    EXPECT_EQ(cats[0].name, L"Traffic");
    EXPECT_EQ(cats[1].name, L"Police");
    EXPECT_EQ(cats[2].name, L"Fire Report");
    ASSERT_EQ(cats[0].entries.size(), 1u);
    EXPECT_EQ(cats[0].entries[0].Hidden(), L"TrafficCrash.zkvt");
    EXPECT_FALSE(IsFormsetVisible(L"|TrafficCrash.zkvt|", cats[0].entries[0]));
    EXPECT_TRUE(IsFormsetVisible(L"|TrafficCrash.zkvt|", cats[1].entries[0]));
    EXPECT_EQ(BuildHiddenList({&cats[0].entries[0], &cats[2].entries[0]}), L"|TrafficCrash.zkvt|Fire ReportFire.zkvt|");
    EXPECT_EQ(BuildHiddenList({}), L"");
}

} // namespace
