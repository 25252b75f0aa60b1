/*
 * Builds small decks from JSON descriptions, runs the slide builder on them and checks the result
 * in three places: the live deck objects, the log lines and the saved file. A Fixture supplies one
 * temporary folder that holds templates, pictures, log and output, so a template or picture is
 * found simply by being written there. Records are entered through setters closed by a Save call,
 * Open loads the deck, the method under test runs, and Save writes and checks the package. Some
 * tests run the whole generator instead, through Main or as a separate process, with a control
 * file in place of the setters.
 */
#include "parvex/builder/form_item_info.h"
#include "parvex/builder/hotspot.h"
#include "parvex/builder/pptx_engine.h"
#include "parvex/builder/slide_util.h"

#include "parvex/driver/error_class.h"
#include "parvex/driver/main_sequence.h"
#include "parvex/driver/parvex_test_util.h"
#include "parvex/driver/progress.h"
#include "parvex/driver/vb.h"
#include "parvex/ostrim/ostrim.h"
#include "platform/ooxml/presentation/deck_test_util.h"
#include "platform/ooxml/presentation/presentation.h"

#include <cmath>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "core/text_util.h"
#include "tests/support/temp_dir.h"

using namespace parvex;
using namespace ooxml::pptx;
using decktest::Check;
using decktest::Errors;
using decktest::Starting;

namespace {

// Gives the first line that contains the part, or an empty string when none does. A search for
// wanted text in that empty result fails as it should, but a check that some text is absent passes
// on it, so such a check needs another one beside it that proves the line was there.
std::string Line(const std::vector<std::string>& lines, const std::string& part)
{
    for (const auto& l : lines)
        if (l.find(part) != std::string::npos)
            return l;
    return {};
}

// Joins the lines with a newline after each, so a search in the result can match inside one line
// but not by accident across two. It serves both as the text to search and as the message shown
// when an expectation fails.
std::string All(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}

// Pictures drawn by PIL: name -> (width, height, format).
void Pictures(const std::filesystem::path& dir, const std::string& descs)
{
    // The descriptions go to the shell unquoted on purpose of the format: spaces split them into
    // separate arguments, so "d.png:1000:500 Parvex.png:40:20" draws two pictures. With "python3
    // -c" the first argument after the code is sys.argv[1], the folder, and the pictures start at
    // sys.argv[2]. A name must hold neither a space nor a colon, and its extension decides the
    // image format.
    decktest::Run("/usr/bin/python3 -c \"import sys\nfrom PIL import Image\nfor s in sys.argv[2:]:\n"
                  "  n, w, h = s.split(':')\n  Image.new('RGB', (int(w), int(h)), (90, 120, 200)).save(sys.argv[1] + '/' + n)\" " +
                  decktest::Quote(dir.string()) + " " + descs);
}

// What one test works on. Members are destroyed in reverse order of declaration, so the folder,
// declared first, is removed last, after the deck that was opened from it, and the log outlives
// the progress object that was given its address.
struct Fixture {
    TempDir dir{"parvex_slides"};
    FormItemInfoCls b;
    ErrorClass log;
    HeadlessProgress progress{&log};
    // Not open at first. A test calls Open() to load a deck, or leaves it closed to let the photo
    // or video pass turn its first template into the deck.
    Presentation deck;

    // Points templates and log at the same temporary folder. The log path ends in a slash so that
    // path and name together give the "log.txt" that Log() reads back.
    Fixture()
    {
        b.SetDelimiter(L"\u00B6");
        b.SetTemplatePath(dir.File());
        log.LogFilePath = dir.path().string() + "/";
        log.LogFileName = "log.txt";
    }
    // Photo1 (guid G1): the 640 x 480 picture p.png of the fixture's folder.
    void Photo640x480()
    {
        // The setters fill a pending record and SavePhotoItem closes it. A field set before this
        // helper is called therefore becomes part of the same photo: the band test sets the class
        // "SECRET" first and finds it in the stamped text.
        b.SetPhotoItemID(L"Photo1");
        b.SetPhotoItemWidth(L"640");
        b.SetPhotoItemHeight(L"480");
        b.SetPhotoItemPath(SlideText::W((dir / "p.png").string()));
        b.SetPhotoItemGuid(L"G1");
        b.SavePhotoItem();
    }
    // Diagram1: the picture d.png of the fixture's folder, width by height, with its links.
    void Diagram(const wchar_t* width, const wchar_t* height, const std::vector<std::wstring>& links = {})
    {
        // The link count is derived from the list, so calling this without links stores "0" and
        // not an empty count. A test that needs the count left unset has to make the record by
        // hand, as the one for an empty link count does.
        b.SetDiagramID(L"Diagram1");
        b.SetDiagramWidth(width);
        b.SetDiagramHeight(height);
        b.SetDiagramPath((dir / "d.png").wstring());
        b.SetDiagramLinkCount(Str(int(links.size())));
        // Link numbers start at 1 while the vector starts at 0, hence the i + 1.
        for (size_t i = 0; i < links.size(); ++i)
            b.SetDiagramLink(int(i + 1), links[i]);
        b.SaveDiagramItem();
    }
    // Enters one form item. Slide number and link count are stored as text, and references are
    // numbered from 1: links {"Diagram1", "Diagram9"} give the count "2" and the references 1 and
    // 2. The type word, such as fiText or fiDrView, decides how the shape of that name is treated
    // later.
    void Item(int slide, const std::wstring& name, const std::wstring& value, const std::wstring& type,
              std::vector<std::wstring> links = {})
    {
        b.SetFormItemSlideID(Str(slide));
        b.SetFormItemName(name);
        b.SetFormItemValue(value);
        b.SetFormItemType(type);
        b.SetFormItemLinkReferenceCount(Str((long long)links.size()));
        for (size_t k = 0; k < links.size(); ++k)
            b.SetFormItemLinkReference(int(k + 1), links[k]);
        b.SaveFormItem();
    }
    // Enters one table cell. The row counts data rows, so in a table with a header row 1 is
    // written to table row 2, while a table tagged HasHeader "False" takes it in row 1. The table
    // name is matched to the shape without regard to case.
    void Cell(int slide, const std::wstring& table, int row, int column, const std::wstring& value)
    {
        b.SetTableSlideID(Str(slide));
        b.SetTableName(table);
        b.SetTableRow(Str(row));
        b.SetTableCol(Str(column));
        b.SetTableValue(value);
        b.SaveTableItem();
    }
    // Reads the log file anew on every call, so a test may look at it between two steps. Lines
    // pass through test::Body first; what the expectations compare starts with a bracketed part
    // such as "[]" or "[Photo2]".
    std::vector<std::string> Log() const
    {
        std::vector<std::string> out;
        for (const auto& l : test::ReadLines(dir / "log.txt"))
            out.push_back(test::Body(l));
        return out;
    }
    // ASSERT_TRUE needs a function that returns void, and a failure leaves this helper but not the
    // test that called it. If the deck cannot be made or opened, the test carries on with a closed
    // deck and its later checks fail as well.
    void Open(const std::string& desc)
    {
        ASSERT_TRUE(decktest::Make(dir / "t.pptx", desc));
        ASSERT_TRUE(deck.Open(dir / "t.pptx"));
    }
    // A video record: its template, then meta items as name, text, type.
    void Video(const std::wstring& guid, const std::wstring& path, const std::wstring& tpl,
               std::vector<std::array<std::wstring, 3>> metas = {})
    {
        b.SetVideoItemID(L"Video" + guid);
        b.SetVideoItemGuid(guid);
        b.SetVideoItemPath(path);
        // The count includes the template selector that the next line puts in front of the list.
        // It has to be taken before that insertion: one meta item gives 2 here, but would give 3
        // if the line came after it.
        b.SetVideoItemCount(int16_t(metas.size() + 1));
        metas.insert(metas.begin(), {L"SlideSelector", tpl, L"fiText"});
        // Meta items are numbered from 1, so the selector becomes item 1 and the caller's first
        // item becomes item 2.
        for (size_t k = 0; k < metas.size(); ++k) {
            b.SetVideoMetaItems(int(k + 1), metas[k][0]);
            b.SetVideoItemLabel(int(k + 1), L"");
            b.SetVideoItemText(int(k + 1), metas[k][1]);
            b.SetVideoItemType(int(k + 1), metas[k][2]);
        }
        b.SaveVideoItem();
    }
    // Saves the deck, runs the package checker over it and returns the checker's lines for further
    // searches. The checks use EXPECT because ASSERT cannot be used in a function that returns a
    // value. Tests that ignore the result still use the call to prove that the changed deck saves
    // as a valid package.
    std::vector<std::string> Save()
    {
        std::string error;
        EXPECT_TRUE(deck.SaveAs(dir / "out.pptx", &error)) << error;
        auto lines = Check(dir / "out.pptx");
        EXPECT_TRUE(Errors(lines).empty()) << All(lines);
        return lines;
    }
};

} // namespace

TEST(SlideTags, MatchingByKeyAndSuffix)
{
    // The same two tags are given to A and B in opposite order, which makes the effect of tag
    // order visible.
    Fixture f;
    f.Open(R"({"slides":[{"shapes":[
      {"name":"A","box":[0,0,10,10],"tags":{"FrameColor":"1","FrameColorSecret":"2"}},
      {"name":"B","box":[0,0,10,10],"tags":{"FrameColorSecret":"2","FrameColor":"1"}},
      {"name":"C","box":[0,0,10,10]}]}]})");
    Slide s = f.deck.SlideAt(1);
    // The first tag in tag order that applies wins. A lists the plain FrameColor first and gives
    // "1" although a Secret variant exists; B lists FrameColorSecret first and gives "2", with the
    // qualifier "SECRET stuff" still matching the ending "Secret" in other letters and with more
    // text behind it.
    EXPECT_EQ(L"1", FormItemInfoCls::GetShapeTag(s.FindShape(L"A"), L"FrameColor", L"Secret"));
    EXPECT_EQ(L"2", FormItemInfoCls::GetShapeTag(s.FindShape(L"B"), L"FrameColor", L"SECRET stuff"));
    // With an empty qualifier the FrameColorSecret tag does not apply, though it stands first on
    // B, so the plain tag is read. The key is matched without regard to case.
    EXPECT_EQ(L"1", FormItemInfoCls::GetShapeTag(s.FindShape(L"B"), L"framecolor", L""));
    EXPECT_EQ(L"", FormItemInfoCls::GetShapeTag(s.FindShape(L"C"), L"FrameColor", L""));
    // A logo of width 0 takes the placeholder away and places nothing.
    Shape ph = s.FindShape(L"C");
    f.b.SetLogoWidth(L"0");
    f.b.SetLogoHeight(L"10");
    f.b.PlaceLogo(f.log, s, ph);
    EXPECT_FALSE(s.FindShape(L"C"));
    EXPECT_EQ(2, s.ShapeCount());
    // A picture that cannot be added is logged as number, source, description and the
    // system error, and no other shape is touched.
    Shape ph2 = s.FindShape(L"B");
    // The width must be made non-zero again, otherwise the call would take the path that places
    // nothing and the missing file would not be reached. The height is still the "10" set above.
    f.b.SetLogoWidth(L"40");
    f.b.SetLogoPath((f.dir / "no-such-logo.png").wstring());
    f.b.PlaceLogo(f.log, s, ph2);
    // The placeholder goes even though its picture could not be added; what is left is A.
    EXPECT_EQ(1, s.ShapeCount());
    const auto log = f.Log();
    ASSERT_EQ(log.size(), 1u);
    // regex_match has to cover the whole line, so anything written after the system error number
    // would fail here. The first number may be negative, since error numbers of the object model
    // can be.
    EXPECT_TRUE(std::regex_match(log[0], std::regex(R"(\[\] -?\d+ \(.+\) .* -?\d+)"))) << log[0];
    EXPECT_EQ(log[0].find("Error Line"), std::string::npos) << log[0];
}

// Binds one slide whose shapes each stand for a rule: filled from its own slide's record, filled
// from another slide's record, barred from inheriting, deleted for want of data, logo, table,
// master shape and a shape to be skipped. A filled ordinary shape is renamed, so the test looks
// for its text in the saved file and uses a failed lookup by name as the sign that it was filled.
TEST(SlideBinding, FillsRenamesDeletesAndMarks)
{
    Fixture f;
    Pictures(f.dir.path(), "logo.png:40:20");
    f.Open(R"({"slides":[{"shapes":[
      {"name":"Narr","box":[40,40,300,60],"text":"x"},
      {"name":"Both","box":[40,110,300,30],"text":"x"},
      {"name":"Other","box":[40,150,300,30],"text":"x","tags":{"MasterDelete":"TRUE"}},
      {"name":"Inherit","box":[40,190,300,30],"text":"x"},
      {"name":"Guarded","box":[40,230,300,30],"text":"x","tags":{"NoInheritData":"1"}},
      {"name":"logo","box":[400,20,100,100]},
      {"name":"T1","box":[40,300,300,40],"rows":[["H","H"],["",""]]},
      {"name":"M","box":[40,400,300,30],"text":"x","tags":{"MasterShape":"True"}},
      {"name":"SkipMe","box":[0,0,5,5]}]}]})");
    f.b.SetLogoWidth(L"40");
    f.b.SetLogoHeight(L"20");
    f.b.SetLogoPath((f.dir / "logo.png").wstring());
    f.Item(1, L"Narr", L"one<br />two", L"fiText");
    // Two records name the same shape, one under the index passed to UpdateSlideInfo and one under
    // the slide's place in the deck. The text expected below is that of the place, 1.
    f.Item(3, L"Both", L"by index", L"fiText");  // template index 3
    f.Item(1, L"Both", L"by position", L"fiText");
    // There is no record for Inherit or Guarded on slide 1, so both would draw on slide 2. Inherit
    // takes that text; Guarded carries NoInheritData and keeps both its "x" and its name.
    f.Item(2, L"Inherit", L"from another slide", L"fiCombo");
    f.Item(2, L"Guarded", L"never", L"fiCombo");
    f.Item(1, L"T1", L"", L"fiText");
    f.Item(1, L"M", L"master", L"fiText");
    // Both records end in the same cell, row 1 under the header being table row 2. The order of
    // entry decides which text stays, so swapping these two lines would change the result.
    f.Cell(1, L"T1", 1, 1, L"a<br />b");
    f.Cell(1, L"T1", 1, 0, L"col0");
    // The last argument, 3, is the template index and differs from the slide's position 1, so that
    // the two kinds of match can be told apart.
    f.b.UpdateSlideInfo(f.log, f.deck, f.deck.SlideAt(1), f.progress, 3);
    Slide s = f.deck.SlideAt(1);
    EXPECT_FALSE(s.FindShape(L"Narr"));
    EXPECT_FALSE(s.FindShape(L"Other"));
    EXPECT_FALSE(s.FindShape(L"logo"));
    EXPECT_TRUE(s.FindShape(L"Guarded"));
    EXPECT_TRUE(s.FindShape(L"M")) << "master shapes keep their names";
    Shape t = s.FindShape(L"T1");
    ASSERT_TRUE(t) << "tables keep their names";
    EXPECT_EQ(L"col0", t.CellAt(2, 1).Text().Text()) << "a column 0 lands in column 1, written last";
    // The mark comes from Other, which is tagged MasterDelete and has no record. The slide itself
    // stays in the deck at this stage; FinishPresentation is what later removes marked slides.
    EXPECT_EQ(L"True", FormItemInfoCls::GetSlideTag(s, L"Delete", L""));
    const auto lines = f.Save();
    // The break "<br />" became a line break in the shape, which the checker prints as a backslash
    // and an n. The doubled backslash in the literal stands for that one printed character.
    EXPECT_NE(std::string::npos, All(lines).find("text=one\\ntwo"));
    EXPECT_NE(std::string::npos, All(lines).find("text=by position"));
    EXPECT_NE(std::string::npos, All(lines).find("text=from another slide"));
    EXPECT_NE(std::string::npos, Line(lines, "name=Guarded").find("text=x"));
    EXPECT_NE(std::string::npos, All(lines).find("shape 1 pic")) << "the logo";
    const auto log = f.Log();
    // Stops the test before the lines are indexed if the log is shorter than expected.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ("[] Shape name (Other) was found in template.", log[0]);
    EXPECT_EQ("[] No info was found in ini for the above shape...  Shape deleted from slide.", log[1]);
}

TEST(SlideBinding, LowestShapeComparesItsUnroundedTop)
{
    // B lies 0.4 pt below A: its top rounds to A's, but it is lower, so its height is the
    // lowest height and the master table splits at 400 - 20 - 40 = 340 points.
    Fixture f;
    // A header and 30 data rows at 20 points are declared, which matches the box height of 620 and
    // is far more than the space above the other shapes.
    std::string rows = R"(["Header","Value"])";
    for (int i = 1; i <= 30; ++i)
        rows += R"(,["r)" + std::to_string(i) + R"(","v"])";
    f.Open(R"({"slides":[{"tags":{"NoInheritData":"1"},"shapes":[
      {"name":"T","box":[40,40,400,620],"size":10,"rowHeight":20,"tags":{"MasterShape":"True"},"rows":[)" + rows + R"(]},
      {"name":"SkipMe","box":[40,400,100,100]},
      {"name":"SkipMe","box":[40,400.4,100,20]}]}]})");
    f.b.UpdateSlideInfo(f.log, f.deck, f.deck.SlideAt(1), f.progress, 1);
    ASSERT_GE(f.deck.SlideCount(), 2);
    const double first = f.deck.SlideAt(1).FindShape(L"T").GetBox().height;
    // The two bounds together show which height was used. With the lower shape's height the limit
    // is 340. Had the first SkipMe shape's height of 100 been kept, it would be 400 - 100 - 40 =
    // 260 and the table would fail the lower bound of 300.
    EXPECT_LE(first, 340);
    EXPECT_GT(first, 300);
}

// A slide is marked for deletion when nothing of substance remains on it after binding. SkipMe and
// ContTo shapes do not count as substance, so a slide that holds just those is marked.
// NoInheritData on the slide keeps an unmatched shape in place, and the slide is then left
// unmarked.
TEST(SlideBinding, EmptySlidesAreMarked)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {R"({"slides":[{"shapes":[]}]})", true},
        {R"({"slides":[{"shapes":[{"name":"SkipMe","box":[0,0,5,5]},{"name":"ContTo","box":[0,0,5,5]}]}]})", true},
        {R"({"slides":[{"tags":{"NoInheritData":"1"},"shapes":[{"name":"Stays","box":[0,0,5,5],"text":"x"}]}]})",
         false},
    };
    for (const auto& [desc, marked] : cases) {
        // A new Fixture for each case, so that no record, tag or log line is carried over from the
        // one before.
        Fixture f;
        f.Open(desc);
        f.b.UpdateSlideInfo(f.log, f.deck, f.deck.SlideAt(1), f.progress, 1);
        EXPECT_EQ(marked, FormItemInfoCls::GetSlideTag(f.deck.SlideAt(1), L"Delete", L"") == L"True") << desc;
    }
}

