// The layer's mouse and keyboard handling and its command enabling.
#include <algorithm>
#include <optional>

#include "core/text_util.h"
#include "core/res_string.h"
#include "drawing/drawing.h"
#include "drawing/drawing_ui.h"
#include "drawing/layer.h"
#include "drawing/layer_tools.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/handles.h"
#include "shapes/style_selector.h"

namespace {
constexpr uint32_t kPositionLocked = 0x4000;  // flag group 1
constexpr int kLeftButton = 0x1;
constexpr uint32_t kEventsWmCommand = 0x111, kWmHScroll = 0x114, kWmVScroll = 0x115;

// Passes an event to a shape with its id on the machine's path.
template <class Ev, class Fn>
void PassTo(kShape* s, Ev& e, kCmdMachine& m, Fn fn)
{
    // The id is on the path only while fn runs, so anything the handler builds from m.GetPath()
    // names this shape. The push and the pop must stay paired, or later commands would carry a
    // stale id.
    m.PushId(uint32_t(s->GetId()));
    (s->*fn)(e, m);
    m.PopId();
}

// The cast gives null when the owner is missing or of another type, so callers must test the
// result, as IsForm does.
kDrawing* EventsDrawingOf(kCmdMachine& m) { return dynamic_cast<kDrawing*>(m.GetOwner()); }

bool IsForm(kCmdMachine& m)
{
    kDrawing* d = EventsDrawingOf(m);
    return d && d->GetSceneType() == 1;
}

// Tested when a drag looks for a shape to move. MouseUp and RightUp search with skipLocked false,
// so a locked shape can still be selected by a click.
bool Locked(const kShape* s) { return s->Qry_Flag(1, kPositionLocked) != 0; }

// While a drag draws its outlines on the window: the layer's style with the inverted
// feedback look over it.
class FeedbackLook {
public:
    // Without a device context both selectors stay empty and the object does nothing, so callers
    // can create it unconditionally.
    FeedbackLook(kToolContext& ctx, const kStyle& layerStyle)
    {
        if (!ctx.dc)
            return;
        FeedbackXorStyle(m_look);
        m_layer.emplace(*ctx.dc, layerStyle);
        m_inverted.emplace(*ctx.dc, m_look);
    }

private:
    // Members are destroyed in reverse order of declaration: the inverted selector goes first,
    // then the layer's, and m_look last. Keep this order, because the look must outlive the
    // selector built from it.
    kStyle m_look;
    std::optional<kStyleSelector> m_layer;
    std::optional<kStyleSelector> m_inverted;
};
} // namespace

// The last shape in the list counts as the front one, so the search runs from the end and the
// first hit wins. Returns null when nothing is hit.
kShape* kLayer::FrontMostHit(const SPoint& p, int32_t tol, bool skipLocked) const
{
    const auto& list = m_shapes.Shapes();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if ((!skipLocked || !Locked(*it)) && (*it)->HitTest(p, tol))
            return *it;
    return nullptr;
}

void kLayer::SelectAndNotify(kShape* s, kToolContext& ctx)
{
    m_shapes.SelectShape(s, ctx);
    s->Ntfy_Select(ctx);
}

// An active tool decides alone: if it has no hint, the result is false and the layer's own hint is
// not tried.
bool kLayer::Qry_ToolMessage(std::wstring& out) const
{
    if (m_tool) {
        if (!m_tool->GetToolHint(out))
            return false;
        if (ToolShapeCount > 0)
            out += L"   " + LoadResString(5093);
        return true;
    }
    if (m_name == L"Symbol" && m_shapes.Selection().empty()) {
        out = LoadResString(6450);
        return true;
    }
    return false;
}

