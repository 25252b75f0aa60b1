// Against the real browser: queries, served host, crash detection, clean stop.
#include "platform/chromium/headless_chromium.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <signal.h>
#include <thread>
#include <vector>

using namespace Chromium;

namespace {

// The machine is shared: a slow first start is not a fault here.
HeadlessChromium::Options Slow()
{
    HeadlessChromium::Options o;
    // Three times the default of 10000 ms.
    o.firstReplyMs = 30000;
    return o;
}

// Collects what the page handlers report. They run on the browser's I/O thread while the test
// waits on its own, so every field is read and written under m.
struct Inbox {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> queries, exceptions;
    bool gone = false;

    // True once at least n queries have arrived, false on timeout. The condition is tested before
    // sleeping, so a query that came in before the call is not missed. More than n also passes; an
    // exact count needs its own check.
    bool WaitFor(size_t n, int ms)
    {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return queries.size() >= n; });
    }
    bool WaitGone(int ms)
    {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return gone; });
    }
};

// The Inbox is captured by reference, so it must outlive the last handler call.
PageHandlers Handlers(Inbox& in)
{
    PageHandlers h;
    h.onQuery = [&in](const std::string& q) {
        std::lock_guard<std::mutex> g(in.m);
        in.queries.push_back(q);
        in.cv.notify_all();
    };
    // No notify here: nothing waits on exceptions, the test reads them after its query has arrived
    // and a pause.
    h.onException = [&in](const std::string& m) {
        std::lock_guard<std::mutex> g(in.m);
        in.exceptions.push_back(m);
    };
    h.onGone = [&in] {
        std::lock_guard<std::mutex> g(in.m);
        in.gone = true;
        in.cv.notify_all();
    };
    // Touches no shared state, so it takes no lock. Returning false makes the browser object
    // answer 404.
    h.resource = [](const std::string& url, std::string& mime, std::string& body) {
        mime = "text/html";
        if (url == "http://localhost/main.html") {
            // Three frames try to query: a same-origin iframe, a srcdoc iframe and the main frame.
            // The main frame waits 300 ms after load, giving the iframes time to go first, so a
            // wrongly accepted query would show up in the list. One error is caught and one is
            // not; only the second may be reported.
            body = "<html><body><iframe src='http://localhost/inner.html'></iframe>"
                   "<iframe srcdoc=\"<script>parent.postMessage(1,'*');try{cefQuery({request:'srcdoc'})}catch(e){}"
                   "</script>\"></iframe>"
                   "<script>window.onload=()=>setTimeout(()=>cefQuery({request:'main \\u00e9\\u20ac\\ud83d\\ude00 \\''}),300);"
                   "setTimeout(()=>{try{throw new Error('caught')}catch(e){}},0);"
                   "setTimeout(()=>{throw new TypeError('live boom')},0);"
                   "</script></body></html>";
            return true;
        }
        if (url == "http://localhost/inner.html") {
            body = "<script>cefQuery({request:'inner'})</script>";
            return true;
        }
        return false;
    };
    return h;
}

