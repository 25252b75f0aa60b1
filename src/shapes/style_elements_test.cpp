/*
 * Checks how line, fill, text, draw mode, command and tracker elements behave when they hang on a
 * kStyle head. The archive tests push bytes through LoadHead and SaveHead and compare both the
 * field values and the stored bytes, so a change in the written layout shows up even where no
 * field is checked. The remaining tests work in memory: they call the setters on an element or on
 * the head, then read back patterns, colour and placement entries and copies. Each test builds its
 * own styles, so no state passes from one to another.
 */
#include "shapes/style_elements.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>

#include <gtest/gtest.h>

#include "platform/archive/archive.h"
#include "shapes/broadcast.h"
#include "shapes/drawing_context.h"
#include "shapes/shape_test_kinds.h"
#include "shapes/text_style.h"

namespace {


// A file that can't be opened gives an empty vector rather than an error, so the caller has to
// check for emptiness.
std::vector<uint8_t> ReadFixture(const std::string& name)
{
    std::ifstream in(std::string(VISTREL_TEST_DATA_DIR) + "/shapes/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Expects the read to use up all the bytes: an element that reads too little fails here even if
// its fields look right.
void LoadHead(kStyle& head, std::span<const uint8_t> bytes)
{
    CArchive ar(bytes);
    head.Serialize(ar);
    EXPECT_EQ(ar.BytesLeft(), 0u);
}

// A CArchive built without bytes is the storing kind, so the same Serialize call that LoadHead
// uses writes here.
std::vector<uint8_t> SaveHead(kStyle& head)
{
    CArchive ar;
    head.Serialize(ar);
    return ar.TakeStoredBytes();
}

// Looks at the head's direct successor and does not search further, so it suits chains whose first
// element is the wanted one. It returns a reference and therefore throws when the element is
// absent or of another type.
template <class T>
T& Element(kStyle& head)
{
    T* e = DynamicDowncast<T>(head.GetNext());
    if (!e)
        throw std::runtime_error("missing element");
    return *e;
}

} // namespace

// Older schemas written byte by byte (tests/data/shapes/make_fixtures.py) read with
// their conversions, and write back in the current schema unchanged.
TEST(StyleArchive, OlderSchemaFixtures)
{
    // The check runs twice for each file, once on the fixture and once on the re-saved bytes, so
    // it may test only values that survive a save in the current schema.
    struct Case {
        const char* file;
        std::function<void(kStyle&)> check;
    };
    const Case cases[] = {
        {"ln_schema1.bin",
         [](kStyle& h) {
             auto& ln = Element<ksLn>(h);
             EXPECT_EQ(ln.LineColor, viColor(0x0000FF, 0));
             EXPECT_EQ(ln.Pattern, 5);
             EXPECT_EQ(ln.Dash, 40);
             EXPECT_EQ(ln.Gap, 20);
             EXPECT_EQ(ln.IncludeBits, 7);
         }},
        {"fill_schema1.bin",
         [](kStyle& h) {
             auto& f = Element<ksFill>(h);
             EXPECT_EQ(f.Pattern, 118);  // 2014
             EXPECT_EQ(f.ColorList.at(0), viColor(0x00FF00, 0));
             EXPECT_EQ(f.ColorList.at(1), viColor(0x0000FF, 0));
         }},
        {"fill_schema1_unknown.bin",
         [](kStyle& h) {
             auto& f = Element<ksFill>(h);
             EXPECT_EQ(f.Pattern, 1);
             EXPECT_EQ(f.ColorList.size(), 1u);
         }},
        {"fill_schema2.bin",
         [](kStyle& h) {
             auto& f = Element<ksFill>(h);
             EXPECT_EQ(f.Pattern, 7);
             // Using at() makes an absent key throw instead of silently inserting a zero, as
             // operator[] would.
             EXPECT_EQ(f.PlacementList.at(101), 5000);
             EXPECT_EQ(f.PlacementList.at(4), 2500);
             EXPECT_EQ(f.PlacementList.at(6), 2700);  // 45 degrees in minutes
             EXPECT_EQ(f.PlacementList.at(9), 7);     // other keys unchanged
             EXPECT_EQ(f.ColorList.at(3), viColor(0x00FF00, 10));
             EXPECT_EQ(f.FlagBits, 3);
             // The stored 2700 minutes are 2700 / 60 = 45 degrees, which the getter returns as pi
             // / 4 radians.
             EXPECT_NEAR(f.GetFillAngle(), std::numbers::pi / 4, 1e-9);
         }},
        {"text_schema1_ansi.bin",
         [](kStyle& h) {
             auto& t = Element<ksText>(h);
             EXPECT_EQ(t.Font.FaceName(), L"Arial");
             EXPECT_EQ(t.Font.lfHeight, -200);
             EXPECT_EQ(t.Font.lfCharSet, DEFAULT_CHARSET);  // ANSI_CHARSET read as default
             EXPECT_EQ(t.Font.lfWeight, 700);
             EXPECT_EQ(t.TheText, L"Hello");
             EXPECT_EQ(t.TextColor, viColor(0x0000FF, 0));
             EXPECT_EQ(t.BkColor, viColor(-1, 0));
             EXPECT_EQ(t.AlignHorz, 1);
             EXPECT_EQ(t.AlignVert, 2);
             EXPECT_EQ(t.MarginPts, -50);
             EXPECT_EQ(t.Constraints, 2);
         }},
        {"text_schema3.bin",
         [](kStyle& h) {
             auto& t = Element<ksText>(h);
             EXPECT_EQ(t.Font.FaceName(), L"Liberation Sans");
             EXPECT_EQ(t.Font.lfHeight, 150);
             EXPECT_EQ(t.TheText, L"A\rB");
             EXPECT_EQ(t.TextColor, viColor(0x102030, -20));
             EXPECT_EQ(t.Constraints, 1);
             EXPECT_TRUE(t.Strings.empty());
         }},
        {"drwmod_schema1.bin",
         [](kStyle& h) {
             auto& d = Element<ksDrwMod>(h);
             EXPECT_EQ(d.Rop2, 7);
             EXPECT_EQ(d.BkMode, 1);
             EXPECT_EQ(d.BkColor, viColor(0x123456, 0));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> bytes = ReadFixture(c.file);
        // An ASSERT leaves the whole test function, so one missing fixture also keeps the later
        // cases from running.
        ASSERT_FALSE(bytes.empty());
        kStyle head;
        LoadHead(head, bytes);
        c.check(head);
        // The current schema reads back to the same values and the same bytes.
        std::vector<uint8_t> saved = SaveHead(head);
        kStyle again;
        LoadHead(again, saved);
        c.check(again);
        // Compares the second save with the first, not with the fixture: the fixture is in an
        // older schema and its bytes may differ.
        EXPECT_EQ(SaveHead(again), saved);
    }
}

TEST(StyleArchive, WholeChainRoundTripSkipsTransients)
{
    kStyle head;
    // Builds a chain with several kinds of element through the head's setters, with values that
    // differ from the defaults so that a field lost in the archive is noticed.
    head.SetLineWeight(6);
    head.SetLineColorRGB(0x112233, 5);
    head.SetLineDash(30, 10);
    head.SetFillColorRGB(0x445566, 21, -10);
    // This reference points into the chain of head, so the later changes to fill are part of what
    // gets saved, and it serves as the expected value afterwards.
    auto& fill = *DynamicDowncast<ksFill>(head.FindFill());
    fill.SetGradient(viColor(0xFF, 0), viColor(0xFF00, 20), 0.25, -0.5, std::numbers::pi / 6);
    fill.FlagBits = 1;
    LOGFONTW lf;
    InitDefaultLogFont(lf);
    ksText* text = head.EnsureTextStyle(lf, 1, 2, viColor(0x10, 0), viColor(-1, 0), -30);
    text->SetText(L"Line one\rLine two");
    text->Strings = {L"x", L"y"};
    head.SetRop2(R2_NOT)->SetBkMode(TRANSPARENT);
    auto cmd = std::make_unique<ksCmd>();
    cmd->First = L"Go";
    cmd->Second = L"There";
    head.Append(std::move(cmd));
    // The draw tracker and the handle cache are the two transient elements that must not reach the
    // archive.
    head.EnsureDrawTracker();
    head.Append(std::make_unique<ksHandleCache>());

    std::vector<uint8_t> bytes = SaveHead(head);
    kStyle back;
    LoadHead(back, bytes);
    // The head still holds both transients after saving, while the loaded chain lacks them, hence
    // the difference of 2.
    EXPECT_EQ(back.CountSuccessors(), head.CountSuccessors() - 2);
    EXPECT_EQ(back.FindDrawTracker(), nullptr);
    EXPECT_EQ(back.FindHandleCache(), nullptr);
    auto* bf = DynamicDowncast<ksFill>(back.FindFill());
    ASSERT_NE(bf, nullptr);
    EXPECT_EQ(bf->ColorList, fill.ColorList);
    EXPECT_EQ(bf->PlacementList, fill.PlacementList);
    EXPECT_EQ(bf->Pattern, 21);
    auto* bt = DynamicDowncast<ksText>(back.FindText());
    ASSERT_NE(bt, nullptr);
    EXPECT_EQ(bt->TheText, L"Line one\rLine two");
    EXPECT_EQ(bt->Strings, text->Strings);
    // Compares the raw structure, so the characters of the face name buffer behind its terminator
    // must match as well.
    EXPECT_EQ(std::memcmp(&bt->Font, &text->Font, sizeof(LOGFONTW)), 0);
    auto* bc = DynamicDowncast<ksCmd>(back.FindCmd());
    ASSERT_NE(bc, nullptr);
    EXPECT_EQ(bc->Second, L"There");
    int16_t d = 0, g = 0;
    EXPECT_TRUE(back.GetLineDash(d, g));
    EXPECT_EQ(d, 30);
    // Saving the loaded chain must give the identical bytes, which also covers fields without a
    // check of their own, such as the fill's FlagBits.
    EXPECT_EQ(SaveHead(back), bytes);
}

// Damaged element bytes are archive errors, never a crash or a huge allocation.
TEST(StyleArchive, DamagedElementsAreArchiveErrors)
{
    // Puts a fixed ten-byte style head in front of the element bytes, so that reading gets as far
    // as the element under test.
    auto head = [](const std::vector<uint8_t>& element) {
        std::vector<uint8_t> b = {2, 0, 0, 2, 0, 0, 0xFF, 0xFE, 0xFF, 0};
        for (uint8_t v : element)
            b.push_back(v);
        return b;
    };
    // Builds the class record that introduces an element: a fixed start, the name's length and its
    // characters. For "ksLn" the tail is 4, 0, 'k', 's', 'L', 'n'. The length is cut to one byte,
    // so names must stay below 256 characters.
    auto cls = [](const std::string& name) {
        std::vector<uint8_t> b = {0xFF, 0xFF, 1, 0, uint8_t(name.size()), 0};
        for (char c : name)
            b.push_back(uint8_t(c));
        return b;
    };
    // Takes the first list by value, so appending to it leaves the caller's bytes alone.
    auto cat = [](std::vector<uint8_t> a, std::initializer_list<uint8_t> b) {
        for (uint8_t v : b)
            a.push_back(v);
        return a;
    };
    const std::vector<std::vector<uint8_t>> bad = {
        head(cat(cls("ksLn"), {9, 0, 0})),                                   // unknown schema
        head(cat(cls("ksLn"), {2, 7, 0, 0, 0, 0, 0, 0})),                    // bad colour schema
        head(cat(cls("ksFill"), {3, 1, 0, 0xFE, 0xFF, 0, 0})),               // count beyond the bytes
        head(cat(cls("ksFill"), {0})),                                       // schema 0
        head(cat(cls("ksText"), {4, 9})),                                    // font version
        head(cat(cls("ksText"), {5, 2})),                                    // schema 5
        head(cat(cls("ksDrwMod"), {3, 13, 2})),                              // schema 3
        head(cat(cls("ksCmd"), {2})),                                        // schema 2
        head(cat(cls("ksDrawTracker"), {1})),                                // not serialisable
        head(cat(cls("ksText"), {1, 1, 0, 0})),                              // truncated font
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        kStyle h;
        CArchive ar(bad[i]);
        // Only ArchiveException passes. A std::bad_alloc or std::length_error from trusting a
        // damaged count would fail the test.
        EXPECT_THROW(h.Serialize(ar), ArchiveException);
    }
    // A string list count larger than the bytes left.
    kStyle h;
    LOGFONTW lf;
    InitDefaultLogFont(lf);
    // The text itself stays empty and the list gets one string, which produces the byte sequence
    // searched for below.
    h.FindOrAddText(lf, 0, 0)->Strings = {L"a"};
    std::vector<uint8_t> bytes = SaveHead(h);
    // Locate the u32 count 1 after the empty text string (FF FE FF 00) and inflate it.
    const uint8_t pattern[] = {0xFF, 0xFE, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x00};
    // The pattern includes the count as well as the empty string, so an empty string followed by
    // other bytes is not mistaken for it.
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(pattern), std::end(pattern));
    ASSERT_NE(at, bytes.end());
    // The count is stored low byte first, so these four bytes turn 1 into 0x7FFFFFFF, far more
    // strings than the remaining bytes could hold.
    at[4] = 0xFF;
    at[5] = 0xFF;
    at[6] = 0xFF;
    at[7] = 0x7F;
    kStyle h2;
    CArchive ar(bytes);
    EXPECT_THROW(h2.Serialize(ar), ArchiveException);
}

TEST(LineElement, IncludeBitsAndDash)
{
    kStyle head;
    // A dash length of 0 gives no custom dash: the pattern is set to solid (0) and GetLineDash
    // reports nothing. Starting p at -1 shows that the 0 was really written.
    head.SetLineDash(0, 5);
    auto& ln = Element<ksLn>(head);
    int16_t p = -1, d = 0, g = 0;
    EXPECT_TRUE(head.GetLinePattern(p));
    EXPECT_EQ(p, 0);
    EXPECT_FALSE(head.GetLineDash(d, g));

    head.SetLineDash(12, 4);
    EXPECT_TRUE(head.GetLineDash(d, g));
    // A non-zero dash switches the pattern to LinePattern::Custom by itself.
    EXPECT_EQ(ln.Pattern, 5);
    head.SetLinePattern(2);  // drops the dash inclusion
    EXPECT_FALSE(head.GetLineDash(d, g));
    kStyle copy;
    // The copy must take over which attributes are included: pattern 2 arrives, the dropped dash
    // does not come back.
    head.CopyTo(copy);
    EXPECT_FALSE(copy.GetLineDash(d, g));
    EXPECT_TRUE(copy.GetLinePattern(p));
    EXPECT_EQ(p, 2);

    // A line element without its own colour stops the search.
    viColor c;
    EXPECT_FALSE(head.GetLineColor(c));
    // The second line element has a colour and sits behind the first, so a search that went on
    // past the first would find 0x123.
    auto second = std::make_unique<ksLn>();
    second->SetLineColorRGB(0x123, 0);
    head.Append(std::move(second));
    EXPECT_FALSE(head.GetLineColor(c));

    head.SetLineDash(9, 3);
    // Both halves go down. Rounding half to even would also give 22 for the dash, but 8 for the
    // gap, so the gap is what tells the two apart.
    head.Scale(2.5);  // 22.5 -> 22, 7.5 -> 7
    EXPECT_EQ(ln.Dash, 22);
    EXPECT_EQ(ln.Gap, 7);
}

TEST(FillElement, SetFillColorOnBlendsAndBackColours)
{
    // The setup prepares the fill, then SetFillColorRGB is called with colour and pattern.
    // wantColours is the size of ColorList afterwards, and wantBack is whether GetFillBackColor
    // succeeds.
    struct Case {
        const char* what;
        std::function<void(ksFill&)> setup;
        COLORREF colour;
        uint16_t pattern;
        uint16_t wantPattern;
        size_t wantColours;
        bool wantBack;
    };
    // The requested pattern is not always the resulting one: a radial fill whose two colours are
    // equal becomes solid with a single entry, although pattern 21 was asked for. COLORREF(-1) is
    // the "none" colour, and it still counts as a back colour that can be read.
    const Case cases[] = {
        {"radial, all main colour: solid",
         [](ksFill& f) { f.SetGradient(viColor(0xAA, 0), viColor(0xAA, 0), 0.5, 0, 0.3); }, 0x55, 21, 1, 1, false},
        {"radial, two colours: recoloured, stays radial",
         [](ksFill& f) { f.SetGradient(viColor(0xAA, 0), viColor(0xBB, 0), 0.5, 0, 0.3); }, 0x55, 21, 21, 2, false},
        {"bitmap to bitmap keeps back colour",
         [](ksFill& f) {
             f.SetFillColorRGB(0xAA, 103, 0);
             f.SetFillBackColorRGB(0xCC, 0);
         },
         0x55, 111, 111, 2, true},
        {"bitmap to solid drops a coloured back colour",
         [](ksFill& f) {
             f.SetFillColorRGB(0xAA, 103, 0);
             f.SetFillBackColorRGB(0xCC, 0);
         },
         0x55, 1, 1, 1, false},
        {"solid keeps a none back colour for a colour",
         [](ksFill& f) { f.SetFillBackColorRGB(COLORREF(-1), 0); }, 0x55, 1, 1, 2, true},
        {"solid drops a none back colour for white",
         [](ksFill& f) { f.SetFillBackColorRGB(COLORREF(-1), 0); }, 0xFFFFFF, 1, 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ksFill f;
        c.setup(f);
        f.SetFillColorRGB(c.colour, c.pattern, 0);
        EXPECT_EQ(f.Pattern, c.wantPattern);
        EXPECT_EQ(f.ColorList.size(), c.wantColours);
        viColor back;
        EXPECT_EQ(f.GetFillBackColor(back), c.wantBack);
    }
    // The table checks only the number of colours. This shows which one changes: key 2 takes the
    // new colour and key 4 keeps its own.
    ksFill radial;
    radial.SetGradient(viColor(0xAA, 0), viColor(0xBB, 0), 0.5, 0, 0.3);
    radial.SetFillColorRGB(0x55, 21, 0);
    EXPECT_EQ(radial.ColorList.at(2).GetColor(), 0x55);
    EXPECT_EQ(radial.ColorList.at(4).GetColor(), 0xBB);
}

TEST(FillElement, AnglesStopsAndSteps)
{
    ksFill lin;
    lin.SetBlendStart(viColor(1, 0), 5);
    // A full turn is stored as an explicit 0, whereas an angle of exactly 0 removes key 6. Both
    // mean no rotation, but the map differs.
    lin.SetFillAngle(2 * std::numbers::pi);
    EXPECT_EQ(lin.PlacementList.at(6), 0);
    lin.SetFillAngle(0);
    EXPECT_FALSE(lin.HasPlacement(6));
    // 10 degrees are 600 minutes, and a linear blend steps down by one degree to 540.
    lin.SetFillAngle(std::numbers::pi / 180 * 10);
    lin.StepGradientDown();
    EXPECT_EQ(lin.PlacementList.at(6), 9 * 60);

    ksFill rad;
    // 0.01 radians are about 0.57 degrees, or 34 minutes, which is below the radial minimum of 15
    // * 60 = 900.
    rad.SetGradient(viColor(1, 0), viColor(2, 0), 0.5, 0.5, 0.01);
    EXPECT_EQ(rad.PlacementList.at(6), 900);  // clamped to 15 degrees
    rad.SetFillAngle(std::numbers::pi / 180 * 30);         // 12 corners
    rad.StepGradientDown();                   // 13 corners
    // 360 / 13 is 27.69 degrees. The angle is kept in whole minutes, about 0.0003 radians each, so
    // the tolerance has to allow for that rounding.
    EXPECT_NEAR(rad.GetFillAngle(), 2 * std::numbers::pi / 13, 1e-3);

    ksFill custom;
    custom.SetBlendStart(viColor(1, 0), 7);
    custom.SetSecondColor(viColor(9, 0), 1.0);
    custom.SetSecondColor(viColor(3, 0), 0.3);  // key 101
    custom.SetSecondColor(viColor(4, 0), 0.6);  // key 102
    // Leaves a gap in the run of inner keys. The walk starts at 101 and ends at the first key
    // without a colour, so 103 is not reached although it has both a colour and a placement.
    custom.ColorList.erase(102);
    custom.ColorList[103] = viColor(5, 0);
    custom.PlacementList[103] = 8000;
    std::vector<GradientTransition> stops;
    ASSERT_TRUE(custom.GetGradientTransitions(stops));
    ASSERT_EQ(stops.size(), 3u);  // start, 101, end
    EXPECT_EQ(stops[1].key, 101);
    EXPECT_DOUBLE_EQ(stops[1].position, 0.3);
    EXPECT_EQ(stops[2].key, 3);

    ksFill missing;
    missing.SetBlendStart(viColor(1, 0), 6);
    // Empties the three stops of the previous call, so that the final check shows that the failing
    // call added none.
    stops.clear();
    EXPECT_FALSE(missing.GetGradientTransitions(stops));
    EXPECT_TRUE(stops.empty());
}

// The current angle and the corner count round halves toward zero.
TEST(FillElement, StepGradientDownRounding)
{
    struct Case {
        uint16_t pattern;
        int16_t minutes;
        int want;  // minutes after the step; -1 when the angle is removed
    };
    // Patterns 5 to 7 step by one whole degree. Patterns 21 and 22 add a corner instead, unless
    // the rounded angle is below 18 degrees, where they step by a degree too. The new angle goes
    // back to minutes: 360 / 13 * 60 = 1661.5, stored as 1662.
    const Case cases[] = {
        {5, 930, 840},      // 15.5 -> 15 -> 14 degrees
        {7, -930, -960},    // -15.5 -> -15 -> -16
        {6, -21540, -1},    // -359 -> -360 falls outside: 0
        {21, 1050, 960},    // 17.5 -> 17, below 18: 16 degrees
        {22, 4800, 4320},   // 80 degrees: 4.5 corners -> 4, one more: 72 degrees
        {21, 1800, 1662},   // 30 degrees: 12 corners, one more: 27.69
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " at " << c.minutes);
        ksFill f;
        f.SetBlendStart(viColor(1, 0), c.pattern);
        // Writes the minutes directly, because SetFillAngle takes radians and would convert and
        // limit them before the step.
        f.PlacementList[6] = c.minutes;
        f.StepGradientDown();
        EXPECT_EQ(f.HasPlacement(6) ? f.PlacementList.at(6) : -1, c.want);
    }
}

TEST(FillElement, SymbolColourInheritAndCopy)
{
    ksFill f;
    // A COLORREF keeps red in its low byte, while the "#" text starts with red, so 0x0000FF and
    // "#FF0000" are the same colour.
    f.SetBlendStart(viColor(0x0000FF, 0), 5);  // red in COLORREF
    f.SetSecondColor(viColor(0x00FF00, 0), 1);
    f.SetFillAngle(std::numbers::pi / 4);
    kBroadcastResources rec;
    f.OnSymbolColorInherit(L"SYMB_COLOR_INHERIT", L"#FF0000", rec);
    EXPECT_EQ(rec.acted, 1);
    // The matching start colour is marked as inherited and darkened, the end colour is lightened,
    // and the angle stays at 45 degrees.
    EXPECT_EQ(f.ColorList.at(2).GetFlags(), viColor::kInherited);
    EXPECT_EQ(f.ColorList.at(2).GetBrightness(), -15);
    EXPECT_EQ(f.ColorList.at(3).GetBrightness(), 10);
    EXPECT_EQ(f.PlacementList.at(6), 2700);
    // Replaces the marked colour at key 2; the end colour at key 3 keeps its value.
    f.ApplyInheritedColor(viColor(0x123456, 0));
    EXPECT_EQ(f.ColorList.at(2).GetColor(), 0x123456);
    EXPECT_EQ(f.ColorList.at(3).GetColor(), 0x00FF00);

    ksFill r;
    r.SetGradient(viColor(1, 0), viColor(2, 0), 0.1, 0.2, 0.5);
    r.Pattern = 22;
    kBroadcastResources rec2;
    // An unknown code must leave the record untouched. The same record is used again below, so the
    // 1 found there comes from the second call alone.
    r.OnSymbolColorInherit(L"OTHER", L"#000001", rec2);
    EXPECT_EQ(rec2.acted, 0);
    r.OnSymbolColorInherit(L"SYMB_COLOR_INHERIT", L"", rec2);
    // For a radial blend, an argument without "#" changes pattern 22 to 21 and counts as handled.
    EXPECT_EQ(r.Pattern, 21);
    EXPECT_EQ(rec2.acted, 1);

    // A "#" colour counts as handled by a fill that has no such colour, or only marked
    // ones; without "#" a fill that is no blend changes nothing.
    struct Case {
        const char* name;
        const wchar_t* argument;
        bool alreadyMarked;
        int acted;
    };
    const Case cases[] = {
        {"colour the fill lacks", L"#00FF00", false, 1},
        {"colour already marked", L"#FF0000", true, 1},
        {"no colour", L"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ksFill solid;
        solid.SetFillColor(viColor(0x0000FF, 0), 1);
        if (c.alreadyMarked)
            solid.ColorList.at(0).SetFlags(viColor::kInherited);
        kBroadcastResources record;
        solid.OnSymbolColorInherit(L"SYMB_COLOR_INHERIT", c.argument, record);
        EXPECT_EQ(record.acted, c.acted);
        // Being handled does not imply a change: a colour that doesn't match stays unmarked, and a
        // marked one stays marked.
        EXPECT_EQ(solid.ColorList.at(0).GetFlags(), c.alreadyMarked ? viColor::kInherited : 0);
    }

    kStyle src;
    src.SetFillColorRGB(0x777777, 104, 0);
    Element<ksFill>(src).GradientRect = kRect(SPoint(5, 5), 10, 20, 0.5);
    kStyle dst;
    src.CopyTo(dst);
    auto* df = DynamicDowncast<ksFill>(dst.FindFill());
    ASSERT_NE(df, nullptr);
    EXPECT_EQ(df->Pattern, 104);
    EXPECT_EQ(df->GradientRect.height, 20);
    // Copying a fill also sets this bit on the target's head; the other bits are not compared.
    EXPECT_EQ(dst.IncludeBits & 2, 2);
}

TEST(DrawModeAndCmd, CopyRules)
{
    kStyle src;
    // A draw mode that has just a back colour set is not copied, so the target gets no such
    // element.
    src.SetBkColor(viColor(0x123, 0));
    kStyle dst;
    src.CopyTo(dst);
    EXPECT_EQ(dst.FindDrawMode(), nullptr);
    src.SetRop2(R2_XORPEN);
    src.CopyTo(dst);
    auto* dm = DynamicDowncast<ksDrwMod>(dst.FindDrawMode());
    ASSERT_NE(dm, nullptr);
    EXPECT_EQ(dm->Rop2, R2_XORPEN);
    // Once a ROP code is set the element is copied, but the target keeps its default white back
    // colour instead of taking 0x123.
    EXPECT_EQ(dm->BkColor.GetColor(), 0xFFFFFF);

    auto cmd = std::make_unique<ksCmd>();
    cmd->First = L"A";
    src.Append(std::move(cmd));
    src.CopyTo(dst);
    auto* dc = DynamicDowncast<ksCmd>(dst.FindCmd());
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->First, L"A");
}

TEST(Trackers, DragAndDrawTrackers)
{
    tsBox box(WorldRect{0, 11, 11, 0});
    kStyle& st = box.GetStyle();
    ksDrawTracker* dt = st.EnsureDrawTracker();
    // A second call must return the existing tracker and not append another one.
    EXPECT_EQ(st.EnsureDrawTracker(), dt);
    EXPECT_TRUE(box.Qry_IsBeingDrawn());
    st.RemoveDrawTracker();
    EXPECT_FALSE(box.Qry_IsBeingDrawn());

    st.BeginDrag(box, WorldRect{1, 2, 3, 4}, 1, SPoint(5, 6));
    auto* t = DynamicDowncast<ksDragTracker>(st.FindDragTracker());
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->BodySnapshot, nullptr);
    const auto* snapshot = t->BodySnapshot.get();
    // Changes the box before the second BeginDrag, so a tracker that was restarted would show a
    // new centre.
    box.box = WorldRect{0, 50, 50, 0};
    st.BeginDrag(box, WorldRect{}, 2, SPoint());  // keeps the first
    EXPECT_EQ(DynamicDowncast<ksDragTracker>(st.FindDragTracker())->BodySnapshot.get(), snapshot);
    // The box ran from 0 to 11 when the drag began, and 5.5 becomes 5. A centre taken from the
    // changed box would be 25.
    EXPECT_EQ(t->Centre, SPoint(5, 5));
    EXPECT_EQ(t->LastPoint, SPoint(5, 6));
    // Still the initial value of the member: beginning a drag records no previous point.
    EXPECT_EQ(t->PreviousPoint, SPoint(2147483647, 2147483647));
    EXPECT_TRUE(box.Qry_IsBeingDragged());

    // Counts the DrawText calls through a pointer to a shared counter, so the total covers
    // different line objects.
    struct Line : kDimLineFeedback {
        int* draws;
        explicit Line(int* d, int x) : draws(d) { end = SPoint(x, 0); }
        void DrawText(SDC&) override { ++*draws; }
    };
    int draws = 0;
    std::vector<std::unique_ptr<kDimLineFeedback>> lines;
    lines.push_back(std::make_unique<Line>(&draws, 1));
    // Without a screen the caller keeps its list, so the same lines can be passed again below.
    t->UpdateDimLines(lines, nullptr);  // no screen: nothing
    EXPECT_EQ(lines.size(), 1u);
    SDC screen;
    t->UpdateDimLines(lines, &screen);  // takes the list, draws once
    EXPECT_EQ(draws, 1);
    EXPECT_TRUE(lines.empty());
    lines.push_back(std::make_unique<Line>(&draws, 2));
    // The old text is drawn once more to erase it, the line takes the new values and is drawn
    // again: 1 + 2 = 3.
    t->UpdateDimLines(lines, &screen);  // same count, moved: erase and redraw
    EXPECT_EQ(draws, 3);
    EXPECT_EQ(t->DimLines[0]->end, SPoint(2, 0));
    // Removes the tracker from the chain, so t must not be used after this.
    st.RemoveDragTracker();
    EXPECT_TRUE(box.Qry_NotDragged());
}
