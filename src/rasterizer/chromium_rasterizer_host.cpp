/*
 * Runs the pool's browsers as pages of one shared Chromium process. Create requests only raise a
 * counter; a worker thread takes them one by one, starts or replaces the process when needed,
 * opens a page and loads the rasterizer URL. Page queries and host failures both reach the pool as
 * queued PageRequests. lock_ guards the process pointers, the page maps and the stop flag, and is
 * released before slow browser calls, which work on a copied shared_ptr.
 */
#include "src/rasterizer/chromium_rasterizer_host.h"

#include "src/core/log.h"
#include <cstdio>

namespace Rasterizer {

ChromiumRasterizerHost::ChromiumRasterizerHost(Chromium::HeadlessChromium::Options options, ResourceFn resource)
    : options_(std::move(options)), resource_(std::move(resource))
{
    worker_ = std::thread([this] { Worker(); });
}

ChromiumRasterizerHost::~ChromiumRasterizerHost()
{
    Stop();
}

void ChromiumRasterizerHost::Stop()
{
    {
        // The flag changes under the lock so that the worker cannot miss it between testing its
        // wait condition and going to sleep.
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The join comes before the browser is looked up, because a worker caught in a start may still
    // store a running process in chromium_. The joinable test lets the destructor call Stop again
    // after an explicit one.
    if (worker_.joinable())
        worker_.join();
    if (auto browser = Browser())
        browser->Stop();
}

void ChromiumRasterizerHost::Abandon()
{
    std::shared_ptr<Chromium::HeadlessChromium> running, starting;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (stopping_)
            return;
        stopping_ = true;
        for (const auto& [browserId, page] : pages_)
            closing_.insert(browserId);
        pages_.clear();
        running = chromium_;
        // A process still starting is not in chromium_ yet. The worker is inside Start without the
        // lock, so this copy is how Abort reaches it.
        starting = starting_;
    }
    wake_.notify_all();
    Notice(0, kHostStopped);
    if (running)
        running->Abort();
    if (starting)
        starting->Abort();
}

pid_t ChromiumRasterizerHost::BrowserPid()
{
    std::lock_guard<std::mutex> g(lock_);
    return chromium_ ? chromium_->Pid() : -1;
}

std::shared_ptr<Chromium::HeadlessChromium> ChromiumRasterizerHost::Browser()
{
    std::lock_guard<std::mutex> g(lock_);
    // The returned copy keeps the object alive for the caller even if the worker replaces
    // chromium_ meanwhile.
    return chromium_;
}

void ChromiumRasterizerHost::Notice(int browserId, const char* action)
{
    if (!pool_)
        return;
    PageRequest r;
    r.browserId = browserId;
    r.fromHost = true;
    r.action = action;
    pool_->queueEvent(std::move(r));
}

void ChromiumRasterizerHost::createRasterizerBrowser()
{
    // Browsers start on the worker so the server loop never waits for Chromium.
    {
        std::lock_guard<std::mutex> g(lock_);
        ++pendingCreates_;
    }
    wake_.notify_all();
}

void ChromiumRasterizerHost::Worker()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> g(lock_);
            // A counter rather than a flag: two requests made before the worker wakes give two
            // browsers. Stopping wins over requests still pending.
            wake_.wait(g, [&] { return stopping_ || pendingCreates_ > 0; });
            if (stopping_)
                return;
            --pendingCreates_;
        }
        CreateOne();
    }
}

