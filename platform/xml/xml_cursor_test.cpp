/*
 * Drives the XML cursor, the Base64 functions and the byte scanner through their public calls and
 * checks the results against literal texts, a second way of computing them, or Python's own
 * modules. Cursor tests mostly build or parse a small document, move the position and read names,
 * data or the whole text back. Each step acts on the position the step before it left, so the
 * order of calls inside a test matters, and so does the fact that a failed search leaves the
 * position alone. Tests that touch the disk work inside a TempDir, and two of them run a script
 * with /usr/bin/python3 to get an independent reading.
 */
#include "platform/xml/xml_cursor.h"
#include "platform/xml/base64.h"
#include "platform/xml/byte_scan.h"
#include "platform/win32/unicode.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Writes the script to check.py in dir, runs it and returns what it printed. Standard error is
// joined to standard output, so a Python traceback lands in the returned text and shows up as a
// mismatch in the caller's comparison.
std::string RunPython(const std::string& script, const fs::path& dir)
{
    fs::path py = dir / "check.py";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(py) << script;
    std::string cmd = "/usr/bin/python3 " + py.string() + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    // When popen fails, p is null, the loop is skipped and the result is an empty string.
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    if (p)
        pclose(p);
    return out;
}

} // namespace

TEST(XmlCursor, BuiltDocumentPutsEveryElementOnItsOwnLine)
{
    XmlCursor x;
    ASSERT_TRUE(x.AddElem(L"root"));
    ASSERT_TRUE(x.IntoElem());
    ASSERT_TRUE(x.AddElem(L"a", L"x & y"));
    ASSERT_TRUE(x.AddElem(L"b"));
    // The main element stays b while c becomes its child, which is why SetAttrib on the next line
    // writes to b and not to c.
    ASSERT_TRUE(x.AddChildElem(L"c", 7));
    ASSERT_TRUE(x.SetAttrib(L"id", L"1\"2"));
    ASSERT_TRUE(x.AddElem(L"d", L"<t>", XmlCursor::MNF_WITHNOLINES));
    // d was added without line breaks directly after </b>, so only one CR LF, standing after d,
    // separates the pair from </root>. The quote in the attribute is escaped, while the one child
    // of b still gets a line of its own.
    EXPECT_EQ(x.GetDoc(), L"<root>\r\n<a>x &amp; y</a>\r\n<b id=\"1&quot;2\">\r\n<c>7</c>\r\n</b><d>&lt;t&gt;</d>\r\n</root>\r\n");
    EXPECT_TRUE(x.IsWellFormed());
}

TEST(XmlCursor, AddAndInsertFollowTheCurrentElement)
{
    // Each row: operations on <r><a/><b/><c/></r> positioned inside r, then the order.
    struct Case {
        const wchar_t* find; // element made current first (empty: none)
        bool insert;
        const wchar_t* order;
    } cases[] = {
        {L"", false, L"a b c n"},   // no current element: added last
        {L"a", false, L"a n b c"},  // after the current one
        {L"c", false, L"a b c n"},
        {L"", true, L"n a b c"},    // insert without current: first
        {L"b", true, L"a n b c"},   // before the current one
    };
    for (const Case& c : cases) {
        // Every row starts from a fresh document, since the added element would otherwise show up
        // in the next row's order.
        XmlCursor x(L"<r><a/><b/><c/></r>");
        ASSERT_TRUE(x.FindElem(L"r"));
        ASSERT_TRUE(x.IntoElem());
        if (*c.find) {
            ASSERT_TRUE(x.FindElem(c.find));
        }
        ASSERT_TRUE(c.insert ? x.InsertElem(L"n") : x.AddElem(L"n"));
        EXPECT_EQ(x.GetTagName(), L"n");
        // With no main element FindElem starts at the first child of r, so the loop lists the
        // children in order and ends at the miss after the last one.
        x.ResetMainPos();
        std::wstring order;
        while (x.FindElem())
            order += (order.empty() ? L"" : L" ") + x.GetTagName();
        EXPECT_EQ(order, c.order) << "find=" << c.find << " insert=" << c.insert;
    }
}

TEST(XmlCursor, RememberedPositionOrdersLaterElements)
{
    // Elements added at a remembered position come right after it, ahead of those
    // added at the end earlier.
    XmlCursor x;
    x.AddElem(L"Image");
    x.IntoElem();
    x.AddElem(L"PhotoId", L"1");
    x.AddElem(L"Format", L"jpg");
    x.AddElem(L"FileName", L"a.jpg");
    // The saved position has FileName as its main element; both later RestorePos calls return
    // there, however many elements have been added behind it by then.
    x.SavePos(L"file");
    // A metadata path of two steps: no following "Meta" yet, so it is added and entered.
    EXPECT_FALSE(x.FindElem(L"Meta"));
    // The missed search left FileName current, so Meta is placed directly after it.
    x.AddElem(L"Meta");
    x.IntoElem();
    x.AddElem(L"Camera", L"X");
    x.RestorePos(L"file");
    // A single-step path goes to the end of the level.
    while (x.FindElem()) {}
    // The loop stopped on the last element, Meta, so Note goes behind it and the level now reads
    // PhotoId Format FileName Meta Note.
    x.AddElem(L"Note", L"n");
    x.RestorePos(L"file");
    // Back on FileName, SizeX is put between it and Meta. Each added element becomes the main one,
    // so SizeY follows SizeX and ImageBits follows SizeY, all still ahead of Meta.
    x.AddElem(L"SizeX", 10);
    x.AddElem(L"SizeY", 20);
    x.AddElem(L"ImageBits", L"AAAA");
    x.ResetMainPos();
    std::wstring order;
    while (x.FindElem())
        order += x.GetTagName() + L" ";
    EXPECT_EQ(order, L"PhotoId Format FileName SizeX SizeY ImageBits Meta Note ");
}

