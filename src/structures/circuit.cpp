// kCircuit, ceWire, ceElement and ceInline: archives, recalculation in the turned frame,
// geometry, drawing with junction dots, and the wire nudge.
#include "structures/circuit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/vi_color.h"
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

} // namespace

SPoint CircuitTurnAbout(const SPoint& p, const WorldRect& bounds, double angle)
{
    return kLineNetwork::RotateFarPivot(p, bounds, angle);
}

void ceColl::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    if (ar.IsLoading())
        m_maxId = 0;
    kShapeManager::Serialize(ar);
    if (ar.IsStoring())
        return;
    kToolContext none;
    DeselectAll(none);
    for (kShape* s : Shapes())
        if (!s->IsKindOf(RUNTIME_CLASS(ceWire)) && !s->IsKindOf(RUNTIME_CLASS(ceElement)))
            throw ArchiveException(ArchiveException::badClass, "circuit member of another class");
}

const kNetFamily& kCircuit::CircuitFamily()
{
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
        return f;
    }();
    return family;
}

// ---- wire -------------------------------------------------------------------------------

void ceWire::Serialize(CArchive& ar)
{
    const uint8_t schema = SerializeByte(ar, kSchema);
    SerializeOptionalUInt(ar, junctionFlags, ar.IsStoring() ? kSchema : schema, 1);
    kShape::Serialize(ar);
    SerializeLines(ar);
}

int32_t ceWire::Qry_FlagGroup(uint32_t** word)
{
    if (word)
        *word = &junctionFlags;
    return int32_t(kFlagGroup);
}

kShape* ceWire::Clone() const
{
    auto* w = new ceWire();
    w->planLine = planLine;
    w->drawnLine = drawnLine;
    w->CopyAttributesFrom(*this);
    w->junctionFlags = 0;
    return w;
}

std::vector<olLn> ceWire::GetVisibleSegments(const std::vector<kNetElement*>& elements) const
{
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
        if (i > 0 || L * elements[i]->position > elements[i]->size / 2)
            emit(p, span.PtStart);
        p = span.PtStop;
    }
    const kNetElement* last = elements.back();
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
    const kNetLine* other = id.empty() ? nullptr : circuit.Net().FindLine(uint32_t(std::wcstoul(id.c_str(), nullptr, 10)));
    if (!other)
        return r0;
    const int32_t ol = other->GetWidth() / 2;
    return ol < l ? r0 + l : r0 + ol;
}

void ceWire::DrawInNetwork(SDC& dc, const kCircuit& circuit)
{
    {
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
        const SPoint c = atStart ? drawnLine.PtStart : drawnLine.PtStop;
        SPoint ring[24];
        for (int i = 0; i < 24; ++i) {
            const double a = i * kCircuitTwoPi / 24;
            ring[i] = SPoint(SaturatingAdd(c.x, RoundHalfAwayFromZero(r * std::cos(a))),
                             SaturatingAdd(c.y, RoundHalfAwayFromZero(r * std::sin(a))));
        }
        dc.DrawPolygon(ring, 24);
    }
}

std::array<SPoint, 4> ceWire::GetOutlinePolygon() const
{
    const int32_t h = GetWidth() >> 1;
    if (h == 0)
        return {drawnLine.PtStart, drawnLine.PtStop, drawnLine.PtStop, drawnLine.PtStart};
    return {drawnLine.OffsetPerpendicular(drawnLine.PtStart, h), drawnLine.OffsetPerpendicular(drawnLine.PtStop, h),
            drawnLine.OffsetPerpendicular(drawnLine.PtStop, -h), drawnLine.OffsetPerpendicular(drawnLine.PtStart, -h)};
}

WorldRect ceWire::GetBounds() const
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

bool ceWire::HitTest(const SPoint& p, int tolerance) const
{
    return drawnLine.HitTest(p, std::max(tolerance, GetHalfWidth() + 1));
}

double ceWire::DistanceTo(const SPoint& p) const
{
    return std::max(0.0, drawnLine.DistanceTo(p) - GetHalfWidth());
}

void ceWire::Transform(const Matrix& m)
{
    planLine.Transform(m);
    drawnLine.Transform(m);
}

void ceWire::Scale(double factor)
{
    if (!std::isfinite(factor))
        return;
    GetStyle().Scale(factor);
    planLine.Scale(factor);
    drawnLine.Scale(factor);
}

void ceWire::Offset(int32_t dx, int32_t dy)
{
    const int32_t d[2] = {dx, dy};
    planLine.Offset(d);
    drawnLine.Offset(d);
}

