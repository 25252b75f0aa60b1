// kCircuit, ceWire, ceElement and ceInline: archives, recalculation in the turned frame,
// geometry, drawing with junction dots, and the wire nudge.
#include "structures/circuit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/vi_color.h"
#include "core/res_string.h"
#include "lines/ln_symb.h"
#include "platform/archive/archive.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/matrix.h"
#include "shapes/style.h"
#include "shapes/style_selector.h"
#include "structures/form_layout.h"

// Keeps wires and the elements sitting on them as one network that can be turned as a whole. A
// wire has a planLine in the unturned frame and a drawnLine as it appears at Angle, and
// CircuitFamily sets up the shared network code for these classes. Loading, copying, restyling,
// transforming and rotating end in Recalc, which updates the junctions, rebuilds Frame from the
// line bounds and refreshes the line cache. Arrow keys move a wire and ask for a recalculation, or
// slide an element along its wire.
IMPLEMENT_SERIAL(ceWire, kShape, 1)
IMPLEMENT_SERIAL(ceElement, kShape, 2)
IMPLEMENT_SERIAL(ceInline, ceElement, 1)
IMPLEMENT_SERIAL(kCircuit, kShape, 1)

namespace {

constexpr double kCircuitTwoPi = 6.28318531;
constexpr double kCircuitPi = 3.141592653589793;

SPoint CircuitRectCentre(const WorldRect& b)
{
    return SPoint(int32_t(b.left + (int64_t(b.right) - b.left) / 2), int32_t(b.bottom + (int64_t(b.top) - b.bottom) / 2));
}

// Exact quarter turns for transformed angles that round to one.
double CircuitSnapQuarter(double r)
{
    // Snaps within about half a degree: 89.7 degrees becomes exactly pi/2, while 89.4 rounds to 89
    // and is kept unchanged. 360 becomes 0 because Recalc and ToNetworkFrame compare Angle with
    // exactly 0.
    int deg = RoundHalfAwayFromZero(r * 180 / kCircuitPi);
    if (deg == 360)
        return 0.0;
    switch (deg) {
    case 0: return 0.0;
    case 90: return kCircuitPi / 2;
    case 180: return kCircuitPi;
    case 270: return 3 * kCircuitPi / 2;
    default: return r;
    }
}

// p turned by the angle about c, each coordinate rounded half away from zero.
SPoint TurnHalfAway(const SPoint& p, double angle, const SPoint& c)
{
    if (p == c)
        return p;
    const double sine = std::sin(angle), cosine = std::cos(angle);
    // A positive angle turns +x toward +y: (10, 0) about the origin by a quarter turn gives (0,
    // 10).
    const double u = double(p.x) - c.x, v = double(p.y) - c.y;
    return SPoint(SaturatingAdd(c.x, RoundHalfAwayFromZero(cosine * u - sine * v)),
                  SaturatingAdd(c.y, RoundHalfAwayFromZero(sine * u + cosine * v)));
}

// The pivot far left of the centre of the bounds, and the shift that makes a turn about it
// a turn about the centre.
void FarPivot(const WorldRect& b, double angle, SPoint& pivot, int64_t& dx, int64_t& dy)
{
    const SPoint C = CircuitRectCentre(b);
    const int64_t w = int64_t(b.right) - b.left, h = int64_t(b.top) - b.bottom;
    // For bounds 50..350 by 50..150 the centre is (200, 100) and the pivot (-1400, 100). A quarter
    // turn takes the centre to (-1400, 1700), so dx is 1600 and dy -1600, and adding them brings
    // the centre back exactly onto itself.
    pivot = SPoint(SaturatingAdd(C.x, -4 * (w + h)), C.y);
    const SPoint Cp = TurnHalfAway(C, angle, pivot);
    dx = int64_t(C.x) - Cp.x;
    dy = int64_t(C.y) - Cp.y;
}

// p turned back by the angle about the centre of the bounds: turned by minus the angle
// about the shifted far pivot, then shifted back.
SPoint TurnBackAbout(const SPoint& p, const WorldRect& b, double angle)
{
    SPoint pivot;
    int64_t dx = 0, dy = 0;
    FarPivot(b, angle, pivot, dx, dy);
    // With those bounds and a quarter turn, the centre (200, 100) turns back about (200, -1500) to
    // (1800, -1500), and taking off the shift gives (200, 100) again.
    const SPoint q = TurnHalfAway(p, -angle, SPoint(SaturatingAdd(pivot.x, dx), SaturatingAdd(pivot.y, dy)));
    return SPoint(SaturatingAdd(q.x, -dx), SaturatingAdd(q.y, -dy));
}

} // namespace

