#pragma once
// A chain of segments whose first and last segments may each carry a lane shift.
#include <memory>
#include <string>

#include "figures/offset_arc.h"
#include "figures/poly.h"

class DgmScale;

class olPolyOffsetArc : public outlineFigure {
    DECLARE_SERIAL(olPolyOffsetArc)
public:
    olPolyOffsetArc() = default;
    explicit olPolyOffsetArc(const olPolyArc& base);
    olPolyOffsetArc(const olPolyOffsetArc& o) : outlineFigure() { CopyFrom(o); }
    olPolyOffsetArc& operator=(const olPolyOffsetArc&) = delete;

    olPolyArc BasePath;
    olPolyArc OutlinePath;
    std::unique_ptr<olOffsetArc> StartOffset;
    std::unique_ptr<olOffsetArc> StopOffset;
    double StartOffsetDist = 0.0;
    double StopOffsetDist = 0.0;

    // Schema byte, the two shifts as objects (null allowed), their distances when
    // present, the base chain.
    void Serialize(CArchive& ar) override;
    int GetTypeNameId() const override { return 5422; }
    bool HitTest(const SPoint& p, double t) const override { return OutlinePath.HitTest(p, t); }
    double DistanceTo(const SPoint& p) const override { return OutlinePath.DistanceTo(p); }
    WorldRect GetBoundRect() const override { return OutlinePath.GetBoundRect(); }
    kFigure* Clone() const override { return new olPolyOffsetArc(*this); }
    kShape* CreateShape() const override { return FigureShapeMakers::MakeOutline(*this); }
    int GetCursor() const override { return BasePath.GetCursor(); }
    bool FindHandle(const SPoint& p, int* kind, int* index, double* angle) const override
    {
        return const_cast<olPolyOffsetArc*>(this)->FindSecondaryHandle(p, kind, index, angle);
    }
    void MoveHandle(const SPoint& p, int kind, int index, double angle) override;
    // No handles of its own: the owner asks for the shift arrows at both ends.
    void AddSecondaryHandles(SDC& view, FigureHandles& handles) const override;
    void Transform(const Matrix& m) override;
    void Scale(const double& f) override;
    void Offset(const int32_t d[2]) override;
    void RotateAbout(double angle, const SPoint& c) override;
    void MirrorAboutVertical(int32_t x) override;
    void MirrorAboutHorizontal(int32_t y) override;
    void Draw(SDC& dc) override { OutlinePath.Draw(dc); }
    void DrawSelection(SDC& dc) override;
    void DrawTracking(SDC& dc) override { OutlinePath.Draw(dc); }

    SPoint GetStartPoint() const override { return OutlinePath.GetStartPoint(); }
    SPoint GetEndPoint() const override { return OutlinePath.GetEndPoint(); }
    SPoint GetMidPoint() const override { return OutlinePath.GetMidPoint(); }
    double GetLength() const override { return OutlinePath.GetLength(); }
    SPoint GetPointAtDistance(double d) const override { return OutlinePath.GetPointAtDistance(d); }
    outlineFigure* GetTrimmedCopy(double atStart, double atEnd) const override
    {
        return OutlinePath.GetTrimmedCopy(atStart, atEnd);
    }
    std::wstring GetDimensionString() const override { return OutlinePath.GetDimensionString(); }
    SPoint OffsetPerpendicular(const SPoint& p, const double& d) const override
    {
        return OutlinePath.OffsetPerpendicular(p, d);
    }
    SPoint GetPointAtDistanceAndOffset(double d, double offset, double* angle = nullptr) const override
    {
        return OutlinePath.GetPointAtDistanceAndOffset(d, offset, angle);
    }
    bool IsStraight() const override { return OutlinePath.IsStraight(); }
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
    std::wstring GetKindWord() const override { return {}; }
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;
    void WriteSvg(XmlCursor& xml, void* context, int flag) const override { OutlinePath.WriteSvg(xml, context, flag); }
    std::wstring GetProfileWord() const override { return L"polyoffsetarc"; }
    // The outline's, like every other drawing of the figure.
    void DrawTrimmed(SDC& dc, const double& a, const double& b) override { OutlinePath.DrawTrimmed(dc, a, b); }

    // ---- the editor's SVG form ----
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const override
    {
        OutlinePath.Dgm_ExportSvg(writer, state, role);
    }
    void Dgm_AppendPartialPath(std::wstring& text, double from, double to) const override
    {
        OutlinePath.Dgm_AppendPartialPath(text, from, to);
    }
    void Dgm_AppendPath(std::wstring& text) const override { OutlinePath.Dgm_AppendPath(text); }
    // The end handles 7 and 8 (constraint lines 2h long across the ends).
    void Dgm_AddHandleItems(XmlCursor& markup, int stripeId, double halfWidth) const override;
    // The shift-centre handles of the start (index 1) and stop (index 2) shifts.
    void Dgm_AddSubHandleItems(XmlCursor& markup, int stripeId) const override;
    // "narcOffsetStart" and the start shift's values, then the same for the stop.
    void Dgm_AddOffsetMetadata(XmlCursor& markup) const override;
    std::wstring GetTypeName() const override { return L"polyoffsetarc"; }

    // Looks up the shift handles; resets a one-segment shift that acts at the wrong end.
    bool FindSecondaryHandle(const SPoint& p, int* kind, int* index, double* angle);
    void SetStartPoint(const SPoint& p) override;
    void SetEndPoint(const SPoint& p) override;
    bool HasOffsets() const { return StartOffset || StopOffset; }
    bool GetEndOffsets(double* startShift, double* startPos, double* stopShift, double* stopPos) const;
    void RemoveOffsetsBelow(const double& limit);
    // At the end of a drag: shifts dragged back to nothing are dropped.
    void OnDragEnd();
    void Ntfy_DragEnd(SDC*, event_mouse&, int) override { OnDragEnd(); }
    bool FindSecondaryHandle(const SPoint& p, int* kind, int* index) const override
    {
        return const_cast<olPolyOffsetArc*>(this)->FindSecondaryHandle(p, kind, index, nullptr);
    }
    // "Offset 1: a   Offset 2: b" with the offset word and the scale's length texts.
    std::wstring GetStatusText(const DgmScale& scale, const std::wstring& offsetWord) const;

    void Recalc();
    void CopyFrom(const olPolyOffsetArc& o);
    void AssignPolyArc(const olPolyArc& source);
    void AssignGeometry(const outlineFigure& other) override;

private:
    // Shifts and lateral moves change sides (before a mirror's recalculation).
    void TurnShiftsOver();
    // The signed lateral distance of a shift's base end from the segment's end.
    static double SignedDistance(const olArc& seg, const SPoint& segEnd, const SPoint& shiftEnd);
};
