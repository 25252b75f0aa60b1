// Commands, events, dimension editing, ring swap, placement gesture and handle drags
// of the placed symbol.
#include <algorithm>
#include <cmath>
#include <cwchar>

#include "core/text_util.h"
#include "core/res_string.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/layer_tools.h"
#include "figures/cf_wrap.h"
#include "figures/figure_ui.h"
#include "figures/poly.h"
#include "figures/text_box.h"
#include "lines/ln_wrap.h"
#include "lines/r_symb.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/color_access.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/figure.h"
#include "shapes/handles.h"
#include "shapes/shape_path.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"

using namespace GlobalUtil;

namespace {

// One degree in radians. SwapInRing divides an angle by it to find whether the angle rounds to 0
// or 360 whole degrees.
constexpr double kDegree = 0.017453293;

bool RSymbIs(const std::wstring& a, const wchar_t* b)
{
    return EqualsNoCase(a, std::wstring(b));
}

// Does nothing without a tool context, so the command handlers can call it without checking first.
void InvalidateExtent(kShape& s, kToolContext* ctx)
{
    if (ctx)
        s.Invalidate(*ctx);
}

// Takes half of the difference from the lower edge instead of halving the sum of both edges, which
// keeps large coordinates from overflowing. An odd span is cut: left 0 and right 5 give 2.
SPoint RSymbCmdCentreOf(const WorldRect& r)
{
    return SPoint(r.left + (r.right - r.left) / 2, r.bottom + (r.top - r.bottom) / 2);
}

// Rounds to the nearest integer, an exact half toward zero.
int32_t RoundHalfDown(double v)
{
    return RoundHalfTowardZero(v);
}

// Needs an owner that is a drawing and a path of at least two ids, whose first is the layer's;
// otherwise it returns null and leaves the list as it was. The shapes are appended in the layer's
// own order and stay the layer's property.
kShape* LayerOf(kCmdMachine& m, std::vector<kShape*>* shapes)
{
    auto* drawing = dynamic_cast<kDrawing*>(m.GetOwner());
    if (!drawing || m.GetPath().size() < 2)
        return nullptr;
    kLayer* layer = drawing->FindLayerById(int32_t(m.GetPath().front()));
    if (layer && shapes)
        for (kShape* s : layer->GetShapes().Shapes())
            shapes->push_back(s);
    return layer;
}

} // namespace

// The scale of the device context wins over that of the owning drawing. With neither at hand the
// result is a default scale, so callers get a usable value without a null check.
DgmScale kRSymb::ScaleFor(kToolContext* ctx, kCmdMachine* m)
{
    if (ctx && ctx->dc)
        return ctx->dc->GetScale();
    if (m)
        if (auto* d = dynamic_cast<kDrawing*>(m->GetOwner()))
            return d->GetScale();
    return DgmScale();
}

// ---- attribute commands -----------------------------------------------------------

void kRSymb::SetTextFromEvent(const std::wstring& text, kCmdMachine& m)
{
    // A symbol that already has a text element keeps it, and with it the style and alignment. The
    // layout is dropped only when the words differ.
    if (ksText* t = GetTextElement()) {
        if (t->TheText != text) {
            t->SetText(text);
            t->InvalidateLayout();
        }
        return;
    }
    ksText* made = EnsureTextElement(m.GetOwner(), m.GetPath());
    // The default font is a fallback for when no text element could be made from the owner and
    // path. If that fails too, the method leaves without setting a text.
    if (!made) {
        LOGFONTW font;
        InitDefaultLogFont(font);
        made = GetStyle().FindOrAddText(font, 1, 1);
    }
    if (!made)
        return;
    made->SetText(text);
    made->IncludeBits |= 4 | 8;  // both alignments count as set
    made->SetBkColorOwn(viColor(0xFFFFFF, 0));
    // A background colour of the text style in force is no longer inherited by the
    // components that show it.
    auto* services = dynamic_cast<kDrawingServices*>(m.GetOwner());
    // The style in force comes from the drawing, not from the element just made. Bit 2 of its
    // IncludeBits decides whether it has a background colour that the components must be told
    // about.
    const ksText* inForce = services ? services->GetEffectiveTextStyle(m.GetPath()) : nullptr;
    if (!inForce || !(inForce->IncludeBits & 2))
        return;
    XmlCursor xml;
    viColor colour = inForce->BkColor;
    xml.AddElem(L"C");
    colour.XmlSerialize(xml, true);
    const std::wstring argument = xml.GetDoc();
    bool changed = false;
    // Each component gets its own record, so a nonzero count in any one of them is enough to ask
    // for the rebuild, which then runs once after the loop rather than once per component.
    for (kShape* comp : Components.Shapes()) {
        kBroadcastResources record;
        comp->Ntfy_Broadcast(L"TEXTBKCOLOR_UNINHERIT", argument, record);
        changed = changed || record.acted != 0;
    }
    if (changed)
        Rebuild();
}

// The snapshot is taken before the text changes and then moves into the command, which needs the
// earlier state. With TxtMult set, the components are rebuilt and the extent may differ
// afterwards, so it is invalidated a second time to cover the new outline as well.
void kRSymb::HandleSetText(event_shapeAttrib& e, kCmdMachine& m)
{
    SnapshotPtr snap = SaveStateToMemory();
    kToolContext* ctx = e.GetToolContext();
    InvalidateExtent(*this, ctx);
    SetTextFromEvent(e.value1, m);
    if (!GetProperty(SymbProp::TxtMult).empty()) {
        Rebuild();
        InvalidateExtent(*this, ctx);
    }
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5532)));
}

// Steps through 0, 1, 2, 3, 4 and back to 0. Position 4 is the one inside the symbol and is
// offered only if GetInsideTextBox finds room; otherwise 3 goes straight to 0.
uint8_t kRSymb::NextTextPosition() const
{
    if (TextPosition >= 4)
        return 0;
    if (TextPosition == 3) {
        WorldRect box;
        double angle = 0;
        int constrain = 0;
        return GetInsideTextBox(box, angle, constrain) ? 4 : 0;
    }
    return uint8_t(TextPosition + 1);
}

