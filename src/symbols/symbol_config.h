#pragma once
// The options of the symbol library and their file SymbolConfig.xml.
#include <cstdint>
#include <string>

class XmlCursor;

class CSymbolConfig {
public:
    CSymbolConfig() = default;
    ~CSymbolConfig();
    CSymbolConfig(const CSymbolConfig&) = delete;
    CSymbolConfig& operator=(const CSymbolConfig&) = delete;

    // 0 read, 3 not loaded (the values in memory are then written to the path).
    int Load();
    void ParseConfig(XmlCursor& doc);
    void Save();

    void SetFilePath(const std::wstring& path) { m_filePath = path; }
    const std::wstring& GetFilePath() const { return m_filePath; }
    bool& Changed() { return m_changed; }

    // AggregateViewOptions
    bool All = true;
    bool Search = true;
    bool Favorite = true;
    // SearchOptions
    bool MatchCase = false;
    bool IncludeDomain = true;
    bool MatchWord = false;
    // DictionaryOptions
    std::wstring SymbolFolderIn;
    std::wstring SymbolFolderOut;
    bool DictInConvertMode = false;
    bool DictReadsCanonical = false;
    bool DictWritesCanonical = false;
    bool DictFiltersBeforePrimary = true;
    bool DictReadsRuntime = true;
    bool DictWritesRuntime = false;
    bool DictCompressesRuntime = true;
    bool DictLogsVerbose = false;
    // MiscellaneousOptions
    int32_t TreeViewType = 0;
    bool DeveloperMode = false;

private:
    std::wstring m_filePath;
    bool m_changed = false;
};
