// Rich-text narratives: a 20-page statement (Letter paper less one-inch margins, 10
// points) written as RTF with bold, italic and coloured runs, read and paged through the
// rich-text engine page by page into metafiles, against pango laying out its plain text
// in one paragraph of one font (no formats, no paging, no drawing): the floor the engine
// is measured against.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/richtext/rich_layout.h"
#include "platform/richtext/rtf.h"

namespace {

constexpr int32_t kWidth = 6 * 1440 + 720;  // 6.5 inches
constexpr int32_t kHeight = 9 * 1440;      // 9 inches

const std::wstring& Narrative()
{
    static const std::wstring rtf = [] {
        std::wstring s = L"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Liberation Sans;}{\\f1\\froman Liberation Serif;}}"
                         L"{\\colortbl;\\red200\\green0\\blue0;}\\f0\\fs20 ";
        // About 8,400 words: 20 pages of 10-point text.
        for (int p = 0; p < 175; ++p) {
            s += L"\\pard\\sa120 ";
            for (int i = 0; i < 4; ++i)
                s += L"At {\\b " + std::to_wstring(10 + i) + L":" + std::to_wstring(10 + p % 50) +
                     L"} the {\\i second} unit reported that the {\\cf1 northbound} lane was closed while the "
                     L"witness described the vehicle and its driver to the officer. ";
            s += L"\\par\n";
        }
        return s + L"}";
    }();
    return rtf;
}

void BM_RichNarrativePages(benchmark::State& state)
{
    int32_t pages = 0;
    for (auto _ : state) {
        richtext::Document doc = richtext::ReadRtf(Narrative());
        size_t start = 0;
        pages = 0;
        for (;;) {
            int32_t next = -1;
            richtext::Metafile page = richtext::RenderToMetafile(doc, start, kWidth, kHeight, next);
            benchmark::DoNotOptimize(page.Surface());
            ++pages;
            if (next < 0 || size_t(next) <= start)
                break;
            start = size_t(next);
        }
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_RichNarrativePages)->Unit(benchmark::kMillisecond);

void BM_PangoPlainNarrative(benchmark::State& state)
{
    const std::wstring plain = richtext::ReadRtf(Narrative()).PlainText();
    int32_t lines = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(lines = richtext::PlainTextLineCount(plain, "Liberation Sans", 20, kWidth));
    state.counters["lines"] = lines;
}
BENCHMARK(BM_PangoPlainNarrative)->Unit(benchmark::kMillisecond);

} // namespace
