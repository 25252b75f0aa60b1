// What form items get from the application: its settings and colours while it lives,
// and the value of a form item named in an indirect table name.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/appdata_path.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "figures/cf_wrap.h"
#include "forms/fi_combo.h"
#include "forms/fi_evid_link.h"
#include "forms/fi_form_row.h"
#include "forms/fi_rich_text.h"
#include "forms/fi_text.h"
#include "forms/shape_settings.h"
#include "platform/xml/xml_cursor.h"
#include "shell/app_common.h"
#include "shell/dossek_app.h"
#include "shell/shell_form_globals.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wide_path.h"

// FormGlobals() hands out whichever object is installed at the moment. Constructing CDossekApp
// swaps in the application's object and destroying it puts the earlier one back, so the test
// compares addresses, not contents.
TEST(ShellFormGlobals, InstalledWhileTheApplicationLives)
{
    kFormGlobals* before = &FormGlobals();
    {
        // The inner scope makes the application's destructor run before the last check. The
        // globals reference taken inside it must not be used after the brace.
        CDossekApp app;
        kFormGlobals& globals = FormGlobals();
        ASSERT_NE(&globals, before);
        globals.WriteProfileString(L"Forms", L"Last", L"Driver");
        EXPECT_EQ(app.GetSettingsMgr().GetProfileStringW(L"Forms", L"Last", L""), L"Driver");
        EXPECT_EQ(globals.GetProfileString(L"Forms", L"Missing", L"def"), L"def");
        // The colour is written straight into the manager's own data and read back through the
        // interface, which proves that GetFormColor reads the current value and not one taken at
        // start-up.
        app.GetGlobalsMgr().formItemColors.bgActive = 0x123456;
        EXPECT_EQ(globals.GetFormColor(kFormColor::BgActive), 0x123456);
        // This loader knows one id: 9001 gives "Locked" and another id gives an empty string. It
        // is replaced by an empty loader below, so later tests do not get these captions.
        SetResStringLoader([](uint32_t id) { return id == 9001 ? std::wstring(L"Locked") : std::wstring(); });
        EXPECT_EQ(globals.GetFlagCaption(9001), L"Locked");
        EXPECT_EQ(globals.GetFlagCaption(0), L"");
        SetResStringLoader({});
        EXPECT_EQ(globals.GetEditTableByName(nullptr, L"Colors"), nullptr);
    }
    EXPECT_EQ(&FormGlobals(), before);
}

// FormItemValueNear takes an empty form name as the context's current form; otherwise it looks for
// the named form in the workbook. Item names match without regard to case, so "state" finds
// "State" and "COLOR" finds "Color". An unknown form or item returns false with an empty value.
TEST(ShellFormGlobals, ItemValueOnTheNamedFormOrTheCurrentOne)
{
    kWrkBk workbook;
    // Builds a form with one text item and appends it to the workbook. The item can be added only
    // after the "Form Entry" layer exists, because FindLayer is dereferenced without a check.
    auto form = [&](const wchar_t* name, const wchar_t* item, const wchar_t* text) {
        auto* f = new kDrawing(name, DgmScale(2, 2, 48.0, 100));
        f->SetPropertyInt(82, 1);
        f->AddLayer(L"Form Entry");
        auto* i = new fiText(WorldRect{0, 1000, 4000, 0}, item);
        i->SetText(nullptr, {}, text);
        f->FindLayer(L"Form Entry")->AddShape(i, false);
        workbook.Scenes().AddTail(f);
        return f;
    };
    kDrawing* driver = form(L"Driver", L"State", L"TX");
    form(L"Vehicle", L"Color", L"RED");
    // Driver is passed as the current form, and there is no document. The first case names no form
    // and so must read "TX" from Driver, while the second must leave Driver and find Vehicle in
    // the workbook.
    kParentResources context(nullptr, &workbook, driver, nullptr, nullptr);
    const struct {
        const wchar_t *form, *item;
        bool found;
        const wchar_t* value;
    } cases[] = {{L"", L"state", true, L"TX"}, {L"Vehicle", L"COLOR", true, L"RED"},
                 {L"Vehicle", L"State", false, L""}, {L"Nowhere", L"Color", false, L""}};
    for (const auto& c : cases) {
        // The string is declared inside the loop so that a value found by an earlier case cannot
        // be mistaken for the result of a later one.
        std::wstring value;
        EXPECT_EQ(FormItemValueNear(context, c.form, c.item, value), c.found) << c.form << c.item;
        EXPECT_EQ(value, c.value);
    }
}

