/*
 * Checks how dynamic rows on a form are found, added, moved, deleted, numbered, remembered and
 * written as XML. The tests draw their forms in memory, with DynForm for a fixed three-row table
 * or AddItemsFormAndMaster where new rows are cloned from a master, and drive them through a local
 * kFormHelper, the form's own helper or RecalcFormRows. Results are read back from shape bounds,
 * names, properties and XML text. Heights grow upwards, so a row further down has a smaller top.
 * Layers must exist before shapes go on them, and row lists are read after Build or after a call
 * that changes the rows.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/appdata_path.h"
#include "core/edit_table.h"
#include "forms/fi_btn.h"
#include "forms/fi_combo.h"
#include "forms/fi_form_row.h"
#include "forms/form_helper.h"
#include "forms/form_row_fixture.h"
#include "shapes/broadcast.h"
#include "platform/xml/xml_cursor.h"
#include "tests/support/temp_dir.h"

namespace {
// The "Items" form drawn by build, and a formset master of it drawn the same way.
template <class Build>
kDrawing* AddItemsFormAndMaster(form_test::World& w, const Build& build)
{
    kDrawing* form = w.AddForm(L"Items page", L"Items");
    // The same callable draws the live form now and the master later, whenever the factory below
    // is called, so a callable with state of its own can draw the two differently.
    build(*form);
    // The factory holds build by reference, not a copy: the caller's callable has to stay alive
    // for as long as rows may be cloned from the master.
    w.globals.masterForms[L"Items"] = [&build] {
        auto master = std::make_unique<kDrawing>(L"Items page", DgmScale(2, 2, 48.0, 100));
        master->SetPropertyInt(82, 1);
        master->SetProperty(ItemProp::NameInFormset, L"Items");
        master->AddLayer(L"Form Entry");
        build(*master);
        return master;
    };
    return form;
}

// A dynamic-row table: a row header, three content rows of 1000 units, a row footer
// and a page footer; each content row holds a text "Vehicle[i]" at Case/Vehicle[+i]/Make.
struct DynForm : form_test::World {
    // Initialised before the constructor body runs, so the body and Band() can already draw on it.
    kDrawing* form = AddForm(L"Crash page", L"Crash");
    // Indexed by the row each text was created in. The order here does not follow later moves,
    // which lets a test track one item by its first row; the entry of a deleted row must not be
    // used again.
    std::vector<fiText*> makes;

    DynForm()
    {
        form->AddLayer(L"Form Lines");
        form->AddLayer(L"Form Rows");
        Band(L"DYNROWHEADER", 0);
        for (int i = 0; i < 3; ++i) {
            // Row i runs from -1000 * (i + 1) down 1000 units, so row 0 lies between -1000 and
            // -2000, directly under the row header that ends at -1000.
            Band(L"DYNROWCONTENT", -1000 * (i + 1));
            fiText* t = row_test::AddText(*form, L"", L"Vehicle[" + std::to_wstring(i) + L"]", -1000 * (i + 1),
                                          L"Car " + std::to_wstring(i));
            // The number after "+" is the zero-based row index and has to agree with the one in
            // the name; renumbering a row rewrites both.
            t->SetProperty(ItemProp::XmlPath, L"Case/Vehicle[+" + std::to_wstring(i) + L"]/Make");
            // All three texts share one group, so saving or restoring "Veh" covers the whole
            // table.
            t->SetProperty(ItemProp::RememberGroup, L"Veh");
            makes.push_back(t);
        }
        // The third row ends at -4000, so the footer joins it without a gap; the page footer
        // follows at -5000 in the same way.
        Band(L"DYNROWFOOTER", -4000);
        Band(L"DYNPAGEFOOTER", -5000);
        row_test::AddText(*form, L"", L"Total", -4000, L"3");
    }
    kShape* Band(const std::wstring& name, int32_t top)
    {
        // WorldRect takes left, top, right, bottom, and the bottom is the smaller number. Each
        // band is 10000 wide, so shapes placed beyond x = 10000 lie outside the table at any
        // height.
        auto* r = new kCfWrap(WorldRect{0, top, 10000, top - 1000});
        r->SetProperty(ItemProp::Name, name);
        // The layer is looked up without a null check, so "Form Rows" has to be added to the form
        // before the first call.
        form->FindLayer(L"Form Rows")->AddShape(r, false);
        return r;
    }
};

// Points the data folder at a temporary folder for the test's lifetime.
struct ScopedDataFolder {
    explicit ScopedDataFolder(const std::wstring& folder)
    {
        // The lambda owns a copy of the path, so the provider stays valid after the constructor's
        // argument is gone.
        kAppdataPath::SetDataFolderProvider([folder] { return folder; });
    }
    // The provider is shared by the whole process; without this reset, later tests would be sent
    // to a temporary folder that no longer exists. Declare this object after its TempDir, so that
    // it is destroyed first.
    ~ScopedDataFolder() { kAppdataPath::SetDataFolderProvider(nullptr); }
};
} // namespace

TEST(DynamicRows, BuildAssignsBandsByCentre)
{
    DynForm f;
    kFormHelper h(*f.form);
    h.Build();
    ASSERT_EQ(h.Rows().size(), 3u);
    // The second text has its centre in the second content band and in no other, so it is that
    // row's single entry.
    EXPECT_EQ(h.Rows()[1]->entryIds, std::vector<int32_t>{f.makes[1]->GetId()});
    ASSERT_TRUE(h.Band(DynBand::RowFooter));
    EXPECT_EQ(h.Band(DynBand::RowFooter)->entryIds.size(), 1u);
    EXPECT_TRUE(h.UsesDynamicRows());
    EXPECT_FALSE(h.CanAddRow()); // no row action button in the first row
    auto res = f.Res(f.form);
    // With CanAddRow false the call changes nothing, and the table keeps its three rows.
    h.AddRow(res);
    EXPECT_EQ(h.Rows().size(), 3u);
}

TEST(DynamicRows, DeleteAndMoveKeepTheTableTogether)
{
    DynForm f;
    kFormHelper h(*f.form);
    // Build has not been called on this helper: the delete works on a fresh one as well.
    EXPECT_TRUE(h.DeleteRow(1));
    EXPECT_EQ(f.form->GetProperty(ItemProp::RowCount), L"2");
    // The third row closes the gap: it moves up by the 1000 units of the deleted row and now
    // follows the first directly.
    EXPECT_EQ(f.makes[2]->GetBounds().top, f.makes[0]->GetBounds().top - 1000);
    // Both footers rise by the deleted row's height, here from -4000 to -3000 and from -5000 to
    // -4000.
    EXPECT_EQ(h.Band(DynBand::RowFooter)->bounds.top, -3000);
    EXPECT_EQ(h.Band(DynBand::PageFooter)->bounds.top, -4000);
    // Deleting does not rename what is left. The surviving items are still "Vehicle[0]" and
    // "Vehicle[2]", so the name of the deleted row is missing until the rows are numbered again.
    EXPECT_EQ(f.form->FindLayer(L"Form Entry")->FindShapeByName(L"Vehicle[1]"), nullptr);

    const int32_t top0 = f.makes[0]->GetBounds().top;
    h.MoveRow(0, 1);
    EXPECT_EQ(f.makes[0]->GetBounds().top, top0 - 1000);
    EXPECT_EQ(f.makes[2]->GetBounds().top, top0);
    // MoveRow reorders the row list and refreshes the index of each band, but the items keep their
    // old names until SetRowIndex is called for their row.
    EXPECT_EQ(h.Rows()[0]->index, 0);
    // Row 0 is now the one that was drawn third, so this call turns "Vehicle[2]" into
    // "Vehicle[0]", with the path and the stored row count to match.
    h.Rows()[0]->SetRowIndex(*f.form, 0, 2);
    EXPECT_EQ(f.makes[2]->GetName(), L"Vehicle[0]");
    EXPECT_EQ(f.makes[2]->GetProperty(ItemProp::XmlPath), L"Case/Vehicle[+0]/Make");
    EXPECT_EQ(f.makes[2]->GetProperty(ItemProp::DynRowCount), L"2");

    EXPECT_TRUE(h.DeleteRow(0));
    EXPECT_FALSE(h.DeleteRow(0)); // the last row stays
    EXPECT_EQ(f.form->GetProperty(ItemProp::RowCount), L"1");
}

TEST(DynamicRows, RememberSavesFilledRowsRenumbered)
{
    DynForm f;
    TempDir dir;
    ScopedDataFolder data(dir.path().wstring());
    // An empty row in the middle shows that saving skips it and closes the gap: the third row is
    // written at index 1 instead of 2.
    f.makes[1]->ClearValue();
    kFormHelper h(*f.form);
    auto res = f.Res(f.form);
    h.RememberRows(res, L"Veh", true);
    const auto file = dir.path() / "Veh.xml";
    ASSERT_TRUE(std::filesystem::exists(file));
    // Read the file with an independent parser: rows 0 and 1, the third row renumbered.
    const std::string cmd = "/usr/bin/python3 -c \"import sys,xml.etree.ElementTree as E;r=E.parse(sys.argv[1]).getroot();"
                            "print(r.tag+':'+','.join(v.findtext('Make') for v in r.iter('Vehicle')))\" '" +
                            file.string() + "' > '" + (dir.path() / "out.txt").string() + "'";
    // The script also ends with an error when a Vehicle has no Make, because join cannot take
    // None, so a gap left in the numbering would already fail here.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(dir.path() / "out.txt");
    std::string line;
    std::getline(in, line);
    // The root's tag comes first, then the Make of each Vehicle in document order; the cleared
    // "Car 1" leaves no element behind.
    EXPECT_EQ(line, "CASE:Car 0,Car 2");
    // Paths are back at the rows' own indexes.
    EXPECT_EQ(f.makes[2]->GetProperty(ItemProp::XmlPath), L"Case/Vehicle[+2]/Make");

    // Keys from case data never leave the folder; nothing to save erases the file.
    for (const wchar_t* bad : {L"../Veh", L"a/b", L"..", L"x\\y", L"c:d"})
        EXPECT_TRUE(kFormHelper::RememberFile(bad).empty()) << bad;
    for (fiText* t : f.makes)
        t->ClearValue();
    // Every row of the group is empty now, so there is nothing to write, and the file saved above
    // must go instead of bringing old values back at the next restore.
    h.RememberRows(res, L"Veh", true);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(DynamicRows, DynamicTableFromAColumn)
{
    DynForm f;
    f.form->SetPropertyInt(ItemProp::RowCount, 3);
    // A value of blanks counts as no value, so the second row gets no line in the table.
    f.makes[1]->SetText(nullptr, {}, L"   ");
    // A shape that is no form item, of the same name and in front of the item, is passed by.
    auto* label = new kCfWrap(WorldRect{0, 5000, 100, 4900});
    // The name differs from the item's in case alone, so a search that ignores case meets this
    // label before the text it is looking for.
    label->SetProperty(ItemProp::Name, L"vehicle[0]");
    f.form->FindLayer(L"Form Entry")->AddShapeAtBack(label, false);
    kFormHelper h(*f.form);
    auto table = h.BuildDynamicTable(L"Vehicle[*]");
    ASSERT_TRUE(table);
    // The table is named after the form's formset name and the column, with the "[*]" dropped from
    // the pattern.
    EXPECT_EQ(table->GetName(), L"Crash_Vehicle");
    ASSERT_EQ(table->GetCount(), 2);
    EXPECT_EQ(table->GetTexts()[0], L"Car 0");
    wchar_t key[40];
    // Each number is padded to at least six digits but may be longer. Two 32-bit numbers take at
    // most 22 characters, so 40 leaves room for both and the terminator.
    std::swprintf(key, 40, L"%06d%06d", int(f.form->GetId()), int(f.makes[2]->GetId()));
    // Entry 1 belongs to the third text because the blank second one was skipped: table positions
    // are not row indexes. The text belongs to no form row, so no "_" and GUID follow the ids.
    EXPECT_EQ(table->GetCodes()[1], key);
    EXPECT_EQ(h.BuildDynamicTable(L"Row:Vehicle[*]"), nullptr);  // no such items
}

// A DynamicUnique combo offers only the codes no other row holds, and its own; outside
// the rows its last bracket pair names the column.
TEST(DynamicRows, DynamicUniqueCombosLeaveOutTheCodesOfOtherRows)
{
    DynForm f;
    f.form->SetPropertyInt(ItemProp::RowCount, 3);
    kLayer* entry = f.form->FindLayer(L"Form Entry");
    auto addCombo = [&](const std::wstring& name, int32_t top, const std::wstring& code) {
        // The combo spans top - 100 to top - 900, which puts its centre at top - 500, in the
        // middle of a band 1000 units high.
        auto* c = new fiCombo(WorldRect{5000, top - 100, 9000, top - 900}, name);
        c->SetPropertyInt(ItemProp::ComboOutData, 1);
        c->SetProperty(ItemProp::ComboValueCode, code);
        c->ItemFlags |= ItemFlag::DynamicUnique;
        entry->AddShape(c, false);
        return c;
    };
    std::vector<fiCombo*> colors;
    const wchar_t* codes[] = {L"R", L"G", L""};
    for (int i = 0; i < 3; ++i)
        colors.push_back(addCombo(L"Color[" + std::to_wstring(i) + L"]", -1000 * (i + 1), codes[i]));
    // A top of 5000 puts this combo above the table, so it belongs to no row, although its name
    // carries an index like theirs.
    fiCombo* outside = addCombo(L"Color[7]", 5000, L"B");
    kFormHelper* helper = f.form->GetFormHelper();
    ASSERT_TRUE(helper);
    // The combos were added after the form was drawn, so the rows have to be collected again
    // before they can hold them.
    helper->Build();
    auto offered = [&](fiCombo& combo) {
        kEditTable list(L"Colors");
        for (const wchar_t* code : {L"R", L"G", L"B"})
            list.AddRow(code, std::wstring(L"colour ") + code);
        RemoveCodesTakenByOtherRows(*f.form, combo, combo.GetCode(), list);
        // Codes and texts are parallel lists; taking a code out must take its text too, or later
        // entries would show the wrong text.
        EXPECT_EQ(list.GetCodes().size(), list.GetTexts().size());
        return list.GetCodes();
    };
    using Codes = std::vector<std::wstring>;
    // The first row holds R and keeps it, and loses G to the second row. B stays, since its holder
    // is outside the rows and takes nothing from them.
    EXPECT_EQ(offered(*colors[0]), (Codes{L"R", L"B"}));
    // The third row has chosen nothing, so it has no code of its own to keep and loses both R and
    // G.
    EXPECT_EQ(offered(*colors[2]), (Codes{L"B"}));
    // "Color[7]" is read as the column "Color[*]", so this combo loses R and G as a row would, but
    // keeps its own B.
    EXPECT_EQ(offered(*outside), (Codes{L"B"}));
    colors[1]->ItemFlags &= ~ItemFlag::DynamicUnique;
    // Without the flag the list is left whole, even though R is held by another row.
    EXPECT_EQ(offered(*colors[1]), (Codes{L"R", L"G", L"B"}));
    outside->SetProperty(ItemProp::Name, L"Color");
    // A name without brackets gives no column to compare with, so nothing is removed.
    EXPECT_EQ(offered(*outside), (Codes{L"R", L"G", L"B"}));
}

TEST(DynamicRows, RowQualifiedPatternsTakeTheValuesOfTheRowItems)
{
    DynForm f;
    auto* row = new fiFormRow(WorldRect{0, -6000, 10000, -7000}, L"Occupants");
    // The row key ties items to this row: a text created with the key "4.0" belongs to it and
    // takes its GUID into the table code.
    row->SetProperty(ItemProp::RowKey, L"4.0");
    row->SetProperty(ItemProp::Guid, L"G-4");
    f.form->FindLayer(L"Form Entry")->AddShape(row, false);
    fiText* first = row_test::AddText(*f.form, L"4.0", L"Occ:Name[0]", -6000, L"Ann");
    first->SetProperty(ItemProp::ComboValueCode, L"A");
    row_test::AddText(*f.form, L"4.1", L"Occ:Name[1]", -6000, L"   ");
    // This text belongs to no form row. Its value has blanks around it, which are kept: blanks
    // matter only when there is nothing else.
    fiText* keyless = row_test::AddText(*f.form, L"", L"Occ:Name[2]", -6000, L" Bo ");
    kFormHelper h(*f.form);
    auto table = h.BuildDynamicTable(L"Occ:Name[*]");
    ASSERT_TRUE(table);
    wchar_t ids[2][40];
    std::swprintf(ids[0], 40, L"%06d%06d", int(f.form->GetId()), int(first->GetId()));
    std::swprintf(ids[1], 40, L"%06d%06d", int(f.form->GetId()), int(keyless->GetId()));
    // The first code ends in the GUID of the item's row, while the keyless item has the two ids
    // alone. The blank "Occ:Name[1]" has no line at all.
    EXPECT_EQ(table->GetCodes(), (std::vector<std::wstring>{std::wstring(ids[0]) + L"_G-4", ids[1]}));
    EXPECT_EQ(table->GetTexts(), (std::vector<std::wstring>{L"Ann", L" Bo "}));
    // The extras hold each item's ComboValueCode, with an empty string where it has none, so that
    // they stay in step with the codes and texts.
    EXPECT_EQ(table->GetExtras(), (std::vector<std::wstring>{L"A", L""}));
    EXPECT_EQ(h.BuildDynamicTable(L"Occ:Other[*]"), nullptr);
}

TEST(DynamicRows, RowCommandsOfTheRowMenu)
{
    DynForm f;
    kToolContext ctx;
    ctx.document = &f.document;
    ctx.workbook = &f.workbook;
    kLayer* entry = f.form->FindLayer(L"Form Entry");
    // A command finds its item by a path of ids, the layer first and then the shape.
    auto path = [&](kShape* s) { return std::vector<uint32_t>{uint32_t(entry->GetId()), uint32_t(s->GetId())}; };
    {
        // This helper is used just to number the rows and is gone before the commands run; the
        // numbers stay behind as properties of the items.
        kFormHelper h(*f.form);
        h.Build();
        for (int i = 0; i < 3; ++i)
            h.Rows()[size_t(i)]->SetRowIndex(*f.form, i, 3);
    }
    // Move the first row down: its item takes index 1 and the second row's item 0.
    EXPECT_EQ(f.form->RecalcFormRows(path(f.makes[0]), 40111, ctx), 1);
    EXPECT_EQ(f.makes[0]->GetName(), L"Vehicle[1]");
    EXPECT_EQ(f.makes[1]->GetName(), L"Vehicle[0]");
    EXPECT_EQ(f.makes[0]->GetProperty(ItemProp::XmlPath), L"Case/Vehicle[+1]/Make");
    // Only the delete recalculates the form.
    struct Listener : kCfWrap {
        // At x = 20000 the listener lies to the right of the bands, so it belongs to no row and is
        // neither moved nor deleted with one.
        Listener() : kCfWrap(WorldRect{20000, 0, 21000, -1000}) {}
        std::vector<std::wstring> heard;
        void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override
        {
            // Code and argument are joined by "|", so a broadcast without an argument is recorded
            // as "RECALC|". The call is then passed on, which keeps the shape's normal behaviour.
            heard.push_back(code + L"|" + argument);
            kCfWrap::Ntfy_Broadcast(code, argument, record);
        }
    };
    auto* listener = new Listener;
    f.form->FindLayer(L"Form Lines")->AddShape(listener, false);
    EXPECT_TRUE(listener->heard.empty());
    EXPECT_EQ(f.form->RecalcFormRows(path(f.makes[2]), 40112, ctx), 1);
    EXPECT_EQ(f.form->GetProperty(ItemProp::RowCount), L"2");
    // The count is stored on each item as well as on the form, so a delete has to refresh the
    // items of the rows that remain.
    EXPECT_EQ(f.makes[0]->GetProperty(ItemProp::DynRowCount), L"2");
    EXPECT_EQ(listener->heard, std::vector<std::wstring>{L"RECALC|"});
}

// A row command acts on the row under the item (its rectangle holds the item's centre),
// whatever row index the item last stored, and on the form's own dynamic-row model.
TEST(DynamicRows, RowCommandsFindTheRowUnderTheItemAndKeepTheFormsModel)
{
    struct Case {
        int32_t code;
        // An index into makes, which is also the row the item lies in before the command.
        int item;                      // whose row the command names
        std::vector<int> order;        // makes in row order afterwards (-1: deleted)
    };
    const Case cases[] = {
        {40111, 1, {0, 2, 1}},  // move down
        {40110, 1, {1, 0, 2}},  // move up
        {40114, 2, {2, 0, 1}},  // move to top
        {40112, 1, {0, 2}},     // delete
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        DynForm f;
        kToolContext ctx;
        ctx.document = &f.document;
        ctx.workbook = &f.workbook;
        kLayer* entry = f.form->FindLayer(L"Form Entry");
        // The test holds on to the form's own helper across the command. A command that worked on
        // a separate helper would leave this one with the old row order.
        kFormHelper* model = f.form->GetFormHelper();
        ASSERT_TRUE(model);
        model->Build();
        // The stored indexes say nothing of the rows (never numbered).
        for (fiText* t : f.makes)
            t->SetPropertyInt(ItemProp::DynRowIndex, 0);
        // The path names an item, not a row; with all stored indexes at 0, its position is the one
        // thing that tells the rows apart.
        const std::vector<uint32_t> path{uint32_t(entry->GetId()), uint32_t(f.makes[size_t(c.item)]->GetId())};
        ASSERT_EQ(f.form->RecalcFormRows(path, c.code, ctx), 1);
        ASSERT_EQ(model->Rows().size(), c.order.size());
        // For the move to the top, the order {2, 0, 1} means the third text becomes "Vehicle[0]"
        // and the other two slip down one. Both the names and the model's entries must show it.
        for (size_t row = 0; row < c.order.size(); ++row) {
            fiText* t = f.makes[size_t(c.order[row])];
            EXPECT_EQ(t->GetName(), L"Vehicle[" + std::to_wstring(row) + L"]") << row;
            EXPECT_EQ(model->Rows()[row]->entryIds, std::vector<int32_t>{t->GetId()}) << row;
        }
    }
}

// A formula that names a row's item by its index reads the row at that index after the
// rows moved: the workbook renumbers its rows and compiles their formulas again.
TEST(DynamicRows, FormulasReadTheRowAtTheirIndexAfterRowsMove)
{
    DynForm f;
    kToolContext ctx;
    ctx.document = &f.document;
    ctx.workbook = &f.workbook;
    kLayer* entry = f.form->FindLayer(L"Form Entry");
    // Drawn above the table, from 5000 to 4000, so this item stays where it is and keeps its name
    // when the rows move.
    auto* first = new fiText(WorldRect{5000, 5000, 9000, 4000}, L"First");
    first->SetProperty(ItemProp::Formula, L"=Vehicle[0]");
    entry->AddShape(first, false);
    const kParentResources res = f.Res(f.form, &ctx);
    // The formula has to be compiled and its dependencies registered before Recalculate can give
    // it a value.
    UpdateFormRows(f.workbook, res);
    first->Recalculate(res);
    ASSERT_EQ(first->GetText(), L"Car 0");
    const std::vector<uint32_t> top{uint32_t(entry->GetId()), uint32_t(f.makes[0]->GetId())};
    ASSERT_EQ(f.form->RecalcFormRows(top, 40111, ctx), 1);
    ASSERT_EQ(f.makes[1]->GetName(), L"Vehicle[0]");
    // The item is recalculated by hand, so the check rests on what the formula refers to after the
    // move and not on an automatic recalculation.
    first->Recalculate(res);
    // "Vehicle[0]" is now the text drawn in the second row. A formula still bound to the item it
    // was first compiled against would give "Car 0".
    EXPECT_EQ(first->GetText(), L"Car 1");
}

// Move to Bottom stops below the last row that holds something; empty rows stay last.
TEST(DynamicRows, MoveToBottomStopsAtTheLastFilledRow)
{
    DynForm f;
    kToolContext ctx;
    ctx.document = &f.document;
    ctx.workbook = &f.workbook;
    kLayer* entry = f.form->FindLayer(L"Form Entry");
    {
        kFormHelper h(*f.form);
        h.Build();
        for (int i = 0; i < 3; ++i)
            h.Rows()[size_t(i)]->SetRowIndex(*f.form, i, 3);
    }
    // Emptied after numbering, which leaves rows 0 and 1 filled, so the lowest place a filled row
    // may take is index 1.
    f.makes[2]->SetText(nullptr, {}, L"");
    const std::vector<uint32_t> first{uint32_t(entry->GetId()), uint32_t(f.makes[0]->GetId())};
    // The first row goes to index 1 and not to 2: the two filled rows change places, and the empty
    // one keeps its index and name.
    EXPECT_EQ(f.form->RecalcFormRows(first, 40115, ctx), 1);
    EXPECT_EQ(f.makes[0]->GetName(), L"Vehicle[1]");
    EXPECT_EQ(f.makes[1]->GetName(), L"Vehicle[0]");
    EXPECT_EQ(f.makes[2]->GetName(), L"Vehicle[2]");
}

TEST(DynamicRows, BandsWriteTheirItemsAsImplicitXml)
{
    DynForm f;
    kFormHelper h(*f.form);
    h.Build();
    auto res = f.Res(f.form);
    h.Rows()[1]->SetRowIndex(*f.form, 1, 3);
    kFormRowHelper* footer = h.Band(DynBand::RowFooter);
    ASSERT_TRUE(footer);
    kShape* total = f.form->FindLayer(L"Form Entry")->FindShapeByName(L"Total");
    // With this property empty the item's own Name supplies the element name; the check at the end
    // makes sure that writing does not fill it in.
    total->SetProperty(RowProp::FormsetName, L""); // written under its Name
    XmlCursor xml;
    xml.AddElem(L"Crash");
    // The cursor has to stand inside the form's element, so that both bands are added as its
    // children.
    xml.IntoElem();
    h.Rows()[1]->StoreToImplicitXml(xml, *f.form, &res, 0);
    footer->StoreToImplicitXml(xml, *f.form, &res, 0);
    // A second cursor parses the finished text, so the checks see the written document and not the
    // state of the cursor that wrote it.
    XmlCursor check(xml.GetDoc());
    ASSERT_TRUE(check.FindElem(L"Crash"));
    check.IntoElem();
    ASSERT_TRUE(check.FindElem(L"DYNROWCONTENT"));
    // The element is "Vehicle", without the "[1]" of the item's name.
    EXPECT_NE(check.GetSubDoc().find(L"<Vehicle datatype=\"fiText\">"), std::wstring::npos) << check.GetSubDoc();
    EXPECT_NE(check.GetSubDoc().find(L"<value>Car 1</value>"), std::wstring::npos);
    ASSERT_TRUE(check.FindElem(L"DYNROWFOOTER"));
    EXPECT_NE(check.GetSubDoc().find(L"<Total datatype=\"fiText\">"), std::wstring::npos);
    EXPECT_TRUE(total->GetProperty(RowProp::FormsetName).empty());
}

// A case's forms after forms were added: dynamic rows numbered in order with the form's
// row count, repeating rows linked, formulas compiled; other documents are left alone.
TEST(DynamicRows, UpdateFormRowsRenumbersTheFormsOfACase)
{
    // Document type 7 is the case here. Type 1 runs through the same steps and must come out
    // unchanged.
    for (const int32_t docType : {7, 1}) {
        DynForm f;
        f.document.docType = docType;
        // The 7 here and the 9 below are values that correct numbering of three rows cannot
        // produce, so it shows whether they were overwritten or left alone.
        for (fiText* t : f.makes)
            t->SetPropertyInt(ItemProp::DynRowIndex, 7);
        f.form->SetPropertyInt(ItemProp::RowCount, 9);
        // A second form with repeating rows instead of dynamic ones, so that a single call has to
        // handle both kinds.
        kDrawing* crash = f.AddForm(L"Crash page", L"Crash");
        row_test::BuildCrashForm(*crash);
        fiText* sum = row_test::AddText(*crash, L"", L"Sum", -3000);
        sum->SetProperty(ItemProp::Formula, L"=Note");
        UpdateFormRows(f.workbook, f.Res(f.form));
        const bool isCase = docType == 7;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(f.makes[size_t(i)]->GetPropertyInt(ItemProp::DynRowIndex), isCase ? i : 7) << docType;
        EXPECT_EQ(f.form->GetProperty(ItemProp::RowCount), isCase ? L"3" : L"9");
        auto* vehicle = dynamic_cast<fiFormRow*>(crash->FindLayer(L"Form Entry")->FindRowByKey(CRowKey(L"0")));
        ASSERT_NE(vehicle, nullptr);
        // The linked row gets its own count, under RowProp and apart from the form's
        // ItemProp::RowCount; 0 means that nothing was linked.
        EXPECT_EQ(vehicle->GetPropertyInt(RowProp::RowCount), isCase ? 1 : 0) << docType;
        // The compiled formula exists once the rows have been updated. Until then the item has
        // just the formula's text in its property.
        EXPECT_EQ(sum->GetFormula() != nullptr, isCase) << docType;
    }
}

// A form shown for entry ends with an empty row; the row added for it gets its formulas
// ready as the workbook readies every row's, so its total is live at once.
TEST(DynamicRows, TheRowAddedForEntryHasItsFormulasReady)
{
    form_test::World w;
    auto build = [](kDrawing& form) {
        form.AddLayer(L"Form Lines");
        form.AddLayer(L"Form Rows");
        auto* band = new kCfWrap(WorldRect{0, -1000, 10000, -2000});
        band->SetProperty(ItemProp::Name, L"DYNROWCONTENT");
        form.FindLayer(L"Form Rows")->AddShape(band, false);
        row_test::AddText(form, L"", L"Qty[0]", -1000, L"2", 300);
        auto* total = new fiText(WorldRect{5000, -1400, 6000, -1700}, L"Total[0]");
        total->SetProperty(ItemProp::Formula, L"=Qty[0]");
        form.FindLayer(L"Form Entry")->AddShape(total, false);
        // The row needs a button with this action, or CanAddRow refuses a new row. Its centre at
        // -1200 lies in the band from -1000 to -2000, so it is cloned along with the row.
        auto* add = new fiBtn(WorldRect{7000, -1100, 8000, -1300}, L"Add[0]");
        add->SetPropertyInt(ItemProp::BtnAction, 6);
        form.FindLayer(L"Form Entry")->AddShape(add, false);
    };
    kDrawing* form = AddItemsFormAndMaster(w, build);
    kFormHelper* helper = form->GetFormHelper();
    ASSERT_TRUE(helper);
    // The only row holds a typed quantity, so it counts as filled and a second row is added after
    // it.
    ASSERT_TRUE(helper->EndWithEmptyRow(w.Res(form)));
    ASSERT_EQ(helper->Rows().size(), 2u);
    kLayer* entry = form->FindLayer(L"Form Entry");
    int totals = 0;
    // Totals are found by their formula property and not by name, since a cloned row starts out
    // with the names of its template.
    for (kShape* s : entry->GetShapes().Shapes())
        if (auto* t = dynamic_cast<fiText*>(s); t && !t->GetProperty(ItemProp::Formula).empty()) {
            ++totals;
            EXPECT_NE(t->GetFormula(), nullptr) << t->GetName();
        }
    EXPECT_EQ(totals, 2);
}

// A row-wise briefing entry of a dynamic row is left out while that row is empty.
TEST(DynamicRows, BriefingLeavesOutTheItemsOfEmptyRows)
{
    DynForm f;
    f.makes[1]->SetText(nullptr, {}, L"");
    for (size_t i = 0; i < f.makes.size(); ++i) {
        // The mark and the index are set by hand because no helper numbers the rows in this test;
        // the items need both to know which row they speak for.
        f.makes[i]->StateBits |= ItemMark::DynamicRow;
        f.makes[i]->SetPropertyInt(ItemProp::DynRowIndex, int32_t(i));
        f.makes[i]->SetProperty(ItemProp::BriefingOutput, L"5");
        f.makes[i]->SetProperty(ItemProp::Label, L"Make");
    }
    XmlCursor xml;
    xml.AddElem(L"Items");
    xml.IntoElem();
    kBroadcastResources rec;
    // The items add their entries at this cursor, which already stands inside "Items".
    rec.issues = &xml;
    rec.drawing = f.form;
    for (fiText* t : f.makes)
        t->Ntfy_Broadcast(L"BRIEFING_ITEMS_GET", L"", rec);
    xml.ResetMainPos();
    std::vector<std::wstring> rows;
    while (xml.FindElem(L"Item"))
        rows.push_back(xml.GetAttrib(L"Row"));
    // The Row attribute counts from one: indexes 0 and 2 appear as 1 and 3, and the empty row at
    // index 1 is missing without the others closing up.
    EXPECT_EQ(rows, (std::vector<std::wstring>{L"1", L"3"}));
}

// Row limits, shared band edges and what makes a row filled.
TEST(DynamicRows, LimitsEdgesAndEmptyRows)
{
    // The table has three rows. An empty limit or 0 sets no limit, 3 is already reached, and 4
    // leaves room for one more.
    for (const auto& [limit, canAdd] : std::initializer_list<std::pair<const wchar_t*, bool>>{
             {L"", true}, {L"0", true}, {L"3", false}, {L"4", true}}) {
        DynForm f;
        // The centre at -1500 puts the button in the first content row, which is where CanAddRow
        // looks for it.
        auto* button = new fiBtn(WorldRect{5000, -1100, 6000, -1900}, L"Add");
        button->SetPropertyInt(ItemProp::BtnAction, 6);
        f.form->FindLayer(L"Form Entry")->AddShape(button, false);
        kFormHelper h(*f.form);
        h.Build();
        // The limit belongs to the first row's rectangle and is set after Build, so CanAddRow has
        // to read it at the time of the call.
        h.Rows()[0]->GetRowShape(*f.form)->SetProperty(11005, limit);
        EXPECT_EQ(h.CanAddRow(), canAdd) << limit;
    }
    DynForm f;
    kLayer* entry = f.form->FindLayer(L"Form Entry");
    // Centres on the edge between the row header and the first row, and on the edge
    // between the first and second rows.
    auto* onEdge = new fiText(WorldRect{100, -900, 200, -1100}, L"Edge");
    entry->AddShape(onEdge, false);
    auto* overlap = new fiText(WorldRect{100, -1900, 200, -2100}, L"Overlap");
    entry->AddShape(overlap, false);
    kFormHelper h(*f.form);
    h.Build();
    // On a shared edge the upper band gets the item: the row header here, and below it the first
    // row for the centre at -2000. Each item therefore ends up in one band and is not moved twice.
    const auto& header = h.Band(DynBand::RowHeader)->entryIds;
    EXPECT_NE(std::find(header.begin(), header.end(), onEdge->GetId()), header.end());
    const auto& first = h.Rows()[0]->entryIds;
    EXPECT_NE(std::find(first.begin(), first.end(), overlap->GetId()), first.end());
    // A value that comes from a formula never fills a row; typed text does.
    f.makes[0]->SetProperty(ItemProp::Formula, L"1+1");
    // The item still shows "Car 0", but because it has a formula the text is not counted as
    // something the user entered.
    EXPECT_TRUE(h.Rows()[0]->IsRowEmpty(*f.form));
    EXPECT_FALSE(h.Rows()[1]->IsRowEmpty(*f.form));
    f.makes[1]->SetText(nullptr, {}, L" \t\r\n");
    EXPECT_TRUE(h.Rows()[1]->IsRowEmpty(*f.form));
}

// AddRow clones the master's first content band below the last row, pushes both footers
// down, gives the new rectangle an upper-case GUID and keeps the template's names.
TEST(DynamicRows, AddRowPushesTheFootersDown)
{
    form_test::World w;
    auto build = [](kDrawing& form) {
        form.AddLayer(L"Form Lines");
        form.AddLayer(L"Form Rows");
        // Bands of unequal height make sure that offsets come from the height of the content band,
        // 1000, and not from that of the footer being moved.
        auto band = [&](const wchar_t* name, int32_t top, int32_t height) {
            auto* r = new kCfWrap(WorldRect{0, top, 10000, top - height});
            r->SetProperty(ItemProp::Name, name);
            form.FindLayer(L"Form Rows")->AddShape(r, false);
        };
        band(L"DYNROWHEADER", 0, 500);
        band(L"DYNROWCONTENT", -500, 1000);
        band(L"DYNROWFOOTER", -1500, 700);
        band(L"DYNPAGEFOOTER", -2200, 300);
        row_test::AddText(form, L"", L"Qty[0]", -500, L"2", 300);
        row_test::AddText(form, L"", L"Sum", -1500, L"", 300);
        row_test::AddText(form, L"", L"Page", -2200, L"", 100);
        auto* add = new fiBtn(WorldRect{7000, -600, 8000, -800}, L"Add[0]");
        add->SetPropertyInt(ItemProp::BtnAction, 6);
        form.FindLayer(L"Form Entry")->AddShape(add, false);
    };
    kDrawing* form = AddItemsFormAndMaster(w, build);
    kLayer* entry = form->FindLayer(L"Form Entry");
    // Read before the row is added, so that the footer item's shift can be checked without knowing
    // where in the band AddText placed it.
    const int32_t sumTop = entry->FindShapeByName(L"Sum")->GetBounds().top;
    kFormHelper h(*form);
    h.AddRow(w.Res(form));
    ASSERT_EQ(h.Rows().size(), 2u);
    const kFormRowHelper& added = *h.Rows()[1];
    // The new row starts where the first one ends, at -500 - 1000 = -1500, and has the template's
    // height of 1000.
    EXPECT_EQ(added.bounds.top, -1500);
    EXPECT_EQ(added.bounds.bottom, -2500);
    EXPECT_EQ(added.index, 1);
    EXPECT_EQ(h.Band(DynBand::RowFooter)->bounds.top, -2500);
    EXPECT_EQ(h.Band(DynBand::PageFooter)->bounds.top, h.Band(DynBand::RowFooter)->bounds.bottom);
    EXPECT_EQ(form->GetProperty(ItemProp::RowCount), L"2");
    const std::wstring guid = added.GetRowGuid(*form);
    // 36 characters are 32 hexadecimal digits and four hyphens, so the GUID is stored without
    // braces.
    EXPECT_EQ(guid.size(), 36u);
    EXPECT_EQ(guid.find_first_of(L"abcdef"), std::wstring::npos);
    ASSERT_EQ(added.entryIds.size(), 2u);
    // The clone is still called "Qty[0]" although its row has index 1: AddRow alone does not
    // number the items.
    EXPECT_EQ(entry->FindShape(added.entryIds[0])->GetProperty(ItemProp::Name), L"Qty[0]");
    // A footer moves together with its items, so "Sum" drops by the height of the new row.
    EXPECT_EQ(entry->FindShapeByName(L"Sum")->GetBounds().top, sumTop - 1000);
}

TEST(DynamicRows, WriteXmlPutsTheRowGuidBesideTheItemsAndRestoresThePaths)
{
    DynForm f;
    // Backslashes and an extra level check that the row's element is found in a path of this form
    // too, and that the path comes back exactly as it was written.
    f.makes[2]->SetProperty(ItemProp::XmlPath, L"Case\\Vehicles\\Vehicle[+2]\\Make");
    kFormHelper h(*f.form);
    h.Build();
    ASSERT_EQ(h.Rows().size(), 3u);
    kFormRowHelper& row = *h.Rows()[2];
    const std::wstring guid = L"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
    row.GetRowShape(*f.form)->SetProperty(ItemProp::Guid, guid);
    kLayer* entry = f.form->FindLayer(L"Form Entry");
    // Counted before writing, so that a shape left on the layer by WriteXml would show up as a
    // difference.
    const size_t shapes = entry->GetShapes().Shapes().size();
    auto res = f.Res(f.form);
    struct Case {
        std::wstring group;
        int32_t outIndex;
        // The row's GUID is expected when the whole row is written, but not when the output is
        // limited to a remember group.
        bool rowGuid;
    };
    for (const Case& c : {Case{L"", 2, true}, Case{L"", 0, true}, Case{L"Veh", 2, false}}) {
        XmlCursor xml;
        kXmlInstanceList instances;
        kXmlErrorMap errors;
        row.WriteXml(xml, c.group, nullptr, *f.form, L"CASE", c.outIndex, instances, 0, &res, &errors);
        const std::wstring doc = xml.GetDoc();
        SCOPED_TRACE(testing::Message() << "group '" << std::string(c.group.begin(), c.group.end()) << "' index "
                                        << c.outIndex);
        // The GUID goes at the row's output index: with 0 it is the first Vehicle.
        const size_t at = doc.find(L"<RowGuid>" + guid + L"</RowGuid>");
        EXPECT_EQ(at != std::wstring::npos, c.rowGuid);
        if (at != std::wstring::npos) {
            // Output index 2 leaves two empty Vehicle elements in front of the row, while index 0
            // needs none, so the text "<Vehicle/>" may appear only in the first case.
            EXPECT_EQ(doc.find(L"<Vehicle/>") == std::wstring::npos, c.outIndex == 0);
        }
        // The item's path and the layer are as they were.
        EXPECT_EQ(f.makes[2]->GetProperty(ItemProp::XmlPath), L"Case\\Vehicles\\Vehicle[+2]\\Make");
        EXPECT_EQ(entry->GetShapes().Shapes().size(), shapes);
        EXPECT_EQ(entry->FindShapeByName(L"_TEMP_"), nullptr);
    }
}

// Restoring remembered rows: the remembered rows and one empty row after them, as far as
// the row limit allows; a missing file leaves one fresh row. 1017 counts the rows.
TEST(DynamicRows, RestoreRemembersRowsUpToTheLimit)
{
    struct Case {
        const wchar_t* limit;
        bool file;
        std::vector<std::wstring> qty;
    };
    for (const Case& c : {Case{L"", true, {L"5", L"7", L""}}, Case{L"2", true, {L"5", L"7"}},
                          Case{L"", false, {L""}}}) {
        form_test::World w;
        TempDir dir;
        ScopedDataFolder data(dir.path().wstring());
        if (c.file)
            std::ofstream(dir.path() / "G.xml")
                << "<CASE><Case><Line><Qty>5</Qty></Line><Line><Qty>7</Qty></Line></Case></CASE>";
        // False while the live form is drawn, then set for the master: the form gets five rows
        // reading "old", the master a single blank one.
        bool master = false;
        auto build = [&](kDrawing& form) {
            form.AddLayer(L"Form Lines");
            form.AddLayer(L"Form Rows");
            const int rows = master ? 1 : 5;
            for (int i = 0; i < rows; ++i) {
                const int32_t top = -1000 * i;
                auto* r = new kCfWrap(WorldRect{0, top, 10000, top - 1000});
                r->SetProperty(ItemProp::Name, L"DYNROWCONTENT");
                // The limit is set on the master's rectangle too, so that rows cloned from it
                // carry the same limit as the rows they replace.
                r->SetProperty(11005, c.limit);
                form.FindLayer(L"Form Rows")->AddShape(r, false);
                const std::wstring n = std::to_wstring(i);
                fiText* qty = row_test::AddText(form, L"", L"Qty[" + n + L"]", top, master ? L"" : L"old", 300);
                qty->SetProperty(ItemProp::XmlPath, L"Case/Line[+" + n + L"]/Qty");
                // The group is written in lower case here and asked for as "G" below: group names
                // match whatever their case.
                qty->SetProperty(ItemProp::RememberGroup, L"g");
                auto* add = new fiBtn(WorldRect{7000, top - 100, 8000, top - 300}, L"Add[" + n + L"]");
                add->SetPropertyInt(ItemProp::BtnAction, 6);
                form.FindLayer(L"Form Entry")->AddShape(add, false);
            }
            // Has to come last, after rows and texts have been chosen by the flag for this run.
            master = true;
        };
        kDrawing* form = AddItemsFormAndMaster(w, build);
        kFormHelper h(*form);
        h.Build();
        ASSERT_EQ(h.Rows().size(), 5u);
        h.RememberRows(w.Res(form), L"G", false);
        SCOPED_TRACE(testing::Message() << "limit '" << (c.limit[0] ? "2" : "") << "' file " << c.file);
        // All five old rows are gone. Without a limit the two saved rows are followed by an empty
        // one, which makes three; a limit of 2 leaves no room for it; without a file a single
        // blank row is left.
        ASSERT_EQ(h.Rows().size(), c.qty.size());
        EXPECT_EQ(form->GetProperty(ItemProp::RowCount), std::to_wstring(c.qty.size()));
        kLayer* entry = form->FindLayer(L"Form Entry");
        for (size_t i = 0; i < c.qty.size(); ++i) {
            // Finding the items by these names also shows that the restored rows were numbered,
            // since their clones all start as "Qty[0]".
            auto* item = dynamic_cast<fiText*>(entry->FindShapeByName(L"Qty[" + std::to_wstring(i) + L"]"));
            ASSERT_NE(item, nullptr) << i;
            EXPECT_EQ(item->GetText(), c.qty[i]) << i;
            EXPECT_EQ(item->GetProperty(ItemProp::XmlPath), L"Case/Line[+" + std::to_wstring(i) + L"]/Qty");
        }
    }
}

// Moving the top row to the bottom of three moves it down two rows and the other two up
// one; the moved row's items take the new index. A line outside every band stays put.
TEST(DynamicRows, MoveOverTwoRowsRenumbersAndLinesOutsideTheTableStay)
{
    DynForm f;
    // Its height falls within the row header, so its horizontal position alone, beyond the right
    // edge at 10000, keeps it out of the table.
    auto* outside = new kCfWrap(WorldRect{20000, 0, 21000, -100});
    f.form->FindLayer(L"Form Lines")->AddShape(outside, false);
    kFormHelper h(*f.form);
    h.Build();
    for (const auto& row : h.Rows())
        EXPECT_TRUE(row->lineIds.empty());
    int32_t tops[3];
    for (int i = 0; i < 3; ++i)
        tops[i] = f.makes[size_t(i)]->GetBounds().top;
    const WorldRect outsideBounds = outside->GetBounds();

    h.MoveRow(0, 2);
    // The moved row passes two rows of 1000 units and drops by 2000, while each row it passes
    // rises by 1000, so the table covers the same area as before.
    EXPECT_EQ(f.makes[0]->GetBounds().top, tops[0] - 2000);
    EXPECT_EQ(f.makes[1]->GetBounds().top, tops[1] + 1000);
    EXPECT_EQ(f.makes[2]->GetBounds().top, tops[2] + 1000);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(h.Rows()[size_t(i)]->index, i);
    EXPECT_EQ(h.Rows()[2]->entryIds, std::vector<int32_t>{f.makes[0]->GetId()});

    // SetRowIndex writes the numbers it is given and does not compare them with the model, which
    // has three rows; the caller must pass the right index and count.
    h.Rows()[2]->SetRowIndex(*f.form, 4, 5);
    EXPECT_EQ(f.makes[0]->GetName(), L"Vehicle[4]");
    EXPECT_EQ(f.makes[0]->GetProperty(ItemProp::XmlPath), L"Case/Vehicle[+4]/Make");
    EXPECT_EQ(f.makes[0]->GetProperty(ItemProp::DynRowIndex), L"4");
    EXPECT_EQ(f.makes[0]->GetProperty(ItemProp::DynRowCount), L"5");

    // Rows below the deleted one move up, but the shift applies to shapes that belong to a band,
    // so the line beside the table keeps its bounds.
    h.DeleteRow(1);
    EXPECT_EQ(outside->GetBounds(), outsideBounds);
}
