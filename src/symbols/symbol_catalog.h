#pragma once
// The symbol catalogue: placements ordered by their symbol path (UTF-16 order), one per
// path. Additions are gathered and ordered in one step before the next read; a later
// placement of a path replaces the earlier one.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "symbols/symbol_records.h"

class CSymbolCatalog {
public:
    struct Entry {
        // The placement's own path.
        std::wstring_view first;
        SymbolInstancePtr second;
    };
    using value_type = Entry;
    using iterator = std::vector<Entry>::iterator;
    using const_iterator = std::vector<Entry>::const_iterator;

    CSymbolCatalog() = default;
    CSymbolCatalog(const CSymbolCatalog&) = delete;
    CSymbolCatalog& operator=(const CSymbolCatalog&) = delete;

    // False when a placement of that path was already there (the new one replaces it).
    bool Insert(SymbolInstancePtr instance);
    // The same with the path's hash (SymbolUtil::HashText) already known.
    bool Insert(SymbolInstancePtr instance, uint64_t hash);
    void clear();

    iterator begin() { return Settled().begin(); }
    iterator end() { return Settled().end(); }
    const_iterator begin() const { return Settled().begin(); }
    const_iterator end() const { return Settled().end(); }
    size_t size() const { return Settled().size(); }
    bool empty() const { return Settled().empty(); }
    const_iterator find(std::wstring_view path) const;
    iterator find(std::wstring_view path);
    size_t count(std::wstring_view path) const { return find(path) != end() ? 1 : 0; }

private:
    std::vector<Entry>& Settled() const
    {
        if (!m_pending.empty())
            Settle();
        return m_entries;
    }
    void Settle() const;
    // Open addressing over the paths present: a slot holds the placement that owns
    // the path (its hash beside it); empty slots hold null.
    struct Slot {
        uint64_t hash;
        const CSymbolInstance* instance;
    };
    Slot* FindSlot(std::wstring_view path, uint64_t hash);
    void Grow();

    mutable std::vector<Entry> m_entries;
    mutable std::vector<Entry> m_pending;
    std::vector<Slot> m_slots;
    size_t m_used = 0;
    // Insertions since the last settling that replaced a placement of the same path.
    mutable size_t m_replaced = 0;
};