// Each branch that recognises its command returns, and the rest falls through to kShape. SETTEXT
// and SETDIMENSION must match exactly, while the other two names ignore case.
void kRSymb::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    if (e.command == L"SETTEXT") {
        HandleSetText(e, m);
        return;
    }
    if (RSymbIs(e.command, L"NEXTTEXTPOSITION")) {
        SnapshotPtr snap = SaveStateToMemory();
        InvalidateExtent(*this, ctx);
        TextPosition = NextTextPosition();
        m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5402)));
        return;
    }
    if (e.command == L"SETDIMENSION") {
        // Only a change repaints: where the symbol was and where it is now.
        const WorldRect before = ctx && ctx->dc ? GetExtent(*ctx->dc, false) : WorldRect{};
        // ApplyDimension returns the state from before the change, or null when the key is unknown
        // or the rotation is already as asked. A null therefore means no repaint and no undo step.
        SnapshotPtr snap = ApplyDimension(e.value1, e.number1, ScaleFor(ctx, &m));
        if (snap) {
            if (ctx && ctx->dc)
                InvalidateShapeRect(*ctx, before);
            InvalidateExtent(*this, ctx);
            m.AddCommand(new kCmdMorphPosition(m.GetOwner(), m.GetPath(), std::move(snap), e.value2));
        }
        // Runs whether or not something changed, because handles built for the old size or angle
        // would no longer fit the frame.
        ClearHandles();
        return;
    }
    if (RSymbIs(e.command, L"SETCUSTOMTEXT")) {
        // A placeholder text through the shape's plain text setter.
        if (GetSymbolText().empty())
            SetText(m.GetOwner(), m.GetPath(), L"*");
        InvalidateExtent(*this, ctx);
        // An index outside 0 to 3 holds no text: it changes nothing but still records its step.
        const int index = e.number1;
        // An index out of range is compared as if its text were empty. Index 4 with the value "A"
        // differs, so a step is recorded and nothing is stored; index 4 with an empty value is
        // equal and returns at once.
        const bool inRange = index >= 0 && index <= 3;
        if ((inRange ? CustomTexts[size_t(index)] : std::wstring()) == e.value1)
            return;
        SnapshotPtr snap = SaveStateToMemory();
        if (inRange)
            CustomTexts[size_t(index)] = e.value1;
        m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5532)));
        if (GetSymbolText().empty())
            SetText(m.GetOwner(), m.GetPath(), L"*");
        return;
    }
    kShape::Exec_Command(e, m);
}

// ---- dropped text -----------------------------------------------------------------

uint8_t kRSymb::TextPositionForPoint(const SPoint& p) const
{
    // Finds the frame edge whose midpoint is nearest to the point. The edge from corner 0 to
    // corner 1 is position 3, the next ones are 2, 1 and 0. The corners are those of the turned
    // frame, so the answer follows the symbol's rotation.
    const SPointQuad& c = Frame.Corners();
    auto mid = [](const SPoint& a, const SPoint& b) { return SPoint(a.x + (b.x - a.x) / 2, a.y + (b.y - a.y) / 2); };
    const SPoint mids[4] = {mid(c.pt[0], c.pt[1]), mid(c.pt[1], c.pt[2]), mid(c.pt[2], c.pt[3]), mid(c.pt[3], c.pt[0])};
    const uint8_t positions[4] = {3, 2, 1, 0};
    int best = 0;
    double bestD = SPoint::Distance(p, mids[0]);
    for (int i = 1; i < 4; ++i) {
        const double d = SPoint::Distance(p, mids[i]);
        // The strict comparison lets the earlier edge win when two midpoints are equally far away.
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    WorldRect box;
    double angle = 0;
    int constrain = 0;
    // The inside position is chosen only when its centre is strictly nearer than the best edge
    // midpoint, so a tie goes to the edge.
    if (GetInsideTextBox(box, angle, constrain) && SPoint::Distance(p, RSymbCmdCentreOf(box)) < bestD)
        return 4;
    return positions[best];
}

// Tests just the command name and the distance. The class in text2 is compared later, by
// CreateDropFeedback and Exec_ContextCommand.
bool kRSymb::Qry_AcceptsCommand(event_OLEDrag* e, int tolerance)
{
    if (!e || e->text1 != L"SETTEXT")
        return false;
    return DistanceTo(e->point) <= tolerance;
}

// Builds a separate symbol from a copy of the frame and a bar where the text would land, so the
// live symbol is not touched. It returns null when the dragged text is meant for another symbol
// class.
kShape* kRSymb::CreateDropFeedback(event_OLEDrag& e)
{
    if (e.text1 != L"SETTEXT" || !EqualsNoCase(e.text2, GetProperty(SymbProp::Class)))
        return nullptr;
    kToolContext* ctx = e.GetToolContext();
    // Touch mode draws the preview four times as thick.
    const double perPixel = (ctx && ctx->dc ? ctx->dc->GetWorldPerPixel() : 1.0) * (IsTouchScreen() ? 4.0 : 1.0);
    const uint8_t position = TextPositionForPoint(e.point);
    // Without a laid-out text the bar is about twelve pixels thick. The rounding comes before the
    // doubling: at 1.25 units per pixel, 6 * 1.25 = 7.5 rounds to 7 and gives 14.
    int32_t thickness = 2 * RoundHalfDown(6 * perPixel);
    // With a laid-out text the bar takes the average line height instead, the block height divided
    // by the number of lines. The check for empty lines also guards that division.
    if (const ksText* t = GetTextElement(); t && t->GetLayout() && !t->GetLayout()->lines.empty())
        thickness = t->GetLayout()->block.cy / int32_t(t->GetLayout()->lines.size());
    thickness = std::max(thickness, 1);
    // A quarter of width plus height, which is half of the average side: a frame of 400 by 200
    // gives 150. The lower limit of 1 keeps a tiny frame from producing an empty bar.
    const int32_t length = std::max((Frame.GetWidth() + Frame.GetHeight()) / 4, 1);
    const SPoint c = Frame.GetBoxCenter();
    SPoint at = EdgeMidpoint(position);
    double rotation = Frame.GetRotation();
    if (position == 4) {
        WorldRect box;
        double angle = 0;
        int constrain = 0;
        if (GetInsideTextBox(box, angle, constrain))
            at = RSymbCmdCentreOf(box);
    } else {
        // A negative distance pushes the bar away from the centre, so that it lies outside the
        // edge. When the midpoint and the centre coincide there is no direction to push in, and
        // the bar stays put.
        if (!(at == c))
            at.MoveToward(c, -double(thickness));
        // Positions 1 and 3 lie on the other pair of opposite edges, so the bar gets a quarter
        // turn to run along them.
        if (position == 1 || position == 3)
            rotation += 1.5707963267948966;
    }
    std::vector<kShape*> parts{new kCfWrap(new cfRect(Frame)), new kCfWrap(new cfRect(at, length, thickness, rotation))};
    auto* preview = new kRSymb(parts);
    // The clamp matters because the weight is stored in 16 bits. At one unit per pixel 4.5 rounds
    // to 4; in touch mode the factor is 4 and the result is 18.
    preview->GetStyle().SetLineWeight(uint16_t(std::clamp(RoundHalfDown(4.5 * perPixel), 0, 0xFFFF)));
    return preview;
}

// Applies the drop that CreateDropFeedback previews, under the same command and class test. Here
// text2 holds the class and text3 the new text. The position comes from the same function as in
// the preview, so the text lands where the bar was shown.
void kRSymb::Exec_ContextCommand(event_OLEDrag& e, kCmdMachine& m)
{
    if (e.kind != 2 || e.text1 != L"SETTEXT" || !EqualsNoCase(e.text2, GetProperty(SymbProp::Class)))
        return;
    SnapshotPtr snap = SaveStateToMemory();
    InvalidateExtent(*this, e.GetToolContext());
    SetTextFromEvent(e.text3, m);
    TextPosition = TextPositionForPoint(e.point);
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5532)));
}

