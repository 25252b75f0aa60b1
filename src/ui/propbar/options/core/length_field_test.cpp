/*
 * Table tests that hold the option pages' length fields to their ranges: the check on leaving a
 * field, the clamp, the spin step and the stripe width's own check. Texts go through the parser
 * with a unit word list from a freshly initialised CSettingsMgr, while the clamp works on plain
 * integers and needs only a DgmScale. Refusals matter as much as successes: the tests fix what the
 * text, the message and the return value hold after an entry is turned down.
 */
#include "ui/propbar/options/core/length_field.h"

#include <gtest/gtest.h>

#include <cwchar>

#include "core/res_string.h"
#include "shapes/dgm_scale.h"

namespace {

TEST(OptionLengthField, RangesPerControlAndSystem)
{
    // The word list has to be filled before GetWorldUnits is handed to the parser, otherwise unit
    // words such as "ft" could not be looked up.
    CSettingsMgr words;
    words.InitWorldUnits();
    struct Case {
        int control;
        bool metric;
        const wchar_t* text;
        bool accepted;
    };
    // Pairs of rows stand on both sides of a bound: 50 ft passes and 51 ft fails for 4100, so
    // bounds are inclusive. The metric bounds are numbers of their own, not conversions: 4100
    // starts at 3 ft but at 1 m, which is about 3.28 ft.
    const Case cases[] = {
        {4100, false, L"2 ft", false},  {4100, false, L"3 ft", true},   {4100, false, L"50 ft", true},
        {4100, false, L"51 ft", false}, {4100, true, L"0.5 m", false},  {4100, true, L"1 m", true},
        {4102, true, L"0.2 m", false},  {4102, true, L"0.3 m", true},   {4102, false, L"abc", false},
        {40576, false, L"21 ft", false}, {40576, true, L"6 m", true},   {4227, false, L"0.5 ft", true},
        {4101, false, L"5'", true},     {4101, false, L"3' 6\"", true},
        {9999, false, L"3 ft", false},  {40578, false, L"-3 ft", false},
    };
    for (const Case& c : cases) {
        // Copying wide characters one by one into a narrow string works because the texts in the
        // table are plain ASCII.
        SCOPED_TRACE(testing::Message() << c.control << (c.metric ? " metric " : " us ") << std::string(c.text, c.text + wcslen(c.text)));
        std::wstring text = c.text;
        options::RangeMessage msg;
        EXPECT_EQ(options::ValidateLengthField(c.control, text, c.metric, 0, words.GetWorldUnits(), &msg), c.accepted);
        // Control 9999 has no range, so it is refused without bounds to report. "abc" in 4102 does
        // have a range, so the bounds must be filled even when the text does not parse.
        if (!c.accepted && options::LengthRangeOf(c.control)) {
            EXPECT_FALSE(msg.low.empty());
            EXPECT_FALSE(msg.high.empty());
            EXPECT_EQ(text, c.text); // a refused entry stays as typed
        }
    }
}

TEST(OptionLengthField, ClampRoundsAwayAboveHalfAndNamesTheBounds)
{
    // 100 world units make one foot here, so the expected values below are hundredths of a foot.
    const DgmScale scale(2, 2, 20.0, 100);
    options::RangeMessage msg;
    // 200 units are 2 ft, under the 3 ft minimum of control 4100, so the result is 3 ft, or 300
    // units.
    EXPECT_EQ(options::ClampLengthToRange(4100, 200, scale, false, &msg), 300);
    EXPECT_EQ(msg.low, L"3'");
    EXPECT_EQ(msg.high, L"50'");
    // 15 m is 49.2126 ft: 4921.26 Lu truncates to 4921.
    EXPECT_EQ(options::ClampLengthToRange(4100, 10000, scale, true, nullptr), 4921);
    // 0.3 m is 0.98425 ft: 98.425 Lu gives 98; 1 m 328.084 gives 328.
    EXPECT_EQ(options::ClampLengthToRange(4102, 10, scale, true, nullptr), 98);
    EXPECT_EQ(options::ClampLengthToRange(4100, 0, scale, true, nullptr), 328);
    // A control without a range gets its value back unchanged, and a null message is accepted.
    EXPECT_EQ(options::ClampLengthToRange(1, 7, scale, true, nullptr), 7);
}

TEST(OptionLengthField, SpinStepsOneUnitAndStopsAtTheBounds)
{
    CSettingsMgr words;
    words.InitWorldUnits();
    struct Case {
        int control;
        bool metric;
        const wchar_t* text;
        int delta;
        bool stepped;
        const wchar_t* result;
    };
    // A step stopped at a bound still counts as done: 50' stepped up returns true and stays 50'.
    // False is kept for text that does not parse and for a control without a range.
    const Case cases[] = {
        {40578, false, L"8'", 1, true, L"9'"},   {40578, false, L"8'", -1, true, L"7'"},
        {40578, false, L"50'", 1, true, L"50'"}, {4100, false, L"3'", -1, true, L"3'"},
        {4102, true, L"15 m", 1, true, L"15 m"}, {4102, false, L"abc", 1, false, L"abc"},
        {9999, false, L"8'", 1, false, L"8'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.control << ' ' << std::string(c.text, c.text + wcslen(c.text)) << ' ' << c.delta);
        std::wstring text = c.text;
        EXPECT_EQ(options::StepLengthField(c.control, text, c.delta, c.metric, 0, words.GetWorldUnits()), c.stepped);
        EXPECT_EQ(text, c.result);
    }
}

TEST(OptionLengthField, StripeWidthKeepsTheLastAcceptedWidth)
{
    CSettingsMgr words;
    words.InitWorldUnits();
    struct Case {
        bool metric;
        const wchar_t* typed;
        bool accepted;
        const wchar_t* text;  // the field afterwards (last accepted "4\"" when refused)
        // Differs from `text` in one row only: "abc" stays visible for correction while the
        // accepted width remains 4".
        const wchar_t* shown; // what the edit shows
    };
    const Case cases[] = {
        {false, L"6 in", true, L"6\"", L"6\""},
        {false, L"130 in", false, L"4\"", L"4\""},
        {false, L"-3 in", false, L"4\"", L"4\""},
        {false, L"abc", false, L"4\"", L"abc"},
        {true, L"10 cm", true, L"10 cm", L"10 cm"},
        {true, L"2 cm", false, L"4\"", L"4\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed, c.typed + wcslen(c.typed)));
        // Each case starts from the accepted width 4", even the metric ones, so a refused "2 cm"
        // leaves an inch text behind.
        std::wstring text = L"4\"", shown;
        options::RangeMessage msg;
        EXPECT_EQ(options::ValidateStripeWidth(text, c.typed, c.metric, 0, words.GetWorldUnits(), &msg, &shown),
                  c.accepted);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(shown, c.shown);
        if (!c.accepted) {
            // The number 40575 serves twice: as the string resource of the field's name and as the
            // control id of the spin calls below.
            EXPECT_EQ(msg.field, LoadResString(40575));
            EXPECT_EQ(msg.low, c.metric ? L"2.5 cm" : L"1\"");
        }
    }
    // The stripe width's spin: a small step, held in its range.
    std::wstring text = L"4\"";
    EXPECT_TRUE(options::StepSmallLengthField(40575, text, 1, false, 0, words.GetWorldUnits()));
    // Only the fact of a change is fixed here, not the size of the step.
    EXPECT_NE(text, L"4\"");
    // 120" and 305 cm are the upper bounds, so a step up returns true and changes nothing. 120"
    // would be 304.8 cm, which shows again that each system has its own bound.
    text = L"120\"";
    EXPECT_TRUE(options::StepSmallLengthField(40575, text, 1, false, 0, words.GetWorldUnits()));
    EXPECT_EQ(text, L"120\"");
    text = L"305 cm";
    EXPECT_TRUE(options::StepSmallLengthField(40575, text, 1, true, 0, words.GetWorldUnits()));
    EXPECT_EQ(text, L"305 cm");
    // The line width in US units: styles 0, 2 and 3 step finely, style 1 by a tenth.
    const struct {
        int style;
        const wchar_t* stepped;
    } lineWidth[] = {{0, L"2\""}, {1, L"0.1'"}, {2, L"2\""}, {3, L"2\""}};
    // The same start of 1" is used for each style; style 1 answers in decimal feet, so its result
    // is 0.1' instead of an inch text.
    for (const auto& c : lineWidth) {
        SCOPED_TRACE(c.style);
        text = L"1\"";
        EXPECT_TRUE(options::StepSmallLengthField(4227, text, 1, false, c.style, words.GetWorldUnits()));
        EXPECT_EQ(text, c.stepped);
    }
}

} // namespace
