/*
 * Draws, hit-tests, edits, archives and writes as SVG a line along an outline figure whose look
 * changes from stretch to stretch. Patterns holds the stretches by the fraction of the length
 * where each begins, and Zones holds hidden parts. BuildDrawPatterns merges the two into
 * DrawPatterns, a cache that Draw and WriteSvg rebuild when they find it empty, so edits to the
 * patterns empty it. Double lines follow LeftEdge and RightEdge, parallels that RecalcEdges
 * derives from the outline, EdgeWidth and the patterns; it has to run after any of these change.
 * Draw passes each stretch to DrawPatternRange, which traces it into polylines.
 */
#include "figures/outline_stripe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>

#include <cairo.h>

#include "figures/figure_xml.h"
#include "figures/ol_arc.h"
#include "figures/poly_offset_arc.h"
#include "figures/street_geometry.h"
#include "platform/archive/archive.h"
#include "platform/gdi/path_record.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/matrix.h"

IMPLEMENT_SERIAL(olStrp, olWrap, 1)

namespace {

// No walk along a stripe makes more pieces, dots or jitter steps than this.
constexpr int kMaxSteps = 100000;
// In world units. The on-screen dash walks stop once no more than this is left of a stretch, so a
// stretch of 24 or less gets no dash at all.
constexpr double kSmallestDash = 24.0;

// Kinds drawn on the two parallel edges instead of the axis: 3 has both edges solid, 4 dashes the
// left one, 5 dashes the right one and 8 dashes both. RecalcEdges builds edges only when a pattern
// of such a kind exists.
bool IsDoubleKind(uint16_t k)
{
    return k == 3 || k == 4 || k == 5 || k == 8;
}

// Kinds with a dash on at least one line: 2 dashes the axis itself, and 4, 5 and 8 dash one or
// both edges. Kinds 6 and 7 use the gap but no dash, so they are not listed.
bool IsDashedKind(uint16_t k)
{
    return k == 2 || k == 4 || k == 5 || k == 8;
}

std::unique_ptr<kStrpPtrn> Copy(const kStrpPtrn& p)
{
    return std::make_unique<kStrpPtrn>(p);
}

// The world rectangle a raster canvas shows, grown by margin world units. False where
// nothing may be left out: paths being recorded, vector surfaces, separate attribute
// devices, canvases without a size and inverting drawing (a window records it over its
// picture whatever surface the context holds).
bool StripeCanvasRect(SDC& dc, double margin, WorldRect& out)
{
    if (dc.GetROP2() == R2_XORPEN || dc.GetROP2() == R2_NOT)
        return false;
    if ((dc.GetPath() && dc.GetPath()->IsRecording()) || (dc.m_hAttribDC && dc.m_hAttribDC != dc.m_hDC) ||
        !dc.GetCairo())
        return false;
    cairo_surface_t* target = cairo_get_target(dc.GetCairo());
    if (!target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    RECT r{};
    if (dc.GetClipBox(&r) == RGN_ERROR || r.left == r.right || r.top == r.bottom)
        return false;
    if (!std::isfinite(margin) || margin < 0)
        return false;
    // Saturates at the 32-bit limits. The sum is made in double, so a clip edge near the limit
    // plus a large margin stays at the limit instead of wrapping to the other side and hiding
    // everything.
    const auto grow = [](int64_t v, double by) {
        return int32_t(std::clamp<double>(double(v) + by, -2147483648.0, 2147483647.0));
    };
    out.left = grow(std::min(r.left, r.right), -margin);
    out.right = grow(std::max(r.left, r.right), margin);
    // World y grows upwards, so the smaller y is the bottom. The clip box may come with its
    // corners in either order, hence min and max on both axes.
    out.bottom = grow(std::min(r.top, r.bottom), -margin);
    out.top = grow(std::max(r.top, r.bottom), margin);
    return true;
}

// Touching counts as meeting. A horizontal or vertical line has a box of zero height or width, and
// a strict comparison would lose it when it lies on the border.
bool StripeRectsMeet(const WorldRect& a, const WorldRect& b)
{
    return a.left <= b.right && b.left <= a.right && a.bottom <= b.top && b.bottom <= a.top;
}

// Tests the bounding box of the points, not the line itself. It may keep a line that passes by a
// corner of r, but it does not drop one whose points span r.
bool StripePointsMeet(const std::vector<SPoint>& pts, const WorldRect& r)
{
    if (pts.empty())
        return false;
    WorldRect b{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const SPoint& q : pts) {
        b.left = std::min(b.left, q.x);
        b.right = std::max(b.right, q.x);
        b.bottom = std::min(b.bottom, q.y);
        b.top = std::max(b.top, q.y);
    }
    return StripeRectsMeet(b, r);
}

} // namespace

// Traces one range of f into a new tracer that the caller owns. Points beyond kMaxPoints are cut
// off at the end, which bounds the size of a single piece however small step is.
std::unique_ptr<kTracer> TraceRangeToTracer(const outlineFigure& f, double step, const double& from, const double& to)
{
    auto t = std::make_unique<kTracer>();
    f.TraceRange(t->points, step, from, to);
    if (t->points.size() > kTracer::kMaxPoints)
        t->points.resize(kTracer::kMaxPoints);
    t->dirty = 1;
    t->gap = kTracer::kNoGap;
    return t;
}

// Cuts the axis range into dashes and puts each on both edges, one piece per dash in each list.
// Returns the length left at the end, negative when the last dash would have run past it. With
// range 0 to 320, dash 100, gap 50 and remainder 24, the dashes are 0-100 and 150-250, p stops at
// 300 and 20 is returned; with range 0 to 350 a dash 300-350 follows and -50 is returned.
double BuildDashPieces(const outlineFigure& axis, TracerPieces& leftOut, TracerPieces& rightOut,
                       const outlineFigure& left, const outlineFigure& right, int16_t w, double step, double from,
                       double to, double dash, double gap, double firstDash, double firstGap, double remainder)
{
    double p = from;
    bool inDash = true;
    double curDash = firstDash > 0 ? firstDash : dash;
    double curGap = gap;
    // A first dash wins over a first gap. The gap leads only when no first dash is set.
    if (!(firstDash > 0) && firstGap > 0) {
        inDash = false;
        curGap = firstGap;
    }
    // Lengths that do not advance would walk forever.
    if (!(dash > 0) || !(gap > 0) || !std::isfinite(from) || !std::isfinite(to))
        return to - p;
    // Distances are measured on the axis and projected onto the edge, because the edges of a bend
    // differ in length. On an arc of radius 100 with edges at 110 and 90, axis distance 50 is 55
    // on one edge and 45 on the other; using 50 on both would let the dashes drift apart.
    auto piece = [&](const outlineFigure& edge, double off, double a, double b, TracerPieces& out) {
        // Distance 0 maps to exactly 0, so the first dash starts at the edge's own start and not
        // at a rounded projection of it.
        const double s = a == 0 ? 0.0 : edge.GetDistanceAlong(axis.GetPointAtDistanceAndOffset(a, off));
        const double e = std::min(edge.GetDistanceAlong(axis.GetPointAtDistanceAndOffset(b, off)), edge.GetLength());
        out.push_back(TraceRangeToTracer(edge, step, s, e));
    };
    // A dash and a gap take one turn each, so 2 * kMaxSteps turns allow about kMaxSteps dashes.
    for (int n = 0; to - p > remainder && n < 2 * kMaxSteps; ++n) {
        if (!inDash) {
            p += curGap;
            curGap = gap;
            inDash = true;
            continue;
        }
        const double end = std::min(p + curDash, to);
        piece(left, w, p, end, leftOut);
        piece(right, -w, p, end, rightOut);
        p += curDash;
        curDash = dash;
        inDash = false;
    }
    return to - p;
}

// A plain solid line over the whole length. The dash and gap lengths have no effect on kind 1, but
// they are set so that the pattern holds usable values if its kind is changed alone, as
// BuildDrawPatterns does for hidden stretches.
kStrpPtrn olStrp::DefaultPattern()
{
    kStrpPtrn p;
    p.position = 0.0;
    p.kind = 1;
    p.innerGap = 0;
    p.dash = 100.0;
    p.gap = 50.0;
    p.firstDash = 100.0;
    p.firstGap = 0.0;
    p.mergeable = 1;
    return p;
}

// Three of world unit 4, expressed in the units of the given scale. The ratio is taken as exactly
// 1 when the scale already uses unit 4, which avoids a division that could round.
int32_t olStrp::ThreeInches(const DgmScale& scale)
{
    const double ratio = scale.worldUnit == 4 ? 1.0 : DgmScale::WorldUnitSize(4) / DgmScale::WorldUnitSize(scale.worldUnit);
    return RoundHalfTowardZero(3.0 * scale.unitsPerUnit * ratio);
}

// Starts with one pattern at position 0, so the list is not empty from the beginning. Its kind is
// not a double one, so RecalcEdges leaves both edges null.
olStrp::olStrp(std::unique_ptr<outlineFigure> base) : olWrap(std::move(base))
{
    Patterns.items.push_back(Copy(DefaultPattern()));
    RecalcEdges();
}

olStrp::olStrp(const SPoint& start, const SPoint& stop, const SPoint& centre)
    : olStrp(std::make_unique<olArc>(start, stop, uint8_t(0), centre))
{
}

// Edges, Zones and DrawPatterns are not taken over: the edges are rebuilt here from the copied
// outline, and the draw segments on the first Draw or WriteSvg.
olStrp::olStrp(const olStrp& o) : olWrap(o)
{
    Patterns.CopyFrom(o.Patterns);
    RecalcEdges();
}

void olStrp::CopyFrom(const olStrp& o)
{
    if (&o == this)
        return;
    std::unique_ptr<kFigure> c(o.Figure().Clone());
    // Ownership moves only if the clone is an outline; release comes before the new owner takes
    // it, or it would be deleted twice. Otherwise c deletes the clone and the old outline stays.
    if (auto* f = dynamic_cast<outlineFigure*>(c.get())) {
        c.release();
        SetFigure(std::unique_ptr<outlineFigure>(f));
    }
    Patterns.CopyFrom(o.Patterns);
    RecalcEdges();
}

// Reading has to follow the order of writing: schema byte, outline, patterns, then the last list.
// Schema 2 stores the zones there and leaves DrawPatterns to be rebuilt; lower schemas store the
// draw segments themselves, which are then used as read. A missing outline throws, since every
// method relies on one.
void olStrp::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, 2);
        ar.WriteObject(&Figure());
        Patterns.Serialize(ar);
        StoreObjects(ar, Zones);
        return;
    }
    const uint8_t schema = SerializeByte(ar, 0);
    std::unique_ptr<outlineFigure> base = ar.ReadObject<outlineFigure>();
    if (!base)
        throw ArchiveException(ArchiveException::badClass, "stripe without an outline");
    SetFigure(std::move(base));
    Patterns.Serialize(ar);
    Zones.clear();
    DrawPatterns.RemoveAll();
    if (schema >= 2)
        LoadObjects<kZone>(ar, Zones);
    else
        DrawPatterns.Serialize(ar);
    // The rest of the class walks the patterns as ascending by position, taking each one's end
    // from the start of the next, so an archive in another order has to be sorted first.
    Patterns.SortByPosition();
    Patterns.NormalizePatterns();
    RecalcEdges();
}

