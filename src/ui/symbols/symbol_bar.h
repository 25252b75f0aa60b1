#pragma once
// CSymbolBar: the content of the frame's symbol pane: the layer tab (one tab per layer
// of the shown legacy diagram), the search box (on the "Symbols" layer only) and the
// symbol dialog of the active layer. A tab click reports the layer to the frame (1854);
// search input becomes the text the active dialog reads back (1849).
#include <functional>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/weakref.h>

#include "ui/base/ui_dialog.h"
#include "ui/views/symbol_bar_link.h"

class kDrawing;

namespace ui {

namespace Ribbon {
class SearchEdit;
}

// The vertical stack of layer tabs, drawn on our own: active, highlighted (under the
// mouse) and plain tabs, each with its image and label.
class CSymbolBarTab : public wxControl {
public:
    static constexpr int kImageWidth = 26, kImageHeight = 23, kTabMargin = 4;
    CSymbolBarTab(wxWindow* parent, int id);

    // The image strip (26 px wide images, magenta transparent).
    void LoadImageStrip(const wxBitmap& strip);
    int AddTab(const std::wstring& label, int image);
    void RemoveAllTabs();
    int GetTabCount() const { return int(m_tabs.size()); }
    int GetActiveTab() const { return m_active; }
    // Makes a tab active; a user's choice (notify) reports it to onActiveTabChanged.
    void SetActiveTab(int index, bool notify = false);
    int GetHighlightedTab() const { return m_highlighted; }
    std::wstring GetTabLabel(int index) const;
    int GetTabImage(int index) const;
    int GetTabHeight() const { return kImageHeight + 2 * kTabMargin; }
    wxRect GetTabRect(int index) const;
    int HitTest(const wxPoint& client) const;
    // TA_LEFT 0, TA_RIGHT 2, anything else centred.
    void SetTextAlign(int align) { m_align = align; Refresh(); }

    std::function<void()> onActiveTabChanged;

private:
    struct Tab {
        std::wstring label;
        int image = 0;
    };
    void OnPaint(wxPaintEvent& e);
    void OnMotion(wxMouseEvent& e);
    void OnLeave(wxMouseEvent& e);
    void OnDown(wxMouseEvent& e);
    void OnKey(wxKeyEvent& e);
    void DrawTab(wxDC& dc, int i);
    wxSize DoGetBestSize() const override { return wxSize(100, GetTabHeight()); }

    std::vector<Tab> m_tabs;
    std::vector<wxBitmap> m_images;
    int m_active = -1, m_highlighted = -1;
    int m_align = 0;
};

class CSymbolBar : public CUiPanel, public ISymbolBarLink {
    DECLARE_MESSAGE_MAP()
public:
    static constexpr int kTemplateId = 8655, kTabId = 8659, kSearchId = 8654, kTabBitmap = 2456;
    static constexpr unsigned kMsgChangeActiveTab = 0xC0A1;

    CSymbolBar();
    // Creates the window from template 8655 (hidden); logs "Failed to create CSymbolBar!".
    bool Create(wxWindow* parent);

    const std::wstring& GetSearchText() const { return m_searchText; }
    CSymbolBarTab* LayerTab() const { return m_tab; }
    Ribbon::SearchEdit* SearchBox() const { return m_search; }
    wxWindow* GetActiveDialog() const { return m_dialog.get(); }
    const std::wstring& GetLayerName() const { return m_layerName; }
    const std::wstring& GetLayerLabel() const { return m_layerLabel; }
    void SetAttached(bool attached) { m_attached = attached; Refresh(); }
    // The search box reported its text.
    void OnSearchText(const std::wstring& text);
    // The image of a layer: its place among the standard layers (1..8), else 0.
    static int LayerImageIndex(const std::wstring& name);

    // ISymbolBarLink
    wxWindow* CreateSymbolDialog(kDrawingEditWnd& edit, int sceneType, const std::wstring& layer) override;
    void PrepareLayer(int sceneType, const std::wstring& layer) override;
    void SetActiveDialog(wxWindow* dialog) override;
    void SetLayer(const std::wstring& name) override;
    void PopulateLayerTab() override;
    void ShowSearchBox(bool show) override;
    void RecalcLayout() override;
    void ClearSearch() override;

    bool OnInitDialog() override;

private:
    LRESULT OnReselectTab(WPARAM, LPARAM);
    LRESULT OnChangeActiveTab(WPARAM, LPARAM);
    LRESULT OnPopulateLayerTab(WPARAM, LPARAM);
    void OnPaintBar(wxPaintEvent& e);
    CMsgTarget* MainWindow() const;
    ::kDrawing* ActiveDrawing() const;

    wxWeakRef<wxWindow> m_dialog;
    Ribbon::SearchEdit* m_search = nullptr;
    std::wstring m_searchText;
    CSymbolBarTab* m_tab = nullptr;
    std::wstring m_layerName, m_layerLabel;
    bool m_handling = false;
    bool m_populating = false;
    bool m_attached = false;
};

} // namespace ui
