// Row operations: insert, clone, delete, move and collapse occurrences of form rows.
#include <algorithm>
#include <climits>

#include "core/log.h"
#include "core/text_util.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/cmd_recalc_form_rows.h"
#include "forms/fe_item.h"
#include "forms/fi_dr_view.h"
#include "forms/fi_form_row.h"
#include "forms/form_helper.h"
#include "forms/form_services.h"
#include "platform/cmd/msg_target.h"
#include "shapes/broadcast.h"
#include "shapes/mult_shape_path.h"
#include "platform/xml/xml_cursor.h"

namespace {
fiFormRow* RowOpsAsRow(kShape* s) { return dynamic_cast<fiFormRow*>(s); }

// Deletes the shapes and empties the list, so the caller is not left holding pointers to freed
// shapes. It is meant for shapes that no layer holds yet, or holds any more.
void DeleteAll(std::vector<kShape*>& shapes)
{
    for (kShape* s : shapes)
        delete s;
    shapes.clear();
}

// The key with the first levels replaced by `prefix` (as many as it has).
CRowKey Reprefix(const CRowKey& key, const CRowKey& prefix)
{
    // Only levels that both keys have are replaced, so the result keeps the depth of key. With
    // prefix (1, 3), key (1, 2, 5) becomes (1, 3, 5), and the shorter key (4) becomes (1).
    CRowKey out(key);
    for (size_t i = 0; i < prefix.Depth() && i < out.Depth(); ++i)
        out.Levels()[i] = prefix.Levels()[i];
    return out;
}

CRowKey NextSibling(const CRowKey& key)
{
    // Raises the last level by one: (2, 3) gives (2, 4). An empty key, or one whose last level is
    // already INT32_MAX, comes back unchanged, so the increment cannot overflow.
    CRowKey k(key);
    if (!k.IsEmpty() && k.Levels().back() < INT32_MAX)
        ++k.Levels().back();
    return k;
}
} // namespace

// ---- shared helpers --------------------------------------------------------------------

