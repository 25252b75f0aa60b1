// What the structure family installs: the walls tool, the "*Struct" sample and the
// structure the closed-figure conversion builds.
#include <algorithm>

#include "core/text_util.h"
#include "drawing/layer.h"
#include "drawing/layer_tools.h"
#include "figures/figure_ui.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/events.h"
#include "structures/structure.h"

namespace {

constexpr int32_t kWallsTool = 33829;

kShape* MakeWallsTool(int32_t, kLayer&, event_cmd&, kCmdMachine& m)
{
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
    return {s};
}

const bool kStructuresInstalled = [] {
    AddToolMakerInstaller(InstallStructureMakers);
    kLayer::AddSampleShapeMaker(StructureSamples);
    WrapNeighbourMakers::SetStructure(MakeStructureFromWalls);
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
}
