// The settings sheet's fill rules, widths and text sizes on real shapes of a drawing:
// the colours a new blend starts from, the angle and brightness steps, the values in
// force from the layer, what a width entry writes and how sizes are stored.
#include <gtest/gtest.h>

#include "core/vi_color.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/ol_arc.h"
#include "lines/artic.h"
#include "lines/ln_wrap.h"
#include "lines/r_symb.h"
#include "shapes/dgm_scale.h"
#include "shapes/style_elements.h"
#include "shapes/text_style.h"
#include "structures/form_layout.h"
#include "tests/support/string_table.h"
#include "ui/propbar/core/shape_sheet_rules.h"

namespace {

// Checks the settings sheet rules in two ways: the fixture tests build a small drawing with a
// layer and a rectangle, and the plain tests pass bare numbers and texts. The fixture tests change
// the styles of the layer or the box, name the box by its id path, and read what is in force along
// that path. Several then plan a change, write it and read it again, so the planning functions and
// the drawing's stored state are checked against each other. This constant is initialised before
// main runs any test, and the expected texts such as "12 Pts" are English.
const bool g_sheetRulesEnglishStrings = test_strings::EnglishForEveryTest();

// GoogleTest builds a new fixture object for each test, so style changes don't carry over from one
// test to the next. Within a single test, loop iterations do share the same box.
class SheetRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        layer = drawing.AddLayer(L"Shapes");
        box = new kCfWrap(new cfRect(SPoint(100, 100), 200, 100, 0.0));
        layer->AddShape(box, false);
    }
    // The path starts below the drawing, at the layer's id, and ends with the box's id. Depth 0 is
    // therefore the drawing, depth 1 the layer, and Parent() gives the layer.
    propbar::SheetTarget Target()
    {
        return {&drawing, {uint32_t(layer->GetId()), uint32_t(box->GetId())}, box};
    }
    kDrawing drawing;
    kLayer* layer = nullptr;
    kCfWrap* box = nullptr;
};

