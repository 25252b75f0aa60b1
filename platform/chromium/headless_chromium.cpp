/*
 * Runs a headless Chromium as a child process and talks to it in DevTools JSON messages over a
 * pair of pipes. Callers queue commands with Send, or wait for the answer with Call; one I/O
 * thread writes the queue, cuts the incoming bytes into messages and hands each to its waiting
 * reply function or to the page its session belongs to. lock_ guards the queue, the pending
 * replies and the page maps, while processLock_ covers killing and reaping the child. Start must
 * succeed before pages can be created, and Stop ends the process before it joins the thread.
 */
#include "platform/chromium/headless_chromium.h"

#include "platform/xml/base64.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Chromium {

namespace {

// kQueryScript spells this name out again, so the two must change together.
constexpr const char* kBinding = "__vistrelQuery";

// Defines cefQuery over the binding in every document of the page; the host decides
// which calls it takes.
constexpr const char* kQueryScript =
    "(()=>{const b=globalThis.__vistrelQuery;if(typeof b!=='function')return;"
    "window.cefQuery=function(q){const r=(q&&q.request!==undefined)?String(q.request):'';b(r);"
    "if(q&&typeof q.onSuccess==='function')setTimeout(()=>q.onSuccess(''),0);return 1;};"
    "window.cefQueryCancel=function(){};})();";

std::string ToJson(const rapidjson::Value& v)
{
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    v.Accept(w);
    return std::string(sb.GetString(), sb.GetSize());
}

// A missing member, a member of another type and a value that is no object all give an empty
// string, so callers can't tell these from a stored empty one. The explicit length keeps embedded
// NULs.
std::string GetStr(const rapidjson::Value& v, const char* name)
{
    if (!v.IsObject())
        return {};
    auto it = v.FindMember(name);
    if (it == v.MemberEnd() || !it->value.IsString())
        return {};
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

// A fraction or a quoted number also gives def: neither 1.5 nor "7" counts as an integer here.
int64_t GetInt64(const rapidjson::Value& v, const char* name, int64_t def = 0)
{
    if (!v.IsObject())
        return def;
    auto it = v.FindMember(name);
    if (it == v.MemberEnd() || !it->value.IsInt64())
        return def;
    return it->value.GetInt64();
}

// The result points into the document that owns v and is valid only until that document is parsed
// again or destroyed.
const rapidjson::Value* GetObj(const rapidjson::Value& v, const char* name)
{
    if (!v.IsObject())
        return nullptr;
    auto it = v.FindMember(name);
    if (it == v.MemberEnd() || !it->value.IsObject())
        return nullptr;
    return &it->value;
}

// Descriptors already at floor or above are returned unchanged. A lower one is duplicated to the
// lowest free number from floor up and then closed, so 4 with a floor of 10 becomes 10 if that is
// free.
int MoveAbove(int fd, int floor)
{
    if (fd >= floor)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, floor);
    close(fd);
    return moved;
}

// Severity of a Chromium log line "[pid:tid:time:LEVEL:file(line)] ..."; -1 when unknown.
int LineSeverity(std::string_view line)
{
    // The verbose tag has no closing colon, so that it also matches levels with a number, such as
    // ":VERBOSE1:".
    static const std::pair<const char*, int> kLevels[] = {
        {":VERBOSE", 1}, {":INFO:", 2}, {":WARNING:", 3}, {":ERROR:", 4}, {":FATAL:", 5}};
    // Only the part before the first ']' is searched, so a message text that mentions ":ERROR:"
    // does not change the severity. Without a ']' the head is empty and the result is -1.
    auto close = line.find(']');
    std::string_view head = line.substr(0, close == std::string_view::npos ? 0 : close);
    for (const auto& [tag, level] : kLevels)
        if (head.find(tag) != std::string_view::npos)
            return level;
    return -1;
}

// The script engine's own message of an uncaught exception: "Uncaught" and the first line of
// the thrown value's description (its stack follows on the next lines).
std::string UncaughtExceptionMessage(const rapidjson::Value& params)
{
    const rapidjson::Value* details = GetObj(params, "exceptionDetails");
    if (!details)
        return {};
    std::string message = GetStr(*details, "text");
    std::string what;
    if (const rapidjson::Value* thrown = GetObj(*details, "exception")) {
        // A thrown Error has a description, whereas a thrown plain string has just a value.
        // "Uncaught" with the description "Error: x" and a stack below it becomes "Uncaught Error:
        // x".
        what = GetStr(*thrown, "description");
        if (what.empty())
            what = GetStr(*thrown, "value");
    }
    what = what.substr(0, what.find('\n'));
    // A syntax error's text already holds it.
    if (!what.empty() && message.find(what) == std::string::npos)
        message += (message.empty() ? "" : " ") + what;
    return message;
}

} // namespace

