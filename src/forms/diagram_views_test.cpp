// The views of a diagram: the primary view first; given the case, the other views in
// the order of the repeating rows that show them on the form.
#include <gtest/gtest.h>

#include "forms/diagram_views.h"
#include "forms/fi_dr_view.h"
#include "forms/form_row_fixture.h"
#include "platform/cmd/msg_target.h"
#include "shapes/shape_property_table.h"

using row_test::AddRow;
using row_test::kRowHeight;

namespace {

struct ViewsWorld : form_test::World {
    kDrawing* diagram = nullptr;
    kDrawing* form = nullptr;

    explicit ViewsWorld(const std::wstring& json, const std::wstring& ownViewKey = L"")
    {
        diagram = new kDrawing(L"Scene Diagram", DgmScale(2, 2, 48.0, 100));
        diagram->SetProperty(1026, json);
        workbook.Scenes().AddTail(diagram);
        form = AddForm(L"Report", L"Report");
        // The form's own view of the diagram, then one repeating "Views" row per view
        // key in viewRows, each holding a view body row with its view item.
        Show(L"", ownViewKey, 0);
        kParentResources res = Res(form);
        form->FindLayer(L"Form Entry")->LinkFormRows(&res);
    }
    fiDrView* Show(const std::wstring& rowKey, const std::wstring& viewKey, int32_t top)
    {
        auto* v = new fiDrView(WorldRect{100, top - 100, 4000, top - 900}, L"View" + rowKey);
        // The form's own view shows the diagram; the rows' views borrow it through that
        // view (an intermediary), as a formset's repeating view rows do.
        if (rowKey.empty()) {
            v->SetProperty(ItemProp::LinkScene, diagram->GetName());
        } else {
            v->SetProperty(RowProp::RowKey, rowKey);
            v->SetProperty(ItemProp::LinkIntermed, L"View");
        }
        v->SetProperty(RowProp::ViewKey, viewKey);
        form->FindLayer(L"Form Entry")->AddShape(v, false);
        v->RegisterDependencies(Res(form));
        return v;
    }
    void ViewRows(const std::vector<std::wstring>& keys)
    {
        int32_t top = -2 * kRowHeight;
        for (size_t i = 0; i < keys.size(); ++i, top -= 2 * kRowHeight) {
            const std::wstring key = std::to_wstring(i + 1);
            // Occurrences of one repeating row: one formset key, numbered when linked.
            AddRow(*form, key, L"Views", top, 10)->SetProperty(RowProp::FormsetRowKey, L"1");
            fiFormRow* body = AddRow(*form, key + L".0", L"Body", top, 0);
            body->SetPropertyInt(RowProp::FormRowSpecialUse, 1);
            body->SetProperty(RowProp::FormsetRowKey, L"1.0");
            Show(key + L".0", keys[i], top);
        }
        kParentResources res = Res(form);
        form->FindLayer(L"Form Entry")->LinkFormRows(&res);
    }
    std::vector<int32_t> Keys(bool withCase)
    {
        kParentResources res = Res(form);
        std::vector<int32_t> keys;
        for (const DiagramViewEntry& v : DiagramViews::GetViews(*diagram, withCase ? &res : nullptr))
            keys.push_back(v.key);
        return keys;
    }
};

const wchar_t* kFourViews = L"[{\"key\":5,\"name\":\"East\"},{\"key\":1,\"name\":\"Whole\",\"isPrimary\":true},"
                            L"{\"key\":3,\"name\":\"North\"},{\"key\":9,\"name\":\"West\"}]";

} // namespace

