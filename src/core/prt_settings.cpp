/*
 * Converts printer settings to and from one line of eight fields separated by bars. Reading splits
 * the text, checks the field count and the three numbers, and only then assigns the members, so a
 * rejected text changes nothing.
 */
#include "core/prt_settings.h"

#include <vector>

#include "core/text_util.h"

namespace {

bool ParseShort(const std::wstring& s, int16_t& out)
{
    // Seven characters at most keep v at or below 9999999, so the sum cannot overflow before the
    // range check.
    if (s.empty() || s.size() > 7)
        return false;
    size_t i = (s[0] == L'-' || s[0] == L'+') ? 1 : 0;
    if (i == s.size())
        return false;
    long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < L'0' || s[i] > L'9')
            return false;
        v = v * 10 + (s[i] - L'0');
    }
    // The sign is applied before the range check, so -32768 passes while 32768 is refused.
    if (s[0] == L'-')
        v = -v;
    if (v < -32768 || v > 32767)
        return false;
    out = int16_t(v);
    return true;
}

} // namespace

std::wstring kPrtSettingsEx::ToString() const
{
    if (printerName.empty())
        return {};
    return GlobalUtil::FormatText(L"%s|%d|%d|%d|%s|%s|%s|%s", printerName, int(orientation), int(paperSize),
                                  int(paperSource), texts[0], texts[1], texts[2], texts[3]);
}

bool kPrtSettingsEx::FromString(std::wstring_view text)
{
    // Starting with one field makes n bars yield n + 1 fields, empty ones included, so valid text
    // has exactly seven bars.
    std::vector<std::wstring> fields(1);
    for (wchar_t c : text) {
        if (c == L'|')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    if (fields.size() != 8)
        return false;
    int16_t o, size, source;
    if (!ParseShort(fields[1], o) || !ParseShort(fields[2], size) || !ParseShort(fields[3], source))
        return false;
    printerName = fields[0];
    orientation = o;
    paperSize = size;
    paperSource = source;
    for (int i = 0; i < 4; ++i)
        texts[size_t(i)] = fields[size_t(4 + i)];
    return true;
}
