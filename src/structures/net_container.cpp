// The container base of circuits and form layouts, and the symbol-carrying element.
#include "structures/net_container.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <limits>

#include "core/res_string.h"
#include "core/text_util.h"
#include "core/vi_color.h"
#include "drawing/drawing_ui.h"
#include "lines/ln_symb.h"
#include "lines/ln_wrap.h"
#include "lines/r_symb.h"
#include "platform/archive/archive.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/style.h"
#include "shapes/style_selector.h"
#include "shapes/symbol_ring.h"
#include "shapes/text_style.h"
#include "structures/circuit.h"
#include "structures/form_layout.h"

namespace {

constexpr double kNetShapePi = 3.141592653589793;
constexpr double kNetShapeTwoPi = 6.28318531;

// Compares distances without a square root. The differences are taken in double, so coordinates at
// opposite ends of the int32 range do not overflow.
double NetShapeSquared(const SPoint& a, const SPoint& b)
{
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return dx * dx + dy * dy;
}

// World units per pixel, or 1.0 when there is no context, no device context or no positive scale,
// so callers can multiply by the result unchecked.
double NetShapeWorldPerPixel(kToolContext* ctx)
{
    return ctx && ctx->dc && ctx->dc->GetWorldPerPixel() > 0 ? ctx->dc->GetWorldPerPixel() : 1.0;
}

void NetShapeGrow(WorldRect& r, bool& any, const WorldRect& b)
{
    // The first box replaces r instead of being joined to it; a union with the zero rectangle
    // would pull the origin into the result.
    if (!any)
        r = b;
    else
        RectUnion(r, b);
    any = true;
}

} // namespace

// ---- free helpers ---------------------------------------------------------------------------

std::unique_ptr<ShapeMemBlock> SaveNetworkLine(const olLn& line)
{
    CArchive ar;
    // Serialize works in both directions and so needs a line it may change; the copy keeps the
    // caller's line const.
    olLn copy = line;
    copy.Serialize(ar);
    return std::make_unique<ShapeMemBlock>(ar.TakeStoredBytes());
}

bool LoadNetworkLine(const ShapeMemBlock& bytes, olLn& line)
{
    try {
        CArchive ar{std::span<const uint8_t>(bytes)};
        // Reads into a temporary, so a stream that breaks off halfway leaves the caller's line as
        // it was and only the return value tells.
        olLn read;
        read.Serialize(ar);
        line = read;
        return true;
    } catch (const ArchiveException&) {
        return false;
    }
}

// Gives the slope in whole degrees, from 0 up to 178, regardless of which end is the start: an
// angle normalised to 225 degrees folds to 45. Nearly level and nearly upright lines are
// straightened, so 179 gives 0 and 91 gives 90.
int FormLineDragDegrees(const olLn& line)
{
    double a = 2 * kNetShapePi - LineAngle(line.PtStart, line.PtStop);
    a = NormalizeAngle(a, 4);
    if (a > kNetShapePi)
        a -= kNetShapePi;
    int deg = RoundHalfAwayFromZero(a / 0.017453293);
    if (deg == 360)
        deg = 0;
    if (deg < 2 || deg > 178)
        deg = 0;
    if (deg >= 89 && deg <= 91)
        deg = 90;
    return deg;
}

std::unique_ptr<kLnSymb> LoadNetworkLineSymbol(const std::wstring& key, const DgmScale& scale)
{
    kRingSymbol entry;
    if (key.empty() || !SymbolCatalogue().FindSymbol(key, entry))
        return nullptr;
    std::wstring error;
    std::unique_ptr<kShape> shape(SymbolCatalogue().LoadSymbolShape(entry, scale, error));
    // The shape stays in its unique_ptr until its class is confirmed, so one of another class is
    // deleted here. The error text is dropped; callers learn of any failure only through the null
    // result.
    if (!shape || !shape->IsKindOf(RUNTIME_CLASS(kLnSymb)))
        return nullptr;
    return std::unique_ptr<kLnSymb>(static_cast<kLnSymb*>(shape.release()));
}

