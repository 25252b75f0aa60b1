// The network operations: bounds, junctions and corner joins, elements following
// their lines, lines following a moved line, and the style hand-down.
#include "structures/line_network.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cwctype>
#include <cstdio>
#include <cwchar>

#include "core/res_string.h"
#include "core/vi_color.h"
#include "drawing/drawing_ui.h"
#include "figures/closed_figures.h"
#include "figures/intersect.h"
#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/style.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"

namespace {

// The full turn from which GetRectBounds subtracts a line's angle to get the rotation it hands to
// cfRect.
constexpr double kNetTwoPi = 6.28318531;

// True when the points lie within distance t of each other, limit included: with t = 5 a gap of
// (3, 4) matches, as 25 <= 25, and (4, 4) does not, as 32 > 25. Differences are taken in 64 bits
// so that far apart coordinates can't overflow, and the per-axis test also turns down a negative
// t, which squaring would hide.
bool NetPointsMatch(const SPoint& a, const SPoint& b, int64_t t)
{
    const int64_t dx = int64_t(a.x) - b.x, dy = int64_t(a.y) - b.y;
    return std::llabs(dx) <= t && std::llabs(dy) <= t && double(dx) * dx + double(dy) * dy <= double(t) * t;
}

// World y grows upwards, so the union takes the larger top and the smaller bottom.
WorldRect NetUnion(const WorldRect& a, const WorldRect& b)
{
    return WorldRect{std::min(a.left, b.left), std::max(a.top, b.top), std::max(a.right, b.right),
                     std::min(a.bottom, b.bottom)};
}

// Four zeros mark a box with nothing in it. A box of no size elsewhere in the plane still counts
// as real.
bool NetIsEmptyBox(const WorldRect& r)
{
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

// Fixed text form with three decimals, in which JoinWallCorner stores its extension lengths;
// infinity and NaN are written as 0.000.
std::wstring NetFormat3(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", std::isfinite(v) ? v : 0.0);
    return std::wstring(buf, buf + std::char_traits<char>::length(buf));
}

} // namespace

// Reads the decimal number at the start of a property text and ignores what follows: " 12.5e2mm"
// gives 1250, ".5" gives 0.5, while "", "." and "abc" give 0. The extent is scanned by hand so
// that wcstod is not handed the hex, "inf" or "nan" forms it would accept; "0x10" therefore reads
// as 0.
double NetExtensionValue(const std::wstring& text)
{
    auto digits = [&text](size_t i) {
        while (i < text.size() && text[i] >= L'0' && text[i] <= L'9')
            ++i;
        return i;
    };
    size_t begin = 0;
    while (begin < text.size() && std::iswspace(text[begin]))
        ++begin;
    size_t end = begin < text.size() && (text[begin] == L'+' || text[begin] == L'-') ? begin + 1 : begin;
    const size_t whole = end;
    end = digits(end);
    bool any = end > whole;
    if (end < text.size() && text[end] == L'.') {
        const size_t fraction = end + 1;
        end = digits(fraction);
        any = any || end > fraction;
    }
    if (!any)
        return 0;
    // The exponent is taken over only when a digit follows it, so "3e" and "3e+" both read as 3.
    if (end < text.size() && (text[end] == L'e' || text[end] == L'E')) {
        size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == L'+' || text[exponent] == L'-'))
            ++exponent;
        if (const size_t stop = digits(exponent); stop > exponent)
            end = stop;
    }
    // A number too big for a double comes back from wcstod as infinity and ends as 0, whereas a
    // large finite one is held to a thousand million either way.
    const double v = std::wcstod(text.substr(begin, end - begin).c_str(), nullptr);
    return std::isfinite(v) ? std::clamp(v, -1.0e9, 1.0e9) : 0.0;
}

// Direction from a to b in whole degrees. An angle just under a full turn, such as 359.7, rounds
// to 360 and is folded to 0, so one direction doesn't get two values.
int WholeDegrees(const SPoint& a, const SPoint& b)
{
    int d = RoundHalfTowardZero(LineAngle(a, b) / 0.017453293);
    return d == 360 ? 0 : d;
}

// Moves both ends outwards by d, so a line of length 100 with d = 50 becomes 200 long. Both moves
// aim at the ends of the original l, not at the end already moved in out. A line whose ends
// coincide has no direction and is returned as it is.
olLn LengthenedLine(const olLn& l, double d)
{
    if (l.PtStart == l.PtStop)
        return l;
    olLn out = l;
    out.PtStart.MoveToward(l.PtStop, -d);
    out.PtStop.MoveToward(l.PtStart, -d);
    return out;
}

// On false, at keeps the value it had, so callers must test the result before using it.
bool SegmentIntersection(const olLn& a, const olLn& b, SPoint& at)
{
    kSingleIntersectColl coll;
    if (!IntersectSegments(a.PtStart, a.PtStop, b.PtStart, b.PtStop, coll, 0))
        return false;
    at = coll.point;
    return true;
}

// Gives the place for a dragged line end whose other end F stays fixed. In a rotated network only
// Ctrl snaps; otherwise Ctrl snaps to steps of 15 degrees and a plain drag uses the event's own
// snapping.
SPoint SnapDraggedLineEnd(event_mouse& e, const SPoint& F, double rotation)
{
    const bool ctrl = (e.keyFlags & KeyFlag::Ctrl) != 0;
    if (rotation != 0) {
        if (!ctrl)
            return e.point;
        // The point is turned back into the unrotated plan, snapped there and turned forward
        // again, so the 15 degree steps count from the rotated network's axes and not from the
        // page's.
        SPoint q = e.point;
        q.RotateAbout(-rotation, F);
        q = SnapTo15Degrees(q, F);
        q.RotateAbout(rotation, F);
        return q;
    }
    if (ctrl)
        return SnapTo15Degrees(e.point, F);
    // SnapToPoint works on the event itself, so its point is put back afterwards and the caller's
    // event still holds the raw position.
    const SPoint keep = e.point;
    e.SnapToPoint(F);
    const SPoint p = e.point;
    e.point = keep;
    return p;
}

// ---- lines and elements -------------------------------------------------------------

