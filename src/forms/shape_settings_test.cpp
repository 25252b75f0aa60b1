// The "Shape Settings" grid and the form editor dialogs' model: columns from the Grid
// settings, cell keys, write-back that marks the case modified only on a change, and
// the question before a cancel.
#include <gtest/gtest.h>

#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fi_combo.h"
#include "forms/form_editor.h"
#include "forms/form_test_world.h"
#include "forms/shape_settings.h"
#include "platform/xml/xml_cursor.h"
#include "platform/win32/unicode.h"
#include "shapes/shape_property_table.h"
#include "shapes/text_style.h"
#include "tests/support/string_table.h"

using namespace form_test;

namespace {

class ScriptedUi : public kFormEditorDialogUi {
public:
    std::vector<std::wstring> offered, choose;
    bool confirm = true;
    int questions = 0;
    bool answer = false;
    kDrawing* shown = nullptr;
    bool ChooseGridColumns(const std::vector<std::wstring>& names, std::vector<std::wstring>& chosen) override
    {
        offered = names;
        chosen = choose;
        return confirm;
    }
    bool AskYesNo(const std::wstring& question) override
    {
        EXPECT_EQ(question, kDiscardQuestion);
        ++questions;
        return answer;
    }
    void ShowForm(kDocumentServices*, kDrawing* form) override { shown = form; }
};

formItem* CellByKey(kDrawing& grid, const std::wstring& key)
{
    for (formItem* cell : CollectFormItems(grid))
        if (cell->GetProperty(19) == key)
            return cell;
    return nullptr;
}

// A shape listing a chosen set of properties and flags for the settings grid.
struct ListedShape : kShape {
    std::vector<uint16_t> ids;
    std::vector<std::pair<uint32_t, uint32_t>> flags;
    void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& outIds,
                                std::vector<std::pair<uint32_t, uint32_t>>& outFlags) const override
    {
        EXPECT_EQ(category, L"Shapes");
        outIds = ids;
        outFlags = flags;
    }
};

formItem* ItemNamed(kDrawing& grid, const std::wstring& name)
{
    for (formItem* item : CollectFormItems(grid))
        if (item->GetName() == name)
            return item;
    return nullptr;
}

// The settings sheet of a shape listing the cases' ids labels its rows with their captions,
// in order.
template <class Cases>
void ExpectSheetShowsCaptions(const Cases& cases)
{
    ListedShape shape;
    for (const auto& c : cases) {
        EXPECT_EQ(PropertyCaption(c.id), c.caption) << c.id;
        shape.ids.push_back(c.id);
    }
    kWrkBk workbook;
    kDrawing* grid = BuildShapePropertyGrid(workbook, shape, L"Shapes");
    ASSERT_TRUE(grid);
    std::vector<std::wstring> labels;
    for (kShape* s : grid->FindLayer(L"Form Entry")->GetShapes().Shapes())
        if (!dynamic_cast<formItem*>(s))
            labels.push_back(s->GetText());
    ASSERT_EQ(labels.size(), std::size(cases));
    for (size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(labels[i], cases[i].caption);
}

} // namespace

