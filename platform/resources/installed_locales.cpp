/*
 * Finds installed language libraries by scanning the locale folders. Library paths are built only
 * from names that pass the name check. Searching by name goes through the full listing, so it
 * finds only locales whose library is present, and nothing is cached between calls.
 */
#include "platform/resources/installed_locales.h"

#include <algorithm>
#include <system_error>

namespace InstalledLocales {

namespace {

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }
bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
wchar_t Lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c + 32) : c; }

} // namespace

bool IsValidName(std::wstring_view name)
{
    size_t i = 0;
    while (i < name.size() && IsAsciiLetter(name[i]))
        ++i;
    if (i < 2 || i > 3)
        return false;
    while (i < name.size()) {
        if (name[i] != L'-')
            return false;
        // For "en-US", start is 3 and i ends at 5, a part of length 2; "en-" gives length 0 and is
        // refused.
        size_t start = ++i;
        while (i < name.size() && (IsAsciiLetter(name[i]) || IsAsciiDigit(name[i])))
            ++i;
        if (i - start < 2 || i - start > 8)
            return false;
    }
    return true;
}

std::filesystem::path LocaleRoot(const std::filesystem::path& installDir)
{
    return installDir / "Locale";
}

std::optional<std::filesystem::path> LibraryPath(const std::filesystem::path& installDir, std::wstring_view name)
{
    if (!IsValidName(name))
        return std::nullopt;
    std::string n(name.begin(), name.end()); // ASCII, checked above
    return LocaleRoot(installDir) / n / ("Lingpak_" + n + ".so");
}

std::vector<std::wstring> List(const std::filesystem::path& installDir)
{
    std::vector<std::wstring> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(LocaleRoot(installDir), ec), end;
    // A missing Locale folder sets ec, so the loop is skipped and the list is empty.
    for (; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec so that a failed check on one entry does not end the scan.
        std::error_code ec2;
        if (!it->is_directory(ec2))
            continue;
        // Valid names are ASCII; widen the raw bytes so no other name is ever converted.
        std::string raw = it->path().filename().string();
        std::wstring name(raw.begin(), raw.end());
        auto lib = LibraryPath(installDir, name);
        if (lib && std::filesystem::is_regular_file(*lib, ec2))
            names.push_back(name);
    }
    // Directory order is unspecified; sorting also fixes which folder Find picks when several
    // differ only in case.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::wstring> Find(const std::filesystem::path& installDir, std::wstring_view name)
{
    if (!IsValidName(name))
        return std::nullopt;
    auto same = [&](const std::wstring& s) {
        // Sizes are compared first because std::equal here reads as many characters from name as s
        // has.
        return s.size() == name.size() &&
               std::equal(s.begin(), s.end(), name.begin(), [](wchar_t a, wchar_t b) { return Lower(a) == Lower(b); });
    };
    std::vector<std::wstring> installed = List(installDir);
    // An exact spelling wins over another folder that differs only in case.
    for (const auto& s : installed)
        if (s == name)
            return s;
    for (const auto& s : installed)
        if (same(s))
            return s;
    return std::nullopt;
}

} // namespace InstalledLocales
