#pragma once
// kEditWndDropTarget: what the diagram window does while something is dragged over it.
// At enter it decides what the drag is (a symbol document read into a shape, a dimension
// line or a command word with its texts); each move over asks the drawing's active layer
// (drag event kind 1) for feedback and a street to align to, and moves a picture of the
// shape rendered once; the drop hands the shape or the word to the drawing (kind 2), or
// sends an evidence link as command 40015.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "shapes/drawing_context.h"
#include "ui/views/drag_image.h"
#include "ui/views/drop_decision.h"

class kShape;

namespace ui {

class kDrawingEditWnd;

class kEditWndDropTarget {
public:
    static constexpr int kCmdLinkEvidence = 40015;
    // Drag pictures are never smaller than this on their larger side (pixels).
    static constexpr int kMinImagePixels = 30;
    static constexpr double kNoRotation = 2147483647.0;

    explicit kEditWndDropTarget(kDrawingEditWnd& window);
    ~kEditWndDropTarget();

    // Effects: 1 copy, 0 none. Points are the window's client pixels.
    int OnDragEnter(const std::wstring& format, std::span<const uint8_t> bytes, POINT client);
    int OnDragOver(POINT client);
    bool OnDrop(POINT client);
    void OnDragLeave();
    void Reset();

    const std::wstring& CommandWord() const { return m_cmd; }
    const kShape* DragShape() const { return m_dragShape.get(); }
    const kShape* ShapeToAdd() const { return m_shapeToAdd.get(); }
    double Rotation() const { return m_rotation; }
    int32_t StreetOffset() const { return m_offset; }
    const kDragImage& Image() const { return m_image; }

private:
    bool EnterDocument(std::span<const uint8_t> bytes);
    void EnterDimensionLine();
    void EraseImage();
    void EraseFeedback();
    void DrawImageAt(const SPoint& p);
    // A copy of the drag shape as it is drawn at p (centred, turned, fitted to the street).
    std::unique_ptr<kShape> PlacedCopy(const SPoint& p) const;
    void SetRotation(double rotation);
    void SetOffset(int32_t offset);

    kDrawingEditWnd& m_window;
    std::unique_ptr<kShape> m_dragShape;
    std::unique_ptr<kShape> m_shapeToAdd;
    std::unique_ptr<kShape> m_feedback;
    double m_rotation = 0;
    int32_t m_offset = 0;
    SPoint m_snapped;
    std::vector<uint32_t> m_streetPath;
    SPoint m_lastDrawn;
    POINT m_lastPointer{0, 0};
    bool m_imageShown = false;
    bool m_overSeen = false; // a drag over ran since the enter
    std::wstring m_cmd, m_subCmd, m_s1, m_s2, m_dragCursor, m_path, m_further;
    kDragImage m_image;
};

} // namespace ui
