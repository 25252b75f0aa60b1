// Map tiles for the editor page: the page's tile requests, the services' addresses built
// from the map configuration, and fetches from a local map server that answers well,
// badly, too much or with a redirect to another protocol.
#include "src/ui/webeditor/core/map_tiles.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>

#include "tests/support/scoped_env.h"

namespace {

using webeditor::TileRequest;

TEST(MapTiles, PageRequestsTakeWholeNumbersAndANamedSource)
{
    struct Case {
        const char* url;
        bool ok;
        const char* source;
        int layer, z;
        long long x, y;
    };
    const Case cases[] = {
        {"http://localhost/no-server/map/tile?source=ESRICustom&layer=1&z=19&x=120&y=250", true, "ESRICustom", 1, 19, 120, 250},
        {"http://localhost/No-Server/Map/Tile?z=3&x=1&y=2&source=Street%20Atlas", true, "Street Atlas", 0, 3, 1, 2},
        {"http://localhost/no-server/map/tile?source=Bing&z=3&x=-1&y=2", true, "Bing", 0, 3, -1, 2},
        {"http://localhost/no-server/map/tile?source=Bing&z=3&x=1", false, "", 0, 0, 0, 0},
        {"http://localhost/no-server/map/tile?source=&z=3&x=1&y=1", false, "", 0, 0, 0, 0},
        {"http://localhost/no-server/map/tile?source=Bing&z=1e3&x=1&y=1", false, "", 0, 0, 0, 0},
        {"http://localhost/no-server/map/tile?source=Bing&z=3&x=1&y=1&layer=x", false, "", 0, 0, 0, 0},
        {"http://localhost/no-server/map/tile?source=Bing&z=3&x=99999999999999&y=1", false, "", 0, 0, 0, 0},
        {"http://localhost/no-server/map/tiles?source=Bing&z=3&x=1&y=1", false, "", 0, 0, 0, 0},
        {"http://localhost/no-server/map/tile", false, "", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::optional<TileRequest> r = webeditor::ParseTileRequest(c.url);
        ASSERT_EQ(r.has_value(), c.ok);
        if (!r)
            continue;
        EXPECT_EQ(r->source, c.source);
        EXPECT_EQ(r->layer, c.layer);
        EXPECT_EQ(r->z, c.z);
        EXPECT_EQ(r->x, c.x);
        EXPECT_EQ(r->y, c.y);
    }
}

std::string Settings(const std::string& sources)
{
    return R"({"userSettings":{"gisConfiguration":{"geoCodeScheme":"","mapSources":[)" + sources + "]}}}";
}

TEST(MapTiles, AddressesAreBuiltFromTheConfigurationAndOnlyHttpIsUsed)
{
    struct Case {
        const char* sources;
        TileRequest request;
        const char* url;    // empty: an error
        const char* error;  // part of the error text
    };
    const Case cases[] = {
        // A map server's address gets "tile/z/y/x"; a pattern is filled in.
        {R"({"name":"ESRICustom","urls":["http://127.0.0.1:8080/arcgis/MapServer/"],"maxZoom":19})",
         {"ESRICustom", 0, 19, 5, 7}, "http://127.0.0.1:8080/arcgis/MapServer/tile/19/7/5", ""},
        {R"({"name":"ESRICustom","urls":["a","HTTPS://tiles.example/{z}/{x}/{y}.png"],"maxZoom":19})",
         {"ESRICustom", 1, 2, 3, 1}, "HTTPS://tiles.example/2/3/1.png", ""},
        // The user's key is encoded; Bing takes the quadrant key.
        {R"({"name":"Bing","key":"a b&c=d/é"})", {"Bing", 0, 3, 3, 5},
         "https://ecn.t0.tiles.virtualearth.net/tiles/a213.jpeg?g=1&key=a%20b%26c%3Dd%2F%C3%A9", ""},
        {R"({"name":"Google","key":"k"})", {"Google", 0, 1, 0, 1}, "https://tile.googleapis.com/v1/2dtiles/1/0/1?key=k",
         ""},
        // Other protocols, a user part, blanks and a query without the pattern are refused.
        {R"({"name":"ESRICustom","urls":["ftp://h/{z}/{x}/{y}"]})", {"ESRICustom", 0, 1, 0, 0}, "", "only http"},
        {R"({"name":"ESRICustom","urls":["file:///etc/passwd"]})", {"ESRICustom", 0, 1, 0, 0}, "", "only http"},
        {R"({"name":"ESRICustom","urls":["http://me@h/{z}/{x}/{y}"]})", {"ESRICustom", 0, 1, 0, 0}, "", "only http"},
        {R"({"name":"ESRICustom","urls":["http://h/a b/{z}/{x}/{y}"]})", {"ESRICustom", 0, 1, 0, 0}, "", "only http"},
        {R"({"name":"ESRICustom","urls":["http://h/map?layer=1"]})", {"ESRICustom", 0, 1, 0, 0}, "", "holds no {z}"},
        // Tiles outside the source's zoom levels or the world, a missing address, a
        // source that is off.
        {R"({"name":"ESRICustom","urls":["http://h/m"],"maxZoom":18})", {"ESRICustom", 0, 19, 0, 0}, "", "no such tile"},
        {R"({"name":"ESRI"})", {"ESRI", 0, 2, 4, 0}, "", "no such tile"},
        {R"({"name":"ESRI"})", {"ESRI", 0, 2, 0, -1}, "", "no such tile"},
        {R"({"name":"ESRICustom","urls":["http://h/m"]})", {"ESRICustom", 1, 1, 0, 0}, "", "no address 2"},
        {R"({"name":"Bing","key":"k"})", {"Google", 0, 1, 0, 0}, "", "not set up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sources);
        const webeditor::TileTarget t = webeditor::MapTileTarget(c.request, Settings(c.sources));
        EXPECT_EQ(t.url, c.url);
        EXPECT_NE(t.error.find(c.error), std::string::npos) << t.error;
        if (!*c.url) {
            EXPECT_EQ(t.error.rfind("Tile ", 0), 0u) << t.error;
        }
    }
    EXPECT_FALSE(webeditor::MapTileTarget({"ESRI", 0, 1, 0, 0}, "not json").error.empty());
}

// A map server on 127.0.0.1 answering each path from its table, one connection at a time.
class LocalMapServer {
public:
    explicit LocalMapServer(std::map<std::string, std::string> answers) : answers_(std::move(answers))
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        listen(fd_, 8);
        thread_ = std::thread([this] { Run(); });
    }
    ~LocalMapServer()
    {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    void Run()
    {
        while (!stop_) {
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0)
                return;
            char buf[4096];
            const ssize_t got = recv(c, buf, sizeof buf - 1, 0);
            std::string request(buf, got > 0 ? size_t(got) : 0);
            const size_t start = request.find(' ') + 1;
            const std::string path = request.substr(start, request.find(' ', start) - start);
            auto it = answers_.find(path);
            const std::string answer = it != answers_.end() ? it->second : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            for (size_t sent = 0; sent < answer.size();) {
                const ssize_t n = send(c, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += size_t(n);
            }
            close(c);
        }
    }
    std::map<std::string, std::string> answers_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::string Ok(const std::string& body, const char* type = "image/png")
{
    return std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + type + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

TEST(MapTiles, FetchTakesOnlyABoundedPictureAndNamesTheTileOtherwise)
{
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of a picture";
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "jfif";
    std::string big = png + std::string(webeditor::kMaxTileBytes, 'x');
    LocalMapServer server({
        {"/ok.png", Ok(png)},
        {"/ok.jpg", Ok(jpeg, "image/jpeg")},
        // What the server says the type is does not count; the bytes do.
        {"/page", Ok("<html>sign in</html>", "image/png")},
        {"/big", "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n" + big},
        {"/moved", "HTTP/1.1 302 Found\r\nLocation: /ok.png\r\nContent-Length: 0\r\n\r\n"},
        {"/away", "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n"},
    });
    const TileRequest tile{"ESRICustom", 0, 19, 5, 7};
    struct Case {
        const char* path;
        const char* mime;
        const char* part;  // of the body (a picture) or the error text
    };
    const Case cases[] = {
        {"/ok.png", "image/png", "rest of a picture"},
        {"/ok.jpg", "image/jpeg", "jfif"},
        {"/moved", "image/png", "rest of a picture"},
        {"/page", "application/json", "no PNG or JPEG"},
        {"/missing", "application/json", "HTTP 404"},
        {"/big", "application/json", "larger than 4 MB"},
        {"/away", "application/json", "Tile 19/5/7 of ESRICustom: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const webeditor::TileAnswer a = webeditor::FetchMapTile(tile, {server.Url(c.path), ""}, 10);
        EXPECT_EQ(a.mime, c.mime);
        EXPECT_NE(a.body.find(c.part), std::string::npos) << a.body.substr(0, 200);
        if (a.mime == "application/json") {
            EXPECT_EQ(a.body.rfind("{\"error\":\"Tile 19/5/7 of ESRICustom: ", 0), 0u) << a.body;
        }
    }
    // An address that was refused is answered with its reason, without a connection.
    const webeditor::TileAnswer refused = webeditor::FetchMapTile(tile, {"", "Tile 19/5/7 of ESRICustom: no such tile"});
    EXPECT_EQ(refused.body, R"({"error":"Tile 19/5/7 of ESRICustom: no such tile"})");
}

// The user's proxy setting decides how tiles are fetched: a named proxy is used whatever
// the environment says, "System" follows the environment, empty or "Disabled" (any case)
// uses none even when the environment names one.
TEST(MapTiles, FetchFollowsTheProxySetting)
{
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "through the proxy";
    // A proxy is asked for the whole address; the tile host itself does not exist.
    LocalMapServer proxy({{"http://tiles.invalid/1.png", Ok(png)}});
    const std::string proxyAddress = proxy.Url("").substr(std::string("http://").size());
    const TileRequest tile{"ESRICustom", 0, 19, 5, 7};
    struct Case {
        const char* setting;
        const char* environment;  // http_proxy, or nullptr for none
        bool viaProxy;
    };
    const std::string env = "http://" + proxyAddress;
    const Case cases[] = {
        {"", env.c_str(), false},
        {"Disabled", env.c_str(), false},
        {"dISABLED", env.c_str(), false},
        {"System", env.c_str(), true},
        {"SYSTEM", env.c_str(), true},
        {"System", nullptr, false},
        {proxyAddress.c_str(), nullptr, true},
        {proxyAddress.c_str(), "http://127.0.0.1:9", true},  // the setting wins over the environment
    };
    ScopedEnv noProxy("no_proxy", "");
    ScopedEnv noProxyUpper("NO_PROXY", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " / " + (c.environment ? c.environment : "no environment"));
        ScopedEnv httpProxy("http_proxy", c.environment ? c.environment : "");
        webeditor::TileTarget target{"http://tiles.invalid/1.png", ""};
        target.proxy = c.setting;
        const webeditor::TileAnswer a = webeditor::FetchMapTile(tile, target, 5);
        EXPECT_EQ(a.mime, c.viaProxy ? "image/png" : "application/json") << a.body.substr(0, 200);
    }
}

} // namespace
