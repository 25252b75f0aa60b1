// The application's host of case documents: installed with the application, answering
// from the installed formsets, the settings store and the open documents, and giving
// the tables the formset of the case a request comes from.
#include "shell/shell_doc_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/custom_list.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/formset_master.h"
#include "document/marquee_scope.h"
#include "platform/storage/compound_file.h"
#include "platform/xml/xml_cursor.h"
#include "drawing/print_book.h"
#include "drawing/print_book_host.h"
#include "drawing/workbook.h"
#include "forms/fi_evid_link.h"
#include "forms/fi_rich_text.h"
#include "forms/form_services.h"
#include "platform/gdi/device_context.h"
#include "shapes/drawing_context.h"
#include "core/settings_mgr.h"
#include "shell/dossek_app.h"
#include "shell/dossek_formsets.h"
#include "shell/shell_test_util.h"
#include "tests/support/step_progress_recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wide_path.h"

namespace fs = std::filesystem;

namespace {

struct Documents : IAppDocManager {
    void OpenNewDocument(const std::wstring&, const std::wstring&, std::wstring&) override {}
    void FileOpen() override {}
    bool OpenRecentFile(unsigned) override { return false; }
    bool HasRecentFile(unsigned) const override { return false; }
    int GetOpenDocumentCount() const override { return 3; }
};

// Builds a small Forms folder, then puts one running application through the host's answers in
// turn. The steps share state: the version changed in memory, the cleared formset list and the
// case's formset name all carry over to later checks, so their order matters.
TEST(ShellDocHost, InstalledWithTheApplicationAndAnswersFromItsServices)
{
    TempDir dir("shell_doc_host");
    fs::create_directories(dir.path() / "Forms");
    {
        // The master is stored from an inner scope, so this document is gone before the
        // application loads the file.
        CDossekDoc fm;
        fm.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
        fm.SetDocProperty(3, L"8.1.2");
        fm.SetDocProperty(40, L"master text");
        auto* form = new kDrawing(L"Page 1", DgmScale());
        // Property 82 makes the scene a form. Its name is the key CloneFormsetMasterForm is asked
        // with further down.
        form->SetPropertyInt(82, SceneType_Form);
        fm.GetWorkbook()->Scenes().AddTail(form);
        ASSERT_TRUE(fm.StoreToFile(W(dir.path() / "Forms/Traffic.zkvt")));
    }
    // The text file shares the master's base name, which ties it to the formset. Its [Colors]
    // section has two rows, r and b, which gives the count of 2 expected from the table lookups
    // below.
    dir.Write("Forms/Traffic.txt", "[Colors]\nr\tRed\nb\tBlue\n");

    // Remembered so the last line can check that destroying the application puts the previous host
    // back.
    DossekDocHost* before = &GetDossekDocHost();
    {
        // The application lives in this inner scope so that its destructor has run before the
        // final comparison.
        CDossekApp app;
        CShellDocHost& host = app.GetDocHost();
        ASSERT_EQ(&GetDossekDocHost(), &host);
        CGlobalsMgr& globals = app.GetGlobalsMgr();
        globals.GetFormsets().SetFormsFolder(W(dir.path() / "Forms"));

        CDossekDoc doc;
        doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        // Spelled in another letter case than the file on disk. The questions asked through the
        // case document must still find Traffic.zkvt, while the lookup by file name below is
        // exact.
        doc.SetDocProperty(DocPropertyId::FormsetFileName, L"traffic.ZKVT");
        EXPECT_EQ(host.GetFormsetsFolder(), W(dir.path() / "Forms"));
        EXPECT_EQ(host.GetInstalledFormsetNames(), std::vector<std::wstring>{L"Traffic.zkvt"});
        // the installed master by its exact file name only
        EXPECT_EQ(host.GetInstalledFormsetProperty(L"Traffic.zkvt", 3), std::optional<std::wstring>(L"8.1.2"));
        EXPECT_FALSE(host.GetInstalledFormsetProperty(L"traffic.zkvt", 3).has_value());
        // A formset file is written with version number 0; the installed one carries its own.
        globals.GetFormsets().GetInstalledFormsets().at(0)->SetDocProperty(DocPropertyId::FormsetVersion, L"12");
        // The 12 exists only in the loaded master, as the change above was not saved. The host
        // therefore answers from the loaded formsets and does not read the file again.
        EXPECT_EQ(host.GetInstalledFormsetVersion(doc), 12);
        CDossekDoc master;  // a formset master is its own master
        master.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
        master.SetDocProperty(DocPropertyId::FormsetFileName, L"Traffic.zkvt");
        master.SetDocProperty(DocPropertyId::FormsetVersion, L"5");
        // The master names Traffic.zkvt, whose installed version is 12 by now, yet the answer is
        // its own 5: the document type decides before the formset name is looked up.
        EXPECT_EQ(host.GetInstalledFormsetVersion(master), 5);
        EXPECT_EQ(host.GetFormsetMasterProperty(doc, 40), L"master text");
        // The caller owns the copy. A form name the master lacks gives null, so callers must check
        // before using the result.
        std::unique_ptr<kDrawing> copy = host.CloneFormsetMasterForm(doc, L"Page 1");
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetName(), L"Page 1");
        EXPECT_EQ(host.CloneFormsetMasterForm(doc, L"No such form"), nullptr);
        EXPECT_EQ(host.GetSystemTableText(L"No such table", L"jpg"), L"");
        std::vector<MessageBoxRequest> shown;
        // Records each request instead of opening a window, and returns 1 as the user's answer.
        app.SetMessageBoxPresenter([&](const MessageBoxRequest& r) {
            shown.push_back(r);
            return intptr_t(1);
        });
        host.DisplayTaskDialog(L"An error occurred", L"Error attaching custom list xml.", L"line 3: no root");
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].mainInstruction, L"An error occurred");
        EXPECT_EQ(shown[0].content, L"Error attaching custom list xml.");
        EXPECT_EQ(shown[0].expandedInformation, L"line 3: no root");
        // Tests the icon bit with a mask, so the button bits of the type may differ without
        // failing here.
        EXPECT_TRUE(shown[0].type & MB_ICONERROR);
        // The presenter holds a reference to shown, which is destroyed before app, so it is taken
        // out as soon as the checks are done.
        app.SetMessageBoxPresenter({});
        auto installed = host.GetFormsetMasterVersion(doc, false);
        ASSERT_TRUE(installed.has_value());
        // The two parts come from different properties: the number is the version changed in
        // memory, and the text is property 3 as stored in the file.
        EXPECT_EQ(installed->number, 12);
        EXPECT_EQ(installed->text, L"8.1.2");
        EXPECT_FALSE(host.GetFormsetMasterVersion(doc, true).has_value());  // an unsaved case stores none
        host.ClearFormsets();
        // The folder still holds Traffic.zkvt, so an empty result shows that GetInstalledFormsets
        // returns what is loaded and does not load by itself. The table lookups below still find
        // the formset after this.
        EXPECT_TRUE(globals.GetFormsets().GetInstalledFormsets().empty());

        EXPECT_EQ(host.GetUserSettings(), &app.GetSettingsMgr());
        EXPECT_EQ(host.GetProductName(), L"Vistrel");
        EXPECT_FALSE(host.GetVersionText().empty());
        EXPECT_EQ(host.GetOpenDocCount(), 0);
        Documents documents;
        // The application is given the address of a local object that is destroyed before it, so
        // the manager must be unset again after the check.
        app.SetDocManager(&documents);
        EXPECT_EQ(host.GetOpenDocCount(), 3);
        app.SetDocManager(nullptr);

        std::vector<int> quits;
        host.SetQuitHandler([&](int code) { quits.push_back(code); });
        // Posting does two things: the code is kept in the globals as the exit code, and the
        // installed handler is called once with it.
        host.PostQuit(4);
        EXPECT_EQ(globals.exitCode, 4);
        EXPECT_EQ(quits, std::vector<int>{4});
        EXPECT_TRUE(host.GetTemplateFolders().empty());
        host.SetTemplateFolderSource([] { return std::map<std::wstring, std::wstring>{{L"/t", L"/t"}}; });
        EXPECT_EQ(host.GetTemplateFolders().size(), 1u);
        // Without a sink a saved template is refused with false, and without a source its group is
        // empty. Both must work before the template database is connected.
        EXPECT_FALSE(host.PutTemplateFile(L"/t/a.svg"));
        EXPECT_EQ(host.GetTemplateFileGroup(L"/t/a.svg"), L"");
        std::vector<std::wstring> put;
        host.SetTemplateFileSink([&](const std::wstring& path) { put.push_back(path); return true; });
        host.SetTemplateGroupSource([](const std::wstring& path) { return path == L"/t/a.svg" ? L"Roads" : L""; });
        EXPECT_TRUE(host.PutTemplateFile(L"/t/a.svg"));
        EXPECT_EQ(put, std::vector<std::wstring>{L"/t/a.svg"});
        EXPECT_EQ(host.GetTemplateFileGroup(L"/t/a.svg"), L"Roads");
        // Passing an empty function returns the host to the unset state. The sink also holds a
        // reference to put, which does not outlive the application.
        host.SetTemplateFileSink({});
        host.SetTemplateGroupSource({});
        // Closing a template asks the installed check whether its file may go.
        EXPECT_FALSE(host.TemplateHasEditableLegacyTwin(L"/t/a.svg"));
        host.SetTemplateTwinCheck([](const std::wstring& path) { return path == L"/t/a.svg"; });
        EXPECT_TRUE(host.TemplateHasEditableLegacyTwin(L"/t/a.svg"));
        EXPECT_FALSE(host.TemplateHasEditableLegacyTwin(L"/t/b.svg"));
        host.SetTemplateTwinCheck({});

        // The tables read the formset of the request's case (here the text file beside it).
        doc.SetDocProperty(DocPropertyId::FormsetFileName, L"Traffic.zkvt");
        // The request names just its document. That is enough for the globals to find the case
        // and, through it, the formset whose tables are wanted.
        kParentResources context(&doc, nullptr, nullptr, nullptr, nullptr);
        const kEditTable* table = nullptr;
        // The table comes back through the last argument, so the result is checked first and the
        // pointer before it is used.
        ASSERT_FALSE(globals.GetEditTableByName(context, L"Colors", table).Failed());
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->GetCount(), 2u);
        EXPECT_EQ(globals.GetFormsetTablesFormsetName(), L"Traffic.zkvt");
        // A case that lacks its formset name has it worked out first (the one installed).
        CDossekDoc unnamed;
        // No formset name is set, and the discarded GetWorkbook call leaves the case without any
        // forms, so the name has to come from the installed formsets.
        unnamed.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        unnamed.GetWorkbook();
        kParentResources unnamedContext(&unnamed, nullptr, nullptr, nullptr, nullptr);
        ASSERT_FALSE(globals.GetEditTableByName(unnamedContext, L"Colors", table).Failed());
        EXPECT_EQ(table->GetCount(), 2u);
        // The lookup has a side effect: the name it worked out is written into the case document.
        EXPECT_EQ(unnamed.GetDocProperty(DocPropertyId::FormsetFileName), L"Traffic.zkvt");
    }
    EXPECT_EQ(&GetDossekDocHost(), before);
}

