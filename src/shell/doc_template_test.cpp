// The case template and the document manager: open limit, reuse of an untouched new
// case, frames, opening files, and the recent-file list in user.ini.
#include <gtest/gtest.h>

#include <functional>

#include "core/appdata_path.h"
#include "document/case_test_fixture.h"
#include "interchange/case_xml.h"
#include "interchange/case_xml_fixture.h"
#include "shell/app_common.h"
#include "shell/message_box_types.h"
#include "shell/doc_template.h"
#include "shell/shell_doc_host.h"
#include "tests/support/string_table.h"

using namespace doc_test;
namespace fs = std::filesystem;

namespace {

// Records each message it receives, in order. The same type serves as a frame and as the view
// below it.
struct FakeFrame : CMsgTarget {
    std::vector<UINT> got;
    FakeFrame* child = nullptr;
    LRESULT WindowProc(UINT msg, WPARAM, LPARAM, MsgPayload*) override
    {
        got.push_back(msg);
        return 1;
    }
    // Gives the descendant walk its way to the view; a frame without a child ends the walk.
    void ForEachChild(const std::function<void(CMsgTarget&)>& fn) override
    {
        if (child)
            fn(*child);
    }
};

// A frame counts as visible from the moment InitialUpdateFrame names it, so clearing shown hides
// every frame. Destroying one only notes its handle: the object stays, and its messages can still
// be read.
struct Frames : IDocFrameFactory {
    std::vector<std::unique_ptr<FakeFrame>> frames;
    // Shared by all the frames, so its record mixes the messages of every case.
    FakeFrame view;  // one view below every frame
    bool fail = false;
    std::vector<uint32_t> shown, destroyed;
    WinHandle main;
    WinHandle CreateFrame(CDossekDoc&, WinHandle) override
    {
        if (fail)
            return {};
        frames.push_back(std::make_unique<FakeFrame>());
        frames.back()->child = &view;
        return frames.back()->GetSafeHandle();
    }
    void InitialUpdateFrame(WinHandle f, CDossekDoc&, bool visible) override
    {
        if (visible)
            shown.push_back(f.Value());
    }
    void DestroyFrame(WinHandle f) override { destroyed.push_back(f.Value()); }
    std::function<void(WinHandle)> onRelease;
    void ReleaseFrameViews(WinHandle f) override
    {
        if (onRelease)
            onRelease(f);
    }
    bool IsFrameVisible(WinHandle f) override { return std::count(shown.begin(), shown.end(), f.Value()) > 0; }
    void SetMainFrame(WinHandle f) override { main = f; }
    WinHandle GetMainFrame() override { return main; }
    FakeFrame* Of(WinHandle h)
    {
        for (auto& f : frames)
            if (f->GetSafeHandle() == h)
                return f.get();
        return nullptr;
    }
};

class DocTemplateTest : public CaseTest {
protected:
    CAppCommon app;
    std::vector<std::wstring> boxes;
    // The default stands until a test sets IDYES or IDNO before the call that asks.
    intptr_t answer = 1;  // the button every message box returns

    void SetUp() override
    {
        CaseTest::SetUp();
        // The document host reads the same settings as the application, so a value a test writes
        // reaches both.
        host.settings = &app.GetSettingsMgr();
        // With 1 a new case depends on its default formset, which the limit test uses to make
        // initialisation fail; with 0 it opens without one.
        app.GetSettingsMgr().WriteProfileInt(L"FormsetCustomSettings", L"HideCaseWizard", 0);
        app.SetMessageBoxPresenter([this](const MessageBoxRequest& r) {
            boxes.push_back(r.content);
            return answer;
        });
        SetResStringLoader([](uint32_t id) {
            // The placeholder receives the product name, so the limit test can check the finished
            // sentence.
            if (id == 8504)
                return std::wstring(L"%1 is unable to open additional documents");
            // the English table's own texts, as the program shows them
            if (id == 61700 || id == 40965)
                return test_strings::ReadSource(test_strings::EnglishSourcePath())[id];
            return CaseTestString(id);
        });
        app.CreateDocManager();
    }
    void TearDown() override
    {
        // Must come before the base fixture is taken down, while the host the documents use is
        // still there. It finds nothing left when a test has already released them.
        app.ReleaseDocuments();
        CaseTest::TearDown();
    }
    CDocManagerEx& Docs() { return *app.GetOwnDocManager(); }
    CDossekDocTemplate& Template() { return *app.GetDossekDocTemplate(); }

