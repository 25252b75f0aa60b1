// Form layouts: archives written by an independent Python script stored back byte for
// byte, untrusted archives, tag placement, line pieces, and the rows cut out of a layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "drawing/drawing.h"
#include "figures/ol_arc.h"
#include "forms/fe_item.h"
#include "forms/fi_form_row.h"
#include "lines/shape_svg.h"
#include "platform/archive/archive.h"
#include "platform/gdi/path_record.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"
#include "shapes/cmd_machine.h"
#include "shapes/events.h"
#include "shapes/matrix.h"
#include "lines/ln_shadow.h"
#include "lines/ln_symb.h"
#include "lines/ln_wrap.h"
#include "lines/r_symb.h"
#include "shapes/dgm_scale.h"
#include "shapes/text_style.h"
#include "structures/circuit.h"
#include "structures/form_layout.h"
#include "tests/support/archive_fixtures.h"

namespace {

// Checks form layouts from loading to editing. Archives written by a script are loaded, inspected
// and stored again; the other tests build their objects in memory, often through MakeRuledLayout,
// which puts rules into a Network, ties tags to them by line id and then calls Recalc. From there
// the tests cut rows, sort, clone, turn, select, delete, drag and exchange XML. Coordinates are
// world units with y growing upward, and drawing is compared in device points through a recorded
// path. Rows from BuildRows and shapes from Clone or CreateDropFeedback belong to the caller.
class FormLayoutArchives : public archive_fixtures::ScriptFixtures {
protected:
    // Runs once before the first test of the suite, so the tests share one set of fixtures and
    // must not change them.
    static void SetUpTestSuite() { WriteFixtures("form_layouts/write_fixtures.py"); }
};

TEST_F(FormLayoutArchives, EveryClassStoresBackByteForByte)
{
    // The first name is the fixture to load, the third the one its stored bytes must equal. They
    // differ for the older element and inline forms, which are stored in a newer form than the one
    // they were read from.
    ExpectStoresBack({
        {"line", "flLine", "line"},
        {"line_drawn", "flLine", "line_drawn"},
        {"element_s3", "flElement", "element_s3"},
        {"element_s2", "flElement", "element_s2_as3"},
        {"element_s1", "flElement", "element_s1_as3"},
        {"inline", "flInline", "inline"},
        {"inline_old_type", "flInline", "inline_old_type_as1"},
        {"layout", "kFormLayout", "layout"},
    });
}

TEST_F(FormLayoutArchives, FieldsComeBackAsWritten)
{
    // The loaded object stays owned by e2; the cast pointer is only a view of it and is asserted
    // because the next lines read through it.
    auto e2 = archive_fixtures::Load(Bytes("element_s2"));
    auto* e = dynamic_cast<flElement*>(e2.get());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->tagFlags, flElement::AutoGrowTag);
    EXPECT_EQ(e->GetProperty(1912), L"20");
    EXPECT_EQ(e->lineId, 1u);
    EXPECT_EQ(e->lineCopy.PtStop, SPoint(0, 6000));

    auto lay = archive_fixtures::Load(Bytes("layout"));
    auto* l = dynamic_cast<kFormLayout*>(lay.get());
    ASSERT_TRUE(l);
    EXPECT_EQ(l->ReservedFlag, 1);
    EXPECT_EQ(l->CollectLines().size(), 5u);
    // The cache must hold one entry for each of the five lines straight after loading, without a
    // call to Recalc here.
    EXPECT_EQ(l->LineCache.size(), 5u);
    for (flLine* line : l->CollectLines()) {
        EXPECT_EQ(line->drawnLine.PtStart, line->planLine.PtStart);
        EXPECT_EQ(line->drawnLine.PtStop, line->planLine.PtStop);
    }
    // The numbers are left, top, right and bottom; y grows upward, so the top, 6000, is larger
    // than the bottom, 0.
    EXPECT_EQ(l->Bounds.GetBoundRect(), (WorldRect{0, 6000, 8000, 0}));

    // The body snapshot starts with the number of parts.
    CArchive ar;
    l->SerializeBody(ar);
    const auto body = ar.TakeStoredBytes();
    ASSERT_GE(body.size(), 4u);
    // Five of the seven parts are the lines counted above. The low byte comes first, so 7 followed
    // by three zero bytes is a 32-bit count of 7.
    EXPECT_EQ(body[0], 7);
    EXPECT_EQ(body[1] | body[2] | body[3], 0);
}

