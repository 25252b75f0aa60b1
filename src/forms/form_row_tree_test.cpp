/*
 * Checks how form rows are arranged in a tree and what is derived from it: keys from nesting and
 * position, occurrence numbers, qualified names, XML paths and briefing rows. Some tests place
 * bare rectangles and let the pre-save step work out the keys; others give the keys directly and
 * start from linking. Paths and briefing numbers are read after the occurrences are filled,
 * because empty later occurrences are left out of the count. The last tests cover the path of a
 * row's remembered values and the property check of parent and child rows.
 */
#include <gtest/gtest.h>

#include "core/appdata_path.h"
#include "core/file_util.h"
#include "figures/closed_figures.h"
#include "forms/form_row_fixture.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"

using row_test::AddRow;
using row_test::AddText;

namespace {
// A form with only a "Form Entry" layer and the given rows (key empty until pre-save).
struct TreeForm : form_test::World {
    kDrawing* form = AddForm(L"F", L"F");
    kLayer& Entry() { return *form->FindLayer(L"Form Entry"); }
    // Takes the four corners and passes the height as top - bottom, which is positive because y
    // grows upwards. The row has type 0, so it does not repeat.
    fiFormRow* Rect(const std::wstring& name, int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        return AddRow(*form, L"", name, top, 0, top - bottom, left, right);
    }
    void PreSave()
    {
        std::vector<kShape*> rows, items;
        Entry().GetFormRowsAndItems(rows, items);
        // The root stands for the whole form. It is not in the layer and must enclose all rows of
        // a test; its own key is empty, so its children begin at 0 and not at a longer key.
        fiFormRow root(WorldRect{-100000, 100000, 100000, -100000}, L"");
        root.Exec_FormsetPreSave(Entry(), rows, &document);
    }
};
} // namespace

// The rows are created out of order on purpose, c before a and b, so that the keys can only come
// from the positions: top to bottom, and left to right among rows at one top.
TEST(FormRowTree, PreSaveKeysFollowNestingAndReadingOrder)
{
    TreeForm t;
    fiFormRow* c = t.Rect(L"c", 2000, 0, 2900, -1000);
    fiFormRow* a = t.Rect(L"a", 0, 0, 900, -1000);
    fiFormRow* b = t.Rect(L"b", 1000, 0, 1900, -1000);
    fiFormRow* below = t.Rect(L"below", 0, -2000, 2900, -3000);
    fiFormRow* inB = t.Rect(L"inB", 1100, -100, 1800, -900);
    // This rectangle fits inside both b and inB. It gets its key from the smaller one, giving 1,
    // then 1.0, then 1.0.0.
    fiFormRow* inInB = t.Rect(L"inInB", 1200, -200, 1700, -800);
    fiFormRow* twin1 = t.Rect(L"twin1", 100, -2100, 500, -2900);
    fiFormRow* twin2 = t.Rect(L"twin2", 100, -2100, 500, -2900);
    t.PreSave();
    EXPECT_EQ(a->GetProperty(508), L"0");
    EXPECT_EQ(b->GetProperty(508), L"1");
    EXPECT_EQ(c->GetProperty(508), L"2");
    EXPECT_EQ(below->GetProperty(508), L"3");
    EXPECT_EQ(inB->GetProperty(508), L"1.0");
    EXPECT_EQ(inInB->GetProperty(508), L"1.0.0"); // the smallest container wins
    // Equal rectangles are both children of the next larger one, in list order.
    EXPECT_EQ(twin1->GetProperty(508), L"3.0");
    EXPECT_EQ(twin2->GetProperty(508), L"3.1");
    // Each row lies in front of its parent.
    std::vector<kShape*> order(t.Entry().GetShapes().Shapes().begin(), t.Entry().GetShapes().Shapes().end());
    auto pos = [&](kShape* s) { return std::find(order.begin(), order.end(), s) - order.begin(); };
    EXPECT_LT(pos(b), pos(inB));
    EXPECT_LT(pos(inB), pos(inInB));
    EXPECT_EQ(a->GetName(), L"a");
}

