/*
 * Builds small decks from JSON descriptions in a temporary directory, edits them through the
 * Presentation, Slide, Shape and TextFrame handles, and compares the results with expected values.
 * Some checks read the live handles; others save the deck, let Check report the saved file as text
 * lines, and pick single lines out with Line. Slide positions shift with every insertion,
 * duplication and deletion, so later steps in a test depend on the order of the earlier ones. Each
 * test has its own directory and its own decks, so no state passes between tests.
 */
#include "platform/ooxml/presentation/presentation.h"
#include "platform/ooxml/presentation/deck_test_util.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

using namespace ooxml::pptx;
using decktest::Check;
using decktest::Errors;
using decktest::Starting;

namespace {

// Must start with a brace directly followed by a member: the tests insert further members at
// offset 1, each ending in a comma, for example {"kind":"potx","slides":...}.
const char* kTwoSlides = R"({"slides":[
 {"name":"First","tags":{"AddFooter":"1"},"shapes":[
   {"name":"Title","ph":{"type":"title"},"text":"Hello"},
   {"name":"Body","ph":{"type":"body","idx":"1"},"text":"one\ntwo"},
   {"name":"Note","box":[40,400,300,40],"text":"note","tags":{"Header":"True","masterShape":"True"}},
   {"name":"T1","box":[40,300,400,60],"rows":[["H1","H2"],["a","b"]],"tags":{"HasHeader":"FALSE"}}]},
 {"name":"Second","shapes":[{"name":"Box","box":[10,10,100,50],"text":"x"}]}]})";

// Returns the first line that contains the part anywhere, so the part must be specific enough to
// hit the wanted line. The empty result doubles as proof that no line has it.
std::string Line(const std::vector<std::string>& lines, const std::string& part)
{
    for (const auto& l : lines)
        if (l.find(part) != std::string::npos)
            return l;
    return {};
}

// Files written with the same variant are byte for byte equal, which the test of shared pictures
// relies on.
void WriteJpeg(const std::filesystem::path& path, char variant)
{
    // A tiny valid JPEG is not needed: the engine looks at the signature only.
    std::ofstream(path, std::ios::binary) << std::string("\xFF\xD8\xFF\xE0", 4) << std::string(64, variant);
}

} // namespace

