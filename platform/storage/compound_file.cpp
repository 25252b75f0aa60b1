/*
 * Puts stream and storage handles on top of CfbFile, which does the actual reading, allocating and
 * writing. The Stg functions check the mode, open or create a CfbFile over a byte array and hand
 * out a root IStorage; from there OpenElement and OpenChild find or make a Node and wrap it in a
 * further handle. All handles of a root share its CfbFile and that file's mutex, which is not
 * recursive, so a method that holds it must not call another that takes it. Methods first check
 * with Guard that the file is open and the node alive, then check access. Changes stay in the
 * working tree until the root commits, or until a direct-mode root is released.
 */
#include "platform/storage/compound_file.h"

#include "platform/storage/cfb_file.h"
#include "platform/storage/lock_bytes.h"
#include "platform/win32/unicode.h"

#include <chrono>
#include <cstring>
#include <type_traits>

using cfb::CfbFile;
using cfb::Node;

namespace {

// The low two bits of a mode hold the access: 0 read, 1 write, 2 both. The value 3 is no access
// mode and is refused where modes come in.
constexpr DWORD kAccessMask = 0x3;
constexpr DWORD kShareMask = 0x70;

// Element names keep the UTF-16 units stored: a lone surrogate unit becomes a wide
// character of that value and back, so every listed name opens again.
std::u16string ToName(std::wstring_view name)
{
    std::u16string out;
    out.reserve(name.size());
    for (wchar_t wc : name) {
        auto c = char32_t(wc);
        // Values above 0x10FFFF have no UTF-16 form; the split below would give units outside the
        // surrogate ranges, so U+FFFD takes their place.
        if (c > 0x10FFFF)
            c = 0xFFFD;
        // Splits a character into a surrogate pair. For U+1F600 the rest is 0xF600: the upper bits
        // give 0xD800 + 0x3D = 0xD83D, the lower ten 0xDC00 + 0x200 = 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
    }
    return out;
}

std::wstring FromName(const std::u16string& name)
{
    std::wstring out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t u = name[i];
        // Only a high unit directly followed by a low one is joined: 0xD83D 0xDE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600. Any other unit, also a high one at the end of the name, is
        // passed on alone.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] < 0xE000) {
            out.push_back(wchar_t(0x10000 + ((char32_t(u) - 0xD800) << 10) + (name[i + 1] - 0xDC00)));
            ++i;
        } else {
            out.push_back(wchar_t(u));
        }
    }
    return out;
}

// Checks only the length, 1 to 31 UTF-16 units, where cfb::CheckName also checks the form. A
// character above 0xFFFF counts as two units.
HRESULT CheckExistingName(std::u16string_view name)
{
    return name.empty() || name.size() > cfb::kMaxNameLength ? STG_E_INVALIDNAME : S_OK;
}

// The value 3 passes here too, so callers must have refused it before they rely on this.
bool CanWrite(DWORD mode) { return (mode & kAccessMask) != STGM_READ; }

// Starts from an empty STATSTG, so nothing of the caller's old contents remains. The access mode
// is not known here; the Stat methods set grfMode themselves after the call.
void FillStat(const Node& node, STATSTG& st, DWORD flag)
{
    st = STATSTG{};
    if (!(flag & STATFLAG_NONAME))
        st.pwcsName = FromName(node.name);
    st.type = node.storage ? STGTY_STORAGE : STGTY_STREAM;
    st.cbSize = node.storage ? 0 : node.size;
    st.ctime = FILETIME::From(node.ctime);
    st.mtime = FILETIME::From(node.mtime);
    st.clsid = node.clsid;
    st.grfStateBits = node.stateBits;
}

// Call with the file's mutex held, as another handle may otherwise close the file or destroy the
// node right after the check. A handle can outlive its element, and this is where that turns into
// STG_E_REVERTED.
HRESULT Guard(const std::shared_ptr<CfbFile>& file, const Node* node)
{
    if (!file || file->Closed() || !node || node->dead)
        return STG_E_REVERTED;
    return S_OK;
}

