// Diagram view items: the linked diagram, broadcasts, XML value, navigator entries and
// label.
#include "forms/fi_dr_view.h"

#include <algorithm>

#include "core/json_util.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/diagram_view.h"
#include "forms/diagram_views.h"
#include "forms/fe_item.h"
#include "forms/form_services.h"
#include "platform/archive/archive.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"
#include "shapes/row_key.h"
#include "shapes/shape_property_table.h"
#include "shapes/style_elements.h"
#include "shapes/text_style.h"

// The item keeps no diagram of its own: it stores a scene name, and Qry_LinkedScene looks that
// name up in the workbook whenever dependencies, XML output, navigator entries or labels need it.
// Its value is a set of string properties for box, zoom and view key, which ClearValue blanks and
// a RECALC broadcast may refill from another item. Rendering state is held apart from these
// properties and is dropped on load and on clearing. The enclosing repeating row, if there is one,
// decides whether the item appears in the navigator, which menu it gets and how its label is
// numbered.
IMPLEMENT_SERIAL(fiDrView, formItem, 1)

using GlobalUtil::EqualsNoCase;
using namespace FormItemUtil;

namespace {

// Reads leading digits only: "12abc" gives 12, while empty or non-numeric text gives 0. Callers
// rely on this to treat a missing property as zero.
int32_t ToInt(const std::wstring& text)
{
    return int32_t(wcstol(text.c_str(), nullptr, 10));
}

} // namespace

fiDrView::~fiDrView() = default;

// Resets all three fields together, unlike the UNCACHE_IMAGE broadcast, which drops m_cached and
// leaves m_pending alone.
void fiDrView::DropRendering()
{
    m_pending.reset();
    m_cached.reset();
    m_timeoutLogged = 0;
}

void fiDrView::XmlExchange(XmlCursor& xml, void* context, bool storing)
{
    formItem::XmlExchange(xml, context, storing);
    XmlExchangeKindCore(xml, L"fiDrViewCore", kSchema, storing);
}

// The schema byte comes before the base class data in both directions, so reading and writing must
// keep the same order.
void fiDrView::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, kSchema);
        formItem::Serialize(ar);
        return;
    }
    const uint8_t schema = SerializeByte(ar, 0);
    // A newer schema is refused before anything else is read, because the layout after the byte is
    // then unknown.
    if (schema > kSchema)
        throw ArchiveException(ArchiveException::badSchema, "fiDrView schema");
    DropRendering();
    formItem::Serialize(ar);
    // Schemas 0 and 1 carry an extra integer and string after the base data. Both must be read
    // although they are thrown away, or the next object in the archive would start at the wrong
    // position.
    if (schema <= 1) {
        int32_t discarded = 0;
        ar >> discarded;
        std::wstring text;
        ar >> text;
        // In these old records the item's text supplies the diagram name. It is fetched before the
        // ksText element is removed; empty text leaves the loaded link as it is.
        const std::wstring name = GetText();
        if (!name.empty())
            SetProperty(ItemProp::LinkScene, name);
        GetStyle().RemoveElement(RUNTIME_CLASS(ksText));
        ReleaseTransient();
    }
}

kShape* fiDrView::Clone() const
{
    // The cast selects the constructor taking a kCfWrap, not the copy constructor; CopyFrom then
    // transfers the contents. The caller receives a newly allocated object.
    auto* copy = new fiDrView(static_cast<const kCfWrap&>(*this));
    copy->CopyFrom(*this);
    return copy;
}

void fiDrView::GetLocalizablePropertyIds(std::vector<uint16_t>& ids) const
{
    ids.insert(ids.end(), {ItemProp::Label, DrViewProp::FormNavLabel});
}

void fiDrView::Qry_EditableProperties(const std::wstring&, std::vector<uint16_t>& ids,
                                      std::vector<std::pair<uint32_t, uint32_t>>& flags) const
{
    ids.insert(ids.end(), {1121, 509, 17, 18, 21, 1015, 54, 93, 1101, 1115, 1103, 1119, 1116, 2003, 2002, 2001});
    flags.emplace_back(1, ItemShapeFlag::HideInFrmEditor);
    flags.emplace_back(1, ItemShapeFlag::SuppressPrint);
    flags.emplace_back(ItemFlag::kGroup, ItemFlag::RowTextAuto);
    flags.emplace_back(1, ItemShapeFlag::ExcludeRowEmpty);
    flags.emplace_back(1, ItemShapeFlag::IgnoreItem);
}

