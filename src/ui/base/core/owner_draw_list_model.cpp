#include "ui/base/core/owner_draw_list_model.h"

namespace ui {

int OwnerDrawListModel::Insert(int index, const std::wstring& text, uintptr_t data)
{
    if (index == -1)
        index = Count();
    if (index < 0 || index > Count())
        return kErr;
    m_entries.insert(m_entries.begin() + index, Entry{text, data});
    if (m_selection >= index)
        ++m_selection;
    return index;
}

int OwnerDrawListModel::Delete(int index)
{
    if (!Valid(index))
        return kErr;
    m_entries.erase(m_entries.begin() + index);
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
    if (index != -1 && !Valid(index))
        return kErr;
    m_selection = index;
    return index;
}

} // namespace ui
