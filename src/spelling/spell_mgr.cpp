/*
 * Decides whether a word is spelt correctly by asking several word lists and a Hunspell dictionary
 * in a fixed order, and starts them all for one language. InitEngine settles the language and the
 * folders and puts them into m_options; LoadDictionaries then takes each list's path from those
 * options. CheckWord reads the lists and fills the known-good cache, which spares later lookups of
 * the same word. Messages from the user list pass through Report, which queues them while
 * m_starting is set.
 */
#include "spelling/spell_mgr.h"

#include "core/file_util.h"
#include "core/log.h"
#include "core/text_util.h"
#include "spelling/spell_util.h"

CSpellMgr::CSpellMgr() : m_rightToLeft(SpellUtil::IsRightToLeftLanguage(GlobalUtil::GetUserLanguageCode()))
{
    m_userList.SetMessageSink([this](const std::wstring& text, uint32_t type) { Report(text, type); });
}

// Members are destroyed in reverse order of declaration, so m_queued and m_messageSink end before
// m_userList. A lambda left in the list would still reach them through this.
CSpellMgr::~CSpellMgr()
{
    // The lists save after the queue is gone: their messages are logged from here on.
    m_userList.SetMessageSink({});
}

void CSpellMgr::Report(const std::wstring& text, uint32_t type)
{
    if (m_starting)
        m_queued.emplace_back(text, type);
    else if (m_messageSink)
        m_messageSink(text, type);
    else
        LOG_SCOPE(Log::ERR, "CSpellDictionaryUser::HandleFile", text);
}

std::vector<std::pair<std::wstring, uint32_t>> CSpellMgr::TakeQueuedMessages()
{
    return std::exchange(m_queued, {});
}

void CSpellMgr::SaveChangedWordLists()
{
    for (CSpellWordList* list : {static_cast<CSpellWordList*>(&m_userList), static_cast<CSpellWordList*>(&m_customList)}) {
        if (!list->m_changed)
            continue;
        list->SaveToFile();
        list->m_changed = false;
    }
}

bool CSpellMgr::HasDictionaryForLanguage(const std::wstring& language) const
{
    if (language.empty())
        return false;
    std::vector<std::wstring> list;
    // A failed listing counts as no dictionary at all.
    if (SpellUtil::ListInstalledDictionaries(list) != 0)
        return false;
    for (const auto& path : list) {
        std::wstring name = FileUtil::GetFileName(path);
        size_t dot = name.rfind(L'.');
        if (dot != std::wstring::npos)
            name.resize(dot);
        // Compares the file name without its last extension and without regard to case, so
        // EN_US.dic serves en_US.
        if (SpellUtil::UpperCase(name) == SpellUtil::UpperCase(language))
            return true;
    }
    return false;
}

void CSpellMgr::InitEngine(const std::wstring& rootFolder, const std::wstring& programDataFolder,
                           const std::wstring& userFolder, const std::wstring& language)
{
    // Other tags keep their dash: de-CH is tried as it stands, then as de. Since en_US has no
    // dash, its fallback is empty and no plain "en" is tried.
    std::wstring working = GlobalUtil::EqualsNoCase(language, L"en-US") ? std::wstring(L"en_US") : language;
    size_t dash = working.find(L'-');
    std::wstring primary = dash == std::wstring::npos ? std::wstring() : working.substr(0, dash);
    if (!HasDictionaryForLanguage(working)) {
        LOG_SCOPE(Log::WRN, "CSpellMgr::InitEngine", L"SpellCheck not enabled for language: " + working);
        working = primary;
        // An empty fallback fails here too, so the engine stops before any folder is made or
        // option read.
        if (!HasDictionaryForLanguage(working)) {
            LOG_SCOPE(Log::WRN, "CSpellMgr::InitEngine", L"SpellCheck not enabled for language: " + working);
            return;
        }
    }
    LOG_SCOPE(Log::INF, "CSpellMgr::InitEngine", L"SpellCheck enabled for language: " + working);
    if (m_mainDictionary.IsLoaded())
        return;

    if (m_rootFolder.empty())
        m_rootFolder = !rootFolder.empty() ? rootFolder : FileUtil::GetInstallFolder();
    if (m_programDataFolder.empty())
        m_programDataFolder = !programDataFolder.empty() ? programDataFolder : FileUtil::GetCommonAppDataFolder();
    FileUtil::EnsureDir(m_programDataFolder);
    if (m_userFolder.empty())
        m_userFolder = !userFolder.empty() ? userFolder : FileUtil::GetUserAppDataFolder();
    FileUtil::EnsureDir(m_userFolder);

    // LoadOptions takes the language from the file only while none is set, and it builds and saves
    // paths from these members, so all four must be set before it runs.
    m_options.SetLanguage(SpellUtil::UpperCase(working));
    m_options.m_dictionaryRoot = m_rootFolder;
    m_options.m_userFolder = m_userFolder;
    m_options.m_optionsFilePath = FileUtil::JoinPath(m_userFolder, L"SpellCheckOptions.cfg");

    // Clears m_starting on the way out even when loading throws; otherwise later messages would
    // stay in the queue.
    struct Starting {
        bool& flag;
        explicit Starting(bool& f) : flag(f) { flag = true; }
        ~Starting() { flag = false; }
    } starting(m_starting);
    m_options.LoadOptions(m_options.m_optionsFilePath);
    LoadDictionaries();
}

