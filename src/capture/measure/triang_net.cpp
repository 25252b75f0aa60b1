// kRefPt, kMarkerTrPt and kTriangNet: archives, the marker position, drawing, handles.
#include "capture/measure/triang_net.h"

#include <algorithm>
#include <cmath>

#include "capture/measure/measure_glyph.h"
#include "core/res_string.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "platform/archive/archive.h"
#include "shapes/broadcast.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"

// Keeps a triangulation network: reference points with stored positions, and markers known by
// their measured distances to two of those points. A marker names its points by id and stores no
// position; the network looks up both points, turns metres into world units with UnitsPerMetre and
// intersects two circles. Marker and label boxes are caches filled by Layout. An empty box means
// "lay out again", so code that changes points, scale or zoom has to empty the boxes before the
// next drawing. Drags, archives, cloning and broadcasts all act on the network, which passes the
// work on to its points and markers.
IMPLEMENT_SERIAL(kRefPt, kShape, 1)
IMPLEMENT_SERIAL(kMarkerTrPt, kShape, 1)
IMPLEMENT_SERIAL(kTriangNet, kShape, 1)

namespace {

// Length of the diagonal (50, 50), that is the square root of 50² + 50². Transform and Scale
// divide a probe's new length by it to get world units per metre back.
constexpr double kRootOf5000 = 70.71067811865476;

// An empty box stands for "no layout yet" and stays as it is. Saturating sums keep a box at the
// edge of the coordinate range from wrapping round.
void MoveBox(WorldRect& r, int32_t dx, int32_t dy)
{
    if (r.IsEmpty())
        return;
    r = WorldRect{SaturatingAdd(r.left, dx), SaturatingAdd(r.top, dy), SaturatingAdd(r.right, dx),
                  SaturatingAdd(r.bottom, dy)};
}

// A NaN or infinite distance from an archive becomes 0. A zero radius has no two crossings with
// another circle, so such a marker gets no position.
double FiniteDistance(double v) { return std::isfinite(v) ? v : 0.0; }

// Every element of a loaded collection must be of the class the network expects.
void RequireClass(const kShapeColl& coll, const CRuntimeClass* cls)
{
    // The network later uses static_cast on these elements without asking again, so a foreign
    // class has to stop the load here.
    for (const kShape* s : coll.Shapes())
        if (!s->IsKindOf(cls))
            throw ArchiveException(ArchiveException::badClass, "triangulation point of another class");
}

// Splits the resource text at its bars: "A|B|C" gives three letters, "A|" gives "A" and an empty
// one, and an empty text gives an empty list.
std::vector<std::wstring> RefLetters()
{
    std::vector<std::wstring> out;
    const std::wstring all = LoadResString(5841);
    size_t start = 0;
    while (start <= all.size() && !all.empty()) {
        const size_t bar = all.find(L'|', start);
        out.push_back(all.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
        if (bar == std::wstring::npos)
            break;
        start = bar + 1;
    }
    return out;
}

} // namespace

// ---- kRefPt --------------------------------------------------------------------------

void kRefPt::Serialize(CArchive& ar)
{
    // The order of the fields is the archive format: base shape, the two kinds, the two texts, the
    // position. Storing and loading must change together.
    SerializeByte(ar, 1);
    kShape::Serialize(ar);
    if (ar.IsStoring()) {
        ar << uint8_t(MarkerKind) << uint8_t(EnclosureKind);
        ar.WriteString(Label);
        ar.WriteString(SecondText);
        Position.Store(ar);
        return;
    }
    MarkerKind = ar.ReadValue<uint8_t>();
    EnclosureKind = ar.ReadValue<uint8_t>();
    Label = ar.ReadString();
    SecondText = ar.ReadString();
    Position.Load(ar);
    // The boxes are not archived; they depend on the device and are laid out again at the next
    // drawing.
    MarkerBox = LabelBox = WorldRect{};
}

// The body is the position alone, so loading it leaves label, kinds and style as they are.
void kRefPt::SerializeBody(CArchive& ar)
{
    if (ar.IsStoring()) {
        Position.Store(ar);
        return;
    }
    Position.Load(ar);
    MarkerBox = LabelBox = WorldRect{};
}

void kRefPt::ReleaseTransient()
{
    kShape::ReleaseTransient();
    MarkerBox = LabelBox = WorldRect{};
}

void kRefPt::Transform(const Matrix& m)
{
    Position.Transform(m);
    MarkerBox = LabelBox = WorldRect{};
}

void kRefPt::Scale(double factor)
{
    Position.Scale(factor);
    MarkerBox = LabelBox = WorldRect{};
}

void kRefPt::RotateAbout(double angle, const SPoint& centre)
{
    // An angle that is not finite counts as no turn, which keeps NaN out of the position.
    Position.RotateAbout(std::isfinite(angle) ? angle : 0.0, centre);
    MarkerBox = LabelBox = WorldRect{};
}

// A shift changes neither marker size nor label size, so the boxes travel with the point instead
// of being dropped as in Transform and Scale.
void kRefPt::Offset(int32_t dx, int32_t dy)
{
    Position = SPoint(SaturatingAdd(Position.x, dx), SaturatingAdd(Position.y, dy));
    MoveBox(MarkerBox, dx, dy);
    MoveBox(LabelBox, dx, dy);
}

// Worked out afresh from Position for this device; the cached MarkerBox is neither used nor
// changed.
WorldRect kRefPt::GetBoundsFor(SDC& dc) const
{
    return MeasureRules::SquareAround(Position, MeasureRules::MarkerHalfSize(dc, kHalfSizePoints));
}

void kRefPt::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    out.push_back(std::make_unique<CCircleHandlePoint>(Position, Position, 0, kCursorCross, 3, 0, dc, -1));
}

