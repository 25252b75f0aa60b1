// New cases: the workbook built from the wizard's items, the print setup a new case
// takes, and the bare, default-formset and diagram-only cases; opening a file by what
// it holds (SVG diagrams wrapped into new cases, archives, saved cases).
#include "core/settings_mgr.h"
#include "document/case_test_fixture.h"
#include "drawing/layer.h"
#include "forms/fi_text.h"
#include "forms/form_services.h"

using namespace doc_test;

namespace fs = std::filesystem;

namespace {

// Describes one form for MakeFormset. The defaults make a form that is neither required nor shown
// in the manager, so a test names only what it depends on.
struct FormSpec {
    const wchar_t* name;
    const wchar_t* group;
    int sceneType;
    int occursMin = 0;
    int occursDefault = 0;
    bool inManager = false;
};

class NewCaseTest : public CaseTest {
protected:
    CSettingsMgr settings;

    void SetUp() override
    {
        CaseTest::SetUp();
        // The settings object is a member of the fixture, so it outlives the documents a test
        // creates and each test starts with empty settings.
        host.settings = &settings;
    }

    // A formset file of the forms in the formsets folder.
    fs::path MakeFormset(const std::string& file, const std::vector<FormSpec>& forms,
                         const std::wstring& printSetup = L"")
    {
        const fs::path path = host.formsets / file;
        CDossekDoc doc;
        // The file is stored as a formset master that names itself, as an installed formset would
        // be.
        doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
        doc.SetDocProperty(DocPropertyId::FormsetFileName, W(path.filename()));
        if (!printSetup.empty())
            doc.SetDocProperty(27, printSetup);
        // The properties set here are the ones the form group list is built from. The scene list
        // takes over the raw pointer.
        for (const FormSpec& f : forms) {
            auto* scene = new kDrawing(f.name, DgmScale());
            scene->SetPropertyInt(82, f.sceneType);
            scene->SetProperty(77, f.group);
            scene->SetPropertyInt(1012, f.occursMin);
            scene->SetPropertyInt(1021, f.occursDefault);
            if (f.inManager)
                scene->DrawingFlags |= 0x2;
            doc.GetWorkbook()->Scenes().AddTail(scene);
        }
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(doc.StoreToFile(W(path)));
        return path;
    }
    fs::path MakeTraffic()
    {
        // Three groups for three outcomes: Persons is required through Driver's minimum of 1,
        // Vehicles is merely shown in the manager, and Diagram Page holds a diagram of scene type
        // 3 next to a form.
        return MakeFormset("Traffic.zkvt",
                           {{L"Driver", L"Persons", 1, 1},
                            {L"Witness", L"Persons", 1},
                            {L"Vehicle", L"Vehicles", 1, 0, 0, true},
                            {L"Crash Diagram", L"Diagram Page", 3},
                            {L"Diagram Info", L"Diagram Page", 1}},
                           L"HP|2|5|7||||");
    }
    static std::vector<std::wstring> Names(const kWrkBk& w)
    {
        std::vector<std::wstring> names;
        for (kDrawing* d : w.GetScenes())
            names.push_back(d->GetName());
        return names;
    }
};

TEST_F(NewCaseTest, WorkbookFromItemsTakesGroupsAndPutsADrawingInTheLastDiagram)
{
    const fs::path traffic = MakeTraffic();
    const fs::path sketch = dir / "sketch.vqs";
    {
        // The extension is not zkvt, so the builder treats this file as a drawing to be placed and
        // not as a formset to be appended.
        CDossekDoc doc;
        auto* scene = new kDrawing(L"My Sketch", DgmScale());
        scene->SetPropertyInt(82, SceneType_SingleDrawing);
        scene->AddLayer(L"Sketch Layer");
        doc.GetWorkbook()->Scenes().AddTail(scene);
        ASSERT_TRUE(doc.StoreToFile(W(sketch)));
    }
    CaseWizardResult request;
    request.rotation = 90;
    // In order: a named group, the same file with no group, a group in another spelling, a file
    // that does not exist, a path without a folder, and the drawing. The drawing comes last
    // because it needs a diagram already in the workbook.
    request.items = {W(traffic) + L"|Persons", W(traffic), W(traffic) + L"|diagram page",
                     W(dir / "missing.zkvt"), L"no-folder.zkvt", W(sketch)};
    std::wstring formset, printSetup;
    std::unique_ptr<kWrkBk> w(CDossekDoc::BuildWorkbookFromRequest(request, formset, printSetup));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(formset, L"Traffic.zkvt");
    EXPECT_EQ(printSetup, L"HP|2|5|7||||");
    const std::vector<std::wstring> names = Names(*w);
    // Two scenes from each of the first three items. The two unusable items add nothing, and the
    // drawing replaces a scene instead of adding one.
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(names[0], L"Driver");
    EXPECT_EQ(names[1], L"Witness");
    EXPECT_EQ(names[4], L"Crash Diagram");
    EXPECT_EQ(names[5], L"Diagram Info");
    // One id for each item that was appended. The second item repeats the Persons group but still
    // gets an id of its own.
    const wchar_t* groupIds[] = {L"1", L"1", L"2", L"2", L"3", L"3"};
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(w->GetSceneAt(int(k))->GetProperty(78), groupIds[k]) << k;
        // Both Diagram Page scenes were given an order priority. Scene 4 lost it when the drawing
        // was copied over it, since only name and group are put back, so scene 5 alone still has
        // one.
        EXPECT_EQ(w->GetSceneAt(int(k))->GetProperty(1014).empty(), k != 5) << k;  // 4 took the drawing's
    }
    EXPECT_EQ(w->GetSceneAt(2)->GetProperty(77), L"Persons");  // the group of the first form naming one
    // the drawing went into the diagram, which kept its group
    kDrawing* diagram = w->GetSceneAt(4);
    EXPECT_NE(diagram->FindLayer(L"Sketch Layer"), nullptr);
    EXPECT_EQ(diagram->GetProperty(78), L"3");
    // The spelling comes from the item, not from the formset file, which has "Diagram Page".
    EXPECT_EQ(diagram->GetProperty(77), L"diagram page");
    EXPECT_EQ(diagram->GetSceneType(), 9);  // prepared as the drawing it was
    EXPECT_EQ(host.streetRecalcs, 1);
    // Three loads of the formset and one of the drawing. An item that does not load never reaches
    // the sync.
    EXPECT_EQ(host.formsetSyncs, 4);

