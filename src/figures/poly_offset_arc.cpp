/*
 * Derives a drawn outline from a base chain whose end segments can be replaced by lateral shifts.
 * The base chain, the two shifts and their signed distances are the source data; Recalc builds the
 * outline from them, and the start, end and length the figure reports are the outline's, not the
 * base's. An edit therefore changes the source data first and then calls Recalc, except a plain
 * move, which carries every part along. A chain of one segment has room for one shift, which is
 * kept as the start shift and serves both ends.
 */
#include "figures/poly_offset_arc.h"

#include <cmath>

#include "figures/intersect.h"
#include "platform/archive/archive.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/dgm_scale.h"
#include "shapes/matrix.h"

IMPLEMENT_SERIAL(olPolyOffsetArc, outlineFigure, 1)

namespace {

// Keeps NaN and infinity out of the distances, for instance when Scale overflows; 0 stands for no
// lateral move.
double Finite(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

std::unique_ptr<olOffsetArc> NewShift(const olArc& seg, double inflection)
{
    return std::make_unique<olOffsetArc>(seg, 0.0, 1.33, inflection);
}

} // namespace

olPolyOffsetArc::olPolyOffsetArc(const olPolyArc& base) : BasePath(base)
{
    Recalc();
}

// The outline is copied as it stands instead of being worked out again, and a distance is taken
// over only together with its shift. o must be another object, because this one's segments are
// cleared before o's are read.
void olPolyOffsetArc::CopyFrom(const olPolyOffsetArc& o)
{
    BasePath.Segments.clear();
    for (const auto& s : o.BasePath.Segments)
        BasePath.Segments.push_back(std::make_unique<olArc>(*s));
    BasePath.Trace();
    OutlinePath.Segments.clear();
    for (const auto& s : o.OutlinePath.Segments)
        OutlinePath.Segments.push_back(std::make_unique<olArc>(*s));
    OutlinePath.Trace();
    StartOffsetDist = StopOffsetDist = 0.0;
    StartOffset.reset(o.StartOffset ? new olOffsetArc(*o.StartOffset) : nullptr);
    StopOffset.reset(o.StopOffset ? new olOffsetArc(*o.StopOffset) : nullptr);
    if (StartOffset)
        StartOffsetDist = o.StartOffsetDist;
    if (StopOffset)
        StopOffsetDist = o.StopOffsetDist;
}

void olPolyOffsetArc::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    if (ar.IsStoring()) {
        ar.WriteObject(StartOffset.get());
        ar.WriteObject(StopOffset.get());
        // The reader decides by the shift it has just read whether a distance follows, so both
        // objects must come before the distances. The outline is not stored; loading ends with
        // Recalc, which rebuilds it.
        if (StartOffset)
            ar << StartOffsetDist;
        if (StopOffset)
            ar << StopOffsetDist;
        BasePath.Serialize(ar);
        return;
    }
    StartOffset.reset();
    StopOffset.reset();
    StartOffset = ar.ReadObject<olOffsetArc>();
    StopOffset = ar.ReadObject<olOffsetArc>();
    StartOffsetDist = StopOffsetDist = 0.0;
    if (StartOffset)
        ar >> StartOffsetDist;
    if (StopOffset)
        ar >> StopOffsetDist;
    // Non-finite distances from storage mean no lateral move.
    StartOffsetDist = Finite(StartOffsetDist);
    StopOffsetDist = Finite(StopOffsetDist);
    BasePath.Serialize(ar);
    Recalc();
}

