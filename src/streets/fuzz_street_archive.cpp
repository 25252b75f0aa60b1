// Loads untrusted bytes as any street class (a street layer as a rule), then
// recalculates, bounds, draws, hit-tests, transforms and stores it. Every failure must
// be an archive exception, never a crash or hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"
#include "shapes/matrix.h"
#include "streets/curb_return.h"
#include "streets/street.h"
#include "streets/street_layer.h"
#include "tests/support/fuzz_canvas.h"

namespace {

SDC& StreetCanvas() { return FuzzCanvas(DgmScale(2, 2, 20.0, 100)); }

void ExerciseStreetShape(kShape& s)
{
    SDC& dc = StreetCanvas();
    if (auto* layer = dynamic_cast<kStrtLayer*>(&s)) {
        layer->RecalcStreets(nullptr, {{L"legacyIsect", L"true"}});
        layer->RecalcStreets(nullptr, {{L"intersectionDebug", L"true"}});
    }
    if (auto* street = dynamic_cast<kStrt*>(&s)) {
        street->LayOutComponents();
        street->ContainsPoint(SPoint(3, 4));
        street->Qry_DimensionString();
        double angle = 0;
        street->Qry_VehicleRotation(SPoint(1, 1), &angle);
    }
    s.DrawSelection(dc);
    FuzzShapeGeometry(s, dc);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        CArchive ar{std::span<const uint8_t>(data, size)};
        std::unique_ptr<kShape> s = ar.ReadObject<kShape>();
        if (s)
            ExerciseStreetShape(*s);
    } catch (ArchiveException&) {
    }
    return 0;
}
