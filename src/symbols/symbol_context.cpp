/*
 * Settles the locale, folders and options the symbol library works with, and decides which symbol
 * paths pass a filter. Initialize fills what is still empty, loads the options, derives the
 * folders and then hands the finished context to sorting and favorites. The two config folders are
 * stored and need their Determine call after a change of locale or symbol folder, while the data
 * and metadata paths are built anew at each call.
 */
#include "symbols/symbol_context.h"

#include "core/file_util.h"
#include "core/log.h"
#include "symbols/symbol_config.h"

using SymbolUtil::Join;

// Four ALL entries make a filter that lets every non-empty path through. A config passed in is
// used as it is; a null one is created by GetSymbolConfig.
CSymbolContext::CSymbolContext(std::shared_ptr<CSymbolConfig> config)
    : m_instanceFilter(4, kAll), m_config(std::move(config))
{
}

void CSymbolContext::Initialize(const std::wstring& locale, const std::wstring& programFolder,
                                const std::wstring& commonDataFolder, const std::wstring& userDataFolder)
{
    // For each setting a value set earlier wins, then the argument, then the default. The locale
    // comes first because it is part of the folder names built below.
    if (m_strLocale.empty())
        m_strLocale = locale;
    if (m_strLocale.empty()) {
        m_strLocale = L"en-US";
        LOG_WRN(L"No locale specified - using default locale: " + m_strLocale);
    }
    if (m_strProgramFolder.empty())
        m_strProgramFolder = programFolder;
    if (m_strProgramFolder.empty())
        m_strProgramFolder = FileUtil::GetInstallFolder();
    if (m_strCommonDataFolder.empty())
        m_strCommonDataFolder = commonDataFolder;
    if (m_strCommonDataFolder.empty())
        m_strCommonDataFolder = FileUtil::GetCommonAppDataFolder();
    if (m_strUserDataFolder.empty())
        m_strUserDataFolder = userDataFolder;
    if (m_strUserDataFolder.empty())
        m_strUserDataFolder = FileUtil::GetUserAppDataFolder();
    // The folder must be there before GetSymbolConfig, which writes SymbolConfig.xml into it when
    // none can be loaded.
    FileUtil::EnsureDir(m_strUserDataFolder);

    GetSymbolConfig();
    DetermineUserSymbolConfigFilepath();
    // Runs after the options are applied, so folders named in the config win and just the empty
    // ones get the default.
    SetDefaultSymbolFolders();

    if (!m_sort) {
        m_sort = std::make_shared<CSymbolSort>();
        m_sort->Initialize(*this);
    }
    if (!m_config->DictInConvertMode)
        m_favorites.Initialize(*this);
}

std::shared_ptr<CSymbolConfig> CSymbolContext::GetSymbolConfig()
{
    if (!m_config)
        m_config = CreateSymbolConfig(m_strUserDataFolder);
    // Applied at each call: a folder named in the options replaces the one the context holds, and
    // the config folder is derived from it again.
    if (!m_config->SymbolFolderIn.empty()) {
        m_strSymbolFolderIn = m_config->SymbolFolderIn;
        DetermineSymbolConfigFolderIn();
    }
    if (!m_config->SymbolFolderOut.empty()) {
        m_strSymbolFolderOut = m_config->SymbolFolderOut;
        DetermineSymbolConfigFolderOut();
    }
    return m_config;
}

std::wstring CSymbolContext::GetSymbolDataCompoundFolderIn() const
{
    return Join(Join(m_strSymbolFolderIn, L"Data"), L"Compound");
}

std::wstring CSymbolContext::GetSymbolDataCompoundFilepathIn() const
{
    return Join(GetSymbolDataCompoundFolderIn(), L"SymbolData.cfa");
}

std::wstring CSymbolContext::GetSymbolMetadataCanonicalFolderIn() const
{
    return Join(Join(m_strSymbolFolderIn, L"Metadata"), L"Canonical");
}

std::wstring CSymbolContext::GetSymbolMetadataRuntimeFolderIn() const
{
    return Join(Join(Join(m_strSymbolFolderIn, L"Metadata"), L"Runtime"), m_strLocale);
}

std::wstring CSymbolContext::GetSymbolMetadataRuntimeFilepathIn() const
{
    // The locale appears twice: en-US gives Metadata, Runtime, en-US,
    // SymbolMetadataRuntime_en-US.xml.
    return Join(GetSymbolMetadataRuntimeFolderIn(), L"SymbolMetadataRuntime_" + m_strLocale + L".xml");
}

