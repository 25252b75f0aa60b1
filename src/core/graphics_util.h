#pragma once
// Colour helpers (namespace GraphicsUtil).
#include <cstdint>
#include <string_view>

namespace GraphicsUtil {

// "#RRGGBB" as a COLORREF (red in the lowest byte): 0x1000000 (not set) when the text
// does not begin with "#"; the hexadecimal digits among the (at most 31) characters
// after "#" are read as 0xRRGGBB
// (0 when none follows; a number above 32 bits reads as 0xFFFFFFFF).
int32_t ParseHexColor(std::wstring_view text);

} // namespace GraphicsUtil
