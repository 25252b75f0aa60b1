// The save entry points: read-only cases, validation and the proposed case name, the
// file dialog, and the template, XML and formset roads with what follows a save.
#include <sys/stat.h>

#include <cerrno>
#include <cwchar>
#include <fstream>
#include <regex>

#include "core/settings_mgr.h"
#include "document/case_test_fixture.h"
#include "platform/xml/xml_cursor.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "forms/fi_text.h"

using namespace doc_test;
namespace fs = std::filesystem;

namespace {

// Ends in a newline, and the expected texts add another before the first issue, so a blank line
// separates this heading from the list of issues.
const std::wstring kEssential =
    L"Essential form values must be entered before the dossek can be saved.\nPlease correct these validation issues:\n";

using SaveEntryTest = CaseTest;

// One good save comes first, so there is a file whose bytes can be compared after the refused
// saves. Each entry point has to return false, leave the read-only text in ErrorText() and get no
// further: no name proposed, no file written.
TEST_F(SaveEntryTest, EveryEntryPointRefusesAReadOnlyCaseWithoutAskingForAName)
{
    const fs::path path = dir / "case.vqs";
    auto doc = NewCase();
    ASSERT_TRUE(doc->DoSave(W(path))) << Unicode::ToUtf8(doc->ErrorText());
    const std::string before = ReadAll(path);
    // Cleared so that the check after SetReadOnly sees only what that call may have shown.
    host.messages.clear();
    doc->SetReadOnly(true);
    EXPECT_TRUE(host.messages.empty());  // the read-only warning is logged, never shown
    // An answer is ready on purpose: an entry point that went on to the dialog would then save to
    // other.vqs, and the checks after the loop would catch both the proposed name and the file.
    host.saveAsAnswer = W(dir / "other.vqs");
    const std::wstring readOnly = CaseTestString(221);
    // The unary plus turns each captureless lambda into a plain function pointer. Without it the
    // three lambdas have three different types and the braced list has no common element type to
    // loop over.
    for (auto save : {+[](CDossekDoc& d) { return d.DoFileSave(); }, +[](CDossekDoc& d) { return d.OnFileSaveAs(); },
                      +[](CDossekDoc& d) { return d.DoSave(L"", true); }}) {
        // ErrorText() hands out the stored text itself, so it is emptied before each call;
        // otherwise the message left by the previous entry point would satisfy the comparison.
        doc->ErrorText().clear();
        EXPECT_FALSE(save(*doc));
        EXPECT_EQ(doc->ErrorText(), readOnly);
    }
    EXPECT_TRUE(host.proposedNames.empty());
    EXPECT_FALSE(fs::exists(dir / "other.vqs"));
    EXPECT_EQ(ReadAll(path), before);
}

// The same saved file is copied into two folders, so the folder is all that differs between the
// rows and the read-only state can only come from the path.
TEST_F(SaveEntryTest, ACaseOpenedFromAViewOnlyFolderIsReadOnlyAndUnmodified)
{
    const fs::path saved = dir / "case.vqs";
    auto doc = NewCase();
    ASSERT_TRUE(doc->DoSave(W(saved))) << Unicode::ToUtf8(doc->ErrorText());
    doc->OnCloseDocument();
    struct Case {
        const char* folder;
        bool readOnly;
    } cases[] = {{"ViewOnly", true}, {"Editable", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        fs::create_directories(dir / c.folder);
        const fs::path path = dir / c.folder / "case.vqs";
        fs::copy_file(saved, path, fs::copy_options::overwrite_existing);
        CDossekDoc opened;
        ASSERT_TRUE(opened.OnOpenDocument(W(path))) << Unicode::ToUtf8(opened.ErrorText());
        EXPECT_EQ(opened.GetReadOnly(), c.readOnly);
        EXPECT_FALSE(opened.IsModified());
        // Nothing marks a read-only case modified.
        opened.MarkModified();
        EXPECT_EQ(opened.IsModified(), !c.readOnly);
        opened.OnCloseDocument();
    }
}

// A single document is taken through the stages of a first save in order: validation, building the
// name, the dialog, writing. Each attempt fails one stage later than the one before, which is why
// the steps depend on each other and cannot be reordered freely.
TEST_F(SaveEntryTest, FirstSaveValidatesAndProposesTheBuiltCaseName)
{
    host.newDocumentName = L"Dossek";
    // Property 8 of the master holds the case name format that is used when no other is given. A
    // format starting with "=" is a formula, and the test host answers it from host.formulas.
    host.masterProperties[8] = L"=CaseName()";
    const fs::path path = dir / "chosen.vqs";
    auto doc = NewCase();
    doc->SetTitle(L"Dossek3");

    // missing values: the messages, no dialog
    auto* form = new kDrawing(L"Driver", DgmScale());
    // Property 82 carries the scene type. It makes this drawing a form.
    form->SetPropertyInt(82, SceneType_Form);
    kLayer* entry = form->AddLayer(L"Form Entry");
    for (const wchar_t* name : {L"Last name", L"Date"}) {
        // Field and form are created with new and never deleted here: the field goes to the layer
        // and the form to the workbook's scene list.
        auto* field = new fiText(WorldRect{0, 0, 100, -100}, name);
        field->SetProperty(ItemProp::Label, name);
        // Both fields get a validation rule but no text yet, so the first save reports one line
        // for each, in the order the fields were added.
        field->SetPropertyInt(ItemProp::ValidationRule, 64);
        entry->AddShape(field, false);
    }
    doc->GetWorkbook()->Scenes().AddTail(form);
    EXPECT_FALSE(doc->DoFileSave());
    EXPECT_EQ(host.messages.back(), kEssential + L"\nLast name is required.\nDate is required.");
    EXPECT_EQ(host.errorBoxes, host.messages);  // a failed save shows the error icon
    EXPECT_TRUE(host.proposedNames.empty());
    // With both values filled in, validation has nothing left to report, and the next failure can
    // only come from building the name.
    entry->Exec_TextSet(form, L"Last name", L"Smith");
    entry->Exec_TextSet(form, L"Date", L"2026-12-15");

    // a name that cannot be built: the builder's messages, no dialog
    host.formulas[L"=CaseName()"] = L"!Unknown item LastName";
    // A formula result that begins with "!" stands for an error in the test host. The mark is
    // removed and the rest becomes the message, here "Unknown item LastName" under the same
    // heading as validation issues.
    EXPECT_FALSE(doc->DoFileSave());
    EXPECT_EQ(host.messages.back(), kEssential + L"\nUnknown item LastName");
    EXPECT_TRUE(host.proposedNames.empty());

    // the dialog cancelled: the title is put back
    host.formulas[L"=CaseName()"] = L"Crash  Smith: 12";
    // host.saveAsAnswer has not been set yet in this test, and that is what makes the dialog count
    // as cancelled.
    EXPECT_FALSE(doc->DoFileSave());
    // "Crash  Smith: 12" loses its colon and each run of spaces becomes one hyphen, which gives
    // "Crash-Smith-12".
    EXPECT_EQ(host.proposedNames, std::vector<std::wstring>{L"Crash-Smith-12"});
    EXPECT_EQ(doc->GetTitle(), L"Dossek3");

    // From here the dialog answers with a path that differs from the proposed name. The document
    // has to take the chosen path, not the proposal.
    host.saveAsAnswer = W(path);
    ASSERT_TRUE(doc->DoFileSave()) << Unicode::ToUtf8(doc->ErrorText());
    EXPECT_EQ(doc->GetPathName(), W(path));
    EXPECT_NE(doc->GetRootStorage(), nullptr);
    // the next Save writes to the file without asking
    ASSERT_TRUE(doc->DoFileSave()) << Unicode::ToUtf8(doc->ErrorText());
    // Two names in all: one for the cancelled dialog and one for the answered dialog. The Save
    // that followed had a path and a file, so it added none.
    EXPECT_EQ(host.proposedNames.size(), 2u);
    // a file gone from disk gets a name asked for
    host.saveAsAnswer = W(dir / "again.vqs");
    doc->OnCloseDocument();
    fs::remove(path);
    auto other = NewCase();
    // The new document has a path, but the file behind it was just removed. A path that is set is
    // therefore not enough for a silent save; the file must exist as well.
    other->SetPathName(W(path), false);
    ASSERT_TRUE(other->DoFileSave()) << Unicode::ToUtf8(other->ErrorText());
    EXPECT_TRUE(fs::exists(dir / "again.vqs"));
}

// FormatDossekName works in two steps: it expands the format, either as time codes with &RAND or
// as a formula, and then cleans the result so that it can serve as a file name.
TEST_F(SaveEntryTest, CaseNamesFromTimeFormatsAndFormulas)
{
    auto doc = NewCase();
    std::wstring name, errors;
    EXPECT_FALSE(doc->FormatDossekName(L"", name, errors));  // no format anywhere

    // %Y becomes the year and &RAND six digits. The colon goes and the spaces on both sides of it
    // form one run, so the result looks like "Case-No-2026-123456".
    ASSERT_TRUE(doc->FormatDossekName(L"Case  No:  %Y &RAND", name, errors));
    EXPECT_TRUE(std::regex_match(Unicode::ToUtf8(name), std::regex("Case-No-20[0-9]{2}-[0-9]{6}"))) << Unicode::ToUtf8(name);

    host.formulas[L"=Bad("] = L"!Syntax error\nMissing )";
    // The name still holds the text of the successful call above, so finding it empty afterwards
    // shows that a failed call clears it. The error text keeps its line break and loses only the
    // leading "!".
    EXPECT_FALSE(doc->FormatDossekName(L"=Bad(", name, errors));
    EXPECT_EQ(errors, L"Syntax error\nMissing )");
    EXPECT_TRUE(name.empty());

    host.masterProperties[8] = L"=Name()";
    host.formulas[L"=Name()"] = L"  A:B   C ";
    ASSERT_TRUE(doc->FormatDossekName(L"", name, errors));
    // Nothing is trimmed at the ends: the two leading spaces become one hyphen, "A:B" becomes
    // "AB", the three inner spaces one hyphen and the trailing space another.
    EXPECT_EQ(name, L"-AB-C-");
}

// The digits come from a GUID's hex text if there is one. With empty text each tick count is
// reduced modulo 32767 and the two remainders are added and padded to six places. The sum is at
// most 65532, so it always fits.
TEST(CaseNameRandomDigits, DrawsFromTheGuidDigitsOrFallsBackOnTheTickCounts)
{
    struct Case {
        std::wstring hex;
        // Unsigned 32-bit counts, so the largest row does not turn negative: 4294967295 modulo
        // 32767 is 3, and the start count adds 1.
        uint32_t now, start;
        std::wstring digits;  // empty: any six of 0-9
    } cases[] = {
        {L"", 40000, 70000, L"011699"},          // 7233 + 4466
        {L"", 32767, 65534, L"000000"},          // both counts at a multiple of 32767
        {L"", 4294967295u, 1, L"000004"},        // the largest tick count: 3 + 1
        {L"FFFF", 0, 0, L"555555"},              // letters read as digits
        {L"7", 0, 0, L"777777"},
        {L"0123456789ABCDEF0123456789ABCDEF", 0, 0, L""},
    };
    for (const Case& c : cases) {
        const std::wstring got = CaseNameRandomDigits(c.hex, c.now, c.start);
        // Rows with fixed digits are compared exactly. Hex text of one repeated character has a
        // fixed result whichever positions are drawn, with F counting as 15 and giving 5. Only the
        // full GUID row is left to the pattern.
        if (!c.digits.empty()) {
            EXPECT_EQ(got, c.digits) << Unicode::ToUtf8(c.hex) << " " << c.now << " " << c.start;
        } else {
            EXPECT_TRUE(std::regex_match(Unicode::ToUtf8(got), std::regex("[0-9]{6}"))) << Unicode::ToUtf8(got);
        }
    }
}

// For a document of the template type, OnSaveDocument first checks that the path lies below a
// template folder, then writes an SVG, hands it to the template database and tells the frames. The
// test refuses, accepts and then half-accepts a save of one document.
TEST_F(SaveEntryTest, TemplateIsWrittenAsSvgOnlyInsideATemplateFolder)
{
    const fs::path templates = dir / "templates", outside = dir / "elsewhere";
    fs::create_directories(templates / "roads");
    fs::create_directories(outside);
    host.templateFolders[L"Mine"] = W(templates);
    // The diagram's own SVG names the template "old" while property 37 names it "crossing".
    // Whatever is saved must carry the second name, so the two cannot be mixed up in the checks.
    auto make = [] {
        auto doc = std::make_unique<CDossekDoc>();
        std::unique_ptr<kDrawing> diagram = kDrawing::CreateNewDiagram();
        diagram->SetDiagramSvg(L"<svg><metadata><template name=\"old\"/></metadata><g/></svg>");
        // release() passes the diagram to the workbook's scene list; the unique_ptr must not
        // delete it as well.
        doc->GetWorkbook()->Scenes().AddTail(diagram.release());
        doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_TemplateEdit);
        doc->SetDocProperty(37, L"<template name=\"crossing\"><tag>new</tag></template>");
        doc->SetModifiedFlag(true);
        return doc;
    };

    auto doc = make();
    EXPECT_FALSE(doc->OnSaveDocument(W(outside / "crossing.vqs")));
    EXPECT_EQ(host.messages.back(), L"Unable to save template; the file is not in a Template Folder. | "
                                    L"Custom template folders are an application option.");
    // The refusal comes before any writing: the folder stays empty, and the document keeps its
    // modified flag so that the edits still count as unsaved.
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_TRUE(doc->IsModified());

    // The save below is given crossing.vqs, but the file written has the extension .svg. It also
    // lies one level below the registered folder, so subfolders count as inside.
    const fs::path svg = templates / "roads" / "crossing.svg";
    ASSERT_TRUE(doc->OnSaveDocument(W(templates / "roads" / "crossing.vqs"))) << Unicode::ToUtf8(doc->ErrorText());
    EXPECT_EQ(host.putTemplates, std::vector<std::wstring>{W(svg)});
    EXPECT_EQ(host.framesSent, std::vector<UINT>{CDossekDoc::kMsgTemplatesChanged});
    EXPECT_FALSE(doc->IsModified());
    XmlCursor written;
    ASSERT_TRUE(written.Load(W(svg)));
    ASSERT_TRUE(written.FindElem(L"/svg/metadata/template"));
    EXPECT_EQ(written.GetAttrib(L"name"), L"crossing");
    // The merged metadata also goes back into the diagram in memory, so the open document and its
    // file agree.
    EXPECT_NE(doc->GetWorkbook()->GetDiagramAt(0)->GetDiagramSvg().find(L"crossing"), std::wstring::npos);
    EXPECT_FALSE(fs::exists(templates / "roads" / "crossing.vqs"));

    // written but refused by the template database: string 5144, still saved
    host.putTemplateOk = false;
    doc->SetModifiedFlag(true);
    // The path already ends in .svg this time. The file itself is written, so the save returns
    // true and clears the modified flag; the frames get no second message because the database
    // took no new template.
    EXPECT_TRUE(doc->OnSaveDocument(W(svg)));
    EXPECT_EQ(host.messages.back(), L"Unable to save template.");
    ASSERT_FALSE(host.errorBoxes.empty());
    EXPECT_EQ(host.errorBoxes.back(), L"Unable to save template.");
    EXPECT_EQ(host.framesSent.size(), 1u);
    EXPECT_FALSE(doc->IsModified());
}

// Without template metadata of its own, a template gets its group from the host's group for the
// folder and its name from the icon label, or from the diagram's name if there is no label. Each
// row gives the inputs and the group and name expected in the file.
TEST_F(SaveEntryTest, ATemplateWithoutMetadataIsSavedUnderItsFoldersGroupAndItsLabel)
{
    const fs::path templates = dir / "templates";
    fs::create_directories(templates);
    host.templateFolders[L"Mine"] = W(templates);
    host.templateGroup = L"Roads";
    struct Case {
        const wchar_t* svg;
        const wchar_t* iconLabel;
        const wchar_t* property37;
        const wchar_t* group;
        const wchar_t* name;
    } cases[] = {
        {L"<svg><g/></svg>", L"Crossing", L"", L"Roads", L"Crossing"},
        {L"<svg><metadata id=\"m\"><x/></metadata><g/></svg>", L"Crossing", L"", L"Roads", L"Crossing"},
        {L"<svg><g/></svg>", L"", L"", L"Roads", L"Junction"},  // no icon label: the diagram's name
        // the template's own metadata and the properties edited while open win
        {L"<svg><metadata><template sgroup=\"Yards\" sname=\"Lot\"/></metadata></svg>", L"Crossing", L"", L"Yards",
         L"Lot"},
        {L"<svg><g/></svg>", L"Crossing", L"<template sgroup=\"Yards\" sname=\"Lot\"/>", L"Yards", L"Lot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Unicode::ToUtf8(c.svg));
        auto doc = std::make_unique<CDossekDoc>();
        std::unique_ptr<kDrawing> diagram = kDrawing::CreateNewDiagram();
        diagram->SetName(L"Junction");
        // Property 30 is the icon label. The diagram is always named "Junction" as well, so that
        // name appears in the file only when the label is empty.
        diagram->SetProperty(30, c.iconLabel);
        diagram->SetDiagramSvg(c.svg);
        doc->GetWorkbook()->Scenes().AddTail(diagram.release());
        doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_TemplateEdit);
        doc->SetDocProperty(37, c.property37);
        const fs::path svg = templates / "crossing.svg";
        ASSERT_TRUE(doc->OnSaveDocument(W(svg))) << Unicode::ToUtf8(doc->ErrorText());
        XmlCursor written;
        ASSERT_TRUE(written.Load(W(svg)));
        ASSERT_TRUE(written.FindElem(L"/svg/metadata/template"));
        EXPECT_EQ(written.GetAttrib(L"sgroup"), c.group);
        EXPECT_EQ(written.GetAttrib(L"sname"), c.name);
        // The cursor stands on the template element just found, so this looks for a further one
        // among its siblings and must find none.
        EXPECT_FALSE(written.FindElem(L"template"));  // one template element
        written.ResetPos();
        // Other metadata has to survive when the template element is added. Both sides are true
        // only for the row that has an x element, so the line also checks that the others gain
        // none.
        EXPECT_EQ(written.FindElem(L"/svg/metadata/x"), std::wstring(c.svg).find(L"<x/>") != std::wstring::npos);
    }
}

// An .xml path, in any case as export.XML shows, produces an export and not a save. The file is
// written, but the document stays modified and keeps its GUID and its .vqs path.
TEST_F(SaveEntryTest, XmlPathExportsAndLeavesTheCaseUnsaved)
{
    const fs::path path = dir / "case.vqs", xml = dir / "export.XML";
    auto doc = NewCase();
    // An ordinary save first, so that the case has a path and a GUID to compare with after the
    // export.
    ASSERT_TRUE(doc->OnSaveDocument(W(path)));
    const std::wstring guid = doc->GetDocProperty(25);
    doc->SetModifiedFlag(true);

    // Property 2 of the master only supplies the formset's name for the message. Property 5 is
    // still unset, and that is what makes the export unsupported.
    host.masterProperties[2] = L"Crash Report";
    EXPECT_FALSE(doc->OnSaveDocument(W(xml)));
    EXPECT_EQ(host.messages.back(), L"The Crash Report formset does not currently support the Save as XML output option.");
    ASSERT_FALSE(host.errorBoxes.empty());
    EXPECT_EQ(host.errorBoxes.back(), host.messages.back());
    EXPECT_FALSE(fs::exists(xml));

    // Property 5 names the root element of the export and thereby switches the export on.
    host.masterProperties[5] = L"CrashReport";
    ASSERT_TRUE(doc->OnSaveDocument(W(xml))) << Unicode::ToUtf8(doc->ErrorText());
    // UTF-16LE without a byte-order mark, the formset's root holding the case's metadata
    const std::string bytes = ReadAll(xml);
    ASSERT_GE(bytes.size(), 2u);
    // The length is given because the literal contains a zero byte and would otherwise end after
    // "<". The low byte comes first and nothing precedes it.
    EXPECT_EQ(bytes.substr(0, 2), std::string("<\0", 2));
    // The text is put together from byte pairs, low byte first: 3C 00 gives 0x003C, "<". The
    // uint8_t casts keep bytes from 0x80 up from being sign-extended into the upper bits.
    std::wstring text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += wchar_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
    XmlCursor parsed;
    ASSERT_TRUE(parsed.SetDoc(text));
    EXPECT_TRUE(parsed.FindElem(L"/CrashReport/Metadata/DossekGuid"));
    EXPECT_EQ(parsed.GetData(), guid);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetDocProperty(25), guid);
    // An XML path is not taken over as the document's path, so a later Save still goes to case.vqs
    // and not over the export.
    doc->SetPathName(W(xml));
    EXPECT_EQ(doc->GetPathName(), W(path));

