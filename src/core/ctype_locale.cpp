#include "core/ctype_locale.h"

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