// The forward turn that TurnBackAbout undoes, up to rounding, provided both get the same bounds
// and angle.
SPoint CircuitTurnAbout(const SPoint& p, const WorldRect& bounds, double angle)
{
    SPoint pivot;
    int64_t dx = 0, dy = 0;
    FarPivot(bounds, angle, pivot, dx, dy);
    const SPoint q = TurnHalfAway(p, angle, pivot);
    return SPoint(SaturatingAdd(q.x, dx), SaturatingAdd(q.y, dy));
}

ceColl::ceColl() : kNetMembers(kCircuit::CircuitFamily()) {}

const kNetFamily& kCircuit::CircuitFamily()
{
    // Built once, on the first call. It names the classes that count as lines and elements, and
    // the flag bits and properties that mark a joined end, which JunctionDotRadius reads back.
    static const kNetFamily family = [] {
        kNetFamily f;
        f.lineClass = RUNTIME_CLASS(ceWire);
        f.elementClass = RUNTIME_CLASS(ceElement);
        f.flagGroup = ceWire::kFlagGroup;
        f.startBit = ceWire::JctAtStart;
        f.stopBit = ceWire::JctAtStop;
        f.clearedProperties = {ceWire::StartWireProp, ceWire::StopWireProp};
        f.startMetProperty = ceWire::StartWireProp;
        f.stopMetProperty = ceWire::StopWireProp;
        f.sideNeedsClearEnds = true;
        f.usesRotation = true;
        f.elementsInLineOrder = true;
        f.addLineCommand = L"ADDWIRE";
        f.strangerMessage = "circuit member of another class";
        return f;
    }();
    return family;
}

// ---- wire -------------------------------------------------------------------------------

std::vector<olLn> ceWire::GetVisibleSegments(const std::vector<kNetElement*>& elements) const
{
    // Walks from start to stop with p at the end of the last element passed, so the elements must
    // come in their order along the wire.
    std::vector<olLn> out;
    auto emit = [&](const SPoint& a, const SPoint& b) {
        if (a != b)
            out.emplace_back(a, b);
    };
    if (elements.empty()) {
        emit(drawnLine.PtStart, drawnLine.PtStop);
        return out;
    }
    const double L = planLine.GetLength();
    SPoint p = drawnLine.PtStart;
    for (size_t i = 0; i < elements.size(); ++i) {
        const olLn span = elements[i]->GetElementLine();
        // The first element may cover the wire's start. With L = 100 and size 20, position 0.25
        // gives 25 > 10 and a lead piece, while 0.05 gives 5, not above 10, and none.
        if (i > 0 || L * elements[i]->position > elements[i]->size / 2)
            emit(p, span.PtStart);
        p = span.PtStop;
    }
    const kNetElement* last = elements.back();
    // The same test at the far end: with those sizes the tail is drawn at position 0.25, since 90
    // > 25, but not at 0.95.
    if (L - last->size / 2 > L * last->position)
        emit(p, drawnLine.PtStop);
    return out;
}