// Runs f, turning an allocation failure into its storage code.
template <class F>
HRESULT Safely(F&& f)
{
    // Sizes can come from the file, so a vector may be asked for more than memory holds
    // (bad_alloc) or more than it can ever hold (length_error). Other exceptions pass through.
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    } catch (const std::length_error&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

HRESULT CheckRootMode(DWORD mode)
{
    if ((mode & kAccessMask) == kAccessMask || (mode & kShareMask) > STGM_SHARE_DENY_NONE)
        return STG_E_INVALIDFLAG;
    return S_OK;
}

// A writer gets an exclusive lock whatever sharing it asks for. A reader gets one only if it
// denies reading; with STGM_SHARE_DENY_WRITE it shares the lock with other such readers, and
// otherwise it takes none.
cfb::FileLockBytes::Lock LockFor(DWORD mode)
{
    const DWORD share = mode & kShareMask;
    if (CanWrite(mode) || share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_READ)
        return cfb::FileLockBytes::Lock::Exclusive;
    if (share == STGM_SHARE_DENY_WRITE)
        return cfb::FileLockBytes::Lock::Shared;
    return cfb::FileLockBytes::Lock::None;
}

std::wstring PathText(const std::filesystem::path& path)
{
    std::error_code ec;
    auto abs = std::filesystem::absolute(path, ec);
    // If the absolute path can't be found, the path is shown as it was given.
    return Unicode::FromUtf8((ec ? path : abs).string());
}

} // namespace

FILETIME StgCurrentFileTime()
{
    using namespace std::chrono;
    // FILETIME counts steps of 100 ns from the year 1601, the system clock from 1970. Nanoseconds
    // are divided by 100, and the constant adds the steps between the two starts.
    const auto since1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
    return FILETIME::From(uint64_t(since1970) + 116444736000000000ull);
}

// ---------------------------------------------------------------------------
// Lock bytes

HRESULT CreateILockBytesOnMemory(LockBytesPtr& out)
{
    out = std::make_shared<cfb::MemoryLockBytes>();
    return S_OK;
}

LockBytesPtr CreateILockBytesOnMemory(const void* data, size_t size)
{
    return std::make_shared<cfb::MemoryLockBytes>(data, size);
}

// ---------------------------------------------------------------------------
// Streams

IStream::IStream(Key, std::shared_ptr<CfbFile> file, std::shared_ptr<Node> node, DWORD mode)
    : file_(std::move(file)), node_(std::move(node)), mode_(mode)
{
}

// Clears the mark that keeps an element to one handle at a time; until then OpenChild refuses to
// open it again. The node is still valid here even if its element was destroyed, because the
// handle shares ownership of it.
IStream::~IStream()
{
    std::lock_guard lock(file_->mu);
    node_->open = false;
}

HRESULT IStream::Read(void* buffer, uint32_t count, uint32_t* read)
{
    // Set before any check, so that a failed call reports 0 bytes.
    if (read)
        *read = 0;
    std::lock_guard lock(file_->mu);
    if (HRESULT hr = Guard(file_, node_.get()); FAILED(hr))
        return hr;
    if ((mode_ & kAccessMask) == STGM_WRITE)
        return STG_E_ACCESSDENIED;
    size_t got = 0;
    HRESULT hr = Safely([&] { return file_->ReadStream(*node_, position_, buffer, count, &got); });
    if (FAILED(hr))
        return hr;
    // Moves by what was read, not by what was asked for. A read at the end of the stream gives
    // fewer bytes, or none, and is still S_OK.
    position_ += got;
    if (read)
        *read = uint32_t(got);
    return S_OK;
}

HRESULT IStream::Write(const void* data, uint32_t count, uint32_t* written)
{
    if (written)
        *written = 0;
    std::lock_guard lock(file_->mu);
    if (HRESULT hr = Guard(file_, node_.get()); FAILED(hr))
        return hr;
    // Both are needed: the handle's own mode and a file that was opened for writing.
    if (!CanWrite(mode_) || !file_->Writable())
        return STG_E_ACCESSDENIED;
    HRESULT hr = Safely([&] { return file_->WriteStream(*node_, position_, data, count); });
    if (FAILED(hr))
        return hr;
    // Reached only after the whole write succeeded, so a failed write leaves the position where it
    // was.
    position_ += count;
    if (written)
        *written = count;
    return S_OK;
}

