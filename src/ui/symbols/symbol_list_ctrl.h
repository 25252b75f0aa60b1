#pragma once
// CSymbolListCtrl: the drawn icon list of a symbol dialog: the symbols below the tree's
// selected item in 85 x 68 cells, each item holding its own instance, a tip per item,
// the selected item's label drawn in a light box. Icons come from the symbols' own
// documents once per run and stay in the shared image list.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/scrolwin.h>

#include "ui/symbols/core/symbol_list_layout.h"
#include "ui/symbols/core/symbol_tree_model.h"

class CSymbolDocument;
class CSymbolMgr;
class IStorage;

namespace ui {

class CSymbolTreeCtrl;

// The images every symbol list shows; image 0 is the default.
std::vector<wxBitmap>& SymbolImageList();

class CSymbolListCtrl : public wxScrolledCanvas {
public:
    struct ListItem {
        std::wstring name;
        int image = 0;
        SymbolInstancePtr instance;
    };

    explicit CSymbolListCtrl(CSymbolMgr* mgr);
    bool Create(wxWindow* parent, int id, bool visible);

    // Fills the list with the symbols of the tree's selected item (wait cursor shown).
    int ShowSymbols(const CSymbolTreeCtrl& tree, const SymbolItemMap& itemMap);
    int EnumObjects(const CSymbolTreeCtrl& tree, const SymbolItemMap& itemMap);
    void DeleteAllItems();
    // Removes one item; the items after it move up and nothing stays selected.
    bool DeleteItem(int index);

    // The instance of the selected item, or null.
    SymbolInstancePtr GetSelectedInstance() const;
    int GetSelectedIndex() const { return m_selected; }
    void SetSelectedIndex(int index);
    // The item a drag carries (drawn as selected); -1 for none.
    int GetDropHighlight() const { return m_dropHighlight; }
    void SetDropHighlight(int index);
    int GetItemCount() const { return int(m_items.size()); }
    const ListItem& GetItem(int k) const { return m_items[size_t(k)]; }
    // The item's icon rectangle in client coordinates.
    wxRect GetIconRect(int k) const;
    int HitTest(const wxPoint& client) const;
    std::wstring GetTipText(int item) const;

    // Icon index in the shared image list, or -1 (logged).
    int GetSymbolBitmapFromFile(IStorage* storage, const SymbolInstancePtr& instance);

    // Set for the right-to-left layout of the program (icons mirrored).
    static void SetRightToLeft(bool rtl);

    std::function<void()> onClick;
    std::function<void()> onBeginDrag;
    std::function<void()> onDblClk;

private:
    // The icon steps; their lines are logged under scope.
    int IconFromDocument(const char* scope, ::CSymbolDocument* doc, const std::wstring& error,
                         const SymbolInstancePtr& instance);
    void OnPaint(wxPaintEvent& e);
    void OnLeftDown(wxMouseEvent& e);
    void OnLeftUp(wxMouseEvent& e);
    void OnMotion(wxMouseEvent& e);
    void OnLeftDClick(wxMouseEvent& e);
    void UpdateTip(const wxPoint& client);
    SymbolCellLayout Layout() const;

    CSymbolMgr* m_mgr;
    std::vector<ListItem> m_items;
    int m_selected = -1;
    int m_dropHighlight = -1;
    int m_hover = -1;
    bool m_pressed = false, m_dragStarted = false;
    wxPoint m_pressAt;
};

} // namespace ui
