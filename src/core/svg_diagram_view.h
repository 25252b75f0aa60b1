#pragma once
// Named views of an SVG diagram and the form items written from them.
#include "platform/xml/xml_cursor.h"
#include "src/core/json_util.h"

#include <climits>
#include <memory>
#include <string>

namespace Rasterizer {

struct rClip {
    double x = 0, y = 0, width = 0, height = 0;

    // Up to four blank-separated numbers (x, y, width, height); true when width and height
    // are above 0. Reading stops at the first character that is not part of a number.
    static bool Parse(rClip& rect, std::wstring_view text);
    // "x -y width height", 6 significant digits, classic locale.
    static std::wstring ToZoomText(const rClip& rect);
};

struct svgDiagramView {
    int key = -1;
    rClip viewRect;
    std::wstring name, description, legend;
    bool isPrimary = false, isExcluded = false, suppressMap = false;
    // Place among the non-primary views (form-row order); not part of the JSON.
    int order = INT32_MAX;

    static std::shared_ptr<svgDiagramView> Create() { return std::make_shared<svgDiagramView>(); }
    static std::shared_ptr<svgDiagramView> FromJson(const JsonValue& value);
    static bool ParseViewBox(rClip& rect, std::wstring_view svg);
    static void WriteThumbnailItems(const svgDiagramView& view, XmlCursor& xml, const std::wstring& fallbackDescription);
    // The legend goes in only when it is a well-formed XML fragment.
    static void WriteViewBody(const svgDiagramView& view, XmlCursor& xml);
};

} // namespace Rasterizer
