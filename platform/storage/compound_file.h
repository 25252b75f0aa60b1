#pragma once
// Compound files (structured storage) on Linux: a root storage over a file or a
// memory block, sub-storages and streams, transacted and direct modes.
//
// Ownership: storages and streams are reference counted through std::shared_ptr
// (StoragePtr, StreamPtr); resetting the last reference releases the element.
// Releasing a root storage closes the file: a direct-mode root writes its changes
// first, a transacted root drops what was not committed. Elements still held after
// their root was released, reverted or destroyed answer STG_E_REVERTED.
//
// Element names are at most 31 UTF-16 units, without '/', '\\', ':' or '!'; they
// compare without regard to case. Sub-elements are opened STGM_SHARE_EXCLUSIVE and
// only once at a time (a second open answers STG_E_ACCESSDENIED).
//
// Modes: a transacted root keeps every change in its working state (visible through
// all its elements) until Commit; Revert drops it. A direct root writes stream data
// through to the file at once and makes the file consistent on Commit and on release.
// A commit never overwrites a sector that the committed state uses: new data goes to
// free sectors, the header is written last, so a commit interrupted at any point
// leaves the previous content. Unchanged streams, directory sectors and allocation-
// table sectors are not rewritten; a commit costs what changed, not the file size.
//
// Sharing between processes: a writer or an exclusive reader holds an advisory
// exclusive lock (flock) on the file; a second such open, in this process or
// another, answers STG_E_SHAREVIOLATION.
//
// Thread safety: each root (with its elements) has one mutex; its elements may be
// used from any one thread at a time (e.g. a commit worker).
#include "platform/storage/storage_types.h"
#include "platform/win32/storage_errors.h"

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

class IStorage;
class IStream;
class ILockBytes;
using StoragePtr = std::shared_ptr<IStorage>;
using StreamPtr = std::shared_ptr<IStream>;
using LockBytesPtr = std::shared_ptr<ILockBytes>;

namespace cfb {
class CfbFile;
struct Node;
}

// Byte array under a storage. CreateILockBytesOnMemory makes a growable memory block.
class ILockBytes {
public:
    virtual ~ILockBytes() = default;
    virtual HRESULT ReadAt(uint64_t offset, void* buffer, size_t count, size_t* read) = 0;
    virtual HRESULT WriteAt(uint64_t offset, const void* data, size_t count) = 0;
    // Writes the parts one after another from offset (a file does it in one call).
    struct Part {
        const void* data;
        size_t size;
    };
    virtual HRESULT WriteParts(uint64_t offset, const std::vector<Part>& parts)
    {
        for (const Part& p : parts) {
            if (HRESULT hr = WriteAt(offset, p.data, p.size); FAILED(hr))
                return hr;
            offset += p.size;
        }
        return S_OK;
    }
    virtual HRESULT SetSize(uint64_t size) = 0;
    virtual HRESULT Flush() = 0;
    virtual uint64_t Size() const = 0;
    // The bytes of a memory block (empty for other kinds).
    virtual std::vector<uint8_t> CopyBytes() const { return {}; }
};

HRESULT CreateILockBytesOnMemory(LockBytesPtr& out);
// A memory block holding a copy of the given bytes.
LockBytesPtr CreateILockBytesOnMemory(const void* data, size_t size);

class IStream {
public:
    ~IStream();
    IStream(const IStream&) = delete;
    IStream& operator=(const IStream&) = delete;

    // Reads up to count bytes at the seek position; fewer at the end (S_OK).
    HRESULT Read(void* buffer, uint32_t count, uint32_t* read = nullptr);
    HRESULT Write(const void* data, uint32_t count, uint32_t* written = nullptr);
    HRESULT Seek(int64_t move, DWORD origin, uint64_t* newPosition = nullptr);
    HRESULT SetSize(uint64_t size);
    HRESULT Stat(STATSTG& stat, DWORD flag = STATFLAG_DEFAULT);
    // Streams are direct within their storage: Commit and Revert do nothing.
    HRESULT Commit(DWORD flags = STGC_DEFAULT);
    HRESULT Revert();
    // Copies count bytes (UINT64_MAX: to the end) from the seek position to another stream.
    HRESULT CopyTo(IStream& target, uint64_t count, uint64_t* read = nullptr, uint64_t* written = nullptr);

    // Convenience: the stream's whole content, and replacing it.
    HRESULT ReadAll(std::vector<uint8_t>& bytes);
    HRESULT WriteAll(const void* data, size_t count);

private:
    friend class IStorage;
    struct Key {};

public:
    IStream(Key, std::shared_ptr<cfb::CfbFile> file, std::shared_ptr<cfb::Node> node, DWORD mode);

private:
    std::shared_ptr<cfb::CfbFile> file_;
    std::shared_ptr<cfb::Node> node_;
    DWORD mode_;
    uint64_t position_ = 0;
};

