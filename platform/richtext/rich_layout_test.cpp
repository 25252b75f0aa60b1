#include "platform/richtext/rich_layout.h"

#include <cairo-pdf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "platform/richtext/rtf.h"
#include "tests/support/temp_dir.h"

using namespace richtext;

namespace {

// A narrative of numbered sentences in one left-aligned font.
Document Narrative(int paragraphs, int halfPoints = 24)
{
    std::wstring rtf = L"{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Liberation Sans;}}\\f0\\fs" + std::to_wstring(halfPoints) + L" ";
    for (int p = 0; p < paragraphs; ++p) {
        for (int s = 0; s < 6; ++s)
            rtf += L"Witness " + std::to_wstring(p) + L"." + std::to_wstring(s) +
                   L" saw the vehicle turn left before the crossing. ";
        rtf += L"\\par ";
    }
    return ReadRtf(rtf + L"}");
}

std::string Utf8Line(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w)
        s.push_back(uint32_t(c) < 0x80 ? char(c) : '?');
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// The plain-text lines of a layout, from its line starts.
std::vector<std::string> LinesOf(const Document& doc, const std::vector<int32_t>& starts, int32_t end)
{
    std::wstring plain = doc.PlainText();
    if (end >= 0)
        plain.resize(size_t(end));
    std::vector<std::string> lines;
    for (size_t i = 0; i < starts.size(); ++i) {
        size_t b = size_t(starts[i]);
        size_t e = i + 1 < starts.size() ? size_t(starts[i + 1]) : plain.size();
        std::wstring line = plain.substr(b, e - b);
        size_t nl = line.find(L'\n');
        if (nl != std::wstring::npos)
            line.resize(nl);
        lines.push_back(Utf8Line(line));
    }
    return lines;
}

}  // namespace

TEST(RichLayout, TwoAndAHalfPagesFlowOverThreeBoxes)
{
    Document doc = Narrative(10);
    const int32_t width = 6 * 1440, height = 3 * 1440;
    FormatResult whole = FormatRange(doc, 0, width, 1000000);
    ASSERT_EQ(whole.next, -1);
    // Boxes of 2/5 of the text's height: three boxes, the third partly filled.
    int32_t box = whole.usedHeight * 2 / 5;
    std::vector<int32_t> starts = PageStarts(doc, width, box);
    ASSERT_EQ(starts.size(), 3u);
    int32_t lines = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        FormatResult r = FormatRange(doc, size_t(starts[i]), width, box);
        EXPECT_EQ(r.next, i + 1 < starts.size() ? starts[i + 1] : -1);
        EXPECT_LE(r.usedHeight, box);
        ASSERT_FALSE(r.lineStarts.empty());
        EXPECT_EQ(r.lineStarts.front(), starts[i]);
        lines += r.lines;
    }
    EXPECT_EQ(lines, whole.lines);  // every line once, breaking where the whole text breaks
    (void)height;
}

TEST(RichLayout, EdgesOfFitting)
{
    Document doc = ReadRtf(std::string_view(R"({\rtf1\fs24 one line\par})"));
    FormatResult one = FormatRange(doc, 0, 5000, 100000);
    ASSERT_EQ(one.lines, 1);
    // A rendering whose next character is the text's end counts as complete.
    Document trailing = ReadRtf(std::string_view(R"({\rtf1\fs24 one line\par\par})"));
    EXPECT_EQ(trailing.Length(), 9u);
    EXPECT_EQ(FormatRange(trailing, 0, 5000, one.usedHeight).next, -1);
    // A box lower than one line takes nothing, and paging stops there.
    FormatResult none = FormatRange(doc, 0, 5000, one.usedHeight / 2);
    EXPECT_EQ(none.next, 0);
    EXPECT_EQ(none.lines, 0);
    EXPECT_EQ(PageStarts(doc, 5000, one.usedHeight / 2), std::vector<int32_t>{0});
    // An empty text renders nothing.
    int32_t next = 7;
    EXPECT_FALSE(RenderToMetafile(Document(), 0, 5000, 5000, next).Valid());
    EXPECT_EQ(next, -1);
    // Exact and multiple line spacing.
    Document exact = ReadRtf(std::string_view(R"({\rtf1\fs24\sl-600 a\line b\par})"));
    EXPECT_EQ(FormatRange(exact, 0, 5000, 100000).usedHeight, 1200);
    Document doubled = ReadRtf(std::string_view(R"({\rtf1\fs24\sl480\slmult1 a\line b\par})"));
    EXPECT_NEAR(FormatRange(doubled, 0, 5000, 100000).usedHeight, 4 * one.usedHeight, 2);
}