// Cuts a byte stream into NUL-terminated messages, which may be split anywhere between calls: "ab"
// and then "c", NUL, "d", NUL hands "abc" and "d" to the sink. The view points into data or
// buffer_, so the sink must copy what it wants to keep and must not call Feed again.
void MessageFramer::Feed(const char* data, size_t size, const std::function<void(std::string_view)>& sink)
{
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != '\0')
            continue;
        // This NUL ends the message that grew too large; its tail is discarded and normal framing
        // resumes with the next byte.
        if (skipping_) {
            skipping_ = false;
        } else if (buffer_.empty()) {
            sink(std::string_view(data + start, i - start));
        } else {
            buffer_.append(data + start, i - start);
            sink(buffer_);
            buffer_.clear();
        }
        start = i + 1;
    }
    // What follows the last NUL is the start of an unfinished message. The size limit is tested on
    // this carried-over part, and exceeding it frees the buffer and skips input up to the next
    // NUL.
    if (start < size && !skipping_) {
        buffer_.append(data + start, size - start);
        if (buffer_.size() > maxSize_) {
            buffer_.clear();
            buffer_.shrink_to_fit();
            skipping_ = true;
            ++dropped_;
        }
    }
}

// A positive id makes the message a reply, otherwise a method name makes it an event; anything
// else stays invalid. The result of a reply lands in params just like the parameters of an event,
// as JSON text that the receiver parses again.
DevToolsMessage ParseDevToolsMessage(std::string_view text)
{
    DevToolsMessage m;
    rapidjson::Document d;
    d.Parse(text.data(), text.size());
    if (d.HasParseError() || !d.IsObject())
        return m;
    m.id = GetInt64(d, "id");
    m.method = GetStr(d, "method");
    m.sessionId = GetStr(d, "sessionId");
    if (m.id > 0) {
        if (auto err = GetObj(d, "error")) {
            m.error = GetStr(*err, "message");
            // A non-empty error is how Call recognises failure, so an error object without a
            // message still needs some text.
            if (m.error.empty())
                m.error = "error";
        }
        if (auto res = GetObj(d, "result"))
            m.params = ToJson(*res);
        m.valid = true;
    } else if (!m.method.empty()) {
        // A zero or negative id is normalised to 0, since Dispatch tells events from replies by
        // it.
        m.id = 0;
        if (auto p = GetObj(d, "params"))
            m.params = ToJson(*p);
        m.valid = true;
    }
    return m;
}

// Turns arbitrary bytes into a quoted JSON string. Well-formed UTF-8 is copied through, apart from
// the characters that need escaping, and malformed bytes become U+FFFD, so the result is
// well-formed whatever the input holds.
std::string JsonQuote(std::string_view s)
{
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t n = s.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = p[i];
        if (c < 0x80) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += char(c);
            } else if (c < 0x20 || c == 0x7f) {
                switch (c) {
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                }
            } else if (c == '<') {
                out += "\\u003c";  // keeps "</script>" out of inline contexts
            } else {
                out += char(c);
            }
            ++i;
            continue;
        }
        // Well-formed multi-byte sequence?
        int len = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
        // The chain above gives 3 to bytes from 0xf5 up, which cannot start a sequence.
        // Continuation bytes and the overlong leads 0xc0 and 0xc1 have already come out as 0.
        if (c > 0xf4)
            len = 0;
        bool ok = len > 0 && i + len <= n;
        uint32_t cp = 0;
        if (ok) {
            // Keeps the payload bits of the lead byte; each continuation byte then adds six. C3 A9
            // gives 3, then 3 * 64 + 0x29 = 0xE9.
            cp = c & (len == 2 ? 0x1f : len == 3 ? 0x0f : 0x07);
            for (int k = 1; k < len; ++k) {
                if ((p[i + k] & 0xc0) != 0x80) {
                    ok = false;
                    break;
                }
                cp = (cp << 6) | (p[i + k] & 0x3f);
            }
            // Rejects overlong forms, surrogates and values past U+10FFFF: E0 80 80 decodes to 0
            // and ED A0 80 to 0xD800, and neither is valid UTF-8.
            if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xd800 && cp < 0xe000))) ||
                       (len == 4 && (cp < 0x10000 || cp > 0x10ffff))))
                ok = false;
        }
        // Just one byte is consumed, so decoding resumes at the next one and a valid character
        // after a broken lead is kept. The truncated pair E2 82 yields two replacement characters.
        if (!ok) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        // These two separators are legal in JSON but ended a line inside JavaScript string
        // literals before ES2019, so they are escaped for use in scripts.
        if (cp == 0x2028 || cp == 0x2029)
            out += cp == 0x2028 ? "\\u2028" : "\\u2029";
        else
            out.append(s.data() + i, len);
        i += len;
    }
    out += '"';
    return out;
}

bool IsProgramUrl(std::string_view url)
{
    // The closing slash is part of the test: it keeps out localhost with a port and longer host
    // names that merely begin with localhost.
    constexpr std::string_view prefix = "http://localhost/";
    return url.size() >= prefix.size() && url.substr(0, prefix.size()) == prefix;
}

