/*
 * Rebuilds a workbook's scene list from an ordered list of form groups. ApplyCaseManagerGroups
 * takes the scenes out, puts those of the listed groups back, copies in the forms of new groups,
 * then lets RestoreHiddenScenes return the hidden ones. The `kept` array carries the state through
 * these passes: a slot becomes null once its scene is back in the workbook, and what is left at
 * the end goes to the caller. Id 0 marks a new group in the list, so AssignOwnFormGroups has to
 * run first if ungrouped scenes are to be listed and kept.
 */
#include "caseservice/case_manage_apply.h"

#include <algorithm>
#include <cwctype>

#include "drawing/drawing.h"
#include "drawing/workbook.h"

namespace casemanage {

namespace {

// An empty or non-numeric property makes std::stoi throw, as does a number too large for int; each
// of these reads as 0, meaning no group.
int ManageGroupIdOf(const kDrawing& scene)
{
    try {
        return std::stoi(scene.GetProperty(78));
    } catch (const std::exception&) {
        return 0;
    }
}

bool ManageEqualsNoCase(const std::wstring& a, const std::wstring& b)
{
    // The sizes are compared first because std::equal takes only the start of b and would
    // otherwise read past a shorter one.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return std::towlower(wint_t(x)) == std::towlower(wint_t(y)); });
}

} // namespace

void AssignOwnFormGroups(kWrkBk& workbook)
{
    for (kDrawing* d : workbook.GetScenes())
        if (ManageGroupIdOf(*d) == 0) {
            d->SetPropertyInt(78, workbook.AllocateFormGroupId());
            d->SetProperty(77, d->GetName());
        }
}

std::wstring FormsetFileNameOf(const std::wstring& location)
{
    // The part from "|" on is cut before the last slash is looked for, so a slash after the bar
    // has no effect: "/forms/Crash.zkvt|Extra" gives "Crash.zkvt".
    std::wstring path = location.substr(0, location.find(L'|'));
    const size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::vector<int> HiddenGroupIds(const std::vector<kActiveFormGroup>& caseGroups, const std::vector<kFormGroup>& formsetGroups)
{
    std::vector<int> hidden;
    for (const kActiveFormGroup& g : caseGroups)
        if (std::none_of(formsetGroups.begin(), formsetGroups.end(),
                         [&](const kFormGroup& f) { return f.groupName == g.groupName; }))
            hidden.push_back(g.groupId);
    return hidden;
}

namespace {

// Puts the scenes of hidden groups back, each after the scene it followed before.
void RestoreHiddenScenes(kWrkBk& workbook, const std::vector<kDrawing*>& order, std::vector<kDrawing*>& kept,
                         const std::vector<int>& hidden)
{
    // Walking the old order upwards lets a restored scene anchor the next. With old order A B C D,
    // hidden group A B and C already back, A goes before C, then B finds A and lands between them.
    for (size_t i = 0; i < order.size(); ++i) {
        kDrawing*& slot = kept[i];
        if (!slot || std::find(hidden.begin(), hidden.end(), ManageGroupIdOf(*slot)) == hidden.end())
            continue;
        // Ids are kept: the scene goes in before the one following its old neighbour.
        const std::vector<kDrawing*> scenes = workbook.GetScenes();
        // This stays at the front when no earlier neighbour is back in the workbook. On an empty
        // list it equals end(), which becomes id 0 below, the value that appends.
        auto at = scenes.begin();
        for (size_t j = i; j-- > 0;)
            if (!kept[j]) {
                const auto found = std::find(scenes.begin(), scenes.end(), order[j]);
                if (found != scenes.end()) {
                    at = std::next(found);
                    break;
                }
            }
        if (workbook.Scenes().InsertBeforeId(slot, at == scenes.end() ? 0 : (*at)->GetId()))
            slot = nullptr;
    }
}

} // namespace

std::vector<std::unique_ptr<kDrawing>> ApplyCaseManagerGroups(kWrkBk& workbook, std::vector<kActiveFormGroup>& groups,
                                                              const ApplySources& sources)
{
    // Every scene out, in its old order, ids kept.
    std::vector<kDrawing*> kept;
    for (kDrawing* d : workbook.GetScenes())
        kept.push_back(d);
    const std::vector<kDrawing*> order = kept;
    for (kDrawing* d : kept)
        workbook.Scenes().RemoveById(d->GetId());

    // Existing groups are placed before any new one, since new groups take their position from the
    // ids filled in here.
    for (kActiveFormGroup& g : groups) {
        if (g.groupId == 0)
            continue;
        g.ids.clear();
        for (kDrawing*& d : kept)
            if (d && ManageGroupIdOf(*d) == g.groupId) {
                workbook.Scenes().InsertBeforeId(d, 0);
                g.ids.push_back(uint32_t(d->GetId()));
                d = nullptr;
            }
    }

    for (size_t i = 0; i < groups.size(); ++i) {
        kActiveFormGroup& g = groups[i];
        if (g.groupId != 0)
            continue;
        // Where the group goes: after the last scene of the nearest group before it.
        int32_t insertBefore = 0;
        bool anchored = false;
        // Groups without scenes, such as a new one that was skipped, are passed over, so the
        // position comes from the nearest group that really has some.
        for (size_t j = i; j-- > 0;)
            if (!groups[j].ids.empty()) {
                const int32_t last = int32_t(groups[j].ids.back());
                const std::vector<kDrawing*> scenes = workbook.GetScenes();
                for (size_t k = 0; k < scenes.size(); ++k)
                    if (scenes[k]->GetId() == last) {
                        insertBefore = k + 1 < scenes.size() ? scenes[k + 1]->GetId() : 0;
                        break;
                    }
                anchored = true;
                break;
            }
        if (!anchored && workbook.GetSceneCount() > 0)
            insertBefore = workbook.GetSceneAt(0)->GetId();
        if (!ManageEqualsNoCase(FormsetFileNameOf(g.formsetPath), sources.formsetFileName) || !sources.masterForms)
            continue;
        std::vector<std::unique_ptr<kDrawing>> forms = sources.masterForms(g.groupName);
        if (forms.empty())
            continue;
        // The id is allocated only once there are forms to add, so a skipped group uses none up.
        const int groupId = workbook.AllocateFormGroupId();
        std::vector<int32_t> added;
        for (std::unique_ptr<kDrawing>& f : forms) {
            if (!f)
                continue;
            // The name is made unique form by form, after the previous form has joined the
            // workbook, so two equal names within one group are told apart too.
            f->SetName(workbook.MakeUniqueSceneName(f->GetName()));
            f->SetProperty(77, g.groupName);
            f->SetPropertyInt(78, groupId);
            kDrawing* scene = f.release();
            const int32_t id = workbook.Scenes().AddTail(scene);
            added.push_back(id);
            g.ids.push_back(uint32_t(id));
            scene->PrepareScene(scene->GetName(), 0);
            if (sources.prepareNewScene)
                sources.prepareNewScene(*scene);
        }
        // Moving the forms in order before the same scene keeps their order: X then Y before C
        // gives X Y C. With insertBefore 0 they already stand at the end.
        if (i + 1 < groups.size() && insertBefore != 0)
            for (int32_t id : added)
                workbook.Scenes().MoveBeforeId(id, insertBefore);
    }

    // This must come before the emptiness checks, so that a case left with hidden scenes alone
    // gets neither a base drawing nor a blank one.
    RestoreHiddenScenes(workbook, order, kept, sources.hiddenGroupIds);
    // An emptied case takes the base drawing, else (none, or unreadable) a new diagram.
    if (workbook.GetSceneCount() == 0 && sources.appendBaseDrawing)
        sources.appendBaseDrawing(workbook);
    // The count is read again because the callback may have appended nothing.
    if (workbook.GetSceneCount() == 0)
        if (std::unique_ptr<kDrawing> blank = sources.blankScene ? sources.blankScene() : kDrawing::CreateNewDiagram())
            workbook.Scenes().AddTail(blank.release());

    // Slots still set belong to scenes that no pass put back; ownership of them moves to the
    // returned vector.
    std::vector<std::unique_ptr<kDrawing>> removed;
    for (kDrawing* d : kept)
        if (d)
            removed.emplace_back(d);
    return removed;
}

} // namespace casemanage
