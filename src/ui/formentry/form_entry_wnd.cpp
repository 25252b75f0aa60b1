/*
 * Lets the user fill in a form on the screen: the visible entry items of the drawing get editor
 * objects, and one item at a time is edited through shared controls laid over it. SetFormDrawing
 * attaches a form and builds the editors, ActivateEditor begins an edit and EndEditing sends the
 * value and closes it; m_current is the index being edited, or -1. Values reach the model as
 * SETTEXT events, live while typing and final at the end. m_updating and m_committing keep the
 * window's own changes from being taken for typing. Editors are rebuilt when rows change, so no
 * index or editor pointer outlives a rebuild.
 */
#include "ui/formentry/form_entry_wnd.h"

#include <algorithm>
#include <cwctype>
#include <locale>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include <wx/app.h>
#include <wx/calctrl.h>
#include <wx/clipbrd.h>
#include <wx/filedlg.h>
#include <wx/dcclient.h>
#include <wx/generic/calctrlg.h>
#include <wx/listctrl.h>
#include <wx/bmpbuttn.h>
#include <wx/popupwin.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "core/edit_table.h"
#include "core/mgrs_convert.h"
#include "core/res_string.h"
#include "core/resource_path.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fi_btn.h"
#include "forms/fi_cbox.h"
#include "forms/fi_combo.h"
#include "forms/form_item.h"
#include "forms/form_helper.h"
#include "forms/form_services.h"
#include "platform/gdi/gdi_defs.h"
#include "platform/gdi/gdi_objects.h"
#include "shapes/cmd.h"
#include "shapes/events.h"
#include "shapes/text_style.h"
#include "core/appdata_path.h"
#include "core/file_util.h"
#include "core/settings_mgr.h"
#include "ui/frame/frame_common.h"
#include "ui/formentry/core/combo_list.h"
#include "ui/formentry/core/command_line.h"
#include "ui/formentry/core/date_stamp.h"
#include "ui/formentry/core/entry_filter.h"
#include "ui/formentry/core/gps_acquire.h"
#include "ui/formentry/core/gps_sentence.h"
#include "ui/formentry/core/row_step.h"
#include "ui/base/clipboard_watch.h"
#include "ui/base/edit_limit.h"
#include "ui/base/icons.h"
#include "ui/base/menus.h"
#include "ui/base/task_dialog.h"
#include "ui/base/ui_dialog.h"
#include "ui/formentry/dlg_date_time.h"
#include "ui/formentry/form_ctrl_focus.h"
#include "ui/formentry/form_ctrl_grid.h"
#include "ui/formentry/form_ctrl_icon_btn.h"
#include "ui/formentry/entry_constants.h"
#include "ui/spelling/spell_edit.h"
#include "document/doc_script_host.h"
#include "forms/cmd_recalc_form_rows.h"
#include "shapes/broadcast.h"
#include <wx/toplevel.h>

namespace ui {

namespace {

// Kinds of form buttons as GetButtonValue and GetAction report them. The GPS kind is checked when
// a click arrives, the remember kind when ForgetFormValues looks for a caption.
constexpr int kBtnCalendar = 1;
constexpr int kBtnGps = 2;
constexpr int kBtnAddForms = 3;
constexpr int kBtnRemember = 4, kBtnForget = 5;
constexpr int kBtnInsertText = 13;
constexpr int kBtnCustomImage = 12;
// The custom image menu and its commands; the file dialog's filter and title.
constexpr int kMenuCustomImage = 2619;
constexpr UINT kCmdBrowseCustomImage = 36251, kCmdDeleteCustomImage = 36252;
constexpr UINT kStrImageFilter = 6407, kStrBrowseForImage = 6406;

// One chooser shared by all form-entry windows. While it is empty, CustomImageCommand shows the
// file dialog.
kWndFormEntry::ImageChooser& CustomImageChooser()
{
    static kWndFormEntry::ImageChooser chooser;
    return chooser;
}

// The case's custom image of a tag (lower case): the attachment named "*" + tag.
kWrkBk* CustomImageOf(CDossekDoc& document, const std::wstring& tag)
{
    // Attachment entries may be null and are passed over. The comparison is exact, so callers must
    // turn the tag to lower case first.
    for (const auto& wb : document.Attachments().Workbooks())
        if (wb && wb->GetProperty(ItemProp::Name) == L"*" + tag)
            return wb.get();
    return nullptr;
}
// The remember button's report and the forget button's question.
constexpr UINT kStrItemsSaved = 5222, kStrEraseSaved = 5224;
constexpr int kBtnRowMenu = 6;
constexpr int kBtnRememberRows = 8, kBtnRestoreRows = 9;
constexpr int kBtnRememberRowContent = 18, kBtnRestoreRowContent = 19;
constexpr int kBtnCommandLine = 7;
constexpr int kBtnDateTime = 11;
constexpr int kBtnAddRow = 14, kBtnRowAtBottom = 15, kBtnDeleteRow = 16, kBtnCloneRow = 17;
constexpr int32_t kScriptEventClick = 5;
// The GPS failure message and the degree sign.
constexpr UINT kStrGpsFailed = 6803, kStrDegree = 5722;
constexpr int kBtnTime = 10;
// Hint of the suggested row of a drop-down.
constexpr UINT kStrSelectAndGo = 8190;
constexpr uint16_t kPropComboShortList = 1803;
constexpr int kIconDropButton = 3000;

bool EntryIsReadOnly(const formItem* item) { return item && item->HasItemFlag(ItemFlag::ReadOnly); }

// A decimal number written with a full stop, whatever the locale; false when the field
// holds anything else.
bool ParseDegrees(const std::wstring& field, double& value)
{
    // Blanks are cut off because the test at the end wants the whole field used up.
    std::wistringstream in(GlobalUtil::Trim(field, L" \t"));
    in.imbue(std::locale::classic());
    in >> value;
    // Reaching the end proves that nothing follows the number: "12.5" is taken, while "12,5" stops
    // at the comma and is refused. An empty field fails as well.
    return !in.fail() && in.eof();
}

// With the annotation option on, a text item named "MGRS" that holds "latitude|longitude"
// in decimal degrees ends with the point's grid reference (1 m) as a third field, empty
// when the point cannot be converted. Any other text stays as typed.
std::wstring WithGridReference(const std::wstring& itemName, const std::wstring& text)
{
    const size_t bar = text.find(L'|');
    if (bar == std::wstring::npos || !SheetAnnotationSwitch() || !GlobalUtil::EqualsNoCase(itemName, L"MGRS"))
        return text;
    // A third field from an earlier commit is cut off here, so committing again replaces it:
    // "48.5|9.25|old" gives the fields "48.5" and "9.25" and a newly made third one.
    const size_t end = text.find(L'|', bar + 1);
    const std::wstring latitude = text.substr(0, bar);
    const std::wstring longitude = text.substr(bar + 1, end == std::wstring::npos ? std::wstring::npos : end - bar - 1);
    double lat = 0, lon = 0;
    std::string grid;
    constexpr double kRadians = 3.14159265358979323846 / 180.0;
    // The conversion wants radians. A field that is not a number, or a point that cannot be
    // converted, leaves the grid text empty, but the second bar is still written.
    if (!ParseDegrees(latitude, lat) || !ParseDegrees(longitude, lon) ||
        GeoMgrs::GeodeticToMgrs(lat * kRadians, lon * kRadians, 5, grid) != GeoMgrs::MgrsError::None)
        grid.clear();
    return latitude + L"|" + longitude + L"|" + Unicode::FromUtf8(grid);
}

} // namespace

// Shared by the window and the GPS worker thread, and kept alive by whichever lasts longer. The
// worker reaches the window only through it, with the lock held.
struct kWndFormEntry::GpsLink {
    std::mutex lock;
    // Null once the window is being destroyed.
    kWndFormEntry* wnd = nullptr;
};

// Sets up the link for the GPS worker, marks both drawing contexts as belonging to form entry and
// enters the window in the list of live ones. No form is attached yet.
kWndFormEntry::kWndFormEntry(wxWindow* parent, int id)
    : kDrawingEditWnd(parent, id), m_gps(std::make_shared<GpsLink>())
{
    m_gps->wnd = this;
    GetToolContext().formEntry = IsFormEntryWindow();
    GetSDC().m_formEntry = IsFormEntryWindow();
    TrackWindow(this, true);
    // Tab, Space and Enter while the window itself holds the focus.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        const int key = e.GetKeyCode();
        // The key hook also sees keys meant for the child controls; comparing the event's object
        // leaves those to the controls.
        if (e.GetEventObject() == this && key == WXK_F6) {
            RequestNextIssue();
            return;
        }
        if (e.GetEventObject() != this || (key != WXK_TAB && key != WXK_SPACE && key != WXK_RETURN)) {
            e.Skip();
            return;
        }
        // Passes the keys on by their Windows codes. OnKeyDown acts on Tab; Space and Enter end
        // here without effect, so they go no further.
        OnKeyDown(uint32_t(key == WXK_TAB ? 9 : key == WXK_SPACE ? 32 : 13), 1, e.ShiftDown() ? 1u : 0u);
    });
}

// First makes the window unreachable for posted image requests, the timer and the GPS worker, and
// only then takes the editors down.
kWndFormEntry::~kWndFormEntry()
{
    TrackWindow(this, false);
    StopImageCacheTimer();
    {
        // A worker that ends later finds no window.
        std::lock_guard<std::mutex> hold(m_gps->lock);
        m_gps->wnd = nullptr;
    }
    m_committing = true;  // no value travels while the window goes
    // The drop-down is a child: it goes with the window's children. The host has let go
    // of the form already (DetachForm) or it still stands.
    DeleteEditors();
}

// ---- form ------------------------------------------------------------------------------

void kWndFormEntry::SetForm(CDossekDoc* document, int sceneId, int mode, void* owner)
{
    // With scene id 0, or without a workbook, the scene is null and SetFormDrawing leaves the
    // window without a form.
    kWrkBk* wb = document ? document->GetWorkbook() : nullptr;
    SetFormDrawing(document, wb, wb && sceneId ? wb->FindSceneById(sceneId) : nullptr, mode, owner);
    m_sceneId = sceneId;
}

// Exchanges the form shown in the window. A null scene empties the window; otherwise the zoom is
// chosen, the last rows are completed, the script is told, and the editors are built last.
void kWndFormEntry::SetFormDrawing(kDocumentServices* services, kWrkBk* workbook, kDrawing* scene, int mode, void* owner)
{
    // The old value has to go in before the document, the services and the drawing are replaced,
    // because the commit is sent through them.
    EndEditing();
    DeleteEditors();
    // Null when the services are not those of a case document. Values still go through m_services
    // then, while the functions that need a case test m_document.
    m_document = dynamic_cast<CDossekDoc*>(services);
    m_services = services;
    m_sceneId = scene ? int(scene->GetId()) : 0;
    m_mode = mode;
    AttachDrawing(services, workbook, scene, owner);
    GetSDC().m_formEntry = IsFormEntryWindow();
    // The form's items find their workbook and form through the context they draw on
    // (linked diagrams, validation marks).
    GetSDC().m_workbook = scene ? dynamic_cast<kWrkBk*>(workbook) : nullptr;
    GetSDC().m_sceneId = m_sceneId;
    // Views of this form still waiting for a picture (sent while another form was shown)
    // are polled again.
    ResumeImageCache();
    if (!scene)
        return;
    // Zoom for a page with a width: the remembered three-quarter or half width is used again; any
    // other remembered command, or none, fits the full width and is stored as such.
    if (const WorldRect b = scene->GetBounds(); b.right > b.left) {
        const int remembered = RememberedZoomCommand();
        if (remembered == int(kCmdZoomThreeQuarterWidth) || remembered == int(kCmdZoomHalfWidth)) {
            ZoomToFraction(UINT(remembered));
        } else {
            m_opening = true;
            OnZoomWidth();
            m_opening = false;
            UpdateScrollBars();
            RememberZoomCommand(kCmdZoomWidth);
        }
    } else if (b.top <= b.bottom) {
        // An empty form shows at zoom 1.0 from the origin, not fitted to a page.
        ZoomToWidthFraction(1.0);
    }
    if (m_document && m_document->GetDocType() == DocType_Case && scene->Form_HasRowLayout())
        if (kFormHelper* helper = scene->GetFormHelper())
            helper->EndWithEmptyRow(kParentResources(m_document, workbook, scene, &GetToolContext(), static_cast<CMsgTarget*>(this)));
    // The case's script sees the form shown before its values reach the editors.
    if (m_document && m_document->GetDocType() == DocType_Case)
        m_document->RaiseScriptFormReady(
            std::make_shared<kParentResources>(m_document, workbook, scene, nullptr, nullptr));
    InvalidateRect(nullptr);
    BuildEditors();
}

// Gives up the form before its owner destroys it. The edit is committed while the drawing is still
// attached; afterwards no pointer to the document, services or workbook is left here.
void kWndFormEntry::DetachForm()
{
    EndEditing();
    DeleteEditors();
    DetachDrawing();
    StopImageCacheTimer();
    GetSDC().m_workbook = nullptr;
    GetSDC().m_sceneId = 0;
    m_document = nullptr;
    m_services = nullptr;
    m_sceneId = 0;
}

kLayer* kWndFormEntry::EntryLayer() const { return FormItemUtil::EntryLayer(GetDrawing()); }

// Makes the editors anew from the form's entry layer. An editor's index is its position in the
// layer's drawing order, which Tab follows and EditorAt searches from the top.
void kWndFormEntry::BuildEditors()
{
    DeleteEditors();
    // The holder for check boxes and the button for views are made once, as children of this
    // window, and serve one item at a time. If Create fails the pointer stays null, and activating
    // such an item only focuses the window.
    if (!m_checkHolder) {
        auto* holder = new kFormCtrlCheckbox;
        if (holder->Create(this))
            m_checkHolder = holder;
        else
            delete holder;
    }
    if (!m_viewButton) {
        auto* button = new kFormCtrlTranspBtn;
        if (button->Create(this))
            m_viewButton = button;
        else
            delete button;
    }
    kDrawing* form = GetDrawing();
    kLayer* layer = EntryLayer();
    // A read-only case gets no editors, so the form is shown but nothing in it can be edited or
    // pressed.
    if (!form || !layer || (m_document && m_document->IsReadOnly()))
        return;
    for (kShape* s : layer->GetShapes().Shapes()) {
        auto* item = dynamic_cast<formItem*>(s);
        if (!item || !item->Qry_NotCollapsed())
            continue;
        if (std::unique_ptr<feItem> editor = item->CreateEntryEditor(*form, uint32_t(layer->GetId()))) {
            // The index is the size of the list before the editor is added, so it must be set
            // ahead of push_back.
            editor->SetOwner(this, int(m_editors.size()));
            m_editors.push_back(std::move(editor));
        }
    }
    AttachButtons();
}

