/*
 * Path, file and folder helpers for Linux that take wide strings and convert them to file system
 * paths before calling the system. The text functions at the top work on the string alone, while
 * the later ones ask the disk. WriteFileAtomic and CopyFileW both go through WriteAside, which
 * fills a temporary file and renames it over the target. The product folder name and the folder
 * provider are shared state behind one mutex, and the sync switch is an atomic flag. Failures come
 * back as return values, often with a reason text or a log line, and FindFileInFolderTree is one
 * that can throw.
 */
#include "core/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <mutex>
#include <ostream>
#include <sstream>

#include "core/fs_path.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/text_util.h"

namespace fs = std::filesystem;

namespace FileUtil {
namespace {

std::wstring FromPath(const fs::path& p) { return Unicode::FromUtf8Escaped(p.string()); }

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Gives an unset variable and an empty one the same result, so callers test only for empty text
// before they fall back to a default.
std::string EnvText(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::wstring HomeFolder() { return GlobalUtil::FromUtf8(EnvText("HOME")); }

// One mutex guards both ProductFolderName and Provider. It is not recursive, so code that holds it
// must not call a function here that locks it again, such as GetAppDataProductFolder. These
// function-local statics are built on first use, which lets other static initialisers call in
// early.
std::mutex& ConfigMutex()
{
    static std::mutex m;
    return m;
}

std::wstring& ProductFolderName()
{
    static std::wstring name = L"Vistrel 8.1";
    return name;
}

FolderProvider& Provider()
{
    static FolderProvider provider;
    return provider;
}

// The file "exists" for FileExists: stat succeeds, or the entry is listed in its folder
// though it cannot be examined.
bool EntryExists(const std::string& p)
{
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0)
        return true;
    // stat follows a link and lstat does not. If the link can be seen but its target cannot be
    // reached, stat fails with EACCES while lstat still finds the entry.
    if (errno == EACCES) {
        struct stat lst {};
        return ::lstat(p.c_str(), &lst) == 0;
    }
    if (errno == ENOENT) {
        struct stat lst {};
        return ::lstat(p.c_str(), &lst) == 0;  // a dangling link is an entry
    }
    return false;
}

} // namespace

// Swaps separators one for one, so the length stays the same. Repeated separators, "." and ".."
// are left as they are.
std::wstring NormalizePath(std::wstring_view path)
{
    std::wstring out(path);
    std::replace(out.begin(), out.end(), L'\\', L'/');
    return out;
}

// Leaves exactly one separator at the seam: "a/" and "/b" give "a/b". An empty folder returns name
// untouched, with its leading separators, and an empty name leaves the folder ending in a
// separator.
std::wstring JoinPath(std::wstring_view folder, std::wstring_view name)
{
    if (folder.empty())
        return std::wstring(name);
    std::wstring out(folder);
    // Stopping at one character keeps a root folder, so "/" and "x" give "/x". It also means out
    // is never empty when back() is called below.
    while (out.size() > 1 && IsSeparator(out.back()))
        out.pop_back();
    size_t skip = 0;
    while (skip < name.size() && IsSeparator(name[skip]))
        ++skip;
    if (!IsSeparator(out.back()))
        out.push_back(L'/');
    out.append(name.substr(skip));
    return out;
}

// Works on the text alone. "/a/b/" gives "/a", "/a" gives "/", a bare name gives empty text, and
// the parent of "/" is "/" itself.
std::wstring GetParentPath(std::wstring_view path)
{
    std::wstring p = NormalizePath(path);
    // Drop trailing separators (a root stays a root).
    while (p.size() > 1 && p.back() == L'/')
        p.pop_back();
    const size_t slash = p.rfind(L'/');
    if (slash == std::wstring::npos)
        return {};
    // A run of separators counts as one: in "/a//b" the last slash is at 3, end steps back to 2,
    // and the result is "/a".
    size_t end = slash;
    while (end > 0 && p[end - 1] == L'/')
        --end;
    if (end == 0)
        return L"/";
    return p.substr(0, end);
}

std::wstring GetFileName(std::wstring_view path)
{
    const size_t slash = path.find_last_of(L"/\\");
    return std::wstring(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
}

// Cuts at the last dot only, so "a.tar.gz" gives "a.tar". A dot in first place belongs to the
// name, so ".profile" stays whole, which matches GetExtension finding no extension there.
std::wstring GetStem(std::wstring_view path)
{
    std::wstring name = GetFileName(path);
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0)
        name.resize(dot);
    return name;
}

std::wstring GetExtension(std::wstring_view path, bool withoutDot)
{
    const std::wstring name = GetFileName(path);
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos || dot == 0)
        return {};
    return name.substr(withoutDot ? dot + 1 : dot);
}

// Removes the current extension by its length, which works because GetExtension returns the tail
// of the path, dot included. "a/b.txt" with "md" gives "a/b.md". An empty ext just strips the old
// one.
std::wstring ReplaceExtension(std::wstring_view path, std::wstring_view ext)
{
    std::wstring out(path);
    const std::wstring current = GetExtension(path, false);
    out.resize(out.size() - current.size());
    if (!ext.empty() && ext[0] != L'.')
        out.push_back(L'.');
    out.append(ext);
    return out;
}

// Accepts an extension with or without its dot, or a whole file name, and ignores case. List items
// may also come without the dot.
bool HasExtension(std::wstring_view ext, const std::vector<std::wstring>& list)
{
    std::wstring e(ext);
    // A separator, or a dot after the first character, marks ext as a file name: "report.pdf" is
    // cut to ".pdf", while ".pdf" and "pdf" skip this step. A name that has no extension matches
    // nothing.
    if (e.find_first_of(L"/\\") != std::wstring::npos || e.find(L'.', 1) != std::wstring::npos) {
        e = GetExtension(e);
        if (e.empty())
            return false;
    }
    if (e.empty())
        return false;
    if (e[0] != L'.')
        e.insert(e.begin(), L'.');
    for (const auto& item : list) {
        std::wstring x = item;
        if (!x.empty() && x[0] != L'.')
            x.insert(x.begin(), L'.');
        if (GlobalUtil::EqualsNoCase(e, x))
            return true;
    }
    return false;
}

