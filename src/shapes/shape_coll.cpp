/*
 * Keeps shapes in one list that owns them, with ids drawn from a counter that deletion does not
 * lower. Adding, moving and removing go through FindNode, Link and Unlink, which the indexed
 * collection overrides so that its id map follows the list. A shape therefore needs its id before
 * it is linked. Loading is the exception: it fills the list directly, and the indexed collection
 * rebuilds its map afterwards. Copying clears the target first, then appends clones under their
 * source ids.
 */
#include "shapes/shape_coll.h"

#include <algorithm>
#include <limits>

#include "platform/archive/archive.h"

kShapeColl::~kShapeColl()
{
    // The indexed collection's map is already destroyed when this runs, so the shapes are deleted
    // straight from the list, without Unlink or ClearIndex.
    for (kShape* s : m_shapes)
        delete s;
}

kShapeColl::Node kShapeColl::FindNode(int32_t id)
{
    for (Node it = m_shapes.begin(); it != m_shapes.end(); ++it)
        if ((*it)->GetId() == id)
            return it;
    return m_shapes.end();
}

kShapeColl::Node kShapeColl::Link(Node before, kShape* shape)
{
    return m_shapes.insert(before, shape);
}

kShape* kShapeColl::Unlink(Node node)
{
    kShape* s = *node;
    m_shapes.erase(node);
    return s;
}

int32_t kShapeColl::NextId()
{
    if (m_maxId < std::numeric_limits<int32_t>::max())
        return ++m_maxId;
    // Only a crafted file gets here: every id up to the largest is spent, so the lowest
    // one no listed shape holds is taken (ids stay unique; maxId stays where it is).
    std::vector<int32_t> ids;
    ids.reserve(m_shapes.size());
    for (const kShape* s : m_shapes)
        if (s->GetId() > 0)
            ids.push_back(s->GetId());
    std::sort(ids.begin(), ids.end());
    // Walks the sorted ids while they leave no gap: with 1, 2, 4 and the largest id listed, free
    // climbs to 3 and stops at 4.
    int32_t free = 1;
    for (int32_t id : ids) {
        if (id > free)
            break;
        if (id == free)
            ++free;
    }
    return free;
}

void kShapeColl::DeleteAll()
{
    ShapeList gone;
    // List and index are both emptied before the first delete, so a shape's destructor never meets
    // a collection that still lists dead shapes.
    gone.swap(m_shapes);
    ClearIndex();
    for (kShape* s : gone)
        delete s;
}

void kShapeColl::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, 1);
        StoreObjects(ar, m_shapes);
        ar << m_maxId;
        return;
    }
    DeleteAll();
    SerializeByte(ar, 0);
    OwnedObArray<kShape> loaded;
    LoadObjects<kShape>(ar, loaded);
    // Read before the shapes move into the list: if the archive ends here, the exception leaves
    // the list empty.
    int32_t maxId = ar.ReadValue<int32_t>();
    for (auto& s : loaded) {
        RaiseMaxId(s->GetId());
        // Bypasses Link, so an index over this list is stale until RebuildIndex runs.
        m_shapes.push_back(s.release());
    }
    // Raised, not assigned: DeleteAll kept the old counter, and loading must not lower it.
    RaiseMaxId(maxId);
}

bool kShapeColl::Lookup(int32_t id, kShape*& out) const
{
    for (kShape* s : m_shapes)
        if (s->GetId() == id) {
            out = s;
            return true;
        }
    return false;
}

bool kShapeColl::Exists(int32_t id) const
{
    kShape* s = nullptr;
    return Lookup(id, s);
}

int32_t kShapeColl::AddTail(kShape* shape)
{
    if (!shape)
        return 0;
    int32_t id = NextId();
    shape->SetId(id);
    Link(m_shapes.end(), shape);
    return id;
}

int32_t kShapeColl::AddHead(kShape* shape)
{
    if (!shape)
        return 0;
    int32_t id = NextId();
    shape->SetId(id);
    Link(m_shapes.begin(), shape);
    return id;
}

int32_t kShapeColl::AddBeforeId(kShape* shape, int32_t beforeId)
{
    if (!shape)
        return 0;
    const int32_t id = NextId();
    shape->SetId(id);
    if (!InsertBeforeId(shape, beforeId))
        Link(m_shapes.end(), shape); // cannot happen while ids stay unique; never leak
    return id;
}

int32_t kShapeColl::AddAfterId(kShape* shape, int32_t afterId)
{
    if (!shape)
        return 0;
    int32_t id = NextId();
    shape->SetId(id);
    Node at = FindNode(afterId);
    // An unknown afterId puts the shape at the tail; std::next must not be applied to end().
    Link(at == m_shapes.end() ? at : std::next(at), shape);
    return id;
}

