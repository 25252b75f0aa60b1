// Wall elements, doors and windows: archives, geometry, drawing, cycles and drags.
#include "structures/wall_elements.h"

#include <algorithm>
#include <cmath>

#include "core/res_string.h"
#include "core/text_util.h"
#include "core/vi_color.h"
#include "platform/archive/archive.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/matrix.h"
#include "shapes/style.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"
#include "structures/structure.h"
#include "structures/wall.h"

// Places elements, doors and windows on a wall and computes their shapes on demand. An element
// keeps a copy of the wall line, a position as a fraction of it and a size along it; leaves,
// panels, arcs and handles are worked out from the resulting segment. The door kinds share two
// angle fields: degrees for swinging leaves, percent of the panel width for sliding and pocket
// doors. In a handle drag, BeginHandleDrag returns a kind, and SwingTo turns that kind and a point
// into an angle. Commands change an element through RecordChange, which takes the undo snapshot
// first.
IMPLEMENT_SERIAL(seWallElement, kShape, 1)
IMPLEMENT_SERIAL(seDoor, seWallElement, 3)
IMPLEMENT_SERIAL(seFrenchDoor, seDoor, 3)
IMPLEMENT_SERIAL(seGarageDoor, seDoor, 3)
IMPLEMENT_SERIAL(seSlidingDoor, seDoor, 3)
IMPLEMENT_SERIAL(sePocketDoor, seDoor, 3)
IMPLEMENT_SERIAL(seWin, seWallElement, 1)

namespace {

constexpr double kElemTwoPi = 6.28318531;
constexpr double kElemPi = 3.141592653589793;

// The difference is taken in 64 bits, so far apart points do not overflow. Halving drops the
// fraction toward a, so the order matters: from 0 to 5 gives 2, from 5 to 0 gives 3.
SPoint ElemMid(const SPoint& a, const SPoint& b)
{
    return SPoint(int32_t(a.x + (int64_t(b.x) - a.x) / 2), int32_t(a.y + (int64_t(b.y) - a.y) / 2));
}

// NaN and infinities become 0, and other values are cut to whole numbers within the int32_t range,
// since converting a double outside it is undefined.
int32_t ElemClampInt(double v)
{
    return int32_t(std::clamp(std::isfinite(v) ? v : 0.0, -2147483647.0, 2147483647.0));
}

// Width runs along the line and height across it. The rotation is two pi less the line's angle,
// because the rectangle turns in the opposite sense.
cfRect ElemRectOnLine(const olLn& l, int32_t height)
{
    return cfRect(ElemMid(l.PtStart, l.PtStop), RoundHalfAwayFromZero(l.GetLength()), height,
                  kElemTwoPi - LineAngle(l.PtStart, l.PtStop));
}

// The line shortened by s at each end, as the leaves and panels use it.
olLn ElemShortened(const olLn& seg, int32_t s)
{
    olLn l = seg;
    if (!(l.PtStart == l.PtStop))
        l.PtStart.MoveToward(l.PtStop, s);
    // Tested again because the first move can bring the start onto the stop, which leaves no
    // direction to move in.
    if (!(l.PtStart == l.PtStop))
        l.PtStop.MoveToward(l.PtStart, s);
    return l;
}

// The end of a panel line (its start, or its end) moved by the panel's slide: the
// share |width x angle / 100| of the rounded panel width, toward the other end.
SPoint ElemSlid(const olLn& l, int32_t thickness, int32_t angle, bool fromStart)
{
    const cfRect r = ElemRectOnLine(l, thickness);
    // The sign of the angle is dropped, as fromStart already sets the direction. A width of 1000
    // with an angle of -35 gives 350.
    const double s = std::floor(std::fabs(double(r.GetWidth()) * angle / 100));
    SPoint at = fromStart ? l.PtStart : l.PtStop;
    // A line without length has width 0 and so share 0, and its end stays where it is.
    if (s != 0)
        at.MoveToward(fromStart ? l.PtStop : l.PtStart, s);
    return at;
}

// Passing the same colour for line and fill gives a plain patch without a visible frame.
void ElemDrawRect(SDC& dc, const cfRect& r, int32_t line, int32_t fill, int16_t pattern = 0)
{
    kStyle s;
    s.SetLineWeight(0);
    s.SetLinePattern(uint16_t(pattern));
    s.SetLineColorRGB(COLORREF(line), 0);
    s.SetFillColorRGB(COLORREF(fill), 1, 0);
    s.SetRop2(13);
    kStyleSelector sel(dc, s);
    dc.DrawPolygon(r.Corners().pt, 4);
}

void ElemUnionQuad(WorldRect& r, bool& any, const SPointQuad& q)
{
    for (const SPoint& p : q.pt) {
        // The first point sets the rectangle. Without the flag, a zeroed rectangle would always
        // pull the origin into the union. In world coordinates bottom is the smaller y.
        if (!any) {
            r = WorldRect{p.x, p.y, p.x, p.y};
            any = true;
            continue;
        }
        r.left = std::min(r.left, p.x);
        r.right = std::max(r.right, p.x);
        r.bottom = std::min(r.bottom, p.y);
        r.top = std::max(r.top, p.y);
    }
}

// The angle at the hinge between the closed free end and the point, signed by side.
int32_t ElemSwingAngle(const SPoint& hinge, const SPoint& closedEnd, const SPoint& point, bool positive)
{
    int32_t a = RoundHalfAwayFromZero(AngleAtVertex(hinge, closedEnd, point) / 0.017453293);
    a = int16_t(a);
    // A full turn is the closed position, so it is stored as 0.
    if (a == 360)
        a = 0;
    return positive ? a : -a;
}

// Pulls whole degrees within 2 of 0, 90 or -90 onto that value: 88 becomes 90 and -92 becomes -90,
// while 87 stays.
int32_t ElemSnap3(int32_t a)
{
    if (std::abs(a) < 3)
        return 0;
    if (std::abs(a - 90) < 3)
        return 90;
    if (std::abs(a + 90) < 3)
        return -90;
    return a;
}

// The result is in drawing units, whatever the name says. With 1000 units per unit and a unit size
// of 1 it is 2.54, which the callers round to 3. A unit size that is not positive gives 0.
double ElemArcPenInches(const SDC& dc)
{
    const DgmScale& s = dc.GetScale();
    const double unit = DgmScale::WorldUnitSize(s.worldUnit);
    return unit > 0 ? s.unitsPerUnit * 0.00254 / unit : 0.0;
}

} // namespace

// ---- wall element -------------------------------------------------------------------------

seWallElement::seWallElement(uint32_t wallId, const olLn& wallLine, double pos, double length)
{
    lineId = wallId;
    // The element holds its own copy of the wall's line, not a pointer to the wall, so it has to
    // be attached again when the wall changes.
    lineCopy = wallLine;
    position = pos;
    size = length;
    SanitizePlacement();
}

// Refreshes the copied line from the wall's drawn line. The colour is replaced just when the
// wall's style has one; otherwise the earlier value stays. The pocket door paints its pocket with
// it.
void seWallElement::AttachToLine(const kNetLine& line)
{
    viColor c;
    if (line.GetStyle().GetLineColor(c))
        lineColor = c.GetColor();
    lineCopy = line.drawnLine;
}

void seWallElement::SerializeElementBody(CArchive& ar)
{
    lineCopy.Serialize(ar);
    if (ar.IsStoring()) {
        ar << position << size;
        return;
    }
    ar >> position >> size;
    // Position and size come from the archive here, so they are checked before any geometry uses
    // them.
    SanitizePlacement();
}

void seWallElement::SerializeElement(CArchive& ar)
{
    // The order is the format: schema byte, shape attributes, wall id, then the body.
    // SerializeBody uses the last part alone, so a new field has to go into the right one of the
    // two.
    SerializeByte(ar, kSchema);
    kShape::Serialize(ar);
    if (ar.IsStoring())
        ar << lineId;
    else
        ar >> lineId;
    SerializeElementBody(ar);
}

void seWallElement::Serialize(CArchive& ar)
{
    SerializeElement(ar);
}

