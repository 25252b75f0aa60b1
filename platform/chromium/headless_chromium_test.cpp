/*
 * Checks the helpers for framing, parsing, quoting, URLs and switches against fixed values, then
 * the event dispatch of a HeadlessChromium for which no browser was started. The dispatch tests
 * register a page with AddPageForTest, feed raw protocol messages through DispatchForTest and
 * compare what reached the page's handlers. A page is found by the session id "S" it was added
 * with, so a message carrying "Z" must reach nobody. The one test that calls Start gives a path
 * that does not exist and looks at the command line reported on the way.
 */
#include "platform/chromium/headless_chromium.h"

#include <gtest/gtest.h>

using namespace Chromium;

TEST(HeadlessChromium, FramerSplitsAcrossChunksAndDropsOversized)
{
    MessageFramer f(8);
    std::vector<std::string> got;
    auto sink = [&](std::string_view m) { got.emplace_back(m); };
    // The explicit length keeps the zero byte inside; built from the bare literal, the string
    // would end after "ab".
    const std::string stream("ab\0cd", 5);
    // Delivers "ab" at once, while "cd" has no terminator yet and must be held until the next
    // call.
    f.Feed(stream.data(), stream.size(), sink);
    // The "e" completes the held bytes to "cde"; the second terminator right after it delivers an
    // empty message, not nothing.
    f.Feed("e\0\0", 3, sink);
    f.Feed("0123456789", 10, sink);  // too long: dropped up to its terminator
    // "xx" still belongs to the oversized message and goes with it, so the drop counts once
    // although it spans two calls; "ok" shows that framing recovers at the terminator.
    f.Feed("xx\0ok\0", 6, sink);
    EXPECT_EQ(got, (std::vector<std::string>{"ab", "cde", "", "ok"}));
    EXPECT_EQ(f.Dropped(), 1u);
}

TEST(HeadlessChromium, ParsesRepliesAndEvents)
{
    // params expects the raw JSON text of "result" for a reply and of "params" for an event; an
    // event has id 0 and an error reply has empty params.
    struct Case { const char* text; bool valid; int64_t id; const char* method; const char* params; const char* error; };
    const Case cases[] = {
        {R"({"id":3,"result":{"a":1}})", true, 3, "", R"({"a":1})", ""},
        {R"({"id":4,"error":{"code":-1,"message":"bad"}})", true, 4, "", "", "bad"},
        {R"({"method":"X.y","params":{"b":[1]},"sessionId":"S"})", true, 0, "X.y", R"({"b":[1]})", ""},
        {R"({"id":-2,"result":{}})", false, 0, "", "", ""},
        {R"({"id":"3"})", false, 0, "", "", ""},
        {R"([1,2])", false, 0, "", "", ""},
        {R"({"id":1)", false, 0, "", "", ""},
    };
    for (const auto& c : cases) {
        DevToolsMessage m = ParseDevToolsMessage(c.text);
        EXPECT_EQ(m.valid, c.valid) << c.text;
        // For a rejected message only the valid flag is checked; its other fields are left open.
        if (!c.valid)
            continue;
        EXPECT_EQ(m.id, c.id) << c.text;
        EXPECT_EQ(m.method, c.method) << c.text;
        EXPECT_EQ(m.params, c.params) << c.text;
        EXPECT_EQ(m.error, c.error) << c.text;
    }
}

