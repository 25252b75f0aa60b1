/*
 * Gives items that are only painted on the form a real keyboard focus, through hidden child
 * windows laid over them. An editor binds a control with BeginEdit; keys and clicks then become
 * posted messages carrying the editor index and pointer, or direct calls on the form window such
 * as ToggleCheck. Losing the focus only reports the end of editing and clears the active flag,
 * while EndEdit drops the binding and hides the control. The view button also asks the top-level
 * frame to open what its item links to and falls back to the window's callback.
 */
#include "ui/formentry/form_ctrl_focus.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/toplevel.h>

#include "core/json_util.h"
#include "drawing/drawing.h"
#include "forms/fe_item.h"
#include "forms/fi_cbox.h"
#include "forms/fi_dr_view.h"
#include "forms/fi_rich_text.h"
#include "forms/form_item.h"
#include "platform/cmd/msg_target.h"
#include "platform/gdi/gdi_defs.h"
#include "platform/gdi/gdi_objects.h"
#include "ui/formentry/form_entry_wnd.h"

namespace ui {

namespace {

constexpr UINT kCmdNextIssue = 40047;
constexpr UINT kMsgActivateByJson = 1748;
constexpr int kKindDiagramView = 16, kKindRichText = 32;

bool IsArrowKey(int key) { return key == WXK_LEFT || key == WXK_RIGHT || key == WXK_UP || key == WXK_DOWN; }

} // namespace

// ---- shared ----------------------------------------------------------------------------

bool kFormCtrlFocus::CreateHidden(kWndFormEntry* parent, int id, const wxString& name)
{
    // Hidden until an editor binds it; it draws nothing, so the form shows through.
    Hide();
    if (!parent || !wxWindow::Create(parent, id, wxPoint(0, 0), wxSize(25, 25),
                                     wxBORDER_NONE | wxWANTS_CHARS, name))
        return false;
    // Set only once the window exists. Post, EndEdit and OnFocusLost test it, so a control that
    // failed to create sends nothing.
    m_wnd = parent;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetCursor(wxCursor(wxCURSOR_HAND));
    // The paint DC has to be constructed even with nothing to draw: on Windows it validates the
    // region, and without it the paint event would keep coming back.
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { wxPaintDC dc(this); });
    Bind(wxEVT_KILL_FOCUS, &kFormCtrlFocus::OnFocusLost, this);
    // The wheel scrolls the form.
    Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
        // The position goes through screen coordinates into the form's own: with the control at
        // (100, 40), a wheel turn at (5, 5) reaches the form as (105, 45). The original event is
        // not skipped, so the turn is handled once.
        wxMouseEvent copy(e);
        copy.SetEventObject(m_wnd);
        copy.SetPosition(m_wnd->ScreenToClient(ClientToScreen(e.GetPosition())));
        m_wnd->GetEventHandler()->ProcessEvent(copy);
    });
    return true;
}

void kFormCtrlFocus::BeginEdit(feItem* editor, int index, const RECT& rect)
{
    m_editor = editor;
    m_index = index;
    // An empty or inverted rect still gives a 1 by 1 window, which can hold the focus.
    SetSize(int(rect.left), int(rect.top), std::max(1, int(rect.right - rect.left)),
            std::max(1, int(rect.bottom - rect.top)));
    Show();
    SetFocus();
    m_active = true;
}

void kFormCtrlFocus::EndEdit()
{
    // Cleared before the focus moves; otherwise OnFocusLost would post kMsgEditEnded for an edit
    // the caller is already ending.
    m_active = false;
    if (HasFocus() && m_wnd)
        m_wnd->SetFocus();
    Hide();
    m_editor = nullptr;
    m_index = -1;
}

// Index and editor are taken at the time of posting. EndEdit or another BeginEdit may have changed
// the binding by the time the message is handled, and the pointer carries no ownership.
void kFormCtrlFocus::Post(UINT msg) const
{
    if (m_wnd)
        PostMsg(m_wnd->GetSafeHandle(), msg, WPARAM(m_index), LPARAM(m_editor));
}

