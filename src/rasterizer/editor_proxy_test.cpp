/*
 * Tests the editor proxy without a browser, against a fake one that records the scripts it is
 * given. JSON events built by Req enter the proxy either directly through onPageMessage or by way
 * of the host's queue, which the proxy empties through pumpPageEvents while it waits for a reply.
 * The effects are then read from the proxy's state, the recorded scripts and the list of handler
 * calls kept by the host. A host must be given its proxy pointer before its queue is drained.
 */
#include "src/rasterizer/editor_proxy.h"

#include <gtest/gtest.h>

#include <deque>

using namespace Rasterizer;

namespace {

std::unique_ptr<PageRequest> Req(const std::string& json)
{
    auto r = std::make_unique<PageRequest>();
    EXPECT_TRUE(PageRequest::Parse(json, 1, *r)) << json;
    return r;
}

struct FakeBrowser : IEditorBrowser {
    std::vector<std::string> scripts;
    int closed = 0, fitted = 0;
    bool HasMainFrame() const override { return true; }
    void ExecuteScript(const std::string& s) override { scripts.push_back(s); }
    void Close() override { ++closed; }
    void FitToHost() override { ++fitted; }
};

// Page events are queued like posted messages; a script run by the browser may schedule
// events that arrive after a number of waiting rounds.
struct Host : CSvgEditorHandler {
    std::shared_ptr<FakeBrowser> browser = std::make_shared<FakeBrowser>();
    std::deque<std::unique_ptr<PageRequest>> queue;
    CSvgEditorProxy* proxy = nullptr;
    std::vector<std::string> calls;
    std::string url;

    std::shared_ptr<IEditorBrowser> getBrowser(int) override { return browser; }
    bool made = true;  // what creating a browser answers
    bool createBrowser(const std::string& u) override { url = u; return made; }
    void postPageRequest(std::unique_ptr<PageRequest> r) override { queue.push_back(std::move(r)); }
    void pumpPageEvents() override { Drain(); }
    void Drain()
    {
        // Each event leaves the queue before it is handled, because handling may add more, and
        // those are handled in the same call. An event put back at once would therefore loop
        // forever, so the proxy has to keep deferred events until its wait is over.
        while (!queue.empty()) {
            auto r = std::move(queue.front());
            queue.pop_front();
            proxy->onPageMessage(std::move(r));
        }
    }
    void onLoadComplete() override { calls.push_back("loadComplete"); }
    void onStore(const std::string& s) override { calls.push_back("store:" + s); }
    void onEditorReady() override { calls.push_back("ready"); }
    void onMapOpacityChange(double v) override { calls.push_back("opacity:" + std::to_string(v)); }
    void onDiagramStateChange() override { calls.push_back("changed"); }
    void onException(const std::string&, int errNbr, const std::string& summary, const std::string&, bool logOnly) override
    {
        calls.push_back("exception:" + summary + ":" + std::to_string(errNbr) + (logOnly ? ":log" : ""));
    }
    void onViewDeleted(int key, const std::string& views) override
    {
        // The active view is already forgotten when the host hears of the deletion.
        calls.push_back("deleted:" + std::to_string(key) + ":" + views + ":active " +
                        std::to_string(proxy->activeViewKey) + (proxy->activeViewRect ? " rect" : ""));
    }
    void onViewAdded(std::shared_ptr<svgDiagramView> v, const std::string& views) override
    {
        calls.push_back("added:" + std::to_string(v->key) + ":" + views);
    }
    void onViewStateChanged(std::shared_ptr<svgDiagramView> v, const std::string& views) override
    {
        calls.push_back("state:" + std::to_string(v->key) + ":" + views);
    }
};

struct Fixture : ::testing::Test {
    Host host;
    // Declared after host, so it is built from an existing host and destroyed before it.
    CSvgEditorProxy proxy{&host};
    void SetUp() override
    {
        host.proxy = &proxy;
        // Skips startup: the created event alone takes the proxy to state 2, which is enough for
        // script calls and waits. In these tests state 0 is unstarted, 1 requested, 2 browser
        // created, 3 editor ready and 4 closing.
        proxy.onPageMessage(Req(R"({"action":"onBrowserCreated","value":7})"));
        ASSERT_EQ(proxy.state, 2);
        ASSERT_EQ(proxy.browser(), host.browser);
    }
    void Post(const std::string& json) { host.queue.push_back(Req(json)); }
};

} // namespace

