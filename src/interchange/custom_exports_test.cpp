/*
 * These tests cover a formset's export targets, from reading the settings XML to the program that
 * is started at the end. The reader tests parse "Export" elements without a case. The others put
 * settings into the test host, make a case and call OnCustomExport, with the save and folder
 * prompts replaced by lambdas. A started program is a shell script that writes down its folder and
 * arguments, so a test waits for the exit observer before it reads them. Message boxes are checked
 * through the lists the host keeps, and the last test covers the state upload.
 */
#include "interchange/custom_exports.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "core/private_profile.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "document/doc_storage_test_util.h"
#include "forms/fi_text.h"
#include "interchange/briefing_command.h"
#include "interchange/briefing_fixture.h"
#include "interchange/program_launch.h"
#include "platform/xml/xml_cursor.h"

void InstallDrawingFormHooks();

namespace {

namespace fs = std::filesystem;

// The constructor reads the element the cursor stands on, so FindElem has to move onto the root
// element after SetDoc and before the constructor runs.
kFormsetExport ReadOne(const std::wstring& element)
{
    XmlCursor xml;
    EXPECT_TRUE(xml.SetDoc(element));
    xml.FindElem();
    return kFormsetExport(xml);
}

// The children stand in a mixed order, such as ShellExecute before MenuText, so the reader must
// find them by name and not by position.
TEST(FormsetExport, ReaderDefaultsAndWords)
{
    test_strings::ScopedStringTable strings;
    const kFormsetExport full = ReadOne(
        LR"(<Export><ShellExecute><ShowCmd>7</ShowCmd><File>&amp;PgmFldr/x</File><Operation>open</Operation>
              <Parameters>"&amp;Delivery"</Parameters></ShellExecute>
            <MenuText>Send to State</MenuText>
            <Validation><OnError Action="STOP" Message="Fix:\nnow"/></Validation>
            <Prompt><Heading>Where</Heading><Type><Folder/><File><SaveAsType><Description>State file</Description>
              <Extension>st</Extension></SaveAsType><NamePrefix>ST_</NamePrefix></File></Type></Prompt>
            <Delivery><Format>XML</Format><XmlContent><Forms/><Metadata/></XmlContent></Delivery></Export>)");
    // Without an ExportKey element the key is the menu text with its spaces dropped: "Send to
    // State" gives "SendtoState".
    EXPECT_EQ(full.exportKey, L"SendtoState");
    EXPECT_EQ(full.menuText, L"Send to State");
    EXPECT_EQ(full.onErrorAction, 2);
    // In the raw string the message holds a backslash and an "n", not a line feed; the reader
    // turns this pair into CR LF.
    EXPECT_EQ(full.message, L"Fix:\r\nnow");
    // The Type element holds both Folder and File. File wins although Folder comes first.
    EXPECT_EQ(full.promptKind, 1);
    EXPECT_EQ(full.promptHeading, L"Where");
    EXPECT_EQ(full.saveAsDescription, L"State file");
    EXPECT_EQ(full.saveAsExtension, L"st");
    EXPECT_EQ(full.namePrefix, L"ST_");
    EXPECT_EQ(full.deliveryFormat, 2);
    // The content stays markup: the reader keeps the inner XML as text and does not flatten it.
    EXPECT_EQ(full.xmlContent, L"<Forms/><Metadata/>");
    EXPECT_EQ(full.shellOperation, L"open");
    // Only the XML escape is resolved while reading. The placeholder stays in the text and is
    // replaced when the target runs.
    EXPECT_EQ(full.shellFile, L"&PgmFldr/x");
    EXPECT_EQ(full.shellParameters, L"\"&Delivery\"");
    EXPECT_EQ(full.showCmd, 7);

    struct Row {
        const wchar_t* show;
        int expected;
    };
    // Words match in either case ("MAXIMIZE" gives 3, "hide" gives 0) and numbers count up to 11,
    // so 12 falls back to 1. Nothing is trimmed: " 7" and "hide " also give the default 1.
    for (const Row& r : {Row{L"12", 1}, Row{L"MAXIMIZE", 3}, Row{L"", 1}, Row{L"hide", 0}, Row{L"often", 1},
                          Row{L"0", 0}, Row{L"11", 11}, Row{L" 7", 1}, Row{L"hide ", 1}})
        EXPECT_EQ(ReadOne(std::wstring(L"<Export><ShellExecute><ShowCmd>") + r.show +
                          L"</ShowCmd></ShellExecute></Export>")
                      .showCmd,
                  r.expected)
            << Unicode::ToUtf8(r.show);
    // An OnError element without an Action means warn, an explicit ExportKey replaces the derived
    // one, and the unknown format word "pdf" leaves the delivery format at 0.
    const kFormsetExport warn = ReadOne(L"<Export><Validation><OnError/></Validation><ExportKey>K</ExportKey>"
                                        L"<Prompt><Type><Folder/></Type></Prompt><Delivery><Format>pdf</Format>"
                                        L"</Delivery></Export>");
    EXPECT_EQ(warn.onErrorAction, 1);
    EXPECT_EQ(warn.exportKey, L"K");
    EXPECT_EQ(warn.promptKind, 2);
    EXPECT_EQ(warn.deliveryFormat, 0);

    // The Standard attribute matches in any case, and a standard target keeps its own key and menu
    // text: the "x" given here is ignored.
    const kFormsetExport ppt = ReadOne(L"<Export Standard=\"genericPPT\"><MenuText>x</MenuText></Export>");
    EXPECT_EQ(ppt.exportKey, L"GenericPpt");
    EXPECT_EQ(ppt.menuText, L"Create PowerPoint Presentation...");
    EXPECT_EQ(ppt.promptKind, 4);
    // Empty text, text that does not parse and XML without an Export element must each end in the
    // same standard pair, PDF first.
    for (const wchar_t* settings : {L"", L"<not xml", L"<Custom><Other/></Custom>"}) {
        const auto list = ReadCustomExportDefinitions(settings);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0]->exportKey, L"GenericPdf");
        EXPECT_EQ(list[0]->menuText, L"Create PDF...");
        EXPECT_EQ(list[1]->exportKey, L"GenericPpt");
    }
}

