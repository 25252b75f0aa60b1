/*
 * Brings up the symbol library and maintains the instance filter its users change. Initialize
 * passes locale and folders to the context, loads the dictionary through InitializeCache and then
 * reads the user's collection and region configurations, giving up at the first failure. The
 * setters write straight into the context's filter slots and raise m_bFilterChanged when the new
 * text differs. The application code has to be set before Initialize, as the thread body does,
 * because a collection configuration created during the load is cut down to that application.
 */
#include "symbols/symbol_mgr.h"

#include "core/file_util.h"
#include "core/log.h"
#include "symbols/symbol_config.h"
#include "symbols/symbol_context.h"

CSymbolMgr::CSymbolMgr()
    : m_config(std::make_shared<CSymbolConfig>()),
      m_collections(std::make_shared<SymbolCollectionSet>()),
      m_regions(std::make_shared<SymbolRegionSet>())
{
    // Made in the body because m_context is declared before m_config: an initializer for it would
    // run while m_config is still null. Context and manager share this one configuration object.
    m_context = std::make_shared<CSymbolContext>(m_config);
}

CSymbolMgr::~CSymbolMgr() = default;

int CSymbolMgr::Initialize(const std::wstring& locale, const std::wstring& folder1, const std::wstring& folder2,
                           const std::wstring& folder3)
{
    // A filled catalogue means an earlier call has loaded the symbols, so a repeated call ends
    // here with 0.
    if (!m_dictionary.GetCatalog().empty())
        return 0;
    m_context->Initialize(locale, folder1, folder2, folder3);
    int result = InitializeCache();
    // In convert mode the dictionary is not loaded and the user's configuration files are neither
    // read nor created.
    if (result == 0 && !m_config->DictInConvertMode) {
        if (!LoadSymbolCollectionConfig()) {
            result = SymbolResult::kCollectionConfig;
            LOG_ERR(L"ERROR: Unable to load SymbolCollectionConfig");
        } else if (!LoadSymbolRegionConfig()) {
            result = SymbolResult::kRegionConfig;
            LOG_ERR(L"ERROR: Unable to load SymbolRegionConfig");
        }
    }
    LOG_INF(L"SymbolMgr Initialization Complete - Result: " + std::to_wstring(result));
    return result;
}

int CSymbolMgr::InitializeCache()
{
    // Load takes no arguments, so the context and the configuration must be in place before it
    // runs.
    m_dictionary.SetContext(m_context);
    auto config = m_context->GetSymbolConfig();
    m_dictionary.SetConfig(config);
    const int result = config->DictInConvertMode ? 0 : m_dictionary.Load();
    if (result != 0) {
        const std::wstring text = L"Initialization of SymbolDictionary failed: " + std::to_wstring(result);
        LOG_ERR(text);
        LOG_MBX(text);
    }
    return result;
}

void CSymbolMgr::SetDiagram(const std::wstring& kind)
{
    auto& code = m_context->InstanceFilter()[CSymbolContext::kDiagram];
    if (code != kind) {
        // An empty kind is stored as kAll, so the slot does not become empty.
        code = kind.empty() ? std::wstring(CSymbolContext::kAll) : kind;
        m_bFilterChanged = true;
    }
}

void CSymbolMgr::SetLayer(const std::wstring& layer)
{
    auto& code = m_context->InstanceFilter()[CSymbolContext::kLayer];
    if (code != layer) {
        code = layer;
        m_bFilterChanged = true;
    }
}

void CSymbolMgr::SetApplication(const std::wstring& productCode)
{
    auto& code = m_context->InstanceFilter()[CSymbolContext::kApplication];
    // PVN is translated before the comparison: given again while the slot already holds kAll, it
    // leaves m_bFilterChanged alone.
    const std::wstring value = productCode == L"PVN" ? std::wstring(CSymbolContext::kAll) : productCode;
    if (code != value) {
        code = value;
        m_bFilterChanged = true;
    }
}

std::vector<std::wstring> CSymbolMgr::GetInactiveCollectionIds() const
{
    std::vector<std::wstring> ids;
    for (const auto& c : *m_collections) {
        if (!c->active)
            ids.push_back(c->GetId());
    }
    return ids;
}

std::vector<std::wstring> CSymbolMgr::GetInactiveRegionIds() const
{
    std::vector<std::wstring> ids;
    for (const auto& r : *m_regions) {
        if (!r->active)
            ids.push_back(r->GetId());
    }
    return ids;
}

std::wstring CSymbolMgr::GetSymbolCanonicalFilepath(const SymbolInstancePtr& instance) const
{
    // The null test comes first because the other two read through the pointer.
    if (!instance || instance->GetSymbol()->Filename.empty() || instance->GetComponents().empty())
        return {};
    return SymbolUtil::Join(
        SymbolUtil::Join(SymbolUtil::Join(m_context->GetSymbolFolderIn(), L"Data"), L"Canonical"),
        instance->GetSymbol()->Filename);
}

void CSymbolMgr::AppendInstance(const std::wstring& path, std::vector<SymbolInstancePtr>& out) const
{
    auto instance = m_dictionary.GetSymbolInstance(path);
    if (instance->GetSymbol()->Filename.empty() || instance->GetComponents().size() < 4)
        return;
    out.push_back(std::move(instance));
}

int SymbolMgrThreadProc(CSymbolMgr& mgr, const std::wstring& productCode, const std::wstring& locale,
                        const std::wstring& programFolder, const std::wstring& commonDataFolder,
                        const std::wstring& userDataFolder)
{
    mgr.SetApplication(productCode);
    const int result = mgr.Initialize(locale, programFolder, commonDataFolder, userDataFolder);
    if (result != 0)
        LOG_MBX(L"SymbolMgr - Initialization failure");
    return 0;
}
