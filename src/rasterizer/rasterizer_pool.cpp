/*
 * Runs a pool of browser pages that draw SVG for a client at the other end of two ZeroMQ sockets.
 * One thread opens the sockets, shakes hands and loops in Run; the sockets and the idle, busy and
 * count tables belong to it and carry no lock. Other threads hand it events through queueEvent,
 * whose eventfd wakes the loop. A request moves a browser from the idle list to the busy map, and
 * its result, exception, loss or timeout brings it back or gets it replaced. After a good start it
 * is a close request that lets Join return.
 */
#include "src/rasterizer/rasterizer_pool.h"

#include "platform/chromium/headless_chromium.h"
#include "src/core/log.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <atomic>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Rasterizer {

namespace {

// Atomic because the pool's thread reads it. The pool does not own the sink, which must stay alive
// while it is set.
std::atomic<IMainWindowSink*> g_mainWindow{nullptr};

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t, Clock::time_point now)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - t).count();
}

// Gives def when the member is missing, not a number or out of range. The range is tested on the
// double, since converting one that does not fit is undefined; the negated test also turns NaN
// away. 2.9 gives 2, and 3e9 gives def.
int ReadInt(const rapidjson::Value& o, const char* name, int def)
{
    auto it = o.FindMember(name);
    if (it == o.MemberEnd() || !it->value.IsNumber())
        return def;
    double v = it->value.GetDouble();
    if (!(v > -2147483648.0 && v < 2147483647.0))
        return def;
    return int(v);
}

} // namespace

void SetMainWindowSink(IMainWindowSink* sink)
{
    g_mainWindow = sink;
}

// At least two browsers are kept, because a worn or stuck one is replaced only while another is
// known. The two time stamps start a day back, so that the first heartbeat and the first
// replacement are not held up.
CSvgRasterizerPool::CSvgRasterizerPool(zmq::context_t& context, CRasterizerPoolHandler& handler,
                                       std::string createOptions, int browserCount, std::string requestEndpoint,
                                       std::string replyEndpoint, Limits limits)
    : context_(context),
      handler_(handler),
      browserCount_(browserCount < 2 ? 2 : browserCount),
      requestEndpoint_(std::move(requestEndpoint)),
      replyEndpoint_(std::move(replyEndpoint)),
      limits_(limits),
      createOptions_(std::move(createOptions)),
      lastHeartbeat_(Clock::now() - std::chrono::hours(24)),
      lastReplacement_(Clock::now() - std::chrono::hours(24))
{
    eventFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CSvgRasterizerPool::~CSvgRasterizerPool()
{
    // The thread polls eventFd_, so it has to end before the descriptor is closed. Join only
    // waits: a running loop ends on a close request.
    Join();
    if (eventFd_ >= 0)
        close(eventFd_);
}

void CSvgRasterizerPool::StartThread()
{
    thread_ = std::thread([this] { ThreadMain(); });
}

void CSvgRasterizerPool::Join()
{
    if (thread_.joinable())
        thread_.join();
}

std::string CSvgRasterizerPool::BrowserUrl() const
{
    return "http://localhost/rasterizer.html?c=" + Base64EncodeWideUtf8(createOptions_);
}

// Called from other threads. The event is queued before the write, so the loop, once woken, finds
// it.
void CSvgRasterizerPool::queueEvent(PageRequest request)
{
    {
        std::lock_guard<std::mutex> g(eventLock_);
        events_.push_back(std::move(request));
    }
    uint64_t one = 1;
    (void)!write(eventFd_, &one, sizeof one);
}

bool CSvgRasterizerPool::PopEvent(PageRequest& out)
{
    std::lock_guard<std::mutex> g(eventLock_);
    if (events_.empty())
        return false;
    out = std::move(events_.front());
    events_.pop_front();
    return true;
}

int CSvgRasterizerPool::WaitForThreadStart(int timeoutMs, std::string& errorText)
{
    std::unique_lock<std::mutex> g(startLock_);
    startSignal_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return startResult_ != kNotReady; });
    if (startResult_ == kNotReady) {
        errorText = "timeout waiting for thread to initialize";
        // Recorded so that a late Start leaves the result alone and later calls agree with this
        // one.
        startResult_ = kTimeout;
        return kTimeout;
    }
    errorText = startResult_ == kOk ? std::string() : startError_;
    return startResult_;
}

