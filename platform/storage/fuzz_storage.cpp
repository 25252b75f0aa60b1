// Opens untrusted bytes as a compound file, reads every element, then changes it,
// commits and checks that the result opens again.
#include "platform/storage/compound_file.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr DWORD kRO = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

void Walk(IStorage& stg, int depth, IStorage*& firstStorage, StoragePtr& keep)
{
    std::vector<STATSTG> list;
    if (FAILED(stg.EnumElements(list)))
        return;
    for (auto& e : list) {
        if (e.type == STGTY_STORAGE) {
            StoragePtr sub;
            if (SUCCEEDED(stg.OpenStorage(e.pwcsName, depth == 0 ? kRW : kRO, sub))) {
                if (depth == 0 && !firstStorage) {
                    firstStorage = sub.get();
                    keep = sub;
                }
                Walk(*sub, depth + 1, firstStorage, keep);
            }
        } else {
            StreamPtr s;
            if (SUCCEEDED(stg.OpenStream(e.pwcsName, kRO, s))) {
                std::vector<uint8_t> data;
                s->ReadAll(data);
                STATSTG st;
                s->Stat(st);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LockBytesPtr bytes = CreateILockBytesOnMemory(data, size);
    StoragePtr root;
    if (FAILED(StgOpenStorageOnILockBytes(bytes, STGM_TRANSACTED | kRW, root)))
        return 0;
    IStorage* first = nullptr;
    StoragePtr keep;
    Walk(*root, 0, first, keep);
    // Change something in a loaded tree: a new stream, a grown stream, a removal.
    StreamPtr s;
    const bool created = SUCCEEDED(root->CreateStream(L"fuzz", kRW | STGM_CREATE, s));
    if (created) {
        std::vector<uint8_t> fill(size % 9000, 0x5A);
        s->Write(fill.data(), uint32_t(fill.size()));
        s.reset();
    }
    if (first) {
        std::vector<STATSTG> list;
        first->EnumElements(list);
        if (!list.empty())
            first->DestroyElement(list.front().pwcsName);
        keep.reset();
    }
    if (FAILED(root->Commit(STGC_DEFAULT)))
        std::abort();
    root.reset();
    // What we wrote must open and read again.
    StoragePtr again;
    if (FAILED(StgOpenStorageOnILockBytes(bytes, kRO, again)))
        std::abort();
    IStorage* none = nullptr;
    StoragePtr keep2;
    Walk(*again, 1, none, keep2);
    StreamPtr check;
    if (created && FAILED(again->OpenStream(L"fuzz", kRO, check)))
        std::abort();
    return 0;
}