bool kRefPt::HitTest(const SPoint& p, int) const
{
    return MeasureRules::RectHolds(MarkerBox, p) || MeasureRules::RectHolds(LabelBox, p);
}

// The label is left out: AddRefPt hands out labels by order when a point joins a network. The
// boxes start empty too.
kShape* kRefPt::Clone() const
{
    auto* c = new kRefPt(Position);
    c->MarkerKind = MarkerKind;
    c->EnclosureKind = EnclosureKind;
    return c;
}

void kRefPt::Layout(SDC& dc, int32_t h)
{
    MarkerBox = MeasureRules::SquareAround(Position, h);
    LabelBox = MeasureRules::LabelBox(dc, Position, h, Label);
}

void kRefPt::DrawGlyph(SDC& dc)
{
    SdcLogPen pen;
    dc.GetLogPen(pen);
    // This one pairing is drawn in device pixels on an interactive device, so its size is
    // independent of the world mapping. Other pairings, pens with another dashKind and output
    // devices take the general glyph below.
    if (EnclosureKind == 1 && MarkerKind == 2 && dc.m_interactive && pen.dashKind == 0) {
        int dpi = dc.GetDeviceCaps(LOGPIXELSY);
        if (dpi <= 0)
            dpi = 96;
        // The radius is 4 points: at 96 dpi 4 * 96 / 72 = 5.33, rounded to 5 pixels.
        const int b = MeasureRules::RoundHalfAway(4.0 * dpi / 72.0);
        const SPoint c = RectCenter(MarkerBox);
        // The centre must be converted while the world mapping is still in force; after the switch
        // to MM_TEXT the same calls could no longer be relied on.
        const int cx = dc.WorldToDeviceX(c.x), cy = dc.WorldToDeviceY(c.y);
        dc.CacheMapping();
        dc.SetMapMode(MM_TEXT);
        dc.SetWindowOrg(0, 0);
        dc.SetViewportOrg(0, 0);
        // GDI leaves out the right and bottom edge of an ellipse and the last pixel of a line. The
        // extra 1 makes the circle symmetric about the centre, and the strokes run from -2 to +2,
        // five pixels each.
        dc.CDC::Ellipse(cx - b, cy - b, cx + b + 1, cy + b + 1);
        dc.CDC::MoveTo(cx, cy - 2);
        dc.CDC::LineTo(cx, cy + 3);
        dc.CDC::MoveTo(cx - 2, cy);
        dc.CDC::LineTo(cx + 3, cy);
        dc.ApplyMapping();
        return;
    }
    const SPoint c = RectCenter(MarkerBox);
    // The half size comes from the box itself, so the glyph matches the last layout. The 64-bit
    // difference cannot overflow.
    MeasureRules::DrawGlyph(dc, c, int32_t((int64_t(MarkerBox.right) - MarkerBox.left) / 2), MarkerKind,
                            EnclosureKind);
}

