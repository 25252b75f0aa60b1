// The application's diagram-view host without a running rasterizer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "document/dossek_doc.h"
#include "document/marquee_scope.h"
#include "drawing/strm_wrap_drawing.h"
#include "drawing/drawing.h"
#include "drawing/drawing_ui.h"
#include "drawing/icon_layer.h"
#include "drawing/workbook.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/fill_xml.h"
#include "shapes/style_elements.h"
#include "drawing/layer.h"
#include "drawing/layer_tools.h"
#include "drawing/workbook_coll.h"
#include "lines/r_symb.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "platform/secrets/secret_store.h"
#include "tests/support/peer_process.h"
#include "shell/shell_test_util.h"
#include "tests/support/temp_dir.h"
#include "lines/link_symb.h"
#include "shell/app_hosts.h"
#include "platform/win32/unicode.h"
#include "shell/dossek_app.h"

// Each refusal must return 10 and also leave text in error, so a caller can tell the user why no
// picture came.
TEST(AppHosts, DiagramViewsRefuseUntilTheRasterizerRuns)
{
    CDossekApp app;
    CAppDiagramViewHost host(app);
    const std::string id = host.NewRequestId();
    // Only the length is checked: 32 hexadecimal digits and four hyphens, as a UUID is usually
    // written, make 36 characters.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_NE(host.NewRequestId(), id);
    EXPECT_EQ(host.RequestRasterize(id, "<svg/>", "{}"), 10);
    std::vector<uint8_t> bytes;
    std::string reply, error;
    EXPECT_EQ(host.GetImage(id, bytes, reply, error), 10);
    EXPECT_FALSE(error.empty());
    // Emptied so that the check after WaitForImage can pass only on text which that call wrote
    // itself, not on what GetImage left behind.
    error.clear();
    int rounds = 0;
    EXPECT_EQ(host.WaitForImage(id, bytes, reply, error, [&] { ++rounds; }, 100), 10);
    EXPECT_FALSE(error.empty());
    // The refusal comes before any waiting: the progress callback has not run once.
    EXPECT_EQ(rounds, 0);
    // The unit the editor measures in comes from the user's settings.
    EXPECT_EQ(host.EditorUnitType(), Unicode::ToUtf8(app.GetSettingsMgr().GetEditorUnitType()));
    const uint32_t t0 = host.TickCount();
    // The unsigned difference stays right when the counter wraps between the two readings: from
    // 0xFFFFFFFE to 3 it gives 5, not a huge number.
    EXPECT_LE(uint32_t(host.TickCount() - t0), 1000u);
    // An application that never started its rasterizer leaves no host behind.
    EXPECT_EQ(DiagramViewHost(), nullptr);
}

namespace {
// The counts are references to the test's own variables because the dialog is handed over as a
// unique_ptr; its members could not be read any more once EndProgress has let it go.
class CountingMarquee : public IMarqueeDialog {
public:
    explicit CountingMarquee(int& pumped, int& destroyed) : m_pumped(pumped), m_destroyed(destroyed) {}
    void ShowIfDue() override {}
    // Answers true from the start, so the dialog passes for an open one although ShowIfDue does
    // nothing and no delay has to run out.
    bool HasWindow() const override { return true; }
    void PumpMessages() override { ++m_pumped; }
    void DestroyWindow() override { ++m_destroyed; }

private:
    int& m_pumped;
    int& m_destroyed;
};
} // namespace