std::vector<std::string> ProxySwitches(std::string_view proxy)
{
    auto lower = [](std::string_view s) {
        std::string r(s);
        for (auto& c : r)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return r;
    };
    // The lower-case copy serves the keyword comparison; a real proxy value goes into the switch
    // in its original spelling.
    const std::string l = lower(proxy);
    if (l.empty() || l == "disabled")
        return {"--no-proxy-server"};
    // No switch at all leaves the choice of proxy to Chromium's own default.
    if (l == "system")
        return {};
    return {"--proxy-server=" + std::string(proxy)};
}

std::vector<std::string> ProgramSwitches(std::string_view proxySetting)
{
    std::vector<std::string> out = {"--enable-print-preview", "--disable-gpu-shader-disk-cache", "--disable-gpu"};
    for (auto& s : ProxySwitches(proxySetting))
        out.push_back(s);
    out.push_back("--touch-events=enabled");
    return out;
}

// Held by shared_ptr, so a callback running on the I/O thread can finish with its page even after
// ClosePage has taken it out of the maps.
struct HeadlessChromium::Page {
    struct Context {
        std::string frameId, origin;
        bool isDefault = false;
    };
    int id = 0;
    std::string targetId, sessionId;
    PageHandlers handlers;
    std::map<int64_t, Context> contexts;  // I/O thread only
    // Set through exchange where onGone may follow, so that a crash, a detach and the end of the
    // process together report the loss once.
    std::atomic<bool> gone{false};
};

HeadlessChromium::HeadlessChromium() = default;

HeadlessChromium::~HeadlessChromium()
{
    Stop();
}

// MarkDead runs the function without holding lock_, on the I/O thread or on the thread that calls
// Stop.
void HeadlessChromium::SetOnDead(std::function<void()> f)
{
    std::lock_guard<std::mutex> g(lock_);
    onDead_ = std::move(f);
}

