#pragma once
// The two things the style chain needs of viColor: its value, and one made from a
// value and a brightness.
#include <cstdint>

#include "core/vi_color.h"

inline int32_t ColorValueOf(const viColor& c)
{
    return c.GetColor();
}

inline viColor MakeViColor(int32_t value, int16_t brightness)
{
    return viColor(value, brightness);
}
