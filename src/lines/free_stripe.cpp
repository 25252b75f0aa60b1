// kFrStrp: archive, geometry, drawing, handles, the creation gesture and the
// profile, pattern and dimension commands. Every change takes its snapshot first and
// records one undo step; nothing changes when the snapshot cannot be taken.
#include "lines/free_stripe.h"

#include <numbers>
#include <algorithm>
#include <cmath>

#include "core/res_string.h"
#include "core/model_build.h"
#include "core/text_util.h"
#include "figures/figure_ui.h"
#include "figures/offset_arc.h"
#include "figures/ol_arc.h"
#include "figures/poly.h"
#include "platform/archive/archive.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"

// An object read from an archive starts from the default constructor and is then filled by
// Serialize, so that constructor has to leave a complete stripe behind, if only one on a
// zero-length line.
IMPLEMENT_SERIAL(kFrStrp, kShape, 1)

namespace {

// The shape's own cursor, proposed once the drawing has started.
constexpr uintptr_t kFreeStripeShapeCursor = 4117;

// The text after "key=" up to the first ";", CR or LF; empty when missing.
bool DimensionValue(const std::wstring& dims, const std::wstring& key, std::wstring& out)
{
    // The "=" is part of the search text, so a key matches only where a value follows it. With
    // "_radius_=50;_rotation_=1.5" the key "_rotation_" yields "1.5". When the key is absent, the
    // result is false and out keeps its old content.
    const std::wstring k = key + L"=";
    const size_t at = dims.find(k);
    if (at == std::wstring::npos)
        return false;
    const size_t from = at + k.size();
    const size_t to = dims.find_first_of(L";\r\n", from);
    out = dims.substr(from, to == std::wstring::npos ? std::wstring::npos : to - from);
    return true;
}

// One foot in world units of the scale, halves toward zero.
int32_t OneFoot(const DgmScale& s)
{
    // World unit 2 takes unitsPerUnit as the foot itself, and so does a unit without a positive
    // size, which would otherwise divide by zero. Elsewhere the foot is converted: a size of 1.0
    // with 1000 units per unit gives 304.8, rounded to 305.
    const double size = DgmScale::WorldUnitSize(s.worldUnit);
    if (s.worldUnit == 2 || !(size > 0))
        return s.unitsPerUnit;
    return RoundHalfTowardZero(double(s.unitsPerUnit) * (0.3048 / size));
}

// The scale of the machine's drawing, or of the event's view.
DgmScale FreeStripeScaleOf(kToolContext* ctx, kCmdMachine& m)
{
    // The view's scale wins, then the one the machine's owner offers, then a default DgmScale, so
    // callers get a usable scale even with a null context.
    if (ctx && ctx->dc)
        return ctx->dc->GetScale();
    if (auto* svc = dynamic_cast<kDrawingServices*>(m.GetOwner()); svc && svc->GetDrawingScale())
        return *svc->GetDrawingScale();
    return DgmScale{};
}

// The XOR style of rubber bands.
void MakeXorStyle(kStyle& s)
{
    // XOR with white inverts each pixel, and drawing the same band again restores it: 0x00FF00
    // becomes 0xFF00FF and then 0x00FF00 again. Ntfy_CreateMouse erases its band this way, so both
    // passes must use this same style.
    s.SetLineColorRGB(0xFFFFFF, 0);
    s.SetLinePattern(0);
    s.SetLineWeight(0);
    s.ClearFill();
    s.SetRop2(7);
    s.SetBkMode(1);
}

// Handles of the profile: the outline's own, or its ends and segment middles.
void AddOutlineHandles(const outlineFigure& f, SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out)
{
    // The list may already hold other handles, so growth is compared, not emptiness. Only a figure
    // that added none of its own gets the handles built below.
    const size_t before = out.size();
    f.AddHandles(dc, out);
    if (out.size() != before)
        return;
    if (auto* chain = dynamic_cast<const olPolyArc*>(&f)) {
        // Each segment gives a handle at its start and one at its middle, both carrying the
        // segment's index. The chain's end closes the list with the last index, i - 1: three
        // segments give seven handles, the final one with index 2. An empty chain gets none.
        int i = 0;
        for (const auto& s : chain->Segments) {
            out.push_back(std::make_unique<CRectHandlePoint>(s->PtStart, s->PtStart, i, kCursorCross, 1, 2, dc, -1));
            const SPoint m = s->GetMidPoint();
            out.push_back(std::make_unique<CDiamondHandlePoint>(m, m, i, kCursorCross, 2, 4, dc, -1));
            ++i;
        }
        if (!chain->Segments.empty()) {
            const SPoint e = chain->GetEndPoint();
            out.push_back(std::make_unique<CRectHandlePoint>(e, e, i - 1, kCursorCross, 1, 3, dc, -1));
        }
        return;
    }
    const SPoint s = f.GetStartPoint(), e = f.GetEndPoint();
    out.push_back(std::make_unique<CRectHandlePoint>(s, s, 0, kCursorCross, 1, 2, dc, -1));
    out.push_back(std::make_unique<CRectHandlePoint>(e, e, 0, kCursorCross, 1, 3, dc, -1));
    // Curved figures also get a handle in the middle. A straight line keeps just its two ends.
    if (dynamic_cast<const olArc*>(&f) || dynamic_cast<const olOffsetArc*>(&f)) {
        const SPoint m = f.GetMidPoint();
        out.push_back(std::make_unique<CDiamondHandlePoint>(m, m, 0, kCursorCross, 2, 4, dc, -1));
    }
}

} // namespace