// What diagram views ask of the windows: the case a context draws, the request message
// to the window drawing through the context, and the marquee of an offscreen wait.
TEST(AppHosts, DiagramViewsReachTheCaseTheWindowAndTheMarquee)
{
    CDossekApp app;
    CAppDiagramViewHost host(app);
    CDossekDoc doc;
    SDC dc;
    // A context that has no case yet gives null, which callers have to expect.
    EXPECT_EQ(host.DocumentOf(dc), nullptr);
    dc.m_document = &doc;
    EXPECT_EQ(host.DocumentOf(dc), static_cast<kDocumentServices*>(&doc));

    std::vector<SDC*> posted;
    host.ImageRequested(dc);  // no windows: nothing
    // The hook is process-wide and captures a local vector by reference, so it is emptied again
    // before the test ends. The call made before it was set must leave no entry: the expected list
    // holds dc once, not twice.
    SetDiagramViewWindowHook([&](SDC& on) { posted.push_back(&on); });
    host.ImageRequested(dc);
    SetDiagramViewWindowHook({});
    EXPECT_EQ(posted, std::vector<SDC*>{&dc});

    kMarqueeSlot& slot = kMarqueeSlot::Default();
    uint32_t caption = 0, delay = 0;
    int pumped = 0, destroyed = 0;
    // The slot is shared by the whole process. The query and the factory must be in place before
    // BeginProgress, and they are taken out after EndProgress since the factory refers to locals
    // of this test.
    slot.SetUserInterfaceQuery([] { return true; });
    slot.SetDialogFactory([&](uint32_t id, uint32_t ms, bool) -> std::unique_ptr<IMarqueeDialog> {
        // Kept to show that BeginProgress hands its text id and its delay on unchanged.
        caption = id, delay = ms;
        return std::make_unique<CountingMarquee>(pumped, destroyed);
    });
    // The callback is the caller's way to keep the marquee alive: each call pumps once, so the two
    // calls below make pumped 2, and EndProgress then destroys the window once.
    const std::function<void()> keepAlive = host.BeginProgress(5459, 1000);
    ASSERT_TRUE(keepAlive);
    keepAlive();
    keepAlive();
    host.EndProgress();
    slot.SetDialogFactory({});
    slot.SetUserInterfaceQuery({});
    EXPECT_EQ(caption, 5459u);
    EXPECT_EQ(delay, 1000u);
    EXPECT_EQ(pumped, 2);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(slot.GetDialog(), nullptr);
}

TEST(AppHosts, LinkSymbolsGetLabelsAndTheDesktopOpener)
{
    // The windows' part goes in first because InstallLinkSymbHost adds to the host it finds. This
    // is the order the application has to keep as well.
    kLinkSymbHost windows;
    windows.openTarget = [](kViewWindow*, const std::wstring&) {};
    SetLinkSymbHost(windows);
    CDossekApp app;
    InstallLinkSymbHost(app);
    // What the windows installed stays; labels and the opener are added.
    EXPECT_TRUE(LinkSymbHost().openTarget);
    ASSERT_TRUE(LinkSymbHost().exhibitLabel);
    ASSERT_TRUE(LinkSymbHost().openFile);
    kAttachColl none;
    // An unknown target and a missing collection both give an empty label, so a caller needs no
    // test for null beforehand.
    EXPECT_EQ(LinkSymbHost().exhibitLabel(&none, L"{unknown}"), L"");
    EXPECT_EQ(LinkSymbHost().exhibitLabel(nullptr, L"{unknown}"), L"");
    EXPECT_FALSE(LinkSymbHost().openFile(L"/nonexistent/file.pdf"));
    // Removal empties the whole host, including the openTarget that the windows had set, not just
    // the parts the install added.
    RemoveLinkSymbHost();
    EXPECT_FALSE(LinkSymbHost().exhibitLabel);
    EXPECT_FALSE(LinkSymbHost().openTarget);
}

