#pragma once
// A Windows metafile (WMF, in memory, without the placeable header) of a picture that
// cairo wrote as SVG: filled and stroked paths become polygons and polylines with their
// pens and brushes (curves flattened, text as its glyph outlines), pictures become
// stretched device-independent bitmaps. Clips and group opacity are not carried.
#include <cstdint>
#include <string_view>
#include <vector>

// The picture's width and height in SVG user units map onto the metafile's window;
// false when the text is not an SVG picture of positive size.
bool SvgToWmf(std::string_view svg, std::vector<uint8_t>& out);

// The same picture as enhanced-metafile records (no header, no end record) in logical
// units of a width x height device: paths become polygons and polylines with their pens
// and brushes, pictures stretched device-independent bitmaps; count receives how many
// records were written.
bool SvgToEmfRecords(std::string_view svg, int width, int height, std::vector<uint8_t>& records, uint32_t& count);
