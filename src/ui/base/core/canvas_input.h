#pragma once
// The drawing canvas's input translator. The toolkit layer feeds it plain values (button,
// modifiers, position, time, key symbol, auto-repeat) and it answers the window calls a
// canvas makes of them: OnLButtonDown(flags, point) and the rest, with MK_ key flags, the
// drag threshold, double clicks told from presses by time and distance, keyboard repeat and
// previous-state bits, wheel deltas summed to whole notches, and the loss of the mouse
// capture. It never sees a toolkit type, so its decisions are checked headless.
#include <cstdint>
#include <vector>

namespace ui::canvas {

// Key flags of mouse calls (the system's MK_ values).
inline constexpr uint32_t MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8,
                          MK_MBUTTON = 0x10;
// One wheel notch.
inline constexpr int kWheelDelta = 120;

enum class Button { Left, Right, Middle };

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

enum class Call {
    LButtonDown,
    LButtonUp,
    LButtonDblClk,
    RButtonDown,
    RButtonUp,
    MButtonDown,
    MButtonUp,
    MouseMove,
    MouseLeave,
    MouseWheel,   // one call per whole notch; delta is +120 (away from the user) or -120
    KeyDown,
    KeyUp,
    Char,
    CaptureLost,  // routed by the canvas as mouse kind 24 at the anchor
};

struct InputCall {
    Call call = Call::MouseMove;
    uint32_t flags = 0;   // MK_ bits for mouse calls; the key data's high word for key calls
    int x = 0, y = 0;     // client pixels
    int delta = 0;        // wheel
    uint16_t vk = 0;      // key calls: the virtual key
    uint32_t repeat = 0;  // key calls: repeat count
    uint32_t ch = 0;      // Char: the character
    bool alt = false;     // the Alt key was held (Alt is not an MK_ bit)
    uint32_t keys = 0;    // key and character calls: the MK_ bits held (buttons of this window, Shift, Ctrl)

    bool operator==(const InputCall&) const = default;
};

// Previous-state bit of a key call's flags (bit 30 of the key data): the key was down before.
inline constexpr uint32_t kKeyPreviouslyDown = 0x4000;
// Transition bit of a key call's flags (bit 31 of the key data): set on key up.
inline constexpr uint32_t kKeyTransitionUp = 0x8000;

struct InputSettings {
    int dragThreshold = 4;       // pixels either way before a pressed move counts as a drag
    uint32_t doubleClickMs = 500;
    int doubleClickDistance = 4; // pixels either way between the two presses
};

class CanvasInput {
public:
    explicit CanvasInput(InputSettings settings = {}) : settings_(settings) {}

    std::vector<InputCall> ButtonDown(Button button, Modifiers mods, int x, int y, uint32_t timeMs);
    std::vector<InputCall> ButtonUp(Button button, Modifiers mods, int x, int y);
    std::vector<InputCall> Move(Modifiers mods, int x, int y);
    std::vector<InputCall> Leave(Modifiers mods);
    // `rotation` in 1/120 notches, fractional for smooth scrolling; positive is away from
    // the user.
    std::vector<InputCall> Wheel(Modifiers mods, int x, int y, double rotation);
    // `keysym`/`hardwareCode` as the toolkit reports them; keys without a virtual key (bare
    // modifiers) answer nothing.
    std::vector<InputCall> KeyDown(uint32_t keysym, uint32_t hardwareCode, Modifiers mods);
    std::vector<InputCall> KeyUp(uint32_t keysym, uint32_t hardwareCode, Modifiers mods);
    std::vector<InputCall> Char(uint32_t ch, Modifiers mods);
    // The window lost the mouse capture while a button was held.
    std::vector<InputCall> CaptureLost();
    // Focus went away: keys held are forgotten so their next press is a first press.
    void FocusLost();

    // A button is held and the pointer went past the drag threshold since the press.
    bool Dragging() const { return dragging_; }
    uint32_t HeldButtons() const { return held_; }

private:
    uint32_t Flags(Modifiers mods) const;
    static uint32_t ButtonBit(Button b);

    InputSettings settings_;
    uint32_t held_ = 0;
    bool dragging_ = false;
    int pressX_ = 0, pressY_ = 0;
    // Where the last move put the pointer; a press elsewhere first moves it there.
    bool moved_ = false;
    int moveX_ = 0, moveY_ = 0;
    // Double-click candidate: the last completed left press.
    bool clickPending_ = false;
    uint32_t lastPressTime_ = 0;
    int lastPressX_ = 0, lastPressY_ = 0;
    Button lastPressButton_ = Button::Left;
    double wheelSum_ = 0;
    std::vector<uint16_t> keysDown_;
};

} // namespace ui::canvas
