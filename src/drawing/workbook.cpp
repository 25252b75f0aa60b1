/*
 * Holds an ordered list of scenes, split by IsForm into forms and diagrams, plus a map of numbered
 * text properties. Most operations work on positions or ids in that one list, so moving, cloning
 * or inserting a scene changes what a position refers to, while ids stay with their scenes.
 * Renames go through a broadcast so that scenes can follow the new name. Loading reads scenes
 * first, then properties, and then may convert old links between forms and diagrams, which needs
 * both to be in place.
 */
#include "drawing/workbook.h"

#include <algorithm>
#include <cwctype>
#include <functional>

#include "core/model_build.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "platform/archive/archive.h"
#include "shapes/broadcast.h"
#include "shapes/shape_property_table.h"

IMPLEMENT_SERIAL(kWrkBk, CObject, 1)

namespace {

std::function<void()>& BatchProgress()
{
    static std::function<void()> callback;
    return callback;
}

void StepProgress()
{
    if (BatchProgress())
        BatchProgress()();
}

// Reads an optional sign and leading digits after blanks and stops at the first other character,
// so "12a" gives 12 and "abc" or an empty string gives 0. Clamping after every digit keeps v far
// from overflow however long the text is; the result stays within plus or minus 2147483647.
int WorkbookToInt(const std::wstring& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        neg = text[i++] == L'-';
    long long v = 0;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
        v = v * 10 + (text[i++] - L'0');
        if (v > 2147483647LL)
            v = 2147483647LL;
    }
    return int(neg ? -v : v);
}

std::wstring WorkbookLower(std::wstring s)
{
    for (auto& c : s)
        c = wchar_t(std::towlower(c));
    return s;
}

kResult Failure(const char* function, uint32_t stringId)
{
    kResult r(0, function, __FILE__, __LINE__);
    r.AddMessage(stringId, true);
    return r;
}

}  // namespace

// Returns the previous callback, which the swap leaves in the parameter, so a caller can put it
// back afterwards.
std::function<void()> SetWorkbookBatchProgress(std::function<void()> callback)
{
    std::swap(BatchProgress(), callback);
    return callback;
}

void StepWorkbookBatchProgress() { StepProgress(); }

// ---- scene list ---------------------------------------------------------------------

void kSceneList::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        kShapeColl::Serialize(ar);
        return;
    }
    DeleteAll();
    SerializeByte(ar, 0);
    OwnedObArray<kDrawing> loaded;
    LoadObjects<kDrawing>(ar, loaded);
    int32_t maxId = ar.ReadValue<int32_t>();
    for (auto& d : loaded) {
        // The id counter is raised for each loaded scene and again for the stored maximum, which
        // may be higher than any id still present. release() hands the scene over from the
        // temporary array to the list.
        RaiseMaxId(d->GetId());
        Link(m_shapes.end(), d.release());
    }
    RaiseMaxId(maxId);
}

// ---- workbook -----------------------------------------------------------------------

kWrkBk::~kWrkBk() = default;

// Returns a fresh vector of borrowed pointers in list order. Loops over it can therefore add or
// move scenes without upsetting the iteration, but a deleted scene leaves a dangling pointer in
// it. The cast relies on the list holding only kDrawing objects.
std::vector<kDrawing*> kWrkBk::GetScenes() const
{
    std::vector<kDrawing*> out;
    for (kShape* s : m_scenes.Shapes())
        out.push_back(static_cast<kDrawing*>(s));
    return out;
}

