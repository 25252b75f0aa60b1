#pragma once
// kShapeManager: the shapes of one layer (or another container) with an id index and
// a selection kept in list order (back of the z-order first), plus the focus id of
// the shape added to the selection last.
#include <cstdint>
#include <memory>
#include <vector>

#include "shapes/shape_coll.h"

class kToolContext;
class event_OLEDrag;
class DgmScale;

class kShapeManager : public kNdxOrdShapeColl {
public:
    kShapeManager() = default;
    ~kShapeManager() override;
    kShapeManager& operator=(const kShapeManager& other);

    // ---- selection ----
    void SelectById(int32_t id, kToolContext& context);
    void SelectShape(kShape* shape, kToolContext& context);
    void AddToSelection(kShape* shape);
    void SelectAll(kToolContext& context);
    void DeselectShape(kShape* shape, kToolContext& context);
    void DeselectAll(kToolContext& context);
    void ReorderSelection(int32_t id);
    bool GetSelection(std::vector<int32_t>& out) const;
    bool GetSelectionFiltered(std::vector<int32_t>& out) const;
    bool IsSelected(int32_t id) const;
    const std::vector<int32_t>& Selection() const { return m_selection; }
    int32_t GetFocusId() const { return m_focusId; }
    void SetFocusId(int32_t id) { m_focusId = id; }

    // ---- queries over id lists ----
    WorldRect GetBoundsOfIds(const std::vector<int32_t>& ids) const;
    WorldRect GetExtentOfIds(const std::vector<int32_t>& ids, SDC& dc) const;

    // The nearest shape that accepts the command or drop (the front-most on ties).
    kShape* FindCommandTarget(event_OLEDrag& event, const double& tolerance);

    // ---- collection operations that keep the selection in step ----
    void DeleteAll() override;
    // u8 1, then the indexed collection archive; loading clears the selection.
    void Serialize(CArchive& ar) override;
    bool MoveBeforeId(int32_t id, int32_t beforeId) override;
    int32_t BringToFront(int32_t id) override;
    int32_t SendToBack(int32_t id) override;
    kShape* Detach(int32_t id, int32_t* nextId) override;
    kShape* RemoveById(int32_t id) override;
    void MoveAllTo(std::vector<kShape*>& out) override;

    // ---- clipboard ----
    // The shape clipboard block of the listed ids (unknown ids skipped): the 24-byte
    // scale record, then the top-level shapes as an object array. Empty when no
    // top-level shape was found.
    std::vector<uint8_t> CopyShapes(const DgmScale& scale, const std::vector<int32_t>& ids) const;
    // A single selected picture or bitmap shape copies itself (Exec_CopyAlone); true
    // when it did, and the caller copies nothing more.
    bool CopySelectedPicture(SDC* dc, const DgmScale& scale);

private:
    void InvalidateShape(kShape* shape, kToolContext& context, bool withText) const;
    void DropFromSelection(int32_t id);

    std::vector<int32_t> m_selection;
    int32_t m_focusId = 0;
};

// The shape clipboard block. The reader is bounded by the block: a short or malformed
// block throws ArchiveException and yields nothing.
// The 24-byte scale record that heads the block.
std::vector<uint8_t> ShapeClipboardHeader(const DgmScale& scale);
std::vector<uint8_t> MakeShapeClipboardBlock(const DgmScale& scale, const std::vector<const kShape*>& shapes);
void ReadShapeClipboardBlock(std::span<const uint8_t> block, DgmScale& scale,
                             std::vector<std::unique_ptr<kShape>>& shapes);
