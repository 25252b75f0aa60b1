/*
 * Implements a jointed symbol: parts linked by pivots into a tree that hangs from a primary part.
 * The unposed parts and pivots, one placement matrix for the whole symbol, and a list of stretch
 * and turn events are the lasting state. RebuildPose derives the posed parts and pivots from them,
 * and drawing, hit tests and handles read those. Changes are made to the lasting state and
 * followed by RebuildPose, though a drag may alter the posed copies until its end is recorded as
 * events. The joint indexes store positions in the joint list, so they must be rebuilt whenever
 * that list changes.
 */
#include "lines/artic.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "core/text_util.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "lines/ln_wrap.h"
#include "lines/matrix_checks.h"
#include "lines/r_symb.h"
#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/k_rect.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"

IMPLEMENT_SERIAL(kArticConn, CObject, 1)
IMPLEMENT_SERIAL(kArticEvent, CObject, 1)
IMPLEMENT_SERIAL(kArticEvCR, kArticEvent, 1)
IMPLEMENT_SERIAL(kArticEvCS, kArticEvent, 1)
IMPLEMENT_SERIAL(kArtic, kShape, 1)

using namespace GlobalUtil;

namespace {

// World y grows upwards, so the height is top minus bottom. Halves are cut to whole units: left 10
// and right 15 give 12.
SPoint CentreOf(const WorldRect& r)
{
    return SPoint(r.left + (r.right - r.left) / 2, r.bottom + (r.top - r.bottom) / 2);
}

bool IsPrimaryName(const kShape& s)
{
    return EqualsNoCase(s.GetProperty(17), std::wstring(L"ArticPrimary"));
}

// An id of 0 means "no part" throughout this code, as in the child of a free joint end, so it is
// answered with null before the lookup.
kShape* Find(const kShapeColl& c, int32_t id)
{
    kShape* s = nullptr;
    return id != 0 && c.Lookup(id, s) ? s : nullptr;
}

// A posed part's outline while the symbol is dragged: the part itself holds no drag.
void DrawPartTracking(kShape& part, SDC& dc)
{
    if (auto* line = dynamic_cast<kLnWrap*>(&part))
        line->DrawTracking(dc);
    else if (auto* figure = dynamic_cast<kCfWrap*>(&part))
        figure->DrawTracking(dc);
    else
        part.DrawDragFeedback(dc, 1);
}

} // namespace

bool ReadsAs(const std::wstring& text, long value)
{
    // wcstol stops at the first character that is not part of a number, so "5 x" reads as 5, while
    // an empty text reads as 0.
    return std::wcstol(text.c_str(), nullptr, 10) == value;
}

double NormalizeArticAngle(double a)
{
    return NormalizeAngle(a, 4);
}

// Turns "#RRGGBB" into a COLORREF, whose red is in the lowest byte: "#FF8000" becomes 0x0080FF.
// The value 0x1000000 means "no colour" and cannot clash with a real one, since those fit in 24
// bits.
uint32_t ParseHexColor(const std::wstring& text)
{
    if (text.empty() || text[0] != L'#')
        return 0x1000000;
    uint32_t v = 0;
    size_t i = 1;
    // Reads at most eight digits and stops at the first other character. Digits fill from the
    // right, so a short "#F" is blue 15, not a shorthand form.
    for (; i < text.size() && i <= 8; ++i) {
        const wchar_t c = text[i];
        uint32_t d = 0;
        if (c >= L'0' && c <= L'9')
            d = uint32_t(c - L'0');
        else if (c >= L'a' && c <= L'f')
            d = uint32_t(c - L'a' + 10);
        else if (c >= L'A' && c <= L'F')
            d = uint32_t(c - L'A' + 10);
        else
            break;
        v = (v << 4) | d;
    }
    if (i == 1)
        return 0x1000000;
    // With eight digits the first two end up above bit 23 and are dropped by the masks.
    const uint32_t r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
    return r | (g << 8) | (b << 16);
}

// ---- records ----------------------------------------------------------------------

void kArticConn::Serialize(CArchive& ar)
{
    // The record has no version byte of its own, so its field order is fixed. The posed pivot is
    // stored too, although RebuildPose computes it again after a load.
    if (ar.IsStoring()) {
        ar << parentId << childId;
        modelPivot.Store(ar);
        posedPivot.Store(ar);
        return;
    }
    ar >> parentId >> childId;
    modelPivot.Load(ar);
    posedPivot.Load(ar);
}

void kArticEvent::Serialize(CArchive& ar)
{
    // The base record writes its own version byte and the part id. Derived events put another
    // version byte in front of this, so an event starts with two such bytes, and reading has to
    // follow the same order.
    SerializeByte(ar, 1);
    if (ar.IsStoring())
        ar << partId;
    else
        ar >> partId;
}

void kArticEvCR::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    kArticEvent::Serialize(ar);
    if (ar.IsStoring())
        ar << angle;
    else
        ar >> angle;
}

void kArticEvCS::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    kArticEvent::Serialize(ar);
    if (ar.IsStoring())
        ar << scaleX << scaleY;
    else
        ar >> scaleX >> scaleY;
}

// ---- construction -----------------------------------------------------------------

kArtic::kArtic() : placement(Identity3()) {}