TEST(FormRowTree, PreSaveNestsOnTheRowsBoundsPensIncluded)
{
    // A thin row whose centre lies one unit below its container's rectangle is still
    // inside the container's bounds, which take in half its pen and one unit.
    TreeForm t;
    fiFormRow* outer = t.Rect(L"outer", 0, 0, 900, -1000);
    // The centre is at (-1000 - 1002) / 2 = -1001, while outer's rectangle ends at -1000. A test
    // on the bare rectangles would make thin a row of its own.
    fiFormRow* thin = t.Rect(L"thin", 100, -1000, 800, -1002);
    // Side by side at one top, a heavier pen on the right does not put it first.
    fiFormRow* left = t.Rect(L"left", 0, -2000, 400, -3000);
    fiFormRow* right = t.Rect(L"right", 500, -2000, 900, -3000);
    // Half of the pen, 30 units, sticks out above -2000, so the bounds of this row start higher
    // than those of left. Sorting on the exact top of the bounds would swap the two.
    right->GetStyle().SetLineWeight(60);
    t.PreSave();
    EXPECT_EQ(outer->GetProperty(508), L"0");
    EXPECT_EQ(thin->GetProperty(508), L"0.0");
    EXPECT_EQ(left->GetProperty(508), L"1");
    EXPECT_EQ(right->GetProperty(508), L"2");
}

// The mark is a document property, so each half uses its own world. Without a row of special use 1
// the pre-save must not add any property.
TEST(FormRowTree, PreSaveMarksFormsetsWithViewBodyRows)
{
    TreeForm plain;
    plain.Rect(L"a", 0, 0, 900, -1000);
    plain.PreSave();
    EXPECT_TRUE(plain.document.docProperties.empty());

    TreeForm views;
    views.Rect(L"a", 0, 0, 900, -1000);
    views.Rect(L"body", 0, -2000, 900, -3000)->SetPropertyInt(RowProp::FormRowSpecialUse, 1);
    views.PreSave();
    EXPECT_EQ(views.document.docProperties[kDocPropLassoViewsSupported], L"1");
}

TEST(FormRowTree, ClipHorizontallyCutsOnlyTheSides)
{
    fiFormRow r(WorldRect{-50, 100, 500, 0}, L"R");
    r.ClipHorizontally(WorldRect{0, 0, 0, 0}); // nothing without a size
    EXPECT_EQ(r.RowRect(), (WorldRect{-50, 100, 500, 0}));
    // Only the left and right of the clip rectangle count: -50 to 500 becomes 0 to 400, while 100
    // and 0 stay although the clip spans just 50 to 40.
    r.ClipHorizontally(WorldRect{0, 50, 400, 40});
    EXPECT_EQ(r.RowRect(), (WorldRect{0, 100, 400, 0}));

    // A row converted to another figure keeps it, bounds and all.
    fiFormRow oval(WorldRect{-50, 100, 500, 0}, L"O");
    // The ellipse fills the row's rectangle exactly: 225 - 275 = -50 and 225 + 275 = 500. Clipping
    // would have to change its shape, so it is left alone.
    oval.SetFigure(new cfEllip(SPoint{225, 50}, 550, 100, 0.0));
    const WorldRect before = oval.RowRect();
    oval.ClipHorizontally(WorldRect{0, 50, 400, 40});
    EXPECT_NE(dynamic_cast<const cfEllip*>(oval.GetFigure()), nullptr);
    EXPECT_EQ(oval.RowRect(), before);
}

