// Row commands of the form-entry window: the row menus, the row buttons, and the focus
// after a command. Every change goes to the model as "FORMROW"; the editors are built
// again from the changed form.
#include <algorithm>

#include <wx/menu.h>
#include <wx/utils.h>

#include "core/res_string.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "forms/cmd_recalc_form_rows.h"
#include "forms/fi_btn.h"
#include "forms/fi_form_row.h"
#include "forms/form_helper.h"
#include "forms/form_item.h"
#include "shapes/broadcast.h"
#include "shapes/events.h"
#include "shapes/row_key.h"
#include "ui/base/core/view_zoom.h"
#include "ui/base/menus.h"
#include "ui/base/task_dialog.h"
#include "ui/base/ui_dialog.h"
#include "ui/formentry/entry_constants.h"
#include "ui/formentry/form_entry_wnd.h"
#include "ui/frame/frame_common.h"

namespace ui {

namespace {
// The limit of controls on a form and what is said when a row would pass it.
constexpr uint32_t kStrNoMoreRows = 5616;
// Measured against the button and combo editors already built; text fields and check boxes do not
// count. The test comes before the new row is added, and a form at the limit gets the message
// instead of the row.
constexpr int kMaxControlEditors = 256;
// Serves twice: as the RowType of the rows that ComputeFocusRowKey numbers, and as the first
// parameter of a row request that should insert a row and take the focus there.
constexpr int32_t kRepeatingRow = 10;
// Dynamic-row commands and what the menu's entries mean to the model.
constexpr UINT kDynMoveUp = 40110, kDynMoveDown = 40111, kDynInsertAtBottom = 40113, kDynMoveToTop = 40114,
               kDynMoveToBottom = 40115, kDynAutoAdd = 40117;
// Adds a row at the bottom while the focus stays with the row that asked. The model is sent
// kInsertAtBottom in its place; ComputeFocusRowKey has no case for this id and so gives back the
// row's own key.
constexpr UINT kRowKeepFocusAtBottom = 40508;
// The questions before the form's dynamic rows are remembered or restored (%1: the group).
constexpr uint32_t kStrEraseRemembered = 5226, kStrRememberCurrent = 5227, kStrReplaceWithRemembered = 5228;
// The questions before one row's content is remembered or restored.
constexpr uint32_t kStrEraseRowContent = 5376, kStrRememberRowContent = 5377, kStrReplaceRowContent = 5378;

// Id of the row a row button acts on. Zero stands for "no row": for a null editor, for an editor
// that is not a button, and for a button without a target.
int32_t RowTargetOf(const feItem* e)
{
    auto* b = dynamic_cast<const feBtnEntry*>(e);
    return b ? b->rowTargetId : 0;
}
} // namespace

// An editor's path ends with the id of the item itself, so comparing the last id is enough.
// Returns -1 when the item has no editor, for example because it is collapsed.
int kWndFormEntry::FirstEditorOfItem(int32_t itemId) const
{
    for (int i = 0; i < GetEditorCount(); ++i) {
        const std::vector<uint32_t>& path = m_editors[size_t(i)]->idPath;
        if (!path.empty() && int32_t(path.back()) == itemId)
            return i;
    }
    return -1;
}

// Tries the window's own messages in turn before the base class sees them. Row requests come first
// and ButtonMessage excludes them by number, because their ids lie within the range of the button
// messages.
LRESULT kWndFormEntry::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload)
{
    if (msg == FormRowCommands::kMsgAutoAddDynamicRow || msg == FormRowCommands::kMsgAutoAddRow) {
        // Requests of the same kind still waiting ask for the same row.
        RemoveMessages(GetSafeHandle(), msg);
        GrowRows(msg, wParam, lParam);
        return 1;
    }
    // Both handlers also return true for messages that have gone stale, which ends them here
    // instead of passing them to the base window.
    if (ButtonMessage(msg, wParam, lParam) || FocusControlMessage(msg, wParam, lParam))
        return 1;
    if (msg == kMsgUpdateImageCache) {
        OnUpdateImageCache();
        return 0;
    }
    if (msg == ui::FrameMsg::FrameMoved) {
        // The list would stay where it was on the screen.
        ShowDropDown(false);
        return 0;
    }
    return kDrawingEditWnd::WindowProc(msg, wParam, lParam, payload);
}

