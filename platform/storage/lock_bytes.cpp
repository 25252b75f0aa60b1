/*
 * Two byte stores addressed by absolute offset: one keeps its bytes in a vector, the other works
 * on a POSIX file descriptor. Neither has a current position, so reads and writes need no seek
 * first. A file store gets its descriptor from Open or Adopt, and its destructor closes it. The
 * file store also tracks the length in size_, which Open sets and successful writes and resizes
 * update. System errors mostly pass through one errno table, while failed reads and lock attempts
 * choose their codes themselves.
 */
#include "platform/storage/lock_bytes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace cfb {

HRESULT ErrnoToHresult(int err)
{
    switch (err) {
    case ENOENT: return STG_E_FILENOTFOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENXIO:
    case ENODEV: return STG_E_ACCESSDENIED;
    case EROFS: return STG_E_DISKISWRITEPROTECTED;
    case EWOULDBLOCK: return STG_E_SHAREVIOLATION;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return STG_E_MEDIUMFULL;
    case EMFILE:
    case ENFILE: return STG_E_TOOMANYOPENFILES;
    case ENOMEM: return STG_E_INSUFFICIENTMEMORY;
    // An errno not listed above, such as EIO, ends here even when it came from opening the file.
    default: return STG_E_WRITEFAULT;
    }
}

MemoryLockBytes::MemoryLockBytes(const void* data, size_t size)
    : bytes_(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size)
{
}

HRESULT MemoryLockBytes::ReadAt(uint64_t offset, void* buffer, size_t count, size_t* read)
{
    // Reading past the end is not an error: the count is cut and S_OK returned. With 10 bytes
    // stored, 5 asked at offset 8 gives 2, and offset 10 gives 0. Testing the offset first keeps
    // the unsigned subtraction from wrapping.
    size_t n = 0;
    if (offset < bytes_.size())
        n = size_t(std::min<uint64_t>(count, bytes_.size() - offset));
    if (n)
        std::memcpy(buffer, bytes_.data() + offset, n);
    if (read)
        *read = n;
    return S_OK;
}

