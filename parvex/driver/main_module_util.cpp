/*
 * Cuts paths into folder and base name, replaces text and reads single INI values; the functions
 * keep no state between calls.
 */
#include "parvex/driver/main_module.h"

#include "core/private_profile.h"

namespace parvex {

std::wstring FolderOfPath(std::wstring_view path)
{
    // A backslash wins wherever it stands: "a\b/c.ini" gives "a\", the slash being tried just when
    // there is no backslash.
    size_t at = path.rfind(L'\\');
    if (at == std::wstring_view::npos)
        at = path.rfind(L'/');
    return at == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(0, at + 1));
}

std::wstring BaseNameOfPath(std::wstring_view path)
{
    size_t at = path.rfind(L'\\');
    if (at == std::wstring_view::npos)
        at = path.rfind(L'/');
    std::wstring_view name = at == std::wstring_view::npos ? path : path.substr(at + 1);
    // The last dot counts: "a.b.ini" gives "a.b", and ".ini" gives an empty name.
    const size_t dot = name.rfind(L'.');
    return std::wstring(dot == std::wstring_view::npos ? name : name.substr(0, dot));
}

std::wstring ReplaceAll(std::wstring_view text, std::wstring_view find, std::wstring_view replacement)
{
    if (find.empty())
        return std::wstring(text);
    std::wstring out;
    out.reserve(text.size());
    size_t pos = 0;
    // The search resumes behind the match in the source text, so "aaa" with "aa" replaced by "b"
    // gives "ba".
    for (size_t at; (at = text.find(find, pos)) != std::wstring_view::npos; pos = at + find.size()) {
        out.append(text.substr(pos, at - pos));
        out.append(replacement);
    }
    out.append(text.substr(pos));
    return out;
}

std::wstring ReadIniValue(std::wstring_view section, std::wstring_view key, std::wstring_view def,
                          const std::wstring& file)
{
    std::wstring value = GetPrivateProfileStringW(section, key, def, file);
    if (value.size() > 32767)
        value.resize(32767);
    return value;
}

} // namespace parvex
