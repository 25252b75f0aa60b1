/*
 * Checks the pictures of the English resource library from two sides. The first tests walk real
 * cursors, icons, bitmaps and vector icons and compare what the parsers and decoders return with a
 * listing and with fixed counts. The later ones build small pictures byte by byte, so that row
 * order, palettes, masks and refusals can be compared with values worked out by hand. An ASSERT
 * leaves the test at once, so it stands where later lines need the result, while an EXPECT lets
 * the remaining checks run.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/resources/dib.h"
#include "platform/resources/icon_image.h"
#include "platform/resources/resource_library.h"
#include "platform/resources/resource_test_util.h"

using namespace restest;

namespace {

// Text that starts with a digit becomes a numeric key, other text a name: "145" gives the number
// 145. An empty string also gives a name, since s[0] is then the terminating zero.
ResKey Key(const std::string& s)
{
    return std::isdigit(static_cast<unsigned char>(s[0])) ? ResKey(uint32_t(std::stoul(s))) : ResKey(s);
}

// Every cursor and icon group holds the listed images in the listed order; each image
// decodes at its size and depth (and hot spot); every bitmap decodes at its size and depth.
TEST(Pictures, EveryListedGroupImageAndBitmapDecodes)
{
    // Keyed by kind and id run together, such as "ICON145". A new key starts at 0, and after the
    // walk the value is the number of rows that named the group.
    std::map<std::string, size_t> position; // next entry of each group
    size_t cursors = 0, icons = 0, bitmaps = 0;
    for (const auto& row : ReadListing("pictures_en-US.tsv")) {
        const std::string where = row[0] + " " + row[1] + (row.size() > 2 ? " " + row[2] : "");
        if (row[0] == "BITMAP") {
            std::string error;
            auto dib = Dib::Decode(English().LoadBitmap(Key(row[1])), &error);
            ASSERT_TRUE(dib) << where << ": " << error;
            EXPECT_EQ(dib->width, std::stoi(row[2])) << where;
            EXPECT_EQ(dib->height, std::stoi(row[3])) << where;
            EXPECT_EQ(dib->bitCount, std::stoi(row[4])) << where;
            if (dib->bitCount <= 4) {
                EXPECT_EQ(dib->palette.size(), size_t(1) << dib->bitCount) << where;
            }
            ++bitmaps;
            continue;
        }
        const bool cursor = row[0] == "CURSOR";
        auto groupBytes = cursor ? English().LoadCursorGroup(Key(row[1])) : English().LoadIconGroup(Key(row[1]));
        auto group = IconGroup::Parse(groupBytes);
        ASSERT_TRUE(group) << where;
        EXPECT_EQ(group->cursor, cursor) << where;
        // The reference advances the group's own counter, so rows of different groups may be mixed
        // while the order within one group is still checked.
        size_t& at = position[row[0] + row[1]];
        ASSERT_LT(at, group->entries.size()) << where;
        const IconGroupEntry& e = group->entries[at++];
        const int w = std::stoi(row[3]), h = std::stoi(row[4]), bits = std::stoi(row[5]);
        EXPECT_EQ(e.imageId, std::stoi(row[2])) << where;
        EXPECT_EQ(e.width, w) << where;
        EXPECT_EQ(e.height, h) << where;
        EXPECT_EQ(e.bitCount, bits) << where;
        auto imageBytes = cursor ? English().LoadCursorImage(e.imageId) : English().LoadIconImage(e.imageId);
        EXPECT_EQ(e.bytes, imageBytes.size()) << where;
        std::string error;
        auto image = DecodeIconImage(imageBytes, cursor, &error);
        ASSERT_TRUE(image) << where << ": " << error;
        EXPECT_EQ(image->width, w) << where;
        EXPECT_EQ(image->height, h) << where;
        EXPECT_EQ(image->bitCount, bits) << where;
        if (cursor) {
            EXPECT_EQ(image->hotX, std::stoi(row[6])) << where;
            EXPECT_EQ(image->hotY, std::stoi(row[7])) << where;
            ++cursors;
        } else {
            ++icons;
        }
        // Counts pixels that paint or invert. Alpha is the fourth byte of a pixel, so i = 7
        // belongs to pixel 1. An inverting pixel has alpha 0, so without the second test a cursor
        // made only of such pixels would seem empty.
        size_t opaque = 0;
        for (size_t i = 3; i < image->rgba.size(); i += 4)
            opaque += image->rgba[i] != 0 || image->invert[i / 4];
        EXPECT_GT(opaque, 0u) << where << " draws nothing";
    }
    // The walk above misses groups that hold more entries than the listing has rows; this pass
    // catches them. Each id here has already parsed once, so g is used without a check.
    for (const auto& [group, n] : position) {
        const bool cursor = group.rfind("CURSOR", 0) == 0;
        const std::string id = group.substr(cursor ? 6 : 4);
        auto g = IconGroup::Parse(cursor ? English().LoadCursorGroup(Key(id)) : English().LoadIconGroup(Key(id)));
        EXPECT_EQ(g->entries.size(), n) << group;
    }
    // Fixed totals keep a shortened or empty listing from passing.
    EXPECT_EQ(cursors, 78u);
    EXPECT_EQ(icons, 66u);
    EXPECT_EQ(bitmaps, 25u);
}

// The resource library's whole inventory: every type with its count and id ranges, all in
// language 1033.
TEST(Pictures, InventoryOfTheWholeLibrary)
{
    std::map<std::string, std::set<std::string>> ids;
    for (const auto& e : English().Directory().Entries()) {
        EXPECT_EQ(e.language, LANG_EN_US);
        ids[e.type.ToString()].insert(e.id.ToString());
    }
    std::set<std::string> types;
    for (const auto& [t, _] : ids)
        types.insert(t);
    EXPECT_EQ(types, (std::set<std::string>{"1", "2", "3", "4", "5", "6", "9", "12", "14", "16", "24", "240",
                                            "RT_XAML", "AFX_DIALOG_LAYOUT"}));
    // Returns how many ids of a type are numbers and passes the count of names back through named,
    // which is reset on each call. Both bounds are inclusive, and a number outside them is
    // reported but still counted. An absent type yields 0, because ids[type] then creates an empty
    // set.
    auto countIn = [&](const std::string& type, int lo, int hi, size_t& named) {
        size_t n = 0;
        named = 0;
        for (const auto& id : ids[type]) {
            if (!std::isdigit(static_cast<unsigned char>(id[0]))) {
                ++named;
                continue;
            }
            int v = std::stoi(id);
            EXPECT_TRUE(v >= lo && v <= hi) << type << " " << v;
            ++n;
        }
        return n;
    };
    size_t named = 0;
    EXPECT_EQ(countIn("RT_XAML", 36464, 39063, named), 631u);
    EXPECT_EQ(named, 5u);
    EXPECT_EQ(countIn("12", 2443, 4712, named), 30u);
    EXPECT_EQ(named, 34u);
    EXPECT_EQ(countIn("1", 61, 138, named), 78u);
    EXPECT_EQ(countIn("14", 145, 3064, named), 46u);
    EXPECT_EQ(named, 1u);
    EXPECT_EQ(countIn("3", 1, 144, named), 66u);
    EXPECT_EQ(countIn("2", 103, 2559, named), 25u);
    EXPECT_EQ(countIn("5", 156, 41083, named), 83u);
    EXPECT_EQ(named, 1u);
    EXPECT_EQ(ids["240"].size(), 6u);
    EXPECT_EQ(ids["AFX_DIALOG_LAYOUT"].size(), 11u);
    EXPECT_EQ(ids["4"].size(), 72u);
    EXPECT_EQ(ids["9"], std::set<std::string>{"154"});
    for (const char* name : {"IDI_OPTION_32_N_CUSTOMIZE_FORMSET_PAGE", "IDI_RIBBON_16_N_ATTACH",
                             "IDI_RIBBON_16_D_ATTACH", "IDI_RIBBON_32_N_ATTACH", "IDI_RIBBON_32_D_ATTACH"})
        EXPECT_FALSE(English().LoadVectorIcon(ResKey(name)).empty()) << name;
}

// Numbers in the program's tables name a vector icon by its id plus 0x10000; other types
// refuse numbers above 0xFFFF.
TEST(Pictures, VectorIconsByNumberTakeTheLowSixteenBits)
{
    auto undo = English().LoadVectorIcon(37468);
    ASSERT_FALSE(undo.empty());
    // 103004 - 0x10000 = 37468, and 104039 - 0x10000 = 38503. Comparing data pointers shows that
    // both numbers reach the same stored bytes, not merely equal ones.
    EXPECT_EQ(English().LoadVectorIcon(103004).data(), undo.data());
    EXPECT_EQ(English().LoadVectorIcon(104039).data(), English().LoadVectorIcon(38503).data());
    for (uint32_t id : {37556u, 37560u, 38522u, 38523u, 38965u, 38994u})
        EXPECT_FALSE(English().LoadVectorIcon(id).empty()) << id;
    // The low halves, 103 and 145, name pictures that do load, so an empty result must come from
    // the high bits.
    EXPECT_TRUE(English().LoadBitmap(0x10000 + 103).empty());
    EXPECT_TRUE(English().LoadIconGroup(0x10000 + 145).empty());
    EXPECT_FALSE(English().LoadBitmap(103).empty());
}

// What the tables cannot show: inverted cursor pixels, the 256-pixel icon stored
// uncompressed (directory byte 0), the 8-bit icon's palette length from biClrUsed, the
// spinner's 19 frames and the pattern tiles' ink.
TEST(Pictures, DecodedDetails)
{
    auto cross = DecodeIconImage(English().LoadCursorImage(70), true);
    ASSERT_TRUE(cross);
    size_t inverted = 0;
    for (uint8_t v : cross->invert)
        inverted += v;
    EXPECT_GT(inverted, 20u);
    // Alpha of pixel (10, 10) in an image 32 wide: byte 330 * 4 + 3 = 1323.
    EXPECT_EQ(cross->rgba[(10 * 32 + 10) * 4 + 3], 0); // an inverting pixel is not painted

    auto app = IconGroup::Parse(English().LoadIconGroup(145));
    ASSERT_TRUE(app);
    ASSERT_EQ(app->entries.size(), 6u);
    // One directory byte cannot hold 256, so 0 stands for it and the parser returns the real
    // width.
    EXPECT_EQ(app->entries.back().width, 256);
    auto big = DecodeIconImage(English().LoadIconImage(144), false);
    ASSERT_TRUE(big);
    EXPECT_FALSE(big->IsPng());
    EXPECT_EQ(big->width, 256);

    auto blank = DecodeIconImage(English().LoadIconImage(36), false);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->bitCount, 8);

    auto spinner = Dib::Decode(English().LoadBitmap(248));
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->width, 19 * 32);

    auto half = Dib::Decode(English().LoadBitmap(106));
    ASSERT_TRUE(half);
    // Neighbours differ and diagonals match, as in a checkerboard.
    EXPECT_NE(half->Pixel(0, 0), half->Pixel(1, 0));
    EXPECT_EQ(half->Pixel(0, 0), half->Pixel(1, 1));
    uint8_t rows[8];
    ASSERT_TRUE(PatternRows(*half, rows));
    // The leftmost pixel is the highest bit: 0x55 is 01010101, with ink at x = 0, 2, 4 and 6. Row
    // 1 is shifted by one pixel and gives 10101010.
    EXPECT_EQ(rows[0], 0x55); // ink (black) at even x + y, paper bits set
    EXPECT_EQ(rows[1], 0xAA);
    auto vertical = Dib::Decode(English().LoadBitmap(111));
    ASSERT_TRUE(vertical && PatternRows(*vertical, rows));
    // 0x77 is 01110111, so the ink stands at x = 0 and x = 4.
    EXPECT_EQ(rows[5], 0x77);
    EXPECT_FALSE(PatternRows(*spinner, rows));
}

// --- hand-built bytes

struct PicBytes {
    // Fields are appended low byte first: u32(0x000000FF) stores FF 00 00 00. Each call returns
    // the object itself, so calls chain. The case table copies b out of such a chain before the
    // temporary object ends.
    std::vector<uint8_t> b;
    PicBytes& u8(uint8_t v) { return b.push_back(v), *this; }
    PicBytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    PicBytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    PicBytes& fill(size_t n, uint8_t v) { return b.insert(b.end(), n, v), *this; }
};

// Builds the 40-byte info header with one plane and no compression. clrUsed 0 asks for the full
// palette of the depth, 256 entries at 8 bits. A negative h keeps its bits and marks rows stored
// from the top. For icons and cursors h covers picture and AND mask together, so callers pass
// twice the picture's height.
PicBytes InfoHeader(int32_t w, int32_t h, uint16_t bits, uint32_t clrUsed = 0)
{
    PicBytes d;
    d.u32(40).u32(uint32_t(w)).u32(uint32_t(h)).u16(1).u16(bits).u32(0).u32(0).u32(0).u32(0).u32(clrUsed).u32(0);
    return d;
}

TEST(Dib, ReadsEveryFormAndRefusesDamage)
{
    // 2 x 2, 4 bits, palette of two entries (biClrUsed), rows from the bottom
    PicBytes four = InfoHeader(2, 2, 4, 2);
    four.u32(0x000000FF).u32(0x0000FF00); // blue, green (BGRA order: blue byte first)
    // Each row is one byte of two pixels, high half first, padded to 4 bytes.
    four.u8(0x10).fill(3, 0).u8(0x01).fill(3, 0);
    auto d = Dib::Decode(four.b);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Pixel(0, 1), 0xFF00FF00u); // bottom row stored first: index 1 then 0
    EXPECT_EQ(d->Pixel(1, 1), 0xFF0000FFu);
    EXPECT_EQ(d->Pixel(0, 0), 0xFF0000FFu);

    // top-down 24 bits
    PicBytes top = InfoHeader(1, -2, 24);
    // Each row is one BGR pixel and a padding byte. Read from the bottom, Pixel(0, 0) would be
    // 0xFF060504.
    top.u8(1).u8(2).u8(3).u8(0).u8(4).u8(5).u8(6).u8(0);
    auto t = Dib::Decode(top.b);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Pixel(0, 0), 0xFF030201u);

    // core header, 1 bit, three-byte palette entries
    PicBytes core;
    // After its size the core header holds 16-bit width, height, planes and depth. Index 0 is
    // black and 1 is white; 0xAA is 10101010, so the row begins white, black.
    core.u32(12).u16(8).u16(1).u16(1).u16(1).u8(0).u8(0).u8(0).u8(255).u8(255).u8(255).u8(0xAA).fill(3, 0);
    auto c = Dib::Decode(core.b);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(c->Pixel(1, 0), 0xFF000000u);

    // Each input aims at one check, named by the words expected in the error. The 1025-wide row
    // has enough bytes, so only its width is wrong. The 4 x 4 picture needs 4 rows of 12 bytes and
    // has 10 bytes. At 8 bits with clrUsed 0 the palette needs 256 * 4 = 1024 bytes, and 100 are
    // there. The height 0x80000000 has no positive counterpart in 32 bits, so flipping its sign
    // would overflow.
    struct Case {
        std::vector<uint8_t> bytes;
        const char* why;
    } cases[] = {
        {InfoHeader(1025, 1, 24).fill(4 * 1025, 0).b, "above 1024"},
        {InfoHeader(1, 1, 8, 1).u32(0).u8(1).fill(3, 0).b, "palette index"},
        {InfoHeader(4, 4, 24).fill(10, 0).b, "bits run past"},
        {InfoHeader(1, 1, 8, 300).b, "palette longer"},
        {InfoHeader(1, 1, 8).fill(100, 0).b, "palette runs past"},
        {InfoHeader(1, 1, 16).fill(4, 0).b, "bits per pixel"},
        {InfoHeader(0, 1, 24).fill(4, 0).b, "not positive"},
        {InfoHeader(1, int32_t(0x80000000), 24).fill(4, 0).b, "not positive"},
        {PicBytes().u32(40).u32(1).b, "cut short"},
        {PicBytes().u32(64000).fill(60, 0).b, "header size"},
    };
    for (const auto& k : cases) {
        std::string error;
        EXPECT_FALSE(Dib::Decode(k.bytes, &error)) << k.why;
        // Matching the reason keeps a case from passing because some other check refused it first.
        EXPECT_NE(error.find(k.why), std::string::npos) << k.why << ": " << error;
    }
}

TEST(IconImage, MasksHotSpotsPngAndDamage)
{
    // 1-bit 2 x 1 cursor: pixel 0 white under AND 1 (inverts), pixel 1 black under AND 0
    PicBytes cur;
    // In cursor data the hot spot, here (1, 0), comes before the header.
    cur.u16(1).u16(0);
    // Height 2 stands for one picture row and one mask row.
    const PicBytes header = InfoHeader(2, 2, 1);
    cur.b.insert(cur.b.end(), header.b.begin(), header.b.end());
    cur.u32(0).u32(0x00FFFFFF).u8(0x80).fill(3, 0).u8(0x80).fill(3, 0);
    auto c = DecodeIconImage(cur.b, true);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->hotX, 1);
    EXPECT_EQ(c->invert, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(c->rgba[3], 0);
    EXPECT_EQ(c->rgba[7], 255);

    auto noMask = cur.b;
    // Leaves 2 of the mask row's 4 bytes.
    noMask.resize(noMask.size() - 2);
    std::string error;
    EXPECT_FALSE(DecodeIconImage(noMask, true, &error));
    EXPECT_NE(error.find("AND mask"), std::string::npos) << error;
    auto farHotSpot = cur.b;
    // The low byte of the hot spot's x; 5 lies outside a picture 2 wide.
    farHotSpot[0] = 5;
    EXPECT_FALSE(DecodeIconImage(farHotSpot, true));
    EXPECT_FALSE(DecodeIconImage(std::vector<uint8_t>{1, 0}, true));

    // 32-bit icon: the alpha channel wins over the mask
    PicBytes rgba = InfoHeader(1, 2, 32);
    // The AND bit is set, which would hide a pixel without alpha, yet alpha 128 must remain.
    rgba.u8(1).u8(2).u8(3).u8(128).u8(0x80).fill(3, 0);
    auto a = DecodeIconImage(rgba.b, false);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->rgba[3], 128);
    EXPECT_EQ(a->invert[0], 0);

    // The signature and an IHDR for 256 x 256 in big-endian order. No image data follows, so the
    // size must come from this header.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                0, 0, 1, 0, 0, 0, 1, 0, 8, 6, 0, 0, 0};
    auto p = DecodeIconImage(png, false);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->IsPng());
    EXPECT_EQ(p->width, 256);
    png[17] = 0x10; // 4096 wide
    EXPECT_FALSE(DecodeIconImage(png, false));

    PicBytes group;
    // The group header is 0, type 1 for icons and the count. The 14-byte entry has width and
    // height bytes of 0, meaning 256.
    group.u16(0).u16(1).u16(2).u8(0).u8(0).u8(0).u8(0).u16(1).u16(32).u32(99).u16(7);
    EXPECT_FALSE(IconGroup::Parse(group.b)); // two entries announced, one present
    group.b[4] = 1;
    auto g = IconGroup::Parse(group.b);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->entries[0].width, 256);
    EXPECT_EQ(g->entries[0].imageId, 7);
    // The type must be 1 for icons or 2 for cursors.
    group.b[2] = 3;
    EXPECT_FALSE(IconGroup::Parse(group.b));
}

TEST(Dib, LoadsBitmapFiles)
{
    TempDir dir("picture_test");
    PicBytes dib = InfoHeader(1, 1, 24);
    dib.u8(9).u8(8).u8(7).u8(0);
    PicBytes file;
    // The 14-byte file header is the signature, file size, a reserved field and the offset of the
    // pixels, 14 + 40 = 54 without a palette.
    file.u8('B').u8('M').u32(uint32_t(14 + dib.b.size())).u32(0).u32(14 + 40);
    file.b.insert(file.b.end(), dib.b.begin(), dib.b.end());
    WriteFile(dir.path() / "AppSplash.bmp", std::string(file.b.begin(), file.b.end()));
    auto d = LoadDibFromFile(dir.path() / "AppSplash.bmp");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Pixel(0, 0), 0xFF070809u);

    auto bad = file.b;
    // The low byte of the pixel offset: 54 becomes 200 in a file of 58 bytes.
    bad[10] = 200; // bits past the end
    WriteFile(dir.path() / "bad.bmp", std::string(bad.begin(), bad.end()));
    EXPECT_FALSE(LoadDibFromFile(dir.path() / "bad.bmp"));
    WriteFile(dir.path() / "text.bmp", "hello");
    EXPECT_FALSE(LoadDibFromFile(dir.path() / "text.bmp"));
    EXPECT_FALSE(LoadDibFromFile(dir.path() / "missing.bmp"));
}

} // namespace