    // an export without text is a failure, and leaves no empty file nor an emptied one
    host.masterProperties[5] = L"1 not a name";
    // "1 not a name" starts with a digit and contains spaces, so it cannot be an element name and
    // the export yields no text.
    EXPECT_FALSE(doc->OnSaveDocument(W(dir / "failed.xml")));
    EXPECT_FALSE(doc->ErrorText().empty());
    EXPECT_FALSE(fs::exists(dir / "failed.xml"));
    // The same failure again, now over the good export written earlier, whose bytes are still at
    // hand for the comparison.
    EXPECT_FALSE(doc->OnSaveDocument(W(xml)));
    EXPECT_EQ(ReadAll(xml), bytes);

    // a file that cannot be created is reported with its path, the case still unsaved
    host.masterProperties[5] = L"CrashReport";
    // Earlier failures left their boxes in the list, so it is emptied to let the count of one
    // refer to this call.
    host.errorBoxes.clear();
    const fs::path unwritable = dir / "no such folder" / "export.xml";
    EXPECT_FALSE(doc->OnSaveDocument(W(unwritable)));
    ASSERT_EQ(host.errorBoxes.size(), 1u);
    EXPECT_EQ(host.errorBoxes[0], L"Unable to save file: \n(" + W(unwritable) + L")\n\nPlease save the file to another name.");
    EXPECT_TRUE(doc->IsModified());
}

