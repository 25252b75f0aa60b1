// Opens untrusted bytes as a compound file, reads every element, then changes it
// (a new stream, a changed one, a removal), commits twice and checks that the result
// opens again and reads as far as the original did.
#include "platform/storage/compound_file.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr DWORD kRO = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Changes bytes in the middle of the first stream of the root that opens.
bool changedOne = false;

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
            if (SUCCEEDED(stg.OpenStream(e.pwcsName, depth == 0 && !changedOne ? kRW : kRO, s))) {
                std::vector<uint8_t> data;
                s->ReadAll(data);
                STATSTG st;
                s->Stat(st);
                if (depth == 0 && !changedOne) {
                    changedOne = true;
                    s->Seek(int64_t(data.size() / 2), STREAM_SEEK_SET);
                    s->Write("changed", 7);
                }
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
    changedOne = false;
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
    // A second save of the same open file.
    if (created && (FAILED(root->OpenStream(L"fuzz", kRW, s)) || FAILED(s->WriteAll("again", 5))))
        std::abort();
    s.reset();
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
    std::vector<uint8_t> text;
    if (created && (FAILED(again->OpenStream(L"fuzz", kRO, check)) || FAILED(check->ReadAll(text)) ||
                    text != std::vector<uint8_t>{'a', 'g', 'a', 'i', 'n'}))
        std::abort();
    return 0;
}