void kNetLine::GetSideLines(olLn& left, olLn& right) const
{
    // The sides come from planLine, the unrotated plan, because JoinWallCorner compares them with
    // plan midpoints. GetOutlinePolygon builds its sides from drawnLine instead.
    const double hw = GetHalfWidth();
    left = olLn(planLine.OffsetPerpendicular(planLine.PtStart, hw), planLine.OffsetPerpendicular(planLine.PtStop, hw));
    right = olLn(planLine.OffsetPerpendicular(planLine.PtStart, -hw),
                 planLine.OffsetPerpendicular(planLine.PtStop, -hw));
}

// A leading byte tells whether the drawn line equals the plan line. If it does, one line is stored
// and loading copies it; an unrotated network thus stores each line once. Both branches must keep
// the same order: byte, plan line, drawn line.
void kNetLine::SerializeLines(CArchive& ar)
{
    if (ar.IsStoring()) {
        const bool same = drawnLine.PtStart == planLine.PtStart && drawnLine.PtStop == planLine.PtStop;
        ar << uint8_t(same ? 1 : 0);
        planLine.Serialize(ar);
        if (!same)
            drawnLine.Serialize(ar);
        return;
    }
    const uint8_t same = ar.ReadValue<uint8_t>();
    planLine.Serialize(ar);
    if (same != 0)
        drawnLine = planLine;
    else
        drawnLine.Serialize(ar);
}

// Order in the archive: schema byte, junction flags, shape part, lines. Whether the flags are
// present depends on the schema being written when storing, but on the schema found in the archive
// when loading, so older data is still read in step.
void kNetLine::SerializeLine(CArchive& ar, uint8_t schema, uint8_t flagsSince)
{
    const uint8_t stored = SerializeByte(ar, schema);
    SerializeOptionalUInt(ar, junctionFlags, ar.IsStoring() ? schema : stored, flagsSince);
    kShape::Serialize(ar);
    SerializeLines(ar);
}

// Hands out the address of the flag word, so a caller can change junctionFlags through it; word
// may be null when just the group number is wanted.
int32_t kNetLine::JunctionFlagGroup(uint32_t** word, uint32_t group)
{
    if (word)
        *word = &junctionFlags;
    return int32_t(group);
}

// The junction flags are cleared last, after the attributes are copied: they record which ends of
// the original met other lines, and the copy gets its own from the next UpdateJunctions. The
// return value is out itself, not a new object.
kShape* kNetLine::CloneLineInto(kNetLine* out) const
{
    out->planLine = planLine;
    out->drawnLine = drawnLine;
    out->CopyAttributesFrom(*this);
    out->junctionFlags = 0;
    return out;
}

// Corners of the drawn band in order round the outline: left start, left stop, right stop, right
// start. With a half width of 0 both sides lie on the drawn line. The order matters, since
// swapping the last two would make the polygon cross itself.
std::array<SPoint, 4> kNetLine::GetOutlinePolygon() const
{
    olLn left = drawnLine, right = drawnLine;
    const int32_t h = GetHalfWidth();
    if (h != 0) {
        left = olLn(drawnLine.OffsetPerpendicular(drawnLine.PtStart, h), drawnLine.OffsetPerpendicular(drawnLine.PtStop, h));
        right = olLn(drawnLine.OffsetPerpendicular(drawnLine.PtStart, -h),
                     drawnLine.OffsetPerpendicular(drawnLine.PtStop, -h));
    }
    // ExtStartN/ExtStopN lengthen the left side, ExtStartO/ExtStopO the right one.
    auto extend = [&](olLn& side, uint16_t startProp, uint16_t stopProp) {
        if (side.PtStart == side.PtStop)
            return;
        // Both moves take their direction from the side as it was. A negative value shortens, and
        // a start moved past the stop would otherwise turn the direction for the second move
        // round.
        const olLn orig = side;
        const std::wstring a = GetProperty(startProp), b = GetProperty(stopProp);
        if (!a.empty())
            side.PtStart.MoveToward(orig.PtStop, -NetExtensionValue(a));
        if (!b.empty())
            side.PtStop.MoveToward(orig.PtStart, -NetExtensionValue(b));
    };
    extend(left, 34, 37);
    extend(right, 35, 38);
    return {left.PtStart, left.PtStop, right.PtStop, right.PtStart};
}

// A line colour set in the shape's own style wins; without one, the pen now selected in the device
// context decides.
COLORREF kNetLine::GetBodyColor(SDC& dc) const
{
    viColor own;
    if (GetStyle().GetLineColor(own))
        return COLORREF(own.GetColor());
    SdcLogPen pen;
    dc.GetLogPen(pen);
    return pen.lopnColor;
}

// Fills the outline polygon in one colour, with line weight and pattern set to 0. The selector is
// a named local so that it lives until the polygon has been drawn.
void kNetLine::DrawOutline(SDC& dc, COLORREF color) const
{
    const auto c = GetOutlinePolygon();
    kStyle body;
    body.SetLineWeight(0);
    body.SetLinePattern(0);
    body.SetLineColorRGB(color, 0);
    body.SetFillColorRGB(color, 1, 0);
    kStyleSelector sel(dc, body);
    dc.DrawPolygon(c.data(), 4);
}

// Box of the plan line as a rotated rectangle about its midpoint, lengthened by half a width at
// both ends: a level line from x = 0 to 100 with width 10 spans -5 to 105. Rotation and corner
// extensions of the drawn line don't enter here, unlike in GetBounds. The length is clamped before
// the cast, since a double beyond the int32 range can't be converted.
WorldRect kNetLine::GetRectBounds() const
{
    const double len = std::ceil(planLine.GetLength());
    const int64_t w = GetWidth();
    const int32_t length = int32_t(std::clamp<double>(len + double(w), 0.0, 2147483647.0));
    const cfRect r(planLine.GetMidPoint(), length, int32_t(w), kNetTwoPi - LineAngle(planLine.PtStart, planLine.PtStop));
    return r.GetBoundRect();
}