// The properties edited while the template was open replace its metadata element where it
// stood among the other metadata.
TEST_F(SaveEntryTest, EditedTemplatePropertiesTakeTheMetadataElementsPlace)
{
    // The template element stands in the middle, at the start and at the end. These are the places
    // where replacing an element by position can go wrong in different ways.
    struct Case {
        const wchar_t* metadata;
        const wchar_t* order;
    } cases[] = {
        {L"<a/><template sname=\"Old\"/><b/>", L"a template b"},
        {L"<template sname=\"Old\"/><b/>", L"template b"},
        {L"<a/><template sname=\"Old\"/>", L"a template"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Unicode::ToUtf8(c.metadata));
        auto doc = std::make_unique<CDossekDoc>();
        std::unique_ptr<kDrawing> diagram = kDrawing::CreateNewDiagram();
        diagram->SetDiagramSvg(std::wstring(L"<svg><metadata>") + c.metadata + L"</metadata><g/></svg>");
        doc->GetWorkbook()->Scenes().AddTail(diagram.release());
        doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_TemplateEdit);
        doc->SetDocProperty(37, L"<template sname=\"New\"/>");
        const fs::path svg = dir / "crossing.svg";
        // Called directly, not through OnSaveDocument. No template folder is registered in this
        // test and the write succeeds all the same.
        ASSERT_TRUE(doc->OnSaveSvgTemplate(W(svg)));
        XmlCursor written;
        ASSERT_TRUE(written.Load(W(svg)));
        ASSERT_TRUE(written.FindElem(L"/svg/metadata"));
        // Steps inside the metadata element, so that FindElem() without a name then walks its
        // children one after another in document order.
        written.IntoElem();
        std::wstring order;
        while (written.FindElem()) {
            // A space goes in only between names, so the children a, template and b give "a
            // template b", the form the rows use.
            order += (order.empty() ? L"" : L" ") + written.GetTagName();
            if (written.GetTagName() == L"template") {
                EXPECT_EQ(written.GetAttrib(L"sname"), L"New");
            }
        }
        EXPECT_EQ(order, c.order);
    }
}

