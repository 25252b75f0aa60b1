// Loads untrusted bytes as any line class (or a bare terminator after a leading 0
// byte), then recalculates, bounds, draws, hit-tests, transforms and stores it. Every
// failure must be an archive exception, never a crash or hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "figures/ol_arc.h"
#include "lines/ln_shadow.h"
#include "lines/ln_symb.h"
#include "lines/ln_term.h"
#include "lines/ln_wrap.h"
#include "lines/multi_fig_wrap.h"
#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"
#include "shapes/matrix.h"
#include "tests/support/fuzz_canvas.h"

namespace {

SDC& Canvas() { return FuzzCanvas(DgmScale(2, 2, 20.0, 100)); }

// The two casts are tested separately, and each branch adds calls that only its class offers. The
// common geometry run follows for every shape, whichever branch was taken.
void Exercise(kShape& s)
{
    SDC& dc = Canvas();
    if (auto* l = dynamic_cast<kLnWrap*>(&s)) {
        // The line is recalculated before its text placement, dimensions and segments are asked
        // for.
        l->Recalc();
        WorldRect box;
        double angle = 0;
        l->Qry_TextPlacement(&dc, box, angle);
        l->Qry_DimensionString();
        std::vector<std::unique_ptr<olArc>> segs;
        l->AppendSegments(segs, true);
    }
    if (auto* m = dynamic_cast<kMultiFigWrap*>(&s)) {
        m->LayOut(olLn(SPoint(0, 0), SPoint(5000, 300)));
        int top = 0, bottom = 0;
        m->GetUnitBand(olLn(SPoint(0, 0), SPoint(1000, 0)), top, bottom);
    }
    FuzzShapeGeometry(s, dc);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte is read below to choose the path, so empty input has to leave here.
    if (size == 0)
        return 0;
    // Only archive exceptions are swallowed. Any other exception leaves the function and counts as
    // a failure of the run.
    try {
        if (data[0] == 0) {
            // The leading 0 only selects this path and is not passed on; in the other path the
            // first byte belongs to the object stream.
            CArchive ar{std::span<const uint8_t>(data + 1, size - 1)};
            lnTerm t;
            t.Serialize(ar);
            olLn line(SPoint(0, 0), SPoint(int32_t(t.WidthUserRequestLu), 40));
            // The mask keeps the weight within 0 to 255 whatever was loaded: 0x1234 becomes 0x34,
            // or 52.
            t.RebuildWithWeight(t.WidthLu & 0xFF, line, true, true);
            WorldRect r;
            t.AccumulateBounds(r);
            t.HitTest(SPoint(1, 1), 2.0);
            t.DistanceTo(SPoint(3, 3));
            t.Draw(Canvas());
            CArchive out;
            t.Serialize(out);
            return 0;
        }
        CArchive ar{std::span<const uint8_t>(data, size)};
        std::unique_ptr<kShape> s = ar.ReadObject<kShape>();
        // A stream may hold a null object, which leaves nothing to exercise.
        if (s)
            Exercise(*s);
    } catch (ArchiveException&) {
    }
    return 0;
}