// The upgrade check compares the case's stored master with the installed formset only;
// masters read from saved cases of a formset that is not installed never stand in for it.
TEST(ShellDocHost, UpgradeCheckComparesWithTheInstalledFormsetOnly)
{
    TempDir dir("shell_doc_host_upgrade");
    fs::create_directories(dir.path() / "Forms");
    // Writes the same file name and form into different folders, so the version text in property 3
    // is what tells the masters apart. The ASSERT inside leaves only this lambda; the test itself
    // goes on.
    auto writeFormset = [&](const fs::path& folder, const wchar_t* version) {
        fs::create_directories(folder);
        CDossekDoc fm;
        fm.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
        fm.SetDocProperty(3, version);
        auto* form = new kDrawing(L"Page 1", DgmScale());
        form->SetPropertyInt(82, SceneType_Form);
        fm.GetWorkbook()->Scenes().AddTail(form);
        ASSERT_TRUE(fm.StoreToFile(W(folder / "Custom.zkvt")));
    };
    writeFormset(dir.path() / "v72", L"7.2");
    writeFormset(dir.path() / "v71", L"7.1");
    // A saved case of the formset whose stored master is the one in folder.
    auto savedCase = [&](const char* file, const char* folder) {
        // EXPECT is used in this lambda because it returns a value, and the ASSERT macros need a
        // function returning void.
        auto doc = std::make_unique<CDossekDoc>();
        doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        doc->SetDocProperty(DocPropertyId::FormsetFileName, L"Custom.zkvt");
        StoragePtr root;
        EXPECT_EQ(StgCreateStorageEx(dir.path() / file, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE,
                                     STGFMT_DOCFILE, 0, &CDossekDoc::StorageOptions(), root),
                  S_OK);
        std::wstring error;
        // Puts the master from the given folder into the case's own storage, which is what the
        // embedded questions read later.
        EXPECT_TRUE(FormsetMasterStore(root.get(), W(dir.path() / folder), L"Custom.zkvt", error));
        EXPECT_EQ(root->Commit(0), S_OK);
        // With a root storage the case counts as saved. The unsaved case in the first test had
        // none and so gave no embedded master version.
        doc->SetRootStorage(root);
        return doc;
    };

    CDossekApp app;
    // The Forms folder is still empty at this point; v71 and v72 lie beside it and are not
    // searched.
    app.GetGlobalsMgr().GetFormsets().SetFormsFolder(W(dir.path() / "Forms"));
    CShellDocHost& host = app.GetDocHost();
    auto newer = savedCase("newer.vqs", "v72");
    auto older = savedCase("older.vqs", "v71");

    // Not installed: nothing to upgrade to, although a newer case's master was read.
    EXPECT_FALSE(newer->DossekUpgradeRequired());
    // Asked after the newer case on purpose: had its 7.2 master been kept as if installed, this
    // 7.1 case would now ask for an upgrade.
    EXPECT_FALSE(older->DossekUpgradeRequired());
    EXPECT_FALSE(host.GetInstalledFormsetMasterVersion(*older).has_value());
    // With embedded true the version comes from the case's storage, so it is found although
    // nothing is installed.
    const auto stored = host.GetFormsetMasterVersion(*older, true);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->text, L"7.1");
    // The stored master's formset file name.
    EXPECT_EQ(host.GetFormsetMasterFileName(*older, true), L"Custom.zkvt");

    // Installed 7.2: the older case upgrades, the newer one does not.
    fs::copy_file(dir.path() / "v72/Custom.zkvt", dir.path() / "Forms/Custom.zkvt");
    // The formsets were already asked for while the folder was empty. Clearing them makes the next
    // question look at the folder again and find the copied file.
    host.ClearFormsets();
    // Stored 7.1 against installed 7.2 needs the upgrade; the other case stores 7.2 itself, and an
    // equal version does not.
    EXPECT_TRUE(older->DossekUpgradeRequired());
    EXPECT_FALSE(newer->DossekUpgradeRequired());
    older->SetRootStorage(nullptr);
    newer->SetRootStorage(nullptr);
}

