// The program's editor page, served from the built resource database, driven through the
// editor proxy in headless Chromium: host calls, events, drawing by input events, undo,
// PNG export and foreign SVG that is kept but never runs.
#include "platform/chromium/headless_chromium.h"
#include "src/rasterizer/editor_proxy.h"
#include "src/rasterizer/editor_resource_db.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

namespace {

using Rasterizer::CSvgEditorProxy;
using Rasterizer::PageRequest;

// Reads bytes unchanged. A file that cannot be opened gives an empty string and no error, which is
// why the first test checks its fixture for emptiness before comparing anything with it.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces whatever the file held. The stream is a temporary that closes at the end of the
// statement, so the bytes are on disk before a command started afterwards reads them.
void WriteWholeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Runs the command through the shell and returns its standard output. The exit status is dropped
// and a command that cannot be started gives an empty string, so a caller that wants the error
// text adds 2>&1, as Canonical does.
std::string CommandOutput(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        // Appending by length keeps zero bytes, which the PNG that the map test receives through
        // this function depends on.
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Lets the proxy drive one page of the headless browser through the interface it uses for a real
// one. It refers to the browser without owning it, so it must go first; PageHost declares its
// browsers map after the browser member, and members are destroyed in reverse order.
struct ChromiumPage : Rasterizer::IEditorBrowser {
    Chromium::HeadlessChromium& chromium;
    int page;
    ChromiumPage(Chromium::HeadlessChromium& c, int p) : chromium(c), page(p) {}
    // Answers for the whole browser process, not for this page.
    bool HasMainFrame() const override { return chromium.IsAlive(); }
    void ExecuteScript(const std::string& s) override { chromium.Evaluate(page, s); }
    void Close() override { chromium.ClosePage(page); }
    void FitToHost() override {}
};

// Serves the page from the resource database; page events cross from the browser's thread
// through a queue, like posted messages. Every action is recorded in arrival order.
struct PageHost : Rasterizer::CSvgEditorHandler {
    // Declared ahead of the containers the handlers fill. The suite stops the browser before it
    // deletes the host, so no handler runs against destroyed members.
    Chromium::HeadlessChromium chromium;
    Rasterizer::EditorResourceDb db;
    // Taken wherever queue, actions and requestedUrls are filled, since Post and the resource
    // handler run on the browser's thread while the tests read on their own. It is not recursive,
    // so code that holds it must not call Post or Actions.
    std::mutex lock;
    // Requests that have arrived but not yet reached the proxy, oldest first; the queue owns them
    // until pumpPageEvents hands them over.
    std::vector<std::unique_ptr<PageRequest>> queue;
    std::vector<std::string> actions;      // every page request's action and argument
    std::vector<std::string> requestedUrls;
    std::vector<std::string> stores;
    std::vector<std::string> mapUpdates;  // the texts of the page's map-update-end events
    std::vector<int> mapServiceChanges;   // the services the page reported chosen
    void onMapServiceChange(const std::string&, int service) override { mapServiceChanges.push_back(service); }
    // Answers routes the database does not hold (map tiles); null: none.
    std::function<bool(const std::string&, std::string&, std::string&)> extraRoute;
    int exceptions = 0;
    // Not owned. The proxy takes the host in its constructor, so this can only be set afterwards,
    // and it must be set before the first pump because pumpPageEvents uses it unchecked.
    CSvgEditorProxy* proxy = nullptr;
    std::map<int, std::shared_ptr<ChromiumPage>> browsers;
    // The page created last; the input helpers below send their events to it.
    int page = 0;

    // Records a request on arrival and queues it for the proxy. An action can therefore show in
    // Actions() before the proxy has handled it, so tests that depend on the proxy's state wait
    // for that state too and not just for the action.
    void Post(std::unique_ptr<PageRequest> r)
    {
        std::lock_guard<std::mutex> g(lock);
        // The text is taken before the request is moved into the queue, after which r is empty. A
        // string argument follows the action after a space, giving "onCommandBegin draw_rect";
        // with another kind of argument the action stands alone.
        actions.push_back(r->action + (r->argument.isString ? " " + r->argument.text : std::string()));
        if (r->action == "onMapUpdateEnd")
            mapUpdates.push_back(r->value.text);
        queue.push_back(std::move(r));
    }
    // Returns a copy made under the lock, so callers can walk it while the browser's thread goes
    // on adding. Tests remember its size as the starting point for what a step caused.
    std::vector<std::string> Actions()
    {
        std::lock_guard<std::mutex> g(lock);
        return actions;
    }
    // An unknown id adds an empty entry to the map and returns null.
    std::shared_ptr<Rasterizer::IEditorBrowser> getBrowser(int id) override { return browsers[id]; }
    // Creates the page, registers it, queues the created event and then navigates. The event is
    // queued before navigation, so the proxy learns of the browser ahead of whatever the page
    // itself sends while loading.
    bool createBrowser(const std::string& url) override
    {
        Chromium::PageHandlers h;
        // The query handler has to exist before CreatePage returns the page's id. The shared
        // integer closes that gap: the handler holds it from the start, the id is written into it
        // afterwards, and it lives as long as the handler does.
        auto id = std::make_shared<int>(0);
        h.onQuery = [this, id](const std::string& q) {
            auto r = std::make_unique<PageRequest>();
            // A query that does not parse as a page request is dropped and leaves no trace in the
            // actions.
            if (PageRequest::Parse(q, *id, *r))
                Post(std::move(r));
        };
        // Every address the page asks for is logged before it is decided who answers, so refused
        // ones are on record as well. The lock covers the log entry alone; the extra route runs
        // without it and comes before the database.
        h.resource = [this](const std::string& u, std::string& mime, std::string& body) {
            {
                std::lock_guard<std::mutex> g(lock);
                requestedUrls.push_back(u);
            }
            if (extraRoute && extraRoute(u, mime, body))
                return true;
            return db.ServeUrl(u, mime, body);
        };
        *id = chromium.CreatePage(h, 30000);
        if (*id <= 0)
            return false;
        page = *id;
        browsers[*id] = std::make_shared<ChromiumPage>(chromium, *id);
        auto created = std::make_unique<PageRequest>();
        // Built as JSON text and parsed like a message of the page, so both take the same path:
        // for page 3 the text is {"action":"onBrowserCreated","value":3}.
        PageRequest::Parse(R"({"action":"onBrowserCreated","value":)" + std::to_string(*id) + "}", *id, *created);
        Post(std::move(created));
        std::string error;
        EXPECT_TRUE(chromium.Navigate(*id, url, error, 30000)) << error;
        return true;
    }
    // The host's own requests join the page's queue and so keep their order among them.
    void postPageRequest(std::unique_ptr<PageRequest> r) override { Post(std::move(r)); }
    void pumpPageEvents() override
    {
        // The queue is swapped out under the lock and handled after the lock is released. Handling
        // a request may post another one, which would deadlock on the held mutex; such a request
        // lands in the emptied queue and waits for the next pump.
        std::vector<std::unique_ptr<PageRequest>> taken;
        {
            std::lock_guard<std::mutex> g(lock);
            taken.swap(queue);
        }
        for (auto& r : taken)
            proxy->onPageMessage(std::move(r));
    }
    void onStore(const std::string& svg) override { stores.push_back(svg); }
    void onCopyDrawing(const std::string& json) override { copyRequests.push_back(json); }
    std::vector<std::string> copyRequests;
    void onViewAdded(std::shared_ptr<Rasterizer::svgDiagramView> v, const std::string& views) override
    {
        // Written as "added", key, width and the list of views, for instance "added 1 100.000000
        // [...]". The tests read the key and width by their position in this text, so its form
        // matters.
        viewEvents.push_back("added " + std::to_string(v->key) + " " + std::to_string(v->viewRect.width) + " " + views);
        addedRects.push_back(v->viewRect);
    }
    std::vector<Rasterizer::rClip> addedRects;
    void onViewDeleted(int key, const std::string& views) override
    {
        viewEvents.push_back("deleted " + std::to_string(key) + " " + views);
    }
    void onViewStateChanged(std::shared_ptr<Rasterizer::svgDiagramView> v, const std::string& views) override
    {
        viewEvents.push_back("changed " + std::to_string(v->key) + " " + views);
    }
    std::vector<std::string> viewEvents;
    void onException(const std::string&, int, const std::string&, const std::string&, bool) override { ++exceptions; }

    // Pumps until the condition holds (the limit only ends a broken run).
    template <class Cond> bool PumpUntil(Cond cond)
    {
        // At most 1200 rounds with 25 ms of sleep between them, about 30 seconds. The condition is
        // tested right after each pump, so one that already holds returns without sleeping, and a
        // state left over from an earlier step would satisfy it at once.
        for (int i = 0; i < 1200; ++i) {
            pumpPageEvents();
            if (cond())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    // An input event; empty when the page took it, else why not (the call's own limit
    // only ends a broken run).
    std::string Mouse(const char* type, int x, int y)
    {
        Chromium::DevToolsMessage reply;
        // The buttons member reports the left button as held, which is what makes a mouseMoved
        // between press and release count as dragging.
        const std::string params = std::string(R"({"type":")") + type + R"(","x":)" + std::to_string(x) +
                                   R"(,"y":)" + std::to_string(y) + R"(,"button":"left","buttons":1,"clickCount":1})";
        if (!chromium.Call("Input.dispatchMouseEvent", params, chromium.SessionId(page), reply, 30000))
            return std::string(type) + ": no reply";
        return reply.error;
    }
    // A DevTools call on the page; empty when it succeeded.
    std::string Call(const std::string& method, const std::string& params)
    {
        Chromium::DevToolsMessage reply;
        if (!chromium.Call(method, params, chromium.SessionId(page), reply, 30000))
            return method + ": no reply";
        return reply.error;
    }
    // A press and release of a button at one place (clickCount 2 makes the second of a
    // double click).
    std::string Click(int x, int y, const char* button = "left", int count = 1)
    {
        // Stops at the first event that gets no reply or an error, so a failed press sends no
        // release. The text is empty when both events were taken.
        std::string e;
        for (const char* type : {"mousePressed", "mouseReleased"}) {
            Chromium::DevToolsMessage reply;
            const std::string params = std::string(R"({"type":")") + type + R"(","x":)" + std::to_string(x) +
                                       R"(,"y":)" + std::to_string(y) + R"(,"button":")" + button +
                                       R"(","clickCount":)" + std::to_string(count) + "}";
            if (!chromium.Call("Input.dispatchMouseEvent", params, chromium.SessionId(page), reply, 30000))
                return std::string(type) + ": no reply";
            if (!reply.error.empty())
                return reply.error;
        }
        return e;
    }
    // A key pressed and let go ("Enter", "Escape").
    std::string Key(const std::string& key, int code)
    {
        // One text serves as both key and code, which fits keys named the same in both, such as
        // Enter and Escape; a letter key would need two names.
        const std::string k = R"("key":")" + key + R"(","code":")" + key + R"(","windowsVirtualKeyCode":)" +
                              std::to_string(code);
        std::string e = Call("Input.dispatchKeyEvent", R"({"type":"keyDown",)" + k + "}");
        return e.empty() ? Call("Input.dispatchKeyEvent", R"({"type":"keyUp",)" + k + "}") : e;
    }
    // A press, a move half way and a release: one drag of the left button.
    std::string Drag(int x0, int y0, int x1, int y1)
    {
        // From 58,58 to 158,108 the move goes through 108,83. Equal start and end make a click
        // without a drag, which several tests use to show that a tool then makes nothing. The
        // first event that fails ends the sequence and its error is returned.
        std::string e = Mouse("mousePressed", x0, y0);
        if (e.empty())
            e = Mouse("mouseMoved", (x0 + x1) / 2, (y0 + y1) / 2);
        return e.empty() ? Mouse("mouseReleased", x1, y1) : e;
    }
    // The page's events since `from`, for a failure's message.
    std::string ActionsSince(size_t from)
    {
        std::string text;
        // `from` is a size of Actions() taken earlier. The list only grows, so that index stays
        // right for the whole suite.
        const std::vector<std::string> all = Actions();
        for (size_t i = from; i < all.size(); ++i)
            text += all[i] + "; ";
        return text;
    }
};

// One browser, host and proxy serve the whole suite, since starting them is slow. Zoom, settings
// and the host's recorded lists therefore outlive a test: a test loads its own diagram, clears the
// lists it counts and steps back a zoom it changed.
class EditorPageLive : public ::testing::Test {
protected:
    // The order matters: the database must be open and the browser running before startup creates
    // the page, and the host must know its proxy before the first pump. The suite is ready once
    // the proxy has reached kReady, which takes pumping, as the page's messages arrive through the
    // queue.
    static void SetUpTestSuite()
    {
        host_ = new PageHost;
        std::string error;
        ASSERT_TRUE(host_->db.Open(VISTREL_RESOURCE_DB, error)) << error;
        Chromium::HeadlessChromium::Options options;
        options.firstReplyMs = 30000;
        ASSERT_TRUE(host_->chromium.Start(options, error)) << error;
        proxy_ = new CSvgEditorProxy(host_);
        host_->proxy = proxy_;
        proxy_->startup("{}");
        ASSERT_TRUE(host_->PumpUntil([] { return proxy_->state == CSvgEditorProxy::kReady; }));
    }
    static void TearDownTestSuite()
    {
        // The proxy closes its page while the browser still runs. The browser is stopped before
        // the host is deleted, because the page handlers hold a pointer to the host.
        if (proxy_)
            proxy_->closeBrowser();
        delete proxy_;
        proxy_ = nullptr;
        host_->chromium.Stop();
        delete host_;
        host_ = nullptr;
    }
    void SetUp() override
    {
        // Ends the test here when the suite's start failed, before anything uses a missing or
        // unready proxy.
        ASSERT_TRUE(proxy_ && proxy_->state == CSvgEditorProxy::kReady);
        // The process id in the name keeps runs that go on side by side out of each other's files.
        // TearDown removes the directory after each test.
        dir_ = std::filesystem::temp_directory_path() / ("editor_page_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Loads and waits for the page's answer; 0 means it was taken. A failure is recorded without
    // ending the test, and the error text is returned as well.
    std::string Load(const std::string& svg)
    {
        std::string error;
        EXPECT_EQ(proxy_->loadDiagram(svg, error, {}, 20000), 0) << error;
        return error;
    }
    // A fresh diagram with nothing to undo, and the tool chosen.
    void StartTool(const std::string& svg, const std::string& tool)
    {
        Load(svg);
        // Later waits take an enabled undo as the sign that a shape was made. Undo left enabled by
        // the previous diagram would end such a wait too early, so it has to be seen disabled
        // first.
        ASSERT_TRUE(host_->PumpUntil([] { return !proxy_->getCommandState("undo")->enabled; }));
        proxy_->executeCommand(tool);
        // The tool must be active before the first mouse event, or the press would not belong to
        // it.
        ASSERT_TRUE(host_->PumpUntil([&] { return proxy_->getCommandState(tool)->active; }));
    }
    // Asks the page for its diagram and waits for the answer. Many tests also use it as a barrier:
    // once it has returned, the page has worked through the calls sent before it.
    std::string Store()
    {
        std::string svg, error;
        EXPECT_EQ(proxy_->storeDiagram(svg, error, "{}", {}, 20000), 0) << error;
        return svg;
    }
    // Undo takes the diagram back to `svg`, with nothing left to undo.
    void ExpectUndoRestores(const std::string& svg)
    {
        // A single undo command is sent. If undo is disabled afterwards and the diagram equals the
        // one before, the change under test was exactly one step.
        proxy_->executeCommand("undo");
        ASSERT_TRUE(host_->PumpUntil([] { return !proxy_->getCommandState("undo")->enabled; }));
        EXPECT_EQ(Canonical(Store(), "undone.svg"), Canonical(svg, "before.svg"));
    }
    // Brings SVG text into canonical XML, so attribute order, quote style and the short form of
    // empty elements do not count as differences. Parser messages join the output, so text that is
    // not well-formed does not pass for an empty diagram. The name tells the files of one
    // comparison apart.
    std::string Canonical(const std::string& svg, const std::string& name)
    {
        const std::string path = (dir_ / name).string();
        WriteWholeFile(path, svg);
        return CommandOutput("xmllint --c14n " + path + " 2>&1");
    }
    // Renders the SVG and returns its size and image data as hex. The script steps over the 8
    // signature bytes, then chunk by chunk by 12 bytes plus the data length, and joins the IDAT
    // parts before unpacking them. Bytes 16 to 23 are width and height. Other chunks are left out,
    // so only the picture is compared.
    std::string Pixels(const std::string& svg, const std::string& name)
    {
        const std::string path = (dir_ / name).string();
        WriteWholeFile(path, svg);
        return CommandOutput("rsvg-convert -f png " + path + " | python3 -c \"import sys,zlib;d=sys.stdin.buffer.read();"
                             "i=8;o=b''\nwhile i<len(d):\n n=int.from_bytes(d[i:i+4],'big');t=d[i+4:i+8]\n"
                             " o+=d[i+8:i+8+n] if t==b'IDAT' else b''\n i+=12+n\n"
                             "sys.stdout.write(d[16:24].hex()+' '+zlib.decompress(o).hex())\"");
    }

    static PageHost* host_;
    static CSvgEditorProxy* proxy_;
    std::filesystem::path dir_;
};
PageHost* EditorPageLive::host_ = nullptr;
CSvgEditorProxy* EditorPageLive::proxy_ = nullptr;

// Feeds the page a diagram it did not make, then calls its functions one after another and checks
// that the stored diagram stays equal to the input, as XML and as pixels.
TEST_F(EditorPageLive, EveryFunctionAnswersAndForeignDiagramsStoreUnchanged)
{
    const std::string fixture = ReadWholeFile(std::string(VISTREL_TEST_DATA_DIR) + "/webeditor/writer_diagram.svg");
    ASSERT_FALSE(fixture.empty());
    Load(fixture);
    const std::string stored = Store();
    const std::string want = Canonical(fixture, "in.svg");
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(Canonical(stored, "out.svg"), want);
    EXPECT_EQ(Pixels(stored, "out.svg"), Pixels(fixture, "in.svg"));
    // Loading and storing do not count as a change.
    EXPECT_FALSE(proxy_->modified);

    // Calls that answer with "store" and those that answer with nothing.
    std::string error;
    // These two wait for the page's answer, and 0 means it came without an error.
    EXPECT_EQ(proxy_->setAvailableAttachmentsAndStore(R"([{"id":"a1","name":"photo.jpg"}])", error, {}, 20000), 0) << error;
    EXPECT_EQ(proxy_->setAvailableEvidenceAndStore("[]", error, {}, 20000), 0) << error;
    // These go to the page as bare script lines with no answer to wait for. They include a command
    // the page does not know, which must neither change the diagram nor raise an exception.
    for (const char* call : {"setAvailableAttachments([])", "setAvailableEvidence([])", "addAttachment({\"id\":\"a2\"})",
                             "setProperties({\"units\":\"ft\"})", "setPreferences({})",
                             "setLocation({\"description\":\"x\",\"latitude\":1.5,\"longitude\":2})",
                             "printView({})", "viewSupressMap(1,true)", "executeCommand('enableGrid',true)",
                             "executeCommand('zoomIn')", "executeCommand('zoomOut')", "executeCommand('noSuchCommand')",
                             "clipboardContentChanged(false)"})
        proxy_->browser()->ExecuteScript(std::string("window.korrin.cef.") + call + ";");
    // The store is answered after the calls above have run, so one comparison covers the whole
    // list.
    EXPECT_EQ(Canonical(Store(), "again.svg"), want) << "none of them changed the diagram";
    EXPECT_EQ(host_->exceptions, 0);

    // A page error reaches the host as an exception event.
    proxy_->executeCommand("throwTestException");
    EXPECT_TRUE(host_->PumpUntil([] { return host_->exceptions == 1; }));
    // The counter belongs to the shared host, so the provoked exception is taken off again.
    host_->exceptions = 0;
}

// Follows one rectangle through the page: drawn by input events, stored, exported as PNG, undone
// and redone, with the page's events checked for their order on the way.
TEST_F(EditorPageLive, RectangleDrawnByTheMouseThenUndoneAndExported)
{
    const std::string fixture = ReadWholeFile(std::string(VISTREL_TEST_DATA_DIR) + "/webeditor/writer_diagram.svg");
    Load(fixture);
    // Taken before the command, so that onCommandBegin falls into the part examined below.
    const size_t before = host_->Actions().size();
    proxy_->executeCommand("draw_rect");
    ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("draw_rect")->active; }));
    // The diagram shows at 8,8 at scale 1; its layer is moved by 10,10.
    ASSERT_EQ(host_->Mouse("mousePressed", 58, 158), "");
    ASSERT_EQ(host_->Mouse("mouseMoved", 108, 180), "");
    ASSERT_EQ(host_->Mouse("mouseReleased", 158, 208), "");
    // The page reports the change, the tool's end, the undo state and, last, the release
    // handled as separate events; wait for all of them.
    EXPECT_TRUE(host_->PumpUntil([] {
        const std::vector<std::string> all = host_->Actions();
        return proxy_->modified && proxy_->getCommandState("undo")->enabled && !proxy_->getCommandState("draw_rect")->active &&
               std::find(all.begin(), all.end(), "onPointerReleased") != all.end();
    })) << host_->ActionsSince(before);
    EXPECT_TRUE(proxy_->modified);
    EXPECT_FALSE(proxy_->getCommandState("draw_rect")->active);
    EXPECT_TRUE(proxy_->getCommandState("undo")->enabled);

    const std::vector<std::string> all = host_->Actions();
    // The host's list covers the whole suite; the part from `before` on belongs to this drawing.
    std::vector<std::string> seen(all.begin() + before, all.end());
    const std::vector<std::string> order = {"onCommandBegin draw_rect", "onCommandEnd draw_rect", "onDiagramStateChange",
                                            "onCommandEnable undo", "onPointerReleased"};
    // Looks for the expected events as a subsequence: `at` moves on when the next expected one
    // turns up, and other events in between are passed over. It reaches 5 if and only if the five
    // came in this order.
    size_t at = 0;
    for (const auto& a : seen)
        if (at < order.size() && a == order[at])
            ++at;
    EXPECT_EQ(at, order.size()) << "events out of order";

    const std::string drawn = Store();
    // The press at 58,158 is diagram point 50,150, and inside the layer moved by 10,10 it is
    // 40,140. The release at 158,208 becomes 140,190, which gives width 100 and height 50.
    EXPECT_NE(drawn.find(R"(<rect x="40" y="140" width="100" height="50")"), std::string::npos) << drawn;

    // PNG export of the drawn diagram, read back with zlib: size and the new rectangle's ink.
    std::vector<uint8_t> png;
    std::string argument, error;
    ASSERT_EQ(proxy_->exportImage(png, R"({"width":400,"height":300,"format":"image/png"})", argument, error, {}, 20000), 0)
        << error;
    // The script that reads this file checks the PNG signature, joins the IDAT chunks and undoes
    // the row filters, where a is the byte one pixel to the left, b the one above and c the one
    // above left. Colour type 6 has 4 bytes a pixel, otherwise 3 are assumed. It prints the size
    // and the colours of two pixels.
    const std::string pngPath = (dir_ / "export.png").string();
    WriteWholeFile(pngPath, std::string(png.begin(), png.end()));
    // The rectangle's left edge lies at diagram x 50 from y 150 to 200: ink at (50,175),
    // white inside it at (140,160).
    const std::string probe = CommandOutput(
        "python3 -c \"import sys,zlib\nd=open(sys.argv[1],'rb').read()\nassert d[:8]==b'\\x89PNG\\r\\n\\x1a\\n'\n"
        "w=int.from_bytes(d[16:20],'big');h=int.from_bytes(d[20:24],'big');bits,ct=d[24],d[25]\ni=8;o=b''\n"
        "while i<len(d):\n n=int.from_bytes(d[i:i+4],'big');t=d[i+4:i+8]\n o+=d[i+8:i+8+n] if t==b'IDAT' else b''\n i+=12+n\n"
        "raw=zlib.decompress(o);bpp=4 if ct==6 else 3;stride=w*bpp;rows=[];prev=bytearray(stride);p=0\n"
        "for y in range(h):\n f=raw[p];line=bytearray(raw[p+1:p+1+stride]);p+=1+stride\n for x in range(stride):\n"
        "  a=line[x-bpp] if x>=bpp else 0;b=prev[x];c=prev[x-bpp] if x>=bpp else 0\n"
        "  if f==1:line[x]=(line[x]+a)&255\n  elif f==2:line[x]=(line[x]+b)&255\n"
        "  elif f==3:line[x]=(line[x]+(a+b)//2)&255\n"
        "  elif f==4:\n   q=a+b-c;pa,pb,pc=abs(q-a),abs(q-b),abs(q-c)\n"
        "   line[x]=(line[x]+(a if pa<=pb and pa<=pc else b if pb<=pc else c))&255\n rows.append(line);prev=line\n"
        "px=lambda x,y:tuple(rows[y][x*bpp:x*bpp+3])\nprint(w,h,px(50,175),px(140,160))\" " +
        pngPath);
    // Black at 50,175 shows that the outline was drawn and at the right place. White at 140,160,
    // ten units from the nearest edges, shows that the export has a white ground and that the
    // rectangle is not filled with black.
    EXPECT_EQ(probe, "400 300 (0, 0, 0) (255, 255, 255)\n");

    proxy_->executeCommand("undo");
    ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("redo")->enabled; }));
    EXPECT_EQ(Canonical(Store(), "undone.svg"), Canonical(fixture, "in.svg"));
    proxy_->executeCommand("redo");
    ASSERT_TRUE(host_->PumpUntil([] { return !proxy_->getCommandState("redo")->enabled; }));
    // Redo must give back the very text stored before, so the strings are compared without
    // canonical form.
    EXPECT_EQ(Store(), drawn);
}