namespace {

namespace fs = std::filesystem;

// Appends a form that has an empty "Form Entry" layer and returns it, so that callers can put
// their own items on that layer. Property 82 holds the scene type, which is why the diagram built
// further down sets another number there.
kDrawing* AddForm(kWrkBk& workbook, const std::wstring& name)
{
    auto* form = new kDrawing(name, DgmScale(2, 2, 48.0, 100));
    form->SetPropertyInt(82, 1);
    form->AddLayer(L"Form Entry");
    workbook.Scenes().AddTail(form);
    return form;
}

// An installed formset whose "Edit Rules" form holds two rulesets in its rich-text item.
void WriteRulesFormset(const fs::path& path)
{
    // The master is an ordinary document whose type is set to FormsetMaster. Property 5 is filled
    // so that the reading test can tell a value of the master from one of the case, which leaves
    // it unset.
    CDossekDoc fm;
    fm.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    fm.SetDocProperty(5, L"Case");
    kDrawing* rules = AddForm(*fm.GetWorkbook(), L"Edit Rules");
    auto* text = new fiRichText(WorldRect{0, 1000, 4000, 0}, L"Rules");
    // The rules are plain XML kept as the item's text. "Lock" has one Rule child and "Open" has
    // none, so the lookup is tried on a ruleset with content and on an empty one.
    text->SetText(nullptr, {}, L"<Rules><Ruleset Name=\"Lock\" Action=\"Protect\"><Rule Dep=\"Kind\" Value=\"A\"/></Ruleset>"
                               L"<Ruleset Name=\"Open\" Action=\"Unprotect\"/></Rules>");
    rules->FindLayer(L"Form Entry")->AddShape(text, false);
    AddForm(*fm.GetWorkbook(), L"Driver");
    auto* diagram = new kDrawing(L"Crash Diagram", DgmScale(2, 2, 48.0, 100));
    diagram->SetPropertyInt(82, 3);
    // The layer gives the diagram something besides its name, so the reader can check that the
    // scene's content came back from the file too.
    diagram->AddLayer(L"Streets");
    fm.GetWorkbook()->Scenes().AddTail(diagram);
    // A fatal assertion leaves only this helper, not the test that called it. The caller would go
    // on and fail at its first lookup in the master.
    ASSERT_TRUE(fm.StoreToFile(W(path)));
}

} // namespace