// A template without the metadata element or without edited properties is written as it
// is; one without a diagram or with an SVG that does not parse is refused silently.
TEST_F(SaveEntryTest, TemplatesWithNothingToMergeAreWrittenAsTheyAreAndBadOnesRefusedSilently)
{
    // The rows pair an SVG with edited properties and say whether a file is expected. A missing
    // template element or empty properties leave nothing to merge but do not stop the save; a
    // missing diagram or broken SVG does.
    struct Case {
        const char* what;
        const wchar_t* svg;  // null: no diagram
        const wchar_t* edited;
        bool written;
    } cases[] = {
        {"no template element", L"<svg><metadata><a/></metadata><g/></svg>", L"<template sname=\"New\"/>", true},
        {"no edited properties", L"<svg><metadata><template sname=\"Old\"/></metadata><g/></svg>", L"", true},
        {"no diagram", nullptr, L"<template sname=\"New\"/>", false},
        {"not well-formed", L"<svg><metadata><template sname=\"Old\"/></metadata><g></svg>",
         L"<template sname=\"New\"/>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.errorBoxes.clear();
        auto doc = std::make_unique<CDossekDoc>();
        // A second, non-owning pointer, because the unique_ptr gives the diagram to the workbook.
        // It is valid while doc lives, and null in the row without a diagram.
        kDrawing* diagram = nullptr;
        if (c.svg) {
            std::unique_ptr<kDrawing> made = kDrawing::CreateNewDiagram();
            made->SetDiagramSvg(c.svg);
            diagram = made.get();
            doc->GetWorkbook()->Scenes().AddTail(made.release());
        }
        doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_TemplateEdit);
        doc->SetDocProperty(37, c.edited);
        const fs::path svg = dir / "crossing.svg";
        // Each row writes to the same path, so the file of the row before has to go; otherwise it
        // would pass for the output of a refused save.
        fs::remove(svg);
        EXPECT_EQ(doc->OnSaveSvgTemplate(W(svg)), c.written);
        EXPECT_TRUE(host.errorBoxes.empty());
        EXPECT_EQ(fs::exists(svg), c.written);
        if (!c.written) {
            if (diagram) {
                // A refused template keeps its text exactly as it was set, even though that text
                // does not parse.
                EXPECT_EQ(diagram->GetDiagramSvg(), c.svg);
            }
            continue;
        }
        // As the kit prints the text it parsed.
        XmlCursor expected, written;
        // Saving parses the SVG and prints it again, so spacing may differ from the literal. The
        // expected text goes through the same parse and print, and both the diagram in memory and
        // the file must match it.
        ASSERT_TRUE(expected.SetDoc(c.svg));
        EXPECT_EQ(diagram->GetDiagramSvg(), expected.GetDoc());
        ASSERT_TRUE(written.Load(W(svg)));
        EXPECT_EQ(written.GetDoc(), expected.GetDoc());
    }
}

