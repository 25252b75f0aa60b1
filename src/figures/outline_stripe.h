#pragma once
// The road-marking stripe along an outline: patterns over stretches, hidden zones
// and the two edge outlines of the double kinds.
#include <memory>
#include <string>
#include <vector>

#include "figures/rounded_wrap.h"
#include "figures/stripe_pattern.h"
#include "figures/tracer.h"

class DgmScale;
class SvgWriter;
class ShapePathContext;

using TracerPieces = std::vector<std::unique_ptr<kTracer>>;

// The stretch [from, to] of the outline traced into a new tracer (dirty, unset gap).
std::unique_ptr<kTracer> TraceRangeToTracer(const outlineFigure& f, double step, const double& from,
                                            const double& to);
// Cuts dashes out of the two edges running at +w and -w beside the axis over the
// stretch [from, to] of the axis; answers the length left over at the end.
double BuildDashPieces(const outlineFigure& axis, TracerPieces& leftOut, TracerPieces& rightOut,
                       const outlineFigure& left, const outlineFigure& right, int16_t w, double step, double from,
                       double to, double dash, double gap, double firstDash, double firstGap, double remainder);

class olStrp : public olWrap {
    DECLARE_SERIAL(olStrp)
public:
    // The archives' creator: no patterns.
    olStrp() = default;
    explicit olStrp(std::unique_ptr<outlineFigure> base);
    olStrp(const SPoint& start, const SPoint& stop, const SPoint& centre);
    olStrp(const olStrp& o);
    olStrp& operator=(const olStrp&) = delete;

    std::unique_ptr<outlineFigure> LeftEdge;
    std::unique_ptr<outlineFigure> RightEdge;
    kSPArray Patterns;
    OwnedObArray<kZone> Zones;
    kSPArray DrawPatterns;
    int16_t EdgeWidth = 0;

    // Schema byte 2, the base outline, the patterns, the zones (schema 1: draw patterns).
    void Serialize(CArchive& ar) override;
    bool HitTest(const SPoint& p, double t) const override;
    double DistanceTo(const SPoint& p) const override;
    WorldRect GetBoundRect() const override;
    kFigure* Clone() const override { return new olStrp(*this); }
    kShape* CreateShape() const override { return FigureShapeMakers::MakeOutline(*this); }
    int GetCursor() const override { return 4290; }
    bool FindHandle(const SPoint& p, int* kind, int* index, double* angle) const override;
    void MoveHandle(const SPoint& p, int kind, int index, double angle) override;
    void Transform(const Matrix& m) override;
    void Scale(const double& f) override;
    void Offset(const int32_t d[2]) override;
    void RotateAbout(double angle, const SPoint& c) override;
    void Rotate(double angle) override { RotateAbout(angle, GetCenter()); }
    void MirrorAboutVertical(int32_t x) override;
    void MirrorAboutHorizontal(int32_t y) override;
    void Draw(SDC& dc) override;
    // Tracking draws the stripe itself; creation and handle drags are the base outline's.
    void DrawTracking(SDC& dc) override { Draw(dc); }
    // The selection look is the base outline's (the wrapper's pass-through).
    // The pieces of the patterns as SVG elements at the current level; the stripe width
    // is the nearest enclosing "stroke-width".
    void WriteSvg(XmlCursor& xml, void* context, int flag) const override;
    void SetFromDrag(const SPoint& a, const SPoint& b) override;
    outlineFigure* CreateParallel(int d) const override;
    std::wstring GetTypeName() const override { return L"outlinestripe"; }
    // A stripe keeps its own base: another outline's geometry is not taken over.
    void AssignGeometry(const outlineFigure&) override {}
    void SetStartPoint(const SPoint& p) override;
    void SetEndPoint(const SPoint& p) override;
    // At the end of a drag the draw patterns are rebuilt on the next drawing.
    void OnDragEnd();
    // The wrapped figure's, then the patterns are rebuilt.
    void Ntfy_DragEnd(SDC* dc, event_mouse& e, int dragKind) override
    {
        olWrap::Ntfy_DragEnd(dc, e, dragKind);
        OnDragEnd();
    }