void seWallElement::SerializeBody(CArchive& ar)
{
    SerializeElementBody(ar);
}

void seWallElement::CopyElementFrom(const seWallElement& o)
{
    // The copy belongs to no wall yet, so the id and the reference point are cleared.
    lineId = 0;
    position = o.position;
    size = o.size;
    lineCopy = o.lineCopy;
    refPoint = SPoint();
    // A value above the 24 bits of a colour, which marks that no wall colour is known.
    lineColor = 0x1000000;
}

kShape* seWallElement::Clone() const
{
    auto* e = new seWallElement();
    e->CopyElementFrom(*this);
    e->CopyAttributesFrom(*this);
    return e;
}

cfRect seWallElement::GetElementRect(double wpp, int margin) const
{
    const olLn seg = GetElementLine();
    // The margin counts pixels on both sides, and a pixel is rounded up to whole units. At 2.3
    // units per pixel and margin 1 the growth is 6, so an element of 900 by 100 becomes 906 by
    // 106. A pixel size that is not finite or not positive adds nothing.
    const double grow = 2.0 * margin * std::ceil(std::isfinite(wpp) && wpp > 0 ? wpp : 0.0);
    const double len = std::ceil(size) + grow;
    const double h = std::ceil(double(GetStyle().GetDrawnLineWeight())) + grow;
    // A horizontal segment is unturned whichever way it runs.
    const double rotation = seg.PtStart.y == seg.PtStop.y ? 0.0 : kElemTwoPi - LineAngle(seg.PtStart, seg.PtStop);
    return cfRect(ElemMid(seg.PtStart, seg.PtStop), ElemClampInt(len), ElemClampInt(h), rotation);
}

// The signed distance from the grabbed point to the element's middle. Grabbing an element of
// length 100 at 30 from its start gives 20, and SlideTo adds this back so that the element does
// not jump under the pointer.
double seWallElement::GrabOffsetAt(const SPoint& point) const
{
    const olLn seg = GetElementLine();
    return seg.GetLength() / 2 - SPoint::Distance(seg.PtStart, point);
}

void seWallElement::SlideTo(const SPoint& point, double grab)
{
    const double L = lineCopy.GetLength();
    if (!(L > 0)) {
        // A wall without length holds its elements in the middle.
        position = 0.5;
        return;
    }
    const SPoint near = lineCopy.GetNearestPoint(point);
    // A straight distance has no sign: a pointer 50 before the wall's start would read as 50 along
    // it. When the nearest point is an end, the distance is therefore set to that end.
    double d = SPoint::Distance(lineCopy.PtStart, point);
    if (near == lineCopy.PtStart)
        d = 0;
    else if (near == lineCopy.PtStop)
        d = L;
    double p = (d + grab) / L;
    // Keeps half the element's size free at both ends. On a wall of 1000, an element of 200 can
    // lie between 0.1 and 0.9. If the element is longer than the wall, the upper bound is applied
    // last and wins.
    p = std::max(p, (size / 2) / L);
    p = std::min(p, (L - size / 2) / L);
    SetPosition(p);
}

// The element grows about its middle, so twice the distance to the nearer wall end is the most it
// can have. At position 0.2 on a wall of 1000 that is 400. Negative requests become 0.
double seWallElement::LimitedSize(double value) const
{
    const double L = lineCopy.GetLength();
    return std::max(0.0, std::min(value, 2 * L * std::min(position, 1 - position)));
}

void seWallElement::Transform(const Matrix& m)
{
    // The size has no direction of its own, so it is sent through the matrix as a vector and
    // measured again. Taking the distance between two moved points cancels any translation.
    SPoint a(0, 0), b(RoundHalfAwayFromZero(size), 0);
    a.Transform(m);
    b.Transform(m);
    size = SPoint::Distance(a, b);
    lineCopy.Transform(m);
}

// The position is a fraction of the wall and needs no scaling. A factor that is not finite is
// ignored, since it would spoil the size for good.
void seWallElement::Scale(double factor)
{
    if (!std::isfinite(factor))
        return;
    GetStyle().Scale(factor);
    size *= factor;
    SanitizePlacement();
    lineCopy.Scale(factor);
}

// Position and size are relative to the line, so moving the copied line moves the element.
void seWallElement::Offset(int32_t dx, int32_t dy)
{
    const int32_t d[2] = {dx, dy};
    lineCopy.Offset(d);
}

void seWallElement::RotateAbout(double angle, const SPoint& centre)
{
    if (std::isfinite(angle))
        lineCopy.RotateAbout(angle, centre);
}

WorldRect seWallElement::GetBounds() const
{
    // No pixel size and no margin, so the bounds do not change with the zoom.
    return QuadBounds(GetElementRect(0, 0).Corners());
}

bool seWallElement::HitTest(const SPoint& p, int tolerance) const
{
    const cfRect r = GetElementRect(0, 0);
    // The inside counts without tolerance, and the rectangle's edges are then tried with it, which
    // catches points just outside.
    return SPoint::IsInPolygon(p, r.Corners().pt, 4) || r.HitTest(p, tolerance);
}

double seWallElement::DistanceTo(const SPoint& p) const
{
    const cfRect r = GetElementRect(0, 0);
    return SPoint::IsInPolygon(p, r.Corners().pt, 4) ? 0.0 : r.DistanceTo(p);
}

void seWallElement::DrawSelection(SDC& dc)
{
    // A margin of two pixels puts the mark around the element instead of on its edge.
    const cfRect r = GetElementRect(dc.GetWorldPerPixel(), 2);
    dc.DrawPolygon(r.Corners().pt, 4);
}

void seWallElement::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    out += LoadResString(5698);  // "Length: "
    out += scale.FormatLu(RoundHalfAwayFromZero(GetElementLine().GetLength()));
}

// Runs one change as an undoable step. The snapshot comes first; if it cannot be taken, the change
// is not made, as there would be nothing to go back to. With sizeWord the containing structure
// also repaints the element's measures.
template <class Change>
void seWallElement::RecordChange(event_shapeAttrib& e, kCmdMachine& m, uint32_t labelId, Change change, bool sizeWord)
{
    std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
    if (!snap)
        return;
    kToolContext* ctx = e.GetToolContext();
    // The area the element covers before the change is repainted too.
    if (ctx)
        InvalidateShapeArea(*ctx, this);
    // Its measures along the wall change with its size, before and after.
    const std::vector<uint32_t>& path = m.GetPath();
    // The path without its last id leads to the container. It is looked up just for a size change
    // with a context to repaint in.
    kShape* parent = sizeWord && ctx && m.GetOwner() && !path.empty() ? m.GetOwner()->FindByPath(path, 0, path.size() - 1)
                                                                      : nullptr;
    auto* structure = parent && parent->IsKindOf(RUNTIME_CLASS(scStructure)) ? static_cast<scStructure*>(parent) : nullptr;
    // Called on both sides of the change, because the measures can stand in different places
    // before and after it.
    if (structure)
        structure->InvalidateElementDims(*this, *ctx);
    change();
    if (structure)
        structure->InvalidateElementDims(*this, *ctx);
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(labelId)));
}

// Repaints the element and, when it lies in a structure, the structure's whole area. Without a
// tool context there is nothing to repaint.
void seWallElement::InvalidateWithParent(event_shapeAttrib& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    if (!ctx)
        return;
    const std::vector<uint32_t>& path = m.GetPath();
    kShape* parent = m.GetOwner() && !path.empty() ? m.GetOwner()->FindByPath(path, 0, path.size() - 1) : nullptr;
    if (parent && parent->IsKindOf(RUNTIME_CLASS(scStructure)))
        InvalidateShapeArea(*ctx, parent);
    InvalidateShapeArea(*ctx, this);
}

// ---- doors ------------------------------------------------------------------------------

void seDoor::SetSettings(const int32_t (&v)[8])
{
    doorFlags = uint32_t(v[0]);
    style = v[1];
    angle1 = v[2];
    angle2 = v[3];
    thickness = v[4];
    depth = v[5];
    overheadShown = v[6];
    activePart = v[7];
}

