/*
 * Maps misspellings to their corrections, answers lookups and moves the map to and from its file.
 * Keys are SpellUtil::UpperCase of the wrong word, so lookups and removals fold their argument the
 * same way. Loading runs from LoadDictionary through HandleFile and LoadFromBytes to Serialize,
 * with AddTextLines as the fallback for text. Edits set m_changed, SaveToFile clears it, and the
 * destructor saves what is still pending.
 */
#include "spelling/spell_replace.h"

#include "core/log.h"
#include "core/text_util.h"
#include "platform/archive/archive.h"
#include "platform/win32/unicode.h"

IMPLEMENT_SERIAL(CSpellWordPair, CObject, VERSIONABLE_SCHEMA | 100)
IMPLEMENT_SERIAL(CSpellDictionaryReplace, CObject, VERSIONABLE_SCHEMA | 100)

// ---- word pair --------------------------------------------------------------------------

std::wstring CSpellWordPair::ToString() const
{
    if (m_wrong.empty() || m_right.empty())
        return {};
    return m_wrong + L"=" + m_right;
}

void CSpellWordPair::FromString(std::wstring_view text)
{
    // The first "=" splits, so "a=b=c" gives "a" and "b=c". With no "=", or one at either end of
    // the text, both words are emptied.
    size_t eq = text.find(L'=');
    if (eq == std::wstring_view::npos || eq == 0 || eq + 1 == text.size()) {
        m_wrong.clear();
        m_right.clear();
    } else {
        m_wrong = std::wstring(text.substr(0, eq));
        m_right = std::wstring(text.substr(eq + 1));
    }
    Normalize();
}

void CSpellWordPair::Normalize()
{
    m_wrong = GlobalUtil::Trim(m_wrong);
    m_right = GlobalUtil::Trim(m_right);
    // Runs after the trimming, so "the = the" is emptied too. Afterwards the pair is either
    // complete or wholly empty.
    if (m_wrong.empty() || m_right.empty() || m_wrong == m_right) {
        m_wrong.clear();
        m_right.clear();
    }
}

void CSpellWordPair::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar.WriteString(ToString());
    else
        FromString(ar.ReadString());
}

// ---- replacement list ---------------------------------------------------------------------

CSpellDictionaryReplace::~CSpellDictionaryReplace()
{
    if (m_changed)
        SaveToFile();
}

bool CSpellDictionaryReplace::CheckWord(const std::wstring& word) const
{
    // An empty list accepts every word, so a list that was never loaded rejects nothing.
    return m_pairs.empty() || m_pairs.count(SpellUtil::UpperCase(word)) != 0;
}

std::wstring CSpellDictionaryReplace::GetReplacement(const std::wstring& word) const
{
    std::wstring result;
    if (m_pairs.empty())
        return result;
    auto it = m_pairs.find(SpellUtil::UpperCase(word));
    if (it != m_pairs.end())
        result = it->second.m_right;
    // Carries over one capital, within A to Z: "Teh" and "TEH" both find "the" under "TEH" and
    // return "The". A correction that starts with an accented letter comes back as stored.
    if (!word.empty() && word[0] >= L'A' && word[0] <= L'Z' && !result.empty() && result[0] >= L'a' &&
        result[0] <= L'z')
        result[0] = wchar_t(result[0] - L'a' + L'A');
    return result;
}

void CSpellDictionaryReplace::AddPair(const CSpellWordPair& pair)
{
    // emplace leaves a present key alone: after "teh=the", adding "Teh=ten" changes nothing under
    // "TEH". To change a correction, remove the old pair first.
    m_pairs.emplace(SpellUtil::UpperCase(pair.m_wrong), pair);
    m_changed = true;
}

void CSpellDictionaryReplace::RemovePair(const std::wstring& word)
{
    if (m_pairs.erase(SpellUtil::UpperCase(GlobalUtil::Trim(word))))
        m_changed = true;
}

void CSpellDictionaryReplace::Clear()
{
    m_pairs.clear();
    m_changed = true;
}

void CSpellDictionaryReplace::SetPairs(std::wstring_view text)
{
    Clear();
    for (const auto& piece : GlobalUtil::TokenizeToVector(text, L"\n")) {
        CSpellWordPair pair;
        pair.FromString(piece);
        AddPair(pair);
    }
    SaveToFile();
}

