#pragma once
// The ribbon: one drawn window holding the File button, the quick access bar, the tabs
// and the groups of the selected tab as the ribbon settings describe and show them.
// Real child windows only for the combo boxes, the opacity slider, the map check box
// and the two location labels. Popups: the menus of popup buttons, the three image
// sliders of 195, collapsed groups and the groups of a minimised ribbon.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/popupwin.h>
#include <wx/window.h>

class wxSlider;

#include "platform/cmd/msg_target.h"
#include "ui/base/core/ribbon_layout.h"
#include "ui/base/icons.h"

namespace ui {

class CRibbonPopup;

// What an image slider tells its receiver: the position it was moved to. The receiver
// may change pos; the slider then shows the changed position.
struct NMRIBBONSLIDER : NMHDR {
    int pos = 0;
};

// The update of a ribbon control: beyond a menu item's state, a ribbon control has a
// description (the tooltip's second line) and a slider has a position.
class CRibbonCmdUIBase : public CCmdUI {
public:
    using CCmdUI::CCmdUI;
    virtual void SetDescription(const std::wstring& text) { description = text; }
    // A combo box's items (text and data) with the item at index selected; false when the
    // control is no combo box.
    virtual bool FillComboBox(const std::vector<std::pair<std::wstring, int>>& items, int index)
    {
        (void)items;
        (void)index;
        return false;
    }
    void SetPos(int p) { pos = p, posSet = true; }
    std::wstring description;
    int pos = 0;
    bool posSet = false;
};

// What a combo box's selection notice carries: the selected item's data.
struct RibbonComboPick {
    bool selected = false;
    int data = 0;
};

class CRibbonCtrl : public wxWindow {
public:
    static constexpr int kFileButtonId = 40628;
    static constexpr int kSliderNotify = 100; // notification of the image sliders
    static constexpr int kComboSelChange = 1; // CBN_SELCHANGE

    CRibbonCtrl(wxWindow* parent, bool touch, int dpi = 96);
    ~CRibbonCtrl() override;

    // Builds and loads the description; false (logged) when the load fails.
    bool CreateRibbon(bool evidenceEnabled);
    CRibbonSettings& Settings() { return *m_settings; }
    CIconRegistry& Images() { return m_images; }
    // Applies a state word and lays the ribbon out again.
    void SetRibbonState(int state, bool geoCodeSchemeSet);
    CRibbonItem* GetControl(int id) { return m_settings->GetControl(id); }
    // After a change of an item's text or state from outside.
    void RefreshItems();
    // The selected item's data of the combo box id; false without a selection.
    bool ComboSelection(int id, int& data) const;
    // Shows text in the markup label id, hidden while the text is empty (no new layout:
    // safe within an update pass); false when id names no markup label.
    bool SetLabelText(int id, const std::wstring& text);

    // The quick access bar's commands in order.
    void SetQuickAccess(std::vector<int> ids);
    // Removes the first quick access control with the id.
    void RemoveQuickAccess(int id);
    const std::vector<int>& QuickAccess() const { return m_quickAccess; }
    void ShowQuickAccess(bool show);
    void SetFileCaption(const std::wstring& caption);

    // Where commands go: a click (or a menu item) sends onCommand; the sliders and combo
    // boxes send onNotify. Updates and popup menus run through the command target.
    std::function<void(int id)> onCommand;
    std::function<void(int id, int code)> onNotify;
    // An image slider moved: pos in, the position to show out.
    std::function<void(int id, int& pos)> onSliderNotify;
    std::function<void()> onFileButton;
    void SetCommandTarget(CCmdTarget* target) { m_target = target; }
    // The update pass over the visible controls and the quick access buttons.
    void UpdateCommandStates();

    int ActiveTab() const;
    void SelectTab(int id);
    bool IsMinimized() const { return m_minimized; }
    void SetMinimized(bool minimized);
    void ClosePopups();
    bool HasPopup() const { return m_popup != nullptr; }

