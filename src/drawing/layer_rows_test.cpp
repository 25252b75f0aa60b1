/*
 * Checks how rows, items and diagram views find each other through their keys and names. Each test
 * builds its own layers or workbook in memory, fills them with shapes or scenes whose numbered
 * properties hold the form data, makes the calls under test and reads back properties, list order
 * or ids. Row builds the row shapes, and the kinds implemented here carry the names that the layer
 * code asks for. The form hooks are shared by all drawings, so the test that changes them puts the
 * old ones back.
 */
#include <gtest/gtest.h>

#include "drawing/drawing.h"
#include "drawing/drawing_test_kinds.h"
#include "drawing/workbook.h"
#include "shapes/broadcast.h"

IMPLEMENT_SERIAL(formItem, tBox, 1)
IMPLEMENT_SERIAL(fiFormRow, formItem, 1)

namespace {
// The key goes into 508, the type into 1901 and the affinity into 1908. Top and bottom default to
// 0, as only the test that assigns shapes by height needs them.
fiFormRow* Row(const wchar_t* key, int type, int affinity, int top = 0, int bottom = 0)
{
    auto* r = new fiFormRow(0, top, 100, bottom);
    r->SetProperty(508, key);
    r->SetPropertyInt(1901, type);
    r->SetPropertyInt(1908, affinity);
    return r;
}
}  // namespace

TEST(LayerRows, RepeatingRowByAffinity)
{
    kLayer l(L"Form Entry");
    kShape* before = Row(L"1.1", 10, 0);
    l.AddShape(before, false);
    kShape* fixed50 = Row(L"1.2", 0, 50);
    l.AddShape(fixed50, false);
    kShape* fixed10 = Row(L"1.3", 0, 10);
    l.AddShape(fixed10, false);
    l.AddShape(new tBox(0, 0, 0, 0), false);
    kShape* first = Row(L"1.4", 10, 0);
    l.AddShape(first, false);
    l.AddShape(Row(L"1.5", 10, 0), false);
    l.AddShape(Row(L"1.6", 0, 0), false);

    // An affinity of 10 leads to the next type-10 row, 1.4, and one of 50 to the type-10 row
    // before, 1.1. A type-10 row finds itself, while the row with affinity 0 and the unknown key
    // find nothing.
    EXPECT_EQ(l.FindRepeatingRowForKey(CRowKey(L"1.3")), first);
    EXPECT_EQ(l.FindRepeatingRowForKey(CRowKey(L"1.2")), before);
    EXPECT_EQ(l.FindRepeatingRowForKey(CRowKey(L"1.4")), first);
    EXPECT_EQ(l.FindRepeatingRowForKey(CRowKey(L"1.6")), nullptr);
    EXPECT_EQ(l.FindRepeatingRowForKey(CRowKey(L"9")), nullptr);

    std::vector<kShape*> rows, items;
    l.GetFormRowsAndItems(rows, items);
    // Seven shapes were added, but the plain box is neither a row nor an item.
    EXPECT_EQ(rows.size(), 6u);
    EXPECT_TRUE(items.empty());

    // The list starts with a row in it, so the empty result after key 7 shows that the old entry
    // is dropped.
    std::vector<kShape*> out{before};
    kLayer::FilterRowsByParentKey(CRowKey(L"1"), CRowKey(), rows, out);
    EXPECT_EQ(out.size(), 1u);
    kLayer::FilterRowsByParentKey(CRowKey(L"1"), CRowKey(L"7"), rows, out);
    EXPECT_TRUE(out.empty());
}