// Box of the drawn outline, corner extensions included. It starts from the first corner and not
// from zeros, which would pull the origin into the box.
WorldRect kNetLine::GetBounds() const
{
    const auto c = GetOutlinePolygon();
    WorldRect r{c[0].x, c[0].y, c[0].x, c[0].y};
    for (const SPoint& p : c) {
        r.left = std::min(r.left, p.x);
        r.right = std::max(r.right, p.x);
        r.bottom = std::min(r.bottom, p.y);
        r.top = std::max(r.top, p.y);
    }
    return r;
}

// The reach is at least half the width plus one, so a point anywhere across the band hits even
// with a small tolerance, and a line of no width can still be hit.
bool kNetLine::HitTest(const SPoint& p, int tolerance) const
{
    return drawnLine.HitTest(p, std::max(tolerance, GetHalfWidth() + 1));
}

// Distance to the edge of the band, 0 for points inside it.
double kNetLine::DistanceTo(const SPoint& p) const
{
    return std::max(0.0, drawnLine.DistanceTo(p) - GetHalfWidth());
}

// Plan and drawn line are changed together here and in the three methods below; changing one alone
// would pull the picture away from the geometry the junctions are computed from.
void kNetLine::Transform(const Matrix& m)
{
    planLine.Transform(m);
    drawnLine.Transform(m);
}

void kNetLine::Scale(double factor)
{
    if (!std::isfinite(factor))
        return;
    GetStyle().Scale(factor);
    planLine.Scale(factor);
    drawnLine.Scale(factor);
}

void kNetLine::Offset(int32_t dx, int32_t dy)
{
    const int32_t d[2] = {dx, dy};
    planLine.Offset(d);
    drawnLine.Offset(d);
}

void kNetLine::RotateAbout(double angle, const SPoint& centre)
{
    if (!std::isfinite(angle))
        return;
    planLine.RotateAbout(angle, centre);
    drawnLine.RotateAbout(angle, centre);
}

void kNetLine::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    drawnLine.AddHandles(dc, out);
}

void kNetLine::DrawDragFeedback(SDC& dc, int)
{
    const auto c = GetOutlinePolygon();
    dc.DrawPolygon(c.data(), 4);
}

void kNetElement::DrawDragFeedback(SDC& dc, int)
{
    olLn stretch = GetElementLine();
    stretch.Draw(dc);
}

// Signed distance from the grabbed point to the element's middle, positive when the grab is nearer
// the line's start. SlideAlongLine adds it back so the element doesn't jump under the pointer:
// middle at 50, grabbed at 40, gives +10, and a pointer at 60 then puts the middle at 70.
double kNetElement::GrabOffsetAt(const SPoint& point) const
{
    const olLn stretch = GetElementLine();
    const SPoint at = ClosestPointOnSegment(point, stretch.PtStart, stretch.PtStop);
    const double g = SPoint::Distance(stretch.GetMidPoint(), at);
    return SPoint::Distance(at, stretch.PtStart) < SPoint::Distance(at, stretch.PtStop) ? g : -g;
}

void kNetElement::SlideAlongLine(const SPoint& point, double grabOffset)
{
    const double L = lineCopy.GetLength();
    // Written as a negation so that a NaN length leaves here too, before the division by L.
    if (!(L > 0))
        return;
    const SPoint nearest = lineCopy.GetNearestPoint(point);
    double f = SPoint::Distance(lineCopy.PtStart, point);
    // A pointer past either end counts as being at that end. SetPosition then applies the margin.
    if (nearest == lineCopy.PtStart)
        f = 0;
    else if (nearest == lineCopy.PtStop)
        f = L;
    SetPosition((f + grabOffset) / L);
}

// Takes the values as given apart from SanitizePlacement, so a position outside 0 to 1 is kept;
// the margin is enforced by SetPosition, not here.
void kNetElement::Place(uint32_t line, const olLn& copy, double pos, double length)
{
    lineId = line;
    lineCopy = copy;
    position = pos;
    size = length;
    SanitizePlacement();
}

// The length is limited so that the element, centred on its position, stays within the line: on a
// line of 100 at position 0.25 the limit is 2 * 100 * 0.25 = 50. A position outside 0 to 1 makes
// the limit negative, which ends as length 0.
void kNetElement::SetLength(double s)
{
    if (!std::isfinite(s))
        return;
    const double L = lineCopy.GetLength();
    size = std::max(0.0, std::min(s, 2 * L * std::min(position, 1 - position)));
}

void kNetElement::SerializeBody(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(lineId);
        lineCopy.Serialize(ar);
        ar << position << size;
        return;
    }
    lineId = uint32_t(ar.ReadValue<int32_t>());
    lineCopy.Serialize(ar);
    ar >> position >> size;
    // Archive data may hold NaN or huge values, so they are brought into range before other
    // methods calculate with them.
    SanitizePlacement();
}

void kNetElement::Transform(const Matrix& m)
{
    // The length is sent through the matrix as a line along the x axis; measuring between two
    // transformed points cancels any shift in the matrix. The cap at 2.0e9 keeps the value within
    // int32, and the cast drops the fraction.
    olLn v(SPoint(0, 0), SPoint(int32_t(std::clamp(size, 0.0, 2.0e9)), 0));
    v.Transform(m);
    const double len = v.GetLength();
    if (std::isfinite(len))
        size = len;
    lineCopy.Transform(m);
}

// Position is a fraction of the line and needs no scaling. A negative factor would make the length
// negative, which SanitizePlacement turns into 0.
void kNetElement::Scale(double factor)
{
    if (!std::isfinite(factor))
        return;
    size *= factor;
    lineCopy.Scale(factor);
    SanitizePlacement();
}

void kNetElement::Offset(int32_t dx, int32_t dy)
{
    const int32_t d[2] = {dx, dy};
    lineCopy.Offset(d);
}

void kNetElement::RotateAbout(double angle, const SPoint& centre)
{
    if (std::isfinite(angle))
        lineCopy.RotateAbout(angle, centre);
}

