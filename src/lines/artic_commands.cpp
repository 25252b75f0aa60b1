// Context commands, attribute commands and the symbol kinds the layers build.
#include <algorithm>
#include <cmath>

#include "core/text_util.h"
#include "core/res_string.h"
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
#include "shapes/events.h"
#include "shapes/style_elements.h"
#include "shapes/text_style.h"
#include "figures/text_box.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/figure_ui.h"
#include "shapes/k_rect.h"

using namespace GlobalUtil;

namespace {

// The match is exact in case, unlike the attribute commands below. Exec_ContextCommand takes
// whatever remains after its three named branches as the colour word, so a word added here needs
// its own branch there.
bool IsPartWord(const std::wstring& w)
{
    return w == L"REMOVEPART" || w == L"BRINGPARTTOFRONT" || w == L"SENDPARTTOBACK" || w == L"DRAGDROPSETCOLOR";
}

// The scale of the view in use wins, then that of the owning drawing; a default DgmScale covers a
// call with neither.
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
    // A part that refuses recolouring is turned away before the snapshot, so a refused drop leaves
    // no command behind.
    if (w == L"DRAGDROPSETCOLOR" && !ReadsAs(part->GetProperty(507), 2))
        return;
    // The snapshot has to precede the first edit: the command added at the end carries it as the
    // state before the change.
    std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
    if (ctx)
        Invalidate(*ctx);
    std::wstring label;
    if (w == L"REMOVEPART") {
        RemovePart(id);
        label = LoadResString(5478);
    } else if (w == L"BRINGPARTTOFRONT") {
        // The paint flag and the list order change together here, and the send-to-back branch
        // reverses both. Changing one alone would leave the part's flag at odds with its place in
        // the list.
        part->Exec_FlagSet(1, ArticFlag::PaintTop, true);
        parts.BringToFront(id);
        label = LoadResString(5555);
    } else if (w == L"SENDPARTTOBACK") {
        part->Exec_FlagSet(1, ArticFlag::PaintTop, false);
        parts.SendToBack(id);
        label = LoadResString(5556);
    } else {
        part->GetStyle().SetLineColorRGB(COLORREF(ParseHexColor(e.text2)), 0);
        if (ctx)
            Invalidate(*ctx);
        label = LoadResString(5386);
    }
    // The edits above went to the model parts, while drop feedback and ungrouping read posedParts,
    // so the pose must be rebuilt before the command is added.
    ComputeModelBounds();
    RebuildPose();
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), label));
}

// Builds a new shape to show under the drag, or returns null when no part is hit or the part
// refuses the colour. The part is looked up in posedParts, not parts, so the feedback lies where
// the part is seen.
kShape* kArtic::CreateDropFeedback(event_OLEDrag& e)
{
    if (!IsPartWord(e.text1))
        return nullptr;
    kShape* posed = nullptr;
    const int32_t id = PartAt(e.point);
    if (id == 0 || !posedParts.Lookup(id, posed) || !posed)
        return nullptr;
    kToolContext* ctx = e.GetToolContext();
    const double perPixel = ctx && ctx->dc ? ctx->dc->GetWorldPerPixel() : 1.0;
    if (e.text1 == L"DRAGDROPSETCOLOR") {
        if (!ReadsAs(posed->GetProperty(507), 2))
            return nullptr;
        kShape* c = posed->Clone();
        if (!c)
            return nullptr;
        // The part's own weight, read before the grey line turns a lineless part's on.
        const int32_t own = c->GetStyle().GetDrawnLineWeight();
        c->GetStyle().ClearFill();
        c->GetStyle().SetLineColorRGB(8421504, 0);
        // At least five pixels wide, or twice the part's own weight if that is more. With 2.5
        // units per pixel and a weight of 8 it is max(13, 16) = 16; with a weight of 3 it is
        // max(13, 6) = 13.
        const int32_t w = std::max<int32_t>(int32_t(std::ceil(5 * perPixel)), 2 * own);
        c->GetStyle().SetLineWeight(uint16_t(std::clamp(w, 0, 0xFFFF)));
        return c;
    }
    const WorldRect b = posed->GetBounds();
    // The radius is half the longer side, but no less than 15 pixels, so tiny parts still get a
    // visible ring. At one unit per pixel a 100 by 40 box gives 50, and a 20 by 10 box gives 15.
    const int32_t r = std::max<int32_t>(int32_t(std::ceil(15 * perPixel)),
                                        std::max(b.right - b.left, b.top - b.bottom) / 2);
    auto* ring = new kCfWrap(new cfCirc(SPoint(b.left + (b.right - b.left) / 2, b.bottom + (b.top - b.bottom) / 2), r));
    ring->GetStyle().SetLineWeight(0);
    ring->GetStyle().SetLineColorRGB(0xFFFF00, 0);
    ring->GetStyle().ClearFill();
    return ring;
}

