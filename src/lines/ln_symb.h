#pragma once
// kLnSymb: a symbol drawn along a path (fences, rails, kerbs, hedges). The path is a
// line shape's outline that is not drawn; the parts (repeated figures, repeated shapes
// and parallel lines) are laid out along it by Recalc, and two parallel parts marked
// as fill boundaries bound an area filled with the shape's fill.
#include <memory>

#include "figures/poly.h"
#include "lines/ln_wrap.h"
#include "shapes/shape_coll.h"

class kLnSymb : public kLnWrap {
    DECLARE_SERIAL(kLnSymb)
public:
    std::wstring GetTypeWord() const override { return L"linearsymbol"; }
    int GetSvgVersion() const override { return 3; }
    kLnSymb() = default;
    kLnSymb(const kLnSymb& other);
    ~kLnSymb() override;

    kShapeColl Parts;
    std::unique_ptr<cfPolyg> FillBoundary;
    WorldRect BoundsCache;
    WorldRect TextBoxCache;
    double TextAngle = 0.0;
    std::unique_ptr<ShapeMemBlock> SavedParts;
    WorldRect ExtentCache;

    // How far the parts reach left (top >= 0) and right (bottom <= 0) of a straight path.
    void GetPartsSpan(int& top, int& bottom) const;
    // The width of the parts across the path (0 when none has a span).
    int32_t GetPartsWidth() const;
    void FlipSides();
    void SetWidth(int width, const DgmScale& scale);
    bool Qry_TextPlacement(SDC* dc, WorldRect& box, double& angle) override;

    // ---- the editor's SVG form
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    // The hidden group describing the components.
    void Dgm_ExportSvgSource(const SvgWriter& writer, ShapePathContext& state, WorldRect& bounds);
    // The invisible selection bands, after the axis element (which is current).
    void Dgm_ExportSvgSelectable(const SvgWriter& writer, ShapePathContext& state);
    // Beside the line, clear of the components on the text's side; false without text.
    bool GetTextBox(const ksText& style, WorldRect& rect, double& angle) const override;
    // The components' width across a reference line; the reach on each side is set
    // only when something was measured (0 then).
    int32_t GetSymbolWidth(int32_t& positive, int32_t& negative) const;
    // How much farther from the line than its usual place the text must sit to clear
    // the components that share its stretch of the line.
    int64_t TextClearance(const ksText& style, double along, bool positiveSide) const;
    void AddMetricPaths(std::vector<std::wstring>& paths) const override;

    void Recalc() override;
    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    void Ntfy_keyboard(event_keyboard& event, kCmdMachine& machine) override;
    int Ntfy_CreateMouse(event_mouse& event, kCmdMachine* machine) override;
    void Transform(const Matrix& m) override;
    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    void RotateAbout(double angle, const SPoint& centre) override;
    void MirrorAboutVertical(int32_t x) override;
    void MirrorAboutHorizontal(int32_t y) override;
    void Draw(SDC& dc) override;
    void ReleaseTransient() override;
    void PropagateStyle() override;
    void InheritStyle(const kStyle& parent) override;
    void Ntfy_DragEnd(event_mouse& event, kCmdMachine& machine) override;
    int GetContextMenuId(kEvent* event, kCmdMachine* machine) override;
    std::wstring Qry_DimensionString() const override;
    int GetPromptText(std::wstring& out) const override;
    WorldRect GetBounds() const override { return BoundsCache; }
    WorldRect GetExtent(SDC& dc, bool recompute) const override;
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override;
    kShape* Clone() const override;
    int GetTypeNameId() const override { return 5397; }
    bool Qry_CanUngroup() const override { return true; }

private:
    void HandleWidth(event_shapeAttrib& e, kCmdMachine& m);
    void HandleUngroup(event_cmd& e, kCmdMachine& m);
    void HandleAlternate(event_cmd& e, kCmdMachine& m, int steps);
    void HandleFlip(event_keyboard& e, kCmdMachine& m);
    // The span of one part on a reference line (false when it has none); bare: the
    // copy's bounds as they are, without the part's line weight.
    bool PartBand(kShape& part, const outlineFigure& ref, double at, int& top, int& bottom, bool bare = false) const;
};