// Loads the same formset file under different logo settings and options and counts the attached
// workbooks. A logo is attached when the setting is on, the file exists and the options hold the
// logo bit; each of the other rows takes away one of these.
TEST(ShellDocHost, InstalledFormsetsCarryTheUsersCustomLogo)
{
    TempDir dir("shell_doc_host_logo");
    {
        CDossekDoc fm;
        fm.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
        auto* form = new kDrawing(L"Page 1", DgmScale());
        form->SetPropertyInt(82, SceneType_Form);
        fm.GetWorkbook()->Scenes().AddTail(form);
        ASSERT_TRUE(fm.StoreToFile(W(dir.path() / "Traffic.zkvt")));
    }
    // The file holds four letters, not an image. The last check in the loop expects the same
    // letters back, so the content is attached without being decoded.
    const std::wstring logo = W(dir.Write("logo.png", "logo"));
    const std::wstring formset = W(dir.path() / "Traffic.zkvt");

    CDossekApp app;
    CSettingsMgr& settings = app.GetSettingsMgr();
    // Each row gives the switch, the logo path, the option bits and the expected number of
    // attachments. 7 is 4+2+1 and 3 is 2+1, so the logo bit is the one worth 4.
    const struct {
        const wchar_t* use;
        std::wstring path;
        int options;
        size_t attachments;
    } cases[] = {
        {L"1", logo, 7, 1},                                  // the installed formsets' options
        {L"1", logo, 3, 0},                                  // without the logo bit
        {L"0", logo, 7, 0},                                  // custom logo switched off
        {L"1", W(dir.path() / "missing.png"), 7, 0},        // a logo file that is gone
        {L"1", L"", 7, 0},
    };
    for (const auto& c : cases) {
        // Both settings are written before every load, as the load reads them at that moment and a
        // value from the previous row would otherwise remain.
        settings.WriteProfileStringW(L"Logo", L"UseCustomLogo", c.use);
        settings.WriteProfileStringW(L"Logo", L"LogoPath", c.path);
        std::unique_ptr<IFormsetMaster> master = DossekFormsets::LoadFormsetFromFile(formset, c.options);
        ASSERT_NE(master, nullptr);
        kAttachColl& attachments = master->GetDocument()->Attachments();
        // Stops the test on a wrong count, so front() below is not called on an empty collection.
        ASSERT_EQ(attachments.Workbooks().size(), c.attachments) << c.use << " " << c.path << " " << c.options;
        if (c.attachments) {
            EXPECT_EQ(attachments.Workbooks().front()->GetProperty(17), L"logo");
        }
    }
    // A missing formset file gives null even with all three option bits set, so callers must check
    // the result.
    EXPECT_EQ(DossekFormsets::LoadFormsetFromFile(W(dir.path() / "none.zkvt"), 7), nullptr);
}

