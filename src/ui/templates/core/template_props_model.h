#pragma once
// The template properties dialog without its window: the group list and its prefix
// search, Add Group, and the checks of OK.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class TemplateGroupList {
public:
    // The groups in set order (UTF-8 to wide); the current group at the end unless one
    // equals it without regard to letter case. Nothing is selected.
    void Fill(const std::set<std::string>& groups, const std::wstring& current);
    // The list box's prefix search: the first item that begins with text (letter case
    // ignored), from the second item to the end, then the first; -1 when none does.
    int FindPrefix(std::wstring_view text) const;
    // Selects the prefix search's item; false (selection unchanged) when none.
    bool SelectPrefix(std::wstring_view text);
    // Add Group: the trimmed text is added and selected when it is not empty and no item
    // begins with it; otherwise the search's item (if any) is selected. True when added.
    bool AddGroup(std::wstring_view text);

    const std::vector<std::wstring>& Items() const { return m_items; }
    int Selected() const { return m_selected; }
    void Select(int index) { m_selected = index >= 0 && size_t(index) < m_items.size() ? index : -1; }
    // The selected item's text, empty when nothing is selected.
    std::wstring SelectedText() const;

private:
    std::vector<std::wstring> m_items;
    int m_selected = -1;
};

// OK's checks: 0 when the dialog may write the metadata, else the string id of the
// message (133 for an empty name, 40841 for a new group name that finds no item; the
// search selects the item it finds).
uint32_t CheckTemplatePropsOk(const std::wstring& name, const std::wstring& newGroup, TemplateGroupList& list);

// The edit limits of the dialog (characters).
inline constexpr size_t kTemplateNameLimit = 50;
inline constexpr size_t kTemplateDescriptionLimit = 200;