void kWrkBk::Serialize(CArchive& ar)
{
    StepProgress();
    if (ar.IsStoring()) {
        SerializeByte(ar, kSchema);
        m_scenes.Serialize(ar);
        // In the order of the map's 17 hash buckets.
        auto bucket = [](uint16_t id) { return (uint32_t(id) >> 4) % 17; };
        // The bucket is the id shifted right by four, modulo 17: 19 gives 1, 300 gives 18 % 17 =
        // 1, and 76 gives 4. The stable sort keeps ids of one bucket in the order in which m_props
        // yields them, so the written order is repeatable.
        std::vector<uint16_t> ids;
        for (const auto& [id, text] : m_props)
            ids.push_back(id);
        std::stable_sort(ids.begin(), ids.end(), [&](uint16_t a, uint16_t b) { return bucket(a) < bucket(b); });
        ar.WriteCount(ids.size());
        for (uint16_t id : ids) {
            ar << id;
            ar.WriteString(m_props.at(id));
        }
        return;
    }
    uint8_t schema = SerializeByte(ar, 0);
    m_scenes.Serialize(ar);
    m_props.clear();
    // Schemas 2 and 3 carry a single string, kept as property 19; from schema 4 on a whole map
    // follows. Both go through SetProperty, which drops empty texts and id 0.
    if (schema == 2 || schema == 3) {
        SetProperty(19, ar.ReadString());
    } else if (schema >= 4) {
        CMapWordToString props;
        SerializeWordToString(ar, props);
        for (auto& [id, text] : props)
            SetProperty(id, text);
    }
    // The rendering library reads old workbooks as they are.
    if (!ModelBuild::IsRenderingLibrary() && schema < 5 && GetProperty(60).empty() && CountForms() > 0 &&
        CountDiagrams() > 0) {
        std::wstring lower = WorkbookLower(Unicode::FromUtf8(ar.GetFilePath().string()));
        bool formset = lower.size() >= 5 && lower.compare(lower.size() - 5, 5, L".zkvt") == 0;
        UpgradeLegacyDiagramLinks(formset);
    }
}

// The full name is tried against all items before the short name, so an exact item wins even if a
// short-name match comes earlier in the layer. An empty name is skipped, as it would match items
// without a name.
kShape* kWrkBk::FindViewItem(kDrawing& form, const std::wstring& itemName, const std::wstring& shortName) const
{
    const CRuntimeClass* view = CRuntimeClass::FromName("fiDrView");
    kLayer* entry = form.FindLayer(L"Form Entry");
    if (!view || !entry)
        return nullptr;
    for (const std::wstring& name : {itemName, shortName}) {
        if (name.empty())
            continue;
        for (kShape* s : entry->GetShapes().Shapes())
            if (s->IsKindOf(view) && EqualsNoCase(s->GetProperty(17), name))
                return s;
    }
    return nullptr;
}

// Old diagrams name their form and item in properties 1001 and 1002; this turns the link round, so
// that the item's property 54 names the diagram. When the item already names one, the form is
// cloned to carry the next, except in a formset file, where the later diagram overwrites the
// earlier. For three diagrams on one item of form F, F takes the first and two clones follow it in
// order.
void kWrkBk::UpgradeLegacyDiagramLinks(bool isFormsetFile)
{
    // The ids are collected up front because the loop adds cloned forms to the list.
    std::vector<uint32_t> ids = GetDiagramIds();
    std::map<std::wstring, int32_t> lastInstance;
    for (uint32_t id : ids) {
        StepProgress();
        kDrawing* d = FindSceneById(int(id));
        if (!d)
            continue;
        std::wstring formName = d->GetProperty(1001);
        std::wstring itemName = d->GetProperty(1002);
        // The old link is cleared before it is resolved, so it goes even when the form or item
        // cannot be found.
        d->SetProperty(1001, L"");
        d->SetProperty(1002, L"");
        size_t colon = itemName.rfind(L':');
        // The short name is what follows the last colon: "Page:View" gives "View". Without a colon
        // it stays empty and is not searched for.
        std::wstring shortName = colon == std::wstring::npos ? std::wstring() : itemName.substr(colon + 1);
        if (formName.empty() || itemName.empty())
            continue;
        kDrawing* f = FindSceneByName(formName);
        if (!f)
            continue;
        kShape* item = FindViewItem(*f, itemName, shortName);
        if (!item)
            continue;
        if (isFormsetFile || item->GetProperty(54).empty()) {
            item->SetProperty(54, d->GetName());
            lastInstance[formName] = f->GetId();
            continue;
        }
        std::wstring newName = (f->DrawingFlags & kDrawing::kGuidNameFlag) ? GlobalUtil::NewGuidString()
                                                                           : MakeUniqueSceneName(f->GetName());
        // The clone stays in the unique_ptr until its item is found; any earlier exit destroys it
        // and leaves the list as it was.
        std::unique_ptr<kDrawing> c(static_cast<kDrawing*>(f->Clone()));
        if (!c)
            continue;
        std::wstring group = f->GetProperty(77);
        int gid = AllocateFormGroupId();
        if (!group.empty()) {
            c->SetProperty(77, group);
            c->SetPropertyInt(78, gid);
        }
        c->SetName(newName);
        kShape* item2 = FindViewItem(*c, itemName, shortName);
        if (!item2)
            continue;
        item2->SetProperty(54, d->GetName());
        auto at = lastInstance.find(formName);
        // A new clone goes after the latest form used for this name, not straight after the
        // original, which would reverse the order of the clones.
        int32_t after = at != lastInstance.end() ? at->second : f->GetId();
        kDrawing* raw = c.release();
        lastInstance[formName] = m_scenes.AddAfterId(raw, after);
    }
}

