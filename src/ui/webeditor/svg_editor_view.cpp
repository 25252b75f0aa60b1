/*
 * Runs a web page as a diagram editor inside a window of the program and ties it to one scene of a
 * case document. Requests from the page arrive as JSON through a script message handler, pass
 * through the query router and come back to the window as posted messages; the host answers and
 * gives orders by running script in the page. Diagram text travels between page and scene through
 * the store and load methods, and the proxy's modified flag tells whether the page is ahead of the
 * scene. While the page lags behind its input, keys, clicks and commands wait in one queue, so
 * that they act in the order they were made. The live views share a list, the hooks and the page
 * database, which must be open before a browser can be created. Deferred calls test an alive
 * token, since a view can be gone by the time they run.
 */
#include "ui/webeditor/svg_editor_view.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/utils.h>
#include <wx/webview.h>

#include "core/file_util.h"
#include "core/json_util.h"
#include "core/log.h"
#include "core/text_util.h"
#include "core/product_family.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "platform/win32/unicode.h"
#include "document/doc_script_host.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/diagram_views.h"
#include "platform/chromium/headless_chromium.h"
#include "src/capture/image/is_image.h"
#include "src/rasterizer/bridge_clipboard.h"
#include "src/rasterizer/editor_resource_db.h"
#include "platform/xml/xml_cursor.h"
#include "src/core/svg_diagram_view.h"
#include "src/rasterizer/rasterizer_proxy.h"
#include "ui/base/busy_pump.h"
#include "ui/base/clipboard_watch.h"
#include "ui/base/core/task_dialog_model.h"
#include "ui/base/progress_dlg.h"
#include "ui/base/ribbon_ctrl.h"
#include "ui/base/task_dialog.h"
#include "ui/frame/frame_common.h"
#include "ui/frame/frame_drawing_ui.h"
#include "ui/frame/frame_hosts.h"
#include "ui/webeditor/core/editor_host_rules.h"
#include "ui/webeditor/core/map_ribbon.h"
#include "ui/webeditor/core/map_tiles.h"
#include "ui/webeditor/core/page_query.h"
#include "templates/template_database_manager.h"
#include "templates/template_host.h"
#include "ui/webeditor/export_dialogs.h"
#include "ui/webeditor/svg_editor_manager.h"
#include "core/fs_path.h"

namespace ui {

namespace {

constexpr const char* kEditorViewScope = "CSvgEditorHostView";
constexpr const char* kQueryHandlerName = "vistrelQuery";
// How long a key's command waits at most for the page to report a release handled.
constexpr int kHeldCommandsMs = 3000;

// Null until SetWebEditorResourceDb has opened a database. The scheme handler serves the pages of
// all views from it, and createBrowser refuses to start without it.
Rasterizer::EditorResourceDb* g_editorPages = nullptr;
bool g_pageSchemeRegistered = false;
// Raw pointers to the live views: a view enters itself at the end of its constructor and leaves at
// the start of its destructor. No lock guards the list, so it belongs to the main thread.
std::vector<CSvgEditorHostView*> g_editorViews;
// Functions the program lends to the editors. They may be unset, so the code here tests a hook
// before calling it and falls back to a default, an empty text or a failure code.
WebEditorHooks g_hooks;

// Null when the hook is unset or has no settings to give; callers check for that and go on with
// their own defaults.
CSettingsMgr* HookSettings() { return g_hooks.settings ? g_hooks.settings() : nullptr; }

// Message box types of the program's boxes.
constexpr uint32_t kPlainBox = 0x0, kOkCancelQuestionBox = 0x21, kErrorBox = 0x10, kYesNoQuestionBox = 0x24;
// String ids of the progress boxes: the first for loading, reading and exporting a diagram, the
// second for the box shown while a save command waits for the page.
constexpr int kProcessingDiagram = 5459, kSavingDiagram = 5458;
// Seven ids in a row. OnViewCommand uses the distance from the first as the index into its table
// of angles, so the range and that table must keep the same length.
constexpr UINT kRotateFirst = 33150, kRotateLast = 33156;
constexpr UINT kAlignMenu = 202, kRotateMenu = 211;
constexpr UINT kCmdCaseLocation = 40016, kCmdClearCaseLocation = 40017;
constexpr UINT kCmdMapLocation = 40917, kCmdClearMapLocation = 40018, kCmdRemoveMap = 40956;
constexpr UINT kCmdMapOptions = 40920, kMapServiceNotice = 40921;
constexpr int kMapOptionsPage = 232;
constexpr UINT kCmdTemplateProperties = 33103;
// The case's template metadata (the template element's markup).
constexpr uint16_t kTemplateMetadata = 37;
constexpr uint16_t kViewsProperty = 1026;
// The ribbon's views boxes.
constexpr UINT kActiveViewBox = 40403, kPrimaryViewBox = 40404;
constexpr size_t kTemplateNameShown = 50;
constexpr int kCaseLocationLabel = 40019, kMapLocationLabel = 40957;
// Document properties of the case's place.
constexpr uint16_t kCaseLatitude = 34, kCaseLongitude = 35, kCaseLocationText = 40;
// Differs from the load options in excludeExternalLinks. Both read the diagram with its views,
// whereas the template options below leave views and field measurements out.
constexpr const char* kSaveDiagramOptions = R"({"ignoreMapError":true,"includeViews":true,"excludeExternalLinks":true})";
constexpr const char* kLoadDiagramOptions = R"({"ignoreMapError":true,"includeViews":true})";
constexpr const char* kTemplateDiagramOptions =
    R"({"ignoreMapError":true,"includeViews":false,"includeFieldMeasurements":false,"excludeExternalLinks":true,"viewKey":0})";

// The message of a file error an XML save or load reports, else the error text itself.
std::wstring FileErrorMessage(const XmlCursor& xml)
{
    // The error element is looked for at the current level first. If it is not there, the comma
    // operator resets the position before the second search, which tries one level down and steps
    // into the child. An element with an empty msg falls through to the cursor's own error text,
    // so the result can still be empty and callers test for that.
    XmlCursor result(xml.GetResult());
    if (result.FindElem(L"file_error") || (result.ResetPos(), result.FindChildElem(L"file_error") && result.IntoElem()))
        if (std::wstring msg = result.GetAttrib(L"msg"); !msg.empty())
            return msg;
    return xml.GetError();
}

// The SVG file filter of the diagram file dialogs.
std::wstring SvgWildcard() { return LoadResString(6688) + L"|*.svg"; }

// The page side of the bridge, before any page script: cefQuery over the script message
// handler, answered by the host through __vistrelAnswer; the tag name of each newly
// focused element; the message of each script error no page code caught;
// "document_state" kept and announced as a page event.
constexpr const char* kBridgeScript = R"JS((function () {
  if (window.cefQuery) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.vistrelQuery;
  if (!channel) return;
  var pending = {}, next = 1;
  function send(o) { channel.postMessage(JSON.stringify(o)); }
  window.cefQuery = function (q) {
    var id = next++;
    pending[id] = q || {};
    send({ id: id, request: q && q.request !== undefined ? String(q.request) : "" });
    return id;
  };
  window.cefQueryCancel = function (id) { delete pending[id]; };
  window.__vistrelAnswer = function (id, text) {
    var q = pending[id];
    delete pending[id];
    if (q && typeof q.onSuccess === "function") q.onSuccess(text);
  };
  window.__vistrelDocumentState = function (modified, title, message) {
    window.vistrelDocumentState = { modified: modified, title: title, message: message };
    window.dispatchEvent(new CustomEvent("document_state", { detail: window.vistrelDocumentState }));
  };
  document.addEventListener("focusin", function (e) {
    send({ focusedNodeChanged: (e.target && e.target.tagName) || "" });
  }, true);
  document.addEventListener("focusout", function () { send({ focusedNodeChanged: "" }); }, true);
  window.addEventListener("error", function (e) {
    send({ uncaughtException: String((e && e.message) || "") });
  });
})();)JS";

