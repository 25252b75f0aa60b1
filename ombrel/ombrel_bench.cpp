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
#include "lines/ln_wrap.h"
#include "shapes/style_elements.h"
#include "shapes/text_style.h"
#include "ombrel/conversion.h"
#include "ombrel/library_globals.h"
#include "ombrel/merrowind_doc.h"
#include "ombrel/svg_bench_util.h"
#include "ombrel/svg_post_processor.h"
#include "platform/gdi/device_context.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/drawing_context.h"

namespace {

// Lays 10,000 rectangles out on a grid of 100 columns and 100 rows. The pitch is 900 by 500 and a
// rectangle is 800 by 400, so neighbours stay 100 apart both ways: shape 205 lands at (4500,
// 1000), and the last one at (89100, 49500).
std::unique_ptr<kDrawing> BenchDrawing()
{
    auto drawing = std::make_unique<kDrawing>(L"Bench", DgmScale(2, 2, 20.0, 762));
    kLayer* layer = drawing->AddLayer(L"Symbols");
    for (int i = 0; i < 10000; ++i)
        layer->GetShapes().AddTail(new kCfWrap(new cfRect(SPoint((i % 100) * 900, (i / 100) * 500), 800, 400, 0.0)));
    return drawing;
}

// The block is archived on the first call and then shared. The drawing it came from is a temporary
// that dies with the initialiser, so callers must build their own drawing from these bytes.
const ShapeMemBlock& BenchBlock()
{
    static const std::unique_ptr<ShapeMemBlock> block = SaveObjectToMemory(*BenchDrawing());
    return *block;
}

// A written document with many scaled attributes, as the writers leave it.
const std::wstring& BenchRawSvg()
{
    // Built once, on the first call, and then shared as const. Callers that change the document
    // must parse it into a cursor of their own.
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

// One iteration covers the whole route of a single conversion: reading the block, attaching the
// drawing to a fresh document, converting it, and destroying the document at the end of the loop
// body.
static void BM_OmbrelBlockToSvg(benchmark::State& state)
{
    // The library must be up before the first conversion; starting it here keeps its start-up cost
    // out of the timed loop.
    OmbrelGlobals::EnsureStarted();
    for (auto _ : state) {
        std::unique_ptr<kShape> object = LoadObjectFromMemory(&BenchBlock());
        // The downcast is valid because the block was saved from a kDrawing. The unique_ptr gives
        // the pointer up here since the document's scene list takes it next.
        auto* drawing = static_cast<kDrawing*>(object.release());
        CMerrowindDoc doc;
        doc.GetWorkbook()->Scenes().AddTail(drawing);
        benchmark::DoNotOptimize(
            OmbrelConversion::ConvertDrawing(*drawing, doc, OmbrelConversion::DiagramOptions(false), false));
    }
}
// A fixed count of three iterations replaces the benchmark library's own search for a stable run
// time, which would be slow for bodies of this size.
BENCHMARK(BM_OmbrelBlockToSvg)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_ProgramRendererToSvgDC(benchmark::State& state)
{
    // The stored drawing is read again each time, as the library reads it.
    OmbrelBench::RenderToSvgDC(state, "bench_ombrel", []() {
        // Going through the same block as the library's benchmark keeps the deserialising step
        // common to both, so the two differ in how the drawing is drawn.
        std::unique_ptr<kShape> object = LoadObjectFromMemory(&BenchBlock());
        return std::unique_ptr<kDrawing>(static_cast<kDrawing*>(object.release()));
    });
}
BENCHMARK(BM_ProgramRendererToSvgDC)->Unit(benchmark::kMillisecond)->Iterations(3);

// Run changes the cursor's document in place, so the raw text has to be parsed anew in each
// iteration. The time therefore holds parse, pass and final text; subtracting
// BM_XmlCursorParseAndText leaves roughly the pass itself.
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
    // pugixml is fed UTF-8 here, so the wide text is converted once, before the timed loop.
    const std::string utf8 = Unicode::ToUtf8(BenchRawSvg());
    for (auto _ : state) {
        pugi::xml_document doc;
        doc.load_buffer(utf8.data(), utf8.size());
        std::ostringstream out;
        // Raw format writes no indentation or line breaks, so the saved text gains no whitespace
        // that the input lacks.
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

// Calls the handlers directly on constant strings like those in BenchRawSvg, with no document
// involved. Set against BM_OmbrelPostPass, it shows how much of the pass goes into rewriting
// values rather than into walking the tree.
static void BM_PostPassHandlersOnly(benchmark::State& state)
{
    const SvgPostProcessor pass(SvgPostProcessor::kWorldToEditor, false);
    for (auto _ : state) {
        // The result sizes are summed and handed to DoNotOptimize, so the compiler can't drop the
        // handler calls as unused.
        size_t n = 0;
        for (int i = 0; i < 10000; ++i) {
            n += SvgPostProcessor::ScalePathData(pass, L"M 10 0 L 635 635 L 1270 0 Z").size();
            n += SvgPostProcessor::ScaleTransform(pass, L"translate(635 1270)").size();
            n += SvgPostProcessor::ScaleStrokeWidth(pass, L"127").size();
            // Adds 1 when a handler is registered for this element and attribute; what is being
            // timed is the lookup.
            n += SvgAttributeHandlers::Get().Find(L"metadata", L"nversion") != nullptr;
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_PostPassHandlersOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- the shape writers: 10,000 line shapes (half with arrows, a quarter with texts)
// and 10,000 wrapped figures, against the program's renderer into an SVG device
// context; and the effective styles at container depth 6 against depth 1 ----

namespace {

// Uses the same 900 by 500 grid as BenchDrawing, but varies the shapes by index so that several
// writer paths are exercised. The flag picks line shapes or wrapped closed figures.
std::unique_ptr<kDrawing> BenchWriterDrawing(bool lines)
{
    auto drawing = std::make_unique<kDrawing>(L"Writers", DgmScale(2, 2, 20.0, 762));
    kLayer* layer = drawing->AddLayer(L"Symbols");
    LOGFONTW font{};
    // In a LOGFONT a negative height asks for that character height, whereas a positive one would
    // mean the cell height.
    font.lfHeight = -240;
    font.SetFaceName(L"Arial");
    for (int i = 0; i < 10000; ++i) {
        const SPoint at((i % 100) * 900, (i / 100) * 500);
        kShape* shape = nullptr;
        if (lines) {
            auto* line = new kLnWrap(new olLn(at, SPoint(at.x + 800, at.y + 300)));
            // Even indexes get a terminator at the stop end. Their style runs 1, 3, 2 for i = 0,
            // 2, 4 and then repeats, so three styles share the 5,000 arrows equally.
            if (i % 2 == 0) {
                line->FlagWord |= TermAtStop;
                line->Terminator.Style = uint8_t(1 + i % 3);
                line->Terminator.WidthLu = 60;
            }
            shape = line;
        } else {
            // The remainder by 3 picks the figure: 0 an ellipse, 1 a rectangle with 0.0 as its
            // last argument, 2 a rectangle with 0.5.
            shape = i % 3 == 0 ? new kCfWrap(new cfEllip(at, 800, 400, 0.3))
                               : new kCfWrap(new cfRect(at, 800, 400, i % 3 == 1 ? 0.0 : 0.5));
        }
        // A multiple of 4 is also even, so among the lines the 2,500 texts fall on shapes that
        // have an arrow as well.
        if (i % 4 == 0)
            shape->GetStyle().FindOrAddText(font, 1, 1)->TheText = L"Note " + std::to_wstring(i);
        layer->GetShapes().AddTail(shape);
    }
    return drawing;
}

// The drawing and the document are made once and written repeatedly. Context, options and markup
// are new in each iteration, so no output piles up from one to the next.
void BenchWriteShapes(benchmark::State& state, bool lines)
{
    OmbrelGlobals::EnsureStarted();
    auto drawing = BenchWriterDrawing(lines);
    CMerrowindDoc doc;
    for (auto _ : state) {
        // The context holds plain pointers. The document and the drawing are declared outside the
        // loop and so outlive it.
        ShapePathContext context;
        context.document = &doc;
        context.workbook = doc.GetWorkbook();
        context.drawing = drawing.get();
        context.scale = &drawing->GetScale();
        XmlCursor markup;
        SvgOptionMap options;
        SvgWriter writer(markup, options);
        drawing->Dgm_WriteSvgDocument(writer, context, false);
        benchmark::DoNotOptimize(markup.GetDoc());
    }
}

// Renders the drawing that BenchWriteShapes would write for the same flag, so the two times can be
// compared.
void BenchRenderShapes(benchmark::State& state, bool lines)
{
    auto drawing = BenchWriterDrawing(lines);
    OmbrelBench::RenderToSvgDC(state, "bench_ombrel_writers", *drawing);
}

} // namespace

static void BM_WritersLineShapes(benchmark::State& state) { BenchWriteShapes(state, true); }
BENCHMARK(BM_WritersLineShapes)->Unit(benchmark::kMillisecond)->Iterations(3);
static void BM_RendererLineShapesToSvgDC(benchmark::State& state) { BenchRenderShapes(state, true); }
BENCHMARK(BM_RendererLineShapesToSvgDC)->Unit(benchmark::kMillisecond)->Iterations(3);
static void BM_WritersWrappedFigures(benchmark::State& state) { BenchWriteShapes(state, false); }
BENCHMARK(BM_WritersWrappedFigures)->Unit(benchmark::kMillisecond)->Iterations(3);
static void BM_RendererWrappedFiguresToSvgDC(benchmark::State& state) { BenchRenderShapes(state, false); }
BENCHMARK(BM_RendererWrappedFiguresToSvgDC)->Unit(benchmark::kMillisecond)->Iterations(3);

// The benchmark argument is the number of nested shapes on the context's path.
static void BM_ResolveStylesDepth(benchmark::State& state)
{
    const int depth = int(state.range(0));
    std::vector<std::unique_ptr<kShape>> path;
    kDrawing drawing(L"Styles", DgmScale(2, 2, 20.0, 762));
    for (int i = 0; i < depth; ++i)
        path.push_back(std::make_unique<kCfWrap>(new cfRect(SPoint(0, 0), 10, 10, 0.0)));
    // The fill is set on the outermost shape alone. At depth 6 it sits five levels above the
    // innermost one, while at depth 1 both are the same shape.
    path.front()->GetStyle().SetFillColorRGB(0x00FF00, 1, 0);
    ShapePathContext context;
    context.drawing = &drawing;
    // The context gets raw pointers; the vector keeps the shapes alive until the loop is over.
    for (auto& s : path)
        context.Push(s.get());
    for (auto _ : state) {
        ksLn line;
        ksFill fill;
        ksText text;
        context.ResolveStyles(line, fill, text);
        benchmark::DoNotOptimize(text.IncludeBits);
    }
}
BENCHMARK(BM_ResolveStylesDepth)->Arg(1)->Arg(6);

// ---- stripes: a 10 km dashed stripe's painted path against a flat loop writing the
// same dash pieces ----
#include "figures/outline_stripe.h"
#include "shapes/svg_writer.h"

namespace {

constexpr int32_t kBenchStripeLength = 1000000;  // 10 km at 100 units per metre

// One dash pattern of 300 drawn and 900 left open, which repeats every 1,200 units along a
// straight stripe.
std::unique_ptr<olStrp> BenchDashedStripe()
{
    auto stripe = std::make_unique<olStrp>(std::make_unique<olLn>(SPoint(0, 0), SPoint(kBenchStripeLength, 0)));
    kStrpPtrn p = olStrp::DefaultPattern();
    p.kind = 2;
    p.dash = p.firstDash = 300;
    p.gap = 900;
    // The pattern list is emptied first, so the dash pattern is the stripe's sole one.
    stripe->Patterns.RemoveAll();
    stripe->Patterns.items.push_back(std::make_unique<kStrpPtrn>(p));
    stripe->EdgeWidth = 10;
    return stripe;
}

} // namespace

static void BM_StripeDashedPaintedPath(benchmark::State& state)
{
    const std::unique_ptr<olStrp> stripe = BenchDashedStripe();
    DgmScale scale(3, 3, 100.0, 100);
    ShapePathContext context;
    context.scale = &scale;
    // Done once before the loop, so that just the appending of the path text is timed.
    stripe->BuildDrawPatterns();
    for (auto _ : state) {
        std::wstring text;
        stripe->Dgm_AppendPatternPath(text, context);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_StripeDashedPaintedPath)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_StripeDashedFlatLoop(benchmark::State& state)
{
    for (auto _ : state) {
        std::wstring text;
        // The step is dash plus gap, 300 + 900. The last start is 833 * 1200 = 999600, where 400
        // units remain, so the loop writes 834 pieces; the next start, 1000800, is past the end.
        for (int32_t p = 0; kBenchStripeLength - p > 20; p += 1200)
            text += L"M" + Scale::FormatPoint(p, 0) + L" L" + Scale::FormatPoint(std::min(p + 300, kBenchStripeLength), 0) +
                    L" ";
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_StripeDashedFlatLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- streets: a 10 x 10 street grid (400 curb returns) prepared and written, against
// the program's renderer drawing the same recalculated grid into an SVG context ----
#include "core/model_build.h"
#include "shapes/broadcast.h"
#include "streets/street.h"

namespace {

// Ten streets run each way, at 20000, 60000 and so on up to 380000, and all are 400000 long. They
// cross in 100 places well inside their ends, and four corners a crossing make the 400 curb
// returns.
std::unique_ptr<kDrawing> BenchStreetGrid()
{
    auto drawing = std::make_unique<kDrawing>(L"Grid", DgmScale(2, 2, 20.0, 762));
    drawing->SetPropertyInt(82, 3);
    kLayer* layer = drawing->AddLayer(L"Streets");
    for (int i = 0; i < 10; ++i) {
        const int32_t at = 20000 + i * 40000;
        layer->GetShapes().AddTail(new kStrt(SPoint(0, at), SPoint(400000, at), nullptr, 2, 9144, 0, 0));
        layer->GetShapes().AddTail(new kStrt(SPoint(at, 0), SPoint(at, 400000), nullptr, 2, 9144, 0, 0));
    }
    return drawing;
}

} // namespace

static void BM_StreetGridPrepareAndWrite(benchmark::State& state)
{
    OmbrelGlobals::EnsureStarted();
    for (auto _ : state) {
        state.PauseTiming();
        // Preparing adds curb returns to the street layer, so a grid can't be reused. A new one is
        // built for each iteration with the clock stopped.
        std::unique_ptr<kDrawing> drawing = BenchStreetGrid();
        CMerrowindDoc doc;
        state.ResumeTiming();
        SvgOptionMap options{{L"legacyIsect", L"true"}};
        kBroadcastResources record;
        record.document = &doc;
        record.workbook = doc.GetWorkbook();
        // Preparation must come before writing, because it creates the corner shapes that the
        // writer then puts out.
        drawing->Dgm_PrepareForSvg(record, options);
        ShapePathContext context;
        context.document = &doc;
        context.workbook = doc.GetWorkbook();
        context.drawing = drawing.get();
        context.scale = &drawing->GetScale();
        XmlCursor markup;
        SvgWriter writer(markup, options);
        drawing->Dgm_WriteSvgDocument(writer, context, false);
        benchmark::DoNotOptimize(markup.GetDoc().size());
        state.PauseTiming();
        size_t corners = 0;
        // A search from the back limited to position 0 is a prefix test, so type words that merely
        // contain the word later on don't count.
        for (kShape* s : drawing->FindLayer(L"Streets")->GetShapes().Shapes())
            corners += s->GetTypeWord().rfind(L"curbreturn", 0) == 0;
        state.counters["curbReturns"] = double(corners);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StreetGridPrepareAndWrite)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_StreetGridRendererToSvgDC(benchmark::State& state)
{
    OmbrelGlobals::EnsureStarted();
    std::unique_ptr<kDrawing> drawing = BenchStreetGrid();
    // The corners are computed up front with the same option as in the writing benchmark. That
    // benchmark times this step as part of its preparation; here it stays outside the measured
    // drawing.
    drawing->FindLayer(L"Streets")->RecalcStreets(&drawing->GetScale(), {{L"legacyIsect", L"true"}});
    OmbrelBench::RenderToSvgDC(state, "bench_ombrel_streets", *drawing);
}
BENCHMARK(BM_StreetGridRendererToSvgDC)->Unit(benchmark::kMillisecond)->Iterations(1);