    // A saved case file.
    fs::path SavedCase(const std::string& name)
    {
        // This document is never in the template, so opening the path later takes the full route
        // and not the already-open one.
        auto doc = NewCase();
        const fs::path path = dir / name;
        EXPECT_TRUE(doc->OnSaveDocument(W(path))) << Unicode::ToUtf8(doc->ErrorText());
        return path;
    }
};

TEST_F(DocTemplateTest, FileNewKeepsToTheLimitAndReusesAnUntouchedHiddenCase)
{
    Frames frames;
    Template().SetFrameFactory(&frames);
    // Two cases may open, so the third attempt below meets the limit.
    app.GetSettingsMgr().WriteProfileInt(L"Document", L"OpenMax", 2);
    std::wstring message;
    app.OpenNewDocument(L"", L"", message);
    ASSERT_EQ(Template().GetDocumentCount(), 1u);
    CDossekDoc* first = Template().GetDocuments()[0];
    EXPECT_EQ(first->GetTitle(), L"Dossek1");
    EXPECT_EQ(frames.main, Template().GetFrame(*first));
    EXPECT_EQ(frames.shown.size(), 1u);

    // hidden and untouched: used again, its frame and views told in order
    frames.shown.clear();
    // Clearing shown made the frame invisible; the case has no path and no changes, so it meets
    // every condition for reuse.
    app.OpenNewDocument(L"", L"", message);
    ASSERT_EQ(Template().GetDocumentCount(), 1u);
    FakeFrame* frame = frames.Of(Template().GetFrame(*first));
    // The exact list also shows that making the case sent its frame nothing. Frame and view are
    // recorded apart, so the order between the two records is not checked here.
    EXPECT_EQ(frame->got, (std::vector<UINT>{1884, 1874, 1725}));
    EXPECT_EQ(frames.view.got, (std::vector<UINT>{1747, 1746}));

    // showing: a second case; then the limit refuses a third
    app.OpenNewDocument(L"", L"", message);
    EXPECT_EQ(Template().GetDocumentCount(), 2u);
    app.OpenNewDocument(L"", L"", message);
    EXPECT_EQ(Template().GetDocumentCount(), 2u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], L"Vistrel is unable to open additional documents");

    // a message to every case frame
    app.SendToDocumentFrames(1902);
    // Both cases are open, so the message must be the last one each frame received.
    for (auto& f : frames.frames)
        EXPECT_EQ(f->got.back(), 1902u);

    // a frame that cannot be made, or a case that cannot be initialised (its default
    // formset is not installed): nothing opens, the empty-document message shows, and
    // the next case takes the number the failed one would have had
    app.GetSettingsMgr().WriteProfileInt(L"Document", L"OpenMax", 4);
    frames.fail = true;
    app.OpenNewDocument(L"", L"", message);
    // The entry made before CreateFrame was taken out again.
    EXPECT_EQ(Template().GetDocumentCount(), 2u);
    EXPECT_EQ(boxes.back(), L"failed to create an empty document");
    frames.fail = false;
    app.GetSettingsMgr().WriteProfileInt(L"FormsetCustomSettings", L"HideCaseWizard", 1);
    app.GetSettingsMgr().WriteProfileStringW(L"FormsetCustomSettings", L"DefaultFormsetName", L"Missing.zkvt");
    boxes.clear();
    app.OpenNewDocument(L"", L"", message);
    EXPECT_EQ(Template().GetDocumentCount(), 2u);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), L"failed to create an empty document");
    // One, not two: the failed frame left nothing to destroy, while the failed initialisation
    // already had a frame to give back.
    EXPECT_EQ(frames.destroyed.size(), 1u);
    app.GetSettingsMgr().WriteProfileInt(L"FormsetCustomSettings", L"HideCaseWizard", 0);
    // Two cases were counted; neither failure moved the number on.
    EXPECT_EQ(Template().NextUntitledName(), L"Dossek3");

    // a workbook import without a formset that converts workbooks says why
    frames.fail = false;
    // Refused while the formset is being picked, before a document is made.
    app.OpenNewDocument(W(dir / "workbook.xml"), L"", message);
    EXPECT_EQ(Template().GetDocumentCount(), 2u);
    EXPECT_FALSE(message.empty());
    // a workbook path that is no location imports nothing: the new case stays empty
    const size_t shownBoxes = boxes.size();
    // Emptied so that the check after the next call says something about that call.
    message.clear();
    app.OpenNewDocument(L"workbook.xml", L"", message);
    EXPECT_EQ(Template().GetDocumentCount(), 3u);
    EXPECT_EQ(boxes.size(), shownBoxes);
    EXPECT_TRUE(message.empty());
    EXPECT_EQ(Template().GetDocuments()[2]->GetTitle(), L"Dossek3");
    app.ReleaseDocuments();  // the frames go first
    // One from the failed initialisation and three from the open cases.
    EXPECT_EQ(frames.destroyed.size(), 4u);
}

