#pragma once
// The File backstage: a panel that takes the place of the ribbon and the panes while
// shown, with a drawn column of commands, page tabs and separators on the left and the
// selected tab's page on the right; the backstage list box with its item kinds; the
// heading labels and divider line of the pages; the owner-drawn button.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/panel.h>

#include "platform/cmd/cmd_target.h"
#include "ui/base/icons.h"
#include "ui/base/owner_draw_list.h"
#include "ui/base/ui_dialog.h"

namespace ui {

// ---- left column and pages ----------------------------------------------------------

class CBackstageCtrl : public wxPanel {
public:
    static constexpr int kColumnWidth = 152;

    explicit CBackstageCtrl(wxWindow* parent);

    struct Entry {
        enum class Kind : uint8_t { Command, Tab, Separator } kind = Kind::Command;
        int id = 0;
        std::wstring caption;
        std::wstring description; // the tooltip's line under the caption
        bool enabled = true;
        bool manualUpdate = false; // the update pass leaves the enabled state alone
        wxWindow* page = nullptr;  // a tab's page, a child of this panel
        bool isDefault = false;
    };
    void AddCommand(int id, const std::wstring& caption, bool enabled = true);
    // `page` must be a child of this panel; it is shown while its tab is active.
    void AddTab(int id, const std::wstring& caption, wxWindow* page, bool enabled = true);
    void AddSeparator();
    Entry* Find(int id);
    const std::vector<Entry>& Entries() const { return m_entries; }
    void SetEnabled(int id, bool enabled);
    void SetManualUpdate(int id, bool manual);
    void SetCaption(int id, const std::wstring& caption);
    void SetDescription(int id, const std::wstring& description);
    void SetDefaultTab(int id);
    // Makes the tab active (its page shown, onTabActivate run); false when it is not a tab.
    bool SetActiveTab(int id);
    int ActiveTab() const { return m_activeTab; }
    // Shown: the default tab becomes active.
    void OnShown();

    // A command entry ran (the highlighted enabled entry under a released button).
    std::function<void(int id)> onCommand;
    // Escape or a close.
    std::function<void()> onClose;
    // A tab became active (the page's activation).
    std::function<void(int id, wxWindow* page)> onTabActivate;

    // The update pass over the entries not updated by hand.
    void UpdateCommandStates(CCmdTarget& target);
    wxRect EntryRect(int id) const;

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void LayOutEntries();
    void LayOutPage();
    int EntryAt(const wxPoint& pt) const;
    void RunEntry(int index);
    void UpdateToolTip();

    std::vector<Entry> m_entries;
    std::vector<wxRect> m_rects;
    int m_hot = -1;
    int m_activeTab = 0;
    wxFont m_font;
};

// ---- list box -----------------------------------------------------------------------

class CBackstageTarget {
public:
    virtual ~CBackstageTarget() = default;
};

struct CBackstageListBoxItem {
    static constexpr int kLarge = 1, kMedium = 2, kSmall = 3, kSeparator = 4;
    int kind = kLarge;
    int id = 0; // icon id: the key of the item's image
    uintptr_t data = 0;
    CBackstageTarget* target = nullptr; // owned by the page
    std::wstring text, detail, description;
    bool hot = false;
    wxBitmapBundle image; // drawn at 32 by 32 when valid
    // Drawn when there is no image: the group icon of `id`, loaded on first use.
    wxBitmap icon;
    bool iconLoaded = false;

    int GetHeight() const;
    // The icon drawn without an image; invalid when there is none.
    const wxBitmap& GetIcon();
    // Text and background colours of a draw type (0 normal, 1 selected, 2 hot); another
    // type is logged and leaves both colours as they are.
    static void GetColorsForDrawType(int type, wxColour& text, wxColour& background);
};

class CBackstageListBox : public COwnerDrawListBox {
public:
    static constexpr uint32_t kListText = 0x262626;

    CBackstageListBox(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, const DialogItem& item);
    CBackstageListBox(wxWindow* parent, int id, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize);
    ~CBackstageListBox() override;