// The template file cannot be written: the writer's message in a box with the error icon.
TEST_F(SaveEntryTest, ATemplateThatCannotBeWrittenShowsTheWritersMessageAsAnError)
{
    auto doc = std::make_unique<CDossekDoc>();
    std::unique_ptr<kDrawing> diagram = kDrawing::CreateNewDiagram();
    diagram->SetDiagramSvg(L"<svg><g/></svg>");
    doc->GetWorkbook()->Scenes().AddTail(diagram.release());
    doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_TemplateEdit);
    EXPECT_FALSE(doc->OnSaveSvgTemplate(W(dir / "no such folder" / "crossing.svg")));
    ASSERT_EQ(host.errorBoxes.size(), 1u);
    // Checked apart from the comparison below, which two empty texts would also pass.
    EXPECT_FALSE(host.errorBoxes[0].empty());
    EXPECT_EQ(host.errorBoxes[0], doc->ErrorText());
}

// Two things may follow a save. The cached formsets are cleared after a successful save with the
// formset extension, and an export runs if the setting asks for it. The two are independent, and a
// failed save affects only the first.
TEST_F(SaveEntryTest, FormsetFilesClearFormsetsAndExportFollowsEverySave)
{
    // The host holds just a pointer to these settings. They are declared before the document and
    // so outlive it.
    CSettingsMgr settings;
    host.settings = &settings;
    auto doc = std::make_unique<CDossekDoc>();
    doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    // The extension is in capitals, so its case does not matter. The export setting is still off,
    // hence no export from this save.
    ASSERT_TRUE(doc->OnSaveDocument(W(dir / "Crash Report.ZKVT")));
    EXPECT_EQ(host.formsetsCleared, 1);
    EXPECT_EQ(host.guidReports, 1);
    EXPECT_TRUE(host.exports.empty());

    settings.WriteProfileInt(L"Export", L"ExportOnSave", 1);
    ASSERT_TRUE(doc->OnSaveDocument(W(dir / "case.vqs")));
    // The document type has not changed, only the extension, so it is the file name that decides
    // whether formsets are cleared.
    EXPECT_EQ(host.formsetsCleared, 1);
    // a failed save exports too, and clears nothing
    EXPECT_FALSE(doc->OnSaveDocument(W(dir / "missing" / "x.zkvt")));
    EXPECT_EQ(host.formsetsCleared, 1);
    // In the order of the saves: the .vqs file and the failed path. The first save is absent
    // because it came before the setting was turned on.
    EXPECT_EQ(host.exports, (std::vector<std::wstring>{W(dir / "case.vqs"), W(dir / "missing" / "x.zkvt")}));
}

