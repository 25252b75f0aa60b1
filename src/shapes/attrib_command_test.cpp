/*
 * Drives attribute words through a box on a drawing and checks the shape, the recorded command and
 * the repaints. The word tests put a box on a tsDrawing, find it by the path {1, 1} and send an
 * event_shapeAttrib to Exec_Command, with a kCmdMachine whose pushed ids name the same path.
 * Exec_Command already changes the shape; Execute, Undo and a second Execute are then judged by
 * the drawing's archive bytes, so a stored difference that has no check of its own still fails.
 * The size-text test calls SetFontHeight on a bare box instead.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "core/model_build.h"
#include "shapes/cmd_test_drawing.h"
#include "shapes/drawing_context.h"
#include "shapes/style_elements.h"
#include "shapes/text_style.h"
#include "tests/support/string_table.h"

namespace {

// One row for RunAttribCases. The strings and numbers go into the event unchanged; a null changed
// only skips the look at the shape, while the command and the undo bytes are still checked.
struct AttribCase {
    const wchar_t* word;
    const wchar_t* argument;
    const wchar_t* value;
    // Their meaning depends on the word. SETFLAG takes the flag index from the low half of n1 and
    // the bits from the high half, so 1 | (0x4000 << 16) is index 1 with bits 0x4000, and n2
    // switches them on or off.
    int n1, n2;
    const wchar_t* description;  // null: nothing recorded
    std::function<bool(kShape&)> changed;
};

// Null when the style has no text element. The row checks dereference the result directly, so they
// fit only words that leave such an element behind.
const ksText* Text(kShape& s)
{
    return dynamic_cast<const ksText*>(s.GetStyle().FindText());
}

// Words match in either case, as LineColor and textalign show. A FONTHEIGHT in PT is stored as
// negative twips, 12 * 20 = 240 giving -240, while LU is stored positive, so -50 becomes 50.
// LINEWIDTH keeps 0x30 of 0x10030. An unknown argument or toggle (DIAG, TOGGLETEXTWHATEVER) still
// records a command, whereas an unknown word, or a value the shape already has, records nothing.
const AttribCase kCases[] = {
    {L"LineColor", L"", L"", 0x0000FF, 0, L"Set Color.",
     [](kShape& s) {
         // The getter's own result is tested too, since the value in c means something only when
         // the style has a line colour.
         viColor c;
         return s.GetStyle().GetLineColor(c) && c.GetColor() == 0x0000FF;
     }},
    {L"LINEWIDTH", L"", L"", 0x10030, 0, L"Set Width.", [](kShape& s) { return s.GetStyle().LineWeightLu == 0x30; }},
    {L"LINEPATTERN", L"", L"", 3, 0, L"Set Pattern.", nullptr},
    {L"FILLCOLOR", L"", L"", 0x00FF00, 1, L"Set Interior Color",
     [](kShape& s) {
         viColor c;
         return s.GetStyle().GetFillColor(c) && c.GetColor() == 0x00FF00;
     }},
    {L"FILLPTRNCOLOR", L"", L"", -1, 0, L"Set Interior Pattern Color", nullptr},
    {L"FONTHEIGHT", L"TWIPS", L"", -240, 0, L"Set Font.", [](kShape& s) { return Text(s)->Font.lfHeight == -240; }},
    {L"FONTHEIGHT", L"PT", L"", 12, 0, L"Set Font.", [](kShape& s) { return Text(s)->Font.lfHeight == -240; }},
    {L"FONTHEIGHT", L"LU", L"", -50, 0, L"Set Font.", [](kShape& s) { return Text(s)->Font.lfHeight == 50; }},
    {L"SETTEXT", L"", L"hello", 0, 0, L"Set Text.",
     [](kShape& s) { return Text(s)->TheText == L"hello" && s.GetStyle().GetNext() == Text(s); }},
    {L"textalign", L"HORZ", L"", 2, 0, L"Align Text", [](kShape& s) { return Text(s)->AlignHorz == 2; }},
    {L"TEXTALIGN", L"DIAG", L"", 2, 0, L"Align Text", [](kShape& s) { return Text(s)->AlignHorz == 1; }},
    {L"TEXTCONSTRAINTS", L"", L"", 5, 0, L"Set Text Constraints", [](kShape& s) { return Text(s)->Constraints == 5; }},
    {L"TEXTCOLOR", L"", L"", 0x123456, 0, L"Set Color.",
     [](kShape& s) { return Text(s)->TextColor.GetColor() == 0x123456 && (Text(s)->IncludeBits & 1); }},
    {L"TOGGLETEXTBOLD", L"", L"", 1, 0, L"Set Font.", [](kShape& s) { return Text(s)->Font.lfWeight == 700; }},
    {L"TOGGLETEXTITALIC", L"", L"", 1, 0, L"Set Font.", [](kShape& s) { return Text(s)->Font.lfItalic == 1; }},
    {L"TOGGLETEXTWHATEVER", L"", L"", 1, 0, L"Set Font.", nullptr},
    {L"SETPROPERTY", L"", L"Door", 17, 0, L"Set Property.", [](kShape& s) { return s.GetProperty(17) == L"Door"; }},
    {L"SETPROPERTY", L"", L"Same", 18, 0, nullptr, nullptr},
    {L"SETFLAG", L"", L"", 1 | (0x4000 << 16), 1, nullptr, nullptr},
    {L"SETFLAG", L"", L"", 1 | (0x4000 << 16), 0, L"Set Property.",
     [](kShape& s) { return s.Qry_Flag(1, 0x4000) == 0; }},
    {L"NOSUCHWORD", L"", L"", 1, 1, nullptr, nullptr},
};

} // namespace

// Runs the table; every description is expected with the prefix in front (the words
// are the string table's, whatever its language).
static void RunAttribCases(const std::wstring& prefix)
{
    for (const AttribCase& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.word) + L" " + c.argument));
        // A new drawing for each row, so no row sees what an earlier one changed and rows can be
        // added in any order.
        tsDrawing d;
        kToolContext ctx;
        d.L().shapes.AddTail(new tsBox({0, 10, 10, 0}));
        kShape& s = *d.Find({1, 1});
        // Property 18 and the flag are preset so that the "Same" row and the first SETFLAG row ask
        // for what is already there and must record nothing.
        s.SetProperty(18, L"Same");
        s.Exec_FlagSet(1, 0x4000, true);
        // Taken after the presets: this is the state that Undo has to bring back byte for byte.
        const ShapeMemBlock before = d.Bytes();
        kCmdMachine m(&d);
        // The machine is told the path id by id, layer first and then shape, matching the {1, 1}
        // used to find s.
        m.PushId(1);
        m.PushId(1);
        event_shapeAttrib e(&ctx, c.word, c.argument, c.value, L"", c.n1, c.n2, 0);
        s.Exec_Command(e, m);
        if (!c.description) {
            EXPECT_EQ(m.CommandCount(), 0u);
            EXPECT_EQ(d.Bytes(), before);
            continue;
        }
        // A failed ASSERT leaves the whole function, so the rows after it do not run.
        ASSERT_EQ(m.CommandCount(), 1u);
        EXPECT_EQ(m.GetDescription(), prefix + c.description);
        // Looked at before Execute: the word itself has to make the change, not the recorded
        // command.
        if (c.changed) {
            EXPECT_TRUE(c.changed(s));
        }
        // The first Execute runs on a shape that is already changed and must still report 1. The
        // bytes for the redo check are taken after it, so anything Execute adds is part of the
        // expected state.
        ASSERT_EQ(m.Execute(ctx), 1);
        const ShapeMemBlock after = d.Bytes();
        m.Undo(ctx);
        EXPECT_EQ(d.Bytes(), before);
        m.Execute(ctx);
        EXPECT_EQ(d.Bytes(), after);
    }
}

// With an empty prefix the descriptions must equal the words in kCases, so this run needs the
// English strings in force.
TEST(AttribCommand, WordsChangeRecordAndUndo)
{
    RunAttribCases(L"");
}

// Under another language every undo description is that table's text.
TEST(AttribCommand, DescriptionsComeFromTheStringTable)
{
    // Each English text gets a "~" in front under its own id. A description written into the code
    // instead of loaded from the table would lack the mark and fail.
    std::map<uint32_t, std::wstring> marked;
    for (const auto& [id, text] : test_strings::ReadSource(test_strings::EnglishSourcePath()))
        marked[id] = L"~" + text;
    // Must stay alive until RunAttribCases returns, because the descriptions are looked up while
    // the cases run.
    test_strings::ScopedStringTable table(marked);
    RunAttribCases(L"~");
}

// SetText and the SETTEXT word write the same text element; neither stores 510.
TEST(AttribCommand, SetTextAndWordAgree)
{
    // Two drawings built alike, so that their bytes can differ only through the way the text was
    // set.
    tsDrawing byCall, byWord;
    kToolContext ctx;
    byCall.L().shapes.AddTail(new tsBox({0, 10, 10, 0}));
    byWord.L().shapes.AddTail(new tsBox({0, 10, 10, 0}));
    kShape& a = *byCall.Find({1, 1});
    kShape& b = *byWord.Find({1, 1});

    a.SetText(&byCall, {1, 1}, L"Kitchen");
    kCmdMachine m(&byWord);
    m.PushId(1);
    m.PushId(1);
    event_shapeAttrib e(&ctx, L"SETTEXT", L"", L"Kitchen", L"", 0, 0, 0);
    // There is no Execute here: the word has already written the text when Exec_Command returns.
    b.Exec_Command(e, m);

    EXPECT_EQ(byCall.Bytes(), byWord.Bytes());
    for (kShape* s : {&a, &b}) {
        ASSERT_NE(Text(*s), nullptr);
        EXPECT_EQ(s->GetStyle().GetNext(), Text(*s));
        EXPECT_EQ(s->GetText(), L"Kitchen");
        // 510 can be read like a property although the property map holds no entry for it, so the
        // answer has to come from the text element.
        EXPECT_EQ(s->GetProperty(510), L"Kitchen");
        EXPECT_EQ(s->Properties().count(510), 0u);
    }
    // A second call reuses the element.
    a.SetText(&byCall, {1, 1}, L"Hall");
    EXPECT_EQ(a.GetText(), L"Hall");
    // The box first written by the word now takes the direct call as well; equal bytes show that
    // both routes left the same kind of element to reuse.
    b.SetText(&byWord, {1, 1}, L"Hall");
    EXPECT_EQ(byCall.Bytes(), byWord.Bytes());
}

namespace {

// Sends one FILLCOLOR word, runs its command and files the machine in h as one undo step. A colour
// of -1 switches the fill off. The ASSERTs leave only this helper, so a failure here does not stop
// the calling test.
void Fill(tsDrawing& d, kShape& s, kToolContext& ctx, int colour, int pattern, kCmdHistory& h)
{
    // Held by pointer because the history takes the machine over at the end.
    auto m = std::make_unique<kCmdMachine>(&d);
    m->PushId(1);
    m->PushId(1);
    event_shapeAttrib e(&ctx, L"FILLCOLOR", L"", L"", L"", colour, pattern, 0);
    s.Exec_Command(e, *m);
    ASSERT_EQ(m->CommandCount(), 1u);
    ASSERT_EQ(m->Execute(ctx), 1);
    h.Add(std::move(m));
}

// Null when the style has no ksFill; the tests below dereference it, so they call it only after a
// fill has been set.
const ksFill* FillOf(kShape& s)
{
    return dynamic_cast<const ksFill*>(s.GetStyle().FindFill());
}

} // namespace

// Switching a radial blend off keeps it in 506; switching the fill on brings its stops
// and placements back with the new colour. Undo and redo walk the archive bytes.
TEST(AttribCommand, FillOffAndOnKeepsBlend)
{
    tsDrawing d;
    kToolContext ctx;
    d.L().shapes.AddTail(new tsBox({0, 10, 10, 0}));
    kShape& s = *d.Find({1, 1});
    s.GetStyle().SetFillColorRGB(0x0000FF, FillPattern::RadialFocusPoint, 0);
    auto* fill = dynamic_cast<ksFill*>(s.GetStyle().FindFill());
    ASSERT_NE(fill, nullptr);
    // The keys 0, 2 and 4 leave gaps, and brightness, a negative value and the colour -1 all
    // occur, so a saved form that renumbered stops or dropped one of these would show up below.
    fill->ColorList[0] = viColor(0x0000FF, 10);
    fill->ColorList[2] = viColor(0x00FFFF, -20);
    fill->ColorList[4] = viColor(-1, 0);
    fill->PlacementList[3] = -40;
    fill->PlacementList[5] = 700;
    // Copies, because the fill has an empty ColorList once it is switched off.
    const auto colours = fill->ColorList;
    const auto placements = fill->PlacementList;

    kCmdHistory h;
    // Index 0 is the radial fill, 1 the fill switched off, 2 the fill switched on again; the undo
    // and redo checks at the end refer to these.
    std::vector<ShapeMemBlock> bytes{d.Bytes()};
    Fill(d, s, ctx, -1, 0, h);
    bytes.push_back(d.Bytes());
    EXPECT_FALSE(s.GetProperty(506).empty());
    EXPECT_TRUE(s.GetStyle().FlagBits & 1);
    EXPECT_TRUE(FillOf(s)->ColorList.empty());

    // A solid pattern is asked for, yet the saved radial one is expected back: the blend kept in
    // 506 takes precedence over the event's pattern.
    Fill(d, s, ctx, 0x00FF00, FillPattern::Solid, h);
    bytes.push_back(d.Bytes());
    // The saved text is used up by the restore, so 506 is empty again and flag bit 1 is cleared.
    EXPECT_EQ(s.GetProperty(506), L"");
    EXPECT_FALSE(s.GetStyle().FlagBits & 1);
    const ksFill* back = FillOf(s);
    EXPECT_EQ(back->Pattern, FillPattern::RadialFocusPoint);
    EXPECT_EQ(back->PlacementList, placements);
    ASSERT_EQ(back->ColorList.size(), colours.size());
    // Stop 0 alone takes the new colour; stops 2 and 4 keep theirs.
    EXPECT_EQ(back->ColorList.at(0).GetColor(), 0x00FF00);
    EXPECT_EQ(back->ColorList.at(2).GetColor(), 0x00FFFF);
    EXPECT_EQ(back->ColorList.at(2).GetBrightness(), -20);
    EXPECT_EQ(back->ColorList.at(4).GetColor(), -1);

    h.UndoStep(ctx);
    EXPECT_EQ(d.Bytes(), bytes[1]);
    h.UndoStep(ctx);
    EXPECT_EQ(d.Bytes(), bytes[0]);
    h.RedoStep(ctx);
    EXPECT_EQ(d.Bytes(), bytes[1]);
    h.RedoStep(ctx);
    EXPECT_EQ(d.Bytes(), bytes[2]);
}

// A saved fill that does not parse is dropped; a plain fill keeps no 506.
TEST(AttribCommand, FillSavedTextRejectedOrNotNeeded)
{
    tsDrawing d;
    kToolContext ctx;
    d.L().shapes.AddTail(new tsBox({0, 10, 10, 0}));
    kShape& s = *d.Find({1, 1});
    kCmdHistory h;
    // A solid fill has no blend to keep, so switching it off must leave 506 empty.
    s.GetStyle().SetFillColorRGB(0x0000FF, FillPattern::Solid, 0);
    Fill(d, s, ctx, -1, 0, h);
    EXPECT_EQ(s.GetProperty(506), L"");
    // The text breaks off inside a closing tag and so is not well-formed XML. The next word must
    // then use its own colour and pattern and still clear 506.
    s.SetProperty(506, L"<StyleFill><Pattern>21</Pat");
    Fill(d, s, ctx, 0x123456, FillPattern::Solid, h);
    EXPECT_EQ(s.GetProperty(506), L"");
    EXPECT_EQ(FillOf(s)->Pattern, FillPattern::Solid);
    viColor c;
    EXPECT_TRUE(s.GetStyle().GetFillColor(c));
    EXPECT_EQ(c.GetColor(), 0x123456);
}

// Size texts: whole points, points with a point word (clamped; tenths only at one to
// one), and lengths through the scale (at least 1 Lu). The rendering library's build
// reads every text as a length, a bare number in inches.
TEST(AttribCommand, SetFontHeightFromSizeText)
{
    const DgmScale oneToOne(2, 4, 1.0, 100);  // inch paper, inch world
    const DgmScale scaled(2, 2, 10.0, 100);   // inch paper, foot world
    // An expected height is negative for points in twips and positive for lengths in Lu. "10.5
    // Pts" gives 10.5 * 20 = 210, or 200 where only whole points count; "100 pt" is held at 72
    // points, 1440, and "2 points" at 4, 80. On the foot scale with 100 Lu to the foot, "18 in" is
    // 1.5 * 100 = 150 and a library "2" is 2 / 12 * 100 = 16.67, rounded to 17.
    struct Case {
        const wchar_t* text;
        const DgmScale* scale;
        bool ok;
        int32_t height;
        bool library = false;
    } cases[] = {
        {L"12", &scaled, true, -240},        {L" 72 ", &scaled, true, -1440},
        {L"73", &scaled, false, 0},          {L"0", &scaled, false, 0},
        {L"twelve", &scaled, false, 0},      {L"12x", &scaled, false, 0},
        {L"10 pts", &scaled, true, -200},    {L"10.5 Pts", &oneToOne, true, -210},
        {L"10.5 pt", &scaled, true, -200},   {L"100 pt", &scaled, true, -1440},
        {L"2 points", &scaled, true, -80},   {L"0.5 in", &oneToOne, true, 50},
        {L"0.001 in", &oneToOne, true, 1},   {L"1 ft", &scaled, true, 100},
        {L"18 in", &scaled, true, 150, true}, {L"2", &scaled, true, 17, true},
        {L"12", &oneToOne, true, 1200, true}, {L"1 ft", &scaled, true, 100, true},
        {L"0", &scaled, true, 1, true},       {L"twelve", &scaled, false, 0, true},
        {L"10 pts", &scaled, true, 1, true},
    };
    // Sets the build switch for one case and puts the former value back on leaving the scope. The
    // switch is shared by the whole process, so a value left behind would change later tests.
    struct LibraryBuild {
        explicit LibraryBuild(bool on) : was(ModelBuild::IsRenderingLibrary()) { ModelBuild::SetRenderingLibrary(on); }
        ~LibraryBuild() { ModelBuild::SetRenderingLibrary(was); }
        bool was;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)) + (c.library ? " (library)" : ""));
        LibraryBuild build(c.library);
        tsBox s({0, 10, 10, 0});
        // Even a text that parses is refused here, since there is no element to hold the height.
        EXPECT_FALSE(s.SetFontHeight(c.text, *c.scale)); // no text element yet
        LOGFONTW own;
        InitDefaultLogFont(own);
        // No case expects -77, so finding it afterwards proves that a refused text left the height
        // alone.
        own.lfHeight = -77;
        own.lfWeight = 700;
        auto element = std::make_unique<ksText>();
        element->SetFont(own);
        s.GetStyle().Append(std::move(element));
        EXPECT_EQ(s.SetFontHeight(c.text, *c.scale), c.ok);
        const ksText* t = Text(s);
        EXPECT_EQ(t->Font.lfHeight, c.ok ? c.height : -77);
        // The font was given its own weight to show that only the height is replaced.
        EXPECT_EQ(t->Font.lfWeight, 700);
    }
}

// The words repaint the extent with the text, which may reach past the outline; "Font"
// repaints before and after its change.
TEST(AttribCommand, WordsRepaintTheTextExtent)
{
    // A box whose label hangs 40 units below it.
    struct Labelled : tsBox {
        using tsBox::tsBox;
        // World y grows upwards, so hanging below the box means a smaller bottom: 0 becomes -40.
        // Without withText the plain box comes back, which would fail the checks on the bottom
        // edge.
        WorldRect GetExtent(SDC&, bool withText) const override
        {
            WorldRect r = box;
            if (withText)
                r.bottom -= 40;
            return r;
        }
    };
    // Collects the rectangles instead of painting, so both their number and their edges can be
    // compared.
    struct Window : kViewWindow {
        std::vector<RECT> rects;
        void InvalidateDeviceRect(const RECT& r, bool erase) override
        {
            EXPECT_TRUE(erase);
            rects.push_back(r);
        }
    };
    CDC image;
    image.CreateImageDC(100, 100);
    const DgmScale pixels{1, 1, 1.0, 1};
    SDC dc(&image, &pixels, 1);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1, 1);
    // The negative extent turns y over, as on a screen: world 10 maps to device -10 and world -40
    // to device 40.
    dc.SetViewportExt(1, -1);
    dc.CacheMapping();

    LOGFONTW font{};
    font.lfHeight = -100;
    // FONT receives its LOGFONTW as an address in the event's last number, so font has to outlive
    // the loop.
    const struct {
        const wchar_t* word;
        uintptr_t extra;
        size_t repaints;
    } cases[] = {{L"SETTEXT", 0, 1}, {L"LINECOLOR", 0, 1}, {L"FONT", reinterpret_cast<uintptr_t>(&font), 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.word)));
        tsDrawing d;
        d.L().shapes.AddTail(new Labelled({0, 10, 10, 0}));
        Window window;
        kToolContext ctx;
        // Both the device context and the window are needed, because ShapeDeviceArea gives no area
        // when either is missing.
        ctx.dc = &dc;
        ctx.window = &window;
        kCmdMachine m(&d);
        m.PushId(1);
        m.PushId(1);
        event_shapeAttrib e(&ctx, c.word, L"", L"new", L"", 0xFF, 1, c.extra);
        d.Find({1, 1})->Exec_Command(e, m);
        // Execute is not called, so these are the repaints of the word itself.
        ASSERT_EQ(window.rects.size(), c.repaints);
        for (const RECT& r : window.rects) {
            // The device extent runs from 0 to 10 across and from -10 to 40 down; 28 pixels are
            // then added on each side. Both FONT repaints give the same rectangle because Labelled
            // ignores the font.
            EXPECT_EQ(r.left, -28);
            EXPECT_EQ(r.top, -10 - 28);
            EXPECT_EQ(r.right, 10 + 28);
            EXPECT_EQ(r.bottom, 40 + 28);  // the label, not only the box (0 + 28)
        }
    }
}