void kWndFormEntry::AttachButtons()
{
    // Runs parallel to m_editors: the same index holds the item's button window, or null when the
    // item is not a button.
    m_iconButtons.assign(m_editors.size(), nullptr);
    for (int i = 0; i < GetEditorCount(); ++i)
        if (KindOf(i) == EditKind::Button)
            m_iconButtons[size_t(i)] = kFormCtrlIconBtn::Attach(*this, i, m_nextCtrlId++);
}

void kWndFormEntry::RepositionButtons()
{
    for (kFormCtrlIconBtn* b : m_iconButtons)
        if (b)
            b->Reposition();
}

// Compares the rectangle each button was placed for with where its item lies now. OnPaintScene
// asks this after a scroll or zoom and moves the buttons only when one differs.
bool kWndFormEntry::ButtonsOutOfPlace() const
{
    for (size_t i = 0; i < m_iconButtons.size(); ++i)
        if (m_iconButtons[i] && m_iconButtons[i]->PlacedFor() != EditorRect(int(i)))
            return true;
    return false;
}

kFormCtrlIconBtn* kWndFormEntry::GetIconButton(int index) const
{
    return index >= 0 && size_t(index) < m_iconButtons.size() ? m_iconButtons[size_t(index)] : nullptr;
}

// Children that are not message targets, such as plain toolkit controls, are left out.
void kWndFormEntry::ForEachChild(const std::function<void(CMsgTarget&)>& fn)
{
    for (wxWindow* child : GetChildren())
        if (auto* t = dynamic_cast<CMsgTarget*>(child))
            fn(*t);
}

// Ends what a button has opened. The calendar is closed only when it was opened by this button, so
// ending another button's edit leaves it open.
void kWndFormEntry::EndButtonEdit(int index)
{
    if (m_calendar && m_calendar->IsShown() && m_calendarEditor == index) {
        m_calendarEditor = -1;
        m_calendar->Hide();
    }
    if (kFormCtrlIconBtn* b = GetIconButton(index))
        b->EndEdit();
}

// Takes down the editors and everything laid over them. Nothing is committed here: a caller that
// wants the typed value kept calls EndEditing first. The shared controls are hidden for reuse, the
// button windows are destroyed.
void kWndFormEntry::DeleteEditors()
{
    DestroyDropDown();
    if (m_dropButton)
        m_dropButton->Hide();
    if (m_edit)
        m_edit->Hide();
    if (m_calendar)
        m_calendar->Hide();
    if (m_checkHolder)
        m_checkHolder->EndEdit();
    if (m_viewButton)
        m_viewButton->EndEdit();
    m_current = -1;
    m_calendarEditor = -1;
    // A button that goes with the focus hands it to the window first (the frame's keys
    // would find no window otherwise).
    const wxWindow* focus = wxWindow::FindFocus();
    for (kFormCtrlIconBtn* b : m_iconButtons)
        if (b && b == focus)
            SetFocus();
    for (kFormCtrlIconBtn* b : m_iconButtons)
        if (b) {
            // A window must not be destroyed while it holds the mouse capture.
            if (b->HasCapture())
                b->ReleaseMouse();
            b->Destroy();
        }
    m_iconButtons.clear();
    m_editors.clear();
    // The button ids begin again from the first, as the buttons that had them are gone.
    m_nextCtrlId = kFirstOwnCtrlId;
}

// Null for an index out of range, -1 included. Much of this code passes m_current without a test
// and relies on that.
feItem* kWndFormEntry::GetEditor(int index) const
{
    return index >= 0 && index < int(m_editors.size()) ? m_editors[size_t(index)].get() : nullptr;
}

// Looks the item up by its path at each call instead of keeping a pointer, so an item that has
// gone gives null even while its editor still stands.
formItem* kWndFormEntry::ItemOf(int index) const
{
    feItem* e = GetEditor(index);
    kDrawing* form = GetDrawing();
    return e && form ? dynamic_cast<formItem*>(e->FindItem(*form)) : nullptr;
}

// Item names are compared without regard to case and the first match counts. An empty name, as
// from an unset button property, gives -1.
int kWndFormEntry::FindEditorByName(const std::wstring& name) const
{
    if (name.empty())
        return -1;
    for (int i = 0; i < GetEditorCount(); ++i)
        if (GlobalUtil::EqualsNoCase(m_editors[size_t(i)]->itemName, name))
            return i;
    return -1;
}

// The item's place in the window in pixels, computed from the current zoom and scroll. The sides
// are put in order, because the mapping may turn them round; an index without an editor gives an
// empty rectangle.
RECT kWndFormEntry::EditorRect(int index) const
{
    feItem* e = GetEditor(index);
    if (!e)
        return RECT{0, 0, 0, 0};
    const SDC& sdc = const_cast<kWndFormEntry*>(this)->GetSDC();
    int l = sdc.WorldToDeviceX(e->rect.left), r = sdc.WorldToDeviceX(e->rect.right);
    int t = sdc.WorldToDeviceY(e->rect.top), b = sdc.WorldToDeviceY(e->rect.bottom);
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    return RECT{l, t, r, b};
}

int kWndFormEntry::EditorAt(POINT p) const
{
    // The last item drawn lies on top.
    for (int i = GetEditorCount() - 1; i >= 0; --i) {
        const RECT r = EditorRect(i);
        // The right and bottom edges do not belong to the item, so a point on the line between two
        // touching items hits just one of them.
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
            return i;
    }
    return -1;
}

// None stands both for an index without an editor and for an editor of another type.
kWndFormEntry::EditKind kWndFormEntry::KindOf(int index) const
{
    feItem* e = GetEditor(index);
    if (!e)
        return EditKind::None;
    if (dynamic_cast<feCombo*>(e))
        return EditKind::Combo;
    if (dynamic_cast<feText*>(e))
        return EditKind::Text;
    if (dynamic_cast<feCheckbox*>(e))
        return EditKind::Check;
    if (dynamic_cast<feBtn*>(e))
        return EditKind::Button;
    if (dynamic_cast<feImagePort*>(e))
        return EditKind::ImagePort;
    if (dynamic_cast<feViewport*>(e))
        return EditKind::Viewport;
    return EditKind::None;
}

bool kWndFormEntry::CanTakeFocus(int index) const
{
    const EditKind k = KindOf(index);
    if (k == EditKind::None || k == EditKind::Button)
        return false;
    // Read-only items and items that show another item's value are never edited.
    const formItem* item = ItemOf(index);
    if (!item || EntryIsReadOnly(item) || !item->GetProperty(ItemProp::LinkItem).empty())
        return false;
    // An item without width or height on the screen cannot be edited.
    const RECT r = EditorRect(index);
    return r.right > r.left && r.bottom > r.top;
}

// ---- editing ---------------------------------------------------------------------------

int kWndFormEntry::FindFocusableEditor(int start, bool forward) const
{
    const int n = GetEditorCount();
    if (n == 0)
        return -1;
    // A start outside the list wraps round to the other end: with five editors, 5 becomes 0 and -1
    // becomes 4.
    if (start < 0)
        start = n - 1;
    else if (start >= n)
        start = 0;
    // From start on in the direction, then round from the other end.
    for (int k = 0; k < n; ++k) {
        // Adding n keeps the remainder from going negative. With five editors and start 1, the
        // search runs 1, 0, 4, 3, 2 backwards and 1, 2, 3, 4, 0 forwards.
        const int i = forward ? (start + k) % n : (start - k + n) % n;
        if (CanTakeFocus(i))
            return i;
    }
    return -1;
}

// Begins editing at the index, or at the next item in the direction that can take the focus. The
// edit before it is ended, and so committed, in either case; false means that nothing could be
// activated.
bool kWndFormEntry::ActivateEditor(int index, bool forward, const POINT* click)
{
    // An index that names no editor leaves the current edit as it is.
    if (index < 0 || index >= GetEditorCount())
        return false;
    const int found = FindFocusableEditor(index, forward);
    EndEditing();
    if (found < 0)
        return false;
    m_current = found;
    // Mode 0 does not scroll to the item. Otherwise the item is brought into view before its
    // control is placed, so that the control starts at the right position.
    if (m_mode != 0) {
        const POINT scroll = ScrollToShow(found, index == 0);
        if (scroll.x != 0 || scroll.y != 0) {
            ScrollBy(scroll.x, scroll.y);
            UpdateScrollBars();
            // A click point no longer lies on the item; a viewport only asks whether there was one.
            if (KindOf(found) != EditKind::Viewport)
                click = nullptr;
        }
    }
    // Nothing of the form stays selected while an item is edited.
    if (kDrawing* form = GetDrawing())
        form->DeselectAllLayers(GetToolContext());
    switch (KindOf(found)) {
    case EditKind::Text: BeginText(found, click); break;
    case EditKind::Combo: BeginCombo(found, click); break;
    case EditKind::ImagePort:
        // A mouse-responsive image is edited as the drawing's selection.
        SetFocus();
        if (kDrawing* form = GetDrawing())
            form->SelectShapeByPath(GetEditor(found)->idPath, GetToolContext());
        InvalidateRect(nullptr);
        break;
    case EditKind::Check:
        // The holder takes over the keys while the check box is edited. Without it the window
        // keeps the focus, where Tab still works.
        if (m_checkHolder)
            m_checkHolder->BeginEdit(GetEditor(found), found, EditorRect(found));
        else
            SetFocus();
        InvalidateRect(nullptr);
        break;
    case EditKind::Viewport:
        // A rich-text field or a diagram view: a click opens what it links to.
        if (m_viewButton)
            m_viewButton->BeginEdit(GetEditor(found), found, EditorRect(found));
        else
            SetFocus();
        InvalidateRect(nullptr);
        if (click && m_viewButton)
            m_viewButton->Open();
        break;
    default:
        SetFocus();
        InvalidateRect(nullptr);
        break;
    }
    // Called last, when m_current and the control belong to the new item.
    if (onCurrentChanged)
        onCurrentChanged();
    return true;
}

// Works out how far the picture must move to show the item; a positive value moves it right or
// down. An item already in view needs no scrolling, and a tall one also sets m_editHeightCap for
// PlaceEditControl.
POINT kWndFormEntry::ScrollToShow(int index, bool first)
{
    kDrawing* form = GetDrawing();
    if (!form)
        return POINT{0, 0};
    SDC& sdc = GetSDC();
    RECT c = GetClientRect();
    c.left += 3, c.top += 3, c.right -= 3, c.bottom -= 3;
    const int clientWidth = int(c.right - c.left), clientHeight = int(c.bottom - c.top);
    const WorldRect b = form->GetBounds();
    RECT page{sdc.WorldToDeviceX(b.left), sdc.WorldToDeviceY(b.top), sdc.WorldToDeviceX(b.right),
              sdc.WorldToDeviceY(b.bottom)};
    if (page.left > page.right)
        std::swap(page.left, page.right);
    if (page.top > page.bottom)
        std::swap(page.top, page.bottom);
    RECT target = EditorRect(index);
    target.right = std::min(target.right, page.right);
    // Half a scroll bar's height is added above and below, so that the item does not end up right
    // at the edge.
    const int half = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this) / 2;
    target.top -= half;
    target.bottom += half;
    auto inside = [&](int x, int y) { return x >= c.left && x < c.right && y >= c.top && y < c.bottom; };
    int dx = 0, dy = 0;
    if (!inside(target.left, target.top) || !inside(target.right, target.bottom)) {
        if (first) {
            // The page's top at the window's top, unless the item would then start below
            // the middle.
            dy = int(c.top - page.top);
            // When the page's top would leave the item starting below the middle of the window,
            // the item is put at the middle instead.
            const int middle = int(c.bottom) / 2;
            if (target.top + dy >= middle)
                dy = middle - int(target.top);
        } else if (target.bottom > c.bottom) {
            // Scrolls at least as far as the item needs, or a third of the window if the page goes
            // on that far. With the window's inner area from 3 to 597, an item ending at 700 and a
            // page ending at 1500, this is max(103, min(198, 903)), so 198.
            int scroll = std::max(int(target.bottom - c.bottom), std::min(clientHeight / 3, int(page.bottom - c.bottom)));
            if (target.top - scroll < c.top) {
                // Taller than the window: its top shows, the edit keeps a scroll arrow free.
                m_editHeightCap = clientHeight - wxSystemSettings::GetMetric(wxSYS_VSCROLL_ARROW_Y, this);
                scroll = int(target.top - c.top);
            }
            dy = -scroll;
        } else if (target.top < c.top) {
            // Going up uses the same third of a window. If the item would still be in view with
            // the page's top at the window's top, the picture moves all the way there.
            const int d = int(c.top - page.top);
            dy = std::max(int(c.top - target.top), std::min(clientHeight / 3, d));
            if (inside(target.left, target.top + d) && inside(target.right, target.bottom + d))
                dy = d;
        }
        // Sideways the item's nearer edge is brought in. An item wider than the window starts at
        // the window's left edge; otherwise its right edge stops half a scroll bar short of the
        // window's.
        if (target.left < c.left)
            dx = int(c.left - target.left);
        else if (target.right > c.right)
            dx = target.right - target.left > clientWidth
                     ? -int(target.left)
                     : int(c.right) - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this) / 2 - int(target.right);
    }
    // A page narrower than the window keeps its left edge 3 pixels from the window's.
    if (target.right - page.left < clientWidth)
        dx = 3 - int(page.left);
    return POINT{dx, dy};
}

// Names the item being edited to other code. The form id is filled in even when the result is
// false, which means that no item is edited and the path is empty.
bool kWndFormEntry::GetFocusedItemPath(int32_t& formId, std::vector<uint32_t>& path) const
{
    path.clear();
    formId = GetDrawing() ? m_sceneId : 0;
    feItem* e = GetEditor(m_current);
    if (!e)
        return false;
    path = e->idPath;
    return true;
}

// Moves to the next or previous item, as Tab and Enter do. Past the last item, or before the
// first, the edit ends, the window takes the focus and onPageEnd hears the direction, true for
// forwards.
void kWndFormEntry::MoveFocus(bool backwards)
{
    // Noted now, because EndEditing sets m_current to -1.
    const int from = m_current;
    if (!backwards && from >= 0) {
        // The value goes in first: a row it asks for is added before the focus moves.
        EndEditing();
        if (RunPendingRowRequests())
            return;
    }
    // Without an item being edited both keys begin at the first. Otherwise the search wraps
    // round, and finding nothing further on in the direction is the page's end.
    const int to = from < 0 ? FindFocusableEditor(0, true) : FindFocusableEditor(from + (backwards ? -1 : 1), !backwards);
    // The search wraps round, so a result on the wrong side of the start means that the page is
    // finished. From 4 of five editors the search begins at 5, which becomes 0, and 0 is not above
    // 4.
    const bool further = to >= 0 && (from < 0 || (backwards ? to < from && from != 0 : to > from));
    if (further && ActivateEditor(to, from < 0 || !backwards))
        return;
    EndEditing();
    SetFocus();
    if (onPageEnd)
        onPageEnd(!backwards);
}

