// Localised copies of a formset: the copy read back through the program's own loader
// takes the localisation file's texts; failures leave no copy and say why.
#include <gtest/gtest.h>

#include "document/doc_storage_test_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "document/formset_localize.h"
#include "document/load_drawing_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fi_text.h"
#include "platform/xml/xml_cursor.h"

namespace {

using doc_test::StorageEnv;

// Answers with a fixed product name and version and leaves everything else to DossekDocHost.
struct LocalizeHost : DossekDocHost {
    std::wstring GetProductName() const override { return L"Vistrel"; }
    std::wstring GetVersionText() const override { return L"8.1.0.0"; }
};

// Gives each test its own folder, storage environment and host. The order of the members matters:
// env is built from dir, so dir has to come first and is destroyed after it.
class FormsetLocalizeTest : public ::testing::Test {
protected:
    TempDir dir{"formset_localize"};
    StorageEnv env{dir};
    LocalizeHost host;

    void SetUp() override { SetDossekDocHost(&host); }
    // The host is a member of the fixture, so the global pointer to it is cleared before the
    // fixture goes away.
    void TearDown() override { SetDossekDocHost(nullptr); }

    // A formset master: description "Traffic incident", the form "Report" labelled
    // "Report" with the text item "Name" labelled "Name" and tool tip "Full name".
    std::wstring WriteFormset(const char* file)
    {
        CDossekDoc master;
        // EXPECT is used here and not ASSERT, because ASSERT returns without a value and cannot be
        // used in a function that returns a string.
        EXPECT_TRUE(master.CreateBareCase());
        master.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
        master.SetDocProperty(DocPropertyId::FormsetFileName, L"Traffic.zkvt");
        master.SetDocProperty(2, L"Traffic incident");
        master.SetDocProperty(7, L"Fill in the report");
        // There is no delete for the form, its layer or its item: each is handed to its container,
        // the item to the layer and the form to the workbook's scene list.
        auto* form = new kDrawing(L"Report", DgmScale());
        form->SetPropertyInt(82, 1);
        form->SetProperty(18, L"Report");
        kLayer* entry = form->AddLayer(L"Form Entry");
        auto* name = new fiText(WorldRect{0, 1000, 4000, 0}, L"Name");
        name->SetProperty(18, L"Name");
        name->SetProperty(1102, L"Full name");
        entry->AddShape(name, false);
        master.GetWorkbook()->Scenes().AddHead(form);
        std::wstring error;
        EXPECT_TRUE(master.StoreToLegacyFile(dir.File(file), error)) << Unicode::ToUtf8(error);
        // The master document ends with this function, so the tests work from the file on disk
        // alone.
        return dir.File(file);
    }
};

// Covers one case of each kind: texts with a translation, an empty LocText for the help text, and
// the tool tip of "Name" left out altogether. The form's "label" and the item's "Label" differ in
// case on purpose of the lookup, which ignores it. The element and attribute names lead from the
// form through its layer to the item.
constexpr const char* kFrench = R"(<?xml version="1.0" encoding="UTF-8"?>
<formset Name="Traffic.zkvt">
  <propertyList>
    <description FsetText="Traffic incident"><LocText>Accident de la route</LocText></description>
    <caseWizardHelpText FsetText="Fill in the report"><LocText></LocText></caseWizardHelpText>
  </propertyList>
  <sceneList>
    <form name="Report">
      <propertyList><label FsetText="Report"><LocText>Rapport</LocText></label></propertyList>
      <layerList><layer name="Form Entry"><itemList><fiText name="Name"><propertyList>
        <Label FsetText="Name"><LocText>Nom</LocText></Label>
      </propertyList></fiText></itemList></layer></layerList>
    </form>
  </sceneList>
</formset>
)";

TEST_F(FormsetLocalizeTest, CopyTakesTheLocalisedTextsAndLeavesTheRest)
{
    const std::wstring formset = WriteFormset("Traffic.zkvt");
    dir.Write("fr-FR.xml", kFrench);
    // The arguments are the source, the output and then the localisation file; the first two are
    // both formset paths and easy to swap.
    const kResult result = FormsetUtil::LocalizeFormset(formset, dir.File("Copy.zkvt"), dir.File("fr-FR.xml"));
    ASSERT_TRUE(result.Succeeded()) << Unicode::ToUtf8(result.GetLogText());

    // The copy is loaded again from disk, so the checks cover what was written and not just what
    // was changed in memory.
    std::unique_ptr<CDossekDoc> copy = LoadDrawingDocFromFile(dir.File("Copy.zkvt"), false);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetDocType(), DocType_FormsetMaster);
    EXPECT_EQ(copy->GetDocProperty(2), L"Accident de la route");
    EXPECT_EQ(copy->GetDocProperty(7), L""); // an empty LocText empties the text
    // The form is still found as "Report": the localisation changes its label, property 18, and
    // not the name that the XML refers to.
    kDrawing* form = copy->GetWorkbook()->FindSceneByName(L"Report");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->GetProperty(18), L"Rapport"); // code names compared without case
    // The layers are unpacked before the search for the item, as LocalizeSceneFromXml does before
    // it visits the shapes.
    form->UnpackLayers();
    kShape* name = form->FindLayer(L"Form Entry")->FindShapeByName(L"Name");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->GetProperty(18), L"Nom");
    EXPECT_EQ(name->GetProperty(1102), L"Full name"); // not in the file: unchanged

    // the formset file itself is not changed
    std::unique_ptr<CDossekDoc> original = LoadDrawingDocFromFile(formset, false);
    // A fresh load of the source file shows that localising worked on the loaded document and
    // wrote to the output path alone.
    ASSERT_TRUE(original);
    EXPECT_EQ(original->GetDocProperty(2), L"Traffic incident");
}

