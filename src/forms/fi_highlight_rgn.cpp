// Highlight regions: overlay drawing, formula colours and borrowed styles.
#include "forms/fi_highlight_rgn.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "core/text_util.h"
#include "core/vi_color.h"
#include "drawing/layer.h"
#include "figures/figure_ui.h"
#include "figures/poly.h"
#include "forms/form_services.h"
#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/style.h"

// Paints a coloured region in exactly one of two passes, chosen by the drawing context: Draw
// handles an interactive context without form entry, and DrawOverlay handles all others. The fill
// in the style is the state the methods share. Recalculate sets or clears it from a formula,
// UpdateFromLinkedItem replaces it along with the rest of the style, and DrawOverlay and
// GetDisplayText read it. A region without a fill colour leaves no mark in the overlay pass and
// has an empty display text.
IMPLEMENT_SERIAL(fiHighlightRgn, formItem, 1)

using namespace FormItemUtil;

namespace {

// Either sign counts as off: the style reports no fill colour, or it holds a value that is not a
// colour, as after a formula gives -1.
bool FillOff(const kShape& s)
{
    viColor c;
    return !s.GetStyle().GetFillColor(c) || !c.IsColor();
}

} // namespace

void fiHighlightRgn::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The schema byte precedes the base record, and loading relies on the same order.
        SerializeByte(ar, kSchema);
        formItem::Serialize(ar);
        return;
    }
    const uint8_t schema = SerializeByte(ar, 0);
    if (schema == 0 || schema > kSchema)
        throw ArchiveException(ArchiveException::badSchema, "fiHighlightRgn schema");
    formItem::Serialize(ar);
}

kShape* fiHighlightRgn::Clone() const
{
    // The cast selects the constructor that takes a kCfWrap; without it the copy constructor would
    // be chosen.
    auto* copy = new fiHighlightRgn(static_cast<const kCfWrap&>(*this));
    copy->CopyFrom(*this);
    return copy;
}

void fiHighlightRgn::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    if (MouseKind::Normalized(e.kind) == MouseKind::RightUp) {
        kToolContext* ctx = e.GetToolContext();
        if (!ctx)
            return;
        // A polygon offers its vertex entries, at the vertex hit.
        std::vector<kMenuItem> items;
        // The menu opens at the click unless a polygon handle was hit, which moves it onto that
        // vertex.
        SPoint at = e.point;
        if (dynamic_cast<const cfPolyg*>(m_figure.get())) {
            AppendPolygonItems(e.point, ctx->dc, items);
            if (const CHandlePoint* h = FindHitHandle(e.point, ctx->dc))
                at = h->position;
        }
        FigureUi().ShowContextMenu(*ctx, 2641, items, at);
        return;
    }
    formItem::Ntfy_mouse(e, m);
}

void fiHighlightRgn::Qry_EditableProperties(const std::wstring&, std::vector<uint16_t>& ids,
                                            std::vector<std::pair<uint32_t, uint32_t>>& flags) const
{
    ids.insert(ids.end(), {17, 1117, 18, 21, 1103, 54, 84, 93, 1107, 1101, 1115});
    flags.insert(flags.end(), {{1, ItemShapeFlag::HideInFrmEditor},
                               {1, ItemShapeFlag::SuppressPrint},
                               {1, ItemShapeFlag::ExcludeRowEmpty}});
}

void fiHighlightRgn::Draw(SDC& dc)
{
    // The design editor draws the region like other items; elsewhere the overlay pass does.
    if (dc.m_interactive && !dc.m_formEntry)
        formItem::Draw(dc);
}

void fiHighlightRgn::DrawOverlay(SDC& dc)
{
    if (dc.m_interactive && !dc.m_formEntry)
        return;
    // The refresh comes before the fill test, so a style it brings in decides whether anything is
    // drawn.
    RefreshLink(dc);
    if (FillOff(*this))
        return;
    formItem::Draw(dc);
}

std::wstring fiHighlightRgn::GetDisplayText(kLayer*) const
{
    viColor c;
    if (!GetStyle().GetFillColor(c) || !c.IsColor())
        return {};
    const uint32_t rgb = uint32_t(c.GetColor());
    wchar_t buf[8];
    // The low byte is red, so 255 gives #FF0000 and 65280 gives #00FF00. The buffer holds the
    // sign, six digits and the terminator.
    std::swprintf(buf, 8, L"#%02X%02X%02X", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    return buf;
}

void fiHighlightRgn::Recalculate(const kParentResources& resources)
{
    if (!m_formula)
        return;
    const std::wstring value = GetItemFormulaValue(resources, L"");
    if (value.empty()) {
        GetStyle().ClearFill();
    } else {
        // The number is the colour word as it stands: -1 is no colour, so the region goes.
        wchar_t* end = nullptr;
        // Clamping keeps the cast to 32 bits from wrapping: 5000000000 becomes 2147483647. Text
        // that does not start with a number parses as 0.
        const long long n = std::clamp<long long>(std::wcstoll(value.c_str(), &end, 10), INT32_MIN, INT32_MAX);
        GetStyle().SetFillColorRGB(COLORREF(uint32_t(int32_t(n))), 1, 0);
    }
    InvalidateIn(&resources);
}

void fiHighlightRgn::UpdateFromLinkedItem(SDC&, const kParentResources& resources)
{
    const std::wstring link = GetProperty(ItemProp::LinkItem);
    if (link.empty())
        return;
    formItem* source = nullptr;
    if (GlobalUtil::Trim(GetProperty(ItemProp::LinkIntermed)).empty()) {
        kDrawing* scene = FindFormByName(GetProperty(ItemProp::LinkScene), resources);
        // An unchanged counter means the style was already taken from this state of the scene, so
        // lookup and copy are both skipped.
        if (!scene || scene->GetChangeCounter() == LinkedSceneStamp)
            return;
        kLayer* layer = EntryLayer(scene);
        // The remembered id is tried first. If it is gone or no longer names a form item, the
        // search by name below takes over.
        source = layer && LinkedItemId > 0 ? dynamic_cast<formItem*>(layer->FindShape(LinkedItemId)) : nullptr;
        if (!source)
            source = FindFormItemAcrossPages(scene, link, ResourcesForForm(resources, scene), false);
        if (!source)
            return;
        LinkedItemId = source->GetId();
        LinkedSceneStamp = scene->GetChangeCounter();
    } else if (kDrawing* form = FormOf(&resources)) {
        kLayer* layer = nullptr;
        if (!ResolveThroughIntermediary(*form, resources, layer, source))
            source = nullptr;
    }
    // An item linked to itself must stop here, since the next lines empty the style that would be
    // copied.
    if (!source || source == this)
        return;
    kStyle& style = GetStyle();
    style.DeleteSuccessors();
    style.IncludeBits = 0;
    style.FlagBits = 0;
    source->GetStyle().CopyTo(style);
}
