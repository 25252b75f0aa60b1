#pragma once
// The type-ahead search box: an edit with a grey cue text while empty and a square
// button at its right end (search icon while empty, clear icon once something is
// typed). The callback gets the text 400 ms after the last change, at once on Enter,
// and (through the change clearing makes) 400 ms after the clear button empties it.
#include <functional>
#include <string>

#include <wx/event.h>
#include <wx/panel.h>
#include <wx/timer.h>

class wxTextCtrl;

namespace ui {

class COwnerDrawButton;

namespace Ribbon {

class SearchEdit : public wxPanel {
public:
    static constexpr int kEditId = 1, kButtonId = 2, kTimerId = 1, kDelayMs = 400, kIconSize = 20;

    SearchEdit(wxWindow* parent, int id, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(200, 24));

    void SetCueText(const std::wstring& text);
    void SetSearchCallback(std::function<void(const std::wstring&)> callback) { m_callback = std::move(callback); }
    // The four icons: with text, with text pressed, empty, empty pressed (icon groups).
    void LoadIcons(int withText, int withTextPressed, int empty, int emptyPressed);
    std::wstring GetText() const;
    bool HasText() const { return m_hasText; }
    wxTextCtrl* Edit() const { return m_edit; }
    // The cue covers the edit while it is empty and has no focus.
    bool CueShown() const;
    COwnerDrawButton* Button() const { return m_button; }

private:
    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnEnChange(wxCommandEvent& event);
    void OnEnter(wxCommandEvent& event);
    void OnButtonClicked();
    void OnEditFocus(wxFocusEvent& event);
    void ShowCue(bool show);
    void PaintCue(wxDC& dc);
    void Search();

    wxTextCtrl* m_edit = nullptr;
    wxWindow* m_cueWnd = nullptr;
    COwnerDrawButton* m_button = nullptr;
    wxTimer m_timer;
    bool m_hasText = false;
    std::wstring m_cue;
    std::function<void(const std::wstring&)> m_callback;
    wxBitmap m_icons[4];
};

} // namespace Ribbon
} // namespace ui