void kRefPt::DrawTracking(SDC& dc)
{
    if (MarkerBox.IsEmpty())
        Layout(dc, MeasureRules::MarkerHalfSize(dc, kHalfSizePoints));
    DrawGlyph(dc);
}

void kRefPt::Draw(SDC& dc)
{
    kStyleSelector sel(dc, GetStyle());
    DrawTracking(dc);
}

// h counts only while the box is empty. After a change of zoom the network must have dropped the
// boxes first, or the old size is drawn again; CheckZoom sees to that.
void kRefPt::DrawInNetwork(SDC& dc, int32_t h)
{
    if (MarkerBox.IsEmpty())
        Layout(dc, h);
    DrawGlyph(dc);
    MeasureRules::DrawLabelText(dc, LabelBox, Label);
}

// ---- kMarkerTrPt ----------------------------------------------------------------------

void kMarkerTrPt::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    SerializeOptionalUInt(ar, Flags, 1, 1);
    kShape::Serialize(ar);
    if (ar.IsStoring()) {
        // Only the two ids and the distances in metres are stored; the position follows from them
        // and the network through GetPosition.
        ar << Reference1 << Reference2 << Distance1 << Distance2;
        ar.WriteString(Identifier);
        ar.WriteString(Description);
        return;
    }
    ar >> Reference1 >> Reference2 >> Distance1 >> Distance2;
    Distance1 = FiniteDistance(Distance1);
    Distance2 = FiniteDistance(Distance2);
    Identifier = ar.ReadString();
    Description = ar.ReadString();
    MarkerBox = LabelBox = WorldRect{};
}

// There is no position of its own to move. The network shifts its reference points by the same
// amount, so the moved boxes still fit.
void kMarkerTrPt::Offset(int32_t dx, int32_t dy)
{
    MoveBox(MarkerBox, dx, dy);
    MoveBox(LabelBox, dx, dy);
}

void kMarkerTrPt::ReleaseTransient()
{
    kShape::ReleaseTransient();
    MarkerBox = LabelBox = WorldRect{};
}

kShape* kMarkerTrPt::Clone() const
{
    auto* c = new kMarkerTrPt();
    // The ids are copied as they are, so the copy finds its points only in a network whose
    // reference points carry the same ids.
    c->Reference1 = Reference1;
    c->Reference2 = Reference2;
    c->Distance1 = Distance1;
    c->Distance2 = Distance2;
    c->Flags = Flags;
    c->Identifier = Identifier;
    c->Description = Description;
    return c;
}

int32_t kMarkerTrPt::Qry_FlagGroup(uint32_t** word)
{
    // Hands out the address of the live flags, so a write through it changes this marker. A null
    // word asks for the group alone.
    if (word)
        *word = &Flags;
    return kFlagGroup;
}

// Finds the two crossings by the law of cosines. With centres (0, 0) and (600, 0) and both radii
// 500, the cosine is 360000 / 600000 = 0.6; the point (500, 0) turned by that angle either way
// gives (300, 400) and (300, -400). On false both outputs are left untouched.
bool MeasureCircleCrossings(const SPoint& c1, int32_t r1, const SPoint& c2, int32_t r2, SPoint& first,
                            SPoint& second)
{
    // The angle is taken at the centre of the larger circle, where it is acute. Which crossing
    // comes out as first therefore depends on the radii, so callers must test the side themselves.
    const bool oneLarger = r1 >= r2;
    const SPoint& C = oneLarger ? c1 : c2;
    const SPoint& other = oneLarger ? c2 : c1;
    const double R = oneLarger ? r1 : r2, r = oneLarger ? r2 : r1;
    const double d = SPoint::Distance(c1, c2);
    // Circles that merely touch, lie apart, lie one inside the other or share a centre have no two
    // crossings. A negative radius fails here as well.
    if (!(d > R - r) || !(d < R + r) || d <= 0)
        return false;
    const double cosine = (d * d + R * R - r * r) / (2 * d * R);
    // Rounding can push the cosine slightly past 1, where acos would give NaN.
    const double A = std::acos(std::clamp(cosine, -1.0, 1.0));
    const SPoint S(MeasureRules::RoundHalfAway(C.x + (double(other.x) - C.x) * R / d),
                   MeasureRules::RoundHalfAway(C.y + (double(other.y) - C.y) * R / d));
    first = S;
    first.RotateAbout(A, C);
    second = S;
    second.RotateAbout(-A, C);
    return true;
}