// Counts edge crossings to the right of the point; an odd count means inside. The test on yi and
// yj also keeps level edges out of the division by yj - yi.
bool NetworkQuadContains(const SPoint* c, const SPoint& p)
{
    bool inside = false;
    for (int i = 0, j = 3; i < 4; j = i++) {
        const double xi = c[i].x, yi = c[i].y, xj = c[j].x, yj = c[j].y;
        if ((yi > p.y) != (yj > p.y) && p.x < (xj - xi) * (p.y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    if (inside)
        return true;
    // Points within half a unit of an edge count too, so a quad of zero width, which has no
    // inside, can still be hit along its length.
    for (int i = 0, j = 3; i < 4; j = i++)
        if (SPoint::Distance(ClosestPointOnSegment(p, c[j], c[i]), p) <= 0.5)
            return true;
    return false;
}

double NetworkPixels(kToolContext* context, double pixels)
{
    return pixels * NetShapeWorldPerPixel(context);
}

// Converts a pixel tolerance to world units and makes it four times as wide on a touch screen: 3
// pixels at 10 units each give 30, or 120 by touch.
double NetworkToolTolerance(kToolContext* context, double pixels)
{
    return NetworkPixels(context, pixels) * (IsTouchScreen() ? 4 : 1);
}

bool NetworkAltHeld(kToolContext* context)
{
    return context && DrawingUi().IsAltKeyDown(context->window);
}

const DgmScale* NetworkCmdScale(kCmdMachine& m)
{
    if (auto* d = dynamic_cast<kDrawingServices*>(m.GetOwner()))
        return d->GetDrawingScale();
    return nullptr;
}

double NetworkAngleArgument(const std::wstring& text)
{
    // Whole degrees only: "45.9" is read as 45, and text that does not begin with a number gives
    // 0.
    return double(std::wcstol(text.c_str(), nullptr, 10)) * kNetShapePi / 180;
}

// Builds two lines parallel to a-b, one on each side at the tolerance. From (0,0) to (100,0) with
// a tolerance of 5 they run at y = 5 and y = -5. If the points coincide or the tolerance is below
// 1, both lie on the span itself. The caller receives a newly allocated shape.
kRSymb* NetworkSpanPreview(const SPoint& a, const SPoint& b, double tolerance)
{
    const double t = tolerance;
    const double length = SPoint::Distance(a, b);
    const bool offset = length > 0 && std::abs(t) >= 1;
    const double nx = offset ? -(double(b.y) - a.y) / length * t : 0, ny = offset ? (double(b.x) - a.x) / length * t : 0;
    std::vector<std::unique_ptr<kShape>> sides;
    for (const double k : {1.0, -1.0}) {
        const int32_t dx = RoundHalfAwayFromZero(k * nx), dy = RoundHalfAwayFromZero(k * ny);
        sides.push_back(std::make_unique<kLnWrap>(new olLn(SPoint(SaturatingAdd(a.x, dx), SaturatingAdd(a.y, dy)),
                                                           SPoint(SaturatingAdd(b.x, dx), SaturatingAdd(b.y, dy)))));
    }
    auto* preview = new kRSymb(sides);
    preview->GetStyle().SetLineWeight(uint16_t(std::clamp(t, 0.0, 65535.0)));
    return preview;
}

// ---- the member collection ------------------------------------------------------------

void kNetMembers::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    if (ar.IsLoading())
        m_maxId = 0;
    kShapeManager::Serialize(ar);
    if (ar.IsStoring())
        return;
    kToolContext none;
    DeselectAll(none);
    // Other methods cast members to the family's line and element types, so a loaded member of any
    // other class is refused here by an exception.
    for (kShape* s : Shapes())
        if (!m_family.Holds(*s))
            throw ArchiveException(ArchiveException::badClass, m_family.strangerMessage);
}

// ---- members --------------------------------------------------------------------------------

bool kNetworkShape::GetActivePart(kShape*& part) const
{
    // The active part is the first selected member. The result is cleared first, so part is null
    // on every false return, also when the selected id is no longer found.
    part = nullptr;
    const kShapeManager& coll = Net().Collection();
    if (coll.Selection().empty())
        return false;
    kShape* s = nullptr;
    if (!coll.Lookup(coll.Selection().front(), s))
        return false;
    part = s;
    return true;
}

bool kNetworkShape::AdoptMembers(std::vector<kShape*>& members)
{
    if (members.empty())
        return false;
    kShapeManager& coll = Net().Collection();
    for (kShape* s : members)
        coll.AddTail(s);
    // The collection now holds the shapes; emptying the list keeps the caller from using or
    // deleting them as its own. An empty list returns false and changes nothing.
    members.clear();
    return true;
}

// Rebuilds the collection line by line, each line followed by clones of its elements. Elements are
// reached through their line, so one whose lineId matches no line is not copied.
void kNetworkShape::CopyMembersFrom(const kNetworkShape& source)
{
    CopyAttributesFrom(source);
    kShapeManager& coll = Net().Collection();
    kToolContext none;
    coll.DeselectAll(none);
    coll.DeleteAll();
    const kLineNetwork src = source.Net();
    for (kNetLine* l : src.CollectLines()) {
        const int32_t id = coll.AddTail(l->Clone());
        std::vector<kNetElement*> elements;
        src.GetElementsOfLine(uint32_t(l->GetId()), elements);
        for (kNetElement* e : elements) {
            kShape* c = e->Clone();
            if (!c)
                continue;
            // The cloned line got its id from this collection, so the element must be tied to that
            // one; the id it was cloned with refers to the source's line.
            static_cast<kNetElement*>(c)->lineId = uint32_t(id);
            coll.AddTail(c);
        }
    }
}

// Keeps the cache parallel to CollectLines: entry i is the drawn form of line i. When the counts
// agree the entries are overwritten in place, otherwise the list is built anew.
void kNetworkShape::RefreshLineCache()
{
    std::vector<olLn>& cache = Caches().lines;
    const std::vector<kNetLine*> lines = Net().CollectLines();
    if (cache.size() != lines.size()) {
        cache.clear();
        for (const kNetLine* l : lines)
            cache.push_back(l->drawnLine);
        return;
    }
    for (size_t i = 0; i < lines.size(); ++i)
        cache[i] = lines[i]->drawnLine;
}

// Orders the lines by how near their closer end lies to the frame's centre, nearest first. Only
// strictly smaller keys swap, so lines at equal distance keep their order and the loop comes to an
// end.
void kNetworkShape::SortLinesByCentreDistance()
{
    const SPoint c = Caches().frame.GetBoxCenter();
    const kLineNetwork net = Net();
    std::vector<kNetLine*> lines = net.CollectLines();
    auto key = [&](const kNetLine* l) {
        return std::min(NetShapeSquared(c, l->planLine.PtStart), NetShapeSquared(c, l->planLine.PtStop));
    };
    bool swapped = false;
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 1; i < lines.size(); ++i)
            if (key(lines[i]) < key(lines[i - 1])) {
                std::swap(lines[i], lines[i - 1]);
                again = swapped = true;
            }
    }
    if (!swapped)
        return;
    // Going backwards leaves the first line rearmost: for A, B, C the calls run C, B, A. Elements
    // are not sent back, so they stay in front of the lines.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        net.Collection().SendToBack((*it)->GetId());
}