// Cleans name as well as judging it: forbidden characters are dropped and the ends trimmed, so
// "a:b?.txt" becomes "ab.txt". The caller's string changes only when the result is true.
bool IsValidFileName(std::wstring& name)
{
    std::wstring copy;
    for (wchar_t c : name)
        if (std::wstring_view(L"<>:\"/\\|?*").find(c) == std::wstring_view::npos)
            copy.push_back(c);
    copy = GlobalUtil::Trim(copy, L" \t\r\n");
    if (copy.empty())
        return false;
    // Windows reserves these device names, alone or with an extension. "CON" and "con.txt" are
    // refused because the length is 3 or the last dot is at 3, while "CONSOLE" passes.
    const std::wstring upper = GlobalUtil::ToUpper(copy.substr(0, std::min<size_t>(copy.size(), 3)));
    const size_t lastDot = copy.rfind(L'.');
    if (upper == L"CON" || upper == L"PRN" || upper == L"AUX" || upper == L"NUL") {
        if (copy.size() == 3 || lastDot == 3)
            return false;
    }
    // The same test one place further on for numbered ports: "COM1" and "COM1.txt" are refused.
    // "COM10" passes because its length is 5 and it has no dot at 4.
    if ((upper == L"LPT" || upper == L"COM") && copy.size() >= 4 && copy[3] >= L'1' && copy[3] <= L'9') {
        if (copy.size() == 4 || lastDot == 4)
            return false;
    }
    name = copy;
    return true;
}

// Chooses by extension alone and never opens the file. A name without an extension, or with one
// not listed, falls through to 5.
int GetAttachmentMediaKind(std::wstring_view fileName)
{
    const std::wstring ext = GetExtension(fileName, false);
    if (HasExtension(ext, {L".avi", L".mkv", L".mov", L".mp4", L".mpeg", L".mpg", L".wmv"}))
        return 2;
    if (HasExtension(ext, {L".m4a", L".mp3", L".ogg", L".wav", L".wma"}))
        return 3;
    if (HasExtension(ext, {L".pdf"}))
        return 4;
    return 5;
}

bool FileExists(std::wstring_view path)
{
    // An embedded NUL would end the C string early, so a test of "a", NUL, "b" would answer for
    // "a" instead.
    if (path.empty() || path.find(L'\0') != std::wstring_view::npos)
        return false;
    return EntryExists(ToFsPath(path).string());
}

bool IsDir(std::wstring_view path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    const bool dir = fs::is_directory(ToFsPath(path), ec);
    // A path that is missing, or that runs through a non-folder, is an ordinary "no" and is not
    // logged. Other errors, such as a refused permission, are logged and still answer false.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        LOG_ERR(L"File system error for " + std::wstring(path) + L": " + GlobalUtil::FromUtf8(ec.message()));
    return dir && !ec;
}