// Fills in a thickness where none is set and leaves an existing one alone. With 1000 units per
// unit and a unit size of 1 the value is 50.8, rounded to 51. Finer scales are capped at 127,
// which is also the value without a scale.
void seDoor::DefaultThickness(const DgmScale* scale)
{
    if (thickness != 0)
        return;
    int32_t t = 127;
    if (scale) {
        const double unit = DgmScale::WorldUnitSize(scale->worldUnit);
        if (unit > 0)
            t = std::min(127, RoundHalfAwayFromZero(2 * 0.0254 / unit * scale->unitsPerUnit));
    }
    thickness = t;
}

void seDoor::SerializeDoorBody(CArchive& ar, int schema)
{
    if (ar.IsStoring()) {
        ar << angle1 << angle2 << thickness << depth << overheadShown;
        return;
    }
    // Set before reading, because older schemas lack some fields: schema 1 holds none of these,
    // schema 2 the first three, schema 3 all five. Without a stored value the overhead part counts
    // as shown.
    angle1 = angle2 = thickness = depth = 0;
    overheadShown = 1;
    if (schema >= 2)
        ar >> angle1 >> angle2 >> thickness;
    if (schema >= 3)
        ar >> depth >> overheadShown;
    // Untrusted: sizes and angles held to what a drawing can use.
    thickness = std::clamp(thickness, 0, 1 << 20);
    depth = std::clamp(depth, -(1 << 24), 1 << 24);
    angle1 = std::clamp(angle1, -100000, 100000);
    angle2 = std::clamp(angle2, -100000, 100000);
}

void seDoor::Serialize(CArchive& ar)
{
    // The door's own schema byte stands before the element's record, which starts with a schema
    // byte of its own.
    const uint8_t schema = SerializeByte(ar, kSchema);
    SerializeElement(ar);
    if (ar.IsStoring()) {
        ar << doorFlags << uint8_t(style);
    } else {
        doorFlags = 0;
        style = 0;
        if (schema >= 2) {
            ar >> doorFlags;
            // The style takes a single byte in the archive but is an int in memory, so it is read
            // as a byte and widened.
            style = ar.ReadValue<uint8_t>();
        }
    }
    // Writing uses the current layout, while reading follows the schema found in the archive.
    SerializeDoorBody(ar, ar.IsStoring() ? kSchema : schema);
}

void seDoor::SerializeBody(CArchive& ar)
{
    SerializeElementBody(ar);
    SerializeDoorBody(ar, kSchema);
}

int32_t seDoor::Qry_FlagGroup(uint32_t** word)
{
    // The caller gets a pointer into this door, valid as long as the door lives. Passing null asks
    // for the group number alone.
    if (word)
        *word = &doorFlags;
    return int32_t(kFlagGroup);
}

// Shared by the Clone methods of the door kinds. It copies the general attributes as well, so a
// Clone adds just the fields its own kind declares.
void seDoor::CopyDoorFrom(const seDoor& o)
{
    CopyElementFrom(o);
    doorFlags = o.doorFlags;
    style = o.style;
    angle1 = o.angle1;
    angle2 = o.angle2;
    thickness = o.thickness;
    depth = o.depth;
    overheadShown = o.overheadShown;
    activePart = o.activePart;
    CopyAttributesFrom(o);
}

kShape* seDoor::Clone() const
{
    auto* d = new seDoor();
    d->CopyDoorFrom(*this);
    return d;
}

// Returns the closed leaf, shortened by a quarter of the thickness at both ends, and the point it
// turns about. Style 1 hinges at the start, style 2 at the stop. For an open leaf the hinge moves
// sideways by half the thickness, toward the side it opens to. With a thickness of 40 the leaf
// loses 10 at both ends and the hinge moves by 20.
olLn seDoor::GetLeafLine(SPoint& hinge) const
{
    const int32_t t = thickness, s = t / 4;
    const olLn leaf = ElemShortened(GetElementLine(), s);
    hinge = leaf.PtStart;
    if (style == 1) {
        if (angle1 != 0)
            hinge = leaf.OffsetPerpendicular(leaf.PtStart, angle1 > 0 ? t / 2.0 : -t / 2.0);
    } else if (style == 2) {
        hinge = leaf.PtStop;
        // The signs are the reverse of style 1 because the leaf turns about the opposite end.
        if (angle2 != 0)
            hinge = leaf.OffsetPerpendicular(leaf.PtStop, angle2 > 0 ? -t / 2.0 : t / 2.0);
    }
    return leaf;
}

// The rectangle is filled in even when the result is false. HitTest relies on this when it wants
// the closed leaf's edges for a door that shows no leaf.
bool seDoor::GetLeafRect(cfRect& out) const
{
    SPoint hinge;
    const olLn leaf = GetLeafLine(hinge);
    out = ElemRectOnLine(leaf, thickness);
    const int32_t a = style == 1 ? angle1 : style == 2 ? angle2 : 0;
    if ((style == 1 || style == 2) && a != 0)
        out.RotateAbout(a * kElemPi / 180, hinge);
    return style == 1 || style == 2;
}

bool seDoor::GetSwingArc(olArc& out, int32_t given) const
{
    // A whole-number division, so 7 gives 3. The result is how far from the wall's middle line the
    // arc ends.
    const double a = given / 2;
    SPoint hinge;
    const olLn closed = GetLeafLine(hinge);
    olLn open = closed;
    const int32_t angle = style == 1 ? angle1 : style == 2 ? angle2 : 0;
    if (angle != 0)
        open.RotateAbout(angle * kElemPi / 180, hinge);
    SPoint S, R;
    uint8_t type = 0;
    if (style == 1) {
        // An opening of less than 15 degrees gets no arc, and out stays untouched.
        if (std::abs(angle1) < 15)
            return false;
        // The arc runs from the open leaf's free end to the place where that end rests when
        // closed, moved out by half of given.
        S = open.PtStop;
        R = closed.OffsetPerpendicular(closed.PtStop, angle1 > 0 ? a : -a);
        type = angle1 > 0 ? 1 : 2;
    } else if (style == 2) {
        if (std::abs(angle2) < 15)
            return false;
        S = open.PtStart;
        R = closed.OffsetPerpendicular(closed.PtStart, angle2 > 0 ? -a : a);
        type = angle2 > 0 ? 1 : 2;
    } else {
        return false;
    }
    out = olArc(S, R, type, hinge);
    // The two arc ends need not lie equally far from the hinge, so the radius is taken from the
    // open leaf's end.
    out.RadiusLu = RoundHalfAwayFromZero(SPoint::Distance(S, hinge));
    return true;
}

void seDoor::StyleNext()
{
    if (style == 0) {
        style = 1;
        angle1 = angle2 = 0;
        return;
    }
    // The order of the cycle. From no door it goes to style 1 closed, then through these angles up
    // to -45, then to style 2 from 45 to -45, and back to no door.
    static const int32_t kSteps[] = {0, 45, 90, 135, -135, -90, -45};
    if (style == 1) {
        angle2 = 0;
        const auto* at = std::find(std::begin(kSteps), std::end(kSteps), angle1);
        // An angle between the steps, as a free drag can leave it, ends the cycle and hides the
        // door.
        if (at == std::end(kSteps)) {
            style = 0;
            angle1 = 0;
        } else if (*at == -45) {
            // Style 2 starts at 45, because its closed leaf would cover the same place as the
            // closed leaf of style 1.
            style = 2;
            angle2 = 45;
            angle1 = 0;
        } else {
            angle1 = *(at + 1);
        }
        return;
    }
    if (style == 2) {
        angle1 = 0;
        // The search skips 0, so a closed leaf of style 2 also goes on to no door.
        const auto* at = std::find(std::begin(kSteps) + 1, std::end(kSteps), angle2);
        if (at == std::end(kSteps) || *at == -45) {
            style = 0;
            angle2 = 0;
        } else {
            angle2 = *(at + 1);
        }
        return;
    }
    style = 0;
    angle1 = angle2 = 0;
}