void kLayer::Qry_StatusText(std::wstring& out, const DgmScale& scale) const
{
    // A tool that is active but not yet being drawn falls through to the band and then to the
    // single selected shape. With several shapes selected and no band, nothing is appended.
    if (m_tool && m_tool->Qry_IsBeingDrawn())
        m_tool->AppendStatusText(out, scale);
    else if (m_band)
        m_band->AppendStatusText(out, scale);
    else if (m_shapes.Selection().size() == 1)
        if (const kShape* shape = FindShape(m_shapes.Selection().front()))
            shape->AppendStatusText(out, scale);
}

void kLayer::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    // Stands in when the event carries no context, so the code below can read and write ctx
    // without null tests. Whatever is written to it is lost on return.
    kToolContext none;
    kToolContext& ctx = e.GetToolContext() ? *e.GetToolContext() : none;
    // Kind 23 is the event that Ntfy_keyboard makes for Escape. It must not overwrite the last
    // real pointer position.
    if (e.kind != 23)
        m_pointer = e.point;
    // An active tool takes the event before the band, and the band before the shapes. Both
    // branches return, so the shapes see no mouse event while either exists.
    if (m_tool) {
        EndToolGesture(ShapeCreateMouse(*m_tool, e, m), e, m);
        return;
    }
    // Result 1 drops the band and leaves the selection alone, 2 selects what lies inside it, and
    // other results keep the band going.
    if (m_band) {
        const int r = m_band->Ntfy_CreateMouse(e, &m);
        if (r == 1) {
            m_band.reset();
        } else if (r == 2) {
            const WorldRect band = m_band->GetBounds();
            // The band's area is invalidated while the band still exists; after the reset there
            // would be no shape to take the area from.
            InvalidateShapeArea(ctx, m_band.get());
            m_shapes.DeselectAll(ctx);
            for (kShape* s : m_shapes.Shapes())
                if (s->Qry_InsideRect(band))
                    m_shapes.AddToSelection(s);
            // A single caught shape becomes the focus; for none or several the focus id is 0.
            m_shapes.SetFocusId(m_shapes.Selection().size() == 1 ? m_shapes.Selection()[0] : 0);
            m_band.reset();
        }
        return;
    }
    // In the form-entry window the presses, double clicks and right releases go to the
    // items under the pointer.
    int kind = e.kind;
    // Only the local kind is changed. The event keeps its own kind, which the form item branch
    // reads again: a left double click is routed to case 17 but is still recognised there as a
    // double click.
    if (ctx.dc && ctx.dc->m_formEntry) {
        const int k = MouseKind::Normalized(kind);
        if (k == MouseKind::LeftDown || k == MouseKind::LeftUp || k == MouseKind::LeftDouble || k == MouseKind::RightUp)
            kind = 17;
    }
    switch (kind) {
    case MouseKind::Move:
        MouseMove(e, m);
        return;
    // A press changes no selection. That waits for MouseUp, or for MouseMove when a drag starts.
    // The sole selected shape gets the press even if the pointer is not over it, unlike the double
    // click below.
    case MouseKind::LeftDown: {
        const auto& sel = m_shapes.Selection();
        if (sel.size() == 1)
            if (kShape* s = FindShape(sel[0]))
                PassTo(s, e, m, &kShape::Ntfy_mouse);
        return;
    }
    case MouseKind::LeftUp:
        MouseUp(e, m);
        return;
    case MouseKind::LeftDouble: {
        const auto& sel = m_shapes.Selection();
        if (sel.size() == 1)
            if (kShape* s = FindShape(sel[0]); s && s->HitTest(e.point, PickTolerance(&ctx)))
                PassTo(s, e, m, &kShape::Ntfy_mouse);
        return;
    }
    case MouseKind::RightUp:
        RightUp(e, m);
        return;
    case 17: case 18: case 19: case 21: {
        const int32_t tol = PickTolerance(&ctx);
        // Items are tried in list order, not front to back, and the first one that accepts the
        // event ends the search. An item without flag 0x10 in group 6 accepts only double clicks
        // and is otherwise passed over for the next one.
        for (kShape* s : m_shapes.Shapes()) {
            if (!IsKindOfNamed(*s, "formItem") || !s->HitTest(e.point, tol))
                continue;
            const bool responsive = s->Qry_Flag(6, 0x10) != 0;
            if (!responsive && MouseKind::Normalized(e.kind) != MouseKind::LeftDouble)
                continue;
            // This decides only about selecting the item. The event is passed on below even when
            // the item is already selected, lacks the flag or has a value in property 509.
            if (!m_shapes.IsSelected(s->GetId()) && responsive && s->GetProperty(509).empty()) {
                m_shapes.DeselectAll(ctx);
                SelectAndNotify(s, ctx);
            }
            PassTo(s, e, m, &kShape::Ntfy_mouse);
            return;
        }
        return;
    }
    default:
        return;
    }
}