TEST(DiagramViews, ThePrimaryViewLeadsAndTheFormRowsOrderTheOthers)
{
    struct Case {
        const char* what;
        const wchar_t* json;
        std::vector<std::wstring> rows;  // view keys of the form's view rows, top down
        std::vector<int32_t> plain, ordered;
        const wchar_t* ownViewKey = L"";  // of the form's own view of the diagram
    };
    const Case cases[] = {
        {"rows in another order than the JSON", kFourViews, {L"3", L"9", L"5"}, {1, 5, 3, 9}, {1, 3, 9, 5}},
        {"a view no row shows goes last", kFourViews, {L"9", L"3"}, {1, 5, 3, 9}, {1, 9, 3, 5}},
        {"two views and the made-up primary are three: ordered", L"[{\"key\":5},{\"key\":3}]", {L"3", L"5"},
         {0, 5, 3}, {0, 3, 5}},
        {"no primary: a made-up one with key 0; a view without key reads -1",
         L"[{\"name\":\"A\"},{\"key\":2},{\"key\":4}]", {L"4", L"2"}, {0, -1, 2, 4}, {0, 4, 2, -1}},
        {"not JSON: the made-up primary alone", L"[{", {}, {0}, {0}},
        {"an empty list: the made-up primary alone", L"[]", {}, {0}, {0}},
        {"two primaries: the later leads, the earlier becomes an ordinary view",
         L"[{\"key\":1,\"isPrimary\":true},{\"key\":3},{\"key\":2,\"isPrimary\":true}]", {L"1", L"3"},
         {2, 3, 1}, {2, 1, 3}},
        {"a view keyed 0 takes the row whose item has no view key", L"[{\"key\":1,\"isPrimary\":true},"
         L"{\"key\":3},{\"key\":0},{\"key\":5}]", {L"5", L"", L"3"}, {1, 3, 0, 5}, {1, 5, 0, 3}, L"1"},
    };
    for (const Case& c : cases) {
        ViewsWorld w(c.json, c.ownViewKey);
        w.ViewRows(c.rows);
        EXPECT_EQ(w.Keys(false), c.plain) << c.what;
        EXPECT_EQ(w.Keys(true), c.ordered) << c.what;
    }
}

TEST(DiagramViews, DependentViewsNameTheFormsRowAndTheOtherRowsByIndex)
{
    ViewsWorld w(kFourViews);
    w.ViewRows({L"3", L"9"});
    kParentResources res = w.Res(w.form);
    std::vector<fiDrView*> items;
    kDrawing* form = nullptr;
    kShape* row = nullptr;
    std::vector<kShape*> others;
    // The form's own view has no row: the form is found but no primary row.
    EXPECT_FALSE(DiagramViews::FindDependentViews(*w.diagram, res, items, form, row, others));
    EXPECT_EQ(items.size(), 3u);
    EXPECT_EQ(form, w.form);
    ASSERT_EQ(others.size(), 2u);
    EXPECT_EQ(others[0]->GetProperty(RowProp::RowKey), L"1");
    // A row item linking the diagram makes its row's row the primary row; an item in a
    // suppressed row is left out.
    items[1]->SetProperty(ItemProp::LinkScene, w.diagram->GetName());
    w.form->FindLayer(L"Form Entry")->FindRowByKey(CRowKey(L"2.0"))->FlagWord |= ItemShapeFlag::SuppressPrint;
    EXPECT_TRUE(DiagramViews::FindDependentViews(*w.diagram, res, items, form, row, others));
    EXPECT_EQ(row->GetProperty(RowProp::RowKey), L"1");
    EXPECT_TRUE(others.empty());
}

// A view item that borrows the diagram through an intermediary registers as its
// dependent in a case (so its row orders the views), never in a formset master.
TEST(DiagramViews, BorrowingItemsAreDependentsInACaseOnly)
{
    for (int32_t docType : {7, 1}) {
        ViewsWorld w(kFourViews);
        w.document.docType = docType;
        w.ViewRows({L"9", L"3", L"5"});
        const size_t expected = docType == 7 ? 4 : 1;
        EXPECT_EQ(w.diagram->Dependents().size(), expected) << docType;
        // An opened case has no records yet: the workbook's pass gives the same ones.
        w.diagram->Dependents().clear();
        DiagramViews::RegisterViewItems(w.workbook, w.Res(nullptr));
        EXPECT_EQ(w.diagram->Dependents().size(), expected) << docType;
        const std::vector<int32_t> ordered = docType == 7 ? std::vector<int32_t>{1, 9, 3, 5}
                                                          : std::vector<int32_t>{1, 5, 3, 9};
        EXPECT_EQ(w.Keys(true), ordered) << docType;
    }
}

namespace {
class Window : public CMsgTarget {
public:
    std::vector<std::pair<UINT, WPARAM>> got;
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM, MsgPayload*) override
    {
        got.emplace_back(msg, w);
        return 1;
    }
};

