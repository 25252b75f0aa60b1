/*
 * Works out what a combo editor does with typed text, its drop-down rows and the arrow keys, with
 * no window code. The functions keep no state of their own: the caller carries lastTyped from one
 * CompleteTyping call to the next, and current from one Arrow call to the next. CompleteTyping and
 * IsTypable both rest on FindMatch, so what completes and what may be typed follow the same modes.
 * SelectText reads what FillRows built and needs the same display mode. Row numbers count within
 * the list passed in, so a row of a short list is not a row of the full one.
 */
#include "ui/formentry/core/combo_list.h"

#include <set>

#include "core/text_util.h"

namespace {

bool ComboPrefixNoCase(std::wstring_view entry, std::wstring_view text, int length)
{
    // A negative length asks for the whole string, so "a" does not match "A1" here.
    if (length < 0)
        return GlobalUtil::EqualsNoCase(entry, text);
    // Like a bounded comparison of terminated strings: a shorter side differs unless
    // both end at the same place.
    const size_t n = size_t(length);
    // substr cuts n down to what is there, so a length past either end is harmless. With length 3,
    // "A1" against "A1x" compares two characters with three and fails.
    return GlobalUtil::EqualsNoCase(entry.substr(0, n), text.substr(0, n));
}

int ComboSearchColumn(const std::vector<std::wstring>& column, std::wstring_view text, int length,
                      std::wstring* matched)
{
    for (size_t i = 0; i < column.size(); ++i)
        if (ComboPrefixNoCase(column[i], text, length)) {
            // The caller gets the entry's own spelling, "A1" for a typed "a". On a miss matched
            // stays as it was.
            if (matched)
                *matched = column[i];
            return int(i);
        }
    return -1;
}

bool ComboStartsWithNoCase(std::wstring_view text, std::wstring_view prefix)
{
    return prefix.size() <= text.size() && GlobalUtil::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

} // namespace

namespace ComboList {

int ClampMode(int mode) { return mode < 0 || mode > 4 ? 0 : mode; }

int FindMatch(const kEditTable& list, std::wstring_view text, int length, int mode, std::wstring* matched)
{
    mode = ClampMode(mode);
    if (mode == 1 || mode == 3) {
        // Mode 1 ends here, hit or miss. Mode 3 goes on to the texts only when no code matched, so
        // a code further down the list beats a text in an earlier row.
        if (int row = ComboSearchColumn(list.GetCodes(), text, length, matched); row >= 0 || mode == 1)
            return row;
    }
    if (mode == 2 || mode == 3)
        return ComboSearchColumn(list.GetTexts(), text, length, matched);
    return -1;
}

kEditTable BuildShortList(const kEditTable& full, std::wstring_view shortList, std::wstring_view currentCode)
{
    kEditTable out(full.GetName());
    if (shortList.empty())
        return out;
    // A set drops repeated codes. Its sorted order does not reach the result, because the rows are
    // taken by walking full.
    std::set<std::wstring> codes;
    size_t start = 0;
    // The test is <= so that the piece after a trailing comma is still read, as an empty one. The
    // last piece sets start to size + 1, which ends the loop.
    while (start <= shortList.size()) {
        size_t comma = shortList.find(L',', start);
        if (comma == std::wstring_view::npos)
            comma = shortList.size();
        std::wstring code = GlobalUtil::Trim(shortList.substr(start, comma - start));
        if (!code.empty())
            codes.insert(std::move(code));
        start = comma + 1;
    }
    // Keeps the row of the current value in the list even when shortList does not name it. Unlike
    // the pieces above, currentCode is not trimmed.
    if (!currentCode.empty())
        codes.emplace(currentCode);
    const auto& c = full.GetCodes();
    for (int i = 0; i < full.GetCount(); ++i)
        if (codes.count(c[size_t(i)])) {
            std::wstring code, text;
            full.GetEntry(i, code, text);
            const auto& extras = full.GetExtras();
            // The extras may be fewer than the rows; a row without one gets an empty string.
            out.AddRow(code, text, size_t(i) < extras.size() ? extras[size_t(i)] : std::wstring());
        }
    return out;
}

Completion CompleteTyping(const kEditTable& list, int mode, bool hasDropDown, const std::wstring& typed,
                          std::wstring& lastTyped)
{
    Completion out;
    out.editText = typed;
    // lastTyped is updated on this path too. After clearing the edit it is empty, so the next
    // character can complete again.
    if (typed.empty() || !hasDropDown) {
        out.text.clear();
        lastTyped = typed;
        return out;
    }
    std::wstring matched;
    int row = FindMatch(list, typed, int(typed.size()), mode, &matched);
    // A blank at the end may belong to an entry, so the text is first tried as typed. Only then
    // are the blanks dropped, and the rest must equal a whole entry: "a2 " finds "A2", "a " does
    // not.
    if (row < 0 && typed.back() == L' ') {
        const std::wstring trimmed = GlobalUtil::TrimRight(typed, L" ");
        row = FindMatch(list, trimmed, -1, mode, &matched);
    }
    // Text that begins the previous text counts as a deletion. After "a" became "A1", deleting the
    // selected "1" gives "a" again, and completing it would put the "1" straight back.
    if (row >= 0 && !ComboStartsWithNoCase(lastTyped, typed)) {
        out.row = row;
        list.GetEntry(row, out.code, out.text);
        out.editText = matched;
        // The part after the typed characters is selected: "a" to "A1" selects 1 to 2. When
        // trailing blanks were dropped, typed can be longer than matched, hence the min.
        out.selStart = std::min(int(typed.size()), int(matched.size()));
        out.selEnd = int(matched.size());
    } else {
        out.text = typed;
    }
    // Holds the completed text, not the typed one; the deletion test of the next call depends on
    // that.
    lastTyped = out.editText;
    return out;
}

bool IsTypable(const kEditTable& list, int mode, std::wstring_view prospective)
{
    // Empty text begins every entry, so it passes in modes 1 to 3 when the list has a row.
    return FindMatch(list, prospective, int(prospective.size()), mode) >= 0;
}

int FindCurrentRow(const kEditTable& list, std::wstring_view code, std::wstring_view text)
{
    // A code that is set decides alone; if it is not found, text is not tried.
    if (!code.empty())
        return list.FindCode(code);
    if (!text.empty())
        return list.FindText(text);
    return -1;
}

std::wstring ShownText(const kEditTable& list, int displayMode, int row, std::wstring_view code,
                       std::wstring_view text)
{
    if (row >= 0 && row < list.GetCount()) {
        std::wstring c, t;
        list.GetEntry(row, c, t);
        // With a row, every mode but kShowCode shows the text, the two-column modes included.
        return displayMode == kShowCode ? c : t;
    }
    if (displayMode == kShowCode)
        return std::wstring(code);
    if (displayMode == kShowText)
        return std::wstring(text);
    // Without a row, only the one-column modes have something to show.
    return {};
}

DropRows FillRows(const kEditTable& list, int displayMode, int suggestedRow, std::wstring_view hint)
{
    if (displayMode == 0)
        displayMode = kShowText;
    DropRows rows;
    // A suggestedRow out of range counts as no suggestion and adds no column.
    const bool suggested = suggestedRow >= 0 && suggestedRow < list.GetCount();
    rows.columns = displayMode == kShowCodeText || displayMode == kShowTextCode || suggested ? 2 : 1;
    for (int i = 0; i < list.GetCount(); ++i) {
        std::wstring code, text;
        list.GetEntry(i, code, text);
        std::wstring a, b;
        switch (displayMode) {
        case kShowCode: a = code; break;
        case kShowCodeText: a = code, b = text; break;
        case kShowTextCode: a = text, b = code; break;
        default: a = text; break;
        }
        // The hint goes into the free second column in kShowText, and behind the text, after two
        // blanks, where the text shares the row with a code.
        if (i == suggestedRow) {
            if (displayMode == kShowText && rows.columns == 2)
                b = std::wstring(hint);
            else if (displayMode == kShowCodeText)
                b += L"  " + std::wstring(hint);
            else if (displayMode != kShowCode)
                a += L"  " + std::wstring(hint);
        }
        // Both vectors grow together, so an index in either is the list row.
        rows.first.push_back(std::move(a));
        rows.second.push_back(std::move(b));
    }
    return rows;
}

int SelectText(const DropRows& rows, int displayMode, std::wstring_view text)
{
    if (text.empty())
        return -1;
    // kShowCodeText is the one mode with the text in the second column.
    const auto& column = displayMode == kShowCodeText ? rows.second : rows.first;
    for (size_t i = 0; i < column.size(); ++i)
        if (column[i] == text)
            return int(i);
    return -1;
}

ArrowResult Arrow(bool down, int count, bool dropDownOpen, bool shortListShown, int& current)
{
    if (count <= 0)
        return ArrowResult::Nothing;
    // With no valid current row, the first key press picks an end of the list, even while the
    // drop-down is closed.
    if (current < 0 || current >= count) {
        current = down ? 0 : count - 1;
        return ArrowResult::Move;
    }
    // The key is used up by opening; current stays put.
    if (!dropDownOpen)
        return ArrowResult::Open;
    if (down) {
        // At the end of a short list current is left alone, since it counts rows of the short list
        // and the caller is about to swap lists.
        if (current == count - 1)
            return shortListShown ? ArrowResult::ShowFullList : ArrowResult::Nothing;
        ++current;
        return ArrowResult::Move;
    }
    if (current == 0)
        return ArrowResult::Nothing;
    --current;
    return ArrowResult::Move;
}

} // namespace ComboList