// Result 0 leaves the tool running, 1 ends it without committing, and any other value carries out
// what the tool was drawn for: a zoom, a crop or a new shape.
void kLayer::EndToolGesture(int result, event_mouse& e, kCmdMachine& m)
{
    kToolContext none;
    kToolContext& ctx = e.GetToolContext() ? *e.GetToolContext() : none;
    if (result == 0)
        return;
    if (result == 1) {
        // Selects the last shape in the list, which is the front one, before the tool goes.
        if (ToolShapeCount > 0 && !m_shapes.Shapes().empty())
            m_shapes.SelectShape(m_shapes.Shapes().back(), ctx);
        ClearTool();
        return;
    }
    if (m_tool->StateBits & ToolMark::LassoZoom) {
        const WorldRect b = m_tool->GetBounds();
        if (ctx.window && ctx.dc) {
            const int w = std::abs(ctx.dc->WorldToDeviceX(b.right) - ctx.dc->WorldToDeviceX(b.left));
            const int h = std::abs(ctx.dc->WorldToDeviceY(b.top) - ctx.dc->WorldToDeviceY(b.bottom));
            // One side longer than 10 device units is enough. A lasso of 4 by 30 zooms, while one
            // of 10 by 10 is dropped.
            if (w > 10 || h > 10)
                DrawingUi().PostZoomRect(ctx.window, b);
        }
    } else if (m_tool->StateBits & ToolMark::Crop) {
        // Text that does not start with a number, or an empty property, gives action 0.
        ApplyCropTool(ctx, m, m_tool->GetBounds(), int(std::wcstol(m_tool->GetProperty(11001).c_str(), nullptr, 10)));
    } else if (m_tool->Exec_CommitCreate(ctx, m, true)) {
        // After a successful commit the tool object lives on as the created shape, so the pointer
        // is released without deleting it. The id is reset by hand because this path returns
        // before ClearTool.
        m_tool.release();
        m_toolId = 0;
        return;
    }
    // Reached after a zoom, after a crop and when the commit was refused; the tool is discarded in
    // all three cases.
    ClearTool();
}

void kLayer::ApplyCropTool(kToolContext& ctx, kCmdMachine& m, const WorldRect& rect, int action)
{
    if (!ctx.document || !EqualsNoCase(m_name, L"Image") || !GetCropHook())
        return;
    // Only the first kImage in list order is handed to the hook, with its id on the path; later
    // images are not touched.
    for (kShape* s : m_shapes.Shapes()) {
        if (!IsKindOfNamed(*s, "kImage"))
            continue;
        m.PushId(uint32_t(s->GetId()));
        GetCropHook()(*s, rect, action, ctx, m);
        m.PopId();
        return;
    }
}

