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
#include "lines/ln_wrap.h"
#include "lines/r_symb.h"
#include "shapes/matrix.h"
#include "shapes/style.h"
#include "structures/circuit.h"
#include "structures/form_layout.h"

namespace {

// 6 pixels, 24 in touch mode.
double CircuitDropTolerance(kToolContext* ctx)
{
    return NetworkToolTolerance(ctx, 6);
}

// Null without a context or a drawing; the placement code then works with a default DgmScale.
const DgmScale* CircuitContextScale(kToolContext* ctx)
{
    return ctx && ctx->drawing ? ctx->drawing->GetDrawingScale() : nullptr;
}

} // namespace

// The drop test, the preview and the drop itself call this, so they agree on where the wire goes.
// The point is first turned into the circuit's frame, the ends are worked out there, and both ends
// come back in frame and world coordinates.
kCircuit::NewWire kCircuit::PlaceNewWire(const SPoint& point, double angle, const DgmScale* scale,
                                         double tolerance) const
{
    const DgmScale fallback;
    // The setting holds the full length; half of it is passed on, and the integer division drops
    // an odd unit.
    const int32_t h = (scale ? *scale : fallback).ReadLengthSetting(L"Circuit", L"NewWireLength", L"2 in", 28880) / 2;
    const NewLineEnds ends = PlaceLineAcross(ToNetworkFrame(point), angle, h, tolerance, true);
    NewWire out;
    out.start = ends.start;
    out.end = ends.end;
    out.startJoined = ends.startOnLine;
    out.endJoined = ends.endOnLine;
    // These are the bounds of the wires already there, without the new one. Adding the wire can
    // change them and with them the turn, so the world ends here are a first estimate until
    // Recalc. An unturned circuit skips the turn and keeps its ends exact.
    const WorldRect nb = Net().GetLineBounds();
    out.worldStart = Angle != 0 ? kLineNetwork::RotateFarPivot(out.start, nb, Angle) : out.start;
    out.worldEnd = Angle != 0 ? kLineNetwork::RotateFarPivot(out.end, nb, Angle) : out.end;
    return out;
}

bool kCircuit::FindInlinePlacement(const std::wstring& lengthText, const SPoint& point, double tolerance,
                                   const DgmScale* scale, int32_t& wireId, double& position, double& length) const
{
    const DgmScale fallback;
    const DgmScale& s = scale ? *scale : fallback;
    // Half an inch unless the text says otherwise.
    const double unit = DgmScale::WorldUnitSize(s.worldUnit);
    // The default is worked out from the scale: 100 units per world unit of 0.0254 gives 100 *
    // 0.0254 / 0.0254 * 0.5 = 50. A unit size of zero gives a default of 0 instead of a division
    // by zero. The length is set even when no wire is found.
    length = ElementLength(lengthText, s, RoundHalfAwayFromZero(unit > 0 ? s.unitsPerUnit * 0.0254 / unit * 0.5 : 0.0));
    return FindLineUnder(ToNetworkFrame(point), tolerance, false, length, wireId, position);
}

void kCircuit::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    if (e.command == L"LINEWIDTH") {
        int32_t w = e.number1;
        // 20 to 200 twips are 1 to 10 points. The inner max keeps the upper limit from falling
        // below the lower one, for which std::clamp is undefined.
        if (const DgmScale* scale = NetworkCmdScale(m))
            w = std::clamp(w, scale->TwipsToLu(20), std::max(scale->TwipsToLu(20), scale->TwipsToLu(200)));
        // Line weights are set as uint16_t, so a larger width would wrap.
        w = std::clamp(w, 0, 65535);
        // An unchanged width records no step but still goes on to PropagateStyle, which brings the
        // members in line. If recording fails, the members stay as they are.
        if (w != GetStyle().GetDrawnLineWeight() && !RecordLineWidth(w, e.GetToolContext(), m))
            return;
    } else {
        kShape::Exec_Command(e, m);
    }
    PropagateStyle();
}

// Finds the circuit by dropping the last id of the path: for {3, 7, 2} the wire is 2 and the
// circuit is looked up at {3, 7}. Other commands, or a parent that is not a circuit, take the
// ordinary route.
void ceWire::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    const std::vector<uint32_t> path = m.GetPath();
    kShape* owner = m.GetOwner();
    kCircuit* circuit = nullptr;
    if (e.command == L"LINEWIDTH" && owner && path.size() >= 2)
        circuit = dynamic_cast<kCircuit*>(owner->FindByPath(path, 0, path.size() - 1));
    if (!circuit) {
        kShape::Exec_Command(e, m);
        return;
    }
    // The circuit records under the machine's current path, so the wire's id must be off it during
    // the call. It is pushed back so that the caller finds the path unchanged.
    m.PopId();
    circuit->Exec_Command(e, m);
    m.PushId(path.back());
}

