// scStructure: attribute words, context commands (walls, doors and windows dropped on
// it), part picking and deleting, menus and broadcasts.
#include <algorithm>
#include <cmath>
#include <cwchar>

#include "core/model_build.h"
#include "core/res_string.h"
#include "figures/cf_wrap.h"
#include "drawing/drawing_ui.h"
#include "drawing/icon_layer.h"
#include "figures/figure_ui.h"
#include "lines/r_symb.h"
#include "lines/struct_dim.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/style_elements.h"
#include "structures/structure.h"

namespace {

// Turns command words and mouse, key and selection events into changes of a structure's walls,
// doors and windows. During a drag, Qry_AcceptsCommand judges the word and the place and
// CreateDropFeedback builds a preview; Exec_ContextCommand then makes the change. Preview and
// change both rely on PlaceNewWall and FindElementPlacement, which search in the plan frame, so
// they agree on the spot. Edits made here snapshot the structure before touching it and pass that
// snapshot to a kCmdMorphShape. The selection inside Walls decides which part is active for
// picking, deleting and dragging out.
struct DoorWordRow {
    const wchar_t* word;
    int kind;  // 0 seDoor, 1 French, 2 garage, 3 sliding, 4 pocket, 5 window
    // AddElement passes these eight values to SetSettings only when the element it created is a
    // seDoor.
    int32_t settings[8];
};

// BuildDragOut writes these same words into the commands it creates, so a word changed here must
// change there too. The two pocket rows differ only in their last setting.
const DoorWordRow kDoorWords[] = {
    {L"DOORWAYADD", 0, {0, 0, 0, 0, 127, 0, 1, 1}},
    {L"DOORSTDADD", 0, {0, 1, 90, 0, 127, 0, 1, 1}},
    {L"DOORFRENCHADD", 1, {0, 3, 0, 0, 127, 0, 1, 1}},
    {L"DOORGARAGEADD", 2, {0, 4, 0, 0, 127, 5320, 1, 0}},
    {L"DOORSLIDINGADD", 3, {0, 5, 0, 0, 127, 0, 1, 1}},
    {L"DOORPOCKETLEFTADD", 4, {0, 6, 0, 0, 127, 0, 1, 1}},
    {L"DOORPOCKETRIGHTADD", 4, {0, 6, 0, 0, 127, 0, 1, 2}},
    {L"ADDWINDOW", 5, {0, 0, 0, 0, 0, 0, 0, 0}},
};

// The match is exact and case-sensitive. The result points into the static table, so callers must
// not free it; null means the word adds no door or window, which is also the answer for ADDWALL.
const DoorWordRow* FindElementWord(const std::wstring& word)
{
    for (const DoorWordRow& r : kDoorWords)
        if (word == r.word)
            return &r;
    return nullptr;
}

// Null when the owner offers no drawing services; callers then work with a default DgmScale or
// skip the scale limits.
const DgmScale* CmdScaleOf(kCmdMachine& m)
{
    if (auto* d = dynamic_cast<kDrawingServices*>(m.GetOwner()))
        return d->GetDrawingScale();
    return nullptr;
}

// The drawing's scale as the hover events carry it (they come without a machine).
const DgmScale* CmdScaleOf(kToolContext* ctx)
{
    return ctx && ctx->drawing ? ctx->drawing->GetDrawingScale() : nullptr;
}

// Falls back to 1.0 without a device context or a positive scale, so that the tolerances
// multiplied from it never become zero or negative.
double CmdWorldPerPixel(kToolContext* ctx)
{
    return ctx && ctx->dc && ctx->dc->GetWorldPerPixel() > 0 ? ctx->dc->GetWorldPerPixel() : 1.0;
}

// Touch screens pick and place four times as far.
double CmdTouchFactor() { return IsTouchScreen() ? 4.0 : 1.0; }

// Six device pixels: how far from a wall a new wall, door or window still lands on it.
double CmdPlacementTolerance(kToolContext* ctx) { return CmdTouchFactor() * CmdWorldPerPixel(ctx) * 3 * 2; }

// The size of a new door or window: the argument as a length, else 3 feet.
double CmdElementSize(const std::wstring& text, const DgmScale* scale)
{
    const DgmScale fallback;
    const DgmScale& s = scale ? *scale : fallback;
    int32_t lu = 0;
    // Text that doesn't parse, or parses to zero or less, falls through to the default size.
    if (!text.empty() && s.ParseUserLength(text, lu) && lu > 0)
        return lu;
    const double unit = DgmScale::WorldUnitSize(s.worldUnit);
    // Three feet are 0.9144 m, so a unit size of 1 with 100 units per unit gives 91.44, rounded to
    // 91. A unit size of zero or less gives 0, which FindElementPlacement answers with the middle
    // of the wall.
    return RoundHalfAwayFromZero(unit > 0 ? 3 * 0.3048 / unit * s.unitsPerUnit : 0.0);
}

} // namespace

