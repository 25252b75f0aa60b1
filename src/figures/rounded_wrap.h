/*
 * Declares a rectangle with rounded corners and an outline that stands in front of another
 * outline. The first derives from cfRect and adds a radius, plus a small cache filled by the const
 * bounds query. The second keeps its target in a unique_ptr and passes calls straight through, so
 * answers, edits and drawing are those of the wrapped object. Nearly all of those calls
 * dereference the pointer without a test, which makes a non-null target the rule to keep in
 * constructors, loading and replacement.
 */
#pragma once
// The rounded rectangle and the outline wrapper.
#include <memory>

#include "figures/closed_figures.h"
#include "figures/ol_arc.h"
#include "figures/poly.h"

class cfRndRect : public cfRect {
    DECLARE_SERIAL(cfRndRect)
public:
    cfRndRect() = default;
    cfRndRect(const SPoint& c, int32_t w, int32_t h, double rot, int32_t radius)
        : cfRect(c, w, h, rot), m_radius(radius)
    {
    }
    // Copies the geometry and radius, not the cached bounds; a radius of 0 or more cannot match
    // the initial m_cacheRadius of -1, so the copy's first GetBoundRect computes afresh.
    cfRndRect(const cfRndRect& o) : cfRect(o.GetBoxCenter(), o.GetWidth(), o.GetHeight(), o.GetRotation()), m_radius(o.m_radius) {}

    void Serialize(CArchive& ar) override;
    WorldRect GetBoundRect() const override;
    // The qualified call bypasses the override above: this answers from the rectangle, without the
    // rounding.
    WorldRect GetBoxBoundRect() const override { return cfRect::GetBoundRect(); }
    kFigure* Clone() const override { return NewOrNull<cfRndRect>(*this); }
    void Transform(const Matrix& m) override;
    void Scale(const double& f) override;
    void Draw(SDC& dc) override;
    std::wstring GetDimensionString(uint16_t pad) const override;

    // The stored value, which may be larger than the box can take; use EffectiveRadius for the
    // size the outline really has. Radius 150 in a 300 by 200 box is 150 here and 100 there.
    int32_t GetRadius() const { return m_radius; }
    int32_t EffectiveRadius() const;
    // Replaces what segments held with eight pieces, already turned by the box's rotation.
    void BuildOutline(olArcArray& segments) const;
    // Appends to points without clearing them; gap is handed to each segment's AppendPoints.
    void TraceOutline(std::vector<SPoint>& points, const double& gap) const;
    // The caller owns the result, which is null when memory runs out.
    cfPolyg* ToPolygon() const override;
    // The rectangle's "rect" with the corner radius as rx and ry.
    void WriteSvg(XmlCursor& xml, void* context, int flag) const override;
    // The editor's "rect" turned about its centre, the radius as rx and ry.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const override;

private:
    // Not limited on construction or loading; the limit is applied where the outline is built or
    // drawn. Transform and Scale multiply this stored value.
    int32_t m_radius = 0;
    // Exact bounds of the rounded outline, kept for the geometry they were made for.
    mutable WorldRect m_cacheBounds{};
    // The box for which m_cacheBounds holds; it and m_cacheRadius must change together with the
    // bounds. A const call writes all three, so concurrent GetBoundRect calls on one object need
    // outside locking.
    mutable kRect m_cacheKey;
    mutable int32_t m_cacheRadius = -1;
};

// An outline owning one other outline and handing it every operation.
class olWrap : public outlineFigure {
    DECLARE_SERIAL(olWrap)
public:
    // Starts with a diagonal line from (0, 0) to (100, 100), because the forwarding calls need a
    // target even before loading.
    olWrap();
    // Takes ownership and stores f unchecked; callers must pass a non-null outline.
    explicit olWrap(std::unique_ptr<outlineFigure> f) : m_figure(std::move(f)) {}
    // The new wrapper gets its own clone of the target. The result is again an olWrap, unlike that
    // of Clone.
    olWrap(const olWrap& o);

