#pragma once
// kStrt: the parametric street, an axis with a cross-section of components.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drawing/layer_tools.h"
#include "figures/street_geometry.h"
#include "streets/street_components.h"

class DgmScale;
class kBrkLn;
class kCrbRet;

// The shape side and the figure side both name a copy "Clone"; each side answers it
// through its own hook.
class kStrtShapeSide : public kShape {
public:
    kShape* Clone() const final { return CloneStreet(); }
    virtual kShape* CloneStreet() const = 0;
};
class kStrtGeometrySide : public StreetGeometry {
public:
    StreetGeometry* Clone() const final { return CloneGeometry(); }
    virtual StreetGeometry* CloneGeometry() const = 0;
};

class kStrt : public kStrtShapeSide, public kStrtGeometrySide, public kToolGesture {
    DECLARE_SERIAL(kStrt)
public:
    // For archives: an axis (0, 0)-(100, 100), no components, lane width 100.
    kStrt();
    kStrt(const SPoint& start, const SPoint& end, const DgmScale* scale, int lanes, int32_t laneWidth,
          int32_t shoulderWidth, int shoulders);
    ~kStrt() override;

    olWrap axis;
    // The plain SVG picture: a group marked as a street holding the axis, the outline
    // between the outer stripes, the stripes and the name.
    void WriteSvg(XmlCursor& xml, void* context, int flag) const;
    void WriteSvgOutline(XmlCursor& xml) const;
    kStCompColl components;
    olLn startCap;
    olLn endCap;
    WorldRect boundsCache{};
    mutable WorldRect extentCache{};
    int32_t laneWidth = 100;
    std::vector<std::shared_ptr<kBrkLn>> breakLines;

    static constexpr uint16_t kSurfaceProperty = 5901;

    std::wstring GetTypeKey() const { return L"street"; }

    // ---- the editor's SVG form ----
    std::wstring GetTypeWord() const override { return L"street"; }
    int GetSvgVersion() const override { return 5; }
    // The street group (its surface first in incident scenes).
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    void AddMetricPaths(std::vector<std::wstring>& paths) const override;
    // The boundary of the area between two outlines (B walked backwards).
    static std::wstring Dgm_BuildSurfaceOutline(const outlineFigure& a, const outlineFigure& b);
    // The street's fill paths in the shared group of its surface on the layer.
    void Dgm_ExportSurface(const SvgWriter& writer, ShapePathContext& state);
    void Dgm_AddSurfacePath(const SvgWriter& writer, int32_t streetId, const std::wstring& path) const;
    // The surface drawn inside the street group with the street's fill.
    void Dgm_ExportInterior(const SvgWriter& writer, const std::wstring& fill) const;
    // Before a conversion: the name re-anchored at its box's centre, a lone turn-bay
    // pattern made not paintable.
    void Dgm_PrepareForSvg();

    // ---- archive ----
    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;

    // ---- cross-section ----
    void LayOutComponents();
    void SetTravelLaneWidth(int32_t width);
    int32_t GetStreetSurface() const;
    void SetStreetSurface(int32_t code, const DgmScale* scale);
    // The raw surface property as a number (0 when empty or not a number).
    int32_t GetSurfaceProperty() const;
    kStComp* GetSelectedComponent() const;
    kSCRgn* FindNearestRegion(const SPoint& p, double* distance) const;
    bool Qry_VehicleRotation(const SPoint& p, double* angle) const;
    bool ContainsPoint(const SPoint& p) const;
    // Moves the point onto the axis (its nearest point) and gives the axis direction
    // there, counter-clockwise in radians; false for an axis without length.
    bool SnapPoint(SPoint& p, double& direction) const;

