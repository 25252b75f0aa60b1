#pragma once
// CSpellOptions: the six spelling options and the language, kept in the options file
// "SpellCheckOptions.cfg", and the four dictionary paths derived from them.
//
// File: six little-endian 32-bit integers, then the language as an archive string.
#include <cstdint>
#include <string>
#include <string_view>

class CArchive;

class CSpellOptions {
public:
    // Results of loading and saving.
    static constexpr int kOk = 0;
    static constexpr int kArchiveError = 2;   // the transfer ended early
    static constexpr int kCannotOpen = 101;   // the file could not be opened or created

    CSpellOptions() = default;
    virtual ~CSpellOptions() = default;

    // Writes the options file (an empty path means the options file path).
    virtual int SaveOptions(std::wstring_view path);
    // Reads the options file (the stored language only when none is set), then derives
    // the paths and writes the file back.
    virtual int LoadOptions(std::wstring_view path);

    virtual int32_t GetAutoReplace() const { return m_autoReplace; }
    virtual int32_t GetIgnoreUppercase() const { return m_ignoreUppercase; }
    virtual int32_t GetIgnoreNumbers() const { return m_ignoreNumbers; }
    virtual int32_t GetIgnoreAddresses() const { return m_ignoreAddresses; }
    virtual int32_t GetIgnoredPersist() const { return m_ignoredPersist; }
    virtual int32_t GetCheckAfterWord() const { return m_checkAfterWord; }
    virtual std::wstring GetLanguage() const { return m_language; }
    virtual std::wstring GetMainDictionaryPath() const { return m_mainPath; }
    virtual std::wstring GetUserDictionaryPath() const { return m_userPath; }
    virtual std::wstring GetCustomDictionaryPath() const { return m_customPath; }
    virtual std::wstring GetReplaceDictionaryPath() const { return m_replacePath; }
    virtual std::wstring GetOptionsFilePath() const { return m_optionsFilePath; }

    virtual void SetAutoReplace(int32_t v) { m_autoReplace = v; }
    virtual void SetIgnoreUppercase(int32_t v) { m_ignoreUppercase = v; }
    virtual void SetIgnoreNumbers(int32_t v) { m_ignoreNumbers = v; }
    virtual void SetIgnoreAddresses(int32_t v) { m_ignoreAddresses = v; }
    virtual void SetIgnoredPersist(int32_t v) { m_ignoredPersist = v; }
    virtual void SetCheckAfterWord(int32_t v) { m_checkAfterWord = v; }
    virtual void SetLanguage(const std::wstring& text) { m_language = text; }
    virtual void SetMainDictionaryPath(const std::wstring& text) { m_mainPath = text; }
    virtual void SetUserDictionaryPath(const std::wstring& text) { m_userPath = text; }
    virtual void SetCustomDictionaryPath(const std::wstring& text) { m_customPath = text; }
    virtual void SetReplaceDictionaryPath(const std::wstring& text) { m_replacePath = text; }
    // Derives the four paths from the language and the folders, then saves.
    virtual void UpdateDictionaryPaths();

    // Written by the spell manager at initialisation.
    std::wstring m_dictionaryRoot;
    std::wstring m_userFolder;
    std::wstring m_optionsFilePath;

    // Reads the options (and the language when wantLanguage) from an archive; throws
    // ArchiveException, keeping what was read.
    void ReadFrom(CArchive& ar, bool wantLanguage);

private:
    int32_t m_autoReplace = 1;
    int32_t m_ignoreUppercase = 1;
    int32_t m_ignoreNumbers = 1;
    int32_t m_ignoreAddresses = 1;
    int32_t m_ignoredPersist = 1;
    int32_t m_checkAfterWord = 1;
    std::wstring m_language;
    std::wstring m_mainPath;
    std::wstring m_userPath;
    std::wstring m_customPath;
    std::wstring m_replacePath;
};