// ---- dimensions -------------------------------------------------------------------

std::unique_ptr<ShapeMemBlock> kRSymb::ApplyDimension(const std::wstring& key, int32_t value, const DgmScale& scale)
{
    if (key == L"_rotation_") {
        // The value is in degrees and whole turns are taken off first: 450 becomes 90, or about
        // 1.5708 radians. The symbol is then turned by the difference from its present rotation,
        // since RotateAbout works relative to where it stands.
        const double target = std::fmod(double(value), 360.0) * 3.141592653589793 / 180.0;
        // The frame's rotation comes back from integer corners: equal within 1e-7.
        if (std::fabs(target - Frame.GetRotation()) < 1e-7)
            return nullptr;
        std::unique_ptr<ShapeMemBlock> snap = SaveBodyToMemory();
        RotateAbout(target - Frame.GetRotation(), GetCenter());
        return snap;
    }
    if (key != L"_length_" && key != L"_width_" && key != L"_height_")
        return nullptr;
    std::wstring partner;
    if (IsUnit())
        partner = key == L"_length_" ? L"_width_" : L"_length_";
    else
        partner = key == L"_height_" ? L"_width_" : L"_height_";
    // The other side is measured before anything changes, because it has to be restored
    // afterwards.
    const int32_t partnerValue = symb::DimensionValue(Qry_DimensionString(), partner);
    std::unique_ptr<ShapeMemBlock> snap = SaveBodyToMemory();
    SetOneDimension(key, value, scale);
    // Setting one side can disturb the other, so the two are set in turn, twice over.
    // SetOneDimension measures again on every call and returns early once the value fits, so the
    // later passes correct only what is still off.
    if (partnerValue > 0) {
        SetOneDimension(partner, partnerValue, scale);
        SetOneDimension(key, value, scale);
        SetOneDimension(partner, partnerValue, scale);
    } else {
        SetOneDimension(key, value, scale);
    }
    return snap;
}

namespace {
// The frame area in square metres after the matrix, measured unturned.
double AreaAfter(const cfRect& frame, const Matrix& m, const SPoint& centre, const DgmScale& scale)
{
    cfRect copy(frame);
    // The copy is turned back to zero before the matrix is applied, because the matrix scales
    // along the unturned axes. The frame passed in stays as it is.
    const double r = frame.GetRotation();
    if (r != 0.0)
        copy.RotateAbout(NormalizeAngle(-r, 3), centre);
    copy.Transform(m);
    return symb::LuToMetres(copy.GetWidth(), scale) * symb::LuToMetres(copy.GetHeight(), scale);
}
} // namespace

// Scales the whole symbol about its centre along one axis by target over current: from 2000 to
// 3000 the factor is 1.5 and the other axis keeps 1.0. The target is clamped first, so the size
// reached can differ from the one asked for.
void kRSymb::SetOneDimension(const std::wstring& key, int32_t value, const DgmScale& scale)
{
    const int32_t current = symb::DimensionValue(Qry_DimensionString(), key);
    const int32_t target = ClampDimensionSize(value, scale);
    // Besides saving work, this keeps a zero size out of the division below; dimensions that
    // cannot be read as positive leave the symbol unchanged.
    if (current == target || current <= 0 || target <= 0)
        return;
    const double f = double(target) / double(current);
    // For a unit the x axis is its length and for other symbols the width. Any other key scales
    // the y axis.
    const bool xAxis = IsUnit() ? key == L"_length_" : key == L"_width_";
    const SPoint c = GetCenter();
    Matrix s(3, 3);
    s.SetScaleAbout(xAxis ? f : 1.0, xAxis ? 1.0 : f, c);
    const double oldArea = symb::LuToMetres(Frame.GetWidth(), scale) * symb::LuToMetres(Frame.GetHeight(), scale);
    // Must come before the transform, since both areas are worked out from the frame as it still
    // is.
    ScaleLineWeights(oldArea, AreaAfter(Frame, s, c, scale), scale);
    const double r = Frame.GetRotation();
    // A scale along the drawing's axes would skew a turned symbol. It is therefore turned back,
    // scaled and turned again, all about the same centre, which stays in place.
    if (r != 0.0) {
        RotateAbout(-r, c);
        Transform(s);
        RotateAbout(r, c);
    } else {
        Transform(s);
    }
}

// Sets both sides with a single matrix, unlike ApplyDimension, which goes one side at a time. For
// a unit, the width given here is its length and the height its width. Nothing happens if both
// sides already fit or either current size is not positive.
void kRSymb::ResizeTo(int32_t width, int32_t height, const DgmScale& scale)
{
    const std::wstring dims = Qry_DimensionString();
    const bool unit = IsUnit();
    const int32_t cw = symb::DimensionValue(dims, unit ? L"_length_" : L"_width_");
    const int32_t ch = symb::DimensionValue(dims, unit ? L"_width_" : L"_height_");
    const int32_t tw = ClampDimensionSize(width, scale);
    const int32_t th = ClampDimensionSize(height, scale);
    if ((tw == cw && th == ch) || cw <= 0 || ch <= 0)
        return;
    const SPoint c = GetCenter();
    Matrix s(3, 3);
    s.SetScaleAbout(double(tw) / cw, double(th) / ch, c);
    // While the symbol is being drawn its line weights stay as they are. A placement drag resizes
    // on every mouse move, and the weights would otherwise change with each of them.
    if (!Qry_IsBeingDrawn()) {
        const double oldArea = symb::LuToMetres(Frame.GetWidth(), scale) * symb::LuToMetres(Frame.GetHeight(), scale);
        ScaleLineWeights(oldArea, AreaAfter(Frame, s, c, scale), scale);
    }
    const double r = Frame.GetRotation();
    if (r != 0.0) {
        RotateAbout(-r, c);
        Transform(s);
        RotateAbout(r, c);
    } else {
        Transform(s);
    }
}

// ---- unit fill text ---------------------------------------------------------------

