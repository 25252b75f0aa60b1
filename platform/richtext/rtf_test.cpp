/*
 * Tests reading, writing and editing of rich text. The short tests feed literal RTF to the reader
 * and compare plain text, runs and formats, while the round trips write a Document, read it back
 * and expect an equal one. The fixture test also compares with unrtf where that is installed, and
 * only by ASCII words, because the two readers show other characters differently.
 */
#include "platform/richtext/rtf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/win32/unicode.h"
#include "tests/support/temp_dir.h"

using namespace richtext;

namespace {

std::string ReadFile(const std::filesystem::path& p)
{
    // A file that cannot be opened gives an empty string, which the caller has to check for.
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::filesystem::path Fixture(const char* name)
{
    return std::filesystem::path(VISTREL_TEST_DATA_DIR) / "richtext" / name;
}

// Puts "?" for a character beyond ASCII. Output of WriteRtf has none, so for that the conversion
// loses nothing.
std::string Narrow(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w)
        s.push_back(uint32_t(c) < 0x80 ? char(c) : '?');
    return s;
}

// Whitespace-separated words that are plain ASCII, for comparing with another reader
// that writes other characters in its own way.
std::vector<std::string> AsciiWords(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string w;
    while (in >> w) {
        bool ascii = true;
        // "?" is left out because Narrow puts it for other characters; a word with a real question
        // mark is dropped as well, on both sides of the comparison.
        for (char c : w)
            ascii = ascii && uint8_t(c) < 0x7F && uint8_t(c) > 0x20 && c != '?';
        if (ascii)
            words.push_back(w);
    }
    return words;
}

// Plain text of an RTF file by unrtf; empty when unrtf is not installed.
std::string Unrtf(const std::filesystem::path& file)
{
    if (!std::filesystem::exists("/usr/bin/unrtf"))
        return {};
    std::string cmd = "/usr/bin/unrtf --text '" + file.string() + "' 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    // unrtf prints a header that ends in a dashed line. The 18 steps over that line with its
    // newline, so marker and number have to change together. Without the marker the whole output
    // counts as body.
    size_t body = out.find("-----------------\n");
    return body == std::string::npos ? out : out.substr(body + 18);
}

}  // namespace