// Creates a fresh profile folder, spawns the browser with its pipes, starts the I/O thread and
// waits for a first reply. False comes with a text in error.
bool HeadlessChromium::Start(const Options& options, std::string& error)
{
    if (pid_ > 0) {
        error = "already started";
        return false;
    }
    if (aborted_) {
        error = "browser start stopped";
        return false;
    }
    options_ = options;
    std::string exe = options.executable;
    if (exe.empty()) {
        const char* env = std::getenv("VISTREL_CHROMIUM");
        exe = env && *env ? env : "/usr/bin/chromium";
    }

    // mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
    // literal.
    char tmpl[] = "/tmp/vistrel-chromium-XXXXXX";
    if (!mkdtemp(tmpl)) {
        error = std::string("profile folder: ") + std::strerror(errno);
        return false;
    }
    profileDir_ = tmpl;

    // cmd carries commands to the browser, rep brings its messages back, and err collects both its
    // standard output and its standard error.
    int cmd[2], rep[2], err[2];
    if (pipe2(cmd, O_CLOEXEC) != 0 || pipe2(rep, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        std::filesystem::remove_all(profileDir_);
        return false;
    }
    // dup2 onto 3/4 must never be a no-op that keeps O_CLOEXEC.
    for (int* fd : {&cmd[0], &cmd[1], &rep[0], &rep[1], &err[0], &err[1]})
        *fd = MoveAbove(*fd, 10);

    std::vector<std::string> args = {exe,
                                     "--headless",
                                     "--no-sandbox",
                                     "--remote-debugging-pipe",
                                     "--user-data-dir=" + profileDir_,
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--no-first-run",
                                     "--disable-quic",
                                     "--hide-scrollbars",
                                     "--mute-audio",
                                     "--disable-extensions",
                                     // Each of these saves a process start: pages are made on
                                     // demand, no spare renderer, the network service runs in the
                                     // browser. The GPU process stays apart: its watchdog ends a
                                     // starved GPU thread, which in process would end the browser.
                                     "--no-startup-window",
                                     "--disable-features=SpareRendererForSitePerProcess",
                                     "--enable-features=NetworkServiceInProcess2"};
    // Called before and after the program's switches are added, so onCommandLine can show both
    // stages. The text has no quoting; the process is started from the separate arguments.
    const auto joined = [&args] {
        std::string line;
        for (const std::string& a : args)
            line += (line.empty() ? "" : " ") + a;
        return line;
    };
    const std::string initial = joined();
    for (auto& s : ProgramSwitches(options.proxySetting))
        args.push_back(s);
    if (!options.locale.empty())
        args.push_back("--accept-lang=" + options.locale);  // headless: --lang has no effect
    if (options.onCommandLine)
        options.onCommandLine(initial, joined());
    // These pointers refer to the strings in args, which must not be changed or extended before
    // the spawn.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // dup2 clears close-on-exec on the new number, so the child keeps 1 to 4 while the descriptors
    // they were copied from close at exec. With --remote-debugging-pipe Chromium reads commands
    // from 3 and writes messages to 4.
    posix_spawn_file_actions_adddup2(&fa, err[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    posix_spawn_file_actions_adddup2(&fa, cmd[0], 3);
    posix_spawn_file_actions_adddup2(&fa, rep[1], 4);
    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    // Group 0 makes the child the leader of a new group whose id is its pid, so kill(-pid, ...)
    // also reaches the helper processes that stay in the group.
    posix_spawnattr_setpgroup(&at, 0);
    // Signals ignored by this process would stay ignored in the child, so these three are set back
    // to their default action.
    sigset_t def;
    sigemptyset(&def);
    sigaddset(&def, SIGPIPE);
    sigaddset(&def, SIGTERM);
    sigaddset(&def, SIGINT);
    posix_spawnattr_setsigdefault(&at, &def);
    // The child would inherit the caller's blocked signals too, and a blocked SIGTERM would defeat
    // the second step of Stop.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&at, &none);
    // The attributes set above take effect only through these flags.
    posix_spawnattr_setflags(&at, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, exe.c_str(), &fa, &at, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&at);
    // The parent must drop its copies of the child's ends. While it held the write end of rep,
    // reading would not reach end of file when the browser dies.
    close(cmd[0]);
    close(rep[1]);
    close(err[1]);
    // posix_spawn returns its error code, so the text is made from rc and not from errno.
    if (rc != 0) {
        close(cmd[1]);
        close(rep[0]);
        close(err[0]);
        std::filesystem::remove_all(profileDir_);
        profileDir_.clear();
        error = exe + ": " + std::strerror(rc);
        return false;
    }
    // pid_ is stored before aborted_ is read, while Abort sets aborted_ before it reads pid_.
    // Whichever way the two interleave, one of them sees the other and sends the kill.
    pid_ = pid;
    if (aborted_) {  // an Abort that ran before the process existed
        std::lock_guard<std::mutex> g(processLock_);
        kill(-pid, SIGKILL);
    }
    cmdFd_ = cmd[1];
    replyFd_ = rep[0];
    errFd_ = err[0];
    // The I/O thread writes while holding lock_. With a blocking pipe, a browser that stops
    // reading would stall that thread and every caller of Send.
    fcntl(cmdFd_, F_SETFL, fcntl(cmdFd_, F_GETFL) | O_NONBLOCK);
    // Lets other threads interrupt the poll in IoLoop.
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Severity 99 means no log file. If the file can't be opened, logFd_ stays negative and
    // HandleStderr drops the lines.
    if (!options.logPath.empty() && options.logSeverity != 99)
        logFd_ = open(options.logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // Set before the thread starts: Send refuses work while alive_ is false, and IoLoop leaves at
    // once when stopping_ is true.
    alive_ = true;
    stopping_ = false;
    closeCmd_ = false;
    io_ = std::thread([this] { IoLoop(); });

    DevToolsMessage reply;
    // The first answer proves that the browser is up. If none comes, Stop ends the process and
    // removes the profile folder.
    if (!Call("Browser.getVersion", "{}", {}, reply, options.firstReplyMs)) {
        error = reply.error.empty() ? "no reply from the browser" : reply.error;
        Stop();
        return false;
    }
    return true;
}

// Escalates from a polite close through SIGTERM to SIGKILL, then joins the I/O thread and releases
// the rest. Calling it again does nothing, because pid_ is no longer positive. It must not be
// called from a handler on the I/O thread, which would then be joining itself.
void HeadlessChromium::Stop()
{
    if (pid_ <= 0)
        return;
    if (alive_)
        Send("Browser.close", "{}");
    closeCmd_ = true;  // the browser also ends when its command pipe closes
    Wake();
    const pid_t pid = pid_;
    // The child is looked at without reaping it, so that its id stays reserved until the
    // group has had its last signal.
    auto ended = [pid](int ms) {
        // Looks every 20 ms until ms have passed. The two calls below therefore wait about four
        // seconds at most before the SIGKILL.
        for (int waited = 0;; waited += 20) {
            siginfo_t info{};
            // WNOWAIT leaves the child unreaped. With WNOHANG a running child also gives 0, but
            // si_pid then stays 0, which is why info is zeroed and compared. ECHILD means there is
            // no such child left to wait for.
            const int r = waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
            if ((r == 0 && info.si_pid == pid) || (r < 0 && errno == ECHILD))
                return true;
            if (waited >= ms)
                return false;
            usleep(20000);
        }
    };
    if (!ended(2000)) {
        kill(-pid, SIGTERM);
        ended(2000);
    }
    {
        // Killing, reaping and resetting pid_ form one step under the lock, so Abort can't signal
        // a number that the system has already given to another process.
        std::lock_guard<std::mutex> g(processLock_);
        kill(-pid, SIGKILL);  // whatever is left of the group
        waitpid(pid, nullptr, 0);
        pid_ = -1;
    }
    // Set only after the process has ended, so that until then the I/O thread keeps sending the
    // close command and draining output. A browser blocked on a full pipe could not shut down.
    stopping_ = true;
    Wake();
    if (io_.joinable())
        io_.join();
    // Answers replies still pending when the loop ended. If the loop has already marked the
    // browser dead, the exchanges inside keep the callbacks from running twice.
    MarkDead();
    // The descriptors are closed after the join because the loop polls and reads them.
    for (int* fd : {&cmdFd_, &replyFd_, &errFd_, &wakeFd_, &logFd_})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    // The error_code overload keeps a leftover or busy file from throwing, which matters as the
    // destructor also comes through here.
    std::error_code ec;
    if (!profileDir_.empty())
        std::filesystem::remove_all(profileDir_, ec);
    profileDir_.clear();
    std::lock_guard<std::mutex> g(lock_);
    pages_.clear();
    bySession_.clear();
    outbox_.clear();
}

// Meant for another thread while Start or Stop is at work: it kills the process group and leaves
// the cleanup to them. The closed reply pipe makes the I/O thread fail pending calls, so a waiting
// Call returns before its timeout.
void HeadlessChromium::Abort()
{
    aborted_ = true;
    std::lock_guard<std::mutex> g(processLock_);
    if (const pid_t pid = pid_; pid > 0)
        kill(-pid, SIGKILL);
}

void HeadlessChromium::Wake()
{
    // The write adds to a counter, so several wakes before the next read merge into one. It can
    // fail for a full counter, but then a wake is already waiting and the result can be ignored.
    if (wakeFd_ >= 0) {
        uint64_t one = 1;
        (void)!write(wakeFd_, &one, sizeof one);
    }
}

// Queues one command and returns its id, or 0 if the browser is not running. params must already
// be valid JSON, since it is inserted as it stands. done runs on the I/O thread with the reply, or
// from MarkDead with an error.
int64_t HeadlessChromium::Send(std::string_view method, std::string_view params, std::string_view session,
                               ReplyFn done)
{
    int64_t id;
    {
        // The command and its reply function are entered under one lock, so the answer can't
        // arrive before pending_ knows the id.
        std::lock_guard<std::mutex> g(lock_);
        if (!alive_ || stopping_)
            return 0;
        id = nextId_++;
        outbox_ += "{\"id\":" + std::to_string(id) + ",\"method\":" + JsonQuote(method);
        if (!session.empty())
            outbox_ += ",\"sessionId\":" + JsonQuote(session);
        outbox_ += ",\"params\":";
        outbox_.append(params.empty() ? std::string_view("{}") : params);
        outbox_ += '}';
        // A NUL ends each message on the pipe. The queued text looks like
        // {"id":7,"method":"Page.enable","sessionId":"S","params":{}} followed by that byte.
        outbox_ += '\0';
        if (done)
            pending_[id] = std::move(done);
    }
    Wake();
    return id;
}

// Sends a command and blocks until its reply, the browser's end or the timeout. It must not be
// used on the I/O thread, in page handlers for example, because that thread delivers the reply and
// the wait would run to its timeout.
bool HeadlessChromium::Call(std::string_view method, std::string_view params, std::string_view session,
                            DevToolsMessage& reply, int timeoutMs)
{
    // Shared with the reply function, so the promise still exists if Dispatch has taken that
    // function out of pending_ just as this call times out and returns.
    auto promise = std::make_shared<std::promise<DevToolsMessage>>();
    auto future = promise->get_future();
    int64_t id = Send(method, params, session, [promise](const DevToolsMessage& m) { promise->set_value(m); });
    if (id == 0) {
        reply = {};
        reply.error = "browser not running";
        return false;
    }
    if (future.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready) {
        std::lock_guard<std::mutex> g(lock_);
        pending_.erase(id);
        reply = {};
        reply.error = "timeout";
        return false;
    }
    reply = future.get();
    return reply.error.empty();
}

void HeadlessChromium::IoLoop()
{
    // A browser that dies leaves the command pipe without a reader: the write must fail
    // with EPIPE on this thread instead of raising SIGPIPE, which would end the program.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // The mask applies to this thread alone; the rest of the program keeps its handling of
    // SIGPIPE.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    std::vector<char> buf(1 << 16);
    bool replyOpen = true, errOpen = true;
    while (!stopping_) {
        bool wantWrite;
        {
            std::lock_guard<std::mutex> g(lock_);
            wantWrite = !outbox_.empty() && alive_;
        }
        // poll ignores negative descriptors. A stream at its end is masked this way, as it would
        // otherwise report a hang-up at once in each round and keep the loop spinning.
        pollfd fds[4] = {{wakeFd_, POLLIN, 0},
                         {replyOpen ? replyFd_ : -1, POLLIN, 0},
                         {errOpen ? errFd_ : -1, POLLIN, 0},
                         {wantWrite ? cmdFd_ : -1, POLLOUT, 0}};
        // The one-second limit means stopping_ is looked at again even if no wake arrives.
        if (poll(fds, 4, 1000) < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            // Reading resets the counter; otherwise the next poll would return immediately.
            uint64_t v;
            (void)!read(wakeFd_, &v, sizeof v);
        }
        if (fds[3].revents & (POLLOUT | POLLERR | POLLHUP)) {
            std::lock_guard<std::mutex> g(lock_);
            // The pipe may take just a part: of 10000 queued bytes with 4096 accepted, 5904 stay
            // for the next round. Errors such as EPIPE drop the queue, and the end of the reply
            // pipe then reports the death.
            ssize_t n = write(cmdFd_, outbox_.data(), outbox_.size());
            if (n > 0)
                outbox_.erase(0, size_t(n));
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                outbox_.clear();
        }
        if (closeCmd_ && cmdFd_ >= 0) {
            std::lock_guard<std::mutex> g(lock_);
            // Waiting for an empty queue lets Browser.close go out before the pipe closes. With a
            // dead browser there is nothing to wait for.
            if (outbox_.empty() || !alive_) {
                close(cmdFd_);
                cmdFd_ = -1;
            }
        }
        // A hang-up is read as well, since the pipe may still hold messages; end of file shows as
        // a read of 0. Handlers called through Dispatch run on this thread, so a slow one delays
        // the traffic of the other pages.
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = read(replyFd_, buf.data(), buf.size());
            if (n > 0)
                framer_.Feed(buf.data(), size_t(n), [this](std::string_view msg) { Dispatch(msg); });
            else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                replyOpen = false;
                MarkDead();
            }
        }
        // The end of this stream merely stops the polling of it; the reply pipe decides whether
        // the browser is dead.
        if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = read(errFd_, buf.data(), buf.size());
            if (n > 0)
                HandleStderr(std::string_view(buf.data(), size_t(n)));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                errOpen = false;
        }
    }
}

// Copies complete lines to the log file and keeps an unfinished tail in errLine_ for the next
// chunk.
void HeadlessChromium::HandleStderr(std::string_view chunk)
{
    errLine_.append(chunk);
    size_t start = 0;
    for (size_t nl; (nl = errLine_.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string_view line(errLine_.data() + start, nl + 1 - start);
        int sev = LineSeverity(line);
        // A setting of 3 drops INFO (2) and keeps WARNING, ERROR and FATAL. Lines without a
        // recognised level are written whatever the setting, so continuation lines are not lost.
        int gate = options_.logSeverity <= 1 ? 0 : options_.logSeverity;
        if (logFd_ >= 0 && (sev < 0 || sev >= gate))
            (void)!write(logFd_, line.data(), line.size());
    }
    errLine_.erase(0, start);
    // Bounds the memory that output without line breaks can take, at the price of losing the
    // collected part.
    if (errLine_.size() > 65536)
        errLine_.clear();
}

// Takes what it needs under lock_ and runs the callbacks after releasing it, since they may call
// Send or ClosePage, which lock the same mutex. Both the I/O loop and Stop come here.
void HeadlessChromium::MarkDead()
{
    std::map<int64_t, ReplyFn> pending;
    std::map<int, std::shared_ptr<Page>> pages;
    std::function<void()> onDead;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Only the call that turns alive_ from true to false picks up onDead.
        bool was = alive_.exchange(false);
        pending.swap(pending_);
        // Copied and not swapped out: the pages stay findable by id until they are closed or Stop
        // clears them.
        pages = pages_;
        if (was)
            onDead = onDead_;
        outbox_.clear();
    }
    DevToolsMessage dead;
    dead.error = "browser process ended";
    for (auto& [id, fn] : pending)
        fn(dead);
    for (auto& [id, page] : pages)
        if (!page->gone.exchange(true) && page->handlers.onGone)
            page->handlers.onGone();
    if (onDead)
        onDead();
}

// The returned pointer shares ownership, so the page can be used after the lock is released.
std::shared_ptr<HeadlessChromium::Page> HeadlessChromium::FindPage(int id) const
{
    std::lock_guard<std::mutex> g(lock_);
    auto it = pages_.find(id);
    return it == pages_.end() ? nullptr : it->second;
}

void HeadlessChromium::Dispatch(std::string_view text)
{
    DevToolsMessage m = ParseDevToolsMessage(text);
    if (!m.valid)
        return;
    if (m.id > 0) {
        ReplyFn fn;
        {
            std::lock_guard<std::mutex> g(lock_);
            auto it = pending_.find(m.id);
            if (it == pending_.end())
                return;
            // Moved out and erased before the call, so a reply function runs at most once and
            // without lock_ held. A reply whose Call has timed out finds no entry and is dropped
            // above.
            fn = std::move(it->second);
            pending_.erase(it);
        }
        if (fn)
            fn(m);
        return;
    }
    // This event names the lost session in its parameters and not necessarily on the message
    // itself, so it is handled before the sessionId test.
    if (m.method == "Target.detachedFromTarget") {
        rapidjson::Document p;
        p.Parse(m.params.c_str());
        std::string session = GetStr(p, "sessionId");
        std::shared_ptr<Page> page;
        {
            std::lock_guard<std::mutex> g(lock_);
            auto it = bySession_.find(session);
            if (it != bySession_.end())
                page = it->second;
        }
        if (page && !page->gone.exchange(true) && page->handlers.onGone)
            page->handlers.onGone();
        return;
    }
    if (m.sessionId.empty())
        return;
    std::shared_ptr<Page> page;
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = bySession_.find(m.sessionId);
        if (it != bySession_.end())
            page = it->second;
    }
    if (page)
        OnPageEvent(page, m);
}