bool kRSymb::BuildUnitFillText(std::wstring& out) const
{
    // Writes the fill as "colour|brightness,pattern" with an optional second colour, the form that
    // ApplyUnitFillText reads. Colour 255 with brightness 0 and pattern 1 gives "255|0,1". It
    // returns false only when there is no fill or no fill colour.
    out.clear();
    const ksFill* fill = GetFill();
    viColor c;
    if (!fill || !GetStyle().GetFillColor(c))
        return false;
    const int p = fill->Pattern;
    auto col = [](const viColor& v) { return IntToString(ColorValueOf(v)) + L"|" + IntToString(v.GetBrightness()); };
    if (p == 1 || p > 101) {
        out = col(c) + L"," + IntToString(p);
        viColor back;
        if (p > 101 && fill->GetFillBackColor(back))
            out += L"," + col(back);
        return true;
    }
    if (FillPattern::IsBlend(p)) {
        // Reached only after HasColor has confirmed the entry, because at() throws when the key is
        // missing.
        auto colorAt = [&](int16_t k) { return fill->ColorList.at(k); };
        if (fill->HasColor(2) && fill->HasColor(4) && fill->HasPlacement(4) && fill->HasPlacement(5))
            out = col(colorAt(2)) + L"," + IntToString(p) + L"," + col(colorAt(4));
        else if (p == 5 && fill->HasColor(2) && fill->HasColor(3))
            out = col(colorAt(2)) + L"," + IntToString(p) + L"," + col(colorAt(3));
        else if (p == 6 && fill->HasColor(2) && fill->HasColor(4) && fill->HasPlacement(4))
            out = col(colorAt(2)) + L"," + IntToString(p) + L"," + col(colorAt(4));
    }
    // Patterns that fit none of the cases above leave the text empty and still count as success,
    // so SwapInRing then passes an empty UnitFill on to the next symbol.
    return true;
}

// Reads the text made by BuildUnitFillText. A bad first colour or pattern leaves the fill
// untouched, whereas a bad second colour is merely ignored.
void kRSymb::ApplyUnitFillText(const std::wstring& text)
{
    const std::vector<std::wstring> f = TokenizeToVector(text, L",");
    if (f.empty())
        return;
    // Brightness is optional and defaults to 0: "255" and "255|0" mean the same. Without a bar,
    // find returns npos and substr takes the whole token.
    auto parseColor = [](const std::wstring& t, viColor& out) {
        const size_t bar = t.find(L'|');
        double v = 0, b = 0;
        if (!symb::ParseDouble(t.substr(0, bar), v))
            return false;
        if (bar != std::wstring::npos && !symb::ParseDouble(t.substr(bar + 1), b))
            return false;
        // The range is checked before the casts, because converting a double that does not fit the
        // integer type is undefined.
        if (v < -2147483648.0 || v > 2147483647.0 || b < -32768 || b > 32767)
            return false;
        out = MakeViColor(int32_t(v), int16_t(b));
        return true;
    };
    viColor first, second;
    if (!parseColor(f[0], first))
        return;
    double pd = 1;
    if (f.size() > 1 && (!symb::ParseDouble(f[1], pd) || pd < 0 || pd > 65535))
        return;
    const int pattern = int(pd);
    const bool hasSecond = f.size() > 2 && parseColor(f[2], second);
    ksFill* fill = GetFill();
    // When the present and the given pattern both lie in 5 to 22, only the colours are replaced. A
    // symbol with pattern 6 that receives pattern 5 keeps 6, along with its placements.
    if (fill && fill->Pattern >= 5 && fill->Pattern <= 22 && pattern >= 5 && pattern <= 22) {
        fill->ColorList[2] = first;
        // The second colour goes to entry 4 if the fill has one and to 3 otherwise, the same two
        // entries that BuildUnitFillText reads it from.
        if (hasSecond)
            fill->ColorList[fill->HasColor(4) ? 4 : 3] = second;
        return;
    }
    GetStyle().SetFillColor(first, uint16_t(pattern));
    if (pattern > 101 && hasSecond && ColorValueOf(second) != -1)
        GetStyle().SetFillBackColorRGB(COLORREF(ColorValueOf(second)), second.GetBrightness());
}

// ---- ring swap --------------------------------------------------------------------