// The case holds no forms of its own here. It names its master by file name, the application
// supplies the folder, and the globals reach the master from the view that FormDocumentOf returns.
// Each lookup is also tried with a null view or an unknown name, which must give false, null or an
// empty string.
TEST(ShellFormGlobals, FormItemsOfACaseReachItsFormsetMaster)
{
    TempDir dir("shell_form_globals");
    fs::create_directories(dir.path() / "Forms");
    // The file name must equal the FormsetFileName property set below, because folder and name
    // together are what lead to the master.
    WriteRulesFormset(dir.path() / "Forms/Traffic.zkvt");

    CDossekDoc doc;
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    doc.SetDocProperty(DocPropertyId::FormsetFileName, L"Traffic.zkvt");
    kParentResources context(&doc, nullptr, nullptr, nullptr, nullptr);
    {
        // The view comes from the application, so it is used only within this scope. Once the
        // application is gone, the same context yields null, as the last line checks.
        CDossekApp app;
        app.GetGlobalsMgr().GetFormsets().SetFormsFolder(W(dir.path() / "Forms"));
        kFormDocument* view = FormDocumentOf(&context);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(FormDocumentOf(&context), view);  // one view per case
        EXPECT_EQ(view->GetDocType(), DocType_Case);
        EXPECT_EQ(view->GetMainWorkbook(), doc.GetWorkbook());
        EXPECT_EQ(view->FindAttachmentWorkbook(L"{none}"), nullptr);

        kFormGlobals& globals = FormGlobals();
        XmlCursor rule;
        // On success the cursor stands on the matching Ruleset element, so ReadRule gives exactly
        // one set, with the single Rule that belongs to "Lock".
        ASSERT_TRUE(globals.GetEditingRule(view, L"Lock", rule));
        const std::vector<kFormRuleset> sets = kFormRuleset::ReadRule(rule);
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].action, L"Protect");
        ASSERT_EQ(sets[0].rules.size(), 1u);
        EXPECT_EQ(sets[0].rules[0].dep, L"Kind");
        // The same cursor is used again: a successful call moves it to the newly found ruleset,
        // and its attributes can be read directly.
        ASSERT_TRUE(globals.GetEditingRule(view, L"Open", rule));
        EXPECT_EQ(rule.GetAttrib(L"Action"), L"Unprotect");
        EXPECT_FALSE(globals.GetEditingRule(view, L"lock", rule));  // names compare exactly
        EXPECT_FALSE(globals.GetEditingRule(nullptr, L"Lock", rule));

        EXPECT_EQ(globals.GetFormsetMasterProperty(view, 5), L"Case");
        EXPECT_EQ(globals.GetFormsetMasterProperty(view, 70000), L"");
        // The copy belongs to the caller, who may change or drop it without touching the master.
        // Property 1003 carries the form's name and is copied along.
        std::unique_ptr<kDrawing> copy = globals.CloneFormsetMasterForm(view, L"Driver");
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetProperty(1003), L"Driver");
        // Form names of the master compare exactly here, unlike the item names that
        // FormItemValueNear looks up.
        EXPECT_EQ(globals.CloneFormsetMasterForm(view, L"driver"), nullptr);
        EXPECT_EQ(globals.CloneFormsetMasterForm(nullptr, L"Driver"), nullptr);
        // The master's own workbook, read by row insertion: the forms and the diagrams
        // their views show.
        kWrkBk* masterBook = globals.GetFormsetMasterWorkbook(view);
        ASSERT_NE(masterBook, nullptr);
        EXPECT_NE(masterBook, doc.GetWorkbook());
        // A second call must return the same workbook object. Callers get a pointer into the
        // master that the application keeps, not a fresh copy to delete.
        EXPECT_EQ(globals.GetFormsetMasterWorkbook(view), masterBook);
        ASSERT_NE(masterBook->FindSceneByName(L"Driver"), nullptr);
        kDrawing* scene = masterBook->FindSceneByName(L"Crash Diagram");
        ASSERT_NE(scene, nullptr);
        EXPECT_NE(scene->FindLayer(L"Streets"), nullptr);
        EXPECT_EQ(globals.GetFormsetMasterWorkbook(nullptr), nullptr);
    }
    EXPECT_EQ(FormDocumentOf(&context), nullptr);
}

