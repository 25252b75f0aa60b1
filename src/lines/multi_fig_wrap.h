#pragma once
// kMultiFigWrap: copies of one unit figure laid out along a path (once, at both ends
// with the far one mirrored, at the far end, or repeated at a spacing; a poly-arc unit
// repeated is bent along the path). The laid-out figures are derived.
#include <cstdint>
#include <memory>
#include <vector>

#include "lines/ln_conn.h"
#include "shapes/figure.h"
#include "shapes/shape.h"
#include "shapes/shape_path.h"

class olArc;

class kMultiFigWrap : public kShape {
    DECLARE_SERIAL(kMultiFigWrap)
public:
    std::wstring GetTypeWord() const override { return L"multifigure"; }
    kMultiFigWrap() = default;
    kMultiFigWrap(const kFigure& unit, const outlineFigure& path, int along, int offset, int mode);
    ~kMultiFigWrap() override;

    std::unique_ptr<kFigure> Unit;
    kLnConn Placement;
    int32_t Mode = 1000;

    const std::vector<std::unique_ptr<kFigure>>& Figures() const { return m_figures; }
    void LayOut(const outlineFigure& path);
    // The figures a layout along the path asks for before any cap (a repeated poly-arc
    // unit counts each segment).
    double RequestedFigures(const outlineFigure& path) const;
    bool GetUnitBand(const outlineFigure& path, int& top, int& bottom) const;
    void CollectSegments(std::vector<std::unique_ptr<olArc>>& out, bool reversed) const;

    // The copies as one path, and the component form a symbol line writes.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    void Dgm_ExportSvgWrapper(const SvgWriter& writer, ShapePathContext& state);

    void Serialize(CArchive& ar) override;
    void Transform(const Matrix& m) override;
    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    void RotateAbout(double angle, const SPoint& centre) override;
    void MirrorAboutVertical(int32_t x) override;
    void MirrorAboutHorizontal(int32_t y) override;
    void Draw(SDC& dc) override;
    void ReleaseTransient() override;
    WorldRect GetBounds() const override { return m_bounds; }
    WorldRect GetExtent(SDC& dc, bool force) const override;
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override;
    kShape* Clone() const override;
    // A symbol grouping one shape per laid-out figure; null when none converts or no
    // symbol maker is installed.
    kShape* CloneExploded() const;
    // The copy an explode (ungrouping the symbol line) makes.
    kShape* CloneStandalone() const override { return CloneExploded(); }

private:
    void Place(const outlineFigure& path, double s, bool mirrored);
    void RecomputeBounds();
    WorldRect FiguresExtent() const;
    bool HasFill() const;

    std::vector<std::unique_ptr<kFigure>> m_figures;
    WorldRect m_bounds;
    mutable WorldRect m_extent;
};

// Appends copies of an outline's segments (caller owns them): a poly-arc's, an arc,
// or a line as a straight segment; reversed: last first, each running stop to start.
void AppendOutlineSegments(const outlineFigure& f, std::vector<std::unique_ptr<olArc>>& out, bool reversed);
// The point at distance d along the outline moved perpendicular by off (left positive).
SPoint PointAlong(const outlineFigure& f, double d, double off);
// The counter-clockwise direction of the outline at distance s (0 for a point).
double DirectionAt(const outlineFigure& f, double s);
