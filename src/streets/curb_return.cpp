/*
 * Models, draws and edits the curve that joins two street borders at a corner. Sides A and B each
 * keep a street and border id, the crossing and tangent positions along that border, and a
 * setback; the apex and the two tangent points give the shape. PrepareCurve chooses between an arc
 * and a quadratic curve and fills the tracer, whose points then serve drawing, hit testing and
 * distance. Changes to the geometry must therefore reset or shift the tracer. Setback commands and
 * finished handle drags end by queueing a street recalculation.
 */
#include "streets/curb_return.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/vi_color.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/intersect.h"
#include "figures/ol_arc.h"
#include "platform/archive/archive.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"
#include "streets/street.h"
#include "streets/street_layer.h"

// MFC creates the object through the default constructor when reading an archive, and Serialize
// then fills it.
IMPLEMENT_SERIAL(kCrbRet, kShape, 1)

namespace {

// Turns NaN and infinity into 0, so that a damaged stored number or a failed distance calculation
// does not spread through later comparisons and sums.
double CurbFinite(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

} // namespace

kCrbRet::kCrbRet() = default;

double kCrbRet::LineWeight() const
{
    return GetStyle().GetDrawnLineWeight();
}

// With a line weight of 8 the limit is 2, so setbacks of 100 and 101 give the arc key and 100 and
// 102 the bezier key. This compares the setbacks, whereas isArc compares distances to the centre,
// so the two answers can differ.
std::wstring kCrbRet::GetTypeKey() const
{
    return std::fabs(setbackA - setbackB) < 0.25 * LineWeight() ? L"curbreturn/profile/arc"
                                                                 : L"curbreturn/profile/bezier";
}

// Reading must follow the order of writing exactly: the byte, the base, the body, then the four
// ids.
void kCrbRet::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    kShape::Serialize(ar);
    SerializeBody(ar);
    if (ar.IsStoring()) {
        ar << streetA << borderA << streetB << borderB;
        return;
    }
    ar >> streetA >> borderA >> streetB >> borderB;
    // Must wait until the ids are read, because a swap of sides moves them too. Done earlier, it
    // would pair the swapped geometry with the wrong streets.
    NormalizeOrientation();
}

void kCrbRet::SerializeBody(CArchive& ar)
{
    if (ar.IsStoring()) {
        apex.Store(ar);
        tangentA.Store(ar);
        tangentB.Store(ar);
        ar << crossA << crossB << tangentPosA << tangentPosB << setbackA << setbackB;
        return;
    }
    apex.Load(ar);
    tangentA.Load(ar);
    tangentB.Load(ar);
    ar >> crossA >> crossB >> tangentPosA >> tangentPosB >> setbackA >> setbackB;
    for (double* v : {&crossA, &crossB, &tangentPosA, &tangentPosB, &setbackA, &setbackB})
        *v = CurbFinite(*v);
    // The arc centre is not stored. Setting it to the apex marks it as unknown, so the corner is
    // drawn as a quadratic curve until ComputeArcCentre finds a centre.
    isArc = 0;
    arcCentre = apex;
    tracer.Reset();
    ReleaseTransient();
}

// A new field that belongs to one side must be swapped here as well. The apex and arc centre
// belong to both sides and stay.
void kCrbRet::SwapSides()
{
    std::swap(tangentA, tangentB);
    std::swap(crossA, crossB);
    std::swap(tangentPosA, tangentPosB);
    std::swap(setbackA, setbackB);
    std::swap(streetA, streetB);
    std::swap(borderA, borderB);
}

// Orders the sides so that the apex lies to the left of the line from A to B, with y pointing up.
// For A (0,0), B (10,0) and apex (5,5), l is 50 and r is 0, so nothing changes; with A and B
// exchanged l is -50 and the sides swap. Three points in one line also swap.
void kCrbRet::NormalizeOrientation()
{
    const double l = (double(apex.y) - tangentA.y) * (double(tangentB.x) - tangentA.x);
    const double r = (double(apex.x) - tangentA.x) * (double(tangentB.y) - tangentA.y);
    if (!(l > r))
        SwapSides();
}