// The stages run in a fixed order: hover cursor, a drag already under way, a handle under the
// press point, then the body of a shape, and last a rubber band. Each stage returns once it has
// dealt with the move. With Shift held none of them runs.
void kLayer::MouseMove(event_mouse& e, kCmdMachine& m)
{
    kToolContext none;
    kToolContext& ctx = e.GetToolContext() ? *e.GetToolContext() : none;
    if (e.keyFlags & KeyFlag::Shift)
        return;
    if (!(e.keyFlags & kLeftButton)) {
        kCursorRequest request;
        request.point = e.point;
        // The loop runs over a copy of the ids, so it does not depend on the selection staying
        // unchanged while shapes are asked. The context's cursor is touched only if a shape
        // supplied one.
        for (int32_t id : std::vector<int32_t>(m_shapes.Selection()))
            if (kShape* s = FindShape(id))
                s->Qry_HandleCursor(ctx, request);
        if (request.cursor)
            ctx.cursor = request.cursor;
        return;
    }
    std::vector<kShape*> dragged;
    for (int32_t id : m_shapes.Selection())
        if (kShape* s = FindShape(id); s && s->Qry_IsBeingDragged())
            dragged.push_back(s);
    if (!dragged.empty()) {
        // What is waiting to be painted is painted before the outlines move over it.
        if (ctx.window)
            ctx.window->UpdateNow();
        const FeedbackLook look(ctx, GetStyle());
        for (kShape* s : dragged) {
            // The mark is set before the first move of a drag, further down, and cleared from the
            // second move on, so Ntfy_DragMove can tell a first outline from one that follows
            // another.
            s->StateBits &= ~ToolMark::OutlineDrawn;
            s->Ntfy_DragMove(e, m);
        }
        return;
    }
    // Picking uses the point before this move, so a quick first movement still takes hold of what
    // was pressed.
    const SPoint press = e.lastPoint;
    // A handle under the press point of a selected shape (last selected first).
    if (ctx.dc) {
        const std::vector<int32_t> order(m_shapes.Selection().rbegin(), m_shapes.Selection().rend());
        for (int32_t id : order) {
            kShape* s = FindShape(id);
            // The first shape that reports a handle is the only one dragged; the rest of the
            // selection stays put.
            if (!s || !ShapeHandleDragStart(*s, press, ctx))
                continue;
            if (ctx.window)
                ctx.window->CaptureMouse();
            const FeedbackLook look(ctx, GetStyle());
            s->StateBits |= ToolMark::OutlineDrawn;
            s->Ntfy_DragMove(e, m);
            return;
        }
    }
    const int32_t tol = PickTolerance(&ctx);
    kShape* counts = nullptr;
    // Selected shapes are tried before the front-most search, so a selected shape partly covered
    // by another can be dragged without the covering one taking over.
    for (int32_t id : m_shapes.Selection())
        if (kShape* s = FindShape(id); s && !Locked(s) && s->HitTest(press, tol)) {
            counts = s;
            break;
        }
    if (!counts) {
        // No unlocked selected shape was pressed, so the front-most unlocked shape replaces the
        // whole selection and the drag goes on with it.
        if (kShape* hit = FrontMostHit(press, tol, true)) {
            m_shapes.DeselectAll(ctx);
            SelectAndNotify(hit, ctx);
            hit->Ntfy_Selected(e);
            counts = hit;
            if (ctx.window)
                ctx.window->UpdateNow();
        }
    }
    const bool ctrl = (e.keyFlags & KeyFlag::Ctrl) != 0;
    // For these three kinds Ctrl with a single selected shape does not copy; the shape handles the
    // gesture itself.
    if (counts && ctrl && m_shapes.Selection().size() == 1 &&
        (IsKindOfNamed(*counts, "scStructure") || IsKindOfNamed(*counts, "kFormLayout") ||
         IsKindOfNamed(*counts, "kCircuit"))) {
        PassTo(counts, e, m, &kShape::Ntfy_mouse);
        return;
    }
    // Locked shapes are skipped in both searches, so pressing on one and dragging also starts a
    // band. From here on Ntfy_mouse sends events to the band until it reports 1 or 2.
    if (!counts) {
        m_band = std::make_unique<kRubberBand>(e.point, press);
        m_band->Ntfy_CreateMouse(e, &m);
        return;
    }
    // The drag starts at the press point and catches up with the pointer at once.
    if (ctx.window)
        ctx.window->CaptureMouse();
    // The event's point is switched to the press point for Ntfy_DragBegin and then back. With a
    // press at x 100 and the pointer at 112, the drag begins at 100 and its first move goes to
    // 112, so the 12 units are not lost.
    const SPoint now = e.point;
    std::vector<kShape*> sel;
    for (int32_t id : m_shapes.Selection())
        if (kShape* s = FindShape(id))
            sel.push_back(s);
    if (!ctrl) {
        const FeedbackLook look(ctx, GetStyle());
        for (kShape* s : sel) {
            e.point = press;
            s->Ntfy_DragBegin(e);
            e.point = now;
            s->StateBits |= ToolMark::OutlineDrawn;
            s->Ntfy_DragMove(e, m);
        }
        return;
    }
    // True for the first copy that is really added. A shape that cannot be cloned is skipped
    // without using it up.
    bool first = true;
    for (kShape* s : sel) {
        kShape* copy = s->Clone();
        if (!copy)
            continue;
        // Copies of structures and countertops carry the structure-copy mark.
        if (IsKindOfNamed(*s, "scStructure") || IsKindOfNamed(*s, "kCtrTop"))
            copy->StateBits |= ToolMark::StructureCopy;
        e.point = press;
        copy->Ntfy_DragBegin(e);
        e.point = now;
        copy->DragTo(now);
        copy->StateBits |= ToolMark::OutlineDrawn | kCmdAddShape::kDuplicateMark;
        // The 0 makes the path end in no particular shape's id while the command takes it. The
        // copy goes to the command and the command to the machine, so neither is deleted here.
        m.PushId(0);
        m.AddCommand(new kCmdAddShape(m.GetOwner(), m.GetPath(), copy, true, first));
        m.PopId();
        first = false;
    }
    m_shapes.DeselectAll(ctx);
}