// Intersects the circles around both reference points and picks the crossing on the wanted side.
// At 1000 units per metre, points (0, 0) and (5000, 5000) with 5 m each cross near (5000, 0) and
// (0, 5000); TakeLeft picks the latter.
bool kMarkerTrPt::GetPosition(const kTriangNet& network, SPoint& out) const
{
    const kRefPt* a = network.FindRef(Reference1);
    const kRefPt* b = network.FindRef(Reference2);
    if (!a || !b || network.UnitsPerMetre <= 0)
        return false;
    const int32_t r1 = MeasureRules::Truncate(network.UnitsPerMetre * Distance1);
    const int32_t r2 = MeasureRules::Truncate(network.UnitsPerMetre * Distance2);
    SPoint first, second;
    if (!MeasureCircleCrossings(a->Position, r1, b->Position, r2, first, second))
        return false;
    const SPoint& p1 = a->Position;
    const SPoint& p2 = b->Position;
    // Sign of the cross product: true if first lies left of the way from Reference1 to Reference2,
    // with y growing upward. Swapping the two references swaps the sides. Doubles keep the
    // products from overflowing.
    const bool firstLeft = (double(first.y) - p1.y) * (double(p2.x) - p1.x) > (double(p2.y) - p1.y) * (double(first.x) - p1.x);
    const bool wantLeft = (Flags & TakeLeft) != 0;
    out = (firstLeft == wantLeft) ? first : second;
    return true;
}

void kMarkerTrPt::Layout(SDC& dc, const kTriangNet& network, int32_t h)
{
    SPoint p;
    if (!GetPosition(network, p)) {
        // Leaves the boxes empty, which DrawInNetwork reads as "no position" after its call to
        // Layout.
        ReleaseTransient();
        return;
    }
    MarkerBox = MeasureRules::SquareAround(p, h);
    LabelBox = MeasureRules::LabelBox(dc, p, h, Identifier);
}

void kMarkerTrPt::DrawInNetwork(SDC& dc, const kTriangNet& network, int32_t h, bool withLabel)
{
    if (MarkerBox.IsEmpty())
        Layout(dc, network, h);
    if (MarkerBox.IsEmpty())
        return;
    MeasureRules::DrawPlusMark(dc, MarkerBox);
    if (withLabel)
        MeasureRules::DrawLabelWithLeader(dc, RectCenter(MarkerBox), LabelBox, Identifier);
}

// Works without a device: boxes of an earlier layout count in full, otherwise the bare position
// does. A marker without a position adds nothing.
void kMarkerTrPt::AddBounds(const kTriangNet& network, WorldRect& r) const
{
    if (!MarkerBox.IsEmpty()) {
        RectUnion(r, MarkerBox);
        RectUnion(r, LabelBox);
        return;
    }
    SPoint p;
    if (GetPosition(network, p)) {
        if (r.IsEmpty())
            r = WorldRect{p.x, p.y, p.x, p.y};
        else
            r = WorldRect{std::min(r.left, p.x), std::max(r.top, p.y), std::max(r.right, p.x), std::min(r.bottom, p.y)};
    }
}

void kMarkerTrPt::AddExtent(SDC& dc, const kTriangNet& network, int32_t h, WorldRect& r)
{
    if (MarkerBox.IsEmpty())
        Layout(dc, network, h);
    RectUnion(r, MarkerBox);
    RectUnion(r, LabelBox);
}

