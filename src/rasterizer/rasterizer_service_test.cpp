// The server and the client, each against an independent peer (python3-zmq over ipc://).
#include "src/rasterizer/chromium_rasterizer_host.h"
#include "src/rasterizer/rasterizer_pool.h"
#include "src/rasterizer/rasterizer_proxy.h"
#include "src/rasterizer/rasterizer_service.h"
#include "src/core/log.h"
#include "tests/support/temp_dir.h"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <tuple>

using namespace Rasterizer;

namespace {

// Counts the main window's "rasterizer failed" posts (code 18).
struct InitFailedSink : IMainWindowSink {
    std::atomic<int> posted{0};
    void PostToMainWindow(uint32_t msg, uint64_t w, int64_t) override
    {
        if (msg == kRasterizerInitFailedMessage && w == 18)
            ++posted;
    }
};

const std::string kU = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";

std::string RunPeer(const std::string& mode, const std::string& req, const std::string& rep)
{
    const std::string cmd = std::string("/usr/bin/python3 ") + VISTREL_TEST_DATA_DIR + "/rasterizer/zmq_peer.py " +
                            mode + " " + req + " " + rep;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return {};
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    pclose(p);
    return out;
}

// A browser host whose pages answer at once: every rasterize gives the image "ABC".
struct FakeHost : CRasterizerPoolHandler {
    CSvgRasterizerPool* pool = nullptr;
    std::mutex m;
    std::vector<std::tuple<int, std::string, std::string>> calls;
    std::vector<int> closed;
    int next = 1;

    void createRasterizerBrowser() override
    {
        PageRequest r;
        PageRequest::Parse(R"({"editorType":"rasterizer","action":"onRasterizerReady"})", next++, r);
        pool->queueEvent(std::move(r));
    }
    void closeRasterizerBrowser(int id) override
    {
        std::lock_guard<std::mutex> g(m);
        closed.push_back(id);
    }
    void executeRasterizerFunction(int id, const std::string& fn, const std::string& args) override
    {
        {
            std::lock_guard<std::mutex> g(m);
            calls.emplace_back(id, fn, args);
        }
        if (fn == "setProperties")
            return;
        rapidjson::Document d;
        d.Parse(("[" + args + "]").c_str());
        const std::string rid = d.IsArray() && d.Size() == 2 && d[0].IsString() ? d[0].GetString() : "?";
        PageRequest r;
        PageRequest::Parse(R"({"action":"diagramImage","value":"QUJD","argument":{"ok":true}})", id, r);
        r.requestId.present = r.requestId.isString = true;
        r.requestId.text = rid;
        pool->queueEvent(std::move(r));
    }
};

// Passes the pool's calls on to a real host and records in one timeline when the pool
// asked for a browser and when it dropped a lost one: the pool's own times, free of the
// host's and the browser's delays.
struct RecordingHandler : CRasterizerPoolHandler {
    explicit RecordingHandler(CRasterizerPoolHandler& host) : host(host) {}
    struct Call {
        bool create;
        std::chrono::steady_clock::time_point at;
    };
    CRasterizerPoolHandler& host;
    std::mutex m;
    std::vector<Call> calls;

    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> g(m);
        return calls;
    }
    void Record(bool create)
    {
        std::lock_guard<std::mutex> g(m);
        calls.push_back({create, std::chrono::steady_clock::now()});
    }
    void createRasterizerBrowser() override
    {
        Record(true);
        host.createRasterizerBrowser();
    }
    void closeRasterizerBrowser(int id) override
    {
        Record(false);
        host.closeRasterizerBrowser(id);
    }
    void executeRasterizerFunction(int id, const std::string& fn, const std::string& args) override
    {
        host.executeRasterizerFunction(id, fn, args);
    }
};

} // namespace