// Only the command line makes a batch run: [Visual] MessageDisplay 0 turns the message
// boxes into log lines and leaves an interactive start interactive (scene links open,
// the template database closes at exit).
TEST(AppHosts, OnlyTheCommandLineMakesABatchRun)
{
    // batch and boxShown are separate columns because they are not opposites: with no words and
    // MessageDisplay 0 the box stays away, yet the run is still interactive. With createpdf the
    // box stays away even at MessageDisplay 1.
    struct Case {
        std::vector<std::wstring> args;
        int messageDisplay;
        bool batch, boxShown;
    };
    const Case cases[] = {
        {{}, 1, false, true},
        {{}, 0, false, false},
        {{L"a.vqs"}, 0, false, false},
        {{L"createpdf", L"a.vqs", L"b.pdf"}, 1, true, false},
        {{L"--action", L"createpdf"}, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.args.size() << " words, MessageDisplay " << c.messageDisplay);
        CDossekApp app;
        std::vector<std::wstring> args = c.args;
        // The program's name takes the first place, as in a real argument list, so the table holds
        // only the words after it.
        args.insert(args.begin(), L"Vistrel.exe");
        app.SetProcessArgs(args);
        app.PreprocessCmdLine();
        // Written before LoadCachedSettings, which fills the globals from the settings; a later
        // write would not be seen by the message box below.
        app.GetSettingsMgr().WriteProfileInt(L"Visual", L"MessageDisplay", c.messageDisplay);
        app.GetGlobalsMgr().LoadCachedSettings();
        EXPECT_EQ(app.IsBatchRun(), c.batch);

        bool shown = false;
        // Stands in for the real box and answers OK at once, so an interactive row does not wait
        // for a user.
        app.SetMessageBoxPresenter([&shown](const MessageBoxRequest&) {
            shown = true;
            return intptr_t(IDOK);
        });
        app.DisplayMessageText(L"Note", MB_OK);
        EXPECT_EQ(shown, c.boxShown);

        std::vector<std::wstring> opened;
        // Built anew for each row, since RemoveLinkSymbHost empties the host at the end of the row
        // before.
        kLinkSymbHost windows;
        windows.openTarget = [&](kViewWindow*, const std::wstring& target) { opened.push_back(target); };
        SetLinkSymbHost(windows);
        InstallLinkSymbHost(app);
        kLinkSymb link(kRSymb(), L"{scene}");
        kCmdMachine m(nullptr);
        // A double click on the link is what asks for its target. The event goes straight to the
        // symbol, so neither a window nor a drawing is needed.
        event_mouse dbl(nullptr, MouseKind::LeftDouble, 0, SPoint(0, 0), SPoint(0, 0));
        link.Ntfy_mouse(dbl, m);
        RemoveLinkSymbHost();
        EXPECT_EQ(opened.size(), c.batch ? 0u : 1u);

        int closes = 0;
        app.SetTemplateDbCloser([&closes] { ++closes; });
        app.ExitInstance();
        EXPECT_EQ(closes, c.batch ? 0 : 1);
    }
}

namespace {
// Records what the layer shows of an import.
class DxfImportUi : public kDrawingUi {
public:
    void ShowMessage(const std::wstring& text, uint32_t flags) override { messages.push_back({text, flags}); }
    // The parameter hides the member of the same name: the announced number goes to total, while
    // the member steps counts only the calls of StepProgress.
    void BeginProgress(const std::wstring&, int steps) override { total = steps; }
    void StepProgress() override { ++steps; }
    void EndProgress() override { ++ended; }
    // An empty chosen plays a user who cancels the dialog. Title and filter are joined with "|" so
    // that one string per dialog shows both what was asked and in which order.
    bool ChooseOpenFile(const std::wstring& title, const std::wstring& filter, std::wstring& path) override
    {
        dialogs.push_back(title + L"|" + filter);
        path = chosen;
        return !chosen.empty();
    }
    std::vector<std::pair<std::wstring, uint32_t>> messages;
    std::vector<std::wstring> dialogs;
    std::wstring chosen;
    int total = 0, steps = 0, ended = 0;
};
} // namespace

TEST(AppHosts, DxfFileBecomesOneSymbolOnTheLayer)
{
    InstallDxfImportHook();
    ASSERT_TRUE(GetImportHook(40810));
    TempDir dir("dxf_hook");
    const auto good = dir.path() / "scene.dxf";
    // Two entities: a line from (0, 0) to (4, 3) and a circle of radius 2 around (1, 1). They must
    // arrive as two components of a single symbol. The unnamed stream closes at the end of the
    // statement, so the text is on disk before the import reads it.
    std::ofstream(good) << "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nLINE\r\n10\r\n0\r\n20\r\n0\r\n11\r\n4\r\n"
                           "21\r\n3\r\n0\r\nCIRCLE\r\n10\r\n1\r\n20\r\n1\r\n40\r\n2\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n";
    const auto bad = dir.path() / "notes.dxf";
    // Has none of the code and value pairs of a DXF file, so the import must report an error and
    // leave the layer as it was.
    std::ofstream(bad) << "hello\n";
    DxfImportUi ui;
    kDrawingUi* old = SetDrawingUi(&ui);
    // Only one id yields text. The message compared further down therefore proves that the import
    // asked for exactly this string.
    SetResStringLoader([](uint32_t id) { return id == 33132 ? std::wstring(L"format error") : std::wstring(); });
    kDrawing drawing;
    kLayer* layer = drawing.AddLayer(L"Sketch");
    kToolContext ctx;
    drawing.SetActiveLayer(L"Sketch", &ctx);
    // The event carries the path, so the import starts without an open dialog.
    event_cmd e(&ctx, 40810, good.wstring());
    drawing.RouteCommand(e);
    ASSERT_EQ(layer->GetShapes().Shapes().size(), 1u);
    auto* symbol = dynamic_cast<kRSymb*>(layer->GetShapes().Shapes().front());
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->Components.GetCount(), 2u);
    // Checked before the second import, so the figures belong to the good file alone: 100 steps
    // announced, 100 made, and the progress closed once.
    EXPECT_EQ(ui.total, 100);
    EXPECT_EQ(ui.steps, 100);
    EXPECT_EQ(ui.ended, 1);
    std::wstring undo;
    EXPECT_TRUE(drawing.History().GetUndoLabel(undo));
    event_cmd wrong(&ctx, 40810, bad.wstring());
    drawing.RouteCommand(wrong);
    EXPECT_EQ(layer->GetShapes().Shapes().size(), 1u);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], std::make_pair(std::wstring(L"format error"), 0x10u));
    // The string loader, the user interface and the import hook outlive the test, while ui is a
    // local object; leaving it installed would hand later tests a dangling pointer.
    SetResStringLoader({});
    SetDrawingUi(old);
    SetImportHook(40810, nullptr);
}