// ---- kTriangNet -----------------------------------------------------------------------

kTriangNet::kTriangNet()
{
    SetPrintFlags(MeasureRules::MarkersIncluded());
}

kTriangNet::kTriangNet(kRefPt* first, const DgmScale& scale) : kTriangNet()
{
    AddRefPt(first);
    UpdateUnitsPerMetre(scale);
}

kTriangNet::~kTriangNet() = default;

std::unique_ptr<kTriangNet> kTriangNet::MakeSample(const DgmScale& scale)
{
    auto net = std::make_unique<kTriangNet>(new kRefPt(SPoint(0, 0)), scale);
    const int32_t second = net->AddRefPt(new kRefPt(SPoint(5000, 5000)));
    auto* marker = new kMarkerTrPt();
    marker->Reference1 = net->Refs.Shapes().front()->GetId();
    marker->Reference2 = second;
    // 5 m to each point cross only if the two radii together exceed the distance of about 7071
    // units, so from 708 units per metre upward; at a coarser scale the sample marker has no
    // position.
    marker->Distance1 = marker->Distance2 = 5.0;
    marker->Identifier = L"A";
    net->Markers.AddTail(marker);
    return net;
}

void kTriangNet::SetPrintFlags(bool on)
{
    if (on)
        Flags |= PrintRefs | PrintMarkers;
    else
        Flags &= ~(PrintRefs | PrintMarkers);
}

int32_t kTriangNet::Qry_FlagGroup(uint32_t** word)
{
    if (word)
        *word = &Flags;
    return kFlagGroup;
}

int32_t kTriangNet::AddRefPt(kRefPt* point)
{
    if (!point)
        return 0;
    const int32_t id = Refs.AddTail(point);
    // The whole list is relabelled by order, and points beyond the last letter get an empty label.
    // The boxes go because they were measured for the old label. Ids are not touched, so markers
    // keep their points.
    const std::vector<std::wstring> letters = RefLetters();
    size_t i = 0;
    for (kShape* s : Refs.Shapes()) {
        auto* r = static_cast<kRefPt*>(s);
        r->Label = i < letters.size() ? letters[i] : std::wstring();
        r->LabelBox = r->MarkerBox = WorldRect{};
        ++i;
    }
    return id;
}

kRefPt* kTriangNet::FindRef(int32_t id) const
{
    kShape* s = nullptr;
    return Refs.Lookup(id, s) ? dynamic_cast<kRefPt*>(s) : nullptr;
}

// With a world unit of size 0.5 and 100 drawing units to it, one metre is 100 * (1 / 0.5) = 200
// units. A size of 0 or less gives 0, and GetPosition then fails for all markers.
int32_t kTriangNet::UnitsPerMetreOf(const DgmScale& scale)
{
    const double size = DgmScale::WorldUnitSize(scale.worldUnit);
    return size > 0 ? MeasureRules::RoundHalfAway(double(scale.unitsPerUnit) * (1.0 / size)) : 0;
}

void kTriangNet::UpdateUnitsPerMetre(const DgmScale& scale)
{
    UnitsPerMetre = UnitsPerMetreOf(scale);
}

void kTriangNet::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    kShape::Serialize(ar);
    // Here the flags follow the base shape, while a marker stores them before it. Existing
    // archives depend on both orders.
    SerializeOptionalUInt(ar, Flags, 1, 1);
    SerializeBody(ar);
}

void kTriangNet::SerializeBody(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << UnitsPerMetre;
        Refs.Serialize(ar);
        Markers.Serialize(ar);
        return;
    }
    // The old markers go before the new points arrive, since their ids refer to the old ones.
    Markers.DeleteAll();
    HalfSize = 0;
    ViewZoom = 0;
    ar >> UnitsPerMetre;
    Refs.Serialize(ar);
    RequireClass(Refs, RUNTIME_CLASS(kRefPt));
    Markers.Serialize(ar);
    RequireClass(Markers, RUNTIME_CLASS(kMarkerTrPt));
}

