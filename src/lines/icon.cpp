/*
 * Builds, copies, archives and highlights a symbol made of a shape's copy and an optional label. A
 * new icon takes its parts first, then the source shape's attributes, and is rebuilt last. The
 * selection is painted from the display shapes, with text parts treated differently from the
 * others.
 */
#include "lines/icon.h"

#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"
#include "shapes/style_elements.h"
#include "shapes/text_style.h"

IMPLEMENT_SERIAL(kIcon, kRSymb, 1)

namespace {

// Draws through a temporary figure, so the icon's own parts and styles are not touched.
void DrawFramed(SDC& dc, const WorldRect& r, bool filled, COLORREF colour, uint16_t weight)
{
    kCfWrap frame(new cfRect(r));
    kStyle& st = frame.GetStyle();
    if (filled)
        st.SetFillColorRGB(colour, 1, 0);
    else
        st.ClearFill();
    st.SetLineColorRGB(colour, 0);
    st.SetLineWeight(weight);
    frame.Draw(dc);
}

} // namespace

kIcon* kIcon::CreateLabeled(const kShape& shape, kShape* label)
{
    std::vector<kShape*> parts;
    if (kShape* copy = shape.Clone())
        parts.push_back(copy);
    if (label)
        parts.push_back(label);
    auto* icon = new kIcon(parts);
    icon->CopyAttributesFrom(shape);
    icon->Rebuild();
    return icon;
}

kShape* kIcon::DeepCopy() const
{
    auto* copy = new kIcon();
    copy->AssignFrom(*this);
    return copy;
}

void kIcon::Serialize(CArchive& ar)
{
    // The schema byte comes before the base class data in both directions.
    if (ar.IsStoring()) {
        SerializeByte(ar, 1);
        kRSymb::Serialize(ar);
        return;
    }
    SerializeByte(ar, 0);
    kRSymb::Serialize(ar);
}

void kIcon::DrawSelection(SDC& dc)
{
    for (kShape* d : DisplayShapes.Shapes()) {
        const auto* t = dynamic_cast<const ksText*>(d->GetStyle().FindText());
        const ksTextLayout* layout = t ? t->GetLayout() : nullptr;
        if (layout && !layout->lines.empty()) {
            WorldRect r = d->GetBounds();
            r.bottom = r.top - layout->block.cy;
            // Fits the box to the text with 2 units to spare on each side: text 60 wide in a box
            // of 40 grows it by 12 per side. Narrower text makes the value negative and shrinks
            // the box.
            const int32_t grow = (layout->block.cx - (r.right - r.left)) / 2 + 2;
            r.left -= grow;
            r.right += grow;
            // A COLORREF is 0x00BBGGRR, so this is yellow. The text is drawn over it and the
            // inversion comes last, turning the yellow to blue.
            DrawFramed(dc, r, true, 0x00FFFF, 0);
            d->Draw(dc);
            const WorldRect inv{r.left, r.top, r.right + 1, r.bottom - 1};
            const RECT dev{dc.WorldToDeviceX(inv.left), dc.WorldToDeviceY(inv.top), dc.WorldToDeviceX(inv.right),
                           dc.WorldToDeviceY(inv.bottom)};
            dc.InvertRect(dev);
        } else {
            DrawFramed(dc, d->GetBounds(), false, 0xFF0000, 2);
        }
    }
}

void kIcon::Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                   std::vector<std::pair<uint32_t, uint32_t>>& flags) const
{
    // Starts from the list of kShape, not that of the direct base kRSymb.
    kShape::Qry_EditableProperties(category, ids, flags);
    ids.insert(ids.end(), {7, 29, 23, 24, 25, 11});
}
