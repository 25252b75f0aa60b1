#pragma once
// The word sources of the spell manager: the Hunspell main dictionary, the user and
// custom word lists (files) and the transient lists (memory only).
//
// Word-list file: a little-endian 32-bit count, then that many archive strings in set
// order. Lists are ordered by UTF-16 code units; lookups are exact.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive/runtime_class.h"
#include "spelling/spell_util.h"

class CArchive;
class Hunspell;

class CSpellDictionary : public CObject {
public:
    ~CSpellDictionary() override = default;
    // The main dictionary has an engine; a list holds at least one entry.
    virtual bool IsLoaded() const = 0;
    // True when the word is accepted; a dictionary that is not loaded accepts every word.
    virtual bool CheckWord(const std::wstring& word) const = 0;
};

using SpellWordSet = std::set<std::wstring, SpellUtil::Utf16Less>;

class CSpellDictionaryHunspell : public CSpellDictionary {
public:
    CSpellDictionaryHunspell();
    ~CSpellDictionaryHunspell() override;

    // Opens the engine on the ".dic" file at path (resolved without regard to case, also
    // in the system dictionary folders) and its ".aff" file. An empty path does nothing.
    // A failure is logged, leaves no engine and throws std::runtime_error.
    void Initialize(const std::wstring& path);
    bool IsLoaded() const override { return m_engine != nullptr; }
    bool CheckWord(const std::wstring& word) const override;
    // Replaces list with the engine's suggestions.
    void Suggest(const std::wstring& word, std::vector<std::wstring>& list) const;
    const std::wstring& GetPath() const { return m_path; }
    // The file the engine was opened on.
    const std::wstring& GetResolvedPath() const { return m_resolvedPath; }

private:
    struct Converter;
    // Word to the dictionary's encoding; false when it cannot be represented.
    bool Encode(const std::wstring& word, std::string& out) const;
    std::wstring Decode(const std::string& text) const;

    std::wstring m_path;
    std::wstring m_resolvedPath;
    std::unique_ptr<Hunspell> m_engine;
    std::unique_ptr<Converter> m_converter;  // null for UTF-8 dictionaries
};

// A word list kept in memory only (ignore list, known-good cache).
class CSpellDictionaryTransient : public CSpellDictionary {
public:
    bool IsLoaded() const override { return !m_words.empty(); }
    bool CheckWord(const std::wstring& word) const override { return m_words.empty() || Contains(word); }
    bool Contains(const std::wstring& word) const { return m_words.count(word) != 0; }

    SpellWordSet m_words;
};

// Reports a message to the user (text, message-box type flags).
using SpellMessageSink = std::function<void(const std::wstring& text, uint32_t type)>;

// A word list kept in a file: the common part of the user and custom lists.
class CSpellWordList : public CSpellDictionary {
public:
    ~CSpellWordList() override;
    bool IsLoaded() const override { return !m_words.empty(); }
    bool CheckWord(const std::wstring& word) const override { return m_words.empty() || Contains(word); }
    bool Contains(const std::wstring& word) const { return m_words.count(word) != 0; }

    // Loads (adds the file's words) or stores the list at its path. A missing file when
    // loading is silent; other failures go to ReportFileError. False on failure.
    bool HandleFile(bool loading);
    bool SaveToFile();
    // Replaces the list with the trimmed non-empty lines of text, then saves.
    void SetWords(std::wstring_view text);
    // The file format; loading throws ArchiveException, keeping the words read.
    void Serialize(CArchive& ar) override;
    // Loads from file bytes (a count that cannot be read leaves the list unchanged).
    void LoadFromBytes(std::string_view bytes);

    // Word insert by the user interface: also marks the list changed.
    void AddWord(const std::wstring& word);

    std::wstring m_path;
    bool m_changed = false;
    SpellWordSet m_words;

protected:
    // Destructors of the derived classes save while their state is whole.
    void SaveIfChanged();
    virtual void ReportFileError(int cause) = 0;
    virtual void AfterSave() {}
};

// Registered serialisable (schema 100, versionable); its files hold no class record.
class CSpellDictionaryUser : public CSpellWordList {
    DECLARE_SERIAL(CSpellDictionaryUser)
public:
    ~CSpellDictionaryUser() override { SaveIfChanged(); }
    // Where "Could not open/create user dictionary file" messages go; logged when unset.
    void SetMessageSink(SpellMessageSink sink) { m_sink = std::move(sink); }

protected:
    void ReportFileError(int cause) override;

private:
    SpellMessageSink m_sink;
};

class CSpellDictionaryCustom : public CSpellWordList {
    DECLARE_SERIAL(CSpellDictionaryCustom)
public:
    ~CSpellDictionaryCustom() override { SaveIfChanged(); }
    // Copies the installation's default list when the file is missing, then loads it.
    void LoadDictionary();
    void SetWords(std::wstring_view text);

    std::wstring m_dictionaryRoot;

protected:
    void ReportFileError(int cause) override;
    void AfterSave() override { m_changed = false; }
};

// Copies root/dic/<file name of path> to path when path is missing and the default
// exists (never overwriting). False when the copy failed (logged at WRN under scope).
bool SeedDefaultSpellFile(const std::wstring& root, const std::wstring& path, const char* scope);
