// The attribute panel's headless work beside its peers: building a 40-item class (read
// and rows fitted) beside parsing the same definition alone, and the attribute readers
// of a 1,000-path selection beside the drawing's own selection query.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "platform/xml/xml_cursor.h"
#include "ui/propbar/core/propbar_definition.h"
#include "ui/propbar/core/propbar_layout.h"
#include "ui/propbar/core/propbar_selection.h"

namespace {

// The forty ids are made unique by appending the index, so i = 0 gives line_width0 and i = 8 gives
// line_width8. The controls section must repeat the same id expression, or its widths would name
// items that the class does not list.
std::wstring FortyItemDefinition()
{
    static const wchar_t* const kNames[] = {L"line_width", L"line_pattern", L"fill_color_chooser", L"fill_pattern",
                                            L"text_content", L"text_height", L"text_bold", L"text_italic"};
    std::wstring text = L"<propbar><class><label>kcfwrap</label>";
    for (int i = 0; i < 40; ++i) {
        // The break goes in before the item, at i = 7, 15, 23, 31 and 39, so the class holds 45
        // entries and the breaks split the items into runs of 7, 8, 8, 8, 8 and 1.
        if (i % 8 == 7)
            text += L"<item><id>newline</id></item>";
        // Priorities cycle through 0, 1 and 2, so neighbouring items differ in priority.
        text += L"<item priority=\"" + std::to_wstring(i % 3) + L"\"><id>" + kNames[i % 8] + std::to_wstring(i) +
                L"</id><textp>Label " + std::to_wstring(i) + L":</textp></item>";
    }
    text += L"</class><controls>";
    for (int i = 0; i < 40; ++i)
        text += L"<item width=\"30\"><id>" + std::wstring(kNames[i % 8]) + std::to_wstring(i) + L"</id></item>";
    return text + L"</controls></propbar>";
}

void BM_PropBar_BuildFortyItemClass(benchmark::State& state)
{
    const std::wstring text = FortyItemDefinition();
    // Built once outside the loop, like the text, so neither is timed.
    const propbar::FixedMeasurer measurer({6, 13}, 6, 5, 17);
    for (auto _ : state) {
        // A fresh definition each pass keeps parsing inside the measurement and lets nothing carry
        // over from the previous pass.
        propbar::PropBarDefinition def;
        def.Parse(text);
        auto items = def.ReadClass(L"kcfwrap", L"", 0);
        propbar::PropBarLayout layout(measurer);
        layout.FitRows(items, 800);
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(BM_PropBar_BuildFortyItemClass);

void BM_PropBar_ParseDefinitionAlone(benchmark::State& state)
{
    const std::wstring text = FortyItemDefinition();
    for (auto _ : state) {
        XmlCursor xml;
        benchmark::DoNotOptimize(xml.SetDoc(text));
    }
}
BENCHMARK(BM_PropBar_ParseDefinitionAlone);

struct PropBarBenchScene {
    kDrawing drawing{L"Bench", DgmScale(2, 2, 10.0, 100)};
    std::vector<std::vector<uint32_t>> paths;
    PropBarBenchScene()
    {
        kLayer* layer = drawing.AddLayer(L"Shapes");
        for (int i = 0; i < 1000; ++i) {
            auto* s = new kCfWrap(new cfRect(SPoint(i * 10, 0), 8, 8, 0.0));
            s->GetStyle().SetLineWeight(20);
            // The shape is still used after this call to read its id, so the layer must keep this
            // same object alive.
            layer->AddShape(s, false);
            // Each path is the layer id followed by the shape id.
            paths.push_back({uint32_t(layer->GetId()), uint32_t(s->GetId())});
        }
    }
};

void BM_PropBar_ReadersOnThousandPaths(benchmark::State& state)
{
    PropBarBenchScene scene;
    // Constructed once, so the loop times the readers without the setup, and any state the
    // selection keeps carries over between passes.
    propbar::PropBarSelection sel(scene.drawing, scene.paths);
    for (auto _ : state) {
        int32_t colour = 0, width = 0, fill = 0;
        int16_t pattern = 0;
        bool bold = false, italic = false, underline = false;
        // Adding the results, rather than joining them with &&, makes all seven readers run
        // whatever each one returns.
        benchmark::DoNotOptimize(sel.ReadLineColor(colour) + sel.ReadLineWidth(width) + sel.ReadLinePattern(pattern) +
                                 sel.ReadFillColor(fill) + sel.ReadBold(bold) + sel.ReadItalic(italic) +
                                 sel.ReadUnderline(underline));
    }
}
BENCHMARK(BM_PropBar_ReadersOnThousandPaths);

void BM_PropBar_SelectionQueryAlone(benchmark::State& state)
{
    PropBarBenchScene scene;
    for (auto _ : state) {
        // Fresh attributes each pass, so no query starts from the previous one's results.
        kSelectionAttributes attrs;
        benchmark::DoNotOptimize(scene.drawing.Qry_SelectionAttributes(scene.paths, attrs));
    }
}
BENCHMARK(BM_PropBar_SelectionQueryAlone);

} // namespace
