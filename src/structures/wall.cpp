// seWall: archive, outline, drawing, hit tests and transforms.
#include "structures/wall.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "core/res_string.h"
#include "core/vi_color.h"
#include "figures/figure_ui.h"
#include "platform/archive/archive.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/style.h"
#include "shapes/style_selector.h"
#include "structures/structure.h"
#include "structures/wall_elements.h"

// Gives a building wall its drawing, its selection marks and its commands, and describes walls to
// the shared line network through StructureFamily. Draw, DrawSelection and DrawDragFeedback derive
// their polygons from the wall line and the style's line weight, which serves as the thickness.
// Exec_Command first looks for the structure that contains the wall: without one it changes the
// wall alone, with one it records the whole structure for undo and passes the structure's style
// down again.
IMPLEMENT_SERIAL(seWall, kShape, 2)

namespace {

constexpr double kWallTwoPi = 6.28318531;

} // namespace

const kNetFamily& StructureFamily()
{
    // Built once, on the first call, and shared by reference afterwards. The properties to clear
    // are the four side extensions, not ExtStart and ExtStop themselves.
    static const kNetFamily family = [] {
        kNetFamily f;
        f.lineClass = RUNTIME_CLASS(seWall);
        f.elementClass = RUNTIME_CLASS(seWallElement);
        f.flagGroup = seWall::kFlagGroup;
        f.startBit = seWall::JctAtStart;
        f.stopBit = seWall::JctAtStop;
        f.clearedProperties = {seWall::ExtStartN, seWall::ExtStartO, seWall::ExtStopN, seWall::ExtStopO};
        f.cornerJoins = true;
        f.usesRotation = true;
        return f;
    }();
    return family;
}

// Turns metres into drawing units as unitsPerUnit times metres over the world unit's size. With
// 1000 units per unit and a unit size of 1, the lower limit is 25.4, rounded to 25, and the upper
// one is 3048.
void WallWidthLimits(const DgmScale& scale, int32_t& lo, int32_t& hi)
{
    const double unit = DgmScale::WorldUnitSize(scale.worldUnit);
    auto toLu = [&](double metres) {
        const double v = double(scale.unitsPerUnit) * metres / unit;
        return RoundHalfTowardZero(v);
    };
    lo = toLu(0.0254);
    hi = toLu(10 * 0.3048);
}

// ---- properties -------------------------------------------------------------------------

void seWall::Qry_EditableProperties(const std::wstring&, std::vector<uint16_t>& ids,
                                    std::vector<std::pair<uint32_t, uint32_t>>& flags) const
{
    // Both lists are appended to, so what the caller has already gathered stays.
    for (uint16_t id : {ExtStart, ExtStartN, ExtStartO, ExtStop, ExtStopN, ExtStopO})
        ids.push_back(id);
    flags.push_back({kFlagGroup, JctAtStart});
    flags.push_back({kFlagGroup, JctAtStop});
}

// ---- geometry ---------------------------------------------------------------------------

cfRect seWall::GetOutlineRect() const
{
    // The length is rounded up, then capped, because converting a double beyond the int32_t range
    // is undefined.
    const double len = std::ceil(drawnLine.GetLength());
    return cfRect(drawnLine.GetMidPoint(), int32_t(std::min(len, 2147483647.0)), GetWidth(),
                  kWallTwoPi - LineAngle(drawnLine.PtStart, drawnLine.PtStop));
}

// Returns false and leaves color as it was when the style gives none, so the caller has to set a
// fallback.
bool seWall::GetWallColor(int32_t& color) const
{
    viColor c;
    if (!GetStyle().GetLineColor(c))
        return false;
    color = c.GetColor();
    return true;
}

// A missing pattern and pattern 0 both read as 0, which the drawing code takes as no middle line.
int16_t seWall::GetWallPattern() const
{
    int16_t p = 0;
    return GetStyle().GetLinePattern(p) ? p : int16_t(0);
}

// ---- drawing ----------------------------------------------------------------------------

void seWall::Draw(SDC& dc)
{
    DrawOutline(dc, GetBodyColor(dc));
    // A pattern is laid over the finished body as a white line a third as wide as the wall: 100
    // units on a wall of 300.
    if (const int16_t pattern = GetWallPattern()) {
        kStyle line;
        line.SetLineWeight(uint16_t(GetWidth() / 3));
        line.SetLinePattern(uint16_t(pattern));
        line.SetLineColorRGB(0xFFFFFF, 0);
        kStyleSelector sel(dc, line);
        drawnLine.Draw(dc);
    }
}

