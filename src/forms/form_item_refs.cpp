// Item references, names, rows and classifications of form items.
#include <algorithm>
#include <climits>

#include "core/log.h"
#include "core/safe_format.h"
#include "core/text_util.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/form_item.h"
#include "forms/form_services.h"
#include "forms/link_context.h"
#include "shapes/drawing_context.h"
#include "core/edit_table.h"

using GlobalUtil::EqualsNoCase;
using GlobalUtil::Trim;
using namespace FormItemUtil;

namespace {

// Finds the items, forms and rows that a form item refers to, and builds the qualified names of
// items in rows. Qry_LinkedDossekItem splits a reference at the "!", picks the form and searches
// it and its earlier pages; FindLinkedItem and ResolveFirstRowReferenceText rest on it. The
// intermediary methods instead follow an evidence link on the form into the workbook of an
// attachment. Rows are addressed by dotted keys, and the searches for an enclosing row shorten the
// key part by part. The Qualify methods read the formset copy of a property and write the working
// one.
kWrkBk* WorkbookFor(const kParentResources& resources)
{
    return WorkbookOf(&resources);
}

int32_t IntOf(const std::wstring& text)
{
    return FormulaReadInt(text);
}

// Cuts the last part: "1.2.3" gives "1.2". A key without a dot gives an empty string, which ends
// the loops that walk outwards.
std::wstring ParentKey(const std::wstring& key)
{
    const size_t dot = key.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : key.substr(0, dot);
}

// The character after the prefix must be a dot, so "1.2.5" lies inside "1.2" but "1.25" does not.
bool KeyAtOrInside(const std::wstring& key, const std::wstring& outer)
{
    return key == outer || (key.size() > outer.size() && key.compare(0, outer.size(), outer) == 0 &&
                            key[outer.size()] == L'.');
}

} // namespace

namespace FormItemUtil {

// Matches the form's name or its formset name, ignoring case. Several pages can share a formset
// name, so the order of the search decides which one is returned. Without a workbook only the own
// form can match.
kDrawing* FindFormByName(const std::wstring& rawName, const kParentResources& resources)
{
    const std::wstring name = Trim(rawName);
    if (name.empty())
        return nullptr;
    kDrawing* own = FormOf(&resources);
    auto matches = [&](kDrawing* d) {
        return d && (EqualsNoCase(d->GetName(), name) || EqualsNoCase(d->GetProperty(ItemProp::NameInFormset), name));
    };
    kWrkBk* wb = WorkbookFor(resources);
    if (!wb)
        return matches(own) ? own : nullptr;
    const std::vector<kDrawing*> scenes = wb->GetScenes();
    size_t at = scenes.size();
    for (size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i] == own)
            at = i;
    if (at < scenes.size()) {
        // Runs from the own form back to the first scene, then forward from the one after it: with
        // the own form at 2 of 5 scenes the order is 2, 1, 0, 3, 4. Decrementing inside the
        // condition lets the unsigned index stop after 0 without wrapping.
        for (size_t i = at + 1; i-- > 0;)
            if (matches(scenes[i]))
                return scenes[i];
        for (size_t i = at + 1; i < scenes.size(); ++i)
            if (matches(scenes[i]))
                return scenes[i];
    }
    // Reached when the own form is not among the scenes, or when none of them matched.
    return wb->FindSceneByName(name);
}

formItem* FindFormItemAcrossPages(kDrawing* form, const std::wstring& name, const kParentResources& resources,
                                  bool alsoFormsetName)
{
    kWrkBk* wb = WorkbookFor(resources);
    std::vector<kDrawing*> scenes;
    if (wb)
        scenes = wb->GetScenes();
    // Continuation pages lie before the form; each step goes back one scene.
    for (size_t guard = 0; form && guard <= scenes.size(); ++guard) {
        if (kLayer* layer = EntryLayer(form))
            if (auto* item = dynamic_cast<formItem*>(layer->FindFormItemByName(name, alsoFormsetName)))
                return item;
        kDrawing* previous = nullptr;
        for (size_t i = 1; i < scenes.size(); ++i)
            if (scenes[i] == form)
                previous = scenes[i - 1];
        const std::wstring formset = form->GetProperty(ItemProp::NameInFormset);
        // Pages belong together only while they carry the same non-empty formset name, compared
        // exactly. The first scene has no predecessor, which ends the walk as well.
        if (!previous || formset.empty() || previous->GetProperty(ItemProp::NameInFormset) != formset)
            return nullptr;
        form = previous;
    }
    return nullptr;
}