// Goes to the item of the same column one row further. RowStep makes its name from the current
// one; false means that the name has no neighbour or that no editor in that direction carries it.
bool kWndFormEntry::MoveToRow(int index, bool down)
{
    feItem* e = GetEditor(index);
    std::wstring wanted;
    if (!e || !RowStep::NeighbourName(e->itemName, down ? 1 : -1, wanted))
        return false;
    const int n = GetEditorCount();
    for (int i = down ? index + 1 : index - 1; i >= 0 && i < n; i += down ? 1 : -1)
        if (m_editors[size_t(i)]->itemName == wanted) {
            ActivateEditor(i);
            return true;
        }
    return false;
}

// Commits the value and puts all shared controls and the state of the edit back. It may be called
// when nothing is being edited, and many commands do so before they touch the form.
void kWndFormEntry::EndEditing()
{
    // Sending a value can lead back here while the commit is still running; that inner call must
    // leave the edit as it is.
    if (m_committing)
        return;
    // A list-only combo left with a typed text that is none of its rows: the text is still
    // sent, with a beep.
    auto* combo = m_edit && m_edit->IsShown() ? dynamic_cast<feCombo*>(GetEditor(m_current)) : nullptr;
    // Has to come first: CommitCurrent needs m_current and a visible edit control, and both are
    // reset below.
    CommitCurrent();
    if (combo && combo->limitToList && combo->code.empty() && !combo->text.empty())
        CmdUi().Beep();
    DestroyDropDown();
    // Forgets that the full list was asked for, so the next combo starts with its short list
    // again.
    m_comboFull = false;
    m_comboHasShort = false;
    if (m_dropButton)
        m_dropButton->Hide();
    if (m_edit && m_edit->IsShown()) {
        // Hiding the control makes it lose the focus. With the flag set, OnEditFocusLost does not
        // take that for the user leaving and queues no second end.
        m_updating = true;
        if (m_edit->HasFocus())
            SetFocus();
        m_edit->Hide();
        m_updating = false;
    }
    if (m_calendar && m_calendar->IsShown()) {
        // The focus the calendar holds goes back to the window.
        if (const wxWindow* focus = wxWindow::FindFocus();
            focus && (focus == m_calendar || m_calendar->IsDescendant(const_cast<wxWindow*>(focus))))
            SetFocus();
        m_calendar->Hide();
        m_calendarEditor = -1;
    }
    if (m_checkHolder)
        m_checkHolder->EndEdit();
    if (m_viewButton)
        m_viewButton->EndEdit();
    // An image was edited as the drawing's selection, so ending the edit takes the selection away.
    if (KindOf(m_current) == EditKind::ImagePort)
        if (kDrawing* form = GetDrawing())
            form->DeselectAllLayers(GetToolContext());
    if (m_current >= 0)
        InvalidateRect(nullptr);
    m_current = -1;
    m_editHeightCap = 0;
    m_comboList.reset();
    m_comboRow = -1;
    m_suggestedRow = -1;
}

// The one way by which text and combo values reach the model. For a text item the two values are
// the new and the former text, for a combo the code and the text. FINAL marks a finished value, as
// against one still being typed.
void kWndFormEntry::SetItemText(int index, const std::wstring& value1, const std::wstring& value2, bool final)
{
    feItem* e = GetEditor(index);
    kDrawing* form = GetDrawing();
    if (!e || !form)
        return;
    event_shapeAttrib ev(&GetToolContext(), L"SETTEXT", final ? L"FINAL" : L"", value1, value2, 0, 0, 0);
    ev.context = std::make_unique<kParentResources>(m_services, GetToolContext().workbook, form,
                                                    &GetToolContext(), static_cast<CMsgTarget*>(this));
    form->Exec_ShapeAttrib(ev, e->idPath);
    InvalidateRect(nullptr);
}

// Sends the value being edited as final and leaves the edit open, which is what saving needs.
// Without a visible edit control, as for check boxes and views, there is nothing to send.
void kWndFormEntry::CommitCurrent()
{
    if (m_current < 0 || !m_edit || !m_edit->IsShown() || m_committing)
        return;
    // While this is set, text changes in the edit are not sent and EndEditing returns at once.
    m_committing = true;
    const int index = m_current;
    const std::wstring typed = m_edit->GetValue().ToStdWstring();
    if (auto* text = dynamic_cast<feText*>(GetEditor(index))) {
        text->SetEditText(WithGridReference(text->itemName, typed));
        SetItemText(index, text->GetEditText(), text->originalText, true);
        // A second commit then gives this text as the former value, not the one from before the
        // edit.
        text->originalText = text->GetEditText();
    } else if (auto* combo = dynamic_cast<feCombo*>(GetEditor(index))) {
        // The code and text are already those of the last typing or choice, as ApplyLiveText and
        // PickDropRow keep them up to date; the edit's own text is not read again.
        SetItemText(index, combo->code, combo->text, true);
    }
    m_committing = false;
}

void kWndFormEntry::PlaceElementControl(int32_t index)
{
    if (index == m_current)
        PlaceEditControl();
}

// Each formset has its own zoom setting, keyed by the lower-case file name without extension:
// Daily.abc is stored under ZoomCmd_daily. Without a formset or settings the result is 0, which
// SetFormDrawing treats as full width.
int kWndFormEntry::RememberedZoomCommand() const
{
    const std::wstring formset = m_document ? m_document->GetDocProperty(1) : std::wstring();
    IFrameAppServices* services = FrameAppServices();
    CSettingsMgr* settings = services ? services->UserSettings() : nullptr;
    if (formset.empty() || !settings)
        return 0;
    return settings->GetProfileIntW(L"Visual", L"ZoomCmd_" + GlobalUtil::ToLower(FileUtil::GetStem(formset)),
                                    int(kCmdZoomWidth));
}

void kWndFormEntry::RememberZoomCommand(UINT id)
{
    const std::wstring formset = m_document ? m_document->GetDocProperty(1) : std::wstring();
    IFrameAppServices* services = FrameAppServices();
    if (CSettingsMgr* settings = services ? services->UserSettings() : nullptr; settings && !formset.empty())
        settings->WriteProfileInt(L"Visual", L"ZoomCmd_" + GlobalUtil::ToLower(FileUtil::GetStem(formset)), int(id));
}

// Any command other than three quarters counts as half. The controls follow the new zoom, and the
// choice is remembered for the formset.
void kWndFormEntry::ZoomToFraction(UINT id)
{
    ZoomToWidthFraction(id == kCmdZoomThreeQuarterWidth ? 0.75 : 0.5);
    UpdateScrollBars();
    RepositionEditors();
    RememberZoomCommand(id);
}

// Puts the controls back over their items after the picture has moved. Unlike RepositionEditors it
// leaves an open calendar alone.
void kWndFormEntry::RefreshEditors()
{
    for (const auto& e : m_editors)
        e->Refresh();
    RepositionButtons();
    PlaceFocusControl();
}

// Moves the check-box holder or the view button to its item. Only the control that is shown and
// has an editor is placed; true is returned only when it moved.
bool kWndFormEntry::PlaceFocusControl()
{
    for (kFormCtrlFocus* c : {static_cast<kFormCtrlFocus*>(m_checkHolder), static_cast<kFormCtrlFocus*>(m_viewButton)})
        if (c && c->Editor() && c->IsShown()) {
            const RECT r = EditorRect(c->EditorIndex());
            const wxRect want(int(r.left), int(r.top), std::max(1, int(r.right - r.left)),
                              std::max(1, int(r.bottom - r.top)));
            // Painting queues this function again, so a control already in place must not be
            // touched, or each placing could cause the next painting.
            if (c->GetRect() == want)
                return false;
            c->SetSize(want);
            return true;
        }
    return false;
}

bool kWndFormEntry::FocusControlMessage(UINT msg, WPARAM wParam, LPARAM editor)
{
    // The messages of the focus controls have consecutive ids, and a number outside them is not
    // for this function.
    if (msg < kMsgEditEnded || msg > kMsgUp)
        return false;
    // A message about an edit that has ended since, or about editors built anew, is old.
    const int index = int(wParam);
    // Index and editor pointer must both match: after a rebuild the same index may belong to
    // another item. An old message is still reported as handled, so nobody else acts on it.
    if (index != m_current || LPARAM(GetEditor(index)) != editor)
        return true;
    switch (msg) {
    case kMsgEditEnded: EndEditing(); break;
    case kMsgNext: MoveFocus(false); break;
    case kMsgPrevious: MoveFocus(true); break;
    default: MoveToRow(index, msg == kMsgDown); break;
    }
    return true;
}

// For a real change of size or zoom: moves the controls and closes the calendar, which opened at a
// point that no longer lies at its button.
void kWndFormEntry::RepositionEditors()
{
    RefreshEditors();
    // An open calendar no longer sits at its button.
    if (m_calendar && m_calendar->IsShown()) {
        const wxWindow* focus = wxWindow::FindFocus();
        // Asked before the calendar is hidden, since hiding it changes the focus. Only a focus
        // that the calendar held goes to the window.
        const bool held = focus && (focus == m_calendar || m_calendar->IsDescendant(const_cast<wxWindow*>(focus)));
        EndButtonEdit(m_calendarEditor);
        m_calendar->Hide();
        m_calendarEditor = -1;
        if (held)
            SetFocus();
    }
}

// Places the shared edit over the current item and gives it the item's font at the present zoom.
// It runs at the start of an edit and again whenever the picture moves.
void kWndFormEntry::PlaceEditControl()
{
    if (!m_edit || m_current < 0)
        return;
    RECT r = EditorRect(m_current);
    if (kDrawing* form = GetDrawing()) {
        const WorldRect b = form->GetBounds();
        // An item that reaches beyond the page is cut off at the page's right side. The larger of
        // the two mapped sides is that edge.
        r.right = std::min<LONG>(r.right, std::max(GetSDC().WorldToDeviceX(b.left), GetSDC().WorldToDeviceX(b.right)));
    }
    // ScrollToShow sets the cap for an item taller than the window; 0 means no cap.
    if (m_editHeightCap > 0)
        r.bottom = std::min<LONG>(r.bottom, r.top + m_editHeightCap);
    // A combo whose mouse choice ends the edit and that completes from the texts takes the
    // drop-down's font at that font's own size.
    wxFont listFont;
    if (auto* combo = dynamic_cast<feCombo*>(GetEditor(m_current));
        combo && m_dropHost && combo->outVisual == 1 && combo->complete == 2)
        listFont = m_dropHost->GetFont();
    const bool fromList = listFont.IsOk();
    const int pixels = fromList ? std::max(1, listFont.GetPixelSize().y) : EditFontPixels(m_current);
    const int margin = std::max(0, m_edit->GetMargins().x);
    const int h = std::max(8, int(r.bottom - r.top));
    // Two pixels round the item, and never lower than a line of the font needs.
    int height = std::max(h + 4, pixels + pixels / 5 + margin);
    if (m_editHeightCap > 0)
        height = std::min(height, m_editHeightCap + 4);
    // The edit's own left margin lies left of the item, so that its text starts where the item's does.
    r.left -= margin;
    const int width = std::max(8, int(r.right - r.left)) + 2;
    if (m_dropButton && m_dropButton->IsShown()) {
        // The drop button takes the right end, a pixel over the edit.
        const int side = height;
        // The button is a square as high as the edit. With the item's left at 100, width 202 and
        // height 24, the edit begins at 98 and is 178 wide; the button begins at 275, one pixel
        // over it, and ends at 300.
        m_edit->SetSize(r.left - 2, r.top - 2, std::max(8, width - side), side);
        m_dropButton->SetSize(r.left - 2 + std::max(8, width - side) - 1, r.top - 2, side + 1, side);
        m_dropButton->Raise();
    } else {
        // A field with a vertical bar is half a bar wider.
        const auto* text = dynamic_cast<const feText*>(GetEditor(m_current));
        const int bar = text && (text->editStyle & FeStyle::VScroll)
                            ? std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this) / 2)
                            : 0;
        m_edit->SetSize(r.left - 2, r.top - 2, width + bar, height);
    }
    // A new font only when the item asks for another one (the toolkit lays the edit out again).
    const LOGFONTW& lf = EditorFont(m_current);
    const std::wstring face = fromList ? listFont.GetFaceName().ToStdWstring() : lf.FaceName();
    const int weight = lf.lfWeight > 0 ? std::min<int>(lf.lfWeight, 1000) : int(wxFONTWEIGHT_NORMAL);
    // Packs weight and style into one number, so that a single comparison shows a change. The
    // weight is at most 1000 and stays below bit 16; bits 16 to 18 are italic, underline and
    // strike-out, and bit 19 marks the drop-down's font.
    const int look = fromList ? 1 << 19
                              : weight | (lf.lfItalic ? 1 << 16 : 0) | (lf.lfUnderline ? 1 << 17 : 0) |
                                    (lf.lfStrikeOut ? 1 << 18 : 0);
    if (fromList && (pixels != m_editFontPixels || face != m_editFontFace || look != m_editFontLook)) {
        m_edit->SetFont(listFont);
        m_editFontPixels = pixels;
        m_editFontFace = face;
        m_editFontLook = look;
    } else if (pixels != m_editFontPixels || face != m_editFontFace || look != m_editFontLook) {
        wxFont font = m_edit->GetFont();
        // A face the desktop does not have leaves the edit's own.
        if (wxFont named(font); !face.empty() && named.SetFaceName(face) && named.IsOk())
            font = named;
        font.SetNumericWeight(weight);
        font.SetStyle(lf.lfItalic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
        font.SetUnderlined(lf.lfUnderline != 0);
        font.SetStrikethrough(lf.lfStrikeOut != 0);
        font.SetPixelSize(wxSize(0, pixels));
        m_edit->SetFont(font);
        m_editFontPixels = pixels;
        m_editFontFace = face;
        m_editFontLook = look;
    }
}

// The font for editing an item, found once and then kept in the editor until the editors are
// rebuilt. The reference stays good only as long as the editor does.
const LOGFONTW& kWndFormEntry::EditorFont(int index)
{
    static const LOGFONTW none{};
    feItem* e = GetEditor(index);
    if (!e)
        return none;
    if (!e->font) {
        // The default font, or that of the nearest text element from the item towards its layer.
        auto font = std::make_shared<LOGFONTW>();
        InitDefaultLogFont(*font);
        // The path is shortened from its end, so the item's own text style is tried first, then
        // those of the shapes that hold it. The first one found wins; without any the default
        // stays.
        if (kDrawing* form = GetDrawing())
            for (size_t n = e->idPath.size(); n > 0; --n)
                if (kShape* s = form->FindByPath(e->idPath, 0, n))
                    if (auto* text = dynamic_cast<const ksText*>(s->GetStyle().FindText())) {
                        CopyLogFont(*font, text->Font);
                        break;
                    }
        e->font = std::move(font);
    }
    return *e->font;
}