namespace FormRowUtil {

kLayer* Entry(kDrawing& form) { return form.FindLayer(L"Form Entry"); }
kLayer* Lines(kDrawing& form) { return form.FindLayer(L"Form Lines"); }

void CollectRowsAndItems(kDrawing& form, std::vector<kShape*>& rows, std::vector<kShape*>& items)
{
    // Cleared first, so a form without an entry layer gives two empty lists and not what the
    // caller had in them before.
    rows.clear();
    items.clear();
    if (kLayer* layer = Entry(form))
        layer->GetFormRowsAndItems(rows, items);
}

bool Form_QryRowIsEmpty(kDrawing& form, const fiFormRow& row)
{
    LOG_INF(L"Start output pages prepare");
    std::vector<kShape*> rows, items;
    CollectRowsAndItems(form, rows, items);
    // A form without any rows counts as empty, whatever row was asked about; otherwise the row
    // decides from the lists just collected.
    return rows.empty() || row.Qry_RowIsEmpty(rows, items);
}

// Tells the shapes of every layer about a row change and takes off those whose paths end up in
// removed. Kind 3 takes the row at key out, 5 makes room for a new one, 6 expands, 7 collapses,
// and 8 changes the height by amount, negative to shrink. The key comes by value, so it stays the
// same whatever the shapes do with theirs.
void NotifyRowChange(kDrawing& form, int kind, CRowKey key, int32_t amount,
                     std::vector<kShape*>* removedLines, std::vector<kShape*>* removedEntries)
{
    for (kLayer* layer : form.GetLayers()) {
        std::vector<kShape*> shapes;
        // The shapes are walked from a separate list and taken off only after all of them have
        // been told, so the layer does not shrink under the loop.
        layer->GetShapes().CollectAll(shapes);
        kMultShapePath removed;
        for (kShape* s : shapes)
            s->Ntfy_RowChange(kind, key, amount, layer, &removed);
        const bool lines = layer->GetName() == L"Form Lines", entries = layer->GetName() == L"Form Entry";
        for (const auto& path : removed.Paths()) {
            // The second part of a path is the id given to RemoveShape; a shorter path names
            // nothing that could be removed.
            if (path.size() < 2)
                continue;
            std::vector<kShape*>* out = lines ? removedLines : entries ? removedEntries : nullptr;
            if (!out && (lines || entries))
                continue; // the caller does not take them: they stay
            if (!lines && !entries)
                continue;
            // From here the shape belongs to whoever owns the out list: Exec_DeleteRow deletes it,
            // Exec_MoveRow puts it back on the form.
            if (kShape* s = layer->RemoveShape(int32_t(path[1])))
                out->push_back(s);
        }
    }
}

void CollapseRow(kDrawing& form, fiFormRow& row, bool withChild)
{
    const CRowKey k = row.Key();
    if (k.IsEmpty())
        return;
    // The height has to be read before the notification collapses the row. It is stored in
    // RowHeightExpanded, where a later expand finds the amount to give back; a value above zero
    // there is also what marks the row as collapsed.
    const int32_t h = row.Height();
    row.SetPropertyInt(RowProp::RowHeightExpanded, h);
    NotifyRowChange(form, 7, k, h);
    if (!withChild)
        return;
    // A type 20 child at index 0 does the opposite of its parent and opens when the parent closes.
    // The amount is the child's own stored height, so the child must have been collapsed before;
    // PrepareRows and PrepareFirstUse therefore collapse type 20 rows first.
    if (kLayer* layer = Entry(form))
        if (fiFormRow* child = RowOpsAsRow(layer->FindRowByKey(k.Child(0))); child && child->RowType() == 20)
            NotifyRowChange(form, 6, child->Key(), child->GetPropertyInt(RowProp::RowHeightExpanded));
}

void PrepareRows(kDrawing& form)
{
    form.DrawingFlags &= ~uint32_t(0x1);  // TextCalcPending
    // A form with a row layout takes its own path: the helper's rows are built if there are none
    // yet, the shape of each row gets a fresh Guid, and none of the collapsing below is done.
    if (form.Form_HasRowLayout()) {
        kFormHelper* helper = form.GetFormHelper();
        if (!helper || !helper->UsesDynamicRows())
            return;
        if (helper->Rows().empty())
            helper->Build();
        for (auto& row : helper->Rows())
            if (kShape* shape = row->GetRowShape(form))
                shape->SetProperty(ItemProp::Guid, GlobalUtil::NewGuidString());
        return;
    }
    form.DeleteLayer(L"Form Rows");
    kLayer* entry = Entry(form);
    if (!entry)
        return;
    std::vector<kShape*> shapes;
    entry->GetFormRows(shapes);
    std::vector<fiFormRow*> rows;
    for (kShape* s : shapes)
        if (fiFormRow* row = RowOpsAsRow(s); row && !row->Key().IsEmpty())
            rows.push_back(row);
    // A row that is collapsed already (one of an occurrence made while the form was
    // filled) keeps the height it collapsed from.
    for (fiFormRow* row : rows)
        if (row->RowType() == 20 && row->GetProperty(RowProp::CollapsedBy) != row->Key().Format())
            CollapseRow(form, *row, false);
    // Collects rows that are to be hidden but have no stored height yet. An empty
    // RowHeightExpanded reads as 0 and passes the test. A row collapsed earlier is left out,
    // because collapsing it again would store its collapsed height over the real one.
    std::vector<std::pair<size_t, fiFormRow*>> hidden;
    for (fiFormRow* row : rows)
        if (row->Qry_Flag(1, ItemShapeFlag::HideInFrmEditor) &&
            std::wcstol(row->GetProperty(RowProp::RowHeightExpanded).c_str(), nullptr, 10) < 1)
            hidden.emplace_back(row->Key().Depth(), row);
    // Deepest rows first, so an inner row stores its height before a row around it collapses:
    // depths 1, 3, 2 are handled as 3, 2, 1. Rows of equal depth keep their order.
    std::stable_sort(hidden.begin(), hidden.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& [depth, row] : hidden)
        CollapseRow(form, *row, true);
    LinkFormRows(form, nullptr);
}

std::unique_ptr<kDrawing> MasterForm(const kParentResources& context, kDrawing& form)
{
    kFormDocument* doc = FormDocumentOf(&context);
    // Without a NameInFormset there is no master to look for and the result is null, so callers
    // test it. The clone belongs to the caller.
    const std::wstring name = form.GetProperty(ItemProp::NameInFormset);
    if (name.empty())
        return nullptr;
    return FormGlobals().CloneFormsetMasterForm(doc, name);
}

} // namespace FormRowUtil

