/*
 * Lays a real button over a button item of the form and turns clicks into messages posted to the
 * form window. The action number selects the check behaviour, icon, caption and message through
 * IconBtnStyleOf. Attach builds the button from its editor, Create makes the window and binds the
 * handlers, and Reposition fits font, icon and size to the item's current rectangle, so it has to
 * run again when that rectangle changes. Mouse and Space both end in Click, while OnPaint draws
 * from the hot, down, checked and focused flags that the handlers set before calling Refresh.
 */
#include "ui/formentry/form_ctrl_icon_btn.h"

#include <algorithm>
#include <map>
#include <tuple>

#include <wx/dcbuffer.h>
#include <wx/iconbndl.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include "core/display_metrics.h"
#include "forms/fi_btn.h"
#include "forms/form_item.h"
#include "ui/base/icons.h"
#include "ui/formentry/form_entry_wnd.h"

namespace ui {

namespace {

constexpr int kIconDefault = 3000, kIconRowMenu = 3001;

// The icon of a group at a size; the group's first image for a size of 0.
wxBitmap LoadIconAt(int resource, int width, int height)
{
    // Misses are stored as well: a size the group lacks leaves an empty bitmap here and is not
    // looked up again. The map has no lock, so calls belong on one thread.
    static std::map<std::tuple<int, int, int>, wxBitmap> cache;
    const auto key = std::make_tuple(resource, width, height);
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    wxBitmap found;
    const wxIconBundle icons = LoadIconBundle(resource);
    for (size_t i = 0; i < icons.GetIconCount(); ++i) {
        const wxIcon icon = icons.GetIconByIndex(i);
        // Both sides must match exactly, as nothing is scaled. Callers have to test the result
        // with IsOk.
        if (width == 0 || (icon.GetWidth() == width && icon.GetHeight() == height)) {
            found = wxBitmap(icon);
            break;
        }
    }
    cache[key] = found;
    return found;
}

// A missing window or item counts as not read-only.
bool ItemIsReadOnly(kWndFormEntry* wnd, int index)
{
    const formItem* item = wnd ? wnd->ItemOf(index) : nullptr;
    return item && item->HasItemFlag(ItemFlag::ReadOnly);
}

} // namespace

IconBtnStyle IconBtnStyleOf(int action)
{
    // action: check style, icon, caption, message posted on click.
    struct Row {
        int action;
        bool check;
        int icon;
        bool caption;
        UINT message;
    };
    // An icon of 0 means no icon, and a message of 0 means that Click posts no message of the
    // action's own, as for action 2. Each action has a single row, since the search stops at the
    // first match.
    static constexpr Row rows[] = {
        {1, true, 3048, false, 1784},  {2, false, 3049, false, 0},     {3, false, 3051, false, 1788},
        {4, false, 0, true, 1789},     {5, false, 0, true, 1790},      {6, false, kIconRowMenu, false, 1793},
        {7, false, kIconRowMenu, false, 1796}, {8, false, 0, true, 1791}, {9, false, 0, true, 1792},
        {10, false, 3055, false, 1785}, {11, true, 3048, false, 1786}, {12, true, kIconRowMenu, false, 1797},
        {13, false, 0, true, 1798},    {14, false, 0, true, 1799},     {15, false, 3057, true, 1801},
        {16, false, 3058, true, 1803}, {17, false, 0, true, 1802},     {18, false, 0, true, 1804},
        {19, false, 0, true, 1805},    {20, false, 0, true, kFormCtrlIconBtn::kMsgClickEvent},
    };
    IconBtnStyle s;
    // Stays in force for an action that has no row below.
    s.icon = kIconDefault;
    for (const Row& r : rows)
        if (r.action == action) {
            s.checkStyle = r.check;
            s.icon = r.icon;
            s.caption = r.caption;
            s.message = r.message;
            break;
        }
    // The message of action 20 is already kMsgClickEvent, so a following click event would report
    // the same click twice. Action 3 sends just its own message.
    s.thenClick = action != 20 && action != 3;
    return s;
}

// False leaves icon untouched, and Reposition then keeps the image set in Create and uses the
// item's full size.
bool PickIcon(int action, int height, PickedIcon& icon)
{
    struct Size {
        int width, height;
    };
    static constexpr Size wide[] = {{10, 8}, {16, 12}, {19, 16}};
    static constexpr Size square[] = {{8, 8}, {12, 12}, {16, 16}};
    int resource = 0;
    switch (action) {
    case 1:
    case 11: resource = 3048; break;
    case 2: resource = 3049; break;
    case 10: resource = 3055; break;
    case 15: resource = 3057; break;
    case 16: resource = 3058; break;
    default: return false;
    }
    const Size* sizes = action == 2 ? square : wide;
    // The largest size that leaves 8 pixels of the height free wins: a height of 24 gives 19 by
    // 16, a height of 20 gives 16 by 12. At a height of 10 none fits and the smallest is used
    // anyway.
    Size chosen = sizes[0];
    for (int i = 0; i < 3; ++i)
        if (sizes[i].height <= height - 8)
            chosen = sizes[i];
    icon = PickedIcon{resource, chosen.width, chosen.height};
    return true;
}

int InterfaceFontPixels(int points)
{
    const int dpi = GetDisplayLogPixelsY();
    // Adding 36, half of 72, rounds to the nearest pixel: at 96 dpi, 11 points give 1092 / 72 = 15
    // pixels and 8 points give 804 / 72 = 11.
    return (points * dpi + 36) / 72;
}

int PickButtonFontPoints(int height)
{
    // At 96 dpi a height of 22 leaves 16, so 11 points (15 pixels) fit; a height of 20 leaves 14,
    // so 8 points are taken; a height of 16 leaves 10 and falls through to 6, which is not
    // measured.
    const int room = height - 6;
    for (int points : {11, 8})
        if (InterfaceFontPixels(points) < room)
            return points;
    return 6;
}

wxFont PickButtonFont(const RECT& rect)
{
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // Callers test IsOk as well and keep the font they have.
    if (!font.IsOk())
        return font;
    font.SetWeight(wxFONTWEIGHT_NORMAL);
    font.SetPixelSize(wxSize(0, InterfaceFontPixels(PickButtonFontPoints(int(rect.bottom - rect.top)))));
    return font;
}

wxColour HotColourOf(const wxColour& face)
{
    // The channel nearest to 255 limits the raise for all three, so none overflows and the tint is
    // kept: (200, 210, 240) is raised by 15 to (215, 225, 255). A white face stays as it is.
    int raise = 30;
    for (int c : {int(face.Red()), int(face.Green()), int(face.Blue())})
        raise = std::min(raise, 255 - c);
    return wxColour(face.Red() + raise, face.Green() + raise, face.Blue() + raise);
}

// ---- the button ----------------------------------------------------------------------------

kFormCtrlIconBtn::kFormCtrlIconBtn(const std::wstring& caption, const std::wstring& image,
                                   const std::wstring& toolTip, int action, int editorIndex)
    : m_caption(caption), m_image(image), m_toolTip(toolTip), m_action(action), m_index(editorIndex),
      m_style(IconBtnStyleOf(action))
{
}

bool kFormCtrlIconBtn::Create(const RECT& rect, kWndFormEntry* parent, int id, bool readOnly)
{
    const int width = int(rect.right - rect.left), height = int(rect.bottom - rect.top);
    if (!parent || !wxWindow::Create(parent, id, wxPoint(rect.left, rect.top), wxSize(width, height),
                                     wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE | wxCLIP_SIBLINGS))
        return false;
    m_wnd = parent;
    m_itemRect = rect;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // A wide button shows its caption beside the icon; the actions that have one, below it.
    const bool wide = !m_caption.empty() && width > 2 * height;
    // Strictly more than twice the height: 41 by 20 is wide, 40 by 20 is not. This is decided
    // once, here; Reposition does not work it out again.
    m_beside = wide;
    m_shownCaption = (m_style.caption || wide) ? wxString(m_caption) : wxString();
    if (const wxFont font = PickButtonFont(rect); font.IsOk())
        SetFont(font);
    // A first image to show until Reposition finds one that suits the height.
    if (m_style.icon)
        SetIcon(m_style.icon, LoadIconAt(m_style.icon, 0, 0));
    m_hotColour = HotColourOf(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    Enable(!readOnly);
    Bind(wxEVT_PAINT, &kFormCtrlIconBtn::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &kFormCtrlIconBtn::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &kFormCtrlIconBtn::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &kFormCtrlIconBtn::OnLeftUp, this);
    Bind(wxEVT_MOTION, &kFormCtrlIconBtn::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &kFormCtrlIconBtn::OnLeave, this);
    Bind(wxEVT_KEY_DOWN, &kFormCtrlIconBtn::OnKey, this);
    // Losing the capture means no release will come, so the press is dropped here; otherwise the
    // button would go on looking held.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        m_down = false;
        Refresh();
    });
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        m_focused = true;
        Refresh();
        e.Skip();
    });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        m_focused = false;
        Refresh();
        e.Skip();
    });
    return true;
}