// The name "*Crash!Vehicle[*]" is split into the form "Crash" and the item pattern "Vehicle[*]".
// The table is then filled from the matching items of that form's dynamic rows, in row order and
// without the blank ones.
TEST(ShellFormGlobals, DynamicRowsTableOfANamedForm)
{
    CDossekDoc doc;
    kWrkBk& workbook = *doc.GetWorkbook();
    kDrawing* crash = AddForm(workbook, L"Crash");
    crash->SetProperty(1003, L"Crash");
    crash->AddLayer(L"Form Rows");
    for (int i = 0; i < 3; ++i) {
        // Each band is 1000 high and follows the one before, and its item lies 100 inside it. For
        // i = 1 the band runs from -2000 to -3000 and the item from -2100 to -2900, so an item
        // falls into one row alone.
        const int32_t top = -1000 * (i + 1);
        auto* band = new kCfWrap(WorldRect{0, top, 10000, top - 1000});
        band->SetProperty(17, L"DYNROWCONTENT");
        crash->FindLayer(L"Form Rows")->AddShape(band, false);
        auto* make = new fiText(WorldRect{100, top - 100, 4000, top - 900}, L"Vehicle[" + std::to_wstring(i) + L"]");
        // The middle row holds a single space, which counts as blank: three rows therefore give
        // the two texts "Car 0" and "Car 2".
        make->SetText(nullptr, {}, i == 1 ? L" " : L"Car " + std::to_wstring(i));
        crash->FindLayer(L"Form Entry")->AddShape(make, false);
    }
    crash->SetPropertyInt(ItemProp::RowCount, 3);
    // Summary is the current form but has no rows. A table with texts can therefore only come from
    // the form named in the request, and asking for "*Summary!" must fail.
    kDrawing* other = AddForm(workbook, L"Summary");

    CDossekApp app;
    CGlobalsMgr& globals = app.GetGlobalsMgr();
    // The context names the case alone: the form is looked up in the case's workbook.
    kParentResources context(&doc, nullptr, other, nullptr, nullptr);
    const kEditTable* table = nullptr;
    ASSERT_FALSE(globals.GetEditTableByName(context, L"*Crash!Vehicle[*]", table).Failed());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetName(), L"Crash_Vehicle"); // the builder's name; stored under the whole name
    EXPECT_EQ(globals.GetFormsetTables().count(L"*Crash!Vehicle[*]"), 1u);
    EXPECT_EQ(table->GetTexts(), (std::vector<std::wstring>{L"Car 0", L"Car 2"}));

    const struct {
        const wchar_t* name;
    } missing[] = {{L"*Nowhere!Vehicle[*]"}, {L"*Summary!Vehicle[*]"}, {L"*Crash!Nothing[*]"}};
    // When the loop starts, table still points to the table found above. The null check therefore
    // proves that a failed lookup clears the caller's pointer.
    for (const auto& c : missing) {
        kResult res = globals.GetEditTableByName(context, c.name, table);
        EXPECT_TRUE(res.Failed()) << c.name;
        EXPECT_EQ(table, nullptr) << c.name;
    }
}

// A row-qualified item pattern takes the items of the form's rows: the form needs no
// dynamic rows for it.
TEST(ShellFormGlobals, RowQualifiedTableOfAFormWithoutDynamicRows)
{
    CDossekDoc doc;
    kWrkBk& workbook = *doc.GetWorkbook();
    kDrawing* people = AddForm(workbook, L"People");
    // The row and both items share the row key "0", while the index in brackets tells the items
    // apart. No row count is set and no "Form Rows" layer is added, so the texts must be found
    // through the form row.
    auto* row = new fiFormRow(WorldRect{0, 0, 10000, -1000}, L"Occupants");
    row->SetProperty(ItemProp::RowKey, L"0");
    people->FindLayer(L"Form Entry")->AddShape(row, false);
    for (int i = 0; i < 2; ++i) {
        auto* name = new fiText(WorldRect{100, -100, 4000, -900}, L"Occ:Name[" + std::to_wstring(i) + L"]");
        name->SetProperty(ItemProp::RowKey, L"0");
        name->SetText(nullptr, {}, i == 0 ? L"Ann" : L"Bo");
        people->FindLayer(L"Form Entry")->AddShape(name, false);
    }

    CDossekApp app;
    kParentResources context(&doc, nullptr, people, nullptr, nullptr);
    const kEditTable* table = nullptr;
    ASSERT_FALSE(app.GetGlobalsMgr().GetEditTableByName(context, L"*People!Occ:Name[*]", table).Failed());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetTexts(), (std::vector<std::wstring>{L"Ann", L"Bo"}));
}

