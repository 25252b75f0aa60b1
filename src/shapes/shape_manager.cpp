/*
 * Keeps a selection and a focus id in step with an ordered, id-indexed list of shapes. The
 * selection holds ids rather than pointers, so a shape is looked up again when it is needed and an
 * id that is gone is skipped. kNdxOrdShapeColl does the list work; the overrides here call it and
 * repair m_selection and m_focusId around that call. A selected id is placed by walking the list,
 * so a moved shape must be linked again before its id is added. The clipboard functions turn a
 * scale and shapes into a byte block and back.
 */
#include "shapes/shape_manager.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/archive/archive.h"
#include "platform/archive/collections.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"

kShapeManager::~kShapeManager() = default;

kShapeManager& kShapeManager::operator=(const kShapeManager& other)
{
    // Self-assignment must leave early, or it would clear the selection of a list that has not
    // changed.
    if (&other == this)
        return *this;
    // CopyFrom relinks through the indexed primitives, so the index follows the list.
    CopyFrom(other);
    // The selection is not taken over from the other manager, and the old ids must go because they
    // could match copied shapes.
    m_selection.clear();
    m_focusId = 0;
    return *this;
}

void kShapeManager::InvalidateShape(kShape* shape, kToolContext& context, bool withText) const
{
    if (!shape || !context.dc || !context.window)
        return;
    SDC& dc = *context.dc;
    const WorldRect e = shape->GetExtent(dc, withText);
    // The sum is made in 64 bits and clamped, so a far-off edge stops at the int limit instead of
    // wrapping. A device left of 100 becomes 72, and a right of 200 becomes 228.
    auto grow = [](int v, int d) { return int(std::clamp<int64_t>(int64_t(v) + d, INT32_MIN, INT32_MAX)); };
    RECT r{grow(dc.WorldToDeviceX(e.left), -28), grow(dc.WorldToDeviceY(e.top), -28),
           grow(dc.WorldToDeviceX(e.right), 28), grow(dc.WorldToDeviceY(e.bottom), 28)};
    context.window->InvalidateDeviceRect(r, true);
}

void kShapeManager::SelectById(int32_t id, kToolContext& context)
{
    kShape* s = nullptr;
    if (Lookup(id, s))
        SelectShape(s, context);
}

void kShapeManager::SelectShape(kShape* shape, kToolContext& context)
{
    if (!shape)
        return;
    AddToSelection(shape);
    InvalidateShape(shape, context, true);
}

void kShapeManager::AddToSelection(kShape* shape)
{
    if (!shape)
        return;
    const int32_t id = shape->GetId();
    // The focus moves before the duplicate test, so adding a selected shape again changes the
    // focus and nothing else.
    m_focusId = id;
    if (IsSelected(id))
        return;
    if (m_selection.empty()) {
        m_selection.push_back(id);
        return;
    }
    // Count the selected shapes in front of this one in one walk from the head.
    std::unordered_set<int32_t> selected(m_selection.begin(), m_selection.end());
    // With the list 9, 1, 2, 5 and the selection {9, 5}, adding 2 passes 9 and 1, counts one
    // selected shape and inserts at index 1, giving {9, 2, 5}.
    size_t before = 0;
    bool found = false;
    for (const kShape* s : m_shapes) {
        if (s == shape) {
            found = true;
            break;
        }
        if (selected.count(s->GetId()))
            ++before;
    }
    // A shape that is not in this list has no position, so its id goes to the end.
    if (!found || before >= m_selection.size()) {
        m_selection.push_back(id);
        return;
    }
    // Selected ids are kept in list order, so the first `before` of them lie behind.
    m_selection.insert(m_selection.begin() + std::ptrdiff_t(before), id);
}

void kShapeManager::SelectAll(kToolContext& context)
{
    for (kShape* s : m_shapes)
        SelectShape(s, context);
    // SelectShape moved the focus with every shape, so it is set afresh: a lone selected shape
    // keeps it, several leave it at 0.
    m_focusId = m_selection.size() == 1 ? m_selection.front() : 0;
}

void kShapeManager::DeselectShape(kShape* shape, kToolContext& context)
{
    if (!shape)
        return;
    const int32_t id = shape->GetId();
    // The focus goes even if the shape is not selected, as SetFocusId can name any id.
    if (m_focusId == id)
        m_focusId = 0;
    auto it = std::find(m_selection.begin(), m_selection.end(), id);
    if (it == m_selection.end())
        return;
    InvalidateShape(shape, context, false);
    // Erased before the notification, so the shape is no longer selected when it is told.
    m_selection.erase(it);
    shape->Ntfy_Deselected(context);
}