// Asks the same question as IsDir through a plain stat and logs nothing, which suits callers that
// probe a path. A link to a folder counts as a folder.
bool IsDirectoryAttr(std::wstring_view path)
{
    if (path.empty())
        return false;
    struct stat st {};
    return ::stat(ToFsPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(std::wstring_view path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    return fs::is_regular_file(ToFsPath(path), ec);
}

// Looks only for the byte order mark FF FE at the start. A file shorter than two bytes, or UTF-16
// text without the mark, gives false.
bool IsUTF16LEFile(std::wstring_view path)
{
    if (path.empty())
        return false;
    const int fd = ::open(ToFsPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char bom[2] = {};
    const ssize_t n = ::read(fd, bom, 2);
    ::close(fd);
    return n == 2 && bom[0] == 0xFF && bom[1] == 0xFE;
}

bool IsFileShareable(std::wstring_view path)
{
    if (path.empty())
        return false;
    const int fd = ::open(ToFsPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // flock is advisory, so this fails only while another opener holds an exclusive flock on the
    // file. Closing the descriptor drops the shared lock again, so the answer holds just for the
    // moment of the call.
    const bool ok = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);
    return ok;
}

// Returns -1 for a missing path, a folder or another non-regular file, so that 0 always means an
// existing empty file.
int64_t GetFileSize(std::wstring_view path)
{
    if (path.empty())
        return -1;
    struct stat st {};
    if (::stat(ToFsPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return int64_t(st.st_size);
}

// Also answers for a path that does not exist yet, by asking about its nearest existing ancestor.
// The path is made absolute first so that the walk up ends at the root.
bool IsLocalDrive(std::wstring_view path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    fs::path p = fs::absolute(ToFsPath(path), ec);
    if (ec)
        return false;
    // Walk up to an existing entry and ask its file system.
    while (!p.empty() && !fs::exists(p, ec) && p != p.root_path())
        p = p.parent_path();
    struct statfs sf {};
    if (::statfs(p.c_str(), &sf) != 0)
        return false;
    // The file system types that count as not local, compared with what statfs reports. A type not
    // in this list is taken as local, and a FUSE mount counts as remote whatever lies behind it.
    constexpr long kNfs = 0x6969, kSmb = 0x517B, kCifs = 0xFF534D42, kSmb2 = 0xFE534D42, kFuse = 0x65735546,
                   kCoda = 0x73757245, kAfs = 0x5346414F, kNcp = 0x564C, k9p = 0x01021997;
    const long t = long(sf.f_type);
    return t != kNfs && t != kSmb && t != kCifs && t != kSmb2 && t != kFuse && t != kCoda && t != kAfs && t != kNcp
        && t != k9p;
}

// True when folder is one of folders or lies below one. Both sides are resolved first, so links
// and ".." in the existing part of a path do not hide a match. List items that are empty or cannot
// be resolved are passed over.
bool IsFolderInFolders(std::wstring_view folder, const std::vector<std::wstring>& folders)
{
    if (folder.empty())
        return false;
    std::error_code ec;
    const fs::path f = fs::weakly_canonical(ToFsPath(folder), ec);
    if (ec)
        return false;
    for (const auto& item : folders) {
        if (item.empty())
            continue;
        const fs::path base = fs::weakly_canonical(ToFsPath(item), ec);
        if (ec)
            continue;
        auto bi = base.begin();
        auto fi = f.begin();
        bool inside = true;
        // Comparing whole components rather than text keeps "/data/ab" from counting as inside
        // "/data/a". Reaching the end of base with no difference means inside, which includes the
        // folder itself.
        for (; bi != base.end(); ++bi, ++fi) {
            if (bi->empty())  // trailing separator
                continue;
            if (fi == f.end() || *bi != *fi) {
                inside = false;
                break;
            }
        }
        if (inside)
            return true;
    }
    return false;
}

bool IsFolderInFolderMap(std::wstring_view folder, const std::map<std::wstring, std::wstring>& folders)
{
    std::vector<std::wstring> list;
    for (const auto& [name, path] : folders)
        list.push_back(path);
    return IsFolderInFolders(folder, list);
}

bool EnsureDir(std::wstring_view folder)
{
    if (folder.empty())
        return false;
    const fs::path p = ToFsPath(folder);
    std::error_code ec;
    if (fs::is_directory(p, ec))
        return true;
    // An error here is logged but does not decide the result, since the folder may be there all
    // the same, for example when another process made it in the meantime. The is_directory test
    // below gives the answer.
    fs::create_directories(p, ec);
    if (ec) {
        LOG_ERR(L"Error reported during create folder (may not be an issue) - filesystem error for: "
                + std::wstring(folder) + L": " + GlobalUtil::FromUtf8(ec.message()));
    }
    const bool ok = fs::is_directory(p, ec);
    if (!ok)
        LOG_ERR(L"Unable to create folder: " + std::wstring(folder));
    return ok;
}

// Tests by really creating a file and deleting it, which also catches a read-only mount that
// permission bits would not show. If the test file cannot be deleted, the folder counts as not
// writable.
bool EnsureWritable(std::wstring_view folder)
{
    if (!IsDirectoryAttr(folder))
        return false;
    // mkstemp overwrites the six X characters in place, so templ holds the real file name
    // afterwards and unlink can use it.
    std::string templ = (ToFsPath(folder) / "TMPXXXXXX").string();
    const int fd = ::mkstemp(templ.data());
    if (fd < 0) {
        LOG_WRN(L"Folder is not writable: " + std::wstring(folder) + L": " + SystemErrorText(errno));
        return false;
    }
    ::close(fd);
    if (::unlink(templ.c_str()) != 0) {
        LOG_WRN(L"Unable to delete test file in: " + std::wstring(folder));
        return false;
    }
    return true;
}

namespace {

// Read once in each WriteAside call. When false, fsync is skipped: writes get faster, but a power
// loss soon after may lose the new contents.
std::atomic<bool> g_syncWrites{true};

// write may take only part of the data, so the loop goes on from done until all of it is written.
// A call interrupted by a signal is repeated. error is set only when the result is false.
bool WriteAll(int fd, const char* data, size_t size, int& error)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno. It is reported as a full disk, which also
            // keeps the loop from spinning without progress.
            error = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Writes a temporary file beside path with fill, syncs it and renames it over path.
bool WriteAside(std::wstring_view path, const std::function<bool(int fd, int& error)>& fill, std::wstring* reason)
{
    auto fail = [&](int error) {
        if (reason)
            *reason = SystemErrorText(error);
        return false;
    };
    if (reason)
        reason->clear();
    if (path.empty())
        return fail(ENOENT);
    std::error_code ec;
    fs::path target = ToFsPath(path);
    // Renaming over a link would replace the link itself, so the link is resolved and the file it
    // names is replaced. A link whose target is missing cannot be resolved and fails here.
    if (fs::is_symlink(target, ec)) {
        target = fs::canonical(target, ec);
        if (ec)
            return fail(ec.value());
    }
    // Only a regular file is ever replaced: never a device, FIFO or folder a link names.
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        if (reason)
            *reason = S_ISDIR(existing.st_mode) ? L"is a folder" : L"is not a regular file";
        return false;
    }
    // rename needs write permission on the folder, not on the file, so without this test a
    // read-only file would be replaced all the same.
    if (IsReadOnlyFile(FromPath(target))) {
        if (reason)
            *reason = L"the file is read-only";
        return false;
    }
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // The temporary file has to sit in the target's own folder because rename cannot cross file
    // systems. Readers then see either the complete old file or the complete new one.
    std::string tmp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    int error = 0;
    bool ok = fill(fd, error);
    struct stat st {};
    // mkostemp creates the file with mode 0600. An existing target passes on its permission bits,
    // and a new file gets what a plain create would give: a umask of 0022 leads to 0644. This
    // happens before the rename, so the final name never shows the temporary mode.
    if (ok && ::stat(target.c_str(), &st) == 0) {
        ::fchmod(fd, st.st_mode & 07777);
    } else if (ok) {
        ::fchmod(fd, 0666 & ~mode_t(ProcessUmask()));
    }
    // Syncing must come before the rename. Otherwise a crash could leave the final name pointing
    // at a file whose data never reached the disk.
    if (ok && g_syncWrites.load() && ::fsync(fd) != 0) {
        error = errno;
        ok = false;
    }
    // close runs on failure too, so the descriptor is not leaked, but its error counts only if
    // nothing failed earlier. Some file systems report a delayed write error only here.
    if (::close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    // On failure the temporary file is removed and the target still has its old contents. EIO
    // stands in when fill failed without naming an error.
    if (!ok) {
        ::unlink(tmp.c_str());
        return fail(error ? error : EIO);
    }
    return true;
}

} // namespace

// Creates the target folder if needed and replaces an existing target through WriteAside, so a
// copy that breaks off leaves the old target in place. errorText is empty on success and holds the
// logged message on failure.
bool CopyFileW(std::wstring_view source, std::wstring_view target, std::wstring& errorText)
{
    errorText.clear();
    if (!IsFile(source)) {
        errorText = L"Error: The specified source file does not exist: " + std::wstring(source);
        LOG_ERR(errorText);
        return false;
    }
    const std::wstring folder = GetParentPath(target);
    if (!folder.empty() && !EnsureDir(folder)) {
        errorText = L"Error: The specified destination folder cannot be created: " + folder;
        LOG_ERR(errorText);
        return false;
    }
    std::wstring reason;
    // O_NONBLOCK matters if the path has become a FIFO since the IsFile test: the open then
    // returns at once instead of waiting for a writer.
    const int in = ::open(ToFsPath(source).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    bool ok = in >= 0;
    if (!ok) {
        reason = SystemErrorText(errno);
    } else {
        ok = WriteAside(
            target,
            [in](int fd, int& error) {
                std::vector<char> buffer(256 * 1024);
                for (;;) {
                    const ssize_t n = ::read(in, buffer.data(), buffer.size());
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n < 0) {
                        error = errno;
                        return false;
                    }
                    // A read of 0 bytes is the end of the source. An empty file gets here on the
                    // first pass, and the copy is an empty file.
                    if (n == 0)
                        return true;
                    if (!WriteAll(fd, buffer.data(), size_t(n), error))
                        return false;
                }
            },
            &reason);
        ::close(in);
    }
    if (!ok) {
        errorText = GlobalUtil::FormatText(L"Could not copy file: %s To: %s Error Message: ", source, target) + reason;
        LOG_ERR(errorText);
        return false;
    }
    return true;
}

// Merges source into destination: files of the same name are overwritten and others stay. A file
// or folder that fails is logged and the walk goes on, so the caller learns of a partial copy only
// from the log.
void CopyFolderTree(std::wstring_view source, std::wstring_view destination)
{
    if (source.empty() || destination.empty()) {
        LOG_ERR(L"Source or destination path is empty");
        return;
    }
    const fs::path src = ToFsPath(source);
    const fs::path dst = ToFsPath(destination);
    std::error_code ec;
    fs::create_directories(dst, ec);
    fs::recursive_directory_iterator it(src, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        LOG_ERR(L"Unable to read folder: " + std::wstring(source) + L": " + GlobalUtil::FromUtf8(ec.message()));
        return;
    }
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) {
            LOG_ERR(L"Error walking folder: " + std::wstring(source) + L": " + GlobalUtil::FromUtf8(ec.message()));
            break;
        }
        const fs::path rel = fs::relative(it->path(), src, ec);
        const fs::path to = dst / rel;
        std::error_code e2;
        if (it->is_directory(e2)) {
            // Folders are created in their own right, not only for the files in them, so empty
            // ones are copied too. One that already exists is no error.
            fs::create_directories(to, e2);
            if (e2)
                LOG_ERR(L"Unable to create folder: " + FromPath(to) + L": " + GlobalUtil::FromUtf8(e2.message()));
        } else {
            fs::create_directories(to.parent_path(), e2);
            fs::copy_file(it->path(), to, fs::copy_options::overwrite_existing, e2);
            if (e2)
                LOG_ERR(L"Unable to copy file: " + FromPath(it->path()) + L" To: " + FromPath(to) + L": "
                        + GlobalUtil::FromUtf8(e2.message()));
        }
    }
}

// Deletes one file, link or empty folder. The result is true only if something was deleted, so a
// missing path gives false, and with logFailure it is a warning rather than an error.
bool Remove(std::wstring_view path, bool logFailure)
{
    if (path.empty())
        return false;
    std::error_code ec;
    const bool removed = fs::remove(ToFsPath(path), ec);
    if (!removed && logFailure) {
        if (ec)
            LOG_ERR(L"Unable to delete file: " + std::wstring(path) + L": " + GlobalUtil::FromUtf8(ec.message()));
        else
            LOG_WRN(L"File to delete does not exist: " + std::wstring(path));
    }
    return removed && !ec;
}

// Deletes a whole tree. Unlike Remove, it counts a path that does not exist as success, since
// nothing is left to delete.
bool RemoveAll(std::wstring_view path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    fs::remove_all(ToFsPath(path), ec);
    if (ec) {
        LOG_ERR(L"Unable to delete folder: " + std::wstring(path) + L": " + GlobalUtil::FromUtf8(ec.message()));
        return false;
    }
    return true;
}

// Replaces the whole file, or leaves the old one as it was if the result is false. reason may be
// null; otherwise it is cleared first and filled on failure.
bool WriteFileAtomic(std::wstring_view path, std::string_view bytes, std::wstring* reason)
{
    return WriteAside(
        path, [&](int fd, int& error) { return WriteAll(fd, bytes.data(), bytes.size(), error); }, reason);
}

void SetSyncWrites(bool sync) { g_syncWrites = sync; }

// A path that cannot be examined, such as a missing file, is not read-only. WriteAside relies on
// this to create new files.
bool IsReadOnlyFile(std::wstring_view path)
{
    if (path.empty())
        return false;
    const fs::path p = ToFsPath(path);
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return false;
    // The mode bits count even for a user the system lets write anyway.
    return (st.st_mode & 0222) == 0 || ::access(p.c_str(), W_OK) != 0;
}

// Reads a regular file of at most limit bytes. On failure bytes is empty, reason says why, and
// errorCode, if given, holds an errno value; on success it is 0.
bool ReadSmallFile(std::wstring_view path, std::string& bytes, std::wstring& reason, int64_t limit, int* errorCode)
{
    bytes.clear();
    reason.clear();
    if (errorCode)
        *errorCode = 0;
    auto failWith = [&](int err, std::wstring text) {
        bytes.clear();
        reason = std::move(text);
        if (errorCode)
            *errorCode = err;
        return false;
    };
    if (path.empty())
        return failWith(ENOENT, SystemErrorText(ENOENT));
    // Without blocking: opening a FIFO must not wait for a writer.
    const int fd = ::open(ToFsPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        return failWith(err, SystemErrorText(err));
    }
    // For failures after the open: closes the descriptor and then reports. Callers copy errno
    // first because close may change it.
    auto fail = [&](int err, std::wstring text) {
        ::close(fd);
        return failWith(err, std::move(text));
    };
    struct stat st {};
    // Checking the open descriptor rather than the path ensures that the file examined is the one
    // that is read.
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        return fail(err, SystemErrorText(err));
    }
    if (S_ISDIR(st.st_mode))
        return fail(EISDIR, L"is a folder");
    if (!S_ISREG(st.st_mode))
        return fail(ENODEV, L"is not a regular file");
    // The shift by 20 turns bytes into whole megabytes: a limit of 16777216 reads as "16 MB".
    const std::wstring tooLarge = L"is larger than " + std::to_wstring(limit >> 20) + L" MB";
    if (st.st_size > limit)
        return fail(EFBIG, tooLarge);
    bytes.resize(size_t(st.st_size));
    size_t done = 0;
    for (;;) {
        // A full buffer does not prove the end of the file, so it grows and reads once more. A
        // 10-byte file fills 10, grows to 4096, reads 0 and is cut back to 10. Files in /proc that
        // report size 0 are read in full the same way.
        if (done == bytes.size()) {
            // The file may have grown since fstat.
            if (int64_t(bytes.size()) > limit)
                return fail(EFBIG, tooLarge);
            bytes.resize(std::max<size_t>(bytes.size() * 2, 4096));
        }
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            return fail(err, SystemErrorText(err));
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    ::close(fd);
    // Doubling can take the buffer past the limit, so a file that grew may end inside the buffer
    // with too many bytes. The count of bytes really read decides.
    if (int64_t(done) > limit)
        return failWith(EFBIG, tooLarge);
    bytes.resize(done);
    return true;
}

// Groups errno values into a few messages for the user. EISDIR and ENODEV, which ReadSmallFile
// reports for folders and other non-regular files, share the access text, while its EFBIG gets the
// default one.
std::wstring FileErrorReason(int errorCode)
{
    uint32_t id;
    switch (errorCode) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EILSEQ: id = 7400; break;  // bad path
    case EMFILE:
    case ENFILE: id = 7401; break;  // too many open files
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENODEV:
    case ENXIO: id = 7402; break;  // access denied
    case EIO: id = 7408; break;  // hardware error
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK: id = 7409; break;  // sharing violation
    case ENOSPC:
    case EDQUOT: id = 7411; break;  // disk full
    default: id = 7413; break;  // unknown error
    }
    return LoadResString(id);
}

// Takes an exclusive flock on path plus ".lock", not on the file itself, because WriteAside
// replaces that file and a lock on it would stay with the old one. If the path is empty, the open
// fails or time runs out, the object holds no lock, and the last two are logged.
FileLock::FileLock(std::wstring_view path, int timeoutMs)
{
    if (path.empty())
        return;
    const std::wstring lockPath = std::wstring(path) + L".lock";
    m_path = ToFsPath(lockPath).string();
    int error = 0;
    for (int waited = 0;;) {
        // O_NOFOLLOW makes the open fail if a link stands at the lock path, so no file elsewhere
        // is created or locked through it.
        const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            LOG_WRN(L"Unable to open the lock file " + lockPath + L": " + SystemErrorText(errno));
            return;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The holder before us removes the file when done: lock only the file that is
            // still at the path.
            struct stat held {}, named {};
            if (::fstat(fd, &held) == 0 && ::stat(m_path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
                held.st_dev == named.st_dev) {
                m_fd = fd;
                return;
            }
            ::close(fd);
            // The locked file was removed by its last holder and may have a successor at the path,
            // so the open is tried again at once, without adding to waited.
            continue;
        }
        error = errno;
        ::close(fd);
        // Only a lock held elsewhere or an interrupted call is worth another try. With timeoutMs
        // 20 there are five attempts, at 0, 5, 10, 15 and 20 ms of waiting; with 0 there is just
        // one.
        if ((error != EWOULDBLOCK && error != EINTR) || waited >= timeoutMs)
            break;
        ::usleep(5000);
        waited += 5;
    }
    LOG_WRN(L"Unable to lock " + lockPath + L": " + SystemErrorText(error));
}

// The file is removed while the lock is still held. A waiter that then locks the removed file sees
// that it no longer matches the path and retries. Unlocking first would let this unlink delete a
// lock file that someone else already holds.
FileLock::~FileLock()
{
    if (m_fd >= 0) {
        ::unlink(m_path.c_str());
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
}

namespace {

// Removes the entry name of the folder dirFd; folders are opened without following links.
bool RemoveAt(int dirFd, const std::string& name, const std::string& shown, std::vector<std::wstring>* removed,
              int depth)
{
    struct stat st {};
    // A link is examined itself, not its target, so it goes to the plain unlink below and what it
    // points to is left alone. An entry that is already gone counts as removed.
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    bool ok = true;
    if (S_ISDIR(st.st_mode)) {
        // Each level keeps a folder descriptor open and uses stack, so the depth limit bounds
        // both. A deeper tree makes the call fail.
        if (depth > 256)
            return false;
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;
        // On success the stream owns fd and closedir closes it. Only when fdopendir fails is fd
        // closed by hand.
        DIR* d = ::fdopendir(fd);
        if (!d) {
            ::close(fd);
            return false;
        }
        // The names are collected before anything is deleted, because it is unspecified how
        // readdir behaves when entries vanish while it runs.
        std::vector<std::string> names;
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        // RemoveAt stands before "&& ok" so that it still runs for the remaining entries after one
        // has failed. shown serves only the report; the deletion goes by descriptor and name.
        for (const auto& n : names)
            ok = RemoveAt(::dirfd(d), n, shown + "/" + n, removed, depth + 1) && ok;
        ::closedir(d);
        if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0)
            return false;
    } else if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
        return errno == ENOENT;
    }
    // Recorded after the deletion, so the contents of a folder appear before the folder. After a
    // failure the list still names what is already gone.
    if (removed)
        removed->push_back(Unicode::FromUtf8Escaped(shown));
    return ok;
}

} // namespace

// Links in the parent part of path are followed as usual. The last component and what lies below
// it are not, so if path is itself a link, only the link is removed.
bool RemoveTreeNoFollow(std::wstring_view path, std::vector<std::wstring>* removed)
{
    if (path.empty())
        return false;
    const fs::path p = ToFsPath(path);
    const fs::path parent = p.has_parent_path() ? p.parent_path() : fs::path(".");
    const int dirFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    const bool ok = RemoveAt(dirFd, p.filename().string(), p.string(), removed, 0);
    ::close(dirFd);
    return ok;
}

// Returns the umask without changing it where the kernel reports it. The line "Umask: 0022" is
// read as octal, and a caller's 0666 with those bits cleared becomes 0644.
unsigned ProcessUmask()
{
    // The kernel reports it in the process status (since Linux 4.7).
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
        if (found)
            return mask & 0777;
    }
    // umask can only be read by setting it, and it belongs to the whole process. The mutex keeps
    // two callers from mixing up each other's set and restore, which could leave 0077 in force.
    static std::mutex fallback;
    std::lock_guard lock(fallback);
    const mode_t mask = ::umask(0077);  // the strictest mask while it is read
    ::umask(mask);
    return unsigned(mask) & 0777;
}

