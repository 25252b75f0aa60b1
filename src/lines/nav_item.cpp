/*
 * Swaps state images, cuts texts to fit, outlines the highlighted part and fits a navigator entry
 * to a width. Draw first brings the image parts in line with the item's state and only then
 * paints, because a changed image calls for a Rebuild before the display shapes are walked. Roles
 * come from a bit mask in each part's layout property, read as a number through IntProperty, so a
 * part without the property has no role. The image source and highlight colour are function
 * statics shared by all items.
 */
#include "lines/nav_item.h"

#include <algorithm>

#include "figures/bitmap_shape.h"
#include "figures/cf_wrap.h"
#include "figures/rounded_wrap.h"
#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"

IMPLEMENT_SERIAL(kNavItem, kRSymb, 1)

namespace {

kNavItem::StateImageSource& ImageSource()
{
    static kNavItem::StateImageSource source;
    return source;
}
// A COLORREF keeps red in its low byte, so the default 0xD77800 is red 0, green 120, blue 215.
uint32_t& HighlightColour()
{
    static uint32_t colour = 0xD77800;
    return colour;
}

// A missing or unparsable property reads as 0. The value is clamped before the cast because
// converting an out-of-range double to int32_t is undefined; a fraction is dropped towards zero.
int32_t IntProperty(const kShape& s, uint16_t id)
{
    const std::wstring v = s.GetProperty(id);
    double d = 0;
    if (v.empty() || !symb::ParseDouble(v, d))
        return 0;
    return int32_t(std::clamp(d, -2147483648.0, 2147483647.0));
}

uint32_t LayoutBits(const kShape& s)
{
    return uint32_t(IntProperty(s, NavProp::Layout));
}

// Draws through a temporary wrapper with its fill cleared, so what lies inside the rectangle stays
// visible.
void DrawOutline(SDC& dc, const WorldRect& r, uint16_t weight)
{
    kCfWrap frame(new cfRect(r));
    frame.GetStyle().ClearFill();
    frame.GetStyle().SetLineColorRGB(HighlightColour(), 0);
    frame.GetStyle().SetLineWeight(weight);
    frame.Draw(dc);
}

// A single text line in a box: from its left, vertically centred, whatever the style's
// alignment.
void DrawLine(SDC& dc, const std::wstring& text, const WorldRect& box)
{
    std::vector<std::wstring> lines{text};
    SPointQuad quad;
    // The context's alignments are saved and put back, so text drawn later is not affected.
    const uint8_t h = dc.m_hAlign, v = dc.m_vAlign;
    dc.m_hAlign = 0;
    dc.m_vAlign = 1;
    dc.DrawTextLines(quad, lines, box, 0.0);
    dc.m_hAlign = h;
    dc.m_vAlign = v;
}

} // namespace

// The measure function's answer is compared with the text's length: a smaller count means the text
// does not fit. When not even one character fits beside the ellipsis, the result is the ellipsis
// alone, whatever maxWidth is.
std::wstring EllipsizeEnd(SDC& dc, const std::wstring& text, int32_t maxWidth, bool& cut)
{
    cut = false;
    if (text.empty() || dc.TextMeasureFunction(text, maxWidth) >= int(text.size()))
        return text;
    cut = true;
    static const std::wstring kEllipsis = L"\u2026";
    // The longest start that still leaves room for the ellipsis.
    size_t lo = 0, hi = text.size();
    while (lo < hi) {
        // Rounding up keeps the search moving: with lo 3 and hi 4, rounding down would probe 3 for
        // ever. For "Plans" with room for three letters and the ellipsis, 3 fits, 4 does not, and
        // the result is "Pla" plus the ellipsis.
        const size_t mid = (lo + hi + 1) / 2;
        const std::wstring probe = text.substr(0, mid) + kEllipsis;
        if (dc.TextMeasureFunction(probe, maxWidth) >= int(probe.size()))
            lo = mid;
        else
            hi = mid - 1;
    }
    return text.substr(0, lo) + kEllipsis;
}

