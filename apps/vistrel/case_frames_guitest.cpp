// The program's case windows over the real application, document manager and case
// files: keys reach the prompts, Save As writes a new file, closes ask their questions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "case_frames.h"
#include "case_wizard_setup.h"
#include "core/appdata_path.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "document/dossek_doc.h"
#include "drawing/workbook_coll.h"
#include "platform/resources/resource_library.h"
#include "platform/win32/unicode.h"
#include "print/printer_record.h"
#include "rasterizer/rasterizer_pool.h"
#include "rasterizer/rasterizer_proxy.h"
#include "shell/dossek_app.h"
#include "shell/formsets.h"
#include "shell/message_box_types.h"
#include "shapes/cmd.h"
#include "tests/support/temp_dir.h"
#include "ui/base/gui_test_support.h"
#include "ui/base/task_dialog.h"
#include "ui/base/ui_dialog.h"
#include "ui/base/ui_frame.h"
#include "ui/frame/frame_hosts.h"
#include "ui/formentry/form_entry_wnd.h"
#include "ui/formentry/view_form_entry.h"
#include "ui/views/drawing_edit_wnd.h"
#include "ui/views/print_view_commands.h"
#include "ui/views/view_dgm_editor.h"
#include "ui/webeditor/svg_editor_view.h"

#include <wx/uiaction.h>
#include <wx/webview.h>
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "caseservice/case_actions.h"
#include "forms/fi_text.h"
#include "ui/caseservice/case_wizard.h"
#include "symbols/symbol_mgr.h"
#include "ui/base/search_edit.h"
#include "ui/symbols/symbol_bar.h"
#include "ui/symbols/symbol_dialog.h"
#include "ui/symbols/symbol_list_ctrl.h"
#include "ui/symbols/symbol_tree_ctrl.h"

namespace {

namespace fs = std::filesystem;
using ui::test::WaitUntil;

// X key symbols and the hardware codes of the test server's keyboard.
wxKeyEvent CaseKey(uint32_t keysym, uint32_t hardware, bool ctrl, bool shift, bool alt)
{
    wxKeyEvent e(wxEVT_CHAR_HOOK);
    e.m_rawCode = keysym;
    e.m_rawFlags = hardware;
    e.SetControlDown(ctrl);
    e.SetShiftDown(shift);
    e.SetAltDown(alt);
    return e;
}
constexpr uint32_t kKeyO = 'o', kHwO = 32, kKeyS = 's', kHwS = 39, kKeyF4 = 0xFFC1, kHwF4 = 70;

// Answers the program's message box (a task dialog) with a button.
class AnswerTaskDialog : public wxExpectModalBase<ui::CTaskDialog, AnswerTaskDialog> {
public:
    explicit AnswerTaskDialog(int id) : m_id(id) {}

protected:
    int OnInvoked(ui::CTaskDialog*) const override { return m_id; }

private:
    int m_id;
};

class ProgramFrames : public ::testing::Test {
protected:
    TempDir dir{"case_frames"};
    std::unique_ptr<CDossekApp> app;
    std::unique_ptr<CaseFrames> frames;
    // The texts of the message boxes the program showed, in order.
    std::vector<std::wstring> questions;
    int quits = 0;

    static void SetUpTestSuite()
    {
        const auto lib = fs::path(VISTREL_BINARY_DIR) / "bin" / "Locale" / "en-US" / "Lingpak_en-US.so";
        std::string error;
        const ResourceLibrary* l = ResourceLibrary::Open(lib, &error);
        ASSERT_NE(l, nullptr) << error;
        ResourceLibrary::SetCurrent(l);
        SetResStringLoader([](uint32_t id) { return ResourceLibrary::LoadCurrentString(id); });
    }
    static void TearDownTestSuite()
    {
        SetResStringLoader({});
        ResourceLibrary::SetCurrent(nullptr);
    }
    void SetUp() override
    {
        app = std::make_unique<CDossekApp>();
        frames = std::make_unique<CaseFrames>(*app);
        ui::CUiFrame::SetOnLastFrameClosed([] {});
        // The program's own message boxes, noted as they show.
        app->SetMessageBoxPresenter([this](const MessageBoxRequest& r) -> intptr_t {
            questions.push_back(r.content);
            ui::TaskDialogSpec spec{r.content, r.mainInstruction, r.expandedInformation, r.expandedControlText,
                                    r.collapsedControlText, r.windowTitle, r.footer, r.type, r.owner, r.rightToLeft};
            return ui::PresentMessageBox(spec);
        });
        app->GetDocHost().SetQuitHandler([this](int) { ++quits; });
        CShellDocHost::WindowHandlers windows;
        windows.canCloseFrame = [](WinHandle frame) { return CaseFrames::CanCloseFrame(frame); };
        windows.askSaveAsPath = [](CDossekDoc&, const std::wstring& proposed) { return ui::AskCaseSavePath(proposed); };
        app->GetDocHost().SetWindowHandlers(std::move(windows));
        // The fixture cases' formset, which a save embeds.
        const fs::path forms = dir.path() / "Forms";
        fs::create_directories(forms);
        std::ofstream(forms / "Traffic.zkvt", std::ios::binary) << "formset bytes";
        app->GetGlobalsMgr().GetFormsets().SetFormsFolder(Unicode::FromUtf8(forms.string()));
        app->CreateDocManager();
        app->SetDocFrameFactory(frames.get());
        ui::SetFrameAppServices(frames.get());
        SetAppCmdTarget(app.get());
        CDocManagerEx* documents = app->GetOwnDocManager();
        documents->GetTemplate().SetFramesRequired(true);
        documents->GetTemplate().SetFrameFactory(frames.get());
        documents->SetOpenPrompt([] { return ui::AskCaseOpenPath(); });
    }
    void TearDown() override
    {
        app->ReleaseDocuments();
        for (ui::CUiFrame* f : std::vector<ui::CUiFrame*>(ui::CUiFrame::Frames()))
            f->Destroy();
        WaitUntil([] { return ui::CUiFrame::Frames().empty(); });
        SetAppCmdTarget(nullptr);
        ui::SetFrameAppServices(nullptr);
        app->SetDocFrameFactory(nullptr);
        ui::CUiFrame::SetOnLastFrameClosed({});
        app.reset();
        frames.reset();
    }
    CDossekDocTemplate& Cases() { return *app->GetDossekDocTemplate(); }
    fs::path Fixture(const std::string& name)
    {
        const fs::path path = dir.path() / name;
        fs::copy_file(fs::path(VISTREL_TEST_DATA_DIR) / "document/case-gsf.vqs", path);
        return path;
    }
    // A case of the fixture formset whose one scene is `scene`, saved through the host.
    static void SaveCaseOf(kDrawing* scene, const fs::path& path)
    {
        CDossekDoc doc;
        doc.GetWorkbook()->Scenes().AddTail(scene);
        doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        doc.SetDocProperty(DocPropertyId::FormsetFileName, L"Traffic.zkvt");
        std::wstring error;
        ASSERT_TRUE(doc.PreparePendingFile(error)) << Unicode::ToUtf8(error);
        ASSERT_TRUE(doc.OnSaveDocument(Unicode::FromUtf8(path.string()))) << Unicode::ToUtf8(doc.ErrorText());
        doc.OnCloseDocument();
    }
    static ui::CFrameCommon* FrameOf(CDossekDocTemplate& cases, CDossekDoc& doc)
    {
        return dynamic_cast<ui::CFrameCommon*>(CMsgTarget::FromHandle(cases.GetFrame(doc)));
    }
};

// Help Topics stays in the menus while the help file the globals manager found is there.
TEST_F(ProgramFrames, HelpTopicsNamesTheInstalledHelpFile)
{
    const fs::path help = dir.path() / "Help.chm";
    std::ofstream(help, std::ios::binary) << "help";
    app->GetGlobalsMgr().helpFile = Unicode::FromUtf8(help.string());
    EXPECT_EQ(frames->HelpDocumentPath(57667), std::optional<std::wstring>(Unicode::FromUtf8(help.string())));
}

// A rasterizer server whose browsers never come online tells the main window, from its own
// thread: message 0x7FFC with wParam 18 reaches the main frame on the user-interface thread.
TEST_F(ProgramFrames, RasterizerInitFailureReachesTheMainFrame)
{
    struct Probe : ui::CUiFrame {
        Probe() : ui::CUiFrame(nullptr, "probe") {}
        std::vector<WPARAM> failures;
        LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload) override
        {
            if (msg == Rasterizer::kRasterizerInitFailedMessage)
                failures.push_back(wParam);
            return ui::CUiFrame::WindowProc(msg, wParam, lParam, payload);
        }
    };
    struct NoBrowsers : Rasterizer::CRasterizerPoolHandler {
        Rasterizer::CSvgRasterizerPool* pool = nullptr;
        void createRasterizerBrowser() override
        {
            Rasterizer::PageRequest r;
            r.fromHost = true;
            r.action = Rasterizer::kHostInitFailed;
            pool->queueEvent(std::move(r));
        }
        void closeRasterizerBrowser(int) override {}
        void executeRasterizerFunction(int, const std::string&, const std::string&) override {}
    } host;
    auto* probe = new Probe;
    ui::CUiFrame::SetMainFrame(probe);
    zmq::context_t ctx(1, 1023);
    Rasterizer::CSvgRasterizerPool pool(ctx, host, "{}", 2, "inproc://frames_r1", "inproc://frames_r2");
    host.pool = &pool;
    pool.StartThread();
    std::string error;
    ASSERT_EQ(pool.WaitForThreadStart(7500, error), Rasterizer::kOk);
    Rasterizer::CSvgRasterizerProxy proxy;
    ASSERT_EQ(proxy.BindSockets(ctx, "inproc://frames_r1", "inproc://frames_r2"), Rasterizer::kOk);
    ASSERT_EQ(proxy.Handshake(5000), Rasterizer::kOk);
    EXPECT_EQ(proxy.WaitForBrowsersReady(20000), Rasterizer::kBrowserInitError);
    EXPECT_TRUE(WaitUntil([&] { return !probe->failures.empty(); }));
    EXPECT_EQ(probe->failures, std::vector<WPARAM>{18});
    EXPECT_EQ(proxy.Close(5000, 5000), Rasterizer::kOk);
    pool.Join();
}

