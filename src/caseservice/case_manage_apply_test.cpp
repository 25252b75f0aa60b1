// The case manager's answer applied to a workbook: order, new groups from the master,
// deleted groups handed back, an emptied case.
#include <gtest/gtest.h>

#include "caseservice/case_manage_apply.h"
#include "drawing/drawing.h"
#include "drawing/workbook.h"
#include "shapes/dgm_scale.h"

namespace {

// Scenes A and B of group 1, C of group 2, D without a group.
std::unique_ptr<kWrkBk> ManagedWorkbook()
{
    // The shared starting point: the expected names and removal counts in the tests below all
    // follow from these four scenes in the order A B C D.
    auto wb = std::make_unique<kWrkBk>();
    for (const auto& [name, group] : {std::pair{L"A", 1}, std::pair{L"B", 1}, std::pair{L"C", 2}, std::pair{L"D", 0}}) {
        auto* d = new kDrawing(name, DgmScale());
        d->SetProperty(82, L"1");
        // D gets neither a group id nor a group name, so its id property is left unset and has to
        // read as no group.
        if (group) {
            d->SetPropertyInt(78, group);
            d->SetProperty(77, group == 1 ? L"First" : L"Second");
        }
        wb->Scenes().AddTail(d);
    }
    return wb;
}

// Joins the scene names with spaces in workbook order, so one string comparison checks both which
// scenes are present and how they are ordered.
std::wstring ManagedNames(const kWrkBk& wb)
{
    std::wstring out;
    for (kDrawing* d : wb.GetScenes())
        out += (out.empty() ? L"" : L" ") + d->GetName();
    return out;
}

// Name and formset stay empty because an existing group is matched by its id alone.
kActiveFormGroup Kept(int id) { return {id, L"", L"", {}}; }
// Id 0 makes this a new group, which is looked up in the master by name once its formset file name
// matches.
kActiveFormGroup Added(const wchar_t* name, const wchar_t* formset)
{
    kActiveFormGroup g{0, name, L"", {}};
    g.formsetPath = formset;
    return g;
}

// The prepared vector is captured by pointer, so it must outlive the returned sources; with null
// the names are simply not recorded.
casemanage::ApplySources ManagedSources(std::vector<std::wstring>* prepared = nullptr)
{
    casemanage::ApplySources s;
    s.formsetFileName = L"Crash.zkvt";
    s.masterForms = [](const std::wstring& group) {
        std::vector<std::unique_ptr<kDrawing>> forms;
        // Any other group name yields an empty vector, which stands for a group the master does
        // not have.
        if (group == L"Extra")
            for (const wchar_t* n : {L"X", L"Y"}) {
                // As copied from the master: no Scene Type yet, the master's icon label.
                forms.push_back(std::make_unique<kDrawing>(n, DgmScale()));
                forms.back()->SetProperty(30, L"master label");
            }
        return forms;
    };
    s.prepareNewScene = [prepared](kDrawing& d) {
        if (prepared)
            prepared->push_back(d.GetName());
    };
    // The distinct name shows in the results that this fallback was used and not the base drawing
    // or the library's own diagram.
    s.blankScene = [] { return std::make_unique<kDrawing>(L"Blank", DgmScale()); };
    return s;
}

TEST(CaseManageApply, ScenesWithoutAGroupBecomeTheirOwn)
{
    auto wb = ManagedWorkbook();
    // Remembered to show that giving D a group leaves the scene at the front, and its id, as they
    // were.
    const int before = wb->GetSceneAt(0)->GetId();
    casemanage::AssignOwnFormGroups(*wb);
    kDrawing* d = wb->FindSceneByName(L"D");
    EXPECT_NE(d->GetProperty(78), L"");
    EXPECT_NE(d->GetProperty(78), L"0");
    EXPECT_EQ(d->GetProperty(77), L"D");
    EXPECT_EQ(wb->FindSceneByName(L"A")->GetProperty(78), L"1");
    EXPECT_EQ(wb->GetSceneAt(0)->GetId(), before);
}

TEST(CaseManageApply, GroupsRebuildTheSceneList)
{
    // The removed count is the four starting scenes less those put back: keeping only group 1
    // leaves C and D, hence 2. The formset paths also vary in letter case and carry a "|" part, so
    // the file name comparison is covered along with the order.
    struct Case {
        const char* what;
        std::vector<kActiveFormGroup> groups;
        const wchar_t* names;
        size_t removed;
    } cases[] = {
        {"reordered; the ungrouped scene goes", {Kept(2), Kept(1)}, L"C A B", 1},
        {"a new group between two", {Kept(1), Added(L"Extra", L"/forms/crash.ZKVT"), Kept(2)}, L"A B X Y C", 1},
        {"a new group first", {Added(L"Extra", L"/forms/Crash.zkvt|Extra"), Kept(1)}, L"X Y A B", 2},
        {"a new group last", {Kept(2), Added(L"Extra", L"/forms/Crash.zkvt")}, L"C X Y", 3},
        {"another formset's group is skipped", {Kept(1), Added(L"Extra", L"/forms/Other.zkvt"), Kept(2)}, L"A B C", 1},
        {"a group the master lacks is skipped", {Added(L"Gone", L"/forms/Crash.zkvt"), Kept(2)}, L"C", 3},
        {"every group deleted: the blank scene", {}, L"Blank", 4},
    };
    for (Case& c : cases) {
        auto wb = ManagedWorkbook();
        const int idOfC = wb->FindSceneByName(L"C")->GetId();
        std::vector<std::wstring> prepared;
        // The call fills the ids of c.groups in place, and the loop further down reads them. The
        // result is held in a variable so that the removed scenes stay alive for the checks.
        const auto removed = casemanage::ApplyCaseManagerGroups(*wb, c.groups, ManagedSources(&prepared));
        EXPECT_EQ(ManagedNames(*wb), c.names) << c.what;
        EXPECT_EQ(removed.size(), c.removed) << c.what;
        for (const auto& r : removed)
            EXPECT_EQ(wb->FindSceneById(r->GetId()), nullptr) << c.what;
        // C is missing from the workbook in the rows that drop group 2; where it is present it
        // must be the same scene under its old id, not a copy.
        if (kDrawing* scene = wb->FindSceneByName(L"C")) {
            EXPECT_EQ(scene->GetId(), idOfC) << c.what;
        }
        for (const kActiveFormGroup& g : c.groups) {
            // Turns the filled ids back into names, which proves that each id resolves to a scene
            // in the workbook and that the ids follow scene order.
            std::wstring ids;
            for (uint32_t id : g.ids)
                ids += (ids.empty() ? L"" : L" ") + wb->FindSceneById(int(id))->GetName();
            if (g.groupId == 2) {
                EXPECT_EQ(ids, L"C") << c.what;
            }
            // The list entry keeps groupId 0 even after its forms were added; the new id is
            // written to the scenes only. The check on ids leaves out the row whose formset does
            // not match.
            if (g.groupId == 0 && g.groupName == L"Extra" && !g.ids.empty()) {
                EXPECT_EQ(ids, L"X Y") << c.what;
                EXPECT_EQ(prepared, (std::vector<std::wstring>{L"X", L"Y"})) << c.what;
                EXPECT_EQ(wb->FindSceneByName(L"X")->GetProperty(77), L"Extra") << c.what;
                // Both forms must share one group id, as it is allocated once per group and not
                // once per form.
                EXPECT_EQ(wb->FindSceneByName(L"X")->GetProperty(78), wb->FindSceneByName(L"Y")->GetProperty(78)) << c.what;
                // Prepared as new scenes: a Scene Type, the icon label cleared.
                EXPECT_EQ(wb->FindSceneByName(L"X")->GetProperty(82), L"3") << c.what;
                EXPECT_EQ(wb->FindSceneByName(L"Y")->GetProperty(30), L"") << c.what;
            }
        }
    }
}

// An emptied case takes the base drawing; a new diagram only when there is none.
TEST(CaseManageApply, AnEmptiedCaseTakesTheBaseDrawingElseANewDiagram)
{
    const struct {
        const char* what;
        bool baseReadable;
        const wchar_t* names;
    } cases[] = {
        {"the base drawing read", true, L"Base"},
        {"the base drawing missing or unreadable", false, L"Blank"},
    };
    // An empty group list drops all four scenes, so each row reaches the fallback. The unreadable
    // row has a callback that appends nothing, after which the blank scene must step in.
    for (const auto& c : cases) {
        auto wb = ManagedWorkbook();
        std::vector<kActiveFormGroup> groups;
        casemanage::ApplySources sources = ManagedSources();
        int asked = 0;
        sources.appendBaseDrawing = [&](kWrkBk& book) {
            ++asked;
            if (c.baseReadable)
                book.Scenes().AddTail(new kDrawing(L"Base", DgmScale()));
        };
        casemanage::ApplyCaseManagerGroups(*wb, groups, sources);
        EXPECT_EQ(ManagedNames(*wb), c.names) << c.what;
        // The callback is asked exactly once, even when it adds nothing.
        EXPECT_EQ(asked, 1) << c.what;
    }
    // Without a scene of the caller's, the new diagram is the library's: streets and
    // symbols layers, an incident scene.
    {
        auto wb = ManagedWorkbook();
        std::vector<kActiveFormGroup> groups;
        casemanage::ApplySources sources = ManagedSources();
        // With no blankScene function the code falls through to kDrawing::CreateNewDiagram;
        // appendBaseDrawing is unset here too and is skipped.
        sources.blankScene = nullptr;
        casemanage::ApplyCaseManagerGroups(*wb, groups, sources);
        ASSERT_EQ(wb->GetSceneCount(), 1u);
        EXPECT_EQ(wb->GetSceneAt(0)->GetProperty(82), L"3");
        EXPECT_NE(wb->GetSceneAt(0)->FindLayer(L"Streets"), nullptr);
    }
    // A case that keeps a scene is not given the base drawing.
    auto wb = ManagedWorkbook();
    std::vector<kActiveFormGroup> groups{Kept(2)};
    casemanage::ApplySources sources = ManagedSources();
    // One kept scene is enough to make the count non-zero, so a call to this function is itself
    // the failure.
    sources.appendBaseDrawing = [](kWrkBk&) { ADD_FAILURE() << "base drawing asked for"; };
    casemanage::ApplyCaseManagerGroups(*wb, groups, sources);
    EXPECT_EQ(ManagedNames(*wb), L"C");
}

// Groups the dialog did not show stay, each scene after the one it followed.
TEST(CaseManageApply, HiddenGroupsKeepTheirScenes)
{
    // In the first row A and B have no earlier neighbour in place and go to the front. In the
    // second C follows B, the last scene, and is appended. In the third the hidden scenes alone
    // fill the workbook, so no blank scene appears.
    const struct {
        const char* what;
        std::vector<kActiveFormGroup> groups;
        std::vector<int> hidden;
        const wchar_t* names;
    } cases[] = {
        {"the first group hidden", {Kept(2), Added(L"Extra", L"/forms/Crash.zkvt")}, {1}, L"A B C X Y"},
        {"the second group hidden", {Added(L"Extra", L"/forms/Crash.zkvt"), Kept(1)}, {2}, L"X Y A B C"},
        {"nothing else listed", {}, {1, 2}, L"A B C"},
    };
    for (const auto& c : cases) {
        auto wb = ManagedWorkbook();
        const int idOfB = wb->FindSceneByName(L"B")->GetId();
        // Copied because the table is const while the call writes ids into the groups.
        std::vector<kActiveFormGroup> groups = c.groups;
        casemanage::ApplySources sources = ManagedSources();
        sources.hiddenGroupIds = c.hidden;
        const auto removed = casemanage::ApplyCaseManagerGroups(*wb, groups, sources);
        EXPECT_EQ(ManagedNames(*wb), c.names) << c.what;
        // D is the one scene in neither a listed nor a hidden group, so it alone is handed back in
        // every row.
        ASSERT_EQ(removed.size(), 1u) << c.what;
        EXPECT_EQ(removed[0]->GetName(), L"D") << c.what;
        EXPECT_EQ(wb->FindSceneByName(L"B")->GetId(), idOfB) << c.what;
    }
    // Hidden are the case's groups whose exact name the formset lacks.
    std::vector<kFormGroup> formset(1);
    formset[0].groupName = L"First";
    // "first" differs from "First" in letter case only, yet counts as hidden, since group names
    // are compared exactly here, unlike formset file names.
    EXPECT_EQ(casemanage::HiddenGroupIds({{1, L"First", L"", {}}, {2, L"Second", L"", {}}, {3, L"first", L"", {}}}, formset),
              (std::vector<int>{2, 3}));
}

} // namespace
