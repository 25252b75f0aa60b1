/*
 * Tests the version block reader on two kinds of input: a block generated by the resource script
 * and found through ResourceDirectory, and blocks assembled in memory by Node and Str. The
 * in-memory blocks cover loose but accepted forms, damage inside VarFileInfo, which must not cost
 * anything else, and damage elsewhere, which must make Parse fail with a reason. Damage is made by
 * stating a wrong value length to Node or by overwriting length words in a finished block.
 */
#include "platform/resources/version_block.h"

#include <gtest/gtest.h>

#include "platform/resources/resource_directory.h"
#include "platform/resources/resource_test_util.h"
#include "platform/win32/unicode.h"

using namespace restest;

namespace {

// An independent encoder of version nodes: length, value length, type, key, padding,
// value, children each on a 4-byte boundary.
std::string Pad(std::string s)
{
    // Padding goes by the size of the string itself. That matches boundaries in the whole block
    // because Node places each child at a multiple of four within its parent.
    while (s.size() % 4)
        s.push_back('\0');
    return s;
}

std::string Word(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }

// `valueLength` is passed separately from `value`, so a test can state a length that disagrees
// with the bytes. Its unit is the caller's choice: bytes for binary values, UTF-16 units for text.
std::string Node(const std::wstring& key, const std::string& value, uint16_t valueLength, uint16_t type,
                 const std::vector<std::string>& children = {})
{
    std::string body = Word(0) + Word(valueLength) + Word(type) + Unicode::ToUtf16LEBytes(key) + Word(0);
    body = Pad(body) + value;
    for (const auto& c : children)
        body = Pad(body) + c;
    // The total length is known only now, so it replaces the zero word written first. Padding
    // after the node is added by the parent and is not counted.
    body.replace(0, 2, Word(uint16_t(body.size())));
    return body;
}

std::string Str(const std::wstring& name, const std::wstring& value)
{
    // The value length counts the closing zero, so "B" has length 2.
    return Node(name, Unicode::ToUtf16LEBytes(value) + Word(0), uint16_t(value.size() + 1), 1);
}

std::optional<VersionBlock> Parse(const std::string& bytes, std::string* error = nullptr)
{
    return VersionBlock::Parse(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), error);
}

TEST(VersionBlock, GeneratedBlockWithTwoTablesKeepsTheirOrder)
{
    TempDir dir("version_block_test");
    WriteFile(dir.path() / "src" / "version.txt",
              "VERSIONINFO 1\n"
              "FILEVERSION 8.1.6.36462\nPRODUCTVERSION 8.2.7.1\n"
              "STRINGTABLE \"040904b0\"\n  \"FileVersion\" \"8.1.6.36462\"\n  \"Empty\" \"\"\nEND\n"
              "STRINGTABLE \"040704b0\"\n  \"FileVersion\" \"8.1.6.36462 de\"\nEND\n"
              "TRANSLATION 0x0409 0x04B0 0x0407 0x04B0\n"
              "END\n");
    // Runs the generator on the folder just written; `--bin` names the file that is read back
    // below. A non-zero exit status stops the test here.
    std::string cmd = (std::string("/usr/bin/python3 ") + VISTREL_TEST_DATA_DIR + "/../../tools/rescomp.py ") +
                      (dir.path() / "src").string() + " --bin " + (dir.path() / "dir.bin").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string bytes = ReadFile(dir.path() / "dir.bin");
    auto directory = ResourceDirectory::Parse(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(directory);
    auto block = directory->Find(RT_VERSION, 1);
    ASSERT_TRUE(block);
    auto v = VersionBlock::Parse(*block);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->FileVersionText(), L"8.1.6.36462");
    EXPECT_EQ(v->ProductVersion(), (std::array<uint32_t, 4>{8, 2, 7, 1}));
    ASSERT_EQ(v->tables.size(), 2u);
    EXPECT_EQ(v->tables[0].key, L"040904b0");
    EXPECT_EQ(v->tables[0].language, 0x0409);
    EXPECT_EQ(v->tables[1].key, L"040704b0");
    EXPECT_EQ(v->tables[1].language, 0x0407);
    EXPECT_EQ(v->tables[1].codePage, 0x04B0);
    // An empty string must stay in the table as an entry with an empty value, not vanish.
    EXPECT_EQ(v->tables[0].strings[1], (std::pair<std::wstring, std::wstring>{L"Empty", L""}));
    EXPECT_EQ(v->tables[1].strings[0].second, L"8.1.6.36462 de");
    // The four numbers of the TRANSLATION line make two pairs of language and code page.
    EXPECT_EQ(v->translations.size(), 2u);
}