void kNavItem::SetStateImageSource(StateImageSource source)
{
    ImageSource() = std::move(source);
}

std::vector<uint8_t> kNavItem::StateImage(int state)
{
    return ImageSource() ? ImageSource()(state == 1 ? 1 : 0) : std::vector<uint8_t>();
}

void kNavItem::SetHighlightColor(uint32_t color)
{
    HighlightColour() = color;
}

kShape* kNavItem::DeepCopy() const
{
    auto* copy = new kNavItem();
    copy->AssignFrom(*this);
    return copy;
}

// One byte precedes the base class's data in both directions; the two branches must keep that
// order.
void kNavItem::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, 1);
        kRSymb::Serialize(ar);
        return;
    }
    SerializeByte(ar, 0);
    kRSymb::Serialize(ar);
}

void kNavItem::Draw(SDC& dc)
{
    const int32_t state = IntProperty(*this, NavProp::State);
    bool changed = false;
    for (kShape* c : Components.Shapes()) {
        auto* bm = dynamic_cast<kBM*>(c);
        if (!bm || !(LayoutBits(*c) & NavProp::StateImage) || IntProperty(*c, NavProp::State) == state)
            continue;
        const WorldRect b = c->GetBounds();
        // The centre is taken before the image is replaced, so an image of another size stays
        // centred where the old one was.
        const SPoint centre(b.left + (b.right - b.left) / 2, b.bottom + (b.top - b.bottom) / 2);
        const std::vector<uint8_t> dib = StateImage(state);
        if (!dib.empty() && bm->SetFromPackedDib(dib))
            c->MoveCenterTo(centre);
        // Recorded even when no image was found, so the source is not asked again at the next draw
        // until the state changes.
        c->SetPropertyInt(NavProp::State, state);
        changed = true;
    }
    if (changed)
        Rebuild();
    {
        kStyleSelector sel(dc, GetStyle());
        for (kShape* d : DisplayShapes.Shapes()) {
            const std::wstring text = d->GetText();
            if (!(LayoutBits(*d) & NavProp::EllipsisText) || text.empty()) {
                d->Draw(dc);
                continue;
            }
            // At most 255 characters are measured and drawn. The mark below compares with the
            // whole text, so a text of 300 characters is flagged as cut even when its first 255
            // fit.
            const std::wstring full = text.substr(0, 255);
            const WorldRect box = d->GetBounds();
            bool cut = false;
            std::wstring shown;
            {
                // The part's own style must be selected while measuring as well as drawing, or the
                // cut would be worked out for another font.
                kStyleSelector own(dc, d->GetStyle());
                shown = EllipsizeEnd(dc, full, box.right - box.left, cut);
                DrawLine(dc, shown, box);
            }
            const bool differs = shown != text;
            // The component and its display copy carry the mark.
            for (kShape* s : {d, [&]() -> kShape* {
                                  kShape* c = nullptr;
                                  Components.Lookup(d->GetId(), c);
                                  return c;
                              }()})
                if (s)
                    s->FlagWord = differs ? (s->FlagWord | NavProp::CutFlag) : (s->FlagWord & ~NavProp::CutFlag);
        }
        CachedExtent = DisplayShapes.GetExtent(dc, false);
    }
}