TEST_F(DocTemplateTest, FileNewImportsCaseXmlIntoAnUntitledCase)
{
    Frames frames;
    Template().SetFrameFactory(&frames);
    // Replaces the loader from SetUp with one that knows the texts of the case XML import.
    SetResStringLoader([](uint32_t id) { return case_xml_test::CaseXmlString(id); });
    case_xml_test::InstallIncidentFormset(host);
    auto exported = case_xml_test::MakeIncidentCase(L"Ford", L"imported note");
    const fs::path xml = dir / "case.xml";
    ASSERT_TRUE(DossekStoreToImplicitXml(*exported, W(xml), L"", false).Succeeded());
    // From here only the XML file carries the note.
    exported.reset();

    std::wstring message;
    app.OpenNewDocument(L"", W(xml), message);
    ASSERT_EQ(Template().GetDocumentCount(), 1u);
    CDossekDoc* doc = Template().GetDocuments()[0];
    // An imported case has no path of its own: it is untitled like any new one and takes the first
    // number.
    EXPECT_EQ(doc->GetPathName(), L"");
    EXPECT_EQ(doc->GetTitle(), L"Dossek1");
    EXPECT_EQ(frames.shown.size(), 1u);
    const fs::path again = dir / "again.xml";
    // Exporting once more lets the note be looked for in plain text after its way from XML into
    // the case and back.
    ASSERT_TRUE(DossekStoreToImplicitXml(*doc, W(again), L"", false).Succeeded());
    std::ifstream in(again);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("imported note"), std::string::npos);
    EXPECT_TRUE(boxes.empty());

    // another formset version: the question; No opens nothing, Yes imports
    host.installedMasters[L"Incident.zkvt"][3] = L"3.0";
    answer = IDNO;
    app.OpenNewDocument(L"", W(xml), message);
    // The No is given before any document is made.
    EXPECT_EQ(Template().GetDocumentCount(), 1u);
    ASSERT_EQ(boxes.size(), 1u);
    // Searching backwards from position 0 matches only at the start, so this pins the opening
    // words and leaves the rest of the message free.
    EXPECT_EQ(boxes[0].rfind(L"The Desktop Formset (Incident Report)", 0), 0u);
    answer = IDYES;
    // The first case is showing and cannot be reused, so accepting adds a second.
    app.OpenNewDocument(L"", W(xml), message);
    EXPECT_EQ(Template().GetDocumentCount(), 2u);
    // The question was cleared once it had been answered with Yes.
    EXPECT_TRUE(message.empty());

    // a formset that is not installed: the error, nothing opens
    host.installedMasters.clear();
    app.OpenNewDocument(L"", W(xml), message);
    EXPECT_EQ(Template().GetDocumentCount(), 2u);
    EXPECT_EQ(boxes.back().rfind(L"Unable to load formset.", 0), 0u);
    // The frame factory is a local of this test and is gone by the time TearDown runs, so the
    // documents must give their frames back now.
    app.ReleaseDocuments();
}

