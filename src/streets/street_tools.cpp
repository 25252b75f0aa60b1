// What the program reaches of the street family: the street tools, the surface words,
// the street steps of a dropped shape and the crosswalk's street direction.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/text_util.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/layer_tools.h"
#include "figures/cf_wrap.h"
#include "figures/crosswalk.h"
#include "figures/figure_ui.h"
#include "figures/stripe_pattern.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/shape_property_table.h"
#include "streets/curb_return.h"
#include "streets/street.h"
#include "streets/street_layer.h"

namespace {

constexpr double kStreetToolPi = 3.14159265358979323846;

// The tool window's scale wins over the drawing's. With neither at hand a default-built scale
// comes back, so the caller has one in every case.
DgmScale StreetToolScale(event_cmd& e, kCmdMachine& m)
{
    if (kToolContext* ctx = e.GetToolContext(); ctx && ctx->dc)
        return ctx->dc->GetScale();
    if (auto* d = dynamic_cast<kDrawing*>(m.GetOwner()))
        return d->GetScale();
    return DgmScale();
}

kShape* NewStreetTool(event_cmd& e, kCmdMachine& m)
{
    const DgmScale scale = StreetToolScale(e, m);
    const int lanes = StreetDefaultsInt(L"NumberOfTravelLanes", 2);
    // The text default and the fallback number agree at 120 units a foot: 10 ft is 1200 here, 4 ft
    // is 480 below.
    const int32_t lane = scale.ReadLengthSetting(L"StreetDefaults", L"TravelLaneWidth", L"10 ft", 1200);
    const int shoulders = StreetDefaultsInt(L"UseShoulders", 1);
    const int32_t shoulder = scale.ReadLengthSetting(L"StreetDefaults", L"ShoulderWidth", L"4 ft", 480);
    // Lane count, lane width, shoulder width and shoulder flag are all plain integers, so swapped
    // arguments would still compile.
    return new kStrt(SPoint(0, 0), SPoint(5, 0), &scale, lanes, lane, shoulder, shoulders);
}

void InstallStreetTools()
{
    // The maker ignores the id and the layer, so all four commands make the same street.
    for (int32_t id : {33430, 33431, 33432, 33433})
        SetToolMaker(id, [](int32_t, kLayer&, event_cmd& e, kCmdMachine& m) { return NewStreetTool(e, m); });
}

// "paved", "gravel" and "dirt" on any layer: its streets take the surface, its curb
// returns go, and a street layer recalculates.
bool StreetSurfaceWord(const std::wstring& word, kLayer& layer, kToolContext& context)
{
    // The match is exact and case-sensitive. Code 0 stands for any other word, which leaves before
    // the layer is touched.
    const int32_t code = word == L"paved" ? 10 : word == L"gravel" ? 20 : word == L"dirt" ? 30 : 0;
    if (!code)
        return false;
    // The drawing's own scale; the window's only when no drawing comes with the event.
    DgmScale scale;
    if (const auto* drawing = dynamic_cast<const kDrawing*>(context.drawing))
        scale = drawing->GetScale();
    else if (context.dc)
        scale = context.dc->GetScale();
    // Shapes are gathered first and changed afterwards, because removing a curb return inside the
    // loop would alter the list being walked.
    std::vector<kStrt*> streets;
    std::vector<kCrbRet*> curbs;
    for (kShape* s : layer.GetShapes().Shapes()) {
        if (auto* st = dynamic_cast<kStrt*>(s))
            streets.push_back(st);
        else if (auto* c = dynamic_cast<kCrbRet*>(s))
            curbs.push_back(c);
    }
    for (kStrt* s : streets)
        s->SetStreetSurface(code, &scale);
    // The id is read before the shape is freed; the pointers in curbs dangle after this loop.
    for (kCrbRet* c : curbs)
        delete layer.GetShapes().RemoveById(c->GetId());
    layer.Invalidate(context);
    layer.RecalcStreets(&scale, StreetOptions{{L"legacyIsect", L"true"}});
    // Every recognised word gets here, so the document is marked even if the layer held no street.
    if (context.document)
        context.document->MarkModified();
    return true;
}

// Null covers three cases alike: the owner is no drawing, it has no "Streets" layer, or that layer
// is not a street layer.
kStrtLayer* StreetsLayerOf(kCmdMachine& m)
{
    auto* d = dynamic_cast<kDrawing*>(m.GetOwner());
    return d ? dynamic_cast<kStrtLayer*>(d->FindLayer(L"Streets")) : nullptr;
}

// The width a crosswalk across the street keeps in from its borders: its bands less the
// line weight in force.
int32_t CrosswalkSpanOf(kStrt& street, kStrtLayer& streets, kDrawing* drawing)
{
    // Summed in 64 bits so that many wide bands cannot overflow before the clamp below.
    int64_t bands = 0;
    for (kSCRgn* r : street.components.OfKind<kSCRgn>())
        bands += r->width;
    // A weight of 0 means "not set here" and passes the question on from street to layer to
    // drawing: 0, 0 and 15 give 15.
    int32_t weight = street.GetStyle().LineWeightLu;
    if (!weight)
        weight = streets.GetStyle().LineWeightLu;
    if (!weight && drawing)
        weight = drawing->GetStyle().LineWeightLu;
    // Bands of 1200 and 1200 with a weight of 20 give 2380. The clamp only guards the integer
    // range, not zero: no bands and a weight of 20 give -20.
    return int32_t(std::clamp<int64_t>(bands - weight, INT32_MIN, INT32_MAX));
}

// Expects the street's id as the second path entry. SnapPoint works on the caller's point and
// direction directly, while span is written only when the snap succeeds.
bool SnapDraggedToStreet(kDrawing& drawing, const std::vector<uint32_t>& path, SPoint& point, double& direction,
                         int32_t& span)
{
    auto* streets = dynamic_cast<kStrtLayer*>(drawing.FindLayer(L"Streets"));
    auto* street = streets && path.size() >= 2 ? dynamic_cast<kStrt*>(streets->FindShape(int32_t(path[1]))) : nullptr;
    if (!street)
        return false;
    if (!street->SnapPoint(point, direction))
        return false;
    span = CrosswalkSpanOf(*street, *streets, &drawing);
    return true;
}

// The street steps of a dropped shape: a shape that aligns to streets turns along the
// street under the drop point, a crosswalk also moves onto it and fits between its
// borders.
bool StreetDropSteps(std::unique_ptr<kShape>& shape, event_OLEDrag& e, kLayer&, kCmdMachine& m)
{
    // Dragged over: the path names the street the shape would align to.
    const kShape* dragged = e.kind == 1 ? e.source : shape.get();
    // Bit 0x4 marks a shape that aligns to streets; without it the event's path stays as it was.
    if (!dragged || !(dragged->FlagWord & 0x4))
        return false;
    kStrtLayer* streets = StreetsLayerOf(m);
    std::vector<uint32_t> path;
    if (!streets || !streets->FindStreetAt(e.point, path))
        return false;
    e.path = path;
    // Dragging over ends here with only the path filled in. The steps below use shape, which was
    // not checked for kind 1.
    if (e.kind == 1)
        return false;
    auto* street = dynamic_cast<kStrt*>(streets->FindShape(int32_t(path[1])));
    if (!street)
        return false;
    SPoint foot = e.point;
    double direction = 0;
    if (!street->SnapPoint(foot, direction))
        direction = 0;
    double degrees = direction * 180.0 / kStreetToolPi;
    // Property 26 holds extra degrees as text: a street at 30 with "15" gives 45. Text that is no
    // number makes stod throw, and the street's own angle stands.
    const std::wstring extra = shape->GetProperty(26);
    if (!extra.empty()) {
        try {
            degrees += std::stod(extra);
        } catch (...) {
        }
    }
    auto* wrap = dynamic_cast<kCfWrap*>(shape.get());
    closedFigure* fig = wrap ? wrap->GetBaseFigure() : nullptr;
    const bool crosswalk = CrosswalkOps::Is(fig);
    if (crosswalk) {
        // A crosswalk lies square to the street and drops the extra degrees. fmod keeps the sign,
        // hence the correction: a street at -120 gives -30, then 330.
        degrees = std::fmod(direction * 180.0 / kStreetToolPi + 90.0, 360.0);
        if (degrees < 0)
            degrees += 360.0;
        // Folds the angle into the right half of the circle so the crosswalk is not turned upside
        // down: a street at 30 gives 120, then 300. Exactly 90 and 270 stay.
        if (degrees > 90.0 && degrees < 270.0)
            degrees = std::fmod(degrees + 180.0, 360.0);
        shape->MoveCenterTo(foot);
        // Each corner keeps in from the street's half width less the line weight in force.
        if (auto* cw = dynamic_cast<cfCrossWalk*>(fig)) {
            // Half the span for each corner: 2380 gives 1190.
            const int32_t inset = CrosswalkSpanOf(*street, *streets, dynamic_cast<kDrawing*>(m.GetOwner())) / 2;
            for (int k = 1; k <= 4; ++k)
                cw->SetInset(k, inset);
            // These run once all four insets are set and before the turn below.
            cw->CalcInsetFractions();
            cw->CalcEdges();
            cw->TrimToInsets();
        }
    }
    if (degrees != 0)
        shape->Rotate(degrees * kStreetToolPi / 180.0);
    // The hook is optional and comes last, when the figure is already moved, trimmed and turned.
    if (crosswalk && CrosswalkOps::Get().fitToStreet)
        CrosswalkOps::Get().fitToStreet(*fig, &streets->GetShapes());
    // Every path returns false, even after the shape was changed; the outcome travels in the shape
    // and in e.path.
    return false;
}

bool StreetDirectionAt(kCmdMachine& m, const SPoint& p, double& direction)
{
    auto* d = dynamic_cast<kDrawing*>(m.GetOwner());
    const std::vector<uint32_t>& path = m.GetPath();
    auto* layer = d && !path.empty() ? dynamic_cast<kStrtLayer*>(d->FindLayerById(int32_t(path.front()))) : nullptr;
    if (!layer)
        return false;
    const auto& shapes = layer->GetShapes().Shapes();
    // Walks from the end of the list, so where streets overlap the later one answers. If its snap
    // fails, the streets beneath are not tried.
    for (auto it = shapes.rbegin(); it != shapes.rend(); ++it)
        if (auto* s = dynamic_cast<kStrt*>(*it); s && s->ContainsPoint(p)) {
            SPoint q = p;
            return s->SnapPoint(q, direction);
        }
    return false;
}

// The bool exists so that its initialiser runs while the program's globals are set up. The hooks
// take base types and find the street types by dynamic_cast.
const bool g_streetFamilyInstalled = [] {
    AddToolMakerInstaller(InstallStreetTools);
    kLayer::AddTextWordHook(StreetSurfaceWord);
    kLayer::AddDropHook(StreetDropSteps);
    kDrawing::SetStreetSnapper(SnapDraggedToStreet);
    kDrawing::SetStreetLayerMaker(
        [](const std::wstring& name, const DgmScale& scale) -> kLayer* { return new kStrtLayer(name, &scale); });
    CrosswalkOps::Get().streetDirectionAt = StreetDirectionAt;
    kDrawing::SetLaneWidthSetter([](kShape& shape, int32_t width) {
        auto* street = dynamic_cast<kStrt*>(&shape);
        if (street)
            street->SetTravelLaneWidth(width);
        return street != nullptr;
    });
    // Without a scale the text default cannot be read as a length, so the plain number is
    // returned.
    kStrpPtrn::SetLengthReader([](const DgmScale* scale, const std::wstring& key, const std::wstring& def,
                                  int32_t fallback) {
        return scale ? scale->ReadLengthSetting(L"StreetDefaults", key, def, fallback) : fallback;
    });
    return true;
}();

} // namespace
