// The implicit XML of rows and items: item elements by kind, rows written with their
// child rows and read back with their occurrences re-created, row content files
// (checked with xml.etree) and the row clone that goes through them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <fstream>

#include "drawing/workbook.h"
#include "forms/fi_btn.h"
#include "forms/fi_cbox.h"
#include "forms/fi_dr_view.h"
#include "forms/fi_evid_link.h"
#include "forms/fi_rich_text.h"
#include "forms/form_row_fixture.h"
#include "platform/archive/archive.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "tests/support/temp_dir.h"

using row_test::AddRow;
using row_test::AddText;

namespace {

// One item written into a scratch document and read back into another item.
std::wstring Written(formItem& item, const kParentResources* res, uint32_t options = 0)
{
    XmlCursor xml;
    xml.AddElem(L"Row");
    xml.IntoElem();
    item.StoreImplicitXml(xml, res, options);
    return xml.GetDoc();
}

// Reads the first element inside Row of the document into the item.
void ReadInto(formItem& item, const std::wstring& doc, const kParentResources* res)
{
    XmlCursor xml(doc);
    ASSERT_TRUE(xml.FindElem(L"Row"));
    xml.IntoElem();
    ASSERT_TRUE(xml.FindElem());
    item.LoadImplicitXml(xml, res);
}

fiCBox* AddBox(kDrawing& form, const std::wstring& key, const std::wstring& name, const std::wstring& group,
               const std::wstring& sel, int32_t top)
{
    auto* box = new fiCBox(WorldRect{5000, top - 100, 5400, top - 500}, name);
    box->SetProperty(RowProp::RowKey, key);
    box->SetProperty(ItemProp::Group, group);
    box->SetProperty(CBoxProp::SelValue, sel);
    form.FindLayer(L"Form Entry")->AddShape(box, false);
    box->SaveFormsetValues();
    return box;
}

// The form "Crash": a repeating row Vehicle (key 0) holding a repeating row Person
// (key 0.0) with a text Who and a check box Injured; below it a plain row Notes.
void BuildNestedForm(kDrawing& form)
{
    for (const wchar_t* l : {L"Form Entry", L"Form Lines"})
        if (!form.FindLayer(l))
            form.AddLayer(l);
    AddRow(form, L"0", L"Vehicle", 0, 10, 1000);
    AddRow(form, L"0.0", L"Person", -100, 10, 800);
    AddText(form, L"0.0", L"Who", -100, {}, 400);
    AddBox(form, L"0.0", L"Injured", L"", L"Y", -100);
    AddRow(form, L"1", L"Notes", -1000, 0, 1000);
    AddText(form, L"1", L"Note", -1000);
}

struct NestedWorld : form_test::World {
    kDrawing* form = nullptr;
    NestedWorld()
    {
        globals.masterForms[L"Crash"] = [] {
            auto d = std::make_unique<kDrawing>(L"Crash", DgmScale(2, 2, 48.0, 100));
            BuildNestedForm(*d);
            return d;
        };
        form = AddForm(L"Crash page", L"Crash");
        BuildNestedForm(*form);
        Link();
    }
    kLayer& Entry() { return *form->FindLayer(L"Form Entry"); }
    void Link()
    {
        auto res = Res(form);
        Entry().LinkFormRows(&res);
    }
    fiFormRow* Row(const std::wstring& key) { return dynamic_cast<fiFormRow*>(Entry().FindRowByKey(CRowKey(key))); }
    formItem* Item(const std::wstring& name) { return dynamic_cast<formItem*>(Entry().FindShapeByName(name)); }
    // Two people in the first vehicle: Ann, and Bob who is injured.
    void FillTwoPeople()
    {
        auto res = Res(form);
        ASSERT_TRUE(Row(L"0.0")->Exec_InsertRowAtBottom(res));
        Link();
        Item(L"Vehicle[0]:Person[0]:Who")->SetText(nullptr, {}, L"Ann");
        Item(L"Vehicle[0]:Person[1]:Who")->SetText(nullptr, {}, L"Bob");
        dynamic_cast<fiCBox*>(Item(L"Vehicle[0]:Person[1]:Injured"))->SetChecked(true);
    }
};

} // namespace