// ---- attribute words ----------------------------------------------------------------------

void scStructure::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    if (e.command == L"LINEWIDTH") {
        int32_t w = e.number1;
        if (const DgmScale* scale = CmdScaleOf(m)) {
            int32_t lo = 0, hi = 0;
            WallWidthLimits(*scale, lo, hi);
            // std::clamp is undefined when its upper bound is below the lower one, hence the inner
            // max.
            w = std::clamp(w, lo, std::max(lo, hi));
        }
        // The weight is stored in 16 bits. Without this limit a width of 70000 would wrap to 4464
        // in the cast below.
        w = std::clamp(w, 0, 65535);
        if (w == LineWeight())
            return;
        // The snapshot must come before the change, since the command recorded below needs the
        // former state. If it can't be taken, the width stays as it is.
        std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
        if (!snap)
            return;
        // Marks the area covered at the old width, so it has to run before the weight changes.
        if (ctx)
            InvalidateShapeRect(*ctx, GetBounds());
        GetStyle().SetLineWeight(uint16_t(w));
        m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5533)));
        PropagateStyle();
        return;
    }
    if (e.command == L"DLPRTINT" || e.command == L"DLPRTEXT") {
        std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
        if (!snap)
            return;
        const uint8_t bit = e.command == L"DLPRTINT" ? DimPrintInterior : DimPrintExterior;
        // Sets or clears one bit and leaves the other alone: with both set (3), DLPRTINT with
        // number1 0 gives 3 & ~2 = 1.
        DimPrintFlags = uint8_t(e.number1 ? (DimPrintFlags | bit) : (DimPrintFlags & ~bit));
        m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5530)));
        PropagateStyle();
        return;
    }
    kShape::Exec_Command(e, m);
    // Runs after the base class has handled the word, so a style it changed is passed on to the
    // parts.
    PropagateStyle();
}

void scStructure::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    if (e.command == 33350) {
        m.AddCommand(new kCmdEditStyle(m.GetOwner(), m.GetPath(), LoadResString(5822), {1021, 1022}));
        return;
    }
    kShape::Ntfy_event(e, m);
}

void scStructure::Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record)
{
    if (code == L"OPTCHANGE") {
        // Drops the cached dimension lines and returns, so the base class doesn't see this code in
        // either build.
        FreeDimLines();
        return;
    }
    // The conversion's preparation reaches the doors and windows.
    if (code == L"SVG_PRECONVERT_PREPARE") {
        for (kShape* member : Walls.Shapes())
            if (member)
                member->Ntfy_Broadcast(code, argument, record);
        return;
    }
    // The program ignores the other codes; the rendering library's structure answers
    // them as every shape does (text sizes, colours, metrics).
    if (ModelBuild::IsRenderingLibrary())
        kShape::Ntfy_Broadcast(code, argument, record);
}

void scStructure::Ntfy_Selected(event_mouse& e)
{
    kToolContext* ctx = e.GetToolContext();
    // Picks within three pixels, or twelve on a touch screen, half the distance allowed for
    // placing a part.
    PickPart(e.lastPoint, CmdTouchFactor() * CmdWorldPerPixel(ctx) * 3, ctx);
}

void scStructure::Ntfy_Deselected(kToolContext& context)
{
    kToolContext& ctx = context;
    Walls.DeselectAll(ctx);
    // The dimension lines are kept for later use; only their drawn marks are reset.
    for (auto& l : DimLines)
        l->DrawnFlag = 0;
    ClearHandles();
}