TEST(PptxEngine, OpensJoinsAndSavesAWholeDeck)
{
    // Both sources hold the same two slides and differ only in kind, so the join has name clashes
    // to resolve and equal masters to share.
    TempDir dir("pptx_engine");
    ASSERT_TRUE(decktest::Make(dir / "a.potx", std::string(kTwoSlides).insert(1, "\"kind\":\"potx\",")));
    ASSERT_TRUE(decktest::Make(dir / "b.pptm", std::string(kTwoSlides).insert(1, "\"kind\":\"pptm\",")));
    Presentation deck;
    std::string error;
    ASSERT_TRUE(deck.Open(dir / "a.potx", &error)) << error;
    ASSERT_EQ(2, deck.SlideCount());
    // Identical masters are shared; names stay unique in any case.
    ASSERT_TRUE(deck.InsertFromFile(dir / "b.pptm", deck.SlideCount(), 1, -1, &error)) << error;
    ASSERT_EQ(4, deck.SlideCount());
    EXPECT_EQ(L"First", deck.SlideAt(1).Name());
    // Slide 1 already holds "First", so the joined slide of that name gets a number appended.
    EXPECT_EQ(L"First 2", deck.SlideAt(3).Name());
    EXPECT_FALSE(deck.SlideAt(4).SetName(L"FIRST"));
    EXPECT_TRUE(deck.SlideAt(4).SetName(L"Fourth"));
    EXPECT_EQ(256u, deck.SlideAt(1).SlideID());
    // Four slides take the ids 256 to 259, so the joined ones carry on from those already there.
    EXPECT_EQ(259u, deck.SlideAt(4).SlideID());

    // Placeholder boxes come from the master; tags read back upper case.
    Slide first = deck.SlideAt(1);
    // The lower-case name also covers the lookup in any case. The description gives Body no box,
    // so the position below can only be inherited.
    Shape body = first.FindShape(L"body");
    ASSERT_TRUE(body);
    EXPECT_DOUBLE_EQ(36, body.GetBox().left);
    EXPECT_DOUBLE_EQ(120, body.GetBox().top);
    EXPECT_EQ(L"one\rtwo", body.Frame().Text());
    Shape note = first.FindShape(L"Note");
    ASSERT_EQ(2u, note.GetTags().size());
    EXPECT_EQ(L"MASTERSHAPE", note.GetTags()[1].first);
    // Replaces the value under HEADER in its old place, so the shape still has two tags, as the
    // count after the duplication confirms.
    note.AddTag(L"header", L"False");
    EXPECT_EQ(L"False", note.GetTags()[0].second);
    EXPECT_EQ(shapetype::kTable, first.FindShape(L"T1").Type());

    // A duplicate has its own tags.
    Slide copy = first.Duplicate();
    // The copy pushes the others down: the order is now First, its copy, Second, First 2, Fourth.
    // The positions used from here on refer to this order.
    EXPECT_EQ(2, copy.Index());
    copy.AddTag(L"Duplicate", L"Duplicate");
    copy.FindShape(L"Note").AddTag(L"Skip", L"Skip");
    EXPECT_EQ(1u, first.GetTags().size());
    EXPECT_EQ(2u, first.FindShape(L"Note").GetTags().size());

    // Links: by id, by number, unresolved.
    first.FindShape(L"Title").SetSubAddress(L" " + std::to_wstring(deck.SlideAt(5).SlideID()) + L",000,No Title");
    // Position 4 is the slide "First 2" at this moment; the link must follow that slide, not the
    // number.
    copy.FindShape(L"Title").SetSubAddress(L"4");
    deck.SlideAt(4).FindShape(L"Title").SetSubAddress(L"Photo 1");
    EXPECT_EQ(L"Photo 1", deck.SlideAt(4).FindShape(L"Title").SubAddress());

    // New shapes: ids max + 1, on top; identical pictures stored once.
    WriteJpeg(dir / "p1.jpg", 'a');
    WriteJpeg(dir / "p2.jpg", 'a');
    Shape pic = deck.SlideAt(5).AddPicture(dir / "p1.jpg", Box{10, 10, 50, 40});
    deck.SlideAt(5).AddPicture(dir / "p2.jpg", Box{70, 10, 50, 40});
    // The slide held one shape with id 2, so the first picture gets 3. It lies above Box and below
    // the second picture, hence index 2 until it is sent to the back.
    EXPECT_EQ(3u, pic.Id());
    EXPECT_EQ(pic, deck.SlideAt(5).ShapeAt(2));
    pic.ZOrder(1);
    EXPECT_EQ(pic, deck.SlideAt(5).ShapeAt(1));

    // Removes "Second", so "First 2" moves from 4 to 3 and "Fourth" from 5 to 4. Both links set
    // above must come out with the new numbers.
    deck.SlideAt(3).Delete();
    ASSERT_TRUE(deck.SaveAs(dir / "out.pptx", &error)) << error;
    EXPECT_TRUE(std::filesystem::exists(dir / "a.potx"));

    const auto lines = Check(dir / "out.pptx");
    EXPECT_TRUE(Errors(lines).empty()) << ::testing::PrintToString(lines);
    EXPECT_EQ(4u, Starting(lines, "slide ").size());
    // First links to slide 4 (was 5), the copy to slide 4 (by number then), "Photo 1" to nothing.
    EXPECT_NE(std::string::npos, Line(lines, "shape 1 sp id=2 name=Title").find("link=4"));
    EXPECT_NE(std::string::npos, Line(lines, "shape 2 sp id=2 name=Title").find("link=3"))
        << "the slide that was 4th when linked is 3rd after the deletion";
    // The space after the equals sign matters: it matches only an empty link value.
    EXPECT_NE(std::string::npos, Line(lines, "shape 3 sp id=2 name=Title").find("link= "));
    EXPECT_NE(std::string::npos, Line(lines, "maintype").find("presentation.main+xml"));
    EXPECT_NE(std::string::npos, Line(lines, "parts").find("media 1"));
    // The trailing space keeps the search from matching a slide number that merely begins with 2.
    EXPECT_NE(std::string::npos, Line(lines, "slide 2 ").find("DUPLICATE"));
    EXPECT_EQ("masters 1 layouts 1 themes 1", Line(lines, "masters")) << "identical masters are shared";

    // A template of other fonts brings its own master, layout and theme.
    ASSERT_TRUE(decktest::Make(dir / "c.pptx", std::string(kTwoSlides).insert(1, "\"bodyFont\":\"Cambria\",")));
    Presentation other;
    ASSERT_TRUE(other.Open(dir / "out.pptx"));
    // Takes only the second slide of the file and puts it after slide 1, so the four slides become
    // five and the old slide 4 is now slide 5.
    ASSERT_TRUE(other.InsertFromFile(dir / "c.pptx", 1, 2, 2, &error)) << error;
    ASSERT_EQ(5, other.SlideCount());
    EXPECT_EQ(L"Cambria", other.SlideAt(2).FindShape(L"Box").Frame().FontName());
    EXPECT_EQ(L"Calibri", other.SlideAt(5).FindShape(L"Box").Frame().FontName());
    ASSERT_TRUE(other.SaveAs(dir / "out2.pptx", &error)) << error;
    const auto lines2 = Check(dir / "out2.pptx");
    EXPECT_TRUE(Errors(lines2).empty()) << ::testing::PrintToString(lines2);
    EXPECT_EQ("masters 2 layouts 2 themes 2", Line(lines2, "masters"));
    // LibreOffice reads the joined deck.
    const auto pdf = decktest::ToPdf(dir / "out2.pptx", dir.path());
    ASSERT_FALSE(pdf.empty());
    const std::string text = decktest::PdfText(pdf);
    EXPECT_NE(std::string::npos, text.find("Hello"));
    EXPECT_NE(std::string::npos, text.find("H2"));
}