    void CopyFrom(const olStrp& o);
    void RecalcEdges();
    void ClearPieces();
    void SetPieces(OwnedObArray<kZone>& zones);
    void BuildDrawPatterns();
    void AddPattern(const kStrpPtrn& p);
    void SetPatterns(const kSPArray& patterns);
    void SetPatternCount(int n);
    void NextPatternKind(int index, const DgmScale* scale);
    void SetPatternKindAt(const std::wstring& word, const SPoint& p, const DgmScale* scale);
    void PickPatternAt(const SPoint& p, int16_t width);
    void SetPatternRange(const SPoint& a, const SPoint& b, int kind, const DgmScale* scale);
    void MovePatternBoundary(int index, const SPoint& from, const SPoint& to);
    int GetPatternKindAt(const SPoint& p) const;
    bool FindPatternHandle(const SPoint& p, int* kind, int* index) const;
    // Split handles at every boundary from the second pattern on.
    void AddPatternHandles(SDC& view, FigureHandles& handles) const;
    // Drag feedback: the boundary's split strokes in magenta, then in the current pen.
    void AddPatternHandle(SDC& view, int index) const;
    // "_dash_=%d; _gap_=%d".
    std::wstring GetDashGapString() const;
    // The dash (or gap) a requested length gives: at least a foot, at most 90 % of the
    // stripe's length. False when that is the current value.
    bool PlanDashOrGap(bool dash, int64_t requested, int64_t foot, int64_t& planned) const;
    // Every pattern's dash (or gap), and its first one when set; the pieces are rebuilt.
    void SetDashOrGap(bool dash, double length);
    // The pieces one pattern draws over [from, to] (fractions of the length).
    void CollectPatternPieces(const kStrpPtrn& pattern, double step, double from, double to, int penWidth,
                              TracerPieces& pieces) const;
    void DrawPatternRange(SDC& dc, const kStrpPtrn& pattern, const double& step, const double& from,
                          const double& to);

    // ---- the editor's SVG form (the draw patterns are the painted pieces) ----
    // The painted path: every piece's path data in one "path".
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const override;
    // The selection path of the figure (a free stripe's shift writes its group).
    void Dgm_ExportCore(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const;
    void Dgm_AppendPath(std::wstring& text) const override { Figure().Dgm_AppendPath(text); }
    void Dgm_AppendPartialPath(std::wstring& text, double from, double to) const override
    {
        Figure().Dgm_AppendPartialPath(text, from, to);
    }
    void Dgm_AppendPatternPath(std::wstring& text, const ShapePathContext& state) const;
    // One piece between two fractions of the length; runs shorter than `shortest` get
    // no dashes.
    void Dgm_AppendPiecePath(std::wstring& text, const kStrpPtrn& piece, const ShapePathContext& state, double from,
                             double to, double shortest) const;
    // "patterns" ("type" "array") with one "item" per pattern.
    void Dgm_AddPatternList(XmlCursor& markup) const;
    // The pattern-boundary handle records (handle 12) between paintable patterns.
    void Dgm_AddHandleItems(XmlCursor& markup, int stripeId, std::wstring_view stripePart) const;
    using outlineFigure::Dgm_AddHandleItems;
    std::wstring GetProfileWord() const override { return L"outlinestripe"; }
    // Edges rebuilt for a stroke width (a positive width becomes the stripe width).
    void RecalcEdges(int width);

    static kStrpPtrn DefaultPattern();
    // Kind 7's jitter step when none is stored: three inches in world units of the scale.
    static int32_t ThreeInches(const DgmScale& scale);

private:
    double FractionOf(const SPoint& p) const;
    void DashWalk(const outlineFigure& f, const kStrpPtrn& pattern, double step, double from, double to,
                  TracerPieces& pieces) const;
    // Calls sink(a, b) for each dash [a, b] (world distances along f) of [from, to].
    template <class Sink>
    static void DashRanges(const outlineFigure& f, const kStrpPtrn& pattern, double from, double to, Sink&& sink);
};