bool kCircuit::Qry_AcceptsCommand(event_OLEDrag* e, int tolerance)
{
    if (!e)
        return false;
    if (e->text1 == L"ADDWIRE") {
        kToolContext* ctx = e->GetToolContext();
        const NewWire nw = PlaceNewWire(e->point, NetworkAngleArgument(e->text2), CircuitContextScale(ctx),
                                        CircuitDropTolerance(ctx));
        // A throwaway circuit with just the new wire gives bounds computed the same way as those
        // of the real one.
        kCircuit probe;
        auto* w = new ceWire(nw.start, nw.end);
        // Bounds without thickness could not pass the strict comparison below, hence a weight of
        // at least 2.
        w->GetStyle().SetLineWeight(uint16_t(std::max(2, int(GetStyle().GetDrawnLineWeight()))));
        probe.Network.AddTail(w);
        const WorldRect a = probe.Net().GetLineBounds(), b = Net().GetLineBounds();
        // The bounds must truly overlap: a wire ending at x = 100 beside a circuit starting at 100
        // is refused. Top is the larger y here.
        return std::min(a.right, b.right) > std::max(a.left, b.left) &&
               std::min(a.top, b.top) > std::max(a.bottom, b.bottom);
    }
    return e->text1 == L"ADDINLINE" && HitTest(e->point, tolerance);
}

kShape* kCircuit::CreateDropFeedback(event_OLEDrag& e)
{
    kToolContext* ctx = e.GetToolContext();
    const double t = CircuitDropTolerance(ctx);
    const DgmScale* scale = CircuitContextScale(ctx);
    if (e.text1 == L"ADDWIRE") {
        const NewWire nw = PlaceNewWire(e.point, NetworkAngleArgument(e.text2), scale, t);
        auto wire = std::make_unique<ceWire>(nw.start, nw.end);
        // Set beforehand, so the preview still has world ends if the clone fails.
        wire->drawnLine = olLn(nw.worldStart, nw.worldEnd);
        wire->GetStyle().SetLineWeight(uint16_t(GetStyle().GetDrawnLineWeight()));
        // The wire as the circuit would draw it, worked out on a copy holding it.
        if (std::unique_ptr<kShape> copy{Clone()}) {
            auto* c = static_cast<kCircuit*>(copy.get());
            c->Network.AddTail(wire.get());
            c->Recalc();
            // The wire must leave the copy before the copy is destroyed, because `wire` still owns
            // it and hands it to the preview.
            c->Network.RemoveById(wire->GetId());
        }
        std::vector<std::unique_ptr<kShape>> parts;
        parts.push_back(std::move(wire));
        return new kRSymb(parts);
    }
    if (e.text1 != L"ADDINLINE")
        return nullptr;
    int32_t wireId = 0;
    double position = 0, c = 0;
    if (!FindInlinePlacement(e.text2, e.point, t, scale, wireId, position, c))
        return nullptr;
    const kNetLine* wire = Net().FindLine(uint32_t(wireId));
    if (!wire)
        return nullptr;
    // The span on the wire's world copy: the circuit's turn is rigid, so distances carry over.
    const double l = SPoint::Distance(wire->planLine.PtStart, ToNetworkFrame(e.point));
    const olLn& w = wire->drawnLine;
    SPoint a = w.PtStart, b = w.PtStart;
    // The span is cut off at the wire's ends: on a wire of 1000 with l = 50 and c = 200 it runs
    // from 0 to 150.
    a.MoveToward(w.PtStop, std::max(0.0, l - c / 2));
    b.MoveToward(w.PtStop, std::min(l + c / 2, wire->planLine.GetLength()));
    // The strokes stand 6 pixels off the wire, also in touch mode.
    return NetworkSpanPreview(a, b, NetworkPixels(ctx, 6));
}