// Fixture for running targets. SetUp installs the exit observer and a save prompt that returns the
// answer member, and writes the recording script. A test calls Install before it runs a target,
// because the settings are looked up from the host.
class CustomExportTest : public briefing_test::BriefingTest {
protected:
    // Guards endedCount, which the exit observer raises and the test reads. Waiting on the count
    // and not on the signal alone means that an exit before the wait begins is not missed.
    std::mutex lock;
    std::condition_variable ended;
    int endedCount = 0;
    // The file the save prompt returns; no value stands for a cancelled prompt. It is read at the
    // time of the prompt, so a test may change it between runs.
    std::optional<std::wstring> answer;
    fs::path program;

    void SetUp() override
    {
        BriefingTest::SetUp();
        SetProgramExitObserver([this](pid_t, int) {
            std::lock_guard g(lock);
            ++endedCount;
            ended.notify_all();
        });
        SetExportSaveDialog([this](const ExportSaveRequest&) { return answer; });
        // The folder name has a space, so a program path that is split at spaces would not start.
        program = dir / "bin dir" / "exporter";
        fs::create_directories(program.parent_path());
        std::ofstream(program) << "#!/bin/sh\nout=\"$(dirname \"$0\")/args.txt\"\n: > \"$out\"\n"
                                  "pwd >> \"$out\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out\"; done\n";
        ::chmod(program.c_str(), 0755);
    }
    void TearDown() override
    {
        // The observer and the prompt hold a pointer to this fixture, so both are taken out before
        // it goes away.
        SetProgramExitObserver({});
        SetExportSaveDialog({});
        BriefingTest::TearDown();
    }
    // Makes the formset count as installed, with its file name as property 1 and the settings text
    // as property 9. The whole entry is replaced, so a later call leaves nothing of the earlier
    // targets.
    void Install(const std::wstring& exports)
    {
        host.installedMasters[L"Traffic.zkvt"] = {{1, L"Traffic.zkvt"}, {9, L"<Custom>" + exports + L"</Custom>"}};
    }
    // Gives an empty list when no program has run, as the file is then missing.
    std::vector<std::string> Recorded()
    {
        std::ifstream in(program.parent_path() / "args.txt");
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }
};

