/*
 * Turns tool commands into the shapes that carry them out and passes mouse events on to those
 * shapes. Other code registers makers, installers and the gesture, import, crop and bitmap hooks
 * here; they are kept in function-local statics and shared by all layers. MakeToolShape gets the
 * shape for a command from a registered maker or the built-in lasso zoom, and ShapeCreateMouse
 * then sends events to the shape itself or to the gesture hooks. The rubber band is the basic
 * gesture: it draws itself with an XOR pen and tells by its result whether it goes on, was
 * completed or ended early.
 */
#include "drawing/layer_tools.h"

#include <algorithm>
#include <map>
#include <vector>

#include "core/res_string.h"
#include "drawing/layer.h"
#include "shapes/drawing_context.h"
#include "shapes/handles.h"
#include "shapes/style.h"
#include "shapes/style_selector.h"

// A null shape gives null, so an empty tool pointer needs no check before the call.
kToolGesture* AsToolGesture(kShape* shape) { return dynamic_cast<kToolGesture*>(shape); }

namespace {
// Type-name ids of the kinds the repeat test compares with.
constexpr kToolRow kRows[] = {
    {33137, 0, 0, true, 33137, true},     // symbol paint
    {33430, 0, 0, true, 33430, false},    // streets restart when chosen again
    {33431, 0, 0, true, 33431, false},
    {33432, 0, 0, true, 33432, false},
    {33433, 0, 0, true, 33433, false},
    {33801, 5016, 0, true, 33801, false}, // arc
    {33803, 0, 33803, true, 33803, false},// callout
    {33804, 5035, 0, true, 33804, false}, // circle
    {33805, 0, 0, true, 33805, true},     // command button
    {33806, 5036, 0, true, 33806, false}, // crosswalk
    {33807, 0, 33807, true, 33807, false},// dimension line
    {33808, 5128, 0, true, 33808, false}, // ellipse
    {33810, 5217, 0, false, 33810, false},// lasso zoom
    {33811, 5385, 0, true, 33811, false}, // line
    {33812, 5398, 0, true, 33812, false}, // measuring tape
    {33815, 5420, 0, true, 33815, false}, // parking stalls
    {33816, 5423, 0, true, 33816, false}, // connected lines
    {33817, 5428, 0, true, 33817, false}, // closed shape
    {33818, 5466, 0, true, 33818, false}, // rectangle
    {33820, 5566, 0, true, 33820, false}, // square
    {33822, 5171, 0, true, 33822, false}, // stripe
    {33824, 5611, 0, true, 33824, false}, // text box
    {33828, 5423, 0, true, 33816, false}, // highlighter records the connected-lines name
    {33829, 5025, 0, true, 33829, false}, // walls
    {33830, 0, 0, true, 33830, false},    // crop
    {33831, 5221, 0, false, 33831, false},// lasso area
    {33832, 0, 0, true, 33832, false},    // blast crater
    {33833, 0, 33833, true, 33833, false},// star
    {40002, 5026, 0, true, 33817, false}, // area records "Closed Shape"
};

std::map<int32_t, ToolMaker>& ToolMakers()
{
    static std::map<int32_t, ToolMaker> makers;
    return makers;
}

// The lasso-zoom tool where the figure tools are not linked (they install a box of
// their own): a band whose completed gesture the layer turns into a zoom.
class kLassoZoomTool : public kRubberBand {
public:
    kLassoZoomTool() : kRubberBand(SPoint(0, 0), SPoint(0, 0)) { SetTransientFlags(ToolMark::LassoZoom); }
    int GetTypeNameId() const override { return 5217; }
    int GetPromptText(std::wstring& out) const override
    {
        out = LoadResString(5218);
        return out.empty() ? 0 : 1;
    }
    int Ntfy_CreateMouse(event_mouse& e, kCmdMachine* m) override
    {
        if (e.kind == MouseKind::LeftDown) {
            Span(e.point, e.point);
            m_pressed = true;
            return 0;
        }
        // Before the press the band still sits at (0, 0), so moves are swallowed instead of
        // drawing it from there; kind 23 ends the tool at once.
        if (!m_pressed)
            return e.kind == 23 ? 1 : 0;
        return kRubberBand::Ntfy_CreateMouse(e, m);
    }

private:
    bool m_pressed = false;
};
} // namespace

