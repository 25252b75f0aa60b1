/*
 * Exercises the SVG recognition and the typed XML reads of XmlUtil. The recognition is approached
 * from two sides: files on disk go through IsXmlSVGDiagram and IsXmlSVGTemplate, and in-memory
 * streams go through ScanSvgStream. The inputs range from a cut-off file of a few bytes to files
 * of 50 MB, so that both the answers and the memory used to reach them are pinned down. A test
 * that needs files writes them into a TempDir of its own and shares none with the others.
 */
#include "document/xml_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/xml/xml_cursor.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(XmlUtil, RecognisesDiagramsAndTemplates)
{
    // Upper case here and lower case in w.svg further down, and both must be recognised: the mark
    // is compared without regard to case.
    const std::string viewport = "<g><g data-dojo-attach-point=\"VIEWPORT\"/></g>";
    struct Case {
        const char* file;
        std::string bytes;
        bool diagram;
        bool templ;
    };
    // Most rows depart from a.svg in one point: the extension (c), the version attribute (d), the
    // mark in a second inner group instead of the first (e), an element before the outer group
    // (f), the root name (g), a cut-off tag (h). B.SVG shows that the case of the extension does
    // not matter.
    const Case cases[] = {
        {"a.svg", "<svg diagramVersion=\"1\">" + viewport + "</svg>", true, false},
        {"B.SVG", "<svg diagramVersion=\"1\">" + viewport + "<metadata><template/></metadata></svg>", true, true},
        {"c.xml", "<svg diagramVersion=\"1\">" + viewport + "</svg>", false, false},
        {"d.svg", "<svg>" + viewport + "</svg>", false, false},
        {"e.svg", "<svg diagramVersion=\"1\"><g><g/><g data-dojo-attach-point=\"viewport\"/></g></svg>", false, false},
        {"f.svg", "<svg diagramVersion=\"1\"><rect/>" + viewport + "</svg>", true, false},
        {"g.svg", "<html diagramVersion=\"1\">" + viewport + "</html>", false, false},
        {"h.svg", "<svg diagramVersion=", false, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        dir.Write(c.file, c.bytes);
        std::wstring error;
        EXPECT_EQ(XmlUtil::IsXmlSVGDiagram(dir.File(c.file), error), c.diagram) << c.file;
        EXPECT_EQ(XmlUtil::IsXmlSVGTemplate(dir.File(c.file)), c.templ) << c.file;
    }
    std::wstring error;
    EXPECT_FALSE(XmlUtil::IsXmlSVGDiagram(dir.File("missing.svg"), error));
    EXPECT_FALSE(error.empty());
    {
        // The error text is the reader's own message for the file, nothing added.
        XmlCursor reader;
        EXPECT_FALSE(reader.Open(dir.File("missing.svg"), XmlCursor::MDF_READFILE));
        // GetResult hands the failure over as XML text, so a second cursor has to parse it before
        // the msg attribute can be compared.
        XmlCursor result;
        ASSERT_TRUE(result.SetDoc(reader.GetResult()) && result.FindElem(L"file_error"));
        EXPECT_EQ(error, result.GetAttrib(L"msg"));
    }

    // only the first elements are read: damage far behind the viewport does not matter
    std::string large = "<svg diagramVersion=\"1\">" + viewport + "<metadata><template/></metadata><desc>";
    // The document ends inside an open tag, so it is not well-formed as a whole; both answers have
    // to come from the part before the long text.
    large += std::string(300000, 'x') + "<broken";
    dir.Write("large.svg", large);
    EXPECT_TRUE(XmlUtil::IsXmlSVGDiagram(dir.File("large.svg"), error));
    EXPECT_TRUE(XmlUtil::IsXmlSVGTemplate(dir.File("large.svg")));
    // an encoding the stream reader does not know goes through the cursor
    dir.Write("w.svg", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><svg diagramVersion=\"1\"><g><g "
                       "data-dojo-attach-point=\"viewport\"/></g><metadata><template sname=\"\xE9\"/></metadata></svg>");
    // The byte E9 followed by a quote is not valid UTF-8, so the file reads properly when the
    // declared encoding is honoured.
    EXPECT_TRUE(XmlUtil::IsXmlSVGDiagram(dir.File("w.svg"), error));
    EXPECT_TRUE(XmlUtil::IsXmlSVGTemplate(dir.File("w.svg")));
}

TEST(XmlUtil, TypedReads)
{
    XmlCursor doc;
    ASSERT_TRUE(doc.SetDoc(L"<r><b1>TRUE</b1><b2>0</b2><b3>yes</b3><n>42abc</n><e/><s>text</s></r>"));
    const std::pair<const wchar_t*, bool> bools[] = {{L"/r/b1", true}, {L"/r/b2", false}};
    for (const auto& [path, value] : bools) {
        // The default passed is the opposite of the expected value, so a read that merely falls
        // back to its default fails here.
        EXPECT_EQ(XmlUtil::ParseXmlBool(doc, path, !value), value) << path;
    }
    EXPECT_TRUE(XmlUtil::ParseXmlBool(doc, L"/r/b3", true));
    EXPECT_FALSE(XmlUtil::ParseXmlBool(doc, L"/r/missing", false));
    EXPECT_EQ(XmlUtil::ParseXmlInt(doc, L"/r/n"), 42);
    EXPECT_EQ(XmlUtil::ParseXmlInt(doc, L"/r/missing", 7), 7);
    // An element that is present but empty counts like a missing one: the default comes back, for
    // numbers and for strings alike.
    EXPECT_EQ(XmlUtil::ParseXmlInt(doc, L"/r/e", 7), 7);
    EXPECT_EQ(XmlUtil::ParseXmlString(doc, L"/r/e", L"def", true), L"def");
    doc.ResetPos();
    EXPECT_EQ(XmlUtil::ParseXmlString(doc, L"/r/s", L"", true), L"text");
    // The last argument decides where the cursor ends: with true it is back where ResetPos left
    // it, with false it stays on the element that was read.
    EXPECT_EQ(doc.GetTagName(), L"");
    doc.ResetPos();
    EXPECT_EQ(XmlUtil::ParseXmlString(doc, L"/r/s", L"", false), L"text");
    EXPECT_EQ(doc.GetTagName(), L"s");
}

} // namespace