// Takes ownership of the shapes and empties the caller's list. A shape with property 50 set is a
// marker and not a part: properties 50 and 51 name the parent and child parts, matched against
// property 17, and the marker's centre becomes the joint's pivot.
kArtic::kArtic(std::vector<kShape*>& shapes)
{
    std::vector<std::unique_ptr<kShape>> owned;
    for (kShape* s : shapes)
        owned.emplace_back(s);
    shapes.clear();
    shapes.shrink_to_fit();
    // Runs parallel to the input. Markers and null entries keep id 0, which is how the matching
    // below tells them from parts.
    std::vector<int32_t> ids(owned.size(), 0);
    std::vector<kShape*> markers;
    for (size_t i = 0; i < owned.size(); ++i) {
        kShape* s = owned[i].get();
        if (!s)
            continue;
        if (!s->GetProperty(50).empty()) {
            markers.push_back(s);
            continue;
        }
        ids[i] = parts.AddTail(owned[i].release());
        // If several parts carry the primary name, the last one in the input wins.
        if (IsPrimaryName(*s))
            primaryPartId = ids[i];
    }
    // Names of the inputs in order, for the marker matching.
    std::vector<std::wstring> names(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        if (kShape* p = Find(parts, ids[i]))
            names[i] = p->GetProperty(17);
    for (size_t i = 0; i < owned.size(); ++i) {
        kShape* m = owned[i].get();
        if (!m)
            continue;
        const std::wstring a = m->GetProperty(50), b = m->GetProperty(51);
        int32_t parent = 0, child = 0;
        for (size_t k = 0; k < owned.size(); ++k) {
            // Markers take part in the matching with their own names (id 0).
            const std::wstring name = ids[k] ? names[k] : (owned[k] ? owned[k]->GetProperty(17) : std::wstring());
            if (a == name)
                parent = ids[k];
            else if (!b.empty() && b == name)
                child = ids[k];
        }
        const WorldRect r = m->GetBounds();
        joints.push_back(std::make_unique<kArticConn>(parent, child, CentreOf(r)));
    }
    // Parts were released to the part list above, so what is still owned here, and deleted now, is
    // the markers.
    owned.clear();  // the markers
    // PruneCycles walks the index by parent, so the index has to exist first.
    IndexJoints();
    PruneCycles();
    // Without joints the parts act as one figure: their own line and fill are removed and they
    // take the symbol's line weight, so the symbol's style governs them.
    if (joints.empty()) {
        const kStyle& own = GetStyle();
        for (kShape* p : parts.Shapes()) {
            kStyle& st = p->GetStyle();
            st.RemoveElement(RUNTIME_CLASS(ksLn));
            st.RemoveElement(RUNTIME_CLASS(ksFill));
            st.LineWeightLu = own.LineWeightLu;
            st.IncludeBits &= uint8_t(~3);
            if (own.FlagBits & 1)
                st.FlagBits |= 1;
        }
    }
    placement = Identity3();
    ComputeModelBounds();
    RebuildPose();
}

kArtic::~kArtic()
{
    ClearAll();
}

// Drops the parts, joints and events and resets the placement, but leaves primaryPartId and
// modelBounds alone. The assignment operator, which fills the object again, sets both anew.
void kArtic::ClearAll()
{
    parts.DeleteAll();
    placement = Identity3();
    joints.clear();
    poseEvents.clear();
    posedParts.DeleteAll();
    IndexJoints();
}

// Copies the lasting state and rebuilds the posed parts from it. Joints and events are cloned
// because each symbol owns its own. They name parts by id, so this depends on the part list
// keeping its ids when assigned.
kArtic& kArtic::operator=(const kArtic& other)
{
    if (this == &other)
        return *this;
    ClearAll();
    CopyAttributesFrom(other);
    parts = other.parts;
    ComputeModelBounds();
    placement = other.placement;
    for (const auto& j : other.joints) {
        auto c = std::make_unique<kArticConn>(j->parentId, j->childId, j->modelPivot);
        c->posedPivot = j->posedPivot;
        joints.push_back(std::move(c));
    }
    for (const auto& e : other.poseEvents)
        if (kArticEvent* c = e->Clone())
            poseEvents.emplace_back(c);
    primaryPartId = other.primaryPartId;
    // RebuildPose looks the projection up again in the copied parts.
    projectionPartId = 0;
    IndexJoints();
    RebuildPose();
    return *this;
}

kShape* kArtic::Clone() const
{
    auto* c = new kArtic();
    *c = *this;
    c->SetId(GetId());
    return c;
}

// Measures the unposed parts. The projection and parts marked for exclusion do not count, so the
// frame built from this box does not grow with a callout's pointer. If no part counts, the box
// stays as initialised, and several callers test it for being empty.
void kArtic::ComputeModelBounds()
{
    modelBounds = WorldRect{};
    for (const kShape* p : parts.Shapes()) {
        if (p->Qry_Flag(1, ArticFlag::ProjComp) || p->Qry_Flag(1, ArticFlag::BBoxExclude))
            continue;
        RectUnion(modelBounds, p->GetBounds());
    }
}

// Both maps hold positions in the joint list. With joints 1 to 2, 1 to 3 and 4 to 2, parent 1 maps
// to positions 0 and 1, and child 2 maps to position 0, because emplace keeps the first entry.
void kArtic::IndexJoints()
{
    m_byParent.clear();
    m_attachOf.clear();
    for (size_t i = 0; i < joints.size(); ++i) {
        m_byParent[joints[i]->parentId].push_back(i);
        if (joints[i]->childId != 0)
            m_attachOf.emplace(joints[i]->childId, i);
    }
}

// Walks the tree level by level from the primary part and removes joints that lead back to a part
// of an earlier or the current level. With joints 1 to 2, 2 to 3, 3 to 1 and primary 1, the third
// is removed. Parts not reachable from the primary are not examined, which is one reason the
// subtree walks keep their own set of seen parts.
void kArtic::PruneCycles()
{
    std::vector<int32_t> frontier{primaryPartId}, next;
    std::unordered_set<int32_t> visited, inFrontier{primaryPartId}, inNext;
    std::vector<size_t> removals;
    while (!frontier.empty()) {
        for (int32_t id : frontier) {
            auto it = m_byParent.find(id);
            if (it != m_byParent.end()) {
                for (size_t j : it->second) {
                    const int32_t child = joints[j]->childId;
                    if (child == 0)
                        continue;
                    // Two joints from this level to the same new child are both kept. The child is
                    // queued once, through the insert below.
                    if (visited.count(child) || inFrontier.count(child))
                        removals.push_back(j);
                    else if (inNext.insert(child).second)
                        next.push_back(child);
                }
            }
            visited.insert(id);
        }
        frontier.swap(next);
        next.clear();
        inFrontier.swap(inNext);
        inNext.clear();
    }
    if (removals.empty())
        return;
    std::sort(removals.begin(), removals.end());
    removals.erase(std::unique(removals.begin(), removals.end()), removals.end());
    // Erasing from the highest position down keeps the remaining positions valid.
    for (auto it = removals.rbegin(); it != removals.rend(); ++it)
        joints.erase(joints.begin() + std::ptrdiff_t(*it));
    IndexJoints();
}

// Finds the joint by which a part hangs from its parent. Its pivot is the point the part turns
// about. Null for a part that is no joint's child, which normally includes the primary.
kArticConn* kArtic::AttachJoint(int32_t partId) const
{
    auto it = m_attachOf.find(partId);
    return it == m_attachOf.end() || partId == 0 ? nullptr : joints[it->second].get();
}

// Finds the first joint that has this part as parent, taken as the part's far end. Its child may
// be 0 when nothing hangs there.
kArticConn* kArtic::TipJoint(int32_t partId) const
{
    auto it = m_byParent.find(partId);
    return it == m_byParent.end() || it->second.empty() ? nullptr : joints[it->second.front()].get();
}

// ---- archive ----------------------------------------------------------------------

void kArtic::StoreBody(CArchive& ar)
{
    parts.Serialize(ar);
    ar.WriteCount(joints.size());
    for (const auto& j : joints)
        ar.WriteObject(j.get());
    ar.WriteCount(poseEvents.size());
    for (const auto& e : poseEvents)
        ar.WriteObject(e.get());
    placement.Serialize(ar);
}

void kArtic::LoadBody(CArchive& ar, bool withEvents)
{
    parts.Serialize(ar);
    ComputeModelBounds();
    joints.clear();
    poseEvents.clear();
    IndexJoints();
    const size_t nj = ar.ReadCount(2);
    for (size_t i = 0; i < nj; ++i)
        if (auto j = ar.ReadObject<kArticConn>())
            joints.push_back(std::move(j));
    // Older data has no event list at all. Reading a count there would consume the first bytes of
    // the placement.
    if (withEvents) {
        const size_t ne = ar.ReadCount(2);
        for (size_t i = 0; i < ne; ++i)
            if (auto e = ar.ReadObject<kArticEvent>())
                poseEvents.push_back(std::move(e));
    }
    // Read into a local and checked first, so a matrix with infinite or missing entries raises an
    // archive error and does not reach the placement.
    Matrix m;
    m.Serialize(ar);
    if (!IsFinite3x3(m))
        throw ArchiveException(ArchiveException::badSchema, "kArtic placement is not a finite 3 x 3");
    placement = m;
}

// The order is fixed: pruning needs the index, and posing needs the pruned joints. primaryPartId
// must already be set, since pruning starts from it.
void kArtic::FinishLoad()
{
    IndexJoints();
    PruneCycles();
    RebuildPose();
}

void kArtic::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, kSchema);
        kShape::Serialize(ar);
        ar << primaryPartId;
        StoreBody(ar);
        return;
    }
    // On loading, the schema byte decides whether an event list follows; schema 2 is the first
    // that has one.
    const uint8_t schema = SerializeByte(ar, 0);
    kShape::Serialize(ar);
    ar >> primaryPartId;
    LoadBody(ar, schema >= 2);
    FinishLoad();
}

