/*
 * Tests the package layer and the Word layer on top of it, and checks what Save writes by reading
 * it back. A saving test opens a fixture, changes it in memory and saves into a temporary
 * directory. It then hands the result to a short Python script whose printed text is compared
 * whole, or reopens it and walks the XML. The expected strings depend on the exact contents of the
 * fixtures and on the edits made before saving. The Python checks need /usr/bin/python3.
 */
#include "platform/ooxml/package.h"
#include "platform/ooxml/word/word_document.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace {

std::filesystem::path Fixture(const char* name)
{
    return std::filesystem::path(VISTREL_TEST_DATA_DIR) / "parvex" / name;
}

// Runs a Python check over a saved file; returns its output.
std::string Python(const std::string& script, const std::filesystem::path& file)
{
    TempDir dir("ooxml_py");
    const auto py = dir / "check.py";
    // The stream is a temporary, so the script is flushed and closed by the end of this statement,
    // before Python opens it.
    std::ofstream(py) << script;
    // Stderr joins the output, so a Python traceback shows up in the failed comparison instead of
    // being lost.
    const std::string cmd = "/usr/bin/python3 " + py.string() + " " + file.string() + " 2>&1";
    std::string out;
    // If the pipe can't be opened the result stays empty, and the caller's comparison fails.
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        while (size_t n = std::fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

TEST(OoxmlPackage, OpensOnlyPackagesWithinLimits)
{
    struct Case {
        const char* file;
        bool ok;
        const char* error;
    };
    const Case cases[] = {
        {"fill.docx", true, ""},
        {"traversal.docx", false, "bad entry name"},
        {"bomb.docx", false, "compression ratio"},
        {"no_types.docx", false, "no content types"},
        {"make_docx.py", false, "not a package"},
    };
    for (const auto& c : cases) {
        ooxml::Package pkg;
        std::string error;
        EXPECT_EQ(pkg.Open(Fixture(c.file), &error), c.ok) << c.file;
        // An empty expected error is found at position 0 of any string, so for fill.docx this line
        // checks nothing; the refused files must give their reason.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.file << ": " << error;
        if (!c.ok) {
            // A refused package must hold no parts, even when the refusal came after some entries
            // had been read.
            EXPECT_TRUE(pkg.PartNames().empty());
        }
    }
    TempDir dir("ooxml_bin");
    // Eight signature bytes are enough for Open to refuse the file before it tries it as a zip.
    std::ofstream(dir / "old.doc", std::ios::binary) << std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) << "rest";
    ooxml::Package binary;
    std::string why;
    EXPECT_FALSE(binary.Open(dir / "old.doc", &why));
    // The fixed text up to the colon is 29 characters; the path after it changes with the
    // temporary directory.
    EXPECT_EQ(why.substr(0, 29), "binary Office file, not read:");

    ooxml::PackageLimits few;
    few.maxEntries = 3;
    ooxml::Package pkg;
    std::string error;
    EXPECT_FALSE(pkg.Open(Fixture("fill.docx"), &error, few));
    EXPECT_EQ(error, "too many entries");
}

TEST(OoxmlPackage, PartsTypesRelationshipsAndSave)
{
    ooxml::Package pkg;
    ASSERT_TRUE(pkg.Open(Fixture("fill.docx")));
    EXPECT_EQ(pkg.MainPart(), "word/document.xml");
    EXPECT_TRUE(pkg.HasPart("/WORD/Document.XML"));
    EXPECT_EQ(pkg.PartName("WORD/HEADER1.xml"), "word/header1.xml");
    EXPECT_NE(pkg.ContentType("word/header1.xml").find("header+xml"), std::string::npos);
    EXPECT_EQ(pkg.ContentType("word/_rels/document.xml.rels"),
              "application/vnd.openxmlformats-package.relationships+xml");
    EXPECT_EQ(ooxml::Package::ResolveTarget("word/document.xml", "../media/a.png"), "media/a.png");
    // The first .. leaves word, the second would climb above the package root, which gives an
    // empty name.
    EXPECT_EQ(ooxml::Package::ResolveTarget("word/document.xml", "../../a.png"), "");
    EXPECT_EQ(ooxml::Package::ResolveTarget("word/document.xml", "/word/x.xml"), "word/x.xml");

    TempDir dir("ooxml");
    const auto png = dir / "p.png";
    std::ofstream(png, std::ios::binary) << "\x89PNG fake";
    pkg.SetDefaultContentType("PNG", "image/png");
    pkg.AddPartFromFile("word/media/image1.png", png);
    const std::string id = pkg.AddRelationship("word/document.xml", ooxml::reltype::kImage, "media/image1.png");
    // The fixture's only relationship here is rId7, so the first free number is 1, not 8.
    EXPECT_EQ(id, "rId1");
    EXPECT_EQ(pkg.UniquePartName("word/media/image", ".png"), "word/media/image2.png");
    // Removing the header drops its override but not the relationship that points at it, so rId7
    // is still expected in the report below.
    EXPECT_TRUE(pkg.RemovePart("word/header1.xml"));
    const auto out = dir / "out.docx";
    std::ofstream(out) << "old";
    ASSERT_TRUE(pkg.Save(out));
    const std::string report = Python(R"(
import sys, zipfile, xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
print(z.testzip(), sorted(z.namelist()))
ct = ET.fromstring(z.read('[Content_Types].xml'))
print(sorted(e.get('PartName') or e.get('Extension') for e in ct))
rels = ET.fromstring(z.read('word/_rels/document.xml.rels'))
print(sorted((r.get('Id'), r.get('Target')) for r in rels))
print(z.getinfo('word/media/image1.png').compress_type, z.read('word/media/image1.png'))
)", out);
    // None from testzip means the checksums matched; the 0 on the last line is the stored method,
    // used for parts added from a file.
    EXPECT_EQ(report,
              "None ['[Content_Types].xml', '_rels/.rels', 'word/_rels/document.xml.rels', 'word/document.xml', "
              "'word/media/image1.png']\n"
              "['/word/document.xml', 'png', 'rels', 'xml']\n"
              "[('rId1', 'media/image1.png'), ('rId7', 'header1.xml')]\n"
              "0 b'\\x89PNG fake'\n");
    // No temporary file left beside the output.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    // The directory doesn't exist, so no temporary file can be created there and Save returns
    // false.
    EXPECT_FALSE(pkg.Save(dir / "missing" / "x.docx"));
}

// Colour and weight go into the run properties where the schema puts them, around the
// properties the template's run already has; the text set afterwards keeps them.
TEST(WordDocument, ColourAndBoldKeepTheRunPropertyOrder)
{
    TempDir dir("word_rpr");
    {
        ooxml::Package pkg;
        ASSERT_TRUE(pkg.Open(Fixture("fill.docx")));
        // The run has font, italic, colour, size and underline but no bold, so the test can see
        // where w:b is put in.
        pkg.WritePart("word/header1.xml",
                      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                      R"(<w:hdr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:p>)"
                      R"(<w:bookmarkStart w:id="10" w:name="IncidentSecurityClassHeader"/><w:r><w:rPr>)"
                      R"(<w:rFonts w:ascii="Arial"/><w:i/><w:color w:val="000000"/><w:sz w:val="20"/><w:u w:val="single"/>)"
                      R"(</w:rPr><w:t>txtClass</w:t></w:r><w:bookmarkEnd w:id="10"/></w:p></w:hdr>)");
        ASSERT_TRUE(pkg.Save(dir / "in.docx"));
    }
    ooxml::word::Document doc;
    ASSERT_TRUE(doc.Open(dir / "in.docx"));
    // 255 is pure red with red in the lowest byte; the file holds RRGGBB, hence FF0000 below.
    ASSERT_TRUE(doc.FormatBookmark("IncidentSecurityClassHeader", 255, true));
    ASSERT_TRUE(doc.SetBookmarkText("IncidentSecurityClassHeader", "SECRET//REL"));
    ASSERT_TRUE(doc.Save(dir / "out.docx"));
    ooxml::Package out;
    ASSERT_TRUE(out.Open(dir / "out.docx"));
    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_string(out.ReadPart("word/header1.xml").value_or("").c_str()));
    std::string order;
    // A property adds its name, and =value when w:val is present; the new w:b has none and prints
    // bare.
    for (auto c : xml.document_element().child("w:p").child("w:r").child("w:rPr").children())
        order += std::string(c.name()) + (c.attribute("w:val") ? std::string("=") + c.attribute("w:val").value() : "") + " ";
    EXPECT_EQ(order, "w:rFonts w:b w:i w:color=FF0000 w:sz=20 w:u=single ");
    EXPECT_EQ(xml.document_element().child("w:p").child("w:r").child("w:t").text().as_string(), std::string("SECRET//REL"));
}

