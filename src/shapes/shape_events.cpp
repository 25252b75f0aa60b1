// Default answers of every shape to commands, the right click, keys and move drags.
#include <cmath>
#include <numbers>

#include "shapes/cmd_machine.h"
#include "core/res_string.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/shape_manager.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"

namespace {

// Tested in flag group 1. While it is set, the rotate commands, the arrow-key nudges and the
// Ctrl+arrow rotation add no command.
constexpr uint32_t kPositionLock = 0x4000;
// Also in flag group 1. Both the delete commands and the Delete key check it.
constexpr uint32_t kNoDelete = 0x1000000;
constexpr uint32_t kShowAlignLines = 0x8;  // drawing flag group 2
constexpr uint32_t kIgnoreInXml = 0x40000000;
constexpr uint16_t kFormItemGuid = 1121;

// The ids do not run in order of angle, so the mapping is a table. The result is in degrees with
// the sign giving the direction, and an unlisted id yields 0.
double RotationDegrees(int32_t id)
{
    switch (id) {
    case 33148: return 5;
    case 33149: return -5;
    case 33150: return 10;
    case 33151: return 45;
    case 33152: return 90;
    case 33153: return -10;
    case 33154: return -45;
    case 33155: return -90;
    case 33156: return 180;
    default: return 0;
    }
}

// Without a target layer the result is a default rectangle, so callers check HasSelection before
// relying on it.
WorldRect SelectionBounds(kCmdMachine& m)
{
    kShapeManager* layer = m.FindTargetLayer();
    return layer ? layer->GetBoundsOfIds(layer->Selection()) : WorldRect{};
}

bool HasSelection(kCmdMachine& m)
{
    kShapeManager* layer = m.FindTargetLayer();
    return layer && !layer->Selection().empty();
}

// The same step for the shapes this carrier holds inside it.
template <class Make>
void CarryInside(kShape& carrier, kCmdMachine& m, Make make)
{
    // Only a shape that reports itself as a carrier goes further. The owner must also offer
    // kDrawingServices, which finds the inner shapes.
    if (!carrier.Qry_CarriesInsideShapes())
        return;
    auto* svc = dynamic_cast<kDrawingServices*>(m.GetOwner());
    if (!svc)
        return;
    std::vector<std::vector<uint32_t>> paths;
    svc->CollectShapesInside(carrier, paths);
    for (const auto& p : paths) {
        // The code below reads p[0] as the layer and p[1] as the shape id within it, so a shorter
        // path cannot name a shape.
        if (p.size() < 2)
            continue;
        // The carrier itself is left out, as are shapes that do not follow it. A path whose p[1]
        // is selected in its layer is skipped too, so a selected shape gets no command from its
        // carrier.
        kShape* s = m.GetOwner()->FindByPath(p, 0, p.size());
        kShapeManager* layer = svc->GetLayerShapes(p[0]);
        if (s && s != &carrier && s->Qry_FollowsCarrier() && !(layer && layer->IsSelected(int32_t(p[1]))))
            m.AddCommand(make(p));
    }
}

} // namespace

// Answers from the id and the shape's own state, and ignores the string argument. True does not
// promise an effect: 33009 and 57635 are enabled even under kNoDelete, and Ntfy_event then adds
// nothing.
bool kShape::Qry_CommandEnabled(int32_t id, std::wstring*) const
{
    switch (id) {
    case 33009: case 33110: case 33112: case 33280: case 33281: case 33350: case 57634: case 57635:
        return true;
    default:
        break;
    }
    if (id == 192 || id == 211 || (id >= 33148 && id <= 33156))
        return !Qry_Flag(1, kPositionLock) && !Qry_IsSubComponent() && Qry_CanRotate();
    if (id == 32789 || id == 32790 || id == 32792 || id == 32832) {
        // GUID and XML-ignore commands of form items (every kind of field).
        static const CRuntimeClass* formItemClass = CRuntimeClass::FromName("formItem");
        // The class lookup is a function static, so it runs once and its result, null included, is
        // kept for later calls. These four commands are disabled for anything that is not a form
        // item.
        if (!formItemClass || !IsKindOf(formItemClass))
            return false;
        const bool hasGuid = !GetProperty(kFormItemGuid).empty();
        const bool ignored = Qry_Flag(1, kIgnoreInXml) != 0;
        // The ids form two opposite pairs, so one of each pair is enabled: 32789 with a GUID and
        // 32790 without, 32792 while the item is not ignored and 32832 while it is.
        return id == 32789 ? hasGuid : id == 32790 ? !hasGuid : id == 32792 ? !ignored : ignored;
    }
    return false;
}

