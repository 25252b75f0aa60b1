#pragma once
// The tree behind CSettingsMgr: sections in file order, each holding its keys in file
// order; names and values are UTF-8 and are found without regard to ASCII case through
// hash indexes, so that loading, reading and merging stay linear in the number of keys.
// Names and values are views into the loaded text or into texts the tree owns; both
// stay where they are for the tree's life. Include only where the tree itself is needed.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings_mgr.h"

// Positions of names among the items of a list, without regard to ASCII case.
class SettingsNameIndex {
public:
    static constexpr uint32_t npos = UINT32_MAX;

    static uint32_t Hash(std::string_view name);
    static bool Equal(std::string_view a, std::string_view b);

    // Position of name, or npos; nameAt(position) gives the name of an item.
    template <typename NameAt>
    uint32_t Find(std::string_view name, NameAt nameAt) const
    {
        if (m_slots.empty())
            return npos;
        const uint32_t hash = Hash(name);
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const uint64_t slot = m_slots[i];
            if (slot == 0)
                return npos;
            const uint32_t pos = uint32_t(slot & 0xFFFFFFFFu) - 1;
            if (uint32_t(slot >> 32) == hash && Equal(nameAt(pos), name))
                return pos;
        }
    }
    // Records name (not yet present) at position pos.
    void Add(std::string_view name, uint32_t pos);
    void Clear()
    {
        m_slots.clear();
        m_count = 0;
    }

private:
    void Insert(uint32_t hash, uint32_t pos);
    std::vector<uint64_t> m_slots;  // hash << 32 | (position + 1); 0 is free
    uint32_t m_count = 0;
};

struct CSettingsTree {
    struct Entry {
        std::string_view key;
        std::string_view value;
        std::unique_ptr<std::string> ownValue;  // a value put after the load
    };
    struct Section {
        std::string_view name;
        std::vector<Entry> entries;
        SettingsNameIndex index;
    };

    std::shared_ptr<const std::string> source;  // loaded text the first views point into
    std::deque<std::string> owned;               // texts put afterwards (never move)
    std::vector<Section> sections;
    SettingsNameIndex sectionIndex;

    CSettingsTree() = default;
    CSettingsTree(const CSettingsTree& other);
    CSettingsTree& operator=(const CSettingsTree&) = delete;

    bool Empty() const { return sections.empty(); }
    Section* FindSection(std::string_view name);
    const Section* FindSection(std::string_view name) const;
    const Entry* Find(std::string_view section, std::string_view key) const;
    // The section named name, added at the end when missing; name must stay valid (a view
    // into source, or Own it first).
    Section& AddSection(std::string_view name);
    // Sets key in section to value; false (nothing changed) when the key exists and keep.
    // key and value must stay valid like names.
    bool Put(Section& section, std::string_view key, std::string_view value, bool keep);
    // A copy of text that the tree keeps.
    std::string_view Own(std::string_view text) { return owned.emplace_back(text); }
};