// ---- placing walls and elements --------------------------------------------------------

scStructure::NewWall scStructure::PlaceNewWall(const SPoint& point, double angle, double tolerance,
                                               const DgmScale* scale) const
{
    NewWall out;
    // The search runs in the plan frame, where the walls' planLine values are unturned; the result
    // is turned back only at the end.
    const SPoint P = ToPlanPoint(point);
    const WorldRect b = GetBounds();
    // Makes the probe reach well past the structure on both sides: bounds of 8000 by 6000 give 2 *
    // 14000 + 1000 = 29000 each way.
    const double R = 2.0 * ((double(b.right) - b.left) + (double(b.top) - b.bottom)) + 1000;
    // Saturating sums keep the probe's ends within the coordinate range when the point lies near
    // its limit.
    olLn probe(SPoint(SaturatingAdd(P.x, -int64_t(R)), P.y), SPoint(SaturatingAdd(P.x, int64_t(R)), P.y));
    if (angle != 0 && std::isfinite(angle))
        probe.RotateAbout(angle, P);
    const DgmScale fallback;
    const int32_t len = (scale ? *scale : fallback).ReadLengthSetting(L"Structure", L"NewWallLength", L"10 ft", 7620);
    // The new wall is centred on the point: a length of 7620 puts each free end 3810 away.
    const double h = len / 2;
    auto along = [&](const SPoint& toward) {
        SPoint q = P;
        q.MoveToward(toward, h);
        return q;
    };
    std::vector<std::pair<SPoint, const seWall*>> hits;
    for (const seWall* w : CollectWalls()) {
        SPoint x;
        if (SegmentIntersection(probe, w->planLine, x))
            hits.push_back({x, w});
    }
    SPoint start = along(probe.PtStart), end = along(probe.PtStop);
    const seWall *startWall = nullptr, *endWall = nullptr;
    if (hits.size() == 1) {
        const SPoint X = hits[0].first;
        // The point is the middle of the probe, so the probe end nearer to the crossing tells
        // which side it is on. That end stops at the wall, while the other keeps its half length.
        if (SPoint::Distance(X, probe.PtStart) < SPoint::Distance(X, probe.PtStop)) {
            start = X;
            startWall = hits[0].second;
        } else {
            end = X;
            endWall = hits[0].second;
        }
    } else if (hits.size() > 1) {
        // The far probe ends serve as starting maxima, and the crossing nearest to the point wins
        // on each side. With the point at 0 and crossings at -3000, -500 and 2000, the wall runs
        // from -500 to 2000.
        start = probe.PtStart;
        end = probe.PtStop;
        for (const auto& [X, w] : hits) {
            if (SPoint::Distance(X, probe.PtStart) < SPoint::Distance(X, probe.PtStop)) {
                if (SPoint::Distance(X, P) < SPoint::Distance(start, P)) {
                    start = X;
                    startWall = w;
                }
            } else if (SPoint::Distance(X, P) < SPoint::Distance(end, P)) {
                end = X;
                endWall = w;
            }
        }
        // A side without a crossing still holds the far probe end, so it goes back to the half
        // length.
        if (!startWall)
            start = along(probe.PtStart);
        if (!endWall)
            end = along(probe.PtStop);
    }
    // One shift is applied to both ends, which keeps the new wall's angle and length. A start at
    // (100, 3) near a corner at (100, 0) gives (0, -3), and the far end moves by that too.
    SPoint D(0, 0);
    bool snap = false;
    auto cornerSnap = [&](const seWall* w, const SPoint& p) {
        if (!w)
            return;
        if (SPoint::Distance(w->planLine.PtStart, p) <= tolerance) {
            D = SPoint(w->planLine.PtStart.x - p.x, w->planLine.PtStart.y - p.y);
            snap = true;
        } else if (SPoint::Distance(w->planLine.PtStop, p) <= tolerance) {
            D = SPoint(w->planLine.PtStop.x - p.x, w->planLine.PtStop.y - p.y);
            snap = true;
        }
    };
    cornerSnap(startWall, start);
    // Runs second, so when both ends are near a corner the shift found for the end is the one
    // used.
    cornerSnap(endWall, end);
    if (snap) {
        start = SPoint(start.x + D.x, start.y + D.y);
        end = SPoint(end.x + D.x, end.y + D.y);
    }
    out.planStart = start;
    out.planEnd = end;
    out.drawnStart = ToDrawnPoint(start);
    out.drawnEnd = ToDrawnPoint(end);
    out.startOnWall = startWall != nullptr;
    out.endOnWall = endWall != nullptr;
    return out;
}