TEST(ShapeSettings, ColumnsFromGridSettings)
{
    World w;
    EXPECT_TRUE(ReadGridSettings().empty());
    std::vector<kGridColumn> base = MakeGridColumns({}, {});
    ASSERT_EQ(base.size(), 3u);
    EXPECT_EQ(base[0].header, L"Type");
    EXPECT_EQ(base[1].width, 9360);
    EXPECT_EQ(base[2].code, 17);
    EXPECT_EQ(base[2].width, 54000);

    w.globals.settings[{L"ShapeProperties", L"Grid1"}] = L"Label,0.2";
    w.globals.settings[{L"ShapeProperties", L"Grid2"}] = L"Value is Required,1";
    w.globals.settings[{L"ShapeProperties", L"Grid3"}] = L"ReadOnly,1.00004";
    w.globals.settings[{L"ShapeProperties", L"Grid4"}] = L"No such thing,2";
    w.globals.settings[{L"ShapeProperties", L"Grid6"}] = L"XmlPath,2";  // after a gap: not read
    const std::vector<kGridSetting> settings = ReadGridSettings();
    ASSERT_EQ(settings.size(), 4u);
    EXPECT_EQ(GridChoices(settings), (std::vector<std::wstring>{L"Label", L"ReadOnly", L"No such thing"}));
    const std::vector<kGridColumn> cols = MakeGridColumns({L"ReadOnly", L"label", L"Label", L"No such thing"}, settings);
    ASSERT_EQ(cols.size(), 5u);
    EXPECT_TRUE(cols[3].isFlag);
    EXPECT_EQ(cols[3].group, 6u);
    EXPECT_EQ(cols[3].mask, 0x80u);
    EXPECT_EQ(cols[3].width, 14401);
    EXPECT_EQ(cols[4].code, 18);
    EXPECT_EQ(cols[4].width, 7200);  // 0.2 inch is raised to half an inch

    // The name left out is the flag's caption in the loaded table.
    test_strings::ScopedStringTable translated({{8242, L"No such thing"}});
    EXPECT_EQ(GridChoices(settings), (std::vector<std::wstring>{L"Label", L"Value is Required", L"ReadOnly"}));
}

TEST(ShapeSettings, GridEditsWriteBackOnlyChangesAndCancelAsks)
{
    World w;
    kDrawing* form = w.AddForm(L"Vehicle");
    auto* make = w.Add<fiText>(form, L"Make");
    auto* model = w.Add<fiText>(form, L"Model");
    model->ItemFlags |= ItemFlag::ReadOnly;
    w.globals.settings[{L"ShapeProperties", L"Grid1"}] = L"ReadOnly,1";

    ScriptedUi ui;
    ui.choose = {L"ReadOnly"};
    CFormItemPropEditorDlg dlg(&w.document, *form, ui);
    ASSERT_TRUE(dlg.OnInitDialog());
    kDrawing* grid = dlg.GetGrid();
    ASSERT_TRUE(grid);
    EXPECT_EQ(ui.shown, grid);
    EXPECT_EQ(grid->GetName(), L"Shape Settings");
    EXPECT_EQ(grid->GetSceneType(), 1);
    // Drawn one to one at 14400 units to the inch; the layer's text is 2700 units high.
    EXPECT_EQ(grid->GetScale().paperUnit, 2);
    EXPECT_EQ(grid->GetScale().worldUnit, 4);
    EXPECT_EQ(grid->GetScale().ratio, 1.0);
    EXPECT_EQ(grid->GetScale().unitsPerUnit, 14400);
    kLayer* entry = grid->FindLayer(L"Form Entry");
    ASSERT_TRUE(entry);
    const auto* layerText = dynamic_cast<const ksText*>(entry->GetStyle().FindText());
    ASSERT_TRUE(layerText);
    EXPECT_EQ(layerText->Font.lfHeight, 2700);
    EXPECT_EQ(ui.offered, std::vector<std::wstring>{L"ReadOnly"});
    // Header cells: bold on the layer's text style.
    int headers = 0;
    for (kShape* s : entry->GetShapes().Shapes())
        if (s->GetBounds().top > 3000 && !dynamic_cast<formItem*>(s) && !s->GetText().empty()) {
            const auto* t = dynamic_cast<const ksText*>(s->GetStyle().FindText());
            ASSERT_TRUE(t) << s->GetText();
            EXPECT_EQ(t->Font.lfHeight, 2700) << s->GetText();
            EXPECT_EQ(t->Font.lfWeight, 700) << s->GetText();
            EXPECT_EQ(t->Font.FaceName(), layerText->Font.FaceName());
            ++headers;
        }
    EXPECT_EQ(headers, 4);

    // Cells: keys, names, values and places.
    formItem* name = CellByKey(*grid, PropertyCellKey(model->GetId(), 17));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->GetName(), L"col-2-row[1]");
    EXPECT_EQ(name->GetText(), L"Model");
    EXPECT_NEAR(name->GetBounds().top, -3600, 1);  // bounds include the border
    EXPECT_NEAR(name->GetBounds().bottom, -7200, 1);
    auto* flag = dynamic_cast<fiCombo*>(CellByKey(*grid, FlagCellKey(model->GetId(), 6, 0x80)));
    ASSERT_TRUE(flag);
    EXPECT_EQ(flag->GetValueText(), L"True");
    EXPECT_EQ(dynamic_cast<fiCombo*>(CellByKey(*grid, FlagCellKey(make->GetId(), 6, 0x80)))->GetValueText(),
              L"False");
    EXPECT_EQ(CellByKey(*grid, PropertyCellKey(make->GetId(), kGridCodeType)), nullptr);  // a plain text box

    // Cancel without an edit closes at once; OK without a change marks nothing.
    EXPECT_TRUE(dlg.OnCancel());
    EXPECT_EQ(ui.questions, 0);
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_EQ(w.document.modified, 0);

    // Edits: rename one item, clear the other's flag.
    name->SetText(nullptr, {}, L"Model year");
    flag->SetProperty(ItemProp::ComboValueCode, L"F");
    flag->SetProperty(ItemProp::ComboValueText, L"False");
    dlg.GetTempDocument().MarkModified();
    EXPECT_FALSE(dlg.OnCancel());  // asked, answered No
    EXPECT_EQ(ui.questions, 1);
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_EQ(model->GetName(), L"Model year");
    EXPECT_FALSE(model->HasItemFlag(ItemFlag::ReadOnly));
    EXPECT_EQ(make->GetName(), L"Make");
    EXPECT_EQ(w.document.modified, 2);

    // A key naming no item changes nothing.
    name->SetProperty(19, PropertyCellKey(9999, 17));
    EXPECT_EQ(WriteBackShapeSettings(*grid, CollectFormItems(*form), &w.document), 0);
}

