// Loads untrusted bytes as any figure or figure shape, then bounds, traces, draws,
// intersects, edits and stores it. Every failure must be an archive exception, never a
// crash or hang.
#include <cstddef>
#include <cstdint>
#include <span>

#include "figures/bitmap_shape.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/intersect.h"
#include "figures/ol_arc.h"
#include "figures/lasso.h"
#include "figures/poly.h"
#include "figures/text_box.h"
#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"
#include "shapes/handles.h"
#include "shapes/matrix.h"
#include "shapes/style_elements.h"
#include "tests/support/fuzz_canvas.h"

namespace {

SDC& Canvas() { return FuzzCanvas(); }

// Results are dropped, since a call only has to return or throw. The type checks are separate ifs,
// so a figure that matches several of them goes through each matching block.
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
    // The probe is given by its two ends alone, while this arc has a centre and a radius of about
    // 1118, so straight and curved crossings both run.
    const olArc bend(SPoint(-1000, 0), SPoint(1000, 0), 2, SPoint(0, -500));
    if (auto* o = dynamic_cast<outlineFigure*>(&f)) {
        // The same collection takes all hits, each overwriting the last. The two calls differ in
        // swap, which covers both orders of the distances.
        IntersectWith(*o, probe, coll, 0);
        IntersectWith(*o, bend, coll, 1);
        if (auto* chain = dynamic_cast<olPolyArc*>(o))
            chain->IntersectWithFigure(bend, coll, 0);
        std::vector<SPoint> pts;
        if (auto* a = dynamic_cast<olArc*>(o))
            a->AppendPoints(pts, 0.25);
    }
    // The edits work on a clone, so the figure written at the end has not been scaled, turned,
    // mirrored or moved.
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

void ExerciseShape(kCfWrap& s)
{
    SDC& dc = Canvas();
    s.GetBounds();
    s.GetExtent(dc, true);
    s.GetExtent(dc, false);
    s.HitTest(SPoint(3, -7), 2);
    s.DistanceTo(SPoint(-5, 9));
    kRect box;
    s.GetOrientedBox(box);
    s.Qry_DimensionString();
    s.Draw(dc);
    s.DrawSelection(dc);
    std::vector<std::unique_ptr<CHandlePoint>> handles;
    s.BuildHandles(dc, handles);
    if (auto* t = dynamic_cast<kCfTxt*>(&s))
        t->FitToText(dc);
    if (auto* r = dynamic_cast<kRSect*>(&s))
        r->GetAreaStatusText(DgmScale(2, 2, 48.0, 100), false);
    // The body is saved and loaded back into the same shape, so the clone below is made from the
    // reloaded state.
    auto body = s.SaveBodyToMemory();
    s.LoadBodyFromMemory(body.get());
    std::unique_ptr<kShape> copy(s.Clone());
    // A null clone gives a null cast, so this one test covers both a failed clone and a wrong
    // type.
    if (auto* c = dynamic_cast<kCfWrap*>(copy.get())) {
        c->Offset(5, -5);
        c->RotateAbout(0.3, SPoint(1, 2));
        c->MirrorAboutVertical(7);
        c->Scale(1.5);
        Matrix m;
        // The unequal factors ask for a change under which a circle does not stay a circle.
        m.SetScaleAbout(2.0, 0.5, SPoint(0, 0));
        c->Transform(m);
        // This starts from the shape that Transform has just changed, not from the loaded one.
        std::unique_ptr<kShape> t(c->CloneTransformed(kStyle(), m));
        c->GetBounds();
    }
    CArchive out;
    out.WriteObject(&s);
}

} // namespace

// libFuzzer calls this once for each input. Asking for CObject admits every serializable class; an
// object that is neither a figure nor a wrapper shape is simply destroyed, and a null result
// matches neither cast.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        CArchive ar{std::span<const uint8_t>(data, size)};
        std::unique_ptr<CObject> o = ar.ReadObject(RUNTIME_CLASS(CObject));
        if (auto* f = dynamic_cast<kFigure*>(o.get()))
            Exercise(*f);
        else if (auto* s = dynamic_cast<kCfWrap*>(o.get()))
            ExerciseShape(*s);
    } catch (const ArchiveException&) {
    } catch (MatrixEx* e) {
        // The exception is thrown as a pointer, so this handler has to release it, or
        // LeakSanitizer would report the input as a leak. Exception types not caught here end the
        // run.
        e->Delete();
    }
    return 0;
}

// The drawing surface's font configuration keeps process-lifetime caches.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer ignores a leak when its allocation stack passes through a library named here.
    return "leak:libfontconfig.so\nleak:libcairo.so\n";
}