TEST_F(FormLayoutArchives, UntrustedArchivesFailOrBecomeDefined)
{
    // Damage of these kinds must end the load with an ArchiveException; a partly read object must
    // not be returned.
    for (const char* bad : {"bad_member", "bad_symbol", "bad_truncated"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(archive_fixtures::Load(Bytes(bad)), ArchiveException);
    }
    // This one loads without an exception. Its defect only matters when rows are built, and then
    // it must give an empty list.
    auto orphan = archive_fixtures::Load(Bytes("orphan"));
    auto* o = dynamic_cast<kFormLayout*>(orphan.get());
    ASSERT_TRUE(o);
    std::vector<fiFormRow*> rows;
    o->BuildRows(rows);
    EXPECT_TRUE(rows.empty());

    auto nan = archive_fixtures::Load(Bytes("nan_values"));
    auto* n = dynamic_cast<kFormLayout*>(nan.get());
    ASSERT_TRUE(n);
    ASSERT_EQ(n->CollectTags().size(), 1u);
    // NaN compares unequal to everything, itself included, so these equalities also prove that no
    // NaN was kept: the position becomes the middle of the line and the size becomes 0.
    EXPECT_EQ(n->CollectTags()[0]->position, 0.5);
    EXPECT_EQ(n->CollectTags()[0]->size, 0.0);
}

// One old number carries both a row type and an affinity. Old 13 splits into type 20 and affinity
// 20, while old 20 becomes type 10 with affinity 0. A number without an entry of its own, such as
// 7, falls back to 0 and 0, which is named "row".
TEST(FormLayoutTags, OldRowTypesSplitAndNamesComeFromTheTable)
{
    struct Case {
        int old, type, affinity;
        const wchar_t* name;
    };
    const Case cases[] = {
        {10, 0, 10, L"PH"}, {11, 0, 20, L"IH"}, {12, 0, 30, L"CH"}, {13, 20, 20, L"unnamed"},
        {20, 10, 0, L"IC"}, {30, 0, 40, L"TF"}, {31, 0, 50, L"PF"}, {7, 0, 0, L"row"},
    };
    for (const Case& c : cases) {
        // Starting at -1, which no case expects, shows up an output that the split leaves
        // unwritten.
        int32_t t = -1, a = -1;
        SplitOldFormRowType(c.old, t, a);
        EXPECT_EQ(t, c.type) << c.old;
        EXPECT_EQ(a, c.affinity) << c.old;
        EXPECT_EQ(FormTagDefaultName(t, a), c.name) << c.old;
    }
}

TEST(FormLayoutTags, PositionKeepsTheTagOnItsLine)
{
    // The tag is 300 long on a line of 600. Asking for 0 gives 1/6, so its centre stays 100 units
    // from the end; that is less than half the tag, so the clamp does not keep the whole tag
    // inside the line. Asking for 1 gives the mirrored 5/6.
    flElement e(1, olLn(SPoint(0, 0), SPoint(0, 600)), 0.5, 300);
    e.SetPosition(0);
    EXPECT_DOUBLE_EQ(e.position, 1.0 / 6.0);
    e.SetPosition(1);
    EXPECT_DOUBLE_EQ(e.position, 5.0 / 6.0);
    // On a line of 150 the two limits of 100 units from either end pass each other, so no position
    // satisfies both and the tag goes to the middle whatever was asked.
    e.lineCopy = olLn(SPoint(0, 0), SPoint(0, 150));
    e.SetPosition(0.1);
    EXPECT_EQ(e.position, 0.5);
    // A line of length 0 divides by nothing.
    e.lineCopy = olLn(SPoint(5, 5), SPoint(5, 5));
    // With no length to measure against, the clamp is left out and the position is stored as
    // given, while a length asked for ends as 0.
    e.SetPosition(0.2);
    EXPECT_EQ(e.position, 0.2);
    e.SetLength(100);
    EXPECT_EQ(e.size, 0.0);

    kBroadcastResources record;
    e.SetProperty(1901, L"10");
    // Property 17 has not been set, so the message fills it with the default name for row type 10
    // and affinity 0, the same IC that the table test expects.
    e.Ntfy_Broadcast(L"FORMSET_PRESAV", L"", record);
    EXPECT_EQ(e.GetProperty(17), L"IC");
    // With an empty text the message only fills in a missing GUID: the second call must keep the
    // first value, since other data may refer to it. The text "new" forces a fresh one.
    e.Ntfy_Broadcast(L"ASSIGN_GUIDS", L"", record);
    const std::wstring guid = e.GetProperty(1121);
    // A GUID written as text without braces has 32 hex digits and 4 hyphens.
    EXPECT_EQ(guid.size(), 36u);
    e.Ntfy_Broadcast(L"ASSIGN_GUIDS", L"", record);
    EXPECT_EQ(e.GetProperty(1121), guid);
    e.Ntfy_Broadcast(L"ASSIGN_GUIDS", L"new", record);
    EXPECT_NE(e.GetProperty(1121), guid);
}

TEST(FormLayoutTags, TheLabelShowsTheRowNameAndIgnoredRowsAreUnderlined)
{
    // The test keeps this pointer after handing it to the tag and reads the label through it, so
    // the tag has to hold this very object, not a copy. It is not deleted here because the tag
    // takes it over.
    auto* symbol = new kLnSymb();
    // The text style starts from a zeroed font without a face name, which lets the last assertion
    // show that RefreshLabel supplies the default face.
    symbol->GetStyle().FindOrAddText(LOGFONTW{}, 0, 0);
    flInline tag(1, olLn(SPoint(0, 0), SPoint(0, 1000)), 0.5, 300, symbol);
    tag.SetProperty(17, L" Items ");
    tag.SetProperty(1901, L"10");
    tag.RefreshLabel();
    ksText* text = symbol->GetTextElement();
    ASSERT_TRUE(text);
    // The blanks around the name are trimmed before the brackets are added.
    EXPECT_EQ(text->TheText, L"Items []");
    EXPECT_EQ(text->Font.lfUnderline, 0);
    // Setting the flag does not by itself promise a new label; RefreshLabel is called again to
    // carry it into the font.
    tag.Exec_FlagSet(1, 0x40000000, true);
    tag.RefreshLabel();
    EXPECT_EQ(text->Font.lfUnderline, 1);
    LOGFONTW def;
    InitDefaultLogFont(def);
    EXPECT_EQ(text->Font.FaceName(), def.FaceName());
}

// The first figure of what `draw` strokes into a path, in device points.
template <class Draw>
std::vector<POINT> TracedFigure(SDC& dc, Draw draw)
{
    // Between BeginPath and EndPath the strokes are recorded, not painted, so the callback must do
    // its drawing on this same dc.
    EXPECT_TRUE(dc.BeginPath());
    draw();
    EXPECT_TRUE(dc.EndPath());
    if (!dc.GetPath() || dc.GetPath()->Figures().empty())
        return {};
    // The figure is copied because the dc owns its path and the next recording may replace it.
    std::vector<POINT> f = dc.GetPath()->Figures().front();
    // Four corners are enough to describe a frame; a closing point after them is cut off. The
    // minimum keeps resize from padding a shorter figure with zero points.
    f.resize(std::min<size_t>(f.size(), 4));
    return f;
}

// Converts with the dc that did the drawing, so expected and traced points pass through the same
// mapping.
std::vector<POINT> DevicePoints(SDC& dc, const std::vector<SPoint>& world)
{
    std::vector<POINT> out;
    for (const SPoint& p : world)
        out.push_back(POINT{dc.WorldToDeviceX(p.x), dc.WorldToDeviceY(p.y)});
    return out;
}

// Compares point by point, so both the starting corner and the direction of travel count. One
// pixel of difference on each axis is allowed for rounding.
bool SamePoints(const std::vector<POINT>& a, const std::vector<POINT>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i].x - b[i].x) > 1 || std::abs(a[i].y - b[i].y) > 1)
            return false;
    return true;
}

