/*
 * Turns keys, clicks and scrolling into caret moves and edits of a text model, and paints that
 * model with cairo. Anchor and caret are positions in the text; their smaller and larger values
 * are the selection, and they are copied into the model's own selection before it is changed. User
 * edits go through Edit, which takes a snapshot for Undo first, then replaces the selection and
 * scrolls to the caret. Layout works in twips and the window in pixels, so Scale, the margin and
 * the scroll offset must be applied alike in painting and in hit testing. The scroll bar is
 * brought up to date after a paint, not by the edits themselves.
 */
#include "ui/views/form_rich_edit_ctrl.h"

#include <algorithm>

#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/graphics.h>

#include "platform/richtext/rich_layout.h"
#include "platform/richtext/rtf.h"
#include "ui/base/core/canvas_input.h"
#include "ui/base/core/vk_map.h"

namespace ui {

namespace {

// Pixels left free on each side of the text; layout width, hit testing, scrolling and painting
// must all use the same value.
constexpr int kMarginPx = 4;
constexpr size_t kUndoDepth = 100;
// Pixels moved by one scroll line; a step size only, not the measured height of a text line.
constexpr int kLinePx = 16;

// The virtual key a key press reports to the parent: the shared map, plus the Shift and
// Ctrl keys themselves and the punctuation keys of the main block.
uint16_t KeyDownVk(uint32_t keysym, uint32_t hardwareCode)
{
    // The shared map wins; the switch below sees only the keys for which it returns 0.
    if (const uint16_t v = VkFromKeysym(keysym, hardwareCode))
        return v;
    // Shifted and unshifted symbols of one key share a code, so ';' and ':' both give 0xBA. A key
    // found in neither place gives 0.
    switch (keysym) {
    case 0xFFE1: case 0xFFE2: return 0x10; // Shift
    case 0xFFE3: case 0xFFE4: return 0x11; // Ctrl
    case ';': case ':': return 0xBA;
    case ',': case '<': return 0xBC;
    case '.': case '>': return 0xBE;
    case '/': case '?': return 0xBF;
    case '`': case '~': return 0xC0;
    case '[': case '{': return 0xDB;
    case '\\': case '|': return 0xDC;
    case ']': case '}': return 0xDD;
    case '\'': case '"': return 0xDE;
    default: return 0;
    }
}

// Alt combinations (not AltGr), the Alt keys and F10 are system keys: no key-down message.
bool IsSystemKey(const wxKeyEvent& e)
{
    // Ctrl and Alt held together count as AltGr, which types characters, so that pair is not
    // treated as a system key.
    const uint32_t keysym = e.GetRawKeyCode();
    return (e.AltDown() && !e.ControlDown()) || keysym == 0xFFE9 || keysym == 0xFFEA || keysym == 0xFFC7;
}

} // namespace

// wxWANTS_CHARS lets Tab and Enter reach the key handler instead of moving the focus or pressing a
// default button.
CFormRichEditCtrl::CFormRichEditCtrl(wxWindow* parent, int id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE | wxVSCROLL)
{
    // Nothing erases the background before a paint, so OnPaint has to fill the whole window
    // itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetCursor(wxCursor(wxCURSOR_IBEAM));
    // The callback holds this pointer; the model is a member of the control, so the two end
    // together.
    m_model.notifyParent = [this](uint32_t msg, uintptr_t wParam, intptr_t lParam) { NotifyParent(msg, wParam, lParam); };
    Bind(wxEVT_PAINT, &CFormRichEditCtrl::OnPaint, this);
    Bind(wxEVT_CHAR, &CFormRichEditCtrl::OnChar, this);
    Bind(wxEVT_KEY_DOWN, &CFormRichEditCtrl::OnKeyDown, this);
    Bind(wxEVT_LEFT_DOWN, &CFormRichEditCtrl::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CFormRichEditCtrl::OnLeftUp, this);
    Bind(wxEVT_RIGHT_UP, &CFormRichEditCtrl::OnRightUp, this);
    Bind(wxEVT_MOTION, &CFormRichEditCtrl::OnMotion, this);
    Bind(wxEVT_MOUSEWHEEL, &CFormRichEditCtrl::OnWheel, this);
    for (const auto type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
                            wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK,
                            wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(type, &CFormRichEditCtrl::OnScroll, this);
    // The caret is drawn only while the control has the focus, so gaining or losing it needs a
    // repaint. Skip lets the toolkit do its own focus work.
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        Refresh();
        e.Skip();
    });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        Refresh();
        e.Skip();
    });
}