void ceWire::RotateAbout(double angle, const SPoint& centre)
{
    if (!std::isfinite(angle))
        return;
    planLine.RotateAbout(angle, centre);
    drawnLine.RotateAbout(angle, centre);
}

void ceWire::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    drawnLine.AddHandles(dc, out);
}

void ceWire::Draw(SDC& dc)
{
    const auto c = GetOutlinePolygon();
    viColor own;
    COLORREF color = 0;
    if (GetStyle().GetLineColor(own)) {
        color = COLORREF(own.GetColor());
    } else {
        SdcLogPen pen;
        dc.GetLogPen(pen);
        color = pen.lopnColor;
    }
    kStyle body;
    body.SetLineWeight(0);
    body.SetLinePattern(0);
    body.SetLineColorRGB(color, 0);
    body.SetFillColorRGB(color, 1, 0);
    kStyleSelector sel(dc, body);
    dc.DrawPolygon(c.data(), 4);
}

void ceWire::Ntfy_keyboard(event_keyboard& e, kCmdMachine& m)
{
    int32_t dx = 0, dy = 0;
    kToolContext* ctx = e.GetToolContext();
    const double px = ctx && ctx->dc && ctx->dc->GetWorldPerPixel() > 0 ? std::ceil(ctx->dc->GetWorldPerPixel()) : 1.0;
    const int32_t s = int32_t(std::clamp(px * std::max(1, e.repeat) * ((e.keyFlags & KeyFlag::Shift) ? 10 : 1), 1.0, 1.0e6));
    switch (e.kind == 0 ? e.key : 0) {
    case 37: dx = -s; break;
    case 38: dy = s; break;
    case 39: dx = s; break;
    case 40: dy = -s; break;
    default: kShape::Ntfy_keyboard(e, m); return;
    }
    m.AddCommand(new kCmdOffset(m.GetOwner(), m.GetPath(), dx, dy));
    m.AddCommand(new kCmdRecalcCircuit(m.GetOwner(), m.GetPath(), SaveNetworkLine(planLine)));
}

// ---- elements ---------------------------------------------------------------------------

ceElement::ceElement(uint32_t wire, const olLn& line, double pos, double length)
{
    lineId = wire;
    lineCopy = line;
    position = pos;
    size = length;
    SanitizePlacement();
}

void ceElement::SetLength(double s)
{
    if (!std::isfinite(s))
        return;
    const double L = lineCopy.GetLength();
    size = std::max(0.0, std::min(s, 2 * L * std::min(position, 1 - position)));
}

void ceElement::SerializeBody(CArchive& ar)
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
    SanitizePlacement();
}

void ceElement::SerializeElement(CArchive& ar)
{
    const uint8_t schema = SerializeByte(ar, kSchema);
    SerializeOptionalUInt(ar, elementFlags, ar.IsStoring() ? kSchema : schema, 2);
    kShape::Serialize(ar);
    ceElement::SerializeBody(ar);
}

void ceElement::Serialize(CArchive& ar)
{
    SerializeElement(ar);
}

int32_t ceElement::Qry_FlagGroup(uint32_t** word)
{
    if (word)
        *word = &elementFlags;
    return int32_t(kFlagGroup);
}

void ceElement::Transform(const Matrix& m)
{
    olLn v(SPoint(0, 0), SPoint(int32_t(std::clamp(size, 0.0, 2.0e9)), 0));
    v.Transform(m);
    const double len = v.GetLength();
    if (std::isfinite(len))
        size = len;
    lineCopy.Transform(m);
}

void ceElement::Scale(double factor)
{
    if (!std::isfinite(factor))
        return;
    size *= factor;
    lineCopy.Scale(factor);
    SanitizePlacement();
}

void ceElement::Offset(int32_t dx, int32_t dy)
{
    const int32_t d[2] = {dx, dy};
    lineCopy.Offset(d);
}

void ceElement::RotateAbout(double angle, const SPoint& centre)
{
    if (std::isfinite(angle))
        lineCopy.RotateAbout(angle, centre);
}

ceInline::ceInline() = default;

ceInline::ceInline(uint32_t wire, const olLn& line, double pos, double length, kLnSymb* symbol)
    : ceElement(wire, line, pos, length), Symbol(symbol)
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
    if (elementFlags & FrontToBack)
        std::swap(span.PtStart, span.PtStop);
    Symbol->SetOutline(new olLn(span));
    Symbol->Recalc();
}

cfRect ceInline::GetRect() const
{
    const olLn span = GetSpan();
    const int32_t len = int32_t(std::min(std::ceil(size), 2.0e9));
    return cfRect(span.GetMidPoint(), len, GetStyle().GetDrawnLineWeight(),
                  kCircuitTwoPi - LineAngle(span.PtStart, span.PtStop));
}

