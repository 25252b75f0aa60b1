#pragma once
// The resource directory of a resource library: a validated, read-only view over the
// bytes that the library exports. Every entry's type, id and data are checked against
// the directory's size when it is parsed, so lookups never read outside it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/resources/resource_types.h"

class ResourceDirectory {
public:
    static constexpr char kMagic[8] = {'V', 'S', 'R', 'E', 'S', 'D', 'I', 'R'};
    static constexpr uint16_t kFormatVersion = 1;
    static constexpr uint32_t kHeaderSize = 40;
    static constexpr uint32_t kEntrySize = 20;

    struct Entry {
        ResKey type;
        ResKey id;
        uint16_t language = 0;
        std::span<const uint8_t> data;
    };

    // Checks the header, the checksum and every entry; on failure returns nothing and
    // says why in `error`. The bytes must outlive the directory.
    static std::optional<ResourceDirectory> Parse(std::span<const uint8_t> bytes, std::string* error = nullptr);

    // The data of a resource, preferring the given language and else the first language
    // stored; nothing when there is no such resource.
    std::optional<std::span<const uint8_t>> Find(const ResKey& type, const ResKey& id,
                                                 uint16_t language = LANG_EN_US) const;
    const std::vector<Entry>& Entries() const { return m_entries; }
    std::span<const uint8_t> Bytes() const { return m_bytes; }

private:
    static std::string NameIndexKey(const ResKey& type, const ResKey& id);

    std::span<const uint8_t> m_bytes;
    std::vector<Entry> m_entries;
    // Entry indices by (type << 16 | id) when both are numbers, else by a folded text key.
    std::unordered_map<uint32_t, std::vector<uint32_t>> m_numbered;
    std::unordered_map<std::string, std::vector<uint32_t>> m_named;
};