TEST(WordDocument, BookmarksFillingTablesAndColours)
{
    ooxml::word::Document doc;
    std::string error;
    EXPECT_FALSE(doc.Open(Fixture("not_word.docx"), &error));
    EXPECT_EQ(error, "not a Word document");
    ASSERT_TRUE(doc.Open(Fixture("fill.docx"), &error)) << error;
    // _GoBack is in the file, as the report below shows, but isn't listed here.
    EXPECT_EQ(doc.Bookmarks(),
              (std::vector<std::string>{"AddU", "Alpha", "CaseNumber", "IncidentSecurityClassHeader", "PhotoDesc",
                                        "PhotoXml", "tblNone", "tblPeople", "txtEmpty", "txtOfficer"}));
    EXPECT_TRUE(doc.IsColumnBookmark("TBLPEOPLE"));
    EXPECT_FALSE(doc.IsColumnBookmark("Alpha"));
    EXPECT_TRUE(doc.DeleteBookmark("tblNone"));
    EXPECT_EQ(doc.TableOfBookmark("tblNone"), nullptr);
    EXPECT_EQ(doc.BookmarkText("incidentsecurityclassheader"), "txtClass");
    EXPECT_EQ(doc.ColumnOfBookmark("tblPeople"), 1);
    EXPECT_TRUE(doc.SetBookmarkText("CASENUMBER", "(CaseNumber Missing)"));
    EXPECT_FALSE(doc.Exists("CaseNumber"));  // replaced whole: gone
    EXPECT_TRUE(doc.FormatBookmark("IncidentSecurityClassHeader", 0x0000FF, true));
    // The line end becomes one w:br, the 1 in the report, so the two names run together when only
    // w:t text is gathered.
    EXPECT_TRUE(doc.SetBookmarkText("txtOfficer", "Smith\r\nJones"));
    auto table = doc.TableOfBookmark("tblPeople");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->RowCount(), 2);
    EXPECT_TRUE(table->AddRow());
    // Rows and columns count from 1: the row just added is 3, and column 3 lies past the last
    // cell.
    EXPECT_TRUE(table->SetCellText(3, 2, "Witness"));
    EXPECT_FALSE(table->SetCellText(3, 3, "x"));
    EXPECT_EQ(table->CellText(3, 2), "Witness");
    EXPECT_FALSE(ooxml::word::Document::IsValidBookmarkName("1abc"));
    EXPECT_FALSE(ooxml::word::Document::IsValidBookmarkName("a b"));
    EXPECT_FALSE(ooxml::word::Document::IsValidBookmarkName(std::string(41, 'a')));
    EXPECT_TRUE(doc.AddBookmarkAtEnd("Photo_1"));
    // Names that differ only in case count as the same bookmark, so the second add is refused.
    EXPECT_FALSE(doc.AddBookmarkAtEnd("photo_1"));

    TempDir dir("word");
    const auto out = dir / "filled.docx";
    ASSERT_TRUE(doc.Save(out, &error)) << error;
    const std::string report = Python(R"(
import sys, zipfile, xml.etree.ElementTree as ET
W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
z = zipfile.ZipFile(sys.argv[1])
d = ET.fromstring(z.read('word/document.xml'))
print(sorted(b.get(W + 'name') for b in d.iter(W + 'bookmarkStart')))
print(''.join(t.text or '' for t in d.iter(W + 't')))
print(len(list(d.iter(W + 'br'))), len(list(d.iter(W + 'tr'))))
h = ET.fromstring(z.read('word/header1.xml'))
print([c.get(W + 'val') for c in h.iter(W + 'color')], len(list(h.iter(W + 'b'))))
# A filled cell's text is set not bold outright, the flag placed after the run's fonts.
for r in d.iter(W + 'r'):
    if ''.join(t.text or '' for t in r.iter(W + 't')) == 'Witness':
        print([(c.tag[len(W):], c.get(W + 'val')) for p in r.findall(W + 'rPr') for c in p])
)", out);
    // CaseNumber and txtOfficer are missing from the list because filling replaced them, and
    // Photo_1 keeps the spelling it was added with.
    EXPECT_EQ(report,
              "['AddU', 'Alpha', 'PhotoDesc', 'PhotoXml', 'Photo_1', '_GoBack', 'tblPeople', 'txtEmpty']\n"
              "Case: (CaseNumber Missing)Officer: SmithJonesANameRolenrWitnessEmpty table:xkeepePhoto 1\n"
              "1 4\n"
              "['FF0000'] 1\n"
              "[('b', '0')]\n");
}

} // namespace
