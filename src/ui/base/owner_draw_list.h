#pragma once
// The owner-drawn list box: entries measured and drawn by the owner (or a subclass) with
// our device context, item data per entry, insertion by index, single selection.
#include <cstdint>
#include <functional>
#include <string>

#include <wx/vlbox.h>

#include "ui/base/core/owner_draw_list_model.h"

namespace ui {

class COwnerDrawListBox : public wxVListBox {
public:
    // Entry states passed to the drawing.
    static constexpr unsigned ODS_SELECTED = 0x0001, ODS_DISABLED = 0x0004, ODS_FOCUS = 0x0010;
    static constexpr int LB_ERR = OwnerDrawListModel::kErr;

    COwnerDrawListBox(wxWindow* parent, int id, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize, long style = wxBORDER_THEME);

    int GetCount() const { return m_model.Count(); }
    int AddString(const std::wstring& text, uintptr_t data = 0) { return InsertString(-1, text, data); }
    // -1 appends; the entry's index, or LB_ERR. The data is there before it is measured.
    int InsertString(int index, const std::wstring& text, uintptr_t data = 0);
    // Entries left, or LB_ERR.
    int DeleteString(int index);
    void ResetContent();
    std::wstring GetText(int index) const { return m_model.Text(index); }

    int SetItemData(int index, uintptr_t data);
    uintptr_t GetItemData(int index) const { return m_model.Data(index); } // LB_ERR as a value when bad
    int SetItemDataPtr(int index, void* p) { return SetItemData(index, reinterpret_cast<uintptr_t>(p)); }
    void* GetItemDataPtr(int index) const { return reinterpret_cast<void*>(GetItemData(index)); }

    int GetCurSel() const;
    int SetCurSel(int index); // -1 clears; LB_ERR for a bad index

    // The owner's measuring and drawing, used when set.
    std::function<int(int index)> measureItem;
    std::function<void(wxDC& dc, const wxRect& rect, int index, unsigned state)> drawItem;

protected:
    // Height of an entry in pixels; by default one line of the control's font.
    virtual int MeasureItem(int index) const;
    // By default the entry's text on the selection colour when selected.
    virtual void DrawItem(wxDC& dc, const wxRect& rect, int index, unsigned state) const;

private:
    wxCoord OnMeasureItem(size_t n) const override;
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    void OnDrawBackground(wxDC&, const wxRect&, size_t) const override {}
    void Relayout();

    OwnerDrawListModel m_model;
};

} // namespace ui