TEST_F(SheetRules, ANewFillPatternStartsFromTheColoursTheRulesGive)
{
    struct Case {
        const char* name;
        // Colours are in COLORREF order, with red in the low byte: 0x0000FF is red and 0x00FFFF is
        // yellow.
        int32_t solid;    // the shape's own solid fill
        int chosen;
        bool unitSide;
        viColor main, second;
        int angle;
    };
    // A blend takes both ends from the solid colour, with the main end at brightness -15. White
    // and black are first replaced by 0xF0F0F0 and 0x808080, and their second end gets 10 instead
    // of 0. The starting angle is 0, but 90 for a unit side and 15 for pattern 21. Hatch 110
    // leaves the main colour at brightness 0 and takes black as its second.
    const Case cases[] = {
        {"white to blend", 0xFFFFFF, 5, false, viColor(0xF0F0F0, -15), viColor(0xF0F0F0, 10), 0},
        {"black to blend", 0x000000, 6, false, viColor(0x808080, -15), viColor(0x808080, 10), 0},
        {"red to blend", 0x0000FF, 7, false, viColor(0x0000FF, -15), viColor(0x0000FF, 0), 0},
        {"unit side", 0x0000FF, 5, true, viColor(0x0000FF, -15), viColor(0x0000FF, 0), 90},
        {"focus point", 0x0000FF, 21, false, viColor(0x0000FF, -15), viColor(0x0000FF, 0), 15},
        {"hatch", 0x00FF00, 110, false, viColor(0x00FF00, 0), viColor(0x000000, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The box still holds the pattern, second colour and angle written by the previous case,
        // so the whole element goes before the solid fill is set.
        box->GetStyle().RemoveElement(RUNTIME_CLASS(ksFill));
        box->GetStyle().SetFillColorRGB(COLORREF(c.solid), 1, 0);
        // Both properties are set again in each case because the box is shared. Their letter case
        // differs from the "Unit" and "side" in the rule, so the expected 90 degrees also requires
        // a comparison that ignores case.
        box->SetProperty(21, c.unitSide ? L"unit" : L"");
        box->SetProperty(22, c.unitSide ? L"Side" : L"");
        const propbar::SheetTarget t = Target();
        const propbar::SheetFill before = propbar::ReadSheetFill(t);
        // Stops the test here, since the expected values below hold only for a start from a plain
        // solid fill.
        ASSERT_EQ(before.pattern, 1);
        const propbar::SheetFill chosen =
            propbar::ChooseSheetPattern(before, c.chosen, propbar::SheetFallbackColor(t), propbar::SheetIsUnitSide(t));
        EXPECT_EQ(chosen.main.GetColor(), c.main.GetColor());
        EXPECT_EQ(chosen.main.GetBrightness(), c.main.GetBrightness());
        EXPECT_EQ(chosen.second.GetColor(), c.second.GetColor());
        EXPECT_EQ(chosen.second.GetBrightness(), c.second.GetBrightness());
        EXPECT_EQ(chosen.angle, c.angle);
        // What is written reads back the same.
        propbar::WriteSheetFill(t, chosen);
        const propbar::SheetFill after = propbar::ReadSheetFill(t);
        EXPECT_EQ(after.pattern, c.chosen);
        EXPECT_EQ(after.main.GetColor(), chosen.main.GetColor());
        EXPECT_EQ(after.main.GetBrightness(), chosen.main.GetBrightness());
        EXPECT_EQ(after.second.GetColor(), chosen.second.GetColor());
        EXPECT_EQ(after.second.GetBrightness(), chosen.second.GetBrightness());
        EXPECT_EQ(after.angle, c.angle);
    }
}

TEST_F(SheetRules, AShapeWithoutItsOwnFillShowsTheLayersAndRestoreDropsItsOwn)
{
    layer->GetStyle().SetFillColorRGB(0x00FFFF, 1, 0);
    box->GetStyle().RemoveElement(RUNTIME_CLASS(ksFill));
    // Clears bit 2 and leaves the other include bits as they were. ~2 is computed as an int, hence
    // the cast back to a byte.
    box->GetStyle().IncludeBits &= uint8_t(~2);
    const propbar::SheetTarget t = Target();
    propbar::SheetFill f = propbar::ReadSheetFill(t);
    EXPECT_EQ(f.main.GetColor(), 0x00FFFF);
    // Masked, so that other flags on the colour don't affect the check.
    EXPECT_EQ(f.main.GetFlags() & viColor::kInherited, viColor::kInherited);
    EXPECT_EQ(propbar::SheetFallbackColor(t), 0x00FFFF);

    f = propbar::ChooseSheetColor(f, 0, 0x0000FF);
    propbar::WriteSheetFill(t, f);
    EXPECT_EQ(propbar::ReadSheetFill(t).main.GetColor(), 0x0000FF);
    propbar::RestoreSheetFill(t);
    EXPECT_EQ(propbar::ReadSheetFill(t).main.GetColor(), 0x00FFFF);
    // The colour alone would also match if the layer's yellow had been copied into the box. The
    // missing element shows that the box's own fill was really removed.
    EXPECT_EQ(box->GetStyle().FindFill(), nullptr);
}

TEST(SheetFillSteps, AnglesBrightnessAndEqualEnds)
{
    struct AngleCase {
        int angle;
        bool up;
        int pattern;
        int expected;
    };
    // Patterns 21 and 22 stop at the limits: 115 goes up to 120 and 120 stays there. The others
    // use a remainder that keeps the sign: 355 + 5 = 360 gives 0, 0 - 5 stays -5 and is not turned
    // into 355, and -355 - 5 = -360 gives 0.
    const AngleCase angles[] = {
        {115, true, 21, 120}, {120, true, 21, 120}, {20, false, 21, 15}, {15, false, 22, 15}, {50, true, 22, 55},
        {355, true, 5, 0},    {0, false, 5, -5},    {-355, false, 6, 0}, {90, true, 7, 95},
    };
    for (const AngleCase& c : angles)
        EXPECT_EQ(propbar::StepSheetAngle(c.angle, c.up, c.pattern), c.expected)
            << c.angle << (c.up ? " up " : " down ") << c.pattern;

    // Cutting goes toward 0 on both sides: 37 gives 35 and -37 gives -35. Rounding down would turn
    // -4 into -5 instead of 0.
    const std::pair<int, int> cuts[] = {{37, 35}, {-37, -35}, {4, 0}, {-4, 0}, {100, 100}, {-100, -100}, {5, 5}};
    for (auto [position, value] : cuts)
        EXPECT_EQ(propbar::CutSheetBrightness(position), value) << position;

    // The second end chosen equal to the first is set apart by brightness.
    propbar::SheetFill f;
    f.pattern = 5;
    f.main = viColor(0x0000FF, 0);
    f.second = viColor(0x00FF00, 0);
    // The picker call returns a new fill and leaves f as it was, so the second end is still green
    // for the next check.
    EXPECT_EQ(propbar::ChooseSheetColor(f, 3, 0x0000FF).second.GetBrightness(), 35);
    f.main.SetBrightness(20);
    f.second.SetBrightness(20);
    // With both ends already at brightness 20 the second end is set apart downwards, to -35 rather
    // than 35.
    EXPECT_EQ(propbar::ChooseSheetColor(f, 3, 0x0000FF).second.GetBrightness(), -35);
    // A colour the picker shows unchanged keeps its brightness; black drops it.
    f.main = viColor(0x0000FF, -15);
    // The effective colour is red with the -15 already applied. Choosing it again must not be
    // taken for a new base colour, or the darkening would be applied twice.
    const int32_t shown = f.main.GetEffectiveColor();
    EXPECT_EQ(propbar::ChooseSheetColor(f, 0, shown).main.GetBrightness(), -15);
    EXPECT_EQ(propbar::ChooseSheetColor(f, 0, 0).main.GetBrightness(), 0);

    EXPECT_EQ(propbar::SheetFillLabelsFor(7).secondCaption, 5924);
    EXPECT_FALSE(propbar::SheetFillLabelsFor(0).secondEnabled);
    EXPECT_FALSE(propbar::SheetFillLabelsFor(3).secondEnabled);
    EXPECT_TRUE(propbar::SheetFillLabelsFor(21).angleShown);
}

TEST_F(SheetRules, AWidthEqualToTheInheritedOneWritesNothing)
{
    layer->GetStyle().SetLineWeight(40);
    box->GetStyle().IncludeBits &= uint8_t(~1);
    // With bit 1 cleared and a weight of 0 the box gives no weight of its own, so the search moves
    // outward to the layer's 40.
    box->GetStyle().LineWeightLu = 0;
    const propbar::SheetTarget t = Target();
    const DgmScale& scale = drawing.GetScale();
    const uint16_t inForce = propbar::SheetWeightInForce(t);
    ASSERT_EQ(inForce, 40);
    // The text is formatted from the weight in force, so the entry below repeats exactly what the
    // box would show.
    const std::wstring same = scale.FormatLuAsPoints(inForce);

    // Own weight 0 differs from 40, so equal display text alone must prevent the write. Otherwise,
    // leaving the box unchanged would give the shape a weight of its own and cut it off from the
    // layer.
    const propbar::SheetWidthEntry repeat = propbar::PlanSheetLineWidth(scale, 0, same, 4, false, 0, inForce, 0);
    EXPECT_TRUE(repeat.parsed);
    EXPECT_FALSE(repeat.write);

    const propbar::SheetWidthEntry wider = propbar::PlanSheetLineWidth(scale, 0, L"2 in", 4, false, 0, inForce, 0);
    ASSERT_TRUE(wider.write);
    EXPECT_GT(wider.weight, 0);
    propbar::WriteSheetLineWidth(t, wider.weight);
    EXPECT_EQ(propbar::SheetWeightInForce(t), wider.weight);

    // A step from 0 must stop at 0. The weight is an unsigned 16-bit value, so a negative result
    // would wrap round to a very large one.
    const propbar::SheetWidthEntry down = propbar::PlanSheetLineWidth(scale, 4, L"0 in", 4, false, 0, wider.weight, wider.weight);
    ASSERT_TRUE(down.parsed);
    EXPECT_EQ(down.weight, 0);

    EXPECT_FALSE(propbar::PlanSheetLineWidth(scale, 0, L"wide", 4, false, 0, inForce, 0).parsed);
}

TEST(SheetFontSizes, PointsAndLengthsAreStoredAsTheFontKeepsThem)
{
    const DgmScale feet(2, 2, 10.0, 100);   // 1 in = 10 ft
    const DgmScale oneToOne(2, 4, 1.0, 100);
    struct Case {
        const DgmScale* scale;
        int step;
        const wchar_t* text;
        bool parsed;
        int32_t height;  // 0: a positive length
        const wchar_t* shown;
    };
    // Point sizes are stored as -20 times the points: 12.5 gives -250. They are limited to 4..72
    // first, so 100 is stored as 72 * -20 = -1440 and 2 as -80. Step 3 raises 12 to 13. A bare 0
    // counts as a length and is lifted to the minimum of 1.
    const Case cases[] = {
        {&feet, 0, L"12 Pts", true, -240, L"12 Pts"},
        {&oneToOne, 0, L"12.5 Pts", true, -250, L"12.5 Pts"},
        {&feet, 0, L"100 pts", true, -1440, L"72 Pts"},
        {&feet, 0, L"2 Pts", true, -80, L"4 Pts"},
        {&feet, 3, L"12 Pts", true, -260, L"13 Pts"},
        {&feet, 0, L"0", true, 1, nullptr},
        {&feet, 0, L"large", false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.text, c.text + wcslen(c.text)));
        const propbar::SheetFontSize r = propbar::PlanSheetFontSize(*c.scale, c.step, c.text, false, 0);
        EXPECT_EQ(r.parsed, c.parsed);
        // A text that can't be parsed has no meaningful height or display text, so only the flag
        // is checked.
        if (!c.parsed)
            continue;
        EXPECT_EQ(r.height, c.height);
        if (c.shown) {
            EXPECT_EQ(r.shown, c.shown);
        }
    }
    // A quarter inch is a length in world units and shows again as one.
    const propbar::SheetFontSize quarter = propbar::PlanSheetFontSize(oneToOne, 0, L"0.25 in", false, 0);
    ASSERT_TRUE(quarter.parsed);
    // On this scale an inch is 100 world units, so 0.25 in gives 25. The positive sign is what
    // marks a length; negative heights are point sizes.
    EXPECT_EQ(quarter.height, 25);
    EXPECT_EQ(propbar::FormatSheetFontSize(oneToOne, quarter.height, false, 0), quarter.shown);

    EXPECT_EQ(propbar::FormatSheetFontSize(feet, -240, false, 0), L"12 Pts");
    EXPECT_EQ(propbar::FormatSheetFontSize(feet, -250, false, 0), L"12.5 Pts");
    // Only exactly 700 switches back to 400, so a semi-bold 600 becomes bold first.
    EXPECT_EQ(propbar::ToggleSheetBold(600), 700);
    EXPECT_EQ(propbar::ToggleSheetBold(700), 400);
    // The face name array of LOGFONTW has 32 characters, the last one for the terminating null.
    EXPECT_EQ(propbar::CutSheetFaceName(std::wstring(40, L'a')).size(), 31u);
}

TEST_F(SheetRules, TextInForceComesFromTheLayerAndTheOwnElementIsMadeFromIt)
{
    LOGFONTW font;
    InitDefaultLogFont(font);
    font.lfHeight = -280;
    // Alignments 0 and 2 differ from the defaults of 1, so finding them in force shows that they
    // come from the layer.
    layer->GetStyle().FindOrAddText(font, 0, 2)->IncludeBits |= 16 | 4 | 8;
    const propbar::SheetTarget t = Target();
    propbar::SheetTextInForce inForce = propbar::SheetTextFor(t.drawing, t.path, t.target);
    EXPECT_EQ(inForce.font.lfHeight, -280);
    EXPECT_EQ(inForce.horizontal, 0);
    EXPECT_EQ(inForce.vertical, 2);
    ksText* own = propbar::EnsureSheetText(t);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->Font.lfHeight, -280);
    // A second call returns the same element, so it can be called before each edit without losing
    // earlier ones.
    EXPECT_EQ(propbar::EnsureSheetText(t), own);
}

} // namespace

