/*
 * Tests the edit table's loading, lookups, sub-tables and copying, and the text form of the
 * printer settings. The tables are built either from XML or row by row, and the failure cases
 * check that no old rows survive.
 */
#include "core/edit_table.h"
#include "core/prt_settings.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(kEditTable, LoadLookupAndSubTables)
{
    kEditTable t(L"Colors");
    kResult r = t.LoadFromXml(L"<TABLE><ITEM CODE=\"R\">Red</ITEM><ITEM CODE=\"it's\">Apos &amp; co</ITEM>"
                              L"<OTHER CODE=\"X\"/><ITEM>NoCode</ITEM></TABLE>");
    EXPECT_EQ(r.GetCode(), 1);
    // OTHER adds no row, while the ITEM without a CODE attribute does, which makes three.
    ASSERT_EQ(t.GetCount(), 3);
    EXPECT_EQ(t.FindCode(L"it's"), 1);
    EXPECT_EQ(t.FindCode(L"r"), -1); // case-sensitive
    EXPECT_EQ(t.FindText(L"NoCode"), 2);
    std::wstring code, text;
    t.GetEntry(1, code, text);
    EXPECT_EQ(text, L"Apos & co");
    EXPECT_THROW(t.GetEntry(3, code, text), std::invalid_argument);
    EXPECT_THROW(t.GetEntry(-1, code, text), std::invalid_argument);

    kEditTable rows(L"T");
    rows.AddRow(L"a", L"A", L"g1");
    rows.AddRow(L"b", L"B", L"g2");
    rows.AddRow(L"c", L"C", L"g1");
    auto sub = rows.CreateSubTable(L"g1");
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->GetName(), L"T##g1");
    EXPECT_EQ(sub->GetCodes(), (std::vector<std::wstring>{L"a", L"c"}));
    // Extras are compared with case, so "G1" finds none of the "g1" rows and the result is null.
    EXPECT_FALSE(rows.CreateSubTable(L"G1"));
    kEditTable copy;
    copy.Copy(rows);
    EXPECT_EQ(copy.GetName(), L"T");
    EXPECT_EQ(copy.GetTexts(), rows.GetTexts());
}

TEST(kEditTable, MalformedXmlFailsWith7029)
{
    // In turn: an unclosed ITEM, an empty text, a text without markup, and two root elements.
    for (const wchar_t* xml : {L"<TABLE><ITEM CODE='a'>x</TABLE>", L"", L"plain text", L"<a/><b/>"}) {
        kEditTable t;
        // This row must be gone after the failed load.
        t.AddRow(L"old", L"row");
        kResult r = t.LoadFromXml(xml);
        EXPECT_EQ(r.GetCode(), 0) << xml;
        EXPECT_NE(r.GetMessageText().find(L"dynamic business rules edit table"), std::wstring::npos);
        EXPECT_EQ(t.GetCount(), 0);
    }
}

TEST(kPrtSettingsEx, TextForm)
{
    kPrtSettingsEx p;
    EXPECT_EQ(p.orientation, 1);
    EXPECT_EQ(p.paperSize, 1);
    EXPECT_EQ(p.paperSource, 7);
    // Untouched settings give an empty text, which FromString refuses in the cases below, so this
    // state does not survive a round trip.
    EXPECT_EQ(p.ToString(), L"");
    p.printerName = L"Office Printer";
    p.orientation = 2;
    p.paperSource = -1;
    p.texts = {L"a", L"", L"c d", L"e"};
    // The order is name, orientation, paper size, paper source and the four texts; the empty
    // second text keeps its place between two bars.
    EXPECT_EQ(p.ToString(), L"Office Printer|2|1|-1|a||c d|e");
    kPrtSettingsEx q;
    EXPECT_TRUE(q.FromString(p.ToString()));
    EXPECT_EQ(q, p);
    // A valid text has exactly seven bars, hence eight fields: six or eight bars fail. The three
    // numbers must be present, numeric and in range, so "x", an empty field and 99999 fail,
    // whereas an empty printer name is accepted.
    struct Case {
        const wchar_t* text;
        bool ok;
    } cases[] = {
        {L"P|1|9|7|||| ", true}, {L"P|1|9|7|||", false}, {L"P|1|9|7|||||", false}, {L"P|x|9|7||||", false},
        {L"P|1|99999|7||||", false}, {L"P|1||7||||", false}, {L"", false}, {L"|1|1|7||||", true},
    };
    for (const Case& c : cases) {
        kPrtSettingsEx r;
        EXPECT_EQ(r.FromString(c.text), c.ok) << c.text;
    }
}