// Covers the fill routines called directly, without UpdateSlideInfo: values that take a shape
// away, auto-sized boxes, ordinary tables, a pivot table and the search for the first row that
// overflows.
TEST(TextFilling, ValuesThatRemoveAndTables)
{
    Fixture f;
    f.Open(R"({"slides":[{"shapes":[
      {"name":"A","box":[0,0,100,20],"text":"x"},{"name":"B","box":[0,0,100,20],"text":"x"},
      {"name":"C","box":[0,0,100,20],"text":"x","tags":{"MasterDelete":"true"}},
      {"name":"D","box":[0,0,200,20],"text":"x","autofit":"shape"},
      {"name":"E","box":[0,0,200,20],"text":"x"},
      {"name":"T","box":[0,0,200,60],"rows":[["H","H"],["",""],["",""],["",""],["",""]],"size":8},
      {"name":"N","box":[0,0,200,60],"rows":[["",""],["",""]],"tags":{"HasHeader":"False"},"size":8},
      {"name":"P","box":[0,0,200,60],"rows":[["",""],["",""],["",""],["",""],["",""],["",""]],"size":8}]},
      {"shapes":[{"name":"Z","box":[0,0,5,5],"text":"z"}]}]})");
    Slide s = f.deck.SlideAt(1);
    for (const wchar_t* v : {L"<br />", L"", L"   "}) {
        Shape a = s.FindShape(L"A") ? s.FindShape(L"A") : s.FindShape(L"B");
        EXPECT_TRUE(f.b.FillText(f.log, f.deck, a, v));
    }
    EXPECT_FALSE(s.FindShape(L"A"));
    EXPECT_FALSE(s.FindShape(L"B"));
    Shape c = s.FindShape(L"C");
    // FillText is given the deck but not the slide, so the slide to be marked has to be found from
    // the shape. Slide 2 is there to show that the mark goes to the right one.
    f.b.FillText(f.log, f.deck, c, L"");
    EXPECT_EQ(L"True", FormItemInfoCls::GetSlideTag(s, L"Delete", L"")) << "the slide that held the shape";
    EXPECT_EQ(L"", FormItemInfoCls::GetSlideTag(f.deck.SlideAt(2), L"Delete", L""));
    Shape d = s.FindShape(L"D"), e = s.FindShape(L"E");
    // Several breaks are kept as text: each becomes a carriage return, and the shape stays on the
    // slide.
    f.b.FillText(f.log, f.deck, d, L"<br /><br />");
    EXPECT_EQ(L"\r\r", d.Frame().Text());
    f.b.FillText(f.log, f.deck, e, L"1<br />2<br />3");
    // D starts 20 points high and must grow to hold three lines because it is set to fit its shape
    // to the text. E receives three lines too, but has no such setting and keeps its 20 points.
    EXPECT_GT(d.GetBox().height, 40) << "auto-size grows the box";
    EXPECT_DOUBLE_EQ(20, e.GetBox().height);

    Shape t = s.FindShape(L"T"), n = s.FindShape(L"N"), p = s.FindShape(L"P");
    // Written as "t" for the table "T", to show that the case of the name does not matter.
    f.Cell(1, L"t", 1, 1, L"first<br />row");
    // T has five rows and this data row belongs in table row 8, so the fill has to add rows; the
    // row count of 8 below confirms it.
    f.Cell(1, L"T", 7, 2, L"seventh");
    // T has two columns. A record for a third one is passed over and does not stop the fill.
    f.Cell(1, L"T", 2, 3, L"beyond");
    f.Cell(1, L"N", 1, 1, L"no header");
    // The three records share the same row and column numbers. The pivot fill goes by order of
    // entry instead, and puts them one under another.
    f.Cell(1, L"P", 0, 0, L"p1");
    f.Cell(1, L"P", 0, 0, L"p2");
    f.Cell(1, L"P", 0, 0, L"p3");
    Slide s1 = s;
    EXPECT_TRUE(f.b.FillTable(f.deck, s1, t, 1, L"T"));
    EXPECT_EQ(8, t.Rows());
    EXPECT_EQ(L"first\rrow", t.CellAt(2, 1).Text().Text());
    EXPECT_EQ(L"seventh", t.CellAt(8, 2).Text().Text());
    EXPECT_TRUE(f.b.FillTable(f.deck, s1, n, 1, L"N"));
    EXPECT_EQ(L"no header", n.CellAt(1, 1).Text().Text());
    EXPECT_FALSE(f.b.FillTable(f.deck, s1, n, 2, L"N")) << "another slide's records";
    // The values run down column 2 from row 4: p1 in row 4, p2 in row 5, p3 in row 6. The result
    // is false even though the cells are filled, so a caller cannot take it as a sign that nothing
    // was written.
    EXPECT_FALSE(f.b.FillPivotTable(f.deck, s1, p, 1, L"P", 4));
    EXPECT_EQ(L"p1", p.CellAt(4, 2).Text().Text());
    EXPECT_EQ(L"p3", p.CellAt(6, 2).Text().Text());
    // Rows of 20 points.
    EXPECT_DOUBLE_EQ(20, p.RowHeight(1));
    // The index is that of the first row that ends beyond the limit. Rows end at 20, 40 and 60, so
    // a limit of 45 gives row 3. The six rows end at 120, so a limit of 200 is not reached and the
    // result is 0.
    EXPECT_EQ(3, FormItemInfoCls::GetRowOverFlowIndex(p, f.deck, 45));
    EXPECT_EQ(0, FormItemInfoCls::GetRowOverFlowIndex(p, f.deck, 200));
    f.Save();
}

// Follows the SlideName tag over several slides: the copies made for extra diagrams share one
// number, and the number goes on as long as the template stays the same.
TEST(ShapeUpdate, DiagramSlidesAreCountedByBaseName)
{
    Fixture f;
    Pictures(f.dir.path(), "d.png:200:100");
    f.Diagram(L"200", L"100");
    f.Open(R"({"slides":[{"shapes":[{"name":"Dgm","box":[40,40,400,300]}]}]})");
    // Slides of templates A, A, B, A, the first with three diagrams.
    const std::vector<std::pair<std::string, int>> order = {{"A.pptx", 3}, {"A.pptx", 1}, {"B.pptx", 1}, {"A.pptx", 1}};
    // One number covers a slide and its copies, so three diagrams on the first slide give "A 1"
    // three times and the next A slide gives "A 2". The change to B starts at 1, and so does the
    // return to A, because the count goes on only from the template just before.
    std::vector<std::wstring> expected = {L"A 1", L"A 1", L"A 1", L"A 2", L"B 1", L"A 1"};
    int k = 0;
    for (const auto& [name, links] : order) {
        // The first round uses the slide that Open() loaded. Each later round appends a fresh copy
        // of the template, since the placeholder of the previous one has been used up.
        if (k++ > 0) {
            ASSERT_TRUE(f.deck.InsertFromFile(f.dir / "t.pptx", f.deck.SlideCount()));
        }
        f.log.CurrentTemplate = name;
        // UpdateShape reads the current record from these fields, normally set by the binding
        // loop: slide, shape name, value, type word, number of links, then the links themselves.
        // Setting them by hand lets a test exercise one shape alone.
        f.b.currentFields = {L"1", L"Dgm", L"", L"fiDrView", Str(links)};
        for (int i = 0; i < links; ++i)
            f.b.currentFields.push_back(L"Diagram1");
        // Taken before UpdateShape runs, while the newest slide is still the last one. The copies
        // for further diagrams are added behind it.
        Slide s = f.deck.SlideAt(f.deck.SlideCount());
        Shape ph = s.FindShape(L"Dgm");
        EXPECT_TRUE(f.b.UpdateShape(f.log, f.deck, s, ph));
        EXPECT_FALSE(ph) << "the placeholder is gone, and the reference with it";
    }
    ASSERT_EQ(6, f.deck.SlideCount());
    // Three diagrams need two slides beyond the first, and the other rounds need none. With 3 + 1
    // + 1 + 1 slides that also explains the count of 6.
    EXPECT_EQ(2, f.b.GetNumOfDuplicates());
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(expected[size_t(i - 1)], FormItemInfoCls::GetSlideTag(f.deck.SlideAt(i), L"SlideName", L"")) << i;
        EXPECT_EQ(i == 2 || i == 3 ? L"Duplicate" : L"",
                  FormItemInfoCls::GetSlideTag(f.deck.SlideAt(i), L"Duplicate", L"")) << i;
    }
    f.Save();
}

TEST(SlideBinding, FailingStepsAfterAFillLogTheShortLine)
{
    // A return slide number that is no 16-bit number fails the overflow step of the
    // filled master shape; the line ends with the system error code.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abc", "[] FormItemInfoCls::UpdateSlideInfo - 13 (Parvex) Type mismatch 0"},
        {"40000", "[] FormItemInfoCls::UpdateSlideInfo - 6 (Parvex) Overflow 0"},
    };
    for (const auto& [slideNum, expected] : cases) {
        Fixture f;
        f.Open(R"({"slides":[{"tags":{"SlideNum":")" + slideNum + R"("},"shapes":[
          {"name":"M","box":[40,40,300,30],"text":"x","tags":{"MasterShape":"True"}}]}]})");
        // The fill of the master shape has to succeed first. The slide number is read in the
        // overflow step that follows it, which is the step under test.
        f.Item(1, L"M", L"master", L"fiText");
        f.b.UpdateSlideInfo(f.log, f.deck, f.deck.SlideAt(1), f.progress, 1);
        const auto log = f.Log();
        // One line and no more: the failure is reported once and does not bring further failures
        // with it.
        ASSERT_EQ(1u, log.size()) << slideNum << "\n" << All(log);
        EXPECT_EQ(expected, log[0]);
    }
}

TEST(SlideBinding, FilledDiagramPlaceholderIsNotRenamedAfterItsRemoval)
{
    // The binding's handle on the placeholder outlives the placeholder: the diagram
    // picture keeps the placeholder's name and nothing else is renamed.
    Fixture f;
    Pictures(f.dir.path(), "d.png:200:100");
    f.Diagram(L"200", L"100");
    f.Open(R"({"slides":[{"shapes":[{"name":"Dgm","box":[40,40,400,300]},
      {"name":"Title","box":[40,450,300,30],"text":"x"}]}]})");
    f.log.CurrentTemplate = "A.pptx";
    // The second reference names a diagram that was not saved. It still causes a copy of the
    // slide, whose placeholder is then removed because there is nothing to put in.
    f.Item(1, L"Dgm", L"", L"fiDrView", {L"Diagram1", L"Diagram9"});
    f.Item(1, L"Title", L"t", L"fiText");
    f.b.UpdateSlideInfo(f.log, f.deck, f.deck.SlideAt(1), f.progress, 1);
    ASSERT_EQ(2, f.deck.SlideCount());
    Slide s = f.deck.SlideAt(1);
    Shape pic = s.FindShape(L"Dgm");
    ASSERT_TRUE(pic);
    EXPECT_EQ(shapetype::kPicture, pic.Type());
    EXPECT_FALSE(s.FindShape(L"Title")) << "later shapes are still filled and renamed";
    EXPECT_FALSE(f.deck.SlideAt(2).FindShape(L"Dgm")) << "the copy's diagram was not found";
    // A rename through the dead handle would fail and be logged under UpdateSlideInfo, so the
    // absence of such a line shows that the rename was not tried.
    for (const auto& line : f.Log())
        EXPECT_EQ(std::string::npos, line.find("UpdateSlideInfo")) << line;
    f.Save();
}

// Runs UpdateShape over one slide, a shape per case, for three rules: which colour tag applies to
// a value, which type words are recognised, and what a linked image does to its placeholder.
TEST(ShapeUpdate, ColourTagsTypeWordsAndLinkedImages)
{
    Fixture f;
    Pictures(f.dir.path(), "c.png:40:20");
    // Two custom images on the same file. The second has width 0, which stands for an image that
    // is not to be placed.
    for (const auto& [id, w] : {std::pair{L"CustomImage1", L"40"}, std::pair{L"CustomImage2", L"0"}}) {
        f.b.SetCustomImageID(id);
        f.b.SetCustomImageWidth(w);
        f.b.SetCustomImageHeight(L"20");
        f.b.SetCustomImagePath((f.dir / "c.png").wstring());
        f.b.SaveCustomImageItem();
    }
    f.Open(R"({"slides":[{"shapes":[
      {"name":"Back","box":[0,300,10,10],"text":"b"},
      {"name":"A","box":[0,0,50,20],"text":"x","tags":{"FillColor":"255,0,0","FillColorYes":"0,0,255"}},
      {"name":"B","box":[0,0,50,20],"text":"x","tags":{"FillColorYes":"0,0,255","FillColor":"255,0,0"}},
      {"name":"C","box":[0,0,50,20],"text":"x","tags":{"FillColorYes":"0,0,255"}},
      {"name":"D","box":[0,0,50,20],"text":"x"},
      {"name":"E","box":[0,0,50,20],"text":"x","tags":{"FillColor":"255,0,0"}},
      {"name":"F","box":[200,0,100,100]},
      {"name":"G","box":[200,0,100,100]},
      {"name":"H","box":[200,0,100,100],"tags":{"MasterDelete":"TRUE"}}]}]})");
    // One call of UpdateShape: the shape, the value, type word and link of its record, and the
    // result expected from the call.
    struct Case {
        const wchar_t* shape;
        const wchar_t* value;
        const wchar_t* type;
        const wchar_t* link;
        bool filled;
    };
    const Case cases[] = {
        {L"A", L"yes sir", L"fiCombo", L"", true},       // the first matching tag in tag order wins
        {L"B", L"yes sir", L"fiCombo", L"", true},
        {L"C", L"No", L"fiCombo", L"", true},            // the qualified tag does not apply
        {L"D", L"plain", L"fiCombo", L"", true},         // no tags, no colours
        {L"E", L"other", L"FiCombo", L"", false},        // type words count case
        {L"F", L"", L"fiEvidLink", L"customimage1", true},
        {L"G", L"", L"fiEvidLink", L"CustomImage2", false},  // width 0: placeholder goes, nothing placed
        {L"H", L"", L"fiEvidLink", L"Photo9", false},        // neither: placeholder goes, slide marked
    };
    for (const Case& c : cases) {
        // The link count is "1" in all cases, with an empty link where the type does not use one.
        f.b.currentFields = {L"1", c.shape, c.value, c.type, L"1", c.link};
        Slide s = f.deck.SlideAt(1);
        Shape sh = s.FindShape(c.shape);
        // The result tells the caller whether the shape counts as filled, not whether something
        // changed: G and H return false although their placeholders are removed.
        EXPECT_EQ(c.filled, f.b.UpdateShape(f.log, f.deck, s, sh)) << c.shape;
    }
    Slide s = f.deck.SlideAt(1);
    EXPECT_FALSE(s.FindShape(L"G"));
    EXPECT_FALSE(s.FindShape(L"H"));
    EXPECT_EQ(L"True", FormItemInfoCls::GetSlideTag(s, L"Delete", L""));
    // The text shape Back was declared first and would be at the bottom of the order if the image
    // had stayed where it was added.
    EXPECT_EQ(shapetype::kPicture, s.ShapeAt(1).Type()) << "the custom image is sent to the back";
    const auto lines = f.Save();
    // The 40 x 20 image is fitted into the 100 x 100 box of F without distortion: the scale is 100
    // / 40 = 2.5, giving 100 x 50, and the 50 points left over are split above and below, so the
    // top is 25.
    EXPECT_NE(std::string::npos, Line(lines, "shape 1 pic").find("box=200,25,100,50")) << All(lines);
    // The blank after the name keeps the search from matching a longer name that starts with the
    // same letter. D is filled here and still has its name, as the renaming is done by the binding
    // loop and not by UpdateShape.
    EXPECT_NE(std::string::npos, Line(lines, "name=E ").find("text=x"));
    EXPECT_NE(std::string::npos, Line(lines, "name=D ").find("text=plain"));
    const std::string xml = decktest::Run("unzip -p " + decktest::Quote((f.dir / "out.pptx").string()) +
                                          " ppt/slides/slide1.xml");
    // Cuts the shape's XML out from its name to the end of its element and reads the first solid
    // fill in its properties. It returns an empty string both when the shape has no fill and when
    // the shape is not there.
    auto fillOf = [&](const std::string& name) {
        const size_t at = xml.find("name=\"" + name + "\"");
        const std::string sp = at == std::string::npos ? "" : xml.substr(at, xml.find("</p:sp>", at) - at);
        std::smatch m;
        return std::regex_search(sp, m, std::regex("<p:spPr>.*?<a:solidFill><a:srgbClr val=\"([0-9A-F]{6})\"")) ? m[1].str()
                                                                                                               : "";
    };
    // A has the plain tag first and takes red. B has the tag for Yes first, which applies to "yes
    // sir", and takes blue. C has just the tag for Yes and the value "No", so no colour is set.
    EXPECT_EQ("FF0000", fillOf("A"));
    EXPECT_EQ("0000FF", fillOf("B"));
    EXPECT_EQ("", fillOf("C"));
    EXPECT_EQ("", fillOf("D"));
    EXPECT_EQ("", fillOf("E"));
}

// A custom image whose picture cannot be read: the placeholder is gone, the fill counts as
// done and one line is logged in the shape update's own form.
TEST(ShapeUpdate, CustomImageThatCannotBeInsertedIsLogged)
{
    Fixture f;
    f.b.SetCustomImageID(L"CustomImage1");
    f.b.SetCustomImageWidth(L"40");
    f.b.SetCustomImageHeight(L"20");
    f.b.SetCustomImagePath((f.dir / "missing.png").wstring());
    f.b.SaveCustomImageItem();
    f.Open(R"({"slides":[{"shapes":[{"name":"F","box":[200,0,100,100]},
      {"name":"K","box":[0,300,10,10],"text":"k"}]}]})");
    // The link names a custom image that exists as a record but whose file does not, so the lookup
    // succeeds and the insertion fails.
    f.b.currentFields = {L"1", L"F", L"", L"fiEvidLink", L"1", L"CustomImage1"};
    Slide s = f.deck.SlideAt(1);
    Shape sh = s.FindShape(L"F");
    EXPECT_TRUE(f.b.UpdateShape(f.log, f.deck, s, sh));
    EXPECT_FALSE(f.deck.SlideAt(1).FindShape(L"F"));
    // K is what remains: the placeholder was removed before the insertion was tried, and no empty
    // shape was left in its place.
    EXPECT_EQ(1, f.deck.SlideAt(1).ShapeCount());
    const std::string line = Line(f.Log(), "FormItemInfoCls::UpdateShape - ");
    // An empty string does not match, so this check also proves that the line exists, which the
    // next check relies on. The closing 0 is the system error code.
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[\] FormItemInfoCls::UpdateShape - \d+ \(Parvex\) .* 0)"))) << line;
    EXPECT_EQ(std::string::npos, line.find("Error Line")) << line;
}

// Places a diagram with the word "Crop" in the placeholder and follows everything that results:
// the picture under the placeholder's name, the hotspot over it, the name given to the slide, the
// entry in the link list and the clearing away of the prepared picture.
TEST(DiagramSlides, CropModeHotspot)
{
    Fixture f;
    Pictures(f.dir.path(), "d.png:1000:500 Parvex.png:40:20");
    // The second link has three numbers where four are needed, so it yields no hotspot. It still
    // counts in the diagram's number of links, which shows in the entry checked below.
    f.Diagram(L"1000", L"500", {L"Photo 1,600,100,900,300", L"Photo 2,1,2,3"});
    f.Open(R"({"slides":[{"shapes":[{"name":"Dgm","box":[100,50,400,400],"text":"Crop","tags":{"Group":"A"}}]}]})");
    Slide s = f.deck.SlideAt(1);
    Shape ph = s.FindShape(L"Dgm");
    ASSERT_TRUE(f.b.AddDiagram(f.log, f.deck, s, ph, 1)) << All(f.Log());
    ASSERT_EQ(2, s.ShapeCount()) << All(f.Log());
    Shape pic = s.ShapeAt(1), hot = s.ShapeAt(2);
    EXPECT_EQ(L"Dgm", pic.Name());
    // Tags of the placeholder pass to the picture that replaces it, while the hotspot laid over it
    // receives none.
    EXPECT_EQ(L"A", FormItemInfoCls::GetShapeTag(pic, L"Group", L""));
    EXPECT_EQ(L"", FormItemInfoCls::GetShapeTag(hot, L"Group", L""));
    const Box b = hot.GetBox();
    EXPECT_DOUBLE_EQ(382, b.left);
    EXPECT_DOUBLE_EQ(139, b.top);
    EXPECT_DOUBLE_EQ(120, b.width);
    // The link spans 300 - 100 = 200 units of a picture 500 high, shown 400 points high: 200 x 400
    // / 500 = 160.
    EXPECT_DOUBLE_EQ(160, b.height);
    EXPECT_EQ(L"Photo 1", hot.SubAddress());
    // A slide with links is named after its slide ID, and the first slide of the deck has the ID
    // 256. SetReturnLinks later uses this name to find the slide again.
    EXPECT_EQ(L"LinkSlide256", s.Name());
    ASSERT_EQ(2u, f.b.DiagramLinks().size());
    // The list already holds one entry before any diagram is placed, so the new one has index 1.
    // It starts with the number of links, here "2", then the slide name and the hotspots that were
    // really made, here one. Code that reads the list must not expect as many names as the count
    // says.
    EXPECT_EQ((Record{L"2", L"LinkSlide256", hot.Name()}), f.b.DiagramLinks()[1]);
    EXPECT_FALSE(std::filesystem::exists(f.dir / "NEW_PIC_d.png"));
    f.Save();
}

