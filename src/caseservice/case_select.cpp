/*
 * Keeps the wizard's and manager's lists as plain vectors and turns them into a wizard result or a
 * case's form list. List entries point into the caller's vector of groups, which must therefore
 * outlive the lists and not be resized meanwhile. A fill function comes first, then lines are
 * added, moved or deleted; counts and button states are recomputed only when their functions are
 * called again. The formset functions work apart from this, splitting category texts and comparing
 * them with a string of hidden keys enclosed in bars.
 */
#include "caseservice/case_select.h"

#include <algorithm>
#include <set>

#include "core/text_util.h"

namespace CaseSelect {

namespace {

// A line without a group ranks as 9999, so forms of lower priority numbers are inserted before it.
int SelectPriorityOf(const kFormGroup* g) { return g ? g->orderPriority : 9999; }

std::wstring SelectCountText(const kFormGroup& g, int count)
{
    return count > 0 ? g.label + L"\t(" + std::to_wstring(count) + L")" : g.label;
}

} // namespace

// Groups are compared by address, not by label. Both lists must be filled from the same vector,
// and two groups with equal labels are counted separately.
int FormList::CountOf(const kFormGroup* g) const
{
    return int(std::count_if(entries.begin(), entries.end(), [g](const FormListEntry& e) { return e.group == g; }));
}

void FillFormList(FormList& forms, const std::vector<kFormGroup>& groups)
{
    forms.entries.clear();
    forms.selection = -1;
    for (const kFormGroup& g : groups)
        if (g.showInManager)
            forms.entries.push_back({g.label, &g});
}

void FillInitialContents(FormList& contents, const std::vector<kFormGroup>& groups)
{
    contents.entries.clear();
    contents.selection = -1;
    // The set sorts the priorities and removes duplicates, so each group is visited in exactly one
    // pass below. Priorities 20, 10, 20 give the second group first, then the first and third.
    std::set<int> priorities;
    for (const kFormGroup& g : groups)
        priorities.insert(g.orderPriority);
    // A minimum of 1 and a default of 3 give three lines; when both are 0 the group starts with
    // none.
    for (int p : priorities)
        for (const kFormGroup& g : groups)
            if (g.orderPriority == p)
                for (int n = std::max(g.occursMin, g.occursDefault); n > 0; --n)
                    contents.entries.push_back({g.label, &g});
}

void AddSelectedForm(const FormList& forms, FormList& contents)
{
    const kFormGroup* g = forms.SelectedGroup();
    if (!g)
        return;
    // The strict comparison places a new form after those of its own priority: adding 20 to 10,
    // 20, 20, 30 inserts at index 3. The group's maximum is tested in UpdateFormButtons, not here.
    auto at = std::find_if(contents.entries.begin(), contents.entries.end(),
                           [g](const FormListEntry& e) { return SelectPriorityOf(e.group) > g->orderPriority; });
    // Inserting may reallocate the vector, so the returned iterator replaces the old one before
    // the index is computed from it.
    at = contents.entries.insert(at, {g->label, g});
    contents.selection = int(at - contents.entries.begin());
}

void RefreshFormCounts(FormList& forms, const FormList& contents)
{
    // The text is rebuilt from the group's label each time, so repeated calls do not pile up
    // counts, and a count of zero restores the bare label.
    for (FormListEntry& e : forms.entries)
        if (e.group)
            e.text = SelectCountText(*e.group, contents.CountOf(e.group));
}

FormButtons UpdateFormButtons(const FormList& forms, const FormList& contents)
{
    FormButtons b;
    // A maximum of 0 means no limit.
    if (const kFormGroup* g = forms.SelectedGroup())
        b.add = g->occursMax == 0 || contents.CountOf(g) < g->occursMax;
    if (contents.HasSelection()) {
        const size_t i = size_t(contents.selection);
        const kFormGroup* g = contents.entries[i].group;
        const int prio = SelectPriorityOf(g);
        // A line may not pass one of lower priority. In 10, 20, 20 the last line can move up, but
        // the middle one cannot, because 10 is below 20; the test for moving down mirrors this.
        b.moveUp = i > 0 && SelectPriorityOf(contents.entries[i - 1].group) >= prio;
        b.moveDown = i + 1 < contents.entries.size() && SelectPriorityOf(contents.entries[i + 1].group) <= prio;
        // With a minimum of 1, two copies allow a removal and a single one does not. A line
        // without a group cannot be removed.
        b.remove = g && contents.CountOf(g) > g->occursMin;
    }
    b.upIcon = b.moveUp ? kIconUp : kIconUpDisabled;
    b.downIcon = b.moveDown ? kIconDown : kIconDownDisabled;
    return b;
}

bool MoveSelectedForm(FormList& contents, int delta)
{
    if (!contents.HasSelection())
        return false;
    // Only the ends of the list are checked here; the priority rule lives in UpdateFormButtons.
    const int to = contents.selection + delta;
    if (to < 0 || size_t(to) >= contents.entries.size())
        return false;
    std::swap(contents.entries[size_t(contents.selection)], contents.entries[size_t(to)]);
    contents.selection = to;
    return true;
}

bool DeleteSelectedForm(FormList& contents)
{
    if (!contents.HasSelection())
        return false;
    // The group's minimum is not checked here; that rule is in the remove flag of
    // UpdateFormButtons.
    contents.entries.erase(contents.entries.begin() + contents.selection);
    contents.selection = -1;
    return true;
}

bool WriteNewCaseResult(CaseWizardResult& result, const FormList& contents)
{
    // On refusal the result stays untouched, including items written earlier.
    if (result.pageId != kPageNewCase || contents.entries.empty())
        return false;
    result.action = L"NewCase";
    result.items.clear();
    for (const FormListEntry& e : contents.entries)
        if (e.group)
            result.items.push_back(e.group->formsetPath + L"|" + e.group->groupName);
    return true;
}

bool WriteOpenResult(CaseWizardResult& result, int pageId, const std::wstring& path)
{
    if (result.pageId != pageId || path.empty())
        return false;
    result.action = L"open";
    result.items.assign(1, path);
    return true;
}

int WizardStartPage(int hideFormsetsSelection, const std::wstring& pendingCasePath)
{
    (void)hideFormsetsSelection;
    return pendingCasePath.empty() ? 0 : 2;
}

void FillManagerContents(FormList& contents, const std::vector<kFormGroup>& groups,
                         const std::vector<kActiveFormGroup>& caseForms)
{
    contents.entries.clear();
    contents.selection = -1;
    for (const kActiveFormGroup& form : caseForms) {
        // The first group with the name wins. The id placed after the tab is what ManagerFormList
        // later reads back.
        auto g = std::find_if(groups.begin(), groups.end(),
                              [&](const kFormGroup& k) { return k.groupName == form.groupName; });
        if (g != groups.end())
            contents.entries.push_back({g->label + L"\t" + std::to_wstring(form.groupId), &*g});
    }
}

std::vector<kActiveFormGroup> ManagerFormList(const FormList& contents)
{
    std::vector<kActiveFormGroup> list;
    for (const FormListEntry& e : contents.entries) {
        // "Vehicle\t7" yields id 7, while a line from AddSelectedForm has only the label and
        // yields 0, which marks it as newly added.
        const size_t tab = e.text.find(L'\t');
        int id = 0;
        if (tab != std::wstring::npos) {
            try {
                // stoi throws both for text that is no number and for one too large for an int;
                // either way the line counts as added.
                id = std::stoi(e.text.substr(tab + 1));
            } catch (const std::exception&) {
                id = 0;
            }
        }
        kActiveFormGroup entry;
        entry.groupId = id;
        entry.groupName = e.group ? e.group->groupName : std::wstring();
        // A form with an id is kept even without a group and gets no formset path. A line with
        // neither id nor group is dropped.
        if (id != 0) {
            list.push_back(std::move(entry));
        } else if (e.group) {
            entry.formsetPath = e.group->formsetPath;
            list.push_back(std::move(entry));
        }
    }
    return list;
}

namespace {

std::vector<std::wstring> SelectSplitCategories(const std::wstring& text)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    // When no bar is left, bar becomes the text size and start moves one past it, which ends the
    // loop. "A| B ||C" gives A, B and C; blank pieces are dropped.
    while (start <= text.size()) {
        size_t bar = text.find(L'|', start);
        if (bar == std::wstring::npos)
            bar = text.size();
        if (bar > start) {
            std::wstring piece = GlobalUtil::Trim(text.substr(start, bar - start));
            if (!piece.empty())
                parts.push_back(std::move(piece));
        }
        start = bar + 1;
    }
    return parts;
}

} // namespace

