// The editor view over the real editor page in WebKit: the program's accelerators, pressed
// as the toolkit delivers them, stay in a text field of the page and reach the frame from
// the canvas (ahead of the page's own copy); the case's state reaches the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <wx/clipbrd.h>
#include <wx/filedlg.h>
#include <wx/imagpng.h>
#include <wx/modalhook.h>
#include <wx/webview.h>

#include "core/log.h"
#include "core/svg_diagram_view.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/drawing.h"
#include "drawing/workbook.h"
#include "drawing/workbook_coll.h"
#include "platform/cmd/cmd_target.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "platform/xml/xml_cursor.h"
#include "templates/svg_template_metadata.h"
#include "templates/template_database_manager.h"
#include "templates/template_host.h"
#include "tests/support/english_library.h"
#include "tests/support/temp_dir.h"
#include "ui/base/gui_test_support.h"
#include "ui/base/ribbon_ctrl.h"
#include "ui/base/task_dialog.h"
#include "ui/base/ui_dialog.h"
#include "ui/frame/frame_common.h"
#include "platform/win32/unicode.h"
#include "ui/webeditor/svg_editor_manager.h"
#include "ui/webeditor/svg_editor_view.h"

namespace {

using ui::test::WaitUntil;

// A key as the toolkit reports it (X key symbol, hardware code of the test server) on the
// web view's window. Pressed on the web view's own widget (true when a handler took it),
// or, like a key of the X server, given to the toolkit's event loop, which passes it to
// the top-level window first.
bool PressKey(wxWebView& web, guint keyval, guint16 hardwareCode, guint state, bool throughLoop = false)
{
    auto* widget = static_cast<GtkWidget*>(web.GetNativeBackend());
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->key.keyval = keyval;
    event->key.hardware_keycode = hardwareCode;
    event->key.state = state;
    event->key.time = GDK_CURRENT_TIME;
    bool taken = true;
    if (throughLoop)
        gtk_main_do_event(event);
    else
        taken = gtk_widget_event(widget, event);
    gdk_event_free(event);
    return taken;
}

bool PressCtrlC(wxWebView& web) { return PressKey(web, GDK_KEY_c, 54, GDK_CONTROL_MASK); }

// An editor view filling the frame, shown, its page started.
ui::CSvgEditorHostView* StartedEditor(ui::kMainFrm& frame)
{
    frame.SetSize(0, 0, 900, 700);
    auto* view = new ui::CSvgEditorHostView(frame, &frame, ui::WindowId(ui::CFrameCommon::kFirstWebViewId), 1);
    view->SetSize(frame.GetClientSize());
    frame.Show();
    view->Show();
    view->StartEditor();
    return view;
}

::testing::AssertionResult Loaded(ui::CSvgEditorHostView& view)
{
    if (WaitUntil([&] { return view.IsDiagramLoaded(); }, std::chrono::milliseconds(60000)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "editor state " << view.Proxy().state;
}


class SvgEditorView : public test_resources::EnglishLibrarySuite {
protected:
    // A new frame showing an editor view whose page has loaded the empty diagram.
    void OpenEditor(ui::kMainFrm*& frame, ui::CSvgEditorHostView*& view)
    {
        std::string error;
        ASSERT_TRUE(ui::SetWebEditorResourceDb(std::string(VISTREL_BINARY_DIR) + "/bin/System/editor_resource_prod.db",
                                               error))
            << error;
        frame = new ui::kMainFrm();
        view = StartedEditor(*frame);
        ASSERT_TRUE(Loaded(*view));
    }
};

TEST_F(SvgEditorView, AcceleratorsStayInAPageFieldReachTheFrameFromTheCanvasAndDocumentStateReachesThePage)
{
    std::string error;
    ASSERT_TRUE(ui::SetWebEditorResourceDb(std::string(VISTREL_BINARY_DIR) + "/bin/System/editor_resource_prod.db", error)) << error;
    auto* frame = new ui::kMainFrm();
    ASSERT_TRUE(frame->LoadAccelerators(154));
    auto* view = StartedEditor(*frame);
    ASSERT_TRUE(Loaded(*view));

    frame->SetActiveViewTarget(view);
    // A selected shape, and a clipboard without shapes.
    view->Proxy().browser()->ExecuteScript(
        "window.korrin.cef.loadDiagram({diagram:'<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\">"
        "<rect x=\"10\" y=\"10\" width=\"20\" height=\"20\"/></svg>'});"
        "window.korrin.cef.executeCommand('selectAll');");
    ASSERT_TRUE(WaitUntil([&] { return view->Proxy().getCommandState("copy")->enabled; }));
    // The page offers Paste once it copied shapes.
    const auto copied = [&] { return view->Proxy().getCommandState("paste")->enabled; };
    ASSERT_FALSE(copied());
    wxWebView* web = view->GetWebView();
    web->SetFocus();
    view->Proxy().browser()->ExecuteScript(
        "var f=document.createElement('input');f.id='field';document.body.appendChild(f);f.focus();");
    ASSERT_TRUE(WaitUntil([&] { return view->IsTextFieldFocused(); }));
    PressCtrlC(*web);
    WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(copied()) << "the field got the key, not the frame";

    view->Proxy().browser()->ExecuteScript("document.getElementById('field').blur();");
    ASSERT_TRUE(WaitUntil([&] { return !view->IsTextFieldFocused(); }));
    // The key acts on the view it was typed in, at once: a click queued behind it that
    // shows another view does not take its command.
    EXPECT_TRUE(PressCtrlC(*web)) << "taken before the page";
    frame->SetActiveViewTarget(nullptr);
    EXPECT_TRUE(WaitUntil(copied)) << "the frame's Copy reached the editor";
    frame->SetActiveViewTarget(view);

    // The case's state reaches the open editor as the page's "document_state" event.
    view->Proxy().browser()->ExecuteScript(
        "window.addEventListener('document_state',function(e){cefQuery({request:JSON.stringify({editorType:'editor',"
        "action:'onCommandEnable',argument:'textLarger',value:e.detail.modified===true&&e.detail.title==='Case 7'"
        "&&e.detail.message==='Saved'})});});");
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
    ui::CSvgEditorHostView::SendDocumentState(true, L"Case 7", L"Saved");
    EXPECT_TRUE(WaitUntil([&] { return view->Proxy().getCommandState("textLarger")->enabled; }));
    // The process owns the clipboard no longer: its exit waits on no other program.
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
    if (wxTheClipboard->Open()) {
        wxTheClipboard->Clear();
        wxTheClipboard->Close();
    }
    frame->SetActiveViewTarget(nullptr);
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// Alt+F and Alt+R start their tools also while a page text field has the focus: the frame
// takes them before the page.
TEST_F(SvgEditorView, AltToolKeysReachTheFrameAlsoFromAPageTextField)
{
    std::string error;
    ASSERT_TRUE(ui::SetWebEditorResourceDb(std::string(VISTREL_BINARY_DIR) + "/bin/System/editor_resource_prod.db", error)) << error;
    auto* frame = new ui::kMainFrm();
    ASSERT_TRUE(frame->LoadAccelerators(154));
    auto* view = StartedEditor(*frame);
    ASSERT_TRUE(Loaded(*view));
    frame->SetActiveViewTarget(view);
    view->Proxy().browser()->ExecuteScript(
        "window.korrin.cef.loadDiagram({diagram:'<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\"/>'});"
        "var f=document.createElement('input');f.id='field';document.body.appendChild(f);");
    ASSERT_TRUE(WaitUntil([&] { return view->Proxy().getCommandState("draw_rect")->enabled; }));
    wxWebView* web = view->GetWebView();
    const struct {
        guint keyval;
        guint16 hardwareCode;
        const char* tool;
    } keys[] = {{GDK_KEY_f, 41, "draw_freeStripe"}, {GDK_KEY_r, 27, "draw_rect"}};
    for (const auto& k : keys) {
        web->SetFocus();
        view->Proxy().browser()->ExecuteScript("document.getElementById('field').focus();");
        ASSERT_TRUE(WaitUntil([&] { return view->IsTextFieldFocused(); })) << k.tool;
        PressKey(*web, k.keyval, k.hardwareCode, GDK_MOD1_MASK, true);
        EXPECT_TRUE(WaitUntil([&] { return view->Proxy().getCommandState(k.tool)->active; })) << k.tool;
    }
    frame->SetActiveViewTarget(nullptr);
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// The editor's browser is logged when made, and a script error no page code catches is
// logged with the engine's message; a caught one is not.
TEST_F(SvgEditorView, BrowserCreationAndUncaughtPageErrorsAreLogged)
{
    std::mutex lock;
    std::vector<std::string> lines;
    Log::GetLogger().SetLineObserver([&](std::string_view l) {
        std::lock_guard<std::mutex> g(lock);
        lines.emplace_back(l);
    });
    const auto linesWith = [&](const std::string& text) {
        std::lock_guard<std::mutex> g(lock);
        std::vector<std::string> found;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
        return found;
    };
    // The page also reports the error in its own box: answered unseen.
    ui::WebEditorHooks hooks;
    hooks.enhancedMessage = [](const std::wstring&, const std::wstring&, const std::wstring&, const std::wstring&,
                               uint32_t) { return intptr_t(1); };
    ui::SetWebEditorHooks(hooks);
    ui::kMainFrm* frame = nullptr;
    ui::CSvgEditorHostView* view = nullptr;
    OpenEditor(frame, view);
    EXPECT_EQ(linesWith("Created browser").size(), 1u);
    view->Proxy().browser()->ExecuteScript(
        "setTimeout(function(){try{throw new Error('caught one')}catch(e){}},0);"
        "setTimeout(function(){throw new TypeError('nobody caught me')},0);");
    EXPECT_TRUE(WaitUntil([&] { return !linesWith("UncaughtException: ").empty(); }));
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
    const std::vector<std::string> logged = linesWith("UncaughtException: ");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("EXC"), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("nobody caught me"), std::string::npos) << logged[0];
    Log::GetLogger().SetLineObserver(nullptr);
    ui::SetWebEditorHooks({});
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// A picture another program copied: the page hears there is something to paste, and its
// Paste gets the picture as a PNG image.
TEST_F(SvgEditorView, APictureOnTheClipboardIsPastedAsAnImage)
{
    ui::kMainFrm* frame = nullptr;
    ui::CSvgEditorHostView* view = nullptr;
    OpenEditor(frame, view);
    Rasterizer::CSvgEditorProxy& proxy = view->Proxy();
    ASSERT_FALSE(proxy.getCommandState("paste")->enabled);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxImage picture(24, 16);
    picture.SetRGB(wxRect(0, 0, 24, 16), 200, 40, 40);
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxBitmapDataObject(wxBitmap(picture)));
    wxTheClipboard->Close();
    EXPECT_TRUE(WaitUntil([&] { return proxy.getCommandState("paste")->enabled; })) << "the page can paste";
    EXPECT_TRUE(view->clipboardHasContent());

    proxy.executeCommand("paste");
    EXPECT_TRUE(WaitUntil([&] { return proxy.modified; })) << "the page took the picture";
    std::string svg, error;
    ASSERT_EQ(proxy.storeDiagram(svg, error, "{}", {}, 20000), 0) << error;
    EXPECT_NE(svg.find("<image"), std::string::npos) << svg;
    EXPECT_NE(svg.find("data:image/png;base64,"), std::string::npos);
    EXPECT_NE(svg.find("width=\"24\""), std::string::npos) << "the picture's own size";
    if (wxTheClipboard->Open()) {
        wxTheClipboard->Clear();
        wxTheClipboard->Close();
    }
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// The navigator's rebuilt attachments (1889) reach a loaded page once they changed, and the
// diagram the page stores in answer goes into the case.
TEST_F(SvgEditorView, ChangedAttachmentsReachTheLoadedPageWhoseDiagramIsStored)
{
    std::string error;
    ASSERT_TRUE(ui::SetWebEditorResourceDb(std::string(VISTREL_BINARY_DIR) + "/bin/System/editor_resource_prod.db", error)) << error;
    CDossekDoc doc;
    doc.SetDocPropertyInt(DocPropertyId::DocType, 7);
    auto* diagram = new kDrawing(L"Diagram", DgmScale());
    doc.GetWorkbook()->Scenes().AddTail(diagram);
    ASSERT_EQ(diagram->GetId(), 1);
    auto* frame = new ui::kMainFrm();
    *frame->GetDocumentSlot() = &doc;
    auto* view = StartedEditor(*frame);
    ASSERT_TRUE(Loaded(*view));
    // A shape the case does not hold yet; the page reports a list naming the new file by
    // enabling a command.
    view->Proxy().browser()->ExecuteScript(
        "window.korrin.cef.loadDiagram({diagram:'<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\">"
        "<rect id=\"mark7\" x=\"10\" y=\"10\" width=\"20\" height=\"20\"/></svg>'});"
        "var given=window.korrin.cef.setAvailableAttachmentsAndStore;"
        "window.korrin.cef.setAvailableAttachmentsAndStore=function(a){"
        "cefQuery({request:JSON.stringify({editorType:'editor',action:'onCommandEnable',argument:'textLarger',"
        "value:JSON.stringify(a).indexOf('1f0e2d3c')>=0})});return given.apply(this,arguments);};");
    WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    ASSERT_EQ(diagram->GetDiagramSvg().find(L"mark7"), std::wstring::npos);
    auto* file = new kWrkBk();
    file->SetProperty(60, L"{1f0e2d3c-0000-4000-8000-000000000001}");
    file->SetProperty(82, L"11");
    auto* scene = new kDrawing(L"File", DgmScale());
    scene->SetProperty(82, L"11");
    file->Scenes().AddTail(scene);
    doc.Attachments().InsertAt(file, 9999);
    doc.SetModifiedFlag(false);
    SendMsg(view, ui::FrameMsg::AttachmentsChanged);
    EXPECT_TRUE(WaitUntil([&] { return view->Proxy().getCommandState("textLarger")->enabled; }));
    EXPECT_NE(diagram->GetDiagramSvg().find(L"mark7"), std::wstring::npos) << "the stored diagram is the case's";
    EXPECT_TRUE(doc.IsModified());
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// The page's preferences carry the user's favourites and the ids of the inactive symbol
// collections and regions, and changed favourites reach a ready page again.
TEST_F(SvgEditorView, PreferencesCarryTheInactiveSymbolCollectionsAndRegions)
{
    std::string error;
    ASSERT_TRUE(ui::SetWebEditorResourceDb(std::string(VISTREL_BINARY_DIR) + "/bin/System/editor_resource_prod.db", error)) << error;
    TempDir dir;
    {
        std::ofstream(dir / "SymbolFavorites.xml") << "<SymbolFavoritesList><Symbol id=\"7\" name=\"Oak\"/></SymbolFavoritesList>";
    }
    ui::WebEditorHooks hooks;
    hooks.favoritesPath = dir.File("SymbolFavorites.xml");
    hooks.inactiveSymbolGroups = [](std::vector<std::wstring>& collections, std::vector<std::wstring>& regions) {
        collections = {L"Forensics"};
        regions = {L"EU"};
    };
    ui::SetWebEditorHooks(hooks);
    auto* frame = new ui::kMainFrm();
    auto* view = StartedEditor(*frame);
    ASSERT_TRUE(Loaded(*view));
    view->Proxy().browser()->ExecuteScript(
        "var given=window.korrin.cef.setPreferences;window.korrin.cef.setPreferences=function(p){var t=JSON.stringify(p);"
        "cefQuery({request:JSON.stringify({editorType:'editor',action:'onCommandEnable',argument:'textLarger',"
        "value:t.indexOf('\"excludedSymbolCollections\":[\"Forensics\"]')>=0&&"
        "t.indexOf('\"excludedSymbolRegions\":[\"EU\"]')>=0&&t.indexOf('Oak')>=0})});return given.apply(this,arguments);};");
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
    ui::CSvgEditorManager* manager = ui::CSvgEditorManager::Find(*frame);
    ASSERT_NE(manager, nullptr);
    manager->OnEditorReady(view->GetSceneId());
    EXPECT_TRUE(WaitUntil([&] { return view->Proxy().getCommandState("textLarger")->enabled; }));
    // Favourites changed since reach the ready page when the frame shows a web editor;
    // unchanged ones are not sent again.
    view->Proxy().browser()->ExecuteScript(
        "window.korrin.cef.setPreferences=function(p){cefQuery({request:JSON.stringify({editorType:'editor',"
        "action:'onCommandEnable',argument:'textSmaller',value:JSON.stringify(p).indexOf('Elm')>=0})});};");
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
    SendMsg(view, ui::FrameMsg::RefreshPreferences);
    WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(view->Proxy().getCommandState("textSmaller") && view->Proxy().getCommandState("textSmaller")->enabled);
    {
        std::ofstream(dir / "SymbolFavorites.xml") << "<SymbolFavoritesList><Symbol id=\"8\" name=\"Elm\"/></SymbolFavoritesList>";
    }
    SendMsg(view, ui::FrameMsg::RefreshPreferences);
    EXPECT_TRUE(WaitUntil([&] {
        auto state = view->Proxy().getCommandState("textSmaller");
        return state && state->enabled;
    }));
    ui::SetWebEditorHooks({});
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// With [Debug] HighlightActiveEditors set, a loaded editor has the frame refresh its
// editors and navigator (1822); without it nothing is posted.
TEST_F(SvgEditorView, ALoadedEditorRefreshesTheFrameWhenActiveEditorsAreHighlighted)
{
    struct Frame : ui::kMainFrm {
        int formsChanged = 0;
        LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l, MsgPayload* payload) override
        {
            formsChanged += msg == ui::FrameMsg::FormsChanged;
            return ui::kMainFrm::WindowProc(msg, w, l, payload);
        }
    };
    std::string error;
    ASSERT_TRUE(ui::SetWebEditorResourceDb(std::string(VISTREL_BINARY_DIR) + "/bin/System/editor_resource_prod.db", error)) << error;
    CSettingsMgr settings;
    ui::WebEditorHooks hooks;
    hooks.settings = [&settings] { return &settings; };
    ui::SetWebEditorHooks(hooks);
    auto* frame = new Frame();
    auto* view = StartedEditor(*frame);
    ASSERT_TRUE(Loaded(*view));
    WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(frame->formsChanged, 0);
    settings.WriteProfileStringW(L"Debug", L"HighlightActiveEditors", L"1");
    view->Proxy().browser()->ExecuteScript("window.korrin.cef.loadDiagram({diagram:''});");
    EXPECT_TRUE(WaitUntil([&] { return frame->formsChanged == 1; }));
    ui::SetWebEditorHooks({});
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// The page fills the view as its size changes; a view with no width or no height leaves
// the page at its last size.
TEST_F(SvgEditorView, ThePageFollowsTheViewsSizeButNotANoneSize)
{
    ui::kMainFrm* frame = nullptr;
    ui::CSvgEditorHostView* view = nullptr;
    OpenEditor(frame, view);
    wxWebView* web = view->GetWebView();
    ASSERT_TRUE(web);
    EXPECT_EQ(web->GetSize(), view->GetClientSize());
    const struct {
        wxSize view, page;
    } steps[] = {
        {{500, 400}, {500, 400}},
        {{600, 0}, {500, 400}},
        {{0, 300}, {500, 400}},
        {{640, 360}, {640, 360}},
    };
    for (const auto& step : steps) {
        view->SetSize(step.view);
        WaitUntil([&] { return web->GetSize() == step.page && web->GetPosition() == wxPoint(0, 0); },
                  std::chrono::milliseconds(1000));
        EXPECT_EQ(web->GetSize(), step.page) << step.view.x << "x" << step.view.y;
        EXPECT_EQ(web->GetPosition(), wxPoint(0, 0));
    }
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// The frame tells a view whose diagram goes (1888) before destroying it: its browser closes then.
TEST_F(SvgEditorView, ADeletedDiagramClosesTheBrowserBeforeTheViewGoes)
{
    ui::kMainFrm* frame = nullptr;
    ui::CSvgEditorHostView* view = nullptr;
    OpenEditor(frame, view);
    ASSERT_TRUE(view->Proxy().browser());
    EXPECT_EQ(SendMsg(view, ui::FrameMsg::DiagramDeleted, 0, 1), 0);
    EXPECT_EQ(view->Proxy().state, Rasterizer::CSvgEditorProxy::kClosing);
    EXPECT_FALSE(view->Proxy().browser());
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// Changed editor settings (1858) reach the loaded page, and its diagram gets a new
// settings mark; settings unchanged since send nothing.
TEST_F(SvgEditorView, ChangedSettingsReachTheLoadedPage)
{
    std::string error;
    ASSERT_TRUE(ui::SetWebEditorResourceDb(std::string(VISTREL_BINARY_DIR) + "/bin/System/editor_resource_prod.db", error)) << error;
    CSettingsMgr settings;
    ui::WebEditorHooks hooks;
    hooks.settings = [&settings] { return &settings; };
    ui::SetWebEditorHooks(hooks);
    CDossekDoc doc;
    doc.SetDocPropertyInt(DocPropertyId::DocType, 7);
    auto* diagram = new kDrawing(L"Diagram", DgmScale());
    doc.GetWorkbook()->Scenes().AddTail(diagram);
    ASSERT_EQ(diagram->GetId(), 1);
    auto* frame = new ui::kMainFrm();
    *frame->GetDocumentSlot() = &doc;
    auto* view = StartedEditor(*frame);
    ASSERT_TRUE(Loaded(*view));
    // The page reports settings naming the new lane width by enabling a command.
    view->Proxy().browser()->ExecuteScript(
        "var given=window.korrin.cef.setProperties;window.korrin.cef.setProperties=function(p){"
        "cefQuery({request:JSON.stringify({editorType:'editor',action:'onCommandEnable',argument:'textLarger',"
        "value:JSON.stringify(p).indexOf('13 ft')>=0})});return given.apply(this,arguments);};");
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
    SendMsg(view, ui::FrameMsg::EditorSettings);
    const std::wstring mark = diagram->GetProperty(118);
    settings.WriteProfileStringW(L"StreetDefaults", L"TravelLaneWidth", L"13 ft");
    SendMsg(view, ui::FrameMsg::EditorSettings);
    EXPECT_TRUE(WaitUntil([&] { return view->Proxy().getCommandState("textLarger")->enabled; }));
    EXPECT_EQ(diagram->GetProperty(118).size(), 36u);
    EXPECT_NE(diagram->GetProperty(118), mark);
    const std::wstring sent = diagram->GetProperty(118);
    SendMsg(view, ui::FrameMsg::EditorSettings);
    EXPECT_EQ(diagram->GetProperty(118), sent);
    ui::SetWebEditorHooks({});
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// Rename, Resize and Delete of a view carry the key of the view the host made active.
TEST_F(SvgEditorView, ViewCommandsCarryTheActiveViewKey)
{
    std::string error;
    ASSERT_TRUE(ui::SetWebEditorResourceDb(std::string(VISTREL_BINARY_DIR) + "/bin/System/editor_resource_prod.db", error)) << error;
    CDossekDoc doc;
    doc.SetDocPropertyInt(DocPropertyId::DocType, 7);
    doc.GetWorkbook()->Scenes().AddTail(new kDrawing(L"Diagram", DgmScale()));
    auto* frame = new ui::kMainFrm();
    *frame->GetDocumentSlot() = &doc;
    auto* view = StartedEditor(*frame);
    ASSERT_TRUE(Loaded(*view));
    // The page reports each view command's argument by enabling a command of its own.
    view->Proxy().browser()->ExecuteScript(
        "var given=window.korrin.cef.executeCommand;window.korrin.cef.executeCommand=function(n,a){"
        "var mark={renameView:'textLarger',resizeView:'textSmaller',deleteActiveView:'ungroup'}[n];"
        "if(mark)cefQuery({request:JSON.stringify({editorType:'editor',action:'onCommandEnable',argument:mark,"
        "value:String(a)==='7'})});if(!mark)return given.apply(this,arguments);};");
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
    view->Proxy().activeViewKey = 7;
    for (const auto& [id, mark] : {std::pair<UINT, const char*>{40413, "textLarger"}, {40414, "textSmaller"},
                                   {40415, "ungroup"}}) {
        EXPECT_TRUE(view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr)) << id;
        EXPECT_TRUE(WaitUntil([&] { return view->Proxy().getCommandState(mark)->enabled; })) << id;
    }
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// Changed form rows (1822) start the next editor of a case, lowest control id first (not
// the toolkit's id, handed out as ids are first used); outside a case nothing starts.
TEST_F(SvgEditorView, ChangedFormRowsStartTheNextEditorOfACase)
{
    std::string error;
    ASSERT_TRUE(ui::SetWebEditorResourceDb(std::string(VISTREL_BINARY_DIR) + "/bin/System/editor_resource_prod.db", error)) << error;
    CDossekDoc doc;
    auto* frame = new ui::kMainFrm();
    *frame->GetDocumentSlot() = &doc;
    auto* second = new ui::CSvgEditorHostView(*frame, frame, ui::WindowId(ui::CFrameCommon::kFirstWebViewId + 1), 2);
    auto* first = new ui::CSvgEditorHostView(*frame, frame, ui::WindowId(ui::CFrameCommon::kFirstWebViewId), 1);
    using Proxy = Rasterizer::CSvgEditorProxy;
    SendMsg(second, ui::FrameMsg::FormsChanged);
    EXPECT_EQ(first->Proxy().state, Proxy::kNotStarted);
    doc.SetDocPropertyInt(DocPropertyId::DocType, 7);
    SendMsg(second, ui::FrameMsg::FormsChanged);
    EXPECT_NE(first->Proxy().state, Proxy::kNotStarted);
    EXPECT_EQ(second->Proxy().state, Proxy::kNotStarted);
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// A command text sent to the descendants (1897) goes to the page as an editor command;
// without a text nothing is sent.
TEST_F(SvgEditorView, ASentCommandTextRunsInThePage)
{
    std::string error;
    ASSERT_TRUE(ui::SetWebEditorResourceDb(std::string(VISTREL_BINARY_DIR) + "/bin/System/editor_resource_prod.db", error)) << error;
    CDossekDoc doc;
    doc.SetDocPropertyInt(DocPropertyId::DocType, 7);
    doc.GetWorkbook()->Scenes().AddTail(new kDrawing(L"Diagram", DgmScale()));
    auto* frame = new ui::kMainFrm();
    *frame->GetDocumentSlot() = &doc;
    auto* view = StartedEditor(*frame);
    ASSERT_TRUE(Loaded(*view));
    // The page reports each command it is given, with its argument count, by enabling a command.
    view->Proxy().browser()->ExecuteScript(
        "window.korrin.cef.executeCommand=function(n){var mark={probe:'textLarger'}[n];"
        "if(mark&&arguments.length===1)cefQuery({request:JSON.stringify({editorType:'editor',"
        "action:'onCommandEnable',argument:mark,value:true})});"
        "else cefQuery({request:JSON.stringify({editorType:'editor',action:'onCommandEnable',"
        "argument:'ungroup',value:true})});};");
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(SendMsg(view, ui::FrameMsg::EditorCommand, 0, 0), 0);
    const std::wstring text = L"probe";
    EXPECT_EQ(SendMsg(view, ui::FrameMsg::EditorCommand, WPARAM(text.c_str()), 0), 0);
    EXPECT_TRUE(WaitUntil([&] { return view->Proxy().getCommandState("textLarger")->enabled; }));
    EXPECT_FALSE(view->Proxy().getCommandState("ungroup")->enabled) << "only the sent text reaches the page";
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// A page's legacy document goes to the program's converter through the page's query, and
// the page gets the diagram it gives as the answer.
TEST_F(SvgEditorView, LegacyDocumentOfThePageComesBackThroughTheConverter)
{
    std::string error;
    std::vector<std::string> asked;
    ui::WebEditorHooks hooks;
    hooks.convertLegacyDiagram = [&](const std::string& text) {
        asked.push_back(text);
        return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg"><g data-dojo-attach-point="viewport">)"
                           R"(<rect id="converted" width="7" height="7"/></g></svg>)");
    };
    ui::SetWebEditorHooks(std::move(hooks));
    ui::kMainFrm* frame = nullptr;
    ui::CSvgEditorHostView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenEditor(frame, view));

    view->Proxy().browser()->ExecuteScript(
        "cefQuery({request:JSON.stringify({editorType:'editor',action:'convert-legacy-diagram',"
        "value:'data:application/octet-stream;base64,TEVHQUNZ'}),onSuccess:function(svg){"
        "window.korrin.cef.loadDiagram({diagram:svg});}});");
    ASSERT_TRUE(WaitUntil([&] { return asked.size() == 1; }, std::chrono::milliseconds(20000)));
    EXPECT_EQ(asked[0], "data:application/octet-stream;base64,TEVHQUNZ");
    std::string svg;
    ASSERT_TRUE(WaitUntil([&] {
        return view->Proxy().storeDiagram(svg, error, "{}", {}, 20000) == 0 && svg.find("converted") != std::string::npos;
    }, std::chrono::milliseconds(20000))) << svg;

    ui::SetWebEditorHooks({});
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// Template Properties shows the diagram's template metadata (a long name cut to its first 50
// characters) and the page takes the edited text, so the next store keeps it; a diagram
// without metadata shows no dialog, one that does not parse the application's error box.
// Save and Save As are the page's own commands.
TEST_F(SvgEditorView, TemplatePropertiesEditTheMetadataThePageKeepsAndSaveReachesThePage)
{
    std::string error;
    struct Dialog : ITemplatePropertiesDialog {
        std::vector<std::wstring> shown;
        bool ShowModal(XmlCursor& doc, std::wstring& name, const std::set<std::string>&, std::wstring& description,
                       std::wstring& keywords, std::wstring& group) override
        {
            shown.push_back(name + L"|" + description + L"|" + keywords + L"|" + group);
            name = L"Renamed";
            return WriteTemplateMetadata(doc, name, description, keywords, group);
        }
    };
    auto dialog = std::make_shared<Dialog>();
    SetTemplatePropertiesDialog(dialog);
    ui::kMainFrm* frame = nullptr;
    ui::CSvgEditorHostView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenEditor(frame, view));
    const auto load = [&](const std::string& metadata) {
        ASSERT_EQ(view->Proxy().loadDiagram(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">)" + metadata +
                                                R"(<rect x="10" y="10" width="20" height="20"/></svg>)",
                                            error, {}, 20000),
                  0)
            << error;
    };
    const std::string name(60, 'n');
    load(R"(<metadata><template sgroup="Roads" sname=")" + name + R"(" sdescription="Plain" skeywords="a;b"/></metadata>)");
    view->OnCmdMsg(33103, CN_COMMAND, nullptr, nullptr);
    ASSERT_EQ(dialog->shown.size(), 1u);
    EXPECT_EQ(dialog->shown[0], std::wstring(50, L'n') + L"|Plain|a;b|Roads");
    std::string svg;
    ASSERT_EQ(view->Proxy().storeDiagram(svg, error, "{}", {}, 20000), 0) << error;
    EXPECT_NE(svg.find(R"(sname="Renamed")"), std::string::npos) << svg;
    EXPECT_NE(svg.find("<rect"), std::string::npos) << svg;

    load("");
    view->OnCmdMsg(33103, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(dialog->shown.size(), 1u) << "no metadata, no dialog";

    // Save and Save As reach the page, which hands over its changed diagram.
    for (const UINT id : {40861u, 40862u}) {
        SCOPED_TRACE(id);
        view->Proxy().browser()->ExecuteScript("window.korrin.cef.executeCommand('selectAll');"
                                               "window.korrin.cef.executeCommand('delete');");
        ASSERT_TRUE(WaitUntil([&] { return view->Proxy().modified; }));
        EXPECT_TRUE(view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr));
        EXPECT_TRUE(WaitUntil([&] { return !view->Proxy().modified; })) << "the page stored its diagram";
        view->Proxy().browser()->ExecuteScript("window.korrin.cef.executeCommand('undo');");
    }

    // A diagram text that does not parse is refused in the application's message box.
    {
        std::vector<std::vector<std::wstring>> boxes; // instruction, content, expanded, title
        ui::WebEditorHooks hooks;
        hooks.enhancedMessage = [&boxes](const std::wstring& content, const std::wstring& instruction,
                                         const std::wstring& expanded, const std::wstring& title, uint32_t type) {
            EXPECT_EQ(type, 0x10u);
            boxes.push_back({instruction, content, expanded, title});
            return intptr_t(1);
        };
        ui::SetWebEditorHooks(hooks);
        view->Proxy().browser()->ExecuteScript(
            "window.korrin.cef.storeDiagram=function(){cefQuery({request:JSON.stringify("
            "{editorType:'editor',action:'store',value:'<svg viewBox=\"0 0 100 100\"><g></svg>'})});};");
        ui::ScopedNoMessageBoxes noOwnBox; // a box of the view's own is only logged
        view->OnCmdMsg(33103, CN_COMMAND, nullptr, nullptr);
        EXPECT_EQ(boxes, (std::vector<std::vector<std::wstring>>{{LoadResString(40969), LoadResString(40971), L"", L""}}));
        EXPECT_EQ(dialog->shown.size(), 1u);
        ui::SetWebEditorHooks({});
    }

    SetTemplatePropertiesDialog(nullptr);
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// Edit Diagram on a template that only its legacy file holds writes the template's SVG and
// opens it as a file written for the session, which its case may remove on closing; once
// the file exists it opens as the user's own. The page's dialog that asked for it ends, so
// the frame takes keys again. A template without a file is refused in the application's
// message box, with the reason and the path.
TEST_F(SvgEditorView, ALegacyBackedTemplateOpensAsAFileWrittenForItsSession)
{
    namespace fs = std::filesystem;
    TempDir dir("webeditor_edit_template");
    CSettingsMgr settings;
    auto manager = std::make_shared<CTemplateDatabaseManager>(Unicode::FromUtf8((dir.path() / "db").string()),
                                                              Unicode::FromUtf8(dir.path().string()), settings);
    ASSERT_TRUE(manager->CreateTemplateDatabase());
    fs::create_directories(dir.path() / "T");
    dir.Write("T/Plan.qlpt", "legacy");
    const fs::path svg = dir.path() / "T" / "Plan.svg";
    SvgTemplateMetadata m;
    m.templateAttributes["sname"] = "Plan";
    m.source = svg.string();
    m.svg = R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="4" height="2"/></svg>)";
    std::string error;
    ASSERT_EQ(manager->InsertTemplateFromMetadata(m, error), 0) << error;
    const std::string id = manager->FindTemplateIdBySource(m.source, error);
    ASSERT_FALSE(id.empty()) << error;
    SvgTemplateMetadata gone = m;
    gone.templateAttributes["sname"] = "Gone";
    gone.source = (dir.path() / "T" / "Gone.svg").string();
    ASSERT_EQ(manager->InsertTemplateFromMetadata(gone, error), 0) << error;
    const std::string goneId = manager->FindTemplateIdBySource(gone.source, error);
    ASSERT_FALSE(goneId.empty()) << error;
    manager->SetLocalDriveCheck([](std::wstring_view) { return false; });

    struct Services : ui::IFrameAppServices {
        std::vector<std::pair<std::wstring, bool>> opened;  // path, written for the session
        void OpenDocumentFile(const std::wstring& path, bool) override { opened.emplace_back(path, false); }
        void OpenTemplateWrittenForSession(const std::wstring& path) override { opened.emplace_back(path, true); }
        std::wstring AppTitle() override { return L"Vistrel"; }
        CSettingsMgr* UserSettings() override { return nullptr; }
        void OpenNewDocument(const std::wstring&) override {}
        std::optional<std::wstring> HelpDocumentPath(UINT) override { return std::nullopt; }
    } services;
    ui::IFrameAppServices* old = ui::SetFrameAppServices(&services);
    ui::WebEditorHooks hooks;
    hooks.templates = [manager] { return manager; };
    std::vector<std::vector<std::wstring>> boxes;  // instruction, content, expanded, title
    hooks.enhancedMessage = [&boxes](const std::wstring& content, const std::wstring& instruction,
                                     const std::wstring& expanded, const std::wstring& title, uint32_t type) {
        EXPECT_EQ(type, 0x10u);
        boxes.push_back({instruction, content, expanded, title});
        return intptr_t(1);
    };
    ui::SetWebEditorHooks(hooks);
    auto* frame = new ui::kMainFrm();
    auto* view = new ui::CSvgEditorHostView(*frame, frame, ui::WindowId(ui::CFrameCommon::kFirstWebViewId), 1);
    ASSERT_TRUE(frame->LoadAccelerators(154));
    wxKeyEvent undo(wxEVT_CHAR_HOOK);
    undo.m_rawCode = 'z';
    undo.m_rawFlags = 52;
    undo.SetControlDown(true);

    view->onModalDialogBegin();
    ASSERT_FALSE(frame->CommandOfKey(undo));
    view->EditTemplate(id);
    EXPECT_TRUE(fs::exists(svg));
    EXPECT_EQ(frame->CommandOfKey(undo), 57643);
    view->EditTemplate(id);
    const std::wstring path = Unicode::FromUtf8(svg.string());
    EXPECT_EQ(services.opened, (std::vector<std::pair<std::wstring, bool>>{{path, true}, {path, false}}));
    EXPECT_TRUE(boxes.empty());

    {
        ui::ScopedNoMessageBoxes quiet;  // a box of the toolkit's own would wait for a click
        view->EditTemplate(goneId);
    }
    EXPECT_EQ(services.opened.size(), 2u);
    EXPECT_EQ(boxes, (std::vector<std::vector<std::wstring>>{
                         {LoadResString(40969), LoadResString(40972), Unicode::FromUtf8(gone.source), L""}}));

    ui::SetWebEditorHooks({});
    ui::SetFrameAppServices(old);
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// A map whose source the page lacks: its message names the source (string 40968) until
// Remove takes the map out of the diagram, or the page reports that source chosen.
TEST_F(SvgEditorView, AnUnavailableMapSourceIsNamedUntilTheMapGoes)
{
    std::string error;
    ui::kMainFrm* frame = nullptr;
    ui::CSvgEditorHostView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenEditor(frame, view));
    ASSERT_EQ(view->Proxy().loadDiagram(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">)"
                                        R"(<metadata id="korrinMap">{"service":"Street Atlas"}</metadata>)"
                                        R"(<rect x="10" y="10" width="20" height="20"/></svg>)",
                                        error, {}, 20000),
              0)
        << error;
    ASSERT_TRUE(WaitUntil([&] { return !view->MapUnavailableText().empty(); }, std::chrono::milliseconds(20000)));
    const std::wstring pattern = LoadResString(40968);
    const std::wstring text = view->MapUnavailableText();
    EXPECT_EQ(text.substr(0, pattern.find(L"%1")), pattern.substr(0, pattern.find(L"%1")));
    EXPECT_NE(text.find(L"(Street Atlas)"), std::wstring::npos) << text;
    EXPECT_TRUE(view->MapUpdateText().empty());

    view->OnCmdMsg(40956, CN_COMMAND, nullptr, nullptr);
    EXPECT_TRUE(view->MapUnavailableText().empty());
    std::string svg;
    ASSERT_EQ(view->Proxy().storeDiagram(svg, error, "{}", {}, 20000), 0) << error;
    EXPECT_EQ(svg.find("korrinMap"), std::string::npos) << svg;
    EXPECT_NE(svg.find("<rect"), std::string::npos) << svg;

    // The source reported chosen again takes its message away; another source does not.
    view->onMapServicesUpdate(R"([{"label":"Street Atlas","value":2},{"label":"Aerial","value":3}])");
    view->onMapServiceUnavailable("Street Atlas");
    view->onMapServiceChange("", 3);
    EXPECT_FALSE(view->MapUnavailableText().empty());
    view->onMapServiceChange("", 2);
    EXPECT_TRUE(view->MapUnavailableText().empty());
    view->onMapUpdateEnd("Tiles could not be loaded");
    EXPECT_EQ(view->MapUpdateText(), L"Tiles could not be loaded");

    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// The page's case location is stored as six-decimal texts and reaches the ready editors as
// those numbers; the ribbon's label shows its description, and Clear hides it even without
// a case.
TEST_F(SvgEditorView, CaseLocationIsStoredAsSixDecimalsAndReachesTheEditorsSo)
{
    std::string error;
    ASSERT_TRUE(ui::SetWebEditorResourceDb(std::string(VISTREL_BINARY_DIR) + "/bin/System/editor_resource_prod.db",
                                           error))
        << error;
    CDossekDoc doc;
    doc.GetWorkbook()->Scenes().AddTail(new kDrawing(L"Sketch", DgmScale()));
    auto* frame = new ui::kMainFrm();
    *frame->GetDocumentSlot() = &doc;
    ASSERT_TRUE(frame->CreateChrome());
    auto* view = StartedEditor(*frame);
    ASSERT_TRUE(Loaded(*view));
    const auto label = [&] { return frame->GetRibbonBar()->GetControl(40019)->text; };
    view->Proxy().browser()->ExecuteScript(
        "window.korrin.cef.setLocation=function(o){cefQuery({request:JSON.stringify({editorType:'editor',"
        "action:'onCommandEnable',argument:'textLarger',value:o.latitude===35.123457&&o.longitude===-97.25&&"
        "o.description==='Main & <5th>'})});};");
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
    doc.SetModifiedFlag(false);
    view->onDossekLocationSet(R"({"latitude":35.1234567,"longitude":-97.25,"description":"Main & <5th>"})");
    EXPECT_EQ(doc.GetDocProperty(34), L"35.123457");
    EXPECT_EQ(doc.GetDocProperty(35), L"-97.250000");
    EXPECT_EQ(doc.GetDocProperty(40), L"Main & <5th>");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(label(), L"Main & <5th>");
    EXPECT_TRUE(WaitUntil([&] { return view->Proxy().getCommandState("textLarger")->enabled; }))
        << "the page got the stored numbers";

    view->onDossekLocationSet("");
    EXPECT_EQ(doc.GetDocProperty(34) + doc.GetDocProperty(35) + doc.GetDocProperty(40), L"");
    EXPECT_EQ(label(), L"");
    // Clear without a case: only the label goes.
    view->SetRibbonLabel(40019, L"Elsewhere");
    *frame->GetDocumentSlot() = nullptr;
    view->OnCmdMsg(40017, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(label(), L"");
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// A page that fails to load is replaced by a white page naming the address and the error;
// a load the browser stopped itself changes nothing.
TEST_F(SvgEditorView, AFailedLoadShowsTheErrorPageAnAbortedOneNothing)
{
    ui::kMainFrm* frame = nullptr;
    ui::CSvgEditorHostView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenEditor(frame, view));
    auto* native = static_cast<WebKitWebView*>(view->GetWebView()->GetNativeBackend());
    const std::string editorUrl = view->GetWebView()->GetCurrentURL().ToStdString(wxConvUTF8);
    const auto fail = [&](GQuark domain, int code, const char* message) {
        GError* error = g_error_new_literal(domain, code, message);
        gboolean handled = FALSE;
        g_signal_emit_by_name(native, "load-failed", WEBKIT_LOAD_STARTED, "vistrel-page://localhost/cef_editor.html",
                              error, &handled);
        g_error_free(error);
        return handled != FALSE;
    };
    EXPECT_FALSE(fail(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, "Load cancelled"));
    WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(view->GetWebView()->GetCurrentURL().ToStdString(wxConvUTF8), editorUrl);

    EXPECT_TRUE(fail(g_quark_from_static_string("test-error"), 404, "Not <found>"));
    // The text the page shows, read through the browser.
    const auto pageText = [&] {
        struct Text {
            bool done = false;
            std::string value;
        };
        auto text = std::make_shared<Text>();  // outlives a wait that gives up
        webkit_web_view_evaluate_javascript(
            native, "document.body ? document.body.innerText : ''", -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::shared_ptr<Text>> out(static_cast<std::shared_ptr<Text>*>(data));
                if (JSCValue* value =
                        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
                    gchar* chars = jsc_value_to_string(value);
                    (*out)->value = chars ? chars : "";
                    g_free(chars);
                    g_object_unref(value);
                }
                (*out)->done = true;
            },
            new std::shared_ptr<Text>(text));
        WaitUntil([&] { return text->done; }, std::chrono::milliseconds(5000));
        return text->value;
    };
    const std::string expected = "Failed to load URL http://localhost/cef_editor.html with error Not <found> (404).";
    EXPECT_TRUE(WaitUntil([&] { return pageText() == expected; }, std::chrono::milliseconds(10000))) << pageText();
    EXPECT_TRUE(view->GetWebView()->GetCurrentURL().StartsWith("data:text/html;base64,"));
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// A right click shows the browser's menu only in a text field of the page.
TEST_F(SvgEditorView, OnlyATextFieldKeepsTheBrowsersContextMenu)
{
    ui::kMainFrm* frame = nullptr;
    ui::CSvgEditorHostView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenEditor(frame, view));
    auto* widget = static_cast<GtkWidget*>(view->GetWebView()->GetNativeBackend());
    view->Proxy().browser()->ExecuteScript(
        "var f=document.createElement('input');f.style.cssText='position:fixed;left:300px;top:300px;width:200px;"
        "height:40px;z-index:99999';document.body.appendChild(f);");
    WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    // Menus asked for, and those that got past the view's handler (not shown: taken here).
    struct Seen {
        int asked = 0, shown = 0;
    } seen;
    const guint signal = g_signal_lookup("context-menu", WEBKIT_TYPE_WEB_VIEW);
    const gulong hook = g_signal_add_emission_hook(
        signal, 0, [](GSignalInvocationHint*, guint, const GValue*, gpointer data) -> gboolean {
            static_cast<Seen*>(data)->asked++;
            return TRUE;
        },
        &seen, nullptr);
    const gulong after = g_signal_connect(widget, "context-menu",
                                          G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                                         WebKitHitTestResult*, gpointer data) -> gboolean {
                                              static_cast<Seen*>(data)->shown++;
                                              return TRUE;
                                          }),
                                          &seen);
    const auto rightClick = [&](double x, double y) {
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
        for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
            event->button.x = x, event->button.y = y;
            event->button.button = 3;
            event->button.time = GDK_CURRENT_TIME;
            gdk_event_set_device(event, gdk_seat_get_pointer(seat));
            gtk_widget_event(widget, event);
            gdk_event_free(event);
        }
    };
    rightClick(400, 320);
    EXPECT_TRUE(WaitUntil([&] { return seen.asked == 1; }, std::chrono::milliseconds(5000)));
    EXPECT_EQ(seen.shown, 1) << "the text field's menu";
    rightClick(150, 150);
    EXPECT_TRUE(WaitUntil([&] { return seen.asked == 2; }, std::chrono::milliseconds(5000)));
    EXPECT_EQ(seen.shown, 1) << "no menu outside a text field";
    g_signal_remove_emission_hook(signal, hook);
    g_signal_handler_disconnect(widget, after);
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// A left or right press in the editor closes the ribbon's open popup; a middle press leaves it.
TEST_F(SvgEditorView, LeftAndRightPressesInTheEditorCloseTheRibbonsPopup)
{
    std::string error;
    ASSERT_TRUE(ui::SetWebEditorResourceDb(std::string(VISTREL_BINARY_DIR) + "/bin/System/editor_resource_prod.db",
                                           error))
        << error;
    CDossekDoc doc;
    doc.GetWorkbook()->Scenes().AddTail(new kDrawing(L"Sketch", DgmScale()));
    auto* frame = new ui::kMainFrm();
    *frame->GetDocumentSlot() = &doc;
    ASSERT_TRUE(frame->CreateChrome());
    auto* view = StartedEditor(*frame);
    ASSERT_TRUE(Loaded(*view));
    ui::kRibbonBar& ribbon = *frame->GetRibbonBar();
    auto* widget = static_cast<GtkWidget*>(view->GetWebView()->GetNativeBackend());
    const auto press = [&](guint button) {
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
        for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
            event->button.x = 150, event->button.y = 150;
            event->button.button = button;
            event->button.time = GDK_CURRENT_TIME;
            gdk_event_set_device(event, gdk_seat_get_pointer(seat));
            gtk_widget_event(widget, event);
            gdk_event_free(event);
        }
    };
    const auto openPopup = [&] {
        ui::CRibbonItem* modify = ribbon.GetControl(195);
        ASSERT_TRUE(modify);
        ribbon.ActivateItem(*modify, wxRect(10, 10, 40, 60));
        ASSERT_TRUE(WaitUntil([&] { return ribbon.HasPopup(); }));
    };
    ASSERT_NO_FATAL_FAILURE(openPopup());
    press(2);
    WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(ribbon.HasPopup()) << "a middle press";
    for (guint button : {1u, 3u}) {
        if (!ribbon.HasPopup()) {
            ASSERT_NO_FATAL_FAILURE(openPopup());
        }
        press(button);
        EXPECT_TRUE(WaitUntil([&] { return !ribbon.HasPopup(); })) << "button " << button;
    }
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// Without a location service the MAP tab's notice takes string 40963; Options opens the
// options on their Map page.
TEST_F(SvgEditorView, MapNoticeWithoutALocationServiceAndOptionsOnTheMapPage)
{
    struct Services : ui::IFrameAppServices {
        std::vector<int> optionsShown;
        void ShowOptions(ui::CFrameCommon&, int startPage) override { optionsShown.push_back(startPage); }
        std::wstring AppTitle() override { return L"Vistrel"; }
        CSettingsMgr* UserSettings() override { return nullptr; }
        void OpenNewDocument(const std::wstring&) override {}
        std::optional<std::wstring> HelpDocumentPath(UINT) override { return std::nullopt; }
    } services;
    ui::IFrameAppServices* old = ui::SetFrameAppServices(&services);
    CSettingsMgr settings;
    ui::WebEditorHooks hooks;
    hooks.settings = [&settings] { return &settings; };
    ui::SetWebEditorHooks(hooks);
    auto* frame = new ui::kMainFrm();
    auto* view = new ui::CSvgEditorHostView(*frame, frame, ui::WindowId(ui::CFrameCommon::kFirstWebViewId), 1);
    const auto notice = [&] {
        CCmdUI ui(40921);
        ui.m_enabled = false;
        view->OnCmdMsg(40921, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return std::make_pair(ui.m_enabled, ui.Text());
    };
    EXPECT_EQ(notice(), std::make_pair(false, std::wstring())) << "the service is set by default";
    settings.WriteProfileInt(L"MapSettings", L"GeoCodeSchemeIDSet", 0);
    EXPECT_EQ(notice(), std::make_pair(true, LoadResString(40963)));
    view->OnCmdMsg(40920, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(services.optionsShown, std::vector<int>{232});

    ui::SetWebEditorHooks({});
    ui::SetFrameAppServices(old);
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// An error of the page is shown in the application's enhanced box unless it is only for
// the log: the summary, the editor's instruction, the details and the error number.
TEST_F(SvgEditorView, PageErrorsShowTheEditorsInstructionUnlessOnlyLogged)
{
    std::vector<std::vector<std::wstring>> boxes;
    ui::WebEditorHooks hooks;
    hooks.enhancedMessage = [&boxes](const std::wstring& content, const std::wstring& instruction,
                                     const std::wstring& expanded, const std::wstring& title, uint32_t type) {
        boxes.push_back({content, instruction, expanded, title, std::to_wstring(type)});
        return intptr_t(1);
    };
    ui::SetWebEditorHooks(hooks);
    auto* frame = new ui::kMainFrm();
    auto* view = new ui::CSvgEditorHostView(*frame, frame, ui::WindowId(ui::CFrameCommon::kFirstWebViewId), 1);
    view->onException("at draw()", 42, "Drawing failed", "line 7", true);
    EXPECT_TRUE(boxes.empty());
    view->onException("at draw()", 42, "Drawing failed", "line 7", false);
    EXPECT_EQ(boxes, (std::vector<std::vector<std::wstring>>{
                         {L"Drawing failed", LoadResString(5706), L"line 7", LoadResString(40975) + L" 42", L"16"}}));
    ui::SetWebEditorHooks({});
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// The MAP tab follows what the page reports: the source box is filled once a list arrives
// (the chosen source selected) and again after a removal; a pick chooses the source; the
// slider shows the opacity and a move changes it; Remove stays enabled until the page
// reports that no source is chosen.
TEST_F(SvgEditorView, MapTabFollowsThePagesServicesAndOpacity)
{
    struct Control : ui::CRibbonCmdUIBase {
        using CRibbonCmdUIBase::CRibbonCmdUIBase;
        std::vector<std::pair<std::wstring, int>> items;
        int selected = -2, fills = 0;
        bool FillComboBox(const std::vector<std::pair<std::wstring, int>>& list, int index) override
        {
            items = list, selected = index, ++fills;
            return true;
        }
    };
    auto* frame = new ui::kMainFrm();
    auto* view = new ui::CSvgEditorHostView(*frame, frame, ui::WindowId(ui::CFrameCommon::kFirstWebViewId), 1);
    Control box(40918), slider(40960), configure(40919), remove(40956);
    const auto update = [&](Control& c) {
        c.m_enabled = false;
        c.posSet = false;
        EXPECT_TRUE(view->OnCmdMsg(c.m_nID, CN_UPDATE_COMMAND_UI, &c, nullptr));
    };
    update(box);
    EXPECT_FALSE(box.m_enabled) << "no map without the diagram's place";
    EXPECT_EQ(box.fills, 0);

    view->onMapLocationSet(R"({"latitude":35.5,"longitude":-97.25,"description":"Main"})");
    view->onMapServicesUpdate(R"([{"label":"None","value":0},{"label":"Streets","value":1},)"
                              R"({"label":"Aerial","value":2,"data":{"hasConfigDialog":true}}])");
    view->onMapServiceChange("", 2);
    update(box);
    EXPECT_TRUE(box.m_enabled);
    EXPECT_EQ(box.items, (std::vector<std::pair<std::wstring, int>>{{L"Streets", 1}, {L"Aerial", 2}}));
    EXPECT_EQ(box.selected, 1);
    update(box);
    EXPECT_EQ(box.fills, 1) << "filled once per list";
    update(configure);
    EXPECT_TRUE(configure.m_enabled);

    // A pick chooses the source it names.
    ui::RibbonComboPick pick{true, 1};
    EXPECT_TRUE(view->OnCmdMsg(40918, ui::CRibbonCtrl::kComboSelChange, &pick, nullptr));
    update(configure);
    EXPECT_FALSE(configure.m_enabled) << "Streets has no configuration";

    // The slider stands at the opacity's step and a move to 15 makes it 0.75.
    update(slider);
    EXPECT_TRUE(slider.m_enabled);
    EXPECT_TRUE(slider.posSet);
    EXPECT_EQ(slider.pos, 16);
    ui::NMRIBBONSLIDER header;
    header.pos = 15;
    EXPECT_TRUE(view->OnCmdMsg(40960, NotifyCode(ui::CRibbonCtrl::kSliderNotify), static_cast<NMHDR*>(&header), nullptr));
    update(slider);
    EXPECT_EQ(slider.pos, 15);

    // Remove stays enabled until the page reports no source; the box is filled again.
    update(remove);
    EXPECT_TRUE(remove.m_enabled);
    view->OnCmdMsg(40956, CN_COMMAND, nullptr, nullptr);
    update(remove);
    EXPECT_TRUE(remove.m_enabled);
    view->onMapServiceChange("", -1);
    update(remove);
    EXPECT_FALSE(remove.m_enabled);
    update(slider);
    EXPECT_FALSE(slider.m_enabled);
    update(box);
    EXPECT_EQ(box.fills, 2);
    EXPECT_EQ(box.selected, -1);

    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// Save Diagram (840) and Load Diagram (841): on the page's empty diagram Save shows no
// dialog and Load asks nothing; on a drawn one Save offers its SVG chooser, Load asks
// first (OK and Cancel) and shows its titled chooser of SVG files only after OK.
TEST_F(SvgEditorView, SaveAndLoadDiagramShowTheirDialogsOnlyWhenTheyShould)
{
    // Every file dialog is recorded (its title and types) and answered Cancel unshown.
    struct FileDialogs : wxModalDialogHook {
        std::vector<std::pair<std::wstring, std::wstring>> shown;
        int Enter(wxDialog* dialog) override
        {
            auto* chooser = wxDynamicCast(dialog, wxFileDialog);
            if (!chooser)
                return wxID_NONE;
            shown.emplace_back(chooser->GetMessage().ToStdWstring(), chooser->GetWildcard().ToStdWstring());
            return wxID_CANCEL;
        }
        void Exit(wxDialog*) override {}
    } files;
    std::vector<std::pair<std::wstring, uint32_t>> asked;
    intptr_t answer = 2;
    ui::SetAppMessageBox([&](const std::wstring& text, uint32_t type) -> intptr_t {
        asked.emplace_back(text, type);
        return answer;
    });
    files.Register();
    ui::kMainFrm* frame = nullptr;
    ui::CSvgEditorHostView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenEditor(frame, view));
    const std::wstring svgTypes = LoadResString(6688) + L"|*.svg";
    const std::pair<std::wstring, std::wstring> loadChooser{wxString(wxFileSelectorPromptStr).ToStdWstring(), svgTypes};

    view->OnSaveDiagram();
    EXPECT_TRUE(files.shown.empty()) << "an empty diagram is not saved";
    view->OnLoadDiagram();
    EXPECT_TRUE(asked.empty()) << "nothing to lose, nothing asked";
    ASSERT_EQ(files.shown.size(), 1u);
    EXPECT_EQ(files.shown[0], loadChooser);

    std::string error;
    ASSERT_EQ(view->Proxy().loadDiagram(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">)"
                                        R"(<rect x="10" y="10" width="20" height="20"/></svg>)",
                                        error, {}, 20000),
              0)
        << error;
    files.shown.clear();
    view->OnSaveDiagram();
    ASSERT_EQ(files.shown.size(), 1u);
    EXPECT_EQ(files.shown[0], std::make_pair(LoadResString(6687), svgTypes));

    struct Case {
        intptr_t answer;
        size_t choosers;
    };
    for (const Case c : {Case{2, 0}, Case{1, 1}}) {
        SCOPED_TRACE(c.answer);
        asked.clear();
        files.shown.clear();
        answer = c.answer;
        view->OnLoadDiagram();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], std::make_pair(LoadResString(6689), uint32_t(0x21))) << "OK and Cancel, a question";
        ASSERT_EQ(files.shown.size(), c.choosers);
        if (c.choosers) {
            EXPECT_EQ(files.shown[0], loadChooser);
        }
    }

    files.Unregister();
    ui::SetAppMessageBox({});
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

} // namespace

namespace {
// Counts what the editor view asks of the case layer.
struct CountingDocHost : DossekDocHost {
    int documentStates = 0;
    std::vector<int> formsetSyncs;
    void UpdateBrowserDocumentState() override { ++documentStates; }
    void SyncFormset(CDossekDoc&, int flags) override { formsetSyncs.push_back(flags); }
};
} // namespace

// Page events that reach the case without a page: the diagram's state marks a writable case
// modified only, a ready editor with nothing stored is loaded at once and asks for the
// document state, a modal dialog of the page rests the frame's keys, an attachment symbol
// shows its attachment, an added view syncs a case's formset, and a frame editing a
// template takes no dropped file as an attachment.
TEST_F(SvgEditorView, PageEventsReachTheCaseAsItsKindAllows)
{
    DossekDocHost* previousHost = &GetDossekDocHost();
    CountingDocHost host;
    SetDossekDocHost(&host);
    TempDir dir;
    const std::wstring photo = Unicode::FromUtf8(dir.Write("photo.png", "not really a picture").string());

    for (bool readOnly : {true, false}) {
        CDossekDoc doc;
        doc.SetReadOnly(readOnly);
        auto* frame = new ui::kMainFrm();
        *frame->GetDocumentSlot() = &doc;
        auto* view = new ui::CSvgEditorHostView(*frame, frame, ui::WindowId(ui::CFrameCommon::kFirstWebViewId), 1);
        view->onDiagramStateChange();
        EXPECT_EQ(doc.IsModified(), !readOnly) << readOnly;
        *frame->GetDocumentSlot() = nullptr;
        frame->Destroy();
    }

    const struct {
        int docType;
        size_t attachments;
        std::vector<int> syncs;
    } cases[] = {{DocType_Case, 1, {8}}, {DocType_TemplateEdit, 0, {}}};
    for (const auto& c : cases) {
        host.formsetSyncs.clear();
        host.documentStates = 0;
        CDossekDoc doc;
        doc.SetDocPropertyInt(DocPropertyId::DocType, c.docType);
        doc.GetWorkbook()->Scenes().AddTail(new kDrawing(L"Diagram", DgmScale()));
        auto* frame = new ui::kMainFrm();
        *frame->GetDocumentSlot() = &doc;
        auto* view = new ui::CSvgEditorHostView(*frame, frame, ui::WindowId(ui::CFrameCommon::kFirstWebViewId), 1);
        view->onEditorReady();
        EXPECT_TRUE(view->IsDiagramLoaded()) << "nothing stored: nothing to wait for";
        EXPECT_EQ(host.documentStates, 1);

        // Ctrl+Z reaches the frame's commands except while the page shows a modal dialog.
        ASSERT_TRUE(frame->LoadAccelerators(154));
        wxKeyEvent undo(wxEVT_CHAR_HOOK);
        undo.m_rawCode = 'z';
        undo.m_rawFlags = 52;
        undo.SetControlDown(true);
        ASSERT_EQ(frame->CommandOfKey(undo), 57643);
        view->onModalDialogBegin();
        EXPECT_FALSE(frame->CommandOfKey(undo));
        view->onModalDialogEnd();
        EXPECT_EQ(frame->CommandOfKey(undo), 57643);

        view->onShowAttachment("{1f0e2d3c-0000-4000-8000-000000000001}");
        EXPECT_EQ(frame->GetClientKind(), ui::CFrameCommon::kClientAttachment);
        EXPECT_EQ(frame->GetActiveItemId(), L"{1f0e2d3c-0000-4000-8000-000000000001}");

        auto added = std::make_shared<Rasterizer::svgDiagramView>();
        added->key = 2;
        view->onViewAdded(added, R"([{"key":1,"isPrimary":true},{"key":2}])");
        EXPECT_EQ(host.formsetSyncs, c.syncs) << c.docType;

        view->onDragDrop(std::string(R"({"filenames":[")") + Unicode::ToUtf8(photo) +
                         R"("],"clientX":10,"clientY":20})");
        EXPECT_EQ(doc.Attachments().Workbooks().size(), c.attachments) << c.docType;
        *frame->GetDocumentSlot() = nullptr;
        frame->Destroy();
    }
    SetDossekDocHost(previousHost);
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// Drops: a text that is no JSON is refused in a box, a JSON value without a file list is
// only logged; the family's documents and legacy diagram templates open as documents; a
// payload goes to the page with the drop point, a coordinate that is no 32-bit number
// read as 0.
TEST_F(SvgEditorView, DropsOpenDocumentsOrReachThePageWithTheirPoint)
{
    struct Services : ui::IFrameAppServices {
        std::vector<std::wstring> opened;
        void OpenDocumentFile(const std::wstring& path, bool) override { opened.push_back(path); }
        void OpenTemplateWrittenForSession(const std::wstring&) override {}
        std::wstring AppTitle() override { return L"Vistrel"; }
        CSettingsMgr* UserSettings() override { return nullptr; }
        void OpenNewDocument(const std::wstring&) override {}
        std::optional<std::wstring> HelpDocumentPath(UINT) override { return std::nullopt; }
    } services;
    ui::IFrameAppServices* old = ui::SetFrameAppServices(&services);
    std::vector<std::wstring> boxes;
    ui::SetAppMessageBox([&](const std::wstring& text, uint32_t) -> intptr_t {
        boxes.push_back(text);
        return 1;
    });
    ui::kMainFrm* frame = nullptr;
    ui::CSvgEditorHostView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenEditor(frame, view));
    const struct {
        std::string json;
        std::vector<std::wstring> boxes, opened;
    } cases[] = {
        {"{no json", {LoadResString(5705)}, {}},
        {"[1]", {}, {}},
        {R"({"filenames":["/cases/Plan.qlpt"]})", {}, {L"/cases/Plan.qlpt"}},
        {R"({"filenames":["/cases/Crash.VQS"]})", {}, {L"/cases/Crash.VQS"}},
    };
    for (const auto& c : cases) {
        boxes.clear();
        services.opened.clear();
        view->onDragDrop(c.json);
        EXPECT_EQ(boxes, c.boxes) << c.json;
        EXPECT_EQ(services.opened, c.opened) << c.json;
    }

    // The page hands what it is given back as a stored diagram.
    CDossekDoc doc;
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    auto* scene = new kDrawing(L"Diagram", DgmScale());
    doc.GetWorkbook()->Scenes().AddTail(scene);
    *frame->GetDocumentSlot() = &doc;
    view->Proxy().browser()->ExecuteScript(
        "window.korrin.cef.addAttachment=function(o){cefQuery({request:JSON.stringify({editorType:'editor',"
        "action:'store',value:'<svg xmlns=\"http://www.w3.org/2000/svg\"><desc>'+JSON.stringify(o)+'</desc></svg>'})});};");
    const struct {
        const char* x;
        const char* y;
        const char* point;
    } points[] = {{"1e20", "-7.9", R"("dropPt":{"x":0,"y":-7})"}, {"12", R"("20")", R"("dropPt":{"x":12,"y":0})"}};
    for (const auto& p : points) {
        scene->SetDiagramSvg(L"");
        view->onDragDrop(std::string(R"({"filenames":["*{\"kind\":\"evidence\"}"],"clientX":)") + p.x +
                         R"(,"clientY":)" + p.y + "}");
        ASSERT_TRUE(WaitUntil([&] { return !scene->GetDiagramSvg().empty(); })) << p.x;
        const std::string stored = Unicode::ToUtf8(scene->GetDiagramSvg());
        EXPECT_NE(stored.find(std::string(R"({"kind":"evidence",)") + p.point + "}"), std::string::npos) << stored;
    }
    *frame->GetDocumentSlot() = nullptr;
    ui::SetAppMessageBox({});
    ui::SetFrameAppServices(old);
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// A shown editor loads the case's stored diagram as soon as the page is ready; the loaded
// step runs also when the page cannot take the text.
TEST_F(SvgEditorView, AReadyEditorLoadsTheStoredDiagramAndGoesOnWhenThePageRefusesIt)
{
    std::string error;
    ASSERT_TRUE(ui::SetWebEditorResourceDb(std::string(VISTREL_BINARY_DIR) + "/bin/System/editor_resource_prod.db", error))
        << error;
    for (const std::wstring stored :
         {std::wstring(L"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\">"
                       L"<rect id=\"mark9\" x=\"10\" y=\"10\" width=\"20\" height=\"20\"/></svg>"),
          std::wstring(L"<<this is no diagram")}) {
        CDossekDoc doc;
        doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        auto* diagram = new kDrawing(L"Diagram", DgmScale());
        doc.GetWorkbook()->Scenes().AddTail(diagram);
        diagram->SetDiagramSvg(stored);
        auto* frame = new ui::kMainFrm();
        *frame->GetDocumentSlot() = &doc;
        auto* view = StartedEditor(*frame);
        EXPECT_TRUE(Loaded(*view));
        if (stored.find(L"mark9") != std::wstring::npos) {
            const std::string shown = view->GetDiagram("test", R"({"ignoreMapError":true,"includeViews":true})", {});
            EXPECT_NE(shown.find("mark9"), std::string::npos) << shown;
        }
        *frame->GetDocumentSlot() = nullptr;
        frame->Destroy();
        WaitUntil([] { return false; }, std::chrono::milliseconds(200));
    }
}

// A changed diagram is stored with its views into a case; a template opened for editing is
// stored as a template (no views, no field measurements, no external links).
TEST_F(SvgEditorView, StoreOptionsFollowTheDocumentKind)
{
    ui::kMainFrm* frame = nullptr;
    ui::CSvgEditorHostView* view = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenEditor(frame, view));
    view->Proxy().browser()->ExecuteScript(
        "window.korrin.cef.storeDiagram=function(o){var t=(typeof o=='string'?o:JSON.stringify(o));"
        "cefQuery({request:JSON.stringify({editorType:'editor',action:'store',"
        "value:'<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\"><desc>'+t+'</desc></svg>'})});};");
    const struct {
        int docType;
        std::vector<std::string> has, hasNot;
    } cases[] = {
        {DocType_Case, {R"("includeViews":true)", R"("height":300)", R"("width":400)"}, {"includeFieldMeasurements"}},
        {DocType_TemplateEdit,
         {R"("includeViews":false)", R"("includeFieldMeasurements":false)", R"("excludeExternalLinks":true)",
          R"("viewKey":0)"},
         {"height", "width"}},
    };
    for (const auto& c : cases) {
        CDossekDoc doc;
        doc.SetDocPropertyInt(DocPropertyId::DocType, c.docType);
        auto* scene = new kDrawing(L"Diagram", DgmScale());
        doc.GetWorkbook()->Scenes().AddTail(scene);
        *frame->GetDocumentSlot() = &doc;
        view->Proxy().modified = true;
        EXPECT_TRUE(view->StoreDiagram("test", [] {})) << c.docType;
        EXPECT_FALSE(view->Proxy().modified);
        const std::string text = Unicode::ToUtf8(scene->GetDiagramSvg());
        for (const std::string& part : c.has)
            EXPECT_NE(text.find(part), std::string::npos) << c.docType << " " << text;
        for (const std::string& part : c.hasNot)
            EXPECT_EQ(text.find(part), std::string::npos) << c.docType << " " << text;
        *frame->GetDocumentSlot() = nullptr;
    }
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// A view picked in the Active View box before the page is ready is shown once the diagram
// has loaded; the Primary View box waits for a ready page.
TEST_F(SvgEditorView, ActiveViewPickedBeforeThePageIsReadyShowsOnLoad)
{
    auto* frame = new ui::kMainFrm();
    auto* view = new ui::CSvgEditorHostView(*frame, frame, ui::WindowId(ui::CFrameCommon::kFirstWebViewId), 1);
    ASSERT_NE(view->Proxy().state, Rasterizer::CSvgEditorProxy::kReady);
    ui::RibbonComboPick primary{true, 2};
    EXPECT_TRUE(view->OnCmdMsg(40404, ui::CRibbonCtrl::kComboSelChange, &primary, nullptr));
    ui::RibbonComboPick active{true, 3};
    EXPECT_TRUE(view->OnCmdMsg(40403, ui::CRibbonCtrl::kComboSelChange, &active, nullptr));
    EXPECT_EQ(view->Proxy().activeViewKey, 0) << "nothing is shown before the load";

    view->Proxy().state = Rasterizer::CSvgEditorProxy::kReady;
    view->onLoadComplete();
    EXPECT_EQ(view->Proxy().activeViewKey, 3);
    EXPECT_EQ(view->Proxy().primaryViewKey, 0);
    view->Proxy().state = Rasterizer::CSvgEditorProxy::kNotStarted;
    frame->Destroy();
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
}