void HeadlessChromium::OnPageEvent(const std::shared_ptr<Page>& page, const DevToolsMessage& m)
{
    rapidjson::Document p;
    p.Parse(m.params.c_str());
    if (p.HasParseError() || !p.IsObject())
        return;
    if (m.method == "Runtime.executionContextCreated") {
        const rapidjson::Value* ctx = GetObj(p, "context");
        if (!ctx)
            return;
        // -1 stands for a missing id and is rejected below. Stored ids are therefore never
        // negative, and the -1 defaults in the erase and find further down match nothing.
        int64_t id = GetInt64(*ctx, "id", -1);
        if (id < 0)
            return;
        Page::Context c;
        c.origin = GetStr(*ctx, "origin");
        if (const rapidjson::Value* aux = GetObj(*ctx, "auxData")) {
            c.frameId = GetStr(*aux, "frameId");
            auto it = aux->FindMember("isDefault");
            c.isDefault = it != aux->MemberEnd() && it->value.IsBool() && it->value.GetBool();
        }
        page->contexts[id] = std::move(c);
    } else if (m.method == "Runtime.executionContextDestroyed") {
        page->contexts.erase(GetInt64(p, "executionContextId", -1));
    } else if (m.method == "Runtime.executionContextsCleared") {
        page->contexts.clear();
    } else if (m.method == "Runtime.bindingCalled") {
        if (GetStr(p, "name") != kBinding)
            return;
        auto it = page->contexts.find(GetInt64(p, "executionContextId", -1));
        if (it == page->contexts.end())
            return;
        const Page::Context& c = it->second;
        // Queries are taken only from the page's own script world in its main frame, whose frame
        // id equals the target id in Chromium, and only under the program's origin. Calls from
        // embedded frames or isolated worlds are ignored.
        if (!c.isDefault || c.frameId != page->targetId || c.origin != "http://localhost")
            return;
        if (page->handlers.onQuery && !page->gone)
            page->handlers.onQuery(GetStr(p, "payload"));
    } else if (m.method == "Fetch.requestPaused") {
        // A paused request hangs until it is answered, so both branches below send a command for
        // it.
        std::string requestId = GetStr(p, "requestId");
        const rapidjson::Value* req = GetObj(p, "request");
        std::string url = req ? GetStr(*req, "url") : std::string();
        if (requestId.empty())
            return;
        std::string mime, body;
        if (IsProgramUrl(url)) {
            // Without a resource handler, or if it returns false, the answer is a 404 in plain
            // text. The protocol takes the body as base64, which also lets binary content travel
            // inside JSON.
            bool found = page->handlers.resource && page->handlers.resource(url, mime, body);
            std::string params = "{\"requestId\":" + JsonQuote(requestId) + ",\"responseCode\":" +
                                 (found ? "200" : "404") +
                                 ",\"responseHeaders\":[{\"name\":\"Content-Type\",\"value\":" +
                                 JsonQuote(found ? mime : "text/plain") + "}],\"body\":\"" +
                                 Base64::Encode(reinterpret_cast<const uint8_t*>(body.data()), body.size()) +
                                 "\"}";
            // Send is used and not Call, because this runs on the I/O thread that would have to
            // deliver the reply.
            Send("Fetch.fulfillRequest", params, page->sessionId);
        } else {
            Send("Fetch.failRequest",
                 "{\"requestId\":" + JsonQuote(requestId) + ",\"errorReason\":\"AccessDenied\"}",
                 page->sessionId);
        }
    } else if (m.method == "Runtime.exceptionThrown") {
        if (page->handlers.onException && !page->gone)
            page->handlers.onException(UncaughtExceptionMessage(p));
    } else if (m.method == "Inspector.targetCrashed" || m.method == "Inspector.detached") {
        if (!page->gone.exchange(true) && page->handlers.onGone)
            page->handlers.onGone();
    }
}