// Reads bodies into members that already exist. The stored count is read only to move past it, so
// on loading the collection must hold the same members in the same order as when it was stored.
void kNetworkShape::SerializeMemberBodies(CArchive& ar)
{
    kShapeManager& coll = Net().Collection();
    if (ar.IsStoring())
        ar << uint32_t(coll.GetCount());
    else
        (void)ar.ReadValue<uint32_t>();
    for (kShape* s : coll.Shapes())
        s->SerializeBody(ar);
}

bool kNetworkShape::RecalcNetworkAfterMove(kShape& line, const ShapeMemBlock* oldLine)
{
    const kLineNetwork net = Net();
    kShape* own = nullptr;
    // Matching the id is not enough, since a line of another container can carry the same one; the
    // pointer must agree as well. The class test makes the cast below valid.
    if (!net.Collection().Lookup(line.GetId(), own) || own != &line || !line.IsKindOf(net.Family().lineClass))
        return false;
    olLn old;
    // Without a readable old line there is nothing to measure the move against, so the other parts
    // do not follow, but the network is still recalculated.
    if (oldLine && LoadNetworkLine(*oldLine, old))
        Net().FollowMovedLine(static_cast<kNetLine&>(line), old);
    Recalc();
    return true;
}

// ---- editing ----------------------------------------------------------------------------------

kShape* kNetworkShape::SelectPartAt(const SPoint& point, double tolerance, kToolContext* context)
{
    kShapeManager& coll = Net().Collection();
    kToolContext none;
    kToolContext& ctx = context ? *context : none;
    kShape* hit = nullptr;
    const auto& list = coll.Shapes();
    // Searches from the tail, so where parts overlap the one latest in the list wins.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if ((*it)->HitTest(point, int(tolerance))) {
            hit = *it;
            break;
        }
    kShape* active = nullptr;
    const bool hadActive = GetActivePart(active);
    if (hadActive && active == hit)
        return hit;
    if (hadActive)
        coll.DeselectAll(ctx);
    // The handles shown are the active part's (the container has none of its own).
    if (hadActive || hit)
        ClearHandles();
    if (hit)
        coll.SelectShape(hit, ctx);
    // Redraws only when the selection passes between the whole container and a part. A change from
    // one part to another asks for no redraw here.
    if (context && ((hit && !hadActive) || (!hit && hadActive)))
        Invalidate(*context);
    return hit;
}

