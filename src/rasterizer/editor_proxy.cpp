/*
 * Drives a web diagram editor page by running script calls on its window.korrin.cef object and
 * handling the events the page sends back. Calls are dropped or refused until startup has asked
 * the handler for a browser and an onBrowserCreated event has supplied it. Incoming events enter
 * through onPageMessage, which sends them to dispatchEvent or, while a synchronous call is
 * waiting, to that wait. A non-null pendingReply_ marks the wait, so a second one is refused and
 * unrelated events are held until it ends. Events also keep the command table, the modified flag
 * and the active and primary view keys up to date.
 */
#include "src/rasterizer/editor_proxy.h"

#include "platform/chromium/headless_chromium.h"
#include "platform/win32/unicode.h"
#include "src/core/log.h"
#include "src/rasterizer/editor_bridge.h"

#include <pwd.h>
#include <unistd.h>

#include <rapidjson/document.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace Rasterizer {

namespace {

// These strings are sent to the page as they stand and compared exactly with the names in its
// command events, so a changed spelling breaks both directions. Their order is the order of the
// command-state table.
const char* const kCommandNames[] = {
    "align_Bottom", "align_Center", "align_Left", "align_Middle", "align_Right", "align_Top", "bringToFront",
    "copy", "cut", "draw_arc", "draw_callout", "draw_circle", "draw_closedPolyArc", "draw_counterTop",
    "draw_crosswalk", "draw_dimensionLine", "draw_measuringTape", "draw_ellipse", "draw_line",
    "draw_parkingStalls", "draw_polyArc", "draw_rect", "draw_selectRectangle", "draw_square", "draw_stairs",
    "draw_streetStraight", "draw_streetRoundabout", "draw_streetCurved", "draw_streetClosed", "draw_freeStripe",
    "draw_stripeEraser", "draw_structure", "draw_structureMeasured", "draw_textBox", "eraseAndStartOver",
    "changeOrientation", "flipHorizontal", "flipVertical", "enableGrid", "group", "imageImport", "paste", "redo",
    "rotateCounterClockwise", "rotateClockwise", "save", "saveas", "selectAll", "sendToBack", "editProperties",
    "delete", "textLarger", "textSmaller", "addView", "draw_view", "renameView", "resizeView", "deleteActiveView",
    "copyDrawing", "undo", "ungroup", "zoomToFit", "zoomIn", "draw_zoomToSelectRectangle", "zoomOut",
    "gisConfiguration", "setViewSuppressMap"};

// Looks up the account of the real user id; empty when there is no entry or its name is blank.
std::string UserName()
{
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name && *pw->pw_name)
        return pw->pw_name;
    return {};
}

std::string ComputerName()
{
    // The buffer is zeroed and gethostname gets one byte less than its size, so the text stays
    // terminated even when a long name is cut off.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

// The member's JSON value when it is not a string; null document otherwise.
bool ParseMember(const JsonMember& m, rapidjson::Document& d)
{
    // A string is refused here, so a value sent as the text "5" does not pass IsInt as the number
    // 5.
    if (!m.present || m.isString)
        return false;
    d.Parse(m.text.data(), m.text.size());
    return !d.HasParseError();
}

// Leaves out unchanged on failure. rapidjson keeps 5.0 as a double and 3000000000 is beyond int,
// so both are refused.
bool IsInt(const JsonMember& m, int& out)
{
    rapidjson::Document d;
    if (!ParseMember(m, d) || !d.IsInt())
        return false;
    out = d.GetInt();
    return true;
}

// Accepts just the JSON literals true and false; 1 and the string "true" fail and leave out
// unchanged.
bool IsBool(const JsonMember& m, bool& out)
{
    rapidjson::Document d;
    if (!ParseMember(m, d) || !d.IsBool())
        return false;
    out = d.GetBool();
    return true;
}

bool IsLiteralTrue(const JsonMember& m)
{
    bool b = false;
    return IsBool(m, b) && b;
}

// The value must be a JSON object, as FindMember requires. A missing or non-string member gives an
// empty text, and the explicit length keeps embedded zero characters.
std::string TextMember(const rapidjson::Value& object, const char* name)
{
    auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsString())
        return {};
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

// A JSON number taken as a 32-bit integer (out-of-range values give def).
template <class V>
int Int32Of(const V& v, int def)
{
    if (!v.IsNumber())
        return def;
    if (v.IsInt())
        return v.GetInt();
    // The conversion drops the fraction, so the open bounds lie one past each end of the int
    // range: 2147483647.9 gives 2147483647, while 2147483648.0 gives def. Without the check,
    // converting an out-of-range double would be undefined behavior.
    const double d = v.GetDouble();
    return d > -2147483649.0 && d < 2147483648.0 ? int(d) : def;
}

} // namespace

