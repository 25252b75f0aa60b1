/*
 * Turns names from outside the program into names that can be joined to a folder. The bare,
 * reduced and relative forms all pass their components through SafePathComponentOk, and
 * JoinCheckedPath builds on the relative form. Refusal is reported only as an empty string, so a
 * caller must test for that before using the result.
 */
#include "core/safe_path.h"

#include <vector>

#include "core/file_util.h"
#include "core/text_util.h"

namespace FileUtil {

namespace {

bool SafePathBadChar(wchar_t c) { return c < 0x20 || c == 0x7f || c == L':'; }

// One component: not ".", "..", no separator or refused character, not too long.
bool SafePathComponentOk(std::wstring_view part)
{
    if (part.empty() || part == L"." || part == L"..")
        return false;
    for (wchar_t c : part)
        if (SafePathBadChar(c) || c == L'/' || c == L'\\')
            return false;
    // The limit counts UTF-8 bytes, not characters: 128 times "é" is 256 bytes and is refused.
    return GlobalUtil::ToUtf8(std::wstring(part)).size() <= kMaxNameBytes;
}

} // namespace

std::wstring CheckedFileName(std::wstring_view name)
{
    return SafePathComponentOk(name) ? std::wstring(name) : std::wstring();
}

std::wstring ReduceToFileName(std::wstring_view name)
{
    // The whole name is searched, since a NUL before the last separator would be cut off and never
    // reach the component check.
    for (wchar_t c : name)
        if (c == L'\0')
            return {};
    const size_t cut = name.find_last_of(L"/\\");
    std::wstring_view last = cut == std::wstring_view::npos ? name : name.substr(cut + 1);
    // "C:name" names a file on a drive's current folder: drop the drive.
    if (last.size() >= 2 && last[1] == L':' && ((last[0] >= L'A' && last[0] <= L'Z') || (last[0] >= L'a' && last[0] <= L'z')))
        last.remove_prefix(2);
    return CheckedFileName(last);
}

std::wstring CheckedRelativePath(std::wstring_view name)
{
    if (name.empty() || name.front() == L'/' || name.front() == L'\\')
        return {};
    std::wstring out;
    size_t start = 0;
    // A trailing separator leaves start equal to the size and gives one last empty part, which is
    // dropped; otherwise start ends up one past the size.
    while (start <= name.size()) {
        size_t end = name.find_first_of(L"/\\", start);
        if (end == std::wstring_view::npos)
            end = name.size();
        const std::wstring_view part = name.substr(start, end - start);
        // ".." is not dropped here but fails the component check, which refuses the whole name.
        if (!part.empty() && part != L".") {
            if (!SafePathComponentOk(part))
                return {};
            if (!out.empty())
                out += L'/';
            out += part;
        }
        start = end + 1;
    }
    if (GlobalUtil::ToUtf8(out).size() > kMaxPathBytes)
        return {};
    return out;
}

std::wstring JoinCheckedPath(std::wstring_view folder, std::wstring_view name)
{
    if (folder.empty())
        return {};
    std::wstring rel = CheckedRelativePath(name);
    if (rel.empty())
        return {};
    return JoinPath(folder, rel);
}

} // namespace FileUtil
