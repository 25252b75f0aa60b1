#pragma once
// Server side of the rasterizer service: a thread that owns the service's sockets, keeps a
// small pool of rasterizer browsers and hands each request to an idle one.
#include "src/rasterizer/rasterizer_protocol.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <zmq.hpp>

namespace Rasterizer {

// The browser host's side of the pool; every call comes from the server thread.
class CRasterizerPoolHandler {
public:
    virtual ~CRasterizerPoolHandler() = default;
    // Starts one more rasterizer browser; it reports later through "onRasterizerReady",
    // or the host queues a "browserLost" / "initFailed" notice.
    virtual void createRasterizerBrowser() = 0;
    // Closes one browser; -1 closes every rasterizer browser.
    virtual void closeRasterizerBrowser(int browserId) = 0;
    // Runs "korrin.cef." + function + "(" + arguments + ");" in the browser's page.
    virtual void executeRasterizerFunction(int browserId, const std::string& function, const std::string& arguments) = 0;
};

// Messages for the application's main window. The shell installs one; without it the
// notice is only logged.
class IMainWindowSink {
public:
    virtual ~IMainWindowSink() = default;
    virtual void PostToMainWindow(uint32_t message, uint64_t wParam, int64_t lParam) = 0;
};
void SetMainWindowSink(IMainWindowSink* sink);
// Sent when no rasterizer browser came online: message 0x7FFC, wParam 18.
inline constexpr uint32_t kRasterizerInitFailedMessage = 0x7FFC;

// Host notices queued as PageRequest records with fromHost set.
inline constexpr const char* kHostBrowserLost = "browserLost";
inline constexpr const char* kHostInitFailed = "initFailed";
// The host ends its browsers for the exit: "close" is taken whatever the browsers' state,
// and a client still waiting for a first browser hears "rasterizerInitFailed".
inline constexpr const char* kHostStopped = "hostStopped";

struct PoolLimits {
    int busyMs = 60000;       // a browser busy longer is replaced
    int initMs = 60000;       // no browser online by then: "rasterizerInitFailed"
    int handshakeMs = 30000;  // each half of the handshake
    int checkMs = 10000;      // interval of the busy check and waiting notices
    int exceptionMax = 5;
    // Browsers lost in a row (none came online between): the first is replaced at once,
    // the next after replaceDelayMs, doubling up to replaceDelayMaxMs; after lostMax no
    // more are replaced, and with none left the rasterizer has failed.
    int replaceDelayMs = 1000;
    int replaceDelayMaxMs = 30000;
    int lostMax = 6;
};


class CSvgRasterizerPool {
public:
    using Limits = PoolLimits;

    CSvgRasterizerPool(zmq::context_t& context, CRasterizerPoolHandler& handler, std::string createOptions,
                       int browserCount, std::string requestEndpoint = kRequestEndpoint,
                       std::string replyEndpoint = kReplyEndpoint, Limits limits = Limits());
    ~CSvgRasterizerPool();
    CSvgRasterizerPool(const CSvgRasterizerPool&) = delete;
    CSvgRasterizerPool& operator=(const CSvgRasterizerPool&) = delete;

    // Starts the server thread; then WaitForThreadStart (7500 ms in the shell).
    void StartThread();
    int WaitForThreadStart(int timeoutMs, std::string& errorText);
    // Waits for the server thread to end (after "close", or a failed start).
    void Join();

    // The page URL of a new browser: the create options as Base64 of UTF-16LE after "?c=".
    std::string BrowserUrl() const;

    // Any thread: hands a page event (or host notice) to the server thread and wakes it.
    void queueEvent(PageRequest request);

    int BrowserCount() const { return browserCount_; }

private:
    void ThreadMain();
    int Start();
    int OpenSockets(std::string& error);
    int Handshake();
    void Run();
    bool ProcessRequest();
    int ProcessEvents();
    void OnPageException(const PageRequest& e);
    void OnBrowserLost(int id);
    void ReportInitFailed(const std::string& why = {});
    void StartDueReplacement(std::chrono::steady_clock::time_point now);
    long long ReplaceDelayMs() const;
    void OnHostStopped();
    void ReleaseBrowser(int id);
    void RemoveBrowser(int id);
    void ReplaceBrowser(int id, const std::string& why);
    void CheckBrowsers(std::chrono::steady_clock::time_point loopStart, std::chrono::steady_clock::time_point now);
    size_t KnownBrowsers() const { return idleBrowsers_.size() + busyBrowsers_.size(); }
    void Reply(std::string_view kind, std::string_view id = {}, std::string_view text = {},
               std::string_view extra = {});
    void Status(const std::string& text, bool verboseOnly, std::string_view id = {});
    bool PopEvent(PageRequest& out);

    struct Busy {
        std::string requestId;
        std::chrono::steady_clock::time_point started;
    };

    zmq::context_t& context_;
    CRasterizerPoolHandler& handler_;
    int browserCount_;
    std::string requestEndpoint_, replyEndpoint_;
    Limits limits_;
    std::unique_ptr<zmq::socket_t> requestSocket_, replySocket_;
    std::list<int> idleBrowsers_;
    std::map<int, Busy> busyBrowsers_;
    std::map<int, int> requestCounts_, exceptionCounts_;
    std::string createOptions_;
    std::string properties_;
    std::map<int, bool> propertiesSent_;

    std::mutex startLock_;
    std::condition_variable startSignal_;
    int startResult_ = kNotReady;
    std::string startError_;

    std::mutex eventLock_;
    std::deque<PageRequest> events_;
    int eventFd_ = -1;

    bool verbose_ = false;
    int heartbeatMs_ = 0;
    int browserRequestMax_ = 50;
    bool running_ = false;
    bool everIdle_ = false;
    std::chrono::steady_clock::time_point lastHeartbeat_;
    std::chrono::steady_clock::time_point lastCheck_;
    bool initFailureReported_ = false;
    int lostInARow_ = 0;
    int replacementsDue_ = 0;
    bool replacingStopped_ = false;
    std::chrono::steady_clock::time_point lastReplacement_;
    bool hostStopped_ = false;
    std::thread thread_;
};

} // namespace Rasterizer
