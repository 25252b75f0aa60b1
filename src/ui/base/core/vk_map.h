#pragma once
// Windows virtual-key codes and the toolkit's key symbols (X keysyms, as GTK reports them
// in a key event's raw code). The minus and plus-and-equals keys go by their hardware
// position, so every keyboard layout reaches the same shortcuts; keypad keys follow
// NumLock as the keysym shows it (KP_Insert is VK_INSERT, KP_0 is VK_NUMPAD0).
#include <cstdint>

namespace ui {

namespace vk {
constexpr uint16_t LBUTTON = 0x01, BACK = 0x08, TAB = 0x09, RETURN = 0x0D, ESCAPE = 0x1B, SPACE = 0x20;
constexpr uint16_t PRIOR = 0x21, NEXT = 0x22, END = 0x23, HOME = 0x24, LEFT = 0x25, UP = 0x26, RIGHT = 0x27,
                   DOWN = 0x28;
constexpr uint16_t INSERT = 0x2D, DELETE_ = 0x2E;
constexpr uint16_t NUMPAD0 = 0x60, MULTIPLY = 0x6A, ADD = 0x6B, SUBTRACT = 0x6D, DECIMAL = 0x6E, DIVIDE = 0x6F;
constexpr uint16_t F1 = 0x70, F24 = 0x87;
constexpr uint16_t OEM_PLUS = 0xBB, OEM_MINUS = 0xBD;
} // namespace vk

// X keycodes (evdev) of the keys mapped by position: the digit row and the two keys right
// of it.
constexpr uint32_t kHwDigit1 = 10, kHwDigit0 = 19, kHwMinus = 20, kHwEquals = 21;

// The virtual key of a key event; 0 for keys with none (modifiers, dead keys).
// `hardwareCode` is the X keycode, 0 when unknown.
uint16_t VkFromKeysym(uint32_t keysym, uint32_t hardwareCode = 0);

// The keysym a virtual key is typed with (unshifted, NumLock on for the keypad digits);
// 0 when none.
uint32_t KeysymFromVk(uint16_t vk);

} // namespace ui