TEST(RasterizerService, ServerAgainstIndependentClient)
{
    TempDir dir("raster_srv");
    const std::string req = "ipc://" + (dir / "req").string(), rep = "ipc://" + (dir / "rep").string();
    zmq::context_t ctx(1, 1023);
    FakeHost host;
    CSvgRasterizerPool pool(ctx, host, CSvgRasterizerProxy::BuildRasterizerOptions(), 1, req, rep);
    host.pool = &pool;
    pool.StartThread();
    std::string error;
    ASSERT_EQ(pool.WaitForThreadStart(7500, error), kOk) << error;
    const std::string out = RunPeer("client", req, rep);
    pool.Join();

    rapidjson::Document d;
    d.Parse(out.c_str());
    ASSERT_TRUE(d.IsObject()) << out;
    ASSERT_TRUE(d.HasMember("replies")) << out;
    EXPECT_TRUE(d["closing"].GetBool());
    std::map<std::string, std::pair<std::string, std::string>> replies;  // id -> kind, text
    for (const auto& r : d["replies"].GetArray()) {
        ASSERT_EQ(r.Size(), 4u);  // replies always have 4 parts
        replies[r[1].GetString()] = {r[0].GetString(), r[2].GetString()};
        if (std::string(r[0].GetString()) == "diagramImage") {
            EXPECT_STREQ(r[3].GetString(), R"({"ok":true})");
        }
    }
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {kU, {"diagramImage", "QUJD"}},
        {"five", {"diagramImage", "QUJD"}},
        {"notjson", {"exception", R"({"message":"request body is not JSON"})"}},
        {"", {"diagramImage", "QUJD"}},  // after the refusals of the two without a body
        {"last", {"diagramImage", "QUJD"}},
    };
    EXPECT_EQ(replies, expected);

    // setProperties once per browser, before its first request; ids and bodies as JSON.
    std::map<int, int> props;
    std::vector<std::string> rasterArgs;
    for (const auto& [id, fn, args] : host.calls) {
        if (fn == "setProperties") {
            EXPECT_EQ(args, R"({"p":1})");
            ++props[id];
        } else {
            EXPECT_EQ(fn, "diagramRasterize");
            EXPECT_EQ(props[id], 1) << "browser " << id;
            rasterArgs.push_back(args);
        }
    }
    EXPECT_EQ(props.size(), 2u);
    ASSERT_EQ(rasterArgs.size(), 4u);
    EXPECT_EQ(rasterArgs[0], "\"" + kU + R"(", {"a":"it's \u2028"})");
    EXPECT_EQ(rasterArgs[1], R"("five", {})");
    EXPECT_EQ(rasterArgs[2], R"("", {"e":1})");
    EXPECT_EQ(rasterArgs[3], R"("last", [1,2])");
    // Every browser closed when the loop ended.
    EXPECT_NE(std::find(host.closed.begin(), host.closed.end(), -1), host.closed.end());
}