namespace {

TEST(EditTextRules, SizesTextsAndTheEditorBox)
{
    EXPECT_EQ(propbar::EditTextPointText(-240), L"12");
    EXPECT_EQ(propbar::EditTextPointText(-250), L"12.5");
    // The sign is ignored: 260 / 20 = 13.
    EXPECT_EQ(propbar::EditTextPointText(260), L"13");
    // A size no item begins with goes in order; beyond the last, at the end.
    const std::vector<std::wstring> sizes = {L"6", L"8", L"9", L"10", L"11", L"12", L"14", L"16", L"72"};
    EXPECT_EQ(propbar::EditTextSizeInsertAt(sizes, L"13"), 6u);
    // Sizes are compared as numbers with their fraction: 12.5 passes "12" at index 5 and goes
    // before "14" at index 6.
    EXPECT_EQ(propbar::EditTextSizeInsertAt(sizes, L"12.5"), 6u);
    EXPECT_EQ(propbar::EditTextSizeInsertAt(sizes, L"5"), 0u);
    EXPECT_EQ(propbar::EditTextSizeInsertAt(sizes, L"96"), sizes.size());

    // Blanks and line breaks only become empty; otherwise kept whole, as typed.
    const std::pair<std::wstring, std::wstring> texts[] = {
        {L" \r\n\t ", L""}, {L"Skid  mark \r\n", L"Skid  mark \r\n"}, {std::wstring(300, L'x'), std::wstring(300, L'x')}};
    for (const auto& [typed, stored] : texts)
        EXPECT_EQ(propbar::EditTextStoredText(typed), stored);

    // The shape's box centred in the preview and kept inside it.
    const propbar::EditBox preview{0, 40, 600, 340};
    // Left is (600 - 200) / 2 = 200. Top is 40 + (300 - 100) / 2 = 140, because the preview starts
    // at 40 and not at 0.
    EXPECT_EQ(propbar::EditTextBox(preview, 200, 100), (propbar::EditBox{200, 140, 400, 240}));
    EXPECT_EQ(propbar::EditTextBox(preview, 900, 500), (propbar::EditBox{0, 40, 600, 340}));
    // One line of 20 pixels by alignment; many lines never leave the preview.
    const propbar::EditBox box{200, 140, 400, 240};
    // One line needs 20 + 2 * 3 = 26 pixels. At the top it runs from 140 - 3 = 137 to 163;
    // centred, the line starts at 180, which gives 177 to 203.
    EXPECT_EQ(propbar::FitEditBox(box, preview, 0, 1, 20), (propbar::EditBox{200, 137, 400, 163}));
    EXPECT_EQ(propbar::FitEditBox(box, preview, 1, 1, 20), (propbar::EditBox{200, 177, 400, 203}));
    EXPECT_EQ(propbar::FitEditBox(box, preview, 2, 2, 20), (propbar::EditBox{200, 197, 400, 243}));
    // 40 lines would need 806 pixels, so the height is cut to the preview's 40..340 while left and
    // right stay those of the text box.
    EXPECT_EQ(propbar::FitEditBox(box, preview, 1, 40, 20), (propbar::EditBox{200, 40, 400, 340}));
}

} // namespace