// Covers a formset whose settings parse, the same one again, one whose settings do not parse, and
// one that is not installed. The cached grid setting reveals whether a call really applied
// anything.
TEST(ShellDocHost, NewCasesApplyTheirFormsetsCustomSettingsOnce)
{
    TempDir dir("shell_doc_host_custom");
    fs::create_directories(dir.path() / "Forms");
    auto writeFormset = [&](const char* file, const std::wstring& settings) {
        CDossekDoc fm;
        fm.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
        // Property 9 carries the custom settings as XML text; each setting element names its key
        // and holds the value.
        fm.SetDocProperty(9, settings);
        ASSERT_TRUE(fm.StoreToFile(W(dir.path() / "Forms" / file)));
    };
    writeFormset("Traffic.zkvt", L"<s><setting name=\"DefaultFormsetName\">Traffic.zkvt</setting></s>");
    // The setting element is not closed before the root ends, so this text is not well-formed XML
    // and cannot be parsed.
    writeFormset("Broken.zkvt", L"<s><setting name=\"DefaultFormsetName\">Broken.zkvt</s>");

    CDossekApp app;
    app.GetGlobalsMgr().userInterface = 1;
    std::vector<std::wstring> shown;
    app.SetMessageBoxPresenter([&](const MessageBoxRequest& box) {
        shown.push_back(box.content);
        return IDOK;
    });
    app.GetGlobalsMgr().GetFormsets().SetFormsFolder(W(dir.path() / "Forms"));
    CSettingsMgr& settings = app.GetSettingsMgr();
    // Uses a new case for each call, so whatever stops a second application must be kept in the
    // settings and not in the document.
    auto applyFor = [&](const wchar_t* formset) {
        CDossekDoc doc;
        doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        doc.SetDocProperty(DocPropertyId::FormsetFileName, formset);
        app.GetDocHost().ApplyFormsetCustomSettings(doc);
    };
    // Applying reloads the cached settings; a formset already applied leaves them alone.
    settings.WriteProfileInt(L"Visual", L"LockGrid", 1);
    applyFor(L"Traffic.zkvt");
    // The value lands in the FormsetCustomSettings section under the name given in the XML, not in
    // the section of the ordinary setting.
    EXPECT_EQ(settings.GetProfileStringW(L"FormsetCustomSettings", L"DefaultFormsetName", L""), L"Traffic.zkvt");
    // This key records what was applied. It contains the formset file name, so formsets do not
    // block each other.
    EXPECT_TRUE(settings.HasKey(L"FormsetCustomSettings", L"VersionApplied_Traffic.zkvt"));
    EXPECT_TRUE(shown.empty());
    // Writing the profile value does not change the cached one; the 1 arrives here through the
    // reload that follows applying.
    EXPECT_EQ(app.GetGlobalsMgr().lockGrid, 1);
    settings.WriteProfileInt(L"Visual", L"LockGrid", 0);
    applyFor(L"Traffic.zkvt");
    // The stored value is 0 by now, but the cached 1 remains because the second call found the
    // formset already applied and did not reload.
    EXPECT_EQ(app.GetGlobalsMgr().lockGrid, 1);

    applyFor(L"Broken.zkvt");
    // The settings that failed to parse changed nothing: the value applied from the first formset
    // is still there.
    EXPECT_EQ(settings.GetProfileStringW(L"FormsetCustomSettings", L"DefaultFormsetName", L""), L"Traffic.zkvt");
    EXPECT_EQ(shown.size(), 1u);
    applyFor(L"NotInstalled.zkvt");  // no master: nothing to apply, nothing shown
    EXPECT_EQ(shown.size(), 1u);
}

} // namespace