void seDoor::SwingTo(int kind, const SPoint& point)
{
    const int32_t t = thickness;
    // The angle is measured about the plain end of the closed line. The hinge from GetLeafLine
    // would not do, as it shifts with the sign of the angle being set.
    const olLn closed = ElemShortened(GetElementLine(), t / 4);
    const SPoint p1 = closed.PtStart, p2 = closed.PtStop;
    if (kind == 3) {
        style = 1;
        // A cross product tells on which side of the closed leaf the point lies, in doubles
        // because products of coordinates overflow 32 bits. For a leaf from (0, 0) to (1000, 0),
        // the point (0, 500) gives 500000 > 0, so the angle is 90.
        const bool pos = (double(point.y) - p1.y) * (double(p2.x) - p1.x) > (double(p2.y) - p1.y) * (double(point.x) - p1.x);
        angle1 = ElemSwingAngle(p1, p2, point, pos);
    } else if (kind == 2) {
        style = 2;
        // Seen from the other end the sign turns round: for the same leaf, the point (1000, 500)
        // gives -90.
        const bool pos = (double(point.y) - p2.y) * (double(p1.x) - p2.x) > (double(p1.y) - p2.y) * (double(point.x) - p2.x);
        angle2 = ElemSwingAngle(p2, p1, point, pos);
    }
}

// Fills both points for any kind, taking others as kind 3. The result says whether the kind is a
// swing at all.
bool seDoor::GetSwingLine(int kind, SPoint& hinge, SPoint& freeEnd) const
{
    const olLn closed = ElemShortened(GetElementLine(), thickness / 4);
    hinge = kind == 2 ? closed.PtStop : closed.PtStart;
    freeEnd = kind == 2 ? closed.PtStart : closed.PtStop;
    return kind == 2 || kind == 3;
}

void seDoor::SnapSwingAngle(int kind)
{
    // The kinds mean different leaves: on a double door kind 2 turns the first leaf and so angle1,
    // on a single door it turns about the stop and so angle2.
    int32_t& a = kind == 2 ? (IsKindOf(RUNTIME_CLASS(seFrenchDoor)) ? angle1 : angle2)
                           : (IsKindOf(RUNTIME_CLASS(seFrenchDoor)) ? angle2 : angle1);
    // The styles of the garage door (4) and the pocket door (6) lie outside this range and are
    // left alone.
    if (style >= 0 && style <= 3)
        a = ElemSnap3(a);
}

int32_t seDoor::GetOpenAngle() const
{
    // The standard and garage doors by their style, the others by the part last grabbed.
    if (!IsKindOf(RUNTIME_CLASS(seFrenchDoor)) && !IsKindOf(RUNTIME_CLASS(seSlidingDoor)) &&
        !IsKindOf(RUNTIME_CLASS(sePocketDoor)))
        return style == 1 ? angle1 : style == 2 ? angle2 : 0;
    return activePart == 1 ? angle1 : activePart == 2 ? angle2 : 0;
}

std::wstring seDoor::GetStatusText() const
{
    const int32_t a = GetOpenAngle();
    if (a == 0)
        return {};
    // Widened before std::abs, since the smallest int32_t has no positive counterpart.
    return GlobalUtil::FormatPlaceholders(LoadResString(5465), {std::to_wstring(std::abs(int64_t(a)))});
}

void seDoor::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    const ksDragTracker* t = DragTrackerOf(const_cast<seDoor&>(*this));
    // While a handle is dragged the opening angle takes the place of the length. A closed door has
    // no angle text, so the length is shown again.
    if (t && (t->DragKind == 2 || t->DragKind == 3)) {
        const std::wstring open = GetStatusText();
        if (!open.empty()) {
            out += open;
            return;
        }
    }
    seWallElement::AppendStatusText(out, scale);
}

int32_t seDoor::DoorColor()
{
    viColor c;
    if (GetStyle().GetLineColor(c))
        return c.GetColor();
    // Not just a lookup: a door without a line colour gets the default stored in its style, so
    // later calls find it there.
    GetStyle().SetLineColorRGB(0xA4A0A0, 0);
    return 0xA4A0A0;
}

// Covers the wall body in white, one pixel beyond the opening, so no rim of the wall shows. It has
// to come before the leaf is drawn.
void seDoor::EraseOpening(SDC& dc) const
{
    ElemDrawRect(dc, GetElementRect(dc.GetWorldPerPixel(), 1), 0xFFFFFF, 0xFFFFFF);
}

// Bounds and hit tests collect a door's visible pieces through this method, so a kind with other
// pieces supplies its own list.
void seDoor::PartRects(std::vector<cfRect>& out) const
{
    cfRect r;
    if (GetLeafRect(r))
        out.push_back(r);
}

void seDoor::Draw(SDC& dc)
{
    const int32_t color = DoorColor();
    EraseOpening(dc);
    cfRect leaf;
    if (GetLeafRect(leaf))
        ElemDrawRect(dc, leaf, color, color);
    olArc arc;
    // The height of the enlarged opening sets how far out the arc ends, so it meets the edge of
    // the erased area.
    if (GetSwingArc(arc, GetElementRect(dc.GetWorldPerPixel(), 1).GetHeight()) && arc.ArcType != 3) {
        // A stored value of ColorRed, in any letter case, draws the arc in red instead of black.
        const bool red = GlobalUtil::EqualsNoCase(GetProperty(kS1), L"ColorRed");
        kStyle s;
        s.SetLinePattern(0);
        s.SetLineWeight(uint16_t(std::clamp(RoundHalfAwayFromZero(ElemArcPenInches(dc)), 0, 65535)));
        s.SetLineColorRGB(red ? 0x0000FF : 0, 0);
        kStyleSelector sel(dc, s);
        arc.Draw(dc);
    }
}

// Joins the opening, the parts and the arcs. The first argument is passed on as the arcs' offset
// and halved there; grow widens the arc boxes alone, to make room for the pen.
WorldRect seDoor::BoundsWithArcs(int32_t halfOffsetTwice, int32_t grow) const
{
    WorldRect r{};
    bool any = false;
    ElemUnionQuad(r, any, GetElementRect(0, 0).Corners());
    std::vector<cfRect> parts;
    PartRects(parts);
    for (const cfRect& p : parts)
        ElemUnionQuad(r, any, p.Corners());
    std::vector<olArc> arcs;
    SwingArcs(arcs, halfOffsetTwice);
    for (const olArc& arc : arcs) {
        WorldRect a = arc.GetBoundRect();
        // Saturating sums keep an arc near the edge of the coordinate range from wrapping to the
        // other side.
        a.left = SaturatingAdd(a.left, -int64_t(grow));
        a.bottom = SaturatingAdd(a.bottom, -int64_t(grow));
        a.right = SaturatingAdd(a.right, grow);
        a.top = SaturatingAdd(a.top, grow);
        ElemUnionQuad(r, any, QuadFromRect(a));
    }
    return r;
}

WorldRect seDoor::GetBounds() const
{
    // Uses the leaf thickness and no pen, so the result depends on the door alone and not on a
    // device.
    return BoundsWithArcs(thickness, 0);
}

WorldRect seDoor::GetExtent(SDC& dc, bool) const
{
    SdcLogPen pen;
    dc.GetLogPen(pen);
    // Half of the pen's width lies on either side of the arc.
    const int32_t grow = std::clamp(RoundHalfAwayFromZero(ElemArcPenInches(dc) / 2), 0, 1 << 24);
    return BoundsWithArcs(pen.lopnWidth.x, grow);
}

void seDoor::SwingArcs(std::vector<olArc>& out, int32_t given) const
{
    olArc arc;
    if (GetSwingArc(arc, given))
        out.push_back(arc);
}

bool seDoor::HitTest(const SPoint& p, int tolerance) const
{
    // The opening itself counts as a hit even when the leaf is swung out of it.
    const cfRect r = GetElementRect(0, 0);
    if (SPoint::IsInPolygon(p, r.Corners().pt, 4))
        return true;
    std::vector<cfRect> parts;
    PartRects(parts);
    for (const cfRect& part : parts)
        if (part.Contains(p) || part.HitTest(p, tolerance))
            return true;
    // Last, the edges of the last rectangle computed: a closed leaf's when the kind shows
    // no part.
    cfRect last;
    if (!parts.empty())
        last = parts.back();
    else
        GetLeafRect(last);
    return last.HitTest(p, tolerance);
}

