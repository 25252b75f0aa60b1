// kFMPt: archive, glyph and hit test of a measured point.
#include "capture/measure/fm_pt.h"

#include <cmath>

#include "capture/measure/measure_glyph.h"
#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/style_selector.h"

IMPLEMENT_SERIAL(kFMPt, kShape, 1)

void kFMPt::Serialize(CArchive& ar)
{
    const uint8_t schema = SerializeByte(ar, kSchema);
    kShape::Serialize(ar);
    if (ar.IsStoring()) {
        ar << uint8_t(MarkerKind) << uint8_t(EnclosureKind);
        Position.Store(ar);
        return;
    }
    // Schema 1 has no bytes for the two kinds, so they must not be read from it. Such points
    // become a plus without enclosure, and the position follows directly.
    if (schema >= 2) {
        MarkerKind = ar.ReadValue<uint8_t>();
        EnclosureKind = ar.ReadValue<uint8_t>();
    } else {
        MarkerKind = 2;
        EnclosureKind = 0;
    }
    Position.Load(ar);
}

// Carries the position alone, without schema byte or kinds.
void kFMPt::SerializeBody(CArchive& ar)
{
    if (ar.IsStoring())
        Position.Store(ar);
    else
        Position.Load(ar);
}

void kFMPt::Offset(int32_t dx, int32_t dy)
{
    // Saturation pins a point at the coordinate limit instead of letting it wrap to the opposite
    // side.
    Position = SPoint(SaturatingAdd(Position.x, dx), SaturatingAdd(Position.y, dy));
}

void kFMPt::Draw(SDC& dc)
{
    // The selector must outlive the call below, because DrawTracking picks no pen of its own.
    kStyleSelector sel(dc, GetStyle());
    DrawTracking(dc);
}

void kFMPt::DrawTracking(SDC& dc)
{
    MeasureRules::DrawGlyph(dc, Position, MeasureRules::MarkerHalfSize(dc, kHalfSizePoints), MarkerKind,
                            EnclosureKind);
}

WorldRect kFMPt::GetBoundsFor(SDC& dc) const
{
    // Uses the same half size as DrawTracking, so the two must change together.
    return MeasureRules::SquareAround(Position, MeasureRules::MarkerHalfSize(dc, kHalfSizePoints));
}

void kFMPt::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    out.push_back(std::make_unique<CCircleHandlePoint>(Position, Position, 0, kCursorCross, 3, 0, dc, -1));
}

// The hit area is a square. If HalfWeight gives 3, a tolerance of 1 grows to 4. Differences are
// taken in 64 bits because two int32 coordinates can lie too far apart for 32.
bool kFMPt::HitTest(const SPoint& p, int tolerance) const
{
    const int32_t w = GetStyle().GetDrawnLineWeight();
    const int32_t least = MeasureRules::HalfWeight(w) + 1;
    const int64_t t = tolerance > least ? tolerance : least;
    return std::llabs(int64_t(p.x) - Position.x) <= t && std::llabs(int64_t(p.y) - Position.y) <= t;
}