void CSymbolContext::DetermineSymbolConfigFolderIn()
{
    m_strSymbolConfigFolderIn = Join(Join(m_strSymbolFolderIn, L"Config"), m_strLocale);
    LOG_INF(L"SymbolDataCompoundFolderIn      : " + GetSymbolDataCompoundFolderIn());
    LOG_INF(L"SymbolMetadataRuntimeFolderIn   : " + GetSymbolMetadataRuntimeFolderIn());
}

void CSymbolContext::DetermineSymbolConfigFolderOut()
{
    m_strSymbolConfigFolderOut = Join(Join(m_strSymbolFolderOut, L"Config"), m_strLocale);
}

void CSymbolContext::DetermineUserSymbolConfigFilepath()
{
    if (!m_strUserSymbolConfigFilepath.empty())
        return;
    m_strUserSymbolConfigFilepath = Join(m_strUserDataFolder, L"SymbolConfig.xml");
    LOG_INF(L"m_strUserSymbolConfigFilepath   : " + m_strUserSymbolConfigFilepath);
}

void CSymbolContext::SetDefaultSymbolFolders()
{
    // "program module folder" is the install folder, which tests may relocate.
    const std::wstring def = Join(Join(FileUtil::GetInstallFolder(), L"System"), L"Symbols");
    if (m_strSymbolFolderIn.empty())
        m_strSymbolFolderIn = SymbolUtil::ResolveShippedPath(def);
    DetermineSymbolConfigFolderIn();
    if (m_strSymbolFolderOut.empty())
        m_strSymbolFolderOut = SymbolUtil::ResolveShippedPath(def);
    DetermineSymbolConfigFolderOut();
}

bool CSymbolContext::MatchesInstanceFilter(const std::vector<std::wstring>& p,
                                           const std::vector<std::wstring>& f) const
{
    return MatchesFilter(p, f);
}

bool CSymbolContext::MatchesInstanceFilter(std::span<const std::wstring_view> p,
                                           const std::vector<std::wstring>& f) const
{
    return MatchesFilter(p, f);
}

bool CSymbolContext::MatchesInstanceFilter(const CSymbolInstance::Components& p,
                                           const std::vector<std::wstring>& f) const
{
    return MatchesFilter(p, f);
}

// Compares position by position up to the end of the shorter list, so a short filter acts as a
// prefix. ALL on either side matches at positions 0 to 3; from position 4 on the texts must be
// equal. The path ALL, Incident, Streets, Stripes, Dashed Stripe passes the filter ALL, Incident,
// ALL, ALL, but a fifth filter entry ALL would reject it, as it differs from Dashed Stripe.
template <class List>
bool CSymbolContext::MatchesFilter(const List& p, const std::vector<std::wstring>& f) const
{
    if (p.empty() || f.empty())
        return false;
    const size_t m = std::min(p.size(), f.size());
    const std::wstring_view all(kAll);
    // The codes are mostly "ALL": that test goes first.
    auto match = [&](size_t i) { return f[i] == all || p[i] == f[i] || p[i] == all; };
    // With the option off, position 0 is not compared at all; a missing config counts as on.
    if (!m_config || m_config->DictFiltersBeforePrimary) {
        if (!match(0))
            return false;
        if (m == 1)
            return true;
    }
    // Testing the length before comparing keeps the index in range: with m = 2, position 1 is
    // compared and the loop returns true at i = 2.
    for (size_t i = 1; i <= 3; ++i) {
        if (m == i)
            return true;
        if (!match(i))
            return false;
    }
    for (size_t i = 4; i < m; ++i) {
        if (p[i] != f[i])
            return false;
    }
    return true;
}

std::shared_ptr<CSymbolConfig> CreateSymbolConfig(const std::wstring& folder)
{
    auto config = std::make_shared<CSymbolConfig>();
    const std::wstring base = folder.empty() ? FileUtil::GetUserAppDataFolder() : folder;
    config->SetFilePath(Join(base, L"SymbolConfig.xml"));
    // The path must be set by now, because Load reads from it or writes the defaults to it. After
    // a failed load the config still holds those defaults, so the result code is not needed.
    config->Load();
    return config;
}

std::shared_ptr<XmlCursor> CreateSymbolXmlDocument() { return SymbolUtil::CreateSymbolXmlDocument(); }