TEST(ShapeSettings, ModalEditorLoadsAndStoresXmlValues)
{
    World w;
    kDrawing* form = w.AddForm(L"Formset Properties");
    auto* title = w.Add<fiText>(form, L"Title");
    title->SetProperty(ItemProp::XmlPath, L"/Props/Title");
    XmlCursor xml(L"<Props><Title>Crash report</Title></Props>");
    ScriptedUi ui;
    CModalFormEditorDlg dlg(&w.document, &w.workbook, L"Formset Properties", xml, ui);
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(title->GetText(), L"Crash report");
    EXPECT_EQ(dlg.GetTitle(), L"Formset Properties");
    EXPECT_TRUE(dlg.OnCancel());  // nothing recorded: no question
    title->SetText(nullptr, {}, L"Site survey");
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_NE(xml.GetDoc().find(L"<Title>Site survey</Title>"), std::wstring::npos) << xml.GetDoc();

    XmlCursor empty(L"<Props/>");
    CModalFormEditorDlg missing(&w.document, &w.workbook, L"No such form", empty, ui);
    EXPECT_TRUE(missing.OnInitDialog());
    EXPECT_EQ(missing.GetForm(), nullptr);
    EXPECT_TRUE(missing.OnOK());
    EXPECT_TRUE(empty.GetDoc().empty() || empty.GetDoc().find(L"Props") == std::wstring::npos);
}