    // nothing that loads gives no workbook
    CaseWizardResult empty;
    EXPECT_EQ(CDossekDoc::BuildWorkbookFromRequest(empty, formset, printSetup), nullptr);
    // The first item fails to load. The second loads, but no scene belongs to the group, so all
    // are removed and the item is skipped.
    empty.items = {W(dir / "missing.zkvt"), W(traffic) + L"|No Such Group"};
    EXPECT_EQ(CDossekDoc::BuildWorkbookFromRequest(empty, formset, printSetup), nullptr);
}

TEST_F(NewCaseTest, PrintSetupTakesOrientationAndPaperFromTheFormset)
{
    struct Case {
        const char* name;
        std::wstring current, user, formsetName, formset, expected;
    };
    // In these texts the first field is the printer, the second the orientation and the third the
    // paper size. The later fields show which setup the result was based on.
    const Case cases[] = {
        {"first use: the application's printer, the formset's paper", L"HP|1|1|7||||", L"", L"Traffic.zkvt",
         L"Canon|2|5|3|a|b|c|d", L"HP|2|5|7||||"},
        {"the user's setup for the formset wins over the application's", L"HP|1|1|7||||", L"Canon|1|9|7|x|||",
         L"Traffic.zkvt", L"Epson|2|5|7||||", L"Canon|2|5|7|x|||"},
        {"no formset setup: portrait letter", L"HP|2|9|7||||", L"", L"Traffic.zkvt", L"", L"HP|1|1|7||||"},
        {"nothing valid but the formset: no printer, no property", L"", L"", L"Traffic.zkvt", L"Epson|2|5|7||||",
         L""},
        {"a broken formset text counts as none", L"HP|2|9|7||||", L"", L"Traffic.zkvt", L"Epson|2", L"HP|1|1|7||||"},
        {"no formset name: the application's setup", L"HP|2|9|7||||", L"Canon|1|9|7||||", L"", L"Epson|2|5|7||||",
         L"HP|2|9|7||||"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.currentPrintSetup = c.current;
        // Written for each case, even when empty, so that the user's text of the case before does
        // not carry over.
        settings.WriteProfileStringW(L"PrintSetup", L"traffic", c.user);
        CDossekDoc doc;
        // A new document for each case, so property 27 can only come from this call.
        doc.ApplyFormsetPrintSetup(c.formsetName, c.formset);
        EXPECT_EQ(doc.GetDocProperty(27), c.expected);
    }
}

TEST_F(NewCaseTest, DefaultFormsetFillsTheCaseWithTheGroupsItNeeds)
{
    MakeTraffic();
    MakeFormset("Other.zkvt", {{L"Narrative", L"Narrative", 1, 1}});
    host.installedFormsets = {L"Other.zkvt", L"Traffic.zkvt"};
    // With the wizard hidden, OnNewDocument fills the case from the default formset and does not
    // leave it bare.
    settings.WriteProfileInt(L"FormsetCustomSettings", L"HideCaseWizard", 1);
    settings.WriteProfileStringW(L"FormsetCustomSettings", L"DefaultFormsetName", L"Traffic.zkvt");
    host.currentPrintSetup = L"HP|1|1|7||||";

    CDossekDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    // Persons is the one group with a minimum of at least 1. Witness comes along because groups
    // are taken whole, while Vehicles is left out although the manager shows it.
    EXPECT_EQ(Names(*doc.GetWorkbook()), (std::vector<std::wstring>{L"Driver", L"Witness"}));
    EXPECT_EQ(doc.GetDocType(), DocType_Case);
    EXPECT_EQ(doc.GetDocProperty(1), L"Traffic.zkvt");
    // There is no user setup for this formset, so the application's HP printer is kept and
    // orientation 2 and paper 5 come from the formset.
    EXPECT_EQ(doc.GetDocProperty(27), L"HP|2|5|7||||");
    EXPECT_EQ(host.customSettings, 1);
    // Save/Compound is not set and defaults to 1, so the new case gets a pending file and one
    // creation entry in its history.
    EXPECT_NE(doc.GetPendingDocfile(), nullptr);
    EXPECT_EQ(doc.EditHistory().size(), 1u);
    EXPECT_TRUE(doc.HistoryEdited);
    // A new case counts as unmodified and has neither a path nor a storage until it is saved.
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(doc.GetPathName().empty());
    EXPECT_EQ(doc.GetRootStorage(), nullptr);

    // the case saves and reopens with its forms
    const fs::path path = dir / "new.vqs";
    ASSERT_TRUE(doc.OnSaveDocument(W(path))) << Unicode::ToUtf8(doc.ErrorText());
    // Closed before the reopening, because an open document holds its file exclusively.
    doc.OnCloseDocument();
    CDossekDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(W(path))) << Unicode::ToUtf8(reopened.ErrorText());
    EXPECT_EQ(Names(*reopened.GetWorkbook()), (std::vector<std::wstring>{L"Driver", L"Witness"}));
    // The creation entry is saved with the case, and reopening does not add another.
    EXPECT_EQ(reopened.EditHistory().size(), 1u);
}