// The copy goes through memory blocks rather than point by point. Markers look up their points by
// id, so the copy relies on the ids coming back unchanged. Flags are set after construction
// because the constructor takes them from the print setting.
kShape* kTriangNet::Clone() const
{
    auto* c = new kTriangNet();
    c->CopyAttributesFrom(*this);
    c->Flags = Flags;
    c->UnitsPerMetre = UnitsPerMetre;
    std::unique_ptr<ShapeMemBlock> refs = Refs.SaveToMemory();
    c->Refs.LoadFromMemory(refs.get());
    std::unique_ptr<ShapeMemBlock> markers = Markers.SaveToMemory();
    c->Markers.LoadFromMemory(markers.get());
    c->ReleaseTransient();
    return c;
}

// Empties the boxes of points and markers and sets ViewZoom to 0, so the next drawing at a nonzero
// zoom lays everything out again.
void kTriangNet::ReleaseTransient()
{
    kShape::ReleaseTransient();
    for (kShape* s : Refs.Shapes())
        s->ReleaseTransient();
    for (kShape* s : Markers.Shapes())
        s->ReleaseTransient();
    HalfSize = 0;
    ViewZoom = 0;
}

void kTriangNet::Offset(int32_t dx, int32_t dy)
{
    for (kShape* s : Refs.Shapes())
        s->Offset(dx, dy);
    for (kShape* s : Markers.Shapes())
        s->Offset(dx, dy);
}

void kTriangNet::Transform(const Matrix& m)
{
    // The distances stay in metres, so the scale has to follow the matrix. A diagonal of 50 m each
    // way is transformed and measured; shifts cancel out. At 100 units per metre, doubling turns
    // (5000, 5000) into (10000, 10000), and 14142.1 / 70.71 = 200. A stretch of x alone by 2 gives
    // 158, a compromise, as the circles stay circles.
    if (UnitsPerMetre != 0) {
        const double u = UnitsPerMetre;
        SPoint a(0, 0), b(MeasureRules::RoundHalfAway(50 * u), MeasureRules::RoundHalfAway(50 * u));
        a.Transform(m);
        b.Transform(m);
        UnitsPerMetre = MeasureRules::RoundHalfAway(SPoint::Distance(a, b) / kRootOf5000);
    }
    for (kShape* s : Refs.Shapes())
        s->Transform(m);
    for (kShape* s : Markers.Shapes())
        s->Transform(m);
    ReleaseTransient();
}

void kTriangNet::Scale(double factor)
{
    if (factor == 1 || !std::isfinite(factor))
        return;
    if (UnitsPerMetre != 0) {
        const double u = UnitsPerMetre;
        SPoint a(0, 0), b(MeasureRules::RoundHalfAway(50 * u), MeasureRules::RoundHalfAway(50 * u));
        a.Scale(factor);
        b.Scale(factor);
        UnitsPerMetre = MeasureRules::RoundHalfAway(SPoint::Distance(a, b) / kRootOf5000);
    }
    // Markers need no scaling: they follow from the moved points and the new units, once
    // ReleaseTransient has emptied their boxes.
    for (kShape* s : Refs.Shapes())
        s->Scale(factor);
    ReleaseTransient();
}

// The middle of the reference points alone; markers do not count. Halving a 64-bit width avoids
// overflow on very wide networks.
SPoint kTriangNet::GetCenter() const
{
    const WorldRect b = Refs.GetBounds();
    return SPoint(int32_t(b.left + (int64_t(b.right) - b.left) / 2), int32_t(b.bottom + (int64_t(b.top) - b.bottom) / 2));
}

WorldRect kTriangNet::GetBounds() const
{
    WorldRect r = Refs.GetBounds();
    for (const kShape* s : Markers.Shapes())
        static_cast<const kMarkerTrPt*>(s)->AddBounds(*this, r);
    return r;
}

WorldRect kTriangNet::GetExtent(SDC& dc, bool withText) const
{
    WorldRect r = Refs.GetExtent(dc, withText);
    const int32_t h = MeasureRules::MarkerHalfSize(dc, kRefPt::kHalfSizePoints);
    // AddExtent may lay markers out, and those boxes are kept for drawing, so labels must be
    // measured in the same style DrawPoints uses.
    MeasureRules::LabelStyleScope label(dc, L"TriangNet");
    for (kShape* s : Markers.Shapes())
        static_cast<kMarkerTrPt*>(s)->AddExtent(dc, *this, h, r);
    return r;
}