// Turns a command id into command objects queued on the machine with the owner and current path.
// The shape is not changed directly here.
void kShape::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    const int32_t id = e.command;
    kShape* d = m.GetOwner();
    const auto& path = m.GetPath();
    // A sub-component answers only the style command 33350. The other ids are dropped before the
    // switch.
    if (Qry_IsSubComponent() && id != 33350)
        return;
    switch (id) {
    case 33009:
    case 57635:
        if (!Qry_Flag(1, kNoDelete))
            m.AddCommand(new kCmdDelete(d, path));
        return;
    case 33022:
        m.AddCommand(new kCmdEditText(d, path));
        return;
    case 33110:
    case 33112: {
        if (!HasSelection(m))
            return;
        // The mirror axis comes from the whole selection, not this shape, so selected shapes
        // handling the same command share one axis and swap places instead of each flipping on the
        // spot.
        const WorldRect b = SelectionBounds(m);
        Matrix mx;
        // Two points fix the axis. For 33110 it is vertical: a selection from x = 100 to 300 gives
        // the line through (200, 0) and (200, 1). For 33112 it is horizontal through the middle
        // height.
        if (id == 33110) {
            const int32_t x = b.left + (b.right - b.left) / 2;
            mx.MakeReflection(SPoint(x, 0), SPoint(x, 1));
        } else {
            const int32_t y = b.bottom + (b.top - b.bottom) / 2;
            mx.MakeReflection(SPoint(0, y), SPoint(1, y));
        }
        m.AddCommand(new kCmdTransform(d, path, mx, id == 33112));
        return;
    }
    case 33261: case 33263: case 33264: case 33265: case 33266: case 33267: {
        kShapeManager* layer = m.FindTargetLayer();
        if (!layer || layer->Selection().empty())
            return;
        // The reference is the focus shape if there is one: its extent when a device context is
        // available, otherwise its plain bounds. The second case works because Lookup runs before
        // the context is tested and has already filled anchor. With no focus shape the selection's
        // bounds serve.
        kShape* anchor = nullptr;
        WorldRect ref;
        if (layer->GetFocusId() && layer->Lookup(layer->GetFocusId(), anchor) && e.GetToolContext() &&
            e.GetToolContext()->dc)
            ref = anchor->GetExtent(*e.GetToolContext()->dc, true);
        else if (anchor)
            ref = anchor->GetBounds();
        else
            ref = layer->GetBoundsOfIds(layer->Selection());
        const WorldRect b = GetBounds();
        int32_t dx = 0, dy = 0;
        std::wstring desc;
        // Each case computes the offset that brings one edge or the middle of b onto that of ref.
        // For 33263 with ref from 0 to 100 and b from 10 to 30, dx = 50 - 10 - 10 = 30, so b ends
        // at 40 to 60, centred on 50.
        switch (id) {
        case 33261: dy = ref.bottom - b.bottom, desc = LoadResString(5544); break;
        case 33263: dx = ref.left + (ref.right - ref.left) / 2 - (b.right - b.left) / 2 - b.left,
                    desc = LoadResString(5546); break;
        case 33264: dy = ref.bottom + (ref.top - ref.bottom) / 2 - (b.top - b.bottom) / 2 - b.bottom,
                    desc = LoadResString(5547); break;
        case 33265: dx = ref.left - b.left, desc = LoadResString(5548); break;
        case 33266: dx = ref.right - b.right, desc = LoadResString(5549); break;
        default: dy = ref.top - b.top, desc = LoadResString(5550); break;
        }
        auto* c = new kCmdOffset(d, path, dx, dy);
        c->SetDescription(desc);
        m.AddCommand(c);
        return;
    }
    case 33280:
        m.AddCommand(new kCmdBringToFront(d, path));
        return;
    case 33281:
        m.AddCommand(new kCmdSendToBack(d, path));
        return;
    case 33350:
        m.AddCommand(new kCmdEditStyle(d, path, LoadResString(5813), {1020, 1021, 1022}));
        return;
    case 57637:
        m.AddCommand(new kCmdAddShape(d, path, this, true, false));
        return;
    default:
        break;
    }
    // Qry_CommandEnabled is asked again, so a locked shape, a sub-component or one that cannot
    // rotate is refused even if the sender did not check first.
    if (id >= 33148 && id <= 33156 && Qry_CommandEnabled(id)) {
        const double angle = RotationDegrees(id) * std::numbers::pi / 180.0;
        const WorldRect sb = SelectionBounds(m);
        // If the selection's bounds differ from this shape's own, the turn is about the middle of
        // the selection, so several shapes revolve as one group. Otherwise the shape turns about
        // its own centre.
        const SPoint centre = HasSelection(m) && !(sb == GetBounds())
                                  ? SPoint(sb.left + (sb.right - sb.left) / 2, sb.bottom + (sb.top - sb.bottom) / 2)
                                  : GetCenter();
        m.AddCommand(new kCmdRotate(d, path, angle, centre));
        // Inner shapes get the same angle and the same centre as the carrier, which keeps them in
        // place relative to it.
        CarryInside(*this, m, [&](const std::vector<uint32_t>& p) { return new kCmdRotate(d, p, angle, centre); });
    }
}

