/*
 * Parses sectioned text into tables of codes, texts and extras, keeps one such set as a cache for
 * lookup by name, and writes tables out as XML Schema types. A lookup on an empty cache reads the
 * file under a lock, decodes the bytes, parses them into the cache and then searches it; later
 * lookups search the cache alone for as long as it holds a table. The mapping from property ids to
 * table names stands apart and uses no cache.
 */
#include "shell/tables.h"

#include <cwctype>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/file_util.h"
#include "core/fs_path.h"
#include "core/log.h"
#include "core/text_util.h"

namespace {

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f';
}

// The result is a view into the caller's text, so it must not outlive that text.
std::wstring_view Trim(std::wstring_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Text for element content or a quoted attribute: markup characters escaped, line
// breaks and tabs as references, characters XML cannot hold dropped.
void AppendEscaped(std::wstring& out, std::wstring_view text)
{
    // One pass over the input, so the "&" of an escape just written is not escaped again. Tabs and
    // line breaks become references because an XML parser turns literal ones in an attribute into
    // spaces.
    for (wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        case L'\'': out += L"&apos;"; break;
        case L'\t': out += L"&#9;"; break;
        case L'\n': out += L"&#10;"; break;
        case L'\r': out += L"&#13;"; break;
        default:
            if ((c >= 0x20 && c < 0xD800) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF))
                out += c;
        }
    }
}

// The tables file read while this process alone has it open: a file that another
// process holds locked is not read.
bool ReadTablesFileExclusive(const std::wstring& path, std::string& bytes, std::wstring& reason)
{
    // O_NONBLOCK keeps the open from hanging when the path names a pipe.
    const int fd = ::open(FileUtil::ToFsPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    // LOCK_NB makes a held lock fail at once instead of waiting. The lock is advisory: it notices
    // only holders that use flock too.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // The file is read through its path while fd holds the lock, so fd may be closed only
    // afterwards.
    const bool read = locked && FileUtil::ReadSmallFile(path, bytes, reason);
    ::close(fd);
    return read;
}

} // namespace

std::wstring DecodeTableBytes(std::string_view bytes)
{
    // Left in place, the mark would stand before the first "[" and that header would not be
    // recognised.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    // The choice is made for the whole text: a single invalid sequence makes every byte read as
    // Windows-1252.
    return GlobalUtil::IsValidUtf8(bytes) ? Unicode::FromUtf8(bytes) : Unicode::FromWindows1252(bytes);
}

void ParseTableText(std::wstring_view text, bool formsetTables, EditTableMap& tables)
{
    kEditTable* current = nullptr;
    bool inSection = false;
    size_t at = 0;
    // With "<=" a last line without a line break is still read; at then becomes size + 1 and ends
    // the loop.
    while (at <= text.size()) {
        size_t end = text.find(L'\n', at);
        if (end == std::wstring_view::npos)
            end = text.size();
        std::wstring_view line = text.substr(at, end - at);
        at = end + 1;
        // The untrimmed line is tested, so "[" must be its very first character; an indented one
        // makes an ordinary row.
        if (!line.empty() && line.front() == L'[') {
            std::wstring_view name = line.substr(1);
            while (!name.empty() && IsBlank(name.front()))
                name.remove_prefix(1);
            // Strips any run of these three characters, so "[ Colors ]]" followed by a carriage
            // return gives "Colors".
            while (!name.empty() && (name.back() == L' ' || name.back() == L']' || name.back() == L'\r'))
                name.remove_suffix(1);
            inSection = true;
            current = nullptr;
            // A header without a name leaves current null, so the rows below it are dropped until
            // the next named header.
            if (name.empty())
                continue;
            auto& slot = tables[std::wstring(name)];
            if (!slot)
                slot = std::make_unique<kEditTable>(std::wstring(name));
            current = slot.get();
            continue;
        }
        if (!inSection || !current)
            continue;
        // Trimming removes leading tabs too, so an empty first field is lost: two tabs and
        // "trimmed" become a row with a text and no code.
        std::wstring_view row = Trim(line);
        if (row.empty() || (formsetTables && row.front() == L';'))
            continue;
        const size_t tab = row.find(L'\t');
        if (tab == std::wstring_view::npos) {
            current->AddRow({}, std::wstring(row), {});
            continue;
        }
        std::wstring fields[3];
        size_t from = 0;
        // Fields after the third are dropped and missing ones stay empty. "a", two tabs and "z"
        // give code "a", an empty text and extra "z".
        for (int i = 0; i < 3 && from <= row.size(); ++i) {
            size_t next = row.find(L'\t', from);
            fields[i] = std::wstring(row.substr(from, next == std::wstring_view::npos ? row.npos : next - from));
            if (next == std::wstring_view::npos)
                break;
            from = next + 1;
        }
        current->AddRow(std::move(fields[0]), std::move(fields[1]), std::move(fields[2]));
    }
}