using namespace FormRowUtil;

// ---- template clone and insertion -----------------------------------------------------------

void FormRowUtil::InsertRowShapes(kDrawing& form, const CRowKey& key, int32_t height, std::vector<kShape*>& lines,
                                  std::vector<kShape*>& entries)
{
    // Room is made before the shapes are added. The other way round, the new shapes would be told
    // of their own insertion as if they were older rows.
    NotifyRowChange(form, 5, key, height);
    // The caller gives up the line shapes here: the layer takes them, or they are deleted when the
    // form has no such layer.
    if (kLayer* layer = Lines(form)) {
        for (kShape* s : lines)
            layer->AddShape(s, false);
    } else {
        DeleteAll(lines);
    }
    if (kLayer* entry = Entry(form))
        entry->InsertRowShapes(entries, key);
}

// Has the master form copy this row's template into lines and entries for newKey and top, and
// returns the height. The result is 0 when the form, its formset name or the master cannot be
// found. Null for diagrams means that none are wanted; the caller owns whatever comes back in the
// lists.
int32_t fiFormRow::CloneTemplateRow(const kParentResources& context, const CRowKey& newKey, int32_t top,
                                    std::vector<kShape*>& lines, std::vector<kShape*>& entries,
                                    std::vector<kDrawing*>* diagrams)
{
    kDrawing* form = FormItemUtil::FormOf(&context);
    if (!form)
        return 0;
    // The template lies on the master's own form, which is only read.
    kWrkBk* masterWorkbook = FormGlobals().GetFormsetMasterWorkbook(FormDocumentOf(&context));
    const std::wstring name = form->GetProperty(ItemProp::NameInFormset);
    kDrawing* master = masterWorkbook && !name.empty() ? masterWorkbook->FindSceneByName(name) : nullptr;
    if (!master)
        return 0;
    return master->Form_CloneRowShapes(FormsetKey(), newKey, top, masterWorkbook, lines, entries, diagrams);
}

namespace {
// Steps shared by insert and insert at bottom: clone the template at (key, top), make
// room, add the shapes and prepare them. Null when nothing was cloned.
fiFormRow* InsertOccurrence(fiFormRow& self, const kParentResources& context, const CRowKey key, int32_t top,
                            bool withDiagrams, std::vector<kShape*>* cloned = nullptr)
{
    // The key parameter is a copy, so it still names the new row after the insert notification has
    // gone out to the form's shapes, self among them.
    kDrawing* form = FormItemUtil::FormOf(&context);
    kLayer* entry = form ? Entry(*form) : nullptr;
    if (!entry || key.IsEmpty())
        return nullptr;
    std::vector<kShape*> lines, entries;
    std::vector<kDrawing*> diagrams;
    const int32_t height = self.CloneTemplateRow(context, key, top, lines, entries, withDiagrams ? &diagrams : nullptr);
    // A missing height or missing entries both count as failure. The form has not been touched
    // yet, so deleting the clones is all there is to undo.
    if (height < 1 || entries.empty()) {
        DeleteAll(lines);
        DeleteAll(entries);
        for (kDrawing* d : diagrams)
            delete d;
        return nullptr;
    }
    InsertRowShapes(*form, key, height, lines, entries);
    fiFormRow* row = RowOpsAsRow(entry->FindRowByKey(key));
    // This has to wait until the shapes are on their layers, because collapsing works by notifying
    // the shapes found there.
    self.PrepareFirstUse(context, entries);
    kWrkBk* wb = FormItemUtil::WorkbookOf(&context);
    // The diagrams take over the group name and id of the form and pass to the workbook. Without a
    // workbook nothing would own them, so they are deleted.
    for (kDrawing* d : diagrams) {
        if (!wb) {
            delete d;
            continue;
        }
        d->SetProperty(RowProp::FormGroupName, form->GetProperty(RowProp::FormGroupName));
        d->SetProperty(RowProp::FormGroupId, form->GetProperty(RowProp::FormGroupId));
        wb->Scenes().AddTail(d);
    }
    if (cloned)
        *cloned = entries;
    return row;
}
} // namespace

