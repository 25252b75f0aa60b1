#pragma once
// CSpellEditCtrl: the spell-checking edit. It underlines the misspelt words of its
// visible lines with a red zigzag drawn after the toolkit's own drawing, offers the
// suggestions in its right-click menu, replaces common misspellings when a word is
// completed, opens the spelling dialog on F7 and keeps one level of undo. There is no
// off-screen buffer: the toolkit composites the widget off screen itself.
//
// Indices are characters of the control's std::wstring text. The spell manager and
// the layout direction are the application's (SetSpellMgr, SetLayoutRightToLeft);
// without a manager every word is correct and only the toolkit's own menu shows.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/textctrl.h>

#include "platform/cmd/msg_target.h"
#include "ui/spelling/core/spell_check_session.h"
#include "ui/spelling/core/spell_walk.h"

class CSpellMgr;
typedef struct _GtkWidget GtkWidget;
typedef struct _cairo cairo_t;

namespace ui {

struct SpellErrorRange {
    RECT rect{};  // widget pixels: from the top of the character cell to the underline
    std::wstring word;
    int start = 0;
};

class CSpellEditCtrl : public wxTextCtrl, public CMsgTarget, public ISpellTextBox {
public:
    CSpellEditCtrl(wxWindow* parent, int id, const wxString& text = wxString(),
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);
    ~CSpellEditCtrl() override;

    // The application's spell manager (null: none) and layout direction.
    static void SetSpellMgr(CSpellMgr* mgr);
    static CSpellMgr* GetSpellMgr();
    static void SetLayoutRightToLeft(bool rtl);
    static bool LayoutRightToLeft();

    // Off also drops the underlines of the last check.
    void SetSpellCheckEnabled(bool on);
    bool IsSpellCheckEnabled() const { return m_checkingOn; }
    bool IsSpellDialogOpen() const { return m_dialogOpen; }
    void SetSpellDialogOpen(bool open) { m_dialogOpen = open; }
    // F7 without Shift, Ctrl or Alt.
    static bool IsSpellCheckKey(const wxKeyEvent& event);
    void AutoReplaceLastWord();
    // Runs the spelling dialog on this control; its result.
    int ShowSpellCheckDialog();
    std::wstring GetSuggestion(int n) const;
    void SelectAllText();
    void ApplySuggestion(UINT id);
    bool HasSelection() const;
    const SpellErrorRange* HitTestErrors(const wxPoint& widgetPoint) const;
    void ClearSuggestions();

    // The re-check pass (message 1841), also callable directly.
    void Recheck();
    void PostRecheck();
    bool RecheckPending() const { return m_recheckPending; }
    int RecheckCount() const { return m_recheckCount; }
    const std::vector<SpellErrorRange>& ErrorRanges() const { return m_errors; }
    const std::vector<std::wstring>& Suggestions() const { return m_suggestions; }
    // A range's rectangle in screen pixels (tests compare pixels with it).
    wxRect ScreenRect(const RECT& widgetRect) const;
    // The right-click menu at a point in widget pixels; false when no range is there
    // (the toolkit's own menu stands for the system menu then).
    bool ShowErrorMenu(const wxPoint& widgetPoint);
    // The menu's command handling (also used by tests in place of a click).
    void OnMenuCommand(UINT command);

    // Undo of the last typing run or replacement; Undo again redoes.
    bool CanUndo() const override { return m_undo.CanUndo(); }
    void Undo() override;

    // ISpellTextBox: the spelling dialog's view of the source.
    std::wstring GetText() const override;
    void GetSel(int& start, int& end) const override;
    void SetSel(int start, int end) override;
    void ReplaceSel(const std::wstring& text) override;
    void SetText(const std::wstring& text) override;

    // The menu entries of the last right-click (tests).
    const std::vector<SpellWalk::MenuEntry>& LastMenu() const { return m_lastMenu; }
    // When set, the right-click menu is recorded and the command is taken from here
    // instead of showing a pop-up (tests).
    std::function<int(const std::vector<SpellWalk::MenuEntry>&)> menuChooser;
    // No right-click menu at all, neither the spelling menu nor the toolkit's own.
    bool menuRefused = false;

protected:
    // A text set by the program (ChangeValue, SetValue) ends the undo and is checked
    // again, as a window text set on the system edit.
    void DoSetValue(const wxString& value, int flags) override;

private:
    LRESULT OnRecheckMsg(WPARAM, LPARAM);
    void OnChar(wxKeyEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnText(wxCommandEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnSize(wxSizeEvent& event);
    void Hook();
    GtkWidget* TextWidget() const;
    // Widget pixels of the character at index: top-left and the cell height.
    bool CharPos(int index, int& x, int& y, int& height) const;
    // The width of a text in the control's font, in pixels.
    int TextWidth(const std::wstring& text) const;
    // Where the text lies: the first and the last character and the client size. A paint
    // that finds it moved (a font, a scroll without a scroll bar) asks for a re-check.
    using LayoutKey = std::array<int, 8>;
    LayoutKey CurrentLayout() const;
    void CheckLayoutOnPaint();
    void DrawUnderlines(cairo_t* cr);
    void OnUpdateMenu(CCmdUI* ui);
    void AfterChange();
    bool ClipboardHasText() const;
    SpellWalk::EditState State() const;
    friend struct SpellEditGtk;

    std::vector<SpellErrorRange> m_errors;
    bool m_busy = false;
    bool m_checkingOn = true;
    bool m_dialogOpen = false;
    int m_clicked = -1; // index into m_errors
    std::vector<std::wstring> m_suggestions;
    bool m_recheckPending = false;
    int m_recheckCount = 0;
    SpellWalk::EditUndo m_undo;
    SpellWalk::EditState m_shadow;
    bool m_typing = false;
    bool m_ownChange = false;
    std::vector<SpellWalk::MenuEntry> m_lastMenu;
    std::optional<LayoutKey> m_checkedLayout; // the layout of the last pass
    unsigned long m_drawHandler = 0;
    unsigned long m_pressHandler = 0;
    unsigned long m_popupHandler = 0;

    DECLARE_MESSAGE_MAP()
};

// The panels' edit: spell-checking, and telling its owner when it loses the focus
// (message 0: none).
class kEdit : public CSpellEditCtrl {
public:
    kEdit(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style = 0);
    void SetFocusNotify(CMsgTarget* owner, UINT msg, WPARAM w, LPARAM l)
    {
        m_owner = owner;
        m_msg = msg;
        m_w = w;
        m_l = l;
    }

private:
    CMsgTarget* m_owner = nullptr;
    UINT m_msg = 0;
    WPARAM m_w = 0;
    LPARAM m_l = 0;
};

} // namespace ui