double CFormRichEditCtrl::Scale() const
{
    // Read once, at the first call, and shared by every control of this class. At 96 pixels per
    // inch a twip is 96 / 1440, or 1/15 of a pixel; a screen that reports no resolution counts as
    // 96.
    static const double ppi = [] {
        const wxSize s = wxScreenDC().GetPPI();
        return s.y > 0 ? double(s.y) : 96.0;
    }();
    return ppi / 1440.0;
}

int32_t CFormRichEditCtrl::LayoutWidth() const
{
    // The floor of 8 pixels keeps the width positive in a very narrow window. A client width of
    // 300 leaves 292 pixels, about 4380 twips at 96 pixels per inch.
    const int px = std::max(GetClientSize().x - 2 * kMarginPx, 8);
    return int32_t(px / Scale());
}

size_t CFormRichEditCtrl::SetText(const std::wstring& text)
{
    // Old positions and snapshots belong to the replaced text, so they are dropped together with
    // it. The scroll bar follows after the repaint requested here.
    const size_t read = m_model.SetText(text);
    m_anchor = m_caret = 0;
    m_undo.clear();
    m_changed = false;
    m_scrollY = 0;
    Refresh();
    return read;
}

size_t CFormRichEditCtrl::ReadRtfTextFromFile(const std::wstring& path)
{
    const size_t read = m_model.ReadRtfTextFromFile(path);
    m_anchor = m_caret = 0;
    m_undo.clear();
    Refresh();
    return read;
}

void CFormRichEditCtrl::Clear()
{
    m_model.Clear();
    m_anchor = m_caret = 0;
    m_undo.clear();
    m_changed = false;
    m_scrollY = 0;
    Refresh();
}

void CFormRichEditCtrl::NotifyParent(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    // A parent that is not a CMsgTarget gets no messages.
    auto* parent = dynamic_cast<CMsgTarget*>(GetParent());
    if (!parent)
        return;
    // The context menu message carries the address of the click point in lParam, so it is sent and
    // handled before this returns. The others carry plain values and can wait in the queue.
    if (msg == kRichEditModel::kMsgContextMenu)
        SendMsg(parent, msg, WPARAM(wParam), LPARAM(lParam));
    else
        PostMsg(parent->GetSafeHandle(), msg, WPARAM(wParam), LPARAM(lParam));
}

// ---- editing ---------------------------------------------------------------------------

void CFormRichEditCtrl::Remember()
{
    // Each step is a copy of the whole document, taken before the change; beyond 100 steps the
    // oldest is dropped.
    m_undo.push_back(m_model.Document());
    if (m_undo.size() > kUndoDepth)
        m_undo.erase(m_undo.begin());
}

void CFormRichEditCtrl::Edit(const std::wstring& text)
{
    // The snapshot must come before ReplaceSel, or Undo would bring back the text already changed.
    // An empty text deletes the selection; with nothing selected the text is inserted at the
    // caret.
    Remember();
    m_model.SetSel(std::min(m_anchor, m_caret), std::max(m_anchor, m_caret));
    m_model.ReplaceSel(text);
    // Selection collapses to the place where the model's own selection ends after the replacement.
    m_anchor = m_caret = m_model.SelEnd();
    m_changed = true;
    ScrollCaretIntoView();
    Refresh();
}

void CFormRichEditCtrl::ReplaceSelNoUndo(const std::wstring& text)
{
    // Takes the same steps as Edit but without a snapshot. Undo restores whole documents, so going
    // back to an earlier step also takes away text put in here.
    m_model.SetSel(std::min(m_anchor, m_caret), std::max(m_anchor, m_caret));
    m_model.ReplaceSel(text);
    m_anchor = m_caret = m_model.SelEnd();
    m_changed = true;
    ScrollCaretIntoView();
    Refresh();
}