void kLayer::MouseUp(event_mouse& e, kCmdMachine& m)
{
    kToolContext none;
    kToolContext& ctx = e.GetToolContext() ? *e.GetToolContext() : none;
    // The press let go: a capture taken for a drag ends here also when the drag did not
    // start.
    if (ctx.window)
        ctx.window->ReleaseMouse();
    std::vector<kShape*> dragged;
    for (int32_t id : m_shapes.Selection())
        if (kShape* s = FindShape(id); s && s->Qry_IsBeingDragged())
            dragged.push_back(s);
    if (!dragged.empty()) {
        const FeedbackLook look(ctx, GetStyle());
        for (kShape* s : dragged) {
            // The outline is brought to the release point before Ntfy_DragEnd runs, and the mark
            // is cleared in between so that it does not stay set after the drag.
            s->Ntfy_DragMove(e, m);
            s->StateBits &= ~ToolMark::OutlineDrawn;
            PassTo(s, e, m, &kShape::Ntfy_DragEnd);
        }
        return;
    }
    const int32_t tol = PickTolerance(&ctx);
    kShape* hit = FrontMostHit(e.lastPoint, tol, false);
    const bool shift = (e.keyFlags & KeyFlag::Shift) != 0;
    // A copy, because the calls below change the selection while the branches still rely on how it
    // was at the release.
    const std::vector<int32_t> sel = m_shapes.Selection();
    if (sel.size() == 1) {
        kShape* selected = FindShape(sel[0]);
        // When two kStrt shapes overlap under the pointer, the selected one keeps the selection
        // and gets the event, although the other lies in front.
        if (hit && selected && hit != selected && selected->HitTest(e.lastPoint, tol) &&
            IsKindOfNamed(*hit, "kStrt") && IsKindOfNamed(*selected, "kStrt")) {
            PassTo(selected, e, m, &kShape::Ntfy_mouse);
        } else if (hit != selected) {
            // Shift keeps the old shape, so the hit one is added to it. Without Shift the hit
            // replaces it, and a click on empty space just clears the selection.
            if (!shift && selected)
                m_shapes.DeselectShape(selected, ctx);
            if (hit) {
                SelectAndNotify(hit, ctx);
                hit->Ntfy_Selected(e);
            }
        } else if (selected) {
            PassTo(selected, e, m, &kShape::Ntfy_mouse);
        }
        return;
    }
    // Reached with none or several selected. With A, B and C selected, a plain click on B clears
    // all and leaves only B, while a Shift click on B finds it still selected and removes it,
    // leaving A and C.
    if (!shift)
        m_shapes.DeselectAll(ctx);
    if (hit) {
        if (m_shapes.IsSelected(hit->GetId())) {
            m_shapes.DeselectShape(hit, ctx);
        } else {
            SelectAndNotify(hit, ctx);
            hit->Ntfy_Selected(e);
        }
    }
}