const std::vector<std::string>& EditorCommandNames()
{
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const std::vector<std::string> names(std::begin(kCommandNames), std::end(kCommandNames));
    return names;
}

// The handler is kept as a plain pointer and not deleted here, so it must outlive the proxy.
// Commands other than renameView start disabled and wait for an onCommandEnable event.
CSvgEditorProxy::CSvgEditorProxy(CSvgEditorHandler* handler) : handler_(handler)
{
    for (const auto& name : EditorCommandNames()) {
        EditorCommandState c;
        c.name = name;
        c.enabled = name == "renameView";
        commands_.push_back(c);
    }
}

CSvgEditorProxy::~CSvgEditorProxy() { closeBrowser(); }

void CSvgEditorProxy::startup(std::string createOptions)
{
    // closeBrowser leaves kClosing behind, so a closed proxy does not start again unless the host
    // view resets state.
    if (state != kNotStarted)
        return;
    std::vector<std::string> features;
    handler_->getFeatures(features);
    std::string options;
    // Throws before state changes, so startup can be called again with corrected options.
    if (!BuildEditorCreateOptions(createOptions, features, UserName(), ComputerName(), options))
        throw std::runtime_error("unable to parse editor create options");
    LOG_INF("Creating editor browser - url: http://localhost/cef_editor.html");
    const std::string url = EditorUrl(options);
    // A browser that fails to be made is not told apart: the editor stays requested, so
    // that the next editor is started.
    handler_->createBrowser(url);
    // Set after createBrowser returns, which relies on onBrowserCreated arriving later: delivered
    // inside that call, its kCreated would be overwritten here.
    state = kRequested;
}

void CSvgEditorProxy::closeBrowser()
{
    if (!browser_)
        return;
    state = kClosing;
    // browser_ is emptied before Close runs, so a nested closeBrowser finds nothing to close,
    // while the local pointer keeps the browser alive until Close returns.
    auto b = std::move(browser_);
    browser_.reset();
    b->Close();
}

void CSvgEditorProxy::resizeBrowser(int sizeType)
{
    if (sizeType == 0 && browser_)
        browser_->FitToHost();
}

// Does nothing without a browser and main frame. The arguments are pasted into the script
// unchanged, so callers must pass valid script text: executeCommand with "undo" in quotes runs
// window.korrin.cef.executeCommand("undo");
void CSvgEditorProxy::callFunction(const std::string& function, const std::string& arguments)
{
    if (!browser_ || !browser_->HasMainFrame())
        return;
    browser_->ExecuteScript("window.korrin.cef." + function + "(" + arguments + ");");
}

void CSvgEditorProxy::callJson(const std::string& function, const std::string& json)
{
    // Parsing and writing the text anew keeps anything that is not JSON out of the script. The
    // caller is not told of a failure; it is only logged.
    std::string args;
    if (!ReserializeJson(json, args)) {
        LOG_ERR("Editor call " + function + " dropped: its argument is not JSON");
        return;
    }
    callFunction(function, args);
}

void CSvgEditorProxy::executeCommand(const std::string& command, const std::string& payload)
{
    // The command is quoted here but the payload is not: setPrimaryView with payload 3 becomes
    // "setPrimaryView",3. A payload may hold several arguments separated by commas.
    std::string args = Chromium::JsonQuote(command);
    if (!payload.empty())
        args += "," + payload;
    callFunction("executeCommand", args);
}

// The pointer refers into commands_, so it must not be kept across a change of that vector's size.
// Unknown names give null.
EditorCommandState* CSvgEditorProxy::getCommandState(const std::string& name)
{
    for (auto& c : commands_)
        if (c.name == name)
            return &c;
    return nullptr;
}