// Height of the edit's font in pixels, at least 1. An item whose text is fitted to its height uses
// the height of its rectangle.
int kWndFormEntry::EditFontPixels(int index)
{
    const RECT r = EditorRect(index);
    const formItem* item = ItemOf(index);
    kDrawing* form = GetDrawing();
    if (!item || !form)
        return 1;
    if (item->Qry_Flag(CfWrapFlag::kGroup, CfWrapFlag::TextFitVertical))
        return std::max(1, int(r.bottom - r.top));
    // The device height of the font's world height, then the pixel count whose world height
    // is nearest to it.
    const int32_t lf = EditorFont(index).lfHeight;
    // A negative height is a character height in twips and is converted to the form's units; a
    // positive one is used as it is.
    const int a = lf < 0 ? form->GetScale().TwipsToLu(-lf) : lf;
    const SDC& dc = GetSDC();
    auto pixelsOf = [&](int world) { return std::abs(dc.WorldToDeviceY(world) - dc.WorldToDeviceY(0)); };
    auto worldOf = [&](int pixels) { return std::abs(dc.DeviceToWorldY(pixels) - dc.DeviceToWorldY(0)); };
    int p = std::max(1, pixelsOf(a));
    const int c = worldOf(p);
    // Mapping to whole pixels rounds, so the neighbour on the other side of the wanted height is
    // tried too. With 15 units to a pixel and a height of 100, 6 pixels make 90 and 7 make 105; 7
    // is nearer and is taken.
    if (c != a) {
        const int next = std::max(1, c < a ? p + 1 : p - 1);
        if (std::abs(worldOf(next) - a) < std::abs(c - a))
            p = next;
    }
    return p;
}

// Makes the shared edit control, or keeps the present one if it fits. Callers must set the text,
// limit and place afterwards, since the control may be new or still hold the last item's content.
void kWndFormEntry::EnsureEditControl(uint32_t editStyle)
{
    // The control is made again when the wanted lines, alignment or case change.
    editStyle &= FeStyle::Multiline | FeStyle::Center | FeStyle::Right | FeStyle::Uppercase | FeStyle::Lowercase;
    const bool multiline = (editStyle & FeStyle::Multiline) != 0;
    // Lines and alignment are fixed when the toolkit creates the control, so another style needs
    // another control.
    if (m_edit && m_editStyle != editStyle) {
        m_edit->Destroy();
        m_edit = nullptr;
    }
    if (m_edit)
        return;
    m_editStyle = editStyle;
    // wxWANTS_CHARS lets Tab and Enter arrive here as keys instead of being used up by the
    // toolkit's own navigation.
    long style = wxBORDER_SIMPLE | wxWANTS_CHARS;
    if (multiline)
        style |= wxTE_MULTILINE;
    if (editStyle & FeStyle::Center)
        style |= wxTE_CENTRE;
    else if (editStyle & FeStyle::Right)
        style |= wxTE_RIGHT;
    // The fields' words are spell-checked as typed (F7 opens the spelling dialog).
    m_edit = new CSpellEditCtrl(this, kEditCtrlId, wxEmptyString, wxDefaultPosition, wxSize(100, 25), style);
    m_editMultiline = multiline;
    // The new control has the toolkit's font. Clearing the remembered values makes
    // PlaceEditControl set the item's font.
    m_editFontPixels = 0;
    m_editFontFace.clear();
    m_editFontLook = 0;
    m_edit->SetForegroundColour(wxColour(0, 0, 255));
    m_edit->Bind(wxEVT_CHAR_HOOK, &kWndFormEntry::OnEditKeyHook, this);
    m_edit->Bind(wxEVT_CHAR, &kWndFormEntry::OnEditChar, this);
    m_edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnEditText(); });
    m_edit->Bind(wxEVT_KILL_FOCUS, &kWndFormEntry::OnEditFocusLost, this);
    // The wheel is the form's (or the window's under the cursor), never the edit's.
    m_edit->Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
        const wxPoint screen = m_edit->ClientToScreen(e.GetPosition());
        wxWindow* target = GetScreenRect().Contains(screen) ? this : wxFindWindowAtPoint(screen);
        // Handing the wheel back to the edit would bring it straight here again.
        if (!target || target == m_edit)
            return;
        wxMouseEvent copy(e);
        copy.SetEventObject(target);
        copy.SetPosition(target->ScreenToClient(screen));
        target->GetEventHandler()->ProcessEvent(copy);
    });
    // Paste and cut as the field allows them.
    auto refuse = [this](wxClipboardTextEvent& e) {
            // Decides over paste and cut alike. Returning without Skip refuses the action; Skip
            // lets the control carry it out.
            formItem* it = ItemOf(m_current);
            auto* t = dynamic_cast<feText*>(GetEditor(m_current));
            const int allowed = t ? t->textAllowed : 0;
            // A field that allows no typing takes neither paste nor cut.
            if (allowed == EntryFilter::kReadOnly)
                return;
            if (e.GetEventType() == wxEVT_TEXT_PASTE) {
                if (it && it->HasItemFlag(ItemFlag::PreventPaste))
                    return;
                wxString clip;
                if (t && allowed != EntryFilter::kAnyChar) {
                    // Only text the field accepts is pasted.
                    if (wxTheClipboard->Open()) {
                        wxTextDataObject data;
                        if (wxTheClipboard->GetData(data))
                            clip = data.GetText();
                        wxTheClipboard->Close();
                    }
                    // The clipboard text is judged as a whole: one character that the field does
                    // not allow refuses the entire paste.
                    if (!EntryFilter::IsTextAllowed(allowed, clip.ToStdWstring()))
                        return;
                }
            }
            e.Skip();
        };;
    m_edit->Bind(wxEVT_TEXT_PASTE, refuse);
    m_edit->Bind(wxEVT_TEXT_CUT, refuse);
}

// Opens the shared edit on a text item, filled with the item's stored text. A click puts the caret
// where it hit; without one the whole text is selected, so typing replaces it.
void kWndFormEntry::BeginText(int index, const POINT* click)
{
    auto* editor = dynamic_cast<feText*>(GetEditor(index));
    formItem* item = ItemOf(index);
    if (!editor || !item)
        return;
    const bool multiline = (editor->editStyle & FeStyle::Multiline) != 0;
    EnsureEditControl(editor->editStyle);
    if (auto* spell = dynamic_cast<CSpellEditCtrl*>(m_edit)) {
        spell->menuRefused = editor->textAllowed == EntryFilter::kReadOnly;
        // Only fields marked for it are spell-checked (underlines, replacements, F7).
        spell->SetSpellCheckEnabled(item->HasItemFlag(ItemFlag::ShellCheck));
    }
    editor->originalText = item->GetText();
    editor->SetEditText(editor->originalText);
    // Held until the end: filling the control and moving the focus must not count as typing or as
    // leaving the field.
    m_updating = true;
    ChangeValueWhole(m_edit, editor->originalText);
    // Only typing is held back: a longer stored value stays whole. OnEditChar keeps a
    // multi-line one short.
    LimitEditInsertions(m_edit, editor->maxChars > 0 && !multiline ? size_t(editor->maxChars) : 0);
    PlaceEditControl();
    m_edit->Show();
    m_edit->SetFocus();
    if (click) {
        long pos = 0;
        const RECT r = EditorRect(index);
        // The click is in window pixels and is made relative to the item's corner. A point that
        // the control cannot place puts the caret at the end.
        if (m_edit->HitTest(wxPoint(click->x - r.left, click->y - r.top), &pos) != wxTE_HT_UNKNOWN)
            m_edit->SetInsertionPoint(pos);
        else
            m_edit->SetInsertionPointEnd();
    } else {
        m_edit->SelectAll();
    }
    m_updating = false;
}

// The edit table named by the combo, or null without a combo or a table name. The table belongs to
// the form globals; BeginCombo copies it before changing anything.
const kEditTable* kWndFormEntry::ComboTable(int index) const
{
    auto* combo = dynamic_cast<feCombo*>(GetEditor(index));
    kFormGlobals* globals = &FormGlobals();
    if (!combo || !globals || combo->editTable.empty())
        return nullptr;
    auto* self = const_cast<kWndFormEntry*>(this);
    kParentResources context(m_services, self->GetToolContext().workbook, GetDrawing(), &self->GetToolContext(),
                             nullptr);
    return globals->GetEditTableByName(&context, combo->editTable);
}

// Opens the shared edit and the drop-down on a combo. It also runs again on the same combo to
// change between the short and the full list; forceOpen then shows the list even when the value is
// one of its rows.
void kWndFormEntry::BeginCombo(int index, const POINT* click, bool forceOpen)
{
    auto* combo = dynamic_cast<feCombo*>(GetEditor(index));
    auto* item = dynamic_cast<fiCombo*>(ItemOf(index));
    if (!combo || !item)
        return;
    // The item's edit table may have been renamed since the last edit.
    combo->editTable = item->GetProperty(ItemProp::EditTable);
    // A copy of its own, because codes are removed from it below and it may be replaced by the
    // short list.
    m_comboList = std::make_unique<kEditTable>();
    if (const kEditTable* table = ComboTable(index))
        m_comboList->Copy(*table);
    // Codes that other rows have already used are not offered again; the item's own code is passed
    // along with the list.
    if (kDrawing* form = GetDrawing())
        RemoveCodesTakenByOtherRows(*form, *item, item->GetCode(), *m_comboList);
    combo->code = item->GetCode();
    combo->text = item->GetValueText();
    m_lastTyped.clear();
    // The short list (in the list's order, with the current value) unless the full list
    // was asked for.
    kEditTable shortTable =
        ComboList::BuildShortList(*m_comboList, item->GetProperty(kPropComboShortList), combo->code);
    m_comboHasShort = shortTable.GetCount() > 0;
    // The full list shows when it was asked for, or when the combo has no short list. m_comboFull
    // is then set to what is really shown, and OnDropButton goes by it.
    const bool shortList = !m_comboFull && m_comboHasShort;
    m_comboFull = !shortList;
    if (shortList)
        *m_comboList = std::move(shortTable);
    std::wstring suggestion = item->GetProperty(ItemProp::ComboSuggestion);
    // The property may carry more after a bar; only the code in front of it is looked up. Without
    // a bar, the whole text is the code.
    suggestion = suggestion.substr(0, suggestion.find(L'|'));
    m_suggestedRow = suggestion.empty() ? -1 : m_comboList->FindCode(suggestion);
    // Both the suggested and the current row must be known before CreateDropDown, which fills the
    // list and marks them.
    m_comboRow = ComboList::FindCurrentRow(*m_comboList, combo->code, combo->text);
    CreateDropDown(shortList);
    // The shared edit serves the combo too, single-line, with the drop button beside it.
    EnsureEditControl(0);
    if (auto* spell = dynamic_cast<CSpellEditCtrl*>(m_edit)) {
        spell->menuRefused = false;
        spell->SetSpellCheckEnabled(item->HasItemFlag(ItemFlag::ShellCheck));
    }
    EnsureDropButton();
    if (m_dropButton)
        m_dropButton->Show();
    m_updating = true;
    ChangeValueWhole(m_edit, ComboList::ShownText(*m_comboList, combo->editShow, m_comboRow, combo->code, combo->text));
    LimitEditInsertions(m_edit, combo->maxChars > 0 ? size_t(combo->maxChars) : 0);
    PlaceEditControl();
    m_edit->Show();
    m_edit->SetFocus();
    // Only a combo of this kind puts the caret at the click; the others select the whole text.
    if (click && combo->outVisual == 2) {
        long pos = 0;
        const RECT r = EditorRect(index);
        if (m_edit->HitTest(wxPoint(click->x - r.left, click->y - r.top), &pos) != wxTE_HT_UNKNOWN)
            m_edit->SetInsertionPoint(pos);
    } else {
        m_edit->SelectAll();
    }
    m_updating = false;
    // The list opens unless the value is already one of its rows (an empty list opens
    // empty, as high as the edit).
    if (forceOpen || m_comboRow < 0)
        ShowDropDown(true);
    // With nothing chosen yet the suggestion is scrolled into view, but it is not selected.
    if (m_dropHost && m_comboRow < 0 && m_suggestedRow >= 0)
        m_dropList->EnsureVisible(m_suggestedRow);
}

// Sends what has been typed so far as a live value. A text item sends the raw text; a combo is
// first completed from its list, and its code and text are sent only when they changed.
void kWndFormEntry::ApplyLiveText()
{
    if (m_current < 0 || !m_edit)
        return;
    const std::wstring typed = m_edit->GetValue().ToStdWstring();
    if (auto* text = dynamic_cast<feText*>(GetEditor(m_current))) {
        if (dynamic_cast<feCombo*>(GetEditor(m_current)) == nullptr) {
            text->SetEditText(typed);
            SetItemText(m_current, typed, L"", false);
            return;
        }
    }
    auto* combo = dynamic_cast<feCombo*>(GetEditor(m_current));
    if (!combo || !m_comboList)
        return;
    const ComboList::Completion c =
        ComboList::CompleteTyping(*m_comboList, combo->complete, true, typed, m_lastTyped);
    // Writes the completed text and the selection that goes with it. ChangeValue raises no text
    // event, and the flag also holds back whatever else the control may report.
    if (c.row >= 0 && c.editText != typed) {
        m_updating = true;
        m_edit->ChangeValue(c.editText);
        m_edit->SetSelection(c.selStart, c.selEnd);
        m_updating = false;
    }
    m_comboRow = c.row;
    // No completion (or deleting): no row stays highlighted.
    if (m_dropHost)
        m_dropHost->SetCurrentRow(c.row, c.row >= 0);
    if (c.code != combo->code || c.text != combo->text) {
        combo->code = c.code;
        combo->text = c.text;
        SetItemText(m_current, c.code, c.text, false);
    }
}

void kWndFormEntry::OnEditText()
{
    // Changes made by the window itself also arrive here and must not go back to the model as
    // typing.
    if (m_updating || m_committing)
        return;
    ApplyLiveText();
}

