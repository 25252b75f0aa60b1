#pragma once
// kCtrTop: a run of kitchen or bath counter, a chain of straight sections (length,
// depth, direction) joined with mitred joints whose outer corners can be squared,
// rounded or cut. Only the chain and the corner styles are kept; the outline, the
// centre lines and both edges are derived by RebuildOutline.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "figures/poly.h"
#include "platform/archive/collections.h"
#include "shapes/shape.h"

class DgmScale;

class kCtrSeg : public CObject {
    DECLARE_SERIAL(kCtrSeg)
public:
    static constexpr uint8_t kSchema = 1;
    kCtrSeg() = default;
    kCtrSeg(double length, double depth, double angle) : length(length), depth(depth), angle(angle) {}

    double length = 0.0;
    double depth = 0.0;
    double angle = 0.0;  // radians, counter-clockwise from +x

    void Serialize(CArchive& ar) override;
    // The end of the section's centre line from start s.
    SPoint GetEndPoint(const SPoint& s) const;
    // Untrusted numbers become defined values within the point range.
    void Sanitize();
};

class kCtrTop : public kShape {
    DECLARE_SERIAL(kCtrTop)
public:
    static constexpr uint8_t kSchema = 2;
    static constexpr int kContextMenu = 2520;
    static constexpr uint32_t kRightCorner = 65536;
    static constexpr uint32_t kAngledCorner = 65536;
    // Handle ids: the kind in the high 16 bits, the section in the low 16 bits.
    static constexpr uint32_t kStartArrow = 1, kEndArrow = 2, kTurnHandle = 3, kLeftDepth = 8, kRightDepth = 9;
    static constexpr uint32_t kDragRotate = 14, kDragHandle = 17;
    static constexpr uint32_t SymmetricDrag = 2;

    kCtrTop() = default;
    ~kCtrTop() override;

    SPoint origin;
    OwnedObArray<kCtrSeg> sections;
    // The corner map in its stored order: key (left 0..n, right 65536 + 0..n) and value
    // (setback in the low 16 bits, kind 0 round / 1 angled in the high 16 bits).
    std::vector<std::pair<uint32_t, uint32_t>> corners;
    std::unique_ptr<cfPolyg> outline;
    std::vector<olLn> centreLines, leftLines, rightLines;

    // The editor's group: centre line, outline, selection line, and the widths and
    // corners as a sub-document of its metadata.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    // "counterSegments" and, with corners, "corners" under a root element.
    std::wstring Dgm_SegmentDocument() const;
    void AddSection(double length, double depth, double angle);
    const uint32_t* FindCorner(uint32_t key) const;
    void SetCorner(uint32_t key, uint32_t value);
    void RemoveCorner(uint32_t key);
    void RebuildOutline();
    // The outline's vertices in order (the ends of its segments).
    std::vector<SPoint> OutlinePoints() const;

    struct Corner {
        SPoint point;
        uint32_t key = 0;
        double distance = 0.0;
    };
    Corner FindNearestCorner(const SPoint& p) const;
    // The rotation handle and the rotation centre.
    void GetRotationHandle(double worldPerPixel, SPoint& handle, SPoint& centre) const;
    // Corner words: CORNERROUND, CORNERANGLE, CORNERSQUARE.
    static bool IsCornerWord(const std::wstring& word);

    // ---- slots ----
    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;
    void Exec_ContextCommand(event_OLEDrag& event, kCmdMachine& machine) override;
    bool Qry_AcceptsCommand(event_OLEDrag* event, int tolerance) override;
    kShape* CreateDropFeedback(event_OLEDrag& event) override;
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    // Nudges and rotations take the shapes lying on the counter along.
    bool Qry_CarriesInsideShapes() const override { return true; }
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    void Transform(const Matrix& m) override;
    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    void RotateAbout(double angle, const SPoint& centre) override;
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override;
    void DrawDragFeedback(SDC& dc, int pass) override;
    WorldRect GetBounds() const override;
    WorldRect GetExtent(SDC&, bool) const override { return GetBounds(); }
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override;
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    bool Qry_HandleHit(const SPoint& point, SDC& dc) override;
    void DragTo(const SPoint& point) override;
    void Ntfy_DragMove(event_mouse& event, kCmdMachine& machine) override;
    void Ntfy_DragEnd(event_mouse& event, kCmdMachine& machine) override;
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return kContextMenu; }
    kShape* Clone() const override;

private:
    void SerializeChain(CArchive& ar);
    int32_t DrawnWeight() const { return GetStyle().GetDrawnLineWeight(); }
    void HandleDragTo(uint32_t id, const SPoint& point, double grab);
    // The joint angle a turn handle is checked against (0 when there is none).
    double JointAngle(uint32_t section) const;
    bool InsideOutline(const SPoint& p) const { return SPoint::IsInPolygonArray(p, m_ring); }
    double m_worldPerPixel = 1.0;
    // The outline traced into points, for the inside test.
    std::vector<SPoint> m_ring;
};