// Ids are 0 until the host view binds them, so callers should pass bound ids; 0 would match the
// first unbound entry.
bool CSvgEditorProxy::executeCommandById(uint32_t id)
{
    for (auto& c : commands_) {
        if (c.id != id)
            continue;
        // Choosing a command that is already running cancels it. The active flag is left alone
        // here and changes when the page reports onCommandBegin or onCommandEnd.
        executeCommand(c.active ? "abortCurrentDraw" : c.name);
        return true;
    }
    return false;
}

bool CSvgEditorProxy::executeViewCommandById(uint32_t id)
{
    for (auto& c : commands_) {
        if (c.id != id)
            continue;
        // The page gets the active view's key as the second argument, or 0 when no view is active.
        // Unlike executeCommandById, a running command is not aborted.
        executeCommand(c.name, std::to_string(activeViewKey));
        return true;
    }
    return false;
}

int CSvgEditorProxy::callFunctionAndWait(const std::string& function, const std::string& arguments,
                                         const std::string& awaited, std::unique_ptr<PageRequest>& reply,
                                         std::string& error, const Progress& progress, int timeoutMs)
{
    if (!browser_ || !browser_->HasMainFrame())
        return kRasterizerError;
    if (pendingReply_) {  // one wait per proxy
        error = "Diagram editor error";
        return kRasterizerError;
    }
    // The wait is opened before the script runs, so onPageMessage already recognizes the reply
    // however soon it comes.
    pendingReply_ = std::make_unique<PageRequest>();
    awaitedEvent_ = awaited;
    browser_->ExecuteScript("window.korrin.cef." + function + "(" + arguments + ");");
    const int result = waitForEvent(progress, timeoutMs, reply, error);
    // The held events are taken out and the wait is closed before they are posted again; with
    // pendingReply_ still set, onPageMessage would hold them back once more.
    auto deferred = std::move(deferredEvents_);
    deferredEvents_.clear();
    pendingReply_.reset();
    awaitedEvent_.clear();
    for (auto& r : deferred)
        handler_->postPageRequest(std::move(r));
    return result;
}

int CSvgEditorProxy::waitForEvent(const Progress& progress, int timeoutMs, std::unique_ptr<PageRequest>& reply,
                                  std::string& error)
{
    error.clear();
    if (!pendingReply_)
        return kRasterizerError;
    int result = kRasterizerError;
    // Time is counted in sleep rounds, so time spent in progress or in event handling is not
    // included. A timeoutMs of 120 gives rounds at 0, 50 and 100 and stops at 150; 0 times out
    // without pumping any events.
    for (int elapsed = 0;; elapsed += 50) {
        if (elapsed >= timeoutMs) {
            result = kTimeout;
            break;
        }
        if (progress)
            progress();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Pumping is what lets onPageMessage run during the wait and replace pendingReply_, which
        // is then examined below.
        handler_->pumpPageEvents();
        if (pendingReply_->action == awaitedEvent_) {
            reply = std::move(pendingReply_);
            pendingReply_ = std::make_unique<PageRequest>();  // the wait stays pending until the caller ends it
            result = kOk;
            break;
        }
        if (pendingReply_->action == "onException") {
            // A string value supplies the error text for the caller. An object goes to the handler
            // in full instead, and the caller gets the general message set after the loop.
            const JsonMember& v = pendingReply_->value;
            rapidjson::Document d;
            if (v.isString)
                ExtractErrorMessage(v.text, error);
            else if (ParseMember(v, d) && d.IsObject())
                handleException(v.text);
            result = kRasterizerError;
            break;
        }
    }
    if (result != kOk && error.empty())
        error = result == kTimeout ? "Timeout occurred" : "Diagram editor error";
    return result;
}

// During a wait, the awaited event or an exception replaces pendingReply_, so if several arrive in
// one pumping round the last one counts. Other events queue in arrival order.
void CSvgEditorProxy::onPageMessage(std::unique_ptr<PageRequest> request)
{
    if (!request)
        return;
    if (pendingReply_) {
        if (request->action == awaitedEvent_ || request->action == "onException")
            pendingReply_ = std::move(request);
        else
            deferredEvents_.push_back(std::move(request));
        return;
    }
    dispatchEvent(*request);
}

