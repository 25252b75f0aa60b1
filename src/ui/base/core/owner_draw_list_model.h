#pragma once
// Entries of an owner-drawn list box without a window: item data and text in order,
// insertion by index (never sorted), a single selection that follows its entry.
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

    int Selection() const { return m_selection; }
    // -1 clears; kErr (and no change) for a bad index.
    int SetSelection(int index);

private:
    struct Entry {
        std::wstring text;
        uintptr_t data;
    };
    bool Valid(int index) const { return index >= 0 && index < Count(); }
    std::vector<Entry> m_entries;
    int m_selection = -1;
};

} // namespace ui
