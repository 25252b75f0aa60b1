#pragma once
// File and folder helpers (namespace FileUtil) and whole-file copies.
//
// Paths are std::wstring. Paths inside the program use native separators; functions
// that take a path from stored data accept "\" as well (NormalizePath turns it into
// "/"). Nothing here throws unless stated.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/k_result.h"

namespace FileUtil {

// ---- path text ---------------------------------------------------------------
// path with every "\" turned into "/".
std::wstring NormalizePath(std::wstring_view path);
// folder + separator + name (no doubled separator; an empty folder gives name).
std::wstring JoinPath(std::wstring_view folder, std::wstring_view name);
// Folder part of a path, separators before the last component dropped ("/a/b/" gives
// "/a"; a root stays a root; a bare name gives "").
std::wstring GetParentPath(std::wstring_view path);
// Part after the last "/" or "\".
std::wstring GetFileName(std::wstring_view path);
// File name without its extension.
std::wstring GetStem(std::wstring_view path);
// Extension of the file name, with its dot unless withoutDot; empty when none.
std::wstring GetExtension(std::wstring_view path, bool withoutDot = false);
// path with its extension replaced by ext (with its dot), or ext added.
std::wstring ReplaceExtension(std::wstring_view path, std::wstring_view ext);
// ext (with or without its dot) equals an entry of list (with or without), any case.
// An argument holding a separator or a "." after its first character is taken as a path
// and its extension is compared (a path without extension gives false).
bool HasExtension(std::wstring_view ext, const std::vector<std::wstring>& list);
// Cleans a file name in place: drops < > : " / \ | ? * and surrounding blanks; false
// (text unchanged) when nothing is left or the result is a reserved device name.
bool IsValidFileName(std::wstring& name);
// 2 video, 3 audio, 4 PDF, 5 anything else, by the extension of fileName.
int GetAttachmentMediaKind(std::wstring_view fileName);

// ---- queries -----------------------------------------------------------------
// True for any existing entry (file or folder, readable or not); false for an empty
// path, a missing entry or an invalid name. Nothing is opened or logged.
bool FileExists(std::wstring_view path);
// Existing folder; file-system errors are logged and give false.
bool IsDir(std::wstring_view path);
bool IsDirectoryAttr(std::wstring_view path);
// Existing regular file (links followed).
bool IsFile(std::wstring_view path);
// File begins with FF FE.
bool IsUTF16LEFile(std::wstring_view path);
// File can be opened for reading and nobody holds an exclusive lock on it.
bool IsFileShareable(std::wstring_view path);
// Size in bytes, -1 when it cannot be read.
int64_t GetFileSize(std::wstring_view path);
// Path lies on a local (not network) file system.
bool IsLocalDrive(std::wstring_view path);
// folder is one of folders (the map's values) or lies below one, by what they name.
bool IsFolderInFolderMap(std::wstring_view folder, const std::map<std::wstring, std::wstring>& folders);
bool IsFolderInFolders(std::wstring_view folder, const std::vector<std::wstring>& folders);

// ---- changes -----------------------------------------------------------------
// Creates folder and missing parents; true when it exists afterwards.
bool EnsureDir(std::wstring_view folder);
// folder exists and a temporary file can be created and deleted in it.
bool EnsureWritable(std::wstring_view folder);
// Copies source over target (creating target's folder) through a temporary file beside
// target, synced and renamed, so target is never left partly written; false with
// errorText (with the system's reason) and an ERR line on failure.
bool CopyFileW(std::wstring_view source, std::wstring_view target, std::wstring& errorText);
// Copies every file and subfolder; failures are logged at ERR and the copy goes on.
void CopyFolderTree(std::wstring_view source, std::wstring_view destination);
// Deletes a file; false on failure (logged when logFailure).
bool Remove(std::wstring_view path, bool logFailure = true);
// Deletes a folder with everything in it; false on failure (logged).
bool RemoveAll(std::wstring_view path);
// Replaces the file at path by bytes: writes a temporary file beside it, syncs it and
// renames it over path (keeping the old file's permissions). False, with the old file
// intact, no temporary left and reason set (the system's error text), when any step
// fails or the existing file is read-only.
bool WriteFileAtomic(std::wstring_view path, std::string_view bytes, std::wstring* reason = nullptr);
// Whether WriteFileAtomic and CopyFileW sync the file before the rename (default true;
// fuzz targets turn it off: they test the steps, not the disk).
void SetSyncWrites(bool sync);

// An existing entry at path that has no write permission bit (or that this process may
// not write).
bool IsReadOnlyFile(std::wstring_view path);

// Largest file ReadSmallFile reads unless told otherwise.
inline constexpr int64_t kSmallFileLimit = int64_t(64) << 20;
// Reads a file the program keeps for itself (settings, lists): only a regular file
// (links followed) of at most limit bytes is read; a folder, FIFO, device or socket is
// refused without blocking. False with reason ("is a folder", "is not a regular file",
// "is larger than 64 MB" or the system's error text) and bytes empty otherwise.
// errorCode, when given, receives the errno value of the failure: EISDIR for a folder,
// ENODEV for a FIFO, device or socket, EFBIG for a file past the limit.
bool ReadSmallFile(std::wstring_view path, std::string& bytes, std::wstring& reason,
                   int64_t limit = kSmallFileLimit, int* errorCode = nullptr);

// What is wrong, in the user's words from the string table (the file error causes
// 7400 to 7413), for an errno value of a failed open or read.
std::wstring FileErrorReason(int errorCode);

// An advisory lock (flock) on the file path + ".lock", held across processes for a
// create-read-merge-write of path; the lock file is removed on release. Waits up to
// timeoutMs; not locked (and logged) when the lock file cannot be made or the wait runs
// out: the caller goes on unlocked. Not reentrant: one lock per path and process.
class FileLock {
public:
    explicit FileLock(std::wstring_view path, int timeoutMs = 30000);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool IsLocked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    std::string m_path;
};

// Deletes path without following any symbolic link: a link is removed as a link, a
// folder with everything in it (links inside removed, never followed). Appends every
// removed path to removed when given. False when something could not be removed.
bool RemoveTreeNoFollow(std::wstring_view path, std::vector<std::wstring>* removed = nullptr);
// Gives the file the permissions a new file in its folder would get (mode from the
// umask, group of a set-group-id folder). False on failure, with a log line.
bool FileInheritParentPermissions(std::wstring_view path);
// The process's file mode creation mask, read without changing it (setting it to 0 and
// back would let a file another thread creates meanwhile skip the mask).
unsigned ProcessUmask();

// ---- folder walks ------------------------------------------------------------
// Every regular file under folder (recursive) whose extension matches one of exts
// (any case; all files when exts is empty); symbolic links are skipped (INF line).
void GetFilesInFolder(std::wstring_view folder, const std::vector<std::wstring>& exts, std::vector<std::wstring>& paths);
// Every regular file under folder with exactly extension ext (case counts), UTF-8
// paths; empty when folder is no directory; walk errors throw
// std::filesystem::filesystem_error.
std::vector<std::string> FindFileInFolderTree(const std::string& folder, const std::string& ext);
// Appends every regular file under folder with exactly extension ext; a walk error ends
// the walk with a WRN line, keeping what was found.
void FindFilesInFolder(std::wstring_view folder, std::wstring_view ext, std::vector<std::wstring>& paths);

// ---- well-known folders --------------------------------------------------------
// Folder of the executable, ending with "/".
std::wstring GetModuleFolder();
// Install folder: $VISTREL_INSTALL_DIR, else the module folder (no trailing "/").
std::wstring GetInstallFolder();
// The user's application-data folder: $XDG_CONFIG_HOME, else ~/.config; may be empty.
std::wstring GetUserAppDataFolder();
// The user's application-data folder (created when missing), else the common
// documents folder; empty when neither resolves.
std::wstring GetAppDataFolderOrDocuments();
// $VISTREL_USER_DIR, else the application-data folder (or documents) + "/" + the
// product folder name ("Vistrel 8.1"); not created.
std::wstring GetAppDataProductFolder();
void SetProductFolderName(const std::wstring& name);
// Machine-wide data folder: $XDG_DATA_HOME, else ~/.local/share; may be empty.
std::wstring GetCommonAppDataFolder();
// The common documents folder: $XDG_DOCUMENTS_DIR, else ~/Documents.
std::wstring GetCommonDocumentsFolder();
// $TMPDIR, else /tmp.
std::wstring GetDefaultTempFolder();

// ---- folder tokens -----------------------------------------------------------
// Folders behind "&PgmFldr", "&SysFldr" and "&SysDataFldr". Installed by the globals
// manager; the default uses GetInstallFolder, its "system" subfolder and nothing.
struct FolderProvider {
    std::function<std::wstring()> installFolder;
    std::function<std::wstring()> systemFolder;
    std::function<std::wstring()> sysDataFolder;
};
void SetFolderProvider(FolderProvider provider);

// Shell display name of the desktop folder: the last component of $XDG_DESKTOP_DIR, of
// XDG_DESKTOP_DIR in the user's user-dirs.dirs, else "Desktop" under the home folder;
// empty (and logged) when no home folder is known.
std::wstring GetDisplayNameOfSpecialFolder();

// Human-readable text of errno-style error code (strerror).
std::wstring SystemErrorText(int errorCode);

} // namespace FileUtil

