#pragma once
// Chains of segments: the open poly-arc outline and the closed polygon.
#include <memory>
#include <string>
#include <vector>

#include "figures/closed_figures.h"
#include "figures/ol_arc.h"
#include "figures/tracer.h"
#include "platform/archive/collections.h"
#include "shapes/handles.h"

class kIntersectColl;

using olArcArray = OwnedObArray<olArc>;

// The counter-clockwise direction of travel along an outline at distance d (segments
// answer exactly; other outlines from the points just before and after).
double OutlineDirectionAt(const outlineFigure& f, double d);
// Appends a square handle (kind 3) at every segment's start and a diamond (kind 2) at
// its middle, and with `closeEnd` a square at the last segment's end.
void AddSegmentHandles(const olArcArray& segments, SDC& view, FigureHandles& handles, bool closeEnd);

// The start of every segment moves onto its predecessor's end (or the end onto the
// start) so that the chain is connected again; `closed` joins the last to the first.
void ReconnectSegments(olArcArray& segments, bool closed);

class olPolyArc : public outlineFigure {
    DECLARE_SERIAL(olPolyArc)
public:
    olPolyArc() = default;
    explicit olPolyArc(const std::vector<SPoint>& points);
    explicit olPolyArc(const olArc& arc);
    olPolyArc(const olPolyArc& o);

    olArcArray Segments;
    kTracer Tracer;

    void Serialize(CArchive& ar) override;
    int GetTypeNameId() const override { return 5423; }
    std::wstring GetTypeName() const override { return L"polyarc"; }
    // Connected lines: the touch wording when touch handling is on.
    int GetPromptId() const override { return IsTouchScreen() ? 5298 : 5085; }
    bool HitTest(const SPoint& p, double tol) const override;
    double DistanceTo(const SPoint& p) const override;
    WorldRect GetBoundRect() const override;
    // Drawn corner by corner: a click adds a corner, the pointer stretches the last
    // segment (with the button held, freehand pieces), Esc takes a corner back, the
    // right button or Enter ends the chain without the segment on the pointer.
    int Ntfy_CreateMouse(event_mouse& e, ksDrawTracker& t) override;
    kFigure* Clone() const override { return new olPolyArc(*this); }
    kShape* CreateShape() const override { return FigureShapeMakers::MakeOutline(*this); }
    int GetCursor() const override { return 4287; }
    bool FindHandle(const SPoint& p, int* kind, int* index, double* angle) const override;
    void AddHandles(SDC& view, FigureHandles& handles) const override
    {
        AddSegmentHandles(Segments, view, handles, true);
    }
    // The segment's handle, dragging its neighbour's shared end along; re-traces.
    void MoveHandle(const SPoint& to, int kind, int index, double angle) override;
    // Middles as their segment does; with Ctrl, vertices in 15-degree steps.
    void ConstrainHandleDrag(kHandleDrag& drag, event_mouse& e) override;
    // After a handle moved to `to`: its partner of a mirrored (even) chain follows.
    void MoveMirroredHandle(const SPoint& to, int kind, int index, double angle);
    void Transform(const Matrix& m) override;
    void Scale(const double& f) override;
    void Offset(const int32_t d[2]) override;
    void RotateAbout(double angle, const SPoint& c) override;
    void MirrorAboutVertical(int32_t x) override;
    void MirrorAboutHorizontal(int32_t y) override;
    void Draw(SDC& dc) override;
    // One segment: its text; otherwise "Length: " and the rounded length.
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;
    void AppendHandleStatusText(std::wstring& out, const DgmScale& scale, int kind, int index) const override;
    void AppendCreateStatusText(std::wstring& out, const DgmScale& scale) const override;
    // An unfilled "path" of the segments; nothing when empty. The model XML holds no
    // segments (the base exchange writes and reads nothing).
    void WriteSvg(XmlCursor& xml, void* context, int flag) const override;
    // The editor's "polyArc" path (pieces two blanks apart), path data and partial
    // path; a trimmed copy cuts into the end segments.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const override;
    void Dgm_AppendPath(std::wstring& text) const override;
    void Dgm_AppendPartialPath(std::wstring& text, double from, double to) const override;
    outlineFigure* GetTrimmedCopy(double atStart, double atEnd) const override;
    // The chain without a at its start and b at its end (a segment shorter than what is
    // left of a cut goes; one of exactly that length stays with no length); a chain of
    // one segment answers as that segment. Null when nothing is left.
    outlineFigure* CreateTrimmed(const double& a, const double& b) const override;
    // The chain cut as CreateTrimmed cuts it, drawn as one polyline (one segment left:
    // that segment's drawing); nothing when the cuts meet.
    void DrawTrimmed(SDC& dc, const double& a, const double& b) override;
    // A chain's segments (an empty chain leaves these); any other outline becomes one
    // segment from its start to its end through its middle point.
    void AssignGeometry(const outlineFigure& other) override;
    // Takes the segments over (the array is left empty); an empty array keeps them.
    void SetSegments(olArcArray& segments);
    void WriteSvgRange(XmlCursor& xml, void* context, const double& from, const double& to) const override;
    // The direction of travel at distance d along the chain.
    double DirectionAt(double d) const;

