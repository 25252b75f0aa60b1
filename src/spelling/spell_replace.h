#pragma once
// The replacement list: common misspellings and their corrections, keyed by the wrong
// word in upper case.
//
// File: a little-endian 32-bit count, then one archive string "wrong=right" per pair in
// key order. An older text form (one "wrong=right" a line) is converted on loading.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "spelling/spell_dictionary.h"

// Registered serialisable (schema 100, versionable); the list's files hold no class
// record.
class CSpellWordPair : public CObject {
    DECLARE_SERIAL(CSpellWordPair)
public:
    CSpellWordPair() = default;
    CSpellWordPair(std::wstring wrong, std::wstring right) : m_wrong(std::move(wrong)), m_right(std::move(right)) {}

    // "wrong=right" when both words are set, else empty.
    std::wstring ToString() const;
    // Splits at the first "=" (not the first or last character), then normalises.
    void FromString(std::wstring_view text);
    // Trims both words; empties a pair with one word missing or two equal words.
    void Normalize();
    void Serialize(CArchive& ar) override;

    bool operator==(const CSpellWordPair& o) const { return m_wrong == o.m_wrong && m_right == o.m_right; }

    std::wstring m_wrong;
    std::wstring m_right;
};

class CSpellDictionaryReplace : public CSpellDictionary {
    DECLARE_SERIAL(CSpellDictionaryReplace)
public:
    using PairMap = std::map<std::wstring, CSpellWordPair, SpellUtil::Utf16Less>;

    ~CSpellDictionaryReplace() override;

    bool IsLoaded() const override { return !m_pairs.empty(); }
    bool CheckWord(const std::wstring& word) const override;

    // Seeds the file from the installation when it is missing, then loads it.
    void LoadDictionary();
    // Loads or stores the list at its path; a file that is no archive is converted from
    // the text form and rewritten.
    bool HandleFile(bool loading);
    void SaveToFile();
    // Adds the text-form lines of the file's bytes.
    void ConvertFromText();
    // The right word for word (any case; a capital first letter carries over), or empty.
    std::wstring GetReplacement(const std::wstring& word) const;
    // Keeps an existing pair under the same key; marks the list changed either way.
    void AddPair(const CSpellWordPair& pair);
    void RemovePair(const std::wstring& word);
    void Clear();
    // Replaces the list with the pairs of the text's lines, then saves.
    void SetPairs(std::wstring_view text);
    // The file format; loading throws ArchiveException, keeping the pairs read.
    void Serialize(CArchive& ar) override;
    // Loads from file bytes: the archive form, else the text form.
    // Returns false when the text-form fallback was used.
    bool LoadFromBytes(std::string_view bytes);
    void AddTextLines(std::string_view bytes);

    std::wstring m_path;
    std::wstring m_dictionaryRoot;
    bool m_changed = false;
    bool m_memoryOnly = false;
    PairMap m_pairs;
};