namespace {

// Peak resident memory in kB since the last reset.
long PeakRssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The text after the six characters of "VmHWM:" is blanks, a number and "kB"; stol skips
        // the blanks and stops at the unit. Without the file or the line the result is -1.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// Writing 5 to clear_refs makes Linux set the peak back to the present resident size. The result
// is false where the file does not open, and the memory check is then left out.
bool ResetPeakRss() { return bool(std::ofstream("/proc/self/clear_refs") << "5"); }

TEST(XmlUtil, FiftyMegabyteSvgRecognisedInConstantMemory)
{
    constexpr size_t kBytes = 50u << 20;
    const std::string viewport = "<g><g data-dojo-attach-point=\"viewport\">";
    struct Case {
        const char* file;
        std::string head, filler, tail;
        bool diagram, templ;
    } cases[] = {
        // many small elements, the template mark at the very end
        {"elements.svg", "<svg diagramVersion=\"2\">" + viewport, "<rect x=\"1\" y=\"2\"/>",
         "</g></g><metadata><template/></metadata></svg>", true, true},
        // one embedded image of 50 MB before the metadata
        {"image.svg", "<svg diagramVersion=\"2\">" + viewport + "<image href=\"data:image/png;base64,", "QUJD",
         "\"/></g></g><metadata><template/></metadata></svg>", true, true},
        // one text of 50 MB, no template
        {"text.svg", "<svg diagramVersion=\"2\"><desc>", "text ", "</desc>" + viewport + "</g></g></svg>", true, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        {
            // The inner scope closes the stream, so the file is complete on disk before it is
            // recognised.
            std::ofstream out(dir / c.file, std::ios::binary);
            out << c.head;
            std::string block;
            // The block holds whole fillers, so no element is split between two writes. "QUJD"
            // fills exactly 1,048,576 bytes, and 50 such blocks make up kBytes.
            while (block.size() < (1u << 20))
                block += c.filler;
            for (size_t n = 0; n < kBytes; n += block.size())
                out << block;
            out << c.tail;
        }
        // Reset after the file is written, so that the buffers used for writing do not count as
        // growth.
        const bool canMeasure = ResetPeakRss();
        const long before = PeakRssKb();
        std::wstring error;
        EXPECT_EQ(XmlUtil::IsXmlSVGDiagram(dir.File(c.file), error), c.diagram) << c.file;
        EXPECT_EQ(XmlUtil::IsXmlSVGTemplate(dir.File(c.file)), c.templ) << c.file;
        const long growth = PeakRssKb() - before;
        if (canMeasure) {
            // The limit of 8 MB lies far below the 50 MB of the file: reading it whole into memory
            // would fail the check.
            EXPECT_LT(growth, 8 * 1024) << c.file << ": peak grew by " << growth << " kB";
        }
        std::filesystem::remove(dir / c.file);
    }
}

} // namespace

namespace {

// Long tokens in front of the template mark: cut wherever they are, the scan still
// reads a well-formed document to the mark.
TEST(XmlUtil, LongTokensBeforeTheMarkStayWellFormed)
{
    const std::string tail = "<metadata><template/></metadata></svg>";
    struct Token {
        const char* what;
        std::string unit;  // repeated past the cut point
        std::string open, close;
    } tokens[] = {
        {"reference", "&amp;", "<image href=\"", "\"/>"},
        {"character reference", "&#x20AC;", "<image href='", "'/>"},
        {"two-byte", "\xC3\xA9", "<image href=\"", "\"/>"},
        {"three-byte", "\xE2\x82\xAC", "<image href=\"", "\"/>"},
        {"quote and bracket", "'>", "<image href=\"", "\"/>"},
        {"comment dashes", "a-", "<!--", "-->"},
        {"comment single dash", "-a", "<!--", "-->"},
        {"instruction", "?a", "<?pi ", "?>"},
        {"cdata", "\"'<>]", "<desc><![CDATA[", "]]></desc>"},
    };
    for (const Token& t : tokens) {
        // The padding moves the repeated unit along byte by byte, so a cut at a fixed place meets
        // it at each of its offsets. For "&amp;" the pads run from 0 to 5.
        for (size_t pad = 0; pad < t.unit.size() + 1; ++pad) {
            std::string body = t.open + std::string(pad, 'x');
            while (body.size() < 3000)
                body += t.unit;
            const std::string doc = "<svg>" + body + t.close + tail;
            std::istringstream in(doc);
            const XmlUtil::SvgStreamScan scan = XmlUtil::ScanSvgStream(in, true);
            EXPECT_EQ(scan.outcome, XmlUtil::SvgStreamScan::Outcome::Decided) << t.what << " pad " << pad;
            EXPECT_TRUE(scan.isTemplate) << t.what << " pad " << pad;
        }
    }
    // The ">" inside the entity value and the "]" inside the comment must not be taken for the end
    // of the DOCTYPE.
    const std::string doctype = "<!DOCTYPE svg [<!ENTITY e \"a>b\"> <!-- ] -->]><svg x=\"&e;\">" + tail;
    std::istringstream in(doctype);
    EXPECT_TRUE(XmlUtil::ScanSvgStream(in, true).isTemplate);
    // UTF-16 goes through unchanged
    const std::string narrow = "<svg a=\"" + std::string(3000, 'v') + "\">" + tail;
    // A little-endian byte order mark; the ASCII characters after it become UTF-16 by adding a
    // zero high byte.
    std::string wide = "\xFF\xFE";
    for (char ch : narrow)
        wide += std::string{ch, '\0'};
    std::istringstream win(wide);
    EXPECT_TRUE(XmlUtil::ScanSvgStream(win, true).isTemplate);
}

} // namespace