// Saving a case that already has a file under a new name gives its scenes new GUIDs. The map from
// old to new is posted to the main frame so that others can follow the change; a first save does
// not rename anything.
TEST_F(SaveEntryTest, SaveAsPostsTheGuidMapToTheMainFrame)
{
    // Stands in for the main frame and keeps a copy of each map it receives, so the maps can be
    // examined after the messages have been handled.
    struct Frame : CMsgTarget {
        std::vector<std::map<std::wstring, std::wstring>> maps;
        LRESULT WindowProc(UINT msg, WPARAM, LPARAM, MsgPayload* payload) override
        {
            if (msg == CDossekDoc::kMsgGuidsRenamed)
                if (auto* p = dynamic_cast<GuidMapPayload*>(payload))
                    maps.push_back(p->value);
            return 0;
        }
    } frame;
    struct View : CDocumentView {
        LRESULT SendMessage(UINT, WPARAM, LPARAM) override { return 0; }
    } view;
    host.mainFrame = frame.GetSafeHandle();
    const std::wstring sceneGuid = L"11111111-2222-4333-8444-555555555555";
    auto doc = NewCase();
    auto* scene = new kDrawing(sceneGuid, DgmScale());
    // The scene's name is itself a GUID, so the rename shows in the name and can be checked
    // through GetName().
    scene->SetName(sceneGuid);
    scene->SetProperty(82, L"1");
    doc->GetWorkbook()->Scenes().AddTail(scene);
    host.saveAsAnswer = W(dir / "first.vqs");
    ASSERT_TRUE(doc->OnFileSaveAs()) << Unicode::ToUtf8(doc->ErrorText());
    // The map is posted and not sent, so waiting messages must be delivered before the frame can
    // be checked. Here that also makes the empty list meaningful.
    DrainMessages();
    EXPECT_TRUE(frame.maps.empty());  // no view, and a first save keeps its GUIDs
    EXPECT_EQ(host.diagramsStored, 0);

    doc->AddView(&view);
    host.saveAsAnswer = W(dir / "second.vqs");
    ASSERT_TRUE(doc->OnFileSaveAs()) << Unicode::ToUtf8(doc->ErrorText());
    EXPECT_EQ(doc->GetPathName(), W(dir / "second.vqs"));
    EXPECT_EQ(host.diagramsStored, 1);  // the web editors stored theirs first
    DrainMessages();
    ASSERT_EQ(frame.maps.size(), 1u);
    ASSERT_EQ(frame.maps[0].count(sceneGuid), 1u);
    // The old GUID is the key and the value must be the name the scene bears now. The scene was
    // added at the tail, behind the one at index 0.
    EXPECT_EQ(frame.maps[0][sceneGuid], doc->GetWorkbook()->GetSceneAt(1)->GetName());
    // The view is a local object that the document does not own, so it is taken off the document
    // before the test ends.
    doc->RemoveView(&view);
}