TEST(XmlCursor, NavigationRules)
{
    // Parsed documents keep their white space, so text lies between these elements; the searches
    // below must step over it and stop at elements only.
    XmlCursor x(L"<r>\n  <a k='1'><x>1</x><y/></a>\n  <b/>\n  <a k='2'/>\n</r>");
    EXPECT_FALSE(x.IntoElem());           // no current element
    EXPECT_FALSE(x.OutOfElem());          // already at the top
    EXPECT_TRUE(x.FindChildElem(L"a"));   // finds r first, then its child
    EXPECT_EQ(x.GetTagName(), L"r");
    EXPECT_EQ(x.GetChildAttrib(L"k"), L"1");
    EXPECT_TRUE(x.IntoElem());            // the child becomes the main element
    EXPECT_EQ(x.GetTagName(), L"a");
    EXPECT_EQ(x.GetParentTagName(), L"r");
    EXPECT_FALSE(x.FindElem(L"zzz"));     // a miss keeps the position
    EXPECT_EQ(x.GetAttrib(L"k"), L"1");
    EXPECT_TRUE(x.FindElem(L"a"));
    EXPECT_EQ(x.GetAttrib(L"k"), L"2");
    // The search looks only behind the main element, and the second a is the last one; it does not
    // wrap round to the first.
    EXPECT_FALSE(x.FindElem(L"a"));
    EXPECT_TRUE(x.OutOfElem());           // r again, with the a as child
    EXPECT_EQ(x.GetTagName(), L"r");
    EXPECT_EQ(x.GetChildAttrib(L"k"), L"2");
    EXPECT_TRUE(x.IntoElem());
    EXPECT_EQ(x.GetAttrib(L"k"), L"2");
    // Clears the main element but keeps r as the parent, so the next FindElem gives the first a
    // again.
    x.ResetMainPos();
    EXPECT_TRUE(x.FindElem());
    EXPECT_EQ(x.GetData(), L"");          // element with element children
    EXPECT_TRUE(x.FindChildElem());
    EXPECT_EQ(x.GetChildData(), L"1");
    EXPECT_EQ(x.GetChildTagName(), L"x");
    x.ResetChildPos();
    EXPECT_TRUE(x.FindChildElem(L"y"));
}

// Leaving elements climbs to the true parents after jumps made by paths and saved
// positions, not to where the last descent came from.
TEST(XmlCursor, OutOfElemAfterJumps)
{
    XmlCursor x(L"<r><a><b><c/></b></a><d><e><f/></e></d></r>");
    ASSERT_TRUE(x.FindElem(L"r") && x.IntoElem() && x.FindElem(L"a") && x.IntoElem());
    ASSERT_TRUE(x.FindElem(L"b") && x.SavePos(L"deep"));
    ASSERT_TRUE(x.FindElem(L"//f"));             // jumps into d/e
    EXPECT_EQ(x.GetParentTagName(), L"e");
    // The main element f has parent e. Going out makes e the main element and d the parent,
    // although the cursor had never entered d or e step by step.
    ASSERT_TRUE(x.OutOfElem());
    EXPECT_EQ(x.GetTagName(), L"e");
    EXPECT_EQ(x.GetParentTagName(), L"d");
    // The first step makes d the main element under r, the second makes r the main element under
    // the document.
    ASSERT_TRUE(x.OutOfElem() && x.OutOfElem());
    EXPECT_EQ(x.GetTagName(), L"r");
    ASSERT_TRUE(x.IntoElem() && x.IntoElem());   // d, then e
    ASSERT_TRUE(x.RestorePos(L"deep"));           // back under a
    ASSERT_TRUE(x.IntoElem());
    EXPECT_EQ(x.GetParentTagName(), L"b");
    // From inside b the first step gives b, the second a. The parents come from the tree, so the
    // earlier visit to d and e leaves no trace.
    ASSERT_TRUE(x.OutOfElem() && x.OutOfElem());
    EXPECT_EQ(x.GetTagName(), L"a");
    EXPECT_EQ(x.GetParentTagName(), L"r");
    x.ResetPos();
    // After ResetPos the parent is the document itself, and there is nothing above it to go to.
    EXPECT_FALSE(x.OutOfElem());
}

