// The implicit XML of rows and items: item elements by kind, rows written with their
// child rows and read back with their occurrences re-created, row content files
// (checked with xml.etree) and the row clone that goes through them.
#include <gtest/gtest.h>

#include <cstdlib>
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