namespace {

// The formset master "Incident Report.zkvt" (version 2.1.0, one form; its description when
// one is given) in the Forms folder of dir.
void StoreIncidentMaster(const TempDir& dir, const wchar_t* description)
{
    fs::create_directories(dir.path() / "Forms");
    CDossekDoc fm;
    fm.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    // A null description leaves property 2 unset, which lets a test tell a text that came from a
    // localisation file from one that came from the master.
    if (description)
        fm.SetDocProperty(2, description);
    // The version appears without its dots in localisation file names: 2.1.0 becomes v210.
    fm.SetDocProperty(3, L"2.1.0");
    auto* form = new kDrawing(L"Page 1", DgmScale());
    form->SetPropertyInt(82, SceneType_Form);
    fm.GetWorkbook()->Scenes().AddTail(form);
    // A failed ASSERT just returns from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop their own test as well.
    ASSERT_TRUE(fm.StoreToFile(W(dir.path() / "Forms/Incident Report.zkvt")));
}

// The program's folders ready, its formsets read from the Forms folder of dir.
void UseFormsFolder(CGlobalsMgr& globals, const TempDir& dir)
{
    // Must succeed before the data folders are used: the localisation tests place files there and
    // expect others to be written there.
    ASSERT_TRUE(globals.InitProgramResourceFolders());
    globals.GetFormsets().SetFormsFolder(W(dir.path() / "Forms"));
}

} // namespace