bool kNetworkShape::DeleteActivePart()
{
    kShape* part = nullptr;
    if (!GetActivePart(part))
        return false;
    const kLineNetwork net = Net();
    const bool isLine = part->IsKindOf(net.Family().lineClass);
    // At least two lines must remain: with three lines one can go, with two the call returns
    // false. Elements can be deleted regardless.
    if (isLine && net.CollectLines().size() < 3)
        return false;
    const int32_t id = part->GetId();
    kShapeManager& coll = net.Collection();
    kToolContext none;
    coll.DeselectAll(none);
    if (isLine) {
        // A line's elements go with it, as their lineId would otherwise name a line that no longer
        // exists. The selection was dropped beforehand, so it does not refer to deleted parts.
        std::vector<kNetElement*> elements;
        net.GetElementsOfLine(uint32_t(id), elements);
        for (kNetElement* e : elements)
            delete coll.RemoveById(e->GetId());
    }
    delete coll.RemoveById(id);
    Recalc();
    return true;
}

// Returns the first line in collection order within reach, not the nearest. verticalOnly demands
// exactly equal x at both ends. The outputs are written only on success.
bool kNetworkShape::FindLineUnder(const SPoint& point, double tolerance, bool verticalOnly, double length,
                                  int32_t& lineId, double& position) const
{
    for (const kNetLine* l : Net().CollectLines()) {
        if (verticalOnly && l->planLine.PtStart.x != l->planLine.PtStop.x)
            continue;
        // The whole drawn width can be hit, plus one unit, even when the tolerance is smaller.
        const double tol = std::max(tolerance, l->GetHalfWidth() + 1.0);
        if (!l->planLine.HitTest(point, tol))
            continue;
        lineId = l->GetId();
        const double L = l->planLine.GetLength();
        // Position is a fraction of the line measured from its start: 50 units along a line of 200
        // gives 0.25. Without an element length, or on a line of no length, it is the middle, 0.5.
        position = length > 0 && L > 0 ? SPoint::Distance(l->planLine.PtStart, point) / L : 0.5;
        return true;
    }
    return false;
}

double kNetworkShape::ElementLength(const std::wstring& text, const DgmScale& scale, double fallback)
{
    int32_t lu = 0;
    if (!text.empty() && scale.ParseUserLength(text, lu))
        return lu;
    return fallback;
}

// Lays a long probe through P at the given angle, cuts it at the lines it crosses on either side,
// and then snaps to line ends. A side with no crossing ends freely at distance h from P.
kNetworkShape::NewLineEnds kNetworkShape::PlaceLineAcross(const SPoint& P, double angle, int32_t h,
                                                          double tolerance, bool snapAtTolerance) const
{
    const WorldRect b = GetBounds();
    // Makes the probe reach past the whole network from P: bounds of 300 by 200 give 2 * 500 +
    // 1000 = 2000 units each way. The cap at 1e9 keeps the later conversion within range.
    const double c = 2 * ((double(b.right) - b.left) + (double(b.top) - b.bottom)) + 1000;
    const int64_t ci = int64_t(std::min(c, 1.0e9));
    olLn probe(SPoint(SaturatingAdd(P.x, -ci), P.y), SPoint(SaturatingAdd(P.x, ci), P.y));
    if (angle != 0 && std::isfinite(angle)) {
        probe.PtStart.RotateAbout(angle, P);
        probe.PtStop.RotateAbout(angle, P);
    }
    const SPoint E1 = probe.PtStart, E2 = probe.PtStop;
    auto along = [&](const SPoint& toward) {
        SPoint q = P;
        q.MoveToward(toward, h);
        return q;
    };
    std::vector<std::pair<SPoint, const kNetLine*>> hits;
    for (const kNetLine* l : Net().CollectLines()) {
        SPoint x;
        if (SegmentIntersection(probe, l->planLine, x))
            hits.push_back({x, l});
    }
    SPoint start = along(E1), end = along(E2);
    const kNetLine *startLine = nullptr, *endLine = nullptr;
    if (hits.size() == 1) {
        // A tie puts the crossing at the new line's end.
        const SPoint X = hits[0].first;
        // A single crossing replaces whichever default end is nearer to it; the other end stays
        // free at distance h.
        if (NetShapeSquared(X, start) < NetShapeSquared(X, end)) {
            start = X;
            startLine = hits[0].second;
        } else {
            end = X;
            endLine = hits[0].second;
        }
    } else if (hits.size() > 1) {
        // The probe's far ends serve as starting values. Each crossing belongs to the side whose
        // probe end is nearer, and the one closest to P wins: level crossings at -80, -30 and 50
        // from P give a line from -30 to 50.
        start = E1;
        end = E2;
        for (const auto& [X, l] : hits) {
            if (NetShapeSquared(X, E1) < NetShapeSquared(X, E2)) {
                if (NetShapeSquared(X, P) < NetShapeSquared(start, P)) {
                    start = X;
                    startLine = l;
                }
            } else if (NetShapeSquared(X, P) < NetShapeSquared(end, P)) {
                end = X;
                endLine = l;
            }
        }
        // An end still at the probe's tip found no crossing on its side, so it is brought back to
        // distance h and marked as free.
        if (start == E1) {
            start = along(E1);
            startLine = nullptr;
        }
        if (end == E2) {
            end = along(E2);
            endLine = nullptr;
        }
    }
    auto near = [&](double d) { return snapAtTolerance ? d <= tolerance : d < tolerance; };
    SPoint d(0, 0);
    // Sets one shift that is applied to both ends below, so snapping moves the new line as a whole
    // and keeps its slope. If both ends are near a line end, the later call for the end overrides
    // the start's shift.
    auto snapTo = [&](const kNetLine* l, const SPoint& p) {
        if (!l)
            return;
        if (near(SPoint::Distance(p, l->planLine.PtStart)))
            d = SPoint(l->planLine.PtStart.x - p.x, l->planLine.PtStart.y - p.y);
        else if (near(SPoint::Distance(p, l->planLine.PtStop)))
            d = SPoint(l->planLine.PtStop.x - p.x, l->planLine.PtStop.y - p.y);
    };
    snapTo(startLine, start);
    snapTo(endLine, end);
    NewLineEnds out;
    out.start = SPoint(SaturatingAdd(start.x, d.x), SaturatingAdd(start.y, d.y));
    out.end = SPoint(SaturatingAdd(end.x, d.x), SaturatingAdd(end.y, d.y));
    out.startOnLine = startLine != nullptr;
    out.endOnLine = endLine != nullptr;
    return out;
}