void CSvgRasterizerPool::ThreadMain()
{
    // Nothing escapes the thread: a failure ends the service, never the process.
    try {
        if (Start() == kOk)
            Run();
    } catch (const std::exception& e) {
        LOG_ERR(std::string("Rasterizer server stopped: ") + e.what());
    }
    requestSocket_.reset();
    replySocket_.reset();
    try {
        handler_.closeRasterizerBrowser(-1);
    } catch (const std::exception& e) {
        LOG_ERR(std::string("Closing rasterizer browsers: ") + e.what());
    }
    busyBrowsers_.clear();
    idleBrowsers_.clear();
    requestCounts_.clear();
    exceptionCounts_.clear();
    std::lock_guard<std::mutex> g(startLock_);
    // An exception before Start published its result would otherwise leave the creator waiting out
    // its timeout.
    if (startResult_ == kNotReady) {
        startResult_ = kSocketInitError;
        startError_ = "server thread ended";
        startSignal_.notify_all();
    }
}

int CSvgRasterizerPool::OpenSockets(std::string& error)
{
    try {
        requestSocket_ = std::make_unique<zmq::socket_t>(context_, zmq::socket_type::sub);
        replySocket_ = std::make_unique<zmq::socket_t>(context_, zmq::socket_type::pub);
        requestSocket_->connect(requestEndpoint_);
        replySocket_->bind(replyEndpoint_);
        requestSocket_->set(zmq::sockopt::subscribe, "");
        requestSocket_->set(zmq::sockopt::linger, kLingerMs);
        replySocket_->set(zmq::sockopt::linger, kLingerMs);
        return kOk;
    } catch (const zmq::error_t& e) {
        error = std::string("failed to bind/connect sockets. ") + e.what();
        requestSocket_.reset();
        replySocket_.reset();
        return kSocketInitError;
    }
}

// Only the opening of the sockets is reported to the creator. It must be published before the
// handshake, since clients such as the live tests bind their sockets only once WaitForThreadStart
// has returned.
int CSvgRasterizerPool::Start()
{
    std::string error;
    int rc = OpenSockets(error);
    {
        std::lock_guard<std::mutex> g(startLock_);
        if (startResult_ == kNotReady) {  // the creator may have given up already
            startResult_ = rc;
            startError_ = error;
        }
        startSignal_.notify_all();
    }
    if (rc != kOk) {
        LOG_ERR(error);
        return rc;
    }
    rc = Handshake();
    if (rc != kOk)
        return rc;
    for (int i = 0; i < browserCount_; ++i)
        handler_.createRasterizerBrowser();
    lastCheck_ = Clock::now();
    return kOk;
}