// Clamps the position so that a margin stays free at both ends. If PositionMargin() gives 0.5, an
// element of 20 on a line of 100 has m = 0.1 and stays within 0.1 to 0.9. A value that isn't
// finite becomes the middle.
void kNetElement::SetPosition(double value)
{
    const double L = lineCopy.GetLength();
    const double m = L > 0 ? size * PositionMargin() / L : 0.0;
    if (!std::isfinite(value))
        value = 0.5;
    // An element too long for its line sits in the middle. The test is also needed because
    // std::clamp is undefined when its lower limit exceeds the upper one.
    if (m > 1 - m)
        position = 0.5;
    else
        position = std::clamp(value, m, 1 - m);
}

// The stretch the element covers, centred on its position: 0.5 on a line of 100 with size 20 gives
// 40 to 60. It is measured on lineCopy, so it is as current as the last attach.
olLn kNetElement::GetElementLine() const
{
    const double L = lineCopy.GetLength();
    const double c = position * L;
    return olLn(lineCopy.GetPointAtDistance(c - size / 2), lineCopy.GetPointAtDistance(c + size / 2));
}

// Makes the numbers usable without forcing the element onto its line: position may remain far
// outside 0 to 1, and size ends between 0 and 2.0e9, which fits an int32.
void kNetElement::SanitizePlacement()
{
    if (!std::isfinite(position))
        position = 0.5;
    position = std::clamp(position, -1.0e6, 1.0e6);
    if (!std::isfinite(size) || size < 0)
        size = 0.0;
    size = std::min(size, 2.0e9);
}

// ---- collection walks -----------------------------------------------------------------

std::vector<kNetLine*> kLineNetwork::CollectLines() const
{
    // The list is built anew on each call, in the collection's order, which decides ties
    // elsewhere: the first matching line wins in UpdateJunctions, DragLine and NearestLine. The
    // pointers are borrowed from the collection.
    std::vector<kNetLine*> out;
    for (kShape* s : m_coll.Shapes())
        if (s->IsKindOf(m_family.lineClass))
            out.push_back(static_cast<kNetLine*>(s));
    return out;
}

std::vector<kNetElement*> kLineNetwork::CollectElements() const
{
    std::vector<kNetElement*> out;
    for (kShape* s : m_coll.Shapes())
        if (s->IsKindOf(m_family.elementClass))
            out.push_back(static_cast<kNetElement*>(s));
    return out;
}

// An id that belongs to some other kind of shape gives null, just like an unknown one; the class
// test is what makes the cast valid.
kNetLine* kLineNetwork::FindLine(uint32_t id) const
{
    kShape* s = nullptr;
    if (!m_coll.Lookup(int32_t(id), s) || !s->IsKindOf(m_family.lineClass))
        return nullptr;
    return static_cast<kNetLine*>(s);
}

// Union of the plan boxes, all zeros when there are no lines. The any flag is needed because a
// union begun with the zero box would stretch the result to the origin.
WorldRect kLineNetwork::GetLineBounds() const
{
    WorldRect out{};
    bool any = false;
    for (const kNetLine* l : CollectLines()) {
        const WorldRect box = l->GetRectBounds();
        if (NetIsEmptyBox(box))
            continue;
        out = any ? NetUnion(out, box) : box;
        any = true;
    }
    return out;
}

SPoint kLineNetwork::GetNetworkCentre() const
{
    const WorldRect b = GetLineBounds();
    return SPoint(int32_t(b.left + (int64_t(b.right) - b.left) / 2), int32_t(b.bottom + (int64_t(b.top) - b.bottom) / 2));
}

// In exact arithmetic this is a rotation about the box centre C: the shift (dx, dy) brings the
// turned centre back onto C. The pivot lies four times width plus height to the left, and points
// are held as integers in between, so a direct rotation about C could give slightly different
// coordinates.
SPoint kLineNetwork::RotateFarPivot(const SPoint& p, const WorldRect& b, double rotation)
{
    const SPoint C(int32_t(b.left + (int64_t(b.right) - b.left) / 2), int32_t(b.bottom + (int64_t(b.top) - b.bottom) / 2));
    const int64_t w = int64_t(b.right) - b.left, h = int64_t(b.top) - b.bottom;
    const SPoint F(SaturatingAdd(C.x, -4 * (w + h)), C.y);
    SPoint Cp = C;
    Cp.RotateAbout(rotation, F);
    const int64_t dx = int64_t(C.x) - Cp.x, dy = int64_t(C.y) - Cp.y;
    const SPoint Fp(SaturatingAdd(F.x, dx), SaturatingAdd(F.y, dy));
    SPoint q(SaturatingAdd(p.x, dx), SaturatingAdd(p.y, dy));
    q.RotateAbout(rotation, Fp);
    return q;
}

// ---- junctions --------------------------------------------------------------------------

