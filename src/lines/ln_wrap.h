#pragma once
// kLnWrap: the shape of every line-like object (line, arc, poly-line, offset arc,
// dimension line). It owns one outline figure inside an olWrap and one terminator,
// and adds a text along the line (optionally its own formatted length), the end
// marks, handles and drags, the creation gesture, commands with undo and its archive.
// The base of the shadow line, symbol line, measuring tape, parking stalls and
// structure dimension line.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drawing/layer_tools.h"
#include "figures/rounded_wrap.h"
#include "lines/ln_term.h"
#include "shapes/shape.h"

class olArc;
class olPolyArc;
class ksText;
class kDrawing;
class DgmScale;
class CHandlePoint;

// Bits of the class flag word (group 4).
namespace LnWrapFlag {
inline constexpr uint32_t LnSymbAxis = 0x1;
inline constexpr uint32_t LnSymbDrawAxis = 0x2;
inline constexpr uint32_t LnSymbStretch = 0x4;
inline constexpr uint32_t DimensionLinePrompt = 0x8;
inline constexpr uint32_t HighlighterPrompt = 0x10;
inline constexpr int32_t kGroup = 4;
} // namespace LnWrapFlag

// Bits of the shape's own flag word (group 1) line shapes use.
namespace LnShapeFlag {
inline constexpr uint32_t SymmetricDrag = 0x2;
inline constexpr uint32_t TerminatorAtStart = TermAtStart;
inline constexpr uint32_t TerminatorAtStop = TermAtStop;
inline constexpr uint32_t LnSymbFillBound = 0x2000000;
} // namespace LnShapeFlag

// Drag kinds the line interprets itself.
namespace LnWrapDrag {
inline constexpr int Move = 1;
} // namespace LnWrapDrag

// Shapes of other families the line shapes make: the symbol shape grouping shapes
// (takes them over and empties the list) and the field-measurement point (marker and
// frame kinds). Installed at start-up; while one is null the callers make nothing.
struct LineNeighbourMakers {
    using SymbolMaker = std::function<kShape*(std::vector<std::unique_ptr<kShape>>& shapes)>;
    using PointMaker = std::function<kShape*(const SPoint& at, int markerKind, int frameKind)>;
    static void SetSymbol(SymbolMaker maker);
    static void SetFieldPoint(PointMaker maker);
    static const SymbolMaker& Symbol();
    static const PointMaker& FieldPoint();
};

// A text of the string table the line shapes use (empty for an unknown id).
std::wstring LineString(int id);
// Shows string `id` in a message box with the error icon (through kDrawingUi).
void ShowLineError(int id);
// The size a dimension command may set: at most 11430000, at least the unit's floor
// (half an inch, 5 mm, 1/32 inch, half a millimetre or half a unit) and at least 4.
int32_t ClampDimensionSize(int32_t value, const DgmScale& scale);

class kLnWrap : public kShape, public kToolGesture {
    DECLARE_SERIAL(kLnWrap)
public:
    static constexpr uint8_t kSchema = 5;

    kLnWrap();
    kLnWrap(const SPoint& start, const SPoint& stop, const SPoint& centre);
    // Takes ownership of the outline (a null one leaves the default line).
    explicit kLnWrap(outlineFigure* outline);
    kLnWrap(const kLnWrap& other);
    ~kLnWrap() override;

    // ---- data ----
    olWrap Outline;
    uint8_t DimensionFlag = 0;
    uint8_t TextPosition = 1;
    uint32_t Flags = 0;
    lnTerm Terminator;

    // The outline behind wrapper outlines (the only segment of a chain of one).
    outlineFigure* GetBaseFigure() const;
    // The outline inside any wrapper outlines.
    outlineFigure* GetUnwrappedOutline() const;
    // Replaces the outline (null is ignored).
    void SetOutline(outlineFigure* figure);
    // Attributes, outline (when it clones), text settings and terminator; then Recalc.
    void CopyFrom(const kLnWrap& other);
    void SetupAsDimensionLine(kDrawing* drawing, const uint32_t* layerPath);
    bool AtStart() const { return (FlagWord & TermAtStart) != 0; }
    bool AtStop() const { return (FlagWord & TermAtStop) != 0; }
    // The line weight w: 0 with the no-line flag.
    int32_t DrawnLineWeight() const { return GetStyle().GetDrawnLineWeight(); }
    ksText* GetTextElement() const;
    // The text box and its angle; false without a text.
    virtual bool Qry_TextPlacement(SDC* dc, WorldRect& box, double& angle);
    // The placement arithmetic for a measured text extent.
    bool PlaceTextFor(SIZE extent, WorldRect& box, double& angle, bool terminatorAllowance) const;
    // The dimension text refreshed from the length when DimensionFlag is 1.
    void RefreshDimensionText(SDC* dc);
    // The formatted rounded length of the outline with the scale.
    std::wstring FormatLength(const DgmScale* scale) const;

