/*
 * Puts a finished file in the place of a case file and flushes it to disk on the way. A move is a
 * rename where possible; between volumes it becomes a copy beside the target, a rename of that
 * copy and the removal of the source. Replace first gives the old content a backup name, then does
 * the same move. Helpers report failure through errno and therefore save it across cleanup calls,
 * and the public functions turn it into text. Steps that go through Run can be made to fail by the
 * fault hook.
 */
#include "document/docfile_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <vector>

#include "core/log.h"
#include "document/marquee_scope.h"
#include "platform/win32/unicode.h"

namespace DocfileFiles {
namespace {

std::mutex g_hookMutex;
FaultHook g_hook;

int Fault(Step step, const std::string& path)
{
    // The lock is held while the hook runs, so a hook must not call SetFaultHook itself; that
    // would deadlock.
    std::lock_guard lock(g_hookMutex);
    return g_hook ? g_hook(step, path) : 0;
}

// Runs op unless a fault is injected; false with errno set on failure.
template <class Op>
bool Run(Step step, const std::string& path, Op op)
{
    // A nonzero answer becomes errno and the real operation is skipped. A hook returning EXDEV for
    // the source's Rename, for example, sends MoveNative down its copying road on a single volume.
    if (int e = Fault(step, path)) {
        errno = e;
        return false;
    }
    return op();
}

std::wstring SystemMessage(int e) { return Unicode::FromUtf8(std::strerror(e)); }

std::string Folder(const std::string& path)
{
    std::string parent = std::filesystem::path(path).parent_path().string();
    return parent.empty() ? std::string(".") : parent;
}

bool SyncPath(const std::string& path, int flags)
{
    return Run(Step::Sync, path, [&] {
        int fd = ::open(path.c_str(), flags | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool ok = ::fsync(fd) == 0;
        // close may change errno, so the value from fsync is kept for the caller.
        const int e = errno;
        ::close(fd);
        errno = e;
        return ok;
    });
}

bool SyncFolder(const std::string& path) { return SyncPath(Folder(path), O_RDONLY | O_DIRECTORY); }

bool Rename(const std::string& from, const std::string& to)
{
    return Run(Step::Rename, from, [&] { return ::rename(from.c_str(), to.c_str()) == 0; });
}

std::string RandomSuffix()
{
    static std::mutex m;
    static std::mt19937_64 rng{std::random_device{}()};
    std::lock_guard lock(m);
    // Sixteen hex digits of a 64-bit number and the terminating zero.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", (unsigned long long)rng());
    return buf;
}

bool WriteAll(int fd, const char* data, size_t size, const std::string& path)
{
    while (size > 0) {
        ssize_t n = 0;
        // An interrupted write counts as done for Run, so the loop can retry it. Writes may also
        // be partial: if 400 of 1000 bytes are taken, the next pass offers the other 600.
        if (!Run(Step::Write, path, [&] {
                n = ::write(fd, data, size);
                return n >= 0 || errno == EINTR;
            }))
            return false;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Copies source into the new file temp (which must not exist), flushed to disk.
bool CopyTo(const std::string& source, const std::string& temp, const Progress& progress = {})
{
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st {};
    // Zero when the size cannot be read, so a progress callback must not divide by the total
    // unchecked.
    const uint64_t total = ::fstat(in, &st) == 0 ? uint64_t(st.st_size) : 0;
    uint64_t moved = 0;
    int out = -1;
    if (!Run(Step::CreateTemp, temp, [&] {
            // O_EXCL refuses an existing name with EEXIST, the one error after which CopyBeside
            // tries another name.
            out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            return out >= 0;
        })) {
        const int e = errno;
        ::close(in);
        errno = e;
        return false;
    }
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!WriteAll(out, buffer.data(), size_t(n), temp)) {
            ok = false;
            break;
        }
        moved += uint64_t(n);
        if (progress)
            progress(moved, total);
        BusyPump();
    }
    // Keeps the first error: the flush runs only if the copy succeeded, and a failing close counts
    // only if nothing failed before it.
    int e = errno;
    if (ok && !Run(Step::Sync, temp, [&] { return ::fsync(out) == 0; })) {
        ok = false;
        e = errno;
    }
    if (::close(out) != 0 && ok) {
        ok = false;
        e = errno;
    }
    ::close(in);
    if (!ok)
        ::unlink(temp.c_str());
    errno = e;
    return ok;
}

// Copies source into a new file of target's folder; its path in temp.
bool CopyBeside(const std::string& source, const std::string& target, std::string& temp, const Progress& progress)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        // In the target's own folder, so that the final rename stays within one volume.
        temp = Folder(target) + "/.vqs-" + RandomSuffix() + ".tmp";
        if (CopyTo(source, temp, progress))
            return true;
        if (errno != EEXIST)
            break;
    }
    const int e = errno;
    temp.clear();
    errno = e;
    return false;
}

bool MoveNative(const std::string& source, const std::string& target, const Progress& progress = {})
{
    // Flushed before the rename, so the target's name does not come to stand for data that has not
    // reached the disk.
    if (!SyncPath(source, O_RDONLY))
        return false;
    if (Rename(source, target)) {
        SyncFolder(target);  // the rename is done; a failed folder flush loses nothing
        return true;
    }
    // Only a rename between volumes is worth copying for; after other errors the source and target
    // are left as they were.
    if (errno != EXDEV)
        return false;
    std::string temp;
    if (!CopyBeside(source, target, temp, progress))
        return false;
    if (!Rename(temp, target)) {
        const int e = errno;
        ::unlink(temp.c_str());
        errno = e;
        return false;
    }
    // The source is deleted only after this flush, so it still exists while the new name is being
    // written to disk.
    SyncFolder(target);
    ::unlink(source.c_str());
    return true;
}

void LogMove(const std::wstring& source, const std::wstring& target)
{
    LOG_INF(L"Document MoveFrom filepath: " + source + L"Document MoveTo filepath: " + target);
}

} // namespace

