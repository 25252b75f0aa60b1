#pragma once
// Vector icons written in a small XAML subset, drawn with cairo.
//
// Accepted: a Viewbox (Stretch Uniform) or Canvas root in the presentation or the
// Silverlight namespace; nested Canvas elements placed by Canvas.Left/Top; Path (the whole
// path mini-language: F0/F1, absolute and relative move, line, horizontal, vertical, cubic,
// quadratic, smooth and arc segments, close), Rectangle (RadiusX/Y), Ellipse, Line,
// Polygon and Polyline. Solid Fill and Stroke colours (#RGB, #ARGB, #RRGGBB, #AARRGGBB
// or a few names), StrokeThickness, StrokeMiterLimit, StrokeLineJoin, start/end caps and
// Opacity. Anything else is ignored; a document without a size, with a broken path or
// over the size limits is refused.
//
// The nominal size is the inner canvas's (under a Viewbox), else the Viewbox's, else the
// root canvas's. Drawing scales it uniformly into the target rectangle, centred.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct _cairo;
struct _cairo_surface;

namespace gdi {

class XamlIcon {
public:
    static constexpr size_t kMaxBytes = 1 << 20;
    static constexpr size_t kMaxElements = 4096;
    static constexpr size_t kMaxSegments = 65536;
    static constexpr int kMaxDepth = 32;

    // Nothing, with the reason in `error`, for text this renderer cannot draw.
    static std::optional<XamlIcon> Parse(std::string_view text, std::string* error = nullptr);
    static std::optional<XamlIcon> Parse(std::span<const uint8_t> bytes, std::string* error = nullptr)
    {
        return Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
    }

    double NominalWidth() const { return m_width; }
    double NominalHeight() const { return m_height; }
    size_t ShapeCount() const;

    // Draws into the rectangle (x, y, w, h) of `cr`, scaled uniformly and centred, clipped
    // to the scaled nominal box.
    void Draw(_cairo* cr, double x, double y, double w, double h) const;
    // A new premultiplied ARGB32 image of w x h pixels (transparent background) holding
    // the icon; the caller destroys it. Null for a size outside 1..4096.
    _cairo_surface* Render(int w, int h) const;
    // The same as straight (not premultiplied) RGBA bytes, top row first.
    bool RenderRgba(int w, int h, std::vector<uint8_t>& rgba) const;

    enum class Op : uint8_t { Move, Line, Curve, Close };
    struct Segment {
        Op op;
        double x[3], y[3]; // Move/Line: point 0; Curve: controls 0, 1 and end 2
    };
    enum class Item : uint8_t { Shape, PushGroup, PopGroup };
    struct Element {
        Item item = Item::Shape;
        double opacity = 1; // PopGroup: the group's opacity
        std::vector<Segment> path;
        bool evenOdd = true;
        bool fill = false, stroke = false;
        uint32_t fillArgb = 0, strokeArgb = 0;
        double thickness = 1, miterLimit = 10;
        uint8_t join = 0;  // 0 miter, 1 round, 2 bevel
        uint8_t cap = 0;   // 0 flat, 1 round, 2 square
    };
    const std::vector<Element>& Elements() const { return m_elements; }

private:
    double m_width = 0, m_height = 0;
    std::vector<Element> m_elements;
};

// "#RRGGBB", "#AARRGGBB", "#RGB", "#ARGB" or a known name as 0xAARRGGBB.
std::optional<uint32_t> ParseXamlColor(std::string_view text);

} // namespace gdi
