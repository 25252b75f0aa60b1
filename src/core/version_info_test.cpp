/*
 * Checks versions read from text, built blocks read back, cut-off blocks and recovery from failed
 * allocations. The blocks come from VersionBlockWriter::Build, so writer and reader are tested
 * against each other. For the allocation test the global operator new is replaced throughout the
 * program, and the shared countdown g_failLargeAt picks the large request that throws.
 */
#include "core/version_info.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/log.h"
#include "platform/win32/unicode.h"

namespace {
// Fails the n-th allocation of at least kLargeAllocation bytes once armed (-1: off).
constexpr size_t kLargeAllocation = 4000;
// Atomic because allocations can come from other threads. A value of n lets n large requests
// through and fails the next one.
std::atomic<int> g_failLargeAt{-1};
} // namespace

// The size test comes first so that small requests leave the countdown alone. fetch_sub returns
// the old value: from 2 the counter goes to 1, 0 and then -1, throwing on the third request and
// disarming itself.
void* operator new(size_t n)
{
    if (n >= kLargeAllocation && g_failLargeAt.load(std::memory_order_relaxed) >= 0 &&
        g_failLargeAt.fetch_sub(1, std::memory_order_relaxed) == 0)
        throw std::bad_alloc();
    // malloc(0) may return null, which operator new must not, so at least one byte is requested.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// Both delete forms have to match the malloc above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

TEST(VersionInfo, FromText)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* version;
    };
    const Case cases[] = {
        {L"8.1.6.36462", L"8.1.6.36462"},
        {L"8.1.6.36462 beta", L"8.1.6.36462"},
        {L"8.1.6", L"0.0.0.0"},
        {L"8,1,6,0", L"0.0.0.0"},
        {L"", L"0.0.0.0"},
    };
    const std::string invalid = "Invalid format: Expected four integers separated by periods but found: ";
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        Log::GetLogger().SetLineObserver([&](std::string_view l) { lines.emplace_back(l); });
        const std::wstring version = CVersionInfo(c.text).GetVersionText();
        // Removed before the captured vector goes out of scope at the end of the iteration.
        Log::GetLogger().SetLineObserver({});
        EXPECT_EQ(version, c.version) << c.text;
        // One line: the converted version, or the refusal ending with the text as given.
        const std::string expected = version == L"0.0.0.0" ? invalid + Unicode::ToUtf8(c.text)
                                                           : "Converted version: " + Unicode::ToUtf8(version);
        ASSERT_EQ(lines.size(), 1u);
        // Only the end is compared, so the logger may put its own prefix before the message.
        EXPECT_TRUE(lines[0].ends_with(expected)) << lines[0];
    }
    EXPECT_EQ(CVersionInfo(L"8.1.6.36462").GetVersionText3(), L"8.1.6");
}

TEST(VersionInfo, ReadsBuiltBlockWithTwoTables)
{
    // File and product versions differ so that mixing them up would show; 36462 also exceeds the
    // signed 16-bit range.
    const DWORD file[4] = {8, 1, 6, 36462};
    const DWORD product[4] = {8, 1, 7, 1};
    std::string block = VersionBlockWriter::Build(
        file, product,
        {{L"040904b0", {{L"ProductName", L"Vistrel"}, {L"FileVersion", L"8.1.6.36462"}, {L"Empty", L""}}},
         {L"040704b0", {{L"ProductName", L"Vistrel DE"}}}});
    CVersionInfo v;
    v.ReadVersionBlock(block.data(), block.size());
    EXPECT_EQ(v.read, 1);
    EXPECT_EQ(v.fileVersionText, L"8.1.6.36462");
    EXPECT_EQ(v.GetVersionText(), L"8.1.7.1");
    EXPECT_EQ(v.fileRevision, 36462u);
    ASSERT_EQ(v.stringTables.size(), 2u);
    EXPECT_EQ(v.stringTables[0].first, L"040904b0");
    // The first four hexadecimal digits of the key are the language, the last four the code page.
    EXPECT_EQ(v.stringTables[0].second.language, 0x0409);
    EXPECT_EQ(v.stringTables[0].second.codePage, 0x04B0);
    EXPECT_EQ(v.stringTables[1].second.language, 0x0407);
    // A missing entry would give the same result; the "Empty = " line below is what proves it was
    // kept.
    EXPECT_EQ(v.GetString(L"Empty"), L"");
    EXPECT_EQ(v.GetStringTablesText(),
              L"Map: 040904b0\nProductName = Vistrel\nFileVersion = 8.1.6.36462\nEmpty = \n"
              L"Map: 040704b0\nProductName = Vistrel DE\n");

    CVersionInfo copy;
    copy = v;
    EXPECT_EQ(copy.GetVersionText(), v.GetVersionText());
    EXPECT_EQ(copy.GetStringTablesText(), v.GetStringTablesText());
}

TEST(VersionInfo, TruncatedBlockNeverReadsPastItsEnd)
{
    const DWORD ver[4] = {1, 2, 3, 4};
    std::string block = VersionBlockWriter::Build(ver, ver, {{L"040904b0", {{L"A", L"B"}}}});
    // Tries every proper prefix, including the empty one.
    for (size_t n = 0; n < block.size(); ++n) {
        std::string cut = block.substr(0, n); // exact-size copy so ASan sees overruns
        CVersionInfo v;
        v.ReadVersionBlock(cut.data(), cut.size());
        EXPECT_EQ(v.read, 1);
    }
}

TEST(VersionInfo, StringsThatCannotBeStoredAreDropped)
{
    const DWORD ver[4] = {1, 2, 3, 4};
    // With a four-byte wchar_t each value takes about 6000 bytes, well above kLargeAllocation, so
    // the countdown hits the values and not the short names.
    const std::wstring a(1500, L'a'), b(1500, L'b'), c(1500, L'c');
    std::string block = VersionBlockWriter::Build(
        ver, ver, {{L"040904b0", {{L"A", a}, {L"B", b}}}, {L"040704b0", {{L"C", c}}}});
    CVersionInfo full;
    full.ReadVersionBlock(block.data(), block.size());
    ASSERT_EQ(full.stringTables.size(), 2u);
    const std::wstring all = full.GetStringTablesText();

    bool dropped = false, finished = false;
    // Each pass moves the failure one large allocation further, until a pass completes without
    // one; 64 only bounds the loop.
    for (int n = 0; n < 64 && !finished; ++n) {
        CVersionInfo v;
        g_failLargeAt = n;
        EXPECT_NO_THROW(v.ReadVersionBlock(block.data(), block.size())) << n;
        // Disarms before the checks below allocate anything themselves. A negative old value means
        // the failure was triggered.
        const bool fired = g_failLargeAt.exchange(-1) < 0;
        EXPECT_EQ(v.read, 1) << n;
        EXPECT_EQ(v.GetVersionText(), L"1.2.3.4") << n;
        // What is kept is the full result less the dropped entries, in block order.
        size_t at = 0;
        for (const auto& [key, table] : v.stringTables)
            for (const auto& [name, value] : table.strings) {
                const std::wstring line = name + L" = " + value + L"\n";
                // Searching on from the previous match makes a reordered entry fail.
                at = all.find(line, at);
                ASSERT_NE(at, std::wstring::npos) << n << " " << name;
            }
        if (!fired) {
            EXPECT_EQ(v.GetStringTablesText(), all);
            finished = true;
        }
        dropped = dropped || v.GetStringTablesText() != all;
    }
    // Guards against a hollow pass: some run must have lost an entry, and some run must have got
    // through whole.
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(finished);
}