int32_t ceWire::JunctionDotRadius(const kCircuit& circuit, bool atStart, double worldPerPoint) const
{
    if (!(junctionFlags & (atStart ? JctAtStart : JctAtStop)))
        return 0;
    const int32_t r0 = RoundHalfAwayFromZero(2 * worldPerPoint);
    const int32_t l = GetWidth() / 2;
    const std::wstring id = GetProperty(atStart ? StartWireProp : StopWireProp);
    // The property holds the joined wire's id as decimal text. When no such wire is found, the
    // base radius is used without this wire's own width.
    const kNetLine* other = id.empty() ? nullptr : circuit.Net().FindLine(uint32_t(std::wcstoul(id.c_str(), nullptr, 10)));
    if (!other)
        return r0;
    const int32_t ol = other->GetWidth() / 2;
    // The larger half width is added: base 4 with widths 10 and 6 gives 4 + 5 = 9, so the dot
    // reaches beyond the thicker wire.
    return ol < l ? r0 + l : r0 + ol;
}

void ceWire::DrawInNetwork(SDC& dc, const kCircuit& circuit)
{
    {
        // The inner block ends this selector before the one for the dots is made.
        kStyleSelector sel(dc, GetStyle());
        std::vector<kNetElement*> elements;
        circuit.Net().GetElementsOfLine(uint32_t(GetId()), elements);
        for (olLn& piece : GetVisibleSegments(elements))
            piece.Draw(dc);
    }
    if (!(junctionFlags & (JctAtStart | JctAtStop)))
        return;
    const DgmScale& s = dc.GetScale();
    const double unit = DgmScale::WorldUnitSize(s.worldUnit);
    // 0.0254 / 72 is one point in metres. With a unit size of 0.0254 and 1440 units per unit, a
    // point is 20 world units and the base radius 40.
    const double perPoint = unit > 0 ? 0.0254 / 72 / unit * s.unitsPerUnit : 0.0;
    kStyle black;
    black.SetLineWeight(0);
    black.SetLineColorRGB(0, 0);
    black.SetFillColorRGB(0, 1, 0);
    kStyleSelector sel(dc, black);
    for (bool atStart : {true, false}) {
        const int32_t r = JunctionDotRadius(circuit, atStart, perPoint);
        if (r <= 0)
            continue;
        cfCirc(atStart ? drawnLine.PtStart : drawnLine.PtStop, r).Draw(dc);
    }
}

namespace {

// The step of an arrow key: the repeat count times whole world units per pixel, ten times
// that with Shift; false for other keys.
bool CircuitArrowStep(const event_keyboard& e, int32_t& s, int32_t& dx, int32_t& dy)
{
    kToolContext* ctx = e.GetToolContext();
    // Rounded up to whole world units: 2.3 per pixel counts as 3, and with Shift and a repeat of 2
    // the step is 3 * 2 * 10 = 60. The clamp below comes before the cast, so the result fits
    // int32_t.
    const double px = ctx && ctx->dc && ctx->dc->GetWorldPerPixel() > 0 ? std::ceil(ctx->dc->GetWorldPerPixel()) : 1.0;
    s = int32_t(std::clamp(px * std::max(1, e.repeat) * ((e.keyFlags & KeyFlag::Shift) ? 10 : 1), 1.0, 1.0e6));
    return ArrowKeyDelta(e.kind == 0 ? e.key : 0, s, dx, dy);
}

} // namespace

void ceWire::Ntfy_keyboard(event_keyboard& e, kCmdMachine& m)
{
    int32_t s = 0, dx = 0, dy = 0;
    if (!CircuitArrowStep(e, s, dx, dy)) {
        kShape::Ntfy_keyboard(e, m);
        return;
    }
    m.AddCommand(new kCmdOffset(m.GetOwner(), m.GetPath(), dx, dy));
    m.AddCommand(new kCmdRecalcCircuit(m.GetOwner(), m.GetPath(), SaveNetworkLine(planLine)));
}

// ---- elements ---------------------------------------------------------------------------

void ceElement::SerializeElement(CArchive& ar)
{
    // The flags are tied to schema 2, so loading passes on the schema just read, while storing
    // passes kSchema.
    const uint8_t schema = SerializeByte(ar, kSchema);
    SerializeOptionalUInt(ar, elementFlags, ar.IsStoring() ? kSchema : schema, 2);
    kShape::Serialize(ar);
    kNetElement::SerializeBody(ar);
}

