/*
 * Creates one character-class locale on first use and keeps it for the life of the process, so
 * lowercasing does not change with setlocale.
 */
#include "core/ctype_locale.h"

#include <wctype.h>

locale_t FixedCtypeLocale()
{
    static const locale_t loc = [] {
        locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        if (!l)
            l = ::newlocale(LC_CTYPE_MASK, "C", locale_t(0));
        return l;
    }();
    return loc;
}

std::wstring LowerInFixedLocale(std::wstring_view text)
{
    std::wstring out(text);
    const locale_t loc = FixedCtypeLocale();
    // Characters are mapped one to one, so the length stays the same.
    for (wchar_t& c : out)
        c = wchar_t(::towlower_l(wint_t(c), loc));
    return out;
}