void ChromiumRasterizerHost::CreateOne()
{
    auto browser = Browser();
    if (!browser || !browser->IsAlive()) {
        if (browser)
            browser->Stop();
        auto fresh = std::make_shared<Chromium::HeadlessChromium>();
        {
            std::lock_guard<std::mutex> g(lock_);
            if (stopping_)
                return;
            // Stored under the same lock that tested stopping_, so Abandon either prevents this
            // start or finds the process here to abort.
            starting_ = fresh;
        }
        std::string error;
        const bool started = fresh->Start(options_, error);
        std::lock_guard<std::mutex> g(lock_);
        starting_.reset();
        if (stopping_) {
            // Abandoned while starting: the process is ending; Stop reaps it.
            if (started)
                chromium_ = std::move(fresh);
            return;
        }
        if (!started) {
            if (!failing_) {
                LOG_ERR("Chromium did not start: " + error);
                LOG_ERR("createRasterizerBrowser failed");
            }
            failing_ = true;
            // No browser id has been handed out at this point, so the notice carries 0; real ids
            // start at 1.
            Notice(0, kHostInitFailed);
            return;
        }
        chromium_ = browser = std::move(fresh);
        // The remembered page ids belonged to the process that died and mean nothing in the new
        // one.
        pages_.clear();
    }
    int browserId;
    {
        std::lock_guard<std::mutex> g(lock_);
        browserId = nextBrowser_++;
    }
    Chromium::PageHandlers h;
    h.resource = resource_;
    h.onQuery = [this, browserId](const std::string& text) {
        PageRequest r;
        if (!PageRequest::Parse(text, browserId, r)) {
            LOG_WRN("Page request dropped: not a request object");
            return;
        }
        if (r.editorType != "rasterizer") {
            LOG_WRN("Page request dropped: " + r.action);
            return;
        }
        if (pool_)
            pool_->queueEvent(std::move(r));
    };
    h.onException = [](const std::string& message) { LOG_EXC("UncaughtException: " + message); };
    h.onGone = [this, browserId] {
        {
            std::lock_guard<std::mutex> g(lock_);
            // erase returns 1 for a page closed on purpose, which uses up its mark and ends
            // silently. Only an unexpected loss goes on to the notice, sent after the lock is
            // released.
            if (closing_.erase(browserId) || stopping_)
                return;
        }
        Notice(browserId, kHostBrowserLost);
    };
    const int page = browser->CreatePage(h);
    if (page == 0) {
        if (!failing_)
            LOG_ERR("createRasterizerBrowser failed");
        failing_ = true;
        Notice(browserId, kHostBrowserLost);
        return;
    }
    {
        std::lock_guard<std::mutex> g(lock_);
        // Recorded before navigation, since closeRasterizerBrowser finds the page through this map
        // if loading fails.
        pages_[browserId] = page;
    }
    ++created_;
    LOG_INF("Created browser");
    std::string error;
    if (!browser->Navigate(page, pool_ ? pool_->BrowserUrl() : "http://localhost/rasterizer.html", error)) {
        if (!failing_)
            LOG_ERR("Rasterizer page failed to load: " + error);
        failing_ = true;
        // Closing first marks the id in closing_, so onGone stays quiet for it and the pool hears
        // of the loss once, from the notice below.
        closeRasterizerBrowser(browserId);
        Notice(browserId, kHostBrowserLost);
        return;
    }
    failing_ = false;
}

void ChromiumRasterizerHost::closeRasterizerBrowser(int browserId)
{
    std::vector<int> pages;
    std::shared_ptr<Chromium::HeadlessChromium> browser;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!chromium_)
            return;
        browser = chromium_;
        for (auto it = pages_.begin(); it != pages_.end();) {
            if (browserId == -1 || it->first == browserId) {
                pages.push_back(it->second);
                // The mark must be set before ClosePage runs, or onGone would take the closing for
                // a lost browser.
                closing_.insert(it->first);
                it = pages_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The lock is free here because onGone takes it too, and a std::mutex cannot be locked twice
    // by one thread.
    for (int page : pages) {
        browser->ClosePage(page);
        ++closed_;
    }
}

void ChromiumRasterizerHost::executeRasterizerFunction(int browserId, const std::string& function,
                                                       const std::string& arguments)
{
    int page = 0;
    std::shared_ptr<Chromium::HeadlessChromium> browser;
    {
        std::lock_guard<std::mutex> g(lock_);
        browser = chromium_;
        auto it = pages_.find(browserId);
        if (it != pages_.end())
            page = it->second;
    }
    // An unknown id leaves page at 0, which is never stored as a page, so the pool gets a lost
    // notice instead of a call. With function "f" and arguments "1,2" the script is
    // korrin.cef.f(1,2);
    if (!page || !browser || !browser->Evaluate(page, "korrin.cef." + function + "(" + arguments + ");"))
        Notice(browserId, kHostBrowserLost);
}

} // namespace Rasterizer