    // Inserts a copy at `index` (-1 appends; an empty list takes it at 0); false
    // (logged) for an unknown kind or a failed insertion. The copy keeps what its kind
    // uses: a separator nothing, a Large or Small item no detail, only a Large item its
    // icon.
    bool AddItem(const CBackstageListBoxItem& item, int index = -1);
    CBackstageListBoxItem* GetItem(int index) const;
    CBackstageListBoxItem* GetSelectedItem() const { return GetItem(GetCurSel()); }
    bool RemoveItem(int index);
    void RemoveAllItems();
    void SetEmptyText(const std::wstring& text);

    // The selection changed by the user (one notification at a time for all lists of
    // the process: a nested one is refused).
    std::function<void()> onSelChange;
    // Lists whose entries open something: arrow and page keys only move the selection;
    // a click or Enter chooses (onSelChange).
    void SetChoosesOnClickOrEnter(bool on) { m_chooseOnClickOrEnter = on; }
    // Counts the entries drawn (tests of the hover repaint).
    std::function<void(int index)> paintHook;

protected:
    int MeasureItem(int index) const override;
    void DrawItem(wxDC& dc, const wxRect& rect, int index, unsigned state) const override;

    wxFont m_titleFont, m_detailFont;

private:
    void Init();
    void OnMotion(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnListBox(wxCommandEvent& event);
    void OnListKeyDown(wxKeyEvent& event);
    void NotifySelChange();
    void OnPaintEmpty(wxPaintEvent& event);
    int HitTestItem(const wxPoint& pt) const;
    void ClearHotExcept(int index);

    std::wstring m_emptyText;
    bool m_chooseOnClickOrEnter = false;
    bool m_keyMoving = false; // the last input was a key other than Enter
};

// ---- labels, line, button ------------------------------------------------------------

// A page heading that sizes itself to its text: kind 0 title, 1 subtitle.
class CBackstageLabelBase : public wxWindow {
public:
    CBackstageLabelBase(wxWindow* parent, int kind, const std::wstring& text, const wxPoint& pos);
    void SetText(const std::wstring& text);
    const std::wstring& Text() const { return m_text; }
    const wxFont& GetLabelFont() const { return m_font; }

private:
    void OnPaint(wxPaintEvent& event);
    wxSize Measure() const;
    int m_kind;
    std::wstring m_text;
    wxFont m_font;
};
class CBackstageTitleLabel : public CBackstageLabelBase {
public:
    CBackstageTitleLabel(wxWindow* parent, const std::wstring& text, const wxPoint& pos = wxPoint(0, 0))
        : CBackstageLabelBase(parent, 0, text, pos) {}
};
class CBackstageSubTitleLabel : public CBackstageLabelBase {
public:
    CBackstageSubTitleLabel(wxWindow* parent, const std::wstring& text, const wxPoint& pos = wxPoint(0, 0))
        : CBackstageLabelBase(parent, 1, text, pos) {}
};

// A one-pixel grey vertical line at the middle of its window.
class CBackstageVerticalLine : public wxWindow {
public:
    CBackstageVerticalLine(wxWindow* parent, const wxPoint& pos, const wxSize& size);

private:
    void OnPaint(wxPaintEvent& event);
};

// A button drawn by its owner, with hover and pressed states; a click sends wxEVT_BUTTON
// with the button's id and runs onClick.
class COwnerDrawButton : public wxWindow {
public:
    static constexpr unsigned ODS_SELECTED = 0x0001, ODS_DISABLED = 0x0004, ODS_FOCUS = 0x0010, ODS_HOTLIGHT = 0x0040;
    COwnerDrawButton(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    std::function<void(wxDC& dc, const wxRect& rect, unsigned state)> drawItem;
    std::function<void()> onClick;
    int CommandId() const { return m_commandId; }
    void SetCommandId(int id) { m_commandId = id; }

private:
    void OnPaint(wxPaintEvent& event);
    bool m_hot = false, m_down = false;
    int m_commandId = 0;
};

} // namespace ui