// ---- lookups ------------------------------------------------------------------------

kDrawing* kWrkBk::FindSceneByName(const std::wstring& name) const
{
    for (kDrawing* d : GetScenes())
        if (d->GetName() == name)
            return d;
    return nullptr;
}

kDrawing* kWrkBk::FindSceneById(int id) const
{
    kShape* s = nullptr;
    return m_scenes.Lookup(id, s) ? static_cast<kDrawing*>(s) : nullptr;
}

kDrawing* kWrkBk::GetSceneAt(int n) const
{
    if (n < 0 || size_t(n) >= m_scenes.GetCount())
        return nullptr;
    auto it = m_scenes.Shapes().begin();
    std::advance(it, n);
    return static_cast<kDrawing*>(*it);
}

int kWrkBk::CountForms() const
{
    int n = 0;
    for (kDrawing* d : GetScenes())
        n += IsForm(d);
    return n;
}

int kWrkBk::CountDiagrams() const
{
    return int(m_scenes.GetCount()) - CountForms();
}

// The short circuit makes n count down on diagrams only: with n = 1 the first diagram is passed
// over and the second returned. A negative or too large n gives null.
kDrawing* kWrkBk::GetDiagramAt(int n) const
{
    for (kDrawing* d : GetScenes())
        if (!IsForm(d) && n-- == 0)
            return d;
    return nullptr;
}

std::vector<kDrawing*> kWrkBk::GetForms() const
{
    std::vector<kDrawing*> out;
    for (kDrawing* d : GetScenes())
        if (IsForm(d))
            out.push_back(d);
    return out;
}

std::vector<std::wstring> kWrkBk::GetFormNames() const
{
    std::vector<std::wstring> out;
    for (kDrawing* d : GetForms())
        out.push_back(d->GetName());
    return out;
}

std::vector<uint32_t> kWrkBk::GetFormIds() const
{
    std::vector<uint32_t> out;
    for (kDrawing* d : GetForms())
        out.push_back(uint32_t(d->GetId()));
    return out;
}

std::vector<std::wstring> kWrkBk::GetDiagramNames() const
{
    std::vector<std::wstring> out;
    for (kDrawing* d : GetScenes()) {
        StepProgress();
        if (!IsForm(d))
            out.push_back(d->GetName());
    }
    return out;
}

std::vector<uint32_t> kWrkBk::GetDiagramIds() const
{
    std::vector<uint32_t> out;
    for (kDrawing* d : GetScenes())
        if (!IsForm(d))
            out.push_back(uint32_t(d->GetId()));
    return out;
}

// One counter per scene in list order, each followed by a semicolon, as in "3;0;7;". Adding,
// removing or reordering scenes can change the text as well as editing them.
std::wstring kWrkBk::GetEditCounters() const
{
    std::wstring out;
    for (kDrawing* d : GetScenes())
        out += std::to_wstring(d->GetChangeCounter()) + L";";
    return out;
}