void olPolyOffsetArc::Recalc()
{
    // A shift without a half offset has no sideways move either, so a distance left over from an
    // earlier state is cleared before it can displace the segment.
    if (StartOffset && StartOffset->HalfOffset == 0.0)
        StartOffsetDist = 0.0;
    if (StopOffset && StopOffset->HalfOffset == 0.0)
        StopOffsetDist = 0.0;
    olArcArray pieces;
    // Lays a shift on its segment, or on the segment's parallel at the given distance, and copies
    // the resulting pieces to the outline; the shift keeps its own. The parallel takes whole
    // units, so 12.9 becomes 12 and -12.9 becomes -12, and the clamp keeps the conversion to
    // int32_t within range.
    auto shifted = [](olOffsetArc& shift, const olArc& seg, double dist, olArcArray& out) {
        if (dist == 0.0)
            shift.AssignGeometry(seg);
        else
            shift.AssignGeometry(ParallelSegment(seg, int32_t(std::clamp(std::trunc(dist), -2147483647.0, 2147483647.0))));
        for (const auto& s : shift.OutlinePath.Segments)
            out.push_back(std::make_unique<olArc>(*s));
    };
    const size_t n = BasePath.Segments.size();
    if (n > 0) {
        const olArc& s0 = *BasePath.Segments.front();
        if (StartOffset)
            shifted(*StartOffset, s0, StartOffsetDist, pieces);
        else
            pieces.push_back(std::make_unique<olArc>(s0));
        // With a single segment the start shift has already covered it, so a stop shift is dropped
        // for good: it does not come back when the chain grows again.
        if (n == 1) {
            StopOffset.reset();
            StopOffsetDist = 0.0;
        }
        for (size_t i = 1; i < n; ++i) {
            const olArc& s = *BasePath.Segments[i];
            if (i == n - 1 && StopOffset)
                shifted(*StopOffset, s, StopOffsetDist, pieces);
            else
                pieces.push_back(std::make_unique<olArc>(s));
        }
    }
    OutlinePath.Segments = std::move(pieces);
    OutlinePath.Trace();
}

void olPolyOffsetArc::DrawSelection(SDC& dc)
{
    OutlinePath.Draw(dc);
    BasePath.DrawSelection(dc);
}

void olPolyOffsetArc::Transform(const Matrix& m)
{
    // Only the base is transformed; Recalc lays the shifts on the moved segments with their half
    // offsets and distances unchanged.
    BasePath.Transform(m);
    Recalc();
}

void olPolyOffsetArc::RotateAbout(double angle, const SPoint& c)
{
    BasePath.RotateAbout(angle, c);
    Recalc();
}

// A mirror turns left into right: the shifts and their lateral moves change sign so
// that the outline worked out again is the mirror image of the old one.
void olPolyOffsetArc::TurnShiftsOver()
{
    StartOffsetDist = -StartOffsetDist;
    StopOffsetDist = -StopOffsetDist;
    for (olOffsetArc* shift : {StartOffset.get(), StopOffset.get()})
        if (shift)
            shift->HalfOffset = -shift->HalfOffset;
}

void olPolyOffsetArc::MirrorAboutVertical(int32_t x)
{
    BasePath.MirrorAboutVertical(x);
    // The signs must change before Recalc, which would otherwise lay the old shifts on the wrong
    // side of the mirrored base.
    TurnShiftsOver();
    Recalc();
}

void olPolyOffsetArc::MirrorAboutHorizontal(int32_t y)
{
    BasePath.MirrorAboutHorizontal(y);
    TurnShiftsOver();
    Recalc();
}

void olPolyOffsetArc::Scale(const double& f)
{
    BasePath.Scale(f);
    // Recalc does not rescale anything itself, so the distances and the shifts have to be scaled
    // here along with the base.
    StartOffsetDist = Finite(StartOffsetDist * f);
    StopOffsetDist = Finite(StopOffsetDist * f);
    if (StartOffset)
        StartOffset->Scale(f);
    if (StopOffset)
        StopOffset->Scale(f);
    Recalc();
}

void olPolyOffsetArc::Offset(const int32_t d[2])
{
    BasePath.Offset(d);
    // All parts move by the same amount and keep their relation, so no Recalc is needed; a part
    // left out here would no longer match the others.
    OutlinePath.Offset(d);
    if (StartOffset)
        StartOffset->Offset(d);
    if (StopOffset)
        StopOffset->Offset(d);
}

