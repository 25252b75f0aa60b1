/*
 * Reads and edits INI files of sections and key=value lines, matching names without regard to
 * case. The profile functions read the file anew on each call; the editing ones go through Modify,
 * which parses it into lines, applies a change and writes everything back, so untouched lines,
 * their line ends and, where possible, the encoding survive. PrivateProfileSnapshot instead parses
 * once into maps and answers from memory. On both paths the first of several equal sections or
 * keys wins.
 */
#include "core/private_profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cwctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "core/file_util.h"
#include "core/fs_path.h"
#include "core/log.h"
#include "core/text_util.h"

namespace fs = std::filesystem;

namespace {

enum class Encoding { Utf8, Utf8Bom, Utf16LE, Windows1252 };

// Text and line end are kept apart, so joining all lines again gives back the text that was read.
struct Line {
    std::wstring text;
    std::wstring eol;  // "\r\n", "\n", "\r" or "" (last line without end)
};

// newline is the style for added lines: that of the file's first line end, or CRLF when it has
// none.
struct ProfileFile {
    Encoding encoding = Encoding::Utf8;
    std::vector<Line> lines;
    std::wstring newline = L"\r\n";
};

// One lock for every read-modify-write of a profile file in this process.
std::mutex& ProfileMutex()
{
    static std::mutex m;
    return m;
}


// nullopt (reason set) when the file cannot be read; an empty file when it does not exist.
std::optional<ProfileFile> ReadProfile(const fs::path& path, bool& exists, std::wstring* reason = nullptr)
{
    ProfileFile file;
    struct stat st {};
    // Only ENOENT counts as a missing file. Any other stat error goes on to the read, whose
    // failure stops Modify from replacing an existing file with a nearly empty one.
    exists = ::stat(path.c_str(), &st) == 0 || errno != ENOENT;
    if (!exists)
        return file;
    std::string bytes;
    std::wstring why;
    if (!FileUtil::ReadSmallFile(Unicode::FromUtf8Escaped(path.string()), bytes, why)) {
        if (reason)
            *reason = why;
        return std::nullopt;
    }

    std::wstring text;
    // Byte-order marks are tested first, then UTF-8 validity, and Windows-1252 takes what is left.
    // Plain ASCII counts as UTF-8, while a lone byte 0xE9 is not valid UTF-8 and is read as "é".
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
        file.encoding = Encoding::Utf16LE;
        text = GlobalUtil::FromUtf16LEBytes(std::string_view(bytes).substr(2));
    } else if (bytes.size() >= 3 && uint8_t(bytes[0]) == 0xEF && uint8_t(bytes[1]) == 0xBB && uint8_t(bytes[2]) == 0xBF) {
        file.encoding = Encoding::Utf8Bom;
        text = GlobalUtil::FromUtf8(std::string_view(bytes).substr(3));
    } else if (GlobalUtil::IsValidUtf8(bytes)) {
        file.encoding = Encoding::Utf8;
        text = GlobalUtil::FromUtf8(bytes);
    } else {
        file.encoding = Encoding::Windows1252;
        text = GlobalUtil::FromWindows1252(bytes);
    }