kFormCtrlIconBtn* kFormCtrlIconBtn::Attach(kWndFormEntry& wnd, int index, int id)
{
    // The cast also turns away an editor of another kind, so the caller gets null for an item that
    // is not a button.
    auto* e = dynamic_cast<feBtnEntry*>(wnd.GetEditor(index));
    if (!e)
        return nullptr;
    auto* button = new kFormCtrlIconBtn(e->label, e->image, e->toolTip, e->value, index);
    if (!button->Create(wnd.EditorRect(index), &wnd, id, ItemIsReadOnly(&wnd, index))) {
        // No window was made, so no parent will destroy the object. After success the form window
        // owns it, as wxWidgets parents delete their children.
        delete button;
        return nullptr;
    }
    button->Reposition();
    return button;
}

void kFormCtrlIconBtn::Reposition()
{
    if (!m_wnd)
        return;
    const RECT r = m_wnd->EditorRect(m_index);
    m_itemRect = r;
    if (const wxFont font = PickButtonFont(r); font.IsOk())
        SetFont(font);
    const int width = int(r.right - r.left), height = int(r.bottom - r.top);
    PickedIcon picked;
    wxBitmap icon;
    if (PickIcon(m_action, height, picked))
        icon = LoadIconAt(picked.resource, picked.width, picked.height);
    if (icon.IsOk()) {
        SetIcon(picked.resource, icon);
        // Just the icon with a margin of 4, or the full width when there is a caption;
        // centred on the item.
        const int w = m_caption.empty() ? picked.width + 8 : width;
        // An item 60 by 30 without a caption gets the 19 by 16 icon, so the button is 27 by 24 and
        // sits 16 pixels in from the left and 3 down.
        const int h = picked.height + 8;
        SetSize(int(r.left) + (width - w) / 2, int(r.top) + (height - h) / 2, w, h);
    } else {
        SetSize(int(r.left), int(r.top), std::max(1, width), std::max(1, height));
    }
    Refresh();
}