TEST_F(ProgramFrames, KeysOpenAndSaveCasesAndClosingAsksForEachChangedCase)
{
    const fs::path first = Fixture("first.vqs"), second = Fixture("second.vqs");
    CDossekDoc* a = Cases().OpenDocumentFile(Unicode::FromUtf8(first.string()), true);
    ASSERT_NE(a, nullptr);
    ui::CFrameCommon* fa = FrameOf(Cases(), *a);
    ASSERT_NE(fa, nullptr);
    EXPECT_EQ(ui::CUiFrame::MainFrame(), fa);
    EXPECT_TRUE(fa->IsShown());
    EXPECT_EQ(fa->GetTitle().ToStdWstring(), L"first.vqs - " + app->GetAppTitle());

    // The keys of the case window's table.
    EXPECT_EQ(fa->CommandOfKey(CaseKey(kKeyO, kHwO, true, false, false)), 57601);
    EXPECT_EQ(fa->CommandOfKey(CaseKey(kKeyS, kHwS, true, false, false)), 57603);
    EXPECT_EQ(fa->CommandOfKey(CaseKey('S', kHwS, true, true, false)), 57604);

    // Ctrl+O asks for a case; the second case gets a window of its own, which becomes
    // the main window as the active case's.
    wxKeyEvent open = CaseKey(kKeyO, kHwO, true, false, false);
    wxTEST_DIALOG(fa->ProcessWindowEvent(open), wxExpectModal<wxFileDialog>(wxString::FromUTF8(second.string())));
    ASSERT_EQ(Cases().GetDocumentCount(), 2u);
    CDossekDoc* b = Cases().GetDocuments()[1];
    ui::CFrameCommon* fb = FrameOf(Cases(), *b);
    ASSERT_NE(fb, nullptr);
    EXPECT_NE(fb, fa);
    EXPECT_TRUE(fa->IsShown() && fb->IsShown());
    EXPECT_EQ(ui::CUiFrame::MainFrame(), fb);

    // Ctrl+Shift+S in the second window saves its case under a new name.
    const fs::path renamed = dir.path() / "renamed.vqs";
    wxKeyEvent saveAs = CaseKey('S', kHwS, true, true, false);
    wxTEST_DIALOG(fb->ProcessWindowEvent(saveAs), wxExpectModal<wxFileDialog>(wxString::FromUTF8(renamed.string())));
    ASSERT_TRUE(fs::exists(renamed)) << Unicode::ToUtf8(b->ErrorText());
    EXPECT_EQ(b->GetPathName(), Unicode::FromUtf8(renamed.string()));
    fb->UpdateWindowUI(wxUPDATE_UI_RECURSE); // the idle update pass
    EXPECT_EQ(fb->GetTitle().ToStdWstring(), L"renamed.vqs - " + app->GetAppTitle());
    if (std::system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") == 0) {
        const std::string check = "/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                                  "sys.exit(0 if o.listdir() else 1)\" '" + renamed.string() + "'";
        EXPECT_EQ(std::system(check.c_str()), 0);
    }

    // Both changed: the first window's close asks; Cancel keeps case, window and file.
    a->SetModifiedFlag(true);
    b->SetModifiedFlag(true);
    const auto firstBytes = fs::file_size(first);
    const auto firstTime = fs::last_write_time(first);
    bool closed = true;
    wxTEST_DIALOG(closed = fa->Close(), AnswerTaskDialog(ui::kIdCancel));
    EXPECT_FALSE(closed);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], SaveQuestionText(L"first.vqs"));
    EXPECT_EQ(Cases().GetDocumentCount(), 2u);
    EXPECT_TRUE(a->IsModified());
    EXPECT_EQ(fs::file_size(first), firstBytes);

    // Asked again: No closes it unsaved and the second window becomes the main one.
    wxTEST_DIALOG(fa->Close(), AnswerTaskDialog(ui::kIdNo));
    ASSERT_TRUE(WaitUntil([&] { return Cases().GetDocumentCount() == 1 && ui::CUiFrame::Frames().size() == 1; }));
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(ui::CUiFrame::MainFrame(), fb);
    EXPECT_EQ(fs::file_size(first), firstBytes);

    // Alt+F4 is the system close: the last case asks, Yes saves, and the run ends.
    const auto savedBefore = fs::last_write_time(renamed);
    wxKeyEvent altF4 = CaseKey(kKeyF4, kHwF4, false, false, true);
    wxTEST_DIALOG(fb->ProcessWindowEvent(altF4); WaitUntil([&] { return questions.size() == 3; }),
                  AnswerTaskDialog(ui::kIdYes));
    ASSERT_EQ(questions.size(), 3u);
    EXPECT_EQ(questions[2], SaveQuestionText(L"renamed.vqs"));
    ASSERT_TRUE(WaitUntil([&] { return Cases().GetDocumentCount() == 0 && quits == 1; }));
    EXPECT_NE(fs::last_write_time(renamed), savedBefore);
}