// The search starts with the shape's own row, so that row is returned if its type is 10. A key for
// which the layer has no row ends the search, even if an outer row would qualify.
kShape* FindEnclosingRepeatingRow(const kShape& shape, kLayer& layer)
{
    for (std::wstring key = shape.GetProperty(ItemProp::RowKey); !key.empty(); key = ParentKey(key)) {
        kShape* row = layer.FindRowByKey(CRowKey(key));
        if (!row)
            return nullptr;
        if (IntOf(row->GetProperty(ItemProp::FormRowType)) == 10)
            return row;
    }
    return nullptr;
}

} // namespace FormItemUtil

std::wstring formItem::ResolveRelativeName(const std::wstring& name) const
{
    return ResolveRelativeToPath(GetNamePath(), name);
}

// Both outputs are cleared first and set only on success. The form returned is the one the
// reference named, even when the item was found on an earlier page of it.
bool formItem::Qry_LinkedDossekItem(const std::wstring& reference, const kParentResources& resources,
                                    kDrawing*& form, formItem*& item) const
{
    form = nullptr;
    item = nullptr;
    const std::wstring ref = Trim(reference);
    kDrawing* own = FormOf(&resources);
    std::wstring name;
    kDrawing* target = nullptr;
    if (size_t bang = ref.find(L'!'); bang == std::wstring::npos) {
        target = own;
        name = ref;
    } else {
        const std::wstring formPart = GlobalUtil::TrimLeft(ref.substr(0, bang));
        if (own && EqualsNoCase(formPart, own->GetProperty(ItemProp::NameInFormset)))
            target = own;
        else
            target = FindFormByName(formPart, resources);
        name = GlobalUtil::TrimRight(ref.substr(bang + 1));
    }
    formItem* found = nullptr;
    if (target && !name.empty()) {
        if (GetProperty(ItemProp::RowKey).empty()) {
            // An item in a dynamic row puts its own row index into the name, so that a reference
            // within the form points to the same row as the item. References to other forms keep
            // the index as written.
            if ((StateBits & ItemMark::DynamicRow) && target == own)
                name = ReplaceFirstRowIndex(name, GetProperty(ItemProp::DynRowIndex));
            found = FindFormItemAcrossPages(target, name, resources, true);
        } else {
            // Inside a keyed row a plain name is first tried as a sibling of this item. This way
            // an item of the same row wins over one with that name elsewhere on the form.
            if (name.find(L':') == std::wstring::npos && target == own) {
                const std::wstring sibling = ResolveRelativeName(L":" + name);
                if (!sibling.empty())
                    found = FindFormItemAcrossPages(target, sibling, resources, true);
            }
            if (!found) {
                // Indexing is valid because an empty name was excluded above. If a relative name
                // cannot be resolved, it is searched for as written.
                if (name[0] == L'-' || name[0] == L':') {
                    const std::wstring resolved = ResolveRelativeName(name);
                    if (!resolved.empty())
                        name = resolved;
                }
                found = FindFormItemAcrossPages(target, name, resources, name.find(L':') == std::wstring::npos);
            }
        }
    }
    if (found) {
        form = target;
        item = found;
        return true;
    }
    // Each failed lookup is logged, including those of callers that merely test whether an item
    // exists.
    LOG_SCOPE(Log::ERR, "formItem::Qry_LinkedDossekItem",
              L"formItem::Qry_LinkedDossekItem failed to locate item: " + reference + L" from item " + GetName() +
                  L" in form " + (own ? own->GetProperty(ItemProp::Label) : std::wstring()));
    return false;
}

formItem* formItem::FindLinkedItem(const std::wstring& reference, const kParentResources& resources) const
{
    kDrawing* form = nullptr;
    formItem* item = nullptr;
    return Qry_LinkedDossekItem(reference, resources, form, item) ? item : nullptr;
}

// Tells whether the reference would find an item if each numeric index were 0, so a row that does
// not exist yet can be checked through the first row. "T[12]x" is looked up as "T[0]x", and
// "[a[3]]" as "[a[0]]", since only the inner brackets hold digits. A reference without a bracket
// gives false without a lookup.
bool formItem::ResolveFirstRowReferenceText(const std::wstring& reference, const kParentResources& resources) const
{
    if (reference.find(L'[') == std::wstring::npos)
        return false;
    std::wstring out;
    for (size_t i = 0; i < reference.size();) {
        const size_t close = reference[i] == L'[' ? reference.find(L']', i) : std::wstring::npos;
        if (close == std::wstring::npos) {
            out += reference[i++];
            continue;
        }
        const std::wstring inner = reference.substr(i + 1, close - i - 1);
        if (inner.empty() || inner.find_first_not_of(L"0123456789") != std::wstring::npos) {
            // Not a row index: kept as written (an index may still follow inside it).
            out += reference[i++];
            continue;
        }
        out += L"[0]";
        i = close + 1;
    }
    return FindLinkedItem(out, resources) != nullptr;
}