TEST(RasterizerService, ClientAgainstIndependentServer)
{
    TempDir dir("raster_cli");
    const std::string req = "ipc://" + (dir / "req").string(), rep = "ipc://" + (dir / "rep").string();
    zmq::context_t ctx(1, 1023);
    auto peer = std::async(std::launch::async, [&] { return RunPeer("server", req, rep); });
    CSvgRasterizerProxy proxy;
    std::vector<std::string> statuses, exceptions;
    proxy.SetSinks([&](const std::string& t) { exceptions.push_back(t); },
                   [&](const std::string& t) { statuses.push_back(t); });
    int rounds = 0;
    struct Pump : CBusyPump {
        int* n;
        void Round() override { ++*n; }
    } pump;
    pump.n = &rounds;
    proxy.SetBusyPump(&pump);
    ASSERT_EQ(proxy.BindSockets(ctx, req, rep), kOk);
    ASSERT_EQ(proxy.Handshake(10000), kOk);
    ASSERT_EQ(proxy.WaitForBrowsersReady(10000), kOk);
    EXPECT_EQ(proxy.WaitForBrowsersReady(0), kOk);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "hello " + kU), statuses.end());

    struct Case { const char* context; int code; const char* bytes; const char* extra; std::string error; };
    const Case cases[] = {
        {"short", kOk, "ABC", "", ""},
        {"long", kOk, "ABC", R"({"w":2})", ""},
        {"fail", kRasterizerError, "", "", "boom " + kU},
        {"bad", kOk, "DEF", "", ""},
    };
    for (const auto& c : cases) {
        const std::string id = CSvgRasterizerProxy::NewRequestId();
        ASSERT_EQ(proxy.requestRasterize(id, "<svg " + kU + "/>", std::string(R"({"context":")") + c.context + "\"}"), kOk);
        std::vector<uint8_t> bytes;
        std::string extra, error;
        EXPECT_EQ(proxy.waitForImage(id, bytes, extra, error, {}, 5000), c.code) << c.context;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << c.context;
        EXPECT_EQ(extra, c.extra) << c.context;
        EXPECT_EQ(error, c.error) << c.context;
    }
    EXPECT_FALSE(exceptions.empty());  // the raw failure text

    // An SVG answer is never an image: polling says "not yet", the wait runs out.
    const std::string svgId = CSvgRasterizerProxy::NewRequestId();
    ASSERT_EQ(proxy.requestRasterize(svgId, "<svg/>", R"({"context":"svg"})"), kOk);
    std::vector<uint8_t> bytes;
    std::string extra, error;
    int progress = 0;
    // About twenty rounds of the wait; a loaded machine may run only a few of them.
    EXPECT_EQ(proxy.waitForImage(svgId, bytes, extra, error, [&] { ++progress; }, 1000), kTimeout);
    EXPECT_EQ(proxy.getImage(svgId, bytes, extra, error), kNotReady);
    EXPECT_GE(progress, 4);
    EXPECT_GE(rounds, 4);

    // The Base64 text itself is written when asked for.
    TempDir out("raster_out");
    const std::string file = (out / "x.png").string();
    error.clear();
    EXPECT_EQ(proxy.diagramRasterize("<svg/>", file, R"({"context":"b64","encoding":"base64"})", extra, error, {}, 5000), kOk)
        << error;
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "QUJD");
    // The log names both files by their full paths, whether they exist or not.
    const std::string full = std::filesystem::absolute(file).lexically_normal().string();
    EXPECT_EQ(statuses.back(), "Rasterized inline SVG to " + full);
    EXPECT_EQ(proxy.diagramRasterize("<svg/>", file, R"({"context":"b64","encoding":"base64","sourcePath":"no/./such.svg"})",
                                     extra, error, {}, 5000),
              kOk);
    EXPECT_EQ(statuses.back(),
              "Rasterized " + (std::filesystem::current_path() / "no/such.svg").string() + " to " + full);
    error.clear();
    EXPECT_EQ(proxy.diagramRasterize("<svg/>", (out / "no/such/x.png").string(), R"({"context":"short"})", extra, error,
                                     {}, 5000),
              kOutputOpenError);
    EXPECT_NE(error.find("open error"), std::string::npos);
    error.clear();
    EXPECT_EQ(proxy.diagramRasterize("<svg/>", file, R"({"context":"fail"})", extra, error, {}, 5000), kRasterizerError);
    EXPECT_EQ(error, "Rasterizer error: boom " + kU);

    // Only reply waits run the round hook; readiness and closing waits do not.
    const int roundsBeforeExit = rounds;
    EXPECT_EQ(proxy.Close(1000, 10000), kOk);
    EXPECT_FALSE(proxy.HasSockets());
    EXPECT_EQ(rounds, roundsBeforeExit);
    rapidjson::Document d;
    const std::string log = peer.get();
    d.Parse(log.c_str());
    ASSERT_TRUE(d.IsObject()) << log;
    EXPECT_GE(d["configs"].GetInt(), 1);
    EXPECT_EQ(d["ready"].GetInt(), 1);
    EXPECT_TRUE(d.HasMember("closed"));
    for (const auto& r : d["requests"].GetArray()) {
        EXPECT_EQ(r["parts"].GetInt(), 3);
        EXPECT_STREQ(r["id"].GetString(), r["requestId"].GetString());
    }
    EXPECT_EQ(std::string(d["requests"][0]["data"].GetString()), "<svg " + kU + "/>");
}