void FinishPageSchemeRequest(WebKitURISchemeRequest* request, const std::string& mime, const std::string& body)
{
    // g_bytes_new copies the body, so the caller's string may go as soon as this returns. The
    // stream keeps its own reference on the bytes and the request one on the stream, which is why
    // both are released here.
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    webkit_uri_scheme_request_finish(request, stream, gint64(body.size()), mime.c_str());
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// A map tile fetched on a thread of its own; the request is finished on the main loop.
struct MapTileJob {
    // Carries the reference ServeMapTile took; FinishMapTile gives it back once the request is
    // finished.
    WebKitURISchemeRequest* request;
    webeditor::TileAnswer answer;
};

gboolean FinishMapTile(gpointer data)
{
    // Takes over the job the worker thread allocated, so it is freed on leaving. This is an idle
    // callback on the main loop, where WebKit's objects must be used; G_SOURCE_REMOVE makes it run
    // once for a job.
    std::unique_ptr<MapTileJob> job(static_cast<MapTileJob*>(data));
    // An answer of this type is the report of a failure rather than a picture. It is logged and
    // then still sent on, since the page's request has to be finished in either case.
    if (job->answer.mime == "application/json")
        LOG_SCOPE(Log::WRN, kEditorViewScope, "Map tile failed: " + job->answer.body);
    FinishPageSchemeRequest(job->request, job->answer.mime, job->answer.body);
    g_object_unref(job->request);
    return G_SOURCE_REMOVE;
}

void ServeMapTile(WebKitURISchemeRequest* request, const webeditor::TileRequest& tile)
{
    // Settings and proxy are read here, on the main thread, and go to the worker as copies in the
    // target. The worker touches no settings object, only its own copies and the request pointer
    // it passes on.
    CSettingsMgr* settings = HookSettings();
    webeditor::TileTarget target =
        webeditor::MapTileTarget(tile, settings ? Unicode::ToUtf8(settings->GetEditorUserSettings()) : std::string());
    if (settings)
        target.proxy = Unicode::ToUtf8(settings->GetProfileStringW(L"MapSettings", L"ProxyServer", L"System"));
    // The request must outlive this handler, which returns before the tile has arrived. The
    // reference is taken before the thread starts, so the pointer stays valid however long the
    // fetch takes.
    g_object_ref(request);
    std::thread([request, tile, target] {
        // The worker only fetches. g_idle_add may be called from any thread and moves the job to
        // the main loop, which finishes the request there.
        auto* job = new MapTileJob{request, webeditor::FetchMapTile(tile, target)};
        g_idle_add(FinishMapTile, job);
    }).detach();
}

void ServePageSchemeRequest(WebKitURISchemeRequest* request, gpointer)
{
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // The page's address is turned back into the program's form first, because both the tile
    // parser and the database work with that form. Tiles are tested before the database, so they
    // are served even when it has no such entry.
    const std::string url = webeditor::ProgramUrlOfPageScheme(uri ? uri : "");
    if (std::optional<webeditor::TileRequest> tile = webeditor::ParseTileRequest(url)) {
        ServeMapTile(request, *tile);
        return;
    }
    std::string mime, body;
    // An address that cannot be translated, a database not yet open and an unknown page all end in
    // the same 404 error. The request has to be finished with something, or the page would wait
    // for it without end.
    if (url.empty() || !g_editorPages || !g_editorPages->ServeUrl(url, mime, body)) {
        GError* error = g_error_new_literal(g_quark_from_static_string("vistrel-page"), 404, "Not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    FinishPageSchemeRequest(request, mime, body);
}

// The scheme is the web context's, not a view's: registered once, it serves every view
// made later, whichever closed before.
void RegisterPageSchemeOnce(wxWebView* web)
{
    if (g_pageSchemeRegistered)
        return;
    // Without a native view there is no context to register with. The flag then stays false, so
    // the next view that is created tries again.
    auto* view = static_cast<WebKitWebView*>(web->GetNativeBackend());
    if (!view)
        return;
    WebKitWebContext* context = webkit_web_view_get_context(view);
    webkit_web_context_register_uri_scheme(context, webeditor::kPageScheme, ServePageSchemeRequest, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // These two go with the registration: the first makes WebKit treat the scheme as a secure
    // origin, the second permits cross-origin requests to it. Both belong to the context and so
    // hold for later views as well.
    webkit_security_manager_register_uri_scheme_as_secure(security, webeditor::kPageScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, webeditor::kPageScheme);
    g_pageSchemeRegistered = true;
}

void PageScriptDone(GObject* source, GAsyncResult* result, gpointer)
{
    // The finish call must be made to collect the result, and the value it returns is owned here.
    // Nobody waits for the value, so it is released at once and only a failure leaves a trace in
    // the log.
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error))
        g_object_unref(value);
    if (error) {
        LOG_SCOPE(Log::WRN, kEditorViewScope, std::string("Script into the editor page failed: ") + error->message);
        g_error_free(error);
    }
}

// Runs script in the page's main frame without waiting. The toolkit's own asynchronous call
// wraps the script in an eval, which the page's content policy refuses.
void RunPageScript(wxWebView* web, const std::string& script)
{
    // Without a web view or its native widget the call does nothing. The null world name runs the
    // script in the page's own world, where the functions set up by the bridge script can be
    // reached; the length is passed, so the text need not end in a zero.
    if (auto* view = web ? static_cast<WebKitWebView*>(web->GetNativeBackend()) : nullptr)
        webkit_web_view_evaluate_javascript(view, script.data(), gssize(script.size()), nullptr, nullptr, nullptr,
                                            PageScriptDone, nullptr);
}

bool IsEditorPageUrl(const wxString& url)
{
    // The address must be the editor page itself, alone or followed by a query. With page address
    // P, "P" and "P?a=1" match, while "Pa" and "P#a" do not, because the character after the
    // prefix is checked as well.
    const std::string page = webeditor::PageSchemeUrl("http://localhost/cef_editor.html");
    const std::string text = url.ToStdString(wxConvUTF8);
    return text.compare(0, page.size(), page) == 0 && (text.size() == page.size() || text[page.size()] == '?');
}

// The system clipboard with the web-shapes format; a picture of any kind is read as a DIB.
class CWebEditorClipboard : public Rasterizer::IClipboard {
public:
    bool Open() override { return wxTheClipboard->Open(); }
    void Close() override { wxTheClipboard->Close(); }
    // Formats other than the web shapes are answered alike: whether the clipboard holds any
    // picture, since pictures are handed over as a DIB whatever they were stored as.
    bool IsFormatAvailable(Rasterizer::ClipboardFormat format) override
    {
        if (format == Rasterizer::ClipboardFormat::WebShapes)
            return wxTheClipboard->IsSupported(Shapes());
        return ui::ClipboardHasPicture();
    }
    // The clipboard must have been opened by the caller. Bitmap and DIB requests are read the same
    // way; any other format is read as web shapes, and false leaves data untouched when the
    // clipboard has none.
    bool GetData(Rasterizer::ClipboardFormat format, std::vector<uint8_t>& data) override
    {
        if (format == Rasterizer::ClipboardFormat::Bitmap || format == Rasterizer::ClipboardFormat::Dib)
            return ui::ReadOpenClipboardDib(data);
        wxCustomDataObject object(Shapes());
        if (!wxTheClipboard->GetData(object))
            return false;
        // The bytes belong to the local data object and go with it, so they are copied into the
        // caller's buffer.
        const auto* p = static_cast<const uint8_t*>(object.GetData());
        data.assign(p, p + object.GetSize());
        return true;
    }
    // The watch is told that nothing is offered any more, so that HasContent, which asks the watch
    // and not the clipboard, stays in step.
    void Empty() override
    {
        wxTheClipboard->Clear();
        ui::ClipboardWatch::Offered({});
    }
    // The page can put web shapes on the clipboard and nothing else here; pictures reach it
    // through onCopyDrawing. The watch hears of the format only when the clipboard has taken it.
    bool SetData(Rasterizer::ClipboardFormat format, std::vector<uint8_t> data) override
    {
        if (format != Rasterizer::ClipboardFormat::WebShapes)
            return false;
        // Allocated with new because wxClipboard takes ownership in SetData, also when it fails.
        // It must not be deleted here.
        auto* object = new wxCustomDataObject(Shapes());
        object->SetData(data.size(), data.data());
        const bool set = wxTheClipboard->SetData(object);
        if (set)
            ui::ClipboardWatch::Offered({Shapes()});
        return set;
    }
    // Whether the page can paste, answered without waiting on the clipboard.
    static bool HasContent() { return ui::ClipboardWatch::Offers(Shapes()) || ui::ClipboardOffersPicture(); }

private:
    static wxDataFormat Shapes() { return wxDataFormat(Rasterizer::kWebShapesFormatName); }
};

// One instance for the whole process, made at first use. Each router keeps a pointer to it, which
// stays valid when views are closed.
CWebEditorClipboard& EditorClipboard()
{
    static CWebEditorClipboard clipboard;
    return clipboard;
}

// The proxy's handle on the web view. The pointer becomes null through Close or Forget, and the
// methods then do nothing, so the handle may outlive the widget it stands for.
class CWebViewBrowser : public Rasterizer::IEditorBrowser {
public:
    CWebViewBrowser(wxWebView* web, wxWindow* host) : m_web(web), m_host(host) {}
    bool HasMainFrame() const override { return m_web != nullptr; }
    void ExecuteScript(const std::string& script) override
    {
        RunPageScript(m_web, script);
    }
    void Close() override
    {
        if (!m_web)
            return;
        // The member is cleared before the widget is hidden and destroyed, so a call that comes in
        // meanwhile finds no web view instead of one half taken down.
        wxWebView* web = m_web;
        m_web = nullptr;
        web->Hide();
        web->Destroy();
    }
    // A host with no width or no height leaves the browser as it is.
    void FitToHost() override
    {
        const wxSize size = m_host->GetClientSize();
        if (m_web && size.x > 0 && size.y > 0)
            m_web->SetSize(0, 0, size.x, size.y);
    }
    // Drops the pointer without destroying the widget. The host's destructor uses it because the
    // web view is a child window there and is destroyed along with its parent.
    void Forget() { m_web = nullptr; }

private:
    wxWebView* m_web;
    wxWindow* m_host;
};

using PageRequestPayload = ValuePayload<std::unique_ptr<Rasterizer::PageRequest>>;

// The editor command ids of the frame's ribbon and menus.
struct EditorCommandBinding {
    // The name under which the proxy keeps the command's state; the constructor looks it up and
    // skips a name the proxy does not know.
    const char* name;
    UINT id;
};
// Links the page's command names to the frame's ids. The constructor writes the ids into the
// proxy's states, and OnCmdMsg later finds a state by id. Some of these ids, such as 835 and
// 40412, are taken by earlier branches of OnCmdMsg, but their entry is still needed to read
// whether the page enables them.
constexpr EditorCommandBinding kEditorCommandIds[] = {
    {"align_Bottom", 33261}, {"align_Center", 33263}, {"align_Left", 33265}, {"align_Middle", 33264},
    {"align_Right", 33266}, {"align_Top", 33267}, {"bringToFront", 33280}, {"draw_arc", 33801},
    {"draw_callout", 33803}, {"draw_circle", 33804}, {"draw_closedPolyArc", 33817}, {"draw_counterTop", 40876},
    {"draw_crosswalk", 33806}, {"draw_dimensionLine", 33807}, {"draw_measuringTape", 33812}, {"draw_ellipse", 33808},
    {"imageImport", 40809}, {"draw_line", 33811}, {"draw_parkingStalls", 33815}, {"draw_polyArc", 33816},
    {"draw_rect", 33818}, {"draw_selectRectangle", 33834}, {"draw_square", 33820}, {"draw_stairs", 40887},
    {"draw_streetStraight", 33430}, {"draw_streetRoundabout", 33431}, {"draw_streetCurved", 33432},
    {"draw_streetClosed", 33433}, {"draw_freeStripe", 33822}, {"draw_stripeEraser", 33809}, {"draw_structure", 40891},
    {"draw_structureMeasured", 40892}, {"draw_textBox", 33824}, {"copy", 57634}, {"cut", 57635}, {"paste", 57637},
    {"redo", 57644}, {"selectAll", 57642}, {"undo", 57643}, {"eraseAndStartOver", 33144}, {"save", 40861},
    {"saveas", 40862}, {"changeOrientation", 33113}, {"flipHorizontal", 33110}, {"flipVertical", 33112},
    {"group", 33351}, {"rotateCounterClockwise", 40895}, {"rotateClockwise", 40896}, {"sendToBack", 33281},
    {"editProperties", 33350}, {"delete", 33009}, {"textLarger", 33389}, {"textSmaller", 33387}, {"ungroup", 33356},
    {"enableGrid", 33121}, {"zoomToFit", 33422}, {"zoomIn", 33419}, {"draw_zoomToSelectRectangle", 33810},
    {"zoomOut", 33420}, {"gisConfiguration", 33357}, {"addView", 40401}, {"draw_view", 40402},
    {"deleteActiveView", 40415}, {"renameView", 40413}, {"resizeView", 40414}, {"setViewSuppressMap", 835},
    {"copyDrawing", 40412},
};

// The ids for which OnCmdMsg first brings the page's diagram into the case. A save command missing
// here would write the case without the latest changes in the page.
bool IsSaveCommand(UINT id) { return id == 40420 || id == 40512 || id == 57603 || id == 57604; }

// Returned as a shared pointer, so the manager stays alive for the length of the caller's work.
// Null when the program has set no hook, which callers test.
std::shared_ptr<CTemplateDatabaseManager> HookTemplates() { return g_hooks.templates ? g_hooks.templates() : nullptr; }

// The template browser's queries, answered from the program's template database.
class HookTemplateSource : public Rasterizer::ITemplateSource {
public:
    // Without a template manager the groups are an empty JSON list, so the page still gets text it
    // can parse; the other queries answer with an empty string.
    std::string GetTemplateGroups() override
    {
        auto t = HookTemplates();
        return t ? t->GetTemplateGroups() : "[]";
    }
    std::string GetTemplateSvg(const std::string& id) override
    {
        auto t = HookTemplates();
        return t ? Unicode::ToUtf8(t->GetTemplateSvg(id)) : std::string();
    }
    std::string GetTemplatesInGroup(const std::string& group) override
    {
        auto t = HookTemplates();
        return t ? t->GetTemplatesInGroup(group) : std::string();
    }
    std::string GetTemplatesByLocation(double latitude, double longitude) override
    {
        auto t = HookTemplates();
        return t ? t->GetTemplatesByLocation(latitude, longitude) : std::string();
    }
    std::string GetSearchTemplates(const std::string& search, const std::string& group) override
    {
        auto t = HookTemplates();
        return t ? t->GetSearchTemplates(search, group) : std::string();
    }
};
// Static because the database keeps its address, and the database is not freed while the process
// runs.
HookTemplateSource g_templateSource;

// Every ready editor lists the template library again.
void RefreshTemplateLists()
{
    // Editors that are not ready are passed over.
    for (CSvgEditorHostView* view : g_editorViews)
        if (view->Proxy().state == Rasterizer::CSvgEditorProxy::kReady)
            view->Proxy().refreshTemplateManager();
}

} // namespace

// Replaces the whole set at once: a hook left empty in the new set is unset afterwards, even if it
// was set before.
void SetWebEditorHooks(WebEditorHooks hooks) { g_hooks = std::move(hooks); }
CSettingsMgr* WebEditorSettings() { return HookSettings(); }
const std::wstring& WebEditorFavoritesPath() { return g_hooks.favoritesPath; }
// Without the hook the favorites go back as they came. Otherwise the ids of the inactive
// collections and regions are turned into UTF-8 and merged with them into one JSON text.
std::string WebEditorPreferencesJson(const std::string& favoritesJson)
{
    if (!g_hooks.inactiveSymbolGroups)
        return favoritesJson;
    std::vector<std::wstring> collections, regions;
    g_hooks.inactiveSymbolGroups(collections, regions);
    auto utf8 = [](const std::vector<std::wstring>& ids) {
        std::vector<std::string> out;
        for (const std::wstring& id : ids)
            out.push_back(Unicode::ToUtf8(id));
        return out;
    };
    return webeditor::SymbolPreferencesJson(favoritesJson, utf8(collections), utf8(regions));
}
std::string WebEditorCustomListsJson(CDossekDoc& doc) { return g_hooks.customListsJson ? g_hooks.customListsJson(doc) : ""; }

bool SetWebEditorResourceDb(const std::string& path, std::string& error)
{
    // A second call succeeds without looking at its path: the first database opened stays in use.
    // After a failed open the pointer is still null, so another path can be tried.
    if (g_editorPages)
        return true;
    auto db = std::make_unique<Rasterizer::EditorResourceDb>();
    if (!db->Open(path, error))
        return false;
    db->SetTemplateSource(&g_templateSource);
    g_editorPages = db.release();  // lives as long as the process: the scheme serves from it
    return true;
}

// Builds the host without starting the page; that waits for StartEditor. The alive token made here
// is shared with deferred calls as a weak pointer, which expires in the destructor and tells them
// not to touch the view.
CSvgEditorHostView::CSvgEditorHostView(CFrameCommon& frame, wxWindow* parent, int id, int sceneId)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxCLIP_CHILDREN),
      m_frame(frame), m_print(frame), m_sceneId(sceneId), m_alive(std::make_shared<bool>(true))
{
    // The scene id as text, so the window can be found by the number of the scene it shows.
    SetName(std::to_wstring(sceneId));
    m_heldTimer.SetOwner(this);
    // Bound to the timer's own id. When it fires, the page has left a key or a release unreported
    // for 3000 ms, and the held input is let go so that a silent page cannot block the user for
    // good.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        LOG_SCOPE(Log::WRN, kEditorViewScope, "Held commands routed: the page did not report " +
                                                  std::to_string(m_keysUnseen) + " keys and " +
                                                  std::to_string(m_releasesUnseen) + " releases");
        RouteHeldCommands();
    }, m_heldTimer.GetId());
    m_proxy = std::make_unique<Rasterizer::CSvgEditorProxy>(this);
    // Gives the proxy's states the frame's ids. A state left without one keeps an id that OnCmdMsg
    // skips, so no command of the frame can reach it.
    for (const EditorCommandBinding& b : kEditorCommandIds)
        if (Rasterizer::EditorCommandState* state = m_proxy->getCommandState(b.name))
            state->id = b.id;
    // The router gets three things from the view: the shared clipboard, a way to post requests
    // back to this window, and a way to put off work until the current event is done.
    m_router = std::make_unique<webeditor::CPageQueryRouter>(
        &EditorClipboard(), [this](std::unique_ptr<Rasterizer::PageRequest> r) { postPageRequest(std::move(r)); },
        [this, alive = std::weak_ptr<bool>(m_alive)](std::function<void()> read) {
            // The work runs from the event loop, by which time the view may have been closed. The
            // lambda therefore holds only the weak token and drops the work when it has expired.
            CallAfter([alive, read] {
                if (!alive.expired())
                    read();
            });
        });
    // Without the hook the converted text is empty.
    m_router->SetLegacyConverter([](const std::string& text) {
        return g_hooks.convertLegacyDiagram ? g_hooks.convertLegacyDiagram(text) : std::string();
    });
    Bind(wxEVT_SIZE, &CSvgEditorHostView::OnSize, this);
    // Shown for another diagram, the views boxes list this one's views.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        m_refillViewsBox[0] = m_refillViewsBox[1] = true;
    });
    // The view's id names no command: the frame's update pass must not disable it.
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent&) {});
    // The focus given to the view goes on to the page.
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        event.Skip();
        // Put off until the focus change in progress is over, as moving the focus inside its own
        // event would interfere with it. The view can be closed or hidden by then, so both are
        // checked again.
        CallAfter([this, alive = std::weak_ptr<bool>(m_alive)] {
            if (!alive.expired() && m_web && IsShownOnScreen())
                m_web->SetFocus();
        });
    });
    // Every page hears when what the clipboard offers changes (another program copied,
    // or a view of this one).
    if (g_editorViews.empty())
        ui::ClipboardWatch::SetChangeListener([] {
            // The listener belongs to the process and captures no view, so it need not be replaced
            // when the first view closes. The call is deferred and reads the list only when it
            // runs, so it meets the views that exist then.
            wxTheApp->CallAfter([] {
                for (CSvgEditorHostView* view : g_editorViews)
                    view->m_proxy->clipboardContentChanged();
            });
        });
    // Done last because loops over the list use a view's proxy without testing it; a view must be
    // complete before others can find it.
    g_editorViews.push_back(this);
    CSvgEditorManager::Add(*this);
}

namespace {

// Drops the channel's handler and this window's reference on the content manager.
void ReleaseContentManager(void*& manager, unsigned long& signal)
{
    if (!manager)
        return;
    // The handler carries the view's address as its data, so it is cut off before the reference is
    // given up. Clearing both values afterwards lets this be called again, which happens when
    // createBrowser runs and then the destructor.
    if (signal)
        g_signal_handler_disconnect(manager, signal);
    g_object_unref(manager);
    manager = nullptr;
    signal = 0;
}

} // namespace

CSvgEditorHostView::~CSvgEditorHostView()
{
    // The view leaves the list and the manager before anything is taken down, so no broadcast or
    // store can reach it half destroyed.
    g_editorViews.erase(std::remove(g_editorViews.begin(), g_editorViews.end(), this), g_editorViews.end());
    CSvgEditorManager::Remove(*this);
    // Events in the queue are copies owned by the view and must be freed. Entries that hold a
    // command have a null event and need nothing.
    for (const HeldInput& held : m_heldInput)
        if (held.event)
            gdk_event_free(static_cast<GdkEvent*>(held.event));
    // From here on the weak tokens have expired: deferred calls drop their work, and
    // PlayHeldInput, if it is further up the stack, returns without touching a member.
    m_alive.reset();
    ReleaseContentManager(m_contentManager, m_channelSignal);
    // The web view may have been closed (destroyed) before this window.
    if (auto* native = m_web && GetChildren().Find(m_web) ? m_web->GetNativeBackend() : nullptr) {
        // The native widget lives until the base class destroys the child windows, and its
        // handlers carry this view as their data. Each one that was connected is cut off now, or a
        // late event would be delivered to a view that is gone.
        if (m_dropSignal)
            g_signal_handler_disconnect(native, m_dropSignal);
        if (m_pressSignal)
            g_signal_handler_disconnect(native, m_pressSignal);
        if (m_releaseSignal)
            g_signal_handler_disconnect(native, m_releaseSignal);
        if (m_motionSignal)
            g_signal_handler_disconnect(native, m_motionSignal);
        if (m_keySignal)
            g_signal_handler_disconnect(native, m_keySignal);
        if (m_keyReleaseSignal)
            g_signal_handler_disconnect(native, m_keyReleaseSignal);
        if (m_loadFailedSignal)
            g_signal_handler_disconnect(native, m_loadFailedSignal);
        if (m_contextMenuSignal)
            g_signal_handler_disconnect(native, m_contextMenuSignal);
    }
    if (auto* b = dynamic_cast<CWebViewBrowser*>(m_browser.get()))
        b->Forget();  // the web view dies with this window
    m_web = nullptr;
}

// A copy, so a loop over it is not disturbed when a view is added or removed. The pointers
// themselves hold only as long as those views exist.
std::vector<CSvgEditorHostView*> CSvgEditorHostView::Views() { return g_editorViews; }

CDossekDoc* CSvgEditorHostView::GetCaseDocument() const { return m_frame.GetCaseDocument(); }

// Looked up by id at each call and not kept, because the scene can be deleted while the editor is
// open. Null when the case, its workbook or the scene is missing, and callers have to check.
kDrawing* CSvgEditorHostView::GetScene() const
{
    CDossekDoc* doc = GetCaseDocument();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    return wb ? wb->FindSceneById(m_sceneId) : nullptr;
}

