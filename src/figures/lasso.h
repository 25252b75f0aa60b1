#pragma once
// Three small wrapped-figure kinds: the lasso rectangle with its Print and Export
// buttons in the drawing window, the roof section with its pitch, and the command
// button.
#include <string>

#include "figures/cf_wrap.h"
#include "shapes/shape_path.h"

class DgmScale;
class event_cmdBtn;

class kLasso : public kCfWrap {
    DECLARE_SERIAL(kLasso)
public:
    kLasso() = default;
    // "To draw a lasso rectangle: ..."
    int GetPromptText(std::wstring& out) const override { return LoadPrompt(5095, out); }
    explicit kLasso(cfRect* rect);
    kLasso(const kLasso& other);
    // A lasso has no SVG form and no extent in it.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override
    {
        (void)writer, (void)state, (void)extent;
    }
    WorldRect Dgm_GetExtent(ShapePathContext& state) override
    {
        (void)state;
        return {};
    }

    kShapePath PrintButtonPath;
    kShapePath ExportButtonPath;

    void Serialize(CArchive& ar) override;
    // Button 0 prints the area, button 1 exports it (posted to the main window).
    void Ntfy_OverlayButton(int index);
    // The command-button slot: the event's path names the button pressed.
    void Ntfy_CmdBtn(const event_cmdBtn& event);
    void Ntfy_Show(kToolContext& context) override { ShowButtons(context, true); }
    void Ntfy_Select(kToolContext& context) override { ShowButtons(context, true); }
    void Ntfy_Deselected(kToolContext& context) override;
    void Ntfy_DragEnd(event_mouse& event, kCmdMachine& machine) override;
    ksDragTracker* Ntfy_DragBegin(event_mouse& event) override;
    // A handle drag hides the buttons (the drag end shows them again).
    void Ntfy_HandleDragStart(kToolContext& context) override;
    // The lasso was placed under the record's path: its buttons are made (and shown).
    void Ntfy_AddedToDocument(kToolContext& context, const kShapePath& record) override;
    void Ntfy_ReaddedToDocument(kToolContext& context, const kShapePath& record) override;
    void RemoveCompanionShape(kToolContext& context) override;
    void InvalidateAt(const kShapePath& record, kToolContext& context) override;
    void Invalidate(kToolContext& context) override;
    WorldRect GetExtent(SDC& dc, bool remeasure) const override;
    int GetContextMenuId(kEvent* event, kCmdMachine* machine) override { (void)event, (void)machine; return 2601; }
    kShape* Clone() const override;
    int GetTypeNameId() const override { return 5221; }
    void Rotate(double) override {}
    void RotateAbout(double, const SPoint&) override {}
    bool Qry_AddsRotateHandle() const override { return false; }
    bool Qry_CanRotate() const override { return false; }

private:
    void SetPaths(const kShapePath& record);
    void CreateButtons(kToolContext& context);
    void ShowButtons(kToolContext& context, bool show);
    void RemoveButtons(kToolContext& context);
    void InvalidateExtent(kToolContext& context);
};

class kRSect : public kCfWrap {
    DECLARE_SERIAL(kRSect)
public:
    kRSect() = default;
    explicit kRSect(closedFigure* figure) : kCfWrap(figure) {}
    kRSect(const kRSect& other) : kCfWrap(other), Pitch(other.Pitch) {}

    uint16_t Pitch = 0;

    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    std::wstring Qry_DimensionString() const override;
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    kShape* Clone() const override { return new kRSect(*this); }
    int GetTypeNameId() const override { return 5026; }
    // String 7210 filled with the roof surface (the area corrected for the pitch) in
    // square feet (US) or square metres (metric) and the unit word.
    std::wstring GetAreaStatusText(const DgmScale& scale, bool metric) const;
    // While drawn or dragged the figure's texts; otherwise the roof surface in the
    // user's measurement system.
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;
};

class kCmdBtn : public kCfWrap {
    DECLARE_SERIAL(kCmdBtn)
public:
    kCmdBtn() = default;
    explicit kCmdBtn(const WorldRect& rect);

    void Serialize(CArchive& ar) override;
    void Draw(SDC& dc) override;
    // The caption in bold on silver; the stored font and fill are left as they were.
    void DrawSelection(SDC& dc) override;
    kShape* Clone() const override { return new kCmdBtn(GetBounds()); }
    bool Qry_CanRotate() const override { return false; }
};