void kCircuit::Exec_ContextCommand(event_OLEDrag& e, kCmdMachine& m)
{
    if (e.kind != 2 || (e.text1 != L"ADDWIRE" && e.text1 != L"ADDINLINE"))
        return;
    kToolContext* ctx = e.GetToolContext();
    kToolContext none;
    // Taken before anything changes, since the undo step needs the earlier state. Without it the
    // drop is abandoned.
    std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
    if (!snap)
        return;
    if (ctx)
        Invalidate(*ctx);
    const double tol = CircuitDropTolerance(ctx);
    const DgmScale* scale = NetworkCmdScale(m);
    // The circuit becomes the drawing's only selection with the new member active in it.
    auto selectAdded = [&](kShape* added) {
        kToolContext& context = ctx ? *ctx : none;
        // Members are deselected first, so the added one ends up as the single active part. An
        // owner without drawing services skips the layer selection.
        Network.DeselectAll(context);
        if (auto* d = dynamic_cast<kDrawingServices*>(m.GetOwner())) {
            d->DeselectAllLayers(context);
            d->SelectShapeByPath(m.GetPath(), context);
        }
        Network.SelectShape(added, context);
    };
    if (e.text1 == L"ADDWIRE") {
        const NewWire nw = PlaceNewWire(e.point, NetworkAngleArgument(e.text2), scale, tol);
        auto* wire = new ceWire(nw.start, nw.end);
        AddNewLine(wire, ctx);
        selectAdded(wire);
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
        // release() hands the symbol to the element; this pointer reaches its style afterwards.
        kLnSymb* raw = symbol.get();
        // The place was found with the length from text2, but the element takes its length from
        // the symbol's own figure, or 0 without one.
        auto* element = new ceInline(uint32_t(wireId), wire->drawnLine, position, own ? own->GetLength() : 0.0,
                                     symbol.release());
        // The symbol's style moves to the element, and must be copied before DeleteSuccessors
        // changes the source.
        raw->GetStyle().CopyTo(element->GetStyle());
        raw->GetStyle().DeleteSuccessors();
        element->InheritStyle(GetStyle());
        Network.AddTail(element);
        Recalc();
        selectAdded(element);
    }
    // Nothing added (no wire, no symbol, not a line symbol) is recorded all the same.
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5009)));
}

std::wstring kCircuit::StyleStepTitle() const
{
    return LoadResString(5822);
}

void kCircuit::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    const double tol = NetworkToolTolerance(ctx, 3);
    if (e.kind == MouseKind::LeftUp) {
        SelectPartAt(e.lastPoint, tol, ctx);
        return;
    }
    // A Ctrl drag selects the wire under the pointer and carries it off as a new wire tool.
    if (e.kind == MouseKind::Move && (e.keyFlags & KeyFlag::Ctrl)) {
        StartLineDragOut(SelectPartAt(e.lastPoint, tol, ctx), CircuitFamily(), ctx);
        return;
    }
    if (e.kind == MouseKind::RightUp) {
        kShape* part = nullptr;
        // The circuit shows its own menu just when no member is active.
        if (GetActivePart(part))
            return;
        if (ctx)
            FigureUi().ShowContextMenu(*ctx, kContextMenu, {}, e.point);
        return;
    }
    kShape::Ntfy_mouse(e, m);
}

// ---- inline elements ----------------------------------------------------------------------

void ceInline::Flip(bool frontToBack)
{
    // A toggle, so flipping twice restores the direction.
    if (frontToBack)
        elementFlags ^= FrontToBack;
    if (Symbol) {
        const outlineFigure* own = Symbol->GetBaseFigure();
        const double length = own ? own->GetLength() : 0.0;
        // The clamp keeps the rounded length within int32_t.
        const int32_t len = int32_t(std::clamp(std::round(length), 0.0, 2.0e9));
        // The symbol is laid flat from the origin so that the mirror passes through a simple
        // midpoint: (200, 0) for a length of 400.
        Symbol->SetOutline(new olLn(SPoint(0, 0), SPoint(len, 0)));
        Symbol->Recalc();
        const SPoint mid(len / 2, 0);
        Matrix mirror;
        if (frontToBack)
            mirror.MakeReflection(mid, SPoint(mid.x, 1));
        else
            mirror.MakeReflection(mid, SPoint(mid.x + 1, 0));
        Symbol->Transform(mirror);
    }
    // Must come last: the symbol now lies at the origin and has to be fitted back over its span.
    FitSymbol();
}

void ceInline::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    if (e.command != 33354 && e.command != 33355)
        return;
    std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
    if (!snap)
        return;
    kToolContext* ctx = e.GetToolContext();
    // Invalidated before and after the flip, so that both the old and the new outline are
    // repainted.
    if (ctx)
        Invalidate(*ctx);
    Flip(e.command == 33354);
    if (ctx)
        Invalidate(*ctx);
    // The command's menu text up to its tooltip names the step.
    std::wstring label = LoadResString(uint32_t(e.command));
    // Without a line break, find returns npos and the whole text is kept.
    label = label.substr(0, label.find(L'\n'));
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), label));
}
