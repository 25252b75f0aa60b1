#include "forms/cmd_recalc_form_rows.h"

#include <algorithm>

#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fe_item.h"
#include "forms/fi_dr_view.h"
#include "forms/fi_form_row.h"
#include "forms/form_helper.h"
#include "forms/form_services.h"
#include "platform/cmd/msg_target.h"
#include "shapes/broadcast.h"
#include "shapes/events.h"

namespace {
FormRowCommands::DeleteConfirm& Confirm()
{
    static FormRowCommands::DeleteConfirm confirm;
    return confirm;
}

FormRowCommands::FrameLookup& Frames()
{
    static FormRowCommands::FrameLookup lookup;
    return lookup;
}

// Deleting a view body row removes its view from the diagram; the row stays.
void RemoveBodyRowView(kDrawing& form, fiFormRow& row, const kParentResources& resources, CMsgTarget* frame)
{
    // The row's thumbnail may lie on a continuation page of the form.
    auto* view = dynamic_cast<fiDrView*>(
        FormItemUtil::FindFormItemAcrossPages(&form, row.GetName() + L":Thumbnail:Diagram", resources, false));
    if (!view || !frame)
        return;
    const int32_t viewKey = view->GetPropertyInt(RowProp::ViewKey);
    if (viewKey <= 0)
        return;
    if (kDrawing* scene = view->Qry_LinkedScene(resources, false))
        SendMsg(frame, FormRowCommands::kMsgRemoveView, WPARAM(scene->GetId()), LPARAM(viewKey));
}

void PostToWindow(kToolContext& context, uint32_t msg, WPARAM w, LPARAM l)
{
    if (auto* target = dynamic_cast<CMsgTarget*>(context.window))
        PostMsg(target->GetSafeHandle(), msg, w, l);
}

// Installs what the drawing and the layers reach through hooks.
struct Install {
    Install()
    {
        kLayer::SetRowTreeHooks(
            {[](kLayer&, std::vector<kShape*>& rows, std::vector<kShape*>& items, const kParentResources* context) {
                 // Renumbering changes names and indexes, never keys: rows find their
                 // children and items through the key index.
                 const std::vector<kShape*> none;
                 kRowShapeIndex index;
                 index.Build(rows, items, none, none);
                 const ScopedRowShapeIndex installed(&index);
                 fiFormRow root(WorldRect{}, L"");
                 root.RenumberChildRows(context, rows, items, -1);
             },
             [](std::vector<kShape*>& rows, std::vector<kShape*>& items, const std::wstring& path, int32_t index) {
                 fiFormRow root(WorldRect{}, L"");
                 root.SetProperty(ItemProp::XmlPath, path);
                 root.AssignXmlPaths(rows, items, index);
             },
             [](kLayer& entry, const std::vector<kShape*>& rows, const WorldRect& bounds, kBroadcastResources& record) {
                 const kParentResources context(record.document, record.workbook, record.drawing, nullptr, nullptr);
                 fiFormRow root(bounds, L"");
                 root.Exec_FormsetPreSave(entry, rows, FormDocumentOf(&context));
             },
             [](kShape& row, const WorldRect& bounds) {
                 if (auto* r = dynamic_cast<fiFormRow*>(&row))
                     r->ClipHorizontally(bounds);
             },
             [](std::vector<kShape*>& rows, std::vector<kShape*>& items) {
                 const std::vector<kShape*> none;
                 kRowShapeIndex index;
                 index.Build(rows, items, none, none);
                 const ScopedRowShapeIndex installed(&index);
                 fiFormRow root(WorldRect{}, L"");
                 root.NumberBriefingItems(rows, items, -1, -1);
             }});
        kDrawing::SetFormRowsHandler(&FormRowCommands::Execute);
    }
} g_install;
// "RECALC" with an empty value to the target (the form or its workbook), with the record of
// the command's context.
template <class Target>
void BroadcastRecalc(Target& target, kDrawing& form, kToolContext& context)
{
    kBroadcastResources record;
    record.toolContext = &context;
    record.document = context.document;
    record.workbook = context.workbook;
    record.drawing = &form;
    record.ResetParentResources();
    target.Ntfy_Broadcast(L"RECALC", L"", record);
}

// The dynamic row whose rectangle holds the centre of the target's bounds (the first in
// row order); -1 for none.
int32_t RowUnder(kFormHelper& helper, const kShape& target)
{
    const SPoint c = RectCenter(target.GetBounds());
    for (size_t i = 0; i < helper.Rows().size(); ++i) {
        const WorldRect& r = helper.Rows()[i]->bounds;
        if (r.left <= c.x && c.x <= r.right && r.bottom <= c.y && c.y <= r.top)
            return int32_t(i);
    }
    return -1;
}

// Row commands of a form's dynamic rows, on the row under the target item. They work on
// the form's own dynamic-row model, so every later user of it sees the rows as they are.
int ExecuteDynamic(kDrawing& form, kShape& target, int32_t code, kToolContext& context,
                   const kParentResources& resources)
{
    kFormHelper* helper = form.GetFormHelper();
    if (!helper || !helper->UsesDynamicRows())
        return 0;
    if (helper->Rows().empty())
        helper->Build();
    const int32_t n = int32_t(helper->Rows().size());
    if (code == FormRowCommands::kEdited) {
        const int32_t index = FormulaReadInt(target.GetProperty(ItemProp::DynRowIndex));
        if (n > 0 && index >= 0 && index < n &&
            int64_t(index) + 1 == FormulaReadInt(form.GetProperty(ItemProp::RowCount)) && helper->CanAddRow())
            if (int32_t button = helper->Rows().back()->FindRowActionButton(form))
                PostToWindow(context, FormRowCommands::kMsgAutoAddDynamicRow, 20, LPARAM(button));
        return 1;
    }
    if (code < 40110 || code > 40116)
        return 0;
    const int32_t index = RowUnder(*helper, target);
    const bool found = index >= 0;
    switch (code) {
    case 40110:
        if (found && index > 0)
            helper->MoveRow(index, index - 1);
        break;
    case 40111:
        if (found && index < n - 1)
            helper->MoveRow(index, index + 1);
        break;
    case 40114:
        if (found && index > 0)
            helper->MoveRow(index, 0);
        break;
    case 40115:
        // Below the last row that holds something (index 1 or more, found from the bottom).
        if (found && index < n - 1)
            for (int32_t j = n - 1; j >= 1; --j)
                if (!helper->Rows()[size_t(j)]->IsRowEmpty(form)) {
                    if (j != index)
                        helper->MoveRow(index, j);
                    break;
                }
        break;
    case 40112:
        if (!found)
            return 0;
        helper->DeleteRow(index);
        break;
    case 40113: helper->AddRow(resources); break;
    case 40116:
        if (!found || !helper->CanAddRow())
            return 0;
        helper->AddRow(resources);
        if (int32_t(helper->Rows().size()) > n)
            helper->MoveRow(n, index);
        break;
    default: break;
    }
    // The workbook renumbers its rows (names, indexes and the formulas that use them),
    // then every row of this form takes its index.
    if (auto* workbook = dynamic_cast<kWrkBk*>(context.workbook))
        UpdateFormRows(*workbook, resources);
    const int32_t count = int32_t(helper->Rows().size());
    for (int32_t i = 0; i < count; ++i)
        helper->Rows()[size_t(i)]->SetRowIndex(form, i, count);
    if (code == 40112)
        BroadcastRecalc(form, form, context); // what read the deleted row counts again
    return 1;
}
} // namespace

