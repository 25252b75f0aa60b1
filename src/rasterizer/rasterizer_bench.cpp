// diagramRasterize against rsvg-convert on a 10,000-shape SVG, and one small round trip
// through the service against the same page call straight over the DevTools pipe.
#include "src/rasterizer/chromium_rasterizer_host.h"
#include "src/rasterizer/editor_resource_db.h"
#include "src/rasterizer/rasterizer_proxy.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

using namespace Rasterizer;

namespace {

std::string BigSvg()
{
    // The fixed seed gives the same drawing on each call, so both renderers get identical input.
    std::mt19937 rng(36);
    std::uniform_int_distribution<int> pos(0, 1000), len(2, 60), col(0, 0xffffff), kind(0, 2);
    std::ostringstream s;
    s << R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="1000" viewBox="0 0 1000 1000">)";
    // Six hex digits and the terminator need seven bytes; col never exceeds 0xffffff, so no colour
    // is cut.
    char color[8];
    for (int i = 0; i < 10000; ++i) {
        std::snprintf(color, sizeof color, "%06x", col(rng));
        switch (kind(rng)) {
        case 0:
            s << "<rect x='" << pos(rng) << "' y='" << pos(rng) << "' width='" << len(rng) << "' height='" << len(rng)
              << "' fill='#" << color << "'/>";
            break;
        case 1:
            s << "<circle cx='" << pos(rng) << "' cy='" << pos(rng) << "' r='" << len(rng) / 2 << "' fill='#" << color
              << "' fill-opacity='0.6'/>";
            break;
        default:
            s << "<line x1='" << pos(rng) << "' y1='" << pos(rng) << "' x2='" << pos(rng) << "' y2='" << pos(rng)
              << "' stroke='#" << color << "' stroke-width='2'/>";
        }
    }
    s << "</svg>";
    return s.str();
}

const char* kRect = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="5" height="5"/></svg>)";

// The service as a client sees it. ctx is declared first and so destroyed last, after the sockets
// made from it; db likewise outlives the host, whose resource callback reads it.
struct Service {
    zmq::context_t ctx{1, 1023};
    EditorResourceDb db;
    std::unique_ptr<ChromiumRasterizerHost> host;
    std::unique_ptr<CSvgRasterizerPool> pool;
    CSvgRasterizerProxy proxy;
    std::string dir;
    // Stays false when a start step fails; the benchmarks that need the service then skip instead
    // of waiting.
    bool ok = false;

    Service()
    {
        // mkdtemp writes the chosen name into its argument, hence a writable array and not a
        // literal.
        char tmpl[] = "/tmp/raster_bench-XXXXXX";
        dir = mkdtemp(tmpl);
        std::string error;
        if (!db.Open(VISTREL_RESOURCE_DB, error))
            return;
        host = std::make_unique<ChromiumRasterizerHost>(
            Chromium::HeadlessChromium::Options(),
            [this](const std::string& url, std::string& mime, std::string& body) { return db.ServeUrl(url, mime, body); });
        pool = std::make_unique<CSvgRasterizerPool>(ctx, *host, CSvgRasterizerProxy::BuildRasterizerOptions(), 2);
        // Host and pool refer to each other, so the host learns of the pool before the thread
        // starts: that thread asks the host for browsers once the handshake is done.
        host->SetPool(pool.get());
        pool->StartThread();
        // Each step needs the one before it, and && stops at the first failure. The pool answers
        // the proxy's handshake only after its own sockets are open.
        ok = pool->WaitForThreadStart(7500, error) == kOk && proxy.BindSockets(ctx, kRequestEndpoint, kReplyEndpoint) == kOk &&
             proxy.Handshake() == kOk && proxy.WaitForBrowsersReady() == kOk;
    }
    ~Service()
    {
        // The close request ends the pool's loop; without it Join would wait on. The host stops
        // last because the pool's thread still calls it while ending.
        proxy.Close(1000, 10000);
        if (pool)
            pool->Join();
        if (host)
            host->Stop();
        std::system(("rm -rf " + dir).c_str());
    }
};

