// The street layer's stripe painting tool and the commands that start and end it.
#include <algorithm>
#include <cmath>
#include <limits>

#include "drawing/drawing.h"
#include "core/res_string.h"
#include "figures/figure_ui.h"
#include "lines/free_stripe.h"
#include "platform/resources/resource_library.h"
#include "platform/win32/unicode.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/style_selector.h"
#include "streets/street.h"
#include "streets/street_layer.h"

namespace {

// Paints a line pattern along part of a street's or free stripe's outline with the mouse. The
// layer passes commands, mouse events and Escape to StripeToolState, whose state is 0 when idle, 1
// when armed with no stripe in reach, 2 with a tick across a stripe, and 3 while a stroke is
// dragged. The drag works on a preview copy; the release writes the range into the real outline
// and adds the commands for it. A shown item is erased by drawing it again, so ToggleShown has to
// run on the old state, dragLine and preview before they change.
struct StripeCommand {
    int32_t id;
    uint16_t kind;
};
// Kind 0 is listed for two commands, 33363 and 33809, so either of them ends a running kind 0
// tool.
constexpr StripeCommand kStripeCommands[] = {{33366, 1}, {33365, 2}, {33361, 3}, {33359, 4}, {33367, 5},
                                             {33358, 6}, {33360, 8}, {33363, 0}, {33809, 0}};

double StripeToolRatio(event_mouse& e)
{
    kToolContext* ctx = e.GetToolContext();
    return ctx && ctx->dc ? ctx->dc->GetWorldPerPixel() : 1.0;
}

double StripeToolTouch()
{
    return IsTouchScreen() ? 4.0 : 1.0;
}

kStrpPtrn SinglePattern(uint16_t kind, const DgmScale* scale)
{
    kStrpPtrn p;
    kStrpPtrn::InitPattern(p, kind, scale);
    p.position = 0;
    p.mergeable = 1;
    return p;
}

// The differences are taken in 64 bits: ends at -2,000,000,000 and 2,000,000,000 lie 4,000,000,000
// apart, too far for int32_t. Halving drops the fraction toward PtStart, so 0 to 5 gives 2 and 5
// to 0 gives 3.
SPoint LineMid(const olLn& l)
{
    return SPoint(int32_t(l.PtStart.x + (int64_t(l.PtStop.x) - l.PtStart.x) / 2),
                  int32_t(l.PtStart.y + (int64_t(l.PtStop.y) - l.PtStart.y) / 2));
}

} // namespace

StripeToolState::StripeToolState() = default;
StripeToolState::~StripeToolState() = default;

// Keeps patternKind and erases nothing on screen, so a caller with an item showing must toggle it
// off first, as End does.
void StripeToolState::Reset()
{
    state = 0;
    onMainOutline = 1;
    dragLine.reset();
    preview.reset();
    targetPath.clear();
}

std::wstring StripeToolState::GetCursorName() const
{
    switch (patternKind) {
    case 0: return L"PTRNINVISIBLE";
    case 2: return L"PTRNDASH";
    case 3: return L"PTRNDOUBLESOLID";
    case 4: return L"PTRNDASHSOLID";
    case 5: return L"PTRNSOLIDDASH";
    case 6: return L"PTRNCIRCLE";
    case 8: return L"PTRNDOUBLEDASH";
    default: return L"PTRNSINGLESOLID";
    }
}

