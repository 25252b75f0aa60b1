/*
 * Classifies and folds text in one fixed locale, finds dictionary files on disk, and reads and
 * writes whole files under advisory locks. ListInstalledDictionaries and ResolveDictionaryPath
 * both rely on FindNoCase, and both accept a .dic file only with its .aff file in the same folder.
 * The file functions report a failure as a cause code, which CauseFromErrno can derive from errno
 * and GetFileErrorText turns into a message. The list of system folders is shared mutable state,
 * guarded by g_foldersMutex.
 */
#include "spelling/spell_util.h"

#include <fcntl.h>
#include <sys/file.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/ctype_locale.h"
#include "core/file_util.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "platform/win32/unicode.h"

namespace SpellUtil {
namespace {

std::mutex g_foldersMutex;
std::vector<std::wstring> g_systemFolders{L"/usr/share/hunspell"};

std::filesystem::path ToPath(std::wstring_view text)
{
    return std::filesystem::path(Unicode::ToUtf8(text));
}

std::wstring FromPath(const std::filesystem::path& path)
{
    return Unicode::FromUtf8(path.string());
}

// A file of folder named name without regard to case (the exact name first).
std::wstring FindNoCase(const std::wstring& folder, const std::wstring& name)
{
    std::wstring exact = FileUtil::JoinPath(folder, name);
    if (FileUtil::IsFile(exact))
        return exact;
    // The error_code overloads keep a missing folder from throwing. If several entries differ only
    // in case, the first one the iterator yields wins, and that order is unspecified.
    std::error_code ec;
    std::filesystem::directory_iterator it(ToPath(folder), ec);
    if (ec)
        return {};
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::wstring entry = FromPath(it->path().filename());
        if (UpperCase(entry) == UpperCase(name)) {
            std::wstring path = FileUtil::JoinPath(folder, entry);
            if (FileUtil::IsFile(path))
                return path;
        }
    }
    return {};
}

uint32_t ListFolder(const std::wstring& folder, std::vector<std::wstring>& list)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(ToPath(folder), ec);
    if (ec)
        return 0;  // missing or unreadable folder: nothing installed there
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::wstring name = FromPath(it->path().filename());
        if (name.empty() || name[0] == L'.' || !GlobalUtil::EndsWithNoCase(name, L".dic"))
            continue;
        // A separate error code keeps a failed type check from overwriting ec, which becomes the
        // function's result.
        std::error_code dec;
        if (it->is_directory(dec))
            continue;
        std::wstring path = FileUtil::JoinPath(folder, name);
        if (!FindNoCase(folder, FileUtil::GetFileName(FileUtil::ReplaceExtension(path, L".aff"))).empty())
            list.push_back(path);
    }
    // A failed increment ends the loop just as the end of the folder does; ec tells the two apart.
    return ec ? uint32_t(ec.value()) : 0;
}

} // namespace

wchar_t UpperChar(wchar_t c)
{
    // Maps one character to one character, so UpperCase never changes a text's length and "ß"
    // stays "ß".
    return wchar_t(::towupper_l(wint_t(c), FixedCtypeLocale()));
}