// Sees each key before the edit does. Returning without Skip uses the key up; keys that are
// skipped go on to the control and then to OnEditChar.
void kWndFormEntry::OnEditKeyHook(wxKeyEvent& e)
{
    const int key = e.GetKeyCode();
    const bool shift = e.ShiftDown();
    auto* combo = dynamic_cast<feCombo*>(GetEditor(m_current));
    auto* text = dynamic_cast<feText*>(GetEditor(m_current));
    if (key == WXK_F6) {
        RequestNextIssue();
        return;
    }
    if (key == WXK_TAB) {
        MoveFocus(shift);
        return;
    }
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
        // Enter closes an open list first, and the choice stays. A second Enter then moves on.
        if (combo && IsDropDownShown()) {
            ShowDropDown(false);
            return;
        }
        // In a multi-line field Enter is a line break. Shift+Enter leaves the field, backwards as
        // with Shift+Tab.
        if (m_editMultiline && !shift) {
            e.Skip();
            return;
        }
        MoveFocus(shift);
        return;
    }
    // Escape closes an open list first, then ends the edit. The typed value is still committed,
    // because EndEditing does that; Escape does not bring the old value back.
    if (key == WXK_ESCAPE) {
        if (IsDropDownShown()) {
            ShowDropDown(false);
            return;
        }
        EndEditing();
        SetFocus();
        return;
    }
    if (combo && (key == WXK_DOWN || key == WXK_UP) && m_comboList) {
        // Decides between opening the list, moving the row and going from the short to the full
        // list. For a move, m_comboRow has been set to the new row, which is then taken as a live
        // value.
        const ComboList::ArrowResult r =
            ComboList::Arrow(key == WXK_DOWN, m_comboList->GetCount(), IsDropDownShown(), m_shortShown, m_comboRow);
        if (r == ComboList::ArrowResult::ShowFullList) {
            // Put off until the key has been handled, because the change destroys the drop-down
            // and begins the combo again.
            CallAfter([this] { ShowFullComboList(); });
            return;
        }
        if (r == ComboList::ArrowResult::Open || r == ComboList::ArrowResult::Move)
            ShowDropDown(true);
        if (r == ComboList::ArrowResult::Move)
            PickDropRow(m_comboRow, false);
        return;
    }
    // A single-line edit steps to the same item one row below or above (the toolkit's own
    // handling would move the focus on).
    if (text && !combo && !m_editMultiline && (key == WXK_DOWN || key == WXK_UP)) {
        MoveToRow(m_current, key == WXK_DOWN);
        return;
    }
    if (combo && key == WXK_F12 && m_suggestedRow >= 0) {
        // The suggestion is taken and the next item follows.
        PickDropRow(m_suggestedRow, false);
        MoveFocus(false);
        return;
    }
    if (combo && key == WXK_F4) {
        ShowDropDown(!IsDropDownShown());
        return;
    }
    // Such a field refuses typed characters but may be emptied: Backspace or Delete clears the
    // whole value. ChangeValue raises no event, so the empty text is sent here.
    if (text && !combo && text->textAllowed == EntryFilter::kReadOnly && (key == WXK_BACK || key == WXK_DELETE)) {
        m_edit->ChangeValue(wxEmptyString);
        text->SetEditText(L"");
        SetItemText(m_current, L"", L"", false);
        return;
    }
    e.Skip();
}

// Filters typed characters by the rules of the field. Leaving without Skip swallows the character;
// where its case is changed, the new letter is put in by hand.
void kWndFormEntry::OnEditChar(wxKeyEvent& e)
{
    const int ch = e.GetUnicodeKey();
    // Enter reaches here only in a multi-line field, as a line break the field may refuse.
    const bool lineBreak = ch == WXK_RETURN || ch == L'\n';
    // Control characters and key combinations with Ctrl or Alt are not text, so shortcuts pass
    // unfiltered.
    if (ch == WXK_NONE || (ch < 32 && !lineBreak) || e.ControlDown() || e.AltDown()) {
        e.Skip();
        return;
    }
    long from = 0, to = 0;
    m_edit->GetSelection(&from, &to);
    const std::wstring now = m_edit->GetValue().ToStdWstring();
    if (auto* combo = dynamic_cast<feCombo*>(GetEditor(m_current))) {
        // A combo limited to its list judges the whole text as it would read with this character
        // in it, not the character alone. A text that leads to no row is refused with a bell.
        if (combo->limitToList && m_comboList && !lineBreak &&
            !ComboList::IsTypable(*m_comboList, combo->complete,
                                  EntryFilter::Prospective(now, int(from), int(to), wchar_t(ch)))) {
            wxBell();
            return;
        }
        e.Skip();
        return;
    }
    auto* text = dynamic_cast<feText*>(GetEditor(m_current));
    if (!text) {
        e.Skip();
        return;
    }
    // The filter knows a line break as a carriage return, whichever of the two characters the
    // toolkit sent. The bell sounds only in a field that takes no typing at all.
    if (!EntryFilter::IsAllowed(text->textAllowed, lineBreak ? L'\r' : wchar_t(ch))) {
        if (text->textAllowed == EntryFilter::kReadOnly)
            wxBell();
        return;
    }
    // Selected characters are about to be replaced and do not count. In a field of at most 20 that
    // holds 20, a character is refused, but with 5 selected 20 - 5 = 15 lets it in.
    if (m_editMultiline && text->maxChars > 0 && int(now.size()) - int(to - from) >= text->maxChars)
        return;
    // An upper-case or lower-case field turns the letters as they are typed.
    if ((m_editStyle & (FeStyle::Uppercase | FeStyle::Lowercase)) != 0) {
        const wchar_t c = (m_editStyle & FeStyle::Uppercase) != 0 ? wchar_t(std::towupper(wint_t(ch)))
                                                                   : wchar_t(std::towlower(wint_t(ch)));
        if (c != wchar_t(ch)) {
            // Replaces the selection, or inserts at the caret when nothing is selected, with the
            // letter in its other case.
            m_edit->Replace(from, to, wxString(wxUniChar(c)));
            return;
        }
    }
    // Capitals depend on what stands before the caret, so the present text and the selection go
    // along with the letter.
    if (text->textCase == 3) {
        const wchar_t c = EntryFilter::Capitalise(now, int(from), int(to), wchar_t(ch));
        if (c != wchar_t(ch)) {
            m_edit->Replace(from, to, wxString(wxUniChar(c)));
            return;
        }
    }
    e.Skip();
}

// Ends the edit when the focus really leaves it. Moving to the drop-down or its button does not
// count, nor does a change of focus made by the window itself.
void kWndFormEntry::OnEditFocusLost(wxFocusEvent& e)
{
    e.Skip();
    wxWindow* to = e.GetWindow();
    if (m_updating || m_current < 0 || (to && (InDropDown(to) || to == m_dropButton)))
        return;
    // The edit ends after the focus change is complete; the spelling dialog run from the
    // edit writes into it and gives it the focus back.
    // A click that has begun another item by then (a check box) keeps it.
    CallAfter([this, editing = m_current] {
        // Looked at again after the event: the edit may have its focus back, or the edit may have
        // ended, or another item may have been begun in the meantime.
        if (!m_edit || m_edit->HasFocus() || m_current < 0 || m_current != editing)
            return;
        if (auto* spell = dynamic_cast<CSpellEditCtrl*>(m_edit); spell && spell->IsSpellDialogOpen())
            return;
        // The drop-down's own window may take the focus as it shows: the edit keeps it.
        wxWindow* focus = wxWindow::FindFocus();
        if ((IsDropDownShown() && !focus) || InDropDown(focus) || (focus && focus == m_dropButton)) {
            m_edit->SetFocus();
            return;
        }
        EndEditing();
    });
}

// ---- drop-down -------------------------------------------------------------------------

bool kWndFormEntry::IsDropDownShown() const { return m_dropDown && m_dropDown->IsShown(); }

// Walks up the parents, so the list and other parts inside the drop-down count too. A null window
// gives false.
bool kWndFormEntry::InDropDown(const wxWindow* w) const
{
    for (; w && m_dropDown; w = w->GetParent())
        if (w == m_dropDown)
            return true;
    return false;
}

// Fills the list for the current combo and keeps the size it would like to have, from which
// PlaceDropDown works out the window's size.
void kWndFormEntry::FillDropDown()
{
    auto* combo = dynamic_cast<feCombo*>(GetEditor(m_current));
    if (!combo || !m_comboList || !m_dropHost)
        return;
    const ComboList::DropRows rows =
        ComboList::FillRows(*m_comboList, combo->editShow, m_suggestedRow, LoadResString(kStrSelectAndGo));
    m_dropNeed = m_dropHost->Fill(rows, m_suggestedRow);
    // A height of 0 means that the list has no rows, and must stay 0 for PlaceDropDown to see it.
    // Otherwise the link line is added to the height.
    if (m_dropNeed.y > 0)
        m_dropNeed.y += m_dropHost->LinkHeight();
    m_dropHost->SetCurrentRow(m_comboRow, true);
}

// Builds the drop-down for the list in m_comboList and leaves it hidden. If the host cannot be
// made, the three pointers stay null and the combo is edited without a list.
void kWndFormEntry::CreateDropDown(bool shortList)
{
    DestroyDropDown();
    m_shortShown = shortList;
    auto* popup = new wxPopupWindow(this, wxBORDER_SIMPLE);
    // The link to the full list calls back from inside the drop-down, which ShowFullComboList
    // destroys, so the work is put off until the click has been handled.
    auto* host = new kFormCtrlGridHost(shortList, [this] { CallAfter([this] { ShowFullComboList(); }); });
    if (!host->CreateFromTemplate(popup) || !host->List()) {
        delete host;
        popup->Destroy();
        return;
    }
    if (GetLayoutDirection() == wxLayout_RightToLeft)
        popup->SetLayoutDirection(wxLayout_RightToLeft);
    m_dropDown = popup;
    m_dropHost = host;
    m_dropList = host->List();
    // A row chosen with the mouse (selection changes the host makes are not choices).
    for (wxWindow* w : m_dropList->GetChildren())
        w->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
            e.Skip();
            int flags = 0;
            // A click below the last row hits nothing and chooses nothing. The choice is put off
            // because it may end the edit and so destroy the list that is sending this event.
            const long row = m_dropList->HitTest(e.GetPosition(), flags);
            if (row != wxNOT_FOUND)
                CallAfter([this, row] { PickDropRow(int(row), true); });
        });
    FillDropDown();
}

// Clears all three pointers together, since the host and its list go with the popup.
void kWndFormEntry::DestroyDropDown()
{
    if (!m_dropDown)
        return;
    m_dropDown->Hide();
    m_dropDown->Destroy();
    m_dropDown = nullptr;
    m_dropHost = nullptr;
    m_dropList = nullptr;
    m_shortShown = false;
}

// Puts the drop-down under the edit and widens it as the list needs, away from the side where the
// text starts. It can run while the list is open, to follow a scroll.
void kWndFormEntry::PlaceDropDown()
{
    if (!m_dropDown || !m_edit)
        return;
    // Below the edit, as wide as the list needs, kept inside the frame.
    wxWindow* frame = wxGetTopLevelParent(this);
    const wxRect limit = (frame ? frame : this)->GetScreenRect();
    const int halfBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this) / 2;
    const wxRect edit = m_edit->GetScreenRect();
    // wxRect counts its right edge as the last pixel inside, hence the 1; the values below are
    // ends just past the last pixel.
    int left = edit.GetLeft(), right = edit.GetRight() + 1;
    const bool rtl = GetLayoutDirection() == wxLayout_RightToLeft;
    // With the drop button the list reaches under it and starts half a scroll bar in.
    if (m_dropButton && m_dropButton->IsShown()) {
        const int button = m_dropButton->GetSize().x - 1;
        if (rtl)
            left -= button, right -= halfBar;
        else
            right += button, left += halfBar;
    }
    const int top = edit.GetTop() + edit.GetHeight() - 1;
    // One edit high for an empty list. With rows, the wanted height is used, but it stops half a
    // scroll bar above the frame's lower edge.
    int bottom = top + edit.GetHeight();
    if (m_dropNeed.y > 0)
        bottom = std::min(top + m_dropNeed.y, limit.GetBottom() + 1 - halfBar);
    if (rtl) {
        right = std::min(right, limit.GetRight() + 1);
        if (m_dropNeed.x > 0)
            left = std::max(std::min(left, right - m_dropNeed.x), limit.GetLeft());
    } else {
        left = std::max(left, limit.GetLeft());
        // The left side stays and the right side grows: from 300 to 420 with 200 needed, the end
        // becomes 500, or the frame's edge if that comes first. In a right-to-left layout the
        // right side stays instead.
        if (m_dropNeed.x > 0)
            right = std::min(std::max(right, left + m_dropNeed.x), limit.GetRight() + 1);
    }
    m_dropDown->SetSize(left, top, right - left, std::max(1, bottom - top));
    m_dropHost->SetSize(m_dropDown->GetClientSize());
}

// Made at the first combo and then hidden and shown again as needed.
void kWndFormEntry::EnsureDropButton()
{
    if (m_dropButton)
        return;
    const wxIconBundle icons = LoadIconBundle(kIconDropButton);
    wxBitmap bitmap;
    if (!icons.IsEmpty())
        bitmap = wxBitmap(icons.GetIcon(wxSize(16, 16), wxIconBundle::FALLBACK_NEAREST_LARGER));
    m_dropButton = new wxBitmapButton(this, wxID_ANY, bitmap, wxDefaultPosition, wxSize(20, 20), wxBORDER_SIMPLE);
    // A click on the button must not take the focus from the edit, or leaving it would end the
    // edit.
    m_dropButton->SetCanFocus(false);
    m_dropButton->Hide();
    m_dropButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDropButton(); });
}

// An open list is closed. With the full list closed and a short one available, the button goes
// back to the short list; otherwise it opens the list on the row that matches the typed text.
void kWndFormEntry::OnDropButton()
{
    if (m_current < 0 || !dynamic_cast<feCombo*>(GetEditor(m_current)))
        return;
    if (IsDropDownShown()) {
        ShowDropDown(false);
    } else if (m_comboFull && m_comboHasShort) {
        // Back to the short list.
        DestroyDropDown();
        // Has to be set before BeginCombo, which reads it to choose the list.
        m_comboFull = false;
        BeginCombo(m_current, nullptr, true);
    } else {
        if (m_dropHost) {
            auto* combo = dynamic_cast<feCombo*>(GetEditor(m_current));
            const ComboList::DropRows rows =
                ComboList::FillRows(*m_comboList, combo->editShow, m_suggestedRow, LoadResString(kStrSelectAndGo));
            m_comboRow = ComboList::SelectText(rows, combo->editShow, m_edit->GetValue().ToStdWstring());
        }
        ShowDropDown(true);
    }
    if (m_edit)
        m_edit->SetFocus();
}

// Tests the current item again, because it is called after an event and the combo may have ended
// by then.
void kWndFormEntry::ShowFullComboList()
{
    if (m_current < 0 || !dynamic_cast<feCombo*>(GetEditor(m_current)))
        return;
    DestroyDropDown();
    m_comboFull = true;
    BeginCombo(m_current, nullptr, true);
}

// Hiding keeps the window and its rows for the next opening. Showing marks the current row and
// places the list first, so that it appears at the right spot.
void kWndFormEntry::ShowDropDown(bool show)
{
    if (!show) {
        if (m_dropDown)
            m_dropDown->Hide();
        return;
    }
    if (!m_edit || m_current < 0 || !m_dropDown)
        return;
    m_dropHost->SetCurrentRow(m_comboRow, true);
    PlaceDropDown();
    m_dropDown->Show();
    m_dropDown->Raise();
}

// Takes a row of the list as the combo's value. The arrow keys and F12 pass final as false, for a
// live value with the edit left open; a mouse choice passes true and commits. A row outside the
// list is ignored.
void kWndFormEntry::PickDropRow(int row, bool final)
{
    auto* combo = dynamic_cast<feCombo*>(GetEditor(m_current));
    if (!combo || !m_comboList || row < 0 || row >= m_comboList->GetCount())
        return;
    m_comboRow = row;
    m_comboList->GetEntry(row, combo->code, combo->text);
    m_updating = true;
    m_edit->ChangeValue(ComboList::ShownText(*m_comboList, combo->editShow, row, combo->code, combo->text));
    m_edit->SetInsertionPointEnd();
    m_updating = false;
    m_lastTyped.clear();
    if (!final) {
        SetItemText(m_current, combo->code, combo->text, false);
        return;
    }
    ShowDropDown(false);
    CommitCurrent();
    m_edit->SetFocus();
    // For this kind of combo a mouse choice finishes the item; for the others the edit stays open
    // with the focus in it.
    if (combo->outVisual == 1)
        EndEditing();
}

