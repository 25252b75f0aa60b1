// Tool makers of the line family: line, arc, connected lines, highlighter, dimension
// line, callout, measuring tape, stripe and parking stalls. They register themselves
// at start-up (with the drawing's line maker, the labelled icons and the navigator
// items' parts); InstallLineTools registers the makers again after ClearToolMakers.
#include "lines/line_tools.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/layer_tools.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/figure_ui.h"
#include "figures/ol_arc.h"
#include "figures/poly.h"
#include "lines/callout.h"
#include "lines/crater.h"
#include "lines/free_stripe.h"
#include "lines/icon.h"
#include "lines/ln_shadow.h"
#include "lines/ln_symb.h"
#include "lines/artic.h"
#include "lines/r_symb.h"
#include "figures/lasso.h"
#include "lines/ln_term.h"
#include "lines/multi_fig_wrap.h"
#include "shapes/shape_path.h"
#include "lines/ln_wrap.h"
#include "lines/nav_item.h"
#include "lines/parking.h"
#include "lines/tape.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/style.h"
#include "shapes/text_style.h"
#include "core/settings_mgr.h"
#include "shapes/dgm_scale.h"

namespace {

// Seed geometry shared by the makers: a short line of 5 units along x, which the drawing gesture
// then stretches. A seed with some length still has a direction.
const SPoint kOrigin(0, 0);
const SPoint kSeedEnd(5, 0);

// Gives null when the machine's owner is not a drawing, for instance a bare layer. Callers have to
// allow for that.
kDrawing* DrawingOfMachine(kCmdMachine& m) { return dynamic_cast<kDrawing*>(m.GetOwner()); }

// Takes the scale of the view being drawn in if there is one, then the drawing's, then a default
// one, so that the makers can turn settings into lengths even without a view or a drawing.
DgmScale ScaleOf(event_cmd& e, kCmdMachine& m)
{
    if (kToolContext* ctx = e.GetToolContext(); ctx && ctx->dc)
        return ctx->dc->GetScale();
    if (kDrawing* d = DrawingOfMachine(m))
        return d->GetScale();
    return DgmScale();
}

// Line weights are 16 bits wide. Clamping first keeps a large or negative length from wrapping:
// 70000 becomes 65535 where a bare cast would give 4464, and -3 becomes 0.
uint16_t Weight(int32_t lu) { return uint16_t(std::clamp<int32_t>(lu, 0, 0xFFFF)); }

// Returned by value; the makers copy it into a new outline, so no two shapes share one.
olArc SeedSegment() { return olArc(kOrigin, kSeedEnd, 0, kOrigin); }

// The prompt flag keeps the length out of the status text. 0x00FFFF is a COLORREF with red and
// green full, which is yellow.
kShape* Highlighter(event_cmd& e)
{
    auto* shape = new kLnWrap(new olPolyArc(SeedSegment()));
    shape->Exec_FlagSet(LnWrapFlag::kGroup, LnWrapFlag::HighlighterPrompt, true);
    shape->GetStyle().SetLineColorRGB(0x00FFFF, 0);
    kToolContext* ctx = e.GetToolContext();
    // Twice the pick tolerance makes the stroke as wide as the zone in which a click hits. Without
    // a tool context, the tolerance for no view is used.
    const int32_t weight = ctx ? int32_t(2 * GetPickTolerance(*ctx)) : 2 * PickTolerance(nullptr);
    shape->GetStyle().SetLineWeight(Weight(weight));
    return shape;
}

kShape* DimensionLine(kLayer& layer, kCmdMachine& m)
{
    // The drawing builds the line, so without a drawing there is no tool shape and the result is
    // null.
    kDrawing* d = DrawingOfMachine(m);
    kShape* shape = d ? d->CreateDimensionLine(uint32_t(layer.GetId())) : nullptr;
    if (shape)
        shape->Exec_FlagSet(LnWrapFlag::kGroup, LnWrapFlag::DimensionLinePrompt, true);
    return shape;
}

// The drawing's default and dimension lines: styled by the drawing and the layer, with
// the text style in force there.
kShape* DrawingLine(kDrawing& d, uint32_t layerId, int32_t length, bool dimension)
{
    // A length of zero or less is raised to 1, so that the line does not collapse to a point. The
    // unique_ptr owns the line until it is released to the caller.
    auto line = std::make_unique<kLnWrap>(kOrigin, SPoint(std::max(length, 1), 0), kOrigin);
    // A dimension line gets its whole setup from SetupAsDimensionLine, so the styling and the
    // Recalc below are skipped for it.
    if (dimension) {
        line->SetupAsDimensionLine(&d, &layerId);
        return line.release();
    }
    // The drawing's style goes in before the layer's, so the layer has its turn on top of it. The
    // order matters.
    line->GetStyle().InheritFrom(d.GetStyle());
    if (const kStyle* ls = d.GetLayerStyle(layerId))
        line->InheritStyle(*ls);
    if (const ksText* inForce = d.GetEffectiveTextStyle(std::vector<uint32_t>{layerId})) {
        // Works on a copy, so the style in force is left as it was. Its text is cleared because
        // the line should take over the look and not any words held there.
        auto text = std::make_unique<ksText>(*inForce);
        text->SetText(L"");
        line->GetStyle().InsertAfter(std::move(text));
    }
    // Comes last, once the style and text elements that the layout depends on are in place.
    line->Recalc();
    return line.release();
}

// The callout gets its text through the layer so that the text style in force there
// applies; the machine that records it is dropped unexecuted, leaving no undo step.
kShape* Callout(kLayer& layer, event_cmd& e, kCmdMachine& m)
{
    kDrawing* d = DrawingOfMachine(m);
    auto* shape = new kCallout(olLn(kOrigin, kSeedEnd));
    shape->Term.EnableDefault(d);
    // The shape joins the layer for a moment, because the text command below finds its style
    // through the path of ids and needs an id for that.
    const int32_t id = layer.AddShape(shape, false);
    shape->GetStyle().SetLineColorRGB(0x0000FF, 0);
    // The line is a fifth as thick as the terminator is wide, for example 4 for a width of 20.
    // EnableDefault has to run first, since it prepares the terminator.
    shape->GetStyle().SetLineWeight(Weight(shape->Term.WidthLu / 5));
    {
        // The path starts below the machine's owner. With a drawing as owner it is layer id, then
        // shape id; with the layer itself as owner it is the shape id alone, which is why the
        // layer id is pushed conditionally.
        kCmdMachine scratch(d ? static_cast<kShape*>(d) : static_cast<kShape*>(&layer));
        if (d)
            scratch.PushId(uint32_t(layer.GetId()));
        scratch.PushId(uint32_t(id));
        event_shapeAttrib text(e.GetToolContext(), L"SETTEXT", L"", L"(new note)", L"", 0, 0, 0);
        shape->Exec_Command(text, scratch);
    }
    // Takes the shape out again and hands it to the caller, so the layer is left without it until
    // the tool places it.
    return layer.RemoveShape(id);
}

kShape* Stripe(event_cmd& e, kCmdMachine& m)
{
    // The stripe's width is its line weight, read from the street settings in the scale of the
    // view or drawing, then held to 16 bits.
    const DgmScale scale = ScaleOf(e, m);
    auto* shape = new kFrStrp(new olArc(SeedSegment()));
    shape->GetStyle().SetLineWeight(
        Weight(scale.ReadLengthSetting(L"StreetDefaults", L"StripeWidth", L"4 in", 5)));
    return shape;
}

kShape* Parking(event_cmd& e, kCmdMachine& m)
{
    const DgmScale scale = ScaleOf(e, m);
    const int32_t width = scale.ReadLengthSetting(L"StreetDefaults", L"ParkingStallWidth", L"8.5 ft", 1020);
    const int32_t length = scale.ReadLengthSetting(L"StreetDefaults", L"ParkingStallLength", L"18 ft", 2160);
    const int32_t stripe = scale.ReadLengthSetting(L"StreetDefaults", L"StripeWidth", L"4 in", 5);
    // Both ends lie at the origin, so unlike the stripe's seed this line has no length until it is
    // drawn. Width and length are those of one stall; the painted stripe's width goes into the
    // line weight.
    auto* shape = new kLnParking(kOrigin, kOrigin, width, length, kOrigin);
    shape->GetStyle().SetLineWeight(Weight(stripe));
    return shape;
}

// The blast crater: a "*" label in the crater colour, bold 20 pt in the font in force.
kShape* CraterTool(kCmdMachine& m)
{
    // A square of 1000 units centred on the origin. World y grows upwards, so the top is 500 and
    // the bottom -500.
    auto c = std::make_unique<kCrater>(WorldRect{-500, 500, 500, -500}, 2500.0);
    kShape* owner = m.GetOwner();
    const std::vector<uint32_t> path = m.GetPath();
    c->SetText(owner, path, L"*");
    auto* text = dynamic_cast<ksText*>(c->GetStyle().FindText());
    // SetText should have left a text element to style. If there is none, the crater is returned
    // without the colour and font below.
    if (!text)
        return c.release();
    CSettingsMgr* settings = DgmScale::Environment().userSettings;
    // 65535 is 0x00FFFF, yellow. It serves both when there is no settings store and when the store
    // lacks the entry.
    const int32_t colour = settings ? settings->GetProfileIntW(L"Colors", L"CraterToolText", 65535) : 65535;
    text->SetTextColor(viColor(colour, 0));
    LOGFONTW font;
    InitDefaultLogFont(font);
    if (kDrawing* d = DrawingOfMachine(m))
        if (const ksText* inForce = d->GetEffectiveTextStyle(path))
            font = inForce->Font;
    // Weight and height are set after the font in force was copied, or that copy would overwrite
    // them. At 20 units a point, 20 pt is 400; the minus sign asks for character height instead of
    // cell height.
    font.lfWeight = 700;
    font.lfHeight = -400;
    text->SetFont(font);
    return c.release();
}

// Ties tool numbers to functions that build a new shape, which the caller takes over. It is both
// the installer registered at start-up and the body of InstallLineTools, so it must stand being
// run repeatedly.
void InstallMakers()
{
    SetToolMaker(33832, [](int32_t, kLayer&, event_cmd&, kCmdMachine& m) { return CraterTool(m); });
    // The arc, line and connected-lines tools all build a kLnWrap; what sets them apart is the
    // outline given to it: olArc here, olLn for 33811 and olPolyArc for 33816.
    SetToolMaker(33801, [](int32_t, kLayer&, event_cmd&, kCmdMachine&) -> kShape* {
        return new kLnWrap(new olArc(SeedSegment()));
    });
    SetToolMaker(33811, [](int32_t, kLayer&, event_cmd&, kCmdMachine&) -> kShape* {
        return new kLnWrap(new olLn(kOrigin, kSeedEnd));
    });
    SetToolMaker(33816, [](int32_t, kLayer&, event_cmd&, kCmdMachine&) -> kShape* {
        return new kLnWrap(new olPolyArc(SeedSegment()));
    });
    SetToolMaker(33812, [](int32_t, kLayer&, event_cmd&, kCmdMachine&) -> kShape* {
        return new kLnTp(kOrigin, kSeedEnd, kOrigin);
    });
    SetToolMaker(33828, [](int32_t, kLayer&, event_cmd& e, kCmdMachine&) { return Highlighter(e); });
    SetToolMaker(33807, [](int32_t, kLayer& l, event_cmd&, kCmdMachine& m) { return DimensionLine(l, m); });
    SetToolMaker(33803, [](int32_t, kLayer& l, event_cmd& e, kCmdMachine& m) { return Callout(l, e, m); });
    SetToolMaker(33822, [](int32_t, kLayer&, event_cmd& e, kCmdMachine& m) { return Stripe(e, m); });
    SetToolMaker(33815, [](int32_t, kLayer&, event_cmd& e, kCmdMachine& m) { return Parking(e, m); });
}

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. Equal distances on either side
// thus round to the same size.
int32_t RoundAway(double v) { return int32_t(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

// The symbol along the axis line: each other shape of the layer becomes a part, a
// stretched line a parallel at its distance, anything else copies repeated along it.
kShape* LineSymbol(const kShape& axisShape, kLayer& layer, const DgmScale& scale)
{
    const kLnWrap* axisLine = axisShape.Qry_AsLineWrapConst();
    const outlineFigure* base = axisLine ? axisLine->GetBaseFigure() : nullptr;
    // The parts are laid out on a private copy of the outline, which later becomes the symbol's
    // own. A shape that is no line, or a line without a base figure, leaves it null and no symbol
    // is built.
    std::unique_ptr<outlineFigure> axis(base ? dynamic_cast<outlineFigure*>(base->Clone()) : nullptr);
    if (!axis)
        return nullptr;
    const SPoint a0 = axis->GetStartPoint(), a1 = axis->GetEndPoint();
    const int32_t axisLength = RoundAway(axis->GetLength());
    std::vector<std::unique_ptr<kShape>> parts;
    for (kShape* c : layer.GetShapes().Shapes()) {
        if (c == &axisShape) {
            // The axis line itself is drawn in the symbol only when this flag is set, as a shadow
            // at offset 0; otherwise it just gives the path.
            if (c->Qry_Flag(4, 0x2))
                parts.push_back(std::make_unique<kLnShadow>(*axisLine, 0));
            continue;
        }
        const kLnWrap* line = c->Qry_AsLineWrapConst();
        if (line && c->Qry_Flag(4, 0x4)) {
            // Distance of the line's start from the axis line, on the line's side.
            const outlineFigure* own = line->GetBaseFigure();
            const SPoint p = own ? own->GetStartPoint() : line->Outline.GetStartPoint();
            const double dx = double(a1.x) - a0.x, dy = double(a1.y) - a0.y;
            const double len2 = dx * dx + dy * dy;
            double h = 0;
            if (len2 > 0) {
                // Projects the start point on the straight line through the axis ends. t is not
                // clamped, so a point beyond an end is still measured squarely. With the axis from
                // (0, 0) to (100, 0) and p at (30, -20), t is 0.3 and h is 20. If both ends
                // coincide, h stays 0.
                const double t = ((double(p.x) - a0.x) * dx + (double(p.y) - a0.y) * dy) / len2;
                h = std::hypot(double(p.x) - (a0.x + t * dx), double(p.y) - (a0.y + t * dy));
            }
            int32_t offset = RoundAway(h);
            // The distance has no sign, so the side is found by trying a parallel on both sides
            // and keeping the one nearer to p. A tie, or a parallel that can't be made, leaves the
            // offset positive.
            std::unique_ptr<outlineFigure> plus(axis->CreateParallel(offset)), minus(axis->CreateParallel(-offset));
            if (plus && minus && minus->DistanceTo(p) < plus->DistanceTo(p))
                offset = -offset;
            parts.push_back(std::make_unique<kLnShadow>(*line, offset));
            continue;
        }
        const WorldRect b = c->GetBounds();
        // The centre of the bounds relative to the axis start, in plain world x and y. With left
        // 40, right 60 and a0.x 10, along is 40. The sum is made in 64 bits because two large
        // coordinates could overflow 32.
        const int32_t along = int32_t((int64_t(b.left) + b.right) / 2 - a0.x);
        const int32_t across = int32_t((int64_t(b.top) + b.bottom) / 2 - a0.y);
        // Starts as the axis length. Flag 0x80 wins over 0x40, and both win over a length typed in
        // property 28; text that can't be parsed falls back to the axis length.
        int32_t code = axisLength;
        if (c->Qry_Flag(1, 0x80)) {
            code = -2;
        } else if (c->Qry_Flag(1, 0x40)) {
            code = -1;
        } else if (const std::wstring repeat = c->GetProperty(28); !repeat.empty()) {
            int32_t lu = 0;
            code = scale.ParseUserLength(repeat, lu) ? lu : axisLength;
        }
        kCfWrap* closed = c->Qry_AsFigureWrap();
        if (line) {
            // A line without a base figure adds no part, as it does not reach the cloning branch
            // below.
            if (const outlineFigure* own = line->GetBaseFigure()) {
                auto part = std::make_unique<kMultiFigWrap>(*own, *axis, along, across, code);
                part->CopyAttributesFrom(*c);
                parts.push_back(std::move(part));
            }
        } else if (closed && closed->GetFigure() && c->GetText().empty()) {
            auto part = std::make_unique<kMultiFigWrap>(*closed->GetFigure(), *axis, along, across, code);
            part->CopyAttributesFrom(*c);
            parts.push_back(std::move(part));
        } else if (kShape* copy = c->Clone()) {
            // Takes what the figure branches can't: closed figures that carry text, and shapes of
            // other kinds. The whole shape is cloned, so its text comes along.
            auto part = std::make_unique<kMultiShapeWrap>(std::unique_ptr<kShape>(copy), along, across, code);
            // The constructor was not given the axis, so the layout is a separate step and must
            // happen while axis still holds the figure.
            part->LayoutAlongFigure(*axis);
            parts.push_back(std::move(part));
        }
    }
    if (parts.empty())
        return nullptr;
    auto symbol = std::make_unique<kLnSymb>();
    // The symbol takes over the axis here and the pointer is null afterwards, so this has to stay
    // behind the loop that reads it.
    symbol->SetOutline(axis.release());
    // Adding at the tail keeps the parts in the order of the layer's shapes.
    for (auto& part : parts)
        symbol->Parts.AddTail(part.release());
    symbol->Recalc();
    return symbol.release();
}

// The typed layer commands' samples of the line family's kinds.
std::vector<kShape*> SampleShapes(const std::wstring& kind, kLayer&, kToolContext&)
{
    // The caller takes over the raw pointers. Case is ignored in the kind, and an unknown kind
    // gives an empty list.
    std::vector<kShape*> out;
    if (EqualsNoCase(kind, std::wstring(L"kcrater"))) {
        out.push_back(new kCrater(WorldRect{-2500, 2500, 2500, -2500}, 2500.0));
    } else if (EqualsNoCase(kind, std::wstring(L"star"))) {
        cfSq square(SPoint(0, 0), 1000, 0.0);
        for (int i = 0; i < 10; ++i) {
            cfPolyg* polygon = nullptr;
            // Ten figures in a row: i from 0 to 5 asks for stars with 3 to 8, i from 6 to 8 for
            // regular polygons with 3 to 5, and the last for one with 8, turned by pi/8.
            if (i < 6)
                polygon = cfPolyg::CreateStar(square, uint16_t(3 + i));
            else if (i < 9)
                polygon = cfPolyg::CreateRegularPolygon(square, uint16_t(i - 3), 0.0);
            else
                polygon = cfPolyg::CreateRegularPolygon(square, 8, 0.39269908169872414);
            if (polygon) {
                auto* figure = new kCfWrap();
                figure->SetFigure(polygon);
                out.push_back(new kRSymb(figure));
            }
            // The square moves on even if no polygon came back, so a missing figure leaves a gap
            // and the others keep their places.
            const int32_t step[2] = {1000, 1000};
            square.Offset(step);
        }
    } else if (EqualsNoCase(kind, std::wstring(L"Body"))) {
        const wchar_t* parts[] = {L"Primary", L"ArmUpperR", L"ArmLowerR", L"HandR"};
        std::vector<kShape*> figures;
        for (int i = 0; i < 4; ++i) {
            auto* rect = new kCfWrap();
            rect->SetFigure(new cfRect(SPoint(500 + 900 * i, 500 + 900 * i), 1000, -1000, 0.0));
            rect->SetProperty(49, parts[i]);
            figures.push_back(rect);
        }
        // Joint i names part i in property 50 and part i + 1 in property 51, so the four
        // rectangles form a chain. The last joint has no next part and gets no property 51.
        const SPoint joints[] = {{900, 900}, {1900, 1900}, {2800, 2800}, {3700, 3700}};
        for (int i = 0; i < 4; ++i) {
            auto* joint = new kCfWrap();
            joint->SetFigure(new cfCirc(joints[i], 50));
            joint->SetProperty(50, parts[i]);
            if (i < 3)
                joint->SetProperty(51, parts[i + 1]);
            figures.push_back(joint);
        }
        out.push_back(new kArtic(figures));
    } else if (EqualsNoCase(kind, std::wstring(L"Lasso"))) {
        out.push_back(new kLasso(new cfRect(SPoint(0, 0), 1000, 1000, 0.0)));
    }
    return out;
}

// A copy of the shape, top at y = 0, above a label box with the shape's Label.
kShape* LabeledIcon(const kShape& shape, int32_t w, int32_t h, const ksText& style)
{
    LOGFONTW font;
    InitDefaultLogFont(font);
    // The include bits tell which fields of the style are set: 0x10 the font, 0x4 the horizontal
    // and 0x8 the vertical alignment. A field not included gets the default given here.
    if (style.IncludeBits & 0x10)
        font = style.Font;
    const uint8_t horizontal = (style.IncludeBits & 0x4) ? style.AlignHorz : 1;
    const uint8_t vertical = (style.IncludeBits & 0x8) ? style.AlignVert : 0;
    const std::wstring label = shape.GetProperty(18);
    std::unique_ptr<kShape> copy(shape.Clone());
    if (!copy)
        return nullptr;
    // Centre first, then top: the second step moves the copy down to y = 0 and would be undone by
    // a later centring.
    copy->MoveCenterTo(SPoint(0, 0));
    copy->AlignTop(0);
    const WorldRect b = copy->GetBounds();
    // The box centre, placed so that its top edge is one unit below the copy. With the top at 0,
    // the bottom at -100 and h = 40, y is -121 and the box begins at -101.
    const int32_t y = int32_t(int64_t(b.bottom) - b.top - h / 2 - 1);
    auto box = std::make_unique<kCfWrap>(new cfRect(SPoint(0, y), w, h, 0.0));
    StyleIconLabelBox(*box, font, horizontal, vertical, label);
    std::vector<kShape*> parts{copy.release(), box.release()};
    auto* icon = new kIcon(parts);
    // Attributes come from the source shape, not from the copy, and are in place before Rebuild
    // puts the icon together.
    icon->CopyAttributesFrom(shape);
    icon->Rebuild();
    return icon;
}

// The world-space parts of a navigator item, for the tool tips of icon layers.
void NavItemParts(const kShape& item, std::vector<const kShape*>& parts)
{
    // Items of other kinds add nothing to the list. The pointers are borrowed from the item and
    // stay valid only as long as its display shapes do.
    if (auto* nav = dynamic_cast<const kNavItem*>(&item))
        for (const kShape* p : nav->DisplayShapes.Shapes())
            parts.push_back(p);
}

// The value is of no interest; initialising it runs the registrations before main. The functions
// it names must therefore not depend on objects defined further down.
const bool kLineToolsInstalled = [] {
    kShape::SetLabeledIconMaker(LabeledIcon);
    kLayer::SetNavItemParts(NavItemParts);
    AddToolMakerInstaller(InstallMakers);
    kDrawing::SetLineMaker(DrawingLine);
    kLayer::LineSymbolKinds lineSymbols;
    lineSymbols.build = LineSymbol;
    lineSymbols.showDimensions = [](kShape& s) {
        if (auto* line = dynamic_cast<kLnWrap*>(&s))
            line->DimensionFlag = 1;
    };
    kLayer::SetLineSymbolKinds(std::move(lineSymbols));
    kLayer::AddSampleShapeMaker(SampleShapes);
    // Gives a line a fresh one-segment chain to be drawn from. The result tells the caller whether
    // the shape was a line at all; other shapes are left untouched.
    SetLineSeedOutline([](kShape& s) {
        auto* line = dynamic_cast<kLnWrap*>(&s);
        if (!line)
            return false;
        line->SetOutline(new olPolyArc(SeedSegment()));
        line->Recalc();
        return true;
    });
    return true;
}();

} // namespace

// Repeats only the tool makers; the other hooks are set once, at start-up. Calling it also makes a
// linker keep this object file when it sits in a static library, and with it the start-up
// registration.
void InstallLineTools()
{
    (void)kLineToolsInstalled;
    InstallMakers();
}
