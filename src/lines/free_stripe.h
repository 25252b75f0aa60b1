#pragma once
// kFrStrp: a road marking drawn on its own, outside a street. It owns one outline
// stripe whose base outline is the profile (line, arc, offset arc or chain of
// segments) and adds the shape behaviour: style, handles, drags, the creation
// gesture, the profile, pattern and dimension commands, and its archive.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drawing/layer_tools.h"
#include "figures/outline_stripe.h"
#include "shapes/shape.h"

class CHandlePoint;

class kFrStrp : public kShape, public kToolGesture {
    DECLARE_SERIAL(kFrStrp)
public:
    std::wstring GetTypeWord() const override { return L"freestripe"; }
    // For the archive: a stripe over a zero-length line.
    kFrStrp();
    // Takes ownership of the outline; one single solid pattern.
    explicit kFrStrp(outlineFigure* base);
    ~kFrStrp() override;

    int GetLinePageTitleId() const override { return 5171; }  // "Stripe"
    olStrp& Stripe() { return *m_stripe; }
    const olStrp& Stripe() const { return *m_stripe; }

    // SVG: a group with the shape's paint holding the stripe's pieces.
    void WriteSvg(XmlCursor& xml, void* context, int flag) const;
    // The editor's SVG form: a "freeStripe" group with the patterns and boundary
    // handles as metadata, the core path and the painted path; nothing when every
    // pattern is invisible.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    // The profile, the number of patterns and each pattern's name.
    void AddMetricPaths(std::vector<std::wstring>& paths) const override;

    // ---- archive ----
    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;

    // ---- commands and events ----
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    void Exec_ContextCommand(event_OLEDrag& event, kCmdMachine& machine) override;
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    int GetContextMenuId(kEvent* event, kCmdMachine* machine) override { (void)event, (void)machine; return 2529; }
    bool Qry_AcceptsCommand(event_OLEDrag* event, int tolerance) override;
    // The preview of a context command (caller owns it); null for other words.
    kShape* CreateDropFeedback(event_OLEDrag& event) override;
    // The creation gesture: 0 while it goes on, non-zero when the stripe is complete
    // (2) or abandoned (1).
    int Ntfy_CreateMouse(event_mouse& event, kCmdMachine* machine) override;
    void DrawToolFeedback(SDC& dc) override { DrawTracking(dc); }

    // ---- geometry ----
    void Transform(const Matrix& m) override;
    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    void RotateAbout(double angle, const SPoint& centre) override;
    void MirrorAboutVertical(int32_t x) override;
    void MirrorAboutHorizontal(int32_t y) override;
    WorldRect GetBounds() const override;
    WorldRect GetExtent(SDC& dc, bool remeasure) const override;
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override;

    // ---- drawing ----
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override;
    void DrawDragFeedback(SDC& dc, int pass) override;
    void DrawTracking(SDC& dc);

    // ---- handles and drags ----
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    // Starts a drag on the handle under the point; false when none takes it.
    bool Qry_HandleHit(const SPoint& point, SDC& dc) override;
    void DragTo(const SPoint& point) override;
    void Ntfy_DragMove(event_mouse& event, kCmdMachine& machine) override;
    void Ntfy_DragEnd(event_mouse& event, kCmdMachine& machine) override;

    // ---- queries ----
    std::wstring Qry_DimensionString() const override;
    std::wstring GetKindWord() const;
    // The attribute bar picks the profile's dimension controls by the kind word.
    std::wstring GetPropBarFilterKey() const override { return GetKindWord(); }
    // The base outline's length text at the view's scale.
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;
    bool GetToolHint(std::wstring& text) const override;
    int GetSettingsPageId() const override { return 1163; }
    int GetTypeNameId() const override { return 5171; }
    int GetCursorId() const override { return 4290; }
    // Never carried along with a structure or a nudged shape.
    bool Qry_FollowsCarrier() const override { return false; }
    kShape* Clone() const override;

    // The line weight of the drawing rules (0 with the no-line flag).
    int32_t DrawnLineWeight() const { return GetStyle().GetDrawnLineWeight(); }

private:
    void InvalidateArea(kToolContext* ctx) const;
    // Profile, split and merge commands (33240, 33243-33245, 40080, 40081).
    void SetProfile(event_cmd& event, kCmdMachine& machine);
    void SetDimension(event_shapeAttrib& event, kCmdMachine& machine);
    void SetDashOrGap(event_shapeAttrib& event, kCmdMachine& machine, bool dash);

    std::unique_ptr<olStrp> m_stripe;
};