// Both videos use the same clip, so deleting one must remove its own timing while the clip stays
// for the other. Only when the second goes may the timing and the media part disappear from the
// saved file.
TEST(PptxEngine, DeletingAShapeDropsItsTimingAndSavedVideoIsWhole)
{
    TempDir dir("pptx_video");
    ASSERT_TRUE(decktest::Make(dir / "a.pptx", kTwoSlides));
    std::ofstream(dir / "clip.mp4", std::ios::binary) << std::string(100, 'v');
    Presentation deck;
    ASSERT_TRUE(deck.Open(dir / "a.pptx"));
    Slide s = deck.SlideAt(2);
    Shape v1 = s.AddVideo(dir / "clip.mp4", Box{100, 100, 320, 180});
    v1.AddMediaPlay();
    Shape v2 = s.AddVideo(dir / "clip.mp4", Box{100, 300, 160, 90});
    v2.AddMediaPlay();
    EXPECT_EQ(shapetype::kMedia, v1.Type());
    EXPECT_DOUBLE_EQ(320, v1.GetBox().width);
    v1.Delete();
    ASSERT_TRUE(deck.SaveAs(dir / "out.pptx"));
    auto lines = Check(dir / "out.pptx");
    EXPECT_TRUE(Errors(lines).empty()) << ::testing::PrintToString(lines);
    // Both targets must be the second video; an id of the deleted one here would be a dangling
    // reference.
    EXPECT_EQ("timing 2 targets=" + std::to_string(v2.Id()) + "," + std::to_string(v2.Id()),
              Line(lines, "timing 2"));
    v2.Delete();
    ASSERT_TRUE(deck.SaveAs(dir / "out2.pptx"));
    lines = Check(dir / "out2.pptx");
    EXPECT_TRUE(Errors(lines).empty()) << ::testing::PrintToString(lines);
    EXPECT_TRUE(Line(lines, "timing").empty());
    EXPECT_NE(std::string::npos, Line(lines, "parts").find("media 0"));
}

