#pragma once
// scStructure: the floor plan of a building, a network of walls with doors and windows
// drawn in its own plan frame and turned by one rotation; it derives a rotated bounds
// rectangle, one plain line per wall, its dimension lines and a rotation handle.
// scStruct keeps the same data on disk and nothing else.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <string>
#include <vector>

#include "drawing/layer_tools.h"
#include "figures/closed_figures.h"
#include "lines/struct_dim.h"
#include "structures/line_network.h"
#include "structures/wall.h"
#include "structures/wall_elements.h"

class DgmScale;

// The wall network of a structure: a shape manager with its own archive (one more
// schema byte) that holds only walls and wall elements.
class scShapeColl : public kShapeManager {
public:
    void Serialize(CArchive& ar) override;
};

class scStructure : public kShape, public kToolGesture, public kDimStructure {
    DECLARE_SERIAL(scStructure)
public:
    static constexpr uint8_t kSchema = 1;
    static constexpr uint8_t DimPrintExterior = 1;
    static constexpr uint8_t DimPrintInterior = 2;
    static constexpr uint16_t LastWallLen = 42;
    static constexpr uint16_t AlignToWall = 13;
    static constexpr int kContextMenu = 2557;

    scStructure();
    // Takes every shape of the list (in order) and empties it.
    explicit scStructure(std::vector<kShape*>& walls);
    ~scStructure() override;

    scShapeColl Walls;
    double Rotation = 0.0;
    uint8_t DimPrintFlags = 0;
    cfRect Bounds;
    WorldRect DrawnExtent{};
    std::unique_ptr<SPoint> RotateHandlePt;
    std::vector<std::unique_ptr<kStructDimLine>> DimLines;
    double DimLinesScale = 0.0;
    std::vector<std::unique_ptr<olLn>> WallLines;
    // The label box as last drawn (its four corners, turned with the structure).
    bool LabelShown = false;
    SPointQuad LabelCorners{};
    int32_t LabelWidth = 0;

    kLineNetwork Network() const { return kLineNetwork(const_cast<scShapeColl&>(Walls), StructureFamily()); }
    std::vector<seWall*> CollectWalls() const;
    std::vector<seWallElement*> CollectElementsOf(int32_t wallId) const;
    bool GetActivePart(kShape*& part) const;

    void Recalc();
    void SortWalls();
    void FreeDimLines() { DimLines.clear(); }
    void FreeWallLines() { WallLines.clear(); }
    void CopyFrom(const scStructure& other);

    // Plan and drawn frames (far-pivot steps about the centre of the plan bounds).
    SPoint ToPlanPoint(const SPoint& drawn) const;
    SPoint ToDrawnPoint(const SPoint& plan) const;

    // ---- walls, doors and windows added by context commands ----
    struct NewWall {
        SPoint planStart, planEnd, drawnStart, drawnEnd;
        bool startOnWall = false, endOnWall = false;
    };
    NewWall PlaceNewWall(const SPoint& point, double angle, double tolerance, const DgmScale* scale) const;
    bool FindElementPlacement(const SPoint& point, double tolerance, double size, int32_t& wallId,
                              double& position) const;
    // Picks the part under the point (front first) and makes it the active part.
    kShape* PickPart(const SPoint& point, double tolerance, kToolContext* context);
    // Adds the element of a door or window word on the wall under the point; false
    // when the word is none or no wall was found.
    bool AddElement(const std::wstring& word, const SPoint& point, double tolerance, double size,
                    const std::wstring& s1);
    // The command record that carries a copy of the part as a tool (the Ctrl drag-out)
    // into the context; false when the part gives none.
    bool BuildDragOut(const kShape& part, kToolContext& context, const DgmScale& scale) const;
    // The rotation that lines a shape up with the wall nearest to the point by its
    // AlignToWall value ("B", "T", "L" or "R"); false when the value is empty or there
    // is no wall.
    bool WallAlignment(const std::wstring& align, const SPoint& point, double& rotation) const;
    // Removes the active part (a wall takes its elements along); false when refused.
    bool DeleteActivePart();

    // ---- dimension lines ----
    void BuildDimLines(SDC* dc, double offset, bool forPrint);
    // The context's scale formats the lengths of the grouping keys.
    void AddFaceDimLines(const seWall& wall, const std::vector<seWall*>& walls, bool faceN, bool withElements,
                         double offset, std::vector<std::unique_ptr<kStructDimLine>>& out, SDC* dc = nullptr) const;
    void AddEndGapDimLines(const seWall& wall, const std::vector<seWall*>& walls, bool atStart, double offset,
                           std::vector<std::unique_ptr<kStructDimLine>>& out, SDC* dc = nullptr) const;
    // Lines of other walls ending on this wall (touching) and its own lines (own).
    std::vector<kStructDimLine*> GetWallDimLines(const seWall& wall, bool touching, bool own, SDC* dc);
    // The left dimension line of a wall (the outside of walls drawn clockwise).
    kStructDimLine* GetLeftDimLine(const seWall& wall, SDC* dc);
    std::vector<std::unique_ptr<kStructDimLine>> GetElementDimLines(const seWallElement& element, double offset,
                                                                    SDC* dc = nullptr) const;
    // The dimension texts of a wall or a door or window on screen (each span once).
    void ShowPartDimTexts(kShape& part, SDC& dc);
    // Repaints where the door's or window's measures are shown (they follow its size).
    void InvalidateElementDims(const seWallElement& element, kToolContext& context) const;
    void ShowDimTexts(SDC& dc, const std::vector<kStructDimLine*>& lines);