void kLineNetwork::UpdateJunctions(double rotation)
{
    // The steps build on each other: drawn lines from the plan, old marks cleared, corners, ends
    // against the sides of other lines, and last the elements. Junctions are found on the plan
    // lines, so rotation has no influence on which ends meet.
    const std::vector<kNetLine*> lines = CollectLines();
    if (!m_family.usesRotation || rotation == 0 || !std::isfinite(rotation)) {
        for (kNetLine* l : lines)
            l->drawnLine = l->planLine;
    } else {
        // The box is that of the plan lines and stays fixed during the loop. Since drawn lines are
        // derived from the plan on each run, repeated calls don't add up the rotation.
        const WorldRect b = GetLineBounds();
        for (kNetLine* l : lines)
            l->drawnLine = olLn(RotateFarPivot(l->planLine.PtStart, b, rotation),
                                RotateFarPivot(l->planLine.PtStop, b, rotation));
    }
    // Marks from the previous run have to go first, or an end moved away from its neighbour would
    // still count as joined.
    const uint32_t bothBits = m_family.startBit | m_family.stopBit;
    for (kNetLine* l : lines) {
        l->Exec_FlagSet(m_family.flagGroup, bothBits, false);
        for (uint16_t id : m_family.clearedProperties)
            l->SetProperty(id, L"");
        if (m_family.startMetProperty)
            l->SetProperty(m_family.startMetProperty, L"");
        if (m_family.stopMetProperty)
            l->SetProperty(m_family.stopMetProperty, L"");
    }
    if (m_family.cornerJoins) {
        for (size_t i = 0; i < lines.size(); ++i)
            for (size_t j = i + 1; j < lines.size(); ++j) {
                kNetLine& a = *lines[i];
                kNetLine& b = *lines[j];
                // The wider of the two lines sets how far apart two ends may lie and still meet:
                // widths 20 and 30 allow 30.
                const int64_t t = std::max(a.GetWidth(), b.GetWidth());
                const SPoint as = a.planLine.PtStart, ae = a.planLine.PtStop;
                const SPoint bs = b.planLine.PtStart, be = b.planLine.PtStop;
                bool aStart = false, bStart = false, found = true;
                // The pairs of ends are tried in a fixed order and the first match counts, so two
                // lines join at one corner at most, even if both of their ends meet.
                if (NetPointsMatch(as, bs, t))
                    aStart = bStart = true;
                else if (NetPointsMatch(as, be, t))
                    aStart = true;
                else if (NetPointsMatch(ae, bs, t))
                    bStart = true;
                else if (!NetPointsMatch(ae, be, t))
                    found = false;
                if (!found)
                    continue;
                a.Exec_FlagSet(m_family.flagGroup, aStart ? m_family.startBit : m_family.stopBit, true);
                b.Exec_FlagSet(m_family.flagGroup, bStart ? m_family.startBit : m_family.stopBit, true);
                // With a third line ending at the same corner the ends keep their flags but get no
                // extension, as JoinWallCorner works out a corner between exactly two lines.
                const SPoint Q = aStart ? as : ae;
                bool third = false;
                for (size_t k = 0; k < lines.size() && !third; ++k)
                    if (k != i && k != j &&
                        (NetPointsMatch(lines[k]->planLine.PtStart, Q, t) || NetPointsMatch(lines[k]->planLine.PtStop, Q, t)))
                        third = true;
                if (!third)
                    JoinWallCorner(a, aStart, b, bStart);
            }
    }
    // Second pass, for ends that run into the body of another line. Depending on the family, ends
    // flagged as corners are left out beforehand, or hits closer to an end of the other line than
    // its width are passed over. The first line that fits is recorded, and the search for that end
    // stops.
    for (kNetLine* l : lines) {
        for (int end = 0; end < 2; ++end) {
            const uint32_t bit = end == 0 ? m_family.startBit : m_family.stopBit;
            const SPoint p = end == 0 ? l->planLine.PtStart : l->planLine.PtStop;
            if (!m_family.sideNeedsClearEnds && l->Qry_Flag(m_family.flagGroup, bit))
                continue;
            for (kNetLine* k : lines) {
                if (k == l)
                    continue;
                // The comparison is strict, so an end exactly on the edge doesn't count and a line
                // of no width can't be met this way.
                if (!(k->planLine.DistanceTo(p) < k->GetHalfWidth()))
                    continue;
                if (m_family.sideNeedsClearEnds && (SPoint::Distance(p, k->planLine.PtStart) < k->GetWidth() ||
                                                    SPoint::Distance(p, k->planLine.PtStop) < k->GetWidth()))
                    continue;
                l->Exec_FlagSet(m_family.flagGroup, bit, true);
                const uint16_t prop = end == 0 ? m_family.startMetProperty : m_family.stopMetProperty;
                if (prop)
                    l->SetProperty(prop, std::to_wstring(k->GetId()));
                break;
            }
        }
    }
    // Comes last, so the elements are attached to lines whose drawn position and flags are final.
    ElementsFollowLines();
}

// Closes the outer gap of a two-line corner by storing how far both outer sides must run on to
// meet. Walls 10 wide from (0, 0) to (100, 0) and to (0, 100) have outer sides y = -5 and x = -5,
// crossing at (-5, -5), so both get "5.000". GetOutlinePolygon reads the values back.
void kLineNetwork::JoinWallCorner(kNetLine& A, bool aAtStart, kNetLine& B, bool bAtStart)
{
    olLn aN, aO, bN, bO;
    A.GetSideLines(aN, aO);
    B.GetSideLines(bN, bO);
    const SPoint ma = A.planLine.GetMidPoint(), mb = B.planLine.GetMidPoint();
    const SPoint M(int32_t(ma.x + (int64_t(mb.x) - ma.x) / 2), int32_t(ma.y + (int64_t(mb.y) - ma.y) / 2));
    // The inner side is the one nearer M; the right side on equality.
    auto pick = [&](const olLn& left, const olLn& right, const olLn*& inner, const olLn*& outer, wchar_t& letter) {
        // The letter names the outer side, the one to be extended: N for left, O for right. Hence
        // it is O when the left side is the inner one.
        const double dl = SPoint::DistanceSquared(left.GetMidPoint(), M);
        const double dr = SPoint::DistanceSquared(right.GetMidPoint(), M);
        if (dl < dr) {
            inner = &left;
            outer = &right;
            letter = L'O';
        } else {
            inner = &right;
            outer = &left;
            letter = L'N';
        }
    };
    const olLn *aIn = nullptr, *aOut = nullptr, *bIn = nullptr, *bOut = nullptr;
    wchar_t aLetter = 0, bLetter = 0;
    pick(aN, aO, aIn, aOut, aLetter);
    pick(bN, bO, bIn, bOut, bLetter);
    SPoint unused;
    // A plain corner has its inner sides crossing and neither inner side crossing the other line's
    // outer side. Other layouts are left without an extension.
    if (!SegmentIntersection(*aIn, *bIn, unused) || SegmentIntersection(*aIn, *bOut, unused) ||
        SegmentIntersection(*aOut, *bIn, unused))
        return;
    // Lengthening both outer sides by twice their summed length lets them reach a corner well
    // beyond their ends. Parallel sides still don't cross and end the join.
    const double e = 2 * (aOut->GetLength() + bOut->GetLength());
    SPoint X;
    if (!SegmentIntersection(LengthenedLine(*aOut, e), LengthenedLine(*bOut, e), X))
        return;
    const SPoint PA = aAtStart ? aOut->PtStart : aOut->PtStop;
    const SPoint PB = bAtStart ? bOut->PtStart : bOut->PtStop;
    // Corners of 45 degrees or less get no extension; the sharper the angle, the farther the
    // crossing point runs out from the walls.
    if (!(AngleAtVertex(X, PA, PB) > 0.7853981633974483))
        return;
    // ExtStartN 34, ExtStartO 35, ExtStopN 37, ExtStopO 38.
    auto propId = [](bool atStart, wchar_t letter) -> uint16_t {
        return uint16_t((atStart ? 34 : 37) + (letter == L'O' ? 1 : 0));
    };
    A.SetProperty(propId(aAtStart, aLetter), NetFormat3(SPoint::Distance(PA, X)));
    B.SetProperty(propId(bAtStart, bLetter), NetFormat3(SPoint::Distance(PB, X)));
}

