/*
 * Reads the views of a diagram from its JSON property and carries an edited list over to the form
 * rows that show them. SetViewsJson drives the rewrite: it stores the JSON, parses it with
 * GetViews, finds the rows through the diagram's dependent records, takes the texts typed on the
 * form onto the views, removes surplus rows and loads the main row again from XML. The records
 * must exist first, which RegisterViewItems sees to for a whole workbook. In every list GetViews
 * returns the first entry is the primary view, and the sorts here leave it in place.
 */
#include "forms/diagram_views.h"

#include <algorithm>

#include "core/json_util.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fi_dr_view.h"
#include "forms/fi_form_row.h"
#include "forms/cmd_recalc_form_rows.h"
#include "forms/form_helper.h"
#include "forms/form_item.h"
#include "platform/cmd/msg_target.h"
#include "shapes/shape_property_table.h"

namespace {
// Row keys nest a few levels; a damaged case could loop.
constexpr int kMaxRowDepth = 64;

// Empty or non-numeric text reads as 0, so an item without a view key counts as showing key 0.
int32_t IntProperty(const kShape& shape, uint16_t id)
{
    return int32_t(std::wcstol(shape.GetProperty(id).c_str(), nullptr, 10));
}
} // namespace

std::vector<DiagramViewEntry> DiagramViews::GetViews(kDrawing& diagram, const kParentResources* resources)
{
    // The list starts from a made-up primary with key 0 and the diagram's display name, so the
    // result has at least one entry even when the JSON is empty or cannot be parsed.
    std::vector<DiagramViewEntry> views;
    DiagramViewEntry primary;
    primary.key = 0;
    primary.name = diagram.GetDisplayName();
    primary.isPrimary = true;
    primary.order = 0;
    // Tells a primary read from the JSON from the made-up one, which is simply overwritten and
    // does not become an ordinary view.
    bool hasPrimary = false;
    JsonDocument doc;
    const std::wstring json = diagram.GetProperty(DrViewProp::Views);
    if (!json.empty() && JsonUtil::ParseJson(json, doc))
        JsonUtil::ForEachArrayElement(doc, [&](const JsonValue& v) {
            if (!v.IsObject())
                return;
            DiagramViewEntry view = *Rasterizer::svgDiagramView::FromJson(v);
            if (!view.isPrimary) {
                views.push_back(view);
                return;
            }
            // A later primary wins; the earlier one stays as an ordinary view.
            if (hasPrimary) {
                // The earlier primary takes its place at this point of the list, not where it was
                // read: keys 1 (primary), 3, 2 (primary) come out as 2, 3, 1.
                primary.isPrimary = false;
                views.push_back(primary);
            }
            primary = view;
            hasPrimary = true;
        });
    views.insert(views.begin(), primary);
    if (resources)
        OrderByRows(diagram, *resources, views);
    return views;
}

void DiagramViews::RegisterViewItems(kWrkBk& workbook, const kParentResources& resources)
{
    for (kDrawing* form : workbook.GetForms())
        if (kLayer* entry = form->FindLayer(L"Form Entry")) {
            // The caller's resources may name another form or none, so each form gets its own copy
            // naming itself.
            const kParentResources r(resources.document, &workbook, form, resources.parent, resources.window);
            for (kShape* s : entry->GetShapes().Shapes())
                if (auto* view = dynamic_cast<fiDrView*>(s))
                    view->RegisterDependencies(r);
        }
}

bool DiagramViews::FindDependentViews(kDrawing& diagram, const kParentResources& resources,
                                      std::vector<fiDrView*>& items, kDrawing*& form, kShape*& row,
                                      std::vector<kShape*>& otherRows)
{
    items.clear();
    otherRows.clear();
    form = nullptr;
    row = nullptr;
    auto* workbook = dynamic_cast<kWrkBk*>(resources.workbook);
    if (!workbook)
        return false;
    // A record holds only ids. One whose form, layer or item cannot be found is skipped.
    for (const kDep& dep : diagram.Dependents()) {
        kDrawing* scene = workbook->FindSceneById(int(dep.sceneId));
        kLayer* entry = scene ? scene->FindLayer(L"Form Entry") : nullptr;
        auto* item = entry ? dynamic_cast<fiDrView*>(entry->FindShape(int32_t(dep.itemId))) : nullptr;
        if (!item)
            continue;
        // Added before the row checks, so items also holds those without a row or in a suppressed
        // one, and can be longer than the list of rows.
        items.push_back(item);
        kShape* own = item->GetRowKeyShape(*entry);
        if (!own) {
            form = scene;
            continue;
        }
        if (own->FlagWord & ItemShapeFlag::SuppressPrint)
            continue;
        // The row the views are written to is the one holding the item's row (the
        // "DiagramBody" of a "Thumbnail", a "ViewBody" occurrence).
        auto* ownRow = dynamic_cast<formItem*>(own);
        kShape* target = ownRow ? ownRow->GetRowKeyShape(*entry) : nullptr;
        if (!target)
            continue;
        // The first item with a scene link of its own gives the primary row. Later ones, and items
        // that borrow the diagram, go to otherRows.
        if (row || item->GetProperty(ItemProp::LinkScene).empty()) {
            otherRows.push_back(target);
        } else {
            form = scene;
            row = target;
        }
    }
    std::stable_sort(otherRows.begin(), otherRows.end(), [](const kShape* a, const kShape* b) {
        return IntProperty(*a, ItemProp::RowIndex) < IntProperty(*b, ItemProp::RowIndex);
    });
    return row != nullptr;
}