std::vector<std::wstring> kWrkBk::GetDamagedSceneNames() const
{
    std::vector<std::wstring> out;
    for (kDrawing* d : GetScenes())
        if (d->HasDamagedBlock())
            out.push_back(d->GetName());
    return out;
}

std::vector<std::wstring> kWrkBk::ProbeDamagedScenes()
{
    for (kDrawing* d : GetScenes())
        d->ProbePackedLayers();
    return GetDamagedSceneNames();
}

// ---- properties ---------------------------------------------------------------------

std::wstring kWrkBk::GetProperty(uint16_t id) const
{
    auto it = m_props.find(id);
    return it == m_props.end() ? std::wstring() : it->second;
}

// Setting an empty text removes the entry, so GetProperty gives the same answer for a missing and
// an emptied property. Id 0 is ignored.
void kWrkBk::SetProperty(uint16_t id, const std::wstring& text)
{
    if (id == 0)
        return;
    if (text.empty())
        m_props.erase(id);
    else
        m_props[id] = text;
}

// Property 76 holds the next free number. When it is missing or zero it is seeded from the highest
// property 78 of the scenes: with a highest of 4 it becomes 5, the call returns 5 and leaves 6
// behind. A negative value restarts at 1.
int kWrkBk::AllocateFormGroupId()
{
    if (WorkbookToInt(GetProperty(76)) == 0) {
        int highest = 0;
        for (kDrawing* d : GetScenes())
            highest = std::max(highest, WorkbookToInt(d->GetProperty(78)));
        SetProperty(76, std::to_wstring(highest + 1));
    }
    int v = WorkbookToInt(GetProperty(76));
    int result = v > 0 ? v : 1;
    SetProperty(76, std::to_wstring(result + 1));
    return result;
}

// Takes the scene out of the list without deleting it, so the caller owns the result; null if no
// scene has that name.
kDrawing* kWrkBk::DetachSceneByName(const std::wstring& name)
{
    kDrawing* d = FindSceneByName(name);
    return d ? static_cast<kDrawing*>(m_scenes.RemoveById(d->GetId())) : nullptr;
}

void kWrkBk::RefreshDiagramDependents()
{
    for (kDrawing* d : GetScenes())
        if (!IsForm(d))
            d->UpdateDependents(this, d->Qry_DiagramExtent());
}

// Handles some codes at workbook level and then passes the code on to every scene, except for
// PrepareFirstUse, which returns early. The workbook pointer in resources is set only while scenes
// are being notified and is null again afterwards, so callers must not count on it.
void kWrkBk::Ntfy_Broadcast(const std::wstring& code, const std::wstring& param, kBroadcastResources& resources)
{
    if (code == BroadcastCode::GuidsAttachReplaced && resources.guidMap) {
        for (kDrawing* d : GetScenes()) {
            if (IsForm(d) || d->GetDiagramSvg().empty())
                continue;
            std::wstring svg = d->GetDiagramSvg();
            for (auto& [from, to] : *resources.guidMap) {
                if (from.empty())
                    continue;
                // The search resumes behind the inserted text, so a replacement that contains the
                // searched text is not replaced again without end. An empty search text would
                // match everywhere and is skipped above.
                for (size_t at = svg.find(from); at != std::wstring::npos; at = svg.find(from, at + to.size()))
                    svg.replace(at, from.size(), to);
            }
            d->SetDiagramSvg(svg);
        }
    }
    if (code == BroadcastCode::PrepareFirstUse) {
        resources.workbook = this;
        // Each form gets its own property 1003 as the parameter in place of the caller's; forms
        // without one are left out.
        for (kDrawing* f : GetForms()) {
            std::wstring formset = f->GetProperty(1003);
            if (!formset.empty())
                f->Ntfy_Broadcast(code, formset, resources);
        }
        resources.workbook = nullptr;
        return;
    }
    if (code == BroadcastCode::GuidsNowReplace && resources.guidMap) {
        // The position counts all scenes, not just those renamed, because SceneRename expects an
        // index into the full list. Renaming does not reorder the list, so the count stays right.
        // Each rename calls back into this method with ScnmChange and its own resources.
        int position = 0;
        for (kDrawing* d : GetScenes()) {
            if (d->DrawingFlags & kDrawing::kGuidNameFlag) {
                auto it = resources.guidMap->find(d->GetName());
                if (it != resources.guidMap->end() && !it->second.empty())
                    SceneRename(int16_t(position), it->second);
            }
            ++position;
        }
    }
    if (code == BroadcastCode::OptChange) {
        for (kDrawing* d : GetScenes())
            if (!IsForm(d)) {
                kBroadcastResources fresh;
                d->Ntfy_Broadcast(code, L"", fresh);
            }
    }
    resources.workbook = this;
    for (kDrawing* d : GetScenes())
        d->Ntfy_Broadcast(code, param, resources);
    resources.workbook = nullptr;
}