TEST(ImplicitXml, TextsKeepLineEndsAndNavigationLabels)
{
    form_test::World w;
    kDrawing* form = w.AddForm(L"F", L"F");
    auto res = w.Res(form);
    auto* a = w.Add<fiText>(form, L"Remarks", L"one\ntwo");
    a->SaveFormsetValues();
    a->ItemFlags |= ItemFlag::ModifiedNavLabel;
    a->SetProperty(ItemProp::FormItemGUID, L"G-1");
    const std::wstring doc = Written(*a, &res, ImplicitXmlOption::kIdentity);
    XmlCursor check(doc);
    ASSERT_TRUE(check.FindElem() && check.FindChildElem(L"Remarks"));
    EXPECT_EQ(check.GetChildAttrib(L"datatype"), L"fiText");
    EXPECT_EQ(check.GetChildAttrib(L"modifiednavlabel"), L"true");
    EXPECT_EQ(check.GetChildAttrib(L"guid"), L"G-1");
    EXPECT_EQ(check.GetChildAttrib(L"aeIgnore"), L"no");

    auto* b = w.Add<fiText>(form, L"Other");
    b->SetProperty(ItemProp::LinkItem, L"Somewhere");
    ReadInto(*b, doc, &res);
    EXPECT_EQ(b->GetText(), L"one\r\ntwo"); // "\n" alone becomes CR LF
    EXPECT_TRUE(b->GetProperty(ItemProp::LinkItem).empty());
    EXPECT_TRUE(b->HasItemFlag(ItemFlag::ReadOnly) && b->HasItemFlag(ItemFlag::ModifiedNavLabel));
    // Texts that already hold CR LF stay as they are; without identity no guid.
    a->SetText(nullptr, {}, L"x\r\ny\nz");
    a->ItemFlags &= ~ItemFlag::ModifiedNavLabel;
    const std::wstring plain = Written(*a, &res);
    EXPECT_EQ(plain.find(L"guid"), std::wstring::npos);
    ReadInto(*b, plain, &res);
    EXPECT_EQ(b->GetText(), L"x\r\ny\nz");
}

TEST(ImplicitXml, CheckBoxGroupsWriteOneValueAndReadBackTheMember)
{
    form_test::World w;
    kDrawing* form = w.AddForm(L"F", L"F");
    auto res = w.Res(form);
    fiCBox* a = AddBox(*form, L"", L"A", L"Sev", L"A", 0);
    fiCBox* b = AddBox(*form, L"", L"B", L"Sev", L"B", 0);
    fiCBox* c = AddBox(*form, L"", L"C", L"Sev", L"C", 0);
    b->SetChecked(true);
    const std::wstring leader = Written(*a, &res);
    XmlCursor check(leader);
    ASSERT_TRUE(check.FindElem() && check.FindChildElem(L"A"));
    check.IntoElem();
    ASSERT_TRUE(check.FindChildElem(L"value"));
    EXPECT_EQ(check.GetChildData(), L"B");
    EXPECT_EQ(Written(*b, &res).find(L"<B"), std::wstring::npos); // only the leader writes
    // Reading C checks the third member; B stays checked.
    XmlCursor doc(leader);
    std::wstring changed = leader;
    changed.replace(changed.find(L">B<"), 3, L">C<");
    ReadInto(*a, changed, &res);
    EXPECT_TRUE(c->IsChecked());
    EXPECT_TRUE(b->IsChecked());
    EXPECT_FALSE(a->IsChecked());

    // A lone grouped box without selection value: "AutoChecked" or "False".
    fiCBox* lone = AddBox(*form, L"", L"Lone", L"Only", L"", 0);
    EXPECT_NE(Written(*lone, &res).find(L"<value>False</value>"), std::wstring::npos);
    lone->SetChecked(true);
    const std::wstring checked = Written(*lone, &res);
    EXPECT_NE(checked.find(L"<value>AutoChecked</value>"), std::wstring::npos);
    lone->SetChecked(false);
    ReadInto(*lone, checked, &res);
    EXPECT_TRUE(lone->IsChecked());
}