// Rebuilds both edges, or leaves them null when no pattern is double. The width is the larger of
// EdgeWidth and the widest innerGap among double patterns, with 20 in place of 0, and each edge
// lies half of it from the axis: innerGap 30 with EdgeWidth 12 gives offsets 15 and -15.
void olStrp::RecalcEdges()
{
    LeftEdge.reset();
    RightEdge.reset();
    // -1 means no double pattern was found, which has to differ from a double pattern whose
    // innerGap is 0.
    int w0 = -1;
    for (const auto& p : Patterns.items)
        if (IsDoubleKind(p->kind))
            w0 = std::max<int>(w0, p->innerGap);
    if (w0 < 0)
        return;
    int w = std::max<int>(EdgeWidth, w0);
    if (w == 0)
        w = 20;
    LeftEdge.reset(Figure().CreateParallel(w / 2));
    RightEdge.reset(Figure().CreateParallel(w / -2));
}

// With both edges present only they can be hit. A point on the axis between them misses unless t
// reaches out to an edge, as the axis itself is not drawn for a double line. This holds for the
// whole length, even where some stretches are single.
bool olStrp::HitTest(const SPoint& p, double t) const
{
    if (LeftEdge && RightEdge)
        return LeftEdge->HitTest(p, t) || RightEdge->HitTest(p, t);
    return Figure().HitTest(p, t);
}

double olStrp::DistanceTo(const SPoint& p) const
{
    if (LeftEdge && RightEdge)
        return std::min(LeftEdge->DistanceTo(p), RightEdge->DistanceTo(p));
    return Figure().DistanceTo(p);
}

// The union of the axis and the edges that exist. Pen width is not included, so a caller that
// culls by this box has to add a margin, as Draw does.
WorldRect olStrp::GetBoundRect() const
{
    WorldRect r = Figure().GetBoundRect();
    for (const auto* e : {LeftEdge.get(), RightEdge.get()}) {
        if (!e)
            continue;
        const WorldRect b = e->GetBoundRect();
        r.left = std::min(r.left, b.left);
        r.right = std::max(r.right, b.right);
        r.top = std::max(r.top, b.top);
        r.bottom = std::min(r.bottom, b.bottom);
    }
    return r;
}

