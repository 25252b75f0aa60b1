// kCircuit drawn corner by corner: the rubber-band wire, its snaps, the hint and the
// angle read-out while drawing.
#include "core/res_string.h"
#include "figures/figure_ui.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/style_elements.h"
#include "structures/circuit.h"

// Runs the interactive drawing of a circuit and supplies its feedback, hint and status text. The
// last wire in the network is the rubber band: pointer events first move its free end through the
// snaps, then the switch fixes it, closes the loop or ends the drawing. The tracker's Word tells
// whether a first point exists, and m_drawClosing carries a closing snap from the band step into
// the switch. A nonzero result releases the mouse and drops the tracker.
int kCircuit::Ntfy_CreateMouse(event_mouse& e, kCmdMachine*)
{
    ksDrawTracker* t = GetStyle().EnsureDrawTracker();
    if (!t)
        return 1;
    kToolContext* ctx = e.GetToolContext();
    SDC* dc = ctx ? ctx->dc : nullptr;
    const double s = dc && dc->GetWorldPerPixel() > 0 ? dc->GetWorldPerPixel() : 1.0;
    const int32_t d = BandTolerance(s, GetStyle().GetDrawnLineWeight());
    const int32_t half = d / 2;
    const bool started = t->Word != 0;
    std::vector<ceWire*> wires = CollectWires();
    auto invalidate = [&] {
        if (ctx)
            InvalidateShapeRect(*ctx, dc ? GetExtent(*dc, true) : GetBounds());
    };

    const bool bandEvent = e.kind == 0 || e.kind == 1 || e.kind == 2 || e.kind == 23;
    if (bandEvent && started && !wires.empty()) {
        if (e.kind == 23 && wires.size() >= 2) {
            invalidate();
            delete Network.RemoveById(wires.back()->GetId());
            // The old list still holds the deleted wire, so it is collected again before
            // wires.back() becomes the band.
            wires = CollectWires();
        }
        // Called before the band changes so the area it leaves is repainted; the call after the
        // switch covers its new place.
        invalidate();
        SPoint P = e.point;
        if (!(e.keyFlags & KeyFlag::Ctrl))
            P = SnapTo15Degrees(P, wires.back()->planLine.PtStart);
        kBandSnap snap = kBandSnap::None;
        SPoint stepEnd;
        // Taken after the angle snap, so P differs from it only if SnapRubberBand moved the point,
        // not when the 15 degree step did.
        const SPoint pointer = P;
        if (!(e.keyFlags & KeyFlag::Shift))
            snap = SnapRubberBand(std::vector<kNetLine*>(wires.begin(), wires.end()), P, d, half,
                                  kBandAssists{0, true}, stepEnd);
        m_drawClosing = snap == kBandSnap::Closing;
        // A snapped band end shows the marker, except on button events.
        if (e.kind != 1 && e.kind != 2) {
            if (snap == kBandSnap::Step)
                ShowBandSnapMarker(ctx, stepEnd);
            else if (snap == kBandSnap::Closing || P != pointer)
                ShowBandSnapMarker(ctx, P);
        }
        wires.back()->planLine.PtStop = snap == kBandSnap::Step ? stepEnd : P;
        wires.back()->drawnLine = wires.back()->planLine;
        Recalc();
        e.point = P;
    }

    int result = 0;
    switch (e.kind) {
    case 1: {
        // A press on the closing point adds no wire; kind 2 then joins the ends.
        if (m_drawClosing)
            break;
        t->Second = e.point;
        if (!started) {
            t->First = e.point;
            t->Word = 1;
            if (ctx && ctx->window)
                ctx->window->CaptureMouse();
        }
        // A new wire starts where the band ended, which after a step snap is stepEnd and not
        // e.point. The first wire has zero length and becomes the band.
        const SPoint start = wires.empty() ? e.point : wires.back()->planLine.PtStop;
        auto* w = new ceWire(start, e.point);
        w->InheritStyle(GetStyle());
        Network.AddTail(w);
        Recalc();
        break;
    }
    case 2:
        if (started && m_drawClosing && wires.size() > 2) {
            // The first wire's start moves onto the band's end, so the loop meets exactly; the
            // band stays as the last side.
            wires.front()->SetBothLines(wires.back()->planLine.PtStop, wires.front()->planLine.PtStop);
            Recalc();
            result = 2;
        }
        break;
    case 5:
    case 24:
        // Two wires are one placed side plus the band, too few to keep, so the result is 1. With
        // three or more, the unplaced band is deleted and the result is 2.
        if (wires.size() <= 2) {
            result = 1;
        } else {
            delete Network.RemoveById(wires.back()->GetId());
            Recalc();
            result = 2;
        }
        break;
    default:
        break;
    }
    if (!CollectWires().empty())
        invalidate();
    if (e.kind == 0 && started && ctx && ctx->window)
        ctx->window->UpdateNow();
    if (result != 0) {
        if (ctx && ctx->window)
            ctx->window->ReleaseMouse();
        if (!GetProperty(42).empty())
            SetProperty(42, L"");
        GetStyle().RemoveDrawTracker();
        m_drawClosing = false;
    } else if (ctx) {
        FigureUi().ProposeCursor(*ctx, uintptr_t(t->Word ? kShape::GetCursorId() : GetCursorId()), 5);
    }
    return result;
}

void kCircuit::DrawToolFeedback(SDC& dc) { Draw(dc); }

bool kCircuit::GetToolHint(std::wstring& text) const
{
    text = LoadResString(IsTouchScreen() ? 5299 : 5094);
    return true;
}

void kCircuit::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    kShape* part = nullptr;
    if (GetActivePart(part)) {
        part->AppendStatusText(out, scale);
        return;
    }
    const std::vector<ceWire*> wires = CollectWires();
    // The angle lies between the band and the wire before it, so one wire alone has none.
    if (Qry_IsBeingDrawn() && wires.size() >= 2) {
        AppendDrawingAngle(out, *wires.back(), *wires[wires.size() - 2]);
        return;
    }
    Frame.AppendStatusText(out, scale);
}