// ---- scene operations ---------------------------------------------------------------

kResult kWrkBk::GetScene(int16_t position, kDrawing*& scene) const
{
    scene = GetSceneAt(position);
    if (scene)
        return kResult();
    kResult r = Failure("kWrkBk::GetScene", 5140);
    r.ReplaceArgInt(position, 1);
    return r;
}

// On failure position is left untouched, so the result must be tested before it is used.
kResult kWrkBk::GetSceneIndex(int id, int& position) const
{
    int n = 0;
    for (kDrawing* d : GetScenes()) {
        if (d->GetId() == id) {
            position = n;
            return kResult();
        }
        ++n;
    }
    kResult r = Failure("kWrkBk::GetSceneIndex", 5644);
    r.ReplaceArgInt(id, 1);
    return r;
}

kResult kWrkBk::ValidateSceneNbr(int16_t position) const
{
    if (position >= 0 && size_t(position) < m_scenes.GetCount())
        return kResult();
    kResult r = Failure("kWrkBk::ValidateSceneNbr", 5513);
    // The second argument is the highest valid position: 2 for a workbook of three scenes.
    r.ReplaceArgInt(position, 1).ReplaceArgInt((long long)m_scenes.GetCount() - 1, 2);
    return r;
}

kResult kWrkBk::SceneClone(int16_t position, const std::wstring& newName)
{
    kDrawing* scene = nullptr;
    kResult r = GetScene(position, scene);
    if (r.Failed())
        return r;
    auto* clone = static_cast<kDrawing*>(scene->Clone());
    if (!clone)
        return Failure("kWrkBk::SceneClone", 5633);
    clone->SetName(newName);
    m_scenes.AddAfterId(clone, scene->GetId());
    return kResult();
}

kResult kWrkBk::SceneCloneById(int id, const std::wstring& newName)
{
    int position = 0;
    kResult r = GetSceneIndex(id, position);
    return r.Failed() ? r : SceneClone(int16_t(position), newName);
}

kResult kWrkBk::SceneDelete(int16_t position)
{
    kResult r = ValidateSceneNbr(position);
    if (r.Failed())
        return r;
    // The last remaining scene cannot be deleted, so a workbook does not become empty this way.
    if (m_scenes.GetCount() < 2)
        return Failure("kWrkBk::SceneDelete", 5634);
    delete m_scenes.RemoveById(GetSceneAt(position)->GetId());
    return kResult();
}

kResult kWrkBk::SceneDeleteById(int id)
{
    int position = 0;
    kResult r = GetSceneIndex(id, position);
    return r.Failed() ? r : SceneDelete(int16_t(position));
}

// Removes "=", ";" and line breaks, then trims blanks at both ends: " Pump=1; " becomes "Pump1".
// The equals sign must go because the rename broadcast joins the old and new names with it. A name
// with nothing left comes back empty, which SceneRename rejects.
std::wstring kWrkBk::CleanSceneName(const std::wstring& proposed)
{
    std::wstring out;
    for (wchar_t c : proposed)
        if (c != L'=' && c != L';' && c != L'\r' && c != L'\n')
            out += c;
    size_t b = out.find_first_not_of(L" \t");
    if (b == std::wstring::npos)
        return {};
    size_t e = out.find_last_not_of(L" \t");
    return out.substr(b, e - b + 1);
}

