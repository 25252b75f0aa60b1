/*
 * Tests the edit history as raw bytes, as a stream in a real case file, and as a list to which
 * saves are noted. The expected sizes and offsets follow from the archive's string form: a
 * three-byte marker, a length, then two bytes per character. A change to the stored format shows
 * up here first as a wrong byte or size.
 */
#include "document/edit_history.h"

#include <regex>

#include "document/doc_storage_test_util.h"

using namespace doc_test;

namespace {

const kEditHistory kTwo = {{kEditActionCreated, L"2026-01-02 03:04:05", L"", L"ann", L"host-1"},
                           {kEditActionSaved, L"2026-01-02T04:05:06", L"", L"bob", L"host-2"}};

TEST(EditHistory, StoredAndLoadedBackAndEmptyStreamIsEmptyList)
{
    TempDir dir("edit_history_test");
    StorageEnv env(dir);
    StoragePtr root = CreateCaseFile(dir / "case.vqs");
    std::wstring error;

    // no stream: nothing read, success
    kEditHistory list = {kTwo[0]};
    // The list already holds one entry, so an unchanged size of 1 shows that loading without a
    // stream neither clears nor adds.
    EXPECT_TRUE(EditHistoryLoad(root.get(), list, error));
    EXPECT_EQ(list.size(), 1u);

    ASSERT_TRUE(EditHistoryStore(root.get(), kTwo, error)) << error;
    const std::string bytes = ReadStream(*root, kEditHistoryStreamName);
    // Count 2, then action 1 of the first entry, both with the low byte first. The explicit length
    // 8 is needed because the literal contains zero bytes.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x02\0\0\0\x01\0\0\0", 8));
    EXPECT_EQ(bytes.substr(8, 4), "\xFF\xFE\xFF\x13");  // wide marker, 19 characters
    list.clear();
    EXPECT_TRUE(EditHistoryLoad(root.get(), list, error));
    EXPECT_EQ(list, kTwo);

    // an empty list is an empty stream, and reads back as an empty list
    ASSERT_TRUE(EditHistoryStore(root.get(), {}, error));
    EXPECT_EQ(ReadStream(*root, kEditHistoryStreamName), "");
    // Loading appends, so a list that starts full and comes back equal proves that the empty
    // stream added no entry.
    list = kTwo;
    EXPECT_TRUE(EditHistoryLoad(root.get(), list, error));
    EXPECT_EQ(list, kTwo);

    // a stream that cannot be made is a failure
    root.reset();
    // The writable root was released first. This one is opened for reading, so creating a stream
    // in it has to fail.
    StoragePtr readOnly = OpenCaseFile(dir / "case.vqs", STGM_SHARE_DENY_WRITE | STGM_READ);
    EXPECT_FALSE(EditHistoryStore(readOnly.get(), kTwo, error));
    EXPECT_EQ(error, L"Unable to create stream EditHistory in parent storage " + dir.File("case.vqs"));
}

TEST(EditHistory, DamagedStreamKeepsEntriesReadBeforeTheDamage)
{
    const std::vector<uint8_t> whole = EditHistoryWrite(kTwo);
    // Each entry of kTwo takes 76 bytes: 4 for the action, 42 for the time, 4 for the empty
    // detail, 10 and 16 for the names. With the count that makes 156. Keeping 3 bytes cuts the
    // count itself, 4 leaves a count of 2 with no entries behind it, and 156 / 2 + 10 = 88 ends 8
    // bytes into the second entry, which starts at 80.
    struct Case {
        size_t keep;       // bytes of the stream kept
        size_t entries;    // entries read
        bool ok;
    } cases[] = {{whole.size(), 2, true}, {whole.size() - 1, 1, false}, {3, 0, false}, {4, 0, false},
                 {whole.size() / 2 + 10, 1, false}};
    for (const Case& c : cases) {
        kEditHistory list;
        EXPECT_EQ(EditHistoryRead(std::span(whole.data(), c.keep), list), c.ok) << c.keep;
        EXPECT_EQ(list.size(), c.entries) << c.keep;
    }
    // a count far beyond the bytes, and a negative count
    for (uint8_t top : {0x7F, 0x80}) {
        std::vector<uint8_t> bad = whole;
        // Byte 3 is the top byte of the count. 0x7F makes it 0x7F000002, so both real entries are
        // read before the bytes run out; 0x80 makes it negative, and nothing is read.
        bad[3] = top;
        kEditHistory list;
        EXPECT_FALSE(EditHistoryRead(bad, list));
        EXPECT_EQ(list.size(), top == 0x7F ? 2u : 0u);
    }

    TempDir dir("edit_history_damage");
    StoragePtr root = CreateCaseFile(dir / "case.vqs");
    WriteStream(*root, kEditHistoryStreamName, std::string(whole.begin(), whole.end() - 1));
    kEditHistory list;
    std::wstring error;
    EXPECT_FALSE(EditHistoryLoad(root.get(), list, error));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(error, L"An error occurred reading from stream EditHistory in parent storage " + dir.File("case.vqs"));
}

TEST(EditHistory, LongTextsAndSaveNotes)
{
    // 300 characters do not fit a one-byte length, so the detail takes the longer form with 0xFF
    // and a 16-bit length.
    kEditHistory list{{kEditActionSaved, L"t", std::wstring(300, L'x'), L"", L""}};
    const std::vector<uint8_t> bytes = EditHistoryWrite(list);
    // count, action, time (6 bytes), then the detail: marker, 0xFF, 16-bit 300, 600 bytes
    const std::vector<uint8_t> head = {0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin() + 14));
    // The last 8 bytes are the two empty names, 4 bytes each, which gives 628 in all.
    EXPECT_EQ(bytes.size(), 14 + 6 + 600 + 8u);

    const std::wregex iso(LR"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)");
    const std::wregex plain(LR"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
    struct Case {
        std::vector<int32_t> before;
        std::vector<int32_t> after;
        bool lastUpdatedInPlace;
    } cases[] = {{{}, {2}, false}, {{1}, {1, 2}, false}, {{1, 2}, {1, 2}, true}, {{2, 4}, {2, 4, 2}, false}};
    for (const Case& c : cases) {
        kEditHistory h;
        // The time "old" matches neither pattern below, so a match proves that the time was really
        // set.
        for (int32_t a : c.before)
            h.push_back({a, L"old", L"", L"u0", L"c0"});
        EditHistoryNoteSave(h, L"me", L"box");
        ASSERT_EQ(h.size(), c.after.size());
        for (size_t i = 0; i < h.size(); ++i)
            EXPECT_EQ(h[i].action, c.after[i]);
        // An updated entry has the "T" form and keeps its old user; a new one has the blank form
        // and the names passed in.
        if (c.lastUpdatedInPlace) {
            EXPECT_TRUE(std::regex_match(h.back().time, iso)) << h.back().time;
            EXPECT_EQ(h.back().userName, L"u0");
        } else {
            EXPECT_TRUE(std::regex_match(h.back().time, plain)) << h.back().time;
            EXPECT_EQ(h.back().userName + h.back().computerName, L"mebox");
        }
    }
    EXPECT_FALSE(EditHistoryComputerName().empty());
}

} // namespace