// ---- elements -------------------------------------------------------------------------------

std::vector<kNetElement*> kLineNetwork::GetWallElements() const
{
    // Besides collecting, this gives the elements the current network centre as reference point.
    // It changes the shapes although the method is const, so it must run again after lines have
    // moved.
    const SPoint c = GetNetworkCentre();
    std::vector<kNetElement*> out = CollectElements();
    for (kNetElement* e : out)
        e->SetReferencePoint(c);
    return out;
}

void kLineNetwork::RefreshElement(kNetElement& e, const kNetLine& line) const
{
    e.AttachToLine(line);
}

// Elements are matched by lineId; one whose id belongs to no line keeps its last lineCopy.
void kLineNetwork::ElementsFollowLines()
{
    const std::vector<kNetElement*> elements = m_family.cornerJoins ? GetWallElements() : CollectElements();
    for (kNetLine* l : CollectLines())
        for (kNetElement* e : elements)
            if (e->lineId == uint32_t(l->GetId()))
                RefreshElement(*e, *l);
}

void kLineNetwork::GetElementsOfLine(uint32_t lineId, std::vector<kNetElement*>& out) const
{
    for (kNetElement* e : CollectElements()) {
        if (e->lineId != lineId)
            continue;
        // Inserting before the first element with a greater position keeps out sorted along the
        // line, and equal positions keep the collection's order. This relies on out being empty or
        // already sorted, as it isn't cleared.
        auto at = std::find_if(out.begin(), out.end(), [&](kNetElement* o) { return o->position > e->position; });
        out.insert(at, e);
    }
}

// Call this after W has its new planLine, with R as the place it left: ends of other lines that
// touch R are carried over to W, and the elements on those lines keep their place in the world.
void kLineNetwork::FollowMovedLine(kNetLine& W, const olLn& R)
{
    const int aW = WholeDegrees(W.planLine.PtStart, W.planLine.PtStop);
    const WorldRect ub = NetUnion(W.planLine.GetBoundRect(), R.GetBoundRect());
    // Four times the width plus height of the box round both places, enough for a lengthened
    // neighbour to reach W across the distance moved.
    const double D = 4.0 * ((double(ub.right) - ub.left) + (double(ub.top) - ub.bottom));
    const double hw = W.GetHalfWidth();
    for (kNetLine* X : CollectLines()) {
        if (X == &W)
            continue;
        SPoint P1 = X->planLine.PtStart, P2 = X->planLine.PtStop;
        const int aX = WholeDegrees(P1, P2);
        // Lines within 10 degrees of W's direction don't follow, since their crossing with W would
        // lie far off or not exist. The remainder by 180 ignores which way a line was drawn: 0 and
        // 188 degrees differ by 8.
        if (std::abs((aW % 180) - (aX % 180)) <= 10)
            continue;
        const double oldLength = X->planLine.GetLength();
        const olLn E = LengthenedLine(X->planLine, D);
        auto follow = [&](SPoint& p) {
            SPoint at;
            // The end slides along its own line to the crossing with W, keeping the line's
            // direction. If W's segment isn't reached, the nearest point on W is used and the
            // direction may change.
            if (SegmentIntersection(W.planLine, E, at))
                p = at;
            else
                p = W.planLine.GetNearestPoint(p);
        };
        bool moved1 = false, moved2 = false;
        // One end at most follows, the start being tested first.
        if (R.HitTest(P1, hw)) {
            follow(P1);
            moved1 = true;
        } else if (R.HitTest(P2, hw)) {
            follow(P2);
            moved2 = true;
        }
        if (moved1 || moved2) {
            const bool horizontal = X->planLine.PtStart.y == X->planLine.PtStop.y;
            const bool vertical = X->planLine.PtStart.x == X->planLine.PtStop.x;
            // A line that was exactly level or upright stays so: rounding in the crossing, or the
            // nearest-point fallback, could otherwise tilt it.
            SPoint& m = moved1 ? P1 : P2;
            const SPoint& other = moved1 ? P2 : P1;
            if (horizontal)
                m.y = other.y;
            else if (vertical)
                m.x = other.x;
        }
        if (P1 == X->planLine.PtStart && P2 == X->planLine.PtStop)
            continue;
        // planLine keeps the old ends until the bottom of the loop, because the startStayed test
        // below compares against them.
        X->drawnLine = olLn(P1, P2);
        const double newLength = SPoint::Distance(P1, P2);
        if (newLength != oldLength && newLength > 0) {
            std::vector<kNetElement*> elements;
            if (m_family.elementsInLineOrder) {
                GetElementsOfLine(uint32_t(X->GetId()), elements);
            } else {
                for (kNetElement* e : CollectElements())
                    if (e->lineId == uint32_t(X->GetId()))
                        elements.push_back(e);
            }
            const bool startStayed = P1 == X->planLine.PtStart;
            for (kNetElement* e : elements) {
                RefreshElement(*e, *X);
                const double p = e->position;
                // Recomputes the fraction so that the element stays where it was. With a line cut
                // from 100 to 80 and p = 0.5: if the stop moved, 50 / 80 = 0.625; if the start
                // moved, (50 - 20) / 80 = 0.375, which is 30 from the new start and still 50 from
                // the stop.
                const double np = startStayed ? p * oldLength / newLength
                                              : (p * oldLength - (oldLength - newLength)) / newLength;
                e->SetPosition(np);
            }
        }
        X->planLine = olLn(P1, P2);
    }
}