// Played with the previous effect, a video joins the last group of the main sequence
// (the first begins one with the slide); after it, a video opens a group of its own.
TEST(PptxEngine, PlayWithThePreviousJoinsTheLastGroup)
{
    TempDir dir("pptx_with");
    ASSERT_TRUE(decktest::Make(dir / "a.pptx", kTwoSlides));
    std::ofstream(dir / "clip.mp4", std::ios::binary) << std::string(100, 'v');
    Presentation deck;
    ASSERT_TRUE(deck.Open(dir / "a.pptx"));
    Slide s = deck.SlideAt(2);
    std::vector<Shape> v;
    // These starts form two groups: videos 0 and 1, then 2 and 3. The third opens a new group
    // because it plays after the previous effect.
    for (auto start : {Shape::Start::WithPrevious, Shape::Start::WithPrevious, Shape::Start::AfterPrevious,
                       Shape::Start::WithPrevious}) {
        v.push_back(s.AddVideo(dir / "clip.mp4", Box{100, 100, 160, 90}));
        v.back().AddMediaPlay(start);
    }
    auto id = [&](size_t i) { return std::to_string(v[i].Id()); };
    // Deletes the effect that began the first group; video 1 must stay there alone and keep its
    // "with" start. The handle v[0] is stale from here on, so id may only be called for 1 to 3.
    v[0].Delete();
    ASSERT_TRUE(deck.SaveAs(dir / "out.pptx"));
    const auto lines = Check(dir / "out.pptx");
    EXPECT_TRUE(Errors(lines).empty()) << ::testing::PrintToString(lines);
    // A bar separates groups and a comma the effects within one.
    EXPECT_EQ("effects 2 with:" + id(1) + "|after:" + id(2) + ",with:" + id(3), Line(lines, "effects 2"));
}

// A refused deck must report failure and still answer SlideCount with 0. The zip case is a bare
// end record of 4 + 18 = 22 bytes, a valid archive without entries, so it gets past a check of the
// signature alone.
TEST(PptxEngine, RefusesWhatIsNoDeck)
{
    TempDir dir("pptx_refuse");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"text", "hello"},
        {"zip without presentation", std::string("PK\x05\x06", 4) + std::string(18, '\0')},
    };
    for (const auto& [name, bytes] : cases) {
        Presentation deck;
        std::string error;
        EXPECT_FALSE(deck.OpenBytes(bytes, &error)) << name;
        EXPECT_EQ(0, deck.SlideCount()) << name;
    }
}