Service& TheService()
{
    // Built on the first call, before the timed loop, and shared, so browser start-up is not
    // measured.
    static Service s;
    return s;
}

void BM_DiagramRasterize(benchmark::State& state)
{
    Service& s = TheService();
    if (!s.ok) {
        state.SkipWithError("service did not start");
        return;
    }
    const std::string svg = BigSvg();
    const std::string options = CSvgRasterizerProxy::BuildExportRequest("bench", false, false, 2000, 2000, 0, "ft", 96, "image/png", -1);
    for (auto _ : state) {
        std::string extra, error;
        if (s.proxy.diagramRasterize(svg, s.dir + "/ours.png", options, extra, error, {}, 60000) != kOk)
            state.SkipWithError(error.c_str());
    }
}
// Real time, because the work is done by other threads and processes, which this thread's CPU time
// leaves out.
BENCHMARK(BM_DiagramRasterize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_RsvgConvert(benchmark::State& state)
{
    Service& s = TheService();
    const std::string file = s.dir + "/big.svg";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // converter reads it.
    std::ofstream(file) << BigSvg();
    const std::string cmd = "rsvg-convert -w 2000 -h 2000 -b white -o " + s.dir + "/theirs.png " + file;
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("rsvg-convert failed");
}
BENCHMARK(BM_RsvgConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ServiceRoundTrip(benchmark::State& state)
{
    Service& s = TheService();
    if (!s.ok) {
        state.SkipWithError("service did not start");
        return;
    }
    for (auto _ : state) {
        // A new id for each pass, so that the wait below is for this pass's image.
        const std::string id = CSvgRasterizerProxy::NewRequestId();
        s.proxy.requestRasterize(id, kRect, "{}");
        std::vector<uint8_t> bytes;
        std::string extra, error;
        if (s.proxy.waitForImage(id, bytes, extra, error, {}, 10000) != kOk)
            state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_ServiceRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

// The same page call with nothing between: one page of our own, the image back through
// the query binding.
void BM_RawPipeCall(benchmark::State& state)
{
    EditorResourceDb& db = TheService().db;
    Chromium::HeadlessChromium browser;
    std::string error;
    if (!browser.Start({}, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::mutex m;
    std::condition_variable cv;
    int ready = 0, images = 0;
    Chromium::PageHandlers h;
    h.resource = [&db](const std::string& url, std::string& mime, std::string& body) { return db.ServeUrl(url, mime, body); };
    h.onQuery = [&](const std::string& q) {
        std::lock_guard<std::mutex> g(m);
        if (q.find("onRasterizerReady") != std::string::npos)
            ++ready;
        else
            ++images;
        cv.notify_all();
    };
    const int page = browser.CreatePage(h);
    browser.Navigate(page, "http://localhost/rasterizer.html?c=" + Base64EncodeWideUtf8(CSvgRasterizerProxy::BuildRasterizerOptions()), error);
    {
        std::unique_lock<std::mutex> g(m);
        cv.wait_for(g, std::chrono::seconds(20), [&] { return ready > 0; });
    }
    const std::string call = "korrin.cef.diagramRasterize(\"x\", {\"data\":" + Chromium::JsonQuote(kRect) + "});";
    for (auto _ : state) {
        int before;
        {
            // The count is taken before the call: an image that arrives before the wait begins
            // still makes images larger than before, and the wait returns at once.
            std::lock_guard<std::mutex> g(m);
            before = images;
        }
        browser.Evaluate(page, call);
        std::unique_lock<std::mutex> g(m);
        if (!cv.wait_for(g, std::chrono::seconds(10), [&] { return images > before; }))
            state.SkipWithError("no image");
    }
    // browser is declared before the mutex and counters its handler captures, so its destructor
    // would run after theirs; it is stopped while they still exist.
    browser.Stop();
}
BENCHMARK(BM_RawPipeCall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

} // namespace