const wchar_t* kZoomed = L"[{\"key\":4,\"name\":\"Skid\",\"isPrimary\":true,"
                         L"\"viewRect\":{\"left\":10,\"top\":20,\"width\":300,\"height\":150}}]";
} // namespace

// The first view row's item shows the diagram itself; rows is how many view rows.
struct EditedViews : ViewsWorld {
    Window window;
    std::vector<fiDrView*> items;
    kParentResources withWindow{&document, &workbook, nullptr, nullptr, static_cast<CMsgTarget*>(&window)};

    explicit EditedViews(size_t rows) : ViewsWorld(L"")
    {
        ViewRows(std::vector<std::wstring>(rows, L""));
        kDrawing* found = nullptr;
        kShape* row = nullptr;
        std::vector<kShape*> others;
        DiagramViews::FindDependentViews(*diagram, Res(form), items, found, row, others);
        items.at(1)->SetProperty(ItemProp::LinkScene, diagram->GetName());
    }
    std::vector<std::wstring> RowKeys()
    {
        std::vector<kShape*> rows;
        form->FindLayer(L"Form Entry")->GetFormRows(rows);
        std::vector<std::wstring> keys;
        for (kShape* r : rows)
            keys.push_back(r->GetProperty(RowProp::RowKey));
        return keys;
    }
};

TEST(DiagramViews, NewViewsReachTheViewItemsOfTheFormOnlyWhenTheyChange)
{
    EditedViews w(1);
    DiagramViews::SetViewsJson(*w.diagram, w.withWindow, kZoomed);
    EXPECT_EQ(w.diagram->GetProperty(1026), kZoomed);
    for (fiDrView* item : w.items) {
        EXPECT_EQ(item->GetProperty(DrViewProp::ViewKey), L"4") << item->GetName();
        EXPECT_EQ(item->GetProperty(DrViewProp::ViewZoomTo), L"10 -20 300 150") << item->GetName();
    }
    // The window hears the rewrite's start and end (the refresh, 1822, is posted).
    const std::vector<std::pair<UINT, WPARAM>> heard = {{1898, 0}, {1898, 1}};
    EXPECT_EQ(w.window.got, heard);
    std::vector<kShape*> rows;
    w.form->FindLayer(L"Form Entry")->GetFormRows(rows);
    EXPECT_TRUE(rows.at(0)->FlagWord & ShapeFlag::HideInDgmEditor);
    // The stored views make the view row deletable from its row menu.
    auto* viewRow = dynamic_cast<fiFormRow*>(rows.at(0));
    ASSERT_TRUE(viewRow);
    viewRow->SetPropertyInt(RowProp::FormRowSpecialUse, 1);
    EXPECT_FALSE(viewRow->CreateRowContextMenu()->Find(40503)->grayed);

    // The same text again changes nothing.
    w.items[0]->SetProperty(DrViewProp::ViewKey, L"");
    w.window.got.clear();
    DiagramViews::SetViewsJson(*w.diagram, w.withWindow, kZoomed);
    EXPECT_TRUE(w.window.got.empty());
    EXPECT_EQ(w.items[0]->GetProperty(DrViewProp::ViewKey), L"");

    // A view without a rectangle takes the keys off.
    DiagramViews::SetViewsJson(*w.diagram, w.withWindow, L"[{\"key\":4,\"isPrimary\":true}]");
    for (fiDrView* item : w.items)
        EXPECT_EQ(item->GetProperty(DrViewProp::ViewKey), L"") << item->GetName();
}