// Position 1 is the custom target, because the standard PDF element before it takes position 0.
TEST_F(CustomExportTest, ControlFileTargetGetsLiteralArguments)
{
    const fs::path work = dir / "work";
    fs::create_directories(work);
    Install(L"<Export Standard=\"GenericPdf\"/><Export><MenuText>To RMS</MenuText><Prompt><Type><File><SaveAsType>"
            L"<Extension>rms</Extension></SaveAsType></File></Type></Prompt><Delivery><Format>ini</Format></Delivery>"
            L"<ShellExecute><Operation>open</Operation><File>" + program.wstring() + L"</File><Directory>" +
            work.wstring() + L"</Directory><Parameters>\"&amp;Delivery\" --to \"&amp;Destination\" \"a b\" -q"
            L"</Parameters></ShellExecute></Export>");
    auto doc = NewCase();
    // The chosen name holds quotes, a semicolon and a command substitution. It must arrive as one
    // unchanged argument, so neither the splitting of the parameters nor a shell may act on the
    // inserted value.
    const fs::path chosen = dir / "out \"x\"; rm -rf y $(z).rms";
    answer = chosen.wstring();
    OnCustomExport(*doc, 1);
    {
        // The script fills args.txt while it runs, so the file is complete only after its exit has
        // been counted.
        std::unique_lock g(lock);
        ended.wait(g, [&] { return endedCount == 1; });
    }
    const auto args = Recorded();
    // One line for the working directory and five for the arguments: the control file, "--to", the
    // chosen file, "a b" and "-q".
    ASSERT_EQ(args.size(), 6u);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(args[0], work.string());
    EXPECT_EQ(args[2], "--to");
    EXPECT_EQ(args[3], chosen.string());
    EXPECT_EQ(args[4], "a b");
    EXPECT_EQ(args[5], "-q");
    // The delivered control file is a temporary one without a presentation path.
    EXPECT_NE(args[1].find("tmp!"), std::string::npos);
    // The default "-" would come back if the key were missing, so an empty result shows that the
    // key is there without a value.
    EXPECT_EQ(GetPrivateProfileStringW(L"HostApp", L"PPPFileName", L"-", Unicode::FromUtf8(args[1])), L"");
    EXPECT_EQ(GetPrivateProfileStringW(L"Counts", L"photos", L"", Unicode::FromUtf8(args[1])), L"0");
}

TEST_F(CustomExportTest, OnlyAnInstalledFormsetStartsPrograms)
{
    // Not installed: the embedded settings are never read; the standard pair only.
    host.masterProperties[9] = L"<Custom><Export><MenuText>Evil</MenuText></Export></Custom>";
    // The settings above sit only in the case's own master, and no entry was added to the
    // installed formsets.
    auto doc = NewCase();
    std::vector<std::shared_ptr<kFormsetExport>> list;
    GetCustomExportDefinitions(*doc, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->promptKind, 3);
    EXPECT_EQ(list[1]->promptKind, 4);
    // A position outside the list does nothing; a cancelled prompt starts nothing.
    Install(L"<Export><MenuText>A</MenuText><Prompt><Type><File/></Type></Prompt><ShellExecute><Operation>open"
            L"</Operation><File>" + program.wstring() + L"</File></ShellExecute></Export>");
    // The list now has one target, so 0 is its only valid position; 9 and -1 test both sides of
    // it.
    OnCustomExport(*doc, 9);
    OnCustomExport(*doc, -1);
    answer.reset();
    OnCustomExport(*doc, 0);
    EXPECT_FALSE(fs::exists(program.parent_path() / "args.txt"));
    EXPECT_TRUE(host.messages.empty());
}

