#pragma once
// kCrbRet: the curb line where two street borders meet at a corner.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "figures/tracer.h"
#include "shapes/shape.h"

class DgmScale;
class kLayer;
class kSCStrp;
class kStrt;
class XmlCursor;
class kBorderManager;
class SvgWriter;
class ShapePathContext;

class kCrbRet : public kShape {
    DECLARE_SERIAL(kCrbRet)
public:
    kCrbRet();
    // Belongs to its streets: a carrier moving over it leaves it where it is.
    bool Qry_FollowsCarrier() const override { return false; }

    SPoint apex;
    kTracer tracer;
    SPoint tangentA, tangentB;
    double crossA = 0, tangentPosA = 0, setbackA = 0;
    double crossB = 0, tangentPosB = 0, setbackB = 0;
    uint32_t streetA = 0, borderA = 0, streetB = 0, borderB = 0;
    int32_t isArc = 0;
    SPoint arcCentre;
    int32_t linePattern = 1;

    std::wstring GetTypeKey() const;

    // The plain SVG picture: an arc about the centre or the quadratic through the apex,
    // marked as a curb return.
    void WriteSvg(XmlCursor& xml, void* context, int flag) const;

    // ---- the editor's SVG form ----
    // "curbreturn/profile/arc" while the preferred setbacks differ by less than a
    // quarter of the line width, else ".../bezier".
    std::wstring GetTypeWord() const override;
    int GetSvgVersion() const override { return 3; }
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    // Appends the curve (an arc about the centre, else the quadratic through the apex)
    // and names its agent.
    void BuildCurvePath(std::wstring& path, std::wstring& agent, const ShapePathContext& state) const;
    // The range along a side's stripe within which its setback point may move.
    std::pair<double, double> GetPathConstraintRange(const ShapePathContext& state, const kStrt& street,
                                                     const kSCStrp& stripe, double apexOffset,
                                                     double setbackOffset) const;
    // Apex offsets of the layer's other curb returns on the same stripe, before and after a.
    void CollectNeighbourOffsets(const ShapePathContext& state, uint32_t streetId, uint32_t stripeId, double a,
                                 std::vector<double>& before, std::vector<double>& after) const;
    // The curve as a piece of a surface loop ("M" first, else " L" to the setback).
    void AppendSurfacePath(std::wstring& path, const ShapePathContext& state) const;
    // The fill of a corner no surface loop used, inside the surface group when one exists.
    void Dgm_ExportCornerFill(const SvgWriter& writer, ShapePathContext& state) const;
    // "paved", "gravel" or "dirt" of property 5901.
    std::wstring GetSurfaceName() const;

    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;

    void NormalizeOrientation();
    void ComputeArcCentre(const kSCStrp& a, const kSCStrp& b);
    void RefreshArcCentre(kLayer& layer);
    bool CoversBorderPosition(const kBorderManager& border, double x) const;
    bool IsOrphaned(kLayer& layer) const;
    void ResolveOverlap(kLayer& layer, kCrbRet& other);
    void ShareTangentPoint(kLayer& layer, kCrbRet& other, int sideOfThis, int sideOfOther);
    void AddBreaksToBorders(const std::vector<kBorderManager*>& borders) const;
    void InheritStreetStyle(kLayer& layer);
    // "Arc Radius: " and the radius of an arc corner; empty for a curve.
    std::wstring Qry_AttributeText(const DgmScale& scale) const override;
    // "Curb Return Setbacks: " and the two setbacks (one when they read the same).
    std::wstring GetSetbackText(const DgmScale& scale) const;
    // Break-line matchers of the per-street pass (b: the break-line setback).
    std::unique_ptr<class kBrkLn> MatchBreakLine(const kStrt& street, const kCrbRet& other, double b) const;
    std::unique_ptr<class kBrkLn> MatchBreakLineNear(const kStrt& street, double tolerance, const kCrbRet& other,
                                                     double b) const;
    std::unique_ptr<class kBrkLn> MakeSingleBreakLine(const kStrt& street, const kSCStrp& firstStripe,
                                                      const kSCStrp& lastStripe, double b) const;
    // This curb return's side on the street: crossing, tangent position, tangent point,
    // border id and the other side's street and border; false when it is not on it.
    bool SideOn(const kStrt& street, double& cross, double& tangentPos, SPoint& tangent, uint32_t& border,
                uint32_t& otherStreet, uint32_t& otherBorder) const;
    SPoint BreakPoint(const kStrt& street, double b) const;
    bool OpensForward(const kStrt& street) const;
    // Both street and border found through the layer.
    bool LookUp(kLayer& layer, kStrt** sa, kSCStrp** ba, kStrt** sb, kSCStrp** bb) const;

    void Transform(const Matrix& m) override;
    void Scale(double f) override;
    void Offset(int32_t dx, int32_t dy) override;
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override;
    WorldRect GetBounds() const override;
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override;
    kShape* Clone() const override;
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return 2521; }
    int GetSettingsPageId() const override { return 1156; }
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    // "Properties..." edits the style on the line page alone.
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    // Only Tab reaches the base: a curb return is not nudged, deleted or typed into.
    void Ntfy_keyboard(event_keyboard& event, kCmdMachine& machine) override;
    // One square handle at each tangent point.
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    // A hit handle starts a drag of that end (index 10 at tangentA, 11 at tangentB).
    bool Qry_HandleHit(const SPoint& point, SDC& dc) override;
    // Slides the dragged end along its border; nothing when a street or border is gone.
    void DragTo(const SPoint& point) override;
    void Ntfy_DragMove(event_mouse& event, kCmdMachine& machine) override;
    void Ntfy_DragEnd(event_mouse& event, kCmdMachine& machine) override;
    void DrawDragFeedback(SDC& dc, int pass) override;
    // The quadratic form through the apex, as a polyline.
    void DrawTracking(SDC& dc);

    // Refills the tracer for the context's arc gap (arc or quadratic curve through the apex).
    void PrepareCurve(SDC& dc);
    void ResetTracer() { tracer.Reset(); }

private:
    // The layer of the drag under way (set for the length of one drag step).
    kLayer* m_dragLayer = nullptr;

    double LineWeight() const;
    void SwapSides();
};
