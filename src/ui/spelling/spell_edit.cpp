/*
 * Extends a text control with spell checking: it finds misspelt words in the lines on view, draws
 * red zigzags under them and offers corrections in a right-click menu or the spelling dialog.
 * Edits, scrolling, resizing and clicks post one re-check message, and Recheck rebuilds m_errors,
 * which painting, hit testing and the menu commands then read. m_busy keeps a re-check from
 * replacing that list while it is in use. Undo is the control's own: m_shadow holds the state
 * before the next change, and m_ownChange marks replacements the control makes itself.
 */
#include "ui/spelling/spell_edit.h"

#include <gtk/gtk.h>

#include <algorithm>

#include <wx/clipbrd.h>
#include <wx/menu.h>

#include "core/recheck_messages.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "spelling/spell_mgr.h"
#include "spelling/spell_util.h"
#include "ui/base/busy_pump.h"
#include "ui/base/menus.h"
#include "ui/base/task_dialog.h"
#include "ui/base/ui_dialog.h"
#include "ui/spelling/spell_check_dlg.h"

namespace ui {

namespace {

// One manager serves all the controls. It is not owned and may be null, so users test it before
// each use.
CSpellMgr* g_spellEditMgr = nullptr;
// Each control takes its layout direction from this once, in its constructor, while Recheck reads
// it on every run; set it before creating controls.
bool g_spellEditRtl = false;

// The widget's origin on the screen (its own window, else its allocation in the
// parent's window).
void SpellWidgetOrigin(GtkWidget* w, int& x, int& y)
{
    // An unrealized widget has no window and leaves the origin at (0, 0).
    x = y = 0;
    GdkWindow* win = gtk_widget_get_window(w);
    if (!win)
        return;
    gdk_window_get_origin(win, &x, &y);
    // A widget without its own window reports its parent's, so its place in the parent is added: a
    // parent window at (100, 50) and an allocation at (8, 20) give (108, 70).
    if (!gtk_widget_get_has_window(w)) {
        GtkAllocation a;
        gtk_widget_get_allocation(w, &a);
        x += a.x;
        y += a.y;
    }
}

} // namespace

// The toolkit's signals, reaching the control's private members.
struct SpellEditGtk {
    static gboolean DrawAfter(GtkWidget* widget, cairo_t* cr, gpointer data)
    {
        auto* self = static_cast<CSpellEditCtrl*>(data);
        // A text view is drawn window by window; underlines belong only to the pass for its text
        // window.
        if (GTK_IS_TEXT_VIEW(widget)) {
            GdkWindow* text = gtk_text_view_get_window(GTK_TEXT_VIEW(widget), GTK_TEXT_WINDOW_TEXT);
            if (text && !gtk_cairo_should_draw_window(cr, text))
                return FALSE;
        }
        // This only posts a re-check if the layout has moved; the current pass still draws the
        // errors already known.
        self->CheckLayoutOnPaint();
        self->DrawUnderlines(cr);
        return FALSE;
    }
    static gboolean ButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer data)
    {
        auto* self = static_cast<CSpellEditCtrl*>(data);
        // Only a single right press counts; GTK reports double presses with another event type.
        if (event->type != GDK_BUTTON_PRESS || event->button != 3)
            return FALSE;
        // Returning TRUE stops the signal, so the toolkit's own menu does not open either.
        if (self->menuRefused)
            return TRUE;
        int ox = 0, oy = 0;
        SpellWidgetOrigin(widget, ox, oy);
        // The event's own coordinates relate to whichever inner window got it, so the point is
        // derived from screen positions: a press at (340, 215) with the widget at (300, 200) is
        // (40, 15).
        const wxPoint pt(int(event->x_root) - ox, int(event->y_root) - oy);
        return self->ShowErrorMenu(pt) ? TRUE : FALSE;
    }
    static gboolean PopupMenu(GtkWidget*, gpointer data)
    {
        return static_cast<CSpellEditCtrl*>(data)->menuRefused ? TRUE : FALSE;
    }
    // Only the lines on view are checked, so scrolling brings up lines that have no errors
    // recorded yet.
    static void Scrolled(GtkAdjustment*, gpointer data) { static_cast<CSpellEditCtrl*>(data)->PostRecheck(); }
};