void ceInline::Serialize(CArchive& ar)
{
    SerializeByte(ar, kSchema);
    SerializeElement(ar);
    if (ar.IsStoring()) {
        ar.WriteObject(Symbol.get());
        return;
    }
    std::unique_ptr<CObject> o = ar.ReadObject(nullptr);
    if (o && !o->IsKindOf(RUNTIME_CLASS(kLnSymb)))
        throw ArchiveException(ArchiveException::badClass, "inline symbol of another class");
    Symbol.reset(static_cast<kLnSymb*>(o.release()));
}

void ceInline::Scale(double factor)
{
    if (!std::isfinite(factor))
        return;
    GetStyle().Scale(factor);
    ceElement::Scale(factor);
}

void ceInline::Offset(int32_t dx, int32_t dy)
{
    ceElement::Offset(dx, dy);
    if (Symbol)
        Symbol->Offset(dx, dy);
}

void ceInline::Draw(SDC& dc)
{
    kStyleSelector sel(dc, GetStyle());
    if (!Symbol)
        return;
    GetStyle().CopyTo(Symbol->GetStyle());
    Symbol->Draw(dc);
}

WorldRect ceInline::GetBounds() const
{
    return Symbol ? Symbol->GetBounds() : GetRect().GetBoundRect();
}

bool ceInline::HitTest(const SPoint& p, int tolerance) const
{
    const cfRect r = GetRect();
    return NetworkQuadContains(r.Corners().pt, p) || r.HitTest(p, tolerance) || (Symbol && Symbol->HitTest(p, tolerance));
}

double ceInline::DistanceTo(const SPoint& p) const
{
    const cfRect r = GetRect();
    return NetworkQuadContains(r.Corners().pt, p) ? 0.0 : r.DistanceTo(p);
}

kShape* ceInline::Clone() const
{
    auto* c = new ceInline(0, lineCopy, position, size, Symbol ? static_cast<kLnSymb*>(Symbol->Clone()) : nullptr);
    c->CopyAttributesFrom(*this);
    c->elementFlags = elementFlags;
    c->FitSymbol();
    return c;
}

// ---- the circuit --------------------------------------------------------------------------

kCircuit::kCircuit() : Frame(SPoint(0, 0), 0, 0, 0.0) {}

kCircuit::kCircuit(std::vector<kShape*>& members) : kCircuit()
{
    if (members.empty())
        return;
    for (kShape* s : members)
        Network.AddTail(s);
    members.clear();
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

bool kCircuit::GetActivePart(kShape*& part) const
{
    part = nullptr;
    if (Network.Selection().empty())
        return false;
    kShape* s = nullptr;
    if (!Network.Lookup(Network.Selection().front(), s))
        return false;
    part = s;
    return true;
}

void kCircuit::Recalc()
{
    const std::vector<ceWire*> wires = CollectWires();
    kLineNetwork net = Net();
    if (!std::isfinite(Angle))
        Angle = 0.0;
    if (Angle != 0 && !wires.empty() && !WorldLines.empty() && WorldLines.size() != wires.size()) {
        const SPoint C = CircuitRectCentre(net.GetLineBounds());
        const SPoint F = Frame.GetBoxCenter();
        if (C != F) {
            SPoint Cp = C;
            Cp.RotateAbout(Angle, F);
            const int32_t dx = int32_t(int64_t(Cp.x) - C.x), dy = int32_t(int64_t(Cp.y) - C.y);
            for (kShape* s : Network.Shapes())
                s->Offset(dx, dy);
        }
    }
    net.UpdateJunctions(Angle);
    const WorldRect b = net.GetLineBounds();
    cfRect frame(b);
    if (Angle != 0)
        frame.RotateAbout(Angle, frame.GetBoxCenter());
    Frame = frame;
    if (WorldLines.size() == wires.size()) {
        for (size_t i = 0; i < wires.size(); ++i)
            WorldLines[i] = wires[i]->drawnLine;
    } else {
        WorldLines.clear();
        for (const ceWire* w : wires)
            WorldLines.push_back(w->drawnLine);
    }
}

void kCircuit::SortWiresByDistance()
{
    const SPoint c = Frame.GetBoxCenter();
    std::vector<ceWire*> wires = CollectWires();
    auto key = [&](const ceWire* w) {
        return std::min(SPoint::Distance(c, w->planLine.PtStart), SPoint::Distance(c, w->planLine.PtStop));
    };
    bool swapped = false;
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 1; i < wires.size(); ++i)
            if (key(wires[i]) < key(wires[i - 1])) {
                std::swap(wires[i], wires[i - 1]);
                again = swapped = true;
            }
    }
    if (!swapped)
        return;
    for (auto it = wires.rbegin(); it != wires.rend(); ++it)
        Network.SendToBack((*it)->GetId());
}