// A saved plain file holds the document: it is no longer modified; a failed save
// leaves both the file and the flag, and says which file could not be written.
TEST_F(SaveEntryTest, PlainFileRoadClearsModifiedAndLeavesTheLastFileWhenItFails)
{
    const fs::path path = dir / "drawing.vqs";
    CDossekDoc doc;
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_SingleDrawing);
    doc.SetModifiedFlag(true);
    ASSERT_TRUE(doc.OnSaveDocument(W(path)));
    EXPECT_FALSE(doc.IsModified());
    ::chmod(path.c_str(), 0604);
    const std::string before = ReadAll(path);
    ASSERT_FALSE(before.empty());
    // A further scene changes what the next save would write, so the unchanged bytes after each
    // failure and the changed bytes after the final save both mean something.
    auto* scene = new kDrawing(L"Sketch", DgmScale());
    doc.GetWorkbook()->Scenes().AddTail(scene);
    doc.SetModifiedFlag(true);
    for (int e : {EIO, ENOSPC, EACCES}) {
        // The hook returns the error to report for a step, or 0 to let it run. Only Sync and
        // Rename fail, so the new content has already been written when the save breaks off, and
        // the old file must survive that late failure.
        DocfileFiles::SetFaultHook([e](DocfileFiles::Step step, const std::string&) {
            return step == DocfileFiles::Step::Rename || step == DocfileFiles::Step::Sync ? e : 0;
        });
        host.errorBoxes.clear();
        EXPECT_FALSE(doc.OnSaveDocument(W(path)));
        EXPECT_EQ(ReadAll(path), before);
        EXPECT_TRUE(doc.IsModified());
        // The text is the same for all three error codes: it names the path, not the cause.
        const std::wstring unable = L"Unable to save file: \n(" + W(path) + L")\n\nPlease save the file to another name.";
        EXPECT_EQ(host.errorBoxes, std::vector<std::wstring>{unable});
        EXPECT_EQ(doc.ErrorText(), unable);
    }
    // The hook is static and outlasts the document, so it has to be removed here or it would break
    // the save below and those of later tests.
    DocfileFiles::SetFaultHook(nullptr);
    ASSERT_TRUE(doc.OnSaveDocument(W(path)));
    EXPECT_NE(ReadAll(path), before);
    EXPECT_FALSE(doc.IsModified());
    // A new file would hardly get 0604 from a usual umask. Finding it after the save shows that
    // the replacement took over the permissions of the old file.
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0604));
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1u);  // no temporary file left
    CDossekDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(W(path))) << Unicode::ToUtf8(reopened.ErrorText());
    EXPECT_NE(reopened.GetWorkbook()->FindSceneByName(L"Sketch"), nullptr);
}

// A failed Save As keeps a file the user chose to replace as it was, leaves nothing at a
// new name, and the document keeps its old path.
TEST_F(SaveEntryTest, FailedSaveAsKeepsTheChosenFileAndThePath)
{
    const fs::path path = dir / "drawing.vqs", existing = dir / "existing.vqs", fresh = dir / "fresh.vqs";
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before any save touches the file.
    std::ofstream(existing, std::ios::binary) << "the user's file";
    CDossekDoc doc;
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_SingleDrawing);
    // A successful Save As first, so the document has a path that the failing ones could wrongly
    // replace.
    host.saveAsAnswer = W(path);
    ASSERT_TRUE(doc.OnFileSaveAs());
    ASSERT_EQ(doc.GetPathName(), W(path));
    DocfileFiles::SetFaultHook([](DocfileFiles::Step step, const std::string&) {
        return step == DocfileFiles::Step::Rename || step == DocfileFiles::Step::Sync ? EIO : 0;
    });
    // One target exists and one does not: the first must keep its content, the second must not
    // appear at all.
    for (const fs::path& target : {existing, fresh}) {
        SCOPED_TRACE(target.string());
        host.saveAsAnswer = W(target);
        EXPECT_FALSE(doc.OnFileSaveAs());
        EXPECT_EQ(doc.GetPathName(), W(path));
    }
    DocfileFiles::SetFaultHook(nullptr);
    EXPECT_EQ(ReadAll(existing), "the user's file");
    EXPECT_FALSE(fs::exists(fresh));
}