TEST(RasterizerService, ClientTakesTheConfiguredWaitRound)
{
    TempDir dir("raster_pump");
    struct Pump : CBusyPump {
        void Round() override {}
    } pump;
    RasterizerServiceConfig config;
    config.systemFolder = dir.path().string();
    config.resourceDb = "missing.db";
    config.waitPump = &pump;
    RasterizerService service;
    std::string error;
    EXPECT_FALSE(service.Start(config, error));
    EXPECT_EQ(service.Proxy().GetBusyPump(), &pump);
}

TEST(RasterizerService, ServerWithoutBrowsersReportsInitFailureAndStillCloses)
{
    zmq::context_t ctx(1, 1023);
    struct NoBrowsers : CRasterizerPoolHandler {
        CSvgRasterizerPool* pool = nullptr;
        void createRasterizerBrowser() override
        {
            PageRequest r;
            r.fromHost = true;
            r.action = kHostInitFailed;
            pool->queueEvent(std::move(r));
        }
        void closeRasterizerBrowser(int) override {}
        void executeRasterizerFunction(int, const std::string&, const std::string&) override {}
    } host;
    InitFailedSink sink;
    SetMainWindowSink(&sink);
    CSvgRasterizerPool pool(ctx, host, "{}", 2, "inproc://r1", "inproc://r2");
    host.pool = &pool;
    pool.StartThread();
    std::string error;
    ASSERT_EQ(pool.WaitForThreadStart(7500, error), kOk);
    CSvgRasterizerProxy proxy;
    ASSERT_EQ(proxy.BindSockets(ctx, "inproc://r1", "inproc://r2"), kOk);
    ASSERT_EQ(proxy.Handshake(5000), kOk);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(proxy.WaitForBrowsersReady(120000), kBrowserInitError);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60)); // told, not timed out
    EXPECT_TRUE(proxy.InitFailed());
    EXPECT_EQ(proxy.WaitForBrowsersReady(5000), kBrowserInitError);  // remembered: at once
    EXPECT_EQ(proxy.Close(5000, 5000), kOk);
    pool.Join();
    SetMainWindowSink(nullptr);
    EXPECT_EQ(sink.posted.load(), 1);
}

// The exit ends the browsers before "close": whether none came online yet or the only one
// is busy with a request it will never answer, the client's readiness wait and "close"
// are answered at once, and the main window hears of no failure.
TEST(RasterizerService, StoppedHostLetsTheExitThroughInEveryBrowserState)
{
    struct Case {
        const char* name;
        bool online;     // a browser came online (and took a request that never ends)
        int readyResult; // the client's readiness wait
    };
    const Case cases[] = {{"still starting", false, kBrowserInitError}, {"busy", true, kOk}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zmq::context_t ctx(1, 1023);
        struct Host : CRasterizerPoolHandler {
            CSvgRasterizerPool* pool = nullptr;
            bool online = false;
            std::atomic<int> created{0};
            void createRasterizerBrowser() override
            {
                if (online && created++ == 0) {
                    PageRequest r;
                    PageRequest::Parse(R"({"editorType":"rasterizer","action":"onRasterizerReady"})", 1, r);
                    pool->queueEvent(std::move(r));
                }
            }
            void closeRasterizerBrowser(int) override {}
            void executeRasterizerFunction(int, const std::string&, const std::string&) override {}
        } host;
        host.online = c.online;
        struct Sink : IMainWindowSink {
            std::atomic<int> posted{0};
            void PostToMainWindow(uint32_t, uint64_t, int64_t) override { ++posted; }
        } sink;
        SetMainWindowSink(&sink);
        // Limits no test run reaches: without the stop the waits below would not end.
        PoolLimits limits;
        limits.initMs = limits.busyMs = 3600000;
        CSvgRasterizerPool pool(ctx, host, "{}", 2, "inproc://s1", "inproc://s2", limits);
        host.pool = &pool;
        pool.StartThread();
        std::string error;
        ASSERT_EQ(pool.WaitForThreadStart(7500, error), kOk);
        CSvgRasterizerProxy proxy;
        ASSERT_EQ(proxy.BindSockets(ctx, "inproc://s1", "inproc://s2"), kOk);
        ASSERT_EQ(proxy.Handshake(5000), kOk);
        if (c.online) {
            ASSERT_EQ(proxy.WaitForBrowsersReady(5000), kOk);
            ASSERT_EQ(proxy.requestRasterize(CSvgRasterizerProxy::NewRequestId(), "<svg/>", "{}"), kOk);
        }
        PageRequest stopped;
        stopped.fromHost = true;
        stopped.action = kHostStopped;
        pool.queueEvent(std::move(stopped));
        EXPECT_EQ(proxy.WaitForBrowsersReady(3600000), c.readyResult);
        EXPECT_EQ(proxy.Close(3600000, 3600000), kOk);
        pool.Join();
        SetMainWindowSink(nullptr);
        EXPECT_EQ(sink.posted.load(), 0);
    }
}