// Loads a diagram with scripts, event attributes and outside references and makes the page handle
// it: pointer over it, selected, copied, stored and exported. Its content must come back
// unchanged, nothing in it may run, and the page may request no address but its own files.
TEST_F(EditorPageLive, ScriptsEventsAndOutsideReferencesStayInert)
{
    const std::string fixture = ReadWholeFile(std::string(VISTREL_TEST_DATA_DIR) + "/webeditor/script_diagram.svg");
    {
        std::lock_guard<std::mutex> g(host_->lock);
        // Earlier tests share this list, so it is emptied under its lock to leave the requests
        // made for this diagram.
        host_->requestedUrls.clear();
    }
    Load(fixture);
    ASSERT_EQ(host_->Mouse("mouseMoved", 40, 40), "");  // over the rectangle with onmouseover
    proxy_->executeCommand("selectAll");
    proxy_->executeCommand("copy");
    EXPECT_EQ(Canonical(Store(), "out.svg"), Canonical(fixture, "in.svg")) << "kept as it came";
    std::string argument, error;
    std::vector<uint8_t> image;
    EXPECT_EQ(proxy_->exportImage(image, R"({"width":200,"height":100})", argument, error, {}, 20000), 0) << error;
    Store();  // every event the page sent before this answer has arrived
    // An action whose text begins with "ran" would be the mark of a script that ran. The search
    // from position 0 tests the beginning alone, so the letters may occur further inside an
    // action.
    for (const auto& a : host_->Actions())
        EXPECT_EQ(a.rfind("ran", 0), std::string::npos) << a;
    std::lock_guard<std::mutex> g(host_->lock);
    for (const auto& u : host_->requestedUrls)
        EXPECT_EQ(u.find("cef_editor."), std::string("http://localhost/").size()) << "loaded " << u;
}

