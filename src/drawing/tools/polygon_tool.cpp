/*
 * Turns mouse and key events into a closed polygon for one shape. State is split between the draw
 * tracker on the shape's style, where the lowest bit of Word marks a started gesture, and a chain
 * of points kept per shape in a static map. An event that alters a started chain erases the XOR
 * preview, changes the points, passes them to the figure and draws the preview again. Ending the
 * gesture drops both the tracker and the chain.
 */
#include "drawing/tools/polygon_tool.h"

#include <cmath>
#include <map>
#include <vector>

#include "drawing/layer_tools.h"
#include "figures/cf_wrap.h"
#include "figures/poly.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/style.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"

namespace {

constexpr int kLeftButton = 0x1;
constexpr int kEscape = 23;
constexpr int kEnter = 24;

// The open chain of each shape being drawn: its corners, the last one the end of the
// rubber band. A chain starts afresh whenever its shape's tracker has not started.
std::map<const kShape*, std::vector<SPoint>>& Chains()
{
    static std::map<const kShape*, std::vector<SPoint>> chains;
    return chains;
}

double Distance(const SPoint& a, const SPoint& b)
{
    return std::hypot(double(a.x) - b.x, double(a.y) - b.y);
}

// The chain in XOR, drawn once to show and once more to erase.
void DrawChain(SDC* dc, const std::vector<SPoint>& chain)
{
    if (!dc || chain.size() < 2)
        return;
    kStyle xorStyle;
    xorStyle.SetLineColorRGB(0xFFFFFF, 0);
    xorStyle.SetLinePattern(0);
    xorStyle.SetLineWeight(0);
    xorStyle.ClearFill();
    xorStyle.SetRop2(7);
    kStyleSelector sel(*dc, xorStyle);
    dc->Polyline(chain.data(), int(chain.size()));
}

// Needs at least two points, since the last fixed corner sits at size() - 2. The first corner
// becomes a target only once three corners are fixed: four points give three segments, which
// passes the > 2 test.
void Snap(event_mouse& e, const std::vector<SPoint>& chain)
{
    const size_t segments = chain.size() - 1;
    if (segments > 2 && !e.SnapToHandle(chain.front()))
        e.SnapToPoint(chain.front());
    e.SnapToPoint(chain[chain.size() - 2]);
}

// The figure holds the open chain while it is drawn, the last segment the rubber band,
// so that its status text follows the band.
void ShowChain(kCfWrap& wrap, const std::vector<SPoint>& chain)
{
    auto* polygon = dynamic_cast<cfPolyg*>(wrap.GetBaseFigure());
    if (!polygon || chain.size() < 2)
        return;
    olArcArray segments;
    for (size_t i = 1; i < chain.size(); ++i)
        segments.push_back(std::make_unique<olArc>(chain[i - 1], chain[i]));
    polygon->SetSegments(segments);
}

} // namespace

bool PolygonGestureActive(const kCfWrap& wrap) { return Chains().count(&wrap) != 0; }

int PolygonCreateMouse(kCfWrap& wrap, event_mouse& e, kCmdMachine& m)
{
    (void)m;
    auto* t = dynamic_cast<ksDrawTracker*>(wrap.GetStyle().FindDrawTracker());
    if (!t)
        t = dynamic_cast<ksDrawTracker*>(wrap.GetStyle().EnsureDrawTracker());
    if (!t)
        return 1;
    kToolContext* ctx = e.GetToolContext();
    SDC* dc = ctx ? ctx->dc : nullptr;
    const double wpp = dc ? dc->GetWorldPerPixel() : 1.0;
    const bool started = (t->Word & 1) != 0;
    // The reference points into the map and dies when end() erases the entry, so nothing may use
    // chain after that.
    std::vector<SPoint>& chain = Chains()[&wrap];
    if (!started)
        chain.clear();
    auto end = [&](int result) {
        if (ctx && ctx->window)
            ctx->window->ReleaseMouse();
        // The preview must be erased while the chain still exists, so this comes before the map
        // entry goes.
        DrawChain(dc, chain);
        Chains().erase(&wrap);
        wrap.GetStyle().RemoveDrawTracker();
        return result;
    };

    if ((e.keyFlags & KeyFlag::Ctrl) && started && chain.size() >= 2 &&
        (e.kind == MouseKind::Move || e.kind == MouseKind::LeftDown)) {
        e.point = SnapTo15Degrees(e.point, chain[chain.size() - 2]);
        e.snappedX = e.snappedY = 1;
    }
    switch (e.kind) {
    case MouseKind::LeftDown:
        if (!started) {
            chain = {e.point};
            t->First = e.point;
            t->Second = e.point;
            t->Word |= 1;
            // The window keeps the pointer (and sends Enter) until the shape ends.
            if (ctx && ctx->window)
                ctx->window->CaptureMouse();
        } else {
            DrawChain(dc, chain);
            Snap(e, chain);
            chain.back() = e.point;
            t->Second = e.point;
        }
        // The first click thus stores its point twice, {p, p}: the fixed corner and the end of the
        // band. A later click fixes the old band end and adds a new one.
        chain.push_back(e.point);
        ShowChain(wrap, chain);
        DrawChain(dc, chain);
        return 0;
    case MouseKind::Move:
        if (!started || chain.size() < 2)
            return 0;
        DrawChain(dc, chain);
        if (!(e.keyFlags & kLeftButton)) {
            Snap(e, chain);
            chain.back() = e.point;
        } else if (Distance(chain.back(), e.point) > 5 * (dc ? dc->GetArcPixelGap() : 1.0)) {
            // Right after a click the band end equals the corner before it, so the first trail
            // step moves it; adding a point would leave a zero-length segment.
            if (chain.back() == chain[chain.size() - 2])
                chain.back() = e.point;
            else
                chain.push_back(e.point);
        }
        ShowChain(wrap, chain);
        DrawChain(dc, chain);
        return 0;
    case kEscape:
        if (chain.size() > 2) {
            DrawChain(dc, chain);
            // Removes the last fixed corner but keeps the band end: {a, b, band} becomes {a,
            // band}.
            chain.erase(chain.end() - 2);
            ShowChain(wrap, chain);
            DrawChain(dc, chain);
            return 0;
        }
        CmdUi().Beep();
        return end(1);
    case MouseKind::RightUp:
    case kEnter: {
        // The band end is no corner, so four points mean three corners, the fewest accepted.
        if (chain.size() <= 3)
            return end(1);
        std::vector<SPoint> ring(chain.begin(), chain.end() - 1);
        // A last corner within five pixels of the first takes its exact position, so the ring
        // meets itself.
        if (Distance(ring.back(), ring.front()) < 5 * wpp)
            ring.back() = ring.front();
        wrap.SetFigure(new cfPolyg(ring));
        return end(2);
    }
    default:
        return 0;
    }
}