TEST_F(FormsetLocalizeTest, FailuresSayWhyAndWriteNothingWhenTheFormsetDoesNotLoad)
{
    const std::wstring formset = WriteFormset("Traffic.zkvt");
    dir.Write("fr-FR.xml", kFrench);
    dir.Write("damaged.zkvt", "not a formset");
    // The first two cases fail while loading, before an output is attempted. The third loads a
    // good formset and fails in writing, because the output's folder does not exist.
    struct Case {
        std::wstring formset, output;
        bool written;
    } cases[] = {
        {dir.File("missing.zkvt"), dir.File("a.zkvt"), false},
        {dir.File("damaged.zkvt"), dir.File("b.zkvt"), false},
        {formset, dir.File("no/such/folder/c.zkvt"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Unicode::ToUtf8(c.formset + L" -> " + c.output));
        const kResult result = FormsetUtil::LocalizeFormset(c.formset, c.output, dir.File("fr-FR.xml"));
        EXPECT_TRUE(result.Failed());
        EXPECT_FALSE(result.GetMessageText().empty());
        // The path goes through UTF-8 because the file system check takes narrow text here, while
        // the cases hold wide strings.
        EXPECT_EQ(std::filesystem::exists(std::filesystem::path(Unicode::ToUtf8(c.output))), c.written);
    }
    // a localisation file that does not parse still gives the copy, untranslated
    dir.Write("broken.xml", "<formset><sceneList>");
    EXPECT_TRUE(FormsetUtil::LocalizeFormset(formset, dir.File("d.zkvt"), dir.File("broken.xml")).Succeeded());
    std::unique_ptr<CDossekDoc> copy = LoadDrawingDocFromFile(dir.File("d.zkvt"), false);
    ASSERT_TRUE(copy);
    // The description keeps its original text, so the copy is a plain one and not a
    // half-translated or emptied one.
    EXPECT_EQ(copy->GetDocProperty(2), L"Traffic incident");
}

TEST(FormsetLocalizeSuggestion, XmlEndingOrTheFormsetName)
{
    // The rows cover an ending in lower and upper case, a different ending, one cut short to
    // ".xm", and "xml", which is shorter than the four characters compared. The last three fall
    // back to the formset name, which loses ".zkvt" if it has it; "Traffic" has no ending and
    // stays whole.
    struct Case {
        const wchar_t* formset;
        const wchar_t* localization;
        const wchar_t* suggested;
    } cases[] = {
        {L"Traffic.zkvt", L"/forms/Traffic_fr-FR.xml", L"/forms/Traffic_fr-FR"},
        {L"Traffic.zkvt", L"/forms/Traffic_fr-FR.XML", L"/forms/Traffic_fr-FR"},
        {L"Traffic.zkvt", L"/forms/Traffic_fr-FR.txt", L"Traffic"},
        {L"Traffic", L"/forms/x.xm", L"Traffic"},
        {L"Traffic.zkvt", L"xml", L"Traffic"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormsetUtil::LocalizedFormsetSuggestion(c.formset, c.localization), c.suggested) << c.localization;
}

// A scene's own texts: a LocText the text map knows is replaced, an empty one empties the
// property even when the map has an entry for the empty text.
TEST(SceneLocalization, LocTextsThroughTheTextMapAndEmptyTextsStayEmpty)
{
    // Calls LocalizeSceneFromXml directly on a drawing with no document around it. All three
    // properties start with a text, so an emptied or replaced one can be told from one that was
    // never touched.
    kDrawing form(L"Report", DgmScale());
    form.SetPropertyInt(82, 1);
    form.SetProperty(18, L"Report");
    form.SetProperty(75, L"Reports");
    form.SetProperty(1015, L"Report #");
    XmlCursor xml;
    ASSERT_TRUE(xml.SetDoc(L"<formset><sceneList><form name=\"Report\"><propertyList>"
                           L"<Label><LocText>Report</LocText></Label>"
                           L"<FormGroupLabel><LocText></LocText></FormGroupLabel>"
                           L"<FormNavLabel><LocText>Other</LocText></FormNavLabel>"
                           L"</propertyList></form></sceneList></formset>"));
    // The entry for the empty text is the trap: a plain lookup would turn the empty LocText into
    // "Vide".
    const std::map<std::wstring, std::wstring> texts{{L"Report", L"Rapport"}, {L"", L"Vide"}};
    // As a formset master, the scope takes the drawing's own name, "Report", which is the name
    // attribute of the form element in the XML.
    LocalizeSceneFromXml(form, DocType_FormsetMaster, xml, texts);
    EXPECT_EQ(form.GetProperty(18), L"Rapport");
    EXPECT_EQ(form.GetProperty(75), L"");
    // "Other" has no entry in the map, so the LocText itself replaces "Report #".
    EXPECT_EQ(form.GetProperty(1015), L"Other");
}

} // namespace