    bool newlineSeen = false;
    size_t pos = 0;
    // "a=1\r\nb=2" gives two lines, "a=1" with end "\r\n" and "b=2" with an empty end. A line end
    // at the very end of the text adds no further line.
    while (pos < text.size()) {
        size_t end = text.find_first_of(L"\r\n", pos);
        Line line;
        if (end == std::wstring::npos) {
            line.text = text.substr(pos);
            pos = text.size();
        } else {
            line.text = text.substr(pos, end - pos);
            if (text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n')
                line.eol = L"\r\n";
            else
                line.eol = std::wstring(1, text[end]);
            pos = end + line.eol.size();
            if (!newlineSeen) {
                file.newline = line.eol;
                newlineSeen = true;
            }
        }
        file.lines.push_back(std::move(line));
    }
    return file;
}

bool WriteProfile(const fs::path& path, const ProfileFile& file, std::wstring* reason)
{
    std::wstring text;
    for (const auto& line : file.lines) {
        text += line.text;
        text += line.eol;
    }
    std::string bytes;
    switch (file.encoding) {
    case Encoding::Utf16LE:
        bytes = "\xFF\xFE" + GlobalUtil::ToUtf16LEBytes(text);
        break;
    case Encoding::Utf8Bom:
        bytes = "\xEF\xBB\xBF" + GlobalUtil::ToUtf8(text);
        break;
    case Encoding::Windows1252: {
        // Whether the text fits is found by converting it back and comparing. If it became UTF-8,
        // the validity test in ReadProfile recognises it next time.
        std::string narrow = GlobalUtil::ToWindows1252(text);
        // A character the code page cannot hold makes the file UTF-8 rather than "?".
        bytes = GlobalUtil::FromWindows1252(narrow) == text ? std::move(narrow) : GlobalUtil::ToUtf8(text);
        break;
    }
    case Encoding::Utf8:
        bytes = GlobalUtil::ToUtf8(text);
        break;
    }

    return FileUtil::WriteFileAtomic(Unicode::FromUtf8Escaped(path.string()), bytes, reason);
}

// Blanks, and byte-order marks left inside the text (a doubled mark, joined files).
constexpr const wchar_t* kLeadingBlanks = L" \t\uFEFF";

// Section name of a line "[name]", or nullopt.
std::optional<std::wstring> SectionName(const std::wstring& line)
{
    const std::wstring t = GlobalUtil::Trim(line, kLeadingBlanks);
    if (t.size() < 2 || t[0] != L'[')
        return std::nullopt;
    const size_t close = t.find(L']');
    // The closing bracket is optional and text after it is ignored: "[ A ] x" and "[A" both name
    // section "A".
    const std::wstring name = t.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
    return GlobalUtil::Trim(name, L" \t");
}

// Key name of a line "key=value", or nullopt (comments and other lines).
std::optional<std::wstring> KeyName(const std::wstring& line, std::wstring* value = nullptr)
{
    // Leading blanks are dropped before the test for ";" and "[", so indented comments are no
    // keys. "#" has no special meaning: "#a=1" is a key named "#a".
    const std::wstring t = GlobalUtil::TrimLeft(line, kLeadingBlanks);
    if (t.empty() || t[0] == L';' || t[0] == L'[')
        return std::nullopt;
    const size_t eq = t.find(L'=');
    if (eq == std::wstring::npos)
        return std::nullopt;
    if (value)
        *value = GlobalUtil::Trim(t.substr(eq + 1), L" \t");
    return GlobalUtil::Trim(t.substr(0, eq), L" \t");
}

// [begin, end) line range of the first section named section, or nullopt.
std::optional<std::pair<size_t, size_t>> FindSection(const ProfileFile& file, std::wstring_view section)
{
    for (size_t i = 0; i < file.lines.size(); ++i) {
        const auto name = SectionName(file.lines[i].text);
        if (!name || !GlobalUtil::EqualsNoCase(*name, section))
            continue;
        // The section runs to the next header or the end of the file, so its trailing blank lines
        // and comments belong to it. The range includes the header line itself.
        size_t end = i + 1;
        while (end < file.lines.size() && !SectionName(file.lines[end].text))
            ++end;
        return std::make_pair(i, end);
    }
    return std::nullopt;
}

std::optional<size_t> FindKey(const ProfileFile& file, std::pair<size_t, size_t> range, std::wstring_view key,
                              std::wstring* value)
{
    // Starts behind the header. KeyName stores the value of every key line it passes, so *value is
    // meaningful only when an index is returned.
    for (size_t i = range.first + 1; i < range.second; ++i) {
        const auto name = KeyName(file.lines[i].text, value);
        if (name && GlobalUtil::EqualsNoCase(*name, key))
            return i;
    }
    return std::nullopt;
}

std::wstring StripQuotes(const std::wstring& value)
{
    const size_t n = value.size();
    // Removes one matching pair only. The length test keeps a lone quote from counting as both
    // ends.
    if (n >= 2 && (value[0] == L'"' || value[0] == L'\'') && value[n - 1] == value[0])
        return value.substr(1, n - 2);
    return value;
}

std::wstring OneLine(std::wstring_view text)
{
    // A value or name may not break the file's lines.
    std::wstring out(text);
    // Each character is replaced singly, so "a\r\nb" becomes "a" and "b" with two blanks between
    // them.
    for (auto& c : out)
        if (c == L'\r' || c == L'\n')
            c = L' ';
    return out;
}

// Runs one read, change and write cycle, and fails on an empty path or when the file cannot be
// read or written. The file is written back even if change altered nothing. change runs with
// ProfileMutex held, and that mutex is not recursive, so it must not call the profile functions of
// this file.
bool Modify(const std::wstring& path, const std::function<void(ProfileFile&)>& change)
{
    if (path.empty())
        return false;
    const fs::path p = FileUtil::ToFsPath(path);
    // Both locks are held from the read to the end of the write; otherwise a change made in
    // between would be overwritten with the older lines.
    std::lock_guard lock(ProfileMutex());
    FileUtil::FileLock fileLock(path);
    bool exists = false;
    std::wstring reason;
    auto file = ReadProfile(p, exists, &reason);
    if (!file) {
        LOG_ERR(L"Unable to read profile file: " + path + L" (" + reason + L")");
        return false;
    }
    change(*file);
    if (!WriteProfile(p, *file, &reason)) {
        LOG_ERR(L"Unable to write profile file: " + path + L" (" + reason + L")");
        return false;
    }
    return true;
}

} // namespace