// A case form with two required items that are empty.
kDrawing* AddRequiredForm(CDossekDoc& doc)
{
    InstallDrawingFormHooks();
    auto* form = new kDrawing(L"Report", DgmScale());
    form->SetPropertyInt(82, SceneType_Form);
    kLayer* layer = form->AddLayer(L"Form Entry");
    // The y axis points up, so each item lies below the one before: the first spans -100 to -900,
    // the second -1100 to -1900.
    int32_t top = 0;
    for (const wchar_t* name : {L"First", L"Second"}) {
        auto* t = new fiText(WorldRect{100, top - 100, 4000, top - 900}, name);
        t->SetProperty(ItemProp::Label, name);
        // With this rule an empty item is reported by its label, as in "First is required."
        t->SetProperty(ItemProp::ValidationRule, L"100");
        layer->AddShape(t, false);
        top -= 1000;
    }
    doc.GetWorkbook()->Scenes().AddTail(form);
    return form;
}

// Each row runs one target on a new case and compares the boxes shown with whether the save prompt
// came. The prompt is always cancelled here, so no row gets as far as a delivery.
TEST_F(CustomExportTest, ValidationComesBeforeThePromptAndOnlyStopEnds)
{
    std::vector<ExportSaveRequest> asked;
    SetExportSaveDialog([&](const ExportSaveRequest& r) -> std::optional<std::wstring> {
        asked.push_back(r);
        return std::nullopt;
    });
    // The failing items follow the message, one on each line, in the order they have on the form.
    const std::wstring failing = L"\nFirst is required.\nSecond is required.";
    // The text used when OnError has no Message; the menu text fills its placeholder.
    const std::wstring standard = GlobalUtil::FormatPlaceholders(LoadResString(8304), {L"Send It"});
    // Warn shows the box and still prompts, stop shows it and ends the run. With the items filled
    // stop stays silent, and without OnError the empty items are not checked at all.
    struct Row {
        const wchar_t* validation;
        bool filled;
        std::vector<std::wstring> boxes;
        bool prompted;
    } rows[] = {
        {L"<OnError Action=\"warn\"/>", false, {standard + failing}, true},
        {L"<OnError Action=\"Stop\" Message=\"Fix:\\nnow\"/>", false, {L"Fix:\r\nnow" + failing}, false},
        {L"<OnError Action=\"stop\"/>", true, {}, true},
        {L"", false, {}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(Unicode::ToUtf8(r.validation));
        Install(std::wstring(L"<Export><MenuText>Send It</MenuText><Validation>") + r.validation +
                L"</Validation><Prompt><Heading>Where</Heading><Type><File><SaveAsType><Description>State"
                L"</Description><Extension>st</Extension></SaveAsType><NamePrefix>ST_</NamePrefix></File></Type>"
                L"</Prompt></Export>");
        auto doc = NewCase();
        kDrawing* form = AddRequiredForm(*doc);
        if (r.filled)
            for (const wchar_t* name : {L"First", L"Second"})
                form->FindLayer(L"Form Entry")->Exec_TextSet(form, name, L"filled");
        // The host outlives the loop pass, so its lists are emptied to hold only what this run
        // shows.
        host.messages.clear();
        host.errorBoxes.clear();
        asked.clear();
        OnCustomExport(*doc, 0);
        EXPECT_EQ(host.errorBoxes, r.boxes);
        EXPECT_EQ(host.messages.size(), r.boxes.size()) << "every box has the error icon";
        ASSERT_EQ(asked.size(), r.prompted ? 1u : 0u);
        if (r.prompted) {
            // The heading titles only the folder prompt.
            EXPECT_EQ(asked[0].title, L"");
            // The prefix, the fallback name of a case that was never saved, and the extension:
            // "ST_" + "Vistrel" + ".st".
            EXPECT_EQ(asked[0].fileName, L"ST_Vistrel.st");
            EXPECT_EQ(asked[0].defaultExtension, L"st");
            EXPECT_EQ(asked[0].filterDescription, L"State");
        }
    }
}

TEST_F(CustomExportTest, ChosenFolderLosesItsTrailingSlashesAndIsRemembered)
{
    CSettingsMgr settings;
    // Points at a local object, so the pointer is cleared at the end of the test, before the
    // object is destroyed.
    briefing.settings = &settings;
    const fs::path out = dir / "Out";
    fs::create_directories(out);
    std::vector<std::pair<std::wstring, std::wstring>> prompts;
    SetExportFolderDialog([&](const std::wstring& heading, const std::wstring& start) -> std::optional<std::wstring> {
        prompts.emplace_back(heading, start);
        // Two slashes are added to the chosen folder; neither may show up in the arguments or in
        // the remembered setting.
        return out.wstring() + L"//";
    });
    Install(L"<Export><MenuText>To Folder</MenuText><Prompt><Heading>Pick one</Heading><Type><Folder/></Type>"
            L"</Prompt><ShellExecute><Operation>open</Operation><File>" + program.wstring() + L"</File>"
            L"<Directory>&amp;Destination</Directory><Parameters>--in &amp;Destination</Parameters></ShellExecute>"
            L"</Export>");
    auto doc = NewCase();
    for (int run = 1; run <= 2; ++run) {
        OnCustomExport(*doc, 0);
        std::unique_lock g(lock);
        // The count runs on over both passes, so the second pass waits for 2 and not for 1.
        ended.wait(g, [&] { return endedCount == run; });
    }
    EXPECT_EQ(Recorded(), (std::vector<std::string>{out.string(), "--in", out.string()}));
    // The folder is remembered under the target's key, which here comes from the menu text: "To
    // Folder" gives "ToFolder".
    EXPECT_EQ(settings.GetProfileStringW(L"FolderLastUsed", L"ToFolder", L""), out.wstring());
    // The second prompt starts in the folder the first one chose.
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0], (std::pair<std::wstring, std::wstring>{L"Pick one", L""}));
    EXPECT_EQ(prompts[1].second, out.wstring());
    // The lambda refers to locals of this test, so it must not stay installed after they are gone.
    SetExportFolderDialog({});
    briefing.settings = nullptr;
}