// The case document as the form items see it, as the shell gives it.
struct NewCaseFormDocument : kFormDocument {
    // Held by reference, so the document has to outlive its view.
    CDossekDoc& doc;
    explicit NewCaseFormDocument(CDossekDoc& d) : doc(d) {}
    int32_t GetDocType() override { return doc.GetDocType(); }
    kWrkBk* GetMainWorkbook() override { return doc.GetWorkbook(); }
};
struct NewCaseDocumentSource : kFormDocumentSource {
    std::map<kDocumentServices*, std::unique_ptr<NewCaseFormDocument>> views;
    kFormDocument* FormDocumentFor(kDocumentServices& document) override
    {
        // A document of another class gets no view, which the caller sees as null.
        auto* doc = dynamic_cast<CDossekDoc*>(&document);
        if (!doc)
            return nullptr;
        // One view for each document, made on first request. The map owns it, so the pointer
        // returned stays good for as long as the source lives.
        auto& view = views[&document];
        if (!view)
            view = std::make_unique<NewCaseFormDocument>(*doc);
        return view.get();
    }
};

TEST_F(NewCaseTest, NewCaseFormsHaveTheirFormulasReady)
{
    NewCaseDocumentSource source;
    // The source is set for the whole process, so the one before it is kept and put back later.
    kFormDocumentSource* const previous = SetFormDocumentSource(&source);
    const fs::path path = host.formsets / "Totals.zkvt";
    {
        CDossekDoc master;
        master.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
        master.SetDocProperty(DocPropertyId::FormsetFileName, L"Totals.zkvt");
        auto* form = new kDrawing(L"Totals", DgmScale());
        form->SetPropertyInt(82, SceneType_Form);
        form->SetProperty(77, L"Totals");
        // A minimum of 1 makes the group required, so the default choice of groups takes it into
        // the case.
        form->SetPropertyInt(1012, 1);
        form->AddLayer(L"Form Entry");
        auto* sum = new fiText(WorldRect{100, -100, 4000, -900}, L"Sum");
        // The formula refers to the other field by name, so compiling it needs the form and the
        // document view supplied by the source above.
        sum->SetProperty(ItemProp::Formula, L"=Note");
        form->FindLayer(L"Form Entry")->AddShape(new fiText(WorldRect{100, -1000, 4000, -1800}, L"Note"), false);
        form->FindLayer(L"Form Entry")->AddShape(sum, false);
        master.GetWorkbook()->Scenes().AddTail(form);
        ASSERT_TRUE(master.StoreToFile(W(path)));
    }
    host.installedFormsets = {L"Totals.zkvt"};
    CDossekDoc doc;
    const bool made = doc.InitDossekDocWithFormset(L"Totals.zkvt");
    // Put back before the assertions below. A fatal one leaves the test at once, and the local
    // source would then be gone while still registered.
    SetFormDocumentSource(previous);
    ASSERT_TRUE(made);
    kDrawing* form = doc.GetWorkbook()->GetSceneAt(0);
    ASSERT_NE(form, nullptr);
    auto* sum = dynamic_cast<formItem*>(form->FindLayer(L"Form Entry")->FindShapeByName(L"Sum"));
    ASSERT_NE(sum, nullptr);
    EXPECT_NE(sum->GetFormula(), nullptr);  // compiled when the case was made
}

TEST_F(NewCaseTest, GroupsShownInTheManagerWhenNoneIsRequired)
{
    // Neither group has a minimum or a default count, so the choice falls to those shown in the
    // manager, here Photos alone.
    MakeFormset("Loose.zkvt", {{L"Notes", L"Notes", 1}, {L"Photos", L"Photos", 1, 0, 0, true}});
    host.installedFormsets = {L"Loose.zkvt"};
    CDossekDoc doc;
    // an unknown name falls back to the last installed formset
    ASSERT_TRUE(doc.InitDossekDocWithFormset(L"Unknown.zkvt"));
    EXPECT_EQ(Names(*doc.GetWorkbook()), std::vector<std::wstring>{L"Photos"});
    EXPECT_EQ(doc.GetDocProperty(1), L"Loose.zkvt");

    // With nothing installed there is no candidate to fall back to. The request has no items, and
    // the call fails even though the file is still in the folder.
    host.installedFormsets.clear();
    CDossekDoc none;
    EXPECT_FALSE(none.InitDossekDocWithFormset(L"Loose.zkvt"));
}