// Follows an attachment through the evidence link host: added from a file, listed, and removed by
// its guid. The settings the host reports are checked on the way.
TEST(ShellFormGlobals, EvidenceLinksReachTheCaseAttachments)
{
    TempDir dir("shell_evid_links");
    const std::wstring data = W(dir.path());
    // The provider sends the data folder to the temporary directory before the application and the
    // pending file need it. It is cleared only after both are gone, so that later tests do not
    // point at a deleted folder.
    kAppdataPath::SetDataFolderProvider([data] { return data; });
    {
        CDossekApp app;
        app.GetGlobalsMgr().GetFormsets().SetFormsFolder(W(dir.path() / "Forms"));
        CDossekDoc doc;
        doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        doc.SetDocProperty(DocPropertyId::FormsetFileName, L"Traffic.zkvt");
        std::wstring error;
        ASSERT_TRUE(doc.PreparePendingFile(error)) << Unicode::ToUtf8(error);
        kParentResources context(&doc, nullptr, nullptr, nullptr, nullptr);
        kFormDocument* view = FormDocumentOf(&context);
        kEvidLinkHost& host = EvidLinkHost();

        const std::wstring guid = host.AddAttachment(view, W(dir.Write("note.txt", "seen at the scene")));
        ASSERT_FALSE(guid.empty());
        ASSERT_EQ(host.Attachments(view).size(), 1u);
        // The host lists the very workbook objects of the case's collection, so a change made
        // through one is seen through the other.
        EXPECT_EQ(host.Attachments(view)[0], doc.Attachments().FindByGuid(guid));
        EXPECT_TRUE(host.AddAttachment(view, W(dir.path() / "missing.txt")).empty());
        EXPECT_TRUE(host.MasterAttachments(view).empty());  // no formset installed
        EXPECT_EQ(host.FormsetFileName(view), L"Traffic.zkvt");
        // The folder was set without a closing slash, and the host adds one so that a file name
        // can be appended directly.
        EXPECT_EQ(host.FormsetFolder(), W(dir.path() / "Forms") + L"/");
        // Exported images are stamped with [TempFiles] LifetimeDays.
        EXPECT_EQ(host.ExportTempLifetime(), 172800);
        // The digits are read in pairs: "03" gives 3 days and "04" gives 4 hours, so the result is
        // 259200 + 14400 = 273600 seconds.
        app.GetSettingsMgr().WriteProfileStringW(L"TempFiles", L"LifetimeDays", L"030400");
        // The host reads a cached value, so a changed profile string takes effect only after the
        // cache is loaded again.
        app.GetGlobalsMgr().LoadCachedSettings();
        EXPECT_EQ(host.ExportTempLifetime(), 3 * 86400 + 4 * 3600);
        app.GetSettingsMgr().WriteProfileStringW(L"TempFiles", L"LifetimeDays", L"");
        app.GetGlobalsMgr().LoadCachedSettings();
        EXPECT_FALSE(host.RemoveAttachment(view, L"{not-there}"));
        EXPECT_TRUE(host.RemoveAttachment(view, guid));
        EXPECT_TRUE(host.Attachments(view).empty());
        EXPECT_TRUE(host.Attachments(nullptr).empty());
        doc.PendingDocfileDelete();
    }
    kAppdataPath::SetDataFolderProvider(nullptr);
}

TEST(ShellFormGlobals, EvidenceLinksAttachQuietlyAtTheEnd)
{
    // A form's own attachment shows no message box when the file cannot be taken, and
    // goes after the attachments already there.
    TempDir dir("shell_evid_quiet");
    const std::wstring data = W(dir.path());
    kAppdataPath::SetDataFolderProvider([data] { return data; });
    {
        CDossekApp app;
        int boxes = 0;
        // The presenter stands in for the real message box: it answers at once, so the test cannot
        // block, and counts the calls so that silence can be checked.
        app.SetMessageBoxPresenter([&boxes](const MessageBoxRequest&) {
            ++boxes;
            return IDOK;
        });
        CDossekDoc doc;
        doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        std::wstring error;
        ASSERT_TRUE(doc.PreparePendingFile(error)) << Unicode::ToUtf8(error);
        kParentResources context(&doc, nullptr, nullptr, nullptr, nullptr);
        kFormDocument* view = FormDocumentOf(&context);
        const std::wstring first = EvidLinkHost().AddAttachment(view, W(dir.Write("first.txt", "first")));
        const std::wstring second = EvidLinkHost().AddAttachment(view, W(dir.Write("second.txt", "second")));
        ASSERT_FALSE(first.empty());
        ASSERT_FALSE(second.empty());
        ASSERT_EQ(doc.Attachments().Workbooks().size(), 2u);
        // Property 60 of an attachment's workbook holds the guid that AddAttachment returned, so
        // the two checks fix the order as well as the identity.
        EXPECT_EQ(doc.Attachments().Workbooks()[0]->GetProperty(60), first);
        EXPECT_EQ(doc.Attachments().Workbooks()[1]->GetProperty(60), second);
        EXPECT_TRUE(EvidLinkHost().AddAttachment(view, W(dir.path() / "missing.txt")).empty());
        EXPECT_EQ(boxes, 0);
        // The count is still two, which shows that a refused file leaves no half-made entry
        // behind.
        EXPECT_EQ(doc.Attachments().Workbooks().size(), 2u);
        doc.PendingDocfileDelete();
    }
    kAppdataPath::SetDataFolderProvider(nullptr);
}