// Creates a blank target, attaches to it and prepares the session; the result is the page id, or 0
// on failure. timeoutMs applies to each of the seven calls separately, so 1000 can add up to about
// seven seconds.
int HeadlessChromium::CreatePage(PageHandlers handlers, int timeoutMs)
{
    DevToolsMessage r;
    if (!Call("Target.createTarget", "{\"url\":\"about:blank\"}", {}, r, timeoutMs))
        return 0;
    rapidjson::Document d;
    d.Parse(r.params.c_str());
    std::string targetId = GetStr(d, "targetId");
    if (targetId.empty())
        return 0;
    // With flatten, messages of the page travel on the same pipe and carry its sessionId, which is
    // what Dispatch looks up.
    if (!Call("Target.attachToTarget", "{\"targetId\":" + JsonQuote(targetId) + ",\"flatten\":true}", {}, r,
              timeoutMs)) {
        Send("Target.closeTarget", "{\"targetId\":" + JsonQuote(targetId) + "}");
        return 0;
    }
    d.Parse(r.params.c_str());
    auto page = std::make_shared<Page>();
    page->targetId = targetId;
    page->sessionId = GetStr(d, "sessionId");
    page->handlers = std::move(handlers);
    {
        // Registered before Runtime.enable, which makes the browser announce existing script
        // contexts. Those events would be dropped if the session were still unknown.
        std::lock_guard<std::mutex> g(lock_);
        page->id = nextPage_++;
        pages_[page->id] = page;
        bySession_[page->sessionId] = page;
    }
    const std::string& s = page->sessionId;
    // The binding, the query script and the request interception are in place before the caller
    // can navigate. The chain stops at the first command that fails.
    bool ok = Call("Runtime.addBinding", std::string("{\"name\":\"") + kBinding + "\"}", s, r, timeoutMs) &&
              Call("Page.addScriptToEvaluateOnNewDocument", "{\"source\":" + JsonQuote(kQueryScript) + "}", s, r,
                   timeoutMs) &&
              Call("Fetch.enable", "{\"patterns\":[{\"urlPattern\":\"http://localhost*\"}]}", s, r, timeoutMs) &&
              Call("Runtime.enable", "{}", s, r, timeoutMs) && Call("Page.enable", "{}", s, r, timeoutMs);
    if (!ok) {
        ClosePage(page->id);
        return 0;
    }
    return page->id;
}