// Stores the same body without the schema byte, the base shape or the primary part's id. A caller
// that loads this way has to set primaryPartId beforehand.
void kArtic::SerializeBody(CArchive& ar)
{
    if (ar.IsStoring()) {
        StoreBody(ar);
        return;
    }
    LoadBody(ar, true);
    FinishLoad();
}

// ---- posing -----------------------------------------------------------------------

void kArtic::RebuildPose()
{
    posedParts = parts;
    const bool matrixOk = IsFinite3x3(placement);
    for (kShape* p : posedParts.Shapes()) {
        if (matrixOk)
            p->Transform(placement);
        p->InheritStyle(GetStyle());
    }
    // Pivots restart from the model position. Otherwise the moves made by the events below would
    // add up from one rebuild to the next.
    for (auto& j : joints) {
        j->posedPivot = j->modelPivot;
        if (matrixOk)
            j->posedPivot.Transform(placement);
    }
    for (const auto& e : poseEvents) {
        const auto* cs = dynamic_cast<const kArticEvCS*>(e.get());
        if (!cs || !std::isfinite(cs->scaleX) || !std::isfinite(cs->scaleY))
            continue;
        kArticConn* a = AttachJoint(cs->partId);
        kArticConn* t = TipJoint(cs->partId);
        kShape* b = Find(posedParts, cs->partId);
        // A stretch needs both ends of the part to define its direction, so an event for a part
        // without an attaching joint or a far end has no effect.
        if (!a || !t || !b)
            continue;
        const SPoint p = a->posedPivot, q = t->posedPivot;
        const double ang = LineAngle(p, q);
        // The part is turned so that the line between its pivots lies along x, scaled about the
        // attaching pivot, and turned back. scaleX therefore acts along the part and scaleY across
        // it.
        b->RotateAbout(ang, p);
        SPoint q1 = q;
        q1.RotateAbout(ang, p);
        Matrix s(3, 3);
        s.SetIdentity();
        s.At(0, 0) = cs->scaleX;
        s.At(1, 1) = cs->scaleY;
        // Points are row vectors, so the translation sits in the third row and keeps p fixed. With
        // p.x 100 and scaleX 1.5 the shift is -50: x 100 stays at 100 and x 200 moves to 250.
        s.At(2, 0) = (1 - cs->scaleX) * p.x;
        s.At(2, 1) = (1 - cs->scaleY) * p.y;
        b->Transform(s);
        SPoint q2 = q1;
        q2.Transform(s);
        b->RotateAbout(-ang, p);
        SPoint q3 = q2;
        q3.RotateAbout(-ang, p);
        // Whatever hangs from the part follows its far end without being stretched. In the same
        // example the subtree moves 50 to the right.
        OffsetSubtree(cs->partId, SPoint(q3.x - q.x, q3.y - q.y));
    }
    for (const auto& e : poseEvents) {
        const auto* cr = dynamic_cast<const kArticEvCR*>(e.get());
        if (!cr || !std::isfinite(cr->angle))
            continue;
        kArticConn* a = AttachJoint(cr->partId);
        kShape* b = Find(posedParts, cr->partId);
        if (!a || !b)
            continue;
        // This pivot already includes the stretches and the turns of earlier events, so the part
        // turns about where it now hangs.
        const SPoint p = a->posedPivot;
        b->RotateAbout(cr->angle, p);
        RotateSubtree(cr->partId, cr->angle, p);
    }
    // The id is looked up afresh on each rebuild; the first part flagged as a projection is taken,
    // and 0 means there is none.
    projectionPartId = 0;
    for (const kShape* p : posedParts.Shapes())
        if (p->Qry_Flag(1, ArticFlag::ProjComp)) {
            projectionPartId = p->GetId();
            break;
        }
}

// Turns the pivots and parts below a part but not the part itself, which the caller turns. The set
// of seen ids keeps a part reached by two joints from being turned twice and ends the walk on a
// cycle.
void kArtic::RotateSubtree(int32_t partId, double angle, const SPoint& centre)
{
    std::vector<int32_t> stack{partId};
    std::unordered_set<int32_t> seen{partId};
    while (!stack.empty()) {
        const int32_t id = stack.back();
        stack.pop_back();
        auto it = m_byParent.find(id);
        if (it == m_byParent.end())
            continue;
        for (size_t j : it->second) {
            kArticConn& c = *joints[j];
            // The pivot moves before the child is looked at, because a free end has a pivot but no
            // child.
            c.posedPivot.RotateAbout(angle, centre);
            if (c.childId == 0 || !seen.insert(c.childId).second)
                continue;
            if (kShape* child = Find(posedParts, c.childId)) {
                child->RotateAbout(angle, centre);
                stack.push_back(c.childId);
            }
        }
    }
}

void kArtic::OffsetSubtree(int32_t partId, const SPoint& d)
{
    std::vector<int32_t> stack{partId};
    std::unordered_set<int32_t> seen{partId};
    while (!stack.empty()) {
        const int32_t id = stack.back();
        stack.pop_back();
        auto it = m_byParent.find(id);
        if (it == m_byParent.end())
            continue;
        for (size_t j : it->second) {
            kArticConn& c = *joints[j];
            // Saturating sums keep a pivot near the edge of the coordinate range from wrapping
            // round to the other side.
            c.posedPivot = SPoint(SaturatingAdd(c.posedPivot.x, d.x), SaturatingAdd(c.posedPivot.y, d.y));
            if (c.childId == 0 || !seen.insert(c.childId).second)
                continue;
            if (kShape* child = Find(posedParts, c.childId)) {
                child->Offset(d.x, d.y);
                stack.push_back(c.childId);
            }
        }
    }
}