// A tag of weight 10 on an upright line whose symbol has side lines 100 to its left and
// 50 to its right: picking, the selection and the drag outline cover that whole band.
TEST(FormLayoutTags, PickSelectionAndDragOutlineCoverTheSymbolsBand)
{
    auto* symbol = new kLnSymb();
    symbol->SetOutline(new olLn(SPoint(0, 0), SPoint(0, 1000)));
    // A positive distance lies to the left of the line's direction and a negative one to the
    // right; the span read below comes back with the same signs.
    symbol->Parts.AddTail(new kLnShadow(*symbol, 100));
    symbol->Parts.AddTail(new kLnShadow(*symbol, -50));
    // Centred at 500 with a length of 300, the tag covers y 350 to 650. The later expectations use
    // these two heights.
    flInline tag(1, olLn(SPoint(0, 0), SPoint(0, 1000)), 0.5, 300, symbol);
    tag.GetStyle().SetLineWeight(10);
    int b = 0, c = 0;
    symbol->GetPartsSpan(b, c);
    // The span may reach past the side lines, so only its minimum extent is fixed and the points
    // below are computed from the b and c actually returned.
    ASSERT_GE(b, 100);
    ASSERT_LE(c, -50);
    // The line runs up, so its left is -x.
    const struct {
        SPoint p;
        bool hit;
    } picks[] = {
        {{-(b / 2), 500}, true}, {{-(b + 5) + 1, 500}, true}, {{-(b + 5) - 3, 500}, false},
        {{-c / 2, 400}, true},   {{5 - c + 3, 500}, false},   {{-(b / 2), 300}, false},
    };
    // With b = 100 and c = -50, half the weight adds 5 on each side, so at tolerance 0 the band
    // runs from -105 to 55. Hence -104 hits while -108 and 58 miss. The last point is within the
    // band sideways, but its y of 300 lies below the tag's start at 350.
    for (const auto& pick : picks)
        EXPECT_EQ(tag.HitTest(pick.p, 0), pick.hit) << pick.p.x << "," << pick.p.y;

    CDC image;
    ASSERT_TRUE(image.CreateImageDC(2000, 2400));
    SDC dc(&image, nullptr, 1);
    // The window is as many world units wide and high as the image has pixels, so a pixel is about
    // one unit. Its top is larger than its bottom, which turns the y axis upward.
    dc.SetWorldWindow(RECT{-1000, 1200, 1000, -1200}, SPoint(0, 0));
    const double px = dc.GetWorldPerPixel();
    // The frame stands 2.5 pixels, rounded up, outside the band, plus half the weight of 10. At
    // one unit per pixel that is 3 + 5 = 8, giving x from -108 to 58 for b = 100 and c = -50.
    const int m = int(std::ceil(2.5 * px)) + 5;
    EXPECT_TRUE(SamePoints(TracedFigure(dc, [&] { tag.DrawSelection(dc); }),
                           DevicePoints(dc, {{-(b + m), 350}, {-(b + m), 650}, {m - c, 650}, {m - c, 350}})));
    // The drag outline: the tag's rectangle grown by two pixels on each side.
    const int grow = 2 * int(std::ceil(px));
    std::vector<POINT> outline = TracedFigure(dc, [&] { tag.DrawDragFeedback(dc, 0); });
    ASSERT_EQ(outline.size(), 4u);
    // Only the extremes are compared, because unlike the selection frame this outline is not tied
    // to a starting corner or direction.
    long left = outline[0].x, right = left, top = outline[0].y, bottom = top;
    for (const POINT& q : outline) {
        left = std::min<long>(left, q.x), right = std::max<long>(right, q.x);
        top = std::min<long>(top, q.y), bottom = std::max<long>(bottom, q.y);
    }
    EXPECT_NEAR(left, dc.WorldToDeviceX(-5 - grow), 1);
    EXPECT_NEAR(right, dc.WorldToDeviceX(5 + grow), 1);
    // Device y may run against world y, so the two ends are put in order with min and max before
    // they are compared.
    const long y0 = dc.WorldToDeviceY(650 + grow), y1 = dc.WorldToDeviceY(350 - grow);
    EXPECT_NEAR(top, std::min(y0, y1), 1);
    EXPECT_NEAR(bottom, std::max(y0, y1), 1);

    // The Interior page offers tags the gradients.
    EXPECT_TRUE(tag.Qry_GradientFillOk());

    // A shorter tag takes its symbol along.
    tag.SetLength(100);
    outlineFigure* line = symbol->GetUnwrappedOutline();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetStartPoint(), SPoint(0, 450));
    EXPECT_EQ(line->GetEndPoint(), SPoint(0, 550));
}

TEST(FormLayoutLines, TagsInterruptTheirLine)
{
    flLine line(SPoint(0, 0), SPoint(0, 1000));
    // A position is the tag's centre as a fraction of the line: 0.25 of 1000 with length 100
    // covers 200 to 300, and 0.75 covers 700 to 800. Three pieces are left around them.
    flElement a(1, line.drawnLine, 0.25, 100), b(1, line.drawnLine, 0.75, 100);
    const auto pieces = line.GetVisibleSegments({&a, &b});
    ASSERT_EQ(pieces.size(), 3u);
    const SPoint expected[3][2] = {{{0, 0}, {0, 200}}, {{0, 300}, {0, 700}}, {{0, 800}, {0, 1000}}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pieces[i].PtStart, expected[i][0]) << i;
        EXPECT_EQ(pieces[i].PtStop, expected[i][1]) << i;
    }
    // A tag flush with the start leaves no zero-length piece.
    flElement c(1, line.drawnLine, 0.05, 100);
    // This tag covers 0 to 100, so the piece before it would have no length and is dropped; only
    // 100 to 1000 remains.
    EXPECT_EQ(line.GetVisibleSegments({&c}).size(), 1u);
}