// Kind 1 moves the whole line by P - start, kind 2 sets its start and kind 3 its stop. The move is
// added to the line's present place, so start must be the point that belongs to that place.
void kLineNetwork::DragLine(kNetLine& line, int kind, const SPoint& P, const SPoint& start, bool free) const
{
    const std::vector<kNetLine*> lines = CollectLines();
    auto touches = [](const kNetLine& k, const SPoint& p) { return k.planLine.DistanceTo(p) - k.GetHalfWidth() <= 0; };
    if (kind == 1) {
        int64_t dx = int64_t(P.x) - start.x, dy = int64_t(P.y) - start.y;
        const bool vertical = line.planLine.PtStart.x == line.planLine.PtStop.x;
        const bool horizontal = line.planLine.PtStart.y == line.planLine.PtStop.y;
        // Unless free is set, an upright line moves sideways and a level one up or down, in both
        // cases at right angles to itself.
        if (!free) {
            if (vertical)
                dy = 0;
            else if (horizontal)
                dx = 0;
        }
        const int32_t d[2] = {int32_t(std::clamp<int64_t>(dx, INT32_MIN, INT32_MAX)),
                              int32_t(std::clamp<int64_t>(dy, INT32_MIN, INT32_MAX))};
        line.planLine.Offset(d);
        if (vertical || horizontal)
            return;
        // A slanted line is shifted as a whole until one end lies on the centre line of a line it
        // touches. The start is tried before the stop, and the first touch ends the search.
        for (const SPoint* end : {&line.planLine.PtStart, &line.planLine.PtStop})
            for (const kNetLine* k : lines) {
                if (k == &line || !touches(*k, *end))
                    continue;
                const SPoint n = k->planLine.GetNearestPoint(*end);
                // The shift is worked out before Offset runs, because end points into the line
                // being moved.
                const int32_t s[2] = {int32_t(int64_t(n.x) - end->x), int32_t(int64_t(n.y) - end->y)};
                if (s[0] || s[1])
                    line.planLine.Offset(s);
                return;
            }
        return;
    }
    SPoint p = P;
    // Takes the first line touched in collection order, not the nearest one.
    for (const kNetLine* k : lines)
        if (k != &line && touches(*k, p)) {
            p = k->planLine.GetNearestPoint(p);
            break;
        }
    if (kind == 2)
        line.planLine.PtStart = p;
    else if (kind == 3)
        line.planLine.PtStop = p;
}

kNetLine* kLineNetwork::NearestLine(const SPoint& point) const
{
    kNetLine* best = nullptr;
    double bestDistance = 0;
    for (kNetLine* l : CollectLines()) {
        const double d = l->DistanceTo(point);
        // Strictly smaller, so among lines equally near, such as two overlapping ones at distance
        // 0, the first stays. Null means the network has no lines.
        if (!best || d < bestDistance) {
            best = l;
            bestDistance = d;
        }
    }
    return best;
}

// Places the text along the upper edge of the frame, as if unrotated, then moves it round with the
// frame. When there is no text it returns false and leaves box and angle alone.
bool PlaceNetworkLabel(const kShape& owner, const cfRect& frame, SDC& dc, WorldRect& box, double& angle)
{
    auto* t = dynamic_cast<ksText*>(const_cast<kStyle&>(owner.GetStyle()).FindText());
    if (!t || !t->GetTextString() || t->GetTextString()->empty())
        return false;
    const double wpp = dc.GetWorldPerPixel() > 0 ? dc.GetWorldPerPixel() : 1.0;
    const int64_t w = frame.GetWidth(), h = frame.GetHeight();
    const SPoint C = frame.GetBoxCenter();
    // Twelve pixels in world units, taken off the measuring width at both sides.
    const int64_t d = RoundHalfAwayFromZero(12 * wpp);
    WorldRect start{int32_t(C.x - ((w + 1) / 2 - d)), int32_t(C.y + (h + 1) / 2), int32_t(C.x + ((w + 1) / 2 - d)),
                    int32_t(C.y - (h + 1) / 2)};
    WorldRect measured{};
    t->MeasureBox(measured, start, 0.0, dc, owner.GetStyle());
    int64_t tw = int64_t(measured.right) - measured.left, th = int64_t(measured.top) - measured.bottom;
    if (t->MarginPts > 0) {
        // The font's cell height stands for the height of the letter "A".
        const int64_t letter = std::abs(int64_t(t->Font.lfHeight)) * 5;
        // Integer arithmetic: a font height of -20 gives letter = 100, which adds 6 to the height
        // and 10 to the width.
        th += letter * 4 / 100 + 2;
        tw += letter * 8 / 100 + 2;
    }
    const int64_t bw = int64_t(start.right) - start.left;
    if (tw > bw) {
        // Text wider than the frame grows to both sides, with the odd unit going right: 5 too wide
        // means 2 left and 3 right.
        const int64_t grow = (tw - bw) / 2;
        start.left = int32_t(start.left - grow);
        start.right = int32_t(start.right + (tw - bw - grow));
    }
    box = WorldRect{start.left, int32_t(start.top + th), start.right, start.top};
    const double r = frame.GetRotation();
    if (r != 0) {
        // Just the centre of the box is turned about the frame's centre. The box itself stays
        // parallel to the axes, and the text's rotation is passed back in angle.
        SPoint c(int32_t((int64_t(box.left) + box.right) / 2), int32_t((int64_t(box.top) + box.bottom) / 2));
        const SPoint before = c;
        c.RotateAbout(r, C);
        const int32_t dx = int32_t(int64_t(c.x) - before.x), dy = int32_t(int64_t(c.y) - before.y);
        box = WorldRect{box.left + dx, box.top + dy, box.right + dx, box.bottom + dy};
    }
    angle = NormalizeAngle(r, 3);
    // Text that would stand on its head is turned by half a turn, so 200 degrees becomes 20.
    if (angle > 3.141592653589793 / 2 && angle < 3 * 3.141592653589793 / 2)
        angle -= 3.141592653589793;
    return true;
}

