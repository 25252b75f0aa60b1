#pragma once
// kAppdataPath: the data folder that holds temporary files, and the names of those
// files. A temporary file is named "tmp!DDHHMM!GUID.suffix": its lifetime in days,
// hours and minutes lets the exit clean-up delete it once it has expired.
//
// The folder is [Folders] AppData of the user's settings when not empty, else the
// user-data folder. Both are known only to the globals manager, which installs them
// with SetDataFolderProvider at start-up; until then the folder is
// FileUtil::GetAppDataProductFolder() (the user-data folder: $VISTREL_USER_DIR, else
// $XDG_CONFIG_HOME/Vistrel 8.1).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class kAppdataPath {
public:
    static void SetDataFolderProvider(std::function<std::wstring()> provider);
    static std::wstring GetDataFolder();

    // "DDHHMM" of a lifetime in seconds (negative counts as 0; days above 99 as 99).
    static std::wstring LifetimeStamp(int64_t lifetimeSeconds);

    // Empties both outputs. The data folder is created when missing; when none is known
    // or it cannot be made or is not a folder: false, empty path, error = string 5170 and
    // the system's error text. No GUID: false. Else path = folder/tmp!DDHHMM!GUID.suffix
    // and true. No file is created.
    static bool MakeTempFilePath(std::wstring& path, std::wstring_view suffix, int64_t lifetimeSeconds,
                                 std::wstring& errorText);
    // The same checks; path = folder/name.suffix, name reduced to a bare file name
    // (an empty name fails).
    static bool MakeNamedTempFilePath(std::wstring_view name, std::wstring_view suffix, std::wstring& path,
                                      std::wstring& errorText);
};
