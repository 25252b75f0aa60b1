// The editor's SVG form of the placed symbol (a cluster whose core group holds the
// instances under one transform) and of the linked symbol (an attachment marker).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <memory>
#include <numbers>

#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "lines/link_symb.h"
#include "lines/r_symb.h"
#include "lines/symb_dgm_svg.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/shape_path.h"
#include "shapes/spoint.h"
#include "shapes/style_elements.h"
#include "shapes/svg_writer.h"
#include "shapes/text_style.h"

namespace {

constexpr double kRSymbSvgPi = 3.141592653589793;
// Rounded up slightly from twice kRSymbSvgPi, so RSymbSvgWrap leaves an angle of exactly two pi as
// it is instead of turning it into 0.
constexpr double kRSymbSvgFullTurn = 6.28318531;

// Box arithmetic runs in 64 bits and comes back through here, so a coordinate past the 32-bit
// range stops at the limit instead of wrapping to the other side.
int32_t RSymbSvgClamp(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The first shape that is a wrapped figure with text position 5.
kShape* RSymbSvgFindTextBoxShape(const kShapeColl& shapes)
{
    // List order decides when several shapes qualify. Null entries are skipped, and a list without
    // a match gives null, which the callers test for.
    for (kShape* s : shapes.Shapes())
        if (s && s->GetProperty(12) == L"5" && dynamic_cast<kCfWrap*>(s))
            return s;
    return nullptr;
}

// Into 0 .. a full turn, without snapping to 0.
double RSymbSvgWrap(double a)
{
    if (!std::isfinite(a))
        return 0;
    // At most three turns are added or taken off, which bounds the loop for huge values: -7
    // becomes -0.717 and then 5.566.
    for (int i = 0; i < 3 && a < 0; ++i)
        a += kRSymbSvgFullTurn;
    for (int i = 0; i < 3 && a >= kRSymbSvgFullTurn; ++i)
        a -= kRSymbSvgFullTurn;
    return a;
}

double RSymbSvgUpright(double a)
{
    if (a == 0)
        return a;
    a = NormalizeAngle(a, 3);
    // Text strictly between a quarter and three quarters of a turn would read upside down, so it
    // is turned back by half a turn. A normalised 2.5 gives about -0.64, so the result may be
    // negative.
    return a > kRSymbSvgPi / 2 && a < 3 * kRSymbSvgPi / 2 ? a - kRSymbSvgPi : a;
}

// The outside text box (text positions 0 to 3).
bool RSymbSvgOutsideTextBox(const kRSymb& symbol, const ksText& style, WorldRect& rect, double& angle)
{
    // On false, rect and angle are left untouched.
    if (symbol.TextPosition >= 4 || symbol.GetText().empty())
        return false;
    // The style's font height counts only when bit 16 says it is set; otherwise 240 is used. The
    // sign is dropped because a LOGFONT height may be negative.
    int64_t h = (style.IncludeBits & 16) ? std::llabs(int64_t(style.Font.lfHeight)) : 240;
    // A margin adds 15 percent of the height on both sides plus 2: 240 becomes 240 + 72 + 2 = 314.
    if (style.MarginPts > 0)
        h = h + h * 15 / 100 * 2 + 2;
    const int64_t half = (h + 1) / 2;
    const cfRect& frame = symbol.Frame;
    const int64_t w2 = (int64_t(frame.GetWidth()) + 1) / 2, h2 = (int64_t(frame.GetHeight()) + 1) / 2;
    const SPoint c = frame.GetBoxCenter();
    const int64_t r = symbol.GetStyle().GetDrawnLineWeight() / 2;
    int64_t ax = c.x, ay = c.y;
    double base = 0;
    // The anchor lies beyond the frame edge by half the line weight and half the text height. With
    // a frame height of 100, a line weight of 20 and text height 240, position 0 lies 50 + 10 +
    // 120 = 180 above the centre, as y grows upwards here. Positions 1, 2 and 3 are right, below
    // and left, and base is the text direction for that side.
    switch (symbol.TextPosition) {
    case 0: ay = c.y + r + half + h2; break;
    case 1: ax = c.x + r + half + w2; base = 3 * kRSymbSvgPi / 2; break;
    case 2: ay = c.y - r - half - h2; base = kRSymbSvgPi; break;
    default: ax = c.x - r - half - w2; base = kRSymbSvgPi / 2; break;
    }
    SPoint anchor(RSymbSvgClamp(ax), RSymbSvgClamp(ay));
    const double rotation = std::isfinite(frame.GetRotation()) ? frame.GetRotation() : 0.0;
    // The anchor was found for an unturned frame, so it has to follow the frame's turn about the
    // same centre.
    if (rotation != 0)
        anchor.RotateAbout(rotation, c);
    // The result is a box of the frame's size, moved so that its middle falls on the anchor. It
    // stays unturned; the turn is handed back separately in angle.
    const int64_t left = int64_t(c.x) - w2, right = int64_t(c.x) + w2, top = int64_t(c.y) + h2, bottom = int64_t(c.y) - h2;
    const int64_t mx = left + (right - left) / 2, my = bottom + (top - bottom) / 2;
    const int64_t dx = int64_t(anchor.x) - mx, dy = int64_t(anchor.y) - my;
    rect = WorldRect{RSymbSvgClamp(left + dx), RSymbSvgClamp(top + dy), RSymbSvgClamp(right + dx), RSymbSvgClamp(bottom + dy)};
    angle = RSymbSvgUpright(base + rotation);
    return true;
}

// The inside text box of a shape list (text position 4).
bool RSymbSvgInsideTextBox(const kShapeColl& shapes, WorldRect& rect, double& angle, bool& keepFontHeight)
{
    kShape* box = RSymbSvgFindTextBoxShape(shapes);
    kCfWrap* wrap = box ? dynamic_cast<kCfWrap*>(box) : nullptr;
    if (!wrap || !wrap->GetFigure())
        return false;
    // The conversion returns a new rectangle that this function owns, or null for a figure it
    // can't turn into one, and then there is no text box.
    std::unique_ptr<cfRect> figure(ClosedToRectangle(*wrap->GetFigure()));
    if (!figure)
        return false;
    const SPoint c = figure->GetBoxCenter();
    const int64_t w = figure->GetWidth(), h = figure->GetHeight();
    // Half sizes are rounded up, so an odd width of 41 gives 21 on each side and the box never
    // gets smaller than the figure.
    rect = WorldRect{RSymbSvgClamp(c.x - (w + 1) / 2), RSymbSvgClamp(c.y + (h + 1) / 2), RSymbSvgClamp(c.x + (w + 1) / 2),
                     RSymbSvgClamp(c.y - (h + 1) / 2)};
    keepFontHeight = box->Qry_Flag(5, 4) != 0;
    const double given = std::isfinite(angle) ? angle : 0.0;
    // The angle comes in as the symbol's turn and leaves as the text's own turn inside the already
    // turned group. Flag 16 cancels the symbol's turn: 1 becomes -1, wrapped to 5.283. Without
    // flag 32, text that would be upside down gets half a turn: 3 becomes pi. In other cases the
    // text simply turns with the symbol and gets 0.
    if (given != 0) {
        const double l = RSymbSvgWrap(given);
        if (box->Qry_Flag(1, 16))
            angle = -given;
        else if (!box->Qry_Flag(1, 32) && l > kRSymbSvgPi / 2 && l < 3 * kRSymbSvgPi / 2)
            angle = kRSymbSvgPi;
        else
            angle = 0;
        angle = RSymbSvgWrap(angle);
    }
    return true;
}

// The text with each backslash-n written as a line break.
std::wstring RSymbSvgBreakLines(const std::wstring& text)
{
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a backslash directly followed by n is replaced; a backslash at the end of the text
        // or before another character is copied unchanged.
        if (text[i] == L'\\' && i + 1 < text.size() && text[i + 1] == L'n') {
            out += L"\r\n";
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Writes a shape list, each shape as the last entry of the path, into local bounds.
void RSymbSvgWriteShapes(const SvgWriter& writer, ShapePathContext& state, const kShapeColl& shapes, WorldRect& bounds)
{
    for (kShape* s : shapes.Shapes()) {
        if (!s)
            continue;
        // A shape's writer looks at the end of the path for itself and at the entries before it
        // for its containers, so each push needs its matching pop before the next shape.
        state.Push(s);
        s->Dgm_ExportSvg(writer, state, bounds);
        state.PopShape();
    }
}

// An empty list gives the all-zero rectangle.
WorldRect RSymbSvgUnionOf(const kShapeColl& shapes)
{
    WorldRect u{};
    for (kShape* s : shapes.Shapes())
        if (s)
            SvgUtil::UniteBounds(u, s->GetBounds());
    return u;
}

} // namespace

// Expects the symbol itself as the last entry of the path. The symbol is moved to the origin for a
// while, its shapes are written there inside a core group that carries the placement as a
// transform, and then the placement is restored before any outside text is written in the outer
// coordinates.
void kRSymb::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    const Matrix kept = SymbolMatrix;
    const size_t depth = state.shapes.size();
    if (depth == 0)
        return;
    // Only a symbol standing alone, or one directly inside a repeat wrapper that itself has a
    // container, widens the caller's bounds. This is done before SymbolMatrix changes, while
    // GetBounds still gives the real place.
    if (depth == 1 || (depth >= 3 && dynamic_cast<kMultiShapeWrap*>(state.shapes[depth - 2])))
        SvgUtil::UniteBounds(extent, GetBounds());

    // Normalise the placement: centre on the origin, unturned.
    const SPoint centre = Frame.GetBoxCenter();
    const double turn = std::isfinite(Frame.GetRotation()) ? Frame.GetRotation() : 0.0;
    // While this symbol is being written, property 108 tells symbols nested in it how far they are
    // turned from outside; they add up these values to keep their labels upright. It is emptied at
    // the end.
    SetProperty(108, Scale::FormatNumber(turn, 6));
    if (centre.x != 0 || centre.y != 0 || turn != 0) {
        // The left factor applies first: place, shift the centre to the origin, then turn back.
        // For centre (300, 200) and turn 0.5 that is a shift by (-300, -200) and a turn by -0.5,
        // the exact inverse of the transform given to the core group below.
        Matrix placed = SymbolMatrix * SymbSvg::Translation(-centre.x, -centre.y);
        if (turn != 0) {
            Matrix back;
            back.MakeRotationAbout(-turn, SPoint(0, 0));
            placed = placed * back;
        }
        SymbolMatrix = placed;
    }
    Rebuild();

    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-agent", L"cluster");
    SvgUtil::AddShapeMetadata(writer, this, state);
    SvgUtil::AddSymbolSource(writer, this);
    if (Qry_Flag(1, 4)) {
        const std::wstring align = GetProperty(120);
        SvgUtil::AddMetaString(markup, L"symbolAlign", align.empty() ? L"street" : align);
        // The extra turn is written only for a symbol that stands alone on the layer named Symbol,
        // in any letter case, and only when it isn't zero.
        if (depth == 1 && SymbSvg::EqualsNoCase(state.GetLayerName(), L"Symbol")) {
            const int extra = SymbSvg::ToInt(GetProperty(SymbProp::RotateExtra));
            if (extra != 0)
                SvgUtil::SetMetaInt(markup, L"rotateExtra", extra);
        }
    } else if (!GetProperty(13).empty()) {
        SvgUtil::AddMetaString(markup, L"symbolAlign", L"wall");
        SvgUtil::AddMetaString(markup, L"symbolAlignInfo", GetProperty(13));
    }
    SvgUtil::SetMetaInt(markup, L"txtPosition", TextPosition);
    const int handles = SymbSvg::ToInt(GetProperty(116));
    SvgUtil::AddMetaString(markup, L"resizeHandleType", handles == 5 ? L"none" : handles == 10 ? L"proportional" : L"all");
    SvgUtil::SetMetaBool(markup, L"showResizeHandles", Qry_Flag(1, 0x80000) != 0);
    SymbSvg::AddClassMetadata(markup, *this);

    // Attributes and metadata go to the current element, so those of the cluster must be complete
    // before the cursor steps inside.
    markup.IntoElem();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-role", L"core");
    Matrix m = SymbSvg::Identity();
    if (centre.x != 0 || centre.y != 0)
        m = SymbSvg::Translation(centre.x, centre.y);
    if (turn != 0) {
        Matrix r;
        r.MakeRotationAbout(turn, SPoint(0, 0));
        // Turn first, then move, the reverse of the normalisation above. An identity result writes
        // no transform attribute.
        m = r * m;
    }
    if (!SymbSvg::IsIdentity(m))
        markup.SetAttrib(L"transform", SymbSvg::FormatMatrix(m));
    markup.IntoElem();
    // Shapes and inside text are now in the core's own coordinates, so their bounds are collected
    // here and not mixed into extent.
    WorldRect local{};
    RSymbSvgWriteShapes(writer, state, DisplayShapes, local);

    ksLn line;
    ksFill fill;
    ksText text;
    state.ResolveStyles(line, fill, text);
    if (TextPosition == 4) {
        WorldRect box;
        double angle = turn;
        bool keepFontHeight = false;
        if (RSymbSvgInsideTextBox(DisplayShapes, box, angle, keepFontHeight)) {
            const kShape* source = RSymbSvgFindTextBoxShape(Components);
            // The rule is read from the component, not the display copy, and matches the three
            // cases of RSymbSvgInsideTextBox: flag 16 for text that stays level, no flag 32 for
            // text that is only kept from standing on its head.
            const wchar_t* agent = !source                    ? L"withShape"
                                   : source->Qry_Flag(1, 16)  ? L"noRotate"
                                   : !source->Qry_Flag(1, 32) ? L"noInvert"
                                                              : L"withShape";
            ksText* own = GetTextElement();
            const std::wstring written = own ? own->TheText : std::wstring();
            const std::wstring broken = RSymbSvgBreakLines(written);
            // The text block is written from the symbol itself, so the broken text is put into its
            // element for the call and the original is put back afterwards.
            if (own && broken != written)
                own->TheText = broken;
            // A symbol drawing's own text boxes always shrink.
            std::wstring layerWord = state.layerName;
            for (wchar_t& c : layerWord)
                c = wchar_t(std::towlower(c));
            SvgUtil::AddTextBlock(writer, this, text, L"text", box, angle, 1, false, local, agent, false,
                                  keepFontHeight && layerWord != L"symbol");
            if (own && broken != written)
                own->TheText = written;
        } else {
            // With no box to hold it, the text falls back to position 2, and the outside branch
            // further down writes it below the frame.
            TextPosition = 2;
        }
    }
    markup.OutOfElem();

    // Put the placement back.
    SymbolMatrix = kept;
    // Must come before the outside text, whose box is computed from Frame and written outside the
    // transformed core group.
    Rebuild();

    if (TextPosition < 4 && GetProperty(SymbProp::TxtMult).empty()) {
        WorldRect box;
        double angle = 0;
        if (RSymbSvgOutsideTextBox(*this, text, box, angle)) {
            if (depth >= 2) {
                double nested = 0;
                for (size_t i = 0; i + 1 < depth; ++i)
                    if (state.shapes[i])
                        nested += std::wcstod(state.shapes[i]->GetProperty(108).c_str(), nullptr);
                // The angle is upright for this symbol alone, but outer symbols turn it again.
                // With angle 0 and an outer turn of 3 the text would end up inverted, so it gets
                // half a turn less and appears at about -0.14.
                if (nested != 0 && std::isfinite(nested)) {
                    const double total = NormalizeAngle(angle + nested, 3);
                    if (total > kRSymbSvgPi / 2 && total < 3 * kRSymbSvgPi / 2)
                        angle -= kRSymbSvgPi;
                }
            }
            SvgUtil::AddTextBlock(writer, this, text, L"text", box, angle, 0, true, extent, L"");
        }
    }
    markup.OutOfElem();
    SetProperty(108, L"");
}

void kRSymb::AddMetricPaths(std::vector<std::wstring>& paths) const
{
    paths.push_back(L"/*/" + GetTypeWord());
    AddSourceFileMetricPath(paths);
    if (!GetText().empty())
        paths.push_back(L"/*/text/content");
}

// Writes one group with an invisible core rectangle, a content group holding the drawing as a
// temporary symbol, the marker's text if it has an inside box, and finally the metadata on the
// group itself.
void kLinkSymb::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    // The marker's frame widens the view, so a drawing of markers is not empty.
    SvgUtil::UniteBounds(extent, GetBounds());
    ksLn line;
    ksFill fill;
    ksText text;
    state.ResolveStyles(line, fill, text);
    const std::wstring source = SymbSvg::Lower(GetProperty(32));
    // More than two components suggest an image. The lowercased source name overrides this, and
    // camera is tested before arrow, so a name with both counts as an image.
    bool image = Components.GetCount() > 2;
    if (source.find(L"camera") != std::wstring::npos)
        image = true;
    else if (source.find(L"arrow") != std::wstring::npos)
        image = false;

    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-agent", image ? L"imageAttachment" : L"documentAttachment");
    SvgUtil::AddShapeMetadata(writer, this, state);
    markup.SetAttrib(L"stroke-width", SymbSvg::StrokeWidth(writer, state, GetStyle().GetDrawnLineWeight()));

    // Copies of the components centred on the origin.
    kShapeColl copies;
    // The copies are shifted, thinned out and moved away below; working on them leaves Components
    // unchanged.
    copies.CopyFrom(Components);
    const WorldRect u = RSymbSvgUnionOf(copies);
    const SPoint c(RSymbSvgClamp(int64_t(u.left) + (int64_t(u.right) - u.left) / 2),
                   RSymbSvgClamp(int64_t(u.bottom) + (int64_t(u.top) - u.bottom) / 2));
    if (c.x != 0 || c.y != 0)
        for (kShape* s : copies.Shapes())
            if (s)
                s->Offset(-c.x, -c.y);
    WorldRect inside{};
    double insideAngle = 0;
    bool keepFontHeight = false;
    // Has to be measured before the text box shape is removed below. Without a box the rectangle
    // is reset to zero, which selects position 0 in the metadata at the end.
    if (!RSymbSvgInsideTextBox(copies, inside, insideAngle, keepFontHeight))
        inside = WorldRect{};
    // The text box only marks where text goes, so it is neither drawn nor counted in the core
    // rectangle. The removed copy is deleted here.
    if (kShape* box = RSymbSvgFindTextBoxShape(copies))
        delete copies.RemoveById(box->GetId());

    markup.IntoElem();
    Matrix x = SymbSvg::Identity();
    if (c.x != 0 || c.y != 0)
        x = SymbSvg::Translation(c.x, c.y);
    // Undoes the centring first and then applies the marker's placement, so the centred copies
    // land where the components belong.
    x = x * SymbolMatrix;
    const bool moved = !SymbSvg::IsIdentity(x);

    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-role", L"core");
    markup.SetAttrib(L"jqv-agent", L"articulatingCore");
    SvgUtil::SetMetaInt(markup, L"version", 1);
    markup.SetAttrib(L"stroke-width", 0);
    markup.SetAttrib(L"stroke-opacity", 0);
    markup.SetAttrib(L"fill", L"transparent");
    markup.SetAttrib(L"pointer-events", L"none");
    markup.IntoElem();
    const cfRect core(RSymbSvgUnionOf(copies));
    core.Dgm_ExportSvg(writer, state, L"core");
    markup.OutOfElem();
    // Stepping out made the core group current again, so the transform goes to it and not to the
    // rectangle. The node below gets the same one, which keeps the two aligned.
    if (moved)
        markup.SetAttrib(L"transform", SymbSvg::FormatMatrix(x));

    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-role", L"content");
    markup.SetAttrib(L"jqv-agent", L"articulatingContent");
    SvgUtil::SetMetaInt(markup, L"version", 1);
    markup.IntoElem();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-agent", L"articulatingNode");
    SvgUtil::SetMetaInt(markup, L"version", 2);
    SvgUtil::SetMetaBool(markup, L"excludeFromControlRect", false);
    markup.SetAttrib(L"jqv-key", 1);
    if (moved)
        markup.SetAttrib(L"transform", SymbSvg::FormatMatrix(x));
    markup.IntoElem();
    {
        std::vector<kShape*> parts;
        // This empties copies, so the core rectangle and the text rectangle must already have been
        // taken from it.
        copies.MoveAllTo(parts);
        kRSymb temporary(parts);
        state.Push(&temporary);
        WorldRect scratch{};
        temporary.Dgm_ExportSvg(writer, state, scratch);
        // The symbol's writer leaves the cursor on its cluster group, which therefore receives
        // this role. The pop that follows must happen before the block ends, or the path would
        // keep a pointer to the destroyed temporary.
        markup.SetAttrib(L"jqv-role", L"core");
        state.PopShape();
    }
    markup.OutOfElem();
    markup.OutOfElem();

    WorldRect box;
    double angle = std::isfinite(Frame.GetRotation()) ? Frame.GetRotation() : 0.0;
    bool keep = false;
    // The display shapes carry the marker's placement already, and the text goes directly into the
    // marker group, which has no transform.
    if (RSymbSvgInsideTextBox(DisplayShapes, box, angle, keep)) {
        WorldRect scratch{};
        if (SvgUtil::AddTextBlock(writer, this, text, L"", box, Frame.GetRotation(), 1, false, scratch, L"text"))
            SvgUtil::AddMetaString(markup, L"txtAutoSize", L"full");
    }
    markup.OutOfElem();
    SvgUtil::AddMetaString(markup, L"txtRotRule", L"noInvert");
    SvgUtil::AddMetaString(markup, L"txtAutoSize", L"full");
    SvgUtil::AddMetaString(markup, L"resizeHandleType", L"proportional");
    SvgUtil::AddMetaString(markup, L"stretchLimits", L"fixed");
    SvgUtil::SetMetaBool(markup, L"showResizeHandles", false);
    SvgUtil::SetMetaBool(markup, L"canSelectComponents", false);
    SvgUtil::AddMetaString(markup, L"attachmentId", LinkTarget);
    // The rectangle is relative to the centred copies, as left, top, right, bottom. A 40 by 20 box
    // in the middle gives -20,10,20,-10.
    if (inside.right - inside.left > 0 || inside.top - inside.bottom > 0) {
        SvgUtil::AddMetaString(markup, L"txtRectangle",
                               std::to_wstring(inside.left) + L"," + std::to_wstring(inside.top) + L"," +
                                   std::to_wstring(inside.right) + L"," + std::to_wstring(inside.bottom));
        SvgUtil::SetMetaInt(markup, L"txtPosition", 4);
    } else {
        SvgUtil::SetMetaInt(markup, L"txtPosition", 0);
    }
}