void kArtic::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    const kRect b = TransformedBox();
    out += scale.FormatLu(b.width) + LoadResString(5693) + scale.FormatLu(b.height);
}

int32_t kArtic::Qry_ArrowWidth() const
{
    const auto* line = dynamic_cast<const kLnWrap*>(GetProjectionPart());
    // A missing projection part and one that is not a line both fail the cast and report 0.
    return line ? line->Qry_ArrowWidth() : 0;
}

void kArtic::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    // A right-button release ends here even without a tool context; with one, the menu number and
    // position are left in it for the caller. Other mouse events go to the base class.
    if (e.kind == MouseKind::RightUp) {
        if (kToolContext* ctx = e.GetToolContext()) {
            ctx->contextMenu = 2512;
            ctx->menuX = e.point.x;
            ctx->menuY = e.point.y;
        }
        return;
    }
    kShape::Ntfy_mouse(e, m);
}

// Handles the three line commands that act on the projecting line. False is returned before
// anything has changed, which lets Exec_Command pass the event to the base class instead.
bool kArtic::ExecProjectionCommand(event_shapeAttrib& e, kCmdMachine& m)
{
    auto* line = dynamic_cast<kLnWrap*>(GetProjectionPart());
    if (!line)
        return false;
    const bool width = EqualsNoCase(e.command, std::wstring(L"LINEWIDTH"));
    const bool style = EqualsNoCase(e.command, std::wstring(L"AR_STN"));
    const bool arrow = EqualsNoCase(e.command, std::wstring(L"AR_WIDTH"));
    if (!width && !style && !arrow)
        return false;
    outlineFigure* outline = line->GetBaseFigure();
    if (!outline)
        return false;
    const auto* drawing = dynamic_cast<const kDrawing*>(m.GetOwner());
    kToolContext* ctx = e.GetToolContext();
    std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
    if (ctx)
        Invalidate(*ctx);
    // Read before the style changes, because the line-width branch needs the old weight next to
    // the requested one.
    const int32_t weight = GetStyle().GetDrawnLineWeight();
    auto rebuildMark = [&] {
        lnTerm& t = line->Terminator;
        t.ClearFigures();
        if (t.Style != 0 && t.WidthLu != 0) {
            const int32_t len = int32_t(std::clamp(outline->GetLength(), 0.0, 2147483647.0));
            // The mark is at least twice the line weight but no longer than the line, and the
            // length wins. For weight 3 and width 4, a line of 100 gives 6 and a line of 5 gives
            // 5.
            t.WidthLu = std::min(std::max(t.WidthLu, 2 * weight), std::max(len, 0));
            t.BuildAtEnd(*outline, false);
        }
    };
    std::wstring label;
    if (width) {
        line->Terminator.AdjustToLineWeight(*outline, weight, e.number1, drawing, false, true);
        GetStyle().SetLineWeight(uint16_t(std::clamp(e.number1, 0, 0xFFFF)));
        label = LoadResString(5533);
    } else if (style) {
        line->Terminator.CycleStyle(drawing);
        rebuildMark();
        label = LoadResString(5515);
    } else {
        lnTerm& t = line->Terminator;
        int32_t v = e.number1;
        // A requested width below twice the line weight is raised to it: 4 on a line of weight 3
        // becomes 6.
        if (2 * weight >= v)
            v = 2 * weight;
        // Asking for a width also turns the mark on, since rebuildMark draws nothing for style 0.
        if (t.Style == 0)
            t.Style = 1;
        t.WidthLu = v;
        t.LineWidthMultiplier = 0;
        t.WidthUserRequestLu = 0;
        // Zero can remain only when the line weight is zero too, as the floor above would have
        // raised it otherwise. RequestWidth then picks the width.
        if (v == 0)
            t.RequestWidth(0, weight, drawing);
        rebuildMark();
        label = LoadResString(5516);
    }
    RebuildPose();
    if (ctx)
        Invalidate(*ctx);
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), label));
    // The base class also gets the line-width event, after the mark has been fitted to the new
    // weight. Returning true afterwards keeps Exec_Command from sending it there a second time.
    if (width)
        kShape::Exec_Command(e, m);
    return true;
}

