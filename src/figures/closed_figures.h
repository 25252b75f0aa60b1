#pragma once
// Closed figures: the rotated rectangle, the square, the wrapper, the circle and
// the ellipse.
#include <memory>
#include <string>
#include <vector>

#include "figures/new_or_null.h"
#include "figures/shape_makers.h"
#include "figures/tracer.h"
#include "shapes/figure.h"
#include "shapes/k_rect.h"

class cfRect;
class cfSq;
class cfPolyg;
class cfEllip;

// The conversions every closed figure answers (owned by the caller, null on failure).
cfRect* ClosedToRectangle(const closedFigure& f);
cfSq* ClosedToSquare(const closedFigure& f);
cfEllip* ClosedToEllipse(const closedFigure& f);
// "_height_=%d;_width_=%d;_rotation_=%f" (or the square form) with pad added.
std::wstring ClosedDimensionString(const closedFigure& f, uint16_t pad);
// Reads a rotation from untrusted storage: non-finite values become 0.
double SanitizeRotation(double r);

class cfRect : public closedFigure {
    DECLARE_SERIAL(cfRect)
public:
    cfRect() = default;
    cfRect(const SPoint& c, int32_t w, int32_t h, double rot);
    explicit cfRect(const WorldRect& r);
    explicit cfRect(const closedFigure& f);

    void Serialize(CArchive& ar) override;
    int GetTypeNameId() const override { return 5466; }
    int GetPromptId() const override { return 4903; }
    bool Contains(const SPoint& p) const override;
    bool HitTest(const SPoint& p, double tol) const override;
    double DistanceTo(const SPoint& p) const override;
    WorldRect GetBoundRect() const override { return QuadBounds(m_box.corners); }
    SPoint GetCenter() const override { return m_box.centre; }
    kFigure* Clone() const override { return NewOrNull<cfRect>(*this); }
    kShape* CreateShape() const override { return FigureShapeMakers::MakeClosed(*this); }
    int GetCursor() const override { return 4293; }
    bool FindHandle(const SPoint& p, int* kind, int* index, double* angle) const override;
    // Kind 5 drags a corner (the opposite corner stays), kind 6 a side (the opposite
    // side stays); a drag that would make two corners meet is undone.
    void MoveHandle(const SPoint& to, int kind, int index, double angle) override;
    // With Ctrl the rubber band is a square (diagonal snap about the press point).
    int Ntfy_CreateMouse(event_mouse& e, ksDrawTracker& t) override;
    // Eight square handles just outside the corners and side middles.
    void AddHandles(SDC& view, FigureHandles& handles) const override;
    void Transform(const Matrix& m) override;
    void Scale(const double& f) override;
    void Offset(const int32_t d[2]) override;
    void RotateAbout(double angle, const SPoint& pivot) override;
    void MirrorAboutVertical(int32_t x) override;
    void MirrorAboutHorizontal(int32_t y) override;
    void Draw(SDC& dc) override;
    void SetFromDrag(const SPoint& a, const SPoint& b) override;

    SPoint GetBoxCenter() const override { return m_box.centre; }
    int32_t GetWidth() const override { return m_box.width; }
    int32_t GetHeight() const override { return m_box.height; }
    double GetRotation() const override { return m_box.rotation; }
    std::wstring GetTypeName() const override { return L"rect"; }
    virtual std::wstring GetDimensionString(uint16_t pad) const;
    void SetRotation(double angle);
    // Spans the rectangle's top and bottom unturned; centre x and width stay.
    void SetVerticalSpan(const WorldRect& r) override;
    // Width " x " height.
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;
    // "cfRect" holding "cfRectCore" (every rectangle kind shares it).
    void XmlExchange(XmlCursor& xml, void* context, bool storing) override;
    // A "rect" from the box, turned by the rotation.
    void WriteSvg(XmlCursor& xml, void* context, int flag) const override;
    // The four corners as a polygon (built unrotated, then turned by the rotation).
    virtual cfPolyg* ToPolygon() const;
    // The editor's "rect" (at least 4 wide, turned about the origin) and corner path.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const override;
    void Dgm_AppendPath(std::wstring& text) const override;
    // A transformed copy; a transform that shears the rectangle gives a polygon.
    virtual closedFigure* CloneTransformed(const Matrix& m) const;