TEST_F(NewCaseTest, DiagramOnlyCaseAndBareCase)
{
    MakeFormset("Basic Diagram.zkvt", {{L"Scene", L"Scene", 1, 1}});
    MakeFormset("Workbook.zkvt", {{L"Diagram", L"Diagram Page", 3}});
    host.installedFormsets = {L"Basic Diagram.zkvt"};
    // Sends the basic diagram case to a different file, which shows whether the name or the
    // setting decided.
    settings.WriteProfileStringW(L"WorkbookFormsets", L"workbook", L"Workbook.zkvt");
    // names match exactly: another spelling takes the formset's own groups
    CDossekDoc fallback;
    // The lower-case name matches nothing exactly, so the last installed formset is taken as an
    // ordinary one, with its required group Scene, and the setting is not consulted.
    ASSERT_TRUE(fallback.InitDossekDocWithFormset(L"basic diagram.zkvt"));
    EXPECT_EQ(Names(*fallback.GetWorkbook()), std::vector<std::wstring>{L"Scene"});
    CDossekDoc diagramOnly;
    ASSERT_TRUE(diagramOnly.InitDossekDocWithFormset(L"Basic Diagram.zkvt"));
    EXPECT_EQ(Names(*diagramOnly.GetWorkbook()), std::vector<std::wstring>{L"Diagram"});
    // The property names the file the scenes came from, not the formset that was asked for.
    EXPECT_EQ(diagramOnly.GetDocProperty(1), L"Workbook.zkvt");

    // With the wizard no longer hidden, OnNewDocument makes the bare case: one new diagram with
    // its Streets layer and no formset.
    settings.WriteProfileInt(L"FormsetCustomSettings", L"HideCaseWizard", 0);
    CDossekDoc bare;
    ASSERT_TRUE(bare.OnNewDocument());
    ASSERT_EQ(bare.GetWorkbook()->GetSceneCount(), 1u);
    EXPECT_NE(bare.GetWorkbook()->GetSceneAt(0)->FindLayer(L"Streets"), nullptr);
    EXPECT_NE(bare.GetPendingDocfile(), nullptr);
    EXPECT_EQ(bare.EditHistory().size(), 1u);

    // With this setting at 0 the case is still made, but without a pending file and without a
    // history entry.
    settings.WriteProfileInt(L"Save", L"Compound", 0);
    CDossekDoc plain;
    ASSERT_TRUE(plain.OnNewDocument());
    EXPECT_EQ(plain.GetPendingDocfile(), nullptr);
    EXPECT_TRUE(plain.EditHistory().empty());
}

TEST_F(NewCaseTest, FormsetPropertiesAndCustomTextsComeFromTheFormsetFiles)
{
    const TempDir& d = dir;
    // The file has no caseWizardHelpText, so property 7 shows that a missing text leaves the old
    // value.
    d.Write("Traffic.xml", "<formset><propertyList>"
                           "<description><LocText>Traffic crash</LocText></description>"
                           "<dossekNameFormat><LocText>=CaseName()</LocText></dossekNameFormat>"
                           "</propertyList></formset>");
    // The second CustText sits inside a group element, to check that the texts are found at any
    // depth.
    d.Write("fr.xml", "<loc guid=\"ABC\"><CustText LocText=\"Driver\">Conducteur</CustText>"
                      "<group><CustText LocText=\"Vehicle\">V\xc3\xa9hicule</CustText></group></loc>");
    auto doc = NewCase();
    auto* w = new kWrkBk();
    w->Scenes().AddTail(new kDrawing(L"Photo", DgmScale()));
    // An attached workbook, because the formset has to reach the scenes of attachments as well as
    // those of the case.
    doc->Attachments().InsertAt(w, 0);
    doc->SetDocProperty(7, L"old help");
    doc->LoadFormsetProperties(W(dir / "Traffic.xml"), W(dir / "fr.xml"));
    EXPECT_EQ(doc->GetDocProperty(2), L"Traffic crash");
    EXPECT_EQ(doc->GetDocProperty(8), L"=CaseName()");
    EXPECT_EQ(doc->GetDocProperty(7), L"old help");  // not in the file
    EXPECT_EQ(doc->GetDocProperty(30), L"ABC");
    EXPECT_EQ(doc->GetDocProperty(31), L"Traffic.xml");
    EXPECT_TRUE(doc->IsModified());
    // The scenes of the case come first, then those of the attachment.
    EXPECT_EQ(host.formsetAppliedTo, (std::vector<std::wstring>{L"Page 1", L"Photo"}));
    EXPECT_EQ(host.appliedTexts,
              (std::map<std::wstring, std::wstring>{{L"Driver", L"Conducteur"}, {L"Vehicle", L"V\u00e9hicule"}}));

    // a formset file that does not load changes nothing
    CDossekDoc untouched;
    // The localisation file exists, but the formset file is checked first, so not even the guid is
    // taken from it.
    untouched.LoadFormsetProperties(W(dir / "missing.xml"), W(dir / "fr.xml"));
    EXPECT_TRUE(untouched.GetDocProperties().empty());
    EXPECT_FALSE(untouched.IsModified());
}

