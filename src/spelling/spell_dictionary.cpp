/*
 * Checks words and offers corrections through a Hunspell engine, and keeps word lists that are
 * loaded from and saved to archive files. A main dictionary is opened in one step that finds the
 * two files, vets their counts, builds the engine and sets up a converter if the files are not in
 * UTF-8; after that each word goes wide string, UTF-8, dictionary encoding, engine, and
 * suggestions come back the other way. The word lists share one base that does the reading and
 * writing, while the derived lists decide how a file error is reported. A custom list is first
 * seeded from a default file, then loaded.
 */
#include "spelling/spell_dictionary.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <hunspell/hunspell.hxx>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/file_util.h"
#include "core/log.h"
#include "core/text_util.h"
#include "platform/archive/archive.h"
#include "platform/win32/unicode.h"

// ---- main dictionary ----------------------------------------------------------------

// iconv descriptors between UTF-8 and a dictionary's 8-bit encoding.
struct CSpellDictionaryHunspell::Converter {
    // iconv_open returns this same value on failure, so the destructor can tell open descriptors
    // from unopened or failed ones and a half-built converter is released properly.
    iconv_t toDict = iconv_t(-1);
    iconv_t fromDict = iconv_t(-1);
    ~Converter()
    {
        if (toDict != iconv_t(-1))
            ::iconv_close(toDict);
        if (fromDict != iconv_t(-1))
            ::iconv_close(fromDict);
    }
    // Converts all of `in`, or returns false at the first byte sequence that is invalid,
    // incomplete or has no counterpart, leaving in `out` what was converted before it. The two
    // strings must be different objects, as `out` is cleared first. The descriptor carries state
    // from call to call, so it is reset at the start and must not be used by two threads at once.
    static bool Run(iconv_t cd, const std::string& in, std::string& out)
    {
        out.clear();
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // iconv takes a non-const pointer but does not write to the input.
        char* src = const_cast<char*>(in.data());
        size_t left = in.size();
        char buf[256];
        while (left > 0) {
            char* dst = buf;
            size_t room = sizeof(buf);
            size_t r = ::iconv(cd, &src, &left, &dst, &room);
            out.append(buf, size_t(dst - buf));
            // E2BIG only means that `buf` is full: src and left have already moved on, so the next
            // round continues with the rest of a long text.
            if (r == size_t(-1) && errno != E2BIG)
                return false;
        }
        return true;
    }
};