bool kShapeColl::InsertBeforeId(kShape* shape, int32_t beforeId)
{
    if (!shape)
        return false;
    int32_t id = shape->GetId();
    // Refused also for beforeId 0: a repeated id would break lookups and the index.
    if (Exists(id))
        return false;
    RaiseMaxId(id);
    Node before = beforeId == 0 ? m_shapes.end() : FindNode(beforeId);
    Link(before, shape);
    return true;
}

bool kShapeColl::MoveBeforeId(int32_t id, int32_t beforeId)
{
    // Without this test the shape would be unlinked first, its own id would no longer be found,
    // and it would land at the tail.
    if (id == beforeId && id != 0)
        return Exists(id);  // before itself: it stays where it is
    kShape* s = RemoveById(id);
    if (!s)
        return false;
    // The insert is refused if another listed shape carries the same id, which the plain
    // collection does not rule out when loading. Linking at the tail keeps the shape owned.
    if (!InsertBeforeId(s, beforeId))
        Link(m_shapes.end(), s);
    return true;
}

int32_t kShapeColl::BringToFront(int32_t id)
{
    int32_t next = 0;
    kShape* s = Detach(id, &next);
    if (!s)
        return 0;
    Link(m_shapes.end(), s);
    // A result of 0 has two meanings: the id is not listed, or no shape other than sub-components
    // followed it.
    return next;
}

int32_t kShapeColl::SendToBack(int32_t id)
{
    int32_t next = 0;
    kShape* s = Detach(id, &next);
    if (!s)
        return 0;
    Link(m_shapes.begin(), s);
    return next;
}

kShape* kShapeColl::Detach(int32_t id, int32_t* nextId)
{
    Node node = FindNode(id);
    if (node == m_shapes.end())
        return nullptr;
    if (nextId) {
        *nextId = 0;
        // The neighbour has to be looked up before Unlink, which erases the node this walk starts
        // from.
        for (Node it = std::next(node); it != m_shapes.end(); ++it)
            if (!(*it)->Qry_IsSubComponent()) {
                *nextId = (*it)->GetId();
                break;
            }
    }
    return Unlink(node);
}

kShape* kShapeColl::RemoveById(int32_t id)
{
    Node node = FindNode(id);
    return node == m_shapes.end() ? nullptr : Unlink(node);
}

void kShapeColl::MoveAllTo(std::vector<kShape*>& out)
{
    out.insert(out.end(), m_shapes.begin(), m_shapes.end());
    m_shapes.clear();
    ClearIndex();
}

WorldRect kShapeColl::GetBounds() const
{
    WorldRect r;
    for (const kShape* s : m_shapes)
        RectUnion(r, s->GetBounds());
    return r;
}

WorldRect kShapeColl::GetExtent(SDC& dc, bool withText) const
{
    WorldRect r;
    for (const kShape* s : m_shapes)
        RectUnion(r, s->GetExtent(dc, withText));
    return r;
}

void kShapeColl::AppendCopy(kShape* copy, int32_t id)
{
    if (!copy)
        return;
    copy->SetId(id);
    RaiseMaxId(id);
    Link(m_shapes.end(), copy);
}

void kShapeColl::CopyFrom(const kShapeColl& src)
{
    // Copying onto itself would delete the source shapes before they are cloned.
    if (&src == this)
        return;
    DeleteAll();
    for (const kShape* s : src.m_shapes)
        AppendCopy(s->Clone(), s->GetId());
    // The source counter can lie above its highest listed id, for instance after a removal, so it
    // is carried over separately.
    RaiseMaxId(src.m_maxId);
}

void kShapeColl::CopyFromTransformed(const kShapeColl& src, const kStyle& parentStyle, const Matrix& m,
                                     kShapeColl* collector)
{
    if (&src == this)
        return;
    DeleteAll();
    for (const kShape* s : src.m_shapes) {
        kShape* copy = s->CopyTransformedWithCollector(parentStyle, m, collector);
        if (!copy) {
            // Two separate clones are made because the collector and this collection each own what
            // they list.
            if (collector)
                collector->AddTail(s->CloneTransformed(parentStyle, m));
            copy = s->CloneTransformed(parentStyle, m);
        }
        AppendCopy(copy, s->GetId());
    }
    RaiseMaxId(src.m_maxId);
}

void kShapeColl::DeepCopyFrom(const kShapeColl& src)
{
    if (&src == this)
        return;
    DeleteAll();
    for (const kShape* s : src.m_shapes)
        AppendCopy(s->DeepCopy(), s->GetId());
    RaiseMaxId(src.m_maxId);
}

std::unique_ptr<ShapeMemBlock> kShapeColl::SaveToMemory() const
{
    CArchive ar;
    // Serialize is not const because it also loads; its storing branch leaves the list and the
    // counter alone.
    const_cast<kShapeColl*>(this)->Serialize(ar);
    return std::make_unique<ShapeMemBlock>(ar.TakeStoredBytes());
}

