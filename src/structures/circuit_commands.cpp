// Editing a circuit: wires added where the tool is dropped, members picked, deleted and
// nudged with the keys, a wire picked up with Ctrl as a new wire tool, the line width.
#include <algorithm>
#include <cmath>
#include <cwchar>

#include "core/res_string.h"
#include "drawing/drawing_ui.h"
#include "drawing/icon_layer.h"
#include "figures/figure_ui.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "lines/ln_symb.h"
#include "shapes/style.h"
#include "structures/circuit.h"
#include "structures/form_layout.h"

namespace {

const DgmScale* CircuitCmdScale(kCmdMachine& m)
{
    if (auto* d = dynamic_cast<kDrawingServices*>(m.GetOwner()))
        return d->GetDrawingScale();
    return nullptr;
}

double CircuitWorldPerPixel(kToolContext* ctx)
{
    return ctx && ctx->dc && ctx->dc->GetWorldPerPixel() > 0 ? ctx->dc->GetWorldPerPixel() : 1.0;
}

double CircuitDropTolerance(kToolContext* ctx)
{
    return 6 * CircuitWorldPerPixel(ctx) * (IsTouchScreen() ? 4 : 1);
}

double CircuitAngleArgument(const std::wstring& text)
{
    return double(std::wcstol(text.c_str(), nullptr, 10)) * 3.141592653589793 / 180;
}

} // namespace

kCircuit::NewWire kCircuit::PlaceNewWire(const SPoint& point, double angle, const DgmScale* scale,
                                         double tolerance) const
{
    const WorldRect b = GetBounds();
    const double c = 2 * ((double(b.right) - b.left) + (double(b.top) - b.bottom)) + 1000;
    const int64_t ci = int64_t(std::min(c, 1.0e9));
    const SPoint P = ToNetworkFrame(point);
    olLn probe(SPoint(SaturatingAdd(P.x, -ci), P.y), SPoint(SaturatingAdd(P.x, ci), P.y));
    if (angle != 0 && std::isfinite(angle)) {
        probe.PtStart.RotateAbout(angle, P);
        probe.PtStop.RotateAbout(angle, P);
    }
    const SPoint E1 = probe.PtStart, E2 = probe.PtStop;
    const DgmScale fallback;
    const int32_t h = (scale ? *scale : fallback).ReadLengthSetting(L"Circuit", L"NewWireLength", L"2 in", 28880) / 2;
    auto along = [&](const SPoint& toward) {
        SPoint q = P;
        q.MoveToward(toward, h);
        return q;
    };
    std::vector<std::pair<SPoint, const ceWire*>> hits;
    for (const ceWire* w : CollectWires()) {
        SPoint x;
        if (SegmentIntersection(probe, w->planLine, x))
            hits.push_back({x, w});
    }
    SPoint start = along(E1), end = along(E2);
    const ceWire *startWire = nullptr, *endWire = nullptr;
    if (hits.size() == 1) {
        const SPoint X = hits[0].first;
        if (SPoint::Distance(end, X) > SPoint::Distance(start, X)) {
            start = X;
            startWire = hits[0].second;
        } else {
            end = X;
            endWire = hits[0].second;
        }
    } else if (hits.size() > 1) {
        start = E1;
        end = E2;
        for (const auto& [X, w] : hits) {
            if (SPoint::Distance(X, E1) < SPoint::Distance(X, E2)) {
                if (SPoint::Distance(X, P) < SPoint::Distance(start, P)) {
                    start = X;
                    startWire = w;
                }
            } else if (SPoint::Distance(X, P) < SPoint::Distance(end, P)) {
                end = X;
                endWire = w;
            }
        }
        if (start == E1) {
            start = along(E1);
            startWire = nullptr;
        }
        if (end == E2) {
            end = along(E2);
            endWire = nullptr;
        }
    }
    SPoint d(0, 0);
    auto snapTo = [&](const ceWire* w, const SPoint& p) {
        if (!w)
            return;
        if (SPoint::Distance(p, w->planLine.PtStart) <= tolerance)
            d = SPoint(w->planLine.PtStart.x - p.x, w->planLine.PtStart.y - p.y);
        else if (SPoint::Distance(p, w->planLine.PtStop) <= tolerance)
            d = SPoint(w->planLine.PtStop.x - p.x, w->planLine.PtStop.y - p.y);
    };
    snapTo(startWire, start);
    snapTo(endWire, end);
    NewWire out;
    out.start = SPoint(SaturatingAdd(start.x, d.x), SaturatingAdd(start.y, d.y));
    out.end = SPoint(SaturatingAdd(end.x, d.x), SaturatingAdd(end.y, d.y));
    out.startJoined = startWire != nullptr;
    out.endJoined = endWire != nullptr;
    const WorldRect nb = Net().GetLineBounds();
    out.worldStart = Angle != 0 ? kLineNetwork::RotateFarPivot(out.start, nb, Angle) : out.start;
    out.worldEnd = Angle != 0 ? kLineNetwork::RotateFarPivot(out.end, nb, Angle) : out.end;
    return out;
}