TEST(FormLayoutLines, SideExtensionsLengthenTheOutline)
{
    // The line runs to the right, so its left side is the upper one, and a weight of 100 puts the
    // sides at y 50 and -50.
    flLine line(SPoint(0, 0), SPoint(1000, 0));
    line.GetStyle().SetLineWeight(100);
    line.SetProperty(34, L"50");
    line.SetProperty(38, L"20");
    // Property 34 pulls the upper side back by 50 at the start, and property 38 pushes the lower
    // side on by 20 at the end. The corners go along the left side from start to end, then back
    // along the right side.
    const std::array<SPoint, 4> expected = {SPoint(-50, 50), SPoint(1000, 50), SPoint(1020, -50), SPoint(0, -50)};
    EXPECT_EQ(line.GetOutlinePolygon(), expected);
    const WorldRect b = line.GetBounds();
    // The bounds must follow the extended corners, not the line's own ends at 0 and 1000, or the
    // extensions would fall outside them.
    EXPECT_EQ(b.left, -50);
    EXPECT_EQ(b.right, 1020);
}

// A layout of rules given as lines, and tags on given lines at given heights.
struct FormTagAt {
    // Position in the list of rules, not the line id; MakeRuledLayout translates it.
    int lineIndex;
    // World height of the tag's centre.
    int y;
    const wchar_t* rowType;
};

// Builds a layout the way an edited one looks: rules first, since a tag needs the id its line
// received, then the tags, then one Recalc over the finished network. The network takes over the
// shapes created here.
std::unique_ptr<kFormLayout> MakeRuledLayout(const std::vector<olLn>& rules, const std::vector<FormTagAt>& tags)
{
    auto layout = std::make_unique<kFormLayout>();
    // Holds the id AddTail returned for each rule, in the order of rules, so that a tag's index
    // finds the right line.
    std::vector<int32_t> ids;
    for (const olLn& r : rules)
        ids.push_back(layout->Network.AddTail(new flLine(r.PtStart, r.PtStop)));
    for (const FormTagAt& t : tags) {
        const olLn& r = rules[size_t(t.lineIndex)];
        const double L = r.GetLength();
        // The height becomes a fraction of the rule: 1500 on a rule from 0 to 6000 gives 0.25.
        // This only works for upright rules that run upward from their start. L is a double, so
        // the division keeps its fraction.
        auto* e = new flInline(uint32_t(ids[size_t(t.lineIndex)]), r, (t.y - r.PtStart.y) / L, 100, nullptr);
        e->SetProperty(1901, t.rowType);
        e->SetProperty(1908, L"0");
        layout->Network.AddTail(e);
    }
    // Comes last, because the results it derives depend on both the lines and the tags.
    layout->Recalc();
    return layout;
}

TEST(FormLayoutRows, RowsAreCutOutByTheRulesAroundEachTag)
{
    const olLn left(SPoint(0, 0), SPoint(0, 6000)), right(SPoint(8000, 0), SPoint(8000, 6000)),
        middle(SPoint(4000, 0), SPoint(4000, 6000)), h0(SPoint(0, 0), SPoint(8000, 0)),
        h1(SPoint(0, 3000), SPoint(8000, 3000)), h2(SPoint(0, 6000), SPoint(8000, 6000)),
        h15(SPoint(0, 1500), SPoint(8000, 1500));
    struct Case {
        const char* what;
        std::vector<olLn> rules;
        std::vector<FormTagAt> tags;
        std::vector<WorldRect> rows;
    };
    // Rows are left, top, right, bottom. A tag at 1500 takes the nearest rules below and above it,
    // 0 and 3000, and runs to a rule across. Type 0 passes the middle rule at 4000, type 40 stops
    // there. The rule at 1500 is level with its tag and bounds nothing, so that row reaches from 0
    // to 6000. A tag on x 4000, the centre of the bounds, builds to the left. Without a rule above
    // 4500 the tag gives no row.
    const Case cases[] = {
        {"two rows rightward", {left, right, h0, h1, h2}, {{0, 1500, L"0"}, {0, 4500, L"0"}},
         {{0, 3000, 8000, 0}, {0, 6000, 8000, 3000}}},
        {"a middle rule is passed", {left, right, middle, h0, h1, h2}, {{0, 1500, L"0"}, {0, 4500, L"40"}},
         {{0, 3000, 8000, 0}, {0, 6000, 4000, 3000}}},
        {"leftward from the right rule", {left, right, h0, h1, h2}, {{1, 1500, L"0"}, {1, 4500, L"0"}},
         {{0, 3000, 8000, 0}, {0, 6000, 8000, 3000}}},
        {"type 40 leftward stops at the next rule", {left, right, middle, h0, h1, h2}, {{1, 1500, L"40"}},
         {{4000, 3000, 8000, 0}}},
        {"a rule level with the tag is skipped", {left, right, h0, h15, h2}, {{0, 1500, L"0"}},
         {{0, 6000, 8000, 0}}},
        {"a tag level with the centre builds leftward", {left, right, middle, h0, h1, h2}, {{2, 1500, L"0"}},
         {{0, 3000, 4000, 0}}},
        {"no rule above", {left, right, h0, h1}, {{0, 4500, L"0"}}, {}},
        {"no tags", {left, right, h0, h1, h2}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto layout = MakeRuledLayout(c.rules, c.tags);
        std::vector<fiFormRow*> rows;
        layout->BuildRows(rows);
        // Ownership is taken before the assertion, so the rows are freed even when their number is
        // wrong and the test stops there.
        std::vector<std::unique_ptr<fiFormRow>> owned(rows.begin(), rows.end());
        ASSERT_EQ(rows.size(), c.rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i]->RowRect(), c.rows[i]) << i;
    }
}

TEST(FormLayoutRows, ARowTakesTheTagsSettings)
{
    auto layout = MakeRuledLayout({olLn(SPoint(0, 0), SPoint(0, 6000)), olLn(SPoint(8000, 0), SPoint(8000, 6000)),
                                   olLn(SPoint(0, 0), SPoint(8000, 0)), olLn(SPoint(0, 6000), SPoint(8000, 6000))},
                                  {{0, 3000, L"10"}});
    flElement* tag = layout->CollectTags().at(0);
    tag->SetProperty(17, L"Items");
    tag->SetProperty(1910, L"stamp");
    // The assignment replaces the whole flag word, so only these two flags are on and the last
    // expectation can rely on a third being off.
    tag->tagFlags = flElement::GuidInXmlTag | flElement::AutoGrowTag;
    std::vector<fiFormRow*> rows;
    layout->BuildRows(rows);
    ASSERT_EQ(rows.size(), 1u);
    std::unique_ptr<fiFormRow> row(rows[0]);
    EXPECT_EQ(row->GetProperty(17), L"Items");
    // The row type is stored on the tag as the text "10" in property 1901 and arrives on the row
    // as a number.
    EXPECT_EQ(row->RowType(), 10);
    // Not everything is copied: the tag's property 1910 stays behind, and the row has it empty.
    EXPECT_EQ(row->GetProperty(1910), L"");
    EXPECT_NE(row->Qry_Flag(13, 0x1), 0u);
    EXPECT_NE(row->Qry_Flag(6, 0x10000), 0u);
    EXPECT_EQ(row->Qry_Flag(13, 0x8), 0u);
}