    void Serialize(CArchive& ar) override;
    int GetTypeNameId() const override { return m_figure->GetTypeNameId(); }
    int GetPromptId() const override { return m_figure->GetPromptId(); }
    bool Contains(const SPoint& p) const override { return m_figure->Contains(p); }
    bool HitTest(const SPoint& p, double t) const override { return m_figure->HitTest(p, t); }
    double DistanceTo(const SPoint& p) const override { return m_figure->DistanceTo(p); }
    WorldRect GetBoundRect() const override { return m_figure->GetBoundRect(); }
    WorldRect GetBoxBoundRect() const override { return m_figure->GetBoxBoundRect(); }
    SPoint GetCenter() const override { return m_figure->GetCenter(); }
    // The clone is of the target, with no wrapper around it; code that needs an olWrap has to wrap
    // the result again.
    kFigure* Clone() const override { return m_figure->Clone(); }
    kShape* CreateShape() const override { return m_figure->CreateShape(); }
    int GetCursor() const override { return m_figure->GetCursor(); }
    bool FindHandle(const SPoint& p, int* k, int* i, double* a) const override { return m_figure->FindHandle(p, k, i, a); }
    void MoveHandle(const SPoint& p, int k, int i, double a) override { m_figure->MoveHandle(p, k, i, a); }
    void AddHandles(SDC& view, FigureHandles& handles) const override { m_figure->AddHandles(view, handles); }
    void AddSecondaryHandles(SDC& view, FigureHandles& handles) const override
    {
        m_figure->AddSecondaryHandles(view, handles);
    }
    void Transform(const Matrix& m) override { m_figure->Transform(m); }
    void Scale(const double& f) override { m_figure->Scale(f); }
    void Offset(const int32_t d[2]) override { m_figure->Offset(d); }
    void MoveCenterTo(const SPoint& p) override { m_figure->MoveCenterTo(p); }
    void Rotate(double a) override { m_figure->Rotate(a); }
    void RotateAbout(double a, const SPoint& c) override { m_figure->RotateAbout(a, c); }
    void MirrorAboutVertical(int32_t x) override { m_figure->MirrorAboutVertical(x); }
    void MirrorAboutHorizontal(int32_t y) override { m_figure->MirrorAboutHorizontal(y); }
    void Draw(SDC& dc) override { m_figure->Draw(dc); }
    void DrawSelection(SDC& dc) override { m_figure->DrawSelection(dc); }
    void DrawTracking(SDC& dc) override { m_figure->DrawTracking(dc); }
    int Ntfy_CreateMouse(event_mouse& e, ksDrawTracker& t) override { return m_figure->Ntfy_CreateMouse(e, t); }
    void ConstrainHandleDrag(kHandleDrag& drag, event_mouse& e) override { m_figure->ConstrainHandleDrag(drag, e); }
    void SetFromDrag(const SPoint& a, const SPoint& b) override { m_figure->SetFromDrag(a, b); }
    SPoint GetStartPoint() const override { return m_figure->GetStartPoint(); }
    SPoint GetEndPoint() const override { return m_figure->GetEndPoint(); }
    SPoint GetMidPoint() const override { return m_figure->GetMidPoint(); }
    SPoint GetPointAtDistance(double d) const override { return m_figure->GetPointAtDistance(d); }
    SPoint GetPointAtDistanceFromEnd(double d) const override { return m_figure->GetPointAtDistanceFromEnd(d); }
    // A default argument comes from the static type of the calling expression, so this nullptr
    // applies to calls made through olWrap, not to those made through a base pointer.
    SPoint GetPointAtDistanceAndOffset(double d, double o, double* angle = nullptr) const override
    {
        return m_figure->GetPointAtDistanceAndOffset(d, o, angle);
    }
    SPoint GetPointAtFraction(double f) const override { return m_figure->GetPointAtFraction(f); }
    SPoint OffsetPerpendicular(const SPoint& p, const double& d) const override { return m_figure->OffsetPerpendicular(p, d); }
    bool IsStraight() const override { return m_figure->IsStraight(); }
    void SetStartPoint(const SPoint& p) override { m_figure->SetStartPoint(p); }
    bool EditPointAt(const SPoint& p) override { return m_figure->EditPointAt(p); }
    void SetEndPoint(const SPoint& p) override { m_figure->SetEndPoint(p); }
    SPoint GetNearestPoint(const SPoint& p) const override { return m_figure->GetNearestPoint(p); }
    double GetDistanceAlong(const SPoint& p) const override { return m_figure->GetDistanceAlong(p); }
    void TraceRange(std::vector<SPoint>& out, double step, const double& from, const double& to) const override
    {
        m_figure->TraceRange(out, step, from, to);
    }
    // The returned outline is the target's own creation and comes back unwrapped; the same holds
    // for CreateTrimmed and GetTrimmedCopy.
    outlineFigure* CreateParallel(int d) const override { return m_figure->CreateParallel(d); }
    outlineFigure* CreateTrimmed(const double& a, const double& b) const override { return m_figure->CreateTrimmed(a, b); }
    void DrawTrimmed(SDC& dc, const double& a, const double& b) override { m_figure->DrawTrimmed(dc, a, b); }
    // other is passed as it is: given an olWrap, the target receives the wrapper and not the
    // outline inside it.
    void AssignGeometry(const outlineFigure& other) override { m_figure->AssignGeometry(other); }
    bool FindSecondaryHandle(const SPoint& p, int* kind, int* index) const override
    {
        return m_figure->FindSecondaryHandle(p, kind, index);
    }
    void Ntfy_DragEnd(SDC* dc, event_mouse& e, int dragKind) override { m_figure->Ntfy_DragEnd(dc, e, dragKind); }
    CObject* GetReservedObject() const override { return m_figure->GetReservedObject(); }
    void WriteSvgRange(XmlCursor& xml, void* context, const double& from, const double& to) const override
    {
        m_figure->WriteSvgRange(xml, context, from, to);
    }
    double GetLength() const override { return m_figure->GetLength(); }
    std::wstring GetDescriptionText() const override { return m_figure->GetDescriptionText(); }
    std::wstring GetKindWord() const override { return m_figure->GetKindWord(); }
    // Also answers while m_figure is null, with the general outline word, unlike the neighbouring
    // calls.
    std::wstring GetProfileWord() const override { return m_figure ? m_figure->GetProfileWord() : L"outlinefigure"; }
    std::wstring GetTypeName() const override { return m_figure->GetTypeName(); }

    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override { m_figure->AppendStatusText(out, scale); }
    void AppendHandleStatusText(std::wstring& out, const DgmScale& scale, int kind, int index) const override
    {
        m_figure->AppendHandleStatusText(out, scale, kind, index);
    }
    void AppendCreateStatusText(std::wstring& out, const DgmScale& scale) const override
    {
        m_figure->AppendCreateStatusText(out, scale);
    }
    // "Geometry" holding the wrapped outline's element.
    void XmlExchange(XmlCursor& xml, void* context, bool storing) override;
    void WriteSvg(XmlCursor& xml, void* context, int flag) const override { m_figure->WriteSvg(xml, context, flag); }
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const override
    {
        m_figure->Dgm_ExportSvg(writer, state, role);
    }
    void Dgm_AppendPath(std::wstring& text) const override { m_figure->Dgm_AppendPath(text); }
    void Dgm_AppendPartialPath(std::wstring& text, double from, double to) const override
    {
        m_figure->Dgm_AppendPartialPath(text, from, to);
    }
    void Dgm_AddOffsetMetadata(XmlCursor& markup) const override { m_figure->Dgm_AddOffsetMetadata(markup); }
    outlineFigure* GetTrimmedCopy(double atStart, double atEnd) const override
    {
        return m_figure->GetTrimmedCopy(atStart, atEnd);
    }

    // A const wrapper still gives a modifiable outline. The reference dies when SetFigure or a
    // load replaces the target, so do not keep it across either.
    outlineFigure& Figure() const { return *m_figure; }
    // Replaces the wrapped outline (a null one is refused).
    void SetFigure(std::unique_ptr<outlineFigure> f)
    {
        // The assignment destroys the previous outline. Skipping null keeps the forwarding calls
        // usable.
        if (f)
            m_figure = std::move(f);
    }

private:
    std::unique_ptr<outlineFigure> m_figure;
};