// Finds the centre as the crossing of the perpendiculars to the two borders at their tangent
// points. It needs the borders themselves, so callers without them go through RefreshArcCentre.
void kCrbRet::ComputeArcCentre(const kSCStrp& a, const kSCStrp& b)
{
    const double d = std::max(SPoint::Distance(tangentA, tangentB), 100000.0);
    auto normal = [d](const olStrp& s, const SPoint& t) {
        SPoint n1 = s.OffsetPerpendicular(t, d);
        SPoint n2 = t;
        if (!(n1 == n2)) {
            // Both ends are pushed outward along the perpendicular, so the segment runs through
            // the tangent point to both sides and the centre may lie on either. Copies are needed
            // because n1 has already moved when n2 uses its old place.
            const SPoint a0 = n1, b0 = n2;
            n1.MoveToward(b0, -d);
            n2.MoveToward(a0, -d);
        }
        return olLn(n1, n2);
    };
    const olLn l1 = normal(a.mainOutline, tangentA);
    const olLn l2 = normal(b.mainOutline, tangentB);
    kSingleIntersectColl c;
    IntersectSegments(l1.PtStart, l1.PtStop, l2.PtStart, l2.PtStop, c, 0);
    // Perpendiculars that do not meet, as with parallel borders, leave the centre at the apex,
    // which rules out an arc. Otherwise both tangent points must be about equally far from the
    // centre.
    arcCentre = c.found ? c.point : apex;
    isArc = (!(arcCentre == apex) &&
             std::fabs(SPoint::Distance(arcCentre, tangentA) - SPoint::Distance(arcCentre, tangentB)) <
                 0.25 * LineWeight())
                ? 1
                : 0;
}

// The border is searched among the components of its street, not in the layer. A missing street
// therefore gives a null border too.
bool kCrbRet::LookUp(kLayer& layer, kStrt** sa, kSCStrp** ba, kStrt** sb, kSCStrp** bb) const
{
    auto find = [&](uint32_t sid, uint32_t bid, kStrt** so, kSCStrp** bo) {
        *so = dynamic_cast<kStrt*>(layer.FindShape(int32_t(sid)));
        *bo = nullptr;
        if (*so) {
            kShape* s = nullptr;
            if ((*so)->components.Lookup(int32_t(bid), s))
                *bo = dynamic_cast<kSCStrp*>(s);
        }
        return *so && *bo;
    };
    // Both sides are searched before the results are combined, so all four pointers are written
    // even on failure. InheritStreetStyle relies on that; a short-circuit here would leave side
    // B's pointers unset.
    const bool a = find(streetA, borderA, sa, ba);
    const bool b = find(streetB, borderB, sb, bb);
    return a && b;
}

// If a street or border cannot be found, the previous centre is kept.
void kCrbRet::RefreshArcCentre(kLayer& layer)
{
    kStrt *sa, *sb;
    kSCStrp *ba, *bb;
    if (LookUp(layer, &sa, &ba, &sb, &bb))
        ComputeArcCentre(*ba, *bb);
}

bool kCrbRet::CoversBorderPosition(const kBorderManager& b, double x) const
{
    // The tangent position may lie before or after the crossing, so the bounds are sorted first.
    // With a crossing at 100 and a tangent at 60, positions 60 to 100 count, ends included.
    auto between = [x](double u, double v) { return x >= std::min(u, v) && x <= std::max(u, v); };
    if (b.Is(streetA, borderA))
        return between(crossA, tangentPosA);
    if (b.Is(streetB, borderB))
        return between(crossB, tangentPosB);
    return false;
}

bool kCrbRet::IsOrphaned(kLayer& layer) const
{
    if (!layer.FindShape(int32_t(streetA)) || !layer.FindShape(int32_t(streetB)))
        return true;
    kStrt *sa, *sb;
    kSCStrp *ba, *bb;
    return !LookUp(layer, &sa, &ba, &sb, &bb);
}