// The mode comes from the umask, as for a newly created file. What the parent folder contributes
// is its group, and only when its set-group-ID bit is set.
bool FileInheritParentPermissions(std::wstring_view path)
{
    const fs::path p = ToFsPath(path);
    struct stat parent {};
    const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
    if (path.empty() || ::stat(dir.c_str(), &parent) != 0) {
        LOG_ERR(L"Unable to read the permissions of the folder of: " + std::wstring(path));
        return false;
    }
    if (::chmod(p.c_str(), 0666 & ~mode_t(ProcessUmask())) != 0) {
        LOG_ERR(L"Unable to set the permissions of: " + std::wstring(path) + L": " + SystemErrorText(errno));
        return false;
    }
    // The id -1 tells chown to leave the owner unchanged, so only the group is set.
    if ((parent.st_mode & S_ISGID) != 0 && ::chown(p.c_str(), uid_t(-1), parent.st_gid) != 0) {
        LOG_ERR(L"Unable to set the group of: " + std::wstring(path) + L": " + SystemErrorText(errno));
        return false;
    }
    return true;
}

// Appends to paths without clearing it. Case is ignored in exts, and an empty exts takes any
// regular file. Folders that refuse access are skipped, and other errors end the walk quietly with
// what was found so far.
void GetFilesInFolder(std::wstring_view folder, const std::vector<std::wstring>& exts, std::vector<std::wstring>& paths)
{
    std::error_code ec;
    fs::recursive_directory_iterator it(ToFsPath(folder), fs::directory_options::skip_permission_denied, ec);
    if (ec)
        return;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        std::error_code e2;
        // Links are passed over, and links to folders are not entered, so a link to a folder
        // further up cannot make the walk go round in circles.
        if (it->is_symlink(e2)) {
            LOG_INF(L"Skipping reparse point: " + FromPath(it->path()));
            if (it->is_directory(e2))
                it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(e2))
            continue;
        const std::wstring p = FromPath(it->path());
        if (exts.empty() || HasExtension(GetExtension(p, false), exts))
            paths.push_back(p);
    }
}

