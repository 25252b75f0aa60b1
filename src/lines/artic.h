#pragma once
// kArtic: the articulated symbol. Its model parts hang from a primary part through
// joints; the pose is an ordered list of turn and stretch events replayed over a copy
// of the parts after the placement matrix (RebuildPose). Joints are indexed by parent
// and child, and every walk over a part's subtree is iterative with a visited set, so
// cycles that crafted archives hold end a walk and long chains cannot exhaust the
// stack.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "shapes/matrix.h"
#include "shapes/shape.h"
#include "shapes/shape_manager.h"

class kRect;
class cfRect;

// Flags of the shape's own word (group 1) the articulated symbol reads.
namespace ArticFlag {
inline constexpr uint32_t ProjComp = 0x100;
inline constexpr uint32_t BBoxExclude = 0x200;
inline constexpr uint32_t NoMergePaint = 0x400;
inline constexpr uint32_t PaintTop = 0x800;
inline constexpr uint32_t CanSelectComponents = 0x100000;
} // namespace ArticFlag

// A joint between two parts.
class kArticConn : public CObject {
    DECLARE_SERIAL(kArticConn)
public:
    kArticConn() = default;
    kArticConn(int32_t parent, int32_t child, const SPoint& pivot)
        : parentId(parent), childId(child), modelPivot(pivot), posedPivot(pivot)
    {
    }
    int32_t parentId = 0;
    int32_t childId = 0;  // 0: a free end
    SPoint modelPivot;
    SPoint posedPivot;
    void Serialize(CArchive& ar) override;
};

// A pose event acting on one part.
class kArticEvent : public CObject {
    DECLARE_SERIAL(kArticEvent)
public:
    kArticEvent() = default;
    explicit kArticEvent(int32_t part) : partId(part) {}
    int32_t partId = 0;
    void Serialize(CArchive& ar) override;
    // A new record with the same fields; null for the plain base.
    virtual kArticEvent* Clone() const { return nullptr; }
};

// Turn a part (and what hangs from it) about its attach joint.
class kArticEvCR : public kArticEvent {
    DECLARE_SERIAL(kArticEvCR)
public:
    kArticEvCR() = default;
    kArticEvCR(int32_t part, double a) : kArticEvent(part), angle(a) {}
    double angle = 0.0;
    void Serialize(CArchive& ar) override;
    kArticEvent* Clone() const override { return new kArticEvCR(partId, angle); }
};

// Stretch a part along its axis (scaleX) and across it (scaleY).
class kArticEvCS : public kArticEvent {
    DECLARE_SERIAL(kArticEvCS)
public:
    kArticEvCS() = default;
    kArticEvCS(int32_t part, double sx, double sy) : kArticEvent(part), scaleX(sx), scaleY(sy) {}
    double scaleX = 1.0;
    double scaleY = 1.0;
    void Serialize(CArchive& ar) override;
    kArticEvent* Clone() const override { return new kArticEvCS(partId, scaleX, scaleY); }
};

// Whether a property's text reads as the integer (leading blanks and digits, as atoi).
bool ReadsAs(const std::wstring& text, long value);
// Four corrections at most; half a degree of 0 or a full turn snaps to 0.
double NormalizeArticAngle(double a);
// "#RRGGBB" as a COLORREF (0x00BBGGRR); 0x1000000 for any other text.
uint32_t ParseHexColor(const std::wstring& text);

class kArtic : public kShape {
    DECLARE_SERIAL(kArtic)
public:
    std::wstring GetTypeWord() const override { return L"articulatingsymbol"; }
    int GetSvgVersion() const override { return 2; }
    // The editor's articulated group; the running bounds are left alone.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    void AddMetricPaths(std::vector<std::wstring>& paths) const override;
    static constexpr uint8_t kSchema = 2;
    static constexpr int kRotateHandle = 2147483647;

    kArtic();
    // Built from the shapes of a symbol drawing (taken over; the vector is emptied).
    explicit kArtic(std::vector<kShape*>& shapes);
    kArtic& operator=(const kArtic& other);
    ~kArtic() override;

    // ---- data ----
    kShapeManager parts;
    int32_t primaryPartId = 0;
    Matrix placement;
    std::vector<std::unique_ptr<kArticConn>> joints;
    std::vector<std::unique_ptr<kArticEvent>> poseEvents;
    kShapeManager posedParts;
    WorldRect modelBounds;
    int32_t projectionPartId = 0;

    std::wstring GetTypeKey() const { return L"articulatingsymbol"; }
    // A group with the shape's paint holding every posed part in list order.
    void WriteSvg(XmlCursor& xml, void* context, int flag) const;
    void ClearAll();
    void ComputeModelBounds();
    // Removes the joints that close cycles in the tree grown from the primary part.
    void PruneCycles();
    // Indexes the joints by parent and child; called after every change of `joints`.
    void IndexJoints();