BEGIN_MESSAGE_MAP(CSpellEditCtrl, CMsgTarget)
    ON_MESSAGE(GlobalUtil::kMsgSpellRecheck, OnRecheckMsg)
    ON_COMMAND_RANGE(SpellWalk::kCmdFirstSuggestion, SpellWalk::kCmdSpelling, OnMenuCommand)
    ON_COMMAND_RANGE(SpellWalk::kCmdCopy, SpellWalk::kCmdUndo, OnMenuCommand)
    ON_UPDATE_COMMAND_UI_RANGE(SpellWalk::kCmdFirstSuggestion, SpellWalk::kCmdSpelling, OnUpdateMenu)
    ON_UPDATE_COMMAND_UI_RANGE(SpellWalk::kCmdCopy, SpellWalk::kCmdUndo, OnUpdateMenu)
END_MESSAGE_MAP()

CSpellEditCtrl::CSpellEditCtrl(wxWindow* parent, int id, const wxString& text, const wxPoint& pos, const wxSize& size,
                               long style)
    : wxTextCtrl(parent, id, text, pos, size, style)
{
    if (g_spellEditRtl)
        SetLayoutDirection(wxLayout_RightToLeft);
    // The first edit needs a state to go back to, so it is captured before any handler is bound.
    m_shadow = State();
    Bind(wxEVT_CHAR, &CSpellEditCtrl::OnChar, this);
    Bind(wxEVT_KEY_DOWN, &CSpellEditCtrl::OnKeyDown, this);
    Bind(wxEVT_TEXT, &CSpellEditCtrl::OnText, this);
    Bind(wxEVT_LEFT_DOWN, &CSpellEditCtrl::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &CSpellEditCtrl::OnMouse, this);
    Bind(wxEVT_SIZE, &CSpellEditCtrl::OnSize, this);
    Hook();
}

CSpellEditCtrl::~CSpellEditCtrl()
{
    // The draw, press and popup handlers carry this object as raw data, and the widget outlives
    // this destructor body, so they are disconnected here. An id of 0 means the handler was never
    // connected.
    if (GtkWidget* w = TextWidget()) {
        if (m_drawHandler)
            g_signal_handler_disconnect(w, m_drawHandler);
        if (m_pressHandler)
            g_signal_handler_disconnect(w, m_pressHandler);
        if (m_popupHandler)
            g_signal_handler_disconnect(w, m_popupHandler);
        if (GTK_IS_SCROLLABLE(w))
            if (GtkAdjustment* adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(w)))
                g_signal_handlers_disconnect_by_data(adj, this);
    }
    // A re-check still in the queue must not reach a destroyed control.
    GlobalUtil::PurgeRecheckMessages(GetSafeHandle());
}

void CSpellEditCtrl::SetSpellMgr(CSpellMgr* mgr) { g_spellEditMgr = mgr; }
CSpellMgr* CSpellEditCtrl::GetSpellMgr() { return g_spellEditMgr; }
void CSpellEditCtrl::SetLayoutRightToLeft(bool rtl) { g_spellEditRtl = rtl; }
bool CSpellEditCtrl::LayoutRightToLeft() { return g_spellEditRtl; }

// The connect widget is the inner text view or entry, not a scrolled window around it; the
// accessor is not const, hence the cast.
GtkWidget* CSpellEditCtrl::TextWidget() const { return const_cast<CSpellEditCtrl*>(this)->GetConnectWidget(); }

void CSpellEditCtrl::Hook()
{
    GtkWidget* w = TextWidget();
    if (!w)
        return;
    // Connected after the default handler, so the underlines are painted over the finished text.
    // The press handler runs before the default one and can therefore suppress its menu.
    m_drawHandler = g_signal_connect_after(w, "draw", G_CALLBACK(SpellEditGtk::DrawAfter), this);
    m_pressHandler = g_signal_connect(w, "button-press-event", G_CALLBACK(SpellEditGtk::ButtonPress), this);
    m_popupHandler = g_signal_connect(w, "popup-menu", G_CALLBACK(SpellEditGtk::PopupMenu), this);
    if (GTK_IS_SCROLLABLE(w)) {
        if (GtkAdjustment* adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(w)))
            g_signal_connect(adj, "value-changed", G_CALLBACK(SpellEditGtk::Scrolled), this);
        if (GtkAdjustment* adj = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(w)))
            g_signal_connect(adj, "value-changed", G_CALLBACK(SpellEditGtk::Scrolled), this);
    }
}

// ---- positions ---------------------------------------------------------------------