bool kRSymb::SwapInRing(bool forward, const DgmScale& scale, kCmdMachine* machine, kToolContext* ctx)
{
    // The neighbour is a temporary symbol that serves as a model: this object copies its
    // attributes and components and keeps its own identity. If there is no neighbour, or it is not
    // a kRSymb, the method returns false before anything has changed.
    std::unique_ptr<kShape> nextShape(forward ? Qry_RingNext(scale) : Qry_RingPrev(scale));
    auto* next = dynamic_cast<kRSymb*>(nextShape.get());
    if (!next)
        return false;
    SnapshotPtr snap = SaveStateToMemory();
    InvalidateExtent(*this, ctx);
    // Centre, dimensions and angle are read now, because the attributes and components they come
    // from are replaced further down.
    const SPoint centre = RSymbCmdCentreOf(GetBounds());
    const std::wstring dims = Qry_DimensionString();

    // Takes out the extra rotation of the present symbol and adds that of the next. With the frame
    // at 90 degrees, an own extra of 90 and none on the next, the new look is placed at 0.
    double angle = Frame.GetRotation();
    double deg = 0;
    if (!GetProperty(SymbProp::RotateExtra).empty() && symb::ParseDouble(GetProperty(SymbProp::RotateExtra), deg))
        angle -= deg * 3.141592653589793 / 180.0;
    if (!next->GetProperty(SymbProp::RotateExtra).empty() &&
        symb::ParseDouble(next->GetProperty(SymbProp::RotateExtra), deg))
        angle += deg * 3.141592653589793 / 180.0;
    // Angles within about half a degree of zero or of a full turn count as no rotation. An angle
    // of 0.004 radians is 0.23 degrees, rounds to 0 and is dropped.
    const int32_t whole = RoundHalfDown(std::fabs(angle) / kDegree);
    if (whole == 0 || whole == 360)
        angle = 0.0;

    const bool unit = IsUnit();
    std::wstring lengthText, widthText;
    // A unit's views show different sides of the same object, so length and width travel as text
    // in metres. They are written here and parsed back through the scale once the new look is in
    // place.
    if (unit) {
        const std::wstring sub = GetProperty(SymbProp::Subclass);
        const int32_t len = symb::DimensionValue(dims, L"_length_");
        if (len != 0)
            lengthText = symb::Fixed(symb::LuToMetres(len, scale), 4) + L" m";
        widthText = GetProperty(SymbProp::UnitWidth);
        // These three views show the real width, so it is measured. The side view does not, and
        // relies on the stored UnitWidth instead.
        if (RSymbIs(sub, L"top") || RSymbIs(sub, L"over") || RSymbIs(sub, L"bottom")) {
            const int32_t w = symb::DimensionValue(dims, L"_width_");
            if (w != 0) {
                widthText = symb::Fixed(symb::LuToMetres(w, scale), 4) + L" m";
                next->SetProperty(SymbProp::UnitWidth, widthText);
            }
        } else if (RSymbIs(sub, L"side")) {
            if (widthText.empty()) {
                // With no width stored, the top view is asked for it. The probe takes this
                // symbol's attributes, is set back to "top" because the copy made it "side", and
                // is then measured. It is freed at the end of this block.
                std::unique_ptr<kShape> probeShape(Qry_RingNext(scale));
                if (auto* probe = dynamic_cast<kRSymb*>(probeShape.get());
                    probe && RSymbIs(probe->GetProperty(SymbProp::Subclass), L"top")) {
                    probe->CopyAttributesFrom(*this);
                    probe->SetProperty(SymbProp::Subclass, L"top");
                    const std::wstring pd = probe->Qry_DimensionString();
                    if (int32_t l = symb::DimensionValue(pd, L"_length_"); l != 0)
                        lengthText = symb::Fixed(symb::LuToMetres(l, scale), 4) + L" m";
                    if (int32_t w = symb::DimensionValue(pd, L"_width_"); w != 0)
                        widthText = symb::Fixed(symb::LuToMetres(w, scale), 4) + L" m";
                }
            }
            if (!widthText.empty())
                next->SetProperty(SymbProp::UnitWidth, widthText);
        }
        // Top and side views describe their current fill for the next view. Other views only hand
        // on the UnitFill they were given, so the fill survives a walk through views that do not
        // use it.
        if (RSymbIs(sub, L"top") || RSymbIs(sub, L"side")) {
            std::wstring fillText;
            if (BuildUnitFillText(fillText))
                next->SetProperty(SymbProp::UnitFill, fillText);
        } else if (!GetProperty(SymbProp::UnitFill).empty()) {
            next->SetProperty(SymbProp::UnitFill, GetProperty(SymbProp::UnitFill));
        }
    }
    const std::wstring cls = GetProperty(SymbProp::Class);
    // Symbols of these two classes keep their area through the swap. Multiplying as double avoids
    // overflowing 32 bits; zero means that the size is not carried over.
    const double area = (RSymbIs(cls, L"ers") || RSymbIs(cls, L"milu")) ? double(Frame.GetWidth()) * Frame.GetHeight() : 0.0;

    kStyle saved;
    GetStyle().CopyTo(saved);
    std::wstring text = GetSymbolText();
    const std::wstring ring = GetProperty(SymbProp::Ring);
    // A text equal to the symbol's own SymbolText came with the symbol and was not entered for it,
    // so it is not carried to the next one.
    if (text == GetProperty(SymbProp::SymbolText))
        text.clear();

    // Overwrites style and properties, so what has to survive was saved above. A text belonging to
    // the next symbol wins, together with its position. Otherwise the copied text element is
    // removed and rebuilt from the saved style.
    CopyAttributesFrom(*next);
    if (!next->GetProperty(SymbProp::SymbolText).empty()) {
        TextPosition = next->TextPosition;
    } else if (!text.empty()) {
        GetStyle().RemoveElement(RUNTIME_CLASS(ksText));
        if (auto* t = dynamic_cast<ksText*>(saved.FindText()))
            GetStyle().EnsureTextStyleFrom(*t);
    }
    // The copy also replaced the ring. Restoring it keeps the symbol on the ring it started from.
    if (!ring.empty())
        SetProperty(SymbProp::Ring, ring);

    Components.DeleteAll();
    {
        // Inserted at the front one by one from the last, so the list keeps its order.
        const auto& from = next->Components.Shapes();
        for (auto it = from.rbegin(); it != from.rend(); ++it) {
            kShape* copy = (*it)->DeepCopy();
            if (!copy)
                continue;
            // The model's matrix is worked into the copied components, which is why this symbol's
            // own matrix is reset to identity afterwards. Keeping the old one would transform them
            // a second time.
            copy->Transform(next->SymbolMatrix);
            copy->SetId((*it)->GetId());
            // A copy that the list does not accept is still owned here and has to be deleted.
            if (!Components.InsertBeforeId(copy, 0))
                delete copy;
        }
    }
    SymbolMatrix = Matrix(3, 3);
    SymbolMatrix.SetIdentity();
    ReleaseTransient();
    // The new look takes what the drawing's style and then the layer's give.
    if (auto* drawing = machine ? dynamic_cast<kDrawing*>(machine->GetOwner()) : nullptr) {
        GetStyle().InheritFrom(drawing->GetStyle());
        if (!machine->GetPath().empty())
            if (const kStyle* layerStyle = drawing->GetLayerStyle(machine->GetPath().front()))
                InheritStyle(*layerStyle);
    }
    // The frame must exist before the symbol can be centred, and the rotation comes last, about
    // the same centre, so that the position is kept.
    Rebuild();
    MoveCenterTo(centre);
    if (angle != 0.0)
        RotateAbout(angle, centre);

    // The flag dates from before the swap, but the subclass is read again and is now that of the
    // new view. The snapshots returned by ApplyDimension are dropped, since the one taken at the
    // start covers the whole swap.
    if (unit) {
        const std::wstring sub = GetProperty(SymbProp::Subclass);
        int32_t lu = 0;
        if (!lengthText.empty() && scale.ParseUserLength(lengthText, lu) && lu > 0)
            ApplyDimension(L"_length_", lu, scale);
        if ((RSymbIs(sub, L"top") || RSymbIs(sub, L"over") || RSymbIs(sub, L"bottom")) &&
            scale.ParseUserLength(GetProperty(SymbProp::UnitWidth), lu) && lu > 0)
            ApplyDimension(L"_width_", lu, scale);
        if (RSymbIs(sub, L"top") || RSymbIs(sub, L"side"))
            ApplyUnitFillText(GetProperty(SymbProp::UnitFill));
    } else if (area > 0) {
        const double w = Frame.GetWidth(), h = Frame.GetHeight();
        if (w * h > 0) {
            // Scales both sides alike until the old area is reached. With an old frame of 200 by
            // 100 and a new one of 100 by 50, s is 2 and the result is 200 by 100 again.
            const double s = std::sqrt(area / (w * h));
            const int32_t nw = RoundHalfDown(w * s);
            const int32_t nh = RoundHalfDown(area / (w * s));
            ResizeTo(nw, nh, scale);
            // The second call measures afresh and corrects what rounding left over; it returns at
            // once if the size already fits.
            ResizeTo(nw, nh, scale);
        }
    }
    InvalidateExtent(*this, ctx);
    // Without a machine the swap still takes effect and returns true, but no undo step is
    // recorded.
    if (machine)
        machine->AddCommand(new kCmdMorphShape(machine->GetOwner(), machine->GetPath(), std::move(snap),
                                               unit ? LoadResString(33381) : LoadResString(33002)));
    return true;
}

// ---- menu commands, keys and mouse ------------------------------------------------