namespace {

// The engine sizes its tables from counts in the files before it reads what follows
// them: the word count on the first line of the word file, and the entry counts of the
// affix file's tables. Counts that the file cannot hold are refused here, so a few
// damaged bytes never make it reserve gigabytes. Empty when the files are sound.
std::string CheckSpellEngineCounts(const std::wstring& affPath, const std::wstring& dicPath)
{
    std::string aff, dic;
    std::wstring reason;
    if (!FileUtil::ReadSmallFile(affPath, aff, reason))
        return "affix file " + Unicode::ToUtf8(affPath) + " " + Unicode::ToUtf8(reason);
    if (!FileUtil::ReadSmallFile(dicPath, dic, reason))
        return "word file " + Unicode::ToUtf8(dicPath) + " " + Unicode::ToUtf8(reason);
    // Read as the engine reads a count: spaces, a sign, then digits.
    auto leadingCount = [](std::string_view text) {
        size_t i = 0;
        while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
            ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';
        unsigned long long n = 0;
        // The cap keeps a long run of digits from wrapping round to a small count: at 2^40 another
        // digit gives about 1.1e13, far below the 64-bit limit, and is cut back to 2^40.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            n = std::min<unsigned long long>(n * 10 + unsigned(text[i] - '0'), 1ULL << 40);
        return negative ? 0ULL : n;
    };
    // A word takes at least a character and a line end.
    if (leadingCount(dic) > dic.size() / 2 + 1)
        return "word file " + Unicode::ToUtf8(dicPath) + " claims more words than it holds";

    // Every table entry of the affix file takes a line of its own. The engine knows a
    // table by the start of its line's first field, so "REPX 9" is a REP table too.
    const size_t lines = size_t(std::count(aff.begin(), aff.end(), '\n')) + 1;
    // Matched as prefixes, so a short name such as AF also takes in every longer keyword that
    // begins with it.
    static constexpr std::string_view kTables[] = {"REP",   "MAP", "PHONE", "ICONV", "OCONV", "BREAK",
                                                   "CHECKCOMPOUNDPATTERN", "COMPOUNDRULE", "AF", "AM"};
    auto isTable = [](std::string_view keyword) {
        return std::any_of(std::begin(kTables), std::end(kTables),
                           [&](std::string_view t) { return keyword.substr(0, t.size()) == t; });
    };
    size_t at = 0;
    size_t affixEntriesLeft = 0;  // lines that the last affix header takes as its entries
    while (at < aff.size()) {
        size_t end = aff.find('\n', at);
        if (end == std::string::npos)
            end = aff.size();
        std::vector<std::string_view> fields;
        std::string_view line(aff.data() + at, end - at);
        // Five fields are enough, since the count is the second field of a table line and the
        // fourth of an affix header.
        for (size_t i = 0; i < line.size() && fields.size() < 5;) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
                ++i;
            size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r')
                ++j;
            if (j > i)
                fields.push_back(line.substr(i, j - i));
            i = j;
        }
        // Moved on before the checks below, so that each `continue` still goes to the next line.
        at = end + 1;
        // Entry lines look like headers but hold no count. After "SFX A Y 2" the next two lines
        // are skipped; otherwise an entry "SFX A 0 900 ." would be taken for a header announcing
        // 900 entries. A blank line uses up an entry too.
        if (affixEntriesLeft > 0) {
            --affixEntriesLeft;
            continue;
        }
        if (fields.empty())
            continue;
        std::string_view count;
        const bool affixHeader = fields[0].substr(0, 3) == "PFX" || fields[0].substr(0, 3) == "SFX";
        if (affixHeader && fields.size() >= 4)
            count = fields[3];
        else if (!affixHeader && fields.size() >= 2 && isTable(fields[0]))
            count = fields[1];
        if (count.empty())
            continue;
        // "SFX A Y 12" gives 12 from its fourth field and "REP 12" gives 12 from its second. The
        // limit is the line count of the whole file, not of the lines that remain.
        const unsigned long long n = leadingCount(count);
        if (n > lines)
            return "affix file " + Unicode::ToUtf8(affPath) + " announces a table of " + std::string(fields[0]) +
                   " longer than the file";
        if (affixHeader)
            affixEntriesLeft = size_t(n);
    }
    return {};
}

} // namespace

// Constructor and destructor are defined here because Converter is a complete type only in this
// file, and destroying what m_converter holds needs that.
CSpellDictionaryHunspell::CSpellDictionaryHunspell() = default;
CSpellDictionaryHunspell::~CSpellDictionaryHunspell() = default;

// Loads the dictionary for `path`, replacing the one loaded before; an empty path changes nothing.
// On failure the reason is logged and the exception passed on, and the object is left without an
// engine, with m_path naming the dictionary that failed and m_resolvedPath empty.
void CSpellDictionaryHunspell::Initialize(const std::wstring& path)
{
    if (path.empty())
        return;
    m_path = path;
    try {
        m_engine.reset();
        m_converter.reset();
        m_resolvedPath.clear();
        // The engine opens missing files without complaint and then rejects every word.
        std::wstring aff;
        std::wstring dic = SpellUtil::ResolveDictionaryPath(path, &aff);
        if (dic.empty())
            throw std::runtime_error("no dictionary and affix file for " + Unicode::ToUtf8(path));
        // Has to come before the engine is constructed, because the constructor already reads both
        // files and reserves by their counts.
        if (std::string damage = CheckSpellEngineCounts(aff, dic); !damage.empty())
            throw std::runtime_error(damage);
        auto engine = std::make_unique<Hunspell>(Unicode::ToUtf8(aff).c_str(), Unicode::ToUtf8(dic).c_str());
        std::string encoding = engine->get_dict_encoding();
        std::unique_ptr<Converter> converter;
        // No converter means that the engine takes and returns UTF-8 as it is.
        if (!GlobalUtil::EqualsNoCase(Unicode::FromUtf8(encoding), L"UTF-8")) {
            std::string name = encoding;
            // Hunspell's name "microsoft-cp1251" becomes "cp1251", which iconv knows; the prefix
            // is 10 characters long.
            if (name.rfind("microsoft-", 0) == 0)
                name = name.substr(10);
            converter = std::make_unique<Converter>();
            converter->toDict = ::iconv_open(name.c_str(), "UTF-8");
            converter->fromDict = ::iconv_open("UTF-8", name.c_str());
            // Both directions are needed: one for the words to check, the other for suggestions.
            // If just one opened, the local converter closes it as the exception leaves.
            if (converter->toDict == iconv_t(-1) || converter->fromDict == iconv_t(-1))
                throw std::runtime_error("unknown dictionary encoding " + encoding);
        }
        // The members are set only now that nothing is left to check, so an engine is never kept
        // without the converter it needs.
        m_engine = std::move(engine);
        m_converter = std::move(converter);
        m_resolvedPath = dic;
    } catch (const std::exception& e) {
        m_engine.reset();
        m_converter.reset();
        LOG_SCOPE(Log::EXC, "CSpellDictionaryHunspell::Initialize", L"FAILURE loading Hunspell dictionary");
        LOG_SCOPE(Log::EXC, "CSpellDictionaryHunspell::Initialize", Unicode::FromUtf8(e.what()));
        throw;
    }
}