fiFormRow* fiFormRow::Exec_InsertRow(const kParentResources& context)
{
    // The new occurrence gets this row's own key and top, so it goes in ahead of this row.
    return InsertOccurrence(*this, context, Key(), Top(), true);
}

fiFormRow* fiFormRow::Exec_InsertRowAtBottom(const kParentResources& context)
{
    kDrawing* form = FormItemUtil::FormOf(&context);
    kLayer* entry = form ? Entry(*form) : nullptr;
    if (!entry)
        return nullptr;
    std::vector<kShape*> rows, siblings;
    entry->GetFormRows(rows);
    // Siblings share the parent key and the formset key. The last in the list is taken as the
    // lowest: if its key is (2, 3), the new row gets (2, 4) and starts at its bottom edge,
    // whichever sibling this row is.
    kLayer::FilterRowsByParentKey(Key().GetParentKey(), FormsetKey(), rows, siblings);
    if (siblings.empty())
        return nullptr;
    auto* last = RowOpsAsRow(siblings.back());
    return InsertOccurrence(*this, context, NextSibling(last->Key()), last->Bottom(), true);
}

// Inserts an occurrence directly after this row, then carries the values over by writing this row
// to XML in memory and reading that into the copy. If no master form can be had, the new row keeps
// what the template gave it.
fiFormRow* fiFormRow::Exec_CloneRow(const kParentResources& context)
{
    kDrawing* form = FormItemUtil::FormOf(&context);
    kLayer* entry = form ? Entry(*form) : nullptr;
    if (!entry)
        return nullptr;
    const CRowKey K = NextSibling(Key());
    if (!InsertOccurrence(*this, context, K, Bottom(), false))
        return nullptr;
    LinkFormRows(*form, &context);
    auto* copy = RowOpsAsRow(entry->FindRowByKey(K));
    if (!copy)
        return nullptr;
    // The values go over through the row's implicit XML, occurrences of child rows too.
    if (std::unique_ptr<kDrawing> master = MasterForm(context, *form)) {
        std::vector<kShape*> rows, items;
        CollectRowsAndItems(*form, rows, items);
        XmlCursor xml;
        StoreRowToImplicitXml(xml, &context, rows, {}, items, 0);
        // After writing, the cursor has to return to the start and step into the outer element,
        // since the load begins inside it.
        xml.ResetPos();
        if (xml.FindElem()) {
            xml.IntoElem();
            copy->LoadRowFromImplicitXml(xml, master.get(), context, rows, items, ImplicitXmlOption::kSetUpRows);
        }
        // The load may have changed the rows, so they are linked again and the copy is looked up
        // by its key, not through the old pointer.
        LinkFormRows(*form, &context);
        if ((copy = RowOpsAsRow(entry->FindRowByKey(K)))) {
            std::vector<fiFormRow*> filled;
            copy->GetDescendantRows(*form, filled);
            filled.push_back(copy);
            for (fiFormRow* r : filled)
                r->StateBits &= ~RowMark::LoadedFromXml;
        }
    }
    // Items flagged RowCloneEmpty start blank in a copy. They are cleared after the load, which
    // could otherwise fill them again. Rows are skipped, and only shapes below the new key are
    // touched.
    std::vector<kShape*> all;
    entry->GetShapes().CollectAll(all);
    for (kShape* s : all)
        if (auto* item = dynamic_cast<formItem*>(s);
            item && !RowOpsAsRow(s) && KeyOf(*s).IsBelow(K) && item->HasItemFlag(ItemFlag::RowCloneEmpty))
            item->ClearValue();
    return RowOpsAsRow(entry->FindRowByKey(K));
}

