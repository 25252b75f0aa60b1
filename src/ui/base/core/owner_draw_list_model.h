#pragma once
// Entries of an owner-drawn list box without a window: item data and text in order,
// insertion by index (never sorted), a single selection that follows its entry, or in a
// multiple-selection list a mark per entry that moves with it.
#include <cstdint>
#include <string>
#include <vector>

namespace ui {

class OwnerDrawListModel {
public:
    static constexpr int kErr = -1;
    static constexpr uintptr_t kErrData = uintptr_t(-1);

    int Count() const { return int(m_entries.size()); }
    // At `index` (-1 appends); the new index, or kErr past the end.
    int Insert(int index, const std::wstring& text, uintptr_t data = 0);
    // The number of entries left, or kErr for a bad index.
    int Delete(int index);
    void Reset();

    uintptr_t Data(int index) const; // kErrData for a bad index
    int SetData(int index, uintptr_t data); // 0, or kErr
    std::wstring Text(int index) const; // empty for a bad index

    // The selected entry; in a multiple-selection list the caret's entry.
    int Selection() const { return m_selection; }
    // The caret of a multiple-selection list (-1: none); false for a bad index.
    bool SetCaret(int index);
    // -1 clears; kErr (and no change) for a bad index, and always in a multiple-selection
    // list.
    int SetSelection(int index);

    // Multiple selection: each entry keeps its own mark.
    void SetMultiple(bool on);
    bool Multiple() const { return m_multiple; }
    // Marks or clears one entry (-1: every entry); kErr for a bad index or in a
    // single-selection list.
    int SetSel(int index, bool on);
    // 1 marked, 0 not, kErr for a bad index.
    int GetSel(int index) const;
    int SelCount() const;
    std::vector<int> SelItems() const;

private:
    struct Entry {
        std::wstring text;
        uintptr_t data;
        bool marked = false;
    };
    bool Valid(int index) const { return index >= 0 && index < Count(); }
    std::vector<Entry> m_entries;
    int m_selection = -1;
    bool m_multiple = false;
};

} // namespace ui