const kToolRow* FindToolRow(int32_t command)
{
    for (const kToolRow& r : kRows)
        if (r.command == command)
            return &r;
    return nullptr;
}

void SetToolMaker(int32_t command, ToolMaker maker)
{
    // An empty maker removes the entry, so the map holds only makers that can be called.
    if (maker)
        ToolMakers()[command] = std::move(maker);
    else
        ToolMakers().erase(command);
}

// 33810 counts even without an entry, because MakeToolShape has a built-in tool for it.
bool HasToolMaker(int32_t command) { return command == 33810 || ToolMakers().count(command) != 0; }

kShape* MakeToolShape(int32_t command, kLayer& layer, event_cmd& event, kCmdMachine& machine)
{
    // A registered maker goes first and so replaces the built-in lasso zoom.
    auto it = ToolMakers().find(command);
    if (it != ToolMakers().end())
        return it->second(command, layer, event, machine);
    if (command == 33810)
        return new kLassoZoomTool();
    return nullptr;
}

// Only the makers go; the installer list stays, and InstallToolMakers can fill the map again from
// it.
void ClearToolMakers() { ToolMakers().clear(); }

namespace {
std::vector<ToolMakerInstaller>& Installers()
{
    static std::vector<ToolMakerInstaller> list;
    return list;
}

std::vector<std::pair<int, kShapeGestureHooks>>& GestureHooks()
{
    static std::vector<std::pair<int, kShapeGestureHooks>> hooks;
    return hooks;
}
} // namespace

void AddToolMakerInstaller(ToolMakerInstaller installer)
{
    if (!installer)
        return;
    // The installer runs at once and again on each InstallToolMakers call, so it must bear being
    // repeated.
    Installers().push_back(installer);
    installer();
}

void InstallToolMakers()
{
    // An installer must not add another one: the push_back could move the list during this walk.
    for (ToolMakerInstaller f : Installers())
        f();
}

int AddShapeGestureHooks(kShapeGestureHooks hooks)
{
    static int next = 0;
    // Keys count up from 1 and are not reused after a removal, so an old key cannot remove a newer
    // hook.
    GestureHooks().emplace_back(++next, std::move(hooks));
    return next;
}

void RemoveShapeGestureHooks(int key)
{
    auto& list = GestureHooks();
    list.erase(std::remove_if(list.begin(), list.end(), [key](const auto& h) { return h.first == key; }), list.end());
}

int ShapeCreateMouse(kShape& shape, event_mouse& e, kCmdMachine& m)
{
    if (kToolGesture* g = AsToolGesture(&shape))
        return g->Ntfy_CreateMouse(e, &m);
    for (auto& [key, h] : GestureHooks()) {
        if (!h.createMouse)
            continue;
        // A negative result means not handled, and the next hook is asked. Results from 0 to 2 go
        // back unchanged and a larger one becomes 1: -1 moves on, 2 stays 2, 5 turns into 1.
        const int r = h.createMouse(shape, e, m);
        if (r >= 0)
            return r > 2 ? 1 : r;
    }
    return 1;
}

bool ShapeHandleDragStart(kShape& shape, const SPoint& press, kToolContext& context)
{
    if (!context.dc)
        return false;
    if (shape.Qry_HandleHit(press, *context.dc)) {
        shape.Ntfy_HandleDragStart(context);
        return true;
    }
    for (auto& [key, h] : GestureHooks())
        if (h.handleDragStart && h.handleDragStart(shape, press, *context.dc)) {
            shape.Ntfy_HandleDragStart(context);
            return true;
        }
    return false;
}

namespace {
std::map<int32_t, ImportHook>& Imports()
{
    static std::map<int32_t, ImportHook> hooks;
    return hooks;
}
} // namespace

namespace {
CropHook& Crop()
{
    static CropHook hook;
    return hook;
}
} // namespace

void SetCropHook(CropHook hook) { Crop() = std::move(hook); }
const CropHook& GetCropHook() { return Crop(); }