    // Chain editing: p a vertex; split the segment whose middle is p; merge the two
    // segments meeting at p; append the mirror image about the end's vertical line.
    bool IsVertex(const SPoint& p) const;
    bool SplitSegment(const SPoint& p);
    bool MergeSegments(const SPoint& p);
    void Mirror();

    SPoint GetStartPoint() const override { return Segments.empty() ? SPoint() : Segments.front()->PtStart; }
    SPoint GetEndPoint() const override { return Segments.empty() ? SPoint() : Segments.back()->PtStop; }
    SPoint GetMidPoint() const override { return GetPointAtDistance(GetLength() * 0.5); }
    double GetLength() const override;
    SPoint GetPointAtDistance(double d) const override;
    // Answered by the segment whose nearest point lies nearest to p.
    SPoint OffsetPerpendicular(const SPoint& p, const double& d) const override;
    // The segment at distance d answers, with what remains of d.
    SPoint GetPointAtDistanceAndOffset(double d, double offset, double* angle = nullptr) const override;
    std::wstring GetKindWord() const override { return L"polyarc"; }
    std::wstring GetProfileWord() const override { return L"polyarc"; }
    // One segment: that segment's size text; otherwise none.
    std::wstring GetDimensionString() const override
    {
        return Segments.size() == 1 ? Segments[0]->GetDimensionString() : std::wstring();
    }

    void Reconnect() { ReconnectSegments(Segments, false); }
    void Trace();
    void AppendAllPoints(std::vector<SPoint>& out, double resolution) const;
    double GetDistanceAlong(const SPoint& p) const override;
    SPoint GetNearestPoint(const SPoint& p) const override;
    bool IsStraight() const override { return Segments.size() == 1 && Segments[0]->IsStraight(); }
    void SetStartPoint(const SPoint& p) override
    {
        if (!Segments.empty())
            Segments.front()->SetStartPoint(p);
        Trace();
    }
    // The first segment with p as an end answers; its neighbours follow.
    bool EditPointAt(const SPoint& p) override
    {
        for (auto& s : Segments)
            if (s->PtStart == p || s->PtStop == p) {
                const bool changed = s->EditPointAt(p);
                if (changed) {
                    Reconnect();
                    Trace();
                }
                return changed;
            }
        return false;
    }
    void SetEndPoint(const SPoint& p) override
    {
        if (!Segments.empty())
            Segments.back()->SetEndPoint(p);
        Trace();
    }
    void TraceRange(std::vector<SPoint>& out, double step, const double& from, const double& to) const override;
    outlineFigure* CreateParallel(int d) const override;
    // Every segment against the other figure, distances along the whole chain.
    int IntersectWithFigure(const outlineFigure& other, kIntersectColl& coll, int swap) const;
};

class cfPolyg : public closedFigure {
    DECLARE_SERIAL(cfPolyg)
public:
    cfPolyg() = default;
    explicit cfPolyg(const std::vector<SPoint>& points);
    explicit cfPolyg(const olPolyArc& chain);
    cfPolyg(const cfPolyg& o);