TEST(FormRowTree, QualifyNamesAndPaths)
{
    fiFormRow parent(WorldRect{}, L"Incident");
    fiFormRow row(WorldRect{}, L"x");
    // The name is built from the formset name and not from the current one. With none set, the row
    // becomes unnamed and its earlier name x is dropped.
    row.QualifyName(parent, L"");
    EXPECT_EQ(row.GetName(), L"Incident:unnamed");
    row.SetProperty(RowProp::FormsetName, L"Vehicle");
    row.SetPropertyInt(RowProp::FormRowType, 10);
    // A colon already at the end of the parent's name is not doubled. The occurrence 2 is appended
    // because type 10 is a repeating row.
    parent.SetProperty(ItemProp::Name, L"Incident:");
    row.QualifyName(parent, L"2");
    EXPECT_EQ(row.GetName(), L"Incident:Vehicle[2]");

    // A formset path with a leading slash ignores the parent. Otherwise it is joined to the
    // parent's path with one slash, and an empty parent path clears the old value. With no formset
    // path, a plain row takes over the parent's path while a repeating row keeps what it had.
    struct Case {
        int type;
        const wchar_t *formset, *parentPath, *before, *after;
    } cases[] = {
        {0, L"/Case/Veh", L"Case", L"", L"/Case/Veh"},
        {0, L"Veh", L"Case/", L"", L"Case/Veh"},
        {0, L"Veh", L"", L"old", L""},
        {0, L"", L"Case", L"", L"Case"},
        {10, L"", L"Case", L"keep", L"keep"},
        {10, L"Veh", L"Case", L"", L"Case/Veh[1]"},
    };
    for (const auto& c : cases) {
        fiFormRow r(WorldRect{}, L"r");
        fiFormRow p(WorldRect{}, L"p");
        r.SetPropertyInt(RowProp::FormRowType, c.type);
        r.SetProperty(RowProp::FormsetXmlPath, c.formset);
        r.SetProperty(ItemProp::XmlPath, c.before);
        p.SetProperty(ItemProp::XmlPath, c.parentPath);
        // Every case passes occurrence 1, but only the repeating row with a path shows it, as
        // Case/Veh[1].
        r.QualifyXmlPath(p, L"1");
        EXPECT_EQ(r.GetProperty(ItemProp::XmlPath), c.after) << c.formset << " under " << c.parentPath;
    }
}

// Two repeating rows follow each other directly. The numbering must start again at 0 where the
// second begins, and each count covers its own run: 2 and 2, not 4.
TEST(FormRowTree, RenumberRunsOfRepeatingChildren)
{
    TreeForm t;
    fiFormRow* a0 = AddRow(*t.form, L"0", L"A", 0, 10);
    fiFormRow* a1 = AddRow(*t.form, L"1", L"A", -1000, 10);
    fiFormRow* b0 = AddRow(*t.form, L"2", L"B", -2000, 10);
    fiFormRow* b1 = AddRow(*t.form, L"3", L"B", -3000, 10);
    // The occurrences of one row share the key of the formset row they came from: 0 for the A rows
    // and 1 for the B rows.
    for (fiFormRow* r : {a0, a1})
        r->SetProperty(RowProp::FormsetRowKey, L"0");
    for (fiFormRow* r : {b0, b1})
        r->SetProperty(RowProp::FormsetRowKey, L"1");
    auto res = t.Res(t.form);
    t.Entry().LinkFormRows(&res);
    EXPECT_EQ(a0->GetPropertyInt(RowProp::RowIndex), 0);
    EXPECT_EQ(a1->GetPropertyInt(RowProp::RowIndex), 1);
    EXPECT_EQ(b0->GetPropertyInt(RowProp::RowIndex), 0);
    EXPECT_EQ(b1->GetPropertyInt(RowProp::RowIndex), 1);
    for (fiFormRow* r : {a0, a1, b0, b1})
        EXPECT_EQ(r->GetPropertyInt(RowProp::RowCount), 2);
    EXPECT_EQ(b1->GetName(), L"B[1]");
}