// A browser that never answers its first command is ended by Abandon while it starts: the
// host's worker returns (the first-reply wait would otherwise last an hour) and the process
// is gone, not orphaned.
TEST(RasterizerService, AbandonEndsABrowserStillStarting)
{
    TempDir dir;
    const std::filesystem::path fifo = dir / "started";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path script =
        dir.Write("silent-browser", "#!/bin/sh\necho $$ > '" + fifo.string() + "'\nexec sleep 3600\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    Chromium::HeadlessChromium::Options options;
    options.executable = script.string();
    options.firstReplyMs = 3600000;
    ChromiumRasterizerHost host(options, [](const std::string&, std::string&, std::string&) { return false; });
    host.createRasterizerBrowser();
    pid_t pid = -1;
    {
        std::ifstream in(fifo);  // opens once the stand-in runs
        in >> pid;
    }
    ASSERT_GT(pid, 0);
    host.Abandon();
    host.Stop();
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(host.Created(), 0);
}

// A browser process that cannot start leaves the pool a notice and the log its line.
TEST(RasterizerService, ABrowserThatCannotStartIsLogged)
{
    std::mutex m;
    std::vector<std::string> lines;
    Log::GetLogger().SetLineObserver([&](std::string_view line) {
        std::lock_guard<std::mutex> g(m);
        lines.emplace_back(line);
    });
    Chromium::HeadlessChromium::Options options;
    options.executable = "/nonexistent/browser";
    options.firstReplyMs = 2000;
    {
        ChromiumRasterizerHost host(options, [](const std::string&, std::string&, std::string&) { return false; });
        host.createRasterizerBrowser();
        const auto logged = [&] {
            std::lock_guard<std::mutex> g(m);
            return std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
                return l.find("[ERR]") != std::string::npos && l.find("createRasterizerBrowser failed") != std::string::npos;
            });
        };
        for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             !logged() && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(logged());
        host.Stop();
    }
    Log::GetLogger().SetLineObserver(nullptr);
}