std::unique_ptr<feItem> fiDrView::CreateEntryEditor(kDrawing&, uint32_t layerId)
{
    return std::make_unique<feViewport>(GetBounds(), GetName(), layerId, uint32_t(GetId()));
}

// Returns false, leaving r untouched, only if neither width nor height is positive. A flat
// rectangle 100 wide and 0 high still counts as rendered.
bool fiDrView::Qry_RenderedRect(RECT& r) const
{
    // World rectangle: the top is the larger y.
    if (FocusRect.right - FocusRect.left <= 0 && FocusRect.top - FocusRect.bottom <= 0)
        return false;
    r = FocusRect;
    return true;
}

// The view key is not consulted: an item that has a key but neither box nor zoom is empty.
bool fiDrView::IsValueEmpty() const
{
    return GetProperty(DrViewProp::DrawingBBox).empty() && GetProperty(DrViewProp::ViewZoomTo).empty();
}

void fiDrView::ClearValue()
{
    formItem::ClearValue();
    DropRendering();
    SetProperty(DrViewProp::DrawingBBox, L"");
    SetProperty(DrViewProp::ViewZoomTo, L"");
    SetProperty(DrViewProp::ViewKey, L"");
}

void fiDrView::Recalculate(const kParentResources& resources)
{
    ftFormula* f = GetFormula();
    if (!f || f->GetTarget().empty())
        return;
    // The target is passed as a separate string, so it stays valid even if the formula object
    // changes during the call.
    SetFormulaTarget(resources, GetItemFormulaValue(resources, L""), std::wstring(f->GetTarget()));
}

// ---- the linked diagram ----------------------------------------------------------------

kDrawing* fiDrView::Qry_LinkedScene(const kParentResources& resources, bool direct) const
{
    const fiDrView* source = this;
    const std::wstring intermed = GetProperty(ItemProp::LinkIntermed);
    if (!intermed.empty()) {
        kFormDocument* doc = FormDocumentOf(&resources);
        // A link through another item is followed only if the caller permits it (direct is false)
        // and the document type is 7.
        if (direct || !doc || doc->GetDocType() != 7)
            return nullptr;
        auto* other = dynamic_cast<fiDrView*>(FindLinkedItem(intermed, resources));
        // Only one hop is allowed. If A points to B and B points on to A, the result is null, so
        // chains and cycles cannot occur.
        if (!other || !other->GetProperty(ItemProp::LinkIntermed).empty())
            return nullptr;
        source = other;
    }
    kWrkBk* workbook = WorkbookOf(&resources);
    if (!workbook)
        return nullptr;
    const std::wstring name = source->GetProperty(ItemProp::LinkScene);
    return name.empty() ? nullptr : workbook->FindSceneByName(name);
}

bool fiDrView::IsViewBodyRow(const kShape& row)
{
    const std::wstring special = row.GetProperty(DrViewProp::FormRowSpecialUse);
    if (!special.empty() && ToInt(special) == 1)
        return true;
    return EqualsNoCase(row.GetProperty(ItemProp::FormsetName), L"ViewBody");
}

bool fiDrView::Qry_InViewBodyRow(const kParentResources& resources) const
{
    kLayer* layer = EntryLayer(FormOf(&resources));
    if (!layer)
        return false;
    kShape* row = FindEnclosingRepeatingRow(*this, *layer);
    return row && IsViewBodyRow(*row);
}

void fiDrView::RegisterDependencies(const kParentResources& resources)
{
    if (kDrawing* scene = Qry_LinkedScene(resources, false)) {
        kDrawing* form = FormOf(&resources);
        // The sceneId field holds the id of the form containing this item, not that of the
        // diagram; it is 0 without a form. The record goes into the diagram's own list, and the
        // search below keeps repeated registration from adding duplicates.
        const kDep dep{form ? uint32_t(form->GetId()) : 0u, uint32_t(GetId())};
        auto& deps = scene->Dependents();
        if (std::none_of(deps.begin(), deps.end(),
                         [&](const kDep& d) { return d.sceneId == dep.sceneId && d.itemId == dep.itemId; }))
            deps.push_back(dep);
    }
    formItem::RegisterDependencies(resources);
}