void DiagramViews::OrderByRows(kDrawing& diagram, const kParentResources& resources,
                               std::vector<DiagramViewEntry>& views)
{
    // With two views only one follows the primary, so there is nothing to order.
    if (views.size() < 3)
        return;
    std::vector<fiDrView*> items;
    std::vector<kShape*> otherRows;
    kDrawing* form = nullptr;
    kShape* primaryRow = nullptr;
    // The result is ignored on purpose: an item outside any row still names the form, and that is
    // enough to order the views.
    FindDependentViews(diagram, resources, items, form, primaryRow, otherRows);
    kLayer* entry = form ? form->FindLayer(L"Form Entry") : nullptr;
    if (!entry)
        return;
    for (size_t i = 1; i < views.size(); ++i) {
        // An item without a view key shows key 0 (the whole diagram).
        const auto item = std::find_if(items.begin(), items.end(), [&](fiDrView* v) {
            return IntProperty(*v, DrViewProp::ViewKey) == views[i].key;
        });
        if (item == items.end())
            continue;
        kShape* row = (*item)->GetRowKeyShape(*entry);
        // A view passed over here keeps the order it was read with.
        if (!row || (row->FlagWord & ItemShapeFlag::HideInFrmEditor) || !fiDrView::IsViewBodyRow(*row))
            continue;
        int32_t index = 0;
        kShape* at = row;
        // Climbs from the view body row to the nearest row of type 10, the repeating one. A body
        // in a repeating row with Row Index 3 gives its view order 4; if no such row turns up
        // within the depth limit, index stays 0 and the order is 1.
        for (int depth = 0; at && depth < kMaxRowDepth; ++depth) {
            if (IntProperty(*at, ItemProp::FormRowType) == 10) {
                index = IntProperty(*at, ItemProp::RowIndex);
                break;
            }
            auto* asItem = dynamic_cast<formItem*>(at);
            at = asItem ? asItem->GetRowKeyShape(*entry) : nullptr;
        }
        views[i].order = index + 1;
    }
    // Stable, so views with equal order stay in JSON order.
    std::stable_sort(views.begin() + 1, views.end(),
                     [](const DiagramViewEntry& a, const DiagramViewEntry& b) { return a.order < b.order; });
}

