#pragma once
// kCfWrap: the shape that owns one closed figure (rectangle, square, rounded
// rectangle, circle, ellipse, polygon, crosswalk) and adds style, blend fills, a text
// fitted to the figure's rectangle, its class flag word (flag group 5), handles,
// drags, commands and its archive. The base of the bitmap, text box, lasso, roof
// section and command button shapes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shapes/figure.h"
#include "shapes/shape.h"

class closedFigure;
class cfRect;
class ksFill;
class ksText;
class olLn;

// Bits of the class flag word (group 5).
namespace CfWrapFlag {
inline constexpr uint32_t TextFitToRect = 0x1;
inline constexpr uint32_t TextFitVertical = 0x2;
inline constexpr uint32_t TextConstrain = 0x4;
inline constexpr uint32_t TextBlastRadius = 0x8;
inline constexpr uint32_t SnapToStreetBdr = 0x10;
inline constexpr uint32_t kGroup = 5;
} // namespace CfWrapFlag

// Drag kinds the shape interprets itself.
namespace CfWrapDrag {
inline constexpr uint32_t Move = 1;
inline constexpr uint32_t Rotate = 14;
inline constexpr uint32_t Focus = 19;
inline constexpr uint32_t Stop = 20;
} // namespace CfWrapDrag

// Angle normalisation of this family: three turns at most, half a degree snaps to 0.
double NormalizeWrapAngle(double angle);

class kCfWrap : public kShape {
    DECLARE_SERIAL(kCfWrap)
public:
    static constexpr uint8_t kSchema = 3;

    kCfWrap();
    kCfWrap(const SPoint& centre, int32_t width, int32_t height);
    explicit kCfWrap(const WorldRect& rect);
    // Takes ownership of the figure.
    explicit kCfWrap(closedFigure* figure);
    kCfWrap(const kCfWrap& other);
    ~kCfWrap() override;

    // The class flag word (group 5).
    uint32_t Flags = 0;

    closedFigure* GetFigure() const { return m_figure.get(); }
    // The figure behind wrapper figures (the circle's square stays a circle).
    closedFigure* GetBaseFigure() const;
    // Replaces the figure (a null one is refused) and drops the transient elements.
    void SetFigure(closedFigure* figure);
    void CopyFrom(const kCfWrap& other);
    const SPoint* GetRotateHandlePoint() const { return m_rotatePoint.get(); }

    // The figure hears of every move, rotation or transform step (crosswalks re-fit).
    void Ntfy_Command(const kCmd& done, kShapeManager* layer) override;
    void SetVerticalSpan(const WorldRect& r) override;

    // The figure's creation, handle-drag or size text, as the shape's state asks.
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;
    // The figure's prompt string.
    int GetPromptText(std::wstring& out) const override;
    // Loads a prompt string into out; 0 when there is no such text.
    static int LoadPrompt(uint32_t id, std::wstring& out);

    // The closed-shape part of the model XML ("ClosedCore": version 3, the flag word
    // and "Geometry" holding the figure's element), written after the shape's own part.
    void XmlExchangeClosed(XmlCursor& xml, void* context, bool storing);
    // The shape's part, then the closed-shape part.
    void XmlExchange(XmlCursor& xml, void* context, bool storing) override
    {
        kShape::XmlExchange(xml, context, storing);
        XmlExchangeClosed(xml, context, storing);
    }
    // The figure's SVG element with the shape's stroke and fill on it.
    void WriteSvg(XmlCursor& xml, void* context, int flag) const;
    // Stroke, stroke width and fill of the style chain on the element just written.
    static void WriteSvgPaint(XmlCursor& xml, const kShape& shape);
    // The first line of the text as the drawing last laid it out, after the current
    // element; nothing without a text or a layout.
    static void WriteSvgText(XmlCursor& xml, const kShape& shape);

    // ---- archive ----
    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;

    // ---- commands and events ----
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    void Exec_ContextCommand(event_OLEDrag& event, kCmdMachine& machine) override;
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    void Ntfy_keyboard(event_keyboard& event, kCmdMachine& machine) override;
    int GetContextMenuId(kEvent* event, kCmdMachine* machine) override;
    bool Qry_CommandEnabled(int32_t command, std::wstring* text = nullptr) const override;

    // ---- geometry ----
    void Transform(const Matrix& m) override;
    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    void RotateAbout(double angle, const SPoint& centre) override;
    void Rotate(double angle) override;
    void MirrorAboutVertical(int32_t x) override;
    void MirrorAboutHorizontal(int32_t y) override;
    WorldRect GetBounds() const override;
    // The editor's SVG form: the crosswalk, cluster (figure and text) or plain form.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    // The text rectangle for a text style (the figure's rectangle inset by half the
    // line width, widened to the least text width) and its angle; false when the
    // figure has no rectangle.
    bool GetTextBox(const ksText& style, WorldRect& rect, double& angle) const override;
    std::wstring GetTypeWord() const override { return L"closedshape"; }
    // The base paths and "/*/" + kind word + "/" + the figure's kind word.
    void AddMetricPaths(std::vector<std::wstring>& paths) const override;
    WorldRect GetExtent(SDC& dc, bool remeasure) const override;
    bool GetOrientedBox(kRect& box) const override;
    SPoint GetCenter() const override;
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override;
    void MoveCenterTo(const SPoint& p) override;
    bool CanMorphCircle() const;
    // The box a blend is placed on (new, caller owns; null without a figure).
    cfRect* GetBlendBoxSource() const;

