// Context commands, attribute commands and the symbol kinds the layers build.
#include <algorithm>
#include <cmath>

#include "core/text_util.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "lines/artic.h"
#include "lines/link_symb.h"
#include "lines/ln_wrap.h"
#include "lines/r_symb.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"

using namespace GlobalUtil;

namespace {

bool IsPartWord(const std::wstring& w)
{
    return w == L"REMOVEPART" || w == L"BRINGPARTTOFRONT" || w == L"SENDPARTTOBACK" || w == L"DRAGDROPSETCOLOR";
}

DgmScale ScaleOf(kToolContext* ctx, kCmdMachine& m)
{
    if (ctx && ctx->dc)
        return ctx->dc->GetScale();
    if (auto* d = dynamic_cast<kDrawing*>(m.GetOwner()))
        return d->GetScale();
    return DgmScale();
}

} // namespace

bool kArtic::Qry_AcceptsCommand(event_OLEDrag* e, int tolerance)
{
    return e && IsPartWord(e->text1) && HitTest(e->point, tolerance);
}

void kArtic::Exec_ContextCommand(event_OLEDrag& e, kCmdMachine& m)
{
    if (e.kind != 2 || !IsPartWord(e.text1))
        return;
    const int32_t id = PartAt(e.point);
    kShape* part = nullptr;
    if (id == 0 || !parts.Lookup(id, part) || !part)
        return;
    kToolContext* ctx = e.GetToolContext();
    const std::wstring& w = e.text1;
    if (w == L"DRAGDROPSETCOLOR" && part->GetProperty(507) != L"2")
        return;
    std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
    if (ctx)
        Invalidate(*ctx);
    std::wstring label;
    if (w == L"REMOVEPART") {
        RemovePart(id);
        label = L"Remove Component.";
    } else if (w == L"BRINGPARTTOFRONT") {
        part->Exec_FlagSet(1, ArticFlag::PaintTop, true);
        parts.BringToFront(id);
        label = L"Bring to Front.";
    } else if (w == L"SENDPARTTOBACK") {
        part->Exec_FlagSet(1, ArticFlag::PaintTop, false);
        parts.SendToBack(id);
        label = L"Send to Back.";
    } else {
        part->GetStyle().SetLineColorRGB(COLORREF(ParseHexColor(e.text2)), 0);
        if (ctx)
            Invalidate(*ctx);
        label = L"Set Color.";
    }
    ComputeModelBounds();
    RebuildPose();
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), label));
}

void kArtic::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    if (e.kind == 5) {
        if (kToolContext* ctx = e.GetToolContext()) {
            ctx->contextMenu = 2512;
            ctx->menuX = e.point.x;
            ctx->menuY = e.point.y;
        }
        return;
    }
    kShape::Ntfy_mouse(e, m);
}

void kArtic::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    if (e.command != L"SETDIMENSION") {
        kShape::Exec_Command(e, m);
        return;
    }
    kToolContext* ctx = e.GetToolContext();
    const std::wstring& key = e.value1;
    const std::wstring dims = Qry_DimensionString();
    const SPoint c = GetCenter();
    SPoint end;
    const bool hadEnd = GetProjectionEnd(end);
    std::unique_ptr<ShapeMemBlock> snap;
    if (key == L"_rotation_") {
        const double f = symb::DimensionValueDouble(dims, L"_rotation_");
        const double target = std::fmod(double(e.number1), 360.0) * 3.141592653589793 / 180.0;
        if (target == f)
            return;
        snap = SaveBodyToMemory();
        RotateAbout(target - f, c);
    } else if (key == L"_width_" || key == L"_height_") {
        const int32_t w = GetStyle().GetDrawnLineWeight();
        const int32_t j = symb::DimensionValue(dims, key) - w;
        const int32_t n = ClampDimensionSize(int32_t(std::clamp<int64_t>(int64_t(e.number1) - w, INT32_MIN, INT32_MAX)),
                                             ScaleOf(ctx, m));
        if (j == n || j < 1)
            return;
        snap = SaveBodyToMemory();
        const double r = symb::DimensionValueDouble(dims, L"_rotation_");
        const double s = double(n) / double(j);
        if (r != 0.0)
            RotateAbout(-r, c);
        Matrix sm(3, 3);
        sm.SetScaleAbout(key == L"_width_" ? s : 1.0, key == L"_width_" ? 1.0 : s, c);
        Transform(sm);
        if (r != 0.0)
            RotateAbout(r, c);
    } else {
        return;
    }
    if (hadEnd && GetPosedProjectionPart()) {
        std::vector<kArticConn*> aim;
        for (auto& j : joints)
            if (j->parentId == projectionPartId)
                aim.push_back(j.get());
        for (kArticConn* j : aim)
            AimJointAt(*j, end);
        RebuildPose();
    }
    if (ctx)
        Invalidate(*ctx);
    m.AddCommand(new kCmdMorphPosition(m.GetOwner(), m.GetPath(), std::move(snap), e.value2));
    GetStyle().RemoveHandleCache();
}

void InstallArticulatedKinds()
{
    kLayer::SymbolKinds kinds;
    kinds.articulated = [](std::vector<kShape*>& clones) -> kShape* { return new kArtic(clones); };
    kinds.regionSymbol = [](kLayer& layer, int textKind) -> kShape* {
        auto* s = new kRSymb(layer.GetShapes(), uint8_t(textKind));
        return s;
    };
    kinds.isRegionSymbol = [](const kShape& s) { return dynamic_cast<const kRSymb*>(&s) != nullptr; };
    kinds.recordMetrics = [](kShape& s, const DgmScale& scale) {
        if (auto* r = dynamic_cast<kRSymb*>(&s))
            r->InitLineWeightProfile(scale);
    };
    kLayer::SetSymbolKinds(std::move(kinds));
    kLayer::SetLinkSymbolMaker([](const kShape& symbol, const std::wstring& target) -> std::unique_ptr<kShape> {
        const auto* r = dynamic_cast<const kRSymb*>(&symbol);
        if (!r)
            return nullptr;
        return std::make_unique<kLinkSymb>(*r, target);
    });
}

namespace {
const bool g_articKindsInstalled = [] {
    InstallArticulatedKinds();
    return true;
}();
} // namespace
