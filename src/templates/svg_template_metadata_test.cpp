/*
 * Tests the metadata functions on files in temporary folders and on documents held in a cursor.
 * The file tests write an SVG, read it with ReadSvgTemplateMetadataFile and compare the returned
 * metadata, the svg text and the bytes left on disk. Files that were given defaults are also
 * queried with xmllint, so that a second parser judges the result; the tool must be installed for
 * those tests.
 */
#include "templates/svg_template_metadata.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/text_util.h"
#include "platform/xml/xml_cursor.h"
#include "templates/template_test_util.h"

namespace {

using namespace template_test;

// Both arguments are put in single quotes on the command line, so neither may contain one; the
// expressions use double quotes for that reason. Trailing newlines are cut so that the output
// compares with the bare value.
std::string XPath(const std::filesystem::path& file, const std::string& expr)
{
    std::string out = Run("xmllint --xpath '" + expr + "' '" + file.string() + "'");
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// With a template present the group argument has no effect, and the entity in sname is decoded in
// the map while svg keeps the file's own spelling.
TEST(SvgTemplateMetadata, ReadsExistingMetadataWithoutTouchingTheFile)
{
    TempDir dir;
    const std::string svg = DiagramSvg(
        "<metadata><template sgroup=\"Streets\" sname=\"Caf\xC3\xA9 &amp; Bar\" skeywords=\"a;b\" extra=\"1\"/>"
        "<location sdescription=\"Main\" nlatitude=\"47.5\" nlongitude=\"-8\"/></metadata>");
    const auto file = dir.Write("T/Cafe.svg", svg);
    // The second pass would show a change that the first had made to the file.
    for (int pass = 0; pass < 2; ++pass) {
        SvgTemplateMetadata m;
        EXPECT_EQ(ReadSvgTemplateMetadataFile(file.string(), m, "Ignored"), kTemplateDone);
        EXPECT_EQ(m.templateAttributes["sname"], "Caf\xC3\xA9 & Bar");
        EXPECT_EQ(m.templateAttributes["extra"], "1");
        EXPECT_EQ(m.locationAttributes["nlatitude"], "47.5");
        EXPECT_EQ(m.source, file.string());
        EXPECT_EQ(m.svg, svg);
        EXPECT_EQ(dir.Read("T/Cafe.svg"), svg);
    }
}

// The cases reach the three insertion points: before the root's end tag, before the end tag of
// metadata, and in place of the "/>" of an empty metadata element. The group is the parent
// folder's name, Streets, unless one is given.
TEST(SvgTemplateMetadata, DefaultsAreInsertedAsText)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* group;
        const char* expectGroup;
    };
    const Case cases[] = {
        {"plain", DiagramSvg(), "", "Streets"},
        {"given group", DiagramSvg(), "Roads", "Roads"},
        {"empty metadata", DiagramSvg("<metadata><dc/></metadata>"), "", "Streets"},
        {"self-closing metadata", DiagramSvg("<metadata />"), "", "Streets"},
        {"quotes in group", DiagramSvg(), "A \"q\" & <b>", "A \"q\" & <b>"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto file = dir.Write("C/Streets/Main St.svg", c.bytes);
        SvgTemplateMetadata m;
        ASSERT_EQ(ReadSvgTemplateMetadataFile(file.string(), m, c.group), kTemplateDone) << c.name;
        EXPECT_EQ(m.templateAttributes["sgroup"], c.expectGroup) << c.name;
        EXPECT_EQ(m.templateAttributes["sname"], "Main St") << c.name;
        EXPECT_EQ(m.svg, dir.Read("C/Streets/Main St.svg")) << c.name;
        // the bytes before the insertion point are untouched
        EXPECT_EQ(m.svg.substr(0, 60), c.bytes.substr(0, 60)) << c.name;
        // local-name() matches with or without a namespace on the elements.
        EXPECT_EQ(XPath(file, "string(/*[local-name()=\"svg\"]/*[local-name()=\"metadata\"]/*[local-name()="
                              "\"template\"]/@sname)"),
                  "Main St")
            << c.name;
        // One template only, and the diagram's g is still a direct child of the root, so the
        // insertion did not disturb the nesting.
        EXPECT_EQ(XPath(file, "count(//*[local-name()=\"template\"])"), "1") << c.name;
        EXPECT_EQ(XPath(file, "count(/*/*[local-name()=\"g\"])"), "1") << c.name;
        // The second read finds the defaults and must not insert them again.
        SvgTemplateMetadata again;
        EXPECT_EQ(ReadSvgTemplateMetadataFile(file.string(), again, ""), kTemplateDone);
        EXPECT_EQ(again.svg, m.svg) << c.name;
    }
}

TEST(SvgTemplateMetadata, DefaultsOfRelativePaths)
{
    // A bare file name still gives its name; a folder without a separator gives no group.
    TempDir dir;
    // The working directory belongs to the whole process, so it is put back at the end. The checks
    // in between are EXPECT, which lets the test run on to that line.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    struct Case {
        const char* path;
        const char* name;
    };
    // The first path has no folder part at all; the second has the folder T without a separator
    // before it. Both leave the group empty.
    for (const Case& c : {Case{"Bare Name.svg", "Bare Name"}, Case{"T/In T.svg", "In T"}}) {
        dir.Write(c.path, DiagramSvg());
        SvgTemplateMetadata m;
        EXPECT_EQ(ReadSvgTemplateMetadataFile(c.path, m, ""), kTemplateDone) << c.path;
        EXPECT_EQ(m.templateAttributes["sname"], c.name) << c.path;
        EXPECT_EQ(m.templateAttributes["sgroup"], "") << c.path;
    }
    std::filesystem::current_path(cwd);
}