// Attribute names come as literals, arrays holding shorter text, views and non-ASCII
// text; every form finds the same attribute.
TEST(XmlCursor, AttributeNamesInEveryForm)
{
    XmlCursor x(L"<r><e id=\"1\" n\u00E4me=\"2\" name=\"3\"><c id=\"4\"/></e></r>");
    ASSERT_TRUE(x.FindElem(L"r"));
    x.IntoElem();
    ASSERT_TRUE(x.FindElem(L"e"));
    ASSERT_TRUE(x.FindChildElem(L"c"));
    // The array is longer than its text; the name ends at the first NUL, not at the array's 16
    // elements.
    wchar_t buffer[16] = L"name";
    // A character above 0x7F makes Narrow return false, so this array takes the string_view
    // overload instead of the byte comparison.
    const wchar_t wide[] = L"n\u00E4me";
    // A std::wstring does not match the array template and reaches the string_view overload by
    // conversion.
    std::wstring owned = L"id";
    EXPECT_EQ(x.GetAttrib(L"id"), L"1");
    EXPECT_EQ(x.GetAttrib(wide), L"2");
    EXPECT_EQ(x.GetAttrib(buffer), L"3");
    EXPECT_EQ(x.GetAttrib(owned), L"1");
    // "nam" is only the beginning of the existing "name"; a comparison that stopped at the shorter
    // length would wrongly match.
    EXPECT_EQ(x.GetAttrib(L"nam"), L"");
    EXPECT_EQ(x.GetChildAttrib(L"id"), L"4");
    EXPECT_EQ(x.GetChildAttrib(buffer), L"");
    // The buffer now holds n, a, NUL, e. The leftover e is still copied by Narrow but must not
    // take part in the comparison.
    buffer[2] = L'\0';
    EXPECT_EQ(x.GetAttrib(buffer), L""); // "na", whatever follows the end
    x.ResetMainPos();
    EXPECT_EQ(x.GetAttrib(L"id"), L""); // no main element
}

TEST(XmlCursor, PathsAndConditions)
{
    const wchar_t* doc =
        L"<settings><setting name='a'>1</setting><setting name=\"it's\">2</setting>"
        L"<group><setting name='a'>3</setting></group><svg><metadata><template/></metadata></svg></settings>";
    // Rows with nullptr cover a position past the last match, a name or value that does not occur,
    // an unclosed condition and an empty step inside a path. Malformed paths are expected to act
    // as plain misses.
    struct Case {
        const wchar_t* path;
        const wchar_t* data; // nullptr: not found
    } cases[] = {
        {L"/*/setting[@name='a']", L"1"},
        {L"/settings/setting[2]", L"2"},
        {L"/settings/setting[@name]", L"1"},
        {L"/settings/setting[@name=\"it's\"]", L"2"},
        {L"/settings/group/setting", L"3"},
        {L"/settings/svg/metadata/template", L""},
        {L"//setting[@name='a']", L"1"},
        {L"/settings/setting[3]", nullptr},
        {L"/other/setting", nullptr},
        {L"/settings/setting[@name='b']", nullptr},
        {L"/settings/setting[", nullptr},
        {L"/settings//setting", nullptr},
    };
    for (const Case& c : cases) {
        XmlCursor x(doc);
        bool found = x.FindElem(c.path);
        EXPECT_EQ(found, c.data != nullptr) << c.path;
        // The second test keeps a null pointer out of the comparison when a row that should miss
        // is found after all.
        if (found && c.data) {
            EXPECT_EQ(x.GetData(), c.data) << c.path;
        }
    }
    // Repeated absolute and descendant searches walk on.
    XmlCursor x(doc);
    std::wstring seen;
    // Each search goes on behind the main element, so an absolute path does not return the first
    // match for ever. The third setting lies inside group and does not fit the path, hence "12".
    while (x.FindElem(L"/settings/setting"))
        seen += x.GetData();
    EXPECT_EQ(seen, L"12");
    // The last miss left the cursor on setting 2; without the reset the descendant search would
    // start behind it and give only "3".
    x.ResetPos();
    seen.clear();
    while (x.FindElem(L"//setting"))
        seen += x.GetData();
    EXPECT_EQ(seen, L"123");
    // Attribute values are compared as they stand, apostrophes included.
    x.ResetPos();
    ASSERT_TRUE(x.FindElem(L"settings"));
    ASSERT_TRUE(x.IntoElem());
    EXPECT_TRUE(x.FindElemWithAttrib(L"setting", L"name", L"it's"));
    EXPECT_EQ(x.GetData(), L"2");
    // The failed search that follows leaves no main element, so OutOfElem has nothing to turn into
    // a child position and the child search below starts at the first setting.
    x.ResetMainPos();
    EXPECT_FALSE(x.FindElemWithAttrib(L"setting", L"name", L"b"));
    x.OutOfElem();
    EXPECT_TRUE(x.FindChildElemWithAttrib(L"setting", L"name", L"a"));
    EXPECT_EQ(x.GetChildData(), L"1");
}

TEST(XmlCursor, SavedPositionsAndRemoval)
{
    XmlCursor x(L"<r><a><x/></a><b/><c/></r>");
    x.FindElem(L"r");
    x.IntoElem();
    x.FindElem(L"a");
    x.IntoElem();
    x.FindElem(L"x");
    // Here a is the parent and x the main element; two lines later the position has a itself as
    // the main element. Both point into a, one from inside and one at it.
    x.SavePos(L"inside-a");
    x.OutOfElem();
    x.SavePos(L"on-a");
    x.FindElem(L"c");
    x.SavePos();
    EXPECT_FALSE(x.RestorePos(L"never"));
    // FindElem only moves forward, and a stands before the current c.
    x.ResetMainPos();
    x.FindElem(L"a");
    EXPECT_TRUE(x.RemoveElem());      // drops both positions that point into a
    EXPECT_EQ(x.GetTagName(), L"");   // no previous element
    EXPECT_FALSE(x.RestorePos(L"inside-a"));
    EXPECT_FALSE(x.RestorePos(L"on-a"));
    // The unnamed position points at c, outside the removed a, so it survives the removal.
    EXPECT_TRUE(x.RestorePos());
    EXPECT_EQ(x.GetTagName(), L"c");
    EXPECT_TRUE(x.RemoveElem());
    EXPECT_EQ(x.GetTagName(), L"b");  // the previous element becomes current
    EXPECT_TRUE(x.RemoveElem());
    // Removing b left no element before it and so no main element; there is nothing for a second
    // removal to act on.
    EXPECT_FALSE(x.RemoveElem());
    EXPECT_EQ(x.GetDoc(), L"<r/>\r\n");
}

