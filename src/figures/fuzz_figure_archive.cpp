// Loads untrusted bytes as any figure, then bounds, traces, draws, intersects and
// stores it. Every failure must be an archive exception, never a crash or hang.
#include <cstddef>
#include <cstdint>
#include <span>

#include "figures/closed_figures.h"
#include "figures/intersect.h"
#include "figures/ol_arc.h"
#include "figures/poly.h"
#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"
#include "shapes/matrix.h"

namespace {

SDC& Canvas()
{
    static CDC* image = [] {
        auto* d = new CDC;
        d->CreateImageDC(32, 32);
        return d;
    }();
    static SDC* dc = new SDC(image, nullptr, 1);
    return *dc;
}

void Exercise(kFigure& f)
{
    f.GetBoundRect();
    f.GetBoxBoundRect();
    f.GetCenter();
    f.Contains(SPoint(3, -7));
    f.HitTest(SPoint(100, 100), 2.5);
    f.DistanceTo(SPoint(-5, 9));
    f.Draw(Canvas());
    if (auto* e = dynamic_cast<cfEllip*>(&f)) {
        std::vector<SPoint> pts;
        e->TraceAtGap(pts, 0.5);
    }
    if (auto* c = dynamic_cast<cfCirc*>(&f)) {
        std::vector<SPoint> pts;
        c->TraceCircle(pts, 0.01);
    }
    if (auto* p = dynamic_cast<cfPolyg*>(&f)) {
        p->UpdateTrace(0.5);
        p->Contains(SPoint(1, 1));
        p->GetDimensionString();
    }
    kSingleIntersectColl coll;
    const olArc probe(SPoint(-1000, -1000), SPoint(1000, 1000));
    const olArc bend(SPoint(-1000, 0), SPoint(1000, 0), 2, SPoint(0, -500));
    if (auto* o = dynamic_cast<outlineFigure*>(&f)) {
        IntersectWith(*o, probe, coll, 0);
        IntersectWith(*o, bend, coll, 1);
        if (auto* chain = dynamic_cast<olPolyArc*>(o))
            chain->IntersectWithFigure(bend, coll, 0);
        std::vector<SPoint> pts;
        if (auto* a = dynamic_cast<olArc*>(o))
            a->AppendPoints(pts, 0.25);
    }
    std::unique_ptr<kFigure> copy(f.Clone());
    if (copy) {
        copy->Scale(1.5);
        copy->RotateAbout(0.3, SPoint(1, 2));
        copy->MirrorAboutVertical(7);
        const int32_t d[2] = {5, -5};
        copy->Offset(d);
        copy->GetBoundRect();
    }
    CArchive out;
    out.WriteObject(&f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        CArchive ar{std::span<const uint8_t>(data, size)};
        std::unique_ptr<kFigure> f = ar.ReadObject<kFigure>();
        if (f)
            Exercise(*f);
    } catch (const ArchiveException&) {
    } catch (MatrixEx* e) {
        e->Delete();
    }
    return 0;
}

// The drawing surface's font configuration keeps process-lifetime caches.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libcairo.so\n";
}