// Takes the options from the frame's manager; when the frame has none, the editor is not started.
void CSvgEditorHostView::StartEditor()
{
    if (CSvgEditorManager* manager = CSvgEditorManager::Find(m_frame))
        StartEditor(manager->BuildCreateOptions());
}

void CSvgEditorHostView::StartEditor(const std::string& options)
{
    // Only the first start does anything; later calls return, so showing the same editor again
    // cannot load its page a second time.
    if (m_proxy->state != Rasterizer::CSvgEditorProxy::kNotStarted)
        return;
    try {
        m_proxy->startup(options);
    } catch (const std::exception& e) {
        LOG_SCOPE(Log::ERR, kEditorViewScope, std::string("Editor start failed: ") + e.what());
    }
}

bool CSvgEditorHostView::StoreDiagram(const std::string& context, const std::function<void()>& progress)
{
    // False means both "nothing to store" and "the store failed". Callers that must tell them
    // apart look at the modified flag first, as OnCmdMsg and the message sent before closing do.
    if (!m_proxy->modified)
        return false;
    std::unique_ptr<kMarqueeBarDlg> own;
    std::function<void()> tick = progress;
    // A caller that already shows a progress box passes its tick, so only one box is on the
    // screen. Otherwise a box is made here and taken down before any error is reported.
    if (!tick) {
        own = std::make_unique<kMarqueeBarDlg>(this, kProcessingDiagram, 1000);
        tick = own->TickCallback();
    }
    // A template opened for editing is stored as a template: no views, no field
    // measurements, no external links.
    CDossekDoc* doc = GetCaseDocument();
    const bool templateEdit = doc && doc->GetDocType() == DocType_TemplateEdit;
    std::string svg, error;
    const int rc = m_proxy->storeDiagram(
        svg, error,
        templateEdit ? kTemplateDiagramOptions : R"({"ignoreMapError":true,"includeViews":true,"height":300,"width":400})",
        tick, 20000);
    if (own)
        own->DestroyWindow();
    // The modified flag stays set after a failure, so the next save or the closing of the case
    // asks the page again and the change is not lost.
    if (rc != 0) {
        LOG_SCOPE(Log::ERR, kEditorViewScope, "In context: " + context + " StoreDiagram failed: " + error);
        return false;
    }
    // The page and the host agree from here on. onStore then compares the text with the scene's
    // and marks the case modified only when it differs.
    m_proxy->modified = false;
    onStore(svg);
    return true;
}

// Reads the page's diagram without storing it in the case and without clearing the modified flag.
// An empty string stands for a failed read and also for a diagram without a usable viewBox.
std::string CSvgEditorHostView::GetDiagram(const std::string& context, const std::string& options,
                                          const std::function<void()>& progress)
{
    std::unique_ptr<kMarqueeBarDlg> own;
    std::function<void()> tick = progress;
    if (!tick) {
        own = std::make_unique<kMarqueeBarDlg>(this, kProcessingDiagram, 1000);
        tick = own->TickCallback();
    }
    std::string svg, error;
    const int rc = m_proxy->storeDiagram(svg, error, options, tick, 20000);
    if (own)
        own->DestroyWindow();
    if (rc != 0) {
        LOG_SCOPE(Log::ERR, kEditorViewScope, "In context: " + context + " StoreDiagramOnly failed: " + error);
        return {};
    }
    Rasterizer::rClip box;
    // A viewBox that is missing or has no area cannot be shown or saved sensibly. A width of 0
    // with a height of 300, for instance, gives an empty result.
    if (!Rasterizer::svgDiagramView::ParseViewBox(box, Unicode::FromUtf8(svg)) || box.width <= 0 || box.height <= 0)
        return {};
    return svg;
}

// A key of -1 exports the whole diagram, any other key just that view. The picture is drawn from
// the text stored in the scene and not from the live page, which sets the order of the steps: ask
// for the file, store the page's changes, then rasterize.
void CSvgEditorHostView::doFileExport(int viewKey)
{
    CSettingsMgr* settings = HookSettings();
    const std::wstring folder = settings ? settings->GetProfileStringW(L"Export", L"DefaultFolder", L"") : L"";
    FileDlgExportDgm dialog(wxGetActiveWindow() ? wxGetActiveWindow() : this, folder, true, settings);
    const webeditor::ExportFormat format = webeditor::InitialExportFormat(
        settings ? Unicode::ToUtf8(settings->GetProfileStringW(L"Export", L"DefaultFormatExt", L".png")) : ".png",
        settings ? Unicode::ToUtf8(settings->GetProfileStringW(L"Export", L"DefaultFormatImg", L"image/png")) : "image/png");
    dialog.SetFileTypes({{LoadResString(6675), L"*.png"}, {LoadResString(6671), L"*.jpg"}});
    dialog.SetFileTypeIndex(format.typeIndex);
    dialog.SetTitle(LoadResString(6690));
    dialog.SetDefaultExtension(Unicode::FromUtf8(format.extension));
    if (!dialog.Show())
        return;
    kMarqueeBarDlg progress(this, kProcessingDiagram, 1000);
    const std::function<void()> tick = progress.TickCallback();
    const std::wstring path = dialog.GetFilePath();
    // The type follows the extension of the path the user ended with, which may differ from the
    // format the dialog started with; that format's type is handed along as well.
    const std::string mime = webeditor::ExportMimeOfExtension(
        Unicode::ToUtf8(FileUtil::FromFsPath(FileUtil::FsPathOf(path).extension())), format.mime);
    // The rasterizer is given LoadTextOfScene below, so changes that exist only in the page must
    // be in the scene first or the picture would lack them.
    if (m_proxy->modified)
        StoreDiagram("doFileExport", tick);
    const ImageExportOptions& o = dialog.Options();
    std::string request = Rasterizer::CSvgRasterizerProxy::BuildExportRequest(
        viewKey == -1 ? "export" : "view export", true, o.includeMarkers, o.width, o.height, o.margin,
        settings ? Unicode::ToUtf8(settings->GetEditorUnitType()) : std::string(), o.ppi, mime, viewKey);
    // The request builder has no argument for the JPEG quality, so its text is parsed, given one
    // more member and written out again. Text that does not parse is passed on unchanged.
    rapidjson::Document doc;
    doc.Parse(request.c_str());
    if (!doc.HasParseError() && doc.IsObject()) {
        doc.AddMember("imageQuality", o.jpegQuality, doc.GetAllocator());
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        request = buffer.GetString();
    }
    std::string error;
    // Without the rasterize hook the result is -1 and error stays empty; the message box below
    // then falls back to a text from the resources.
    const int rc = g_hooks.rasterize ? g_hooks.rasterize(LoadTextOfScene(), Unicode::ToUtf8(path), request, error, tick)
                                     : -1;
    progress.DestroyWindow();
    if (rc != 0) {
        LOG_SCOPE(Log::ERR, kEditorViewScope, "Diagram export failed: " + error);
        AppMessage(error.empty() ? LoadResString(kProcessingDiagram) : Unicode::FromUtf8(error), kPlainBox);
    }
}