void kArtic::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    if (e.command == 33350) {
        WorldRect box;
        double angle = 0;
        bool constrain = false;
        std::vector<uint32_t> pages{1021, 1020};
        // The third page is offered only if the symbol has a label box; the box values themselves
        // are not used.
        if (GetLabelBox(box, angle, constrain))
            pages.push_back(1022);
        m.AddCommand(new kCmdEditStyle(m.GetOwner(), m.GetPath(), LoadResString(5813), pages));
        return;
    }
    if (e.command == 33356) {
        Ungroup(e, m);
        return;
    }
    kShape::Ntfy_event(e, m);
}

// Replaces the symbol by clones of its posed parts, a text box for its label and, where needed, a
// street recalculation and a reordering, all as commands on the same machine. The symbol's parts,
// style and text are still read after the delete command is added, so the object must outlive that
// call.
void kArtic::Ungroup(event_cmd& e, kCmdMachine& m)
{
    kShape* d = m.GetOwner();
    m.AddCommand(new kCmdDelete(d, m.GetPath(), LoadResString(5554)));
    kStyle base;
    GetStyle().CopyTo(base);
    base.RemoveElement(RUNTIME_CLASS(ksText));
    base.RemoveElement(RUNTIME_CLASS(ksAnnot));
    // A blend is swapped for the symbol's single fill colour before the parts are based on this
    // style; if no colour can be read, the blend stays.
    if (const auto* fill = dynamic_cast<const ksFill*>(GetStyle().FindFill()); fill && FillPattern::IsBlend(fill->Pattern)) {
        viColor c;
        if (GetStyle().GetFillColor(c))
            base.SetFillColor(c, 1);
    }
    const bool shift = (e.keyFlags & KeyFlag::Shift) != 0;
    std::vector<uint32_t> layerPath = m.GetPath();
    // The shape id at the end gives way to 0, so a path of 4, 17 becomes 4, 0 and names the layer
    // without a shape.
    if (!layerPath.empty())
        layerPath.back() = 0;
    bool first = true;
    bool streetLanded = false;
    for (kShape* posed : posedParts.Shapes()) {
        kShape* c = posed->Clone();
        if (!c)
            continue;
        viColor lc;
        // Tested before the style is rebased, because rebasing could give the clone another line
        // colour and hide that it had none of its own.
        const bool drop = !c->GetProperty(12).empty() && c->GetStyle().GetLineColor(lc) && lc.GetColor() == -1;
        // Holding Shift leaves the parts with their own styles, without the symbol's style
        // underneath.
        if (!shift) {
            c->GetStyle().RebaseOn(base);
        }
        if (Qry_Flag(1, ArticFlag::NoMergePaint)) {
            for (uint16_t id : {uint16_t(17), uint16_t(49), uint16_t(50), uint16_t(51)})
                c->SetProperty(id, L"");
            c->Exec_FlagSet(1, ArticFlag::ProjComp, false);
            c->Exec_FlagSet(1, ArticFlag::BBoxExclude, false);
        }
        if (drop) {
            // No command takes a dropped clone over, so it is freed here.
            delete c;
            continue;
        }
        if (IsKindOfNamed(*c, "kStrt"))
            streetLanded = true;
        m.AddCommand(new kCmdAddShape(d, layerPath, c, true, first));
        // Cleared after an actual add, so skipped or dropped parts at the front do not use up the
        // first-shape flag.
        first = false;
    }
    // Streets set free on a street layer meet the others there.
    if (auto* drawing = dynamic_cast<kDrawing*>(d); streetLanded && drawing && !m.GetPath().empty())
        if (kLayer* layer = drawing->FindLayerById(int32_t(m.GetPath().front())); layer && IsKindOfNamed(*layer, "kStrtLayer"))
            m.AddCommand(new kCmdRecalcStreets(d, layerPath));
    WorldRect box;
    double angle = 0;
    bool constrain = false;
    const std::wstring text = GetText();
    // Text that is empty or made of spaces alone leaves no text box behind.
    if (text.find_first_not_of(L' ') != std::wstring::npos && GetLabelBox(box, angle, constrain)) {
        // The text in force for the symbol: its own text in the font of the innermost
        // level that sets one.
        const ksText* t = nullptr;
        if (auto* drawing = dynamic_cast<kDrawingServices*>(d))
            t = drawing->GetEffectiveTextStyle(m.GetPath());
        if (!t)
            t = dynamic_cast<ksText*>(GetStyle().FindText());
        if (t) {
            ksText label(*t);
            // In a Windows font a negative height means character height, not cell height. A box
            // from 100 to 130 gives -30.
            label.Font.lfHeight = -std::abs(box.top - box.bottom);
            label.SetBkColorOwn(viColor(-1, 0));
            auto* tb = new kCfTxt(label, box, angle);
            tb->GetStyle().SetLineColorRGB(COLORREF(-1), 0);
            m.AddCommand(new kCmdAddShape(d, layerPath, tb, true, false));
        }
    }
    // Shapes that stood above the symbol are brought to the front one by one in their old order,
    // which puts them above the new parts. With A, S, B, C and S split into p and q, the result is
    // A, p, q, B, C. The symbol is found by pointer, so it must still be in the layer's list here.
    if (auto* drawing = dynamic_cast<kDrawing*>(d); drawing && m.GetPath().size() >= 2) {
        const uint32_t layerId = m.GetPath().front();
        if (kLayer* layer = drawing->FindLayerById(int32_t(layerId))) {
            bool after = false;
            for (kShape* s : layer->GetShapes().Shapes()) {
                if (after)
                    m.AddCommand(new kCmdBringToFront(d, {layerId, uint32_t(s->GetId())}));
                if (s == this)
                    after = true;
            }
        }
    }
}