bool fiFormRow::SaveRowToXmlFile(const std::wstring& path, const kParentResources& context)
{
    kDrawing* form = FormItemUtil::FormOf(&context);
    if (!form || !Entry(*form) || path.empty())
        return false;
    std::vector<kShape*> rows, items;
    CollectRowsAndItems(*form, rows, items);
    XmlCursor xml;
    StoreRowToImplicitXml(xml, &context, rows, {}, items, 0);
    return xml.Save(path);
}

bool fiFormRow::LoadRowFromXmlFile(const std::wstring& path, const kParentResources& context)
{
    kDrawing* form = FormItemUtil::FormOf(&context);
    if (!form || !Entry(*form) || path.empty())
        return false;
    XmlCursor xml;
    if (!xml.Load(path))
        return false;
    // The file has been read and the master is at hand before anything is deleted, so an
    // unreadable file or a missing master leaves the rows as they were.
    std::unique_ptr<kDrawing> master = MasterForm(context, *form);
    if (!master)
        return false;
    DeleteMarkedRows(context);
    LinkFormRows(*form, &context);
    // Collected only after DeleteMarkedRows, because pointers taken earlier could belong to rows
    // deleted there.
    std::vector<kShape*> rows, items;
    CollectRowsAndItems(*form, rows, items);
    xml.ResetPos();
    if (!xml.FindElem())
        return false;
    xml.IntoElem();
    LoadRowFromImplicitXml(xml, master.get(), context, rows, items, ImplicitXmlOption::kSetUpRows);
    LinkFormRows(*form, &context);
    return true;
}

// ---- removal and moves -------------------------------------------------------------------------

void fiFormRow::Exec_DeleteRow(const kParentResources& context)
{
    kDrawing* form = FormItemUtil::FormOf(&context);
    if (!form || !Entry(*form) || Key().IsEmpty())
        return;
    // Read now because this row is itself deleted together with entries further down. After that
    // no member may be used, neither here nor by the caller.
    const bool viewBody = IsViewBodyRow();
    kWrkBk* wb = FormItemUtil::WorkbookOf(&context);
    std::vector<kShape*> lines, entries;
    NotifyRowChange(*form, 3, Key(), Height(), &lines, &entries);
    // From here on this row is one of the removed shapes.
    DeleteAll(lines);
    std::vector<std::wstring> scenes;
    // The names of linked diagrams must be copied before the views that hold them are deleted. A
    // view body row leaves its diagrams in the workbook.
    if (!viewBody)
        for (kShape* s : entries)
            if (IsKindOfNamed(*s, "fiDrView") && !s->GetProperty(ItemProp::LinkScene).empty())
                scenes.push_back(s->GetProperty(ItemProp::LinkScene));
    DeleteAll(entries);
    if (!wb)
        return;
    CMsgTarget* frame = FormRowCommands::FrameOf(context.parent);
    // Each scene is out of the workbook but still alive when the frame is sent its id, and is
    // deleted only afterwards. A name without a scene is passed over.
    for (const std::wstring& name : scenes)
        if (kDrawing* scene = wb->DetachSceneByName(name)) {
            if (frame) // the frame closes the diagram's editor
                SendMsg(frame, FormRowCommands::kMsgDiagramDeleted, 0, LPARAM(scene->GetId()));
            delete scene;
        }
}