TEST(ShapeSettings, FormValuesGoUnderOneRootAndComeBackByOneBasedPaths)
{
    World w;
    kDrawing* form = w.AddForm(L"Props");
    auto* loose = w.Add<fiText>(form, L"Loose");
    loose->SetProperty(ItemProp::XmlPath, L"/Loose");
    auto* title = w.Add<fiText>(form, L"Title");
    title->SetProperty(ItemProp::XmlPath, L"/Case/Title");
    auto* place = w.Add<fiText>(form, L"Place");
    place->SetProperty(ItemProp::XmlPath, L"Case/Place");  // read from the document as well
    place->FlagWord |= ItemShapeFlag::SuppressXmlOut;
    loose->SetText(nullptr, {}, L"L");
    title->SetText(nullptr, {}, L"T1");
    place->SetText(nullptr, {}, L"P1");
    const kParentResources res(&w.document, &w.workbook, form, nullptr, nullptr);

    // Writing: the path without a second segment, met first, is skipped; the rest go
    // under the first root, whatever their output flag.
    XmlCursor out;
    ExchangeFormData(*form, out, 1, res);
    EXPECT_EQ(out.GetDoc().find(L"Loose"), std::wstring::npos) << out.GetDoc();
    XmlCursor check(out.GetDoc());
    EXPECT_TRUE(check.FindElem(L"/Case/Title"));
    EXPECT_EQ(check.GetData(), L"T1");
    check.ResetPos();
    EXPECT_TRUE(check.FindElem(L"/Case/Place"));
    EXPECT_EQ(check.GetData(), L"P1");

    // Reading: "[0]" names the first occurrence; a localised label leads the value.
    title->SetProperty(ItemProp::XmlPath, L"/Case/Entry[0]/Value");
    place->SetProperty(ItemProp::Label, L"Place: ");
    place->StateBits |= ItemMark::Localized;
    XmlCursor in(L"<Case><Entry><Value>first</Value></Entry><Entry><Value>second</Value></Entry>"
                 L"<Place>Dock 4</Place></Case>");
    ExchangeFormData(*form, in, 0, res);
    EXPECT_EQ(title->GetText(), L"first");
    EXPECT_EQ(place->GetText(), L"Place: Dock 4");
    EXPECT_EQ(loose->GetText(), L"L");  // no such element: unchanged

    // Every bracket counts from one: one that holds no number names the first element,
    // and an unclosed one ends the path.
    const struct {
        const wchar_t* path;
        const wchar_t* text;
    } paths[] = {{L"/Case/Entry[1]/Value", L"second"}, {L"/Case/Entry[]/Value", L"first"}, {L"/Case/Place[2", L"Dock 4"}};
    place->StateBits &= ~ItemMark::Localized;
    for (const auto& c : paths) {
        title->SetText(nullptr, {}, L"-");
        title->SetProperty(ItemProp::XmlPath, c.path);
        in.ResetPos();
        ExchangeFormData(*form, in, 0, res);
        EXPECT_EQ(title->GetText(), c.text) << Unicode::ToUtf8(c.path);
    }
}

// Form properties show their captions in the settings sheet; grid settings find a
// property by its caption and still by the code name older settings hold.
TEST(ShapeSettings, FormPropertiesShowTheirCaptions)
{
    World w;
    const struct {
        uint16_t id;
        const wchar_t* caption;
    } cases[] = {
        {84, L"Link Item Name"},
        {1101, L"XML Path"},
        {59, L"Output Format"},
        {62, L"Behavior (1=Circle, 2=Ellipse)"},
        {2002, L"Linked View Key"},
        {1122, L"Latent Data"},  // no code name: left out of the sheet before
    };
    ExpectSheetShowsCaptions(cases);

    w.globals.settings[{L"ShapeProperties", L"Grid1"}] = L"LinkItem,1";
    w.globals.settings[{L"ShapeProperties", L"Grid2"}] = L"Output Format,1";
    const std::vector<kGridColumn> cols = MakeGridColumns({L"LinkItem", L"Output Format"}, ReadGridSettings());
    ASSERT_EQ(cols.size(), 5u);
    EXPECT_EQ(cols[3].code, 84);
    EXPECT_EQ(cols[3].header, L"Link Item Name");
    EXPECT_EQ(cols[4].code, 59);
}