void kLineNetwork::PassStyleToParts(const kStyle& containerStyle)
{
    const std::vector<kNetElement*> elements = m_family.cornerJoins ? GetWallElements() : CollectElements();
    for (kNetLine* l : CollectLines()) {
        // The line must inherit first, because its elements take their style from the line and not
        // from the container. Elements without a matching line receive nothing.
        l->InheritStyle(containerStyle);
        for (kNetElement* e : elements)
            if (e->lineId == uint32_t(l->GetId()))
                e->InheritStyle(l->GetStyle());
    }
}

// ---- drawn corner by corner ----

namespace {
// Exact comparison, with no tolerance; a line of zero length is both level and upright.
bool BandIsLevel(const kNetLine* l) { return l->planLine.PtStart.y == l->planLine.PtStop.y; }
bool BandIsUpright(const kNetLine* l) { return l->planLine.PtStart.x == l->planLine.PtStop.x; }
} // namespace

// Sets the stop of the last line to the raw P, then tries closing, step and alignment in that
// order. A snapped place is returned through P, or through stepEnd for a step, and is not written
// into the line, so the caller has to apply it.
kBandSnap SnapRubberBand(const std::vector<kNetLine*>& lines, SPoint& P, int32_t d, int32_t half,
                         const kBandAssists& assists, SPoint& stepEnd)
{
    const size_t n = lines.size();
    if (n == 0)
        return kBandSnap::None;
    kNetLine* W1 = lines.back();
    const kNetLine* W0 = lines.front();
    W1->planLine.PtStop = P;
    // Closing needs at least three lines. If the first and last lines meet at a right angle, P
    // takes on one coordinate of the first start, so the last line keeps its direction.
    if (n > 2 && SPoint::Distance(P, W0->planLine.PtStart) <= d) {
        if (BandIsLevel(W0) && BandIsUpright(W1))
            P = SPoint(P.x, W0->planLine.PtStart.y);
        else if (BandIsUpright(W0) && BandIsLevel(W1))
            P = SPoint(W0->planLine.PtStart.x, P.y);
        return kBandSnap::Closing;
    }
    if (n >= 4) {
        const kNetLine *W2 = lines[n - 2], *W3 = lines[n - 3], *W4 = lines[n - 4];
        const bool nearX = std::abs(int64_t(P.x) - W3->planLine.PtStart.x) < half;
        const bool nearY = std::abs(int64_t(P.y) - W3->planLine.PtStart.y) < half;
        const bool vertical = nearX && BandIsUpright(W2) && BandIsUpright(W4);
        const bool level = nearY && !(assists.levelStepOnlyWhenXIsFar && nearX) && BandIsLevel(W2) && BandIsLevel(W4);
        if (vertical || level) {
            const SPoint m2 = W2->planLine.GetMidPoint(), m4 = W4->planLine.GetMidPoint();
            const SPoint s = W4->planLine.PtStart;
            // Example: W4 from (0, 0) to (0, 100), W3 on to (50, 100), W2 back to (50, 60), and P
            // near x = 0. The midpoints are at y = 50 and 80, so stepEnd is (0, 0 + 2 * 30) = (0,
            // 60): on W4's line and level with W2's end. If both directions qualify, the upright
            // one wins.
            stepEnd = vertical ? SPoint(s.x, int32_t(s.y + 2 * (int64_t(m2.y) - m4.y)))
                               : SPoint(int32_t(s.x + 2 * (int64_t(m2.x) - m4.x)), s.y);
            return kBandSnap::Step;
        }
    }
    // Lets the last line end exactly opposite the first start when the two are parallel. Lines no
    // longer than d are left out, so a short one doesn't get pulled away.
    if (n >= assists.minAlignLines && W1->planLine.GetLength() > d) {
        if (BandIsLevel(W1) && BandIsLevel(W0) && std::abs(int64_t(P.x) - W0->planLine.PtStart.x) < half)
            P = SPoint(W0->planLine.PtStart.x, W1->planLine.PtStart.y);
        else if (BandIsUpright(W1) && BandIsUpright(W0) && std::abs(int64_t(P.y) - W0->planLine.PtStart.y) < half)
            P = SPoint(W1->planLine.PtStart.x, W0->planLine.PtStart.y);
    }
    return kBandSnap::None;
}

int32_t BandTolerance(double worldPerPixel, int32_t lineWeight)
{
    // That is 4.5 pixels in world units, or 18 on a touch screen, cut to a whole number. At 10
    // units per pixel this gives 45, and a line weight of 60 would replace it.
    const int32_t d = int32_t((IsTouchScreen() ? 4 : 1) * worldPerPixel * 3 * 1.5);
    return lineWeight > d ? lineWeight : d;
}

void ShowBandSnapMarker(const kToolContext* ctx, const SPoint& at)
{
    if (!ctx || !ctx->window)
        return;
    // Without a usable device context one pixel counts as one unit. The marker size is 15 pixels
    // in world units, rounded up.
    const double s = ctx->dc && ctx->dc->GetWorldPerPixel() > 0 ? ctx->dc->GetWorldPerPixel() : 1.0;
    DrawingUi().ShowSnapMarker(ctx->window, at, int32_t(std::ceil(15 * s)));
}

void AppendDrawingAngle(std::wstring& out, const kNetLine& last, const kNetLine& previous)
{
    // The angle is measured at the start of the last line, which must therefore be where the
    // previous line ends. If it rounds to 0 or 360, nothing is appended.
    int deg = RoundHalfAwayFromZero(
        AngleAtVertex(last.planLine.PtStart, last.planLine.PtStop, previous.planLine.PtStart) / 0.017453292519943295);
    if (deg == 360)
        deg = 0;
    if (deg != 0)
        out += LoadResString(5701) + std::to_wstring(deg) + LoadResString(5722);
}

// Codes 37 to 40 are the Windows key codes for left, up, right and down; up adds to y because
// world y grows upwards. Other keys return false with both deltas at 0.
bool ArrowKeyDelta(int key, int32_t step, int32_t& dx, int32_t& dy)
{
    dx = dy = 0;
    switch (key) {
    case 37: dx = -step; return true;
    case 38: dy = step; return true;
    case 39: dx = step; return true;
    case 40: dy = -step; return true;
    default: return false;
    }
}