// Each tag flag lands on its own row flag and on no other; a flag the tag lacks is off.
TEST(FormLayoutRows, EachTagFlagSetsOnlyItsRowFlag)
{
    struct Flag {
        uint32_t tagGroup, tagBit, rowGroup, rowBit;
    };
    // The four flags in group 1 keep their group and bit on the row. The three in group 14 are
    // moved: 0x1 and 0x8 go to group 13 with the same bit, and 0x4 goes to group 6 as 0x10000.
    const Flag flags[] = {
        {14, 0x1, 13, 0x1},
        {14, 0x4, 6, 0x10000},
        {1, 0x4000000, 1, 0x4000000},
        {1, 0x2000, 1, 0x2000},
        {14, 0x8, 13, 0x8},
        {1, 0x20000000, 1, 0x20000000},
        {1, 0x40000000, 1, 0x40000000},
    };
    for (const Flag& on : flags) {
        SCOPED_TRACE(testing::Message() << on.tagGroup << "/" << std::hex << on.tagBit);
        // A new layout for each flag keeps the settings of the previous round out of this one.
        auto layout = MakeRuledLayout({olLn(SPoint(0, 0), SPoint(0, 6000)), olLn(SPoint(8000, 0), SPoint(8000, 6000)),
                                       olLn(SPoint(0, 0), SPoint(8000, 0)), olLn(SPoint(0, 6000), SPoint(8000, 6000))},
                                      {{0, 3000, L"10"}});
        flElement* tag = layout->CollectTags().at(0);
        // Each listed flag is written, the others explicitly to off, so a default that starts on
        // cannot pass for a copied flag.
        for (const Flag& f : flags)
            tag->Exec_FlagSet(f.tagGroup, f.tagBit, f.tagBit == on.tagBit && f.tagGroup == on.tagGroup);
        std::vector<fiFormRow*> rows;
        layout->BuildRows(rows);
        ASSERT_EQ(rows.size(), 1u);
        std::unique_ptr<fiFormRow> row(rows[0]);
        // Both references point into the same array, so equal addresses mean the same table row;
        // just that one may be on.
        for (const Flag& f : flags)
            EXPECT_EQ(row->Qry_Flag(f.rowGroup, f.rowBit) != 0, &f == &on) << f.rowGroup << "/" << std::hex << f.rowBit;
    }
}

TEST(FormLayoutShape, SortingPutsTheLinesNearestTheCentreFirstAndACloneKeepsTheTags)
{
    auto layout = MakeRuledLayout({olLn(SPoint(0, 0), SPoint(0, 6000)), olLn(SPoint(0, 0), SPoint(8000, 0)),
                                   olLn(SPoint(0, 3000), SPoint(8000, 3000))},
                                  {{0, 1500, L"0"}});
    // The bounds run to 8000 by 6000, so the centre is (4000, 3000). The rule at height 3000
    // passes through it at distance 0, ahead of the bottom rule at 3000 and the left rule at 4000.
    layout->SortLines();
    const auto lines = layout->CollectLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]->planLine.PtStart, SPoint(0, 3000));
    // The tag must still stand behind the lines in the network after sorting.
    EXPECT_EQ(layout->Network.Shapes().back()->IsKindOf(RUNTIME_CLASS(flElement)), true);

    std::unique_ptr<kShape> copy(layout->Clone());
    auto* c = dynamic_cast<kFormLayout*>(copy.get());
    ASSERT_TRUE(c);
    ASSERT_EQ(c->CollectTags().size(), 1u);
    kShape* line = nullptr;
    // The tag's id is looked up in the copy's own network. Sorting has moved the left rule from
    // its first place, so a link kept by position would now lead to another line.
    ASSERT_TRUE(c->Network.Lookup(int32_t(c->CollectTags()[0]->lineId), line));
    EXPECT_EQ(static_cast<flLine*>(line)->planLine.PtStop, SPoint(0, 6000));
    // Only the archive sizes are compared, which shows that the copy holds as much as the layout,
    // not that the bytes agree.
    EXPECT_EQ(archive_fixtures::Store(*c).size(), archive_fixtures::Store(*layout).size());
}

TEST(FormLayoutShape, ASlightTurnKeepsLevelAndUprightLinesAxisParallel)
{
    // The layout takes over these lines. They are a level one, an upright one and a slanted one,
    // and the indexes below rely on that order being kept.
    std::vector<kShape*> lines{new flLine(SPoint(0, 0), SPoint(8000, 0)), new flLine(SPoint(0, 0), SPoint(0, 6000)),
                               new flLine(SPoint(0, 6000), SPoint(8000, 5000))};
    kFormLayout layout(lines);
    Matrix m;
    // The angle is 0.02 radians. Turned end by end, the level line of 8000 would get ends about
    // 160 apart in height, so the equal heights below show that it is treated separately.
    m.MakeRotationAbout(0.02, SPoint(4000, 3000));
    layout.Transform(m);
    const auto after = layout.CollectLines();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0]->planLine.PtStart.y, after[0]->planLine.PtStop.y);
    EXPECT_NE(after[0]->planLine.PtStart.y, 0) << "the level line moved with the turn";
    EXPECT_EQ(after[1]->planLine.PtStart.x, after[1]->planLine.PtStop.x);
    // A slanted line takes both turned ends; every line is drawn as planned.
    SPoint end(8000, 5000);
    // The same matrix and the same rounding are applied to the expected point, so it can be
    // compared exactly.
    end.Transform(m);
    EXPECT_EQ(after[2]->planLine.PtStop, end);
    for (const flLine* l : after) {
        EXPECT_EQ(l->drawnLine.PtStart, l->planLine.PtStart);
        EXPECT_EQ(l->drawnLine.PtStop, l->planLine.PtStop);
    }
    EXPECT_EQ(layout.LineCache.size(), 3u);
}

