#pragma once
// The drawing surface of the fuzz targets: a 32 x 32 pixel image whose world window
// covers the same 32 x 32 units, made once per process at the first caller's scale
// (null: none).
#include <optional>

#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"

inline SDC& FuzzCanvas(const std::optional<DgmScale>& scale = std::nullopt)
{
    static CDC* image = [] {
        auto* d = new CDC;
        d->CreateImageDC(32, 32);
        return d;
    }();
    static DgmScale* kept = scale ? new DgmScale(*scale) : nullptr;
    static SDC* dc = [] {
        auto* s = new SDC(image, kept, 1);
        if (kept)
            s->SetWorldWindow(RECT{0, 0, 32, 32}, SPoint());
        return s;
    }();
    return *dc;
}
