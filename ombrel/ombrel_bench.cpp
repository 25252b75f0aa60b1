// A 10,000-shape diagram from its archived block to SVG, against the program's own
// renderer drawing the same drawing into an SVG device context; and the post-pass
// against a plain pugixml parse and save of the same document.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>
#include <sstream>
#include <unistd.h>

#include "drawing/drawing.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "ombrel/conversion.h"
#include "ombrel/library_globals.h"
#include "ombrel/merrowind_doc.h"
#include "ombrel/svg_post_processor.h"
#include "platform/gdi/device_context.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/drawing_context.h"

namespace {

std::unique_ptr<kDrawing> BenchDrawing()
{
    auto drawing = std::make_unique<kDrawing>(L"Bench", DgmScale(2, 2, 20.0, 762));
    kLayer* layer = drawing->AddLayer(L"Symbols");
    for (int i = 0; i < 10000; ++i)
        layer->GetShapes().AddTail(new kCfWrap(new cfRect(SPoint((i % 100) * 900, (i / 100) * 500), 800, 400, 0.0)));
    return drawing;
}

const ShapeMemBlock& BenchBlock()
{
    static const std::unique_ptr<ShapeMemBlock> block = SaveObjectToMemory(*BenchDrawing());
    return *block;
}

// A written document with many scaled attributes, as the writers leave it.
const std::wstring& BenchRawSvg()
{
    static const std::wstring text = [] {
        std::wstring s = L"<svg viewBox=\"0 0 635000 317500\"><g transform=\"matrix(1 0 0 -1 0 0)\">";
        for (int i = 0; i < 10000; ++i)
            s += L"<path d=\"M " + std::to_wstring(i * 10) + L" 0 L 635 635 L 1270 0 Z\" stroke-width=\"127\" "
                 L"transform=\"translate(635 1270)\"><metadata nversion=\"1\" swidth=\"63.5\"/></path>";
        return s + L"</g></svg>";
    }();
    return text;
}

} // namespace

static void BM_OmbrelBlockToSvg(benchmark::State& state)
{
    OmbrelGlobals::EnsureStarted();
    for (auto _ : state) {
        std::unique_ptr<kShape> object = LoadObjectFromMemory(&BenchBlock());
        auto* drawing = static_cast<kDrawing*>(object.release());
        CMerrowindDoc doc;
        doc.GetWorkbook()->Scenes().AddTail(drawing);
        benchmark::DoNotOptimize(
            OmbrelConversion::ConvertDrawing(*drawing, doc, OmbrelConversion::DiagramOptions(false), false));
    }
}
BENCHMARK(BM_OmbrelBlockToSvg)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_ProgramRendererToSvgDC(benchmark::State& state)
{
    const std::string path = "/tmp/bench_ombrel_" + std::to_string(::getpid()) + ".svg";
    for (auto _ : state) {
        std::unique_ptr<kShape> object = LoadObjectFromMemory(&BenchBlock());
        auto* drawing = static_cast<kDrawing*>(object.get());
        CDC target;
        target.CreateSvgDC(path, 10, 10, 96);
        {
            SDC dc(&target, &drawing->GetScale(), 1);
            dc.FitWorldToDevice(RECT{0, 0, 960, 960}, drawing->GetBounds(), 10);
            drawing->DrawLayers(dc, 2);
        }
        target.DeleteDC();
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_ProgramRendererToSvgDC)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_OmbrelPostPass(benchmark::State& state)
{
    for (auto _ : state) {
        XmlCursor doc;
        doc.SetDoc(BenchRawSvg());
        SvgPostProcessor::Run(doc);
        benchmark::DoNotOptimize(doc.GetDoc());
    }
}
BENCHMARK(BM_OmbrelPostPass)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_PugixmlParseAndSave(benchmark::State& state)
{
    const std::string utf8 = Unicode::ToUtf8(BenchRawSvg());
    for (auto _ : state) {
        pugi::xml_document doc;
        doc.load_buffer(utf8.data(), utf8.size());
        std::ostringstream out;
        doc.save(out, "", pugi::format_raw);
        benchmark::DoNotOptimize(out.str());
    }
}
BENCHMARK(BM_PugixmlParseAndSave)->Unit(benchmark::kMillisecond)->Iterations(3);

// The cursor's own parse and text of the same document (part of every pass).
static void BM_XmlCursorParseAndText(benchmark::State& state)
{
    for (auto _ : state) {
        XmlCursor doc;
        doc.SetDoc(BenchRawSvg());
        benchmark::DoNotOptimize(doc.GetDoc());
    }
}
BENCHMARK(BM_XmlCursorParseAndText)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_PostPassHandlersOnly(benchmark::State& state)
{
    const SvgPostProcessor pass(SvgPostProcessor::kWorldToEditor, false);
    for (auto _ : state) {
        size_t n = 0;
        for (int i = 0; i < 10000; ++i) {
            n += SvgPostProcessor::ScalePathData(pass, L"M 10 0 L 635 635 L 1270 0 Z").size();
            n += SvgPostProcessor::ScaleTransform(pass, L"translate(635 1270)").size();
            n += SvgPostProcessor::ScaleStrokeWidth(pass, L"127").size();
            n += SvgAttributeHandlers::Get().Find(L"metadata", L"nversion") != nullptr;
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_PostPassHandlersOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