HRESULT IStream::Seek(int64_t move, DWORD origin, uint64_t* newPosition)
{
    std::lock_guard lock(file_->mu);
    if (HRESULT hr = Guard(file_, node_.get()); FAILED(hr))
        return hr;
    int64_t base;
    switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = int64_t(position_); break;
    case STREAM_SEEK_END: base = int64_t(node_->size); break;
    default: return STG_E_INVALIDFUNCTION;
    }
    const int64_t target = base + move;
    // A target before the start is refused and the old position kept. In a stream of 100 bytes,
    // -30 from the end gives 70, while -101 is an error. A position past the end is accepted.
    if (target < 0 || (move > 0 && target < base))
        return STG_E_INVALIDFUNCTION;
    position_ = uint64_t(target);
    if (newPosition)
        *newPosition = position_;
    return S_OK;
}

HRESULT IStream::SetSize(uint64_t size)
{
    std::lock_guard lock(file_->mu);
    if (HRESULT hr = Guard(file_, node_.get()); FAILED(hr))
        return hr;
    if (!CanWrite(mode_) || !file_->Writable())
        return STG_E_ACCESSDENIED;
    // The position is not adjusted, so after a cut it can lie past the new end.
    return Safely([&] { return file_->SetStreamSize(*node_, size); });
}

HRESULT IStream::Stat(STATSTG& stat, DWORD flag)
{
    std::lock_guard lock(file_->mu);
    if (HRESULT hr = Guard(file_, node_.get()); FAILED(hr))
        return hr;
    FillStat(*node_, stat, flag);
    stat.grfMode = mode_;
    return S_OK;
}

// A stream has no transaction of its own: Commit and Revert only tell whether the handle is still
// usable. Its changes are written or dropped together with those of the root.
HRESULT IStream::Commit(DWORD)
{
    std::lock_guard lock(file_->mu);
    return Guard(file_, node_.get());
}

HRESULT IStream::Revert()
{
    std::lock_guard lock(file_->mu);
    return Guard(file_, node_.get());
}

// Copies from the current position of this stream to that of the target and moves both. Read and
// Write each take and release the lock themselves, so this method must not hold it, and source and
// target may belong to the same file.
HRESULT IStream::CopyTo(IStream& target, uint64_t count, uint64_t* read, uint64_t* written)
{
    if (read)
        *read = 0;
    if (written)
        *written = 0;
    // At most 1 MiB is held at a time: 2.5 MiB are copied in rounds of 1, 1 and 0.5 MiB.
    std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(count, 1 << 20)));
    uint64_t done = 0;
    while (done < count) {
        uint32_t got = 0, put = 0;
        HRESULT hr = Read(buffer.data(), uint32_t(std::min<uint64_t>(buffer.size(), count - done)), &got);
        if (FAILED(hr))
            return hr;
        // A source that ends before count bytes is no error; the counts tell how much was copied.
        if (!got)
            break;
        // Both counts are kept up to date in each round, so after a failure they show how far the
        // copy got.
        if (read)
            *read += got;
        if (FAILED(hr = target.Write(buffer.data(), got, &put)))
            return hr;
        if (written)
            *written += put;
        done += got;
    }
    return S_OK;
}

// Reads the whole stream whatever the current position is, and leaves that position unchanged.
HRESULT IStream::ReadAll(std::vector<uint8_t>& bytes)
{
    bytes.clear();
    std::lock_guard lock(file_->mu);
    if (HRESULT hr = Guard(file_, node_.get()); FAILED(hr))
        return hr;
    if ((mode_ & kAccessMask) == STGM_WRITE)
        return STG_E_ACCESSDENIED;
    return Safely([&] {
        // The size is the one stored for the stream and may be far too large in a damaged file,
        // which is why this allocation runs inside Safely.
        bytes.resize(size_t(node_->size));
        return file_->ReadStream(*node_, 0, bytes.data(), bytes.size(), nullptr);
    });
}