// Takes the first wall in collection order that the point hits, not the nearest one. The outputs
// are left untouched when no wall is hit.
bool scStructure::FindElementPlacement(const SPoint& point, double tolerance, double size, int32_t& wallId,
                                       double& position) const
{
    const SPoint P = ToPlanPoint(point);
    for (const seWall* w : CollectWalls()) {
        // The tolerance covers at least half the wall's thickness plus one, so a point anywhere
        // across a thick wall counts: a wall 100 wide gives 51 or more.
        const double tol = std::max(tolerance, w->GetHalfWidth() + 1.0);
        if (!w->planLine.HitTest(P, tol))
            continue;
        wallId = w->GetId();
        const double L = w->planLine.GetLength();
        // The position is a fraction of the wall's length from its start: 2000 along a wall of
        // 8000 gives 0.25. Without a size or a usable length, the element goes to the middle,
        // which also avoids dividing by zero.
        position = size <= 0 || !(L > 0) ? 0.5 : SPoint::Distance(w->planLine.PtStart, P) / L;
        return true;
    }
    return false;
}

bool scStructure::AddElement(const std::wstring& word, const SPoint& point, double tolerance, double size,
                             const std::wstring& s1)
{
    const DoorWordRow* row = FindElementWord(word);
    int32_t wallId = 0;
    double position = 0.5;
    if (!row || !FindElementPlacement(point, tolerance, size, wallId, position))
        return false;
    kShape* s = nullptr;
    // The static cast below relies on this class check.
    if (!Walls.Lookup(wallId, s) || !s->IsKindOf(RUNTIME_CLASS(seWall)))
        return false;
    const olLn line = static_cast<seWall*>(s)->drawnLine;
    seWallElement* e = nullptr;
    switch (row->kind) {
    case 0: e = new seDoor(uint32_t(wallId), line, position, size); break;
    case 1: e = new seFrenchDoor(uint32_t(wallId), line, position, size); break;
    case 2: e = new seGarageDoor(uint32_t(wallId), line, position, size); break;
    case 3: e = new seSlidingDoor(uint32_t(wallId), line, position, size); break;
    case 4: e = new sePocketDoor(uint32_t(wallId), line, position, size); break;
    default: e = new seWin(uint32_t(wallId), line, position, size); break;
    }
    if (auto* d = dynamic_cast<seDoor*>(e))
        d->SetSettings(row->settings);
    e->SetProperty(seWallElement::kS1, s1);
    e->InheritStyle(GetStyle());
    kToolContext none;
    // The old selection is cleared before the element joins, so that the new one ends up as the
    // only active part.
    Walls.DeselectAll(none);
    Walls.AddTail(e);
    Recalc();
    // This selection is also how the caller finds the new element, since the method returns only a
    // bool; Exec_ContextCommand reads it back through GetActivePart.
    Walls.SelectShape(e, none);
    return true;
}

