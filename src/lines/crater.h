#pragma once
// kCrater: a blast crater on a scene diagram. An ellipse for the rim, two dimension
// lines across it at two parametric angles, a depth line from the centre, and a short
// typed label on each line. The lines are derived from the ellipse, the three angles
// and the depth; their handles turn them around the rim or stretch the depth line.
#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "drawing/layer_tools.h"
#include "figures/closed_figures.h"
#include "shapes/figure.h"
#include "shapes/shape.h"

// The crater asks the user interface for the in-place label editor.
class kCraterUi {
public:
    virtual ~kCraterUi() = default;
    // Opens the borderless editor centred on a screen point with the text and the
    // maximum length (0: none); true for OK with the edited text in `text`.
    virtual bool EditLabel(kToolContext& context, const SPoint& worldCentre, std::wstring& text, int maxLength)
    {
        (void)context, (void)worldCentre, (void)text, (void)maxLength;
        return false;
    }
};
kCraterUi* SetCraterUi(kCraterUi* ui);
kCraterUi& CraterUi();

class kCrater : public kShape, public kToolGesture {
    DECLARE_SERIAL(kCrater)
public:
    static constexpr double kDefaultTheta1 = 2.8797932657906435;  // 165 degrees
    static constexpr double kDefaultTheta2 = 1.3089969389957472;  // 75 degrees
    static constexpr double kDefaultDepthAngle = 4.71238898038469; // 270 degrees
    static constexpr int kContextMenu = 2640;
    static constexpr uint32_t TypedFirstLabel = 0x10000;  // flag group 1

    kCrater();
    // The ellipse on the rectangle's centre with its width and height.
    kCrater(const WorldRect& rect, double depth);
    kCrater(const kCrater& other);
    ~kCrater() override;
    // A crater as the blast-crater tool starts it: 1000 x 1000 at the origin, depth 2500.
    static std::unique_ptr<kCrater> MakeForTool();
    // Ends the tool's drag: depth three quarters of the ellipse height.
    void FinishCreation();

    cfEllip Ellipse;
    double Theta1 = kDefaultTheta1;
    double Theta2 = kDefaultTheta2;
    double ThetaD = kDefaultDepthAngle;
    double Depth = 0.0;
    std::array<std::wstring, 3> Labels;
    int32_t DimLineColor = 0xFFFF;
    int32_t DepthLineColor = 0xFFFF;

    // The longest label: the property bar definition's limit for craters, through the
    // source the program installs (10 without one).
    static int MaxLabelLength();
    static void SetMaxLabelLengthSource(std::function<int()> source);
    // The definition-driven attribute panel.
    int GetSettingsPageId() const override { return 1163; }
    // Reads the limit from a tool XML text (10 when none or 0).
    static int ParseMaxLabelLength(const std::wstring& toolXml);

    // Derived lines: 0 and 1 the dimension lines, 2 the depth line (null while the
    // ellipse has no size).
    const olLn* Line(int i) const { return m_lines[size_t(i)].get(); }
    void RebuildLines();
    SPoint PointAt(double theta) const { return Ellipse.GetPointAtAngle(theta); }
    // The label rectangle of label i on the context; empty when it cannot be made.
    std::optional<WorldRect> LabelRect(SDC& dc, int i) const;
    // Handle positions: bar handles (4), rotation, dimension 1, dimension 2, depth end.
    struct Handle {
        int id;
        SPoint at;
        int cursor;
    };
    std::vector<Handle> Handles(double worldPerPixel) const;
    static int DirectionCursorId(double angle);
    // A dimension or depth handle dragged to the mouse (sub-kind 2, 3 or 4).
    void DragLineHandle(int subKind, const SPoint& mouse);
    // The rotation handle dragged: turned about the centre from the start angle.
    void DragRotation(double startAngle, const SPoint& mouse);

    std::wstring GetPartText(int i) const;
    int32_t GetPartColor(int i) const;
    int32_t GetCustomColor(int k) const override { return k >= 0 && k <= 2 ? GetPartColor(k) : 0x1000000; }
    std::wstring GetCustomText(int i) const override { return GetPartText(i); }

    // ---- creation gesture and drags
    // The tool's gesture: the ellipse's rubber band; when it ends the depth follows.
    int Ntfy_CreateMouse(event_mouse& event, kCmdMachine* machine) override;
    void DrawToolFeedback(SDC& dc) override { DrawTracking(dc); }
    bool Qry_HandleHit(const SPoint& point, SDC& dc) override;
    void DragTo(const SPoint& point) override;
    void Ntfy_DragMove(event_mouse& event, kCmdMachine& machine) override;
    void Ntfy_DragEnd(event_mouse& event, kCmdMachine& machine) override;
    // A dimension-line drag shows that line only; other drags the lines and the rim.
    void DrawTracking(SDC& dc);
    void DrawDragFeedback(SDC& dc, int) override { DrawTracking(dc); }

    // ---- shape slots
    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    void Ntfy_keyboard(event_keyboard& event, kCmdMachine& machine) override;
    void Transform(const Matrix& m) override;
    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    void Rotate(double angle) override;
    void RotateAbout(double angle, const SPoint& centre) override;
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override { Ellipse.Draw(dc); }
    void ReleaseTransient() override;
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return kContextMenu; }
    bool Qry_CommandEnabled(int32_t command, std::wstring* text = nullptr) const override;
    WorldRect GetBounds() const override;
    WorldRect GetBoundsWithLabels() const;
    WorldRect GetExtent(SDC& dc, bool force) const override;
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    SPoint GetCenter() const override { return RectCenter(Ellipse.GetBoxBoundRect()); }
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override { return Ellipse.DistanceTo(p); }
    kShape* Clone() const override { return new kCrater(*this); }
    int GetTypeNameId() const override { return 5097; }
    bool Qry_CanRotate() const override { return false; }

private:
    void ApplyDefaults();
    void SetLabel(int i, const std::wstring& text, kToolContext* ctx, kCmdMachine& m);
    int32_t LineWeight() const { return GetStyle().GetDrawnLineWeight(); }
    std::array<std::unique_ptr<olLn>, 3> m_lines;
    mutable std::array<std::optional<WorldRect>, 3> m_labelRects;
};
