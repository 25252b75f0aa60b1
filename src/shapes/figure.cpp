#include "shapes/figure.h"

#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/style_elements.h"

IMPLEMENT_DYNAMIC(kFigure, CObject)
IMPLEMENT_DYNAMIC(closedFigure, kFigure)
IMPLEMENT_DYNAMIC(outlineFigure, kFigure)

int closedFigure::Ntfy_CreateMouse(event_mouse& e, ksDrawTracker& t)
{
    SDC* dc = e.GetToolContext() ? e.GetToolContext()->dc : nullptr;
    if (e.kind == MouseKind::Move && (e.keyFlags & 0x1)) {
        if (!t.Word) {
            t.First = t.Second = e.lastPoint;
            t.Word = 1;
        } else if (dc) {
            DrawTracking(*dc);  // erases the previous outline
        }
        t.Second = e.point;
        SetFromDrag(t.First, t.Second);
        if (dc)
            DrawTracking(*dc);
        return 0;
    }
    if (e.kind == MouseKind::LeftUp) {
        if (!t.Word)
            return 1;
        if (dc)
            DrawTracking(*dc);
        t.Second = e.point;
        SetFromDrag(t.First, t.Second);
        return 2;
    }
    if (e.kind == MouseKind::RightUp || e.kind == 23)
        return 1;
    return 0;
}

int outlineFigure::Ntfy_CreateMouse(event_mouse& e, ksDrawTracker& t)
{
    if ((e.keyFlags & KeyFlag::Ctrl) && t.Word && (e.kind == MouseKind::Move || e.kind == MouseKind::LeftUp)) {
        e.point = SnapTo15Degrees(e.point, GetStartPoint());
        e.snappedX = e.snappedY = 1;
    }
    if (e.kind == MouseKind::Move) {
        if (!(e.keyFlags & 0x1))
            return 0;
        if (!t.Word) {
            t.First = t.Second = e.lastPoint;
            t.Word = 1;
        }
        t.Second = e.point;
        SetStartPoint(t.First);
        SetEndPoint(t.Second);
        return 0;
    }
    if (e.kind == MouseKind::LeftUp) {
        if (!t.Word)
            return 1;
        t.Second = e.point;
        SetStartPoint(t.First);
        SetEndPoint(t.Second);
        return 2;
    }
    if (e.kind == MouseKind::RightUp || e.kind == 23)
        return 1;
    return 0;
}

void outlineFigure::ConstrainHandleDrag(kHandleDrag& drag, event_mouse& e)
{
    if (drag.kind != 2 && drag.kind != 3)
        return;
    const SPoint ref = drag.kind == 2 ? GetEndPoint() : GetStartPoint();
    if (e.keyFlags & KeyFlag::Ctrl) {
        e.point = SnapTo15Degrees(e.point, ref);
        e.snappedX = e.snappedY = 1;
    } else {
        e.SnapToPoint(ref);
    }
}

void olLn::AddHandles(SDC& view, FigureHandles& handles) const
{
    for (const SPoint& p : {PtStart, PtStop})
        handles.push_back(std::make_unique<CRectHandlePoint>(p, p, 0, kCursorCross, 0, 0, view, -1));
}