    const kRect& Box() const { return m_box; }
    const SPointQuad& Corners() const { return m_box.corners; }
    void Set(const SPoint& c, int32_t w, int32_t h, double rot);
    // The rectangle of a world rectangle, unturned (as the constructor from one).
    void SetFromRect(const WorldRect& r) { m_box.InitFromBounds(r); }
    // The four corners again from the centre, the sizes and the rotation.
    void UpdateCorners() { m_box.UpdateCorners(); }

protected:
    // The handles on the copy grown by 4 pixels; the side middles unless cornersOnly.
    void AddBoxHandles(SDC& view, FigureHandles& handles, bool cornersOnly) const;

    kRect m_box;
};

class cfSq : public cfRect {
    DECLARE_SERIAL(cfSq)
public:
    cfSq() = default;
    cfSq(const SPoint& c, int32_t side, double rot) : cfRect(c, side, side, rot) {}
    explicit cfSq(const closedFigure& f) : cfRect(f.GetBoxCenter(), f.GetWidth(), f.GetWidth(), f.GetRotation()) {}

    void Serialize(CArchive& ar) override;
    int GetTypeNameId() const override { return 5566; }
    int GetPromptId() const override { return 5088; }
    kFigure* Clone() const override { return NewOrNull<cfSq>(*this); }
    int GetCursor() const override { return 4294; }
    void Transform(const Matrix& m) override;
    void Scale(const double& f) override;
    void SetFromDrag(const SPoint& a, const SPoint& b) override;
    // "Width: " and the side.
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;
    // The rectangle's four corner handles only.
    void AddHandles(SDC& view, FigureHandles& handles) const override;
    bool IsSquare() const override { return true; }
    // Stretched unevenly it becomes a rectangle; sheared, a polygon.
    closedFigure* CloneTransformed(const Matrix& m) const override;
    std::wstring GetTypeName() const override { return L"sq"; }
    // The rectangle's element with the agent "square".
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const override;

private:
    void SetFromCorners(const SPoint c[4], const SPoint& centre, double side);
};

// A closed figure passing its operations through to an owned inner figure.
class cfWrap : public closedFigure {
    DECLARE_SERIAL(cfWrap)
public:
    cfWrap() = default;
    explicit cfWrap(std::unique_ptr<closedFigure> inner) : m_inner(std::move(inner)) {}
    cfWrap(const cfWrap& o) : closedFigure(), m_inner(o.m_inner ? static_cast<closedFigure*>(o.m_inner->Clone()) : nullptr) {}