// A symbol fill profile dragged onto the "Symbol" layer is read from the system folder's
// profile folder (found whatever its case) by the layer's fill element, as one undo step.
TEST(AppHosts, SymbolFillProfileDropFillsTheSymbolLayer)
{
    TempDir dir("fill_profile");
    // Written in lower case on purpose, unlike the "SymbDev" the layers look for, to exercise the
    // search that ignores case on a file system that does not.
    std::filesystem::create_directories(dir.path() / "symbdev");
    ksFill profile;
    profile.SetFillColorRGB(0x0000FF, 1, 0);
    std::ofstream(dir.path() / "symbdev" / "Warm.xml") << Unicode::ToUtf8(WriteFillXml(profile));
    InstallLayerResourceFolder(dir.path().wstring());
    kDrawing drawing;
    kLayer* layer = drawing.AddLayer(L"Symbol");
    kToolContext ctx;
    drawing.SetActiveLayer(L"Symbol", &ctx);
    event_OLEDrag drop(&ctx, 2, SPoint(100, 100));
    drop.text1 = L"SETPROPERTY";
    drop.text2 = L"SymbolFillProfile";
    // The profile is named without folder or extension: "Warm" has to lead to symbdev/Warm.xml.
    drop.text3 = L"Warm";
    drawing.RouteContextCommand(drop);
    // Reset ahead of the assertions, because a failing ASSERT leaves the test at once and the
    // folder would go on naming a deleted directory.
    InstallLayerResourceFolder(L"");
    viColor fill;
    ASSERT_TRUE(layer->GetStyle().GetFillColor(fill));
    EXPECT_EQ(fill.GetColor(), 0x0000FF);
    EXPECT_EQ(drawing.History().Count(), 1u);
}

// Without a file in the event the open dialog asks for one; a picked file's extension
// chooses the importer, so a DXF picked from the image command's dialog becomes a symbol.
TEST(AppHosts, DxfPickedInTheOpenDialogBecomesASymbol)
{
    InstallDxfImportHook();
    TempDir dir("dxf_dialog");
    // The capital extension shows that the choice of importer does not depend on case.
    const auto picked = dir.path() / "Site.DXF";
    // Plain line feeds here, carriage return and line feed in the test above: the importer has to
    // read both.
    std::ofstream(picked) << "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n0\n20\n0\n11\n4\n21\n3\n0\nENDSEC\n0\nEOF\n";
    DxfImportUi ui;
    kDrawingUi* old = SetDrawingUi(&ui);
    // Turns each id into its decimal digits, so titles, filters and undo labels can be compared by
    // id without any resources.
    SetResStringLoader([](uint32_t id) { return std::to_wstring(id); });
    kDrawing drawing;
    kLayer* layer = drawing.AddLayer(L"Sketch");
    kToolContext ctx;
    drawing.SetActiveLayer(L"Sketch", &ctx);
    std::wstring label;
    EXPECT_TRUE(drawing.Qry_CommandState(40809, label));
    // No path in the event and nothing chosen in the dialog: the command ends quietly and adds no
    // shape.
    event_cmd cancelled(&ctx, 40810, L"");
    drawing.RouteCommand(cancelled);
    EXPECT_TRUE(layer->GetShapes().Shapes().empty());
    ui.chosen = picked.wstring();
    event_cmd image(&ctx, 40809, L"");
    drawing.RouteCommand(image);
    // Both commands share the title 6402 but ask with their own filter, 6821 for the DXF command
    // and 6400 for the image command.
    EXPECT_EQ(ui.dialogs, (std::vector<std::wstring>{L"6402|6821", L"6402|6400"}));
    ASSERT_EQ(layer->GetShapes().Shapes().size(), 1u);
    EXPECT_TRUE(dynamic_cast<kRSymb*>(layer->GetShapes().Shapes().front()));
    std::wstring undo;
    EXPECT_TRUE(drawing.History().GetUndoLabel(undo));
    EXPECT_EQ(undo, L"5691 6352");  // "Undo" and the import's label
    SetResStringLoader({});
    SetDrawingUi(old);
    SetImportHook(40810, nullptr);
}