void olPolyOffsetArc::SetStartPoint(const SPoint& p)
{
    // p becomes the start of the base. With a start shift, the outline's start, which
    // GetStartPoint reports, can lie elsewhere.
    if (!BasePath.Segments.empty())
        BasePath.Segments.front()->SetStartPoint(p);
    BasePath.Trace();
    Recalc();
}

void olPolyOffsetArc::SetEndPoint(const SPoint& p)
{
    if (!BasePath.Segments.empty())
        BasePath.Segments.back()->SetEndPoint(p);
    BasePath.Trace();
    Recalc();
}

// Matches points exactly and answers 7 for the outline's start, 8 for its end and 9 for a shift's
// inflection (index 1 start, 2 stop); null outputs are skipped. The lookup can change the figure,
// even when it comes through the const overloads, which cast const away.
bool olPolyOffsetArc::FindSecondaryHandle(const SPoint& p, int* kind, int* index, double* angle)
{
    const size_t n = BasePath.Segments.size();
    olArc* s0 = n ? BasePath.Segments.front().get() : nullptr;
    olArc* sN = n ? BasePath.Segments.back().get() : nullptr;
    auto set = [&](int k, int i) {
        if (kind)
            *kind = k;
        if (index)
            *index = i;
        if (angle)
            *angle = 0.0;
        return true;
    };
    // A shift reset to nothing on its segment.
    auto reset = [](olOffsetArc& shift, const olArc& seg) {
        // This touches the shift alone. The figure's outline and StartOffsetDist or StopOffsetDist
        // keep their old values until the next Recalc, which MoveHandle runs.
        shift.HalfOffset = 0.0;
        shift.Recalc();
        shift.AssignGeometry(seg);
    };
    auto starts = [](const olOffsetArc& sh, const olArc& seg) {
        return SPoint::DistanceSquared(sh.GetStartPoint(), seg.PtStart);
    };
    auto ends = [](const olOffsetArc& sh, const olArc& seg) {
        return SPoint::DistanceSquared(sh.GetEndPoint(), seg.PtStop);
    };
    if (p == GetStartPoint()) {
        // A lone shift whose start lies nearer its segment than its end does is acting at the end.
        // Grabbing the start resets it, so that the drag begins from an unshifted segment; equal
        // distances leave it alone.
        if (StartOffset && s0 && n == 1 && StartOffset->HalfOffset != 0.0 &&
            starts(*StartOffset, *s0) < ends(*StartOffset, *s0))
            reset(*StartOffset, *s0);
        return set(7, 0);
    }
    if (p == GetEndPoint()) {
        if (n > 1) {
            if (StopOffset && sN && StopOffset->HalfOffset != 0.0 && starts(*StopOffset, *sN) > ends(*StopOffset, *sN))
                reset(*StopOffset, *sN);
        } else if (StartOffset && s0 && StartOffset->HalfOffset != 0.0 &&
                   starts(*StartOffset, *s0) > ends(*StartOffset, *s0)) {
            reset(*StartOffset, *s0);
        }
        return set(8, 0);
    }
    if (StartOffset && p == StartOffset->PtInflection)
        return set(9, 1);
    if (StopOffset && p == StopOffset->PtInflection)
        return set(9, 2);
    return false;
}

double olPolyOffsetArc::SignedDistance(const olArc& seg, const SPoint& segEnd, const SPoint& shiftEnd)
{
    const double dist = SPoint::Distance(shiftEnd, segEnd);
    // The distance alone has no side, so both candidates are tried and the nearer one gives the
    // sign. For a shift end 200 away on the negative side, the candidate at -200 coincides with it
    // and the answer is -200; a tie counts as positive.
    const SPoint minus = seg.OffsetPerpendicular(segEnd, -dist), plus = seg.OffsetPerpendicular(segEnd, dist);
    return SPoint::DistanceSquared(shiftEnd, minus) < SPoint::DistanceSquared(shiftEnd, plus) ? -dist : dist;
}

