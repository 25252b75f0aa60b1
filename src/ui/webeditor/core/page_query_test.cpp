// Page queries of the web editor: which are answered, which reach the host window, and the
// dropped file names the drag brought.
#include "platform/chromium/headless_chromium.h"
#include "src/ui/webeditor/core/page_query.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using Rasterizer::ClipboardFormat;

// A clipboard held in a map, one byte block per format. It opens every time, and setting a format
// again replaces its bytes, so a test can fill or inspect the data directly.
struct MemoryClipboard : Rasterizer::IClipboard {
    std::map<ClipboardFormat, std::vector<uint8_t>> data;
    bool Open() override { return true; }
    void Close() override {}
    bool IsFormatAvailable(ClipboardFormat f) override { return data.count(f) != 0; }
    bool GetData(ClipboardFormat f, std::vector<uint8_t>& out) override
    {
        auto it = data.find(f);
        if (it == data.end())
            return false;
        out = it->second;
        return true;
    }
    void Empty() override { data.clear(); }
    bool SetData(ClipboardFormat f, std::vector<uint8_t> d) override
    {
        data[f] = std::move(d);
        return true;
    }
};

// Widens each character to two bytes, low byte first, and ends with a two-byte zero: "A" becomes
// 41 00 00 00 in hex. This holds for ASCII input only, since the high byte is fixed at zero.
std::vector<uint8_t> Utf16z(const std::string& ascii)
{
    std::vector<uint8_t> out;
    for (char c : ascii)
        out.push_back(uint8_t(c)), out.push_back(0);
    out.push_back(0), out.push_back(0);
    return out;
}

struct Routed {
    std::vector<std::string> answers;
    std::vector<std::unique_ptr<Rasterizer::PageRequest>> posted;
};

// Returns the answers that arrived during the call. The callback refers to a local of this
// function, so a read that was put off must not be run once Route has returned. The browser id 7
// is what the routing test looks for in posted requests.
Routed Route(webeditor::CPageQueryRouter& router, const std::string& text)
{
    Routed r;
    router.OnQuery(text, 7, [&](const std::string& a) { r.answers.push_back(a); });
    return r;
}

// Each case gets a fresh clipboard and router, so no state carries over. The two rasterizer rows
// differ only in the capital letter, which shows that the editor type is compared
// case-sensitively.
TEST(PageQuery, RoutesAnswerOnceAndPostTheRest)
{
    struct Case {
        const char* request;
        const char* answer;
        const char* postedAction;  // null: nothing posted
    } cases[] = {
        {"not json", "", nullptr},
        {R"({"action":""})", "", nullptr},
        {R"({"argument":1})", "", nullptr},
        {R"({"editorType":"rasterizer","action":"diagramImage"})", "", nullptr},
        {R"({"editorType":"Rasterizer","action":"diagramImage"})", "", "diagramImage"},
        {R"({"action":"clipboard-get-content"})", R"({"type":"shapes"})", nullptr},
        {R"({"action":"convert-legacy-diagram","value":"AAEC"})", "<svg/>", nullptr},
        {R"({"action":"convert-legacy-diagram","value":12})", "", "convert-legacy-diagram"},
        {R"({"action":"onDiagramStateChange","value":true})", "", "onDiagramStateChange"},
    };
    for (const Case& c : cases) {
        MemoryClipboard clipboard;
        // Stored as zero-terminated UTF-16, while the expected answer is the plain text without
        // the terminator, so the case covers the conversion as well as the route.
        clipboard.data[ClipboardFormat::WebShapes] = Utf16z(R"({"type":"shapes"})");
        std::vector<std::unique_ptr<Rasterizer::PageRequest>> posted;
        // No defer callback is given, so the clipboard read answers inside OnQuery and the count
        // below can be checked at once.
        webeditor::CPageQueryRouter router(&clipboard, [&](auto r) { posted.push_back(std::move(r)); });
        // Gives empty text for anything but the one known value. The case with the number 12
        // expects a post instead, as a value that is not a string never gets to the converter.
        router.SetLegacyConverter([](const std::string& v) { return v == "AAEC" ? std::string("<svg/>") : std::string(); });
        Routed r = Route(router, c.request);
        // This must stop the test on failure, because the next line indexes the first answer.
        ASSERT_EQ(r.answers.size(), 1u) << c.request;
        EXPECT_EQ(r.answers[0], c.answer) << c.request;
        ASSERT_EQ(posted.size(), c.postedAction ? 1u : 0u) << c.request;
        if (c.postedAction) {
            EXPECT_EQ(posted[0]->action, c.postedAction);
            EXPECT_EQ(posted[0]->browserId, 7);
        }
    }
}