// Saves the page's current diagram to a file of its own. The case is neither changed nor marked,
// since GetDiagram leaves the scene and the modified flag alone.
void CSvgEditorHostView::OnSaveDiagram()
{
    kMarqueeBarDlg progress(this, kProcessingDiagram, 1000);
    const std::string svg = GetDiagram("OnSaveDiagram", kSaveDiagramOptions, progress.TickCallback());
    progress.DestroyWindow();
    // A diagram that draws nothing is empty, though the page keeps its sheet's viewBox.
    if (svg.empty() || webeditor::DiagramDrawsNothing(svg))
        return;
    kDrawing* scene = GetScene();
    // The suggested name is the scene's display name with the extension: a scene called "Sheet 1"
    // gives "Sheet 1.svg".
    const std::wstring name = (scene ? scene->GetDisplayName() : std::wstring()) + L".svg";
    wxFileDialog dialog(wxGetActiveWindow() ? wxGetActiveWindow() : this, wxString(LoadResString(6687)), wxString(),
                        wxString(name), wxString(SvgWildcard()), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    wxString chosen = dialog.GetPath();
    // The qualified call skips the platform's override and returns the path kept in the base
    // class, for the case that the native chooser reports none.
    if (chosen.empty())
        chosen = dialog.wxFileDialogBase::GetPath();
    const std::wstring path = WithTypeExtension(chosen.ToStdWstring(), L"*.svg");
    XmlCursor xml;
    // A failed save is shown, whatever the reason.
    if (!xml.SetDocUtf8(svg) || !xml.Save(path)) {
        const std::wstring message = FileErrorMessage(xml);
        LOG_SCOPE(Log::ERR, kEditorViewScope, L"Save Diagram failed: " + path + L" " + message);
        AppMessage(message.empty() ? path : message, kErrorBox);
    }
}

void CSvgEditorHostView::OnLoadDiagram()
{
    {
        // The user is asked before the load replaces a diagram that draws something; an empty one
        // is replaced without a question. The block ends the progress box's life before the file
        // chooser opens.
        kMarqueeBarDlg progress(this, kProcessingDiagram, 1000);
        const std::string current = GetDiagram("OnLoadDiagram", kLoadDiagramOptions, progress.TickCallback());
        progress.DestroyWindow();
        if (!current.empty() && !webeditor::DiagramDrawsNothing(current) &&
            AppMessage(LoadResString(6689), kOkCancelQuestionBox) != kIdOk)
            return;
    }
    // The chooser has no title of its own: it takes the toolkit's, as the program's other
    // untitled file dialogs do (an empty title leaves the window unnamed).
    wxFileDialog dialog(wxGetActiveWindow() ? wxGetActiveWindow() : this, wxString(wxFileSelectorPromptStr), wxString(),
                        wxString(), wxString(SvgWildcard()), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return;
    wxString chosen = dialog.GetPath();
    if (chosen.empty())
        chosen = dialog.wxFileDialogBase::GetPath();
    // The rest is LoadDiagramFile's work, including the error box, so a dropped file and a chosen
    // one are treated alike.
    LoadDiagramFile(chosen.ToStdWstring());
}

void CSvgEditorHostView::OnImageImport()
{
    // A read-only case takes no new picture, so not even the chooser opens. Without a case
    // document the import goes on.
    if (CDossekDoc* doc = GetCaseDocument(); doc && doc->IsReadOnly())
        return;
    wxFileDialog dialog(wxGetActiveWindow() ? wxGetActiveWindow() : this, wxString(LoadResString(6403)), wxString(),
                        wxString(), wxString(ui::FilterToWildcard(LoadResString(6400))), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return;
    wxString chosen = dialog.GetPath();
    if (chosen.empty())
        chosen = dialog.wxFileDialogBase::GetPath();
    CISImageEx image;
    {
        wxBusyCursor wait;
        // ReadFile returns 0 on success. A file that reads but yields no picture is reported with
        // the same message as one that cannot be read.
        if (image.ReadFile(chosen.ToStdWstring()) != 0 || image.IsEmpty()) {
            AppMessage(LoadResString(40224), kPlainBox);
            return;
        }
    }
    // JPEG, PNG and GIF go into the page; other pictures are left out.
    static constexpr uint32_t kPageFormats[] = {1, 2, 3, 4, 5, 15, 21, 26, 29, 30};
    // The code comes from the picture that was read and not from the file's extension, so a
    // renamed file is judged by its content.
    const uint32_t format = image.m_formatCode;
    if (std::find(std::begin(kPageFormats), std::end(kPageFormats), format) == std::end(kPageFormats))
        return;
    // Taken before any reduction and handed to the page at the end. The page thus learns the size
    // of the picture as it was in the file, even when the data it receives has been made smaller.
    const uint32_t width = image.GetWidth(), height = image.GetHeight();
    if (const auto reduced = webeditor::ImportedImageSize(width, height)) {
        if (const uint32_t rc = image.Resize(SIZE{LONG(reduced->first), LONG(reduced->second)})) {
            std::wstring message = LoadResString(5707);
            // Puts the error code in the place of the first %1: with code 8, "failed (%1)" becomes
            // "failed (8)". A text without the mark is shown as it is.
            const size_t at = message.find(L"%1");
            if (at != std::wstring::npos)
                message.replace(at, 2, std::to_wstring(rc));
            LOG_SCOPE(Log::ERR, kEditorViewScope, message);
            AppMessage(message, kErrorBox);
            return;
        }
    }
    std::string url;
    // The data URL is written in the format the picture came in, one of the codes tested above.
    // When that fails, nothing is sent to the page.
    if (image.ToDataUrl(url, format) != 0)
        return;
    m_proxy->imageImport(url, width, height);
}

bool CSvgEditorHostView::LoadDiagramFile(const std::wstring& path)
{
    XmlCursor xml;
    // A file error that carries a message is shown with that message; any other failure gets one
    // general text. The page and the case are untouched at this point.
    if (!xml.Load(path)) {
        XmlCursor result(xml.GetResult());
        const bool fileError = result.FindElem(L"file_error") && !result.GetAttrib(L"msg").empty();
        AppMessage(fileError ? result.GetAttrib(L"msg") : LoadResString(7932), kErrorBox);
        return false;
    }
    const std::string text = xml.GetDocUtf8();
    kMarqueeBarDlg progress(this, kProcessingDiagram, 1000);
    std::string error;
    // The page takes the diagram first. The scene is written only after the page has accepted it,
    // so a diagram the page refuses does not replace the one in the case. The time allowed grows
    // with the length of the text.
    const int rc = m_proxy->loadDiagram(text, error, progress.TickCallback(),
                                        webeditor::LoadDiagramTimeoutMs(xml.GetDoc().size()));
    progress.DestroyWindow();
    if (rc != 0) {
        LOG_SCOPE(Log::ERR, kEditorViewScope, "Diagram load failed: " + error);
        return false;
    }
    // Page and scene now hold the same text, so nothing is left to store. The state change is
    // reported separately because onStore does nothing when the loaded text equals the scene's.
    m_proxy->modified = false;
    onStore(text);
    onDiagramStateChange();
    return true;
}

bool CSvgEditorHostView::StoreEditorsOf(CDossekDoc& doc, const std::string& context)
{
    // Several views can share a frame and so a manager. The managers are gathered first, each of
    // them once, and asked afterwards, which also keeps the loop over views apart from the
    // storing.
    std::vector<CSvgEditorManager*> managers;
    for (CSvgEditorHostView* view : Views())
        if (CSvgEditorManager* m = CSvgEditorManager::Find(view->m_frame);
            m && view->GetCaseDocument() == &doc && std::find(managers.begin(), managers.end(), m) == managers.end())
            managers.push_back(m);
    bool stored = true;
    // The store stands left of the && so that it runs for each manager even after one has failed.
    // With results false and then true both are asked, and the answer is false.
    for (CSvgEditorManager* m : managers)
        stored = m->StoreAllDiagrams(context) && stored;
    return stored;
}

// Three kinds of call come through here: with info set the question is only whether the id is
// handled, an update call sets the look of a control, and a plain command is carried out. True
// ends the routing. The order of the tests matters, because ids of the command table are partly
// taken by special branches before the table is searched.
bool CSvgEditorHostView::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    // A command chosen while clicks or keys are kept from the page waits behind them.
    if (code == CN_COMMAND && !info && !m_replaying && !m_heldInput.empty() && id <= 0xFFFF) {
        // The queue stores 16-bit ids, hence the range test before the cast. True tells the frame
        // the command is taken; PlayHeldInput sends it through the frame again later.
        HoldCommand(uint16_t(id));
        return true;
    }
    // The save guard: this editor hands over its diagram first, under a "Saving" box; a
    // failed store cancels the save. The case's other editors follow (the frames' editors
    // are no views of the document, so its save would not ask them); their failures are
    // logged and the save goes on.
    if (code == CN_COMMAND && !info && IsSaveCommand(id)) {
        if (m_proxy->modified) {
            kMarqueeBarDlg progress(this, kSavingDiagram, 1000);
            const bool stored = StoreDiagram("OnCmdMsg", progress.TickCallback());
            progress.DestroyWindow();
            if (!stored)
                return true;
        }
        // There is no return after this: the id goes on through the tests below, and routing
        // continues to whoever carries out the save.
        if (CDossekDoc* doc = GetCaseDocument())
            StoreEditorsOf(*doc, "OnCmdMsg");
    }
    // The Align and Rotate drop-downs: the view takes their commands (an editor command of
    // the id, else routing goes on), so the ribbon enables them; their items update alone.
    if ((id == kAlignMenu || id == kRotateMenu) && code == CN_COMMAND)
        return info ? true : m_proxy->executeCommandById(id);
    if (OnViewsBox(id, code, extra, info))
        return true;
    if (OnMapCommand(id, code, extra, info))
        return true;
    // Rename, Resize and Delete of a view act on the view the host made active: its key
    // goes with the command (the page may not have caught up yet); the page enables them.
    if ((id == 40413 || id == 40414 || id == 40415) && code == CN_COMMAND)
        return info ? true : m_proxy->executeViewCommandById(id);
    // Image: the host picks and prepares the picture; the page's command state enables it.
    if (id == 40809 && code == CN_COMMAND)
        return info ? true : OnViewCommand(id);
    // The view's own commands.
    const bool rotate = id >= kRotateFirst && id <= kRotateLast;
    // These ids must match the cases of OnViewCommand. An id added there but not here would not
    // arrive by this branch, and one added here alone would be shown as enabled without doing
    // anything.
    if (rotate || id == 33100 || id == 40411 || id == 840 || id == 841 || id == 33107 || id == 40410 || id == 33019 ||
        id == 40412 || id == 40834 || id == kCmdTemplateProperties) {
        if (code == CN_UPDATE_COMMAND_UI) {
            if (auto* ui = static_cast<CCmdUI*>(extra)) {
                // The rotation ids are not in the command table and have no state of their own.
                // The state of rotateCounterClockwise stands in for all seven, so they are enabled
                // together when the page allows that one.
                const Rasterizer::EditorCommandState* turn = m_proxy->getCommandState("rotateCounterClockwise");
                ui->Enable(m_proxy->state == Rasterizer::CSvgEditorProxy::kReady && (!rotate || (turn && turn->enabled)));
            }
            return true;
        }
        if (code == CN_COMMAND)
            return info ? true : OnViewCommand(id);
    }
    // The case's place: the page asks the user for it and reports it (onDossekLocationSet),
    // once it has loaded; Clear forgets it.
    if (id == kCmdCaseLocation || id == kCmdClearCaseLocation) {
        CDossekDoc* doc = GetCaseDocument();
        if (code == CN_UPDATE_COMMAND_UI) {
            // Setting a place is possible at all times; clearing needs a stored description. The
            // description, not the coordinates, decides whether the case has a place.
            if (auto* ui = static_cast<CCmdUI*>(extra))
                ui->Enable(id == kCmdCaseLocation || (doc && !doc->GetDocProperty(kCaseLocationText).empty()));
            // The label is written in the update pass, so it follows the case's property without a
            // message of its own.
            if (id == kCmdCaseLocation && doc)
                SetRibbonLabel(kCaseLocationLabel, doc->GetDocProperty(kCaseLocationText));
            return true;
        }
        if (code == CN_COMMAND && !info) {
            if (id == kCmdCaseLocation) {
                // A page still loading is asked once it has loaded its diagram.
                m_locationPromptQueued = true;
                ShowQueuedLocationPrompt();
            } else {
                if (doc) {
                    // Latitude, longitude and text are emptied together, as a place is made of all
                    // three. The case is marked modified so that the change gets saved.
                    for (uint16_t property : {kCaseLatitude, kCaseLongitude, kCaseLocationText})
                        doc->SetDocProperty(property, L"");
                    doc->SetModifiedFlag(true);
                }
                SetRibbonLabel(kCaseLocationLabel, L"");
            }
        }
        if (code == CN_COMMAND)
            return true;
    }
    // The diagram's own place: the page asks for it and reports it (onMapLocationSet);
    // Clear takes it and any map away.
    if (id == kCmdMapLocation || id == kCmdClearMapLocation) {
        if (code == CN_UPDATE_COMMAND_UI) {
            if (auto* ui = static_cast<CCmdUI*>(extra))
                ui->Enable(id == kCmdMapLocation || !m_mapDescription.empty());
            if (id == kCmdMapLocation)
                SetRibbonLabel(kMapLocationLabel, Unicode::FromUtf8(m_mapDescription));
            return true;
        }
        if (code == CN_COMMAND && !info) {
            if (id == kCmdMapLocation) {
                m_proxy->executeCommand("requestLocation", "");
            } else {
                // The map goes first, then the page's place, then the host's copies of it. The
                // empty description disables both this command and the map source box at the next
                // update.
                m_proxy->removeMap();
                m_proxy->callFunction("setLocation", "");
                m_mapLatitude.clear(), m_mapLongitude.clear(), m_mapDescription.clear();
                // Makes the map source box fill itself again at its next update, although no new
                // list of services has come.
                m_mapServicesReceived = true;
            }
        }
        if (code == CN_COMMAND)
            return true;
    }
    // Without a location service the MAP tab says so; Options opens on its Map page.
    if (id == kMapServiceNotice && code == CN_UPDATE_COMMAND_UI) {
        CSettingsMgr* settings = HookSettings();
        // The text and state change only when settings exist and say that no location service is
        // set up. True is returned either way, so nobody further on changes the control.
        if (auto* ui = static_cast<CCmdUI*>(extra); ui && settings && !settings->IsGeoCodeSchemeSet()) {
            ui->SetText(LoadResString(40963));
            ui->Enable(true);
        }
        return true;
    }
    if (id == kCmdMapOptions) {
        if (code == CN_UPDATE_COMMAND_UI) {
            if (auto* ui = static_cast<CCmdUI*>(extra))
                ui->Enable(true);
            return true;
        }
        if (code == CN_COMMAND && !info)
            if (IFrameAppServices* services = FrameAppServices())
                services->ShowOptions(m_frame, kMapOptionsPage);
        if (code == CN_COMMAND)
            return true;
    }
    // Remove takes the map away (also from the message bar).
    if (id == kCmdRemoveMap) {
        if (code == CN_UPDATE_COMMAND_UI) {
            // Enabled while a map service is in use, and also while the message about an
            // unavailable service stands, since the command clears that message too.
            if (auto* ui = static_cast<CCmdUI*>(extra))
                ui->Enable(!m_mapServiceLabel.empty() || !m_mapUnavailableText.empty());
            return true;
        }
        if (code == CN_COMMAND && !info) {
            m_proxy->removeMap();
            m_mapUpdateText.clear(), m_mapUnavailableText.clear();
            m_mapServicesReceived = true;
            NotifyMapMessages();
        }
        if (code == CN_COMMAND)
            return true;
    }
    // Enabled by the modified flag of the case and not by the state the page reports. Only the
    // update is taken here; the command itself goes on to the table below.
    if ((id == 40861 || id == 40862) && code == CN_UPDATE_COMMAND_UI) {
        if (auto* ui = static_cast<CCmdUI*>(extra))
            ui->Enable(GetCaseDocument() && GetCaseDocument()->IsModified());
        return true;
    }
    for (const Rasterizer::EditorCommandState& state : m_proxy->commands()) {
        // An id of 0 belongs to states that were given no frame id, so it must match nothing.
        if (state.id != id || id == 0)
            continue;
        if (code == CN_UPDATE_COMMAND_UI) {
            if (auto* ui = static_cast<CCmdUI*>(extra)) {
                ui->Enable(state.enabled);
                ui->SetCheck(state.active || state.checked ? 1 : 0);
            }
            return true;
        }
        if (code == CN_COMMAND) {
            if (info)
                return true;
            // The grid is a switch kept on the host's side: the check mark is turned first and its
            // new value is sent to the page as "true" or "false". The loop hands out constant
            // states, so the entry is fetched by name to change it.
            if (state.name == "enableGrid") {
                Rasterizer::EditorCommandState* grid = m_proxy->getCommandState("enableGrid");
                grid->checked = !grid->checked;
                m_proxy->executeCommand("enableGrid", grid->checked ? "true" : "false");
                return true;
            }
            return m_proxy->executeCommandById(id);
        }
    }
    if (CMsgTarget::OnCmdMsg(id, code, extra, info))
        return true;
    // The print handler comes last, after the table and the base class have let the command pass.
    return m_print.OnCmdMsg(id, code, extra, info);
}

// The Active View and Primary View boxes: filled from the drawing's views when they must
// be; picking a view makes it the editor's active view, or the primary view.
bool CSvgEditorHostView::OnViewsBox(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    if (id != kActiveViewBox && id != kPrimaryViewBox)
        return false;
    // Index into m_refillViewsBox: 0 for the active view's box, 1 for the primary view's.
    const int box = id == kActiveViewBox ? 0 : 1;
    if (code == CN_UPDATE_COMMAND_UI) {
        auto* ui = static_cast<CCmdUI*>(extra);
        if (!ui)
            return true;
        ui->Enable(true);
        auto* ribbon = dynamic_cast<CRibbonCmdUIBase*>(ui);
        // The box can be filled only through the ribbon's own kind of update object; another kind
        // is just enabled. The drawing's views are read again only when something has marked the
        // list as out of date, not at each update pass.
        if (ribbon && m_refillViewsBox[box]) {
            kDrawing* scene = GetScene();
            const std::vector<webeditor::ViewsBoxItem> views =
                scene ? webeditor::ViewsBoxItems(scene->GetProperty(kViewsProperty), scene->GetDisplayName())
                      : std::vector<webeditor::ViewsBoxItem>();
            std::vector<std::pair<std::wstring, int>> items;
            for (const webeditor::ViewsBoxItem& v : views)
                items.emplace_back(v.name, v.key);
            const int key = box == 0 ? m_proxy->activeViewKey : m_proxy->primaryViewKey;
            if (ribbon->FillComboBox(items, webeditor::ViewsBoxSelection(views, key))) {
                // The active view's map shows unless the view suppresses it.
                for (const webeditor::ViewsBoxItem& v : views)
                    if (box == 0 && v.key == key)
                        m_showMap = v.suppressMap ? 0 : 1;
                // Cleared only after the box has taken the items, so a fill that did not succeed
                // is tried again at the next update.
                m_refillViewsBox[box] = false;
            }
        }
        return true;
    }
    // Any other code is left to others. With info set, the answer is that a selection is handled,
    // without acting on it.
    if (code != CRibbonCtrl::kComboSelChange || info)
        return code == CRibbonCtrl::kComboSelChange;
    // A notification without a selected item, such as text typed into the box, is taken but
    // changes nothing.
    const auto* pick = static_cast<const RibbonComboPick*>(extra);
    if (!pick || !pick->selected)
        return true;
    // An active view picked before the page is ready is shown once the diagram is loaded.
    if (box == 1) {
        if (m_proxy->state == Rasterizer::CSvgEditorProxy::kReady)
            m_proxy->setPrimaryView(pick->data);
    } else if (!GoToViewingForm(pick->data)) {
        ActivateView(pick->data);
    }
    return true;
}

// Brings forward the form that shows this diagram and asks it to go to the given view. False means
// that no form shows it, and the caller then switches the view in the editor itself.
bool CSvgEditorHostView::GoToViewingForm(int viewKey)
{
    kDrawing* scene = GetScene();
    CDossekDoc* doc = GetCaseDocument();
    kWrkBk* wb = doc ? doc->GetWorkbook() : nullptr;
    if (!scene || !wb)
        return false;
    // The diagram-view items of other scenes that show this diagram.
    kDrawing* parent = nullptr;
    bool viewShown = false;
    for (const kDep& dep : scene->Dependents()) {
        // A dependent names a scene and an item in it. Those in the diagram's own scene are left
        // out, and so is any whose form, layer or shape can no longer be found.
        kDrawing* form = int(dep.sceneId) != scene->GetId() ? wb->FindSceneById(int(dep.sceneId)) : nullptr;
        kLayer* entry = form ? form->FindLayer(L"Form Entry") : nullptr;
        kShape* item = entry ? entry->FindShape(int32_t(dep.itemId)) : nullptr;
        if (!item || !IsKindOfNamed(*item, "fiDrView"))
            continue;
        // The first form found is the one activated, while viewShown may be set by an item on any
        // of them.
        if (!parent)
            parent = form;
        // The item keeps its view key as decimal text: "3" matches key 3. Empty text reads as 0,
        // which cannot match because only keys above 0 are compared.
        viewShown = viewShown || (viewKey > 0 && std::wcstol(item->GetProperty(2002).c_str(), nullptr, 10) == viewKey);
    }
    if (!parent)
        return false;
    JsonUtil::NamedValues pairs = {{L"parentName", parent->GetName()},
                                   {L"parentID", std::to_wstring(parent->GetId())},
                                   {L"objectName", scene->GetName()},
                                   {L"objectID", std::to_wstring(scene->GetId())}};
    // The key is added only when some form really shows that view; without it the form is
    // activated for the diagram as a whole.
    if (viewShown)
        pairs.push_back({L"viewKey", int32_t(viewKey)});
    // Posted rather than called, so the command or page request in progress finishes before the
    // frame switches to another window.
    PostMsg(m_frame.GetSafeHandle(), FrameMsg::ActivateByJson, CFrameCommon::kClientWeb,
            std::make_unique<ValuePayload<std::wstring>>(JsonUtil::NamedValuesToJson(pairs)));
    return true;
}

void CSvgEditorHostView::StoreOnLeave()
{
    // The result is not used: an unchanged diagram gives false as well, and a failure has been
    // logged by StoreDiagram.
    if (m_proxy->state == Rasterizer::CSvgEditorProxy::kReady)
        StoreDiagram("CSvgEditorManager::ActiveEditorSave");
}

void CSvgEditorHostView::ActivateView(int viewKey)
{
    // Before the load only a view of the diagram's own is kept for later.
    if (!m_diagramLoaded || m_proxy->state != Rasterizer::CSvgEditorProxy::kReady) {
        // Kept until DiagramLoaded asks again. Key 4 is stored as 4; 0 and negative keys become
        // -1, which means that nothing is pending. The latest pick wins.
        m_pendingViewKey = viewKey > 0 ? viewKey : -1;
        return;
    }
    // Cleared before the comparison, so an old pick cannot come back even when the view asked for
    // is already active.
    m_pendingViewKey = -1;
    if (viewKey == m_proxy->activeViewKey)
        return;
    m_proxy->executeCommand("activateView", std::to_string(viewKey));
    // Taken at once: a command right after this one (an export of the active view) must
    // not use the old key while the page's answer is on its way.
    m_proxy->activeViewKey = viewKey;
}

bool CSvgEditorHostView::OnViewCommand(UINT id)
{
    // A print or an export right after typing acts on what was typed: the browser may
    // still hold keys back from the page while a command reaches it at once.
    if (PageBehindInput() && id <= 0xFFFF) {
        // The command goes to the end of the queue and is routed again once the page has caught
        // up, so it is not lost by returning true here.
        HoldCommand(uint16_t(id));
        return true;
    }
    if (id >= kRotateFirst && id <= kRotateLast) {
        // The id's distance from the first selects the angle: 33150 turns by 10, 33153 has index 3
        // and turns by -10, and 33156 turns by 180.
        static constexpr int kAngles[] = {10, 45, 90, -10, -45, -90, 180};
        m_proxy->executeCommand("rotate", std::to_string(kAngles[id - kRotateFirst]));
        return true;
    }
    switch (id) {
    // This export and the next differ only in the key: the primary view here, the active view
    // there.
    case 33100: doFileExport(m_proxy->primaryViewKey); return true;
    case 40411: doFileExport(m_proxy->activeViewKey); return true;
    case 840: OnSaveDiagram(); return true;
    case 841: OnLoadDiagram(); return true;
    case 40809: OnImageImport(); return true;
    case 33107: OnPrint(false); return true;
    case 40410: OnPrint(true); return true;
    case 33019: m_proxy->executeCommand("copyDrawing", std::to_string(m_proxy->primaryViewKey)); return true;
    case 40412: return m_proxy->executeViewCommandById(40412);
    case 40834: OnSaveAsTemplate(); return true;
    case kCmdTemplateProperties: OnFileTemplateProperties(); return true;
    default: return false;
    }
}

void CSvgEditorHostView::OnSaveAsTemplate()
{
    // Read with the template options, so the file holds neither views nor field measurements nor
    // external links. The case itself is left as it is.
    const std::string svg = GetDiagram("OnSaveAsTemplate", kTemplateDiagramOptions);
    if (svg.empty())
        return;
    XmlCursor diagram;
    diagram.SetDocUtf8(svg);
    std::shared_ptr<CTemplateDatabaseManager> templates = g_hooks.templates ? g_hooks.templates() : nullptr;
    std::map<std::wstring, std::wstring> folders;
    std::set<std::string> groups;
    // Without a template manager the dialog still opens, but with no folders and groups to offer.
    if (templates) {
        for (const auto& [path, name] : templates->GetTemplateFolders())
            folders[Unicode::FromUtf8(path)] = Unicode::FromUtf8(path);
        templates->GetTemplateGroups(groups);
    }
    FileDlgSaveAsTemplate dialog(wxGetActiveWindow() ? wxGetActiveWindow() : this, folders, diagram, groups);
    dialog.SetFileType(LoadResString(40798), L"*.svg");
    dialog.SetTitle(LoadResString(309));
    dialog.SetDefaultExtension(L".svg");
    // The saved file carries its group in its metadata.
    dialog.SetRegister([templates](const std::wstring& path, const std::wstring&) {
        return templates && templates->PutTemplate(Unicode::ToUtf8(path), {});
    });
    if (dialog.Show())
        m_proxy->refreshTemplateManager();
    else
        LOG_SCOPE(Log::ERR, kEditorViewScope, "Unable to display FileDlgSaveAsTemplate dialog.");
}

void CSvgEditorHostView::OnFileTemplateProperties()
{
    // Works on a copy of the diagram read from the page: the dialog edits its template metadata,
    // and only text that really changed goes back into the page, the scene and the case.
    const std::string svg = GetDiagram("OnFileTemplateProperties", kTemplateDiagramOptions);
    if (svg.empty())
        return;
    XmlCursor doc;
    if (!doc.SetDocUtf8(svg)) {
        TaskDialogSpec spec;
        spec.mainInstruction = LoadResString(40969);
        spec.content = LoadResString(40971);
        spec.type = kErrorBox;
        // The program's own message box is preferred when the hook is set; the toolkit's is the
        // fallback. Both get the same instruction, content and type.
        if (g_hooks.enhancedMessage)
            g_hooks.enhancedMessage(spec.content, spec.mainInstruction, L"", L"", spec.type);
        else
            PresentMessageBox(spec);
        return;
    }
    std::set<std::string> groups;
    if (std::shared_ptr<CTemplateDatabaseManager> templates = g_hooks.templates ? g_hooks.templates() : nullptr)
        templates->GetTemplateGroups(groups);
    // A diagram without the template element has no properties to edit, so the command ends
    // without a message.
    if (!doc.FindElem(L"/svg/metadata/template"))
        return;
    std::wstring name = doc.GetAttrib(L"sname"), description = doc.GetAttrib(L"sdescription"),
                 group = doc.GetAttrib(L"sgroup"), keywords = doc.GetAttrib(L"skeywords");
    // The dialog gets at most 50 characters of the name: a name of 60 loses its last 10 in what is
    // shown.
    if (name.size() > kTemplateNameShown)
        name.resize(kTemplateNameShown);
    std::shared_ptr<ITemplatePropertiesDialog> dialog = GetTemplatePropertiesDialog();
    if (!dialog || !dialog->ShowModal(doc, name, groups, description, keywords, group))
        return;
    const std::string text = doc.GetDocUtf8();
    // The dialog works on the cursor itself, so comparing its text with the text read at the start
    // shows whether anything was edited. Unchanged text would otherwise mark the case modified for
    // nothing.
    if (text == svg)
        return;
    // The page takes the edited text, so that its next store keeps the metadata.
    kMarqueeBarDlg progress(this, kProcessingDiagram, 1000);
    std::string error;
    const int rc = m_proxy->loadDiagram(text, error, progress.TickCallback(), webeditor::LoadDiagramTimeoutMs(text.size()));
    progress.DestroyWindow();
    if (rc != 0)
        LOG_SCOPE(Log::ERR, kEditorViewScope, "Template properties not loaded into the page: " + error);
    m_proxy->modified = false;
    kDrawing* scene = GetScene();
    CDossekDoc* caseDoc = GetCaseDocument();
    if (!scene || !caseDoc)
        return;
    // The scene is written directly with the same text the page was given. The template element is
    // searched again because the dialog may have moved the cursor; its markup is also kept as a
    // property of the document.
    scene->SetDiagramSvg(Unicode::FromUtf8(text), caseDoc->GetWorkbook());
    if (doc.FindElem(L"/svg/metadata/template"))
        caseDoc->SetDocProperty(kTemplateMetadata, doc.GetSubDoc());
    caseDoc->SetModifiedFlag(true);
}

void CSvgEditorHostView::OnPrint(bool view)
{
    // A diagram changed in the page is in the case before anything is printed.
    StoreDiagram("CSvgEditorHostView::OnPreparePrinting");
    if (!view) {
        m_proxy->callFunction("printDiagram", R"({"includeAttachments":true})");
        return;
    }
    CSettingsMgr* settings = HookSettings();
    const bool markers = settings && settings->GetProfileIntW(L"PrintMeasurements", L"InclFmMarkers", 0) != 0;
    // With markers off and active view 2 this builds
    // {"includeAttachments":true,"includeFieldMeasurements":false,"viewKey":2}. Without settings
    // the markers count as off.
    m_proxy->callFunction("printView", std::string(R"({"includeAttachments":true,"includeFieldMeasurements":)") +
                                           (markers ? "true" : "false") + R"(,"viewKey":)" +
                                           std::to_string(m_proxy->activeViewKey) + "}");
}

// Receives the requests posted by postPageRequest and the frame's messages to an editor. Ids that
// are not known here go to the base class.
LRESULT CSvgEditorHostView::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload)
{
    if (msg == kPageRequestMsg) {
        // The request moves out of the payload to the proxy. A message with another payload type,
        // or with one already emptied, is dropped.
        if (auto* p = dynamic_cast<PageRequestPayload*>(payload); p && p->value)
            m_proxy->onPageMessage(std::move(p->value));
        return 0;
    }
    // Answers 1 only when the page has changes that could not be stored; an unchanged page and a
    // successful store both give 0. The flag is tested first because StoreDiagram returns false
    // for an unchanged diagram too.
    if (msg == kStoreBeforeCloseMsg)
        return m_proxy->modified && !StoreDiagram("OnBeforeClose") ? 1 : 0;
    if (msg == FrameMsg::DiagramDeleted) {
        m_proxy->closeBrowser();
        return 0;
    }
    if (msg == FrameMsg::EditorCommand) {
        // wParam is the address of a wide string owned by the sender, so the text must still exist
        // while this message is handled.
        if (wParam)
            m_proxy->executeCommand(Unicode::ToUtf8(reinterpret_cast<const wchar_t*>(wParam)));
        return 0;
    }
    if (msg == FrameMsg::EditorSettings) {
        if (CSvgEditorManager* manager = CSvgEditorManager::Find(m_frame))
            manager->SendSettings();
        return 0;
    }
    if (msg == FrameMsg::RefreshPreferences) {
        if (CSvgEditorManager* manager = CSvgEditorManager::Find(m_frame))
            manager->RefreshPreferences();
        return 0;
    }
    if (msg == FrameMsg::AttachmentsChanged || msg == FrameMsg::CustomListsChanged || msg == FrameMsg::FormsChanged) {
        // A change of the forms refreshes the editors; the other two messages send one list, and
        // the flag says whether it is the attachments or the custom lists.
        if (CSvgEditorManager* manager = CSvgEditorManager::Find(m_frame); manager && msg == FrameMsg::FormsChanged)
            manager->RefreshEditors();
        else if (manager)
            manager->SendCaseList(msg == FrameMsg::AttachmentsChanged);
        return 0;
    }
    return CMsgTarget::WindowProc(msg, wParam, lParam, payload);
}

// The host has a single browser, so the id is not looked at. The result is empty until
// createBrowser has succeeded.
std::shared_ptr<Rasterizer::IEditorBrowser> CSvgEditorHostView::getBrowser(int) { return m_browser; }

// Makes the web view and starts loading the page. Scheme, message handler, bridge script and event
// handlers are all in place before LoadURL, because the page may use them from its first line of
// script. False means there is no browser, and the reason is in the log.
bool CSvgEditorHostView::createBrowser(const std::string& url)
{
    if (!g_editorPages) {
        LOG_SCOPE(Log::ERR, kEditorViewScope, "No editor resource database: the editor cannot start");
        return false;
    }
    // No GPU: WebKit draws without accelerated compositing (whose surfaces were left
    // unpainted where another window had covered them). Set before the first web view;
    // a value in the environment wins.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    m_web = wxWebView::New(wxWebViewBackendDefault);
    // wxWebView is made in two steps: New gives an object without a window and Create makes the
    // window. When the second step fails, no parent owns the object yet, so it is deleted here.
    if (!m_web || !m_web->Create(this, wxID_ANY, wxString(), wxPoint(0, 0), GetClientSize())) {
        LOG_SCOPE(Log::ERR, kEditorViewScope, "Failed to create the editor's web view");
        delete m_web;
        m_web = nullptr;
        return false;
    }
    RegisterPageSchemeOnce(m_web);
    if (auto* native = static_cast<WebKitWebView*>(m_web->GetNativeBackend())) {
        // No GPU: the page draws in software; no developer tools.
        WebKitSettings* settings = webkit_web_view_get_settings(native);
        webkit_settings_set_enable_developer_extras(settings, FALSE);
    }
    // The page's own menus only; a text field keeps the browser's editing menu (OnContextMenu).
    m_web->EnableContextMenu(true);
    m_web->EnableAccessToDevTools(false);
    // The page's channel and the bridge script, set up on the web view itself: the
    // toolkit's own set-up runs a script and waits for it in a nested loop, where the
    // view can be closed under it.
    if (auto* native = static_cast<WebKitWebView*>(m_web->GetNativeBackend())) {
        WebKitUserContentManager* contents = webkit_web_view_get_user_content_manager(native);
        // Held by a reference of its own: the web view can be closed before this window goes.
        ReleaseContentManager(m_contentManager, m_channelSignal);
        m_contentManager = g_object_ref(contents);
        // Connected before the handler name is registered below, so that no message can arrive
        // while nobody listens. The name after the double colon must equal kQueryHandlerName.
        m_channelSignal = g_signal_connect(contents, "script-message-received::vistrelQuery",
                                           G_CALLBACK(OnChannelMessage), this);
        webkit_user_content_manager_register_script_message_handler(contents, kQueryHandlerName);
        // Runs at the start of the document and in the top frame only: cefQuery must exist before
        // the page's own scripts ask for it, and embedded frames get no channel.
        WebKitUserScript* bridge = webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(contents, bridge);
        // The content manager holds its own reference on the script, so this one can go.
        webkit_user_script_unref(bridge);
    }
    if (auto* native = static_cast<GtkWidget*>(m_web->GetNativeBackend())) {
        // Ahead of the page: the dragged files' full paths, and a press that closes the
        // ribbon's popups.
        m_dropSignal = g_signal_connect(native, "drag-data-received", G_CALLBACK(OnDragDataReceived), this);
        m_pressSignal = g_signal_connect(native, "button-press-event", G_CALLBACK(OnButtonPress), this);
        m_releaseSignal = g_signal_connect(native, "button-release-event", G_CALLBACK(OnButtonRelease), this);
        m_motionSignal = g_signal_connect(native, "motion-notify-event", G_CALLBACK(OnMotion), this);
        m_keySignal = g_signal_connect(native, "key-press-event", G_CALLBACK(OnKeyPress), this);
        m_keyReleaseSignal = g_signal_connect(native, "key-release-event", G_CALLBACK(OnKeyRelease), this);
        m_loadFailedSignal = g_signal_connect(native, "load-failed", G_CALLBACK(OnLoadFailed), this);
        m_contextMenuSignal = g_signal_connect(native, "context-menu", G_CALLBACK(OnContextMenu), this);
    }
    m_web->Bind(wxEVT_CHAR_HOOK, &CSvgEditorHostView::OnWebKey, this);
    m_web->Bind(wxEVT_WEBVIEW_NAVIGATING, &CSvgEditorHostView::OnNavigating, this);
    m_web->Bind(wxEVT_WEBVIEW_NEWWINDOW, &CSvgEditorHostView::OnNewWindow, this);
    m_web->Bind(wxEVT_WEBVIEW_ERROR, &CSvgEditorHostView::OnLoadError, this);
    // Set before the request below is posted, so that getBrowser already has an answer when that
    // request is handled.
    m_browser = std::make_shared<CWebViewBrowser>(m_web, this);
    LOG_SCOPE(Log::INF, kEditorViewScope, "Created browser");
    const int browserId = GetId();
    // The page cannot announce its own browser, so the host makes the request itself, for example
    // {"action":"onBrowserCreated","value":7} for window id 7, and marks it as its own. It is
    // posted and therefore handled after this method has returned.
    auto created = std::make_unique<Rasterizer::PageRequest>();
    if (Rasterizer::PageRequest::Parse(R"({"action":"onBrowserCreated","value":)" + std::to_string(browserId) + "}",
                                       browserId, *created)) {
        created->fromHost = true;
        postPageRequest(std::move(created));
    }
    m_web->LoadURL(wxString::FromUTF8(webeditor::PageSchemeUrl(url)));
    return true;
}

void CSvgEditorHostView::postPageRequest(std::unique_ptr<Rasterizer::PageRequest> request)
{
    // The request's ownership travels with the message to WindowProc. Posting lets the page's
    // query finish first, so a request that opens a dialog or closes the view does not run inside
    // the browser's callback.
    PostMsg(GetSafeHandle(), kPageRequestMsg, 0, std::make_unique<PageRequestPayload>(std::move(request)));
}

void CSvgEditorHostView::pumpPageEvents() { CBusyPump::Pump({CBusyPump::kPageEventMsg}); }

bool CSvgEditorHostView::clipboardHasContent()
{
    return CWebEditorClipboard::HasContent();
}

void CSvgEditorHostView::getFeatures(std::vector<std::string>& features)
{
    features = {"STRUCTURES", "GIS"};
}

void CSvgEditorHostView::onEditorReady()
{
    if (CSvgEditorManager* manager = CSvgEditorManager::Find(m_frame))
        manager->OnEditorReady(m_sceneId);
    // Three ways lead to DiagramLoaded: at once when nothing is stored, after a waiting load when
    // the editor is on screen, and through onLoadComplete when a hidden editor loads in the
    // background.
    const std::string text = LoadTextOfScene();
    if (text.empty()) {
        // Nothing stored: the page's own blank diagram stands.
        DiagramLoaded();
    } else if (IsShownOnScreen()) {
        // A shown editor loads the stored diagram at once, under a progress box.
        kMarqueeBarDlg progress(this, kProcessingDiagram, 1000);
        std::string error;
        // Milliseconds: 20 seconds plus 3 for each million bytes, so a text of 1,000,000 bytes
        // gets 23000.
        const int timeout = 20000 + int(0.003 * double(text.size()));
        if (m_proxy->loadDiagram(text, error, progress.TickCallback(), timeout) != 0)
            LOG_SCOPE(Log::ERR, kEditorViewScope, "Diagram load failed: " + error);
        // Also called after a failed load, so that a view or a location prompt waiting for the
        // diagram does not wait for good.
        DiagramLoaded();
        progress.DestroyWindow();
    } else {
        // A hidden editor shows no progress box and does not block; the user can work in another
        // window meanwhile.
        m_proxy->loadDiagramAsync(text);
    }
    // The page learns whether the system clipboard holds something it can paste.
    m_proxy->clipboardContentChanged();
    // ... and whether any open case is modified.
    GetDossekDocHost().UpdateBrowserDocumentState();
}

void CSvgEditorHostView::onLoadComplete() { DiagramLoaded(); }

void CSvgEditorHostView::DiagramLoaded()
{
    // Set before ActivateView is called, which would otherwise put the pending view aside once
    // more instead of showing it.
    m_diagramLoaded = true;
    if (CSvgEditorManager* manager = CSvgEditorManager::Find(m_frame))
        manager->OnEditorLoaded(m_sceneId);
    if (m_pendingViewKey >= 0)
        ActivateView(m_pendingViewKey);
    ShowQueuedLocationPrompt();
}

void CSvgEditorHostView::ShowQueuedLocationPrompt()
{
    if (!m_locationPromptQueued || !m_proxy || m_proxy->state != Rasterizer::CSvgEditorProxy::kReady)
        return;
    // Cleared before the request goes out, so one command leads to one prompt. As long as the page
    // is not ready the flag stays set, and DiagramLoaded tries again.
    m_locationPromptQueued = false;
    m_proxy->requestDossekLocation();
    // The prompt is in the page: the keys go there.
    if (m_web)
        m_web->SetFocus();
}

void CSvgEditorHostView::TakeCaseLocation(double latitude, double longitude, const std::string& description)
{
    // Only the first place is passed on to the page; later calls are ignored. The description
    // serves as the mark, so a place with an empty description leaves the way open for another.
    if (!m_caseLocationPushed.empty())
        return;
    m_caseLocationPushed = description;
    m_proxy->setLocation(webeditor::PageLocationJson(latitude, longitude, description));
}

std::string CSvgEditorHostView::LoadTextOfScene() const
{
    kDrawing* scene = GetScene();
    // Reads what the case holds, not what the page shows. Changes still in the page appear here
    // only after StoreDiagram.
    return scene ? Unicode::ToUtf8(scene->GetDiagramSvg()) : std::string();
}

void CSvgEditorHostView::onStore(const std::string& svg)
{
    kDrawing* scene = GetScene();
    CDossekDoc* doc = GetCaseDocument();
    if (!scene || !doc || svg.empty())
        return;
    const std::wstring text = Unicode::FromUtf8(svg);
    // Text equal to the scene's is not written, so storing an unchanged diagram does not mark the
    // case modified. Empty text is refused above, so it cannot wipe a stored diagram.
    if (text == scene->GetDiagramSvg())
        return;
    scene->SetDiagramSvg(text, doc->GetWorkbook());
    doc->SetModifiedFlag(true);
}

void CSvgEditorHostView::onDiagramStateChange()
{
    // A read-only case keeps its state.
    if (CDossekDoc* doc = GetCaseDocument(); doc && !doc->IsReadOnly() && !doc->IsModified())
        doc->SetModifiedFlag(true);
}

void CSvgEditorHostView::onShowAttachment(const std::string& key)
{
    m_frame.ActivateAttachment(Unicode::FromUtf8(key));
}

// While the page shows a modal dialog the frame's ribbon, navigator and keys rest.
void CSvgEditorHostView::onModalDialogBegin() { m_frame.SuspendFrameInput(); }

void CSvgEditorHostView::onModalDialogEnd() { m_frame.ResumeFrameInput(); }

// The drawing keeps the page's views as JSON; the form showing the diagram rewrites
// its view rows from them.
bool CSvgEditorHostView::StoreViews(const std::string& viewsJson)
{
    // Set first, so both boxes list the views again even when the rest cannot be done.
    m_refillViewsBox[0] = m_refillViewsBox[1] = true;
    CDossekDoc* doc = GetCaseDocument();
    kDrawing* scene = GetScene();
    if (!scene)
        return false;
    if (!doc) {
        // Without a document no form can be rewritten, so only the property is set. False keeps
        // the callers from activating a form.
        scene->SetProperty(kViewsProperty, Unicode::FromUtf8(viewsJson));
        return false;
    }
    const kParentResources resources(doc, doc->GetWorkbook(), nullptr, nullptr, static_cast<CMsgTarget*>(&m_frame));
    DiagramViews::SetViewsJson(*scene, resources, Unicode::FromUtf8(viewsJson));
    return true;
}

void CSvgEditorHostView::onViewAdded(std::shared_ptr<Rasterizer::svgDiagramView> view, const std::string& viewsJson)
{
    // The views are stored before the form is activated, because the form's view rows are
    // rewritten from them and the new view must be found there.
    if (!StoreViews(viewsJson))
        return;
    // The form showing the diagram comes forward with the new view.
    GoToViewingForm(view ? view->key : 0);
    // Done for a case proper and not for other kinds of document, such as a template opened for
    // editing.
    if (CDossekDoc* doc = GetCaseDocument(); doc && doc->GetDocType() == DocType_Case)
        GetDossekDocHost().SyncFormset(*doc, 8);
}

void CSvgEditorHostView::onViewDeleted(int, const std::string& viewsJson)
{
    // Key 0 names no view, so the form is activated for the diagram as a whole: the deleted view's
    // key would lead nowhere.
    if (StoreViews(viewsJson))
        GoToViewingForm(0);
}

void CSvgEditorHostView::onViewStateChanged(std::shared_ptr<Rasterizer::svgDiagramView>, const std::string& viewsJson)
{
    StoreViews(viewsJson);
}

// Deals with the first name of a drop. A name starting with '*' carries a JSON payload, a document
// file is opened, an SVG file replaces the diagram, and any other file becomes an attachment with
// a symbol at the drop point.
void CSvgEditorHostView::onDragDrop(const std::string& json)
{
    rapidjson::Document d;
    d.Parse(json.c_str(), json.size());
    if (d.HasParseError()) {
        AppMessage(LoadResString(5705), kErrorBox);
        return;
    }
    const rapidjson::Value* names = nullptr;
    // A missing list, one that is not an array and an empty array are treated alike, so the first
    // entry can be read below without another test.
    if (d.IsObject())
        if (auto m = d.FindMember("filenames"); m != d.MemberEnd() && m->value.IsArray() && !m->value.Empty())
            names = &m->value;
    if (!names) {
        LOG_SCOPE(Log::WRN, kEditorViewScope, "File list in drop event was empty");
        return;
    }
    // A number outside the 32-bit range reads as 0, as a value that is no number does.
    const auto coordinate = [&](const char* name) {
        auto m = d.FindMember(name);
        if (m == d.MemberEnd() || !m->value.IsNumber())
            return int32_t(0);
        const double v = m->value.GetDouble();
        // The range is tested on the double before the cast, since casting a value outside it is
        // undefined in C++. The bounds themselves are excluded, and fractions are cut towards
        // zero: 12.7 gives 12, 2147483648 gives 0.
        return v > -2147483649.0 && v < 2147483648.0 ? static_cast<int32_t>(v) : int32_t(0);
    };
    const int32_t x = coordinate("clientX"), y = coordinate("clientY");
    const rapidjson::Value& first = (*names)[0];
    // An entry that is no string reads as empty. It then has no extension and ends at the test for
    // an existing file, with a line in the log.
    const std::string e = first.IsString() ? std::string(first.GetString(), first.GetStringLength()) : std::string();
    // A frame editing a template takes no attachments: a payload there reads as a path.
    CDossekDoc* frameDoc = m_frame.GetCaseDocument();
    const bool templateMode = frameDoc && frameDoc->GetDocType() == DocType_TemplateEdit;
    if (!e.empty() && e[0] == '*' && !templateMode) {
        rapidjson::Document payload;
        payload.Parse(e.c_str() + 1, e.size() - 1);
        if (payload.HasParseError() || !payload.IsObject())
            return;
        // Built with the payload's allocator because the value is moved into that document and
        // must live as long as it does.
        rapidjson::Value point(rapidjson::kObjectType);
        point.AddMember("x", x, payload.GetAllocator());
        point.AddMember("y", y, payload.GetAllocator());
        // AddMember does not replace a member of the same name, so an old drop point is removed
        // first; otherwise the object would hold two.
        payload.RemoveMember("dropPt");
        payload.AddMember("dropPt", point, payload.GetAllocator());
        rapidjson::StringBuffer out;
        rapidjson::Writer<rapidjson::StringBuffer> writer(out);
        payload.Accept(writer);
        m_proxy->addAttachment(out.GetString());
        return;
    }
    const std::wstring path = Unicode::FromUtf8(e);
    std::wstring ext = FileUtil::FromFsPath(FileUtil::FsPathOf(path).extension());
    // Compared in lower case, so ".SVG" is treated like ".svg". The path itself keeps its
    // spelling.
    std::transform(ext.begin(), ext.end(), ext.begin(), ::towlower);
    // The family's document files and legacy diagram templates open as documents.
    const auto& documents = DocumentExtensions();
    if (!ext.empty() && (ext == L".qlpt" || std::find(documents.begin(), documents.end(), ext) != documents.end())) {
        if (IFrameAppServices* services = FrameAppServices())
            services->OpenDocumentFile(path, true);
        return;
    }
    if (ext == L".svg") {
        kMarqueeBarDlg progress(this, kProcessingDiagram, 1000);
        const std::string current =
            GetDiagram("OnDragandDrop", R"({"ignoreMapError":true,"includeViews":true})", progress.TickCallback());
        // The same question as in OnLoadDiagram, asked only when the present diagram draws
        // something.
        if (!current.empty() && !webeditor::DiagramDrawsNothing(current) &&
            AppMessage(LoadResString(6689), kOkCancelQuestionBox) != kIdOk) {
            progress.DestroyWindow();
            return;
        }
        LoadDiagramFile(path);
        progress.DestroyWindow();
        return;
    }
    // Other files become attachments of the case, placed as symbols where they were dropped.
    if (templateMode)
        return;
    if (path.empty() || !FileUtil::IsFile(path)) {
        LOG_SCOPE(Log::ERR, kEditorViewScope, L"ImageFilepath was empty or no file exists: " + path);
        return;
    }
    CDossekDoc* doc = GetCaseDocument();
    std::wstring key;
    // The count of added items is 0 on failure. On success key identifies the new attachment, and
    // the symbol below carries it as its id, which ties the picture in the diagram to the
    // attachment.
    if (!doc || doc->Attachments_AddSingleItem(path, key, -1, false) == 0) {
        LOG_SCOPE(Log::ERR, kEditorViewScope, "Failure adding dropped image");
        return;
    }
    // The attachment exists in the case from here on, so the navigator and the photo form are
    // brought up to date whatever the page makes of the symbol.
    m_frame.RefreshNavigatorAttachments();
    m_frame.UpdatePhotoForm();
    // Builds a text such as {"id":"K","command":"C","dropPt":{"x":120,"y":80}}, where the command
    // depends on the extension. The strings are copied through the allocator, so the document does
    // not lean on the local ones.
    rapidjson::Document symbol(rapidjson::kObjectType);
    auto& a = symbol.GetAllocator();
    const std::string id = Unicode::ToUtf8(key), command = webeditor::AttachmentSymbolCommand(ext);
    rapidjson::Value point(rapidjson::kObjectType);
    point.AddMember("x", x, a);
    point.AddMember("y", y, a);
    symbol.AddMember("id", rapidjson::Value(id.c_str(), rapidjson::SizeType(id.size()), a), a);
    symbol.AddMember("command", rapidjson::Value(command.c_str(), rapidjson::SizeType(command.size()), a), a);
    symbol.AddMember("dropPt", point, a);
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    symbol.Accept(writer);
    m_proxy->addAttachment(out.GetString());
}

void CSvgEditorHostView::onCopyDrawing(const std::string& json)
{
    kMarqueeBarDlg progress(this, kProcessingDiagram, 1000);
    std::vector<uint8_t> bytes;
    std::string argument, error;
    // The page renders the picture and the host puts it on the clipboard. A failure is shown to
    // the user, while an empty result ends without a word.
    const int rc = m_proxy->exportImage(bytes, json, argument, error, progress.TickCallback(), 20000);
    progress.DestroyWindow();
    if (rc != 0) {
        LOG_SCOPE(Log::EXC, kEditorViewScope, "Exception caught: " + error);
        AppMessage(Unicode::FromUtf8(error), kPlainBox);
        return;
    }
    if (bytes.empty())
        return;
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxImage image;
    if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG))
        return;
    // The alpha channel is dropped because the bitmap is made with 24 bits, which have no room for
    // it.
    image.ClearAlpha();
    if (wxTheClipboard->Open()) {
        // The clipboard owns the data object after SetData. The watch is told only on success, so
        // editors are not led to expect a picture that is not there.
        if (wxTheClipboard->SetData(new wxBitmapDataObject(wxBitmap(image, 24))))
            ui::ClipboardWatch::Offered({wxDataFormat(wxDF_BITMAP)});
        wxTheClipboard->Close();
    }
}