void kShapeColl::LoadFromMemory(const ShapeMemBlock* block)
{
    if (!block)
        return;
    CArchive ar{std::span<const uint8_t>(*block)};
    Serialize(ar);
}

void kShapeColl::CollectByClass(const CRuntimeClass* cls, std::vector<kShape*>& out) const
{
    for (kShape* s : m_shapes)
        if (s->IsKindOf(cls))
            out.push_back(s);
}

void kShapeColl::CollectAll(std::vector<kShape*>& out) const
{
    out.insert(out.end(), m_shapes.begin(), m_shapes.end());
}

bool kShapeColl::HitTestAny(const SPoint& p, int tolerance) const
{
    for (const kShape* s : m_shapes)
        if (s->HitTest(p, tolerance))
            return true;
    return false;
}

double kShapeColl::MinDistance(const SPoint& p) const
{
    double best = 1.7976931348623157e308;
    for (const kShape* s : m_shapes) {
        double d = s->DistanceTo(p);
        if (d < best)
            best = d;
    }
    return best;
}

void kShapeColl::MoveBefore(int32_t id, int32_t otherId)
{
    int32_t remembered = 0;
    // Walks from the tail and remembers the nearest shape in front of otherId, skipping the moved
    // one because it is about to be unlinked. With 1 3 2 4, MoveBefore(1, 3) remembers 4, then 2,
    // and inserts 1 before 2, giving 3 1 2 4.
    for (auto it = m_shapes.rbegin(); it != m_shapes.rend(); ++it) {
        int32_t cur = (*it)->GetId();
        if (cur == otherId) {
            MoveBeforeId(id, remembered);
            return;
        }
        if (cur != id)
            remembered = cur;
    }
    MoveBeforeId(id, 0);
}

// ---- kNdxOrdShapeColl ------------------------------------------------------------

kShapeColl::Node kNdxOrdShapeColl::FindNode(int32_t id)
{
    auto it = m_index.find(id);
    return it == m_index.end() ? m_shapes.end() : it->second;
}

kShapeColl::Node kNdxOrdShapeColl::Link(Node before, kShape* shape)
{
    Node node = m_shapes.insert(before, shape);
    // The id is the key, so changing a linked shape's id leaves a stale entry until RebuildIndex.
    m_index[shape->GetId()] = node;
    return node;
}

kShape* kNdxOrdShapeColl::Unlink(Node node)
{
    kShape* s = *node;
    auto it = m_index.find(s->GetId());
    // The entry is dropped only if it points to this very node; with a repeated id it may belong
    // to another shape.
    if (it != m_index.end() && it->second == node)
        m_index.erase(it);
    m_shapes.erase(node);
    return s;
}

void kShapeColl::RecomputeMaxId()
{
    // A negative id outranks the positive ones in this comparison: ids 5 and -1 leave maxId at -1.
    uint32_t best = 0;
    for (const kShape* s : m_shapes)
        best = std::max(best, uint32_t(s->GetId()));
    m_maxId = int32_t(best);
}

bool kNdxOrdShapeColl::Lookup(int32_t id, kShape*& out) const
{
    auto it = m_index.find(id);
    if (it == m_index.end())
        return false;
    out = *it->second;
    return true;
}

bool kNdxOrdShapeColl::Exists(int32_t id) const
{
    return m_index.count(id) != 0;
}

void kNdxOrdShapeColl::RebuildIndex()
{
    m_index.clear();
    for (Node it = m_shapes.begin(); it != m_shapes.end(); ++it) {
        int32_t id = (*it)->GetId();
        // The first holder keeps a repeated id and later ones are renumbered. Loading has already
        // raised maxId over the ids read, so a new id cannot clash with a shape further down the
        // list.
        if (id <= 0 || m_index.count(id)) {
            id = NextId();
            (*it)->SetId(id);
        }
        m_index[id] = it;
    }
}

void kNdxOrdShapeColl::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, 2);
        kShapeColl::Serialize(ar);
        return;
    }
    uint8_t schema = SerializeByte(ar, 0);
    try {
        // Schemas below 2 wrap the same base archive in one leading byte and two trailing
        // integers, which are read only to move past them.
        if (schema >= 2) {
            kShapeColl::Serialize(ar);
        } else {
            (void)ar.ReadValue<uint8_t>();
            kShapeColl::Serialize(ar);
            (void)ar.ReadValue<int32_t>();
            (void)ar.ReadValue<int32_t>();
        }
    } catch (...) {
        // The exception may come before or after the base class cleared the list, so the index is
        // rebuilt from whatever is listed now.
        RebuildIndex();
        throw;
    }
    RebuildIndex();
}
