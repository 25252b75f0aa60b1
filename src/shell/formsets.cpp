/*
 * Lists the formset files of one folder, loads them through the installed loader and answers which
 * master goes with a formset file name. Master lookups and the workbook import load the folder on
 * first need; after that the loaded list stands until a clear or reload, even when the folder path
 * is changed. Masters read from cases go into a second list, the cache, which is searched after
 * the installed ones. Both lists own their masters, so a pointer taken from them ends with
 * ClearFormsets or LoadFormsets.
 */
#include "shell/formsets.h"

#include <cwctype>
#include <filesystem>
#include <system_error>

#include "core/file_util.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/safe_path.h"
#include "core/text_util.h"
#include "platform/xml/xml_cursor.h"

namespace fs = std::filesystem;

namespace {

// Compares character by character with towlower, so the result depends on the C locale in force.
// L"POLICE.ZKVT" equals L"Police.zkvt".
bool FormsetNameEquals(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

} // namespace

bool CFormsetRegistry::IsBareFormsetName(const std::wstring& name)
{
    return !FileUtil::CheckedFileName(name).empty();
}

std::vector<std::wstring> CFormsetRegistry::FindInstalledFormsetFiles() const
{
    std::vector<std::wstring> files;
    if (m_formsFolder.empty())
        return files;
    // Errors land in ec instead of being thrown: a missing folder gives an empty list, and a
    // failure midway ends the listing with the files found so far.
    std::error_code ec;
    fs::directory_iterator it(fs::path(Unicode::ToUtf8(m_formsFolder)), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        // The link test must come first, since is_regular_file follows links and would accept one
        // that points to a regular file.
        if (it->is_symlink(kind) || !it->is_regular_file(kind))
            continue;
        const std::wstring name = Unicode::FromUtf8(it->path().filename().string());
        if (FormsetNameEquals(FileUtil::GetExtension(name), L".zkvt"))
            files.push_back(FileUtil::JoinPath(m_formsFolder, name));
    }
    return files;
}

std::wstring CFormsetRegistry::FindInstalledFormsetFile(const std::wstring& name) const
{
    if (!IsBareFormsetName(name))
        return {};
    // The name is compared with the listed files and never joined to the folder, so the result has
    // the spelling on disk. If two files differ only in case, the first one listed wins.
    for (const std::wstring& path : FindInstalledFormsetFiles())
        if (FormsetNameEquals(FileUtil::GetFileName(path), name))
            return path;
    return {};
}

void CFormsetRegistry::ClearFormsets()
{
    m_installed.clear();
    m_cache.clear();
    m_loaded = false;
}

void CFormsetRegistry::EnsureFormsetsLoaded()
{
    if (!m_loaded)
        LoadFormsets();
}

void CFormsetRegistry::LoadFormsets()
{
    ClearFormsets();
    // Set before the early return, so that a missing folder or loader also counts as loaded.
    // Otherwise each lookup would come back here and ClearFormsets would destroy the cached
    // masters that callers still hold.
    m_loaded = true;
    if (m_formsFolder.empty() || !FileUtil::IsDir(m_formsFolder) || !m_loader.loadFile)
        return;
    for (const std::wstring& path : FindInstalledFormsetFiles())
        if (auto doc = m_loader.loadFile(path, kLoadOptions))
            m_installed.push_back(std::move(doc));
}

IFormsetMaster* CFormsetRegistry::GetFormsetMaster(IFormsetMaster* document, int docType,
                                                   const std::wstring& formsetFileName, const std::wstring& caseFile,
                                                   bool embeddedOnly)
{
    std::function<std::unique_ptr<IFormsetMaster>()> embedded;
    // With no case file or no loader the function stays null, which the other overload takes as
    // "no embedded copy".
    if (!caseFile.empty() && m_loader.loadEmbedded)
        embedded = [&] { return m_loader.loadEmbedded(caseFile); };
    return GetFormsetMaster(document, docType, formsetFileName, embedded, embeddedOnly);
}

IFormsetMaster* CFormsetRegistry::GetFormsetMaster(IFormsetMaster* document, int docType,
                                                   const std::wstring& formsetFileName,
                                                   const std::function<std::unique_ptr<IFormsetMaster>()>& loadEmbedded,
                                                   bool embeddedOnly)
{
    if (docType == 1)
        return document;
    if (formsetFileName.empty())
        return nullptr;
    EnsureFormsetsLoaded();
    if (!embeddedOnly) {
        // Installed masters come first, so an installed formset wins over a case's copy of the
        // same name.
        for (const auto* list : {&m_installed, &m_cache})
            for (const auto& doc : *list)
                if (FormsetNameEquals(doc->GetDocProperty(kPropFsMasterFile), formsetFileName))
                    return doc.get();
    }
    if (!loadEmbedded)
        return nullptr;
    std::unique_ptr<IFormsetMaster> master = loadEmbedded();
    if (!master)
        return nullptr;
    // The search above compares this property, so the copy is filed under the requested name. If
    // it kept a different name of its own, the next call would miss it and read the case again.
    master->SetDocProperty(kPropFsMasterFile, formsetFileName);
    // Growing the vector moves the owning pointers but not the masters, so pointers returned
    // earlier stay valid.
    m_cache.push_back(std::move(master));
    return m_cache.back().get();
}

std::wstring CFormsetRegistry::GetSettingFromXml(const std::wstring& settingsXml, const std::wstring& name)
{
    if (settingsXml.empty())
        return {};
    XmlCursor xml;
    if (!xml.SetDoc(settingsXml) || !xml.FindElem())
        return {};
    // The name is compared as a value, never spliced into a path.
    if (!xml.FindChildElemWithAttrib(L"setting", L"name", name))
        return {};
    return xml.GetChildData();
}

std::wstring CFormsetRegistry::GetFormsetMasterSetting(IFormsetMaster* master, const std::wstring& name) const
{
    return master ? GetSettingFromXml(master->GetDocProperty(kPropFsCustSettings), name) : std::wstring();
}

// Both outputs are emptied first and stay empty on failure. errorText is written only when the
// formset is installed but its transform file is missing, so a caller must pass it in empty to
// tell that case from the others.
bool CFormsetRegistry::GetFormsetForDiagramWorkbookImport(const std::wstring& settingValue, std::wstring& formset,
                                                          std::wstring& transform, std::wstring& errorText)
{
    constexpr const char* scope = "CGlobalsMgr::GetFormsetForDiagramWorkbookImport";
    formset.clear();
    transform.clear();
    const std::wstring name = settingValue.empty() ? L"Basic Diagram.zkvt" : settingValue;
    EnsureFormsetsLoaded();
    for (const auto& doc : m_installed) {
        const std::wstring fsName = doc->GetDocProperty(kPropFsMasterFile);
        if (!FormsetNameEquals(fsName, name))
            continue;
        const size_t dot = fsName.rfind(L'.');
        // For "Basic Diagram.zkvt" the dot is at 13, which gives "WorkbookToBasic Diagram.xsl". A
        // name without a dot is taken whole, because substr accepts npos as the length.
        const std::wstring file = L"WorkbookTo" + fsName.substr(0, dot) + L".xsl";
        // The name comes from a property of the loaded master, not from the folder listing, so it
        // is checked before it becomes part of a path.
        if (!IsBareFormsetName(file))
            break;
        const std::wstring path = FileUtil::JoinPath(m_formsFolder, file);
        if (FileUtil::IsFile(path)) {
            formset = name;
            transform = path;
            return true;
        }
        const std::wstring text = LoadResString(5665);
        std::wstring message;
        // Fills %1 with the path and %2 with the formset name in a single pass. Inserted text is
        // not scanned again, so a "%2" inside the path stays as it is.
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == L'%' && i + 1 < text.size() && (text[i + 1] == L'1' || text[i + 1] == L'2')) {
                message += text[++i] == L'1' ? path : name;
                continue;
            }
            message += text[i];
        }
        errorText = message;
        LOG_SCOPE(Log::ERR, scope, message);
        break;
    }
    LOG_SCOPE(Log::ERR, scope, L"Failed to locate formset for workbook conversion");
    return false;
}