void fiDrView::Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record)
{
    if (code == L"SCNMCHANGE") {
        // The argument has the form old=new and is split at the first equals sign, so "A=B=C"
        // renames A to "B=C". The old name is matched without regard to case.
        const size_t eq = argument.find(L'=');
        if (eq != std::wstring::npos && EqualsNoCase(argument.substr(0, eq), GetProperty(ItemProp::LinkScene)))
            SetProperty(ItemProp::LinkScene, argument.substr(eq + 1));
    } else if (code == L"RECALC") {
        if (!GetProperty(ItemProp::LinkIntermed).empty() && record.parentResources) {
            const kParentResources& res = *record.parentResources;
            if (formItem* other = FindLinkedItem(GetProperty(ItemProp::LinkIntermed), res)) {
                const std::wstring key = GetProperty(DrViewProp::ViewKey);
                // In a view body row without a chosen view (key empty or 0) the box is blanked;
                // otherwise it is copied from the linked item.
                if (Qry_InViewBodyRow(res) && (key.empty() || ToInt(key) == 0))
                    SetProperty(DrViewProp::DrawingBBox, L"");
                else
                    SetProperty(DrViewProp::DrawingBBox, other->GetProperty(DrViewProp::DrawingBBox));
            }
        }
    } else if (code == L"UNCACHE_IMAGE") {
        m_cached.reset();
    }
    formItem::Ntfy_Broadcast(code, argument, record);
}

void fiDrView::WriteXmlValue(XmlCursor& xml, kFormDocument*, kDrawing*, const kParentResources* context,
                             kXmlErrorMap*)
{
    if (!context)
        return;
    // Passing true for direct means that an item linked through another one writes nothing here.
    kDrawing* scene = Qry_LinkedScene(*context, true);
    if (!scene)
        return;
    double box[4];
    // Parsing serves as a check only: a diagram without a usable view box is not written, and the
    // numbers are not used further.
    if (!ParseSvgViewBox(scene->GetDiagramSvg(), box))
        return;
    const std::wstring key = GetProperty(DrViewProp::ViewKey);
    if (ToInt(key) > 0) {
        xml.SetAttrib(L"viewKey", key);
        xml.SetAttrib(L"viewZoomTo", GetProperty(DrViewProp::ViewZoomTo));
    }
    // The SVG is markup itself, so it is stored as CDATA to remain plain text. The views attribute
    // is set afterwards because it belongs to this new child.
    xml.AddChildElem(L"diagramSvg", scene->GetDiagramSvg(), XmlCursor::MNF_WITHCDATA);
    xml.SetChildAttrib(L"views", scene->GetProperty(DrViewProp::Views));
}

// ---- navigator and label -------------------------------------------------------------------