kResult kWrkBk::SceneRename(int16_t position, const std::wstring& newName)
{
    kDrawing* scene = nullptr;
    kResult r = GetScene(position, scene);
    if (r.Failed())
        return r;
    std::wstring clean = CleanSceneName(newName);
    if (clean.empty())
        return Failure("kWrkBk::SceneRename", 5643);
    // An unchanged name succeeds without a broadcast. The test also has to precede the duplicate
    // check, which would otherwise find the scene itself.
    if (clean == scene->GetName())
        return kResult();
    if (FindSceneByName(clean)) {
        kResult f = Failure("kWrkBk::SceneRename", 5642);
        f.ReplaceArg(clean, 1);
        return f;
    }
    // The text "old=new" is built before SetName, while the scene still has its old name.
    std::wstring text = scene->GetName() + L"=" + clean;
    scene->SetName(clean);
    kBroadcastResources fresh;
    Ntfy_Broadcast(std::wstring(BroadcastCode::ScnmChange), text, fresh);
    return kResult();
}

kResult kWrkBk::SceneMoveToTop(int16_t position)
{
    kDrawing* scene = nullptr;
    kResult r = GetScene(position, scene);
    if (r.Failed())
        return r;
    kDrawing* first = GetSceneAt(0);
    if (first != scene)
        m_scenes.MoveBeforeId(scene->GetId(), first->GetId());
    return kResult();
}

kResult kWrkBk::SceneMoveToBottom(int16_t position)
{
    kDrawing* scene = nullptr;
    kResult r = GetScene(position, scene);
    if (r.Failed())
        return r;
    // The front of the drawing order is the tail of the list, hence BringToFront for a move to the
    // bottom.
    m_scenes.BringToFront(scene->GetId());
    return kResult();
}

// A target outside the list fails through GetScene, and both ends have their own methods, as the
// last position has no scene behind it to insert before.
kResult kWrkBk::SceneMove(int16_t position, int16_t delta)
{
    kDrawing* scene = nullptr;
    kResult r = GetScene(position, scene);
    if (r.Failed())
        return r;
    if (delta == 0)
        return kResult();
    int16_t target = int16_t(position + delta);
    if (target == 0)
        return SceneMoveToTop(position);
    if (target == int16_t(m_scenes.GetCount() - 1))
        return SceneMoveToBottom(position);
    // Moving down inserts before the scene after the target, since taking the scene out shifts the
    // rest up. From position 1 with delta 2 the target is 3, so it goes before the scene at 4 and
    // ends up at 3. Moving up inserts before the target itself.
    int16_t at = target < position ? target : int16_t(target + 1);
    kDrawing* neighbour = nullptr;
    r = GetScene(at, neighbour);
    if (r.Failed())
        return r;
    m_scenes.MoveBeforeId(scene->GetId(), neighbour->GetId());
    return kResult();
}

// Adds clones, so the other workbook keeps its scenes. Each clone joins the list before the next
// is checked, so names are also unique among the newcomers. Property 1003 keeps the source name
// even when the clone is renamed.
void kWrkBk::AppendScenesFrom(kWrkBk& other)
{
    std::vector<std::wstring> renames;
    std::vector<int32_t> added;
    for (kDrawing* s : other.GetScenes()) {
        auto* c = static_cast<kDrawing*>(s->Clone());
        if (!c)
            continue;
        if (FindSceneByName(c->GetName())) {
            std::wstring base = c->GetName();
            while (!base.empty() && (base.back() == L' ' || (base.back() >= L'0' && base.back() <= L'9')))
                base.pop_back();
            std::wstring unique = MakeUniqueSceneName(base);
            renames.push_back(c->GetName() + L"=" + unique);
            c->SetName(unique);
        }
        c->SetProperty(1003, s->GetName());
        added.push_back(m_scenes.AddTail(c));
    }
    // Renames are sent only after all clones are in, and only to them: the scenes already here may
    // refer to their own scene of the same name, and those references must stay.
    for (int32_t id : added)
        if (kDrawing* d = FindSceneById(id))
            for (const std::wstring& text : renames) {
                kBroadcastResources fresh;
                d->Ntfy_Broadcast(std::wstring(BroadcastCode::ScnmChange), text, fresh);
            }
}

