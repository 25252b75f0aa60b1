/*
 * Turns the exported bytes of a resource library into an index of entries and looks resources up
 * in it. Parse works from the outside in: header fields, total size, checksum, entry table, then
 * the keys and data range of each entry, and later steps rely on the earlier ones. Entry data and
 * lookup results are views into the caller's bytes. Find needs no range check on data, because
 * Parse gives up at the first bad entry.
 */
#include "platform/resources/resource_directory.h"

#include <bit>
#include <cstring>

// The readers copy raw bytes into integers, so they give the stored values only on a little-endian
// machine.
static_assert(std::endian::native == std::endian::little, "resource data is little-endian");

namespace {

constexpr uint32_t kNameFlag = 0x80000000u;

// Copies instead of casting because a field may be unaligned. Neither reader checks the range;
// callers do that first.
uint16_t Read16(std::span<const uint8_t> b, size_t at)
{
    uint16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

uint32_t Read32(std::span<const uint8_t> b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// 32-bit FNV-1a, whose product is meant to wrap modulo 2^32.
uint32_t Fnv1a(std::span<const uint8_t> bytes)
{
    uint32_t h = 0x811C9DC5u;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 0x01000193u;
    }
    return h;
}

// Folds ASCII letters only, so the result does not depend on the locale.
std::string Fold(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

bool Fail(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
    return false;
}

// Reads a type or id key; a name key points at a record (u16 length, bytes) that must
// lie inside the directory after the entry table.
bool ReadKey(std::span<const uint8_t> b, uint32_t raw, uint32_t namesStart, ResKey& key)
{
    if (!(raw & kNameFlag)) {
        if (raw > 0xFFFF)
            return false;
        key = ResKey(raw);
        return true;
    }
    uint32_t at = raw & ~kNameFlag;
    // The offset is compared with the size before the subtraction, which would otherwise wrap
    // around.
    if (at < namesStart || at > b.size() || b.size() - at < 2)
        return false;
    uint16_t len = Read16(b, at);
    if (len == 0 || b.size() - at - 2 < len)
        return false;
    std::string name(reinterpret_cast<const char*>(b.data() + at + 2), len);
    if (name.find('\0') != std::string::npos)
        return false;
    key = ResKey(std::string_view(name));
    return true;
}

} // namespace

std::string ResourceDirectory::NameIndexKey(const ResKey& type, const ResKey& id)
{
    // The prefixes keep the name "5" and the number 5 apart: type 5 with id "abc" gives "#5/$ABC".
    auto part = [](const ResKey& k) { return k.IsName() ? "$" + Fold(k.Name()) : "#" + std::to_string(k.Number()); };
    return part(type) + "/" + part(id);
}

std::optional<ResourceDirectory> ResourceDirectory::Parse(std::span<const uint8_t> bytes, std::string* error)
{
    if (bytes.size() < kHeaderSize) {
        Fail(error, "resource directory too small");
        return std::nullopt;
    }
    if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        Fail(error, "not a resource directory (bad signature)");
        return std::nullopt;
    }
    uint16_t version = Read16(bytes, 8);
    uint16_t headerSize = Read16(bytes, 10);
    uint32_t total = Read32(bytes, 12);
    uint32_t count = Read32(bytes, 16);
    uint32_t entryOffset = Read32(bytes, 20);
    uint32_t entrySize = Read32(bytes, 24);
    uint32_t checksum = Read32(bytes, 28);
    if (version != kFormatVersion) {
        Fail(error, "unsupported resource directory format " + std::to_string(version));
        return std::nullopt;
    }
    if (headerSize != kHeaderSize || entrySize != kEntrySize || entryOffset < kHeaderSize) {
        Fail(error, "resource directory header is damaged");
        return std::nullopt;
    }
    // Bytes beyond total are accepted and then ignored, since b ends at total.
    if (total < kHeaderSize || total > bytes.size()) {
        Fail(error, "resource directory is truncated (" + std::to_string(bytes.size()) + " of " +
                        std::to_string(total) + " bytes)");
        return std::nullopt;
    }
    std::span<const uint8_t> b = bytes.first(total);
    // The checksum leaves out the header itself, so the count and offsets still need the checks
    // below.
    if (Fnv1a(b.subspan(kHeaderSize)) != checksum) {
        Fail(error, "resource directory checksum mismatch");
        return std::nullopt;
    }
    // Dividing avoids overflow: count * 20 would wrap to 4 in 32 bits for a count of 214748365.
    if (entryOffset > total || (total - entryOffset) / kEntrySize < count) {
        Fail(error, "resource directory entry table exceeds the directory");
        return std::nullopt;
    }
    uint32_t namesStart = entryOffset + count * kEntrySize;

    ResourceDirectory dir;
    dir.m_bytes = b;
    dir.m_entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        size_t at = entryOffset + size_t(i) * kEntrySize;
        Entry e{ResKey(0u), ResKey(0u), 0, {}};
        if (!ReadKey(b, Read32(b, at), namesStart, e.type) || !ReadKey(b, Read32(b, at + 4), namesStart, e.id)) {
            Fail(error, "resource entry " + std::to_string(i) + " has a bad type or id");
            return std::nullopt;
        }
        e.language = Read16(b, at + 8);
        uint32_t dataOffset = Read32(b, at + 12);
        uint32_t dataSize = Read32(b, at + 16);
        // Subtracting avoids a wrapped sum: offset 60 plus size 0xFFFFFFF0 would come to 44. An
        // empty resource at the very end is allowed.
        if (dataOffset < namesStart || dataOffset > total || total - dataOffset < dataSize) {
            Fail(error, "resource entry " + std::to_string(i) + " lies outside the directory");
            return std::nullopt;
        }
        e.data = b.subspan(dataOffset, dataSize);
        // Both indexes hold positions in stored order, so several languages of one resource share
        // a list. The keys are read here because the entry is moved away below.
        if (!e.type.IsName() && !e.id.IsName())
            dir.m_numbered[(e.type.Number() << 16) | e.id.Number()].push_back(i);
        else
            dir.m_named[NameIndexKey(e.type, e.id)].push_back(i);
        dir.m_entries.push_back(std::move(e));
    }
    return dir;
}

std::optional<std::span<const uint8_t>> ResourceDirectory::Find(const ResKey& type, const ResKey& id,
                                                               uint16_t language) const
{
    const std::vector<uint32_t>* found = nullptr;
    if (!type.IsName() && !id.IsName()) {
        // Larger numbers would spill into the type half: type 5 with id 0x10009 packs to 0x50009,
        // the key of id 9.
        if (type.Number() > 0xFFFF || id.Number() > 0xFFFF)
            return std::nullopt;
        auto it = m_numbered.find((type.Number() << 16) | id.Number());
        if (it != m_numbered.end())
            found = &it->second;
    } else {
        auto it = m_named.find(NameIndexKey(type, id));
        if (it != m_named.end())
            found = &it->second;
    }
    if (!found || found->empty())
        return std::nullopt;
    for (uint32_t i : *found)
        if (m_entries[i].language == language)
            return m_entries[i].data;
    return m_entries[found->front()].data;
}
