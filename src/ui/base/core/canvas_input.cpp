#include "ui/base/core/canvas_input.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ui/base/core/vk_map.h"

namespace ui::canvas {

uint32_t CanvasInput::ButtonBit(Button b)
{
    switch (b) {
    case Button::Left: return MK_LBUTTON;
    case Button::Right: return MK_RBUTTON;
    case Button::Middle: return MK_MBUTTON;
    }
    return 0;
}

uint32_t CanvasInput::Flags(Modifiers mods) const
{
    return held_ | (mods.shift ? MK_SHIFT : 0u) | (mods.ctrl ? MK_CONTROL : 0u);
}

std::vector<InputCall> CanvasInput::ButtonDown(Button button, Modifiers mods, int x, int y, uint32_t timeMs)
{
    // The toolkit may fold the motion to a press into the press itself (a busy program
    // gets both at once); the tools read the pointer from the moves, so the press is
    // preceded by a move to where it happens, as the desktop's own input order gives.
    std::vector<InputCall> calls;
    if (held_ == 0 && moved_ && (x != moveX_ || y != moveY_))
        calls = Move(mods, x, y);
    InputCall out;
    out.x = x, out.y = y, out.alt = mods.alt;
    if (button == Button::Left) {
        // The second press of a pair, close in time and place, is a double click; the
        // pair is then used up, so a third press starts over.
        const bool dbl = clickPending_ && lastPressButton_ == Button::Left &&
                         uint32_t(timeMs - lastPressTime_) <= settings_.doubleClickMs &&
                         std::abs(x - lastPressX_) <= settings_.doubleClickDistance &&
                         std::abs(y - lastPressY_) <= settings_.doubleClickDistance;
        out.call = dbl ? Call::LButtonDblClk : Call::LButtonDown;
        clickPending_ = !dbl;
        lastPressTime_ = timeMs, lastPressX_ = x, lastPressY_ = y, lastPressButton_ = button;
    } else {
        out.call = button == Button::Right ? Call::RButtonDown : Call::MButtonDown;
        clickPending_ = false;
    }
    held_ |= ButtonBit(button);
    dragging_ = false;
    pressX_ = x, pressY_ = y;
    out.flags = Flags(mods);
    calls.push_back(out);
    return calls;
}

std::vector<InputCall> CanvasInput::ButtonUp(Button button, Modifiers mods, int x, int y)
{
    held_ &= ~ButtonBit(button);
    if (held_ == 0)
        dragging_ = false;
    InputCall out;
    out.call = button == Button::Left ? Call::LButtonUp : button == Button::Right ? Call::RButtonUp : Call::MButtonUp;
    out.x = x, out.y = y, out.alt = mods.alt;
    out.flags = Flags(mods);
    return {out};
}

std::vector<InputCall> CanvasInput::Move(Modifiers mods, int x, int y)
{
    moved_ = true;
    moveX_ = x, moveY_ = y;
    if (held_ != 0 && !dragging_) {
        // Jitter of a click stays a click: no move until the pointer leaves the threshold.
        if (std::abs(x - pressX_) <= settings_.dragThreshold && std::abs(y - pressY_) <= settings_.dragThreshold)
            return {};
        dragging_ = true;
    }
    if (dragging_ || std::abs(x - lastPressX_) > settings_.doubleClickDistance ||
        std::abs(y - lastPressY_) > settings_.doubleClickDistance)
        clickPending_ = false;
    InputCall out;
    out.call = Call::MouseMove;
    out.x = x, out.y = y, out.alt = mods.alt;
    out.flags = Flags(mods);
    return {out};
}

std::vector<InputCall> CanvasInput::Leave(Modifiers mods)
{
    InputCall out;
    out.call = Call::MouseLeave;
    out.flags = Flags(mods);
    out.alt = mods.alt;
    return {out};
}

std::vector<InputCall> CanvasInput::Wheel(Modifiers mods, int x, int y, double rotation)
{
    if (!std::isfinite(rotation))
        return {};
    // A change of direction drops what was left of the other way.
    if ((rotation > 0 && wheelSum_ < 0) || (rotation < 0 && wheelSum_ > 0))
        wheelSum_ = 0;
    wheelSum_ += rotation;
    std::vector<InputCall> calls;
    // More than a screenful of notches in one event is one step per notch up to a bound.
    for (int n = 0; n < 64 && std::fabs(wheelSum_) >= kWheelDelta; ++n) {
        const int sign = wheelSum_ > 0 ? 1 : -1;
        wheelSum_ -= sign * kWheelDelta;
        InputCall out;
        out.call = Call::MouseWheel;
        out.x = x, out.y = y, out.alt = mods.alt;
        out.delta = sign * kWheelDelta;
        out.flags = Flags(mods);
        calls.push_back(out);
    }
    if (std::fabs(wheelSum_) >= kWheelDelta)
        wheelSum_ = 0;
    return calls;
}

std::vector<InputCall> CanvasInput::KeyDown(uint32_t keysym, uint32_t hardwareCode, Modifiers mods)
{
    const uint16_t v = VkFromKeysym(keysym, hardwareCode);
    if (v == 0)
        return {};
    InputCall out;
    out.call = Call::KeyDown;
    out.vk = v;
    out.repeat = 1;
    out.alt = mods.alt;
    out.keys = Flags(mods);
    // The toolkit repeats a held key as further presses without releases.
    if (std::find(keysDown_.begin(), keysDown_.end(), v) != keysDown_.end())
        out.flags |= kKeyPreviouslyDown;
    else
        keysDown_.push_back(v);
    return {out};
}

std::vector<InputCall> CanvasInput::KeyUp(uint32_t keysym, uint32_t hardwareCode, Modifiers mods)
{
    const uint16_t v = VkFromKeysym(keysym, hardwareCode);
    if (v == 0)
        return {};
    keysDown_.erase(std::remove(keysDown_.begin(), keysDown_.end(), v), keysDown_.end());
    InputCall out;
    out.call = Call::KeyUp;
    out.vk = v;
    out.repeat = 1;
    out.alt = mods.alt;
    out.keys = Flags(mods);
    out.flags = kKeyPreviouslyDown | kKeyTransitionUp;
    return {out};
}

std::vector<InputCall> CanvasInput::Char(uint32_t ch, Modifiers mods)
{
    if (ch == 0 || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
        return {};
    InputCall out;
    out.call = Call::Char;
    out.ch = ch;
    out.repeat = 1;
    out.alt = mods.alt;
    out.keys = Flags(mods);
    return {out};
}

std::vector<InputCall> CanvasInput::CaptureLost()
{
    const bool held = held_ != 0;
    held_ = 0;
    dragging_ = false;
    clickPending_ = false;
    if (!held)
        return {};
    InputCall out;
    out.call = Call::CaptureLost;
    return {out};
}

void CanvasInput::FocusLost()
{
    keysDown_.clear();
}

} // namespace ui::canvas
