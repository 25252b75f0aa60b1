/*
 * Holds a position and two glyph codes and lets the drawing context decide how large the glyph
 * comes out. Moving, scaling and rotating therefore change the position and leave the glyph's size
 * and orientation alone. Draw selects the style and passes on to DrawTracking, which drag feedback
 * calls directly to keep the current pen.
 */
#pragma once
// kFMPt: one measured position, drawn as a glyph of constant paper size.
#include <cstdint>

#include "shapes/shape.h"

class kFMPt : public kShape {
    DECLARE_SERIAL(kFMPt)
public:
    // Written ahead of the shape's data; a new archive layout needs a higher number and its own
    // branch in Serialize.
    static constexpr uint8_t kSchema = 2;
    static constexpr int kHalfSizePoints = 4;

    kFMPt() = default;
    kFMPt(const SPoint& at, int markerKind, int enclosureKind)
        : Position(at), MarkerKind(markerKind), EnclosureKind(enclosureKind)
    {
    }

    SPoint Position;
    int32_t MarkerKind = 0;    // 0 none, 1 dot, 2 plus, 3 diagonal cross
    int32_t EnclosureKind = 0; // 0 none, 1 circle, 2 square, 3 square and circle

    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;
    void Transform(const Matrix& m) override { Position.Transform(m); }
    void Scale(double factor) override { Position.Scale(factor); }
    void Offset(int32_t dx, int32_t dy) override;
    void RotateAbout(double angle, const SPoint& centre) override { Position.RotateAbout(angle, centre); }
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override { Draw(dc); }
    // The glyph in the context's current pen (drag feedback).
    void DrawTracking(SDC& dc);
    void DrawDragFeedback(SDC& dc, int) override { DrawTracking(dc); }
    WorldRect GetBoundsFor(SDC& dc) const override;
    WorldRect GetExtent(SDC& dc, bool) const override { return GetBoundsFor(dc); }
    // Without a drawing context the glyph's size is unknown, so this is an empty rectangle at the
    // point. Code that needs the drawn area has to use GetBoundsFor.
    WorldRect GetBounds() const override { return WorldRect{Position.x, Position.y, Position.x, Position.y}; }
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    SPoint GetCenter() const override { return Position; }
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override { return SPoint::Distance(p, Position); }
    kShape* Clone() const override { return new kFMPt(Position, MarkerKind, EnclosureKind); }
};
