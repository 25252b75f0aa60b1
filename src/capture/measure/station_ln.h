#pragma once
// kStationLn: a baseline through a zero point with compass labels, owning the stations
// (kStationPt) measured along it and square to it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive/runtime_class.h"
#include "shapes/figure.h"
#include "shapes/shape.h"

// One measured object of a station line: distance along and square to the baseline.
class XmlCursor;

// The text of a compass label byte: 'N', 'S', 'E' and 'W' from the resources, a zero byte
// one blank, any other byte itself.
std::wstring StationCompassText(uint8_t label);

class kStationPt : public CObject {
    DECLARE_SERIAL(kStationPt)
public:
    kStationPt() = default;
    kStationPt(int32_t station, int32_t offset, std::wstring id, std::wstring description)
        : Station(station), Offset(offset), Identifier(std::move(id)), Description(std::move(description))
    {
    }
    int32_t Station = 0;
    int32_t Offset = 0;
    std::wstring Identifier;
    std::wstring Description;
    WorldRect MarkerBox;
    WorldRect LabelBox;

    void Serialize(CArchive& ar) override;
    void ClearLayout() { MarkerBox = LabelBox = WorldRect{}; }
    // The point's "item" of the editor's station list.
    void WriteMarkerItem(XmlCursor& doc) const;
    // World position on a line through `origin` turned by `angle`.
    SPoint Position(const SPoint& origin, double angle) const;
    void Layout(SDC& dc, const SPoint& origin, double angle, int32_t h);
    void Draw(SDC& dc, const SPoint& origin, double angle, int32_t h, bool withLabel);
};

class kStationLn : public kShape {
    DECLARE_SERIAL(kStationLn)
public:
    static constexpr uint8_t kSchema = 1;
    static constexpr int kHalfSizePoints = 3;
    static constexpr uint8_t OutputBaseline = 0x02;
    static constexpr uint8_t OutputStations = 0x04;
    static constexpr int kContextMenu = 2553;
    // Drag kinds of the handles.
    static constexpr uint32_t kDragMove = 1, kDragPlus = 2, kDragMinus = 3, kDragRotate = 14;

    kStationLn();
    ~kStationLn() override;
    // The shape-metrics word of the editor's SVG conversion.
    std::wstring GetTypeWord() const override { return L"stationline"; }
    // The line the layer command "*StationLine" makes.
    static std::unique_ptr<kStationLn> MakeSample();

    uint8_t OutputFlags = 0;
    SPoint Origin;
    double Angle = 1.5707963267948966;
    double SecondAngle = 1.5707963267948966;
    int32_t LengthPlus = 0;
    int32_t LengthMinus = 0;
    uint8_t EndLabelPlus = 'N';
    uint8_t EndLabelMinus = 'S';
    uint8_t LeftLabel = 'W';
    uint8_t RightLabel = 'R';
    int16_t Increment = 100;
    std::vector<std::unique_ptr<kStationPt>> Stations;
    int32_t HalfSize = 0; // cached from the last drawing

    // Baseline from the + end to the - end.
    olLn GetBaseline() const;
    // Output flags from [PrintMeasurements] InclFmMarkers, SuppressPrint to match.
    void ApplyPrintSetting();
    // The station nearest to p (the earlier on a tie) and its text; false without stations.
    bool FindNearestStation(const SPoint& p, SPoint& position, std::wstring& text) const;
    // Angle normalisation of rotations: at most four whole turns, within half a
    // degree of 0 or a full turn snaps to 0.
    static double NormalizeStationAngle(double angle);
    // The editor's station line, its symbols sized from the running bounds.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    // The last station line of the layer being written anchors the grid.
    bool IsGridAnchor(const ShapePathContext& state) const;

    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    void Transform(const Matrix& m) override;
    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    void Rotate(double angle) override;
    void RotateAbout(double angle, const SPoint& centre) override;
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override { DrawBaselineGlyph(dc, HalfSizeFor(dc)); }
    void DrawPass2(SDC& dc) override;
    void ReleaseTransient() override;
    void DrawTracking(SDC& dc);
    void DrawDragFeedback(SDC& dc, int) override { DrawTracking(dc); }
    // The baseline glyph alone in the shape's style.
    void DrawOutline(SDC& dc);
    bool Qry_HandleHit(const SPoint& point, SDC& dc) override;
    void DragTo(const SPoint& point) override;
    void Ntfy_DragMove(event_mouse& event, kCmdMachine& machine) override;
    void Ntfy_DragEnd(event_mouse& event, kCmdMachine& machine) override;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override;
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return kContextMenu; }
    WorldRect GetBounds() const override;
    WorldRect GetExtent(SDC& dc, bool withText) const override;
    void AccumulateExtent(SDC& dc, bool withText, WorldRect& r) const override;
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    SPoint GetCenter() const override { return Origin; }
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override;
    kShape* Clone() const override;
    // The arrow keys leave a station line in place; rotating keys still turn it.
    bool Qry_CanNudge() const override { return false; }
    int GetTypeNameId() const override { return 5591; }
    // The general panel of the properties pane.
    int GetSettingsPageId() const override { return 1163; }
    // A carrying shape moved around it leaves it where it is.
    bool Qry_FollowsCarrier() const override { return false; }

private:
    int32_t HalfSizeFor(SDC& dc);
    SPoint Turned(int64_t along, int64_t across) const;
    olLn CrossTick(int32_t h) const;
    void DrawBaselineGlyph(SDC& dc, int32_t h);
    void DrawCompassLabels(SDC& dc, int32_t h);
    void DrawStations(SDC& dc, int32_t h, bool withLabels);
    WorldRect BaselineExtent(SDC& dc, int32_t h) const;
    WorldRect StationsExtent(SDC& dc, int32_t h) const;
    int32_t Weight() const;
    void DropLayout();
};