// Text that is not well-formed cannot be shown, but it must not be lost either: it is stored again
// byte for byte while the drawing tools are disabled.
TEST_F(EditorPageLive, UnreadableDiagramIsKeptAndNotEdited)
{
    // Neither the rect nor the closing svg tag is finished, so no XML parser accepts it.
    const std::string text = "<svg xmlns='http://www.w3.org/2000/svg'><rect></svg";
    Load(text);
    EXPECT_EQ(Store(), text);
    EXPECT_TRUE(host_->PumpUntil([] { return !proxy_->getCommandState("draw_rect")->enabled; }));
    // An empty text stands for a new diagram and makes the tools available again.
    Load("");
    EXPECT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("draw_rect")->enabled; }));
}

// A blank diagram shows at 8,8 at scale 1: client point (x, y) is diagram point (x - 8, y - 8).
constexpr const char* kBlankDiagram =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300"/>)";

TEST_F(EditorPageLive, EachDrawingToolMakesItsShapeFromOneDrag)
{
    // One tool, one drag and a fragment of what the store must then hold. The fragment can end in
    // the middle of an element, so a case states just the attributes it is about; draw_stairs
    // appears twice to check two separate parts of one drawing.
    struct Case {
        // The square goes from 100,100 to 50,70, extents 50 and 30; the longer is used for both,
        // up and left, so it starts at 50,50 with side 50. The circle's release lies 30 across and
        // 40 down from the press, giving radius 50. The quarter circle over a chord of 100 has
        // radius 100 / sqrt(2) = 70.71, and the curved street lies 50 to each side of such an arc:
        // radii 120.71 and 20.71.
        const char* tool;
        // Client points; the shapes below have them reduced by 8, so 58,58 to 158,108 becomes the
        // line from 50,50 to 150,100.
        int x0, y0, x1, y1;
        // At 5 units to the foot the drag of 100 is 20 ft. Eight crosswalk bars of 5 with gaps of
        // 7.5 take 92.5, and half of the 7.5 left over puts the first at 53.75. Parking stalls are
        // 42.5 wide, so two fit and end at 135, and 90 long, so they reach from 50 to 140. Twenty
        // treads of one foot fill the stairs.
        const char* shape;
    } const cases[] = {
        {"draw_line", 58, 58, 158, 108, R"(<line x1="50" y1="50" x2="150" y2="100" fill="none" stroke="#000000")"},
        // The longer extent, drawn up and left from the press.
        {"draw_square", 108, 108, 58, 78, R"(<rect x="50" y="50" width="50" height="50" fill="#ffffff")"},
        {"draw_circle", 108, 108, 138, 148, R"(<circle cx="100" cy="100" r="50" fill="#ffffff")"},
        {"draw_ellipse", 158, 98, 58, 58, R"(<ellipse cx="100" cy="70" rx="50" ry="20" fill="#ffffff")"},
        {"draw_rect", 58, 58, 158, 88, R"(<rect x="50" y="50" width="100" height="30" fill="#ffffff")"},
        // A quarter circle over the dragged chord.
        {"draw_arc", 58, 58, 158, 58, R"(<path d="M 50 50 A 70.71 70.71 0 0 1 150 50" fill="none")"},
        // The line, a tick across each end, the length above the middle.
        {"draw_dimensionLine", 58, 108, 158, 108,
         R"(<g><line x1="50" y1="100" x2="150" y2="100" fill="none" stroke="#000000" stroke-width="2"/>)"
         R"(<line x1="50" y1="94" x2="50" y2="106" fill="none" stroke="#000000" stroke-width="2"/>)"
         R"(<line x1="150" y1="94" x2="150" y2="106" fill="none" stroke="#000000" stroke-width="2"/>)"
         R"(<text x="100" y="94" text-anchor="middle" font-family="sans-serif" font-size="12" fill="#000000">100</text></g>)"},
        // A tick every 10 units, longer at 0 and 50; the length past the end.
        {"draw_measuringTape", 58, 58, 83, 58,
         R"(<path d="M 50 50 L 50 56 M 60 50 L 60 53 M 70 50 L 70 53" fill="none" stroke="#000000" stroke-width="1"/>)"
         R"(<text x="79" y="50" font-family="sans-serif" font-size="12" fill="#000000">25</text></g>)"},
        // The page draws 5 units to the foot. Bars 1 ft wide, 1.5 ft apart, centred on the
        // dragged axis, across a band 5 ft wide.
        {"draw_crosswalk", 58, 58, 158, 58,
         R"(<g jqv-role="crosswalkStripes"><rect x="53.75" y="37.5" width="5" height="25" fill="#000000"/>)"
         R"(<rect x="66.25" y="37.5")"},
        // Stalls 8.5 ft wide and 18 ft long: two whole stalls fit along 20 ft.
        {"draw_parkingStalls", 58, 58, 158, 58,
         R"(<path d="M 50 50 L 135 50 M 50 50 L 50 140 M 92.5 50 L 92.5 140 M 135 50 L 135 140" fill="none")"
         R"( stroke="#000000" stroke-width="1.67" jqv-role="drawPath"/>)"},
        // A tread every foot; the arrow climbs away from the press.
        {"draw_stairs", 158, 58, 58, 108,
         R"(<metadata ntreads="20"/><rect x="50" y="50" width="100" height="50")"},
        {"draw_stairs", 158, 58, 58, 108, R"(d="M 150 75 L 52.5 75 M 58.5 71 L 52.5 75 L 58.5 79")"},
        {"draw_freeStripe", 58, 58, 158, 58,
         R"(<line x1="50" y1="50" x2="150" y2="50" fill="none" stroke="#f2c200" stroke-width="1.67" jqv-role="visibleCore"/>)"},
        // Two feet deep, to the right of the drag.
        {"draw_counterTop", 58, 58, 158, 58, R"(<path d="M 50 50 L 150 50 L 150 60 L 50 60 Z")"},
        // Two lanes of 10 ft each side of the centre line.
        {"draw_streetStraight", 58, 108, 158, 108,
         R"(<path d="M 50 150 L 150 150 L 150 50 L 50 50 Z" jqv-agent="streetSurface")"},
        {"draw_streetCurved", 58, 108, 158, 108,
         R"(<path d="M 14.64 64.64 A 120.71 120.71 0 0 1 185.36 64.64 L 114.64 135.36 A 20.71 20.71 0 0 0 85.36 135.36 Z")"},
        {"draw_streetRoundabout", 108, 108, 168, 108,
         R"(<path d="M 40 100 A 60 60 0 0 1 160 100 A 60 60 0 0 1 40 100 Z" fill="none" stroke="#f2c200")"},
        {"draw_streetClosed", 58, 58, 358, 258,
         R"(<path d="M 50 150 A 150 100 0 0 1 350 150 A 150 100 0 0 1 50 150 Z" fill="none" stroke="#f2c200")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        const size_t before = host_->Actions().size();
        // An ASSERT inside a helper leaves the helper alone; this wrapper ends the test as well,
        // so no drag is sent without an active tool.
        ASSERT_NO_FATAL_FAILURE(StartTool(kBlankDiagram, c.tool));
        ASSERT_EQ(host_->Drag(c.x0, c.y0, c.x1, c.y1), "");
        // The undo state and the tool's end come as separate events, so both are awaited before
        // the diagram is stored.
        ASSERT_TRUE(host_->PumpUntil([&] {
            return proxy_->getCommandState("undo")->enabled && !proxy_->getCommandState(c.tool)->active;
        })) << host_->ActionsSince(before);
        const std::string drawn = Store();
        EXPECT_NE(drawn.find(c.shape), std::string::npos) << drawn;
    }
    // A click without a drag makes nothing and ends the tool.
    Load(kBlankDiagram);
    proxy_->executeCommand("draw_circle");
    ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("draw_circle")->active; }));
    ASSERT_EQ(host_->Drag(100, 100, 100, 100), "");
    // No undo state can be awaited here, as nothing was made; the tool's end is the one sign that
    // the click was handled.
    ASSERT_TRUE(host_->PumpUntil([] { return !proxy_->getCommandState("draw_circle")->active; }));
    EXPECT_EQ(Canonical(Store(), "click.svg"), Canonical(kBlankDiagram, "blank.svg"));
}

// The box is dragged first and the text typed into the field that opens there; the text becomes
// part of the diagram with Enter and leaves nothing behind with Escape.
TEST_F(EditorPageLive, TextBoxTakesTypedTextEnterPlacesItEscapeDropsIt)
{
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "Enter" : "Escape");
        ASSERT_NO_FATAL_FAILURE(StartTool(kBlankDiagram, "draw_textBox"));
        ASSERT_EQ(host_->Drag(58, 58, 208, 88), "");
        // The tool ends with the drag, while the text is still to come. Undo would be the wrong
        // thing to wait for here, because the diagram has not changed yet.
        ASSERT_TRUE(host_->PumpUntil([] { return !proxy_->getCommandState("draw_textBox")->active; }));
        // Goes to whatever has the focus, so the text arrives only if the page has put the focus
        // into the new field. The angle brackets and the ampersand are there to test escaping.
        ASSERT_EQ(host_->Call("Input.insertText", R"({"text":"Skid <marks> & glass"})"), "");
        const std::string key = keep ? R"("key":"Enter","code":"Enter","windowsVirtualKeyCode":13)"
                                     : R"("key":"Escape","code":"Escape","windowsVirtualKeyCode":27)";
        ASSERT_EQ(host_->Call("Input.dispatchKeyEvent", R"({"type":"keyDown",)" + key + "}"), "");
        ASSERT_EQ(host_->Call("Input.dispatchKeyEvent", R"({"type":"keyUp",)" + key + "}"), "");
        if (keep) {
            ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("undo")->enabled; }));
            const std::string stored = Store();
            // The box begins at 50,50. Text is placed by its baseline, one font size of 16 lower,
            // hence y 66. The typed markup is stored as characters and forms no element.
            EXPECT_NE(stored.find(R"(<text x="50" y="66" font-family="sans-serif" font-size="16" fill="#000000">)"
                                  "Skid &lt;marks&gt; &amp; glass</text>"),
                      std::string::npos)
                << stored;
        } else {
            // The store waits for the page's answer, so the Escape sent before it has been handled
            // by then.
            EXPECT_EQ(Canonical(Store(), "dropped.svg"), Canonical(kBlankDiagram, "blank.svg"));
        }
    }
}

TEST_F(EditorPageLive, AlignFlipGroupAndUngroupEachUndoInOneStep)
{
    // With its translation b covers x 105 to 125 and y 50 to 80, and a covers x 10 to 50 and y 20
    // to 30. Together they span x 10 to 125 and y 20 to 80, the box the alignments refer to.
    const std::string two = R"~(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">)~"
                            R"~(<rect id="a" x="10" y="20" width="40" height="10"/>)~"
                            R"~(<rect id="b" x="100" y="50" width="20" height="30" transform="translate(5 0)"/></svg>)~";
    struct Case {
        // Worked for align_Center: the middle of the common box is x 67.5, a's own centre 30 and
        // b's 115, so a moves by 37.5 and b by -47.5. For align_Middle it is y 50 against 25 and
        // 65, which gives 25 and -15. The flips use twice the centre: 60 and 230 across, 50 and
        // 130 down.
        const char* command;
        const char* a;  // what the stored diagram holds afterwards
        // b has a transform of its own. The new one stands in front of it, as the move is measured
        // in the diagram's coordinates and not in b's shifted ones.
        const char* b;
    } const cases[] = {
        {"align_Left", R"~(<rect id="a" x="10")~", R"~(transform="translate(-95 0) translate(5 0)")~"},
        {"align_Right", R"~(<rect id="a" x="10" y="20" width="40" height="10" transform="translate(75 0)")~",
         R"~(<rect id="b" x="100" y="50" width="20" height="30" transform="translate(5 0)")~"},
        {"align_Center", R"~(transform="translate(37.5 0)")~", R"~(transform="translate(-47.5 0) translate(5 0)")~"},
        {"align_Top", R"~(<rect id="a" x="10" y="20" width="40" height="10"/>)~", R"~(transform="translate(0 -30) translate(5 0)")~"},
        {"align_Bottom", R"~(transform="translate(0 50)")~", R"~(transform="translate(5 0)")~"},
        {"align_Middle", R"~(transform="translate(0 25)")~", R"~(transform="translate(0 -15) translate(5 0)")~"},
        // Mirrored about each shape's own centre (b's centre lies at 115 after its move).
        {"flipHorizontal", R"~(transform="matrix(-1 0 0 1 60 0)")~", R"~(transform="matrix(-1 0 0 1 230 0) translate(5 0)")~"},
        {"flipVertical", R"~(transform="matrix(1 0 0 -1 0 50)")~", R"~(transform="matrix(1 0 0 -1 0 130) translate(5 0)")~"},
        {"group", R"~(<g><rect id="a" x="10" y="20" width="40" height="10"/>)~",
         R"~(<rect id="b" x="100" y="50" width="20" height="30" transform="translate(5 0)"/></g>)~"},
    };
    const std::string original = Canonical(two, "two.svg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Load(two);
        proxy_->executeCommand("selectAll");
        // Selecting reaches the proxy as command state events, so the command is sent only after
        // it has been reported enabled.
        ASSERT_TRUE(host_->PumpUntil([&] { return proxy_->getCommandState(c.command)->enabled; }));
        proxy_->executeCommand(c.command);
        ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("undo")->enabled; }));
        const std::string changed = Store();
        EXPECT_NE(changed.find(c.a), std::string::npos) << changed;
        EXPECT_NE(changed.find(c.b), std::string::npos) << changed;
        // One undo must be enough, although most of these commands touch both shapes.
        proxy_->executeCommand("undo");
        ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("redo")->enabled; }));
        EXPECT_EQ(Canonical(Store(), "undone.svg"), original);
    }

    // A group's transform and paint pass to its members when it is taken apart.
    const std::string grouped = R"~(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300">)~"
                                R"~(<g id="g" transform="translate(10 10)" fill="red"><rect x="1" y="1" width="5" height="5"/>)~"
                                R"~(<circle cx="9" cy="9" r="2" fill="blue" transform="scale(2)"/></g><line x1="0" y1="0" x2="1" y2="1"/></svg>)~";
    Load(grouped);
    proxy_->executeCommand("selectAll");
    ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("ungroup")->enabled; }));
    proxy_->executeCommand("ungroup");
    ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("undo")->enabled; }));
    const std::string apart = Store();
    // The group's translation goes in front of a member's own transform, so the circle keeps
    // scale(2) behind it. The group's red passes to the rectangle, which had no fill; the circle
    // keeps its blue. The line outside the group is unchanged.
    EXPECT_NE(apart.find(R"~(<rect x="1" y="1" width="5" height="5" transform="translate(10 10)" fill="red"/>)~"
                         R"~(<circle cx="9" cy="9" r="2" fill="blue" transform="translate(10 10) scale(2)"/>)~"
                         R"~(<line x1="0" y1="0" x2="1" y2="1"/>)~"),
              std::string::npos)
        << apart;
    EXPECT_EQ(apart.find("<g"), std::string::npos) << apart;
    proxy_->executeCommand("undo");
    ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("redo")->enabled; }));
    EXPECT_EQ(Canonical(Store(), "regrouped.svg"), Canonical(grouped, "grouped.svg"));
}