HRESULT MemoryLockBytes::WriteAt(uint64_t offset, const void* data, size_t count)
{
    if (!count)
        return S_OK;
    if (offset + count > bytes_.size()) {
        try {
            // Growing zero-fills any gap: with 4 bytes stored, writing 2 at offset 6 makes the
            // size 8 and leaves bytes 4 and 5 zero.
            bytes_.resize(size_t(offset + count));
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
    }
    std::memcpy(bytes_.data() + offset, data, count);
    return S_OK;
}

HRESULT MemoryLockBytes::SetSize(uint64_t size)
{
    try {
        bytes_.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        return STG_E_MEDIUMFULL;
    }
    return S_OK;
}

// Since out is cleared first and set only at the end, a failed call leaves it empty. Each failure
// after the open closes the descriptor.
HRESULT FileLockBytes::Open(const std::filesystem::path& path, bool write, bool create, bool truncate, Lock lock,
                            std::shared_ptr<FileLockBytes>& out)
{
    out.reset();
    int flags = (write ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    if (create)
        flags |= O_CREAT;
    struct stat st {};
    if (write && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return STG_E_ACCESSDENIED; // a read-only file stays read-only, also for root
    // Without blocking: a FIFO must not wait for a writer. Only a regular file is used;
    // a folder, FIFO, socket or device is refused at once, as a folder is elsewhere.
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0)
        return ErrnoToHresult(errno);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return STG_E_ACCESSDENIED;
    }
    if (int fl = ::fcntl(fd, F_GETFL); fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
        // Saved first because close may overwrite errno.
        int err = errno;
        ::close(fd);
        return ErrnoToHresult(err);
    }
    if (lock != Lock::None && ::flock(fd, (lock == Lock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? STG_E_SHAREVIOLATION : STG_E_LOCKVIOLATION;
    }
    // Truncation waits until the lock is held; passing O_TRUNC to open would empty a file that
    // another holder has locked.
    if (truncate && ::ftruncate(fd, 0) != 0) {
        int err = errno;
        ::close(fd);
        return ErrnoToHresult(err);
    }
    auto lb = std::make_shared<FileLockBytes>();
    lb->fd_ = fd;
    lb->size_ = truncate ? 0 : uint64_t(st.st_size);
    lb->path_ = path;
    out = std::move(lb);
    return S_OK;
}

FileLockBytes::~FileLockBytes()
{
    if (fd_ >= 0)
        ::close(fd_); // closing the descriptor drops the lock
}

// Takes over the descriptor and, with it, any flock, which belongs to the open file description.
// Setting other.fd_ to -1 keeps its destructor from closing it; path_ stays unchanged here.
void FileLockBytes::Adopt(FileLockBytes& other)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = other.fd_;
    size_ = other.size_;
    other.fd_ = -1;
}

HRESULT FileLockBytes::ReadAt(uint64_t offset, void* buffer, size_t count, size_t* read)
{
    size_t done = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    // pread may return less than asked, so the loop runs until the count is met or 0 signals end
    // of file. A short read still returns S_OK, so callers must look at *read.
    while (done < count) {
        ssize_t n = ::pread(fd_, p + done, count - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (read)
                *read = done;
            return STG_E_READFAULT;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    if (read)
        *read = done;
    return S_OK;
}

HRESULT FileLockBytes::WriteAt(uint64_t offset, const void* data, size_t count)
{
    size_t done = 0;
    auto* p = static_cast<const uint8_t*>(data);
    while (done < count) {
        ssize_t n = ::pwrite(fd_, p + done, count - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ErrnoToHresult(errno);
        }
        done += size_t(n);
    }
    if (offset + count > size_)
        size_ = offset + count;
    return S_OK;
}

HRESULT FileLockBytes::WriteParts(uint64_t offset, const std::vector<Part>& parts)
{
    std::vector<iovec> iov;
    iov.reserve(parts.size());
    uint64_t total = 0;
    for (const Part& p : parts) {
        // Empty parts are left out: a trailing one would never be skipped below, and the outer
        // loop would not end.
        if (p.size)
            iov.push_back({const_cast<void*>(p.data), p.size});
        total += p.size;
    }
    size_t first = 0;
    uint64_t done = 0;
    while (first < iov.size()) {
        // pwritev rejects more than IOV_MAX entries, so longer lists go out in batches.
        const int count = int(std::min<size_t>(iov.size() - first, IOV_MAX));
        ssize_t n = ::pwritev(fd_, iov.data() + first, count, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ErrnoToHresult(errno);
        }
        done += uint64_t(n);
        // Skip what went out; a part written in half continues where it stopped.
        while (n > 0 && first < iov.size()) {
            if (size_t(n) >= iov[first].iov_len) {
                n -= ssize_t(iov[first].iov_len);
                ++first;
            } else {
                // With parts of 10 and 20 bytes and 15 written, the first is skipped and the
                // second moves on by 5 with 15 left; the next call writes at offset + 15.
                iov[first].iov_base = static_cast<uint8_t*>(iov[first].iov_base) + n;
                iov[first].iov_len -= size_t(n);
                n = 0;
            }
        }
    }
    if (offset + total > size_)
        size_ = offset + total;
    return S_OK;
}

HRESULT FileLockBytes::SetSize(uint64_t size)
{
    if (::ftruncate(fd_, off_t(size)) != 0)
        return ErrnoToHresult(errno);
    // Reached only after ftruncate succeeds, so a failed resize keeps the old length.
    size_ = size;
    return S_OK;
}

HRESULT FileLockBytes::Flush()
{
    if (::fdatasync(fd_) != 0)
        return ErrnoToHresult(errno);
    return S_OK;
}

} // namespace cfb
