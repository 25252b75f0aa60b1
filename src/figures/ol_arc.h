#pragma once
// One outline segment: straight, or a circular arc on one side of its chord.
#include <cstdint>
#include <string>
#include <vector>

#include "figures/shape_makers.h"
#include "shapes/figure.h"

class kIntersectColl;
class olArc;
class DgmScale;

// p moved sideways from the segment by d (left positive), the model's way.
SPoint OffsetPerpendicular(const olArc& base, const SPoint& p, double d);
// The segment shifted sideways by d (left positive), keeping its bulge side.
olArc ParallelSegment(const olArc& s, int32_t d);

class olArc : public outlineFigure {
    DECLARE_SERIAL(olArc)
public:
    olArc() = default;
    olArc(const SPoint& start, const SPoint& stop) : PtStart(start), PtStop(stop) {}
    // Type 0 straight, 1 clockwise (left of the chord), 2 counter-clockwise, 3 never drawn.
    olArc(const SPoint& start, const SPoint& stop, uint8_t type, const SPoint& centre);

    SPoint PtStart;
    SPoint PtStop;
    SPoint PtCenter;
    int32_t RadiusLu = 0;
    uint8_t ArcType = 0;

    void Serialize(CArchive& ar) override;
    int GetTypeNameId() const override { return 5016; }
    int GetPromptId() const override { return 5071; }
    bool HitTest(const SPoint& p, double tol) const override;
    double DistanceTo(const SPoint& p) const override;
    WorldRect GetBoundRect() const override;
    kFigure* Clone() const override { return new olArc(*this); }
    kShape* CreateShape() const override { return FigureShapeMakers::MakeOutline(*this); }
    int GetCursor() const override { return 4290; }
    bool FindHandle(const SPoint& p, int* kind, int* index, double* angle) const override;
    void MoveHandle(const SPoint& p, int kind, int index, double angle) override;
    // Ends as every outline; a middle dragged to within 6 pixels of the chord snaps it straight.
    void ConstrainHandleDrag(kHandleDrag& drag, event_mouse& e) override;
    // Square handles at both ends, a diamond at the middle of the arc.
    void AddHandles(SDC& view, FigureHandles& handles) const override;
    // Straight: "_length_=%d;_rotation_=%f;_radius_=0;_ordinate_=0.0"; curved:
    // "_length_=-1;_rotation_=%f;_radius_=%d;_ordinate_=%f;_chord_=%f".
    std::wstring GetDimensionString() const override;
    std::wstring GetTypeName() const override { return IsStraight() ? L"line" : L"arc"; }
    // "_length_" (straight), "_chord_" (curved), "_ordinate_" and "_radius_"; false
    // when the value cannot be applied (the segment is then unchanged).
    static bool SetDimension(olArc& arc, const DgmScale& scale, const std::wstring& key, int value);
    // r = -1 asks for a semicircle; false when no circle of radius r joins the ends.
    bool SetRadius(double r);
    void Transform(const Matrix& m) override;
    void Scale(const double& f) override;
    void Offset(const int32_t d[2]) override;
    void RotateAbout(double angle, const SPoint& c) override;
    void MirrorAboutVertical(int32_t x) override;
    void MirrorAboutHorizontal(int32_t y) override;
    void Draw(SDC& dc) override;

    // Straight: "Length: " and the rounded length; curved: nothing.
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;
    // "olArc" holding "olArcCore" (version 2).
    void XmlExchange(XmlCursor& xml, void* context, bool storing) override;
    // A straight segment as a "line", a curved one as an unfilled "path".
    void WriteSvg(XmlCursor& xml, void* context, int flag) const override;
    // "L x,y" or "A r,r 0 large,sweep x,y"; `first` puts "M x,y " in front.
    std::wstring GetSvgPathData(bool first) const;
    // The editor's path pieces: "L x,y " or "A r,r 0 large sweep x,y " (r the start's
    // distance to the centre), "M x,y " in front with the move.
    std::wstring GetPathData(bool withMove) const;
    // Shortens the segment by a at the start and b at the stop; nothing when both are
    // 0 or they add up to more than the length.
    void TrimEnds(double a, double b);
    outlineFigure* GetTrimmedCopy(double atStart, double atEnd) const override;
    // A new segment between the points a from the start and b from the end, of the same
    // type and centre (the radius taken from its new start); null when nothing is left.
    olArc* CreateTrimmed(const double& a, const double& b) const override;
    // Straight: the line's; curved: the arc between the cut points, same centre.
    void DrawTrimmed(SDC& dc, const double& a, const double& b) override;
    // A straight segment from the other's start to its end through its middle point.
    void AssignGeometry(const outlineFigure& other) override;
    void WriteSvgRange(XmlCursor& xml, void* context, const double& from, const double& to) const override;
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const override;
    void Dgm_AppendPath(std::wstring& text) const override;
    void Dgm_AppendPartialPath(std::wstring& text, double from, double to) const override;

    // The counter-clockwise direction of travel at distance d from the start.
    double DirectionAt(double d) const;

    SPoint GetStartPoint() const override { return PtStart; }
    SPoint GetEndPoint() const override { return PtStop; }
    SPoint GetMidPoint() const override;
    double GetLength() const override;
    SPoint GetPointAtDistance(double d) const override;
    SPoint OffsetPerpendicular(const SPoint& p, const double& d) const override { return ::OffsetPerpendicular(*this, p, d); }
    // The angle is the line's when straight, else the tangent taken from the normal
    // at the point (half a degree from a full turn counts as 0).
    SPoint GetPointAtDistanceAndOffset(double d, double offset, double* angle = nullptr) const override;
    std::wstring GetKindWord() const override { return IsStraight() ? L"arc_s" : L"arc_c"; }
    std::wstring GetProfileWord() const override { return IsStraight() ? L"line" : L"arc"; }

    bool IsStraight() const override { return ArcType == 0; }
    bool IsLargeArc() const;
    double GetSweep() const;
    double GetOrdinate() const;
    double GetOrdinateRatio() const;
    double GetChord() const { return SPoint::Distance(PtStart, PtStop); }
    SPoint GetNearestPoint(const SPoint& p) const override;
    double GetDistanceAlong(const SPoint& p) const override;
    void TraceRange(std::vector<SPoint>& out, double step, const double& from, const double& to) const override;
    outlineFigure* CreateParallel(int d) const override;
    // Makes the arc pass through the point (straight when the three points are in line).
    void SetThroughPoint(const SPoint& p);
    void SetOrdinate(double ordinate);
    void MakeStraight();
    // Moves one end; a curved segment keeps its ordinate.
    bool EditPointAt(const SPoint& p) override;
    void SetStartPoint(const SPoint& p) override;
    void SetEndPoint(const SPoint& p) override;
    // Start, a point every `step` of arc length (at most kTracer::kMaxPoints), end;
    // answers the number appended.
    int AppendPoints(std::vector<SPoint>& points, double step) const;

    int IntersectLine(const outlineFigure& segment, kIntersectColl& coll, int swap) const;
    int IntersectArc(const olArc& other, kIntersectColl& coll, int swap) const;

private:
    static int32_t Clamp(int64_t v);
};