TEST(VersionBlock, ReadsWhatTheRulesAllow)
{
    // No fixed information, keys with blanks, a lower-case StringFileInfo, a string with
    // value length 0, one whose value length is shorter than its text (the text runs to
    // its zero), and an unknown child that is passed over.
    std::string table = Node(L" 040904b0 ", "", 0, 1,
                             {Str(L" Comments ", L" kept as found "), Node(L"Empty", "", 0, 1),
                              Node(L"Short", Unicode::ToUtf16LEBytes(L"8.1.6") + Word(0), 1, 1)});
    // The value length of 0 means no fixed information, so the children start straight after the
    // padded key.
    std::string root = Node(L"VS_VERSION_INFO", "", 0, 0,
                            {Node(L"Other", "abcd", 4, 0), Node(L"stringfileinfo", "", 0, 1, {table})});
    auto v = Parse(root);
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->hasFixedInfo);
    EXPECT_EQ(v->FileVersionText(), L"");
    EXPECT_EQ(v->FileVersion(), (std::array<uint32_t, 4>{0, 0, 0, 0}));
    ASSERT_EQ(v->tables.size(), 1u);
    EXPECT_EQ(v->tables[0].key, L"040904b0");
    ASSERT_EQ(v->tables[0].strings.size(), 3u);
    EXPECT_EQ(v->tables[0].strings[0].first, L"Comments");
    EXPECT_EQ(v->tables[0].strings[0].second, L" kept as found ");
    EXPECT_EQ(v->tables[0].strings[1].second, L"");
    // The stated length is one unit, yet all five characters must come back.
    EXPECT_EQ(v->tables[0].strings[2].second, L"8.1.6");
}

// VarFileInfo is passed over for the version: whatever is wrong inside it, the fixed
// information and the string tables are read.
TEST(VersionBlock, ADamagedVarFileInfoCostsNeitherVersionNorTables)
{
    std::string fixed(52, '\0');
    // Offset 16 is dwProductVersionMS. The low word is stored first, so these bytes read as
    // 0x00080001, which is 8 and then 1.
    fixed.replace(16, 4, Word(1) + Word(8)); // product version 8.1.6.0
    fixed.replace(20, 4, Word(0) + Word(6));
    std::string pastParent = Node(L"Translation", Word(0x0409) + Word(0x04B0), 4, 0);
    // States 64 bytes more than the node has, which takes it past the end of VarFileInfo.
    pastParent.replace(0, 2, Word(uint16_t(pastParent.size() + 64)));
    const std::pair<const char*, std::string> damaged[] = {
        {"value past its node", Node(L"Translation", Word(0x0409) + Word(0x04B0), 12, 0)},
        {"child past its parent", pastParent},
        {"child shorter than its header", Word(2) + Word(0)},
    };
    for (const auto& [name, inner] : damaged) {
        // VarFileInfo comes after StringFileInfo, so its damage is met once the tables are already
        // read; they must still be returned.
        std::string root = Node(L"VS_VERSION_INFO", fixed, 52, 0,
                                {Node(L"StringFileInfo", "", 0, 1, {Node(L"040904b0", "", 0, 1, {Str(L"A", L"B")})}),
                                 Node(L"VarFileInfo", "", 0, 1, {inner})});
        auto v = Parse(root);
        ASSERT_TRUE(v) << name;
        EXPECT_TRUE(v->hasFixedInfo) << name;
        EXPECT_EQ(v->ProductVersion(), (std::array<uint32_t, 4>{8, 1, 6, 0})) << name;
        ASSERT_EQ(v->tables.size(), 1u) << name;
        EXPECT_EQ(v->FindString(L"A"), L"B") << name;
    }
}

TEST(VersionBlock, MalformedBlocksFailCleanly)
{
    std::string good = Node(L"VS_VERSION_INFO", std::string(52, '\0'), 52, 0,
                            {Node(L"StringFileInfo", "", 0, 1, {Node(L"040904b0", "", 0, 1, {Str(L"A", L"B")})})});
    // The unchanged block has to parse, so that each failure below comes from its one alteration.
    ASSERT_TRUE(Parse(good));

    std::string longer = good;
    longer.replace(0, 2, Word(uint16_t(good.size() + 8))); // root runs past the block
    std::string shortChild = good;
    // Offset of StringFileInfo: 6 header bytes, 30 for the key and 2 for its zero make 38, padded
    // to 40; the 52 bytes of fixed information bring it to 92.
    size_t child = Pad(Word(0) + Word(52) + Word(0) + Unicode::ToUtf16LEBytes(L"VS_VERSION_INFO") + Word(0)).size() + 52;
    shortChild.replace(child, 2, Word(2)); // child shorter than its own header
    std::string pastParent = good;
    // The length fits the whole block but not what remains of it after the child's start at 92.
    pastParent.replace(child, 2, Word(uint16_t(good.size()))); // child runs past the root
    std::string bigValue = good;
    bigValue.replace(2, 2, Word(0xFFF0)); // fixed part larger than the block

    // Five bytes is one less than a node header. The cut block loses its last six bytes while its
    // root still states the full length.
    for (const auto& [name, bytes] : std::vector<std::pair<const char*, std::string>>{
             {"empty", ""}, {"five bytes", good.substr(0, 5)}, {"cut", good.substr(0, good.size() - 6)},
             {"root too long", longer}, {"child too short", shortChild}, {"child past parent", pastParent},
             {"value past block", bigValue}}) {
        std::string error;
        EXPECT_FALSE(Parse(bytes, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

} // namespace