// The main window follows the active case: activating another case's window makes it the
// main one, and its case the printer's.
TEST_F(ProgramFrames, ActivatingACaseWindowMakesItTheMainWindow)
{
    // Two cases whose first scene is a diagram, so each window shows a view.
    const fs::path first = dir.path() / "first.vqs", second = dir.path() / "second.vqs";
    for (const fs::path& path : {first, second}) {
        auto* diagram = new kDrawing(L"Sketch", DgmScale());
        diagram->SetProperty(82, L"9");
        ASSERT_NO_FATAL_FAILURE(SaveCaseOf(diagram, path));
    }
    CDossekDoc* a = Cases().OpenDocumentFile(Unicode::FromUtf8(first.string()), false);
    CDossekDoc* b = Cases().OpenDocumentFile(Unicode::FromUtf8(second.string()), false);
    ASSERT_TRUE(a && b);
    ui::CFrameCommon* fa = FrameOf(Cases(), *a);
    ui::CFrameCommon* fb = FrameOf(Cases(), *b);
    ASSERT_TRUE(fa && fb);
    ASSERT_EQ(ui::CUiFrame::MainFrame(), fb);
    auto activate = [](ui::CFrameCommon* frame, bool active) {
        wxActivateEvent e(wxEVT_ACTIVATE, active, frame->GetId());
        e.SetEventObject(frame);
        frame->ProcessWindowEvent(e);
    };
    activate(fa, true);
    EXPECT_EQ(ui::CUiFrame::MainFrame(), fa);
    EXPECT_EQ(app->GetPrinterDocument(), a);
    activate(fb, true);
    EXPECT_EQ(ui::CUiFrame::MainFrame(), fb);
    EXPECT_EQ(app->GetPrinterDocument(), b);
    // A frame losing the focus changes nothing.
    activate(fb, false);
    EXPECT_EQ(ui::CUiFrame::MainFrame(), fb);

    // The diagram views let go of their scenes as their cases close.
    for (ui::CFrameCommon* frame : {fa, fb})
        frame->Close();
    ASSERT_TRUE(WaitUntil([&] { return Cases().GetDocumentCount() == 0; }));
}

// The print dialogs start from the application's current printer, which the active case
// made current: a case naming a printer this machine lacks leaves the one before it.
TEST_F(ProgramFrames, ThePrintDialogsStartFromTheCurrentPrinter)
{
    struct Printers : kPrinterSystem {
        std::optional<kPrinterRecord> DefaultPrinter() override { return OpenPrinter(kPrtSettingsEx{}); }
        std::optional<kPrinterRecord> OpenPrinter(const kPrtSettingsEx& wanted) override
        {
            const std::wstring name = wanted.printerName.empty() ? L"Office" : wanted.printerName;
            if (name != L"Office" && name != L"Lab")
                return std::nullopt;
            kPrinterRecord r;
            r.printerName = name;
            r.ApplyDeclared(wanted);
            return r;
        }
    } printers;
    struct Restore {
        kPrinterSystem* previous;
        ~Restore() { SetPrinterSystem(previous); }
    } restore{SetPrinterSystem(&printers)};
    const fs::path first = dir.path() / "first.vqs", second = dir.path() / "second.vqs";
    for (const fs::path& path : {first, second}) {
        auto* diagram = new kDrawing(L"Sketch", DgmScale());
        diagram->SetProperty(82, L"9");
        ASSERT_NO_FATAL_FAILURE(SaveCaseOf(diagram, path));
    }
    CDossekDoc* a = Cases().OpenDocumentFile(Unicode::FromUtf8(first.string()), false);
    CDossekDoc* b = Cases().OpenDocumentFile(Unicode::FromUtf8(second.string()), false);
    ASSERT_TRUE(a && b);
    a->SetDocProperty(27, L"Lab|2|5|7||||");
    b->SetDocProperty(27, L"Gone|1|1|7||||");
    ui::CFrameCommon* fa = FrameOf(Cases(), *a);
    ui::CFrameCommon* fb = FrameOf(Cases(), *b);
    ASSERT_TRUE(fa && fb);
    for (ui::CFrameCommon* frame : {fa, fb}) {
        wxActivateEvent e(wxEVT_ACTIVATE, true, frame->GetId());
        e.SetEventObject(frame);
        frame->ProcessWindowEvent(e);
    }
    EXPECT_EQ(app->GetPrinterDocument(), b);
    kPrinterRecord printer;
    ASSERT_TRUE(ui::CDossekViewPrint::CasePrinter(*b, printer));
    EXPECT_EQ(printer.printerName, L"Lab");
    EXPECT_EQ(printer.orientation, 2);
    // A case that is not the printer's yet becomes it first.
    a->SetDocProperty(27, L"Office|1|1|7||||");
    ASSERT_TRUE(ui::CDossekViewPrint::CasePrinter(*a, printer));
    EXPECT_EQ(printer.printerName, L"Office");
    EXPECT_EQ(app->GetPrinterDocument(), a);

    for (ui::CFrameCommon* frame : {fa, fb})
        frame->Close();
    ASSERT_TRUE(WaitUntil([&] { return Cases().GetDocumentCount() == 0; }));
}

// Answers a file dialog with a path after noting the folder it opened in.
class ChooseFileNotingFolder : public wxExpectModalBase<wxFileDialog, ChooseFileNotingFolder> {
public:
    ChooseFileNotingFolder(const fs::path& answer, wxString* opened) : m_answer(answer), m_opened(opened) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        *m_opened = dialog->GetDirectory();
        dialog->SetPath(wxString::FromUTF8(m_answer.string()));
        return wxID_OK;
    }

private:
    fs::path m_answer;
    wxString* m_opened;
};

// The backstage's file prompt opens where its path points (the folder itself, or a file's
// folder), and the folder of the chosen case leads the recent folders afterwards.
TEST_F(ProgramFrames, TheFilePromptStartsAtItsPathAndRemembersTheChosenFolder)
{
    const fs::path cases = dir.path() / "cases", other = dir.path() / "other";
    fs::create_directories(cases);
    fs::create_directories(other);
    const fs::path chosen = Fixture("chosen.vqs");
    fs::rename(chosen, other / "chosen.vqs");
    const struct {
        std::wstring start;
        wxString opensIn;
    } rows[] = {
        {Unicode::FromUtf8(cases.string()), wxString::FromUTF8(cases.string())},
        {Unicode::FromUtf8((cases / "old.vqs").string()), wxString::FromUTF8(cases.string())},
        {L"", wxString()},
    };
    for (const auto& row : rows) {
        std::wstring path = row.start;
        wxString opened = "unset";
        bool confirmed = false;
        wxTEST_DIALOG(confirmed = frames->PromptFileName(path, true), ChooseFileNotingFolder(other / "chosen.vqs", &opened));
        EXPECT_TRUE(confirmed);
        EXPECT_EQ(opened, row.opensIn) << Unicode::ToUtf8(row.start);
        EXPECT_EQ(path, Unicode::FromUtf8((other / "chosen.vqs").string()));
    }
    const std::vector<std::wstring> recent = frames->RecentFolders();
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0], Unicode::FromUtf8(fs::canonical(other).string()) + L"/");

    // Cancel adds no folder.
    std::wstring path = Unicode::FromUtf8(cases.string());
    wxTEST_DIALOG(EXPECT_FALSE(frames->PromptFileName(path, true)), wxExpectDismissableModal<wxFileDialog>(wxID_CANCEL));
    EXPECT_EQ(frames->RecentFolders().size(), 1u);
}

} // namespace

