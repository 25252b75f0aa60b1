#pragma once
// The rules of the case wizard's pages and of the case manager, kept apart from their
// windows: the form list editor (a formset's forms beside the forms of the case being
// built or managed), the installed formset list with its hidden entries, the start
// page of the wizard and what each page writes into the wizard's result.
#include <cstdint>
#include <string>
#include <vector>

#include "document/dossek_doc.h"
#include "drawing/workbook_coll.h"

namespace CaseSelect {

// Dialog ids of the wizard's pages, which are also the values of pageId.
inline constexpr int kPageNewCase = 2434;
inline constexpr int kPageOnFile = 1346;
inline constexpr int kPageExplorer = 1347;
inline constexpr int kPageSearch = 2417;

// Icons of the move buttons.
inline constexpr int kIconUp = 3039, kIconDown = 3000, kIconUpDisabled = 3063, kIconDownDisabled = 3064;

// One line of a forms or contents list: its text and its group (borrowed from the
// group list the owner keeps; null for a line without one).
struct FormListEntry {
    std::wstring text;
    const kFormGroup* group = nullptr;
};

// A list box as the editor sees it: its lines and the selected line (-1: none).
struct FormList {
    std::vector<FormListEntry> entries;
    int selection = -1;
    bool HasSelection() const { return selection >= 0 && size_t(selection) < entries.size(); }
    const kFormGroup* SelectedGroup() const { return HasSelection() ? entries[size_t(selection)].group : nullptr; }
    // Lines of the contents that carry group g.
    int CountOf(const kFormGroup* g) const;
};

// The forms list: the label of every group shown in the manager.
void FillFormList(FormList& forms, const std::vector<kFormGroup>& groups);
// The first contents of a new case: by ascending order priority, groups of one priority
// in formset order, max(minimum, default) copies of each.
void FillInitialContents(FormList& contents, const std::vector<kFormGroup>& groups);
// Inserts the forms list's selected group before the first contents line of a strictly
// higher priority (else at the end) and selects it; nothing without a selected group.
void AddSelectedForm(const FormList& forms, FormList& contents);
// Forms-list texts become "label\t(count)" while the contents hold copies of the group.
void RefreshFormCounts(FormList& forms, const FormList& contents);

struct FormButtons {
    bool add = false, moveUp = false, moveDown = false, remove = false;
    int upIcon = kIconUpDisabled, downIcon = kIconDownDisabled;
};
FormButtons UpdateFormButtons(const FormList& forms, const FormList& contents);
// Moves the selected contents line by delta (-1 or +1); false when it cannot move.
bool MoveSelectedForm(FormList& contents, int delta);
// Removes the selected contents line (nothing selected afterwards).
bool DeleteSelectedForm(FormList& contents);

// The new-case page's OK: "NewCase" with one "formset path|group name" per line.
// Writes only when the page was the one shown last and the contents are not empty.
bool WriteNewCaseResult(CaseWizardResult& result, const FormList& contents);
// The OK of the pages that open one file (cases on file, search).
bool WriteOpenResult(CaseWizardResult& result, int pageId, const std::wstring& path);
// The page the wizard starts on: 0 unless the pending case path asks for the server
// case list (2). HideFormsetsSelection only decides whether page 0 is made active, which
// it is anyway as the first page.
int WizardStartPage(int hideFormsetsSelection, const std::wstring& pendingCasePath);

// ---- case manager ------------------------------------------------------------------
// Contents of the case manager: "label\tgroupId" for each form of the case whose group
// name matches a group exactly (letter case counts); unmatched forms are left out.
void FillManagerContents(FormList& contents, const std::vector<kFormGroup>& groups,
                         const std::vector<kActiveFormGroup>& caseForms);
// The case's new form list from the manager's contents: existing forms by their id,
// added ones (id 0) with their formset path.
std::vector<kActiveFormGroup> ManagerFormList(const FormList& contents);

// ---- formset list --------------------------------------------------------------------
// What the lists need of an installed formset (document properties 1, 2, 3, 7, 19).
struct FormsetInfo {
    std::wstring fileName, description, version, wizardHelp, categories;
};
struct FormsetListEntry {
    std::wstring description;
    size_t formset = 0;  // index into the formsets given
    std::wstring key;    // "|" + category + file name + "|"
};
// One entry per category of each formset whose key is not in the hidden list
// ([FormsetCustomSettings] HideFormsetFileNames); categories from property 19, else
// the description.
std::vector<FormsetListEntry> PopulateFormsetList(const std::vector<FormsetInfo>& formsets,
                                                  const std::wstring& hiddenList);
// The first formset whose description equals the text exactly, or -1.
int FindFormsetByDescription(const std::vector<FormsetInfo>& formsets, const std::wstring& description);

// ---- formset selection (start-up and formset library) --------------------------------
struct FormsetCategoryEntry {
    std::wstring description, fileName, category;
    // Category and file name run together, as the hidden list keeps them.
    std::wstring Hidden() const { return category + fileName; }
};
struct FormsetCategory {
    std::wstring name;
    std::vector<FormsetCategoryEntry> entries;
};
// Categories in order of first appearance; "Miscellaneous" (the text given) for a
// formset without categories or description; the system formset and formsets without
// a description are left out.
std::vector<FormsetCategory> GroupFormsetsByCategory(const std::vector<FormsetInfo>& formsets,
                                                     const std::wstring& miscellaneous);
// The entry is not hidden: "|" + category + file + "|" does not occur in the list.
bool IsFormsetVisible(const std::wstring& hiddenList, const FormsetCategoryEntry& entry);
// The hidden list of the unchecked entries, each followed by "|", starting with "|";
// empty when none is unchecked.
std::wstring BuildHiddenList(const std::vector<const FormsetCategoryEntry*>& unchecked);

} // namespace CaseSelect
