// Handles, dimension text and chain editing of arcs and poly-arcs (split, merge,
// mirror and the mirrored partner of a dragged handle).
#include <charconv>
#include <algorithm>
#include <cmath>
#include <cwchar>
#include <string>

#include "figures/intersect.h"
#include "figures/ol_arc.h"
#include "figures/poly.h"
#include "shapes/events.h"
#include "shapes/dgm_scale.h"
#include "shapes/handles.h"
#include "shapes/matrix.h"

namespace {

// "%f" in the C locale whatever the process locale.
std::wstring Fixed6(double v)
{
    // An infinite or undefined value is written as 0.000000, so the dimension text stays numeric.
    if (!std::isfinite(v))
        v = 0.0;
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return std::wstring(buf, r.ptr);
}

} // namespace

// SetDimension reads this text back, so keys and separators must stay in step with it. A straight
// line has no _chord_ entry, and a curved arc reports a _length_ of -1; both make SetDimension
// refuse that key.
std::wstring olArc::GetDimensionString() const
{
    const double rotation = kTwoPiModel - LineAngle(PtStart, PtStop);
    if (IsStraight())
        return L"_length_=" + std::to_wstring(RoundHalfTowardZero(GetLength())) + L";_rotation_=" + Fixed6(rotation) +
               L";_radius_=0;_ordinate_=0.0";
    return L"_length_=-1;_rotation_=" + Fixed6(rotation) + L";_radius_=" + std::to_wstring(RadiusLu) +
           L";_ordinate_=" + Fixed6(GetOrdinate()) + L";_chord_=" + Fixed6(GetChord());
}

// Start points suffice for all vertices but the last, because each segment begins where the one
// before it ends.
bool olPolyArc::IsVertex(const SPoint& p) const
{
    for (const auto& s : Segments)
        if (s->PtStart == p)
            return true;
    return !Segments.empty() && Segments.back()->PtStop == p;
}

// Splits only where p equals a segment's midpoint exactly, and only the first such segment. Other
// points change nothing and give false.
bool olPolyArc::SplitSegment(const SPoint& p)
{
    for (size_t i = 0; i < Segments.size(); ++i) {
        olArc& s = *Segments[i];
        if (!(s.GetMidPoint() == p))
            continue;
        std::unique_ptr<olArc> first;
        if (s.IsStraight()) {
            // The first half is built before the old segment's start moves, as it still needs that
            // start. The old object then serves as the second half.
            first = std::make_unique<olArc>(s.PtStart, p);
            s.PtStart = p;
        } else {
            // Both halves keep type and centre, so they lie on the same circle and the outline
            // does not change.
            first = std::make_unique<olArc>(s.PtStart, p, s.ArcType, s.PtCenter);
            s = olArc(p, s.PtStop, s.ArcType, s.PtCenter);
        }
        Segments.insert(Segments.begin() + std::ptrdiff_t(i), std::move(first));
        Reconnect();
        Trace();
        return true;
    }
    return false;
}

// The search begins with the second segment, so the chain's two end points cannot be merged away.
// Merging A-B and B-C at B leaves A-C.
bool olPolyArc::MergeSegments(const SPoint& p)
{
    for (size_t i = 1; i < Segments.size(); ++i) {
        if (!(Segments[i]->PtStart == p))
            continue;
        // The start must be taken over before the earlier segment is erased with it.
        Segments[i]->SetStartPoint(Segments[i - 1]->PtStart);
        Segments.erase(Segments.begin() + std::ptrdiff_t(i - 1));
        Reconnect();
        Trace();
        return true;
    }
    return false;
}

// Doubles the chain about the vertical line through its end point. With that line at x = 100, a
// point at 70 gets its partner at 130.
void olPolyArc::Mirror()
{
    if (Segments.empty())
        return;
    const int64_t X = Segments.back()->PtStop.x;
    auto mirror = [X](const SPoint& q) {
        const int64_t x = 2 * X - q.x;
        return SPoint(int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)), q.y);
    };
    const size_t count = Segments.size();
    // Runs backwards over the original count and swaps each segment's ends, so the copy continues
    // from the chain's end: A-B, B-C is followed by C-B', B'-A'.
    for (size_t k = count; k-- > 0;) {
        const olArc& s = *Segments[k];
        auto m = std::make_unique<olArc>(mirror(s.PtStop), mirror(s.PtStart));
        // The mirrored midpoint restores the bend, so the arc's turning sense need not be reversed
        // by hand.
        if (!s.IsStraight())
            m->SetThroughPoint(mirror(s.GetMidPoint()));
        Segments.push_back(std::move(m));
    }
    Reconnect();
    Trace();
}