HRESULT IStream::WriteAll(const void* data, size_t count)
{
    std::lock_guard lock(file_->mu);
    if (HRESULT hr = Guard(file_, node_.get()); FAILED(hr))
        return hr;
    if (!CanWrite(mode_) || !file_->Writable())
        return STG_E_ACCESSDENIED;
    return Safely([&] {
        // Cutting to 0 first keeps no old tail: 200 bytes written over 500 leave a stream of 200.
        // From here on the old content is gone from the working state, even if the write fails.
        HRESULT hr = file_->SetStreamSize(*node_, 0);
        if (SUCCEEDED(hr))
            hr = file_->WriteStream(*node_, 0, data, count);
        if (SUCCEEDED(hr))
            position_ = count;
        return hr;
    });
}

// ---------------------------------------------------------------------------
// Storages

IStorage::IStorage(Key, std::shared_ptr<CfbFile> file, std::shared_ptr<Node> node, DWORD mode, bool root)
    : file_(std::move(file)), node_(std::move(node)), mode_(mode), root_(root)
{
}

// Releasing the root ends the session for every handle of the file: Close commits in direct mode,
// drops uncommitted changes in transacted mode and marks all nodes dead. Other handles may live
// on, but they answer STG_E_REVERTED.
IStorage::~IStorage()
{
    std::lock_guard lock(file_->mu);
    if (root_)
        file_->Close();
    else
        node_->open = false;
}

// Opens the methods below. It declares the lock and self in the method's own scope, so the lock is
// held until the method returns, lambdas given to Safely included. A root handle asks the file for
// its root node each time and does not use node_; for a closed file self is null, which Guard
// refuses.
#define STORAGE_SELF()                                                                                            \
    std::lock_guard lock(file_->mu);                                                                              \
    Node* self = root_ ? (file_->Closed() ? nullptr : file_->Root().get()) : node_.get();                        \
    if (HRESULT guardHr = Guard(file_, self); FAILED(guardHr))                                                    \
        return guardHr

// Finds or makes the node for a child and marks it open. OpenElement calls it with the lock held
// and this storage already checked.
HRESULT IStorage::OpenChild(std::wstring_view name, DWORD mode, bool create, DWORD type,
                            std::shared_ptr<Node>& node)
{
    Node* self = root_ ? file_->Root().get() : node_.get();
    // Children must be opened with exclusive sharing, and the transaction and deletion flags are
    // refused, since transactions belong to the root.
    if ((mode & kAccessMask) == kAccessMask || (mode & kShareMask) != STGM_SHARE_EXCLUSIVE ||
        (mode & (STGM_TRANSACTED | STGM_DELETEONRELEASE | STGM_CONVERT | STGM_PRIORITY)))
        return STG_E_INVALIDFLAG;
    const std::u16string key = ToName(name);
    // New names follow the format's rules; existing ones (from other writers) are
    // found whatever characters they hold.
    if (HRESULT hr = create ? cfb::CheckName(key) : CheckExistingName(key); FAILED(hr))
        return hr;
    // A child can't be given more access than the storage it is opened from.
    if (CanWrite(mode) && (!CanWrite(mode_) || !file_->Writable()))
        return STG_E_ACCESSDENIED;
    auto it = self->children.find(key);
    if (!create) {
        // An element of the other kind counts as not found: OpenStream on a storage's name gives
        // the same code as an unknown name.
        if (it == self->children.end() || it->second->storage != (type == STGTY_STORAGE))
            return STG_E_FILENOTFOUND;
        if (it->second->open)
            return STG_E_ACCESSDENIED;
        // A stream's chain is checked when it is first opened.
        if (HRESULT hr = file_->Prepare(*it->second); FAILED(hr))
            return hr;
        node = it->second;
        node->open = true;
        return S_OK;
    }
    // Creating changes this storage, so it must be writable even when the new child is asked for
    // read access only.
    if (!CanWrite(mode_) || !file_->Writable())
        return STG_E_ACCESSDENIED;
    if (it != self->children.end()) {
        // With STGM_CREATE an existing element is replaced, whichever kind it is; without it the
        // name must be unused.
        if (!(mode & STGM_CREATE))
            return STG_E_FILEALREADYEXISTS;
        if (it->second->open)
            return STG_E_ACCESSDENIED;
        // The sectors must be released while the node is still in the map, since erasing the entry
        // may destroy it.
        file_->ReleaseTree(*it->second);
        self->children.erase(it);
    }
    auto fresh = std::make_shared<Node>();
    fresh->name = key;
    fresh->storage = type == STGTY_STORAGE;
    // A plain pointer, because the parent owns the child through its map; a shared one would keep
    // both alive for good.
    fresh->parent = self;
    fresh->loc = cfb::Loc::Memory;
    // Streams keep zero times; only storages are stamped.
    if (fresh->storage)
        fresh->ctime = fresh->mtime = StgCurrentFileTime().Value();
    self->children.emplace(key, fresh);
    file_->Touch(*self);
    fresh->open = true;
    node = std::move(fresh);
    return S_OK;
}

