/*
 * Walks the definition's class, controls and actions sections with one cursor and inserts
 * looked-up texts behind the entry ids; it also fills numbers into string-table texts. The walk
 * moves forward only, and each IntoElem is paired with an OutOfElem to continue with the next
 * sibling.
 */
#include "shell/property_bar_text.h"

#include "core/res_string.h"
#include "platform/xml/xml_cursor.h"

namespace {

// Adds each non-empty text after the current element, in order.
void InsertTexts(XmlCursor& doc, const LocalizedTextLookup& lookup, const std::wstring& section,
                 const std::wstring (&keys)[3])
{
    static const wchar_t* const kNames[] = {L"textp", L"texti", L"tip"};
    for (int i = 0; i < 3; ++i) {
        const std::wstring text = lookup(section, keys[i]);
        if (!text.empty())
            doc.AddElem(kNames[i], text);
    }
}

// The id of the entry at the main position; the cursor is left inside the entry, on
// the id when there is one.
std::wstring EnterEntry(XmlCursor& doc)
{
    doc.IntoElem();
    return doc.FindElem(L"id") ? doc.GetData() : std::wstring();
}

} // namespace

void LocalizePropertyBarDefinition(XmlCursor& doc, const LocalizedTextLookup& lookup)
{
    doc.ResetPos();
    if (!doc.FindElem() || !doc.IntoElem())
        return;
    while (doc.FindElem(L"class")) {
        doc.IntoElem();
        // The label names the lookup section, so items standing before it are passed over. Item
        // "width" under label "Line" asks for section "PropertyBar_class_Line" and key
        // "width(textp)".
        const std::wstring label = doc.FindElem(L"label") ? doc.GetData() : std::wstring();
        const std::wstring section = L"PropertyBar_class_" + label;
        while (doc.FindElem(L"item")) {
            const std::wstring id = EnterEntry(doc);
            if (!id.empty())
                InsertTexts(doc, lookup, section, {id + L"(textp)", id + L"(texti)", id + L"(tip)"});
            doc.OutOfElem();
        }
        doc.OutOfElem();
    }
    // Starts again among the root's children, so the sections may come in any order.
    doc.ResetMainPos();
    if (doc.FindElem(L"controls")) {
        doc.IntoElem();
        while (doc.FindElem(L"item")) {
            const std::wstring id = EnterEntry(doc);
            if (!id.empty())
                InsertTexts(doc, lookup, L"PropertyBar_control_" + id, {L"textp", L"texti", L"tip"});
            doc.OutOfElem();
        }
        doc.OutOfElem();
    }
    doc.ResetMainPos();
    if (doc.FindElem(L"actions")) {
        doc.IntoElem();
        while (doc.FindElem(L"item")) {
            const std::wstring id = EnterEntry(doc);
            if (!id.empty()) {
                const std::wstring text = lookup(L"PropertyBar_action", id);
                if (!text.empty())
                    doc.AddElem(L"descrip", text);
            }
            doc.OutOfElem();
        }
        doc.OutOfElem();
    }
    doc.ResetPos();
}

void FormatString1Int(std::wstring& out, uint32_t stringId, int32_t number)
{
    out = LoadResString(stringId);
    const std::wstring value = std::to_wstring(number);
    // The search resumes behind the inserted number: "%1 and %1%" with 1 becomes "1 and %1%", then
    // "1 and 1%", where the last percent sign stays.
    for (size_t at = out.find(L"%1"); at != std::wstring::npos; at = out.find(L"%1", at + value.size()))
        out.replace(at, 2, value);
}