void fiFormRow::Exec_MoveRow(const kParentResources& context, int32_t d)
{
    kDrawing* form = FormItemUtil::FormOf(&context);
    kLayer* entry = form ? Entry(*form) : nullptr;
    const CRowKey K = Key();
    if (!entry || K.IsEmpty())
        return;
    std::vector<kShape*> rows, siblings;
    entry->GetFormRows(rows);
    kLayer::FilterRowsByParentKey(K.GetParentKey(), FormsetKey(), rows, siblings);
    auto at = std::find(siblings.begin(), siblings.end(), static_cast<kShape*>(this));
    if (at == siblings.end())
        return;
    const size_t i = size_t(at - siblings.begin()), last = siblings.size() - 1;
    const int32_t top0 = RowOpsAsRow(siblings.front())->Top();
    auto heightOf = [](kShape* s) { return int64_t(RowOpsAsRow(s)->Height()); };
    CRowKey T;
    int64_t y = 0;
    // d picks the target: -32767 is the first place, -1 one up, 1 one down, 32767 the last. A step
    // past either end, such as -1 on the first row, does nothing, and neither does any other
    // value.
    if (d == -32767) {
        T = RowOpsAsRow(siblings.front())->Key();
        y = top0;
    } else if (d == -1 && i > 0) {
        T = RowOpsAsRow(siblings[i - 1])->Key();
        y = RowOpsAsRow(siblings[i - 1])->Top();
    } else if ((d == 1 || d == 32767) && i < last) {
        const size_t upto = d == 1 ? i + 1 : last;
        T = RowOpsAsRow(siblings[upto])->Key();
        // Going down, the new top comes from stacking the siblings up to the target without this
        // row, since they close up once it is out. Values of y fall down the page: with top0 1000
        // and heights 100, 200 and 300, moving the first row one down gives 1000 - 200 = 800.
        y = top0;
        for (size_t j = 0; j <= upto; ++j)
            if (j != i)
                y -= heightOf(siblings[j]);
    } else {
        return;
    }
    const int32_t myTop = Top(), h = Height();
    std::vector<kShape*> lines, entries;
    NotifyRowChange(*form, 3, K, h, &lines, &entries);
    if (entries.empty()) {
        DeleteAll(lines);
        return;
    }
    // The moved shapes are off the form now, so this notification does not reach them. The loop
    // below gives them their new key and position.
    NotifyRowChange(*form, 5, T, h);
    const int32_t dy = int32_t(std::clamp<int64_t>(y - myTop, INT32_MIN, INT32_MAX));
    for (auto* list : {&lines, &entries})
        for (kShape* s : *list) {
            s->SetProperty(RowProp::RowKey, Reprefix(CRowKey(s->GetProperty(RowProp::RowKey)), T).Format());
            // CollapsedBy holds a key as well and must follow the move. A key of an enclosing row
            // is shorter than T and stays as it was, because T and K differ only in their last
            // level.
            if (const std::wstring by = s->GetProperty(RowProp::CollapsedBy); !by.empty())
                s->SetProperty(RowProp::CollapsedBy, Reprefix(CRowKey(by), T).Format());
            s->Offset(0, dy);
        }
    if (kLayer* layer = Lines(*form)) {
        for (kShape* s : lines)
            if (!layer->InsertShapeBefore(s, 0))
                layer->AddShape(s, false);
    } else {
        DeleteAll(lines);
    }
    entry->InsertRowShapes(entries, T, true);
}

void fiFormRow::Exec_ToggleCollapse(const kParentResources& context)
{
    kDrawing* form = FormItemUtil::FormOf(&context);
    const CRowKey K = Key();
    if (!form || !Entry(*form) || K.IsEmpty())
        return;
    int follow;
    // A stored height above zero means the row is collapsed. A row 300 high sends 300 with kind 7
    // and stores it; the next call sends the stored 300 with kind 6 and clears the property.
    if (const int32_t expanded = GetPropertyInt(RowProp::RowHeightExpanded); expanded > 0) {
        NotifyRowChange(*form, 6, K, expanded);
        SetProperty(RowProp::RowHeightExpanded, L"");
        follow = 7;
    } else {
        const int32_t h = Height();
        NotifyRowChange(*form, 7, K, h);
        SetPropertyInt(RowProp::RowHeightExpanded, h);
        follow = 6;
    }
    // follow is the opposite of what the row itself did, so a type 20 child opens when its parent
    // closes and closes when it opens.
    if (fiFormRow* child = RowOpsAsRow(Entry(*form)->FindRowByKey(K.Child(0))); child && child->RowType() == 20)
        NotifyRowChange(*form, follow, child->Key(), child->GetPropertyInt(RowProp::RowHeightExpanded));
}