TEST(LayerRows, ShapesOnACommonEdgeGoToTheLaterRow)
{
    kLayer l(L"Form Entry");
    kShape* upper = Row(L"1", 0, 0, 100, 50);
    kShape* lower = Row(L"2", 0, 0, 50, 0);
    l.AddShape(upper, false);
    l.AddShape(lower, false);
    // The box's centre lies on the edge that both rows share, so either could claim it.
    auto* edge = new tBox(10, 60, 20, 40);  // centre y 50
    l.AddShape(edge, false);
    // A leftover value that the assignment has to clear.
    edge->SetProperty(509, L"3");
    l.AssignShapesToRows({upper, lower});
    EXPECT_EQ(edge->GetProperty(508), L"2");
    EXPECT_TRUE(edge->GetProperty(509).empty());
    // It follows its row in the list.
    auto it = l.GetShapes().Shapes().begin();
    EXPECT_EQ(*std::next(it, 1), lower);
    EXPECT_EQ(*std::next(it, 2), edge);
    // Every shape keeps a copy of its Row Key, also when no row is given.
    EXPECT_EQ(edge->GetProperty(34972), L"2");
    edge->SetProperty(508, L"4");
    l.AssignShapesToRows({});
    EXPECT_EQ(edge->GetProperty(34972), L"4");
}

TEST(LayerRows, ItemLookupAndRowRemovalBroadcast)
{
    kLayer l(L"Form Entry");
    // The box gets the name too but is not a form item, so the lookup passes it over although it
    // comes first.
    auto* plain = new tBox(0, 0, 0, 0);
    plain->SetProperty(17, L"Field1");
    l.AddShape(plain, false);
    auto* item = new formItem(0, 0, 0, 0);
    item->SetProperty(34481, L"Saved");
    l.AddShape(item, false);
    item->SetProperty(17, L"FIELD1");
    EXPECT_EQ(l.FindFormItemByName(L"field1", false), item);
    // The name in 34481 counts only when the last argument is true.
    EXPECT_EQ(l.FindFormItemByName(L"saved", false), nullptr);
    EXPECT_EQ(l.FindFormItemByName(L"saved", true), item);

    l.AddShape(Row(L"1", 10, 0), false);
    l.AddShape(Row(L"2", 10, 0), false);
    // Ids run from 1 to 4. After the broadcast has removed both rows, the highest id left is 2, so
    // the maximum falls with the shapes.
    EXPECT_EQ(l.GetShapes().GetMaxId(), 4);
    kBroadcastResources rec;
    l.Ntfy_Broadcast(std::wstring(BroadcastCode::FormsetEdPreactivate), L"", rec);
    EXPECT_EQ(l.GetShapes().GetCount(), 2u);
    EXPECT_EQ(l.GetShapes().GetMaxId(), 2);
}

class fiDrView : public formItem {
    DECLARE_SERIAL(fiDrView)
public:
    using formItem::formItem;
};
IMPLEMENT_SERIAL(fiDrView, formItem, 1)

TEST(LayerRows, DiagramExtentReachesTheViewItemsThatShowIt)
{
    kWrkBk wb;
    auto* form = new kDrawing(L"Form", DgmScale());
    form->SetProperty(82, L"1");
    kLayer* entry = form->AddLayer(L"Form Entry");
    auto* view = new fiDrView(0, 0, 0, 0);
    auto* other = new formItem(0, 0, 0, 0);
    int32_t viewId = entry->AddShape(view, false);
    int32_t otherId = entry->AddShape(other, false);
    auto* diagram = new kDrawing(L"Diagram", DgmScale());
    diagram->SetProperty(82, L"3");
    int32_t formId = wb.Scenes().AddTail(form);
    wb.Scenes().AddTail(diagram);
    // Both items depend on the diagram, but only the one of the view kind may get a box.
    diagram->Dependents().push_back({uint32_t(formId), uint32_t(viewId)});
    diagram->Dependents().push_back({uint32_t(formId), uint32_t(otherId)});
    diagram->SetDiagramSvg(L"<svg viewBox='10 -500 300 200'/>", &wb);
    // The viewBox holds x, y, width and height with y downward; the box holds left, top, right and
    // bottom with y upward. So x 10 and width 300 give 10 and 310, while y -500 and height 200
    // give 500 and 300.
    EXPECT_EQ(view->GetProperty(2001), L"10,500,310,300");
    EXPECT_TRUE(other->GetProperty(2001).empty());
    // No workbook is passed this time, so the view is brought up to date by the separate refresh.
    diagram->SetDiagramSvg(L"<svg/>");
    wb.RefreshDiagramDependents();
    EXPECT_TRUE(view->GetProperty(2001).empty());

    // A view in a diagram body row whose view key reads 0 keeps an empty box.
    const kFormHooks old = kDrawing::FormHooks();
    kFormHooks hooks = old;
    hooks.inViewBodyRow = [view](kShape& item, kDrawing&) { return &item == view; };
    kDrawing::SetFormHooks(hooks);
    struct Case {
        const wchar_t* viewKey;
        const wchar_t* box;
    };
    const Case cases[] = {{L"", L""}, {L"0", L""}, {L"3", L"10,500,310,300"}};
    for (const Case& c : cases) {
        view->SetProperty(2002, c.viewKey);
        diagram->SetDiagramSvg(L"<svg/>");
        diagram->SetDiagramSvg(L"<svg viewBox='10 -500 300 200'/>", &wb);
        EXPECT_EQ(view->GetProperty(2001), c.box) << c.viewKey;
    }
    kDrawing::SetFormHooks(old);
}

