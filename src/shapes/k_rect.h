#pragma once
// A rotated rectangle: centre, width, height and a counter-clockwise rotation in
// [0, 6.28318531); the corners are derived (top-left, bottom-left, bottom-right,
// top-right of the unrotated rectangle) and never archived.
#include <cstdint>

#include "platform/archive/runtime_class.h"
#include "shapes/spoint.h"
#include "shapes/world_rect.h"

class Matrix;
class closedFigure;
class kFigure;

class kRect : public CObject {
    DECLARE_SERIAL(kRect)
public:
    kRect() = default;
    kRect(const SPoint& c, int32_t w, int32_t h, double rot);
    kRect(const kRect& o);
    kRect& operator=(const kRect& o);

    SPoint centre;
    int32_t width = 0;
    int32_t height = 0;
    double rotation = 0.0;
    SPointQuad corners;

    void UpdateCorners();
    void InitFromBounds(const WorldRect& r);
    void InitFromFigure(const closedFigure& fig);
    void RotateAbout(const double& angle, const SPoint& pivot);
    void Transform(const Matrix& m);
    void Scale(const double& factor);

    // The rectangle of the ellipse through the four corners whose foci are the
    // midpoints of the two short sides; false for a rectangle without area.
    bool GetEnclosingEllipseRect(kRect& out) const;
    // A new ellipse figure inscribed in this rectangle, owned by the caller; null
    // until the figures library installs its maker.
    kFigure* CreateEllipse() const;
    kFigure* CreateEnclosingEllipse() const;
    using EllipseMaker = kFigure* (*)(const kRect&);
    static void SetEllipseMaker(EllipseMaker maker);

    // Schema 1: u8 1, centre (tagged point), i32 width, i32 height, f64 rotation.
    void Serialize(CArchive& ar) override;
};
