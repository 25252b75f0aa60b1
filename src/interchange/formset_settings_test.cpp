// The formset properties and custom settings editors: the XML the dialog gets, what OK
// takes back, and the failures that keep the dialog from starting.
#include "core/res_string.h"
#include "document/case_test_fixture.h"
#include "document/load_drawing_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fi_text.h"
#include "forms/form_editor.h"
#include "interchange/formset_settings.h"
#include "platform/xml/xml_cursor.h"

namespace fs = std::filesystem;

namespace {

// Holds a formset master with three properties set and a tools file on disk, and collects the
// errors and dialog titles that the command produces.
struct FormsetSettingsTest : doc_test::CaseTest {
    fs::path tools = dir / "System.zkvt";
    CDossekDoc doc;
    std::vector<std::wstring> errors;
    std::vector<std::wstring> titles;

    void SetUp() override
    {
        CaseTest::SetUp();
        // Answers the two failure messages with distinct texts, so a mix-up between the commands
        // is caught, and passes other ids to the base fixture's strings.
        SetResStringLoader([](uint32_t id) {
            return id == 40656 ? std::wstring(L"An error occurred while attempting to adjust formset properties.")
                   : id == 40657
                       ? std::wstring(L"An error occurred while attempting to adjust formset custom settings.")
                       : doc_test::CaseTestString(id);
        });
        // The default tools file is a formset master without any forms, which is enough for the
        // tests whose dialog works on the XML directly.
        CDossekDoc form;
        form.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
        ASSERT_TRUE(form.StoreToFile(W(tools)));
        doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
        doc.SetDocProperty(2, L"Traffic crashes");
        doc.SetDocProperty(3, L"2.1");
        // The custom settings value is itself XML, so it has to be escaped on the way into the
        // element and restored on the way back.
        doc.SetDocProperty(9, L"<settings a=\"1\"/>");
        // Several tests read the modified flag as their result, so the setup's own changes must
        // not leave it set.
        doc.SetModifiedFlag(false);
    }