// Gives two returns on one border a common tangent position between their crossings; c and d pick
// the side, 0 for A and 1 for B. With crossings at 100 and 200, half the gap is 50: a setback of
// 30 here gives 130, otherwise one of 30 on the other return gives 170, and if neither is below 50
// they meet at 150. The setbacks themselves are not changed.
void kCrbRet::ShareTangentPoint(kLayer& layer, kCrbRet& s, int c, int d)
{
    const double e = c == 0 ? crossA : crossB;
    const double f = d == 0 ? s.crossA : s.crossB;
    const double g = c == 0 ? setbackA : setbackB;
    const double h = std::fabs(e - f) / 2;
    double l;
    if (g < h) {
        l = f > e ? e + g : e - g;
    } else {
        const double m = d == 0 ? s.setbackA : s.setbackB;
        if (m < h)
            l = f > e ? f - m : f + m;
        else
            l = (e + f) / 2;
    }
    (c == 0 ? tangentPosA : tangentPosB) = l;
    (d == 0 ? s.tangentPosA : s.tangentPosB) = l;
    kStrt *sa, *sb;
    kSCStrp *ba, *bb;
    // Both returns lie on the same border here, so one lookup serves both tangent points. If it
    // fails, the points stay where they were.
    if (LookUp(layer, &sa, &ba, &sb, &bb)) {
        const SPoint p = (c == 0 ? ba : bb)->mainOutline.GetPointAtDistance(l);
        (c == 0 ? tangentA : tangentB) = p;
        (d == 0 ? s.tangentA : s.tangentB) = p;
    }
}

void kCrbRet::ResolveOverlap(kLayer& layer, kCrbRet& s)
{
    // Tells whether the tangents have passed each other, seen from the order of the crossings.
    // With crossings at 100 and 200, tangents at 160 and 140 overlap, while 140 and 160 do not.
    // Tangents that just touch are no overlap.
    auto overlap = [](double rc, double rt, double sc, double st) {
        return (sc > rc && rt > st) || (sc <= rc && st > rt);
    };
    if (s.streetA == streetA && s.borderA == borderA) {
        if (overlap(crossA, tangentPosA, s.crossA, s.tangentPosA))
            ShareTangentPoint(layer, s, 0, 0);
    } else if (streetA != s.streetA && s.streetB == streetA && s.borderB == borderA) {
        if (overlap(crossA, tangentPosA, s.crossB, s.tangentPosB))
            ShareTangentPoint(layer, s, 0, 1);
    }
    // Side B is tested independently of side A, so one call can settle both ends.
    if (streetB == s.streetA) {
        if (s.borderA == borderB && overlap(crossB, tangentPosB, s.crossA, s.tangentPosA))
            ShareTangentPoint(layer, s, 1, 0);
    } else if (s.streetB == streetB && s.borderB == borderB) {
        if (overlap(crossB, tangentPosB, s.crossB, s.tangentPosB))
            ShareTangentPoint(layer, s, 1, 1);
    }
}

void kCrbRet::AddBreaksToBorders(const std::vector<kBorderManager*>& borders) const
{
    int matched = 0;
    // A return has two sides, so the search stops after two matching borders. A match counts even
    // when its tangent position gives no break.
    for (kBorderManager* b : borders) {
        if (matched >= 2)
            break;
        const double L = b->border->mainOutline.GetLength();
        if (b->Is(streetA, borderA)) {
            ++matched;
            // A break at 0 or at the full length would split nothing off, and a tangent position
            // can also lie beyond the border's end.
            if (tangentPosA > 0 && tangentPosA < L)
                b->AddBreak(tangentPosA);
        } else if (b->Is(streetB, borderB)) {
            ++matched;
            if (tangentPosB > 0 && tangentPosB < L)
                b->AddBreak(tangentPosB);
        }
    }
}

