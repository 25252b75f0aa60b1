#pragma once
// Text of the editor's SVG form measured without a display: widths and heights in world
// units for a font of a given character height, laid out on a small image surface at a
// fixed pixel size and scaled (measurements are linear in the font height).
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32/win_types.h"

namespace SvgTextMetrics {

// The width of one line in the font (its face taken as "Arial") at the character
// height (world units, sign ignored); 0 for an empty line or when nothing can be measured.
int64_t LineWidth(const LOGFONTW& font, std::wstring_view text, int64_t height);
// The height of the font's cell (ascent and descent) at that character height.
int64_t CellHeight(const LOGFONTW& font, int64_t height);
// The distance between two baselines: |h| + max(2, ceil(|h| / 10)).
int64_t LineSpacing(int64_t height);
// The rectangle a text of one or more lines (split at line feeds) takes at the font's own
// height, centred on (x, y) and grown on every side by a margin of a sixth of the cell
// height, which is handed back; a point for an empty text.
struct Extent {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    int64_t margin = 0;
};
Extent TextExtent(const LOGFONTW& font, const std::wstring& text, int64_t x, int64_t y);

} // namespace SvgTextMetrics