std::vector<FormsetListEntry> PopulateFormsetList(const std::vector<FormsetInfo>& formsets,
                                                  const std::wstring& hiddenList)
{
    std::vector<FormsetListEntry> list;
    for (size_t i = 0; i < formsets.size(); ++i) {
        const FormsetInfo& f = formsets[i];
        const std::wstring& text = f.categories.empty() ? f.description : f.categories;
        // A formset with two categories can appear twice, both entries carrying the same formset
        // index, and each can be hidden on its own.
        for (const std::wstring& category : SelectSplitCategories(text)) {
            // The bars on both sides make the search match a whole key, so a category that is
            // merely the tail of a longer one is not taken as hidden.
            std::wstring key = L"|" + category + f.fileName + L"|";
            if (hiddenList.find(key) == std::wstring::npos)
                list.push_back({f.description, i, std::move(key)});
        }
    }
    return list;
}

int FindFormsetByDescription(const std::vector<FormsetInfo>& formsets, const std::wstring& description)
{
    for (size_t i = 0; i < formsets.size(); ++i)
        if (formsets[i].description == description)
            return int(i);
    return -1;
}

std::vector<FormsetCategory> GroupFormsetsByCategory(const std::vector<FormsetInfo>& formsets,
                                                     const std::wstring& miscellaneous)
{
    std::vector<FormsetCategory> categories;
    for (const FormsetInfo& f : formsets) {
        std::wstring text = f.categories.empty() ? f.description : f.categories;
        if (text.empty())
            text = miscellaneous;
        // The system formset's file name is compared without regard to letter case.
        if (f.description.empty() || GlobalUtil::EqualsNoCase(f.fileName, L"System.zkvt"))
            continue;
        for (const std::wstring& name : SelectSplitCategories(text)) {
            // A linear search instead of a sorted map keeps the categories in order of first
            // appearance.
            auto c = std::find_if(categories.begin(), categories.end(),
                                  [&](const FormsetCategory& k) { return k.name == name; });
            if (c == categories.end()) {
                categories.push_back({name, {}});
                // push_back may move the vector's elements, so the iterator is taken afresh before
                // use.
                c = categories.end() - 1;
            }
            c->entries.push_back({f.description, f.fileName, name});
        }
    }
    return categories;
}

bool IsFormsetVisible(const std::wstring& hiddenList, const FormsetCategoryEntry& entry)
{
    // The key has the same form as in PopulateFormsetList, so one hidden list serves both.
    return hiddenList.find(L"|" + entry.Hidden() + L"|") == std::wstring::npos;
}

std::wstring BuildHiddenList(const std::vector<const FormsetCategoryEntry*>& unchecked)
{
    std::wstring list;
    for (const FormsetCategoryEntry* e : unchecked) {
        // Neighbouring entries share one bar: "Roada.zkvt" and "Cityb.zkvt" give
        // "|Roada.zkvt|Cityb.zkvt|". Each is still found with its two bars, since every lookup
        // searches the whole string.
        if (list.empty())
            list = L"|";
        list += e->Hidden() + L"|";
    }
    return list;
}

} // namespace CaseSelect