// Carries out one request for a new row. For a dynamic row the id names an item and how is not
// used; for a repeating row the id is compared with the target row of each button. A request whose
// item or row has no editor now does nothing.
void kWndFormEntry::GrowRows(UINT msg, WPARAM how, LPARAM id)
{
    if (msg == FormRowCommands::kMsgAutoAddDynamicRow) {
        if (const int target = FirstEditorOfItem(int32_t(id)); target >= 0)
            ExecRowCommand(target, kDynAutoAdd);
        return;
    }
    for (int i = 0; i < GetEditorCount(); ++i)
        if (RowTargetOf(GetEditor(i)) == int32_t(id)) {
            // The row's own focus replaces any activation still waiting.
            DropPendingActivations();
            // With how equal to 10 the row is inserted and the focus follows it; with another
            // value the row goes to the bottom and the focus is computed for the asking row.
            ExecRowCommand(i, int(how) == kRepeatingRow ? UINT(FormRowCommands::kInsert) : kRowKeepFocusAtBottom);
            return;
        }
}

// Called by MoveFocus once the edited value has been sent, since that value may have asked for a
// row. True means that the row command looks after the focus itself; false lets the caller move on
// in the usual way.
bool kWndFormEntry::RunPendingRowRequests()
{
    WPARAM dynHow = 0, rowHow = 0;
    LPARAM dynId = 0, rowId = 0;
    // Both kinds are taken out of the queue before either runs, so neither is handled a second
    // time by WindowProc. When both were waiting, the dynamic one is carried out.
    const bool dyn = TakeLastMessage(GetSafeHandle(), FormRowCommands::kMsgAutoAddDynamicRow, dynHow, dynId);
    const bool row = TakeLastMessage(GetSafeHandle(), FormRowCommands::kMsgAutoAddRow, rowHow, rowId);
    if (dyn)
        GrowRows(FormRowCommands::kMsgAutoAddDynamicRow, dynHow, dynId);
    else if (row) {
        GrowRows(FormRowCommands::kMsgAutoAddRow, rowHow, rowId);
        if (int(rowHow) == kRepeatingRow)
            return true;
    }
    // The row command has posted an activation of its own; it is dropped here because the caller
    // is about to move the focus itself.
    if (dyn || row)
        DropPendingActivations();
    return false;
}

// Activates an editor after the current event is done. Each post takes a new number and runs only
// if it is still the latest: after posts 1 and 2 the counter is 2, so post 1 does nothing and post
// 2 activates its editor.
void kWndFormEntry::PostActivate(int index)
{
    CallAfter([this, index, ticket = ++m_activationPosts] {
        if (ticket == m_activationPosts)
            ActivateEditor(index);
    });
}

// Sends one row command to the item or row that the path names. The model does the change; the
// caller has to delete the editors before and rebuild them after, as they describe the old rows.
void kWndFormEntry::SendFormRow(const std::vector<uint32_t>& path, UINT command)
{
    kDrawing* form = GetDrawing();
    if (!form || path.empty())
        return;
    event_shapeAttrib ev(&GetToolContext(), L"FORMROW", L"", L"", L"", int32_t(command), 0, 0);
    // The context hands the event the document, workbook, form and this window, so that the model
    // can work on the case and reach the window that asked.
    ev.context = std::make_unique<kParentResources>(m_document, GetToolContext().workbook, form, &GetToolContext(),
                                                    this);
    form->Exec_ShapeAttrib(ev, path);
}