void FormRowUtil::InstallLayerHooks() { (void)g_install; }

void FormRowUtil::LinkFormRows(kDrawing& form, const kParentResources* context)
{
    if (kLayer* entry = Entry(form))
        entry->LinkFormRows(context);
}

void FormRowCommands::SetDeleteConfirm(DeleteConfirm confirm) { Confirm() = std::move(confirm); }

void FormRowCommands::SetFrameLookup(FrameLookup lookup) { Frames() = std::move(lookup); }

CMsgTarget* FormRowCommands::FrameOf(kToolContext* window) { return Frames() ? Frames()(window) : nullptr; }

namespace {

// The commands that change which rows a form has, on a row the caller found; the form's
// rows are linked again and the form recalculated after them.
int RunRowCommand(kDrawing& form, fiFormRow* row, int32_t code, kToolContext& context,
                  CMsgTarget* frame, bool confirmDiagrams)
{
    using namespace FormRowCommands;
    const kParentResources resources(context.document, context.workbook, &form, &context, frame);
    std::vector<int32_t> sceneIds;
    row->CollectLinkedSceneIds(resources, sceneIds);
    switch (code) {
    case kMoveUp: row->Exec_MoveRow(resources, -1); break;
    case kMoveDown: row->Exec_MoveRow(resources, 1); break;
    case kMoveToTop: row->Exec_MoveRow(resources, -32767); break;
    case kMoveToBottom: row->Exec_MoveRow(resources, 32767); break;
    case kInsert:
    case kInsertAtBottom:
    case kClone: {
        if (!row->CanAddRow())
            return 0;
        const fiFormRow* added = code == kInsert         ? row->Exec_InsertRow(resources)
                                 : code == kInsertAtBottom ? row->Exec_InsertRowAtBottom(resources)
                                                           : row->Exec_CloneRow(resources);
        // Nothing was added (no template to copy from): the rows and the form stay as they are.
        if (!added)
            return 0;
        break;
    }
    case kDelete: {
        if (row->IsViewBodyRow()) {
            // The view leaves its diagram; the row stays.
            RemoveBodyRowView(form, *row, resources, frame);
            break;
        }
        if (confirmDiagrams) {
            const std::vector<std::wstring> diagrams = row->CollectLinkedSceneNames(resources);
            // Row commands are not undone: diagrams go only with an explicit yes.
            if (!diagrams.empty() && (!Confirm() || !Confirm()(row->GetName(), diagrams)))
                return 0;
        }
        if (frame)
            for (int32_t id : sceneIds)
                SendMsg(frame, kMsgLeaveScene, WPARAM(form.GetId()), LPARAM(id));
        row->Exec_DeleteRow(resources);
        row = nullptr;
        break;
    }
    default:
        return 0;
    }
    FormRowUtil::LinkFormRows(form, &resources);
    // Rows may have come or gone: script selectors look their names up afresh.
    form.ResetFormIndex();
    form.FireScriptEvent(9, resources);
    if (auto* wb = dynamic_cast<kWrkBk*>(context.workbook)) {
        // New and renamed occurrences compile their formulas and register what they read.
        UpdateFormRows(*wb, resources);
        BroadcastRecalc(*wb, form, context);
    }
    if (frame && !sceneIds.empty())
        PostMsg(frame->GetSafeHandle(), kMsgDiagramRowsChanged);
    return 1;
}

} // namespace

