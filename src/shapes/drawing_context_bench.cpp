// World/device conversions of the drawing context: cached mapping, no library call.
#include "shapes/drawing_context.h"

#include <benchmark/benchmark.h>

namespace {

void BM_SdcWorldToDevice(benchmark::State& state)
{
    CDC image;
    image.CreateImageDC(800, 600);
    const DgmScale scale(2, 2, 20.0, 100);
    SDC dc(&image, &scale, 1);
    // The mapping is set once, before timing starts, so the loop measures just the MapAxis
    // arithmetic on the cached origins and extents.
    dc.SetWorldWindow(RECT{0, 0, 800, 600}, SPoint(5000, 5000));
    int sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            sum += dc.WorldToDeviceX(i * 37) + dc.WorldToDeviceY(-i * 53);
        benchmark::DoNotOptimize(sum);
    }
    // 1000 X plus 1000 Y conversions per pass, so the reported rate is single conversions per
    // second.
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_SdcWorldToDevice);

} // namespace