    // Runs the command with a dialog that applies edit to the XML and answers ok.
    void Run(bool custom, const std::function<void(XmlCursor&)>& edit, bool ok, const fs::path& form)
    {
        // The dialog ignores the tools form and changes the XML as a user's input would. A title
        // is recorded only when the dialog is reached, so an empty titles list means that the
        // command stopped earlier.
        EditFormsetSettings(
            doc, custom, W(form),
            [&](CDossekDoc&, const std::wstring& title, XmlCursor& xml) {
                titles.push_back(title);
                if (edit)
                    edit(xml);
                return ok;
            },
            [&](const std::wstring& text) { errors.push_back(text); });
    }
};

// Starts from the root at each call, so values can be set in any order. A failed ASSERT leaves
// only this helper; the calling test goes on.
void SetSettingsValue(XmlCursor& xml, const wchar_t* element, const wchar_t* value)
{
    xml.ResetPos();
    ASSERT_TRUE(xml.FindElem(L"FORMSET"));
    xml.IntoElem();
    ASSERT_TRUE(xml.FindElem(element));
    xml.SetData(value);
}

TEST_F(FormsetSettingsTest, XmlHoldsEveryPropertyInOrder)
{
    XmlCursor xml;
    BuildFormsetSettingsXml(doc, false, xml);
    std::vector<std::wstring> names;
    xml.ResetPos();
    ASSERT_TRUE(xml.FindElem(L"FORMSET"));
    xml.IntoElem();
    // FindElem without a name steps to the next sibling, so this collects the children in document
    // order.
    while (xml.FindElem())
        names.push_back(xml.GetTagName() + L"=" + xml.GetData());
    // Only properties 2 and 3 are set among these 17; the others must still appear, as empty
    // elements.
    const std::vector<std::wstring> want = {
        L"DESCRIPTION=Traffic crashes", L"VERSION=2.1", L"COMPATMOBILEFORMSETVERS=", L"IMAGEMETADATAFORM=",
        L"IMAGEOUTPUTDEFAULTUP=", L"IMAGEOUTPUTFORM1UP=", L"IMAGEOUTPUTFORM2UP=", L"IMAGEOUTPUTFORM4UP=",
        L"ATTACHMETADATAFORM=", L"IMAGEOUTPUTTHUMBS=", L"XMLROOT=", L"RULESET=", L"CASEWIZ_HELPTEXT=",
        L"DOSSEKNAMEFMT=", L"GROUPNAME=", L"ALLOWEDAPPS=", L"GUID="};
    EXPECT_EQ(names, want);
    XmlCursor custom;
    BuildFormsetSettingsXml(doc, true, custom);
    // The angle brackets must be escaped, while the quotes stay as they are because this is
    // element text, not an attribute.
    EXPECT_EQ(custom.GetDoc().find(L"<CUSTOM_SETTINGS>&lt;settings a=\"1\"/&gt;</CUSTOM_SETTINGS>") !=
                  std::wstring::npos,
              true)
        << Unicode::ToUtf8(custom.GetDoc());
}

TEST_F(FormsetSettingsTest, OkTakesBackChangedValuesOnly)
{
    // OK with untouched XML finds every value equal, so the document stays unmodified.
    Run(false, {}, true, tools);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(titles, std::vector<std::wstring>{L"Formset Properties"});

    Run(false, [](XmlCursor& xml) { SetSettingsValue(xml, L"DESCRIPTION", L""); SetSettingsValue(xml, L"XMLROOT", L"Case"); },
        false, tools);
    EXPECT_FALSE(doc.IsModified()); // cancelled
    EXPECT_EQ(doc.GetDocProperty(2), L"Traffic crashes");

    Run(false, [](XmlCursor& xml) { SetSettingsValue(xml, L"DESCRIPTION", L""); SetSettingsValue(xml, L"XMLROOT", L"Case"); },
        true, tools);
    EXPECT_TRUE(doc.IsModified());
    // The empty DESCRIPTION must remove property 2 from the map; GetDocProperty alone could not
    // tell a removed property from one stored empty.
    EXPECT_EQ(doc.GetDocProperties().count(2), 0u);
    EXPECT_EQ(doc.GetDocProperty(5), L"Case");
    EXPECT_EQ(doc.GetDocProperty(3), L"2.1");

    // Cleared so that the flag checked below can only come from the custom settings run.
    doc.SetModifiedFlag(false);
    Run(true, [](XmlCursor& xml) { SetSettingsValue(xml, L"CUSTOM_SETTINGS", L"<settings b=\"2\"/>"); }, true, tools);
    EXPECT_EQ(doc.GetDocProperty(9), L"<settings b=\"2\"/>");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(titles.back(), L"Formset Custom Settings");
    EXPECT_TRUE(errors.empty());
}

TEST_F(FormsetSettingsTest, FailuresToStartShowTheCommandsMessage)
{
    Run(false, {}, true, dir / "missing.zkvt");
    Run(true, {}, true, dir / "missing.zkvt");
    // An empty dialog function over a tools file that does load, to reach the other half of the
    // same check.
    EditFormsetSettings(doc, false, W(tools), {}, [&](const std::wstring& text) { errors.push_back(text); });
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    Run(true, {}, true, tools);
    // In order: missing file for the properties and for the custom settings, no dialog, and a
    // document that is no formset master. The message follows the command, not the cause.
    EXPECT_EQ(errors, (std::vector<std::wstring>{LoadResString(40656), LoadResString(40657), LoadResString(40656),
                                                 LoadResString(40657)}));
    EXPECT_TRUE(titles.empty());
}

// OK over a tools file without the form, or over a form lacking items, writes no element
// for those properties: they keep their values.
TEST_F(FormsetSettingsTest, OkKeepsPropertiesTheEditorDidNotWrite)
{
    // The editor dialog needs an interface for its questions; these fixed answers keep it from
    // waiting for a user.
    struct NoUi : kFormEditorDialogUi {
        bool ChooseGridColumns(const std::vector<std::wstring>&, std::vector<std::wstring>&) override { return false; }
        bool AskYesNo(const std::wstring&) override { return true; }
    } ui;
    for (const bool custom : {false, true}) {
        SCOPED_TRACE(custom);
        EditFormsetSettings(
            doc, custom, W(tools),  // a formset file without the tools forms
            [&](CDossekDoc& form, const std::wstring& title, XmlCursor& xml) {
                // This runs the real editor class, not a simulated one. With no form of that name
                // GetForm is null, yet OnInitDialog succeeds and OK can still be pressed, so the
                // XML that comes back has no values to apply.
                CModalFormEditorDlg dlg(&form, form.GetWorkbook(), title, xml, ui);
                EXPECT_TRUE(dlg.OnInitDialog());
                EXPECT_EQ(dlg.GetForm(), nullptr);
                return dlg.OnOK();
            },
            [&](const std::wstring& text) { errors.push_back(text); });
        EXPECT_FALSE(doc.IsModified());
        EXPECT_EQ(doc.GetDocProperty(2), L"Traffic crashes");
        EXPECT_EQ(doc.GetDocProperty(3), L"2.1");
        EXPECT_EQ(doc.GetDocProperty(9), L"<settings a=\"1\"/>");
    }
    EXPECT_TRUE(errors.empty());

    // VERSION changes, the empty XMLROOT equals the unset property 5 and so changes nothing, and
    // DESCRIPTION is absent and therefore kept.
    Run(false, [](XmlCursor& xml) { xml.SetDoc(L"<FORMSET><VERSION>2.2</VERSION><XMLROOT/></FORMSET>"); }, true, tools);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetDocProperty(3), L"2.2");
    EXPECT_EQ(doc.GetDocProperty(2), L"Traffic crashes");
}