void fiDrView::CollectNavigationEntries(const kParentResources& resources, std::vector<int32_t>& sceneIds,
                                        std::vector<NavigatorEntry>& entries)
{
    if (Qry_InViewBodyRow(resources) || !GetProperty(ItemProp::CollapsedBy).empty() ||
        (FlagWord & ItemShapeFlag::HideInFrmEditor))
        return;
    kDrawing* scene = Qry_LinkedScene(resources, false);
    if (!scene)
        return;
    // Removes the diagram from the caller's list of ids once an item presents it. Items that
    // returned earlier leave the list unchanged.
    sceneIds.erase(std::remove(sceneIds.begin(), sceneIds.end(), scene->GetId()), sceneIds.end());

    kFormDocument* doc = FormDocumentOf(&resources);
    const bool master = doc && doc->GetDocType() == 1;
    kDrawing* form = FormOf(&resources);
    const std::wstring key = GetProperty(DrViewProp::ViewKey);
    const bool hasView = !key.empty() && ToInt(key) != 0;
    int32_t menu = 0;
    if (master) {
        menu = 2609;
    } else if (kLayer* layer = EntryLayer(form)) {
        kShape* row = FindEnclosingRepeatingRow(*this, *layer);
        const bool readOnly = resources.document && resources.document->IsReadOnly();
        if (row && !readOnly) {
            const int32_t max = ToInt(row->GetProperty(DrViewProp::RowOccursMax));
            const int32_t count = ToInt(row->GetProperty(ItemProp::RowCount1907));
            // A maximum of 0 or less means no limit. With a maximum of 3 and 3 rows present, menu
            // stays 0.
            if (max <= 0 || count < max) {
                if (hasView)
                    menu = count == 1 ? 2600 : 2584;
                else
                    menu = count == 1 ? 2582 : 2608;
            }
        }
    }
    uint8_t mark = 0;
    if (ToInt(FormGlobals().GetProfileString(L"Debug", L"HighlightActiveEditors", L"0")) != 0)
        mark = doc && doc->HasReadyDiagramEditor(scene->GetId()) ? 0 : 1;

    NavigatorEntry diagram;
    diagram.label = master ? scene->GetName() : scene->GetDisplayName();
    diagram.mark = mark;
    diagram.level = 1;
    diagram.menu = menu;
    diagram.clientKind = 16;
    diagram.id = scene->GetId();
    diagram.name = scene->GetName();
    diagram.hostId = form ? form->GetId() : 0;
    diagram.hostName = form ? form->GetName() : std::wstring();
    entries.push_back(diagram);

    const std::vector<DiagramViewEntry> views = DiagramViews::GetViews(*scene, nullptr);
    for (size_t i = 0; i < views.size(); ++i) {
        // Only a leading view with key 0 is skipped; the rest become level 2 entries, copied from
        // the diagram's entry and then adjusted.
        if (i == 0 && views[i].key == 0)
            continue;
        NavigatorEntry e = diagram;
        e.label = views[i].name;
        e.primary = views[i].isPrimary ? 1 : 0;
        e.mark = 0;
        e.level = 2;
        e.menu = views[i].isPrimary ? 2589 : 2583;
        e.viewKey = views[i].key;
        entries.push_back(e);
    }
}

std::wstring fiDrView::GetDiagramLabel(const kParentResources& resources) const
{
    kLayer* layer = EntryLayer(FormOf(&resources));
    std::wstring label;
    // Where the layer has a row key shape, the number item's text, or else its formatted row
    // number, takes precedence over every name below.
    if (layer && GetRowKeyShape(*layer)) {
        const std::wstring name = ResolveRelativeName(L"-1:Thumbnail:DiagramNumber");
        if (kShape* numberItem = layer->FindShapeByName(name)) {
            label = numberItem->GetText();
            if (label.empty())
                label = FormatRowNumber(*numberItem, *layer);
        }
    }
    if (!label.empty())
        return label;

    int32_t index = 0, count = 0;
    if (layer)
        if (kShape* row = FindEnclosingRepeatingRow(*this, *layer)) {
            index = ToInt(row->GetProperty(ItemProp::RowIndex));
            count = ToInt(row->GetProperty(ItemProp::RowCount1907));
        }
    // Fallback order: the item's own label, the diagram's formset name, its scene name unless
    // flagged as a GUID, then a resource string.
    std::wstring base = GetProperty(DrViewProp::FormNavLabel);
    kDrawing* scene = Qry_LinkedScene(resources, true);
    if (base.empty() && scene)
        base = scene->GetProperty(ItemProp::NameInFormset);
    if (base.empty() && scene && !(scene->DrawingFlags & kDrawing::kGuidNameFlag))
        base = scene->GetName();
    if (base.empty())
        base = LoadResString(41023);
    // RowIndex counts from zero, so index 1 shows as 2. With several rows both "View" and "View #"
    // become "View 2".
    if (count > 1) {
        const std::wstring number = std::to_wstring(index + 1);
        if (base.find(L'#') == std::wstring::npos) {
            base += L" " + number;
        } else {
            std::wstring out;
            for (wchar_t c : base)
                out += c == L'#' ? number : std::wstring(1, c);
            base = out;
        }
    } else {
        // With a single row the placeholder goes together with its preceding space, so "View #"
        // becomes "View"; the next step removes any remaining # signs.
        for (size_t at; (at = base.find(L" #")) != std::wstring::npos;)
            base.erase(at, 2);
        base.erase(std::remove(base.begin(), base.end(), L'#'), base.end());
    }
    return base;
}