// A placeholder without width or height in crop mode: each quotient by zero is a failed,
// logged step that leaves its value as it was; no shape gets a size from an infinite one.
TEST(DiagramSlides, FlatPlaceholderInCropModeLogsTheDivisions)
{
    // The same placeholder once without width and once without height, as each leads to a division
    // of its own.
    struct {
        const char* name;
        const char* box;
    } cases[] = {{"no width", "[100,50,0,400]"}, {"no height", "[100,50,400,0]"}};
    for (const auto& c : cases) {
        Fixture f;
        Pictures(f.dir.path(), "d.png:1000:500 Parvex.png:40:20");
        f.Diagram(L"1000", L"500", {L"Photo 1,600,100,900,300"});
        f.Open(std::string(R"({"slides":[{"shapes":[{"name":"Dgm","box":)") + c.box + R"(,"text":"Crop"}]}]})");
        Slide s = f.deck.SlideAt(1);
        Shape ph = s.FindShape(L"Dgm");
        // The result is true in spite of the failed steps, so the log is the place where they
        // show.
        ASSERT_TRUE(f.b.AddDiagram(f.log, f.deck, s, ph, 1)) << c.name;
        const std::string log = All(f.Log());
        EXPECT_NE(std::string::npos, log.find("FormItemInfoCls::AddDiagram - 11 (Parvex) Division by zero")) << c.name << log;
        for (int i = 1; i <= s.ShapeCount(); ++i) {
            const Box b = s.ShapeAt(i).GetBox();
            // Adding the four values tests them in one go: if one of them is infinite or not a
            // number, the sum is not finite either.
            EXPECT_TRUE(std::isfinite(b.left + b.top + b.width + b.height)) << c.name;
        }
    }
}

// A link's numbers are decimal and rounded once, after scaling: 600.5 at scale 1.6 is
// 960.8, so 961 (rounding first would give 960); a word is no number.
TEST(DiagramSlides, HotspotNumbersAreRoundedOnceAfterScaling)
{
    HotspotPlacement at;
    at.scale = 1.6;
    // With a ratio of 1 the scale is the sole factor, so the results can be worked out by hand.
    at.ratio = 1;
    struct Case {
        const wchar_t* link;
        double x, w;
    } cases[] = {{L"T,600.5,0,700,10", 961, 159}, {L"T,600,0,700.25,10", 960, 160}, {L"T, 12.5 ,0,20,10", 20, 12}};
    // The width is the distance between the two rounded edges. In the first link the right edge is
    // 700 x 1.6 = 1120 and the left one 961, so 159. In the third, 12.5 with blanks around it is
    // read as a number and gives 20, the right edge is 32 and the width 12.
    for (const Case& c : cases) {
        HotspotRect r;
        ASSERT_TRUE(MapHotspot(c.link, at, r)) << c.link;
        EXPECT_DOUBLE_EQ(c.x, r.x) << c.link;
        EXPECT_DOUBLE_EQ(c.w, r.w) << c.link;
    }
    HotspotRect r;
    // MapHotspot itself raises the failure. Turning it into a logged step with the value 0 is the
    // work of AddDiagram, shown by the next test.
    EXPECT_THROW(MapHotspot(L"T,left,0,700,10", at, r), std::exception);
}

// A link coordinate that is no number is a failed, logged step: it counts as 0 and the
// hotspot is still placed from the others (here on the source image, ratio 400 / 1000).
TEST(DiagramSlides, LinkCoordinateThatIsNoNumberCountsAsZero)
{
    Fixture f;
    Pictures(f.dir.path(), "d.png:1000:500");
    f.Diagram(L"1000", L"500", {L"Photo 1,left,100,900,300"});
    // The placeholder has no text, so no preparation is asked for and the picture file itself is
    // fitted into the box: 1000 x 500 becomes 400 x 200.
    f.Open(R"({"slides":[{"shapes":[{"name":"Dgm","box":[100,50,400,400]}]}]})");
    Slide s = f.deck.SlideAt(1);
    Shape ph = s.FindShape(L"Dgm");
    ASSERT_TRUE(f.b.AddDiagram(f.log, f.deck, s, ph, 1));
    ASSERT_EQ(2, s.ShapeCount()) << All(f.Log());
    const Box pic = s.ShapeAt(1).GetBox(), hot = s.ShapeAt(2).GetBox();
    // The unreadable left edge counts as 0, so the hotspot starts at the picture's edge. At 400 /
    // 1000 = 0.4 the top moves down by 100 x 0.4 = 40, the width is 900 x 0.4 = 360 and the height
    // (300 - 100) x 0.4 = 80.
    EXPECT_DOUBLE_EQ(pic.left, hot.left);
    EXPECT_DOUBLE_EQ(pic.top + 40, hot.top);
    EXPECT_DOUBLE_EQ(360, hot.width);
    EXPECT_DOUBLE_EQ(80, hot.height);
    EXPECT_EQ(L"Photo 1", s.ShapeAt(2).SubAddress());
    const std::string line = Line(f.Log(), "FormItemInfoCls::AddDiagram - ");
    // Error 13 is the type mismatch, and the line must end with the system error 0, so nothing may
    // follow it.
    EXPECT_TRUE(std::regex_search(line, std::regex(R"(AddDiagram - 13 \(Parvex\) .* 0$)"))) << All(f.Log());
    EXPECT_EQ(std::string::npos, line.find("Error Line")) << line;
    ASSERT_EQ(2u, f.b.DiagramLinks().size());
    EXPECT_EQ((Record{L"1", s.Name(), s.ShapeAt(2).Name()}), f.b.DiagramLinks()[1]);
}

// An empty link count is no number: a logged type mismatch, and the diagram counts as
// having no links (slide name and link list unchanged).
TEST(DiagramSlides, EmptyLinkCountIsLoggedAndCountsAsNoLinks)
{
    Fixture f;
    Pictures(f.dir.path(), "d.png:1000:500");
    // Entered by hand and not with the Diagram helper, which would store the count "0". Here the
    // count is left unset, and that is the case under test.
    f.b.SetDiagramWidth(L"1000");
    f.b.SetDiagramHeight(L"500");
    f.b.SetDiagramPath((f.dir / "d.png").wstring());
    f.b.SaveDiagramItem();
    f.Open(R"({"slides":[{"shapes":[{"name":"Dgm","box":[100,50,400,400]}]}]})");
    Slide s = f.deck.SlideAt(1);
    // Remembered before the call, because a diagram that has links would rename the slide.
    const std::wstring name = s.Name();
    Shape ph = s.FindShape(L"Dgm");
    ASSERT_TRUE(f.b.AddDiagram(f.log, f.deck, s, ph, 1));
    EXPECT_EQ(1, s.ShapeCount()) << All(f.Log());
    const std::string line = Line(f.Log(), "FormItemInfoCls::AddDiagram - ");
    EXPECT_TRUE(std::regex_search(line, std::regex(R"(AddDiagram - 13 \(Parvex\) )"))) << All(f.Log());
    EXPECT_EQ(name, s.Name());
    // Just the entry that was there from the start: a diagram without links adds none.
    EXPECT_EQ(1u, f.b.DiagramLinks().size());
}

// A placeholder without a text frame (here a table): reading its text is a failed, logged
// step; its name still goes to the source image placed in its box.
TEST(DiagramSlides, PlaceholderWithoutTextIsLoggedAndReplaced)
{
    Fixture f;
    Pictures(f.dir.path(), "d.png:1000:500");
    f.Diagram(L"1000", L"500");
    // The rows make this shape a table, and a table has no text frame of its own to hold a request
    // word.
    f.Open(R"({"slides":[{"shapes":[{"name":"Dgm","box":[100,50,400,400],"rows":[["x"]]}]}]})");
    Slide s = f.deck.SlideAt(1);
    Shape ph = s.FindShape(L"Dgm");
    ASSERT_TRUE(f.b.AddDiagram(f.log, f.deck, s, ph, 1));
    ASSERT_EQ(1, s.ShapeCount()) << All(f.Log());
    EXPECT_EQ(shapetype::kPicture, s.ShapeAt(1).Type());
    EXPECT_EQ(L"Dgm", s.ShapeAt(1).Name());
    EXPECT_NE("", Line(f.Log(), "FormItemInfoCls::AddDiagram - ")) << All(f.Log());
}

// The band graphic beside the templates is named after the running program: a generator
// started under another name bands the diagram with its own graphic.
// A whole generator run without windows on the file engine; the environment and the
// engine are put back afterwards.
struct HeadlessPptxEngine {
    // The pointer from getenv serves afterwards just to tell whether the variable was set. Its
    // text is copied into the string below at once, since the following setenv may change or
    // release what it points to.
    const char* set = std::getenv("PARVEX_HEADLESS");
    std::string was = set ? set : "";
    HeadlessPptxEngine()
    {
        setenv("PARVEX_HEADLESS", "1", 1);
        // Makes the generator build its decks with the file engine. The object has to live until
        // Main has returned, because its destructor withdraws the engine again.
        InstallPresentationEngine([] { return MakePptxEngine(); });
    }
    ~HeadlessPptxEngine()
    {
        // Passing no factory takes the test's engine out, so later tests are not affected by it.
        // The variable is then set back to its old text or, if it did not exist, removed, as an
        // empty value is not the same as none.
        InstallPresentationEngine(nullptr);
        if (set)
            setenv("PARVEX_HEADLESS", was.c_str(), 1);
        else
            unsetenv("PARVEX_HEADLESS");
    }
};

TEST(DiagramSlides, TheBandGraphicIsNamedAfterTheRunningProgram)
{
    TempDir dir("parvex_band");
    const auto tpl = dir / "tpl";
    std::filesystem::create_directories(tpl);
    Pictures(dir.path(), "dgm.png:1000:500");
    // The graphic lies beside the templates and bears the name that env.executableName gets below.
    // No Parvex.png is made, so a run that looked for the default name would not find one.
    Pictures(tpl, "Briefer.png:40:20");
    ASSERT_TRUE(decktest::Make(tpl / "Form.pptx",
                               R"({"slides":[{"shapes":[{"name":"Dgm","box":[100,50,400,400],"text":"Crop"}]}]})"));
    // The control file asks for one form slide, with Form.pptx as its template and Diagram1 linked
    // to the shape Dgm. The classification makes the picture need a band, and the placeholder's
    // "Crop" makes it need preparation.
    const std::string ini = "[HostApp]\nStringFile=\n[counts]\ndiagrams=1\n[Diagram1]\npath=" + dir.path().string() +
                            "/dgm.png\nwidth=1000\nheight=500\nclassification=SECRET\nlinkcount=0\n"
                            "[FormText]\nItemCount=2\n[FormItem1]\nName=SlideSelector\nValue=Form.pptx\n"
                            "[FormItem2]\nName=Dgm\nType=fiDrView\nLinkReference=Diagram1\n";
    ASSERT_TRUE(test::WriteControlFile(dir / "tmp_c.ini", ini));
    HeadlessPptxEngine engine;
    MainEnvironment env;
    env.programFolder = dir.File();
    env.executableName = L"Briefer";
    const std::wstring out = (dir / "o.pptx").wstring();
    // The command line has three parts divided by "|": the output file, the control file and the
    // templates folder.
    ASSERT_EQ(0, Main(out + L"|" + (dir / "tmp_c.ini").wstring() + L"|" + tpl.wstring(), env));
    std::string log;
    // The log is named after the control file, so "tmp_c.ini" gives "tmp_tmp_c.log" in the same
    // folder.
    for (const auto& l : test::ReadLines(dir / "tmp_tmp_c.log"))
        log += test::Body(l) + "\n";
    EXPECT_EQ(std::string::npos, log.find("Invalid Graphic")) << log;
    // The prepared picture keeps the placeholder's box (crop mode); the source image
    // would have been fitted to 400 x 200.
    Presentation deck;
    ASSERT_TRUE(deck.Open(dir / "o.pptx"));
    const Shape pic = deck.SlideAt(1).FindShape(L"Dgm");
    ASSERT_TRUE(pic) << log;
    // The height tells the two outcomes apart: a 1000 x 500 picture fitted to a width of 400 would
    // be 200 high, while the prepared one fills the 400 of the box.
    EXPECT_DOUBLE_EQ(400, pic.GetBox().height) << log;
}

// Paths the generator is given may be written with "\": the templates folder of the
// command line and the output path of the control file both name their native places.
TEST(Generator, BackslashPathsNameTheirFolders)
{
    TempDir dir("parvex_backslash");
    const auto tpl = dir / "tpl";
    std::filesystem::create_directories(tpl);
    ASSERT_TRUE(decktest::Make(tpl / "Form.pptx", R"({"slides":[{"shapes":[{"name":"txt","box":[100,50,400,100],"text":"x"}]}]})"));
    // Takes the path by value, so it works on a copy and the caller's path keeps its slashes.
    auto backslashed = [](std::string path) {
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    };
    // PPPFileName in the control file takes the place of the output named on the command line,
    // which is therefore called "unused.pptx" below.
    const std::string ini = "[HostApp]\nStringFile=\nPPPFileName=" + backslashed((dir / "o.pptx").string()) +
                            "\n[FormText]\nItemCount=2\n[FormItem1]\nName=SlideSelector\nValue=Form.pptx\n"
                            "[FormItem2]\nName=txt\nType=fiText\nValue=filled\n";
    ASSERT_TRUE(test::WriteControlFile(dir / "tmp_c.ini", ini));
    HeadlessPptxEngine engine;
    MainEnvironment env;
    // Any message box is a failure of the test. The handler answers 1 at once, so the run does not
    // wait for a user.
    env.messageBox = [](const std::wstring& text, uint32_t, const std::wstring&) {
        ADD_FAILURE() << GlobalUtil::ToUtf8(text);
        return 1;
    };
    const std::wstring cmd = (dir / "unused.pptx").wstring() + L"|" + (dir / "tmp_c.ini").wstring() + L"|" +
                             GlobalUtil::FromUtf8(backslashed(tpl.string()));
    ASSERT_EQ(0, Main(cmd, env));
    Presentation deck;
    // Opened under the native path: the deck must lie in the folder itself and not under a file
    // name that contains backslashes.
    ASSERT_TRUE(deck.Open(dir / "o.pptx"));
    ASSERT_EQ(1, deck.SlideCount());
    EXPECT_EQ(L"filled", deck.SlideAt(1).ShapeAt(1).Frame().Text());
}

TEST(ContinuationSlides, TextCarriesOnAndALowBoxStops)
{
    Fixture f;
    std::wstring text;
    for (int i = 1; i <= 30; ++i)
        text += L"Line " + std::to_wstring(i) + L" of the narrative\r";
    // Drops the last carriage return, which would otherwise add an empty paragraph and upset the
    // comparison of the joined text.
    text.pop_back();
    f.Open(R"({"slides":[{"shapes":[
      {"name":"Narr","box":[40,40,400,200],"text":"","size":18,"tags":{"MasterShape":"True"}},
      {"name":"Low","box":[40,300,400,5],"text":"","size":18},
      {"name":"ContTo","box":[40,500,100,20],"text":"continued"}]}]})");
    Slide s = f.deck.SlideAt(1);
    Shape narr = s.FindShape(L"Narr"), low = s.FindShape(L"Low");
    narr.Frame().SetText(text);
    low.Frame().SetText(L"too low");
    // A box 5 points high cannot take a line of 18-point text, so copies of the slide would not
    // help: each would again hold nothing. The treatment must stop with a log line and leave the
    // text and the slide count as they are.
    f.b.FixOverFlow(f.log, f.deck, s, low, f.progress, 0, 0, true, 1);
    EXPECT_EQ(1, f.deck.SlideCount());
    EXPECT_EQ(L"too low", f.deck.SlideAt(1).FindShape(L"Low").Frame().Text());
    EXPECT_NE(std::string::npos, All(f.Log()).find("holds no line"));
    ASSERT_TRUE(decktest::Make(f.dir / "t2.pptx", R"({"slides":[{"shapes":[{"name":"ContTo","box":[40,500,100,20],"text":"continued"}]}]})"));
    f.b.FixOverFlow(f.log, f.deck, f.deck.SlideAt(1), narr, f.progress, 0, 0, true, 1);
    ASSERT_GE(f.deck.SlideCount(), 4);
    // Every line once, in order, and each box holds its lines.
    std::wstring joined;
    for (int i = 1; i <= f.deck.SlideCount(); ++i) {
        Shape sh = f.deck.SlideAt(i).FindShape(L"Narr");
        ASSERT_TRUE(sh) << i;
        const TextFrame fr = sh.Frame();
        // The text height and both margins must fit into the 200 points of the box. The extra 0.01
        // allows for rounding.
        EXPECT_LE(fr.BoundHeight() + fr.MarginTop() + fr.MarginBottom(), 200.01) << i;
        // The break between two slides falls between paragraphs, and the carriage return there is
        // not kept on either side. It is put back here so that the joined text can equal the
        // original.
        joined += (i > 1 ? L"\r" : L"") + fr.Text();
        // The tag marks a shape whose overflow has been dealt with, and a later pass leaves such a
        // shape alone.
        EXPECT_EQ(L"Skip", FormItemInfoCls::GetShapeTag(sh, L"Skip", L"")) << i;
        EXPECT_EQ(L"", FormItemInfoCls::GetSlideTag(f.deck.SlideAt(i), L"Duplicate", L"")) << i;
    }
    EXPECT_EQ(text, joined);
    // The marker that announces a continuation has no place on the last slide, where the text
    // ends.
    EXPECT_FALSE(f.deck.SlideAt(f.deck.SlideCount()).FindShape(L"ContTo"));
    f.Save();
    // Every line lies inside its box on the page LibreOffice draws.
    const auto pdf = decktest::ToPdf(f.dir / "out.pptx", f.dir.path());
    ASSERT_FALSE(pdf.empty());
    const std::string bbox = decktest::PdfText(pdf, "-bbox");
    // Each line of the text starts with the word "Line", so finding that word finds every line
    // once, and the count of 30 below shows that none was lost.
    const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">Line</word>");
    int words = 0;
    for (auto it = std::sregex_iterator(bbox.begin(), bbox.end(), word); it != std::sregex_iterator(); ++it) {
        ++words;
        // The box reaches from 40 to 240 points on the page. One point either way is allowed for
        // differences in how the font is drawn.
        EXPECT_GE(std::stod((*it)[2]), 40 - 1);
        EXPECT_LE(std::stod((*it)[4]), 240 + 1);
    }
    EXPECT_EQ(30, words);
}

TEST(ContinuationSlides, ThirtyRowTableSplitsUnderTheLimit)
{
    Fixture f;
    std::string rows = R"(["Header","Value"])";
    for (int i = 1; i <= 30; ++i)
        rows += R"(,["r)" + std::to_string(i) + R"(","v"])";
    f.Open(R"({"slides":[{"shapes":[{"name":"T","box":[40,40,400,600],"size":10,"rowHeight":20,"rows":[)" + rows +
           "]}]}]}");
    Slide s = f.deck.SlideAt(1);
    Shape t = s.FindShape(L"T");
    // A row comes to a little over 20 points, so 11 rows fit under 230. One of them is the
    // repeated header, which leaves 10 data rows a slide and needs three slides for 30.
    const double limit = 230;
    f.b.SplitTable(f.log, f.deck, s, t, int32_t(limit));
    ASSERT_GE(f.deck.SlideCount(), 3);
    int data = 0;
    for (int i = 1; i <= f.deck.SlideCount(); ++i) {
        Shape part = f.deck.SlideAt(i).FindShape(L"T");
        ASSERT_TRUE(part) << i;
        EXPECT_LE(part.GetBox().height, limit) << i;
        EXPECT_EQ(L"Header", part.CellAt(1, 1).Text().Text()) << i;
        // The counter runs on over all slides, so the rows must appear as r1 to r30 in order,
        // without a gap or a repeat. The loop starts at row 2 because row 1 is the header on each
        // part.
        for (int r = 2; r <= part.Rows(); ++r)
            EXPECT_EQ(L"r" + std::to_wstring(++data), part.CellAt(r, 1).Text().Text()) << i;
    }
    EXPECT_EQ(30, data);
    f.Save();
}

