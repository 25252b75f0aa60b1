// Rendering, invalidation, box-axis and bookkeeping defaults of the shape base.
#include <algorithm>

#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/figure.h"
#include "shapes/shape.h"
#include "shapes/shape_property_table.h"

bool kShape::Qry_IsRendered(SDC& dc) const
{
    // Form entry is decided first and returns at once, so the interactive and drag tests below do
    // not apply to it.
    if (dc.m_formEntry != 0)
        return GetProperty(ShapeProp::CollapsedBy).empty() && !(FlagWord & ShapeFlag::HideInFrmEditor);
    // Output that is not interactive ignores the hide flag and the drag state.
    if (dc.m_interactive == 0)
        return true;
    return !Qry_IsBeingDragged() && !(FlagWord & ShapeFlag::HideInDgmEditor);
}

bool kShape::Qry_IsRenderedIn(SDC& dc, const WorldRect& r) const
{
    if (!Qry_IsRendered(dc))
        return false;
    const WorldRect e = GetExtent(dc, false);
    // A shape with an empty extent counts as meeting the rectangle; testing for overlap alone
    // could drop it from drawing.
    return e.IsEmpty() || RectsMeet(e, r);
}

void kShape::Invalidate(kToolContext& context)
{
    if (!context.dc || !context.window)
        return;
    SDC& dc = *context.dc;
    const WorldRect e = GetExtent(dc, false);
    const int x0 = dc.WorldToDeviceX(e.left), x1 = dc.WorldToDeviceX(e.right);
    const int y0 = dc.WorldToDeviceY(e.top), y1 = dc.WorldToDeviceY(e.bottom);
    // Adds in 64 bits and clamps, so a coordinate near the integer limit cannot wrap round to the
    // other side.
    auto grow = [](int v, int d) { return int(std::clamp<int64_t>(int64_t(v) + d, INT32_MIN, INT32_MAX)); };
    // The device axes may run against the world axes, so the corners are sorted before the margin
    // is added: device x 100 and 40 give 12 to 128.
    RECT r{grow(std::min(x0, x1), -28), grow(std::min(y0, y1), -28), grow(std::max(x0, x1), 28),
           grow(std::max(y0, y1), 28)};
    context.window->InvalidateDeviceRect(r, true);
}

void kShape::InvalidateAt(const kShapePath&, kToolContext& context)
{
    Invalidate(context);
}

bool kShape::GetBoxAxes(olLn& middle, olLn& top, olLn& bottom) const
{
    kRect box;
    if (!GetOrientedBox(box))
        return false;
    box.UpdateCorners();
    const SPoint* c = box.corners.pt;  // top-left, bottom-left, bottom-right, top-right
    // The sum is formed in 64 bits because two large coordinates can exceed 32 bits before they
    // are halved.
    auto mid = [](const SPoint& a, const SPoint& b) {
        return SPoint(int32_t((int64_t(a.x) + b.x) / 2), int32_t((int64_t(a.y) + b.y) / 2));
    };
    // Runs from the middle of the left edge to the middle of the right edge, so it turns with the
    // box.
    middle = olLn(mid(c[0], c[1]), mid(c[2], c[3]));
    top = olLn(c[0], c[3]);
    bottom = olLn(c[1], c[2]);
    return true;
}

void kShape::RemoveCompanionShape(kToolContext& context)
{
    if (m_companionId == 0 || !context.drawing)
        return;
    std::vector<uint32_t> path;
    context.drawing->GetSelectionPath(path);
    // A companion that is part of the current selection is kept.
    if (std::find(path.begin(), path.end(), uint32_t(m_companionId)) != path.end())
        return;
    const std::wstring layer = context.drawing->GetActiveLayerName();
    // The layer hands the shape back; nothing keeps it.
    context.drawing->RemoveShapeFromLayer(layer, m_companionId);
}

void kShape::FireScriptEvent(int32_t eventId, const kParentResources& record)
{
    auto it = m_scriptEvents.find(eventId);
    // Tested before EnsureScriptReady, so events without an entry do not ask for the script to be
    // made ready.
    if (it == m_scriptEvents.end() || !record.document)
        return;
    if (!record.document->EnsureScriptReady())
        return;
    // The event gets its own shared record rather than a reference to the caller's.
    auto copy = std::make_shared<kParentResources>(record.document, record.workbook, record.drawing, record.parent,
                                                   record.window);
    record.document->FireItemEvent(eventId, copy, *this, it->second);
}