// Brings the window back in step with a form whose rows changed. The order matters: the bounds are
// read first, the zoom may then change, the scroll limits follow from both, and the editors are
// built last on the final mapping.
void kWndFormEntry::RebuildAfterRows(bool fitShrunkPage)
{
    InvalidateRect(nullptr);
    ReadBounds();
    const WorldRect page = GetBoundsShown();
    RECT c = GetClientRect();
    SDC& dc = GetSDC();
    // World y grows upwards, so a window bottom below the page's bottom means that empty space
    // shows under the page. With the window showing 10000 down to 2000 and a page ending at 3000,
    // 2000 < 3000 and the page is fitted again.
    if (fitShrunkPage && GetDrawing() && !page.IsEmpty() && c.right > c.left && c.bottom > c.top &&
        dc.DeviceToWorldY(c.bottom) < page.bottom) {
        // A page taller than the window ends at the window's bottom, a shorter one starts
        // at its top.
        const int64_t clientHeight = int64_t(dc.DeviceToWorldY(c.top)) - dc.DeviceToWorldY(c.bottom);
        const bool taller = int64_t(page.top) - page.bottom > clientHeight;
        // Both zooms are noted because ZoomToRect replaces them: the text zoom is put back
        // afterwards in any case, the zoom itself only when the new one is not usable.
        const double textZoom = dc.GetTextZoomX(), before = dc.GetZoom();
        dc.ZoomToRect(taller ? 2 : 1, c, page);
        if (!view::IsUsableMapping(dc.GetZoom(), 1.0, 0, 0))
            dc.SetZoom(before);
        dc.SetTextZoom(textZoom, textZoom);
    }
    ComputeScrollLimits();
    UpdateScrollBars();
    BuildEditors();
}

// Saves the form's dynamic rows under the button's group name, or restores them from it. Without a
// document, a form helper or a group name nothing happens.
void kWndFormEntry::RememberDynamicRows(int index, bool save)
{
    formItem* item = ItemOf(index);
    kDrawing* form = GetDrawing();
    const std::wstring group = item ? item->GetProperty(ItemProp::RememberGroup) : std::wstring();
    kFormHelper* helper = form ? form->GetFormHelper() : nullptr;
    if (!m_document || !helper || group.empty())
        return;
    // The helper's row list may not have been built yet; without this a filled form would count as
    // empty and the wrong question would be asked.
    if (helper->UsesDynamicRows() && helper->Rows().empty())
        helper->Build();
    const bool anyFilled = std::any_of(helper->Rows().begin(), helper->Rows().end(),
                                       [form](const auto& row) { return !row->IsRowEmpty(*form); });
    // Four cases: saving filled rows asks whether to remember them, saving empty rows asks whether
    // to erase what is remembered, restoring over filled rows asks whether to replace them, and
    // restoring over empty rows loses nothing and asks nothing.
    const uint32_t question = save ? (anyFilled ? kStrRememberCurrent : kStrEraseRemembered)
                                   : (anyFilled ? kStrReplaceWithRemembered : 0);
    if (question && AppMessage(GlobalUtil::FormatPlaceholders(LoadResString(question), {group}),
                               entry::kBoxYesNoQuestion) != entry::kAnswerYes)
        return;
    const kParentResources resources(m_document, GetToolContext().workbook, form, &GetToolContext(), static_cast<CMsgTarget*>(this));
    if (save) {
        helper->RememberRows(resources, group, true);
        return;
    }
    // The value being typed goes in first, then the editors go, because restoring replaces the
    // rows they were built for.
    EndEditing();
    DeleteEditors();
    helper->RememberRows(resources, group, false);
    // The restored rows are the case's until saved.
    m_document->SetModifiedFlag(true);
    RebuildAfterRows();
}

