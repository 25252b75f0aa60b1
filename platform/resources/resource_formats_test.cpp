// Readers of the stored formats given damaged bytes, and the resource compiler given
// damaged sources.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/resources/accelerator_table.h"
#include "platform/resources/menu_template.h"
#include "platform/resources/resource_directory.h"
#include "platform/resources/resource_test_util.h"
#include "platform/resources/string_block.h"
#include "platform/win32/unicode.h"

using namespace restest;

namespace {

// Borrows the string's bytes, so the string must live as long as a parsed result still refers to
// them.
std::span<const uint8_t> Span(const std::string& s)
{
    return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Builders for stored fields, low byte first: W(0x1234) gives 34 12. D writes two such halves, and
// Z writes UTF-16 text with a zero terminator. Zero bytes survive because the string is made from
// characters, not from a C literal.
std::string W(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string D(uint32_t v) { return W(uint16_t(v)) + W(uint16_t(v >> 16)); }
std::string Z(const std::wstring& s) { return Unicode::ToUtf16LEBytes(s) + W(0); }

TEST(MenuTemplate, ReadsNestedPopups)
{
    // After a zero version and offset, each item is flags, an id unless it is a pop-up, and text.
    // MF_END marks the last item of its level. File is the only top item and holds Open, the
    // pop-up Sub, a separator and Last; MF_END on Deep closes Sub alone.
    std::string menu = W(0) + W(0) + W(MF_POPUP | MF_END) + Z(L"&File") + W(0) + W(7) + Z(L"Open") +
                       W(MF_POPUP) + Z(L"Sub") + W(MF_END | MF_GRAYED) + W(8) + Z(L"Deep") + W(0) + W(0) + Z(L"") +
                       W(MF_END) + W(9) + Z(L"Last");
    auto m = MenuTemplate::Parse(Span(menu));
    ASSERT_TRUE(m);
    ASSERT_EQ(m->items.size(), 1u);
    const auto& file = m->items[0];
    ASSERT_EQ(file.items.size(), 4u);
    // The stored flags were MF_END | MF_GRAYED, so the parser must drop the end marker.
    EXPECT_EQ(file.items[1].items[0].flags, MF_GRAYED);
    EXPECT_TRUE(file.items[2].IsSeparator());
    EXPECT_EQ(file.items[3].id, 9);
}

TEST(MenuTemplate, DamagedTemplatesFail)
{
    std::string nested = W(0) + W(0);
    // Nests one pop-up deeper than the limit, each the last of its level, so depth is the only
    // damage.
    for (int i = 0; i < MenuTemplate::kMaxDepth + 1; ++i)
        nested += W(MF_POPUP | MF_END) + Z(L"p");
    nested += W(MF_END) + W(1) + Z(L"x");
    std::string good = W(0) + W(0) + W(MF_POPUP | MF_END) + Z(L"P") + W(MF_END) + W(1) + Z(L"x");
    for (const auto& [name, bytes] : std::vector<std::pair<const char*, std::string>>{
             {"empty", ""},
             {"header only", W(0) + W(0)},
             {"extended", W(1) + W(4) + good.substr(4)},
             {"offset past end", W(0) + W(200) + good.substr(4)},
             {"no end item", W(0) + W(0) + W(0) + W(1) + Z(L"x")},
             {"text not terminated", good.substr(0, good.size() - 2)},
             {"too deep", nested}}) {
        std::string error;
        EXPECT_FALSE(MenuTemplate::Parse(Span(bytes), &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    // The unspoiled menu must pass, or the refusals above would prove little.
    EXPECT_TRUE(MenuTemplate::Parse(Span(good)));
}

TEST(AcceleratorTable, StopsAtTheLastEntryAndNeedsOne)
{
    // Entries are 8 bytes: flags, key, id and padding. The second carries the last-entry flag, so
    // the text after it must not be read as a third.
    std::string table = W(FVIRTKEY | FCONTROL) + W('A') + W(100) + W(0) + W(FVIRTKEY | ACCEL_LAST_ENTRY) + W(0x70) +
                        W(101) + W(0) + "trailing";
    auto t = AcceleratorTable::Parse(Span(table));
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, (std::vector<AccelEntry>{{FVIRTKEY | FCONTROL, 'A', 100}, {FVIRTKEY | ACCEL_LAST_ENTRY, 0x70, 101}}));
    // Eight bytes hold just the first entry, which lacks the last-entry flag; 14 bytes cut the
    // second entry short of its padding.
    EXPECT_FALSE(AcceleratorTable::Parse(Span(table.substr(0, 8))));
    EXPECT_FALSE(AcceleratorTable::Parse(Span(table.substr(0, 14))));
    EXPECT_FALSE(AcceleratorTable::Parse(Span("")));
}

TEST(StringBlock, EntriesAndDamage)
{
    std::string block;
    // A block is 16 counted strings. The entries other than 3 have count 0 here, which Entry
    // reports as no string.
    for (int i = 0; i < 16; ++i)
        block += i == 3 ? W(2) + Unicode::ToUtf16LEBytes(L"hi") : W(0);
    EXPECT_EQ(StringBlock::Entry(Span(block), 3), u"hi");
    EXPECT_FALSE(StringBlock::Entry(Span(block), 2));
    EXPECT_FALSE(StringBlock::Entry(Span(block), 16));
    // Seven bytes hold three zero counts and half of the count of entry 3.
    EXPECT_FALSE(StringBlock::Entry(Span(block.substr(0, 7)), 3)) << "text cut short";
    EXPECT_FALSE(StringBlock::Entry(Span(W(0xFFFF)), 0)) << "count past the block";
    // Blocks are numbered from 1: 145 / 16 + 1 = 10, and 145 % 16 = 1.
    EXPECT_EQ(StringBlock::BlockOf(145), 10u);
    EXPECT_EQ(StringBlock::IndexOf(145), 1u);
}

// A directory of the stored layout, with its checksum, around the given entry table and
// payload.
std::string Directory(uint32_t count, const std::string& entries, const std::string& payload)
{
    // The count is written as given, not derived from the entries, so a case can announce a false
    // one. The checksum always fits the body, which lets damaged directories get as far as the
    // range checks.
    std::string body = entries + payload;
    uint32_t h = 0x811C9DC5u;
    // Unsigned bytes keep values above 127 from being sign-extended into the hash.
    for (unsigned char c : body)
        h = (h ^ c) * 0x01000193u;
    return std::string("VSRESDIR") + W(1) + W(40) + D(uint32_t(40 + body.size())) + D(count) + D(40) + D(20) + D(h) +
           D(0) + D(0) + body;
}

// Packs one 20-byte table entry with language 1033 and a zero field behind it. A type or id with
// the top bit set is the offset of a name record instead of a number.
std::string Entry(uint32_t type, uint32_t id, uint32_t offset, uint32_t size)
{
    return D(type) + D(id) + W(1033) + W(0) + D(offset) + D(size);
}

TEST(ResourceDirectory, NamesAndNumbersAreFound)
{
    // entry table 2 x 20 at 40..80, name record "rt_xaml" at 80, data at 92
    std::string names = W(7) + "rt_xaml" + std::string(3, '\0');
    std::string data = "abcd";
    // The second entry uses one name record as both type and id, and its data overlaps the first
    // entry's.
    std::string d = Directory(2, Entry(5, 9, 92, 4) + Entry(0x80000000u | 80, 0x80000000u | 80, 92, 2), names + data);
    std::string error;
    auto dir = ResourceDirectory::Parse(Span(d), &error);
    ASSERT_TRUE(dir) << error;
    EXPECT_EQ(dir->Find(5, 9)->size(), 4u);
    EXPECT_EQ(dir->Find(RT_XAML, "RT_Xaml")->size(), 2u) << "names ignore case";
    EXPECT_FALSE(dir->Find(5, 10));
    EXPECT_FALSE(dir->Find(5, 9u + 0x10000u));
    EXPECT_FALSE(dir->Find(RT_XAML, 9));
}

TEST(ResourceDirectory, EntriesOutsideTheDirectoryAreRefused)
{
    std::string names = W(7) + "RT_XAML" + std::string(3, '\0');
    // With one entry the table fills bytes 40 to 60 and the payload starts at 60. The name offset
    // 44 thus falls into the table, and the record at 60 claims 900 bytes where 2 follow. A count
    // of 1000 fails because the 24 bytes after the header have room for one entry.
    for (const auto& [name, d] : std::vector<std::pair<const char*, std::string>>{
             {"data past end", Directory(1, Entry(5, 9, 60, 100), "abcd")},
             {"data inside header", Directory(1, Entry(5, 9, 0, 4), "abcd")},
             {"size wraps", Directory(1, Entry(5, 9, 60, 0xFFFFFFF0u), "abcd")},
             {"number above 16 bits", Directory(1, Entry(0x10000, 9, 60, 4), "abcd")},
             {"name past end", Directory(1, Entry(0x80000000u | 5000, 9, 60, 4), "abcd")},
             {"name inside entries", Directory(1, Entry(0x80000000u | 44, 9, 72, 4), names + "abcd")},
             {"name length past end", Directory(1, Entry(0x80000000u | 60, 9, 60, 4), W(900) + "ab")},
             {"count past end", Directory(1000, Entry(5, 9, 60, 4), "abcd")}}) {
        std::string error;
        EXPECT_FALSE(ResourceDirectory::Parse(Span(d), &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    std::string good = Directory(1, Entry(5, 9, 60, 4), "abcd");
    EXPECT_TRUE(ResourceDirectory::Parse(Span(good)));
    EXPECT_FALSE(ResourceDirectory::Parse(Span(good.substr(0, 39))));
    // The header announces 64 bytes and 63 are there.
    EXPECT_FALSE(ResourceDirectory::Parse(Span(good.substr(0, good.size() - 1))));
}

// The compiler refuses damaged sources with the file and line, so a broken locale fails
// the build instead of shipping wrong texts.
TEST(ResourceCompiler, DamagedSourcesFailTheBuild)
{
    // words is a piece of the expected message, with file and line where a case pins them. The
    // combo item mixes U+20AC, which Windows-1252 has, with U+0101, which it lacks. Hot spot x = 2
    // fails in a picture 2 wide because its columns are 0 and 1.
    struct Case {
        const char* file;
        const char* text;
        const char* words;
    } cases[] = {
        {"strings.txt", "1 \"ok\"\n2 \"bad \\q escape\"\n", "strings.txt:2: unknown escape"},
        {"strings.txt", "1 \"a\"\n1 \"b\"\n", "defined twice"},
        {"strings.txt", "1 \"\"\n", "is empty"},
        {"strings.txt", "70000 \"a\"\n", "out of range"},
        {"menus.txt", "MENU 1\nPOPUP \"x\"\nMENUITEM 5 \"y\"\nEND\n", "lacks END"},
        {"menus.txt", "MENU 1\nPOPUP \"x\"\nEND\nEND\n", "empty pop-up"},
        {"accelerators.txt", "ACCELERATORS 1\n0x41 5 VIRTKEY CTRL\nEND\n", "unknown accelerator flag"},
        {"version.txt", "VERSIONINFO 1\nFILEVERSION 1.2.3\nEND\n", "version a.b.c.d expected"},
        {"dialogs.txt",
         "DIALOG 5\nFORM extended\nCAPTION none\nAT 0 0 SIZE 9 9\nFONT \"F\" 8\nSTYLE \"child\"\n"
         "CONTROL 1 \"edit\" \"\" AT 0 0 SIZE 5 5 \"sorted\"\nEND\n",
         "unknown note 'sorted' for 'edit'"},
        {"dialogs.txt",
         "DIALOG 5\nFORM extended\nCAPTION none\nAT 0 0 SIZE 9 9\nFONT \"F\" 8\nSTYLE \"child, floating\"\nEND\n",
         "unknown dialog style 'floating'"},
        {"dialogs.txt",
         "DIALOG 5\nFORM extended\nCAPTION none\nAT 0 0 SIZE 9 9\nFONT \"F\" 8\nSTYLE \"child\"\n"
         "CONTROL 1 \"knob\" \"\" AT 0 0 SIZE 5 5\nEND\n",
         "unknown control kind 'knob'"},
        {"dialogs.txt",
         "DIALOG 5\nFORM classic\nCAPTION none\nAT 0 0 SIZE 9 9\nFONT \"F\" 8 WEIGHT 400\nSTYLE \"child\"\nEND\n",
         "a classic template has only face and points"},
        {"dialogs.txt",
         "DIALOG 5\nFORM extended\nCAPTION none\nAT 0 0 SIZE 9 9\nFONT \"F\" 8\nSTYLE \"child\"\n"
         "CONTROL 1 \"drop-down list\" \"\" AT 0 0 SIZE 5 5\nINIT 1 0x0403 \"\u20ac\u0101\"\nEND\n",
         "combo item outside Windows-1252"},
        {"dialogs.txt",
         "DIALOG 5\nFORM extended\nCAPTION none\nAT 0 0 SIZE 9 9\nFONT \"F\" 8\nSTYLE \"child\"\n"
         "CONTROL 1 \"edit\" \"\" AT 0 0 SIZE 5 5\nLAYOUT 0 0 100 100 0 0 0 0\nEND\n",
         "more layout entries than controls"},
        {"icons.txt", "IMAGE 1 ICON SIZE 2 1 BITS 4\nPALETTE a=123456 .=none\na.\nEND\nGROUP 7 1\n",
         "icons.txt:1: colour 123456 is off the 16-colour palette"},
        {"icons.txt", "IMAGE 1 ICON SIZE 2 1 BITS 4\nPALETTE a=000000\nab\nEND\n", "'b' is not in the palette"},
        {"cursors.txt", "IMAGE 1 CURSOR SIZE 2 2 BITS 1 HOTSPOT 2 0\nPALETTE k=000000\nkk\nkk\nEND\n",
         "hot spot outside the image"},
        {"bitmaps.txt", "BITMAP 1 SIZE 2000 1 BITS 24 PNG x.png\n", "2000 out of range"},
    };
    for (const auto& c : cases) {
        TempDir dir("resource_formats_test");
        WriteFile(dir.path() / "src" / c.file, c.text);
        std::string cmd = (std::string("/usr/bin/python3 ") + VISTREL_TEST_DATA_DIR + "/../../tools/rescomp.py ") +
                          (dir.path() / "src").string() + " --bin " + (dir.path() / "out.bin").string() + " 2>" +
                          (dir.path() / "err.txt").string();
        // A missing interpreter or script would also end with a nonzero status, so the message is
        // checked as well.
        EXPECT_NE(std::system(cmd.c_str()), 0) << c.text;
        EXPECT_NE(ReadFile(dir.path() / "err.txt").find(c.words), std::string::npos)
            << ReadFile(dir.path() / "err.txt");
        // A refused source must leave no output that a later step could pick up.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.bin"));
    }
}

} // namespace