// Returns a new olStrp built from the outline near p, and records in onMainOutline which of a
// stripe's two outlines was hit. OnMouse stops calling this once a drag starts, so the release
// still sees the value from the press.
std::unique_ptr<olStrp> StripeToolState::FindTarget(kStrtLayer& layer, const SPoint& p, double t,
                                                    std::vector<uint32_t>& path)
{
    if (!layer.FindStripeNear(p, t, path))
        return nullptr;
    // Three ids mean layer, street and component, two mean layer and free stripe. A successful
    // search leaves no fewer, so path[1] can be read.
    kShape* s = layer.FindShape(int32_t(path[1]));
    if (path.size() == 3) {
        auto* street = dynamic_cast<kStrt*>(s);
        kShape* c = nullptr;
        if (!street || !street->components.Lookup(int32_t(path[2]), c))
            return nullptr;
        auto* stripe = dynamic_cast<kSCStrp*>(c);
        if (!stripe)
            return nullptr;
        onMainOutline = stripe->Qry_OnMainOutline(p) ? 1 : 0;
        return std::make_unique<olStrp>(onMainOutline ? stripe->mainOutline : stripe->secondOutline);
    }
    if (auto* free = dynamic_cast<kFrStrp*>(s)) {
        onMainOutline = 1;
        return std::make_unique<olStrp>(free->Stripe());
    }
    return nullptr;
}

void StripeToolState::End(SDC* dc)
{
    // Must come before Reset, because ToggleShown finds the item to erase through state, dragLine
    // and preview.
    if (dc)
        ToggleShown(*dc);
    Reset();
}

void StripeToolState::OnMouse(kStrtLayer& layer, event_mouse& e, kCmdMachine& m)
{
    const double r = StripeToolRatio(e);
    // Six pixels in world units, or 24 on a touch screen. It is both the hit distance and half the
    // tick's length.
    const double t = r * 3 * StripeToolTouch() * 2;
    kDrawing* drawing = dynamic_cast<kDrawing*>(m.GetOwner());
    const DgmScale scale = drawing ? drawing->GetScale() : DgmScale();
    kToolContext* ctx = e.GetToolContext();
    SDC* dc = ctx ? ctx->dc : nullptr;
    // Drawing the shown item once more erases it (nothing is shown in state 1).
    auto toggle = [&] {
        if (dc)
            ToggleShown(*dc);
    };
    // Kind 23 is what Ntfy_keyboard sends for Escape. Neither it nor a right button release ends a
    // drag in state 3.
    if ((state == 1 || state == 2) && (e.kind == MouseKind::RightUp || e.kind == 23)) {
        End(dc);
    } else if (state == 1 || state == 2) {
        std::vector<uint32_t> path;
        std::unique_ptr<olStrp> work = FindTarget(layer, e.point, t, path);
        auto tickAt = [&](const olStrp& o) {
            const SPoint n = o.GetNearestPoint(e.point);
            return std::make_unique<olLn>(o.OffsetPerpendicular(n, t), o.OffsetPerpendicular(n, -t));
        };
        if (e.kind == MouseKind::Move) {
            toggle();
            if (work) {
                dragLine = tickAt(*work);
                state = 2;
                toggle();
            } else {
                dragLine.reset();
                state = 1;
            }
        } else if (e.kind == MouseKind::LeftDown) {
            toggle();
            if (work) {
                dragLine = tickAt(*work);
                targetPath = path;
                // The preview gets its own clone of the figure, with the patterns replaced by one
                // of kind 0, so that just the new stroke will show.
                std::unique_ptr<kFigure> copy(work->Figure().Clone());
                preview = std::make_unique<kFrStrp>(static_cast<outlineFigure*>(copy.release()));
                preview->Stripe().Patterns.RemoveAll();
                preview->Stripe().AddPattern(SinglePattern(0, &scale));
                state = 3;
                toggle();  // all of it invisible yet
            } else {
                state = 0;
            }
        } else if (e.kind == MouseKind::RightDown) {
            End(dc);
        }
    } else if (state == 3 && preview && dragLine) {
        olStrp& o = preview->Stripe();
        const SPoint n = o.GetNearestPoint(e.point);
        // The tick reaches equally far to both sides of the outline, so its midpoint gives the
        // stroke's fixed start.
        const SPoint s = LineMid(*dragLine);
        // Kind 0 would show nothing, so the preview uses kind 1 for it; the release still writes
        // patternKind itself.
        int kind = patternKind == 0 ? 1 : patternKind;
        // Kinds 4 and 5 follow the pointer's side of the outline. With t = 6 and the pointer 2
        // units toward plus, the squared distances are 16 and 64, giving 4; a tie gives 5. Storing
        // the result also changes the cursor name and the kind written on release.
        if (patternKind == 4 || patternKind == 5) {
            const SPoint plus = o.OffsetPerpendicular(n, t), minus = o.OffsetPerpendicular(n, -t);
            kind = SPoint::DistanceSquared(e.point, plus) < SPoint::DistanceSquared(e.point, minus) ? 4 : 5;
            patternKind = uint16_t(kind);
        }
        if (e.kind == MouseKind::Move) {
            toggle();
            // Rebuilt from the kind 0 base on each move, so a stroke that gets shorter leaves
            // nothing of its longer form behind.
            o.Patterns.RemoveAll();
            o.AddPattern(SinglePattern(0, &scale));
            o.SetPatternRange(s, n, kind, &scale);
            toggle();
        } else if (e.kind == MouseKind::LeftUp) {
            kShape* target = targetPath.size() >= 2 ? layer.FindShape(int32_t(targetPath[1])) : nullptr;
            olStrp* outline = nullptr;
            if (auto* street = dynamic_cast<kStrt*>(target); street && targetPath.size() == 3) {
                kShape* c = nullptr;
                if (street->components.Lookup(int32_t(targetPath[2]), c))
                    if (auto* stripe = dynamic_cast<kSCStrp*>(c))
                        outline = onMainOutline ? &stripe->mainOutline : &stripe->secondOutline;
            } else if (auto* free = dynamic_cast<kFrStrp*>(target)) {
                outline = &free->Stripe();
            }
            toggle();
            if (outline) {
                // Saved before the range is set, so that the morph command holds the shape as it
                // was.
                auto before = target->SaveStateToMemory();
                outline->SetPatternRange(s, n, patternKind, &scale);
                target->ReleaseTransient();
                // The state was saved from the whole street or free stripe, so the path stops at
                // that shape and leaves off the component id.
                const std::vector<uint32_t> shapePath(targetPath.begin(), targetPath.begin() + 2);
                m.AddCommand(new kCmdMorphShape(m.GetOwner(), shapePath, std::move(before), LoadResString(5597)));
                m.AddCommand(new kCmdSelectShape(m.GetOwner(), shapePath));
            }
            Reset();
        }
    }
    if (state != 2 && state != 3) {
        dragLine.reset();
        preview.reset();
        targetPath.clear();
    }
    if (state != 0)
        ApplyCursor(ctx);
}