// ---- opening by file kind ---------------------------------------------------------

constexpr const char* kDiagramSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" diagramVersion=\"3\">%s"
    "<g><g data-dojo-attach-point=\"viewport\"><rect width=\"4\"/></g></g></svg>";

std::string SvgFile(bool isTemplate, bool isDiagram = true)
{
    std::string text = kDiagramSvg;
    // The two characters of the placeholder are replaced by the template metadata or by nothing.
    text.replace(text.find("%s"), 2, isTemplate ? "<metadata><template sname=\"T\"/></metadata>" : "");
    // The attribute with its leading space is 19 characters long. Cutting it out leaves an SVG
    // without the mark of a diagram.
    if (!isDiagram)
        text.replace(text.find(" diagramVersion=\"3\""), 19, "");
    return text;
}

TEST_F(NewCaseTest, SvgDiagramsOpenAsNewCasesOrTemplatesOfTheWorkbookFormset)
{
    // the default workbook formset
    MakeFormset("Basic Diagram.zkvt", {{L"Diagram", L"Diagram Page", 3}});
    host.installedFormsets = {L"Traffic.zkvt", L"Basic Diagram.zkvt"};
    // Each row gives the file's content, the setting for opening templates as cases, and the
    // document type expected. isDiagram comes last with a default, so only the row without the
    // mark has to state it.
    struct Case {
        bool isTemplate;
        int openAsCase;
        int kind;
        bool isDiagram = true;
    } cases[] = {{false, 0, DocType_Case},
                 {true, 0, DocType_TemplateEdit},
                 {true, 1, DocType_Case},
                 // a template the editor page wrote: metadata, no diagram marks
                 {true, 0, DocType_TemplateEdit, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.isTemplate << " " << c.openAsCase << " " << c.isDiagram);
        settings.WriteProfileInt(L"PrivTemplates", L"OpenTemplatesAsDossek", c.openAsCase);
        // Each row writes the same file again. The extension is in capitals, so the file kind must
        // be recognised whatever its case.
        dir.Write("drawing.SVG", SvgFile(c.isTemplate, c.isDiagram));
        CDossekDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(W(dir / "drawing.SVG")));
        EXPECT_EQ(doc.GetDocType(), c.kind);
        EXPECT_EQ(doc.GetDocProperty(37), L"");
        // The scene is the formset's diagram under its own name, and the drawing is found in its
        // SVG text.
        EXPECT_EQ(Names(*doc.GetWorkbook()), std::vector<std::wstring>{L"Diagram"});
        const std::wstring svg = doc.GetWorkbook()->GetDiagramAt(0)->GetDiagramSvg();
        EXPECT_NE(svg.find(L"viewport"), std::wstring::npos);
        // The template metadata has to survive in the SVG, also when the template is opened as a
        // case.
        EXPECT_EQ(svg.find(L"sname") != std::wstring::npos, c.isTemplate);
        EXPECT_FALSE(doc.IsModified());
    }

    // an SVG that is not one of our diagrams is read as an archive and refused
    host.messages.clear();
    // Neither the metadata nor the diagram mark is present, so nothing identifies this file as a
    // diagram.
    dir.Write("plain.svg", SvgFile(false, false));
    CDossekDoc plain;
    EXPECT_FALSE(plain.OnOpenDocument(W(dir / "plain.svg")));
    // After the refusal GetWorkbook still gives a workbook, but one without scenes.
    EXPECT_EQ(plain.GetWorkbook()->GetSceneCount(), 0u);

    // a diagram-only workbook formset of another name takes the drawing too
    MakeFormset("Sketch.zkvt", {{L"Sketch", L"", 3}});
    // The form has an empty group name, so this formset has no form groups and the drawing must
    // find its diagram without one.
    host.installedFormsets = {L"Traffic.zkvt", L"Sketch.zkvt"};
    settings.WriteProfileStringW(L"WorkbookFormsets", L"workbook", L"Sketch.zkvt");
    CDossekDoc sketch;
    // Uses the file left by the last row above, a template without the diagram mark.
    ASSERT_TRUE(sketch.OnOpenDocument(W(dir / "drawing.SVG")));
    EXPECT_EQ(Names(*sketch.GetWorkbook()), std::vector<std::wstring>{L"Sketch"});
    EXPECT_EQ(sketch.GetDocProperty(DocPropertyId::FormsetFileName), L"Sketch.zkvt");
    EXPECT_NE(sketch.GetWorkbook()->GetDiagramAt(0)->GetDiagramSvg().find(L"viewport"), std::wstring::npos);
    // Setting and list go back to the basic formset, so that the last part tests that file and not
    // Sketch.zkvt.
    settings.WriteProfileStringW(L"WorkbookFormsets", L"workbook", L"Basic Diagram.zkvt");
    host.installedFormsets = {L"Traffic.zkvt", L"Basic Diagram.zkvt"};

    // a workbook formset without a diagram has nowhere to put the drawing
    MakeFormset("Basic Diagram.zkvt", {{L"Info", L"Info", 1, 1}});
    // The formset now holds a single form and no diagram. The open has to fail and leave no
    // half-built case behind.
    CDossekDoc none;
    EXPECT_FALSE(none.OnOpenDocument(W(dir / "drawing.SVG")));
    EXPECT_EQ(none.GetWorkbook()->GetSceneCount(), 0u);
}