TEST(Finishing, RemovesEmptiedSlidesAndNumbersPages)
{
    Fixture f;
    // The second slide is marked and goes: an empty text, a header and a SkipMe shape do not count
    // as content. The third is marked as well but still shows a text, so it stays. That leaves
    // four slides, and the numbering is done after the removal.
    f.Open(R"({"slides":[
      {"tags":{"AddFooter":"1"},"shapes":[{"name":"F","box":[500,500,200,30],"text":"x","size":14,"tags":{"Footer":"right"}},{"name":"Body","box":[40,40,300,40],"text":"first"}]},
      {"tags":{"Delete":"True","AddFooter":"1"},"shapes":[{"name":"E","box":[40,40,100,20],"text":""},{"name":"H","box":[40,80,100,20],"text":"head","tags":{"Header":"True"}},{"name":"SkipMe","box":[0,0,5,5],"text":"s"}]},
      {"tags":{"Delete":"True","AddFooter":"1"},"shapes":[{"name":"Shows","box":[40,40,100,20],"text":"shows"}]},
      {"tags":{"AddFooter":"1"},"shapes":[]},
      {"shapes":[]}]})");
    f.b.FinishPresentation(f.log, f.deck, f.progress);
    ASSERT_EQ(4, f.deck.SlideCount());
    EXPECT_EQ(L"Finishing PowerPoint Presentation....", f.progress.caption);
    // The box was called F and is found here under FooterRight, the name the numbering gives to a
    // page-number box.
    EXPECT_EQ(L"Page 1 of 4", f.deck.SlideAt(1).FindShape(L"FooterRight").Frame().Text());
    EXPECT_EQ(L"Page 2 of 4", f.deck.SlideAt(2).FindShape(L"FooterRight").Frame().Text());
    // This slide asks for a footer but has no box for it. The new box takes place and font size
    // from the last box seen, the one on the slide before it included.
    Shape added = f.deck.SlideAt(3).FindShape(L"FooterRight");
    ASSERT_TRUE(added) << "a box where the last one stood";
    EXPECT_DOUBLE_EQ(500, added.GetBox().left);
    EXPECT_DOUBLE_EQ(14, added.Frame().FontSize());
    // The last slide has no AddFooter tag and gets no number, though it still counts in the total
    // of 4.
    EXPECT_FALSE(f.deck.SlideAt(4).FindShape(L"FooterRight"));
    f.Save();
    const auto pdf = decktest::ToPdf(f.dir / "out.pptx", f.dir.path());
    ASSERT_FALSE(pdf.empty());
    const std::string text = decktest::PdfText(pdf);
    EXPECT_NE(std::string::npos, text.find("Page 3 of 4"));
}

TEST(Finishing, EveryEmptiedSlideLeavesOne)
{
    Fixture f;
    f.Open(R"({"slides":[{"tags":{"Delete":"True"},"shapes":[]},{"tags":{"Delete":"true"},"shapes":[]}]})");
    f.b.FinishPresentation(f.log, f.deck, f.progress);
    // Both slides are marked and empty, yet the deck must not end up without slides, so the
    // removal stops at one.
    EXPECT_EQ(1, f.deck.SlideCount());
}

// A table has no text to read: alone on a marked slide, the slide goes. A "Left" footer
// marks no box, "RIGHT" does; the page word comes from the language file.
TEST(Finishing, TextlessSlidesGoAndFooterWordsComeFromTheLanguageFile)
{
    Fixture f;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the next line hands its name over.
    std::ofstream(f.dir / "lang.ini") << "[QlmPptString]\r\n302=Folio\r\n";
    f.b.SetLangIni((f.dir / "lang.ini").wstring());
    f.Open(R"({"slides":[
      {"tags":{"Delete":"TRUE"},"shapes":[{"name":"T","box":[40,40,200,30],"rows":[["full"]]}]},
      {"tags":{"AddFooter":"1"},"shapes":[{"name":"L","box":[40,500,200,30],"text":"x","tags":{"Footer":"Left"}}]},
      {"tags":{"AddFooter":"1"},"shapes":[{"name":"R","box":[500,500,200,30],"text":"x","size":10,"tags":{"Footer":"RIGHT"}}]},
      {"tags":{"AddFooter":"1"},"shapes":[]}]})");
    f.b.FinishPresentation(f.log, f.deck, f.progress);
    // Slide 1 of the template deck is gone, so the numbers in the expectations below are one less
    // than the places in the description.
    ASSERT_EQ(3, f.deck.SlideCount());
    EXPECT_FALSE(f.deck.SlideAt(1).FindShape(L"FooterRight")) << "nothing remembered yet";
    EXPECT_EQ(L"x", f.deck.SlideAt(1).FindShape(L"L").Frame().Text());
    EXPECT_EQ(L"Folio 2 of 3", f.deck.SlideAt(2).FindShape(L"FooterRight").Frame().Text());
    Shape added = f.deck.SlideAt(3).FindShape(L"FooterRight");
    ASSERT_TRUE(added);
    EXPECT_EQ(L"Folio 3 of 3", added.Frame().Text());
    // Size 10 and width 200 belong to the box R, the one page-number box this deck had to offer.
    EXPECT_DOUBLE_EQ(10, added.Frame().FontSize());
    EXPECT_DOUBLE_EQ(200, added.GetBox().width);
    EXPECT_TRUE(f.Log().empty()) << All(f.Log());
    f.Save();
}

// A page-number box without text (a table) fails at every text statement, each logged on
// its own; its place still serves the next slide, whose new box refuses the size and font
// that could not be read.
TEST(Finishing, EachFailingStatementIsLoggedOnItsOwn)
{
    Fixture f;
    f.Open(R"({"slides":[
      {"tags":{"AddFooter":"1"},"shapes":[{"name":"T","box":[500,500,200,30],"rows":[["a"]],"tags":{"Footer":"Right"}}]},
      {"tags":{"AddFooter":"1"},"shapes":[]}]})");
    f.b.FinishPresentation(f.log, f.deck, f.progress);
    EXPECT_TRUE(f.deck.SlideAt(1).FindShape(L"FooterRight")) << "renamed all the same";
    // The box on the second slide is made although size and font of the first could not be read.
    // Its position and its text do not depend on them.
    Shape added = f.deck.SlideAt(2).FindShape(L"FooterRight");
    ASSERT_TRUE(added);
    EXPECT_DOUBLE_EQ(500, added.GetBox().left);
    EXPECT_EQ(L"Page 2 of 2", added.Frame().Text());
    // Five failures on the first slide (reading size, reading font, text, setting font, setting
    // size) and four on the second (size and font, twice) make the 9 expected. The comparison adds
    // 1 for each line that holds the prefix.
    int failures = 0;
    for (const auto& l : f.Log())
        failures += l.find("FormItemInfoCls::FinishPresentation - ") != std::string::npos;
    // Slide 1: reading size and font, the text, setting font and size; slide 2: size and
    // font of the new box, then again after its text.
    EXPECT_EQ(9, failures) << All(f.Log());
    f.Save();
}

// The program end to end: a form slide with a diagram and a linked photo, photo and
// video slides linked back, a narrative continued, pages numbered.
TEST(ParvexDeck, BriefingEndToEnd)
{
    TempDir dir("parvex_deck");
    const auto tpl = dir / "tpl";
    std::filesystem::create_directories(tpl);
    Pictures(dir.path(), "dgm.png:1000:500 p1.jpg:160:120 p2.jpg:160:120");
    // Bytes that are no real video. The file just has to exist and be copied into the package; it
    // is not played.
    std::ofstream(dir / "clip.mp4", std::ios::binary) << std::string(200, 'v');
    std::string narrative;
    for (int i = 1; i <= 25; ++i)
        narrative += "Narrative line " + std::to_string(i) + "<br />";
    ASSERT_TRUE(decktest::Make(tpl / "Form.pptx", R"({"slides":[{"tags":{"AddFooter":"1"},"shapes":[
      {"name":"Title","ph":{"type":"title"},"text":"Case"},
      {"name":"Narr","box":[40,110,300,200],"text":"","size":16,"tags":{"MasterShape":"True"}},
      {"name":"Dgm","box":[360,110,320,240]},
      {"name":"Evid","box":[360,360,120,90]},
      {"name":"T1","box":[40,330,300,40],"rows":[["Item","Count"],["",""]],"size":10},
      {"name":"SkipMe","box":[560,500,140,24],"text":"p","size":12,"tags":{"Footer":"Right"}}]}]})"));
    // One description serves as photo and as video template, so both hold a placeholder for each
    // kind as well as the return buttons. Stray has no data and must go.
    const std::string media = R"({"slides":[{"shapes":[
      {"name":"PhotoImage","box":[60,60,400,300]},{"name":"Video","box":[60,60,400,300]},
      {"name":"PhotoNumber","box":[60,20,200,30],"text":"n"},
      {"name":"Descr","box":[60,380,400,40],"text":"d"},
      {"name":"Stray","box":[60,430,400,40],"text":"gone"},
      {"name":"ReturnToDiagram","box":[500,60,180,30],"text":"back"},
      {"name":"ReturnBtn2","box":[500,100,180,30],"text":"back 2"}]}]})";
    ASSERT_TRUE(decktest::Make(tpl / "Photo.pptx", media));
    ASSERT_TRUE(decktest::Make(tpl / "Video.pptx", media));
    const std::string d = dir.path().string();
    // The links of the diagram name the media by GUID, the first a photo and the second a video.
    // Photo2 gives its template as "..\Photo.ppt", which must lead to Photo.pptx in the templates
    // folder.
    const std::string ini = "[HostApp]\nStringFile=\n[counts]\ndiagrams=1\nphotos=2\nvideos=1\n"
                            "[Diagram1]\npath=" + d + "/dgm.png\nwidth=1000\nheight=500\nlinkcount=2\n"
                            "link1=GUID-P1,100,100,300,300\nlink2=GUID-V1,500,100,700,300\n"
                            "[Photo1]\nwidth=160\nheight=120\npath=" + d + "/p1.jpg\nguid=GUID-P1\nItemCount=2\n"
                            "MetaItem1=SlideSelector\nText1=Photo.pptx\nType1=fiText\n"
                            "MetaItem2=Descr\nText2=Photo one\nType2=fiText\n"
                            "[Photo2]\nwidth=160\nheight=120\npath=" + d + "/p2.jpg\nguid=GUID-P2\nItemCount=1\n"
                            "MetaItem1=SlideSelector\nText1=..\\Photo.ppt\nType1=fiText\n"
                            "[Video1]\npath=" + d + "/clip.mp4\nguid=GUID-V1\nItemCount=1\n"
                            "MetaItem1=SlideSelector\nText1=Video.pptx\nType1=fiText\n"
                            "[FormText]\nItemCount=7\n[FormItem1]\nName=SlideSelector\nValue=Form.pptx\n"
                            "[FormItem2]\nName=Narr\nType=fiText\nValue=" + narrative + "\n"
                            "[FormItem3]\nName=Dgm\nType=fiDrView\nLinkReference=Diagram1\n"
                            "[FormItem4]\nName=Evid\nType=fiEvidLink\nLinkReference=Photo2\n"
                            "[FormItem5]\nName=c1\nType=fiText\nTableName=T1\nRow=1\nColumn=1\nValue=Bags\n"
                            "[FormItem6]\nName=c2\nType=fiText\nTableName=T1\nRow=1\nColumn=2\nValue=3\n"
                            "[FormItem7]\nName=Title\nType=fiText\nValue=Case 2026-17\n";
    ASSERT_TRUE(test::WriteControlFile(dir / "tmp_c.ini", ini));
    int status = 0;
    // Runs the built program as a process of its own. The argument stands in single quotes because
    // the "|" between its parts would otherwise be a pipe to the shell.
    const std::string out = decktest::Run((std::string("PARVEX_HEADLESS=1 ") + VISTREL_BINARY_DIR + "/bin/Parvex '") +
                                              (dir / "o.pptx").string() + "|" + (dir / "tmp_c.ini").string() + "|" +
                                              tpl.string() + "' 2>&1",
                                          &status);
    std::string log;
    for (const auto& l : test::ReadLines(dir / "tmp_tmp_c.log"))
        log += test::Body(l) + "\n";
    // The status is the one a shell command returns, so the exit code has to be taken out of it.
    // Output and log are shown on failure, as there is nothing else to explain it.
    ASSERT_EQ(0, WEXITSTATUS(status)) << out << log;
    const auto lines = Check(dir / "o.pptx");
    ASSERT_TRUE(Errors(lines).empty()) << All(lines) << log;
    const auto slides = Starting(lines, "slide ");
    ASSERT_GE(slides.size(), 5u) << All(lines);
    const size_t n = slides.size();
    // The last three: photo 1, photo 2, the video.
    EXPECT_NE(std::string::npos, slides[n - 3].find("name=GUID-P1"));
    EXPECT_NE(std::string::npos, slides[n - 2].find("name=GUID-P2"));
    EXPECT_NE(std::string::npos, slides[n - 1].find("name=GUID-V1"));
    // With n slides in all, the media slides have the numbers n - 2, n - 1 and n. How many come
    // before them depends on how far the narrative runs on.
    const std::string p1 = std::to_string(n - 2), p2 = std::to_string(n - 1), v1 = std::to_string(n);
    // Hotspots on the form slide jump to the photo and video slides; the linked photo too.
    const auto first = Starting(lines, "shape 1 ");
    int toP1 = 0, toP2 = 0, toV1 = 0;
    for (const auto& l : first) {
        // The blank after the number keeps "link=1 " from also matching a link to slide 12.
        toP1 += l.find("link=" + p1 + " ") != std::string::npos;
        toP2 += l.find("link=" + p2 + " ") != std::string::npos;
        toV1 += l.find("link=" + v1 + " ") != std::string::npos;
    }
    EXPECT_EQ(1, toP1) << All(first);
    EXPECT_EQ(1, toP2) << All(first);
    EXPECT_EQ(1, toV1) << All(first);
    // Each media slide keeps one button, back to slide 1, reading "Return to slide  1".
    for (const auto& k : {p1, p2, v1}) {
        const auto shapes = Starting(lines, "shape " + k + " ");
        // The buttons point back to slide 1, where the hotspots are. The second button was not
        // needed, since one link leads to each media slide, and so it is removed.
        EXPECT_NE(std::string::npos, All(shapes).find("link=1 ")) << All(shapes);
        EXPECT_NE(std::string::npos, All(shapes).find("text=Return to slide  1")) << All(shapes);
        EXPECT_EQ(std::string::npos, All(shapes).find("ReturnBtn2")) << All(shapes);
        EXPECT_EQ(std::string::npos, All(shapes).find("text=gone")) << All(shapes);
    }
    EXPECT_NE(std::string::npos, All(Starting(lines, "shape " + p1 + " ")).find("text=Photo one"));
    EXPECT_NE(std::string::npos, All(Starting(lines, "shape " + v1 + " ")).find("pic-video"));
    EXPECT_NE(std::string::npos, Line(lines, "timing " + v1).find("targets="));
    // The table's data row as the checker prints it: cells divided by "|", rows by "//".
    EXPECT_NE(std::string::npos, All(first).find("// Bags|3"));
    // The placeholders ask for no preparation: removing the prepared file fails and is logged.
    EXPECT_NE(std::string::npos, log.find("AddPhotoToSlide - 53 (Parvex) File not found " + d + "/1p1.jpg")) << log;
    // The narrative goes on over the copies; pages count the form slides.
    const std::string pages = std::to_string(n - 3);
    EXPECT_NE(std::string::npos, All(first).find("text=Page 1 of " + pages)) << All(first);
    const auto pdf = decktest::ToPdf(dir / "o.pptx", dir.path());
    ASSERT_FALSE(pdf.empty());
    const std::string text = decktest::PdfText(pdf);
    EXPECT_NE(std::string::npos, text.find("Narrative line 25"));
    EXPECT_NE(std::string::npos, text.find("Page " + pages + " of " + pages));
}

TEST(ReturnLinks, HotspotsRelinkAndButtonsFillInOrder)
{
    Fixture f;
    // The six return buttons in the order in which they are filled. Two slides use the same set,
    // one to be filled and one to be found full.
    const std::string buttons = R"({"name":"ReturnToDiagram","box":[0,0,50,20],"text":"b"},{"name":"ReturnBtn2","box":[0,30,50,20],"text":"b"},{"name":"ReturnBtn3","box":[0,60,50,20],"text":"b"},{"name":"ReturnBtn4","box":[0,90,50,20],"text":"b"},{"name":"ReturnBtn5","box":[0,120,50,20],"text":"b"},{"name":"ReturnBtn6","box":[0,150,50,20],"text":"b"})";
    f.Open(R"({"slides":[
      {"name":"D1","shapes":[{"name":"h1","box":[0,0,9,9]},{"name":"h2","box":[0,0,9,9]},{"name":"h3","box":[0,0,9,9]}]},
      {"name":"D2","shapes":[{"name":"h4","box":[0,0,9,9]}]},
      {"name":"P","shapes":[)" + buttons + R"(]},
      {"name":"Full","shapes":[)" + buttons + R"(]}]})");
    // Until SetReturnLinks runs, a hotspot holds the bare name of the slide it wants to reach.
    // This sets up that state.
    auto link = [&](int slide, const wchar_t* shape, const wchar_t* sub) {
        f.deck.SlideAt(slide).FindShape(shape).SetSubAddress(sub);
    };
    link(1, L"h1", L"P");
    link(1, L"h2", L"Q");
    link(1, L"h3", L"P");
    link(2, L"h4", L"P");
    // An entry holds the number of hotspots, the name of their slide and the names of the hotspot
    // shapes.
    f.b.DiagramLinks().push_back({L"3", L"D1", L"h1", L"h2", L"h3"});
    f.b.DiagramLinks().push_back({L"2", L"D2", L"h4"});  // fewer names than its count
    // The result says whether a button was filled for the given slide. On false the caller may
    // drop the buttons.
    EXPECT_FALSE(f.b.SetReturnLinks(f.log, f.deck, 4)) << "no hotspot names Full";
    EXPECT_TRUE(f.b.SetReturnLinks(f.log, f.deck, 3));
    Slide p = f.deck.SlideAt(3);
    // A link to a slide is written with the slide's ID, which starts at 256 for the first slide:
    // D1 is 256 and D2 is 257.
    const std::wstring d1 = L" 256,000,No Title", d2 = L" 257,000,No Title";
    // Entries are worked through from the last to the first, so D2 gets the first button. D1
    // follows with h1 and h3 in the next two. Its h2 leads to Q and is passed over, which is why
    // the fourth button stays empty.
    EXPECT_EQ(d2, p.FindShape(L"ReturnToDiagram").SubAddress()) << "the diagram entered last";
    EXPECT_EQ(L"Return to slide  2", p.FindShape(L"ReturnToDiagram").Frame().Text());
    EXPECT_EQ(d1, p.FindShape(L"ReturnBtn2").SubAddress());
    EXPECT_EQ(d1, p.FindShape(L"ReturnBtn3").SubAddress());
    EXPECT_EQ(L"Return to slide  1", p.FindShape(L"ReturnBtn3").Frame().Text());
    EXPECT_EQ(L"", p.FindShape(L"ReturnBtn4").SubAddress());
    // The hotspot's bare name "P" has been replaced by the address of the slide itself, the third,
    // with ID 258.
    EXPECT_EQ(L" 258,000,No Title", f.deck.SlideAt(1).FindShape(L"h1").SubAddress());
    EXPECT_EQ(L"Q", f.deck.SlideAt(1).FindShape(L"h2").SubAddress());
    // With every button taken the hotspot is still relinked.
    Slide full = f.deck.SlideAt(4);
    // A button whose address is not empty counts as taken, whatever the address is.
    for (const wchar_t* b : {L"ReturnToDiagram", L"ReturnBtn2", L"ReturnBtn3", L"ReturnBtn4", L"ReturnBtn5", L"ReturnBtn6"})
        full.FindShape(b).SetSubAddress(L"1");
    link(1, L"h2", L"Full");
    // False because no button was free, yet the hotspot now leads to slide 4 with ID 259. The two
    // effects are separate, so the result must not be read as "nothing changed".
    EXPECT_FALSE(f.b.SetReturnLinks(f.log, f.deck, 4));
    EXPECT_EQ(L" 259,000,No Title", f.deck.SlideAt(1).FindShape(L"h2").SubAddress());
    const auto lines = f.Save();
    EXPECT_NE(std::string::npos, Line(lines, "name=h1 ").find("link=3"));
    EXPECT_NE(std::string::npos, Line(lines, "shape 3 sp id=2 name=ReturnToDiagram").find("link=2"));
}

