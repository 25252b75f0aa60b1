// The whole service on headless Chromium with the program's rasterizer page.
#include "src/rasterizer/chromium_rasterizer_host.h"
#include "src/rasterizer/editor_resource_db.h"
#include "src/rasterizer/rasterizer_proxy.h"
#include "src/rasterizer/rasterizer_service.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

using namespace Rasterizer;

namespace {

// Runs cmd through the shell and returns what it wrote to standard output. The exit status is
// dropped, and a shell that cannot be started gives an empty string, so callers check the text.
std::string Shell(const std::string& cmd)
{
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    if (!p)
        return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    pclose(p);
    return out;
}

// Signal 0 sends nothing and only asks whether the process group still has a member; ESRCH means
// it has none. Fifty tries 100 ms apart give the group about 5 s to go.
bool GroupGone(pid_t pid)
{
    for (int i = 0; i < 50; ++i) {
        if (kill(-pid, 0) != 0 && errno == ESRCH)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// A running service for one test: once constructed, it has shaken hands but not waited for
// browsers, so each test decides how long to wait and what to expect. The destructor also checks
// that no browser process survives.
struct Service {
    zmq::context_t ctx{1, 1023};
    EditorResourceDb db;
    std::unique_ptr<ChromiumRasterizerHost> host;
    std::unique_ptr<CSvgRasterizerPool> pool;
    CSvgRasterizerProxy proxy;
    pid_t pid = -1;

    explicit Service(const std::string& tag)
    {
        std::string error;
        // EXPECT, not ASSERT: the fatal form returns from the function, which a constructor does
        // not allow.
        EXPECT_TRUE(db.Open(VISTREL_RESOURCE_DB, error)) << error;
        Chromium::HeadlessChromium::Options options;
        options.firstReplyMs = 30000;  // a shared machine may start slowly
        host = std::make_unique<ChromiumRasterizerHost>(
            options,
            [this](const std::string& url, std::string& mime, std::string& body) { return db.ServeUrl(url, mime, body); });
        // The tag forms both endpoint names, ending in qa and pa for tag a; BindSockets below must
        // be given the same two.
        pool = std::make_unique<CSvgRasterizerPool>(ctx, *host, CSvgRasterizerProxy::BuildRasterizerOptions(), 2,
                                                    "inproc://q" + tag, "inproc://p" + tag);
        host->SetPool(pool.get());
        pool->StartThread();
        EXPECT_EQ(pool->WaitForThreadStart(7500, error), kOk);
        EXPECT_EQ(proxy.BindSockets(ctx, "inproc://q" + tag, "inproc://p" + tag), kOk);
        EXPECT_EQ(proxy.Handshake(), kOk);
    }
    ~Service()
    {
        // The process id is read while the browser may still run, for the check after Stop.
        pid = host->BrowserPid();
        proxy.Close(1000, 10000);
        pool->Join();
        host->Stop();
        // Only a positive id names a browser. With 0 or -1, kill(-pid, 0) would ask about this
        // test's own group or about process 1.
        if (pid > 0) {
            EXPECT_TRUE(GroupGone(pid)) << "browser processes left behind";
        }
    }
};

// Red fills the top left quarter, blue the bottom right, and a green circle stands top right; the
// bottom left stays empty. The tests below probe these places.
const char* kSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">)"
    R"(<rect x="0" y="0" width="50" height="50" fill="#ff0000"/><rect x="50" y="50" width="50" height="50" fill="#0000ff"/>)"
    R"(<circle cx="75" cy="25" r="20" fill="#00ff00"/></svg>)";

} // namespace

TEST(RasterizerLive, PngMatchesAnIndependentRenderer)
{
    TempDir dir("raster_live");
    Service s("a");
    ASSERT_EQ(s.proxy.WaitForBrowsersReady(30000), kOk);
    s.proxy.setProperties(R"({"uom":"ft"})");
    const std::string svgFile = dir.Write("d.svg", kSvg).string();
    const std::string ours = (dir / "ours.png").string(), theirs = (dir / "theirs.png").string();
    std::string extra, error;
    // Three pictures over two browsers: at least one browser draws twice, and its properties must
    // still have been set once.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(s.proxy.diagramRasterize(kSvg, ours, CSvgRasterizerProxy::BuildExportRequest("test", true, false, 200, 200, 0, "ft", 96, "image/png", -1), extra, error, {}, 20000), kOk) << error;
        EXPECT_NE(extra.find("\"propertiesCalls\":1"), std::string::npos) << extra;  // once per browser
    }
    Shell("rsvg-convert -w 200 -h 200 -b white -o " + theirs + " " + svgFile);
    // At 200 x 200 each drawing unit is two pixels, so 10,10 is 5,5 in the drawing (red), 190,190
    // is 95,95 (blue) and 150,50 is the circle's centre; 10,190 and 100,5 fall on bare white.
    const std::string points = " 10,10 190,190 150,50 10,190 100,5";
    const std::string probe = std::string("/usr/bin/python3 ") + VISTREL_TEST_DATA_DIR + "/rasterizer/png_probe.py ";
    std::istringstream a(Shell(probe + ours + points)), b(Shell(probe + theirs + points));
    std::string wa, wb;
    a >> wa;
    b >> wb;
    EXPECT_EQ(wa, "200");
    EXPECT_EQ(wb, "200");
    // The second word is the height; it has to be read before the colours.
    a >> wa;
    b >> wb;
    for (int i = 0; i < 5; ++i) {
        int r1, g1, b1, r2, g2, b2;
        char c;
        ASSERT_TRUE(a >> r1 >> c >> g1 >> c >> b1);
        ASSERT_TRUE(b >> r2 >> c >> g2 >> c >> b2);
        EXPECT_NEAR(r1, r2, 8) << "point " << i;
        EXPECT_NEAR(g1, g2, 8) << "point " << i;
        EXPECT_NEAR(b1, b2, 8) << "point " << i;
    }
}

// The measurement layer, hidden and beyond the picture's box as the converter writes it:
// a station line (blue, top left, and a second part right of the box) and a network
// (green, bottom right) beside a plain shape (red). Included, the layer shows and the
// picture widens to hold it; otherwise the measurements are left out, even unhidden.
TEST(RasterizerLive, FieldMeasurementsDrawnOnlyWhenIncluded)
{
    const std::string layers =
        R"(<g jqv-agent="layer"><rect x="50" y="0" width="50" height="50" fill="#ff0000"/></g>)"
        R"(<g jqv-agent="measurementLayer"%s><g jqv-agent="stationLine"><rect x="0" y="0" width="50" height="50" fill="#0000ff"/>)"
        R"(<rect x="100" y="0" width="50" height="50" fill="#0000ff"/></g>)"
        R"(<g jqv-role="triangNetBaseShape" jqv-agent="triangulationNetwork"><g jqv-agent="referencePoint">)"
        R"(<rect x="50" y="50" width="50" height="50" fill="#00ff00"/></g></g></g>)";
    // Builds the drawing with the measurement layer's %s replaced by a display attribute or by
    // nothing. The replacement is plain text, not a format call.
    auto svg = [&](const char* display) {
        std::string body = layers;
        body.replace(body.find("%s"), 2, display);
        return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">)" + body + "</svg>";
    };
    TempDir dir("raster_fm");
    Service s("fm");
    ASSERT_EQ(s.proxy.WaitForBrowsersReady(30000), kOk);
    const std::string probe = std::string("/usr/bin/python3 ") + VISTREL_TEST_DATA_DIR + "/rasterizer/png_probe.py ";
    // Included, the drawing is 150 wide and fills the picture, so 125,25 hits the second blue
    // part. Left out, it is 100 wide and centred, 25 pixels in: 90,25 is 65,25 in the drawing,
    // which is red, while 25,25 and 90,75 would be blue and green if the layer were drawn.
    const struct {
        bool include;
        const char* display;
        const char* points;
        const char* expected;  // the probe's answer
    } cases[] = {
        {true, R"( display="none")", " 25,25 75,25 75,75 125,25", "150 100 0,0,255 255,0,0 0,255,0 0,0,255"},
        {false, R"( display="none")", " 25,25 90,25 90,75", "150 100 255,255,255 255,0,0 255,255,255"},
        {false, "", " 25,25 90,25 90,75", "150 100 255,255,255 255,0,0 255,255,255"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string png = (dir / ("fm" + std::to_string(n++) + ".png")).string();
        std::string extra, error;
        ASSERT_EQ(s.proxy.diagramRasterize(svg(c.display), png,
                                           CSvgRasterizerProxy::BuildExportRequest("test", true, c.include, 150, 100, 0,
                                                                                   "ft", 96, "image/png", -1),
                                           extra, error, {}, 20000),
                  kOk)
            << error;
        std::string got = Shell(probe + png + c.points);
        while (!got.empty() && got.back() == '\n')
            got.pop_back();
        EXPECT_EQ(got, c.expected) << "include " << c.include << ", display" << c.display;
    }
}

// A picture of another shape than the drawing (a form's wide view, a tall one given in
// inches with a margin) holds the drawing centred with its own shape, white around it.
TEST(RasterizerLive, DrawingKeepsItsShapeInAPictureOfAnotherShape)
{
    struct Case {
        const char* request;
        const char* size;
        const char* points;
        const char* colours;
    };
    // In the 400 x 100 picture the drawing covers x 150 to 250, so 160,20 is 10,20 (red) and
    // 240,80 is 90,80 (blue). In the second, 1 x 4 inches at 50 pixels make 50 x 200, and the
    // margin takes 5 pixels a side; the drawing is 40 wide from 5,80, so 10,85 is 12.5,12.5 (red)
    // and 40,115 is 87.5,87.5 (blue).
    const Case cases[] = {
        {R"({"image":true,"format":"image/png","width":400,"height":100,"margin":0})", "400 100",
         " 20,30 380,70 160,20 240,80", "255,255,255 255,255,255 255,0,0 0,0,255"},
        {R"({"image":true,"format":"image/png","width":"1.000000","height":"4.000000","margin":"0.100000",)"
         R"("resolutionUnit":"in","resolutionPixels":50})",
         "50 200", " 25,20 25,180 2,100 10,85 40,115", "255,255,255 255,255,255 255,255,255 255,0,0 0,0,255"},
    };
    TempDir dir("raster_aspect");
    Service s("f");
    ASSERT_EQ(s.proxy.WaitForBrowsersReady(30000), kOk);
    const std::string probe = std::string("/usr/bin/python3 ") + VISTREL_TEST_DATA_DIR + "/rasterizer/png_probe.py ";
    for (const Case& c : cases) {
        const std::string out = (dir / "view.png").string();
        std::string extra, error;
        ASSERT_EQ(s.proxy.diagramRasterize(kSvg, out, c.request, extra, error, {}, 20000), kOk) << error;
        std::istringstream got(Shell(probe + out + c.points));
        std::string w, h;
        got >> w >> h;
        EXPECT_EQ(w + " " + h, c.size) << c.request;
        std::istringstream want(c.colours);
        // The wanted colours drive the loop, so an answer with too few colours fails at the read
        // below.
        for (std::string e; want >> e;) {
            int r1, g1, b1, r2, g2, b2;
            char sep;
            ASSERT_TRUE(got >> r1 >> sep >> g1 >> sep >> b1) << c.request;
            std::istringstream(e) >> r2 >> sep >> g2 >> sep >> b2;
            // Wanted channels are 0 or 255 alone, so a margin of 40 lets scaling vary without
            // mistaking one colour for another.
            EXPECT_TRUE(std::abs(r1 - r2) < 40 && std::abs(g1 - g2) < 40 && std::abs(b1 - b2) < 40)
                << c.request << ": " << r1 << "," << g1 << "," << b1 << " where " << e << " was wanted";
        }
    }
}

// A view's key draws the view's rectangle alone (the right half, blue); the whole diagram
// without a key or for a key of no view.
TEST(RasterizerLive, AViewIsDrawnAlone)
{
    const std::string svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">)"
        R"(<metadata id="korrinViews">[{"key":3,"viewRect":{"left":50,"top":0,"width":50,"height":100},)"
        R"("name":"Right","isPrimary":true}]</metadata>)"
        R"(<rect x="0" y="0" width="50" height="100" fill="#ff0000"/><rect x="50" y="0" width="50" height="100" fill="#0000ff"/></svg>)";
    TempDir dir("raster_view");
    Service s("v");
    ASSERT_EQ(s.proxy.WaitForBrowsersReady(30000), kOk);
    const std::string probe = std::string("/usr/bin/python3 ") + VISTREL_TEST_DATA_DIR + "/rasterizer/png_probe.py ";
    // The picture is 100 x 200. View 3 is 50 x 100 and fills it at twice the size, so both probed
    // points are blue. The whole drawing is square and sits at y 50 to 150; at y 100 its left half
    // is red at x 10 and its right half blue at x 90.
    const struct {
        int key;
        const char* expected;
    } cases[] = {
        {3, "100 200 0,0,255 0,0,255"},
        {-1, "100 200 255,0,0 0,0,255"},
        {9, "100 200 255,0,0 0,0,255"},
    };
    for (const auto& c : cases) {
        const std::string png = (dir / ("view" + std::to_string(c.key) + ".png")).string();
        std::string extra, error;
        ASSERT_EQ(s.proxy.diagramRasterize(svg, png,
                                           CSvgRasterizerProxy::BuildExportRequest("view export", true, false, 100, 200, 0,
                                                                                   "ft", 96, "image/png", c.key),
                                           extra, error, {}, 20000),
                  kOk)
            << error;
        std::string got = Shell(probe + png + " 10,100 90,100");
        while (!got.empty() && got.back() == '\n')
            got.pop_back();
        EXPECT_EQ(got, c.expected) << "key " << c.key;
    }
}

TEST(RasterizerLive, SixthFailureReplacesTheBrowser)
{
    Service s("b");
    ASSERT_EQ(s.proxy.WaitForBrowsersReady(30000), kOk);
    // Both browsers online, so the failures alternate between them.
    for (int i = 0; i < 300 && s.proxy.ReadyCount() < 2; ++i) {
        s.proxy.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(s.proxy.ReadyCount(), 2);
    std::string extra, error;
    // The pool takes the browser at the front of its idle list and puts it back at the end, so 12
    // failures make six for each of the two.
    for (int i = 0; i < 12; ++i) {
        error.clear();
        TempDir dir("raster_fail");
        // The cut-off markup cannot be loaded as an image, so the page reports an exception and
        // the pool counts a failure.
        EXPECT_EQ(s.proxy.diagramRasterize("<svg", (dir / "x.png").string(), "{}", extra, error, {}, 20000), kRasterizerError);
        EXPECT_EQ(error, "Rasterizer error: SVG load error");
    }
    // One is the sure minimum: the pool replaces a failing browser only while it knows of two, and
    // the first replacement may not be online yet when the second browser reaches its sixth
    // failure.
    EXPECT_GE(s.host->Closed(), 1);
    for (int i = 0; i < 100 && s.host->Created() < 3; ++i)  // the replacement is on its way
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GE(s.host->Created(), 3);
    TempDir dir("raster_ok");
    EXPECT_EQ(s.proxy.diagramRasterize(kSvg, (dir / "x.png").string(), "{}", extra, error, {}, 20000), kOk) << error;
}

TEST(RasterizerLive, KilledBrowserFailsItsRequestAtOnceAndTheNextSucceeds)
{
    Service s("c");
    ASSERT_EQ(s.proxy.WaitForBrowsersReady(30000), kOk);
    // A drawing large enough to keep the browser busy past the 100 ms pause, so the kill hits a
    // request in progress.
    std::ostringstream big;
    big << R"(<svg xmlns="http://www.w3.org/2000/svg" width="4000" height="4000">)";
    // hex stays set on a stream until it is changed, so dec must follow before the next
    // coordinates are written. The unsigned product wraps modulo 2^32, and the mask keeps its low
    // 24 bits.
    for (int i = 0; i < 20000; ++i)
        big << "<circle cx='" << (i * 37) % 4000 << "' cy='" << (i * 91) % 4000 << "' r='30' fill='#" << std::hex
            << (i * 2654435761u & 0xffffff) << std::dec << "' opacity='0.5'/>";
    big << "</svg>";
    const std::string id = CSvgRasterizerProxy::NewRequestId();
    ASSERT_EQ(s.proxy.requestRasterize(id, big.str(), R"({"width":4000,"height":4000})"), kOk);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const pid_t pid = s.host->BrowserPid();
    // Needed before kill: 0 or -1 would send SIGKILL to this test's own group or to every process
    // it may signal.
    ASSERT_GT(pid, 0);
    kill(pid, SIGKILL);
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<uint8_t> bytes;
    std::string extra, error;
    EXPECT_EQ(s.proxy.waitForImage(id, bytes, extra, error, {}, 120000), kRasterizerError);
    // Noticed, not timed out: well under the 120 s wait (about 0.1 s on a quiet machine).
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60));
    EXPECT_EQ(error, "rasterizer browser lost");
    TempDir dir("raster_next");
    error.clear();
    EXPECT_EQ(s.proxy.diagramRasterize(kSvg, (dir / "x.png").string(), "{}", extra, error, {}, 30000), kOk) << error;
    EXPECT_NE(s.host->BrowserPid(), pid);
    EXPECT_TRUE(GroupGone(pid));
}

TEST(RasterizerLive, MissingBrowserReportsInitFailureAtOnce)
{
    // Set before the service is built and removed after the inner block, so the whole life of the
    // service sees a browser path that does not exist.
    setenv("VISTREL_CHROMIUM", "/nonexistent/chromium", 1);
    {
        Service s("d");
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(s.proxy.WaitForBrowsersReady(120000), kBrowserInitError);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60)); // told, not timed out
        // The pool announces a failed start once, so the second wait must answer from what the
        // proxy remembers.
        EXPECT_EQ(s.proxy.WaitForBrowsersReady(30000), kBrowserInitError);
    }
    unsetenv("VISTREL_CHROMIUM");
}