SPoint kCircuit::ToNetworkFrame(const SPoint& p) const
{
    if (Angle == 0)
        return p;
    const WorldRect b = Net().GetLineBounds();
    const SPoint C = CircuitRectCentre(b);
    const int64_t w = int64_t(b.right) - b.left, h = int64_t(b.top) - b.bottom;
    const SPoint P0(SaturatingAdd(C.x, -4 * (w + h)), C.y);
    SPoint Cp = C;
    Cp.RotateAbout(Angle, P0);
    const int64_t dx = int64_t(C.x) - Cp.x, dy = int64_t(C.y) - Cp.y;
    SPoint q = p;
    q.RotateAbout(-Angle, SPoint(SaturatingAdd(P0.x, dx), SaturatingAdd(P0.y, dy)));
    return SPoint(SaturatingAdd(q.x, -dx), SaturatingAdd(q.y, -dy));
}

void kCircuit::CopyFrom(const kCircuit& other)
{
    CopyAttributesFrom(other);
    kToolContext none;
    Network.DeselectAll(none);
    Network.DeleteAll();
    const kLineNetwork src = other.Net();
    for (ceWire* w : other.CollectWires()) {
        const int32_t id = Network.AddTail(w->Clone());
        std::vector<kNetElement*> elements;
        src.GetElementsOfLine(uint32_t(w->GetId()), elements);
        for (kNetElement* e : elements) {
            kShape* c = e->Clone();
            if (!c)
                continue;
            static_cast<ceElement*>(c)->lineId = uint32_t(id);
            Network.AddTail(c);
        }
    }
    Angle = other.Angle;
    CachedExtent = other.CachedExtent;
    Reserved = other.Reserved;
    WorldLines.clear();
    Recalc();
}

kShape* kCircuit::Clone() const
{
    auto* c = new kCircuit();
    c->CopyFrom(*this);
    c->CopyAttributesFrom(*this);
    c->CachedExtent = CachedExtent;
    c->Recalc();
    return c;
}

void kCircuit::ApplyNetworkStyle(const kStyle& style)
{
    kStyle s;
    style.CopyTo(s);
    if (GetStyle().IncludeBits & 1)
        s.SetLineWeight(GetStyle().LineWeightLu);
    GetStyle().InheritFrom(style);
    Net().PassStyleToParts(s);
    Recalc();
}

bool kCircuit::RecalcNetworkAfterMove(kShape& line, const ShapeMemBlock* oldLine)
{
    kShape* own = nullptr;
    if (!Network.Lookup(line.GetId(), own) || own != &line || !line.IsKindOf(RUNTIME_CLASS(ceWire)))
        return false;
    olLn old;
    if (oldLine && LoadNetworkLine(*oldLine, old))
        Net().FollowMovedLine(static_cast<ceWire&>(line), old);
    Recalc();
    return true;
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
    if (ar.IsStoring()) {
        ar << uint32_t(Network.GetCount());
        for (kShape* s : Network.Shapes())
            s->SerializeBody(ar);
        ar << Angle << Reserved;
        return;
    }
    (void)ar.ReadValue<uint32_t>();
    for (kShape* s : Network.Shapes())
        s->SerializeBody(ar);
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
    auto* probe = new ceWire(SPoint(pb.left, cy), SPoint(pb.right, cy));
    const int32_t probeId = Network.AddTail(probe);
    Net().UpdateJunctions(Angle);
    std::vector<std::pair<bool, bool>> axis;
    const std::vector<ceWire*> wires = CollectWires();
    for (ceWire* w : wires) {
        axis.push_back({w->planLine.PtStart.y == w->planLine.PtStop.y, w->planLine.PtStart.x == w->planLine.PtStop.x});
        w->drawnLine.Transform(m);
    }
    for (kShape* s : Network.Shapes())
        if (s->IsKindOf(RUNTIME_CLASS(ceElement)))
            s->Transform(m);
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
        if (Angle != 0)
            w->planLine = olLn(kLineNetwork::RotateFarPivot(w->drawnLine.PtStart, u, -Angle),
                               kLineNetwork::RotateFarPivot(w->drawnLine.PtStop, u, -Angle));
        else
            w->planLine = w->drawnLine;
        if (axis[i].first)
            w->planLine.PtStop.y = w->planLine.PtStart.y;
        else if (axis[i].second)
            w->planLine.PtStop.x = w->planLine.PtStart.x;
    }
    delete Network.RemoveById(probeId);
    WorldLines.clear();
    Recalc();
}