void kShape::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    // Acts on release of the right button only. Other mouse events pass without effect.
    if (e.kind != MouseKind::RightUp)
        return;
    // A non-zero menu id is left in the tool context with the pointer position, and nothing is
    // opened here. The style command below is the fallback for shapes without a menu.
    if (int menu = GetContextMenuId(&e, &m)) {
        if (kToolContext* ctx = e.GetToolContext()) {
            ctx->contextMenu = uintptr_t(menu);
            ctx->menuX = e.point.x;
            ctx->menuY = e.point.y;
        }
        return;
    }
    m.AddCommand(new kCmdEditStyle(m.GetOwner(), m.GetPath(), LoadResString(5813), {1021, 1020, 1022}));
}

// Kind 1 events edit the text one character at a time, and kind 0 events are read as key codes
// with or without Ctrl. Text and font changes go through Exec_Command as attribute events, while
// moves, turns and deletions are queued as commands.
void kShape::Ntfy_keyboard(event_keyboard& e, kCmdMachine& m)
{
    kShape* d = m.GetOwner();
    const auto& path = m.GetPath();
    kToolContext* ctx = e.GetToolContext();
    auto sendText = [&](const std::wstring& text) {
        event_shapeAttrib a(ctx, L"SETTEXT", L"", text, L"", 0, 0, 0);
        Exec_Command(a, m);
    };
    auto attrib = [&](const wchar_t* word, const wchar_t* arg, int n1, int n2, uintptr_t extra) {
        event_shapeAttrib a(ctx, word, arg, L"", L"", n1, n2, extra);
        Exec_Command(a, m);
    };
    if (e.kind == 1) {
        // When the non-empty text equals property 10, typing is ignored altogether, backspace
        // included.
        const std::wstring text = GetText();
        if (!text.empty() && text == GetProperty(10))
            return;
        std::wstring next = text;
        // Code 8 is backspace and removes the last character; other codes are appended. Backspace
        // on empty text leaves next equal to text, so no event is sent.
        if (e.key == 8) {
            if (!next.empty())
                next.pop_back();
        } else {
            next.push_back(wchar_t(e.key));
        }
        if (next != text)
            sendText(next);
        return;
    }
    if (e.kind != 0)
        return;
    const bool ctrl = (e.keyFlags & KeyFlag::Ctrl) != 0;
    if (!ctrl) {
        switch (e.key) {
        case 0x25: case 0x26: case 0x27: case 0x28: {
            if (Qry_Flag(1, kPositionLock) || !Qry_CanNudge())
                return;
            // Rounding up keeps the step at one world unit or more when zoomed in, where a pixel
            // covers less than a unit. With 2.3 units per pixel, a repeat of 2 and Shift held, the
            // step is 3 * 2 * 10 = 60.
            const double wpp = ctx && ctx->dc ? ctx->dc->GetWorldPerPixel() : 1.0;
            int32_t step = int32_t(std::ceil(wpp)) * std::max(e.repeat, 1);
            if (e.keyFlags & KeyFlag::Shift)
                step *= 10;
            // World y grows upwards, so the up key gives a positive dy.
            const int32_t dx = e.key == 0x25 ? -step : e.key == 0x27 ? step : 0;
            const int32_t dy = e.key == 0x26 ? step : e.key == 0x28 ? -step : 0;
            m.AddCommand(new kCmdOffset(d, path, dx, dy));
            CarryInside(*this, m, [&](const std::vector<uint32_t>& p) { return new kCmdOffset(d, p, dx, dy); });
            return;
        }
        case 0x2E:
            if (!Qry_Flag(1, kNoDelete))
                m.AddCommand(new kCmdDelete(d, path));
            return;
        case 0x74: {
            // F5 replaces the text with the next entry of the value list named by property 21.
            const std::wstring cls = GetProperty(21);
            if (!cls.empty() && ctx && ctx->document) {
                const std::vector<std::wstring> values = ctx->document->GetValueList(cls);
                if (!values.empty()) {
                    const kBaseStyle* t = GetStyle().FindText();
                    const std::wstring cur = t && t->GetTextString() ? *t->GetTextString() : std::wstring();
                    size_t i = 0;
                    // The loop stops at the current text, or at size() when it is not in the list.
                    // With A, B, C and current C, i is 2 and (2 + 1) % 3 wraps to A; an unlisted
                    // text also starts at the first value.
                    for (; i < values.size() && values[i] != cur; ++i) {
                    }
                    const std::wstring& choice = i >= values.size() ? values.front() : values[(i + 1) % values.size()];
                    if (!choice.empty())
                        sendText(choice);
                }
            }
            // F5 then moves on to the next shape just as Tab does, even when there was no value to
            // set.
            [[fallthrough]];
        }
        case 0x09: {
            kShapeManager* layer = m.FindTargetLayer();
            if (!layer || !ctx)
                return;
            const auto& list = layer->Shapes();
            auto it = std::find(list.begin(), list.end(), this);
            if (it == list.end())
                return;
            // The step wraps from the last shape of the layer to the first. A lone shape therefore
            // selects itself again.
            ++it;
            kShape* next = it == list.end() ? list.front() : *it;
            // Deselecting has to come first, or it would also clear the new selection.
            layer->DeselectAll(*ctx);
            layer->SelectShape(next, *ctx);
            next->Ntfy_Select(*ctx);
            return;
        }
        default:
            return;
        }
    }
    switch (e.key) {
    case 0x25:
    case 0x27: {
        if (Qry_Flag(1, kPositionLock) || !Qry_CanRotate())
            return;
        // The constant is 2 degrees in radians. The turn is about this shape's own centre even in
        // a multiple selection, unlike the rotate commands in Ntfy_event.
        const double angle = e.key == 0x25 ? 0.03490658503988659 : -0.03490658503988659;
        const SPoint centre = GetCenter();
        m.AddCommand(new kCmdRotate(d, path, angle, centre));
        CarryInside(*this, m, [&](const std::vector<uint32_t>& p) { return new kCmdRotate(d, p, angle, centre); });
        return;
    }
    case '1': case 'L': case '2': case '3':
        attrib(L"TextAlign", L"Horz", e.key == '2' ? 1 : e.key == '3' ? 2 : 0, 0, 0);
        return;
    case '4': case '5': case '6':
        // Keys 4, 5 and 6 become 0, 1 and 2.
        attrib(L"TextAlign", L"Vert", e.key - '4', 0, 0);
        return;
    case 'B': case 'I': case 'U': {
        const ksText* inForce = nullptr;
        if (auto* svc = dynamic_cast<kDrawingServices*>(d))
            inForce = svc->GetEffectiveTextStyle(path);
        // The Font event carries a complete font and both alignments, not just the toggled
        // property. The values in force are therefore loaded first, and each default stays unless
        // its IncludeBits bit says the style supplies that value.
        LOGFONTW f;
        InitDefaultLogFont(f);
        uint8_t h = 1, v = 1;
        if (inForce) {
            if (inForce->IncludeBits & 16)
                f = inForce->Font;
            if (inForce->IncludeBits & 4)
                h = inForce->AlignHorz;
            if (inForce->IncludeBits & 8)
                v = inForce->AlignVert;
        }
        // Any weight other than 700 becomes 700, so 600 turns bold first and only the next press
        // gives 400.
        if (e.key == 'B')
            f.lfWeight = f.lfWeight == 700 ? 400 : 700;
        else if (e.key == 'I')
            f.lfItalic = !f.lfItalic;
        else
            f.lfUnderline = !f.lfUnderline;
        // The event carries the address of the local f, which is valid only until this handler
        // returns. A receiver that needs the font longer must copy it.
        attrib(L"Font", L"", h, v, reinterpret_cast<uintptr_t>(&f));
        return;
    }
    default:
        return;
    }
}

