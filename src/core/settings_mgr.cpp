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
#include "core/log.h"
#include "core/res_string.h"
#include "core/settings_tree.h"
#include "core/text_util.h"

namespace fs = std::filesystem;
using boost::property_tree::ptree;

namespace {

constexpr uint32_t kSettingsPathMissing = 41114;

std::mutex& HookMutex()
{
    static std::mutex m;
    return m;
}

std::function<int()>& FormsetCounter()
{
    static std::function<int()> f;
    return f;
}

std::function<std::wstring()>& LocaleProvider()
{
    static std::function<std::wstring()> f;
    return f;
}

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

// Child of t named name (without regard to ASCII case), first one wins.
ptree* FindChild(ptree& t, std::string_view name)
{
    for (auto& [key, child] : t)
        if (EqualsAsciiNoCase(key, name))
            return &child;
    return nullptr;
}

const ptree* FindChild(const ptree& t, std::string_view name)
{
    return FindChild(const_cast<ptree&>(t), name);
}

std::string LowerAscii(std::string_view s)
{
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// Sections and keys of a tree by their names without regard to ASCII case (the first
// of equal names wins), so that reading and merging stay linear in the number of keys.
class TreeIndex {
public:
    void Clear()
    {
        m_sections.clear();
        m_keys.clear();
    }
    void Build(ptree& tree)
    {
        Clear();
        for (auto& [name, section] : tree) {
            const std::string lname = LowerAscii(name);
            m_sections.emplace(lname, &section);
            for (auto& [key, value] : section)
                m_keys.emplace(KeyOf(lname, key), &value);
        }
    }
    ptree* Section(std::string_view name) const
    {
        const auto it = m_sections.find(LowerAscii(name));
        return it == m_sections.end() ? nullptr : it->second;
    }
    ptree* Key(std::string_view section, std::string_view key) const
    {
        const auto it = m_keys.find(KeyOf(LowerAscii(section), key));
        return it == m_keys.end() ? nullptr : it->second;
    }
    // The section named name, added at the end (or, for the nameless one, the front).
    ptree& AddSection(ptree& tree, const std::string& name)
    {
        if (ptree* s = Section(name))
            return *s;
        ptree& s = name.empty() ? tree.push_front({name, ptree()})->second : tree.push_back({name, ptree()})->second;
        m_sections.emplace(LowerAscii(name), &s);
        return s;
    }
    // Sets section.key to value; false (nothing changed) when the key exists and keep.
    bool Put(ptree& tree, const std::string& section, const std::string& key, const std::string& value, bool keep)
    {
        if (ptree* k = Key(section, key)) {
            if (keep)
                return false;
            k->put_value(value);
            return true;
        }
        ptree& s = AddSection(tree, section);
        ptree& k = s.push_back({key, ptree(value)})->second;
        m_keys.emplace(KeyOf(LowerAscii(section), key), &k);
        return true;
    }

private:
    static std::string KeyOf(const std::string& lowerSection, std::string_view key)
    {
        std::string out = lowerSection;
        out += '\0';
        out += LowerAscii(key);
        return out;
    }
    std::unordered_map<std::string, ptree*> m_sections;
    std::unordered_map<std::string, ptree*> m_keys;
};

std::string Trim(std::string_view s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

// Parses INI text into tree: sections as top-level children holding their keys; keys
// before the first section go into a section with an empty name. Duplicate sections merge; of
// duplicate keys the first wins. False with errorText for a line that is neither blank,
// a comment (";" or "#"), a section nor "key=value".
bool ParseIni(std::string_view text, ptree& tree, std::string& errorText)
{
    tree.clear();
    TreeIndex index;
    std::string section;
    bool inSection = false;
    size_t pos = 0;
    int lineNo = 0;
    int duplicates = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line = Trim(text.substr(pos, end - pos));
        // Byte-order marks at a line's start (a file joined to another, an editor's own
        // mark) are not text: a name beginning with one would, written first in a file,
        // be taken for the file's mark.
        while (line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line = Trim(std::string_view(line).substr(3));
        pos = end + 1;
        ++lineNo;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']') {
                errorText = "line " + std::to_string(lineNo) + ": unmatched '['";
                return false;
            }
            const std::string name = Trim(std::string_view(line).substr(1, line.size() - 2));
            index.AddSection(tree, name);
            section = name;
            inSection = true;
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) {
            errorText = "line " + std::to_string(lineNo) + ": key/value separator expected";
            return false;
        }
        const std::string key = Trim(std::string_view(line).substr(0, eq));
        const std::string value = Trim(std::string_view(line).substr(eq + 1));
        if (key.empty()) {
            errorText = "line " + std::to_string(lineNo) + ": empty key name";
            return false;
        }
        if (!inSection) {
            section.clear();
            inSection = true;
        }
        // Keys of a repeated section go to its first occurrence, under its first name.
        if (!index.Put(tree, section, key, value, true))
            ++duplicates;
    }
    if (duplicates > 0)
        LOG_WRN(L"Settings text holds " + std::to_wstring(duplicates) + L" repeated keys; the first of each is used");
    return true;
}

std::string OneLine(std::string s)
{
    for (auto& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return s;
}

std::string FormatIni(const ptree& tree)
{
    std::string out;
    if (const ptree* head = FindChild(tree, ""))
        for (const auto& [key, value] : *head)
            out += OneLine(key) + "=" + OneLine(value.data()) + "\n";
    bool first = out.empty();
    for (const auto& [name, section] : tree) {
        if (name.empty())
            continue;
        if (!first)
            out += "\n";
        first = false;
        out += "[" + OneLine(name) + "]\n";
        for (const auto& [key, value] : section)
            out += OneLine(key) + "=" + OneLine(value.data()) + "\n";
    }
    return out;
}

// Bytes of an INI file as UTF-8 text (UTF-16LE with its mark, UTF-8, else Windows-1252).
std::string DecodeIniBytes(const std::string& bytes)
{
    std::string text;
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
        text = GlobalUtil::ToUtf8(GlobalUtil::FromUtf16LEBytes(std::string_view(bytes).substr(2)));
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        // Marked UTF-8 with broken sequences: U+FFFD in their place, so that the tree
        // never holds bytes a written file would read back differently.
        const std::string_view rest = std::string_view(bytes).substr(3);
        text = GlobalUtil::IsValidUtf8(rest) ? std::string(rest) : GlobalUtil::ToUtf8(GlobalUtil::FromUtf8(rest));
    } else if (GlobalUtil::IsValidUtf8(bytes)) {
        text = bytes;
    } else {
        text = GlobalUtil::ToUtf8(GlobalUtil::FromWindows1252(bytes));
    }
    return text;
}

fs::path ToPath(const std::wstring& path) { return fs::path(GlobalUtil::ToUtf8(FileUtil::NormalizePath(path))); }

bool SameFile(const std::wstring& a, const std::wstring& b)
{
    if (a.empty() || b.empty())
        return false;
    std::error_code ec;
    const fs::path pa = ToPath(a), pb = ToPath(b);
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
    if (i >= t.size())
        return std::nullopt;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            return std::nullopt;
        v = v * 10 + (t[i] - '0');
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
    const double v = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(v))
        return 0.0;
    return v;
}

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