// Latitude and longitude from the MGRS reference where the forms leave them empty; the
// first coordinates stay in 34 and 35, the location (else the MGRS text) goes to 40.
TEST_F(CaseTest, LatentDataTakesCoordinatesFromTheMgrsReference)
{
    // In the rows, a latitude on the form beats the one from the reference, a value already in 34
    // is kept, and text that is no valid reference, including one far too long, gives no
    // coordinates but can still go to 40.
    struct Row {
        const wchar_t* mgrs;
        const wchar_t* latitude;  // the form's own value
        const wchar_t* location;
        const wchar_t* first34;   // property 34 before the save
        const wchar_t* wantLatitude;
        const wchar_t* want34;
        const wchar_t* want40;
    } rows[] = {
        {L"18SUJ2338308450", L"", L"", L"", L"38.90719", L"38.90719", L"18SUJ2338308450"},
        {L"18SUJ2338308450", L"N 47", L"Main St", L"", L"N 47", L"N 47", L"Main St"},
        {L"18SUJ2338308450", L"", L"", L"12.5", L"38.90719", L"12.5", L"18SUJ2338308450"},
        {L"not a reference", L"", L"", L"", L"", L"", L"not a reference"},
        {L"1111111111111111111111111111111111111111111111111111111111111111", L"", L"Dock 4", L"", L"", L"",
         L"Dock 4"},
    };
    for (const Row& row : rows) {
        auto doc = NewCase();
        auto* form = new kDrawing(L"Report", DgmScale());
        form->SetPropertyInt(82, SceneType_Form);
        kLayer* entry = form->AddLayer(L"Form Entry");
        // Only the first entry names std::tuple; it settles the element type and the other two
        // convert to it. The second member is stored in property 1122, which tells which latent
        // value an item feeds.
        for (const auto& [name, kind, value] : {std::tuple{L"Grid", L"10", row.mgrs}, {L"Lat", L"20", row.latitude},
                                                {L"Where", L"15", row.location}}) {
            auto* field = new fiText(WorldRect{0, 0, 100, -100}, name);
            field->SetProperty(17, name);
            field->SetProperty(1122, kind);
            entry->AddShape(field, false);
            entry->Exec_TextSet(form, name, value);
        }
        doc->GetWorkbook()->Scenes().AddTail(form);
        doc->SetDocProperty(34, row.first34);
        // Called directly, so the row tests the update alone, without a save. Property 32 then
        // holds the XML and 34 and 40 the copies checked below.
        doc->UpdateLatentDataProperties();
        XmlCursor xml;
        ASSERT_TRUE(xml.SetDoc(doc->GetDocProperty(32)));
        const std::string at = Unicode::ToUtf8(row.mgrs) + " / " + Unicode::ToUtf8(row.latitude);
        ASSERT_TRUE(xml.FindElem(L"/LatentData/Latitude")) << at;
        // Compared as a prefix, so "38.90719" matches whatever further decimals the conversion
        // prints.
        EXPECT_EQ(xml.GetData().substr(0, std::wcslen(row.wantLatitude)), row.wantLatitude) << at;
        EXPECT_EQ(doc->GetDocProperty(34).substr(0, std::wcslen(row.want34)), row.want34) << at;
        // An empty expected prefix matches any text, so whether 34 is empty is checked separately.
        EXPECT_EQ(doc->GetDocProperty(34).empty(), *row.want34 == 0) << at;
        EXPECT_EQ(doc->GetDocProperty(40), row.want40) << at;
        xml.ResetPos();
        ASSERT_TRUE(xml.FindElem(L"/LatentData/Longitude"));
        // rfind with position 0 tests for a prefix. Even the row with its own latitude takes the
        // longitude from the reference, so the two coordinates are filled in independently.
        const bool fromMgrs = std::wstring(row.mgrs).rfind(L"18S", 0) == 0;  // no longitude item: always MGRS
        EXPECT_EQ(xml.GetData().rfind(L"-77.0369", 0) == 0, fromMgrs) << at;
    }
}

} // namespace

// Goes through a real save without calling the update itself. The forms together cover repeated
// items, items that are not latent, and text that needs escaping in XML.
TEST_F(CaseTest, EverySaveOfACaseRefreshesItsLatentData)
{
    auto doc = NewCase();
    const auto addForm = [&](const wchar_t* name, int sceneType,
                             std::initializer_list<std::tuple<const wchar_t*, const wchar_t*, const wchar_t*>> items) {
        auto* form = new kDrawing(name, DgmScale());
        form->SetPropertyInt(82, sceneType);
        kLayer* entry = form->AddLayer(L"Form Entry");
        for (const auto& [item, kind, value] : items) {
            auto* field = new fiText(WorldRect{0, 0, 100, -100}, item);
            field->SetProperty(17, item);
            // An empty kind leaves property 1122 unset, and such an item, like "Note" below, does
            // not reach the latent data.
            if (*kind)
                field->SetProperty(1122, kind);
            entry->AddShape(field, false);
            entry->Exec_TextSet(form, item, value);
        }
        doc->GetWorkbook()->Scenes().AddTail(form);
    };
    addForm(L"Report", SceneType_Form,
            {{L"When", L"5", L"2026-12-14"}, {L"Where", L"15", L"Main St"}, {L"Lat", L"20", L"N 47\u00b0 <36>"},
             {L"Note", L"", L"not latent"}});
    addForm(L"Supplement", SceneType_Form, {{L"Where2", L"15", L"Second Ave & 5th"}});
    // This scene is not a form. It comes last and has the same kind of item as the two forms, so
    // if it were read, its text would replace the expected location.
    addForm(L"Sketch", SceneType_Incident, {{L"Where3", L"15", L"a diagram's item"}});
    ASSERT_TRUE(doc->OnSaveDocument(W(dir / "latent.vqs"))) << Unicode::ToUtf8(doc->ErrorText());

    XmlCursor xml;
    // The values contain "<", ">" and "&", so the text parses only if they were escaped when it
    // was built.
    ASSERT_TRUE(xml.SetDoc(doc->GetDocProperty(32))) << Unicode::ToUtf8(doc->GetDocProperty(32));
    // All six elements are looked up, including those no item feeds: they must be present and
    // empty, not left out.
    const std::pair<const wchar_t*, const wchar_t*> expected[] = {
        {L"IncidentDate", L"2026-12-14"}, {L"Location", L"Second Ave & 5th"},  // the last one wins
        {L"MGRS", L""}, {L"Latitude", L"N 47\u00b0 <36>"}, {L"Longitude", L""}, {L"CompletionDate", L""}};
    for (const auto& [name, value] : expected) {
        xml.ResetPos();
        ASSERT_TRUE(xml.FindElem(std::wstring(L"/LatentData/") + name)) << Unicode::ToUtf8(name);
        EXPECT_EQ(xml.GetData(), value) << Unicode::ToUtf8(name);
    }
}