// ---- construction -------------------------------------------------------------------

kFrStrp::kFrStrp() : m_stripe(std::make_unique<olStrp>(std::make_unique<olLn>(SPoint(0, 0), SPoint(0, 0))))
{
}

// Takes ownership of base at once, so it is freed even if building the stripe throws. A null base
// is replaced by a short arc from (0, 0) to (5, 0), so m_stripe always has a figure to work on.
kFrStrp::kFrStrp(outlineFigure* base)
{
    std::unique_ptr<outlineFigure> owned(base);
    if (!owned)
        owned = std::make_unique<olArc>(SPoint(0, 0), SPoint(5, 0));
    m_stripe = std::make_unique<olStrp>(std::move(owned));
}

kFrStrp::~kFrStrp() = default;

// The stripe is copied by olStrp's copy constructor and the attributes by CopyAttributesFrom. The
// caller owns the result; CreateDropFeedback casts it straight to kFrStrp, so the concrete type
// must stay the same.
kShape* kFrStrp::Clone() const
{
    auto* c = new kFrStrp();
    c->m_stripe = std::make_unique<olStrp>(*m_stripe);
    c->CopyAttributesFrom(*this);
    return c;
}

// ---- archive ------------------------------------------------------------------------

void kFrStrp::Serialize(CArchive& ar)
{
    // The rendering library stamps 2 over the same body; the byte is not read back.
    SerializeByte(ar, ModelBuild::IsRenderingLibrary() ? 2 : 1);
    // Saving and loading run through the same calls, so the order of byte, kShape part and stripe
    // body is the stored layout. Reordering them would make existing archives unreadable.
    kShape::Serialize(ar);
    SerializeBody(ar);
}

// Holds the stripe alone, without the leading byte or the kShape part. After loading, transient
// state is released because it was made for the previous outline.
void kFrStrp::SerializeBody(CArchive& ar)
{
    m_stripe->Serialize(ar);
    if (ar.IsLoading())
        ReleaseTransient();
}

// ---- geometry -----------------------------------------------------------------------

void kFrStrp::Transform(const Matrix& m) { m_stripe->Transform(m); }

// The style is scaled with the stripe, unlike in Transform, which changes the geometry alone.
void kFrStrp::Scale(double factor)
{
    GetStyle().Scale(factor);
    m_stripe->Scale(factor);
}

void kFrStrp::Offset(int32_t dx, int32_t dy)
{
    const int32_t d[2] = {dx, dy};
    m_stripe->Offset(d);
}

