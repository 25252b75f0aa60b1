// A triangulation network of 1,000 reference points and 10,000 marker points laid out
// and drawn, beside 10,000 plain plus glyphs drawn straight on the same canvas.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "capture/measure/measure_glyph.h"
#include "capture/measure/triang_net.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"

namespace {

// Compares the cost of drawing a whole network with that of drawing the same number of bare
// glyphs. Both benchmarks set up their canvas and data once, outside the timed loop, and report
// kRefs + kMarkers items per pass, so their item rates can be compared directly. The network run
// calls ReleaseTransient before each Draw, while the glyph run goes straight to
// MeasureRules::DrawGlyph.
constexpr int kRefs = 1000;
constexpr int kMarkers = 10000;

struct MeasureBenchCanvas {
    CDC image;
    DgmScale scale{2, 3, 100.0, 100};
    std::unique_ptr<SDC> dc;
    MeasureBenchCanvas()
    {
        image.CreateImageDC(800, 800);
        dc = std::make_unique<SDC>(&image, &scale, 1);
        // The world is 80000 units wide on 800 pixels, which leaves a margin of 10000 around
        // coordinates that stay within 30000 of the centre. Top is greater than bottom because
        // world y grows upward.
        dc->FitWorldToDevice(RECT{0, 0, 800, 800}, WorldRect{-40000, 40000, 40000, -40000}, 0);
        dc->m_interactive = 1;
    }
};

std::unique_ptr<kTriangNet> BenchNetwork()
{
    std::mt19937 rng(19);
    // The remainder is cast to signed before 30000 is taken off, since an unsigned subtraction
    // would wrap; results run from -30000 to 29999.
    auto coord = [&] { return int32_t(rng() % 60000) - 30000; };
    auto net = std::make_unique<kTriangNet>(new kRefPt(SPoint(coord(), coord())), DgmScale{2, 3, 100.0, 100});
    // The constructor already took the first reference point, so its id is read back here and the
    // loop starts at 1.
    std::vector<int32_t> ids{net->Refs.Shapes().front()->GetId()};
    for (int i = 1; i < kRefs; ++i)
        ids.push_back(net->AddRefPt(new kRefPt(SPoint(coord(), coord()))));
    for (int i = 0; i < kMarkers; ++i) {
        auto* m = new kMarkerTrPt();
        m->Reference1 = ids[rng() % ids.size()];
        m->Reference2 = ids[rng() % ids.size()];
        const kRefPt* a = net->FindRef(m->Reference1);
        const kRefPt* b = net->FindRef(m->Reference2);
        const double d = SPoint::Distance(a->Position, b->Position) / net->UnitsPerMetre;
        // Two radii of 0.75 d + 1 add up to more than d: points 100 m apart get 76 and 76.
        m->Distance1 = m->Distance2 = d * 0.75 + 1;  // the circles cross
        m->Identifier = L"M" + std::to_wstring(i);
        net->Markers.AddTail(m);
    }
    return net;
}

void BM_NetworkLayoutAndDraw(benchmark::State& state)
{
    MeasureBenchCanvas c;
    std::unique_ptr<kTriangNet> net = BenchNetwork();
    for (auto _ : state) {
        net->ReleaseTransient();
        net->Draw(*c.dc);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (kRefs + kMarkers));
}

void BM_PlainGlyphs(benchmark::State& state)
{
    MeasureBenchCanvas c;
    std::mt19937 rng(19);
    std::vector<SPoint> points;
    for (int i = 0; i < kRefs + kMarkers; ++i)
        points.emplace_back(int32_t(rng() % 60000) - 30000, int32_t(rng() % 60000) - 30000);
    const int32_t h = MeasureRules::MarkerHalfSize(*c.dc, 3);
    for (auto _ : state)
        for (const SPoint& p : points)
            MeasureRules::DrawGlyph(*c.dc, p, h, 2, 0);
    state.SetItemsProcessed(int64_t(state.iterations()) * (kRefs + kMarkers));
}

} // namespace

BENCHMARK(BM_NetworkLayoutAndDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainGlyphs)->Unit(benchmark::kMillisecond)->UseRealTime();