TEST(FormLayoutShape, AnAppliedStyleReachesTheLinesUnderTheLayoutsOwnColourBits)
{
    struct Row {
        // The value 2 in include marks the colour bit of FlagBits as the layout's own; the colour
        // bit itself is bit 0.
        uint8_t include, layoutBit, givenBit, lineBit;
    };
    // Without its own colour the layout passes the given bit on; with it, its own.
    const Row rows[] = {{0, 0, 1, 1}, {2, 0, 1, 0}, {2, 1, 0, 1}, {2, 1, 1, 1}};
    for (const Row& r : rows) {
        // Packs the row into one distinct number for the trace: include 2, layout bit 1 and given
        // bit 0 give 22.
        SCOPED_TRACE(int(r.include * 10 + r.layoutBit * 2 + r.givenBit));
        std::vector<kShape*> lines{new flLine(SPoint(0, 0), SPoint(8000, 0))};
        kFormLayout layout(lines);
        layout.GetStyle().IncludeBits = r.include;
        layout.GetStyle().FlagBits = r.layoutBit;
        kStyle given;
        // The given style also claims its colour as its own, so the last three rows are a real
        // conflict, and the layout wins it.
        given.IncludeBits = 2;
        given.FlagBits = r.givenBit;
        layout.ApplyStyle(given);
        // The mask leaves out the other flag bits, which this test says nothing about.
        EXPECT_EQ(layout.CollectLines()[0]->GetStyle().FlagBits & 1, r.lineBit);
    }
}

} // namespace