// The page does not make the copy itself: it sends the host an export request, which must work
// unchanged when the host hands it to exportImage.
TEST_F(EditorPageLive, CopyDrawingAsksTheHostForThePicturesExport)
{
    Load(kBlankDiagram);
    host_->copyRequests.clear();
    // With -1 the whole drawing is meant: the request has the diagram's full size and no viewKey.
    proxy_->executeCommand("copyDrawing", "-1");
    ASSERT_TRUE(host_->PumpUntil([] { return !host_->copyRequests.empty(); }));
    EXPECT_EQ(host_->copyRequests[0], R"({"width":400,"height":300,"format":"image/png","includePrefix":true})");
    // The request answers the host's export as it stands: a PNG of that size.
    std::vector<uint8_t> png;
    std::string argument, error;
    ASSERT_EQ(proxy_->exportImage(png, host_->copyRequests[0], argument, error, {}, 20000), 0) << error;
    // The signature takes 8 bytes, the first chunk's length and type 8 more, and width and height
    // 4 each. The header fields read below need these 24 bytes.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    // PNG stores the width as four bytes, highest first, from byte 16.
    EXPECT_EQ((png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19]), 400);
}

// Takes views through their life: captured from the zoomed page, copied, activated, made primary,
// deleted, stored and loaded again. The host's viewEvents are cut back between the parts, so the
// expected counts below refer to positions in that shortened list.
TEST_F(EditorPageLive, CapturedViewsAreReportedKeptInTheDiagramAndLeftOutOfTemplates)
{
    Load(kBlankDiagram);
    host_->viewEvents.clear();
    // Zoomed in, the page shows a part of the diagram: the view is that part.
    for (int i = 0; i < 6; ++i)
        proxy_->executeCommand("zoomIn");
    proxy_->executeCommand("addView");
    ASSERT_TRUE(host_->PumpUntil([] { return !host_->viewEvents.empty(); }));
    const std::string& added = host_->viewEvents[0];
    EXPECT_EQ(added.rfind("added 1 ", 0), 0u) << added;
    // The width follows the 8 characters of "added 1 ". Below 300 of the diagram's 400 shows that
    // the zoomed part was captured and not the whole.
    EXPECT_LT(std::stod(added.substr(8)), 300.0) << added;
    // The first view becomes the primary one unasked. Which view is active is not part of the
    // list; the proxy keeps it in activeViewKey.
    EXPECT_NE(added.find(R"("isPrimary":true)"), std::string::npos) << added;
    EXPECT_EQ(added.find("isActive"), std::string::npos) << added;
    EXPECT_EQ(proxy_->activeViewKey, 1);
    EXPECT_EQ(proxy_->primaryViewKey, 1);
    // As many steps out as in, because the zoom stays with the shared page and the later tests
    // count on scale 1.
    for (int i = 0; i < 6; ++i)
        proxy_->executeCommand("zoomOut");

    // Copying the view asks for the view's rectangle alone, at its own size.
    host_->copyRequests.clear();
    proxy_->executeCommand("copyDrawing", "1");
    ASSERT_TRUE(host_->PumpUntil([] { return !host_->copyRequests.empty(); }));
    const std::string copy = host_->copyRequests[0];
    EXPECT_NE(copy.find(R"("viewKey":1)"), std::string::npos) << copy;
    // Skips the 8 characters of the member's name, quotes and colon, and reads the whole number
    // behind them. The exported PNG must have this same width.
    const int viewWidth = std::stoi(copy.substr(copy.find(R"("width":)") + 8));
    EXPECT_LT(viewWidth, 300) << copy;
    std::vector<uint8_t> png;
    std::string argument, copyError;
    ASSERT_EQ(proxy_->exportImage(png, copy, argument, copyError, {}, 20000), 0) << copyError;
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ((png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19]), viewWidth);

    // The whole diagram (0) becomes the active one and the view again after it.
    proxy_->executeCommand("activateView", "0");
    ASSERT_TRUE(host_->PumpUntil([] { return proxy_->activeViewKey == 0; }));
    proxy_->executeCommand("activateView", "1");
    ASSERT_TRUE(host_->PumpUntil([] { return proxy_->activeViewKey == 1; }));
    // Leaves just the first "added" event, so the size that the next wait expects does not depend
    // on what the activations reported.
    host_->viewEvents.resize(1);

    // A second view made primary takes the mark from the first; a key of no view changes nothing.
    proxy_->executeCommand("addView");
    ASSERT_TRUE(host_->PumpUntil([] { return host_->viewEvents.size() == 2; }));
    EXPECT_EQ(proxy_->primaryViewKey, 1);
    proxy_->setPrimaryView(2);
    // Two events come from one call: view 1 loses the mark and view 2 gains it, at positions 2 and
    // 3.
    ASSERT_TRUE(host_->PumpUntil([] { return host_->viewEvents.size() == 4; }));
    EXPECT_EQ(host_->viewEvents[2].rfind("changed 1 ", 0), 0u) << host_->viewEvents[2];
    EXPECT_EQ(proxy_->primaryViewKey, 2);
    // There is no view 7. The deletion that follows must arrive as event number 5; an event for
    // key 7 would have taken its place and failed the check on "deleted 2".
    proxy_->setPrimaryView(7);
    proxy_->executeCommand("deleteView", "2");
    ASSERT_TRUE(host_->PumpUntil([] { return host_->viewEvents.size() == 5; }));
    EXPECT_EQ(host_->viewEvents[4].rfind("deleted 2 ", 0), 0u) << host_->viewEvents[4];
    // Deleting the primary view does not pass the mark on to the one left; 0 means no view is
    // primary.
    EXPECT_EQ(proxy_->primaryViewKey, 0);
    // Back to the first event alone, so the deletion after loading is number 2.
    host_->viewEvents.erase(host_->viewEvents.begin() + 1, host_->viewEvents.end());

    // The diagram keeps its views; a template's store leaves them out.
    const std::string stored = Store();
    EXPECT_NE(stored.find(R"(<metadata id="korrinViews">)"), std::string::npos) << stored;
    std::string svg, error;
    ASSERT_EQ(proxy_->storeDiagram(svg, error, R"({"includeViews":false})", {}, 20000), 0) << error;
    EXPECT_EQ(svg.find("korrinViews"), std::string::npos) << svg;
    // Without its views the diagram equals the blank one, so capturing left no other trace in it.
    EXPECT_EQ(Canonical(svg, "template.svg"), Canonical(kBlankDiagram, "blank.svg"));

    // Loaded again, the view is there to delete; then the diagram holds none.
    Load(stored);
    // Key 1 must still name the view after loading, which shows that keys are stored with the
    // views.
    proxy_->executeCommand("deleteView", "1");
    ASSERT_TRUE(host_->PumpUntil([] { return host_->viewEvents.size() == 2; }));
    EXPECT_EQ(host_->viewEvents[1], "deleted 1 []");
    EXPECT_EQ(proxy_->activeViewKey, 0);
    EXPECT_EQ(Store().find("korrinViews"), std::string::npos);
}

