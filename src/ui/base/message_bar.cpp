#include "ui/base/message_bar.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace ui {

namespace {
// A pale yellow bar with a thin border line, as information bars look.
const wxColour kMessageBarBack(255, 242, 204);
} // namespace

CMessageBar::CMessageBar(wxWindow* parent, int id) : wxPanel(parent, id, wxDefaultPosition, wxSize(-1, kHeight))
{
    SetBackgroundColour(kMessageBarBack);
    SetMinSize(wxSize(-1, kHeight));
    // The bar's id is a window id, not a command: the frame's update pass must not
    // disable the bar (and grey its text) for want of a handler.
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent&) {});
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    m_label = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_END);
    sizer->Add(m_label, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    m_buttonSizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(m_buttonSizer, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    SetSizer(sizer);
}

void CMessageBar::SetMessage(const std::wstring& text)
{
    m_text = text;
    m_label->SetLabelText(wxString(text));
    Layout();
}

void CMessageBar::RemoveButtons()
{
    m_buttonSizer->Clear(true);
    m_buttons.clear();
    Layout();
}

void CMessageBar::AddButton(const Button& button)
{
    const bool close = button.id == kCloseId;
    const wxString caption = close && button.caption.empty() ? wxString::FromUTF8("\xC3\x97") : wxString(button.caption);
    auto* b = new wxButton(this, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, close ? wxBU_EXACTFIT : 0);
    if (!button.tooltip.empty())
        b->SetToolTip(wxString(button.tooltip));
    const int id = button.id;
    b->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { CallAfter([this, id] { Press(id); }); });
    m_buttonSizer->Add(b, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    m_buttons.push_back(button);
    Layout();
}

bool CMessageBar::Press(int id)
{
    for (const Button& b : m_buttons)
        if (b.id == id) {
            if (id == kCloseId) {
                Hide();
                if (GetParent())
                    GetParent()->Layout();
                if (onClosed)
                    onClosed();
            } else if (onCommand) {
                onCommand(id);
            }
            return true;
        }
    return false;
}

} // namespace ui