// A return button the new slide lacks is logged and passed over; the next free one is used.
TEST(ReturnLinks, MissingButtonsAreLogged)
{
    Fixture f;
    f.Open(R"({"slides":[
      {"name":"D","shapes":[{"name":"h","box":[0,0,9,9]}]},
      {"name":"P","shapes":[{"name":"ReturnBtn3","box":[0,0,50,20],"text":"b"}]}]})");
    f.deck.SlideAt(1).FindShape(L"h").SetSubAddress(L"P");
    f.b.DiagramLinks().push_back({L"1", L"D", L"h"});
    EXPECT_TRUE(f.b.SetReturnLinks(f.log, f.deck, 2));
    // The search for a button goes by name in a fixed order, so the two missing names are tried
    // and logged before this one is found.
    EXPECT_EQ(L" 256,000,No Title", f.deck.SlideAt(2).FindShape(L"ReturnBtn3").SubAddress());
    const std::string log = All(f.Log());
    for (const char* name : {"ReturnToDiagram", "ReturnBtn2"})
        EXPECT_NE(std::string::npos, log.find(std::string("(Shapes) Item ") + name + " not found in the Shapes collection."))
            << name << "\n" << log;
    // Once a free button is found, the later names are not tried.
    EXPECT_EQ(std::string::npos, log.find("Item ReturnBtn4")) << log;
    EXPECT_EQ(std::string::npos, log.find("Error Line")) << "number (source) description and system error only\n" << log;
}

// A link count that is no number is raised while no slide has been looked up; after the
// first look-up it is logged and the entry keeps the count read before it.
TEST(ReturnLinks, ABadCountIsRaisedOnlyBeforeTheFirstSlideLookUp)
{
    Fixture f;
    f.Open(R"({"slides":[
      {"name":"D","shapes":[{"name":"h","box":[0,0,9,9]},{"name":"k","box":[0,0,9,9]}]},
      {"name":"P","shapes":[{"name":"ReturnToDiagram","box":[0,0,50,20],"text":"b"},{"name":"ReturnBtn2","box":[0,30,50,20],"text":"b"}]}]})");
    f.deck.SlideAt(1).FindShape(L"h").SetSubAddress(L"P");
    f.deck.SlideAt(1).FindShape(L"k").SetSubAddress(L"P");
    f.b.DiagramLinks().push_back({L"x", L"D", L"h", L"k"});
    f.b.DiagramLinks().push_back({L"1", L"D", L"h"});
    // The second entry is handled first: its count of 1 is read and slide D looked up. The count
    // "x" of the first entry then fails after a look-up, is logged, and the 1 remains in force.
    EXPECT_TRUE(f.b.SetReturnLinks(f.log, f.deck, 2));
    EXPECT_EQ(L" 257,000,No Title", f.deck.SlideAt(1).FindShape(L"h").SubAddress());
    // The kept count of 1 covers h alone, so k is not reached and still holds the bare name.
    EXPECT_EQ(L"P", f.deck.SlideAt(1).FindShape(L"k").SubAddress()) << "one hotspot, as the count before";
    // When the first entry is handled, h already has its new address and no longer names P. It
    // therefore does not use up a second button.
    EXPECT_EQ(L"", f.deck.SlideAt(2).FindShape(L"ReturnBtn2").SubAddress());
    EXPECT_NE(std::string::npos, All(f.Log()).find("13 (Parvex) Type mismatch")) << All(f.Log());

    Fixture g;
    g.Open(R"({"slides":[{"name":"D","shapes":[]},{"name":"P","shapes":[]}]})");
    g.b.DiagramLinks().push_back({L"1", L"D"});
    // This entry is the last and so the first to be read. Its bad count comes before any slide
    // look-up, and the failure goes out to the caller.
    g.b.DiagramLinks().push_back({L"many", L"D"});
    EXPECT_THROW(g.b.SetReturnLinks(g.log, g.deck, 2), std::exception);
}

// A button that takes the link but not the text (a table named ReturnToDiagram) is made:
// the failure is logged and the result is true, so the caller keeps the button.
TEST(ReturnLinks, AFailedButtonStillCountsAsMade)
{
    Fixture f;
    f.Open(R"({"slides":[
      {"name":"D","shapes":[{"name":"h","box":[0,0,9,9]}]},
      {"name":"P","shapes":[{"name":"ReturnToDiagram","box":[0,0,50,20],"rows":[["b"]]}]}]})");
    f.deck.SlideAt(1).FindShape(L"h").SetSubAddress(L"P");
    f.b.DiagramLinks().push_back({L"1", L"D", L"h"});
    EXPECT_TRUE(f.b.SetReturnLinks(f.log, f.deck, 2));
    // The link can be set on a table, so it is in place before the text fails. The hotspot on the
    // other side is relinked as well.
    EXPECT_EQ(L" 256,000,No Title", f.deck.SlideAt(2).FindShape(L"ReturnToDiagram").SubAddress());
    EXPECT_EQ(L" 257,000,No Title", f.deck.SlideAt(1).FindShape(L"h").SubAddress());
    const auto lines = f.Log();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("[] 5 (Parvex) shape has no text frame 0", lines.back()) << All(lines);
}

// A photo or video template that is found under neither name is reported under the
// name it was sought again with.
// Each picture of the saved deck's slides in tree order: name, outline weight and colour,
// and the pixel size of its image.
std::vector<std::string> PictureLines(const std::filesystem::path& deck)
{
    // Reads the package directly, as the outline and the pixel size of a placed image are not part
    // of the checker's lines. A missing weight or colour is printed as "-". The image is found
    // through the slide's relations, whose attributes may stand in either order, hence the two
    // searches. Slides are sorted by name as text, so slide10 would come before slide2.
    const std::string script =
        "import sys, re, io, zipfile\nfrom PIL import Image\nz = zipfile.ZipFile(sys.argv[1])\n"
        "for n in sorted(x for x in z.namelist() if re.match(r'ppt/slides/slide\\d+\\.xml$', x)):\n"
        "  rels = z.read(n.replace('slides/', 'slides/_rels/') + '.rels').decode()\n"
        "  for pic in re.findall(r'<p:pic>.*?</p:pic>', z.read(n).decode(), re.S):\n"
        "    name = re.search(r'<p:cNvPr [^>]*name=\"([^\"]*)\"', pic).group(1)\n"
        "    ln = re.search(r'<a:ln\\b([^>]*)>', pic)\n"
        "    w = re.search(r'w=\"(-?\\d+)\"', ln.group(1)) if ln else None\n"
        "    c = re.search(r'<a:ln\\b[^>]*[^/]>(?:(?!</a:ln>).)*srgbClr val=\"(\\w+)\"', pic, re.S)\n"
        "    col = c.group(1) if c else '-'\n"
        "    rid = re.search(r'r:embed=\"(\\w+)\"', pic).group(1)\n"
        "    target = re.search(r'Id=\"' + rid + r'\"[^>]*Target=\"\\.\\./media/([^\"]+)\"', rels) or "
        "re.search(r'Target=\"\\.\\./media/([^\"]+)\"[^>]*Id=\"' + rid + '\"', rels)\n"
        "    size = Image.open(io.BytesIO(z.read('ppt/media/' + target.group(1)))).size\n"
        "    print(name, w.group(1) if w else '-', col, '%dx%d' % size)\n";
    // The script goes into a file and not onto the command line, which spares it from shell
    // quoting. The temporary stream is closed before the file is run.
    std::ofstream(deck.string() + ".py") << script;
    // Error output is joined to the normal output, so a script that fails shows its message in the
    // lines compared.
    const std::string out = decktest::Run("/usr/bin/python3 " + decktest::Quote(deck.string() + ".py") + " " +
                                          decktest::Quote(deck.string()) + " 2>&1");
    std::filesystem::remove(deck.string() + ".py");
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// A photograph placed in its placeholder: outline from the tags, z-order, the link that
// leads to its slide, and the crop request's size.
TEST(PhotoPlacement, OutlineOrderLinkAndCrop)
{
    Fixture f;
    Pictures(f.dir.path(), "p.png:640:480");
    f.Photo640x480();
    // The tags cover an outline colour alone, a colour part above 255 with a width and z-order, a
    // width that is no usable number and a negative colour part. E on the second slide has no
    // outline tags and asks for cropping.
    f.Open(R"({"slides":[{"shapes":[
      {"name":"Back","box":[0,0,50,50],"text":"b"},
      {"name":"A","box":[10,10,80,60],"tags":{"LineColor":"255,0,0"}},
      {"name":"B","box":[100,10,80,60],"tags":{"LineColor":"300,0,0","LineWidth":"2.5pt","ZOrder":"0"}},
      {"name":"C","box":[200,10,80,60],"tags":{"LineColor":"0,0,0","LineWidth":"nan"}},
      {"name":"D","box":[300,10,80,60],"tags":{"LineColor":"-1,0,0","Group":"g7"}}]},
      {"shapes":[{"name":"E","box":[10,10,400,200],"text":"Crop"}]}]})");
    Slide s = f.deck.SlideAt(1);
    std::map<std::string, std::string> names;
    for (const char* ph : {"A", "B", "C", "D"}) {
        Shape shape = s.FindShape(SlideText::W(ph));
        // The handle is passed by reference and afterwards stands for the new picture, so its name
        // can be read from it. The picture is named after its shape ID. With false as last
        // argument no link to the photo's slide is set.
        ASSERT_TRUE(f.b.AddPhotoToSlide(f.log, s, shape, 1, false)) << ph;
        names[ph] = SlideText::U8(shape.Name());
        EXPECT_EQ(std::to_string(shape.Id()), names[ph]);
    }
    EXPECT_EQ(L"g7", FormItemInfoCls::GetShapeTag(s.FindShape(SlideText::W(names["D"])), L"Group", L""));
    Slide linked = f.deck.SlideAt(2);
    Shape e = linked.FindShape(L"E");
    // The SlideName tag is taken from the current template without its extension, so this gives
    // "Summary".
    f.log.CurrentTemplate = "Summary.pptx";
    // True asks for a linked photo: the slide gets a name made from its ID, the picture gets the
    // photo's GUID as address, and the pair is entered in the link list for SetReturnLinks to
    // resolve later.
    ASSERT_TRUE(f.b.AddPhotoToSlide(f.log, linked, e, 1, true));
    EXPECT_EQ(L"Summary", FormItemInfoCls::GetSlideTag(linked, L"SlideName", L""));
    EXPECT_EQ(L"LinkSlide" + std::to_wstring(linked.SlideID()), linked.Name());
    EXPECT_EQ(L"G1", e.SubAddress());
    EXPECT_EQ((Record{L"1", linked.Name(), e.Name()}), f.b.DiagramLinks().back());
    f.Save();
    const auto pictures = PictureLines(f.dir / "out.pptx");
    // Tree order: no ZOrder tag sends to the back, 0 brings to the front. The outline is the
    // colour number as given (300 is 0x00012C), 0.75 pt by default, the leading number of
    // LineWidth otherwise; a number that names no colour is refused and the weight is still
    // set.
    const std::vector<std::string> want = {
        names["D"] + " 9525 - 640x480",         names["C"] + " 0 000000 640x480",
        names["A"] + " 9525 FF0000 640x480", names["B"] + " 31750 2C0100 640x480",
        SlideText::U8(e.Name()) + " - - 800x400"};
    // Weights are in units of 12700 to the point: 0.75 pt is 9525 and 2.5 pt is 31750. The red
    // part 300 runs over into green, 300 = 1 x 256 + 44, which gives 2C0100. D was placed last and
    // sent to the back, so it comes first. E is prepared at two pixels to the point, 400 x 200
    // becoming 800 x 400.
    EXPECT_EQ(want, pictures) << All(pictures);
    EXPECT_NE(std::string::npos, All(f.Log()).find("AddPhotoToSlide - 5 (Parvex) Invalid procedure call")) << All(f.Log());
    EXPECT_FALSE(std::filesystem::exists(f.dir / "1p.png")) << "the prepared copy is removed";
}

// Before the picture is added the placement has no error handling: a placeholder with no
// text to read fails untouched, and a crop box without height, or one so narrow that the
// cut leaves no width, divides by zero after the placeholder is gone.
TEST(PhotoPlacement, PlaceholdersWithoutTextOrCropAreaFail)
{
    struct Case {
        const char* name;
        int number;  // the failure's number; 0 for any
        bool placeholderStays;
    };
    // Table and Pic have no text to read, and the call fails before it has changed anything. The
    // other three ask for cropping and fail in the division, by which time the placeholder has
    // already been removed.
    const Case cases[] = {{"Table", 0, true},   {"Pic", 0, true},     {"Flat", 11, false},
                          {"Thin", 11, false},  {"Sliver", 11, false}};
    for (const Case& c : cases) {
        Fixture f;
        Pictures(f.dir.path(), "p.png:640:480");
        f.Photo640x480();
        f.Open(R"({"slides":[{"shapes":[
          {"name":"Back","box":[0,0,50,50],"text":"b"},
          {"name":"Table","box":[10,10,200,40],"rows":[["a","b"]]},
          {"name":"Flat","box":[10,10,400,0],"text":"Crop"},
          {"name":"Thin","box":[10,10,0,200],"text":"Crop"},
          {"name":"Sliver","box":[10,10,1,2000],"text":"Resize"}]}]})");
        Slide s = f.deck.SlideAt(1);
        // Made after the deck is opened, so that the slide has a real picture shape to serve as
        // placeholder.
        s.AddPicture(f.dir / "p.png", Box{300, 10, 80, 60}).SetName(L"Pic");
        const int before = s.ShapeCount();
        Shape ph = s.FindShape(SlideText::W(c.name));
        ASSERT_TRUE(ph) << c.name;
        // Starts at a value that stands for "nothing was thrown". A VbError then puts in its own
        // number and any other exception 0, so the three outcomes can be told apart below.
        int number = -1;
        try {
            f.b.AddPhotoToSlide(f.log, s, ph, 1, false);
        } catch (const VbError& e) {
            number = e.number;
        } catch (const std::exception&) {
            number = 0;
        }
        if (c.number != 0)
            EXPECT_EQ(c.number, number) << c.name;
        else
            EXPECT_NE(-1, number) << c.name;
        EXPECT_EQ(c.placeholderStays, bool(s.FindShape(SlideText::W(c.name)))) << c.name;
        // Counting the shapes shows that no half-finished picture was left behind: the slide has
        // lost the placeholder at most.
        EXPECT_EQ(c.placeholderStays ? before : before - 1, s.ShapeCount()) << c.name << ": nothing was placed";
        EXPECT_FALSE(std::filesystem::exists(f.dir / "1p.png")) << c.name;
    }
}

// A z-order command the object model does not know fails its step, which is logged; the
// picture is still placed, named and linked.
TEST(PhotoPlacement, UnknownZOrderCommandIsLogged)
{
    Fixture f;
    Pictures(f.dir.path(), "p.png:640:480");
    f.Photo640x480();
    f.Open(R"({"slides":[{"shapes":[{"name":"Back","box":[0,0,50,50],"text":"b"},
      {"name":"A","box":[10,10,80,60],"tags":{"ZOrder":"7","Group":"g"}}]}]})");
    Slide s = f.deck.SlideAt(1);
    Shape ph = s.FindShape(L"A");
    // The result is still true: an unknown command costs the picture its place in the order and
    // nothing more.
    ASSERT_TRUE(f.b.AddPhotoToSlide(f.log, s, ph, 1, false));
    EXPECT_EQ(std::to_wstring(ph.Id()), ph.Name());
    EXPECT_EQ(L"g", FormItemInfoCls::GetShapeTag(ph, L"Group", L""));
    // Without a ZOrder tag the picture would be sent to the back, to place 1. Place 2 shows that
    // the failed command did not fall back to that.
    EXPECT_EQ(ph.Id(), s.ShapeAt(2).Id()) << "the picture stays where it was added";
    EXPECT_NE(std::string::npos, Line(f.Log(), "AddPhotoToSlide - ").find("out of range")) << All(f.Log());
}

// Only a prepared copy the placement itself asked for is removed: a file that merely bears
// the prepared copy's name beside the photo stays.
TEST(PhotoPlacement, AFileNamedLikeThePreparedCopyStays)
{
    Fixture f;
    Pictures(f.dir.path(), "p.png:640:480");
    // The prepared copy of photo 1 is called "1" plus the file name. This file has that name
    // already, before any placement.
    std::filesystem::copy_file(f.dir / "p.png", f.dir / "1p.png");
    f.Photo640x480();
    f.Open(R"({"slides":[{"shapes":[{"name":"Back","box":[0,0,50,50],"text":"b"},
      {"name":"A","box":[10,10,80,60]},{"name":"B","box":[100,10,80,60]}]}]})");
    Slide s = f.deck.SlideAt(1);
    Shape ph = s.FindShape(L"A");
    // The placeholder has no text and asks for no preparation, so the file that bears the prepared
    // name cannot come from this call.
    ASSERT_TRUE(f.b.AddPhotoToSlide(f.log, s, ph, 1, false));
    EXPECT_TRUE(std::filesystem::exists(f.dir / "1p.png")) << "a file the placement did not write";
    EXPECT_EQ(std::string::npos, All(f.Log()).find("File not found")) << All(f.Log());
    // With the file out of the way, the same kind of placement logs "File not found". Together the
    // two halves show that the file's presence alone decides whether that line is written.
    std::filesystem::remove(f.dir / "1p.png");
    Shape again = s.FindShape(L"B");
    ASSERT_TRUE(f.b.AddPhotoToSlide(f.log, s, again, 1, false));
    EXPECT_NE(std::string::npos, All(f.Log()).find("AddPhotoToSlide - 53 (Parvex) File not found")) << All(f.Log());
}

// The band of a photograph: its colour from the placeholder's tag for the classification,
// else from the tag for the cardinal classification (a band without text, remembered per
// photograph), else from what was remembered; stamp texts that name form items show their
// values. What reaches the image preparation is read from its request.
TEST(PhotoPlacement, BandColourTextAndRememberedCardinalColour)
{
    struct Recorder : IImagePreparation {
        // A pointer to the test's own list, because the builder owns the recorder and may destroy
        // it while the test still needs the requests.
        std::vector<std::string>* requests;
        explicit Recorder(std::vector<std::string>* r) : requests(r) {}
        int32_t ProcessImages(std::string& request) override
        {
            requests->push_back(request);
            return 1;  // nothing written: the source picture is placed
        }
    };
    std::vector<std::string> requests;
    InstallImagePreparation([&] { return std::make_unique<Recorder>(&requests); });
    // Puts the real image library back however the test ends. It is declared after the request
    // list and so destroyed before it, which means the installed factory is gone before the list
    // it refers to.
    struct Restore {
        ~Restore() { InstallImagePreparation(MakeOstrimLibrary); }
    } restore;
    Fixture f;
    Pictures(f.dir.path(), "p.png:640:480");
    f.b.SetPhotoItemClass(L"SECRET");
    f.Photo640x480();
    f.Item(1, L"CardinalDirectionsSecurityClassification", L"NORTH", L"fiText");
    f.Item(1, L"Unit", L"Unit 7", L"fiText");
    f.Open(R"({"slides":[{"shapes":[{"name":"Back","box":[0,0,50,50],"text":"b"},
      {"name":"Own","box":[10,10,80,60],"text":"Resize",
       "tags":{"FrameColorSECRET":"255,0,0","StampTxtLeft":"Unit","StampTxtRight":"Copy 2"}},
      {"name":"Cardinal","box":[100,10,80,60],"text":"Resize","tags":{"CardinalFrameColorNORTH":"0,0,255"}},
      {"name":"Later","box":[200,10,80,60],"text":"Resize"}]}]})");
    Slide s = f.deck.SlideAt(1);
    // The order matters. Own uses its tag for SECRET, Cardinal uses the tag for NORTH and causes
    // that colour to be remembered, and Later has no tags and depends on what Cardinal left.
    for (const wchar_t* name : {L"Own", L"Cardinal", L"Later"}) {
        Shape ph = s.FindShape(name);
        ASSERT_TRUE(f.b.AddPhotoToSlide(f.log, s, ph, 1, false)) << SlideText::U8(name);
    }
    ASSERT_EQ(3u, requests.size());
    // Reduces a request to the top band as colour, size in percent and text. If there is none, the
    // whole request is returned, so that a failure shows what was sent.
    auto top = [](const std::string& r) {
        std::smatch m;
        const std::regex frame("<Frame><Location>Top</Location>.*?<BkgndColor>(.*?)</BkgndColor>.*?<SizePct>(.*?)"
                               "</SizePct>.*?<Text>(.*?)</Text>");
        return std::regex_search(r, m, frame) ? m[1].str() + "|" + m[2].str() + "|" + m[3].str() : "no band: " + r;
    };
    // The left stamp "Unit" is the name of a form item and is replaced by its value "Unit 7".
    // "Copy 2" names no item and is used as it stands. The classification goes between them.
    EXPECT_EQ("255,0,0|4|Unit 7  SECRET  Copy 2", top(requests[0]));
    EXPECT_EQ("0,0,255|4|", top(requests[1]));
    // The band takes the remembered colour and, unlike the one before it, shows the classification
    // NORTH as its text.
    EXPECT_EQ("0,0,255|4|NORTH", top(requests[2]));
    const auto& remembered = f.b.FrameColors();
    // The list has one entry from the start, so the new one is at index 1: the photo's GUID, the
    // classification and the colour.
    ASSERT_EQ(2u, remembered.size());
    EXPECT_EQ((Record{L"G1", L"NORTH", L"0,0,255"}), remembered[1]);
}