void ceElement::Serialize(CArchive& ar)
{
    SerializeElement(ar);
}

void ceElement::Ntfy_keyboard(event_keyboard& e, kCmdMachine& m)
{
    int32_t s = 0, dx = 0, dy = 0;
    if (!CircuitArrowStep(e, s, dx, dy)) {
        kShape::Ntfy_keyboard(e, m);
        return;
    }
    // Taken before the move because the command needs the old placement; without it the element
    // stays put.
    std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
    if (!snap)
        return;
    kToolContext* ctx = e.GetToolContext();
    if (ctx)
        Invalidate(*ctx);
    // The wire's midpoint moved by the key: toward the start, the element goes back.
    const SPoint mid = lineCopy.GetMidPoint();
    const double tx = double(mid.x) + dx, ty = double(mid.y) + dy;
    auto squared = [&](const SPoint& p) { return (tx - p.x) * (tx - p.x) + (ty - p.y) * (ty - p.y); };
    const double L = lineCopy.GetLength();
    if (L > 0) {
        // On a wire from (0, 0) to (100, 0), a step of 5 to the left lies 45 from the start and 55
        // from the stop, so position drops by 0.05. A key at right angles to the wire ties and
        // moves the element toward the stop.
        const bool towardStart = squared(lineCopy.PtStart) < squared(lineCopy.PtStop);
        SetPosition(towardStart ? position - s / L : position + s / L);
        PlacementChanged();
    }
    if (ctx)
        Invalidate(*ctx);
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5553)));
}

// Gives out the address of elementFlags, so a caller can change the flags in place; with a null
// word it returns the group alone.
int32_t ceElement::Qry_FlagGroup(uint32_t** word)
{
    if (word)
        *word = &elementFlags;
    return int32_t(kFlagGroup);
}

ceInline::ceInline() = default;

ceInline::ceInline(uint32_t wire, const olLn& line, double pos, double length, kLnSymb* symbol)
    : kNetInline<ceElement>(wire, line, pos, length, symbol)
{
    FitSymbol();
}

ceInline::~ceInline() = default;

void ceInline::SetWireLine(const olLn& line)
{
    ceElement::SetWireLine(line);
    FitSymbol();
}

void ceInline::FitSymbol()
{
    if (!Symbol)
        return;
    olLn span = GetSpan();
    // Swapping the ends makes the symbol's outline run the other way along the wire.
    if (elementFlags & FrontToBack)
        std::swap(span.PtStart, span.PtStop);
    Symbol->SetOutline(new olLn(span));
    Symbol->Recalc();
}

void ceInline::Serialize(CArchive& ar)
{
    SerializeByte(ar, kSchema);
    SerializeElement(ar);
    SerializeSymbol(ar, "inline symbol of another class");
}

kShape* ceInline::Clone() const
{
    auto* c = new ceInline(0, lineCopy, position, size, Symbol ? static_cast<kLnSymb*>(Symbol->Clone()) : nullptr);
    c->CopyAttributesFrom(*this);
    c->elementFlags = elementFlags;
    // The constructor fitted the symbol before elementFlags was copied, so it is fitted again to
    // take FrontToBack into account.
    c->FitSymbol();
    return c;
}

// ---- the circuit --------------------------------------------------------------------------

kCircuit::kCircuit() : Frame(SPoint(0, 0), 0, 0, 0.0) {}

kCircuit::kCircuit(std::vector<kShape*>& members) : kCircuit()
{
    if (AdoptMembers(members))
        Recalc();
}

kCircuit::~kCircuit() = default;

std::vector<ceWire*> kCircuit::CollectWires() const
{
    std::vector<ceWire*> out;
    for (kShape* s : Network.Shapes())
        if (s->IsKindOf(RUNTIME_CLASS(ceWire)))
            out.push_back(static_cast<ceWire*>(s));
    return out;
}

kNetCaches kCircuit::Caches() const
{
    auto* self = const_cast<kCircuit*>(this);
    return {self->Frame, self->CachedExtent, self->WorldLines};
}

