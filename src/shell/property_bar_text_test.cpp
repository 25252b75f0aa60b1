// The property bar's definition with localized texts, and the string-table helpers.
#include "shell/property_bar_text.h"

#include <gtest/gtest.h>

#include <map>

#include "core/res_string.h"
#include "platform/xml/xml_cursor.h"

TEST(PropertyBarText, TextsFollowTheIdInOrderAndOnlyWhereGiven)
{
    // The entries with the text "never" are traps: they would show up if an item before the label,
    // an item with an empty id or a second controls section were localized. The empty text for
    // color must act like a missing one.
    const std::map<std::pair<std::wstring, std::wstring>, std::wstring> texts = {
        {{L"PropertyBar_class_Line", L"width(textp)"}, L"Breite"},
        {{L"PropertyBar_class_Line", L"width(tip)"}, L"Linienbreite"},
        {{L"PropertyBar_class_Line", L"early(textp)"}, L"never"},
        {{L"PropertyBar_class_Line", L"(textp)"}, L"never"},
        {{L"PropertyBar_class_Line", L"color(texti)"}, L""},
        {{L"PropertyBar_control_zoom", L"textp"}, L"Zoom & <mehr>"},
        {{L"PropertyBar_control_late", L"textp"}, L"never"},
        {{L"PropertyBar_action", L"del"}, L"Entfernen"},
    };
    // Records each lookup, so the test can also see questions that left no trace in the document.
    std::vector<std::pair<std::wstring, std::wstring>> asked;
    auto lookup = [&](const std::wstring& section, const std::wstring& key) {
        asked.emplace_back(section, key);
        auto it = texts.find({section, key});
        return it == texts.end() ? std::wstring() : it->second;
    };
    XmlCursor doc(L"<bar>"
                  L"<class><item><id>early</id></item><label>Line</label>"
                  L"<item><id>width</id><textp>Width</textp><other/></item>"
                  L"<item><id></id></item><item><id>color</id></item></class>"
                  L"<controls><item><id>zoom</id></item></controls><controls><item><id>late</id></item></controls>"
                  L"<actions><item><id>del</id><descrip>Delete</descrip></item></actions>"
                  L"</bar>");
    LocalizePropertyBarDefinition(doc, lookup);

    // Parses the written text anew, so the checks see what a reader of the document gets and not
    // the state of the first cursor.
    XmlCursor check(doc.GetDoc());
    ASSERT_TRUE(check.IsWellFormed());
    // Lists the children of one element as name=data pairs in document order; "?" marks a path
    // that wasn't found, which an element without children can't be confused with.
    auto childrenOf = [&](const std::wstring& path) {
        std::wstring names;
        check.ResetPos();
        if (!check.FindElem(path))
            return std::wstring(L"?");
        check.IntoElem();
        while (check.FindElem())
            names += check.GetTagName() + L"=" + check.GetData() + L";";
        return names;
    };
    EXPECT_EQ(childrenOf(L"/bar/class/item[1]"), L"id=early;");            // before the label
    // The localized textp stands before the original one, and texti is absent because the lookup
    // has none.
    EXPECT_EQ(childrenOf(L"/bar/class/item[2]"), L"id=width;textp=Breite;tip=Linienbreite;textp=Width;other=;");
    EXPECT_EQ(childrenOf(L"/bar/class/item[3]"), L"id=;");                 // empty id
    EXPECT_EQ(childrenOf(L"/bar/class/item[4]"), L"id=color;");            // empty text
    EXPECT_EQ(childrenOf(L"/bar/controls[1]/item"), L"id=zoom;textp=Zoom & <mehr>;");
    EXPECT_EQ(childrenOf(L"/bar/controls[2]/item"), L"id=late;");          // only the first controls
    EXPECT_EQ(childrenOf(L"/bar/actions/item"), L"id=del;descrip=Entfernen;descrip=Delete;");
    // An empty id would have produced the bare key "(textp)".
    for (const auto& [section, key] : asked)
        EXPECT_NE(key, L"(textp)") << section;

    XmlCursor notXml;
    // Without a root element the function returns before any lookup.
    notXml.SetDoc(L"");
    LocalizePropertyBarDefinition(notXml, lookup); // nothing to do, nothing breaks
}

TEST(PropertyBarText, FormatString1Int)
{
    SetResStringLoader([](uint32_t id) -> std::wstring {
        return id == 5465 ? L"Open: %1\u00b0" : id == 1 ? L"%1 and %1%" : L"";
    });
    std::wstring out;
    FormatString1Int(out, 5465, 90);
    EXPECT_EQ(out, L"Open: 90\u00b0");
    // The smallest int32_t is written as a subtraction because 2147483648 alone doesn't fit an
    // int.
    FormatString1Int(out, 5465, -2147483647 - 1);
    EXPECT_EQ(out, L"Open: -2147483648\u00b0");
    // Both placeholders are replaced, and the percent sign that follows the second survives.
    FormatString1Int(out, 1, 1);
    EXPECT_EQ(out, L"1 and 1%");
    // An id without text gives an empty result, not the bare number.
    FormatString1Int(out, 2, 5);
    EXPECT_EQ(out, L"");
    // The loader is global, so it is removed for the tests that follow.
    SetResStringLoader({});
}
