/*
 * Makes the seed shapes of the figure tools and links layer gestures to them. InstallMakers maps
 * each command id to a maker, which returns a new heap shape, empty or of token size, with its
 * defaults already set. The creation gesture then passes through CreateMouse, which treats
 * polygons apart from other figures, while HandleDragStart begins the resizing of an existing
 * shape. Three bitmap hooks build, refill and copy picture shapes. All this is registered during
 * static initialisation, whereas InstallFigureTools repeats the makers alone.
 */
#include "drawing/tools/figure_tools.h"

#include <algorithm>
#include <memory>

#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/layer_tools.h"
#include "drawing/tools/polygon_tool.h"
#include "figures/bitmap_shape.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/crosswalk.h"
#include "figures/lasso.h"
#include "figures/poly.h"
#include "figures/text_box.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/shape_property_table.h"
#include "shapes/style.h"

namespace {

// The drawing scale that turns setting lengths into world units.
DgmScale ScaleOf(event_cmd& e, kCmdMachine& m)
{
    // The device context's scale wins over the owning drawing's, and a default scale is the last
    // resort. The context pointer itself may be null, so it is tested before its dc.
    if (kToolContext* ctx = e.GetToolContext(); ctx && ctx->dc)
        return ctx->dc->GetScale();
    if (auto* d = dynamic_cast<kDrawing*>(m.GetOwner()))
        return d->GetScale();
    return DgmScale();
}

// Clamps before narrowing: 70000 becomes 65535 instead of wrapping to 4464, and a negative length
// becomes 0.
uint16_t Weight(int32_t lu) { return uint16_t(std::clamp<int32_t>(lu, 0, 0xFFFF)); }

kShape* Crosswalk(event_cmd& e, kCmdMachine& m)
{
    const DgmScale scale = ScaleOf(e, m);
    // The street width becomes part of the figure's geometry, while the line width goes into the
    // style.
    const int32_t width = scale.ReadLengthSetting(L"StreetDefaults", L"CrossWalkWidth", L"5 ft", 600);
    const int32_t line = scale.ReadLengthSetting(L"StreetDefaults", L"CrossWalkLineWidth", L"8 in", 80);
    auto* shape = new kCfWrap(new cfCrossWalk(olLn(SPoint(0, 0), SPoint(10, 0)), width));
    shape->GetStyle().SetLineWeight(Weight(line));
    shape->Exec_FlagSet(CfWrapFlag::kGroup, CfWrapFlag::SnapToStreetBdr, true);
    return shape;
}

kShape* Crop(event_cmd& e)
{
    auto* shape = new kCfWrap(new cfRectCrop(WorldRect{0, 0, 0, 0}));
    shape->SetTransientFlags(ToolMark::Crop);
    // The command's third text travels on the shape, because the command event is gone by the time
    // the box has been drawn.
    shape->SetProperty(11001, e.text3);
    return shape;
}

kShape* LassoArea(kLayer&, event_cmd& e, kCmdMachine& m)
{
    auto* shape = new kLasso(new cfRect(WorldRect{0, 0, 0, 0}));
    kStyle& style = shape->GetStyle();
    style.SetLinePattern(1);
    // Colours are in COLORREF order, blue in the high byte, so 0xFF0000 is blue.
    style.SetLineColorRGB(0xFF0000, 0);
    style.ClearFill();
    shape->Exec_FlagSet(1, ShapeFlag::SuppressPrint, true);
    // The pick tolerance is both the weight for scene types outside 1 to 5 and the last argument
    // of each setting read below. An owner that is not a drawing counts as type 0 and so keeps it.
    int32_t weight = PickTolerance(e.GetToolContext());
    const kDrawing* d = dynamic_cast<kDrawing*>(m.GetOwner());
    const DgmScale scale = ScaleOf(e, m);
    switch (d ? d->GetSceneType() : 0) {
    case 1: weight = scale.ReadLengthSetting(L"Print", L"LineWidth_Form", L".1 in", weight); break;
    case 2: weight = scale.ReadLengthSetting(L"Print", L"LineWidth_Person", L".5 in", weight); break;
    case 3: weight = scale.ReadLengthSetting(L"Print", L"LineWidth_Form", L"2 in", weight); break;
    case 4: weight = scale.ReadLengthSetting(L"Print", L"LineWidth_Form", L".1 in", weight); break;
    case 5: weight = scale.ReadLengthSetting(L"Print", L"LineWidth_Vehicle", L".5 in", weight); break;
    default: break;
    }
    style.SetLineWeight(Weight(weight));
    return shape;
}

void InstallMakers()
{
    // The lambdas given to this adapter capture nothing and so convert to function pointers; the
    // stored maker copies the pointer and refers to no local of this function.
    auto plain = [](int32_t command, kShape* (*make)()) {
        SetToolMaker(command, [make](int32_t, kLayer&, event_cmd&, kCmdMachine&) { return make(); });
    };
    plain(33804, [] () -> kShape* { return new kCfWrap(new cfCirc(SPoint(0, 0), 5)); });
    plain(33805, [] () -> kShape* { return new kCmdBtn(WorldRect{0, 0, 0, 0}); });
    plain(33808, [] () -> kShape* { return new kCfWrap(new cfEllip(SPoint(0, 0), 5, 5, 0.0)); });
    plain(33818, [] () -> kShape* { return new kCfWrap(new cfRect(WorldRect{0, 0, 0, 0})); });
    plain(33820, [] () -> kShape* { return new kCfWrap(new cfSq(SPoint(0, 0), 5, 0.0)); });
    plain(33824, [] () -> kShape* { return new kCfTxt(WorldRect{0, 0, 0, 0}); });
    plain(33817, [] () -> kShape* { return new kCfWrap(new cfPolyg()); });
    SetToolMaker(40002, [](int32_t, kLayer&, event_cmd&, kCmdMachine&) -> kShape* {
        auto* area = new kRSect(new cfPolyg());
        area->GetStyle().SetFillColorRGB(0xF0CAA6, 106, 0);
        area->GetStyle().SetFillBackColorRGB(COLORREF(-1), 0);
        return area;
    });
    SetToolMaker(33810, [](int32_t, kLayer&, event_cmd&, kCmdMachine&) -> kShape* {
        auto* shape = new kCfWrap(new cfRectLasso(WorldRect{0, 0, 0, 0}));
        shape->SetTransientFlags(ToolMark::LassoZoom);
        return shape;
    });
    SetToolMaker(33830, [](int32_t, kLayer&, event_cmd& e, kCmdMachine&) { return Crop(e); });
    SetToolMaker(33806, [](int32_t, kLayer&, event_cmd& e, kCmdMachine& m) { return Crosswalk(e, m); });
    SetToolMaker(33831, [](int32_t, kLayer& l, event_cmd& e, kCmdMachine& m) { return LassoArea(l, e, m); });
}

int CreateMouse(kShape& shape, event_mouse& e, kCmdMachine& m)
{
    kCfWrap* wrap = shape.Qry_AsFigureWrap();
    if (!wrap)
        return -1;
    if (dynamic_cast<cfPolyg*>(wrap->GetBaseFigure())) {
        // Polygons grow corner by corner over several clicks, so they have their own handler; the
        // cursor is proposed only when that handler answers 0.
        const int answer = PolygonCreateMouse(*wrap, e, m);
        if (answer == 0)
            wrap->ProposeCreateCursor(e);
        return answer;
    }
    // A right click or Escape abandons the gesture.
    const int answer = wrap->Qry_CreateCursor(e, m);
    // Answer 3 is reported as 1 and other answers pass unchanged; the polygon branch has no such
    // mapping.
    return answer == 3 ? 1 : answer;
}

bool HandleDragStart(kShape& shape, const SPoint& press, SDC& dc)
{
    kCfWrap* wrap = shape.Qry_AsFigureWrap();
    return wrap && wrap->BeginHandleDrag(press, dc);
}

// The lambda runs once, when this constant is initialised; its value carries no information.
const bool kInstalled = [] {
    AddToolMakerInstaller(InstallMakers);
    AddShapeGestureHooks({CreateMouse, HandleDragStart});
    kBitmapShapeHooks bitmaps;
    bitmaps.fromDib = [](const std::vector<uint8_t>& dib) -> kShape* {
        // The unique_ptr frees the shape when the bytes are rejected; on success release hands
        // ownership to the caller.
        auto shape = std::make_unique<kBM>(std::span<const uint8_t>());
        return shape->SetFromPackedDib(dib) ? shape.release() : nullptr;
    };
    bitmaps.replaceDib = [](kShape& shape, const std::vector<uint8_t>& dib) {
        // A shape of another class gives a null cast and thus false, leaving it unchanged.
        auto* bm = dynamic_cast<kBM*>(&shape);
        return bm && bm->SetFromPackedDib(dib);
    };
    bitmaps.copyToClipboard = [](const kShape& shape, const DgmScale& scale) {
        auto* bm = dynamic_cast<const kBM*>(&shape);
        return bm && bm->CopyToClipboard(scale);
    };
    SetBitmapShapeHooks(std::move(bitmaps));
    return true;
}();

} // namespace

void InstallFigureTools()
{
    (void)kInstalled;
    InstallMakers();
}