namespace {
kWrkBk::ScenebookLoader& Loader()
{
    static kWrkBk::ScenebookLoader loader;
    return loader;
}
} // namespace

void kWrkBk::SetScenebookLoader(ScenebookLoader loader) { Loader() = std::move(loader); }

// Needs a loader set through SetScenebookLoader; with none, or when it returns null, the call
// fails and names the path. The loaded workbook lives only for this call, which is enough because
// its scenes are cloned.
kResult kWrkBk::ScenebookAppend(const std::wstring& path)
{
    std::unique_ptr<kWrkBk> loaded = Loader() ? Loader()(path) : nullptr;
    if (!loaded) {
        kResult f = Failure("kWrkBk::ScenebookAppend", 5632);
        f.ReplaceArg(path, 1);
        return f;
    }
    AppendScenesFrom(*loaded);
    return kResult();
}

// Strips trailing digits and blanks, then numbers the name one above the highest in use: with
// "Pump" and "Pump 7" present, "Pump 3" gives "Pump 8". If only "Pump" exists the result is "Pump
// 2". A free name without numbered relatives comes back bare, except the default name, which
// starts at 1. A proposal of digits alone leaves no base and yields a plain number from 2 up.
std::wstring kWrkBk::MakeUniqueSceneName(const std::wstring& proposed) const
{
    std::wstring base = proposed;
    while (!base.empty() && (base.back() == L' ' || (base.back() >= L'0' && base.back() <= L'9')))
        base.pop_back();
    auto taken = [this](const std::wstring& name) { return FindSceneByName(name) != nullptr; };
    long long n = 2;
    if (!base.empty()) {
        long long best = 0;
        for (kDrawing* d : GetScenes()) {
            const std::wstring& name = d->GetName();
            if (name.size() <= base.size() || name.compare(0, base.size(), base) != 0)
                continue;
            int v = WorkbookToInt(name.substr(base.size()));
            // The sum is made in long long because v can be the largest int, where adding 1 would
            // overflow.
            if (v > 0)
                best = std::max(best, (long long)v + 1);
        }
        if (best > 0) {
            n = best;
        } else if (!taken(base)) {
            std::wstring def = LoadResString(127);
            if (def.empty())
                def = L"Drawing";
            if (WorkbookLower(base) != WorkbookLower(def))
                return base;
            n = 1;
        }
        base += L' ';
    }
    std::wstring candidate = base + std::to_wstring(n);
    while (taken(candidate))
        candidate = base + std::to_wstring(++n);
    return candidate;
}

// Matches the trimmed name, ignoring case, against the scene name or property 1003. With nearId 0
// the first match in list order wins. If nearId is not in the list, only the exact, case-sensitive
// lookup at the end remains.
kDrawing* kWrkBk::FindSceneNear(const std::wstring& rawName, int nearId) const
{
    const std::wstring name = GlobalUtil::Trim(rawName);
    auto matches = [&](kDrawing* d) {
        if (EqualsNoCase(d->GetName(), name))
            return true;
        std::wstring formset = d->GetProperty(1003);
        return !formset.empty() && EqualsNoCase(formset, name);
    };
    if (!name.empty()) {
        std::vector<kDrawing*> scenes = GetScenes();
        if (nearId == 0) {
            for (kDrawing* d : scenes)
                if (matches(d))
                    return d;
        } else {
            int position = -1;
            for (size_t i = 0; i < scenes.size(); ++i)
                if (scenes[i]->GetId() == nearId)
                    position = int(i);
            if (position >= 0) {
                // Looks backwards from the near scene, itself included, before looking forwards,
                // so with matches on both sides the one above wins even if the one below is
                // closer.
                for (int i = position; i >= 0; --i)
                    if (matches(scenes[size_t(i)]))
                        return scenes[size_t(i)];
                for (size_t i = size_t(position) + 1; i < scenes.size(); ++i)
                    if (matches(scenes[i]))
                        return scenes[i];
            }
        }
    }
    return FindSceneByName(name);
}

