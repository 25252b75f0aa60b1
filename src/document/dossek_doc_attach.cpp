// Adding files to a case as attachments and taking them out again. An add either
// completes (workbook in the collection, sub-storage with "Contents" in the pending
// docfile) or leaves nothing behind.
#include <fstream>

#include "core/file_util.h"
#include "core/log.h"
#include "core/resource_path.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "document/dossek_storage.h"
#include "document/marquee_scope.h"
#include "drawing/strm_wrap_drawing.h"
#include "drawing/workbook_coll.h"
#include "platform/win32/unicode.h"

namespace {

constexpr int kMaxNameNumber = 1000;

std::wstring Bangless(std::wstring name)
{
    for (wchar_t& c : name)
        if (c == L'!')
            c = L'.';
    return name;
}

// Candidate sub-storage names: number < 0 gives the plain one.
std::wstring CandidateName(const kResourcePath& path, int number)
{
    const std::wstring ext = path.GetExtension().substr(0, 4);
    if (number < 0)
        return Bangless(path.GetTitle().substr(0, 25) + L"." + ext);
    wchar_t digits[8];
    std::swprintf(digits, 8, L"%04d", number);
    return Bangless(path.GetTitle().substr(0, 20) + L"_" + digits + L"." + ext);
}

bool ReadFileBytes(const std::wstring& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(std::filesystem::path(Unicode::ToUtf8(path)), std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

std::wstring CDossekDoc::FindFreeAttachmentName(const kResourcePath& path, IStorage* savedAttachments,
                                                IStorage* pendingAttachments)
{
    std::wstring name = CandidateName(path, -1);
    int n = 0;
    for (IStorage* storage : {savedAttachments, pendingAttachments}) {
        if (!storage)
            continue;
        while (DossekStorage::SubStorageExists(storage, name) ||
               (storage == pendingAttachments && savedAttachments &&
                DossekStorage::SubStorageExists(savedAttachments, name))) {
            if (n >= kMaxNameNumber)
                return {};
            name = CandidateName(path, n++);
        }
    }
    return name;
}

bool CDossekDoc::Attachments_Add(const std::vector<kFileBrowseItemPtr>& items, bool showErrors,
                                 bool convertImages, bool appendAtEnd, int position, bool customList)
{
    (void)convertImages; // images are stored as files until the image buffer is installed
    DgmScale pageScale;
    kMarqueeScope busy(kCaptionAddingAttachments);
    std::wstring error;
    StoragePtr pendingAttachments;
    if (IStorage* pending = GetPendingDocfile())
        pendingAttachments = DossekStorage::OpenStorage(pending, kAttachmentsStorageName, error);
    StoragePtr savedAttachments;
    if (m_rootStorage && DossekStorage::SubStorageExists(m_rootStorage.get(), kAttachmentsStorageName))
        savedAttachments = DossekStorage::OpenStorage(m_rootStorage.get(), kAttachmentsStorageName, error,
                                                      DossekStorage::kModeRead);
    int added = 0;
    for (const kFileBrowseItemPtr& item : items) {
        if (!item)
            continue;
        BusyPump();
        const std::wstring guid = GlobalUtil::NewGuidString();
        GUID clsid{};
        if (guid.empty() || !DossekStorage::GuidFromText(guid, clsid)) {
            LOG_ERR(L"Unable to make an attachment GUID for " + item->sourcePath);
            continue;
        }
        kResult result(1);
        auto scene = std::make_unique<kStrmWrapDrawing>(item->displayName, pageScale, item->sourcePath, result);
        if (!result.Succeeded()) {
            if (showErrors && !result.GetMessageText().empty())
                GetDossekDocHost().DisplayMessageBox(result.GetMessageText());
            LOG_ERR(result.GetLogText());
            continue;
        }
        const int sceneType = customList ? SceneType_CustomList : SceneType_File;
        scene->SetProperty(82, std::to_wstring(sceneType));
        std::vector<uint8_t> bytes;
        if (!ReadFileBytes(item->sourcePath, bytes)) {
            LOG_ERR(L"Unable to read attachment file " + item->sourcePath);
            continue;
        }
        if (pendingAttachments) {
            kResourcePath parsed;
            if (!parsed.SetPath(item->sourcePath)) {
                LOG_ERR(L"Invalid document specified: " + item->sourcePath);
                continue;
            }
            const std::wstring name = FindFreeAttachmentName(parsed, savedAttachments.get(), pendingAttachments.get());
            if (name.empty()) {
                LOG_ERR(L"No free attachment storage name for " + item->sourcePath);
                continue;
            }
            if (!WriteAttachmentStorage(pendingAttachments.get(), name, clsid, bytes, error)) {
                LOG_ERR(error);
                continue;
            }
            scene->SetLinkedName(name);
        } else {
            scene->SetContent(std::move(bytes));
        }
        auto workbook = std::make_unique<kWrkBk>();
        workbook->SetProperty(8, item->sourcePath);
        workbook->SetProperty(17, item->displayName);
        workbook->SetProperty(60, guid);
        workbook->SetProperty(82, std::to_wstring(sceneType));
        workbook->Scenes().AddTail(scene.release());
        const int count = int(m_attachments.Workbooks().size());
        m_attachments.InsertAt(workbook.release(), appendAtEnd ? count : (position == -1 ? 0 : position));
        ++added;
        item->attachmentKey = guid;
    }
    SetModifiedFlag(true);
    if (added > 0 && (StateFlags & kScriptReady))
        StateFlags |= kScriptRefresh;
    return added > 0;
}

bool CDossekDoc::WriteAttachmentStorage(IStorage* attachments, const std::wstring& name, const GUID& clsid,
                                        const std::vector<uint8_t>& bytes, std::wstring& errorText)
{
    bool ok = false;
    {
        StoragePtr sub = DossekStorage::CreateStg(attachments, name, errorText);
        if (!sub)
            return false;
        StreamPtr contents;
        HRESULT hr = sub->SetClass(clsid);
        if (SUCCEEDED(hr))
            hr = sub->CreateStream(L"Contents", STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, contents);
        if (SUCCEEDED(hr))
            hr = contents->WriteAll(bytes.data(), bytes.size());
        if (SUCCEEDED(hr))
            hr = sub->Commit();
        ok = SUCCEEDED(hr);
        if (!ok)
        {
            wchar_t code[16];
            std::swprintf(code, 16, L"0x%08X", unsigned(hr));
            errorText = L"Unable to store attachment " + name + L" (" + code + L")";
        }
    }
    if (!ok)
        attachments->DestroyElement(name);
    return ok;
}

int CDossekDoc::Attachments_AddSingleItem(const std::wstring& path, std::wstring& guid, int position, bool customList)
{
    kResourcePath parsed;
    if (!parsed.SetPath(path)) {
        LOG_ERR(L"Invalid document specified: " + path);
        return 0;
    }
    kResourcePath::FileDescription description;
    parsed.GetFileDescription(description);
    auto item = std::make_shared<kFileBrowseItem>(path, description.name, description.typeName, description.size);
    if (Attachments_Add({item}, true, true, position == -1, position, customList)) {
        guid = item->attachmentKey;
        return 1;
    }
    LOG_ERR(L"Unable to add document to dossek: " + path);
    return 0;
}

int CDossekDoc::Attachments_Remove(const std::wstring& guid, std::wstring& neighbourGuid)
{
    if (!m_attachments.RemoveWorkbookByProperty(60, guid, neighbourGuid))
        return 1;
    GUID clsid{};
    if (IStorage* pending = GetPendingDocfile(); pending && DossekStorage::GuidFromText(guid, clsid)) {
        std::wstring error, name;
        StoragePtr attachments = DossekStorage::OpenStorage(pending, kAttachmentsStorageName, error);
        if (attachments && DossekStorage::FindSubStorageByClsid(clsid, attachments.get(), name)) {
            ConsolidateOnCommit = true;
            if (SUCCEEDED(attachments->DestroyElement(name)))
                return 1;
        }
    }
    m_attachState.deleted.push_back(guid);
    return 1;
}

bool CDossekDoc::Attachments_AddCustomImage(const std::wstring& path, bool showErrors, std::wstring& guid)
{
    kResourcePath parsed;
    if (!parsed.SetPath(path))
        return false;
    kResourcePath::FileDescription description;
    parsed.GetFileDescription(description);
    auto item = std::make_shared<kFileBrowseItem>(path, description.name, description.typeName, description.size);
    if (!Attachments_Add({item}, showErrors, false, false, -1, false))
        return false;
    guid = item->attachmentKey;
    kWrkBk* workbook = nullptr;
    if (m_attachments.FindByProperty(60, guid, workbook))
        workbook->SetProperty(82, std::to_wstring(SceneType_CustomImage));
    return true;
}

int CDossekDoc::Attachments_AddLogo(const std::wstring& path)
{
    if (m_rootStorage || GetPendingDocfile())
        return 0;
    std::wstring name = L"logo";
    if (!m_attachments.Workbooks().empty()) {
        name = m_attachments.Workbooks().front()->GetProperty(17);
        std::wstring neighbour;
        m_attachments.RemoveWorkbookByProperty(17, name, neighbour);
    }
    kResourcePath parsed;
    if (!parsed.SetPath(path) || !FileUtil::FileExists(path))
        return 0;
    kResourcePath::FileDescription description;
    parsed.GetFileDescription(description);
    auto item = std::make_shared<kFileBrowseItem>(path, name, description.typeName, description.size);
    return Attachments_Add({item}, true, false, true, -1, false) ? 1 : 0;
}