// The Interior page lists the two-colour blends for closed figures, symbols, form layout
// tags and the Symbol layer; an articulated symbol gets the gradients without them.
TEST_F(SheetRules, BlendRowsFollowTheTarget)
{
    auto* part = new kCfWrap(new cfRect(SPoint(0, 0), 100, 100, 0.0));
    part->SetProperty(17, L"ArticPrimary");
    std::vector<kShape*> parts{part};
    auto* symbol = new kArtic(parts);
    layer->AddShape(symbol, false);
    auto* line = new kLnWrap(new olLn(SPoint(0, 0), SPoint(100, 0)));
    layer->AddShape(line, false);
    auto* placed = new kRSymb(new kCfWrap(new cfRect(SPoint(0, 0), 100, 100, 0.0)));
    layer->AddShape(placed, false);
    const olLn rule(SPoint(0, 0), SPoint(0, 1000));
    std::vector<kShape*> rules{new flLine(rule.PtStart, rule.PtStop)};
    auto* layout = new kFormLayout(rules);
    // The tag refers to its rule by the id of the network's first shape, so the layout must be
    // built before the tag.
    auto* tag = new flInline(uint32_t(layout->Network.Shapes().front()->GetId()), rule, 0.5, 100, nullptr);
    layout->Network.AddTail(tag);
    layer->AddShape(layout, false);
    kLayer* symbols = drawing.AddLayer(L"Symbol");
    const uint32_t lid = uint32_t(layer->GetId());
    // The ids are read here, after all shapes have been added. The tag sits a level deeper, so its
    // path has three ids, and it offers both rows although its layout offers neither. The two
    // layers differ only by what the rule makes of "Symbol", and the drawing itself is the case
    // with an empty path.
    struct Case {
        propbar::SheetTarget target;
        bool twoColour, gradients;
    } cases[] = {
        {Target(), true, true},
        {{&drawing, {lid, uint32_t(symbol->GetId())}, symbol}, false, true},
        {{&drawing, {lid, uint32_t(line->GetId())}, line}, false, false},
        {{&drawing, {lid, uint32_t(placed->GetId())}, placed}, true, true},
        {{&drawing, {lid, uint32_t(layout->GetId()), uint32_t(tag->GetId())}, tag}, true, true},
        {{&drawing, {lid, uint32_t(layout->GetId())}, layout}, false, false},
        {{&drawing, {uint32_t(symbols->GetId())}, symbols}, true, true},
        {{&drawing, {lid}, layer}, false, false},
        {{&drawing, {}, &drawing}, false, false},
    };
    for (const Case& c : cases) {
        const propbar::SheetBlendRows rows = propbar::SheetBlendRowsFor(c.target);
        EXPECT_EQ(rows.twoColour, c.twoColour) << c.target.path.size();
        EXPECT_EQ(rows.gradients, c.gradients) << c.target.path.size();
    }
}
