#pragma once
// kLayer: one named layer of a drawing. It owns its shapes (list order is z-order,
// the head drawn first), gives them a common style and forwards the mechanical shape
// operations to them.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shapes/shape.h"
#include "shapes/shape_coll.h"
#include "shapes/mult_shape_path.h"
#include "shapes/shape_manager.h"

class kDrawing;

class kLayer : public kShape {
    DECLARE_SERIAL(kLayer)
public:
    static constexpr uint8_t kSchema = 3;

    kLayer() = default;
    explicit kLayer(std::wstring name) : m_name(std::move(name)) {}
    ~kLayer() override;
    // Name, shapes (same ids), layer flag word and shape attributes; no tool state.
    kLayer& CopyFrom(const kLayer& other);

    const std::wstring& GetName() const { return m_name; }
    void SetName(std::wstring name) { m_name = std::move(name); }
    uint32_t LayerFlags = 0;  // flag group 3

    kShapeManager& GetShapes() { return m_shapes; }
    const kShapeManager& GetShapes() const { return m_shapes; }
    kShape* FindShape(int32_t id) const;

    // ---- archive ----
    void Serialize(CArchive& ar) override;
    // The shape list only (undo snapshots).
    void SerializeBody(CArchive& ar) override;

    // ---- list operations ----
    virtual void Ntfy_Activate(kShape* drawing, kToolContext& context);
    virtual void Ntfy_Deactivate(kToolContext& context);
    virtual kShape* DetachShape(int32_t id, int32_t* nextId);
    virtual kShape* RemoveShape(int32_t id);
    // The shape inherits the layer style and keeps its id; false (caller keeps the
    // shape) when the id is already listed.
    virtual bool InsertShapeBefore(kShape* shape, int32_t beforeId);
    virtual int32_t AddShape(kShape* shape, bool select);
    virtual int32_t AddShapeAtBack(kShape* shape, bool select);
    virtual int32_t InsertInOrder(kShape* shape, bool select) { return AddShapeAtBack(shape, select); }
    virtual int32_t BringToFront(int32_t id) { return m_shapes.BringToFront(id); }
    virtual int32_t SendToBack(int32_t id) { return m_shapes.SendToBack(id); }
    virtual void MoveBeforeId(int32_t id, int32_t otherId) { m_shapes.MoveBeforeId(id, otherId); }
    virtual void Ntfy_Refresh() {}
    // maxId becomes the largest listed id (unsigned comparison), 0 when empty.
    void RecomputeMaxId();

    // ---- shape operations over the list ----
    void Transform(const Matrix& m) override;
    void Offset(int32_t dx, int32_t dy) override;
    void RotateAbout(double angle, const SPoint& centre) override;
    void MirrorAboutVertical(int32_t x) override;
    void MirrorAboutHorizontal(int32_t y) override;
    void Scale(double factor) override;
    void ClearHandles() override;
    void ReleaseTransient() override;
    void RefreshChildStyles();
    void InheritStyle(const kStyle& parent) override;
    WorldRect GetBounds() const override { return m_shapes.GetBounds(); }
    WorldRect GetExtent(SDC& dc, bool withText) const override { return m_shapes.GetExtent(dc, withText); }
    bool HitTest(const SPoint& p, int tolerance) const override { return m_shapes.HitTestAny(p, tolerance); }
    double DistanceTo(const SPoint& p) const override { return m_shapes.MinDistance(p); }
    kShape* FindByPath(const std::vector<uint32_t>& path, size_t index, size_t end) override;
    kShape* Clone() const override;
    kLayer* Qry_AsLayer() override { return this; }
    bool Qry_IsLayer() const override { return true; }
    void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                std::vector<std::pair<uint32_t, uint32_t>>& flags) const override;
    uint32_t Qry_Flag(uint32_t group, uint32_t mask) const override;
    void Exec_FlagSet(uint32_t group, uint32_t mask, bool on) override;
    int32_t Qry_FlagGroup(uint32_t** word) override;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override;

    bool CollectIds(std::vector<uint32_t>& ids) const override;

    // ---- read-only queries ----
    // Union of the selected shapes' bounds (an all-zero rectangle is replaced, not
    // merged); false and r untouched with nothing selected.
    bool GetSelectionBounds(WorldRect& r) const;
    // One id path per selected shape: the layer id, then what the shape appends.
    std::unique_ptr<kMultShapePath> GetSelectionPaths() const;
    // Shapes other than `shape` whose bounds centre `shape` hits (line shapes need the
    // outline sampling of the line family and are passed over until it exists).
    void CollectShapesInside(const kShape* shape, int tolerance, std::vector<kShape*>& out) const;
    void FindShapesByProperty(uint16_t id, const std::wstring& value, std::vector<kShape*>& out) const;
    // First shape whose Name (17) equals name ignoring case.
    kShape* FindShapeByName(const std::wstring& name) const;

    // First form item (class "formItem" of the forms model) whose Name equals name
    // ignoring case; then, when alsoSaved, whose saved Name copy (34481) does.
    kShape* FindFormItemByName(const std::wstring& name, bool alsoSaved) const;
    // Appends one link per evidence-linking symbol (attachment link kind 2 with a
    // name), read through the installed evidence-link reader.
    void CollectEvidenceLinks(int32_t sceneId, std::vector<std::pair<std::wstring, std::array<int32_t, 4>>>& links) const;

    // ---- form rows (rows are shapes of the forms model's class "fiFormRow") ----
    void GetFormRows(std::vector<kShape*>& rows) const;
    void GetFormRowsAndItems(std::vector<kShape*>& rows, std::vector<kShape*>& items) const;
    kShape* FindRowByKey(const CRowKey& key) const;
    kShape* FindRepeatingRowForKey(const CRowKey& key) const;
    static void FilterRowsByParentKey(const CRowKey& parentKey, const CRowKey& templateKey,
                                      const std::vector<kShape*>& rows, std::vector<kShape*>& out);
    int AssignShapesToRows(const std::vector<kShape*>& rows);

private:
    void FixUpAfterLoad();

    std::wstring m_name;
    kShapeManager m_shapes;
};

bool EqualsNoCase(const std::wstring& a, const std::wstring& b);
bool IsKindOfNamed(const kShape& shape, const char* className);

// Installed by the link symbol family: true for a link symbol, with its link kind
// (1 file, 2 attachment) and the linked name.
using EvidenceLinkReader = std::function<bool(const kShape&, int& kind, std::wstring& text)>;
void SetEvidenceLinkReader(EvidenceLinkReader reader);
const EvidenceLinkReader& GetEvidenceLinkReader();