// Claims the cursor at priority 5 and yields to one already set at 5 or above.
void StripeToolState::ApplyCursor(kToolContext* ctx) const
{
    // A cursor the resource library does not hold leaves the event's cursor as it is.
    if (!ctx || ctx->cursorPriority >= 5)
        return;
    const std::wstring name = GetCursorName();
    const ResourceLibrary* lib = ResourceLibrary::Current();
    if (!lib || lib->LoadCursorGroup(ResKey(Unicode::ToUtf8(name))).empty())
        return;
    ctx->cursorName = name;
    ctx->cursorPriority = 5;
}

void StripeToolState::ToggleShown(SDC& dc) const
{
    const bool tick = state == 2 && dragLine;
    const bool stroke = state == 3 && preview;
    if (!tick && !stroke)
        return;
    const double r = dc.GetWorldPerPixel();
    kStyle highlight;
    highlight.SetLineColorRGB(0x00FF00, 0);
    highlight.SetLinePattern(0);
    // At one world unit per pixel the width is 4.5, rounded to 4, or 18 on a touch screen. The
    // clamp keeps it within the 16 bits of the line weight when the view is zoomed far out.
    highlight.SetLineWeight(uint16_t(std::clamp<int32_t>(RoundHalfTowardZero(r * 3 * 1.5 * StripeToolTouch()), 0, 0xFFFF)));
    highlight.ClearFill();
    highlight.SetRop2(7);
    highlight.SetBkMode(1);
    kStyleSelector sel(dc, highlight);
    if (tick)
        dragLine->Draw(dc);
    else
        preview->Stripe().Draw(dc);
}