void seDoor::DrawDragFeedback(SDC& dc, int pass)
{
    const ksDragTracker* t = DragTrackerOf(*this);
    std::vector<cfRect> rects;
    // Kinds 2 and 3 are handle drags, which show the moving part. Other drags, and doors that
    // supply no rectangle, show the element's own outline.
    if (t && (t->DragKind == 2 || t->DragKind == 3))
        DragFeedbackRects(rects);
    if (rects.empty()) {
        seWallElement::DrawDragFeedback(dc, pass);
        return;
    }
    for (const cfRect& r : rects)
        dc.DrawPolygon(r.Corners().pt, 4);
}

void seDoor::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    SPoint hinge;
    olLn leaf = GetLeafLine(hinge);
    // The handles sit on the ends of the leaf as it stands open, not on the closed line. A
    // handle's reference equals its position here, and BeginHandleDrag compares against it.
    const int32_t a = style == 1 ? angle1 : style == 2 ? angle2 : 0;
    if ((style == 1 || style == 2) && a != 0)
        leaf.RotateAbout(a * kElemPi / 180, hinge);
    out.push_back(std::make_unique<CRectHandlePoint>(leaf.PtStart, leaf.PtStart, 0, uintptr_t(32515), 1, 3, dc, -1));
    out.push_back(std::make_unique<CRectHandlePoint>(leaf.PtStop, leaf.PtStop, 1, uintptr_t(32515), 1, 3, dc, -1));
}

int seDoor::BeginHandleDrag(const CHandlePoint& h)
{
    SPoint hinge;
    // Repeats the steps of BuildHandles, because the ends are matched by exact equality. A change
    // to one has to be made in the other, or no handle is recognised.
    olLn leaf = GetLeafLine(hinge);
    const int32_t a = style == 1 ? angle1 : style == 2 ? angle2 : 0;
    if ((style == 1 || style == 2) && a != 0)
        leaf.RotateAbout(a * kElemPi / 180, hinge);
    const int kind = h.reference == leaf.PtStart ? 2 : h.reference == leaf.PtStop ? 3 : 0;
    if (kind) {
        // The grabbed end becomes the free one: taking the start puts the hinge at the stop, which
        // is style 2, and taking the stop gives style 1.
        style = kind == 2 ? 2 : 1;
        angle2 = 0;
    }
    return kind;
}

void seDoor::Transform(const Matrix& m)
{
    seWallElement::Transform(m);
    // The thickness goes through the matrix as a vector, like the element's size, and is then
    // rounded to whole units.
    SPoint a(0, 0), b(thickness, 0);
    a.Transform(m);
    b.Transform(m);
    thickness = RoundHalfAwayFromZero(SPoint::Distance(a, b));
}

void seDoor::Scale(double factor)
{
    // Tested here too, as the return inside the base method would not stop the lines below.
    if (!std::isfinite(factor))
        return;
    seWallElement::Scale(factor);
    thickness = RoundHalfAwayFromZero(thickness * factor);
}

void seDoor::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    const DgmScale* scale = nullptr;
    if (auto* d = dynamic_cast<kDrawingServices*>(m.GetOwner()))
        scale = d->GetDrawingScale();
    const std::wstring& w = e.command;
    const bool garage = IsKindOf(RUNTIME_CLASS(seGarageDoor));
    const bool pocket = IsKindOf(RUNTIME_CLASS(sePocketDoor));
    if (w == L"ELEMSIZE") {
        RecordChange(e, m, 5526, [&] { size = LimitedSize(e.number1); }, true);
    } else if (w == L"SHOWDOOR" && !IsKindOf(RUNTIME_CLASS(seFrenchDoor)) && !garage &&
               !IsKindOf(RUNTIME_CLASS(seSlidingDoor)) && !pocket) {
        RecordChange(e, m, 5560, [&] {
            // Turning the door on gives a closed leaf hinged at the start; either hinge side turns
            // off to no door.
            style = style == 0 ? 1 : 0;
            angle1 = angle2 = 0;
            // A door shown for the first time may have no thickness yet, and its leaf would have
            // no height.
            DefaultThickness(scale);
        });
    } else if (w == L"STYLENEXT" && !garage) {
        RecordChange(e, m, 5519, [&] {
            StyleNext();
            DefaultThickness(scale);
        });
    } else if (w == L"ELEMSIZEDEPTH" && garage) {
        RecordChange(e, m, 5526, [&] { depth = e.number1; }, true);
    } else if (w == L"SHOWOVERHEADDOOR" && garage) {
        RecordChange(e, m, 40741, [&] {
            DefaultThickness(scale);
            overheadShown = IsOverheadShown() ? 0 : 1;
        });
    } else if (w == L"FLIPDOOR" && pocket) {
        RecordChange(e, m, 40743, [&] {
            static_cast<sePocketDoor*>(this)->Flip();
            DefaultThickness(scale);
        });
    } else {
        // Words that do not apply to this kind of door go to kShape, and the handles stay as they
        // are.
        kShape::Exec_Command(e, m);
        return;
    }
    // The old handles stand where the door's parts were before the change.
    ClearHandles();
    if (w != L"ELEMSIZE" && w != L"ELEMSIZEDEPTH")
        InvalidateWithParent(e, m);
}

// ---- double door ------------------------------------------------------------------------

olLn seFrenchDoor::GetLeafLine(int leaf, SPoint& hinge) const
{
    const int32_t t = thickness;
    const olLn all = ElemShortened(GetElementLine(), t / 4);
    // The leaves meet in the middle and hinge at the outer ends. The line is shortened at those
    // ends only, so there is no gap between closed leaves.
    const SPoint mid = ElemMid(all.PtStart, all.PtStop);
    if (leaf == 1) {
        const olLn l(all.PtStart, mid);
        hinge = angle1 == 0 ? l.PtStart : l.OffsetPerpendicular(l.PtStart, angle1 > 0 ? t / 2.0 : -t / 2.0);
        return l;
    }
    const olLn l(mid, all.PtStop);
    // Mirrored against the first leaf, so angles of 45 and -45 swing both leaves to the same side.
    hinge = angle2 == 0 ? l.PtStop : l.OffsetPerpendicular(l.PtStop, angle2 > 0 ? -t / 2.0 : t / 2.0);
    return l;
}

bool seFrenchDoor::GetLeafRect(cfRect& out, int leaf) const
{
    SPoint hinge;
    const olLn l = GetLeafLine(leaf, hinge);
    out = ElemRectOnLine(l, thickness);
    const int32_t a = leaf == 1 ? angle1 : angle2;
    if (a != 0)
        out.RotateAbout(a * kElemPi / 180, hinge);
    return leaf == 1 || leaf == 2;
}

bool seFrenchDoor::GetSwingArc(olArc& out, int32_t given, int leaf) const
{
    const double a = given / 2;
    SPoint hinge;
    // Both leaves have their free ends in the middle of the opening when closed, so the two arcs
    // end there.
    const olLn closed = GetLeafLine(leaf, hinge);
    const int32_t angle = leaf == 1 ? angle1 : angle2;
    if (std::abs(angle) < 15)
        return false;
    olLn open = closed;
    open.RotateAbout(angle * kElemPi / 180, hinge);
    SPoint S, R;
    if (leaf == 1) {
        S = open.PtStop;
        R = closed.OffsetPerpendicular(closed.PtStop, angle > 0 ? a : -a);
    } else {
        S = open.PtStart;
        R = closed.OffsetPerpendicular(closed.PtStart, angle > 0 ? -a : a);
    }
    out = olArc(S, R, uint8_t(angle > 0 ? 1 : 2), hinge);
    out.RadiusLu = RoundHalfAwayFromZero(SPoint::Distance(S, hinge));
    return true;
}

