// What the program reaches of the measurement shapes: the "*FmPt", "*krefpt",
// "*ktriangnet" and "*StationLine" samples, the drop steps of station lines and
// reference points, the snap finders of the "Field Measurements" layer and the
// measured points line shapes make.
#include "capture/measure/measure_install.h"

#include <cmath>

#include "capture/measure/fm_pt.h"
#include "capture/measure/measure_glyph.h"
#include "capture/measure/station_ln.h"
#include "capture/measure/triang_net.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "lines/ln_wrap.h"
#include "lines/r_symb.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "streets/curb_return.h"

namespace {

// The drawing's own scale (the event's drawing, else the owner); the window's only
// when neither gives one.
DgmScale MeasureScaleOf(const kToolContext* context, const kDrawing* owner)
{
    if (context && context->drawing)
        if (const DgmScale* s = context->drawing->GetDrawingScale())
            return *s;
    if (owner)
        return owner->GetScale();
    if (context && context->dc)
        return context->dc->GetScale();
    return DgmScale();
}

// Returns newly allocated shapes as raw pointers, so ownership passes to the caller. The name
// comparison ignores case, and an empty list means that the kind is not one of these.
std::vector<kShape*> MeasureSamples(const std::wstring& kind, kLayer&, kToolContext& context)
{
    if (GlobalUtil::EqualsNoCase(kind, L"FmPt"))
        return {new kFMPt(SPoint(500, 500), 2, 1)};
    if (GlobalUtil::EqualsNoCase(kind, L"krefpt"))
        return {new kRefPt(SPoint(0, 0))};
    if (GlobalUtil::EqualsNoCase(kind, L"ktriangnet"))
        return {kTriangNet::MakeSample(MeasureScaleOf(&context, nullptr)).release()};
    if (GlobalUtil::EqualsNoCase(kind, L"StationLine"))
        return {kStationLn::MakeSample().release()};
    return {};
}

// A station line snaps its origin to a curb return of the "Streets" layer within 4
// device pixels on both axes.
void SnapStationLine(kStationLn& line, event_OLEDrag& e, kCmdMachine& m)
{
    auto* drawing = dynamic_cast<kDrawing*>(m.GetOwner());
    kLayer* streets = drawing ? drawing->FindLayer(L"Streets") : nullptr;
    if (!streets)
        return;
    kToolContext* ctx = e.GetToolContext();
    // Without a usable context one world unit counts as one pixel, so the reach becomes 4 units.
    // At 100 units per pixel it is 400.
    const double wpp = ctx && ctx->dc && ctx->dc->GetWorldPerPixel() > 0 ? ctx->dc->GetWorldPerPixel() : 1.0;
    const double reach = 4 * wpp;
    for (const kShape* s : streets->GetShapes().Shapes()) {
        const auto* curb = dynamic_cast<const kCrbRet*>(s);
        if (!curb)
            continue;
        // The differences are taken as doubles, so distant points cannot overflow 32 bits.
        const double dx = double(curb->apex.x) - line.Origin.x, dy = double(curb->apex.y) - line.Origin.y;
        if (std::fabs(dx) < reach && std::fabs(dy) < reach) {
            // The first curb return within reach in shape order is used, even if a later one is
            // nearer. The move is at most the reach on each axis, so it fits an integer.
            line.Offset(int32_t(dx), int32_t(dy));
            return;
        }
    }
}

// True means that the drop is finished here: the shape has moved into an existing network and its
// command is recorded. False means that the caller goes on with `shape`, which may have been
// adjusted or replaced by a new network.
bool MeasureDropSteps(std::unique_ptr<kShape>& shape, event_OLEDrag& e, kLayer& layer, kCmdMachine& m)
{
    if (auto* line = dynamic_cast<kStationLn*>(shape.get())) {
        line->ApplyPrintSetting();
        line->Increment = int16_t(MeasureRules::SettingInt(L"StationLine", L"Increment", 0));
        SnapStationLine(*line, e, m);
        return false;
    }
    auto* ref = dynamic_cast<kRefPt*>(shape.get());
    if (!ref)
        return false;
    for (kShape* s : layer.GetShapes().Shapes()) {
        auto* net = dynamic_cast<kTriangNet*>(s);
        if (!net)
            continue;
        // The snapshot has to be taken before the point is added, because the command needs the
        // state from before the change.
        SnapshotPtr before = net->SaveStateToMemory();
        // The network receives the pointer and `shape` is left null. The static cast is valid
        // because the dynamic cast above has already proved the type.
        net->AddRefPt(static_cast<kRefPt*>(shape.release()));
        net->ReleaseTransient();
        if (kToolContext* ctx = e.GetToolContext())
            InvalidateShapeArea(*ctx, net);
        // The network's id is pushed before GetPath is read, so that the command's path leads to
        // the network and not just to its layer. PopId then restores the path for later steps.
        m.PushId(uint32_t(net->GetId()));
        m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(before), LoadResString(5126)));
        m.PopId();
        return true;
    }
    // No network exists in this layer yet, so the point is wrapped in a new one. The caller then
    // places that network like any other dropped shape, which is why this branch adds no command.
    const DgmScale scale = MeasureScaleOf(e.GetToolContext(), dynamic_cast<kDrawing*>(m.GetOwner()));
    auto net = std::make_unique<kTriangNet>(static_cast<kRefPt*>(shape.release()), scale);
    net->GetStyle().SetLineColorRGB(0xFF0000, 0);
    shape = std::move(net);
    return false;
}

bool MeasurementPointOf(const kShape& shape, const SPoint& p, SPoint& nearest)
{
    if (const auto* line = dynamic_cast<const kStationLn*>(&shape)) {
        std::wstring text;
        // The station's text is required by the call but not used for snapping.
        return line->FindNearestStation(p, nearest, text);
    }
    if (const auto* net = dynamic_cast<const kTriangNet*>(&shape))
        return net->FindNearestMarker(p, nearest);
    const auto* symbol = dynamic_cast<const kRSymb*>(&shape);
    if (!symbol)
        return false;
    bool found = false;
    double best = 0;
    for (const kShape* s : symbol->Components.Shapes())
        if (const auto* point = dynamic_cast<const kFMPt*>(s)) {
            const double d = SPoint::DistanceSquared(p, point->Position);
            // Squared distances order points just as distances do, without the root. `found` is
            // needed because `best` starts at 0, and the strict comparison keeps the first of two
            // equally near points.
            if (!found || d < best) {
                found = true;
                best = d;
                nearest = point->Position;
            }
        }
    return found;
}

kShape* MakeFieldPoint(const SPoint& at, int markerKind, int frameKind)
{
    return new kFMPt(at, markerKind, frameKind);
}

// The initialiser runs once during static initialisation and registers all the hooks, so other
// static initialisers must not count on them being there already.
const bool kMeasureFamilyInstalled = [] {
    kLayer::AddSampleShapeMaker(MeasureSamples);
    kLayer::AddDropHook(MeasureDropSteps);
    AddMeasurementPointFinder(MeasurementPointOf);
    LineNeighbourMakers::SetFieldPoint(MakeFieldPoint);
    return true;
}();

} // namespace

// Gives other code a function to call, so that a static library build links this object and its
// initialiser runs. The sample maker, drop hook and finder are added only in that initialiser, so
// repeated calls do not add them twice.
void InstallMeasureShapes()
{
    (void)kMeasureFamilyInstalled;
    LineNeighbourMakers::SetFieldPoint(MakeFieldPoint);
}