bool IsRightToLeftLanguage(std::wstring_view language)
{
    // "he-IL" is cut to "he", and "AR_eg" to "AR", lowered below to "ar". Without a separator,
    // find_first_of returns npos and substr takes the whole text. The comparison is of whole
    // codes, so "arc" needs its own entry beside "ar".
    const std::wstring_view primary = language.substr(0, language.find_first_of(L"-_"));
    static const wchar_t* const kRtlLanguages[] = {L"ar", L"arc", L"ckb", L"dv", L"fa", L"he", L"iw",
                                                  L"ks", L"ps", L"sd", L"ug", L"ur", L"yi"};
    std::wstring lower;
    for (wchar_t c : primary)
        lower += (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c;
    for (const wchar_t* l : kRtlLanguages)
        if (lower == l)
            return true;
    return false;
}

bool IsAlnum(wchar_t c)
{
    return ::iswalnum_l(wint_t(c), FixedCtypeLocale()) != 0;
}

std::wstring UpperCase(std::wstring_view text)
{
    std::wstring out(text);
    for (auto& c : out)
        c = UpperChar(c);
    return out;
}

std::wstring TrimToWord(std::wstring_view word)
{
    size_t first = 0;
    while (first < word.size() && !IsAlnum(word[first]))
        ++first;
    if (first == word.size())
        return {};
    // The scan back needs no lower bound: word[first] is a letter or digit, so it stops there at
    // the latest. For "(word)." first is 1 and last falls from 6 to 4, giving substr(1, 4).
    size_t last = word.size() - 1;
    while (!IsAlnum(word[last]))
        --last;
    return std::wstring(word.substr(first, last - first + 1));
}

bool Utf16Less::operator()(const std::wstring& a, const std::wstring& b) const
{
    // The first UTF-16 unit of a character, scaled so that the second unit breaks ties.
    auto key = [](wchar_t c) -> uint64_t {
        uint32_t u = uint32_t(c);
        if (u < 0x10000)
            return uint64_t(u) << 16;
        // For U+1F600, v is F600, the two units are D83D and DE00, and the key is D83DDE00. That
        // is below FF210000, the key of U+FF21, whereas plain code points would compare the other
        // way round.
        uint32_t v = u - 0x10000;
        return uint64_t(0xD800 + (v >> 10)) << 16 | (0xDC00 + (v & 0x3FF));
    };
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return key(a[i]) < key(b[i]);
    }
    return a.size() < b.size();
}

void SetSystemDictionaryFolders(std::vector<std::wstring> folders)
{
    std::lock_guard lock(g_foldersMutex);
    g_systemFolders = std::move(folders);
}

std::vector<std::wstring> GetSystemDictionaryFolders()
{
    // Returns a copy, so callers can walk the list without the mutex while
    // SetSystemDictionaryFolders replaces it.
    std::lock_guard lock(g_foldersMutex);
    return g_systemFolders;
}

uint32_t ListInstalledDictionaries(std::vector<std::wstring>& list)
{
    std::vector<std::wstring> folders;
    std::wstring install = FileUtil::GetInstallFolder();
    if (!install.empty())
        folders.push_back(FileUtil::JoinPath(install, L"dic"));
    for (auto& f : GetSystemDictionaryFolders())
        folders.push_back(f);
    for (auto& folder : folders) {
        if (uint32_t err = ListFolder(folder, list))
            return err;
    }
    std::stable_sort(list.begin(), list.end(), Utf16Less());
    return 0;
}

std::wstring ResolveDictionaryPath(std::wstring_view path, std::wstring* affPath)
{
    if (path.empty())
        return {};
    std::wstring name = FileUtil::GetFileName(path);
    std::vector<std::wstring> folders{FileUtil::GetParentPath(path)};
    for (auto& f : GetSystemDictionaryFolders())
        folders.push_back(f);
    for (auto& folder : folders) {
        std::wstring dic = FindNoCase(folder, name);
        if (dic.empty())
            continue;
        std::wstring affName = FileUtil::GetFileName(FileUtil::ReplaceExtension(dic, L".aff"));
        // Both files must come from one folder: a .dic without its .aff is passed over and the
        // search goes on to the next folder. The name is built from the file found, not the one
        // asked for. affPath is left untouched when nothing matches.
        std::wstring aff = FindNoCase(folder, affName);
        if (aff.empty())
            continue;
        if (affPath)
            *affPath = aff;
        return dic;
    }
    return {};
}

std::wstring GetFileErrorText(int cause)
{
    uint32_t id;
    // kFileNotFound has no case of its own and gets 7319, like an unknown cause. The ids do not
    // follow the order of the cause values, so they cannot be computed from them.
    switch (cause) {
    case kNone: id = 7309; break;
    case kGeneric: id = 7318; break;
    case kBadPath: id = 7305; break;
    case kTooManyOpenFiles: id = 7306; break;
    case kAccessDenied: id = 7307; break;
    case kInvalidFile: id = 7310; break;
    case kRemoveCurrentDir: id = 7311; break;
    case kDirectoryFull: id = 7308; break;
    case kBadSeek: id = 7312; break;
    case kHardIO: id = 7313; break;
    case kSharingViolation: id = 7314; break;
    case kLockViolation: id = 7315; break;
    case kDiskFull: id = 7316; break;
    case kEndOfFile: id = 7317; break;
    default: id = 7319; break;
    }
    return LoadResString(id);
}