// ---- check boxes, buttons and dates ----------------------------------------------------

void kWndFormEntry::ToggleCheck(int index)
{
    // A read-only box, or an item that is not a check box, is left alone.
    auto* box = dynamic_cast<fiCBox*>(ItemOf(index));
    kDrawing* form = GetDrawing();
    if (!box || !form || EntryIsReadOnly(box))
        return;
    // Sends the opposite of the present state as 1 or 0. The box changes when the model handles
    // the event, not here.
    event_shapeAttrib ev(&GetToolContext(), L"NVALUE", L"", L"", L"", box->IsChecked() ? 0 : 1, 0, 0);
    ev.context = std::make_unique<kParentResources>(m_services, GetToolContext().workbook, form,
                                                    &GetToolContext(), static_cast<CMsgTarget*>(this));
    form->Exec_ShapeAttrib(ev, GetEditor(index)->idPath);
    InvalidateRect(nullptr);
}

// Writes prepared texts to their editors as final values. A combo gets the text without a code, a
// text item gets its former text as well. An index without an editor does nothing.
void kWndFormEntry::WriteStamps(const std::vector<std::pair<int, std::wstring>>& stamps)
{
    for (const auto& [editor, text] : stamps) {
        const std::wstring before = ItemOf(editor) ? ItemOf(editor)->GetText() : std::wstring();
        if (dynamic_cast<feCombo*>(GetEditor(editor)))
            SetItemText(editor, L"", text, true);
        else
            SetItemText(editor, text, before, true);
    }
}

namespace {

// Gives the stamp code a way to ask for an item's editor, format and letter case by name; an
// unknown name gives editor -1. The result refers to the window and must not be kept beyond the
// call it is made for.
DateStamp::FindTarget EntryStampTargets(const kWndFormEntry& wnd)
{
    return [&wnd](const std::wstring& name) {
        DateStamp::Target t;
        t.editor = wnd.FindEditorByName(name);
        if (formItem* item = wnd.ItemOf(t.editor)) {
            t.format = item->GetProperty(ItemProp::Format);
            t.textCase = item->GetPropertyInt(ItemProp::TextCase);
        }
        return t;
    };
}

std::vector<std::pair<int, std::wstring>> EntryStampPairs(const std::vector<DateStamp::Stamp>& stamps)
{
    std::vector<std::pair<int, std::wstring>> out;
    for (const auto& s : stamps)
        out.emplace_back(s.editor, s.text);
    return out;
}

} // namespace

// Carries out what a form button asks for. False means that the message is none of its own; a
// message from an index that is no longer a button counts as handled, so it is dropped.
bool kWndFormEntry::ButtonMessage(UINT msg, WPARAM wParam, LPARAM corner)
{
    constexpr UINT kFirst = 1784, kGpsRequest = 1787;
    // The range of the button messages has numbers in it that belong to others, among them the two
    // row requests, which WindowProc handles before.
    if (msg < kFirst || msg > kFormCtrlIconBtn::kMsgClickEvent || msg == FormRowCommands::kMsgAutoAddDynamicRow ||
        msg == FormRowCommands::kMsgAutoAddRow || msg == 1800 || msg == 1806)
        return false;
    const int index = int(wParam);
    auto* btn = dynamic_cast<fiBtn*>(ItemOf(index));
    if (!btn)
        return true;
    if (msg == kFormCtrlIconBtn::kMsgClickEvent) {
        // The GPS button has no message of its own: its click starts the acquisition.
        if (GetEditor(index)->GetButtonValue() == kBtnGps)
            ButtonMessage(kGpsRequest, wParam, 0);
        // The item's script hears of the click whatever the kind of button, and the click alone
        // does not end the edit.
        FireClickEvent(btn->GetId());
        return true;
    }
    // The value being typed goes in before the action, so that what the button does sees the form
    // as the user sees it.
    EndEditing();
    switch (msg) {
    // The point comes packed as two signed 16-bit numbers, x in the lower half. The cast keeps
    // negative places left of or above the window: 0xFFF6 is read as -10.
    case 1784: ShowCalendar(index, POINT{int16_t(corner & 0xFFFF), int16_t((corner >> 16) & 0xFFFF)}); break;
    case 1785:
        WriteStamps(EntryStampPairs(DateStamp::TimeStamps(btn->GetProperty(BtnProp::DestTime),
                                                          DateStamp::LocalValue(std::time(nullptr)),
                                                          EntryStampTargets(*this))));
        break;
    case 1786: RunDateTimeDialog(index); break;
    case kGpsRequest: StartGps(index); break;
    case 1788: AddForms(*btn); break;
    case 1789: RememberFormValues(*btn); break;
    case 1790: ForgetFormValues(); break;
    // One handler for each pair of messages: the lower number saves, the higher one restores.
    case 1791:
    case 1792: RememberDynamicRows(index, msg == 1791); break;
    case 1793: ShowRowMenu(index); break;
    case 1796: RunCommandLine(*btn); break;
    case 1797: CustomImageButton(index); break;
    case 1798: InsertTextFromButton(*btn); break;
    case 1799: AddRowFromButton(index); break;
    case 1801: ExecRowCommand(index, FormRowCommands::kInsertAtBottom); break;
    case 1802: ExecRowCommand(index, FormRowCommands::kClone); break;
    case 1803: ExecRowCommand(index, FormRowCommands::kDelete); break;
    case 1804:
    case 1805: RememberRowContent(index, msg == 1804); break;
    default: break;
    }
    return true;
}

// Looks the item up again by id, because the action before it may have changed the form. Without a
// document no script runs.
void kWndFormEntry::FireClickEvent(int32_t itemId)
{
    kLayer* layer = EntryLayer();
    kShape* item = layer ? layer->FindShape(itemId) : nullptr;
    if (!item || !m_document)
        return;
    kToolContext& context = GetToolContext();
    item->FireScriptEvent(kScriptEventClick, kParentResources(m_document, context.workbook, GetDrawing(), &context, static_cast<CMsgTarget*>(this)));
}

// Lets the user pick a date and time and writes the parts to the items that the button names, each
// in the format of its item. Cancelling, or a value that is not valid, writes nothing.
void kWndFormEntry::RunDateTimeDialog(int index)
{
    // The dialog works on a record of the window's context (no window in it).
    const std::shared_ptr<kParentResources> resources = kParentResources::MakeChild(&GetToolContext());
    kDrawing* form = resources ? FormItemUtil::FormOf(resources.get()) : nullptr;
    kLayer* layer = EntryLayer();
    auto* btn = form ? dynamic_cast<fiBtn*>(ItemOf(index)) : nullptr;
    if (!btn || !layer)
        return;
    // Where the dialog starts: the full-date destination, the last pick, the fallback.
    auto itemText = [layer](const std::wstring& name, std::wstring& text) {
        auto* item = dynamic_cast<formItem*>(layer->FindFormItemByName(name, false));
        if (item)
            text = item->GetText();
        return item != nullptr;
    };
    // The fallback item may be another button, whose last pick is then taken; for any other item
    // its text is used.
    auto altValue = [btn, &resources]() -> std::wstring {
        const std::wstring alt = btn->GetProperty(BtnProp::DateTmAltDef);
        formItem* linked = alt.empty() ? nullptr : btn->FindLinkedItem(alt, *resources);
        if (!linked)
            return {};
        return dynamic_cast<fiBtn*>(linked) ? linked->GetProperty(BtnProp::LastSelected) : linked->GetText();
    };
    const std::wstring start = DateStamp::DialogStartText(btn->GetProperty(BtnProp::DestDateFull), itemText,
                                                          btn->GetProperty(BtnProp::LastSelected), altValue);
    const RECT r = EditorRect(index);
    // The dialog is given the button's rectangle in screen coordinates, so it can open beside the
    // button.
    const wxPoint corner = ClientToScreen(wxPoint(r.left, r.top));
    CDlgDateTime dlg(wxRect(corner, wxSize(r.right - r.left, r.bottom - r.top)), start,
                     btn->GetProperty(ItemProp::PromptText));
    if (dlg.DoModal(this) == 1 && dlg.IsValueValid()) {
        const double value = dlg.Value();
        // The pick is kept on the button only in a case, where the next opening can start from it.
        if (m_document && m_document->GetDocType() == entry::kCaseDocType)
            btn->SetProperty(BtnProp::LastSelected, DateStamp::LastPickedText(value));
        DateStamp::Destinations dest;
        // The order is that of the names in DateStamp::Destinations and must stay so. The eighth
        // is the time, which the calendar does not have.
        const uint16_t ids[8] = {BtnProp::DestDateFull, BtnProp::DestDateM,    BtnProp::DestDateD,
                                 BtnProp::DestDateY,    BtnProp::DestDateOth1, BtnProp::DestDateOth2,
                                 BtnProp::DestDateOth3, BtnProp::DestTime};
        for (int i = 0; i < 8; ++i)
            dest.names[i] = btn->GetProperty(ids[i]);
        WriteStamps(EntryStampPairs(DateStamp::DialogStamps(dest, value, EntryStampTargets(*this))));
    }
    EndButtonEdit(index);
    SetFocus();
}

// Adds the forms named by the button to the case. The rows are brought up to date before the
// recalculation, so that it sees the new forms, and the script is told last.
void kWndFormEntry::AddForms(fiBtn& btn)
{
    kDrawing* form = GetDrawing();
    if (!m_document || !form)
        return;
    m_document->DossekAddForms(btn.GetProperty(BtnProp::InsertForm), m_sceneId);
    if (kWrkBk* wb = m_document->GetWorkbook()) {
        UpdateFormRows(*wb, kParentResources(m_document, wb, form, &GetToolContext(), static_cast<CMsgTarget*>(this)));
        kBroadcastResources record;
        record.toolContext = &GetToolContext();
        record.document = m_document;
        record.workbook = wb;
        record.ResetParentResources();
        wb->Ntfy_Broadcast(L"RECALC", L"", record);
    }
    m_document->SetModifiedFlag(true);
    // The case's forms changed: the script's tables are rebuilt before it next runs.
    m_document->StateFlags |= CDossekDoc::kScriptRefresh;
    kDocScriptHost* host = m_document->GetScriptMgr();
    // The script is told only if it is ready, has an object and is not running; a script that is
    // busy may be the one that led here.
    if (host && m_document->EnsureScriptReady() && host->HasScriptObject() && !host->IsBusy())
        host->DispatchCaseManagementEvent();
}

// Broadcasts to the form's items to save their values under the form's name in its formset. A form
// without that name saves nothing and shows no message.
void kWndFormEntry::RememberFormValues(fiBtn& btn)
{
    kDrawing* form = GetDrawing();
    if (!form)
        return;
    const std::wstring caption = btn.GetProperty(ItemProp::Label);
    const std::wstring name = form->GetProperty(ItemProp::NameInFormset);
    if (name.empty())
        return;
    kBroadcastResources record;
    form->Ntfy_Broadcast(std::wstring(BroadcastCode::RememberSave), name, record);
    AppMessage(GlobalUtil::FormatPlaceholders(LoadResString(kStrItemsSaved), {caption}), entry::kBoxIconError);
}

// Asks before the remembered values of this form are erased. The question uses the caption of the
// remember button, so that the user reads the same words as on the form.
void kWndFormEntry::ForgetFormValues()
{
    kDrawing* form = GetDrawing();
    kLayer* layer = EntryLayer();
    if (!form)
        return;
    // The caption is the Label of the form's first remember button.
    std::wstring caption;
    if (layer)
        for (kShape* s : layer->GetShapes().Shapes())
            if (auto* b = dynamic_cast<fiBtn*>(s); b && b->GetAction() == kBtnRemember) {
                caption = b->GetProperty(ItemProp::Label);
                break;
            }
    if (AppMessage(GlobalUtil::FormatPlaceholders(LoadResString(kStrEraseSaved), {caption}),
                   entry::kBoxYesNoQuestion) != entry::kAnswerYes)
        return;
    const std::wstring name = form->GetProperty(ItemProp::NameInFormset);
    if (name.empty())
        return;
    kBroadcastResources record;
    record.document = m_document;
    form->Ntfy_Broadcast(std::wstring(BroadcastCode::ForgetMe), name, record);
    InvalidateRect(nullptr);
}

// Copies the content of one linked item into another, at the place that the button names. Without
// either item nothing happens, and a failure is shown only when the target gives a text for it.
void kWndFormEntry::InsertTextFromButton(fiBtn& btn)
{
    kDrawing* form = GetDrawing();
    if (!form)
        return;
    const kParentResources resources(m_document, GetToolContext().workbook, form, &GetToolContext(), static_cast<CMsgTarget*>(this));
    formItem* source = btn.FindLinkedItem(btn.GetProperty(BtnProp::InsertFrom), resources);
    formItem* target = btn.FindLinkedItem(btn.GetProperty(BtnProp::InsertTo), resources);
    if (!source || !target)
        return;
    std::wstring error;
    if (!target->InsertText(*source, btn.GetProperty(BtnProp::InsertAt), &GetToolContext(), error) && !error.empty())
        AppMessage(error, entry::kBoxIconError);
}

void kWndFormEntry::SetCustomImageChooser(ImageChooser chooser)
{
    CustomImageChooser() = std::move(chooser);
}

// Without an image for the tag the button goes straight to the file choice; with one it offers a
// menu to replace or delete it.
void kWndFormEntry::CustomImageButton(int index)
{
    auto* btn = dynamic_cast<fiBtn*>(ItemOf(index));
    if (!GetDrawing() || !m_document || !btn)
        return;
    // CustomImageCommand finds its button through this index, as the row commands find their
    // target.
    m_rowTarget = index;
    const std::wstring tag = GlobalUtil::ToLower(btn->GetProperty(BtnProp::ImageTag));
    if (!CustomImageOf(*m_document, tag)) {
        CustomImageCommand(kCmdBrowseCustomImage);
        EndButtonEdit(index);
        return;
    }
    std::unique_ptr<wxMenu> menu(LoadMenu(kMenuCustomImage));
    if (menu) {
        const int chosen = GetPopupMenuSelectionFromUser(*menu);
        if (chosen != wxID_NONE)
            CustomImageCommand(UINT(TemplateIdOfWindow(chosen)));
    }
    EndButtonEdit(index);
}