// Two phases, each with its own handshakeMs: the client's config comes first, then socketsReady is
// repeated until ready arrives. With 1000 ms the whole can take about 2 s.
int CSvgRasterizerPool::Handshake()
{
    Message m;
    auto deadline = Clock::now() + std::chrono::milliseconds(limits_.handshakeMs);
    bool got = false;
    for (;;) {
        bool dropped = false;
        if (ReceiveMessage(*requestSocket_, 3, m, &dropped)) {
            got = true;
            break;
        }
        if (dropped)
            continue;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        zmq::pollitem_t item{requestSocket_->handle(), 0, ZMQ_POLLIN, 0};
        zmq::poll(&item, 1, std::chrono::milliseconds(std::min<long long>(left, 50)));
    }
    if (!got || m.kind() != "config") {
        LOG_ERR("Rasterizer handshake: no configuration");
        return kTimeout;
    }
    rapidjson::Document d;
    d.Parse(m.parts[2].data(), m.parts[2].size());
    // Settings missing from the object get defaults, here no heartbeat and 50 requests per
    // browser; text that is no JSON object leaves the members as they were.
    if (!d.HasParseError() && d.IsObject()) {
        heartbeatMs_ = ReadInt(d, "heartbeatMs", 0);
        auto v = d.FindMember("verbose");
        verbose_ = v != d.MemberEnd() && v->value.IsTrue();
        browserRequestMax_ = ReadInt(d, "browserRequestMax", 50);
    }
    deadline = Clock::now() + std::chrono::milliseconds(limits_.handshakeMs);
    while (Clock::now() < deadline) {
        // A PUB socket drops what it sends while no subscriber is connected, so one socketsReady
        // could be lost; it is sent again about every 50 ms.
        Reply("socketsReady");
        zmq::pollitem_t item{requestSocket_->handle(), 0, ZMQ_POLLIN, 0};
        zmq::poll(&item, 1, std::chrono::milliseconds(50));
        while (ReceiveMessage(*requestSocket_, 3, m)) {
            if (m.kind() == "ready") {
                Status("Server request socket online: " + requestEndpoint_, true);
                Status("Server reply socket online: " + replyEndpoint_, true);
                Status("Server log mode verbose", true);
                Status("Rasterizer render tasks requested: " + std::to_string(browserCount_), true);
                return kOk;
            }
        }
    }
    LOG_ERR("Rasterizer handshake: no ready");
    return kTimeout;
}

void CSvgRasterizerPool::Reply(std::string_view kind, std::string_view id, std::string_view text,
                               std::string_view extra)
{
    if (replySocket_)
        SendMessage(*replySocket_, {kind, id, text, extra});
}

void CSvgRasterizerPool::Status(const std::string& text, bool verboseOnly, std::string_view id)
{
    if (verboseOnly && !verbose_)
        return;
    Reply("status", id, text);
}

// One round handles the queued events, then at most one request, then the timers. Events come
// first because a result frees the browser that the request needs.
void CSvgRasterizerPool::Run()
{
    const auto loopStart = Clock::now();
    running_ = true;
    while (running_) {
        if (!idleBrowsers_.empty())
            everIdle_ = true;
        const int results = ProcessEvents();
        const bool consumed = ProcessRequest();
        if (!running_)
            break;
        auto now = Clock::now();
        if (everIdle_ && heartbeatMs_ > 0 && MsSince(lastHeartbeat_, now) > heartbeatMs_) {
            Reply("heartbeat");
            lastHeartbeat_ = now;
        }
        CheckBrowsers(loopStart, now);
        StartDueReplacement(now);
        if (consumed || results > 0)
            continue;
        // Sleep until an event is queued or, while a browser can take it, a request arrives.
        long timeout = 250;
        // The sleep is cut to the next timer: a 1000 ms heartbeat last sent 900 ms ago leaves 100.
        // At least 1, as a negative timeout makes poll wait without end.
        if (everIdle_ && heartbeatMs_ > 0)
            timeout = std::min<long>(timeout, std::max<long>(1, heartbeatMs_ - MsSince(lastHeartbeat_, now)));
        if (replacementsDue_ > 0)
            timeout = std::min<long>(timeout, long(std::max<long long>(1, ReplaceDelayMs() - MsSince(lastReplacement_, now))));
        zmq::pollitem_t items[2] = {{nullptr, eventFd_, ZMQ_POLLIN, 0},
                                    {requestSocket_->handle(), 0, ZMQ_POLLIN, 0}};
        // While no browser is idle, requests stay in the socket and it is not polled: an unread
        // request would wake poll each time and turn the loop into a busy wait. After a failed
        // start or a host stop it is polled again, so that a close gets through.
        const bool takeRequests = !idleBrowsers_.empty() || initFailureReported_ || hostStopped_;
        zmq::poll(items, takeRequests ? 2 : 1, std::chrono::milliseconds(timeout));
    }
    Reply("closing");
}