void olPolyOffsetArc::MoveHandle(const SPoint& p, int kind, int index, double angle)
{
    const size_t n = BasePath.Segments.size();
    if (n == 0)
        return;
    const olArc& s0 = *BasePath.Segments.front();
    const olArc& sN = *BasePath.Segments.back();
    // The first drag of an end creates its shift. The shift moves its own handle first, and the
    // distance is then measured from where its base arc ended up, so this order matters: Recalc
    // places the arc again from that distance.
    if (kind == 7) {
        if (!StartOffset)
            StartOffset = NewShift(s0, 0.66);
        StartOffset->MoveHandle(p, 7, index, angle);
        StartOffsetDist = SignedDistance(s0, s0.PtStart, StartOffset->BaseArc.PtStart);
    } else if (kind == 8 && n == 1) {
        // With one segment the end handle works on the start shift too, but measures at the stop
        // end.
        if (!StartOffset)
            StartOffset = NewShift(s0, 0.33);
        StartOffset->MoveHandle(p, 8, index, angle);
        StartOffsetDist = SignedDistance(s0, s0.PtStop, StartOffset->BaseArc.PtStop);
    } else if (kind == 8) {
        if (!StopOffset)
            StopOffset = NewShift(sN, 0.5);
        StopOffset->MoveHandle(p, 8, index, angle);
        StopOffsetDist = SignedDistance(sN, sN.PtStop, StopOffset->BaseArc.PtStop);
    } else if (kind == 9) {
        if (index == 1 && StartOffset)
            StartOffset->MoveHandle(p, 9, index, angle);
        else if (index == 2 && StopOffset)
            StopOffset->MoveHandle(p, 9, index, angle);
    }
    Recalc();
}

bool olPolyOffsetArc::GetEndOffsets(double* startShift, double* startPos, double* stopShift, double* stopPos) const
{
    double a = 0, b = 0, c = 0, d = 0;
    auto out = [&] {
        if (startShift)
            *startShift = a;
        if (startPos)
            *startPos = b;
        if (stopShift)
            *stopShift = c;
        if (stopPos)
            *stopPos = d;
    };
    if (!HasOffsets()) {
        out();
        return false;
    }
    if (BasePath.Segments.size() == 1 && StartOffset) {
        const olOffsetArc& s = *StartOffset;
        const double pos = s.InflectionRatio * s.BaseArc.GetLength();
        // The single shift is reported for the end where the outline strays farther from the base;
        // a tie goes to the start.
        if (SPoint::Distance(GetEndPoint(), BasePath.GetEndPoint()) >
            SPoint::Distance(GetStartPoint(), BasePath.GetStartPoint())) {
            c = s.HalfOffset;
            d = pos;
        } else {
            a = s.HalfOffset;
            b = pos;
        }
    } else {
        if (StartOffset) {
            a = StartOffset->HalfOffset;
            b = StartOffset->InflectionRatio * StartOffset->BaseArc.GetLength();
        }
        if (StopOffset) {
            const double bl = StopOffset->BaseArc.GetLength();
            c = StopOffset->HalfOffset;
            // The stop position counts from the start of the whole base chain: its length less the
            // part of the shift's arc beyond the inflection. For a chain of 1000, an arc of 400
            // and a ratio of 0.5 that is 1000 - 200 = 800.
            d = BasePath.GetLength() - (bl - bl * StopOffset->InflectionRatio);
        }
    }
    out();
    return true;
}

void olPolyOffsetArc::RemoveOffsetsBelow(const double& limit)
{
    // The sideways distance decides here, not the half offset, and a distance equal to the limit
    // is kept.
    if (StartOffset && std::fabs(StartOffsetDist) < limit) {
        StartOffset.reset();
        StartOffsetDist = 0.0;
        Recalc();
    }
    if (StopOffset && std::fabs(StopOffsetDist) < limit) {
        StopOffset.reset();
        StopOffsetDist = 0.0;
        Recalc();
    }
}

