// The editor proxy driving a small editor page of our own in headless Chromium.
#include "platform/chromium/headless_chromium.h"
#include "src/rasterizer/editor_proxy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

using namespace Rasterizer;

namespace {

// Lets the proxy address one page of the shared Chromium by its number. It holds only a reference,
// so the Host that owns the Chromium must outlive it.
struct PageBrowser : IEditorBrowser {
    Chromium::HeadlessChromium& chromium;
    int page;
    PageBrowser(Chromium::HeadlessChromium& c, int p) : chromium(c), page(p) {}
    bool HasMainFrame() const override { return chromium.IsAlive(); }
    void ExecuteScript(const std::string& s) override { chromium.Evaluate(page, s); }
    void Close() override { chromium.ClosePage(page); }
    void FitToHost() override {}
};

// Page events cross from the browser's thread through a queue, like posted messages.
struct Host : CSvgEditorHandler {
    Chromium::HeadlessChromium chromium;
    std::string pageHtml;
    std::mutex lock;
    std::vector<std::unique_ptr<PageRequest>> queue;
    // Set by the test once the proxy exists, because the proxy's constructor already takes the
    // host. pumpPageEvents dereferences it, so it must be set before the first event is pumped.
    CSvgEditorProxy* proxy = nullptr;
    std::map<int, std::shared_ptr<PageBrowser>> browsers;

    void Post(std::unique_ptr<PageRequest> r)
    {
        std::lock_guard<std::mutex> g(lock);
        queue.push_back(std::move(r));
    }
    std::shared_ptr<IEditorBrowser> getBrowser(int id) override { return browsers[id]; }
    bool createBrowser(const std::string& url) override
    {
        Chromium::PageHandlers h;
        // CreatePage gives the page number only after the handlers are handed over, so onQuery
        // reads it through this shared cell, filled in below.
        auto id = std::make_shared<int>(0);
        h.onQuery = [this, id](const std::string& q) {
            auto r = std::make_unique<PageRequest>();
            if (PageRequest::Parse(q, *id, *r))
                Post(std::move(r));
        };
        h.resource = [this](const std::string& u, std::string& mime, std::string& body) {
            // Only the start of the URL is compared, so a query string after the page name is
            // accepted.
            if (u.rfind("http://localhost/cef_editor.html", 0) != 0)
                return false;
            mime = "text/html";
            body = pageHtml;
            return true;
        };
        *id = chromium.CreatePage(h, 30000);
        if (*id <= 0)
            return false;
        browsers[*id] = std::make_shared<PageBrowser>(chromium, *id);
        // Queued before Navigate starts the page, so the proxy hears of its browser ahead of the
        // page's own events.
        auto created = std::make_unique<PageRequest>();
        PageRequest::Parse(R"({"action":"onBrowserCreated","value":)" + std::to_string(*id) + "}", *id, *created);
        Post(std::move(created));
        std::string error;
        EXPECT_TRUE(chromium.Navigate(*id, url, error, 30000)) << error;
        return true;
    }
    void postPageRequest(std::unique_ptr<PageRequest> r) override { Post(std::move(r)); }
    void pumpPageEvents() override
    {
        std::vector<std::unique_ptr<PageRequest>> taken;
        {
            std::lock_guard<std::mutex> g(lock);
            // Swapping the queue out lets the events be handled without the lock: the proxy may
            // call postPageRequest while handling one, and locking this mutex again on the same
            // thread would deadlock. Events added meanwhile wait for the next pump.
            taken.swap(queue);
        }
        for (auto& r : taken)
            proxy->onPageMessage(std::move(r));
    }
};

bool GroupGone(pid_t pid)
{
    for (int i = 0; i < 50; ++i) {
        // Signal 0 sends nothing and only probes; the negative pid names the process group, and
        // ESRCH means that no process of it is left. Fifty tries 100 ms apart give about 5
        // seconds.
        if (kill(-pid, 0) != 0 && errno == ESRCH)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace

TEST(EditorProxyLive, WaitsDefersAndKeepsTextsIntact)
{
    Host host;
    std::ifstream in(std::string(VISTREL_TEST_DATA_DIR) + "/rasterizer/test_editor.html");
    std::stringstream ss;
    ss << in.rdbuf();
    host.pageHtml = ss.str();
    Chromium::HeadlessChromium::Options options;
    options.firstReplyMs = 30000;  // a shared machine may start slowly
    std::string error;
    ASSERT_TRUE(host.chromium.Start(options, error)) << error;
    const pid_t pid = host.chromium.Pid();
    {
        // The inner scope destroys the proxy before the browser is stopped.
        CSvgEditorProxy proxy(&host);
        host.proxy = &proxy;
        proxy.startup(R"({"ready":"onEditorReady"})");
        for (int i = 0; i < 600 && proxy.state != CSvgEditorProxy::kReady; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            host.pumpPageEvents();
        }
        ASSERT_EQ(proxy.state, CSvgEditorProxy::kReady);

        // Mixes what a script literal could damage: both kinds of quote, characters of two, three
        // and four UTF-8 bytes, a line separator, a closing script tag and a backslash before an
        // n. The stored text must equal it byte for byte.
        const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg'><text>it's \"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\" "
                                "\xE2\x80\xA8 </script> \\n</text></svg>";
        int rounds = 0;
        ASSERT_EQ(proxy.loadDiagram(svg, error, [&] { ++rounds; }, 10000), 0) << error;
        EXPECT_GE(rounds, 1);  // the page answers after 200 ms: the wait reports progress meanwhile
        EXPECT_FALSE(proxy.getCommandState("draw_rect")->active) << "held back during the wait";
        host.pumpPageEvents();
        EXPECT_TRUE(proxy.getCommandState("draw_rect")->active);

        std::string stored;
        ASSERT_EQ(proxy.storeDiagram(stored, error, "{}", {}, 10000), 0) << error;
        EXPECT_EQ(stored, svg);

        std::unique_ptr<PageRequest> reply;
        // No event named never arrives, so the 300 ms run out and the result is 18, the timeout
        // code.
        EXPECT_EQ(proxy.callFunctionAndWait("storeDiagram", "{}", "never", reply, error, {}, 300), 18);
        EXPECT_EQ(error, "Timeout occurred");
        host.pumpPageEvents();  // the store that came meanwhile was held back, then reached the handler

        proxy.executeCommand("copy", "true");
        for (int i = 0; i < 100 && !proxy.getCommandState("copy")->enabled; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            host.pumpPageEvents();
        }
        EXPECT_TRUE(proxy.getCommandState("copy")->enabled);
        proxy.closeBrowser();
        EXPECT_EQ(proxy.state, CSvgEditorProxy::kClosing);
    }
    host.chromium.Stop();
    EXPECT_TRUE(GroupGone(pid)) << "browser processes left behind";
}
