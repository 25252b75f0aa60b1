/*
 * Checks the message and JSON helpers of the rasterizer service, the browser address built by the
 * pool and the request handling of the client proxy, mostly with tables of inputs and expected
 * results. The proxy tests never bind a socket, so they see what it does locally: refusing bad
 * options, keeping pending entries, timing out and purging. The address test hands its result to a
 * child process and needs a POSIX shell and /usr/bin/python3.
 */
#include "src/rasterizer/rasterizer_protocol.h"
#include "src/rasterizer/rasterizer_pool.h"
#include "src/rasterizer/rasterizer_proxy.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <rapidjson/document.h>

using namespace Rasterizer;

TEST(RasterizerProtocol, ErrorTexts)
{
    // Code 7 lies in range but has no text of its own and gives an empty one; 21 is kNotReady, a
    // real code that still falls outside the range and gets the generic text.
    const std::pair<int, const char*> cases[] = {{0, ""},   {7, ""},  {9, "JSON parse error"}, {18, "Timeout occurred"},
                                                 {19, "Socket init error"}, {20, "Rasterizer browser init error"},
                                                 {21, "Rasterizer error"},  {-1, "Rasterizer error"}};
    for (const auto& [code, text] : cases)
        EXPECT_EQ(GetRasterizerErrorText(code), text) << code;
}