TEST(RichLayout, ScreenAndPdfBreakAlike)
{
    Document doc = Narrative(3);
    const int32_t width = 4 * 1440, height = 3 * 1440;
    int32_t next = 0;
    Metafile meta = RenderToMetafile(doc, 0, width, height, next);
    ASSERT_TRUE(meta.Valid());
    FormatResult layout = FormatRange(doc, 0, width, height);
    EXPECT_EQ(next, layout.next);
    ASSERT_GT(layout.lines, 5);

    // Screen: the metafile played at 96 dpi onto an image.
    cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * 96 / 1440, height * 96 / 1440);
    cairo_t* cr = cairo_create(screen);
    meta.Play(cr, 0, 0, width * 96.0 / 1440, height * 96.0 / 1440);
    cairo_destroy(cr);
    cairo_surface_flush(screen);
    int inked = 0;
    const unsigned char* px = cairo_image_surface_get_data(screen);
    for (int i = 0; i < cairo_image_surface_get_stride(screen) * cairo_image_surface_get_height(screen); i += 4)
        inked += px[i + 3] != 0;
    cairo_surface_destroy(screen);
    EXPECT_GT(inked, 1000);

    // PDF: the same metafile on a page in points; its text lines are ours.
    TempDir dir;
    std::string pdf = (dir / "page.pdf").string();
    cairo_surface_t* page = cairo_pdf_surface_create(pdf.c_str(), 612, 792);
    cr = cairo_create(page);
    meta.Play(cr, 72, 72, width / 20.0, height / 20.0);
    cairo_destroy(cr);
    cairo_surface_destroy(page);
    std::string cmd = "pdftotext -nopgbrk '" + pdf + "' - 2>/dev/null";
    std::string text;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            text.append(buf, n);
        pclose(p);
    }
    std::vector<std::string> pdfLines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        if (!line.empty())
            pdfLines.push_back(line);
    }
    EXPECT_EQ(pdfLines, LinesOf(doc, layout.lineStarts, layout.next));
}

TEST(RichLayout, FormatsChangeTheLayout)
{
    // Bold and bigger text takes more lines; a left indent narrows the lines.
    std::string body = " The patrol car stopped beside the wall and the officer measured the skid marks twice.";
    auto lines = [&](const std::string& head) {
        return FormatRange(ReadRtf(std::string_view("{\\rtf1{\\fonttbl{\\f0 Liberation Serif;}}\\f0" + head + body + "}")), 0,
                           3000, 1000000)
            .lines;
    };
    int32_t plain = lines("\\fs20");
    EXPECT_GT(lines("\\fs20\\b"), plain - 1);
    EXPECT_GT(lines("\\fs40"), plain);
    EXPECT_GT(lines("\\fs20\\li1500"), plain);
    EXPECT_GT(lines("\\fs20\\sb0\\fi2000"), plain - 1);
}

TEST(RichLayout, CaretAndPointFindEachOther)
{
    // Two paragraphs, the second wrapped over several lines of a narrow box.
    const Document doc = Document::FromPlainText(L"Short line\nA longer paragraph that wraps over lines");
    const int32_t width = 2000;
    const size_t n = doc.Length();
    int32_t lastTop = -1;
    for (size_t pos = 0; pos <= n; ++pos) {
        const CaretPlace c = CaretAt(doc, pos, width);
        EXPECT_LT(c.top, c.bottom) << pos;
        EXPECT_GE(c.top, lastTop) << pos; // lines only go down
        lastTop = c.top;
        // The point just right of the caret, on its line, is the caret's position.
        EXPECT_EQ(PositionAt(doc, width, c.x + 1, (c.top + c.bottom) / 2), pos) << pos;
    }
    EXPECT_EQ(PositionAt(doc, width, -50, -50), 0u);
    EXPECT_EQ(PositionAt(doc, width, 100000, 1000000), n);
    EXPECT_EQ(CaretAt(Document(), 5, width).x, 0);
}
