// The editor's SVG form of lane shifts: the offset-arc group, the shift values of a
// chain's ends and the handle records of shifts and chain ends.
#include <cmath>
#include <memory>

#include "figures/offset_arc.h"
#include "figures/poly_offset_arc.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/spoint.h"
#include "shapes/svg_writer.h"

int StripeHandleTangent(double radians)
{
    // The angle is measured counter-clockwise, so a base running along positive x gives 0 and one
    // turned a quarter to its left gives 90.
    double a = NormalizeAngle(radians, 3);
    // The divisor is one degree in radians. An angle of 359.7 degrees rounds up to 360, which the
    // test below turns into 0, so a normalized angle gives a result from 0 to 359.
    int degrees = Scale::RoundHalfDown(a / 0.017453293);
    if (degrees == 360)
        degrees = 0;
    return degrees;
}

namespace {

std::wstring OffsetArcSvgPoint(const SPoint& p) { return Scale::FormatPoint(p.x, p.y); }

void OffsetArcSvgTrim(std::wstring& text)
{
    // Path pieces end with a separating blank so that they can be joined; only the end of the text
    // is cut, and the blanks between commands stay.
    while (!text.empty() && (text.back() == L' ' || text.back() == L'\t'))
        text.pop_back();
}

// The straight piece from a to b as path data ("M a L b ").
std::wstring OffsetArcSvgLinePath(const SPoint& a, const SPoint& b)
{
    std::wstring text;
    olLn(a, b).Dgm_AppendPath(text);
    OffsetArcSvgTrim(text);
    return text;
}

// The base's distance along to the drawn path's point p, as a fraction of its length.
double OffsetArcSvgBaseFraction(const olOffsetArc& arc, const SPoint& p)
{
    // The drawn path lies beside the base, so p is first brought onto the base, because
    // GetDistanceAlong measures a point that is on the segment. A base without length gives 0
    // instead of a division by zero.
    const double L = arc.BaseArc.GetLength();
    if (!(L > 0))
        return 0.0;
    return arc.BaseArc.GetDistanceAlong(arc.BaseArc.GetNearestPoint(p)) / L;
}

// Handle 7 or 8 of a chain with lane shifts.
void OffsetArcSvgEndItem(XmlCursor& markup, const olPolyOffsetArc& chain, int stripeId, double h, bool atStart)
{
    // Both ends are read through front() and back(), so the chain's base must have at least one
    // segment; Dgm_AddHandleItems checks this before calling. The drawn segments may be empty and
    // are tested separately below.
    const olArcArray& base = chain.BasePath.Segments;
    const olArcArray& drawn = chain.OutlinePath.Segments;
    const olArc& seg = atStart ? *base.front() : *base.back();
    const double at = atStart ? 0.0 : seg.GetLength();
    const SPoint axis = atStart ? seg.PtStart : seg.PtStop;
    const SPoint handle = atStart ? chain.OutlinePath.GetStartPoint() : chain.OutlinePath.GetEndPoint();
    markup.AddElem(L"item");
    markup.SetAttrib(L"nidStripe", stripeId);
    markup.SetAttrib(L"nidHandle", atStart ? 7 : 8);
    markup.SetAttrib(L"sptAxisRef", OffsetArcSvgPoint(axis));
    markup.SetAttrib(L"sptRef", OffsetArcSvgPoint(handle));
    markup.SetAttrib(L"sptHandle", OffsetArcSvgPoint(handle));
    double direction = 0;
    seg.GetPointAtDistanceAndOffset(at, 0, &direction);
    // The end handle moves across the base, so its tangent is the base direction plus a quarter
    // turn: a base heading at 0 degrees gives 90. The constraint line that follows runs the same
    // way, from h on the left to h on the right.
    markup.SetAttrib(L"ntangent", StripeHandleTangent(direction + 1.5707963267948966));
    markup.SetAttrib(L"spathConstraint",
                     OffsetArcSvgLinePath(seg.OffsetPerpendicular(axis, h), seg.OffsetPerpendicular(axis, -h)));
    // The shift governing this end: a one-segment chain has only the start shift.
    const olOffsetArc* shift = atStart || base.size() == 1 ? chain.StartOffset.get() : chain.StopOffset.get();
    std::wstring reshaped;
    // With no shift at this end, the shape shown is the half of the base segment next to it:
    // trimming (0, half) keeps the first half, (half, 0) the last. The trimmed copy is owned here
    // and may be null, which leaves the text empty and the attribute out.
    if (!shift) {
        const double half = seg.GetLength() / 2;
        std::unique_ptr<outlineFigure> piece(atStart ? seg.GetTrimmedCopy(0, half) : seg.GetTrimmedCopy(half, 0));
        if (piece)
            piece->Dgm_AppendPath(reshaped);
    } else if (!drawn.empty()) {
        reshaped = (atStart ? drawn.front() : drawn.back())->GetPathData(true);
    }
    OffsetArcSvgTrim(reshaped);
    if (!reshaped.empty())
        markup.SetAttrib(L"spathHandle", reshaped);
}

} // namespace