// Compares the extension exactly, dot and case included: ".txt" finds "a.txt" but not "a.TXT". A
// folder that does not exist gives an empty list, while an error during the walk reaches the
// caller as an exception.
std::vector<std::string> FindFileInFolderTree(const std::string& folder, const std::string& ext)
{
    std::vector<std::string> out;
    const fs::path root(GlobalUtil::ToUtf8(NormalizePath(GlobalUtil::FromUtf8(folder))));
    if (!fs::is_directory(root))
        return out;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension().string() == ext)
            out.push_back(entry.path().string());
    return out;
}

// Uses the same exact comparison as FindFileInFolderTree, but catches the exception and logs it.
// paths then keeps the entries added before the failure.
void FindFilesInFolder(std::wstring_view folder, std::wstring_view ext, std::vector<std::wstring>& paths)
{
    const std::string e = GlobalUtil::ToUtf8(ext);
    try {
        for (const auto& entry : fs::recursive_directory_iterator(ToFsPath(folder)))
            if (entry.is_regular_file() && entry.path().extension().string() == e)
                paths.push_back(FromPath(entry.path()));
    } catch (const std::exception& ex) {
        LOG_SCOPE(Log::WRN, "FileUtil::FindFilesInFolder", GlobalUtil::FromUtf8(ex.what()));
    }
}

