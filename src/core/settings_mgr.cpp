/*
 * Keeps settings as named values in sections, reads and writes them as INI text, and derives
 * lengths, image sizes, unit names and form labels from them. Wide names are cleaned and turned
 * into UTF-8, then looked up in the store's own tree and, for value reads, along a chain of
 * fallback stores. The tree holds views into the loaded text or into strings it owns, with hash
 * indexes that ignore ASCII case. A reader-writer lock guards each store's tree and home path, and
 * one mutex guards the process-wide hooks. A load parses everything before it swaps the tree in; a
 * save to the home path first merges keys found there.
 */
#include "core/settings_mgr.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

#include "core/file_util.h"
#include "core/fs_path.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/settings_tree.h"
#include "core/text_util.h"
#include "platform/xml/xml_cursor.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kSettingsPathMissing = 41114;

// Guards both hooks below. A static inside a function is built at first use, so a hook can be set
// even while other globals are still being constructed.
std::mutex& HookMutex()
{
    static std::mutex m;
    return m;
}

// Hold HookMutex while using the reference. Callers copy the function out and call it after
// unlocking, so that a hook may itself set hooks without a deadlock.
std::function<int()>& FormsetCounter()
{
    static std::function<int()> f;
    return f;
}

// Empty means that the system's locale name for the user is taken. The locking rule is that of the
// counter above.
std::function<std::wstring()>& LocaleProvider()
{
    static std::function<std::wstring()> f;
    return f;
}

// Folds A to Z and compares other bytes exactly, whatever the C locale is. SettingsNameIndex::Hash
// must fold the same way, or equal names would be searched for in different slots.
bool EqualsAsciiNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The result points into the argument's text and is valid as long as that text is.
std::string_view TrimView(std::string_view s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

// Parses INI text into tree: sections as top-level children holding their keys; keys
// before the first section go into a section with an empty name. Duplicate sections merge; of
// duplicate keys the first wins. False with errorText for a line that is neither blank,
// a comment (";" or "#"), a section nor "key=value". The tree keeps the text and views
// into it.
bool ParseIni(std::string text, CSettingsTree& tree, std::string& errorText)
{
    // The text moves to its final place before any view is taken; moving it later could leave the
    // views dangling. It is shared, so copies of the tree can use it too.
    auto source = std::make_shared<const std::string>(std::move(text));
    tree.source = source;
    const std::string_view all(*source);
    CSettingsTree::Section* section = nullptr;
    size_t pos = 0;
    int lineNo = 0;
    int duplicates = 0;
    // With "<=" the empty rest after a final line break is one more pass, which skips as a blank
    // line. pos then becomes size + 1 and ends the loop.
    while (pos <= all.size()) {
        size_t end = all.find('\n', pos);
        if (end == std::string_view::npos)
            end = all.size();
        std::string_view line = TrimView(all.substr(pos, end - pos));
        // Byte-order marks at a line's start (a file joined to another, an editor's own
        // mark) are not text: a name beginning with one would, written first in a file,
        // be taken for the file's mark.
        while (line.substr(0, 3) == "\xEF\xBB\xBF")
            line = TrimView(line.substr(3));
        pos = end + 1;
        ++lineNo;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // A lone "[" fails here because its last character is not "]". The line therefore has
            // at least two characters below, and size - 2 cannot wrap around.
            if (line.back() != ']') {
                errorText = "line " + std::to_string(lineNo) + ": unmatched '['";
                return false;
            }
            section = &tree.AddSection(TrimView(line.substr(1, line.size() - 2)));
            continue;
        }
        // The first "=" splits the line, so "a=b=c" gives key a and value "b=c". A ";" after the
        // value is part of the value.
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) {
            errorText = "line " + std::to_string(lineNo) + ": key/value separator expected";
            return false;
        }
        const std::string_view key = TrimView(line.substr(0, eq));
        const std::string_view value = TrimView(line.substr(eq + 1));
        if (key.empty()) {
            errorText = "line " + std::to_string(lineNo) + ": empty key name";
            return false;
        }
        // The nameless section is made when a key needs it, so a file that begins with a header
        // gets none.
        if (!section)
            section = &tree.AddSection(std::string_view());
        // Keys of a repeated section go to its first occurrence, under its first name.
        if (!tree.Put(*section, key, value, true))
            ++duplicates;
    }
    if (duplicates > 0)
        LOG_WRN(L"Settings text holds " + std::to_wstring(duplicates) + L" repeated keys; the first of each is used");
    return true;
}

// A line break inside a name or value would be read back as a further line, so it becomes a blank.
// The scan starts at the old end and leaves earlier output alone.
void AppendOneLine(std::string& out, std::string_view s)
{
    const size_t at = out.size();
    out += s;
    for (size_t i = at; i < out.size(); ++i)
        if (out[i] == '\r' || out[i] == '\n')
            out[i] = ' ';
}