// A mobile case writes "1" for a ticked box: a box without group takes it whatever its
// selection value; elsewhere "1" is an ordinary value.
TEST(ImplicitXml, MobileCasesTickBoxesWithOne)
{
    struct Case {
        bool mobile;
        const wchar_t* group;
        const wchar_t* sel;
        const wchar_t* value;
        bool checked;
    } cases[] = {
        {true, L"", L"Yes", L"1", true},  {true, L"", L"", L"1", true},      {false, L"", L"Yes", L"1", false},
        {false, L"", L"1", L"1", true},   {true, L"", L"Yes", L"Yes", true}, {false, L"", L"Yes", L"yes", false},
        {true, L"G", L"Yes", L"1", true}, {false, L"G", L"Yes", L"1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mobile << " group " << c.group << " sel " << c.sel << " value " << c.value);
        form_test::World w;
        w.document.fromMobile = c.mobile;
        kDrawing* form = w.AddForm(L"F", L"F");
        auto res = w.Res(form);
        fiCBox* box = AddBox(*form, L"", L"Box", c.group, c.sel, 0);
        ReadInto(*box, L"<Row><Box datatype=\"fiCBox\"><value>" + std::wstring(c.value) + L"</value></Box></Row>", &res);
        EXPECT_EQ(box->IsChecked(), c.checked);
    }
}

// A combo's text on writing: its table's text for the code, else for the first code
// that contains it, else its own. On reading, a formula may name the table first;
// only an exact code takes the table's code and text.
TEST(ImplicitXml, ComboTextsFromTheirTables)
{
    form_test::World w;
    kDrawing* form = w.AddForm(L"F", L"F");
    auto res = w.Res(form);
    w.globals.Table(L"Colours", {{L"XG", L"Greenish", L""}, {L"G", L"Green", L""}, {L"B", L"Blue", L""}});
    w.globals.Table(L"Sizes", {{L"B", L"Big", L""}, {L"S", L"Small", L""}});
    struct Write {
        const wchar_t* code;
        const wchar_t* text;
        const wchar_t* written;
    } writes[] = {
        {L"G", L"own", L"code=\"G\" text=\"Green\""},
        {L"X", L"own", L"code=\"X\" text=\"Greenish\""},
        {L"Q", L"own", L"code=\"Q\" text=\"own\""},
        {L"", L"own", L"code=\"\" text=\"own\""},
    };
    auto* combo = w.Add<fiCombo>(form, L"Colour");
    combo->SaveFormsetValues();
    combo->SetProperty(ItemProp::EditTable, L"Colours");
    for (const Write& c : writes) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        combo->SetProperty(ItemProp::ComboValueCode, c.code);
        combo->SetProperty(ItemProp::ComboValueText, c.text);
        EXPECT_NE(Written(*combo, &res).find(c.written), std::wstring::npos) << Written(*combo, &res);
    }

    struct Read {
        const wchar_t* formula;
        const wchar_t* code;
        const wchar_t* table;  // EditTable after reading
        const wchar_t* text;   // ComboValueText after reading
    } reads[] = {
        {L"", L"B", L"Colours", L"Blue"},
        {L"  PROP(EditTable)=\"Sizes\"", L"B", L"Sizes", L"Big"},
        {L"prop(EditTable)=\"\"", L"B", L"Colours", L"Blue"},
        {L"prop(Label)=\"Sizes\"", L"B", L"Colours", L"Blue"},
        {L"", L"b", L"Colours", L"read"},
    };
    for (const Read& c : reads) {
        SCOPED_TRACE(testing::Message() << "formula " << c.formula << " code " << c.code);
        auto* target = w.Add<fiCombo>(form, L"Target", L"-");
        target->SetProperty(ItemProp::EditTable, L"Colours");
        target->SetProperty(ItemProp::Formula, c.formula);
        ReadInto(*target, L"<Row><Colour datatype=\"fiCombo\" code=\"" + std::wstring(c.code) + L"\" text=\"read\"/></Row>",
                 &res);
        EXPECT_EQ(target->GetProperty(ItemProp::EditTable), c.table);
        EXPECT_EQ(target->GetCode(), c.code);
        EXPECT_EQ(target->GetValueText(), c.text);
    }
}