void kFrStrp::RotateAbout(double angle, const SPoint& centre) { m_stripe->RotateAbout(angle, centre); }
void kFrStrp::MirrorAboutVertical(int32_t x) { m_stripe->MirrorAboutVertical(x); }
void kFrStrp::MirrorAboutHorizontal(int32_t y) { m_stripe->MirrorAboutHorizontal(y); }

namespace {
// World y grows upward here, so top gains g and bottom loses it: left 0, right 100, top 50, bottom
// 0 grown by 3 become -3, 103, 53 and -3. The saturating sums keep a rectangle near the edge of
// the number range from wrapping round, and g is widened before it is negated.
WorldRect FreeStripeGrown(WorldRect r, int32_t g)
{
    r.left = SaturatingAdd(r.left, -int64_t(g));
    r.right = SaturatingAdd(r.right, g);
    r.top = SaturatingAdd(r.top, g);
    r.bottom = SaturatingAdd(r.bottom, -int64_t(g));
    return r;
}
} // namespace

// Half the pen width plus one unit covers the line drawn around the outline; a weight of 5 adds 3,
// since the division drops the fraction. GetExtent, HitTest and DistanceTo use the same margin and
// should change together with it.
WorldRect kFrStrp::GetBounds() const { return FreeStripeGrown(m_stripe->GetBoundRect(), DrawnLineWeight() / 2 + 1); }

// Starts from the stripe's box bounds where GetBounds takes its plain bounds. Neither the context
// nor the flag affects the result.
WorldRect kFrStrp::GetExtent(SDC&, bool) const
{
    return FreeStripeGrown(m_stripe->GetBoxBoundRect(), DrawnLineWeight() / 2 + 1);
}

// The tolerance is raised to the pen margin when smaller, so a point on a thick line is hit even
// with tolerance 0.
bool kFrStrp::HitTest(const SPoint& p, int tolerance) const
{
    const int least = DrawnLineWeight() / 2 + 1;
    return m_stripe->HitTest(p, std::max(tolerance, least));
}

// Measures to the edge of the drawn line, not to its centre. With a weight of 4 the margin is 3,
// so a raw distance of 10 gives 7 and one of 2 gives 0.
double kFrStrp::DistanceTo(const SPoint& p) const
{
    const double d = m_stripe->DistanceTo(p) - (DrawnLineWeight() / 2 + 1);
    return d > 0 ? d : 0.0;
}

// ---- drawing ------------------------------------------------------------------------

void kFrStrp::Draw(SDC& dc)
{
    kStyleSelector sel(dc, GetStyle());
    m_stripe->Draw(dc);
}

void kFrStrp::DrawSelection(SDC& dc) { m_stripe->DrawSelection(dc); }

// While a pattern boundary is dragged, only its split handle is drawn; any other drag, and the
// creation gesture, shows the whole stripe's tracking picture.
void kFrStrp::DrawTracking(SDC& dc)
{
    const ksDragTracker* t = DragTrackerOf(*this);
    const auto& P = m_stripe->Patterns.items;
    if (t && t->DragKind == 12 && !P.empty()) {
        // Qry_HandleHit stored the index as an unsigned 64-bit value, so it goes back through
        // int64_t to recover its sign. An index outside the pattern list falls back to 0, which
        // exists because the list was checked for being non-empty.
        int index = int(int64_t(t->Scratch[0]));
        if (index < 0 || size_t(index) >= P.size())
            index = 0;
        // The boundary being dragged: its split handle, in magenta and in the current pen.
        m_stripe->AddPatternHandle(dc, index);
        return;
    }
    m_stripe->DrawTracking(dc);
}

void kFrStrp::DrawDragFeedback(SDC& dc, int pass)
{
    (void)pass;
    if (DragTrackerOf(*this))
        DrawTracking(dc);
}

// ---- handles and drags --------------------------------------------------------------

void kFrStrp::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    AddOutlineHandles(m_stripe->Figure(), dc, out);
    // Pattern boundaries from the second pattern on.
    m_stripe->AddPatternHandles(dc, out);
}