template <class T>
HRESULT IStorage::OpenElement(std::wstring_view name, DWORD mode, bool create, std::shared_ptr<T>& out)
{
    constexpr bool storage = std::is_same_v<T, IStorage>;
    // Must come before the lock is taken. If out still holds a handle of this file, its destructor
    // locks the same mutex and would block forever. It also lets an element be reopened into the
    // variable that held it.
    out.reset();
    STORAGE_SELF();
    return Safely([&] {
        std::shared_ptr<Node> node;
        HRESULT hr = OpenChild(name, mode, create, storage ? STGTY_STORAGE : STGTY_STREAM, node);
        if (SUCCEEDED(hr)) {
            if constexpr (storage)
                out = std::make_shared<IStorage>(Key{}, file_, node, mode, false);
            else
                out = std::make_shared<IStream>(IStream::Key{}, file_, node, mode);
        }
        return hr;
    });
}

HRESULT IStorage::CreateStream(std::wstring_view name, DWORD mode, StreamPtr& out)
{
    return OpenElement(name, mode, true, out);
}

HRESULT IStorage::OpenStream(std::wstring_view name, DWORD mode, StreamPtr& out)
{
    return OpenElement(name, mode, false, out);
}

HRESULT IStorage::CreateStorage(std::wstring_view name, DWORD mode, StoragePtr& out)
{
    return OpenElement(name, mode, true, out);
}

HRESULT IStorage::OpenStorage(std::wstring_view name, DWORD mode, StoragePtr& out)
{
    return OpenElement(name, mode, false, out);
}

HRESULT IStorage::CopyTo(IStorage& target)
{
    // Two files have two mutexes, and std::lock takes both without deadlock even if another thread
    // copies in the opposite direction. Within one file there is a single mutex, which must be
    // locked once only.
    std::unique_lock<std::mutex> lockA(file_->mu, std::defer_lock), lockB;
    if (target.file_ == file_) {
        lockA.lock();
    } else {
        lockB = std::unique_lock<std::mutex>(target.file_->mu, std::defer_lock);
        std::lock(lockA, lockB);
    }
    Node* from = root_ ? (file_->Closed() ? nullptr : file_->Root().get()) : node_.get();
    Node* to = target.root_ ? (target.file_->Closed() ? nullptr : target.file_->Root().get()) : target.node_.get();
    if (FAILED(Guard(file_, from)) || FAILED(Guard(target.file_, to)))
        return STG_E_REVERTED;
    if (!CanWrite(target.mode_) || !target.file_->Writable())
        return STG_E_ACCESSDENIED;
    // Both walks go up to the root and start at the node itself, so copying a storage onto itself
    // is refused too. For a copy of A into A/B the first walk goes from B to A and stops there.
    // Nodes of different files can't contain each other.
    if (target.file_ == file_) {
        // Neither may contain the other.
        for (Node* n = to; n; n = n->parent)
            if (n == from)
                return STG_E_ACCESSDENIED;
        for (Node* n = from; n; n = n->parent)
            if (n == to)
                return STG_E_ACCESSDENIED;
    }
    // Class ids are copied, state bits and times are not. Elements that the target already has
    // under other names stay.
    return Safely([&] { return cfb::CopyTree(*file_, *from, *target.file_, *to, false); });
}

