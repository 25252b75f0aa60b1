#pragma once
// kCallout: a note on a diagram, a text box joined by a leader line to an anchor point
// with an optional arrowhead at the anchor. The box is laid out from the text and the
// drawing context; its text can be turned by a rotation handle.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drawing/layer_tools.h"
#include "figures/closed_figures.h"
#include "lines/ln_term.h"
#include "shapes/figure.h"
#include "shapes/shape.h"

class kDrawing;

class ksText;

class kCallout : public kShape, public kToolGesture {
    DECLARE_SERIAL(kCallout)
public:
    static constexpr uint8_t kOwnSchema = 2;
    // Property of older archives that asked for an arrow at the anchor.
    static constexpr uint16_t kLegacyArrowProperty = 501;
    // Message posted to the frame when the creation gesture ends.
    static constexpr int kCreatedMessage = 1725;

    kCallout();
    explicit kCallout(const olLn& leader);
    kCallout(const kCallout& other);
    ~kCallout() override;

    olLn Leader;
    lnTerm Term;
    double TextAngle = 0.0;
    int16_t CalloutStyle = 0;

    // The box as last laid out (not archived).
    const cfRect& Box() const { return m_box; }
    bool LayoutPending() const { return m_layoutPending != 0; }

    // ---- archive ----
    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override { SerializeGeometry(ar); }
    // The leader's archive, then the text angle.
    virtual void SerializeGeometry(CArchive& ar);

    // ---- commands and events ----
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    // The creation gesture: 0 go on, 1 cancelled, 2 complete.
    int Ntfy_CreateMouse(event_mouse& event, kCmdMachine* machine) override;
    void DrawToolFeedback(SDC& dc) override { DrawTracking(dc); }
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return 2517; }

    // ---- geometry ----
    void Transform(const Matrix& m) override;
    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    void Rotate(double angle) override;
    void RotateAbout(double angle, const SPoint& centre) override;
    void MirrorAboutVertical(int32_t x) override;
    void MirrorAboutHorizontal(int32_t y) override;
    WorldRect GetBounds() const override;
    // The editor's SVG form: leader, text, box and underline, terminator.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    std::wstring GetTypeWord() const override { return L"callout"; }
    // The base paths and "/*/callout/style/" + "box", "underline" or "bare".
    void AddMetricPaths(std::vector<std::wstring>& paths) const override;
    // The estimated text box around the leader's end, grown by half the line width;
    // `padding` is a sixth of the font height (0 for an empty text).
    WorldRect GetCalloutTextBox(const ksText& style, const std::wstring& text, int32_t& padding) const;
    // The bounds united with the text box of the callout's own text (turned about the
    // leader's end by the text angle).
    WorldRect Dgm_GetExtent(ShapePathContext& state) override;
    WorldRect GetExtent(SDC& dc, bool force) const override;
    SPoint GetCenter() const override { return Leader.PtStart; }
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override;

    // ---- drawing ----
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override;
    void DrawDragFeedback(SDC& dc, int pass) override;
    void DrawTracking(SDC& dc);
    // Lays the box out on the context (the style selected for the measuring).
    void LayoutTextBox(SDC& dc);

    // ---- handles and drags ----
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    bool Qry_HandleHit(const SPoint& point, SDC& dc) override;
    ksDragTracker* Ntfy_DragBegin(event_mouse& event) override;
    void Ntfy_DragMove(event_mouse& event, kCmdMachine& machine) override;
    void DragTo(const SPoint& point) override;

    // ---- queries ----
    int32_t Qry_ArrowWidth() const override { return Term.WidthLu; }
    bool GetToolHint(std::wstring& text) const override;
    int GetSettingsPageId() const override { return 1163; }
    int GetTypeNameId() const override { return 5388; }
    int GetCursorId() const override { return olLn::kCursorId; }
    kShape* Clone() const override { return new kCallout(*this); }

    int32_t DrawnLineWeight() const { return GetStyle().GetDrawnLineWeight(); }

private:
    void ApplyDefaultStyle();
    void RebuildTerm();
    void InvalidateArea(kToolContext* ctx) const;
    void LayoutOn(kToolContext* ctx);

    cfRect m_box;
    double m_layoutScale = 0.0;
    int32_t m_layoutPending = 1;
};