void kNetworkShape::AddNewLine(kNetLine* line, kToolContext* context)
{
    kShapeManager& coll = Net().Collection();
    kToolContext none;
    line->InheritStyle(GetStyle());
    // The old selection goes first and the new line is selected last, which makes it the active
    // part. The order also matters for sorting, which uses the frame as it stood before Recalc.
    coll.DeselectAll(context ? *context : none);
    coll.AddTail(line);
    SortLinesByCentreDistance();
    Recalc();
    coll.SelectShape(line, context ? *context : none);
}

bool kNetworkShape::RecordLineWidth(int32_t width, kToolContext* context, kCmdMachine& m)
{
    // The snapshot must precede the change, because the recorded command carries the earlier
    // state. If it fails, the width stays as it was and no command is added.
    std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
    if (!snap)
        return false;
    if (context)
        Invalidate(*context);
    GetStyle().SetLineWeight(uint16_t(width));
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5533)));
    return true;
}

// Dragging a line out offers a command that adds another line at the same slope; an upright line
// sends "90". The bytes go into the tool context for the drag to pick up.
void kNetworkShape::StartLineDragOut(const kShape* hit, const kNetFamily& family, kToolContext* context)
{
    if (!hit || !hit->IsKindOf(family.lineClass) || !context)
        return;
    kCommandRecord r;
    r.cmd = family.addLineCommand;
    r.subCmd = std::to_wstring(FormLineDragDegrees(static_cast<const kNetLine*>(hit)->planLine));
    r.dragCursor = family.addLineCommand;
    context->dragData = std::make_shared<std::vector<uint8_t>>(r.Write());
    context->dragFormat = ClipFormat::Command;
}

void kNetworkShape::Ntfy_Selected(event_mouse& e)
{
    kToolContext* ctx = e.GetToolContext();
    SelectPartAt(e.point, NetworkToolTolerance(ctx, 3), ctx);
}

void kNetworkShape::Ntfy_Deselected(kToolContext& context)
{
    Net().Collection().DeselectAll(context);
    ClearHandles();
}

void kNetworkShape::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    kShape* part = nullptr;
    // An active part receives the event alone; the container acts on it only when no part is
    // active.
    if (GetActivePart(part)) {
        part->RouteEvent(e, m);
        return;
    }
    if (e.command == 33350) {
        m.AddCommand(new kCmdEditStyle(m.GetOwner(), m.GetPath(), StyleStepTitle(), {1021, 1022}));
        return;
    }
    kShape::Ntfy_event(e, m);
}

bool kNetworkShape::Qry_CommandEnabled(int32_t id, std::wstring* text) const
{
    kShape* part = nullptr;
    // A part that declines does not settle the matter: the container is asked next, so either of
    // them can enable a command.
    if (GetActivePart(part) && part->Qry_CommandEnabled(id, text))
        return true;
    return kShape::Qry_CommandEnabled(id, text);
}

