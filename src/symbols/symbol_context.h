#pragma once
// Where the symbol library lives and in which setting it is used: locale, folders,
// instance filter, configuration, sort weights and favourites.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "symbols/symbol_groups.h"
#include "symbols/symbol_records.h"

class CSymbolConfig;
class CSymbolInstance;
class XmlCursor;

class CSymbolContext {
public:
    // The four codes of the instance filter.
    enum FilterPos { kApplication = 0, kDiagram = 1, kLayer = 2, kPrimaryGroup = 3 };
    static constexpr const wchar_t* kAll = L"ALL";

    explicit CSymbolContext(std::shared_ptr<CSymbolConfig> config);
    CSymbolContext(const CSymbolContext&) = delete;
    CSymbolContext& operator=(const CSymbolContext&) = delete;

    void Initialize(const std::wstring& locale, const std::wstring& programFolder,
                    const std::wstring& commonDataFolder, const std::wstring& userDataFolder);
    // The configuration, after taking its folders into the context.
    std::shared_ptr<CSymbolConfig> GetSymbolConfig();

    std::wstring GetSymbolDataCompoundFolderIn() const;
    std::wstring GetSymbolDataCompoundFilepathIn() const;
    std::wstring GetSymbolMetadataCanonicalFolderIn() const;
    std::wstring GetSymbolMetadataRuntimeFolderIn() const;
    std::wstring GetSymbolMetadataRuntimeFilepathIn() const;

    void DetermineSymbolConfigFolderIn();
    void DetermineSymbolConfigFolderOut();
    void DetermineUserSymbolConfigFilepath();
    void SetDefaultSymbolFolders();

    // Whether path components pass filter codes ("ALL" matches anything up to the
    // primary group; later components compare exactly).
    bool MatchesInstanceFilter(const std::vector<std::wstring>& components,
                               const std::vector<std::wstring>& codes) const;
    bool MatchesInstanceFilter(std::span<const std::wstring_view> components,
                               const std::vector<std::wstring>& codes) const;
    bool MatchesInstanceFilter(const CSymbolInstance::Components& components,
                               const std::vector<std::wstring>& codes) const;

    const std::wstring& GetLocale() const { return m_strLocale; }
    const std::wstring& GetProgramFolder() const { return m_strProgramFolder; }
    const std::wstring& GetCommonDataFolder() const { return m_strCommonDataFolder; }
    const std::wstring& GetUserDataFolder() const { return m_strUserDataFolder; }
    const std::wstring& GetSymbolFolderIn() const { return m_strSymbolFolderIn; }
    const std::wstring& GetSymbolFolderOut() const { return m_strSymbolFolderOut; }
    const std::wstring& GetSymbolConfigFolderIn() const { return m_strSymbolConfigFolderIn; }
    const std::wstring& GetSymbolConfigFolderOut() const { return m_strSymbolConfigFolderOut; }
    const std::wstring& GetUserSymbolConfigFilepath() const { return m_strUserSymbolConfigFilepath; }
    std::wstring& SymbolFavoritesFilepath() { return m_strSymbolFavoritesFilepath; }
    std::vector<std::wstring>& InstanceFilter() { return m_instanceFilter; }
    const std::vector<std::wstring>& InstanceFilter() const { return m_instanceFilter; }
    CSymbolFilterDictionary& Favorites() { return m_favorites; }
    const CSymbolFilterDictionary& Favorites() const { return m_favorites; }
    // The sort weights; null before Initialize.
    const std::shared_ptr<CSymbolSort>& Sort() const { return m_sort; }

    // Folders may be given before Initialize (an empty one is filled there).
    void SetLocale(const std::wstring& v) { m_strLocale = v; }
    void SetSymbolFolderIn(const std::wstring& v) { m_strSymbolFolderIn = v; }
    void SetSymbolFolderOut(const std::wstring& v) { m_strSymbolFolderOut = v; }

private:
    template <class List>
    bool MatchesFilter(const List& components, const std::vector<std::wstring>& codes) const;

    std::wstring m_strLocale;
    std::wstring m_strProgramFolder;
    std::wstring m_strCommonDataFolder;
    std::wstring m_strUserDataFolder;
    std::wstring m_strSymbolFolderIn;
    std::wstring m_strSymbolFolderOut;
    std::wstring m_strSymbolConfigFolderIn;
    std::wstring m_strSymbolConfigFolderOut;
    std::wstring m_strSymbolFavoritesFilepath;
    std::wstring m_strUserSymbolConfigFilepath;
    std::vector<std::wstring> m_instanceFilter;
    std::shared_ptr<CSymbolConfig> m_config;
    std::shared_ptr<CSymbolSort> m_sort;
    CSymbolFilterDictionary m_favorites{0};
};

// A configuration with its defaults whose file is {folder}/SymbolConfig.xml (the user's
// application-data folder when folder is empty), loaded before it is returned.
std::shared_ptr<CSymbolConfig> CreateSymbolConfig(const std::wstring& folder);

// A new document holding only the XML declaration (version 1.0, UTF-8) and CR LF.
std::shared_ptr<XmlCursor> CreateSymbolXmlDocument();