TEST(XmlCursor, DataAttributesAndSpecialText)
{
    XmlCursor x;
    x.AddElem(L"r");
    // The sequence ]]> ends a CDATA section, so this data cannot stand in a single one. GetData
    // joins the pieces, which makes the division invisible to the reader.
    EXPECT_TRUE(x.SetData(L"a]]>b", XmlCursor::MNF_WITHCDATA));
    EXPECT_EQ(x.GetData(), L"a]]>b");
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and the b and e of "bell" are such digits. The space after \x07 ends that escape by itself.
    EXPECT_TRUE(x.SetData(L"tab\tnul\x01" L"bell\x07 line\r\n"));
    EXPECT_EQ(x.GetData(), L"tab\tnulbell line\r\n"); // characters XML cannot carry are dropped
    {
        // Text of such characters only writes the element as empty text does.
        XmlCursor only, none;
        only.AddElem(L"n", L"\x01\x10");
        none.AddElem(L"n", L"");
        EXPECT_EQ(only.GetDoc(), none.GetDoc());
    }
    EXPECT_TRUE(x.SetAttrib(L"v", L"q\"a'<>&\r\n\t"));
    EXPECT_EQ(x.GetAttrib(L"v"), L"q\"a'<>&\r\n\t");
    EXPECT_TRUE(x.HasAttrib(L"v"));
    EXPECT_FALSE(x.HasAttrib(L"w"));
    EXPECT_EQ(x.GetAttribName(0), L"v");
    EXPECT_EQ(x.GetAttribName(1), L"");
    EXPECT_FALSE(x.SetAttrib(L"bad name", L"1"));
    EXPECT_FALSE(x.AddChildElem(L"1abc"));
    // An empty name means any element in a search, but it is not an XML name and cannot be given
    // to a new element.
    EXPECT_FALSE(x.AddElem(L""));
    EXPECT_TRUE(x.AddChildElem(L"k"));
    EXPECT_FALSE(x.SetData(L"x")); // has an element child now
    EXPECT_TRUE(x.RemoveAttrib(L"v"));
    // Round trip through the text keeps everything.
    XmlCursor y(x.GetDoc());
    ASSERT_TRUE(y.FindElem(L"r"));
    ASSERT_TRUE(y.FindChildElem(L"k"));
    // One element's text built from an entity, a decimal reference (65 is A), a hexadecimal one
    // (0x42 is B), a CDATA section and plain text; GetData has to return them as one string.
    XmlCursor z(L"<a>x &lt; &#65;&#x42;<![CDATA[<raw>]]>y</a>");
    z.FindElem();
    EXPECT_EQ(z.GetData(), L"x < AB<raw>y");
    EXPECT_EQ(XmlCursor::EscapeText(L"a&b<c>\"'"), L"a&amp;b&lt;c&gt;\"'");
    EXPECT_EQ(XmlCursor::EscapeText(L"\"'", XmlCursor::MNF_ESCAPEQUOTES), L"&quot;&apos;");
    // The unknown entity &nbsp;, the reference to U+0000 and the lone & at the end come through
    // unchanged, while 0x1F600 becomes one character beyond the basic plane.
    EXPECT_EQ(XmlCursor::UnescapeText(L"&amp;&lt;&gt;&quot;&apos;&#65;&#x1F600;&nbsp;&#0;&"),
              L"&<>\"'A\U0001F600&nbsp;&#0;&");
}

TEST(XmlCursor, SubDocumentsAndContent)
{
    XmlCursor x(L"<svg><metadata><template/></metadata><g/></svg>");
    ASSERT_TRUE(x.FindElem(L"/svg/metadata/template"));
    // The empty template becomes the parent with no main element, so the sub-document is added as
    // its last child.
    ASSERT_TRUE(x.IntoElem());
    EXPECT_TRUE(x.AddSubDoc(L"<?xml version=\"1.0\"?><meta a=\"1\"><n>v</n></meta>"));
    EXPECT_EQ(x.GetTagName(), L"meta");
    EXPECT_EQ(x.GetSubDoc(), L"<meta a=\"1\"><n>v</n></meta>");
    // The first text does not parse and the second has no root element to add; both are refused.
    EXPECT_FALSE(x.AddSubDoc(L"<broken>"));
    EXPECT_FALSE(x.AddSubDoc(L"just text"));
    x.ResetPos();
    ASSERT_TRUE(x.FindElem(L"//n"));
    EXPECT_EQ(x.GetData(), L"v");
    x.ResetPos();
    x.FindElem(L"svg");
    EXPECT_TRUE(x.AddChildSubDoc(L"<defs/>"));
    EXPECT_EQ(x.GetChildTagName(), L"defs");
    // defs was added last and is now the child position, so the first search looks behind it and
    // misses g. Clearing the child position lets the second search start from the first child.
    x.FindChildElem(L"g") || (x.ResetChildPos(), x.FindChildElem(L"g"));
    x.IntoElem();
    // The content is a fragment with two elements and text between them, so it must be accepted
    // without a single root.
    EXPECT_TRUE(x.SetElemContent(L"<p>1</p>text<q/>"));
    EXPECT_EQ(x.GetElemContent(), L"<p>1</p>text<q/>");
    EXPECT_FALSE(x.SetElemContent(L"<p>"));
}