void kArtic::DrawSubtreeTracking(SDC& dc, int32_t partId)
{
    std::vector<int32_t> stack{partId};
    std::unordered_set<int32_t> seen{partId};
    while (!stack.empty()) {
        const int32_t id = stack.back();
        stack.pop_back();
        kShape* part = Find(posedParts, id);
        auto it = m_byParent.find(id);
        if (!part || it == m_byParent.end())
            continue;
        for (size_t j : it->second) {
            DrawPartTracking(*part, dc);
            const int32_t child = joints[j]->childId;
            if (child != 0 && seen.insert(child).second)
                stack.push_back(child);
        }
    }
}

// Removes a part with everything that hangs from it; the primary part is refused. For a chain 1,
// 2, 3 with primary 1, removing 2 deletes parts 2 and 3 and the joint between them, while the
// joint from 1 stays as a free end. The posed parts are not touched here and follow at the next
// RebuildPose.
void kArtic::RemovePart(int32_t partId)
{
    // Joints indexed by child as well, so every step stays linear in what it touches;
    // removed joints and events are compacted once at the end.
    std::unordered_map<int32_t, std::vector<size_t>> byChild;
    for (size_t i = 0; i < joints.size(); ++i)
        if (joints[i]->childId != 0)
            byChild[joints[i]->childId].push_back(i);
    std::vector<bool> gone(joints.size(), false);
    std::unordered_set<int32_t> removed;
    std::vector<int32_t> work{partId};
    size_t at = 0;
    while (at < work.size()) {
        const int32_t id = work[at++];
        // Skipping ids already removed makes the loop end even if joints lead to the same part
        // twice.
        if (id == primaryPartId || !removed.insert(id).second)
            continue;
        std::vector<int32_t> children;
        if (auto it = m_byParent.find(id); it != m_byParent.end()) {
            for (auto j = it->second.rbegin(); j != it->second.rend(); ++j) {
                if (gone[*j])
                    continue;
                gone[*j] = true;
                if (joints[*j]->childId != 0)
                    children.push_back(joints[*j]->childId);
            }
        }
        // Joints that led to this part from a surviving parent lose their child and become free
        // ends.
        if (auto it = byChild.find(id); it != byChild.end())
            for (size_t j : it->second)
                if (!gone[j])
                    joints[j]->childId = 0;
        delete parts.RemoveById(id);
        work.insert(work.end(), children.begin(), children.end());
    }
    // The list closes up in its original order. Positions in the index are stale from here on,
    // hence the IndexJoints at the end.
    size_t keep = 0;
    for (size_t i = 0; i < joints.size(); ++i)
        if (!gone[i])
            joints[keep++] = std::move(joints[i]);
    joints.resize(keep);
    std::erase_if(poseEvents, [&](const std::unique_ptr<kArticEvent>& e) { return removed.count(e->partId) != 0; });
    IndexJoints();
}

// Makes the joint's parent part reach from its pivot to the target by replacing its events with
// one stretch and, where needed, one turn. With pivots 100 apart and a target 200 away, the
// stretch is 2. The final turn is stored but not yet applied, so the caller has to run RebuildPose
// afterwards.
void kArtic::AimJointAt(kArticConn& joint, const SPoint& target)
{
    const int32_t b = joint.parentId;
    for (size_t i = poseEvents.size(); i-- > 0;)
        if (poseEvents[i]->partId == b)
            poseEvents.erase(poseEvents.begin() + std::ptrdiff_t(i));
    kArticConn* a = AttachJoint(b);
    kArticConn* t = TipJoint(b);
    if (!a || !t)
        return;
    // The length is taken from the model pivots under the placement alone, because the stretch
    // factor is relative to the part before posing.
    SPoint ma = a->modelPivot, mt = t->modelPivot;
    ma.Transform(placement);
    mt.Transform(placement);
    const double length = SPoint::Distance(ma, mt);
    const double d = SPoint::Distance(ma, target);
    // Pivots that coincide give no length to divide by, so no stretch is stored.
    if (length > 0)
        poseEvents.push_back(std::make_unique<kArticEvCS>(b, d / length, 1.0));
    // The turn is measured against the attaching pivot as it stands without the old events, so the
    // pose is rebuilt first.
    RebuildPose();
    a = AttachJoint(b);
    t = TipJoint(b);
    if (!a || !t)
        return;
    ma = a->modelPivot;
    mt = t->modelPivot;
    ma.Transform(placement);
    mt.Transform(placement);
    const double r = NormalizeArticAngle(LineAngle(ma, mt) - LineAngle(a->posedPivot, target));
    if (r != 0.0)
        poseEvents.push_back(std::make_unique<kArticEvCR>(b, r));
}

kShape* kArtic::GetProjectionPart() const
{
    kShape* s = Find(parts, projectionPartId);
    return s && s->Qry_AsLineWrapConst() ? s : nullptr;
}

kShape* kArtic::GetPosedProjectionPart() const
{
    kShape* s = Find(posedParts, projectionPartId);
    return s && s->Qry_AsLineWrapConst() ? s : nullptr;
}

bool kArtic::GetProjectionEnd(SPoint& out) const
{
    if (!GetPosedProjectionPart())
        return false;
    const kArticConn* t = TipJoint(projectionPartId);
    if (!t)
        return false;
    out = t->posedPivot;
    return true;
}

// Gives the id of the posed part nearest to the point, however far away, leaving out the primary.
// The first part wins a tie, and 0 means there was none to choose.
int32_t kArtic::PartAt(const SPoint& p) const
{
    int32_t best = 0;
    double bestD = 0;
    for (const kShape* s : posedParts.Shapes()) {
        if (IsPrimaryName(*s))
            continue;
        const double d = s->DistanceTo(p);
        if (best == 0 || d < bestD) {
            best = s->GetId();
            bestD = d;
        }
    }
    return best;
}

// Finds where the symbol's text goes: the first posed part whose property 12 reads as 5 and whose
// figure can be taken as a rectangle. The box is returned unrotated about its centre, with the
// angle given separately.
bool kArtic::GetLabelBox(WorldRect& box, double& angle, bool& constrain) const
{
    for (kShape* s : posedParts.Shapes()) {
        if (!ReadsAs(s->GetProperty(12), 5))
            continue;
        kCfWrap* w = s->Qry_AsFigureWrap();
        if (!w || !w->GetFigure())
            continue;
        std::unique_ptr<cfRect> r(ClosedToRectangle(*w->GetFigure()));
        if (!r)
            continue;
        const int32_t rw = r->GetWidth(), rh = r->GetHeight();
        const SPoint c = r->GetBoxCenter();
        // Half sizes are rounded up, so an odd size is not cut: width 5 gives a half of 3 and a
        // box 6 wide.
        box = WorldRect{c.x - (rw + 1) / 2, c.y + (rh + 1) / 2, c.x + (rw + 1) / 2, c.y - (rh + 1) / 2};
        angle = s->Qry_Flag(1, 0x10) ? 0.0 : r->GetRotation();
        constrain = s->Qry_Flag(5, 0x4) != 0;
        // Between a quarter and three quarters of a turn the text would stand on its head, so it
        // is turned by half a circle: 3.0 becomes about -0.14. Flag 0x20 leaves the angle as it
        // is.
        if (!s->Qry_Flag(1, 0x20) && angle > 1.5707963267948966 && angle < 4.71238898038469)
            angle -= 3.141592653589793;
        return true;
    }
    return false;
}