// Boundaries between patterns are tried before the outline's own handles, so they win where both
// share a point. They have no direction of their own and report angle 0.
bool olStrp::FindHandle(const SPoint& p, int* kind, int* index, double* angle) const
{
    if (FindPatternHandle(p, kind, index)) {
        if (angle)
            *angle = 0.0;
        return true;
    }
    return Figure().FindHandle(p, kind, index, angle);
}

void olStrp::MoveHandle(const SPoint& p, int kind, int index, double angle)
{
    // Kind 12 is what FindPatternHandle reports, with the index of the pattern that starts there.
    // The dragged point is projected onto the outline and stored as a fraction of its length; on
    // an outline of length 0 the position stays as it was.
    if (kind == 12) {
        if (index >= 0 && size_t(index) < Patterns.items.size()) {
            const double L = GetLength();
            if (L > 0)
                Patterns.items[size_t(index)]->position =
                    std::clamp(Figure().GetDistanceAlong(Figure().GetNearestPoint(p)) / L, 0.0, 1.0);
        }
    } else {
        Figure().MoveHandle(p, kind, index, angle);
    }
    RecalcEdges();
}

void olStrp::Transform(const Matrix& m)
{
    Figure().Transform(m);
    RecalcEdges();
}

void olStrp::Scale(const double& f)
{
    Figure().Scale(f);
    Patterns.ScaleAll(f);
    DrawPatterns.ScaleAll(f);
    // All three lengths grow together, so the fractions From/Length and To/Length that
    // BuildDrawPatterns uses stay the same.
    for (auto& z : Zones) {
        z->ZoneFrom *= f;
        z->ZoneTo *= f;
        z->ZoneLength *= f;
    }
    // The stored width belongs to the old size. At zero it no longer matches a non-zero drawing
    // width, so the next Draw stores a fresh one and refits the edges.
    EdgeWidth = 0;
    RecalcEdges();
}

// A shift keeps parallels parallel, so the edges are moved along with the outline instead of being
// rebuilt as after the other changes of shape.
void olStrp::Offset(const int32_t d[2])
{
    Figure().Offset(d);
    if (LeftEdge)
        LeftEdge->Offset(d);
    if (RightEdge)
        RightEdge->Offset(d);
}

void olStrp::RotateAbout(double angle, const SPoint& c)
{
    Figure().RotateAbout(angle, c);
    RecalcEdges();
}

void olStrp::MirrorAboutVertical(int32_t x)
{
    Figure().MirrorAboutVertical(x);
    RecalcEdges();
}

void olStrp::MirrorAboutHorizontal(int32_t y)
{
    Figure().MirrorAboutHorizontal(y);
    RecalcEdges();
}

void olStrp::SetFromDrag(const SPoint& a, const SPoint& b)
{
    Figure().SetFromDrag(a, b);
    RecalcEdges();
}

void olStrp::SetStartPoint(const SPoint& p)
{
    Figure().SetStartPoint(p);
    RecalcEdges();
}

void olStrp::SetEndPoint(const SPoint& p)
{
    Figure().SetEndPoint(p);
    RecalcEdges();
}

// Positions may have changed while a handle was dragged, so the segments derived from them are
// dropped and the next Draw makes new ones.
void olStrp::OnDragEnd()
{
    DrawPatterns.RemoveAll();
    RecalcEdges();
}

// Returns a new stripe that the caller owns, or null if the outline has no parallel at d. It
// carries the default solid pattern, not the patterns of this stripe.
outlineFigure* olStrp::CreateParallel(int d) const
{
    std::unique_ptr<outlineFigure> base(Figure().CreateParallel(d));
    if (!base)
        return nullptr;
    return new olStrp(std::move(base));
}

void olStrp::ClearPieces()
{
    DrawPatterns.RemoveAll();
    Zones.clear();
}

// Takes the zones over and leaves the caller's array empty. Null entries are skipped because
// BuildDrawPatterns and Scale dereference each zone.
void olStrp::SetPieces(OwnedObArray<kZone>& zones)
{
    Zones.clear();
    for (auto& z : zones)
        if (z)
            Zones.push_back(std::move(z));
    zones.clear();
    BuildDrawPatterns();
}

// Turns Patterns and Zones into one list of segments, where a hidden part is a segment of kind 0.
// One pattern at 0 with a zone from 30 to 50 of length 100 becomes three segments: the pattern at
// 0, hidden at 0.3 and the pattern again at 0.5. The zones are taken in list order as ascending;
// nothing here sorts them.
void olStrp::BuildDrawPatterns()
{
    DrawPatterns.RemoveAll();
    // Zones that measure against no length hide nothing.
    std::vector<const kZone*> zones;
    for (const auto& z : Zones)
        if (z->ZoneLength > 0)
            zones.push_back(z.get());
    if (zones.empty()) {
        DrawPatterns.CopyFrom(Patterns);
        return;
    }
    const auto& P = Patterns.items;
    auto& out = DrawPatterns.items;
    const double z0 = zones[0]->ZoneFrom / zones[0]->ZoneLength;
    for (const auto& p : P)
        if (p->position < z0)
            out.push_back(Copy(*p));
    // Shifts the dash phase so that the dashes are counted back from the hidden part and not from
    // the start. With dash 100 and gap 50, a zone at distance 320 leaves 20 after two periods, so
    // the line starts with a dash of 20 and a full dash ends at 320. At 420 the rest is 120, so it
    // starts with a gap of 20. Done only when a single pattern precedes the zone.
    if (out.size() == 1 && IsDashedKind(out[0]->kind)) {
        kStrpPtrn& c = *out[0];
        const double x = GetLength() * z0, period = c.dash + c.gap;
        if (period > 0) {
            const double h = x - period * std::floor(x / period);
            if (h > c.dash) {
                c.firstDash = 0.0;
                c.firstGap = h - c.dash;
            } else {
                c.firstDash = h;
                c.firstGap = 0.0;
            }
        }
    }
    for (size_t k = 0; k < zones.size(); ++k) {
        kStrpPtrn hidden = DefaultPattern();
        hidden.kind = 0;
        hidden.position = zones[k]->ZoneFrom / zones[k]->ZoneLength;
        out.push_back(Copy(hidden));
        const double t = zones[k]->ZoneTo / zones[k]->ZoneLength;
        // A zone that reaches the end of the line has nothing after it to resume.
        if (!(t < 1.0))
            continue;
        // Finds the last pattern that begins before the zone ends. That one is in force there,
        // even if it began inside or before the zone, and it is resumed from the zone's end.
        int j = -1;
        for (size_t i = 0; i < P.size(); ++i)
            if (P[i]->position < t)
                j = int(i);
        if (j < 0)
            continue;
        auto resumed = Copy(*P[size_t(j)]);
        resumed->position = t;
        out.push_back(std::move(resumed));
        const bool last = k + 1 == zones.size();
        const double next = last ? 0.0 : zones[k + 1]->ZoneFrom / zones[k + 1]->ZoneLength;
        // Adds the patterns that begin after the resumed one. They stop at the next zone, whose
        // own turn resumes what follows it; without that limit they would be listed twice.
        for (size_t i = size_t(j) + 1; i < P.size(); ++i)
            if (last || P[i]->position < next)
                out.push_back(Copy(*P[i]));
    }
}

