/*
 * Reads a version block by walking its tree of nodes and copying out the texts and numbers.
 * ReadNode checks one header against the limit it is given, ForEachChild steps through the
 * children of a node, and Parse nests these walks: root, file info, table, string. Offsets count
 * from the start of the block at every depth, so alignment is the same for all nodes. A visitor
 * that returns false ends its walk, and the failure climbs to Parse, except from inside
 * VarFileInfo.
 */
#include "platform/resources/version_block.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/win32/unicode.h"

namespace {

struct Node {
    size_t start = 0;      // offset of the node in the block
    size_t end = 0;        // start + its length
    uint16_t valueLength = 0;
    uint16_t type = 0;
    std::wstring key;
    size_t valueStart = 0; // first 4-byte boundary after the key
};

// Rounds up to a multiple of four: 38 gives 40, and 40 stays 40.
size_t Align4(size_t v) { return (v + 3) & ~size_t(3); }

// Does no bounds check; callers make sure that two bytes remain at `at`. The memcpy allows any
// alignment.
uint16_t VersionRead16(std::span<const uint8_t> b, size_t at)
{
    uint16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

// UTF-16 text from `at` up to a zero unit or `end`; `next` gets the offset after the zero.
std::wstring ReadText(std::span<const uint8_t> b, size_t at, size_t end, size_t* next = nullptr)
{
    std::u16string units;
    while (at + 2 <= end) {
        uint16_t u = VersionRead16(b, at);
        at += 2;
        if (u == 0) {
            if (next)
                *next = at;
            return Unicode::FromUtf16(units);
        }
        units.push_back(char16_t(u));
    }
    // SIZE_MAX tells the caller that no zero unit was found. ReadNode rejects such a key, while a
    // value without its zero is accepted up to the node's end.
    if (next)
        *next = SIZE_MAX;
    return Unicode::FromUtf16(units);
}

std::wstring Trim(std::wstring s)
{
    const wchar_t* blanks = L" \t\r\n\v\f";
    size_t a = s.find_first_not_of(blanks);
    if (a == std::wstring::npos)
        return {};
    size_t z = s.find_last_not_of(blanks);
    return s.substr(a, z - a + 1);
}

bool ReadNode(std::span<const uint8_t> b, size_t start, size_t limit, Node& n)
{
    // `start` is compared first so that the subtraction cannot wrap.
    if (start > limit || limit - start < 6)
        return false;
    uint16_t length = VersionRead16(b, start);
    // A length of at least 6 also guarantees that ForEachChild moves forward on each step and
    // comes to an end.
    if (length < 6 || length > limit - start)
        return false;
    n.start = start;
    n.end = start + length;
    n.valueLength = VersionRead16(b, start + 2);
    n.type = VersionRead16(b, start + 4);
    size_t next;
    n.key = ReadText(b, start + 6, n.end, &next);
    if (next == SIZE_MAX)
        return false;
    // This can lie past `end`: a node at 0 with a one-unit key and no value ends at 10, but its
    // valueStart is 12. Users of the value must check for that.
    n.valueStart = Align4(next);
    return true;
}

// Calls `visit` for each child of `parent`, starting after `first`; false when a child
// does not fit inside its parent.
template <class Visit>
bool ForEachChild(std::span<const uint8_t> b, const Node& parent, size_t first, Visit visit)
{
    // When `first` is at or past the parent's end there are no children, which counts as success.
    for (size_t at = Align4(first); at < parent.end; ) {
        Node child;
        if (!ReadNode(b, at, parent.end, child) || !visit(child))
            return false;
        // A node's length need not include padding, so a child ending at 42 is followed by one at
        // 44.
        at = Align4(child.end);
    }
    return true;
}

// Bytes of a node's value: text nodes count UTF-16 units.
size_t ValueBytes(const Node& n) { return n.type == 1 ? size_t(n.valueLength) * 2 : n.valueLength; }

// Folds just A to Z, so the result does not depend on the locale.
bool EqualsNoCase(const std::wstring& a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        wchar_t x = a[i] >= L'A' && a[i] <= L'Z' ? wchar_t(a[i] + 32) : a[i];
        wchar_t y = b[i] >= L'A' && b[i] <= L'Z' ? wchar_t(b[i] + 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

std::optional<VersionBlock> VersionBlock::Parse(std::span<const uint8_t> bytes, std::string* error)
{
    auto fail = [&](const char* why) -> std::optional<VersionBlock> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    Node root;
    if (!ReadNode(bytes, 0, bytes.size(), root))
        return fail("version block is cut short");
    VersionBlock v;
    size_t childrenStart = root.valueStart;
    if (root.valueLength != 0) {
        if (root.valueStart > root.end || root.end - root.valueStart < root.valueLength)
            return fail("version block value runs past the block");
        // A value shorter than the structure fills its leading fields and leaves the rest zero; a
        // longer one is cut to the structure's size. Children still start after the full stated
        // length.
        std::memcpy(&v.fixed, bytes.data() + root.valueStart, std::min<size_t>(root.valueLength, sizeof v.fixed));
        v.hasFixedInfo = true;
        childrenStart = root.valueStart + root.valueLength;
    }

    bool ok = ForEachChild(bytes, root, childrenStart, [&](const Node& info) {
        std::wstring key = Trim(info.key);
        if (EqualsNoCase(key, L"StringFileInfo")) {
            return ForEachChild(bytes, info, info.valueStart + ValueBytes(info), [&](const Node& table) {
                VersionStringTable t;
                t.key = Trim(table.key);
                uint32_t code = 0;
                // std::stoul throws when the key does not start with a hex number. The table is
                // then kept under its key, with language and code page 0. A key of 040904b0 gives
                // language 0x0409 and code page 0x04b0.
                try {
                    code = uint32_t(std::stoul(t.key, nullptr, 16));
                } catch (...) {
                }
                t.language = uint16_t(code >> 16);
                t.codePage = uint16_t(code & 0xFFFF);
                bool good = ForEachChild(bytes, table, table.valueStart + ValueBytes(table), [&](const Node& s) {
                    // A string that cannot be stored is dropped; reading goes on.
                    try {
                        std::wstring value;
                        // The value is the zero-terminated text after the key; the value
                        // length only tells an empty value apart.
                        if (s.valueLength != 0 && s.valueStart < s.end)
                            value = ReadText(bytes, s.valueStart, s.end);
                        // Blanks are trimmed from the name but kept in the value.
                        t.strings.emplace_back(Trim(s.key), std::move(value));
                    } catch (const std::bad_alloc&) {
                    }
                    return true;
                });
                try {
                    v.tables.push_back(std::move(t));
                } catch (const std::bad_alloc&) {
                }
                return good;
            });
        }
        if (key == L"VarFileInfo") {
            // Not part of the version: its translations are read as far as they are well
            // formed, and a damaged one never costs the block its version or tables.
            ForEachChild(bytes, info, info.valueStart + ValueBytes(info), [&](const Node& var) {
                if (Trim(var.key) != L"Translation")
                    return true;
                size_t end = var.valueStart + var.valueLength;
                // Ends the walk through VarFileInfo; pairs from earlier children stay in
                // `translations`.
                if (var.valueStart > var.end || end > var.end)
                    return false;
                // Takes whole pairs only: a value of 6 bytes gives one pair and its last 2 bytes
                // are ignored.
                for (size_t at = var.valueStart; at + 4 <= end; at += 4)
                    v.translations.emplace_back(VersionRead16(bytes, at), VersionRead16(bytes, at + 2));
                return true;
            });
        }
        return true;
    });
    if (!ok)
        return fail("version block node runs past its parent");
    return v;
}

std::array<uint32_t, 4> VersionBlock::FileVersion() const
{
    // Each 32-bit half packs two numbers, the high word first: 0x00080001 and 0x00068E6E give 8,
    // 1, 6, 36462.
    return {fixed.dwFileVersionMS >> 16, fixed.dwFileVersionMS & 0xFFFF, fixed.dwFileVersionLS >> 16,
            fixed.dwFileVersionLS & 0xFFFF};
}

std::array<uint32_t, 4> VersionBlock::ProductVersion() const
{
    return {fixed.dwProductVersionMS >> 16, fixed.dwProductVersionMS & 0xFFFF, fixed.dwProductVersionLS >> 16,
            fixed.dwProductVersionLS & 0xFFFF};
}

std::wstring VersionBlock::FileVersionText() const
{
    if (!hasFixedInfo)
        return {};
    auto n = FileVersion();
    return std::to_wstring(n[0]) + L"." + std::to_wstring(n[1]) + L"." + std::to_wstring(n[2]) + L"." +
           std::to_wstring(n[3]);
}

std::optional<std::wstring> VersionBlock::FindString(std::wstring_view name) const
{
    // The comparison is exact, including case, and runs against names already trimmed by Parse.
    for (const auto& t : tables)
        for (const auto& [k, value] : t.strings)
            if (k == name)
                return value;
    return std::nullopt;
}