void kRSymb::HandleFlip(bool frontToBack, kCmdMachine& m)
{
    // Takes the two ends of the frame's middle line and turns them with the frame, so the
    // reflection follows the symbol's own axes. For a centre of (100, 100) and a height of 40 they
    // are (100, 120) and (100, 80) before turning. The reflection itself is left to the command.
    const SPoint c = Frame.GetBoxCenter();
    SPoint a, b;
    if (frontToBack) {
        a = SPoint(c.x, c.y + Frame.GetHeight() / 2);
        b = SPoint(c.x, c.y - Frame.GetHeight() / 2);
    } else {
        a = SPoint(c.x + Frame.GetWidth() / 2, c.y);
        b = SPoint(c.x - Frame.GetWidth() / 2, c.y);
    }
    a.RotateAbout(Frame.GetRotation(), c);
    b.RotateAbout(Frame.GetRotation(), c);
    Matrix r(3, 3);
    r.MakeReflection(a, b);
    auto* cmd = new kCmdTransform(m.GetOwner(), m.GetPath(), r, !frontToBack);
    cmd->SetDescription(frontToBack ? LoadResString(5540) : LoadResString(5541));
    m.AddCommand(cmd);
}

// Replaces the symbol by clones of its displayed shapes, plus a text box for its text. The method
// goes on reading this object after the delete command is added, so that command must not free it.
void kRSymb::HandleUngroup(event_cmd& e, kCmdMachine& m)
{
    kShape* d = m.GetOwner();
    m.AddCommand(new kCmdDelete(d, m.GetPath(), LoadResString(5554)));
    std::vector<kShape*> layerShapes;
    kShape* layer = LayerOf(m, &layerShapes);
    auto* asLayer = dynamic_cast<kLayer*>(layer);
    const bool dropPlaceholders = !(e.keyFlags & KeyFlag::Shift) && !(asLayer && RSymbIs(asLayer->GetName(), L"Symbol"));
    // The style the freed shapes are based on: the symbol's own without text and annotation, with
    // a blend reduced to its fill colour in pattern 1.
    kStyle base;
    GetStyle().CopyTo(base);
    base.RemoveElement(RUNTIME_CLASS(ksText));
    base.RemoveElement(RUNTIME_CLASS(ksAnnot));
    if (FillPattern::IsBlend(FillPattern())) {
        viColor c;
        if (GetStyle().GetFillColor(c))
            base.SetFillColor(c, 1);
    }
    // The last id is replaced by 0, so the path names the layer and no particular shape: {7, 42}
    // becomes {7, 0}.
    std::vector<uint32_t> layerPath = m.GetPath();
    if (!layerPath.empty())
        layerPath.back() = 0;
    bool first = true;
    bool streetLanded = false;
    for (kShape* shown : DisplayShapes.Shapes()) {
        kShape* x = shown->Clone();
        if (!x)
            continue;
        if (dropPlaceholders) {
            viColor lc;
            // A placeholder is a shape with TxtPosn set and a line colour of -1. It only marks a
            // place for text and is left out, unless Shift was held or the layer is named Symbol.
            const bool invisible = x->GetStyle().GetLineColor(lc) && ColorValueOf(lc) == -1;
            if (!x->GetProperty(SymbProp::TxtPosn).empty() && invisible) {
                delete x;
                continue;
            }
            x->GetStyle().RebaseOn(base);
        }
        if (auto* fill = dynamic_cast<ksFill*>(x->GetStyle().FindFill()))
            for (auto& [key, colour] : fill->ColorList)
                if (colour.GetFlags() & 1)
                    colour = MakeViColor(ColorValueOf(colour), ColorValueOf(colour) == -1 ? 0 : colour.GetBrightness());
        x->SetProperty(SymbProp::LW, L"");
        x->Exec_FlagSet(1, 0x2, false);
        if (asLayer && IsKindOfNamed(*asLayer, "kStrtLayer") && IsKindOfNamed(*x, "kStrt"))
            streetLanded = true;
        // The flag is true only for the first clone actually added. Skipped shapes do not use it
        // up, because they continue before this point.
        m.AddCommand(new kCmdAddShape(d, layerPath, x, true, first));
        first = false;
    }
    // Streets set free on a street layer meet the others there.
    if (streetLanded)
        m.AddCommand(new kCmdRecalcStreets(d, layerPath));
    // The symbol's text becomes a shape of its own only without TxtMult, and only when a device
    // context is there to measure its box.
    if (ksText* t = GetTextElement(); t && GetProperty(SymbProp::TxtMult).empty()) {
        WorldRect box;
        double angle = 0;
        kToolContext* ctx = e.GetToolContext();
        if (ctx && ctx->dc && GetOutsideTextBox(*ctx->dc, box, angle)) {
            auto* tb = new kCfTxt(*t, box, angle);
            if (TextPosition > 3)
                if (auto* tt = dynamic_cast<ksText*>(tb->GetStyle().FindText()))
                    tt->SetBkColorOwn(viColor(-1, 0));
            m.AddCommand(new kCmdAddShape(d, layerPath, tb, true, false));
        }
    }
    if (m.GetPath().size() >= 2) {
        const uint32_t layerId = m.GetPath().front();
        bool after = false;
        // Shapes that follow this symbol in the layer's list are brought to the front one after
        // another, which puts them above the new pieces in their old order.
        for (kShape* s : layerShapes) {
            if (after)
                m.AddCommand(new kCmdBringToFront(d, {layerId, uint32_t(s->GetId())}));
            if (s == this)
                after = true;
        }
    }
}

void kRSymb::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    switch (e.command) {
    case 33350: {
        std::vector<kShape*> unused;
        auto* layer = dynamic_cast<kLayer*>(LayerOf(m, &unused));
        // The title compares the name exactly (ungroup's placeholder rule ignores case).
        const bool symbolLayer = layer && layer->GetName() == L"Symbol";
        m.AddCommand(new kCmdEditStyle(m.GetOwner(), m.GetPath(),
                                       symbolLayer ? LoadResString(5813) : LoadResString(5818), {1021, 1020, 1022}));
        return;
    }
    case 33352: {
        SnapshotPtr snap = SaveStateToMemory();
        InvalidateExtent(*this, ctx);
        SetFillWhite();
        m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(33352)));
        return;
    }
    case 33354: HandleFlip(true, m); return;
    case 33355: HandleFlip(false, m); return;
    case 33356: HandleUngroup(e, m); return;
    case 33381:
    case 33426:
        // Both ring commands share this call: 33381 steps forward and 33426 back.
        SwapInRing(e.command == 33381, ScaleFor(ctx, &m), &m, ctx);
        return;
    default: kShape::Ntfy_event(e, m); return;
    }
}

// Commands 33352 and 33354 are enabled here without asking the base class, which decides about the
// others, 33355 included. The text is optional and may be null.
bool kRSymb::Qry_CommandEnabled(int32_t command, std::wstring* text) const
{
    if (command == 33352 && text)
        *text = LoadResString(33352);
    if (command == 33352 || command == 33354)
        return true;
    return kShape::Qry_CommandEnabled(command, text);
}