// Marks the row on the form while the question is open, so that the user sees which row is meant.
// The mark is taken off whatever the answer; only Yes returns true.
bool kWndFormEntry::AskAboutRow(fiFormRow& row, const std::wstring& question)
{
    row.StateBits |= RowMark::Highlighted;
    InvalidateRect(nullptr);
    // Paints the mark at once, before the question box opens.
    Update();
    const bool yes = AppMessage(question, entry::kBoxYesNoQuestion) == entry::kAnswerYes;
    row.StateBits &= ~RowMark::Highlighted;
    InvalidateRect(nullptr);
    return yes;
}

// Saves one row's content to the file the row names, or loads it from there. The button gives the
// row's tag, the row is looked up across the form's pages, and a missing tag, row or file path
// ends the command without a message.
void kWndFormEntry::RememberRowContent(int index, bool save)
{
    kDrawing* form = GetDrawing();
    formItem* item = ItemOf(index);
    kLayer* layer = EntryLayer();
    if (!m_document || !form || !item || !layer)
        return;
    const kParentResources resources(m_document, GetToolContext().workbook, form, &GetToolContext(), static_cast<CMsgTarget*>(this));
    const std::wstring tag = item->GetProperty(BtnProp::RowTag);
    auto* row = tag.empty() ? nullptr
                            : dynamic_cast<fiFormRow*>(FormItemUtil::FindFormItemAcrossPages(form, tag, resources, true));
    const std::wstring path = row ? row->GetRememberFilePath(resources) : std::wstring();
    if (path.empty())
        return;
    const bool empty = FormRowUtil::Form_QryRowIsEmpty(*form, *row);
    // As with the dynamic rows, loading over an empty row needs no question, while saving an empty
    // row asks whether to erase the remembered content.
    const uint32_t question = save ? (empty ? kStrEraseRowContent : kStrRememberRowContent)
                                   : (empty ? 0 : kStrReplaceRowContent);
    if (question && !AskAboutRow(*row, LoadResString(question)))
        return;
    wxBusyCursor wait;
    if (save) {
        row->SaveRowToXmlFile(path, resources);
        return;
    }
    EndEditing();
    DeleteEditors();
    row->LoadRowFromXmlFile(path, resources);
    // The loaded values reach the items without passing through an editor, so the form is
    // calculated again before the scripts hear of the load.
    RecalcFormAfterReload(*form, resources);
    // The items' scripts hear of the load (their record names the form).
    kBroadcastResources record;
    record.toolContext = &GetToolContext();
    record.document = m_document;
    record.workbook = GetToolContext().workbook;
    record.drawing = form;
    record.ResetParentResources();
    form->Ntfy_Broadcast(L"FORMROW_POSTLOAD", L"", record);
    m_document->SetModifiedFlag(true);
    RebuildAfterRows();
}

// The menu comes from the item itself when it is marked as a dynamic row, otherwise from the row
// that its button targets. An item with neither, or a menu that does not load, shows nothing.
void kWndFormEntry::ShowRowMenu(int index)
{
    formItem* item = ItemOf(index);
    kLayer* layer = EntryLayer();
    if (!item || !layer)
        return;
    const formItem* supplier = nullptr;
    if (item->StateBits & ItemMark::DynamicRow)
        supplier = item;
    else if (const int32_t row = RowTargetOf(GetEditor(index)))
        supplier = dynamic_cast<fiFormRow*>(layer->FindShape(row));
    std::unique_ptr<kFormMenu> menu = supplier ? supplier->CreateRowContextMenu() : nullptr;
    std::unique_ptr<wxMenu> popup(menu ? LoadRowMenu(*menu) : nullptr);
    if (!popup)
        return;
    // Set before the menu opens, because OnCmdMsg sends row commands that arrive in the meantime
    // to this editor.
    m_rowTarget = index;
    const int chosen = GetPopupMenuSelectionFromUser(*popup);
    if (chosen != wxID_NONE)
        ExecRowCommand(index, UINT(TemplateIdOfWindow(chosen)));
}