// A legacy diagram (layers of shapes) of the given scene kind.
kDrawing* LegacyDiagram(const wchar_t* name, int sceneType, bool withLayer = true)
{
    auto* d = new kDrawing(name, DgmScale());
    d->SetPropertyInt(82, sceneType);
    // A diagram made without a layer has no shapes to convert, which the conversion test uses as
    // the case to skip.
    if (withLayer)
        d->AddLayer(L"Streets");
    return d;
}

TEST_F(NewCaseTest, LegacyDiagramsOfSavedCasesAreConvertedToSvg)
{
    // Stands in for the converter: 0 means success and another value failure. An empty block is
    // refused, so a diagram without data would show up as a failed conversion.
    host.convert = [](const std::vector<uint8_t>& block, std::wstring& text) {
        if (block.empty())
            return 1;
        text = L"<svg><metadata><template/></metadata><g/></svg>";
        return 0;
    };
    auto doc = NewCase();
    kWrkBk& w = *doc->GetWorkbook();
    w.Scenes().AddTail(LegacyDiagram(L"Crash", SceneType_Incident));
    w.Scenes().AddTail(LegacyDiagram(L"Circuit", SceneType_Circuit));
    w.Scenes().AddTail(LegacyDiagram(L"Empty", SceneType_Vehicle, false));
    const fs::path path = dir / "legacy.vqs";
    ASSERT_TRUE(doc->OnSaveDocument(W(path))) << Unicode::ToUtf8(doc->ErrorText());
    // Destroyed before the reopening, since the open document would keep the file locked.
    doc.reset();

    CDossekDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(W(path))) << Unicode::ToUtf8(reopened.ErrorText());
    EXPECT_EQ(host.formsetSyncs, 1);
    EXPECT_EQ(host.conversions, std::vector<bool>{false});  // the circuit and the empty diagram are skipped
    kWrkBk& r = *reopened.GetWorkbook();
    EXPECT_EQ(r.FindSceneByName(L"Crash")->GetDiagramSvg(), L"<svg><metadata><template/></metadata><g/></svg>");
    // The SVG takes the place of the layers in the converted diagram. The circuit is passed over
    // and keeps its layer.
    EXPECT_TRUE(r.FindSceneByName(L"Crash")->GetLayers().empty());
    EXPECT_TRUE(r.FindSceneByName(L"Circuit")->GetDiagramSvg().empty());
    EXPECT_EQ(r.FindSceneByName(L"Circuit")->GetLayers().size(), 1u);
    // The conversion happens while the file is opened and is not counted as an edit.
    EXPECT_FALSE(reopened.IsModified());

    // converted once: a second pass finds nothing; the metadata goes into the template element
    CDossekDoc::ConvertLegacyToSVGDrawings(r, L"<template sname=\"x\"/>");
    EXPECT_EQ(host.conversions.size(), 1u);
    kWrkBk fresh;
    fresh.Scenes().AddTail(LegacyDiagram(L"A", SceneType_Person));
    fresh.Scenes().AddTail(LegacyDiagram(L"B", SceneType_Vehicle));
    // The conversion removes the layers, so an active layer id would be left naming one that no
    // longer exists. B starts with a valid id to check that it is reset.
    fresh.FindSceneByName(L"B")->SetActiveLayer(L"Streets", nullptr);
    ASSERT_NE(fresh.FindSceneByName(L"B")->GetActiveLayerId(), 0u);
    // a stored active layer id that names none of the drawing's layers
    kDrawing* stale = LegacyDiagram(L"C", SceneType_Incident);
    stale->AddLayer(L"Roads");
    stale->SetActiveLayer(L"Roads", nullptr);
    // The layer is taken out of the list but its id stays stored in the drawing. Removal hands the
    // layer over, so it is deleted here.
    delete stale->Layers().RemoveById(int32_t(stale->GetActiveLayerId()));
    ASSERT_NE(stale->GetActiveLayerId(), 0u);
    fresh.Scenes().AddTail(stale);
    int calls = 0;
    // The first call, for A, returns 2 and fails although it has filled in a text. The later calls
    // return 0.
    host.convert = [&calls](const std::vector<uint8_t>&, std::wstring& text) {
        text = L"<svg><metadata><template/></metadata></svg>";
        return ++calls == 1 ? 2 : 0;  // the first fails, the next still converts
    };
    CDossekDoc::ConvertLegacyToSVGDrawings(fresh, L"<template sname=\"x\"/>");
    // A failed conversion leaves the diagram as it was, with its layer and without SVG, even
    // though the converter returned text.
    EXPECT_TRUE(fresh.FindSceneByName(L"A")->GetDiagramSvg().empty());
    EXPECT_EQ(fresh.FindSceneByName(L"A")->GetLayers().size(), 1u);
    EXPECT_EQ(fresh.FindSceneByName(L"B")->GetActiveLayerId(), 0u);  // no layer stays active
    EXPECT_EQ(stale->GetActiveLayerId(), 0u);
    EXPECT_TRUE(stale->GetLayers().empty());
    const std::wstring svg = fresh.FindSceneByName(L"B")->GetDiagramSvg();
    // The position of the metadata passed in is compared with the opening and closing tags around
    // it, so the checks hold only if it was put inside the template element.
    const size_t inner = svg.find(L"<template sname=\"x\"/>");
    ASSERT_NE(inner, std::wstring::npos) << Unicode::ToUtf8(svg);
    EXPECT_LT(svg.find(L"<template>"), inner);
    EXPECT_GT(svg.find(L"</template></metadata>"), inner);
}