// Attaches a new picture for the button's tag, or removes the present one, and tells the workbook,
// so that the items showing the tag can follow.
void kWndFormEntry::CustomImageCommand(UINT command)
{
    auto* btn = dynamic_cast<fiBtn*>(ItemOf(m_rowTarget));
    kWrkBk* workbook = m_document ? m_document->GetWorkbook() : nullptr;
    if ((command != kCmdBrowseCustomImage && command != kCmdDeleteCustomImage) || !btn || !GetDrawing() ||
        !workbook)
        return;
    const std::wstring tag = GlobalUtil::ToLower(btn->GetProperty(BtnProp::ImageTag));
    const kWrkBk* previous = CustomImageOf(*m_document, tag);
    // Copied now, because removing the attachment takes the workbook that holds the text with it.
    const std::wstring previousGuid = previous ? previous->GetProperty(ItemProp::Guid) : std::wstring();
    auto announce = [&](const std::wstring& guid, const std::wstring& path) {
        kBroadcastResources record;
        record.toolContext = &GetToolContext();
        record.document = m_document;
        record.firstText = tag;
        record.secondText = path;
        workbook->Ntfy_Broadcast(std::wstring(BroadcastCode::CustomImageAttached), guid, record);
    };
    if (command == kCmdDeleteCustomImage) {
        if (previous) {
            std::wstring neighbour;
            m_document->Attachments_Remove(previousGuid, neighbour);
            announce(L"", L"");
        }
        return;
    }
    kFormGlobals& globals = FormGlobals();
    // Each tag remembers its own folder: the tag logo uses the key CustomImage_logo.
    const std::wstring folderKey = L"CustomImage_" + tag;
    std::wstring title = btn->GetProperty(ItemProp::PromptText);
    if (title.empty())
        title = LoadResString(kStrBrowseForImage);
    const std::wstring folder = globals.GetProfileString(L"Folders", folderKey, L"");
    std::wstring path;
    if (CustomImageChooser()) {
        if (!CustomImageChooser()(title, folder, path))
            return;
    } else {
        std::wstring filter = LoadResString(kStrImageFilter);
        // The filter text ends with extra bars, which the toolkit's file dialog does not accept.
        while (!filter.empty() && filter.back() == L'|')
            filter.pop_back();
        wxFileDialog dialog(this, wxString(title), wxString(folder), wxString(), wxString(filter),
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() != wxID_OK)
            return;
        path = dialog.GetPath().ToStdWstring();
    }
    // A path that does not parse changes nothing.
    kResourcePath parsed;
    if (!parsed.SetPath(path))
        return;
    std::wstring guid;
    // The new picture is added before the old one is removed, so a file that cannot be attached
    // leaves the old picture in place.
    if (m_document->Attachments_AddCustomImage(path, true, guid)) {
        if (previous) {
            std::wstring neighbour;
            m_document->Attachments_Remove(previousGuid, neighbour);
        }
        if (kWrkBk* added = m_document->Attachments().FindByGuid(guid)) {
            // The star and the tag are the name by which CustomImageOf finds the picture, so this
            // must be set before the change is announced.
            added->SetProperty(ItemProp::Name, L"*" + tag);
            announce(guid, path);
        }
    }
    globals.WriteProfileString(L"Folders", folderKey, FileUtil::GetParentPath(path));
}

void kWndFormEntry::RequestNextIssue()
{
    // The frame offers the command to its active view, which hands it to its bar.
    if (auto* frame = dynamic_cast<CMsgTarget*>(wxGetTopLevelParent(this)))
        SendCommand(frame, kCmdNextIssue);
}

// Runs the command line that another item of the form holds. Names are compared without regard to
// case, and only the first item with the name is used, whether or not its text makes a command.
void kWndFormEntry::RunCommandLine(fiBtn& btn)
{
    // The command line is the value of the item the button names (any item of the form).
    const std::wstring source = btn.GetProperty(BtnProp::ShellExecute);
    kLayer* layer = EntryLayer();
    if (source.empty() || !layer)
        return;
    for (kShape* s : layer->GetShapes().Shapes()) {
        auto* item = dynamic_cast<formItem*>(s);
        if (!item || !GlobalUtil::EqualsNoCase(item->GetName(), source))
            continue;
        EntryCommand::Launch launch;
        // Its result is not reported: a program that does not exist fails quietly (logged).
        if (EntryCommand::Prepare(item->GetText(), FileUtil::GetInstallFolder(), kAppdataPath::GetDataFolder(),
                                  launch))
            EntryCommand::Start(launch);
        return;
    }
}

void kWndFormEntry::StartGps(int index)
{
    // The slot lets one acquisition run at a time; a click while another runs does nothing. The
    // worker gives the slot back.
    if (!GetDrawing() || !GpsAcquire::Slot::Take())
        return;
    // The [GPS] settings are read here and written back when the result arrives, so the
    // worker touches no settings.
    kFormGlobals& globals = FormGlobals();
    // A missing or unreadable setting counts as 0.
    auto readInt = [&globals](const wchar_t* key) {
        return int(std::wcstol(globals.GetProfileString(L"GPS", key, L"0").c_str(), nullptr, 10));
    };
    const int staticPort = readInt(L"StaticPort"), dynaPort = readInt(L"DynaPort");
    // The thread takes copies and the shared link, not the window, because it may go on after the
    // window has gone.
    std::thread([link = m_gps, index, staticPort, dynaPort] {
        GpsAcquire::Settings settings;
        int found = 0;
        // Stands in for the settings: reading gives the two ports noted before, writing only keeps
        // the port found until the user-interface thread can store it.
        settings.read = [&](const wchar_t* key) { return std::wstring(key) == L"StaticPort" ? staticPort : dynaPort; };
        settings.write = [&](const wchar_t*, int value) { found = value; };
        const GpsAcquire::Result r = GpsAcquire::Acquire(GpsAcquire::PortTable(), settings);
        GpsAcquire::Slot::Release();
        // The port found is kept even when the window went meanwhile.
        if (found > 0 && wxTheApp)
            wxTheApp->CallAfter(
                [found] { FormGlobals().WriteProfileString(L"GPS", L"DynaPort", std::to_wstring(found)); });
        // The lock is held across the test and the post. The destructor needs the same lock, so
        // the window cannot go between the two.
        std::lock_guard<std::mutex> hold(link->lock);
        if (kWndFormEntry* wnd = link->wnd)
            wnd->CallAfter([wnd, index, r] { wnd->ApplyGps(index, r.status, r.fix.latitude, r.fix.longitude); });
    }).detach();
}

// Runs on the user-interface thread with the worker's result. Status 0 is a position; any other
// status is the number of the text that gives the reason, put in for %1 in the message.
void kWndFormEntry::ApplyGps(int index, int status, long long latitude, long long longitude)
{
    std::wstring lat, lon, grid;
    if (status == 0) {
        const std::wstring degree = LoadResString(kStrDegree);
        lat = GpsSentence::CoordinateText(latitude, true, degree);
        lon = GpsSentence::CoordinateText(longitude, false, degree);
        grid = GpsSentence::GridText(GpsSentence::Fix{latitude, longitude, 1});
    } else {
        std::wstring text = LoadResString(kStrGpsFailed);
        if (const size_t at = text.find(L"%1"); at != std::wstring::npos)
            text.replace(at, 2, LoadResString(uint32_t(status)));
        AppMessage(text, entry::kBoxIconError);
    }
    auto* btn = dynamic_cast<fiBtn*>(ItemOf(index));
    const std::wstring latName = btn ? btn->GetProperty(BtnProp::DestGpsLat) : std::wstring();
    const std::wstring lonName = btn ? btn->GetProperty(BtnProp::DestGpsLong) : std::wstring();
    const std::wstring gridName = btn ? btn->GetProperty(BtnProp::DestGpsMgrs) : std::wstring();
    // The grid reference needs only its own destination, but latitude and longitude are written
    // only when the button names both. After a failure the texts are empty, and the destinations
    // are then written with them.
    std::vector<std::pair<int, std::wstring>> writes;
    if (!gridName.empty())
        writes.emplace_back(FindEditorByName(gridName), grid);
    if (!latName.empty() && !lonName.empty()) {
        writes.emplace_back(FindEditorByName(latName), lat);
        writes.emplace_back(FindEditorByName(lonName), lon);
    }
    // Names without an editor on this form gave -1 and are taken out.
    writes.erase(std::remove_if(writes.begin(), writes.end(), [](const auto& w) { return w.first < 0; }),
                 writes.end());
    WriteStamps(writes);
}

// Opens the calendar for a date button. The control is made once and used by all date buttons;
// m_calendarEditor tells whose turn it is.
void kWndFormEntry::ShowCalendar(int index, POINT at)
{
    // A button without a rectangle on screen has nowhere to open it.
    if (const RECT r = EditorRect(index); r.right == r.left && r.bottom == r.top)
        return;
    if (!m_calendar) {
        m_calendar = new wxGenericCalendarCtrl(this, kCalendarId, wxDefaultDateTime, wxDefaultPosition,
                                               wxDefaultSize, wxCAL_SHOW_HOLIDAYS | wxBORDER_SIMPLE);
        // A click on a day writes the day; moving the selection by the month choice, the
        // year or the arrow keys does not.
        auto dayPressed = std::make_shared<bool>(false);
        m_calendar->Bind(wxEVT_LEFT_DOWN, [this, dayPressed](wxMouseEvent& e) {
            *dayPressed = m_calendar->HitTest(e.GetPosition()) == wxCAL_HITTEST_DAY;
            e.Skip();
        });
        m_calendar->Bind(wxEVT_LEFT_UP, [this, dayPressed](wxMouseEvent& e) {
            e.Skip();
            // A day is written only if the press hit a day as well, so a release that ends a drag
            // from the month bar writes nothing. The exchange clears the mark for the next click.
            if (std::exchange(*dayPressed, false))
                CallAfter([this] { OnCalendarDay(); });
        });
        m_calendar->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
            // Escape closes the calendar without writing a date.
            if (e.GetKeyCode() == WXK_ESCAPE) {
                m_calendar->Hide();
                m_calendarEditor = -1;
                SetFocus();
                return;
            }
            e.Skip();
        });
        // The calendar closes when the focus goes to a window that is not the calendar or
        // one of its parts (the month choice, the year field).
        auto focusLost = [this](wxFocusEvent& e) {
            e.Skip();
            // Asked after the event, when the toolkit knows where the focus went.
            CallAfter([this] {
                const wxWindow* focus = wxWindow::FindFocus();
                if (m_calendar && m_calendar->IsShown() && focus && focus != m_calendar &&
                    !m_calendar->IsDescendant(const_cast<wxWindow*>(focus)))
                    EndButtonEdit(m_calendarEditor);
            });
        };
        m_calendar->Bind(wxEVT_KILL_FOCUS, focusLost);
        // The month choice and the year field are windows of their own, and their loss of focus
        // does not reach the calendar.
        for (wxWindow* part : m_calendar->GetChildren())
            part->Bind(wxEVT_KILL_FOCUS, focusLost);
    }
    m_calendarEditor = index;
    const wxSize best = m_calendar->GetBestSize();
    const RECT c = GetClientRect();
    // At the point (the button's bottom-right corner); pulled left to end at the window's
    // right edge, and above the point (22 pixels clear of it) when it would pass the bottom.
    int x = at.x, y = at.y;
    // With x at 500, a width of 200 and the window ending at 640, x becomes 500 - 60 = 440, and
    // the calendar ends at the window's edge.
    if (x + best.x > c.right)
        x -= x + best.x - int(c.right);
    if (y + best.y > c.bottom)
        y -= best.y + 22;
    // The flag makes the toolkit take a position of -1 as a place, not as "keep the old value".
    m_calendar->SetSize(x, y, best.x, best.y, wxSIZE_ALLOW_MINUS_ONE);
    m_calendar->SetDate(wxDateTime::Today());
    m_calendar->Show();
    m_calendar->SetFocus();
}

// Writes the chosen day to the button's destinations. The button and the date are read first,
// since closing the calendar resets m_calendarEditor.
void kWndFormEntry::OnCalendarDay()
{
    const int index = m_calendarEditor;
    auto* btn = dynamic_cast<fiBtn*>(ItemOf(index));
    if (!btn || !m_calendar)
        return;
    const wxDateTime d = m_calendar->GetDate();
    EndButtonEdit(index);
    m_calendar->Hide();
    m_calendarEditor = -1;
    if (!d.IsValid())
        return;
    DateStamp::Destinations dest;
    const uint16_t ids[7] = {BtnProp::DestDateFull, BtnProp::DestDateM,    BtnProp::DestDateD,   BtnProp::DestDateY,
                             BtnProp::DestDateOth1, BtnProp::DestDateOth2, BtnProp::DestDateOth3};
    for (int i = 0; i < 7; ++i)
        dest.names[i] = btn->GetProperty(ids[i]);
    // The toolkit counts months from 0, the stamp code from 1.
    const double day = DateStamp::DayValue(d.GetYear(), int(d.GetMonth()) + 1, d.GetDay());
    WriteStamps(EntryStampPairs(DateStamp::CalendarStamps(dest, day, EntryStampTargets(*this))));
    SetFocus();
}

// ---- window events ---------------------------------------------------------------------

void kWndFormEntry::OnPaintScene(CDC& dc, const RECT& rect)
{
    // The base paints the form first; what follows only checks whether the controls still lie over
    // their items. They are moved after the painting, as moving windows from within it would ask
    // for more painting.
    kDrawingEditWnd::OnPaintScene(dc, rect);
    // The canvas scrolls and zooms by moving its picture: the control over the item
    // being edited follows it.
    if (m_edit && m_edit->IsShown() && m_current >= 0) {
        const RECT r = EditorRect(m_current);
        if (m_edit->GetPosition() != wxPoint(r.left - 2, r.top - 2))
            CallAfter([this] { RefreshEditors(); });
    }
    if (ButtonsOutOfPlace())
        CallAfter([this] { RepositionButtons(); });
    if ((m_checkHolder && m_checkHolder->Editor()) || (m_viewButton && m_viewButton->Editor()))
        CallAfter([this] { PlaceFocusControl(); });
    // The check box being edited: its holder's focus mark.
    if (m_checkHolder)
        m_checkHolder->PaintMark(dc);
}

void kWndFormEntry::OnLButtonDown(uint32_t flags, POINT p)
{
    (void)flags;
    // Taking the focus to the window first lets an edit that is open notice that it is being left.
    SetFocus();
    const int index = EditorAt(p);
    if (index < 0) {
        EndEditing();
        if (ItemsTakeMouse())
            kDrawingEditWnd::OnLButtonDown(flags, p);
        return;
    }
    const EditKind kind = KindOf(index);
    if (kind != EditKind::None && !CanTakeFocus(index)) {
        // An item that cannot be edited takes the click as the drawing's.
        EndEditing();
        if (ItemsTakeMouse())
            kDrawingEditWnd::OnLButtonDown(flags, p);
        return;
    }
    // The item can take the focus, as tested above, so ActivateEditor finds it at the first step
    // and does not go on to another.
    switch (kind) {
    case EditKind::Text:
    case EditKind::Combo:
    case EditKind::ImagePort:
    case EditKind::Viewport: ActivateEditor(index, true, &p); break;
    case EditKind::Check:
        // The box becomes the current item before it changes, so the keys go on from it
        // afterwards.
        ActivateEditor(index, true);
        ToggleCheck(index);
        break;
    default: EndEditing(); break;
    }
}