TEST(LayerRows, LegacyDiagramLinksCloneTheFormForASecondDiagram)
{
    auto build = [] {
        auto wb = std::make_unique<kWrkBk>();
        auto* form = new kDrawing(L"Form", DgmScale());
        form->SetProperty(82, L"1");
        form->SetProperty(77, L"Group");
        kLayer* entry = form->AddLayer(L"Form Entry");
        form->AddLayer(L"Form Lines");
        auto* view = new fiDrView(0, 0, 0, 0);
        view->SetProperty(17, L"View1");
        entry->AddShape(view, false);
        wb->Scenes().AddTail(form);
        for (const wchar_t* name : {L"D1", L"D2", L"D3"}) {
            auto* d = new kDrawing(name, DgmScale());
            d->SetProperty(82, L"3");
            d->SetProperty(1001, L"Form");
            // The part after the colon names the item and matches View1 in spite of its case.
            d->SetProperty(1002, L"Page:view1");
            wb->Scenes().AddTail(d);
        }
        CArchive ar;
        wb->Serialize(ar);
        std::vector<uint8_t> bytes = ar.TakeStoredBytes();
        // With this first byte, loading the data converts the links in 1001 and 1002 into names in
        // the view items.
        bytes[0] = 4;
        return bytes;
    };
    auto link = [](kWrkBk& wb, const wchar_t* scene) {
        kLayer* entry = wb.FindSceneByName(scene)->FindLayer(L"Form Entry");
        return entry->GetShapes().Shapes().front()->GetProperty(54);
    };
    std::vector<uint8_t> bytes = build();
    kWrkBk wb;
    CArchive in{std::span<const uint8_t>(bytes)};
    wb.Serialize(in);
    std::vector<std::wstring> names;
    for (kDrawing* d : wb.GetScenes())
        names.push_back(d->GetName());
    // A view item holds one diagram name, so the second and third diagrams each need a form of
    // their own; the clones stand directly behind the original.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Form", L"Form 2", L"Form 3", L"D1", L"D2", L"D3"}));
    EXPECT_EQ(link(wb, L"Form"), L"D1");
    EXPECT_EQ(link(wb, L"Form 2"), L"D2");
    EXPECT_EQ(link(wb, L"Form 3"), L"D3");
    EXPECT_EQ(wb.FindSceneByName(L"Form 2")->GetProperty(77), L"Group");
    EXPECT_EQ(wb.FindSceneByName(L"Form 2")->GetProperty(78), L"1");
    EXPECT_TRUE(wb.FindSceneByName(L"D2")->GetProperty(1001).empty());

    // From a formset file no clone is made: the item shows the last diagram.
    kWrkBk formset;
    CArchive in2{std::span<const uint8_t>(bytes)};
    in2.SetFilePath("/cases/master.ZKVT");
    formset.Serialize(in2);
    EXPECT_EQ(formset.GetSceneCount(), 4u);
    EXPECT_EQ(link(formset, L"Form"), L"D3");
}