TEST(ImplicitXml, KindsThatWriteNothingAndDatatypeMismatches)
{
    form_test::World w;
    kDrawing* form = w.AddForm(L"F", L"F");
    auto res = w.Res(form);
    auto* btn = new fiBtn(WorldRect{0, 100, 100, 0}, L"Btn");
    btn->SetPropertyInt(1301, 2);
    form->FindLayer(L"Form Entry")->AddShape(btn, false);
    EXPECT_EQ(Written(*btn, &res).find(L"Btn"), std::wstring::npos);
    btn->SetPropertyInt(1301, 11);
    btn->SetProperty(1306, L"20240101T101500");
    EXPECT_NE(Written(*btn, &res).find(L"<valueLastSelected>20240101T101500</valueLastSelected>"), std::wstring::npos);

    // An element whose datatype is not the item's class leaves the item alone.
    auto* text = w.Add<fiText>(form, L"Who", L"Ann");
    text->SetProperty(RowProp::RowKey, L"");
    std::vector<kShape*> items{text};
    XmlCursor xml(L"<Row><Who datatype=\"fiCombo\"><value>Bob</value></Who><Who2/></Row>");
    xml.FindElem();
    xml.IntoElem();
    fiFormRow::DossekLoadFromImplicitXml(xml, res, CRowKey(), items);
    EXPECT_EQ(text->GetText(), L"Ann");
    XmlCursor ok(L"<Row><Who datatype=\"fiText\"><value>Bob</value><extra/></Who></Row>");
    ok.FindElem();
    ok.IntoElem();
    fiFormRow::DossekLoadFromImplicitXml(ok, res, CRowKey(), items);
    EXPECT_EQ(text->GetText(), L"Bob");
}

TEST(ImplicitXml, DiagramViewsCarryViewKeysAndTheirDiagram)
{
    form_test::World w;
    kDrawing* form = w.AddForm(L"F", L"F");
    form->SetProperty(RowProp::FormGroupName, L"Crash");
    auto res = w.Res(form);
    auto* diagram = new kDrawing(L"D1", DgmScale(2, 2, 48.0, 100));
    diagram->SetDiagramSvg(L"<svg viewBox=\"0 0 10 10\" data-note=\"a]]>b\"><text>a</text></svg>");
    diagram->SetProperty(1026, L"[1]");
    w.workbook.Scenes().AddTail(diagram);
    auto* view = w.Add<fiDrView>(form, L"Diagram");
    view->SaveFormsetValues();
    view->SetProperty(ItemProp::LinkScene, L"D1");
    EXPECT_EQ(Written(*view, &res).find(L"viewKey"), std::wstring::npos);
    EXPECT_EQ(Written(*view, &res).find(L"diagramSvg"), std::wstring::npos); // diagram option off
    view->SetPropertyInt(DrViewProp::ViewKey, 2);
    view->SetProperty(DrViewProp::ViewZoomTo, L"1");
    const std::wstring doc = Written(*view, &res, ImplicitXmlOption::kDiagrams);
    EXPECT_NE(doc.find(L"viewKey=\"2\""), std::wstring::npos);
    EXPECT_NE(doc.find(L"<![CDATA[<svg"), std::wstring::npos);
    XmlCursor parsed(doc);
    ASSERT_TRUE(parsed.IsWellFormed());

    // Read into a view of another form: the view key and a new linked diagram.
    kDrawing* other = w.AddForm(L"G", L"G");
    other->SetProperty(RowProp::FormGroupName, L"Crash");
    auto otherRes = w.Res(other);
    auto* target = w.Add<fiDrView>(other, L"Diagram");
    ReadInto(*target, doc, &otherRes);
    EXPECT_EQ(target->GetPropertyInt(DrViewProp::ViewKey), 2);
    kDrawing* loaded = w.workbook.FindSceneByName(target->GetProperty(ItemProp::LinkScene));
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded, diagram);
    EXPECT_EQ(loaded->GetDiagramSvg(), diagram->GetDiagramSvg()); // "]]>" survived the CDATA
    EXPECT_EQ(loaded->GetProperty(1026), L"[1]");
    EXPECT_EQ(loaded->GetProperty(1002), L"Diagram");
    EXPECT_EQ(loaded->GetProperty(RowProp::FormGroupName), L"Crash");

    // A legacy diagram comes as an archived drawing in Base64 and keeps its name;
    // damaged streams add nothing.
    kDrawing legacy(L"Legacy sketch", DgmScale(2, 2, 48.0, 100));
    CArchive out;
    out.WriteObject(&legacy);
    const std::vector<uint8_t> bytes = out.TakeStoredBytes();
    std::wstring b64 = XmlCursor::EncodeBase64(bytes.data(), bytes.size());
    b64.insert(b64.size() / 2, L"\r\n");
    const size_t before = w.workbook.Scenes().GetCount();
    ReadInto(*target, L"<Row><Diagram datatype=\"fiDrView\"><drawingStream>AAAA</drawingStream></Diagram></Row>",
             &otherRes);
    EXPECT_EQ(w.workbook.Scenes().GetCount(), before);
    ReadInto(*target, L"<Row><Diagram datatype=\"fiDrView\"><drawingStream>" + b64 + L"</drawingStream></Diagram></Row>",
             &otherRes);
    EXPECT_EQ(w.workbook.Scenes().GetCount(), before + 1);
    EXPECT_EQ(target->GetProperty(ItemProp::LinkScene), L"Legacy sketch");

    // Without a view key the form's key is cleared; "formOnly" writes no element.
    ReadInto(*target, L"<Row><Diagram datatype=\"fiDrView\"/></Row>", &otherRes);
    EXPECT_TRUE(target->GetProperty(DrViewProp::ViewKey).empty());
    struct FormOnly : form_test::FakeGlobals {
        std::wstring GetAttachmentFilterType() override { return L"formOnly"; }
    } formOnly;
    form_test::ScopedGlobals scope(&formOnly);
    EXPECT_EQ(Written(*view, &res, ImplicitXmlOption::kDiagrams).find(L"Diagram"), std::wstring::npos);
}

