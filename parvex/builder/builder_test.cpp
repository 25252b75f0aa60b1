#include "parvex/builder/form_item_info.h"
#include "parvex/builder/photo_prep.h"
#include "parvex/builder/pptx_engine.h"

#include "parvex/driver/error_class.h"
#include "parvex/driver/parvex_test_util.h"
#include "parvex/driver/progress.h"
#include "parvex/driver/vb.h"
#include "platform/ooxml/word/word_document.h"

#include <gtest/gtest.h>

#include <chrono>
#include <locale.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <thread>

#include "core/desktop_open.h"
#include "core/text_util.h"
#include "tests/support/temp_dir.h"

using namespace parvex;

namespace {

std::string Shell(const std::string& cmd)
{
    std::string out;
    if (FILE* p = ::popen((cmd + " 2>&1").c_str(), "r")) {
        char buf[4096];
        while (size_t n = std::fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

TEST(BuilderPhotoPrep, PreparedNameAndTargetSizes)
{
    EXPECT_EQ(photo_prep::PreparedPath(L"/cases/p/img.jpg", 3), L"/cases/p/3img.jpg");
    EXPECT_EQ(photo_prep::PreparedPath(L"img.jpg", 12), L"12img.jpg");
    struct Case {
        int32_t W, H, boxW, boxH;
        double w, h;
    };
    // 800 wide at least; cut to the box's aspect, then 800 wide again.
    for (const Case& c : {Case{400, 300, 100, 100, 800, 800}, Case{1600, 400, 200, 100, 800, 400},
                          Case{1000, 1000, 300, 100, 1000, 333}}) {
        double w = c.W, h = c.H;
        photo_prep::AtLeast800Wide(w, h);
        photo_prep::CropToBox(w, h, c.W, c.H, c.boxW, c.boxH);
        EXPECT_EQ(w, c.w) << c.W << "x" << c.H << " in " << c.boxW << "x" << c.boxH;
        EXPECT_EQ(h, c.h) << c.W << "x" << c.H << " in " << c.boxW << "x" << c.boxH;
    }
    // A box without height, and one so narrow that the cut leaves no width, divide by zero.
    for (const Case& c : {Case{600, 300, 50, 0, 0, 0}, Case{1000, 1000, 1, 2000, 0, 0}}) {
        double w = c.W, h = c.H;
        photo_prep::AtLeast800Wide(w, h);
        try {
            photo_prep::CropToBox(w, h, c.W, c.H, c.boxW, c.boxH);
            ADD_FAILURE() << "no error for " << c.boxW << "x" << c.boxH;
        } catch (const VbError& e) {
            EXPECT_EQ(e.number, vberr::kDivisionByZero) << c.boxW << "x" << c.boxH;
        }
    }
}

// Band sizes carry the decimal separator of the user's numeric locale.
TEST(BuilderPhotoPrep, BandPercentTakesTheUserSeparator)
{
    const char* was = std::getenv("LC_ALL");
    const std::string saved = was ? was : "";
    struct Case {
        const char* locale;
        double pct;
        const wchar_t* text;
    };
    for (const Case& c : {Case{"C", 4.5, L"4.5"}, Case{"C", 15, L"15"}, Case{"de_DE.UTF-8", 4.5, L"4,5"},
                          Case{"de_DE.UTF-8", 8, L"8"}}) {
        if (locale_t l = newlocale(LC_NUMERIC_MASK, c.locale, locale_t(0)))
            freelocale(l);
        else
            continue;
        setenv("LC_ALL", c.locale, 1);
        EXPECT_EQ(photo_prep::BandPercent(c.pct), c.text) << c.locale << " " << c.pct;
    }
    if (was)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST(BuilderTables, RecordsCountsAndLimits)
{
    FormItemInfoCls b;
    b.SetDelimiter(L"\u00B6");
    EXPECT_EQ(b.FormItems().size(), 1u);
    EXPECT_TRUE(b.FormItems()[0].empty());
    b.SetFormItemName(L"a");
    b.SetFormItemLinkReferenceCount(L"");
    b.SaveFormItem();
    b.SetFormItemName(L"b");
    b.SaveFormItem();  // nothing inherited
    EXPECT_EQ(b.FormItems()[2], (Record{L"", L"b", L"", L"", L""}));
    EXPECT_EQ(b.Joined(b.FormItems()[2]), L"\u00B6b\u00B6\u00B6\u00B6\u00B6");
    b.SetDiagramLink(3, L"x");
    b.SetDiagramLink(1, L"y");  // drops entries above 1
    b.SetDiagramLinkCount(L"2");
    EXPECT_THROW(b.SaveDiagramItem(), VbError);  // count larger than the entries set
    EXPECT_THROW(b.SetPhotoMetaItems(-1, L"x"), VbError);
    b.SetFormItemLinkReferenceCount(L"two");
    EXPECT_THROW(b.SaveFormItem(), VbError);

    int32_t l = 0, t = 0, w = 200, h = 100;
    FormItemInfoCls::FitToRatio(l, t, w, h, 1.0);
    EXPECT_EQ((std::array<int32_t, 4>{l, t, w, h}), (std::array<int32_t, 4>{50, 0, 100, 100}));
    l = 0, t = 0, w = 200, h = 100;
    FormItemInfoCls::FitToRatio(l, t, w, h, 4.0);
    EXPECT_EQ((std::array<int32_t, 4>{l, t, w, h}), (std::array<int32_t, 4>{0, 25, 200, 50}));
    l = 0, t = 0, w = 0, h = 100;
    FormItemInfoCls::FitToRatio(l, t, w, h, 4.0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(FormItemInfoCls::HEXCOL2RGB(L"#FF0000"), L"255");
    EXPECT_EQ(FormItemInfoCls::HEXCOL2RGB(L"#0000ff"), L"16711680");
    EXPECT_EQ(FormItemInfoCls::HEXCOL2RGB(L"#FFFFFF"), L"16777215");
    EXPECT_EQ(FormItemInfoCls::HEXCOL2RGB(L""), L"0");
    EXPECT_EQ(FormItemInfoCls::HEXCOL2RGB(L"#F G 10"), L"1048591");
    EXPECT_EQ(FormItemInfoCls::ReplaceAll(L"aXa", L"a", L"aa"), L"aaXaa");
}

// One form item / table cell per call.
void Item(FormItemInfoCls& b, const wchar_t* slide, const wchar_t* name, const wchar_t* value, const wchar_t* type)
{
    b.SetFormItemSlideID(slide);
    b.SetFormItemName(name);
    b.SetFormItemValue(value);
    b.SetFormItemType(type);
    b.SaveFormItem();
}

void Cell(FormItemInfoCls& b, const wchar_t* table, const wchar_t* row, const wchar_t* col, const wchar_t* value)
{
    b.SetTableSlideID(L"1");
    b.SetTableName(table);
    b.SetTableRow(row);
    b.SetTableCol(col);
    b.SetTableValue(value);
    b.SaveTableItem();
}

// A log in the test's folder.
ErrorClass FolderLog(const TempDir& dir, const char* name)
{
    ErrorClass log;
    log.LogFilePath = dir.path().string() + "/";
    log.LogFileName = name;
    return log;
}

void ProducePhotoDocument(const TempDir& dir);
void CheckPhotoPdf(const TempDir& dir);

// Filling by name, by template, and photo pages; every output read back by LibreOffice.
TEST(BuilderWord, FillingAndPhotoPagesReadBackByLibreOffice)
{
    TempDir dir("parvex_word");
    ErrorClass log = FolderLog(dir, "w.log");
    FormItemInfoCls b;
    b.SetDelimiter(L"\u00B6");
    b.SetItemClassMarking(L"(U)");
    Item(b, L"1", L"txtOfficer", L"Smith<br />Jones", L"fiText");
    Item(b, L"1", L"txtClass", L"secret//REL", L"fiText");
    Item(b, L"1", L"Alpha", L"", L"fiText");
    Item(b, L"1", L"txtEmpty", L"", L"fiText");
    Item(b, L"1", L"tblPeople", L"", L"fiText");
    Item(b, L"2", L"PhotoDesc", L"wrong slide", L"fiText");
    Cell(b, L"TBLPEOPLE", L"0", L"0", L"Adams");
    Cell(b, L"tblPeople", L"3", L"2", L"Witness");
    // A combined table: one row per column-1 record.
    Cell(b, L"x~tblPeople~y", L"0", L"2", L"skipped");
    Cell(b, L"x~tblPeople~y", L"0", L"1", L"Combined A");
    Cell(b, L"x~tblPeople~y", L"0", L"2", L"Combined B");
    Cell(b, L"x~tblPeople~y", L"0", L"1", L"Combined C");
    b.AddTable(L"x~tblPeople~y");
    const auto fixture = std::filesystem::path(VISTREL_TEST_DATA_DIR) / "parvex" / "fill.docx";

    {
        ooxml::word::Document doc;
        ASSERT_TRUE(doc.Open(fixture));
        HeadlessProgress pb(nullptr);
        b.PopulateWordDoc(log, doc, pb);
        EXPECT_EQ(pb.caption, L"Loading Word Doc Information...");
        ASSERT_TRUE(doc.Save(dir / "bydoc.docx"));
    }
    {
        ooxml::word::Document doc;
        ASSERT_TRUE(doc.Open(fixture));
        b.PopulateWD(log, doc, 0, 1);
        ASSERT_TRUE(doc.Save(dir / "bytemplate.docx"));
    }
    if (getenv("PARVEX_KEEP"))
        std::filesystem::copy(dir.path(), getenv("PARVEX_KEEP"), std::filesystem::copy_options::recursive);
    std::vector<std::string> lines;
    for (const auto& l : test::ReadLines(dir / "w.log"))
        lines.push_back(test::Body(l));
    const auto missing = [](const char* name) {
        return std::vector<std::string>{std::string("[] Bookmark (") + name + ") was found in template.",
                                        "[] No info was found in ini for the above Bookmark...."};
    };
    std::vector<std::string> expected;
    for (const char* name : {"AddU", "CaseNumber",  // by name
                             "CaseNumber", "IncidentSecurityClassHeader", "PhotoDesc", "PhotoXml", "tblNone"}) {
        const auto two = missing(name);
        expected.insert(expected.end(), two.begin(), two.end());
    }
    EXPECT_EQ(lines, expected);

    // Structure, read by Python: colours, rows, bookmarks.
    std::ofstream(dir / "check.py") << "import sys, zipfile, xml.etree.ElementTree as ET\n"
                                       "W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'\n"
                                       "for n in ('bydoc', 'bytemplate'):\n"
                                       "  z = zipfile.ZipFile(sys.argv[1] + '/' + n + '.docx')\n"
                                       "  d = ET.fromstring(z.read('word/document.xml'))\n"
                                       "  h = ET.fromstring(z.read('word/header1.xml'))\n"
                                       "  print(n, len(list(d.iter(W + 'tbl'))), len(list(d.iter(W + 'tr'))),\n"
                                       "        [c.get(W + 'val') for c in h.iter(W + 'color')],\n"
                                       "        sorted(b.get(W + 'name') for b in d.iter(W + 'bookmarkStart')))\n";
    const std::string structure = Shell("/usr/bin/python3 '" + (dir / "check.py").string() + "' '" + dir.path().string() + "'");
    // By name: the column table filled (rows 1 and 4, then rows 5 and 6 combined), the empty
    // table gone, the header red. By template: AddU removed, the table of template 1 filled.
    EXPECT_EQ(structure,
              "bydoc 1 6 ['FF0000'] ['PhotoXml', '_GoBack', 'tblPeople']\n"
              "bytemplate 2 5 [] ['_GoBack', 'tblPeople']\n");

    // One LibreOffice call converts every output; pdftotext reads them.
    const std::string profile = "file://" + (dir / "lo_profile").string();
    ProducePhotoDocument(dir);
    Shell("cd '" + dir.path().string() + "' && timeout 120 soffice --headless --norestore -env:UserInstallation=" +
          profile + " --convert-to pdf bydoc.docx bytemplate.docx photos.docx");
    CheckPhotoPdf(dir);
    const std::string byDoc = Shell("pdftotext -layout '" + (dir / "bydoc.pdf").string() + "' -");
    const std::string byTemplate = Shell("pdftotext -layout '" + (dir / "bytemplate.pdf").string() + "' -");
    for (const char* text : {"(CaseNumber Missing)", "Smith", "Jones", "secret//REL", "(Alpha Missing)",
                             "(txtEmpty Missing)", "(AddU Missing)", "Adams", "Witness", "Combined A", "Combined B",
                             "Combined C", "keep", "wrong slide"})
        EXPECT_NE(byDoc.find(text), std::string::npos) << text << "\n" << byDoc;
    for (const char* text : {"(U) Smith", "Jones", "Adams", "Witness"})
        EXPECT_NE(byTemplate.find(text), std::string::npos) << text << "\n" << byTemplate;
    for (const char* text : {"wrong slide", "Photo 1", "Combined", "skipped", "CASE", "keep"})
        EXPECT_EQ(byTemplate.find(text), std::string::npos) << text;
    EXPECT_EQ(byTemplate.find("Missing"), std::string::npos);
}

void Photo(FormItemInfoCls& b, const std::filesystem::path& path, const wchar_t* cls, const wchar_t* narrative)
{
    b.SetPhotoItemWidth(L"400");
    b.SetPhotoItemHeight(L"300");
    b.SetPhotoItemPath(GlobalUtil::FromUtf8(path.string()));
    b.SetPhotoItemGuid(L"G");
    b.SetPhotoItemClass(cls);
    b.SetPhotoItemCount(2);
    b.SetPhotoMetaItems(1, L"PhotoSecurityClass");
    b.SetPhotoItemText(1, cls);
    b.SetPhotoMetaItems(2, narrative ? L"PhotoNarrative" : L"Other");
    b.SetPhotoItemText(2, narrative ? narrative : L"");
    for (int k : {1, 2}) {
        b.SetPhotoItemLabel(k, L"");
        b.SetPhotoItemType(k, L"fiText");
    }
    b.SavePhotoItem();
}

void ProducePhotoDocument(const TempDir& dir)
{
    EXPECT_TRUE(FormItemInfoCls::FirstMatch(L"Unclass*", L"UNCLASSIFIED//FOUO"));
    EXPECT_TRUE(FormItemInfoCls::FirstMatch(L"Secret*", L"TOP SECRET"));
    EXPECT_TRUE(FormItemInfoCls::FirstMatch(L"", L"x"));
    EXPECT_FALSE(FormItemInfoCls::FirstMatch(L"", L""));
    EXPECT_THROW(FormItemInfoCls::FirstMatch(L"(", L"x"), std::regex_error);

    const auto data = std::filesystem::path(VISTREL_TEST_DATA_DIR) / "parvex";
    std::filesystem::copy_file(data / "photo.docx", dir / "PHOTO.DOCX");  // sought as photo.docx, any case
    ASSERT_EQ(Shell("/usr/bin/python3 -c \"from PIL import Image\nfor n, c in (('1', (0, 0, 255)), ('2', (0, 255, 0)), "
                    "('3', (255, 255, 0))):\n Image.new('RGB', (400, 300), c).save('" + dir.path().string() +
                    "/p' + n + '.jpg')\""),
              "");
    ErrorClass log = FolderLog(dir, "p.log");
    FormItemInfoCls b;
    b.SetDelimiter(L"\u00B6");
    b.SetTemplatePath(dir.File());
    b.SetRegexStringToDisplayItems(L"Secret|Confidential");
    b.SetSecretColor(L"255,0,0");
    Photo(b, dir / "p1.jpg", L"SECRET", L"Line1<br />Line2");
    Photo(b, dir / "p2.jpg", L"UNCLASSIFIED", nullptr);
    Photo(b, dir / "p3.jpg", L"CONFIDENTIAL", nullptr);  // no colour set: the source is placed

    ooxml::word::Document doc;
    ASSERT_TRUE(doc.Open(data / "fill.docx"));
    b.LoadPhotosToWordDoc(log, doc, 0);
    EXPECT_FALSE(doc.HasShape("Photo"));
    ASSERT_TRUE(doc.Save(dir / "photos.docx"));
    EXPECT_FALSE(std::filesystem::exists(dir / "1p1.jpg"));  // the prepared file is removed
    std::vector<std::string> lines;
    for (const auto& l : test::ReadLines(dir / "p.log"))
        lines.push_back(test::Body(l));
    // Photo 3's request ran but its result is not used; its prepared file was removed too.
    EXPECT_TRUE(lines.empty()) << lines.front();

    std::ofstream(dir / "check.py")
        << "import sys, io, zipfile, xml.etree.ElementTree as ET\n"
           "from PIL import Image\n"
           "z = zipfile.ZipFile(sys.argv[1])\n"
           "W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'\n"
           "WP = '{http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing}'\n"
           "d = ET.fromstring(z.read('word/document.xml'))\n"
           "rels = {r.get('Id'): r.get('Target') for r in ET.fromstring(z.read('word/_rels/document.xml.rels'))}\n"
           "ct = ET.fromstring(z.read('[Content_Types].xml'))\n"
           "print(sorted(e.get('Extension') for e in ct if e.get('Extension')))\n"
           "for a in d.iter(WP + 'anchor'):\n"
           "  blip = a.find('.//{http://schemas.openxmlformats.org/drawingml/2006/main}blip')\n"
           "  im = Image.open(io.BytesIO(z.read('word/' + rels[blip.get('{http://schemas.openxmlformats.org/officeDocument/2006/relationships}embed')])))\n"
           "  q = lambda p: tuple(255 if c > 160 else 0 for c in im.convert('RGB').getpixel(p))\n"
           "  print(a.get('behindDoc'), a.find(WP + 'positionH').get('relativeFrom'), a.find(WP + 'extent').attrib, im.size, q((im.size[0] // 2, 2)), q((im.size[0] // 2, im.size[1] // 2)))\n"
           "print(len(list(d.iter('{urn:schemas-microsoft-com:vml}rect'))), sorted(b.get(W + 'name') for b in d.iter(W + 'bookmarkStart')))\n";
    const std::string report =
        Shell("/usr/bin/python3 '" + (dir / "check.py").string() + "' '" + (dir / "photos.docx").string() + "'");
    // Photo 1: prepared 800 x 600 with a red band, in the placeholder box fitted to 4:3
    // (288 x 216 pt); photo 3: its source. Both behind the text, in the margin's frame.
    EXPECT_EQ(report,
              "['jpeg', 'rels', 'xml']\n"
              "1 margin {'cx': '3657600', 'cy': '2743200'} (800, 600) (255, 0, 0) (0, 0, 255)\n"
              "1 margin {'cx': '3657600', 'cy': '2743200'} (400, 300) (255, 255, 0) (255, 255, 0)\n"
              "0 ['AddU', 'Alpha', 'CaseNumber', 'Photo', 'PhotoDesc', 'PhotoXml', '_GoBack', 'tblNone', "
              "'tblPeople', 'txtEmpty', 'txtOfficer']\n")
        << report;

}

void CheckPhotoPdf(const TempDir& dir)
{
    const std::string text = Shell("pdftotext -layout '" + (dir / "photos.pdf").string() + "' -");
    for (const char* t : {"Photo 1", "Photo 3", "(U) Line1", "Line2"})
        EXPECT_NE(text.find(t), std::string::npos) << t << "\n" << text;
    EXPECT_EQ(text.find("Photo 2"), std::string::npos);
    EXPECT_EQ(text.find("fallback"), std::string::npos);
    EXPECT_EQ(Shell("pdfinfo '" + (dir / "photos.pdf").string() + "' | grep Pages"), "Pages:           3\n");
}

// A bookmark of no item of the template whose placeholder shape is named like it: the
// shape goes; one without a shape only loses its text.
TEST(BuilderWord, PlaceholderOfAnUnfilledBookmarkIsRemoved)
{
    TempDir dir("parvex_unfilled");
    ErrorClass log = FolderLog(dir, "u.log");
    FormItemInfoCls b;
    b.SetDelimiter(L"\u00B6");
    ooxml::word::Document doc;
    ASSERT_TRUE(doc.Open(std::filesystem::path(VISTREL_TEST_DATA_DIR) / "parvex" / "photo.docx"));
    ASSERT_TRUE(doc.HasShape("Photo"));
    b.PopulateWD(log, doc, 0, 1);
    ASSERT_TRUE(doc.Save(dir / "out.docx"));
    std::ofstream(dir / "check.py") << "import sys, re, zipfile\n"
                                       "d = zipfile.ZipFile(sys.argv[1]).read('word/document.xml').decode()\n"
                                       "print(bool(re.search('docPr[^>]*name=\"Photo\"', d)), '<v:rect' in d, "
                                       "'Narrative' in d)\n";
    EXPECT_EQ(Shell("/usr/bin/python3 '" + (dir / "check.py").string() + "' '" + (dir / "out.docx").string() + "'"),
              "False False False\n");
}

// A blue picture of 1000 x 500 pixels; the tool's output, empty when it worked.
std::string WriteBluePng(const std::filesystem::path& path)
{
    return Shell("/usr/bin/python3 -c \"from PIL import Image; Image.new('RGB', (1000, 500), (0, 0, 255)).save('" +
                 path.string() + "')\"");
}

// A blue diagram record of the given width (500 high, class SECRET) with its links.
void SaveBlueDiagram(FormItemInfoCls& b, const std::wstring& png, const std::wstring& id, const std::wstring& width,
                     const std::vector<std::wstring>& links)
{
    b.SetDiagramID(id);
    b.SetDiagramWidth(width);
    b.SetDiagramHeight(L"500");
    b.SetDiagramPath(png);
    b.SetDiagramClass(L"SECRET");
    b.SetDiagramLinkCount(std::to_wstring(links.size()));
    for (size_t k = 0; k < links.size(); ++k)
        b.SetDiagramLink(int(k + 1), links[k]);
    b.SaveDiagramItem();
}

// The diagram-view item dgmMain of template 1 naming the diagrams.
void SaveDiagramView(FormItemInfoCls& b, const std::vector<std::wstring>& diagrams)
{
    b.SetFormItemSlideID(L"1");
    b.SetFormItemName(L"dgmMain");
    b.SetFormItemType(L"fiDrView");
    b.SetFormItemLinkReferenceCount(std::to_wstring(diagrams.size()));
    for (size_t k = 0; k < diagrams.size(); ++k)
        b.SetFormItemLinkReference(int(k + 1), diagrams[k]);
    b.SaveFormItem();
}

TEST(BuilderWord, DiagramPagesWithHotspots)
{
    TempDir dir("parvex_dgm");
    const auto data = std::filesystem::path(VISTREL_TEST_DATA_DIR) / "parvex";
    std::filesystem::copy_file(data / "drawing.docx", dir / "drawing.docx");
    ASSERT_EQ(WriteBluePng(dir / "d.png"), "");
    ErrorClass log = FolderLog(dir, "d.log");
    FormItemInfoCls b;
    b.SetDelimiter(L"\u00B6");
    b.SetTemplatePath(dir.File());
    const struct {
        const wchar_t* width;
        std::vector<std::wstring> links;
    } diagrams[] = {
        {L"1000", {L"Photo-1,600,100,900,300", L"Photo-2,1,2,3", L"Photo-3,0,0,10,10"}},
        {L"0", {}},
    };
    int n = 0;
    for (const auto& d : diagrams)
        SaveBlueDiagram(b, dir.File("d.png"), L"Diagram" + std::to_wstring(++n), d.width, d.links);
    // Item dgmMain of template 1 names Diagram1 twice: the second gets an appended page.
    SaveDiagramView(b, {L"Diagram1", L"diagram1"});

    ooxml::word::Document doc;
    ASSERT_TRUE(doc.Open(dir / "drawing.docx"));
    b.PopulateWD(log, doc, 0, 1);
    ASSERT_TRUE(doc.Save(dir / "out.docx"));
    EXPECT_FALSE(std::filesystem::exists(dir / "NEW_PIC_d.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "d.log"));

    // Entries of the diagram link list: the link count, the document, the hotspots made.
    ASSERT_EQ(b.DiagramLinks().size(), 3u);
    EXPECT_EQ(b.DiagramLinks()[1], (Record{L"3", L"drawing.docx", L"3"}));  // one hotspot of three links
    EXPECT_EQ(b.DiagramLinks()[2], (Record{L"3", L"drawing.docx", L"7"}));

    std::ofstream(dir / "check.py")
        << "import sys, zipfile, xml.etree.ElementTree as ET\n"
           "W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'\n"
           "WP = '{http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing}'\n"
           "z = zipfile.ZipFile(sys.argv[1])\n"
           "d = ET.fromstring(z.read('word/document.xml'))\n"
           "for a in d.iter(WP + 'anchor'):\n"
           "  off = [int(a.find(WP + p).find(WP + 'posOffset').text) / 12700 for p in ('positionH', 'positionV')]\n"
           "  ext = a.find(WP + 'extent')\n"
           "  marks = [b.get(W + 'name') for b in a.iter(W + 'bookmarkStart')]\n"
           "  print(a.find(WP + 'docPr').get('name'), a.get('behindDoc'), off, int(ext.get('cx')) / 12700, int(ext.get('cy')) / 12700, marks)\n"
           "print(sorted(b.get(W + 'name') for b in d.iter(W + 'bookmarkStart')))\n";
    const std::string report =
        Shell("/usr/bin/python3 '" + (dir / "check.py").string() + "' '" + (dir / "out.docx").string() + "'");
    // Crop: target 800 x 800, offset 400, ratio 0.5: Photo-1 at 282 + 72, 89 + 36, 120 x 160;
    // Photo-3 is cut away by the crop; Photo-2 has four parts. The placeholders are gone; the
    // second page's hotspot takes the bookmark over, and its SinglePage marker is removed.
    EXPECT_EQ(report,
              "Picture 2 1 [72.0, 36.0] 400.0 400.0 []\n"
              "3 0 [354.0, 125.0] 120.0 160.0 []\n"
              "Picture 6 1 [72.0, 36.0] 400.0 400.0 []\n"
              "7 0 [354.0, 125.0] 120.0 160.0 ['Photo1']\n"
              "['Photo1', 'dgmMain']\n")
        << report;
}

// A builder with the usual delimiter logging into a file of its own folder.
struct LoggedBuilder {
    TempDir dir;
    ErrorClass log;
    FormItemInfoCls b;
    explicit LoggedBuilder(const char* name) : dir(name), log(FolderLog(dir, "b.log")) { b.SetDelimiter(L"\u00B6"); }
    std::string LogText() const
    {
        std::ifstream in(dir / "b.log");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// A diagram item whose later drawing pages cannot be appended (no "drawing.doc" among
// the templates): each failed step is logged and the next goes on, so the diagram of the
// second link still takes the template's placeholder (the first link names no diagram).
TEST(BuilderWord, DiagramStepsGoOnAfterAFailedPage)
{
    LoggedBuilder w("parvex_dgm_steps");
    TempDir& dir = w.dir;
    FormItemInfoCls& b = w.b;
    const auto data = std::filesystem::path(VISTREL_TEST_DATA_DIR) / "parvex";
    std::filesystem::create_directories(dir / "templates");
    ASSERT_EQ(WriteBluePng(dir / "d.png"), "");
    b.SetTemplatePath((dir / "templates").wstring());
    SaveBlueDiagram(b, dir.File("d.png"), L"Diagram1", L"1000", {L"Photo-1,600,100,900,300"});
    SaveDiagramView(b, {L"NoSuchDiagram", L"Diagram1", L"Diagram1"});

    ooxml::word::Document doc;
    ASSERT_TRUE(doc.Open(data / "drawing.docx"));
    b.PopulateWD(w.log, doc, 0, 1);
    // The second link's diagram is placed; the third finds no placeholder left: logged, it
    // goes on and still enters the diagram's link count, with no hotspot made.
    ASSERT_EQ(b.DiagramLinks().size(), 3u);
    EXPECT_EQ(b.DiagramLinks()[2], (Record{L"1", L"drawing.docx"}));
    EXPECT_FALSE(doc.HasShape("dgmMain"));
    const std::string text = w.LogText();
    size_t pages = 0;
    for (size_t at = text.find("FormItemInfoCls::UpdateBookmark - 5152"); at != std::string::npos;
         at = text.find("FormItemInfoCls::UpdateBookmark - 5152", at + 1))
        ++pages;
    EXPECT_EQ(pages, 2u) << text;
    // Neither failed page brought a "SinglePage" bookmark to delete: each deletion fails.
    size_t marks = 0;
    const std::string mark = "FormItemInfoCls::UpdateBookmark - 5 (Word) The requested member";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1))
        ++marks;
    EXPECT_EQ(marks, 2u) << text;
    EXPECT_NE(text.find("FormItemInfoCls::AddWordDiagram - 5 (Word) The requested member"), std::string::npos) << text;
}

// A display pattern the engine refuses ends the photo pages: the error goes to the
// caller and no page is appended.
TEST(BuilderWord, BadDisplayPatternEndsThePhotoPages)
{
    LoggedBuilder w("parvex_photo_pattern");
    w.b.SetRegexStringToDisplayItems(L"Secret(");
    Photo(w.b, w.dir / "p.jpg", L"SECRET", nullptr);
    ooxml::word::Document doc;
    ASSERT_TRUE(doc.Open(std::filesystem::path(VISTREL_TEST_DATA_DIR) / "parvex" / "fill.docx"));
    EXPECT_THROW(w.b.LoadPhotosToWordDoc(w.log, doc, 0), std::regex_error);
    EXPECT_FALSE(doc.HasShape("Photo"));
}

// Failed steps of a diagram are logged with their error number, source and description:
// a width that is no number, and a placeholder of no height (the crop divides by it).
TEST(BuilderWord, DiagramStepErrorsAreLoggedByNumber)
{
    const struct {
        const wchar_t* width;
        const char* height;
        const char* logged;
    } cases[] = {
        {L"wide", "5080000", "FormItemInfoCls::AddWordDiagram - 13 (Parvex) Type mismatch"},
        {L"1000", "0", "FormItemInfoCls::AddWordDiagram - 11 (Parvex) Division by zero"},
    };
    for (const auto& c : cases) {
        LoggedBuilder w("parvex_dgm_errors");
        const auto data = std::filesystem::path(VISTREL_TEST_DATA_DIR) / "parvex";
        ASSERT_EQ(Shell("/usr/bin/python3 -c \"import zipfile\ni = zipfile.ZipFile('" + (data / "drawing.docx").string() +
                        "')\no = zipfile.ZipFile('" + (w.dir / "in.docx").string() +
                        "', 'w')\nfor n in i.namelist():\n d = i.read(n)\n if n == 'word/document.xml': d = d.replace(b'cy=\\\"5080000\\\"', b'cy=\\\"" +
                        c.height + "\\\"')\n o.writestr(n, d)\no.close()\""),
                  "");
        ASSERT_EQ(WriteBluePng(w.dir / "d.png"), "");
        w.b.SetTemplatePath(w.dir.File());
        SaveBlueDiagram(w.b, w.dir.File("d.png"), L"Diagram1", c.width, {L"Photo-1,600,100,900,300"});
        SaveDiagramView(w.b, {L"Diagram1"});
        ooxml::word::Document doc;
        ASSERT_TRUE(doc.Open(w.dir / "in.docx"));
        w.b.PopulateWD(w.log, doc, 0, 1);
        const std::string text = w.LogText();
        EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    }
}

// A photo page lacking a bookmark ends the photo pages with the error: without "Photo"
// before the photo is placed, without "PhotoTitle" or "PhotoNarrative" after it.
TEST(BuilderWord, PhotoPageWithoutItsBookmarkEndsThePages)
{
    for (const char* missing : {"Photo", "PhotoTitle", "PhotoNarrative"}) {
        LoggedBuilder w("parvex_photo_mark");
        ooxml::word::Document page;
        ASSERT_TRUE(page.Open(std::filesystem::path(VISTREL_TEST_DATA_DIR) / "parvex" / "photo.docx"));
        ASSERT_TRUE(page.DeleteBookmark(missing));
        ASSERT_TRUE(page.Save(w.dir / "photo.docx"));
        ASSERT_EQ(WriteBluePng(w.dir / "p.png"), "");
        w.b.SetTemplatePath(w.dir.File());
        w.b.SetRegexStringToDisplayItems(L"Secret");
        Photo(w.b, w.dir / "p.png", L"SECRET", L"N");
        Photo(w.b, w.dir / "p.png", L"SECRET", L"N");
        ooxml::word::Document doc;
        ASSERT_TRUE(doc.Open(std::filesystem::path(VISTREL_TEST_DATA_DIR) / "parvex" / "fill.docx"));
        try {
            w.b.LoadPhotosToWordDoc(w.log, doc, 0);
            ADD_FAILURE() << "no error without " << missing;
        } catch (const VbError& e) {
            EXPECT_EQ(e.number, vberr::kSubscript) << missing;
        }
        // Only the first page was appended; its placeholder is replaced unless "Photo" is missing.
        EXPECT_EQ(doc.HasShape("Photo"), std::string(missing) == "Photo") << missing;
    }
}

// A diagram whose request writes no prepared file (its image is missing): the failed
// delete of that file is logged like every other failed step.
TEST(BuilderWord, UnwrittenPreparedDiagramFileIsLogged)
{
    LoggedBuilder w("parvex_dgm_nofile");
    const auto data = std::filesystem::path(VISTREL_TEST_DATA_DIR) / "parvex";
    w.b.SetTemplatePath(w.dir.File());
    SaveBlueDiagram(w.b, w.dir.File("gone.png"), L"Diagram1", L"1000", {L"Photo-1,600,100,900,300"});
    SaveDiagramView(w.b, {L"Diagram1"});
    ooxml::word::Document doc;
    ASSERT_TRUE(doc.Open(data / "drawing.docx"));
    w.b.PopulateWD(w.log, doc, 0, 1);
    const std::string text = w.LogText();
    EXPECT_NE(text.find("FormItemInfoCls::AddWordDiagram - 53 (Parvex) File not found " +
                        (w.dir / "NEW_PIC_gone.png").string() + " 0"),
              std::string::npos)
        << text;
}

// A photo item whose bookmark has no placeholder shape: the failure is logged and the
// bookmark keeps its text (only an item with nothing to place clears it).
TEST(BuilderWord, PhotoWithoutItsPlaceholderIsLogged)
{
    LoggedBuilder w("parvex_photo_noplace");
    FormItemInfoCls& b = w.b;
    b.SetPhotoItemID(L"Photo-1");
    Photo(b, w.dir / "p.jpg", L"UNCLASSIFIED", nullptr);
    b.SetFormItemSlideID(L"1");
    b.SetFormItemName(L"txtEmpty");
    b.SetFormItemType(L"fiEvidLink");
    b.SetFormItemLinkReferenceCount(L"1");
    b.SetFormItemLinkReference(1, L"Photo-1");
    b.SaveFormItem();
    ooxml::word::Document doc;
    ASSERT_TRUE(doc.Open(std::filesystem::path(VISTREL_TEST_DATA_DIR) / "parvex" / "fill.docx"));
    b.PopulateWD(w.log, doc, 0, 1);
    EXPECT_EQ(doc.BookmarkText("txtEmpty").value_or(""), "e");
    const std::string text = w.LogText();
    EXPECT_NE(text.find("FormItemInfoCls::UpdateBookmark - 9"), std::string::npos) << text;
}

} // namespace

namespace {

// The floating shapes of a saved document: name and whether it lies behind the text.
std::string ShapesOf(const TempDir& dir, const std::filesystem::path& docx)
{
    std::ofstream(dir / "shapes.py") << "import sys, zipfile, xml.etree.ElementTree as ET\n"
                                        "WP = '{http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing}'\n"
                                        "d = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read('word/document.xml'))\n"
                                        "print([(a.find(WP + 'docPr').get('name'), a.get('behindDoc')) for a in d.iter(WP + 'anchor')])\n";
    return Shell("/usr/bin/python3 '" + (dir / "shapes.py").string() + "' '" + docx.string() + "'");
}

} // namespace

// Evidence-link and diagram-view bookmarks by their placeholder: a custom image takes the
// bookmark and the placeholder away (also when its size cannot be read or there is no
// placeholder), a link to nothing leaves a renamed empty placeholder, and a missing
// placeholder is logged as a failed look-up in the log's own line form. An evidence link
// without a link reference logs the failed field read and is looked up with an empty one.
TEST(BuilderWord, EvidenceAndDiagramPlaceholders)
{
    const std::string missingShape =
        "FormItemInfoCls::UpdateBookmark - 5 (Word) The requested member of the collection does not exist. 0\n";
    const struct {
        const char* fixture;
        const wchar_t* name;
        const wchar_t* type;
        const wchar_t* link;   // link reference of the item
        const wchar_t* width;  // of the custom image "Custom-1"
        bool bookmarkAfter;    // emptying a bookmark's text takes it away too
        const char* shapes;    // the saved document's shapes
        std::string logged;    // an UpdateBookmark line, or empty for none
    } cases[] = {
        {"photo.docx", L"Photo", L"fiEvidLink", L"Custom-1", L"1000", false, "[('Picture 2', '1')]\n", ""},
        {"photo.docx", L"Photo", L"fiEvidLink", L"Custom-1", L"wide", false, "[]\n",
         "FormItemInfoCls::UpdateBookmark - 13 (Parvex) Type mismatch 0\n"},
        {"photo.docx", L"Photo", L"fiEvidLink", L"Nothing-1", L"1000", true, "[('Skip', '0')]\n", ""},
        {"photo.docx", L"Photo", L"fiEvidLink", L"", L"1000", true, "[('Skip', '0')]\n",
         "FormItemInfoCls::UpdateBookmark - 9 (Parvex) Subscript out of range 0\n"},
        {"photo.docx", L"Photo", L"fiDrView", L"", L"1000", true, "[('Photo', '0')]\n", ""},
        {"fill.docx", L"txtEmpty", L"fiEvidLink", L"Custom-1", L"1000", false, "[]\n", missingShape},
        {"fill.docx", L"txtEmpty", L"fiEvidLink", L"Nothing-1", L"1000", false, "[]\n", missingShape},
        {"fill.docx", L"txtEmpty", L"fiDrView", L"", L"1000", false, "[]\n", missingShape},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.fixture) + " " + GlobalUtil::ToUtf8(c.type) + " " +
                                  GlobalUtil::ToUtf8(c.link) + " " + GlobalUtil::ToUtf8(c.width);
        LoggedBuilder w("parvex_placeholders");
        ASSERT_EQ(WriteBluePng(w.dir / "c.png"), "");
        FormItemInfoCls& b = w.b;
        b.SetCustomImageID(L"Custom-1");
        b.SetCustomImageWidth(c.width);
        b.SetCustomImageHeight(L"500");
        b.SetCustomImagePath(w.dir.File("c.png"));
        b.SaveCustomImageItem();
        b.SetFormItemSlideID(L"1");
        b.SetFormItemName(c.name);
        b.SetFormItemValue(L"v");
        b.SetFormItemType(c.type);
        if (*c.link) {
            b.SetFormItemLinkReferenceCount(L"1");
            b.SetFormItemLinkReference(1, c.link);
        }
        b.SaveFormItem();
        ooxml::word::Document doc;
        ASSERT_TRUE(doc.Open(std::filesystem::path(VISTREL_TEST_DATA_DIR) / "parvex" / c.fixture));
        b.PopulateWD(w.log, doc, 0, 1);
        EXPECT_EQ(doc.Exists(GlobalUtil::ToUtf8(c.name)), c.bookmarkAfter) << label;
        ASSERT_TRUE(doc.Save(w.dir / "out.docx"));
        EXPECT_EQ(ShapesOf(w.dir, w.dir / "out.docx"), c.shapes) << label;
        std::string lines;
        for (const auto& l : test::ReadLines(w.dir / "b.log"))
            if (l.find("UpdateBookmark") != std::string::npos)
                lines += test::Body(l).substr(3) + "\n";  // without the "[] " of the log line
        EXPECT_EQ(lines, c.logged) << label;
    }
}

namespace {

// Sets or removes an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

} // namespace

// The saved deck is shown by the desktop's opener, started with the path as one argument
// (no shell reads it); an opener that cannot start is the reopening failure.
TEST(BuilderEngine, SavedDeckIsShownByTheDesktopOpener)
{
    TempDir dir("parvex_show");
    const ScopedEnv headless("PARVEX_HEADLESS", nullptr);
    const ScopedEnv display("DISPLAY", ":99");
    const std::filesystem::path deck = dir / "it's $(b) & 'c'.pptx";
    std::ofstream(deck) << "deck";
    const std::filesystem::path record = dir / "opened.txt";
    std::ofstream(dir / "opener.sh") << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << record.string() << ".tmp'\nmv '"
                                     << record.string() << ".tmp' '" << record.string() << "'\n";
    std::filesystem::permissions(dir / "opener.sh", std::filesystem::perms::owner_all);
    const std::unique_ptr<IPresentationEngine> engine = MakePptxEngine();

    SetDesktopOpener((dir / "opener.sh").string());
    EXPECT_NO_THROW(engine->ShowSaved(deck.wstring()));
    // The opener runs on its own; a loaded machine may take seconds to start it.
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !std::filesystem::exists(record) && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              deck.string() + "|");

    SetDesktopOpener((dir / "no-such-opener").string());
    EXPECT_THROW(engine->ShowSaved(deck.wstring()), VbError);
    SetDesktopOpener({});
}
