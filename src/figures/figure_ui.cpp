/*
 * Lets the figure shapes reach the user interface and other shape families through parts that can
 * be swapped at run time. The Set functions store a UI pointer or callables in file-wide slots,
 * and the getters read them back on each call. Without an installed UI the built-in one answers,
 * whereas an empty maker or crosswalk callable must be tested before it is called. The remaining
 * helpers work on the tool context of a drag.
 */
#include "figures/figure_ui.h"

#include <cmath>

#include "core/settings_mgr.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"

namespace {

kFigureUi g_default;
kFigureUi* g_ui = nullptr;

WrapNeighbourMakers::ImageMaker& ImageSlot()
{
    static WrapNeighbourMakers::ImageMaker m;
    return m;
}

WrapNeighbourMakers::StructureMaker& StructureSlot()
{
    static WrapNeighbourMakers::StructureMaker m;
    return m;
}

} // namespace

void kFigureUi::ShowContextMenu(kToolContext& context, int menuId, const std::vector<kMenuItem>& extra,
                                const SPoint& point)
{
    (void)extra;
    context.contextMenu = uintptr_t(menuId);
    context.menuX = point.x;
    context.menuY = point.y;
}

namespace {
std::function<bool()>& SymbolEditSwitch()
{
    static std::function<bool()> isOn;
    return isOn;
}
} // namespace

void SetSymbolEditSwitch(std::function<bool()> isOn)
{
    SymbolEditSwitch() = std::move(isOn);
}

bool kFigureUi::IsSymbolEditMode() const
{
    // An installed switch decides alone, even when it answers false; the settings are read only
    // while the slot is empty.
    if (const auto& isOn = SymbolEditSwitch())
        return isOn();
    CSettingsMgr* store = DgmScale::Environment().userSettings;
    return store && store->GetProfileIntW(L"User", L"SymbEdit", 0) == 1;
}

void kFigureUi::ProposeCursor(kToolContext& context, uintptr_t cursor, int priority)
{
    // The comparison is strict, so of two proposals with equal priority the earlier one stays.
    if (context.cursorPriority < priority) {
        context.cursor = cursor;
        context.cursorPriority = priority;
    }
}

// Hands back the previous pointer, which may be null, so that a caller can restore it later.
// Ownership stays with the caller; null brings back g_default.
kFigureUi* SetFigureUi(kFigureUi* ui)
{
    kFigureUi* old = g_ui;
    g_ui = ui;
    return old;
}

kFigureUi& FigureUi()
{
    return g_ui ? *g_ui : g_default;
}

void WrapNeighbourMakers::SetImage(ImageMaker maker)
{
    ImageSlot() = std::move(maker);
}

void WrapNeighbourMakers::SetStructure(StructureMaker maker)
{
    StructureSlot() = std::move(maker);
}

const WrapNeighbourMakers::ImageMaker& WrapNeighbourMakers::Image()
{
    return ImageSlot();
}

const WrapNeighbourMakers::StructureMaker& WrapNeighbourMakers::Structure()
{
    return StructureSlot();
}

int InvalidateShapeRect(kToolContext& context, const WorldRect& r)
{
    if (!context.window || !context.dc)
        return 0;
    const SDC& dc = *context.dc;
    int l = dc.WorldToDeviceX(r.left), rr = dc.WorldToDeviceX(r.right);
    int t = dc.WorldToDeviceY(r.top), b = dc.WorldToDeviceY(r.bottom);
    // The mapping may reverse an axis, so the edges are put in order before growing: device x 200
    // and 100 become 72 to 228.
    if (l > rr)
        std::swap(l, rr);
    if (t > b)
        std::swap(t, b);
    context.window->InvalidateDeviceRect(RECT{l - 28, t - 28, rr + 28, b + 28}, true);
    return 1;
}

double GetPickTolerance(const kToolContext& context)
{
    // Without a device context one world unit counts as a pixel. At 2 units per pixel the result
    // is 6, or 24 on a touch screen.
    const double wpp = context.dc ? context.dc->GetWorldPerPixel() : 1.0;
    const double t = 3.0 * wpp;
    return IsTouchScreen() ? t * 4.0 : t;
}

void SetSnapMarker(kToolContext& context, std::unique_ptr<kShape>& slot, const SPoint& p)
{
    const double wpp = context.dc ? context.dc->GetWorldPerPixel() : 1.0;
    auto marker = std::make_unique<kCfWrap>(new cfCirc(p, int32_t(std::ceil(15.0 * wpp))));
    marker->GetStyle().SetLineWeight(0);
    marker->GetStyle().SetLineColorRGB(0xFFFF00, 0);
    // A marker already in the slot keeps its old position and the new one is destroyed, so the
    // slot must be emptied before the marker can move.
    if (!slot)
        slot = std::move(marker);
}

CrosswalkOps& CrosswalkOps::Get()
{
    static CrosswalkOps ops;
    return ops;
}
