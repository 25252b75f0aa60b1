#pragma once
// Address of a form row in its form's row tree: the path of 0-based level numbers
// from the root down to the row, written "2.0.13"; the empty key is the root. Every
// shape of a form keeps its row's key as text in its Row Key property.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/archive/runtime_class.h"

// A CObject without a run-time class of its own; never archived.
class CRowKey : public CObject {
public:
    // Compare results.
    enum Order { kEarlier = 1, kSamePrefix = 2, kLater = 3 };
    // GetRelation results (this key A seen from the other key B).
    enum Relation {
        kOther = 1,
        kSame = 2,
        kSibling = 3,         // same parent, different last level
        kDescendant = 4,      // A lies below B (every key lies below the empty key)
        kAncestor = 5,        // A lies above B (the empty key lies above every key)
        kAncestorSibling = 6, // B lies below a sibling of A
    };

    CRowKey() = default;
    // Every '.'-separated piece is one level; a piece reads like a decimal wide-string
    // conversion (blanks, sign, digits), without digits 0, clamped to 32 bits.
    explicit CRowKey(const std::wstring& text);

    const std::vector<int32_t>& Levels() const { return m_levels; }
    std::vector<int32_t>& Levels() { return m_levels; }
    size_t Depth() const { return m_levels.size(); }
    bool IsEmpty() const { return m_levels.empty(); }
    std::wstring Format() const;

    bool IsEqual(const CRowKey& other) const { return m_levels == other.m_levels; }
    bool IsEqual(const std::wstring& text) const { return IsEqual(CRowKey(text)); }
    CRowKey GetParentKey() const;
    // The key extended by one level.
    CRowKey Child(int32_t level) const;

    // 1 when this key is smaller at the first level that differs among the levels
    // both have, 3 when greater, 2 when none differs or either key is empty.
    int Compare(const CRowKey& other) const;
    // The asymmetric relation table of this key A with B.
    Relation GetRelation(const CRowKey& other) const;
    // True when this key lies strictly below `other` (a proper extension of it).
    bool IsBelow(const CRowKey& other) const;

    // Renumbers this key after a row removal (kind 3) or insertion (kind 5) at
    // `changed`; true when the call reports a change. Other kinds change nothing.
    bool AdjustForRowChange(int kind, const CRowKey& changed);

    // Older names.
    int CompareOrder(const CRowKey& other) const { return Compare(other); }
    bool IsSameKey(const CRowKey& other) const { return IsEqual(other); }

private:
    std::vector<int32_t> m_levels;
};