void kCrbRet::InheritStreetStyle(kLayer& layer)
{
    kStrt *sa, *sb;
    kSCStrp *ba, *bb;
    // The result can be ignored because LookUp sets whatever it cannot find to null, and the
    // pointers are tested one by one below.
    LookUp(layer, &sa, &ba, &sb, &bb);
    if (!sa)
        return;
    if (ba) {
        // The first style with bit 1 set wins, in the order border, street A; the layer's style is
        // the fallback.
        if (ba->GetStyle().IncludeBits & 1)
            GetStyle().InheritFrom(ba->GetStyle());
        else if (sa->GetStyle().IncludeBits & 1)
            GetStyle().InheritFrom(sa->GetStyle());
        else
            GetStyle().InheritFrom(layer.GetStyle());
    }
    if (!sb)
        return;
    viColor fa, fb;
    // When both streets show the same fill, street A's style replaces what was inherited above.
    // The caches and bits are cleared first so that nothing of the earlier style remains in them.
    if (sa->GetStyle().GetFillColor(fa) && sb->GetStyle().GetFillColor(fb) && fa == fb) {
        GetStyle().ClearCaches();
        GetStyle().IncludeBits = 0;
        sa->GetStyle().CopyTo(GetStyle());
    }
    // Line pattern 7 makes PrepareCurve roughen the traced curve.
    if (sa->GetStreetSurface() != 10 && sb->GetStreetSurface() != 10)
        linePattern = 7;
    SetPropertyInt(5901, sa->GetStreetSurface());
}

// The radius is measured at tangent A; at tangent B it differs by less than a quarter of the line
// weight. The text depends on isArc as last computed, so it is empty while a drag is being
// tracked.
std::wstring kCrbRet::Qry_AttributeText(const DgmScale& scale) const
{
    if (!isArc)
        return {};
    return LoadResString(5037) + L" " + scale.FormatLu(RoundHalfTowardZero(SPoint::Distance(arcCentre, tangentA)));
}

std::wstring kCrbRet::GetSetbackText(const DgmScale& scale) const
{
    const std::wstring a = scale.FormatLu(RoundHalfTowardZero(SPoint::Distance(apex, tangentA)));
    const std::wstring b = scale.FormatLu(RoundHalfTowardZero(SPoint::Distance(apex, tangentB)));
    std::wstring out = LoadResString(5038) + L" " + a;
    // The formatted texts are compared, not the distances, so setbacks that differ by less than
    // the scale can show appear once.
    if (b != a)
        out += LoadResString(5046) + b;
    return out;
}

void kCrbRet::PrepareCurve(SDC& dc)
{
    const double gap = dc.GetArcPixelGap();
    // Tested again at each preparation, because the tangent points can move without the centre
    // being recomputed.
    const bool arc = !(arcCentre == apex) &&
                     std::fabs(SPoint::Distance(arcCentre, tangentA) - SPoint::Distance(arcCentre, tangentB)) <
                         0.25 * LineWeight();
    isArc = arc ? 1 : 0;
    bool traced;
    if (arc) {
        // The sign tells on which side of the line from A to B the apex lies, and so which way the
        // arc runs. A (0,0), B (10,0) and apex (5,5) give -50, hence direction 1.
        const double cross = (double(tangentB.y) - tangentA.y) * (double(apex.x) - tangentA.x) -
                             (double(apex.y) - tangentA.y) * (double(tangentB.x) - tangentA.x);
        const olArc a(tangentA, tangentB, uint8_t(cross > 0 ? 2 : 1), arcCentre);
        traced = tracer.UpdateAt(gap, [&a](std::vector<SPoint>& out, double g) { a.AppendPoints(out, g); });
    } else {
        traced = tracer.TraceBezier(tangentA, apex, tangentB, gap);
    }
    // Only a fresh trace is roughened; doing it again to kept points would add jitter on top of
    // jitter.
    if (traced && linePattern == 7) {
        // Jittered by half the width of the pen the context draws with now.
        SdcLogPen pen;
        dc.GetLogPen(pen);
        tracer.Roughen(pen.lopnWidth.x / 2.0);
    }
}