    // ---- own virtual operations ----
    // Rebuilds the derived figures (terminators here; kinds re-place their parts).
    virtual void Recalc();
    // Appends copies of the outline's segments (caller owns), reversed when asked.
    virtual void AppendSegments(std::vector<std::unique_ptr<olArc>>& out, bool reversed) const;
    // A plain line copy when a group is taken apart.
    virtual kShape* CloneForUngroup() const;
    void SetVerticalSpan(const WorldRect& r) override;
    virtual std::wstring GetKindWord() const;
    // The property bar filters by the outline's word.
    std::wstring GetPropBarFilterKey() const override { return GetKindWord(); }
    // The outline's creation, handle-drag or size text, as the shape is drawn or dragged.
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;
    virtual int GetPromptText(std::wstring& out) const;
    int GetCursorId() const override;
    virtual void DrawTracking(SDC& dc);
    // While dragged: the tracking outline (the caller has selected the XOR look).
    void DrawDragFeedback(SDC& dc, int pass) override;
    // The rubber band of the creation gesture, drawn and erased in XOR: the outline.
    virtual void DrawCreationFeedback(SDC& dc);
    int32_t Qry_ArrowWidth() const override { return Terminator.WidthLu; }
    // The rectangle the shape covers when drawn on the context.
    virtual WorldRect GetDrawnBounds(SDC& dc) const { return GetExtent(dc, false); }

    // ---- archive ----
    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;
    // Model XML: "LinearCore" with the version, flags, text settings, the outline's
    // "Geometry" and the terminator. Read values are clamped; non-finite reals read 0;
    // a missing or unreadable outline keeps the current one.
    void XmlExchangeLinear(XmlCursor& xml, void* context, bool storing);
    // The shape's part, then the line's part.
    void XmlExchange(XmlCursor& xml, void* context, bool storing) override
    {
        kShape::XmlExchange(xml, context, storing);
        XmlExchangeLinear(xml, context, storing);
    }
    // SVG: the outline's element with the shape's paint (no terminators, no text).
    void WriteSvg(XmlCursor& xml, void* context, int flag) const;

    // ---- commands and events (ln_wrap_commands.cpp) ----
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    int GetContextMenuId(kEvent* event, kCmdMachine* machine) override;

    // ---- creation gesture ----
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
    // The editor's SVG form: an "axial" group (core, visible core, terminators, text)
    // or, nested without text and terminator, the bare outline.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    // The estimated text rectangle (half the font height per character) and angle
    // along the outline by the text position; false without a text.
    bool GetTextBox(const ksText& style, WorldRect& rect, double& angle) const override;
    std::wstring GetTypeWord() const override { return L"linearshape"; }
    // The base paths, "/profile/" + the outline's profile word, "/dimensions" when set.
    void AddMetricPaths(std::vector<std::wstring>& paths) const override;
    // "/*/" + type word + "/profile/" + the outline's profile word.
    void AddProfileMetricPath(std::vector<std::wstring>& paths) const;
    WorldRect GetExtent(SDC& dc, bool recompute) const override;
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override;

    // ---- drawing ----
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override;

    // ---- handles and drags ----
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    bool Qry_HandleHit(const SPoint& point, SDC& dc) override;
    void DragTo(const SPoint& point) override;
    void Ntfy_DragMove(event_mouse& event, kCmdMachine& machine) override;
    void Ntfy_DragEnd(event_mouse& event, kCmdMachine& machine) override;

    // ---- queries ----
    std::wstring Qry_DimensionString() const override;
    int GetTypeNameId() const override;
    // The definition-driven attribute panel.
    int GetSettingsPageId() const override { return 1163; }
    kLnWrap* Qry_AsLineWrap() override { return this; }
    const kLnWrap* Qry_AsLineWrapConst() const override { return this; }
    void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                std::vector<std::pair<uint32_t, uint32_t>>& flags) const override;
    int32_t Qry_FlagGroup(uint32_t** word) override;
    kShape* Clone() const override;

protected:
    // Recalc of kLnWrap itself (not through the slot).
    void RecalcTerminators();
    void InvalidateArea(kToolContext* ctx) const;
    // The kLnWrap text placement (terminator allowance included when asked).
    bool PlaceText(SDC* dc, WorldRect& box, double& angle, bool terminatorAllowance);

private:
    void HandleSetText(event_shapeAttrib& e, kCmdMachine& m);
    void Triangulate(const std::wstring& fields, event_shapeAttrib& e, kCmdMachine& m);
    void HandleSetDimension(event_shapeAttrib& e, kCmdMachine& m);
    void HandleProfile(event_cmd& e, kCmdMachine& m);
    void HandleSplitMerge(event_cmd& e, kCmdMachine& m);
    void HandleDuplicate(event_cmd& e, kCmdMachine& m);
    void HandleClose(event_cmd& e, kCmdMachine& m);
    void HandleMirror(event_cmd& e, kCmdMachine& m);
    void HandleEditPoint(event_mouse& e, kCmdMachine& m);
    void ShowMenu(event_mouse& e, kCmdMachine& m);
    double SafeLengthOf() const;
};

// Angle of a text or stored rotation: `steps` corrections at most (three in the line
// shapes), half a degree snaps to 0, upside-down text turned by pi.
double UprightTextAngle(double angle);