namespace {

TEST_F(ProgramFrames, ImportedArchivesThatCannotBeReadGiveTheirReasonAndOpenNothing)
{
    for (const auto& [id, name] : {std::pair{40979u, "broken.vqsm"}, std::pair{41020u, "broken.vmrz"}}) {
        const fs::path file = dir.path() / name;
        std::ofstream(file, std::ios::binary) << "not a zip archive";
        const std::wstring path = Unicode::FromUtf8(file.string());
        std::wstring error;
        EXPECT_FALSE(frames->ImportCaseFile(id, path, error)) << name;
        EXPECT_EQ(error, L"Unable to open document file " + path);
        EXPECT_EQ(Cases().GetDocumentCount(), 0u);
    }
}

// The case XML taken out of a mobile archive stays for the temporary-file clean-up.
TEST_F(ProgramFrames, AnImportedMobileArchiveLeavesItsXmlForTheCleanUp)
{
    const fs::path data = dir.path() / "data";
    fs::create_directories(data);
    kAppdataPath::SetDataFolderProvider([&] { return Unicode::FromUtf8(data.string()); });
    const fs::path archive = dir.path() / "case.vqsm";
    const std::string script = "import zipfile\nz = zipfile.ZipFile('" + archive.string() +
                               "', 'w')\nz.writestr('export.xml', '<CASE/>')\nz.close()\n";
    const int made = std::system(("/usr/bin/python3 -c \"" + script + "\"").c_str());
    // The XML holds no metadata: the import refuses it with a message, after the extraction.
    std::wstring error;
    if (made == 0)
        wxTEST_DIALOG(frames->ImportCaseFile(40979, Unicode::FromUtf8(archive.string()), error),
                      wxExpectModal<wxMessageDialog>(wxID_OK));
    kAppdataPath::SetDataFolderProvider(nullptr);
    ASSERT_EQ(made, 0);
    EXPECT_EQ(error, L"");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(data))
        left.push_back(e.path().filename().string());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].substr(0, 4), "tmp!");
    EXPECT_EQ(fs::path(left[0]).extension(), ".xml");
}

TEST_F(ProgramFrames, ADiagramOnScreenLetsGoOfItsSceneAsItsCaseCloses)
{
    // A case whose first scene is a diagram, saved through the program's host.
    const fs::path path = dir.path() / "diagram.vqs";
    auto* diagram = new kDrawing(L"Sketch", DgmScale());
    diagram->SetProperty(82, L"9");
    ASSERT_NO_FATAL_FAILURE(SaveCaseOf(diagram, path));
    const fs::path other = Fixture("other.vqs");
    CDossekDoc* doc = Cases().OpenDocumentFile(Unicode::FromUtf8(path.string()), false);
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(Cases().OpenDocumentFile(Unicode::FromUtf8(other.string()), false), nullptr);
    ui::CFrameCommon* frame = FrameOf(Cases(), *doc);
    ASSERT_NE(frame, nullptr);
    auto* view = dynamic_cast<ui::CViewDgmEditor*>(frame->GetClientView(ui::CFrameCommon::kLegacyViewId));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(frame->GetClientKind(), ui::CFrameCommon::kClientLegacy);
    ASSERT_NE(view->GetEditWnd()->GetDrawing(), nullptr);

    // Closed while shown: the editor lets go of the scene before the case empties.
    doc->SetModifiedFlag(true);
    wxTEST_DIALOG(frame->Close(), AnswerTaskDialog(ui::kIdNo));
    ASSERT_TRUE(WaitUntil([&] { return Cases().GetDocumentCount() == 1 && ui::CUiFrame::Frames().size() == 1; }));
}

// Options accepted over a case's form are one undo step of that form: undone in the form
// window, the settings are as they were.
TEST_F(ProgramFrames, OptionsChangedOverAFormAreUndoneInTheForm)
{
    const fs::path path = dir.path() / "form.vqs";
    auto* page = new kDrawing(L"Page 1", DgmScale(2, 2, 48.0, 100));
    page->SetPropertyInt(82, 1);
    page->AddLayer(L"Form Lines")->AddShape(new kCfWrap(new cfRect(WorldRect{0, 10000, 8000, 0})), false);
    page->AddLayer(L"Form Entry");
    ASSERT_NO_FATAL_FAILURE(SaveCaseOf(page, path));
    CSettingsMgr& settings = app->GetSettingsMgr();
    // The user settings as the program loads them from their file.
    const fs::path ini = dir.path() / "user.ini";
    {
        std::ofstream(ini) << "[Visual]\nGrayInactiveLayers=1\n";
    }
    ASSERT_TRUE(settings.LoadPropertyTree(Unicode::FromUtf8(ini.string())));
    settings.WriteProfileInt(L"Visual", L"GrayInactiveLayers", 1);
    kCmdSettingsChange::Store = &settings; // as the program installs it
    struct Restore {
        CaseFrames& frames;
        ~Restore()
        {
            kCmdSettingsChange::Store = nullptr;
            frames.SetOptionsSheet({});
        }
    } restore{*frames};
    kDrawing* optionsFor = nullptr;
    frames->SetOptionsSheet([&](wxWindow*, int, CDossekDoc*, kDrawing* drawing) {
        optionsFor = drawing;
        settings.WriteProfileInt(L"Visual", L"GrayInactiveLayers", 0);
        return true;
    });
    CDossekDoc* doc = Cases().OpenDocumentFile(Unicode::FromUtf8(path.string()), false);
    ASSERT_NE(doc, nullptr);
    ui::CFrameCommon* frame = FrameOf(Cases(), *doc);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->GetClientKind(), ui::CFrameCommon::kClientForm);
    auto* view = dynamic_cast<ui::CViewFormEntry*>(frame->GetClientView(ui::CFrameCommon::kFormViewId));
    ASSERT_TRUE(view && view->GetEntryWnd() && view->GetEntryWnd()->GetDrawing());
    kDrawing* form = view->GetEntryWnd()->GetDrawing();
    const size_t steps = form->History().Count();

    ASSERT_TRUE(frame->OnCmdMsg(33400, 0, nullptr, nullptr));
    EXPECT_EQ(optionsFor, form); // the sheet edits the options of the drawing on screen
    EXPECT_EQ(settings.GetProfileInt(L"Visual", L"GrayInactiveLayers", -1), 0);
    // The applied settings are in the file at once (the sheet stub wrote only the store,
    // as an import kept by a cancelled sheet does).
    CSettingsMgr onDisk;
    ASSERT_TRUE(onDisk.LoadPropertyTree(Unicode::FromUtf8(ini.string())));
    EXPECT_EQ(onDisk.GetProfileInt(L"Visual", L"GrayInactiveLayers", -1), 0);
    ASSERT_EQ(form->History().Count(), steps + 1);
    ASSERT_TRUE(view->GetEntryWnd()->OnCmdMsg(57643, 0, nullptr, nullptr));
    EXPECT_EQ(settings.GetProfileInt(L"Visual", L"GrayInactiveLayers", -1), 1);
    // Closed as a user closes it: the form window lets go of the form first.
    doc->SetModifiedFlag(false);
    frame->Close();
    ASSERT_TRUE(WaitUntil([&] { return Cases().GetDocumentCount() == 0; }));
}