// Starts a handle drag. The position of the hit handle is looked up again in the stripe to learn
// its kind and index, because the handle object itself is not kept. False means no handle was hit,
// the stripe does not know the position, or no tracker came into being.
bool kFrStrp::Qry_HandleHit(const SPoint& point, SDC& dc)
{
    const CHandlePoint* h = FindHitHandle(point, &dc);
    if (!h)
        return false;
    int kind = 0, index = 0;
    double angle = 0;
    if (!m_stripe->FindHandle(h->position, &kind, &index, &angle))
        return false;
    GetStyle().BeginDrag(*this, GetExtent(dc, false), uint32_t(kind), point);
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return false;
    // The tracker carries the index through the gesture: DrawTracking, DragTo, Ntfy_DragMove and
    // Ntfy_DragEnd all read it from Scratch[0].
    t->Scratch[0] = uint64_t(int64_t(index));
    return true;
}

void kFrStrp::DragTo(const SPoint& point)
{
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return;
    // Kind 1 moves the whole shape and leaves through FollowWholeDrag, so LastPoint below is
    // updated here only for handle drags.
    if (t->DragKind == 1) {
        FollowWholeDrag(*this, *t, point);
        return;
    }
    // A pattern boundary (kind 12) follows the pointer at once; the stretches are
    // rebuilt when the drag ends.
    m_stripe->MoveHandle(point, int(t->DragKind), int(int64_t(t->Scratch[0])), 0.0);
    t->LastPoint = point;
}

void kFrStrp::Ntfy_DragMove(event_mouse& e, kCmdMachine& m)
{
    // The figure gets the event before kShape does, so a constraint it puts on the pointer takes
    // effect in the base class's handling. The view is null when the event has no context.
    if (ksDragTracker* t = DragTrackerOf(*this)) {
        kHandleDrag drag;
        drag.kind = int(t->DragKind);
        drag.index = int(int64_t(t->Scratch[0]));
        drag.view = e.GetToolContext() ? e.GetToolContext()->dc : nullptr;
        m_stripe->Figure().ConstrainHandleDrag(drag, e);
    }
    kShape::Ntfy_DragMove(e, m);
}

void kFrStrp::Ntfy_DragEnd(event_mouse& e, kCmdMachine& m)
{
    // The boundary move is worked out from the gesture's start and end points, not from the steps
    // in between. It has to come before OnDragEnd and before the base class ends the drag, while
    // the tracker still holds the index and start point.
    if (ksDragTracker* t = DragTrackerOf(*this); t && t->DragKind == 12)
        m_stripe->MovePatternBoundary(int(int64_t(t->Scratch[0])), t->StartPoint, e.point);
    m_stripe->OnDragEnd();
    kShape::Ntfy_DragEnd(e, m);
}

// ---- creation gesture ---------------------------------------------------------------

int kFrStrp::Ntfy_CreateMouse(event_mouse& e, kCmdMachine* m)
{
    (void)m;
    // The result 0 keeps the gesture going and anything else ends it. A right button release or
    // event kind 23 ends it without the figure seeing the event.
    if (e.kind == MouseKind::RightUp || e.kind == 23)
        return 1;
    ksDrawTracker* t = dynamic_cast<ksDrawTracker*>(GetStyle().FindDrawTracker());
    if (!t)
        t = GetStyle().EnsureDrawTracker();
    if (!t)
        return 1;
    kToolContext* ctx = e.GetToolContext();
    SDC* dc = ctx ? ctx->dc : nullptr;
    kStyle xorStyle;
    MakeXorStyle(xorStyle);
    int r = 0;
    // A non-zero Word means drawing has begun and a band may be on the screen. It is drawn again
    // first to erase it, before the figure changes; erasing after the change would trace the new
    // outline and leave the old one behind.
    if (t->Word) {
        e.SnapToPoint(e.lastPoint);
        if (dc) {
            kStyleSelector sel(*dc, xorStyle);
            DrawTracking(*dc);
        }
        r = m_stripe->Figure().Ntfy_CreateMouse(e, *t);
        m_stripe->RecalcEdges();
        // The new band is drawn only while the gesture goes on, so finishing leaves no XOR line on
        // the screen.
        if (r == 0 && dc) {
            kStyleSelector sel(*dc, xorStyle);
            DrawTracking(*dc);
        }
    } else {
        r = m_stripe->Figure().Ntfy_CreateMouse(e, *t);
        m_stripe->RecalcEdges();
        // Nothing was on the screen before this event, so there is nothing to erase. The first
        // band appears when the figure has just set Word.
        if (t->Word && dc) {
            kStyleSelector sel(*dc, xorStyle);
            DrawTracking(*dc);
        }
    }
    if (r != 0) {
        // The tracker is removed here, so t must not be used afterwards. The cursor choice below
        // reads t->Word and therefore belongs only on the path where the gesture continues.
        GetStyle().RemoveDrawTracker();
        m_stripe->OnDragEnd();
        return r;
    }
    if (ctx)
        FigureUi().ProposeCursor(*ctx, t->Word ? kFreeStripeShapeCursor : uintptr_t(GetCursorId()), 5);
    return 0;
}