// Replaces the whole list with this one pattern; nothing of the earlier patterns is kept. The
// zones stay and are applied again at the next build.
void olStrp::AddPattern(const kStrpPtrn& p)
{
    DrawPatterns.RemoveAll();
    Patterns.RemoveAll();
    Patterns.items.push_back(Copy(p));
    RecalcEdges();
}

// An empty list leaves the present patterns in place, so a stripe is not left without one, but the
// derived segments are still dropped.
void olStrp::SetPatterns(const kSPArray& patterns)
{
    if (!patterns.items.empty())
        Patterns.CopyFrom(patterns);
    DrawPatterns.RemoveAll();
    RecalcEdges();
}

// Projects p onto the outline and gives its place as a fraction of the length. An outline without
// length gives 0, which avoids a division by zero.
double olStrp::FractionOf(const SPoint& p) const
{
    const double L = GetLength();
    if (!(L > 0))
        return 0.0;
    return Figure().GetDistanceAlong(Figure().GetNearestPoint(p)) / L;
}

// The count is held between 1 and 10000. Shrinking drops patterns from the end and leaves the
// other positions alone. Growing repeats the last pattern and then spaces all of them evenly, so 4
// patterns start at 0, 0.25, 0.5 and 0.75 whatever their positions were.
void olStrp::SetPatternCount(int n)
{
    if (n <= 0)
        n = 1;
    n = std::min(n, 10000);
    auto& P = Patterns.items;
    if (size_t(n) == P.size())
        return;
    DrawPatterns.RemoveAll();
    if (size_t(n) < P.size()) {
        P.resize(size_t(n));
    } else {
        if (P.empty())
            P.push_back(Copy(DefaultPattern()));
        while (P.size() < size_t(n))
            P.push_back(Copy(*P.back()));
        for (size_t j = 0; j < P.size(); ++j)
            P[j]->position = (1.0 / n) * double(j);
    }
    RecalcEdges();
}

void olStrp::NextPatternKind(int index, const DgmScale* scale)
{
    if (index < 0 || size_t(index) >= Patterns.items.size())
        return;
    auto& old = Patterns.items[size_t(index)];
    uint16_t next = 1;
    // The cycle runs 1, 3, 2, 4, 5, 8, 6, 0 and back to 1. The pattern is then built anew for the
    // next kind, so only its position survives and earlier dash, gap or width settings are lost.
    switch (old->kind) {
    case 1: next = 3; break;
    case 3: next = 2; break;
    case 2: next = 4; break;
    case 4: next = 5; break;
    case 5: next = 8; break;
    case 8: next = 6; break;
    case 6: next = 0; break;
    default: next = 1; break;  // 0, 7 and anything else
    }
    auto p = std::make_unique<kStrpPtrn>();
    p->position = old->position;
    p->mergeable = 1;
    kStrpPtrn::InitPattern(*p, next, scale);
    old = std::move(p);
    DrawPatterns.RemoveAll();
    RecalcEdges();
}

void olStrp::SetPatternKindAt(const std::wstring& word, const SPoint& p, const DgmScale* scale)
{
    auto& P = Patterns.items;
    if (P.empty())
        return;
    const double f = FractionOf(p);
    // Picks the last pattern that begins before the point. The search starts at 1, so the first
    // pattern is taken when the point lies ahead of every later one.
    size_t at = 0;
    for (size_t i = 1; i < P.size(); ++i)
        if (P[i]->position < f)
            at = i;
    int kind = -1;
    if (word == L"DASH")
        kind = 2;
    else if (word == L"SINGLESOLID")
        kind = 1;
    else if (word == L"DOUBLESOLID")
        kind = 3;
    else if (word == L"DOUBLEDASH")
        kind = 8;
    else if (word == L"INVISIBLE")
        kind = 0;
    else if (word == L"IRREGULAR")
        kind = 7;
    else if (word == L"DASHSOLID") {
        // Decides which edge gets the dashes by the side p lies on. The nearest point n is pushed
        // sideways by the distance of p: if it lands closer to p than n was, p is on the positive
        // side and kind 4 is used, otherwise 5.
        const SPoint n = Figure().GetNearestPoint(p);
        const double d = SPoint::Distance(p, n);
        const SPoint m = Figure().OffsetPerpendicular(n, d);
        kind = SPoint::DistanceSquared(p, m) < SPoint::DistanceSquared(p, n) ? 4 : 5;
    }
    if (kind >= 0) {
        // Setting up the kind must not move the stretch, so its start is saved and put back. An
        // unknown word leaves kind at -1 and the pattern unchanged.
        const double pos = P[at]->position;
        kStrpPtrn::InitPattern(*P[at], uint16_t(kind), scale);
        P[at]->position = pos;
    }
    DrawPatterns.RemoveAll();
    RecalcEdges();
}

void olStrp::PickPatternAt(const SPoint& p, int16_t width)
{
    auto& P = Patterns.items;
    const double f = FractionOf(p);
    for (size_t i = 0; i < P.size(); ++i) {
        const bool before = f < P[i]->position;
        const bool after = i + 1 < P.size() && f > P[i + 1]->position;
        if (before || after)
            P[i]->kind = 0;
        else
            P[i]->innerGap = uint16_t(std::max<int>(width, 0));
    }
    DrawPatterns.RemoveAll();
    RecalcEdges();
}

// Lays a new pattern over the stretch between a and b, given in either order, and lets the pattern
// in force at the far end go on from there.
void olStrp::SetPatternRange(const SPoint& a, const SPoint& b, int kind, const DgmScale* scale)
{
    auto& P = Patterns.items;
    if (P.empty() || !(GetLength() > 0))
        return;
    double fa = FractionOf(a), fb = FractionOf(b);
    if (fa > fb)
        std::swap(fa, fb);
    // e is the last pattern that begins at or before the end of the stretch, s the last one that
    // begins before its start; -1 means none. Since fa <= fb, s is never greater than e.
    int e = -1, s = -1;
    for (size_t i = 0; i < P.size(); ++i) {
        if (P[i]->position <= fb)
            e = int(i);
        if (P[i]->position < fa)
            s = int(i);
    }
    auto N = std::make_unique<kStrpPtrn>();
    N->mergeable = 1;
    kStrpPtrn::InitPattern(*N, uint16_t(std::clamp(kind, 0, 65535)), scale);
    N->position = fa;
    if (e == -1) {
        P.push_back(std::move(N));
    } else {
        // When e equals s the stretch lies inside a single pattern, which has to be split, so a
        // copy is inserted to serve as its tail. Starts 0 and 0.5 with a stretch from 0.2 to 0.3
        // give 0, 0.2 (new), 0.3 (the tail) and 0.5.
        if (e == s) {
            P.insert(P.begin() + s, Copy(*P[size_t(s)]));
            ++e;
        }
        P[size_t(e)]->position = fb;
        P.insert(P.begin() + e, std::move(N));
        // Those that began inside the stretch go.
        for (int i = e - 1; i >= s + 1; --i)
            P.erase(P.begin() + i);
    }
    Patterns.SortByPosition();
    // Joins neighbours of equal kind if both allow it. The index stays put after an erase, so the
    // next pattern is compared with the same survivor and a run of three collapses into one.
    for (size_t i = 1; i < P.size();) {
        if (P[i]->kind == P[i - 1]->kind && P[i]->mergeable && P[i - 1]->mergeable)
            P.erase(P.begin() + long(i));
        else
            ++i;
    }
    Patterns.NormalizePatterns();
    DrawPatterns.RemoveAll();
    RecalcEdges();
}