void kTriangNet::AccumulateExtent(SDC& dc, bool withText, WorldRect& r) const
{
    if (dc.m_noMeasurements || !(Flags & PrintMarkers))
        return;
    RectUnion(r, GetExtent(dc, withText));
}

bool kTriangNet::HitTest(const SPoint& p, int tolerance) const
{
    if (Refs.HitTestAny(p, tolerance))
        return true;
    for (const kShape* s : Markers.Shapes()) {
        const auto* m = static_cast<const kMarkerTrPt*>(s);
        if (MeasureRules::RectHolds(m->MarkerBox, p) || MeasureRules::RectHolds(m->LabelBox, p))
            return true;
    }
    return false;
}

// Squared distances give the same order without a root. The strict comparison keeps the earlier
// marker on a tie. Markers without a position are passed over, and if none has one, nearest stays
// unchanged.
bool kTriangNet::FindNearestMarker(const SPoint& p, SPoint& nearest) const
{
    bool found = false;
    double best = 0;
    auto consider = [&](const SPoint& q) {
        const double d = SPoint::DistanceSquared(p, q);
        if (!found || d < best) {
            found = true;
            best = d;
            nearest = q;
        }
    };
    for (const kShape* s : Markers.Shapes()) {
        SPoint q;
        if (static_cast<const kMarkerTrPt*>(s)->GetPosition(*this, q))
            consider(q);
    }
    return found;
}

void kTriangNet::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    for (const kShape* s : Refs.Shapes()) {
        const SPoint at = static_cast<const kRefPt*>(s)->Position;
        // The handle's index is the id of the point, which Qry_HandleHit reads back to know what
        // is dragged.
        out.push_back(std::make_unique<CRectHandlePoint>(at, at, s->GetId(), kCursorCross, 3, 0, dc, -1));
    }
}

bool kTriangNet::Qry_HandleHit(const SPoint& point, SDC& dc)
{
    const CHandlePoint* hit = FindHitHandle(point, &dc);
    if (!hit)
        return false;
    const int32_t id = hit->index;
    GetStyle().BeginDrag(*this, GetExtent(dc, true), kDragRef, point);
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return false;
    // The tracker is asked for after BeginDrag. Its first scratch word carries the id through the
    // drag; the cast by way of uint32_t lets DragTo and DrawTracking get the same value back.
    t->Scratch[0] = uint64_t(uint32_t(id));
    return true;
}

void kTriangNet::DragTo(const SPoint& point)
{
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t || t->DragKind != kDragRef)
        return;
    kRefPt* r = FindRef(int32_t(uint32_t(t->Scratch[0])));
    if (!r)
        return;
    // The difference of two 32-bit coordinates can need 33 bits, as from -2000000000 to
    // 2000000000, so it is formed in 64 bits and clamped.
    r->Offset(int32_t(std::clamp<int64_t>(int64_t(point.x) - r->Position.x, INT32_MIN, INT32_MAX)),
              int32_t(std::clamp<int64_t>(int64_t(point.y) - r->Position.y, INT32_MIN, INT32_MAX)));
    r->ReleaseTransient();
    // Markers measured from this point move with it, so their boxes are dropped; the distances
    // themselves stay as entered.
    for (kShape* s : Markers.Shapes())
        s->ReleaseTransient();
}

void kTriangNet::Ntfy_DragEnd(event_mouse& e, kCmdMachine& m)
{
    ReleaseTransient();
    if (kToolContext* ctx = e.GetToolContext(); ctx && ctx->dc)
        UpdateUnitsPerMetre(ctx->dc->GetScale());
    kShape::Ntfy_DragEnd(e, m);
}

// Markers have a size in points, so their world size changes with the zoom. The new zoom must be
// stored after ReleaseTransient, which resets ViewZoom to 0; the other way round every drawing
// would lay out anew.
void kTriangNet::CheckZoom(SDC& dc)
{
    if (dc.GetZoom() != ViewZoom) {
        ReleaseTransient();
        ViewZoom = dc.GetZoom();
    }
}

