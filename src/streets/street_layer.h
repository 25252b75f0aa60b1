#pragma once
// kStrtLayer: the layer that holds streets and curb returns and intersects them.
#include <cstdint>
#include <vector>

#include "drawing/layer.h"
#include "figures/intersect.h"
#include "streets/street_components.h"

class kStrt;
class kCrbRet;
class kSCStrp;
class DgmScale;

// One border (edge stripe) of a street during a recalculation.
class kBorderManager : public CObject {
public:
    kBorderManager(kStrt* s, kSCStrp* b) : street(s), border(b) {}
    kStrt* street;
    kSCStrp* border;
    std::vector<double> breaks;

    bool Is(uint32_t streetId, uint32_t borderId) const;
    void AddBreak(double distance);
    void BuildZones(const std::vector<kStrt*>& group, const std::vector<kCrbRet*>& newCurbReturns);
};

class kStrtLayer;

// Collects the crossings of one group's borders and caps.
class kBorderIntersectColl : public kIntersectColl {
public:
    // Distances are along the whole border: no base is added to them.
    kBorderIntersectColl()
    {
        SetBaseDistance1(0.0);
        SetBaseDistance2(0.0);
    }
    kStrtLayer* layer = nullptr;
    std::vector<kStrt*> streets;
    std::vector<kCrbRet*> oldCurbReturns;
    std::vector<kCrbRet*> newCurbReturns;
    int32_t defaultSetback = 50;
    kBorderManager* border1 = nullptr;
    kBorderManager* border2 = nullptr;
    const olLn* capLine = nullptr;
    uint32_t capStreetId = 0;

    void AddIntersection(const SPoint& point, const double& d1, const double& d2) override;
    // A joint of two segments reports a crossing twice; one curb return is kept.
    std::vector<SPoint> seen;
};

class kFrStrp;

// The stripe painting tool of a street layer: one stroke paints a pattern kind onto a
// stretch of a street stripe or a free stripe.
class StripeToolState {
public:
    StripeToolState();
    ~StripeToolState();
    int32_t state = 0;  // 0 inactive, 1 armed, 2 tick shown, 3 dragging
    std::unique_ptr<olLn> dragLine;
    std::unique_ptr<kFrStrp> preview;
    std::vector<uint32_t> targetPath;
    uint16_t patternKind = 0;
    uint16_t onMainOutline = 1;

    void OnMouse(class kStrtLayer& layer, event_mouse& event, kCmdMachine& machine);
    void Reset();
    // Erases what is shown (through `dc` when given), then resets.
    void End(SDC* dc);
    // The cursor resource name for the pattern kind.
    std::wstring GetCursorName() const;
    // Puts that cursor on the event with priority 5 unless a higher one is set or the
    // resource library lacks it.
    void ApplyCursor(kToolContext* ctx) const;
    // Draws what the state shows (the tick in state 2, the preview in state 3) once more in
    // the inverting highlight style: shown, it disappears; hidden, it appears.
    void ToggleShown(SDC& dc) const;

private:
    // The working outline under the point (a copy, caller owns); null when none.
    std::unique_ptr<olStrp> FindTarget(kStrtLayer& layer, const SPoint& p, double t, std::vector<uint32_t>& path);
};

class kStrtLayer : public kLayer {
    DECLARE_SERIAL(kStrtLayer)
public:
    kStrtLayer();
    kStrtLayer(const std::wstring& name, const DgmScale* scale);

    void Serialize(CArchive& ar) override;
    kShape* Clone() const override;
    int32_t InsertInOrder(kShape* shape, bool select) override;
    void Ntfy_Refresh() override { RestyleCurbReturns(); }

    std::vector<kStrt*> Streets() const;
    std::vector<kCrbRet*> CurbReturns() const;
    bool RecalcStreets(const DgmScale* scale, const StreetOptions& options) override;
    void Exec_ContextCommand(event_OLEDrag& event, kCmdMachine& machine) override;
    // A dropped word other than ADDSHAPE: the shape that takes it at the point, else the
    // one shape a plain click there selects.
    void ExecContextCommandAtPoint(event_OLEDrag& event, kCmdMachine& machine);
    void IntersectStreetBorders(const std::vector<kStrt*>& group, const DgmScale* scale, const StreetOptions& options,
                                int32_t setback);
    void RestyleCurbReturns();
    bool FindStreetAt(const SPoint& p, std::vector<uint32_t>& path) const;
    bool FindStripeNear(const SPoint& p, double maxDistance, std::vector<uint32_t>& path) const;

    // ---- the stripe painting tool ----
    StripeToolState stripeTool;
    // Ends the tool; with a context the tick or preview is erased from it.
    void EndStripeTool(SDC* dc = nullptr);
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    void Ntfy_keyboard(event_keyboard& event, kCmdMachine& machine) override;
    bool Qry_CommandEnabled(int32_t command, std::wstring* text = nullptr) const override;
    bool Qry_StripeEraserOn() const override { return stripeTool.state != 0 && stripeTool.patternKind == 0; }
    void Ntfy_Deactivate(kToolContext& context) override;
    void Ntfy_DrawWndState(event_drawWndState& event) override;
    void ApplyDefaultLaneWidth(const DgmScale* scale) override;
    // While the stripe tool is active, how to paint a stripe; else the layer's hint.
    bool Qry_ToolMessage(std::wstring& out) const override;

    // ---- the editor's SVG form ----
    // The shapes, then (with the streets) the surfaces of closed intersections and the
    // fills of the other corners.
    void Dgm_WriteSvgShapes(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent,
                            bool includeStreets) override;
    void WriteSurfaces(const SvgWriter& writer, ShapePathContext& state);
    // One intersection's fill after the saved position of its surface group.
    void AppendSurfacePath(const SvgWriter& writer, const std::wstring& surface, const std::wstring& path);
};

// Whether two curb returns of one run overlap on the first border they share (side A
// with A, A with B, then B with B or with A): only then are their spans resolved.
bool OverlapOnFirstSharedBorder(const kCrbRet& k, const kCrbRet& l);

// Group of a street by its raw surface property: 20 gravel, 30 dirt, else paved (10).
int32_t StreetGroupOf(const kShape& street);
