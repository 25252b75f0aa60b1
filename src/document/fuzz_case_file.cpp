// Fuzz target: a whole compound case file, read as the open road reads it (the header
// check of its "Contents" stream, then the stream through the case archive), and a
// document that loaded is written again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/log.h"
#include "document/dossek_doc.h"
#include "platform/storage/compound_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        Log::GetLogger().SetMask(0);  // refused files are logged, which only slows the run
        return true;
    }();
    (void)quiet;
    LockBytesPtr bytes = CreateILockBytesOnMemory(data, size);
    StoragePtr root;
    if (!bytes || FAILED(StgOpenStorageOnILockBytes(bytes, STGM_READ | STGM_SHARE_EXCLUSIVE, root)))
        return 0;
    StreamPtr stream;
    if (FAILED(root->OpenStream(L"Contents", STGM_READ | STGM_SHARE_EXCLUSIVE, stream)))
        return 0;
    CDossekDocHdr header;
    const FileReadability code = header.CheckFileReadable(*stream, L"fuzz.vqs");
    stream.reset();
    CDossekDoc doc;
    std::wstring errorText;
    const bool loaded = doc.LoadContentsStream(root.get(), errorText);
    if (!loaded && (doc.PeekWorkbook() || !doc.GetDocProperties().empty()))
        std::abort();  // a failed load leaves nothing behind
    if (loaded && code == FR_Readable) {
        LockBytesPtr out;
        StoragePtr copy;
        if (SUCCEEDED(CreateILockBytesOnMemory(out)) &&
            SUCCEEDED(StgCreateDocfileOnILockBytes(out, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                                   &CDossekDoc::StorageOptions(), copy)))
            doc.StoreContentsStream(copy.get(), errorText);
    }
    return 0;
}