void CFormRichEditCtrl::MoveCaret(size_t pos, bool extend)
{
    // Positions past the end are cut to the text length, so callers may pass caret + 1 without a
    // check. Without extend the anchor follows and the selection disappears.
    m_caret = std::min(pos, m_model.GetTextLength());
    if (!extend)
        m_anchor = m_caret;
    m_model.SetSel(std::min(m_anchor, m_caret), std::max(m_anchor, m_caret));
    ScrollCaretIntoView();
    Refresh();
}

void CFormRichEditCtrl::CaretToEnd() { MoveCaret(m_model.GetTextLength(), false); }

std::wstring CFormRichEditCtrl::SelectedText() const
{
    // The caret may lie before the anchor, so the two are ordered first; the result is plain text
    // without formatting.
    const size_t a = std::min(m_anchor, m_caret), b = std::max(m_anchor, m_caret);
    return m_model.GetPlainText().substr(a, b - a);
}

void CFormRichEditCtrl::Cut()
{
    // Without a selection neither the clipboard nor the undo history is touched.
    if (m_anchor == m_caret)
        return;
    Copy();
    Edit(L"");
}

void CFormRichEditCtrl::Copy()
{
    const std::wstring text = SelectedText();
    if (!text.empty() && wxTheClipboard->Open()) {
        // The clipboard takes ownership of the data object, so it is not deleted here.
        wxTheClipboard->SetData(new wxTextDataObject(wxString(text)));
        wxTheClipboard->Close();
    }
}

void CFormRichEditCtrl::Paste()
{
    if (!wxTheClipboard->Open())
        return;
    wxTextDataObject data;
    const bool got = wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data);
    // The clipboard is closed on both outcomes and before the edit, so it is not held while the
    // text is laid out.
    wxTheClipboard->Close();
    if (got) {
        std::wstring text = data.GetText().ToStdWstring();
        // Line ends "\r\n" become "\n", the same break the Return key inserts.
        text.erase(std::remove(text.begin(), text.end(), L'\r'), text.end());
        Edit(text);
    }
}

void CFormRichEditCtrl::Undo()
{
    if (m_undo.empty())
        return;
    // The old caret position is kept and MoveCaret cuts it to the restored text if that is
    // shorter. The snapshot is copied out because pop_back destroys it.
    const size_t keep = m_caret;
    const richtext::Document before = m_undo.back();
    m_undo.pop_back();
    // The model takes a document only as text: its own RTF round-trips it.
    m_model.SetText(richtext::WriteRtf(before));
    m_changed = true;
    MoveCaret(keep, false);
}

void CFormRichEditCtrl::SelectAll()
{
    // The anchor is set first; extending to the end then leaves it at 0 and selects everything
    // between.
    m_anchor = 0;
    MoveCaret(m_model.GetTextLength(), true);
}

// ---- input -----------------------------------------------------------------------------