// Writes what the tree holds; comments and blank lines of a loaded file are not in it and do not
// come back.
std::string FormatIni(const CSettingsTree& tree)
{
    std::string out;
    auto entries = [&out](const CSettingsTree::Section& section) {
        for (const auto& e : section.entries) {
            AppendOneLine(out, e.key);
            out += '=';
            AppendOneLine(out, e.value);
            out += '\n';
        }
    };
    // Keys without a header can stand only before the first header, so the nameless section goes
    // first wherever it is in the tree's order.
    if (const auto* head = tree.FindSection(""))
        entries(*head);
    // An empty line separates sections, but the output does not begin with one.
    bool first = out.empty();
    for (const auto& section : tree.sections) {
        if (section.name.empty())
            continue;
        if (!first)
            out += "\n";
        first = false;
        out += '[';
        AppendOneLine(out, section.name);
        out += "]\n";
        entries(section);
    }
    return out;
}

// Bytes of an INI file as UTF-8 text (UTF-16LE with its mark, UTF-8, else Windows-1252).
std::string DecodeIniBytes(std::string bytes)
{
    // The order of the tests matters: marks first, then a check of the whole text as UTF-8. The
    // last branch takes the remaining files byte by byte, so a lone E9 becomes "é".
    std::string text;
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
        text = GlobalUtil::ToUtf8(GlobalUtil::FromUtf16LEBytes(std::string_view(bytes).substr(2)));
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        // Marked UTF-8 with broken sequences: U+FFFD in their place, so that the tree
        // never holds bytes a written file would read back differently.
        const std::string_view rest = std::string_view(bytes).substr(3);
        text = GlobalUtil::IsValidUtf8(rest) ? std::string(rest) : GlobalUtil::ToUtf8(GlobalUtil::FromUtf8(rest));
    } else if (GlobalUtil::IsValidUtf8(bytes)) {
        text = std::move(bytes);
    } else {
        text = GlobalUtil::ToUtf8(GlobalUtil::FromWindows1252(bytes));
    }
    return text;
}


// Existing files are compared by identity, so a link or another spelling of the path counts as the
// same file. If one is missing, the normalized paths are compared. An empty path equals nothing.
bool SameFile(const std::wstring& a, const std::wstring& b)
{
    if (a.empty() || b.empty())
        return false;
    std::error_code ec;
    const fs::path pa = FileUtil::ToFsPath(a), pb = FileUtil::ToFsPath(b);
    if (fs::exists(pa, ec) && fs::exists(pb, ec))
        return fs::equivalent(pa, pb, ec);
    return fs::weakly_canonical(pa, ec) == fs::weakly_canonical(pb, ec);
}

// Strict decimal integer: optional sign and digits, blanks around allowed.
std::optional<int> ParseInt(std::string_view text)
{
    const std::string t = Trim(text);
    if (t.empty())
        return std::nullopt;
    size_t i = 0;
    bool negative = false;
    if (t[0] == '+' || t[0] == '-') {
        negative = t[0] == '-';
        i = 1;
    }
    // A sign without digits is no number.
    if (i >= t.size())
        return std::nullopt;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            return std::nullopt;
        v = v * 10 + (t[i] - '0');
        // Checked at each digit, so v cannot overflow however long the text is. 2147483648 has to
        // pass here because "-2147483648" is valid; without the minus sign it is refused below.
        if (v > 2147483648LL)
            return std::nullopt;
    }
    v = negative ? -v : v;
    if (v > 2147483647LL)
        return std::nullopt;
    return int(v);
}

// Leading decimal floating-point number after blanks; 0 when there is none.
double LeadingNumber(std::wstring_view text)
{
    const std::string s = GlobalUtil::ToUtf8(text);
    const char* begin = s.c_str();
    while (*begin == ' ' || *begin == '\t')
        ++begin;
    char* end = nullptr;
    // strtod reads as far as the text is a number, so "3.5 m" gives 3.5. end stays at begin when
    // nothing was read; infinities and NaN count as no number.
    const double v = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(v))
        return 0.0;
    return v;
}

// The kinds are those of InitWorldUnits: 2 foot, 3 meter, 4 inch, 5 centimeter, 6 point (1/72
// inch). Other kinds give 0, which callers must test before they divide.
double MetersPerUnit(int kind)
{
    switch (kind) {
    case 2: return 0.3048;
    case 3: return 1.0;
    case 4: return 0.0254;
    case 5: return 0.01;
    case 6: return 0.0254 / 72.0;
    default: return 0.0;
    }
}

} // namespace

// ---- the tree -------------------------------------------------------------------------