bool kCircuit::FindInlinePlacement(const std::wstring& lengthText, const SPoint& point, double tolerance,
                                   const DgmScale* scale, int32_t& wireId, double& position, double& length) const
{
    const SPoint P = ToNetworkFrame(point);
    const DgmScale fallback;
    const DgmScale& s = scale ? *scale : fallback;
    int32_t lu = 0;
    if (!lengthText.empty() && s.ParseUserLength(lengthText, lu)) {
        length = lu;
    } else {
        const double unit = DgmScale::WorldUnitSize(s.worldUnit);
        length = RoundHalfAwayFromZero(unit > 0 ? s.unitsPerUnit * 0.0254 / unit * 0.5 : 0.0);
    }
    for (const ceWire* w : CollectWires()) {
        const double tol = std::max(tolerance, w->GetHalfWidth() + 1.0);
        if (!w->planLine.HitTest(P, tol))
            continue;
        wireId = w->GetId();
        const double L = w->planLine.GetLength();
        position = length > 0 && L > 0 ? SPoint::Distance(w->planLine.PtStart, P) / L : 0.5;
        return true;
    }
    return false;
}

kShape* kCircuit::SelectPartAt(const SPoint& point, double tolerance, kToolContext* context)
{
    kToolContext none;
    kToolContext& ctx = context ? *context : none;
    kShape* hit = nullptr;
    const auto& list = Network.Shapes();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if ((*it)->HitTest(point, int(tolerance))) {
            hit = *it;
            break;
        }
    kShape* active = nullptr;
    const bool hadActive = GetActivePart(active);
    if (hadActive && active == hit)
        return hit;
    if (hadActive) {
        Network.DeselectAll(ctx);
        ClearHandles();
    }
    if (hit)
        Network.SelectShape(hit, ctx);
    if (context && ((hit && !hadActive) || (!hit && hadActive)))
        Invalidate(*context);
    return hit;
}

bool kCircuit::DeleteActivePart()
{
    kShape* part = nullptr;
    if (!GetActivePart(part))
        return false;
    const bool isWire = part->IsKindOf(RUNTIME_CLASS(ceWire));
    if (isWire && CollectWires().size() < 3)
        return false;
    const int32_t id = part->GetId();
    kToolContext none;
    Network.DeselectAll(none);
    if (isWire) {
        std::vector<kNetElement*> elements;
        Net().GetElementsOfLine(uint32_t(id), elements);
        for (kNetElement* e : elements)
            delete Network.RemoveById(e->GetId());
    }
    delete Network.RemoveById(id);
    Recalc();
    return true;
}

void kCircuit::Ntfy_Deselected(kToolContext& context)
{
    Network.DeselectAll(context);
    ClearHandles();
}

void kCircuit::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    if (e.command == L"LINEWIDTH") {
        int32_t w = e.number1;
        if (const DgmScale* scale = CircuitCmdScale(m))
            w = std::clamp(w, scale->TwipsToLu(20), std::max(scale->TwipsToLu(20), scale->TwipsToLu(200)));
        w = std::clamp(w, 0, 65535);
        if (w != GetStyle().GetDrawnLineWeight()) {
            std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
            if (!snap)
                return;
            if (kToolContext* ctx = e.GetToolContext())
                Invalidate(*ctx);
            GetStyle().SetLineWeight(uint16_t(w));
            m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5533)));
        }
    } else {
        kShape::Exec_Command(e, m);
    }
    PropagateStyle();
}

bool kCircuit::Qry_AcceptsCommand(event_OLEDrag* e, int tolerance)
{
    if (!e)
        return false;
    if (e->text1 == L"ADDWIRE") {
        const NewWire nw = PlaceNewWire(e->point, CircuitAngleArgument(e->text2), nullptr,
                                        CircuitDropTolerance(e->GetToolContext()));
        kCircuit probe;
        auto* w = new ceWire(nw.start, nw.end);
        w->GetStyle().SetLineWeight(uint16_t(std::max(2, int(GetStyle().GetDrawnLineWeight()))));
        probe.Network.AddTail(w);
        const WorldRect a = probe.Net().GetLineBounds(), b = Net().GetLineBounds();
        return std::min(a.right, b.right) > std::max(a.left, b.left) &&
               std::min(a.top, b.top) > std::max(a.bottom, b.bottom);
    }
    return e->text1 == L"ADDINLINE" && HitTest(e->point, tolerance);
}

