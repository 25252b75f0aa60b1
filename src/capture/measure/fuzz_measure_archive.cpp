// Loads untrusted bytes as any measurement class (measured point, station line,
// reference point, marker point, triangulation network), then lays it out, draws it
// on screen and in print, hit-tests, transforms and stores it. Every failure must be
// an archive exception, never a crash or hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "capture/measure/fm_pt.h"
#include "capture/measure/station_ln.h"
#include "capture/measure/triang_net.h"
#include "platform/archive/archive.h"
#include "shapes/broadcast.h"
#include "shapes/drawing_context.h"
#include "tests/support/fuzz_canvas.h"

namespace {

void ExerciseMeasureShape(kShape& s)
{
    SDC& dc = FuzzCanvas(DgmScale(2, 2, 20.0, 100));
    kBroadcastResources record;
    s.Ntfy_Broadcast(L"FMPRINT_MARKERS", L"1", record);
    dc.m_interactive = 1;
    s.Draw(dc);
    dc.m_interactive = 0;
    s.DrawPass2(dc);
    s.HitTest(SPoint(2, -3), 1);
    if (auto* line = dynamic_cast<kStationLn*>(&s)) {
        SPoint at;
        std::wstring text;
        line->FindNearestStation(SPoint(5, 5), at, text);
        line->GetBaseline();
    }
    if (auto* net = dynamic_cast<kTriangNet*>(&s)) {
        SPoint at;
        net->FindNearestMarker(SPoint(5, 5), at);
        net->GetCenter();
    }
    FuzzShapeGeometry(s, dc);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        CArchive ar{std::span<const uint8_t>(data, size)};
        std::unique_ptr<kShape> s = ar.ReadObject<kShape>();
        if (s)
            ExerciseMeasureShape(*s);
    } catch (ArchiveException&) {
    }
    return 0;
}