HRESULT IStorage::EnumElements(std::vector<STATSTG>& elements)
{
    elements.clear();
    STORAGE_SELF();
    return Safely([&] {
        elements.reserve(self->children.size());
        // The map keeps the order of the format, shorter names first, so "Z" is listed before
        // "AA".
        for (auto& [name, child] : self->children) {
            elements.emplace_back();
            FillStat(*child, elements.back(), STATFLAG_DEFAULT);
        }
        return S_OK;
    });
}

HRESULT IStorage::DestroyElement(std::wstring_view name)
{
    STORAGE_SELF();
    if (!CanWrite(mode_) || !file_->Writable())
        return STG_E_ACCESSDENIED;
    return Safely([&] {
        const std::u16string key = ToName(name);
        if (HRESULT hr = CheckExistingName(key); FAILED(hr))
            return hr;
        auto it = self->children.find(key);
        if (it == self->children.end())
            return STG_E_FILENOTFOUND;
        file_->ReleaseTree(*it->second); // open handles of it answer STG_E_REVERTED
        // A handle that is still open shares ownership of the node, so erasing the entry does not
        // free it under that handle.
        self->children.erase(it);
        file_->Touch(*self);
        return S_OK;
    });
}

HRESULT IStorage::RenameElement(std::wstring_view oldName, std::wstring_view newName)
{
    STORAGE_SELF();
    if (!CanWrite(mode_) || !file_->Writable())
        return STG_E_ACCESSDENIED;
    return Safely([&] {
        const std::u16string from = ToName(oldName), to = ToName(newName);
        // The old name may break the format's rules, so that an element from another writer can be
        // renamed; the new one must follow them.
        if (FAILED(CheckExistingName(from)) || FAILED(cfb::CheckName(to)))
            return STG_E_INVALIDNAME;
        auto it = self->children.find(from);
        if (it == self->children.end())
            return STG_E_FILENOTFOUND;
        auto other = self->children.find(to);
        // Names are compared in upper case, so renaming "photo" to "Photo" finds the element
        // itself. That is allowed; any other element under the new name is not overwritten.
        if (other != self->children.end() && other != it)
            return STG_E_ACCESSDENIED;
        if (it->second->open)
            return STG_E_ACCESSDENIED;
        // The name is the map's key and can't be changed in place. The local pointer keeps the
        // node alive between erasing the old entry and adding the new one.
        std::shared_ptr<Node> node = it->second;
        self->children.erase(it);
        node->name = to;
        self->children.emplace(to, node);
        file_->Touch(*self);
        return S_OK;
    });
}

HRESULT IStorage::SetClass(const CLSID& clsid)
{
    STORAGE_SELF();
    if (!CanWrite(mode_) || !file_->Writable())
        return STG_E_ACCESSDENIED;
    self->clsid = clsid;
    file_->Touch(*self);
    return S_OK;
}

HRESULT IStorage::SetStateBits(DWORD bits, DWORD mask)
{
    STORAGE_SELF();
    if (!CanWrite(mode_) || !file_->Writable())
        return STG_E_ACCESSDENIED;
    // Only bits set in mask change: with state 3, bits 4 and mask 6, the mask clears bit 1 and
    // leaves 1, and adding 4 gives 5.
    self->stateBits = (self->stateBits & ~mask) | (bits & mask);
    file_->Touch(*self);
    return S_OK;
}

HRESULT IStorage::SetElementTimes(std::wstring_view name, const FILETIME* ctime, const FILETIME* atime,
                                  const FILETIME* mtime)
{
    (void)atime; // the format keeps no access time
    STORAGE_SELF();
    if (!CanWrite(mode_) || !file_->Writable())
        return STG_E_ACCESSDENIED;
    return Safely([&] {
        Node* target = self;
        // An empty name stands for this storage itself.
        if (!name.empty()) {
            auto it = self->children.find(ToName(name));
            if (it == self->children.end())
                return STG_E_FILENOTFOUND;
            target = it->second.get();
        }
        file_->Touch(*self);
        // A null time leaves the stored one as it is.
        if (ctime)
            target->ctime = ctime->Value();
        if (mtime)
            target->mtime = mtime->Value();
        return S_OK;
    });
}