void kLayer::RightUp(event_mouse& e, kCmdMachine& m)
{
    kToolContext none;
    kToolContext& ctx = e.GetToolContext() ? *e.GetToolContext() : none;
    const int32_t tol = PickTolerance(&ctx);
    const bool form = IsForm(m);
    // Only Ctrl in a form reaches the reordering below. Every other right release selects and then
    // either goes to the single selected shape or asks for a menu.
    if (!form || !(e.keyFlags & KeyFlag::Ctrl)) {
        if (kShape* hit = FrontMostHit(e.point, tol, false)) {
            m_shapes.DeselectAll(ctx);
            SelectAndNotify(hit, ctx);
            hit->Ntfy_Selected(e);
        }
        // Read after the hit was selected, so it shows the new state. A hit leaves one shape, so
        // several remain selected only when the click missed.
        const auto& sel = m_shapes.Selection();
        if (sel.size() == 1) {
            if (kShape* s = FindShape(sel[0]))
                PassTo(s, e, m, &kShape::Ntfy_mouse);
            return;
        }
        // A size of one has already returned, so a selection that is not empty means at least two
        // shapes here. The kind of layer matters only when nothing is selected.
        const int menu = !sel.empty() ? 2541 : form ? 2603 : GetName() == L"Image" ? 2599 : 2607;
        ctx.contextMenu = uintptr_t(menu);
        ctx.menuX = e.point.x;
        ctx.menuY = e.point.y;
        return;
    }
    const auto& sel = m_shapes.Selection();
    if (sel.size() != 1)
        return;
    const int32_t selectedId = sel[0];
    const auto& list = m_shapes.Shapes();
    // Stays 0 when the selected item is the last in the list.
    int32_t following = 0;
    for (auto it = list.begin(); it != list.end(); ++it)
        if ((*it)->GetId() == selectedId && std::next(it) != list.end())
            following = (*std::next(it))->GetId();
    for (kShape* s : list) {
        if (s->GetId() == selectedId || !IsKindOfNamed(*s, "formItem") || !s->HitTest(e.point, tol))
            continue;
        // The clicked item is placed right after the selected one and becomes the selection, so
        // Ctrl clicks in turn line the items up. With 7, 9, 4 and 7 selected, clicking 4 moves it
        // before 9 and gives 7, 4, 9. The method then returns, since the list being walked may
        // have changed.
        m_shapes.DeselectAll(ctx);
        // An item already right after the selected one stays where it is.
        if (s->GetId() != following)
            MoveBeforeId(s->GetId(), following);
        SelectAndNotify(s, ctx);
        return;
    }
}