// The proposed name comes from the formula if it gives a result, else from the case's file name,
// else it is "Vistrel". The prefix and the extension are added in all three cases.
TEST_F(CustomExportTest, ProposedNameFallsBackInOrder)
{
    std::vector<std::wstring> proposed;
    SetExportSaveDialog([&](const ExportSaveRequest& r) -> std::optional<std::wstring> {
        proposed.push_back(r.fileName);
        return std::nullopt;
    });
    host.formulas[L"=Case"] = L"Crash 12.x";
    // This result counts as a failed formula: the rows with "=Bad" expect the same name as those
    // without a formula.
    host.formulas[L"=Bad"] = L"!no such item";
    struct Row {
        const wchar_t* path; // of the case; empty: never saved
        const wchar_t* formula;
        // A formula result is changed more than a file name: "Crash 12.x" loses ".x" and its space
        // becomes a hyphen, giving "Crash-12", while "Case 7.vqs" only loses its extension.
        const wchar_t* expected;
    } rows[] = {
        {L"", L"", L"P_Vistrel.st"},
        {L"", L"=Bad", L"P_Vistrel.st"},
        {L"", L"=Case", L"P_Crash-12.st"},
        {L"/cases/Case 7.vqs", L"", L"P_Case 7.st"},
        {L"/cases/Case 7.vqs", L"=Bad", L"P_Case 7.st"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(Unicode::ToUtf8(std::wstring(r.path) + L" " + r.formula));
        Install(std::wstring(L"<Export><MenuText>M</MenuText><Prompt><Type><File><SaveAsType><Extension>st</Extension>"
                             L"</SaveAsType><NamePrefix>P_</NamePrefix><NameFormula>") +
                r.formula + L"</NameFormula></File></Type></Prompt></Export>");
        auto doc = NewCase();
        if (*r.path)
            doc->SetPathName(r.path, false);
        proposed.clear();
        OnCustomExport(*doc, 0);
        EXPECT_EQ(proposed, std::vector<std::wstring>{r.expected});
    }
}

TEST_F(CustomExportTest, ConversionWithoutItsTransformNamesTheMissingFile)
{
    answer = (dir / "converted.vqs").wstring();
    Install(L"<Export><MenuText>Convert</MenuText><Prompt><Type><File><SaveAsType><Extension>vqs</Extension>"
            L"</SaveAsType></File></Type></Prompt><Delivery><Format>Dossek</Format><Transform>&amp;PgmFldr/x/up.xsl"
            L"</Transform><Formset>New.zkvt</Formset></Delivery></Export>");
    auto doc = NewCase();
    // The message names the path after the program folder placeholder has been replaced by the
    // install folder.
    const std::wstring text =
        GlobalUtil::FormatPlaceholders(LoadResString(8305), {briefing.install.wstring() + L"/x/up.xsl"});
    // The same text goes to a box when there are windows and to the log when there are none, but
    // not to both.
    for (const bool ui : {false, true}) {
        SCOPED_TRACE(ui ? "with windows" : "batch");
        host.userInterface = ui;
        host.errorBoxes.clear();
        doc_test::LogCapture log;
        OnCustomExport(*doc, 0);
        EXPECT_EQ(host.errorBoxes, ui ? std::vector<std::wstring>{text} : std::vector<std::wstring>{});
        EXPECT_EQ(log.Has(Unicode::ToUtf8(text)), !ui);
        EXPECT_FALSE(fs::exists(dir / "converted.vqs"));
    }
    host.userInterface = false;
}

TEST_F(CustomExportTest, UploadWritesOneXmlAndTellsWhereItIs)
{
    const char* old = std::getenv("XDG_DOCUMENTS_DIR");
    // The value is copied because setenv may invalidate the pointer that getenv gave; later the
    // pointer is only tested for null.
    const std::string saved = old ? old : "";
    // A user without a documents folder yet gets one.
    ::setenv("XDG_DOCUMENTS_DIR", (dir / "home" / "docs").c_str(), 1);
    auto doc = NewCase();
    EXPECT_EQ(OnUpdateUploadToState(*doc).text, L"Upload");
    // The lower-case name shows that the "BIRS" prefix is matched in any case.
    host.masterProperties[1] = L"birsTraffic.zkvt";
    host.masterProperties[5] = L"Crash"; // the formset's XML root: it writes XML
    const UploadCommandState state = OnUpdateUploadToState(*doc);
    EXPECT_EQ(state.text, L"Upload to Indiana BIRS");
    EXPECT_TRUE(state.enabled);

    ASSERT_TRUE(doc->StoreToFile((dir / "First.vqs").wstring()));
    doc->SetPathName((dir / "First.vqs").wstring(), false);
    OnUploadToState(*doc);
    const fs::path folder = dir / "home" / "docs" / "BIRS Upload";
    EXPECT_TRUE(fs::exists(folder / "First.xml"));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(Unicode::ToUtf8(host.messages[0]), (folder / "First.xml").string() + " is ready for upload");
    // Only the path changes and no Second.vqs is stored, so the XML must come from the open case,
    // with just its name taken from the path.
    doc->SetPathName((dir / "Second.vqs").wstring(), false);
    OnUploadToState(*doc);
    EXPECT_FALSE(fs::exists(folder / "First.xml"));
    EXPECT_TRUE(fs::exists(folder / "Second.xml"));
    EXPECT_EQ(host.errorBoxes, host.messages) << "the success message has the error icon too";
    // A folder that cannot be made tells why it could not.
    fs::remove_all(folder);
    // The link points at a target that does not exist. The name is taken but is no folder, so
    // making the folder fails with "file exists".
    fs::create_symlink(dir / "gone" / "target", folder);
    host.messages.clear();
    OnUploadToState(*doc);
    // Two boxes are left from the successful uploads, since only the messages list was cleared;
    // the third is this failure.
    ASSERT_EQ(host.errorBoxes.size(), 3u);
    const std::wstring reason = Unicode::FromUtf8(std::make_error_code(std::errc::file_exists).message());
    EXPECT_EQ(host.errorBoxes.back(),
              GlobalUtil::FormatPlaceholders(LoadResString(5032), {L"BIRS Upload", L"BIRS Upload"}) + L"\n\n" +
                  reason);
    if (old)
        ::setenv("XDG_DOCUMENTS_DIR", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DOCUMENTS_DIR");
}

} // namespace