// Options over an SVG diagram are a step of its scene; with no settings to go back to,
// the sheet does not open.
TEST_F(ProgramFrames, OptionsOverAnSvgDiagramAreAStepOfItsScene)
{
    const fs::path path = dir.path() / "svg.vqs";
    auto* diagram = new kDrawing(L"Sketch", DgmScale());
    diagram->SetProperty(82, L"0");
    diagram->SetDiagramSvg(L"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\"/>");
    ASSERT_NO_FATAL_FAILURE(SaveCaseOf(diagram, path));
    std::string error;
    ASSERT_TRUE(ui::SetWebEditorResourceDb(std::string(VISTREL_BINARY_DIR) + "/bin/System/editor_resource_prod.db", error)) << error;
    CSettingsMgr& settings = app->GetSettingsMgr();
    settings.WriteProfileInt(L"Visual", L"GrayInactiveLayers", 1);
    kCmdSettingsChange::Store = &settings;
    struct Restore {
        CaseFrames& frames;
        ~Restore()
        {
            kCmdSettingsChange::Store = nullptr;
            frames.SetOptionsSheet({});
        }
    } restore{*frames};
    std::vector<kDrawing*> shownFor;
    frames->SetOptionsSheet([&](wxWindow*, int, CDossekDoc*, kDrawing* drawing) {
        shownFor.push_back(drawing);
        settings.WriteProfileInt(L"Visual", L"GrayInactiveLayers", 0);
        return true;
    });
    CDossekDoc* doc = Cases().OpenDocumentFile(Unicode::FromUtf8(path.string()), false);
    ASSERT_NE(doc, nullptr);
    ui::CFrameCommon* frame = FrameOf(Cases(), *doc);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->GetClientKind(), ui::CFrameCommon::kClientWeb);
    auto* view = dynamic_cast<ui::CSvgEditorHostView*>(frame->GetClientView(ui::CFrameCommon::kFirstWebViewId));
    ASSERT_TRUE(view && view->GetScene());
    kDrawing* scene = view->GetScene();
    const size_t steps = scene->History().Count();

    frames->ShowOptions(*frame, 0);
    ASSERT_EQ(shownFor, std::vector<kDrawing*>{scene});
    ASSERT_EQ(scene->History().Count(), steps + 1);
    kToolContext none;
    ASSERT_TRUE(scene->History().UndoStep(none));
    EXPECT_EQ(settings.GetProfileInt(L"Visual", L"GrayInactiveLayers", -1), 1);

    settings.SetPropertyTree(nullptr);
    frames->ShowOptions(*frame, 0);
    EXPECT_EQ(shownFor.size(), 1u);
    doc->SetModifiedFlag(false);
    frame->Close();
    ASSERT_TRUE(WaitUntil([&] { return Cases().GetDocumentCount() == 0; }));
}

// An SVG diagram opens in the case window's web editor; a rectangle dragged with the mouse
// and Save put the page's diagram into the case file, foreign markup kept.
TEST_F(ProgramFrames, AnSvgDiagramEditedInItsWindowIsSavedIntoTheCase)
{
    const fs::path path = dir.path() / "svg.vqs";
    auto* diagram = new kDrawing(L"Sketch", DgmScale());
    diagram->SetProperty(82, L"0");
    diagram->SetDiagramSvg(L"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" "
                           L"viewBox=\"0 0 400 300\"><circle cx=\"350\" cy=\"250\" r=\"20\" data-keep=\"yes\"/></svg>");
    ASSERT_NO_FATAL_FAILURE(SaveCaseOf(diagram, path));
    // The pages the build makes (the program finds them in its System folder).
    std::string error;
    ASSERT_TRUE(ui::SetWebEditorResourceDb(std::string(VISTREL_BINARY_DIR) + "/bin/System/editor_resource_prod.db", error)) << error;
    CDossekDoc* doc = Cases().OpenDocumentFile(Unicode::FromUtf8(path.string()), false);
    ASSERT_NE(doc, nullptr);
    ui::CFrameCommon* frame = FrameOf(Cases(), *doc);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->GetClientKind(), ui::CFrameCommon::kClientWeb);
    auto* view = dynamic_cast<ui::CSvgEditorHostView*>(frame->GetClientView(ui::CFrameCommon::kFirstWebViewId));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return view->IsDiagramLoaded(); }, std::chrono::milliseconds(60000)))
        << "editor state " << view->Proxy().state;

    // The ribbon's Rectangle, then a drag over the page (the diagram shows at 8,8, scale 1).
    ASSERT_TRUE(WaitUntil([&] { return view->Proxy().getCommandState("draw_rect")->enabled; }));
    SendCommand(frame, 33818);
    ASSERT_TRUE(WaitUntil([&] { return view->Proxy().getCommandState("draw_rect")->active; }));
    wxWebView* web = view->GetWebView();
    ASSERT_TRUE(WaitUntil([&] { return frame->IsShownOnScreen() && web->GetClientSize().x > 300; }));
    wxUIActionSimulator sim;
    const wxPoint from = web->ClientToScreen(wxPoint(108, 108)), to = web->ClientToScreen(wxPoint(208, 158));
    // The toolkit takes each simulated event in its turn.
    const auto settle = [] { WaitUntil([] { return false; }, std::chrono::milliseconds(50)); };
    sim.MouseMove(from);
    settle();
    sim.MouseDown();
    for (int i = 1; i <= 5; ++i) {
        sim.MouseMove(from + (to - from) * i / 5);
        settle();
    }
    sim.MouseUp();
    ASSERT_TRUE(WaitUntil([&] { return view->Proxy().modified; }));
    EXPECT_TRUE(doc->IsModified());

    const auto before = fs::last_write_time(path);
    SendCommand(frame, 57603);
    ASSERT_TRUE(WaitUntil([&] { return !doc->IsModified(); }));
    EXPECT_NE(fs::last_write_time(path), before);
    EXPECT_FALSE(view->Proxy().modified);
    // python3-olefile reads the case; the diagram's text is UTF-16 inside a zlib block.
    const fs::path script = dir.path() / "svg_rect.py";
    std::ofstream(script) << R"PY(import olefile, re, sys, zlib
found = []
with olefile.OleFileIO(sys.argv[1]) as o:
    for e in o.listdir(streams=True, storages=False):
        d = o.openstream(e).read()
        for m in re.finditer(rb"\x78[\x01\x5e\x9c\xda]", d):
            try:
                t = zlib.decompressobj().decompress(d[m.start():]).decode("utf-16-le", "replace")
            except zlib.error:
                continue
            if "<svg" in t:
                found.append(t)
ok = any('<rect x="100" y="100" width="100" height="50"' in t and 'data-keep="yes"' in t for t in found)
sys.exit(0 if ok else 1)
)PY";
    const std::string check = "/usr/bin/python3 '" + script.string() + "' '" + path.string() + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << check;

    // The first editor closed with its case, a new one is served the page and the saved
    // diagram.
    frame->Close();
    ASSERT_TRUE(WaitUntil([&] { return Cases().GetDocumentCount() == 0 && ui::CUiFrame::Frames().empty(); }));
    doc = Cases().OpenDocumentFile(Unicode::FromUtf8(path.string()), false);
    ASSERT_NE(doc, nullptr);
    frame = FrameOf(Cases(), *doc);
    ASSERT_NE(frame, nullptr);
    view = dynamic_cast<ui::CSvgEditorHostView*>(frame->GetClientView(ui::CFrameCommon::kFirstWebViewId));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return view->IsDiagramLoaded(); }, std::chrono::milliseconds(60000)));
    std::string svg;
    ASSERT_EQ(view->Proxy().storeDiagram(svg, error, "{}", {}, 20000), 0) << error;
    EXPECT_NE(svg.find(R"(<rect x="100" y="100" width="100" height="50")"), std::string::npos) << svg;
}