    // ---- drawing ----
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override;
    void DrawDragFeedback(SDC& dc, int pass) override;
    // Being drawn: the outline shown goes before a scroll (1) and stands again after (2).
    void Ntfy_DrawWndState(event_drawWndState& event) override;
    virtual void DrawTracking(SDC& dc);
    // The feedback while the shape is drawn: the figure's.
    virtual void DrawCreateFeedback(SDC& dc);
    void DrawFill(SDC& dc);
    void DrawBlastRadius(SDC& dc);

    // ---- handles, drags and creation ----
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    virtual bool BeginHandleDrag(const SPoint& point, SDC& dc);
    void DragTo(const SPoint& point) override;
    void Ntfy_DragMove(event_mouse& event, kCmdMachine& machine) override;
    void Ntfy_DragEnd(event_mouse& event, kCmdMachine& machine) override;
    // The creation gesture: 0 while it goes on, the figure's non-zero answer when it
    // ends (2 on button up).
    virtual int Qry_CreateCursor(event_mouse& event, kCmdMachine& machine);
    // The cursor of a creation gesture that goes on, proposed to the event's resources:
    // the figure's until the drag has started, then the shape's own.
    void ProposeCreateCursor(event_mouse& event) const;
    bool Exec_CommitCreate(kToolContext& context, kCmdMachine& machine, bool select) override;

    // ---- transient elements ----
    void ClearHandles() override;
    void ReleaseTransient() override;

    // ---- queries ----
    std::wstring Qry_DimensionString() const override;
    virtual std::wstring GetKindWord() const;
    // The property bar filters by the figure's word ("rect", "circle", ...).
    std::wstring GetPropBarFilterKey() const override { return GetKindWord(); }
    int GetTypeNameId() const override;
    int GetCursorId() const override;
    kCfWrap* Qry_AsFigureWrap() override { return this; }
    int GetLinePageTitleId() const override { return 5019; }  // "Border"
    int GetSettingsPageId() const override { return 1163; }
    // A closed-figure preview of the settings sheet also hands over its figure.
    void CopyFromPreview(const kShape& preview) override;
    bool Qry_CanUngroup() const override;
    bool Qry_CanRotate() const override;
    virtual bool Qry_AllowsAxisBlend() const { return true; }
    virtual bool Qry_AllowsFocusPointBlend() const { return true; }
    virtual bool Qry_InteriorHittable() const;
    virtual bool Qry_AddsRotateHandle() const;
    void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                std::vector<std::pair<uint32_t, uint32_t>>& flags) const override;
    int32_t Qry_FlagGroup(uint32_t** word) override;
    // The localisation export carries the shape's text (510) when there is one.
    void GetLocalizablePropertyIds(std::vector<uint16_t>& ids) const override;

    // ---- copies ----
    void CopyAttributesFrom(const kShape& other) override;
    kShape* Clone() const override;
    kShape* CloneTransformed(const kStyle& parentStyle, const Matrix& m) const override;

    // The line weight w of the drawing rules: 0 with the no-line flag.
    int32_t DrawnLineWeight() const { return GetStyle().GetDrawnLineWeight(); }
    // The fill element and its pattern (0 without one).
    ksFill* GetFill() const;
    int FillPattern() const;
    ksText* GetTextElement() const;

protected:
    // The text rectangle source (the figure or a temporary rectangle).
    std::unique_ptr<cfRect> TextRectSource() const;
    // Draws the figure, its fill and its text (kCfWrap::Draw without the blend box
    // update), shared with the kinds that draw over it.
    void DrawBody(SDC& dc);
    // Replaces the figure by a new one and records the change (conversions).
    bool ReplaceFigureRecorded(closedFigure* next, kToolContext* ctx, kCmdMachine& m, int labelId,
                               const wchar_t* label);
    void InvalidateArea(kToolContext* ctx) const;
    void KeepBlendInStep(const closedFigure& before, bool hadFocus, const SPoint& focus, olLn* axes);
    // The vertex and segment entries of a polygon's context menu at a point.
    void AppendPolygonItems(const SPoint& p, SDC* dc, std::vector<std::pair<int, std::wstring>>& items);

    std::unique_ptr<closedFigure> m_figure;
    std::unique_ptr<SPoint> m_rotatePoint;

private:
    void MirrorKeepingFocus(bool vertical, int32_t at);
    void HandleSetDimension(event_shapeAttrib& e, kCmdMachine& m);
    void HandleUngroup(event_cmd& e, kCmdMachine& m);
    void HandleConvertToStructure(event_cmd& e, kCmdMachine& m);
    void HandleOpen(event_cmd& e, kCmdMachine& m);
    void HandlePolygonEdit(event_cmd& e, kCmdMachine& m);
};

// The figure's type name for closed figures, and whether the figure is (or wraps) one
// of the kinds.
bool IsRectFigure(const closedFigure* f);
bool IsCircleFigure(const closedFigure* f);