TEST(RasterizerLive, ServiceStartsAndShutsDownInOrder)
{
    const std::string db = VISTREL_RESOURCE_DB;
    RasterizerServiceConfig config;
    config.systemFolder = db.substr(0, db.rfind('/'));
    config.firstReplyMs = 30000;  // a shared machine may start slowly
    std::vector<std::string> statuses;
    // The sink holds a reference, so statuses is declared before both services and outlives them.
    config.statusSink = [&](const std::string& t) { statuses.push_back(t); };
    {
        RasterizerService missing;
        RasterizerServiceConfig bad = config;
        bad.resourceDb = "no_such.db";
        std::string error;
        EXPECT_FALSE(missing.Start(bad, error));
        EXPECT_EQ(error, "Failed to open Web editor resource database");
        // After a failed start the proxy still exists and answers with an error.
        EXPECT_EQ(missing.Proxy().WaitForBrowsersReady(10), kSocketInitError);
    }
    RasterizerService service;
    std::string error;
    config.locale = "en-GB";
    ASSERT_TRUE(service.Start(config, error)) << error;
    ASSERT_EQ(service.Proxy().WaitForBrowsersReady(30000), kOk);
    // The browser speaks the user's language.
    EXPECT_NE(Shell("pgrep -af '[v]istrel-chromium-' -P " + std::to_string(getpid())).find("--accept-lang=en-GB"),
              std::string::npos);
    TempDir dir("raster_svc");
    std::string extra;
    EXPECT_EQ(service.Proxy().diagramRasterize(kSvg, (dir / "x.png").string(), "{}", extra, error, {}, 20000), kOk) << error;
    const auto t0 = std::chrono::steady_clock::now();
    service.Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Rasterizer instance is online"), statuses.end());
    // The shell that runs pgrep carries this pattern in its own command line and is a child of
    // this process too; the brackets keep the pattern from matching itself.
    EXPECT_EQ(Shell("pgrep -f '[v]istrel-chromium-' -P " + std::to_string(getpid())), "");
}