// The settings grid offers a property's values from the system table listed for it.
TEST(ShellFormGlobals, GridCellsOfPropertiesWithASystemTableAreCombos)
{
    TempDir dir("shell_form_globals");
    // Each section is a table and each line a code and its text, parted by a tab. The item below
    // uses code 2, which is listed, and code 7, which is not.
    dir.Write("tables.txt", "[ComboBehavior]\n1\tShow always\n2\tShow on entry\n[TxtCase]\n1\tUpper case\n");
    CDossekApp app;
    app.GetGlobalsMgr().GetSystemTables().SetFilePath(W(dir.path() / "tables.txt"));
    kWrkBk workbook, gridBook;
    kDrawing* form = AddForm(workbook, L"Vehicle");
    auto* item = new fiCombo(WorldRect{0, 1000, 4000, 0}, L"Make");
    item->SetProperty(ItemProp::ComboEditShow, L"2");
    item->SetProperty(1105, L"7");
    item->SetProperty(1114, L"Date");
    form->FindLayer(L"Form Entry")->AddShape(item, false);
    // Makes sure the item really accepted the unlisted code; otherwise the later check for an
    // empty text would prove nothing.
    ASSERT_EQ(item->GetProperty(1105), L"7");
    const std::vector<kGridColumn> columns{{kGridCodeType, 21600, L"Type"},
                                           {kGridCodeId, 9360, L"ID"},
                                           {ItemProp::Name, 54000, L"Name"},
                                           {ItemProp::ComboEditShow, 14400, L"Show"},
                                           {1105, 14400, L"Case"},
                                           {1114, 14400, L"Rule"}};
    kDrawing* grid = BuildShapeSettingsGrid(gridBook, CollectFormItems(*form), columns);
    ASSERT_NE(grid, nullptr);
    // Cells are found by column index and row, for example "col-3-row[0]" for the fourth column.
    // The form has one item, so row 0 is the one to look in.
    auto cell = [&](int column) -> formItem* {
        const std::wstring name = L"col-" + std::to_wstring(column) + L"-row[0]";
        for (formItem* c : CollectFormItems(*grid))
            if (c->GetName() == name)
                return c;
        return nullptr;
    };
    const struct {
        int column;
        const wchar_t* table;  // empty: a text field
        // Column 3 turns code 2 into "Show on entry". Column 4 has a table but no entry for 7, so
        // its text is empty. Column 5 has no table and shows the stored "Date" as it is.
        const wchar_t* text;
    } cases[] = {{3, L"^ComboBehavior", L"Show on entry"}, {4, L"^TxtCase", L""}, {5, L"", L"Date"}};
    for (const auto& c : cases) {
        formItem* f = cell(c.column);
        ASSERT_NE(f, nullptr) << c.column;
        auto* combo = dynamic_cast<fiCombo*>(f);
        EXPECT_EQ(combo != nullptr, *c.table != 0) << c.column;
        if (combo) {
            EXPECT_EQ(combo->GetProperty(ItemProp::EditTable), c.table);
            EXPECT_EQ(combo->GetProperty(ItemProp::ComboOutData), L"1");
            EXPECT_EQ(combo->GetProperty(ItemProp::ComboValueText), c.text);  // empty: not in the table
        } else {
            EXPECT_EQ(f->GetText(), c.text);
        }
    }
    // An unlisted code shows no text but stays in the cell. Without it, writing the grid back
    // would replace the item's 7 with nothing.
    EXPECT_EQ(dynamic_cast<fiCombo*>(cell(4))->GetProperty(ItemProp::ComboValueCode), L"7");
    // Unchanged cells write nothing back.
    EXPECT_EQ(WriteBackShapeSettings(*grid, CollectFormItems(*form), nullptr), 0);
}