TEST_F(NewCaseTest, LegacyTemplatesOfDiagramsOpenForEditing)
{
    host.convert = [](const std::vector<uint8_t>&, std::wstring& text) {
        text = L"<svg><metadata><template/></metadata></svg>";
        return 0;
    };
    // Each row gives the stored type, whether a form is present and the setting, then the type,
    // modified flag and pending file expected after opening.
    struct Case {
        int kind;
        bool forms;
        int openAsCase;
        int kindAfter;
        bool modified;
        bool pending;
    } cases[] = {
        {DocType_Template, false, 0, DocType_TemplateEdit, true, true},
        {DocType_Template, false, 1, DocType_Template, false, true},
        {DocType_Template, true, 0, DocType_Template, false, true},  // forms: not converted
        {DocType_SingleDrawing, false, 0, DocType_SingleDrawing, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.forms << " " << c.openAsCase);
        settings.WriteProfileInt(L"PrivTemplates", L"OpenTemplatesAsDossek", c.openAsCase);
        // Cleared for each row, because the count at the end of the loop is about this file alone.
        host.conversions.clear();
        const fs::path path = dir / "legacy.zkvt";
        {
            CDossekDoc doc;
            doc.SetDocPropertyInt(DocPropertyId::DocType, c.kind);
            // The form is added before the diagram, so the file holds both and counts as more than
            // a template of diagrams.
            if (c.forms) {
                auto* form = new kDrawing(L"Form", DgmScale());
                form->SetPropertyInt(82, SceneType_Form);
                doc.GetWorkbook()->Scenes().AddTail(form);
            }
            doc.GetWorkbook()->Scenes().AddTail(LegacyDiagram(L"Scene", SceneType_Incident));
            ASSERT_TRUE(doc.StoreToFile(W(path)));
        }
        CDossekDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(W(path))) << Unicode::ToUtf8(doc.ErrorText());
        EXPECT_EQ(doc.GetDocType(), c.kindAfter);
        EXPECT_EQ(doc.IsModified(), c.modified);
        EXPECT_EQ(doc.GetPendingDocfile() != nullptr, c.pending);
        // The second row still converts its diagram although it keeps its type. The form and the
        // single drawing are what prevent the conversion.
        EXPECT_EQ(host.conversions.size(), c.forms || c.kind == DocType_SingleDrawing ? 0u : 1u);
    }
}

// Id 0 is never stored; an empty text removes the id; a kind that cannot be determined is
// not cached.
TEST(DocProperties, IdZeroIsIgnoredAndAnEmptyTextRemoves)
{
    CDossekDoc doc;
    doc.SetDocProperty(0, L"x");
    doc.SetDocPropertyInt(0, 5);
    EXPECT_TRUE(doc.GetDocProperties().empty());
    doc.SetDocProperty(3, L"2.1");
    // Setting an empty text removes the entry. Reading the id still gives an empty text, so the
    // test also looks at the property map itself.
    doc.SetDocProperty(3, L"");
    EXPECT_EQ(doc.GetDocProperty(3), L"");
    EXPECT_TRUE(doc.GetDocProperties().empty());
    // A type that is not a number cannot be used, and the workbook has no scenes to derive one
    // from. The stored text must stay as it was and not be replaced by the unknown type.
    doc.SetDocProperty(DocPropertyId::DocType, L"abc");
    EXPECT_EQ(doc.GetDocType(), DocType_Unknown);  // an empty workbook: the rule gives 0
    EXPECT_EQ(doc.GetDocProperty(DocPropertyId::DocType), L"abc");
}