void olOffsetArc::Dgm_ExportGroup(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const
{
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    if (!role.empty())
        markup.SetAttrib(L"jqv-role", role);
    markup.SetAttrib(L"jqv-agent", L"offsetArc");
    SvgUtil::SetMetaInt(markup, L"version", 1);
    // The numbers are written with two decimals here, while Dgm_AddTransitionAttributes writes the
    // same values with four, so the two forms can differ in the last digits.
    SvgUtil::AddMetadataElement(markup, L"ntransitionLengthFactor", Scale::FormatNumber(CurveRatio, 2));
    SvgUtil::AddMetadataElement(markup, L"nstopOffset", Scale::FormatNumber(HalfOffset, 2));
    SvgUtil::AddMetadataElement(markup, L"ntransitionPercentFromStart", Scale::FormatNumber(InflectionRatio, 2));
    SvgUtil::AddMetadataElement(markup, L"ntransitionRadius", Scale::FormatNumber(TransitionRadius, 2));
    SvgUtil::AddMetaString(markup, L"transitionMidPoint", OffsetArcSvgPoint(PtInflection));
    // The base and the drawn path become children of the group. The matching OutOfElem brings the
    // cursor back to the group's own level, so that what the caller adds next does not land inside
    // it.
    markup.IntoElem();
    BaseArc.Dgm_ExportSvg(writer, state, L"axis");
    OutlinePath.Dgm_ExportSvg(writer, state, L"drawPath");
    markup.OutOfElem();
}

void olOffsetArc::Dgm_AddHandleItem(XmlCursor& markup, int stripeId, int index) const
{
    markup.AddElem(L"item");
    markup.SetAttrib(L"nidStripe", stripeId);
    markup.SetAttrib(L"nidHandle", 9);
    markup.SetAttrib(L"nindex", index);
    markup.SetAttrib(L"sptRef", OffsetArcSvgPoint(PtInflection));
    markup.SetAttrib(L"sptHandle", OffsetArcSvgPoint(PtInflection));
    // Unlike handles 7 and 8, the centre slides along the base, so its tangent is the base
    // direction without the quarter turn and its constraint is the base path itself.
    markup.SetAttrib(L"ntangent", StripeHandleTangent(InflectionAngle));
    std::wstring constraint;
    BaseArc.Dgm_AppendPath(constraint);
    OffsetArcSvgTrim(constraint);
    markup.SetAttrib(L"spathConstraint", constraint);
    // The two transition arcs; without a transition both sit on the shift's centre.
    std::wstring reshaped;
    const olArcArray& drawn = OutlinePath.Segments;
    // Indices 1 and 2 are the arcs only in the four-segment outline, where one segment leads in
    // and one leads out. The other case writes two zero-length lines, so the text still holds two
    // subpaths.
    if (drawn.size() == 4) {
        reshaped = drawn[1]->GetPathData(true) + drawn[2]->GetPathData(true);
    } else {
        const std::wstring dot = L"M" + OffsetArcSvgPoint(PtInflection) + L" L" + OffsetArcSvgPoint(PtInflection) + L" ";
        reshaped = dot + dot;
    }
    OffsetArcSvgTrim(reshaped);
    markup.SetAttrib(L"spathHandle", reshaped);
}

void olOffsetArc::Dgm_AddTransitionAttributes(XmlCursor& markup, std::wstring_view suffix) const
{
    const std::wstring x(suffix);
    SvgUtil::SetMetaNumber(markup, L"stopOffset" + x, HalfOffset, 4);
    SvgUtil::SetMetaNumber(markup, L"trLen" + x, CurveRatio, 4);
    SvgUtil::SetMetaNumber(markup, L"trPct" + x, InflectionRatio, 4);
    const olArcArray& drawn = OutlinePath.Segments;
    // The three attributes above are written even without an outline; the curve offsets need its
    // first or last segment.
    if (drawn.empty())
        return;
    // These are the distances from the shift's centre to where the curves begin and end, as
    // fractions of the base length. With a centre at 0.5 and a first segment ending beside 0.3 of
    // the base, the start value is 0.2; a last segment starting beside 0.7 gives 0.2 for the stop.
    if (suffix == L"Start")
        SvgUtil::SetMetaNumber(markup, L"trCurveStartOffset",
                               InflectionRatio - OffsetArcSvgBaseFraction(*this, drawn.front()->PtStop), 4);
    else if (suffix == L"Stop")
        SvgUtil::SetMetaNumber(markup, L"trCurveStopOffset",
                               OffsetArcSvgBaseFraction(*this, drawn.back()->PtStart) - InflectionRatio, 4);
}

void olPolyOffsetArc::Dgm_AddOffsetMetadata(XmlCursor& markup) const
{
    if (StartOffset) {
        SvgUtil::SetMetaNumber(markup, L"arcOffsetStart", StartOffsetDist, 4);
        StartOffset->Dgm_AddTransitionAttributes(markup, L"Start");
    }
    if (StopOffset) {
        SvgUtil::SetMetaNumber(markup, L"arcOffsetStop", StopOffsetDist, 4);
        StopOffset->Dgm_AddTransitionAttributes(markup, L"Stop");
    }
}

void olPolyOffsetArc::Dgm_AddHandleItems(XmlCursor& markup, int stripeId, double halfWidth) const
{
    if (BasePath.Segments.empty() || !std::isfinite(halfWidth))
        return;
    OffsetArcSvgEndItem(markup, *this, stripeId, halfWidth, true);
    OffsetArcSvgEndItem(markup, *this, stripeId, halfWidth, false);
}

void olPolyOffsetArc::Dgm_AddSubHandleItems(XmlCursor& markup, int stripeId) const
{
    // Both records carry handle number 9, so the index tells the shifts apart: 1 at the start, 2
    // at the stop.
    if (StartOffset)
        StartOffset->Dgm_AddHandleItem(markup, stripeId, 1);
    if (StopOffset)
        StopOffset->Dgm_AddHandleItem(markup, stripeId, 2);
}