// A case XML whose formset names a transform goes through a temporary "out.xml" that
// carries the short lifetime, [TempFiles] LifetimeMinutes read as DDHHMM.
TEST_F(DocTemplateTest, ATransformedCaseXmlPassesThroughAShortLivedTemporaryFile)
{
    Frames frames;
    Template().SetFrameFactory(&frames);
    SetResStringLoader([](uint32_t id) { return case_xml_test::CaseXmlString(id); });
    case_xml_test::InstallIncidentFormset(host);
    auto exported = case_xml_test::MakeIncidentCase(L"Ford", L"transformed note");
    const fs::path xml = dir / "case.xml";
    ASSERT_TRUE(DossekStoreToImplicitXml(*exported, W(xml), L"", false).Succeeded());
    exported.reset();
    // The list converts the formset to itself, so the transform is used although no other formset
    // is involved.
    std::ofstream(host.formsets / "FormsetTransformList.xml")
        << "<List><Formset convertFrom='Incident.zkvt' transform='same.xsl' convertTo='Incident.zkvt'/></List>";
    // An identity transform: every node and attribute is copied unchanged. The note alone would
    // not prove that it ran; the temporary file found below does.
    std::ofstream(host.formsets / "same.xsl")
        << "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
           "<xsl:template match='@*|node()'><xsl:copy><xsl:apply-templates select='@*|node()'/></xsl:copy>"
           "</xsl:template></xsl:stylesheet>";
    const fs::path data = dir / "tempdata";
    struct TempData {
        // Temporary files go to a folder of this test's own, where they can be counted. The
        // destructor takes the provider away even when an ASSERT leaves the test early.
        explicit TempData(const fs::path& folder) { kAppdataPath::SetDataFolderProvider([folder] { return W(folder); }); }
        ~TempData() { kAppdataPath::SetDataFolderProvider(nullptr); }
    } tempData(data);
    // 00 days, 01 hours and 00 minutes: one hour.
    app.GetSettingsMgr().WriteProfileStringW(L"TempFiles", L"LifetimeMinutes", L"000100");
    // The import takes the lifetime from the cached globals, so the new setting counts only after
    // this reload.
    app.GetGlobalsMgr().LoadCachedSettings();

    std::wstring message;
    app.OpenNewDocument(L"", W(xml), message);
    ASSERT_EQ(Template().GetDocumentCount(), 1u);
    EXPECT_TRUE(boxes.empty());
    std::vector<std::string> transformed;
    for (const auto& e : fs::directory_iterator(data))
        if (e.path().filename().string().ends_with(".out.xml"))
            transformed.push_back(e.path().filename().string());
    ASSERT_EQ(transformed.size(), 1u);
    // The name carries the lifetime digits just as the setting gives them.
    EXPECT_EQ(transformed[0].rfind("tmp!000100!", 0), 0u) << transformed[0];
    const fs::path again = dir / "again.xml";
    ASSERT_TRUE(DossekStoreToImplicitXml(*Template().GetDocuments()[0], W(again), L"", false).Succeeded());
    std::ifstream in(again);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("transformed note"), std::string::npos);

    // a transform that fails: the case is still made, and its conversion says why
    std::ofstream(host.formsets / "same.xsl") << "<not-a-stylesheet/>";
    // Emptied so that the sum below counts only what the failing transform reports.
    host.messages.clear();
    app.OpenNewDocument(L"", W(xml), message);
    // A failed import does not undo the case: the document was initialised before the import
    // began.
    EXPECT_EQ(Template().GetDocumentCount(), 2u);
    // The report may arrive as a message box or through the host; either way there must be exactly
    // one.
    EXPECT_EQ(boxes.size() + host.messages.size(), 1u);
    app.ReleaseDocuments();
}