TEST(MediaSlides, MissingTemplateIsReportedUnderTheRetriedName)
{
    for (const bool video : {false, true}) {
        Fixture f;
        if (video) {
            f.b.SetVideoItemID(L"Video1");
            f.b.SetVideoItemGuid(L"G");
            f.b.SetVideoItemCount(1);
            f.b.SetVideoMetaItems(1, L"SlideSelector");
            f.b.SetVideoItemText(1, L"Gone.pptx");
            f.b.SetVideoItemLabel(1, L"");
            f.b.SetVideoItemType(1, L"fiText");
            f.b.SaveVideoItem();
            // A missing template is logged and passed over, and the pass as a whole still
            // succeeds.
            EXPECT_TRUE(f.b.AddVideosToPPP(f.log, f.deck, f.progress, 0));
        } else {
            f.b.SetPhotoItemID(L"Photo1");
            f.b.SetPhotoItemGuid(L"G");
            f.b.SetPhotoItemCount(1);
            f.b.SetPhotoMetaItems(1, L"SlideSelector");
            f.b.SetPhotoItemText(1, L"Gone.pptx");
            f.b.SetPhotoItemLabel(1, L"");
            f.b.SetPhotoItemType(1, L"fiText");
            f.b.SavePhotoItem();
            EXPECT_TRUE(f.b.AddPhotosToPPP(f.log, f.deck, f.progress, 0));
        }
        // The name sought the second time is the given one with an "x" added, the step that turns
        // ".ppt" into ".pptx". A name that already ends in ".pptx" thus appears with two.
        const std::string want = "0 (Parvex) Could not find template (" + f.dir.path().string() +
                                 "/Gone.pptxx) to add to presentation.";
        EXPECT_NE(std::string::npos, All(f.Log()).find(want)) << video << "\n" << All(f.Log());
    }
}

// Two records with one GUID: the second slide keeps its template name, the refusal is the
// step's failure line and the slide is still built.
TEST(MediaSlides, TakenSlideNameIsLoggedAsAFailedStep)
{
    for (const bool video : {false, true}) {
        Fixture f;
        ASSERT_TRUE(decktest::Make(f.dir / "M.pptx", R"({"slides":[{"shapes":[
          {"name":"Stray","box":[20,20,100,30],"text":"s"}]}]})"));
        // Both records use the GUID "G". A slide is named after the GUID of its record and names
        // are unique in a deck, so the second naming has to fail.
        for (int n = 0; n < 2; ++n) {
            if (video) {
                f.Video(L"G", L"", L"M.pptx");
            } else {
                f.b.SetPhotoItemID(L"Photo" + Str(n + 1));
                f.b.SetPhotoItemGuid(L"G");
                f.b.SetPhotoItemCount(1);
                f.b.SetPhotoMetaItems(1, L"SlideSelector");
                f.b.SetPhotoItemText(1, L"M.pptx");
                f.b.SetPhotoItemLabel(1, L"");
                f.b.SetPhotoItemType(1, L"fiText");
                f.b.SavePhotoItem();
            }
        }
        if (video)
            EXPECT_TRUE(f.b.AddVideosToPPP(f.log, f.deck, f.progress, 0));
        else
            EXPECT_TRUE(f.b.AddPhotosToPPP(f.log, f.deck, f.progress, 0));
        ASSERT_EQ(2, f.deck.SlideCount()) << video;
        EXPECT_EQ(L"G", f.deck.SlideAt(1).Name());
        EXPECT_NE(L"G", f.deck.SlideAt(2).Name());
        EXPECT_FALSE(f.deck.SlideAt(2).FindShape(L"Stray")) << "the second slide is still filled";
        const std::string line = Line(f.Log(), "already has the name G.");
        const std::string prefix = video ? "FormItemInfoCls::AddVideoToPPP - " : "FormItemInfoCls::AddPhotoToPPP - ";
        // The message comes from the slide and carries its own error number. The prefix tells
        // whether the photo or the video pass logged it.
        EXPECT_NE(std::string::npos, line.find("] " + prefix + "-2147188160 (Slide) ")) << video << "\n" << All(f.Log());
    }
}

// Five photographs and no deck open: the first template becomes the deck, the others are
// added after it; a record without its selector and one whose template is missing lose
// only their own slide; ".ppt" is found as ".pptx"; with no hotspot naming a photo slide
// every return button goes.
TEST(PhotoSlides, SequencePassesOverBadRecordsAndDropsUnusedButtons)
{
    Fixture f;
    ASSERT_TRUE(decktest::Make(f.dir / "P.pptx", R"({"slides":[{"shapes":[
      {"name":"PhotoNumber","box":[20,20,100,30],"text":"n"},
      {"name":"ReturnToDiagram","box":[500,0,50,20],"text":"b"},{"name":"ReturnBtn2","box":[500,30,50,20],"text":"b"},
      {"name":"ReturnBtn3","box":[500,60,50,20],"text":"b"},{"name":"ReturnBtn4","box":[500,90,50,20],"text":"b"},
      {"name":"ReturnBtn5","box":[500,120,50,20],"text":"b"},{"name":"ReturnBtn6","box":[500,150,50,20],"text":"b"}]}]})"));
    // In order: a good record, one without a selector, one with a missing template, one with the
    // selector in small letters and a ".ppt" name, and one more with ".ppt". The first, fourth and
    // fifth are to give slides.
    const std::array<std::array<const wchar_t*, 2>, 5> records{{{L"SlideSelector", L"P.pptx"},
                                                                {L"Other", L"P.pptx"},
                                                                {L"SlideSelector", L"Gone.pptx"},
                                                                {L"slideselector", L"P.ppt"},
                                                                {L"SlideSelector", L"P.ppt"}}};
    for (size_t i = 0; i < records.size(); ++i) {
        f.b.SetPhotoItemID(L"Photo" + Str(int(i + 1)));
        f.b.SetPhotoItemGuid(L"G" + Str(int(i + 1)));
        f.b.SetPhotoItemCount(1);
        f.b.SetPhotoMetaItems(1, records[i][0]);
        f.b.SetPhotoItemText(1, records[i][1]);
        f.b.SetPhotoItemLabel(1, L"");
        f.b.SetPhotoItemType(1, L"fiText");
        f.b.SavePhotoItem();
    }
    ASSERT_FALSE(f.deck.IsOpen());
    EXPECT_TRUE(f.b.AddPhotosToPPP(f.log, f.deck, f.progress, 0));
    ASSERT_EQ(3, f.deck.SlideCount());
    for (int i = 1; i <= 3; ++i) {
        const Slide s = f.deck.SlideAt(i);
        // Picks the digit for the slide from the string "145", as those are the records that led
        // to slides 1, 2 and 3.
        EXPECT_EQ(std::wstring(L"G") + L"145"[i - 1], s.Name());
        EXPECT_EQ(1, s.ShapeCount()) << "only the photo number stays on slide " << i;
        EXPECT_EQ(L"Photo", s.ShapeAt(1).Frame().Text());
    }
    const std::string log = All(f.Log());
    EXPECT_NE(std::string::npos, log.find("[Photo2] MetaItem \"SlideSelector\" is missing in photo item.")) << log;
    EXPECT_NE(std::string::npos, log.find("[Photo3] 0 (Parvex) Could not find template (")) << log;
    // The record number 5 is used here and not the slide's place 3, and the template is given
    // under the name in the record.
    EXPECT_EQ("P.ppt Photo #5", f.log.CurrentTemplate);
    f.Save();
}

TEST(VideoSlides, VideoKeepsItsBoxAndPlays)
{
    Fixture f;
    std::ofstream(f.dir / "clip.mp4", std::ios::binary) << std::string(64, 'v');
    f.Open(R"({"slides":[{"shapes":[{"name":"Vid","box":[100,100,320,180],"tags":{"ZOrder":"0","Group":"G"}},
      {"name":"Other","box":[0,0,50,50],"text":"x"}]}]})");
    f.b.SetVideoItemPath((f.dir / "clip.mp4").wstring());
    f.b.SaveVideoItem();
    Slide s = f.deck.SlideAt(1);
    Shape ph = s.FindShape(L"Vid");
    f.b.AddVideoToSlide(f.log, f.deck, s, ph, 1);
    ASSERT_EQ(shapetype::kMedia, ph.Type());
    const Box b = ph.GetBox();
    EXPECT_DOUBLE_EQ(320, b.width);
    EXPECT_DOUBLE_EQ(180, b.height);
    // The box keeps its size but not its left edge. The slide is 720 points wide, so a video of
    // 320 starts at (720 - 320) / 2 = 200 and not at the placeholder's 100.
    EXPECT_DOUBLE_EQ((720 - 320) / 2, b.left) << "centred on the deck being built";
    EXPECT_EQ(ph, s.ShapeAt(2)) << "ZOrder 0 brings it to the front";
    EXPECT_EQ(L"G", FormItemInfoCls::GetShapeTag(ph, L"Group", L""));
    // A form item video in a box.
    Shape other = s.FindShape(L"Other");
    // A video named by a form item comes as a path in the value field, without a video record.
    f.b.currentFields = {L"1", L"Other", (f.dir / "clip.mp4").wstring(), L"fiVideo", L"0"};
    // The result is false although the video was placed, and the handle now stands for it. Unlike
    // the video above it keeps its box as it is.
    EXPECT_FALSE(f.b.UpdateShape(f.log, f.deck, s, other));
    EXPECT_EQ(shapetype::kMedia, other.Type());
    EXPECT_DOUBLE_EQ(50, other.GetBox().width);
    // A video file that is gone: the placeholder goes, the failure is logged.
    f.b.SetVideoItemPath((f.dir / "gone.mp4").wstring());
    // Saving again adds a second record, which is why the next call passes 2.
    f.b.SaveVideoItem();
    Shape third = s.AddRectangle(Box{0, 300, 100, 50});
    f.b.AddVideoToSlide(f.log, f.deck, s, third, 2);
    // The two videos placed before are still there; the rectangle is gone and nothing took its
    // place.
    EXPECT_EQ(2, s.ShapeCount());
    EXPECT_NE(std::string::npos, All(f.Log()).find("FormItemInfoCls::AddVideoToSlide - 5 (Parvex) video file not found"));
    const auto lines = f.Save();
    EXPECT_NE(std::string::npos, Line(lines, "timing 1").find(std::to_string(other.Id())));
    // The slide's video plays with the previous effect; a form item's video after it.
    EXPECT_EQ("effects 1 with:" + std::to_string(ph.Id()) + "|after:" + std::to_string(other.Id()),
              Line(lines, "effects 1"));
    EXPECT_NE(std::string::npos, Line(lines, "parts").find("media 2")) << "one video part, one poster";
}

// A video whose template is missing, refused or without slides loses its own slide
// only: the third of five leaves four video slides, in order. Without form items the
// first template becomes the deck when none is open, and is added to one that is
// (photo slides before), never put in its place.
TEST(VideoSlides, ABadTemplateLosesOnlyItsOwnVideo)
{
    // One way for the third template to fail, whether a deck is open beforehand, and a piece of
    // the message that must be logged for it.
    struct Case {
        const char* name;
        const wchar_t* third;
        bool deckOpen;
        std::string logged;
    };
    const Case cases[] = {
        {"missing", L"Gone.pptx", false, "to add to presentation."},
        {"refused", L"Junk.pptx", true, ") was refused: "},
        {"no slide", L"Empty.pptx", true, "Empty.pptx) has no slide."},
    };
    for (const auto& c : cases) {
        Fixture f;
        const auto clip = (f.dir / "clip.mp4").wstring();
        std::ofstream(f.dir / "clip.mp4", std::ios::binary) << std::string(64, 'v');
        ASSERT_TRUE(decktest::Make(f.dir / "V.pptx", R"({"slides":[{"shapes":[{"name":"Video","box":[60,60,400,300]},
          {"name":"Descr","box":[60,380,400,40],"text":"d"}]}]})"));
        // A valid package without a slide. It opens, so it has to be caught by a check of its own.
        ASSERT_TRUE(decktest::Make(f.dir / "Empty.pptx", R"({"slides":[]})"));
        std::ofstream(f.dir / "Junk.pptx") << "not a deck";
        if (c.deckOpen)
            f.Open(R"({"slides":[{"name":"Photo","shapes":[{"name":"P","box":[0,0,50,50],"text":"photo"}]}]})");
        for (int v = 1; v <= 5; ++v)
            f.Video(L"G" + std::to_wstring(v), clip, v == 3 ? c.third : L"V.pptx",
                    {{L"Descr", L"Video " + std::to_wstring(v), L"fiRichText"}});
        EXPECT_TRUE(f.b.AddVideosToPPP(f.log, f.deck, f.progress, 0)) << c.name;
        // Writes the deck down as one string of slide names and contents, so that order, number
        // and content of the slides are checked in a single comparison.
        std::wstring names;
        for (int i = 1; i <= f.deck.SlideCount(); ++i) {
            Slide s = f.deck.SlideAt(i);
            names += s.Name() + L":";
            for (auto& sh : s.Shapes())
                names += sh.Type() == shapetype::kMedia ? L"[video]" : sh.HasTextFrame() ? sh.Frame().Text() : L"";
            names += L" ";
        }
        // G3 is absent and the others keep their own names and texts, so a lost slide does not
        // shift the records against the slides.
        EXPECT_EQ(std::wstring(c.deckOpen ? L"Photo:photo " : L"") +
                      L"G1:[video]Video 1 G2:[video]Video 2 G4:[video]Video 4 G5:[video]Video 5 ",
                  names)
            << c.name;
        EXPECT_NE(std::string::npos, All(f.Log()).find(c.logged)) << c.name << "\n" << All(f.Log());
        f.Save();
    }
}

// The logo note follows every logo shape, filled from the data or given the case logo.
TEST(VideoSlides, LogoNoteForEveryLogoShape)
{
    Fixture f;
    const auto clip = (f.dir / "clip.mp4").wstring();
    std::ofstream(f.dir / "clip.mp4", std::ios::binary) << std::string(64, 'v');
    ASSERT_TRUE(decktest::Make(f.dir / "V.pptx", R"({"slides":[{"shapes":[{"name":"Video","box":[60,60,400,300]},
      {"name":"Logo","box":[500,20,100,40],"text":"l"}]}]})"));
    // The item is called "logo" and the shape "Logo", so the match does not depend on case. The
    // second video has no such item and its shape takes the path of the case logo.
    f.Video(L"G1", clip, L"V.pptx", {{L"logo", L"Agency", L"fiRichText"}});
    f.Video(L"G2", clip, L"V.pptx");
    EXPECT_TRUE(f.b.AddVideosToPPP(f.log, f.deck, f.progress, 0));
    ASSERT_EQ(2, f.deck.SlideCount());
    EXPECT_EQ(L"Agency", f.deck.SlideAt(1).ShapeAt(2).Frame().Text());
    int notes = 0;
    for (const auto& l : f.Log())
        notes += l.find("Logo logic") != std::string::npos;
    EXPECT_EQ(2, notes) << All(f.Log());
}

// A colour tag that is no colour is a logged step of its own: the other colour and the
// meta item's text still go in, and the shape is renamed.
TEST(MediaSlides, BadColourTagStillTakesTheText)
{
    for (const bool video : {false, true}) {
        Fixture f;
        ASSERT_TRUE(decktest::Make(f.dir / "M.pptx", R"({"slides":[{"shapes":[
          {"name":"Descr","box":[20,60,300,30],"text":"d","tags":{"FillColor":"red,0,0","TextColor":"0,0,255"}},
          {"name":"Note","box":[20,100,300,30],"text":"n","tags":{"FillColorYes":"255,0"}}]}]})"));
        // Note carries a tag for the value Yes and its item has that value, so its tag applies and
        // is read. It has two parts where three are needed. Descr has three parts, but the first
        // is a word.
        const std::array<std::array<std::wstring, 3>, 3> metas{{{L"SlideSelector", L"M.pptx", L"fiText"},
                                                                {L"Descr", L"Front door", L"fiCombo"},
                                                                {L"Note", L"Yes", L"fiText"}}};
        if (video) {
            // The selector is left out here because the Video helper adds it. The photo branch
            // below enters the whole list itself.
            f.Video(L"G1", L"", L"M.pptx", {metas[1], metas[2]});
        } else {
            f.b.SetPhotoItemID(L"Photo1");
            f.b.SetPhotoItemGuid(L"G1");
            f.b.SetPhotoItemCount(int16_t(metas.size()));
            for (size_t k = 0; k < metas.size(); ++k) {
                f.b.SetPhotoMetaItems(int(k + 1), metas[k][0]);
                f.b.SetPhotoItemLabel(int(k + 1), L"");
                f.b.SetPhotoItemText(int(k + 1), metas[k][1]);
                f.b.SetPhotoItemType(int(k + 1), metas[k][2]);
            }
            f.b.SavePhotoItem();
        }
        if (video)
            EXPECT_TRUE(f.b.AddVideosToPPP(f.log, f.deck, f.progress, 0));
        else
            EXPECT_TRUE(f.b.AddPhotosToPPP(f.log, f.deck, f.progress, 0));
        ASSERT_EQ(1, f.deck.SlideCount()) << video;
        Slide s = f.deck.SlideAt(1);
        std::wstring texts;
        for (auto& sh : s.Shapes())
            texts += sh.Name() + L"=" + sh.Frame().Text() + L"|";
        // Both texts have gone in and both shapes bear their IDs as names, so the failed colour
        // stopped neither the fill nor the renaming.
        EXPECT_EQ(std::to_wstring(s.ShapeAt(1).Id()) + L"=Front door|" + std::to_wstring(s.ShapeAt(2).Id()) + L"=Yes|",
                  texts)
            << video << "\n" << All(f.Log());
        const std::string prefix = video ? "] FormItemInfoCls::AddVideoToPPP - " : "] FormItemInfoCls::AddPhotoToPPP - ";
        // The word "red" gives the type mismatch, and the missing third part gives the subscript
        // error. The prefix shows which of the two passes wrote the line.
        EXPECT_NE(std::string::npos, Line(f.Log(), "Type mismatch").find(prefix)) << video << "\n" << All(f.Log());
        EXPECT_NE(std::string::npos, Line(f.Log(), "Subscript out of range").find(prefix)) << video << "\n" << All(f.Log());
        f.Save();
    }
}

