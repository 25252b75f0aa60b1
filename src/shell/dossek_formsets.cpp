/*
 * Loads formset masters from an installed file or from the copy stored in a case, finds the master
 * of a case and copies forms out of it. MakeLoader gives the registry its two loading functions,
 * and both end in a DossekFormsetMaster that owns its document. GetFormsetMaster answers at once
 * for a master and otherwise asks the registry, handing it a function that reads the stored copy
 * when the case has a root storage. The property, setting and clone functions build on that lookup
 * and accept a null master. The CGlobalsMgr methods run the same functions on the manager's own
 * registry.
 */
#include "shell/dossek_formsets.h"

#include <cwchar>
#include <filesystem>
#include <vector>

#include "core/file_util.h"
#include "core/log.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "document/formset_master.h"
#include "drawing/workbook.h"
#include "platform/storage/compound_file.h"
#include "shell/globals_mgr.h"

namespace {

constexpr uint16_t kPropFormGroupName = 77;
constexpr uint16_t kPropSceneType = 82;
// Set on a copied form to the name its source scene has in the master.
constexpr uint16_t kPropNameInFormset = 1003;

std::unique_ptr<IFormsetMaster> LoadFromBytes(const std::vector<uint8_t>& bytes, const std::wstring& path)
{
    auto doc = std::make_unique<CDossekDoc>();
    std::wstring error;
    // The span only borrows the bytes, which LoadFromRoot frees on return, so the document must
    // not refer to them after loading.
    if (!doc->LoadFromFile(std::span<const uint8_t>(bytes), path, error))
        return nullptr;
    return std::make_unique<DossekFormsetMaster>(std::move(doc));
}

std::unique_ptr<IFormsetMaster> LoadFromRoot(IStorage* root, const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    std::wstring error;
    // A null root and a load that fails without an error text both give null silently; a failure
    // with a text is logged.
    if (!root || !FormsetMasterLoad(root, bytes, error)) {
        if (!error.empty())
            LOG_SCOPE(Log::ERR, "CGlobalsMgr::GetFormsetMaster", error);
        return nullptr;
    }
    return LoadFromBytes(bytes, path);
}

// The user's custom logo ([Logo] UseCustomLogo, LogoPath) becomes the formset's logo
// attachment.
void ApplyCustomLogo(CDossekDoc& doc)
{
    CSettingsMgr* settings = GetDossekDocHost().GetUserSettings();
    if (!settings || settings->GetProfileIntW(L"Logo", L"UseCustomLogo", 0) == 0)
        return;
    const std::wstring logo = settings->GetProfileStringW(L"Logo", L"LogoPath", L"");
    if (logo.empty() || !FileUtil::FileExists(logo))
        return;
    if (!doc.Attachments_AddLogo(logo))
        LOG_SCOPE(Log::WRN, "LoadFormsetFromFile", L"Unable to add the custom logo " + logo);
}

} // namespace

// doc must not be null, because the property methods use it unchecked.
DossekFormsetMaster::DossekFormsetMaster(std::unique_ptr<CDossekDoc> doc) : m_doc(std::move(doc)) {}
// Defaulted here, where CDossekDoc is complete: the header only declares it, and unique_ptr needs
// the full type to delete it.
DossekFormsetMaster::~DossekFormsetMaster() = default;

std::wstring DossekFormsetMaster::GetDocProperty(uint16_t id) const { return m_doc->GetDocProperty(id); }

void DossekFormsetMaster::SetDocProperty(uint16_t id, const std::wstring& value) { m_doc->SetDocProperty(id, value); }

