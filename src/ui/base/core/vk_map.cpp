/*
 * Translates between keysyms and virtual-key codes in both directions. Letters, digits, keypad
 * digits and function keys are converted by arithmetic, and the rest through one table that both
 * functions search from the top. Only the way to virtual keys looks at the hardware position, and
 * there the order of the tests decides which rule wins.
 */
#include "ui/base/core/vk_map.h"

namespace ui {

namespace {

struct Pair {
    uint32_t keysym;
    uint16_t vk;
};

// Named keys; the first row of a virtual key is its canonical keysym.
constexpr Pair kNamed[] = {
    {0xFF08, vk::BACK},     {0xFF09, vk::TAB},       {0xFE20, vk::TAB},  // ISO_Left_Tab
    {0xFF0D, vk::RETURN},   {0xFF8D, vk::RETURN},    {0xFF1B, vk::ESCAPE}, {0x0020, vk::SPACE},
    {0xFF55, vk::PRIOR},    {0xFF56, vk::NEXT},      {0xFF57, vk::END},    {0xFF50, vk::HOME},
    {0xFF51, vk::LEFT},     {0xFF52, vk::UP},        {0xFF53, vk::RIGHT},  {0xFF54, vk::DOWN},
    {0xFF63, vk::INSERT},   {0xFFFF, vk::DELETE_},
    // keypad without NumLock
    {0xFF9A, vk::PRIOR},    {0xFF9B, vk::NEXT},      {0xFF9C, vk::END},    {0xFF95, vk::HOME},
    {0xFF96, vk::LEFT},     {0xFF97, vk::UP},        {0xFF98, vk::RIGHT},  {0xFF99, vk::DOWN},
    {0xFF9E, vk::INSERT},   {0xFF9F, vk::DELETE_},
    // keypad operators
    {0xFFAA, vk::MULTIPLY}, {0xFFAB, vk::ADD},       {0xFFAD, vk::SUBTRACT}, {0xFFAE, vk::DECIMAL},
    {0xFFAC, vk::DECIMAL},  {0xFFAF, vk::DIVIDE},
    // main-block punctuation when the position is unknown
    {0x002D, vk::OEM_MINUS}, {0x005F, vk::OEM_MINUS}, {0x003D, vk::OEM_PLUS}, {0x002B, vk::OEM_PLUS},
};

} // namespace

uint16_t VkFromKeysym(uint32_t keysym, uint32_t hardwareCode)
{
    // Keypad keysyms keep their meaning whatever the key's position.
    if (keysym >= 0xFFB0 && keysym <= 0xFFB9)
        return uint16_t(vk::NUMPAD0 + (keysym - 0xFFB0));
    // The range ends just below F1 at 0xFFBE. Keypad keys skip the position tests, which otherwise
    // override the keysym.
    const bool keypad = keysym >= 0xFF80 && keysym <= 0xFFBD;
    if (!keypad) {
        if (hardwareCode == kHwMinus)
            return vk::OEM_MINUS;
        if (hardwareCode == kHwEquals)
            return vk::OEM_PLUS;
        // The 0 key sits after 9 in the row, so it is handled apart; code 11 gives '1' + 1, which
        // is '2', whatever symbol was typed.
        if (hardwareCode >= kHwDigit1 && hardwareCode <= kHwDigit0) // shifted digits type symbols
            return uint16_t(hardwareCode == kHwDigit0 ? '0' : '1' + (hardwareCode - kHwDigit1));
    }
    // Virtual keys use the capital's code; an unconverted 'a' (0x61) would read as NUMPAD0 + 1.
    if (keysym >= 'a' && keysym <= 'z')
        return uint16_t(keysym - 'a' + 'A');
    if ((keysym >= 'A' && keysym <= 'Z') || (keysym >= '0' && keysym <= '9'))
        return uint16_t(keysym);
    if (keysym >= 0xFFBE && keysym <= 0xFFBE + 23) // F1..F24
        return uint16_t(vk::F1 + (keysym - 0xFFBE));
    for (const Pair& p : kNamed)
        if (p.keysym == keysym)
            return p.vk;
    return 0;
}

uint32_t KeysymFromVk(uint16_t v)
{
    if ((v >= 'A' && v <= 'Z'))
        return uint32_t(v - 'A' + 'a');
    if (v >= '0' && v <= '9')
        return v;
    if (v >= vk::NUMPAD0 && v <= vk::NUMPAD0 + 9)
        return 0xFFB0u + (v - vk::NUMPAD0);
    if (v >= vk::F1 && v <= vk::F24)
        return 0xFFBEu + (v - vk::F1);
    // The first match wins, so the way back can differ: keypad Enter 0xFF8D maps to RETURN, which
    // returns 0xFF0D. Reordering rows of one key changes this result.
    for (const Pair& p : kNamed)
        if (p.vk == v)
            return p.keysym;
    return 0;
}

} // namespace ui