// Drags the start of pattern n from one point to another and drops the patterns it passes over.
// Pattern 0 has no boundary before it and is refused. The result is collected in a separate list,
// since the old one is read until the end.
void olStrp::MovePatternBoundary(int n, const SPoint& from, const SPoint& to)
{
    const auto& P = Patterns.items;
    if (n < 1 || size_t(n) >= P.size())
        return;
    const double c = FractionOf(from), a = FractionOf(to);
    // A last boundary already within a thousandth of the end is left where it is.
    if (size_t(n) + 1 == P.size() && 1 - c <= 0.001)
        return;
    kSPArray out;
    auto add = [&](const kStrpPtrn& p, double pos) {
        auto q = Copy(p);
        q->position = pos;
        out.items.push_back(std::move(q));
    };
    // Dragged to the very start, pattern n takes over from 0 and only those that began beyond the
    // old boundary remain after it.
    if (a <= 0) {
        add(*P[size_t(n)], 0.0);
        for (size_t i = 0; i < P.size(); ++i)
            if (int(i) != n && P[i]->position > c)
                add(*P[i], P[i]->position);
    } else if (a >= 1) {
        for (size_t i = 0; i < P.size(); ++i)
            if (int(i) != n && P[i]->position < c)
                add(*P[i], P[i]->position);
    } else {
        const bool forward = a > c;
        const double lo = forward ? c : a, hi = forward ? a : c;
        const kStrpPtrn* carried = P[size_t(n)].get();
        // Moving forward, the last pattern that began between the old and the new place is the one
        // in force at the new place, so it is the one put there. With starts 0, 0.2, 0.4 and 0.7,
        // dragging the boundary at 0.2 to 0.5 gives 0, 0.5 with the look of the 0.4 pattern, and
        // 0.7.
        if (forward)
            for (const auto& p : P)
                if (p->position > c && p->position < a)
                    carried = p.get();
        bool placed = false;
        for (size_t i = 0; i < P.size(); ++i) {
            // Pattern n counts as inside whatever its position, because c comes from a projected
            // point and may differ from the stored fraction by rounding.
            const bool inside = int(i) == n || (P[i]->position >= lo && P[i]->position <= hi);
            if (!inside)
                add(*P[i], P[i]->position);
            else if (!placed) {
                add(*carried, a);
                placed = true;
            }
        }
    }
    SetPatterns(out);
}

// A point exactly on a boundary belongs to the stretch that begins there. Without patterns the
// answer is 1, the kind of the default pattern.
int olStrp::GetPatternKindAt(const SPoint& p) const
{
    const auto& P = Patterns.items;
    if (P.empty())
        return 1;
    const double f = FractionOf(p);
    for (size_t i = 1; i < P.size(); ++i)
        if (f < P[i]->position)
            return P[i - 1]->kind;
    return P.back()->kind;
}

// The match is exact, so p has to be the very point computed from the pattern's position, as
// AddPatternHandles hands it out. Pattern 0 is skipped because its start is no boundary between
// two stretches.
bool olStrp::FindPatternHandle(const SPoint& p, int* kind, int* index) const
{
    const double L = GetLength();
    for (size_t i = 1; i < Patterns.items.size(); ++i)
        if (Figure().GetPointAtDistance(L * Patterns.items[i]->position) == p) {
            if (kind)
                *kind = 12;
            if (index)
                *index = int(i);
            return true;
        }
    return false;
}

void olStrp::AddPatternHandles(SDC& view, FigureHandles& handles) const
{
    const double L = GetLength();
    for (size_t i = 1; i < Patterns.items.size(); ++i) {
        const double d = L * Patterns.items[i]->position;
        const SPoint q = Figure().GetPointAtDistance(d);
        auto h = std::make_unique<CSplitHandlePoint>(q, OutlineDirectionAt(Figure(), d), 0, kCursorCross, 0, view, -1);
        h->code = 3;
        handles.push_back(std::move(h));
    }
}

void olStrp::AddPatternHandle(SDC& view, int index) const
{
    if (index < 0 || size_t(index) >= Patterns.items.size())
        return;
    const double d = GetLength() * Patterns.items[size_t(index)]->position;
    const CSplitHandlePoint h(Figure().GetPointAtDistance(d), OutlineDirectionAt(Figure(), d), 0, kCursorCross, 0, view,
                              -1);
    auto strokes = [&] {
        view.MoveTo(h.worldPoints[0]);
        view.LineTo(h.worldPoints[1]);
        view.MoveTo(h.worldPoints[2]);
        view.LineTo(h.worldPoints[3]);
    };
    SdcLogPen saved;
    view.GetLogPen(saved);
    SdcLogPen pen;
    pen.lopnStyle = PS_SOLID;
    pen.lopnColor = RGB(0xFF, 0x00, 0xFF);
    pen.lopnWidth.x = int32_t(std::ceil(3 * view.GetWorldPerPixel()));
    pen.dashKind = 0;
    view.SelectLogPen(pen);
    // The strokes are drawn twice: first three pixels wide in magenta, then with the caller's pen
    // on top. Selecting the saved pen for the second pass also restores it.
    strokes();
    view.SelectLogPen(saved);
    strokes();
}

// Works out the length a request would lead to and returns whether it differs from the present
// one. The cap of 90% of the outline is applied last and so beats the lower bound foot: with
// length 100, foot 120 and a request of 200, planned is 90.
bool olStrp::PlanDashOrGap(bool dash, int64_t requested, int64_t foot, int64_t& planned) const
{
    const std::wstring dims = GetDashGapString();
    // These keys have to match the format string in GetDashGapString. The number is read up to the
    // first character that is no digit, so the dash value ends at the semicolon.
    const std::wstring key = dash ? L"_dash_=" : L"_gap_=";
    const size_t at = dims.find(key);
    const long long current = at == std::wstring::npos ? 0 : std::wcstoll(dims.c_str() + at + key.size(), nullptr, 10);
    const int64_t L = RoundHalfTowardZero(GetLength());
    planned = std::max(foot, requested);
    if (L > 0)
        planned = std::min<int64_t>(planned, int64_t(std::floor(0.9 * double(L))));
    return planned != current;
}

