#pragma once
// The version of a program: the fixed file information and string tables of a version
// resource block, or a version read from a text such as "8.1.6.36462".
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/resources/version_block.h"
#include "platform/win32/win_types.h"


class CVersionInfo {
public:
    struct StringTable {
        std::wstring key;
        WORD language = 0;
        WORD codePage = 0;
        std::vector<std::pair<std::wstring, std::wstring>> strings; // in block order
    };

    CVersionInfo() = default;
    explicit CVersionInfo(const std::wstring& text);

    // Reads a version resource block; a block that does not parse leaves the version
    // and string tables empty.
    void ReadVersionBlock(const void* block, size_t size);

    std::wstring GetVersionText() const;
    std::wstring GetVersionText3() const;
    // "Map: " lines (several tables only) and "name = value" lines of every table.
    std::wstring GetStringTablesText() const;
    // The value of a string entry in the first table holding it; empty if none.
    std::wstring GetString(std::wstring_view name) const;
    // The value of the first key of the first table that equals name without regard to
    // case; empty when there is none or no table.
    std::wstring GetFirstTableValue(std::wstring_view name) const;

    std::wstring modulePath;
    std::wstring fileVersionText;
    std::wstring fileVersionText2;
    std::wstring spareText1;
    VS_FIXEDFILEINFO fixedInfo{};
    std::vector<std::pair<std::wstring, StringTable>> stringTables;
    DWORD productMajor = 0, productMinor = 0, productBuild = 0, productRevision = 0;
    DWORD fileMajor = 0, fileMinor = 0, fileBuild = 0, fileRevision = 0;
    std::wstring spareText2;
    BYTE read = 0;
};

// Builds a version resource block (the bytes a module's version resource holds).
namespace VersionBlockWriter {
struct Table {
    std::wstring key; // eight hexadecimal digits, e.g. "040904b0"
    std::vector<std::pair<std::wstring, std::wstring>> strings;
};
std::string Build(const DWORD fileVersion[4], const DWORD productVersion[4],
                  const std::vector<Table>& tables);
} // namespace VersionBlockWriter
