#pragma once
// Lays out a rich text into a box on one fixed reference device: 1440 device units an
// inch (one unit is a twip), no hinting and unrounded glyph positions, so that the
// screen, the printer and PDF pages break every line at the same character whatever
// device finally shows it. A rendering is kept as a cairo recording surface (the
// metafile) in twips and played into any rectangle of any cairo target.
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/richtext/rich_document.h"

namespace richtext {

struct FormatResult {
    // First character (plain-text position) that did not fit; -1 when the rest of the
    // text fitted or the text is empty.
    int32_t next = -1;
    int32_t lines = 0;       // lines laid out in the box
    int32_t usedHeight = 0;  // twips from the box's top to the last line's bottom
    std::vector<int32_t> lineStarts;  // plain-text position of each line laid out
};

// Lays out the text from `start` into a box of width x height twips; with a cairo
// context the lines are drawn into it too, the box's top left at the context's origin,
// one unit a twip.
FormatResult FormatRange(const Document& doc, size_t start, int32_t width, int32_t height, cairo_t* cr = nullptr);

// A rendering of a rich text for one box: replayable into any cairo target.
class Metafile {
public:
    Metafile() = default;
    Metafile(cairo_surface_t* surface, int32_t width, int32_t height) : m_surface(surface), m_width(width), m_height(height)
    {
    }
    ~Metafile();
    Metafile(Metafile&& other) noexcept;
    Metafile& operator=(Metafile&& other) noexcept;
    Metafile(const Metafile&) = delete;
    Metafile& operator=(const Metafile&) = delete;

    bool Valid() const { return m_surface != nullptr; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    cairo_surface_t* Surface() const { return m_surface; }
    // Draws the recording stretched into the rectangle (target units).
    void Play(cairo_t* cr, double x, double y, double w, double h) const;

private:
    cairo_surface_t* m_surface = nullptr;
    int32_t m_width = 0, m_height = 0;
};

// Renders the text from `start` into a new metafile of the box's size; `next` is the
// first character that did not fit (-1 when everything fitted or the text is empty).
// An empty text gives no metafile.
Metafile RenderToMetafile(const Document& doc, size_t start, int32_t width, int32_t height, int32_t& next);

// The start character of every box when the text flows through boxes of one size:
// {0, next of the first, ...}. Stops when a box takes no line at all (a box lower than
// one line of text), so the answer is always finite.
std::vector<int32_t> PageStarts(const Document& doc, int32_t width, int32_t height);

// Where the caret of a plain-text position stands when the whole text is laid out in a
// box `width` twips wide: x, and the top and bottom of its line, twips from the box's
// top left.
struct CaretPlace {
    int32_t x = 0, top = 0, bottom = 0;
};
CaretPlace CaretAt(const Document& doc, size_t pos, int32_t width);
// The plain-text position nearest a point of such a box (twips).
size_t PositionAt(const Document& doc, int32_t width, int32_t x, int32_t y);

// Lines of a plain text laid out in one paragraph of a font at the reference device,
// the comparison for the rich-text layout's speed.
int32_t PlainTextLineCount(const std::wstring& text, const char* family, int32_t halfPoints, int32_t width);

}  // namespace richtext
