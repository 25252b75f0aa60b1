// The custom-list marker.
#include "lines/list_marker.h"

#include <cwctype>

#include "core/vi_color.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/style_selector.h"

// Keeps a list marker beside the shape that names it as companion and draws it as a double-barred
// box. A refresh registered with kDrawing runs PlaceListMarkers, which copies each such shape's
// bounds into its marker. Draw reads those bounds, so placing has to come first: until then the
// marker draws nothing.
IMPLEMENT_SERIAL(kCustomListMarker, kCallout, 2)

// ---- marker ---------------------------------------------------------------------------------

kCustomListMarker::kCustomListMarker() = default;

kCustomListMarker::kCustomListMarker(const kCustomListMarker& other)
    : kCallout(other), Label(other.Label), Links(other.Links), ListNumber(other.ListNumber),
      MarkedLeft(other.MarkedLeft), MarkedTop(other.MarkedTop), MarkedRight(other.MarkedRight),
      MarkedBottom(other.MarkedBottom)
{
}

void kCustomListMarker::SetMarkedRect(const WorldRect& r)
{
    MarkedLeft = r.left;
    MarkedTop = r.top;
    MarkedRight = r.right;
    MarkedBottom = r.bottom;
}

void kCustomListMarker::Serialize(CArchive& ar)
{
    SerializeByte(ar, kOwnSchema);
    if (ar.IsStoring()) {
        // The archive order is left, right, top, bottom, unlike the declaration; both branches
        // must keep it.
        ar << Label << MarkedLeft << MarkedRight << MarkedTop << MarkedBottom << ListNumber;
    } else {
        ar >> Label >> MarkedLeft >> MarkedRight >> MarkedTop >> MarkedBottom >> ListNumber;
    }
    kCallout::Serialize(ar);
}

void kCustomListMarker::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    std::wstring word = e.command;
    for (wchar_t& c : word)
        c = wchar_t(std::towupper(c));
    if (word == L"SETTEXT")
        return;
    kCallout::Exec_Command(e, m);
}

void kCustomListMarker::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    if (e.kind == MouseKind::LeftDouble || e.kind == MouseKind::RightUp || e.kind == MouseKind::RightDown)
        return;
    // Goes straight to kShape, so the callout's own mouse handling is skipped.
    kShape::Ntfy_mouse(e, m);
}

void kCustomListMarker::Draw(SDC& dc)
{
    if (MarkedLeft == 0 || MarkedRight == 0)
        return;
    {
        kStyleSelector sel(dc, GetStyle());
        LayoutTextBox(dc);
    }
    WorldRect box = Box().GetBoundRect();
    // A tenth of the box height serves as the gap. With MarkedRight 300, MarkedTop 500 and a box
    // 200 by 100, e is 10 and the centre is (420, 550): the box starts at 320, its frame at 310.
    int64_t e = (int64_t(box.top) - box.bottom) / 10;
    const int64_t x = int64_t(MarkedRight) + (int64_t(box.right) - box.left) / 2 + 2 * e;
    const int64_t y = int64_t(MarkedTop) + (int64_t(box.top) - box.bottom) / 2;
    Leader.PtStop = SPoint(int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)),
                           int32_t(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX)));
    // No visible leader: it starts where it ends.
    Leader.PtStart = Leader.PtStop;
    dc.SetGrayed(0);
    viColor line;
    if (GetStyle().GetLineColor(line) && line.IsNone())
        GetStyle().SetLineColorRGB(0, 0);
    kCallout::Draw(dc);
    // Read again, because the base draw ran with a new leader end.
    box = Box().GetBoundRect();
    e = (int64_t(box.top) - box.bottom) / 10;
    const auto X = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    kStyleSelector sel(dc, GetStyle());
    // The frame is e wider than the box on the left and right only; the two lines below complete
    // the double bars.
    const SPoint frame[5] = {{X(box.left - e), box.bottom}, {X(box.left - e), box.top}, {X(box.right + e), box.top},
                             {X(box.right + e), box.bottom}, {X(box.left - e), box.bottom}};
    dc.Polyline(frame, 5);
    const SPoint left[2] = {{box.left, box.bottom}, {box.left, box.top}};
    dc.Polyline(left, 2);
    const SPoint right[2] = {{box.right, box.top}, {box.right, box.bottom}};
    dc.Polyline(right, 2);
}

namespace {
// Set during static initialisation, so the drawing code can call the refresh without knowing this
// class.
const bool g_markerRefresh = [] {
    kDrawing::SetListMarkerRefresh(PlaceListMarkers);
    return true;
}();
} // namespace

void PlaceListMarkers(kLayer& layer)
{
    for (kShape* s : layer.GetShapes().Shapes()) {
        if (!s->GetCompanionId())
            continue;
        // An unknown id or a companion of another class is passed over. When two shapes name one
        // marker, the later one wins.
        if (auto* marker = dynamic_cast<kCustomListMarker*>(layer.FindShape(s->GetCompanionId())); marker && marker != s)
            marker->SetMarkedRect(s->GetBounds());
    }
}
