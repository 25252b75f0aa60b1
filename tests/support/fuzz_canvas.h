#pragma once
// The drawing surface of the fuzz targets: a 32 x 32 pixel image whose world window
// covers the same 32 x 32 units, made once per process at the first caller's scale
// (null: none).
#include <memory>
#include <optional>

#include "platform/archive/archive.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/matrix.h"
#include "shapes/shape.h"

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

// What every loaded shape goes through: bounds, drawing, hit tests, a copy moved by every
// transform, and storing it again.
inline void FuzzShapeGeometry(kShape& s, SDC& dc)
{
    s.GetBounds();
    s.GetExtent(dc, true);
    s.Draw(dc);
    s.HitTest(SPoint(10, -10), 3);
    s.DistanceTo(SPoint(-7, 4));
    std::unique_ptr<kShape> copy(s.Clone());
    if (copy) {
        Matrix m;
        m.SetScaleAbout(1.5, -0.5, SPoint(3, 4));
        copy->Transform(m);
        copy->Scale(0.75);
        copy->Offset(13, -17);
        copy->RotateAbout(0.7, SPoint(1, 2));
        copy->MirrorAboutVertical(5);
        copy->MirrorAboutHorizontal(-5);
        copy->GetBounds();
        copy->Draw(dc);
    }
    CArchive out;
    out.WriteObject(&s);
}