void SetImportHook(int32_t command, ImportHook hook)
{
    if (hook)
        Imports()[command] = std::move(hook);
    else
        Imports().erase(command);
}

const ImportHook* GetImportHook(int32_t command)
{
    auto it = Imports().find(command);
    // The pointer leads into the map: it stays valid when other commands are added, but not once
    // this one is erased.
    return it == Imports().end() ? nullptr : &it->second;
}

namespace {
kBitmapShapeHooks& BitmapHooks()
{
    static kBitmapShapeHooks hooks;
    return hooks;
}
} // namespace

void SetBitmapShapeHooks(kBitmapShapeHooks hooks) { BitmapHooks() = std::move(hooks); }

const kBitmapShapeHooks& BitmapShapeHooks() { return BitmapHooks(); }

bool HasDibShapeMaker() { return static_cast<bool>(BitmapHooks().fromDib); }

kShape* MakeDibShape(const std::vector<uint8_t>& packedDib)
{
    return BitmapHooks().fromDib ? BitmapHooks().fromDib(packedDib) : nullptr;
}

void kRubberBand::Span(const SPoint& a, const SPoint& b)
{
    // Takes any two opposite corners. Points (5, 1) and (2, 8) give left 2, top 8, right 5, bottom
    // 1, as y runs upward.
    m_rect = WorldRect{std::min(a.x, b.x), std::max(a.y, b.y), std::max(a.x, b.x), std::min(a.y, b.y)};
}

int kRubberBand::Ntfy_CreateMouse(event_mouse& e, kCmdMachine*)
{
    kToolContext* ctx = e.GetToolContext();
    SDC* dc = ctx ? ctx->dc : nullptr;
    kViewWindow* window = ctx ? ctx->window : nullptr;
    // The band is drawn inverted: drawing it again where it stands erases it.
    auto erase = [&] {
        if (m_shown && dc)
            DrawToolFeedback(*dc);
        m_shown = false;
    };
    switch (e.kind) {
    case MouseKind::Move:
        // Erasing must come before Span: the XOR pen removes the band only while m_rect still
        // holds the rectangle that was drawn.
        erase();
        Span(e.point, e.lastPoint);
        if (dc) {
            DrawToolFeedback(*dc);
            m_shown = true;
        }
        if (!m_captured && window && (e.keyFlags & 0x1)) {
            // Captured once per gesture, so that a release outside the window still arrives here;
            // the capture is given back at the end.
            window->CaptureMouse();
            m_captured = true;
        }
        return 0;
    case MouseKind::LeftUp:
        erase();
        Span(e.point, e.lastPoint);
        break;
    case 23:
        erase();
        break;
    default:
        return 0;
    }
    if (m_captured && window)
        window->ReleaseMouse();
    m_captured = false;
    // Only the release of the button completes the gesture with 2; kind 23 gives 1, and the 0
    // returned above means it goes on.
    return e.kind == MouseKind::LeftUp ? 2 : 1;
}

void kRubberBand::DrawToolFeedback(SDC& dc)
{
    kStyle xorStyle;
    xorStyle.SetLineColorRGB(0xFFFFFF, 0);
    xorStyle.SetLinePattern(0);
    xorStyle.ClearFill();
    // Modes go with the style: the selector applies what it is made with.
    xorStyle.SetRop2(R2_XORPEN);
    xorStyle.SetBkMode(TRANSPARENT);
    kStyleSelector sel(dc, xorStyle);
    const SPoint pts[5] = {{m_rect.left, m_rect.top},
                           {m_rect.right, m_rect.top},
                           {m_rect.right, m_rect.bottom},
                           {m_rect.left, m_rect.bottom},
                           {m_rect.left, m_rect.top}};
    dc.Polyline(pts, 5);
}

int32_t PickTolerance(const kToolContext* context)
{
    const double wpp = context && context->dc ? context->dc->GetWorldPerPixel() : 1.0;
    // Three pixels in world units, cut to a whole number before the touch factor: 2.5 units per
    // pixel give 7, or 28 on a touch screen. At 0.2 the result is 0, and the lower limit raises it
    // to 1.
    int32_t t = int32_t(wpp * 3);
    if (IsTouchScreen())
        t *= 4;
    return std::max(t, 1);
}