// A form's place among the workbook's forms of the same formset name, counted from the
// last form of another name, indexes its path.
TEST(FormRowTree, FormPathIndexCountsTheFormsOfItsNameDirectlyBefore)
{
    // All the forms go into one workbook, as the index depends on the forms before. Other ends the
    // first run of Page, so the next Page is 0 again, and page counts as another name because of
    // its case. Slashes at the end of a form path are dropped before the index, and an empty form
    // path gives the items none.
    form_test::World w;
    const struct {
        const wchar_t* formset;
        const wchar_t* path; // the form's XmlPath
        const wchar_t* item; // the path an item of its row gets
    } cases[] = {
        {L"Page", L"Report/Page/", L"Report/Page[0]/Row/Make"},
        {L"Page", L"Report/Page/", L"Report/Page[1]/Row/Make"},
        {L"Other", L"Report/Other", L"Report/Other[0]/Row/Make"},
        {L"Page", L"Report/Page//", L"Report/Page[0]/Row/Make"},
        {L"page", L"Report/Page", L"Report/Page[0]/Row/Make"},
        {L"Page", L"", L""},
    };
    std::vector<fiText*> items;
    for (const auto& c : cases) {
        kDrawing* form = w.AddForm(L"F", c.formset);
        form->SetProperty(ItemProp::XmlPath, c.path);
        AddRow(*form, L"0", L"Row", 0, 0);
        items.push_back(AddText(*form, L"0", L"Make", 0, L"Volvo"));
    }
    const std::vector<kDrawing*> forms = w.workbook.GetForms();
    // Forms, items and cases are matched by position below, so their numbers have to agree first.
    ASSERT_EQ(forms.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        auto res = w.Res(forms[i]);
        kLayer& entry = *forms[i]->FindLayer(L"Form Entry");
        entry.LinkFormRows(&res);
        entry.AssignRowXmlPaths(res);
        EXPECT_EQ(items[i]->GetProperty(ItemProp::XmlPath), cases[i].item) << i;
    }
}

TEST(FormRowTree, EmptyLaterOccurrencesLeaveNoTrace)
{
    TreeForm t;
    t.form->SetProperty(ItemProp::XmlPath, L"Case/");
    fiFormRow* parent = AddRow(*t.form, L"0", L"Vehicles", 0, 0, 4000);
    parent->SetProperty(RowProp::FormsetXmlPath, L"Vehicles");
    std::vector<fiText*> items;
    // The middle occurrence gets an empty Make and so counts as empty. All three name 0.0 as their
    // formset row, which makes them occurrences of one row.
    for (int i = 0; i < 3; ++i) {
        const std::wstring key = L"0." + std::to_wstring(i);
        fiFormRow* occ = AddRow(*t.form, key, L"Vehicle", -1000 * i, 10);
        occ->SetProperty(RowProp::FormsetRowKey, L"0.0");
        fiText* make = AddText(*t.form, key, L"Make", -1000 * i, i == 1 ? L"" : L"Volvo");
        make->SetProperty(RowProp::FormsetBriefing, L"5");
        items.push_back(make);
    }
    // RowGuidInXml on the first occurrence.
    dynamic_cast<fiFormRow*>(t.Entry().FindRowByKey(CRowKey(L"0.0")))->RowFlags |= RowFlag::RowGuidInXml;
    auto res = t.Res(t.form);
    t.Entry().LinkFormRows(&res);
    t.Entry().AssignRowXmlPaths(res);
    EXPECT_EQ(items[0]->GetProperty(ItemProp::XmlPath), L"Case[0]/Vehicles/Vehicle[0]/Make");
    EXPECT_EQ(items[1]->GetProperty(ItemProp::XmlPath), L"");
    // The third occurrence has key 0.2 but index 1 in the path, since the empty one before it
    // takes no number.
    EXPECT_EQ(items[2]->GetProperty(ItemProp::XmlPath), L"Case[0]/Vehicles/Vehicle[1]/Make");
    EXPECT_EQ(t.Entry().FindRowByKey(CRowKey(L"0.0"))->GetProperty(ItemProp::XmlPath),
              L"Case[0]/Vehicles/Vehicle[0]/RowGuid");
    EXPECT_EQ(t.Entry().FindRowByKey(CRowKey(L"0.2"))->GetProperty(ItemProp::XmlPath), L"");

    std::vector<kShape*> rows, all;
    t.Entry().GetFormRowsAndItems(rows, all);
    fiFormRow root(WorldRect{}, L"");
    // Briefing rows are counted by the same rule: the filled occurrences get 0 and 1, and the
    // empty one gets no output setting.
    root.NumberBriefingItems(rows, all, -1, -1);
    EXPECT_EQ(items[0]->GetProperty(ItemProp::BriefingRow), L"0");
    EXPECT_EQ(items[0]->GetProperty(ItemProp::BriefingOutput), L"5");
    EXPECT_EQ(items[1]->GetProperty(ItemProp::BriefingOutput), L"");
    EXPECT_EQ(items[2]->GetProperty(ItemProp::BriefingRow), L"1");

    // A parent whose own items hold text but whose child rows are empty is empty.
    AddText(*t.form, L"0", L"Owner", 0, L"Someone");
    for (int i : {0, 2})
        items[size_t(i)]->ClearValue();
    // The lists are gathered again because the earlier ones do not contain the Owner item just
    // added.
    t.Entry().GetFormRowsAndItems(rows, all);
    EXPECT_TRUE(parent->Qry_RowIsEmpty(rows, all));
}

