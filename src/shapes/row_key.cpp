/*
 * Turns dotted text into a vector of level numbers and back, and derives order, kinship and
 * renumbering from that vector. Compare looks at the common levels only. GetRelation adds the two
 * depths and the agreement of the parents. AdjustForRowChange asks both of them from the changed
 * row's side, then moves a single level of this key by one.
 */
#include "shapes/row_key.h"

#include <algorithm>
#include <cwctype>

namespace {
int32_t ParseLevel(const std::wstring& text, size_t b, size_t e)
{
    while (b < e && std::iswspace(text[b]))
        ++b;
    bool neg = false;
    if (b < e && (text[b] == L'-' || text[b] == L'+'))
        neg = text[b++] == L'-';
    int64_t v = 0;
    for (; b < e && text[b] >= L'0' && text[b] <= L'9'; ++b) {
        v = v * 10 + (text[b] - L'0');
        // Holding the value at 2147483648 keeps the next multiplication within 64 bits and still
        // lets the sign choose between INT32_MIN and INT32_MAX below.
        if (v > int64_t(INT32_MAX) + 1)
            v = int64_t(INT32_MAX) + 1;
    }
    if (neg)
        return v > INT32_MAX ? INT32_MIN : int32_t(-v);
    return v > INT32_MAX ? INT32_MAX : int32_t(v);
}
} // namespace

CRowKey::CRowKey(const std::wstring& text)
{
    if (text.empty())
        return;
    size_t pos = 0;
    // A trailing dot leaves one more, empty piece, so "2." yields the levels 2 and 0.
    for (;;) {
        size_t dot = text.find(L'.', pos);
        size_t end = dot == std::wstring::npos ? text.size() : dot;
        m_levels.push_back(ParseLevel(text, pos, end));
        if (dot == std::wstring::npos)
            break;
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

CRowKey CRowKey::GetParentKey() const
{
    CRowKey k(*this);
    if (!k.m_levels.empty())
        k.m_levels.pop_back();
    return k;
}

CRowKey CRowKey::Child(int32_t level) const
{
    CRowKey k(*this);
    k.m_levels.push_back(level);
    return k;
}

int CRowKey::Compare(const CRowKey& other) const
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
    const size_t n = m_levels.size(), m = other.m_levels.size();
    const bool same = Compare(other) == kSamePrefix;
    // A and B agree on levels 0 .. n-2.
    auto parentsAgree = [&] {
        // Reads n - 1 levels of the other key, so it is called only where that key is at least as
        // deep.
        return n == 0 || std::equal(m_levels.begin(), m_levels.begin() + (n - 1), other.m_levels.begin());
    };
    if (n == m)
        return same ? kSame : parentsAgree() ? kSibling : kOther;
    if (n > m)
        return same ? kDescendant : kOther;
    return same ? kAncestor : parentsAgree() ? kAncestorSibling : kOther;
}

bool CRowKey::IsBelow(const CRowKey& other) const
{
    // The depth test must come first, as std::equal would otherwise read past the end of this key.
    return m_levels.size() > other.m_levels.size() &&
           std::equal(other.m_levels.begin(), other.m_levels.end(), m_levels.begin());
}

bool CRowKey::AdjustForRowChange(int kind, const CRowKey& changed)
{
    if (m_levels.empty() || (kind != 3 && kind != 5))
        return false;
    // Both answers are seen from the changed row: kEarlier means that it comes before this key.
    const int a = changed.Compare(*this);
    const Relation b = changed.GetRelation(*this);
    if (changed.m_levels.empty())
        return kind == 5 && b == kAncestor; // nothing to renumber under the root
    // The relations accepted below all make this key at least as deep as the changed one, so the
    // index exists. Removing 1.2 turns 1.3.1 into 1.2.1 at index 1.
    const size_t at = changed.m_levels.size() - 1;
    if (kind == 3) {
        if (a == kEarlier && (b == kSibling || b == kAncestorSibling)) {
            --m_levels[at];
            return true;
        }
        return false;
    }
    if ((a == kEarlier && (b == kSibling || b == kAncestorSibling)) ||
        (a == kSamePrefix && (b == kSame || b == kAncestor))) {
        if (m_levels[at] < INT32_MAX)
            ++m_levels[at];
        return true;
    }
    return false;
}
