#pragma once
// The picture of a dragged shape: rendered once into a bitmap (white background, then
// inverted so the background turns black) and copied onto the window with an inverting
// copy, so copying it twice at the same place erases it. Moving it costs one copy, no
// drawing.
#include <cstdint>
#include <memory>

#include "shapes/drawing_context.h"

class kShape;

namespace ui {

class kDragImage {
public:
    kDragImage();
    ~kDragImage();
    kDragImage(const kDragImage&) = delete;
    kDragImage& operator=(const kDragImage&) = delete;

    // Renders the shape as the window's context shows it (its zoom and text zoom), over
    // the shape's extent grown by 2 pixels on every side; false (nothing kept) when the
    // extent is empty or the bitmap cannot be made.
    bool Render(kShape& shape, SDC& window);
    bool Rendered() const { return m_image != nullptr; }
    // Forgets the picture (after a change of what it shows).
    void Discard();
    // The world rectangle the picture covers (left, top, right, bottom).
    const WorldRect& Rect() const { return m_rect; }
    // Moves the covered rectangle by a world offset.
    void MoveBy(int32_t dx, int32_t dy);
    // Inverting copy of the picture onto the window over its rectangle (twice erases).
    void Blit(SDC& window) const;
    // Pictures rendered since construction.
    int RenderCount() const { return m_renders; }

private:
    std::unique_ptr<CDC> m_image;
    WorldRect m_rect{};
    int m_width = 0, m_height = 0;
    int m_renders = 0;
};

} // namespace ui
