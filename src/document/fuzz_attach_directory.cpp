// Fuzz target: the ".Directory" stream of a case's "Attachments" storage, over two
// readable attachments and one whose workbook is damaged. Whatever the directory says,
// a save loses none of the attachments the first load found or carried, and later saves
// and loads find the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/log.h"
#include "document/attach_storage.h"
#include "document/dossek_storage.h"
#include "drawing/workbook_coll.h"
#include "platform/archive/archive.h"
#include "platform/storage/compound_file.h"

namespace {

constexpr DWORD kRw = STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

void Put(IStorage& storage, const wchar_t* name, const void* data, size_t size)
{
    StreamPtr s;
    if (SUCCEEDED(storage.CreateStream(name, STGM_CREATE | kRw, s)))
        s->WriteAll(data, size);
}

void AddAttachment(IStorage& attachments, const wchar_t* name, const wchar_t* guid, bool readable)
{
    StoragePtr sub;
    if (FAILED(attachments.CreateStorage(name, kRw, sub)))
        return;
    GUID g;
    DossekStorage::GuidFromText(guid, g);
    sub->SetClass(g);
    kWrkBk book;
    book.SetProperty(60, guid);
    CArchive ar;
    ar.WriteObject(&book);
    std::vector<uint8_t> bytes = ar.TakeStoredBytes();
    if (!readable)
        bytes.resize(bytes.size() / 2);
    Put(*sub, L"WorkBk", bytes.data(), bytes.size());
}

size_t CountLoaded(IStorage* root, kAttachColl& coll, kAttachmentState& state)
{
    std::wstring error;
    AttachmentWorkbooksLoad(root, coll, state, L"fuzz.vqs", false, error);
    return coll.Workbooks().size();
}

} // namespace

// A memory compound file with "Attachments" holding the three attachments.
std::vector<uint8_t> BaseFile()
{
    LockBytesPtr bytes;
    CreateILockBytesOnMemory(bytes);
    StoragePtr root;
    if (FAILED(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | kRw, nullptr, root)))
        std::abort();
    {
        StoragePtr attachments;
        if (FAILED(root->CreateStorage(L"Attachments", kRw, attachments)))
            std::abort();
        AddAttachment(*attachments, L"one", L"11111111-1111-1111-1111-111111111111", true);
        AddAttachment(*attachments, L"two", L"22222222-2222-2222-2222-222222222222", true);
        AddAttachment(*attachments, L"bad", L"33333333-3333-3333-3333-333333333333", false);
    }
    if (FAILED(root->Commit()))
        std::abort();
    root.reset();
    return bytes->CopyBytes();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<uint8_t> base = (Log::GetLogger().SetMask(0), BaseFile());
    StoragePtr root;
    if (FAILED(StgOpenStorageOnILockBytes(CreateILockBytesOnMemory(base.data(), base.size()), kRw, root)))
        std::abort();
    {
        StoragePtr attachments;
        if (FAILED(root->OpenStorage(L"Attachments", kRw, attachments)))
            std::abort();
        Put(*attachments, L".Directory", data, size);
    }
    kAttachColl coll;
    kAttachmentState state;
    const size_t first = CountLoaded(root.get(), coll, state);
    const size_t carried = state.carried.size();
    std::wstring error, warning;
    if (!AttachmentWorkbooksSave(root.get(), coll, state, error, warning))
        std::abort();
    // Carried sub-storages may load after the save; none is lost.
    kAttachColl again;
    kAttachmentState stateAgain;
    const size_t second = CountLoaded(root.get(), again, stateAgain);
    if (second < first || second + stateAgain.carried.size() != first + carried)
        std::abort();
    // From then on every save and load finds the same.
    if (!AttachmentWorkbooksSave(root.get(), again, stateAgain, error, warning))
        std::abort();
    kAttachColl third;
    kAttachmentState stateThird;
    if (CountLoaded(root.get(), third, stateThird) != second || stateThird.carried.size() != stateAgain.carried.size())
        std::abort();
    return 0;
}