// def comes back as given when the path, section or key is empty, the file is missing or
// unreadable, or the name is not found. A key that is present without a value, "key=", answers an
// empty string instead.
std::wstring GetPrivateProfileStringW(std::wstring_view section, std::wstring_view key, std::wstring_view def,
                                      const std::wstring& path)
{
    if (path.empty() || section.empty() || key.empty())
        return std::wstring(def);
    std::lock_guard lock(ProfileMutex());
    bool exists = false;
    std::wstring reason;
    const auto file = ReadProfile(FileUtil::ToFsPath(path), exists, &reason);
    if (!file)
        LOG_WRN(L"Unable to read profile file: " + path + L" (" + reason + L")");
    if (!file || !exists)
        return std::wstring(def);
    const auto range = FindSection(*file, section);
    if (!range)
        return std::wstring(def);
    std::wstring value;
    if (!FindKey(*file, *range, key, &value))
        return std::wstring(def);
    return StripQuotes(value);
}

// Parses an optional sign and the digits after it and ignores the rest: "12abc" gives 12, "abc"
// gives def. A missing key reads as empty text and so also ends in def.
int GetPrivateProfileIntW(std::wstring_view section, std::wstring_view key, int def, const std::wstring& path)
{
    const std::wstring text = GlobalUtil::Trim(GetPrivateProfileStringW(section, key, L"", path), L" \t");
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    if (i >= text.size() || text[i] < L'0' || text[i] > L'9')
        return def;
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Checked after every digit, so value cannot overflow long long. The limit applies to the
        // magnitude, so -2147483648 gives def as well.
        if (value > INT_MAX)
            return def;
    }
    return int(negative ? -value : value);
}

// Replaces the first matching key, or adds the key to its section, or adds both at the end of the
// file.
bool WritePrivateProfileStringW(std::wstring_view section, std::wstring_view key, std::wstring_view value,
                                const std::wstring& path)
{
    if (section.empty() || key.empty())
        return false;
    const std::wstring entry = OneLine(key) + L"=" + OneLine(value);
    return Modify(path, [&](ProfileFile& file) {
        // A last line without an end would run together with whatever is appended: "b=2" and
        // "[New]" would become "b=2[New]".
        const auto terminateLast = [&] {
            if (!file.lines.empty() && file.lines.back().eol.empty())
                file.lines.back().eol = file.newline;
        };
        const auto range = FindSection(file, section);
        if (!range) {
            terminateLast();
            file.lines.push_back({L"[" + OneLine(section) + L"]", file.newline});
            file.lines.push_back({entry, file.newline});
            return;
        }
        if (const auto at = FindKey(file, *range, key, nullptr)) {
            // Only the text changes, so the line keeps its own line end; the key takes the
            // caller's spelling.
            file.lines[*at].text = entry;
            return;
        }
        // After the section's last non-blank line.
        size_t insertAt = range->second;
        while (insertAt > range->first + 1 && GlobalUtil::Trim(file.lines[insertAt - 1].text, L" \t").empty())
            --insertAt;
        if (insertAt == file.lines.size())
            terminateLast();
        else if (file.lines[insertAt - 1].eol.empty())
            file.lines[insertAt - 1].eol = file.newline;
        file.lines.insert(file.lines.begin() + std::ptrdiff_t(insertAt), Line{entry, file.newline});
    });
}

