/*
 * Gathers placements in the order they are added and, at the first read after that, sorts them and
 * merges them into one ordered vector. Insert looks the path up in a hash table, which tells a new
 * path from a repeated one; find searches the sorted vector instead. Beside the pending entries
 * their paths are packed a byte a character for a byte-wise sort, until one does not fit. Settling
 * changes mutable members, so even a const read can move the entries and end iterators taken
 * before the last Insert.
 */
#include "symbols/symbol_catalog.h"

#include <algorithm>
#include <cstring>

#include "symbols/symbol_util.h"

namespace {

bool PathLess(const CSymbolCatalog::Entry& a, const CSymbolCatalog::Entry& b)
{
    // UTF-16 order is not code point order: U+10000 starts with the unit D800 and so sorts before
    // U+FFFD. The merge and both find methods need the order the pending entries were sorted in.
    return SymbolUtil::Utf16Less(a.first, b.first);
}

} // namespace

CSymbolCatalog::Slot* CSymbolCatalog::FindSlot(std::wstring_view path, uint64_t hash)
{
    // Linear probing that wraps at the end: with 64 slots, tag 127 starts at 63 and goes on to 0.
    // The mask needs a power of two, and an absent path ends the loop only at an empty slot.
    const size_t mask = m_slots.size() - 1;
    const uint32_t tag = uint32_t(hash);
    for (size_t i = tag & mask;; i = (i + 1) & mask) {
        Slot& s = m_slots[i];
        if (!s.owner || (s.tag == tag && m_owners[s.owner - 1]->GetSymbolPath() == path))
            return &s;
    }
}

void CSymbolCatalog::Rehash(size_t slots)
{
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(slots, Slot{0, 0});
    // The paths are distinct: each goes to the first free slot, unread. The table stays
    // below 2^32 slots, so the tag holds every bit of the position.
    const size_t mask = m_slots.size() - 1;
    for (const Slot& s : old) {
        if (!s.owner)
            continue;
        size_t i = s.tag & mask;
        while (m_slots[i].owner)
            i = (i + 1) & mask;
        m_slots[i] = s;
    }
}

bool CSymbolCatalog::Insert(SymbolInstancePtr instance)
{
    // Hashed in its own statement: as an argument beside the move, it could be evaluated after
    // instance was emptied.
    const uint64_t hash = SymbolUtil::HashText(instance->GetSymbolPath());
    return Insert(std::move(instance), hash);
}

void CSymbolCatalog::DropBytes()
{
    m_pendingWide = true;
    m_pendingBytes.reset();
    m_pendingBytesUsed = 0;
    m_pendingBytesRoom = 0;
}

void CSymbolCatalog::BytesRoom(size_t n)
{
    if (m_pendingBytesRoom - m_pendingBytesUsed >= n)
        return;
    // With 4096 bytes of room, 4000 used and 200 wanted, the room becomes 8192.
    const size_t room = std::max({m_pendingBytesRoom * 2, m_pendingBytesUsed + n, size_t(4096)});
    std::unique_ptr<char8_t[]> bytes(new char8_t[room]);
    if (m_pendingBytesUsed)
        std::memcpy(bytes.get(), m_pendingBytes.get(), m_pendingBytesUsed);
    m_pendingBytes = std::move(bytes);
    m_pendingBytesRoom = room;
}

void CSymbolCatalog::KeepBytes(std::wstring_view path)
{
    // Settle passes the lengths to the byte sort as 32-bit numbers.
    if (path.size() > UINT32_MAX) {
        DropBytes();
        return;
    }
    BytesRoom(path.size());
    if (!SymbolUtil::NarrowLatin1(path, m_pendingBytes.get() + m_pendingBytesUsed)) {
        DropBytes();
        return;
    }
    m_pendingBytesUsed += path.size();
}

bool CSymbolCatalog::Insert(SymbolInstancePtr instance, uint64_t hash, const char8_t* bytes)
{
    // Keeps the table at most half full: 32 paths fit in 64 slots, the 33rd doubles them. This
    // comes before FindSlot, whose pointer a rehash would leave dangling.
    if ((m_used + 1) * 2 > m_slots.size())
        Rehash(std::max<size_t>(64, m_slots.size() * 2));
    const std::wstring_view path = instance->GetSymbolPath();
    Slot* slot = FindSlot(path, hash);
    const bool added = slot->owner == 0;
    // The slot now names the newest placement; the older one goes when the additions settle.
    if (added) {
        ++m_used;
        m_owners.push_back(instance.get());
        *slot = Slot{uint32_t(hash), uint32_t(m_owners.size())};
    } else {
        ++m_replaced;
        m_owners[slot->owner - 1] = instance.get();
    }
    // The bytes must follow m_pending entry for entry, since Settle divides them by path length
    // alone.
    if (!m_pendingWide) {
        if (bytes && path.size() <= UINT32_MAX) {
            BytesRoom(path.size());
            std::memcpy(m_pendingBytes.get() + m_pendingBytesUsed, bytes, path.size());
            m_pendingBytesUsed += path.size();
        } else {
            KeepBytes(path);
        }
    }
    m_pending.push_back(Entry{path, std::move(instance)});
    return added;
}

