/*
 * Feeds small hand-written SVG pictures to both writers and checks the bytes they return as record
 * streams. One table of cases drives two passes: the metafile pass counts records with the Records
 * helper, and the enhanced-metafile pass walks type and size fields itself and maps the expected
 * types through a small table. Further checks cover the scaling of points to device units and the
 * input that both functions refuse.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/wmf_writer.h"

namespace {

// Record functions of a metafile and how often each occurs; empty when the records do
// not add up to the header's size or do not end with EOF.
std::map<uint16_t, int> Records(const std::vector<uint8_t>& w)
{
    auto word = [&w](size_t at) { return uint16_t(w[at] | w[at + 1] << 8); };
    std::map<uint16_t, int> out;
    // The size test has to come first: word() does no bounds check, and the header fields read
    // here need all 18 bytes.
    if (w.size() < 18 || word(0) != 1 || word(2) != 9)
        return {};
    // Sizes are stored in 16-bit words, low half first, so they are doubled to compare with bytes.
    const size_t total = (size_t(word(6)) | size_t(word(8)) << 16) * 2;
    if (total != w.size())
        return {};
    size_t at = 18;
    // A start value other than 0 makes a bare header fail the final EOF test.
    uint16_t last = 0xFFFF;
    while (at + 6 <= w.size()) {
        const size_t size = (size_t(word(at)) | size_t(word(at + 2)) << 16) * 2;
        // A record is at least 6 bytes, its size and function; without this test a size of 0 would
        // keep the loop in place forever.
        if (size < 6 || at + size > w.size())
            return {};
        last = word(at + 4);
        ++out[last];
        at += size;
    }
    // One to five stray bytes at the end stop the loop early and leave at short of the size. A
    // good file has at least the EOF entry, so an empty map can only mean failure.
    return at == w.size() && last == 0 ? out : std::map<uint16_t, int>{};
}

// A 2 x 1 red PNG.
const char* kRedPng = "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAADUlEQVR4nGP4z8AARAAI/gH/xp559wAAAABJRU5ErkJggg==";

} // namespace

TEST(WmfWriter, SvgElementsBecomeRecords)
{
    struct Case {
        const char* what;
        std::string svg;
        std::map<uint16_t, int> expected;  // records besides the white page's
    };
    const std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                             "width=\"100pt\" height=\"50pt\" viewBox=\"0 0 100 50\">";
    const Case cases[] = {
        {"a stroked path with a curve: one polyline", head +
             "<path style=\"fill:none;stroke-width:2;stroke:rgb(0%,0%,0%);\" d=\"M 1 1 L 10 10 C 20 0 30 0 40 10 \"/></svg>",
         {{0x0325, 1}}},
        {"a filled closed path: one polypolygon", head +
             "<path style=\"stroke:none;fill:rgb(100%,0%,0%);fill-rule:evenodd\" d=\"M 1 1 L 10 1 L 10 10 Z M 2 2 L 3 3 L 2 3 Z\"/></svg>",
         {{0x0538, 1}}},
        {"glyphs drawn from symbols through use", head +
             "<defs><g><symbol overflow=\"visible\" id=\"glyph0-1\"><path style=\"stroke:none;\" d=\"M 0 0 L 5 0 L 5 5 Z\"/>"
             "</symbol></g></defs><g style=\"fill:rgb(0%,0%,0%);\"><use xlink:href=\"#glyph0-1\" x=\"10\" y=\"20\"/>"
             "<use xlink:href=\"#glyph0-1\" x=\"20\" y=\"20\"/></g></svg>",
         {{0x0538, 2}}},
        {"a picture: a stretched DIB", head + "<defs><image id=\"image5\" width=\"2\" height=\"1\" "
             "xlink:href=\"data:image/png;base64," + kRedPng + "\"/></defs>"
             "<use xlink:href=\"#image5\" transform=\"matrix(10,0,0,10,5,5)\"/></svg>",
         {{0x0F43, 1}}},
        {"uses referring to each other end", head +
             "<defs><g id=\"a\"><use xlink:href=\"#a\"/><use xlink:href=\"#a\"/></g></defs><use xlink:href=\"#a\"/></svg>",
         {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> wmf;
        ASSERT_TRUE(SvgToWmf(c.svg, wmf)) << c.what;
        // Not const, because operator[] below adds a zero entry for a function that never
        // occurred.
        std::map<uint16_t, int> records = Records(wmf);
        ASSERT_FALSE(records.empty()) << c.what << ": the records do not add up";
        // The white page: one polypolygon; window, map and background mode; EOF.
        EXPECT_EQ(records[0x020C], 1) << c.what;
        // Takes the page's own polypolygon out, so that the expected counts hold only what the SVG
        // draws.
        records[0x0538] -= 1;
        for (uint16_t drawn : {0x0325, 0x0324, 0x0538, 0x0F43}) {
            const auto want = c.expected.find(drawn);
            EXPECT_EQ(records[drawn], want == c.expected.end() ? 0 : want->second) << c.what << " " << drawn;
        }
        // Every pen and brush made is deleted again.
        EXPECT_EQ(records[0x01F0], records[0x02FA] + records[0x02FC]) << c.what;
    }
    // The same picture as enhanced-metafile records, in the device's 32-bit units.
    const std::map<uint16_t, uint32_t> emfType{{0x0325, 4}, {0x0324, 3}, {0x0538, 8}, {0x0F43, 81}};
    for (const Case& c : cases) {
        std::vector<uint8_t> emf;
        uint32_t count = 0;
        ASSERT_TRUE(SvgToEmfRecords(c.svg, 400, 200, emf, count)) << c.what;
        std::map<uint32_t, int> records;
        size_t at = 0;
        // Reads little-endian without a bounds check; the loop condition guarantees the 8 bytes of
        // type and size.
        auto u32 = [&emf](size_t i) {
            return uint32_t(emf[i]) | uint32_t(emf[i + 1]) << 8 | uint32_t(emf[i + 2]) << 16 | uint32_t(emf[i + 3]) << 24;
        };
        while (at + 8 <= emf.size()) {
            const uint32_t size = u32(at + 4);
            // A size below 8 could stop the walk from advancing, so it ends the test at once.
            ASSERT_GE(size, 8u) << c.what;
            ASSERT_LE(at + size, emf.size()) << c.what;
            ++records[u32(at)];
            at += size;
        }
        EXPECT_EQ(at, emf.size()) << c.what;
        size_t total = 0;
        for (auto& [type, n] : records)
            total += size_t(n);
        EXPECT_EQ(total, count) << c.what;
        EXPECT_EQ(records[18], 1) << c.what;  // background mode
        for (auto [wmfType, type] : emfType) {
            const auto want = c.expected.find(wmfType);
            EXPECT_EQ(records[type], want == c.expected.end() ? 0 : want->second) << c.what << " " << type;
        }
        // The same balance as in the metafile: as many deletions as objects made.
        EXPECT_EQ(records[40], records[38] + records[39]) << c.what;
    }
    {
        // Points land in device units: the picture's 100 x 50 onto 400 x 200.
        std::vector<uint8_t> emf;
        uint32_t count = 0;
        ASSERT_TRUE(SvgToEmfRecords(head + "<path style=\"fill:none;stroke:rgb(0%,0%,0%);\" d=\"M 10 5 L 90 45\"/></svg>",
                                    400, 200, emf, count));
        auto i32 = [&emf](size_t i) {
            return int32_t(uint32_t(emf[i]) | uint32_t(emf[i + 1]) << 8 | uint32_t(emf[i + 2]) << 16 |
                           uint32_t(emf[i + 3]) << 24);
        };
        size_t at = 0;
        // Looks for the first polyline record, type 4.
        while (at + 8 <= emf.size() && i32(at) != 4)
            at += size_t(i32(at + 4));
        // The last value read below ends at at + 44. When no polyline was found, at is too near
        // the end and this fails as well.
        ASSERT_LT(at + 44, emf.size());
        EXPECT_EQ(i32(at + 24), 2);  // two points
        // The scale is 400 / 100 = 4 across and 200 / 50 = 4 down, so (10, 5) becomes (40, 20) and
        // (90, 45) becomes (360, 180).
        EXPECT_EQ(i32(at + 28), 40);
        EXPECT_EQ(i32(at + 32), 20);
        EXPECT_EQ(i32(at + 36), 360);
        EXPECT_EQ(i32(at + 40), 180);
        std::vector<uint8_t> none;
        EXPECT_FALSE(SvgToEmfRecords("not svg", 400, 200, none, count));
        // A valid picture is still refused when the device has no width.
        EXPECT_FALSE(SvgToEmfRecords(head + "</svg>", 0, 200, none, count));
    }
    std::vector<uint8_t> wmf;
    EXPECT_FALSE(SvgToWmf("not svg", wmf));
    EXPECT_FALSE(SvgToWmf("<svg width=\"0\" height=\"10\"/>", wmf));
    // Refused input must leave the output empty.
    EXPECT_TRUE(wmf.empty());
}