void kCircuit::Recalc()
{
    const std::vector<ceWire*> wires = CollectWires();
    kLineNetwork net = Net();
    if (!std::isfinite(Angle))
        Angle = 0.0;
    // A cache with another wire count means wires came or went, which can move the centre of the
    // bounds and with it the centre of the turn. The members are then shifted to keep the drawing
    // in place. An empty cache skips this step, so methods that replace or remap the members clear
    // WorldLines first.
    if (Angle != 0 && !wires.empty() && !WorldLines.empty() && WorldLines.size() != wires.size()) {
        const SPoint C = CircuitRectCentre(net.GetLineBounds());
        const SPoint F = Frame.GetBoxCenter();
        if (C != F) {
            SPoint Cp = C;
            // With the old centre F at (0, 0), a half turn and a new centre C at (10, 0), C
            // appears at (-10, 0). The shift is (-20, 0), and a turn about the moved centre leaves
            // it there.
            Cp.RotateAbout(Angle, F);
            const int32_t dx = int32_t(int64_t(Cp.x) - C.x), dy = int32_t(int64_t(Cp.y) - C.y);
            for (kShape* s : Network.Shapes())
                s->Offset(dx, dy);
        }
    }
    net.UpdateJunctions(Angle);
    const WorldRect b = net.GetLineBounds();
    // The bounds are turned about their own centre, the same one ToNetworkFrame turns points back
    // about.
    cfRect frame(b);
    if (Angle != 0)
        frame.RotateAbout(Angle, frame.GetBoxCenter());
    Frame = frame;
    RefreshLineCache();
}

SPoint kCircuit::ToNetworkFrame(const SPoint& p) const
{
    if (Angle == 0)
        return p;
    return TurnBackAbout(p, Net().GetLineBounds(), Angle);
}

void kCircuit::CopyFrom(const kCircuit& other)
{
    CopyMembersFrom(other);
    Angle = other.Angle;
    CachedExtent = other.CachedExtent;
    Reserved = other.Reserved;
    // With the cache empty, Recalc does not shift members that were copied in their final place.
    WorldLines.clear();
    Recalc();
}

kShape* kCircuit::Clone() const
{
    auto* c = new kCircuit();
    c->CopyFrom(*this);
    c->CopyAttributesFrom(*this);
    c->CachedExtent = CachedExtent;
    // CopyFrom recalculated before the attributes were copied, so this is done again with them in
    // place.
    c->Recalc();
    return c;
}

void kCircuit::ApplyNetworkStyle(const kStyle& style)
{
    kStyle s;
    style.CopyTo(s);
    // The circuit's present line weight replaces the new style's for the parts. It has to be read
    // before InheritFrom changes the circuit's own style.
    if (GetStyle().IncludeBits & 1)
        s.SetLineWeight(GetStyle().LineWeightLu);
    GetStyle().InheritFrom(style);
    Net().PassStyleToParts(s);
    Recalc();
}

// ---- archive ----------------------------------------------------------------------------

void kCircuit::Serialize(CArchive& ar)
{
    SerializeByte(ar, kSchema);
    kShape::Serialize(ar);
    Network.Serialize(ar);
    if (ar.IsStoring()) {
        ar << Angle << Reserved;
        return;
    }
    ar >> Angle >> Reserved;
    if (!std::isfinite(Angle))
        Angle = 0.0;
    WorldLines.clear();
    CachedExtent = WorldRect{};
    Recalc();
}

void kCircuit::SerializeBody(CArchive& ar)
{
    SerializeMemberBodies(ar);
    if (ar.IsStoring()) {
        ar << Angle << Reserved;
        return;
    }
    ar >> Angle >> Reserved;
    if (!std::isfinite(Angle))
        Angle = 0.0;
    WorldLines.clear();
    Recalc();
}

// ---- geometry ---------------------------------------------------------------------------