namespace {
// The primary view's description and legend as the row last held them.
struct ViewBodyTexts {
    std::wstring body, legend;
};

// The pointer goes into the vector: use it before the list is sorted or changes size.
DiagramViewEntry* ViewByKey(std::vector<DiagramViewEntry>& views, int key)
{
    auto at = std::find_if(views.begin(), views.end(), [key](const DiagramViewEntry& v) { return v.key == key; });
    return at == views.end() ? nullptr : &*at;
}

// An empty attribute reads as 0, the key of the whole diagram.
int IntAttrib(const XmlCursor& xml, const wchar_t* name)
{
    return int(std::wcstol(xml.GetAttrib(name).c_str(), nullptr, 10));
}

void SortOthersByOrder(std::vector<DiagramViewEntry>& views)
{
    // For an empty list begin() + 1 would be out of range.
    if (views.size() > 1)
        std::stable_sort(views.begin() + 1, views.end(),
                         [](const DiagramViewEntry& a, const DiagramViewEntry& b) { return a.order < b.order; });
}

// The descriptions and legends the row's items hold go back onto the views.
void ReadViewTextsFromRow(kDrawing& form, const kParentResources& r, fiFormRow& row,
                          std::vector<DiagramViewEntry>& views, std::wstring& description, std::wstring& legend,
                          ViewBodyTexts& texts)
{
    if (!form.FindLayer(L"Form Entry"))
        return;
    std::vector<kShape*> rows, items;
    FormRowUtil::CollectRowsAndItems(form, rows, items);
    XmlCursor xml;
    // The row writes its contents out as XML, and the texts are then looked up by path. ResetPos
    // comes before each search so that none depends on where the last one ended.
    row.StoreRowToImplicitXml(xml, &r, rows, {}, items, 0);
    int k0 = 0;
    xml.ResetPos();
    if (xml.FindElem(L"/DiagramBody/Thumbnail/Diagram")) {
        k0 = IntAttrib(xml, L"viewKey");
        xml.ResetPos();
        const std::wstring t =
            xml.FindElem(L"/DiagramBody/Thumbnail/DiagramDescription/value") ? xml.GetData() : std::wstring();
        if (DiagramViewEntry* v = ViewByKey(views, k0)) {
            v->description = t;
            v->order = 0;
        }
        // With key 0 the thumbnail shows the whole diagram, so its text becomes the diagram's own
        // description. With another key, say 4, the text belongs to view 4 alone, and the
        // description stored earlier is carried on in texts.
        if (k0 == 0)
            texts.body = description = t;
        else if (!description.empty())
            texts.body = description;
    }
    for (int n = 1;; ++n) {
        const std::wstring body = L"/DiagramBody/Views/ViewBody[" + std::to_wstring(n) + L"]";
        xml.ResetPos();
        if (!xml.FindElem(body + L"/Thumbnail/Diagram"))
            break;
        const int k = IntAttrib(xml, L"viewKey");
        // Key 0 is refused here: a body without a view key must not overwrite the texts of the
        // whole diagram.
        DiagramViewEntry* v = k >= 1 ? ViewByKey(views, k) : nullptr;
        if (!v)
            continue;
        xml.ResetPos();
        v->description = xml.FindElem(body + L"/Thumbnail/ViewDescription/value") ? xml.GetData() : std::wstring();
        // The body's place on the form sets the order: ViewBody[1] gives 2, ViewBody[2] gives 3.
        // Bodies skipped above still use up a number.
        v->order = n + 1;
        xml.ResetPos();
        if (xml.FindElem(body + L"/Legend"))
            v->legend = xml.GetSubDoc();
    }
    xml.ResetPos();
    if (xml.FindElem(L"/DiagramBody/Legend")) {
        const std::wstring markup = xml.GetSubDoc();
        if (DiagramViewEntry* v = ViewByKey(views, k0))
            v->legend = markup;
        // Same rule as for the description: only a thumbnail with key 0 changes the diagram's own
        // legend.
        if (k0 == 0)
            texts.legend = legend = markup;
        else if (!legend.empty())
            texts.legend = legend;
    }
    // The whole-diagram view takes the kept texts even when the thumbnail showed another view.
    if (!views.empty() && views.front().key == 0) {
        views.front().description = texts.body;
        views.front().legend = texts.legend;
    }
    SortOthersByOrder(views);
}

// The views written as the row's XML and loaded into it from the formset's template.
void WriteViewsToRow(kDrawing& form, const kParentResources& r, fiFormRow& row,
                     const std::vector<DiagramViewEntry>& views, const ViewBodyTexts& texts)
{
    if (views.empty())
        return;
    const DiagramViewEntry& primary = views.front();
    XmlCursor doc;
    doc.AddElem(L"DiagramBody");
    doc.IntoElem();
    Rasterizer::svgDiagramView::WriteThumbnailItems(primary, doc, texts.body);
    // A primary with a key of its own brings its own legend; otherwise the whole diagram's legend
    // is written.
    const std::wstring& legend = primary.key > 0 && primary.isPrimary ? primary.legend : texts.legend;
    if (!legend.empty())
        doc.AddSubDoc(legend);
    if (views.size() >= 2) {
        doc.AddElem(L"Views");
        doc.IntoElem();
        for (size_t i = 1; i < views.size(); ++i)
            Rasterizer::svgDiagramView::WriteViewBody(views[i], doc);
        doc.OutOfElem();
    }
    // A template copy owned by this call. Without one the row is left as it stands.
    std::unique_ptr<kDrawing> master = FormRowUtil::MasterForm(r, form);
    if (!master || !form.FindLayer(L"Form Entry"))
        return;
    std::vector<kShape*> rows, items;
    FormRowUtil::CollectRowsAndItems(form, rows, items);
    // The load starts with the cursor inside the root element, so it is rewound and stepped in
    // first.
    doc.ResetPos();
    if (!doc.FindElem())
        return;
    doc.IntoElem();
    row.LoadRowFromImplicitXml(doc, master.get(), r, rows, items, ImplicitXmlOption::kSetUpRows);
    // The load can add view body rows, so the rows are linked anew.
    FormRowUtil::LinkFormRows(form, &r);
}

void Notify(const kParentResources& resources, WPARAM phase)
{
    // The cast is unchecked: window must be null or a CMsgTarget.
    if (auto* window = static_cast<CMsgTarget*>(resources.window))
        SendMsg(window, 1898, phase, 0);
}
} // namespace