// ---- queries ------------------------------------------------------------------------

std::wstring kFrStrp::Qry_DimensionString() const
{
    // An arc puts its own dimensions first and the dash and gap text after a ";", the separator
    // DimensionValue stops at. Other figures give the dash and gap text alone, and an empty text
    // adds no stray ";".
    const std::wstring t = m_stripe->GetDashGapString();
    if (auto* arc = dynamic_cast<const olArc*>(&m_stripe->Figure())) {
        std::wstring d = arc->GetDimensionString();
        if (!t.empty())
            d += L";" + t;
        return d;
    }
    return t;
}

// Only plain and offset arcs have a word; lines and chains return an empty string.
std::wstring kFrStrp::GetKindWord() const
{
    const outlineFigure& f = m_stripe->Figure();
    if (auto* arc = dynamic_cast<const olArc*>(&f))
        return arc->GetKindWord();
    if (dynamic_cast<const olOffsetArc*>(&f))
        return L"arc_oa";
    return {};
}

void kFrStrp::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    m_stripe->AppendStatusText(out, scale);
}

bool kFrStrp::GetToolHint(std::wstring& text) const
{
    text = LoadResString(5076);
    return true;
}

// ---- commands -----------------------------------------------------------------------

void kFrStrp::InvalidateArea(kToolContext* ctx) const
{
    // Does nothing without a context. Commands that reshape the outline call it before and after
    // the change, so that both the old and the new area are repainted.
    if (!ctx)
        return;
    if (ctx->dc)
        InvalidateShapeRect(*ctx, GetExtent(*ctx->dc, true));
    else
        InvalidateShapeRect(*ctx, GetBounds());
}

