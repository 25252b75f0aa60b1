#pragma once
// Helpers of the spelling classes: word trimming, the installed main dictionaries, file
// error texts, and the byte-level file access of the word lists and the options file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace SpellUtil {

// Cause codes of a file error, as the word lists report them.
enum FileErrorCause : int {
    kNone = 0,
    kGeneric = 1,
    kFileNotFound = 2,
    kBadPath = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kInvalidFile = 6,
    kRemoveCurrentDir = 7,
    kDirectoryFull = 8,
    kBadSeek = 9,
    kHardIO = 10,
    kSharingViolation = 11,
    kLockViolation = 12,
    kDiskFull = 13,
    kEndOfFile = 14,
};

// The text from the first to the last letter or digit (classified in C.UTF-8, whatever
// the process locale); empty when there is none.
std::wstring TrimToWord(std::wstring_view word);

// Appends the full paths of the ".dic" files that have an ".aff" file beside them, from
// the install folder's "dic" folder and then the system dictionary folders, and sorts
// the whole list by UTF-16 code units. Returns 0, or the errno of a failed enumeration
// (the list then holds what was found, unsorted). A missing folder is no failure.
uint32_t ListInstalledDictionaries(std::vector<std::wstring>& list);

// Folders searched after the install folder's "dic" folder; /usr/share/hunspell unless
// replaced (tests). An empty list searches the install folder only.
void SetSystemDictionaryFolders(std::vector<std::wstring> folders);
std::vector<std::wstring> GetSystemDictionaryFolders();

// The existing ".dic" file a derived dictionary path means: the path itself, else a file
// of its folder whose name equals its file name without regard to case, else a file of
// that name (any case) in a system dictionary folder; the ".aff" file must lie beside
// it (its path in affPath). Empty when there is none.
std::wstring ResolveDictionaryPath(std::wstring_view path, std::wstring* affPath = nullptr);

// String-table text of a file error cause (strings 7305 to 7319).
std::wstring GetFileErrorText(int cause);

// True when the language (a code such as "ar" or "he-IL"; case ignored) is written
// from right to left.
bool IsRightToLeftLanguage(std::wstring_view language);

// Upper case of a text in C.UTF-8; a letter or digit in C.UTF-8.
std::wstring UpperCase(std::wstring_view text);
wchar_t UpperChar(wchar_t c);
bool IsAlnum(wchar_t c);

// Order of UTF-16 code units (supplementary characters after U+D7FF, before U+E000).
struct Utf16Less {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};

// How an open shares its file with other opens, through advisory locks (flock) on the
// file itself: Any shares it, DenyWrite keeps writers out while it reads, Exclusive keeps
// every other such open out. An open that another's lock refuses fails at once with
// kSharingViolation.
enum class Share { Any, DenyWrite, Exclusive };

// Whole contents of a regular file (a FIFO or device is refused without blocking); false
// with the cause (kFileNotFound for a missing file).
bool ReadFileBytes(std::wstring_view path, std::string& bytes, int& cause, Share share = Share::Any);
// Replaces the file by bytes (atomic rename; the file replaced is held with share while
// the new one is written); false with the cause (kAccessDenied for a read-only file).
bool WriteFileBytes(std::wstring_view path, std::string_view bytes, int& cause, Share share = Share::Any);
// Cause code of an errno value.
int CauseFromErrno(int err);

} // namespace SpellUtil