// Draw View Rectangle makes a view of the dragged part; Resize gives the active view the
// next dragged part. Resize waits for an active view.
TEST_F(EditorPageLive, ViewsAreDrawnAndResizedByADrag)
{
    Load(kBlankDiagram);
    host_->viewEvents.clear();
    ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("draw_view")->enabled; }));
    // No view exists yet, so there is none to resize. The wait before this shows that the new
    // diagram's command states have begun to arrive.
    EXPECT_FALSE(proxy_->getCommandState("resizeView")->enabled);
    proxy_->executeCommand("draw_view");
    ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("draw_view")->active; }));
    // Dragged from the lower right to the upper left: 150,80 and 50,50 in the diagram. The view
    // still gets its corner at the top left, with width 100 and height 30.
    ASSERT_EQ(host_->Drag(158, 88, 58, 58), "");
    ASSERT_TRUE(host_->PumpUntil([] { return !host_->viewEvents.empty(); }));
    EXPECT_EQ(host_->viewEvents[0].rfind("added 1 100.0", 0), 0u) << host_->viewEvents[0];
    EXPECT_NE(host_->viewEvents[0].find(R"("viewRect":{"left":50,"top":50,"width":100,"height":30})"),
              std::string::npos) << host_->viewEvents[0];
    EXPECT_EQ(proxy_->activeViewKey, 1);

    ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("resizeView")->enabled; }));
    proxy_->executeCommand("resizeView", "1");
    ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("resizeView")->active; }));
    // From 60,60 to 260,160 in the diagram, so the view keeps its key and takes the new place and
    // size instead of a second view being made.
    ASSERT_EQ(host_->Drag(68, 68, 268, 168), "");
    ASSERT_TRUE(host_->PumpUntil([] { return host_->viewEvents.size() == 2; }));
    EXPECT_EQ(host_->viewEvents[1].rfind("changed 1 ", 0), 0u) << host_->viewEvents[1];
    EXPECT_NE(host_->viewEvents[1].find(R"("viewRect":{"left":60,"top":60,"width":200,"height":100})"),
              std::string::npos) << host_->viewEvents[1];
    // The stored diagram must hold the resized rectangle too, as the event alone would not show
    // that.
    EXPECT_NE(Store().find(R"("viewRect":{"left":60,"top":60,"width":200,"height":100})"), std::string::npos);
    // A click without a drag changes nothing and ends the tool.
    proxy_->executeCommand("draw_view");
    ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("draw_view")->active; }));
    ASSERT_EQ(host_->Drag(100, 100, 100, 100), "");
    ASSERT_TRUE(host_->PumpUntil([] { return !proxy_->getCommandState("draw_view")->active; }));
    // The count is still 2: the click made neither a new view nor a change to the old one.
    EXPECT_EQ(host_->viewEvents.size(), 2u);
}

// The page passes a dropped file on by name and place and leaves it to the host what happens with
// it, so its own diagram must stay as it was.
TEST_F(EditorPageLive, FilesDroppedOnTheDiagramGoToTheHostByName)
{
    const std::string dropped = (dir_ / "dropped.svg").string();
    WriteWholeFile(dropped, R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="3" height="4"/></svg>)");
    Load(kBlankDiagram);
    const size_t before = host_->Actions().size();
    // The path is quoted as JSON, so characters that are special there cannot break the
    // parameters.
    const std::string data = R"("data":{"items":[],"files":[)" + Chromium::JsonQuote(dropped) + R"(],"dragOperationsMask":1})";
    // The browser's own order for a drag; the drop is sent after the page has been entered and
    // crossed.
    for (const char* type : {"dragEnter", "dragOver", "drop"})
        ASSERT_EQ(host_->Call("Input.dispatchDragEvent",
                              std::string(R"({"type":")") + type + R"(","x":100,"y":90,)" + data + "}"),
                  "");
    // The name comes without its directory. The place is in client pixels as sent, 100 and 90,
    // without the 8 subtracted as it is for diagram points.
    const std::string want = R"(onDropOnCanvas {"filenames":["dropped.svg"],"clientX":100,"clientY":90})";
    EXPECT_TRUE(host_->PumpUntil([&] {
        const std::vector<std::string> all = host_->Actions();
        return std::find(all.begin() + before, all.end(), want) != all.end();
    })) << host_->ActionsSince(before);
    EXPECT_EQ(Canonical(Store(), "after.svg"), Canonical(kBlankDiagram, "blank.svg")) << "the page keeps its diagram";
}


// The case's place asked in the page: a valid place typed and confirmed reaches the host
// as one location event; an out-of-range latitude or Escape reports nothing.
TEST_F(EditorPageLive, CaseLocationPromptReportsAValidPlace)
{
    struct Case {
        const char *latitude, *key;
        // A latitude runs from -90 to 90, so 95 is refused even though it is a number and
        // confirmed with Enter.
        bool reported;
    } const cases[] = {{"35.5", "Enter", true}, {"95", "Enter", false}, {"35.5", "Escape", false}};
    // A lambda returning nothing, because ASSERT needs a void function. An assertion that fails in
    // here ends the lambda and not the test around it.
    auto key = [](const std::string& name, int code) {
        const std::string k = R"("key":")" + name + R"(","code":")" + name + R"(","windowsVirtualKeyCode":)" +
                              std::to_string(code);
        ASSERT_EQ(host_->Call("Input.dispatchKeyEvent", R"({"type":"keyDown",)" + k + "}"), "");
        ASSERT_EQ(host_->Call("Input.dispatchKeyEvent", R"({"type":"keyUp",)" + k + "}"), "");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.latitude) + " " + c.key);
        Load(kBlankDiagram);
        const size_t before = host_->Actions().size();
        proxy_->executeCommand("requestDossekLocation");
        // The prompt shows with the focus in its first field.
        ASSERT_TRUE(host_->PumpUntil([&] {
            // Every round of the wait asks the page to report "shown" if the latitude field has
            // the focus. The report comes back as an ordinary page request, so it is found among
            // the actions; several may arrive, and the first is enough.
            host_->chromium.Evaluate(host_->page, "if (document.activeElement && document.activeElement.name === "
                                                  "'latitude') window.cefQuery({request: '{\"action\":\"shown\"}'});");
            const std::vector<std::string> all = host_->Actions();
            return std::find(all.begin() + before, all.end(), "shown") != all.end();
        }));
        // The values are written into the fields by script; the key that follows is a real input
        // event and goes to the field that has the focus.
        ASSERT_EQ(host_->Call("Runtime.evaluate",
                              std::string(R"({"expression":"var f = document.querySelector('#locationPrompt');)") +
                                  R"( f.querySelector('[name=latitude]').value = ')" + c.latitude + R"(';)" +
                                  R"( f.querySelector('[name=longitude]').value = '-97.25';)" +
                                  R"( f.querySelector('[name=description]').value = 'Main & 5th';"})"),
                  "");
        key(c.key, std::string(c.key) == "Enter" ? 13 : 27);
        // Collects the location events of this case alone, as the earlier cases' events remain in
        // the host's list.
        auto located = [&] {
            std::vector<std::string> found;
            const std::vector<std::string> all = host_->Actions();
            for (size_t i = before; i < all.size(); ++i)
                if (all[i].rfind("onDossekLocationSet", 0) == 0)
                    found.push_back(all[i]);
            return found;
        };
        if (c.reported) {
            ASSERT_TRUE(host_->PumpUntil([&] { return !located().empty(); })) << host_->ActionsSince(before);
            // The whole list is compared, so a second event for one confirmation would fail. The
            // numbers come as JSON numbers and the ampersand unescaped.
            EXPECT_EQ(located(), std::vector<std::string>{R"(onDossekLocationSet {"latitude":35.5,"longitude":-97.25,)"
                                                          R"("description":"Main & 5th"})"});
        } else {
            // A request the page answers at once marks where its events have got to.
            host_->copyRequests.clear();
            proxy_->executeCommand("copyDrawing", "-1");
            ASSERT_TRUE(host_->PumpUntil([] { return !host_->copyRequests.empty(); }));
            EXPECT_TRUE(located().empty()) << host_->ActionsSince(before);
        }
        key("Escape", 27); // a refused place leaves the prompt open
    }
}

} // namespace