// ---- the layer's side -------------------------------------------------------------

bool kStrtLayer::FindStripeNear(const SPoint& p, double maxDistance, std::vector<uint32_t>& path) const
{
    path.clear();
    // The comparisons are strict: a stripe exactly at maxDistance is missed, and a free stripe
    // replaces a street's stripe only when it is nearer.
    double best = maxDistance;
    for (kStrt* s : Streets()) {
        double d = 0;
        if (kSCStrp* st = s->components.FindNearestStripe(p, &d); st && d < best) {
            best = d;
            path = {uint32_t(GetId()), uint32_t(s->GetId()), uint32_t(st->GetId())};
        }
    }
    for (kShape* s : GetShapes().Shapes())
        if (auto* free = dynamic_cast<kFrStrp*>(s)) {
            const double d = free->DistanceTo(p);
            if (d < best) {
                best = d;
                path = {uint32_t(GetId()), uint32_t(free->GetId())};
            }
        }
    return !path.empty();
}

void kStrtLayer::EndStripeTool(SDC* dc)
{
    if (stripeTool.state != 0)
        stripeTool.End(dc);
}

// Choosing the running kind again switches the tool off, while another kind replaces it. Arming
// comes after End, which sets state back to 0.
void kStrtLayer::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    for (const StripeCommand& c : kStripeCommands) {
        if (c.id != e.command)
            continue;
        ClearTool();
        SDC* dc = e.GetToolContext() ? e.GetToolContext()->dc : nullptr;
        if (stripeTool.state != 0 && stripeTool.patternKind == c.kind) {
            stripeTool.End(dc);
            return;
        }
        kToolContext none;
        GetShapes().DeselectAll(e.GetToolContext() ? *e.GetToolContext() : none);
        stripeTool.End(dc);
        stripeTool.patternKind = c.kind;
        stripeTool.state = 1;
        stripeTool.ApplyCursor(e.GetToolContext());
        return;
    }
    kLayer::Ntfy_event(e, m);
    // Asked after the base class has run, because handling the command there may have given the
    // layer a tool shape, which ends this tool.
    if (GetToolShape() || e.command == 33001)
        EndStripeTool(e.GetToolContext() ? e.GetToolContext()->dc : nullptr);
}

// While the tool is on, the base class gets no mouse events, not even those OnMouse ignores.
void kStrtLayer::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    if (stripeTool.state != 0) {
        stripeTool.OnMouse(*this, e, m);
        return;
    }
    kLayer::Ntfy_mouse(e, m);
}

void kStrtLayer::Ntfy_keyboard(event_keyboard& e, kCmdMachine& m)
{
    // State 3 is left out, so Escape during a drag goes to the base class.
    if (e.kind == 0 && e.key == 27 && stripeTool.state != 0 && stripeTool.state != 3) {
        // The cancel needs no point: the tick goes wherever it is.
        event_mouse esc(e.GetToolContext(), 23, 0, SPoint(), SPoint());
        Ntfy_mouse(esc, m);
        return;
    }
    kLayer::Ntfy_keyboard(e, m);
}

bool kStrtLayer::Qry_CommandEnabled(int32_t command, std::wstring* text) const
{
    if (command == 33809)
        return !(stripeTool.state != 0 && stripeTool.patternKind == 0);
    return kLayer::Qry_CommandEnabled(command, text);
}

void kStrtLayer::Ntfy_Deactivate(kToolContext& context)
{
    // Runs before the base class, so that the tick or preview is erased through this context's dc.
    EndStripeTool(context.dc);
    kLayer::Ntfy_Deactivate(context);
}

void kStrtLayer::Ntfy_DrawWndState(event_drawWndState& e)
{
    // Around a scroll the tool's item is drawn once more: off before, back on after.
    if ((e.state == 1 || e.state == 2) && stripeTool.state != 0)
        if (kToolContext* ctx = e.GetToolContext(); ctx && ctx->dc)
            stripeTool.ToggleShown(*ctx->dc);
    kLayer::Ntfy_DrawWndState(e);
}