void CSvgEditorHostView::SetSymbolFavorites(const std::string& json)
{
    const std::wstring& path = g_hooks.favoritesPath;
    // Without a path from the hooks the favorites are not kept.
    if (path.empty())
        return;
    std::error_code ec;
    // The error code keeps this call from throwing and is not looked at: if the folder cannot be
    // made, the write below fails and gives the reason.
    std::filesystem::create_directories(FileUtil::FsPathOf(path).parent_path(), ec);
    std::wstring reason;
    // Written whole through a temporary: a failed write leaves the old file.
    if (!FileUtil::WriteFileAtomic(path, webeditor::SymbolFavoritesXml(json, g_hooks.buildVersion), &reason))
        LOG_SCOPE(Log::ERR, kEditorViewScope, L"Symbol favorites XML save error: " + reason + L" saving: " + path);
}

bool CSvgEditorHostView::LocationRequestReady() const
{
    return m_proxy && m_proxy->state == Rasterizer::CSvgEditorProxy::kReady;
}

void CSvgEditorHostView::FocusPage()
{
    if (m_web && IsShownOnScreen())
        m_web->SetFocus();
}

void CSvgEditorHostView::RunPageCommand(const std::string& command, const std::string& argument)
{
    if (m_proxy)
        m_proxy->executeCommand(command, argument);
}