bool scStructure::Qry_AcceptsCommand(event_OLEDrag* e, int tolerance)
{
    if (!e)
        return false;
    const std::wstring& word = e->text1;
    kToolContext* ctx = e->GetToolContext();
    const double tol = CmdPlacementTolerance(ctx);
    if (word == L"ADDWALL") {
        // The text holds whole degrees: "90" gives half of pi, and text that doesn't start with a
        // number gives 0, a wall along the plan's x axis.
        const double angle = std::wcstol(e->text2.c_str(), nullptr, 10) * 3.141592653589793 / 180;
        const NewWall nw = PlaceNewWall(e->point, angle, tol, CmdScaleOf(ctx));
        seWall temp(nw.planStart, nw.planEnd);
        // A weight of at least 2 gives the trial wall's bounds some thickness, even if the
        // structure's own line weight is 0.
        temp.GetStyle().SetLineWeight(uint16_t(std::max(2, int(LineWeight()))));
        const WorldRect a = temp.GetBounds(), b = PlanBounds();
        // The comparison is strict, so a new wall whose bounds merely touch the plan bounds is
        // refused. Both rectangles are in the plan frame.
        if (std::min(a.right, b.right) > std::max(a.left, b.left) && std::min(a.top, b.top) > std::max(a.bottom, b.bottom))
            return true;
        return false;
    }
    if (!HitTest(e->point, tolerance))
        return false;
    if (FindElementWord(word))
        return true;
    // Exec_ContextCommand acts on kind 2 alone and has no branch for ADDSHAPE, so the word is
    // accepted for the other kinds only.
    if (word == L"ADDSHAPE" && e->kind != 2 && e->source)
        return true;
    return false;
}

kShape* scStructure::CreateDropFeedback(event_OLEDrag& e)
{
    kToolContext* ctx = e.GetToolContext();
    const double tol = CmdPlacementTolerance(ctx);
    const DgmScale* scale = CmdScaleOf(ctx);
    if (const DoorWordRow* row = FindElementWord(e.text1)) {
        (void)row;
        const double size = CmdElementSize(e.text2, scale);
        int32_t wallId = 0;
        double position = 0;
        if (!FindElementPlacement(e.point, tol, size, wallId, position))
            return nullptr;
        kShape* s = nullptr;
        if (!Walls.Lookup(wallId, s))
            return nullptr;
        const auto* w = static_cast<seWall*>(s);
        const double l = SPoint::Distance(w->planLine.PtStart, ToPlanPoint(e.point));
        const int32_t half = int32_t(size) / 2;
        const double L = w->planLine.GetLength();
        // The marker is cut off at the wall's ends. For a size of 900 at 200 from the start, it
        // runs from 0 to 650 instead of from -250.
        const SPoint nearP = ToDrawnPoint(w->planLine.GetPointAtDistance(std::max(0.0, l - half)));
        const SPoint farP = ToDrawnPoint(w->planLine.GetPointAtDistance(std::min(L, l + half)));
        // The difference is taken in 64 bits because two distant 32-bit coordinates could overflow
        // it.
        const SPoint c(int32_t(nearP.x + (int64_t(farP.x) - nearP.x) / 2), int32_t(nearP.y + (int64_t(farP.y) - nearP.y) / 2));
        auto* rect = new cfRect(c, int32_t(std::ceil(SPoint::Distance(nearP, farP))), LineWeight(),
                                6.28318531 - LineAngle(nearP, farP));
        auto* wrap = new kCfWrap(rect);
        wrap->GetStyle().SetFillColorRGB(0xFF00FF, 1, 0);
        return wrap;
    }
    if (e.text1 == L"ADDWALL") {
        const double angle = std::wcstol(e.text2.c_str(), nullptr, 10) * 3.141592653589793 / 180;
        const NewWall nw = PlaceNewWall(e.point, angle, tol, scale);
        auto wall = std::make_unique<seWall>(nw.planStart, nw.planEnd);
        wall->drawnLine = olLn(nw.drawnStart, nw.drawnEnd);
        wall->GetStyle().SetLineWeight(uint16_t(LineWeight()));
        // The measures the new wall would give: the dimension lines of the other walls that
        // end on it, worked out on a copy of the structure holding it.
        std::vector<kShape*> parts;
        if (ctx && ctx->dc) {
            // The trial runs on a clone, so this structure's walls and derived lines don't take in
            // the preview wall.
            std::unique_ptr<scStructure> copy(static_cast<scStructure*>(Clone()));
            // A second copy of the wall is needed: this one goes into the cloned structure, while
            // the first stays with the unique_ptr for the preview.
            auto* added = static_cast<seWall*>(wall->Clone());
            copy->Walls.AddTail(added);
            copy->Recalc();
            copy->BuildDimLines(ctx->dc, 0, false);
            std::vector<std::wstring> keys;
            std::vector<kStructDimLine*> placed;
            for (kStructDimLine* l : copy->GetWallDimLines(*added, true, false, nullptr)) {
                // Lines sharing a grouping key are shown once, by the first of them; lines with an
                // empty key are not grouped.
                if (!l->GroupKey.empty()) {
                    if (std::find(keys.begin(), keys.end(), l->GroupKey) != keys.end())
                        continue;
                    keys.push_back(l->GroupKey);
                }
                // The originals belong to the cloned structure and disappear with it at the end of
                // this block, so the preview needs its own copies.
                auto line = std::make_unique<kStructDimLine>(*l);
                line->PlaceTextAligned(*ctx->dc);
                if (!line->RecalcFromStructureAligned(placed, *copy))
                    continue;
                // Only a plain pointer is kept here, for placing later lines against earlier ones;
                // the next line hands the object itself to parts.
                placed.push_back(line.get());
                parts.push_back(line.release());
            }
        }
        // The wall goes in front of its dimension lines, so it is the first member of the group.
        parts.insert(parts.begin(), wall.release());
        // The texts shown for the structure or its part go; the drop measures anew.
        FreeDimLines();
        return new kRSymb(parts);
    }
    return nullptr;
}