void kShapeManager::DeselectAll(kToolContext& context)
{
    // The ids move to a local first, so Ntfy_Deselected finds an empty selection and a change to
    // m_selection cannot upset this loop.
    const std::vector<int32_t> ids = std::move(m_selection);
    m_selection.clear();
    for (int32_t id : ids) {
        kShape* s = nullptr;
        if (!Lookup(id, s))
            continue;
        InvalidateShape(s, context, false);
        s->Ntfy_Deselected(context);
    }
    // Drops whatever a notification may have selected in the meantime.
    m_selection.clear();
    m_focusId = 0;
}

void kShapeManager::DropFromSelection(int32_t id)
{
    auto it = std::find(m_selection.begin(), m_selection.end(), id);
    if (it != m_selection.end())
        m_selection.erase(it);
}

// Takes the id out and adds it where its shape now stands in the list. An id that was not selected
// gets added too, so callers test IsSelected first. The shape also receives the focus.
void kShapeManager::ReorderSelection(int32_t id)
{
    DropFromSelection(id);
    kShape* s = nullptr;
    if (Lookup(id, s))
        AddToSelection(s);
}

bool kShapeManager::GetSelection(std::vector<int32_t>& out) const
{
    out = m_selection;
    return !out.empty();
}

bool kShapeManager::GetSelectionFiltered(std::vector<int32_t>& out) const
{
    out.clear();
    for (int32_t id : m_selection) {
        kShape* s = nullptr;
        if (Lookup(id, s) && s->Qry_IsBeingDragged())
            out.push_back(id);
    }
    return !out.empty();
}

bool kShapeManager::IsSelected(int32_t id) const
{
    return std::find(m_selection.begin(), m_selection.end(), id) != m_selection.end();
}

// World y grows upward, so top takes the larger value and bottom the smaller: {0, 10, 10, 0} and
// {20, 30, 30, 20} unite to {0, 30, 30, 0}. The flag makes the first rectangle replace r, so the
// initial value of r never stretches the result.
static void Unite(WorldRect& r, bool& any, const WorldRect& b)
{
    if (!any) {
        r = b;
        any = true;
        return;
    }
    r.left = std::min(r.left, b.left);
    r.top = std::max(r.top, b.top);
    r.right = std::max(r.right, b.right);
    r.bottom = std::min(r.bottom, b.bottom);
}

WorldRect kShapeManager::GetBoundsOfIds(const std::vector<int32_t>& ids) const
{
    WorldRect r;
    bool any = false;
    for (int32_t id : ids) {
        kShape* s = nullptr;
        if (Lookup(id, s))
            Unite(r, any, s->GetBounds());
    }
    // If no id was found, this is still the default-constructed rectangle.
    return r;
}

WorldRect kShapeManager::GetExtentOfIds(const std::vector<int32_t>& ids, SDC& dc) const
{
    WorldRect r;
    bool any = false;
    for (int32_t id : ids) {
        kShape* s = nullptr;
        if (Lookup(id, s))
            Unite(r, any, s->GetExtent(dc, true));
    }
    return r;
}

kShape* kShapeManager::FindCommandTarget(event_OLEDrag& event, const double& tolerance)
{
    kShape* best = nullptr;
    double bestDistance = 0;
    // The walk starts at the front, and a shape further back must be strictly nearer to win. The
    // tolerance loses its fraction on the way: 6.9 is passed as 6.
    for (auto it = m_shapes.rbegin(); it != m_shapes.rend(); ++it) {
        kShape* s = *it;
        if (!s->Qry_AcceptsCommand(&event, int(tolerance)))
            continue;
        const double d = s->DistanceTo(event.point);
        if (!best || d < bestDistance) {
            best = s;
            bestDistance = d;
        }
    }
    return best;
}

void kShapeManager::DeleteAll()
{
    kNdxOrdShapeColl::DeleteAll();
    m_selection.clear();
    m_focusId = 0;
}

void kShapeManager::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    if (ar.IsLoading()) {
        // Cleared before the shapes are read, so a load that throws leaves no old ids selected
        // either.
        m_selection.clear();
        m_focusId = 0;
    }
    kNdxOrdShapeColl::Serialize(ar);
}

kShape* kShapeManager::Detach(int32_t id, int32_t* nextId)
{
    if (m_focusId == id)
        m_focusId = 0;
    DropFromSelection(id);
    return kNdxOrdShapeColl::Detach(id, nextId);
}