namespace {

// The outer test sets the variable for the process it starts; that is how the same program knows
// which of the two tests should run. An unset variable counts as no.
bool InPrivateSecretSession()
{
    const char* flag = ::getenv("VISTREL_SECRET_SESSION");
    return flag && std::string(flag) == "1";
}

} // namespace

// Runs the session test below in a private Secret Service: a session bus of its own with
// an unlocked keyring in a temporary home.
TEST(AppHosts, MapKeysAreReadFromTheSecretStore)
{
    namespace fs = std::filesystem;
    if (InPrivateSecretSession())
        GTEST_SKIP() << "runs the session test instead";
    if (!fs::exists("/usr/bin/gnome-keyring-daemon") || !fs::exists("/usr/bin/dbus-run-session"))
        GTEST_SKIP() << "no private Secret Service on this machine";
    TempDir home("map_key_home");
    fs::create_directories(home / "run");
    // The XDG rules want the runtime directory to be accessible to its owner only.
    fs::permissions(home / "run", fs::perms::owner_all);
    // The link leads to the running test program, so the session runs the very same build.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // The variables have to be set before the process starts, since it inherits them. They move
    // the keyring away from the user's own home.
    ScopedEnv homeVar("HOME", home.path().string());
    ScopedEnv data("XDG_DATA_HOME", (home / "data").string());
    ScopedEnv runtime("XDG_RUNTIME_DIR", (home / "run").string());
    ScopedEnv session("VISTREL_SECRET_SESSION", "1");
    const fs::path report = home / "report.txt";
    // The program and the report travel as $0 and $1 through both shells, so their paths need no
    // quoting inside the script. The keyring is unlocked before exec replaces the inner shell with
    // the test program.
    PeerProcess run({"/bin/sh", "-c",
                     "exec /usr/bin/dbus-run-session -- /bin/sh -c '"
                     "printf unlock | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; "
                     "exec \"$0\" --gtest_filter=AppHostsSecretSession.* >\"$1\" 2>&1' \"$0\" \"$1\" </dev/null >/dev/null 2>&1",
                     self, report.string()});
    EXPECT_EQ(run.Wait(), 0);
    std::ifstream in(report);
    const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The exit code is not enough: googletest also returns 0 when the test was skipped or the
    // filter matched nothing. Only the line about one passed test proves that it ran.
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

// A map key the options moved into the secret store reaches the settings' readers; one
// still in the file is read from there; other sections never ask the store.
TEST(AppHostsSecretSession, MapKeysComeFromTheStoreBeforeTheFile)
{
    // Keeps an ordinary run from writing test entries into the user's own secret store.
    if (!InPrivateSecretSession())
        GTEST_SKIP() << "runs inside the private session only";
    ASSERT_EQ(SecretStore::Store(MapKeySecretName(L"MapAPIKeyGoogle"), L"MapAPIKeyGoogle", L"from-store"),
              SecretStore::Status::Done);
    // Stored under the same naming as a map key, so the store does hold a value. The empty answer
    // for the Explorer section below then shows that the store was not asked.
    ASSERT_EQ(SecretStore::Store(MapKeySecretName(L"FtpPassword"), L"FtpPassword", L"not-a-map-key"),
              SecretStore::Status::Done);
    TempDir dir("map_key_session");
    // Each key lives in one place only, so the value read back tells which source answered.
    const std::filesystem::path ini = dir.Write("user.ini", "[MapSettings]\r\nMapAPIKeyBing=from-file\r\n");
    CSettingsMgr settings;
    ASSERT_TRUE(settings.LoadPropertyTree(Unicode::FromUtf8(ini.string())));
    InstallSecretCredentials();
    EXPECT_EQ(settings.GetCredential(L"MapSettings", L"MapAPIKeyGoogle"), L"from-store");
    EXPECT_EQ(settings.GetCredential(L"MapSettings", L"MapAPIKeyBing"), L"from-file");
    EXPECT_EQ(settings.GetCredential(L"Explorer", L"FtpPassword"), L"");
    RemoveSecretCredentials();
    // The secret is still in the store, but with the hook gone only the file is read, and the file
    // lacks this key.
    EXPECT_EQ(settings.GetCredential(L"MapSettings", L"MapAPIKeyGoogle"), L"");
}

TEST(AppHosts, AttachedFileCopiesStepTheBusyPump)
{
    // Cleared first, so the next check can pass only through the install.
    kStrmWrapDrawing::SetCopyPump(nullptr);
    InstallAttachmentCopyPump();
    EXPECT_TRUE(bool(kStrmWrapDrawing::CopyPump()));
    kStrmWrapDrawing::CopyPump()();  // no marquee open: nothing happens
    kStrmWrapDrawing::SetCopyPump(nullptr);
}

// An icon of a workbook's palette whose drawing names no command drags a case holding
// a copy of that drawing (icons counted from the front stand for the drawings in order).
TEST(AppHosts, AWorkbookIconDragsACopyOfItsDrawingAsACase)
{
    InstallIconCaseWriter();
    kWrkBk workbook;
    auto* cone = new kDrawing(L"Cone", DgmScale(2, 2, 10.0, 100));
    cone->AddLayer(L"Symbol")->AddShape(new kCfWrap(new cfRect(SPoint(0, 0), 300, 300, 0.0)), false);
    workbook.Scenes().AddTail(cone);
    workbook.Scenes().AddTail(new kDrawing(L"Barrel", DgmScale(2, 2, 10.0, 100)));
    kIconLayerEx palette(L"IconLayer1");
    palette.Workbook = &workbook;
    // Added in reverse: the last shape added lies in front, and counting from the front gives
    // Cone, the workbook's first drawing, the icon at (0, 0).
    palette.AddShape(new kCfWrap(new cfRect(SPoint(1000, 0), 200, 200, 0.0)), false);  // Barrel
    palette.AddShape(new kCfWrap(new cfRect(SPoint(0, 0), 200, 200, 0.0)), false);     // Cone (front)
    kToolContext ctx;
    kCmdMachine machine(nullptr);
    // The point (10, 10) lies on the icon at (0, 0), far from the one at (1000, 0), so the drag
    // has to carry Cone.
    event_mouse move(&ctx, MouseKind::Move, 0x1, SPoint(10, 10), SPoint(0, 0));
    palette.Ntfy_mouse(move, machine);
    // Taken out before the assertions, any of which may leave the test early.
    kIconLayerEx::SetCaseWriter(nullptr);
    ASSERT_TRUE(ctx.dragData);
    EXPECT_EQ(ctx.dragFormat, ClipFormat::Document);
    CDossekDoc dropped;
    std::wstring error;
    // The dragged bytes go through the document's own loader, which shows that they form a
    // complete case and not just a drawing.
    ASSERT_TRUE(dropped.LoadFromFile(*ctx.dragData, L"dragged", error)) << Unicode::ToUtf8(error);
    ASSERT_EQ(dropped.GetWorkbook()->GetSceneCount(), 1);
    kDrawing* copy = dropped.GetWorkbook()->GetSceneAt(0);
    EXPECT_EQ(copy->GetName(), L"Cone");
    ASSERT_NE(copy->FindLayer(L"Symbol"), nullptr);
    EXPECT_EQ(copy->FindLayer(L"Symbol")->GetShapes().Shapes().size(), 1u);
    EXPECT_EQ(workbook.GetSceneCount(), 2);  // the palette's workbook keeps its drawings
}
