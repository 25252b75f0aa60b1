#pragma once
// The paint attributes of a shape's SVG element: stroke, stroke width and fill from the
// shape's style chain, colours with their brightness applied.
#include <cstdint>
#include <string>

class XmlCursor;
class kShape;

// "#RRGGBB" of a COLORREF value.
std::wstring SvgColorText(int32_t color);
// Adds the attributes to the cursor's main element.
void WriteShapeSvgPaint(XmlCursor& xml, const kShape& shape);
