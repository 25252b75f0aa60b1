// The drawing's and the workbook's questions about the form items that show scenes.
#include <algorithm>
#include <climits>
#include <cwchar>
#include <cwctype>
#include <map>

#include "core/text_util.h"
#include "drawing/drawing.h"
#include "drawing/workbook.h"
#include "drawing/workbook_coll.h"
#include "shapes/broadcast.h"
#include "shapes/events.h"

namespace {

// The single hook table of the process, created empty on first use. All functions below read it
// through here and test a hook before calling it, so a program that installs none gets null, false
// or no change.
kFormHooks& Hooks()
{
    static kFormHooks hooks;
    return hooks;
}

// Reads the leading decimal digits. Empty or non-numeric text gives 0, which callers take as no
// instance id, or as a rule value below 64.
int32_t ToInt(const std::wstring& text)
{
    return int32_t(std::wcstol(text.c_str(), nullptr, 10));
}

// Goes on searching behind the inserted text, so a replacement that itself contains the searched
// text is not replaced again. The searched text must not be empty: it would match at every
// position and the loop would not end.
void ReplaceAll(std::wstring& text, const std::wstring& what, const std::wstring& with)
{
    for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

} // namespace

// Replaces the whole table instead of merging, so a hook left unset in the argument is switched
// off. Indexes and helpers that drawings have already made stay as they are.
void kDrawing::SetFormHooks(kFormHooks hooks) { Hooks() = std::move(hooks); }

// Refers to the live table, whose content changes with the next SetFormHooks. Whoever wants to
// restore the hooks later must take a copy.
const kFormHooks& kDrawing::FormHooks() { return Hooks(); }

// Made on first request and then shared. Without the hook null is returned but not remembered, so
// a call after the hooks are installed still makes the index.
std::shared_ptr<CObject> kDrawing::GetFormIndex()
{
    if (!m_formIndex && Hooks().makeFormIndex)
        m_formIndex = Hooks().makeFormIndex(*this);
    return m_formIndex;
}

// Made on demand like the index, but handed out as a plain pointer: the drawing keeps ownership,
// and the pointer is good only while m_formHelper holds the object.
kFormHelper* kDrawing::GetFormHelper()
{
    if (!m_formHelper && Hooks().makeFormHelper)
        m_formHelper = Hooks().makeFormHelper(*this);
    return m_formHelper.get();
}

// Copies the row with the template's key under the new key, moved so that its top lies at the
// given height, and returns the height of the copy. New shapes are reported in two lists, those of
// Form Lines and those of Form Entry.
int32_t kDrawing::Form_CloneRowShapes(const CRowKey& templateKey, const CRowKey& newKey, int32_t top,
                                      kWrkBk* masterWorkbook, std::vector<kShape*>& lines,
                                      std::vector<kShape*>& entries, std::vector<kDrawing*>* diagrams)
{
    kLayer* entry = FindLayer(L"Form Entry");
    // A missing layer, an empty key or an unknown template row all end here, before anything is
    // cloned.
    kShape* row = entry && !templateKey.IsEmpty() && !newKey.IsEmpty() ? entry->FindRowByKey(templateKey) : nullptr;
    if (!row)
        return 0;
    const WorldRect tb = Hooks().rowRect ? Hooks().rowRect(*row) : row->GetBounds();
    // Computed in 64 bits because two 32-bit coordinates can lie further apart than 32 bits hold:
    // 2000000000 minus -2000000000 is 4000000000, which the next test refuses. In the plain case a
    // row with its top at 200 that is wanted at -300 gets an offset of -500.
    const int64_t dy = int64_t(top) - tb.top;
    if (dy < INT32_MIN || dy > INT32_MAX)
        return 0;
    const SPoint offset(0, int32_t(dy));
    // The lines layer is optional, and a form without it still gets its entries copied.
    if (kLayer* formLines = FindLayer(L"Form Lines"))
        formLines->CloneRowShapes(templateKey, newKey, offset, masterWorkbook, this, lines, diagrams);
    entry->CloneRowShapes(templateKey, newKey, offset, masterWorkbook, this, entries, diagrams);
    // The height is the copied row's that still carries the template's formset key; a
    // template row keyed otherwise in the formset is not copied, and nothing is a row.
    for (kShape* s : entries)
        if (IsKindOfNamed(*s, "fiFormRow") && CRowKey(s->GetProperty(34972)).IsEqual(templateKey)) {
            // Measured the same way as the template above, by the hook if there is one. Top minus
            // bottom is the height because y grows upwards.
            const WorldRect r = Hooks().rowRect ? Hooks().rowRect(*s) : s->GetBounds();
            return r.top - r.bottom;
        }
    return 0;
}

// The views come in the order of the layer's shapes, which decides which one FindViewingForm meets
// first. The layer still owns them.
std::vector<kShape*> kDrawing::GetDiagramViewItems()
{
    std::vector<kShape*> items;
    if (kLayer* entry = FindLayer(L"Form Entry"))
        for (kShape* s : entry->GetShapes().Shapes())
            if (s && IsKindOfNamed(*s, "fiDrView"))
                items.push_back(s);
    return items;
}

// True for a Form Rows layer with some extent and no kFormLayout in it. A kFormLayout makes
// Form_HasRowDefinitions answer true instead, so the two are never true together.
bool kDrawing::Form_HasRowLayout()
{
    kLayer* rows = FindLayer(L"Form Rows");
    if (!rows)
        return false;
    for (kShape* s : rows->GetShapes().Shapes())
        if (s && IsKindOfNamed(*s, "kFormLayout"))
            return false;
    return !rows->GetBounds().IsEmpty();
}

bool kDrawing::Form_HasRowDefinitions()
{
    if (kLayer* rows = FindLayer(L"Form Rows")) {
        for (kShape* s : rows->GetShapes().Shapes())
            if (s && IsKindOfNamed(*s, "kFormLayout"))
                return true;
        // Once a Form Rows layer exists it decides alone; fiFormRow items in Form Entry count only
        // for forms without that layer.
        return false;
    }
    if (kLayer* entry = FindLayer(L"Form Entry"))
        for (kShape* s : entry->GetShapes().Shapes())
            if (s && IsKindOfNamed(*s, "fiFormRow"))
                return true;
    return false;
}

void kDrawing::PrepareFormRowsForOutput(const kParentResources& resources)
{
    if (kLayer* entry = FindLayer(L"Form Entry"))
        entry->AssignRowXmlPaths(resources);
}

// Looks for the first view, in the order of the form ids and then of the items, whose property 54
// is exactly this drawing's name. Both output texts are written only on a match. An item name
// already filled in ends the search at once with false.
bool kDrawing::FindViewingForm(kWrkBk& workbook, std::wstring& formName, std::wstring& itemName)
{
    if (!itemName.empty())
        return false;
    for (uint32_t id : workbook.GetFormIds()) {
        kDrawing* form = workbook.FindSceneById(int(id));
        if (!form)
            continue;
        for (kShape* item : form->GetDiagramViewItems())
            if (item->GetProperty(54) == m_name) {
                formName = form->GetName();
                itemName = item->GetProperty(17);
                return true;
            }
    }
    return false;
}

// Looks at every item of Form Entry, not just the views, and appends each scene once in the order
// of first mention. Ids the caller already has in the list count as present.
void kWrkBk::GetAllLinkedSceneIds(kDocumentServices* doc, std::vector<int>& ids)
{
    const auto& linked = Hooks().linkedScene;
    if (!linked)
        return;
    for (kDrawing* form : GetForms()) {
        kLayer* entry = form->FindLayer(L"Form Entry");
        if (!entry)
            continue;
        const kParentResources resources(doc, this, form, nullptr, nullptr);
        for (kShape* item : entry->GetShapes().Shapes())
            if (kDrawing* scene = item ? linked(*item, resources, false) : nullptr)
                if (std::find(ids.begin(), ids.end(), scene->GetId()) == ids.end())
                    ids.push_back(scene->GetId());
    }
}

// Unlike GetAllLinkedSceneIds this asks only the views of one form and keeps repeats: two views of
// scene 5 append 5 twice. An unknown name or a scene that is no form leaves the list untouched.
void kWrkBk::GetLinkedSceneIds(const std::wstring& formName, kDocumentServices* doc, std::vector<uint32_t>& ids)
{
    kDrawing* form = FindSceneByName(formName);
    const auto& linked = Hooks().linkedScene;
    if (!form || !IsForm(form) || !linked)
        return;
    const kParentResources resources(doc, this, form, nullptr, nullptr);
    for (kShape* item : form->GetDiagramViewItems())
        if (kDrawing* scene = linked(*item, resources, false))
            ids.push_back(uint32_t(scene->GetId()));
}

// Works in three passes whose order matters: scenes get GUID names, then the instances of each
// group are collected, then labels are written. Only document type 7 is treated. The document is
// marked modified only where something changes, so a repeated call on settled data leaves it
// alone.
void kWrkBk::RefreshSceneLabels(kDocumentServices* doc)
{
    const kFormHooks& hooks = Hooks();
    if (!doc || !hooks.documentType || hooks.documentType(doc) != 7)
        return;
    for (kDrawing* scene : GetScenes()) {
        // The flag is set below together with the new name, so a scene is renamed once and skipped
        // on later calls.
        if (scene->DrawingFlags & kDrawing::kGuidNameFlag)
            continue;
        const std::wstring guid = GlobalUtil::NewGuidString();
        // Must be put together before SetName, while the old name can still be read. Listeners get
        // it as old name, equals sign, new name.
        const std::wstring text = scene->GetName() + L"=" + guid;
        scene->SetName(guid);
        scene->DrawingFlags |= kDrawing::kGuidNameFlag;
        kBroadcastResources fresh;
        Ntfy_Broadcast(std::wstring(BroadcastCode::ScnmChange), text, fresh);
        doc->MarkModified();
    }

    // The instances of each form group, in form order.
    std::map<std::wstring, std::vector<int32_t>> groups;
    const std::vector<kDrawing*> forms = GetForms();
    for (kDrawing* form : forms) {
        const std::wstring group = form->GetProperty(77);
        const int32_t id = ToInt(form->GetProperty(78));
        if (group.empty() || id == 0)
            continue;
        // The place in this list, not the id, becomes the visible number: ids 4 and 9 in one group
        // are numbered 1 and 2. Forms sharing an id share one place.
        std::vector<int32_t>& list = groups[group];
        if (std::find(list.begin(), list.end(), id) == list.end())
            list.push_back(id);
    }

    for (kDrawing* form : forms) {
        const kParentResources resources(doc, this, form, nullptr, nullptr);
        if (hooks.linkedScene && hooks.diagramLabel)
            for (kShape* item : form->GetDiagramViewItems()) {
                kDrawing* scene = hooks.linkedScene(*item, resources, false);
                std::wstring label;
                if (!scene || !hooks.diagramLabel(*item, resources, label))
                    continue;
                if (scene->GetProperty(18) != label) {
                    scene->SetProperty(18, label);
                    doc->MarkModified();
                }
            }

        // The pattern falls back from property 1015 to 1003 and last to the scene name, which
        // after the first pass is a GUID.
        std::wstring pattern = form->GetProperty(1015);
        if (pattern.empty())
            pattern = form->GetProperty(1003);
        if (pattern.empty())
            pattern = form->GetName();
        std::wstring text = pattern;
        const std::wstring group = form->GetProperty(77);
        const int32_t id = ToInt(form->GetProperty(78));
        // Only grouped forms get the pattern: an ungrouped form keeps its label.
        if (group.empty() || id == 0)
            continue;
        if (!group.empty() && id != 0) {
            const std::vector<int32_t>& list = groups[group];
            // A number appears only when the group has several instances. For the second one
            // "Vehicle #" becomes "Vehicle 2", and "Person" without a placeholder becomes "Person
            // 2", unless property 1024 is filled.
            if (list.size() > 1) {
                const std::wstring w =
                    std::to_wstring(std::find(list.begin(), list.end(), id) - list.begin() + 1);
                if (pattern.find(L'#') == std::wstring::npos) {
                    if (form->GetProperty(1024).empty())
                        text = pattern + L" " + w;
                } else {
                    ReplaceAll(text, L"#", w);
                }
            }
        }
        // With a single instance the placeholder is still there. Taking it out with its leading
        // space first turns "Witness #" into "Witness"; the other order would leave a trailing
        // space.
        ReplaceAll(text, L" #", L"");
        ReplaceAll(text, L"#", L"");
        if (form->GetProperty(18) != text) {
            form->SetProperty(18, text);
            doc->MarkModified();
        }
        if (kLayer* lines = form->FindLayer(L"Form Lines"))
            for (kShape* s : lines->GetShapes().Shapes())
                if (s && s->GetProperty(17) == L"NAVLABEL") {
                    if (s->GetText() != text) {
                        s->SetText(form, {uint32_t(lines->GetId()), uint32_t(s->GetId())}, text);
                        doc->MarkModified();
                    }
                    // Only the first NAVLABEL of the layer carries the label.
                    break;
                }
    }
}

// Appends the messages of all image forms first, then those of the other attachments, each group
// in the order GetOrderedGuids gives. An attachment lacking the named scene or its Form Entry
// layer is passed over.
void kAttachColl::CollectValidationItems(kDocumentServices* doc, int filter, std::vector<kValidationItem>& items) const
{
    const auto& validate = Hooks().validateItem;
    if (!validate)
        return;
    for (auto [type, sceneName] : {std::pair{10, L"Image Metadata"}, {11, L"Attachment Metadata"}})
        for (const std::wstring& guid : GetOrderedGuids(type)) {
            kWrkBk* book = FindByGuid(guid);
            kDrawing* scene = book ? book->FindSceneByName(sceneName) : nullptr;
            kLayer* entry = scene ? scene->FindLayer(L"Form Entry") : nullptr;
            if (!entry)
                continue;
            const kParentResources resources(doc, book, scene, nullptr, nullptr);
            for (kShape* item : entry->GetShapes().Shapes()) {
                // The essential filter drops items whose property 1114 is below 64, and an empty
                // property reads as 0. Any other filter value lets all items through.
                if (!item || (filter == kValidateEssential && ToInt(item->GetProperty(1114)) < 64))
                    continue;
                std::wstring message;
                // A refusal without a message is not listed.
                if (!validate(*item, resources, message) && !message.empty())
                    items.push_back({0, {}, message});
            }
        }
}

kDrawing* kWrkBk::CreateAttachmentMetadataForm(kDocumentServices* doc)
{
    const kFormHooks& hooks = Hooks();
    const bool image = ToInt(GetProperty(82)) == 10;
    std::unique_ptr<kDrawing> form = hooks.metadataForm ? hooks.metadataForm(doc, image) : nullptr;
    // Holds references to locals of this call, which is enough because the callee uses the lookup
    // only before it returns. Without the hook every lookup gives empty text.
    return AddAttachmentMetadataForm(std::move(form), [&](const std::wstring& table, const std::wstring& code) {
        return hooks.systemTableText ? hooks.systemTableText(doc, table, code) : std::wstring();
    });
}

// Names and fills the given form, appends it as the last scene and returns it without ownership. A
// null form adds nothing and returns null.
kDrawing* kWrkBk::AddAttachmentMetadataForm(
    std::unique_ptr<kDrawing> form,
    const std::function<std::wstring(const std::wstring& table, const std::wstring& code)>& tableText)
{
    if (!form)
        return nullptr;
    const bool image = ToInt(GetProperty(82)) == 10;
    form->SetName(image ? L"Image Metadata" : L"Attachment Metadata");
    auto set = [&](const wchar_t* item, const std::wstring& value) { form->Exec_TextSet(L"Form Entry", item, value); };
    // Read before the new form is appended, so this is a scene that was there already. Without
    // one, description and location stay unset.
    kDrawing* first = GetSceneAt(0);
    if (image && first) {
        if (!GetProperty(19).empty())
            set(L"Description", GetProperty(19));
        const auto& located = kDrawing::SceneShapeMakers().imageLocation;
        std::wstring values[4];
        bool found = false;
        for (kLayer* layer : first->GetLayers()) {
            for (kShape* s : layer->GetShapes().Shapes())
                if (s && IsKindOfNamed(*s, "kImage")) {
                    // Set even if the image has no location: the first image found ends the search
                    // over all layers, and later ones are not asked.
                    found = true;
                    if (located && located(*s, values)) {
                        const wchar_t* items[4] = {L"Image_Latitude", L"Image_Longitude", L"Image_Altitude",
                                                   L"Image_CameraDir"};
                        for (int i = 0; i < 4; ++i)
                            if (!values[i].empty())
                                set(items[i], values[i]);
                    }
                    break;
                }
            if (found)
                break;
        }
    }
    const std::wstring file = GetProperty(8);
    const size_t dot = file.rfind(L'.');
    std::wstring ext;
    // A dot counts only if no slash follows it, so "a.b/notes" has no extension. Trimming and
    // lower case turn "IMG_1.JPG " into "jpg", the form used for the table lookup.
    if (dot != std::wstring::npos && file.find_first_of(L"\\/", dot) == std::wstring::npos)
        ext = GlobalUtil::Trim(file.substr(dot + 1));
    for (wchar_t& c : ext)
        c = wchar_t(std::towlower(c));
    if (!ext.empty()) {
        set(L"Attachment_MimeType", tableText(L"MimeType", ext));
        set(L"Attachment_FileExt", ext);
    }
    kDrawing* added = form.release();
    m_scenes.AddTail(added);
    return added;
}