namespace {

// Without a settings store, or without the entry, the marks stay hidden.
bool CurbApexMarksShown()
{
    CSettingsMgr* store = DgmScale::Environment().userSettings;
    return store && store->GetProfileIntW(L"Visual", L"ShowApexMarks", 0) != 0;
}

// The apex as a small ring in device pixels; an arc corner gets a blue cross of pixels.
void DrawCurbApexMark(SDC& dc, const SPoint& apex, bool arc)
{
    // The apex is converted while the drawing's mapping is still active. After the switch to
    // MM_TEXT with zero origins, these device pixels serve directly as coordinates.
    const int x = dc.WorldToDeviceX(apex.x), y = dc.WorldToDeviceY(apex.y);
    const int savedMode = dc.GetMapMode();
    const POINT wo = dc.GetWindowOrg(), vo = dc.GetViewportOrg();
    const SIZE we = dc.GetWindowExt(), ve = dc.GetViewportExt();
    dc.SetMapMode(MM_TEXT);
    dc.SetViewportOrg(0, 0);
    dc.SetWindowOrg(0, 0);
    {
        kStyle mark;
        mark.SetLineColorRGB(0xFF0000, 0);
        mark.SetLinePattern(0);
        mark.SetLineWeight(0);
        mark.SetFillColorRGB(0xFFFFFF, 1, 0);
        // Its scope closes before the mapping is restored, so the previous drawing tools come back
        // first.
        kStyleSelector sel(dc, mark);
        // GDI leaves out the right and bottom edges, so x - 3 to x + 4 gives seven pixels centred
        // on x.
        dc.CDC::Ellipse(x - 3, y - 3, x + 4, y + 4);
        dc.CDC::SetPixel(x, y, 0xFF0000);
        if (arc)
            for (const int dx : {-1, 1})
                for (const int dy : {-1, 1})
                    dc.CDC::SetPixel(x + dx, y + dy, 0x0000FF);
    }
    // The map mode comes first because extents are ignored in MM_TEXT. The window extent goes
    // before the viewport extent, as MM_ISOTROPIC requires.
    dc.SetMapMode(savedMode);
    dc.SetWindowExt(we);
    dc.SetViewportExt(ve);
    dc.SetWindowOrg(wo);
    dc.SetViewportOrg(vo);
}

} // namespace

void kCrbRet::Draw(SDC& dc)
{
    // Must precede PrepareCurve, which reads the jitter width from the pen selected in the
    // context.
    kStyleSelector sel(dc, GetStyle());
    PrepareCurve(dc);
    viColor fill;
    // The filled area is the curve closed through the apex. It is painted without an outline, so
    // the two straight edges stay invisible, and before the curve, so the line ends up on top.
    if (GetStyle().GetFillColor(fill) && tracer.points.size() >= 2) {
        kStyle noLine;
        noLine.SetLineColorRGB(COLORREF(-1), 0);
        kStyleSelector inner(dc, noLine);
        std::vector<SPoint> ring;
        ring.reserve(tracer.points.size() + 2);
        ring.push_back(apex);
        ring.insert(ring.end(), tracer.points.begin(), tracer.points.end());
        ring.push_back(apex);
        dc.DrawPolygon(ring.data(), int(ring.size()));
    }
    if (tracer.points.size() >= 2)
        dc.Polyline(tracer.points.data(), int(tracer.points.size()));
    if (dc.m_interactive && CurbApexMarksShown())
        DrawCurbApexMark(dc, apex, isArc != 0);
}

// No style is selected here, so the curve takes the pen the context already holds.
void kCrbRet::DrawSelection(SDC& dc)
{
    PrepareCurve(dc);
    if (tracer.points.size() >= 2)
        dc.Polyline(tracer.points.data(), int(tracer.points.size()));
}

// Only points are mapped; positions and setbacks along the borders keep their values. The traced
// points belong to the old place and are dropped.
void kCrbRet::Transform(const Matrix& m)
{
    for (SPoint* p : {&apex, &arcCentre, &tangentA, &tangentB})
        p->Transform(m);
    tracer.Reset();
}

void kCrbRet::Scale(double f)
{
    GetStyle().Scale(f);
    for (SPoint* p : {&apex, &arcCentre, &tangentA, &tangentB})
        p->Scale(f);
    // Positions and setbacks are lengths in the same units as the points, so they must grow by the
    // same factor.
    for (double* v : {&crossA, &crossB, &tangentPosA, &tangentPosB, &setbackA, &setbackB})
        *v *= f;
    tracer.Reset();
}

// Coordinates stop at the integer limits instead of wrapping round. A shift keeps the shape, so
// the traced points move along, jitter included, and need no new trace.
void kCrbRet::Offset(int32_t dx, int32_t dy)
{
    for (SPoint* p : {&apex, &arcCentre, &tangentA, &tangentB}) {
        p->x = SaturatingAdd(p->x, dx);
        p->y = SaturatingAdd(p->y, dy);
    }
    tracer.OffsetPoints(dx, dy);
}