void SetFaultHook(FaultHook hook)
{
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

bool Move(const std::wstring& source, const std::wstring& target, std::wstring& errorText, const Progress& progress)
{
    LogMove(source, target);
    if (MoveNative(Unicode::ToUtf8(source), Unicode::ToUtf8(target), progress))
        return true;
    errorText = SystemMessage(errno);
    return false;
}

bool Replace(const std::wstring& replacement, const std::wstring& replaced, std::wstring& errorText,
             std::wstring* backupPath)
{
    LogMove(replacement, replaced);
    if (backupPath)
        backupPath->clear();
    const std::string from = Unicode::ToUtf8(replacement), to = Unicode::ToUtf8(replaced);
    // The backup is a second name of the case file, so the previous content stays on
    // disk whatever happens to the case file's name.
    std::string backup;
    int e = 0;
    for (unsigned n = 0; n < 64 && backup.empty(); ++n) {
        char name[16];
        // Four hex digits, so 0x1A2F gives ZVK1A2F.tmp. A name already taken leads to another
        // draw, up to 64 in all.
        std::snprintf(name, sizeof name, "ZVK%04X.tmp", unsigned(std::random_device{}() & 0xFFFF));
        const std::string candidate = Folder(to) + "/" + name;
        if (Run(Step::Link, candidate, [&] { return ::link(to.c_str(), candidate.c_str()) == 0; }))
            backup = candidate;
        else if ((e = errno) == EPERM || e == EOPNOTSUPP || e == EMLINK) {
            // No second names on this volume: the backup is a flushed copy.
            if (CopyTo(to, candidate))
                backup = candidate;
            else if ((e = errno) != EEXIST)
                break;
        } else if (e != EEXIST)
            break;
    }
    if (backup.empty()) {
        errorText = SystemMessage(e ? e : EEXIST);
        return false;
    }
    struct stat previous {};
    // Read before the move, because afterwards the name belongs to the new file.
    const bool hadMode = ::stat(to.c_str(), &previous) == 0;
    if (!MoveNative(from, to)) {
        e = errno;
        ::unlink(backup.c_str());
        errorText = SystemMessage(e);
        return false;
    }
    // The mask keeps the permission bits and drops the file type: mode 0100640 becomes 0640. A
    // failure is only logged, since the new content is already in place.
    if (hadMode && ::chmod(to.c_str(), previous.st_mode & 07777) != 0)
        LOG_ERR(L"Unable to keep the permissions of: " + replaced);
    if (backupPath)
        *backupPath = Unicode::FromUtf8(backup);
    return true;
}

} // namespace DocfileFiles