// A browser process that runs but refuses every page: each lost browser is replaced with
// a growing delay, replacing stops after the cap and the rasterizer is reported failed
// (the client's wait and the main window hear it), each change of state logged once.
// How the two browsers' losses interleave with the delays depends on how fast the browser
// answers: the checks follow the order in which the pool saw them.
TEST(RasterizerService, ABrowserRefusingPagesIsReplacedWithBackOffUpToTheCap)
{
    TempDir dir;
    const std::filesystem::path attempts = dir / "attempts";
    const std::filesystem::path script = dir.Write("refusing-browser",
                                                   "#!/usr/bin/python3\n"
                                                   "import json, os, time\n"
                                                   "buf = b''\n"
                                                   "while True:\n"
                                                   "    chunk = os.read(3, 65536)\n"
                                                   "    if not chunk:\n"
                                                   "        break\n"
                                                   "    buf += chunk\n"
                                                   "    while b'\\0' in buf:\n"
                                                   "        text, buf = buf.split(b'\\0', 1)\n"
                                                   "        m = json.loads(text)\n"
                                                   "        reply = {'id': m['id'], 'result': {}}\n"
                                                   "        if m.get('method') == 'Browser.close':\n"
                                                   "            os._exit(0)\n"
                                                   "        if m.get('method') == 'Target.createTarget':\n"
                                                   "            with open('" + attempts.string() + "', 'a') as f:\n"
                                                   "                f.write('%.6f\\n' % time.monotonic())\n"
                                                   "            reply = {'id': m['id'], 'error': {'code': -32000, 'message': 'refused'}}\n"
                                                   "        os.write(4, json.dumps(reply).encode() + b'\\0')\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const auto readAttempts = [&] {
        std::vector<double> t;
        std::ifstream in(attempts);
        for (double v; in >> v;)
            t.push_back(v);
        return t;
    };
    std::mutex m;
    std::vector<std::string> lines;
    Log::GetLogger().SetLineObserver([&](std::string_view line) {
        std::lock_guard<std::mutex> g(m);
        lines.emplace_back(line);
    });
    InitFailedSink sink;
    SetMainWindowSink(&sink);

    Chromium::HeadlessChromium::Options options;
    options.executable = script.string();
    ChromiumRasterizerHost host(options, [](const std::string&, std::string&, std::string&) { return false; });
    RecordingHandler handler(host);
    PoolLimits limits;
    limits.initMs = 3600000;  // only the cap may report the failure
    limits.replaceDelayMs = 100;
    limits.replaceDelayMaxMs = 400;
    limits.lostMax = 4;
    zmq::context_t ctx(1, 1023);
    CSvgRasterizerPool pool(ctx, handler, "{}", 2, "inproc://b1", "inproc://b2", limits);
    host.SetPool(&pool);
    pool.StartThread();
    std::string error;
    ASSERT_EQ(pool.WaitForThreadStart(30000, error), kOk) << error;
    CSvgRasterizerProxy proxy;
    ASSERT_EQ(proxy.BindSockets(ctx, "inproc://b1", "inproc://b2"), kOk);
    ASSERT_EQ(proxy.Handshake(30000), kOk);
    EXPECT_EQ(proxy.WaitForBrowsersReady(60000), kBrowserInitError);
    const auto calls = handler.Calls();
    const auto creates = [](const std::vector<RecordingHandler::Call>& c) {
        return std::count_if(c.begin(), c.end(), [](const RecordingHandler::Call& e) { return e.create; });
    };
    // A browser asked for before the failure may still be on its way to its page.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (long(readAttempts().size()) < creates(calls) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(creates(handler.Calls()), creates(calls)) << "browsers still asked for after the failure";
    const std::vector<double> seen = readAttempts();
    EXPECT_EQ(long(seen.size()), creates(calls)) << "pages asked for by browsers the pool did not ask for";
    host.Abandon();  // the exit's order
    EXPECT_EQ(proxy.Close(5000, 5000), kOk);
    pool.Join();
    host.Stop();
    SetMainWindowSink(nullptr);
    Log::GetLogger().SetLineObserver(nullptr);

    // The two first browsers, the third at once for the first loss; each later one waits
    // after the one before 100 ms doubled for every further loss the pool has seen, up to
    // 400 ms. The fifth loss ends it; a sixth asked for before then is dropped when lost.
    std::vector<std::pair<std::chrono::steady_clock::time_point, int>> asked;  // when, losses before
    int lost = 0;
    for (const auto& c : calls)
        if (c.create)
            asked.emplace_back(c.at, lost);
        else
            ++lost;
    EXPECT_EQ(lost, 5);
    ASSERT_TRUE(asked.size() == 5 || asked.size() == 6) << asked.size();
    EXPECT_EQ(asked[2].second, 1);
    for (size_t i = 3; i < asked.size(); ++i) {
        const int losses = asked[i].second;
        const int delay = losses < 2 ? 0 : std::min(100 << std::min(losses - 2, 3), 400);
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(asked[i].first - asked[i - 1].first);
        // The pool's clock is read a moment before the call is recorded.
        EXPECT_GE(gap.count(), delay - 25) << "browser " << i + 1 << " after " << losses << " losses";
    }
    EXPECT_EQ(sink.posted.load(), 1);
    const auto count = [&](const char* text) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    std::string all;
    for (const auto& l : lines)
        all += l + "\n";
    EXPECT_EQ(count("createRasterizerBrowser failed"), 1) << all;
    EXPECT_EQ(count("lost; replacing it"), 1) << all;
    EXPECT_EQ(count("replacing them with a growing delay"), 1) << all;
    EXPECT_EQ(count("Rasterizer browser init failed: 5 browsers lost in a row"), 1) << all;
    EXPECT_EQ(count("[ERR]") + count("[WRN]"), 4) << all;
}

