/*
 * Joins an edit, an owner-drawn button and a covering cue window into one search box and turns
 * edits into delayed calls of a search callback. A text change starts a one-shot timer whose
 * expiry runs Search(), and Enter runs Search() directly. Both read the edit's text at that
 * moment, not the text as it was when the change came. m_hasText follows the change events and
 * picks the button's icon and whether a click clears, while the cue is decided afresh from the
 * edit's focus and content whenever either may have changed.
 */
#include "ui/base/search_edit.h"

#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/textctrl.h>

#include "core/log.h"
#include "ui/base/backstage_ctrl.h"
#include "ui/base/icons.h"

namespace ui::Ribbon {

namespace {
const wxColour kSearchFrame(102, 168, 232);
const wxColour kSearchPressed(209, 231, 255);
const wxColour kCueText(127, 127, 127);

// Lies over the edit to show the cue; never takes the focus itself.
class CueWindow : public wxWindow {
public:
    explicit CueWindow(wxWindow* parent)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE)
    {
    }
    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }
};
} // namespace

SearchEdit::SearchEdit(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, id, pos, size, wxCLIP_CHILDREN | wxTAB_TRAVERSAL), m_timer(this, kTimerId)
{
    // wxAutoBufferedPaintDC in OnPaint() needs this style, and OnPaint() then has to cover the
    // whole client area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_edit = new wxTextCtrl(this, kEditId, wxString(), wxDefaultPosition, wxDefaultSize,
                            wxTE_PROCESS_ENTER | wxBORDER_NONE | wxWANTS_CHARS);
    m_button = new COwnerDrawButton(this, kButtonId, wxDefaultPosition, wxSize(20, 18));
    m_button->drawItem = [this](wxDC& dc, const wxRect& rc, unsigned state) {
        const bool pressed = state & COwnerDrawButton::ODS_SELECTED;
        // The index follows the argument order of LoadIcons(): 0 and 1 with text, 2 and 3 empty,
        // the odd one pressed. An empty box with the button held down takes 2 + 1 = 3.
        const wxBitmap& icon = m_icons[(m_hasText ? 0 : 2) + (pressed ? 1 : 0)];
        dc.SetBrush(wxBrush(pressed ? kSearchPressed : *wxWHITE));
        dc.SetPen(pressed ? wxPen(kSearchFrame) : *wxTRANSPARENT_PEN);
        dc.DrawRectangle(rc);
        if (icon.IsOk())
            dc.DrawBitmap(icon, rc.width / 2 - kIconSize / 2, rc.height / 2 - kIconSize / 2, true);
        else // no icon resource: a drawn magnifier or cross
            dc.DrawLabel(m_hasText ? wxString(L"\u2715") : wxString(L"\u2315"), rc, wxALIGN_CENTRE);
    };
    m_button->onClick = [this] { OnButtonClicked(); };
    // Made after the edit, so it stands above it; a click on it goes to the edit.
    m_cueWnd = new CueWindow(this);
    m_cueWnd->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_cueWnd->SetCursor(wxCursor(wxCURSOR_IBEAM));
    m_cueWnd->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(m_cueWnd);
        PaintCue(dc);
    });
    const auto focusEdit = [this](wxMouseEvent&) { m_edit->SetFocus(); };
    m_cueWnd->Bind(wxEVT_LEFT_DOWN, focusEdit);
    m_cueWnd->Bind(wxEVT_MIDDLE_DOWN, focusEdit);
    m_cueWnd->Bind(wxEVT_RIGHT_DOWN, focusEdit);
    m_edit->Bind(wxEVT_TEXT, &SearchEdit::OnEnChange, this);
    m_edit->Bind(wxEVT_TEXT_ENTER, &SearchEdit::OnEnter, this);
    m_edit->Bind(wxEVT_SET_FOCUS, &SearchEdit::OnEditFocus, this);
    m_edit->Bind(wxEVT_KILL_FOCUS, &SearchEdit::OnEditFocus, this);
    // Focus can move without focus events (an inactive top-level window): follow it at idle too.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        // Skipped so that other idle handling still runs.
        e.Skip();
        ShowCue(!m_edit->HasFocus());
    });
    Bind(wxEVT_SIZE, &SearchEdit::OnSize, this);
    Bind(wxEVT_PAINT, &SearchEdit::OnPaint, this);
    Bind(wxEVT_TIMER, &SearchEdit::OnTimer, this, kTimerId);
    if (m_hasText) {
        m_hasText = false;
        m_button->Refresh();
    }
}

void SearchEdit::SetCueText(const std::wstring& text)
{
    m_cue = text;
    m_cueWnd->Refresh();
    ShowCue(!m_edit->HasFocus());
}

bool SearchEdit::CueShown() const { return m_cueWnd->IsShown(); }