// Copies into the pattern what the name has at each "[*]" and then compares the whole. For
// "A[*]:B[*]" and "A[3]:B[12]" the first round yields "A[3]", the second appends ":B[12]", and the
// strings are equal. Whatever stands up to the next "]" is accepted, even nothing; the rest must
// match exactly, including case.
bool formItem::NameMatchesRowPattern(const kShape& item, const std::wstring& pattern)
{
    const std::wstring name = item.GetProperty(ItemProp::Name);
    std::wstring filled;
    size_t p = 0;
    for (size_t k; (k = pattern.find(L"[*]", p)) != std::wstring::npos; p = k + 3) {
        const std::wstring prefix = pattern.substr(p, k + 1 - p);
        const size_t at = filled.size();
        // The position never exceeds the length of the name, as the filled part so far was matched
        // or copied from it; compare would throw otherwise.
        if (name.compare(at, prefix.size(), prefix) != 0)
            return false;
        const size_t start = at + prefix.size();
        const size_t close = name.find(L']', start);
        if (close == std::wstring::npos)
            return false;
        filled += prefix + name.substr(start, close - start) + L"]";
    }
    filled += pattern.substr(p);
    return name == filled;
}

// The intermediary is an fiEvidLink on the entry layer of the form, found by name without regard
// to case. An item that lacks either LinkItem or LinkIntermed has none.
formItem* formItem::FindLinkIntermediary(kDrawing& form) const
{
    const std::wstring link = Trim(GetProperty(ItemProp::LinkItem));
    const std::wstring inter = Trim(GetProperty(ItemProp::LinkIntermed));
    kLayer* layer = EntryLayer(&form);
    if (link.empty() || inter.empty() || !layer)
        return nullptr;
    for (kShape* s : layer->GetShapes().Shapes())
        if (IsKindOfNamed(*s, "fiEvidLink") && EqualsNoCase(s->GetProperty(ItemProp::Name), inter))
            return dynamic_cast<formItem*>(s);
    return nullptr;
}

// Follows three steps: the GUID of the intermediary selects the attachment's workbook, LinkScene
// the scene in it, and LinkItem the item on that scene's entry layer. The layer may be set
// although the item was not found, so callers must go by the return value.
bool formItem::ResolveThroughIntermediary(kDrawing& form, const kParentResources& resources, kLayer*& layer,
                                          formItem*& item) const
{
    layer = nullptr;
    item = nullptr;
    formItem* inter = FindLinkIntermediary(form);
    const std::wstring scene = Trim(GetProperty(ItemProp::LinkScene));
    kFormDocument* doc = FormDocumentOf(&resources);
    if (!inter || scene.empty() || !doc)
        return false;
    kWrkBk* wb = doc->FindAttachmentWorkbook(inter->GetProperty(ItemProp::LinkEvidGuid));
    kDrawing* target = wb ? wb->FindSceneByName(scene) : nullptr;
    layer = EntryLayer(target);
    if (layer)
        item = dynamic_cast<formItem*>(layer->FindFormItemByName(Trim(GetProperty(ItemProp::LinkItem)), false));
    return layer && item;
}

std::wstring formItem::GetIntermediaryValue(kDrawing& form, const kParentResources& resources) const
{
    const std::wstring link = GetProperty(ItemProp::LinkItem);
    if (link.empty())
        return {};
    // This reserved link name asks for the exhibit label of the linked evidence, which needs the
    // GUID alone and no scene or item in the attachment.
    if (EqualsNoCase(Trim(link), L"PrintPhotoNumber")) {
        formItem* inter = FindLinkIntermediary(form);
        kFormDocument* doc = FormDocumentOf(&resources);
        return inter && doc ? doc->GetExhibitLabel(inter->GetProperty(ItemProp::LinkEvidGuid)) : std::wstring();
    }
    kLayer* layer = nullptr;
    formItem* item = nullptr;
    return ResolveThroughIntermediary(form, resources, layer, item) ? item->GetDisplayText(layer) : std::wstring();
}