HRESULT IStorage::Stat(STATSTG& stat, DWORD flag)
{
    STORAGE_SELF();
    return Safely([&] {
        FillStat(*self, stat, flag);
        // The root shows the path of its file, not the name stored in its node. A root on a byte
        // array has no path set, so its name is empty.
        if (root_)
            stat.pwcsName = (flag & STATFLAG_NONAME) ? std::wstring() : file_->path;
        stat.grfMode = mode_;
        return S_OK;
    });
}

HRESULT IStorage::Commit(DWORD flags)
{
    STORAGE_SELF();
    (void)self;
    // Only the root writes. On a sub-storage this succeeds without doing anything, and its changes
    // wait for the root's commit.
    if (!root_)
        return S_OK;
    return file_->Commit(flags);
}

HRESULT IStorage::Revert()
{
    STORAGE_SELF();
    (void)self;
    // In the same way a sub-storage can't drop its own changes: the call succeeds and they remain.
    if (!root_)
        return S_OK;
    return file_->Revert();
}

// ---------------------------------------------------------------------------
// Root storages

namespace {
// The mode and sector size (512 or 4096) of a new root storage.
HRESULT CheckNewRoot(DWORD mode, const STGOPTIONS* options, uint32_t& sectorSize)
{
    // A new root gets its first structures written at once, so read access is refused here.
    if (FAILED(CheckRootMode(mode)) || !CanWrite(mode))
        return STG_E_INVALIDFLAG;
    sectorSize = options ? options->ulSectorSize : 512;
    if (sectorSize != 512 && sectorSize != 4096)
        return STG_E_INVALIDPARAMETER;
    return S_OK;
}
} // namespace

HRESULT StgCreateStorageEx(const std::filesystem::path& path, DWORD mode, DWORD format, DWORD attrs,
                           const STGOPTIONS* options, StoragePtr& out)
{
    (void)attrs;
    // Releases a root that the caller may still hold in out, so that its file is closed before the
    // same path is opened again.
    out.reset();
    if (format != STGFMT_DOCFILE && format != STGFMT_STORAGE)
        return STG_E_INVALIDPARAMETER;
    uint32_t sectorSize = 0;
    if (HRESULT hr = CheckNewRoot(mode, options, sectorSize); FAILED(hr))
        return hr;
    return Safely([&] {
        std::shared_ptr<cfb::FileLockBytes> bytes;
        const bool replace = (mode & STGM_CREATE) != 0;
        HRESULT hr;
        // Checked before the file is opened, so that an existing file is left untouched when
        // replacing was not asked for.
        if (!replace) {
            std::error_code ec;
            if (std::filesystem::exists(path, ec))
                return STG_E_FILEALREADYEXISTS;
        }
        hr = cfb::FileLockBytes::Open(path, true, true, true, LockFor(mode), bytes);
        if (FAILED(hr))
            return hr;
        std::shared_ptr<CfbFile> file;
        if (FAILED(hr = CfbFile::Create(bytes, sectorSize, (mode & STGM_TRANSACTED) != 0, file)))
            return hr;
        file->path = PathText(path);
        // The handle shares ownership of the CfbFile, which lives on for as long as any handle
        // refers to it.
        out = std::make_shared<IStorage>(IStorage::Key{}, file, file->Root(), mode, true);
        return S_OK;
    });
}

HRESULT StgCreateDocfile(const std::filesystem::path& path, DWORD mode, StoragePtr& out)
{
    return StgCreateStorageEx(path, mode, STGFMT_DOCFILE, 0, nullptr, out);
}

HRESULT StgOpenStorageEx(const std::filesystem::path& path, DWORD mode, DWORD format, DWORD attrs,
                         const STGOPTIONS* options, StoragePtr& out)
{
    (void)attrs;
    (void)options; // the sector size comes from the file
    out.reset();
    if (format != STGFMT_DOCFILE && format != STGFMT_STORAGE)
        return STG_E_INVALIDPARAMETER;
    // Flags that would create, convert or delete a file make no sense for opening one and are
    // refused.
    if (FAILED(CheckRootMode(mode)) || (mode & (STGM_CREATE | STGM_CONVERT | STGM_DELETEONRELEASE)))
        return STG_E_INVALIDFLAG;
    return Safely([&] {
        std::shared_ptr<cfb::FileLockBytes> bytes;
        HRESULT hr = cfb::FileLockBytes::Open(path, CanWrite(mode), false, false, LockFor(mode), bytes);
        if (FAILED(hr))
            return hr;
        std::shared_ptr<CfbFile> file;
        // The file's own writability follows the root's mode, so under a read-only root no child
        // can be opened for writing.
        if (FAILED(hr = CfbFile::Open(bytes, CanWrite(mode), (mode & STGM_TRANSACTED) != 0, file)))
            return hr;
        file->path = PathText(path);
        out = std::make_shared<IStorage>(IStorage::Key{}, file, file->Root(), mode, true);
        return S_OK;
    });
}