// The shipped tools form, written and read back: its items show the formset's values
// and what is typed into them comes back through the XML as the formset's properties.
TEST_F(FormsetSettingsTest, ShippedToolsFormCarriesTheValuesBothWays)
{
    const fs::path shipped = dir / "Formtools" / "System.zkvt";
    fs::create_directories(shipped.parent_path());
    std::wstring error;
    ASSERT_TRUE(WriteFormsetToolsForm(W(shipped), error)) << Unicode::ToUtf8(error);
    // One item to follow through the round trip: the value it should show first, the value then
    // typed into it, and the property where that must arrive.
    struct Case {
        bool custom;
        const wchar_t *form, *item, *shown, *typed;
        uint16_t property;
    };
    // The cases share one document and build on each other: the description typed in the first is
    // still checked after the last.
    const Case cases[] = {
        {false, L"Formset Properties", L"DESCRIPTION", L"Traffic crashes", L"Bicycle crashes", 2},
        {false, L"Formset Properties", L"VERSION", L"2.1", L"2.2", 3},
        {true, L"Formset Custom Settings", L"CUSTOM_SETTINGS", L"<settings a=\"1\"/>", L"<settings c=\"3\"/>", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Unicode::ToUtf8(c.item));
        doc.SetModifiedFlag(false);
        Run(c.custom, {}, true, shipped);  // the dialog opens over the shipped form
        ASSERT_TRUE(errors.empty());
        // The command loads its own copy of the tools form and drops it on return, so the test
        // loads another to look at the items.
        std::unique_ptr<CDossekDoc> tools = LoadDrawingDocFromFile(W(shipped), false);
        ASSERT_NE(tools, nullptr);
        kDrawing* form = tools->GetWorkbook()->FindSceneByName(c.form);
        ASSERT_NE(form, nullptr);
        kLayer* entry = form->FindLayer(L"Form Entry");
        ASSERT_NE(entry, nullptr);
        auto* item = dynamic_cast<fiText*>(entry->FindFormItemByName(c.item, false));
        ASSERT_NE(item, nullptr);
        XmlCursor xml;
        BuildFormsetSettingsXml(doc, c.custom, xml);
        const kParentResources resources(tools.get(), tools->GetWorkbook(), form, nullptr, nullptr);
        // With 0 the exchange fills the form's items from the XML; with 1, below, it writes the
        // items' values into the XML.
        ExchangeFormData(*form, xml, 0, resources);
        EXPECT_EQ(item->GetText(), c.shown);
        item->SetText(form, {uint32_t(entry->GetId()), uint32_t(item->GetId())}, c.typed);
        // Starts empty, so whatever it holds afterwards was written by the form's items through
        // their paths.
        XmlCursor back;
        ExchangeFormData(*form, back, 1, resources);
        // True requires at least one stored difference, and the typed value supplies it.
        EXPECT_TRUE(ApplyFormsetSettingsXml(doc, c.custom, back)) << Unicode::ToUtf8(back.GetDoc());
        EXPECT_EQ(doc.GetDocProperty(c.property), c.typed);
        EXPECT_TRUE(doc.IsModified());
    }
    // Values no item shows are kept.
    EXPECT_EQ(doc.GetDocProperty(2), L"Bicycle crashes");
}

} // namespace