TEST(XmlCursor, MalformedTextAndMissingFile)
{
    const wchar_t* bad[] = {L"<a>", L"<a></b>", L"<a x=1/>", L"text", L"<a>&</a>x<", L"<a/><"};
    for (const wchar_t* text : bad) {
        XmlCursor x;
        EXPECT_FALSE(x.SetDoc(text)) << text;
        EXPECT_TRUE(x.IsEmpty());
        EXPECT_FALSE(x.GetError().empty());
        // The result is itself an XML text, so a second cursor parses it; this also proves that
        // the message in it is properly escaped.
        XmlCursor result(x.GetResult());
        EXPECT_TRUE(result.FindElem(L"parse_error")) << x.GetResult();
    }
    XmlCursor empty;
    EXPECT_TRUE(empty.SetDoc(L""));
    // An empty text parses, but it has no root element. Two roots on the next line also parse and
    // fail the same check from the other side.
    EXPECT_FALSE(empty.IsWellFormed());
    XmlCursor two(L"<a/><b/>");
    EXPECT_FALSE(two.IsWellFormed());

    TempDir dir("xml_cursor_test");
    XmlCursor x;
    EXPECT_FALSE(x.Load(dir.File("missing.xml")));
    XmlCursor result(x.GetResult());
    ASSERT_TRUE(result.FindElem(L"file_error"));
    EXPECT_FALSE(result.GetAttrib(L"msg").empty());
    EXPECT_EQ(result.GetAttrib(L"filename"), dir.File("missing.xml"));
    EXPECT_FALSE(x.Save(dir.File("no/such/folder/x.xml")));
    EXPECT_TRUE(XmlCursor(x.GetResult()).FindElem(L"file_error") ||
                XmlCursor(x.GetResult()).FindElem(L"/file_error"));
}

TEST(XmlCursor, FileEncodings)
{
    TempDir dir("xml_cursor_test");
    // One row for each way the encoding is settled: by declaration, by UTF-8 mark, by UTF-16 mark
    // and by default as UTF-8. Byte 0x80 is the euro sign in Windows-1252 but a control character
    // in Latin-1, so it tells the two apart. The UTF-16 row gives its length, 18 bytes, because
    // the NUL bytes would otherwise end the string early.
    struct Case {
        std::string bytes;
        const wchar_t* data;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>caf\xE9 \x80</a>", L"caf\u00E9 \u20AC"},
        {"\xEF\xBB\xBF<a>caf\xC3\xA9</a>", L"caf\u00E9"},
        {std::string("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0", 18), L"\u00E9"},
        {"<a>\xF0\x9F\x98\x80</a>", L"\U0001F600"},
    };
    for (const Case& c : cases) {
        std::ofstream(dir.path() / "e.xml", std::ios::binary) << c.bytes;
        XmlCursor x;
        ASSERT_TRUE(x.Load(dir.File("e.xml"))) << x.GetError();
        ASSERT_TRUE(x.FindElem(L"a"));
        EXPECT_EQ(x.GetData(), c.data);
    }
}