bool CSpellDictionaryHunspell::Encode(const std::wstring& word, std::string& out) const
{
    out = Unicode::ToUtf8(word);
    if (!m_converter)
        return true;
    // Moved aside because Run clears its output before it reads its input.
    std::string utf8 = std::move(out);
    return Converter::Run(m_converter->toDict, utf8, out);
}

std::wstring CSpellDictionaryHunspell::Decode(const std::string& text) const
{
    if (!m_converter)
        return Unicode::FromUtf8(text);
    std::string utf8;
    // The result is not looked at: text that cannot be converted in full keeps the part before the
    // bad byte.
    Converter::Run(m_converter->fromDict, text, utf8);
    return Unicode::FromUtf8(utf8);
}

bool CSpellDictionaryHunspell::CheckWord(const std::wstring& word) const
{
    // Without a loaded dictionary each word passes, so a failed load does not mark a whole text as
    // misspelled.
    if (!m_engine)
        return true;
    std::string bytes;
    if (!Encode(word, bytes))
        return false;  // a character the dictionary's encoding lacks: no word of it
    return m_engine->spell(bytes);
}

// The list is emptied first, so without an engine, or for a word the encoding cannot express, the
// caller gets no suggestions rather than old ones.
void CSpellDictionaryHunspell::Suggest(const std::wstring& word, std::vector<std::wstring>& list) const
{
    list.clear();
    if (!m_engine)
        return;
    std::string bytes;
    if (!Encode(word, bytes))
        return;
    for (const std::string& s : m_engine->suggest(bytes))
        list.push_back(Decode(s));
}

// ---- word lists -----------------------------------------------------------------------

IMPLEMENT_SERIAL(CSpellDictionaryUser, CObject, VERSIONABLE_SCHEMA | 100)
IMPLEMENT_SERIAL(CSpellDictionaryCustom, CObject, VERSIONABLE_SCHEMA | 100)

CSpellWordList::~CSpellWordList() = default;

void CSpellWordList::SaveIfChanged()
{
    if (m_changed)
        SaveToFile();
}

// The format is a 32-bit count followed by that many strings. Reading adds to the words already
// held and does not clear them; a count of zero or less adds none.
void CSpellWordList::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(m_words.size());
        for (const auto& w : m_words)
            ar.WriteString(w);
        return;
    }
    int32_t count = ar.ReadValue<int32_t>();
    // Each string takes at least one byte, so the loop ends with the bytes.
    for (int32_t i = 0; i < count; ++i)
        m_words.insert(ar.ReadString());
}