// The one place where character indices meet the toolkit's offsets: buffers count
// characters, layouts count UTF-8 bytes.
bool CSpellEditCtrl::CharPos(int index, int& x, int& y, int& height) const
{
    GtkWidget* w = TextWidget();
    if (!w || index < 0)
        return false;
    // Buffer coordinates ignore scrolling; the conversion to widget coordinates takes it into
    // account, so a position above or left of the view comes out negative.
    if (GTK_IS_TEXT_VIEW(w)) {
        GtkTextView* view = GTK_TEXT_VIEW(w);
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
        GtkTextIter it;
        gtk_text_buffer_get_iter_at_offset(buffer, &it, index);
        GdkRectangle r;
        gtk_text_view_get_iter_location(view, &it, &r);
        gtk_text_view_buffer_to_window_coords(view, GTK_TEXT_WINDOW_WIDGET, r.x, r.y, &x, &y);
        height = r.height;
        return true;
    }
    if (GTK_IS_ENTRY(w)) {
        GtkEntry* entry = GTK_ENTRY(w);
        const char* text = gtk_entry_get_text(entry);
        const glong chars = g_utf8_strlen(text, -1);
        // The character index is capped at the text's end and turned into a byte offset: in
        // "naïve", index 3 becomes byte 4, because ï takes two bytes.
        const int byte = int(g_utf8_offset_to_pointer(text, std::min<glong>(index, chars)) - text);
        PangoLayout* layout = gtk_entry_get_layout(entry);
        PangoRectangle r;
        // The layout may also hold text still being composed by an input method, so the entry's
        // byte index is translated once more. Pango answers in its own units, which are converted
        // to pixels below.
        pango_layout_index_to_pos(layout, gtk_entry_text_index_to_layout_index(entry, byte), &r);
        int ox = 0, oy = 0;
        gtk_entry_get_layout_offsets(entry, &ox, &oy);
        x = ox + PANGO_PIXELS(r.x);
        y = oy + PANGO_PIXELS(r.y);
        height = PANGO_PIXELS(r.height);
        return true;
    }
    return false;
}

int CSpellEditCtrl::TextWidth(const std::wstring& text) const
{
    GtkWidget* w = TextWidget();
    if (!w)
        return 0;
    // The layout takes the widget's font, so the width matches the text as shown. It belongs to
    // this method, which releases it.
    PangoLayout* layout = gtk_widget_create_pango_layout(w, wxString(text).utf8_str());
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    return width;
}

CSpellEditCtrl::LayoutKey CSpellEditCtrl::CurrentLayout() const
{
    // A cheap fingerprint of the layout: position and height of the first and last character
    // positions, then the client size. Scrolling, a new font or different wrapping usually moves
    // one of them. Values that cannot be obtained stay 0, so two keys remain comparable.
    LayoutKey key{};
    GtkWidget* w = TextWidget();
    int length = 0;
    if (w && GTK_IS_TEXT_VIEW(w))
        length = gtk_text_buffer_get_char_count(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w)));
    else if (w && GTK_IS_ENTRY(w))
        length = int(gtk_entry_get_text_length(GTK_ENTRY(w)));
    CharPos(0, key[0], key[1], key[2]);
    CharPos(length, key[3], key[4], key[5]);
    const wxSize client = GetClientSize();
    key[6] = client.x;
    key[7] = client.y;
    return key;
}

void CSpellEditCtrl::CheckLayoutOnPaint()
{
    // A re-check ends by queuing a redraw, which comes back here. It has stored the layout it saw,
    // so that redraw finds no difference and the cycle stops.
    if (m_busy || m_recheckPending || !m_checkingOn)
        return;
    if (!m_checkedLayout || *m_checkedLayout != CurrentLayout())
        PostRecheck();
}

wxRect CSpellEditCtrl::ScreenRect(const RECT& r) const
{
    int ox = 0, oy = 0;
    if (GtkWidget* w = TextWidget())
        SpellWidgetOrigin(w, ox, oy);
    return wxRect(ox + r.left, oy + r.top, r.right - r.left, r.bottom - r.top);
}

// ---- re-check ----------------------------------------------------------------------

void CSpellEditCtrl::SetSpellCheckEnabled(bool on)
{
    // Repeating the current setting does nothing, so it costs no re-check.
    if (m_checkingOn == on)
        return;
    m_checkingOn = on;
    if (on) {
        PostRecheck();
        return;
    }
    // A re-check already posted may still arrive, but Recheck does nothing while checking is off,
    // so the errors stay cleared.
    m_errors.clear();
    ClearSuggestions();
    m_checkedLayout.reset();
    if (GtkWidget* w = TextWidget())
        gtk_widget_queue_draw(w);
}

void CSpellEditCtrl::PostRecheck()
{
    if (m_recheckPending)
        return;
    // The flag merges a burst of requests into one message. It takes the result of the post, so if
    // that reports failure, the next request tries again.
    m_recheckPending = PostMsg(GetSafeHandle(), GlobalUtil::kMsgSpellRecheck);
}