TEST(Rtf, PlainTextOfControlWordsAndSymbols)
{
    // The rows cover one reading rule or a few each. In \'cf\'f0 the bytes 0xCF and 0xF0 go
    // through code page 1251 and give two Cyrillic letters; \bin3 jumps over three closing braces
    // that would otherwise end the text.
    struct Case {
        const char* rtf;
        const wchar_t* plain;
    } cases[] = {
        {R"({\rtf1\ansi Hello\par World})", L"Hello\nWorld"},
        {R"({\rtf1 a\par})", L"a"},
        {R"({\rtf1 a\par\par})", L"a\n"},
        {R"({\rtf1 a\tab b\line c})", L"a\tb\nc"},
        {R"({\rtf1 \\ \{ \} x\~y\-z\_w})", L"\\ { } x\u00A0y\u00ADz\u2011w"},
        {R"({\rtf1\ansi\ansicpg1252 \'93q\'94 \'80})", L"\u201Cq\u201D \u20AC"},
        {R"({\rtf1\ansi\ansicpg1251 \'cf\'f0})", L"\u041F\u0440"},
        {R"({\rtf1 \u8364?\uc2\u937 ab.\uc0\u945 x})", L"\u20AC\u03A9.\u03B1x"},
        {R"({\rtf1 \u-10179?\u-8694?})", L"\U0001F60A"},
        {R"({\rtf1 {\*\unknowndest hidden}{\info{\title T}}shown\unknownword7 !})", L"shown!"},
        {R"({\rtf1 {\stylesheet{\s0 Normal;}}{\fonttbl{\f0 Arial;}}{\colortbl;\red1\green2\blue3;}t})", L"t"},
        {R"({\rtf1 a\bin3 }}}b})", L"ab"},
        {R"({\rtf1 a\bin999999 xyz)", L"a"},
        {R"({\rtf1 unclosed {\b group)", L"unclosed group"},
        {R"({\rtf1 a}trailing)", L"a"},
        {"{\\rtf1 line\r\nfeeds\\\r\nbreak}", L"linefeeds\nbreak"},
        {R"({\RTF1 upper})", L"upper"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadRtf(std::string_view(c.rtf)).PlainText(), c.plain) << c.rtf;
}

TEST(Rtf, CharacterAndParagraphFormats)
{
    Document d = ReadRtf(std::string_view(
        R"({\rtf1\ansi\deff1{\fonttbl{\f0\froman Times;}{\f1\fswiss\fcharset0 Arial{\*\falt Helv};}})"
        R"({\colortbl;\red255\green0\blue0;\red0\green0\blue255;})"
        R"(\pard\qc\li720\ri360\fi-180\sb120\sa240\sl-300\slmult0 d{\b b\b0 n}{\i i}{\ul u\ulnone n}{\strike s})"
        R"(\f0\fs36\cf1\highlight2 big\par\pard\qj\sl360\slmult1 next\par})"));
    // The alternative name in {\*\falt Helv} is skipped, so it neither adds a font nor becomes
    // part of "Arial".
    ASSERT_EQ(d.fonts.size(), 2u);
    EXPECT_EQ(d.fonts[1].name, L"Arial");
    // The ";" right after \colortbl makes entry 0, the automatic colour, so \cf1 is red and \cf2
    // blue.
    ASSERT_EQ(d.colors.size(), 3u);
    EXPECT_TRUE(d.colors[0].automatic);
    EXPECT_EQ(d.colors[1], (Color{255, 0, 0, false}));
    // The last \par opens no third paragraph.
    ASSERT_EQ(d.paragraphs.size(), 2u);
    const Paragraph& p = d.paragraphs[0];
    EXPECT_EQ(p.format, (ParaFormat{Align::Center, 720, 360, -180, 120, 240, -300, false}));
    // \pard cleared the indents and spacing of the first paragraph, so only \qj, \sl360 and
    // \slmult1 remain.
    EXPECT_EQ(d.paragraphs[1].format, (ParaFormat{Align::Justify, 0, 0, 0, 0, 0, 360, true}));
    // Finds a run by its whole text, so it also proves that the runs split where the formats
    // change. ADD_FAILURE does not leave the lambda, hence the return of some valid run after it.
    auto runOf = [&](const wchar_t* text) -> const richtext::Run& {
        for (const richtext::Run& r : p.runs)
            if (r.text == text)
                return r;
        ADD_FAILURE() << "no run";
        return p.runs.front();
    };
    EXPECT_EQ(runOf(L"d").format.font, 1);  // \deff1
    EXPECT_TRUE(runOf(L"b").format.bold);
    EXPECT_TRUE(runOf(L"i").format.italic);
    EXPECT_TRUE(runOf(L"u").format.underline);
    EXPECT_TRUE(runOf(L"s").format.strike);
    const CharFormat& big = runOf(L"big").format;
    EXPECT_EQ(big.font, 0);
    EXPECT_EQ(big.halfPoints, 36);
    EXPECT_EQ(big.color, 1);
    EXPECT_EQ(big.highlight, 2);
    EXPECT_EQ(d.PlainText(), L"dbniunsbig\nnext");
}

TEST(Rtf, HostileInputIsBounded)
{
    // Nesting far beyond the limit, absurd sizes and indexes, \uc and \bin skips.
    std::string deep = "{\\rtf1 a" + std::string(100000, '{') + "x" + std::string(100000, '}') + "b}";
    // The reader holds 200 open groups and counts the rest, so x is dropped, the closing braces
    // still balance and b lands in the document group again.
    EXPECT_EQ(ReadRtf(std::string_view(deep)).PlainText(), L"ab");
    Document d = ReadRtf(std::string_view(
        R"({\rtf1{\colortbl;\red300\green-5\blue2;}\fs99999999999\cf77\highlight-3\li-99999999\sb99999\sl-99999\uc99 x})"));
    ASSERT_EQ(d.paragraphs.size(), 1u);
    ASSERT_EQ(d.paragraphs[0].runs.size(), 1u);
    const CharFormat& f = d.paragraphs[0].runs[0].format;
    // The eleven digits of \fs are cut to ten, clamped to INT32_MAX and then to 3276.
    EXPECT_EQ(f.halfPoints, kMaxHalfPoints);
    // The table has two entries, so index 77 falls back to 0; the negative highlight is raised to
    // 0.
    EXPECT_EQ(f.color, 0);
    EXPECT_EQ(f.highlight, 0);
    // 300 is cut to 255 and -5 is raised to 0.
    EXPECT_EQ(d.colors[1], (Color{255, 0, 2, false}));
    EXPECT_EQ(d.paragraphs[0].format.leftIndent, -kMaxTwips);
    EXPECT_EQ(d.paragraphs[0].format.spaceBefore, kMaxTwips);
    EXPECT_EQ(d.paragraphs[0].format.lineSpacing, -kMaxTwips);
}

TEST(Rtf, WriterEmitsOnlyAsciiAndRoundTrips)
{
    // The ";" in the font name has to be escaped by the writer, or the reader would end the font
    // entry there.
    Document d = Document::FromPlainText(L"Caf\u00E9 {x} \\ \u20AC\tTab\nSecond \U0001F60A \u00A0\u00AD\u2011", L"Ca;lib\u00F6ri");
    d.FormatRange(0, 4, [](CharFormat& f) { f.bold = true; f.color = 0; });
    int red = d.ColorIndex(255, 0, 0);
    // Positions 5 to 8 cover "{x}", so the escaped braces carry a format of their own.
    d.FormatRange(5, 8, [&](CharFormat& f) { f.color = red; f.underline = true; });
    d.paragraphs[1].format.align = Align::Right;
    // The reader drops an empty paragraph after a final \par, so this one survives only if the
    // writer accounts for it.
    d.paragraphs.push_back({});
    std::wstring rtf = WriteRtf(d);
    for (wchar_t c : rtf)
        ASSERT_LT(uint32_t(c), 0x80u) << Narrow(rtf);
    EXPECT_NE(rtf.find(L"\\u8364?"), std::wstring::npos);
    EXPECT_TRUE(IsRtf(rtf));
    Document back = ReadRtf(rtf);
    // The reader takes the mark of an empty last paragraph from the character format in force at
    // the end of the text, so the mark is left out of the comparison.
    d.paragraphs.back().mark = back.paragraphs.back().mark;
    EXPECT_EQ(back, d);
    // Writing what was read gives the same text again, so repeated saving does not change it.
    EXPECT_EQ(WriteRtf(back), rtf);
}

TEST(Rtf, LibreOfficeFixtureReadsAsWritten)
{
    std::string bytes = ReadFile(Fixture("narrative_lo.rtf"));
    ASSERT_FALSE(bytes.empty());
    Document d = ReadRtf(std::string_view(bytes));
    // Five paragraphs but six lines below, because the line break inside the last paragraph also
    // shows as a newline.
    ASSERT_EQ(d.paragraphs.size(), 5u);
    EXPECT_EQ(d.PlainText(),
              L"Officer arrived at 14:05 and found the vehicle on its side; the old skid marks ran 23 m.\n"
              L"Red heading centred\n"
              L"Caf\u00E9 \u2014 na\u00EFve \u201Cquotes\u201D \u20AC \u03A9\u03BC\u03AD\u03B3\u03B1 "
              L"\u041F\u0440\u0438\u0432\u0435\u0442 \u65E5\u672C\n"
              L"Justified and indented paragraph of a witness statement, long enough to wrap over more than one "
              L"line when laid out on a narrow field of the form.\n"
              L"Tab\tafter a tab and a line\nbreak inside.");
    const Paragraph& first = d.paragraphs[0];
    EXPECT_EQ(d.FaceOf(first.runs[0].format), L"Liberation Serif");
    // Formatted words and the plain text between them alternate, so the odd runs are bold, italic,
    // underlined and struck.
    EXPECT_TRUE(first.runs[1].format.bold);
    EXPECT_EQ(first.runs[1].text, L"14:05");
    EXPECT_TRUE(first.runs[3].format.italic);
    EXPECT_TRUE(first.runs[5].format.underline);
    EXPECT_TRUE(first.runs[7].format.strike);
    // With \slmult1 the unit is 240 to a line, so 276 is 1.15 lines.
    EXPECT_EQ(first.format.lineSpacing, 276);
    EXPECT_TRUE(first.format.lineMultiple);
    EXPECT_EQ(first.format.spaceAfter, 140);
    const Paragraph& heading = d.paragraphs[1];
    EXPECT_EQ(heading.format.align, Align::Center);
    EXPECT_EQ(heading.runs[0].format.halfPoints, 32);
    EXPECT_EQ(d.colors[size_t(heading.runs[0].format.color)], (Color{255, 0, 0, false}));
    EXPECT_EQ(d.paragraphs[2].format.align, Align::Right);
    EXPECT_EQ(d.paragraphs[3].format.align, Align::Justify);
    // 1440 twips are one inch.
    EXPECT_EQ(d.paragraphs[3].format.leftIndent, 1440);

    // Written again by us it reads back the same, and the independent reader agrees on the words.
    std::wstring again = WriteRtf(d);
    EXPECT_EQ(ReadRtf(again), d);
    std::string oracle = Unrtf(Fixture("narrative_lo.rtf"));
    // Comes after the round trip, so that part is tested on machines without unrtf too.
    if (oracle.empty())
        GTEST_SKIP() << "unrtf is not installed";
    TempDir dir;
    // The temporary stream closes at the end of this statement, so the file is complete before
    // unrtf reads it.
    std::ofstream(dir / "ours.rtf") << Narrow(again);
    EXPECT_EQ(AsciiWords(Narrow(d.PlainText())), AsciiWords(oracle));
    EXPECT_EQ(AsciiWords(Unrtf(dir / "ours.rtf")), AsciiWords(oracle));
}

TEST(RichDocument, EditingKeepsFormatsAndCounts)
{
    Document d = ReadRtf(std::string_view(R"({\rtf1{\fonttbl{\f0 Arial;}}one {\b two}\par three\par})"));
    EXPECT_EQ(d.Length(), 13u);  // "one two" + break + "three"
    // Equal start and end insert without removing. Five characters go in at 7, so the returned end
    // is 12.
    size_t end = d.Replace(7, 7, L"!\nnew");
    EXPECT_EQ(end, 12u);
    EXPECT_EQ(d.PlainText(), L"one two!\nnew\nthree");
    EXPECT_TRUE(d.paragraphs[0].runs.back().format.bold);  // "two!" keeps the bold
    EXPECT_TRUE(d.paragraphs[1].runs[0].format.bold);
    // Removes the space, "two!" and the paragraph break at position 8, which joins the first two
    // paragraphs.
    d.Replace(3, 9, L"");
    EXPECT_EQ(d.PlainText(), L"onenew\nthree");
    EXPECT_EQ(d.paragraphs.size(), 2u);
    d.FormatRange(0, 3, [](CharFormat& f) { f.halfPoints = 40; });
    // "new" took the bold of "two", so it stays a run apart from "one".
    EXPECT_EQ(d.paragraphs[0].runs[0].text, L"one");
    EXPECT_EQ(d.paragraphs[0].runs[0].format.halfPoints, 40);
    // An end far past the text is accepted, and one empty paragraph is left.
    d.Replace(0, 1000, L"");
    EXPECT_EQ(d.Length(), 0u);
    EXPECT_EQ(d.paragraphs.size(), 1u);
}
