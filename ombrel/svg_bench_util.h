#pragma once
// Benchmark utility: the peer of the shape writers, the program's renderer drawing a
// drawing into an SVG device context, timed per iteration.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "drawing/drawing.h"
#include "platform/gdi/device_context.h"
#include "shapes/drawing_context.h"

namespace OmbrelBench {

// Each iteration renders the drawing (`fresh` makes it anew when given) into a scratch
// SVG file named after `tag`, removed at the end.
template <typename MakeDrawing>
void RenderToSvgDC(benchmark::State& state, const char* tag, MakeDrawing fresh)
{
    const std::string path = "/tmp/" + std::string(tag) + "_" + std::to_string(::getpid()) + ".svg";
    for (auto _ : state) {
        auto holder = fresh();
        kDrawing* drawing = &*holder;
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

inline void RenderToSvgDC(benchmark::State& state, const char* tag, kDrawing& drawing)
{
    RenderToSvgDC(state, tag, [&drawing]() { return &drawing; });
}

} // namespace OmbrelBench