LRESULT CSpellEditCtrl::OnRecheckMsg(WPARAM, LPARAM)
{
    // Cleared before the check, which may return early; otherwise a skipped check would block all
    // later requests.
    m_recheckPending = false;
    Recheck();
    return 0;
}

void CSpellEditCtrl::Recheck()
{
    if (m_busy || !m_checkingOn)
        return;
    m_busy = true;
    // A direct call also covers any request still queued, so those messages are dropped along with
    // the flag.
    GlobalUtil::PurgeRecheckMessages(GetSafeHandle());
    m_recheckPending = false;
    ++m_recheckCount;
    GtkWidget* w = TextWidget();
    const wxSize client = GetClientSize();
    // Without a size or a realized widget there are no usable positions. The errors and the stored
    // layout are left as they were, and the busy flag must be released on this path too.
    if (!w || (client.x == 0 && client.y == 0) || !gtk_widget_get_realized(w)) {
        m_busy = false;
        return;
    }
    // The clicked index points into m_errors, so it is dropped before that list is rebuilt.
    ClearSuggestions();
    long selStart = 0, selEnd = 0;
    wxTextCtrl::GetSelection(&selStart, &selEnd);
    const int caret = int(selEnd);
    m_errors.clear();

    CSpellMgr* mgr = g_spellEditMgr;
    const bool loaded = mgr && SpellWalk::ListsLoaded(*mgr);
    const bool afterWordOnly = mgr && mgr->m_options.GetCheckAfterWord() != 0;
    // One line's text at a time: a long text is never copied whole.
    auto checkLine = [&](int lineStart, const std::wstring& lineText) {
        for (SpellWalk::LineWord lw : SpellWalk::LineWords(lineText, 0, caret - lineStart, afterWordOnly)) {
            // Word starts come back relative to the line and are moved to the whole text: a word
            // at 4 in a line starting at 20 becomes 24.
            lw.start += lineStart;
            if (!SpellWalk::WantsCheck(lw.word, lw.start, g_spellEditRtl, loaded))
                continue;
            std::vector<std::wstring> list;
            bool replaced = false;
            // A true result means the word is accepted. The suggestions are not used here; the
            // menu asks for them again when a word is clicked.
            if (mgr->CheckWord(SpellUtil::TrimToWord(lw.word), list, false, replaced))
                continue;
            int x = 0, y = 0, cy = 0, x2 = 0, y2 = 0, cy2 = 0;
            if (!CharPos(lw.start, x, y, cy) || !CharPos(lw.start + int(lw.word.size()), x2, y2, cy2))
                continue;
            if (g_spellEditRtl) {
                // The first character's position is its right edge; the word's extent runs
                // to the left of it (the position after the word may lie anywhere in mixed
                // directions).
                m_errors.push_back(
                    {SpellWalk::ErrorRect(x, y, TextWidth(lw.word), cy, true), lw.word, lw.start});
                continue;
            }
            // In mixed text the position after the word can lie left of its start, so the width is
            // the absolute distance and the rectangle starts at the smaller x.
            int cx = std::abs(x2 - x);
            // For example, a word starting at x 260 in a client area 300 wide gets 40 pixels. The
            // lower bound of 0 covers a start beyond the right edge.
            if (y2 != y) // the word wraps: to the end of its first row
                cx = std::max(0, client.x - x);
            m_errors.push_back({SpellWalk::ErrorRect(std::min(x, x2), y, cx, cy, false), lw.word, lw.start});
        }
    };

    if (GTK_IS_TEXT_VIEW(w)) {
        GtkTextView* view = GTK_TEXT_VIEW(w);
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
        GdkRectangle visible;
        gtk_text_view_get_visible_rect(view, &visible);
        GtkTextIter it;
        int top = 0;
        // The walk begins at the line that crosses the top of the visible area, even if that line
        // starts above it.
        gtk_text_view_get_line_at_y(view, &it, visible.y, &top);
        int line = gtk_text_iter_get_line(&it);
        const int lineCount = gtk_text_buffer_get_line_count(buffer);
        for (;;) {
            GtkTextIter end = it;
            // An iterator already at a line's end would jump to the end of the next line, so an
            // empty line is left as it is.
            if (!gtk_text_iter_ends_line(&end))
                gtk_text_iter_forward_to_line_end(&end);
            // Invisible characters are included, so that positions in the copied text still match
            // buffer offsets.
            gchar* utf8 = gtk_text_buffer_get_text(buffer, &it, &end, TRUE);
            checkLine(gtk_text_iter_get_offset(&it), wxString::FromUTF8(utf8).ToStdWstring());
            g_free(utf8);
            if (++line >= lineCount)
                break;
            gtk_text_buffer_get_iter_at_line(buffer, &it, line);
            GdkRectangle r;
            gtk_text_view_get_iter_location(view, &it, &r);
            // Both values are buffer coordinates. The first line that starts below the visible
            // area ends the walk, so the cost depends on the view and not on the text's length.
            if (r.y > visible.y + visible.height)
                break;
        }
    } else {
        checkLine(0, GetText());
    }
    // Stored only after a complete check, so that the next paint compares against the layout these
    // rectangles belong to.
    m_checkedLayout = CurrentLayout();
    gtk_widget_queue_draw(w);
    m_busy = false;
}