void kTriangNet::DrawPoints(SDC& dc, bool refs, bool markers)
{
    MeasureRules::LabelStyleScope label(dc, L"TriangNet");
    HalfSize = MeasureRules::MarkerHalfSize(dc, kRefPt::kHalfSizePoints);
    if (refs)
        for (kShape* s : Refs.Shapes())
            static_cast<kRefPt*>(s)->DrawInNetwork(dc, HalfSize);
    if (markers)
        for (kShape* s : Markers.Shapes())
            static_cast<kMarkerTrPt*>(s)->DrawInNetwork(dc, *this, HalfSize, true);
}

void kTriangNet::Draw(SDC& dc)
{
    CheckZoom(dc);
    kStyleSelector sel(dc, GetStyle());
    DrawPoints(dc, true, true);
}

void kTriangNet::DrawPass2(SDC& dc)
{
    if (dc.m_noMeasurements)
        return;
    CheckZoom(dc);
    if (!(Flags & (PrintRefs | PrintMarkers)))
        return;
    // Changes go into a copy, so the weight used for output does not stick to the network's own
    // style.
    kStyle output;
    GetStyle().CopyTo(output);
    // A style without a weight of its own (an inherited one included) prints at half a point.
    if (!(GetStyle().IncludeBits & 1))
        output.SetLineWeight(uint16_t(std::clamp(MeasureRules::OutputLineWeight(dc), 0, 65535)));
    kStyleSelector sel(dc, output);
    DrawPoints(dc, (Flags & PrintRefs) != 0, (Flags & PrintMarkers) != 0);
}

// Draws the dragged point and the markers without labels. Markers are laid out anew on each call,
// so they follow the point at once.
void kTriangNet::DrawTracking(SDC& dc)
{
    const int32_t h = MeasureRules::MarkerHalfSize(dc, kRefPt::kHalfSizePoints);
    if (ksDragTracker* t = DragTrackerOf(*this))
        if (kRefPt* r = FindRef(int32_t(uint32_t(t->Scratch[0])))) {
            r->Layout(dc, h);
            r->DrawGlyph(dc);
        }
    for (kShape* s : Markers.Shapes()) {
        auto* m = static_cast<kMarkerTrPt*>(s);
        m->Layout(dc, *this, h);
        m->DrawInNetwork(dc, *this, h, false);
    }
}

void kTriangNet::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    if (e.command == 33350) {
        m.AddCommand(new kCmdEditStyle(m.GetOwner(), m.GetPath(), LoadResString(5823), {1021}));
        return;
    }
    if (e.command == 57637) {
        // The command reaches the base class only if the active layer is named "Field
        // Measurements" and holds no network yet; otherwise it ends here.
        auto* drawing = dynamic_cast<kDrawing*>(m.GetOwner());
        kLayer* layer = drawing ? drawing->GetActiveLayer() : nullptr;
        if (!layer)
            return;
        for (const kShape* s : layer->GetShapes().Shapes())
            if (dynamic_cast<const kTriangNet*>(s))
                return;
        if (layer->GetName() != L"Field Measurements")
            return;
    }
    kShape::Ntfy_event(e, m);
}

void kTriangNet::Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record)
{
    // "1" turns both print flags on, any other argument turns them off, and the message stops
    // here. The two codes below also go on to the base class.
    if (code == L"FMPRINT_MARKERS") {
        SetPrintFlags(argument == L"1");
        return;
    }
    if (code == L"OPTCHANGE") {
        SetPrintFlags(MeasureRules::MarkersIncluded());
    } else if (code == L"SCALE_POST_CHANGE" && record.drawing) {
        if (const DgmScale* scale = record.drawing->GetDrawingScale()) {
            // New units change the circle radii and so the marker positions; the old boxes must go
            // with them.
            UpdateUnitsPerMetre(*scale);
            ReleaseTransient();
        }
    }
    kShape::Ntfy_Broadcast(code, argument, record);
}