    void Serialize(CArchive& ar) override;
    int GetTypeNameId() const override { return m_inner ? m_inner->GetTypeNameId() : 0; }
    int GetPromptId() const override { return m_inner ? m_inner->GetPromptId() : 0; }
    bool Contains(const SPoint& p) const override { return m_inner && m_inner->Contains(p); }
    bool HitTest(const SPoint& p, double t) const override { return m_inner && m_inner->HitTest(p, t); }
    double DistanceTo(const SPoint& p) const override { return m_inner ? m_inner->DistanceTo(p) : 0.0; }
    WorldRect GetBoundRect() const override { return m_inner ? m_inner->GetBoundRect() : WorldRect{}; }
    WorldRect GetBoxBoundRect() const override { return m_inner ? m_inner->GetBoxBoundRect() : WorldRect{}; }
    SPoint GetCenter() const override { return m_inner ? m_inner->GetCenter() : SPoint{}; }
    kFigure* Clone() const override { return m_inner ? m_inner->Clone() : nullptr; }
    kShape* CreateShape() const override { return m_inner ? m_inner->CreateShape() : nullptr; }
    int GetCursor() const override { return m_inner ? m_inner->GetCursor() : 0; }
    bool FindHandle(const SPoint& p, int* k, int* i, double* a) const override
    {
        return m_inner && m_inner->FindHandle(p, k, i, a);
    }
    void MoveHandle(const SPoint& p, int k, int i, double a) override
    {
        if (m_inner)
            m_inner->MoveHandle(p, k, i, a);
    }
    bool FindSecondaryHandle(const SPoint& p, int* k, int* i) const override
    {
        return m_inner && m_inner->FindSecondaryHandle(p, k, i);
    }
    void ConstrainHandleDrag(kHandleDrag& drag, event_mouse& e) override
    {
        if (m_inner)
            m_inner->ConstrainHandleDrag(drag, e);
    }
    // The inner figure's creation gesture (answers 1 without one).
    int Ntfy_CreateMouse(event_mouse& e, ksDrawTracker& t) override
    {
        return m_inner ? m_inner->Ntfy_CreateMouse(e, t) : 1;
    }
    void DrawTracking(SDC& dc) override
    {
        if (m_inner)
            m_inner->DrawTracking(dc);
    }
    void AddHandles(SDC& view, FigureHandles& handles) const override
    {
        if (m_inner)
            m_inner->AddHandles(view, handles);
    }
    void AddSecondaryHandles(SDC& view, FigureHandles& handles) const override
    {
        if (m_inner)
            m_inner->AddSecondaryHandles(view, handles);
    }
    void SetVerticalSpan(const WorldRect& r) override
    {
        if (m_inner)
            m_inner->SetVerticalSpan(r);
    }
    SPoint GetRotateHandlePoint(double distance) const override
    {
        return m_inner ? m_inner->GetRotateHandlePoint(distance) : SPoint{};
    }
    void Ntfy_ShapeDragEnd(kShape* owner, kShapeManager* layer, int dragKind) override
    {
        if (m_inner)
            m_inner->Ntfy_ShapeDragEnd(owner, layer, dragKind);
    }
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override
    {
        if (m_inner)
            m_inner->AppendStatusText(out, scale);
    }
    void AppendHandleStatusText(std::wstring& out, const DgmScale& scale, int kind, int index) const override
    {
        if (m_inner)
            m_inner->AppendHandleStatusText(out, scale, kind, index);
    }
    void AppendCreateStatusText(std::wstring& out, const DgmScale& scale) const override
    {
        if (m_inner)
            m_inner->AppendCreateStatusText(out, scale);
    }
    // "InnerShape" holding the wrapped figure's element.
    void XmlExchange(XmlCursor& xml, void* context, bool storing) override;
    void WriteSvg(XmlCursor& xml, void* context, int flag) const override;
    void Transform(const Matrix& m) override;
    void Scale(const double& f) override;
    void Offset(const int32_t d[2]) override;
    void MoveCenterTo(const SPoint& p) override;
    void Rotate(double a) override;
    void RotateAbout(double a, const SPoint& c) override;
    void MirrorAboutVertical(int32_t x) override;
    void MirrorAboutHorizontal(int32_t y) override;
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override;
    void SetFromDrag(const SPoint& a, const SPoint& b) override;
    SPoint GetBoxCenter() const override { return m_inner ? m_inner->GetBoxCenter() : SPoint{}; }
    int32_t GetWidth() const override { return m_inner ? m_inner->GetWidth() : 0; }
    int32_t GetHeight() const override { return m_inner ? m_inner->GetHeight() : 0; }
    double GetRotation() const override { return m_inner ? m_inner->GetRotation() : 0.0; }
    bool IsSquare() const override { return m_inner && m_inner->IsSquare(); }
    std::wstring GetTypeName() const override { return m_inner ? m_inner->GetTypeName() : std::wstring(); }
    closedFigure* GetBaseFigure() const { return m_inner.get(); }

protected:
    std::unique_ptr<closedFigure> m_inner;
};

class cfCirc : public cfWrap {
    DECLARE_SERIAL(cfCirc)
public:
    cfCirc() = default;
    cfCirc(const SPoint& c, int32_t r);

    void Serialize(CArchive& ar) override;
    int GetTypeNameId() const override { return 5035; }
    int GetPromptId() const override { return 5072; }
    bool Contains(const SPoint& p) const override;
    bool HitTest(const SPoint& p, double t) const override { return DistanceTo(p) <= t; }
    double DistanceTo(const SPoint& p) const override;
    kFigure* Clone() const override { return new cfCirc(*this); }
    kShape* CreateShape() const override { return FigureShapeMakers::MakeClosed(*this); }
    int GetCursor() const override { return 4288; }
    void Transform(const Matrix& m) override;
    void Scale(const double& f) override;
    void Rotate(double) override {}
    void RotateAbout(double a, const SPoint& c) override;
    void MirrorAboutVertical(int32_t x) override;
    void MirrorAboutHorizontal(int32_t y) override;
    void Draw(SDC& dc) override;
    void DrawTracking(SDC& dc) override { Draw(dc); }
    // The closed-figure rubber band over the circle itself.
    int Ntfy_CreateMouse(event_mouse& e, ksDrawTracker& t) override { return closedFigure::Ntfy_CreateMouse(e, t); }
    void SetFromDrag(const SPoint& a, const SPoint& b) override;
    bool IsSquare() const override { return true; }
    bool CanRotate() const override { return false; }
    bool HasRotateHandle() const override { return false; }
    std::wstring GetTypeName() const override { return L"circ"; }
    // "Radius: " and the radius (a handle drag shows the square's text).
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;
    void AppendCreateStatusText(std::wstring& out, const DgmScale& scale) const override { AppendStatusText(out, scale); }
    void WriteSvg(XmlCursor& xml, void* context, int flag) const override;
    std::wstring GetDimensionString(uint16_t pad) const;