// An empty key removes the whole section with its header and comments. A section or key that does
// not exist is no error: the result tells only whether the file could be read and written.
bool DeletePrivateProfileKey(std::wstring_view section, std::wstring_view key, const std::wstring& path)
{
    if (section.empty())
        return false;
    return Modify(path, [&](ProfileFile& file) {
        const auto range = FindSection(file, section);
        if (!range)
            return;
        if (key.empty()) {
            file.lines.erase(file.lines.begin() + std::ptrdiff_t(range->first),
                             file.lines.begin() + std::ptrdiff_t(range->second));
            return;
        }
        // Only the first match goes; a later duplicate in the section then becomes the one that is
        // read.
        if (const auto at = FindKey(file, *range, key, nullptr))
            file.lines.erase(file.lines.begin() + std::ptrdiff_t(*at));
    });
}

// Makes entries the only keys of the section, in the order given. An empty list empties an
// existing section but keeps its header, and adds nothing when the section is absent.
bool WritePrivateProfileSection(std::wstring_view section,
                                const std::vector<std::pair<std::wstring, std::wstring>>& entries,
                                const std::wstring& path)
{
    if (section.empty())
        return false;
    return Modify(path, [&](ProfileFile& file) {
        std::vector<Line> lines;
        for (const auto& [key, value] : entries)
            lines.push_back({OneLine(key) + L"=" + OneLine(value), file.newline});
        const auto range = FindSection(file, section);
        if (!range) {
            if (lines.empty())
                return;
            if (!file.lines.empty() && file.lines.back().eol.empty())
                file.lines.back().eol = file.newline;
            file.lines.push_back({L"[" + OneLine(section) + L"]", file.newline});
            file.lines.insert(file.lines.end(), lines.begin(), lines.end());
            return;
        }
        // Comments and blank lines of the section stay; its keys give way to the entries.
        std::vector<Line> kept;
        for (size_t i = range->first + 1; i < range->second; ++i)
            if (!KeyName(file.lines[i].text))
                kept.push_back(file.lines[i]);
        // Splits off the blank lines at the end so the entries go before them: "; note", "x=1", ""
        // becomes "; note", the entries, "".
        size_t trailingBlank = kept.size();
        while (trailingBlank > 0 && GlobalUtil::Trim(kept[trailingBlank - 1].text, L" \t").empty())
            --trailingBlank;
        std::vector<Line> body(kept.begin(), kept.begin() + std::ptrdiff_t(trailingBlank));
        body.insert(body.end(), lines.begin(), lines.end());
        body.insert(body.end(), kept.begin() + std::ptrdiff_t(trailingBlank), kept.end());
        // A header that was the file's last line may lack an end, and the next line would join it.
        if (file.lines[range->first].eol.empty())
            file.lines[range->first].eol = file.newline;
        // The header stays, so the section keeps its place and spelling; only the lines after it
        // are exchanged.
        file.lines.erase(file.lines.begin() + std::ptrdiff_t(range->first + 1),
                         file.lines.begin() + std::ptrdiff_t(range->second));
        file.lines.insert(file.lines.begin() + std::ptrdiff_t(range->first + 1), body.begin(), body.end());
    });
}

// Writes nothing but the UTF-16LE byte-order mark, replacing any content. ReadProfile then detects
// that encoding, and later edits keep it.
bool CreateUtf16ProfileFile(const std::wstring& path)
{
    if (path.empty())
        return false;
    std::lock_guard lock(ProfileMutex());
    std::wstring reason;
    if (!FileUtil::WriteFileAtomic(path, "\xFF\xFE", &reason)) {
        LOG_ERR(L"Unable to write profile file: " + path + L" (" + reason + L")");
        return false;
    }
    return true;
}

namespace {

// Follows the same detection order as ReadProfile. The two must stay in step, or a snapshot and
// the profile functions would read one file differently.
std::wstring DecodeProfileBytes(std::string_view bytes)
{
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE)
        return GlobalUtil::FromUtf16LEBytes(bytes.substr(2));
    if (bytes.size() >= 3 && uint8_t(bytes[0]) == 0xEF && uint8_t(bytes[1]) == 0xBB && uint8_t(bytes[2]) == 0xBF)
        return GlobalUtil::FromUtf8(bytes.substr(3));
    if (GlobalUtil::IsValidUtf8(std::string(bytes)))
        return GlobalUtil::FromUtf8(bytes);
    return GlobalUtil::FromWindows1252(bytes);
}

// Longest value a snapshot keeps, in characters; GetPrivateProfileStringW does not cut.
constexpr size_t kProfileValueMax = 32767;