void olStrp::SetDashOrGap(bool dash, double length)
{
    for (auto& p : Patterns.items) {
        double& v = dash ? p->dash : p->gap;
        double& first = dash ? p->firstDash : p->firstGap;
        // A first length of zero means that the pattern has no special start, so it stays zero;
        // only one in use takes the new length.
        v = length;
        if (first > 0)
            first = length;
    }
    DrawPatterns.RemoveAll();
    RecalcEdges();
}

std::wstring olStrp::GetDashGapString() const
{
    // Reports the largest dash and gap in use. Kinds 6 and 7 count for the gap only, as it spaces
    // their dots or jitter steps. Without any such pattern the value is 0.
    double dash = 0, gap = 0;
    for (const auto& p : Patterns.items) {
        if (IsDashedKind(p->kind))
            dash = std::max(dash, p->dash);
        if (IsDashedKind(p->kind) || p->kind == 6 || p->kind == 7)
            gap = std::max(gap, p->gap);
    }
    wchar_t buf[80];
    std::swprintf(buf, 80, L"_dash_=%d; _gap_=%d", RoundHalfTowardZero(dash), RoundHalfTowardZero(gap));
    return buf;
}

// Hands the dashes of a stretch to sink as distances along f, with from and to given as fractions.
// For length 400, dash 100 and gap 50 it gives 0-100, 150-250 and 300-400. A first dash of 20
// gives 0-20, 70-170, 220-320 and 370-400 instead, the last one cut at the end.
template <class Sink>
void olStrp::DashRanges(const outlineFigure& f, const kStrpPtrn& pattern, double from, double to, Sink&& sink)
{
    const double L = f.GetLength();
    double p = L * from;
    const double e = L * to;
    // A pattern that would not advance is drawn as a plain line.
    if (!(pattern.dash > 0) || !(pattern.gap > 0)) {
        sink(p, e);
        return;
    }
    double curDash = pattern.dash, curGap = pattern.gap;
    bool inDash = true;
    if (pattern.firstDash > 0)
        curDash = pattern.firstDash;
    else if (pattern.firstGap > 0) {
        inDash = false;
        curGap = pattern.firstGap;
    }
    for (int n = 0; e - p > kSmallestDash && n < 2 * kMaxSteps; ++n) {
        if (inDash) {
            sink(p, std::min(p + curDash, e));
            p += curDash;
            curDash = pattern.dash;
        } else {
            p += curGap;
            curGap = pattern.gap;
        }
        inDash = !inDash;
    }
}

void olStrp::DashWalk(const outlineFigure& f, const kStrpPtrn& pattern, double step, double from, double to,
                      TracerPieces& pieces) const
{
    DashRanges(f, pattern, from, to,
               [&](double a, double b) { pieces.push_back(TraceRangeToTracer(f, step, a, b)); });
}

// Appends the polylines for one stretch, given as fractions, to pieces. Each edge applies the
// fractions to its own length. Kinds 0, 6 and 7 add nothing here; DrawPatternRange handles 6 and 7
// before it gets this far.
void olStrp::CollectPatternPieces(const kStrpPtrn& pattern, double step, double from, double to, int,
                                  TracerPieces& pieces) const
{
    const outlineFigure& base = Figure();
    auto whole = [&](const outlineFigure& f) {
        const double L = f.GetLength();
        pieces.push_back(TraceRangeToTracer(f, step, L * from, L * to));
    };
    switch (pattern.kind) {
    case 1: whole(base); break;
    case 2: DashWalk(base, pattern, step, from, to, pieces); break;
    case 3:
        if (LeftEdge)
            whole(*LeftEdge);
        if (RightEdge)
            whole(*RightEdge);
        break;
    case 4:
        if (LeftEdge)
            DashWalk(*LeftEdge, pattern, step, from, to, pieces);
        if (RightEdge)
            whole(*RightEdge);
        break;
    case 5:
        if (LeftEdge)
            whole(*LeftEdge);
        if (RightEdge)
            DashWalk(*RightEdge, pattern, step, from, to, pieces);
        break;
    case 8:
        if (LeftEdge && RightEdge) {
            // The offset is measured between the starts of the axis and the left edge, so it is
            // the one the edges were really built with.
            const int16_t w = int16_t(std::clamp(
                RoundHalfTowardZero(SPoint::Distance(GetStartPoint(), LeftEdge->GetStartPoint())), -32768, 32767));
            const double L = GetLength();
            TracerPieces right;
            // BuildDashPieces makes no pieces for lengths that do not advance, so the edges are
            // drawn solid here instead of vanishing.
            if (!(pattern.dash > 0) || !(pattern.gap > 0)) {
                whole(*LeftEdge);
                whole(*RightEdge);
                break;
            }
            BuildDashPieces(base, pieces, right, *LeftEdge, *RightEdge, w, step, L * from, L * to, pattern.dash,
                            pattern.gap, pattern.firstDash, pattern.firstGap, kSmallestDash);
            for (auto& r : right)
                pieces.push_back(std::move(r));
        }
        break;
    default: break;
    }
}