void scStructure::Exec_ContextCommand(event_OLEDrag& e, kCmdMachine& m)
{
    if (e.kind != 2)
        return;
    kToolContext* ctx = e.GetToolContext();
    const double tol = CmdPlacementTolerance(ctx);
    const DgmScale* scale = CmdScaleOf(m);
    kToolContext none;
    // Gives the selection calls below a context to work with even when the event carries none.
    kToolContext& context = ctx ? *ctx : none;
    // The structure becomes the drawing's selection with the new part active in it.
    auto selectAsPart = [&](kShape* part) {
        if (auto* d = dynamic_cast<kDrawingServices*>(m.GetOwner()))
            d->SelectShapeByPath(m.GetPath(), context);
        Walls.SelectShape(part, context);
    };
    if (e.text1 == L"ADDWALL") {
        std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
        if (!snap)
            return;
        if (ctx)
            InvalidateShapeRect(*ctx, GetBounds());
        const double angle = std::wcstol(e.text2.c_str(), nullptr, 10) * 3.141592653589793 / 180;
        const NewWall nw = PlaceNewWall(e.point, angle, tol, scale);
        auto* wall = new seWall(nw.planStart, nw.planEnd);
        wall->InheritStyle(GetStyle());
        Walls.AddTail(wall);
        // Sorting and recalculating come before the selection, so the wall is selected with its
        // final order and drawn line.
        SortWalls();
        Recalc();
        Walls.DeselectAll(context);
        selectAsPart(wall);
        m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5006)));
        return;
    }
    if (!FindElementWord(e.text1))
        return;
    std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
    if (!snap)
        return;
    if (ctx)
        InvalidateShapeRect(*ctx, GetBounds());
    kShape* added = nullptr;
    // AddElement selects the new element only within Walls; selectAsPart then selects the
    // structure in the drawing and the element again with the real context.
    if (AddElement(e.text1, e.point, tol, CmdElementSize(e.text2, scale), e.text3) && GetActivePart(added))
        selectAsPart(added);
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap),
                                    LoadResString(e.text1 == L"ADDWINDOW" ? 5007 : 5002)));
}

// ---- picking and deleting parts -----------------------------------------------------------

kShape* scStructure::PickPart(const SPoint& point, double tolerance, kToolContext* context)
{
    kToolContext none;
    kToolContext& ctx = context ? *context : none;
    kShape* picked = nullptr;
    const auto& list = Walls.Shapes();
    // Later members lie in front, so the search runs backwards and stops at the first hit.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if ((*it)->HitTest(point, int(tolerance))) {
            picked = *it;
            break;
        }
    kShape* active = nullptr;
    const bool hadPart = GetActivePart(active);
    // The measures shown change with the part: repaint where they are now.
    if (picked != active && ctx.dc)
        InvalidateShapeRect(ctx, GetExtent(*ctx.dc, true));
    if (hadPart) {
        // Picking the active part again returns early and keeps its selection and handles.
        if (picked == active)
            return active;
        Walls.DeselectAll(ctx);
        ClearHandles();
    }
    if (picked)
        Walls.SelectShape(picked, ctx);
    RotateHandlePt.reset();
    return picked;
}