void kCircuit::Scale(double factor)
{
    if (!std::isfinite(factor))
        return;
    GetStyle().Scale(factor);
    for (kShape* s : Network.Shapes())
        s->Scale(factor);
    Recalc();
}

void kCircuit::Offset(int32_t dx, int32_t dy)
{
    for (kShape* s : Network.Shapes())
        s->Offset(dx, dy);
    const int32_t d[2] = {dx, dy};
    Frame.Offset(d);
    for (olLn& l : WorldLines)
        l.Offset(d);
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
    for (kShape* s : Network.Shapes())
        s->Offset(dx, dy);
    Angle = r.GetRotation();
    Recalc();
}

WorldRect kCircuit::GetBounds() const
{
    WorldRect r{};
    bool any = false;
    for (kShape* s : Network.Shapes()) {
        const WorldRect b = s->GetBounds();
        if (!any)
            r = b;
        else
            RectUnion(r, b);
        any = true;
    }
    return r;
}

WorldRect kCircuit::GetExtent(SDC& dc, bool full) const
{
    WorldRect r = Frame.GetBoundRect();
    if (full) {
        for (kShape* s : Network.Shapes())
            RectUnion(r, s->GetExtent(dc, true));
    } else if (!CachedExtent.IsEmpty()) {
        RectUnion(r, CachedExtent);
    }
    return r;
}

bool kCircuit::HitTest(const SPoint& p, int tolerance) const
{
    const double grow = 2 * std::ceil(double(std::max(tolerance, 0)));
    const double w = double(Frame.GetWidth()) + grow, h = double(Frame.GetHeight()) + grow;
    if (w > 0 && h > 0) {
        const cfRect grown(Frame.GetBoxCenter(), int32_t(std::min(w, 2.0e9)), int32_t(std::min(h, 2.0e9)),
                           Frame.GetRotation());
        if (NetworkQuadContains(grown.Corners().pt, p))
            return true;
    }
    for (kShape* s : Network.Shapes())
        if (s->IsKindOf(RUNTIME_CLASS(ceElement)) && s->HitTest(p, tolerance))
            return true;
    return false;
}

double kCircuit::DistanceTo(const SPoint& p) const
{
    double d = std::numeric_limits<double>::max();
    for (kShape* s : Network.Shapes())
        d = std::min(d, s->DistanceTo(p));
    return d;
}

kShape* kCircuit::FindByPath(const std::vector<uint32_t>& path, size_t index, size_t end)
{
    if (index == end)
        return this;
    if (index >= path.size())
        return nullptr;
    kShape* s = nullptr;
    if (!Network.Lookup(int32_t(path[index]), s))
        return nullptr;
    return s->FindByPath(path, index + 1, end);
}

bool kCircuit::CollectIds(std::vector<uint32_t>& ids) const
{
    ids.push_back(uint32_t(GetId()));
    kShape* part = nullptr;
    if (GetActivePart(part))
        part->CollectIds(ids);
    return true;
}

void kCircuit::ReleaseTransient()
{
    kShape* part = nullptr;
    if (GetActivePart(part))
        part->ReleaseTransient();
    CachedExtent = WorldRect{};
    WorldLines.clear();
    kShape::ReleaseTransient();
}

void kCircuit::PropagateStyle()
{
    Net().PassStyleToParts(GetStyle());
    Recalc();
}

// ---- drawing ----------------------------------------------------------------------------

void kCircuit::Draw(SDC& dc)
{
    kStyleSelector sel(dc, GetStyle());
    WorldRect extent{};
    bool any = false;
    for (ceWire* w : CollectWires()) {
        w->DrawInNetwork(dc, *this);
        const WorldRect b = w->GetBounds();
        if (!any)
            extent = b;
        else
            RectUnion(extent, b);
        any = true;
    }
    for (kShape* s : Network.Shapes())
        if (s->IsKindOf(RUNTIME_CLASS(ceElement))) {
            s->Draw(dc);
            const WorldRect b = s->GetBounds();
            if (!any)
                extent = b;
            else
                RectUnion(extent, b);
            any = true;
        }
    CachedExtent = extent;
}

void kCircuit::DrawSelection(SDC& dc)
{
    kShape* part = nullptr;
    if (GetActivePart(part)) {
        part->DrawSelection(dc);
        return;
    }
    if (WorldLines.empty())
        Recalc();
    for (olLn& l : WorldLines)
        l.Draw(dc);
}