// Loads the menu template and fits it to the row: entries the row does not list are removed,
// grayed ones are disabled. The caller owns the result, which is null when the template does not
// load.
wxMenu* LoadRowMenu(const kFormMenu& menu)
{
    std::unique_ptr<wxMenu> popup(LoadMenu(menu.menuId));
    if (!popup)
        return nullptr;
    // A copy of the list, because Destroy takes entries out of the menu's own list while the loop
    // runs.
    const wxMenuItemList items = popup->GetMenuItems();
    for (wxMenuItem* item : items) {
        if (item->IsSeparator())
            continue;
        const kFormMenuEntry* e = menu.Find(TemplateIdOfWindow(item->GetId()));
        if (!e)
            popup->Destroy(item);
        else if (e->grayed)
            item->Enable(false);
    }
    return popup.release();
}

// The number of the command decides which kind of row it is for; a command in neither range is
// ignored. The target is stored even when it names no editor, so later commands then find none
// either.
void kWndFormEntry::ExecRowCommand(int target, UINT command)
{
    m_rowTarget = target;
    if (!GetEditor(target) || !GetDrawing())
        return;
    if (command >= kDynRowFirst && command <= kDynRowLast)
        ExecDynamicRowCommand(target, command);
    else if (command >= kRowFirst && command <= kRowLast)
        ExecRepeatingRowCommand(target, command);
}

// Runs a command on a dynamic row and chooses the editor that gets the focus. The indexes change
// with the rebuild, so everything needed for the choice is noted as item ids and paths beforehand.
void kWndFormEntry::ExecDynamicRowCommand(int target, UINT command)
{
    const std::vector<uint32_t> path = GetEditor(target)->idPath;
    const int32_t targetItem = path.empty() ? 0 : int32_t(path.back());
    std::vector<int32_t> oldIds;
    for (const auto& e : m_editors)
        oldIds.push_back(e->idPath.empty() ? 0 : int32_t(e->idPath.back()));
    // Copied before EndEditing, which sets m_current to -1, and before DeleteEditors, which
    // destroys the editor that holds the path.
    const std::vector<uint32_t> currentPath = GetEditor(m_current) ? GetEditor(m_current)->idPath : std::vector<uint32_t>();
    const int current = m_current;
    EndEditing();
    DeleteEditors();
    SendFormRow(path, command == kDynAutoAdd ? kDynInsertAtBottom : command);
    RebuildAfterRows();

    // The focus is looked for in order: the moved row's first input, the first new item, the item
    // edited before, and last the same index as before. With none of them the focus is not moved.
    int focus = -1;
    if (command == kDynMoveUp || command == kDynMoveDown || command == kDynMoveToTop || command == kDynMoveToBottom) {
        // The moved row's first item: the row whose action button is the target.
        kFormHelper helper(*GetDrawing());
        if (helper.UsesDynamicRows()) {
            helper.Build();
            for (const auto& row : helper.Rows())
                if (row->FindRowActionButton(*GetDrawing()) == targetItem) {
                    focus = FirstEditorOfItem(row->FindFirstInputItem(*GetDrawing()));
                    break;
                }
        }
    }
    // An item is new when its id was not there before: with old ids 11 and 12 and new ids 11, 12,
    // 21 and 22, the editor of 21 is taken if it can have the focus. An automatic add skips this
    // step, so typing goes on where it was.
    if (focus < 0 && command == kDynInsertAtBottom)
        for (int i = 0; i < GetEditorCount() && focus < 0; ++i) {
            const std::vector<uint32_t>& p = m_editors[size_t(i)]->idPath;
            const int32_t id = p.empty() ? 0 : int32_t(p.back());
            if (id != 0 && CanTakeFocus(i) && std::find(oldIds.begin(), oldIds.end(), id) == oldIds.end())
                focus = i;
        }
    // The edited item is known by the length of its path and its last id; ids further up the path
    // are not compared.
    if (focus < 0 && !currentPath.empty())
        for (int i = GetEditorCount() - 1; i >= 0 && focus < 0; --i) {
            const std::vector<uint32_t>& p = m_editors[size_t(i)]->idPath;
            if (p.size() == currentPath.size() && p.back() == currentPath.back())
                focus = i;
        }
    if (focus < 0 && current >= 0 && current < GetEditorCount())
        focus = current;
    if (focus >= 0)
        PostActivate(focus);
}