// A photo template without a placeholder: its shapes are filled from the meta items, an
// empty check box goes (its renaming fails, logged), a check box without text is logged
// and stays, the logo shape always gets the case
// logo (none here: it goes too), unmatched shapes and the unlinked buttons go.
TEST(PhotoSlides, ShapesFilledWithoutAPlaceholder)
{
    Fixture f;
    ASSERT_TRUE(decktest::Make(f.dir / "P.pptx", R"({"slides":[{"shapes":[
      {"name":"PhotoNumber","box":[20,20,100,30],"text":"n"},
      {"name":"Descr","box":[20,60,300,30],"text":"d"},
      {"name":"Empty","box":[20,100,100,30],"text":"e"},
      {"name":"Ticked","box":[20,140,100,30],"text":"t"},
      {"name":"Grid","box":[200,140,100,30],"rows":[["g"]]},
      {"name":"Logo","box":[500,20,100,40],"text":"l"},
      {"name":"Stray","box":[20,180,100,30],"text":"s"},
      {"name":"SkipMe","box":[20,220,100,30],"text":"k"},
      {"name":"ReturnToDiagram","box":[500,300,100,30],"text":"r"},
      {"name":"ReturnBtn2","box":[500,340,100,30],"text":"r2"}]}]})"));
    f.b.SetPhotoItemID(L"Photo1");
    f.b.SetPhotoItemGuid(L"G1");
    // The check-box items cover the three outcomes: an empty value removes the shape, "X" leaves
    // its text as the template has it, and a table has no text to work on.
    const std::array<std::array<std::wstring, 3>, 6> metas{{{L"SlideSelector", L"P.ppt", L"fiText"},
                                                            {L"Descr", L"Front door", L"fiRichText"},
                                                            {L"Empty", L"", L"fiCBox"},
                                                            {L"Ticked", L"X", L"fiCBox"},
                                                            {L"Grid", L"X", L"fiCBox"},
                                                            {L"logo", L"Agency", L"fiRichText"}}};
    f.b.SetPhotoItemCount(int16_t(metas.size()));
    for (size_t k = 0; k < metas.size(); ++k) {
        f.b.SetPhotoMetaItems(int(k + 1), metas[k][0]);
        f.b.SetPhotoItemLabel(int(k + 1), L"");
        f.b.SetPhotoItemText(int(k + 1), metas[k][1]);
        f.b.SetPhotoItemType(int(k + 1), metas[k][2]);
    }
    f.b.SavePhotoItem();
    EXPECT_TRUE(f.b.AddPhotosToPPP(f.log, f.deck, f.progress, 0));
    ASSERT_EQ(1, f.deck.SlideCount());
    Slide s = f.deck.SlideAt(1);
    EXPECT_EQ(L"G1", s.Name());
    std::wstring texts;
    for (auto& sh : s.Shapes())
        texts += (sh.HasTextFrame() ? sh.Frame().Text() : L"[" + sh.Name() + L"]") + L"|";
    // What stays, in order: the number box, the filled description, the ticked box with its own
    // "t", the table shown by its name in brackets, and the SkipMe shape. The table's name is its
    // ID, so it was renamed even though its fill step failed.
    EXPECT_EQ(L"Photo|Front door|t|[" + std::to_wstring(s.ShapeAt(4).Id()) + L"]|k|", texts);
    EXPECT_NE(std::string::npos, Line(f.Log(), "no text frame").find("] FormItemInfoCls::AddPhotoToPPP - ")) << All(f.Log());
    const std::string log = All(f.Log());
    EXPECT_NE(std::string::npos, log.find("Template, P.ppt, does not have the \"PhotoImage\" shape.")) << log;
    EXPECT_NE(std::string::npos, Line(f.Log(), "The shape has been deleted.").find("] FormItemInfoCls::AddPhotoToPPP - ")) << log;
    for (const std::string& l : f.Log())
        if (l.find("AddPhotoToPPP - ") != std::string::npos) {
            EXPECT_EQ(std::string::npos, l.find("Error Line")) << l;
        }
    EXPECT_NE(std::string::npos, log.find("Logo logic")) << log;
    f.Save();
}

// A template LibreOffice wrote (from a flat presentation) is bound, joined and saved.
TEST(SlideBinding, TemplateWrittenByLibreOffice)
{
    Fixture f;
    decktest::Run("cp " + decktest::Quote(std::string(VISTREL_TEST_DATA_DIR) + "/pptx/cover.fodp") + " " +
                  decktest::Quote((f.dir / "cover.fodp").string()));
    // Uses a profile in the test's folder, so the conversion neither depends on the user's
    // settings nor meets a running instance. Its output is discarded; if it fails, the deck cannot
    // be opened below and the test stops there.
    decktest::Run("timeout 180 soffice -env:UserInstallation=file://" + (f.dir / "lo_profile").string() +
                  " --headless --convert-to pptx --outdir " + decktest::Quote(f.dir.path().string()) + " " +
                  decktest::Quote((f.dir / "cover.fodp").string()) + " >/dev/null 2>&1");
    f.Item(1, L"Narr", L"From the case", L"fiText");
    f.Item(2, L"Narr", L"Second slide", L"fiText");
    ASSERT_TRUE(f.deck.Open(f.dir / "cover.pptx"));
    f.b.UpdateSlideInfo(f.log, f.deck, f.deck.SlideAt(1), f.progress, 1);
    // The same template is added after slide 1 and bound as slide 2, so each slide takes the
    // record entered under its own number.
    ASSERT_TRUE(f.deck.InsertFromFile(f.dir / "cover.pptx", 1));
    f.b.UpdateSlideInfo(f.log, f.deck, f.deck.SlideAt(2), f.progress, 2);
    const auto lines = f.Save();
    EXPECT_NE(std::string::npos, Line(lines, "shape 1 ").find("text=From the case"));
    EXPECT_NE(std::string::npos, Line(lines, "shape 2 ").find("text=Second slide"));
    EXPECT_EQ(2u, Starting(lines, "shape ").size()) << "the stray shapes went";
    // The line must begin with a count of 1: adding slides from the same template has to reuse the
    // master that is already in the deck.
    EXPECT_EQ(0u, Line(lines, "masters").find("masters 1 ")) << All(lines);
}

TEST(ContinuationSlides, OverFlowToTemplatesNestAtMostSixteenDeep)
{
    Fixture f;
    // The continuation template overflows into itself: it would go on for ever.
    ASSERT_TRUE(decktest::Make(f.dir / "Cont.pptx", R"({"slides":[{"shapes":[
      {"name":"Narr","box":[40,40,300,30],"text":"","size":18,"tags":{"OverFlowTo":"sub/Cont.ppt","OverFlowMsg":"See next"}},
      {"name":"Return","box":[400,40,200,30],"text":"r"},{"name":"OverflowTitle","box":[400,80,200,30],"text":"t"}]}]})"));
    // The template refers to itself as "sub/Cont.ppt" and to the first slide's continuation as
    // "Cont.ppt". The one file is Cont.pptx in the fixture's folder, so both folder part and old
    // extension must be dealt with when it is sought.
    f.Open(R"({"slides":[{"tags":{"SlideID":"Summary","SlideNum":"1"},"shapes":[
      {"name":"Narr","box":[40,40,300,30],"text":"","size":18,"tags":{"OverFlowTo":"Cont.ppt","OverFlowMsg":"Continued on the next slide","OverFlowTitle":"More"}}]}]})");
    Slide s = f.deck.SlideAt(1);
    Shape narr = s.FindShape(L"Narr");
    narr.Frame().SetText(L"one\rtwo\rthree\rfour");
    f.b.FixOverFlow(f.log, f.deck, s, narr, f.progress, 0, 0, true, 1);
    // The starting slide and one for each of the sixteen levels. The seventeenth level is refused
    // with a log line.
    EXPECT_EQ(17, f.deck.SlideCount());
    EXPECT_NE(std::string::npos, All(f.Log()).find("nested deeper than 16"));
    Slide first = f.deck.SlideAt(1);
    // With OverFlowTo the whole text moves to the new slide and the message takes its place, so
    // nothing of the text is left on the first slide.
    EXPECT_EQ(L"Continued on the next slide", first.FindShape(L"Narr").Frame().Text());
    EXPECT_EQ(L"", FormItemInfoCls::GetShapeTag(first.FindShape(L"Narr"), L"Skip", L"")) << "its text moved on";
    EXPECT_EQ(L"", FormItemInfoCls::GetSlideTag(first, L"SlideNum", L""));
    Slide next = f.deck.SlideAt(2);
    EXPECT_EQ(L"Duplicate", FormItemInfoCls::GetSlideTag(next, L"Duplicate", L""));
    EXPECT_EQ(L"No", FormItemInfoCls::GetSlideTag(next, L"CheckOverFlow", L""));
    EXPECT_EQ(L"1", FormItemInfoCls::GetSlideTag(next, L"Page", L""));
    // At the deepest level there is nowhere left to move the text, so it stays in a box too small
    // for it and is not dropped.
    EXPECT_EQ(L"one\rtwo\rthree\rfour", f.deck.SlideAt(17).FindShape(L"Narr").Frame().Text()) << "the deepest keeps it, clipped";
    const auto lines = f.Save();
    EXPECT_NE(std::string::npos, Line(lines, "shape 1 sp").find("link=2 ")) << "the slide count when it was linked";
    // Every nested template's button names the slide the text came from.
    int buttons = 0;
    for (const auto& l : lines)
        buttons += l.find("text=Return to Summary Slide") != std::string::npos;
    EXPECT_EQ(16, buttons) << All(lines);
}

// Once a copy's first shape is filled, a failing step is logged and the rest goes on:
// the overflow treatment of a shape whose fill failed, and the shapes after it.
TEST(DuplicateSlides, FailuresAfterTheFirstFillAreLoggedAndTheCopyGoesOn)
{
    Fixture f;
    std::wstring lines;
    std::string rows = R"(["Header","Value"])";
    for (int i = 1; i <= 30; ++i) {
        lines += std::wstring(i > 1 ? L"<br />" : L"") + L"Line " + Str(i);
        rows += R"(,["r)" + std::to_string(i) + R"(","v"])";
    }
    // The end of a shape description that is used several times: a font size and a continuation
    // template that does not exist, so the overflow treatment of such a shape must fail.
    const std::string narrow = R"("size":18,"tags":{"OverFlowTo":"Gone.pptx"})";
    f.Open(R"({"slides":[
      {"shapes":[{"name":"C","box":[40,40,300,30],"text":"first slide"}]},
      {"tags":{"Duplicate":"Duplicate","CheckOverFlow":"No"},"shapes":[
        {"name":"A","box":[40,40,300,40],"text":"",)" + narrow + R"(}]},
      {"tags":{"Duplicate":"Duplicate"},"shapes":[
        {"name":"A","box":[40,40,300,40],"text":"",)" + narrow + R"(},
        {"name":"B","box":[400,100,300,600],"size":10,"rowHeight":20,"tags":{"Pivot":"x"},"rows":[)" + rows + R"(]},
        {"name":"C","box":[40,160,300,30],"text":"template"},
        {"name":"D","box":[40,200,300,30],"text":"no item"},
        {"name":"SkipMe","box":[40,240,300,30],"text":"kept"},
        {"name":"E","box":[40,280,300,30],"text":"template","tags":{"Skip":"skip"}},
        {"name":"F","box":[40,320,300,30],"text":"template","tags":{"Skip":"Skip"}}]}]})");
    f.Item(1, L"A", lines, L"fiText");
    f.Item(1, L"B", L"", L"fiText");  // a pivot count that is no number: the fill fails
    f.Item(1, L"C", L"filled", L"fiText");
    f.Item(1, L"E", L"also filled", L"fiText");
    f.Item(1, L"F", L"never", L"fiText");
    // The failures in this run come after a first successful fill and so must all end in the log
    // and none in an exception.
    EXPECT_NO_THROW(f.b.FinishDuplicates(f.log, f.deck, f.progress));

    std::vector<std::string> failures;
    // Takes the three characters after the prefix, which for these lines are the error number and
    // a blank: "53 " for the file not found and "13 " for the type mismatch.
    for (const auto& l : f.Log())
        if (l.find("FormItemInfoCls::FinishDuplicate - ") != std::string::npos)
            failures.push_back(l.substr(l.find(" - ") + 3, 3));
    // A's overflow (no such template) and B's fill; the copy that asks for no overflow
    // treatment gives no line.
    EXPECT_EQ(failures, (std::vector<std::string>{"53 ", "13 "})) << All(f.Log());
    EXPECT_EQ(L"first slide", f.deck.SlideAt(1).FindShape(L"C").Frame().Text());
    // The copy without overflow treatment keeps all of A's lines.
    const Slide noOverflow = f.deck.SlideAt(2);
    // The mark of a copy is taken off once the copy has been dealt with, even when it asked for no
    // overflow treatment.
    EXPECT_EQ(L"", FormItemInfoCls::GetSlideTag(noOverflow, L"Duplicate", L""));
    ASSERT_EQ(1, noOverflow.ShapeCount());
    const std::wstring a = noOverflow.Shapes().front().Frame().Text();
    EXPECT_EQ(0u, a.find(L"Line 1\r"));
    EXPECT_NE(std::wstring::npos, a.find(L"Line 30"));
    Slide copy = f.deck.SlideAt(3);
    EXPECT_EQ(L"", FormItemInfoCls::GetSlideTag(copy, L"Duplicate", L""));
    std::map<std::wstring, std::wstring> texts;
    for (const Shape& sh : copy.Shapes())
        if (sh.HasTextFrame())
            texts[sh.Name()] = sh.Frame().Text();
    // The texts are collected by shape name, so a missing "C" means the shape was renamed after
    // its fill. D had no record and was deleted. The value "skip" in small letters does not
    // protect E, while "Skip" keeps F as it was.
    EXPECT_FALSE(texts.count(L"C")) << "filled and renamed";
    EXPECT_FALSE(texts.count(L"D"));
    EXPECT_EQ(L"kept", texts[L"SkipMe"]);
    EXPECT_FALSE(texts.count(L"E"));
    EXPECT_EQ(L"template", texts[L"F"]);
    int filled = 0;
    for (const auto& [name, text] : texts)
        filled += text == L"filled" || text == L"also filled";
    // Counted by text because both shapes now bear names that the test does not know in advance.
    EXPECT_EQ(2, filled);
    // B's table, not filled, still got its overflow treatment: its rows go on on a copy.
    EXPECT_GE(f.deck.SlideCount(), 4);
    if (f.deck.SlideCount() >= 4) {
        const Shape rest = f.deck.SlideAt(4).FindShape(L"B");
        ASSERT_TRUE(rest);
        EXPECT_EQ(L"Header", rest.CellAt(1, 1).Text().Text());
        // The second data row on the continuation is not r1, so the rows go on from where the copy
        // stopped and do not start again under the header.
        EXPECT_NE(L"r1", rest.CellAt(2, 1).Text().Text());
    }
    f.Save();

    // The very first fill turns the handling on for its own overflow treatment too.
    Fixture g;
    g.Open(R"({"slides":[{"tags":{"Duplicate":"Duplicate"},"shapes":[
        {"name":"A","box":[40,40,300,40],"text":"",)" + narrow + R"(},
        {"name":"C","box":[40,160,300,30],"text":"template"}]}]})");
    g.Item(1, L"A", lines, L"fiText");
    g.Item(1, L"C", L"filled", L"fiText");
    EXPECT_NO_THROW(g.b.FinishDuplicates(g.log, g.deck, g.progress));
    // Number, source, description and the system error, nothing after it.
    const std::string line = Line(g.Log(), "FormItemInfoCls::FinishDuplicate - ");
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[\] FormItemInfoCls::FinishDuplicate - 53 \(Parvex\) File not found: .*Gone\.pptx 0)")))
        << line;
    // C was still filled and renamed after A's overflow treatment had failed.
    EXPECT_FALSE(g.deck.SlideAt(1).FindShape(L"C"));
}

// A copy that overflows in its turn: the continuation slides lie after it, carry the
// copy mark and are taken up by the same run; the copy's slide number tag becomes its
// own position. A slide that is no copy is left alone.
TEST(DuplicateSlides, CopiesMadeDuringTheRunAreTakenUpInTheSameRun)
{
    Fixture f;
    std::wstring lines;
    for (int i = 1; i <= 30; ++i)
        lines += std::wstring(i > 1 ? L"<br />" : L"") + L"Line " + Str(i);
    // The template has no shape called A. The text goes into the shape named Overflow, which
    // stands in when the name of the source shape is not found.
    ASSERT_TRUE(decktest::Make(f.dir / "Cont.pptx", R"({"slides":[{"shapes":[
      {"name":"Overflow","box":[40,40,400,120],"text":"","size":18},
      {"name":"ContTo","box":[40,500,100,20],"text":"continued"}]}]})"));
    f.Open(R"({"slides":[
      {"shapes":[{"name":"A","box":[40,40,300,30],"text":"not a copy"}]},
      {"tags":{"Duplicate":"Duplicate","SlideNum":"7"},"shapes":[
        {"name":"A","box":[40,40,400,120],"text":"","size":18,"tags":{"ContOverFlow":"Cont.pptx"}},
        {"name":"ContTo","box":[40,500,100,20],"text":"continued"}]}]})");
    f.Item(1, L"A", lines, L"fiText");
    f.b.FinishDuplicates(f.log, f.deck, f.progress);
    // The slide that is no copy, the copy itself and at least two continuations.
    ASSERT_GE(f.deck.SlideCount(), 4) << All(f.Log());
    EXPECT_EQ(L"not a copy", f.deck.SlideAt(1).FindShape(L"A").Frame().Text());
    // The template said 7. The number is replaced by the place the copy has in this deck.
    EXPECT_EQ(L"2", FormItemInfoCls::GetSlideTag(f.deck.SlideAt(2), L"SlideNum", L""));
    std::wstring joined;
    for (int i = 2; i <= f.deck.SlideCount(); ++i) {
        const Slide s = f.deck.SlideAt(i);
        // The continuations were marked as copies when they were inserted. That the mark is gone
        // from all of them shows that the run reached them too.
        EXPECT_EQ(L"", FormItemInfoCls::GetSlideTag(s, L"Duplicate", L"")) << i;
        for (const Shape& sh : s.Shapes())
            if (sh.HasTextFrame() && sh.Name() != L"ContTo")
                joined += (joined.empty() ? L"" : L"\r") + sh.Frame().Text();
    }
    // Every line once, in order, over the copy and its continuations.
    EXPECT_EQ(FormItemInfoCls::ReplaceAll(lines, L"<br />", L"\r"), joined) << All(f.Log());
}

TEST(ParvexDeck, RefusedTemplateCountsAsMissing)
{
    TempDir dir("parvex_refused");
    const auto tpl = dir / "tpl";
    std::filesystem::create_directories(tpl);
    // A file that exists but is no package, so the search for the template succeeds and the
    // opening is what fails.
    std::ofstream(tpl / "Broken.pptx") << "not a deck";
    ASSERT_TRUE(decktest::Make(tpl / "Form.pptx", R"({"slides":[{"shapes":[{"name":"Narr","box":[40,40,300,40],"text":"x"}]}]})"));
    // The control file names the broken template first. Its slide is lost, but the second selector
    // must still give a bound slide and the program must end with 0.
    ASSERT_TRUE(test::WriteControlFile(dir / "tmp_c.ini",
                                       "[FormText]\nItemCount=3\n[FormItem1]\nName=SlideSelector\nValue=Broken.pptx\n"
                                       "[FormItem2]\nName=SlideSelector\nValue=Form.pptx\n"
                                       "[FormItem3]\nName=Narr\nType=fiText\nValue=bound\n"));
    int status = 0;
    const std::string out = decktest::Run((std::string("PARVEX_HEADLESS=1 ") + VISTREL_BINARY_DIR + "/bin/Parvex '") +
                                              (dir / "o.pptx").string() + "|" + (dir / "tmp_c.ini").string() + "|" +
                                              tpl.string() + "' 2>&1",
                                          &status);
    std::string log;
    for (const auto& l : test::ReadLines(dir / "tmp_tmp_c.log"))
        log += test::Body(l) + "\n";
    ASSERT_EQ(0, WEXITSTATUS(status)) << out << log;
    EXPECT_NE(std::string::npos, log.find("Broken.pptx was refused")) << log;
    const auto lines = Check(dir / "o.pptx");
    EXPECT_TRUE(Errors(lines).empty()) << All(lines);
    EXPECT_NE(std::string::npos, All(lines).find("text=bound"));
}

// A text continued in a template: the "continued" marker of the slide it leaves links to
// the inserted slide; the marker of the slide now last goes.
TEST(ContinuationSlides, ContinuedMarkerLinksToTheContinuationTemplate)
{
    Fixture f;
    ASSERT_TRUE(decktest::Make(f.dir / "Cont.pptx", R"({"slides":[{"shapes":[
      {"name":"Narr","box":[40,40,400,300],"text":"","size":18},
      {"name":"Return","box":[460,40,200,30],"text":"r"},{"name":"OverflowTitle","box":[460,80,200,30],"text":"t"},
      {"name":"ContTo","box":[40,500,100,20],"text":"continued"}]}]})"));
    f.Open(R"({"slides":[{"shapes":[
      {"name":"Narr","box":[40,40,400,60],"text":"","size":18,"tags":{"ContOverFlow":"Cont.pptx"}},
      {"name":"ContTo","box":[40,500,100,20],"text":"continued"}]}]})");
    Slide s = f.deck.SlideAt(1);
    Shape narr = s.FindShape(L"Narr");
    // Six lines of 18 points do not fit into 60 points, but what is left over fits into the 300 of
    // the template, so one continuation is enough.
    narr.Frame().SetText(L"one\rtwo\rthree\rfour\rfive\rsix");
    f.b.FixOverFlow(f.log, f.deck, s, narr, f.progress, 0, 0, true, 1);
    ASSERT_EQ(2, f.deck.SlideCount());
    const Shape marker = f.deck.SlideAt(1).FindShape(L"ContTo");
    ASSERT_TRUE(marker);
    // The address is the number of the inserted slide.
    EXPECT_EQ(L"2", marker.SubAddress());
    EXPECT_FALSE(f.deck.SlideAt(2).FindShape(L"ContTo"));
    EXPECT_NE(std::wstring::npos, f.deck.SlideAt(2).FindShape(L"Narr").Frame().Text().find(L"six"));
    // The mark hands the new slide over to FinishDuplicates, which completes slides that carry it.
    EXPECT_EQ(L"Duplicate", FormItemInfoCls::GetSlideTag(f.deck.SlideAt(2), L"Duplicate", L""));
}

