#pragma once
// Reading and writing single values of INI files in place, as the Windows profile
// functions do. Section and key names match without regard to case; the first
// occurrence wins; blanks around names and values are dropped and one pair of matching
// quotes around a value is removed. Files may be UTF-16LE with the byte-order mark
// FF FE, UTF-8 (with or without its mark) or Windows-1252; a file keeps its encoding and
// line ends when a value is written (a Windows-1252 file that must hold a character
// it cannot encode becomes UTF-8). Only regular files of at most 64 MB are read or
// replaced; a read-only file is not written. Writes go through a temporary file and a
// rename, each read-modify-write under the cross-process lock beside the file
// (FileUtil::FileLock); failures are logged with their reason.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The value of [section] key of file path, def when the file, section or key is missing.
std::wstring GetPrivateProfileStringW(std::wstring_view section, std::wstring_view key,
                                      std::wstring_view def, const std::wstring& path);
// The value read as a decimal integer (leading digits, optional sign), def when the key
// is missing or holds no number.
int GetPrivateProfileIntW(std::wstring_view section, std::wstring_view key, int def,
                          const std::wstring& path);
// Puts key=value into [section]: replaces the value of an existing key in place, adds a
// new key at the end of its section and a new section at the end of the file; creates
// the file (UTF-8) when missing. False when the file cannot be read or written (it is
// then unchanged).
bool WritePrivateProfileStringW(std::wstring_view section, std::wstring_view key,
                                std::wstring_view value, const std::wstring& path);
// Replaces every key of [section] by entries (in their order) in one rewrite of the
// file; comments and blank lines of the section stay; a missing section is added at the
// end (nothing when entries is empty).
bool WritePrivateProfileSection(std::wstring_view section,
                                const std::vector<std::pair<std::wstring, std::wstring>>& entries,
                                const std::wstring& path);
// Removes one key, or a whole section when key is empty.
bool DeletePrivateProfileKey(std::wstring_view section, std::wstring_view key, const std::wstring& path);
// Creates (truncates) path as an empty UTF-16LE file holding only the byte-order mark.
bool CreateUtf16ProfileFile(const std::wstring& path);

#include <unordered_map>

// A profile file read once: lookups answer as GetPrivateProfileStringW does (names
// without regard to case, first section and first key of a name win, blanks and one
// pair of quotes dropped), with values cut at 32767 characters as the Windows reader's
// 32768-character buffer cuts them. For readers of many keys of one file.
class PrivateProfileSnapshot {
public:
    // False when the file cannot be read; every lookup then yields its default.
    bool Load(const std::wstring& path);
    void LoadBytes(std::string_view bytes);
    std::wstring Get(std::wstring_view section, std::wstring_view key, std::wstring_view def) const;
    bool HasSection(std::wstring_view section) const;

private:
    // Names hash and compare without regard to case, looked up without copies.
    struct NoCaseHash {
        using is_transparent = void;
        size_t operator()(std::wstring_view s) const;
    };
    struct NoCaseEqual {
        using is_transparent = void;
        bool operator()(std::wstring_view a, std::wstring_view b) const;
    };
    using Keys = std::unordered_map<std::wstring, std::wstring, NoCaseHash, NoCaseEqual>;
    std::unordered_map<std::wstring, Keys, NoCaseHash, NoCaseEqual> m_sections;
};