void kFormCtrlFocus::PostTabStep(const wxKeyEvent& e)
{
    Refresh();
    Post(e.ShiftDown() ? kMsgPrevious : kMsgNext);
}

void kFormCtrlFocus::RequestNextIssue()
{
    // Without a top-level window that is a CMsgTarget the request is dropped.
    if (auto* frame = dynamic_cast<CMsgTarget*>(wxGetTopLevelParent(this)))
        SendCommand(frame, kCmdNextIssue);
}

void kFormCtrlFocus::OnFocusLost(wxFocusEvent& e)
{
    // The toolkit needs to see focus events too, so this is skipped before any early return.
    e.Skip();
    // A late notice of a focus the control holds again is not a loss.
    if (!m_active || wxWindow::FindFocus() == this)
        return;
    // The margin of 4 covers the mark PaintMark draws 3 pixels outside the item; a smaller one
    // would leave its outline behind.
    if (m_wnd)
        m_wnd->RefreshRect(GetRect().Inflate(4));
    // The binding is still in place, so the message names the editor that lost the focus. Clearing
    // m_active afterwards keeps a second loss silent.
    Post(kMsgEditEnded);
    m_active = false;
}

// ---- check-box focus holder ------------------------------------------------------------

bool kFormCtrlCheckbox::Create(kWndFormEntry* parent)
{
    if (!CreateHidden(parent, kId, kClassName))
        return false;
    Bind(wxEVT_LEFT_DOWN, &kFormCtrlCheckbox::OnLeftDown, this);
    // The second press of a quick pair arrives as a double click, so without this binding every
    // other fast click would not toggle.
    Bind(wxEVT_LEFT_DCLICK, &kFormCtrlCheckbox::OnLeftDown, this);
    Bind(wxEVT_KEY_DOWN, &kFormCtrlCheckbox::OnKey, this);
    return true;
}

void kFormCtrlCheckbox::OnLeftDown(wxMouseEvent& e)
{
    SetFocus();
    if (Editor() && Wnd())
        Wnd()->ToggleCheck(EditorIndex());
    e.Skip();
}

void kFormCtrlCheckbox::OnKey(wxKeyEvent& e)
{
    if (!Editor()) {
        e.Skip();
        return;
    }
    switch (e.GetKeyCode()) {
    case WXK_TAB:
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: PostTabStep(e); return;
    case WXK_SPACE:
        if (Wnd())
            Wnd()->ToggleCheck(EditorIndex());
        return;
    case WXK_LEFT: Post(kMsgPrevious); return;
    case WXK_RIGHT: Post(kMsgNext); return;
    case WXK_UP: Post(kMsgUp); return;
    case WXK_DOWN: Post(kMsgDown); return;
    // Unlike the keys above, F6 breaks out of the switch and is also passed on.
    case WXK_F6: RequestNextIssue(); break;
    default: break;
    }
    e.Skip();
}

void kFormCtrlCheckbox::PaintMark(CDC& dc)
{
    kWndFormEntry* wnd = Wnd();
    if (!Editor() || !IsShown() || !wnd)
        return;
    // The box on the active background, then a blue line 3 pixels off the item.
    if (auto* box = dynamic_cast<fiCBox*>(wnd->ItemOf(EditorIndex())))
        box->PaintInPlace(wnd->GetSDC());
    // For an item at 100, 50, 120, 70 the rectangle runs from 97, 47 to 123, 73. GDI leaves out
    // the right and bottom edge, so the last line falls on 122 and 72, the same 3 pixels off.
    const RECT r = wnd->EditorRect(EditorIndex());
    // In pixels: the context maps world units while the scene is drawn.
    const int saved = dc.SaveDC();
    dc.SetMapMode(MM_TEXT);
    dc.SetViewportOrg(0, 0);
    dc.SetWindowOrg(0, 0);
    CPen pen(PS_SOLID, 1, RGB(0, 0, 255));
    CPen* oldPen = dc.SelectObject(&pen);
    // A hollow interior keeps the box painted just before visible.
    dc.SelectStockObject(NULL_BRUSH);
    dc.Rectangle(r.left - 3, r.top - 3, r.right + 3, r.bottom + 3);
    // The pen must leave the context before its destructor runs; RestoreDC then brings back the
    // mapping and the brush.
    dc.SelectObject(oldPen);
    dc.RestoreDC(saved);
}