// Replaces the folder tokens &PgmFldr, &SysFldr and &SysDataFldr (any case) in one
// left-to-right pass; any other "&" stays; inserted text is not scanned again; a token
// whose folder is unknown stays. The result has native separators.
std::wstring ExpandFolderTokens(std::wstring_view path);

// Copies the whole source from its start into destination at its current position in
// pieces of 256 KiB, then rewinds both. A stream error gives a failure result (logged at
// EXC under "CopyFileContents") whose message text says why.
kResult CopyFileContents(std::istream& source, std::ostream& destination);
// Writes each line of the text file at path to output without its line end (LF or
// CR LF). A file that cannot be opened gives a failure with errorText set (also its
// message) and leaves output unchanged; a write error gives a failure too.
kResult AppendTextFileContents(std::ostream& output, std::wstring_view path, std::wstring& errorText);
// All bytes of source (from its start) as text: UTF-8 when valid, else Windows-1252.
bool CopyFileContentsToString(std::istream& source, std::wstring& text);
// The whole source from its start, each byte as two letters: 'A' + low nibble, then
// 'A' + high nibble. Returns the number of characters.
size_t FileToNibbleText(std::istream& source, std::wstring& text);
// After a failed write: tries to open path for writing and sets text to string 7042
// (permission), 7041 (locked by another program) or 7040 (other) with %1 = path. True
// when the text is not empty.
bool GetFileWriteErrorMessage(std::wstring_view path, std::wstring& text);
