#pragma once
// Storage helpers of a case document: the pending docfile (a scratch compound file in
// the data folder where new attachments wait for the next save), sub-storage open,
// create, list, find-by-class-id and copy with uniform failure reports, bounded stream
// reads, and reading an attachment's linked stream from the saved file or the pending
// docfile. Storages are passed by the caller, who keeps them; returned storages belong
// to the caller. User-interface thread only.
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/compound_file.h"

namespace DossekStorage {

// Modes of the sub-storage opens: exclusive read-write and exclusive read.
inline constexpr DWORD kModeReadWrite = STGM_SHARE_EXCLUSIVE | STGM_READWRITE;  // 18
inline constexpr DWORD kModeRead = STGM_SHARE_EXCLUSIVE | STGM_READ;            // 16
// Options of every compound case file: version 1, 4096-byte sectors.
STGOPTIONS CaseFileOptions();

// Upper-case 8-4-4-4-12 text without braces, and back (braces and any letter case
// accepted; false for anything else).
std::wstring GuidToText(const GUID& guid);
bool GuidFromText(std::wstring_view text, GUID& guid);

// The storage's name (for a root storage the file's path); empty when it cannot be read.
std::wstring GetStorageName(IStorage* storage);
// Whether the storage has a sub-storage of that name.
bool SubStorageExists(IStorage* parent, std::wstring_view name);
// The opened sub-storage, or null with the failure (logged at ERR) in errorText.
StoragePtr OpenStorage(IStorage* parent, std::wstring_view name, std::wstring& errorText,
                       DWORD mode = kModeReadWrite);
// A new sub-storage (an existing element of that name fails), or null as above.
StoragePtr CreateStg(IStorage* parent, std::wstring_view name, std::wstring& errorText);
// Appends the names of the storage's sub-storages; streams are skipped.
void ListSubStorages(IStorage* storage, std::vector<std::wstring>& names);
// The name of the first element whose class id is guid.
bool FindSubStorageByClsid(const GUID& guid, IStorage* storage, std::wstring& name);
// Copies sub-storage name of sourceParent, with everything in it, into targetParent
// (merging into an existing one of that name).
bool CopyStg(IStorage* sourceParent, IStorage* targetParent, std::wstring_view name, std::wstring& errorText);

// Largest stream the bounded readers take whole.
inline constexpr uint64_t kMaxStreamBytes = uint64_t(1) << 30;
// The stream's bytes, read in pieces so that a damaged size allocates only what is
// really there; fails on a read error or more than limit bytes.
HRESULT ReadStreamBytes(IStream& stream, std::vector<uint8_t>& bytes, uint64_t limit = kMaxStreamBytes);
// Copies the rest of the stream into out; false on a read or write error.
bool CopyStreamTo(IStream& stream, std::ostream& out);

// Copies stream streamName of the attachment whose sub-storage of "Attachments" has
// the class id guidText into out: from the saved file's root when it has it, else
// from the pending docfile's root (either may be null).
bool OpenLinkedAttachmentStream(IStorage* savedRoot, IStorage* pendingRoot, std::wstring_view guidText,
                                std::wstring_view streamName, std::ostream& out, std::wstring& errorText);

// Reads a whole case or legacy file: only a regular file, opened without blocking (a
// FIFO, folder, socket or device is refused at once). False with errno's value of the
// failure in errorCode (EISDIR for a folder, ENODEV for any other non-regular file).
bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes, int& errorCode);

// The user's words, from the string table, for why a compound file did not open: the
// file's damage (naming the file and the product) or the system's reason.
std::wstring StorageFailureReason(HRESULT hr, const std::wstring& path, const std::wstring& productName);

// True when bytes that the header check refused look like a damaged case rather than
// another program's file: every byte zero, or the compound-file signature, whole or cut.
bool LooksLikeDamagedCase(std::span<const uint8_t> bytes);

} // namespace DossekStorage

// The pending docfile of one case: "tmp!DDHHMM!GUID.vqs" in the data folder, created
// direct and exclusive with an "Attachments" storage. The file goes with the object.
class kPendingDocfile {
public:
    static constexpr int64_t kDefaultLifetimeSeconds = 172800;

    kPendingDocfile() = default;
    ~kPendingDocfile() { Delete(); }
    kPendingDocfile(const kPendingDocfile&) = delete;
    kPendingDocfile& operator=(const kPendingDocfile&) = delete;
    void Swap(kPendingDocfile& other) noexcept
    {
        m_root.swap(other.m_root);
        m_path.swap(other.m_path);
    }

    // Deletes the current file, then makes a new, empty one; false with the reason in
    // errorText when the data folder is unusable or the file cannot be created. A file
    // whose "Attachments" storage could not be made is kept (true, the reason in errorText).
    bool Prepare(std::wstring& errorText, int64_t lifetimeSeconds = kDefaultLifetimeSeconds);
    // Releases the root storage and deletes the file.
    void Delete();
    // Releases the root storage and forgets the file, which stays on disk.
    void Release()
    {
        m_root.reset();
        m_path.clear();
    }
    // Takes over an existing compound file as the pending docfile (opened direct and
    // exclusive); the open's result.
    HRESULT Reopen(const std::wstring& path);

    IStorage* Root() const { return m_root.get(); }
    const StoragePtr& GetRoot() const { return m_root; }
    const std::wstring& GetPath() const { return m_path; }

private:
    StoragePtr m_root;
    std::wstring m_path;
};