// Waits for the answer to the command, not for the page to finish loading.
bool HeadlessChromium::Navigate(int id, const std::string& url, std::string& errorText, int timeoutMs)
{
    auto page = FindPage(id);
    if (!page) {
        errorText = "no such page";
        return false;
    }
    DevToolsMessage r;
    if (!Call("Page.navigate", "{\"url\":" + JsonQuote(url) + "}", page->sessionId, r, timeoutMs)) {
        errorText = r.error;
        return false;
    }
    // A failed navigation still comes as a successful reply, with the reason in errorText, so both
    // levels have to be checked.
    rapidjson::Document d;
    d.Parse(r.params.c_str());
    errorText = GetStr(d, "errorText");
    return errorText.empty();
}

// True means that the script was queued. Its result and its exceptions are not reported here; an
// uncaught exception may reach onException.
bool HeadlessChromium::Evaluate(int id, const std::string& script)
{
    auto page = FindPage(id);
    if (!page || page->gone)
        return false;
    return Send("Runtime.evaluate", "{\"expression\":" + JsonQuote(script) + "}", page->sessionId) != 0;
}

// Waits for the script, including a promise it returns, and gives the value as JSON text: the
// string a arrives with its quotes, as "a".
bool HeadlessChromium::EvaluateValue(int id, const std::string& script, std::string& valueJson, int timeoutMs)
{
    auto page = FindPage(id);
    if (!page || page->gone)
        return false;
    DevToolsMessage r;
    if (!Call("Runtime.evaluate",
              "{\"expression\":" + JsonQuote(script) + ",\"returnByValue\":true,\"awaitPromise\":true}",
              page->sessionId, r, timeoutMs))
        return false;
    rapidjson::Document d;
    d.Parse(r.params.c_str());
    if (d.HasParseError() || !d.IsObject() || GetObj(d, "exceptionDetails"))
        return false;
    const rapidjson::Value* res = GetObj(d, "result");
    if (!res)
        return false;
    // An undefined result has no value member and is reported as null.
    auto v = res->FindMember("value");
    valueJson = v == res->MemberEnd() ? "null" : ToJson(v->value);
    return true;
}