bool scStructure::DeleteActivePart()
{
    kShape* part = nullptr;
    if (!GetActivePart(part))
        return false;
    const bool isWall = part->IsKindOf(RUNTIME_CLASS(seWall));
    // At least two walls must remain, so a wall can be deleted only from a structure of three or
    // more.
    if (isWall && CollectWalls().size() < 3)
        return false;
    // The id is read now because the part no longer exists once it has been deleted.
    const int32_t id = part->GetId();
    kToolContext none;
    // The selection is cleared first so that it holds no pointer to a deleted part.
    Walls.DeselectAll(none);
    if (isWall)
        for (seWallElement* e : CollectElementsOf(id))
            delete Walls.RemoveById(e->GetId());
    delete Walls.RemoveById(id);
    Recalc();
    return true;
}

void scStructure::Ntfy_keyboard(event_keyboard& e, kCmdMachine& m)
{
    kShape* part = nullptr;
    if (e.kind == 0 && e.key == 46 && GetActivePart(part)) {
        const bool isWall = part->IsKindOf(RUNTIME_CLASS(seWall));
        // Repeats the limit of DeleteActivePart so that a refused deletion records no command; the
        // key still counts as handled.
        if (isWall && CollectWalls().size() < 3)
            return;
        const uint32_t label = isWall ? 5044 : part->IsKindOf(RUNTIME_CLASS(seWin)) ? 5045
                                       : part->IsKindOf(RUNTIME_CLASS(seDoor))      ? 5041
                                                                                    : 5043;
        std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
        if (!snap)
            return;
        if (kToolContext* ctx = e.GetToolContext())
            InvalidateShapeRect(*ctx, part->GetBounds());
        DeleteActivePart();
        m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(label)));
        return;
    }
    kShape::Ntfy_keyboard(e, m);
}

bool scStructure::WallAlignment(const std::wstring& align, const SPoint& point, double& rotation) const
{
    if (align.empty())
        return false;
    const seWall* nearest = nullptr;
    double best = 0;
    for (const seWall* w : CollectWalls()) {
        const double d = w->DistanceTo(point);
        // On a tie the earlier wall stays, and the first wall is taken whatever its distance.
        if (!nearest || d < best) {
            nearest = w;
            best = d;
        }
    }
    if (!nearest)
        return false;
    constexpr double pi = 3.141592653589793;
    const SPoint a = nearest->drawnLine.PtStart, b = nearest->drawnLine.PtStop;
    double r = LineAngle(a, b);
    if (r != 0)
        r = 2 * pi - r;
    if (align == L"B")
        ;
    else if (align == L"T")
        r += pi;
    else if (align == L"L")
        r += pi / 2;
    else if (align == L"R")
        r += 3 * pi / 2;
    else
        r = 0;
    // The cross product tells the side of the wall. For a wall from (0, 0) to (8000, 0) and a
    // point at (100, 500) it is 4000000, so the rotation stands; on the line or on the other side
    // it gains half a turn.
    const double cross = (double(b.x) - a.x) * (double(point.y) - a.y) - (double(b.y) - a.y) * (double(point.x) - a.x);
    if (!(cross > 0))
        r += pi;
    if (r != 0) {
        // Brings the sum back below a full turn: "R" on a wall at angle 0, with the point on the
        // other side, gives 2.5 pi and then 0.5 pi. The count bounds the loop.
        for (int i = 0; i < 4 && (r < 0 || r >= 2 * pi); ++i)
            r += r < 0 ? 2 * pi : -2 * pi;
        if (r < 0 || r >= 2 * pi)
            r = 0;
    }
    rotation = r;
    return true;
}