TEST(HeadlessChromium, QuotesTextAsJsonLiteral)
{
    const std::pair<std::string, std::string> cases[] = {
        {"it's", R"("it's")"},
        {"a\"b\\c\n", R"("a\"b\\c\n")"},
        {"</script>", R"("\u003c/script>")"},
        {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
        {"\xC3\xA9\xF0\x9F\x98\x80", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
        {"\xFF\xC3", R"("\ufffd\ufffd")"},
        {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},  // a lone surrogate is not UTF-8
        {std::string("\0", 1), R"("\u0000")"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(JsonQuote(in), out);
}

TEST(HeadlessChromium, ProgramUrlAndProxySwitches)
{
    const std::pair<const char*, bool> urls[] = {
        {"http://localhost/rasterizer.html?c=AA", true}, {"http://localhost", false},
        {"http://localhost:9119/", false},               {"http://localhost.evil/", false},
        {"http://localhost@evil/", false},               {"https://localhost/", false},
        {"HTTP://localhost/", false},
    };
    for (const auto& [u, ok] : urls)
        EXPECT_EQ(IsProgramUrl(u), ok) << u;
    EXPECT_EQ(ProxySwitches("disabled"), std::vector<std::string>{"--no-proxy-server"});
    // An empty setting means no proxy, the same as "disabled"; only "system", in whatever case,
    // leaves the choice to the browser by adding no switch.
    EXPECT_EQ(ProxySwitches(""), std::vector<std::string>{"--no-proxy-server"});
    EXPECT_TRUE(ProxySwitches("SYSTEM").empty());
    EXPECT_EQ(ProxySwitches("proxy:8080"), std::vector<std::string>{"--proxy-server=proxy:8080"});
}

// The program's switches follow the browser's own, in their order, with the proxy switch
// before touch events; the command line is told before and after they are added, also when
// the browser then fails to start.
TEST(HeadlessChromium, ProgramSwitchesAreAddedInOrderAndTheCommandLineIsTold)
{
    const std::vector<std::string> head = {"--enable-print-preview", "--disable-gpu-shader-disk-cache", "--disable-gpu"};
    // A null second value means that no proxy switch is expected, so touch events follow the head
    // directly.
    const std::pair<const char*, const char*> proxies[] = {
        {"System", nullptr}, {"Disabled", "--no-proxy-server"}, {"", "--no-proxy-server"},
        {"proxy:8080", "--proxy-server=proxy:8080"}};
    for (const auto& [setting, proxy] : proxies) {
        std::vector<std::string> want = head;
        if (proxy)
            want.push_back(proxy);
        want.push_back("--touch-events=enabled");
        EXPECT_EQ(ProgramSwitches(setting), want) << setting;
    }
    HeadlessChromium b;
    HeadlessChromium::Options options;
    options.executable = "/nonexistent/chromium";
    options.proxySetting = "proxy:8080";
    std::string initial, modified;
    options.onCommandLine = [&](const std::string& i, const std::string& m) { initial = i, modified = m; };
    std::string error;
    EXPECT_FALSE(b.Start(options, error));
    // rfind from position 0 can only match at the start, so this is a prefix test; it also fails
    // if the callback never ran and initial is still empty.
    EXPECT_EQ(initial.rfind("/nonexistent/chromium --headless", 0), 0u) << initial;
    EXPECT_EQ(initial.find("--enable-print-preview"), std::string::npos);
    // With initial known to be a prefix of modified, the substr below is exactly the text that was
    // added.
    EXPECT_EQ(modified.rfind(initial + " ", 0), 0u) << modified;
    EXPECT_EQ(modified.substr(initial.size()), " --enable-print-preview --disable-gpu-shader-disk-cache --disable-gpu "
                                               "--proxy-server=proxy:8080 --touch-events=enabled");
}

TEST(HeadlessChromium, QueriesOnlyFromMainFrameDefaultContextOfTheProgramHost)
{
    HeadlessChromium b;
    std::vector<std::string> got;
    PageHandlers h;
    h.onQuery = [&](const std::string& q) { got.push_back(q); };
    b.AddPageForTest("T", "S", h);
    auto ctx = [&](int id, const char* frame, const char* origin, bool def) {
        b.DispatchForTest(std::string(R"({"method":"Runtime.executionContextCreated","sessionId":"S","params":{"context":{"id":)") +
                          std::to_string(id) + R"(,"origin":")" + origin + R"(","auxData":{"frameId":")" + frame +
                          R"(","isDefault":)" + (def ? "true" : "false") + "}}}}");
    };
    // Only context 1 meets all conditions: 2 lies in another frame, 3 is not the default context
    // and 4 has a different port in its origin.
    ctx(1, "T", "http://localhost", true);
    ctx(2, "F", "http://localhost", true);
    ctx(3, "T", "http://localhost", false);
    ctx(4, "T", "http://localhost:9119", true);
    // Runs to 5 although only four contexts were announced: a call from an unknown context must be
    // ignored as well.
    for (int id = 1; id <= 5; ++id)
        b.DispatchForTest(R"({"method":"Runtime.bindingCalled","sessionId":"S","params":{"name":"__vistrelQuery","payload":"q)" +
                          std::to_string(id) + R"(","executionContextId":)" + std::to_string(id) + "}}");
    b.DispatchForTest(R"({"method":"Runtime.bindingCalled","sessionId":"S","params":{"name":"other","payload":"x","executionContextId":1}})");
    b.DispatchForTest(R"({"method":"Runtime.bindingCalled","sessionId":"Z","params":{"name":"__vistrelQuery","payload":"x","executionContextId":1}})");
    // After the clear, id 1 no longer names a known context, so the same call that gave "q1" is
    // now dropped.
    b.DispatchForTest(R"({"method":"Runtime.executionContextsCleared","sessionId":"S","params":{}})");
    b.DispatchForTest(R"({"method":"Runtime.bindingCalled","sessionId":"S","params":{"name":"__vistrelQuery","payload":"late","executionContextId":1}})");
    EXPECT_EQ(got, std::vector<std::string>{"q1"});
}

// A page's uncaught script errors reach its handler as the engine words them; other
// pages' errors and those of a gone page do not.
TEST(HeadlessChromium, UncaughtExceptionsOfThePageReachItsHandler)
{
    HeadlessChromium b;
    std::vector<std::string> got;
    PageHandlers h;
    h.onException = [&](const std::string& m) { got.push_back(m); };
    b.AddPageForTest("T", "S", h);
    // The expected message adds the first line of the description, or the thrown value, to a bare
    // "Uncaught"; the third text already carries its description and does not get it twice. The
    // first row needs the j delimiter because its text contains a parenthesis followed by a quote,
    // which would end a plain raw string.
    const char* details[] = {
        R"j({"text":"Uncaught","exception":{"type":"object","description":"TypeError: f is not a function\n    at draw (x.js:1:2)"}})j",
        R"({"text":"Uncaught","exception":{"type":"string","value":"plain text"}})",
        R"({"text":"Uncaught SyntaxError: Unexpected token","exception":{"description":"SyntaxError: Unexpected token"}})",
        R"({"text":"Uncaught"})",
    };
    for (const char* d : details)
        b.DispatchForTest(std::string(R"({"method":"Runtime.exceptionThrown","sessionId":"S","params":{"timestamp":1,"exceptionDetails":)") +
                          d + "}}");
    b.DispatchForTest(R"({"method":"Runtime.exceptionThrown","sessionId":"Z","params":{"exceptionDetails":{"text":"Uncaught"}}})");
    // The crash ends the page, so the exception sent next in the same session must not arrive.
    b.DispatchForTest(R"({"method":"Inspector.targetCrashed","sessionId":"S","params":{}})");
    b.DispatchForTest(R"({"method":"Runtime.exceptionThrown","sessionId":"S","params":{"exceptionDetails":{"text":"late"}}})");
    EXPECT_EQ(got, (std::vector<std::string>{"Uncaught TypeError: f is not a function", "Uncaught plain text",
                                             "Uncaught SyntaxError: Unexpected token", "Uncaught"}));
}