void seFrenchDoor::StyleNext()
{
    if (angle1 == 0 || angle1 == 45 || angle1 == 90 || angle1 == -135 || angle1 == -90) {
        // Leaves dragged to different angles are mirrored again before the step: 45 and -60 first
        // become 45 and -45, then 90 and -90.
        if (std::abs(angle2) != std::abs(angle1))
            angle2 = -angle1;
        angle1 += 45;
        angle2 -= 45;
    } else if (angle1 == 135) {
        // Jumps to the other side. From closed the first leaf goes 45, 90, 135, -135, -90, -45,
        // and the last branch closes both again.
        angle1 = -135;
        angle2 = 135;
    } else {
        angle1 = angle2 = 0;
    }
}

void seFrenchDoor::SwingTo(int kind, const SPoint& point)
{
    SPoint hinge;
    // Here kind 2 turns the first leaf about its start and kind 3 the second about its end, unlike
    // the single door. The shifted hinge is ignored, as the angle is measured about the plain end.
    if (kind == 2) {
        const olLn l = GetLeafLine(1, hinge);
        const SPoint p1 = l.PtStart, p2 = l.PtStop;
        const bool pos = (double(point.y) - p1.y) * (double(p2.x) - p1.x) > (double(p2.y) - p1.y) * (double(point.x) - p1.x);
        angle1 = ElemSwingAngle(p1, p2, point, pos);
    } else if (kind == 3) {
        const olLn l = GetLeafLine(2, hinge);
        const SPoint p1 = l.PtStart, p2 = l.PtStop;
        const bool pos = (double(point.y) - p2.y) * (double(p1.x) - p2.x) > (double(p1.y) - p2.y) * (double(point.x) - p2.x);
        angle2 = ElemSwingAngle(p2, p1, point, pos);
    }
}

bool seFrenchDoor::GetSwingLine(int kind, SPoint& hinge, SPoint& freeEnd) const
{
    // Kind 2 turns leaf 1 about its start, kind 3 leaf 2 about its end.
    SPoint offsetHinge;
    // The shifted hinge is dropped; callers get the plain ends, which match those SwingTo measures
    // from.
    const olLn l = GetLeafLine(kind == 2 ? 1 : 2, offsetHinge);
    hinge = kind == 2 ? l.PtStart : l.PtStop;
    freeEnd = kind == 2 ? l.PtStop : l.PtStart;
    return kind == 2 || kind == 3;
}

void seFrenchDoor::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    // One handle at each leaf's free end; the reference is the leaf's hinge end.
    for (int leaf = 1; leaf <= 2; ++leaf) {
        SPoint hinge;
        olLn l = GetLeafLine(leaf, hinge);
        const int32_t a = leaf == 1 ? angle1 : angle2;
        if (a != 0)
            l.RotateAbout(a * kElemPi / 180, hinge);
        const SPoint at = leaf == 1 ? l.PtStop : l.PtStart, ref = leaf == 1 ? l.PtStart : l.PtStop;
        out.push_back(std::make_unique<CRectHandlePoint>(at, ref, leaf, uintptr_t(32515), 1, 3, dc, -1));
    }
}

int seFrenchDoor::BeginHandleDrag(const CHandlePoint& h)
{
    if (h.index != 1 && h.index != 2)
        return 0;
    // Remembered so that GetOpenAngle reports the leaf being moved.
    activePart = h.index;
    SPoint hinge;
    olLn l = GetLeafLine(h.index, hinge);
    const int32_t a = h.index == 1 ? angle1 : angle2;
    if (a != 0)
        l.RotateAbout(a * kElemPi / 180, hinge);
    // The reference is the hinge end of the turned leaf, so leaf 1 matches its start and gives 2,
    // and leaf 2 matches its stop and gives 3.
    return h.reference == l.PtStart ? 2 : h.reference == l.PtStop ? 3 : 0;
}

void seFrenchDoor::PartRects(std::vector<cfRect>& out) const
{
    for (int leaf = 1; leaf <= 2; ++leaf) {
        cfRect r;
        if (GetLeafRect(r, leaf))
            out.push_back(r);
    }
}

void seFrenchDoor::SwingArcs(std::vector<olArc>& out, int32_t given) const
{
    for (int leaf = 1; leaf <= 2; ++leaf) {
        olArc arc;
        if (GetSwingArc(arc, given, leaf))
            out.push_back(arc);
    }
}

void seFrenchDoor::Draw(SDC& dc)
{
    const int32_t color = DoorColor();
    EraseOpening(dc);
    std::vector<cfRect> leaves;
    PartRects(leaves);
    for (const cfRect& r : leaves)
        ElemDrawRect(dc, r, color, color);
    const int32_t h = GetElementRect(dc.GetWorldPerPixel(), 1).GetHeight();
    kStyle s;
    s.SetLinePattern(0);
    s.SetLineWeight(uint16_t(std::clamp(RoundHalfAwayFromZero(ElemArcPenInches(dc)), 0, 65535)));
    s.SetLineColorRGB(0, 0);
    // Selected after the leaves, which bring their own styles, and used for both arcs.
    kStyleSelector sel(dc, s);
    for (int leaf = 1; leaf <= 2; ++leaf) {
        olArc arc;
        if (GetSwingArc(arc, h, leaf))
            arc.Draw(dc);
    }
}

kShape* seFrenchDoor::Clone() const
{
    auto* d = new seFrenchDoor();
    d->CopyDoorFrom(*this);
    return d;
}

// ---- garage door ------------------------------------------------------------------------

bool seGarageDoor::GetGarageLeafRect(cfRect& out) const
{
    SPoint hinge;
    out = ElemRectOnLine(GetLeafLine(hinge), thickness);
    return style == 4;
}

bool seGarageDoor::GetOverheadRect(cfRect& out) const
{
    SPoint hinge;
    const olLn leaf = GetLeafLine(hinge);
    const SPoint m = ElemMid(leaf.PtStart, leaf.PtStop);
    const int32_t d = depth, t = thickness;
    const SPoint plus = leaf.OffsetPerpendicular(m, d), minus = leaf.OffsetPerpendicular(m, -d);
    // The overhead part goes to the side whose point at that depth lies nearer to refPoint.
    const bool inside = SPoint::Distance(plus, refPoint) < SPoint::Distance(minus, refPoint);
    // The centre stands half the depth plus one thickness from the leaf line, so the rectangle
    // starts clear of the leaf. With a depth of 2000 and a thickness of 50 that is 1050.
    const SPoint c = leaf.OffsetPerpendicular(m, inside ? d / 2 + t : -d / 2 - t);
    out = cfRect(c, RoundHalfAwayFromZero(leaf.GetLength()), d, kElemTwoPi - LineAngle(leaf.PtStart, leaf.PtStop));
    return style == 4;
}

void seGarageDoor::PartRects(std::vector<cfRect>& out) const
{
    cfRect r;
    if (GetGarageLeafRect(r))
        out.push_back(r);
    if (GetOverheadRect(r))
        out.push_back(r);
}

void seGarageDoor::Draw(SDC& dc)
{
    // A garage leaf does not turn, and the leaf line's hinge depends on these angles.
    angle1 = angle2 = 0;
    const int32_t color = DoorColor();
    ElemDrawRect(dc, GetElementRect(dc.GetWorldPerPixel(), 1), 0, 0xFFFFFF);
    cfRect r;
    if (IsOverheadShown() && GetOverheadRect(r)) {
        ElemDrawRect(dc, r, 0, 0xFFFFFF, 1);
        kStyle s;
        s.SetLineWeight(0);
        s.SetLinePattern(1);
        s.SetLineColorRGB(0, 0);
        kStyleSelector sel(dc, s);
        // Lines between opposite corners cross the overhead rectangle.
        olLn(r.Corners().pt[0], r.Corners().pt[2]).Draw(dc);
        olLn(r.Corners().pt[1], r.Corners().pt[3]).Draw(dc);
    }
    if (GetGarageLeafRect(r))
        ElemDrawRect(dc, r, color, color);
}

kShape* seGarageDoor::Clone() const
{
    auto* d = new seGarageDoor();
    d->CopyDoorFrom(*this);
    return d;
}

// ---- sliding door -----------------------------------------------------------------------