// Runs a command on a repeating row: asks before a filled row is deleted, checks the limit before
// a row is added, then sends the command, rebuilds the editors and posts the focus.
void kWndFormEntry::ExecRepeatingRowCommand(int target, UINT command)
{
    kDrawing* form = GetDrawing();
    kLayer* layer = EntryLayer();
    if (!layer)
        return;
    std::vector<uint32_t> path = GetEditor(target)->idPath;
    const int32_t rowId = RowTargetOf(GetEditor(target));
    // The command is meant for the row, not for the button that was pressed, so the button's id at
    // the end of the path is replaced by the row's.
    if (!path.empty() && rowId)
        path.back() = uint32_t(rowId);
    auto* row = rowId ? dynamic_cast<fiFormRow*>(layer->FindShape(rowId)) : nullptr;
    std::wstring focusKey;
    if (row) {
        if (command == FormRowCommands::kDelete) {
            const kParentResources resources(m_document, GetToolContext().workbook, form, &GetToolContext(), static_cast<CMsgTarget*>(this));
            // A row showing diagrams is asked about by the model, naming them; a view body
            // row only takes its view out of the diagram, and the model asks nothing.
            const bool modelAsks = !row->IsViewBodyRow() && !row->CollectLinkedSceneNames(resources).empty();
            if (!FormRowUtil::Form_QryRowIsEmpty(*form, *row) && !modelAsks &&
                !AskAboutRow(*row, LoadResString(entry::kStrRowNotEmpty)))
                return;
            // Ends here without a rebuild and without a new focus, as the editors are left
            // standing.
            if (row->IsViewBodyRow()) {
                EndEditing();
                SendFormRow(path, command);
                return;
            }
        }
        // Worked out before the command is sent, while the row and its neighbours still have their
        // old keys. The row itself may be gone afterwards and is not used again.
        focusKey = ComputeFocusRowKey(*row, *layer, command);
    }
    if (command == FormRowCommands::kInsertAtBottom || command == FormRowCommands::kInsert ||
        command == kRowKeepFocusAtBottom || command == FormRowCommands::kClone) {
        int controls = 0;
        for (int i = 0; i < GetEditorCount(); ++i)
            if (KindOf(i) == EditKind::Button || KindOf(i) == EditKind::Combo)
                ++controls;
        if (controls >= kMaxControlEditors) {
            AppMessage(LoadResString(kStrNoMoreRows), entry::kBoxIconError);
            return;
        }
    }
    EndEditing();
    DeleteEditors();
    SendFormRow(path, command == kRowKeepFocusAtBottom ? FormRowCommands::kInsertAtBottom : command);
    // Only a deletion can leave empty space below the page, so only then is the page fitted again.
    RebuildAfterRows(command == FormRowCommands::kDelete);
    // New items take the localised labels of the case's formset.
    if (m_document && (command == FormRowCommands::kInsertAtBottom || command == FormRowCommands::kInsert ||
                       command == FormRowCommands::kClone))
        GetDossekDocHost().SyncFormset(*m_document, 8);
    // The key is looked up among the changed rows. When no row has it, as after moving the last
    // row down, no focus is posted.
    if (!focusKey.empty())
        if (auto* focusRow = dynamic_cast<fiFormRow*>(layer->FindRowByKey(CRowKey(focusKey)))) {
            const int focus = FirstEditorOfItem(focusRow->GetFirstEntryItemId(*form));
            if (focus >= 0)
                PostActivate(focus);
        }
}