void CSvgEditorProxy::handleException(const std::string& objectJson)
{
    rapidjson::Document d;
    d.Parse(objectJson.data(), objectJson.size());
    if (d.HasParseError() || !d.IsObject())
        return;
    // The const reference selects the read-only lookup. A missing errNbr counts as 0, 12.7 as 12,
    // and logOnly is set just by a literal true.
    const rapidjson::Value& o = d;
    int errNbr = 0;
    if (auto it = o.FindMember("errNbr"); it != o.MemberEnd())
        errNbr = Int32Of(it->value, 0);
    auto lo = o.FindMember("logOnly");
    const bool logOnly = lo != o.MemberEnd() && lo->value.IsTrue();
    handler_->onException(TextMember(d, "stack"), errNbr, TextMember(d, "summary"), TextMember(d, "details"), logOnly);
}

// Routes one event by its action name, and unknown actions are ignored. Where a member must have a
// certain JSON type, a mismatch usually drops the event without a report.
void CSvgEditorProxy::dispatchEvent(const PageRequest& r)
{
    const std::string& a = r.action;
    const std::string& arg = r.argument.AsText();
    const std::string& val = r.value.AsText();
    int n = 0;
    bool b = false;
    if (a == "onBrowserCreated") {
        if (IsInt(r.value, n)) {
            state = kCreated;
            browser_ = handler_->getBrowser(n);
        }
    } else if (a == "onEditorReady") {
        // Must come before clipboardContentChanged, which returns early in any other state.
        state = kReady;
        if (browser_)
            browser_->FitToHost();
        handler_->onEditorReady();
        clipboardContentChanged();
    } else if (a == "loadComplete") {
        handler_->onLoadComplete();
    } else if (a == "closeBrowser") {
        closeBrowser();
    } else if (a == "store") {
        // An empty store event is ignored, so the diagram still counts as modified.
        if (!val.empty()) {
            modified = false;
            handler_->onStore(val);
        }
    } else if (a == "onCommandEnable") {
        if (!arg.empty() && IsBool(r.value, b))
            if (auto* c = getCommandState(arg))
                c->enabled = b;
    } else if (a == "onPointerReleased") {
        handler_->onPointerReleased();
    } else if (a == "onKeyHandled") {
        handler_->onKeyHandled();
    } else if (a == "onCommandBegin" || a == "onCommandEnd") {
        if (auto* c = arg.empty() ? nullptr : getCommandState(arg))
            c->active = a == "onCommandBegin";
    } else if (a == "onDropOnCanvas") {
        if (!arg.empty())
            handler_->onDragDrop(arg);
    } else if (a == "onDiagramStateChange") {
        if (IsLiteralTrue(r.value)) {
            // The handler runs while modified still has its earlier value, so it can tell a first
            // change from later ones.
            handler_->onDiagramStateChange();
            modified = true;
        }
    } else if (a == "onException") {
        rapidjson::Document d;
        // Outside a wait just an object value is reported; string exceptions serve waitForEvent
        // alone.
        if (ParseMember(r.value, d) && d.IsObject())
            handleException(r.value.text);
    } else if (a == "onSelectTemplate") {
        handler_->onSelectTemplate();
    } else if (a == "onShowAttachment") {
        handler_->onShowAttachment(arg);
    } else if (a == "onTemplateActionDelete") {
        handler_->onTemplateActionDelete(val);
    } else if (a == "onTemplateActionEditProperties") {
        handler_->onTemplateActionEditProperties(val);
    } else if (a == "onTemplateActionEditDiagram") {
        handler_->onTemplateActionEditDiagram(val);
    } else if (a == "modal-dialog-begin") {
        handler_->onModalDialogBegin();
    } else if (a == "modal-dialog-end") {
        handler_->onModalDialogEnd();
    } else if (a == "onFavoritesChange") {
        handler_->SetSymbolFavorites(arg);
    } else if (a == "onMapServicesUpdate") {
        handler_->onMapServicesUpdate(arg);
    } else if (a == "onMapServiceChange") {
        // Without an integer argument the handler hears an empty value and service -1.
        if (IsInt(r.argument, n))
            handler_->onMapServiceChange(val, n);
        else
            handler_->onMapServiceChange({}, -1);
    } else if (a == "onDossekLocationSet") {
        handler_->onDossekLocationSet(arg);
    } else if (a == "onMapLocationSet") {
        handler_->onMapLocationSet(arg);
    } else if (a == "onMapOpacityChange") {
        rapidjson::Document d;
        // The number must be written with a point or exponent: 0.5 and 1.0 pass, 1 does not. The
        // text check also refuses integers too large for 64 bits, which rapidjson stores as
        // doubles.
        if (ParseMember(r.value, d) && d.IsDouble() && r.value.text.find_first_of(".eE") != std::string::npos)
            handler_->onMapOpacityChange(d.GetDouble());
    } else if (a == "onMapUpdateEnd") {
        handler_->onMapUpdateEnd(val);
    } else if (a == "onMapServiceUnavailable") {
        handler_->onMapServiceUnavailable(val);
    } else if (a.rfind("onView", 0) == 0) {
        // Taken for actions that begin with onView, since rfind at position 0 tests the prefix
        // alone. The argument is the key of the view concerned and the value is the array of
        // views.
        rapidjson::Document d;
        if (IsInt(r.argument, n) && ParseMember(r.value, d) && d.IsArray())
            handleViewEvent(a, n, r.value.text);
    } else if (a == "onCopyDrawing") {
        if (r.argument.isString)
            handler_->onCopyDrawing(arg);
    }
}

