#include "shapes/row_key.h"

#include <algorithm>
#include <cwchar>

CRowKey::CRowKey(const std::wstring& text)
{
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t dot = text.find(L'.', pos);
        if (dot == std::wstring::npos)
            dot = text.size();
        std::wstring part = text.substr(pos, dot - pos);
        size_t b = part.find_first_not_of(L" \t");
        if (b != std::wstring::npos) {
            int64_t v = 0;
            bool neg = false;
            size_t i = b;
            if (part[i] == L'-' || part[i] == L'+')
                neg = part[i++] == L'-';
            for (; i < part.size() && part[i] >= L'0' && part[i] <= L'9'; ++i) {
                v = v * 10 + (part[i] - L'0');
                if (v > INT32_MAX)
                    v = INT32_MAX;
            }
            m_levels.push_back(int32_t(neg ? -v : v));
        }
        pos = dot + 1;
    }
}

std::wstring CRowKey::Format() const
{
    std::wstring s;
    for (size_t i = 0; i < m_levels.size(); ++i) {
        if (i)
            s += L'.';
        s += std::to_wstring(m_levels[i]);
    }
    return s;
}

int CRowKey::CompareOrder(const CRowKey& other) const
{
    size_t n = std::min(m_levels.size(), other.m_levels.size());
    for (size_t i = 0; i < n; ++i) {
        if (m_levels[i] < other.m_levels[i])
            return kEarlier;
        if (m_levels[i] > other.m_levels[i])
            return kLater;
    }
    return kSamePrefix;
}

CRowKey::Relation CRowKey::GetRelation(const CRowKey& other) const
{
    const auto& a = m_levels;
    const auto& b = other.m_levels;
    if (a.empty() || b.empty())
        return kUnrelated;
    size_t n = std::min(a.size(), b.size());
    size_t common = 0;
    while (common < n && a[common] == b[common])
        ++common;
    if (common == n) {
        if (a.size() == b.size())
            return kSame;
        return a.size() < b.size() ? kAncestor : kDescendant;
    }
    // They differ first at level `common`; related only when that is the last level
    // of the shorter key.
    if (common + 1 != n)
        return kUnrelated;
    return a.size() == b.size() ? kSibling : kAncestorSibling;
}

bool CRowKey::AdjustForRowChange(int kind, const CRowKey& changed)
{
    if (kind != 3 && kind != 5)
        return false;
    const auto& k = changed.m_levels;
    if (k.empty() || m_levels.size() < k.size())
        return false;
    size_t last = k.size() - 1;
    if (!std::equal(k.begin(), k.begin() + last, m_levels.begin()))
        return false;
    if (kind == 3 && m_levels[last] > k[last]) {
        --m_levels[last];
        return true;
    }
    if (kind == 5 && m_levels[last] >= k[last] && m_levels[last] < INT32_MAX) {
        ++m_levels[last];
        return true;
    }
    return false;
}