void kCircuit::Exec_ContextCommand(event_OLEDrag& e, kCmdMachine& m)
{
    if (e.kind != 2 || (e.text1 != L"ADDWIRE" && e.text1 != L"ADDINLINE"))
        return;
    kToolContext* ctx = e.GetToolContext();
    kToolContext none;
    std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
    if (!snap)
        return;
    if (ctx)
        Invalidate(*ctx);
    const double tol = CircuitDropTolerance(ctx);
    const DgmScale* scale = CircuitCmdScale(m);
    if (e.text1 == L"ADDWIRE") {
        const NewWire nw = PlaceNewWire(e.point, CircuitAngleArgument(e.text2), scale, tol);
        auto* w = new ceWire(nw.start, nw.end);
        w->InheritStyle(GetStyle());
        Network.DeselectAll(ctx ? *ctx : none);
        Network.AddTail(w);
        SortWiresByDistance();
        Recalc();
        Network.SelectShape(w, ctx ? *ctx : none);
        m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5008)));
        return;
    }
    int32_t wireId = 0;
    double position = 0.5, length = 0;
    const kNetLine* wire = nullptr;
    if (FindInlinePlacement(e.text2, e.point, tol, scale, wireId, position, length))
        wire = Net().FindLine(uint32_t(wireId));
    const DgmScale fallback;
    if (std::unique_ptr<kLnSymb> symbol = wire ? LoadNetworkLineSymbol(e.text5, scale ? *scale : fallback) : nullptr) {
        const outlineFigure* own = symbol->GetBaseFigure();
        kLnSymb* raw = symbol.get();
        auto* element = new ceInline(uint32_t(wireId), wire->drawnLine, position, own ? own->GetLength() : 0.0,
                                     symbol.release());
        raw->GetStyle().CopyTo(element->GetStyle());
        raw->GetStyle().DeleteSuccessors();
        element->InheritStyle(GetStyle());
        Network.DeselectAll(ctx ? *ctx : none);
        Network.AddTail(element);
        Recalc();
        Network.SelectShape(element, ctx ? *ctx : none);
    }
    // Nothing added (no wire, no symbol, not a line symbol) is recorded all the same.
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5009)));
}

void kCircuit::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    kShape* part = nullptr;
    if (GetActivePart(part)) {
        m.PushId(uint32_t(part->GetId()));
        part->Ntfy_event(e, m);
        m.PopId();
        return;
    }
    if (e.command == 33350) {
        m.AddCommand(new kCmdEditStyle(m.GetOwner(), m.GetPath(), LoadResString(5822), {1021, 1022}));
        return;
    }
    kShape::Ntfy_event(e, m);
}

void kCircuit::Ntfy_keyboard(event_keyboard& e, kCmdMachine& m)
{
    kShape* part = nullptr;
    if (e.kind != 0 || !GetActivePart(part)) {
        kShape::Ntfy_keyboard(e, m);
        return;
    }
    if (e.key >= 37 && e.key <= 40) {
        m.PushId(uint32_t(part->GetId()));
        part->Ntfy_keyboard(e, m);
        m.PopId();
        return;
    }
    if (e.key != 46) {
        kShape::Ntfy_keyboard(e, m);
        return;
    }
    const bool isWire = part->IsKindOf(RUNTIME_CLASS(ceWire));
    if (isWire && CollectWires().size() < 3)
        return;
    std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
    if (!snap)
        return;
    if (kToolContext* ctx = e.GetToolContext())
        part->Invalidate(*ctx);
    DeleteActivePart();
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(isWire ? 5048 : 5043)));
}

void kCircuit::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    const double tol = 3 * CircuitWorldPerPixel(ctx) * (IsTouchScreen() ? 4 : 1);
    if (e.kind == MouseKind::LeftUp) {
        SelectPartAt(e.lastPoint, tol, ctx);
        return;
    }
    if (e.kind == MouseKind::Move && (e.keyFlags & KeyFlag::Ctrl)) {
        kShape* hit = SelectPartAt(e.lastPoint, tol, ctx);
        if (hit && hit->IsKindOf(RUNTIME_CLASS(ceWire)) && ctx) {
            kCommandRecord r;
            r.cmd = L"ADDWIRE";
            r.subCmd = std::to_wstring(FormLineDragDegrees(static_cast<ceWire*>(hit)->planLine));
            r.dragCursor = L"ADDWIRE";
            ctx->dragData = std::make_shared<std::vector<uint8_t>>(r.Write());
            ctx->dragFormat = ClipFormat::Command;
        }
        return;
    }
    if (e.kind == MouseKind::RightUp) {
        kShape* part = nullptr;
        if (GetActivePart(part))
            return;
        if (ctx)
            FigureUi().ShowContextMenu(*ctx, kContextMenu, {}, e.point);
        return;
    }
    kShape::Ntfy_mouse(e, m);
}