    void Serialize(CArchive& ar) override;
    int GetTypeNameId() const override { return 5428; }
    int GetPromptId() const override { return IsTouchScreen() ? 5297 : 5086; }
    // False until the ring was traced for drawing (a changed figure not yet drawn).
    bool Contains(const SPoint& p) const override;
    bool HitTest(const SPoint& p, double tol) const override;
    double DistanceTo(const SPoint& p) const override;
    WorldRect GetBoundRect() const override;
    SPoint GetCenter() const override { return m_box.centre; }
    kFigure* Clone() const override { return new cfPolyg(*this); }
    kShape* CreateShape() const override { return FigureShapeMakers::MakeClosed(*this); }
    int GetCursor() const override { return 4292; }
    bool FindHandle(const SPoint& p, int* kind, int* index, double* angle) const override;
    void AddHandles(SDC& view, FigureHandles& handles) const override
    {
        AddSegmentHandles(m_segments, view, handles, false);
    }
    // The segment's handle; a vertex drags the neighbouring segment's end along.
    void MoveHandle(const SPoint& to, int kind, int index, double angle) override;
    void ConstrainHandleDrag(kHandleDrag& drag, event_mouse& e) override;
    // After a handle moved to `to`: its partner across the symmetry axis of an odd
    // ring follows (the middle vertex stays on the axis).
    void MoveMirroredHandle(const SPoint& to, int kind, int index, double angle);
    void Transform(const Matrix& m) override;
    void Scale(const double& f) override;
    void Offset(const int32_t d[2]) override;
    void RotateAbout(double angle, const SPoint& c) override;
    void MirrorAboutVertical(int32_t x) override;
    void MirrorAboutHorizontal(int32_t y) override;
    void Draw(SDC& dc) override;
    // While drawn: the open chain, the rubber band last.
    void DrawCreateFeedback(SDC& dc) override;
    SPoint GetBoxCenter() const override { return m_box.centre; }
    int32_t GetWidth() const override { return m_box.width; }
    int32_t GetHeight() const override { return m_box.height; }
    double GetRotation() const override { return m_box.rotation; }
    std::wstring GetTypeName() const override { return L"polyg"; }
    // The middle of the box's right edge, `distance` farther from the box centre.
    SPoint GetRotateHandlePoint(double distance) const override;
    // After a vertex or middle drag (kinds 2 to 4) the box is fitted to the ring again
    // at its rotation.
    void Ntfy_ShapeDragEnd(kShape* owner, kShapeManager* layer, int dragKind) override;
    // The oriented box as a rectangle (the bounds when unrotated).
    cfRect* ToRectangle() const;
    // No text of its own; a middle handle or the rubber band shows its segment's.
    void AppendHandleStatusText(std::wstring& out, const DgmScale& scale, int kind, int index) const override;
    void AppendCreateStatusText(std::wstring& out, const DgmScale& scale) const override;
    // A "path" of the segments; nothing when empty. As for chains, the model XML holds
    // no segments.
    void WriteSvg(XmlCursor& xml, void* context, int flag) const override;
    // The editor's "closedPolyArc" path and its outline.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const override;
    void Dgm_AppendPath(std::wstring& text) const override;

    // "_area_=%.1f;_rotation_=%f"; the area is always written positive.
    std::wstring GetDimensionString() const;
    double ComputeArea() const;
    void GetVertices(std::vector<SPoint>& out) const;
    void AppendPoints(std::vector<SPoint>& out, double resolution) const;
    bool UpdateTrace(double gap);
    const olArcArray& Segments() const { return m_segments; }
    const kRect& Box() const { return m_box; }
    // Fits the oriented box of rotation r about the pivot.
    void FitBox(double r, const SPoint& pivot);
    // Takes the segments over (the array is left empty); an empty array keeps the
    // ring. The box becomes the bounds, unrotated.
    void SetSegments(olArcArray& segments);
    // Vertex editing: p a vertex (or, for EditVertex, a segment end). EditVertex asks
    // for the point's new place; both answer 0 when nothing changed and leave the box
    // the unrotated bounds otherwise.
    int EditVertex(const SPoint& p);
    int DeleteVertex(const SPoint& p);
    // The ring opened at the edge whose middle is nearest to p: a chain starting right
    // after that edge (caller owns); null with fewer than 2 segments.
    olPolyArc* OpenAtNearestEdge(const SPoint& p) const;

    static cfPolyg* CreateStar(const closedFigure& f, uint16_t n);
    static cfPolyg* CreateRegularPolygon(const closedFigure& f, uint16_t n, const double& startAngle);

private:
    void BoxFromBounds();
    void Retrace();
    olArcArray m_segments;
    kRect m_box;
    kTracer m_tracer;
};