// The router has no post callback here, which is enough because both clipboard actions return
// before the posting step.
TEST(PageQuery, ClipboardWritesOnlyShapesAndReadsLater)
{
    MemoryClipboard clipboard;
    std::vector<std::function<void()>> later;
    webeditor::CPageQueryRouter router(&clipboard, {}, [&](std::function<void()> f) { later.push_back(std::move(f)); });
    // A value of type "image" is still answered, but nothing may reach the clipboard.
    EXPECT_EQ(Route(router, R"({"action":"clipboard-set-content","value":{"type":"image"}})").answers.size(), 1u);
    EXPECT_TRUE(clipboard.data.empty());
    Route(router, R"({"action":"clipboard-set-content","value":{"type":"shapes","shapes":["<rect/>"]}})");
    ASSERT_TRUE(clipboard.IsFormatAvailable(ClipboardFormat::WebShapes));

    Routed r = Route(router, R"({"action":"clipboard-get-content"})");
    EXPECT_TRUE(r.answers.empty()) << "the read waits for its turn";
    ASSERT_EQ(later.size(), 1u);
    std::string answer;
    // The query above was made through Route, whose callback is no longer usable, so a second one
    // is sent with a callback that writes to a variable still alive here.
    router.OnQuery(R"({"action":"clipboard-get-content"})", 1, [&](const std::string& a) { answer = a; });
    // Entry 0 belongs to the query sent through Route and is left unrun; entry 1 is the second
    // query's read.
    later[1]();
    EXPECT_EQ(answer, R"({"type":"shapes","shapes":["<rect/>"]})");
}

// The cases cover pairing by position (the same two files in reverse order are refused), a second
// name with no path left to pair with, a path equal to the bare name, and elements that are not
// strings. An empty list counts as fully matched.
TEST(PageQuery, DroppedNamesBecomeTheDraggedPathsOnlyWhenAllMatch)
{
    struct Case {
        std::vector<std::string> dragged;
        const char* argument;
        const char* want;  // null: unchanged
    } cases[] = {
        {{"/home/u/a.png", "/home/u/b b.jpg"}, R"({"filenames":["a.png","b b.jpg"],"x":1})",
         R"({"filenames":["/home/u/a.png","/home/u/b b.jpg"],"x":1})"},
        {{"/home/u/a.png", "/home/u/c.jpg"}, R"({"filenames":["a.png","b.jpg"]})", nullptr},
        {{"/home/u/b.jpg", "/home/u/a.png"}, R"({"filenames":["a.png","b.jpg"]})", nullptr},
        {{"/home/u/a.png"}, R"({"filenames":["a.png","a.png"]})", nullptr},
        {{"a.png"}, R"({"filenames":["a.png"]})", nullptr},
        {{"/x/a.png"}, R"({"filenames":[3]})", nullptr},
        {{"/x/a.png"}, R"({"filenames":[]})", R"({"filenames":[]})"},
        {{"/x/a.png"}, R"({"files":["a.png"]})", nullptr},
        {{"/x/a.png"}, R"(not json)", nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<Rasterizer::PageRequest>> posted;
        webeditor::CPageQueryRouter router(nullptr, [&](auto r) { posted.push_back(std::move(r)); });
        router.SetDraggedPaths(c.dragged);
        // Quoting turns the argument into a JSON string that itself contains JSON, the only form
        // in which the names are rewritten. The last part of the test sends a real object instead.
        std::string text = R"({"action":"onDropOnCanvas","argument":)" + Chromium::JsonQuote(c.argument) + "}";
        Route(router, text);
        // The request is posted whether or not the names could be resolved, even when the argument
        // is not JSON.
        ASSERT_EQ(posted.size(), 1u) << c.argument;
        EXPECT_EQ(posted[0]->argument.text, c.want ? c.want : c.argument);
    }
    // An argument that is not text is posted as it came.
    std::vector<std::unique_ptr<Rasterizer::PageRequest>> posted;
    webeditor::CPageQueryRouter router(nullptr, [&](auto r) { posted.push_back(std::move(r)); });
    router.SetDraggedPaths({"/x/a.png"});
    Route(router, R"({"action":"onDropOnCanvas","argument":{"filenames":["a.png"]}})");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->argument.text, R"({"filenames":["a.png"]})");
}

// Each pair is checked in both directions, including an address with nothing after the slash and
// one whose query holds characters that must come through unescaped.
TEST(PageQuery, ProgramAddressesMapToThePageScheme)
{
    struct Case {
        const char* program;
        const char* scheme;
    } cases[] = {
        {"http://localhost/cef_editor.html?c=ewA+/w==", "vistrel-page://localhost/cef_editor.html?c=ewA+/w=="},
        {"http://localhost/", "vistrel-page://localhost/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(webeditor::PageSchemeUrl(c.program), c.scheme);
        EXPECT_EQ(webeditor::ProgramUrlOfPageScheme(c.scheme), c.program);
    }
    // A port, another protocol and another host each break the prefix, and the text comes back as
    // it was.
    for (const char* foreign : {"http://localhost:9119/cef_editor.html", "https://localhost/x", "http://example.com/"})
        EXPECT_EQ(webeditor::PageSchemeUrl(foreign), foreign);
    // The near misses include a single slash after the scheme and a port after the host; each must
    // give empty text.
    for (const char* foreign : {"vistrel-page://localhost:9119/x", "vistrel-page://other/x", "http://localhost/x",
                                "vistrel-page:/localhost/x", ""})
        EXPECT_EQ(webeditor::ProgramUrlOfPageScheme(foreign), "") << foreign;
}

} // namespace