// Counts the modal dialogs that would show and cancels them unseen.
class CancelModals : public wxModalDialogHook {
public:
    CancelModals() { Register(); }
    ~CancelModals() override { Unregister(); }
    std::vector<wxString> titles;

protected:
    int Enter(wxDialog* dialog) override
    {
        titles.push_back(dialog->GetTitle());
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// The case manager's footer names the case's formset with the master's description and
// version.
TEST_F(ProgramFrames, TheCaseManagerNamesTheFormsetAndItsVersion)
{
    const fs::path formset = dir.path() / "Forms" / "Traffic.zkvt";
    {
        CDossekDoc master;
        master.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
        master.SetDocProperty(2, L"Traffic Report");
        master.SetDocProperty(3, L"4.2");
        auto* form = new kDrawing(L"Front", DgmScale());
        form->SetPropertyInt(82, SceneType_Form);
        form->SetProperty(77, L"Front");
        master.GetWorkbook()->Scenes().AddTail(form);
        ASSERT_TRUE(master.StoreToFile(Unicode::FromUtf8(formset.string())));
    }
    const fs::path path = dir.path() / "managed.vqs";
    auto* diagram = new kDrawing(L"Sketch", DgmScale());
    diagram->SetProperty(82, L"9");
    ASSERT_NO_FATAL_FAILURE(SaveCaseOf(diagram, path));
    CDossekDoc* doc = Cases().OpenDocumentFile(Unicode::FromUtf8(path.string()), false);
    ASSERT_NE(doc, nullptr);
    ui::CFrameCommon* frame = FrameOf(Cases(), *doc);
    ASSERT_NE(frame, nullptr);
    struct FooterOfModals : wxModalDialogHook {
        FooterOfModals() { Register(); }
        ~FooterOfModals() override { Unregister(); }
        std::vector<std::wstring> footers;
        int Enter(wxDialog* dialog) override
        {
            if (auto* d = dynamic_cast<ui::CUiDialog*>(dialog))
                if (wxWindow* label = d->GetDlgItem(5055))
                    footers.push_back(label->GetLabel().ToStdWstring());
            return wxID_CANCEL;
        }
        void Exit(wxDialog*) override {}
    } modals;
    frames->RunCaseManager(*frame);
    EXPECT_EQ(modals.footers, (std::vector<std::wstring>{L"Active Formset: Traffic Report  Version 4.2"}));
    doc->SetModifiedFlag(false);
    frame->Close();
    ASSERT_TRUE(WaitUntil([&] { return Cases().GetDocumentCount() == 0; }));
}

// The case manager's OK that removes a scene also removes the legacy editor's kept view
// of it; the scenes it keeps keep theirs.
TEST_F(ProgramFrames, TheCaseManagerForgetsTheViewOfASceneItRemoves)
{
    const fs::path formset = dir.path() / "Forms" / "Traffic.zkvt";
    {
        CDossekDoc master;
        master.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
        auto* form = new kDrawing(L"Front", DgmScale());
        form->SetPropertyInt(82, SceneType_Form);
        form->SetProperty(77, L"Front");
        master.GetWorkbook()->Scenes().AddTail(form);
        ASSERT_TRUE(master.StoreToFile(Unicode::FromUtf8(formset.string())));
    }
    const fs::path path = dir.path() / "forgotten.vqs";
    auto* first = new kDrawing(L"Sketch", DgmScale());
    first->SetProperty(82, L"9");
    first->SetProperty(77, L"Front");
    first->SetPropertyInt(78, 1);
    ASSERT_NO_FATAL_FAILURE(SaveCaseOf(first, path));
    CDossekDoc* doc = Cases().OpenDocumentFile(Unicode::FromUtf8(path.string()), false);
    ASSERT_NE(doc, nullptr);
    ui::CFrameCommon* frame = FrameOf(Cases(), *doc);
    ASSERT_NE(frame, nullptr);
    kWrkBk* wb = doc->GetWorkbook();
    auto* second = new kDrawing(L"Sketch 2", DgmScale());
    second->SetProperty(82, L"9");
    second->SetProperty(77, L"Front");
    second->SetPropertyInt(78, 2);
    wb->Scenes().AddTail(second);
    kDrawing* removed = wb->GetSceneAt(0);
    const int removedId = int(removed->GetId()), keptId = int(second->GetId());
    auto* legacy = dynamic_cast<ui::CViewDgmEditor*>(frame->GetClientView(ui::CFrameCommon::kLegacyViewId));
    ASSERT_NE(legacy, nullptr);
    for (kDrawing* scene : {removed, second, removed}) {
        frame->ActivateScene(*scene);
        ASSERT_TRUE(WaitUntil([&] { return legacy->GetScene() == scene; }));
    }
    int layer = 0;
    double zoom = 0, x = 0, y = 0;
    ASSERT_TRUE(frame->FindSceneViewState(removedId, layer, zoom, x, y));
    ASSERT_TRUE(frame->FindSceneViewState(keptId, layer, zoom, x, y));
    // The dialog deletes the first occurrence of the group and closes with OK.
    struct DeleteFirst : wxModalDialogHook {
        DeleteFirst() { Register(); }
        ~DeleteFirst() override { Unregister(); }
        int shown = 0;
        int Enter(wxDialog* dialog) override
        {
            auto* manager = dynamic_cast<ui::kCaseManageDlg*>(dialog);
            if (!manager)
                return wxID_CANCEL;
            ++shown;
            manager->CallAfter([manager] {
                manager->SelectContents(0);
                manager->OnControlCommand(4995);
                manager->OnOK();
            });
            return wxID_NONE;
        }
        void Exit(wxDialog*) override {}
    } modals;
    frames->RunCaseManager(*frame);
    EXPECT_EQ(modals.shown, 1);
    EXPECT_EQ(wb->FindSceneById(removedId), nullptr);
    ASSERT_NE(wb->FindSceneById(keptId), nullptr);
    EXPECT_FALSE(frame->FindSceneViewState(removedId, layer, zoom, x, y));
    EXPECT_TRUE(frame->FindSceneViewState(keptId, layer, zoom, x, y));
    doc->SetModifiedFlag(false);
    frame->Close();
    ASSERT_TRUE(WaitUntil([&] { return Cases().GetDocumentCount() == 0; }));
}

// The case manager's recalculation runs in the form view: a text item whose formula now
// gives another value is drawn again there (only its part of the window).
TEST_F(ProgramFrames, TheCaseManagersRecalculationRepaintsTheItemInTheFormView)
{
    const fs::path path = dir.path() / "recalc.vqs";
    auto* page = new kDrawing(L"Page 1", DgmScale(2, 2, 48.0, 100));
    page->SetPropertyInt(82, SceneType_Form);
    page->AddLayer(L"Form Lines")->AddShape(new kCfWrap(new cfRect(WorldRect{0, 10000, 8000, 0})), false);
    kLayer* entry = page->AddLayer(L"Form Entry");
    auto* source = new fiText(WorldRect{1000, 9000, 4000, 8000}, L"A");
    entry->AddShape(source, false);
    ASSERT_TRUE(entry->Exec_TextSet(page, L"A", L"1").Succeeded());
    auto* copy = new fiText(WorldRect{1000, 7000, 4000, 6000}, L"Total");
    copy->SetProperty(ItemProp::Formula, L"=A");
    entry->AddShape(copy, false);
    ASSERT_NO_FATAL_FAILURE(SaveCaseOf(page, path));
    CDossekDoc* doc = Cases().OpenDocumentFile(Unicode::FromUtf8(path.string()), false);
    ASSERT_NE(doc, nullptr);
    ui::CFrameCommon* frame = FrameOf(Cases(), *doc);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->GetClientKind(), ui::CFrameCommon::kClientForm);
    auto* view = dynamic_cast<ui::CViewFormEntry*>(frame->GetClientView(ui::CFrameCommon::kFormViewId));
    ASSERT_TRUE(view && view->GetEntryWnd() && view->GetEntryWnd()->GetDrawing());
    ui::kWndFormEntry& wnd = *view->GetEntryWnd();
    kLayer* shown = wnd.GetDrawing()->FindLayer(L"Form Entry");
    ASSERT_NE(shown, nullptr);
    auto* total = dynamic_cast<fiText*>(shown->FindShapeByName(L"Total"));
    ASSERT_NE(total, nullptr);
    ASSERT_EQ(total->GetText(), L"1");
    // The window painted and at rest; the source changes behind the formula's back.
    ASSERT_TRUE(WaitUntil([&] { return wnd.IsShownOnScreen() && wnd.PixelsDrawn() > 0; }));
    uint64_t drawn = wnd.PixelsDrawn();
    for (int settled = 0; settled < 5;) {
        wxYield();
        wnd.Update();
        settled = wnd.PixelsDrawn() == drawn ? settled + 1 : 0;
        drawn = wnd.PixelsDrawn();
    }
    ASSERT_TRUE(shown->Exec_TextSet(wnd.GetDrawing(), L"A", L"2").Succeeded());
    // The manager closes with OK without showing (a dialog over the window would have
    // its area drawn again when it goes).
    struct OkUnseen : wxModalDialogHook {
        OkUnseen() { Register(); }
        ~OkUnseen() override { Unregister(); }
        int shown = 0;
        int Enter(wxDialog* dialog) override
        {
            if (!dynamic_cast<ui::kCaseManageDlg*>(dialog))
                return wxID_CANCEL;
            ++shown;
            return 1;
        }
        void Exit(wxDialog*) override {}
    } modals;
    frames->RunCaseManager(*frame);
    EXPECT_EQ(modals.shown, 1);
    EXPECT_EQ(total->GetText(), L"2");
    EXPECT_TRUE(WaitUntil([&] {
        wnd.Update();
        return wnd.PixelsDrawn() > drawn;
    }));
    const wxSize client = wnd.GetClientSize();
    EXPECT_LT(wnd.PixelsDrawn() - drawn, uint64_t(client.x) * uint64_t(client.y));
    doc->SetModifiedFlag(false);
    frame->Close();
    ASSERT_TRUE(WaitUntil([&] { return Cases().GetDocumentCount() == 0; }));
}

// A new case is offered the wizard only when it has a first scene with nothing of any size
// in it; a case without scenes has nothing to ask about.
TEST_F(ProgramFrames, TheWizardIsOfferedOnlyForANewCaseWhoseFirstSceneHasNoExtent)
{
    CaseWizardSetup setup(*app);
    CSettingsMgr& settings = app->GetSettingsMgr();
    settings.WriteProfileInt(L"FormsetCustomSettings", L"HideCaseWizard", 0);
    settings.WriteProfileInt(L"FormsetCustomSettings", L"HideStartupFormsetSelectionWnd", 1);
    const auto sceneWith = [](kShape* shape) {
        auto* scene = new kDrawing(L"Diagram", DgmScale());
        if (shape)
            scene->AddLayer(L"Symbols")->AddShape(shape, false);
        return scene;
    };
    const struct {
        const char* name;
        std::function<kDrawing*()> scene; // null: no scene at all
        bool offered;
    } cases[] = {
        {"no scene", {}, false},
        {"a new diagram", [] { return kDrawing::CreateNewDiagram().release(); }, true},
        {"a shape of no size", [&] { return sceneWith(new kCfWrap()); }, true},
        {"a shape with an extent", [&] { return sceneWith(new kCfWrap(new cfRect(WorldRect{0, 800, 600, 0}))); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDossekDoc doc(new kWrkBk());
        if (c.scene)
            doc.GetWorkbook()->Scenes().AddTail(c.scene());
        doc.SetModifiedFlag(true);
        CancelModals modals;
        const CaseWizardSetup::Outcome outcome = CaseWizardSetup::OfferForNewCase(doc, nullptr);
        EXPECT_EQ(outcome, c.offered ? CaseWizardSetup::Outcome::Cancelled : CaseWizardSetup::Outcome::NotShown);
        EXPECT_EQ(modals.titles.size(), c.offered ? 1u : 0u);
        if (c.offered && !modals.titles.empty()) {
            EXPECT_EQ(modals.titles.front().ToStdWstring(), LoadResString(6662)); // "Case Wizard"
        // A cancelled wizard leaves an unchanged case, so that it can close without a question.
        EXPECT_EQ(doc.IsModified(), !c.offered);
        }
    }
}

// An OK that builds nothing (no action, or a new case whose forms give no scene) leaves
// the empty case showing and counted as changed, so that closing it asks first.
TEST_F(ProgramFrames, AWizardResultThatBuildsNothingMarksTheCaseChanged)
{
    CaseWizardSetup setup(*app);
    const std::wstring gone = Unicode::FromUtf8((dir.path() / "Forms" / "Gone.zkvt").string());
    const struct {
        const char* name;
        std::wstring action;
        std::vector<std::wstring> items;
    } cases[] = {
        {"no action", L"", {gone}},
        {"a new case from a formset that is gone", L"newCase", {gone + L"|Front"}},
        {"a new case naming nothing", L"NEW", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDossekDoc doc(new kWrkBk());
        doc.GetWorkbook()->Scenes().AddTail(kDrawing::CreateNewDiagram().release());
        doc.SetModifiedFlag(false);
        CaseWizardResult result;
        result.action = c.action;
        result.items = c.items;
        EXPECT_EQ(CaseWizardSetup::ApplyWizardResult(doc, result), CaseWizardSetup::Outcome::Empty);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(doc.GetWorkbook()->GetSceneCount(), 1u);
    }
}

// The server case list reaches the program's cases and boxes: an open case missing an
// essential value is refused before any save (its issues shown), and a service failure
// shows the client's messages as the box's expandable details.
TEST_F(ProgramFrames, TheServerCaseActionsCheckTheOpenCaseAndShowTheServiceDetails)
{
    CaseWizardSetup setup(*app);
    CancelModals modals; // a box shown past the program's presenter is cancelled, not waited on
    std::vector<MessageBoxRequest> boxes;
    app->SetMessageBoxPresenter([&](const MessageBoxRequest& r) -> intptr_t {
        boxes.push_back(r);
        return IDOK;
    });
    ui::CaseWizardServices& services = ui::GetCaseWizardServices();
    ASSERT_NE(services.openCases, nullptr);
    ASSERT_NE(services.messages, nullptr);

    services.messages->ShowErrorWithDetails(L"Unable to check in dossek", L"HTTP 500");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].content, L"Unable to check in dossek");
    EXPECT_EQ(boxes[0].expandedInformation, L"HTTP 500");
    EXPECT_EQ(boxes[0].type & MB_ICONERROR, uint32_t(MB_ICONERROR));

    const fs::path file = Fixture("first.vqs");
    const std::wstring path = Unicode::FromUtf8(file.string());
    CDossekDoc* doc = Cases().OpenDocumentFile(path, true);
    ASSERT_NE(doc, nullptr);
    doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    auto* form = new kDrawing(L"Driver", DgmScale());
    form->SetPropertyInt(82, SceneType_Form);
    kLayer* entry = form->AddLayer(L"Form Entry");
    auto* field = new fiText(WorldRect{0, 0, 100, -100}, L"Last name");
    field->SetProperty(ItemProp::Label, L"Last name");
    field->SetPropertyInt(ItemProp::ValidationRule, 64);
    entry->AddShape(field, false);
    doc->GetWorkbook()->Scenes().AddTail(form);

    boxes.clear();
    EXPECT_FALSE(services.openCases->ValidateForSave(path));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].content.find(L"Last name is required."), std::wstring::npos);

