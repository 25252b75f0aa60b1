// The settings sheet's interior page beside its peer: 20 brightness steps, each
// reading and writing the fill of the scratch copy and drawing the preview picture
// again, beside 20 plain draws of the same drawing into an image.
#include <benchmark/benchmark.h>

#include <memory>

#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "shapes/drawing_context.h"
#include "ui/propbar/core/shape_sheet_rules.h"

namespace {

constexpr int kSheetBenchSteps = 20;
constexpr int kSheetBenchSide = 200;   // preview pixels
// Pixels at 96 per inch become hundredths of a millimetre at 2540 per inch. Multiplying first
// keeps the precision; the division then cuts 200 pixels to 5291.
constexpr int32_t kSheetBenchHimetric = kSheetBenchSide * 2540 / 96;

// The target holds the address of this object's own drawing, so a copy of the struct would still
// point at the original. Use it in place, as both benchmarks do.
struct SheetBenchScratch {
    SheetBenchScratch()
    {
        kLayer* layer = drawing.AddLayer(L"Drawing1");
        box = new kCfWrap(new cfRect(SPoint(0, 0), 2500, 2500, 0.0));
        layer->AddShape(box, false);
        target = {&drawing, {uint32_t(layer->GetId()), uint32_t(box->GetId())}, box};
        box->GetStyle().SetFillColorRGB(0x2080C0, 1, 0);
        // Going through the sheet's own functions turns the solid fill into a two-colour blend, so
        // the timed steps read and rewrite gradient stops.
        propbar::WriteSheetFill(target, propbar::ChooseSheetPattern(propbar::ReadSheetFill(target), 5, 0xFFFFFF, false));
    }
    kDrawing drawing{L"Drawing1", DgmScale(2, 2, 10.0, 100)};
    kCfWrap* box = nullptr;
    propbar::SheetTarget target;
};

void BM_ShapeSheet_BrightnessStepsWithPreview(benchmark::State& state)
{
    SheetBenchScratch s;
    for (auto _ : state) {
        for (int i = 0; i < kSheetBenchSteps; ++i) {
            propbar::SheetFill f = propbar::ReadSheetFill(s.target);
            // The steps run from -100 to 90 in tens. All are multiples of 5, so the cut leaves
            // them as they are.
            f.main.SetBrightness(int16_t(propbar::CutSheetBrightness(-100 + i * 10)));
            propbar::WriteSheetFill(s.target, f);
            auto dib = s.drawing.Qry_Bitmap(24, 96, kSheetBenchHimetric, kSheetBenchHimetric, 265, 0, nullptr);
            benchmark::DoNotOptimize(dib.data());
        }
    }
}
BENCHMARK(BM_ShapeSheet_BrightnessStepsWithPreview)->Unit(benchmark::kMillisecond);

void BM_ShapeSheet_PlainDrawsToAnImage(benchmark::State& state)
{
    SheetBenchScratch s;
    CDC image;
    if (!image.CreateImageDC(kSheetBenchSide, kSheetBenchSide)) {
        state.SkipWithError("no image");
        return;
    }
    SDC dc(&image, &s.drawing.GetScale(), 1);
    dc.FitWorldToDevice(RECT{0, 0, kSheetBenchSide, kSheetBenchSide}, WorldRect{-1500, 1500, 1500, -1500}, 10);
    for (auto _ : state) {
        for (int i = 0; i < kSheetBenchSteps; ++i) {
            // Clearing to white keeps successive draws from piling up, and its cost is part of the
            // measured time.
            image.FillSolidRect(RECT{0, 0, kSheetBenchSide, kSheetBenchSide}, 0xFFFFFF);
            s.drawing.DrawLayers(dc, 2);
        }
        benchmark::DoNotOptimize(image.GetImage());
    }
}
BENCHMARK(BM_ShapeSheet_PlainDrawsToAnImage)->Unit(benchmark::kMillisecond);

} // namespace