std::wstring BuildTablesXsd(const EditTableMap& tables)
{
    std::wstring out;
    for (const auto& [name, table] : tables) {
        if (!table)
            continue;
        // Spaces are taken out of the type name: "Road Types" becomes "RoadTypesType".
        std::wstring bare;
        for (wchar_t c : name)
            if (c != L' ')
                bare += c;
        out += L"<xs:simpleType name=\"";
        AppendEscaped(out, bare);
        out += L"Type\">\r\n  <xs:restriction base=\"xs:string\">\r\n";
        const auto& codes = table->GetCodes();
        const auto& texts = table->GetTexts();
        for (size_t i = 0; i < codes.size(); ++i) {
            // A row without a code has no value to enumerate. A table with only such rows still
            // gives a type, with an empty restriction.
            if (codes[i].empty())
                continue;
            out += L"    <xs:enumeration value=\"";
            AppendEscaped(out, codes[i]);
            out += L"\">\r\n";
            if (!texts[i].empty()) {
                out += L"      <xs:annotation>\r\n        <xs:documentation>";
                AppendEscaped(out, texts[i]);
                out += L"</xs:documentation>\r\n      </xs:annotation>\r\n";
            }
            out += L"    </xs:enumeration>\r\n";
        }
        out += L"  </xs:restriction>\r\n</xs:simpleType>\r\n";
    }
    return out;
}

const kEditTable* CSystemTables::GetSystemTableByName(const std::wstring& name)
{
    const kEditTable* table = nullptr;
    return GetSystemTableByName(name, table).Succeeded() ? table : nullptr;
}

// Clears table first, so it is null after either failure. The pointer belongs to the cache and
// ends with Clear() or with this object. A path set after loading has no effect until the cache is
// empty again.
kResult CSystemTables::GetSystemTableByName(const std::wstring& name, const kEditTable*& table)
{
    table = nullptr;
    // Emptiness is the only sign of "not loaded", so a failed read, or a file without a named
    // section, is tried again on the next request.
    if (m_tables.empty()) {
        const std::wstring path = m_path.empty() ? ExpandFolderTokens(L"&SysFldr\\qlmtables.txt") : m_path;
        std::string bytes;
        std::wstring reason;
        if (!ReadTablesFileExclusive(path, bytes, reason)) {
            kResult res(0);
            res.AddMessage(7025).ReplaceArg(path);
            return res;
        }
        ParseTableText(DecodeTableBytes(bytes), false, m_tables);
    }
    auto it = m_tables.find(name);
    if (it == m_tables.end()) {
        kResult res(0);
        res.AddMessage(7026).ReplaceArg(name);
        return res;
    }
    table = it->second.get();
    return {};
}

std::wstring SystemTableOfProperty(uint16_t id)
{
    struct Row {
        uint16_t id;
        const wchar_t* table;
    };
    static constexpr Row kRows[] = {
        {64, L"ComboBehavior"},   {65, L"ComboAutoComp"},       {66, L"ComboOutput"},     {67, L"ComboOutput"},
        {82, L"SceneType"},       {11003, L"PgBreakBefore"},    {11004, L"PgBreakAfter"}, {1106, L"TxtAllowed"},
        {1105, L"TxtCase"},       {1114, L"ValidationRule"},    {1115, L"BriefingOutput"}, {1301, L"ButtonAction"},
        {507, L"DragDropColor"},  {5901, L"StreetSurface"},     {1901, L"FormRowType"},   {1908, L"FormRowAffinity"},
        {1903, L"PgBreakBefore"}, {1912, L"FormRowAutoAdd"},    {1915, L"FormRowSpecialUse"}, {505, L"SymbolPath"},
        {511, L"ResizeDelta"},    {512, L"UnitLabel"},          {1122, L"LatentData"},    {116, L"ResizeHandleType"},
        {117, L"StretchLimits"}};
    // The rows are not sorted by id, so they are searched in turn. Several ids may share a table,
    // as 66 and 67 do.
    for (const Row& r : kRows)
        if (r.id == id)
            return r.table;
    return {};
}