// Builds a new base figure through the old one's end points, puts it into the stripe and records
// the saved body as one undo step. Splitting and merging work on a copy of the chain at the
// event's point, so the caller must set that point for 40080 and 40081.
void kFrStrp::SetProfile(event_cmd& e, kCmdMachine& m)
{
    SnapshotPtr snap = NonEmptySnapshot(SaveBodyToMemory());
    if (!snap)
        return;
    kToolContext* ctx = e.GetToolContext();
    const outlineFigure& base = m_stripe->Figure();
    // Copied by value, because base refers to the figure that SetFigure replaces.
    const SPoint s = base.GetStartPoint(), mid = base.GetMidPoint(), end = base.GetEndPoint();
    // A plain arc has no segments to split, so splitting it turns it into a chain through start,
    // middle and end. e.command keeps the original request, and the label below compares the two:
    // such a conversion is named with string 5535, not with the split text.
    int id = e.command;
    if (id == 40080 && dynamic_cast<const olArc*>(&base))
        id = 33245;
    InvalidateArea(ctx);
    std::unique_ptr<outlineFigure> next;
    switch (id) {
    case 33240:
        next = std::make_unique<olArc>(s, end, uint8_t(0), SPoint(0, 0));
        break;
    case 33243:
        next = std::make_unique<olLn>(s, end);
        break;
    case 33244: {
        const DgmScale scale = FreeStripeScaleOf(ctx, m);
        const double w = scale.ReadLengthSetting(L"StreetDefaults", L"TravelLaneWidth", L"10 ft", 50);
        const double d = SPoint::Distance(s, end);
        // The offset is a quarter of the chord, but at most half the lane width. With a width of
        // 120, a chord of 200 gives 50, while one of 400 would give 100 and is held at 60.
        const double h = d * 0.25 <= w * 0.5 ? d * 0.25 : w * 0.5;
        next = std::make_unique<olOffsetArc>(olArc(s, end, uint8_t(0), SPoint(0, 0)), h, 1.33, 0.5);
        break;
    }
    case 33245:
        next = std::make_unique<olPolyArc>(std::vector<SPoint>{s, mid, end});
        break;
    case 40080:
    case 40081:
        if (auto* chain = dynamic_cast<const olPolyArc*>(&base)) {
            auto copy = std::make_unique<olPolyArc>(*chain);
            if (id == 40080)
                copy->SplitSegment(e.point);
            else
                copy->MergeSegments(e.point);
            next = std::move(copy);
        }
        break;
    default:
        break;
    }
    if (next)
        m_stripe->SetFigure(std::move(next));
    // The edges and DrawPatterns depend on the outline, so they are refreshed before the second
    // invalidation asks for the new extent.
    m_stripe->RecalcEdges();
    m_stripe->DrawPatterns.RemoveAll();
    ReleaseTransient();
    InvalidateArea(ctx);
    const std::wstring label = e.command == 40080 && id == 40080 ? LoadResString(40080)
                           : e.command == 40081            ? LoadResString(40081)
                                                           : LoadResString(5535);
    // A snapshot from SaveBodyToMemory goes with kCmdMorphPosition, and one from SaveStateToMemory
    // with kCmdMorphShape. Keep the pairs together when adding a command.
    m.AddCommand(new kCmdMorphPosition(m.GetOwner(), m.GetPath(), std::move(snap), label));
}

void kFrStrp::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    switch (e.command) {
    case 33350:
        // No snapshot is taken, since nothing on the shape changes here; the edit is left to the
        // command.
        m.AddCommand(new kCmdEditStyle(m.GetOwner(), m.GetPath(), LoadResString(5813), {1021}));
        return;
    case 33240:
    case 33243:
    case 33244:
    case 33245:
    case 40080:
    case 40081:
        SetProfile(e, m);
        return;
    default:
        kShape::Ntfy_event(e, m);
        return;
    }
}

// A right button release opens the context menu, with an extra entry when it lands on a handle
// that can be split or merged. Every other event goes to kShape.
void kFrStrp::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    if (e.kind != MouseKind::RightUp) {
        kShape::Ntfy_mouse(e, m);
        return;
    }
    kToolContext* ctx = e.GetToolContext();
    if (!ctx)
        return;
    std::vector<kMenuItem> items;
    SPoint at = e.point;
    if (const CHandlePoint* h = FindHitHandle(e.point, ctx->dc)) {
        const SPoint p = h->position;
        const outlineFigure& base = m_stripe->Figure();
        int id = 0;
        if (auto* chain = dynamic_cast<const olPolyArc*>(&base)) {
            const bool vertex = chain->IsVertex(p);
            // Merging needs a vertex between two segments, so the chain's two ends are excluded. A
            // handle that is not a vertex offers a split instead.
            if (vertex && chain->Segments.size() > 1 && !(p == chain->GetStartPoint()) && !(p == chain->GetEndPoint()))
                id = 40081;
            else if (!vertex)
                id = 40080;
        } else if (auto* arc = dynamic_cast<const olArc*>(&base)) {
            // On a plain arc any handle other than its ends offers the split, which SetProfile
            // carries out by turning the arc into a chain.
            if (!(p == arc->PtStart) && !(p == arc->PtStop))
                id = 40080;
        }
        if (id) {
            items.push_back({0, L""});
            items.push_back({id, id == 40080 ? LoadResString(40080) : LoadResString(40081)});
            // The menu gets the handle's exact position instead of the nearby click.
            at = p;
        }
    }
    FigureUi().ShowContextMenu(*ctx, GetContextMenuId(&e, &m), items, at);
}