    double HalfSide() const { return m_inner ? m_inner->GetWidth() * 0.5 : 0.0; }
    int32_t GetRadius() const { return RoundHalfTowardZero(HalfSide()); }
    SPoint Centre() const { return m_inner ? m_inner->GetBoxCenter() : SPoint{}; }
    // n = trunc(2 pi / step) points round the circle (at most the tracer's limit), the
    // last closing it; the first point alone for n <= 1.
    void TraceCircle(std::vector<SPoint>& points, const double& step) const;
    // Stretched unevenly it becomes a cfEllip; sheared, the circle of the bounds.
    closedFigure* CloneTransformed(const Matrix& m) const;
    // The square becomes the figure's box centre and width, rotation 0.
    void SetFromFigure(const closedFigure& f);
    // The editor's "circle"; the path is the square's.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const override;
    void Dgm_AppendPath(std::wstring& text) const override;

private:
    void SetSquare(const SPoint& c, int32_t side);
};

class cfEllip : public closedFigure {
    DECLARE_SERIAL(cfEllip)
public:
    cfEllip() = default;
    explicit cfEllip(const closedFigure& box);
    cfEllip(const SPoint& c, int32_t w, int32_t h, double rot);

    void Serialize(CArchive& ar) override;
    int GetTypeNameId() const override { return 5128; }
    int GetPromptId() const override { return 5075; }
    bool Contains(const SPoint& p) const override;
    bool HitTest(const SPoint& p, double t) const override { return DistanceTo(p) <= t; }
    double DistanceTo(const SPoint& p) const override;
    WorldRect GetBoundRect() const override;
    WorldRect GetBoxBoundRect() const override { return m_box.GetBoundRect(); }
    kFigure* Clone() const override { return new cfEllip(*this); }
    kShape* CreateShape() const override { return FigureShapeMakers::MakeClosed(*this); }
    int GetCursor() const override { return 4289; }
    void Transform(const Matrix& m) override;
    void Scale(const double& f) override;
    void Offset(const int32_t d[2]) override;
    void RotateAbout(double a, const SPoint& c) override;
    void MirrorAboutVertical(int32_t x) override;
    void MirrorAboutHorizontal(int32_t y) override;
    void Draw(SDC& dc) override;
    void SetFromDrag(const SPoint& a, const SPoint& b) override;
    // The box's eight handles; a handle drag re-traces from the box.
    void AddHandles(SDC& view, FigureHandles& handles) const override { m_box.AddHandles(view, handles); }
    bool FindHandle(const SPoint& p, int* kind, int* index, double* angle) const override
    {
        return m_box.FindHandle(p, kind, index, angle);
    }
    void MoveHandle(const SPoint& p, int kind, int index, double angle) override;
    SPoint GetBoxCenter() const override { return m_box.GetBoxCenter(); }
    int32_t GetWidth() const override { return m_box.GetWidth(); }
    int32_t GetHeight() const override { return m_box.GetHeight(); }
    double GetRotation() const override { return m_box.GetRotation(); }
    // The editor's "ellipse", turned about the origin; no path.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const override;
    std::wstring GetTypeName() const override { return L"ellip"; }
    // Equal axes: "Radius: " and the half width; otherwise the box's text.
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;
    void WriteSvg(XmlCursor& xml, void* context, int flag) const override;
    void SetRotation(double a);
    // A transformed copy; a shear gives the outline as a transformed cfPolyg.
    closedFigure* CloneTransformed(const Matrix& m) const;

    void ComputeFoci(SPoint& f1, SPoint& f2) const;
    void TraceAtGap(std::vector<SPoint>& points, const double& gap) const;
    void TracePoints(std::vector<SPoint>& points, int n) const;
    SPoint GetPointAtAngle(const double& t) const;
    const std::vector<SPoint>& UpdateTrace(SDC& dc);
    const kTracer& Tracer() const { return m_tracer; }
    const cfRect& Box() const { return m_box; }

private:
    void Retrace();
    cfRect m_box;
    kTracer m_tracer;
};