int CauseFromErrno(int err)
{
    switch (err) {
    case 0: return kNone;
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kBadPath;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return kAccessDenied;
    case EBADF: return kInvalidFile;
    case ESPIPE: return kBadSeek;
    case EIO: return kHardIO;
    case ETXTBSY:
    case EBUSY: return kSharingViolation;
    case ENOLCK: return kLockViolation;
    case ENOSPC:
    case EDQUOT: return kDiskFull;
    default: return kGeneric;
    }
}

namespace {

// Takes the lock that share asks for on an open file without waiting; false when another
// open holds a lock that refuses it.
bool LockForShare(int fd, Share share)
{
    if (share == Share::Any)
        return true;
    // Shared locks coexist, so several DenyWrite readers can have the file open together, while an
    // exclusive lock is refused as long as one of them remains. LOCK_NB makes a refusal return at
    // once with EWOULDBLOCK.
    const int operation = (share == Share::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    while (::flock(fd, operation) != 0) {
        if (errno == EINTR)
            continue;
        return errno != EWOULDBLOCK;  // no lock support on this file system: go on unlocked
    }
    return true;
}

} // namespace

bool ReadFileBytes(std::wstring_view path, std::string& bytes, int& cause, Share share)
{
    bytes.clear();
    cause = kNone;
    if (path.empty()) {
        cause = kBadPath;
        return false;
    }
    const std::string p = Unicode::ToUtf8(path);
    // Without blocking: a FIFO at the path must not wait for a writer.
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        cause = CauseFromErrno(errno);
        return false;
    }
    struct stat st {};
    // Checks the open descriptor, not the path, so the answer is about the very file that will be
    // read. A folder can be opened for reading without an error and is turned away here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        cause = kAccessDenied;
        return false;
    }
    if (!LockForShare(fd, share)) {
        ::close(fd);
        cause = kSharingViolation;
        return false;
    }
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // errno is taken before close, which may change it. Clearing bytes keeps a partly read
            // file from passing for a whole one.
            cause = CauseFromErrno(errno);
            ::close(fd);
            bytes.clear();
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buf, size_t(n));
    }
    ::close(fd);
    return true;
}

bool WriteFileBytes(std::wstring_view path, std::string_view bytes, int& cause, Share share)
{
    cause = kNone;
    if (path.empty()) {
        cause = kBadPath;
        return false;
    }
    // A file that may not be written is refused, though its folder would take a successor.
    if (FileUtil::IsReadOnlyFile(path)) {
        cause = kAccessDenied;
        return false;
    }
    // The file being replaced is held while its successor is written and renamed over it.
    int held = -1;
    if (share != Share::Any) {
        // When nothing can be opened, as for a new file, held stays -1 and the write goes ahead
        // without a lock. Of what does open, only a regular file is kept and locked.
        held = ::open(Unicode::ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        struct stat st {};
        if (held >= 0 && (::fstat(held, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(held);
            held = -1;
        }
        if (held >= 0 && !LockForShare(held, share)) {
            ::close(held);
            cause = kSharingViolation;
            return false;
        }
    }
    const bool written = FileUtil::WriteFileAtomic(path, bytes);
    if (held >= 0)
        ::close(held);
    if (written)
        return true;
    // Find out why: the folder missing, not writable, or something else.
    const std::string folder = Unicode::ToUtf8(FileUtil::GetParentPath(path));
    // errno is read straight after access, before another call can change it. A missing folder
    // gives ENOENT, which CauseFromErrno would turn into kFileNotFound, so it is mapped to
    // kBadPath here. An empty folder means a bare file name, hence ".".
    if (::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0)
        cause = errno == ENOENT ? kBadPath : CauseFromErrno(errno);
    else if (FileUtil::IsDir(path))
        cause = kAccessDenied;
    else
        cause = kGeneric;
    return false;
}

} // namespace SpellUtil