// ---- view button -----------------------------------------------------------------------

bool kFormCtrlTranspBtn::Create(kWndFormEntry* parent)
{
    if (!CreateHidden(parent, kId, "button"))
        return false;
    Bind(wxEVT_LEFT_DOWN, &kFormCtrlTranspBtn::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &kFormCtrlTranspBtn::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &kFormCtrlTranspBtn::OnLeftUp, this);
    // wxWidgets requires a window that captures the mouse to handle losing it. The press is
    // forgotten, so a later release opens nothing.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_down = false; });
    Bind(wxEVT_KEY_DOWN, &kFormCtrlTranspBtn::OnKey, this);
    return true;
}

void kFormCtrlTranspBtn::OnLeftDown(wxMouseEvent&)
{
    SetFocus();
    m_down = true;
    if (!HasCapture())
        CaptureMouse();
}

// Opens only when the press began here and the release is inside; dragging off the item cancels
// it.
void kFormCtrlTranspBtn::OnLeftUp(wxMouseEvent& e)
{
    const bool wasDown = m_down;
    m_down = false;
    if (HasCapture())
        ReleaseMouse();
    if (wasDown && GetClientRect().Contains(e.GetPosition()))
        Open();
}

void kFormCtrlTranspBtn::OnKey(wxKeyEvent& e)
{
    // The arrows would move the toolkit's focus off the item.
    if (IsArrowKey(e.GetKeyCode()))
        return;
    if (Editor()) {
        switch (e.GetKeyCode()) {
        case WXK_TAB:
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER: PostTabStep(e); return;
        case WXK_SPACE: Open(); return;
        case WXK_F6: RequestNextIssue(); break;
        default: break;
        }
    }
    e.Skip();
}

void kFormCtrlTranspBtn::Open()
{
    kWndFormEntry* wnd = Wnd();
    const int index = EditorIndex();
    if (wnd && Editor() && !OpenLinkedView() && wnd->onOpenViewport)
        wnd->onOpenViewport(index);
}

bool kFormCtrlTranspBtn::OpenLinkedView()
{
    kWndFormEntry* wnd = Wnd();
    kDrawing* form = wnd ? wnd->GetDrawing() : nullptr;
    formItem* item = wnd && Editor() ? wnd->ItemOf(EditorIndex()) : nullptr;
    if (!form || !item || !wnd->GetParent())
        return false;
    JsonUtil::NamedValues values{{L"parentName", form->GetName()}, {L"parentID", std::to_wstring(form->GetId())}};
    int kind = 0;
    if (auto* view = dynamic_cast<fiDrView*>(item)) {
        const std::shared_ptr<kParentResources> resources = kParentResources::MakeChild(&wnd->GetToolContext());
        // The scene is used only inside this block, while the local resources object is still
        // alive.
        kDrawing* scene = resources ? view->Qry_LinkedScene(*resources, false) : nullptr;
        if (!scene)
            return false;
        values.push_back({L"objectName", scene->GetName()});
        values.push_back({L"objectID", std::to_wstring(scene->GetId())});
        values.push_back({L"viewKey", int32_t(view->GetPropertyInt(DrViewProp::ViewKey))});
        kind = kKindDiagramView;
    } else if (dynamic_cast<fiRichText*>(item)) {
        values.push_back({L"objectName", item->GetProperty(ItemProp::Name)});
        values.push_back({L"objectID", std::to_wstring(item->GetId())});
        kind = kKindRichText;
    } else {
        return false;
    }
    auto* frame = dynamic_cast<CMsgTarget*>(wxGetTopLevelParent(wnd->GetParent()));
    if (!frame)
        return false;
    // The payload's ownership goes to the message. The kind in wparam tells the two sorts of
    // object apart; only a diagram view adds a viewKey.
    return PostMsg(frame->GetSafeHandle(), kMsgActivateByJson, WPARAM(kind),
                   std::make_unique<ValuePayload<std::wstring>>(JsonUtil::NamedValuesToJson(values)));
}

} // namespace ui