void kNetworkShape::Ntfy_keyboard(event_keyboard& e, kCmdMachine& m)
{
    kShape* part = nullptr;
    if (e.kind != 0 || !GetActivePart(part)) {
        kShape::Ntfy_keyboard(e, m);
        return;
    }
    if (e.key >= 37 && e.key <= 40) {
        // The part's id is on the path while it handles the key, so commands recorded then address
        // the part and not the container. Each push needs its pop.
        m.PushId(uint32_t(part->GetId()));
        part->Ntfy_keyboard(e, m);
        m.PopId();
        return;
    }
    if (e.key != 46) {
        kShape::Ntfy_keyboard(e, m);
        return;
    }
    const kLineNetwork net = Net();
    // Kept for the command title below, since the part is deleted by then. The line count is
    // tested here as well, so a refused deletion takes no snapshot and records no command.
    const bool isLine = part->IsKindOf(net.Family().lineClass);
    if (isLine && net.CollectLines().size() < 3)
        return;
    std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
    if (!snap)
        return;
    if (kToolContext* ctx = e.GetToolContext())
        part->Invalidate(*ctx);
    DeleteActivePart();
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(isLine ? 5048 : 5043)));
}

// ---- geometry -----------------------------------------------------------------------------------

void kNetworkShape::Scale(double factor)
{
    if (!std::isfinite(factor))
        return;
    GetStyle().Scale(factor);
    for (kShape* s : Net().Collection().Shapes())
        s->Scale(factor);
    Recalc();
}

void kNetworkShape::Offset(int32_t dx, int32_t dy)
{
    for (kShape* s : Net().Collection().Shapes())
        s->Offset(dx, dy);
    const int32_t d[2] = {dx, dy};
    // kNetCaches gives access to the container's own caches, so writing through this const local
    // changes them. Frame, lines and label corners move along with the members, which makes a
    // Recalc unnecessary.
    const kNetCaches caches = Caches();
    caches.frame.Offset(d);
    for (olLn& l : caches.lines)
        l.Offset(d);
    for (SPoint& c : LabelCorners.pt)
        c = SPoint(SaturatingAdd(c.x, dx), SaturatingAdd(c.y, dy));
}

WorldRect kNetworkShape::GetBounds() const
{
    WorldRect r{};
    bool any = false;
    for (kShape* s : Net().Collection().Shapes())
        NetShapeGrow(r, any, s->GetBounds());
    return r;
}

// The full extent asks every member; the quick one relies on the box stored by the last Draw and
// skips it while empty. The label's corners count only while the label is shown.
WorldRect kNetworkShape::GetExtent(SDC& dc, bool full) const
{
    const kNetCaches caches = Caches();
    WorldRect r = caches.frame.GetBoundRect();
    if (full) {
        for (kShape* s : Net().Collection().Shapes())
            RectUnion(r, s->GetExtent(dc, true));
    } else if (!caches.extent.IsEmpty()) {
        RectUnion(r, caches.extent);
    }
    if (LabelShown)
        RectUnionQuad(r, LabelCorners);
    return r;
}

bool kNetworkShape::HitFrameOrElement(const SPoint& p, int tolerance, const SPoint& centre, double width,
                                      double height, double rotation) const
{
    // Twice the tolerance, as the rectangle grows about its centre: width 100 with tolerance 3
    // becomes 106, three more on each side. A negative tolerance counts as zero.
    const double grow = 2 * std::ceil(double(std::max(tolerance, 0)));
    const double w = width + grow, h = height + grow;
    if (w > 0 && h > 0) {
        const cfRect grown(centre, int32_t(std::min(w, 2.0e9)), int32_t(std::min(h, 2.0e9)), rotation);
        if (NetworkQuadContains(grown.Corners().pt, p))
            return true;
    }
    for (const kNetElement* e : Net().CollectElements())
        if (e->HitTest(p, tolerance))
            return true;
    return false;
}

double kNetworkShape::DistanceTo(const SPoint& p) const
{
    // With no members the result stays at the largest double, so an empty container never appears
    // to be the nearest shape.
    double d = std::numeric_limits<double>::max();
    for (kShape* s : Net().Collection().Shapes())
        d = std::min(d, s->DistanceTo(p));
    return d;
}

kShape* kNetworkShape::FindByPath(const std::vector<uint32_t>& path, size_t index, size_t end)
{
    // The ids from index up to end are still to be followed, one per level; when none is left,
    // this shape is the target. An unknown id or a path that is too short gives null.
    if (index == end)
        return this;
    if (index >= path.size())
        return nullptr;
    kShape* s = nullptr;
    if (!Net().Collection().Lookup(int32_t(path[index]), s))
        return nullptr;
    return s->FindByPath(path, index + 1, end);
}

bool kNetworkShape::CollectIds(std::vector<uint32_t>& ids) const
{
    // The container's id comes before the active part's, the outer-to-inner order in which
    // FindByPath walks down.
    ids.push_back(uint32_t(GetId()));
    kShape* part = nullptr;
    if (GetActivePart(part))
        part->CollectIds(ids);
    return true;
}

void kNetworkShape::ReleaseTransient()
{
    kShape* part = nullptr;
    if (GetActivePart(part))
        part->ReleaseTransient();
    const kNetCaches caches = Caches();
    // Emptied caches are recognised as such: GetExtent passes over an empty extent, and
    // DrawSelection refills an empty line list.
    caches.extent = WorldRect{};
    caches.lines.clear();
    kShape::ReleaseTransient();
}