// Forms with a layer of this name have items that react to the mouse themselves; on other forms
// clicks beside the entry items end here.
bool kWndFormEntry::ItemsTakeMouse()
{
    kDrawing* form = GetDrawing();
    return form && form->FindLayer(L"Form Entry");
}

// The release of a press that went to the items goes to them too.
void kWndFormEntry::OnLButtonUp(uint32_t flags, POINT p)
{
    if (ItemsTakeMouse())
        RouteLeftRelease(flags, p);
}

void kWndFormEntry::OnLButtonDblClk(uint32_t flags, POINT p)
{
    // On an entry item the second press counts as another single one, so a quick double click on a
    // check box changes it twice.
    if (EditorAt(p) >= 0) {
        OnLButtonDown(flags, p);
        return;
    }
    SetFocus();
    EndEditing();
    if (ItemsTakeMouse())
        kDrawingEditWnd::OnLButtonDblClk(flags, p);
}

// A right release outside the entry elements goes to the items; the menu an item asks
// for is shown at the pointer and its choice comes back as a command for that item.
void kWndFormEntry::OnRButtonUp(uint32_t flags, POINT p)
{
    if (EditorAt(p) < 0 && ItemsTakeMouse())
        kDrawingEditWnd::OnRButtonUp(flags, p);
}

void kWndFormEntry::OnMouseMove(uint32_t, POINT p)
{
    const int index = EditorAt(p);
    feItem* e = GetEditor(index);
    // Read-only items and items showing another item's value keep the arrow.
    const formItem* item = ItemOf(index);
    const bool editable = item && !EntryIsReadOnly(item) && item->GetProperty(ItemProp::LinkItem).empty();
    // An item that cannot be edited, or no item at all, gives the plain arrow; otherwise the
    // editor names its own cursor.
    const uintptr_t cursor = e && editable ? e->GetCursor() : FeCursor::None;
    SetCursor(cursor == FeCursor::IBeam ? wxCursor(wxCURSOR_IBEAM)
                                         : cursor == FeCursor::Hand ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
}

// Scrolls by an eighth of the window's height, but not past the end of the form. In a window 800
// high a step is 100; with the form ending at 860 only 60 are scrolled. A pointer outside the
// window scrolls nothing.
void kWndFormEntry::OnMouseWheel(uint32_t, int delta, POINT p)
{
    kDrawing* form = GetDrawing();
    const RECT c = GetClientRect();
    if (!form || p.x < c.left || p.y < c.top || p.x >= c.right || p.y >= c.bottom)
        return;
    const WorldRect b = form->GetBounds();
    SDC& dc = GetSDC();
    const int height = int(c.bottom - c.top);
    if (delta <= 0) {
        const int formBottom = std::max(dc.WorldToDeviceY(b.bottom), dc.WorldToDeviceY(b.top));
        if (formBottom > c.bottom)
            ScrollBy(0, std::max(-height / 8, int(c.bottom) - formBottom));
    } else {
        const int formTop = std::min(dc.WorldToDeviceY(b.bottom), dc.WorldToDeviceY(b.top));
        if (formTop < 0)
            ScrollBy(0, std::min(-formTop, height / 8));
    }
    UpdateScrollBars();
}

// Keys that arrive while the window itself has the focus. The key hook in the constructor calls
// this too and passes Shift as bit 0 of the flags.
void kWndFormEntry::OnKeyDown(uint32_t vk, uint32_t repeat, uint32_t flags)
{
    const bool shift = (flags & 1) != 0 || wxGetKeyState(WXK_SHIFT);
    if (vk == 9) {  // Tab
        MoveFocus(shift);
        return;
    }
    // The Delete key with no element being edited goes to the item the pointer chose.
    if (vk == 46 && m_current < 0 && ItemsTakeMouse())
        kDrawingEditWnd::OnKeyDown(vk, repeat, flags);
}

// Characters typed while the window itself has the focus go nowhere.
void kWndFormEntry::OnChar(uint32_t, uint32_t, uint32_t) {}

// Follows a new window size. A real change also closes the calendar, through RepositionEditors; a
// repeated event with the same size only puts the controls back in place.
void kWndFormEntry::OnSizeChanged(int cx, int cy)
{
    kDrawingEditWnd::OnSizeChanged(cx, cy);
    // A size event that changes no size moves nothing.
    const bool resized = cx != m_clientSize.cx || cy != m_clientSize.cy;
    m_clientSize = SIZE{cx, cy};
    if (resized)
        RepositionEditors();
    else
        RefreshEditors();
}

// The area that can be scrolled, in world units with y negated, so that both ranges grow in the
// direction of scrolling. False without a form or with an empty one.
bool kWndFormEntry::ScrollRanges(view::ScrollRange& h, view::ScrollRange& v) const
{
    const WorldRect& b = GetBoundsShown();
    if (!GetDrawing() || (b.right <= b.left && b.top <= b.bottom))
        return false;
    const int64_t m = GetDrawing()->GetScale().TwipsToLu(360);
    h = {int64_t(b.left) - m, int64_t(b.right) + m};
    // A page from 0 down to -15840 with a margin of 360 gives the range -360 to 16200.
    v = {-int64_t(b.top) - m, -int64_t(b.bottom) + m};
    return true;
}

// Pixels to move the picture for one step of a scroll bar: negative when scrolling on, positive
// when scrolling back, and 0 at the end of the range or without a usable zoom.
int kWndFormEntry::ScrollStep(bool vertical, bool page, bool forward) const
{
    const SDC& dc = GetSDC();
    const double r = dc.GetWorldPerPixel();
    view::ScrollRange h, v;
    if (!(r > 0) || !ScrollRanges(h, v))
        return 0;
    const RECT c = GetClientRect();
    // Scroll units: world x, and world y negated.
    const int64_t low = vertical ? -int64_t(dc.DeviceToWorldY(c.top)) : dc.DeviceToWorldX(c.left);
    const int64_t high = vertical ? -int64_t(dc.DeviceToWorldY(c.bottom)) : dc.DeviceToWorldX(c.right);
    const view::ScrollRange& range = vertical ? v : h;
    // A page step is the visible length turned into pixels, a line step 10 pixels.
    const int64_t step = page ? std::llround(double(std::llabs(high - low)) / r) : 10;
    // The step ends where the range does. With the range up to 16200, the window showing up to
    // 16000 and 20 units to a pixel, only 200 / 20 = 10 pixels are left, and a page step of 600 is
    // cut to that.
    if (forward)
        return high < range.high ? -int(std::min<int64_t>(step, int64_t(std::ceil((range.high - high) / r)))) : 0;
    return low > range.low ? int(std::min<int64_t>(step, int64_t(std::ceil((low - range.low) / r)))) : 0;
}

// Keeps the open controls over their item while the form scrolls. An edit that would reach beyond
// the window's top or bottom is ended, and so committed, instead of being left half hidden.
void kWndFormEntry::OnViewScrolled(int, int)
{
    PlaceFocusControl();
    const EditKind kind = KindOf(m_current);
    if ((kind != EditKind::Text && kind != EditKind::Combo) || !m_edit || !m_edit->IsShown())
        return;
    const RECT r = EditorRect(m_current);
    const RECT c = GetClientRect();
    const int top = int(r.top) - 2, bottom = top + m_edit->GetSize().y;
    if (top < int(c.top) || bottom > int(c.bottom)) {
        EndEditing();
        return;
    }
    PlaceEditControl();
    if (IsDropDownShown())
        PlaceDropDown();
}

// Zoom commands on the two metadata forms. True means that the command is dealt with; false leaves
// it to the usual zoom.
bool kWndFormEntry::MetadataZoom(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    constexpr UINT kCmdZoomOut = 33420, kCmdZoomFit = 33422;
    constexpr int kImageWndId = 4116;
    kDrawing* form = GetDrawing();
    if ((id != kCmdZoomIn && id != kCmdZoomOut && id != kCmdZoomFit) || !form)
        return false;
    const bool attachment = form->GetName() == L"Attachment Metadata";
    const bool image = form->GetName() == L"Image Metadata";
    if (!attachment && !image)
        return false;
    if (code == CN_UPDATE_COMMAND_UI && !info) {
        // Only the attachment form refuses to zoom in and out.
        if (!attachment || id == kCmdZoomFit)
            return false;
        if (auto* ui = static_cast<CCmdUI*>(extra))
            ui->Enable(false);
        return true;
    }
    // A query whether the command can be handled comes with info and is answered yes without
    // running anything.
    if (code != CN_COMMAND || info || extra)
        return code == CN_COMMAND && info;
    // This form always shows at full width: zooming to fit does that, and the other two commands
    // are taken without effect.
    if (attachment) {
        if (id == kCmdZoomFit)
            OnZoomWidth();
        return true;
    }
    // The image shown with the form zooms instead: the window 4116 beside this one, never
    // this window or one that holds it.
    std::function<wxWindow*(wxWindow*)> find = [&](wxWindow* w) -> wxWindow* {
        for (wxWindow* child : w->GetChildren()) {
            if (child == this)
                continue;
            if (child->GetId() == kImageWndId && !child->IsDescendant(this))
                return child;
            if (wxWindow* found = find(child))
                return found;
        }
        return nullptr;
    };
    // Searches from the parent down through all levels, so the image may lie in another pane
    // beside the form. Without one, the command still counts as handled.
    if (wxWindow* parent = GetParent())
        if (auto* target = dynamic_cast<CMsgTarget*>(find(parent)))
            SendCommand(target, id);
    return true;
}

// Copy, cut and paste for the field being edited. It works on the shared edit control, so check
// boxes, images and views count as no field.
bool kWndFormEntry::EditCommand(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    constexpr UINT kCmdCopy = 57634, kCmdCut = 57635, kCmdPaste = 57637;
    const EditKind kind = KindOf(m_current);
    if (id != kCmdCopy && id != kCmdCut && id != kCmdPaste)
        return false;
    if (!m_edit || !m_edit->IsShown() || (kind != EditKind::Text && kind != EditKind::Combo)) {
        // Without a field being edited they are nobody's: never the form's own items
        // (a selected image would be cut out of the form).
        if (code == CN_UPDATE_COMMAND_UI && !info)
            if (auto* ui = static_cast<CCmdUI*>(extra))
                ui->Enable(false);
        return code == CN_UPDATE_COMMAND_UI ? !info : code == CN_COMMAND;
    }
    if (code == CN_UPDATE_COMMAND_UI && !info) {
        long from = 0, to = 0;
        m_edit->GetSelection(&from, &to);
        // Copy and cut need a selection; for paste the clipboard and the item's own ban decide
        // instead.
        bool enable = from < to;
        // The clipboard as last heard: asking it runs a nested loop on every update pass.
        if (id == kCmdPaste) {
            const formItem* item = ItemOf(m_current);
            enable = !(item && item->HasItemFlag(ItemFlag::PreventPaste)) &&
                     (ClipboardWatch::Offers(wxDF_UNICODETEXT) || ClipboardWatch::Offers(wxDF_TEXT));
        }
        if (auto* ui = static_cast<CCmdUI*>(extra))
            ui->Enable(enable);
        return true;
    }
    if (code != CN_COMMAND || info)
        return code == CN_COMMAND;
    if (id == kCmdCopy)
        m_edit->Copy();
    else if (id == kCmdCut)
        m_edit->Cut();
    else
        m_edit->Paste();
    return true;
}

// Routes menu and toolbar commands. The window's own cases come before the drawing's, and false
// sends a command on to the document or the frame. With CN_UPDATE_COMMAND_UI only the state of the
// entry is asked, and with info only whether there is a handler; neither may run anything.
bool kWndFormEntry::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    // Undo and redo end the edit first; saving and the briefing take the value being typed
    // as final and leave the edit open.
    constexpr UINT kCmdUndo = 57643, kCmdRedo = 57644, kCmdSave = 57603, kCmdSaveAs = 57604, kCmdBriefing = 40049;
    constexpr UINT kItemMenuFirst = 36001, kItemMenuLast = 36006;
    // The next validation issue is the view's; the drawing would take the focus first.
    if (id == kCmdNextIssue)
        return false;
    if (MetadataZoom(id, code, extra, info))
        return true;
    // Lasso Zoom is the diagram windows' tool: its button stays as the frame shows it,
    // and a form does not run it.
    if (id == kCmdLassoZoom)
        return code == CN_UPDATE_COMMAND_UI && !info;
    if (id == kCmdZoomThreeQuarterWidth || id == kCmdZoomHalfWidth) {
        if (code == CN_UPDATE_COMMAND_UI && !info) {
            if (auto* ui = static_cast<CCmdUI*>(extra))
                ui->Enable(true);
            return true;
        }
        if (code != CN_COMMAND || extra)
            return false;
        if (!info)
            ZoomToFraction(id);
        return true;
    }
    // Row commands go to the editor that last asked for one. Before any button has set a target
    // they pass on to the tests below.
    if (((id >= kDynRowFirst && id <= kDynRowLast) || (id >= kRowFirst && id <= kRowLast)) && m_rowTarget >= 0) {
        if (code == 0 && !info)
            ExecRowCommand(m_rowTarget, id);
        return true;
    }
    // The entries of an item's own menu (Align, Remove) are offered whenever the menu
    // shows; the choice goes to the item that asked for the menu.
    if (id >= kItemMenuFirst && id <= kItemMenuLast) {
        if (code == CN_UPDATE_COMMAND_UI && !info) {
            if (auto* ui = static_cast<CCmdUI*>(extra))
                ui->Enable(GetDrawing() != nullptr);
            return true;
        }
        if (code == CN_COMMAND && info)
            return true;
        if (code != CN_COMMAND || extra)
            return false;
        RunToolCommand(id);
        return true;
    }
    if (EditCommand(id, code, extra, info))
        return true;
    // The typed value becomes part of the form before the undo runs; otherwise the open edit would
    // send it afterwards, on top of the undone state.
    if (code == 0 && !info && (id == kCmdUndo || id == kCmdRedo))
        EndEditing();
    // The document and the frame run them; the drawing would take the focus from the edit.
    if (id == kCmdSave || id == kCmdSaveAs || id == kCmdBriefing) {
        // Sends the value, so that the file contains it, and returns false for the document or the
        // frame to do the saving.
        if (code == 0 && !info)
            CommitCurrent();
        return false;
    }
    const bool handled = kDrawingEditWnd::OnCmdMsg(id, code, extra, info);
    // An undo can change any part of the form, so all of it is painted again.
    if (handled && code == 0 && !info && (id == kCmdUndo || id == kCmdRedo))
        InvalidateRect(nullptr);
    // After the drawing has zoomed, the controls over the items take the new size and place.
    if (handled && code == 0 && !info && !extra && id >= kCmdZoomIn && id <= kCmdZoom100)
        RepositionEditors();
    if (handled && code == 0 && !info && !extra && id == kCmdZoomWidth)
        RememberZoomCommand(id);
    return handled;
}

} // namespace ui