struct CSettingsMgr::Impl {
    mutable std::shared_mutex mutex;
    ptree tree;
    TreeIndex index;  // of tree; rebuilt whenever tree is replaced
    std::wstring homePath;  // file the store was first loaded from
    std::atomic<CSettingsMgr*> fallback{nullptr};

    // Value of section.key in this store only.
    std::optional<std::string> Lookup(const std::string& section, const std::string& key) const
    {
        std::shared_lock lock(mutex);
        const ptree* k = index.Key(section, key);
        if (!k)
            return std::nullopt;
        return k->data();
    }

    // Value in this store, else in the fallback chain.
    std::optional<std::string> LookupThrough(const std::string& section, const std::string& key) const
    {
        if (auto v = Lookup(section, key))
            return v;
        if (CSettingsMgr* f = fallback.load())
            return f->m_impl->LookupThrough(section, key);
        return std::nullopt;
    }

    // Caller holds the writer lock.
    void PutLocked(const std::string& section, const std::string& key, const std::string& value)
    {
        index.Put(tree, section, key, value, false);
    }

    // Caller holds the writer lock.
    void ReplaceLocked(ptree&& replacement)
    {
        tree = std::move(replacement);
        index.Build(tree);
    }

    void Put(const std::string& section, const std::string& key, const std::string& value)
    {
        std::unique_lock lock(mutex);
        PutLocked(section, key, value);
    }
};

CSettingsMgr::CSettingsMgr() : m_impl(std::make_unique<Impl>()) { InitWorldUnits(); }

CSettingsMgr::~CSettingsMgr() = default;

void CSettingsMgr::SetFallback(CSettingsMgr* fallback)
{
    if (fallback == this)
        fallback = nullptr;
    m_impl->fallback = fallback;
}

std::wstring CSettingsMgr::CleanKeyName(std::wstring_view text)
{
    std::wstring out = GlobalUtil::ReplaceAll(text, L".zkvt", L"");
    out = GlobalUtil::RemoveChar(out, L' ');
    std::replace(out.begin(), out.end(), L'.', L'_');
    return out;
}

namespace {
std::string CleanUtf8(std::wstring_view text) { return GlobalUtil::ToUtf8(CSettingsMgr::CleanKeyName(text)); }
} // namespace

std::wstring CSettingsMgr::GetProfileStringW(std::wstring_view section, std::wstring_view key, std::wstring_view def)
{
    const std::string s = CleanUtf8(section), k = CleanUtf8(key);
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

bool CSettingsMgr::HasKey(std::wstring_view section, std::wstring_view key) const
{
    return m_impl->Lookup(CleanUtf8(section), CleanUtf8(key)).has_value();
}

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
        return fail(text.empty() ? L"Error: A settings filepath must be provided" : text);
    }
    std::string bytes;
    std::wstring reason;
    if (!FileUtil::ReadSmallFile(path, bytes, reason))
        return fail(L"Unable to open file: " + path + L" (" + reason + L")");
    ptree parsed;
    std::string error;
    if (!ParseIni(DecodeIniBytes(bytes), parsed, error))
        return fail(L"Unable to parse settings file: " + path + L" (" + GlobalUtil::FromUtf8(error) + L")");
    std::unique_lock lock(m_impl->mutex);
    m_impl->ReplaceLocked(std::move(parsed));
    if (m_impl->homePath.empty())
        m_impl->homePath = path;
    return true;
}