// Corners by clicks: the drag of the first click gives two; Enter, a double click, the right
// button or a click back on the first corner (closed shapes) ends; Escape takes one back.
TEST_F(EditorPageLive, CornerToolsDrawClickByClick)
{
    struct Step {
        char kind;  // 'd' drag from the last point, 'c' click, '2' double click, 'r' right click, 'k' key
        // For kind 'k' x holds the key code, 13 for Enter and 27 for Escape, and y is not used.
        // Otherwise both are a client point, 8 more than the corner it makes.
        int x, y;
    };
    struct Case {
        const char* tool;
        // In the second polyArc case the click makes corner 150,100, Escape takes it back, the
        // next click makes 100,150, and the double click on the same place ends the line without
        // adding a corner. In the structure case 60,60 is near enough to the first corner at 58,58
        // to close the outline instead of adding a fifth point.
        std::vector<Step> steps;
        // Enter after nothing but the first drag leaves a closed shape with two corners, which
        // encloses nothing; that case expects no drawing.
        const char* shape;  // empty: nothing drawn
    } const cases[] = {
        {"draw_polyArc", {{'c', 158, 108}, {'k', 13, 0}},
         R"(<path d="M 50 50 L 150 50 L 150 100" fill="none" stroke="#000000" stroke-width="2" jqv-agent="polyArc"/>)"},
        {"draw_polyArc", {{'c', 158, 108}, {'k', 27, 0}, {'c', 108, 158}, {'2', 108, 158}},
         R"(<path d="M 50 50 L 150 50 L 100 150" fill="none")"},
        {"draw_closedPolyArc", {{'c', 108, 108}, {'r', 108, 108}},
         R"(<path d="M 50 50 L 150 50 L 100 100 Z" fill="#ffffff" fill-opacity="0" stroke="#000000" stroke-width="2" jqv-agent="closedPolyArc"/>)"},
        {"draw_closedPolyArc", {{'k', 13, 0}}, ""},
        {"draw_structure", {{'c', 158, 108}, {'c', 58, 108}, {'c', 60, 60}},
         R"(<g jqv-agent="structure"><path d="M 50 50 L 150 50 L 150 100 L 50 100 Z" fill="none" stroke="#000000" stroke-width="2.5" jqv-agent="structureCore")"},
        {"draw_structureMeasured", {{'c', 158, 108}, {'k', 13, 0}},
         R"(<text x="100" y="42" text-anchor="middle" font-family="sans-serif" font-size="12" fill="#000000" jqv-role="wallLength">100</text>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        ASSERT_NO_FATAL_FAILURE(StartTool(kBlankDiagram, c.tool));
        // The drag common to the cases: it sets the corners 50,50 and 150,50 that the steps build
        // on.
        ASSERT_EQ(host_->Drag(58, 58, 158, 58), "");
        for (const Step& s : c.steps) {
            if (s.kind == 'k')
                ASSERT_EQ(host_->Key(s.x == 13 ? "Enter" : "Escape", s.x), "");
            else
                ASSERT_EQ(host_->Click(s.x, s.y, s.kind == 'r' ? "right" : "left", s.kind == '2' ? 2 : 1), "");
        }
        // Waits for the tool's end and not for undo, because the case that draws nothing never
        // enables undo.
        ASSERT_TRUE(host_->PumpUntil([&] { return !proxy_->getCommandState(c.tool)->active; }));
        const std::string drawn = Store();
        if (*c.shape)
            EXPECT_NE(drawn.find(c.shape), std::string::npos) << drawn;
        else
            EXPECT_EQ(Canonical(drawn, "none.svg"), Canonical(kBlankDiagram, "blank.svg"));
    }
}

TEST_F(EditorPageLive, CalloutPointsAtThePressAndTakesTheTypedNote)
{
    ASSERT_NO_FATAL_FAILURE(StartTool(kBlankDiagram, "draw_callout"));
    // The press is the place pointed at and the release is where the note stands.
    ASSERT_EQ(host_->Drag(58, 58, 158, 58), "");
    ASSERT_TRUE(host_->PumpUntil([] { return !proxy_->getCommandState("draw_callout")->active; }));
    // The field starts with the new note's text selected: typing replaces it.
    ASSERT_EQ(host_->Call("Input.insertText", R"({"text":"Glass & debris"})"), "");
    ASSERT_EQ(host_->Key("Enter", 13), "");
    ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("undo")->enabled; }));
    const std::string drawn = Store();
    // The line runs from the note at 150,50 to the press at 50,50. The arrow's tip lies on the
    // press, with its base 10 back and 4 to each side. The text begins 4 units beyond the line's
    // end, and its ampersand is stored escaped.
    EXPECT_NE(drawn.find(R"(<g jqv-agent="callout"><line x1="150" y1="50" x2="50" y2="50" fill="none" stroke="#ff0000")"
                         R"( stroke-width="2"/><path d="M 50 50 L 60 46 L 60 54 Z" jqv-agent="terminator" fill="#ff0000"/>)"
                         R"(<text x="154" y="55" text-anchor="start" font-family="sans-serif" font-size="16")"
                         R"( fill="#000000">Glass &amp; debris</text></g>)"),
              std::string::npos)
        << drawn;
}

// The dragged box takes the part of each straight stripe inside it away, free stripes and a
// street's alike, in one undo step; other lines and stripes of other forms stay.
TEST_F(EditorPageLive, StripeEraserCutsStripesInsideTheBoxInOneStep)
{
    // Holds one stripe of each sort the eraser cuts, a line in a free stripe and a path in a
    // street, and two shapes it must leave: a plain black line and a free stripe painted by a
    // path.
    const std::string striped =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">)"
        R"(<g jqv-agent="freeStripe"><line x1="50" y1="50" x2="250" y2="50" jqv-role="core"/>)"
        R"(<line x1="50" y1="50" x2="250" y2="50" stroke="#ffffff" stroke-width="3" jqv-role="visibleCore"/></g>)"
        R"(<g jqv-agent="street"><path d="M 50 150 L 250 150" stroke="#f2c200" jqv-agent="stripe"/></g>)"
        R"(<line x1="50" y1="100" x2="250" y2="100" stroke="#000000"/>)"
        R"(<g jqv-agent="freeStripe"><path d="M 50 120 L 250 120" jqv-role="visibleCore"/></g></svg>)";
    Load(striped);
    ASSERT_TRUE(host_->PumpUntil([] { return !proxy_->getCommandState("undo")->enabled; }));
    // The first pass, with a box that touches nothing, must leave no undo step. The check at the
    // end shows it: a single undo then leaves undo disabled, so the cutting pass was the only
    // step.
    for (const bool hits : {false, true}) {
        proxy_->executeCommand("draw_stripeEraser");
        ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("draw_stripeEraser")->active; }));
        // Missing every stripe, then across all three lines from x 100 to 150.
        ASSERT_EQ(hits ? host_->Drag(108, 38, 158, 178) : host_->Drag(300, 200, 350, 250), "");
        ASSERT_TRUE(host_->PumpUntil([] { return !proxy_->getCommandState("draw_stripeEraser")->active; }));
    }
    ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("undo")->enabled; }));
    const std::string erased = Store();
    // Both halves of a cut stripe keep the stroke and role of the stripe they come from.
    for (const char* piece : {
             R"(<line x1="50" y1="50" x2="100" y2="50" fill="none" stroke="#ffffff" stroke-width="3" jqv-role="visibleCore"/>)",
             R"(<line x1="150" y1="50" x2="250" y2="50" fill="none" stroke="#ffffff" stroke-width="3" jqv-role="visibleCore"/>)",
             R"(<path d="M 50 150 L 100 150" stroke="#f2c200" jqv-agent="stripe"/><path d="M 150 150 L 250 150")",
             R"(<line x1="50" y1="100" x2="250" y2="100" stroke="#000000"/>)",
             // A stripe painted by a path is not cut.
             R"(<path d="M 50 120 L 250 120" jqv-role="visibleCore"/>)"})
        EXPECT_NE(erased.find(piece), std::string::npos) << piece << "\n" << erased;
    ASSERT_NO_FATAL_FAILURE(ExpectUndoRestores(striped));
}

// Select's dragged box takes the shapes wholly inside it; the text sizes of what it took then
// step up and down, each step undone alone.
TEST_F(EditorPageLive, BoxSelectionThenTextSizesStep)
{
    // The box used below covers 50,50 to 200,150. The last text starts inside it at x 180 but runs
    // out past 200, so it is not wholly inside and must keep its size.
    const std::string texts =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">)"
        R"(<text x="60" y="70" font-size="16">A</text>)"
        R"(<g><rect x="100" y="100" width="20" height="20"/><text x="100" y="135" font-size="12">B</text></g>)"
        R"(<text x="180" y="70" font-size="16">Far outside</text></svg>)";
    ASSERT_NO_FATAL_FAILURE(StartTool(texts, "draw_selectRectangle"));
    // Nothing is selected yet, so there is no text whose size could change.
    EXPECT_FALSE(proxy_->getCommandState("textLarger")->enabled);
    ASSERT_EQ(host_->Drag(58, 58, 208, 158), "");
    ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("textLarger")->enabled; }));
    EXPECT_FALSE(proxy_->getCommandState("draw_selectRectangle")->active);
    // One step up multiplies the size by 1.25: 16 becomes 20 and 12 becomes 15. The text inside
    // the selected group changes along with the free one.
    proxy_->executeCommand("textLarger");
    ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("undo")->enabled; }));
    const std::string larger = Store();
    for (const char* size : {R"(<text x="60" y="70" font-size="20">A</text>)", R"(font-size="15">B</text>)",
                             R"(font-size="16">Far outside</text>)"})
        EXPECT_NE(larger.find(size), std::string::npos) << size << "\n" << larger;
    proxy_->executeCommand("textSmaller");
    proxy_->executeCommand("textSmaller");
    // One step up and two down would leave sizes below the first ones. A single undo takes back
    // the second step down alone, so 16 and 12 are expected again.
    proxy_->executeCommand("undo");
    ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("redo")->enabled; }));
    const std::string stepped = Store();
    EXPECT_NE(stepped.find(R"(font-size="16">A</text>)"), std::string::npos) << stepped;
    EXPECT_NE(stepped.find(R"(font-size="12">B</text>)"), std::string::npos) << stepped;
}

// Lasso Zoom's dragged box fills the canvas from its top left corner: a view captured then
// starts there and holds the box.
TEST_F(EditorPageLive, LassoZoomShowsTheDraggedBox)
{
    // This zoom tool leaves the diagram itself alone, so there is no change to look at; what the
    // page shows is measured by capturing a view of it.
    ASSERT_NO_FATAL_FAILURE(StartTool(kBlankDiagram, "draw_zoomToSelectRectangle"));
    ASSERT_EQ(host_->Drag(58, 58, 158, 108), "");
    ASSERT_TRUE(host_->PumpUntil([] { return !proxy_->getCommandState("draw_zoomToSelectRectangle")->active; }));
    host_->addedRects.clear();
    proxy_->executeCommand("addView");
    ASSERT_TRUE(host_->PumpUntil([] { return !host_->addedRects.empty(); }));
    const Rasterizer::rClip shown = host_->addedRects[0];
    // The box dragged is 50,50 to 150,100 in the diagram. Half a unit is allowed for rounding here
    // and in the sizes below.
    EXPECT_NEAR(shown.x, 50, 0.5);
    EXPECT_NEAR(shown.y, 50, 0.5);
    EXPECT_GE(shown.width, 99.5);
    EXPECT_GE(shown.height, 49.5);
    // Filled: one side of the box spans the canvas.
    EXPECT_TRUE(shown.width < 110 || shown.height < 55) << shown.width << " x " << shown.height;
    // Steps the shared page's zoom back out for the tests that follow.
    for (int i = 0; i < 10; ++i)
        proxy_->executeCommand("zoomOut");
}

