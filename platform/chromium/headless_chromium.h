#pragma once
// One headless Chromium process driven over the DevTools pipe (fds 3 and 4).
//
//   HeadlessChromium::Options o;            // executable from VISTREL_CHROMIUM or /usr/bin/chromium
//   HeadlessChromium browser;
//   if (!browser.Start(o, error)) ...
//   int id = browser.CreatePage(handlers);  // a page target with the query binding and served host
//   browser.Navigate(id, "http://localhost/page.html");
//   browser.Evaluate(id, "f(1);");
//   browser.Stop();                         // Browser.close, then SIGTERM/SIGKILL to the group
//
// No TCP port is ever opened. Page queries are taken only from the main frame's default
// context whose origin is exactly "http://localhost"; only that host (no port) is served,
// every other intercepted request fails. Handlers run on the I/O thread and must not block
// on calls into this object's synchronous operations.
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Chromium {

// One decoded DevTools message: a reply (id > 0) or an event (method set).
struct DevToolsMessage {
    int64_t id = 0;
    std::string method;
    std::string sessionId;
    std::string params;  // JSON text of "params", or of "result" for a reply
    std::string error;   // "message" of "error" for a failed reply
    bool valid = false;
};

// Splits the pipe's byte stream into NUL-terminated messages. A message above maxSize is
// dropped whole (counted), and reading resumes after its terminator.
class MessageFramer {
public:
    explicit MessageFramer(size_t maxSize = 256u << 20) : maxSize_(maxSize) {}
    // Appends bytes; calls sink for every complete message.
    void Feed(const char* data, size_t size, const std::function<void(std::string_view)>& sink);
    size_t Dropped() const { return dropped_; }

private:
    std::string buffer_;
    size_t maxSize_;
    bool skipping_ = false;
    size_t dropped_ = 0;
};

// Parses one message; valid is false for anything that is not a JSON object with either a
// positive integer "id" or a string "method".
DevToolsMessage ParseDevToolsMessage(std::string_view text);

// JSON string literal of UTF-8 text (quotes included); U+2028 and U+2029 escaped as well.
// Ill-formed UTF-8 sequences become U+FFFD.
std::string JsonQuote(std::string_view utf8);

// True for "http://localhost/..." exactly: no port, no user info, no other host.
bool IsProgramUrl(std::string_view url);

// Command-line switches of the browser process for a proxy setting ("System", "Disabled",
// empty or a proxy server).
std::vector<std::string> ProxySwitches(std::string_view proxySetting);
// The switches the program adds to the browser's command line, in their order.
std::vector<std::string> ProgramSwitches(std::string_view proxySetting);

struct PageHandlers {
    // A query from the page's main frame (the text the page passed as "request").
    std::function<void(const std::string& request)> onQuery;
    // The page target crashed, was closed or the process died.
    std::function<void()> onGone;
    // Serves "http://localhost/..." requests: false gives 404.
    std::function<bool(const std::string& url, std::string& mimeType, std::string& body)> resource;
    // A script error no page code caught ("Uncaught TypeError: x is not a function").
    std::function<void(const std::string& message)> onException;
};

class HeadlessChromium {
public:
    struct Options {
        std::string executable;      // empty: $VISTREL_CHROMIUM, else /usr/bin/chromium
        std::string proxySetting = "System";
        std::string locale;          // the pages' language ("en-US"); empty: the browser's own
        std::string logPath;         // stderr copy ("<stem>_cef.log"); empty: discarded
        int logSeverity = 2;         // 0/1 everything, 2 info, 3 warning, 4 error, 99 nothing
        int firstReplyMs = 10000;
        // Told the command line before and after the program's switches are added.
        std::function<void(const std::string& initial, const std::string& modified)> onCommandLine;
    };

    HeadlessChromium();
    ~HeadlessChromium();
    HeadlessChromium(const HeadlessChromium&) = delete;
    HeadlessChromium& operator=(const HeadlessChromium&) = delete;

    bool Start(const Options& options, std::string& error);
    void Stop();
    // Any thread, at any point of a start or while running: ends the browser's process
    // group at once (SIGKILL), so that waits on it fail quickly, and makes a start that has
    // not spawned yet fail. Stop still reaps and cleans up.
    void Abort();
    bool IsAlive() const { return alive_.load(); }
    pid_t Pid() const { return pid_; }
    const std::string& ProfileDir() const { return profileDir_; }

    // Called once when the process is found dead (EOF on its pipe), on the I/O thread.
    void SetOnDead(std::function<void()> f);

    // Sends a command; the reply goes to done (on the I/O thread; error set when it failed
    // or the process died). Returns the command id, 0 when the process is not running.
    using ReplyFn = std::function<void(const DevToolsMessage&)>;
    int64_t Send(std::string_view method, std::string_view paramsJson, std::string_view sessionId = {},
                 ReplyFn done = {});
    // Sends and waits for the reply; false on error, death or timeout.
    bool Call(std::string_view method, std::string_view paramsJson, std::string_view sessionId,
              DevToolsMessage& reply, int timeoutMs);

    // Opens a page target (about:blank) with the query binding, runtime and request
    // interception; returns its id (> 0) or 0.
    int CreatePage(PageHandlers handlers, int timeoutMs = 10000);
    // Navigates; answers once the document request was served. errorText from the browser.
    bool Navigate(int page, const std::string& url, std::string& errorText, int timeoutMs = 10000);
    // Runs script in the page's main frame without waiting.
    bool Evaluate(int page, const std::string& script);
    // Evaluates and returns the JSON text of the value (returnByValue, awaiting promises).
    bool EvaluateValue(int page, const std::string& script, std::string& valueJson, int timeoutMs = 10000);
    // Target.closeTarget; the page's handlers are dropped first.
    void ClosePage(int page);
    std::string TargetId(int page) const;
    std::string SessionId(int page) const;

    // Feeds one raw message as if read from the pipe (fuzzing and tests).
    void DispatchForTest(std::string_view text) { Dispatch(text); }
    // Registers a page for a known target and session without talking to the browser.
    int AddPageForTest(const std::string& targetId, const std::string& sessionId, PageHandlers handlers);

private:
    struct Page;
    void IoLoop();
    void Dispatch(std::string_view text);
    void OnPageEvent(const std::shared_ptr<Page>& page, const DevToolsMessage& m);
    void HandleStderr(std::string_view chunk);
    void MarkDead();
    void Wake();
    std::shared_ptr<Page> FindPage(int id) const;

    Options options_;
    std::atomic<pid_t> pid_{-1};
    std::atomic<bool> aborted_{false};
    // Held while the process is signalled by Abort and while Stop reaps it, so a signal
    // never reaches a reused process id.
    std::mutex processLock_;
    int cmdFd_ = -1, replyFd_ = -1, errFd_ = -1, wakeFd_ = -1, logFd_ = -1;
    std::string profileDir_;
    std::thread io_;
    std::atomic<bool> alive_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> closeCmd_{false};

    mutable std::mutex lock_;
    std::string outbox_;
    int64_t nextId_ = 1;
    std::map<int64_t, ReplyFn> pending_;
    std::map<int, std::shared_ptr<Page>> pages_;
    std::map<std::string, std::shared_ptr<Page>> bySession_;
    int nextPage_ = 1;
    std::function<void()> onDead_;

    MessageFramer framer_;
    std::string errLine_;
};

} // namespace Chromium