    // ---- commands ----
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    void Exec_ContextCommand(event_OLEDrag& event, kCmdMachine& machine) override;
    bool Qry_AcceptsCommand(event_OLEDrag* event, int tolerance) override;
    // What a hovering context word would act on (caller owns it); null when nothing.
    kShape* CreateDropFeedback(event_OLEDrag& event) override;
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return 2554; }
    int GetSettingsPageId() const override { return 1163; }
    bool GetToolHint(std::wstring& out) const override;
    int GetTypeNameId() const override { return 5603; }
    int GetCursorId() const override { return 4295; }
    bool Qry_FollowsCarrier() const override { return false; }
    int GetLinePageTitleId() const override { return 5604; }  // "Stripes"
    std::wstring GetText() const override;
    bool Qry_CommandEnabled(int32_t command, std::wstring* text = nullptr) const override;
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;

    // ---- creation and drags ----
    int Ntfy_CreateMouse(event_mouse& event, kCmdMachine* machine) override;
    // The creation outline, shown once the gesture has begun and the axis is longer
    // than about three world units.
    void DrawToolFeedback(SDC& dc) override;
    bool Exec_CommitCreate(kToolContext& context, kCmdMachine& machine, bool select) override;
    void DrawTracking(SDC& dc);
    // The outline of a drag of the street, an axis handle or a selected part.
    void DrawDragFeedback(SDC& dc, int pass) override;
    // Ctrl, or a press off the name label, drags the whole street; a press on the label
    // drags the label alone.
    ksDragTracker* Ntfy_DragBegin(event_mouse& event) override;
    void DragTo(const SPoint& point) override;
    void Ntfy_DragMove(event_mouse& event, kCmdMachine& machine) override;
    void Ntfy_DragEnd(event_mouse& event, kCmdMachine& machine) override;
    bool Qry_IsBeingDragged() const override;
    // An axis handle under the point starts a handle drag (a selected part's handle
    // first).
    bool Qry_HandleHit(const SPoint& point, SDC& dc) override;
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    void UpdateHandles(kToolContext& context, SDC& dc) override;
    void DrawHandles(SDC& dc) override;
    bool Qry_HandleCursor(kToolContext& context, kCursorRequest& request) override;
    void ClearHandles() override;
    void Ntfy_Deselected(kToolContext& context) override;
    // A click on the name label that selected the street selects the label as well.
    void Ntfy_Selected(event_mouse& event) override;
    // A path that ends one level below the street selects that component.
    void SelectPath(const std::vector<uint32_t>& path, size_t level, kToolContext& context) override;
    // Clicks inside a selected street select its parts; a right click shows the street's
    // menu (with the split or merge item of the axis handle under it).
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    // F5 cycles the name through the document's street names; Delete removes the
    // selected band.
    void Ntfy_keyboard(event_keyboard& event, kCmdMachine& machine) override;

    // ---- geometry ----
    WorldRect GetBounds() const override { return boundsCache; }
    WorldRect GetExtent(SDC& dc, bool recompute) const override;
    SPoint GetCenter() const override { return axis.GetMidPoint(); }
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override;
    void Transform(const Matrix& m) override;
    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    void RotateAbout(double angle, const SPoint& centre) override;
    void MirrorAboutVertical(int32_t x) override;
    void MirrorAboutHorizontal(int32_t y) override;
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override;
    void PropagateStyle() override;
    void InheritStyle(const kStyle& parent) override;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override;
    std::wstring Qry_DimensionString() const override;
    std::wstring Qry_ProfileKind() const override;
    // An offset arc axis tells its offset; other axes tell nothing.
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;
    kShape* CloneStreet() const override;
    bool CollectIds(std::vector<uint32_t>& ids) const override;
    kShape* FindByPath(const std::vector<uint32_t>& path, size_t index, size_t end) override;
    void ReleaseTransient() override;
    // A dragged or restored component: the cross-section is placed again.
    void Ntfy_PartRestored() override { LayOutComponents(); }
    void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                std::vector<std::pair<uint32_t, uint32_t>>& flags) const override;

    // ---- what the figures read of a street ----
    const outlineFigure* GetAxis() const override { return &axis; }
    int GetComponentCount() const override { return int(components.GetCount()); }
    int32_t GetComponentWidth(int index) const override;
    bool GetStripeOutlines(int index, const outlineFigure** first, const outlineFigure** second) const override;
    StreetGeometry* CloneGeometry() const override;
    bool HitTest(const SPoint& p, double tolerance) const override { return HitTest(p, int(tolerance)); }
    int32_t GetId() const override { return kShape::GetId(); }

    // The per-street step of the recalculation: drops intersection areas whose curb
    // returns are gone and keeps those that still join.
    void RecalcIntersections(const std::vector<kStrt*>& group, const std::vector<kCrbRet*>& curbReturns,
                             const DgmScale* scale, const StreetOptions& options, int32_t setback);

    // The curb returns on the first and on the last edge stripe, by crossing distance.
    void CollectCurbReturnsByBorder(const std::vector<kCrbRet*>& curbReturns, const kSCStrp* firstStripe,
                                    std::vector<kCrbRet*>& list1, std::vector<kCrbRet*>& list2) const;
    void BuildBreakLines(const DgmScale* scale, const kSCStrp& firstStripe, const kSCStrp& lastStripe,
                         std::vector<kCrbRet*>& list1, std::vector<kCrbRet*>& list2,
                         std::vector<std::unique_ptr<kBrkLn>>& out) const;
    void ReplaceIntersectionAreas(const std::vector<kStrt*>& group, const std::vector<kCrbRet*>& curbReturns,
                                  std::vector<kSCInt*>& oldAreas, std::vector<std::unique_ptr<kSCInt>>& newAreas,
                                  const StreetOptions& options);

private:
    bool SetAxisDimension(const std::wstring& key, int32_t value, int32_t stripeId, const DgmScale& scale);
    // Invalidates the extent as drawn, before a change.
    void RepaintDrawn(kToolContext* context);
    // Invalidates the recomputed extent, after a change.
    void Repaint(kToolContext* context);
    void RecordMorph(kCmdMachine& m, std::unique_ptr<ShapeMemBlock> before, const std::wstring& label,
                     bool recalc);
};

// A line across a street where an intersection begins or ends (one recalculation).
class kBrkLn {
public:
    kBrkLn() = default;
    kBrkLn(int kind, const outlineFigure& axis, const SPoint& p1, uint32_t id1, const SPoint& p2, uint32_t id2,
           int opensForward);
    double axisPosition = 0;
    SPoint p1, p2;
    uint32_t id1 = 0, id2 = 0;
    int32_t opensForward = 0;
    int32_t kind = 0;
    double Length() const { return SPoint::Distance(p1, p2); }
};

// Reads a [StreetDefaults] integer.
int StreetDefaultsInt(const wchar_t* key, int def);
