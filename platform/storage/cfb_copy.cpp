/*
 * Copies storage trees between compound files and uses that to rebuild a file without its free
 * sectors. Consolidate creates a fresh file with the same sector size, in memory or beside the
 * original, fills it with CopyTree and commits it. Only then does it replace the old bytes, after
 * which AdoptLayout moves the fresh sector bookkeeping into the existing object. The existing
 * nodes stay in place, so pointers to them remain valid. A failure before the replacement leaves
 * the old file and its layout in use.
 */
#include "platform/storage/cfb_file.h"

#include "platform/storage/lock_bytes.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cfb {

// Merges rather than replaces: children of the target that the source lacks stay. A failure
// returns at once and leaves what was copied so far.
HRESULT CopyTree(CfbFile& src, Node& from, CfbFile& dst, Node& to, bool keepMeta)
{
    to.clsid = from.clsid;
    if (keepMeta) {
        to.stateBits = from.stateBits;
        to.ctime = from.ctime;
        to.mtime = from.mtime;
    }
    dst.Touch(to);
    // Set again after Touch, so that the source's time is the final one.
    if (keepMeta)
        to.mtime = from.mtime;
    std::vector<uint8_t> buffer;
    for (auto& [name, child] : from.children) {
        std::shared_ptr<Node> target;
        if (auto it = to.children.find(name); it != to.children.end()) {
            if (it->second->storage == child->storage) {
                target = it->second;
            } else {
                // An element of the other kind has to go, but not while it is open. Its tree is
                // released before the erase, which may drop the last reference to the node.
                if (it->second->open)
                    return STG_E_ACCESSDENIED;
                dst.ReleaseTree(*it->second);
                to.children.erase(it);
            }
        }
        if (!target) {
            target = std::make_shared<Node>();
            target->name = child->name;
            target->storage = child->storage;
            target->parent = &to;
            if (target->storage)
                target->ctime = target->mtime = StgCurrentFileTime().Value();
            to.children.emplace(target->name, target);
        }
        HRESULT hr;
        if (child->storage) {
            if (FAILED(hr = CopyTree(src, *child, dst, *target, keepMeta)))
                return hr;
            continue;
        }
        if (keepMeta) {
            target->clsid = child->clsid;
            target->stateBits = child->stateBits;
            target->ctime = child->ctime;
            target->mtime = child->mtime;
        }
        // Emptied first, so that a longer old stream leaves no tail behind the new data.
        if (FAILED(hr = dst.SetStreamSize(*target, 0)))
            return hr;
        // Copies in pieces of at most 1 MiB. An empty stream gives an empty buffer and skips the
        // loop.
        buffer.resize(size_t(std::min<uint64_t>(child->size, 1 << 20)));
        for (uint64_t pos = 0; pos < child->size;) {
            size_t got = 0;
            if (FAILED(hr = src.ReadStream(*child, pos, buffer.data(), buffer.size(), &got)))
                return hr;
            // Without this check, a read that returns nothing before the end would loop forever.
            if (!got)
                return STG_E_READFAULT;
            if (FAILED(hr = dst.WriteStream(*target, pos, buffer.data(), got)))
                return hr;
            pos += got;
        }
    }
    return S_OK;
}