// The missing and the malformed file fail to load, while an empty file counts as done. The first
// three calls share m, so the checks on it show that none of them filled it.
TEST(SvgTemplateMetadata, BadInputOutcomes)
{
    TempDir dir;
    SvgTemplateMetadata m;
    EXPECT_EQ(ReadSvgTemplateMetadataFile((dir.path() / "missing.svg").string(), m, ""), kTemplateLoadFailed);
    const auto broken = dir.Write("broken.svg", "<svg><g></svg>");
    EXPECT_EQ(ReadSvgTemplateMetadataFile(broken.string(), m, ""), kTemplateLoadFailed);
    EXPECT_EQ(dir.Read("broken.svg"), "<svg><g></svg>");
    const auto empty = dir.Write("empty.svg", "");
    EXPECT_EQ(ReadSvgTemplateMetadataFile(empty.string(), m, ""), kTemplateDone);
    EXPECT_TRUE(m.templateAttributes.empty());
    EXPECT_TRUE(m.source.empty());
    // external entities are never fetched
    const auto entity = dir.Write("e.svg", "<!DOCTYPE svg [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><svg>&x;</svg>");
    // The parser has no handler for external entities, so the reference is skipped and the parse
    // succeeds. The text searched for is what the named file would have brought in.
    SvgTemplateMetadata e;
    EXPECT_EQ(ReadSvgTemplateMetadataFile(entity.string(), e, "g"), kTemplateDone);
    EXPECT_EQ(e.svg.find("root:"), std::string::npos);
}