void CFormRichEditCtrl::OnKeyDown(wxKeyEvent& e)
{
    const int code = e.GetKeyCode();
    // The model hears of the key before the control acts on it, including keys handled by an early
    // return below. A key with no known code is reported as 0.
    if (!IsSystemKey(e))
        m_model.OnKeyDown(KeyDownVk(e.GetRawKeyCode(), e.GetRawKeyFlags()));
    const bool shift = e.ShiftDown();
    const size_t n = m_model.GetTextLength();
    const int32_t width = LayoutWidth();
    // Finds the position one line up or down by looking one twip outside the caret's line at the
    // same x. A y above the first line gives the start of the text.
    auto lineStep = [&](bool down) {
        const richtext::CaretPlace c = richtext::CaretAt(m_model.Document(), m_caret, width);
        const int32_t y = down ? c.bottom + 1 : c.top - 1;
        if (y < 0)
            return size_t(0);
        return richtext::PositionAt(m_model.Document(), width, c.x, y);
    };
    // AltGr arrives as Ctrl with Alt and must not trigger these commands. Returning without Skip
    // also stops a character event from following.
    if (e.ControlDown() && !e.AltDown()) {
        switch (code) {
        case 'A': SelectAll(); return;
        case 'C': Copy(); return;
        case 'X': Cut(); return;
        case 'V': Paste(); return;
        case 'Z': Undo(); return;
        case WXK_HOME: MoveCaret(0, shift); return;
        case WXK_END: MoveCaret(n, shift); return;
        default: break;
        }
    }
    switch (code) {
    case WXK_LEFT: MoveCaret(m_caret > 0 ? m_caret - 1 : 0, shift); return;
    case WXK_RIGHT: MoveCaret(m_caret + 1, shift); return;
    case WXK_UP: MoveCaret(lineStep(false), shift); return;
    case WXK_DOWN: MoveCaret(lineStep(true), shift); return;
    case WXK_HOME: {
        // Home and End work on the laid-out line, so in a wrapped paragraph they stop at the wrap.
        // The caret's top picks the line, x 0 its start.
        const richtext::CaretPlace c = richtext::CaretAt(m_model.Document(), m_caret, width);
        MoveCaret(richtext::PositionAt(m_model.Document(), width, 0, c.top), shift);
        return;
    }
    case WXK_END: {
        const richtext::CaretPlace c = richtext::CaretAt(m_model.Document(), m_caret, width);
        // The huge x lies far to the right of the text, which asks for the last position on the
        // line.
        MoveCaret(richtext::PositionAt(m_model.Document(), width, INT32_MAX / 4, c.top), shift);
        return;
    }
    case WXK_BACK:
        // With no selection, the character before the caret is selected and then deleted: caret 5
        // gets anchor 4, and Edit removes that one character. At position 0 nothing happens and no
        // undo step is stored.
        if (m_anchor == m_caret && m_caret > 0)
            m_anchor = m_caret - 1;
        if (m_anchor != m_caret)
            Edit(L"");
        return;
    case WXK_DELETE:
        // Delete works the same way forwards, and does nothing at the end of the text.
        if (m_anchor == m_caret && m_caret < n)
            m_anchor = m_caret + 1;
        if (m_anchor != m_caret)
            Edit(L"");
        return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: Edit(L"\n"); return;
    case WXK_TAB: Edit(L"\t"); return;
    // Skipping lets the toolkit translate the key and call OnChar, which is how ordinary letters
    // are typed.
    default: e.Skip(); return;
    }
}

void CFormRichEditCtrl::OnChar(wxKeyEvent& e)
{
    const wxChar c = e.GetUnicodeKey();
    // Control characters and Ctrl combinations are no text; characters typed with AltGr, where
    // both Ctrl and Alt are down, pass.
    if (c == WXK_NONE || c < 32 || c == 127 || (e.ControlDown() && !e.AltDown())) {
        e.Skip();
        return;
    }
    // Every typed character is an undo step of its own.
    Edit(std::wstring(1, wchar_t(c)));
}

size_t CFormRichEditCtrl::PositionAt(const wxPoint& p) const
{
    // Reverses the transform used in OnPaint: take off the margin, add the scroll, divide by the
    // scale. At 96 pixels per inch a click at x 34 is 30 pixels into the text, about 450 twips.
    const double s = Scale();
    return richtext::PositionAt(m_model.Document(), LayoutWidth(), int32_t((p.x - kMarginPx) / s),
                                int32_t((p.y - kMarginPx + m_scrollY) / s));
}

void CFormRichEditCtrl::OnLeftDown(wxMouseEvent& e)
{
    SetFocus();
    // A plain click sets the anchor that a following drag extends from; with Shift the old anchor
    // stays.
    MoveCaret(PositionAt(e.GetPosition()), e.ShiftDown());
    m_selecting = true;
    // Capture keeps motion and the release coming when the pointer leaves the window during a
    // drag.
    CaptureMouse();
}

void CFormRichEditCtrl::OnMotion(wxMouseEvent& e)
{
    if (m_selecting && e.LeftIsDown())
        MoveCaret(PositionAt(e.GetPosition()), true);
}