olLn seSlidingDoor::GetPanelLine(int panel) const
{
    const int32_t t = thickness, h = t / 2;
    // The rotation comes from the last Draw, in radians, and is cut to whole degrees. Panel lines
    // therefore follow the wall as it was last drawn.
    const int g = ElemClampInt(wallRotation * 57.29577951308232);
    const int32_t hh = int32_t(h * 0.5), nh = int32_t(h * -0.5);
    int32_t dx = 0, dy = 0;
    // The shift across the wall is picked by direction. With a thickness of 40, a nearly
    // horizontal wall moves the panels by 20 in y, and one at 30 degrees by -10 in x and 10 in y.
    if (g <= 10 || g >= 350)
        dy = h;
    else if (g <= 45)
        dx = nh, dy = hh;
    else if (g <= 100)
        dx = -h;
    else if (g <= 135)
        dx = nh, dy = nh;
    else if (g <= 190)
        dy = -h;
    else if (g <= 260)
        dx = hh, dy = nh;
    else if (g <= 280)
        dx = h;
    else if (g <= 315)
        dx = hh, dy = hh;
    else
        dx = h, dy = h;
    olLn l = ElemShortened(GetElementLine(), t / 4);
    // The panels move in opposite directions, so they lie side by side and can pass each other.
    const int32_t sign = panel == 1 ? 1 : -1;
    const int32_t d[2] = {sign * dx, sign * dy};
    l.Offset(d);
    // Each panel then keeps half of the line, the first from the start and the second up to the
    // stop.
    const double half = l.GetLength() / 2;
    if (panel == 1)
        l.PtStop.MoveToward(l.PtStart, half);
    else
        l.PtStart.MoveToward(l.PtStop, half);
    return l;
}

bool seSlidingDoor::GetPanelRect(cfRect& out, int panel) const
{
    const olLn l = GetPanelLine(panel);
    out = ElemRectOnLine(l, thickness);
    const double width = out.GetWidth();
    // The angle field is a percentage here: a panel 500 wide with 40 slides 200 toward the other
    // end. The sign is dropped, as the panel number already gives the direction.
    const int32_t s = ElemClampInt(std::fabs(width * (panel == 1 ? angle1 : angle2) / 100));
    if (s != 0) {
        SPoint from = panel == 1 ? l.PtStart : l.PtStop;
        SPoint to = from;
        to.MoveToward(panel == 1 ? l.PtStop : l.PtStart, s);
        // The finished rectangle is moved by a whole-unit step, so its width and rotation stay the
        // same at any slide.
        const int32_t d[2] = {to.x - from.x, to.y - from.y};
        out.Offset(d);
    }
    return panel == 1 || panel == 2;
}

void seSlidingDoor::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    // Panel 1 at its line's start, panel 2 at its end, each moved with its slide.
    for (int panel = 1; panel <= 2; ++panel) {
        const olLn l = GetPanelLine(panel);
        const SPoint ref = panel == 1 ? l.PtStart : l.PtStop;
        const SPoint at = ElemSlid(l, thickness, panel == 1 ? angle1 : angle2, panel == 1);
        out.push_back(std::make_unique<CRectHandlePoint>(at, ref, panel, uintptr_t(32515), 1, 3, dc, -1));
    }
}

int seSlidingDoor::BeginHandleDrag(const CHandlePoint& h)
{
    if (h.index != 1 && h.index != 2)
        return 0;
    activePart = h.index;
    // No slide is added, because the reference is the end of the unmoved panel line, while the
    // handle itself is drawn at the moved end.
    const olLn l = GetPanelLine(h.index);
    return h.reference == l.PtStart ? 2 : h.reference == l.PtStop ? 3 : 0;
}

void seSlidingDoor::PartRects(std::vector<cfRect>& out) const
{
    for (int p = 1; p <= 2; ++p) {
        cfRect r;
        if (GetPanelRect(r, p))
            out.push_back(r);
    }
}

void seSlidingDoor::StyleNext()
{
    if (angle1 >= 0 && angle1 <= 90 && angle1 % 10 == 0) {
        // The cycle opens the first panel in steps of 10 up to 100, then the second from -10 to
        // -100, and then closes both. A first panel between the steps closes both at once.
        if (angle2 >= 0) {
            angle2 = 0;
            angle1 += 10;
        } else {
            angle2 -= 10;
            // Past -100 the second panel returns to 0, which ends the cycle with both panels
            // closed.
            if (angle2 < -100)
                angle2 = 0;
            angle1 = 0;
        }
    } else if (angle1 == 100) {
        angle2 = -10;
        angle1 = 0;
    } else {
        angle1 = angle2 = 0;
    }
}

void seSlidingDoor::SwingTo(int kind, const SPoint& point)
{
    const olLn l = GetPanelLine(activePart == 2 ? 2 : 1);
    const SPoint foot = l.GetNearestPoint(point);
    const double perp = SPoint::Distance(foot, point);
    auto along = [&](const SPoint& from) {
        const double d = SPoint::Distance(from, point);
        // The distance along the line, by Pythagoras from the straight and the perpendicular
        // distance. Rounding can make the difference slightly negative, hence the floor at 0.
        return ElemClampInt(std::sqrt(std::max(0.0, d * d - perp * perp)));
    };
    const int32_t n = ElemClampInt(l.GetLength());
    const int32_t o = along(l.PtStart), u = along(l.PtStop);
    // A pointer at or beyond either end of the panel line leaves the slide as it was. A line
    // shorter than one unit stops here, before the division.
    if (n < 1 || o >= n || u >= n)
        return;
    // The share of the panel length in percent. On a panel of 500, a pointer 250 from the start
    // gives 50; measured from the stop for the second panel it gives -50.
    if (kind == 2)
        angle1 = std::min(100, int32_t(double(o) / n * 100));
    else if (kind == 3)
        angle2 = std::max(-100, int32_t(double(u) / n * -100));
}

void seSlidingDoor::Draw(SDC& dc)
{
    const int32_t color = DoorColor();
    const cfRect grown = GetElementRect(dc.GetWorldPerPixel(), 1);
    // Has to be stored before PartRects runs, since the panel lines are placed by this rotation.
    wallRotation = grown.GetRotation();
    ElemDrawRect(dc, grown, 0xFFFFFF, 0xFFFFFF);
    std::vector<cfRect> panels;
    PartRects(panels);
    for (const cfRect& r : panels)
        ElemDrawRect(dc, r, color, color);
}

kShape* seSlidingDoor::Clone() const
{
    auto* d = new seSlidingDoor();
    d->CopyDoorFrom(*this);
    std::copy(std::begin(handleOffsets), std::end(handleOffsets), d->handleOffsets);
    // Copied so that the clone's panels are placed correctly before it has been drawn once.
    d->wallRotation = wallRotation;
    return d;
}

// ---- pocket door ------------------------------------------------------------------------

olLn sePocketDoor::GetPanelLine(int side) const
{
    const olLn seg = GetElementLine();
    const SPoint mid = ElemMid(seg.PtStart, seg.PtStop);
    // Whole-number halving: a thickness of 41 gives 20.
    const double t2 = thickness / 2;
    if (side == 2) {
        olLn l(mid, seg.PtStop);
        // A closed panel lies in the wall's middle line. Once it slides, the whole line moves
        // sideways by half the thickness, with the sign reversed on the second side.
        if (angle2 != 0) {
            const SPoint p = seg.OffsetPerpendicular(seg.PtStop, angle2 > 0 ? -t2 : t2);
            const int32_t d[2] = {p.x - seg.PtStop.x, p.y - seg.PtStop.y};
            l.Offset(d);
        }
        return l;
    }
    olLn l(seg.PtStart, mid);
    if (angle1 != 0) {
        const SPoint p = seg.OffsetPerpendicular(seg.PtStart, angle1 > 0 ? t2 : -t2);
        const int32_t d[2] = {p.x - seg.PtStart.x, p.y - seg.PtStart.y};
        l.Offset(d);
    }
    return l;
}