// Erase and Start Over takes every shape in one step, keeps the views and asks the host for a
// template; an empty diagram has nothing to erase.
TEST_F(EditorPageLive, EraseAndStartOverEmptiesTheDiagramInOneStep)
{
    // A stored view, a shape on its own and a shape inside a group: the last two must go and the
    // first must stay.
    const std::string drawn =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">)"
        R"(<metadata id="korrinViews">[{"key":1,"name":"Area","viewRect":{"left":0,"top":0,"width":100,"height":80}}]</metadata>)"
        R"(<rect x="10" y="20" width="40" height="10"/><g><line x1="0" y1="0" x2="50" y2="50" stroke="#000000"/></g></svg>)";
    Load(kBlankDiagram);
    // Waits until the blank diagram's states have come in, so that the check after it does not
    // read those of the previous test.
    ASSERT_TRUE(host_->PumpUntil([] { return !proxy_->getCommandState("undo")->enabled; }));
    EXPECT_FALSE(proxy_->getCommandState("eraseAndStartOver")->enabled);
    Load(drawn);
    ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("eraseAndStartOver")->enabled; }));
    const size_t before = host_->Actions().size();
    proxy_->executeCommand("eraseAndStartOver");
    // Waits on the action's text, counted from `before`, as an earlier request for a template
    // would otherwise satisfy it.
    ASSERT_TRUE(host_->PumpUntil([&] {
        const std::vector<std::string> all = host_->Actions();
        return std::find(all.begin() + before, all.end(), "onSelectTemplate") != all.end();
    })) << host_->ActionsSince(before);
    const std::string erased = Store();
    EXPECT_EQ(erased.find("<rect"), std::string::npos) << erased;
    EXPECT_EQ(erased.find("<line"), std::string::npos) << erased;
    EXPECT_NE(erased.find("korrinViews"), std::string::npos) << erased;
    EXPECT_FALSE(proxy_->getCommandState("eraseAndStartOver")->enabled);
    // The shapes and the group come back with one undo, in the same places.
    ASSERT_NO_FATAL_FAILURE(ExpectUndoRestores(drawn));
}

// Change Orientation puts stalls and counter tops on the other side of their drawn line and
// turns stairs round, inside any transform the shape had; other shapes have one orientation.
TEST_F(EditorPageLive, ChangeOrientationMirrorsSidedShapes)
{
    struct Case {
        // The parking stalls' core line lies at y 50, so mirroring there means y becomes 100 - y.
        // The counter top's line runs along the diagonal, where mirroring exchanges x and y.
        // Stairs turn along their longer side: 100 wide from x 50 gives x becomes 200 - x, and the
        // tall ones get the same for y.
        const char* shape;
        // The counter top's own translate stays in front and the mirror follows it, since the
        // mirror is worked out in the shape's own coordinates.
        const char* after;  // the transform stored afterwards; null: the command stays disabled
    } const cases[] = {
        {R"~(<g jqv-agent="parkingStalls"><line x1="50" y1="50" x2="250" y2="50" jqv-role="core"/>)~"
         R"~(<path d="M 50 50 L 50 140"/></g>)~",
         R"~(transform="matrix(1 0 0 -1 0 100)")~"},
        {R"~(<g jqv-agent="counterTop" transform="translate(5 0)"><line x1="0" y1="0" x2="100" y2="100" jqv-role="core"/>)~"
         R"~(<path d="M 0 0 L 100 100 L 90 110 Z"/></g>)~",
         R"~(transform="translate(5 0) matrix(0 1 1 0 0 0)")~"},
        {R"~(<g jqv-agent="stairs"><rect x="50" y="50" width="100" height="20"/></g>)~",
         R"~(transform="matrix(-1 0 0 1 200 0)")~"},
        {R"~(<g jqv-agent="stairs"><rect x="50" y="50" width="20" height="100"/></g>)~",
         R"~(transform="matrix(1 0 0 -1 0 200)")~"},
        {R"~(<rect x="50" y="50" width="100" height="20"/>)~", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        const std::string svg =
            std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">)") +
            c.shape + "</svg>";
        Load(svg);
        proxy_->executeCommand("selectAll");
        // Each command's state comes as an event of its own.
        ASSERT_TRUE(host_->PumpUntil([&c] {
            return proxy_->getCommandState("delete")->enabled &&
                   (!c.after || proxy_->getCommandState("changeOrientation")->enabled);
        }));
        EXPECT_EQ(proxy_->getCommandState("changeOrientation")->enabled, c.after != nullptr);
        if (!c.after)
            continue;
        proxy_->executeCommand("changeOrientation");
        ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("undo")->enabled; }));
        const std::string turned = Store();
        EXPECT_NE(turned.find(c.after), std::string::npos) << turned;
        ASSERT_NO_FATAL_FAILURE(ExpectUndoRestores(svg));
    }
}