bool CSettingsMgr::ImportPropertyTree(const std::wstring& path, std::wstring& errorText)
{
    return LoadPropertyTree(path, &errorText);
}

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
    std::string text;
    {
        std::unique_lock lock(m_impl->mutex);
        if (SameFile(path, m_impl->homePath)) {
            // Keep values that reached the file by other means (e.g. the profile writer).
            std::string bytes;
            std::wstring reason;
            if (FileUtil::ReadSmallFile(path, bytes, reason)) {
                ptree disk;
                std::string error;
                if (ParseIni(DecodeIniBytes(bytes), disk, error)) {
                    for (const auto& [name, section] : disk)
                        for (const auto& [key, value] : section)
                            m_impl->index.Put(m_impl->tree, name, key, value.data(), true);
                }
            }
        }
        text = FormatIni(m_impl->tree);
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

CSettingsTreePtr CSettingsMgr::ClonePropertyTree() const
{
    std::shared_lock lock(m_impl->mutex);
    if (m_impl->tree.empty())
        return nullptr;
    auto copy = std::make_shared<CSettingsTree>();
    copy->tree = m_impl->tree;
    return copy;
}

void CSettingsMgr::SetPropertyTree(const CSettingsTreePtr& tree)
{
    std::unique_lock lock(m_impl->mutex);
    m_impl->ReplaceLocked(tree ? ptree(tree->tree) : ptree());
}

void CSettingsMgr::InitMeasurementSystem()
{
    if (m_impl->LookupThrough("User", "MeasurementSystem"))
        return;
    const auto unitType = m_impl->LookupThrough("WorldSettings", "UnitType");
    if (!unitType)
        return;
    const auto kind = ParseInt(*unitType);
    if (!kind)
        return;
    WriteProfileInt(L"User", L"MeasurementSystem", (*kind == 3 || *kind == 5) ? 1 : 0);
}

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

bool CSettingsMgr::ParseLengthInches(std::wstring_view input, int defaultUnitKind, double& inches) const
{
    inches = 0;
    const std::wstring text = GlobalUtil::Trim(input, L" \t");
    if (text.empty() || text.find_first_of(L"0123456789") == std::wstring::npos)
        return false;
    const bool nonZeroDigit = text.find_first_of(L"123456789") != std::wstring::npos;
    const std::wstring upper = GlobalUtil::ToUpper(text);

    // Earliest unit word at or after from; ties go to the first in table order.
    auto findUnit = [&](size_t from, size_t& at, size_t& len, int& kind) {
        at = std::wstring::npos;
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
        if (text.size() >= c + 2 && findUnit(c, at2, len2, kind2) && at2 > c && MetersPerUnit(unit) > 0)
            value += LeadingNumber(text.substr(c, at2 - c)) * (MetersPerUnit(kind2) / MetersPerUnit(unit));
    }
    if (value == 0 && nonZeroDigit)
        return false;
    if (MetersPerUnit(unit) <= 0)
        return false;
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
        provider = LocaleProvider();
    }
    const std::wstring locale = provider ? provider() : GlobalUtil::GetUserLocaleName();
    const int system = GetProfileIntW(L"User", L"MeasurementSystem", GlobalUtil::EqualsNoCase(locale, L"en-US") ? 0 : 1);
    if (system == 1) {
        switch (GetProfileIntW(L"WorldSettings", L"UomMetricLinear", 0)) {
        case 0: return L"meters";
        case 1: return L"metersAndHundredths";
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
    const int resolution = ppi > 0 ? ppi : 150;
    const std::wstring heightText = GetProfileStringW(L"Export", L"Height", L"");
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
    width = 6.5;
    height = 9.0;
    double v = 0;
    if (ParseLengthInches(GetProfileStringW(L"TextOptimize", L"PrtBoxWidth", L"7.5 in"), 4, v))
        width = v;
    if (ParseLengthInches(GetProfileStringW(L"TextOptimize", L"PrtBoxHeight", L"7.5 in"), 4, v))
        height = v;
    width = std::max(width, 1.5);
    height = std::max(height, 1.5);
}

bool CSettingsMgr::GetHideCaseWizard()
{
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

std::wstring LookUpSystemFormLabel(CSettingsMgr& s, std::wstring_view key, std::wstring_view fallback)
{
    if (key.empty())
        return {};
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
    return LookUpSystemFormLabel(*this, key, def.empty() ? BuiltInLabel(key) : std::wstring(def));
}

bool CSettingsMgr::IsGeoCodeSchemeSet() { return GetProfileIntW(L"MapSettings", L"GeoCodeSchemeIDSet", 1) == 1; }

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