    entry->Exec_TextSet(form, L"Last name", L"Smith");
    boxes.clear();
    EXPECT_TRUE(services.openCases->ValidateForSave(path));
    EXPECT_TRUE(boxes.empty());
}

// A frame that notes whether it was maximised (a display without a window manager never
// reports it).
class PlacedFrame : public ui::kMainFrm {
public:
    bool maximized = false;
    void Maximize(bool on = true) override { maximized = on; }
};

// The only case's window is maximised at start while [Visual] StartMaximized is not 0, also
// over a saved placement that was not; with 0 the saved placement decides.
TEST_F(ProgramFrames, TheCaseWindowStartsMaximisedUnlessTheSettingSaysNot)
{
    CDossekDoc* doc = Cases().OpenDocumentFile(Unicode::FromUtf8(Fixture("one.vqs").string()), false);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(frames->OpenDocumentCount(), 1);
    CSettingsMgr& settings = app->GetSettingsMgr();
    const struct {
        std::optional<int> setting;
        std::optional<int> savedShowCmd; // none: no placement saved
        bool maximized;
    } cases[] = {
        {std::nullopt, 1, true}, {1, 1, true}, {0, 1, false}, {0, 3, true}, {0, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting.value_or(-1) << " " << c.savedShowCmd.value_or(-1));
        settings.WriteProfileStringW(L"Visual", L"StartMaximized",
                                     c.setting ? std::to_wstring(*c.setting) : std::wstring());
        settings.WriteProfileStringW(L"MainFrame", L"MainWindowRect", L"");
        if (c.savedShowCmd) {
            ui::WindowPlacement p;
            p.left = 40, p.top = 30, p.right = 840, p.bottom = 630, p.showCmd = *c.savedShowCmd;
            ui::StoreWindowPlacement(settings, p);
        }
        auto* frame = new PlacedFrame();
        ASSERT_TRUE(frame->CreateChrome());
        frames->PlaceFrame(*frame);
        EXPECT_EQ(frame->maximized, c.maximized);
        if (c.savedShowCmd) {
            EXPECT_EQ(frame->GetSize(), wxSize(800, 600));
        }
        frame->Destroy();
    }
}