void CSpellWordList::LoadFromBytes(std::string_view bytes)
{
    CArchive ar(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (ar.BytesLeft() < 4)
        return;  // empty or too short: no count
    Serialize(ar);
}

// Loads or saves the list at m_path and returns whether that worked. A missing file on loading
// returns false without a report, as a list need not exist yet; other causes go to
// ReportFileError. A file that breaks off still counts as loaded, since Serialize inserts each
// word as soon as it is read.
bool CSpellWordList::HandleFile(bool loading)
{
    int cause = 0;
    if (loading) {
        std::string bytes;
        if (!SpellUtil::ReadFileBytes(m_path, bytes, cause, SpellUtil::Share::DenyWrite)) {
            if (cause != SpellUtil::kFileNotFound)
                ReportFileError(cause);
            return false;
        }
        try {
            LoadFromBytes(bytes);
        } catch (const ArchiveException&) {
            LOG_SCOPE(Log::WRN, "CSpellWordList::HandleFile",
                      L"Word list ends early, keeping the words read: " + m_path);
        }
        return true;
    }
    // The list is stored in memory first and the file is opened only with the finished bytes at
    // hand.
    CArchive ar;
    Serialize(ar);
    std::span<const uint8_t> out = ar.GetStoredBytes();
    if (!SpellUtil::WriteFileBytes(m_path, std::string_view(reinterpret_cast<const char*>(out.data()), out.size()),
                                   cause, SpellUtil::Share::Exclusive)) {
        ReportFileError(cause);
        return false;
    }
    return true;
}

bool CSpellWordList::SaveToFile()
{
    bool ok = HandleFile(false);
    // Runs whether or not the write succeeded; the return value alone tells the caller.
    AfterSave();
    return ok;
}

// Changes only the list in memory; the file follows with SaveIfChanged or SaveToFile.
void CSpellWordList::AddWord(const std::wstring& word)
{
    m_words.insert(word);
    m_changed = true;
}

// Replaces the whole list with the lines of `text` and saves at once, even if nothing changed.
// "one\n\ntwo" gives two words, as the empty line is skipped.
void CSpellWordList::SetWords(std::wstring_view text)
{
    if (!m_words.empty()) {
        m_words.clear();
        m_changed = true;
    }
    for (const auto& piece : GlobalUtil::TokenizeToVector(text, L"\n")) {
        if (piece.empty())
            continue;
        m_words.insert(GlobalUtil::Trim(piece));
        m_changed = true;
    }
    SaveToFile();
}

void CSpellDictionaryUser::ReportFileError(int cause)
{
    std::wstring text = GlobalUtil::FormatPlaceholders(L"Could not open/create user dictionary file %1.\nReason: %2",
                                                       {m_path, SpellUtil::GetFileErrorText(cause)});
    // With a sink set, the message goes there and not to the log.
    if (m_sink)
        m_sink(text, 16 /* MB_ICONERROR */);
    else
        LOG_SCOPE(Log::ERR, "CSpellDictionaryUser::HandleFile", text);
}

void CSpellDictionaryCustom::ReportFileError(int cause)
{
    LOG_SCOPE(Log::ERR, "CSpellDictionaryCustom::HandleFile",
              GlobalUtil::FormatPlaceholders(L"Could not open/create Custom dictionary file %1.\nReason: %2",
                                             {m_path, SpellUtil::GetFileErrorText(cause)}));
}

void CSpellDictionaryCustom::SetWords(std::wstring_view text)
{
    // The base marks a change only when it drops or adds words, so setting an empty list to empty
    // text would not count. The mark must come before the base call, which already saves.
    m_changed = true;
    CSpellWordList::SetWords(text);
}

// Copies the default file of the same name from the "dic" folder under `root` when `path` does not
// exist: for "user/custom.dic" that is root/dic/custom.dic. False means only that the copy failed
// and the caller should create the file itself; true does not promise that the file exists.
bool SeedDefaultSpellFile(const std::wstring& root, const std::wstring& path, const char* scope)
{
    std::error_code ec;
    try {
        if (FileUtil::FileExists(path))
            return true;
        std::wstring source =
            FileUtil::JoinPath(FileUtil::JoinPath(root, L"dic"), FileUtil::GetFileName(path));
        // With no default to copy there is nothing to seed; a later load then finds no file and
        // leaves the list as it is.
        if (!FileUtil::IsFile(source))
            return true;
        // A file that appears after the check above is kept, and that is no error. Copy failures
        // land in `ec`, so they end in the warning below and not in the handler that rethrows.
        std::filesystem::copy_file(Unicode::ToUtf8(source), Unicode::ToUtf8(path),
                                   std::filesystem::copy_options::skip_existing, ec);
    } catch (const std::exception&) {
        LOG_SCOPE(Log::EXC, scope, L"Exception: Unable to copy default dictionary");
        throw;
    }
    if (ec) {
        LOG_SCOPE(Log::WRN, scope, L"Unable to copy default dictionary  - creating an empty dictionary at: " + path);
        return false;
    }
    return true;
}

void CSpellDictionaryCustom::LoadDictionary()
{
    // Writes the words held at this point, none in a new object, so that the load below finds a
    // valid file.
    if (!SeedDefaultSpellFile(m_dictionaryRoot, m_path, "CSpellDictionaryCustom::LoadDictionary"))
        SaveToFile();
    HandleFile(true);
}