void CSpellEditCtrl::DrawUnderlines(cairo_t* cr)
{
    if (m_errors.empty())
        return;
    GtkWidget* w = TextWidget();
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    // The clip keeps zigzags of partly scrolled-out words inside the widget; save and restore
    // leave the context as later drawing expects it.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, a.width, a.height);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    cairo_set_line_width(cr, 1.0);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (const SpellErrorRange& e : m_errors) {
        const int width = int(e.rect.right - e.rect.left);
        for (const SpellWalk::Segment& s : SpellWalk::Zigzag(int(e.rect.left), width, int(e.rect.bottom), a.height)) {
            // The half pixel puts a line one unit wide on the middle of a pixel: 10 becomes 10.5,
            // which fills pixel 10 instead of straddling 9 and 10.
            cairo_move_to(cr, s.x1 + 0.5, s.y1 + 0.5);
            cairo_line_to(cr, s.x2 + 0.5, s.y2 + 0.5);
        }
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

// ---- events ------------------------------------------------------------------------

void CSpellEditCtrl::OnSize(wxSizeEvent& event)
{
    // A new size can wrap the text differently and show other lines, so the rectangles are
    // measured again.
    event.Skip();
    PostRecheck();
}

void CSpellEditCtrl::OnMouse(wxMouseEvent& event)
{
    event.Skip();
    // A click may move the caret, so typing after it starts a new undo step.
    m_undo.EndRun();
    PostRecheck();
}

bool CSpellEditCtrl::IsSpellCheckKey(const wxKeyEvent& event)
{
    return event.GetKeyCode() == WXK_F7 && !event.ShiftDown() && !event.ControlDown() && !event.AltDown();
}

void CSpellEditCtrl::OnKeyDown(wxKeyEvent& event)
{
    if (m_checkingOn && IsSpellCheckKey(event)) {
        ShowSpellCheckDialog();
        return;
    }
    const int key = event.GetKeyCode();
    // The modifiers must be exactly Control, so Ctrl+Shift+Z passes through. The event is not
    // skipped, which keeps the toolkit from applying an undo of its own as well.
    if (event.GetModifiers() == wxMOD_CONTROL && (key == 'Z' || key == 'z')) {
        Undo();
        return;
    }
    event.Skip();
    switch (key) {
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_UP:
    case WXK_DOWN:
    case WXK_HOME:
    case WXK_END:
    case WXK_PAGEUP:
    case WXK_PAGEDOWN:
        m_undo.EndRun();
        // The arrows ask for a re-check; Home, End and the page keys do not.
        if (key == WXK_LEFT || key == WXK_RIGHT || key == WXK_UP || key == WXK_DOWN)
            PostRecheck();
        break;
    case WXK_BACK:
    case WXK_DELETE:
        // The deletion happens after this handler, so the flag stays set until the deferred call,
        // letting OnText record the change as typing.
        m_typing = true;
        CallAfter([this] { m_typing = false; });
        break;
    default:
        break;
    }
}

void CSpellEditCtrl::OnChar(wxKeyEvent& event)
{
    event.Skip(); // the toolkit inserts the character after this handler
    const wchar_t c = wchar_t(event.GetUnicodeKey());
    // Control characters other than white space (Enter, Tab) are no typing.
    if (c == WXK_NONE || (c < 0x20 && !SpellWalk::IsWordBreak(c)))
        return;
    m_typing = true;
    // Deferred until the character is in the text. With check-after-word off, or no manager, every
    // character asks for a re-check; with it on, only a word break triggers the automatic
    // replacement of the word before it.
    CallAfter([this, c] {
        m_typing = false;
        if (!m_checkingOn)
            return;
        CSpellMgr* mgr = g_spellEditMgr;
        if (!mgr || !mgr->m_options.GetCheckAfterWord())
            PostRecheck();
        else if (SpellWalk::IsWordBreak(c))
            AutoReplaceLastWord();
    });
}

void CSpellEditCtrl::OnText(wxCommandEvent& event)
{
    event.Skip(); // the parent sees the change too
    // The text has already changed at this point, so the state to record is the shadow taken after
    // the previous change. The control's own replacements manage their undo themselves.
    if (!m_ownChange)
        m_undo.OnChange(m_shadow, m_typing);
    AfterChange();
}

void CSpellEditCtrl::DoSetValue(const wxString& value, int flags)
{
    wxTextCtrl::DoSetValue(value, flags);
    if (m_ownChange)
        return;  // the control's own replacements keep their undo
    // Text set from outside makes earlier undo steps meaningless. Clearing comes after the base
    // call, so a step recorded by a text event during that call goes too.
    m_undo.Clear();
    AfterChange();
}

void CSpellEditCtrl::AfterChange()
{
    // The shadow must be renewed after every change, or the next undo step would go back too far.
    m_shadow = State();
    PostRecheck();
}

SpellWalk::EditState CSpellEditCtrl::State() const
{
    SpellWalk::EditState s;
    s.text = GetValue().ToStdWstring();
    wxTextCtrl::GetSelection(&s.selStart, &s.selEnd);
    return s;
}

// ---- auto-replace, menu, dialog ------------------------------------------------------

void CSpellEditCtrl::AutoReplaceLastWord()
{
    CSpellMgr* mgr = g_spellEditMgr;
    if (!mgr)
        return;
    int selStart = 0, selEnd = 0;
    GetSel(selStart, selEnd);
    const std::wstring text = GetText();
    const std::optional<SpellWalk::LastWord> last = SpellWalk::FindLastWord(text, selEnd);
    if (!last)
        return;
    std::vector<std::wstring> list;
    bool replaced = false;
    // The text is changed only if the word is not accepted, the manager marks it as replaced and
    // the first entry is not empty.
    if (mgr->CheckWord(SpellUtil::TrimToWord(last->word), list, false, replaced) || !replaced || list.empty() ||
        list.front().empty())
        return;
    // The untrimmed length is used, because the selection must cover the word exactly as it stands
    // in the text.
    const int wordLength = int(last->word.size());
    SetSel(last->start, last->start + wordLength);
    ReplaceSel(list.front());
    // The old caret is adjusted for the difference in length and then kept within the new text.
    const int caret = std::clamp(SpellWalk::CaretAfterReplace(selEnd, wordLength, int(list.front().size())), 0,
                                 int(GetText().size()));
    SetSel(caret, caret);
}

int CSpellEditCtrl::ShowSpellCheckDialog()
{
    SetSpellDialogOpen(true);
    // Stays -1 when there is no manager, the same value DoModal returns if the dialog cannot be
    // built, so both cases report the failure below.
    int result = -1;
    if (g_spellEditMgr) {
        CSpellCheckDlg dlg(*g_spellEditMgr, this);
        result = dlg.DoModal(wxGetTopLevelParent(this));
    }
    if (result == -1 || result == 3) {
        wchar_t buf[128];
        std::swprintf(buf, 128, L"Could not start modal dialog.  Reason: %ls \n", std::to_wstring(result).c_str());
        AppMessage(buf, 0x10);
    }
    SetSpellDialogOpen(false);
    SetFocus();
    // The closed dialog uncovers the edit, whose repaint checks it again: words added
    // or options changed in the dialog take effect on its underlines at once.
    PostRecheck();
    return result;
}

std::wstring CSpellEditCtrl::GetSuggestion(int n) const
{
    // Counting starts at 1: n = 1 is the first suggestion, while 0 or a number past the end gives
    // an empty string.
    return n >= 1 && size_t(n) <= m_suggestions.size() ? m_suggestions[size_t(n - 1)] : std::wstring();
}

void CSpellEditCtrl::SelectAllText()
{
    SetSel(0, int(GetText().size()));
    // Update paints immediately; the busy flag keeps that paint from posting a re-check, which is
    // requested once afterwards.
    m_busy = true;
    Refresh();
    Update();
    m_busy = false;
    PostRecheck();
}

bool CSpellEditCtrl::HasSelection() const
{
    long s = 0, e = 0;
    wxTextCtrl::GetSelection(&s, &e);
    return s != e;
}

const SpellErrorRange* CSpellEditCtrl::HitTestErrors(const wxPoint& p) const
{
    // Right and bottom edges are exclusive: a word from 10 to 40 is hit at 10 to 39. The returned
    // pointer is valid only until m_errors changes.
    for (const SpellErrorRange& e : m_errors)
        if (p.x >= e.rect.left && p.x < e.rect.right && p.y >= e.rect.top && p.y < e.rect.bottom)
            return &e;
    return nullptr;
}

void CSpellEditCtrl::ClearSuggestions()
{
    m_suggestions.clear();
    m_clicked = -1;
}

bool CSpellEditCtrl::ClipboardHasText() const
{
    return wxTheClipboard && wxTheClipboard->IsSupported(wxDataFormat(wxDF_UNICODETEXT));
}

bool CSpellEditCtrl::ShowErrorMenu(const wxPoint& pt)
{
    CSpellMgr* mgr = g_spellEditMgr;
    if (!mgr || !SpellWalk::ListsLoaded(*mgr))
        return false;
    // The menu runs its own event loop. A re-check during it would rebuild m_errors and leave the
    // hit and the clicked index pointing at the wrong word.
    m_busy = true;
    const SpellErrorRange* hit = HitTestErrors(pt);
    if (!hit) {
        m_busy = false;
        return false;
    }
    m_clicked = int(hit - m_errors.data());
    std::vector<std::wstring> list;
    bool replaced = false;
    mgr->CheckWord(SpellUtil::TrimToWord(hit->word), list, true, replaced);
    m_suggestions = std::move(list);
    // Kept as a member because OnUpdateMenu looks up each command's state in it.
    m_lastMenu = SpellWalk::BuildMenu(m_suggestions, CanUndo(), HasSelection(), ClipboardHasText());
    if (menuChooser) {
        const int chosen = menuChooser(m_lastMenu);
        // As with the real menu, the control stops being busy before the command runs. A choice of
        // 0 means nothing was picked.
        m_busy = false;
        if (chosen)
            RouteCommand(UINT(chosen));
        return true;
    }
    wxMenu menu;
    for (const SpellWalk::MenuEntry& e : m_lastMenu) {
        switch (e.kind) {
        case SpellWalk::MenuEntry::kSeparator: menu.AppendSeparator(); break;
        case SpellWalk::MenuEntry::kSubMenu: {
            auto* sub = new wxMenu;
            for (const SpellWalk::MenuEntry& s : e.items)
                sub->Append(WindowId(s.command), wxString(s.caption));
            menu.AppendSubMenu(sub, wxString(e.caption));
            break;
        }
        case SpellWalk::MenuEntry::kCommand:
            menu.Append(e.command ? WindowId(e.command) : wxID_ANY, wxString(e.caption));
            break;
        }
    }
    // The widget's pixels are the control's client pixels (no frame of its own).
    int wx0 = 0, wy0 = 0, cx0 = 0, cy0 = 0;
    SpellWidgetOrigin(TextWidget(), wx0, wy0);
    ClientToScreen(&cx0, &cy0);
    ui::UpdateMenu(menu, *this);
    // The popup expects client coordinates, so the offset between the two origins is added: (40,
    // 15) with the widget at (302, 202) and the client area at (300, 200) gives (42, 17).
    const int chosen = GetPopupMenuSelectionFromUser(menu, wxPoint(pt.x + wx0 - cx0, pt.y + wy0 - cy0));
    // The chosen command runs once the menu is gone and the control is no longer busy: a
    // spelling dialog started from the menu keeps the underlines of this control current.
    m_busy = false;
    if (chosen != wxID_NONE) {
        const int command = TemplateIdOfWindow(chosen);
        if (!RefuseWhileBusy(unsigned(command)))
            RouteCommand(UINT(command));
    }
    return true;
}

void CSpellEditCtrl::OnUpdateMenu(CCmdUI* ui)
{
    // Top-level entries carry their own state, submenu entries are enabled whenever listed, and a
    // command absent from the last menu is disabled.
    for (const SpellWalk::MenuEntry& e : m_lastMenu) {
        if (e.command == int(ui->m_nID)) {
            ui->Enable(e.enabled);
            return;
        }
        for (const SpellWalk::MenuEntry& s : e.items)
            if (s.command == int(ui->m_nID)) {
                ui->Enable(true);
                return;
            }
    }
    ui->Enable(false);
}

void CSpellEditCtrl::OnMenuCommand(UINT id)
{
    CSpellMgr* mgr = g_spellEditMgr;
    const int cmd = int(id);
    if (cmd >= SpellWalk::kCmdFirstSuggestion && cmd <= SpellWalk::kCmdLastSuggestion) {
        ApplySuggestion(id);
    } else if (cmd == SpellWalk::kCmdAdd || cmd == SpellWalk::kCmdIgnore) {
        // A re-check since the menu was built resets the clicked index, in which case the command
        // does nothing.
        if (m_clicked < 0 || size_t(m_clicked) >= m_errors.size() || !mgr)
            return;
        const std::wstring word = GlobalUtil::Trim(m_errors[size_t(m_clicked)].word);
        if (cmd == SpellWalk::kCmdAdd)
            mgr->m_userList.AddWord(word);
        else
            mgr->m_ignoreList.m_words.insert(word);
        Refresh();
        PostRecheck();
    } else if (cmd == SpellWalk::kCmdSpelling) {
        ShowSpellCheckDialog();
    } else if (cmd == SpellWalk::kCmdUndo) {
        Undo();
    } else if (cmd == SpellWalk::kCmdCut) {
        Cut();
    } else if (cmd == SpellWalk::kCmdCopy) {
        Copy();
    } else if (cmd == SpellWalk::kCmdPaste) {
        Paste();
    } else if (cmd == SpellWalk::kCmdSelectAll) {
        SelectAllText();
    }
}

void CSpellEditCtrl::ApplySuggestion(UINT id)
{
    if (m_clicked < 0 || size_t(m_clicked) >= m_errors.size())
        return;
    // Turns the command into a suggestion number counted from 1: the first suggestion command
    // gives 1.
    const std::wstring suggestion = GetSuggestion(int(id) - (SpellWalk::kCmdFirstSuggestion - 1));
    // A copy, so the range stays usable even if m_errors is rebuilt while the text is being
    // edited.
    const SpellErrorRange range = m_errors[size_t(m_clicked)];
    SetSel(range.start, range.start + int(range.word.size()));
    ReplaceSel(suggestion);
    Refresh();
    PostRecheck();
}

void CSpellEditCtrl::Undo()
{
    std::optional<SpellWalk::EditState> restore = m_undo.Undo(State());
    if (!restore)
        return;
    // Without the flag, DoSetValue would treat the restored text as new content and clear the
    // remaining undo steps.
    m_ownChange = true;
    ChangeValue(wxString(restore->text));
    m_ownChange = false;
    // The selection is restored before AfterChange, so that the new shadow includes it.
    wxTextCtrl::SetSelection(restore->selStart, restore->selEnd);
    AfterChange();
}

// ---- the dialog's view ---------------------------------------------------------------

std::wstring CSpellEditCtrl::GetText() const { return GetValue().ToStdWstring(); }

void CSpellEditCtrl::GetSel(int& start, int& end) const
{
    long s = 0, e = 0;
    wxTextCtrl::GetSelection(&s, &e);
    start = int(s);
    end = int(e);
}

void CSpellEditCtrl::SetSel(int start, int end)
{
    // Out-of-range values are clamped, not given special meaning: (0, -1) is an empty selection at
    // 0, not the whole text.
    const long size = long(GetText().size());
    const long s = std::clamp<long>(start, 0, size);
    const long e = std::clamp<long>(end, s, size);
    // Scrolling first: a single-line edit's scroll moves its cursor and would drop the
    // selection.
    ShowPosition(e);
    wxTextCtrl::SetSelection(s, e);
    m_undo.EndRun();
}

void CSpellEditCtrl::ReplaceSel(const std::wstring& text)
{
    long s = 0, e = 0;
    wxTextCtrl::GetSelection(&s, &e);
    // The state is recorded before the text changes and not as typing. The flag then keeps OnText
    // from recording the same change again.
    m_undo.OnChange(State(), false);
    m_ownChange = true;
    Replace(s, e, wxString(text));
    m_ownChange = false;
    // The caret goes behind the inserted text: 5 characters put in at 6 leave it at 11.
    wxTextCtrl::SetSelection(s + long(text.size()), s + long(text.size()));
    AfterChange();
}

void CSpellEditCtrl::SetText(const std::wstring& text)
{
    // The flag makes DoSetValue skip its own clearing and update, which are done once below.
    m_ownChange = true;
    ChangeValue(wxString(text));
    m_ownChange = false;
    m_undo.Clear();
    AfterChange();
}

kEdit::kEdit(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
    : CSpellEditCtrl(parent, id, wxString(), pos, size, style)
{
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        e.Skip();
        // The message goes out only when both its number and an owner are set. It is sent, not
        // posted, after the event has been marked for the control's normal focus handling.
        if (m_msg && m_owner)
            SendMsg(m_owner, m_msg, m_w, m_l);
    });
}

} // namespace ui
