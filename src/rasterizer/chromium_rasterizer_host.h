#pragma once
// The rasterizer pool's browser host on headless Chromium: one process for all rasterizer
// browsers, started by the first browser asked for and restarted when found dead.
#include "platform/chromium/headless_chromium.h"
#include "src/rasterizer/rasterizer_pool.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace Rasterizer {

class ChromiumRasterizerHost : public CRasterizerPoolHandler {
public:
    using ResourceFn = std::function<bool(const std::string& url, std::string& mimeType, std::string& body)>;

    ChromiumRasterizerHost(Chromium::HeadlessChromium::Options options, ResourceFn resource);
    ~ChromiumRasterizerHost() override;

    // Must be set before the pool's thread starts.
    void SetPool(CSvgRasterizerPool* pool) { pool_ = pool; }

    void createRasterizerBrowser() override;
    void closeRasterizerBrowser(int browserId) override;
    void executeRasterizerFunction(int browserId, const std::string& function, const std::string& arguments) override;

    // The exit's first step: starts no more browsers and ends the browser process at once,
    // whether it is running or still starting (a start in progress fails quickly). The pool
    // hears kHostStopped before any page is gone; pages end without "browserLost" notices.
    void Abandon();
    // Ends the worker and the browser process (after the pool's thread ended).
    void Stop();

    int Created() const { return created_; }
    int Closed() const { return closed_; }
    pid_t BrowserPid();

private:
    void Worker();
    void CreateOne();
    void Notice(int browserId, const char* action);

    Chromium::HeadlessChromium::Options options_;
    ResourceFn resource_;
    CSvgRasterizerPool* pool_ = nullptr;
    std::shared_ptr<Chromium::HeadlessChromium> chromium_;
    std::shared_ptr<Chromium::HeadlessChromium> starting_;  // a process being started
    std::shared_ptr<Chromium::HeadlessChromium> Browser();

    std::mutex lock_;
    std::condition_variable wake_;
    int pendingCreates_ = 0;
    bool stopping_ = false;
    std::map<int, int> pages_;  // browser id -> page id
    std::set<int> closing_;
    int nextBrowser_ = 1;
    bool failing_ = false;  // worker only: the last browser start failed (logged once)
    std::atomic<int> created_{0}, closed_{0};
    std::thread worker_;
};

} // namespace Rasterizer