TEST(DiagramViews, NewViewsLeaveOneEmptyViewRowBesideThePrimary)
{
    EditedViews w(4);
    DiagramViews::SetViewsJson(*w.diagram, w.withWindow, kZoomed);
    // Rows 3 and 4 went with their bodies; row 2 stays, its view emptied.
    const std::vector<std::wstring> kept = {L"1", L"1.0", L"2", L"2.0"};
    EXPECT_EQ(w.RowKeys(), kept);
    EXPECT_EQ(w.items[2]->GetProperty(DrViewProp::ViewKey), L"");
    EXPECT_EQ(w.items[1]->GetProperty(DrViewProp::ViewKey), L"");
    std::vector<kShape*> rows;
    w.form->FindLayer(L"Form Entry")->GetFormRows(rows);
    for (kShape* r : {rows[0], rows[2]})
        EXPECT_TRUE(r->FlagWord & ShapeFlag::HideInDgmEditor) << r->GetProperty(RowProp::RowKey);
    for (kShape* r : rows)
        EXPECT_EQ((r->StateBits & RowMark::NewViews) != 0, r == rows[0] || r == rows[2])
            << r->GetProperty(RowProp::RowKey);
}

namespace {
// The formset's view rows: "DiagramBody" over "Thumbnail" (the primary view's item and
// its description) and "Views" over the repeating "ViewBody" (its "Thumbnail": the
// view's name, description and item).
void BuildSceneViews(kDrawing& form, const std::wstring& diagram, bool viewItems = false)
{
    form.AddLayer(L"Form Lines");
    AddRow(form, L"0", L"DiagramBody", 0, 0, 3 * kRowHeight);
    AddRow(form, L"0.0", L"Thumbnail", 0, 0);
    row_test::AddText(form, L"0.0", L"DiagramDescription", 0);
    auto* primary = new fiDrView(WorldRect{5000, -100, 9000, -900}, L"Diagram");
    primary->SetProperty(RowProp::RowKey, L"0.0");
    primary->SetProperty(ItemProp::LinkScene, diagram);
    form.FindLayer(L"Form Entry")->AddShape(primary, false);
    primary->SaveFormsetValues();
    AddRow(form, L"0.1", L"Views", -kRowHeight, 0, 2 * kRowHeight);
    AddRow(form, L"0.1.0", L"ViewBody", -kRowHeight, 10, 2 * kRowHeight);
    AddRow(form, L"0.1.0.0", L"Thumbnail", -kRowHeight, 0, 2 * kRowHeight);
    row_test::AddText(form, L"0.1.0.0", L"ViewName", -kRowHeight);
    row_test::AddText(form, L"0.1.0.0", L"ViewDescription", -2 * kRowHeight);
    if (viewItems) {
        // Each view body shows its view of the diagram through the primary item.
        auto* view = new fiDrView(WorldRect{5000, -kRowHeight - 100, 9000, -kRowHeight - 900}, L"Diagram");
        view->SetProperty(RowProp::RowKey, L"0.1.0.0");
        view->SetProperty(ItemProp::LinkIntermed, L"Scene Views!DiagramBody:Thumbnail:Diagram");
        form.FindLayer(L"Form Entry")->AddShape(view, false);
        view->SaveFormsetValues();
    }
}

std::vector<std::wstring> TextsNamed(kDrawing& form, const std::wstring& name)
{
    std::vector<std::wstring> texts;
    for (kShape* s : form.FindLayer(L"Form Entry")->GetShapes().Shapes())
        if (auto* text = dynamic_cast<fiText*>(s); text && text->GetProperty(34481) == name)
            texts.push_back(text->GetDataText());
    return texts;
}
} // namespace

