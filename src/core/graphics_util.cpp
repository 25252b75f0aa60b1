/*
 * Reads the digits into one number, then swaps its red and blue bytes for the COLORREF order.
 */
#include "core/graphics_util.h"

#include <algorithm>

namespace GraphicsUtil {

int32_t ParseHexColor(std::wstring_view text)
{
    if (text.empty() || text[0] != L'#')
        return 0x1000000;
    uint64_t v = 0;
    // At most 31 characters after the "#" are read.
    const size_t end = std::min<size_t>(text.size(), 32);
    for (size_t i = 1; i < end; ++i) {
        const wchar_t c = text[i];
        int d;
        if (c >= L'0' && c <= L'9')
            d = c - L'0';
        else if (c >= L'a' && c <= L'f')
            d = c - L'a' + 10;
        else if (c >= L'A' && c <= L'F')
            d = c - L'A' + 10;
        else
            break;
        // v is at most 0xFFFFFFFF here, so the product plus a digit fits in 64 bits.
        v = v * 16 + uint64_t(d);
        if (v > 0xFFFFFFFFull)
            v = 0xFFFFFFFFull; // saturates, as the C library's conversion does
    }
    const uint32_t rgb = uint32_t(v);
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // "#fff" is 0x000FFF: red 0, green 0x0F, blue 0xFF, giving 0xFF0F00.
    return int32_t(r | (g << 8) | (b << 16));
}

} // namespace GraphicsUtil