    // The label box above the top edge of the bounds and its reading angle; false
    // without a label text.
    bool PlaceLabel(SDC& dc, WorldRect& box, double& angle) const;

    // ---- kDimStructure ----
    std::vector<olLn> WallAxes() const override;
    std::vector<DoorSwing> DoorSwings() const override;
    bool ReferencePoint(SPoint& at) const override;
    bool LabelBox(SPointQuad& corners, int32_t& width) const override;

    // ---- creation tool ----
    int Ntfy_CreateMouse(event_mouse& event, kCmdMachine* machine) override;
    void DrawToolFeedback(SDC& dc) override;
    bool Qry_DrawToolWithLayer() const override { return true; }
    bool GetToolHint(std::wstring& text) const override;
    // The angle read-out while drawing, else the bounds' size.
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;

    // ---- slots ----
    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    void Exec_ContextCommand(event_OLEDrag& event, kCmdMachine& machine) override;
    bool Qry_AcceptsCommand(event_OLEDrag* event, int tolerance) override;
    kShape* CreateDropFeedback(event_OLEDrag& event) override;
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    void Ntfy_keyboard(event_keyboard& event, kCmdMachine& machine) override;
    void Ntfy_Deselected(kToolContext& context) override;
    // The click that selects the structure also picks the wall or element under it.
    void Ntfy_Selected(event_mouse& event) override;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override;
    // The wall elements by parent wall key, in collection order, while the structure
    // writes its SVG (null otherwise).
    std::unique_ptr<std::unordered_map<int32_t, std::vector<seWallElement*>>> SvgElementIndex;
    // The editor's structure: walls, then doors and windows, then the label.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    // The label above the frame, never upside down; false without text.
    bool GetTextBox(const ksText& style, WorldRect& rect, double& angle) const override;
    void Transform(const Matrix& m) override;
    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    void RotateAbout(double angle, const SPoint& centre) override;
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override;
    void DrawDragFeedback(SDC& dc, int pass) override;
    void DrawOverlayPass(SDC& dc) override;
    WorldRect GetBounds() const override;
    WorldRect GetExtent(SDC& dc, bool full) const override;
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override;
    SPoint GetCenter() const override { return Bounds.GetBoxCenter(); }
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    bool Qry_HandleHit(const SPoint& point, SDC& dc) override;
    ksDragTracker* Ntfy_DragBegin(event_mouse& event) override;
    void DragTo(const SPoint& point) override;
    void Ntfy_DragMove(event_mouse& event, kCmdMachine& machine) override;
    void Ntfy_DragEnd(event_mouse& event, kCmdMachine& machine) override;
    kShape* FindByPath(const std::vector<uint32_t>& path, size_t index, size_t end) override;
    bool CollectIds(std::vector<uint32_t>& ids) const override;
    void ReleaseTransient() override;
    void PropagateStyle() override;
    void InheritStyle(const kStyle& parent) override;
    kShape* Clone() const override;
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return kContextMenu; }
    int GetTypeNameId() const override { return 5025; }
    int GetSettingsPageId() const override { return 1163; }
    bool Qry_CanUngroup() const override { return true; }
    // Nudges and rotations take the shapes inside along; a structure itself stays put
    // when another carrier moves.
    bool Qry_CarriesInsideShapes() const override { return true; }
    bool Qry_FollowsCarrier() const override { return false; }
    void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                std::vector<std::pair<uint32_t, uint32_t>>& flags) const override;

    // The wall drag step in the plan frame (Alt frees the axis lock of a whole-wall move).
    void DragWallTo(seWall& wall, int kind, const SPoint& planPoint, const SPoint& planStart, bool alt);

private:
    void ClearDerived();
    int32_t LineWeight() const { return GetStyle().GetDrawnLineWeight(); }
    WorldRect PlanBounds() const { return Network().GetLineBounds(); }
    void RotateDimLinesToDrawn(std::vector<std::unique_ptr<kStructDimLine>>& lines, const WorldRect& planUnion) const;
    void MakeRotateHandle(double worldPerPixel);
    bool m_closing = false;
};

class scStruct : public kShape {
    DECLARE_SERIAL(scStruct)
public:
    scShapeColl Walls;
    double Rotation = 0.0;
    uint8_t DimPrintFlags = 0;

    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;
};

// The "%08d" key of an id that dimension lines carry.
std::wstring DimIdText(int32_t id);

// Installs the structure family's tool, sample shapes and the structure maker of the
// closed-figure conversion; the program and tests call it.
void InstallStructureTools();
// A structure of walls (pairs of points) with the wall width, or null for two walls or
// fewer.
kShape* MakeStructureFromWalls(const std::vector<std::pair<SPoint, SPoint>>& walls, int32_t wallWidth);
