#pragma once
// Version blocks (VS_VERSIONINFO): the fixed file information, the string tables of
// StringFileInfo and the translations of VarFileInfo. Every node starts with a 16-bit
// total length, a 16-bit value length and a 16-bit type, then a zero-terminated UTF-16
// key; the value and each child start on the next 4-byte boundary.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/win_types.h"

struct VS_FIXEDFILEINFO {
    DWORD dwSignature = 0;
    DWORD dwStrucVersion = 0;
    DWORD dwFileVersionMS = 0;
    DWORD dwFileVersionLS = 0;
    DWORD dwProductVersionMS = 0;
    DWORD dwProductVersionLS = 0;
    DWORD dwFileFlagsMask = 0;
    DWORD dwFileFlags = 0;
    DWORD dwFileOS = 0;
    DWORD dwFileType = 0;
    DWORD dwFileSubtype = 0;
    DWORD dwFileDateMS = 0;
    DWORD dwFileDateLS = 0;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

struct VersionStringTable {
    std::wstring key; // eight hex digits as found, trimmed
    uint16_t language = 0;
    uint16_t codePage = 0;
    std::vector<std::pair<std::wstring, std::wstring>> strings; // name (trimmed), value; block order
};

struct VersionBlock {
    bool hasFixedInfo = false;
    VS_FIXEDFILEINFO fixed;                              // zero when the root has no value
    std::vector<VersionStringTable> tables;              // block order
    std::vector<std::pair<uint16_t, uint16_t>> translations; // language, code page

    // Nothing, with the reason in `error`, when a node runs past its parent or the block.
    static std::optional<VersionBlock> Parse(std::span<const uint8_t> bytes, std::string* error = nullptr);

    // major, minor, build, revision from the fixed information (zero without it).
    std::array<uint32_t, 4> FileVersion() const;
    std::array<uint32_t, 4> ProductVersion() const;
    // "%u.%u.%u.%u" of the file version; empty without fixed information.
    std::wstring FileVersionText() const;
    // The value of a string in the first table holding it; nothing when none does.
    std::optional<std::wstring> FindString(std::wstring_view name) const;
};