// Follows the kernel's link to the running program, so the result does not depend on the current
// folder. It ends in a slash, or is empty if the link cannot be read.
std::wstring GetModuleFolder()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    std::wstring folder = FromPath(exe.parent_path());
    if (folder.empty() || folder.back() != L'/')
        folder.push_back(L'/');
    return folder;
}

std::wstring GetInstallFolder()
{
    std::wstring dir = GlobalUtil::FromUtf8(EnvText("VISTREL_INSTALL_DIR"));
    if (dir.empty())
        dir = GetModuleFolder();
    // Removes the slash that GetModuleFolder adds, so both sources give the same form. A root
    // stays "/".
    while (dir.size() > 1 && (dir.back() == L'/' || dir.back() == L'\\'))
        dir.pop_back();
    return dir;
}

namespace {
// The folder the environment variable var names, else underHome in the home folder
// (empty when neither is known).
std::wstring EnvOrHomeFolder(const char* var, std::wstring_view underHome)
{
    const std::wstring dir = GlobalUtil::FromUtf8(EnvText(var));
    if (!dir.empty())
        return dir;
    const std::wstring home = HomeFolder();
    return home.empty() ? std::wstring() : JoinPath(home, underHome);
}
} // namespace

std::wstring GetUserAppDataFolder() { return EnvOrHomeFolder("XDG_CONFIG_HOME", L".config"); }