TEST(ShellDocHost, CasesTakeTheInstalledLocalisationOnceAndOnlyForBareFormsetNames)
{
    TempDir dir("shell_doc_host_sync");
    ASSERT_NO_FATAL_FAILURE(StoreIncidentMaster(dir, nullptr));
    // Both folders are redirected before the application is created, so the test works inside its
    // temporary directory and not in the user's real folders.
    ScopedEnv data{"VISTREL_DATA_DIR", (dir.path() / "data").string()};
    ScopedEnv user{"VISTREL_USER_DIR", (dir.path() / "user").string()};
    CDossekApp app;
    CShellDocHost& host = app.GetDocHost();
    CGlobalsMgr& globals = app.GetGlobalsMgr();
    ASSERT_NO_FATAL_FAILURE(UseFormsFolder(globals, dir));
    // The name is built from the formset's base name, the version without dots and the user's
    // locale. A file that differs in any of the three would not be taken for this case.
    const std::string locName = "Incident Report_v210_" + Unicode::ToUtf8(globals.GetUserLocale()) + ".xml";
    dir.Write("Forms/" + locName, "<formset><propertyList><description FsetText='Incident'><LocText>Vorfall</LocText>"
                                  "</description></propertyList><sceneList/></formset>");

    CDossekDoc doc;
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    doc.SetDocProperty(DocPropertyId::FormsetFileName, L"Incident Report.zkvt");
    // 3 is 1+2: the installed localisation and the customer's texts.
    host.SyncFormset(doc, 3);
    EXPECT_EQ(doc.GetDocProperty(2), L"Vorfall");
    // The applied file's name is kept in property 31. The next call compares against it, which is
    // why the edited description below survives.
    EXPECT_EQ(doc.GetDocProperty(31), Unicode::FromUtf8(locName));
    // the same file again: left alone
    doc.SetDocProperty(2, L"edited");
    host.SyncFormset(doc, 3);
    EXPECT_EQ(doc.GetDocProperty(2), L"edited");

    // a formset name that is a path reaches no file
    for (const wchar_t* name : {L"../Forms/Incident Report.zkvt", L"sub\\Incident Report.zkvt"}) {
        CDossekDoc other;
        other.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        other.SetDocProperty(DocPropertyId::FormsetFileName, name);
        // The first name would lead from the Forms folder back to the real master, so it is the
        // path in the name that is refused, not a missing file. The second covers the backslash as
        // separator.
        host.SyncFormset(other, 3);
        EXPECT_EQ(other.GetDocProperty(2), L"");
        EXPECT_EQ(other.GetDocProperty(31), L"");
    }
}

TEST(ShellDocHost, InsertedFormsWithoutAnInstalledLocalisationWriteTheNavigationFileOnce)
{
    TempDir dir("shell_doc_host_nav");
    ASSERT_NO_FATAL_FAILURE(StoreIncidentMaster(dir, L"Incident"));
    ScopedEnv data{"VISTREL_DATA_DIR", (dir.path() / "data").string()};
    ScopedEnv user{"VISTREL_USER_DIR", (dir.path() / "user").string()};
    CDossekApp app;
    CShellDocHost& host = app.GetDocHost();
    CGlobalsMgr& globals = app.GetGlobalsMgr();
    ASSERT_NO_FATAL_FAILURE(UseFormsFolder(globals, dir));
    const fs::path common = fs::path(Unicode::ToUtf8(globals.GetAppDataFolder()));
    fs::create_directories(common);
    const std::string locale = Unicode::ToUtf8(globals.GetUserLocale());
    // The generated file goes to the common data folder. It is named like an installed
    // localisation, with the prefix nav_ in front.
    const fs::path nav = common / ("nav_Incident Report_v210_" + locale + ".xml");
    {
        // The inner scope closes the stream, so the customer's file is complete on disk before
        // SyncFormset reads it.
        std::ofstream custom(common / ("Incident Report_v210_custom_" + locale + ".xml"), std::ios::binary);
        custom << "<formset Name='Incident Report.zkvt' guid='g-1'><stringList/></formset>";
    }

    CDossekDoc doc;
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    doc.SetDocProperty(DocPropertyId::FormsetFileName, L"Incident Report.zkvt");
    // Flag 8 is the inserted-forms mode. No installed localisation was written to the Forms folder
    // here, so the navigation file has to be made from the master.
    host.SyncFormset(doc, 8);
    ASSERT_TRUE(fs::exists(nav));
    XmlCursor written;
    ASSERT_TRUE(written.Load(W(nav)));
    ASSERT_TRUE(written.FindElem(L"/formset/propertyList/description/LocText"));
    // Untranslated, the master's own description stands in for the localised text, so applying the
    // generated file changes nothing visible.
    EXPECT_EQ(written.GetData(), L"Incident");
    EXPECT_EQ(doc.GetDocProperty(2), L"Incident");
    EXPECT_EQ(doc.GetDocProperty(31), Unicode::FromUtf8(nav.filename().string()));
    // The value g-1 occurs only in the customer's file, so that file was read too, even though its
    // string list is empty.
    EXPECT_EQ(doc.GetDocProperty(30), L"g-1");

    // the file stays and is reused as it is
    {
        // Replaces the generated text with a translation, and the scope closes the file. If the
        // file were generated again, the translation would be lost and the last check would see
        // Incident.
        std::ofstream edited(nav, std::ios::binary | std::ios::trunc);
        edited << "<formset><propertyList><description FsetText='Incident'><LocText>Vorfall</LocText>"
                  "</description></propertyList><sceneList/></formset>";
    }
    // A second case is needed because the first already has this file's name in property 31 and
    // would skip it.
    CDossekDoc second;
    second.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    second.SetDocProperty(DocPropertyId::FormsetFileName, L"Incident Report.zkvt");
    host.SyncFormset(second, 8);
    EXPECT_EQ(second.GetDocProperty(2), L"Vorfall");
}