// The symbol's frame is the unposed bounds carried through the placement. Turning or stretching a
// part does not change it, so the frame and its handles hold still during a joint drag.
kRect kArtic::TransformedBox() const
{
    kRect box;
    box.InitFromBounds(modelBounds);
    if (IsFinite3x3(placement))
        box.Transform(placement);
    box.UpdateCorners();
    return box;
}

// ---- whole-symbol transforms ------------------------------------------------------

void kArtic::Transform(const Matrix& m)
{
    if (!IsFinite3x3(m))
        return;
    // With row vectors, multiplying on the right applies the new transform after the existing
    // placement. The other whole-symbol moves use the same order.
    placement = placement * m;
    RebuildPose();
}

void kArtic::Scale(double f)
{
    // A factor of 0 would collapse the symbol to a point with no way back, so it is ignored.
    if (!std::isfinite(f) || f == 0.0)
        return;
    GetStyle().Scale(f);
    Matrix s(3, 3);
    s.SetScaleAbout(f, f, SPoint(0, 0));
    placement = placement * s;
    RebuildPose();
}

void kArtic::RotateAbout(double angle, const SPoint& centre)
{
    if (!std::isfinite(angle))
        return;
    Matrix r(3, 3);
    r.MakeRotationAbout(angle, centre);
    placement = placement * r;
    RebuildPose();
}

// A pure shift moves the posed parts and pivots directly and spares a rebuild. The placement takes
// the same shift, so the next RebuildPose agrees with it.
void kArtic::Offset(int32_t dx, int32_t dy)
{
    Matrix t(3, 3);
    t.MakeTranslation(dx, dy);
    placement = placement * t;
    for (kShape* p : posedParts.Shapes())
        p->Offset(dx, dy);
    for (auto& j : joints)
        j->posedPivot = SPoint(SaturatingAdd(j->posedPivot.x, dx), SaturatingAdd(j->posedPivot.y, dy));
}

void kArtic::MoveCenterTo(const SPoint& p)
{
    const SPoint c = GetCenter();
    // The difference is formed in 64 bits and clamped, since two valid coordinates can lie further
    // apart than 32 bits hold: from -2000000000 to 2000000000 becomes a shift of 2147483647.
    Offset(int32_t(std::clamp<int64_t>(int64_t(p.x) - c.x, INT32_MIN, INT32_MAX)),
           int32_t(std::clamp<int64_t>(int64_t(p.y) - c.y, INT32_MIN, INT32_MAX)));
}

void kArtic::InheritStyle(const kStyle& parent)
{
    // The style for the parts is the parent's with the symbol's own settings on top. It is built
    // before the symbol itself inherits, while its own settings can still be told from inherited
    // ones.
    kStyle work;
    parent.CopyTo(work);
    work.LayOwnOver(GetStyle());
    GetStyle().InheritFrom(parent);
    for (kShape* p : parts.Shapes())
        p->InheritStyle(work);
    RebuildPose();
}

// ---- queries ----------------------------------------------------------------------

SPoint kArtic::GetCenter() const
{
    // Based on the unposed bounds, so the centre stays put when a part swings out or a projection
    // is stretched.
    SPoint c = CentreOf(modelBounds);
    if (IsFinite3x3(placement))
        c.Transform(placement);
    return c;
}

WorldRect kArtic::GetBounds() const
{
    return posedParts.GetBounds();
}

WorldRect kArtic::GetExtent(SDC& dc, bool recompute) const
{
    WorldRect r = posedParts.GetExtent(dc, recompute);
    // The frame is added because it can reach beyond the posed parts, for instance after a part
    // has been turned inwards.
    if (!modelBounds.IsEmpty())
        RectUnionQuad(r, TransformedBox().corners);
    return r;
}

bool kArtic::HitTest(const SPoint& p, int tolerance) const
{
    return posedParts.HitTestAny(p, tolerance);
}

double kArtic::DistanceTo(const SPoint& p) const
{
    // A symbol without parts reports the largest double, so it loses against a shape at an
    // ordinary distance.
    return posedParts.IsEmpty() ? 1.7976931348623157e308 : posedParts.MinDistance(p);
}

std::wstring kArtic::Qry_DimensionString() const
{
    const kRect b = TransformedBox();
    // The line weight is added to both sizes because half of the stroke lies outside each edge:
    // height 100 with weight 4 is reported as 104. The sum is 64-bit, so it cannot overflow.
    const int32_t w = GetStyle().GetDrawnLineWeight();
    return L"_height_=" + IntToString(int64_t(b.height) + w) + L";_width_=" + IntToString(int64_t(b.width) + w) +
           L";_rotation_=" + [](double v) {
               char buf[64];
               std::snprintf(buf, sizeof buf, "%f", std::isfinite(v) ? v : 0.0);
               for (char& c : buf)
                   if (c == ',')
                       c = '.';
               return std::wstring(buf, buf + std::strlen(buf));
           }(b.rotation);
}

std::wstring kArtic::Qry_ProfileKind() const
{
    // The order is a priority: a symbol with a projection is a callout even if it also has a label
    // part or property 21 set to "efp".
    if (GetProjectionPart())
        return L"callout";
    if (EqualsNoCase(GetProperty(21), std::wstring(L"efp")))
        return L"efp";
    WorldRect box;
    double angle = 0;
    bool constrain = false;
    return GetLabelBox(box, angle, constrain) ? L"text" : L"";
}

bool kArtic::GetOrientedBox(kRect& out) const
{
    const auto* fill = dynamic_cast<const ksFill*>(GetStyle().FindFill());
    const int pattern = fill ? fill->Pattern : 0;
    kRect box;
    // When no part counts towards the model bounds, the posed bounds serve instead.
    if (!modelBounds.IsEmpty()) {
        box = TransformedBox();
    } else {
        box.InitFromBounds(GetBounds());
        box.UpdateCorners();
    }
    if (FillPattern::IsRadial(pattern)) {
        kRect e;
        if (!box.GetEnclosingEllipseRect(e))
            return false;
        out = e;
        out.UpdateCorners();
        return true;
    }
    if (FillPattern::IsLinear(pattern)) {
        out = box;
        const double g = fill->GetFillAngle();
        if (g != 0.0 && std::isfinite(g)) {
            kRect copy = box;
            // Measures the box in its own frame, turned back by the gradient's angle; the bounds
            // of that are the rectangle needed to cover the box along the gradient. For a box 100
            // by 50 and a quarter turn it is 50 wide and 100 high. The box's own rotation is added
            // again in the result.
            copy.rotation = NormalizeArticAngle(-g);
            copy.UpdateCorners();
            const WorldRect b = QuadBounds(copy.corners);
            out = kRect(CentreOf(b), b.right - b.left, b.top - b.bottom, NormalizeArticAngle(g + box.rotation));
            out.UpdateCorners();
        }
        return true;
    }
    return false;
}

