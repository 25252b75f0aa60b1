/*
 * Tries the command id prefix first and then a table of paint prefixes; a text that matches
 * neither yields the default command with id 0.
 */
#include "ui/views/context_command.h"

#include <cwctype>

namespace ctxcmd {

namespace {
bool StartsNoCase(const std::wstring& text, const wchar_t* prefix, size_t& length)
{
    length = 0;
    for (; prefix[length]; ++length)
        if (length >= text.size() || std::towlower(text[length]) != std::towlower(prefix[length]))
            return false;
    return true;
}
} // namespace

ContextCommand ParseContextCommand(const std::wstring& text)
{
    size_t n = 0;
    if (StartsNoCase(text, L"CMDID:", n)) {
        while (n < text.size() && std::iswspace(text[n]))
            ++n;
        long long id = 0;
        size_t digits = 0;
        // Checking id against 0xFFFF before each digit keeps the sum from overflowing:
        // 99999999999999 stops at 99999 after five digits and is refused below. Text after the
        // digits is ignored.
        for (; n < text.size() && text[n] >= L'0' && text[n] <= L'9' && id <= 0xFFFF; ++n, ++digits)
            id = id * 10 + (text[n] - L'0');
        if (digits == 0 || id <= 0 || id > 0xFFFF)
            return {};
        return {int(id), {}};
    }
    static const struct {
        const wchar_t* prefix;
        int id;
    } kPaints[] = {{L"LPaint:", kCmdLinePaint}, {L"SPaint:", kCmdSymbolPaint}, {L"PPaint:", kCmdPatternPaint}};
    for (const auto& p : kPaints)
        if (StartsNoCase(text, p.prefix, n))
            return n < text.size() ? ContextCommand{p.id, text.substr(n)} : ContextCommand{};
    return {};
}

} // namespace ctxcmd