TEST(RasterizerService, BrowserReplacedAfterItsFiftyFirstResult)
{
    zmq::context_t ctx(1, 1023);
    FakeHost host;
    CSvgRasterizerPool pool(ctx, host, "{}", 2, "inproc://m1", "inproc://m2");
    host.pool = &pool;
    pool.StartThread();
    std::string error;
    ASSERT_EQ(pool.WaitForThreadStart(7500, error), kOk);
    CSvgRasterizerProxy proxy;
    ASSERT_EQ(proxy.BindSockets(ctx, "inproc://m1", "inproc://m2"), kOk);
    ASSERT_EQ(proxy.Handshake(5000), kOk);
    ASSERT_EQ(proxy.WaitForBrowsersReady(5000), kOk);
    std::map<int, int> served;
    for (int i = 0; i < 102; ++i) {
        const std::string id = CSvgRasterizerProxy::NewRequestId();
        ASSERT_EQ(proxy.requestRasterize(id, "<svg/>", "{}"), kOk);
        std::vector<uint8_t> bytes;
        std::string extra;
        ASSERT_EQ(proxy.waitForImage(id, bytes, extra, error, {}, 5000), kOk) << i;
    }
    EXPECT_EQ(proxy.Close(1000, 5000), kOk);
    pool.Join();
    for (const auto& [id, fn, args] : host.calls)
        ++served[id];
    // Browsers 1 and 2 take turns; each is closed after its 51st result, never before.
    ASSERT_GE(host.closed.size(), 2u);
    EXPECT_EQ(host.closed[0], 1);
    EXPECT_EQ(host.closed[1], 2);
    EXPECT_EQ(served[1], 51);
    EXPECT_EQ(served[2], 51);
    EXPECT_EQ(host.next, 5);  // two replacements asked for
}

namespace {

// A bare client on the two channels: every reply it sees is kept, in order.
struct RawClient {
    zmq::socket_t req, rep;
    std::vector<std::vector<std::string>> seen;

    RawClient(zmq::context_t& ctx, const std::string& reqEp, const std::string& repEp)
        : req(ctx, zmq::socket_type::pub), rep(ctx, zmq::socket_type::sub)
    {
        req.bind(reqEp);
        rep.set(zmq::sockopt::subscribe, "");
        rep.connect(repEp);
    }
    // Reads replies until one of the given kind (and id, when given), within 10 s.
    bool Until(const std::string& kind, const std::string* id = nullptr, const std::function<void()>& resend = {})
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (resend)
                resend();
            zmq::pollitem_t item{rep.handle(), 0, ZMQ_POLLIN, 0};
            zmq::poll(&item, 1, std::chrono::milliseconds(50));
            for (Message m; ReceiveMessage(rep, 4, m);) {
                seen.push_back(m.parts);
                if (m.kind() == kind && (!id || m.parts[1] == *id))
                    return true;
            }
        }
        return false;
    }
    // The handshake of a verbose client.
    bool Handshake()
    {
        if (!Until("socketsReady", nullptr, [&] { SendMessage(req, {"config", "", R"({"verbose":true})"}); }))
            return false;
        return SendMessage(req, {"ready", "", ""});
    }
};

} // namespace

