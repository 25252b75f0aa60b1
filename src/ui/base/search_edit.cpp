#include "ui/base/search_edit.h"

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
} // namespace

SearchEdit::SearchEdit(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, id, pos, size, wxCLIP_CHILDREN | wxTAB_TRAVERSAL), m_timer(this, kTimerId)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_edit = new wxTextCtrl(this, kEditId, wxString(), wxDefaultPosition, wxDefaultSize,
                            wxTE_PROCESS_ENTER | wxBORDER_NONE | wxWANTS_CHARS);
    m_button = new COwnerDrawButton(this, kButtonId, wxDefaultPosition, wxSize(20, 18));
    m_button->drawItem = [this](wxDC& dc, const wxRect& rc, unsigned state) {
        const bool pressed = state & COwnerDrawButton::ODS_SELECTED;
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
    m_edit->Bind(wxEVT_TEXT, &SearchEdit::OnEnChange, this);
    m_edit->Bind(wxEVT_TEXT_ENTER, &SearchEdit::OnEnter, this);
    m_edit->Bind(wxEVT_SET_FOCUS, &SearchEdit::OnEditFocus, this);
    m_edit->Bind(wxEVT_KILL_FOCUS, &SearchEdit::OnEditFocus, this);
    // Focus can move without focus events (an inactive top-level window): follow it at idle too.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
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
    ShowCue(!m_edit->HasFocus());
}

// The toolkit keeps a hint visible in a focused entry; the cue shows only without focus.
void SearchEdit::ShowCue(bool show)
{
    const wxString hint = show ? wxString(m_cue) : wxString();
    if (m_edit->GetHint() != hint)
        m_edit->SetHint(hint);
}

void SearchEdit::OnEditFocus(wxFocusEvent& event)
{
    event.Skip();
    ShowCue(event.GetEventType() != wxEVT_SET_FOCUS);
}

void SearchEdit::LoadIcons(int withText, int withTextPressed, int empty, int emptyPressed)
{
    const int ids[4] = {withText, withTextPressed, empty, emptyPressed};
    for (int i = 0; i < 4; ++i) {
        const wxIconBundle bundle = LoadIconBundle(ids[i]);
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
    wxRect rc = wxRect(GetClientSize()).Deflate(1);
    m_edit->SetSize(rc.x, rc.y, std::max(rc.width - 22, 0), rc.height);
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
    if (!m_hasText)
        return;
    m_edit->SetValue(wxString()); // the change delivers "" after the delay
    m_edit->SetFocus();
}

void SearchEdit::Search()
{
    if (m_callback)
        m_callback(GetText());
}

} // namespace ui::Ribbon