void olStrp::DrawPatternRange(SDC& dc, const kStrpPtrn& pattern, const double& step, const double& from,
                              const double& to)
{
    SdcLogPen pen;
    dc.GetLogPen(pen);
    const int penWidth = pen.lopnWidth.x;
    const outlineFigure& base = Figure();
    const double L = GetLength();
    // A dot spacing or jitter step that would not advance (or would take too many steps)
    // gives the plain line along the stretch.
    auto plainLine = [&] {
        const auto line = TraceRangeToTracer(base, step, L * from, L * to);
        if (line->points.size() >= 2)
            dc.Polyline(line->points.data(), int(line->points.size()));
    };
    if (pattern.kind == 6) {
        // Dots sit one gap apart, or 100 apart when no gap is set. The test is written as !(s >
        // 0), so it catches a NaN as well as a negative spacing.
        double s = pattern.gap == 0 ? 100.0 : pattern.gap;
        const int r = std::max<int>(EdgeWidth, pattern.innerGap) / 2;
        if (!(s > 0) || (L * to - L * from) / s > kMaxSteps) {
            plainLine();
            return;
        }
        for (double p = L * from; p < L * to; p += s) {
            const SPoint c = base.GetPointAtDistance(p);
            dc.Ellipse(c.x - r, c.y + r, c.x + r, c.y - r);
        }
        return;
    }
    if (pattern.kind == 7) {
        double s = pattern.gap;
        if (s == 0)
            s = ThreeInches(dc.GetScale());
        if (!(s > 0) || (L * to - L * from) / s > kMaxSteps) {
            plainLine();
            return;
        }
        dc.MoveTo(base.GetPointAtDistance(L * from));
        // The fixed seed gives the same jagged line on each redraw; a changing one would make the
        // line flicker.
        TraceRandom::Generator rng(1);
        for (double p = L * from; p < L * to; p += s) {
            const SPoint q = base.GetPointAtDistance(p);
            // Maps a draw of 0 to minus half the pen width and 32767 to plus half. The half is an
            // integer division, so a pen of 9 moves the line by at most 4 and a pen of 1 not at
            // all.
            const double j = (penWidth / 2) * (2.0 * rng.Next() - 32767) / 32767.0;
            dc.LineTo(base.OffsetPerpendicular(q, j));
        }
        dc.LineTo(base.GetPointAtDistance(L * to));
        return;
    }
    // Pieces wholly outside a raster canvas are left out (they would paint nothing).
    WorldRect shown{};
    // The margin covers the pen width and some pixels, because a thick stroke can reach into view
    // while its points lie outside.
    const bool cull = StripeCanvasRect(dc, std::abs(double(penWidth)) + 4 * dc.GetWorldPerPixel() + 2, shown);
    if (pattern.kind == 2) {
        // Each dash is traced into one scratch list and drawn at once.
        std::vector<SPoint> dash;
        DashRanges(base, pattern, from, to, [&](double a, double b) {
            dash.clear();
            base.TraceRange(dash, step, a, b);
            if (dash.size() > kTracer::kMaxPoints)
                dash.resize(kTracer::kMaxPoints);
            if (dash.size() >= 2 && (!cull || StripePointsMeet(dash, shown)))
                dc.Polyline(dash.data(), int(dash.size()));
        });
        return;
    }
    TracerPieces pieces;
    CollectPatternPieces(pattern, step, from, to, penWidth, pieces);
    for (const auto& t : pieces)
        if (t && t->points.size() >= 2 && (!cull || StripePointsMeet(t->points, shown)))
            dc.Polyline(t->points.data(), int(t->points.size()));
}

void olStrp::Draw(SDC& dc)
{
    if (Patterns.items.empty())
        Patterns.items.push_back(Copy(DefaultPattern()));
    if (DrawPatterns.items.empty())
        BuildDrawPatterns();
    const auto& D = DrawPatterns.items;
    // A single solid pattern on an outline of one segment needs no tracing; the segment draws
    // itself in full.
    if (D.size() == 1 && D[0]->kind == 1)
        if (auto* po = dynamic_cast<olPolyOffsetArc*>(&Figure()); po && po->OutlinePath.Segments.size() == 1) {
            po->OutlinePath.Segments[0]->Draw(dc);
            return;
        }
    const double step = dc.GetArcPixelGap();
    SdcLogPen pen;
    dc.GetLogPen(pen);
    const int width = int(std::ceil(2 * dc.GetWorldPerPixel())) + int16_t(pen.lopnWidth.x);
    // The width depends on zoom and pen, so either can change it between two draws. The edges are
    // refitted only if they exist, which is the case when some pattern is double.
    if (width != EdgeWidth) {
        EdgeWidth = int16_t(std::clamp(width, -32768, 32767));
        if (LeftEdge)
            RecalcEdges();
    }
    // A stripe wholly outside a raster canvas paints nothing.
    WorldRect shown{};
    // GetBoundRect knows only centre lines, so the pen, the edge width and the gap of every
    // segment are added up. A generous sum costs a needless draw at worst, while a small one would
    // make visible strokes disappear.
    double reach = std::abs(double(pen.lopnWidth.x)) + std::abs(double(EdgeWidth)) + 4 * dc.GetWorldPerPixel() + 2;
    for (const auto& d : D)
        reach += d ? double(d->innerGap) : 0.0;
    if (StripeCanvasRect(dc, reach, shown) && !StripeRectsMeet(GetBoundRect(), shown))
        return;
    // A lone segment covers the whole length whatever its stored position is.
    if (D.size() == 1) {
        DrawPatternRange(dc, *D[0], step, 0.0, 1.0);
        return;
    }
    for (size_t i = 0; i < D.size(); ++i) {
        // Each segment ends where the next begins, and the last ends at 1. Segments that start at
        // the same place leave an empty range and are skipped.
        const double a = D[i]->position, b = i + 1 < D.size() ? D[i + 1]->position : 1.0;
        if (b > a)
            DrawPatternRange(dc, *D[i], step, a, b);
    }
}

// Collects the outline of the area between the first and the last component that have a stripe;
// those in between are passed over. With fewer than two such stripes the points stay empty, and 1
// is returned all the same.
int kTracer::TraceBetweenStripes(const StreetGeometry& street, double gap)
{
    points.clear();
    dirty = 1;
    this->gap = kNoGap;
    const int n = std::clamp(street.GetComponentCount(), 0, 4096);
    const outlineFigure *nearEdge = nullptr, *farEdge = nullptr;
    int first = -1;
    for (int i = 0; i < n; ++i) {
        const outlineFigure *a = nullptr, *b = nullptr;
        if (!street.GetStripeOutlines(i, &a, &b) || !a)
            continue;
        if (first < 0) {
            first = i;
            nearEdge = a;
        } else {
            farEdge = a;
        }
    }
    if (!nearEdge || !farEdge)
        return 1;
    nearEdge->TraceRange(points, gap, 0.0, nearEdge->GetLength());
    std::vector<SPoint> scratch;
    farEdge->TraceRange(scratch, gap, 0.0, farEdge->GetLength());
    // The far stripe is added backwards, so the points run out along one side and return along the
    // other. In the same direction the outline would cross itself.
    points.insert(points.end(), scratch.rbegin(), scratch.rend());
    if (points.size() > 4 * kMaxPoints)
        points.resize(4 * kMaxPoints);
    return 1;
}

int kTracer::TraceBetweenStripes(const StreetGeometry& street, SDC& dc)
{
    return TraceBetweenStripes(street, dc.GetArcPixelGap());
}

// ---- SVG ------------------------------------------------------------------------------

namespace {

// The nearest "stroke-width" of the current element or those around it; 0 when none.
int EnclosingStrokeWidth(XmlCursor& xml)
{
    xml.SavePos(L"stripe");
    int w = 0;
    // Climbs at most 64 levels. The number is read up to the first character that is no digit, so
    // "12.5" counts as 12, while "0.5" counts as 0 and the search goes on outwards.
    for (int level = 0; level < 64; ++level) {
        const std::wstring v = xml.GetAttrib(L"stroke-width");
        if (!v.empty()) {
            const long n = std::wcstol(v.c_str(), nullptr, 10);
            if (n != 0) {
                w = int(std::clamp<long>(n, -32768, 32767));
                break;
            }
        }
        if (!xml.OutOfElem())
            break;
    }
    // The climb moved the cursor, and the caller goes on writing at its old place, so the position
    // is put back on every way out of the loop.
    xml.RestorePos(L"stripe");
    return w;
}

} // namespace