void CSvgEditorHostView::RequestLocationOnce()
{
    // Asks once for each time the flag was set; without a proxy the flag stays, so a later call
    // can still ask.
    if (!m_locationRequestPending || !m_proxy)
        return;
    m_proxy->requestDossekLocation();
    m_locationRequestPending = false;
}

void CSvgEditorHostView::onDossekLocationSet(const std::string& json)
{
    CDossekDoc* doc = GetCaseDocument();
    // Three outcomes follow: empty text clears the case's place, text that cannot be read leaves
    // the stored place alone, and a readable place is stored and passed on.
    const std::optional<webeditor::PageLocation> at =
        doc && !json.empty() ? webeditor::ParsePageLocation(json) : std::nullopt;
    // The label shows the place taken, or nothing when none was.
    SetRibbonLabel(kCaseLocationLabel, at ? Unicode::FromUtf8(at->description) : std::wstring());
    if (!doc)
        return;
    constexpr uint16_t kLatitude = kCaseLatitude, kLongitude = kCaseLongitude, kDescription = kCaseLocationText;
    if (json.empty()) {
        for (uint16_t id : {kLatitude, kLongitude, kDescription})
            doc->SetDocProperty(id, L"");
        doc->SetModifiedFlag(true);
        return;
    }
    if (!at)
        return;
    // Coordinates are kept as text with a fixed number of decimals, so that places can be compared
    // as strings later.
    const std::string latitude = webeditor::FixedText(at->latitude), longitude = webeditor::FixedText(at->longitude);
    // Read before the new values overwrite them: the loop below needs the old place to tell which
    // editors were following the case.
    const std::string oldLatitude = Unicode::ToUtf8(doc->GetDocProperty(kLatitude));
    const std::string oldLongitude = Unicode::ToUtf8(doc->GetDocProperty(kLongitude));
    doc->SetDocProperty(kLatitude, Unicode::FromUtf8(latitude));
    doc->SetDocProperty(kLongitude, Unicode::FromUtf8(longitude));
    doc->SetDocProperty(kDescription, Unicode::FromUtf8(at->description));
    // The case's script hears of it, on the case's first scene.
    kWrkBk* workbook = doc->GetWorkbook();
    if (doc->EnsureScriptReady() && doc->GetScriptMgr() && workbook && workbook->GetSceneCount() > 0)
        doc->GetScriptMgr()->RaiseUpdateLoc(
            std::make_shared<kParentResources>(doc, workbook, workbook->GetSceneAt(0), nullptr,
                                               static_cast<CMsgTarget*>(&m_frame)));
    // The case's other editors take it as stored (six decimals), unless their diagram has a
    // place of its own.
    const std::string pageJson =
        webeditor::PageLocationJson(webeditor::FixedTextValue(latitude), webeditor::FixedTextValue(longitude),
                                    at->description);
    for (CSvgEditorHostView* view : g_editorViews) {
        if (view->GetCaseDocument() != doc || view->m_proxy->state != Rasterizer::CSvgEditorProxy::kReady)
            continue;
        // An editor follows when it has no place of its own or still has the case's old one. With
        // the old latitude 40.000000, a diagram at 40.000000 and the same longitude moves along,
        // while one at 41.000000 keeps its place.
        if (!view->m_mapLatitude.empty() && (view->m_mapLatitude != oldLatitude || view->m_mapLongitude != oldLongitude))
            continue;
        view->m_mapDescription = at->description;
        view->m_proxy->setLocation(pageJson);
    }
    doc->SetModifiedFlag(true);
}