TEST(TemplateMetadata, LegacyDescriptionsBecomeTemplateElements)
{
    CDossekDoc doc;
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Template);
    // Label becomes sname, and Group and Description become sgroup and sdescription. Each keyword
    // is followed by a semicolon, the last one too, and the ampersand is still escaped in the
    // result.
    doc.SetTemplateMetadata(L"<Template><Group>Roads</Group><Description>Two lanes</Description>"
                            L"<Label>Crossing</Label><KeywordList><Keyword>road</Keyword>"
                            L"<Keyword>x &amp; y</Keyword></KeywordList></Template>");
    EXPECT_EQ(doc.GetSourceName(), L"<template sgroup=\"Roads\" sname=\"Crossing\" sdescription=\"Two lanes\" "
                                   L"skeywords=\"road;x &amp; y;\"/>");
    // A description that is already a template element is taken over unchanged.
    doc.SetTemplateMetadata(L"<template sname=\"kept\"/>");
    EXPECT_EQ(doc.GetSourceName(), L"<template sname=\"kept\"/>");
}

// Property 1 of a case that lacks it: the first form whose file name starts with a known
// prefix decides; a master's code names it, any other code or none takes the first
// installed formset. The key is the name without extension in lower case.
TEST_F(NewCaseTest, FormsetFileNameFromTheFormsFileNames)
{
    // Each row gives the file names of the forms in order, the document type and the formset name
    // expected. In the second row the earlier form decides, although the later one would name
    // ST-3.
    struct Row {
        std::vector<const wchar_t*> fileNames;
        int kind;
        const wchar_t* want;
    } rows[] = {
        {{L"Texas ST-3 Crash Report"}, DocType_Case, L"ST-3.zkvt"},
        {{L"diagram page 1", L"Texas ST-3 Crash Report"}, DocType_Case, L"Traffic.zkvt"},
        {{L"Fir", L"Notes"}, DocType_Case, L"Traffic.zkvt"},
        {{}, DocType_Case, L"Traffic.zkvt"},
        {{L"Texas ST-3 Crash Report"}, DocType_FormsetMaster, L""},
    };
    // ST-3.zkvt is not in the list, so the first row shows that a name taken from a form need not
    // be installed.
    host.installedFormsets = {L"Traffic.zkvt", L"Other.zkvt"};
    for (const Row& row : rows) {
        CDossekDoc doc;
        doc.SetDocPropertyInt(DocPropertyId::DocType, row.kind);
        // Called here so that the row without forms has a workbook too.
        doc.GetWorkbook();
        for (const wchar_t* name : row.fileNames) {
            auto* form = new kDrawing(name, DgmScale());
            form->SetPropertyInt(82, SceneType_Form);
            // The file name is read from this property. The scene gets the same text as its name.
            form->SetProperty(9, name);
            doc.GetWorkbook()->Scenes().AddTail(form);
        }
        doc.ResolveFormsetFileName();
        EXPECT_EQ(doc.GetDocProperty(DocPropertyId::FormsetFileName), row.want)
            << (row.fileNames.empty() ? "no forms" : Unicode::ToUtf8(row.fileNames[0]));
    }
    // With no form to go by and nothing installed, the property stays empty.
    host.installedFormsets.clear();
    CDossekDoc bare;
    bare.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    bare.ResolveFormsetFileName();
    EXPECT_EQ(bare.GetDocProperty(DocPropertyId::FormsetFileName), L"");
    // The key drops just the last extension, so the dot before v2 stays.
    bare.SetDocProperty(DocPropertyId::FormsetFileName, L"Incident Report.v2.zkvt");
    EXPECT_EQ(bare.GetFormsetKey(), L"incident report.v2");
}

TEST_F(NewCaseTest, FileSaveDoesNothingForAReadOnlyCase)
{
    auto doc = NewCase();
    const fs::path path = dir / "ro.vqs";
    // Saved once first, so that the case has a path and a later refusal is due to the read-only
    // state.
    ASSERT_TRUE(doc->OnSaveDocument(W(path)));
    doc->SetReadOnly(true);
    host.messages.clear();
    EXPECT_FALSE(doc->OnFileSave());
    EXPECT_TRUE(host.messages.empty());  // no read-only warning either
    doc->SetReadOnly(false);
    // The same case saves once it is writable again, and the save clears the modified flag.
    doc->SetModifiedFlag(true);
    EXPECT_TRUE(doc->OnFileSave());
    EXPECT_FALSE(doc->IsModified());
}

// A failed open shows the reason in a box with the error icon and leaves the document empty.
TEST_F(NewCaseTest, FailedOpenShowsItsReasonAsAnError)
{
    // Stays alive to the end of the test, because its open file is what makes the second open
    // fail.
    auto holder = NewCase();
    const fs::path path = dir / "held.vqs";
    ASSERT_TRUE(holder->OnSaveDocument(W(path)));
    host.messages.clear();
    host.errorBoxes.clear();
    CDossekDoc blocked;  // the holder keeps the file open exclusively
    EXPECT_FALSE(blocked.OnOpenDocument(W(path)));
    ASSERT_EQ(host.errorBoxes.size(), 1u);
    // The box shows the same text that the document keeps as its error, and the next line checks
    // that it says something.
    EXPECT_EQ(host.errorBoxes[0], blocked.ErrorText());
    EXPECT_FALSE(host.errorBoxes[0].empty());
    // No storage may stay open after the failure, and the workbook has no scenes.
    EXPECT_EQ(blocked.GetRootStorage(), nullptr);
    EXPECT_EQ(blocked.GetWorkbook()->GetSceneCount(), 0u);
}

} // namespace
