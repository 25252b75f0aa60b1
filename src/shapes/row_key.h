#pragma once
// Parsed form-row key: "."-separated decimal levels ("2.3.1"); empty outside
// repeating rows. Shared between a shape and form-row code.
#include <cstdint>
#include <string>
#include <vector>

class CRowKey {
public:
    enum Order { kEarlier = 1, kSamePrefix = 2, kLater = 3 };
    enum Relation {
        kSame,
        kSibling,         // same parent, differing last level
        kAncestor,        // this key is an ancestor of the other
        kDescendant,      // this key is a descendant of the other
        kAncestorSibling, // sibling of one of the other's ancestors, or the other way round
        kUnrelated,
    };

    CRowKey() = default;
    explicit CRowKey(const std::wstring& text);

    const std::vector<int32_t>& Levels() const { return m_levels; }
    bool IsEmpty() const { return m_levels.empty(); }
    std::wstring Format() const;

    // 1 when this key is smaller at the first differing level of the common length,
    // 3 when greater, 2 when they agree there or either key is empty.
    int CompareOrder(const CRowKey& other) const;
    Relation GetRelation(const CRowKey& other) const;
    bool IsSameKey(const CRowKey& other) const { return m_levels == other.m_levels; }

    // Renumbers in place after a row removal (kind 3) or insertion (kind 5) at
    // `changed`; true when the key changed. Other kinds change nothing.
    bool AdjustForRowChange(int kind, const CRowKey& changed);

private:
    std::vector<int32_t> m_levels;
};