void CFormRichEditCtrl::OnLeftUp(wxMouseEvent& e)
{
    (void)e;
    // Releasing a capture the window does not hold is an error in wxWidgets, so it is checked
    // first.
    if (m_selecting && HasCapture())
        ReleaseMouse();
    m_selecting = false;
    m_model.OnLButtonUp();
}

void CFormRichEditCtrl::OnRightUp(wxMouseEvent& e)
{
    // The buttons and keys still down; the right button is already up.
    uint32_t flags = 0;
    if (e.LeftIsDown())
        flags |= canvas::MK_LBUTTON;
    if (e.MiddleIsDown())
        flags |= canvas::MK_MBUTTON;
    if (e.ShiftDown())
        flags |= canvas::MK_SHIFT;
    if (e.ControlDown())
        flags |= canvas::MK_CONTROL;
    // The point is in client pixels, with neither margin nor scroll taken into account.
    m_model.OnRButtonUp(flags, e.GetPosition().x, e.GetPosition().y);
}

void CFormRichEditCtrl::OnWheel(wxMouseEvent& e)
{
    // Rotation is positive when the wheel turns away from the user, which moves the text back
    // towards its start. One notch of 120 with a delta of 120 scrolls 3 * 16 = 48 pixels.
    ScrollTo(m_scrollY - e.GetWheelRotation() / std::max(e.GetWheelDelta(), 1) * 3 * kLinePx);
}

int CFormRichEditCtrl::ContentHeight() const
{
    const int32_t width = LayoutWidth();
    // Called without a cairo context, this only measures; OnPaint makes the same call with one to
    // draw.
    const richtext::FormatResult r = richtext::FormatRange(m_model.Document(), 0, width, richtext::kMaxTwips * 64);
    // The caret's line at the end counts too (an empty last line).
    const richtext::CaretPlace end = richtext::CaretAt(m_model.Document(), m_model.GetTextLength(), width);
    // The added 1 makes up for the fraction lost when twips are cut to whole pixels.
    return int(std::max(r.usedHeight, end.bottom) * Scale()) + 1 + 2 * kMarginPx;
}

int CFormRichEditCtrl::MaxScroll() const { return std::max(0, ContentHeight() - GetClientSize().y); }

void CFormRichEditCtrl::ScrollTo(int y)
{
    // MaxScroll is never negative, so the bounds of the clamp are always in order.
    y = std::clamp(y, 0, MaxScroll());
    if (y == m_scrollY)
        return;
    m_scrollY = y;
    UpdateScrollBar();
    Refresh();
}

void CFormRichEditCtrl::UpdateScrollBar()
{
    // Runs after each paint and may itself cause another, since showing or hiding the bar changes
    // the client width and so the layout. It must therefore change nothing when the values already
    // fit, or the two would keep calling each other.
    const int content = ContentHeight(), visible = std::max(GetClientSize().y, 1);
    // Shown only while the text is taller than the window.
    if (content <= visible) {
        if (m_scrollY != 0)
            Refresh();
        m_scrollY = 0;
        if (m_scrollBar)
            SetScrollbar(wxVERTICAL, 0, 0, 0);
        m_scrollBar = false;
        return;
    }
    // The text became shorter or the window taller; the offset is pulled back so that the view
    // ends with the text.
    if (m_scrollY > content - visible) {
        m_scrollY = content - visible;
        Refresh();
    }
    if (!m_scrollBar || GetScrollRange(wxVERTICAL) != content || GetScrollThumb(wxVERTICAL) != visible ||
        GetScrollPos(wxVERTICAL) != m_scrollY)
        SetScrollbar(wxVERTICAL, m_scrollY, visible, content);
    m_scrollBar = true;
}

