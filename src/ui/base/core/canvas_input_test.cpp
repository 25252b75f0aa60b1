/*
 * Drives a CanvasInput with made-up pointer, wheel and key input and checks the window calls it
 * returns, then checks the scroll and zoom arithmetic of the view code. The pointer sequences live
 * in one table: Feed turns a raw input into the matching method call, and the returned calls are
 * joined into one list and compared in order. Each table row gets a fresh translator. The wheel
 * and key tests keep one translator from start to end, so their statements depend on the state
 * left by those before them and cannot be reordered freely.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <variant>

#include "ui/base/core/canvas_input.h"
#include "ui/base/core/view_zoom.h"

namespace {

using ui::canvas::Button;
using ui::canvas::Call;
using ui::canvas::CanvasInput;
using ui::canvas::InputCall;
using ui::canvas::Modifiers;
namespace mk = ui::canvas;

// One raw input of a sequence.
struct Raw {
    // Picks the CanvasInput method in Feed, and with it the fields that count: time matters to
    // Down alone, rotation to Wheel alone, and Lost uses none of them.
    enum Kind { Down, Up, Move, Wheel, Lost } kind;
    Button button = Button::Left;
    int x = 0, y = 0;
    // Milliseconds, read for double clicks. Rows with a single press can leave it at 0.
    uint32_t time = 0;
    Modifiers mods{};
    double rotation = 0;
};

// Expected output: the call with its flags and position ("-" for none).
struct Out {
    // Wheel delta is not compared here, so the table proves the number of notches but not their
    // sign; the wheel test below checks the sign.
    Call call;
    uint32_t flags;
    int x, y;
};

std::vector<InputCall> Feed(CanvasInput& in, const Raw& r)
{
    switch (r.kind) {
    case Raw::Down: return in.ButtonDown(r.button, r.mods, r.x, r.y, r.time);
    case Raw::Up: return in.ButtonUp(r.button, r.mods, r.x, r.y);
    case Raw::Move: return in.Move(r.mods, r.x, r.y);
    case Raw::Wheel: return in.Wheel(r.mods, r.x, r.y, r.rotation);
    case Raw::Lost: return in.CaptureLost();
    }
    // Reached only for a kind outside the enum, since each case above returns.
    return {};
}

struct Sequence {
    const char* name;
    std::vector<Raw> raw;
    std::vector<Out> want;
};

// A press at 10,10 shows the threshold of 4: a move to 14,14 is still jitter and gives no call,
// while 15,10 is 5 pixels off and starts a drag. From then on even 12,10, back inside the
// threshold, is reported. The release carries the flags left after the button is gone, so a lone
// left release has flags 0.
TEST(CanvasInput, PressMoveReleaseSequencesGiveTheWindowCalls)
{
    // The positions are shift, ctrl, alt, in the order Modifiers declares them.
    const Modifiers shift{true, false, false}, ctrl{false, true, false}, shiftCtrl{true, true, false};
    // In the double-click row the second press comes 400 ms after the first and 2 pixels off, so
    // it pairs. The third comes 200 ms after the second yet is a plain press, because a double
    // click uses up its candidate. In the wheel row 50 three times makes 150, one notch with 30
    // left. The turn to -100 drops that 30, so -380 more makes -480 and four notches; with the 30
    // kept it would be -450 and only three.
    const Sequence table[] = {
        {"click: jitter inside the threshold is no move",
         {{Raw::Down, Button::Left, 10, 10, 0}, {Raw::Move, {}, 13, 6}, {Raw::Move, {}, 14, 14}, {Raw::Up, Button::Left, 14, 14}},
         {{Call::LButtonDown, mk::MK_LBUTTON, 10, 10}, {Call::LButtonUp, 0, 14, 14}}},
        {"drag: the first move past the threshold and all after it",
         {{Raw::Down, Button::Left, 10, 10, 0}, {Raw::Move, {}, 15, 10}, {Raw::Move, {}, 12, 10}, {Raw::Up, Button::Left, 12, 10}},
         {{Call::LButtonDown, mk::MK_LBUTTON, 10, 10},
          {Call::MouseMove, mk::MK_LBUTTON, 15, 10},
          {Call::MouseMove, mk::MK_LBUTTON, 12, 10},
          {Call::LButtonUp, 0, 12, 10}}},
        {"hover moves pass unfiltered",
         {{Raw::Move, {}, 1, 1}, {Raw::Move, {}, 2, 1}},
         {{Call::MouseMove, 0, 1, 1}, {Call::MouseMove, 0, 2, 1}}},
        {"double click: second press in time and place",
         {{Raw::Down, Button::Left, 10, 10, 1000}, {Raw::Up, Button::Left, 10, 10}, {Raw::Down, Button::Left, 12, 9, 1400},
          {Raw::Up, Button::Left, 12, 9}, {Raw::Down, Button::Left, 12, 9, 1600}},
         {{Call::LButtonDown, mk::MK_LBUTTON, 10, 10},
          {Call::LButtonUp, 0, 10, 10},
          {Call::LButtonDblClk, mk::MK_LBUTTON, 12, 9},
          {Call::LButtonUp, 0, 12, 9},
          {Call::LButtonDown, mk::MK_LBUTTON, 12, 9}}},
        {"too late or too far is two presses",
         {{Raw::Down, Button::Left, 10, 10, 1000}, {Raw::Up, Button::Left, 10, 10}, {Raw::Down, Button::Left, 10, 10, 1501},
          {Raw::Up, Button::Left, 10, 10}, {Raw::Down, Button::Left, 15, 10, 1600}},
         {{Call::LButtonDown, mk::MK_LBUTTON, 10, 10},
          {Call::LButtonUp, 0, 10, 10},
          {Call::LButtonDown, mk::MK_LBUTTON, 10, 10},
          {Call::LButtonUp, 0, 10, 10},
          {Call::LButtonDown, mk::MK_LBUTTON, 15, 10}}},
        {"a drag between presses is no double click",
         {{Raw::Down, Button::Left, 10, 10, 0}, {Raw::Move, {}, 30, 10}, {Raw::Move, {}, 10, 10}, {Raw::Up, Button::Left, 10, 10},
          {Raw::Down, Button::Left, 10, 10, 100}},
         {{Call::LButtonDown, mk::MK_LBUTTON, 10, 10},
          {Call::MouseMove, mk::MK_LBUTTON, 30, 10},
          {Call::MouseMove, mk::MK_LBUTTON, 10, 10},
          {Call::LButtonUp, 0, 10, 10},
          {Call::LButtonDown, mk::MK_LBUTTON, 10, 10}}},
        {"a press away from the last move is moved to first; a held button is not",
         {{Raw::Move, {}, 10, 10}, {Raw::Down, Button::Left, 10, 10, 0}, {Raw::Up, Button::Left, 10, 10},
          {Raw::Down, Button::Left, 40, 10, 100}, {Raw::Down, Button::Right, 50, 10, 110}},
         {{Call::MouseMove, 0, 10, 10},
          {Call::LButtonDown, mk::MK_LBUTTON, 10, 10},
          {Call::LButtonUp, 0, 10, 10},
          {Call::MouseMove, 0, 40, 10},
          {Call::LButtonDown, mk::MK_LBUTTON, 40, 10},
          {Call::RButtonDown, mk::MK_LBUTTON | mk::MK_RBUTTON, 50, 10}}},
        {"modifiers and held buttons",
         {{Raw::Down, Button::Left, 0, 0, 0, shift}, {Raw::Down, Button::Right, 0, 0, 10, shiftCtrl}, {Raw::Move, {}, 9, 0, 0, ctrl},
          {Raw::Up, Button::Left, 9, 0, 0, ctrl}, {Raw::Up, Button::Right, 9, 0, 0, {}}},
         {{Call::LButtonDown, mk::MK_LBUTTON | mk::MK_SHIFT, 0, 0},
          {Call::RButtonDown, mk::MK_LBUTTON | mk::MK_RBUTTON | mk::MK_SHIFT | mk::MK_CONTROL, 0, 0},
          {Call::MouseMove, mk::MK_LBUTTON | mk::MK_RBUTTON | mk::MK_CONTROL, 9, 0},
          {Call::LButtonUp, mk::MK_RBUTTON | mk::MK_CONTROL, 9, 0},
          {Call::RButtonUp, 0, 9, 0}}},
        {"capture loss mid-drag ends it; later moves carry no button",
         {{Raw::Down, Button::Left, 0, 0, 0}, {Raw::Move, {}, 20, 0}, {Raw::Lost}, {Raw::Lost}, {Raw::Move, {}, 21, 0}},
         {{Call::LButtonDown, mk::MK_LBUTTON, 0, 0},
          {Call::MouseMove, mk::MK_LBUTTON, 20, 0},
          {Call::CaptureLost, 0, 0, 0},
          {Call::MouseMove, 0, 21, 0}}},
        {"smooth wheel deltas sum to notches; a turn back starts over",
         {{Raw::Wheel, {}, 5, 6, 0, {}, 50}, {Raw::Wheel, {}, 5, 6, 0, {}, 50}, {Raw::Wheel, {}, 5, 6, 0, {}, 50},
          {Raw::Wheel, {}, 5, 6, 0, {}, -100}, {Raw::Wheel, {}, 5, 6, 0, {}, -380}},
         {{Call::MouseWheel, 0, 5, 6},  // 150: one notch up, 30 left over
          {Call::MouseWheel, 0, 5, 6}, {Call::MouseWheel, 0, 5, 6}, {Call::MouseWheel, 0, 5, 6}, {Call::MouseWheel, 0, 5, 6}}},
    };
    // State such as held buttons, the last move and the wheel sum must not leak from one row into
    // the next, hence a new translator for each.
    for (const Sequence& s : table) {
        CanvasInput in;
        std::vector<InputCall> got;
        for (const Raw& r : s.raw)
            for (const InputCall& c : Feed(in, r))
                got.push_back(c);
        // Has to be an ASSERT: the loop below indexes want by the size of got, and a longer got
        // would read past its end.
        ASSERT_EQ(got.size(), s.want.size()) << s.name;
        for (size_t i = 0; i < got.size(); ++i) {
            // Compared as integers so that a failure prints the two enumerator values.
            EXPECT_EQ(int(got[i].call), int(s.want[i].call)) << s.name << " #" << i;
            EXPECT_EQ(got[i].flags, s.want[i].flags) << s.name << " #" << i;
            EXPECT_EQ(got[i].x, s.want[i].x) << s.name << " #" << i;
            EXPECT_EQ(got[i].y, s.want[i].y) << s.name << " #" << i;
        }
    }
}

TEST(CanvasInput, WheelNotchSignsAndHostileDeltas)
{
    CanvasInput in;
    // 360 is three whole notches and leaves no remainder, so the -120 that follows stands on its
    // own.
    auto up = in.Wheel({}, 0, 0, 360);
    ASSERT_EQ(up.size(), 3u);
    EXPECT_EQ(up[0].delta, 120);
    auto down = in.Wheel({}, 0, 0, -120);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].delta, -120);
    // A NaN must not enter the running sum, where it would spoil all later deltas. The last line
    // of this test would show it.
    EXPECT_TRUE(in.Wheel({}, 0, 0, std::numeric_limits<double>::quiet_NaN()).empty());
    // Without the bound, a delta this large would ask for an impossible number of calls.
    EXPECT_EQ(in.Wheel({}, 0, 0, 1e300).size(), 64u);  // bounded, and nothing left over
    // Half a notch. An empty answer shows that the sum was cleared after the bounded call, as a
    // remainder of 60 or more would complete a notch here.
    EXPECT_TRUE(in.Wheel({}, 0, 0, 60).empty());
}

TEST(CanvasInput, KeysCarryVirtualKeysRepeatAndPreviousState)
{
    // Return stays pressed or released from one statement to the next, and the previous-state bit
    // checked below depends on that.
    CanvasInput in;
    auto first = in.KeyDown(0xFF0D, 36, {});  // Return
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].vk, 0x0D);
    EXPECT_EQ(first[0].repeat, 1u);
    EXPECT_EQ(first[0].flags, 0u);
    // A second press with no release between is how auto-repeat shows up: the repeat count is not
    // what marks it, the previous-state bit is.
    auto repeated = in.KeyDown(0xFF0D, 36, {});
    EXPECT_EQ(repeated[0].flags, mk::kKeyPreviouslyDown);
    auto up = in.KeyUp(0xFF0D, 36, {});
    EXPECT_EQ(up[0].flags, mk::kKeyPreviouslyDown | mk::kKeyTransitionUp);
    // The release above cleared the key, so this is a first press again. It also leaves Return
    // down for the focus check.
    EXPECT_EQ(in.KeyDown(0xFF0D, 36, {})[0].flags, 0u);
    // No KeyUp comes for a key let go while another window has the focus. Without this reset the
    // next press would wrongly count as a repeat.
    in.FocusLost();
    EXPECT_EQ(in.KeyDown(0xFF0D, 36, {})[0].flags, 0u);  // forgotten with the focus
    // Letters answer with the virtual key of the capital, whatever the case of the key symbol.
    EXPECT_EQ(in.KeyDown('a', 38, {})[0].vk, 'A');
    EXPECT_TRUE(in.KeyDown(0xFFE1, 50, {}).empty());      // bare Shift
    EXPECT_EQ(in.Char('x', {})[0].ch, uint32_t('x'));
    // A surrogate half is not a character by itself, and the next line tries the first value past
    // the Unicode range, 0x10FFFF.
    EXPECT_TRUE(in.Char(0xD800, {}).empty());
    EXPECT_TRUE(in.Char(0x110000, {}).empty());
}

// A key call carries the modifiers and the buttons held, for the handlers that read them
// as the key state; the key data stays as it was.
TEST(CanvasInput, KeysCarryTheModifiersAndButtonsHeld)
{
    CanvasInput in;
    EXPECT_EQ(in.KeyDown(0xFF51, 113, {})[0].keys, 0u);  // Left
    // Left is still down from the line above, so the flags hold the previous-state bit, and Ctrl
    // appears in keys alone.
    const auto ctrl = in.KeyDown(0xFF51, 113, {.shift = false, .ctrl = true});
    EXPECT_EQ(ctrl[0].keys, mk::MK_CONTROL);
    EXPECT_EQ(ctrl[0].flags, mk::kKeyPreviouslyDown);
    EXPECT_EQ(in.KeyUp(0xFF51, 113, {.shift = true})[0].keys, mk::MK_SHIFT);
    // The returned calls are ignored; the press is here for its held state, which lasts through
    // both checks below.
    in.ButtonDown(Button::Left, {}, 10, 10, 0);
    EXPECT_EQ(in.KeyDown(0xFF1B, 9, {})[0].keys, mk::MK_LBUTTON);  // Escape with the left button held
    // A character carries them too ('$' typed with Ctrl).
    EXPECT_EQ(in.Char('$', {.shift = true, .ctrl = true})[0].keys, mk::MK_LBUTTON | mk::MK_SHIFT | mk::MK_CONTROL);
}

// The limits form a square around the middle of the drawing, and e is half its side. A width of
// 1,000,000 gives four times that, 4,000,000. A width of 5,000,000 would give 20,000,000 and is
// held to 16,777,216. Small and empty drawings get a tenth of that limit, 1,677,721.
TEST(ViewZoom, ScrollLimitsAroundTheDrawing)
{
    struct Case {
        int32_t l, t, r, b;
        int64_t e;
    } cases[] = {
        {-500000, 1000, 500000, -1000, 4000000},  // 1,000,000 wide
        {0, 10, 100, 0, 1677721},                 // small: a tenth of the limit
        {0, 0, 5000000, -10, 16777216},           // held to the limit
        {0, 0, 0, 0, 1677721},
        {-2147483647, 2147483647, 2147483647, -2147483647, 16777216},  // no overflow
    };
    for (const Case& c : cases) {
        const auto s = ui::view::ComputeScrollLimits(c.l, c.t, c.r, c.b);
        // Widened before subtracting: in the last case r - l is 4,294,967,294, which does not fit
        // 32 bits. The y axis points up, so t is the larger value and the middle is measured from
        // b.
        const int64_t cx = c.l + (int64_t(c.r) - c.l) / 2, cy = c.b + (int64_t(c.t) - c.b) / 2;
        EXPECT_EQ(s, (ui::view::ScrollLimits{cx - c.e, cy + c.e, cx + c.e, cy - c.e})) << c.r;
    }
}

// Ranges run from one unit before the page to one unit past it: 8.5 wide at 1000 gives -1000 to
// 9500. The vertical end follows the larger of height and drawn, so 14.25 gives 15250 while 3
// changes nothing.
TEST(ViewZoom, FormScrollRangesHoldThePageWithAPaperUnitAround)
{
    using ui::view::ScrollRange;
    // The unit is rounded before it is multiplied: 2.5 becomes 3, and 9.5 times 3 is 28.5, rounded
    // to 29. Using 2.5 throughout would give 24. In the last case the width is held to 2 to the
    // power 30, plus the 1000 margin, and a NaN height counts as 0.
    struct Case {
        double unit, width, height, drawn;
        ScrollRange h, v;
    } cases[] = {
        {1000, 8.5, 11, 0, {-1000, 9500}, {-1000, 12000}},    // letter at 1,000 units an inch
        {1000, 8.5, 11, 14.25, {-1000, 9500}, {-1000, 15250}}, // shapes below the page
        {1000, 14, 8.5, 3, {-1000, 15000}, {-1000, 9500}},    // legal landscape
        {2.5, 8.5, 11, 0, {-3, 29}, {-3, 36}},                // the unit rounds away from zero
        {1000, 1e300, std::nan(""), 0, {-1000, 1073742824}, {-1000, 1000}},  // nonsense held
    };
    for (const Case& c : cases) {
        ScrollRange h, v;
        ui::view::FormScrollRanges(c.unit, c.width, c.height, c.drawn, h, v);
        EXPECT_EQ(h, c.h) << c.unit << " " << c.width;
        EXPECT_EQ(v, c.v) << c.unit << " " << c.height;
    }
}

TEST(ViewZoom, ZoomStepsStopAtAQuarterUnitPerPixel)
{
    // A window showing 2 world units per pixel at factor 1.
    double factor = 1.0;
    std::vector<double> steps;
    // The bound only keeps the test finite if no step is ever refused.
    for (int i = 0; i < 100; ++i) {
        bool refused = false;
        // The second argument is the world units a pixel covers now, which shrinks as the factor
        // grows.
        const double next = ui::view::ZoomInFactor(factor, 2.0 / factor, &refused);
        if (refused) {
            EXPECT_EQ(next, factor);
            break;
        }
        factor = next;
        steps.push_back(factor);
    }
    // The checks below read steps[1] and the last but one entry.
    ASSERT_GE(steps.size(), 2u);
    EXPECT_DOUBLE_EQ(steps[0], 1.25);
    EXPECT_DOUBLE_EQ(steps[1], 1.5625);
    // Refused from the first step where a pixel covers fewer than 0.25 units.
    EXPECT_LT(2.0 / steps.back(), 0.25);
    // Nine steps give a factor of about 7.45 and 0.268 units per pixel, so a tenth is allowed. It
    // gives about 9.31 and 0.215, and the eleventh is refused.
    EXPECT_GE(2.0 / steps[steps.size() - 2], 0.25);
    EXPECT_EQ(steps.size(), 10u);
    EXPECT_DOUBLE_EQ(ui::view::ZoomOutFactor(1.5625), 1.25);
    // 10 units per pixel is far from the refusal limit, so the factor alone, 1,125,000 after the
    // step, causes the reset.
    EXPECT_EQ(ui::view::ZoomInFactor(900000.0, 10.0), 1.0);  // past 1,000,000: 1.0, not the ceiling
    EXPECT_EQ(ui::view::ZoomOutFactor(0.0), 1.0);
    EXPECT_FALSE(ui::view::IsUsableMapping(std::numeric_limits<double>::infinity(), 1, 0, 0));
    EXPECT_FALSE(ui::view::IsUsableMapping(1, 1, 1e12, 0));
    EXPECT_TRUE(ui::view::IsUsableMapping(1.25, 0.5, -1000, 2000));
}

} // namespace
