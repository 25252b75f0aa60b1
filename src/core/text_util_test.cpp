/*
 * Pins down the GlobalUtil text helpers by example: printf-style and numbered formatting, case
 * folding and searching, trimming and splitting, word matching, GUID and UTF-8 checks, locale and
 * time text. The tests are independent, and nearly all compare a returned value with a literal.
 * The locale test also changes the process environment and has to put LC_ALL back before it ends.
 */
#include "core/text_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

using namespace GlobalUtil;

TEST(FormatText, WindowsConversions)
{
    const std::wstring name = L"Ünïcode";
    struct Case {
        std::wstring got;
        std::wstring want;
    };
    // The argument's real type counts for more than the conversion letter, so wide and narrow
    // strings mix freely and a mismatch still prints. 3000000000u lies above the signed 32-bit
    // range and 1 << 40 needs 64 bits, so both would show a narrowed argument. 2.25 is exact in
    // binary, which makes one decimal a tie; the expected 2.2 is the round-to-even result.
    const Case cases[] = {
        {FormatText(L"%s", name), L"Ünïcode"},
        {FormatText(L"%s|%S|%ls|%hs", L"a", L"b", std::wstring(L"c"), std::string("d")), L"a|b|c|d"},
        {FormatText(L"[%5s][%-5s][%.2s]", L"ab", L"ab", L"abcdef"), L"[   ab][ab   ][ab]"},
        {FormatText(L"%d %i %u", -7, 42, 3000000000u), L"-7 42 3000000000"},
        {FormatText(L"%05d|%-4d|%+d|% d", 42, 7, 5, 5), L"00042|7   |+5| 5"},
        {FormatText(L"%x %X %08X %#x", 255, 255, 0xBEEF, 16), L"ff FF 0000BEEF 0x10"},
        {FormatText(L"%x", -1), L"ffffffff"},
        {FormatText(L"%I64d %lld %ld", int64_t(1) << 40, -5LL, 9L), L"1099511627776 -5 9"},
        {FormatText(L"%.2f %.4f %f", 3.14159, 0.5, 1.0), L"3.14 0.5000 1.000000"},
        {FormatText(L"%g %e", 0.0001, 12345.0), L"0.0001 1.234500e+04"},
        {FormatText(L"%c%c", L'Z', 'a'), L"Za"},
        {FormatText(L"100%% done"), L"100% done"},
        {FormatText(L"%*d|%.*f", 4, 7, 1, 2.25), L"   7|2.2"},
        {FormatText(L"%02d%02d%02d", 1, 2, 3), L"010203"},
        {FormatText(L"%s and %s", L"one"), L"one and "},        // missing argument prints nothing
        {FormatText(L"%s", static_cast<const wchar_t*>(nullptr)), L"(null)"},
        {FormatText(L"%d items", L"text"), L"text items"},       // string under %d prints as text
        {FormatText(L"%s", 12), L"12"},                          // number under %s
        {FormatText(L"50%! off %"), L"50%! off %"},              // no conversion: kept
        {FormatText(L"[%s : %s : %d]", std::string("file"), std::string("A::B"), 12), L"[file : A::B : 12]"},
    };
    // All results are computed while the table is built; EXPECT lets the loop report every failing
    // row instead of stopping at the first.
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(FormatText, Placeholders)
{
    EXPECT_EQ(FormatPlaceholders(L"Activity (%1) failed in storage object: %2", {L"Open", L"Contents"}),
              L"Activity (Open) failed in storage object: Contents");
    // One pass: inserted text is not scanned again; %10 is not %1.
    EXPECT_EQ(FormatPlaceholders(L"%1-%2-%10", {L"%2", L"x"}), L"%2-x-%10");
    // An index beyond the supplied list leaves its placeholder in the text.
    EXPECT_EQ(FormatPlaceholders(L"%3 stays", {L"a"}), L"%3 stays");
    std::wstring t = L"File %1 and %1";
    // Works in place on every occurrence and returns whether anything was replaced.
    EXPECT_TRUE(ReplacePlaceholder(t, 1, L"x.vqs"));
    EXPECT_EQ(t, L"File x.vqs and x.vqs");
    EXPECT_FALSE(ReplacePlaceholder(t, 2, L"y"));
}

TEST(TextUtil, Helpers)
{
    // The last argument turns case sensitivity on.
    EXPECT_TRUE(ContainsText(L"Hello World", L"world", false));
    EXPECT_FALSE(ContainsText(L"Hello World", L"world", true));
    EXPECT_FALSE(ContainsText(L"", L"a", false));
    // An empty search text counts as not found, unlike std::wstring::find, which would report
    // position 0.
    EXPECT_FALSE(ContainsText(L"abc", L"", false));
    EXPECT_EQ(RemoveChar(L"a,b,,c", L','), L"abc");
    EXPECT_EQ(KeepChars(L"a1b2c3", L"123"), L"123");
    EXPECT_EQ(Trim(L"  x y \t\r\n"), L"x y");
    EXPECT_EQ(TrimRight(L"x  "), L"x");
    EXPECT_EQ(TrimLeft(L"  x "), L"x ");
    EXPECT_TRUE(EqualsNoCase(L"SysFldr", L"SYSFLDR"));
    // By plain character codes 'a' (97) sorts after 'A' (65); the negative result shows that case
    // is folded before ordering.
    EXPECT_LT(CompareNoCase(L"abc", L"ABD"), 0);
    // Accented and non-Latin letters fold as well, in the process's C locale too.
    EXPECT_TRUE(EqualsNoCase(L"\u00C9COLE", L"\u00E9cole"));
    EXPECT_TRUE(EqualsNoCase(L"\u0424\u041E\u0420\u041C\u0410", L"\u0444\u043E\u0440\u043C\u0430"));
    EXPECT_EQ(ToLower(L"F\u00C4LLE"), L"f\u00E4lle");
    EXPECT_EQ(ToUpper(L"f\u00E4lle"), L"F\u00C4LLE");
    // The index counts wide characters: six letters and a space precede the match, so 7.
    EXPECT_EQ(FindNoCase(L"Stra\u00DFe \u00D6STLICH", L"\u00F6st"), 7u);
    EXPECT_EQ(FindNoCase(L"a&SysFldr", L"&sysfldr"), 1u);
    EXPECT_EQ(ReplaceAll(L"a.zkvt.zkvt", L".zkvt", L""), L"a");
    // Empty tokens between, before and after separators are dropped.
    EXPECT_EQ(TokenizeToVector(L",a,,b;c,", L",;"), (std::vector<std::wstring>{L"a", L"b", L"c"}));
    EXPECT_EQ(MakeXmlElementName(L"Item[3] Name"), L"ItemName");
    // A leading digit gets an underscore in front; the bracketed part, blanks and '!' go, while
    // '-' and '_' stay.
    EXPECT_EQ(MakeXmlElementName(L"1st [x] value-a_b!"), L"_1stvalue-a_b");
    EXPECT_TRUE(RemoveDotAndDash(L"12.5-3"));
    EXPECT_TRUE(RemoveDotAndDash(L",123,"));
    EXPECT_FALSE(RemoveDotAndDash(L"1.2.3"));
    // The third argument is the fallback returned when the key is absent.
    EXPECT_EQ(GetDelimitedValue(L"a=1;key=val;b=2", L"key", L"d"), L"val");
    EXPECT_EQ(GetDelimitedValue(L"a=1", L"key", L"d"), L"d");
}

TEST(TextUtil, CompareWords)
{
    EXPECT_EQ(CompareWords(L"Stop Sign", L"Stop Sign"), 0);
    EXPECT_EQ(CompareWords(L"Stop Sign", L"stop"), kNoMatch);  // case counts
    // Lower results are closer matches. A whole word inside a longer text gives 1, the start of a
    // later word 5 and its end 8.
    EXPECT_EQ(CompareWords(L"Stop Sign", L"Stop"), 1);
    EXPECT_EQ(CompareWords(L"Stop Sign", L"Sig"), 5);
    EXPECT_EQ(CompareWords(L"Stop Sign", L"ign"), 8);
    // With a single-word text, a match at the start gives 3 and one at the end 6.
    EXPECT_EQ(CompareWords(L"Tree", L"Tr"), 3);
    EXPECT_EQ(CompareWords(L"Tree", L"ee"), 6);
    EXPECT_EQ(CompareWords(L"Tree", L"ee Tree"), 0);           // one word: lowest level
}

TEST(TextUtil, GuidAndUtf8)
{
    std::set<std::wstring> seen;
    for (int i = 0; i < 50; ++i) {
        const std::wstring g = NewGuidString();
        // 32 hexadecimal digits and 4 hyphens, without braces.
        ASSERT_EQ(g.size(), 36u);
        EXPECT_TRUE(IsGuidString(g));
        EXPECT_EQ(g, ToUpper(g));
        seen.insert(g);
    }
    // A repeated GUID would collapse in the set and lower the count.
    EXPECT_EQ(seen.size(), 50u);
    EXPECT_FALSE(IsGuidString(L"{12345678-1234-1234-1234-123456789012}"));
    EXPECT_FALSE(IsGuidString(L""));
    EXPECT_TRUE(IsValidUtf8("plain \xC3\xA9"));
    EXPECT_FALSE(IsValidUtf8("caf\xE9"));        // Windows-1252 e acute
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));       // overlong
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));   // surrogate
    EXPECT_FALSE(IsValidUtf8("\xE2\x82"));       // truncated
}

TEST(TextUtil, LocaleAndTime)
{
    const char* oldAll = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the pointer from getenv; afterwards oldAll serves only
    // as a was-it-set flag.
    const std::string saved = oldAll ? oldAll : "";
    // LC_ALL overrides LANG and the other LC_ variables, so the result does not depend on the
    // machine's settings.
    setenv("LC_ALL", "de_AT.UTF-8", 1);
    EXPECT_EQ(GetUserLocaleName(), L"de-AT");
    EXPECT_EQ(GetUserLanguageCode(), L"de");
    EXPECT_EQ(GetUserCountryCode(), L"AT");
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(GetUserLocaleName(), L"");
    // Unset and empty are different states, so a variable that was absent is removed again.
    if (oldAll)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
    EXPECT_EQ(GetLocaleRegionPart(L"en-US"), L"US");

    const std::wstring t = GetUtcTimeText();
    // A ten-character date, a space and an eight-character time make 19; ASSERT stops the test
    // before the indexing below could run past a shorter text.
    ASSERT_EQ(t.size(), 19u);
    EXPECT_EQ(t[4], L'-');
    EXPECT_EQ(t[10], L' ');
    EXPECT_EQ(t[13], L':');
    EXPECT_FALSE(GetUserNameEx().empty());
}
