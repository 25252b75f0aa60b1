#pragma once
// Ordered, owning shape collections. List order is the z-order: the head is drawn
// first (back), the tail last (front). A collection hands out ids above the highest
// id it has handed out or received (maxId), so ids are never reused in its life.
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "shapes/shape.h"

class CArchive;
class SDC;

class kShapeColl {
public:
    using ShapeList = std::list<kShape*>;
    using Node = ShapeList::iterator;

    kShapeColl() = default;
    virtual ~kShapeColl();
    kShapeColl(const kShapeColl&) = delete;
    kShapeColl& operator=(const kShapeColl&) = delete;

    int32_t GetMaxId() const { return m_maxId; }
    size_t GetCount() const { return m_shapes.size(); }
    bool IsEmpty() const { return m_shapes.empty(); }
    const ShapeList& Shapes() const { return m_shapes; }

    // Deletes every shape; maxId is kept.
    virtual void DeleteAll();
    // Schema 1: u8 1, the object list, i32 maxId.
    virtual void Serialize(CArchive& ar);
    virtual bool Lookup(int32_t id, kShape*& out) const;
    virtual bool Exists(int32_t id) const;
    // The add operations take ownership, give the shape the next id and return it
    // (0 and nothing taken for a null shape).
    virtual int32_t AddTail(kShape* shape);
    virtual int32_t AddHead(kShape* shape);
    virtual int32_t AddBeforeId(kShape* shape, int32_t beforeId);
    virtual int32_t AddAfterId(kShape* shape, int32_t afterId);
    // Inserts the shape under its own id before the first shape with beforeId (or at
    // the front for 0 or an unknown id) and raises maxId to it. Refused (false) when
    // a shape with that id is already listed: the caller then keeps ownership.
    virtual bool InsertBeforeId(kShape* shape, int32_t beforeId);
    virtual bool MoveBeforeId(int32_t id, int32_t beforeId);
    // Move to the front (tail) or back (head); return the neighbour id Detach reports
    // (0 when the id is not listed).
    virtual int32_t BringToFront(int32_t id);
    virtual int32_t SendToBack(int32_t id);
    // Unlinks the shape (the caller owns it) and reports in nextId the id of the first
    // following shape that is no sub-component, or 0; null and nextId untouched when
    // the id is not listed.
    virtual kShape* Detach(int32_t id, int32_t* nextId);
    virtual kShape* RemoveById(int32_t id);
    // Appends every shape in list order (the array's holder owns them) and empties
    // the list.
    virtual void MoveAllTo(std::vector<kShape*>& out);
    virtual WorldRect GetBounds() const;
    virtual WorldRect GetExtent(SDC& dc, bool withText) const;

    void CopyFrom(const kShapeColl& src);
    void CopyFromTransformed(const kShapeColl& src, const kStyle& parentStyle, const Matrix& m,
                             kShapeColl* collector);
    void DeepCopyFrom(const kShapeColl& src);
    std::unique_ptr<ShapeMemBlock> SaveToMemory() const;
    void LoadFromMemory(const ShapeMemBlock* block);
    void CollectByClass(const CRuntimeClass* cls, std::vector<kShape*>& out) const;
    void CollectAll(std::vector<kShape*>& out) const;
    bool HitTestAny(const SPoint& p, int tolerance) const;
    double MinDistance(const SPoint& p) const;
    // The editor's SVG of every shape in list order, each by its own writer, with one
    // extra container entry set to the shape being written (removed afterwards).
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& bounds) const;
    // Puts the shape with id directly in front of the shape with otherId (at the
    // very front when otherId is not listed).
    void MoveBefore(int32_t id, int32_t otherId);
    // maxId becomes the largest listed id (unsigned comparison), 0 when empty.
    void RecomputeMaxId();
    // maxId as a stored list names it (inserting raises it as needed).
    void SetMaxId(int32_t id) { m_maxId = id; }

protected:
    // List primitives; the indexed collection keeps its index in step through them.
    virtual Node FindNode(int32_t id);
    virtual Node Link(Node before, kShape* shape);
    virtual kShape* Unlink(Node node);
    virtual void ClearIndex() {}
    void RaiseMaxId(int32_t id)
    {
        if (id > m_maxId)
            m_maxId = id;
    }
    int32_t NextId();
    void AppendCopy(kShape* copy, int32_t id);

    ShapeList m_shapes;
    int32_t m_maxId = 0;
};

// A workbook's scenes: a shape collection under its own class name.
class kDrawingColl : public kShapeColl {};

// A shape collection with an id index (the base of a layer's shape manager).
class kNdxOrdShapeColl : public kShapeColl {
public:
    // Stores schema 2 then the kShapeColl archive; reads schemas 0 and 1 too. After
    // loading, shapes whose ids are not positive or repeat an earlier id get new ids,
    // so the index holds every listed shape.
    void Serialize(CArchive& ar) override;
    bool Lookup(int32_t id, kShape*& out) const override;
    bool Exists(int32_t id) const override;

protected:
    Node FindNode(int32_t id) override;
    Node Link(Node before, kShape* shape) override;
    kShape* Unlink(Node node) override;
    void ClearIndex() override { m_index.clear(); }

private:
    void RebuildIndex();
    std::unordered_map<int32_t, Node> m_index;
};
