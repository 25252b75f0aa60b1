/*
 * Tests the clipboard bridge against an in-memory clipboard that keeps one byte vector per format
 * and counts opens and closes. Shapes are written and read back, with an image as the fallback,
 * and refused input must leave the stored data untouched. Data URLs are checked by prefix and by
 * decoding a PNG back into an image.
 */
#include "src/rasterizer/bridge_clipboard.h"

#include "platform/xml/base64.h"
#include "src/capture/image/is_image.h"

#include <gtest/gtest.h>

#include <map>

using namespace Rasterizer;

namespace {

struct FakeClipboard : IClipboard {
    std::map<ClipboardFormat, std::vector<uint8_t>> data;
    bool held = false;  // another program has it open
    int opens = 0, closes = 0;
    // The short circuit counts only successful opens: while held is set, opens stays as it was and
    // the result is false.
    bool Open() override { return !held && ++opens; }
    void Close() override { ++closes; }
    bool IsFormatAvailable(ClipboardFormat f) override { return data.count(f) != 0; }
    bool GetData(ClipboardFormat f, std::vector<uint8_t>& out) override
    {
        if (!data.count(f))
            return false;
        out = data[f];
        return true;
    }
    void Empty() override { data.clear(); }
    bool SetData(ClipboardFormat f, std::vector<uint8_t> d) override
    {
        data[f] = std::move(d);
        return true;
    }
};

std::vector<uint8_t> Dib(uint32_t w, uint32_t h)
{
    CISImageEx image;
    EXPECT_EQ(image.Allocate(w, h, 24), 0u);
    std::vector<uint8_t> dib;
    EXPECT_EQ(image.ToDIB(dib), 0u);
    return dib;
}

} // namespace

TEST(BridgeClipboard, WebShapesRoundTripAndWinOverAnImage)
{
    FakeClipboard cb;
    // This image is here to be wiped by the write below; it is put back later to show that shapes
    // win over it.
    cb.data[ClipboardFormat::Dib] = Dib(3, 2);
    // The name holds a two-byte UTF-8 character and one beyond U+FFFF, which takes a surrogate
    // pair in UTF-16, so both conversions are put to work. The spaces between tokens are gone from
    // the text expected back, as the JSON is rewritten in compact form.
    const std::string shapes = "{ \"type\": \"shapes\", \"name\": \"\xC3\xA9\xF0\x9F\x98\x80\" }";
    ASSERT_TRUE(WriteWebShapesToClipboard(cb, shapes));
    const auto& raw = cb.data[ClipboardFormat::WebShapes];
    ASSERT_GE(raw.size(), 2u);
    EXPECT_EQ(raw[raw.size() - 1] | raw[raw.size() - 2], 0) << "zero character at the end";
    EXPECT_EQ(cb.data.count(ClipboardFormat::Dib), 0u) << "emptied before writing";
    cb.data[ClipboardFormat::Dib] = Dib(3, 2);
    EXPECT_EQ(ClipboardGetContent(cb), "{\"type\":\"shapes\",\"name\":\"\xC3\xA9\xF0\x9F\x98\x80\"}");
    EXPECT_TRUE(ClipboardHasContent(cb));
    EXPECT_EQ(cb.opens, cb.closes);

    cb.data.erase(ClipboardFormat::WebShapes);
    const std::string image = ClipboardGetContent(cb);
    // rfind with position 0 matches only at the start, so this is a prefix test that leaves the
    // encoded bytes open.
    EXPECT_EQ(image.rfind(R"({"type":"image","width":3,"height":2,"value":"data:image/png;base64,)", 0), 0u) << image;
}

TEST(BridgeClipboard, RefusalsLeaveTheClipboardAlone)
{
    FakeClipboard cb;
    // In turn: another type, an array instead of an object, a type that is not a string, broken
    // JSON, and empty text.
    for (const char* json : {R"({"type":"image"})", "[1]", R"({"type":["shapes"]})", "{", ""})
        EXPECT_FALSE(WriteWebShapesToClipboard(cb, json)) << json;
    EXPECT_EQ(cb.opens, 0);
    cb.held = true;
    // The JSON is valid, so the answer is true although the held clipboard takes nothing; the next
    // check shows that no data was stored.
    EXPECT_TRUE(WriteWebShapesToClipboard(cb, R"({"type":"shapes"})"));
    EXPECT_TRUE(cb.data.empty());
    EXPECT_FALSE(ClipboardHasContent(cb));
    cb.held = false;
    cb.data[ClipboardFormat::Dib] = {1, 2, 3};  // not a bitmap
    EXPECT_EQ(ClipboardGetContent(cb), "");
    // No terminator, odd length: read up to the end.
    EXPECT_EQ(ClipboardTextConverter({'a', 0, 'b'}), "a");
    // The zero unit at bytes 2 and 3 ends the text, so 'b' is not reached.
    EXPECT_EQ(ClipboardTextConverter({'a', 0, 0, 0, 'b', 0}), "a");
}

TEST(BridgeClipboard, DataUrlsByFormat)
{
    CISImageEx image;
    ASSERT_EQ(image.Allocate(10, 10, 24), 0u);
    struct Case {
        uint32_t format;
        uint32_t result;
        const char* prefix;
    } cases[] = {{3, 0, "data:image/png;base64,"}, {1, 0, "data:image/jpeg;base64,"},
                 {29, 0, "data:image/gif;base64,"}, {6, 5, "kept"}, {0, 5, "kept"}};
    for (const auto& c : cases) {
        // The starting text shows that a failure leaves out alone: formats 6 and 0 return 5 and
        // "kept" must still be there.
        std::string out = "kept";
        EXPECT_EQ(ImageToDataUrl(image, out, c.format), c.result) << c.format;
        EXPECT_EQ(out.rfind(c.prefix, 0), 0u) << c.format;
    }
    std::string url;
    ASSERT_EQ(ImageToDataUrl(image, url, 3), 0u);
    std::vector<uint8_t> png;
    // Base64 has no comma in its alphabet, so the first comma in the URL is where the data begins.
    ASSERT_TRUE(Base64::Decode(url.substr(url.find(',') + 1), png));
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    CISImageEx back;
    EXPECT_EQ(back.ReadMemory(png.data(), png.size()), 0u);
    EXPECT_EQ(back.GetWidth(), 10u);

    CISImageEx empty;
    // The vector starts with one byte so that the check below can see it being emptied when
    // encoding fails.
    std::vector<uint8_t> bytes{1};
    EXPECT_NE(EncodeImageToMemory(empty, bytes, 3), 0u);
    EXPECT_TRUE(bytes.empty());
}