TEST_F(DocTemplateTest, AnOlderCaseOpensAsItsConversionUnderItsOwnPath)
{
    // No frame factory is installed in this test, so the cases open without frames, as in a batch
    // run.
    SetResStringLoader([](uint32_t id) { return case_xml_test::CaseXmlString(id); });
    case_xml_test::InstallIncidentFormset(host);
    const fs::path file = dir / "old.vqs";
    {
        // Saved inside its own scope, so the writing document is gone before the file is opened.
        auto doc = case_xml_test::MakeIncidentCase(L"Ford", L"older note");
        ASSERT_TRUE(doc->OnSaveDocument(W(file))) << Unicode::ToUtf8(doc->ErrorText());
    }
    // The host is told that the case holds version 2 while version 3 is installed, which makes the
    // case an older one.
    host.embeddedVersion = kFormsetVersion{2, L"2.1"};
    host.installedVersion = kFormsetVersion{3, L"2.2"};
    CDossekDoc* opened = Template().OpenDocumentFile(W(file), false);
    ASSERT_NE(opened, nullptr);
    // The contents came from the conversion, yet the document carries the path that was asked for.
    EXPECT_EQ(opened->GetPathName(), W(file));
    EXPECT_FALSE(opened->GetReadOnly());
    const fs::path again = dir / "again.xml";
    ASSERT_TRUE(DossekStoreToImplicitXml(*opened, W(again), L"", false).Succeeded());
    std::ifstream in(again);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("older note"), std::string::npos);
    // Without this the next open would find the case already open and return it unexamined.
    Template().DestroyDocument(*opened);

    // the transform the list names is missing: the case opens read-only after the message
    std::ofstream(host.formsets / "FormsetTransformList.xml")
        << "<List><Formset convertFrom='Incident.zkvt' version='2.1' transform='gone.xsl' convertTo='New.zkvt'/></List>";
    opened = Template().OpenDocumentFile(W(file), false);
    // A missing transform does not fail the upgrade check: it only asks for read-only, and the
    // case opens unconverted.
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->GetReadOnly());
    ASSERT_EQ(host.messages.size(), 1u);  // the read-only warning is only logged
    EXPECT_EQ(host.messages[0].rfind(L"Unable to upgrade dossek.", 0), 0u);
}

TEST_F(DocTemplateTest, OpeningFilesAndTheRecentFileList)
{
    const fs::path a = SavedCase("a.vqs"), b = SavedCase("b.vqs");
    // Installs the sink; without it the paths opened below would not reach the list.
    Docs().LoadStdProfileSettings();
    CDossekDoc* opened = Template().OpenDocumentFile(W(a));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(Template().OpenDocumentFile(W(a)), opened);  // already open
    ASSERT_NE(Template().OpenDocumentFile(W(b)), nullptr);
    EXPECT_EQ(Template().GetDocumentCount(), 2u);
    // Asking for the first file again returned early, before SetPathName, so it did not move to
    // the front.
    EXPECT_EQ(Docs().GetRecentFiles().Names(), (std::vector<std::wstring>{W(b), W(a)}));
    // Already stored although nothing here called Save: the sink did it.
    EXPECT_EQ(app.GetSettingsMgr().GetProfileStringW(L"Recent File List", L"File1", L""), W(b));

    // a file that does not open leaves no document behind
    EXPECT_EQ(Template().OpenDocumentFile(W(dir / "missing.vqs")), nullptr);
    EXPECT_EQ(Template().GetDocumentCount(), 2u);

    // a recent file that is gone leaves the list
    CRecentFileList& recent = Docs().GetRecentFiles();
    // Put in by hand, since a file that does not exist could not get into the list by opening.
    recent.Add(W(dir / "gone.vqs"));
    EXPECT_TRUE(Docs().HasRecentFile(0));
    EXPECT_FALSE(Docs().OpenRecentFile(0));
    // Removing index 0 moved the others up, leaving two names at 0 and 1; index 2 is therefore
    // empty.
    EXPECT_EQ(recent[0], W(b));
    EXPECT_FALSE(Docs().HasRecentFile(2));

    // at most ten, most recent first, one entry per file whatever its letter case
    for (int i = 0; i < 12; ++i)
        recent.Add(L"/cases/c" + std::to_wstring(i) + L".vqs");
    // The twelve adds left c11 down to c2. The file c5 is among them, so the upper-case spelling
    // replaces it and moves to the front, and the count stays at ten.
    recent.Add(L"/CASES/C5.VQS");
    ASSERT_EQ(recent.Names().size(), 10u);
    EXPECT_EQ(recent[0], L"/CASES/C5.VQS");
    EXPECT_EQ(recent[1], L"/cases/c11.vqs");
    recent.Save(app.GetSettingsMgr());
    // A fresh list proves that Save and Load agree on the section, the keys and the order.
    CRecentFileList reread(10);
    reread.Load(app.GetSettingsMgr());
    EXPECT_EQ(reread.Names(), recent.Names());

    // closing a case through the host takes it from the template
    CDossekDoc* last = Template().GetDocuments().back();
    Template().DestroyDocument(*last);
    EXPECT_EQ(Template().GetDocumentCount(), 1u);
}