void CSvgEditorHostView::onMapLocationSet(const std::string& json)
{
    // Empty text clears the place, and text that cannot be read leaves it as it was. The
    // coordinates are kept in the same fixed text form as the case's, which onDossekLocationSet
    // relies on when it compares them.
    if (json.empty()) {
        m_mapLatitude.clear(), m_mapLongitude.clear(), m_mapDescription.clear();
    } else if (const std::optional<webeditor::PageLocation> at = webeditor::ParsePageLocation(json)) {
        m_mapLatitude = webeditor::FixedText(at->latitude);
        m_mapLongitude = webeditor::FixedText(at->longitude);
        m_mapDescription = at->description;
    }
    SetRibbonLabel(kMapLocationLabel, Unicode::FromUtf8(m_mapDescription));
}

void CSvgEditorHostView::onTemplateActionDelete(const std::string& id)
{
    if (AppMessage(LoadResString(5900), kYesNoQuestionBox) != kIdYes)
        return;
    // The editors list their templates again only after a deletion that succeeded; a declined
    // question or a missing manager changes nothing.
    if (std::shared_ptr<CTemplateDatabaseManager> templates = HookTemplates(); templates && templates->DeleteTemplate(id))
        RefreshTemplateLists();
}

void CSvgEditorHostView::onTemplateActionEditProperties(const std::string& id)
{
    if (std::shared_ptr<CTemplateDatabaseManager> templates = HookTemplates();
        templates && templates->ShowEditTemplateProperties(id))
        RefreshTemplateLists();
}

void CSvgEditorHostView::onTemplateActionEditDiagram(const std::string& id) { EditTemplate(id); }

void CSvgEditorHostView::EditTemplate(const std::string& id)
{
    std::shared_ptr<CTemplateDatabaseManager> templates = HookTemplates();
    if (!templates)
        return;
    std::string error;
    const std::wstring path = templates->GetTemplateSourcePath(id, error);
    std::wstring message;
    if (error.empty() && templates->IsTemplateFileEditable(path, message)) {
        std::error_code ec;
        // True when the file was made here from the database's text. It decides below how the file
        // is opened: as one written for this session, or as an ordinary document.
        bool written = false;
        // A template can be in the database while its file is missing. The file is then written
        // from the stored SVG, because editing works on a file.
        if (!std::filesystem::exists(FileUtil::FsPathOf(path), ec)) {
            XmlCursor xml;
            xml.SetDocUtf8(Unicode::ToUtf8(templates->GetTemplateSvg(id)));
            if (!xml.Save(path)) {
                if (const std::wstring failure = FileErrorMessage(xml); !failure.empty()) {
                    AppMessage(failure, kErrorBox);
                    return;
                }
            } else {
                written = true;
            }
        }
        // The page's template dialog that asked for the edit ends with the page.
        onModalDialogEnd();
        if (IFrameAppServices* services = FrameAppServices()) {
            if (written)
                services->OpenTemplateWrittenForSession(path);
            else
                services->OpenDocumentFile(path, true);
        }
        return;
    }
    TaskDialogSpec spec;
    spec.mainInstruction = LoadResString(40969);
    spec.content = error.empty() ? message : Unicode::FromUtf8(error);
    // The path is added only when the message speaks about that file; when finding the path
    // failed, there is none to show.
    spec.expandedInformation = error.empty() ? path : std::wstring();
    spec.type = kErrorBox;
    if (g_hooks.enhancedMessage)
        g_hooks.enhancedMessage(spec.content, spec.mainInstruction, spec.expandedInformation, L"", spec.type);
    else
        PresentMessageBox(spec);
}

void CSvgEditorHostView::onMapServicesUpdate(const std::string& json)
{
    // Empty text empties the list of services. The flag is only raised here, and it stays up until
    // the source box has been filled with the new list.
    m_mapServices = json.empty() ? std::map<int, webeditor::MapService>() : webeditor::ParseMapServices(json);
    m_mapServicesReceived = m_mapServicesReceived || !json.empty();
}

bool CSvgEditorHostView::OnMapCommand(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    constexpr UINT kMapSourceBox = 40918, kConfigureMap = 40919, kMapOpacity = 40960, kRefreshMap = 35001,
                   kShowMap = 835;
    // Null for everything but an update call, so the branches below test ui to tell the update
    // from a command.
    auto* ui = code == CN_UPDATE_COMMAND_UI ? static_cast<CCmdUI*>(extra) : nullptr;
    // The service now in use, looked up once for the configure command; it is the end iterator
    // when the page's list does not contain it.
    const auto service = m_mapServices.find(m_mapServiceValue);
    switch (id) {
    case kMapSourceBox: {
        // The services the page offers; a map needs the diagram's own place.
        if (ui) {
            ui->Enable(!m_mapDescription.empty());
            auto* ribbon = dynamic_cast<CRibbonCmdUIBase*>(ui);
            // Filled again when a new list has come, or when the service's label differs from the
            // one the box was last filled for, as after a change made in the page.
            if (ribbon && (m_mapServicesReceived || m_mapBoxLabel != m_mapServiceLabel)) {
                const auto items = webeditor::MapSourceBoxItems(m_mapServices);
                const int selected = webeditor::MapSourceBoxSelection(items, m_mapServiceLabel);
                if (ribbon->FillComboBox(items, selected)) {
                    m_mapServicesReceived = false;
                    m_mapBoxLabel = m_mapServiceLabel;
                    // The value follows the selection, so that the configure command refers to the
                    // service the box shows. Without a selection it stays as it was.
                    if (selected >= 0)
                        m_mapServiceValue = items[size_t(selected)].second;
                }
            }
            return true;
        }
        if (code != CRibbonCtrl::kComboSelChange || info)
            return code == CRibbonCtrl::kComboSelChange;
        const auto* pick = static_cast<const RibbonComboPick*>(extra);
        // The item's data is the key of a service. A pick without a selection, or a key no longer
        // in the list, is taken without effect.
        auto chosen = pick && pick->selected ? m_mapServices.find(pick->data) : m_mapServices.end();
        if (chosen == m_mapServices.end())
            return true;
        // The service must be set before the map is asked for, as getMap names none. Both labels
        // are set to the same text, so the box does not fill itself again because of its own pick.
        m_proxy->executeCommand("setMapService", std::to_string(chosen->first));
        m_proxy->executeCommand("getMap", "");
        m_mapServiceLabel = m_mapBoxLabel = chosen->second.label;
        m_mapServiceValue = chosen->first;
        m_mapUnavailableText.clear();
        return true;
    }
    case kConfigureMap:
        if (ui)
            ui->Enable(service != m_mapServices.end() && service->second.hasConfigDialog);
        else if (code == CN_COMMAND && !info && service != m_mapServices.end())
            m_proxy->executeCommand("configureMapService", "");
        return code == CN_COMMAND || ui;
    case kMapOpacity: {
        if (ui) {
            ui->Enable(!m_mapServiceLabel.empty());
            if (auto* ribbon = dynamic_cast<CRibbonCmdUIBase*>(ui))
                ribbon->SetPos(webeditor::OpacityPosition(m_mapOpacity));
            return true;
        }
        if (code != NotifyCode(CRibbonCtrl::kSliderNotify))
            return false;
        auto* header = static_cast<NMRIBBONSLIDER*>(static_cast<NMHDR*>(extra));
        if (info || !header || m_mapServiceLabel.empty())
            return false;
        // No value means there is nothing to send, so a notification of that kind causes no
        // command. Otherwise the new opacity is remembered, and the next movement is compared with
        // it.
        if (std::optional<std::string> value = webeditor::OpacityCommandValue(header->pos, m_mapOpacity)) {
            m_proxy->executeCommand("setMapOpacity", *value);
            m_mapOpacity = header->pos * webeditor::kOpacityStep;
        }
        return true;
    }
    case kRefreshMap:
        if (code == CN_COMMAND && !info)
            m_proxy->executeCommand("refreshMap", "");
        return code == CN_COMMAND;
    case kShowMap: {
        if (ui) {
            // The page's state of the command applies last.
            ui->SetCheck(m_showMap);
            const Rasterizer::EditorCommandState* state = m_proxy->getCommandState("setViewSuppressMap");
            ui->Enable(state && state->enabled);
            ui->SetCheck(state && (state->active || state->checked) ? 1 : 0);
            return true;
        }
        if (code != CN_COMMAND)
            return false;
        if (!info) {
            // Turns the switch: 0 becomes 1, anything else becomes 0. The page is told whether to
            // suppress the map, which is the opposite sense: with view 2 active and the map shown,
            // the arguments are "2,true".
            const int old = m_showMap;
            m_showMap = old == 0 ? 1 : 0;
            m_proxy->callFunction("viewSupressMap",
                                  std::to_string(m_proxy->activeViewKey) + (old != 0 ? ",true" : ",false"));
        }
        return true;
    }
    default: return false;
    }
}

void CSvgEditorHostView::onMapServiceChange(const std::string&, int service)
{
    // The value is kept even when the service is not in the list; the label changes only for a
    // known service or for -1, which stands for none.
    m_mapServiceValue = service;
    if (service == -1) {
        m_mapServiceLabel.clear();
        return;
    }
    if (auto it = m_mapServices.find(service); it != m_mapServices.end()) {
        m_mapServiceLabel = it->second.label;
        // The message about an unavailable service is dropped once the service it names is in use;
        // a message naming another one stays.
        if (m_mapUnavailableText.find(Unicode::FromUtf8(m_mapServiceLabel)) != std::wstring::npos)
            m_mapUnavailableText.clear();
    }
}

void CSvgEditorHostView::onMapUpdateEnd(const std::string& text)
{
    m_mapUpdateText = Unicode::FromUtf8(text);
    NotifyMapMessages();
}

void CSvgEditorHostView::onMapServiceUnavailable(const std::string& name)
{
    // The service's name is put into the message text. The label is cleared, so the opacity
    // control is disabled and the source box is filled again.
    m_mapUnavailableText = GlobalUtil::FormatPlaceholders(LoadResString(40968), {Unicode::FromUtf8(name)});
    m_mapServiceLabel.clear();
    NotifyMapMessages();
}

void CSvgEditorHostView::NotifyMapMessages()
{
    // Only an editor the user can see, in a frame showing its web client, has messages for the
    // bar. The frame is told by a posted message and reads the texts later.
    if (IsShownOnScreen() && m_frame.GetClientKind() == CFrameCommon::kClientWeb)
        PostMsg(m_frame.GetSafeHandle(), FrameMsg::MapMessages, 0, 0);
}

void CSvgEditorHostView::SetRibbonLabel(int id, const std::wstring& text)
{
    if (kRibbonBar* ribbon = m_frame.GetRibbonBar())
        ribbon->SetLabelText(id, text);
}

void CSvgEditorHostView::onException(const std::string& stack, int errNbr, const std::string& summary,
                                     const std::string& details, bool logOnly)
{
    // With logOnly set the user sees nothing. The log line at the end is written in both cases and
    // holds the stack, which the box does not show.
    if (!logOnly) {
        const std::wstring title = LoadResString(40975) + L" " + std::to_wstring(errNbr);
        const std::wstring content = Unicode::FromUtf8(summary), expanded = Unicode::FromUtf8(details);
        const std::wstring instruction = LoadResString(5706);
        if (g_hooks.enhancedMessage) {
            g_hooks.enhancedMessage(content, instruction, expanded, title, kErrorBox);
        } else {
            TaskDialogSpec box;
            box.content = content;
            box.mainInstruction = instruction;
            box.expandedInformation = expanded;
            box.windowTitle = L"Vistrel - " + title;
            box.type = kErrorBox;
            PresentMessageBox(box);
        }
    }
    LOG_SCOPE(Log::ERR, kEditorViewScope, "Error: " + stack + "\nUI Message: " + summary + "\nDetail: " + details);
}

void CSvgEditorHostView::SendDocumentState(bool modified, const std::wstring& title, const std::wstring& message)
{
    // The && lets the script do nothing in a page where the function is missing. Title and message
    // are quoted as JSON, so quotation marks in them stay text: A "B" is passed as "A \"B\"".
    const std::string script = std::string("window.__vistrelDocumentState&&window.__vistrelDocumentState(") +
                               (modified ? "true" : "false") + "," + Chromium::JsonQuote(Unicode::ToUtf8(title)) + "," +
                               Chromium::JsonQuote(Unicode::ToUtf8(message)) + ");";
    for (CSvgEditorHostView* view : g_editorViews)
        if (view->m_proxy->state == Rasterizer::CSvgEditorProxy::kReady && view->m_browser)
            view->m_browser->ExecuteScript(script);
}

void CSvgEditorHostView::Answer(int queryId, const std::string& text)
{
    // The id is the one cefQuery gave the page. The page deletes its pending entry when it takes
    // the answer, so a second answer for the same id has no effect.
    RunPageScript(m_web, "window.__vistrelAnswer&&window.__vistrelAnswer(" + std::to_string(queryId) + "," +
                             Chromium::JsonQuote(text) + ");");
}

void CSvgEditorHostView::OnDragDataReceived(void* widget, void* context, int x, int y, void* data, unsigned info,
                                            unsigned time, void* view)
{
    (void)widget, (void)context, (void)x, (void)y, (void)info, (void)time;
    std::vector<std::string> paths;
    // Null when the drag carries no addresses. The router still gets the empty list then, so the
    // paths of an earlier drag do not stay behind. The array and each converted name belong to
    // this function and are freed.
    if (gchar** uris = gtk_selection_data_get_uris(static_cast<GtkSelectionData*>(data))) {
        for (gchar** uri = uris; *uri; ++uri)
            if (gchar* file = g_filename_from_uri(*uri, nullptr, nullptr)) {
                paths.emplace_back(file);
                g_free(file);
            }
        g_strfreev(uris);
    }
    static_cast<CSvgEditorHostView*>(view)->m_router->SetDraggedPaths(std::move(paths));
}