// True sends the loop round again without sleeping, also for a dropped message, since another may
// be waiting behind it.
bool CSvgRasterizerPool::ProcessRequest()
{
    Message m;
    bool dropped = false;
    if (idleBrowsers_.empty()) {
        if (!initFailureReported_ && !hostStopped_)
            return false;
        if (!ReceiveMessage(*requestSocket_, 3, m, &dropped))
            return dropped;
        // With no browser to serve them, other requests are read and discarded, so that a close
        // behind them is reached.
        if (m.kind() == "close") {
            Status("close request received", true, m.parts[1]);
            running_ = false;
        }
        return true;
    }
    if (!ReceiveMessage(*requestSocket_, 3, m, &dropped)) {
        if (dropped)
            LOG_WRN("Rasterizer request with ill-formed text dropped");
        return dropped;
    }
    const std::string& kind = m.kind();
    const std::string& id = m.parts[1];
    if (kind.empty())
        return false;
    if (kind == "ready") {
        Status("ready request received", true, id);
        return false;
    }
    if (kind == "close") {
        Status("close request received", true, id);
        running_ = false;
        return true;
    }
    if (kind == "diagramRasterize" || kind == "diagramLoadStore" || kind == "diagramRunTasks") {
        // The id goes in as a JSON literal; the body only when it is JSON, re-serialised.
        std::string body;
        if (!ReserializeJson(m.parts[2], body)) {
            Reply("exception", id, R"({"message":"request body is not JSON"})");
            return true;
        }
        const std::string args = Chromium::JsonQuote(id) + ", " + body;
        const int browser = idleBrowsers_.front();
        idleBrowsers_.pop_front();
        // The entry ties the browser to its request: a loss, timeout or nameless exception is
        // reported under this id, and the time feeds CheckBrowsers.
        busyBrowsers_[browser] = {id, Clock::now()};
        // Properties go out just ahead of a browser's first request after a change; a replacement
        // has no entry yet and so gets them too.
        if (!properties_.empty() && !propertiesSent_.count(browser)) {
            handler_.executeRasterizerFunction(browser, "setProperties", properties_);
            propertiesSent_[browser] = true;
        }
        handler_.executeRasterizerFunction(browser, kind, args);
        return true;
    }
    if (kind == "setProperties") {
        std::string body;
        if (!ReserializeJson(m.parts[2], body)) {
            LOG_WRN("Rasterizer properties that are not JSON dropped");
            return true;
        }
        properties_ = std::move(body);
        propertiesSent_.clear();
        return true;
    }
    return true;
}

int CSvgRasterizerPool::ProcessEvents()
{
    // The counter is cleared before the queue is drained. An event that arrives during the drain
    // raises it again and the next poll returns at once; cleared afterwards, the signal for an
    // event still queued could be lost.
    uint64_t v;
    (void)!read(eventFd_, &v, sizeof v);
    int results = 0;
    PageRequest e;
    while (PopEvent(e)) {
        const int id = e.browserId;
        if (e.fromHost) {
            if (hostStopped_)
                continue;
            if (e.action == kHostStopped)
                OnHostStopped();
            else if (e.action == kHostBrowserLost)
                OnBrowserLost(id);
            else if (e.action == kHostInitFailed)
                ReportInitFailed();
            continue;
        }
        if (e.action == "onRasterizerReady") {
            // This is how a browser joins the pool: until it reports ready it is in neither table
            // and is handed no request.
            ReleaseBrowser(id);
            const std::string text = "Rasterizer browser " + std::to_string(id) + " is online";
            if (lostInARow_ > 1)
                LOG_INF(text + " after " + std::to_string(lostInARow_) + " browsers lost in a row");
            lostInARow_ = 0;
            replacingStopped_ = false;
            Status(text, true);
            Reply("rasterizerReady", {}, text);
        } else if (e.action == "status") {
            Reply("status", {}, e.value.AsText());
        } else if (e.action == "diagramImage") {
            ++requestCounts_[id];
            ReleaseBrowser(id);
            Reply("diagramImage", e.requestId.AsText(), e.value.AsText(), e.argument.ToJson());
            ++results;
        } else if (e.action == "diagramSvg") {
            ++requestCounts_[id];
            ReleaseBrowser(id);
            Reply("diagramSvg", e.requestId.AsText(), e.value.AsText());
            ++results;
        } else {
            OnPageException(e);
        }
    }
    return results;
}

