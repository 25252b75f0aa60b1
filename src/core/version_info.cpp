/*
 * Turns version data into numbers and text, and builds the matching binary block. A version comes
 * from a dotted text in the constructor or from a block given to ReadVersionBlock, which copies
 * what VersionBlock parsed into the members; the Get methods then only format or search those.
 * VersionBlockWriter goes the other way and nests length-prefixed nodes, each opened by BeginNode
 * and closed by EndNode once its content is complete.
 */
#include "core/version_info.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <new>
#include <optional>
#include <span>

#include "platform/win32/unicode.h"
#include "core/log.h"

namespace {

// Rounds up to a multiple of four: 5 gives 8, and 8 stays 8.
constexpr size_t Align4(size_t n) { return (n + 3) & ~size_t(3); }

std::wstring Format4(DWORD a, DWORD b, DWORD c, DWORD d)
{
    return std::to_wstring(a) + L"." + std::to_wstring(b) + L"." + std::to_wstring(c) + L"." +
           std::to_wstring(d);
}

} // namespace

CVersionInfo::CVersionInfo(const std::wstring& text)
{
    std::string narrow = Unicode::ToUtf8(text);
    unsigned a = 0, b = 0, c = 0, d = 0;
    char s1 = 0, s2 = 0, s3 = 0;
    // The separators are read as characters and checked afterwards. "8.1.6" stops at n = 5 and is
    // refused; "8,1,6,0" reaches 7 but fails the period test. Text after the fourth number is not
    // looked at, so "8.1.6.36462 beta" passes.
    int n = std::sscanf(narrow.c_str(), " %u%c%u%c%u%c%u", &a, &s1, &b, &s2, &c, &s3, &d);
    if (n == 7 && s1 == '.' && s2 == '.' && s3 == '.') {
        productMajor = a;
        productMinor = b;
        productBuild = c;
        productRevision = d;
        // GetVersionText reads the product members, so this has to follow the assignments.
        LOG_SCOPE(Log::INF, "CVersionInfo::CVersionInfo", L"Converted version: " + GetVersionText());
    } else {
        LOG_SCOPE(Log::ERR, "CVersionInfo::CVersionInfo",
                  L"Invalid format: Expected four integers separated by periods but found: " + text);
        productMajor = productMinor = productBuild = productRevision = 0;
    }
}

void CVersionInfo::ReadVersionBlock(const void* block, size_t size)
{
    std::optional<VersionBlock> parsed;
    if (block)
        parsed = VersionBlock::Parse(std::span<const uint8_t>(static_cast<const uint8_t*>(block), size));
    if (parsed) {
        // A block can parse without fixed information; the text members then stay as they were.
        if (parsed->hasFixedInfo) {
            fixedInfo = parsed->fixed;
            fileVersionText = parsed->FileVersionText();
            fileVersionText2 = fileVersionText;
        }
        // A table or string that cannot be stored is dropped; reading goes on.
        for (auto& t : parsed->tables) {
            // The inner try gives up one string, the outer one the whole table. A push_back that
            // cannot allocate leaves the vector unchanged, so entries already stored survive.
            try {
                StringTable table;
                table.key = t.key;
                table.language = t.language;
                table.codePage = t.codePage;
                for (auto& entry : t.strings) {
                    try {
                        table.strings.push_back(std::move(entry));
                    } catch (const std::bad_alloc&) {
                    }
                }
                // The key is kept both beside the table and inside it, so it is copied before the
                // table is moved away.
                std::wstring key = table.key;
                stringTables.emplace_back(std::move(key), std::move(table));
            } catch (const std::bad_alloc&) {
            }
        }
    }
    // Each DWORD packs two 16-bit parts, the more significant one in the high word: 0x00080001 is
    // 8 and 1.
    productMajor = HIWORD(fixedInfo.dwProductVersionMS);
    productMinor = LOWORD(fixedInfo.dwProductVersionMS);
    productBuild = HIWORD(fixedInfo.dwProductVersionLS);
    productRevision = LOWORD(fixedInfo.dwProductVersionLS);
    fileMajor = HIWORD(fixedInfo.dwFileVersionMS);
    fileMinor = LOWORD(fixedInfo.dwFileVersionMS);
    fileBuild = HIWORD(fixedInfo.dwFileVersionLS);
    fileRevision = LOWORD(fixedInfo.dwFileVersionLS);
    // Set even for a null or unparsable block, so it records that reading was attempted, not that
    // it succeeded.
    read = 1;
}

std::wstring CVersionInfo::GetVersionText() const
{
    return Format4(productMajor, productMinor, productBuild, productRevision);
}

std::wstring CVersionInfo::GetVersionText3() const
{
    return std::to_wstring(productMajor) + L"." + std::to_wstring(productMinor) + L"." +
           std::to_wstring(productBuild);
}