TEST_F(Fixture, WaitTakesItsEventAndDefersTheRest)
{
    Post(R"({"action":"onCommandBegin","argument":"draw_rect"})");
    Post(R"({"action":"store","value":"<svg a/>"})");
    Post(R"({"action":"store","value":"<svg b/>"})");  // the later store wins
    std::string svg, error;
    // One pump delivers all three queued events. The wait keeps the last store as its result,
    // neither store reaches onStore, and the command event is posted back for the next Drain.
    ASSERT_EQ(proxy.storeDiagram(svg, error, "{}", {}, 1000), 0) << error;
    EXPECT_EQ(svg, "<svg b/>");
    EXPECT_FALSE(proxy.getCommandState("draw_rect")->active) << "held back until the wait ended";
    EXPECT_TRUE(host.calls.empty());
    host.Drain();
    EXPECT_TRUE(proxy.getCommandState("draw_rect")->active);
    EXPECT_EQ(host.browser->scripts.back(), "window.korrin.cef.storeDiagram({});");
}

TEST_F(Fixture, LoadConsumesLoadCompleteOnlyWhenWaiting)
{
    proxy.modified = true;
    Post(R"({"action":"loadComplete"})");
    std::string error;
    // The waiting load takes loadComplete for itself, so the handler hears nothing, and modified
    // is false afterwards. After loadDiagramAsync nobody waits, and the same event reaches
    // onLoadComplete.
    ASSERT_EQ(proxy.loadDiagram("<svg t='it''s'/>", error, {}, 1000), 0);
    EXPECT_FALSE(proxy.modified);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(host.browser->scripts.back().rfind(R"(window.korrin.cef.loadDiagram({"diagram":")", 0), 0u);
    EXPECT_NE(host.browser->scripts.back().find("svg t='it''s'/>\"});"), std::string::npos);
    proxy.loadDiagramAsync("<svg/>");
    proxy.onPageMessage(Req(R"({"action":"loadComplete"})"));
    EXPECT_EQ(host.calls, std::vector<std::string>{"loadComplete"});
}

TEST_F(Fixture, FailuresOfAWait)
{
    std::string error;
    std::unique_ptr<PageRequest> reply;
    int rounds = 0;
    // With no time to wait the result is 18 without a single progress call, while 120 ms gives
    // exactly three. The count ties this test to the length of the proxy's waiting round.
    EXPECT_EQ(proxy.callFunctionAndWait("f", "1", "x", reply, error, [&] { ++rounds; }, 0), 18);
    EXPECT_EQ(error, "Timeout occurred");
    EXPECT_EQ(rounds, 0);
    EXPECT_EQ(proxy.callFunctionAndWait("f", "1", "x", reply, error, [&] { ++rounds; }, 120), 18);
    EXPECT_EQ(rounds, 3);

    // An exception event ends the wait with 10 instead of 18. This one carries its JSON as a
    // string and its summary becomes the error; the next carries an object marked logOnly, leaves
    // the general error text and is the only one passed to onException.
    Post(R"({"action":"onException","value":"{\"summary\":\"bad\"}"})");
    EXPECT_EQ(proxy.callFunctionAndWait("f", "1", "x", reply, error, {}, 1000), 10);
    EXPECT_EQ(error, "bad");
    Post(R"({"action":"onException","value":{"summary":"s","errNbr":5,"logOnly":true}})");
    EXPECT_EQ(proxy.callFunctionAndWait("f", "1", "x", reply, error, {}, 1000), 10);
    EXPECT_EQ(error, "Diagram editor error");
    EXPECT_EQ(host.calls, std::vector<std::string>{"exception:s:5:log"});
    EXPECT_FALSE(proxy.IsWaiting());

    proxy.closeBrowser();
    EXPECT_EQ(proxy.state, 4);
    EXPECT_EQ(host.browser->closed, 1);
    // The marker shows that a call after closeBrowser fails with 10 and leaves the error text
    // untouched.
    error = "kept";
    EXPECT_EQ(proxy.callFunctionAndWait("f", "1", "x", reply, error, {}, 1000), 10);
    EXPECT_EQ(error, "kept");
}

TEST_F(Fixture, ExportDecodesTheImage)
{
    // Six base64 characters and two of padding carry four bytes: 0x89, P, N and G. The second
    // event further down has no base64 marker and gives the decode error.
    Post(R"({"action":"export","argument":"view 1","value":"data:image/png;base64,iVBORw=="})");
    std::vector<uint8_t> image;
    std::string argument, error;
    ASSERT_EQ(proxy.exportImage(image, R"({"format":"png"})", argument, error, {}, 1000), 0) << error;
    EXPECT_EQ(image, (std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));
    EXPECT_EQ(argument, "view 1");
    Post(R"({"action":"export","value":"data:image/png,xyz"})");
    EXPECT_EQ(proxy.exportImage(image, "{}", argument, error, {}, 1000), 10);
    EXPECT_EQ(error, "export image decode error");
}

TEST_F(Fixture, EventsChangeStateOnlyWhenTheirConditionHolds)
{
    // The rows run in order on one proxy and build on each other: call is the latest handler call
    // so far, and modified keeps its value until a row changes it. So the empty store still shows
    // changed and true from the row before. Moving or adding a row can change what later rows must
    // expect.
    struct Case {
        const char* json;
        const char* command;  // checked command, or empty
        bool enabled, active;
        const char* call;  // last handler call, or empty
        bool modified;
    } cases[] = {
        {R"({"action":"onCommandEnable","argument":"copy","value":true})", "copy", true, false, "", false},
        {R"({"action":"onCommandEnable","argument":"copy","value":"false"})", "copy", true, false, "", false},
        {R"({"action":"onCommandEnable","argument":"copy","value":false})", "copy", false, false, "", false},
        {R"({"action":"onCommandBegin","argument":"draw_line"})", "draw_line", false, true, "", false},
        {R"({"action":"onCommandBegin","argument":"no_such"})", "", false, false, "", false},
        {R"({"action":"oncommandend","argument":"draw_line"})", "draw_line", false, true, "", false},
        {R"({"action":"onDiagramStateChange","value":false})", "", false, false, "", false},
        {R"({"action":"onDiagramStateChange","value":true})", "", false, false, "changed", true},
        {R"({"action":"store","value":""})", "", false, false, "changed", true},
        {R"({"action":"store","value":"<svg/>"})", "", false, false, "store:<svg/>", false},
        {R"({"action":"onMapOpacityChange","value":1})", "", false, false, "store:<svg/>", false},
        {R"({"action":"onMapOpacityChange","value":0.5})", "", false, false, "opacity:0.500000", false},
        {R"({"action":"onCommandEnd","argument":"draw_line"})", "draw_line", false, false, "opacity:0.500000", false},
    };
    // The string "false" is not the boolean and leaves copy enabled, and an action name in the
    // wrong case is ignored. Opacity 1 is not passed on, while 0.5 arrives as 0.500000, the six
    // decimals of std::to_string.
    for (const auto& c : cases) {
        proxy.onPageMessage(Req(c.json));
        if (*c.command) {
            auto* s = proxy.getCommandState(c.command);
            ASSERT_TRUE(s);
            EXPECT_EQ(s->enabled, c.enabled) << c.json;
            EXPECT_EQ(s->active, c.active) << c.json;
        }
        EXPECT_EQ(host.calls.empty() ? "" : host.calls.back(), c.call) << c.json;
        EXPECT_EQ(proxy.modified, c.modified) << c.json;
    }
    EXPECT_TRUE(proxy.getCommandState("renameView")->enabled);
    EXPECT_EQ(EditorCommandNames().size(), 67u);
}

TEST_F(Fixture, CommandsAndViews)
{
    auto* rect = proxy.getCommandState("draw_rect");
    // Ids are assigned from outside the proxy; executeCommandById finds the command by them and
    // returns false for an unknown one such as 1.
    rect->id = 4100;
    EXPECT_FALSE(proxy.executeCommandById(1));
    ASSERT_TRUE(proxy.executeCommandById(4100));
    EXPECT_EQ(host.browser->scripts.back(), R"(window.korrin.cef.executeCommand("draw_rect");)");
    // Running a drawing command that is already active sends abortCurrentDraw in place of its
    // name.
    rect->active = true;
    proxy.executeCommandById(4100);
    EXPECT_EQ(host.browser->scripts.back(), R"(window.korrin.cef.executeCommand("abortCurrentDraw");)");

    // The value lists the views; the 5 is not an object and must not upset the reading. The view's
    // flags set both keys to 3, and the list handed to the host no longer has isActive.
    proxy.onPageMessage(Req(R"({"action":"onViewAdded","argument":3,"value":[{"key":3,"isActive":true,"isPrimary":true,"viewRect":{"x":1,"y":2,"width":3,"height":4}},5]})"));
    EXPECT_EQ(proxy.activeViewKey, 3);
    EXPECT_EQ(proxy.primaryViewKey, 3);
    ASSERT_TRUE(host.calls.size() == 1 && host.calls[0].find("isActive") == std::string::npos) << host.calls[0];
    ASSERT_TRUE(proxy.activeViewRect);
    const size_t before = host.browser->scripts.size();
    proxy.setPrimaryView(3);
    EXPECT_EQ(host.browser->scripts.size(), before);
    proxy.executeViewCommandById(4100);
    EXPECT_EQ(host.browser->scripts.back(), R"(window.korrin.cef.executeCommand("draw_rect",3);)");

    proxy.onPageMessage(Req(R"({"action":"onViewDeleted","argument":3,"value":[]})"));
    EXPECT_EQ(proxy.activeViewKey, 0);
    EXPECT_EQ(proxy.primaryViewKey, 0);
    EXPECT_FALSE(proxy.activeViewRect);
    EXPECT_EQ(host.calls.back(), "deleted:3:[]:active 0");

    // Another "onView" action moves the active and primary views but reaches no handler.
    const size_t heard = host.calls.size();
    proxy.onPageMessage(Req(R"({"action":"onViewRenamed","argument":4,"value":[{"key":4,"isActive":true,"isPrimary":true}]})"));
    EXPECT_EQ(proxy.activeViewKey, 4);
    EXPECT_EQ(proxy.primaryViewKey, 4);
    EXPECT_EQ(host.calls.size(), heard);
    proxy.onPageMessage(Req(R"({"action":"onViewStateChanged","argument":4,"value":[{"key":4,"isActive":true}]})"));
    EXPECT_EQ(host.calls.back(), R"(state:4:[{"key":4}])");
}

// Page calls with a JSON argument send it compact, with line separators escaped, and drop
// an argument that is not JSON.
TEST_F(Fixture, JsonPageCallsAreCompactAndEscaped)
{
    using Call = void (CSvgEditorProxy::*)(const std::string&);
    const std::pair<const char*, Call> calls[] = {
        {"setAvailableAttachments", &CSvgEditorProxy::setAvailableAttachments},
        {"setAvailableEvidence", &CSvgEditorProxy::setAvailableEvidence},
        {"addAttachment", &CSvgEditorProxy::addAttachment},
        {"setProperties", &CSvgEditorProxy::setProperties},
        {"setPreferences", &CSvgEditorProxy::setPreferences},
        {"setLocation", &CSvgEditorProxy::setLocation},
    };
    // The spaces between tokens go, the apostrophe stays, and the raw line separator becomes an
    // escape.
    for (const auto& [name, call] : calls) {
        (proxy.*call)("[ {\"name\": \"O'B\xE2\x80\xA8\\\"x\"} ]");
        EXPECT_EQ(host.browser->scripts.back(),
                  std::string("window.korrin.cef.") + name + "([{\"name\":\"O'B\\u2028\\\"x\"}]);");
        // The next text starts as a number but goes on past it. Sent unparsed it would close the
        // call and run a second one, so the script count must not move.
        const size_t sent = host.browser->scripts.size();
        (proxy.*call)("1);alert(2");
        EXPECT_EQ(host.browser->scripts.size(), sent) << name;
    }
}

TEST(EditorProxy, StartupOnceAndReady)
{
    Host host;
    CSvgEditorProxy proxy(&host);
    host.proxy = &proxy;
    // Bad JSON throws before the state changes, so a later startup still works; an empty text is
    // accepted.
    EXPECT_THROW(proxy.startup("[1"), std::runtime_error);
    EXPECT_EQ(proxy.state, 0);
    proxy.startup("");
    EXPECT_EQ(proxy.state, 1);
    EXPECT_EQ(host.url.rfind("http://localhost/cef_editor.html?c=", 0), 0u);
    // Cleared so that a second createBrowser call would show: startup makes no new browser once
    // the editor is requested.
    host.url.clear();
    proxy.startup("{}");
    EXPECT_TRUE(host.url.empty());
    {
        // A browser that cannot be made still leaves the editor requested.
        Host failing;
        failing.made = false;
        CSvgEditorProxy other(&failing);
        other.startup("");
        EXPECT_EQ(other.state, 1);
    }
    proxy.onPageMessage(Req(R"({"action":"onBrowserCreated","value":1})"));
    // Readiness fits the browser to its host, calls onEditorReady and, as the last script, reports
    // the clipboard state to the page.
    proxy.onPageMessage(Req(R"({"action":"onEditorReady"})"));
    EXPECT_EQ(proxy.state, 3);
    EXPECT_EQ(host.browser->fitted, 1);
    EXPECT_EQ(host.calls, std::vector<std::string>{"ready"});
    EXPECT_EQ(host.browser->scripts.back(), "window.korrin.cef.clipboardContentChanged(false);");
}