void kRSymb::Ntfy_keyboard(event_keyboard& e, kCmdMachine& m)
{
    if (e.kind != 0) {
        kShape::Ntfy_keyboard(e, m);
        return;
    }
    int command = 0;
    switch (e.key) {
    case 9:
        // A Tab press becomes a character event, so that it is typed into the text, but only while
        // the text has no tab yet. The call goes back into this method and ends at once in the
        // base class, since its kind is 1.
        if (GetProperty(SymbProp::TxtMult) == L"LR" && GetSymbolText().find(L'\t') == std::wstring::npos) {
            event_keyboard tab(e.GetToolContext(), 1, L'\t', e.repeat, e.keyFlags);
            Ntfy_keyboard(tab, m);
            return;
        }
        break;
    case 113: command = 33354; break;
    case 114: command = 33355; break;
    case 115: command = 33426; break;
    case 116: command = 33381; break;
    default: break;
    }
    // The keys are turned into the matching menu commands and sent through Ntfy_event, so key and
    // menu share one path and one undo step.
    if (command) {
        event_cmd c(e.GetToolContext(), command);
        Ntfy_event(c, m);
        return;
    }
    kShape::Ntfy_keyboard(e, m);
}

void kRSymb::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    if (e.kind != MouseKind::RightUp) {
        kShape::Ntfy_mouse(e, m);
        return;
    }
    // Ctrl with a radial fill moves the gradient to the click and suppresses the context menu.
    if ((e.keyFlags & KeyFlag::Ctrl) && FillPattern::IsRadial(FillPattern())) {
        if (ksFill* fill = GetFill())
            fill->UpdateGradientBox(*this, e.point);
        return;
    }
    if (kToolContext* ctx = e.GetToolContext()) {
        ctx->contextMenu = uintptr_t(GetContextMenuId(&e, &m));
        ctx->menuX = e.point.x;
        ctx->menuY = e.point.y;
    }
}

// ---- placement gesture ------------------------------------------------------------

void kRSymb::DrawPlacementFeedback(SDC* dc)
{
    // Draws the frame in exclusive-or style, so drawing it a second time in the same place removes
    // it. Frame must therefore not change between the two calls.
    if (!dc)
        return;
    kStyle xorStyle;
    MakeCreationStyle(xorStyle);
    kStyleSelector sel(*dc, xorStyle);
    Frame.Draw(*dc);
}

// Runs the placement and returns 0 while it goes on, 2 when the button is released after a press
// here, and 1 when it ends without one. The old band is erased before the frame changes and the
// new one drawn after it.
int kRSymb::Qry_PlaceCursor(event_mouse& e)
{
    ksDrawTracker* tracker = GetStyle().EnsureDrawTracker();
    if (!tracker)
        return 1;
    kToolContext* ctx = e.GetToolContext();
    SDC* dc = ctx ? ctx->dc : nullptr;
    if (m_placing)
        DrawPlacementFeedback(dc);  // erases the previous band
    if (e.kind == MouseKind::LeftDown && !m_placing) {
        m_placing = true;
        m_placeStart = e.point;
        if (ctx && ctx->window)
            ctx->window->CaptureMouse();
    } else if ((e.kind == MouseKind::Move || e.kind == MouseKind::LeftUp) && m_placing) {
        // Widened to 64 bits, because the difference between two 32-bit coordinates may not fit in
        // 32.
        const int64_t dx = std::llabs(int64_t(e.point.x) - m_placeStart.x);
        const int64_t dy = std::llabs(int64_t(e.point.y) - m_placeStart.y);
        // The press point is the centre and the larger distance is half the side. From (100, 100)
        // to (130, 80) the distances are 30 and 20, which gives a square of 60 that is then fitted
        // to the proportions of the components.
        const int32_t h = int32_t(std::min<int64_t>(std::max(dx, dy), 11430000));
        WorldRect sq{-h, h, h, -h};
        RectFitAspect(sq, Components.GetBounds());
        if (h > 0) {
            ResizeTo(sq.right - sq.left, sq.top - sq.bottom, ScaleFor(ctx, nullptr));
            MoveCenterTo(m_placeStart);
        } else if (e.kind == MouseKind::LeftUp) {
            // A click without a drag places the symbol as built where it was clicked.
            MoveCenterTo(m_placeStart);
        }
    }
    if (e.kind == MouseKind::LeftUp) {
        // The flag is remembered before it is cleared: a release without a press must neither free
        // a capture that was not taken nor report a placement.
        const bool was = m_placing;
        m_placing = false;
        if (was && ctx && ctx->window)
            ctx->window->ReleaseMouse();
        GetStyle().RemoveDrawTracker();
        return was ? 2 : 1;
    }
    if (m_placing)
        DrawPlacementFeedback(dc);
    if (ctx) {
        // The shape cursor (both of the shape's cursor entries) unless a named one is set.
        const std::wstring named = GetProperty(SymbProp::DragCursor);
        // A named cursor shows only before the press. It also yields to a cursor already proposed
        // with priority 5 or more.
        if (m_placing || named.empty())
            FigureUi().ProposeCursor(*ctx, kShapeCursorId, 5);
        else if (ctx->cursorPriority < 5) {
            ctx->cursorName = named;
            ctx->cursorPriority = 5;
        }
    }
    return 0;
}

// The band is erased and the mouse released only if a press came first, since drawing the band
// otherwise would leave it on screen. The tracker goes in both cases.
void kRSymb::CancelPlacement(event_mouse& e)
{
    kToolContext* ctx = e.GetToolContext();
    if (m_placing) {
        DrawPlacementFeedback(ctx ? ctx->dc : nullptr);
        if (ctx && ctx->window)
            ctx->window->ReleaseMouse();
    }
    m_placing = false;
    GetStyle().RemoveDrawTracker();
}

// ---- handle drags -----------------------------------------------------------------

bool kRSymb::BeginHandleDrag(const SPoint& point, SDC& dc)
{
    std::vector<std::unique_ptr<CHandlePoint>> handles;
    BuildHandles(dc, handles);
    // Searched from the last handle to the first, so where handles overlap the one built later
    // wins.
    for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
        const CHandlePoint& h = **it;
        if (!h.HitTest(point))
            continue;
        int kind = 0, index = 0;
        double angle = 0;
        if (Frame.FindHandle(h.reference, &kind, &index, &angle)) {
            GetStyle().BeginDrag(*this, GetExtent(dc, false), uint32_t(kind), point);
            m_dragKind = kind;
            m_dragIndex = index;
            m_dragAngle = angle;
            m_dragLast = point;
            m_dragStartRect = Frame.GetBoundRect();
            return true;
        }
        if (RotateHandlePoint && h.position == *RotateHandlePoint) {
            GetStyle().BeginDrag(*this, GetExtent(dc, false), 14, point);
            m_dragKind = 14;
            m_dragCentre = Frame.GetBoxCenter();
            // The drag angle is a full turn minus the line angle. DragTo and Ntfy_DragEnd use the
            // same formula, so the difference of two such values is the angle turned.
            m_dragAngle = 6.28318531 - LineAngle(m_dragCentre, *RotateHandlePoint);
            m_dragStartRotation = Frame.GetRotation();
            m_dragLast = point;
            return true;
        }
    }
    return false;
}