void CSvgRasterizerPool::OnPageException(const PageRequest& e)
{
    const int id = e.browserId;
    std::string requestId = e.requestId.AsText();
    auto busy = busyBrowsers_.find(id);
    // An exception without an id is laid to the request the browser is busy with, so that its
    // client gets an answer.
    if (requestId.empty() && busy != busyBrowsers_.end())
        requestId = busy->second.requestId;
    if (e.argument.AsText() == "logOnly") {
        Reply("status", {}, e.value.ToJson());
        return;
    }
    Reply("exception", requestId, e.value.ToJson());
    ++exceptionCounts_[id];
    ReleaseBrowser(id);
}

void CSvgRasterizerPool::OnBrowserLost(int id)
{
    auto busy = busyBrowsers_.find(id);
    // Answered before RemoveBrowser, which erases the entry that holds the request id.
    if (busy != busyBrowsers_.end())
        Reply("exception", busy->second.requestId, R"({"message":"rasterizer browser lost"})");
    RemoveBrowser(id);
    // A browser that keeps being lost (a browser process that refuses pages) is replaced
    // with a growing delay, and not at all past the cap. One log line per change of state.
    ++lostInARow_;
    if (lostInARow_ > limits_.lostMax) {
        // Past the cap nothing more is started. With no browser left the start counts as failed;
        // while others still work, only the log tells, once.
        replacementsDue_ = 0;
        const std::string why = std::to_string(lostInARow_) + " browsers lost in a row";
        if (KnownBrowsers() == 0) {
            ReportInitFailed(why);
        } else if (!replacingStopped_) {
            LOG_WRN("Rasterizer browsers not replaced any more: " + why);
        }
        replacingStopped_ = true;
        return;
    }
    if (lostInARow_ == 1)
        LOG_WRN("Rasterizer browser " + std::to_string(id) + " lost; replacing it");
    else if (lostInARow_ == 2)
        LOG_WRN("Rasterizer browsers keep being lost; replacing them with a growing delay");
    ++replacementsDue_;
    StartDueReplacement(Clock::now());
}

// The first loss is replaced at once, the second after replaceDelayMs, and each further one
// doubles it: with 500 the delays are 0, 500, 1000, 2000, up to replaceDelayMaxMs. The shift stops
// at 30 so that the product fits in 64 bits.
long long CSvgRasterizerPool::ReplaceDelayMs() const
{
    if (lostInARow_ <= 1)
        return 0;
    const long long delay = (long long)limits_.replaceDelayMs << std::min(lostInARow_ - 2, 30);
    return std::min<long long>(delay, limits_.replaceDelayMaxMs);
}

// Starts at most one browser per call and restarts the delay, so several due ones are spread out.
void CSvgRasterizerPool::StartDueReplacement(Clock::time_point now)
{
    if (replacementsDue_ == 0 || hostStopped_ || MsSince(lastReplacement_, now) < ReplaceDelayMs())
        return;
    --replacementsDue_;
    lastReplacement_ = now;
    handler_.createRasterizerBrowser();
}

// Tells the client and the main window once. The flag also makes ProcessRequest read requests
// without an idle browser.
void CSvgRasterizerPool::ReportInitFailed(const std::string& why)
{
    if (initFailureReported_)
        return;
    Reply("rasterizerInitFailed", {}, "browser init failed");
    if (IMainWindowSink* sink = g_mainWindow.load())
        sink->PostToMainWindow(kRasterizerInitFailedMessage, 18, 0);
    LOG_ERR(why.empty() ? std::string("Rasterizer browser init failed") : "Rasterizer browser init failed: " + why);
    initFailureReported_ = true;
}