void kFrStrp::SetDashOrGap(event_shapeAttrib& e, kCmdMachine& m, bool dash)
{
    kToolContext* ctx = e.GetToolContext();
    int64_t D = 0;
    // The plan may refuse the value, and then neither a snapshot nor an undo step is made.
    // Otherwise D receives the length that is applied below.
    if (!m_stripe->PlanDashOrGap(dash, e.number1, OneFoot(FreeStripeScaleOf(ctx, m)), D))
        return;
    SnapshotPtr snap = NonEmptySnapshot(SaveStateToMemory());
    if (!snap)
        return;
    m_stripe->SetDashOrGap(dash, double(D));
    InvalidateArea(ctx);
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), e.value2));
}

void kFrStrp::SetDimension(event_shapeAttrib& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    const std::wstring& key = e.value1;
    // The angle is entered in degrees and absolute, while the stored one is in radians, so the
    // command gets the difference. Entering 450 wraps to 90, or about 1.571; with a current
    // rotation of 0.5 the shape turns by about 1.071.
    if (key == L"_rotation_") {
        std::wstring text;
        double current = -1.0;
        if (DimensionValue(Qry_DimensionString(), key, text))
            current = std::wcstod(text.c_str(), nullptr);
        // Figures without a rotation leave current at -1.0 and the request is dropped. The
        // finiteness check is needed because wcstod also accepts "inf" and "nan".
        if (!std::isfinite(current) || current == -1.0)
            return;
        const double angle = std::fmod(double(e.number1), 360.0) * std::numbers::pi / 180.0 - current;
        m.AddCommand(new kCmdRotate(m.GetOwner(), m.GetPath(), angle, GetCenter()));
        return;
    }
    if (key == L"_length_" || key == L"_chord_" || key == L"_ordinate_" || key == L"_radius_") {
        auto* arc = dynamic_cast<olArc*>(&m_stripe->Figure());
        if (!arc)
            return;
        SnapshotPtr snap = NonEmptySnapshot(SaveBodyToMemory());
        if (!snap)
            return;
        // The arc is changed in place, so the old area must be measured first. When the value is
        // refused, the method leaves before repainting or recording anything.
        const WorldRect before = ctx && ctx->dc ? GetExtent(*ctx->dc, true) : GetBounds();
        if (!olArc::SetDimension(*arc, FreeStripeScaleOf(ctx, m), key, e.number1))
            return;
        if (ctx)
            InvalidateShapeRect(*ctx, before);
        m_stripe->RecalcEdges();
        m_stripe->DrawPatterns.RemoveAll();
        InvalidateArea(ctx);
        m.AddCommand(new kCmdMorphPosition(m.GetOwner(), m.GetPath(), std::move(snap), e.value2));
        // The cached handles belong to the arc's former shape.
        GetStyle().RemoveHandleCache();
        return;
    }
    if (key == L"_dash_" || key == L"_gap_")
        SetDashOrGap(e, m, key == L"_dash_");
}

void kFrStrp::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    if (GlobalUtil::EqualsNoCase(e.command, L"NEXTPATTERN")) {
        SnapshotPtr snap = NonEmptySnapshot(SaveStateToMemory());
        if (!snap)
            return;
        InvalidateArea(ctx);
        const DgmScale scale = FreeStripeScaleOf(ctx, m);
        m_stripe->NextPatternKind(e.number1, &scale);
        m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5401)));
        return;
    }
    if (GlobalUtil::EqualsNoCase(e.command, L"SETNPATTERNS")) {
        SnapshotPtr snap = NonEmptySnapshot(SaveStateToMemory());
        if (!snap)
            return;
        InvalidateArea(ctx);
        m_stripe->SetPatternCount(e.number1);
        // The label depends on the requested count: string 5201 for one pattern, 5565 for any
        // other number.
        m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap),
                                        e.number1 == 1 ? LoadResString(5201) : LoadResString(5565)));
        return;
    }
    if (GlobalUtil::EqualsNoCase(e.command, L"SETDIMENSION")) {
        SetDimension(e, m);
        return;
    }
    kShape::Exec_Command(e, m);
}