void kArtic::Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                    std::vector<std::pair<uint32_t, uint32_t>>& flags) const
{
    kShape::Qry_EditableProperties(category, ids, flags);
    ids.push_back(117);
    flags.push_back({1, ArticFlag::NoMergePaint});
    flags.push_back({1, ArticFlag::CanSelectComponents});
}

// ---- drawing ----------------------------------------------------------------------

void kArtic::Draw(SDC& dc)
{
    kRect box;
    if (auto* fill = dynamic_cast<ksFill*>(GetStyle().FindFill()); fill && GetOrientedBox(box))
        fill->GradientRect = box;
    // With this flag the parts are painted one after another in full style, so their outlines stay
    // visible where they overlap.
    if (Qry_Flag(1, ArticFlag::NoMergePaint)) {
        kStyleSelector sel(dc, GetStyle());
        for (kShape* p : posedParts.Shapes())
            p->Draw(dc);
    } else {
        // Merged painting covers part of the stroke, so a thin line is widened to at least three
        // pixels first. At 2.5 world units per pixel that is 7.5, rounded up to 8. The clamp keeps
        // the value within the 16-bit weight.
        const double e = std::ceil(3 * dc.GetWorldPerPixel());
        const int32_t minWeight = int32_t(std::clamp(e, 0.0, 65535.0));
        const int32_t w = GetStyle().GetDrawnLineWeight();
        {
            kStyle thick;
            GetStyle().CopyTo(thick);
            if (w < minWeight)
                thick.SetLineWeight(uint16_t(minWeight));
            kStyleSelector sel(dc, w < minWeight ? static_cast<const kBaseStyle&>(thick) : GetStyle());
            for (kShape* p : posedParts.Shapes())
                p->Draw(dc);
        }
        {
            // The second pass paints the parts again without a line, covering strokes that lie
            // inside the joined shape, so the outer edge remains.
            kStyle none;
            none.SetLineColorRGB(COLORREF(-1), 0);
            none.SetLinePattern(0);
            none.FlagBits |= 2;
            kStyleSelector sel(dc, none);
            for (kShape* p : posedParts.Shapes())
                p->Draw(dc);
        }
        // Parts on top are painted again over the merged outline.
        kStyleSelector sel(dc, GetStyle());
        for (kShape* p : posedParts.Shapes())
            if (p->Qry_Flag(1, ArticFlag::PaintTop))
                p->Draw(dc);
    }
    // The label is drawn after the parts so that their fill does not cover it.
    auto* t = dynamic_cast<ksText*>(GetStyle().FindText());
    WorldRect label;
    double angle = 0;
    bool constrain = false;
    if (t && !t->TheText.empty() && GetLabelBox(label, angle, constrain)) {
        kStyleSelector sel(dc, GetStyle());
        t->LayoutToFit(dc, label, NormalizeArticAngle(angle), constrain, COLORREF(0xFFFFFF));
    }
}

void kArtic::DrawSelection(SDC& dc)
{
    const kRect b = TransformedBox();
    dc.DrawPolygon(b.corners.pt, 4);
}

void kArtic::DrawDragFeedback(SDC& dc, int)
{
    const kRect b = TransformedBox();
    // The drag kinds are 1 for a move, 5 for a corner, 6 for a side, 14 for a rotation and 17 for
    // a joint. A joint drag shows the moving parts; the others show the frame, with the projection
    // added for a move.
    switch (m_drag.kind) {
    case 17:
        if (m_drag.index >= 0 && size_t(m_drag.index) < joints.size())
            DrawSubtreeTracking(dc, joints[size_t(m_drag.index)]->parentId);
        break;
    case 14:
        dc.DrawPolygon(b.corners.pt, 4);
        dc.MoveTo(m_drag.centre);
        dc.LineTo(m_drag.last);
        break;
    default:
        dc.DrawPolygon(b.corners.pt, 4);
        if (m_drag.kind == 1)
            if (kShape* proj = GetPosedProjectionPart())
                DrawPartTracking(*proj, dc);
        break;
    }
}

// ---- handles and drags ------------------------------------------------------------

void kArtic::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    // The handle's index is the joint's position in the list, which Qry_HandleAt uses to find the
    // joint again. Joints on the primary part get no handle.
    for (size_t i = 0; i < joints.size(); ++i)
        if (joints[i]->parentId != primaryPartId)
            out.push_back(std::make_unique<CCircleHandlePoint>(joints[i]->posedPivot, joints[i]->posedPivot, int(i),
                                                               4476, 3, 0, dc, -1));
    const kRect b = TransformedBox();
    cfRect box(b.centre, b.width, b.height, b.rotation);
    box.AddHandles(dc, out);
    SPoint m((b.corners.pt[2].x + b.corners.pt[3].x) / 2, (b.corners.pt[2].y + b.corners.pt[3].y) / 2);
    // The negative distance moves the point away from the centre, so the rotation handle stands 15
    // pixels outside the frame at any zoom.
    m.MoveToward(b.centre, -15.0 * dc.GetWorldPerPixel());
    out.push_back(std::make_unique<CCircleHandlePoint>(m, m, kRotateHandle, 4476, 3, 0, dc, -1));
}

void kArtic::BeginJointDrag(size_t j, const SPoint& handle)
{
    if (j >= joints.size())
        return;
    GetStyle().BeginDrag(*this, GetBounds(), 17, handle);
    m_drag = DragState{};
    m_drag.kind = 17;
    m_drag.index = int(j);
    // The attaching pivot and the starting direction are remembered; DragTo and Ntfy_DragEnd
    // measure the turn against that direction.
    const kArticConn* a = AttachJoint(joints[j]->parentId);
    if (a) {
        m_drag.centre = a->posedPivot;
        m_drag.angle = LineAngle(a->posedPivot, handle);
    }
    m_drag.last = handle;
    // A free end on a placed-symbol part: the part turns itself while the drag runs.
    if (joints[j]->childId == 0 && a)
        if (auto* symbol = dynamic_cast<kRSymb*>(Find(posedParts, joints[j]->parentId)))
            symbol->BeginRotateDrag(a->posedPivot, 6.28318531 - LineAngle(joints[j]->posedPivot, handle), handle);
}

