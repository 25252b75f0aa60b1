// The editor's SVG form of stripes along outlines: the painted path of every piece,
// the core path, the pattern list and the pattern-boundary handle records.
#include <algorithm>
#include <cmath>
#include <cwctype>
#include <memory>

#include "figures/figure_xml.h"
#include "figures/offset_arc.h"
#include "figures/outline_stripe.h"
#include "figures/poly_offset_arc.h"
#include "figures/tracer.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/dgm_scale.h"
#include "shapes/shape.h"
#include "shapes/spoint.h"
#include "shapes/svg_writer.h"

namespace {

// No row of circles or irregular steps is longer than this.
constexpr double kStripeSvgMaxSteps = 100000;

void StripeSvgTrimRight(std::wstring& text)
{
    while (!text.empty() && std::iswspace(text.back()))
        text.pop_back();
}

// Trimming the right end first means an all-blank text is already empty when the left scan starts,
// so that scan stops at once.
void StripeSvgTrim(std::wstring& text)
{
    StripeSvgTrimRight(text);
    size_t b = 0;
    while (b < text.size() && std::iswspace(text[b]))
        ++b;
    text.erase(0, b);
}

// Only the role is lowered before comparing, so the word must stay in lower case here. The size
// test comes first because the loop indexes role by the word's length.
bool StripeSvgIsVisibleCore(std::wstring_view role)
{
    constexpr std::wstring_view word = L"visiblecore";
    if (role.size() != word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (wchar_t(std::towlower(wint_t(role[i]))) != word[i])
            return false;
    return true;
}

std::wstring StripeSvgPoint(const SPoint& p) { return Scale::FormatPoint(p.x, p.y); }

// A fraction of the figure carried over to an edge: the figure's point at L x t, its
// nearest point on the edge, that point's share of the edge's length.
double StripeSvgEdgeFraction(const outlineFigure& figure, const outlineFigure& edge, double t)
{
    const double l = edge.GetLength();
    // The negated test also catches a NaN length, which a plain comparison with zero would let
    // through to the division.
    if (!(l > 0))
        return 0.0;
    // The fraction can't be reused as it stands, because bends change the edge's length only where
    // they occur. Take a straight of 100 followed by a quarter turn of radius 100: the straight
    // ends at 100/257, about 0.39. On an edge 10 inside the turn it ends at 100/241, about 0.41.
    const SPoint p = figure.GetPointAtDistance(figure.GetLength() * t);
    return edge.GetDistanceAlong(edge.GetNearestPoint(p)) / l;
}

} // namespace

void olStrp::RecalcEdges(int width)
{
    // The clamp keeps a large width from wrapping in the 16-bit field: 40000 is stored as 32767.
    // Zero or a negative width keeps the current EdgeWidth and still rebuilds the edges.
    if (width > 0)
        EdgeWidth = int16_t(std::min(width, 32767));
    RecalcEdges();
}

void olStrp::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const
{
    // The patterns and their pieces are caches the writing may fill.
    olStrp& self = const_cast<olStrp&>(*this);
    // This must come before the draw patterns are built, so that there is a pattern to build from.
    // The default stays in the stripe after the export.
    if (Patterns.items.empty())
        self.Patterns.items.push_back(std::make_unique<kStrpPtrn>(DefaultPattern()));
    // Pieces already present are used as they stand, so a change to Patterns shows in the path
    // only once the pieces have been cleared or rebuilt.
    if (DrawPatterns.items.empty())
        self.BuildDrawPatterns();
    std::wstring text;
    Dgm_AppendPatternPath(text, state);
    StripeSvgTrim(text);
    XmlCursor& markup = writer.Markup();
    if (!text.empty()) {
        markup.AddElem(L"path");
        if (!role.empty())
            markup.SetAttrib(L"jqv-role", role);
        markup.SetAttrib(L"fill", L"none");
        SvgUtil::SetPathData(writer, text);
        return;
    }
    // When no piece paints anything, the visible core still gets the whole outline, with zero
    // stroke width and opacity, so its element exists without showing. Other roles get no element.
    if (!StripeSvgIsVisibleCore(role))
        return;
    Figure().Dgm_AppendPath(text);
    StripeSvgTrim(text);
    if (text.empty())
        return;
    markup.AddElem(L"path");
    markup.SetAttrib(L"jqv-role", role);
    markup.SetAttrib(L"fill", L"none");
    markup.SetAttrib(L"stroke-width", L"0");
    markup.SetAttrib(L"stroke-opacity", L"0");
    SvgUtil::SetPathData(writer, text);
}

void olStrp::Dgm_ExportCore(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const
{
    // A free stripe pushes itself once more while it writes: a shift then writes its group.
    const size_t n = state.shapes.size();
    // The entry before the last is compared, since the last one is the repeated push. If the base
    // is not an offset arc, control falls through to the ordinary path below.
    if (n >= 2 && state.shapes[n - 2] && state.shapes[n - 2]->GetTypeWord() == L"freestripe")
        if (auto* shift = dynamic_cast<const olOffsetArc*>(&Figure())) {
            shift->Dgm_ExportGroup(writer, state, role);
            return;
        }
    std::wstring d;
    Figure().Dgm_AppendPath(d);
    StripeSvgTrimRight(d);
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"path");
    if (!role.empty())
        markup.SetAttrib(L"jqv-role", role);
    markup.SetAttrib(L"jqv-agent", L"polyArc");
    markup.SetAttrib(L"d", d);
    markup.SetAttrib(L"fill", L"none");
}

void olStrp::Dgm_AppendPatternPath(std::wstring& text, const ShapePathContext& state) const
{
    const auto& D = DrawPatterns.items;
    // A lone plain piece on a one-segment chain takes the segment's own path data instead of a
    // partial path cut from 0 to the full length.
    if (D.size() == 1 && D[0]->kind == 1)
        if (auto* chain = dynamic_cast<const olPolyOffsetArc*>(&Figure());
            chain && chain->OutlinePath.Segments.size() == 1) {
            text += chain->OutlinePath.Segments[0]->GetPathData(true);
            return;
        }
    const double shortest = 2.0 * EdgeWidth;
    // A single piece covers the whole length, whatever its stored position.
    if (D.size() == 1) {
        Dgm_AppendPiecePath(text, *D[0], state, 0.0, 1.0, shortest);
        return;
    }
    for (size_t i = 0; i < D.size(); ++i) {
        // Each piece ends where the next begins, and the last ends at 1. Positions 0, 0.25 and 0.6
        // give 0 to 0.25, 0.25 to 0.6 and 0.6 to 1. Empty or reversed stretches are dropped by the
        // test below.
        const double from = D[i]->position, to = i + 1 < D.size() ? D[i + 1]->position : 1.0;
        if (from < to)
            Dgm_AppendPiecePath(text, *D[i], state, from, to, shortest);
    }
}

void olStrp::Dgm_AppendPiecePath(std::wstring& text, const kStrpPtrn& piece, const ShapePathContext& state,
                                 double a, double b, double shortest) const
{
    if (!std::isfinite(a) || !std::isfinite(b))
        return;
    const outlineFigure& F = Figure();
    const double L = F.GetLength();
    const bool edges = LeftEdge && RightEdge;
    const bool isDouble = kStrpPtrn::IsDouble(piece.kind);
    // The double kinds dereference both edges further down, so without them nothing may be drawn.
    if (isDouble && !edges)
        return;
    // Fractions of the figure carried over to each edge.
    double a1 = a, b1 = b, a2 = a, b2 = b;
    if (isDouble) {
        b1 = StripeSvgEdgeFraction(F, *LeftEdge, b);
        b2 = StripeSvgEdgeFraction(F, *RightEdge, b);
        // A start of 0 stays exactly 0, so each edge begins at its own first point and not at a
        // projected one.
        if (a != 0) {
            a1 = StripeSvgEdgeFraction(F, *LeftEdge, a);
            a2 = StripeSvgEdgeFraction(F, *RightEdge, a);
        }
    }
    // Both helpers take distances along the outline they are given, not fractions, so each caller
    // multiplies by that outline's own length.
    auto solid = [&](const outlineFigure& f, double from, double to) { f.Dgm_AppendPartialPath(text, from, to); };
    auto dashes = [&](const outlineFigure& f, double from, double to) {
        WalkStripeDashes(piece, from, to, shortest,
                         [&](double s, double e) { f.Dgm_AppendPartialPath(text, s, e); });
    };
    switch (piece.kind) {
    case 1: solid(F, L * a, L * b); break;
    case 2: dashes(F, L * a, L * b); break;
    case 3: {
        // Each edge uses its own length and fractions: with l1 = 200, a1 = 0.25 and b1 = 0.75 the
        // left edge is drawn from 50 to 150.
        const double l1 = LeftEdge->GetLength(), l2 = RightEdge->GetLength();
        solid(*LeftEdge, l1 * a1, l1 * b1);
        solid(*RightEdge, l2 * a2, l2 * b2);
        break;
    }
    case 4: {
        const double l1 = LeftEdge->GetLength(), l2 = RightEdge->GetLength();
        dashes(*LeftEdge, l1 * a1, l1 * b1);
        solid(*RightEdge, l2 * a2, l2 * b2);
        break;
    }
    case 5: {
        const double l1 = LeftEdge->GetLength(), l2 = RightEdge->GetLength();
        solid(*LeftEdge, l1 * a1, l1 * b1);
        dashes(*RightEdge, l2 * a2, l2 * b2);
        break;
    }
    case 6: {
        const double s = piece.gap == 0 ? 100.0 : piece.gap;
        // A spacing that would not advance draws the plain run.
        if (!(s > 0) || !std::isfinite(s) || (L * b - L * a) / s > kStripeSvgMaxSteps) {
            solid(F, L * a, L * b);
            break;
        }
        // innerGap serves as the circle's diameter, halved in whole numbers: 25 gives a radius of
        // 12.
        const int r = int(piece.innerGap) / 2;
        const std::wstring rr = L" a" + Scale::FormatPoint(r, r) + L" 0 1 1 ";
        // Centres start at the beginning of the stretch and stop short of its end: a run from 0 to
        // 250 with spacing 100 has circles at 0, 100 and 200.
        for (double c = L * a; c < L * b; c += s) {
            const SPoint p = F.GetPointAtDistance(c);
            // Each circle starts at its leftmost point and is closed by two half arcs, since a
            // single arc can't end where it began. Centre x 500 and radius 12 start at 488, go 24
            // right, then 24 back.
            text += L"M" + Scale::FormatPoint(int32_t(int64_t(p.x) - r), p.y) + rr + Scale::FormatPoint(2 * r, 0) + rr +
                    Scale::FormatPoint(-2 * r, 0) + L" ";
        }
        break;
    }
    case 7: {
        if (!F.IsStraight()) {
            solid(F, L * a, L * b);
            break;
        }
        // 1.5 times the scale ratio (read as a 16-bit number) in feet.
        double step = 0;
        if (state.scale && std::isfinite(state.scale->ratio)) {
            const int unit = state.scale->worldUnit;
            const double k = unit == 2 ? 1.0 : Scale::MetersPerUnit(2) / Scale::MetersPerUnit(unit);
            // Clamping comes before the cast because converting an out-of-range double is
            // undefined. The cast drops the fraction: with unit 2, a ratio of 20.7 becomes 20 and
            // the step 30, while a ratio below 1 gives step 0 and so the plain run.
            const auto ratio = int16_t(std::clamp(state.scale->ratio, -32768.0, 32767.0));
            step = RoundHalfTowardZero(double(ratio) * k * 1.5);
        }
        if (!(step > 0) || (L * b - L * a) / step > kStripeSvgMaxSteps) {
            solid(F, L * a, L * b);
            break;
        }
        // The fixed seed restarts the same sequence for each piece, so exporting an unchanged
        // stripe repeats the same wobble.
        TraceRandom::Generator wobble(1);
        const double w = state.GetEffectiveLineWidth();
        text += L"M" + StripeSvgPoint(F.GetPointAtDistance(L * a));
        // Only the inner points are displaced. The first and last stay on the axis, so the piece
        // meets its neighbours there.
        for (double c = L * a + step; c < L * b; c += step) {
            // A draw of 0 maps to minus half the line width and 32767 to plus half: for w = 30,
            // from -15 to 15.
            const double offset = w * 0.5 * (2.0 * wobble.Next() - 32767) / 32767;
            text += L"L" + StripeSvgPoint(F.OffsetPerpendicular(F.GetPointAtDistance(c), offset));
        }
        text += L"L" + StripeSvgPoint(F.GetPointAtDistance(L * b));
        break;
    }
    case 8: {
        // The edge offset is measured between the two start points, not read from EdgeWidth. The
        // stretch is passed as distances along the axis, and the callback receives ranges on an
        // edge.
        const double g = RoundHalfTowardZero(SPoint::Distance(F.GetStartPoint(), LeftEdge->GetStartPoint()));
        WriteSvgDoubleDashes(F, *LeftEdge, *RightEdge, g, L * a, L * b, piece, shortest,
                             [&](const outlineFigure& edge, double s, double e) { solid(edge, s, e); });
        break;
    }
    default: break;  // invisible and unknown kinds paint nothing
    }
}

void olStrp::Dgm_AddPatternList(XmlCursor& markup) const
{
    markup.AddElem(L"patterns");
    markup.SetAttrib(L"type", L"array");
    markup.IntoElem();
    // The list comes from Patterns, not from the draw patterns that the painted path uses.
    for (const auto& p : Patterns.items)
        if (p)
            p->Dgm_ExportSvgItem(markup);
    markup.OutOfElem();
}

void olStrp::Dgm_AddHandleItems(XmlCursor& markup, int stripeId, std::wstring_view stripePart) const
{
    const auto& P = Patterns.items;
    const outlineFigure& F = Figure();
    const double L = F.GetLength();
    std::wstring constraint;
    // Boundary i lies between patterns i - 1 and i, so the loop starts at 1 and nindex names the
    // pattern that begins there. Both neighbours must be mergeable.
    for (size_t i = 1; i < P.size(); ++i) {
        if (!P[i - 1]->mergeable || !P[i]->mergeable)
            continue;
        const double d = L * P[i]->position;
        if (!std::isfinite(d))
            continue;
        // The outline's path is the same for each handle, so it is built at the first one that
        // needs it and then reused.
        if (constraint.empty()) {
            F.Dgm_AppendPath(constraint);
            StripeSvgTrimRight(constraint);
        }
        double a = 0;
        // Offset 0 puts the handle on the axis itself. The call also fills in the angle from which
        // ntangent is derived.
        const SPoint q = F.GetPointAtDistanceAndOffset(d, 0, &a);
        markup.AddElem(L"item");
        markup.SetAttrib(L"nidStripe", stripeId);
        markup.SetAttrib(L"sstripePart", stripePart);
        markup.SetAttrib(L"nidHandle", 12);
        markup.SetAttrib(L"nindex", int(i));
        markup.SetAttrib(L"sptRef", StripeSvgPoint(q));
        markup.SetAttrib(L"sptHandle", StripeSvgPoint(q));
        markup.SetAttrib(L"ntangent", StripeHandleTangent(a));
        markup.SetAttrib(L"spathConstraint", constraint);
    }
}