ksDragTracker* kShape::Ntfy_DragBegin(event_mouse& e)
{
    // A drag already under way keeps its tracker (and its snapshot of the body).
    kToolContext* ctx = e.GetToolContext();
    GetStyle().BeginDrag(*this, ctx && ctx->dc ? GetExtent(*ctx->dc, true) : GetBounds(), 1, e.point);
    // The result is null when no tracker is found or it is not a ksDragTracker, so callers must
    // test it.
    return dynamic_cast<ksDragTracker*>(GetStyle().FindDragTracker());
}

// Moves the shape itself by the distance since the last point, without a command. From LastPoint
// (10, 10) to p (14, 9) the offset is (4, -1). Storing p afterwards keeps the next call from
// applying that distance again.
void kShape::DragTo(const SPoint& p)
{
    auto* t = dynamic_cast<ksDragTracker*>(GetStyle().FindDragTracker());
    if (!t || t->DragKind != 1)
        return;
    Offset(p.x - t->LastPoint.x, p.y - t->LastPoint.y);
    t->LastPoint = p;
}

void kShape::Ntfy_DragMove(event_mouse& e, kCmdMachine& m)
{
    auto* t = dynamic_cast<ksDragTracker*>(GetStyle().FindDragTracker());
    kToolContext* ctx = e.GetToolContext();
    // Feedback state 0 is drawn before the shape moves and state 1 after, so each call sees the
    // matching position.
    if (ctx && ctx->dc)
        DrawDragFeedback(*ctx->dc, 0);
    // Ctrl turns a rotation drag in 15-degree steps about the tracker's reference point.
    if (t && (e.keyFlags & KeyFlag::Ctrl) && !e.snappedX && !e.snappedY && t->DragKind == 14) {
        // Marking both axes as snapped tells later snapping to leave the point on its 15-degree
        // ray.
        e.point = SnapTo15Degrees(e.point, t->Centre);
        e.snappedX = e.snappedY = 1;
    }
    // Snapping must precede DragTo: it corrects e.point and measures from LastPoint, which DragTo
    // overwrites.
    if (t)
        SnapToGuides(e, *t, m);
    DragTo(e.point);
    if (ctx && ctx->dc)
        DrawDragFeedback(*ctx->dc, 1);
}