TEST(FormRowTree, BriefingTakesItsSettingsFromTheFormsetValuesOfTheOccurrences)
{
    TreeForm t;
    AddRow(*t.form, L"0", L"Vehicles", 0, 0, 4000);
    std::vector<fiText*> makes;
    for (int i = 0; i < 3; ++i) {
        const std::wstring key = L"0." + std::to_wstring(i);
        AddRow(*t.form, key, L"Vehicle", -1000 * i, 10)->SetProperty(RowProp::FormsetRowKey, L"0.0");
        fiText* make = AddText(*t.form, key, L"Make", -1000 * i, i == 1 ? L"" : L"Volvo");
        make->SetProperty(RowProp::FormsetBriefing, L"5");
        makes.push_back(make);
    }
    // The item's own setting gives way to its formset value, here 0: no briefing.
    fiText* note = AddText(*t.form, L"0", L"Note", 0, L"Seen");
    note->SetProperty(RowProp::FormsetBriefing, L"0");
    note->SetProperty(ItemProp::BriefingOutput, L"5");

    XmlCursor list;
    // The cursor is moved inside the Briefing element, so that the items added by the broadcast
    // become its children.
    list.SetDoc(L"<Briefing/>");
    list.FindElem();
    list.IntoElem();
    kBroadcastResources record(nullptr, &list);
    t.workbook.Ntfy_Broadcast(std::wstring(BroadcastCode::BriefingItemsGet), L"", record);

    // Filled occurrences are numbered 0 and 1; the empty one between them has none.
    const std::pair<std::wstring, std::wstring> want[] = {{L"5", L"0"}, {L"", L""}, {L"5", L"1"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(makes[i]->GetProperty(ItemProp::BriefingOutput), want[i].first) << i;
        EXPECT_EQ(makes[i]->GetProperty(ItemProp::BriefingRow), want[i].second) << i;
    }
    EXPECT_EQ(note->GetProperty(ItemProp::BriefingOutput), L"");
    std::vector<std::wstring> rows;
    // The cursor has to go back to the start of the children before they can be searched.
    list.ResetMainPos();
    while (list.FindElem(L"Item"))
        rows.push_back(list.GetAttrib(L"Row"));
    // The exported rows count from 1 while the BriefingRow property counts from 0, hence 1 and 2
    // here for 0 and 1 above. The note adds no item.
    EXPECT_EQ(rows, (std::vector<std::wstring>{L"1", L"2"}));
}

TEST(FormRowTree, RememberPathStaysInTheDataFolders)
{
    form_test::World w;
    // The default file name takes its first part from this path without folder and extension, then
    // adds the form's formset name and the row's: Accident_Crash_Vehicles.xml.
    w.globals.masterProperties[1] = L"C:\\Formsets\\Accident.zkvt";
    kDrawing* form = w.AddForm(L"Crash page", L"Crash");
    fiFormRow row(WorldRect{}, L"r");
    row.SetProperty(RowProp::FormsetName, L"Vehicles");
    auto res = w.Res(form);
    const std::wstring user = FileUtil::GetAppDataProductFolder();
    // An empty result means that nothing is remembered. That is the outcome for a path with .. in
    // it, for one outside the product's data folder, and for a name of which no character is left.
    // The template's own text is put in lower case, so Rows becomes rows and XML becomes xml,
    // while the inserted tag name keeps its capitals.
    struct Case {
        const wchar_t* templ;
        std::wstring expected;
    } cases[] = {
        {L"", FileUtil::JoinPath(user, L"Accident_Crash_Vehicles.xml")},
        {L"&FldrUserData\\Rows\\&Tagname.XML", FileUtil::JoinPath(user + L"/rows", L"Vehicles.xml")},
        {L"&FldrUserData\\..\\&Tagname.xml", L""},
        {L"C:\\Windows\\&Tagname.xml", L""},
        {L"/etc/&Tagname.xml", L""},
        {L"&FldrUserData\\<>.xml", FileUtil::JoinPath(user, L".xml")},
        {L"&FldrUserData\\??", L""},
    };
    for (const auto& c : cases) {
        row.SetProperty(RowProp::RowRememberPath, c.templ);
        EXPECT_EQ(row.GetRememberFilePath(res), c.expected) << c.templ;
    }
}

// The form's property check on rows: a parent with an affinity, a child name given twice
// (occurrences after the first of a repeating row excepted) and a row hidden in the editor.
TEST(FormRowTree, PropertyCheckOfParentAndChildRows)
{
    TreeForm t;
    fiFormRow* parent = AddRow(*t.form, L"0", L"Incident", 0, 0, 5000);
    parent->SetPropertyInt(RowProp::FormRowAffinity, 20);
    parent->FlagWord |= ItemShapeFlag::HideInFrmEditor;
    // Names are compared without regard to case. Row 0.1 has index 1 and is excepted as a later
    // occurrence, but 0.2 does not repeat and is reported. OTHER is reported too: it repeats, yet
    // its index is 0, so it starts a row of its own.
    const struct {
        const wchar_t* key;
        const wchar_t* formsetName;
        int32_t type;
        int32_t index;
    } children[] = {
        {L"0.0", L"Veh[1]", 10, 0}, {L"0.1", L"Veh", 10, 1}, {L"0.2", L"veh", 0, 0},
        {L"0.3", L"Other", 10, 0},  {L"0.4", L"OTHER", 10, 0}, {L"0.5", L"Note", 0, 0},
    };
    for (const auto& c : children) {
        fiFormRow* r = AddRow(*t.form, c.key, c.formsetName, 0, c.type, 500);
        r->SetProperty(RowProp::FormsetName, c.formsetName);
        // The index is set by hand and the form is not linked afterwards, so the check sees
        // exactly the values of the table.
        r->SetPropertyInt(RowProp::RowIndex, c.index);
    }
    parent->SetProperty(ItemProp::Name, L"Incident");
    XmlCursor issues;
    issues.SetDoc(L"<root/>");
    issues.FindElem();
    issues.IntoElem();
    kBroadcastResources record;
    record.document = &t.document;
    record.workbook = &t.workbook;
    record.issues = &issues;
    t.form->Ntfy_Broadcast(L"FORM_VALIDATE_PROPERTIES", L"", record);
    std::vector<std::wstring> seen;
    issues.ResetMainPos();
    // The broadcast may report other matters as well, so only indications beginning with the word
    // Row are kept; rfind with position 0 tests just the start of the text.
    while (issues.FindElem(L"ItemIssue"))
        if (issues.GetAttrib(L"Indication").rfind(L"Row ", 0) == 0)
            seen.push_back(issues.GetAttrib(L"Severity") + L"|" + issues.GetAttrib(L"Value") + L"|" +
                           issues.GetAttrib(L"Indication"));
    // The order is part of the check: the parent's affinity first, then the repeated names in the
    // order of the children, and the warning about hiding last.
    const std::vector<std::wstring> expected = {
        L"Error|Incident|Row \"Incident\" has an affinity value other than <b>None</b> but has children rows. "
        L"Parent rows must use the <b>None</b> affinity setting",
        L"Error|veh|Row name \"veh\" is used for more than one child row.",
        L"Error|OTHER|Row name \"OTHER\" is used for more than one child row.",
        L"Warning|Incident|Row \"Incident\" is hidden in the form editor. Is this intended?",
    };
    EXPECT_EQ(seen, expected);
}
