#pragma once
// kFormCtrlIconBtn: the visible button of a button item in the form-entry window. Each
// button element owns one, placed over its item. It is drawn flat and lights up under the
// mouse; a click posts the message of the item's action to the window (the editor index,
// the button's bottom-right corner), then the click event 1807.
#include <cstdint>
#include <string>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/window.h>

#include "platform/cmd/msg_target.h"
#include "platform/win32/win_types.h"

namespace ui {

class kWndFormEntry;

// What an action gives its button.
struct IconBtnStyle {
    bool checkStyle = false; // a push-like check box: each click toggles it
    int icon = 0;            // icon resource at its default size, 0 none
    bool caption = false;    // the caption text is shown
    UINT message = 0;        // posted on click with the corner, 0 none
    bool thenClick = true;   // 1807 follows with lparam 0
};
IconBtnStyle IconBtnStyleOf(int action);

// The icon of an action for a button of that device height: among the action's sizes the
// largest whose height is at most height - 8, else the smallest. False: the action has none.
struct PickedIcon {
    int resource = 0;
    int width = 0, height = 0;
};
bool PickIcon(int action, int height, PickedIcon& icon);

// The interface fonts: the default face at 11, 8 or 6 points for the screen, normal weight.
// Their pixel height (the absolute LOGFONT height).
int InterfaceFontPixels(int points);
// The points of the font for a button of that device height: 11 when it is lower than the
// height less 6, else 8 when that is, else 6.
int PickButtonFontPoints(int height);
wxFont PickButtonFont(const RECT& rect);

// The hot background: each component raised by 30, or by less so that none passes 255.
wxColour HotColourOf(const wxColour& face);

class kFormCtrlIconBtn : public wxWindow, public CMsgTarget {
public:
    static constexpr UINT kMsgButtonState = 1806, kMsgClickEvent = 1807;

    kFormCtrlIconBtn(const std::wstring& caption, const std::wstring& image, const std::wstring& toolTip, int action,
                     int editorIndex);
    // The window over rect (client coordinates of the form-entry window); false when it
    // cannot be made. Disabled when readOnly.
    bool Create(const RECT& rect, kWndFormEntry* parent, int id, bool readOnly);

    // The button of editor `index` made over its item, with the icon its height picks;
    // null when its window cannot be made.
    static kFormCtrlIconBtn* Attach(kWndFormEntry& wnd, int index, int id);
    // Moves the button over its item again, with the font and icon of the new size.
    void Reposition();
    // The item rectangle the button was last placed for.
    const RECT& PlacedFor() const { return m_itemRect; }

    void BeginEdit();
    void EndEdit();

    // A click: the check state flips for check-style buttons, then the messages.
    void Click();

    int Action() const { return m_action; }
    int EditorIndex() const { return m_index; }
    int IconResource() const { return m_iconId; }
    wxSize IconSize() const { return m_icon.IsOk() ? m_icon.GetSize() : wxSize(); }
    const wxString& ShownCaption() const { return m_shownCaption; }
    bool IconBesideCaption() const { return m_beside; }
    bool IsCheckStyle() const { return m_style.checkStyle; }
    bool IsChecked() const { return m_checked; }
    bool IsHot() const { return m_hot; }
    bool IsFocused() const { return m_focused; }
    const wxColour& HotColour() const { return m_hotColour; }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload) override;

private:
    void SetIcon(int resource, const wxBitmap& icon);
    void OnPaint(wxPaintEvent& e);
    void OnLeftDown(wxMouseEvent& e);
    void OnLeftUp(wxMouseEvent& e);
    void OnMotion(wxMouseEvent& e);
    void OnLeave(wxMouseEvent& e);
    void OnKey(wxKeyEvent& e);
    // The form item's ReadOnly flag decides.
    void EnableByItem();

    std::wstring m_caption, m_image, m_toolTip;
    int m_action = 0;
    int m_index = -1;
    kWndFormEntry* m_wnd = nullptr;
    IconBtnStyle m_style;
    wxString m_shownCaption;
    bool m_beside = false;
    int m_iconId = 0;
    wxBitmap m_icon;
    wxColour m_hotColour;
    bool m_checked = false, m_hot = false, m_down = false, m_focused = false;
    RECT m_itemRect{0, 0, 0, 0};
};

} // namespace ui