void kCircuit::Transform(const Matrix& m)
{
    const WorldRect pb = Net().GetLineBounds();
    const int32_t cy = CircuitRectCentre(pb).y;
    // A temporary horizontal wire through the centre of the bounds. It lies within them, so it
    // does not move their centre, and after the transform the direction of its drawnLine gives the
    // new Angle.
    auto* probe = new ceWire(SPoint(pb.left, cy), SPoint(pb.right, cy));
    const int32_t probeId = Network.AddTail(probe);
    Net().UpdateJunctions(Angle);
    std::vector<std::pair<bool, bool>> axis;
    const std::vector<ceWire*> wires = CollectWires();
    for (ceWire* w : wires) {
        // Remembers which wires were exactly horizontal or vertical in the plan, because turning
        // back with rounding could leave them one unit askew.
        axis.push_back({w->planLine.PtStart.y == w->planLine.PtStop.y, w->planLine.PtStart.x == w->planLine.PtStop.x});
        w->drawnLine.Transform(m);
    }
    for (kShape* s : Network.Shapes())
        if (s->IsKindOf(RUNTIME_CLASS(ceElement)))
            s->Transform(m);
    // The subtraction reverses the sense of the line's angle. An angle of 0 becomes a full turn,
    // which ends as exactly 0 after the snap.
    const double raw = kCircuitTwoPi - LineAngle(probe->drawnLine.PtStart, probe->drawnLine.PtStop);
    Angle = CircuitSnapQuarter(NormalizeAngle(raw, 4));
    WorldRect u{};
    bool any = false;
    for (const ceWire* w : wires) {
        const WorldRect b = w->drawnLine.GetBoundRect();
        if (!any)
            u = b;
        else
            RectUnion(u, b);
        any = true;
    }
    for (size_t i = 0; i < wires.size(); ++i) {
        ceWire* w = wires[i];
        // The plan is recovered from the transformed drawnLine, turned back about the centre of
        // the new drawn bounds.
        if (Angle != 0)
            w->planLine = olLn(TurnBackAbout(w->drawnLine.PtStart, u, Angle), TurnBackAbout(w->drawnLine.PtStop, u, Angle));
        else
            w->planLine = w->drawnLine;
        if (axis[i].first)
            w->planLine.PtStop.y = w->planLine.PtStart.y;
        else if (axis[i].second)
            w->planLine.PtStop.x = w->planLine.PtStart.x;
    }
    // The probe has to go before Recalc, or it would count toward the bounds. The wires list still
    // holds its pointer and must not be used after this.
    delete Network.RemoveById(probeId);
    WorldLines.clear();
    Recalc();
}

void kCircuit::RotateAbout(double a, const SPoint& centre)
{
    if (!std::isfinite(a))
        return;
    cfRect r(Net().GetLineBounds());
    const SPoint before = r.GetBoxCenter();
    r.RotateAbout(Angle, r.GetBoxCenter());
    r.RotateAbout(a, centre);
    const SPoint after = r.GetBoxCenter();
    const int32_t dx = int32_t(int64_t(after.x) - before.x), dy = int32_t(int64_t(after.y) - before.y);
    // Members are shifted but not turned; Angle carries the turn. Bounds centred at (10, 0) and
    // turned by a half turn about the origin end up centred at (-10, 0), a shift of (-20, 0).
    for (kShape* s : Network.Shapes())
        s->Offset(dx, dy);
    Angle = r.GetRotation();
    Recalc();
}

void kCircuit::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    // Handles come from the active part alone; without one, out is left as it was.
    kShape* part = nullptr;
    if (GetActivePart(part))
        part->BuildHandles(dc, out);
}

bool kCircuit::HitTest(const SPoint& p, int tolerance) const
{
    return HitLabel(p) || HitFrameOrElement(p, tolerance, Frame.GetBoxCenter(), Frame.GetWidth(), Frame.GetHeight(),
                             Frame.GetRotation());
}

// ---- drawing ----------------------------------------------------------------------------

void kCircuit::DrawNetworkLine(SDC& dc, kNetLine& line)
{
    // The cast relies on CircuitFamily naming ceWire as the line class.
    static_cast<ceWire&>(line).DrawInNetwork(dc, *this);
}
