// The editor's SVG form of curb returns: the curve, the street stripes the setback
// points slide along, the pieces of surface loops and the fills of single corners.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "drawing/layer.h"
#include "figures/ol_arc.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/dgm_scale.h"
#include "shapes/style.h"
#include "core/vi_color.h"
#include "shapes/svg_writer.h"
#include "streets/curb_return.h"
#include "streets/street.h"

namespace {

std::wstring CurbSvgPoint(const SPoint& p) { return Scale::FormatPoint(p.x, p.y); }

// n feet in world units of the state's scale (1 world unit per foot without a scale).
double CurbSvgFeet(const ShapePathContext& state, double n)
{
    if (!state.scale)
        return n;
    const int unit = state.scale->worldUnit;
    // n counts in unit 2, so a drawing measured in unit 2 needs no factor and other units are
    // converted through metres. With 100 world units per unit 2, n = 2 gives 200.
    const double k = unit == 2 ? 1.0 : Scale::MetersPerUnit(2) / Scale::MetersPerUnit(unit);
    return RoundHalfTowardZero(double(state.scale->unitsPerUnit) * n * k);
}

// Null when the state has no layer or the layer is not a kLayer; callers then leave out what needs
// neighbours or streets.
kLayer* CurbSvgLayer(const ShapePathContext& state) { return dynamic_cast<kLayer*>(state.layer); }

const wchar_t* CurbSvgSurfaceName(int code)
{
    switch (code) {
    case 20: return L"gravel";
    case 30: return L"dirt";
    default: return L"paved";
    }
}

} // namespace

std::wstring kCrbRet::GetSurfaceName() const
{
    // An empty or non-numeric property parses as 0, which falls into the default case and reads as
    // paved.
    return CurbSvgSurfaceName(int(std::wcstol(GetProperty(kStrt::kSurfaceProperty).c_str(), nullptr, 10)));
}

// Compares the two setbacks with a quarter of the drawn line weight. At weight 8 a difference of 1
// is an arc and a difference of 2 already a bezier. BuildCurvePath decides separately, from
// measured distances.
std::wstring kCrbRet::GetTypeWord() const
{
    const double w = GetStyle().GetDrawnLineWeight();
    return std::fabs(setbackA - setbackB) < w * 0.25 ? L"curbreturn/profile/arc" : L"curbreturn/profile/bezier";
}

// Appends the curve from tangentA to tangentB and names the matching agent. Callers here pass
// empty strings, so the path starts with a move command in both branches.
void kCrbRet::BuildCurvePath(std::wstring& path, std::wstring& agent, const ShapePathContext& state) const
{
    const double w = state.GetEffectiveLineWidth();
    // An arc needs legs of nearly equal length and a centre apart from the apex. With a width of
    // 8, legs of 100 and 101 give an arc, while 100 and 102 give a quadratic curve with the apex
    // as control point.
    if (!(arcCentre == apex) &&
        std::fabs(SPoint::Distance(apex, tangentA) - SPoint::Distance(apex, tangentB)) < w * 0.25) {
        path += path.empty() ? L"M" : L" L";
        path += CurbSvgPoint(tangentA);
        path += olArc(tangentA, tangentB, 1, arcCentre).GetPathData(false);
        agent = L"polyArc";
        return;
    }
    path += L"M" + CurbSvgPoint(tangentA) + L" Q" + CurbSvgPoint(apex) + L" " + CurbSvgPoint(tangentB);
    agent = L"bezierQuadratic";
}

// The joinable form of the curve: the first piece of a loop opens it, later ones are tied on by a
// straight line. Its arc test has to match BuildCurvePath, or the surface edge would leave the
// drawn curve.
void kCrbRet::AppendSurfacePath(std::wstring& path, const ShapePathContext& state) const
{
    path += path.empty() ? L"M" : L" L";
    path += CurbSvgPoint(tangentA);
    const double w = state.GetEffectiveLineWidth();
    if (!(arcCentre == apex) &&
        std::fabs(SPoint::Distance(apex, tangentA) - SPoint::Distance(apex, tangentB)) < w * 0.25)
        path += olArc(tangentA, tangentB, 1, arcCentre).GetPathData(false);
    else
        path += L" Q" + CurbSvgPoint(apex) + L" " + CurbSvgPoint(tangentB);
}