// An unknown or already closed id is ignored. The page leaves both maps first, so later events of
// its session no longer find it.
void HeadlessChromium::ClosePage(int id)
{
    std::shared_ptr<Page> page;
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = pages_.find(id);
        if (it == pages_.end())
            return;
        page = it->second;
        pages_.erase(it);
        bySession_.erase(page->sessionId);
    }
    // Set without calling onGone: a page closed on request is not reported as lost.
    page->gone = true;
    Send("Target.closeTarget", "{\"targetId\":" + JsonQuote(page->targetId) + "}");
}

// Registers a page under made-up ids without a browser, so that dispatched messages carrying this
// session reach its handlers.
int HeadlessChromium::AddPageForTest(const std::string& targetId, const std::string& sessionId,
                                     PageHandlers handlers)
{
    auto page = std::make_shared<Page>();
    page->targetId = targetId;
    page->sessionId = sessionId;
    page->handlers = std::move(handlers);
    std::lock_guard<std::mutex> g(lock_);
    page->id = nextPage_++;
    pages_[page->id] = page;
    bySession_[sessionId] = page;
    return page->id;
}

// An empty string means that the page id is unknown.
std::string HeadlessChromium::TargetId(int id) const
{
    auto p = FindPage(id);
    return p ? p->targetId : std::string();
}

std::string HeadlessChromium::SessionId(int id) const
{
    auto p = FindPage(id);
    return p ? p->sessionId : std::string();
}

} // namespace Chromium
