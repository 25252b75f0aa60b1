#pragma once
// Triangulation: kTriangNet owns its reference points (kRefPt, lettered A, B, C ...)
// and its marker points (kMarkerTrPt), each placed where the circles of two measured
// distances round two reference points meet.
#include <cstdint>
#include <memory>
#include <string>

#include "shapes/shape.h"
#include "shapes/shape_coll.h"

class DgmScale;
class XmlCursor;
class kTriangNet;

class kRefPt : public kShape {
    DECLARE_SERIAL(kRefPt)
public:
    static constexpr int kHalfSizePoints = 3;

    kRefPt() = default;
    explicit kRefPt(const SPoint& at) : Position(at) {}

    SPoint Position;
    std::wstring Label;
    std::wstring SecondText;
    int32_t MarkerKind = 2;
    int32_t EnclosureKind = 1;
    WorldRect MarkerBox;
    WorldRect LabelBox;

    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;
    void Transform(const Matrix& m) override;
    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    void RotateAbout(double angle, const SPoint& centre) override;
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override { Draw(dc); }
    void ReleaseTransient() override;
    void DrawTracking(SDC& dc);
    void DrawDragFeedback(SDC& dc, int) override { DrawTracking(dc); }
    WorldRect GetBoundsFor(SDC& dc) const override;
    WorldRect GetExtent(SDC& dc, bool) const override { return GetBoundsFor(dc); }
    WorldRect GetBounds() const override { return WorldRect{Position.x, Position.y, Position.x, Position.y}; }
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    SPoint GetCenter() const override { return Position; }
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override { return SPoint::Distance(p, Position); }
    kShape* Clone() const override;

    void Layout(SDC& dc, int32_t h);
    void DrawInNetwork(SDC& dc, int32_t h);
    // Circle, crosshair and label, sized from the running bounds (written by its network).
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    // The glyph in the marker box (the device-pixel form for a plain circle with plus
    // in an interactive window).
    void DrawGlyph(SDC& dc);
};

class kMarkerTrPt : public kShape {
    DECLARE_SERIAL(kMarkerTrPt)
public:
    static constexpr int32_t kFlagGroup = 9;
    static constexpr uint32_t TakeLeft = 0x1;

    kMarkerTrPt() = default;

    int32_t Reference1 = 0;
    int32_t Reference2 = 0;
    double Distance1 = 0;
    double Distance2 = 0;
    uint32_t Flags = 0;
    std::wstring Identifier;
    std::wstring Description;
    WorldRect MarkerBox;
    WorldRect LabelBox;

    void Serialize(CArchive& ar) override;
    void Offset(int32_t dx, int32_t dy) override;
    void ReleaseTransient() override;
    kShape* Clone() const override;
    int32_t Qry_FlagGroup(uint32_t** word) override;

    bool GetPosition(const kTriangNet& network, SPoint& out) const;
    // The marker's row of the editor's measurement table; its second reference point,
    // or null (nothing written) when either is missing.
    const kRefPt* WriteMeasItem(XmlCursor& doc, const DgmScale* scale, const kTriangNet& network) const;
    void Layout(SDC& dc, const kTriangNet& network, int32_t h);
    void DrawInNetwork(SDC& dc, const kTriangNet& network, int32_t h, bool withLabel);
    void AddBounds(const kTriangNet& network, WorldRect& r) const;
    void AddExtent(SDC& dc, const kTriangNet& network, int32_t h, WorldRect& r);
};

// The two meeting points of the circles (c1, r1) and (c2, r2) as this family computes
// them; false when the circles do not cross (touching included).
bool MeasureCircleCrossings(const SPoint& c1, int32_t r1, const SPoint& c2, int32_t r2, SPoint& first,
                            SPoint& second);

class kTriangNet : public kShape {
    DECLARE_SERIAL(kTriangNet)
public:
    static constexpr int32_t kFlagGroup = 10;
    static constexpr uint32_t PrintRefs = 0x1;
    static constexpr uint32_t PrintMarkers = 0x2;
    static constexpr uint32_t kDragRef = 18;
    static constexpr int kContextMenu = 2604;

    kTriangNet();
    std::wstring GetTypeWord() const override { return L"triangulationnetwork"; }
    int GetSvgVersion() const override { return 2; }
    // The editor's network: reference points, markers and the measurement table.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    void WriteRefPtItems(XmlCursor& doc) const;
    // A network around its first reference point (taken over), units per metre from
    // the scale.
    kTriangNet(kRefPt* first, const DgmScale& scale);
    ~kTriangNet() override;
    // The sample of "*ktriangnet".
    static std::unique_ptr<kTriangNet> MakeSample(const DgmScale& scale);

    kShapeColl Refs;
    int32_t UnitsPerMetre = 0;
    kShapeColl Markers;
    uint32_t Flags = 0;
    int32_t HalfSize = 0;
    double ViewZoom = 0;

    // Takes the point over and relabels every reference point; 0 for null.
    int32_t AddRefPt(kRefPt* point);
    kRefPt* FindRef(int32_t id) const;
    void UpdateUnitsPerMetre(const DgmScale& scale);
    static int32_t UnitsPerMetreOf(const DgmScale& scale);
    // The marker point nearest to p among those whose position can be computed.
    bool FindNearestMarker(const SPoint& p, SPoint& nearest) const;

    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    void Transform(const Matrix& m) override;
    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    void Rotate(double) override { ReleaseTransient(); }
    void RotateAbout(double, const SPoint&) override { ReleaseTransient(); }
    void Draw(SDC& dc) override;
    void DrawPass2(SDC& dc) override;
    void ReleaseTransient() override;
    void DrawTracking(SDC& dc);
    void DrawDragFeedback(SDC& dc, int) override { DrawTracking(dc); }
    bool Qry_HandleHit(const SPoint& point, SDC& dc) override;
    void DragTo(const SPoint& point) override;
    void Ntfy_DragEnd(event_mouse& event, kCmdMachine& machine) override;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override;
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return kContextMenu; }
    WorldRect GetBounds() const override;
    WorldRect GetExtent(SDC& dc, bool withText) const override;
    void AccumulateExtent(SDC& dc, bool withText, WorldRect& r) const override;
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    SPoint GetCenter() const override;
    bool HitTest(const SPoint& p, int tolerance) const override;
    kShape* Clone() const override;
    int GetTypeNameId() const override { return 5840; }
    // The general panel of the properties pane (0 would leave the pane empty).
    int GetSettingsPageId() const override { return 1163; }
    // A carrying shape moved around it leaves it where it is.
    bool Qry_FollowsCarrier() const override { return false; }
    bool Qry_CanRotate() const override { return false; }
    bool Qry_CanNudge() const override { return false; }
    int32_t Qry_FlagGroup(uint32_t** word) override;

private:
    void CheckZoom(SDC& dc);
    void DrawPoints(SDC& dc, bool refs, bool markers);
    void SetPrintFlags(bool on);
};