void kLayer::Ntfy_keyboard(event_keyboard& e, kCmdMachine& m)
{
    kToolContext none;
    kToolContext& ctx = e.GetToolContext() ? *e.GetToolContext() : none;
    const bool ctrl = (e.keyFlags & KeyFlag::Ctrl) != 0, shift = (e.keyFlags & KeyFlag::Shift) != 0;
    // Escape ends a tool by way of a made-up mouse event, so it takes the same route through
    // EndToolGesture as a real gesture. While the left button is down, Escape is handled like any
    // other key.
    if (e.kind == 0 && e.key == 27 && m_tool && !(e.keyFlags & kLeftButton)) {
        // The tool ends where the pointer is (its last event's point when it cannot be read).
        SPoint at = m_pointer;
        if (POINT cursor{}; ctx.dc && DrawingUi().GetCursorClientPos(ctx.window, cursor)) {
            at = SPoint(cursor.x, cursor.y);
            // The cursor position arrives in client pixels and is converted in place, because
            // mouse events carry world points.
            ctx.dc->DeviceToWorld(at);
        }
        event_mouse esc(e.GetToolContext(), 23, 0, at, at);
        Ntfy_mouse(esc, m);
        return;
    }
    if (e.kind == 0 && !ctrl) {
        // F7, on key down and without Ctrl. The command's text is the only part that depends on
        // the layer.
        if (e.key == 0x76) {
            m.AddCommand(new kCmdEditStyle(m.GetOwner(), m.GetPath(),
                                           GetName() == L"Symbol" ? LoadResString(5818) : LoadResString(5812),
                                           {1021, 1020, 1022}));
            return;
        }
        if (e.key == 9) {
            const std::vector<int32_t> sel = m_shapes.Selection();
            const auto& list = m_shapes.Shapes();
            // With exactly one shape selected, Tab belongs to that shape and the selection does
            // not move on from here.
            if (sel.size() == 1) {
                if (kShape* s = FindShape(sel[0]))
                    PassTo(s, e, m, &kShape::Ntfy_keyboard);
                return;
            }
            if (list.empty())
                return;
            kShape* next = list.front();
            if (!sel.empty()) {
                // Continues after the first selected id and wraps to the front of the list. With
                // shapes 3, 5, 8 and a selection of 5 and 8, shape 8 is next; if the first
                // selected id is 8, it is 3. The end test comes before the increment, so an id
                // that is not found also leads to the front.
                auto it = std::find_if(list.begin(), list.end(), [&](kShape* s) { return s->GetId() == sel[0]; });
                if (it != list.end() && ++it != list.end())
                    next = *it;
            }
            // Tab selects without the selection notice a click gives (a lasso's buttons stay
            // hidden); the shape hears of it through its Tab notice.
            m_shapes.DeselectAll(ctx);
            m_shapes.SelectShape(next, ctx);
            next->Ntfy_TabSelected(ctx);
            return;
        }
    }
    const bool form = IsForm(m);
    const std::vector<int32_t> sel = m_shapes.Selection();
    // In a form the arrow and page keys scroll only without Shift, and only if nothing is selected
    // or Ctrl is held. In all other cases keys go to the selected shapes.
    if (!form || (!sel.empty() && !ctrl) || shift) {
        // In a form this is reached only with Shift held as well, since Ctrl alone goes on to the
        // scrolling below.
        if (!sel.empty() && ctrl && e.kind == 0 && (e.key == 0x25 || e.key == 0x27)) {
            DrawingUi().PostCommand(ctx.window, kEventsWmCommand, e.key == 0x25 ? 33148 : 33149, 0);
            return;
        }
        // The ids are a copy and each is looked up again, so a shape removed by an earlier handler
        // is skipped instead of being used through an old pointer.
        for (int32_t id : sel)
            if (kShape* s = FindShape(id))
                PassTo(s, e, m, &kShape::Ntfy_keyboard);
        return;
    }
    if (e.kind == 0) {
        switch (e.key) {
        case 0x21: DrawingUi().PostCommand(ctx.window, kWmVScroll, 2, 0); return;  // SB_PAGEUP
        case 0x22: DrawingUi().PostCommand(ctx.window, kWmVScroll, 3, 0); return;  // SB_PAGEDOWN
        case 0x25: DrawingUi().PostCommand(ctx.window, kWmHScroll, 0, 0); return;  // SB_LINELEFT
        case 0x26: DrawingUi().PostCommand(ctx.window, kWmVScroll, 0, 0); return;  // SB_LINEUP
        case 0x27: DrawingUi().PostCommand(ctx.window, kWmHScroll, 1, 0); return;  // SB_LINERIGHT
        case 0x28: DrawingUi().PostCommand(ctx.window, kWmVScroll, 1, 0); return;  // SB_LINEDOWN
        default: break;
        }
    }
    for (int32_t id : sel)
        if (kShape* s = FindShape(id))
            PassTo(s, e, m, &kShape::Ntfy_keyboard);
}