    // ---- posing ----
    void RebuildPose();
    void RotateSubtree(int32_t partId, double angle, const SPoint& centre);
    void OffsetSubtree(int32_t partId, const SPoint& d);
    void DrawSubtreeTracking(SDC& dc, int32_t partId);
    void RemovePart(int32_t partId);
    void AimJointAt(kArticConn& joint, const SPoint& target);
    // The first joint whose child (attach) or parent (tip) is the part; null when none.
    kArticConn* AttachJoint(int32_t partId) const;
    kArticConn* TipJoint(int32_t partId) const;
    kShape* GetProjectionPart() const;
    kShape* GetPosedProjectionPart() const;
    bool GetProjectionEnd(SPoint& out) const;
    // The posed part nearest p, the primary part excluded; 0 when none.
    int32_t PartAt(const SPoint& p) const;
    bool GetLabelBox(WorldRect& box, double& angle, bool& constrain) const;
    // The model bounds as a box turned by the placement.
    kRect TransformedBox() const;

    // ---- drags ----
    bool Qry_HandleAt(const SPoint& point, SDC& dc);
    bool Qry_HandleHit(const SPoint& p, SDC& dc) override { return Qry_HandleAt(p, dc); }
    ksDragTracker* Ntfy_DragBegin(event_mouse& event) override;
    void Ntfy_DragMove(event_mouse& event, kCmdMachine& machine) override;
    void DragTo(const SPoint& point) override;
    void Ntfy_DragEnd(event_mouse& event, kCmdMachine& machine) override;
    // Starts a joint drag on joint j directly (as a press on its handle does).
    void BeginJointDrag(size_t j, const SPoint& handle);

    // ---- shape interface ----
    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    void Exec_ContextCommand(event_OLEDrag& event, kCmdMachine& machine) override;
    bool Qry_AcceptsCommand(event_OLEDrag* event, int tolerance) override;
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    // The hover highlight of a part command (a new shape the caller owns), or null.
    kShape* CreateDropFeedback(event_OLEDrag& event) override;
    // Width " x " height of the turned box.
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;
    // The projection line's terminator width; 0 without a projection line.
    int32_t Qry_ArrowWidth() const override;
    void Transform(const Matrix& m) override;
    void Scale(double factor) override;
    void MoveCenterTo(const SPoint& p) override;
    void Offset(int32_t dx, int32_t dy) override;
    void RotateAbout(double angle, const SPoint& centre) override;
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override;
    void DrawDragFeedback(SDC& dc, int pass) override;
    void PropagateStyle() override { RebuildPose(); }
    void InheritStyle(const kStyle& parent) override;
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return 2512; }
    int GetSettingsPageId() const override { return 1163; }
    std::wstring Qry_DimensionString() const override;
    std::wstring Qry_ProfileKind() const override;
    WorldRect GetBounds() const override;
    WorldRect GetExtent(SDC& dc, bool recompute) const override;
    bool GetOrientedBox(kRect& box) const override;
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    SPoint GetCenter() const override;
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override;
    kShape* Clone() const override;
    bool Qry_CanUngroup() const override { return true; }
    bool Qry_GradientFillOk() const override { return true; }
    bool Qry_IsBoxedOrArticulated() const override { return true; }
    void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                std::vector<std::pair<uint32_t, uint32_t>>& flags) const override;

    // Drag state (the tracker's kind lives in the style chain's tracker).
    struct DragState {
        int kind = 0;
        int index = 0;
        double angle = 0.0;
        SPoint last;
        SPoint centre;
        SPoint anchor{2147483647, 2147483647};
        bool HasAnchor() const { return anchor.x != 2147483647 || anchor.y != 2147483647; }
    };
    const DragState& Drag() const { return m_drag; }

private:
    // LINEWIDTH, AR_STN and AR_WIDTH on the projection line; false when not handled.
    bool ExecProjectionCommand(event_shapeAttrib& event, kCmdMachine& machine);
    void Ungroup(event_cmd& event, kCmdMachine& machine);
    void LoadBody(CArchive& ar, bool withEvents);
    void StoreBody(CArchive& ar);
    void FinishLoad();

    std::unordered_map<int32_t, std::vector<size_t>> m_byParent;
    std::unordered_map<int32_t, size_t> m_attachOf;
    DragState m_drag;
};

// Installs the articulated-symbol and placed-symbol kinds the layers build symbols
// with (kLayer::SetSymbolKinds) and the link symbol maker.
void InstallArticulatedKinds();