void DiagramViews::SetViewsJson(kDrawing& diagram, const kParentResources& resources, const std::wstring& json)
{
    if (json == diagram.GetProperty(DrViewProp::Views))
        return;
    // Stored before the form is looked at, so the new text stays even when no row shows the
    // diagram.
    diagram.SetProperty(DrViewProp::Views, json);
    // Read in JSON order; ReadViewTextsFromRow sorts the views by the rows further down.
    std::vector<DiagramViewEntry> views = GetViews(diagram, nullptr);
    std::vector<fiDrView*> items;
    std::vector<kShape*> others;
    kDrawing* form = nullptr;
    kShape* found = nullptr;
    if (views.empty() || !FindDependentViews(diagram, resources, items, form, found, others))
        return;
    auto* row = dynamic_cast<fiFormRow*>(found);
    if (!row)
        return;
    const kParentResources r(resources.document, resources.workbook, form, resources.parent, resources.window);
    std::wstring description = diagram.GetProperty(1027), legend = diagram.GetProperty(1028);
    ViewBodyTexts texts;
    // Must run before rows are deleted and rewritten, or the texts typed on the form would be
    // lost. description and legend go in as stored and come back updated where the row shows the
    // whole diagram.
    ReadViewTextsFromRow(*form, r, *row, views, description, legend, texts);
    diagram.SetProperty(1027, description);
    diagram.SetProperty(1028, legend);
    if (!others.empty()) {
        // Goes from the last row down to the second and leaves the first, which is emptied
        // instead. With view rows 2, 3 and 4 beside the primary, 4 and 3 are deleted and 2 is
        // reset.
        for (size_t i = others.size(); i-- > 1;)
            if (auto* other = dynamic_cast<fiFormRow*>(others[i]))
                other->Exec_DeleteRow(r);
        row->DeleteMarkedRows(r);
        if (auto* first = dynamic_cast<fiFormRow*>(others.front()))
            first->ResetViewRow(r);
        // These pointers may now name deleted rows; the search at the end fills the list again.
        others.clear();
    } else {
        const DiagramViewEntry& primary = views.front();
        for (fiDrView* item : items) {
            // Cleared first, so a primary without a key or a rectangle leaves the items on the
            // whole diagram. Key 4 with left 10, top 20, width 300 and height 150 gives the zoom
            // text "10 -20 300 150", y negated.
            item->SetProperty(DrViewProp::ViewKey, L"");
            item->SetProperty(DrViewProp::ViewZoomTo, L"");
            if (primary.key > 0 && primary.viewRect.width != 0 && primary.viewRect.height != 0) {
                item->SetProperty(DrViewProp::ViewKey, std::to_wstring(primary.key));
                item->SetProperty(DrViewProp::ViewZoomTo, Rasterizer::rClip::ToZoomText(primary.viewRect));
            }
        }
    }
    Notify(resources, 0);
    WriteViewsToRow(*form, r, *row, views, texts);
    RecalcFormAfterReload(*form, r);
    // Posted, not sent, so the window handles it later and not in the middle of this rewrite.
    if (auto* window = static_cast<CMsgTarget*>(resources.window))
        PostMsg(window->GetSafeHandle(), FormRowCommands::kMsgDiagramRowsChanged, 0, 0);
    Notify(resources, 1);
    // The transient mark lets the form-entry window offer "Delete" on these view rows.
    row->FlagWord |= ShapeFlag::HideInDgmEditor;
    row->StateBits |= RowMark::NewViews;
    // Searched again because the rewrite may have added or removed view rows, and the new ones
    // need the marks too.
    if (FindDependentViews(diagram, resources, items, form, found, others))
        for (kShape* other : others) {
            other->FlagWord |= ShapeFlag::HideInDgmEditor;
            other->StateBits |= RowMark::NewViews;
        }
}