// The forms a diagram can take in a view's element: as CDATA text or inline markup;
// markup that is not one well-formed element still makes a diagram, without SVG; of
// several, the last is linked; other children are skipped.
TEST(ImplicitXml, DiagramSvgElementsInlineMalformedAndRepeated)
{
    struct Case {
        const char* what;
        const wchar_t* children;
        const wchar_t* svg;    // the linked diagram's SVG text
        const wchar_t* views;  // its property 1026
        const wchar_t* bbox;   // the view's DrawingBBox
    } cases[] = {
        {"text", L"<diagramSvg views=\"[2]\" description=\"d\"><![CDATA[<svg viewBox=\"0 0 10 20\"/>]]></diagramSvg>",
         L"<svg viewBox=\"0 0 10 20\"/>", L"[2]", L"0,0,10,-20"},
        {"inline markup", L"<diagramSvg views=\"[2]\"><svg viewBox=\"5 5 10 10\"><rect/></svg></diagramSvg>",
         L"<svg viewBox=\"5 5 10 10\"><rect/></svg>", L"[2]", L"5,-5,15,-15"},
        {"no views", L"<diagramSvg><![CDATA[<svg viewBox=\"0 0 10 20\"/>]]></diagramSvg>",
         L"<svg viewBox=\"0 0 10 20\"/>", L"", L"0,0,10,-20"},
        {"not markup", L"<diagramSvg views=\"[2]\">&lt;svg</diagramSvg>", L"", L"", L""},
        {"two roots", L"<diagramSvg views=\"[2]\"><![CDATA[<svg/><svg/>]]></diagramSvg>", L"", L"", L""},
        {"the last of two",
         L"<diagramSvg views=\"[1]\"><![CDATA[<svg id=\"1\"/>]]></diagramSvg><other/>"
         L"<diagramSvg views=\"[2]\"><![CDATA[<svg id=\"2\"/>]]></diagramSvg>",
         L"<svg id=\"2\"/>", L"[2]", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form_test::World w;
        kDrawing* form = w.AddForm(L"F", L"F");
        auto res = w.Res(form);
        auto* view = w.Add<fiDrView>(form, L"Diagram");
        view->SetProperty(DrViewProp::DrawingBBox, L"1,1,1,1");
        const size_t before = w.workbook.Scenes().GetCount();
        ReadInto(*view, L"<Row><Diagram datatype=\"fiDrView\">" + std::wstring(c.children) + L"</Diagram></Row>", &res);
        ASSERT_EQ(w.workbook.Scenes().GetCount(), before + 1);
        kDrawing* linked = w.workbook.FindSceneByName(view->GetProperty(ItemProp::LinkScene));
        ASSERT_NE(linked, nullptr);
        EXPECT_EQ(linked->GetDiagramSvg(), c.svg);
        EXPECT_EQ(linked->GetProperty(1026), c.views);
        EXPECT_EQ(view->GetProperty(DrViewProp::DrawingBBox), c.bbox);
        // Without an imageGuid the diagram is named by a new upper-case GUID.
        const std::wstring name = linked->GetName();
        EXPECT_EQ(name.size(), 36u);
        EXPECT_TRUE(std::none_of(name.begin(), name.end(), [](wchar_t ch) { return std::iswlower(ch); })) << name;
        EXPECT_TRUE(linked->DrawingFlags & kDrawing::kGuidNameFlag);
    }

    // An imageGuid names the diagram unless the workbook already has a scene of that name.
    form_test::World w;
    kDrawing* form = w.AddForm(L"F", L"F");
    auto res = w.Res(form);
    auto* view = w.Add<fiDrView>(form, L"Diagram");
    const std::wstring svg = L"<diagramSvg><![CDATA[<svg/>]]></diagramSvg>";
    ReadInto(*view, L"<Row><Diagram datatype=\"fiDrView\"><imageGuid>Site</imageGuid>" + svg + L"</Diagram></Row>", &res);
    EXPECT_EQ(view->GetProperty(ItemProp::LinkScene), L"Site");
    ReadInto(*view, L"<Row><Diagram datatype=\"fiDrView\">" + svg + L"<imageGuid>Site</imageGuid></Diagram></Row>", &res);
    EXPECT_NE(view->GetProperty(ItemProp::LinkScene), L"Site");
    EXPECT_EQ(view->GetProperty(ItemProp::LinkScene).size(), 36u);
    EXPECT_EQ(w.workbook.FindSceneByName(L"Site")->GetProperty(1002), L"Diagram");
}

// A view key read into a view of a diagram-view body row shows that row and its parent
// again; a collapsed parent opens and the shapes below it move down.
TEST(ImplicitXml, ViewKeysShowTheViewBodyRow)
{
    const uint32_t hidden = ItemShapeFlag::HideInFrmEditor | ItemShapeFlag::SuppressPrint;
    for (bool bodyRow : {true, false}) {
        SCOPED_TRACE(bodyRow ? "view body row" : "plain row");
        form_test::World w;
        kDrawing* form = w.AddForm(L"F", L"F");
        form->AddLayer(L"Form Lines");
        auto res = w.Res(form);
        fiFormRow* parent = AddRow(*form, L"0", L"Views", 0, 0, 2000);
        fiFormRow* body = AddRow(*form, L"0.0", L"Body", -100, 0, 1500);
        if (bodyRow)
            body->SetPropertyInt(RowProp::FormRowSpecialUse, 1);
        auto* view = new fiDrView(WorldRect{100, -200, 4000, -1400}, L"Diagram");
        view->SetProperty(RowProp::RowKey, L"0.0");
        form->FindLayer(L"Form Entry")->AddShape(view, false);
        fiText* below = AddText(*form, L"1", L"Below", -2000);
        for (fiFormRow* r : {parent, body})
            r->FlagWord |= hidden;
        parent->SetPropertyInt(RowProp::RowHeightExpanded, 500);
        const int32_t top = below->GetBounds().top;
        ReadInto(*view, L"<Row><Diagram datatype=\"fiDrView\" viewKey=\"3\" viewZoomTo=\"1\"/></Row>", &res);
        EXPECT_EQ(view->GetPropertyInt(DrViewProp::ViewKey), 3);
        EXPECT_EQ(view->GetProperty(DrViewProp::ViewZoomTo), L"1");
        EXPECT_EQ(parent->FlagWord & hidden, bodyRow ? 0u : hidden);
        EXPECT_EQ(body->FlagWord & hidden, bodyRow ? 0u : hidden);
        EXPECT_EQ(below->GetBounds().top, bodyRow ? top - 500 : top);
    }
}

TEST(ImplicitXml, RowFilesKeepOccurrencesOfChildRows)
{
    TempDir dir;
    const std::wstring path = dir.File("vehicle.xml");
    {
        NestedWorld w;
        w.FillTwoPeople();
        auto res = w.Res(w.form);
        ASSERT_TRUE(w.Row(L"0")->SaveRowToXmlFile(path, res));
    }
    // An independent reader sees one Vehicle with two Person elements.
    const std::string script =
        "import sys, xml.etree.ElementTree as E\n"
        "r = E.parse(sys.argv[1]).getroot()\n"
        "print(r.tag, [(p.tag, p.find('Who').find('value').text, p.find('Injured').find('value').text) "
        "for p in r])\n";
    const std::string py = (dir / "check.py").string();
    std::ofstream(py) << script;
    const std::string out = (dir / "out.txt").string();
    ASSERT_EQ(std::system(("/usr/bin/python3 " + py + " " + Unicode::ToUtf8(path) + " > " + out).c_str()), 0);
    std::string line;
    std::getline(std::ifstream(out) >> std::ws, line);
    EXPECT_EQ(line, "Vehicle [('Person', 'Ann', None), ('Person', 'Bob', 'Y')]");

    // A fresh form takes both people back, the second occurrence re-created.
    NestedWorld fresh;
    auto res = fresh.Res(fresh.form);
    const int32_t notesTop = fresh.Row(L"1")->Top();
    ASSERT_TRUE(fresh.Row(L"0")->LoadRowFromXmlFile(path, res));
    EXPECT_EQ(fresh.Item(L"Vehicle[0]:Person[0]:Who")->GetText(), L"Ann");
    EXPECT_EQ(fresh.Item(L"Vehicle[0]:Person[1]:Who")->GetText(), L"Bob");
    EXPECT_TRUE(dynamic_cast<fiCBox*>(fresh.Item(L"Vehicle[0]:Person[1]:Injured"))->IsChecked());
    EXPECT_EQ(fresh.Row(L"0.1")->GetPropertyInt(RowProp::RowCount), 2);
    EXPECT_EQ(fresh.Row(L"1")->Top(), notesTop - 800); // Notes moved down by one person
    // Loading again first removes the extra occurrence, so nothing doubles.
    ASSERT_TRUE(fresh.Row(L"0")->LoadRowFromXmlFile(path, res));
    EXPECT_EQ(fresh.Row(L"0.1")->GetPropertyInt(RowProp::RowCount), 2);
    EXPECT_EQ(fresh.Row(L"0.2"), nullptr);

    // Missing files and forms without master change nothing.
    EXPECT_FALSE(fresh.Row(L"0")->LoadRowFromXmlFile(dir.File("none.xml"), res));
    fresh.globals.masterForms.clear();
    EXPECT_FALSE(fresh.Row(L"0")->LoadRowFromXmlFile(path, res));
}

// The row writer and reader step the batch progress once per child row and per item, so
// that a busy indicator keeps moving through a long form.
TEST(ImplicitXml, RowsAndItemsStepTheBatchProgress)
{
    int steps = 0;
    std::function<void()> previous = SetWorkbookBatchProgress([&] { ++steps; });
    TempDir dir;
    const std::wstring path = dir.File("vehicle.xml");
    NestedWorld w;
    w.FillTwoPeople();
    auto res = w.Res(w.form);
    ASSERT_TRUE(w.Row(L"0")->SaveRowToXmlFile(path, res));
    EXPECT_EQ(steps, 6);  // two people, two items each
    NestedWorld fresh;
    auto freshRes = fresh.Res(fresh.form);
    steps = 0;
    ASSERT_TRUE(fresh.Row(L"0")->LoadRowFromXmlFile(path, freshRes));
    EXPECT_EQ(steps, 6);
    SetWorkbookBatchProgress(std::move(previous));
}

TEST(ImplicitXml, CloneCopiesChildOccurrencesAndEmptiesMarkedItems)
{
    NestedWorld w;
    w.FillTwoPeople();
    auto res = w.Res(w.form);
    // The formset has the copy's Who items start empty.
    w.globals.masterForms[L"Crash"] = [] {
        auto d = std::make_unique<kDrawing>(L"Crash", DgmScale(2, 2, 48.0, 100));
        BuildNestedForm(*d);
        for (kShape* s : d->FindLayer(L"Form Entry")->GetShapes().Shapes())
            if (s->GetProperty(RowProp::FormsetName) == L"Who")
                dynamic_cast<formItem*>(s)->ItemFlags |= ItemFlag::RowCloneEmpty;
        return d;
    };
    fiFormRow* copy = w.Row(L"0")->Exec_CloneRow(res);
    ASSERT_TRUE(copy);
    w.Link();
    EXPECT_EQ(copy->GetProperty(RowProp::RowKey), L"1");
    EXPECT_EQ(w.Row(L"1.1")->GetPropertyInt(RowProp::RowCount), 2);
    EXPECT_EQ(w.Item(L"Vehicle[1]:Person[1]:Who")->GetText(), L"");
    EXPECT_TRUE(dynamic_cast<fiCBox*>(w.Item(L"Vehicle[1]:Person[1]:Injured"))->IsChecked());
    EXPECT_EQ(w.Item(L"Vehicle[0]:Person[1]:Who")->GetText(), L"Bob"); // the source keeps its values
    EXPECT_EQ(copy->StateBits & RowMark::LoadedFromXml, 0u);
    EXPECT_EQ(w.Row(L"2")->GetName(), L"Notes");
}

TEST(ImplicitXml, RichTextsCombosAndEvidenceLinksRoundTrip)
{
    form_test::World w;
    kDrawing* form = w.AddForm(L"F", L"F");
    auto res = w.Res(form);
    // Rich text: the RTF itself when the formset asks for it, else its plain text.
    const std::wstring rtf = L"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello \\b world\\b0\\par}";
    auto* rich = w.Add<fiRichText>(form, L"Story", rtf);
    rich->SaveFormsetValues();
    auto* richCopy = w.Add<fiRichText>(form, L"Copy");
    ReadInto(*richCopy, Written(*rich, &res), &res);
    EXPECT_EQ(richCopy->GetPlainText(), L"Hello world");
    EXPECT_EQ(richCopy->GetPropertyInt(RichProp::PlainLength), 11);
    rich->SetPropertyInt(RichProp::FormatXml, 1);
    ReadInto(*richCopy, Written(*rich, &res), &res);
    EXPECT_EQ(richCopy->GetText(), rtf);

    // Combos: the table's text for the code; "(null)" twice changes nothing.
    w.globals.Table(L"Colours", {{L"R", L"Red", L""}, {L"G", L"Green", L""}});
    auto* combo = w.Add<fiCombo>(form, L"Colour");
    combo->SaveFormsetValues();
    combo->SetProperty(ItemProp::EditTable, L"Colours");
    combo->SetProperty(ItemProp::ComboOutVisual, L"2");
    combo->SetProperty(ItemProp::ComboValueCode, L"G");
    combo->SetProperty(ItemProp::ComboValueText, L"stale");
    const std::wstring doc = Written(*combo, &res);
    EXPECT_NE(doc.find(L"code=\"G\" text=\"Green\""), std::wstring::npos) << doc;
    auto* target = w.Add<fiCombo>(form, L"Target", L"-");
    target->SetProperty(ItemProp::EditTable, L"Colours");
    target->SetProperty(ItemProp::ComboOutVisual, L"2");
    ReadInto(*target, doc, &res);
    EXPECT_EQ(target->GetCode(), L"G");
    EXPECT_EQ(target->GetValueText(), L"Green");
    EXPECT_EQ(target->GetText(), L"Green");
    ReadInto(*target, L"<Row><Colour datatype=\"fiCombo\" code=\"(NULL)\" text=\"(null)\"/></Row>", &res);
    EXPECT_EQ(target->GetCode(), L"G");
    // No code: only a combo that shows its text and is not limited to its list takes it.
    ReadInto(*target, L"<Row><Colour datatype=\"fiCombo\" code=\"\" text=\"Teal\"/></Row>", &res);
    EXPECT_EQ(target->GetValueText(), L"Teal");
    target->ItemFlags |= ItemFlag::LimitToList;
    ReadInto(*target, L"<Row><Colour datatype=\"fiCombo\" code=\"\" text=\"Pink\"/></Row>", &res);
    EXPECT_EQ(target->GetValueText(), L"Teal");

    // Evidence links: the image GUID and the custom tag.
    auto* link = w.Add<fiEvidLink>(form, L"Photo");
    link->SaveFormsetValues();
    link->SetProperty(ItemProp::LinkEvidGuid, L"0F8FAD5B-D9CB-469F-A165-70867728950E");
    link->SetProperty(EvidProp::CustomImageTag, L"front");
    auto* linkCopy = w.Add<fiEvidLink>(form, L"Other");
    ReadInto(*linkCopy, Written(*link, &res), &res);
    EXPECT_EQ(linkCopy->GetProperty(ItemProp::LinkEvidGuid), L"0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(linkCopy->GetProperty(EvidProp::CustomImageTag), L"front");
}