// Changes radius and centre while both end points stay. A value of -1 asks for a semicircle. Every
// refusal comes before the first change, so false leaves the arc as it was.
bool olArc::SetRadius(double r)
{
    const double h = GetChord() / 2;
    const SPoint mid((int32_t)((int64_t(PtStart.x) + PtStop.x) / 2), (int32_t)((int64_t(PtStart.y) + PtStop.y) / 2));
    SPoint c1, c2;
    bool semi = r == -1;
    int32_t radius = 0;
    if (!semi) {
        if (!(r > 0) || r > 2147483647.0)
            return false;
        // The possible centres are where circles of radius r about both ends meet; there are none
        // if r is below half the chord. Within a tenth of that half a semicircle is taken: for a
        // half of 100, 95 becomes 100 and 85 is refused.
        if (IntersectCircles(PtStart, int32_t(r), PtStop, int32_t(r), c1, c2) == 0) {
            if (h / 10 > std::fabs(h - r))
                semi = true;
            else
                return false;
        } else {
            radius = int32_t(r);
        }
    }
    if (semi) {
        c1 = c2 = mid;
        radius = RoundHalfTowardZero(h);
    }
    if (radius < 1)
        return false;
    const olArc saved = *this;
    RadiusLu = radius;
    if (c1 == c2) {
        PtCenter = c1;
        if (IsStraight())
            ArcType = 2;
        return true;
    }
    if (IsStraight()) {
        ArcType = 2;
        // IsLargeArc judges the centre set at that moment, so c1 is tried first and c2 replaces it
        // if the arc came out large. A former line thus becomes the smaller arc.
        PtCenter = c1;
        if (IsLargeArc())
            PtCenter = c2;
        return true;
    }
    // A former semicircle has no nearer side to keep, so here the larger arc is chosen.
    if (saved.PtCenter == mid) {
        PtCenter = c1;
        if (!IsLargeArc())
            PtCenter = c2;
        return true;
    }
    // Otherwise the centre nearest the old one keeps the arc bulging to the same side.
    PtCenter = SPoint::DistanceSquared(c1, saved.PtCenter) < SPoint::DistanceSquared(c2, saved.PtCenter) ? c1 : c2;
    return true;
}

bool olArc::SetDimension(olArc& arc, const DgmScale& scale, const std::wstring& key, int value)
{
    if (key == L"_ordinate_") {
        double v = value;
        // Only positive values are capped: a chord of 141.4 allows at most 1410. Zero and negative
        // values pass unchanged.
        if (v > 0)
            v = std::min({v, 10.0 * std::trunc(arc.GetChord()), 11430000.0});
        arc.SetOrdinate(v);
        return true;
    }
    if (key == L"_radius_") {
        const double r = std::min(value, 11430000);
        // Below half the chord, rounded up, no arc fits, so a semicircle is used. For a chord of
        // 141.4 the limit is 71: 70 gives the semicircle, 71 a real radius.
        return r < std::ceil(arc.GetChord() * 0.5) ? arc.SetRadius(-1) : arc.SetRadius(r);
    }
    if (key != L"_length_" && key != L"_chord_")
        return false;
    const std::wstring text = arc.GetDimensionString();
    const std::wstring k = key + L"=";
    const size_t at = text.find(k);
    if (at == std::wstring::npos)
        return false;
    // The current value as a decimal integer, as the line reads its length ("141.421356"
    // gives 141).
    const size_t from = at + k.size();
    const size_t to = text.find_first_of(L";\r\n", from);
    int current = 0;
    try {
        current = std::stoi(text.substr(from, to == std::wstring::npos ? std::wstring::npos : to - from));
    } catch (...) {
        current = 0;
    }
    int f = 2;
    switch (scale.worldUnit) {
    case 2: f = 24; break;
    case 3: f = 200; break;
    case 4: f = 32; break;
    case 5: f = 20; break;
    default: f = 2; break;
    }
    int v = std::min(value, 11430000);
    // The lower limits are applied after the cap. With 1000 units per unit and world unit 5 the
    // least value is 50, and in no case is it under 4.
    v = std::max(v, int(uint16_t(scale.unitsPerUnit)) / f);
    v = std::max(v, 4);
    // Also keeps the division below from meeting zero.
    if (current <= 0 || current == v)
        return false;
    const double s = double(v) / current;
    const WorldRect b = arc.GetBoundRect();
    // Taken before the arc is turned, and used for both turns and the scaling, so all three share
    // one fixed point.
    const SPoint c(int32_t((int64_t(b.left) + b.right) / 2), int32_t((int64_t(b.top) + b.bottom) / 2));
    const double angle = LineAngle(arc.PtStart, arc.PtStop);
    if (angle != 0)
        arc.RotateAbout(angle, c);
    Matrix m(3, 3);
    m.SetIdentity();
    m.At(0, 0) = s;
    // Keeps c.x in place while x is scaled: with s = 2 and c.x = 50, 50 stays 50 and 60 becomes
    // 70. Scaling acts on x alone, which is why the chord is turned level first and back
    // afterwards.
    m.At(2, 0) = c.x * (1 - s);
    arc.Transform(m);
    if (angle != 0)
        arc.RotateAbout(-angle, c);
    return true;
}