void kArtic::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    if (e.command != L"SETDIMENSION") {
        if (!ExecProjectionCommand(e, m))
            kShape::Exec_Command(e, m);
        return;
    }
    kToolContext* ctx = e.GetToolContext();
    const std::wstring& key = e.value1;
    const std::wstring dims = Qry_DimensionString();
    const SPoint c = GetCenter();
    SPoint end;
    // The projecting line's end is noted before the body changes, so its joints can be aimed back
    // at it afterwards.
    const bool hadEnd = GetProjectionEnd(end);
    // The area before the change is repainted with the new one.
    const WorldRect before = ctx && ctx->dc ? GetExtent(*ctx->dc, false) : WorldRect{};
    std::unique_ptr<ShapeMemBlock> snap;
    if (key == L"_rotation_") {
        const double f = symb::DimensionValueDouble(dims, L"_rotation_");
        // Whole degrees become radians within one turn, keeping the sign: 450 becomes 90 degrees,
        // or about 1.571. From a present angle of 0.524 the body then turns by 1.047.
        const double target = std::fmod(double(e.number1), 360.0) * 3.141592653589793 / 180.0;
        if (target == f) {
            GetStyle().RemoveHandleCache();
            return;
        }
        snap = SaveBodyToMemory();
        RotateAbout(target - f, c);
    } else if (key == L"_width_" || key == L"_height_") {
        const int32_t w = GetStyle().GetDrawnLineWeight();
        // The reported size includes the line weight, which does not scale with the body, so it is
        // taken off both sizes. A width of 104 with weight 4, set to 204, gives 200 / 100 = 2 if
        // the clamp leaves it alone. The subtraction is done in 64 bits to avoid overflow.
        const int32_t j = symb::DimensionValue(dims, key) - w;
        const int32_t n = ClampDimensionSize(int32_t(std::clamp<int64_t>(int64_t(e.number1) - w, INT32_MIN, INT32_MAX)),
                                             ScaleOf(ctx, m));
        if (j == n)
            return;
        // A body with no size left cannot be scaled, and zero would be a divisor below.
        if (j < 1) {
            GetStyle().RemoveHandleCache();
            return;
        }
        snap = SaveBodyToMemory();
        const double r = symb::DimensionValueDouble(dims, L"_rotation_");
        const double s = double(n) / double(j);
        // Width and height run along the symbol's own axes, so it is turned upright, scaled and
        // turned back about the same centre. Scaling it while turned would skew it.
        if (r != 0.0)
            RotateAbout(-r, c);
        Matrix sm(3, 3);
        sm.SetScaleAbout(key == L"_width_" ? s : 1.0, key == L"_width_" ? 1.0 : s, c);
        Transform(sm);
        if (r != 0.0)
            RotateAbout(r, c);
    } else {
        GetStyle().RemoveHandleCache();
        return;
    }
    if (hadEnd && GetPosedProjectionPart()) {
        std::vector<kArticConn*> aim;
        // The joints are gathered first, so the list is not being walked while AimJointAt works on
        // it.
        for (auto& j : joints)
            if (j->parentId == projectionPartId)
                aim.push_back(j.get());
        for (kArticConn* j : aim)
            AimJointAt(*j, end);
        RebuildPose();
    }
    if (ctx && ctx->dc)
        InvalidateShapeRect(*ctx, before);
    if (ctx)
        Invalidate(*ctx);
    m.AddCommand(new kCmdMorphPosition(m.GetOwner(), m.GetPath(), std::move(snap), e.value2));
    GetStyle().RemoveHandleCache();
}

// Hands kLayer callbacks that build and recognise these symbol kinds. The link maker returns null
// for a shape that is not a region symbol, and recordMetrics passes over such shapes.
void InstallArticulatedKinds()
{
    kLayer::SymbolKinds kinds;
    kinds.articulated = [](std::vector<kShape*>& clones) -> kShape* { return new kArtic(clones); };
    kinds.regionSymbol = [](kLayer& layer, int textKind) -> kShape* {
        auto* s = new kRSymb(layer.GetShapes(), uint8_t(textKind));
        return s;
    };
    kinds.isRegionSymbol = [](const kShape& s) { return dynamic_cast<const kRSymb*>(&s) != nullptr; };
    // A crosswalk symbol stays a crosswalk (it fits the street it lands on).
    kinds.isCrosswalk = [](const kShape& s) {
        const auto* wrap = dynamic_cast<const kCfWrap*>(&s);
        return wrap && CrosswalkOps::Is(wrap->GetBaseFigure());
    };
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
// Initialising this constant does the registration at load time. C++ sets no order between such
// constants in different source files, so another file's start-up code cannot count on the kinds
// being there.
const bool g_articKindsInstalled = [] {
    InstallArticulatedKinds();
    return true;
}();
} // namespace