class IStorage {
public:
    ~IStorage();
    IStorage(const IStorage&) = delete;
    IStorage& operator=(const IStorage&) = delete;

    HRESULT CreateStream(std::wstring_view name, DWORD mode, StreamPtr& out);
    HRESULT OpenStream(std::wstring_view name, DWORD mode, StreamPtr& out);
    HRESULT CreateStorage(std::wstring_view name, DWORD mode, StoragePtr& out);
    HRESULT OpenStorage(std::wstring_view name, DWORD mode, StoragePtr& out);
    // Copies every element of this storage, and its class id, into the target storage:
    // streams of the same name are replaced, storages of the same name are merged.
    HRESULT CopyTo(IStorage& target);
    // The elements in the format's name order, with grfMode 0.
    HRESULT EnumElements(std::vector<STATSTG>& elements);
    HRESULT DestroyElement(std::wstring_view name);
    HRESULT RenameElement(std::wstring_view oldName, std::wstring_view newName);
    HRESULT SetClass(const CLSID& clsid);
    HRESULT SetStateBits(DWORD bits, DWORD mask);
    HRESULT SetElementTimes(std::wstring_view name, const FILETIME* ctime, const FILETIME* atime,
                            const FILETIME* mtime);
    HRESULT Stat(STATSTG& stat, DWORD flag = STATFLAG_DEFAULT);
    // Root: writes the working state to the file (STGC_CONSOLIDATE also compacts the
    // file when much of it is free space). Sub-storages are direct: S_OK.
    HRESULT Commit(DWORD flags = STGC_DEFAULT);
    // Transacted root: drops every change since the last commit; elements opened
    // below it answer STG_E_REVERTED afterwards. Direct: S_OK, nothing changes.
    HRESULT Revert();

private:
    friend HRESULT StgCreateStorageEx(const std::filesystem::path&, DWORD, DWORD, DWORD, const STGOPTIONS*,
                                      StoragePtr&);
    friend HRESULT StgOpenStorageEx(const std::filesystem::path&, DWORD, DWORD, DWORD, const STGOPTIONS*,
                                    StoragePtr&);
    friend HRESULT StgCreateDocfileOnILockBytes(const LockBytesPtr&, DWORD, const STGOPTIONS*, StoragePtr&);
    friend HRESULT StgOpenStorageOnILockBytes(const LockBytesPtr&, DWORD, StoragePtr&);
    struct Key {};

public:
    IStorage(Key, std::shared_ptr<cfb::CfbFile> file, std::shared_ptr<cfb::Node> node, DWORD mode, bool root);

private:
    HRESULT OpenChild(std::wstring_view name, DWORD mode, bool create, DWORD type,
                      std::shared_ptr<cfb::Node>& node);
    // Creates or opens a child stream (T = IStream) or storage (T = IStorage).
    template <class T>
    HRESULT OpenElement(std::wstring_view name, DWORD mode, bool create, std::shared_ptr<T>& out);

    std::shared_ptr<cfb::CfbFile> file_;
    std::shared_ptr<cfb::Node> node_;
    DWORD mode_;
    bool root_;
};

// Creates a compound file. Without STGM_CREATE an existing file answers
// STG_E_FILEALREADYEXISTS; with it the file is replaced. options->ulSectorSize
// 4096 makes a version-4 file; default and 512 a version-3 file.
HRESULT StgCreateStorageEx(const std::filesystem::path& path, DWORD mode, DWORD format, DWORD attrs,
                           const STGOPTIONS* options, StoragePtr& out);
HRESULT StgCreateDocfile(const std::filesystem::path& path, DWORD mode, StoragePtr& out);
// Opens a compound file. A file that is not one answers STG_E_FILEALREADYEXISTS,
// a damaged one STG_E_DOCFILECORRUPT or STG_E_INVALIDHEADER. Opening reads the header
// and the directory only: damage in a stream's sectors answers STG_E_DOCFILECORRUPT
// when that stream is first opened or read, and so does a read of stream bytes past
// the end of a file that was cut short.
HRESULT StgOpenStorageEx(const std::filesystem::path& path, DWORD mode, DWORD format, DWORD attrs,
                         const STGOPTIONS* options, StoragePtr& out);
HRESULT StgOpenStorage(const std::filesystem::path& path, DWORD mode, StoragePtr& out);
// S_OK for a compound file, S_FALSE for another file, STG_E_FILENOTFOUND when missing.
HRESULT StgIsStorageFile(const std::filesystem::path& path);
HRESULT StgIsStorageILockBytes(const LockBytesPtr& bytes);

// Storages over a memory block (clipboard and embedded data).
HRESULT StgCreateDocfileOnILockBytes(const LockBytesPtr& bytes, DWORD mode, const STGOPTIONS* options,
                                     StoragePtr& out);
HRESULT StgOpenStorageOnILockBytes(const LockBytesPtr& bytes, DWORD mode, StoragePtr& out);

// Current time in the format's representation.
FILETIME StgCurrentFileTime();
