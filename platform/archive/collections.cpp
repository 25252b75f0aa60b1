/*
 * Moves string arrays, double-word arrays and word-to-string maps through an archive, each as a
 * count followed by its elements, with the archive's direction choosing the storing or the loading
 * half.
 */
#include "platform/archive/collections.h"

void SerializeStrings(CArchive& ar, CStringArray& strings)
{
    if (ar.IsStoring()) {
        ar.WriteCount(strings.size());
        for (const std::wstring& s : strings)
            ar.WriteString(s);
        return;
    }
    strings.clear();
    size_t count = ar.ReadCount(1);  // grown as strings arrive, not from the claimed count
    for (size_t i = 0; i < count; ++i)
        strings.push_back(ar.ReadString());
}

void SerializeDWords(CArchive& ar, CDWordArray& values)
{
    if (ar.IsStoring()) {
        ar.WriteCount(values.size());
        for (uint32_t v : values)
            ar << v;
        return;
    }
    size_t count = ar.ReadCount(4);
    // The whole block is read before the vector is resized, so an exception thrown by the read
    // leaves the old values in place.
    std::span<const uint8_t> bytes = ar.ReadBlock(count * 4);
    values.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes.data() + 4 * i;
        // Assembled byte by byte, so the host's byte order does not matter: 01 02 00 00 gives 1 +
        // 512 = 513.
        values[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
}

void SerializeWordToString(CArchive& ar, CMapWordToString& map)
{
    if (ar.IsStoring()) {
        ar.WriteCount(map.size());
        for (const auto& [key, value] : map) {
            ar << key;
            ar.WriteString(value);
        }
        return;
    }
    map.clear();
    size_t count = ar.ReadCount(3);  // u16 key + at least a one-byte length
    for (size_t i = 0; i < count; ++i) {
        uint16_t key = ar.ReadValue<uint16_t>();
        map[key] = ar.ReadString();
    }
}