// The view rows are written from the views through the formset's template: one view
// body per other view, in order, and the description typed on the form survives.
TEST(DiagramViews, TheViewRowsAreWrittenFromTheViewsKeepingTheFormsDescription)
{
    form_test::World w;
    auto* diagram = new kDrawing(L"Scene Diagram", DgmScale(2, 2, 48.0, 100));
    w.workbook.Scenes().AddTail(diagram);
    kDrawing* form = w.AddForm(L"Scene Views", L"Scene Views");
    BuildSceneViews(*form, diagram->GetName());
    w.globals.masterForms[L"Scene Views"] = [] {
        auto master = std::make_unique<kDrawing>(L"Scene Views", DgmScale(2, 2, 48.0, 100));
        master->AddLayer(L"Form Entry");
        BuildSceneViews(*master, L"");
        return master;
    };
    kParentResources res = w.Res(form);
    form->FindLayer(L"Form Entry")->LinkFormRows(&res);
    DiagramViews::RegisterViewItems(w.workbook, res);
    for (kShape* s : form->FindLayer(L"Form Entry")->GetShapes().Shapes())
        if (auto* text = dynamic_cast<fiText*>(s); text && text->GetProperty(34481) == L"DiagramDescription")
            text->SetText(nullptr, {}, L"Skid marks east of the junction");

    const std::wstring json = LR"([{"key":1,"name":"Whole","isPrimary":true,)"
                              LR"("viewRect":{"left":0,"top":0,"width":600,"height":400}},)"
                              LR"({"key":2,"name":"North","description":"Kerb"},{"key":3,"name":"East"}])";
    DiagramViews::SetViewsJson(*diagram, w.Res(nullptr), json);
    EXPECT_EQ(TextsNamed(*form, L"ViewName"), (std::vector<std::wstring>{L"North", L"East"}));
    EXPECT_EQ(TextsNamed(*form, L"ViewDescription"), (std::vector<std::wstring>{L"Kerb", L""}));
    EXPECT_EQ(TextsNamed(*form, L"DiagramDescription"),
              (std::vector<std::wstring>{L"Skid marks east of the junction"}));
    EXPECT_EQ(diagram->GetProperty(1027), L"Skid marks east of the junction");
}

// Views going back to the primary one empty the remaining view body, and the row of view
// bodies folds away so that no gap stays on the form; new views open it again.
TEST(DiagramViews, OnlyThePrimaryViewLeftFoldsTheViewRowsAway)
{
    form_test::World w;
    auto* diagram = new kDrawing(L"Scene Diagram", DgmScale(2, 2, 48.0, 100));
    w.workbook.Scenes().AddTail(diagram);
    kDrawing* form = w.AddForm(L"Scene Views", L"Scene Views");
    BuildSceneViews(*form, diagram->GetName(), true);
    w.globals.masterForms[L"Scene Views"] = [] {
        auto master = std::make_unique<kDrawing>(L"Scene Views", DgmScale(2, 2, 48.0, 100));
        master->AddLayer(L"Form Entry");
        BuildSceneViews(*master, L"", true);
        return master;
    };
    kParentResources res = w.Res(form);
    kLayer* entry = form->FindLayer(L"Form Entry");
    entry->LinkFormRows(&res);
    DiagramViews::RegisterViewItems(w.workbook, res);
    auto row = [&](const wchar_t* key) { return dynamic_cast<fiFormRow*>(entry->FindRowByKey(CRowKey(key))); };
    const int32_t fullHeight = row(L"0")->Height();

    const std::wstring three = LR"([{"key":1,"name":"Whole","isPrimary":true},)"
                               LR"({"key":2,"name":"North"},{"key":3,"name":"East"}])";
    DiagramViews::SetViewsJson(*diagram, w.Res(nullptr), three);
    ASSERT_EQ(TextsNamed(*form, L"ViewName"), (std::vector<std::wstring>{L"North", L"East"}));
    ASSERT_NE(row(L"0.1"), nullptr);
    EXPECT_EQ(row(L"0.1")->GetProperty(RowProp::RowHeightExpanded), L"");
    EXPECT_FALSE(row(L"0.1")->FlagWord & ItemShapeFlag::HideInFrmEditor);
    const int32_t twoViews = row(L"0")->Height();
    EXPECT_GT(twoViews, fullHeight);  // the second view body made room

    DiagramViews::RegisterViewItems(w.workbook, w.Res(nullptr));
    DiagramViews::SetViewsJson(*diagram, w.Res(nullptr), LR"([{"key":1,"name":"Whole","isPrimary":true}])");
    fiFormRow* views = row(L"0.1");
    ASSERT_NE(views, nullptr);
    EXPECT_EQ(row(L"0.1.1"), nullptr);
    const int32_t folded = views->GetPropertyInt(RowProp::RowHeightExpanded);
    EXPECT_GT(folded, 0);
    EXPECT_TRUE(views->FlagWord & ItemShapeFlag::HideInFrmEditor);
    EXPECT_TRUE(views->FlagWord & ItemShapeFlag::SuppressPrint);
    EXPECT_EQ(row(L"0")->Height(), fullHeight - folded);  // one view body again, folded away
    EXPECT_EQ(TextsNamed(*form, L"ViewName"), (std::vector<std::wstring>{L""}));
}