std::wstring GetAppDataFolderOrDocuments()
{
    const std::wstring appData = GetUserAppDataFolder();
    if (!appData.empty()) {
        std::error_code ec;
        fs::create_directories(ToFsPath(appData), ec);
        // Whether the folder is there now decides, not the error from creating it. If it is not,
        // the documents folder is used instead.
        if (IsDirectoryAttr(appData))
            return appData;
    }
    return GetCommonDocumentsFolder();
}

// VISTREL_USER_DIR is returned as it stands, without the product name added. Otherwise the name
// goes under the configuration folder, or under the documents folder if that is unknown.
std::wstring GetAppDataProductFolder()
{
    const std::wstring overridden = GlobalUtil::FromUtf8(EnvText("VISTREL_USER_DIR"));
    if (!overridden.empty())
        return overridden;
    std::wstring base = GetUserAppDataFolder();
    if (base.empty())
        base = GetCommonDocumentsFolder();
    std::wstring name;
    {
        // The lock covers only the copy of the name, which SetProductFolderName may change from
        // another thread.
        std::lock_guard lock(ConfigMutex());
        name = ProductFolderName();
    }
    return base.empty() ? L"/" + name : JoinPath(base, name);
}

void SetProductFolderName(const std::wstring& name)
{
    std::lock_guard lock(ConfigMutex());
    ProductFolderName() = name;
}

std::wstring GetCommonAppDataFolder() { return EnvOrHomeFolder("XDG_DATA_HOME", L".local/share"); }

std::wstring GetCommonDocumentsFolder() { return EnvOrHomeFolder("XDG_DOCUMENTS_DIR", L"Documents"); }

std::wstring GetDefaultTempFolder()
{
    const std::wstring tmp = GlobalUtil::FromUtf8(EnvText("TMPDIR"));
    return tmp.empty() ? std::wstring(L"/tmp") : tmp;
}

// Returns the last part of the desktop folder's path, so "/home/u/Bureau/" gives "Bureau". The
// environment variable is tried first, then user-dirs.dirs, then "Desktop" in the home folder.
std::wstring GetDisplayNameOfSpecialFolder()
{
    std::wstring desktop = GlobalUtil::FromUtf8(EnvText("XDG_DESKTOP_DIR"));
    const std::wstring home = HomeFolder();
    if (desktop.empty()) {
        // user-dirs.dirs holds lines such as XDG_DESKTOP_DIR="$HOME/Desktop".
        const std::wstring config = GetUserAppDataFolder();
        std::string bytes;
        std::wstring reason;
        // A missing user-dirs.dirs is normal and stays silent. Only a file that exists but cannot
        // be read is logged.
        if (!config.empty() && !ReadSmallFile(JoinPath(config, L"user-dirs.dirs"), bytes, reason) &&
            FileExists(JoinPath(config, L"user-dirs.dirs")))
            LOG_WRN(L"Unable to read " + JoinPath(config, L"user-dirs.dirs") + L" (" + reason + L")");
        std::istringstream in(bytes);
        for (std::string line; !config.empty() && std::getline(in, line);) {
            constexpr std::string_view key = "XDG_DESKTOP_DIR=";
            if (line.compare(0, key.size(), key) != 0)
                continue;
            std::string value = line.substr(key.size());
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            std::wstring v = GlobalUtil::FromUtf8(value);
            // "$HOME" is five characters long, so "$HOME/Desktop" keeps "/Desktop" and gets the
            // home folder in front. Without a known home the value becomes empty. The loop does
            // not stop at a match, so the last matching line wins.
            if (v.rfind(L"$HOME", 0) == 0)
                v = home.empty() ? std::wstring() : home + v.substr(5);
            desktop = v;
        }
    }
    if (desktop.empty() && !home.empty())
        desktop = JoinPath(home, L"Desktop");
    while (desktop.size() > 1 && IsSeparator(desktop.back()))
        desktop.pop_back();
    std::wstring name = GetFileName(desktop);
    if (name.empty())
        LOG_SCOPE(Log::ERR, "FileUtil::GetDisplayNameOfSpecialFolder", L"The desktop folder is not known");
    return name;
}

void SetFolderProvider(FolderProvider provider)
{
    std::lock_guard lock(ConfigMutex());
    Provider() = std::move(provider);
}

std::wstring SystemErrorText(int errorCode)
{
    char buf[256];
    // The GNU strerror_r returns a pointer that may lead to a fixed string instead of buf, so the
    // returned pointer is what gets used.
    const char* text = strerror_r(errorCode, buf, sizeof buf);
    return GlobalUtil::FromUtf8(text ? text : "");
}

} // namespace FileUtil

// Replaces folder tokens anywhere in path, ignoring case, and turns backslashes into slashes at
// the end. With the install folder "/opt/app/", "&PgmFldr\data" becomes "/opt/app/data". Inserted
// text is not searched for tokens again.
std::wstring ExpandFolderTokens(std::wstring_view path)
{
    FileUtil::FolderProvider provider;
    {
        // The provider is copied under the lock and called after its release. A callback may
        // therefore use functions that take the same mutex without a deadlock.
        std::lock_guard lock(FileUtil::ConfigMutex());
        provider = FileUtil::Provider();
    }
    auto install = [&] {
        return provider.installFolder ? provider.installFolder() : FileUtil::GetInstallFolder();
    };
    // Builds on install(), so a provider that supplies only the install folder moves the system
    // folder along with it. sysData has no such default, and its token stays in the text when the
    // provider gives none.
    auto system = [&] {
        return provider.systemFolder ? provider.systemFolder() : FileUtil::JoinPath(install(), L"system");
    };
    auto sysData = [&] { return provider.sysDataFolder ? provider.sysDataFolder() : std::wstring(); };

    struct Token {
        std::wstring_view name;
        int which;
    };
    // Longer names first so that "&SysDataFldr" is not read as "&SysFldr"-like prefixes.
    static constexpr Token kTokens[] = {{L"&SysDataFldr", 2}, {L"&SysFldr", 1}, {L"&PgmFldr", 0}};

    std::wstring out;
    out.reserve(path.size() + 64);
    size_t i = 0;
    while (i < path.size()) {
        if (path[i] == L'&') {
            bool replaced = false;
            for (const auto& t : kTokens) {
                if (!GlobalUtil::StartsWithNoCase(path.substr(i), t.name))
                    continue;
                std::wstring folder = t.which == 0 ? install() : t.which == 1 ? system() : sysData();
                if (folder.empty())
                    break;  // unknown folder: the token stays
                // The text after a token usually starts with its own separator, so those at the
                // end of the folder are removed to avoid doubling.
                while (folder.size() > 1 && (folder.back() == L'/' || folder.back() == L'\\'))
                    folder.pop_back();
                out += folder;
                i += t.name.size();
                replaced = true;
                break;
            }
            if (replaced)
                continue;
        }
        out.push_back(path[i]);
        ++i;
    }
    return FileUtil::NormalizePath(out);
}

