#pragma once
// The locales installed beside the program: folders Locale/<name>/ under the install
// folder that hold the resource library Lingpak_<name>.so. Only a well-formed name of
// an installed locale ever becomes part of a path.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace InstalledLocales {

// Letters, two or three, then parts of a hyphen and 2-8 letters or digits ("en-US", "de").
bool IsValidName(std::wstring_view name);

// The folder holding the locale folders: install folder + "Locale".
std::filesystem::path LocaleRoot(const std::filesystem::path& installDir);

// install folder/Locale/<name>/Lingpak_<name>.so; nothing for a name that is not valid.
std::optional<std::filesystem::path> LibraryPath(const std::filesystem::path& installDir, std::wstring_view name);

// Names of the folders under LocaleRoot whose name is valid and that hold their library
// as a regular file, sorted.
std::vector<std::wstring> List(const std::filesystem::path& installDir);

// The installed spelling of `name`, compared without regard to case; nothing when the
// locale is not installed or the name is not valid.
std::optional<std::wstring> Find(const std::filesystem::path& installDir, std::wstring_view name);

} // namespace InstalledLocales