int FormRowCommands::Execute(kDrawing& form, const std::vector<uint32_t>& path, int32_t code, kToolContext& context)
{
    if (path.size() < 2)
        return 0;
    kShape* target = form.FindByPath(path, 0, path.size());
    kLayer* layer = form.FindLayerById(int32_t(path.front()));
    if (!target || !layer)
        return 0;
    const std::wstring key = target->GetProperty(RowProp::RowKey);
    if (key.empty())
        return ExecuteDynamic(form, *target, code, context,
                              kParentResources(context.document, context.workbook, &form, &context, nullptr));
    // What the row operations show is owned by the view's frame.
    CMsgTarget* frame = FrameOf(&context);
    const kParentResources resources(context.document, context.workbook, &form, &context, frame);
    auto* row = dynamic_cast<fiFormRow*>(layer->FindRowByKey(CRowKey(key)));
    if (!row || (row->RowType() != 10 && row->RowType() != 0))
        return 0;
    switch (code) {
    case kEdited:
        row->StampRowTimestamps(resources);
        if (row->CanAddRow() && context.window) {
            const int32_t autoAdd = row->GetPropertyInt(RowProp::FormRowAutoAdd),
                          index = row->GetPropertyInt(RowProp::RowIndex),
                          count = row->GetPropertyInt(RowProp::RowCount);
            if ((autoAdd == 10 && index == 0 && target->GetId() == row->GetLastEntryItemId(form)) ||
                (autoAdd == 20 && int64_t(index) + 1 == count))
                PostToWindow(context, kMsgAutoAddRow, WPARAM(autoAdd), LPARAM(row->GetId()));
        }
        return 1;
    case kToggleCollapse:
        row->Exec_ToggleCollapse(resources);
        return 1;
    default:
        return RunRowCommand(form, row, code, context, frame, true);
    }
}

int FormRowCommands::ExecuteOnRow(kDrawing& form, fiFormRow& row, int32_t code, kToolContext& context,
                                  CMsgTarget* frame)
{
    kLayer* layer = FormRowUtil::Entry(form);
    if (!layer || (code != kInsert && code != kClone && code != kDelete))
        return 0;
    return RunRowCommand(form, &row, code, context, frame, false);
}