// Finds the view the event concerns, then updates the active and primary keys before calling the
// handler, so the handler sees the new state.
void CSvgEditorProxy::handleViewEvent(const std::string& action, int key, const std::string& viewsJson)
{
    JsonDocument doc;
    if (!JsonUtil::ParseJson(Unicode::FromUtf8(viewsJson), doc) || !doc.IsArray())
        return;
    const bool deleted = action == "onViewDeleted";
    std::shared_ptr<svgDiagramView> found;
    int activeFound = -1;
    for (auto& e : doc.GetArray()) {
        if (!e.IsObject())
            continue;
        const JsonValue& ce = e;
        // A view without a usable numeric key counts as -1.
        int k = -1;
        if (auto it = ce.FindMember(L"key"); it != ce.MemberEnd())
            k = Int32Of(it->value, -1);
        if (k == key) {
            found = svgDiagramView::FromJson(e);
            auto ia = ce.FindMember(L"isActive");
            if (ia != ce.MemberEnd() && ia->value.IsTrue() && !deleted)
                activeFound = k;
        }
        // Removed after it has been read above, so the text given to the handler carries no active
        // mark; activeViewKey holds that instead.
        e.RemoveMember(L"isActive");
    }
    const std::string views = Unicode::ToUtf8(JsonUtil::ToJsonString(doc));
    // With active view 3, an event for view 3 that deletes it or no longer marks it active clears
    // the key and rectangle. An event for view 4 leaves them, unless view 4 is now active and
    // replaces them below.
    if (key == activeViewKey && (deleted || activeFound == -1)) {
        activeViewKey = 0;
        activeViewRect.reset();
    }
    // A view that is missing from the array without being deleted keeps its primary status.
    if (key == primaryViewKey && (deleted || (found && !found->isPrimary)))
        primaryViewKey = 0;
    if (deleted) {
        // Deleting key -1 clears both keys and the rectangle, whichever views they named.
        if (key == -1) {
            activeViewKey = primaryViewKey = 0;
            activeViewRect.reset();
        }
        handler_->onViewDeleted(key, views);
        return;
    }
    if (!found)
        return;
    if (activeFound == found->key) {
        activeViewKey = key;
        // A new rectangle is made each time, so anyone holding the earlier pointer keeps the old
        // values.
        activeViewRect = std::make_shared<rClip>(found->viewRect);
    }
    if (found->isPrimary)
        primaryViewKey = key;
    // Other onView actions have still updated the keys above, but the handler is not called for
    // them.
    if (action == "onViewAdded")
        handler_->onViewAdded(found, views);
    else if (action == "onViewStateChanged")
        handler_->onViewStateChanged(found, views);
}