HRESULT StgOpenStorage(const std::filesystem::path& path, DWORD mode, StoragePtr& out)
{
    return StgOpenStorageEx(path, mode, STGFMT_DOCFILE, 0, nullptr, out);
}

namespace {
// Tells whether the start of the byte array looks like a compound file; nothing behind the first
// 32 bytes is read. "No" is S_FALSE, which is a success code, so callers must compare with S_OK
// and not use SUCCEEDED.
HRESULT CheckSignature(ILockBytes& bytes)
{
    static const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    uint8_t h[32] = {};
    size_t got = 0;
    // A failed read, fewer than 32 bytes or a total below the 512 bytes of a header all count as
    // "no".
    if (FAILED(bytes.ReadAt(0, h, sizeof h, &got)) || got < sizeof h || bytes.Size() < 512)
        return S_FALSE;
    if (std::memcmp(h, signature, 8) != 0 || h[28] != 0xFE || h[29] != 0xFF)
        return S_FALSE;
    // The major version is stored low byte first: 03 00 gives 3.
    const int major = h[26] | (h[27] << 8);
    return major == 3 || major == 4 ? S_OK : S_FALSE;
}
} // namespace

HRESULT StgIsStorageFile(const std::filesystem::path& path)
{
    return Safely([&] {
        std::shared_ptr<cfb::FileLockBytes> bytes;
        // Opened for reading and without a lock, as this is only a brief look. A file that can't
        // be opened returns that error, not S_FALSE.
        HRESULT hr = cfb::FileLockBytes::Open(path, false, false, false, cfb::FileLockBytes::Lock::None, bytes);
        if (FAILED(hr))
            return hr;
        return CheckSignature(*bytes);
    });
}

HRESULT StgIsStorageILockBytes(const LockBytesPtr& bytes)
{
    if (!bytes)
        return STG_E_INVALIDPOINTER;
    return CheckSignature(*bytes);
}

HRESULT StgCreateDocfileOnILockBytes(const LockBytesPtr& bytes, DWORD mode, const STGOPTIONS* options,
                                     StoragePtr& out)
{
    out.reset();
    if (!bytes)
        return STG_E_INVALIDPOINTER;
    uint32_t sectorSize = 0;
    if (HRESULT hr = CheckNewRoot(mode, options, sectorSize); FAILED(hr))
        return hr;
    return Safely([&] {
        std::shared_ptr<CfbFile> file;
        // There is no file to lock here, so the sharing bits of the mode are checked but have no
        // further effect.
        HRESULT hr = CfbFile::Create(bytes, sectorSize, (mode & STGM_TRANSACTED) != 0, file);
        if (FAILED(hr))
            return hr;
        out = std::make_shared<IStorage>(IStorage::Key{}, file, file->Root(), mode, true);
        return S_OK;
    });
}

HRESULT StgOpenStorageOnILockBytes(const LockBytesPtr& bytes, DWORD mode, StoragePtr& out)
{
    out.reset();
    if (!bytes)
        return STG_E_INVALIDPOINTER;
    // The sector size is not asked for, since Open takes it from the header.
    if (FAILED(CheckRootMode(mode)))
        return STG_E_INVALIDFLAG;
    return Safely([&] {
        std::shared_ptr<CfbFile> file;
        HRESULT hr = CfbFile::Open(bytes, CanWrite(mode), (mode & STGM_TRANSACTED) != 0, file);
        if (FAILED(hr))
            return hr;
        out = std::make_shared<IStorage>(IStorage::Key{}, file, file->Root(), mode, true);
        return S_OK;
    });
}