// Shape, button, form and row properties show their captions too; the few rows without a
// caption show their code name. Two row properties share their caption with the dynamic-row
// property of the same meaning: a caption finds the first row, a code name its own row.
TEST(ShapeSettings, PropertiesOfEveryKindShowTheirCaptions)
{
    World w;
    const struct {
        uint16_t id;
        const wchar_t* caption;
    } cases[] = {
        {5, L"Line Weight"},
        {3, L"Double Click Mode"},
        {13, L"Wall Alignment"},
        {33, L"EXTSTART"},
        {45, L"Print Scale"},
        {64, L"Show in combo drop list"},
        {78, L"Form Group ID"},
        {1311, L"Item name - other target 1"},
        {1314, L"Item name - default provider"},
        {1323, L"Item name - shell execute command line"},
        {1325, L"Custom Image Tag"},
        {1701, L"Custom Image Tag"},
        {1004, L"Vertical Alignment Lines"},
        {1010, L"Form Width (inches, blank = 8.5)"},
        {1024, L"Parent Form Name"},
        {114, L"Form GUID"},
        {507, L"Drag/Drop Color Support"},
        {5901, L"Street Surface"},
        {1906, L"Row Index"},
        {11005, L"Row Count Max (blank = no max)"},
        {1902, L"Row Count Max (blank = no max)"},
        {11003, L"Page Break Before"},
        {1903, L"Page Break Before"},
        {117, L"Stretch Limits (Articulating Symbol)"},
        {61, L"LinkEvidGuid"},
        {1905, L"RowHeightExpanded"},
        {96, L"kCfWrapFlags"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PropertyCaption(c.id), c.caption) << c.id;

    w.globals.settings[{L"ShapeProperties", L"Grid1"}] = L"Row Count Max (blank = no max),1";
    w.globals.settings[{L"ShapeProperties", L"Grid2"}] = L"RowOccursMax,1";
    w.globals.settings[{L"ShapeProperties", L"Grid3"}] = L"Line Weight,1";
    const std::vector<kGridColumn> cols =
        MakeGridColumns({L"Row Count Max (blank = no max)", L"RowOccursMax", L"Line Weight"}, ReadGridSettings());
    ASSERT_EQ(cols.size(), 6u);
    EXPECT_EQ(cols[3].code, 11005);
    EXPECT_EQ(cols[4].code, 1902);
    EXPECT_EQ(cols[4].header, L"Row Count Max (blank = no max)");
    EXPECT_EQ(cols[5].code, 5);
    EXPECT_EQ(cols[5].header, L"Line Weight");
}

// The properties of articulated symbols and their parts are shown by caption, not by
// code name (507 has no code name and was left out of the sheet).
TEST(ShapeSettings, ArticulatedSymbolPropertiesShowTheirCaptions)
{
    World w;
    const struct {
        uint16_t id;
        const wchar_t* caption;
    } cases[] = {
        {49, L"Artic Name"},
        {50, L"Artic Conn 1"},
        {51, L"Artic Conn 2"},
        {12, L"Text Position"},
        {117, L"Stretch Limits (Articulating Symbol)"},
        {507, L"Drag/Drop Color Support"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormGlobals().GetPropertyDisplayName(c.id), c.caption) << c.id;
    ExpectSheetShowsCaptions(cases);
}

TEST(ShapeSettings, OneShapesGridRowsAndWriteBack)
{
    World w;
    ListedShape shape;
    using namespace ShapeProp;
    shape.ids = {Name, 11, 504, 510, 0xFFF0};
    const std::pair<uint32_t, uint32_t> locked{1, ShapeFlag::PositionLocked};
    shape.flags = {locked, {1, ShapeFlag::SuppressPrint}, locked, {1, 0x80000000u + 3},
                   {ItemFlag::kGroup, ItemFlag::ModifiedNavLabel}};
    shape.SetProperty(Name, L"Skid");
    shape.SetProperty(11, L"Tip");
    shape.Exec_FlagSet(1, ShapeFlag::PositionLocked, true);

    kWrkBk workbook;
    kDrawing* grid = BuildShapePropertyGrid(workbook, shape, L"Shapes");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->GetName(), L"Shape Settings");
    EXPECT_EQ(grid->GetSceneType(), 1);
    EXPECT_EQ(grid->GetScale().unitsPerUnit, 14400);

    // Value cells by name: place, height in rows, kind and read-only flag. A property
    // without a caption, a repeated flag, a flag outside the table and one whose row has
    // no text are left out.
    struct Row {
        const wchar_t* name;
        int32_t top, rows;
        bool combo, readOnly;
    };
    const Row rows[] = {
        {L"S 17", 0, 1, false, false},         {L"S 11", -3600, 2, false, false},
        {L"S 504", -10800, 5, false, false},   {L"S 510", -28800, 1, false, true},
        {L"P,1,16384", -32400, 1, true, false}, {L"P,1,8192", -36000, 1, true, false},
    };
    EXPECT_EQ(CollectFormItems(*grid).size(), std::size(rows));
    for (const Row& r : rows) {
        formItem* item = ItemNamed(*grid, r.name);
        ASSERT_TRUE(item) << std::wstring(r.name).c_str();
        EXPECT_NEAR(item->GetBounds().top, r.top, 1) << r.name;
        EXPECT_NEAR(item->GetBounds().bottom, r.top - 3600 * r.rows, 1) << r.name;
        EXPECT_NEAR(item->GetBounds().left, 43200, 1);
        EXPECT_EQ(dynamic_cast<fiCombo*>(item) != nullptr, r.combo) << r.name;
        if (!r.combo) {
            EXPECT_EQ(item->Qry_Flag(6, 0x80) != 0, r.readOnly) << r.name;
        }
    }
    EXPECT_NE(ItemNamed(*grid, L"S 504")->Qry_Flag(6, 0x2), 0u); // many lines
    EXPECT_EQ(ItemNamed(*grid, L"S 17")->GetText(), L"Skid");
    EXPECT_EQ(dynamic_cast<fiCombo*>(ItemNamed(*grid, L"P,1,16384"))->GetValueText(), L"True");

    // Unchanged values write nothing; a cleared text removes its property, "False"
    // clears a flag and "True" sets one.
    EXPECT_EQ(WriteBackShapePropertyGrid(*grid, shape), 0);
    ItemNamed(*grid, L"S 11")->SetText(nullptr, {}, L"");
    for (auto [name, on] : {std::pair{L"P,1,16384", false}, std::pair{L"P,1,8192", true}}) {
        ItemNamed(*grid, name)->SetProperty(ItemProp::ComboValueCode, on ? L"T" : L"F");
        ItemNamed(*grid, name)->SetProperty(ItemProp::ComboValueText, on ? L"True" : L"False");
    }
    EXPECT_EQ(WriteBackShapePropertyGrid(*grid, shape), 3);
    EXPECT_EQ(shape.GetProperty(11), L"");
    EXPECT_EQ(shape.GetProperty(Name), L"Skid");
    EXPECT_EQ(shape.Qry_Flag(1, ShapeFlag::PositionLocked), 0u);
    EXPECT_NE(shape.Qry_Flag(1, ShapeFlag::SuppressPrint), 0u);
}

// A property drawing its values from a system table gets a combo showing the code's text
// and carrying the value as its text; one whose table cannot be had gets its label only,
// and OK leaves it alone.
TEST(ShapeSettings, SystemTableRowsOfOneShapesGrid)
{
    struct TableGlobals : FakeGlobals {
        kEditTable sceneTypes{L"SceneType"};
        bool PropertyHasSystemTable(uint16_t id) override { return id == 82 || id == 116; }
        const kEditTable* GetSystemTableByProperty(uint16_t id) override { return id == 82 ? &sceneTypes : nullptr; }
    } globals;
    globals.sceneTypes.AddRow(L"1", L"Form");
    ScopedGlobals scope{&globals};
    ListedShape shape;
    shape.ids = {82, 116, ShapeProp::Name};
    shape.SetProperty(82, L"1");
    shape.SetProperty(116, L"3");

    kWrkBk workbook;
    kDrawing* grid = BuildShapePropertyGrid(workbook, shape, L"Shapes");
    ASSERT_TRUE(grid);
    auto* combo = dynamic_cast<fiCombo*>(ItemNamed(*grid, L"S 82"));
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->GetProperty(ItemProp::EditTable), L"^SceneType");
    EXPECT_EQ(combo->GetValueText(), L"Form");
    EXPECT_EQ(combo->GetText(), L"1");
    EXPECT_EQ(ItemNamed(*grid, L"S 116"), nullptr);
    // Three labels, two value cells; the row after the label-only one starts one row down.
    EXPECT_EQ(CollectFormItems(*grid).size(), 2u);
    EXPECT_NEAR(ItemNamed(*grid, L"S 17")->GetBounds().top, -7200, 1);

    EXPECT_EQ(WriteBackShapePropertyGrid(*grid, shape), 0);
    EXPECT_EQ(shape.GetProperty(116), L"3");
    EXPECT_EQ(shape.GetProperty(82), L"1");
}