namespace {

TEST(FormLayoutEditing, NewLinesRunBetweenTheLinesTheyCross)
{
    // Half the length of a new line, read from the same setting with its default, so the
    // expectations hold even where the setting has been changed.
    const int32_t h = DgmScale().ReadLengthSetting(L"FormLayout", L"NewLineLength", L"2 in", 28880) / 2;
    const olLn left(SPoint(0, 0), SPoint(0, 6000)), right(SPoint(8000, 0), SPoint(8000, 6000)),
        bottom(SPoint(0, 0), SPoint(8000, 0)), top(SPoint(0, 6000), SPoint(8000, 6000));
    struct Case {
        const char* what;
        std::vector<olLn> rules;
        SPoint drop;
        int degrees;
        SPoint start, end;
    };
    // A level line through (3000, 2000) is cut at the rules it crosses on either side. On a side
    // without a crossing it ends h from the drop. In the last case the ends at height 5998 lie 2
    // from the corners at 6000, within the tolerance of 6, so both snap and the line stays level.
    const Case cases[] = {
        {"two crossings: left to right", {left, right, bottom, top}, {3000, 2000}, 0, {0, 2000}, {8000, 2000}},
        {"one crossing", {left, bottom}, {3000, 2000}, 0, {0, 2000}, {3000 + h, 2000}},
        {"no crossing", {left}, {-100000, 2000}, 0, {-100000 - h, 2000}, {-100000 + h, 2000}},
        {"an end near a corner snaps onto it", {left, right, bottom, top}, {3000, 5998}, 0, {0, 6000}, {8000, 6000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto layout = MakeRuledLayout(c.rules, {});
        // The angle is passed in radians. No scale is given, so the default one applies, which is
        // why h is read from a default DgmScale.
        const kFormLayout::NewLine nl = layout->ComputeNewLine(c.drop, c.degrees * 3.141592653589793 / 180, nullptr, 6);
        EXPECT_EQ(nl.start, c.start);
        EXPECT_EQ(nl.end, c.end);
    }
}

TEST(FormLayoutEditing, ALinePickedUpWithCtrlCarriesItsDirection)
{
    struct Case {
        SPoint a, b;
        int degrees;
    };
    // The direction has no sense of forward or back, so swapping the ends still gives 45. A line
    // within about one degree of level or upright snaps: 17 in 1000 is 0.97 degrees, so it gives
    // 90 or 0, and the slight fall that measures about 179 also becomes 0.
    const Case cases[] = {
        {{0, 0}, {1000, 1000}, 45}, {{0, 0}, {1000, -1000}, 135}, {{1000, 1000}, {0, 0}, 45},
        {{0, 0}, {17, 1000}, 90},   {{0, 0}, {-17, 1000}, 90},    {{0, 0}, {1000, 17}, 0},
        {{0, 0}, {1000, -17}, 0},   {{0, 0}, {0, 1000}, 90},      {{0, 0}, {1000, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormLineDragDegrees(olLn(c.a, c.b)), c.degrees) << c.b.x << "," << c.b.y;
}

TEST(FormLayoutEditing, ATagDraggedOverAnUprightRulePreviewsTheStretchItWouldCover)
{
    auto layout = MakeRuledLayout({olLn(SPoint(0, 0), SPoint(0, 6000)), olLn(SPoint(8000, 0), SPoint(8000, 6000)),
                                   olLn(SPoint(0, 0), SPoint(8000, 0)), olLn(SPoint(0, 6000), SPoint(8000, 6000))},
                                  {});
    // Inches of 1000 world units.
    kDrawing form(L"Form", DgmScale(2, 4, 1.0, 1000));
    const DgmScale* scale = form.GetDrawingScale();
    int32_t inch = 0;
    ASSERT_TRUE(scale->ParseUserLength(L"1 in", inch));
    // The expected ends and strokes below are built on this length, so a different scale has to
    // stop the test here.
    ASSERT_EQ(inch, 1000);
    struct Case {
        const char* what;
        SPoint drop;
        const wchar_t* length;
        bool found;
        SPoint start, end;
    };
    // One inch around 3000 runs from 2500 to 3500, and without a length the stretch is half that,
    // 2750 to 3250. At 100 the lower end would fall to -400 and is cut to 0 while the upper end
    // stays at 600: the stretch gets shorter and is not shifted. The second drop is 2 beside the
    // rule, still within the tolerance of 6.
    const Case cases[] = {
        {"centred on the drop", {0, 3000}, L"1 in", true, {0, 3000 - inch / 2}, {0, 3000 + inch / 2}},
        {"half an inch without a length", {2, 3000}, L"", true, {0, 3000 - inch / 4}, {0, 3000 + inch / 4}},
        {"cut at the rule's end", {0, 100}, L"1 in", true, {0, 0}, {0, 100 + inch / 2}},
        {"the right rule", {8000, 3000}, L"1 in", true, {8000, 3000 - inch / 2}, {8000, 3000 + inch / 2}},
        {"a level rule carries no tag", {4000, 0}, L"1 in", false, {}, {}},
        {"beside every rule", {4000, 3000}, L"1 in", false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SPoint a, b;
        ASSERT_EQ(layout->FindTagPreview(c.length, c.drop, 6, scale, a, b), c.found);
        // The ends have no meaning when no rule was found, so they are not read.
        if (!c.found)
            continue;
        EXPECT_NEAR(a.x, c.start.x, 1);
        EXPECT_NEAR(a.y, c.start.y, 1);
        EXPECT_NEAR(b.x, c.end.x, 1);
        EXPECT_NEAR(b.y, c.end.y, 1);
    }
    // The feedback: a stroke on either side of the stretch at the tool tolerance, as
    // wide as it; none away from the upright rules.
    kToolContext view;
    // The event reaches the scale through the view's drawing, so this must be set for "1 in" to
    // measure 1000 units.
    view.drawing = &form;
    event_OLEDrag over(&view, 1, SPoint(0, 3000));
    over.text1 = L"ADDTAG";
    over.text2 = L"1 in";
    std::unique_ptr<kShape> feedback(layout->CreateDropFeedback(over));
    auto* strokes = dynamic_cast<kRSymb*>(feedback.get());
    ASSERT_NE(strokes, nullptr);
    ASSERT_EQ(strokes->Components.GetCount(), 2u);
    EXPECT_EQ(strokes->GetStyle().GetDrawnLineWeight(), 6);
    std::vector<int32_t> xs;
    for (kShape* s : strokes->Components.Shapes()) {
        auto* stroke = dynamic_cast<kLnWrap*>(s);
        ASSERT_NE(stroke, nullptr);
        const SPoint a = stroke->GetBaseFigure()->GetStartPoint(), b = stroke->GetBaseFigure()->GetEndPoint();
        EXPECT_EQ(a.x, b.x);
        // The direction of a stroke is left open, so only the distance between its ends counts.
        EXPECT_NEAR(std::abs(double(b.y) - a.y), inch, 2);
        xs.push_back(a.x);
    }
    // The order of the two strokes is not part of the rule either, so the positions are sorted
    // before they are compared.
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<int32_t>{-6, 6}));
    over.point = SPoint(4000, 3000);
    // The same event, moved to a point 4000 from either upright rule, must give no shape at all.
    EXPECT_EQ(layout->CreateDropFeedback(over), nullptr);
}

TEST(FormLayoutEditing, AHoveredLineToolIsMeasuredOnTheDrawingsScale)
{
    // Rules across only: a level line dropped right of them crosses nothing.
    auto layout = MakeRuledLayout({olLn(SPoint(0, 0), SPoint(8000, 0)), olLn(SPoint(0, 6000), SPoint(8000, 6000))}, {});
    // Inches of 1000 world units: the new line is 2000 long, 1000 each side of the drop.
    kDrawing form(L"Form", DgmScale(2, 4, 1.0, 1000));
    kToolContext view;
    view.drawing = &form;
    struct Case {
        SPoint drop;
        bool accepted;
    };
    // The default scale's NewLineLength is far longer and would reach the rules from both.
    // At 9000 the new line starts at the rules' end: its rectangle reaches back over it.
    const Case cases[] = {{{9500, 3000}, false}, {{8500, 3000}, true}, {{9000, 3000}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drop.x);
        event_OLEDrag over(&view, 1, c.drop);
        over.text1 = L"ADDLINE";
        over.text2 = L"0";
        // Acceptance and feedback are separate answers: the drop at 9500 is refused, since its
        // line starts at 8500, beyond the rules' end at 8000, yet its feedback line is still built
        // and measured below.
        EXPECT_EQ(layout->Qry_AcceptsCommand(&over, 3), c.accepted);
        std::unique_ptr<kShape> feedback(layout->CreateDropFeedback(over));
        auto* line = dynamic_cast<kLnWrap*>(feedback.get());
        ASSERT_NE(line, nullptr);
        auto* outline = dynamic_cast<const olArc*>(line->GetBaseFigure());
        ASSERT_NE(outline, nullptr);
        // An arc with the right ends could still be curved, so straightness is tested on its own.
        EXPECT_TRUE(outline->IsStraight());
        EXPECT_EQ(outline->PtStart, SPoint(c.drop.x - 1000, 3000));
        EXPECT_EQ(outline->PtStop, SPoint(c.drop.x + 1000, 3000));
    }
}

TEST(FormLayoutEditing, ACtrlMoveOnALinePaintsThePickBeforeTheLineToolLeaves)
{
    // Records, at each forced paint, whether the drag record was already made.
    struct PaintWindow : kViewWindow {
        // Has to be set before a mouse event is sent, because UpdateNow reads through it.
        kToolContext* context = nullptr;
        std::vector<bool> paints;
        void InvalidateDeviceRect(const RECT&, bool) override {}
        void UpdateNow() override { paints.push_back(context->dragData != nullptr); }
    };
    auto layout = MakeRuledLayout({olLn(SPoint(0, 0), SPoint(0, 6000)), olLn(SPoint(0, 0), SPoint(8000, 0))},
                                  {{0, 3000, L"0"}});
    kCmdMachine m(nullptr);
    struct Case {
        const char* what;
        SPoint at;
        size_t paints;
        bool record;
    };
    // Only the line itself reacts to the Ctrl move. A tag lying on a line takes precedence over
    // it, and the empty space inside the layout, though it belongs to the layout, starts nothing.
    const Case cases[] = {
        {"a line", {4000, 0}, 1, true},
        {"a tag", {0, 3000}, 0, false},
        {"nothing", {4000, 3000}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Window and view are new for each case, so a drag record left by the line case cannot
        // count for the next ones.
        PaintWindow window;
        kToolContext view;
        view.window = &window;
        window.context = &view;
        event_mouse move(&view, MouseKind::Move, KeyFlag::Ctrl, c.at, c.at);
        layout->Ntfy_mouse(move, m);
        ASSERT_EQ(window.paints.size(), c.paints);
        if (c.paints) {
            // The single paint must have seen no drag record: the picked line is shown first and
            // the record is made afterwards. The guard around it avoids front() on an empty list.
            EXPECT_FALSE(window.paints.front());
        }
        EXPECT_EQ(view.dragData != nullptr, c.record);
    }
}

TEST(FormLayoutEditing, TheStatusTextMeasuresThePickedTagElseTheBounds)
{
    auto layout = MakeRuledLayout({olLn(SPoint(0, 0), SPoint(0, 6000)), olLn(SPoint(8000, 0), SPoint(8000, 6000)),
                                   olLn(SPoint(0, 0), SPoint(8000, 0))},
                                  {{0, 1500, L"0"}});
    const DgmScale scale(2, 4, 1.0, 1000);
    std::wstring bounds, stretch;
    layout->Bounds.AppendStatusText(bounds, scale);
    // The tag is 100 long around 1500, so its stretch is 1450 to 1550.
    olLn(SPoint(0, 1450), SPoint(0, 1550)).AppendStatusText(stretch, scale);
    // If both texts were the same, the two comparisons below could not tell which one was used.
    ASSERT_NE(bounds, stretch);
    std::wstring text;
    layout->AppendStatusText(text, scale);
    EXPECT_EQ(text, bounds);
    ASSERT_TRUE(layout->SelectPartAt(SPoint(0, 1500), 3, nullptr));
    // The call appends, so the earlier text has to be removed first.
    text.clear();
    layout->AppendStatusText(text, scale);
    EXPECT_EQ(text, stretch);
}

TEST(FormLayoutEditing, DeletingALineTakesItsTagsAndTheLastTwoLinesStay)
{
    auto layout = MakeRuledLayout({olLn(SPoint(0, 0), SPoint(0, 6000)), olLn(SPoint(8000, 0), SPoint(8000, 6000)),
                                   olLn(SPoint(0, 0), SPoint(8000, 0))},
                                  {{0, 1500, L"0"}, {0, 4500, L"0"}, {1, 3000, L"0"}});
    // Height 800 is on the left rule but clear of its tags at 1450 to 1550 and 4450 to 4550, so
    // the line is picked and not a tag.
    ASSERT_TRUE(layout->SelectPartAt(SPoint(0, 800), 3, nullptr));
    ASSERT_TRUE(layout->DeleteActivePart());
    EXPECT_EQ(layout->CollectLines().size(), 2u);
    // The two tags of the deleted line go with it, since their line id would lead nowhere; the tag
    // on the right rule stays.
    EXPECT_EQ(layout->CollectTags().size(), 1u);
    ASSERT_TRUE(layout->SelectPartAt(SPoint(4000, 0), 3, nullptr));
    // Two lines are left, so the deletion is refused although a line is selected.
    EXPECT_FALSE(layout->DeleteActivePart());
    // The layout is hit anywhere inside its rules, not only on them.
    EXPECT_TRUE(layout->HitTest(SPoint(4000, 3000), 0));
    EXPECT_FALSE(layout->HitTest(SPoint(9000, 3000), 3));
    // A click on empty space inside drops the part selection.
    EXPECT_EQ(layout->SelectPartAt(SPoint(4000, 3000), 3, nullptr), nullptr);
    kShape* part = nullptr;
    EXPECT_FALSE(layout->GetActivePart(part));
}

} // namespace

namespace {

TEST(FormLayoutXml, ShapePartRoundTripsAndNoSvgForLayoutsAndCircuits)
{
    const olLn line(SPoint(0, 0), SPoint(0, 1000));
    std::vector<std::unique_ptr<kShape>> shapes;
    shapes.emplace_back(new flLine(line.PtStart, line.PtStop));
    shapes.emplace_back(new flElement(1, line, 0.5, 100));
    shapes.emplace_back(new flInline(1, line, 0.5, 100, nullptr));
    // The list holds plain shape pointers, so the layout is released from its own pointer and
    // handed over.
    shapes.emplace_back(MakeRuledLayout({line, olLn(SPoint(0, 0), SPoint(900, 0))}, {{0, 500, L"0"}}).release());
    shapes.emplace_back(new ceWire(line.PtStart, line.PtStop));
    shapes.emplace_back(new ceElement(1, line, 0.5, 100));
    shapes.emplace_back(new ceInline(1, line, 0.5, 100, nullptr));
    std::vector<kShape*> wires{new ceWire(line.PtStart, line.PtStop)};
    shapes.emplace_back(new kCircuit(wires));
    for (auto& s : shapes) {
        SCOPED_TRACE(s->GetRuntimeClass()->m_lpszClassName);
        // The id, weight and property are set to values that a new object is not expected to have,
        // so finding them again means they came through the XML.
        s->SetId(17);
        s->GetStyle().SetLineWeight(33);
        s->SetProperty(17, L"Rule");
        XmlCursor xml;
        xml.AddElem(L"Shape");
        xml.IntoElem();
        // The same method writes with true and reads with false, so both directions must visit the
        // fields alike. The cursor has to stand inside the Shape element in both cases.
        s->XmlExchange(xml, nullptr, true);
        const std::wstring doc = xml.GetDoc();
        // The reading side starts from a new object of the same runtime class and shares nothing
        // with the one written.
        std::unique_ptr<kShape> back(static_cast<kShape*>(s->GetRuntimeClass()->CreateObject()));
        XmlCursor in(doc);
        ASSERT_TRUE(in.FindElem(L"Shape"));
        in.IntoElem();
        back->XmlExchange(in, nullptr, false);
        EXPECT_EQ(back->GetId(), 17);
        EXPECT_EQ(back->GetStyle().GetDrawnLineWeight(), 33);
        EXPECT_EQ(back->GetProperty(17), L"Rule");
        XmlCursor svg;
        svg.AddElem(L"svg");
        svg.IntoElem();
        // Taken after the svg element is opened, so the comparison shows that WriteShapeSvg adds
        // nothing inside it, not even an empty child.
        const std::wstring empty = svg.GetDoc();
        WriteShapeSvg(*s, svg, nullptr, 1);
        EXPECT_EQ(svg.GetDoc(), empty);
    }
}

} // namespace