    // Places in client coordinates (empty when not shown): for tests and key access.
    wxRect ControlRect(int id) const;
    wxRect TabRect(int id) const;
    wxRect QuickAccessRect(int id) const;
    wxRect FileButtonRect() const;
    const RibbonLayout& CurrentLayout() const { return m_layout; }
    // The quick access state of a command (enabled after the last update pass).
    bool IsQuickAccessEnabled(int id) const;
    // The description the update pass gave a quick access button (Undo and Redo say
    // what they would undo), else empty: the string table's then.
    std::wstring QuickAccessDescription(int id) const;
    // Runs a control as a click would (popups open, buttons send their command).
    void ActivateItem(CRibbonItem& item, const wxRect& place);
    // The real child window of a control, or null.
    wxWindow* ChildOf(int id) const;
    // The menu a popup control shows (null when missing): its commands show the icons
    // registered for them.
    wxMenu* LoadPopupMenu(int id) const;

    // Drawing of groups, shared with the popups.
    void DrawGroups(wxDC& dc, const std::vector<RibbonGroupBox>& groups, const CRibbonItem* hot,
                    const CRibbonItem* pressed);
    RibbonMetrics Metrics() const;

protected:
    void Relayout();

private:
    void BindSliderNotify(wxSlider& slider, int id);
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnLeftDouble(wxMouseEvent& event);
    void OnUpdateUi(wxUpdateUIEvent& event);
    void CreateChildren();
    void PlaceChildren();
    void ShowGroupPopup(const std::vector<RibbonGroup*>& groups, const wxRect& below);
    void ShowSliderPopup(const wxRect& below);
    void ShowMenuPopup(int id, const wxRect& below);
    void UpdateToolTip(const CRibbonItem* item, int quickId);

    // Hit testing: what lies under a point of the window.
    struct Hit {
        enum class What { None, File, Quick, Tab, Control, Collapsed } what = What::None;
        int id = 0;
        CRibbonItem* item = nullptr;
        RibbonGroup* group = nullptr;
        wxRect rc;
    };
    Hit HitTest(const wxPoint& pt) const;

    CIconRegistry m_images;
    std::unique_ptr<CRibbonSettings> m_settings;
    bool m_touch;
    int m_activeTab = 0;
    bool m_minimized = false;
    bool m_showQuickAccess = true;
    std::wstring m_fileCaption;
    std::vector<int> m_quickAccess;
    std::map<int, bool> m_quickEnabled;
    std::map<int, std::wstring> m_quickDescription;
    RibbonLayout m_layout;
    Hit m_hot, m_pressed;
    CCmdTarget* m_target = nullptr;
    std::map<const CRibbonItem*, wxWindow*> m_children;
    CRibbonPopup* m_popup = nullptr;
    wxFont m_font, m_boldFont;
    friend class CRibbonPopup;
};

// The frame's ribbon: while disabled it takes no input (the window is disabled);
// message 1892 closes its popups.
class kRibbonBar : public CRibbonCtrl, public CMsgTarget {
    DECLARE_MESSAGE_MAP()
public:
    static constexpr UINT kClosePopups = 1892;
    using CRibbonCtrl::CRibbonCtrl;
    LRESULT OnClosePopups(WPARAM, LPARAM);
};

namespace Ribbon {

// A label of a ribbon popup: the command's 16-pixel icon at x 8 and its caption from
// x 32, cut with an ellipsis.
class Label : public wxWindow {
public:
    Label(wxWindow* parent, int commandId, const std::wstring& caption, CIconRegistry* images, const wxSize& size);
    const std::wstring& Caption() const { return m_caption; }

private:
    void OnPaint(wxPaintEvent& event);
    int m_commandId;
    std::wstring m_caption;
    CIconRegistry* m_images;
};

} // namespace Ribbon

} // namespace ui