// ---- preparation and resets --------------------------------------------------------------------

void fiFormRow::PrepareFirstUse(const kParentResources& context, std::vector<kShape*>& shapes)
{
    kDrawing* form = FormItemUtil::FormOf(&context);
    if (!form)
        return;
    // Type 20 rows go first: their collapse stores the height that the collapse of the hidden rows
    // reads to open them again. Only the shapes handed in are looked at, not the whole form.
    for (kShape* s : shapes)
        if (fiFormRow* r = RowOpsAsRow(s); r && !r->Key().IsEmpty() && r->RowType() == 20)
            CollapseRow(*form, *r, false);
    std::vector<fiFormRow*> hidden;
    for (kShape* s : shapes)
        if (fiFormRow* r = RowOpsAsRow(s); r && !r->Key().IsEmpty() && (r->FlagWord & ItemShapeFlag::HideInFrmEditor))
            hidden.push_back(r);
    std::stable_sort(hidden.begin(), hidden.end(),
                     [](fiFormRow* a, fiFormRow* b) { return a->Key().Depth() > b->Key().Depth(); });
    for (fiFormRow* r : hidden)
        CollapseRow(*form, *r, true);
    kBroadcastResources record;
    record.document = context.document;
    record.workbook = context.workbook;
    record.drawing = form;
    record.layer = Entry(*form);
    record.toolContext = context.parent;
    record.parentResources = std::make_shared<kParentResources>(context.document, context.workbook, form,
                                                                 context.parent, context.window);
    // Broadcast last, so that the shapes are told only once the rows have been collapsed.
    for (kShape* s : shapes)
        s->Ntfy_Broadcast(L"PREPARE_FIRSTUSE", L"", record);
}

void fiFormRow::ResetViewRow(const kParentResources& context)
{
    kDrawing* form = FormItemUtil::FormOf(&context);
    kLayer* entry = form ? Entry(*form) : nullptr;
    const CRowKey K = Key();
    if (!entry || K.IsEmpty())
        return;
    std::vector<kShape*> all;
    entry->GetShapes().CollectAll(all);
    for (kShape* s : all)
        if (auto* item = dynamic_cast<formItem*>(s); item && !RowOpsAsRow(s) && KeyOf(*s).IsBelow(K))
            item->ClearValue();
    // A row with a stored height is collapsed already and is left alone, as a second collapse
    // would overwrite the height it has to return to.
    if (fiFormRow* parent = RowOpsAsRow(GetRowKeyShape(*entry));
        parent && parent->GetPropertyInt(RowProp::RowHeightExpanded) < 1) {
        CollapseRow(*form, *parent, false);
        parent->FlagWord |= ItemShapeFlag::HideInFrmEditor | ItemShapeFlag::SuppressPrint;
    }
    SetProperty(RowProp::ViewKey, L"");
}

void fiFormRow::DeleteMarkedRows(const kParentResources& context)
{
    kDrawing* form = FormItemUtil::FormOf(&context);
    kLayer* entry = form ? Entry(*form) : nullptr;
    if (!entry)
        return;
    StateBits &= ~RowMark::LoadedFromXml;
    std::vector<fiFormRow*> descendants;
    GetDescendantRows(*form, descendants);
    std::vector<int32_t> ids;
    for (fiFormRow* r : descendants) {
        r->StateBits &= ~RowMark::LoadedFromXml;
        // The occurrence with index 0 stays: of occurrences 0, 1 and 2 the last two go. RowIndex
        // decides this, not the LoadedFromXml mark, which is merely cleared here.
        if (r->IsRepeating() && r->GetPropertyInt(RowProp::RowIndex) != 0)
            ids.push_back(r->GetId());
    }
    // A deleted row takes its own descendants with it: look every id up again.
    for (int32_t id : ids)
        if (fiFormRow* r = RowOpsAsRow(entry->FindShape(id)))
            r->Exec_DeleteRow(context);
}