// Calls dash for each dash between the distances d0 and d1, with the same first dash and gap rule
// as DashRanges. The walk ends when no more than shortest is left, which the caller chooses. With
// a first gap of 20, dash 100 and gap 50 over 0 to 300, and shortest 10, the calls are 20-120 and
// 170-270.
void WalkStripeDashes(const kStrpPtrn& pattern, double d0, double d1, double shortest,
                      const std::function<void(double, double)>& dash)
{
    double curDash = pattern.dash, curGap = pattern.gap;
    bool inDash = true;
    if (pattern.firstDash > 0)
        curDash = pattern.firstDash;
    else if (pattern.firstGap > 0) {
        inDash = false;
        curGap = pattern.firstGap;
    }
    // Lengths that do not advance would walk forever.
    if (!(pattern.dash > 0) || !(pattern.gap > 0) || !std::isfinite(pattern.dash + pattern.gap) || !std::isfinite(d0) ||
        !std::isfinite(d1)) {
        dash(d0, d1);
        return;
    }
    if (!std::isfinite(shortest))
        shortest = 0;
    double p = d0;
    for (int n = 0; d1 - p > shortest && n < 2 * kMaxSteps; ++n) {
        if (inDash) {
            dash(p, std::min(p + curDash, d1));
            p += curDash;
            curDash = pattern.dash;
        } else {
            p += curGap;
            curGap = pattern.gap;
        }
        inDash = !inDash;
    }
}

// Walks the dashes on the base line and projects each onto both edges, edge1 at offset g and edge2
// at -g, so that the pairs stay side by side in bends. Each dash calls piece twice, edge1 first.
void WriteSvgDoubleDashes(const outlineFigure& base, const outlineFigure& edge1, const outlineFigure& edge2, double g,
                          double d0, double d1, const kStrpPtrn& pattern, double shortest,
                          const std::function<void(const outlineFigure& edge, double from, double to)>& piece)
{
    auto onEdge = [&](const outlineFigure& edge, double off, double a, double b) {
        const double s = a == 0 ? 0.0 : edge.GetDistanceAlong(base.GetPointAtDistanceAndOffset(a, off));
        const double e = edge.GetDistanceAlong(base.GetPointAtDistanceAndOffset(b, off));
        piece(edge, s, e);
    };
    WalkStripeDashes(pattern, d0, d1, shortest, [&](double a, double b) {
        onEdge(edge1, g, a, b);
        onEdge(edge2, -g, a, b);
    });
}

void olStrp::WriteSvg(XmlCursor& xml, void* context, int flag) const
{
    if (!(flag & 0xFF))
        return;
    // The patterns, their draw segments and the edges are caches the writing may fill.
    olStrp& self = const_cast<olStrp&>(*this);
    if (Patterns.items.empty())
        self.Patterns.items.push_back(Copy(DefaultPattern()));
    if (DrawPatterns.items.empty())
        self.BuildDrawPatterns();
    const auto& D = DrawPatterns.items;
    if (D.empty())
        return;
    if (D.size() == 1 && D[0]->kind == 1)
        if (auto* po = dynamic_cast<const olPolyOffsetArc*>(&Figure()); po && po->OutlinePath.Segments.size() == 1) {
            po->OutlinePath.Segments[0]->WriteSvg(xml, context, flag);
            return;
        }
    const int w = EnclosingStrokeWidth(xml);
    // A rest of no more than two stroke widths gets no dash. Without a stroke width this is 0 and
    // the walk goes on to the very end.
    const double shortest = 2.0 * w;
    // Edges last fitted for the screen are refitted to the stroke width of the document. When none
    // is given, the present width is kept.
    if (w > 0 && w != EdgeWidth) {
        self.EdgeWidth = int16_t(w);
        if (LeftEdge)
            self.RecalcEdges();
    }
    const outlineFigure& base = Figure();
    const double L = base.GetLength();
    auto whole = [&](const outlineFigure& f, double f0, double f1) {
        const double l = f.GetLength();
        WriteSvgPart(f, xml, context, l * f0, l * f1);
    };
    auto dashes = [&](const outlineFigure& f, const kStrpPtrn& pattern, double d0, double d1) {
        WalkStripeDashes(pattern, d0, d1, shortest, [&](double a, double b) { WriteSvgPart(f, xml, context, a, b); });
    };
    for (size_t i = 0; i < D.size(); ++i) {
        const kStrpPtrn& pattern = *D[i];
        const double f0 = D.size() == 1 ? 0.0 : pattern.position;
        const double f1 = i + 1 < D.size() ? D[i + 1]->position : 1.0;
        if (!(f1 > f0))
            continue;
        switch (pattern.kind) {
        case 1: WriteSvgPart(base, xml, context, L * f0, L * f1); break;
        case 2: dashes(base, pattern, L * f0, L * f1); break;
        case 3:
            if (LeftEdge)
                whole(*LeftEdge, f0, f1);
            if (RightEdge)
                whole(*RightEdge, f0, f1);
            break;
        case 4:
            if (LeftEdge)
                dashes(*LeftEdge, pattern, LeftEdge->GetLength() * f0, LeftEdge->GetLength() * f1);
            if (RightEdge)
                whole(*RightEdge, f0, f1);
            break;
        case 5:
            if (LeftEdge)
                whole(*LeftEdge, f0, f1);
            if (RightEdge)
                dashes(*RightEdge, pattern, RightEdge->GetLength() * f0, RightEdge->GetLength() * f1);
            break;
        case 6: {
            const double step = pattern.gap == 0 ? 100.0 : pattern.gap;
            if (!(step > 0) || (L * f1 - L * f0) / step > kMaxSteps)
                break;
            // One circle per dot, the first at the start of the stretch. The end is excluded, so a
            // dot there belongs to the next stretch and is not written twice.
            for (double p = L * f0; p < L * f1; p += step) {
                const SPoint c = GetPointAtDistance(p);
                xml.AddElem(L"circle");
                xml.SetAttrib(L"cx", c.x);
                xml.SetAttrib(L"cy", c.y);
                xml.SetAttrib(L"r", int(pattern.innerGap / 2));
            }
            break;
        }
        case 8:
            if (LeftEdge && RightEdge) {
                const double h = RoundHalfTowardZero(SPoint::Distance(GetStartPoint(), LeftEdge->GetStartPoint()));
                WriteSvgDoubleDashes(base, *LeftEdge, *RightEdge, h, L * f0, L * f1, pattern, shortest,
                                     [&](const outlineFigure& edge, double s, double e) {
                                         WriteSvgPart(edge, xml, context, s, e);
                                     });
            }
            break;
        default: break;  // invisible, irregular
        }
    }
}