void CfbFile::AdoptLayout(CfbFile& fresh)
{
    struct Walk {
        static void Pair(Node& mine, Node& theirs)
        {
            // Takes over where the data lies, while the node keeps its own name, parent and
            // metadata.
            mine.loc = theirs.loc;
            mine.chain = std::move(theirs.chain);
            mine.mem = std::move(theirs.mem);
            mine.size = theirs.size;
            mine.walked = theirs.walked;
            mine.start = theirs.start;
            mine.damaged = theirs.damaged;
            mine.brokenLink = theirs.brokenLink;
            mine.changed = false;
            mine.base.clear();
            auto a = mine.children.begin();
            auto b = theirs.children.begin();
            // Pairs children by position, not by name. This needs both trees to hold the same
            // elements in the same order, as they do right after a full copy.
            for (; a != mine.children.end() && b != theirs.children.end(); ++a, ++b)
                Pair(*a->second, *b->second);
        }
    };
    Walk::Pair(*root_, *fresh.root_);
    state_ = std::move(fresh.state_);
    nSectors_ = fresh.nSectors_;
    committedSectors_ = fresh.committedSectors_;
    fatLocs_ = std::move(fresh.fatLocs_);
    difLocs_ = std::move(fresh.difLocs_);
    pages_ = std::move(fresh.pages_);
    free_ = std::move(fresh.free_);
    scanPage_ = 0;
    tailTried_ = false;
    changed_.clear();
    taken_.clear();
    miniContainer_ = std::move(fresh.miniContainer_);
    miniContainerSize_ = fresh.miniContainerSize_;
    oldDir_ = std::move(fresh.oldDir_);
    oldMiniFat_ = std::move(fresh.oldMiniFat_);
    oldDirChain_ = std::move(fresh.oldDirChain_);
    oldMiniFatChain_ = std::move(fresh.oldMiniFatChain_);
    dirty_ = false;
    // Its state has been moved out, so it must not be used as a file any more.
    fresh.closed_ = true;
}

// Rewrites the whole file compactly when much of it is free space. The compact copy
// is written beside the file and renamed over it, so a crash leaves one or the other.
HRESULT CfbFile::Consolidate()
{
    const uint32_t freeSectors = FreeSectorCount();
    // Goes on only if at least a quarter of the sectors and at least 64 KiB are free. With
    // 512-byte sectors, a file of 1000 sectors needs 250 free ones, and one of 400 needs 128, not
    // 100. The casts keep the products from overflowing 32 bits.
    if (freeSectors == 0 || uint64_t(freeSectors) * 4 < nSectors_ || uint64_t(freeSectors) * sectorSize_ < 65536)
        return S_OK;
    std::shared_ptr<CfbFile> fresh;
    if (auto* mem = dynamic_cast<MemoryLockBytes*>(bytes_.get())) {
        auto target = std::make_shared<MemoryLockBytes>();
        if (FAILED(Create(target, sectorSize_, false, fresh)) ||
            FAILED(CopyTree(*this, *root_, *fresh, *fresh->root_, true)) || FAILED(fresh->CommitNow()))
            return S_OK; // the plain commit stands
        std::vector<uint8_t> bytes = target->CopyBytes();
        mem->Swap(bytes);
        AdoptLayout(*fresh);
        return S_OK;
    }
    auto* file = dynamic_cast<FileLockBytes*>(bytes_.get());
    if (!file)
        return S_OK;
    const std::filesystem::path& path = file->Path();
    // In the same directory, because a rename replaces a file atomically only within one file
    // system.
    std::string pattern = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return S_OK;
    ::close(fd);
    const std::filesystem::path tmp = pattern;
    std::shared_ptr<FileLockBytes> target;
    bool ok = SUCCEEDED(FileLockBytes::Open(tmp, true, false, true, FileLockBytes::Lock::Exclusive, target));
    if (ok) {
        // Gives the copy the old file's owner and mode as far as permitted; a refusal is ignored.
        // The owner comes first, since changing it can clear the set-id bits.
        struct stat st {};
        if (::fstat(file->Fd(), &st) == 0) {
            (void)::fchown(target->Fd(), st.st_uid, st.st_gid);
            (void)::fchmod(target->Fd(), st.st_mode & 07777);
        }
        // The order matters: the rename comes after a successful commit, so the real name never
        // refers to a half-written copy.
        ok = SUCCEEDED(Create(target, sectorSize_, false, fresh)) &&
             SUCCEEDED(CopyTree(*this, *root_, *fresh, *fresh->root_, true)) && SUCCEEDED(fresh->CommitNow()) &&
             ::rename(tmp.c_str(), path.c_str()) == 0;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return S_OK;
    }
    // Syncing the directory makes the rename itself durable. An empty parent path means the
    // current directory.
    int dirFd = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    file->Adopt(*target);
    AdoptLayout(*fresh);
    return S_OK;
}

} // namespace cfb