TEST(RasterizerLive, BatchRunWithoutBrowserEndsAt1702AtOnce)
{
    TempDir dir("raster_batch");
    const std::string exe = std::string(VISTREL_BINARY_DIR) + "/bin/Vistrel";
    dir.Write("c.vqs", "x");
    // Shell drops the exit status, so the command prints it; standard error is discarded.
    const std::string cmd = "cd " + dir.path().string() + " && VISTREL_CHROMIUM=/nonexistent/chromium VISTREL_DATA_DIR=" +
                            (dir / "data").string() + " VISTREL_USER_DIR=" + (dir / "user").string() + " LC_ALL=en_US.UTF-8 " +
                            exe + " createpdf " + (dir / "c.vqs").string() + " " + (dir / "out.pdf").string() +
                            " 2>/dev/null; echo \"status $?\"";
    const auto t0 = std::chrono::steady_clock::now();
    const std::string out = Shell(cmd);
    // Told, not waited out: the program waits up to 30 s for a browser that starts.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(25));
    // A process hands on the low 8 bits of its exit code: 1702 - 6 * 256 = 166.
    EXPECT_NE(out.find("status 166\n"), std::string::npos) << out;
    // The start-up's own failure is echoed to the console; no action set a code, so no report.
    EXPECT_NE(out.find("Rasterizer Initialization Error: 20 - Aborting!"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(dir / "user" / "logs" / "CmdException.xml"));
    EXPECT_EQ(Shell("pgrep -f '[n]onexistent/chromium'"), "");
}