void seWall::DrawSelection(SDC& dc)
{
    int32_t color = 0;
    if (!GetWallColor(color))
        color = 0;
    {
        kStyle s;
        s.SetLinePattern(0);
        // Three pixels in world units at the current zoom, held to the 16 bits of a line weight.
        s.SetLineWeight(uint16_t(std::clamp<double>(std::floor(dc.GetWorldPerPixel() * 3), 0, 65535)));
        s.SetLineColorRGB(COLORREF(color), 0);
        s.SetFillColorRGB(0x00FF00, 1, 0);
        // This selector ends with its block, before the pattern line below selects its own style.
        kStyleSelector sel(dc, s);
        const auto c = GetOutlinePolygon();
        dc.DrawPolygon(c.data(), 4);
    }
    if (const int16_t pattern = GetWallPattern()) {
        kStyle line;
        line.SetLineWeight(uint16_t(GetWidth() / 3));
        line.SetLinePattern(uint16_t(pattern));
        line.SetLineColorRGB(0, 0);
        kStyleSelector sel(dc, line);
        drawnLine.Draw(dc);
    }
}

void seWall::DrawDragFeedback(SDC& dc, int)
{
    const cfRect r = GetOutlineRect();
    dc.DrawPolygon(r.Corners().pt, 4);
}

// ---- commands ---------------------------------------------------------------------------

void seWall::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    // The structure above this wall: the command's path without the wall's own id.
    scStructure* parent = nullptr;
    // A path of at least two ids is needed, one for the structure and one for the wall. The cast
    // gives null when the container is some other shape.
    if (kShape* owner = m.GetOwner(); owner && m.GetPath().size() >= 2) {
        const std::vector<uint32_t>& path = m.GetPath();
        parent = dynamic_cast<scStructure*>(owner->FindByPath(path, 0, path.size() - 1));
    }
    // The command is ignored while the structure is being dragged.
    if (parent && parent->Qry_IsBeingDragged())
        return;
    const bool width = e.command == L"LINEWIDTH";
    const DgmScale* scale = nullptr;
    if (auto* d = dynamic_cast<kDrawingServices*>(m.GetOwner()))
        scale = d->GetDrawingScale();
    auto limited = [&](int32_t w) {
        // Without a drawing scale there are no limits to work out, so the width passes unchanged.
        if (!scale)
            return w;
        int32_t lo = 0, hi = 0;
        WallWidthLimits(*scale, lo, hi);
        if (w < lo)
            w = lo;
        if (w > hi)
            w = hi;
        return w;
    };
    if (!parent) {
        // A wall on its own leaves the command to kShape, and the width is brought within the
        // limits afterwards.
        kShape::Exec_Command(e, m);
        if (width)
            GetStyle().SetLineWeight(uint16_t(std::clamp(limited(GetStyle().GetDrawnLineWeight()), 0, 65535)));
        return;
    }
    // Inside a structure the joined corners, the wall lines, the dimension lines and the
    // elements on the wall change with it: the step is the whole structure's, so undo
    // restores them.
    std::vector<uint32_t> parentPath = m.GetPath();
    parentPath.pop_back();
    // Taken before anything changes, as this is the state undo returns to. Without it the command
    // stops here.
    std::unique_ptr<ShapeMemBlock> before = parent->SaveStateToMemory();
    if (!before)
        return;
    kToolContext* ctx = e.GetToolContext();
    if (!width) {
        // The number of queued commands shows whether kShape acted on the word. If it grew, the
        // entry at the old count is the first new one, and its description also labels the
        // structure's step.
        const size_t queued = m.CommandCount();
        kShape::Exec_Command(e, m);
        if (m.CommandCount() == queued)
            return;
        const std::wstring description = m.Command(queued)->GetDescription();
        parent->FreeDimLines();
        if (ctx)
            parent->Invalidate(*ctx);
        // The structure's style is handed down from a copy, not from the structure's own object.
        kStyle own;
        parent->GetStyle().CopyTo(own);
        parent->InheritStyle(own);
        if (ctx)
            parent->Invalidate(*ctx);
        m.AddCommand(new kCmdMorphShape(m.GetOwner(), parentPath, std::move(before), description));
        return;
    }
    // What the structure shows (its label and the measures on screen) repaints with it.
    if (ctx)
        parent->Invalidate(*ctx);
    // The width set, then read back (0 under the no-line mark) and held within the limits.
    GetStyle().SetLineWeight(uint16_t(e.number1 & 0xFFFF));
    GetStyle().SetLineWeight(uint16_t(std::clamp(limited(GetStyle().GetDrawnLineWeight()), 0, 65535)));
    parent->FreeDimLines();
    kStyle own;
    parent->GetStyle().CopyTo(own);
    parent->InheritStyle(own);
    if (ctx)
        parent->Invalidate(*ctx);
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), parentPath, std::move(before), LoadResString(5533)));
}