TEST(LayerRows, FindSceneNearSearchesBackwardsFirst)
{
    kWrkBk wb;
    for (const wchar_t* n : {L"Page", L"Other", L"Near", L"PAGE"}) {
        auto* d = new kDrawing(n, DgmScale());
        d->SetProperty(82, L"1");
        wb.Scenes().AddTail(d);
    }
    wb.GetSceneAt(2)->SetProperty(1003, L"page");
    int32_t nearId = wb.GetSceneAt(3)->GetId();
    // The search includes the start scene itself, so it returns PAGE and not Page, the first of
    // that name, or Near, whose 1003 also matches.
    EXPECT_EQ(wb.FindSceneNear(L" page ", nearId)->GetName(), L"PAGE");
    // Page and Near are both one step away from Other; the backward one wins.
    EXPECT_EQ(wb.FindSceneNear(L"page", wb.GetSceneAt(1)->GetId())->GetName(), L"Page");
    EXPECT_EQ(wb.FindSceneNear(L"page", 0)->GetName(), L"Page");
    EXPECT_EQ(wb.FindSceneNear(L"page", 999), nullptr);  // only the exact lookup
    // Only blanks are trimmed: a formset name with "=" or ";" is found as it is.
    wb.GetSceneAt(1)->SetProperty(1003, L"Lot;7=A");
    ASSERT_NE(wb.FindSceneNear(L"lot;7=a", 0), nullptr);
    EXPECT_EQ(wb.FindSceneNear(L"lot;7=a", 0)->GetName(), L"Other");
}

// Row lookup takes the row further back; new row shapes go behind the first shape whose key
// sorts after theirs, passing over their own row, its parents and children; row clones carry
// the levels below the source row.
TEST(LayerRows, KeyOrderedInsertLookupAndClone)
{
    kLayer rows(L"Form Entry");
    kShape* back = Row(L"1", 0, 0);
    rows.AddShape(back, false);
    rows.AddShape(Row(L"1", 0, 0), false);
    EXPECT_EQ(rows.FindRowByKey(CRowKey(L"1")), back);
    std::vector<kShape*> found{back};
    kLayer empty(L"Form Entry");
    // The output list loses its old content even when the layer has no rows.
    empty.GetFormRows(found);
    EXPECT_TRUE(found.empty());

    kLayer l(L"Form Entry");
    std::vector<kShape*> keyed;
    for (const wchar_t* key : {L"1", L"2", L"2.1", L"3"}) {
        auto* b = new tBox(0, 0, 10, 0);
        b->SetProperty(508, key);
        l.AddShape(b, false);
        keyed.push_back(b);
    }
    auto* first = new tBox(0, 0, 1, 0);
    auto* second = new tBox(0, 0, 2, 0);
    l.InsertRowShapes({first, second}, CRowKey(L"2"));
    const std::vector<kShape*> order(l.GetShapes().Shapes().begin(), l.GetShapes().Shapes().end());
    EXPECT_EQ(order, (std::vector<kShape*>{keyed[0], keyed[1], keyed[2], first, second, keyed[3]}));
    EXPECT_NE(first->GetId(), second->GetId());

    kLayer c(L"Form Entry");
    // 1.20 starts with the same characters as 1.2 but differs in its second level, so it is not
    // below it; 1 is the parent and stays out as well.
    struct Case {
        const wchar_t* saved;
        const wchar_t* cloned;  // null: not cloned
    } cases[] = {{L"1.2", L"1.3"}, {L"1.2.4", L"1.3.4"}, {L"1.20", nullptr}, {L"1", nullptr}, {L"", nullptr}};
    for (const Case& k : cases) {
        auto* b = new tBox(0, 10, 10, 0);
        b->SetProperty(34972, k.saved);
        c.AddShape(b, false);
    }
    std::vector<kShape*> clones;
    c.CloneRowShapes(CRowKey(L"1.2"), CRowKey(L"1.3"), SPoint(5, -20), nullptr, nullptr, clones, nullptr);
    std::vector<std::wstring> keys;
    for (kShape* s : clones) {
        keys.push_back(s->GetProperty(508));
        // The offset (5, -20) takes the box from 0, 10, 10, 0 to 5, -10, 15, -20.
        EXPECT_EQ(s->GetBounds(), (WorldRect{5, -10, 15, -20}));
        // The clones belong to no layer, so the test frees them.
        delete s;
    }
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"1.3", L"1.3.4"}));
}