void kFormCtrlIconBtn::SetIcon(int resource, const wxBitmap& icon)
{
    // Id and bitmap are kept in step: an id of 0 goes with an unusable bitmap.
    m_iconId = icon.IsOk() ? resource : 0;
    m_icon = icon;
}

void kFormCtrlIconBtn::BeginEdit()
{
    SetFocus();
    // Set directly as well as in the focus handler, so the focus frame does not depend on when
    // that event arrives.
    m_focused = true;
    Refresh();
}

// Takes away the focus mark but does not move the focus; that is left to the caller. The strip of
// 2 pixels around the button is repainted by the parent.
void kFormCtrlIconBtn::EndEdit()
{
    m_focused = false;
    Refresh();
    if (wxWindow* parent = GetParent()) {
        wxRect around = GetRect();
        parent->RefreshRect(around.Inflate(2));
    }
}

void kFormCtrlIconBtn::Click()
{
    if (m_style.checkStyle) {
        // Switched before anything is posted, so whoever handles the messages finds the new state.
        m_checked = !m_checked;
        Refresh();
    }
    const wxRect r = GetRect();
    const WinHandle to = m_wnd ? m_wnd->GetSafeHandle() : WinHandle();
    // The long parameter holds the button's lower right corner in the form window's coordinates: a
    // 30 by 16 button at (10, 20) sends 40 in the low word and 36 in the high one. Each is cut to
    // 16 bits, so a negative coordinate has to be read back as a signed word.
    if (m_style.message)
        PostMsg(to, m_style.message, WPARAM(m_index),
                LPARAM(MAKELONG(WORD(r.GetRight() + 1), WORD(r.GetBottom() + 1))));
    // Posted second, behind the action's own message.
    if (m_style.thenClick)
        PostMsg(to, kMsgClickEvent, WPARAM(m_index), 0);
}

void kFormCtrlIconBtn::EnableByItem() { Enable(!ItemIsReadOnly(m_wnd, m_index)); }

LRESULT kFormCtrlIconBtn::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload)
{
    // Asks the button to read its item's read-only flag again, which Create looked at only once.
    if (msg == kMsgButtonState) {
        EnableByItem();
        Refresh();
        return 0;
    }
    return CMsgTarget::WindowProc(msg, wParam, lParam, payload);
}

