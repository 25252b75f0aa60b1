/*
 * Runs the command-line text helpers over tables of inputs and compares the results with exact
 * expected texts. Splitting and joining are checked as inverses of each other, then the scheme
 * search, the cleansing of what follows a scheme and the masking of password values. The tables
 * are local to their tests, so the tests need no particular order.
 */
#include "shell/cmd_line_util.h"

#include "platform/win32/unicode.h"

#include <gtest/gtest.h>

using namespace CmdLineUtil;

TEST(WinCmdLineSplit, BackslashAndQuoteRules)
{
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    // The raw literals show the line as typed, while the expected words use ordinary escapes. In
    // "C:\dir\\" x the two backslashes before the quote give one and the quote closes, so x
    // becomes a word of its own.
    const Case cases[] = {
        {R"(a b  c)", {"a", "b", "c"}},
        {"  \ta\t", {"a"}},
        {"", {}},
        {R"("a b" c)", {"a b", "c"}},
        {R"(a"b c"d)", {"ab cd"}},
        {R"("")", {""}},
        {R"(a "" b)", {"a", "", "b"}},
        {R"(\"a)", {"\"a"}},          // 1 backslash: literal quote
        {R"(\\"a b")", {"\\a b"}},    // 2 backslashes: one, quote opens
        {R"(\\\"a)", {"\\\"a"}},      // 3 backslashes: one and a literal quote
        {R"(\\\\"a b")", {"\\\\a b"}}, // 4: two, quote opens
        {R"(C:\dir\file.vqs)", {"C:\\dir\\file.vqs"}}, // backslashes without quote stay
        {R"("C:\dir\\" x)", {"C:\\dir\\", "x"}},
        {R"(trail\\)", {"trail\\\\"}},
        {R"(--operation View")", {"--operation", "View"}}, // unclosed quote at the end
        {R"("open quote)", {"open quote"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitWinCmdLine(c.line), c.words) << c.line;
}

TEST(WinCmdLineSplit, JoinSplitsBackToTheSameWords)
{
    const std::vector<std::vector<std::wstring>> lists = {
        {L"/usr/bin/Vistrel", L"--action", L"createpdf"},
        {L"a b", L"", L"c\"d", L"e\\", L"f\\\"g", L"tail\\\\"},
        {L"ünïcødé path/x.vqs"},
    };
    // Joining takes wide words and splitting takes bytes, so both sides are compared as UTF-8.
    for (const auto& words : lists) {
        std::vector<std::string> expected;
        for (const auto& w : words)
            expected.push_back(Unicode::ToUtf8(w));
        EXPECT_EQ(SplitWinCmdLine(Unicode::ToUtf8(JoinWinCmdLine(words))), expected);
    }
}

TEST(UrlScheme, EarlierSchemeInTableWins)
{
    EXPECT_EQ(FindUrlScheme(L"x vistrel://--a dossekdesktop://--b"), L"dossekdesktop://");
    EXPECT_EQ(FindUrlScheme(L"x zwp://a tesly://b"), L"zwp://");
    EXPECT_EQ(FindUrlScheme(L"x VISTREL://a"), L""); // case-sensitive
}

TEST(UrlScheme, Cleansing)
{
    struct Case {
        const wchar_t* after;
        const wchar_t* firstWord;
        const wchar_t* text;
    };
    // The second row has no real blank, only "%20", so its first word is empty; "junk" before the
    // options is dropped. A text that already ends in a quote gets no second one, and blanks alone
    // give an empty text without a closing quote.
    const Case cases[] = {
        {L"--action ae2brisko --operation View/", L"--action ", L"--action ae2brisko --operation View/\""},
        {L"junk--action%20ae2brisko%20--userId%20%22bob%22", L"", L"--action ae2brisko --userId \"bob\""},
        {L"\"--action x\"", L"--action ", L"--action x\""},
        {L"  ", L" ", L""},
        {L"--a%22%22b", L"", L"--ab\""},
    };
    for (const auto& c : cases) {
        CleansedUrl r = CleanseUrlText(c.after);
        EXPECT_EQ(r.firstWord, c.firstWord) << c.after;
        EXPECT_EQ(r.text, c.text) << c.after;
    }
}

TEST(PasswordMask, EveryFormOfTheValueIsHidden)
{
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    };
    // Only the value changes; its quotes and the encoded blanks around it stay. In "a\" --b" the
    // escaped quote does not end the value, so --b is hidden with it. The last three rows stay
    // unchanged: a slash or another letter follows the word, or the option is not a prefix of
    // --password.
    const Case cases[] = {
        {L"V --password secret --userId bob", L"V --password ******** --userId bob"},
        {L"V --password=secret", L"V --password=********"},
        {L"vistrel://--action%20ae2brisko%20--password%20secret%20--userId%20bob",
         L"vistrel://--action%20ae2brisko%20--password%20********%20--userId%20bob"},
        {L"x --PASSWORD%3Dsecret", L"x --PASSWORD%3D********"},
        {L"x --password%3dsecret%20--caseGuid%20g", L"x --password%3d********%20--caseGuid%20g"},
        {L"x --pass secret", L"x --pass ********"},          // accepted prefix of the option
        {L"x --password \"two words\" --userId b", L"x --password \"********\" --userId b"},
        {L"x \"--password\" \"s\"", L"x \"--password\" \"********\""},
        // The word after the option is its value whatever it looks like (the parser takes it so).
        {L"x --password --S3cret", L"x --password ********"},
        {L"x --password \"ab --S3cret\" --userId b", L"x --password \"********\" --userId b"},
        {L"x --password=\"a\\\" --b\" --userId b", L"x --password=\"********\" --userId b"},
        {L"vistrel://--action ae2brisko --password%3DS3cret\"", L"vistrel://--action ae2brisko --password%3D********\""},
        {L"x --password%22ab%20--S3cret%22%20--userId%20b", L"x --password%22********%22%20--userId%20b"},
        // A keyword inside another value still hides its own value.
        {L"x --password=\"a b--password%22S3cret%22\" --c g", L"x --password=\"********%22********%22\" --c g"},
        {L"x password secret", L"x password ********"},
        {L"x /home/password/c.vqs", L"x /home/password/c.vqs"},
        {L"x --passwords", L"x --passwords"},
        {L"x --pdfFilepath a.pdf", L"x --pdfFilepath a.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskPassword(c.in), c.out) << c.in;
    // A message that echoes the value without the option name.
    EXPECT_EQ(MaskSecrets(L"unrecognised option '--S3cret'", PasswordValues(L"V --password --S3cret")),
              L"unrecognised option '********'");
}