uint32_t SettingsNameIndex::Hash(std::string_view name)
{
    // FNV-1a over the lower-cased bytes, so "Name" and "NAME" hash alike, as Equal requires.
    uint32_t h = 2166136261u;
    for (char c : name) {
        h ^= uint8_t(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
        h *= 16777619u;
    }
    return h;
}

bool SettingsNameIndex::Equal(std::string_view a, std::string_view b) { return EqualsAsciiNoCase(a, b); }

// Linear probing. The mask needs a slot count that is a power of two, and the loop ends only if a
// slot is free; Add ensures both.
void SettingsNameIndex::Insert(uint32_t hash, uint32_t pos)
{
    const size_t mask = m_slots.size() - 1;
    size_t i = hash & mask;
    while (m_slots[i] != 0)
        i = (i + 1) & mask;
    // The hash takes the upper half and the position plus one the lower, so that a used slot is
    // never 0, not even for position 0 with hash 0.
    m_slots[i] = (uint64_t(hash) << 32) | (uint64_t(pos) + 1);
}

// Does not look for the name itself: the caller must have found it missing, or it would be entered
// twice.
void SettingsNameIndex::Add(std::string_view name, uint32_t pos)
{
    // Keeps at least half of the slots free. 16 slots take eight names; the ninth gives 9 * 2 = 18
    // > 16 and doubles them to 32. The stored hashes are reused, so no name is read again.
    if ((m_count + 1) * 2 > m_slots.size()) {
        std::vector<uint64_t> old = std::move(m_slots);
        m_slots.assign(std::max<size_t>(16, old.size() * 2), 0);
        for (uint64_t slot : old)
            if (slot != 0)
                Insert(uint32_t(slot >> 32), uint32_t(slot & 0xFFFFFFFFu) - 1);
    }
    Insert(Hash(name), pos);
    ++m_count;
}

// The loaded text is shared, while the sections and their indexes are built anew. Strings that
// belong to the other tree must be copied, since that tree may die first.
CSettingsTree::CSettingsTree(const CSettingsTree& other) : source(other.source)
{
    const std::string_view text = source ? std::string_view(*source) : std::string_view();
    // Views into the shared text stay; everything else is copied.
    auto keep = [&](std::string_view v) {
        // Compared as integers, because "<" between pointers into unrelated objects has no
        // specified result.
        const auto at = uintptr_t(v.data()), begin = uintptr_t(text.data());
        if (!text.empty() && at >= begin && at + v.size() <= begin + text.size())
            return v;
        return Own(v);
    };
    for (const auto& section : other.sections) {
        Section& s = AddSection(keep(section.name));
        for (const auto& e : section.entries)
            Put(s, keep(e.key), keep(e.value), false);
    }
}

CSettingsTree::Section* CSettingsTree::FindSection(std::string_view name)
{
    // The index stores positions and not names, so it asks back for the name at a position when it
    // compares.
    const uint32_t at = sectionIndex.Find(name, [this](uint32_t i) { return sections[i].name; });
    return at == SettingsNameIndex::npos ? nullptr : &sections[at];
}

const CSettingsTree::Section* CSettingsTree::FindSection(std::string_view name) const
{
    // The other overload changes nothing, so casting the const away is harmless here.
    return const_cast<CSettingsTree*>(this)->FindSection(name);
}

const CSettingsTree::Entry* CSettingsTree::Find(std::string_view section, std::string_view key) const
{
    const Section* s = FindSection(section);
    if (!s)
        return nullptr;
    const uint32_t at = s->index.Find(key, [s](uint32_t i) { return s->entries[i].key; });
    return at == SettingsNameIndex::npos ? nullptr : &s->entries[at];
}

// Returns an existing section of that name in any letter case, with its first spelling. A new name
// is kept as a view, so its text must live as long as the tree: part of source or a result of Own.
CSettingsTree::Section& CSettingsTree::AddSection(std::string_view name)
{
    if (Section* s = FindSection(name))
        return *s;
    sections.push_back(Section{name, {}, {}});
    sectionIndex.Add(name, uint32_t(sections.size() - 1));
    return sections.back();
}

// With keep, an existing value stays and false is returned; without it, the value is replaced. A
// new key and its value are stored as views, so their text must outlive the tree.
bool CSettingsTree::Put(Section& section, std::string_view key, std::string_view value, bool keep)
{
    const uint32_t at = section.index.Find(key, [&section](uint32_t i) { return section.entries[i].key; });
    if (at != SettingsNameIndex::npos) {
        if (keep)
            return false;
        Entry& e = section.entries[at];
        // The new value is copied into a string on the heap. Its address stays the same when
        // entries are moved as their container grows, so the view remains valid.
        e.ownValue = std::make_unique<std::string>(value);
        e.value = *e.ownValue;
        return true;
    }
    section.entries.push_back(Entry{key, value, nullptr});
    section.index.Add(key, uint32_t(section.entries.size() - 1));
    return true;
}

// ---- the store ------------------------------------------------------------------------

struct CSettingsMgr::Impl {
    // Shared for reads, exclusive for changes, and it covers tree and homePath. fallback is atomic
    // and is read without it.
    mutable std::shared_mutex mutex;
    std::unique_ptr<CSettingsTree> tree = std::make_unique<CSettingsTree>();
    std::wstring homePath;  // file the store was first loaded from
    // Not owned: the other store has to live as long as it is set here.
    std::atomic<CSettingsMgr*> fallback{nullptr};

    // Value of section.key in this store only.
    std::optional<std::string> Lookup(const std::string& section, const std::string& key) const
    {
        std::shared_lock lock(mutex);
        const CSettingsTree::Entry* e = tree->Find(section, key);
        if (!e)
            return std::nullopt;
        // Copied while the lock is held, since a later write may free the text behind the view.
        return std::string(e->value);
    }

    // Value in this store, else in the fallback chain.
    std::optional<std::string> LookupThrough(const std::string& section, const std::string& key) const
    {
        // Lookup releases its lock before the next store is asked, so a search along the chain
        // never holds two stores' locks at once.
        if (auto v = Lookup(section, key))
            return v;
        if (CSettingsMgr* f = fallback.load())
            return f->m_impl->LookupThrough(section, key);
        return std::nullopt;
    }

    // Caller holds the writer lock. New names are copied into the tree; values always.
    void PutLocked(std::string_view section, std::string_view key, std::string_view value, bool keep = false)
    {
        // The names are searched before they are copied, so writing the same key again and again
        // does not pile up copies of its name in the tree.
        CSettingsTree::Section* s = tree->FindSection(section);
        if (!s)
            s = &tree->AddSection(tree->Own(section));
        if (const auto* e = tree->Find(s->name, key)) {
            if (!keep)
                tree->Put(*s, e->key, value, false);
            return;
        }
        CSettingsTree::Entry& added = s->entries.emplace_back();
        added.key = tree->Own(key);
        // The value gets its own string from the start, as in Put, because the caller's text may
        // be gone right after the call.
        added.ownValue = std::make_unique<std::string>(value);
        added.value = *added.ownValue;
        s->index.Add(added.key, uint32_t(s->entries.size() - 1));
    }

    void Put(const std::string& section, const std::string& key, const std::string& value)
    {
        std::unique_lock lock(mutex);
        PutLocked(section, key, value);
    }
};

// The unit table has to be filled before ParseLengthInches can recognize any unit word.
CSettingsMgr::CSettingsMgr() : m_impl(std::make_unique<Impl>()) { InitWorldUnits(); }

CSettingsMgr::~CSettingsMgr() = default;

void CSettingsMgr::SetFallback(CSettingsMgr* fallback)
{
    // As its own fallback, a store would search itself without end for a missing key, so this
    // counts as no fallback. Longer loops are for the caller to avoid.
    if (fallback == this)
        fallback = nullptr;
    m_impl->fallback = fallback;
}

std::wstring CSettingsMgr::CleanKeyName(std::wstring_view text)
{
    // Has to come before dots become underscores, or the text would no longer match. Example: "My
    // Key.a.zkvt" becomes "MyKey_a". Names that differ only in blanks therefore mean the same key.
    std::wstring out = GlobalUtil::ReplaceAll(text, L".zkvt", L"");
    out = GlobalUtil::RemoveChar(out, L' ');
    std::replace(out.begin(), out.end(), L'.', L'_');
    return out;
}

namespace {
std::string CleanUtf8(std::wstring_view text) { return GlobalUtil::ToUtf8(CSettingsMgr::CleanKeyName(text)); }
} // namespace

// A missing key returns def and stores nothing. A key with an empty value also returns def, but
// stores it in this store, even if the empty value came from a fallback.
std::wstring CSettingsMgr::GetProfileStringW(std::wstring_view section, std::wstring_view key, std::wstring_view def)
{
    const std::string s = CleanUtf8(section), k = CleanUtf8(key);
    // Names made of blanks alone clean to nothing and have no key to look up.
    if (s.empty() || k.empty())
        return std::wstring(def);
    std::optional<std::string> value = m_impl->LookupThrough(s, k);
    if (!value)
        return std::wstring(def);
    if (!value->empty())
        return GlobalUtil::FromUtf8(*value);
    if (!def.empty())
        m_impl->Put(s, k, GlobalUtil::ToUtf8(def));
    return std::wstring(def);
}

// Unlike the string read, this stores def when the key is missing or its text is no integer. The
// first default thus sticks: a later call with another default gets the first one.
int CSettingsMgr::GetProfileIntW(std::wstring_view section, std::wstring_view key, int def)
{
    const std::string s = CleanUtf8(section), k = CleanUtf8(key);
    if (s.empty() || k.empty())
        return def;
    std::optional<std::string> value = m_impl->Lookup(s, k);
    if (!value) {
        if (CSettingsMgr* f = m_impl->fallback.load())
            value = f->m_impl->LookupThrough(s, k);
    }
    if (value) {
        if (auto v = ParseInt(*value))
            return *v;
    }
    m_impl->Put(s, k, std::to_string(def));
    return def;
}

int CSettingsMgr::GetProfileInt(std::wstring_view section, std::wstring_view key, int def)
{
    return GetProfileIntW(section, key, def);
}

int64_t CSettingsMgr::GetProfileTimeSpan(std::wstring_view section, std::wstring_view key, int64_t def)
{
    const std::wstring text = GetProfileStringW(section, key, L"");
    // The text is three pairs of digits for days, hours and minutes, and the result is in seconds.
    // "011230" gives 86400 + 12 * 3600 + 30 * 60 = 131400. Hours above 23 and minutes above 59
    // simply add up.
    if (text.size() != 6)
        return def;
    if (!std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return def;
    auto group = [&](size_t at) { return int64_t((text[at] - L'0') * 10 + (text[at + 1] - L'0')); };
    return group(0) * 86400 + group(2) * 3600 + group(4) * 60;
}

void CSettingsMgr::WriteProfileStringW(std::wstring_view section, std::wstring_view key, std::wstring_view value)
{
    const std::string s = CleanUtf8(section), k = CleanUtf8(key);
    if (s.empty() || k.empty())
        return;
    m_impl->Put(s, k, GlobalUtil::ToUtf8(value));
}

void CSettingsMgr::WriteProfileInt(std::wstring_view section, std::wstring_view key, int value)
{
    WriteProfileStringW(section, key, std::to_wstring(value));
}

// Looks in this store and not in the fallbacks; a key with an empty value counts as present.
bool CSettingsMgr::HasKey(std::wstring_view section, std::wstring_view key) const
{
    return m_impl->Lookup(CleanUtf8(section), CleanUtf8(key)).has_value();
}

// Replaces the whole contents and does not merge. Reading and parsing run without the lock and
// into a separate tree, so a failure leaves the old values untouched and readers wait just for the
// swap.
bool CSettingsMgr::LoadPropertyTree(const std::wstring& path, std::wstring* errorText)
{
    auto fail = [&](const std::wstring& text) {
        LOG_ERR(text);
        if (errorText)
            *errorText = text;
        return false;
    };
    if (errorText)
        errorText->clear();
    if (path.empty()) {
        std::wstring text = LoadResString(kSettingsPathMissing);
        return fail(text);
    }
    std::string bytes;
    std::wstring reason;
    if (!FileUtil::ReadSmallFile(path, bytes, reason))
        return fail(L"Unable to open file: " + path + L" (" + reason + L")");
    auto parsed = std::make_unique<CSettingsTree>();
    std::string error;
    if (!ParseIni(DecodeIniBytes(std::move(bytes)), *parsed, error))
        return fail(L"Unable to parse settings file: " + path + L" (" + GlobalUtil::FromUtf8(error) + L")");
    std::unique_lock lock(m_impl->mutex);
    // parsed now holds the old tree. It was declared before the lock, so the tree is freed after
    // the lock is released.
    m_impl->tree.swap(parsed);
    // The first file loaded stays the home path; importing another file later does not change
    // which file a save merges with.
    if (m_impl->homePath.empty())
        m_impl->homePath = path;
    return true;
}

bool CSettingsMgr::ImportPropertyTree(const std::wstring& path, std::wstring& errorText)
{
    return LoadPropertyTree(path, &errorText);
}

// Order: refuse a read-only file, lock the file, merge and format under the store's lock, then
// write. The file lock comes before the store's lock; code that needs both has to keep that order,
// or two threads could block each other.
bool CSettingsMgr::WritePropertyTree(const std::wstring& path, std::wstring* errorText)
{
    if (errorText)
        errorText->clear();
    auto fail = [&](const std::wstring& reason) {
        const std::wstring text = L"Unable to open file: " + path + (reason.empty() ? L"" : L" (" + reason + L")");
        LOG_ERR(text);
        if (errorText)
            *errorText = text;
        return false;
    };
    if (path.empty())
        return fail({});
    if (FileUtil::IsReadOnlyFile(path)) {
        LOG_WRN(L"Settings file is read-only and is left unchanged: " + path);
        if (errorText)
            *errorText = L"Unable to open file: " + path + L" (the file is read-only)";
        return false;
    }
    // Other programs merge into the same file: read, merge and replace under one lock.
    FileUtil::FileLock fileLock(path);
    // Filled under the store's lock and written after its release, so readers do not wait for the
    // disk. The file lock lasts until the function returns.
    std::string text;
    {
        std::unique_lock lock(m_impl->mutex);
        // Merging is for the home file. A save to another path replaces what is there with this
        // store's contents.
        if (SameFile(path, m_impl->homePath)) {
            // Keep values that reached the file by other means (e.g. the profile writer).
            std::string bytes;
            std::wstring reason;
            if (FileUtil::ReadSmallFile(path, bytes, reason)) {
                CSettingsTree disk;
                std::string error;
                if (ParseIni(DecodeIniBytes(std::move(bytes)), disk, error)) {
                    // keep is true, so the store's values win and just the keys it lacks are taken
                    // over. PutLocked copies names and values, which it must, as disk is gone
                    // after this block.
                    for (const auto& section : disk.sections)
                        for (const auto& e : section.entries)
                            m_impl->PutLocked(section.name, e.key, e.value, true);
                }
            }
        }
        text = FormatIni(*m_impl->tree);
    }
    std::wstring reason;
    if (!FileUtil::WriteFileAtomic(path, text, &reason))
        return fail(reason);
    return true;
}

std::wstring CSettingsMgr::GetFilePath() const
{
    std::shared_lock lock(m_impl->mutex);
    return m_impl->homePath;
}

// Decides which file a later save merges with. Set before the first load, it also keeps that load
// from setting its own path.
void CSettingsMgr::SetFilePath(const std::wstring& path)
{
    std::unique_lock lock(m_impl->mutex);
    m_impl->homePath = path;
}

// A snapshot that later writes to the store do not touch; null when the store is empty.
CSettingsTreePtr CSettingsMgr::ClonePropertyTree() const
{
    std::shared_lock lock(m_impl->mutex);
    if (m_impl->tree->Empty())
        return nullptr;
    return std::make_shared<CSettingsTree>(*m_impl->tree);
}

// Works on a copy, so the caller's tree and the store stay independent. Null empties the store;
// the home path stays as it is.
void CSettingsMgr::SetPropertyTree(const CSettingsTreePtr& tree)
{
    auto copy = tree ? std::make_unique<CSettingsTree>(*tree) : std::make_unique<CSettingsTree>();
    std::unique_lock lock(m_impl->mutex);
    m_impl->tree.swap(copy);
}

void CSettingsMgr::InitMeasurementSystem()
{
    // Asked directly and not through GetProfileIntW, which would store a default and so hide that
    // the value is missing.
    if (m_impl->LookupThrough("User", "MeasurementSystem"))
        return;
    const auto unitType = m_impl->LookupThrough("WorldSettings", "UnitType");
    if (!unitType)
        return;
    const auto kind = ParseInt(*unitType);
    if (!kind)
        return;
    // Kinds 3 and 5 are meter and centimeter and give 1, metric; other kinds give 0.
    WriteProfileInt(L"User", L"MeasurementSystem", (*kind == 3 || *kind == 5) ? 1 : 0);
}

// The order matters where two words begin at the same place: the earlier entry wins, so "INCH" is
// recognized as "IN". The rest "CH" holds no unit word and does no harm.
void CSettingsMgr::InitWorldUnits()
{
    m_worldUnits.clear();
    auto add = [&](std::initializer_list<const wchar_t*> words, int kind) {
        for (const wchar_t* w : words)
            m_worldUnits.push_back(std::make_shared<kWorldUnit>(kWorldUnit{w, kind}));
    };
    add({L"IN", L"INCH", L"\""}, 4);
    add({L"FT", L"FOOT", L"FEET", L"'"}, 2);
    add({L"CM", L"CENTIMETER"}, 5);
    add({L"M", L"METER"}, 3);
    add({L"PT", L"PTS", L"POINT"}, 6);
    m_pointWords = {L"PT", L"PTS", L"POINT"};
}

// Reads a number with a unit, or two such parts, and gives inches. Without a unit word
// defaultUnitKind applies, and 0 means that a unit is required. On failure inches is 0.
bool CSettingsMgr::ParseLengthInches(std::wstring_view input, int defaultUnitKind, double& inches) const
{
    inches = 0;
    const std::wstring text = GlobalUtil::Trim(input, L" \t");
    if (text.empty() || text.find_first_of(L"0123456789") == std::wstring::npos)
        return false;
    // Tells a real zero such as "0 in" from text whose number could not be read; both give the
    // value 0 below.
    const bool nonZeroDigit = text.find_first_of(L"123456789") != std::wstring::npos;
    // Positions found in upper are used to cut text, so the conversion has to keep the length.
    const std::wstring upper = GlobalUtil::ToUpper(text);

    // Earliest unit word at or after from; ties go to the first in table order.
    auto findUnit = [&](size_t from, size_t& at, size_t& len, int& kind) {
        at = std::wstring::npos;
        // The earliest position wins whatever the table order: in "5 CM" the word CM begins before
        // M and so is taken.
        for (const auto& u : m_worldUnits) {
            const size_t p = upper.find(u->word, from);
            if (p != std::wstring::npos && p < at) {
                at = p;
                len = u->word.size();
                kind = u->kind;
            }
        }
        return at != std::wstring::npos;
    };

    double value = 0;
    int unit = 0;
    size_t at = 0, len = 0;
    int kind = 0;
    if (!findUnit(0, at, len, kind)) {
        if (defaultUnitKind == 0)
            return false;
        const size_t blank = text.find(L' ');
        // For feet, a blank separates feet and inches: "5 6" is 5 + 6 / 12 = 5.5 feet, which gives
        // 66 inches.
        if (defaultUnitKind == 2 && blank != std::wstring::npos)
            value = LeadingNumber(text.substr(0, blank)) + LeadingNumber(text.substr(blank + 1)) / 12.0;
        else
            value = LeadingNumber(text);
        unit = defaultUnitKind;
    } else {
        value = LeadingNumber(text.substr(0, at));
        unit = kind;
        const size_t c = at + len;
        size_t at2 = 0, len2 = 0;
        int kind2 = 0;
        // Adds a second part, converted to the first unit: 5' 6" is 5 + 6 * (0.0254 / 0.3048) =
        // 5.5 feet, or 66 inches. at2 > c demands text between the two unit words. A third part is
        // not read.
        if (text.size() >= c + 2 && findUnit(c, at2, len2, kind2) && at2 > c && MetersPerUnit(unit) > 0)
            value += LeadingNumber(text.substr(c, at2 - c)) * (MetersPerUnit(kind2) / MetersPerUnit(unit));
    }
    // "x5 in" has a digit but no number at its start, so it is refused and not taken for zero.
    if (value == 0 && nonZeroDigit)
        return false;
    if (MetersPerUnit(unit) <= 0)
        return false;
    // A negative length is no failure: "-2 in" gives 0 and true.
    if (value < 0)
        value = 0;
    inches = value * MetersPerUnit(unit) / 0.0254;
    return true;
}

std::wstring CSettingsMgr::GetEditorUnitType()
{
    std::function<std::wstring()> provider;
    {
        std::lock_guard lock(HookMutex());
        // Copied under the lock and called after it, so the provider may take its time or set
        // hooks itself.
        provider = LocaleProvider();
    }
    const std::wstring locale = provider ? provider() : GlobalUtil::GetUserLocaleName();
    // The locale matters just while no usable value is stored: the read keeps the default it was
    // given. A value other than 1 counts as US units.
    const int system = GetProfileIntW(L"User", L"MeasurementSystem", GlobalUtil::EqualsNoCase(locale, L"en-US") ? 0 : 1);
    if (system == 1) {
        switch (GetProfileIntW(L"WorldSettings", L"UomMetricLinear", 0)) {
        case 0: return L"meters";
        case 1: return L"metersAndHundredths";
        // An unknown value gives an empty text and not some nearby unit.
        default: return {};
        }
    }
    switch (GetProfileIntW(L"WorldSettings", L"UomUsLinear", 0)) {
    case 0: return L"feetAndInches";
    case 1: return L"feetAndTenths";
    case 2: return L"feetAndQuarterInches";
    case 3: return L"feetAndEighthInches";
    default: return {};
    }
}

void CSettingsMgr::GetExportImageSize(int& width, int& height, int& margin, int& ppi)
{
    ppi = GetProfileIntW(L"Export", L"PPI", 150);
    // ppi goes back to the caller as stored, while the conversion below needs a positive
    // resolution and falls back to 150.
    const int resolution = ppi > 0 ? ppi : 150;
    const std::wstring heightText = GetProfileStringW(L"Export", L"Height", L"");
    // The height alone decides how all three values are read. Any of these characters counts, a
    // blank included, so "8 in" takes the way with units and "1200" the plain one.
    const bool withUnits = GlobalUtil::ToUpper(heightText).find_first_of(L"CMINFT '\"") != std::wstring::npos;
    if (!withUnits) {
        width = GetProfileIntW(L"Export", L"Width", 1200);
        height = GetProfileIntW(L"Export", L"Height", 1200);
        margin = GetProfileIntW(L"Export", L"Margin", 10);
        return;
    }
    // A length with a unit word converts at the resolution; a bare number is pixels.
    auto pixels = [&](const std::wstring& text, int def) {
        double inches = 0;
        // Unit kind 0 makes a bare number fail here, so it falls through to pixels. At 150 per
        // inch, "2.5 in" gives 375, while "640" stays 640.
        if (ParseLengthInches(text, 0, inches))
            return int(std::lround(inches * resolution));
        const std::wstring t = GlobalUtil::Trim(text, L" \t");
        if (!t.empty() && t.find_first_of(L"0123456789") != std::wstring::npos)
            return int(std::lround(LeadingNumber(t)));
        return def;
    };
    width = pixels(GetProfileStringW(L"Export", L"Width", L"1200"), 1200);
    height = pixels(heightText, 1200);
    margin = pixels(GetProfileStringW(L"Export", L"Margin", L"15"), 15);
}

// Resolutions without a choice of their own leave the argument unchanged, so the caller has to set
// it beforehand.
void CSettingsMgr::GetExportPPI(int& choice)
{
    switch (GetProfileIntW(L"Export", L"PPI", 150)) {
    case 300: choice = 0; break;
    case 150: choice = 1; break;
    case 75:
    case 100: choice = 2; break;
    default: break;
    }
}

void CSettingsMgr::GetPrintTextBoxSize(double& width, double& height)
{
    // These two sizes remain when the stored text is no length. A missing key reads as "7.5 in"
    // instead.
    width = 6.5;
    height = 9.0;
    double v = 0;
    // Unit kind 4 lets a bare number count as inches.
    if (ParseLengthInches(GetProfileStringW(L"TextOptimize", L"PrtBoxWidth", L"7.5 in"), 4, v))
        width = v;
    if (ParseLengthInches(GetProfileStringW(L"TextOptimize", L"PrtBoxHeight", L"7.5 in"), 4, v))
        height = v;
    width = std::max(width, 1.5);
    height = std::max(height, 1.5);
}

bool CSettingsMgr::ApplyFormsetCustomSettings(std::wstring_view formset, std::wstring_view version,
                                              std::wstring_view settingsXml, std::wstring& errorText)
{
    static constexpr std::wstring_view kSection = L"FormsetCustomSettings";
    errorText.clear();
    if (formset.empty())
        return true;
    const std::wstring appliedKey = L"VersionApplied_" + std::wstring(formset);
    // HasKey is needed besides the comparison: a missing key reads as an empty text, so an empty
    // version would otherwise seem to be applied already.
    if (HasKey(kSection, appliedKey) && GetProfileStringW(kSection, appliedKey, L"") == version)
        return true;
    if (!settingsXml.empty()) {
        XmlCursor xml;
        // Returns before the version is recorded, so the next call tries again.
        if (!xml.SetDoc(settingsXml) || !xml.IsWellFormed()) {
            errorText = GlobalUtil::FormatPlaceholders(LoadResString(5153), {L"Formset Custom Settings"});
            if (errorText.empty())
                errorText = L"Formset Custom Settings XML is invalid";
            LOG_SCOPE(Log::ERR, "CSettingsMgr::ApplyFormsetCustomSettings", errorText + L" " + xml.GetError());
            return false;
        }
        // Steps to the root element and into it, so that the loop walks over the root's children
        // named setting.
        xml.FindElem();
        xml.IntoElem();
        while (xml.FindElem(L"setting")) {
            const std::wstring name = xml.GetAttrib(L"name");
            if (!CleanKeyName(name).empty())
                WriteProfileStringW(kSection, name, xml.GetData());
        }
    }
    // Recorded last, and also when there was no XML, so that the same version is not processed
    // twice.
    WriteProfileStringW(kSection, appliedKey, version);
    return true;
}

bool CSettingsMgr::GetHideCaseWizard()
{
    // Read as text, because GetProfileIntW would store its default, and that would from then on
    // override the formset count.
    const std::wstring text = GetProfileStringW(L"FormsetCustomSettings", L"HideCaseWizard", L"");
    if (!text.empty()) {
        if (const auto v = ParseInt(GlobalUtil::ToUtf8(text)))
            return *v != 0;
    }
    std::function<int()> counter;
    {
        std::lock_guard lock(HookMutex());
        counter = FormsetCounter();
    }
    // Without a usable setting the wizard is hidden when exactly one formset is installed; with no
    // counter it is shown.
    return counter && counter() == 1;
}

int CSettingsMgr::GetSymbolIconCellWidth()
{
    return GetProfileIntW(L"Symbols", L"IconCellWidth", 62) + GetProfileIntW(L"Symbols", L"IconTextExpansion", 0);
}

namespace {

constexpr std::wstring_view kLabelSection = L"SystemForm_Label";
constexpr std::wstring_view kNarrativeHeading = L"NARRATIVE_HEADING";
constexpr std::wstring_view kNarrativeOverflow = L"NARRATIVE_HEADING_OVERFLOW";

std::wstring BuiltInLabel(std::wstring_view key)
{
    if (key == kNarrativeHeading)
        return L"Narrative:";
    if (key == kNarrativeOverflow)
        return L"Narrative (Continued):";
    return {};
}

// Tries the user's label, then for the overflow key the user's own heading, then the localized
// strings, then fallback. The user's heading comes before the localized overflow label so that
// both headings match.
std::wstring LookUpSystemFormLabel(CSettingsMgr& s, std::wstring_view key, std::wstring_view fallback)
{
    if (key.empty())
        return {};
    // Read with an empty default, so neither a missing nor an empty label is filled in and stored
    // by the lookup.
    std::wstring label = s.GetProfileStringW(kLabelSection, key, L"");
    if (!label.empty())
        return label;
    if (key == kNarrativeOverflow) {
        std::wstring heading = s.GetProfileStringW(kLabelSection, kNarrativeHeading, L"");
        if (!heading.empty())
            return GlobalUtil::TrimRight(heading, L" :") + L" (Continued):";
    }
    label = LoadLocalizedString(kLabelSection, key, L"");
    if (!label.empty())
        return label;
    return std::wstring(fallback);
}

} // namespace

std::wstring CSettingsMgr::GetSystemFormLabel(std::wstring_view key)
{
    return LookUpSystemFormLabel(*this, key, BuiltInLabel(key));
}

std::wstring CSettingsMgr::GetNarrativeHeading(bool overflow, std::wstring_view def)
{
    const std::wstring_view key = overflow ? kNarrativeOverflow : kNarrativeHeading;
    // def replaces the built-in label and nothing stronger. The view refers to a temporary string
    // that lives until the call returns, which is enough as the result is a copy.
    return LookUpSystemFormLabel(*this, key, def.empty() ? BuiltInLabel(key) : std::wstring(def));
}

// A missing value counts as set, and the read stores that 1.
bool CSettingsMgr::IsGeoCodeSchemeSet() { return GetProfileIntW(L"MapSettings", L"GeoCodeSchemeIDSet", 1) == 1; }

// An empty function removes the counter. The setting is shared by all stores of the process.
void CSettingsMgr::SetInstalledFormsetCounter(std::function<int()> counter)
{
    std::lock_guard lock(HookMutex());
    FormsetCounter() = std::move(counter);
}

void CSettingsMgr::SetUserLocaleProvider(std::function<std::wstring()> provider)
{
    std::lock_guard lock(HookMutex());
    LocaleProvider() = std::move(provider);
}
