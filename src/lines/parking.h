#pragma once
// kLnParking: a row of parking stalls along a curb line. The outline is the base line;
// one stall line every stall width along it, a stall length long, turned by the stall
// angle against the line's direction. The stall lines are derived and laid out again
// after every change.
#include <cstdint>
#include <string>
#include <vector>

#include "lines/ln_wrap.h"

class kLnParking : public kLnWrap {
    DECLARE_SERIAL(kLnParking)
public:
    static constexpr uint8_t kSchema = 1;
    static constexpr double kSquare = 1.5707963267948966;
    // The layout stops after this many stalls, whatever the stored widths.
    static constexpr int64_t kMaxStalls = 100000;
    static constexpr int kAngleDrag = 14;

    kLnParking();
    kLnParking(const SPoint& start, const SPoint& stop, int32_t stallWidth, int32_t stallLength,
               const SPoint& centre);
    kLnParking(const kLnParking& other);

    uint8_t StallStyle = 0;
    int32_t StallWidth = 0;
    int32_t StallLength = 0;
    double StallAngle = 0.0;
    std::vector<olLn> StallLines;

    void LayoutStalls();
    SPoint StallEnd(double t, int32_t length) const;
    SPoint MidStallEnd() const;
    void DrawStalls(SDC& dc);
    // The rotation away from square the status text shows, in whole degrees.
    int StallRotationDegrees() const;

    // ---- archive ----
    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override { Serialize(ar); }

    // ---- commands and events ----
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    int Ntfy_CreateMouse(event_mouse& event, kCmdMachine* machine) override;
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return 2536; }
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;
    int GetPromptText(std::wstring& out) const override;

    // ---- geometry ----
    void Transform(const Matrix& m) override;
    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    void RotateAbout(double angle, const SPoint& centre) override;
    void MirrorAboutVertical(int32_t x) override;
    void MirrorAboutHorizontal(int32_t y) override;
    WorldRect GetBounds() const override;
    WorldRect GetExtent(SDC&, bool) const override { return GetBounds(); }
    // The editor's SVG form: stall items, the invisible core and one drawn (and one
    // selectable) path of the base line and the separators.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    // Path data of the tee separators (stem and bar of the tee size p).
    void AppendTeePaths(int32_t teeSize, std::wstring& text) const;
    std::wstring GetTypeWord() const override { return L"parkingstalls"; }
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override;

    // ---- drawing ----
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override;
    void DrawTracking(SDC& dc) override;
    void DrawCreationFeedback(SDC& dc) override;

    // ---- handles and drags ----
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    bool Qry_HandleHit(const SPoint& point, SDC& dc) override;
    void DragTo(const SPoint& point) override;
    void Ntfy_DragEnd(event_mouse& event, kCmdMachine& machine) override;

    int GetTypeNameId() const override { return 5420; }
    int GetSettingsPageId() const override { return 1159; }
    kShape* Clone() const override { return new kLnParking(*this); }

private:
    // The outline's direction (radians, counter-clockwise) at a distance along it.
    double DirectionAt(double t) const;
    // After a change of the line by a matrix-like operation: turns the stalls over to
    // the other side when the operation mirrored.
    void FollowMirror(const SPoint& s0, const SPoint& e0, const SPoint& p0, const SPoint& p1);
};