TEST_F(DocTemplateTest, InteractiveRunsNeedFrames)
{
    // No factory is installed yet, so both ways of opening a case must refuse.
    Template().SetFramesRequired(true);
    std::wstring message;
    app.OpenNewDocument(L"", L"", message);
    EXPECT_EQ(Template().GetDocumentCount(), 0u);
    EXPECT_EQ(Template().OpenDocumentFile(W(SavedCase("c.vqs"))), nullptr);
    Frames frames;
    Template().SetFrameFactory(&frames);
    // The same file opens as soon as a factory is there; the refusal left nothing behind that
    // stands in its way.
    CDossekDoc* doc = Template().OpenDocumentFile(W(dir / "c.vqs"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(frames.main, Template().GetFrame(*doc));
    std::vector<WinHandle> views;
    Template().CollectViews(views);
    EXPECT_EQ(views.size(), 1u);
    app.ReleaseDocuments();
    EXPECT_EQ(frames.destroyed.size(), 1u);
}

} // namespace

TEST_F(DocTemplateTest, CloseAllEndsEveryCaseWithoutAskingOrQuitting)
{
    Frames frames;
    Template().SetFrameFactory(&frames);
    std::wstring message;
    app.OpenNewDocument(L"", L"", message);
    // The first case is showing, so this adds a second instead of reusing it.
    app.OpenNewDocument(L"", L"", message);
    ASSERT_EQ(Template().GetDocumentCount(), 2u);
    std::vector<fs::path> scratch;
    for (CDossekDoc* doc : Template().GetDocuments()) {
        // Unsaved changes would be the reason to ask the user, so the empty list of boxes at the
        // end means something.
        doc->SetModifiedFlag(true);
        ASSERT_NE(doc->GetPendingDocfile(), nullptr);
        // The path is noted now, because the document that knows it will be gone when the file is
        // checked.
        scratch.push_back(fs::path(Unicode::ToUtf8(doc->PendingDocfile().GetPath())));
        EXPECT_TRUE(fs::exists(scratch.back()));
    }
    // Each frame's views let go while its case still holds its scenes.
    std::vector<bool> contentsStood;
    // Runs during the close, when the template must still list the case: GetFrame is how the
    // released frame is matched to its document.
    frames.onRelease = [&](WinHandle f) {
        for (CDossekDoc* doc : Template().GetDocuments())
            if (Template().GetFrame(*doc) == f)
                contentsStood.push_back(doc->PeekWorkbook() != nullptr);
    };
    // The program's document host tells the frames.
    CShellDocHost shellHost(app);
    SetDossekDocHost(&shellHost);
    Docs().CloseAllDocuments(true);
    // The fixture's host is put back before the local one goes out of scope, so later calls do not
    // reach a dead object.
    SetDossekDocHost(&host);
    // Exactly one release per case, each with its workbook still in place.
    EXPECT_EQ(contentsStood, std::vector<bool>({true, true}));
    EXPECT_EQ(Template().GetDocumentCount(), 0u);
    EXPECT_EQ(frames.destroyed.size(), 2u);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(host.quits.empty());  // a batch run keeps its exit code
    // Closing also removes each case's pending file from disk, even though the changes were never
    // saved.
    for (const fs::path& p : scratch)
        EXPECT_FALSE(fs::exists(p)) << p;
}

TEST_F(DocTemplateTest, AFormsetMasterOfThisVersionOpensEditable)
{
    auto master = NewCase();
    // This property alone turns an ordinary case into a formset master.
    master->SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    // With this extension the file skips the upgrade check, which looks only at .vqs files.
    const fs::path path = dir / "master.zkvt";
    ASSERT_TRUE(master->OnSaveDocument(W(path))) << Unicode::ToUtf8(master->ErrorText());
    master.reset();
    CDossekDoc* opened = Template().OpenDocumentFile(W(path));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->GetDocType(), DocType_FormsetMaster);
    ASSERT_NE(opened->GetHeader(), nullptr);
    // Equal versions make the older-than test false, so no read-only request is raised and the
    // master stays editable.
    EXPECT_EQ(opened->GetHeader()->version, CDossekDocHdr::kCurrentVersion);
    EXPECT_FALSE(opened->IsReadOnly());
}