bool sePocketDoor::GetPocketRect(cfRect& out, bool inner, int32_t extra) const
{
    const int side = activePart == 2 ? 2 : 1;
    const olLn l = GetPanelLine(side);
    const double len = l.GetLength();
    // One and a half panel lengths from the outer end is the middle of the other half of the
    // opening. For an opening of 1000 the panel covers 0 to 500, and the pocket is centred at 750.
    const SPoint c = side == 1 ? l.GetPointAtDistance(1.5 * len) : l.GetPointAtDistanceFromEnd(1.5 * len);
    const cfRect element = GetElementRect(0, 0);
    int32_t h = inner ? thickness : element.GetHeight();
    // An element without width takes twice the panel thickness for the outer pocket.
    if (!inner && element.GetWidth() == 0)
        h = 2 * thickness;
    out = cfRect(c, RoundHalfAwayFromZero(len + extra), h, kElemTwoPi - LineAngle(l.PtStart, l.PtStop));
    return style == 6;
}

bool sePocketDoor::GetPanelRect(cfRect& out, int side) const
{
    const olLn l = GetPanelLine(side);
    out = ElemRectOnLine(l, thickness);
    // A percentage of the panel width, without its sign, since the side already decides which way
    // the panel slides.
    const int32_t s = ElemClampInt(std::fabs(double(out.GetWidth()) * (side == 1 ? angle1 : angle2) / 100));
    if (s != 0) {
        const SPoint from = side == 1 ? l.PtStart : l.PtStop;
        SPoint to = from;
        to.MoveToward(side == 1 ? l.PtStop : l.PtStart, s);
        const int32_t d[2] = {to.x - from.x, to.y - from.y};
        out.Offset(d);
    }
    return side == 1 || side == 2;
}

void sePocketDoor::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    // One handle on the current side's panel.
    const int side = activePart == 2 ? 2 : 1;
    const olLn l = GetPanelLine(side);
    const SPoint ref = side == 1 ? l.PtStart : l.PtStop;
    // The handle moves with the panel, while its reference stays at the unmoved end that
    // BeginHandleDrag looks for.
    const SPoint at = ElemSlid(l, thickness, side == 1 ? angle1 : angle2, side == 1);
    out.push_back(std::make_unique<CRectHandlePoint>(at, ref, side, uintptr_t(32515), 1, 3, dc, -1));
}

int sePocketDoor::BeginHandleDrag(const CHandlePoint& h)
{
    if (h.index != 1 && h.index != 2)
        return 0;
    activePart = h.index;
    const olLn l = GetPanelLine(h.index);
    return h.reference == l.PtStart ? 2 : h.reference == l.PtStop ? 3 : 0;
}

void sePocketDoor::PartRects(std::vector<cfRect>& out) const
{
    for (int side = 1; side <= 2; ++side) {
        cfRect r;
        if (GetPanelRect(r, side))
            out.push_back(r);
    }
}

void sePocketDoor::DragFeedbackRects(std::vector<cfRect>& out) const
{
    // Draw shows one panel, so the drag shows the same one; PartRects would add the other side.
    cfRect r;
    if (GetPanelRect(r, activePart == 2 ? 2 : 1))
        out.push_back(r);
}

void sePocketDoor::StyleNext()
{
    // Side 1 slides from 0 to 100 in steps of 10, then the door changes to side 2 and goes from 0
    // to -100, then back to side 1. Values between the steps return to 0 on the same side.
    if (activePart == 1 && angle1 >= 0 && angle1 <= 90 && angle1 % 10 == 0) {
        angle1 += 10;
    } else if (activePart == 1 && angle1 == 100) {
        activePart = 2;
        angle1 = angle2 = 0;
    } else if (activePart == 2 && angle2 <= 0 && angle2 >= -90 && angle2 % 10 == 0) {
        angle2 -= 10;
    } else if (activePart == 2 && angle2 == -100) {
        activePart = 1;
        angle1 = angle2 = 0;
    } else {
        angle1 = angle2 = 0;
    }
}

void sePocketDoor::Flip()
{
    if (activePart == 1) {
        activePart = 2;
        // The slide is kept, with its sign turned for the other side: 30 on side 1 becomes -30 on
        // side 2, and flipping again restores 30.
        angle2 = -angle1;
    } else if (activePart == 2) {
        activePart = 1;
        angle1 = -angle2;
    }
}

void sePocketDoor::SwingTo(int kind, const SPoint& point)
{
    const olLn l = GetPanelLine(activePart == 2 ? 2 : 1);
    const SPoint foot = l.GetNearestPoint(point);
    const double perp = SPoint::Distance(foot, point);
    auto along = [&](const SPoint& from) {
        const double d = SPoint::Distance(from, point);
        return ElemClampInt(std::ceil(std::sqrt(std::max(0.0, d * d - perp * perp))));
    };
    const int32_t n = ElemClampInt(l.GetLength());
    const int32_t o = along(l.PtStart), u = along(l.PtStop);
    // Without this a pointer at or past an end would be taken as a full slide, and a line without
    // length would be divided by.
    if (n < 1 || o >= n || u >= n)
        return;
    if (kind == 2)
        angle1 = std::min(100, int32_t(std::ceil(double(o) / n * 100)));
    else if (kind == 3)
        angle2 = std::max(-100, int32_t(std::ceil(double(u) / n * -100)));
}

void sePocketDoor::Serialize(CArchive& ar)
{
    const uint8_t schema = SerializeByte(ar, kSchema);
    SerializeElement(ar);
    if (ar.IsStoring()) {
        // The active side is written between the style and the door body, so the record is built
        // here and not by seDoor::Serialize.
        ar << doorFlags << uint8_t(style) << uint8_t(activePart);
    } else {
        ar >> doorFlags;
        style = ar.ReadValue<uint8_t>();
        // Schema 1 has no active side; the 0 set for it becomes 1 at the first Draw.
        activePart = schema >= 2 ? ar.ReadValue<uint8_t>() : 0;
    }
    SerializeDoorBody(ar, ar.IsStoring() ? kSchema : schema);
}

void sePocketDoor::Draw(SDC& dc)
{
    if (activePart == 0)
        activePart = 1;
    const int32_t color = DoorColor();
    const double wpp = dc.GetWorldPerPixel();
    EraseOpening(dc);
    cfRect r;
    // The order builds the pocket: first a block in the wall's colour, made three pixels longer to
    // cover its ends, then a white slot of the panel's thickness, and the panel on top.
    if (GetPocketRect(r, false, 3 * int32_t(std::ceil(wpp > 0 ? wpp : 0)))) {
        // Black stands in while no wall colour is known.
        const int32_t wall = lineColor == 0x1000000 ? 0 : lineColor;
        ElemDrawRect(dc, r, wall, wall);
    }
    if (GetPocketRect(r, true, 1))
        ElemDrawRect(dc, r, 0xFFFFFF, 0xFFFFFF);
    if (GetPanelRect(r, activePart == 2 ? 2 : 1))
        ElemDrawRect(dc, r, color, color);
}

kShape* sePocketDoor::Clone() const
{
    auto* d = new sePocketDoor();
    d->CopyDoorFrom(*this);
    std::copy(std::begin(handleOffsets), std::end(handleOffsets), d->handleOffsets);
    return d;
}

// ---- window -------------------------------------------------------------------------------

void seWin::Serialize(CArchive& ar)
{
    // The window has no fields of its own, so its record is a schema byte followed by the
    // element's record.
    SerializeByte(ar, 1);
    SerializeElement(ar);
}

void seWin::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    if (e.command == L"ELEMSIZE") {
        // LimitedSize holds the requested length to what fits around the window's middle.
        RecordChange(e, m, 5534, [&] { size = LimitedSize(e.number1); }, true);
        return;
    }
    kShape::Exec_Command(e, m);
}

void seWin::Draw(SDC& dc)
{
    // White inside a thin black frame, one pixel larger than the opening, so it covers the wall
    // beneath.
    ElemDrawRect(dc, GetElementRect(dc.GetWorldPerPixel(), 1), 0x000000, 0xFFFFFF);
}

kShape* seWin::Clone() const
{
    auto* w = new seWin();
    // The window copy starts without a wall, as CopyElementFrom clears the id; the general
    // attributes need the second call.
    w->CopyElementFrom(*this);
    w->CopyAttributesFrom(*this);
    return w;
}