TEST(SvgTemplateMetadata, WindowsEncodedFileGoesThroughTheCursor)
{
    TempDir dir;
    // The single bytes DF and E9 are not valid UTF-8 where they stand, so the scan answers NotUtf8
    // before expat runs. The literal is split after \xDF because the following e would be read as
    // another hex digit.
    const std::string bytes = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>"
                              "<svg diagramVersion=\"1\"><g><g data-dojo-attach-point=\"viewport\"/></g>"
                              "<metadata><template sgroup=\"Stra\xDF" "e\" sname=\"Caf\xE9\"/></metadata></svg>";
    const auto file = dir.Write("w.svg", bytes);
    SvgTemplateMetadata m;
    ASSERT_EQ(ReadSvgTemplateMetadataFile(file.string(), m, ""), kTemplateDone);
    EXPECT_EQ(m.templateAttributes["sname"], "Caf\xC3\xA9");
    EXPECT_EQ(m.templateAttributes["sgroup"], "Stra\xC3\x9F" "e");
    EXPECT_TRUE(GlobalUtil::IsValidUtf8(m.svg));

    // Without a template the file is rewritten as UTF-8. The title shows that text outside the
    // metadata is converted too: E9 comes back as C3 A9.
    const auto noMeta = dir.Write("Gr\xC3\xBCn/x.svg", std::string("<?xml version=\"1.0\" encoding=\"windows-1252\"?>"
                                                                   "<svg><title>\xE9</title></svg>"));
    SvgTemplateMetadata d;
    ASSERT_EQ(ReadSvgTemplateMetadataFile(noMeta.string(), d, "Gr\xC3\xBCn"), kTemplateDone);
    EXPECT_EQ(XPath(noMeta, "string(//*[local-name()=\"template\"]/@sgroup)"), "Gr\xC3\xBCn");
    EXPECT_EQ(XPath(noMeta, "string(//*[local-name()=\"title\"])"), "\xC3\xA9");
}

TEST(SvgTemplateMetadata, ReadOnlyFileGivesSaveFailure)
{
    // Root is not held back by permission bits, so the save would succeed.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes read-only files";
    TempDir dir;
    // The folder loses its write permission, not the file, since replacing a file atomically needs
    // a writable folder. The checks are EXPECT so that the permission is given back at the end.
    const auto file = dir.Write("ro/a.svg", DiagramSvg());
    ::chmod((dir.path() / "ro").c_str(), 0555);
    SvgTemplateMetadata m;
    EXPECT_EQ(ReadSvgTemplateMetadataFile(file.string(), m, ""), kTemplateSaveFailed);
    EXPECT_EQ(dir.Read("ro/a.svg"), DiagramSvg());
    ::chmod((dir.path() / "ro").c_str(), 0755);
}

TEST(SvgTemplateMetadata, FileTimes)
{
    TempDir dir;
    const auto file = dir.Write("t.svg", "x");
    const int64_t now = int64_t(::time(nullptr));
    // The file was written a moment ago; five seconds leave room for a slow run.
    EXPECT_NEAR(double(GetFileModifiedTime(file.string())), double(now), 5);
    EXPECT_NEAR(double(GetFileCreatedTime(file.string())), double(now), 5);
    EXPECT_EQ(GetFileModifiedTime((dir.path() / "none").string()), 0);
    EXPECT_EQ(GetFileCreatedTime((dir.path() / "none").string()), 0);
}

// An existing template is overwritten, a metadata element without one gets one, and a document
// without metadata is refused.
TEST(SvgTemplateMetadata, WriteTemplateMetadataOfTheDialog)
{
    struct Case {
        std::string doc;
        bool written;
    };
    const Case cases[] = {
        {"<svg><metadata><template sgroup=\"Old\" other=\"k\"/></metadata></svg>", true},
        {"<svg><metadata><dc/></metadata></svg>", true},
        {"<svg><g/></svg>", false},
    };
    for (const Case& c : cases) {
        XmlCursor doc;
        ASSERT_TRUE(doc.SetDocUtf8(c.doc));
        EXPECT_EQ(WriteTemplateMetadata(doc, L"Name", L"Desc", L"k1;k2", L"Roads"), c.written);
        SvgTemplateMetadata m;
        EXPECT_EQ(ReadSvgTemplateMetadata(doc, m), c.written);
        if (!c.written) {
            // The expected text also passes through a cursor, so that the way a cursor writes out
            // a document does not count as a difference.
            EXPECT_EQ(doc.GetDocUtf8(), XmlCursor(GlobalUtil::FromUtf8(c.doc)).GetDocUtf8());
            continue;
        }
        EXPECT_EQ(m.templateAttributes["sgroup"], "Roads");
        EXPECT_EQ(m.templateAttributes["sname"], "Name");
        EXPECT_EQ(m.templateAttributes["sdescription"], "Desc");
        EXPECT_EQ(m.templateAttributes["skeywords"], "k1;k2");
    }
}

} // namespace