void CSpellMgr::LoadDictionaries()
{
    m_mainDictionary.Initialize(m_options.GetMainDictionaryPath());

    m_userList.m_path = m_options.GetUserDictionaryPath();
    m_userList.HandleFile(true);

    m_customList.m_path = m_options.GetCustomDictionaryPath();
    m_customList.m_dictionaryRoot = m_rootFolder;
    m_customList.LoadDictionary();

    m_replaceList.m_path = m_options.GetReplaceDictionaryPath();
    m_replaceList.m_dictionaryRoot = m_rootFolder;
    m_replaceList.m_memoryOnly = false;
    m_replaceList.LoadDictionary();

    // Both hold answers given under the previous lists; a stale known-good word would hide a
    // change of dictionary.
    m_ignoreList.m_words.clear();
    m_knownGood.m_words.clear();
}

bool CSpellMgr::IsIgnoredByRules(const std::wstring& word) const
{
    bool allUpper = !word.empty();
    bool digit = false;
    bool address = false;
    for (wchar_t c : word) {
        if (c < L'A' || c > L'Z')
            allUpper = false;
        if (c >= L'0' && c <= L'9')
            digit = true;
        // One such character anywhere is enough, so "end." with its full stop counts as an
        // address.
        if (c == L':' || c == L'/' || c == L'\\' || c == L'@' || c == L'.')
            address = true;
    }
    return (m_options.GetIgnoreUppercase() && allUpper) || (m_options.GetIgnoreNumbers() && digit) ||
           (m_options.GetIgnoreAddresses() && address);
}

bool CSpellMgr::CheckWord(const std::wstring& word, std::vector<std::wstring>& list, bool wantSuggestions,
                          bool& replaced)
{
    if (word.empty())
        return true;
    if (!m_mainDictionary.IsLoaded() && !m_customList.IsLoaded())
        return true;
    const std::wstring trimmed = GlobalUtil::Trim(word);
    if (IsIgnoredByRules(word))
        return true;
    // This comes before the replacements, so a word cached while auto-replace was off stays
    // correct after it is turned on, until the cache is cleared.
    if (m_knownGood.IsLoaded() && m_knownGood.Contains(trimmed))
        return true;
    // Ignored words are not cached, so taking one off the ignore list works at once.
    if (m_ignoreList.IsLoaded() && m_ignoreList.Contains(trimmed))
        return true;
    if ((m_userList.IsLoaded() && m_userList.Contains(trimmed)) ||
        (m_customList.IsLoaded() && m_customList.Contains(trimmed))) {
        m_knownGood.m_words.insert(trimmed);
        return true;
    }
    if (m_replaceList.IsLoaded() && m_options.GetAutoReplace()) {
        std::wstring replacement = m_replaceList.GetReplacement(trimmed);
        if (!replacement.empty()) {
            list.push_back(replacement);
            // Set here but not reset on the other paths: the caller must pass it in as false.
            replaced = true;
            return false;
        }
    }
    if (m_mainDictionary.IsLoaded() && m_mainDictionary.CheckWord(trimmed)) {
        m_knownGood.m_words.insert(trimmed);
        return true;
    }
    if (wantSuggestions)
        m_mainDictionary.Suggest(trimmed, list);
    return false;
}

bool CSpellMgr::GetReplacementPairs(std::vector<std::wstring>& list) const
{
    if (!m_replaceList.IsLoaded())
        return false;
    for (const auto& [key, pair] : m_replaceList.m_pairs) {
        std::wstring text = pair.ToString();
        if (!text.empty())
            list.push_back(std::move(text));
    }
    return true;
}