void kNetworkShape::PropagateStyle()
{
    Net().PassStyleToParts(GetStyle());
    Recalc();
}

// ---- drawing ------------------------------------------------------------------------------------

void kNetworkShape::Draw(SDC& dc)
{
    kStyleSelector sel(dc, GetStyle());
    const kLineNetwork net = Net();
    WorldRect extent{};
    bool any = false;
    for (kNetLine* l : net.CollectLines()) {
        DrawNetworkLine(dc, *l);
        NetShapeGrow(extent, any, l->GetBounds());
    }
    for (kNetElement* e : net.CollectElements()) {
        e->Draw(dc);
        NetShapeGrow(extent, any, e->GetBounds());
    }
    // Gathered while drawing lines and then elements, and kept so that GetExtent can answer
    // without asking the members again.
    Caches().extent = extent;
    WorldRect box{};
    double angle = 0;
    LabelShown = HasLabel() && PlaceNetworkLabel(*this, Caches().frame, dc, box, angle);
    if (!LabelShown)
        return;
    // Sums and differences are formed in 64 bits, because two large int32 coordinates can overflow
    // when added. Top is the larger y, so the height is top minus bottom.
    const SPoint c(int32_t((int64_t(box.left) + box.right) / 2), int32_t((int64_t(box.top) + box.bottom) / 2));
    const int32_t w = int32_t(int64_t(box.right) - box.left), h = int32_t(int64_t(box.top) - box.bottom);
    LabelCorners = cfRect(c, w, h, angle).Corners();
    if (auto* t = dynamic_cast<ksText*>(GetStyle().FindText()))
        t->Layout(dc, box, angle);
}

void kNetworkShape::DrawSelection(SDC& dc)
{
    kShape* part = nullptr;
    if (GetActivePart(part)) {
        part->DrawSelection(dc);
        return;
    }
    if (Caches().lines.empty())
        RefillLineCache();
    for (olLn& l : Caches().lines)
        l.Draw(dc);
}

// ---- elements with a line symbol --------------------------------------------------------------

template <class Element>
kNetInline<Element>::kNetInline() = default;

template <class Element>
kNetInline<Element>::kNetInline(uint32_t line, const olLn& copy, double pos, double length, kLnSymb* symbol)
    : Element(line, copy, pos, length), Symbol(symbol)
{
}

template <class Element>
kNetInline<Element>::~kNetInline() = default;

template <class Element>
cfRect kNetInline<Element>::GetRect() const
{
    const olLn span = this->GetElementLine();
    // The size is rounded up and capped before the cast, since converting a double beyond the
    // int32 range is undefined.
    const int32_t len = int32_t(std::min(std::ceil(this->size), 2.0e9));
    return cfRect(span.GetMidPoint(), len, this->GetStyle().GetDrawnLineWeight(),
                  kNetShapeTwoPi - LineAngle(span.PtStart, span.PtStop));
}

template <class Element>
void kNetInline<Element>::SerializeSymbol(CArchive& ar, const char* strangerMessage)
{
    if (ar.IsStoring()) {
        ar.WriteObject(Symbol.get());
        return;
    }
    std::unique_ptr<CObject> o = ar.ReadObject(nullptr);
    // The class is checked while the local pointer still owns the object, so a stranger is freed
    // by the exception and the present symbol stays. A null object is accepted and means no
    // symbol.
    if (o && !o->IsKindOf(RUNTIME_CLASS(kLnSymb)))
        throw ArchiveException(ArchiveException::badClass, strangerMessage);
    Symbol.reset(static_cast<kLnSymb*>(o.release()));
}

template <class Element>
void kNetInline<Element>::Scale(double factor)
{
    if (!std::isfinite(factor))
        return;
    this->GetStyle().Scale(factor);
    Element::Scale(factor);
}

template <class Element>
void kNetInline<Element>::Offset(int32_t dx, int32_t dy)
{
    Element::Offset(dx, dy);
    if (Symbol)
        Symbol->Offset(dx, dy);
}

template <class Element>
void kNetInline<Element>::Draw(SDC& dc)
{
    kStyleSelector sel(dc, this->GetStyle());
    if (!Symbol)
        return;
    // The symbol takes over the element's style at every drawing, before it is prepared, so
    // changes to the element's style show without further notice to the symbol.
    this->GetStyle().CopyTo(Symbol->GetStyle());
    PrepareSymbol();
    Symbol->Draw(dc);
}