// Shown only while the edit has no focus and no text.
void SearchEdit::ShowCue(bool show)
{
    show = show && m_edit->IsEmpty();
    // This runs at idle as well, so the window is touched when its state really changes and not on
    // each pass.
    if (m_cueWnd->IsShown() != show)
        m_cueWnd->Show(show);
}

// The cue in grey on white in the edit's font, set in by a quarter of the height.
void SearchEdit::PaintCue(wxDC& dc)
{
    const wxRect rc(m_cueWnd->GetClientSize());
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetFont(m_edit->GetFont());
    dc.SetTextForeground(kCueText);
    dc.SetTextBackground(*wxWHITE);
    wxRect text = rc;
    // A cue window 22 pixels high is inset by 22 / 4 = 5 pixels; the width shrinks by the same
    // amount so that the ellipsis falls inside the right edge.
    text.x += rc.height / 4;
    text.width = std::max(text.width - rc.height / 4, 0);
    dc.DrawLabel(wxControl::Ellipsize(wxString(m_cue), dc, wxELLIPSIZE_END, text.width), text,
                 wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
}

void SearchEdit::OnEditFocus(wxFocusEvent& event)
{
    event.Skip();
    // The event type decides rather than HasFocus(), so the result does not depend on whether the
    // focus has already moved while the event is handled. The Skip() above leaves the edit its own
    // focus handling.
    ShowCue(event.GetEventType() != wxEVT_SET_FOCUS);
}

void SearchEdit::LoadIcons(int withText, int withTextPressed, int empty, int emptyPressed)
{
    const int ids[4] = {withText, withTextPressed, empty, emptyPressed};
    for (int i = 0; i < 4; ++i) {
        const wxIconBundle bundle = LoadIconBundle(ids[i]);
        // A slot without an icon keeps what it held; if that is still an invalid bitmap, the
        // button draws its character instead.
        if (bundle.IsEmpty())
            continue;
        // The button shows each icon 20 x 20, scaled from the nearest size the group holds.
        wxBitmap icon(bundle.GetIcon(wxSize(kIconSize, kIconSize), wxIconBundle::FALLBACK_NEAREST_LARGER));
        if (icon.IsOk() && icon.GetSize() != wxSize(kIconSize, kIconSize))
            icon = wxBitmap(icon.ConvertToImage().Rescale(kIconSize, kIconSize, wxIMAGE_QUALITY_HIGH));
        m_icons[i] = icon;
    }
    m_button->Refresh();
}

std::wstring SearchEdit::GetText() const { return m_edit->GetValue().ToStdWstring(); }

void SearchEdit::OnSize(wxSizeEvent& event)
{
    event.Skip();
    // The one pixel left around the children is where OnPaint() draws the frame. In a 220 x 24 box
    // rc is (1, 1, 218, 22): the edit takes x 1 to 196 and the button starts at 219 - 21 = 198,
    // one pixel clear of the edit.
    wxRect rc = wxRect(GetClientSize()).Deflate(1);
    m_edit->SetSize(rc.x, rc.y, std::max(rc.width - 22, 0), rc.height);
    m_cueWnd->SetSize(m_edit->GetRect());
    m_button->SetSize(rc.GetRight() + 1 - 21, rc.y + 1, 20, 18);
}

void SearchEdit::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(wxPen(kSearchFrame));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(wxRect(GetClientSize()));
}

void SearchEdit::OnEnChange(wxCommandEvent&)
{
    // Every change restarts the delay.
    if (!m_timer.StartOnce(kDelayMs))
        LOG_SCOPE(Log::ERR, "Ribbon::SearchEdit::OnEnChange", "SetTimer() failed! Error: 0");
    const bool hasText = !m_edit->IsEmpty();
    ShowCue(!m_edit->HasFocus());
    // The button looks different only when the text goes from empty to filled or back, so typing
    // further letters does not repaint it. Update() shows the new icon without waiting for the
    // next paint pass.
    if (hasText != m_hasText) {
        m_hasText = hasText;
        m_button->Refresh();
        m_button->Update();
    }
}

void SearchEdit::OnTimer(wxTimerEvent&)
{
    m_timer.Stop();
    Search();
}

void SearchEdit::OnEnter(wxCommandEvent&) { Search(); }

void SearchEdit::OnButtonClicked()
{
    // m_hasText changes with wxEVT_TEXT alone, so text put in through ChangeValue() does not make
    // the button active.
    if (!m_hasText)
        return;
    // SetValue() sends wxEVT_TEXT, which ChangeValue() would not; without that event neither the
    // callback nor the icon would follow the clearing.
    m_edit->SetValue(wxString()); // the change delivers "" after the delay
    m_edit->SetFocus();
}

void SearchEdit::Search()
{
    if (m_callback)
        m_callback(GetText());
}

} // namespace ui::Ribbon