TEST(PptxText, LinesBreaksAndMeasure)
{
    TempDir dir("pptx_text");
    ASSERT_TRUE(decktest::Make(dir / "a.pptx", R"({"slides":[{"shapes":[
      {"name":"Narrow","box":[40,40,120,300],"text":"","size":20},
      {"name":"Fit","box":[40,360,300,20],"text":"x","autofit":"shape"},
      {"name":"Cam","box":[400,40,200,100],"text":"Aa","font":"Cambria","size":20}]}]})"));
    Presentation deck;
    ASSERT_TRUE(deck.Open(dir / "a.pptx"));
    TextFrame f = deck.SlideAt(1).FindShape(L"Narrow").Frame();
    // The "\r\n" must read back as a single "\r", while "\v" stays a line break inside its
    // paragraph.
    f.SetText(L"alpha beta gamma delta epsilon zeta eta theta\r\nlast\vline");
    EXPECT_EQ(L"alpha beta gamma delta epsilon zeta eta theta\rlast\vline", f.Text());
    const auto lines = f.Lines();
    // "last" and "line" make two lines, so the first paragraph has to wrap into at least three
    // within the 120 point box.
    ASSERT_GE(lines.size(), 5u);
    // Lines cover the text without gaps; each about 1.2 times the size.
    size_t at = 0;
    // A line's length includes the break character or space that ends it; otherwise the next start
    // would not meet the running end, nor the last line reach the text's size.
    for (const auto& l : lines) {
        EXPECT_EQ(at, l.start);
        at = l.start + l.length;
        EXPECT_NEAR(24, l.height, 3);
    }
    EXPECT_EQ(f.Text().size(), at);
    const double h = f.BoundHeight();
    // Cutting the last line that is a paragraph of its own leaves no empty paragraph.
    f.SetText(L"one\rtwo\rthree");
    const double three = f.BoundHeight();
    // The last line starts at 8, after "one\r" and "two\r". Keeping 8 characters leaves a trailing
    // "\r" whose empty paragraph must go too, so the height falls to two of three equal lines.
    f.Truncate(f.Lines().back().start);
    EXPECT_EQ(L"one\rtwo", f.Text());
    EXPECT_NEAR(three * 2 / 3, f.BoundHeight(), 0.5);
    EXPECT_GT(h, three);
    EXPECT_EQ(1, deck.SlideAt(1).FindShape(L"Fit").Frame().AutoSize());
    EXPECT_EQ(0, f.AutoSize());
    EXPECT_EQ(L"Cambria", deck.SlideAt(1).FindShape(L"Cam").Frame().FontName());
    // The frame goes on reporting Cambria; the substitute family serves measuring only.
    EXPECT_EQ("Caladea", MeasuringFamily("Cambria"));
    EXPECT_EQ("Carlito", MeasuringFamily("calibri"));
}

TEST(PptxTable, RowsGrowWithTheirText)
{
    TempDir dir("pptx_table");
    ASSERT_TRUE(decktest::Make(dir / "a.pptx", R"({"slides":[{"shapes":[
      {"name":"T","box":[40,40,200,40],"rows":[["H","H"],["a","b"]],"rowHeight":20}]}]})"));
    Presentation deck;
    ASSERT_TRUE(deck.Open(dir / "a.pptx"));
    Shape t = deck.SlideAt(1).FindShape(L"t");
    EXPECT_EQ(2, t.Rows());
    EXPECT_EQ(2, t.Columns());
    EXPECT_NEAR(43.2, t.GetBox().height, 0.01);  // 12 pt lines and margins pass the set 20
    t.CellAt(2, 1).Text().SetText(L"1\r2\r3\r4");
    // Four lines of 12 points at about 1.2 times the size come to 57.6, so the row passes 60 only
    // if the cell margins are counted.
    EXPECT_GT(t.RowHeight(2), 60);
    t.AddRow();
    // The first call appends an empty row at the end; this one puts an empty row at 2 and moves
    // the four-line row to 3.
    t.AddRow(2);
    EXPECT_EQ(4, t.Rows());
    EXPECT_EQ(L"", t.CellAt(2, 1).Text().Text());
    EXPECT_EQ(L"1\r2\r3\r4", t.CellAt(3, 1).Text().Text());
    t.DeleteRow(1);
    // The header row is gone and the empty row has moved up, so the first cell is empty instead of
    // "H".
    EXPECT_EQ(L"", t.CellAt(1, 1).Text().Text());
    // Colours are in BGR order with red in the low byte, so this is red, and Fill returns it in
    // the same order.
    t.CellAt(1, 2).SetFill(0x0000FF);
    EXPECT_EQ(std::make_pair(true, 0x0000FFu), t.CellAt(1, 2).Fill());
    t.FitTable();
    ASSERT_TRUE(deck.SaveAs(dir / "out.pptx"));
    EXPECT_TRUE(Errors(Check(dir / "out.pptx")).empty());
}
