#pragma once
// The pedestrian crosswalk and its fitting to the street under it.
#include <cstdint>
#include <string>
#include <vector>

#include "figures/closed_figures.h"
#include "figures/street_geometry.h"
#include "shapes/figure.h"

class DgmScale;

class SvgWriter;
class ShapePathContext;

class cfCrossWalk : public closedFigure {
    DECLARE_SERIAL(cfCrossWalk)
public:
    // The tool's start: axis (0, 0) to (10, 0) whose insets reach its ends.
    cfCrossWalk() : cfCrossWalk(olLn(SPoint(0, 0), SPoint(10, 0)), 0) {}
    cfCrossWalk(const olLn& axis, int32_t width);
    cfCrossWalk(const cfCrossWalk& o);
    cfCrossWalk& operator=(const cfCrossWalk&) = delete;

    // Stored in the schema-3 form; schemas 1 and 2 load without slants, 1 without the
    // street id.
    void Serialize(CArchive& ar) override;
    int GetTypeNameId() const override { return 5036; }
    int GetPromptId() const override { return 5073; }
    bool Contains(const SPoint& p) const override;
    bool HitTest(const SPoint& p, double tol) const override;
    double DistanceTo(const SPoint& p) const override;
    WorldRect GetBoundRect() const override;
    kFigure* Clone() const override { return new cfCrossWalk(*this); }
    kShape* CreateShape() const override { return FigureShapeMakers::MakeClosed(*this); }
    int GetCursor() const override { return 4290; }
    bool FindHandle(const SPoint& p, int* kind, int* index, double* angle) const override;
    void MoveHandle(const SPoint& p, int kind, int index, double angle) override;
    void Transform(const Matrix& m) override;
    void Scale(const double& f) override;
    void Offset(const int32_t d[2]) override;
    void Rotate(double angle) override { RotateAbout(angle, m_axis.GetMidPoint()); }
    void RotateAbout(double angle, const SPoint& c) override;
    void MirrorAboutVertical(int32_t x) override;
    void MirrorAboutHorizontal(int32_t y) override;
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override;
    void DrawTracking(SDC& dc) override;
    void SetFromDrag(const SPoint& a, const SPoint& b) override;
    // Ctrl turns the drag to 15-degree steps about its start, else it lines up with it.
    int Ntfy_CreateMouse(event_mouse& e, ksDrawTracker& t) override;
    // The axis handles, then arrows at the corners and side middles.
    void AddHandles(SDC& view, FigureHandles& handles) const override;
    // Axis ends snap like a line's; every drag keeps at least one foot of width.
    void ConstrainHandleDrag(kHandleDrag& drag, event_mouse& e) override;

    SPoint GetBoxCenter() const override { return m_axis.GetMidPoint(); }
    int32_t GetWidth() const override;
    int32_t GetHeight() const override { return m_width; }
    double GetRotation() const override;
    bool CanRotate() const override { return true; }
    bool HasRotateHandle() const override { return false; }
    std::wstring GetTypeName() const override { return L"crwalk"; }
    // "_width_=%d;_rotation_=%f".
    std::wstring GetDimensionString(uint16_t pad) const;
    cfRect* ToRectangle() const;

    void CalcInsetFractions();
    void CalcEdges();
    void TrimToInsets();
    // The next drawing style: 0, 1, 2, 3, 0.
    void NextStyle() { style = (style >= 0 && style < 3) ? style + 1 : 0; }

    // Moves the crosswalk onto the first street (layer order) whose outline holds its
    // axis midpoint and fits it there; false when no street holds it.
    bool FitToStreet(const std::vector<StreetGeometry*>& streets);
    // "Width: " and the width.
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;
    // A rotation of an owner that snaps to street borders fits it to the layer's streets again.
    int Ntfy_Command(const kCmd* done, kShapeManager* layer, kShape* owner) override;
    // After a drag of the owning shape: fitted when the shape snaps to streets and the
    // drag kind is neither 4 nor 5, else the edges are rebuilt.
    void OnShapeDragEnd(bool snapToStreet, int dragKind, const std::vector<StreetGeometry*>& streets);
    void ConformToStreet(const StreetGeometry& street);
    // The line cut by the two stripes: their crossings a and b and the slants there.
    bool ClipBetweenStripes(const olLn& line, const outlineFigure& firstA, const outlineFigure& firstB,
                            const outlineFigure& secondA, const outlineFigure& secondB, SPoint& a, SPoint& b,
                            int16_t& slantA, int16_t& slantB) const;

    // One foot in world units of the scale, the least width a handle drag leaves.
    static int32_t OneFoot(const DgmScale& scale);
    void SetDragMinimumWidth(int32_t w) { m_dragMinWidth = w; }
    // The editor's crosswalk inside the caller's group (left current): its items, the
    // axis, width and edge lines, and the stripes group (body, bars or edge bands).
    // Turns itself for the edge bands and back.
    void Dgm_ExportCrosswalk(const SvgWriter& writer, int32_t lineWidth, bool snapToStreet, ShapePathContext& state);

    int32_t style = 0;
    const olLn& Axis() const { return m_axis; }
    const olLn& LeftSide() const { return m_left; }
    const olLn& RightSide() const { return m_right; }
    int32_t Width() const { return m_width; }
    int32_t Inset(int k) const { return m_insets[k - 1]; }
    int16_t Slant(int k) const { return m_slants[k - 1]; }
    double Fraction(int k) const { return m_fractions[k - 1]; }
    const SPoint& Corner(int i) const { return m_corners[i]; }
    int32_t StreetId() const { return m_streetId; }
    void SetInset(int k, int32_t v) { m_insets[k - 1] = v; }
    void SetSlant(int k, int16_t v) { m_slants[k - 1] = v; }
    void SetWidth(int32_t w) { m_width = w; }
    void SetAxis(const olLn& a) { m_axis = a; }

    // Bars: their count and the distance along the axis of each bar's centre.
    static int BarCount(double axisLength, double barWidth, double gap);

private:
    void DrawBand(SDC& dc, int32_t penWidth) const;
    void DrawBars(SDC& dc) const;
    void DrawHatch(SDC& dc, int32_t penWidth) const;
    void MidSides(SPoint& p1, SPoint& p2) const;

    olLn m_axis;
    olLn m_left;
    olLn m_right;
    int32_t m_width = 0;
    int32_t m_insets[4] = {5, 5, 5, 5};
    int16_t m_slants[4] = {0, 0, 0, 0};
    double m_fractions[4] = {0, 0, 0, 0};
    SPoint m_corners[6];
    int32_t m_streetId = 0;
    int32_t m_dragMinWidth = 0;
};
