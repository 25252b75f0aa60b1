#pragma once
// The owner-drawn list box: entries measured and drawn by the owner (or a subclass) with
// our device context, item data per entry, insertion by index, single or (wxLB_MULTIPLE)
// multiple selection; and the owner-drawn drop-down list built on the same hooks.
#include <cstdint>
#include <functional>
#include <string>

#include <vector>

#include <wx/odcombo.h>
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

    // The selected entry; in a multiple-selection list the caret's entry.
    int GetCurSel() const;
    int SetCurSel(int index); // -1 clears; LB_ERR for a bad index or a multiple-selection list

    // Multiple selection (wxLB_MULTIPLE): marks per entry. SetSel(-1, on) marks or clears
    // every entry. LB_ERR for a bad index or in a single-selection list.
    int SetSel(int index, bool on);
    int GetSel(int index) const { return m_model.GetSel(index); }
    int GetSelCount() const { return m_model.SelCount(); }
    std::vector<int> GetSelItems() const { return m_model.SelItems(); }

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
    void ShowSelection();

    OwnerDrawListModel m_model;
};

// The owner-drawn drop-down list: entries with item data, measured and drawn by the
// owner (or a subclass); the closed control draws its entry with ODS_COMBOBOXEDIT.
class COwnerDrawComboBox : public wxOwnerDrawnComboBox {
public:
    static constexpr unsigned ODS_SELECTED = 0x0001, ODS_DISABLED = 0x0004, ODS_FOCUS = 0x0010,
                              ODS_COMBOBOXEDIT = 0x1000;
    static constexpr int CB_ERR = -1;

    COwnerDrawComboBox(wxWindow* parent, int id, const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxDefaultSize);

    int AddString(const std::wstring& text, uintptr_t data = 0) { return InsertString(-1, text, data); }
    // -1 appends; the entry's index, or CB_ERR.
    int InsertString(int index, const std::wstring& text, uintptr_t data = 0);
    // Entries left, or CB_ERR.
    int DeleteString(int index);
    void ResetContent() { Clear(); }
    std::wstring GetLBText(int index) const;
    int SetItemData(int index, uintptr_t data);
    uintptr_t GetItemData(int index) const; // uintptr_t(-1) for a bad index
    int GetCurSel() const { return GetSelection(); }
    int SetCurSel(int index); // -1 clears; CB_ERR for a bad index

    std::function<int(int index)> measureItem;
    std::function<void(wxDC& dc, const wxRect& rect, int index, unsigned state)> drawItem;

protected:
    virtual int MeasureItem(int index) const;
    virtual void DrawItem(wxDC& dc, const wxRect& rect, int index, unsigned state) const;

private:
    int Count() const { return int(GetCount()); }
    bool Valid(int index) const { return index >= 0 && index < Count(); }
    wxCoord OnMeasureItem(size_t item) const override;
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
};

} // namespace ui