// Inserts before the first form whose property 1014 is higher, so equal values keep their order of
// arrival: a new 20 among 10, 20 and 30 goes before 30. Forms without a value are passed over, and
// a new form without one goes to the end.
void kWrkBk::AddFormOrdered(kDrawing* form)
{
    if (!form)
        return;
    std::wstring prio = form->GetProperty(1014);
    if (!prio.empty() && IsForm(form)) {
        int x = WorkbookToInt(prio);
        for (kDrawing* f : GetForms()) {
            std::wstring other = f->GetProperty(1014);
            if (!other.empty() && WorkbookToInt(other) > x) {
                m_scenes.AddBeforeId(form, f->GetId());
                return;
            }
        }
    }
    m_scenes.AddTail(form);
}

void kWrkBk::InsertNewForm(kDrawing* form, kBroadcastResources* resources)
{
    AddFormOrdered(form);
    kBroadcastResources none;
    // The form is already in the list when it is told to prepare.
    if (form)
        form->Ntfy_Broadcast(std::wstring(BroadcastCode::PrepareFirstUse), L"", resources ? *resources : none);
}

kDrawing* kWrkBk::GetNextVisibleForm(int formId) const
{
    std::vector<kDrawing*> forms = GetForms();
    bool after = false;
    for (kDrawing* f : forms) {
        // The test comes before the id comparison, so the form asked about is not returned as its
        // own successor. It may itself be hidden; an unknown id gives null.
        if (after && !(f->FlagWord & ShapeFlag::HideInFrmEditor))
            return f;
        if (f->GetId() == formId)
            after = true;
    }
    return nullptr;
}

kDrawing* kWrkBk::GetPrevVisibleForm(int formId) const
{
    kDrawing* last = nullptr;
    for (kDrawing* f : GetForms()) {
        if (f->GetId() == formId)
            return last;
        if (!(f->FlagWord & ShapeFlag::HideInFrmEditor))
            last = f;
    }
    // An id that was not met gives null, even though last may hold a form by then.
    return nullptr;
}

// Between forms with the same property 1024, moving is allowed only past an instance of the same
// formset, and only when there are more instances than property 1012 demands. Where that property
// differs, priorities decide: a form of 20 may move up past 20 or 30, but not past 10.
void kWrkBk::GetFormNavigatorState(kDrawing* form, bool& canDelete, bool& canMoveUp, bool& canMoveDown) const
{
    canDelete = canMoveUp = canMoveDown = false;
    if (!form)
        return;
    std::wstring formset = form->GetProperty(1003);
    int instances = 0;
    // The count includes the form itself, so a minimum of 1 needs a second instance before
    // anything is allowed.
    for (kDrawing* f : GetForms())
        instances += EqualsNoCase(f->GetProperty(1003), formset);
    int min = WorkbookToInt(form->GetProperty(1012));
    auto prioOf = [](kDrawing* f) {
        std::wstring p = f->GetProperty(1014);
        // A missing priority counts as 9999, which ranks the form behind those with lower numbers.
        return WorkbookToInt(p.empty() ? L"9999" : p);
    };
    int prio = prioOf(form);
    std::wstring parent = form->GetProperty(1024);
    if (kDrawing* p = GetPrevVisibleForm(form->GetId())) {
        if (p->GetProperty(1024) == parent)
            canMoveUp = EqualsNoCase(p->GetProperty(1003), formset) && instances > min;
        else
            canMoveUp = prio <= prioOf(p);
    }
    if (kDrawing* n = GetNextVisibleForm(form->GetId())) {
        if (n->GetProperty(1024) == parent)
            canMoveDown = EqualsNoCase(n->GetProperty(1003), formset) && instances > min;
        else
            canMoveDown = prio >= prioOf(n);
    }
    // Deleting needs flag 0x20 as well as a spare instance; a minimum of 0 lets even the last one
    // go.
    canDelete = (min == 0 || min < instances) && (form->DrawingFlags & 0x20);
}