void kFormCtrlIconBtn::OnPaint(wxPaintEvent&)
{
    // This DC relies on the wxBG_STYLE_PAINT set in Create.
    wxAutoBufferedPaintDC dc(this);
    const wxRect all = GetClientRect();
    // A checked button keeps the pressed look without the mouse.
    const bool pressed = (m_down && m_hot) || m_checked;
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(m_hot && IsEnabled() ? m_hotColour : face));
    dc.DrawRectangle(all);
    // Flat: a frame only under the mouse or while pressed.
    if (pressed || (m_hot && IsEnabled())) {
        const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
        const wxColour dark = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
        dc.SetPen(wxPen(pressed ? dark : light));
        dc.DrawLine(all.GetLeft(), all.GetBottom(), all.GetLeft(), all.GetTop());
        dc.DrawLine(all.GetLeft(), all.GetTop(), all.GetRight(), all.GetTop());
        dc.SetPen(wxPen(pressed ? light : dark));
        dc.DrawLine(all.GetRight(), all.GetTop(), all.GetRight(), all.GetBottom());
        // DrawLine leaves out its end point, so the line goes one pixel further to fill the lower
        // left corner.
        dc.DrawLine(all.GetRight(), all.GetBottom(), all.GetLeft() - 1, all.GetBottom());
    }
    const int shift = pressed ? 1 : 0;
    dc.SetFont(GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(IsEnabled() ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_GRAYTEXT));
    const wxSize text = m_shownCaption.empty() ? wxSize() : dc.GetTextExtent(m_shownCaption);
    const wxSize icon = IconSize();
    const wxBitmap shown = m_icon.IsOk() && !IsEnabled() ? m_icon.ConvertToDisabled() : m_icon;
    if (m_beside) {
        const int gap = icon.x && text.x ? 4 : 0;
        // Icon, gap and text are centred as one block: in a width of 100, a 16 pixel icon and a 40
        // pixel text start at 20 and 40. The gap counts only when both are present. Pressed
        // content moves one pixel right and down.
        int x = all.GetLeft() + (all.width - icon.x - gap - text.x) / 2 + shift;
        if (shown.IsOk())
            dc.DrawBitmap(shown, x, all.GetTop() + (all.height - icon.y) / 2 + shift, true);
        x += icon.x + gap;
        if (text.x)
            dc.DrawText(m_shownCaption, x, all.GetTop() + (all.height - text.y) / 2 + shift);
    } else {
        const int gap = icon.y && text.y ? 2 : 0;
        int y = all.GetTop() + (all.height - icon.y - gap - text.y) / 2 + shift;
        if (shown.IsOk())
            dc.DrawBitmap(shown, all.GetLeft() + (all.width - icon.x) / 2 + shift, y, true);
        y += icon.y + gap;
        if (text.x)
            dc.DrawText(m_shownCaption, all.GetLeft() + (all.width - text.x) / 2 + shift, y);
    }
    if (m_focused)
        wxRendererNative::Get().DrawFocusRect(this, dc, wxRect(all).Deflate(3));
}

void kFormCtrlIconBtn::OnLeftDown(wxMouseEvent&)
{
    if (!IsEnabled())
        return;
    SetFocus();
    m_down = true;
    // With the capture, the release arrives here even when the pointer has left the button.
    if (!HasCapture())
        CaptureMouse();
    Refresh();
}

void kFormCtrlIconBtn::OnLeftUp(wxMouseEvent& e)
{
    const bool wasDown = m_down;
    m_down = false;
    if (HasCapture())
        ReleaseMouse();
    Refresh();
    // Enabled is tested again because a kMsgButtonState may have disabled the button since the
    // press.
    if (wasDown && IsEnabled() && GetClientRect().Contains(e.GetPosition()))
        Click();
}

void kFormCtrlIconBtn::OnMotion(wxMouseEvent& e)
{
    const bool inside = GetClientRect().Contains(e.GetPosition());
    if (inside && !m_hot) {
        // Entering: the tooltip, for a check-style button only while it is not checked.
        m_hot = true;
        // The tooltip is set on entry and removed in OnLeave, so a change of the checked state
        // shows at the next entry.
        if (!m_toolTip.empty() && (!m_style.checkStyle || !m_checked))
            SetToolTip(wxString(m_toolTip));
        Refresh();
    } else if (!inside && m_hot && !m_down) {
        // While the button is held, motion outside it does not clear the hot state here.
        OnLeave(e);
    }
    e.Skip();
}

void kFormCtrlIconBtn::OnLeave(wxMouseEvent& e)
{
    if (m_hot) {
        m_hot = false;
        UnsetToolTip();
        Refresh();
    }
    e.Skip();
}

void kFormCtrlIconBtn::OnKey(wxKeyEvent& e)
{
    // On a disabled button Space is passed on like the other keys.
    if (e.GetKeyCode() == WXK_SPACE && IsEnabled()) {
        Click();
        return;
    }
    e.Skip();
}

} // namespace ui
