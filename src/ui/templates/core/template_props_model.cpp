/*
 * Keeps the groups offered by the template properties dialog and the index of the selected one.
 * Fill starts a new list without a selection; SelectPrefix and AddGroup then move the selection
 * through the same prefix search, which the check for OK uses too.
 */
#include "ui/templates/core/template_props_model.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

#include "core/ctype_locale.h"
#include "core/text_util.h"

namespace {

// A fixed locale keeps the comparison independent of the locale the process has set.
wchar_t TemplatePropsFold(wchar_t c) { return wchar_t(::towlower_l(wint_t(c), FixedCtypeLocale())); }

bool TemplatePropsEqualNoCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (TemplatePropsFold(a[i]) != TemplatePropsFold(b[i]))
            return false;
    return true;
}

bool TemplatePropsStartsNoCase(std::wstring_view item, std::wstring_view prefix)
{
    return item.size() >= prefix.size() && TemplatePropsEqualNoCase(item.substr(0, prefix.size()), prefix);
}

} // namespace

void TemplateGroupList::Fill(const std::set<std::string>& groups, const std::wstring& current)
{
    m_items.clear();
    m_selected = -1;
    bool found = false;
    for (const auto& g : groups) {
        std::wstring w = GlobalUtil::FromUtf8(g);
        // A match only stops further comparing; the remaining groups are still added. For
        // "streets" the set's own spelling "Streets" stays and nothing is appended.
        found = found || TemplatePropsEqualNoCase(w, current);
        m_items.push_back(std::move(w));
    }
    if (!found)
        m_items.push_back(current);
}

int TemplateGroupList::FindPrefix(std::wstring_view text) const
{
    for (size_t i = 1; i < m_items.size(); ++i)
        if (TemplatePropsStartsNoCase(m_items[i], text))
            return int(i);
    if (!m_items.empty() && TemplatePropsStartsNoCase(m_items[0], text))
        return 0;
    return -1;
}

bool TemplateGroupList::SelectPrefix(std::wstring_view text)
{
    const int i = FindPrefix(text);
    if (i < 0)
        return false;
    m_selected = i;
    return true;
}

bool TemplateGroupList::AddGroup(std::wstring_view text)
{
    const std::wstring trimmed = GlobalUtil::Trim(text);
    // SelectPrefix moves the selection even though nothing is added; blank text stops before it
    // and leaves the selection alone.
    if (trimmed.empty() || SelectPrefix(trimmed))
        return false;
    m_items.push_back(trimmed);
    m_selected = int(m_items.size()) - 1;
    return true;
}

std::wstring TemplateGroupList::SelectedText() const
{
    return m_selected >= 0 && size_t(m_selected) < m_items.size() ? m_items[size_t(m_selected)] : std::wstring();
}

uint32_t CheckTemplatePropsOk(const std::wstring& name, const std::wstring& newGroup, TemplateGroupList& list)
{
    if (name.empty())
        return 133;
    // An empty name returns before this search, so it cannot change the selection.
    if (!newGroup.empty() && !list.SelectPrefix(newGroup))
        return 40841;
    return 0;
}