// Sends the collapse toggle for the button's row, or for that row's parent, and rebuilds the form
// with its new height.
void kWndFormEntry::AddRowFromButton(int index)
{
    kDrawing* form = GetDrawing();
    kLayer* layer = EntryLayer();
    if (!form || !layer || !GetEditor(index))
        return;
    std::vector<uint32_t> path = GetEditor(index)->idPath;
    auto* btn = dynamic_cast<fiBtn*>(ItemOf(index));
    if (btn && !btn->GetProperty(RowProp::RowKey).empty() && !path.empty()) {
        const CRowKey key(btn->GetProperty(RowProp::RowKey));
        kShape* own = layer->FindRowByKey(key);
        // A top-level row has no parent (a row without a key is none).
        const CRowKey up = key.GetParentKey();
        kShape* parent = up.IsEmpty() ? nullptr : layer->FindRowByKey(up);
        // Looks for the row's first child: for the key 2.1 that is 2.1.0. When the row has a
        // parent and this child is missing or not of type 20, the command goes to the parent.
        auto* firstSub = dynamic_cast<fiFormRow*>(layer->FindRowByKey(CRowKey(key.Format() + L".0")));
        if (own && parent && (!firstSub || firstSub->RowType() != 20))
            path.back() = uint32_t(parent->GetId());
    }
    m_rowTarget = index;
    const WorldRect before = form->GetBounds();
    EndEditing();
    DeleteEditors();
    SendFormRow(path, FormRowCommands::kToggleCollapse);
    const WorldRect after = form->GetBounds();
    // Heights are top minus bottom, as world y grows upwards. A page from 0 to -12000 that then
    // ends at -9000 has shrunk from 12000 to 9000 and is fitted again; one that grew keeps its
    // zoom.
    RebuildAfterRows(int64_t(after.top) - after.bottom < int64_t(before.top) - before.bottom);
}

// Predicts the key of the row that should have the focus after the command. Only the last level
// changes, a position from 0 among the rows of type 10 under the same parent. A row without a key
// gives an empty text, and the caller then posts no focus.
std::wstring kWndFormEntry::ComputeFocusRowKey(const fiFormRow& row, const kLayer& layer, UINT command)
{
    const std::wstring own = row.GetProperty(RowProp::RowKey);
    if (own.empty())
        return own;
    std::vector<kShape*> rows, siblings;
    layer.GetFormRows(rows);
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](kShape* s) {
                                  auto* r = dynamic_cast<fiFormRow*>(s);
                                  return !r || r->RowType() != kRepeatingRow;
                              }),
               rows.end());
    kLayer::FilterRowsByParentKey(row.Key().GetParentKey(), row.FormsetKey(), rows, siblings);
    const int32_t count = int32_t(siblings.size());
    if (count == 0)
        return own;
    CRowKey key = row.Key();
    // A reference into the key, so each case changes the key itself. With four rows 0 to 3, moving
    // row 1 down gives 2 and inserting at the bottom gives 4.
    int32_t& i = key.Levels().back();
    switch (command) {
    case FormRowCommands::kMoveDown:
    case FormRowCommands::kClone: ++i; break;
    case FormRowCommands::kMoveUp: --i; break;
    case FormRowCommands::kDelete:
        // After a deletion the next row moves up into the same position, so the key stays. Only
        // the last row has none after it: of four rows, deleting 3 goes to 2, and deleting the
        // only row goes to the parent.
        if (i == count - 1) {
            if (count <= 1)
                return row.Key().GetParentKey().Format();
            --i;
        }
        break;
    case FormRowCommands::kMoveToTop: i = 0; break;
    case FormRowCommands::kMoveToBottom: i = count - 1; break;
    case FormRowCommands::kInsertAtBottom: i = count; break;
    default: break;
    }
    return key.Format();
}

} // namespace ui