// Copies source from its start to the current write position of destination, then rewinds both so
// the caller can read on from the top. Stream failures and exceptions end up in the returned
// result, not with the caller.
kResult CopyFileContents(std::istream& source, std::ostream& destination)
{
    constexpr size_t kPiece = 256 * 1024;
    try {
        // A source that was read to its end still carries its end and fail flags, and seekg would
        // fail until they are cleared.
        source.clear();
        source.seekg(0, std::ios::beg);
        if (!source)
            throw std::ios_base::failure("cannot seek the source file");
        std::vector<char> buffer(kPiece);
        while (source) {
            source.read(buffer.data(), std::streamsize(buffer.size()));
            // The last read normally falls short and sets the fail flag although it delivered
            // data. The count is therefore used before the stream state ends the loop, or the tail
            // would be lost.
            const std::streamsize got = source.gcount();
            if (got > 0) {
                destination.write(buffer.data(), got);
                if (!destination)
                    throw std::ios_base::failure("cannot write the destination file");
            }
            if (source.bad())
                throw std::ios_base::failure("cannot read the source file");
        }
        destination.flush();
        source.clear();
        source.seekg(0, std::ios::beg);
        destination.seekp(0, std::ios::beg);
        if (!destination)
            throw std::ios_base::failure("cannot write the destination file");
        return kResult(1);
    } catch (const std::exception& e) {
        kResult res(0);
        res.AddException(e, true);
        LOG_SCOPE(Log::EXC, "CopyFileContents", GlobalUtil::FromUtf8(e.what()));
        return res;
    }
}

kResult AppendTextFileContents(std::ostream& output, std::wstring_view path, std::wstring& errorText)
{
    errorText.clear();
    int error = 0;
    std::ifstream in;
    if (path.empty())
        error = ENOENT;
    else if (FileUtil::IsDir(path))
        error = EISDIR;
    else {
        in.open(FileUtil::ToFsPath(path), std::ios::binary);
        // The stream does not promise to set errno, so EIO fills in when it is 0 and the message
        // still has a reason.
        if (!in)
            error = errno ? errno : EIO;
    }
    if (error) {
        errorText = GlobalUtil::FormatText(L"Unable to open file: %s (%s)", path, FileUtil::SystemErrorText(error));
        kResult res = KRESULT(0);
        res.AddMessageText(errorText, true);
        return res;
    }
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        output.write(line.data(), std::streamsize(line.size()));
        if (!output) {
            errorText = GlobalUtil::FormatText(L"Unable to write the contents of %s", path);
            kResult res = KRESULT(0);
            res.AddMessageText(errorText, true);
            return res;
        }
    }
    // getline ends the loop at the end of the file and on a read error alike. Only bad() tells the
    // two apart.
    if (in.bad()) {
        errorText = GlobalUtil::FormatText(L"Unable to read file: %s", path);
        kResult res = KRESULT(0);
        res.AddMessageText(errorText, true);
        return res;
    }
    return kResult(1);
}

namespace {
// The whole stream from its start; it is left rewound.
std::string ReadFromStart(std::istream& source)
{
    source.clear();
    source.seekg(0, std::ios::beg);
    std::string bytes((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    source.clear();
    source.seekg(0, std::ios::beg);
    return bytes;
}
} // namespace

bool CopyFileContentsToString(std::istream& source, std::wstring& text)
{
    text.clear();
    const std::string bytes = ReadFromStart(source);
    // The bytes are judged as a whole: one invalid sequence makes the entire text Windows-1252. A
    // lone byte E9 is not valid UTF-8 and becomes "é", while plain ASCII reads the same either
    // way.
    text = GlobalUtil::IsValidUtf8(bytes) ? GlobalUtil::FromUtf8(bytes) : GlobalUtil::FromWindows1252(bytes);
    return true;
}

// Writes two letters from A to P for each byte, the low half first. The byte 4B gives "L" for 11
// and then "E" for 4, so a reader must put the halves together in that order. Returns the number
// of letters, twice the byte count.
size_t FileToNibbleText(std::istream& source, std::wstring& text)
{
    text.clear();
    const std::string bytes = ReadFromStart(source);
    text.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto b = uint8_t(c);
        text.push_back(wchar_t(L'A' + (b & 0x0F)));
        text.push_back(wchar_t(L'A' + (b >> 4)));
    }
    return text.size();
}

// Finds the cause after a failed write by trying the file again, so it describes the state at this
// moment. An error that is not about permissions, such as a missing file, keeps the general
// message.
bool GetFileWriteErrorMessage(std::wstring_view path, std::wstring& text)
{
    text.clear();
    uint32_t id = 7040;  // a write error
    const std::string p = GlobalUtil::ToUtf8(FileUtil::NormalizePath(path));
    // Opened without O_CREAT and O_TRUNC, so the probe neither creates the file nor changes its
    // contents.
    const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS)
            id = 7042;  // refused by permissions
    } else {
        // Only a holder that uses flock is noticed. If the lock is granted here, closing the
        // descriptor gives it up again.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            id = 7041;  // held by another process
        ::close(fd);
    }
    text = LoadResString(id);
    GlobalUtil::ReplacePlaceholder(text, 1, path);
    return !text.empty();
}