// A quadratic curve stays within the triangle of its three control points, so their box is enough.
// The top is the largest y. Line width and jitter are not added.
WorldRect kCrbRet::GetBounds() const
{
    WorldRect r{std::min({apex.x, tangentA.x, tangentB.x}), std::max({apex.y, tangentA.y, tangentB.y}),
                std::max({apex.x, tangentA.x, tangentB.x}), std::min({apex.y, tangentA.y, tangentB.y})};
    return r;
}

// Tests the traced points, not the segments between them, so nothing is hit before the first
// trace. A line weight of 20 gives a reach of 11, which replaces a tolerance of 5. The coordinate
// tests spare most points the distance calculation.
bool kCrbRet::HitTest(const SPoint& p, int tolerance) const
{
    const double t = std::max<double>(tolerance, double(int(LineWeight()) / 2 + 1));
    for (const SPoint& q : tracer.points)
        if (std::fabs(double(q.x) - p.x) <= t && std::fabs(double(q.y) - p.y) <= t &&
            SPoint::DistanceSquared(q, p) <= t * t)
            return true;
    return false;
}

// Half the line weight is taken off, so a point on the drawn line is at distance 0. With no traced
// points the result is a huge number.
double kCrbRet::DistanceTo(const SPoint& p) const
{
    double d = std::numeric_limits<double>::max();
    for (const SPoint& q : tracer.points)
        d = std::min(d, SPoint::Distance(q, p));
    d -= double(int(LineWeight()) / 2 + 1);
    return d < 0 ? 0.0 : d;
}

// The caller owns the new object. Neither the tracer nor isArc is copied, so the clone cannot be
// hit until it has been prepared for drawing.
kShape* kCrbRet::Clone() const
{
    auto* c = new kCrbRet();
    c->CopyAttributesFrom(*this);
    c->apex = apex;
    c->tangentA = tangentA, c->tangentB = tangentB;
    c->crossA = crossA, c->tangentPosA = tangentPosA, c->setbackA = setbackA;
    c->crossB = crossB, c->tangentPosB = tangentPosB, c->setbackB = setbackB;
    c->streetA = streetA, c->borderA = borderA, c->streetB = streetB, c->borderB = borderB;
    c->arcCentre = arcCentre;
    c->linePattern = linePattern;
    c->NormalizeOrientation();
    return c;
}

void kCrbRet::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    std::wstring word = e.command;
    for (auto& ch : word)
        ch = wchar_t(std::towupper(ch));
    if (word != L"INCSETBACK" && word != L"DECSETBACK") {
        kShape::Exec_Command(e, m);
        return;
    }
    auto* drawing = dynamic_cast<kDrawing*>(m.GetOwner());
    const DgmScale scale = drawing ? drawing->GetScale() : DgmScale();
    const bool metric = DgmScale::Environment().isMetric && DgmScale::Environment().isMetric();
    double s = scale.ReadLengthSetting(L"StreetDefaults", L"CurbReturnIncrement", metric ? L"10 cm" : L"1 ft",
                                       scale.unitsPerUnit);
    // The state must be saved before the setbacks change, since the morph command carries it as
    // the earlier form. If saving fails, nothing is changed.
    auto before = SaveStateToMemory();
    if (!before)
        return;
    const bool inc = word == L"INCSETBACK";
    if (!inc)
        s = -s;
    const double minimum = scale.ReadLengthSetting(L"StreetDefaults", L"CurbReturnMinSetback", L"1 ft", int32_t(s));
    // Each side is limited separately. A step of -10 with a minimum of 12 takes a setback of 15 to
    // 12 and one of 40 to 30.
    setbackA = std::max(minimum, setbackA + s);
    setbackB = std::max(minimum, setbackB + s);
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(before),
                                    inc ? LoadResString(5199) : LoadResString(5039)));
    // Queued after the morph command, because only the setbacks have changed so far and the
    // tangent points still have their old places.
    m.AddCommand(new kCmdRecalcStreets(m.GetOwner(), m.GetPath()));
}

void kCrbRet::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    if (e.command != 33350) {
        kShape::Ntfy_event(e, m);
        return;
    }
    m.AddCommand(new kCmdEditStyle(m.GetOwner(), m.GetPath(), LoadResString(5813), {1021}));
}