TEST(RasterizerProtocol, WholeUtf8)
{
    // The valid string has characters of two, three and four bytes. F4 90 80 80 would be U+110000,
    // one past the limit; E2 82 is a three-byte character cut short; FF never occurs in UTF-8.
    const std::pair<std::string, bool> cases[] = {
        {"", true},          {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
        {"\xC0\xAF", false}, {"\xED\xA0\x80", false},  // overlong; a lone surrogate (CESU-8 half)
        {"\xF4\x90\x80\x80", false}, {"\xE2\x82", false}, {"\xFF", false}};
    for (const auto& [bytes, ok] : cases)
        EXPECT_EQ(IsWholeUtf8(bytes), ok);
}

TEST(RasterizerProtocol, DecodesImageValues)
{
    struct Case { const char* value; bool ok; const char* bytes; const char* error; };
    // QUJD is Base64 for "ABC". A value of no characters fails without a text, a data prefix with
    // nothing behind it counts as missing, and a prefix without the base64 marker is a decode
    // error.
    const Case cases[] = {
        {"QUJD", true, "ABC", ""},
        {"data:image/png;base64,QUJD", true, "ABC", ""},
        {"", false, "", ""},
        {"data:image/png;base64,", false, "", "export image missing error"},
        {"data:image/png,QUJD", false, "", "export image decode error"},
        {"QU*D", false, "", "export image decode error"},
        {" \r\n", false, "", "export image missing error"},  // white space decodes to nothing
        {"data:image/png;base64, ", false, "", "export image missing error"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_EQ(DecodeImageValue(c.value, bytes, error), c.ok) << c.value;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << c.value;
        EXPECT_EQ(error, c.error) << c.value;
    }
    std::vector<uint8_t> bytes;
    std::string error = "earlier";
    EXPECT_FALSE(DecodeImageValue("", bytes, error));
    EXPECT_EQ(error, "earlier");
}

TEST(RasterizerProtocol, ParsesPageRequests)
{
    PageRequest r;
    ASSERT_TRUE(PageRequest::Parse(
        R"({"editorType":"rasterizer","action":"diagramImage","requestId":"r1","value":"QUJD","argument":{"w":1},"x":2})", 7, r));
    EXPECT_EQ(r.browserId, 7);
    EXPECT_FALSE(r.fromHost);
    EXPECT_EQ(r.action, "diagramImage");
    EXPECT_EQ(r.requestId.AsText(), "r1");
    EXPECT_EQ(r.value.AsText(), "QUJD");
    EXPECT_EQ(r.argument.AsText(), "");
    EXPECT_EQ(r.argument.ToJson(), R"({"w":1})");
    EXPECT_FALSE(PageRequest::Parse(R"({"action":""})", 1, r));
    EXPECT_FALSE(PageRequest::Parse(R"({"action":3})", 1, r));
    EXPECT_FALSE(PageRequest::Parse(R"(["action"])", 1, r));
    EXPECT_FALSE(PageRequest::Parse(R"({"action":"a")", 1, r));
    // A number the parser reads as infinity cannot be written back as JSON.
    const std::string huge = "2" + std::string(70, '0') + "e300";
    // The digits make 2e370, above the largest double of about 1.8e308.
    EXPECT_FALSE(PageRequest::Parse(R"({"action":"a","value":[)" + huge + "]}", 1, r));
    ASSERT_TRUE(PageRequest::Parse(R"({"action":"x","value":"a\u2028b'"})", 1, r));
    EXPECT_EQ(r.value.ToJson(), R"("a\u2028b'")");
    // The first request put "r1" into the same r, so a successful Parse has to clear members the
    // new text lacks.
    EXPECT_EQ(r.requestId.ToJson(), "null");
}

TEST(RasterizerProtocol, ErrorMessageFromFailure)
{
    // JSON that holds no usable message empties the output, even "[1]"; a text that is not JSON
    // keeps "keep" yet still returns true. Only an empty failure text returns false.
    const std::tuple<const char*, bool, const char*> cases[] = {
        {R"({"message":"m","summary":"s"})", true, "m"},
        {R"({"message":"","summary":"s"})", true, "s"},
        {R"({"summary":"s"})", true, "s"},
        {R"({"other":1})", true, ""},
        {R"({"message":2,"summary":""})", true, ""},
        {"[1]", true, ""},
        {"not json", true, "keep"},
        {"", false, "keep"},
    };
    for (const auto& [json, ok, text] : cases) {
        std::string t = "keep";
        EXPECT_EQ(ExtractErrorMessage(json, t), ok) << json;
        EXPECT_EQ(t, text) << json;
        // The raw text is the failure text itself; an empty one writes nothing.
        std::string m = "keep", raw = "old";
        EXPECT_EQ(ExtractErrorMessage(json, m, raw), ok) << json;
        EXPECT_EQ(m, text) << json;
        EXPECT_EQ(raw, ok ? std::string(json) : std::string("old")) << json;
    }
}

TEST(RasterizerProtocol, JsonReserialisedWithLineSeparatorsEscaped)
{
    std::string out;
    ASSERT_TRUE(ReserializeJson("{ \"a\" : \"x\xE2\x80\xA8y\xE2\x80\xA9\", \"b\": [1, 2] }", out));
    EXPECT_EQ(out, R"({"a":"x\u2028y\u2029","b":[1,2]})");
    EXPECT_FALSE(ReserializeJson("{", out));
    EXPECT_FALSE(ReserializeJson("[2" + std::string(70, '0') + "e300]", out));
}

TEST(RasterizerProtocol, BrowserUrlDecodedByAnIndependentReader)
{
    // The create options with characters beyond the BMP; Python reads "?c=" raw.
    zmq::context_t ctx(1, 1023);
    struct Null : CRasterizerPoolHandler {
        void createRasterizerBrowser() override {}
        void closeRasterizerBrowser(int) override {}
        void executeRasterizerFunction(int, const std::string&, const std::string&) override {}
    } host;
    // The last character of the title, U+1F600, becomes the surrogate pair D83D DE00 in UTF-16, so
    // an encoder that handled only 16-bit characters would not give the same text back.
    const std::string options = "{\"title\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\",\"n\":1}";
    CSvgRasterizerPool pool(ctx, host, options, 1);
    EXPECT_EQ(pool.BrowserCount(), 2);
    const std::string url = pool.BrowserUrl();
    ASSERT_EQ(url.rfind("http://localhost/rasterizer.html?c=", 0), 0u);
    // The single quotes around the address hold because Base64 has no quote character;
    // validate=True makes Python raise an error on anything outside the Base64 alphabet, a percent
    // escape for instance.
    const std::string cmd = "/usr/bin/python3 -c \"import sys,base64;u=sys.argv[1];c=u[u.index('?c=')+3:];"
                            "sys.stdout.buffer.write(base64.b64decode(c,validate=True).decode('utf-16-le').encode('utf-8'))\" '" +
                            url + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(out, options);
}

TEST(RasterizerProxy, RequestBuilders)
{
    struct Case { int w, h, ew, eh; };
    // A width of 3000 is cut to 2400 and the height follows, 1000 * 2400 / 3000 = 800; 2000x1500
    // and 100x1000 pass unchanged; a height of 0 gives 600x600.
    const Case cases[] = {{3000, 1000, 2400, 800}, {2000, 1500, 2000, 1500}, {100, 1000, 100, 1000}, {500, 0, 600, 600}};
    for (const auto& c : cases) {
        rapidjson::Document d;
        d.Parse(CSvgRasterizerProxy::BuildPngRequest("ctx", true, false, c.w, c.h, 5, "ft", 150, -1).c_str());
        EXPECT_EQ(d["width"].GetInt(), c.ew) << c.w << "x" << c.h;
        EXPECT_EQ(d["height"].GetInt(), c.eh) << c.w << "x" << c.h;
        EXPECT_FALSE(d.HasMember("viewKey"));
    }
    // The whole text is compared, so member order counts too. Lengths are strings with six
    // decimals, and a view key of 3 is written while the -1 above leaves the member out.
    EXPECT_EQ(CSvgRasterizerProxy::BuildScaledRequest("c", true, true, 1.5, 2, 0.25, "in", 96, "in", 3),
              R"({"image":true,"context":"c","format":"image/png","width":"1.500000","height":"2.000000",)"
              R"("margin":"0.250000","uom":"in","resolutionPixels":96,"resolutionUnit":"in","includePrefix":false,)"
              R"("includeFieldMeasurements":true,"includeAttachments":true,"ignoreMapError":true,"viewKey":3})");
    rapidjson::Document o;
    o.Parse(CSvgRasterizerProxy::BuildRasterizerOptions().c_str());
    ASSERT_TRUE(o.IsObject());
    EXPECT_STREQ(o["ready"].GetString(), "onRasterizerReady");
    EXPECT_STREQ(o["features"][0].GetString(), "GIS");
}

TEST(RasterizerProxy, RefusesBadRequestsAndPurgesStaleOnes)
{
    CSvgRasterizerProxy proxy;  // no sockets: requests go nowhere
    EXPECT_EQ(proxy.requestRasterize("id", "<svg/>", "[]"), kJsonParseError);
    EXPECT_EQ(proxy.requestRasterize("", "<svg/>", "{}"), kRasterizerError);
    EXPECT_EQ(proxy.PendingCount(), 0u);
    ASSERT_EQ(proxy.requestRasterize("a", "<svg/>", "{}"), kOk);
    std::vector<uint8_t> bytes;
    std::string extra, error;
    EXPECT_EQ(proxy.getImage("a", bytes, extra, error), kNotReady);
    EXPECT_EQ(proxy.getImage("zzz", bytes, extra, error), kRasterizerError);
    EXPECT_EQ(error, "getImage: Rasterizer error");
    error.clear();
    const auto t0 = std::chrono::steady_clock::now();
    // Entry "a" is pending, yet a timeout of 0 ends the call before the first wait and leaves the
    // entry in place.
    EXPECT_EQ(proxy.waitForImage("a", bytes, extra, error, {}, 0), kTimeout);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)); // no wait at all
    EXPECT_EQ(error, "waitForImage: Timeout occurred");
    // Just past the 300-second limit for both the scan and the age of an entry; the next request
    // then purges "a" before it adds "b".
    proxy.AgePendingForTest(std::chrono::seconds(301));
    ASSERT_EQ(proxy.requestRasterize("b", "<svg/>", "{}"), kOk);
    EXPECT_EQ(proxy.PendingCount(), 1u);  // "a" purged
    EXPECT_EQ(proxy.WaitForBrowsersReady(10), kSocketInitError);
    EXPECT_EQ(proxy.Close(), kSocketInitError);
    auto id = CSvgRasterizerProxy::NewRequestId();
    EXPECT_EQ(id.size(), 36u);
    // Eight and four hex digits with two hyphens come before it, so index 14 is the version digit.
    EXPECT_EQ(id[14], '4');
}