// ---- command enabling ----

namespace {
bool IsDrawingTool(int32_t id)
{
    // An id missing here is not treated as a tool by Qry_CommandEnabled and is answered by the
    // single selected shape instead, so a new tool needs an entry.
    static constexpr int32_t kIds[] = {33430, 33431, 33432, 33433, 33801, 33803, 33804, 33805, 33806, 33807, 33808,
                                       33811, 33812, 33815, 33816, 33817, 33818, 33820, 33822, 33824, 33828, 33829};
    return std::find(std::begin(kIds), std::end(kIds), id) != std::end(kIds);
}
bool IsListMarker(const kShape& s) { return IsKindOfNamed(s, "kCustomListMarker"); }
} // namespace

bool kLayer::Qry_CommandEnabled(int32_t id, std::wstring* text) const
{
    std::vector<kShape*> sel;
    for (int32_t sid : m_shapes.Selection())
        if (kShape* s = FindShape(sid))
            sel.push_back(s);
    // Stops at the first shape that says yes, and an empty selection gives false.
    auto anyEnables = [&] {
        return std::any_of(sel.begin(), sel.end(), [&](kShape* s) { return s->Qry_CommandEnabled(id, text); });
    };
    const bool fieldMeasurements = m_name == L"Field Measurements";
    if (id == 192 || id == 211 || (id >= 33148 && id <= 33156) || id == 32789 || id == 32790 || id == 32792 ||
        id == 32832)
        return anyEnables();
    switch (id) {
    case 202: case 33351:
        return !sel.empty() && std::none_of(sel.begin(), sel.end(), [](kShape* s) { return IsListMarker(*s); }) &&
               (id == 202 || CanBuildSymbols());
    case 33001: case 33810:
        return true;
    case 33830: case 33831:
        return HasToolMaker(id);
    case 33009: case 33110: case 33112: case 33280: case 33281: case 57634: case 57635:
        // The test for an empty selection is needed because all_of is true for an empty range.
        return !sel.empty() &&
               std::all_of(sel.begin(), sel.end(), [&](kShape* s) { return s->Qry_CommandEnabled(id, text); });
    case 33139:
        return DrawingUi().ClipboardHas(ClipFormat::Dib);
    case 33261: case 33263: case 33264: case 33265: case 33266: case 33267:
        return sel.size() >= 2;
    case 33356:
        return sel.size() == 1 && sel[0]->Qry_CanUngroup();
    case 40809: case 40810:
        // One import hook is enough to enable both commands.
        return m_name != L"Image" && !fieldMeasurements && !m_band && !m_tool &&
               (GetImportHook(40809) != nullptr || GetImportHook(40810) != nullptr);
    case 57637:
        // Shapes on the clipboard are enough on any layer. A bitmap counts only outside Field
        // Measurements, and only if something can make a shape from it.
        return DrawingUi().ClipboardHas(ClipFormat::Shapes) ||
               (!fieldMeasurements && DrawingUi().ClipboardHas(ClipFormat::Dib) && HasDibShapeMaker());
    case 57642:
        return !m_shapes.Shapes().empty();
    default:
        break;
    }
    // On a Circuit layer only 33824 and 33829 stay available. An unfinished band disables the
    // tools, while an active tool does not, so the user can switch from one to another.
    if (IsDrawingTool(id))
        return !m_band && !fieldMeasurements && (m_name != L"Circuit" || id == 33824 || id == 33829) &&
               HasToolMaker(id);
    // Any other command is left to the shape, provided it is the only one selected and not a list
    // marker.
    return sel.size() == 1 && !IsListMarker(*sel[0]) && sel[0]->Qry_CommandEnabled(id, text);
}
