#pragma once
// A lateral shift along a base segment through two tangent arcs (a reverse curve).
#include "figures/ol_arc.h"
#include "figures/poly.h"

// A direction (radians) in whole degrees as the editor's handle records give it: turned
// into [0, 2pi) in at most three steps, within half a degree of 0 counted as 0, half-down
// rounded, 360 written as 0.
int StripeHandleTangent(double radians);

class olOffsetArc : public outlineFigure {
    DECLARE_SERIAL(olOffsetArc)
public:
    olOffsetArc() = default;
    olOffsetArc(const olArc& base, double halfOffset, double curveRatio, double inflectionRatio);
    olOffsetArc(const olOffsetArc& o) : olOffsetArc(o.BaseArc, o.HalfOffset, o.CurveRatio, o.InflectionRatio) {}

    olArc BaseArc;
    double HalfOffset = 0.0;
    double CurveRatio = 1.33;
    double InflectionRatio = 0.5;
    olPolyArc OutlinePath;
    SPoint PtOffsetStart, PtOffsetStop, PtStartHandle, PtStopHandle, PtInflection;
    // The base's direction at the two shift handles and at the shift's centre.
    double StartHandleAngle = 0.0, StopHandleAngle = 0.0, InflectionAngle = 0.0;
    int32_t TransitionRadius = 0;
    // Short lines across the base at the two shift handles.
    olLn GuideLine1, GuideLine2;

    void Serialize(CArchive& ar) override;
    int GetTypeNameId() const override { return 5405; }  // the offset arc's display name
    bool HitTest(const SPoint& p, double t) const override { return OutlinePath.HitTest(p, t); }
    double DistanceTo(const SPoint& p) const override { return OutlinePath.DistanceTo(p); }
    // The outline's and the base's bounds together.
    WorldRect GetBoundRect() const override;
    int GetCursor() const override { return OutlinePath.GetCursor(); }
    kFigure* Clone() const override { return new olOffsetArc(*this); }
    kShape* CreateShape() const override { return FigureShapeMakers::MakeOutline(*this); }
    void MoveHandle(const SPoint& p, int kind, int index, double angle) override;
    // The base's three handles, then the shift arrows.
    void AddHandles(SDC& view, FigureHandles& handles) const override;
    void AddSecondaryHandles(SDC& view, FigureHandles& handles) const override;
    // The arrow across the base at the shift's centre (only while there is a shift).
    void AddInflectionHandle(SDC& view, FigureHandles& handles) const;
    // The centre 9 first, the base's 2, 3, 4, then the shift arrows 7 and 8.
    bool FindHandle(const SPoint& p, int* kind, int* index, double* angle) const override;
    bool FindSecondaryHandle(const SPoint& p, int* kind, int* index) const override;
    void Transform(const Matrix& m) override;
    void Scale(const double& f) override;
    void Offset(const int32_t d[2]) override;
    void RotateAbout(double angle, const SPoint& c) override;
    void MirrorAboutVertical(int32_t x) override;
    void MirrorAboutHorizontal(int32_t y) override;
    void Draw(SDC& dc) override { OutlinePath.Draw(dc); }
    // The outline, then the base's selection look.
    void DrawSelection(SDC& dc) override;
    // The shift arrows drag freely; the base's handles take the base's constraints.
    void ConstrainHandleDrag(kHandleDrag& drag, event_mouse& e) override;
    SPoint GetStartPoint() const override { return OutlinePath.GetStartPoint(); }
    SPoint GetEndPoint() const override { return OutlinePath.GetEndPoint(); }
    SPoint GetMidPoint() const override { return OutlinePath.GetMidPoint(); }
    double GetLength() const override { return OutlinePath.GetLength(); }
    SPoint GetPointAtDistance(double d) const override { return OutlinePath.GetPointAtDistance(d); }
    SPoint OffsetPerpendicular(const SPoint& p, const double& d) const override { return OutlinePath.OffsetPerpendicular(p, d); }
    SPoint GetPointAtDistanceAndOffset(double d, double offset, double* angle = nullptr) const override
    {
        return OutlinePath.GetPointAtDistanceAndOffset(d, offset, angle);
    }
    bool IsStraight() const override { return OutlinePath.IsStraight(); }
    void SetStartPoint(const SPoint& p) override
    {
        BaseArc.SetStartPoint(p);
        Recalc();
    }
    void SetEndPoint(const SPoint& p) override
    {
        BaseArc.SetEndPoint(p);
        Recalc();
    }
    SPoint GetNearestPoint(const SPoint& p) const override { return OutlinePath.GetNearestPoint(p); }
    double GetDistanceAlong(const SPoint& p) const override { return OutlinePath.GetDistanceAlong(p); }
    void TraceRange(std::vector<SPoint>& out, double step, const double& from, const double& to) const override
    {
        OutlinePath.TraceRange(out, step, from, to);
    }
    outlineFigure* CreateParallel(int d) const override { return OutlinePath.CreateParallel(d); }
    void WriteSvgRange(XmlCursor& xml, void* context, const double& from, const double& to) const override
    {
        OutlinePath.WriteSvgRange(xml, context, from, to);
    }
    std::wstring GetKindWord() const override { return L"offsetarc"; }
    // "Offset: " and the whole shift while there is one.
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;
    void WriteSvg(XmlCursor& xml, void* context, int flag) const override { OutlinePath.WriteSvg(xml, context, flag); }
    std::wstring GetProfileWord() const override { return L"offsetarc"; }
    void DrawTrimmed(SDC& dc, const double& a, const double& b) override { OutlinePath.DrawTrimmed(dc, a, b); }
    // The drawn outline trimmed (a terminated line's visible part).
    outlineFigure* GetTrimmedCopy(double atStart, double atEnd) const override
    {
        return OutlinePath.GetTrimmedCopy(atStart, atEnd);
    }

    // ---- the editor's SVG form ----
    // The drawn path's element and path data.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const override
    {
        OutlinePath.Dgm_ExportSvg(writer, state, role);
    }
    void Dgm_AppendPartialPath(std::wstring& text, double from, double to) const override
    {
        OutlinePath.Dgm_AppendPartialPath(text, from, to);
    }
    void Dgm_AppendPath(std::wstring& text) const override { OutlinePath.Dgm_AppendPath(text); }
    // The "offsetArc" group: the values as metadata, the base ("axis") and the drawn
    // path ("drawPath").
    void Dgm_ExportGroup(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const;
    // The shift-centre handle record (handle 9) with the caller's stripe id and index.
    void Dgm_AddHandleItem(XmlCursor& markup, int stripeId, int index) const;
    // The shift's values as attributes of the current element, names ending in suffix.
    void Dgm_AddTransitionAttributes(XmlCursor& markup, std::wstring_view suffix) const;

    // From an arc its copy; from an offset arc its base and values; from any other
    // outline the segment through its ends and middle.
    void AssignGeometry(const outlineFigure& other) override;
    bool HasOffsets() const { return HalfOffset != 0.0; }
    void RemoveOffsetsBelow(const double& limit);
    // The signed distance of p from the base, left positive, for a shift handle.
    double LateralDistance(const SPoint& p, int kind) const;

    bool NormalizeParameters();
    void Recalc();
    void ResetOutline();
    SPoint ComputeInflectionPoint(const olArc& lineA, const olArc& lineB, double offA, double offB) const;
};