namespace {

// Follows printing from the case to the finished book: the custom lists, the document the print
// script works on, the refresh flag it gets, and a whole book made through the case's workbook.
TEST(ShellDocHost, PrintBooksAreBuiltInACaseDocumentOfTheCasesFormset)
{
    kPrintBookHost* before = &PrintBookHost();
    {
        CDossekApp app;
        ASSERT_NE(&PrintBookHost(), before);
        CDossekDoc doc;
        doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        doc.SetDocProperty(DocPropertyId::FormsetFileName, L"Traffic.zkvt");
        auto* form = new kDrawing(L"Page 1", DgmScale());
        form->SetPropertyInt(82, SceneType_Form);
        doc.GetWorkbook()->Scenes().AddTail(form);
        // The case keeps its custom lists as attachments.
        TempDir dir("shell_print_book_lists");
        const fs::path listFile = dir.path() / "evidence.xml";
        // The unnamed stream is closed at the end of this statement, so the whole list is on disk
        // before the import reads it.
        std::ofstream(listFile) << "<ImportList><Header><HeaderID>Evidence</HeaderID><HeaderName>Evidence</HeaderName>"
                                   "</Header><ListItems><ListItem><ListID>1</ListID><ListName>Knife</ListName>"
                                   "</ListItem></ListItems></ImportList>";
        std::wstring error, next;
        // Done before the import so that the case has a pending file for its attachments.
        ASSERT_TRUE(doc.PreparePendingFile(error)) << Unicode::ToUtf8(error);
        ASSERT_TRUE(doc.Attachments_ImportCustomListFile(W(listFile), L"", next));

        const std::vector<kEvidenceLogList> logs = PrintBookHost().GetCustomLists(&doc);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].name, L"Evidence");
        ASSERT_EQ(logs[0].items.size(), 1u);
        EXPECT_EQ(logs[0].items[0].name, L"Knife");
        EXPECT_TRUE(PrintBookHost().GetImageGuids(&doc).empty());

        std::unique_ptr<kPrintDocument> printDoc = PrintBookHost().MakePrintDocument(&doc, std::make_unique<kWrkBk>());
        // Services returns a more general type; the cast checks that a full case document lies
        // behind it, separate from the case being printed.
        auto* services = dynamic_cast<CDossekDoc*>(printDoc->Services());
        ASSERT_NE(services, nullptr);
        EXPECT_EQ(services->GetDocType(), DocType_Case);
        EXPECT_EQ(services->GetDocProperty(DocPropertyId::FormsetFileName), L"Traffic.zkvt");
        // The print book and the script document's workbook are one object, so what a script does
        // through its document reaches the printed pages.
        EXPECT_EQ(&printDoc->Book(), services->GetWorkbook());
        // Each page handed to the script first marks the script's tables stale.
        kDrawing page(L"Printed", DgmScale());
        PrintBookHost().RaiseFormPrint(*printDoc, page);
        EXPECT_NE(services->StateFlags & CDossekDoc::kScriptRefresh, 0u);
        // Hands the book over to the caller, who owns it from here on.
        std::unique_ptr<kWrkBk> taken = printDoc->TakeBook();
        EXPECT_NE(taken, nullptr);

        CDC printer;
        // An image device context plays the printer, so the test runs on a machine without one.
        ASSERT_TRUE(printer.CreateImageDC(85, 110, 10));
        kPrintBookRequest request;
        request.document = &doc;
        request.printer = &printer;
        // The request works both ways: document and printer go in, and the finished book comes
        // back in the same object.
        ASSERT_TRUE(doc.GetWorkbook()->Qry_PrintBook(request).Succeeded());
        ASSERT_NE(request.book, nullptr);
        ASSERT_EQ(request.book->GetSceneCount(), 1u);
        EXPECT_EQ(request.book->GetSceneAt(0)->GetName(), L"Page 1");
        // Same name but a different object: the book holds a copy, so work on printed pages does
        // not touch the case's own form.
        EXPECT_NE(request.book->GetSceneAt(0), form);
    }
    EXPECT_EQ(&PrintBookHost(), before);
}

} // namespace

// Rich-text items learn from the application whether the case they are drawn for is
// read-only (they then show no "click to edit" placeholder).
TEST(ShellDocHost, RichTextItemsSeeWhetherTheirCaseIsReadOnly)
{
    {
        CDossekApp app;
        ASSERT_TRUE(fiRichText::DocumentReadOnly);
        CDossekDoc doc;
        SDC dc;
        // A context without a document counts as editable, so the hook must cope with a missing
        // one.
        EXPECT_FALSE(fiRichText::DocumentReadOnly(dc));
        dc.m_document = &doc;
        doc.SetReadOnly(false);
        EXPECT_FALSE(fiRichText::DocumentReadOnly(dc));
        doc.SetReadOnly(true);
        EXPECT_TRUE(fiRichText::DocumentReadOnly(dc));
    }
    // The hook goes with the application, so code drawing rich text must test it before calling.
    EXPECT_FALSE(fiRichText::DocumentReadOnly);
}