void CSpellDictionaryReplace::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(m_pairs.size());
        for (auto& [key, pair] : m_pairs)
            ar.WriteString(pair.ToString());
        return;
    }
    // Pairs join those already in m_pairs, and existing keys win. A zero or negative count reads
    // none. Bypassing AddPair keeps a plain load from setting m_changed.
    int32_t count = ar.ReadValue<int32_t>();
    for (int32_t i = 0; i < count; ++i) {
        CSpellWordPair pair;
        pair.Serialize(ar);
        m_pairs.emplace(SpellUtil::UpperCase(pair.m_wrong), pair);
    }
}

void CSpellDictionaryReplace::AddTextLines(std::string_view bytes)
{
    std::wstring text = GlobalUtil::IsValidUtf8(bytes) ? Unicode::FromUtf8(bytes) : Unicode::FromWindows1252(bytes);
    size_t start = 0;
    while (start < text.size()) {
        // In "teh=the\r\nadn=and" the first newline is at 8; dropping the "\r" leaves seven
        // characters, and start becomes 9. The last line has no newline and ends at the size, 16.
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == L'\r')
            line.remove_suffix(1);
        if (!line.empty()) {
            CSpellWordPair pair;
            pair.FromString(line);
            AddPair(pair);
        }
        start = end + 1;
    }
}

bool CSpellDictionaryReplace::LoadFromBytes(std::string_view bytes)
{
    // A file with no NUL byte is the text form: read as an archive, its bytes give pieces
    // of several lines as pairs, or a count below 1 with the text left unread. It keeps
    // none of them. A damaged archive keeps the pairs read before the damage.
    const bool text = bytes.find('\0') == std::string_view::npos;
    // Serialize may have added pairs by the time it throws, so the old map is kept to go back to.
    // A stored count from 0 to 16777215 has a zero high byte, which is why an archive contains a
    // NUL.
    const PairMap before = m_pairs;
    try {
        CArchive ar(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        Serialize(ar);
        if (!text || ar.BytesLeft() == 0)
            return true;
    } catch (const ArchiveException&) {
    }
    LOG_SCOPE(Log::EXC, "CSpellDictionaryReplace::HandleFile",
              L"Exception thrown while reading dictionary - attempting conversion");
    if (text)
        m_pairs = before;
    AddTextLines(bytes);
    return false;
}

void CSpellDictionaryReplace::ConvertFromText()
{
    std::string bytes;
    int cause = 0;
    if (SpellUtil::ReadFileBytes(m_path, bytes, cause, SpellUtil::Share::Exclusive))
        AddTextLines(bytes);
    SaveToFile();
}

bool CSpellDictionaryReplace::HandleFile(bool loading)
{
    int cause = 0;
    if (loading) {
        std::string bytes;
        if (!SpellUtil::ReadFileBytes(m_path, bytes, cause, SpellUtil::Share::DenyWrite)) {
            if (cause != SpellUtil::kFileNotFound)
                LOG_SCOPE(Log::ERR, "CSpellDictionaryReplace::HandleFile",
                          GlobalUtil::FormatPlaceholders(L"Could not open Replace dictionary file %1.\nReason: %2",
                                                         {m_path, SpellUtil::GetFileErrorText(cause)}));
            return false;
        }
        // ReadFileBytes has already closed the file and so dropped its shared lock. Were it still
        // held, the exclusive lock SaveToFile asks for would be refused, even within this process.
        if (!LoadFromBytes(bytes))
            SaveToFile();  // rewrite the converted list in the binary form
        return true;
    }
    CArchive ar;
    Serialize(ar);
    std::span<const uint8_t> out = ar.GetStoredBytes();
    if (!SpellUtil::WriteFileBytes(m_path, std::string_view(reinterpret_cast<const char*>(out.data()), out.size()),
                                   cause, SpellUtil::Share::Exclusive)) {
        LOG_SCOPE(Log::ERR, "CSpellDictionaryReplace::HandleFile",
                  GlobalUtil::FormatPlaceholders(L"Could not open Replace dictionary file %1.\nReason: %2",
                                                 {m_path, SpellUtil::GetFileErrorText(cause)}));
        return false;
    }
    return true;
}

void CSpellDictionaryReplace::SaveToFile()
{
    // A memory-only list writes nothing but still clears the flag, so its destructor has no work
    // to do.
    if (!m_memoryOnly)
        HandleFile(false);
    m_changed = false;
}

void CSpellDictionaryReplace::LoadDictionary()
{
    if (m_memoryOnly)
        return;
    // When seeding reports false, the current list is written out to give the load below a file to
    // open.
    if (!SeedDefaultSpellFile(m_dictionaryRoot, m_path, "CSpellDictionaryReplace::LoadDictionary"))
        SaveToFile();
    HandleFile(true);
}