// Sorts the apex offsets of the other curb returns on the same stripe by side of a; an offset
// equal to a goes to after. The lists are in layer order, not sorted by value.
void kCrbRet::CollectNeighbourOffsets(const ShapePathContext& state, uint32_t streetId, uint32_t stripeId, double a,
                                      std::vector<double>& before, std::vector<double>& after) const
{
    kLayer* layer = CurbSvgLayer(state);
    if (!layer)
        return;
    for (kShape* s : layer->GetShapes().Shapes()) {
        auto* other = dynamic_cast<kCrbRet*>(s);
        if (!other || other == this)
            continue;
        double x;
        // One curb return adds at most one offset: when both of its sides match, side A is taken.
        if (other->streetA == streetId && other->borderA == stripeId)
            x = other->crossA;
        else if (other->streetB == streetId && other->borderB == stripeId)
            x = other->crossB;
        else
            continue;
        (x < a ? before : after).push_back(x);
    }
}

// Gives the stretch of the stripe on which the setback point may slide, one foot clear of the apex
// offset a and of neighbouring apexes. With a foot of 100, a = 1000, s = 600 and a neighbour at
// 300, the result is 400 to 900.
std::pair<double, double> kCrbRet::GetPathConstraintRange(const ShapePathContext& state, const kStrt& street,
                                                          const kSCStrp& stripe, double a, double s) const
{
    std::vector<double> before, after;
    CollectNeighbourOffsets(state, uint32_t(street.GetId()), uint32_t(stripe.GetId()), a, before, after);
    const double h = CurbSvgFeet(state, 1);
    double start, end;
    if (a > s) {
        start = 0;
        end = a - h;
        for (double x : before)
            start = std::max(start, x + h);
        // A close neighbour cannot squeeze the stretch below one foot. In the same example a
        // neighbour at 950 would push start to 1050; it is brought back to 800.
        start = std::min(start, end - h);
    } else {
        start = a + h;
        end = stripe.mainOutline.GetLength();
        for (double x : after)
            end = std::min(end, x - h);
        end = std::max(end, start + h);
    }
    return {start, end};
}

void kCrbRet::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    SvgUtil::UniteBounds(extent, GetBounds());
    std::wstring path, agent;
    BuildCurvePath(path, agent, state);
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-agent", L"curbReturn");
    SvgUtil::AddMetaString(markup, L"surfaceType", GetSurfaceName());
    markup.IntoElem();
    markup.ResetMainPos();
    // The same path data goes out twice: the core path carries the selection line style, the
    // visibleCore path does not.
    markup.AddElem(L"path");
    markup.SetAttrib(L"jqv-agent", agent);
    markup.SetAttrib(L"jqv-role", L"core");
    SvgUtil::SetPathData(writer, path);
    markup.SetAttrib(L"fill", L"none");
    SvgUtil::SetSelectionLineStyle(writer);
    markup.SetAttrib(L"fill", L"none");
    markup.AddElem(L"path");
    markup.SetAttrib(L"jqv-agent", agent);
    markup.SetAttrib(L"jqv-role", L"visibleCore");
    SvgUtil::SetPathData(writer, path);
    markup.SetAttrib(L"fill", L"none");
    markup.OutOfElem();
    // Back on the group element here, so the key and the metadata describe the curb return and not
    // its last path.
    SvgUtil::SetMetaInt(markup, L"key", int(GetId()));
    SvgUtil::AddMetaString(markup, L"ptApex", CurbSvgPoint(apex));

    kStrt *sa = nullptr, *sb = nullptr;
    kSCStrp *ba = nullptr, *bb = nullptr;
    kLayer* layer = CurbSvgLayer(state);
    // The stripe list needs both streets and both border stripes. If one is not found the list is
    // left out and the rest is still written.
    if (layer && LookUp(*layer, &sa, &ba, &sb, &bb)) {
        XmlCursor list;
        list.AddElem(L"streetstripes");
        list.SetAttrib(L"type", L"array");
        list.IntoElem();
        const bool debug = writer.IsOptionTrue(L"intersectionDebug");
        auto side = [&](const kStrt& street, const kSCStrp& stripe, const SPoint& setback, double a, double s,
                        double preferred) {
            list.AddElem(L"stripe");
            list.SetAttrib(L"nkeyStreet", int(street.GetId()));
            list.SetAttrib(L"nkeyStripe", int(stripe.GetId()));
            list.SetAttrib(L"sptSetback", CurbSvgPoint(setback));
            list.SetAttrib(L"napexOffset", Scale::FormatNumber(a, 4));
            list.SetAttrib(L"nsetbackOffset", Scale::FormatNumber(s, 4));
            list.SetAttrib(L"nsetbackPref", Scale::FormatNumber(preferred, 4));
            if (debug)
                list.SetAttrib(L"sptStreetAxis", CurbSvgPoint(street.axis.GetNearestPoint(apex)));
            const auto [from, to] = GetPathConstraintRange(state, street, stripe, a, s);
            // An empty or reversed stretch gets no constraint path, though the stripe entry itself
            // stays.
            if (to > from) {
                std::wstring d;
                stripe.mainOutline.Figure().Dgm_AppendPartialPath(d, from, to);
                while (!d.empty() && d.back() == L' ')
                    d.pop_back();
                if (!d.empty())
                    list.SetAttrib(L"spathConstraint", d);
            }
        };
        side(*sa, *ba, tangentA, crossA, tangentPosA, setbackA);
        side(*sb, *bb, tangentB, crossB, tangentPosB, setbackB);
        list.OutOfElem();
        // The list is built as a document of its own and joined to the group's metadata once both
        // sides are in it.
        SvgUtil::AppendToMetadata(markup, list.GetDoc());
    }
    SvgUtil::AddShapeMetadata(writer, this, state);
    // The wider of the width already on the element and the style's weight wins: 12 against a
    // weight of 8 stays 12, 5 becomes 8.
    int w = GetStyle().GetDrawnLineWeight();
    const std::wstring written = markup.GetAttrib(L"stroke-width");
    if (!written.empty()) {
        const long existing = std::wcstol(written.c_str(), nullptr, 10);
        if (existing >= w)
            w = int(std::min<long>(existing, INT32_MAX));
    }
    markup.SetAttrib(L"stroke-width", w);
}