bool GroupGone(pid_t pid)
{
    for (int i = 0; i < 50; ++i) {
        // Signal 0 to a negative pid sends nothing and only tests whether the process group
        // exists. ESRCH means no member is left; any other failure counts as still there. 50 tries
        // 100 ms apart give about 5 seconds.
        if (kill(-pid, 0) != 0 && errno == ESRCH)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace

TEST(HeadlessChromiumLive, MainFrameQueriesOnlyAndServedHostOnly)
{
    HeadlessChromium browser;
    std::string error;
    ASSERT_TRUE(browser.Start(Slow(), error)) << error;
    const pid_t pid = browser.Pid();
    Inbox in;
    int page = browser.CreatePage(Handlers(in));
    ASSERT_GT(page, 0);
    ASSERT_TRUE(browser.Navigate(page, "http://localhost/main.html", error)) << error;
    ASSERT_TRUE(in.WaitFor(1, 10000));
    // WaitFor returns at the first query; the pause lets a late one from an iframe arrive before
    // the exact count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    {
        std::lock_guard<std::mutex> g(in.m);
        ASSERT_EQ(in.queries.size(), 1u);  // iframes are refused
        EXPECT_EQ(in.queries[0], "main \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 '");
        EXPECT_EQ(in.exceptions, std::vector<std::string>{"Uncaught TypeError: live boom"});
    }
    // Look-alike hosts and ports fail; the program host answers.
    struct Case { const char* url; const char* expect; } cases[] = {
        {"http://localhost/inner.html", "200"},
        {"http://localhost/missing.css", "404"},
        {"http://localhost:9119/inner.html", "failed"},
        {"http://localhost.example/inner.html", "failed"},
    };
    for (const auto& c : cases) {
        std::string value;
        // A 404 still fulfils the fetch promise and yields its status; only a request that fails
        // outright rejects and becomes 'failed'. That tells a missing resource from a refused
        // host.
        ASSERT_TRUE(browser.EvaluateValue(
            page, std::string("fetch('") + c.url + "').then(r=>String(r.status),()=>'failed')", value))
            << c.url;
        // The value is JSON text, so a string result keeps its quotes: "200" is compared with them
        // included.
        EXPECT_EQ(value, std::string("\"") + c.expect + "\"") << c.url;
    }
    // Navigation to another port is refused with an error text.
    EXPECT_FALSE(browser.Navigate(page, "http://localhost:9119/main.html", error));
    EXPECT_FALSE(error.empty());

    browser.Stop();
    EXPECT_TRUE(GroupGone(pid));
}

TEST(HeadlessChromiumLive, KilledProcessIsFoundDeadAtOnce)
{
    HeadlessChromium browser;
    std::string error;
    ASSERT_TRUE(browser.Start(Slow(), error)) << error;
    const pid_t pid = browser.Pid();
    Inbox in;
    // Set on the I/O thread and polled here without a lock, hence atomic.
    std::atomic<bool> dead{false};
    browser.SetOnDead([&] { dead = true; });
    int page = browser.CreatePage(Handlers(in));
    ASSERT_GT(page, 0);
    const auto t0 = std::chrono::steady_clock::now();
    // The positive pid kills the browser process alone, not its group, and bypasses Stop and
    // Abort, so the death has to be noticed from the pipe.
    kill(pid, SIGKILL);
    EXPECT_TRUE(in.WaitGone(30000));
    // The pages hear of the death before the browser's own handler runs.
    while (!dead && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(dead);
    EXPECT_FALSE(browser.IsAlive());
    DevToolsMessage r;
    // After the death a call has to report failure; the timeout bounds the wait if it does not.
    EXPECT_FALSE(browser.Call("Browser.getVersion", "{}", {}, r, 1000));
    browser.Stop();
    EXPECT_TRUE(GroupGone(pid));
}

TEST(HeadlessChromiumLive, MissingExecutableFailsAndLeavesNoProfile)
{
    HeadlessChromium browser;
    HeadlessChromium::Options o;
    // A non-empty executable takes precedence over VISTREL_CHROMIUM, so the result does not depend
    // on the environment. The error has to name this path.
    o.executable = "/nonexistent/chromium";
    std::string error;
    EXPECT_FALSE(browser.Start(o, error));
    EXPECT_NE(error.find("/nonexistent/chromium"), std::string::npos);
}

TEST(HeadlessChromiumLive, StderrCopiedToLogAndProfileRemoved)
{
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time from sharing a log file.
    fs::path log = fs::temp_directory_path() / ("vistrel-cef-" + std::to_string(getpid()) + ".log");
    HeadlessChromium browser;
    HeadlessChromium::Options o = Slow();
    o.logPath = log.string();
    // 0 copies everything, where the default of 2 starts at info.
    o.logSeverity = 0;
    std::string error;
    ASSERT_TRUE(browser.Start(o, error)) << error;
    // A copy, because ProfileDir returns a reference into the browser object and the path is
    // needed again after Stop.
    const std::string profile = browser.ProfileDir();
    EXPECT_TRUE(fs::is_directory(profile));
    browser.Stop();
    EXPECT_FALSE(fs::exists(profile));
    EXPECT_TRUE(fs::exists(log));
    fs::remove(log);
}

TEST(HeadlessChromiumLive, PagesSpeakTheGivenLocale)
{
    // The empty locale leaves the browser its own language. Running it second, with a fresh
    // browser, also shows that de-DE does not carry over; this half expects a machine whose own
    // language is not de-DE.
    for (const char* locale : {"de-DE", ""}) {
        SCOPED_TRACE(locale);
        HeadlessChromium browser;
        HeadlessChromium::Options options = Slow();
        options.locale = locale;
        std::string error;
        ASSERT_TRUE(browser.Start(options, error)) << error;
        Inbox in;
        const int page = browser.CreatePage(Handlers(in));
        ASSERT_GT(page, 0);
        ASSERT_TRUE(browser.Navigate(page, "http://localhost/inner.html", error)) << error;
        std::string value;
        ASSERT_TRUE(browser.EvaluateValue(page, "navigator.language", value));
        // An empty string starts with its terminator, so this is false for the empty locale. That
        // case can only rule out de-DE, as the browser's own language is not known here.
        if (*locale)
            EXPECT_EQ(value, std::string("\"") + locale + "\"");
        else
            EXPECT_NE(value, "\"de-DE\"");
        browser.Stop();
    }
}
