#pragma once
// CSpellMgr: the program's spelling engine. The application object owns the one
// instance; an interactive run initialises it once on the spell start-up thread (a batch
// run never does, and every word is then correct). Afterwards only the user-interface
// thread uses it. No locks.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "spelling/spell_dictionary.h"
#include "spelling/spell_options.h"
#include "spelling/spell_replace.h"

class CSpellMgr {
public:
    CSpellMgr();
    ~CSpellMgr();
    CSpellMgr(const CSpellMgr&) = delete;
    CSpellMgr& operator=(const CSpellMgr&) = delete;

    // Picks the language (en-US gives en_US; else the primary language as a fallback),
    // the folders, then loads the options and the dictionaries. Does nothing more while
    // the main dictionary is open. Throws when the main dictionary fails to open.
    void InitEngine(const std::wstring& rootFolder, const std::wstring& programDataFolder,
                    const std::wstring& userFolder, const std::wstring& language);
    bool HasDictionaryForLanguage(const std::wstring& language) const;
    // (Re)opens the main dictionary, adds the three lists' files, empties the ignore list
    // and the known-good cache.
    void LoadDictionaries();
    // True when the word is correct. A wrong word gives one replacement (appended to
    // list, replaced set) or, on request, the suggestions (replacing list).
    bool CheckWord(const std::wstring& word, std::vector<std::wstring>& list, bool wantSuggestions,
                   bool& replaced);
    // The skip options exempt the untrimmed word.
    bool IsIgnoredByRules(const std::wstring& word) const;
    // Appends "wrong=right" per pair in key order; false when the list is empty.
    bool GetReplacementPairs(std::vector<std::wstring>& list) const;

    // Where the user list's file messages go after start-up (the application's message
    // box); logged while none is set. Messages raised during InitEngine are queued: the
    // start-up thread never waits for an answer while the user-interface thread waits
    // for it.
    void SetMessageSink(SpellMessageSink sink) { m_messageSink = std::move(sink); }
    // Messages queued during start-up, in order; the queue is emptied.
    std::vector<std::pair<std::wstring, uint32_t>> TakeQueuedMessages();
    // Writes the user and custom lists marked changed and clears their marks, so that
    // their failures reach the message sink while it can still show them; the destructor
    // then writes only what changed after this.
    void SaveChangedWordLists();

    // The user's interface language is written from right to left (checked once, by the
    // constructor).
    bool IsRightToLeft() const { return m_rightToLeft; }

    const std::wstring& GetDictionaryRoot() const { return m_rootFolder; }
    const std::wstring& GetProgramDataFolder() const { return m_programDataFolder; }
    const std::wstring& GetUserFolder() const { return m_userFolder; }

    // Members the user interface works on directly.
    CSpellOptions m_options;
    CSpellDictionaryHunspell m_mainDictionary;
    CSpellDictionaryUser m_userList;
    CSpellDictionaryCustom m_customList;
    CSpellDictionaryReplace m_replaceList;
    CSpellDictionaryTransient m_ignoreList;
    CSpellDictionaryTransient m_knownGood;

private:
    void Report(const std::wstring& text, uint32_t type);

    std::wstring m_rootFolder;
    std::wstring m_programDataFolder;
    std::wstring m_userFolder;
    bool m_starting = false;
    bool m_rightToLeft = false;
    SpellMessageSink m_messageSink;
    std::vector<std::pair<std::wstring, uint32_t>> m_queued;
};
