// kCircuit drawn corner by corner: the rubber-band wire, its snaps, the hint and the
// angle read-out while drawing.
#include <cmath>
#include <cstdlib>

#include "core/res_string.h"
#include "figures/figure_ui.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/style_elements.h"
#include "structures/circuit.h"

namespace {

bool WireIsHorizontal(const ceWire* w) { return w->planLine.PtStart.y == w->planLine.PtStop.y; }
bool WireIsVertical(const ceWire* w) { return w->planLine.PtStart.x == w->planLine.PtStop.x; }

// The pointer moved by the closing, step and alignment assists of the rubber band
// (the last wire): true when the band now ends at a stepped corner instead.
bool SnapRubberBand(const std::vector<ceWire*>& wires, SPoint& P, int32_t d, int32_t half, bool& closing)
{
    ceWire* W1 = wires.back();
    ceWire* W0 = wires.front();
    const size_t n = wires.size();
    W1->planLine.PtStop = P;
    if (n > 2 && SPoint::Distance(P, W0->planLine.PtStart) <= d) {
        if (WireIsHorizontal(W0) && WireIsVertical(W1))
            P = SPoint(P.x, W0->planLine.PtStart.y);
        else if (WireIsVertical(W0) && WireIsHorizontal(W1))
            P = SPoint(W0->planLine.PtStart.x, P.y);
        closing = true;
        return false;
    }
    if (n >= 4) {
        const ceWire *W2 = wires[n - 2], *W3 = wires[n - 3], *W4 = wires[n - 4];
        const bool nearX = std::abs(int64_t(P.x) - W3->planLine.PtStart.x) < half;
        const bool nearY = std::abs(int64_t(P.y) - W3->planLine.PtStart.y) < half;
        const bool vertical = nearX && WireIsVertical(W2) && WireIsVertical(W4);
        if (vertical || (!nearX && nearY && WireIsHorizontal(W2) && WireIsHorizontal(W4))) {
            const SPoint m2 = W2->planLine.GetMidPoint(), m4 = W4->planLine.GetMidPoint();
            const SPoint s = W4->planLine.PtStart;
            W1->planLine.PtStop = vertical ? SPoint(s.x, int32_t(s.y + 2 * (int64_t(m2.y) - m4.y)))
                                           : SPoint(int32_t(s.x + 2 * (int64_t(m2.x) - m4.x)), s.y);
            return true;
        }
    }
    if (W1->planLine.GetLength() > d) {
        if (WireIsHorizontal(W1) && WireIsHorizontal(W0) && std::abs(int64_t(P.x) - W0->planLine.PtStart.x) < half)
            P = SPoint(W0->planLine.PtStart.x, W1->planLine.PtStart.y);
        else if (WireIsVertical(W1) && WireIsVertical(W0) && std::abs(int64_t(P.y) - W0->planLine.PtStart.y) < half)
            P = SPoint(W1->planLine.PtStart.x, W0->planLine.PtStart.y);
    }
    return false;
}

} // namespace

int kCircuit::Ntfy_CreateMouse(event_mouse& e, kCmdMachine*)
{
    ksDrawTracker* t = GetStyle().EnsureDrawTracker();
    if (!t)
        return 1;
    kToolContext* ctx = e.GetToolContext();
    SDC* dc = ctx ? ctx->dc : nullptr;
    const double s = dc && dc->GetWorldPerPixel() > 0 ? dc->GetWorldPerPixel() : 1.0;
    int32_t d = int32_t(s * 3 * 1.5);
    if (GetStyle().GetDrawnLineWeight() > d)
        d = GetStyle().GetDrawnLineWeight();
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
            wires = CollectWires();
        }
        invalidate();
        SPoint P = e.point;
        if (!(e.keyFlags & KeyFlag::Ctrl))
            P = SnapTo15Degrees(P, wires.back()->planLine.PtStart);
        m_drawClosing = false;
        bool stepped = false;
        if (!(e.keyFlags & KeyFlag::Shift))
            stepped = SnapRubberBand(wires, P, d, half, m_drawClosing);
        if (!stepped)
            wires.back()->planLine.PtStop = P;
        wires.back()->drawnLine = wires.back()->planLine;
        Recalc();
        e.point = P;
    }

    int result = 0;
    switch (e.kind) {
    case 1: {
        if (m_drawClosing)
            break;
        t->Second = e.point;
        if (!started) {
            t->First = e.point;
            t->Word = 1;
            if (ctx && ctx->window)
                ctx->window->CaptureMouse();
        }
        const SPoint start = wires.empty() ? e.point : wires.back()->planLine.PtStop;
        auto* w = new ceWire(start, e.point);
        w->InheritStyle(GetStyle());
        Network.AddTail(w);
        Recalc();
        break;
    }
    case 2:
        if (started && m_drawClosing && wires.size() > 2) {
            wires.front()->SetBothLines(wires.back()->planLine.PtStop, wires.front()->planLine.PtStop);
            Recalc();
            result = 2;
        }
        break;
    case 5:
    case 24:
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
    if (result != 0) {
        if (ctx && ctx->window)
            ctx->window->ReleaseMouse();
        if (!GetProperty(42).empty())
            SetProperty(42, L"");
        GetStyle().RemoveDrawTracker();
        m_drawClosing = false;
    } else if (ctx) {
        FigureUi().ProposeCursor(*ctx, kCursorArrow, 5);
    }
    return result;
}

void kCircuit::DrawToolFeedback(SDC& dc) { Draw(dc); }

bool kCircuit::GetToolHint(std::wstring& text) const
{
    text = LoadResString(5094);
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
    if (Qry_IsBeingDrawn() && wires.size() >= 2) {
        const ceWire* last = wires.back();
        const ceWire* prev = wires[wires.size() - 2];
        int deg = RoundHalfAwayFromZero(
            AngleAtVertex(last->planLine.PtStart, last->planLine.PtStop, prev->planLine.PtStart) / 0.017453292519943295);
        if (deg == 360)
            deg = 0;
        if (deg != 0)
            out += LoadResString(5701) + std::to_wstring(deg) + LoadResString(5722);
        return;
    }
    Frame.AppendStatusText(out, scale);
}