// The image conversion settings of an export are read under the case's formset file
// name, which a case that does not store one has resolved first.
TEST(ShellDocHost, EvidenceLinksNameTheResolvedFormsetOfTheirCase)
{
    TempDir dir("shell_doc_host_evid");
    fs::create_directories(dir.path() / "Forms");
    {
        CDossekDoc fm;
        fm.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
        auto* form = new kDrawing(L"Page 1", DgmScale());
        form->SetPropertyInt(82, SceneType_Form);
        fm.GetWorkbook()->Scenes().AddTail(form);
        ASSERT_TRUE(fm.StoreToFile(W(dir.path() / "Forms/Traffic.zkvt")));
    }
    CDossekApp app;
    app.GetGlobalsMgr().GetFormsets().SetFormsFolder(W(dir.path() / "Forms"));
    CDossekDoc doc;
    // The formset name is left unset on purpose. The case gets a form with the same name as the
    // master's instead.
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    auto* form = new kDrawing(L"Page 1", DgmScale());
    form->SetPropertyInt(82, SceneType_Form);
    doc.GetWorkbook()->Scenes().AddTail(form);
    kParentResources context(&doc, doc.GetWorkbook(), nullptr, nullptr, nullptr);
    // Goes from the item's context to the document interface that the evidence link host takes.
    kFormDocument* document = FormDocumentOf(&context);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(EvidLinkHost().FormsetFileName(document), L"Traffic.zkvt");
    // The resolved name is also stored in the case, so merely asking for it changes the document.
    EXPECT_EQ(doc.GetDocProperty(DocPropertyId::FormsetFileName), L"Traffic.zkvt");
}

// The formset reports step a "Processing" dialog that appears when the forms are slow:
// it counts from the first form (not from the loading before it), decides whether to
// show while it has no window, then steps once per form, and goes with the report's
// environment.
TEST(ShellDocHost, FormsetReportsStepAProcessingDialog)
{
    // Created before the application and the environment, so the recorder is still there to be
    // read after both the dialog and the environment are gone.
    StepProgressRecorder log(1);
    CDossekApp app;
    kMarqueeSlot& slot = kMarqueeSlot::Default();
    {
        const kReportEnvironment env = app.GetDocHost().ReportEnvironment();
        ASSERT_TRUE(env.progress);
        EXPECT_EQ(log.caption, 0u);  // no dialog before the first form
        for (size_t i = 0; i < 3; ++i)
            env.progress(i, 3);
    }
    EXPECT_EQ(log.caption, 5450u);
    EXPECT_EQ(log.delay, 5u);
    // Three calls were made, but there is no "slow 2/3": once the window is up the question is no
    // longer asked, and the third form steps the bar.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"slow 0/3", "slow 1/3", "pump", "step"}));
    EXPECT_TRUE(log.destroyed);

    // Without a user interface the reports run without one.
    slot.SetUserInterfaceQuery([] { return false; });
    EXPECT_FALSE(app.GetDocHost().ReportEnvironment().progress);
}

// Both dialogs are replaced by recorders, so the test sees which one the export uses, what it is
// asked with and where the result is written.
TEST(ShellDocHost, ExportToXmlAsksWithTheXmlDialogNotTheCaseSaveAs)
{
    TempDir dir("shell_doc_host_xml_export");
    CDossekApp app;
    CShellDocHost& host = app.GetDocHost();
    struct Asked {
        std::wstring title, proposed, extension, description;
    };
    std::vector<Asked> asked;
    int caseDialogs = 0;
    const std::wstring target = W(dir.path() / "chosen.xml");
    CShellDocHost::WindowHandlers windows;
    // Counts its calls and answers as if cancelled, so an export that came this way would write no
    // file.
    windows.askSaveAsPath = [&](CDossekDoc&, const std::wstring&) -> std::optional<std::wstring> {
        ++caseDialogs;
        return std::nullopt;
    };
    windows.askTitledSaveFilePath = [&](const std::wstring& title, const std::wstring& proposed,
                                        const std::wstring& extension, const std::wstring& description) {
        asked.push_back({title, proposed, extension, description});
        return std::optional<std::wstring>(target);
    };
    // The handlers refer to local variables that are destroyed before the application, which is
    // why an empty set replaces them at the end.
    host.SetWindowHandlers(windows);

    CDossekDoc doc;
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    doc.SetTitle(L"Crash.2026.vqs");
    host.ExportCaseXml(doc);

    EXPECT_EQ(caseDialogs, 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, LoadResString(831));
    EXPECT_EQ(asked[0].proposed, L"Crash.2026.xml");  // the title up to its last "."
    EXPECT_EQ(asked[0].extension, L"xml");
    EXPECT_EQ(asked[0].description, L"XML Documents");
    // The export writes to the path the dialog returned, not to the name that was proposed.
    EXPECT_TRUE(fs::exists(dir.path() / "chosen.xml"));
    host.SetWindowHandlers({});
}