kShape* kShapeManager::RemoveById(int32_t id)
{
    if (m_focusId == id)
        m_focusId = 0;
    DropFromSelection(id);
    return kNdxOrdShapeColl::RemoveById(id);
}

bool kShapeManager::MoveBeforeId(int32_t id, int32_t beforeId)
{
    if (id == beforeId && id != 0)
        return Exists(id);  // before itself: it stays where it is
    // RemoveById takes the id out of the selection, so its state has to be noted first.
    const bool selected = IsSelected(id);
    kShape* s = RemoveById(id);
    if (!s)
        return false;
    // The shape is unlinked by now; if it cannot go before beforeId, it is put at the end so that
    // it is not lost.
    if (!InsertBeforeId(s, beforeId))
        Link(m_shapes.end(), s);
    if (selected)
        AddToSelection(s);
    return true;
}

int32_t kShapeManager::BringToFront(int32_t id)
{
    int32_t next = 0;
    // Calls the base Detach because the override would drop the id from the selection, and the
    // IsSelected test below would then fail.
    kShape* s = kNdxOrdShapeColl::Detach(id, &next);
    if (!s)
        return 0;
    Link(m_shapes.end(), s);
    // Must follow Link, which gives the shape its new place. Bringing 9 to the front turns the
    // selection {9, 2, 5} into {2, 5, 9}.
    if (IsSelected(id))
        ReorderSelection(id);
    return next;
}

int32_t kShapeManager::SendToBack(int32_t id)
{
    int32_t next = 0;
    kShape* s = kNdxOrdShapeColl::Detach(id, &next);
    if (!s)
        return 0;
    Link(m_shapes.begin(), s);
    if (IsSelected(id))
        ReorderSelection(id);
    return next;
}

void kShapeManager::MoveAllTo(std::vector<kShape*>& out)
{
    kNdxOrdShapeColl::MoveAllTo(out);
    m_selection.clear();
    m_focusId = 0;
}

// ---- clipboard block ----------------------------------------------------------------

static void WriteScale(CArchive& ar, const DgmScale& s)
{
    // The record as it lies in memory: i32, i32, f64, i16 and six bytes of padding.
    ar << s.paperUnit << s.worldUnit << s.ratio << s.unitsPerUnit;
    // 4 + 4 + 8 + 2 + 6 makes 24 bytes. The padding is written as zeros, so equal scales give
    // equal bytes.
    const uint8_t pad[6] = {};
    ar.Write(pad, sizeof pad);
}

std::vector<uint8_t> ShapeClipboardHeader(const DgmScale& scale)
{
    CArchive ar;
    WriteScale(ar, scale);
    return ar.TakeStoredBytes();
}

std::vector<uint8_t> MakeShapeClipboardBlock(const DgmScale& scale, const std::vector<const kShape*>& shapes)
{
    CArchive ar;
    WriteScale(ar, scale);
    StoreObjects(ar, shapes);
    return ar.TakeStoredBytes();
}

void ReadShapeClipboardBlock(std::span<const uint8_t> block, DgmScale& scale,
                             std::vector<std::unique_ptr<kShape>>& shapes)
{
    shapes.clear();
    CArchive ar{block};
    ar.m_fromSharedMemory = true;
    // Scale and shapes are read into locals and handed over at the end. If a read throws, the
    // caller's scale keeps its value and shapes stays empty from the clear above.
    DgmScale s;
    ar >> s.paperUnit >> s.worldUnit >> s.ratio >> s.unitsPerUnit;
    uint8_t pad[6];
    // The padding has to be consumed, or the object array would be read six bytes too early.
    ar.Read(pad, sizeof pad);
    OwnedObArray<kShape> loaded;
    LoadObjects<kShape>(ar, loaded);
    scale = s;
    shapes = std::move(loaded);
}

std::vector<uint8_t> kShapeManager::CopyShapes(const DgmScale& scale, const std::vector<int32_t>& ids) const
{
    // Shapes are gathered in the order of ids, not in list order, and an id listed twice is
    // gathered twice.
    std::vector<const kShape*> top;
    for (int32_t id : ids) {
        kShape* s = nullptr;
        if (Lookup(id, s) && !s->Qry_IsSubComponent())
            top.push_back(s);
    }
    if (top.empty())
        return {};
    return MakeShapeClipboardBlock(scale, top);
}

bool kShapeManager::CopySelectedPicture(SDC* dc, const DgmScale& scale)
{
    kShape* s = nullptr;
    // The size test comes first because front() needs a non-empty selection.
    if (m_selection.size() != 1 || !Lookup(m_selection.front(), s) || !s)
        return false;
    return s->Exec_CopyAlone(dc, scale);
}