bool kArtic::Qry_HandleAt(const SPoint& point, SDC& dc)
{
    std::vector<std::unique_ptr<CHandlePoint>> handles;
    BuildHandles(dc, handles);
    // Searched backwards, so what was added last is found first: the rotation handle, then the
    // frame's handles, then the joints.
    for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
        const CHandlePoint& h = **it;
        if (!h.HitTest(point))
            continue;
        const SPoint r = h.reference;
        const kRect b = TransformedBox();
        SPoint end;
        const bool hasEnd = GetProjectionEnd(end);
        for (int k = 0; k < 4; ++k) {
            const SPoint& ck = b.corners.pt[k];
            const SPoint& cn = b.corners.pt[(k + 1) % 4];
            const SPoint mid(ck.x + (cn.x - ck.x) / 2, ck.y + (cn.y - ck.y) / 2);
            // Frame handles are recognised by their place: the reference point is compared with
            // the corners and the side midpoints. The midpoint must therefore round the same way
            // as the rectangle's own handles.
            const int kind = r == ck ? 5 : (r == mid ? 6 : 0);
            if (!kind)
                continue;
            GetStyle().BeginDrag(*this, GetExtent(dc, false), uint32_t(kind), point);
            // Starting from a fresh state clears an anchor left from an earlier drag.
            m_drag = DragState{};
            m_drag.kind = kind;
            m_drag.index = k;
            m_drag.angle = AngleAtVertex(ck, cn, b.corners.pt[(k + 2) % 4]);
            m_drag.last = point;
            // The anchor is the page position that the projection's tip should keep while the
            // frame is resized. Ntfy_DragEnd stretches and turns the projection back to it.
            if (hasEnd)
                m_drag.anchor = end;
            return true;
        }
        if (h.index == kRotateHandle) {
            GetStyle().BeginDrag(*this, GetExtent(dc, false), 14, point);
            m_drag = DragState{};
            m_drag.kind = 14;
            m_drag.last = r;
            m_drag.centre = GetCenter();
            m_drag.angle = LineAngle(m_drag.centre, r);
            if (hasEnd)
                m_drag.anchor = end;
            return true;
        }
        if (h.index >= 0 && size_t(h.index) < joints.size()) {
            BeginJointDrag(size_t(h.index), h.position);
            return true;
        }
        return false;
    }
    return false;
}

ksDragTracker* kArtic::Ntfy_DragBegin(event_mouse& e)
{
    // A tracker that already exists means that Qry_HandleAt has set up a handle drag, so m_drag is
    // left alone. Otherwise this is a plain move.
    auto* existing = dynamic_cast<ksDragTracker*>(GetStyle().FindDragTracker());
    ksDragTracker* t = existing;
    if (!t) {
        t = kShape::Ntfy_DragBegin(e);
        m_drag = DragState{};
        m_drag.kind = 1;
        m_drag.last = e.point;
    }
    // A move that starts on the body or its edge keeps the projection's end where it is.
    if (!(e.keyFlags & KeyFlag::Ctrl) && m_drag.kind == 1) {
        SPoint end;
        if (GetProjectionEnd(end) && !modelBounds.IsEmpty()) {
            const kRect b = TransformedBox();
            const SDC* dc = e.GetToolContext() ? e.GetToolContext()->dc : nullptr;
            // Three pixels in world units, or twelve on a touch screen.
            const double tolerance = (dc ? dc->GetWorldPerPixel() : 1.0) * 3.0 * (IsTouchScreen() ? 4.0 : 1.0);
            // A grab on the projection itself lies outside the frame and sets no anchor, so the
            // projection then moves along with the symbol. Holding Ctrl has the same effect.
            if (SPoint::IsInPolygon(e.point, b.corners.pt, 4) ||
                cfRect(b.centre, b.width, b.height, b.rotation).HitTest(e.point, tolerance))
                m_drag.anchor = end;
        }
    }
    return t;
}

void kArtic::Ntfy_DragMove(event_mouse& e, kCmdMachine& m)
{
    (void)m;
    kToolContext* ctx = e.GetToolContext();
    if (ctx && ctx->dc)
        DrawDragFeedback(*ctx->dc, 0);
    if (!e.snappedX && !e.snappedY && !modelBounds.IsEmpty() && (e.keyFlags & KeyFlag::Ctrl)) {
        if (m_drag.kind == 14) {
            e.point = SnapTo15Degrees(e.point, m_drag.centre);
            e.snappedX = e.snappedY = 1;
        } else if (m_drag.kind == 17 && size_t(m_drag.index) < joints.size()) {
            const int32_t part = joints[size_t(m_drag.index)]->parentId;
            if (const kArticConn* a = AttachJoint(part)) {
                const double rot = TransformedBox().rotation;
                // For a rotated symbol the point is turned back, snapped and turned forward again,
                // so the 15 degree steps count from the symbol's own axes. The projection snaps to
                // the page's axes instead.
                if (rot == 0.0 || part == projectionPartId) {
                    e.point = SnapTo15Degrees(e.point, a->posedPivot);
                } else {
                    SPoint p = e.point;
                    p.RotateAbout(-rot, a->posedPivot);
                    p = SnapTo15Degrees(p, a->posedPivot);
                    p.RotateAbout(rot, a->posedPivot);
                    e.point = p;
                }
                e.snappedX = e.snappedY = 1;
            }
        }
    } else if (!e.snappedX && !e.snappedY && !modelBounds.IsEmpty() && m_drag.kind == 17 &&
               size_t(m_drag.index) < joints.size() && joints[size_t(m_drag.index)]->parentId == projectionPartId) {
        // The projection lines up with its pivot.
        if (const kArticConn* a = AttachJoint(projectionPartId))
            e.SnapToPoint(a->posedPivot);
    }
    // Uses the event's point after snapping, so the drag and the stored result agree.
    DragTo(e.point);
    // The release step leaves the outline off, but for a rotation (the drag end erases it).
    if (ctx && ctx->dc && !(e.kind == MouseKind::LeftUp && m_drag.kind != 14))
        DrawDragFeedback(*ctx->dc, 1);
}