namespace {

// Every element in document order with its text, and the count of all nodes.
std::wstring ElementTexts(const XmlCursor& x, size_t& nodes)
{
    std::wstring out;
    nodes = 0;
    // The walk starts at the document node, which is counted but adds no text, and keeps its own
    // stack instead of recursing.
    std::vector<pugi::xml_node> stack{x.Document()};
    while (!stack.empty()) {
        const pugi::xml_node n = stack.back();
        stack.pop_back();
        // Text, comments and other nodes count too; that is what makes left-out white space
        // visible to the caller.
        ++nodes;
        if (n.type() == pugi::node_element)
            out += Unicode::FromUtf8(n.name()) + L"=[" + XmlCursor::DataOf(n) + L"]";
        std::vector<pugi::xml_node> children;
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            children.push_back(c);
        // The children are pushed in reverse, so the first child is on top and the output follows
        // document order.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return out;
}

} // namespace

// A load for reading leaves out white space only where no element's text changes: the
// texts and the errors are those of Load, on files with and without other markup.
TEST(XmlCursor, LoadForReadingKeepsEveryText)
{
    TempDir dir("xml_cursor_test");
    // White space may go when it stands between elements, but not when it is an element's whole
    // text, as in <b> </b>. In <b> <!--c-->x</b> the blank belongs to the text " x" even though a
    // comment follows it; rows with such other markup, or with broken text, expect the same number
    // of nodes as Load gives.
    struct Case {
        std::string bytes;
        // True when the document loaded for reading must hold fewer nodes than the full one, so
        // that the row proves white space really was left out.
        bool fewerNodes;
    } cases[] = {
        {"<a>\r\n  <b> </b>\r\n  <c>x</c> <d>\t</d><e/>\n</a>\n", true},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<a> <b>&#32;</b> <c>&amp; y </c></a>", true},
        {"<a> <b> <!--c-->x</b> </a>", false},
        {"<a> <b><![CDATA[x]]> </b> </a>", false},
        {"<a> <b>\n<?p?>\n</b> </a>", false},
        {"<!DOCTYPE a><a> <b> </b> </a>", false},
        {"<?xml version=\"1.0\"?><!--c--> <a> <b> </b> </a>", false},
        {std::string("\xFF\xFE<\0a\0>\0 \0<\0b\0/\0>\0<\0/\0a\0>\0", 24), false},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><a> <b>\xE9 </b> </a>", false},
        {"<a> <b>x</b> <c>\n", false},
        {"<a> <b>x</b> </c>", false},
        {"<a> <b>x</b>  ", false},
        {"<a>   ", false},
        {std::string("<a> <b>x</b>\n  <\0\0</a>", 22), false},
        {"<a> <b>x</b>\n  <", false},
        {"<a> <b>x</b>\n  <</a>", false},
        {"<a> <b>x</b>\n  <!", false},
        {"<a> <b>x</b>\n  </", false},
        {"", false},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // The text is looked at in blocks: markup, NUL bytes and references to U+0000 at and
    // across their edges, in documents long enough to hold several.
    const std::pair<std::string, bool> marks[] = {{"", true},         {"&amp;", true},   {"<!--c-->", false},
                                                  {"<?p?>", false},   {"&#0;", false},   {"&#x000;", false},
                                                  {"&#;", true},      {"&#x;", true},    {std::string(1, '\0'), false}};
    // The mark starts at offset 3 + pad + 8, so the pads 20 to 41 in steps of 3 put it at 31, 34
    // and so on up to 52. That crosses the 16-byte edges at 32 and 48; at 31 a "&#x000;" lies
    // partly in either block. Even pads repeat the mark behind the root element.
    for (size_t pad = 20; pad < 44; pad += 3)
        for (const auto& [mark, fewer] : marks)
            all.push_back({"<a>" + std::string(pad, ' ') + "<b> </b>" + mark + " <c>x</c>" + std::string(70, ' ') +
                               "<d>y</d>\n</a>" + (pad % 2 ? std::string() : mark),
                           fewer});
    for (const Case& c : all) {
        std::ofstream(dir.path() / "r.xml", std::ios::binary) << c.bytes;
        XmlCursor full, reading;
        const bool loaded = full.Load(dir.File("r.xml"));
        EXPECT_EQ(reading.LoadForReading(dir.File("r.xml")), loaded) << c.bytes;
        EXPECT_EQ(reading.GetError(), full.GetError()) << c.bytes;
        // The result holds the offset of a parse error, so both ways of loading must report the
        // same place and not merely both fail.
        EXPECT_EQ(reading.GetResult(), full.GetResult()) << c.bytes;
        size_t fullNodes = 0, readingNodes = 0;
        EXPECT_EQ(ElementTexts(reading, readingNodes), ElementTexts(full, fullNodes)) << c.bytes;
        EXPECT_EQ(readingNodes < fullNodes, c.fewerNodes) << c.bytes;
        // The cursor's reads agree too.
        if (loaded && full.FindElem() && full.IntoElem() && reading.FindElem() && reading.IntoElem())
            while (full.FindElem()) {
                // Both cursors step together, so an element missing from the reading document
                // stops the test here instead of shifting the later comparisons.
                ASSERT_TRUE(reading.FindElem()) << c.bytes;
                EXPECT_EQ(reading.GetData(), full.GetData()) << c.bytes;
            }
    }
}

TEST(XmlCursor, ReadModeKeepsTheFirstElementsOfALargeFile)
{
    TempDir dir("xml_cursor_test");
    {
        // The inner block closes the stream, so the whole file is on disk before it is opened for
        // reading.
        std::ofstream f(dir.path() / "big.svg", std::ios::binary);
        f << "<svg diagramVersion=\"2\"><g><g data-dojo-attach-point=\"viewport\"/></g><defs>";
        std::string filler(1000, 'x');
        // The limit is 4194304 bytes, so 4204 elements of 1007 bytes are written, 4233428 bytes in
        // all. The limit therefore falls inside defs, before any of the closing end tags.
        for (size_t n = 0; n < XmlCursor::kReadModeLimit / 1000 + 10; ++n)
            f << "<p>" << filler << "</p>";
        f << "</defs></svg>";
    }
    XmlCursor x;
    // Succeeds although the parsed part ends in the middle of defs; the elements looked up below
    // all stand at the very start.
    ASSERT_TRUE(x.Open(dir.File("big.svg"), XmlCursor::MDF_READFILE));
    ASSERT_TRUE(x.FindElem(L"/svg"));
    EXPECT_EQ(x.GetAttrib(L"diagramVersion"), L"2");
    ASSERT_TRUE(x.IntoElem());
    ASSERT_TRUE(x.FindElem(L"g"));
    ASSERT_TRUE(x.IntoElem());
    ASSERT_TRUE(x.FindElem(L"g"));
    EXPECT_EQ(x.GetAttrib(L"data-dojo-attach-point"), L"viewport");
    x.Close();
    XmlCursor whole;
    // Loading the same file in full shows that it is well formed and that only the read limit cut
    // it short.
    EXPECT_TRUE(whole.Load(dir.File("big.svg")));
    EXPECT_TRUE(whole.IsWellFormed());
}

TEST(XmlCursor, CopyKeepsDocumentAndPositions)
{
    XmlCursor x(L"<r><a/><b><c/></b></r>");
    x.FindElem();
    x.IntoElem();
    x.FindElem(L"b");
    x.FindChildElem(L"c");
    x.SavePos(L"p");
    XmlCursor y(x);
    // The copy's positions must refer to its own nodes: the next change is made through y and must
    // leave the document of x as it was.
    EXPECT_EQ(y.GetTagName(), L"b");
    EXPECT_EQ(y.GetChildTagName(), L"c");
    y.AddElem(L"n");
    EXPECT_NE(x.GetDoc(), y.GetDoc());
    // Clears the copied current position, so that finding b below can only come from the copied
    // named one.
    y.ResetPos();
    EXPECT_TRUE(y.RestorePos(L"p"));
    EXPECT_EQ(y.GetTagName(), L"b");
}

TEST(XmlCursor, SavedFileReadsTheSameInPython)
{
    TempDir dir("xml_cursor_test");
    XmlCursor x(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    x.AddElem(L"Root");
    // An XML parser turns a literal line break or tab in an attribute value into a space, so these
    // characters are lost unless they are written as references.
    x.SetAttrib(L"q", L"a\"b'c<d>&e\r\nf\tg");
    x.IntoElem();
    x.AddElem(L"T", L"x < y & z > w \u00E9\u4E2D\U0001F600");
    x.AddElem(L"C", L"<not markup> ]]> end", XmlCursor::MNF_WITHCDATA);
    x.AddElem(L"E");
    x.AddChildElem(L"Inner", L"  spaced  ");
    ASSERT_TRUE(x.Save(dir.File("out.xml")));
    std::string doc = x.GetDocUtf8();
    // rfind with position 0 only tries a match at the very start, so this checks that the
    // declaration is kept in front of the added root.
    EXPECT_EQ(doc.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Root", 0), 0u) << doc;

    std::string out = RunPython(
        "import xml.etree.ElementTree as ET, json, sys\n"
        "r = ET.parse('" + (dir.path() / "out.xml").string() + "').getroot()\n"
        "print(json.dumps([r.tag, r.get('q'), r.find('T').text, r.find('C').text,"
        " r.find('E/Inner').text, [c.tag for c in r]]))\n",
        dir.path());
    // The attribute's CR LF and tab survive as character references.
    EXPECT_EQ(out,
              "[\"Root\", \"a\\\"b'c<d>&e\\r\\nf\\tg\", \"x < y & z > w \\u00e9\\u4e2d\\ud83d\\ude00\", "
              "\"<not markup> ]]> end\", \"  spaced  \", [\"T\", \"C\", \"E\"]]\n");
}

TEST(Base64, EncodesInTheKitLayoutAndMatchesPython)
{
    TempDir dir("xml_cursor_test");
    std::string script = "import base64\n";
    std::string expected;
    // 48 bytes make 64 characters, exactly one line, so the sizes lie on both sides of one and two
    // full lines and cover each remainder of 3.
    for (size_t n : {0, 1, 2, 3, 47, 48, 49, 50, 95, 96, 97, 200}) {
        std::vector<uint8_t> bytes(n);
        for (size_t i = 0; i < n; ++i)
            bytes[i] = uint8_t(i * 37 + 11);
        std::string text = Base64::EncodeLines(bytes.data(), n);
        // Layout: CR LF first, CR LF after every 64 characters, and after a shorter last
        // line only when it is padded.
        ASSERT_EQ(text.substr(0, 2), "\r\n");
        std::string body = text.substr(2);
        size_t chars = (n + 2) / 3 * 4;
        size_t lines = chars / 64;
        bool padded = n % 3 != 0;
        bool tail = chars % 64 != 0;
        // For n = 50 there are 68 characters in one full line and a padded tail, so 2 + 68 + 2 * 2
        // = 74. For n = 48 the full line alone gives 2 + 64 + 2 = 68, and for n = 3 the unpadded
        // tail gets no break, giving 6.
        EXPECT_EQ(text.size(), 2 + chars + 2 * (lines + (tail && padded ? 1 : 0))) << n;
        std::string flat;
        for (char c : body)
            if (c != '\r' && c != '\n')
                flat += c;
        EXPECT_EQ(flat, Base64::Encode(bytes.data(), n));
        // Builds the same bytes as the C++ loop, with % 256 doing what the cast to uint8_t does,
        // and gathers all sizes into one script so that Python is started once.
        script += "b=bytes((i*37+11)%256 for i in range(" + std::to_string(n) + "))\n"
                  "print(base64.b64encode(b).decode())\n";
        expected += flat + "\n";
        std::vector<uint8_t> back;
        ASSERT_TRUE(Base64::Decode(text, back));
        EXPECT_EQ(back, bytes);
    }
    EXPECT_EQ(RunPython(script, dir.path()), expected);
}

TEST(Base64, DecodeRejectsBadInput)
{
    struct Case {
        const char* text;
        bool ok;
        const char* bytes;
    } cases[] = {
        {"\r\nTWFu\r\n", true, "Man"},
        {"TWE=", true, "Ma"},
        {"TQ==", true, "M"},
        {"TWE", true, "Ma"},        // unpadded tail
        {"T W\tF u", true, "Man"},  // blanks skipped
        {"", true, ""},
        {"TWFu!", false, ""},
        {"TW=u", false, ""},        // data after padding
        {"T===", false, ""},
        {"TQ=", false, ""},         // incomplete padding
        {"TWFuT", false, ""},       // dangling character
        {"====", false, ""},
        {"TWFu\xC3\xA9", false, ""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        EXPECT_EQ(Base64::Decode(std::string_view(c.text), out), c.ok) << c.text;
        // The bytes are compared only after success; the test asks nothing of the output of a
        // failed decode.
        if (c.ok) {
            EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.text;
        }
    }
    std::vector<uint8_t> out;
    // The wide form must refuse a character outside the Base64 alphabet as well, instead of
    // skipping it or cutting it down to a byte.
    EXPECT_FALSE(XmlCursor::DecodeBase64(L"TWFu\u00E9", out));
    EXPECT_TRUE(XmlCursor::DecodeBase64(L"TWFu", out));
}

// Saving replaces the file as a whole: the saved text equals GetDocUtf8, the old
// file's permissions stay, and a save that cannot finish leaves the old file and no
// temporary file behind.
TEST(XmlCursor, SaveReplacesTheFileWhole)
{
    TempDir dir("xml_cursor_test");
    const std::wstring path = dir.File("doc.xml");
    XmlCursor x(L"<Cases><Case id=\"1\">\u00E9</Case></Cases>");
    ASSERT_TRUE(x.Save(path));
    ::chmod((dir.path() / "doc.xml").c_str(), 0640);
    x.FindElem();
    x.IntoElem();
    x.AddElem(L"Case", L"second");
    ASSERT_TRUE(x.Save(path));
    std::ifstream in(dir.path() / "doc.xml", std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Read back in binary, so the CR LF line ends are compared byte for byte.
    EXPECT_EQ(saved, x.GetDocUtf8());
    EXPECT_EQ(std::filesystem::status(dir.path() / "doc.xml").permissions(),
              std::filesystem::perms(0640));

    std::filesystem::create_directory(dir.path() / "folder");
    // A folder stands at the target path, so the save cannot put its file there and has to report
    // the failure.
    EXPECT_FALSE(x.Save(dir.File("folder")));
    EXPECT_TRUE(XmlCursor(x.GetResult()).FindElem(L"file_error"));
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        files += e.is_regular_file();
    // Only doc.xml may remain as a regular file; a temporary file left by the failed save would
    // make the count 2.
    EXPECT_EQ(files, 1u);
}

// A character reference to U+0000 cannot be held by the document (its text would end
// there): the text does not parse, in UTF-8 and UTF-16 alike.
TEST(XmlCursor, NulCharacterReferencesDoNotParse)
{
    // The forms cover decimal, hexadecimal with leading zeros inside an attribute, and a capital
    // X.
    for (const char* text : {"<r>&#0;ex</r>", "<r a=\"&#x000;\"/>", "<r>&#X0;</r>"}) {
        XmlCursor x;
        EXPECT_FALSE(x.SetDocUtf8(text)) << text;
        EXPECT_TRUE(XmlCursor(x.GetResult()).FindElem(L"parse_error")) << text;
        EXPECT_TRUE(x.IsEmpty());
    }
    XmlCursor ok;
    // These references contain the digit 0 but stand for a line feed and for the character "0"
    // (0x30); only the value zero may be refused.
    EXPECT_TRUE(ok.SetDocUtf8("<r>&#10;&#x30;</r>"));
    EXPECT_EQ(ok.GetDoc(), L"<r>\n0</r>\r\n");

    TempDir dir("xml_cursor_test");
    // Written from memory in the machine's byte order with U+FEFF first, so the byte-order mark
    // always fits the bytes that follow.
    std::u16string utf16 = u"\uFEFF<r>&#0;</r>";
    std::ofstream(dir.path() / "u16.xml", std::ios::binary)
        .write(reinterpret_cast<const char*>(utf16.data()), std::streamsize(utf16.size() * 2));
    XmlCursor file;
    EXPECT_FALSE(file.Load(dir.File("u16.xml")));
}

// The block scans (whichever the processor runs, and the 16-byte one every x86-64 has) find
// what a scan of one byte at a time finds, with the marks at and across block edges.
TEST(XmlByteScan, BlockScansMatchTheByteScan)
{
    // The fixed seed gives the same texts on every run, so the round number in a failure message
    // is enough to find the case again.
    std::mt19937 rng(7);
    // Made of the pieces of comments, processing instructions and references to U+0000, so that
    // random runs form complete, broken and near-miss marks.
    const char alphabet[] = {'a', '<', '!', '?', '&', '#', 'x', '0', ';', '\0', ' '};
    for (int round = 0; round < 20000; ++round) {
        // Lengths from 0 to 149 cover the empty text, texts shorter than one 16-byte block and
        // several blocks with a rest.
        std::string text(rng() % 150, 'a');
        const int marks = int(rng() % 6);
        for (int m = 0; m < marks && !text.empty(); ++m) {
            const size_t at = rng() % text.size();
            // A run is 1 to 5 bytes long and is cut at the end of the text, so marks can also
            // break off at the last byte.
            const size_t run = std::min<size_t>(1 + rng() % 5, text.size() - at);
            for (size_t i = 0; i < run; ++i)
                text[at + i] = alphabet[rng() % sizeof alphabet];
        }
        // The start may be any offset up to and including the end, so scans begin in the middle of
        // a block and also with nothing left to read.
        const size_t from = text.empty() ? 0 : rng() % (text.size() + 1);
        const auto want = xml_scan::ScanBytes(text.data(), text.size(), from, xml_scan::ScanKind::Bytes);
        for (auto kind : {xml_scan::ScanKind::Best, xml_scan::ScanKind::Blocks16}) {
            const auto got = xml_scan::ScanBytes(text.data(), text.size(), from, kind);
            ASSERT_EQ(want.nul, got.nul) << round;
            ASSERT_EQ(want.otherMarkup, got.otherMarkup) << round;
            ASSERT_EQ(want.nulReference, got.nulReference) << round;
        }
    }
}