void CSymbolCatalog::Reserve(size_t placements)
{
    m_pending.reserve(m_pending.size() + placements);
    // Estimated from the average pending path: 10 paths of 300 bytes and 1000 to come ask for
    // 31000, capped at 64 MiB.
    if (!m_pendingWide && !m_pending.empty())
        BytesRoom(std::min(placements * (m_pendingBytesUsed / m_pending.size() + 1), size_t(1) << 26));
    m_owners.reserve(m_owners.size() + placements);
    size_t slots = std::max<size_t>(64, m_slots.size());
    while ((m_used + placements) * 2 > slots)
        slots *= 2;
    if (slots > m_slots.size())
        Rehash(slots);
}

void CSymbolCatalog::Settle() const
{
    std::vector<Entry> add;
    {
        std::vector<uint32_t> order;
        if (!m_pendingWide) {
            std::vector<uint32_t> sizes(m_pending.size());
            for (size_t i = 0; i < sizes.size(); ++i)
                sizes[i] = uint32_t(m_pending[i].first.size());
            order = SymbolUtil::Latin1SortedOrder(m_pendingBytes.get(), sizes.data(), sizes.size());
        } else {
            std::vector<std::wstring_view> paths(m_pending.size());
            for (size_t i = 0; i < paths.size(); ++i)
                paths[i] = m_pending[i].first;
            order = SymbolUtil::Utf16SortedOrder(paths.data(), paths.size());
        }
        // The bytes' room is kept for the next additions.
        m_pendingBytesUsed = 0;
        m_pendingWide = false;
        add.reserve(order.size());
        for (uint32_t i : order)
            add.push_back(std::move(m_pending[i]));
        m_pending.clear();
    }
    // Of equal paths the last added stays. Without replacements the paths are distinct.
    const bool replaced = m_replaced != 0;
    m_replaced = 0;
    // Needs equal paths side by side in the order added. From A1, A2, B, A1 is skipped, A2 moves
    // to 0 and B to 1.
    if (replaced) {
        size_t kept = 0;
        for (size_t i = 0; i < add.size(); ++i) {
            if (i + 1 < add.size() && add[i].first == add[i + 1].first)
                continue;
            if (kept != i)
                add[kept] = std::move(add[i]);
            ++kept;
        }
        add.resize(kept);
    }
    if (m_entries.empty()) {
        m_entries = std::move(add);
        return;
    }
    std::vector<Entry> merged;
    merged.reserve(m_entries.size() + add.size());
    auto a = m_entries.begin(), b = add.begin();
    while (a != m_entries.end() || b != add.end()) {
        // A tie takes the other branch, where the new entry is kept and the settled one passed
        // over.
        if (b == add.end() || (a != m_entries.end() && PathLess(*a, *b))) {
            merged.push_back(std::move(*a++));
        } else {
            if (replaced && a != m_entries.end() && a->first == b->first)
                ++a; // replaced
            merged.push_back(std::move(*b++));
        }
    }
    m_entries = std::move(merged);
}

CSymbolCatalog::const_iterator CSymbolCatalog::find(std::wstring_view path) const
{
    const auto& entries = Settled();
    const auto it = std::lower_bound(entries.begin(), entries.end(), path,
                                     [](const Entry& e, std::wstring_view p) { return SymbolUtil::Utf16Less(e.first, p); });
    // The lower bound may be a greater path, so equality is tested.
    return it != entries.end() && it->first == path ? it : entries.end();
}

CSymbolCatalog::iterator CSymbolCatalog::find(std::wstring_view path)
{
    auto& entries = Settled();
    const auto it = std::lower_bound(entries.begin(), entries.end(), path,
                                     [](const Entry& e, std::wstring_view p) { return SymbolUtil::Utf16Less(e.first, p); });
    return it != entries.end() && it->first == path ? it : entries.end();
}

void CSymbolCatalog::clear()
{
    m_entries.clear();
    m_pending.clear();
    DropBytes();
    // DropBytes left this set, which would keep the next additions from being packed.
    m_pendingWide = false;
    m_slots.clear();
    m_owners.clear();
    m_used = 0;
    m_replaced = 0;
    m_symbols.clear();
    m_instances.clear();
}