namespace DossekFormsets {

std::unique_ptr<IFormsetMaster> LoadFormsetFromFile(const std::wstring& path, int options)
{
    auto doc = std::make_unique<CDossekDoc>();
    std::wstring error;
    if (!doc->LoadFromFile(path, error)) {
        LOG_SCOPE(Log::ERR, "LoadFormsetFromFile", L"Error loading " + path);
        if (!error.empty())
            LOG_SCOPE(Log::ERR, "LoadFormsetFromFile", error);
        return nullptr;
    }
    // options is a set of bits, so 6 (4 + 2) applies the logo and 2 does not. A logo that cannot
    // be added logs a warning and the formset still loads.
    if (options & DossekFormsets::kApplyCustomLogo)
        ApplyCustomLogo(*doc);
    return std::make_unique<DossekFormsetMaster>(std::move(doc));
}

std::unique_ptr<IFormsetMaster> LoadEmbeddedMaster(CDossekDoc& doc)
{
    return LoadFromRoot(doc.GetRootStorage().get(), doc.GetPathName());
}

FormsetLoader MakeLoader()
{
    FormsetLoader loader;
    loader.loadFile = LoadFormsetFromFile;
    loader.loadEmbedded = [](const std::wstring& caseFile) -> std::unique_ptr<IFormsetMaster> {
        // S_FALSE, the answer for a file that is not a compound file, would pass a FAILED check,
        // hence the exact comparison with S_OK.
        if (StgIsStorageFile(std::filesystem::path(Unicode::ToUtf8(caseFile))) != S_OK)
            return nullptr;
        StoragePtr root;
        if (FAILED(StgOpenStorageEx(std::filesystem::path(Unicode::ToUtf8(caseFile)), STGM_READ | STGM_SHARE_DENY_WRITE, STGFMT_DOCFILE, 0,
                                    &CDossekDoc::StorageOptions(), root)))
            return nullptr;
        // The master is built from bytes copied out of the storage, so root may be released when
        // the lambda returns.
        return LoadFromRoot(root.get(), caseFile);
    };
    return loader;
}

CDossekDoc* GetFormsetMaster(CFormsetRegistry& registry, CDossekDoc& doc, bool embeddedOnly)
{
    if (doc.GetDocType() == DocType_FormsetMaster)
        return &doc;
    std::function<std::unique_ptr<IFormsetMaster>()> embedded;
    // The lambda holds doc by reference, so it is valid only while the case lives. Without a root
    // storage embedded stays empty.
    if (doc.GetRootStorage())
        embedded = [&doc] { return LoadEmbeddedMaster(doc); };
    // A case without the name works it out from its forms.
    IFormsetMaster* master =
        registry.GetFormsetMaster(nullptr, doc.GetDocType(), doc.GetFormsetFileName(), embedded, embeddedOnly);
    return master ? master->GetDocument() : nullptr;
}

std::wstring GetFormsetMasterProperty(CFormsetRegistry& registry, CDossekDoc& doc, uint16_t id)
{
    CDossekDoc* master = GetFormsetMaster(registry, doc, false);
    // An empty result means either no master or an empty property; callers cannot tell the two
    // apart.
    return master ? master->GetDocProperty(id) : std::wstring();
}

std::wstring GetFormsetMasterSetting(CFormsetRegistry& registry, CDossekDoc& doc, const std::wstring& name)
{
    return CFormsetRegistry::GetSettingFromXml(
        GetFormsetMasterProperty(registry, doc, CFormsetRegistry::kPropFsCustSettings), name);
}

std::unique_ptr<kDrawing> CloneFormsetMasterForm(CFormsetRegistry& registry, CDossekDoc& doc,
                                                 const std::wstring& formName)
{
    CDossekDoc* master = GetFormsetMaster(registry, doc, false);
    kWrkBk* workbook = master ? master->GetWorkbook() : nullptr;
    kDrawing* scene = workbook ? workbook->FindSceneByName(formName) : nullptr;
    if (!scene)
        return nullptr;
    std::unique_ptr<kDrawing> copy(static_cast<kDrawing*>(scene->Clone()));
    if (!copy)
        return nullptr;
    // Property values are text, so the scene type is parsed first. Only a form with flag 2, 2 set
    // gets its group name written from the source; other copies keep what Clone gave them.
    if (std::wcstol(copy->GetProperty(kPropSceneType).c_str(), nullptr, 10) == SceneType_Form && copy->Qry_Flag(2, 2))
        copy->SetProperty(kPropFormGroupName, scene->GetProperty(kPropFormGroupName));
    copy->SetProperty(kPropNameInFormset, scene->GetName());
    return copy;
}

std::unique_ptr<kWrkBk> CloneFormsetMasterFormGroup(CFormsetRegistry& registry, CDossekDoc& doc,
                                                    const std::wstring& group)
{
    auto result = std::make_unique<kWrkBk>();
    CDossekDoc* master = GetFormsetMaster(registry, doc, false);
    if (kWrkBk* workbook = master ? master->GetWorkbook() : nullptr) {
        std::vector<int32_t> ids;
        for (kDrawing* scene : workbook->GetScenes())
            ids.push_back(scene->GetId());
        // Each id is looked up again, and one that no longer finds a scene is skipped. For the
        // group PERSONS, scenes grouped Persons and persons both match.
        for (int32_t id : ids) {
            kDrawing* scene = workbook->FindSceneById(id);
            if (!scene || !GlobalUtil::EqualsNoCase(scene->GetProperty(kPropFormGroupName), group))
                continue;
            if (kShape* copy = scene->Clone())
                result->Scenes().AddTail(copy);
        }
    }
    if (result->GetSceneCount() == 0)
        return nullptr;
    return result;
}

} // namespace DossekFormsets

CDossekDoc* CGlobalsMgr::GetFormsetMaster(CDossekDoc& doc, bool embeddedOnly)
{
    return DossekFormsets::GetFormsetMaster(m_formsets, doc, embeddedOnly);
}

std::wstring CGlobalsMgr::GetFormsetMasterProperty(CDossekDoc& doc, uint16_t id)
{
    return DossekFormsets::GetFormsetMasterProperty(m_formsets, doc, id);
}

std::wstring CGlobalsMgr::GetFormsetMasterSetting(CDossekDoc& doc, const std::wstring& name)
{
    return DossekFormsets::GetFormsetMasterSetting(m_formsets, doc, name);
}

std::unique_ptr<kDrawing> CGlobalsMgr::CloneFormsetMasterForm(CDossekDoc& doc, const std::wstring& formName)
{
    return DossekFormsets::CloneFormsetMasterForm(m_formsets, doc, formName);
}

std::unique_ptr<kWrkBk> CGlobalsMgr::CloneFormsetMasterFormGroup(CDossekDoc& doc, const std::wstring& group)
{
    return DossekFormsets::CloneFormsetMasterFormGroup(m_formsets, doc, group);
}