void olPolyOffsetArc::OnDragEnd()
{
    // Recalc keeps a shift whose half offset is 0, so such a shift lives through a drag and is
    // removed only here.
    if (StartOffset && StartOffset->HalfOffset == 0.0) {
        StartOffset.reset();
        StartOffsetDist = 0.0;
    }
    if (StopOffset && StopOffset->HalfOffset == 0.0) {
        StopOffset.reset();
        StopOffsetDist = 0.0;
    }
    Recalc();
}

std::wstring olPolyOffsetArc::GetStatusText(const DgmScale& scale, const std::wstring& offsetWord) const
{
    // The text shows twice the sideways distance without its sign, so -150 reads as 300. A doubled
    // distance that rounds to 0 counts as no offset, and a single offset is shown without a
    // number.
    const int32_t a = RoundHalfTowardZero(2 * std::fabs(StartOffsetDist));
    const int32_t b = RoundHalfTowardZero(2 * std::fabs(StopOffsetDist));
    if (a != 0 && b != 0)
        return offsetWord + L" 1: " + scale.FormatLu(a) + L"   " + offsetWord + L" 2: " + scale.FormatLu(b);
    if (a != 0 || b != 0)
        return offsetWord + L": " + scale.FormatLu(a != 0 ? a : b);
    return {};
}

void olPolyOffsetArc::AssignPolyArc(const olPolyArc& source)
{
    // When one segment becomes several, a shift that left the start in place was acting at the end
    // and becomes the stop shift. This has to be tested before the base is replaced, while base
    // and outline still belong together.
    if (BasePath.Segments.size() == 1 && source.Segments.size() > 1 && StartOffset && !StopOffset &&
        BasePath.GetStartPoint() == GetStartPoint()) {
        StopOffset = std::move(StartOffset);
        StopOffsetDist = StartOffsetDist;
        StartOffsetDist = 0.0;
    }
    BasePath.Segments.clear();
    for (const auto& s : source.Segments)
        BasePath.Segments.push_back(std::make_unique<olArc>(*s));
    BasePath.Trace();
    Recalc();
}

void olPolyOffsetArc::AssignGeometry(const outlineFigure& other)
{
    if (auto* chain = dynamic_cast<const olPolyArc*>(&other)) {
        AssignPolyArc(*chain);
        return;
    }
    // The arc is built completely from the other outline before the base is cleared. The shifts
    // stay and are laid on the new segment by Recalc.
    olArc a(other.GetStartPoint(), other.GetEndPoint());
    a.SetThroughPoint(other.GetMidPoint());
    BasePath.Segments.clear();
    BasePath.Segments.push_back(std::make_unique<olArc>(a));
    BasePath.Trace();
    Recalc();
}

void olPolyOffsetArc::AddSecondaryHandles(SDC& view, FigureHandles& handles) const
{
    if (BasePath.Segments.empty())
        return;
    const olArc& first = *BasePath.Segments.front();
    const olArc& last = *BasePath.Segments.back();
    // The arrows sit at the outline's ends but take their direction from the base's end segments,
    // turned a quarter turn so that they point across the direction of travel.
    const double a0 = first.DirectionAt(0.0), a1 = last.DirectionAt(last.GetLength());
    const SPoint s = GetStartPoint(), e = GetEndPoint();
    handles.push_back(
        std::make_unique<CArrowHandlePoint>(s, s, NormalizeAngle(a0 + 1.5707963267948966), 0, 4000, 3, 0, view));
    if (StartOffset)
        StartOffset->AddInflectionHandle(view, handles);
    handles.push_back(
        std::make_unique<CArrowHandlePoint>(e, e, NormalizeAngle(a1 + 1.5707963267948966), 0, 4000, 3, 0, view));
    if (StopOffset)
        StopOffset->AddInflectionHandle(view, handles);
}