// A tall row that passes the limit is cut: its first lines stay, its last lines open the
// copy's data rows with the same cell fill, and nothing is lost or repeated.
TEST(ContinuationSlides, ATallRowIsCutBetweenItsLines)
{
    Fixture f;
    f.Open(R"({"slides":[{"shapes":[{"name":"T","box":[40,40,400,200],"size":10,"rowHeight":20,"rows":[
      ["Header","Value"],["a1\na2\na3\na4\na5\na6\na7\na8","b1\nb2\nb3\nb4\nb5\nb6\nb7\nb8"],["r3","v"],["r4","v"]]}]}]})");
    Slide s = f.deck.SlideAt(1);
    Shape t = s.FindShape(L"T");
    t.CellAt(2, 1).SetFill(0x3366CC);
    const double row2 = t.RowHeight(2);
    ASSERT_GT(row2, 60);
    // The header takes about 20 points, and six tenths of the tall row are added to it. The limit
    // therefore falls inside row 2, which must be cut and cannot be moved as a whole.
    const int32_t limit = int32_t(20.5 + row2 * 0.6);
    f.b.SplitTable(f.log, f.deck, s, t, limit);
    ASSERT_GE(f.deck.SlideCount(), 2) << All(f.Log());
    const Shape kept = f.deck.SlideAt(1).FindShape(L"T");
    ASSERT_EQ(2, kept.Rows());
    const std::wstring head = kept.CellAt(2, 1).Text().Text();
    // A search from the end that is held to position 0 tests whether the text starts with "a1".
    EXPECT_EQ(0u, head.rfind(L"a1", 0)) << head;
    EXPECT_EQ(std::wstring::npos, head.find(L"a8")) << head;
    const Shape copy = f.deck.SlideAt(2).FindShape(L"T");
    ASSERT_GE(copy.Rows(), 2);
    EXPECT_EQ(L"Header", copy.CellAt(1, 1).Text().Text());
    // The cut row is a new row on the copy, so the fill set on the original cell has to be carried
    // over to it.
    EXPECT_EQ((std::pair<bool, uint32_t>{true, 0x3366CC}), copy.CellAt(2, 1).Fill());
    std::wstring col1, col2;
    for (int i = 1; i <= f.deck.SlideCount(); ++i) {
        const Shape part = f.deck.SlideAt(i).FindShape(L"T");
        ASSERT_TRUE(part) << i;
        EXPECT_LE(part.GetBox().height, limit) << i;
        for (int r = 2; r <= part.Rows(); ++r) {
            col1 += part.CellAt(r, 1).Text().Text() + L"|";
            col2 += part.CellAt(r, 2).Text().Text() + L"|";
        }
    }
    // After this, lines within one cell and cells in separate rows look the same, so the
    // comparison does not depend on where the row was cut.
    std::replace(col1.begin(), col1.end(), L'\r', L'|');
    std::replace(col2.begin(), col2.end(), L'\r', L'|');
    EXPECT_EQ(L"a1|a2|a3|a4|a5|a6|a7|a8|r3|r4|", col1);
    EXPECT_EQ(L"b1|b2|b3|b4|b5|b6|b7|b8|v|v|", col2);
}

// The height limit of a table below the slide's lowest shape is taken from the table's
// unrounded top: 449 - 100.5 = 348.5 rounds to 348, so the 17th row (ending at 348.5)
// no longer fits.
TEST(ContinuationSlides, TableLimitUsesTheUnroundedTop)
{
    Fixture f;
    std::string rows = R"(["Header","Value"])";
    for (int i = 1; i <= 30; ++i)
        rows += R"(,["r)" + std::to_string(i) + R"(","v"])";
    f.Open(R"({"slides":[{"shapes":[{"name":"T","box":[40,100.5,400,620],"size":10,"rowHeight":20,"rows":[)" + rows +
           "]}]}]}");
    Slide s = f.deck.SlideAt(1);
    Shape t = s.FindShape(L"T");
    ASSERT_DOUBLE_EQ(100.5, t.GetBox().top);
    f.b.FixOverFlow(f.log, f.deck, s, t, f.progress, 449, 0, true, 1);
    ASSERT_GE(f.deck.SlideCount(), 2) << All(f.Log());
    // Seventeen rows end at 348.5 and so take 20.5 points each. Sixteen take 328 and fit under
    // 348. Had the top been rounded to 100 first, the limit would be 349 and the seventeenth row
    // would have stayed.
    EXPECT_EQ(16, f.deck.SlideAt(1).FindShape(L"T").Rows()) << All(f.Log());
}

// A long text goes on through as many continuation templates as it needs: every line
// arrives, none is dropped after some number of them.
TEST(ContinuationSlides, LongTextUsesAsManyContinuationTemplatesAsItNeeds)
{
    Fixture f;
    ASSERT_TRUE(decktest::Make(f.dir / "Cont.pptx", R"({"slides":[{"shapes":[
      {"name":"Narr","box":[40,40,400,60],"text":"","size":18},
      {"name":"Return","box":[460,40,200,30],"text":"r"},{"name":"OverflowTitle","box":[460,80,200,30],"text":"t"},
      {"name":"ContTo","box":[40,500,100,20],"text":"continued"}]}]})"));
    f.Open(R"({"slides":[{"shapes":[
      {"name":"Narr","box":[40,40,400,60],"text":"","size":18,"tags":{"ContOverFlow":"Cont.pptx"}},
      {"name":"ContTo","box":[40,500,100,20],"text":"continued"}]}]})");
    std::wstring text;
    for (int i = 1; i <= 60; ++i)
        text += L"Line " + std::to_wstring(i) + L"\r";
    text.pop_back();
    Slide s = f.deck.SlideAt(1);
    Shape narr = s.FindShape(L"Narr");
    narr.Frame().SetText(text);
    f.b.FixOverFlow(f.log, f.deck, s, narr, f.progress, 0, 0, true, 1);
    // More slides than the sixteen levels that OverFlowTo allows. ContOverFlow works in rounds and
    // not by nesting, so that limit must not apply to it.
    ASSERT_GT(f.deck.SlideCount(), 18) << All(f.Log());
    std::wstring joined;
    for (int i = 1; i <= f.deck.SlideCount(); ++i) {
        const Shape sh = f.deck.SlideAt(i).FindShape(L"Narr");
        ASSERT_TRUE(sh) << i;
        joined += (i > 1 ? L"\r" : L"") + sh.Frame().Text();
    }
    EXPECT_EQ(text, joined) << All(f.Log());
    EXPECT_EQ(std::string::npos, All(f.Log()).find("nested deeper")) << All(f.Log());
}

// A continuation template that is missing: the failure is the treatment's own log line,
// no slide is added, the shape is marked and the marker goes.
TEST(ContinuationSlides, MissingContinuationTemplateIsLogged)
{
    Fixture f;
    f.Open(R"({"slides":[{"shapes":[
      {"name":"Narr","box":[40,40,400,60],"text":"","size":18,"tags":{"ContOverFlow":"Gone.ppt"}},
      {"name":"ContTo","box":[40,500,100,20],"text":"continued"}]}]})");
    Slide s = f.deck.SlideAt(1);
    Shape narr = s.FindShape(L"Narr");
    narr.Frame().SetText(L"one\rtwo\rthree\rfour\rfive\rsix");
    f.b.FixOverFlow(f.log, f.deck, s, narr, f.progress, 0, 0, true, 1);
    EXPECT_EQ(1, f.deck.SlideCount());
    // The failure is number 53, file not found, and it names the template as the tag gives it.
    EXPECT_NE(std::string::npos, Line(f.Log(), "Gone.ppt").find("FormItemInfoCls::FixOverFlow 53 (")) << All(f.Log());
    EXPECT_EQ(L"Skip", FormItemInfoCls::GetShapeTag(f.deck.SlideAt(1).FindShape(L"Narr"), L"Skip", L""));
    EXPECT_FALSE(f.deck.SlideAt(1).FindShape(L"ContTo"));
    f.Save();
}

// The whole text goes to the template's shape that OverFlowShape names; copies of the
// template slide are filled by the duplicate pass and numbered on from its "1".
TEST(ContinuationSlides, TemplateSlideCopiesCarryOnItsPageNumbers)
{
    Fixture f;
    // The template also has a shape called Narr. It would be the natural target by name, so its
    // staying empty shows that OverFlowShape was followed.
    ASSERT_TRUE(decktest::Make(f.dir / "Cont.pptx", R"({"slides":[{"shapes":[
      {"name":"Narr","box":[40,40,400,300],"text":"","size":18},
      {"name":"Body","box":[40,40,400,60],"text":"","size":18},
      {"name":"Return","box":[460,40,200,30],"text":"r"},{"name":"OverflowTitle","box":[460,80,200,30],"text":"t"}]}]})"));
    f.Open(R"({"slides":[{"shapes":[
      {"name":"Narr","box":[40,40,400,60],"text":"","size":18,
       "tags":{"OverFlowTo":"Cont.pptx","OverFlowShape":"Body","OverFlowMsg":"See next"}}]}]})");
    const std::wstring text = L"one\rtwo\rthree\rfour\rfive\rsix";
    Slide s = f.deck.SlideAt(1);
    Shape narr = s.FindShape(L"Narr");
    narr.Frame().SetText(text);
    f.b.FixOverFlow(f.log, f.deck, s, narr, f.progress, 0, 0, true, 1);
    ASSERT_GE(f.deck.SlideCount(), 4) << All(f.Log());
    std::wstring joined;
    for (int i = 2; i <= f.deck.SlideCount(); ++i) {
        const Slide part = f.deck.SlideAt(i);
        // The first slide is no part of the continuation, so slide 2 is page 1 and each copy after
        // it is one more.
        EXPECT_EQ(Str(i - 1), FormItemInfoCls::GetSlideTag(part, L"Page", L"")) << i;
        EXPECT_EQ(L"Duplicate", FormItemInfoCls::GetSlideTag(part, L"Duplicate", L"")) << i;
        EXPECT_EQ(L"No", FormItemInfoCls::GetSlideTag(part, L"CheckOverFlow", L"")) << i;
        EXPECT_EQ(L"", part.FindShape(L"Narr").Frame().Text()) << i;
        joined += (i > 2 ? L"\r" : L"") + part.FindShape(L"Body").Frame().Text();
    }
    EXPECT_EQ(text, joined);
    EXPECT_EQ(L"See next", f.deck.SlideAt(1).FindShape(L"Narr").Frame().Text());
}

// A table without a header row: its parts hold data rows only, each row once.
TEST(ContinuationSlides, HeaderlessTableSplitsWithoutRepeatingARow)
{
    Fixture f;
    std::string rows = R"(["r1","v"])";
    for (int i = 2; i <= 20; ++i)
        rows += R"(,["r)" + std::to_string(i) + R"(","v"])";
    f.Open(R"({"slides":[{"shapes":[{"name":"T","box":[40,40,400,400],"size":10,"rowHeight":20,
      "tags":{"HasHeader":"false"},"rows":[)" + rows + "]}]}]}");
    Slide s = f.deck.SlideAt(1);
    Shape t = s.FindShape(L"T");
    // Seven rows of about 20.5 points fit under 150, so 20 rows need three slides with 7, 7 and 6.
    const int32_t limit = 150;
    f.b.SplitTable(f.log, f.deck, s, t, limit);
    ASSERT_GE(f.deck.SlideCount(), 3);
    int data = 0;
    for (int i = 1; i <= f.deck.SlideCount(); ++i) {
        Shape part = f.deck.SlideAt(i).FindShape(L"T");
        ASSERT_TRUE(part) << i;
        EXPECT_LE(part.GetBox().height, limit) << i;
        // Starts at row 1, as there is no header to pass over. A repeated first row would show at
        // once, since the counter expects the next number.
        for (int r = 1; r <= part.Rows(); ++r)
            EXPECT_EQ(L"r" + std::to_wstring(++data), part.CellAt(r, 1).Text().Text()) << i << " " << r;
    }
    EXPECT_EQ(20, data);
    f.Save();
}

// A box exactly as high as its text (a shape sized to fit its text) keeps all of it:
// the heights differ only by rounding, which the fit test passes over.
TEST(ContinuationSlides, BoxSizedToItsTextFits)
{
    // Two sizes, so that the fit is tried with different remainders from the rounding.
    for (double size : {9.5, 18.0}) {
        Fixture f;
        f.Open(R"({"slides":[{"shapes":[
          {"name":"Narr","box":[40,40,400,100],"text":"","size":18},
          {"name":"ContTo","box":[40,500,100,20],"text":"continued"}]}]})");
        Shape narr = f.deck.SlideAt(1).FindShape(L"Narr");
        narr.Frame().SetText(L"one\rtwo\rthree");
        narr.Frame().SetFontSize(size);
        const TextFrame fr = narr.Frame();
        Box box = narr.GetBox();
        // The height is made from the same three values that the fit test adds up, which leaves no
        // room to spare.
        box.height = fr.BoundHeight() + fr.MarginTop() + fr.MarginBottom();
        narr.SetBox(box);
        f.b.FixOverFlow(f.log, f.deck, f.deck.SlideAt(1), narr, f.progress, 0, 0, true, 1);
        EXPECT_EQ(1, f.deck.SlideCount()) << size;
        const Shape kept = f.deck.SlideAt(1).FindShape(L"Narr");
        EXPECT_EQ(L"one\rtwo\rthree", kept.Frame().Text()) << size;
        EXPECT_EQ(L"Skip", FormItemInfoCls::GetShapeTag(kept, L"Skip", L"")) << size;
        EXPECT_FALSE(f.deck.SlideAt(1).FindShape(L"ContTo")) << size;
    }
}

// A continuation template with neither the shape's name nor "Overflow": the failure is
// the treatment's own log line, the rounds end and the last marker still goes.
TEST(ContinuationSlides, ContinuationTemplateWithoutItsShapeIsLogged)
{
    Fixture f;
    ASSERT_TRUE(decktest::Make(f.dir / "Cont.pptx", R"({"slides":[{"shapes":[
      {"name":"Other","box":[40,40,400,300],"text":"","size":18},
      {"name":"ContTo","box":[40,500,100,20],"text":"continued"}]}]})"));
    f.Open(R"({"slides":[{"shapes":[
      {"name":"Narr","box":[40,40,400,60],"text":"","size":18,"tags":{"ContOverFlow":"Cont.pptx"}},
      {"name":"ContTo","box":[40,500,100,20],"text":"continued"}]}]})");
    Slide s = f.deck.SlideAt(1);
    Shape narr = s.FindShape(L"Narr");
    narr.Frame().SetText(L"one\rtwo\rthree\rfour\rfive\rsix");
    f.b.FixOverFlow(f.log, f.deck, s, narr, f.progress, 0, 0, true, 1);
    // The template is inserted before its shape is looked for, so its slide stays in the deck
    // although no text reached it.
    ASSERT_EQ(2, f.deck.SlideCount());
    EXPECT_NE(std::string::npos, All(f.Log()).find("FormItemInfoCls::FixOverFlow 9 (")) << All(f.Log());
    EXPECT_EQ(L"Skip", FormItemInfoCls::GetShapeTag(f.deck.SlideAt(1).FindShape(L"Narr"), L"Skip", L""));
    // The marker had been linked to the new slide before the look-up failed. The text that did not
    // fit has no other slide to go to after the failure.
    EXPECT_EQ(L"2", f.deck.SlideAt(1).FindShape(L"ContTo").SubAddress());
    EXPECT_FALSE(f.deck.SlideAt(2).FindShape(L"ContTo"));
    f.Save();
}

// The highlight text starts a new line and takes the tag's own letters; a cell of the
// column without it stays as it was.
TEST(TextFilling, HighlightTextStartsALineInTheTagsLetters)
{
    Fixture f;
    // The tag Text holds the word to look for and the column to look in: "injured, 2" is the word
    // "injured" in column 2.
    f.Open(R"({"slides":[{"shapes":[
      {"name":"T","box":[0,0,300,60],"rows":[["Who","State"],["",""],["",""]],"size":8,
       "tags":{"TextColor":"255,0,0","Text":"injured, 2"}}]}]})");
    f.Cell(1, L"T", 1, 2, L"Driver INJURED badly");
    f.Cell(1, L"T", 2, 2, L"Passenger fine");
    Slide s = f.deck.SlideAt(1);
    Shape t = s.FindShape(L"T");
    EXPECT_TRUE(f.b.FillTable(f.deck, s, t, 1, L"T", &f.log));
    // The word is found without regard to case, and a break is put before it. The letters written
    // are those of the tag, so INJURED becomes "injured".
    EXPECT_EQ(L"Driver \rinjured badly", t.CellAt(2, 2).Text().Text());
    EXPECT_EQ(L"Passenger fine", t.CellAt(3, 2).Text().Text());
}

// Highlight rows: a failing record ends the fill and reaches the caller, unless the
// highlight column was reached first; from then on it is logged and the rest applies.
TEST(TextFilling, HighlightRowFailuresAreLoggedOnlyOnceTheHighlightColumnIsReached)
{
    for (const bool textColor : {false, true}) {
        Fixture f;
        // The column number in the Text tag makes the fill reach the highlight column. With no
        // tags it is not reached, and a failure is still passed on to the caller.
        const std::string tags = textColor ? R"(,"tags":{"TextColor":"255,0,0","Text":"x, 2"})" : "";
        f.Open(R"({"slides":[{"shapes":[
          {"name":"T","box":[0,0,300,60],"rows":[["H","H"],["a","x"],["b","y"]],"size":8)" + tags + "}]}]}");
        f.Cell(1, L"T", 1, 1, L"a");
        auto highlight = [&](const wchar_t* row, const wchar_t* colour) {
            f.b.SetHighlightTableSlideID(L"1");
            f.b.SetHighlightTableName(L"t");
            f.b.SetHighlightRow(row);
            f.b.SetHighlightValue(colour);
            f.b.SaveHighlightTableItem();
        };
        highlight(L"1", L"#FF0000");
        // Row 9 does not exist in a table of three rows. It stands between two good records to
        // show whether the one after it is still applied.
        highlight(L"9", L"#00FF00");
        highlight(L"2", L"#0000FF");
        Slide s = f.deck.SlideAt(1);
        Shape t = s.FindShape(L"T");
        if (!textColor) {
            EXPECT_THROW(f.b.FillTable(f.deck, s, t, 1, L"T", &f.log), std::exception);
            // The colour is a number with red in the lowest byte, so "#FF0000" is 255. Row 1 of
            // the record is table row 2, below the header.
            EXPECT_EQ((std::pair<bool, uint32_t>{true, 255}), t.CellAt(2, 1).Fill());
            EXPECT_NE(0xFF0000u, t.CellAt(3, 1).Fill().second) << "records after the failure are not applied";
            continue;
        }
        EXPECT_TRUE(f.b.FillTable(f.deck, s, t, 1, L"T", &f.log));
        EXPECT_EQ((std::pair<bool, uint32_t>{true, 255}), t.CellAt(2, 2).Fill());
        // "#0000FF" is 0xFF0000 in that order of bytes. The record after the failed one was
        // applied here.
        EXPECT_EQ((std::pair<bool, uint32_t>{true, 0xFF0000}), t.CellAt(3, 1).Fill());
        EXPECT_NE(std::string::npos, All(f.Log()).find("FormItemInfoCls::FillTable - ")) << All(f.Log());
        EXPECT_EQ(std::string::npos, All(f.Log()).find("Error Line")) << All(f.Log());
    }
}

// A failing text step is logged as "number (source) description sysErr", without a
// line number, and the fill goes on.
TEST(TextFilling, FillTextLogsFailingStepsWithoutALineNumber)
{
    Fixture f;
    f.Open(R"({"slides":[{"shapes":[{"name":"T","box":[0,0,200,60],"rows":[["a","b"]],"size":8}]}]})");
    Slide s = f.deck.SlideAt(1);
    Shape t = s.FindShape(L"T");
    // The shape is a table, so each step that needs a text frame fails. The call still returns
    // true and the failures show in the log alone.
    EXPECT_TRUE(f.b.FillText(f.log, f.deck, t, L"text"));
    const std::string log = All(f.Log());
    EXPECT_NE(std::string::npos, log.find("FormItemInfoCls::FillText - ")) << log;
    EXPECT_EQ(std::string::npos, log.find("Error Line")) << log;
}