// The highlight property holds the id of a display shape; the first shape with that id is outlined
// and the loop ends.
void kNavItem::DrawSelection(SDC& dc)
{
    const int32_t highlight = IntProperty(*this, NavProp::Highlight);
    for (kShape* d : DisplayShapes.Shapes()) {
        if (d->GetId() != highlight)
            continue;
        const auto* t = dynamic_cast<const ksText*>(d->GetStyle().FindText());
        if (t && t->GetLayout() && !t->GetLayout()->lines.empty()) {
            WorldRect r = QuadBounds(t->GetLayout()->corners);
            r.left -= 1;
            r.right += 2;
            DrawOutline(dc, r, 2);
        } else if (dynamic_cast<kBM*>(d)) {
            DrawOutline(dc, d->GetBounds(), 2);
        } else if (kCfWrap* w = d->Qry_AsFigureWrap()) {
            // A clone is restyled, so the item's own line and fill stay as they are.
            std::unique_ptr<kShape> copy(w->Clone());
            copy->GetStyle().ClearFill();
            copy->GetStyle().SetLineColorRGB(HighlightColour(), 0);
            copy->GetStyle().SetLineWeight(1);
            copy->Draw(dc);
            auto* cw = copy->Qry_AsFigureWrap();
            if (auto* rr = cw ? dynamic_cast<cfRndRect*>(cw->GetFigure()) : nullptr) {
                // A rounded rectangle gets a second, heavier pass, one unit larger to the right
                // and below.
                WorldRect b = rr->GetBoundRect();
                b.right += 1;
                b.bottom -= 1;
                rr->Set(SPoint(b.left + (b.right - b.left) / 2, b.bottom + (b.top - b.bottom) / 2), b.right - b.left,
                        b.top - b.bottom, 0.0);
                copy->GetStyle().SetLineWeight(2);
                copy->Draw(dc);
            }
        }
        break;
    }
}

// Parts are handled in component order, and top and right carry over from the background. A part
// placed against the background must therefore come after it; before that, top is 0 and right is
// w.
void kNavItem::LayoutToWidth(int32_t w)
{
    int32_t top = 0, right = w;
    for (kShape* c : Components.Shapes()) {
        const uint32_t bits = LayoutBits(*c);
        kCfWrap* wrap = c->Qry_AsFigureWrap();
        closedFigure* fig = wrap ? wrap->GetFigure() : nullptr;
        if ((bits & NavProp::Background) && fig && dynamic_cast<cfRndRect*>(fig)) {
            auto* rr = static_cast<cfRndRect*>(fig);
            WorldRect b = rr->GetBoundRect();
            // The right margin mirrors the left one, at least 1: with w 200 and left 4, right
            // becomes 196.
            b.right = w - std::max(b.left, 1);
            rr->Set(SPoint(b.left + (b.right - b.left) / 2, b.bottom + (b.top - b.bottom) / 2), b.right - b.left,
                    b.top - b.bottom, 0.0);
            top = b.top;
            right = b.right;
        }
        if ((bits & NavProp::EllipsisText) && fig && typeid(*fig) == typeid(cfRect)) {
            auto* r = static_cast<cfRect*>(fig);
            const WorldRect b = r->GetBoundRect();
            // The text box ends 26 short of w: with w 200 and left 30 it is 144 wide and ends at
            // 174.
            const int32_t width = w - b.left - 26;
            r->Set(SPoint(b.left + width / 2, b.bottom + (b.top - b.bottom) / 2), width, b.top - b.bottom, 0.0);
        }
        if (bits & NavProp::RightOfBackground) {
            c->AlignRight(right + 1);
            c->AlignTop(top + 1);
        }
        if (bits & NavProp::CentreX) {
            const WorldRect b = c->GetBounds();
            // Half the free width, but not under 4: in w 100, a part 40 wide starts at 30 and one
            // 98 wide at 4.
            const int32_t x = (w + b.left - b.right) / 2;
            c->AlignLeft(x > 3 ? x : 4);
        }
    }
    Rebuild();
}

void kNavItem::Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record)
{
    if (code == L"NAVWIDTH") {
        double w = 0;
        // An unparsable width counts as 0. The limit of 1e9 leaves room for the additions and
        // subtractions in LayoutToWidth.
        LayoutToWidth(symb::ParseDouble(argument, w) ? int32_t(std::clamp(w, -1e9, 1e9)) : 0);
        return;
    }
    kRSymb::Ntfy_Broadcast(code, argument, record);
}
