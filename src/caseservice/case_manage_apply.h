#pragma once
// What the case manager's answer does to a case's workbook: scenes without a form group
// become groups of their own, and the scene list is rebuilt in the order of the chosen
// groups, with new groups copied from the formset master.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drawing/workbook_coll.h"

class kDrawing;
class kWrkBk;

namespace casemanage {

// Every scene whose Form Group ID (78) is 0 or empty gets a new id and its own name as
// Form Group Name (77).
void AssignOwnFormGroups(kWrkBk& workbook);

struct ApplySources {
    // The case's formset file name (compared with a new group's formset file name).
    std::wstring formsetFileName;
    // Copies of the master's forms of a group name, in master order.
    std::function<std::vector<std::unique_ptr<kDrawing>>(const std::wstring& groupName)> masterForms;
    // Run on each appended scene of a new group.
    std::function<void(kDrawing& scene)> prepareNewScene;
    // Appends the base drawing to an emptied case (nothing when there is none or it
    // cannot be read).
    std::function<void(kWrkBk& workbook)> appendBaseDrawing;
    // The scene an emptied case receives when it has no base drawing (unset: a new
    // diagram, kDrawing::CreateNewDiagram).
    std::function<std::unique_ptr<kDrawing>()> blankScene;
    // Groups the dialog did not show (the formset has no such group): the user could not
    // choose them, so their scenes stay.
    std::vector<int> hiddenGroupIds;
};

// The groups of the case list whose name is no group of the formset (exact name, as the
// dialog matches them): the dialog leaves them out.
std::vector<int> HiddenGroupIds(const std::vector<kActiveFormGroup>& caseGroups, const std::vector<kFormGroup>& formsetGroups);

// Rebuilds the scene list from the groups in their order: kept groups take their scenes
// back (ids and relative order kept; the group's ids are filled), new groups (id 0) get
// the master's forms under unique names and a new group id, each prepared as a
// new scene, placed after the scenes of
// the group before them. Scenes of hidden groups go back after the scene they followed
// (first when none did). Scenes of groups no longer listed are handed back, out of the
// workbook, for the caller to delete once nothing shows them.
std::vector<std::unique_ptr<kDrawing>> ApplyCaseManagerGroups(kWrkBk& workbook, std::vector<kActiveFormGroup>& groups,
                                                              const ApplySources& sources);

// The file name of a formset location ("folder/name.zkvt", a "|" part after it ignored).
std::wstring FormsetFileNameOf(const std::wstring& location);

} // namespace casemanage