void kCrbRet::Ntfy_keyboard(event_keyboard& e, kCmdMachine& m)
{
    if (e.kind == 0 && e.key == 0x09)
        kShape::Ntfy_keyboard(e, m);
}

namespace {
// Neither value is 0, which Qry_HandleHit and DragTo use for no end.
constexpr int kHandleAtA = 10, kHandleAtB = 11;
} // namespace

void kCrbRet::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    out.push_back(std::make_unique<CRectHandlePoint>(tangentA, tangentA, 0, kCursorCross, 1, 3, dc, -1));
    out.push_back(std::make_unique<CRectHandlePoint>(tangentB, tangentB, 1, kCursorCross, 1, 3, dc, -1));
}

bool kCrbRet::Qry_HandleHit(const SPoint& point, SDC& dc)
{
    const CHandlePoint* h = FindHitHandle(point, &dc);
    if (!h)
        return false;
    int which = 0;
    // The handle is recognised by its position, so when both tangent points coincide, A is the end
    // that moves.
    if (h->position == tangentA)
        which = kHandleAtA;
    else if (h->position == tangentB)
        which = kHandleAtB;
    else
        return false;
    // BeginDrag comes before the tracker is fetched, because the chosen end is noted in the
    // tracker of this drag. DragTo accepts that note only for drag kind 3.
    GetStyle().BeginDrag(*this, GetExtent(dc, false), 3, point);
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return false;
    t->Scratch[0] = uint64_t(which);
    return true;
}

void kCrbRet::DragTo(const SPoint& point)
{
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t || !m_dragLayer)
        return;
    const int which = t->DragKind == 3 ? int(t->Scratch[0]) : 0;
    if (which != kHandleAtA && which != kHandleAtB)
        return;
    kStrt *sa, *sb;
    kSCStrp *ba, *bb;
    if (!LookUp(*m_dragLayer, &sa, &ba, &sb, &bb))
        return;
    const bool a = which == kHandleAtA;
    const olStrp& border = (a ? ba : bb)->mainOutline;
    // The pointer is projected onto the border, so the end slides along it. With the crossing at
    // 200 and the new position at 150, the setback becomes 50.
    const SPoint p = border.GetNearestPoint(point);
    const double at = CurbFinite(border.GetDistanceAlong(p));
    (a ? tangentA : tangentB) = p;
    (a ? tangentPosA : tangentPosB) = at;
    (a ? setbackA : setbackB) = std::fabs((a ? crossA : crossB) - at);
    tracer.Reset();
}

void kCrbRet::Ntfy_DragMove(event_mouse& e, kCmdMachine& m)
{
    auto* drawing = dynamic_cast<kDrawing*>(m.GetOwner());
    // The first path entry is the layer's id. With an empty path or another kind of owner the
    // layer is null and DragTo does nothing.
    m_dragLayer = drawing && !m.GetPath().empty() ? drawing->FindLayerById(int32_t(m.GetPath().front())) : nullptr;
    kShape::Ntfy_DragMove(e, m);
    // Cleared after each step, so no layer pointer is kept that could outlive its layer.
    m_dragLayer = nullptr;
}

void kCrbRet::Ntfy_DragEnd(event_mouse& e, kCmdMachine& m)
{
    kShape::Ntfy_DragEnd(e, m);
    // DragTo changed just one end of this return; the recalculation follows once the base class
    // has finished the drag.
    m.AddCommand(new kCmdRecalcStreets(m.GetOwner(), m.GetPath()));
}

void kCrbRet::DrawTracking(SDC& dc)
{
    // The corner counts as a curve during the drag; the next PrepareCurve decides again.
    isArc = 0;
    // Traced apart from the cache, which keeps the drawn form of the corner.
    kTracer bezier;
    bezier.TraceBezier(tangentA, apex, tangentB, dc.GetArcPixelGap());
    if (bezier.points.size() >= 2)
        dc.Polyline(bezier.points.data(), int(bezier.points.size()));
}

void kCrbRet::DrawDragFeedback(SDC& dc, int pass)
{
    (void)pass;
    if (DragTrackerOf(*this))
        DrawTracking(dc);
}