// Starts a rotation without looking for a handle, about a centre the caller picks. The start angle
// must be measured as in BeginHandleDrag, because Ntfy_DragEnd subtracts it from the final one.
void kRSymb::BeginRotateDrag(const SPoint& centre, double startAngle, const SPoint& from)
{
    GetStyle().BeginDrag(*this, GetBounds(), 14, from);
    m_dragKind = 14;
    m_dragIndex = 0;
    m_dragCentre = centre;
    m_dragAngle = startAngle;
    m_dragStartRotation = Frame.GetRotation();
    m_dragLast = from;
}

// Moves only the frame, as a preview. The components stay until Ntfy_DragEnd applies the whole
// change at once.
void kRSymb::DragTo(const SPoint& point)
{
    auto* t = dynamic_cast<ksDragTracker*>(GetStyle().FindDragTracker());
    // Kind 0 with a tracker present means that the drag was not started by the two methods above,
    // so its kind and start point are taken from the tracker.
    if (t && m_dragKind == 0) {
        m_dragKind = int(t->DragKind);
        m_dragLast = t->StartPoint;
        m_dragStartRect = Frame.GetBoundRect();
    }
    if (m_dragKind == 1) {
        const int32_t d[2] = {point.x - m_dragLast.x, point.y - m_dragLast.y};
        Frame.Offset(d);
    } else if (m_dragKind == 14) {
        const double a = SnapRotationAngle(6.28318531 - LineAngle(m_dragCentre, point));
        // The angle is absolute, so the frame turns by what is still missing: from 0.5 to 0.75
        // that is 0.25. Errors do not add up over many moves.
        Frame.RotateAbout(a - Frame.GetRotation(), m_dragCentre);
    } else if (m_dragKind != 0) {
        Frame.MoveHandle(point, m_dragKind, m_dragIndex, m_dragAngle);
    }
    m_dragLast = point;
}

void kRSymb::Ntfy_DragEnd(event_mouse& e, kCmdMachine& m)
{
    const DgmScale scale = ScaleFor(e.GetToolContext(), &m);
    if (m_dragKind == 1) {
        // The dragged position is read first, since ComputeFrame puts the frame back to where the
        // components are. The components then move by the whole distance in one step.
        const SPoint now = RSymbCmdCentreOf(Frame.GetBoundRect());
        const SPoint start = RSymbCmdCentreOf(m_dragStartRect);
        ComputeFrame(Frame);
        Offset(now.x - start.x, now.y - start.y);
    } else if (m_dragKind == 14) {
        const double a = SnapRotationAngle(6.28318531 - LineAngle(m_dragCentre, m_dragLast));
        // The frame was already turned during the drag. It goes back to its starting rotation, so
        // that RotateAbout turns frame and components together by the full angle.
        Frame.SetRotation(m_dragStartRotation);
        RotateAbout(a - m_dragAngle, m_dragCentre);
    } else if (m_dragKind != 0) {
        const int32_t w = Frame.GetWidth(), h = Frame.GetHeight();
        ComputeFrame(Frame);
        // The corner opposite the dragged handle stays where it was.
        const SPoint was = Frame.Corners().pt[(m_dragIndex + 2) % 4];
        // Size changes work about the centre, which shifts the opposite corner. The size is
        // applied twice to settle rounding, and then the corner is moved back: for handle 1 that
        // is corner 3.
        ResizeTo(w, h, scale);
        ResizeTo(w, h, scale);
        const SPoint after = Frame.Corners().pt[(m_dragIndex + 2) % 4];
        if (!(after == was)) {
            Matrix t(3, 3);
            t.MakeTranslation(was.x - after.x, was.y - after.y);
            SymbolMatrix = SymbolMatrix * t;
        }
        Rebuild();
    }
    // Cleared so that the next drag starts fresh and can take its state from a tracker if need be.
    m_dragKind = 0;
    kShape::Ntfy_DragEnd(e, m);
}

// ---- start-up ---------------------------------------------------------------------

void InstallSymbolMakers()
{
    // Other parts make placed symbols through these function hooks and need not know the class
    // itself.
    LineNeighbourMakers::SetSymbol([](std::vector<std::unique_ptr<kShape>>& shapes) -> kShape* {
        return new kRSymb(shapes);
    });
    kMultiShapeWrap::MakeSymbol = [](std::vector<kShape*>& shapes) -> kShape* { return new kRSymb(shapes); };
    SetToolMaker(33833, [](int32_t, kLayer&, event_cmd&, kCmdMachine&) -> kShape* {
        // The size is provisional, because a drag during placement resizes the star and a plain
        // click keeps it as built.
        cfSq square(SPoint(0, 0), 1000, 0.0);
        std::unique_ptr<cfPolyg> star(cfPolyg::CreateStar(square, 5));
        if (!star)
            return nullptr;
        // The wrapper takes the star over from the unique_ptr. On a null star the maker has
        // already returned without a shape.
        auto* symbol = new kRSymb(static_cast<kShape*>(new kCfWrap(star.release())));
        symbol->SetProperty(SymbProp::DragCursor, L"PREDRAWSTAR");
        return symbol;
    });
}

namespace {
// The variable exists for its initialiser, which runs at program start and registers the makers
// and gesture hooks.
const bool g_symbolMakersInstalled = [] {
    AddToolMakerInstaller(InstallSymbolMakers);
    InstallSymbolMakers();
    kShapeGestureHooks hooks;
    hooks.createMouse = [](kShape& shape, event_mouse& e, kCmdMachine&) -> int {
        auto* s = dynamic_cast<kRSymb*>(&shape);
        // The hooks are asked about shapes of other classes too; -1 tells the caller that this one
        // is not handled here.
        if (!s)
            return -1;
        if (e.kind == MouseKind::RightUp || e.kind == 23) {
            s->CancelPlacement(e);
            return 1;
        }
        return s->Qry_PlaceCursor(e);
    };
    hooks.handleDragStart = [](kShape& shape, const SPoint& press, SDC& dc) {
        auto* s = dynamic_cast<kRSymb*>(&shape);
        return s && s->BeginHandleDrag(press, dc);
    };
    AddShapeGestureHooks(std::move(hooks));
    return true;
}();
} // namespace