void CFormRichEditCtrl::OnScroll(wxScrollWinEvent& e)
{
    if (e.GetOrientation() != wxVERTICAL)
        return;
    // A page keeps one line step of the old view visible: a height of 120 moves 104 pixels. It
    // never falls below one step.
    const int page = std::max(GetClientSize().y - kLinePx, kLinePx);
    // The bar's range is set in pixels, so the position carried by a thumb event is used as the
    // offset directly. Results outside the text are cut by ScrollTo.
    const wxEventType t = e.GetEventType();
    int y = m_scrollY;
    if (t == wxEVT_SCROLLWIN_TOP)
        y = 0;
    else if (t == wxEVT_SCROLLWIN_BOTTOM)
        y = MaxScroll();
    else if (t == wxEVT_SCROLLWIN_LINEUP)
        y -= kLinePx;
    else if (t == wxEVT_SCROLLWIN_LINEDOWN)
        y += kLinePx;
    else if (t == wxEVT_SCROLLWIN_PAGEUP)
        y -= page;
    else if (t == wxEVT_SCROLLWIN_PAGEDOWN)
        y += page;
    else
        y = e.GetPosition();
    ScrollTo(y);
}

void CFormRichEditCtrl::ScrollCaretIntoView()
{
    const double s = Scale();
    const richtext::CaretPlace c = richtext::CaretAt(m_model.Document(), m_caret, LayoutWidth());
    // Moves the offset by the least amount that shows the caret's line. With 112 visible pixels
    // and a line ending at 200, an offset of 0 becomes 88. Only the offset changes here; the
    // callers ask for the repaint.
    const int top = int(c.top * s), bottom = int(c.bottom * s) + 1;
    const int visible = std::max(GetClientSize().y - 2 * kMarginPx, 1);
    if (top < m_scrollY)
        m_scrollY = top;
    else if (bottom > m_scrollY + visible)
        m_scrollY = bottom - visible;
}

// ---- drawing ---------------------------------------------------------------------------

void CFormRichEditCtrl::OnPaint(wxPaintEvent&)
{
    wxPaintDC pdc(this);
    auto* cr = static_cast<cairo_t*>(pdc.GetImpl()->GetCairoContext());
    if (!cr)
        return;
    const wxSize size = GetClientSize();
    cairo_save(cr);
    // The white fill comes before the transform and covers the whole window, since no background
    // was erased.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const double s = Scale();
    const int32_t width = LayoutWidth();
    const richtext::Document& doc = m_model.Document();
    // Translate comes before scale, so the margin and scroll count in pixels while everything
    // drawn afterwards is in twips.
    cairo_translate(cr, kMarginPx, kMarginPx - m_scrollY);
    cairo_scale(cr, s, s);
    // The selection behind the text.
    if (m_anchor != m_caret) {
        const richtext::CaretPlace a = richtext::CaretAt(doc, std::min(m_anchor, m_caret), width);
        const richtext::CaretPlace b = richtext::CaretAt(doc, std::max(m_anchor, m_caret), width);
        cairo_set_source_rgb(cr, 0.70, 0.82, 1.0);
        // A selection within one line is a single box. Otherwise there are three: the rest of the
        // first line, a full-width band for the lines between, and the last line up to its end.
        // The band has no height when the two lines adjoin.
        if (a.top == b.top) {
            cairo_rectangle(cr, a.x, a.top, b.x - a.x, a.bottom - a.top);
        } else {
            cairo_rectangle(cr, a.x, a.top, width - a.x, a.bottom - a.top);
            cairo_rectangle(cr, 0, a.bottom, width, b.top - a.bottom);
            cairo_rectangle(cr, 0, b.top, b.x, b.bottom - b.top);
        }
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    richtext::FormatRange(doc, 0, width, richtext::kMaxTwips * 64, cr);
    if (HasFocus()) {
        const richtext::CaretPlace c = richtext::CaretAt(doc, m_caret, width);
        // A line without height still gets a visible caret of 240 twips, which is 16 pixels at 96
        // pixels per inch.
        const double bottom = c.bottom > c.top ? c.bottom : c.top + 240;
        cairo_set_source_rgb(cr, 0, 0, 0);
        // Dividing by the scale gives a width of one screen pixel, and the half pixel added to x
        // centres the stroke on a pixel column so that it stays sharp.
        cairo_set_line_width(cr, 1.0 / s);
        cairo_move_to(cr, c.x + 0.5 / s, c.top);
        cairo_line_to(cr, c.x + 0.5 / s, bottom);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    (void)size;
    // The bar follows the text laid out for this paint (not from inside the paint).
    CallAfter([this] { UpdateScrollBar(); });
}

} // namespace ui
