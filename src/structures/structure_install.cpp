// What the structure family installs: the walls tool, the "*Struct" sample and the
// structure the closed-figure conversion builds.
#include <algorithm>
#include <array>

#include "core/text_util.h"
#include "drawing/carried_shapes.h"
#include "drawing/layer.h"
#include "drawing/layer_tools.h"
#include "figures/figure_ui.h"
#include "lines/ln_wrap.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/events.h"
#include "structures/circuit.h"
#include "structures/structure.h"

namespace {

constexpr int32_t kWallsTool = 33829;

// On the "Circuit" layer the walls tool draws a circuit wire by wire, in the layer's style.
kShape* MakeWallsTool(int32_t, kLayer& layer, event_cmd&, kCmdMachine& m)
{
    if (layer.GetName() == L"Circuit")
        return new kCircuit();
    const DgmScale* scale = nullptr;
    if (auto* d = dynamic_cast<kDrawingServices*>(m.GetOwner()))
        scale = d->GetDrawingScale();
    const DgmScale fallback;
    const int32_t width = (scale ? *scale : fallback).ReadLengthSetting(L"Structure", L"WallWidth", L"6 in", 5);
    auto* s = new scStructure();
    s->GetStyle().SetLineWeight(uint16_t(std::clamp(width, 0, 65535)));
    return s;
}

void InstallStructureMakers()
{
    SetToolMaker(kWallsTool, MakeWallsTool);
}

std::vector<kShape*> StructureSamples(const std::wstring& kind, kLayer&, kToolContext&)
{
    if (!GlobalUtil::EqualsNoCase(kind, L"Struct"))
        return {};
    std::vector<kShape*> walls{new seWall(SPoint(0, 0), SPoint(8000, 0)), new seWall(SPoint(0, 6000), SPoint(8000, 6000))};
    auto* s = new scStructure();
    s->GetStyle().SetLineWeight(100);
    for (kShape* w : walls)
        s->Walls.AddTail(w);
    s->PropagateStyle();
    // Joined, measured and bounded like every structure, so it shows where it lies.
    s->Recalc();
    return {s};
}

// A shape with an AlignToWall value dropped on a structure turns to the nearest wall.
bool AlignDroppedShapeToWall(std::unique_ptr<kShape>& shape, event_OLEDrag& e, kLayer& layer, kCmdMachine&)
{
    // Dragged over: the event carries the turn the drop would give the shape.
    kShape* dropped = e.kind == 1 ? e.source : shape.get();
    if (!dropped || dropped->GetProperty(scStructure::AlignToWall).empty())
        return false;
    kToolContext none;
    const int tol = int(2.0 * GetPickTolerance(e.GetToolContext() ? *e.GetToolContext() : none));
    const auto& list = layer.GetShapes().Shapes();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        auto* s = dynamic_cast<scStructure*>(*it);
        if (!s || !s->HitTest(e.point, tol))
            continue;
        double r = 0;
        if (s->WallAlignment(dropped->GetProperty(scStructure::AlignToWall), e.point, r) && r != 0) {
            if (e.kind == 1) {
                e.rotation = r;
                break;
            }
            shape->Rotate(r);
            shape->MoveCenterTo(e.point);
        }
        break;
    }
    return false;
}

// Five points along a line shape: at 0, 1/4, 1/2, 3/4 and all of its length.
bool CarriedLinePointsAlong(const kShape& shape, std::array<SPoint, 5>& points)
{
    const kLnWrap* line = shape.Qry_AsLineWrapConst();
    const outlineFigure* f = line ? line->GetBaseFigure() : nullptr;
    if (!f)
        return false;
    const double length = f->GetLength();
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = f->GetPointAtDistance(length * double(i) / 4);
    return true;
}

const bool kStructuresInstalled = [] {
    AddToolMakerInstaller(InstallStructureMakers);
    kLayer::AddSampleShapeMaker(StructureSamples);
    WrapNeighbourMakers::SetStructure(MakeStructureFromWalls);
    kLayer::AddDropHook(AlignDroppedShapeToWall);
    SetCarriedLinePoints(CarriedLinePointsAlong);
    return true;
}();

} // namespace

kShape* MakeStructureFromWalls(const std::vector<std::pair<SPoint, SPoint>>& walls, int32_t wallWidth)
{
    if (walls.size() <= 2)
        return nullptr;
    std::vector<kShape*> list;
    for (const auto& [a, b] : walls)
        list.push_back(new seWall(a, b));
    auto* s = new scStructure(list);
    s->GetStyle().SetLineWeight(uint16_t(std::clamp(wallWidth, 0, 65535)));
    s->PropagateStyle();
    return s;
}

void InstallStructureTools()
{
    (void)kStructuresInstalled;
    InstallStructureMakers();
    WrapNeighbourMakers::SetStructure(MakeStructureFromWalls);
    SetCarriedLinePoints(CarriedLinePointsAlong);
}