// The program's symbol library loaded from the starter library the build installs beside
// the program (the user's files in a folder of the test).
class ProgramSymbols : public ProgramFrames {
protected:
    TempDir userDir{"case_frames_user"};
    void SetUp() override
    {
        ProgramFrames::SetUp();
        const fs::path program = fs::path(VISTREL_BINARY_DIR) / "bin";
        ASSERT_EQ(app->GetSymbolMgr()->Initialize(L"en-US", Unicode::FromUtf8(program.string()),
                                                  Unicode::FromUtf8((userDir.path() / "common").string()),
                                                  Unicode::FromUtf8((userDir.path() / "user").string())),
                  0);
    }
};

TEST_F(ProgramSymbols, TheSymbolPaneShowsTheLayersAndPaintsALibrarySymbol)
{
    const fs::path path = dir.path() / "layers.vqs";
    auto* diagram = new kDrawing(L"Sketch", DgmScale());
    diagram->SetProperty(82, L"9");
    for (const wchar_t* name : {L"Map", L"Symbols", L"Streets"})
        diagram->AddLayer(name);
    ASSERT_NO_FATAL_FAILURE(SaveCaseOf(diagram, path));
    CDossekDoc* doc = Cases().OpenDocumentFile(Unicode::FromUtf8(path.string()), false);
    ASSERT_NE(doc, nullptr);
    ui::CFrameCommon* frame = FrameOf(Cases(), *doc);
    ASSERT_NE(frame, nullptr);
    auto* bar = dynamic_cast<ui::CSymbolBar*>(frame->GetSymbolBarWindow());
    ASSERT_NE(bar, nullptr);
    auto* view = dynamic_cast<ui::CViewDgmEditor*>(frame->GetClientView(ui::CFrameCommon::kLegacyViewId));
    ASSERT_NE(view, nullptr);
    // Shown, the street scene gets its Field Measurements layer (a fourth tab).
    ASSERT_TRUE(WaitUntil([&] { return view->GetCurrentSymbolDialog() && bar->LayerTab()->GetTabCount() == 4; }));
    EXPECT_EQ(view->GetLayerName(), L"Symbols");
    EXPECT_EQ(bar->LayerTab()->GetActiveTab(), 1);
    EXPECT_TRUE(bar->SearchBox()->IsShown());

    auto* dialog = dynamic_cast<ui::CSymbolDialog*>(view->GetCurrentSymbolDialog());
    ASSERT_NE(dialog, nullptr);
    ui::CSymbolTreeCtrl& tree = *dialog->Tree();
    std::vector<std::wstring> roots;
    for (ui::SymbolTreeItem r : tree.Model().Roots())
        roots.push_back(tree.GetItemTextTrimmed(r));
    ASSERT_GE(roots.size(), 2u);
    EXPECT_EQ(roots[0], LoadResString(8881));
    EXPECT_EQ(roots[1], L"Vehicles");

    // The cars (three and the vehicle unit), listed with their icons; a double-click makes
    // the first the paint tool.
    ui::SymbolTreeItem cars = 0;
    for (ui::SymbolTreeItem h = 1; h < 1000 && !cars; ++h)
        if (tree.Model().Exists(h) && tree.GetItemTextTrimmed(h) == L"Cars")
            cars = h;
    ASSERT_NE(cars, 0u);
    tree.SelectItem(cars);
    ::DrainMessages();
    ui::CSymbolListCtrl& list = *dialog->List();
    ASSERT_EQ(list.GetItemCount(), 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_GT(list.GetItem(k).image, 0) << Unicode::ToUtf8(list.GetItem(k).name);
    list.SetSelectedIndex(0);
    dialog->OnLButtonDblClkList();
    kLayer* symbols = view->GetScene()->FindLayer(L"Symbols");
    ASSERT_NE(symbols, nullptr);
    EXPECT_NE(symbols->GetToolShape(), nullptr);
    view->GetScene()->CancelActiveTool();
    frame->Close();
    ASSERT_TRUE(WaitUntil([&] { return ui::CUiFrame::Frames().empty(); }));
}

} // namespace