int CSvgEditorHostView::OnButtonPress(void* widget, void* event, void* view)
{
    (void)widget;
    if (static_cast<CSvgEditorHostView*>(view)->HoldPointerEvent(event))
        return TRUE;
    // A left or right press closes the ribbon's popups; other buttons leave them.
    const auto* press = static_cast<const GdkEventButton*>(event);
    // The type is tested because GDK reports a double click as a further press event of its own
    // kind, which does not close the popups again.
    if (press->type == GDK_BUTTON_PRESS && (press->button == 1 || press->button == 3))
        if (kRibbonBar* ribbon = static_cast<CSvgEditorHostView*>(view)->m_frame.GetRibbonBar())
            PostMsg(ribbon->GetSafeHandle(), kRibbonBar::kClosePopups);
    return FALSE;
}

int CSvgEditorHostView::OnButtonRelease(void* widget, void* event, void* view)
{
    (void)widget;
    auto* self = static_cast<CSvgEditorHostView*>(view);
    if (self->HoldPointerEvent(event))
        return TRUE;
    // Counts releases on their way to the page; onPointerReleased counts them down. A release that
    // is held back is counted later, when PlayHeldInput sends it through this handler again.
    self->m_releasesUnseen++;
    return FALSE;
}

int CSvgEditorHostView::OnMotion(void* widget, void* event, void* view)
{
    (void)widget;
    return static_cast<CSvgEditorHostView*>(view)->HoldPointerEvent(event) ? TRUE : FALSE;
}

bool CSvgEditorHostView::HoldPointerEvent(const void* event)
{
    // A pointer event waits while a key is unreported, or behind input already held, so that it
    // cannot overtake either. During a replay it must pass, or it would be put back into the queue
    // it has just left.
    if (m_replaying || (m_keysUnseen == 0 && m_heldInput.empty()))
        return false;
    HoldEvent(event);
    return true;
}

void CSvgEditorHostView::HoldEvent(const void* event)
{
    // GTK owns the event and frees it after the handler, so a copy is kept; PlayHeldInput or the
    // destructor frees it. A timer already running is not restarted, so the limit counts from the
    // first input held.
    m_heldInput.push_back({gdk_event_copy(static_cast<const GdkEvent*>(event)), 0});
    if (!m_heldTimer.IsRunning())
        m_heldTimer.StartOnce(kHeldCommandsMs);
}

int CSvgEditorHostView::OnKeyPress(void* widget, void* event, void* view)
{
    (void)widget;
    const auto* key = static_cast<const GdkEventKey*>(event);
    // A wxWidgets key event is put together because the frame looks up its commands by one; this
    // handler runs before the toolkit has made its own.
    wxKeyEvent e(wxEVT_CHAR_HOOK);
    e.m_rawCode = key->keyval;
    e.m_rawFlags = key->hardware_keycode;
    e.SetControlDown((key->state & GDK_CONTROL_MASK) != 0);
    e.SetShiftDown((key->state & GDK_SHIFT_MASK) != 0);
    e.SetAltDown((key->state & GDK_MOD1_MASK) != 0);
    auto* self = static_cast<CSvgEditorHostView*>(view);
    // A key the page leaves (a Shift, Return) comes back here once more, later. A key seen
    // before is that again when it is older than the last key or types no character; a
    // letter typed twice within a millisecond is two keys.
    const std::pair<uint32_t, uint32_t> id{key->time, key->hardware_keycode};
    auto& given = self->m_keysGiven;
    const bool seen = std::find(given.begin(), given.end(), id) != given.end();
    // Letter "a" twice at time 500, with 500 as the last key time, is not older and has character
    // 0x61, so it counts as two keys. A Shift seen twice at 500 has no character and counts as the
    // same key coming back.
    const bool again = seen && (key->time < self->m_lastKeyTime || gdk_keyval_to_unicode(key->keyval) < 0x20);
    // While the page has not taken the clicks and keys before it, a key waits: whether it
    // is text for a field the page is focusing or the frame's command is known after them.
    if (!again && self->PageBehindInput()) {
        self->HoldEvent(event);
        return TRUE;
    }
    // Runs before the key is counted, because a key the frame takes does not reach the page and no
    // report for it would come.
    if (self->TakeKeyAheadOfPage(e))
        return TRUE;
    if (again)
        return FALSE;
    // Only keys that go to the page are remembered, the last 64 of them, so the list stays short
    // while a key that comes back can still be recognised.
    given.push_back(id);
    if (given.size() > 64)
        given.pop_front();
    self->m_lastKeyTime = std::max(self->m_lastKeyTime, uint32_t(key->time));
    // Counted down by onKeyHandled when the page reports the key. Until then later keys, clicks
    // and commands are held.
    self->m_keysUnseen++;
    return FALSE;
}

int CSvgEditorHostView::OnKeyRelease(void* widget, void* event, void* view)
{
    (void)widget;
    auto* self = static_cast<CSvgEditorHostView*>(view);
    // A release needs holding only behind other held input, perhaps its own press; overtaking it
    // would show the page a release before the press.
    if (self->m_replaying || self->m_heldInput.empty())
        return FALSE;
    self->HoldEvent(event);
    return TRUE;
}

bool CSvgEditorHostView::TakeKeyAheadOfPage(const wxKeyEvent& event)
{
    // The page would use copy, paste and the like itself (its own editing commands), so
    // the frame's keys are taken before it sees them, unless a page text field has the
    // focus. Other keys reach the frame only when the page leaves them (OnWebKey).
    if (m_textFieldFocused)
        return false;
    const std::optional<uint16_t> cmd = m_frame.CommandOfKey(event);
    if (!cmd)
        return false;
    // A drag the page has not finished yet keeps the key's command until it has (a key
    // typed after the release acts on what the drag made).
    if (PageBehindInput()) {
        HoldCommand(*cmd);
        return true;
    }
    // Routed now, in order with the input queued behind the key: a click that shows
    // another diagram must not take the key's command with it. Nothing of this view is
    // used after the command (it may close the case).
    m_frame.RouteFrameCommand(*cmd);
    return true;
}

void CSvgEditorHostView::HoldCommand(uint16_t id)
{
    // The null event marks the entry as a command; PlayHeldInput tells the two kinds apart by it.
    m_heldInput.push_back({nullptr, id});
    if (!m_heldTimer.IsRunning())
        m_heldTimer.StartOnce(kHeldCommandsMs);
}

void CSvgEditorHostView::onPointerReleased()
{
    // The test keeps the count from going below zero, as a late report can come after
    // RouteHeldCommands has set it to 0.
    if (m_releasesUnseen > 0)
        m_releasesUnseen--;
    PlayHeldInput();
}

void CSvgEditorHostView::onKeyHandled()
{
    if (m_keysUnseen > 0)
        m_keysUnseen--;
    PlayHeldInput();
}

void CSvgEditorHostView::RouteHeldCommands()
{
    // With both counts at 0 the first held entry no longer waits. Playing an entry can raise them
    // again, and the rest then waits for the page as usual.
    m_releasesUnseen = 0;
    m_keysUnseen = 0;
    PlayHeldInput();
}

// Plays held entries in order until one has to wait. With one key unreported and a press, a
// release and command 57634 held, nothing moves at first. Once the key is reported, press and
// release are played; the release raises m_releasesUnseen to 1, so the command waits until
// onPointerReleased brings it back to 0.
void CSvgEditorHostView::PlayHeldInput()
{
    // The frame outlives a command that closes this view until the loop runs again.
    CFrameCommon& frame = m_frame;
    const std::weak_ptr<bool> alive = m_alive;
    while (!m_replaying && !m_heldInput.empty()) {
        // Copied and removed from the queue before it is played, because playing runs handlers
        // that may add entries and move the vector's storage.
        const HeldInput held = m_heldInput.front();
        auto* e = static_cast<GdkEvent*>(held.event);
        // A command or a key waits until the page has taken the keys and releases before
        // it, a pointer event until it has taken the keys.
        const bool waits = !e || e->type == GDK_KEY_PRESS ? m_releasesUnseen > 0 || m_keysUnseen > 0
                           : e->type == GDK_KEY_RELEASE   ? false
                                                          : m_keysUnseen > 0;
        if (waits)
            break;
        m_heldInput.erase(m_heldInput.begin());
        if (!e) {
            // Lets the command pass the holding test in OnCmdMsg and stops a nested call of this
            // method from playing later entries out of turn.
            m_replaying = true;
            frame.RouteFrameCommand(held.command);
            // The command may have closed the case and this view with it. After that no member may
            // be touched, not even to clear the flag.
            if (alive.expired())
                return;
            m_replaying = false;
            continue;
        }
        GtkWidget* native = m_web ? static_cast<GtkWidget*>(m_web->GetNativeBackend()) : nullptr;
        if (native) {
            m_replaying = true;
            // Delivers the event at once through the widget's handlers, which see the replay flag
            // and do not hold pointer events and key releases again.
            gtk_widget_event(native, e);
        }
        // Freed before the test of the token, so the copy does not leak when the event closed the
        // view, and freed too when there is no widget to send it to.
        gdk_event_free(e);
        if (alive.expired())
            return;
        m_replaying = false;
    }
    // With nothing left the timer has no purpose. If entries still wait, for instance after the
    // timer has fired, it is started anew so that they too have a limit.
    if (m_heldInput.empty())
        m_heldTimer.Stop();
    else if (!m_heldTimer.IsRunning())
        m_heldTimer.StartOnce(kHeldCommandsMs);
}

void CSvgEditorHostView::OnChannelMessage(void* manager, void* result, void* view)
{
    (void)manager;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSCValue* value = webkit_javascript_result_get_js_value(static_cast<WebKitJavascriptResult*>(result));
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!value || !jsc_value_is_string(value))
        return;
    gchar* text = jsc_value_to_string(value);
    // The bridge sends its messages as JSON text, so other kinds of value have been dropped above.
    // The text is copied into a string because jsc_value_to_string hands over memory that must be
    // freed here.
    const std::string message = text ? text : "";
    g_free(text);
    static_cast<CSvgEditorHostView*>(view)->OnPageMessageText(message);
}

// Sorts the bridge's messages into three kinds by their member: a change of focus, an uncaught
// script error, or a query with an id and a request. Text that is no JSON object is ignored.
void CSvgEditorHostView::OnPageMessageText(const std::string& text)
{
    // Only our page speaks to the host.
    if (!m_web || !IsEditorPageUrl(m_web->GetCurrentURL())) {
        LOG_SCOPE(Log::WRN, kEditorViewScope, L"Message from another page ignored");
        return;
    }
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject())
        return;
    if (auto focus = doc.FindMember("focusedNodeChanged"); focus != doc.MemberEnd()) {
        // Tag names of HTML elements come in upper case. Leaving an element sends an empty name,
        // which sets the flag to false until a field reports its focus; while it is true, the
        // frame's keys are left to the page.
        m_textFieldFocused = focus->value.IsString() &&
                             (std::string(focus->value.GetString()) == "INPUT" || std::string(focus->value.GetString()) == "TEXTAREA");
        return;
    }
    if (auto thrown = doc.FindMember("uncaughtException"); thrown != doc.MemberEnd()) {
        if (thrown->value.IsString())
            LOG_SCOPE(Log::EXC, kEditorViewScope,
                      "UncaughtException: " + std::string(thrown->value.GetString(), thrown->value.GetStringLength()));
        return;
    }
    auto id = doc.FindMember("id");
    auto request = doc.FindMember("request");
    if (id != doc.MemberEnd() && id->value.IsInt() && request != doc.MemberEnd() && request->value.IsString()) {
        const int queryId = id->value.GetInt();
        // Shapes copied here can be pasted in every editor: they hear of it once the
        // query has been answered.
        if (std::string(request->value.GetString()).find("\"clipboard-set-content\"") != std::string::npos)
            CallAfter([] {
                for (CSvgEditorHostView* view : g_editorViews)
                    view->m_proxy->clipboardContentChanged();
            });
        // The router may answer after this method has returned, when the view can already be
        // closed. The answer is dropped then.
        std::weak_ptr<bool> alive = m_alive;
        m_router->OnQuery(std::string(request->value.GetString(), request->value.GetStringLength()), GetId(),
                          [this, alive, queryId](const std::string& answer) {
                              if (!alive.expired())
                                  Answer(queryId, answer);
                          });
    }
}

int CSvgEditorHostView::OnLoadFailed(void* webView, int loadEvent, const char* failingUri, const void* error,
                                     void* view)
{
    (void)loadEvent;
    // TRUE tells WebKit the failure has been dealt with and keeps its own error page away; FALSE
    // leaves matters as they are.
    const auto* failure = static_cast<const GError*>(error);
    // A load the browser stopped itself (another navigation, a refused one) shows nothing.
    if (!failure || g_error_matches(failure, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(failure, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return FALSE;
    auto* self = static_cast<CSvgEditorHostView*>(view);
    const std::string uri = failingUri ? failingUri : "";
    if (uri == self->m_errorPageUrl)
        return FALSE;  // the error page itself: no page for it again
    const std::string program = webeditor::ProgramUrlOfPageScheme(uri);
    // The failed address is shown in the program's own form where it can be translated. The result
    // is stored before the load starts, because OnNavigating lets exactly this address through.
    self->m_errorPageUrl = webeditor::LoadErrorPageUrl(program.empty() ? uri : program,
                                                       failure->message ? failure->message : "", failure->code);
    webkit_web_view_load_uri(static_cast<WebKitWebView*>(webView), self->m_errorPageUrl.c_str());
    return TRUE;
}

int CSvgEditorHostView::OnContextMenu(void* webView, void* menu, void* event, void* hitTest, void* view)
{
    (void)webView, (void)menu, (void)event, (void)view;
    // Outside editable elements no menu shows; the page draws its own.
    return hitTest && webkit_hit_test_result_context_is_editable(static_cast<WebKitHitTestResult*>(hitTest)) ? FALSE
                                                                                                                : TRUE;
}

void CSvgEditorHostView::OnNavigating(wxWebViewEvent& event)
{
    // Decides on each load in the view: about:blank passes until the editor page has been let
    // through once, and after that only the stored error page is accepted. Anything else is
    // vetoed, so a link or a dropped file cannot replace the editor.
    const wxString url = event.GetURL();
    // The page shown for one that failed to load.
    if (!m_errorPageUrl.empty() && url.ToStdString(wxConvUTF8) == m_errorPageUrl)
        return;
    // The editor page loads once; nothing else is shown in the editor's view.
    if ((!m_pageShown && IsEditorPageUrl(url)) || (!m_pageShown && url == "about:blank")) {
        if (IsEditorPageUrl(url))
            m_pageShown = true;
        return;
    }
    LOG_SCOPE(Log::WRN, kEditorViewScope, L"Navigation refused: " + url.ToStdWstring());
    event.Veto();
}

void CSvgEditorHostView::OnNewWindow(wxWebViewEvent& event)
{
    // Writing the log line is all that happens: wxWebView opens no window by itself for this
    // event.
    LOG_SCOPE(Log::WRN, kEditorViewScope, L"New window refused: " + event.GetURL().ToStdWstring());
}

void CSvgEditorHostView::OnLoadError(wxWebViewEvent& event)
{
    LOG_SCOPE(Log::ERR, kEditorViewScope,
              L"Editor page failed to load: " + event.GetURL().ToStdWstring() + L" " + event.GetString().ToStdWstring());
}

void CSvgEditorHostView::OnWebKey(wxKeyEvent& event)
{
    // An accelerator typed into a page text field stays in the page (copy and paste in the
    // field); Alt keys and every key of the canvas go to the frame as always.
    if (m_textFieldFocused && !event.AltDown() && m_frame.CommandOfKey(event)) {
        // The event is not skipped, so the frame's accelerators do not see it, yet the toolkit is
        // told to produce the normal key events, through which the field gets the key.
        event.DoAllowNextEvent();
        return;
    }
    event.Skip();
}

void CSvgEditorHostView::OnSize(wxSizeEvent& event)
{
    event.Skip();
    // A child window is never minimised or maximised: every size is the restored kind.
    if (m_proxy)
        m_proxy->resizeBrowser(0);
}

} // namespace ui