bool scStructure::BuildDragOut(const kShape& part, kToolContext& ctx, const DgmScale& scale) const
{
    kCommandRecord r;
    if (const auto* wall = dynamic_cast<const seWall*>(&part)) {
        // Uses the plan line because PlaceNewWall applies the angle in the plan frame.
        double a = NormalizeAngle(2 * 3.141592653589793 - LineAngle(wall->planLine.PtStart, wall->planLine.PtStop), 4);
        // A wall looks the same from either end, so angles are folded into half a turn: 270
        // degrees become 90.
        if (a > 3.141592653589793)
            a -= 3.141592653589793;
        int d = RoundHalfAwayFromZero(a / 0.017453293);
        // Nearly straight walls snap to the axes: 1 and 179 degrees become 0, and the next test
        // turns 89 and 91 into 90.
        if (d == 360 || d < 2 || d > 178)
            d = 0;
        if (d >= 89 && d <= 91)
            d = 90;
        r.cmd = L"ADDWALL";
        r.dragCursor = L"ADDWALL";
        r.subCmd = std::to_wstring(d);
    } else if (const auto* door = dynamic_cast<const seDoor*>(&part)) {
        // A door whose style is 0 is dragged out as a plain doorway, though its cursor still
        // follows its class.
        const bool open = door->style != 0;
        if (dynamic_cast<const seFrenchDoor*>(door)) {
            r.dragCursor = L"ADDFRENCHDOOR";
            r.cmd = open ? L"DOORFRENCHADD" : L"DOORWAYADD";
        } else if (dynamic_cast<const seGarageDoor*>(door)) {
            r.dragCursor = L"ADDGARAGEDOOR";
            r.cmd = open ? L"DOORGARAGEADD" : L"DOORWAYADD";
        } else if (dynamic_cast<const seSlidingDoor*>(door)) {
            r.dragCursor = L"ADDSLIDINGDOOR";
            r.cmd = open ? L"DOORSLIDINGADD" : L"DOORWAYADD";
        } else if (dynamic_cast<const sePocketDoor*>(door)) {
            r.dragCursor = L"ADDPOCKETDOOR";
            r.cmd = !open ? L"DOORWAYADD" : door->activePart == 2 ? L"DOORPOCKETRIGHTADD"
                                          : door->activePart == 1 ? L"DOORPOCKETLEFTADD" : L"";
        } else {
            r.dragCursor = L"ADDDOOR";
            r.cmd = open ? L"DOORSTDADD" : L"DOORWAYADD";
        }
        // Written as length text because CmdElementSize parses it back when the command is
        // dropped.
        r.subCmd = scale.FormatLu(RoundHalfAwayFromZero(door->size));
    } else if (const auto* win = dynamic_cast<const seWin*>(&part)) {
        r.dragCursor = L"ADDWINDOW";
        r.cmd = L"ADDWINDOW";
        r.subCmd = scale.FormatLu(RoundHalfAwayFromZero(win->size));
    }
    // The context is filled only after this test, so a part without a command leaves the drag data
    // as it was.
    if (r.cmd.empty())
        return false;
    ctx.dragData = std::make_shared<std::vector<uint8_t>>(r.Write());
    ctx.dragFormat = ClipFormat::Command;
    return true;
}

void scStructure::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    // Both the release of the left button and a Ctrl move pick a part, and neither is passed on to
    // the base class.
    if (e.kind == MouseKind::LeftUp || (e.kind == MouseKind::Move && (e.keyFlags & KeyFlag::Ctrl))) {
        kShape* part = PickPart(e.lastPoint, CmdTouchFactor() * CmdWorldPerPixel(ctx) * 3, ctx);
        // Ctrl drags a copy of the picked part out as a tool.
        if (part && ctx && e.kind == MouseKind::Move) {
            // The new pick is painted before the drag loop takes the window over.
            if (ctx->window)
                ctx->window->UpdateNow();
            const DgmScale* scale = CmdScaleOf(m);
            BuildDragOut(*part, *ctx, scale ? *scale : DgmScale());
        }
        return;
    }
    if (e.kind == MouseKind::RightUp) {
        if (ctx)
            FigureUi().ShowContextMenu(*ctx, kContextMenu, {}, e.point);
        return;
    }
    kShape::Ntfy_mouse(e, m);
}