std::wstring CVersionInfo::GetStringTablesText() const
{
    std::wstring out;
    for (const auto& [key, table] : stringTables) {
        if (stringTables.size() > 1)
            out += L"Map: " + key + L"\n";
        for (const auto& [name, value] : table.strings)
            out += name + L" = " + value + L"\n";
    }
    return out;
}

// Case counts here, unlike in GetFirstTableValue, and all tables are searched. An empty result can
// also mean an entry whose value is empty.
std::wstring CVersionInfo::GetString(std::wstring_view name) const
{
    for (const auto& entry : stringTables)
        for (const auto& [n, v] : entry.second.strings)
            if (n == name)
                return v;
    return {};
}

std::wstring CVersionInfo::GetFirstTableValue(std::wstring_view name) const
{
    if (stringTables.empty())
        return {};
    for (const auto& [n, v] : stringTables.front().second.strings) {
        // Equal lengths are what make name[i] valid in the loop below.
        if (n.size() != name.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < n.size() && same; ++i)
            same = std::towlower(n[i]) == std::towlower(name[i]);
        if (same)
            return v;
    }
    return {};
}

namespace VersionBlockWriter {

namespace {

// Low byte first; both bytes must already exist, since this overwrites and does not append.
void PutWord(std::string& out, size_t at, WORD w)
{
    out[at] = char(w & 0xFF);
    out[at + 1] = char(w >> 8);
}

void Pad4(std::string& out) { out.resize(Align4(out.size()), '\0'); }

// Appends a node header and key; returns its start. Length is patched by EndNode.
size_t BeginNode(std::string& out, WORD valueLength, WORD type, const std::wstring& key)
{
    // Aligning before start is taken keeps the gap out of the previous sibling's length; it counts
    // only towards the enclosing nodes.
    Pad4(out);
    size_t start = out.size();
    // Room for three words: total length, value length and type. The first stays zero until
    // EndNode.
    out.append(6, '\0');
    PutWord(out, start + 2, valueLength);
    PutWord(out, start + 4, type);
    out += Unicode::ToUtf16LEBytes(key);
    out.append(2, '\0');
    Pad4(out);
    return start;
}

// The length covers header, key, padding, value and nested nodes. It is a 16-bit field, so a node
// has to stay below 65536 bytes.
void EndNode(std::string& out, size_t start) { PutWord(out, start, WORD(out.size() - start)); }

} // namespace

std::string Build(const DWORD fileVersion[4], const DWORD productVersion[4], const std::vector<Table>& tables)
{
    std::string out;
    size_t root = BeginNode(out, sizeof(VS_FIXEDFILEINFO), 0, L"VS_VERSION_INFO");
    VS_FIXEDFILEINFO fi;
    fi.dwSignature = 0xFEEF04BD;
    fi.dwStrucVersion = 0x00010000;
    // MAKELONG takes the low word first, hence the swapped indexes: {8, 1} becomes 0x00080001.
    // Each part keeps only 16 bits.
    fi.dwFileVersionMS = MAKELONG(WORD(fileVersion[1]), WORD(fileVersion[0]));
    fi.dwFileVersionLS = MAKELONG(WORD(fileVersion[3]), WORD(fileVersion[2]));
    fi.dwProductVersionMS = MAKELONG(WORD(productVersion[1]), WORD(productVersion[0]));
    fi.dwProductVersionLS = MAKELONG(WORD(productVersion[3]), WORD(productVersion[2]));
    fi.dwFileFlagsMask = 0x3F;
    fi.dwFileOS = 0x40004;
    fi.dwFileType = 1;
    // Writes the structure low byte first whatever the host's byte order; this relies on it being
    // nothing but DWORDs from dwSignature on.
    const DWORD* words = &fi.dwSignature;
    for (size_t i = 0; i < sizeof(fi) / 4; ++i)
        for (int b = 0; b < 4; ++b)
            out += char((words[i] >> (8 * b)) & 0xFF);
    size_t sfi = BeginNode(out, 0, 1, L"StringFileInfo");
    for (const auto& t : tables) {
        size_t table = BeginNode(out, 0, 1, t.key);
        for (const auto& [name, value] : t.strings) {
            // For text the value length counts characters with the terminator, not bytes: "B"
            // gives 2.
            size_t str = BeginNode(out, WORD(value.size() + 1), 1, name);
            out += Unicode::ToUtf16LEBytes(value);
            out.append(2, '\0');
            EndNode(out, str);
        }
        EndNode(out, table);
    }
    EndNode(out, sfi);
    size_t vfi = BeginNode(out, 0, 1, L"VarFileInfo");
    size_t var = BeginNode(out, 4, 0, L"Translation");
    out += std::string("\x09\x04\xb0\x04", 4);
    EndNode(out, var);
    EndNode(out, vfi);
    // The root closes last, so its length spans the whole block.
    EndNode(out, root);
    return out;
}

} // namespace VersionBlockWriter