void kShape::Ntfy_DrawWndState(event_drawWndState& e)
{
    kToolContext* ctx = e.GetToolContext();
    // Window states 1 and 2 map to feedback states 0 and 1, the same pair Ntfy_DragMove uses
    // around a move.
    if ((e.state == 1 || e.state == 2) && Qry_IsBeingDragged() && ctx && ctx->dc)
        DrawDragFeedback(*ctx->dc, e.state - 1);
}

void kShape::Ntfy_DragEnd(event_mouse& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    if (ctx && ctx->dc)
        DrawDragFeedback(*ctx->dc, 0);
    auto* t = dynamic_cast<ksDragTracker*>(GetStyle().FindDragTracker());
    if (!t)
        return;
    if (ctx && ctx->dc && ctx->window) {
        SDC& dc = *ctx->dc;
        // Repaints the place where the drag began, with 28 device pixels of margin on every side.
        // StartRect belongs to the tracker, so it is read before the tracker is removed.
        const WorldRect r = t->StartRect;
        ctx->window->InvalidateDeviceRect(RECT{dc.WorldToDeviceX(r.left) - 28, dc.WorldToDeviceY(r.top) - 28,
                                               dc.WorldToDeviceX(r.right) + 28, dc.WorldToDeviceY(r.bottom) + 28},
                                          true);
    }
    // The snapshot is moved out before the tracker goes. The shape already stands at its new
    // position, so the command receives the earlier body; without a snapshot no command is added.
    std::unique_ptr<ShapeMemBlock> before = std::move(t->BodySnapshot);
    GetStyle().RemoveDragTracker();
    if (before)
        m.AddCommand(new kCmdDrag(m.GetOwner(), m.GetPath(), std::move(before)));
}