void kArtic::DragTo(const SPoint& point)
{
    switch (m_drag.kind) {
    case 0: return;
    case 1: {
        Matrix t(3, 3);
        t.MakeTranslation(point.x - m_drag.last.x, point.y - m_drag.last.y);
        // The shift is the distance from the last point, which is updated on each step, so steps
        // add up without being counted twice. Apart from the projection, the posed parts wait for
        // the rebuild at the end of the drag.
        placement = placement * t;
        if (kShape* proj = GetPosedProjectionPart()) {
            proj->Offset(point.x - m_drag.last.x, point.y - m_drag.last.y);
            auto* line = dynamic_cast<kLnWrap*>(proj);
            if (line && m_drag.HasAnchor() && line->GetBaseFigure()) {
                // The projection was moved with the symbol just above; putting its end point back
                // on the anchor makes it stretch as the body moves away.
                line->GetBaseFigure()->SetEndPoint(m_drag.anchor);
                line->Recalc();
            }
        }
        m_drag.last = point;
        return;
    }
    case 14: {
        const kRect b = TransformedBox();
        // Gives the turn still missing to face the pointer. Rotation runs opposite to the line
        // angle: with an angle of 5.5 the frame should stand at about 0.78, so from a rotation of
        // 0.2 it turns by about 0.58.
        const double g = 6.283185307179586 - LineAngle(m_drag.centre, point) - b.rotation;
        if (g != 0.0) {
            Matrix r(3, 3);
            r.MakeRotationAbout(g, m_drag.centre);
            placement = placement * r;
        }
        // The rotation is read back from the placed frame, so the snap corrects the actual result
        // and not the pointer's angle.
        const double h = TransformedBox().rotation;
        const double s = SnapRotationAngle(h);
        if (s != h) {
            Matrix r(3, 3);
            r.MakeRotationAbout(s - h, m_drag.centre);
            placement = placement * r;
        }
        m_drag.last = point;
        return;
    }
    case 17: {
        if (m_drag.index < 0 || size_t(m_drag.index) >= joints.size())
            return;
        const kArticConn& dragged = *joints[size_t(m_drag.index)];
        const int32_t b = dragged.parentId;
        // A placed symbol at a free end was put into its own rotation drag by BeginJointDrag and
        // handles the step itself.
        if (dragged.childId == 0)
            if (auto* symbol = dynamic_cast<kRSymb*>(Find(posedParts, b)); symbol && symbol->Qry_IsBeingDragged()) {
                symbol->DragTo(point);
                m_drag.last = point;
                return;
            }
        // Each step starts from the stored events, so the temporary turn of the previous step does
        // not add to this one.
        RebuildPose();
        // A line part follows the pointer in length as well. Its old stretch is replaced by
        // pointer distance over unposed length, so a pointer 150 from the pivot with a length of
        // 100 gives 1.5.
        if (kShape* model = Find(parts, b); model && model->Qry_AsLineWrap()) {
            for (size_t i = poseEvents.size(); i-- > 0;)
                if (poseEvents[i]->partId == b && dynamic_cast<kArticEvCS*>(poseEvents[i].get()))
                    poseEvents.erase(poseEvents.begin() + std::ptrdiff_t(i));
            const kArticConn* a = AttachJoint(b);
            const kArticConn* t = TipJoint(b);
            if (a && t) {
                const double d = SPoint::Distance(a->posedPivot, point);
                SPoint ma = a->modelPivot, mt = t->modelPivot;
                ma.Transform(placement);
                mt.Transform(placement);
                const double length = SPoint::Distance(ma, mt);
                if (length > 0)
                    poseEvents.push_back(std::make_unique<kArticEvCS>(b, d / length, 1.0));
            }
            RebuildPose();
        }
        if (const kArticConn* a = AttachJoint(b)) {
            const SPoint pivot = a->posedPivot;
            // The turn is the starting direction minus the present one, because a positive
            // rotation lowers the line angle. It is applied to the posed copies alone;
            // Ntfy_DragEnd records it as an event.
            const double g = NormalizeArticAngle(m_drag.angle - LineAngle(pivot, point));
            if (kShape* posed = Find(posedParts, b)) {
                posed->RotateAbout(g, pivot);
                RotateSubtree(b, g, pivot);
            }
        }
        m_drag.last = point;
        return;
    }
    default: {
        const kRect before = TransformedBox();
        cfRect box(before.centre, before.width, before.height, before.rotation);
        box.MoveHandle(point, m_drag.kind, m_drag.index, m_drag.angle);
        // A frame without width or height gives no ratio to scale by.
        if (before.width == 0 || before.height == 0)
            return;
        const double px = double(box.GetWidth()) / before.width, py = double(box.GetHeight()) / before.height;
        const double n = before.rotation;
        Matrix mm(3, 3);
        mm.SetIdentity();
        if (n != 0.0) {
            const double s = std::sin(-n), c = std::cos(-n);
            // Scales along the frame's own axes when it is rotated: turn back, scale, turn
            // forward, multiplied out. At a quarter turn the first entry becomes py, since the
            // frame's height then lies along the page's x.
            mm.At(0, 0) = s * s * py + c * c * px;
            mm.At(0, 1) = (py - px) * s * c;
            mm.At(1, 0) = (py - px) * s * c;
            mm.At(1, 1) = s * s * px + c * c * py;
        } else {
            mm.SetScaleAbout(px, py, box.GetBoxCenter());
        }
        placement = placement * mm;
        const kRect after = TransformedBox();
        // The scaling can shift the whole frame, so it is moved until the corner opposite the
        // dragged one matches the resized rectangle. For corner 1 that is corner 3.
        const int k = (m_drag.index + 2) % 4;
        const SPoint want = box.Corners().pt[k], got = after.corners.pt[k];
        if (!(want == got)) {
            Matrix t(3, 3);
            t.MakeTranslation(want.x - got.x, want.y - got.y);
            placement = placement * t;
        }
        return;
    }
    }
}

void kArtic::Ntfy_DragEnd(event_mouse& e, kCmdMachine& m)
{
    // Runs before the joint part below, and AimJointAt leaves its last turn unapplied; the
    // RebuildPose near the end puts it into effect.
    if (m_drag.HasAnchor() && GetPosedProjectionPart()) {
        auto it = m_byParent.find(projectionPartId);
        if (it != m_byParent.end()) {
            const std::vector<size_t> list = it->second;
            for (size_t j : list)
                if (j < joints.size())
                    AimJointAt(*joints[j], m_drag.anchor);
        }
    }
    if (m_drag.kind == 17 && m_drag.index >= 0 && size_t(m_drag.index) < joints.size()) {
        const int32_t b = joints[size_t(m_drag.index)]->parentId;
        // Drops the temporary turn of the last step, so the angle is measured from the stored
        // pose.
        RebuildPose();
        if (const kArticConn* a = AttachJoint(b)) {
            double h = NormalizeArticAngle(m_drag.angle - LineAngle(a->posedPivot, e.point));
            // Earlier turns of this part are folded into a single event: a stored 0.5 and a drag
            // of 0.2 become one turn of 0.7, so the list does not grow with each drag.
            for (size_t i = poseEvents.size(); i-- > 0;) {
                if (auto* cr = dynamic_cast<kArticEvCR*>(poseEvents[i].get()); cr && cr->partId == b) {
                    h = NormalizeArticAngle(h + cr->angle);
                    poseEvents.erase(poseEvents.begin() + std::ptrdiff_t(i));
                }
            }
            poseEvents.push_back(std::make_unique<kArticEvCR>(b, h));
        }
    }
    RebuildPose();
    m_drag = DragState{};
    kShape::Ntfy_DragEnd(e, m);
}
