/*
 * Checks the group list, its prefix search and the rules for OK without a window, then the
 * metadata written from the selected group. The table tests build a fresh list for each row, so no
 * selection carries over. The metadata test has Python parse the saved document, so escaping and
 * attribute order are judged by a reader independent of XmlCursor.
 */
#include "ui/templates/core/template_props_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/xml/xml_cursor.h"
#include "templates/svg_template_metadata.h"
#include "tests/support/temp_dir.h"

// Fill must leave nothing selected; the search for the current group then picks the index. In the
// last row the UTF-8 group and the upper-case current name fold to the same text, so there is one
// item, and the search falls back to index 0.
TEST(TemplateGroupList, FillAndSelect)
{
    struct {
        std::set<std::string> groups;
        std::wstring current;
        std::vector<std::wstring> items;
        int selected;
    } cases[] = {
        {{"Bridges", "Streets"}, L"streets", {L"Bridges", L"Streets"}, 1},
        {{}, L"", {L""}, 0},
        {{"Bridges", "Streets"}, L"Roads", {L"Bridges", L"Streets", L"Roads"}, 2},
        // The search starts at the second item: "" matches it first.
        {{"Bridges", "Streets"}, L"", {L"Bridges", L"Streets", L""}, 1},
        {{"Br\xc3\xbc" "cken"}, L"BR\u00dcCKEN", {L"Br\u00fccken"}, 0},
    };
    for (auto& c : cases) {
        TemplateGroupList list;
        list.Fill(c.groups, c.current);
        EXPECT_EQ(list.Items(), c.items);
        EXPECT_EQ(list.Selected(), -1);
        list.SelectPrefix(c.current);
        EXPECT_EQ(list.Selected(), c.selected) << std::wstring(c.current);
    }
}

TEST(TemplateGroupList, PrefixSearchOrder)
{
    TemplateGroupList list;
    list.Fill({"Street", "Streets", "Avenue"}, L"Street");
    // Items: Avenue, Street, Streets: "str" finds item 1; "ave" wraps to item 0.
    EXPECT_EQ(list.FindPrefix(L"str"), 1);
    EXPECT_EQ(list.FindPrefix(L"AVE"), 0);
    // The text is longer than both similar items, and an item must contain the whole text at its
    // beginning to match.
    EXPECT_EQ(list.FindPrefix(L"Streetsx"), -1);
    TemplateGroupList empty;
    // Even empty text, which begins every string, finds nothing in a list that was never filled.
    EXPECT_EQ(empty.FindPrefix(L""), -1);
}

TEST(TemplateGroupList, AddGroupAndOk)
{
    TemplateGroupList list;
    list.Fill({"Bridges", "Streets"}, L"Streets");
    list.SelectPrefix(L"Streets");
    // Roads is added at the end and selected.
    EXPECT_TRUE(list.AddGroup(L"Roads"));
    EXPECT_EQ(list.Items().back(), L"Roads");
    EXPECT_EQ(list.SelectedText(), L"Roads");
    // Str finds Streets: nothing added, Streets selected.
    EXPECT_FALSE(list.AddGroup(L"Str"));
    EXPECT_EQ(list.SelectedText(), L"Streets");
    EXPECT_EQ(list.Items().size(), 3u);
    // Blanks trim to nothing, so AddGroup refuses before it searches.
    EXPECT_FALSE(list.AddGroup(L"   "));

    struct {
        const wchar_t* name;
        const wchar_t* newGroup;
        uint32_t result;
        const wchar_t* selected;
    } ok[] = {
        {L"", L"", 133, L"Streets"},
        {L"Plan", L"Str", 0, L"Streets"},
        {L"Plan", L"", 0, L"Streets"},
        // Added trimmed, checked untrimmed: the blank in front finds nothing.
        {L"Plan", L" Lanes", 40841, L"Lanes"},
    };
    for (auto& c : ok) {
        TemplateGroupList l;
        l.Fill({"Bridges", "Streets"}, L"Streets");
        l.SelectPrefix(L"Streets");
        // Only this row presses Add Group first. Its selection stays on Lanes although the check
        // refuses, because a failed search does not move the selection.
        if (std::wstring(c.newGroup) == L" Lanes")
            l.AddGroup(c.newGroup);
        EXPECT_EQ(CheckTemplatePropsOk(c.name, c.newGroup, l), c.result) << c.name << "|" << c.newGroup;
        EXPECT_EQ(l.SelectedText(), c.selected);
    }
}

// Oracle: the attribute order written for the dialog's OK, read back by Python's
// xml.etree.
TEST(TemplateGroupList, MetadataAttributeOrderReadByPython)
{
    TemplateGroupList list;
    list.Fill({"Bridges"}, L"Bridges");
    // The ampersand has to be escaped in the file and come back as a plain character from Python.
    list.AddGroup(L"Roads & Lanes");
    XmlCursor doc;
    ASSERT_TRUE(doc.SetDocUtf8("<svg><metadata><template skeywords=\"old\" x=\"1\"/></metadata></svg>"));
    ASSERT_TRUE(WriteTemplateMetadata(doc, L"Plan \"A\"", L"Desc", L"k1;k2", list.SelectedText()));
    TempDir dir("template_props_order");
    {
        std::ofstream out(dir.path() / "t.svg");
        out << doc.GetDocUtf8();
    }
    const std::string cmd =
        "/usr/bin/python3 -c 'import sys,xml.etree.ElementTree as E; t=E.parse(sys.argv[1]).getroot()"
        ".find(\"metadata/template\"); print(\"|\".join(k+\"=\"+v for k,v in t.attrib.items()))' '" +
        (dir.path() / "t.svg").string() + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    ::pclose(p);
    // The existing skeywords gets its new value in its old place and the unrelated x survives; the
    // attributes that were absent follow in the order sgroup, sname, sdescription.
    EXPECT_EQ(out, "skeywords=k1;k2|x=1|sgroup=Roads & Lanes|sname=Plan \"A\"|sdescription=Desc\n");

    // Without a template element there is no old order to keep, so skeywords comes last.
    XmlCursor fresh;
    ASSERT_TRUE(fresh.SetDocUtf8("<svg><metadata/></svg>"));
    ASSERT_TRUE(WriteTemplateMetadata(fresh, L"N", L"D", L"K", L"G"));
    EXPECT_NE(fresh.GetDocUtf8().find("sgroup=\"G\" sname=\"N\" sdescription=\"D\" skeywords=\"K\""), std::string::npos)
        << fresh.GetDocUtf8();
}