// A verbose server's "close request received" notice carries the close request's id,
// whether a browser is online or none came online at all.
TEST(RasterizerService, CloseNoticeCarriesTheRequestId)
{
    struct Host : FakeHost {
        bool online = true;
        void createRasterizerBrowser() override
        {
            if (online)
                return FakeHost::createRasterizerBrowser();
            PageRequest r;
            r.fromHost = true;
            r.action = kHostInitFailed;
            pool->queueEvent(std::move(r));
        }
    };
    for (const bool online : {true, false}) {
        SCOPED_TRACE(online ? "browser online" : "no browser");
        zmq::context_t ctx(1, 1023);
        Host host;
        host.online = online;
        CSvgRasterizerPool pool(ctx, host, "{}", 2, "inproc://c1", "inproc://c2");
        host.pool = &pool;
        pool.StartThread();
        std::string error;
        ASSERT_EQ(pool.WaitForThreadStart(7500, error), kOk);
        RawClient client(ctx, "inproc://c1", "inproc://c2");
        ASSERT_TRUE(client.Handshake());
        ASSERT_TRUE(client.Until(online ? "rasterizerReady" : "rasterizerInitFailed"));
        SendMessage(client.req, {"close", "c-7", ""});
        ASSERT_TRUE(client.Until("closing"));
        pool.Join();
        const std::vector<std::string> notice{"status", "c-7", "close request received", ""};
        EXPECT_NE(std::find(client.seen.begin(), client.seen.end(), notice), client.seen.end());
    }
}

// Pages that fail without naming the request: each failure is answered with the id the
// browser was given; a browser is replaced after its 6th failure while another is known,
// and kept when it is the only one; a "logOnly" failure is only a status text.
TEST(RasterizerService, PageFailuresAreRelayedAndCounted)
{
    struct Host : FakeHost {
        void createRasterizerBrowser() override
        {
            if (next <= 2)  // later browsers never come online
                return FakeHost::createRasterizerBrowser();
            ++next;
        }
        void executeRasterizerFunction(int id, const std::string& fn, const std::string& args) override
        {
            {
                std::lock_guard<std::mutex> g(m);
                calls.emplace_back(id, fn, args);
            }
            const bool logOnly = args.find("\"log") == 0;
            PageRequest r;
            PageRequest::Parse(logOnly ? R"({"action":"onException","value":{"m":1},"argument":"logOnly"})"
                                       : R"({"action":"onException","value":{"m":1}})",
                               id, r);
            pool->queueEvent(std::move(r));
        }
    };
    zmq::context_t ctx(1, 1023);
    Host host;
    CSvgRasterizerPool pool(ctx, host, "{}", 2, "inproc://f1", "inproc://f2");
    host.pool = &pool;
    pool.StartThread();
    std::string error;
    ASSERT_EQ(pool.WaitForThreadStart(7500, error), kOk);
    RawClient client(ctx, "inproc://f1", "inproc://f2");
    ASSERT_TRUE(client.Handshake());
    ASSERT_TRUE(client.Until("rasterizerReady"));
    ASSERT_TRUE(client.Until("rasterizerReady"));
    // Browsers 1 and 2 take turns: 1's 6th failure (request 11) replaces it; 2 then stays
    // through its 6th and 7th, as the only browser known.
    for (int i = 1; i <= 13; ++i) {
        const std::string id = "r" + std::to_string(i);
        SendMessage(client.req, {"diagramRasterize", id, "{}"});
        ASSERT_TRUE(client.Until("exception", &id)) << id;
        EXPECT_EQ(client.seen.back()[2], R"({"m":1})");
    }
    client.seen.clear();
    const std::string logId = "log-1";
    SendMessage(client.req, {"diagramRasterize", logId, "{}"});
    ASSERT_TRUE(client.Until("status"));
    EXPECT_EQ(client.seen.back(), (std::vector<std::string>{"status", "", R"({"m":1})", ""}));
    // Browser 2 is still busy with that request: only the host's stop lets "close" in.
    PageRequest stopped;
    stopped.fromHost = true;
    stopped.action = kHostStopped;
    pool.queueEvent(std::move(stopped));
    SendMessage(client.req, {"close", "", ""});
    ASSERT_TRUE(client.Until("closing"));
    pool.Join();
    for (const auto& r : client.seen)
        EXPECT_NE(r[0], "exception") << r[1];
    std::vector<int> served;
    for (const auto& [id, fn, args] : host.calls)
        served.push_back(id);
    EXPECT_EQ(served, (std::vector<int>{1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 2, 2}));
    EXPECT_EQ(host.closed, (std::vector<int>{1, -1}));
    EXPECT_EQ(host.next, 4);  // one replacement asked for
}