// Closes the curve into a fill that bulges past the apex: from tangentB one cubic runs to the far
// point, a second returns to tangentA.
void kCrbRet::Dgm_ExportCornerFill(const SvgWriter& writer, ShapePathContext& state) const
{
    const SPoint& A = apex;
    const SPoint& B = tangentA;
    const SPoint& C = tangentB;
    const double L = CurbSvgFeet(state, 2);
    SPoint p1 = A, p2 = A;
    // The negative distance steps away from the tangent point, two feet beyond the apex. The far
    // point is the middle of both steps.
    p1.MoveToward(B, -L);
    p2.MoveToward(C, -L);
    // The difference is taken in 64 bits because two 32-bit coordinates can lie further apart than
    // 32 bits hold.
    auto half = [](int32_t from, int32_t to) { return int32_t(from + (int64_t(to) - from) / 2); };
    const SPoint far(half(p1.x, p2.x), half(p1.y, p2.y));
    SPoint m1(half(B.x, A.x), half(B.y, A.y)), m2(half(C.x, A.x), half(C.y, A.y));
    SPoint b2 = B, c2 = C;
    kStrt *sa = nullptr, *sb = nullptr;
    kSCStrp *ba = nullptr, *bb = nullptr;
    if (kLayer* layer = CurbSvgLayer(state); layer && LookUp(*layer, &sa, &ba, &sb, &bb)) {
        b2.MoveToward(sa->axis.GetNearestPoint(B), L);
        c2.MoveToward(sb->axis.GetNearestPoint(C), L);
        // Pulls the middle control point toward the street axis by half the distance between apex
        // and setback offsets, but no more than a lane. Offsets 1000 and 400 with a lane of 250
        // give 250, not 300.
        m1.MoveToward(sa->axis.GetNearestPoint(m1), std::min(std::fabs(crossA - tangentPosA) * 0.5, double(sa->laneWidth)));
        m2.MoveToward(sb->axis.GetNearestPoint(m2), std::min(std::fabs(crossB - tangentPosB) * 0.5, double(sb->laneWidth)));
    }
    std::wstring path, agent;
    BuildCurvePath(path, agent, state);
    path += L" C" + CurbSvgPoint(c2) + L" " + CurbSvgPoint(m2) + L" " + CurbSvgPoint(far) + L" C" + CurbSvgPoint(m1) +
            L" " + CurbSvgPoint(b2) + L" " + CurbSvgPoint(B) + L" Z";
    XmlCursor& markup = writer.Markup();
    const std::wstring key = L"streetsurface" + GetSurfaceName() + (state.layer ? state.GetLayerName() : std::wstring());
    // Remembers where the writer stood, so that the caller's position is restored whether or not
    // the surface group is found.
    markup.SavePos(L"curbreturnstart");
    // Only inside an existing surface group; no position is saved under a new key.
    if (markup.RestorePos(key)) {
        markup.AddElem(L"path");
        markup.SetAttrib(L"d", path);
        markup.SetAttrib(L"jqv-link", int(GetId()));
        markup.SetAttrib(L"jqv-role", L"crFill");
        if (writer.IsOptionTrue(L"intersectionDebug"))
            markup.SetAttrib(L"fill", viColor(0xFF9966, 0).ToSvgColor());
        // Moves the saved position onto the new path, so the next corner with this key is added
        // after it.
        markup.SavePos(key);
    }
    markup.RestorePos(L"curbreturnstart");
}
