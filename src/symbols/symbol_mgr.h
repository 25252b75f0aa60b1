#pragma once
// The single entry point of the symbol library: catalogue, configuration, context and
// the user's symbol collections and regions.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/xml/xml_cursor.h"
#include "symbols/symbol_dictionary.h"
#include "symbols/symbol_groups.h"

class CSymbolConfig;
class CSymbolContext;

class CSymbolMgr {
public:
    CSymbolMgr();
    virtual ~CSymbolMgr();
    CSymbolMgr(const CSymbolMgr&) = delete;
    CSymbolMgr& operator=(const CSymbolMgr&) = delete;

    // 0, a catalogue code, 29 (collections) or 30 (regions).
    int Initialize(const std::wstring& locale, const std::wstring& folder1, const std::wstring& folder2,
                   const std::wstring& folder3);
    int InitializeCache();
    std::shared_ptr<CSymbolContext> GetContext() const { return m_context; }
    void SetDiagram(const std::wstring& kind);
    void SetLayer(const std::wstring& layer);
    // Sets the application code of the instance filter ("PVN" stands for "ALL") and
    // marks the filter changed when it differs.
    void SetApplication(const std::wstring& productCode);
    std::vector<std::wstring> GetInactiveCollectionIds() const;
    std::vector<std::wstring> GetInactiveRegionIds() const;

    // The user's collection and region configurations.
    bool LoadSymbolCollectionConfig();
    bool ParseSymbolCollectionsCanonical(const std::wstring& path, SymbolCollectionSet& target);
    bool CreateSymbolCollectionConfig(const std::wstring& path, const SymbolCollectionSet& canonical);
    bool SaveSymbolCollectionConfig(const std::wstring& buildVersion);
    void RemoveSymbolCollectionConfig();
    bool LoadSymbolRegionConfig();
    bool SaveSymbolRegionConfig(const std::wstring& buildVersion);
    void RemoveSymbolRegionConfig();

    std::wstring GetUserCollectionConfigPath() const;
    std::wstring GetCanonicalCollectionsPath() const;
    std::wstring GetUserRegionConfigPath() const;
    std::wstring GetDefaultRegionConfigPath() const;

    // {SymbolFolderIn}/Data/Canonical/{file name}; empty for an instance without file
    // name or path.
    std::wstring GetSymbolCanonicalFilepath(const SymbolInstancePtr& instance) const;
    // Appends the catalogue instance of every path the item map holds for the selected
    // item, skipping those without file name or with fewer than four components.
    template <class Item>
    void GetSelectedTreeItemInstances(const Item& selected,
                                      const std::multimap<Item, std::pair<std::wstring, std::wstring>>& itemMap,
                                      std::vector<SymbolInstancePtr>& out) const
    {
        const auto range = itemMap.equal_range(selected);
        for (auto it = range.first; it != range.second; ++it)
            AppendInstance(it->second.second, out);
    }

    CSymbolDictionary m_dictionary;
    bool m_bFilterChanged = true;
    XmlCursor m_xml;
    std::shared_ptr<CSymbolContext> m_context;
    std::shared_ptr<CSymbolConfig> m_config;
    std::shared_ptr<SymbolCollectionSet> m_collections;
    std::shared_ptr<SymbolRegionSet> m_regions;

private:
    void AppendInstance(const std::wstring& path, std::vector<SymbolInstancePtr>& out) const;
};

// The symbol loader thread's body: sets the application code from the product code
// and initialises the manager with the locale and the three folders; 0.
int SymbolMgrThreadProc(CSymbolMgr& mgr, const std::wstring& productCode, const std::wstring& locale,
                        const std::wstring& programFolder, const std::wstring& commonDataFolder,
                        const std::wstring& userDataFolder);
