/*
 * Checks a typed name by stripping characters and validating the rest, fills the suggestion text,
 * and cuts tooltips out of command strings.
 */
#include "ui/base/core/rename_model.h"

#include "core/file_util.h"

namespace ui {

RenameCheck CheckRename(const std::wstring& typed)
{
    RenameCheck r;
    for (wchar_t c : typed)
        if (c != L'=' && c != L';' && c != L'~' && c != L'\r' && c != L'\n')
            r.candidate += c;
    if (!FileUtil::IsValidFileName(r.candidate)) {
        r.verdict = RenameCheck::Refuse;
        r.candidate.clear();
        return r;
    }
    // "a;b" has become "ab", which differs from the typed text and is therefore only suggested.
    r.verdict = r.candidate == typed ? RenameCheck::Accept : RenameCheck::Suggest;
    return r;
}

std::wstring RenameSuggestionText(const std::wstring& format, const std::wstring& candidate)
{
    std::wstring out = format;
    const size_t at = out.find(L"%1");
    // Only the first %1 is replaced; a format without one is returned unchanged.
    if (at != std::wstring::npos)
        out.replace(at, 2, candidate);
    return out;
}

} // namespace ui

namespace ui {
std::wstring ToolTipTextOf(const std::wstring& commandString)
{
    // The cut comes first, so a line break beyond 256 characters is not found and the description
    // is used.
    std::wstring s = commandString.substr(0, 256);
    const size_t nl = s.find(L'\n');
    if (nl != std::wstring::npos)
        s = s.substr(nl + 1);
    if (s.size() > 79)
        s.resize(79);
    return s;
}
} // namespace ui