// Changes only the event's point and snap flags; the shape follows when DragTo uses that point.
// The first line within reach wins on each axis, not the nearest, because the flag blocks further
// matches.
void kShape::SnapToGuides(event_mouse& e, ksDragTracker& t, kCmdMachine& m)
{
    kShape* drawing = m.GetOwner();
    auto* svc = dynamic_cast<kDrawingServices*>(drawing);
    std::vector<int32_t> xs, ys;
    // Hidden alignment lines do not snap.
    if (!svc || !drawing->Qry_Flag(2, kShowAlignLines) || !svc->GetAlignmentLines(xs, ys) ||
        (xs.empty() && ys.empty()))
        return;
    kToolContext* ctx = e.GetToolContext();
    // Distances are compared in device pixels, so the reach of under 4 stays the same at any zoom.
    // Without a device context they are in world units.
    auto devX = [&](int64_t a, int64_t b) {
        return ctx && ctx->dc ? std::abs(ctx->dc->WorldToDeviceX(int32_t(a)) - ctx->dc->WorldToDeviceX(int32_t(b)))
                              : std::llabs(a - b);
    };
    auto devY = [&](int64_t a, int64_t b) {
        return ctx && ctx->dc ? std::abs(ctx->dc->WorldToDeviceY(int32_t(a)) - ctx->dc->WorldToDeviceY(int32_t(b)))
                              : std::llabs(a - b);
    };
    if (t.DragKind == 1) {
        const WorldRect b = GetBounds();
        // mx and my are the movement still to be applied, so edges are tested where they would
        // land. With the left edge at 100, LastPoint.x 50 and the pointer at 57, the edge would
        // reach 107. If a line at 110 is within reach, the pointer becomes 60 and the edge lands
        // on 110.
        const int32_t mx = e.point.x - t.LastPoint.x, my = e.point.y - t.LastPoint.y;
        for (int32_t x : xs)
            for (int32_t edge : {b.left + mx, b.right + mx})
                if (!e.snappedX && devX(edge, x) < 4) {
                    e.point.x += x - edge;
                    e.snappedX = 1;
                }
        for (int32_t y : ys)
            for (int32_t edge : {b.top + my, b.bottom + my})
                if (!e.snappedY && devY(edge, y) < 4) {
                    e.point.y += y - edge;
                    e.snappedY = 1;
                }
    } else if (t.DragKind == 2 || t.DragKind == 3 || t.DragKind == 5 || t.DragKind == 6) {
        // For these kinds the pointer itself is placed on the line, with no regard to the shape's
        // edges.
        for (int32_t x : xs)
            if (!e.snappedX && devX(e.point.x, x) < 4) {
                e.point.x = x;
                e.snappedX = 1;
            }
        for (int32_t y : ys)
            if (!e.snappedY && devY(e.point.y, y) < 4) {
                e.point.y = y;
                e.snappedY = 1;
            }
    }
}

bool kShape::Exec_CommitCreate(kToolContext& context, kCmdMachine& m, bool select)
{
    const WorldRect b = GetBounds();
    int w = b.right - b.left, h = b.top - b.bottom;
    if (context.dc) {
        w = std::abs(context.dc->WorldToDeviceX(b.right) - context.dc->WorldToDeviceX(b.left));
        h = std::abs(context.dc->WorldToDeviceY(b.top) - context.dc->WorldToDeviceY(b.bottom));
    }
    if (w < 10 && h < 10)
        return false;
    // The extra 0 is on the path only while the add command is built. PopId must follow so that
    // the machine's path is as it was.
    m.PushId(0);
    m.AddCommand(new kCmdAddShape(m.GetOwner(), m.GetPath(), this, select, false));
    m.PopId();
    return true;
}

void kShape::DrawDragImage(SDC& dc)
{
    kStyle feedback;
    feedback.SetLineColorRGB(0xFF00FF, 0);
    feedback.SetLinePattern(0);
    feedback.SetLineWeight(0);
    feedback.ClearFill();
    // XOR drawing restores the pixels when the same outline is drawn a second time, so the image
    // can be erased by repeating it. That works only if the shape has not changed between the two
    // calls.
    feedback.SetRop2(R2_XORPEN);
    feedback.SetBkMode(TRANSPARENT);
    kStyleSelector selected(dc, feedback);
    Draw(dc);
}