// Falls back from label to name to a text with the type name, so the result is never empty.
std::wstring formItem::GetDisplayLabel() const
{
    std::wstring label = GetProperty(ItemProp::Label);
    if (label.empty())
        label = GetName();
    if (label.empty())
        label = L"(unlabeled " + GetTypeName() + L")";
    return label;
}

kShape* formItem::GetRowKeyShape(kLayer& layer) const
{
    const std::wstring key = GetProperty(ItemProp::RowKey);
    return key.empty() ? nullptr : layer.FindRowByKey(CRowKey(key));
}

// The tag is compared with the formset name of each row, from the item's own row outwards. As in
// FindEnclosingRepeatingRow, a missing row ends the search.
kShape* formItem::FindEnclosingRowByTag(kLayer& layer, const std::wstring& tag) const
{
    for (std::wstring key = GetProperty(ItemProp::RowKey); !key.empty(); key = ParentKey(key)) {
        kShape* row = layer.FindRowByKey(CRowKey(key));
        if (!row)
            return nullptr;
        if (EqualsNoCase(row->GetProperty(ItemProp::FormsetName), tag))
            return row;
    }
    return nullptr;
}

// Keyed shapes take index and count from the nearest repeating row, others from their own dynamic
// row properties. Indexes count from 0, so index 4 of 10 is formatted with the numbers 5 and 10.
std::wstring formItem::FormatRowNumber(const kShape& shape, kLayer& layer)
{
    int64_t first = 0, second = 0;
    if (!shape.GetProperty(ItemProp::RowKey).empty()) {
        kShape* row = FindEnclosingRepeatingRow(shape, layer);
        if (!row)
            return {};
        first = IntOf(row->GetProperty(ItemProp::RowIndex));
        second = IntOf(row->GetProperty(ItemProp::RowCount1907));
    } else {
        first = IntOf(shape.GetProperty(ItemProp::DynRowIndex));
        second = IntOf(shape.GetProperty(ItemProp::DynRowCount));
    }
    // INT_MAX plus one would not fit the 32-bit argument, so such an index gives an empty text.
    if (first >= INT_MAX)
        return {};
    return SafeFormat::RowNumber(shape.GetProperty(ItemProp::Format), int32_t(first + 1), int32_t(second));
}

// Builds the full menu and then greys what the row's position forbids. The only row of a table has
// index 0 and count 1, so both upward moves, Delete and both downward moves are greyed. A limit of
// 0 or less means that insertion is not restricted.
std::unique_ptr<kFormMenu> formItem::CreateRowContextMenu() const
{
    auto menu = std::make_unique<kFormMenu>();
    menu->menuId = 2613;
    menu->entries = {{40116, L"Insert"},     {40112, L"Delete"},      {40113, L"Insert at Bottom"},
                     {40110, L"Move Up"},    {40111, L"Move Down"},   {40114, L"Move to Top"},
                     {40115, L"Move to Bottom"}};
    const int32_t index = GetPropertyInt(ItemProp::DynRowIndex), count = GetPropertyInt(ItemProp::DynRowCount),
                  limit = GetPropertyInt(ItemProp::DynRowLimit);
    auto grey = [&](int32_t command) {
        for (kFormMenuEntry& e : menu->entries)
            if (e.command == command)
                e.grayed = true;
    };
    if (index == 0) {
        grey(40110);
        grey(40114);
    }
    if (count == 1)
        grey(40112);
    if (limit > 0 && count >= limit) {
        grey(40116);
        grey(40113);
    }
    // Widened before the addition so that the largest index cannot overflow.
    if (int64_t(index) + 1 == count) {
        grey(40111);
        grey(40115);
    }
    return menu;
}

// The name comes first because a relative LinkIntermed is resolved against the item's own name
// path. The classification is taken over from the row as it stands.
void formItem::QualifyForRow(formItem& row, const std::wstring& index)
{
    QualifyProperty(ItemProp::Name, row);
    QualifyProperty(ItemProp::LinkIntermed, row);
    SetPptNameIndex(index);
    SetProperty(ItemProp::ClassCode, row.GetProperty(ItemProp::ClassCode));
    SetProperty(ItemProp::Classification, row.GetProperty(ItemProp::Classification));
}