namespace {

// The line's start and end moved across it by `left`, then its end and start by `right`
// (positive distances to the left of its direction).
void InlineBand(const olLn& line, double left, double right, SPoint* out)
{
    // The unit normal points to the left of the line, and a negative distance goes to its right.
    // From (0,0) to (100,0) with 10 and -4 the corners are (0,10), (100,10), (100,-4) and (0,-4).
    // A line of no length has no normal, so its points are not moved.
    const double dx = double(line.PtStop.x) - line.PtStart.x, dy = double(line.PtStop.y) - line.PtStart.y;
    const double len = std::hypot(dx, dy);
    const double nx = len > 0 ? -dy / len : 0.0, ny = len > 0 ? dx / len : 0.0;
    auto moved = [&](const SPoint& p, double d) {
        auto coord = [](double v) { return RoundHalfAwayFromZero(std::clamp(v, -2.0e9, 2.0e9)); };
        return SPoint(coord(p.x + nx * d), coord(p.y + ny * d));
    };
    out[0] = moved(line.PtStart, left);
    out[1] = moved(line.PtStop, left);
    out[2] = moved(line.PtStop, right);
    out[3] = moved(line.PtStart, right);
}

} // namespace

template <class Element>
void kNetInline<Element>::SymbolSpan(int& left, int& right) const
{
    left = right = 0;
    if (Symbol)
        Symbol->GetPartsSpan(left, right);
}

template <class Element>
void kNetInline<Element>::DrawSelection(SDC& dc)
{
    if (!Symbol)
        return;
    int b = 0, c = 0;
    SymbolSpan(b, c);
    const double px = dc.GetWorldPerPixel() > 0 ? dc.GetWorldPerPixel() : 1.0;
    // Leaves a gap of 2.5 pixels, rounded up, beyond half the line weight. At one unit per pixel
    // and weight 4 the margin is 3 + 2 = 5, so a span of 10 and -4 becomes 15 and -9.
    const double m = std::ceil(2.5 * px) + this->GetStyle().GetDrawnLineWeight() / 2.0;
    SPoint corners[4];
    InlineBand(this->GetElementLine(), b + m, c - m, corners);
    dc.DrawPolygon(corners, 4);
}

template <class Element>
void kNetInline<Element>::DrawDragFeedback(SDC& dc, int)
{
    const olLn span = this->GetElementLine();
    const double px = std::ceil(dc.GetWorldPerPixel() > 0 ? dc.GetWorldPerPixel() : 1.0);
    // Four pixels more in total, two at each end: size 100.2 at one unit per pixel gives 4 + 101 =
    // 105.
    const double len = std::min(4 * px + std::ceil(this->size), 2.0e9);
    const double height = std::min(4 * px + this->GetStyle().GetDrawnLineWeight(), 2.0e9);
    const cfRect r(span.GetMidPoint(), int32_t(len), int32_t(height), kNetShapeTwoPi - LineAngle(span.PtStart, span.PtStop));
    dc.DrawPolygon(r.Corners().pt, 4);
}

template <class Element>
WorldRect kNetInline<Element>::GetBounds() const
{
    return Symbol ? Symbol->GetBounds() : GetRect().GetBoundRect();
}

template <class Element>
bool kNetInline<Element>::HitTest(const SPoint& p, int tolerance) const
{
    const olLn seg = this->GetElementLine();
    // The corners are kept between tests and worked out again when the span's ends differ from
    // those last seen, which spares repeated hit tests the calculation.
    if (seg.PtStart != HitSegment.PtStart || seg.PtStop != HitSegment.PtStop) {
        HitSegment = seg;
        int b = 0, c = 0;
        SymbolSpan(b, c);
        const double w = this->GetStyle().GetDrawnLineWeight() / 2.0;
        InlineBand(seg, w + b, c - w, HitCorners);
    }
    return NetworkQuadContains(HitCorners, p) || (Symbol && Symbol->HitTest(p, tolerance));
}

template <class Element>
double kNetInline<Element>::DistanceTo(const SPoint& p) const
{
    const cfRect r = GetRect();
    return NetworkQuadContains(r.Corners().pt, p) ? 0.0 : r.DistanceTo(p);
}

template <class Element>
void kNetInline<Element>::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    this->GetElementLine().AppendStatusText(out, scale);
}

template <class Element>
void kNetInline<Element>::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    // The base class applies the command first, so the colour read below is the new one; the fill
    // then follows the line colour.
    kShape::Exec_Command(e, m);
    viColor line;
    if (GlobalUtil::EqualsNoCase(e.command, L"LINECOLOR") && this->GetStyle().GetLineColor(line))
        this->GetStyle().SetFillColorRGB(COLORREF(line.GetColor()), 1, 0);
}

// The template's bodies are in this source file, so other files can link only against the element
// types instantiated here. A further element type needs its own line.
template class kNetInline<ceElement>;
template class kNetInline<flElement>;
