// Form layouts inside a drawing: the network recalculation command and the rows a form
// gets from its layout when the formset is saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "drawing/drawing.h"
#include "forms/fe_item.h"
#include "forms/fi_form_row.h"
#include "forms/fi_text.h"
#include "forms/form_test_world.h"
#include "shapes/broadcast.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/events.h"
#include "structures/form_layout.h"

namespace {

// Rules x = 0 and x = 8000 from y 0 to 6000, y = 0, 3000 and 6000 across, and tags on
// the left rule at the given heights.
kFormLayout* AddRuledLayout(kLayer& layer, const std::vector<int>& tagHeights)
{
    auto* layout = new kFormLayout();
    const olLn left(SPoint(0, 0), SPoint(0, 6000));
    const int32_t leftId = layout->Network.AddTail(new flLine(left.PtStart, left.PtStop));
    layout->Network.AddTail(new flLine(SPoint(8000, 0), SPoint(8000, 6000)));
    for (int32_t y : {0, 3000, 6000})
        layout->Network.AddTail(new flLine(SPoint(0, y), SPoint(8000, y)));
    for (int y : tagHeights) {
        auto* tag = new flInline(uint32_t(leftId), left, y / 6000.0, 200, nullptr);
        tag->SetProperty(1901, L"0");
        tag->SetProperty(1908, L"10");
        layout->Network.AddTail(tag);
    }
    layout->Recalc();
    layer.AddShape(layout, false);
    return layout;
}

// The tags at 1500 and 4500 sit in the middle of the two bands that the rules at y = 0, 3000 and
// 6000 cut out, so each band should come back as one row. The expected rectangles list left, top,
// right, bottom, with top the larger y.
TEST(FormLayoutDrawing, SavingTheFormsetGivesTheFormTheRowsOfItsLayout)
{
    // The row builder is a static hook on kDrawing, so it has to be in place before the broadcast
    // that asks the layout for rows.
    InstallFormLayoutTools();
    form_test::World world;
    kDrawing* form = world.AddForm(L"Ruled", L"Ruled");
    kLayer* rowsLayer = form->AddLayer(L"Form Rows");
    AddRuledLayout(*rowsLayer, {1500, 4500});
    kLayer* entry = form->FindLayer(L"Form Entry");
    // A row from before is replaced.
    entry->AddShape(new fiFormRow(WorldRect{0, 100, 100, 0}, L"old"), false);

    kBroadcastResources record;
    form->Ntfy_Broadcast(std::wstring(BroadcastCode::FormsetPreSav), L"", record);

    // The count of two also shows that the row named "old" is gone, since it sits in the same
    // layer and would make three.
    std::vector<kShape*> rows;
    entry->GetFormRows(rows);
    ASSERT_EQ(rows.size(), 2u);
    std::vector<WorldRect> rects;
    for (kShape* r : rows) {
        rects.push_back(static_cast<fiFormRow*>(r)->RowRect());
        // Nothing in this test writes this text to a tag or row, so it has to come out of the save
        // itself.
        EXPECT_EQ(r->GetProperty(17), L"PH");
    }
    // Sorting by lower edge keeps the checks independent of the order in which the rows enter the
    // layer.
    std::sort(rects.begin(), rects.end(), [](const WorldRect& a, const WorldRect& b) { return a.top < b.top; });
    EXPECT_EQ(rects[0], (WorldRect{0, 3000, 8000, 0}));
    EXPECT_EQ(rects[1], (WorldRect{0, 6000, 8000, 3000}));

    // A drawing that is no form keeps its rows.
    form->SetPropertyInt(82, 0);
    // For a drawing that is still a form this broadcast takes the built rows out again; with
    // property 82 at 0 both must stay.
    form->Ntfy_Broadcast(std::wstring(BroadcastCode::FormsetPostSav), L"", record);
    rows.clear();
    entry->GetFormRows(rows);
    EXPECT_EQ(rows.size(), 2u);
}

TEST(FormLayoutDrawing, SavedRowsKeyTheEntriesTheyHoldAndGoAfterTheSave)
{
    InstallFormLayoutTools();
    form_test::World world;
    kDrawing* form = world.AddForm(L"Ruled", L"Ruled");
    AddRuledLayout(*form->AddLayer(L"Form Rows"), {1500, 4500});
    kLayer* entry = form->FindLayer(L"Form Entry");
    // The lower entry spans y 1000 to 2000 and falls in the row from 0 to 3000; the upper one
    // spans 4000 to 5000 and falls in the row from 3000 to 6000.
    auto* lower = new fiText(WorldRect{1000, 2000, 3000, 1000}, L"Lower");
    auto* upper = new fiText(WorldRect{2000, 5000, 5000, 4000}, L"Upper");
    // A leftover value in 509 that the save must blank; the upper entry starts without one.
    lower->SetProperty(509, L"7");
    entry->AddShape(lower, false);
    entry->AddShape(upper, false);
    // Taken before the save, because the rows built by it join this same layer and could change
    // its bounds.
    const WorldRect entries = entry->GetBounds();
    // The entries must lie strictly inside the layout's 0 to 8000, or the width checks below could
    // not tell a narrowed row from one at full width.
    ASSERT_GT(entries.left, 0);
    ASSERT_LT(entries.right, 8000);

    kBroadcastResources record;
    form->Ntfy_Broadcast(std::wstring(BroadcastCode::FormsetPreSav), L"", record);
    std::vector<kShape*> rows;
    entry->GetFormRows(rows);
    ASSERT_EQ(rows.size(), 2u);
    // Lowest row first, so that the pairs in held match each entry with the row around it.
    std::sort(rows.begin(), rows.end(), [](kShape* a, kShape* b) { return a->GetBounds().top < b->GetBounds().top; });
    // Each entry takes the key of the row holding it, also as its formset value, and
    // forgets the row that collapsed it; the rows span the entries' width only.
    const struct {
        fiText* item;
        kShape* row;
    } held[] = {{lower, rows[0]}, {upper, rows[1]}};
    for (const auto& h : held) {
        // Without this check the comparisons that follow would also pass if row and entry both had
        // an empty key.
        EXPECT_FALSE(h.row->GetProperty(508).empty());
        EXPECT_EQ(h.item->GetProperty(508), h.row->GetProperty(508)) << h.item->GetName();
        EXPECT_EQ(h.item->GetProperty(34972), h.row->GetProperty(508)) << h.item->GetName();
        EXPECT_EQ(h.item->GetProperty(509), L"") << h.item->GetName();
        const WorldRect r = static_cast<fiFormRow*>(h.row)->RowRect();
        EXPECT_EQ(r.left, entries.left);
        EXPECT_EQ(r.right, entries.right);
    }
    EXPECT_NE(rows[0]->GetProperty(508), rows[1]->GetProperty(508));

    // After the save the rows built for it are gone; the entries stay.
    form->Ntfy_Broadcast(std::wstring(BroadcastCode::FormsetPostSav), L"", record);
    // The vector still points at the rows just removed, as does held, so neither is read through
    // after the broadcast.
    rows.clear();
    entry->GetFormRows(rows);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(entry->GetShapes().GetCount(), 2u);
    // The highest id must fall back to that of the entries, so the temporary rows leave no trace
    // in the numbering either.
    EXPECT_EQ(entry->GetShapes().GetMaxId(), std::max(lower->GetId(), upper->GetId()));
}

// A form whose rows are its own (no "Form Rows" layer) keeps them and their keys through
// a formset save: cases of the formset find their items by those keys.
TEST(FormLayoutDrawing, AFormWithoutARowLayoutKeepsItsRowsAndKeys)
{
    form_test::World world;
    kDrawing* form = world.AddForm(L"Rows", L"Rows");
    kLayer* entry = form->FindLayer(L"Form Entry");
    auto* row = new fiFormRow(WorldRect{0, 3000, 8000, 0}, L"Vehicle");
    auto* make = new fiText(WorldRect{1000, 2000, 3000, 1000}, L"Make");
    // Row and item share the key "0", and SaveFormsetValues runs after it is set, so 34972 should
    // read "0" as well. A save that handed out new keys would change one of the two.
    for (kShape* s : std::initializer_list<kShape*>{row, make}) {
        s->SetProperty(508, L"0");
        s->SetProperty(509, L"0");
        entry->AddShape(s, false);
        s->SaveFormsetValues();
    }
    kBroadcastResources record;
    form->Ntfy_Broadcast(std::wstring(BroadcastCode::FormsetPreSav), L"", record);
    for (kShape* s : std::initializer_list<kShape*>{row, make}) {
        EXPECT_EQ(s->GetProperty(508), L"0") << s->GetProperty(17);
        EXPECT_EQ(s->GetProperty(34972), L"0") << s->GetProperty(17);
    }
    EXPECT_EQ(make->GetProperty(509), L"");
    form->Ntfy_Broadcast(std::wstring(BroadcastCode::FormsetPostSav), L"", record);
    std::vector<kShape*> rows;
    entry->GetFormRows(rows);
    ASSERT_EQ(rows.size(), 1u);
    // Compares pointers: the very same row object must survive, not an equal one built in its
    // place.
    EXPECT_EQ(rows[0], row);
    EXPECT_EQ(entry->GetShapes().GetCount(), 2u);
}

TEST(FormLayoutDrawing, ADroppedLineMakesTheLayoutTheSelectionWithTheLineActive)
{
    kDrawing drawing(L"d", DgmScale(2, 2, 48.0, 100));
    kLayer* layer = drawing.AddLayer(L"Form Rows");
    kLayer* other = drawing.AddLayer(L"Form Lines");
    kFormLayout* layout = AddRuledLayout(*layer, {});
    // A selected line on another layer, far to the right of the layout, shows whether the drop
    // clears selections outside its own layer.
    auto* elsewhere = new flLine(SPoint(20000, 0), SPoint(30000, 0));
    other->AddShape(elsewhere, false);
    kToolContext context;
    other->GetShapes().SelectShape(elsewhere, context);
    // A rule of the layout is active before the drop.
    ASSERT_TRUE(layout->SelectPartAt(SPoint(0, 1000), 3, nullptr));

    // The machine gets the path to the layout from the outside in, layer id first and then layout
    // id.
    kCmdMachine m(&drawing);
    m.PushId(uint32_t(layer->GetId()));
    m.PushId(uint32_t(layout->GetId()));
    // The drop point lies between the rules at x = 0 and x = 8000, and the new line is expected to
    // run from one to the other at the drop's height of 1500.
    event_OLEDrag drop(&context, 2, SPoint(4000, 1500));
    drop.text1 = L"ADDLINE";
    drop.text2 = L"0";
    layout->Exec_ContextCommand(drop, m);

    EXPECT_TRUE(other->GetShapes().Selection().empty());
    // The layer's selection names the layout, not the new line; the line is reached only as the
    // layout's active part.
    EXPECT_EQ(layer->GetShapes().Selection(), (std::vector<int32_t>{layout->GetId()}));
    kShape* part = nullptr;
    ASSERT_TRUE(layout->GetActivePart(part));
    auto* added = dynamic_cast<flLine*>(part);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->planLine.PtStart, SPoint(0, 1500));
    EXPECT_EQ(added->planLine.PtStop, SPoint(8000, 1500));
    // HasPostCommand adds one when it is true, so the sum accepts a single command in either place
    // but not one in both.
    EXPECT_EQ(m.CommandCount() + m.HasPostCommand(), 1u);
}

