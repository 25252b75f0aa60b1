/*
 * Holds the entries in a vector and corrects m_selection whenever an insertion or deletion shifts
 * them. That one index is the selection of a single-selection list and the caret of a
 * multiple-selection one, and m_multiple decides whether SetSelection or SetCaret may move it.
 * Marks are stored inside the entries, so they travel without any correction. A bad index changes
 * nothing.
 */
#include "ui/base/core/owner_draw_list_model.h"

namespace ui {

int OwnerDrawListModel::Insert(int index, const std::wstring& text, uintptr_t data)
{
    if (index == -1)
        index = Count();
    // Count() itself is valid here, unlike in Valid(), because it means insertion at the end.
    if (index < 0 || index > Count())
        return kErr;
    m_entries.insert(m_entries.begin() + index, Entry{text, data});
    // An entry inserted at the selected position pushes the selected one down. With no selection,
    // -1 is below every valid index and stays.
    if (m_selection >= index)
        ++m_selection;
    return index;
}

int OwnerDrawListModel::Delete(int index)
{
    if (!Valid(index))
        return kErr;
    m_entries.erase(m_entries.begin() + index);
    // Deleting the selected entry selects no neighbour.
    if (m_selection == index)
        m_selection = -1;
    else if (m_selection > index)
        --m_selection;
    return Count();
}

void OwnerDrawListModel::Reset()
{
    m_entries.clear();
    m_selection = -1;
}

uintptr_t OwnerDrawListModel::Data(int index) const { return Valid(index) ? m_entries[size_t(index)].data : kErrData; }

int OwnerDrawListModel::SetData(int index, uintptr_t data)
{
    if (!Valid(index))
        return kErr;
    m_entries[size_t(index)].data = data;
    return 0;
}

std::wstring OwnerDrawListModel::Text(int index) const { return Valid(index) ? m_entries[size_t(index)].text : std::wstring(); }

int OwnerDrawListModel::SetSelection(int index)
{
    if (m_multiple || (index != -1 && !Valid(index)))
        return kErr;
    m_selection = index;
    return index;
}

bool OwnerDrawListModel::SetCaret(int index)
{
    if (!m_multiple || (index != -1 && !Valid(index)))
        return false;
    m_selection = index;
    return true;
}

void OwnerDrawListModel::SetMultiple(bool on)
{
    // Switching in either direction drops the selection and all marks, so none carries over from
    // the other mode.
    m_multiple = on;
    m_selection = -1;
    for (Entry& e : m_entries)
        e.marked = false;
}

int OwnerDrawListModel::SetSel(int index, bool on)
{
    if (!m_multiple || (index != -1 && !Valid(index)))
        return kErr;
    if (index == -1) {
        for (Entry& e : m_entries)
            e.marked = on;
    } else {
        m_entries[size_t(index)].marked = on;
    }
    return 0;
}

int OwnerDrawListModel::GetSel(int index) const
{
    if (!Valid(index))
        return kErr;
    return m_multiple ? int(m_entries[size_t(index)].marked) : int(index == m_selection);
}

int OwnerDrawListModel::SelCount() const
{
    if (!m_multiple)
        return kErr;
    int n = 0;
    for (const Entry& e : m_entries)
        n += e.marked;
    return n;
}

std::vector<int> OwnerDrawListModel::SelItems() const
{
    std::vector<int> items;
    // GetSel answers for both modes, so a single-selection list yields its one selected index or
    // nothing.
    for (int i = 0; i < Count(); ++i)
        if (GetSel(i) == 1)
            items.push_back(i);
    return items;
}

} // namespace ui