// Reads the formset copy at id + FormsetOffset and writes to id, so the copy survives and the
// method can be run again for another row. A value with "!" names its form and is taken unchanged.
// A plain value is put behind the row name: row "A[2]:" and value "B" give "A[2]:B", the trailing
// colon being trimmed to avoid a double one.
void formItem::QualifyProperty(uint16_t id, formItem& row)
{
    const std::wstring value = Trim(GetProperty(uint16_t(id + ItemProp::FormsetOffset)));
    if (value.find(L'!') != std::wstring::npos) {
        SetProperty(id, value);
        return;
    }
    if (!value.empty() && (value[0] == L'-' || value[0] == L':')) {
        // A relative Name would have to be resolved against itself, so the present name is left
        // alone.
        if (id != ItemProp::Name)
            SetProperty(id, ResolveRelativeName(value));
        return;
    }
    if (value.empty()) {
        if (id == ItemProp::Name)
            SetProperty(id, L"unnamed");
        return;
    }
    const std::wstring rowName = row.GetName();
    if (rowName.empty())
        SetProperty(id, value);
    else
        SetProperty(id, GlobalUtil::TrimRight(rowName, L":") + L":" + value);
}

// A leading slash marks an absolute path, which is kept. Otherwise the row's path goes in front:
// "/a/b/" and "c" give "/a/b/c". If either part is empty the path is cleared, so no value from an
// earlier row remains.
void formItem::QualifyXmlPath(formItem& row)
{
    const std::wstring value = GetProperty(uint16_t(ItemProp::XmlPath + ItemProp::FormsetOffset));
    if (!value.empty() && value[0] == L'/') {
        SetProperty(ItemProp::XmlPath, value);
        return;
    }
    const std::wstring rowPath = row.GetProperty(ItemProp::XmlPath);
    if (value.empty() || rowPath.empty()) {
        SetProperty(ItemProp::XmlPath, L"");
        return;
    }
    SetProperty(ItemProp::XmlPath, GlobalUtil::TrimRight(rowPath, L"/") + L"/" + value);
}

// Replaces the content of the last bracket pair: with index "2", "Table-Cars[0]3" becomes
// "Table-Cars[2]3". The property is not written when there is no pair or the index is already
// right.
void formItem::SetPptNameIndex(const std::wstring& index)
{
    std::wstring name = GetProperty(ItemProp::LegacyName);
    const size_t open = name.rfind(L'[');
    if (name.empty() || open == std::wstring::npos)
        return;
    const size_t close = name.find(L']', open);
    if (close == std::wstring::npos || name.compare(open + 1, close - open - 1, index) == 0)
        return;
    name.replace(open + 1, close - open - 1, index);
    SetProperty(ItemProp::LegacyName, name);
}

// Classifies this item's row together with all rows nested in it, on the entry layer. An item
// without a row key does nothing.
void formItem::ClassifyRow(const kParentResources& resources, const std::wstring& table, const std::wstring& code,
                           const std::wstring& text)
{
    const std::wstring key = GetProperty(ItemProp::RowKey);
    if (key.empty())
        return;
    // This value is passed on when the table is not found, the code is not in it, or the code has
    // no extra entry.
    int32_t colour = 0x1000000;
    if (!table.empty())
        if (const kEditTable* t = FormGlobals().GetEditTableByName(&resources, table)) {
            const int row = t->FindCode(code);
            if (row >= 0 && size_t(row) < t->GetExtras().size() && !t->GetExtras()[size_t(row)].empty())
                colour = IntOf(t->GetExtras()[size_t(row)]);
        }
    kLayer* layer = EntryLayer(FormOf(&resources));
    if (!layer)
        return;
    for (kShape* s : layer->GetShapes().Shapes())
        if (auto* item = dynamic_cast<formItem*>(s); item && KeyAtOrInside(item->GetProperty(ItemProp::RowKey), key))
            item->SetClassification(&resources, code, text, colour);
}

// Returns a reference to the stored function, so a caller installs the lookup by assigning to the
// result. Being a local static, it is constructed on first use, whatever the order in which other
// static objects start up.
std::function<kDocumentServices*(const SDC&)>& LinkContextDocument()
{
    static std::function<kDocumentServices*(const SDC&)> documentOf;
    return documentOf;
}

void formItem::RefreshLink(SDC& dc)
{
    if (GetProperty(ItemProp::LinkItem).empty())
        return;
    kDrawing* scene = dc.m_workbook ? dc.m_workbook->FindSceneById(dc.m_sceneId) : nullptr;
    const auto& documentOf = LinkContextDocument();
    // Until a lookup has been installed the document is null, and so is the scene when the context
    // has no workbook. The resources exist only for the duration of this call.
    kParentResources resources(documentOf ? documentOf(dc) : nullptr, dc.m_workbook, scene, nullptr, nullptr);
    UpdateFromLinkedItem(dc, resources);
}
