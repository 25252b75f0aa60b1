// The editor's SVG form of a free stripe: its group, the pattern and handle lists in
// the group's metadata, the core path and the painted path.
#include <string>

#include "figures/outline_stripe.h"
#include "lines/free_stripe.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/svg_writer.h"

namespace {

} // namespace

// The group's attributes and metadata are written first, then its two paths. Push and Pop on the
// context bracket all of the markup.
void kFrStrp::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    olStrp& stripe = *m_stripe;
    bool painted = false;
    for (const auto& p : stripe.Patterns.items)
        painted = painted || (p && p->kind != 0);
    // Leaving here, before the extent is united and the context pushed, keeps an unpainted stripe
    // from widening the drawing's extent. A null pattern counts as unpainted, just like kind 0.
    if (!painted)
        return;
    SvgUtil::UniteBounds(extent, GetBounds());
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-agent", L"freeStripe");
    state.Push(this);

    // Both lists are built in documents of their own and attached before IntoElem, while the group
    // is still the current element.
    XmlCursor patterns;
    stripe.Dgm_AddPatternList(patterns);
    SvgUtil::AppendToMetadata(markup, patterns.GetDoc());
    XmlCursor handles;
    handles.AddElem(L"handles");
    handles.SetAttrib(L"type", L"array");
    handles.IntoElem();
    stripe.Dgm_AddHandleItems(handles, 0, L"primary");
    handles.OutOfElem();
    SvgUtil::AppendToMetadata(markup, handles.GetDoc());
    SvgUtil::AddShapeMetadata(writer, this, state);

    markup.IntoElem();
    stripe.Dgm_ExportCore(writer, state, L"core");
    SvgUtil::SetSelectionLineStyle(writer);
    markup.SetAttrib(L"fill", L"none");
    markup.SetAttrib(L"stroke-linecap", L"butt");
    // The weight is halved in whole units before it is tripled, so 5 gives 6 and 1 gives 0. The
    // edges are set before the painted path is exported.
    stripe.RecalcEdges(int(DrawnLineWeight() / 2) * 3);
    stripe.Dgm_ExportSvg(writer, state, L"visibleCore");
    markup.OutOfElem();
    state.Pop();
}

void kFrStrp::AddMetricPaths(std::vector<std::wstring>& paths) const
{
    kShape::AddMetricPaths(paths);
    const std::wstring root = L"/*/" + GetTypeWord();
    paths.push_back(root + L"/profile/" + m_stripe->Figure().GetProfileWord());
    paths.push_back(root + L"/basepatterns/n" + std::to_wstring(m_stripe->Patterns.items.size()));
    // A null slot counts in the number above but adds no name here, and two patterns of one kind
    // add the same path twice.
    for (const auto& p : m_stripe->Patterns.items)
        if (p)
            paths.push_back(root + L"/pattern/" + kStrpPtrn::GetPatternName(p->kind));
}