void kFrStrp::Exec_ContextCommand(event_OLEDrag& e, kCmdMachine& m)
{
    // Only kind 2 carries a command out; every other kind of drag event is ignored.
    if (e.kind != 2)
        return;
    kToolContext* ctx = e.GetToolContext();
    if (GlobalUtil::EqualsNoCase(e.text1, L"SETPROFILE")) {
        int id = 0;
        // The profile word must match in exact upper case, although the command word before it is
        // compared without regard to case. An unknown word leaves id at 0 and changes nothing.
        if (e.text2 == L"LINE")
            id = 33243;
        else if (e.text2 == L"ARC")
            id = 33240;
        else if (e.text2 == L"OFFSET")
            id = 33244;
        else if (e.text2 == L"POLYARC")
            id = 33245;
        if (!id)
            return;
        // The drop is replayed as a menu command, so both routes share SetProfile with its
        // snapshot and undo step.
        event_cmd cmd(ctx, id, LoadResString(5535));
        cmd.point = e.point;
        Ntfy_event(cmd, m);
        return;
    }
    if (GlobalUtil::EqualsNoCase(e.text1, L"SETPATTERN")) {
        InvalidateArea(ctx);
        SnapshotPtr snap = NonEmptySnapshot(SaveStateToMemory());
        if (!snap)
            return;
        const DgmScale scale = FreeStripeScaleOf(ctx, m);
        m_stripe->SetPatternKindAt(e.text2, e.point, &scale);
        InvalidateArea(ctx);
        m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5536)));
    }
}

// Accepts just the two commands that Exec_ContextCommand handles. The distance runs to the drawn
// edge, so a point on the line is accepted even with tolerance 0.
bool kFrStrp::Qry_AcceptsCommand(event_OLEDrag* e, int tolerance)
{
    if (!e || !(GlobalUtil::EqualsNoCase(e->text1, L"SETPATTERN") || GlobalUtil::EqualsNoCase(e->text1, L"SETPROFILE")))
        return false;
    return DistanceTo(e->point) <= double(tolerance);
}

// Shows the effect of a drop on a clone, so this shape stays untouched and no undo step is needed.
// The caller owns the returned shape; null means the dragged text is neither command.
kShape* kFrStrp::CreateDropFeedback(event_OLEDrag& e)
{
    const bool profile = GlobalUtil::EqualsNoCase(e.text1, L"SETPROFILE");
    const bool pattern = GlobalUtil::EqualsNoCase(e.text1, L"SETPATTERN");
    if (!profile && !pattern)
        return nullptr;
    kToolContext* ctx = e.GetToolContext();
    const double perPixel = ctx && ctx->dc ? ctx->dc->GetWorldPerPixel() : 1.0;
    // Sizes follow the screen, not the drawing. At 10 world units per pixel k is 30, giving a pick
    // tolerance of 90 and a line weight of 45; a touch screen makes all three four times as large.
    const double k = perPixel * 3.0 * (IsTouchScreen() ? 4.0 : 1.0);
    DgmScale scale;
    if (ctx && ctx->dc)
        scale = ctx->dc->GetScale();
    std::unique_ptr<kFrStrp> c(static_cast<kFrStrp*>(Clone()));
    if (profile) {
        kStrpPtrn p;
        p.position = 0;
        p.mergeable = 1;
        kStrpPtrn::InitPattern(p, 1, &scale);
        c->m_stripe->AddPattern(p);
    } else {
        std::wstring word = e.text2;
        // An invisible pattern would give no feedback at all, so a solid one stands in for it on
        // the clone.
        if (word == L"INVISIBLE")
            word = L"SINGLESOLID";
        c->m_stripe->SetPatternKindAt(word, e.point, &scale);
        // The value is clamped before the cast, because converting a double outside the int16_t
        // range is undefined.
        c->m_stripe->PickPatternAt(e.point, int16_t(std::clamp(std::ceil(3.0 * k), 0.0, 32767.0)));
    }
    const int32_t weight = RoundHalfTowardZero(k * 1.5);
    // Without the clamp a large weight would wrap in 16 bits: 70000 would become 4464.
    c->GetStyle().SetLineWeight(uint16_t(std::clamp(weight, 0, 65535)));
    return c.release();
}
