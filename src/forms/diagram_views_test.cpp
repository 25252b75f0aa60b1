// The views of a diagram: the primary view first; given the case, the other views in
// the order of the repeating rows that show them on the form.
#include <gtest/gtest.h>

#include "forms/diagram_views.h"
#include "forms/fi_dr_view.h"
#include "forms/form_row_fixture.h"

using row_test::AddRow;
using row_test::kRowHeight;

namespace {

struct ViewsWorld : form_test::World {
    kDrawing* diagram = nullptr;
    kDrawing* form = nullptr;

    explicit ViewsWorld(const std::wstring& json)
    {
        diagram = new kDrawing(L"Scene Diagram", DgmScale(2, 2, 48.0, 100));
        diagram->SetProperty(1026, json);
        workbook.Scenes().AddTail(diagram);
        form = AddForm(L"Report", L"Report");
        // The form's own view of the diagram, then one repeating "Views" row per view
        // key in viewRows, each holding a view body row with its view item.
        Show(L"", L"", 0);
        kParentResources res = Res(form);
        form->FindLayer(L"Form Entry")->LinkFormRows(&res);
    }
    fiDrView* Show(const std::wstring& rowKey, const std::wstring& viewKey, int32_t top)
    {
        auto* v = new fiDrView(WorldRect{100, top - 100, 4000, top - 900}, L"View" + rowKey);
        if (!rowKey.empty())
            v->SetProperty(RowProp::RowKey, rowKey);
        if (rowKey.empty())
            v->SetProperty(ItemProp::LinkScene, diagram->GetName());
        v->SetProperty(RowProp::ViewKey, viewKey);
        form->FindLayer(L"Form Entry")->AddShape(v, false);
        diagram->Dependents().push_back(kDep{uint32_t(form->GetId()), uint32_t(v->GetId())});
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
    };
    const Case cases[] = {
        {"rows in another order than the JSON", kFourViews, {L"3", L"9", L"5"}, {1, 5, 3, 9}, {1, 3, 9, 5}},
        {"a view no row shows goes last", kFourViews, {L"9", L"3"}, {1, 5, 3, 9}, {1, 9, 3, 5}},
        {"two views and the made-up primary are three: ordered", L"[{\"key\":5},{\"key\":3}]", {L"3", L"5"},
         {0, 5, 3}, {0, 3, 5}},
        {"no primary: a made-up one with key 0; a view without key reads -1",
         L"[{\"name\":\"A\"},{\"key\":2},{\"key\":4}]", {L"4", L"2"}, {0, -1, 2, 4}, {0, 4, 2, -1}},
        {"not JSON: the made-up primary alone", L"[{", {}, {0}, {0}},
    };
    for (const Case& c : cases) {
        ViewsWorld w(c.json);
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
    EXPECT_EQ(others[0]->GetProperty(RowProp::RowKey), L"1.0");
    // A row item linking the diagram becomes the primary row; a suppressed row is left out.
    items[1]->SetProperty(ItemProp::LinkScene, w.diagram->GetName());
    others[1]->FlagWord |= ItemShapeFlag::SuppressPrint;
    EXPECT_TRUE(DiagramViews::FindDependentViews(*w.diagram, res, items, form, row, others));
    EXPECT_EQ(row->GetProperty(RowProp::RowKey), L"1.0");
    EXPECT_TRUE(others.empty());
}