// The line is moved first and the command run afterwards with the line's earlier position, from
// which it can tell what was touching it.
TEST(FormLayoutDrawing, TheRecalculationCommandLetsTouchingLinesFollowAndUndoesAsBytes)
{
    kDrawing drawing(L"d", DgmScale(2, 2, 48.0, 100));
    kLayer* layer = drawing.AddLayer(L"Form Rows");
    kFormLayout* layout = AddRuledLayout(*layer, {1500});
    const std::vector<uint8_t> before = *layout->SaveStateToMemory();
    flLine* left = layout->CollectLines()[0];
    // Copied before the move, since planLine itself changes with Offset.
    const olLn old = left->planLine;
    const std::vector<uint32_t> path{uint32_t(layer->GetId()), uint32_t(layout->GetId()), uint32_t(left->GetId())};

    left->Offset(500, 0);
    kToolContext context;
    kCmdRecalcFormLayout cmd(&drawing, path, SaveNetworkLine(old));
    ASSERT_EQ(cmd.Execute(context), 1);
    for (flLine* l : layout->CollectLines())
        if (l->IsHorizontal()) {
            // Only the left ends are tied to the moved rule, so their x goes from 0 to 500 while
            // each keeps its height.
            EXPECT_EQ(l->planLine.PtStart, SPoint(500, l->planLine.PtStart.y));
        }
    // A tag carries its own copy of the line it sits on, and that copy has to follow too.
    EXPECT_EQ(layout->CollectTags()[0]->lineCopy.PtStart, SPoint(500, 0));

    // Moving back and running again restores the bytes.
    left->Offset(-500, 0);
    // For the way back the earlier position is the shifted one, x = 500, because that is where the
    // touching ends now lie.
    kCmdRecalcFormLayout back(&drawing, path, SaveNetworkLine(olLn(SPoint(500, 0), SPoint(500, 6000))));
    ASSERT_EQ(back.Execute(context), 1);
    EXPECT_EQ(*layout->SaveStateToMemory(), before);

    // A path to something that is no network line does nothing.
    kCmdRecalcFormLayout wrong(&drawing, {uint32_t(layer->GetId()), uint32_t(layout->GetId())}, nullptr);
    EXPECT_EQ(wrong.Execute(context), 0);
    // Two bytes are too few to hold a line, so loading has to report failure.
    olLn damaged;
    EXPECT_FALSE(LoadNetworkLine(ShapeMemBlock{1, 2}, damaged));
}

} // namespace