// ASCII is folded directly; other characters go through towlower, whose result depends on the C
// locale.
wchar_t FoldCase(wchar_t c)
{
    if (c < 0x80)
        return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c;
    return wchar_t(std::towlower(wint_t(c)));
}

} // namespace

// Hashes the folded characters, so names differing only in case get the same hash, as NoCaseEqual
// requires. Both must go on using FoldCase.
size_t PrivateProfileSnapshot::NoCaseHash::operator()(std::wstring_view s) const
{
    size_t h = 1469598103934665603ull;
    for (wchar_t c : s)
        h = (h ^ size_t(FoldCase(c))) * 1099511628211ull;
    return h;
}

bool PrivateProfileSnapshot::NoCaseEqual::operator()(std::wstring_view a, std::wstring_view b) const
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    return true;
}

// The old content is dropped first, so after a failed load every lookup gives its default.
bool PrivateProfileSnapshot::Load(const std::wstring& path)
{
    m_sections.clear();
    if (path.empty())
        return false;
    std::ifstream in(FileUtil::ToFsPath(path), std::ios::binary);
    if (!in)
        return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return false;
    LoadBytes(bytes);
    return true;
}

void PrivateProfileSnapshot::LoadBytes(std::string_view bytes)
{
    m_sections.clear();
    const std::wstring text = DecodeProfileBytes(bytes);
    const std::wstring_view all(text);
    // The rules of SectionName, KeyName and StripQuotes, on views of the text.
    const auto trim = [](std::wstring_view v, std::wstring_view blanks) {
        const size_t a = v.find_first_not_of(blanks);
        if (a == std::wstring_view::npos)
            return std::wstring_view();
        return v.substr(a, v.find_last_not_of(blanks) - a + 1);
    };
    // Points to the keys of the section being read. It is null before the first header and inside
    // a repeated section, and key lines met then are skipped.
    Keys* current = nullptr;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find_first_of(L"\r\n", pos);
        if (end == std::wstring_view::npos)
            end = all.size();
        std::wstring_view line = all.substr(pos, end - pos);
        // Steps over one character only. The "\n" of a "\r\n" pair then shows up as an empty line,
        // which is skipped below.
        pos = end + 1;
        // A line of blanks only gives npos here; the minimum turns that into the full length and
        // leaves an empty line.
        line.remove_prefix(std::min(line.size(), line.find_first_not_of(kLeadingBlanks)));
        if (const std::wstring_view whole = trim(line, kLeadingBlanks); whole.size() >= 2 && whole[0] == L'[') {
            line = whole;
            const size_t close = line.find(L']');
            const std::wstring_view name =
                trim(line.substr(1, close == std::wstring_view::npos ? std::wstring_view::npos : close - 1), L" \t");
            // A repeated section is not read: the first one answers.
            auto it = m_sections.find(name);
            current = it != m_sections.end() ? nullptr : &m_sections[std::wstring(name)];
            continue;
        }
        if (!current || line.empty() || line[0] == L';' || line[0] == L'[')
            continue;
        const size_t eq = line.find(L'=');
        if (eq == std::wstring_view::npos)
            continue;
        const std::wstring_view key = trim(line.substr(0, eq), L" \t");
        if (current->find(key) != current->end())
            continue;
        std::wstring_view value = trim(line.substr(eq + 1), L" \t");
        if (value.size() >= 2 && (value[0] == L'"' || value[0] == L'\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        if (value.size() > kProfileValueMax)
            value = value.substr(0, kProfileValueMax);
        // Key and value are copied because the views point into text, which ends with this
        // function.
        current->emplace(std::wstring(key), std::wstring(value));
    }
}

// Looks up with find, so asking for an unknown name adds nothing to the maps. As in
// GetPrivateProfileStringW, an empty section or key name gives def.
std::wstring PrivateProfileSnapshot::Get(std::wstring_view section, std::wstring_view key, std::wstring_view def) const
{
    if (section.empty() || key.empty())
        return std::wstring(def);
    const auto s = m_sections.find(section);
    if (s == m_sections.end())
        return std::wstring(def);
    const auto k = s->second.find(key);
    return k == s->second.end() ? std::wstring(def) : k->second;
}

// True also for a section without keys, since LoadBytes enters a section as soon as it meets the
// header.
bool PrivateProfileSnapshot::HasSection(std::wstring_view section) const
{
    return m_sections.find(section) != m_sections.end();
}
