#pragma once
// A message bar above a frame's client area: a text, command buttons and a close
// button. Buttons report their command ids to the owner; the close button hides the bar.
#include <functional>
#include <string>
#include <vector>

#include <wx/panel.h>

class wxBoxSizer;
class wxStaticText;

namespace ui {

class CMessageBar : public wxPanel {
public:
    static constexpr int kHeight = 30;
    // The close button's id (the system close command).
    static constexpr int kCloseId = 61536;

    struct Button {
        int id = 0;
        std::wstring caption; // empty with kCloseId: the close glyph
        std::wstring tooltip;
    };

    CMessageBar(wxWindow* parent, int id);

    void SetMessage(const std::wstring& text);
    const std::wstring& Message() const { return m_text; }
    void RemoveButtons();
    void AddButton(const Button& button);
    const std::vector<Button>& Buttons() const { return m_buttons; }
    // A button other than close was pressed: its command id.
    std::function<void(int)> onCommand;
    // The close button: the bar hides itself, then this runs (may be empty).
    std::function<void()> onClosed;
    // Presses the button with that id as a click would.
    bool Press(int id);

private:
    wxStaticText* m_label = nullptr;
    wxBoxSizer* m_buttonSizer = nullptr;
    std::wstring m_text;
    std::vector<Button> m_buttons;
};

} // namespace ui