void CSvgRasterizerPool::OnHostStopped()
{
    hostStopped_ = true;
    // Browsers still starting never will: a client waiting for the first one stops waiting.
    if (!everIdle_ && idleBrowsers_.empty() && !initFailureReported_) {
        Reply("rasterizerInitFailed", {}, "browser start stopped");
        initFailureReported_ = true;
    }
    Status("Rasterizer browsers stopped", true);
}

void CSvgRasterizerPool::ReplaceBrowser(int id, const std::string& why)
{
    RemoveBrowser(id);
    handler_.createRasterizerBrowser();
    Status(why, true);
    LOG_INF(why);
}

// Called when a browser finishes or reports ready. The limits must be exceeded, not just reached:
// with 50 requests allowed, the 51st result replaces the browser. A last known browser is kept in
// use whatever its counts, so the pool is not left empty.
void CSvgRasterizerPool::ReleaseBrowser(int id)
{
    const int requests = requestCounts_.count(id) ? requestCounts_[id] : 0;
    const int failures = exceptionCounts_.count(id) ? exceptionCounts_[id] : 0;
    if (requests > browserRequestMax_ && KnownBrowsers() > 1) {
        ReplaceBrowser(id, "Replacing browser " + std::to_string(id) + ". Request count (" + std::to_string(requests) +
                               ") exceeds threshhold (" + std::to_string(browserRequestMax_) + ").");
    } else if (failures > limits_.exceptionMax && KnownBrowsers() >= 2) {
        ReplaceBrowser(id, "Replacing browser " + std::to_string(id) + ". Exception count (" +
                               std::to_string(failures) + ") exceeds threshhold (" +
                               std::to_string(limits_.exceptionMax) + ").");
    } else {
        // Removed first, so that a browser reported twice is not listed twice and given two
        // requests. Adding at the end makes the browsers take turns.
        idleBrowsers_.remove(id);
        idleBrowsers_.push_back(id);
    }
    busyBrowsers_.erase(id);
}

void CSvgRasterizerPool::RemoveBrowser(int id)
{
    busyBrowsers_.erase(id);
    idleBrowsers_.remove(id);
    exceptionCounts_.erase(id);
    requestCounts_.erase(id);
    propertiesSent_.erase(id);
    handler_.closeRasterizerBrowser(id);
}

void CSvgRasterizerPool::CheckBrowsers(Clock::time_point loopStart, Clock::time_point now)
{
    if (KnownBrowsers() > 0) {
        if (!busyBrowsers_.empty() && MsSince(lastCheck_, now) > limits_.checkMs) {
            // Collected first, because ReplaceBrowser erases from the map that is being walked.
            std::vector<int> stale;
            for (const auto& [id, b] : busyBrowsers_)
                if (MsSince(b.started, now) > limits_.busyMs)
                    stale.push_back(id);
            for (int id : stale)
                if (KnownBrowsers() > 1) {
                    // A sole browser is left to finish, however late; a replaced one's request is
                    // answered before its entry goes.
                    Reply("exception", busyBrowsers_[id].requestId, R"({"message":"rasterizer browser timed out"})");
                    ReplaceBrowser(id, "Replacing browser " + std::to_string(id) + " due to timeout");
                }
            lastCheck_ = now;
        }
    } else if (!initFailureReported_ && !hostStopped_) {
        // With no browser known, initMs from the start of the loop makes this a failed start;
        // until then a status goes out about every checkMs.
        if (MsSince(loopStart, now) > limits_.initMs) {
            ReportInitFailed();
        } else if (MsSince(lastCheck_, now) > limits_.checkMs) {
            Status("Server waiting for rasterizer browser(s) to come online", true);
            lastCheck_ = now;
        }
    }
}

} // namespace Rasterizer