// Properties opens a form for the one selected shape between the modal events; OK changes
// its lines, fill and text in one step; a width of 0 keeps the form open; Escape changes
// nothing.
TEST_F(EditorPageLive, PropertiesFormChangesTheSelectedShapeInOneStep)
{
    // A callout with a selection line marked "core", a visible line, an unfilled arrow head and a
    // text, so one form has to reach several elements and pass over one.
    const std::string svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">)"
        R"(<g jqv-agent="callout"><line x1="10" y1="10" x2="90" y2="50" stroke="#ff0000" stroke-width="2" jqv-role="core"/>)"
        R"(<line x1="10" y1="10" x2="90" y2="50" stroke="#ff0000" stroke-width="2"/>)"
        R"(<path d="M 0 0 L 9 9 L 0 9 Z" fill="#ffffff" fill-opacity="0" stroke="#ff0000"/>)"
        R"(<text x="94" y="55">Glass</text></g></svg>)";
    auto key = [](const std::string& name, int code) { ASSERT_EQ(host_->Key(name, code), ""); };
    // Writes the fields by script and then puts the focus on an input of the form, so that the
    // Enter or Escape sent next goes to the form. Only the width differs between the calls.
    auto fill = [](const char* width) {
        ASSERT_EQ(host_->Call("Runtime.evaluate",
                              std::string(R"({"expression":"var f = document.querySelector('#propertiesForm');)") +
                                  R"( f.querySelector('[name=stroke]').value = '#0000ff';)" +
                                  R"( f.querySelector('[name=strokeWidth]').value = ')" + width + R"(';)" +
                                  R"( f.querySelector('[name=fill]').value = '#00ff00';)" +
                                  R"( f.querySelector('[name=filled]').checked = true;)" +
                                  R"~( f.querySelector('[name=text]').value = 'Glass at curb'; f.querySelector('input').focus()"})~"),
                  "");
    };
    auto seen = [](size_t from, const char* action) {
        const std::vector<std::string> all = host_->Actions();
        return std::find(all.begin() + from, all.end(), action) != all.end();
    };
    Load(svg);
    proxy_->executeCommand("selectAll");
    ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("editProperties")->enabled; }));
    // Escape comes first, with changed values in the fields, so the comparison after it can still
    // be made against the untouched diagram. The selection outlives the form, as the second round
    // opens it again without selecting anew.
    for (const char* how : {"Escape", "0 then Enter"}) {
        SCOPED_TRACE(how);
        const size_t before = host_->Actions().size();
        proxy_->executeCommand("editProperties");
        ASSERT_TRUE(host_->PumpUntil([&] { return seen(before, "modal-dialog-begin"); }));
        // While the form is open the command is disabled, so a second form cannot be opened over
        // it.
        EXPECT_FALSE(proxy_->getCommandState("editProperties")->enabled);
        if (std::string(how) == "Escape") {
            ASSERT_NO_FATAL_FAILURE(fill("4"));
            ASSERT_NO_FATAL_FAILURE(key("Escape", 27));
            ASSERT_TRUE(host_->PumpUntil([&] { return seen(before, "modal-dialog-end"); }));
            EXPECT_EQ(Canonical(Store(), "kept.svg"), Canonical(svg, "svg.svg"));
            continue;
        }
        // A width of 0 is refused on Enter. The form then has to be open still, to take the 4 and
        // the second Enter.
        ASSERT_NO_FATAL_FAILURE(fill("0"));
        ASSERT_NO_FATAL_FAILURE(key("Enter", 13));
        ASSERT_NO_FATAL_FAILURE(fill("4"));
        ASSERT_NO_FATAL_FAILURE(key("Enter", 13));
        ASSERT_TRUE(host_->PumpUntil([&] { return seen(before, "modal-dialog-end"); }));
        const std::vector<std::string> all = host_->Actions();
        // Exactly one end event means that the refused attempt did not close the form.
        EXPECT_EQ(std::count(all.begin() + before, all.end(), "modal-dialog-end"), 1) << host_->ActionsSince(before);
    }
    ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("undo")->enabled; }));
    const std::string changed = Store();
    // The arrow head had opacity 0 and no width of its own. Ticking "filled" makes the opacity 1,
    // and the width of 4 is added to it.
    for (const char* piece :
         {// The selection line keeps its look.
          R"(<line x1="10" y1="10" x2="90" y2="50" stroke="#ff0000" stroke-width="2" jqv-role="core"/>)",
          R"(<line x1="10" y1="10" x2="90" y2="50" stroke="#0000ff" stroke-width="4"/>)",
          R"(fill="#00ff00" fill-opacity="1" stroke="#0000ff" stroke-width="4"/>)", R"(>Glass at curb</text>)"})
        EXPECT_NE(changed.find(piece), std::string::npos) << piece << "\n" << changed;
    ASSERT_NO_FATAL_FAILURE(ExpectUndoRestores(svg));
}

// Save stores the diagram as it stands into the case, unasked.
TEST_F(EditorPageLive, SaveHandsTheDiagramToTheHost)
{
    Load(kBlankDiagram);
    // Both commands send the diagram without a store request from the host; the list is emptied
    // before each, so the second cannot pass on the first one's result.
    for (const char* command : {"save", "saveas"}) {
        host_->stores.clear();
        proxy_->executeCommand(command);
        ASSERT_TRUE(host_->PumpUntil([] { return !host_->stores.empty(); })) << command;
        EXPECT_EQ(Canonical(host_->stores.back(), "saved.svg"), Canonical(kBlankDiagram, "blank.svg"));
    }
}

// A picture the host prepared goes into the middle of the diagram with its own proportion
// (the size it had before the host reduced it), fitted into half the diagram, as one step;
// anything but a picture's data address is refused.
TEST_F(EditorPageLive, ImportedPictureKeepsItsProportionAndOnlyDataAddressesGoIn)
{
    const std::string png = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQ"
                            "DwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
    Load(kBlankDiagram);
    // A script address, an address on a server and a data address that is not a picture: three
    // different reasons to be refused.
    for (const char* refused : {"javascript:alert(1)", "http://127.0.0.1:9/x.png", "data:text/html,<b>x</b>"})
        proxy_->imageImport(refused, 40, 20);
    EXPECT_EQ(Store().find("<image"), std::string::npos);
    // The size passed in sets the proportion, 2 to 1.
    proxy_->imageImport(png, 4000, 2000);
    const std::string stored = Store();
    const size_t at = stored.find("<image");
    ASSERT_NE(at, std::string::npos) << stored;
    // A single image element; the refused addresses have not come in late.
    EXPECT_EQ(stored.find("<image", at + 1), std::string::npos) << stored;
    const std::string image = stored.substr(at, stored.find('>', at) - at);
    // The white space in front of the name keeps "width" from matching the end of a longer name
    // such as "stroke-width". A missing attribute gives "?", which equals none of the expected
    // values.
    const auto attribute = [&](const std::string& name) {
        std::smatch m;
        return std::regex_search(image, m, std::regex("\\s" + name + "=\"([^\"]*)\"")) ? m[1].str() : std::string("?");
    };
    EXPECT_EQ(attribute("xlink:href"), png);
    // Half the diagram's width (200 of 400) limits it: 200 x 100, centred.
    EXPECT_EQ(attribute("width") + " " + attribute("height") + " " + attribute("x") + " " + attribute("y"),
              "200 100 100 100") << image;
    // One undo leads back to the blank diagram, so the refused pictures left no undo steps either.
    ASSERT_NO_FATAL_FAILURE(ExpectUndoRestores(kBlankDiagram));
}

// The map of the diagram's place from a map source of the user's configuration: tiles
// fetched through the host's route into the diagram behind the drawing, in the order the
// host hears of it; opacity and removal as undoable steps; a tile that fails is named;
// views hide the map; a loaded map's source is reported, or reported unavailable.
TEST_F(EditorPageLive, MapOfThePlaceDrawnFromTheChosenSource)
{
    // Builds a PNG of 2 by 2 pixels. The helper c writes a chunk as length, type, data and
    // checksum, and each row is a filter byte 0 followed by two pixels of three bytes. It passes
    // through CommandOutput, which keeps its zero bytes.
    const std::string png = CommandOutput(
        "/usr/bin/python3 -c \"import zlib,struct,sys\n"
        "c=lambda t,d:struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
        "row=b'\\x00'+b'\\x28\\x96\\x46'*2\n"
        "sys.stdout.buffer.write(b'\\x89PNG\\r\\n\\x1a\\n'+c(b'IHDR',struct.pack('>IIBBBBB',2,2,8,2,0,0,0))"
        "+c(b'IDAT',zlib.compress(row*2))+c(b'IEND',b''))\"");
    ASSERT_EQ(png.substr(1, 3), "PNG");
    // Plays the host's tile route. Addresses that are not tiles return false and go on to the
    // database; the custom source gets the picture and the other one a JSON error, whose text must
    // come back to the host below.
    host_->extraRoute = [&png](const std::string& url, std::string& mime, std::string& body) {
        if (url.find("no-server/map/tile") == std::string::npos)
            return false;
        const bool good = url.find("source=ESRICustom") != std::string::npos;
        mime = good ? "image/png" : "application/json";
        body = good ? png : R"({"error":"Tile 19/1/2 of Google: the map source answered HTTP 403"})";
        return true;
    };
    const size_t from = host_->Actions().size();
    proxy_->setProperties(R"({"userSettings":{"gisConfiguration":{"mapSources":[)"
                          R"({"name":"ESRICustom","urls":["http://a/{z}/{x}/{y}","http://b/{z}/{x}/{y}"],"maxZoom":19},)"
                          R"({"name":"Google","key":"k"}]}}})");
    ASSERT_TRUE(host_->PumpUntil([&] { return host_->ActionsSince(from).find("onMapServicesUpdate") != std::string::npos; }));
    const std::string services = host_->ActionsSince(from);
    // The value is the source's place in the configuration, counted from 1, and is what
    // setMapService takes: 1 for the custom source, 2 for Google.
    EXPECT_NE(services.find(R"({"label":"ESRI Custom","value":1,"data":{"selected":false,"hasConfigDialog":true}})"),
              std::string::npos) << services;
    EXPECT_NE(services.find(R"({"label":"Google","value":2,)"), std::string::npos) << services;

    const std::string placed = R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">)"
                               R"(<metadata id="korrinLocation">{"latitude":35.5,"longitude":-97.25,"description":"x"}</metadata>)"
                               R"(<rect x="10" y="10" width="50" height="40"/></svg>)";
    Load(placed);
    host_->mapUpdates.clear();
    const size_t drawn = host_->Actions().size();
    proxy_->executeCommand("setMapService", "1");
    proxy_->executeCommand("getMap");
    ASSERT_TRUE(host_->PumpUntil([] { return !host_->mapUpdates.empty(); }));
    // The end event carries the reason for a failure, so an empty text means that the map was
    // drawn.
    EXPECT_EQ(host_->mapUpdates[0], "");
    const std::string events = host_->ActionsSince(drawn);
    EXPECT_EQ(host_->mapServiceChanges.back(), 1);
    // If the first or second event were missing, its position would be npos, the largest value,
    // and the comparison would fail.
    const size_t change = events.find("onMapServiceChange"), opacity = events.find("onMapOpacityChange"),
                 end = events.find("onMapUpdateEnd");
    EXPECT_TRUE(change < opacity && opacity < end) << events;
    {
        std::lock_guard<std::mutex> g(host_->lock);
        // The tile that holds the place at zoom 19 in the usual web map grid: (-97.25 + 180) / 360
        // * 524288 is 120513.4, so x is 120513. Layer 0 is the first of the source's two
        // addresses.
        EXPECT_NE(std::find_if(host_->requestedUrls.begin(), host_->requestedUrls.end(), [](const std::string& u) {
                      return u.find("no-server/map/tile?source=ESRICustom&layer=0&z=19&x=120513&y=206777") !=
                             std::string::npos;
                  }),
                  host_->requestedUrls.end());
    }
    std::string svg = Store();
    // The layer takes no pointer events, so the drawing in front of it can be used as if there
    // were no map.
    EXPECT_NE(svg.find(R"(<g id="korrinMapLayer" opacity="0.8" pointer-events="none"><image )"), std::string::npos) << svg;
    EXPECT_NE(svg.find("data:image/png;base64,"), std::string::npos);
    EXPECT_NE(svg.find(R"("service":"ESRI Custom","opacity":0.8,"zoom":19)"), std::string::npos) << svg;
    EXPECT_LT(svg.find("korrinMapLayer"), svg.find("<rect")) << "the map stands behind the drawing";

    // Opacity is one step that undo takes back.
    proxy_->executeCommand("setMapOpacity", "0.250000");
    ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("undo")->enabled; }));
    svg = Store();
    // The opacity is kept twice, on the layer that shows it and in the map's metadata, and the two
    // must agree. The 0.250000 sent is stored without its trailing zeros.
    EXPECT_NE(svg.find(R"(opacity="0.25")"), std::string::npos);
    EXPECT_NE(svg.find(R"("opacity":0.25)"), std::string::npos);
    proxy_->executeCommand("undo");
    EXPECT_NE(Store().find(R"(opacity="0.8")"), std::string::npos);

    // A source whose tile fails: the host's reason is reported; the map drawn stays.
    proxy_->executeCommand("setMapService", "2");
    proxy_->executeCommand("getMap");
    ASSERT_TRUE(host_->PumpUntil([] { return host_->mapUpdates.size() == 2; }));
    // The text is the one the tile route put into its JSON answer, passed on word for word.
    EXPECT_EQ(host_->mapUpdates[1], "Tile 19/1/2 of Google: the map source answered HTTP 403");
    EXPECT_NE(Store().find(R"("service":"ESRI Custom")"), std::string::npos);
    // Refresh fetches the kept map's source again.
    proxy_->executeCommand("refreshMap");
    ASSERT_TRUE(host_->PumpUntil([] { return host_->mapUpdates.size() == 3; }));
    EXPECT_EQ(host_->mapUpdates[2], "");
    // Source 2 was chosen before, but the map that is still drawn came from source 1, and
    // refreshing goes back to that one.
    EXPECT_EQ(host_->mapServiceChanges.back(), 1);
    // Configure picks the custom source's second address; its map is drawn from there.
    proxy_->executeCommand("configureMapService");
    // Chooses the second address by its value 1, counted from 0, and presses the form's first
    // button. A missing form is passed over, and the wait below then fails.
    proxy_->browser()->ExecuteScript("var f = document.getElementById('mapServiceForm'); if (f) {"
                                     " f.querySelector('select').value = '1'; f.querySelector('button').click(); }");
    ASSERT_TRUE(host_->PumpUntil([] { return host_->mapUpdates.size() == 4; }));
    EXPECT_EQ(host_->mapUpdates[3], "");
    {
        std::lock_guard<std::mutex> g(host_->lock);
        // The last address requested is a tile of layer 1, so the second address was used for
        // fetching and not merely noted.
        EXPECT_NE(host_->requestedUrls.back().find("source=ESRICustom&layer=1&"), std::string::npos)
            << host_->requestedUrls.back();
    }
    EXPECT_NE(Store().find(R"("layer":1)"), std::string::npos);

    // A view hides the map and offers Show Map checked while it shows it.
    host_->viewEvents.clear();
    proxy_->executeCommand("addView");
    ASSERT_TRUE(host_->PumpUntil([] { return !host_->viewEvents.empty(); }));
    // The command is active while the view shows the map, the opposite of what its name says;
    // suppressing the map turns it off, as the next wait checks.
    ASSERT_TRUE(host_->PumpUntil([] {
        auto* c = proxy_->getCommandState("setViewSuppressMap");
        return c->enabled && c->active;
    }));
    // The arguments go as one text, the view's key and the flag with a comma between them.
    proxy_->callFunction("viewSupressMap", std::to_string(proxy_->activeViewKey) + ",true");
    ASSERT_TRUE(host_->PumpUntil([] { return !proxy_->getCommandState("setViewSuppressMap")->active; }));
    EXPECT_NE(host_->viewEvents.back().find(R"("suppressMap":true)"), std::string::npos) << host_->viewEvents.back();
    proxy_->callFunction("viewSupressMap", std::to_string(proxy_->activeViewKey) + ",false");
    ASSERT_TRUE(host_->PumpUntil([] { return proxy_->getCommandState("setViewSuppressMap")->active; }));

    // Loaded again, the map's source is reported; one the user lacks is unavailable.
    const std::string kept = Store();
    host_->mapServiceChanges.clear();
    Load(kept);
    ASSERT_TRUE(host_->PumpUntil([] { return !host_->mapServiceChanges.empty(); }));
    // The choice is found again by the source's name in the metadata and reported as its number in
    // the present configuration.
    EXPECT_EQ(host_->mapServiceChanges[0], 1);
    std::string other = kept;
    // Exchanges the 23 characters of the member for a name that is not among the configured
    // sources.
    other.replace(other.find(R"("service":"ESRI Custom")"), 23, R"("service":"Street Atlas")");
    const size_t unavailable = host_->Actions().size();
    Load(other);
    ASSERT_TRUE(host_->PumpUntil([&] { return host_->ActionsSince(unavailable).find("onMapServiceUnavailable") != std::string::npos; }));

    // Remove takes the map's pictures and metadata in one step.
    host_->mapServiceChanges.clear();
    proxy_->removeMap();
    svg = Store();
    ASSERT_TRUE(host_->PumpUntil([] { return !host_->mapServiceChanges.empty(); }));
    // -1 reports that no map source is in use any more.
    EXPECT_EQ(host_->mapServiceChanges, std::vector<int>{-1});
    // Layer and metadata share the beginning "korrinMap", so one search covers both. The place is
    // kept, since a new map could be asked for it.
    EXPECT_EQ(svg.find("korrinMap"), std::string::npos) << svg;
    EXPECT_NE(svg.find("korrinLocation"), std::string::npos);
    // The route refers to this test's local png, so it is taken off the shared host before that
    // string is gone.
    host_->extraRoute = nullptr;
}
