// kStructDimLine: text placement (level and aligned), the free-position search over
// the structure, the outside flag, and the screen and layer drawing.
#include "lines/struct_dim.h"

#include <numbers>
#include <algorithm>
#include <cmath>

#include "platform/archive/archive.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"

IMPLEMENT_SERIAL(kStructDimLine, kLnWrap, 1)

namespace {


// World y grows upwards, so top is the larger value. A rectangle is empty only when it has neither
// width nor height; one with width 0 and height 10 still counts as content.
bool Empty(const WorldRect& r) { return !(r.right > r.left) && !(r.top > r.bottom); }

SPointQuad QuadOf(const WorldRect& r)
{
    // The corners run round the box, so neighbours in the array share an edge. The edge loops
    // below depend on that order, and so does taking corners 0 and 2 as opposite ones.
    SPointQuad q;
    q.pt[0] = SPoint(r.left, r.top);
    q.pt[1] = SPoint(r.left, r.bottom);
    q.pt[2] = SPoint(r.right, r.bottom);
    q.pt[3] = SPoint(r.right, r.top);
    return q;
}

bool Inside(const SPoint& p, const SPointQuad& q) { return SPoint::IsInPolygon(p, q.pt, 4); }

// The segment crosses an edge of the quad or has an end inside it.
bool SegmentMeetsQuad(const SPoint& a, const SPoint& b, const SPointQuad& q)
{
    // A segment lying wholly within the quad crosses no edge, so the ends have to be tested as
    // well.
    if (Inside(a, q) || Inside(b, q))
        return true;
    for (int i = 0; i < 4; ++i)
        if (SPoint::SegmentsCross(a, b, q.pt[i], q.pt[(i + 1) % 4]))
            return true;
    return false;
}

double QuadArea(const SPointQuad& q)
{
    // Sums the cross products of neighbouring corners, which gives twice the signed area; the
    // absolute value makes the winding irrelevant. For (0,10), (0,0), (20,0), (20,10) the terms
    // are 0, 0, 200, 200, so the area is 200. Doubles keep products of large coordinates from
    // overflowing.
    double twice = 0;
    for (int i = 0; i < 4; ++i) {
        const SPoint& p = q.pt[i];
        const SPoint& n = q.pt[(i + 1) % 4];
        twice += double(p.x) * n.y - double(n.x) * p.y;
    }
    return std::fabs(twice) / 2;
}

// The two (convex) boxes share some area: no edge direction of either separates them.
// Boxes that only touch do not overlap.
bool QuadsOverlap(const SPointQuad& a, const SPointQuad& b)
{
    // A box without area has none to share.
    if (QuadArea(a) == 0 || QuadArea(b) == 0)
        return false;
    for (const SPointQuad* q : {&a, &b})
        for (int i = 0; i < 4; ++i) {
            const SPoint& p0 = q->pt[i];
            const SPoint& p1 = q->pt[(i + 1) % 4];
            // The edge's normal is the axis on which both boxes are projected. It is not
            // normalised, since only the order of the projections matters.
            const double nx = -(double(p1.y) - p0.y), ny = double(p1.x) - p0.x;
            // An edge of zero length gives no axis. All projections on it would be 0 and would
            // wrongly pass for a separation.
            if (nx == 0 && ny == 0)
                continue;
            double aMin = INFINITY, aMax = -INFINITY, bMin = INFINITY, bMax = -INFINITY;
            for (int k = 0; k < 4; ++k) {
                const double pa = nx * a.pt[k].x + ny * a.pt[k].y, pb = nx * b.pt[k].x + ny * b.pt[k].y;
                aMin = std::min(aMin, pa), aMax = std::max(aMax, pa);
                bMin = std::min(bMin, pb), bMax = std::max(bMax, pb);
            }
            // With <= a shared border counts as separation: for boxes spanning x 0..20 and 20..40
            // and a vertical edge 10 long, aMax and bMin are both 200 in size and the boxes do not
            // overlap.
            if (aMax <= bMin || bMax <= aMin)
                return false;
        }
    return true;
}

// Segments a-b and c-d meet (ends included; parallel segments do not).
bool SegmentsMeet(const SPoint& a, const SPoint& b, const SPoint& c, const SPoint& d)
{
    // Solves a + t*r = c + u*s; the segments meet when t and u both lie in 0..1. For (0,0)-(10,0)
    // and (4,-5)-(4,5) den is 100, t is 0.4 and u is 0.5.
    const double rx = double(b.x) - a.x, ry = double(b.y) - a.y;
    const double sx = double(d.x) - c.x, sy = double(d.y) - c.y;
    const double den = rx * sy - ry * sx;
    // Also the case when either segment has no length, so a point never meets anything.
    if (den == 0)
        return false;
    const double qx = double(c.x) - a.x, qy = double(c.y) - a.y;
    const double t = (qx * sy - qy * sx) / den, u = (qx * ry - qy * rx) / den;
    return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

bool AnyWallMeets(const kDimStructure& s, const SPoint& a, const SPoint& b)
{
    for (const olLn& w : s.WallAxes())
        if (SegmentsMeet(a, b, w.PtStart, w.PtStop))
            return true;
    return false;
}

// The shifts are 64-bit because the difference of two 32-bit coordinates may not fit in 32 bits.
SPoint Shifted(const SPoint& p, int64_t dx, int64_t dy) { return SPoint(SaturatingAdd(p.x, dx), SaturatingAdd(p.y, dy)); }

} // namespace

// ---- construction -------------------------------------------------------------------

kStructDimLine::kStructDimLine() = default;

kStructDimLine::kStructDimLine(const outlineFigure& figure)
    : kLnWrap(dynamic_cast<outlineFigure*>(figure.Clone()))
{
}

// The screen picture of the text and its marks, and where it was last shown.
struct kStructDimLine::TextBitmap {
    CDC image;
    bool drawn = false;  // holds content (the line was long enough)
    // World area of the picture. It is set before the size checks in BuildTextBitmap, so it is
    // filled in even when nothing was drawn.
    WorldRect rect{};
    // Carried from one draw to the next and handed to the blit by address; cleared when the
    // viewport origin moves.
    RECT blit{};
    POINT origin{};
    bool hasOrigin = false;
};

// CopyFrom does the whole copy, base part included. OutsideFlag is not among the copied fields, so
// a new copy starts with 0.
kStructDimLine::kStructDimLine(const kStructDimLine& o) : kLnWrap() { CopyFrom(o); }

// Defined here because the unique_ptr needs the complete TextBitmap, which the header only
// declares.
kStructDimLine::~kStructDimLine() = default;

void kStructDimLine::DropTextBitmap()
{
    // The screen drawing is a toggle, so only the same picture drawn again takes it off. A text
    // still showing has to be toggled off before a change that ends up here.
    m_bitmap.reset();
    DrawnFlag = 0;
}

// A TextBitmap can exist without content, after a build that gave up, so the pointer alone is not
// enough.
bool kStructDimLine::HasTextBitmap() const { return m_bitmap && m_bitmap->drawn; }

WorldRect kStructDimLine::TextBitmapRect() const { return m_bitmap ? m_bitmap->rect : WorldRect{}; }

void kStructDimLine::CopyFrom(const kStructDimLine& o)
{
    DrawnFlag = 0;
    GroupKey = o.GroupKey;
    DimensionText = o.DimensionText;
    TextBox = o.TextBox;
    TextCorners = o.TextCorners;
    TextOffset = o.TextOffset;
    TextAngle = o.TextAngle;
    // The copy builds its own picture when it is first drawn; the measured size below is copied so
    // that PlaceFree can move the box without measuring again.
    DropTextBitmap();
    m_boxWidth = o.m_boxWidth;
    m_boxHeight = o.m_boxHeight;
    kLnWrap::CopyFrom(o);
}

void kStructDimLine::ResetPlacement()
{
    // Only the picture, offset and angle go. The box, its corners and the text stay, and Serialize
    // clears the box and text itself.
    DropTextBitmap();
    TextOffset = SPoint();
    TextAngle = 0.0;
}

void kStructDimLine::SetOutline(const outlineFigure& figure)
{
    ResetPlacement();
    // When the clone is not an outline figure the old outline stays, though the placement has
    // already been reset.
    if (auto* c = dynamic_cast<outlineFigure*>(figure.Clone()))
        kLnWrap::SetOutline(c);
}

// Both drawing paths ask this first, so a text that was never placed is not drawn.
bool kStructDimLine::HasText() const { return !DimensionText.empty() && !Empty(TextBox); }

std::wstring kStructDimLine::FormattedLength(const DgmScale& scale) const
{
    const double len = Outline.GetLength();
    // A length that is not finite is formatted as 0, because it could not be rounded to an
    // integer.
    return scale.FormatLu(std::isfinite(len) ? RoundHalfAwayFromZero(len) : 0);
}

// ---- archive ------------------------------------------------------------------------

void kStructDimLine::Serialize(CArchive& ar)
{
    // Saving and loading run through the same two calls, so their order is the stored format.
    SerializeByte(ar, kSchema);
    kLnWrap::Serialize(ar);
    // No text or placement is stored. Clearing them keeps a reused object from showing its old
    // text over the loaded outline; the text must be set and placed again.
    if (ar.IsLoading()) {
        ResetPlacement();
        TextBox = WorldRect{};
        DimensionText.clear();
        GroupKey.clear();
    }
}

// ---- placement ----------------------------------------------------------------------

void kStructDimLine::PlaceTextLevel(SDC& dc)
{
    TextAngle = 0.0;
    // A text that is already set wins. A generated one is therefore not refreshed here when the
    // outline changes, unless it was cleared first.
    if (DimensionText.empty())
        DimensionText = FormattedLength(dc.GetScale());
    SIZE ext{1, 1};
    {
        kStyleSelector sel(dc, GetStyle());
        // A failed or negative measurement falls back to a 1 by 1 extent, so the box still has a
        // size and the text counts as placed.
        if (!dc.GetTextExtentPoint32W(DimensionText, &ext) || ext.cx < 0 || ext.cy < 0)
            ext = SIZE{1, 1};
    }
    const double px = dc.GetWorldPerPixel() > 0 ? dc.GetWorldPerPixel() : 1.0;
    // The width gets 4 extra pixels, and the cap keeps the conversion to 32 bits in range.
    m_boxWidth = int32_t(std::min<double>(ext.cx + 4 * px, 1e9));
    m_boxHeight = int32_t(std::min<double>(ext.cy, 1e9));
    // The placement box is 4 pixels higher than the text box, which leaves 2 pixels between text
    // and a horizontal line. At one unit per pixel a 30 by 16 text has a 34 by 16 text box and a
    // 34 by 20 placement box.
    const double W = m_boxWidth, H = m_boxHeight + 4 * px;

    const SPoint M = Outline.GetMidPoint();
    const SPoint s = Outline.GetStartPoint(), e = Outline.GetEndPoint();
    const double a = LineAngle(s, e);
    const bool leftBottom = a < std::numbers::pi / 2 || (a >= std::numbers::pi && a < 3 * std::numbers::pi / 2);
    // K is a left corner of the placement box centred on the midpoint: the lower one for angles in
    // 0..90 and 180..270 degrees (upper ends excluded), otherwise the upper one.
    const SPoint K(SaturatingAdd(M.x, -int64_t(std::llround(W / 2))),
                   SaturatingAdd(M.y, leftBottom ? -int64_t(std::llround(H / 2)) : int64_t(std::llround(H / 2))));
    // The foot of the perpendicular from K on the (extended) line.
    SPoint move;
    const double dx = double(e.x) - s.x, dy = double(e.y) - s.y, len2 = dx * dx + dy * dy;
    // A line without length has no perpendicular; the move stays zero and the box is centred on
    // the point.
    if (len2 > 0) {
        const double u = ((double(K.x) - s.x) * dx + (double(K.y) - s.y) * dy) / len2;
        const SPoint F(RoundHalfTowardZero(s.x + u * dx), RoundHalfTowardZero(s.y + u * dy));
        if (!(F == K)) {
            const int64_t vx = int64_t(F.x) - K.x, vy = int64_t(F.y) - K.y;
            // A point well off to the line's left, used only to choose the sign of the move. For
            // (0,0)-(1000,0) and a 34 by 20 placement box K is (483,-10), its foot (483,0) and the
            // move (0,10). The 16 high text box then spans y 2..18; for the reversed line the sign
            // flips and its top is -2.
            const SPoint target = Outline.OffsetPerpendicular(M, 2 * (W + H));
            const SPoint plus = Shifted(M, vx, vy), minus = Shifted(M, -vx, -vy);
            move = SPoint::DistanceSquared(plus, target) <= SPoint::DistanceSquared(minus, target)
                       ? SPoint(int32_t(vx), int32_t(vy))
                       : SPoint(int32_t(-vx), int32_t(-vy));
        }
    }
    // The offset is kept relative to the line, so PlaceFree can apply it at other points along it.
    TextOffset = move;
    SetBoxAround(Shifted(M, move.x, move.y), false);
}

void kStructDimLine::SetBoxAround(const SPoint& c, bool aligned)
{
    DropTextBitmap();
    // The box keeps its measured size whatever its centre.
    const int32_t hw = m_boxWidth / 2, hh = m_boxHeight / 2;
    // Right and bottom are derived from left and top, not from a second half, so odd sizes
    // survive: a width of 35 at centre 500 gives 483..518.
    const int32_t left = SaturatingAdd(c.x, -int64_t(hw)), top = SaturatingAdd(c.y, hh);
    TextBox = WorldRect{left, top, SaturatingAdd(left, m_boxWidth), SaturatingAdd(top, -int64_t(m_boxHeight))};
    // TextBox itself always stays level. For an aligned text only the corners are turned, and the
    // overlap tests use the corners.
    TextCorners = QuadOf(TextBox);
    if (aligned && TextAngle != 0)
        for (SPoint& p : TextCorners.pt)
            p.RotateAbout(TextAngle, c);
}

void kStructDimLine::PlaceTextAligned(SDC& dc)
{
    const std::wstring length = FormattedLength(dc.GetScale());
    if (DimensionText.empty())
        DimensionText = length;
    // Without a text element there is nothing to lay out, and the earlier placement stays as it
    // was.
    ksText* text = GetTextElement();
    if (!text)
        return;
    if (text->TheText != length) {
        text->TheText = length;
        text->InvalidateLayout();
    }
    WorldRect box;
    double angle = 0;
    // A failed query also keeps the old box, angle and offset, though the texts may already have
    // been updated.
    if (!Qry_TextPlacement(&dc, box, angle))
        return;
    TextAngle = angle;
    m_boxWidth = box.right - box.left;
    m_boxHeight = box.top - box.bottom;
    const SPoint c = RectCenter(box);
    SetBoxAround(c, true);
    const SPoint M = Outline.GetMidPoint();
    TextOffset = SPoint(int32_t(int64_t(c.x) - M.x), int32_t(int64_t(c.y) - M.y));
}

bool kStructDimLine::RecalcFromStructure(const std::vector<kStructDimLine*>& lines, const kDimStructure& s)
{
    return PlaceFree(lines, s, false);
}

bool kStructDimLine::RecalcFromStructureAligned(const std::vector<kStructDimLine*>& lines, const kDimStructure& s)
{
    return PlaceFree(lines, s, true);
}

bool kStructDimLine::PlaceFree(const std::vector<kStructDimLine*>& lines, const kDimStructure& s, bool aligned)
{
    // No text needs no place, so this is a success and the box is left alone.
    if (DimensionText.empty())
        return true;
    // Covers a box that was assigned directly: its size is taken over, since SetBoxAround works
    // from the measured size only.
    if (m_boxWidth == 0 && m_boxHeight == 0 && !Empty(TextBox)) {
        m_boxWidth = TextBox.right - TextBox.left;
        m_boxHeight = TextBox.top - TextBox.bottom;
    }
    const double L = std::isfinite(Outline.GetLength()) ? Outline.GetLength() : 0.0;
    const bool ownGroup = (FlagWord & kOwnGroupBit) != 0;
    const std::vector<olLn> walls = s.WallAxes();
    // Door swings and the reference point hold back level texts only; aligned texts ignore both.
    const std::vector<kDimStructure::DoorSwing> doors = aligned ? std::vector<kDimStructure::DoorSwing>{}
                                                                : s.DoorSwings();
    SPoint reference;
    const bool hasReference = !aligned && s.ReferencePoint(reference);
    SPointQuad label;
    int32_t labelWidth = 0;
    // The label counts only for a line flagged as outside, so UpdateOutsideFlag has to run before
    // the search.
    const bool hasLabel = OutsideFlag && s.LabelBox(label, labelWidth);
    // An aligned text tries its own side first, then the other side of the line (a face
    // line keeps the direction of its wall, so its text may start out on the wall).
    const SPoint own = TextOffset;
    for (int side = 0; side < (aligned ? 2 : 1); ++side) {
        if (side == 1) {
            const SPoint s0 = Outline.GetStartPoint(), e0 = Outline.GetEndPoint();
            const double dx = double(e0.x) - s0.x, dy = double(e0.y) - s0.y, len2 = dx * dx + dy * dy;
            // Without a direction, or with the text centred on the line, the other side would be
            // the same place.
            if (!(len2 > 0) || (own.x == 0 && own.y == 0))
                break;
            // Mirrors the offset in the line: twice its part along the line, minus the offset. For
            // a line along x, (30, 10) becomes (30, -10).
            const double along = (own.x * dx + own.y * dy) / len2;
            const auto clamp32 = [](double v) {
                // Clamped before the conversion, because converting a value out of range is
                // undefined.
                return int32_t(std::llround(std::clamp(v, double(INT32_MIN), double(INT32_MAX))));
            };
            TextOffset = SPoint(clamp32(2 * along * dx - own.x), clamp32(2 * along * dy - own.y));
        }
        // The middle is tried first, then 70 and 30 percent: 500, 700 and 300 on a line of 1000.
        // The first free position wins.
        for (double f : {0.5, 0.7, 0.3}) {
            const SPoint A = Outline.GetPointAtDistance(L * f);
            SetBoxAround(Shifted(A, TextOffset.x, TextOffset.y), aligned);
            bool conflict = false;
            for (const kStructDimLine* o : lines) {
                // Lines with equal group keys ignore each other, and two empty keys are equal as
                // well.
                if (!o || o == this || o->GroupKey == GroupKey)
                    continue;
                // The rule is one-sided: a line with the bit ignores those without it, while a
                // line without the bit still avoids both kinds.
                if (ownGroup && !(o->FlagWord & kOwnGroupBit))
                    continue;
                // The other line's outline is an obstacle even when it has no placed text; its box
                // counts only when it is not empty.
                if ((!Empty(o->TextBox) && QuadsOverlap(TextCorners, o->TextCorners)) ||
                    SegmentMeetsQuad(o->Outline.GetStartPoint(), o->Outline.GetEndPoint(), TextCorners)) {
                    conflict = true;
                    break;
                }
            }
            for (size_t i = 0; !conflict && i < walls.size(); ++i)
                conflict = SegmentMeetsQuad(walls[i].PtStart, walls[i].PtStop, TextCorners);
            for (size_t i = 0; !conflict && i < doors.size(); ++i) {
                const auto& d = doors[i];
                if (d.kind != 1 && d.kind != 2)
                    continue;
                // Works on copies, as the rotation changes the points in place. Only the leaf in
                // its opened position is tested, not the area it sweeps.
                SPoint a = d.swing.PtStart, b = d.swing.PtStop;
                const double turn = std::isfinite(d.openingDegrees) ? d.openingDegrees * std::numbers::pi / 180 : 0.0;
                a.RotateAbout(turn, d.pivot);
                b.RotateAbout(turn, d.pivot);
                conflict = SegmentMeetsQuad(a, b, TextCorners);
            }
            if (!conflict && hasReference)
                conflict = Inside(reference, TextCorners);
            if (!conflict && hasLabel) {
                if (aligned) {
                    conflict = QuadsOverlap(TextCorners, label);
                } else {
                    SPoint lc((label.pt[0].x + label.pt[2].x) / 2, (label.pt[0].y + label.pt[2].y) / 2);
                    // For a level text the boxes are compared by distance alone, measured from the
                    // point on the line and not from the text's centre. With widths of 34 and 66
                    // anything nearer than 50 is a conflict.
                    conflict = SPoint::Distance(lc, A) < m_boxWidth / 2.0 + labelWidth / 2.0;
                }
            }
            // The box and the offset stay as just tried; after a success on the second side
            // TextOffset is the mirrored one.
            if (!conflict)
                return true;
        }
    }
    // The offset goes back to the caller's, but the box stays at the last position tried, normally
    // 30 percent.
    TextOffset = own;
    return false;
}

void kStructDimLine::UpdateOutsideFlag(const kDimStructure& s, double d)
{
    const SPoint M = Outline.GetMidPoint(), E = Outline.GetEndPoint();
    // Without a distinct midpoint and end there is no direction to probe in, and the flag is
    // cleared.
    if (M == E) {
        OutsideFlag = 0;
        return;
    }
    SPoint P = E;
    // The negative distance moves P beyond the end, away from the midpoint. For (0,0)-(1000,0) and
    // d = 100 it goes to (1100, 0), and the quarter turn about (500, 0) puts it 600 to one side.
    P.MoveToward(M, -d);
    P.RotateAbout(1.5707963267948966, M);
    if (!AnyWallMeets(s, P, M)) {
        OutsideFlag = 1;
        return;
    }
    // Shifting the probe by its own length covers the opposite side. The flag becomes 0 only when
    // a wall is met on both sides.
    const int64_t dx = int64_t(M.x) - P.x, dy = int64_t(M.y) - P.y;
    OutsideFlag = AnyWallMeets(s, Shifted(P, dx, dy), Shifted(M, dx, dy)) ? 0 : 1;
}

// ---- drawing ------------------------------------------------------------------------

namespace {
void Arrowhead(SDC& dc, const SPoint& tip, const SPoint& toward, double b)
{
    // The head is an open triangle as long as it is wide: for b = 8 at (0,0) pointing from
    // (1000,0) the wings are at (8,4) and (8,-4). Repeating the tip closes the outline.
    SPoint base = tip;
    base.MoveToward(toward, b);
    const olLn axis(tip, toward);
    const SPoint w1 = axis.OffsetPerpendicular(base, b / 2), w2 = axis.OffsetPerpendicular(base, -b / 2);
    const SPoint pts[4] = {tip, w1, w2, tip};
    dc.Polyline(pts, 4);
}
} // namespace

void kStructDimLine::DrawInLayer(SDC& dc)
{
    if (!HasText())
        return;
    // The style must be selected before the metrics are read, since the arrow size comes from its
    // font.
    kStyleSelector sel(dc, GetStyle());
    double b = 0;
    TEXTMETRICW tm;
    // A quarter of the font height in whole units, so 16 gives 4; without metrics the heads are 6
    // pixels long.
    if (dc.GetTextMetricsW(&tm))
        b = std::abs(tm.tmHeight / 4);
    else
        b = RoundHalfAwayFromZero(6 * dc.GetWorldPerPixel());
    const double px4 = 4 * dc.GetWorldPerPixel();
    SPoint s = Outline.GetStartPoint(), e = Outline.GetEndPoint();
    SPoint a = s, z = e;
    // The line stops 4 pixels short at both ends, while the arrow tips sit on the true ends.
    a.MoveToward(e, px4);
    z.MoveToward(s, px4);
    dc.MoveTo(a);
    dc.LineTo(z);
    if (ksText* text = GetTextElement()) {
        // PlaceTextAligned leaves the formatted length in the element, which can differ from the
        // text to be shown.
        if (text->TheText != DimensionText) {
            text->TheText = DimensionText;
            text->InvalidateLayout();
        }
        // The layout gets a copy, so drawing cannot move the placed box.
        WorldRect box = TextBox;
        text->Layout(dc, box, TextAngle);
    } else {
        dc.DrawTextAt(TextBox.left, TextBox.top, DimensionText);
    }
    // A line without length gives the heads no direction.
    if (!(s == e)) {
        Arrowhead(dc, s, e, b);
        Arrowhead(dc, e, s, b);
    }
}

namespace {
// A picture larger than this (far from a text on the screen) is not cached.
constexpr int64_t kMaxBitmapSide = 8192, kMaxBitmapPixels = int64_t(1) << 22;
}

void kStructDimLine::BuildTextBitmap(SDC& dc)
{
    // Stored before any check can fail: DrawDimensionText relies on the pointer, and a build that
    // gave up is not repeated until the picture is dropped.
    m_bitmap = std::make_unique<TextBitmap>();
    TextBitmap& b = *m_bitmap;
    const SPoint s = Outline.GetStartPoint(), e = Outline.GetEndPoint();
    // The text box down to the lower end of the line, grown by 5 pixels.
    WorldRect r = TextBox;
    r.bottom = std::min({r.bottom, s.y, e.y});
    const double g = std::ceil(5 * dc.GetWorldPerPixel());
    const int64_t gi = std::isfinite(g) ? int64_t(std::clamp(g, 0.0, 1e9)) : 0;
    r = WorldRect{SaturatingAdd(r.left, -gi), SaturatingAdd(r.top, gi), SaturatingAdd(r.right, gi),
                  SaturatingAdd(r.bottom, -gi)};
    b.rect = r;
    const int dl = dc.WorldToDeviceX(r.left), dt = dc.WorldToDeviceY(r.top);
    const int dr = dc.WorldToDeviceX(r.right), db = dc.WorldToDeviceY(r.bottom);
    // The y axis is flipped between world and device, so the differences are taken without sign,
    // in 64 bits.
    const int64_t w = std::abs(int64_t(dr) - dl), h = std::abs(int64_t(db) - dt);
    const int ox = std::min(dl, dr), oy = std::min(dt, db);
    const double lineLength = Outline.GetLength();
    const double perPixel = dc.GetWorldPerPixel();
    // Both limits matter: 3000 by 2000 passes the side limit but exceeds the 4,194,304 pixels. The
    // scale is checked before it divides, and the negated comparisons also reject a value that is
    // not a number.
    if (w <= 0 || h <= 0 || w > kMaxBitmapSide || h > kMaxBitmapSide || w * h > kMaxBitmapPixels || !(perPixel > 0) ||
        !(lineLength / perPixel > 12))
        return;
    if (!b.image.CreateImageDC(int(w), int(h)))
        return;
    // The world mapping set up for the text must be undone afterwards, because the line and heads
    // are drawn in plain pixels of the picture.
    const int saved = b.image.SaveDC();
    {
        // The text where the context shows it, shifted onto the picture.
        SDC mem(&b.image, &dc.GetScale(), 1);
        mem.CopySettingsFrom(dc);
        // The font the text was measured with.
        if (CFont* font = dc.GetCurrentFont())
            mem.SelectObject(font);
        const POINT vp = mem.GetViewportOrg();
        // Moves the origin so that the device pixel (ox, oy) lands on (0, 0) of the picture.
        mem.SetViewportOrg(vp.x - ox, vp.y - oy);
        mem.CacheMapping();
        kStyleSelector sel(mem, GetStyle());
        mem.SetTextColor(RGB(0, 0, 0));
        const UINT align = mem.SetTextAlign(TA_CENTER | TA_TOP);
        mem.DrawTextAt(int32_t((int64_t(TextBox.left) + TextBox.right) / 2), TextBox.top, DimensionText);
        mem.SetTextAlign(align);
    }
    b.image.RestoreDC(saved);
    // The line and its two arrowheads in blue, in pixels of the picture.
    auto px = [&](const SPoint& p) { return POINT{dc.WorldToDeviceX(p.x) - ox, dc.WorldToDeviceY(p.y) - oy}; };
    const POINT a = px(s), z = px(e);
    // Blue (0,0,255) is inverted to (255,255,0) below, and toggling that over white gives blue
    // again.
    CPen pen(PS_SOLID, 1, RGB(0, 0, 255));
    CBrush brush(RGB(0, 0, 255));
    CPen* oldPen = b.image.SelectObject(&pen);
    CBrush* oldBrush = b.image.SelectObject(&brush);
    b.image.MoveTo(a);
    b.image.LineTo(z);
    const double dx = double(z.x) - a.x, dy = double(z.y) - a.y, len = std::hypot(dx, dy);
    if (len > 0) {
        const double ux = dx / len, uy = dy / len;
        auto head = [&](const POINT& tip, double dir, POINT* out) {
            // The base lies 6 pixels from the tip and the wings 3 to each side: tip (10,50) with
            // direction (1,0) gives (16,53) and (16,47). The sign dir turns the second head back
            // along the line.
            const double bx = tip.x + dir * 6 * ux, by = tip.y + dir * 6 * uy;
            out[0] = tip;
            out[1] = POINT{LONG(std::lround(bx - 3 * uy)), LONG(std::lround(by + 3 * ux))};
            out[2] = POINT{LONG(std::lround(bx + 3 * uy)), LONG(std::lround(by - 3 * ux))};
            out[3] = tip;
        };
        POINT pts[8];
        head(a, 1, pts);
        head(z, -1, pts + 4);
        const int counts[2] = {4, 4};
        b.image.PolyPolygon(pts, counts, 2);
    }
    // The pen and brush are locals, so they must be deselected before they are destroyed.
    b.image.SelectObject(oldPen);
    b.image.SelectObject(oldBrush);
    // White text and yellow marks on black: toggled onto the screen.
    b.image.InvertRect(RECT{0, 0, int(w), int(h)});
    b.drawn = true;
}

void kStructDimLine::DrawDimensionText(SDC& dc)
{
    if (!HasText())
        return;
    if (!m_bitmap)
        BuildTextBitmap(dc);
    TextBitmap& b = *m_bitmap;
    const POINT origin = dc.GetViewportOrg();
    // After scrolling, the remembered target rectangle no longer fits the screen and is started
    // afresh.
    if (!b.hasOrigin || origin.x != b.origin.x || origin.y != b.origin.y) {
        b.blit = RECT{};
        b.origin = origin;
        b.hasOrigin = true;
    }
    if (b.drawn) {
        SDC source(&b.image, &dc.GetScale(), 1);
        // Combined by XOR: the first draw shows the picture and the next one with the same picture
        // removes it.
        dc.XorBlitFrom(source, RECT{b.rect.left, b.rect.top, b.rect.right, b.rect.bottom}, &b.blit);
    }
    // Set even when the picture has no content, and also by a draw that takes the text off again.
    DrawnFlag = 1;
}

void kStructDimLine::Draw(SDC& dc) { DrawDimensionText(dc); }

void kStructDimLine::Offset(int32_t dx, int32_t dy)
{
    kLnWrap::Offset(dx, dy);
    if (!Empty(TextBox)) {
        // TextOffset needs no change because it is relative to the line; the box and corners are
        // world positions and move along.
        TextBox = WorldRect{SaturatingAdd(TextBox.left, dx), SaturatingAdd(TextBox.top, dy),
                            SaturatingAdd(TextBox.right, dx), SaturatingAdd(TextBox.bottom, dy)};
        for (SPoint& p : TextCorners.pt)
            p = Shifted(p, dx, dy);
    }
    DropTextBitmap();
}

WorldRect kStructDimLine::GetExtent(SDC&, bool) const
{
    const SPoint s = Outline.GetStartPoint(), e = Outline.GetEndPoint();
    WorldRect r{std::min(s.x, e.x), std::max(s.y, e.y), std::max(s.x, e.x), std::min(s.y, e.y)};
    // A box never placed sits at the origin and must not stretch the extent there.
    if (!Empty(TextBox))
        RectUnion(r, TextBox);
    return r;
}

void kStructDimLine::Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                            std::vector<std::pair<uint32_t, uint32_t>>& flags) const
{
    // Goes to kShape directly, not through kLnWrap. The wall ids follow whatever it lists, so they
    // are the last three.
    kShape::Qry_EditableProperties(category, ids, flags);
    ids.push_back(kWallId);
    ids.push_back(kWallIdInt1);
    ids.push_back(kWallIdInt2);
}