int CSvgEditorProxy::storeCall(const char* function, const std::string& json, std::string& error,
                               const Progress& progress, int timeoutMs)
{
    std::string args;
    if (!ReserializeJson(json, args)) {
        error = "Diagram editor error";
        return kRasterizerError;
    }
    std::unique_ptr<PageRequest> reply;
    const int r = callFunctionAndWait(function, args, "store", reply, error, progress, timeoutMs);
    // An awaited store event never reaches dispatchEvent, so its effects are repeated here. An
    // empty reply still returns kOk but leaves modified as it was.
    if (r == kOk && reply && !reply->value.AsText().empty()) {
        modified = false;
        handler_->onStore(reply->value.AsText());
    }
    return r;
}

int CSvgEditorProxy::setAvailableAttachmentsAndStore(const std::string& json, std::string& error,
                                                     const Progress& progress, int timeoutMs)
{
    return storeCall("setAvailableAttachmentsAndStore", json, error, progress, timeoutMs);
}

int CSvgEditorProxy::setAvailableEvidenceAndStore(const std::string& json, std::string& error,
                                                  const Progress& progress, int timeoutMs)
{
    return storeCall("setAvailableEvidenceAndStore", json, error, progress, timeoutMs);
}

int CSvgEditorProxy::exportImage(std::vector<uint8_t>& image, const std::string& json, std::string& argument,
                                 std::string& error, const Progress& progress, int timeoutMs)
{
    std::string args;
    if (!ReserializeJson(json, args)) {
        error = "Diagram editor error";
        return kRasterizerError;
    }
    std::unique_ptr<PageRequest> reply;
    const int r = callFunctionAndWait("exportImage", args, "export", reply, error, progress, timeoutMs);
    if (r != kOk)
        return r;
    // kOk means waitForEvent has filled reply, so it can be used without a null check. The final
    // result is that of decoding the image.
    return reply->getExportImage(image, argument, error);
}

int CSvgEditorProxy::loadDiagram(const std::string& svg, std::string& error, const Progress& progress, int timeoutMs)
{
    // Cleared whatever the outcome of the load. A change event held back during the wait is posted
    // again afterwards and can set the flag once more.
    modified = false;
    std::unique_ptr<PageRequest> reply;
    return callFunctionAndWait("loadDiagram", "{\"diagram\":" + Chromium::JsonQuote(svg) + "}", "loadComplete", reply,
                               error, progress, timeoutMs);
}

// Leaves modified alone. Completion arrives as a loadComplete event and reaches onLoadComplete,
// whereas loadDiagram consumes that event as its reply.
void CSvgEditorProxy::loadDiagramAsync(const std::string& svg)
{
    callFunction("loadDiagram", "{\"diagram\":" + Chromium::JsonQuote(svg) + "}");
}

// Empty json is sent as {}. svg is written just on success, and unlike storeCall this neither
// clears modified nor calls onStore, leaving both to the caller.
int CSvgEditorProxy::storeDiagram(std::string& svg, std::string& error, const std::string& json,
                                  const Progress& progress, int timeoutMs)
{
    std::string args;
    if (!ReserializeJson(json.empty() ? "{}" : json, args)) {
        error = "Diagram editor error";
        return kRasterizerError;
    }
    std::unique_ptr<PageRequest> reply;
    const int r = callFunctionAndWait("storeDiagram", args, "store", reply, error, progress, timeoutMs);
    if (r == kOk)
        svg = reply->value.AsText();
    return r;
}

// Calls made before the editor is ready are skipped; onEditorReady sends the current clipboard
// state itself.
void CSvgEditorProxy::clipboardContentChanged()
{
    if (state != kReady)
        return;
    callFunction("clipboardContentChanged", handler_->clipboardHasContent() ? "true" : "false");
}

void CSvgEditorProxy::imageImport(const std::string& dataUrl, unsigned width, unsigned height)
{
    // The payload forms three further arguments, a quoted string and two plain numbers, such as
    // 640,480 for the size.
    executeCommand("imageImport",
                   Chromium::JsonQuote(dataUrl) + "," + std::to_string(width) + "," + std::to_string(height));
}

void CSvgEditorProxy::setPrimaryView(int key)
{
    // primaryViewKey is not changed here; it follows when a view event from the page shows the
    // view as primary.
    if (key != primaryViewKey)
        executeCommand("setPrimaryView", std::to_string(key));
}

} // namespace Rasterizer
