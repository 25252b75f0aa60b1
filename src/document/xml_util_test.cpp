#include "document/xml_util.h"

#include <gtest/gtest.h>

#include "platform/xml/xml_cursor.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(XmlUtil, RecognisesDiagramsAndTemplates)
{
    const std::string viewport = "<g><g data-dojo-attach-point=\"VIEWPORT\"/></g>";
    struct Case {
        const char* file;
        std::string bytes;
        bool diagram;
        bool templ;
    };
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

    // only the first elements are read: damage far behind the viewport does not matter
    std::string large = "<svg diagramVersion=\"1\">" + viewport + "<metadata><template/></metadata><desc>";
    large += std::string(300000, 'x') + "<broken";
    dir.Write("large.svg", large);
    EXPECT_TRUE(XmlUtil::IsXmlSVGDiagram(dir.File("large.svg"), error));
    EXPECT_TRUE(XmlUtil::IsXmlSVGTemplate(dir.File("large.svg")));
    // an encoding the stream reader does not know goes through the cursor
    dir.Write("w.svg", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><svg diagramVersion=\"1\"><g><g "
                       "data-dojo-attach-point=\"viewport\"/></g><metadata><template sname=\"\xE9\"/></metadata></svg>");
    EXPECT_TRUE(XmlUtil::IsXmlSVGDiagram(dir.File("w.svg"), error));
    EXPECT_TRUE(XmlUtil::IsXmlSVGTemplate(dir.File("w.svg")));
}

TEST(XmlUtil, TypedReads)
{
    XmlCursor doc;
    ASSERT_TRUE(doc.SetDoc(L"<r><b1>TRUE</b1><b2>0</b2><b3>yes</b3><n>42abc</n><e/><s>text</s></r>"));
    const std::pair<const wchar_t*, bool> bools[] = {{L"/r/b1", true}, {L"/r/b2", false}};
    for (const auto& [path, value] : bools) {
        EXPECT_EQ(XmlUtil::ParseXmlBool(doc, path, !value), value) << path;
    }
    EXPECT_TRUE(XmlUtil::ParseXmlBool(doc, L"/r/b3", true));
    EXPECT_FALSE(XmlUtil::ParseXmlBool(doc, L"/r/missing", false));
    EXPECT_EQ(XmlUtil::ParseXmlInt(doc, L"/r/n"), 42);
    EXPECT_EQ(XmlUtil::ParseXmlInt(doc, L"/r/missing", 7), 7);
    EXPECT_EQ(XmlUtil::ParseXmlInt(doc, L"/r/e", 7), 7);
    EXPECT_EQ(XmlUtil::ParseXmlString(doc, L"/r/e", L"def", true), L"def");
    doc.ResetPos();
    EXPECT_EQ(XmlUtil::ParseXmlString(doc, L"/r/s", L"", true), L"text");
    EXPECT_EQ(doc.GetTagName(), L"");
    doc.ResetPos();
    EXPECT_EQ(XmlUtil::ParseXmlString(doc, L"/r/s", L"", false), L"text");
    EXPECT_EQ(doc.GetTagName(), L"s");
}

} // namespace
