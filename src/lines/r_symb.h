#pragma once
// kRSymb: the placed symbol. Its component shapes live in symbol space; one 3 x 3
// matrix maps them to the world. Every change of components, matrix or component
// styles ends in Rebuild, which derives the world-space display copies and the
// oriented frame; drawing, hit tests and extents use the copies, handles and drag
// feedback use the frame. The symbol carries one text drawn beside or inside its
// frame, or spread over component text boxes (TxtMult).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "figures/closed_figures.h"
#include "shapes/matrix.h"
#include "shapes/shape.h"
#include "shapes/shape_coll.h"

class DgmScale;
class ksText;
class ksFill;

// Numbered properties the symbols read and write.
namespace SymbProp {
inline constexpr uint16_t LW = 5;
inline constexpr uint16_t LWM = 6;
inline constexpr uint16_t SymbolText = 10;
inline constexpr uint16_t TxtPosn = 12;
inline constexpr uint16_t TxtMult = 14;
inline constexpr uint16_t TBox = 16;
inline constexpr uint16_t Ring = 20;
inline constexpr uint16_t Class = 21;
inline constexpr uint16_t Subclass = 22;
inline constexpr uint16_t DragCursor = 25;
inline constexpr uint16_t RotateExtra = 26;
inline constexpr uint16_t UnitWidth = 43;
inline constexpr uint16_t UnitFill = 44;
inline constexpr uint16_t SymbolPath = 505;
} // namespace SymbProp

// Flags of the shape's own word (group 1) and of the closed-figure group (5).
namespace SymbFlag {
inline constexpr uint32_t HasFront = 0x8;
inline constexpr uint32_t TextNoRotate = 0x10;
inline constexpr uint32_t TextInvertOK = 0x20;
inline constexpr uint32_t TextConstrain = 0x4;  // group 5
} // namespace SymbFlag

// Symbol-family helpers shared by the symbol kinds.
namespace symb {
// Three corrections at most; half a degree of 0 or a full turn snaps to 0.
double NormalizeAngle3(double a);
// Drops an angle strictly between a quarter and three quarters of a turn by half a
// turn, so text never reads upside down.
double Upright(double a);
// The integer value of key + "=" in a dimension string (up to ";", CR or LF); 0 when
// the key is missing or does not parse.
int32_t DimensionValue(const std::wstring& dims, const std::wstring& key);
// The same read as a double (0.0 when missing).
double DimensionValueDouble(const std::wstring& dims, const std::wstring& key);
// Fixed-point text of a number in the C locale ("%.Nf").
std::wstring Fixed(double v, int decimals);
// A C-locale number at the start of the text (after blanks); false when none.
bool ParseDouble(const std::wstring& text, double& out);
// World units to metres (and back) for a scale.
double LuToMetres(double lu, const DgmScale& scale);
double MetresToLu(double metres, const DgmScale& scale);
} // namespace symb

class kRSymb : public kShape {
    DECLARE_SERIAL(kRSymb)
public:
    std::wstring GetTypeWord() const override { return L"rectangularsymbol"; }
    // The editor's cluster: the instances under the placement, then the text.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    // The type word, the symbol file and the text; not the style chain's paths.
    void AddMetricPaths(std::vector<std::wstring>& paths) const override;
    static constexpr uint8_t kSchema = 3;

    kRSymb();
    // Takes over the shapes in order (the vector is emptied), then rebuilds.
    explicit kRSymb(std::vector<kShape*>& shapes);
    explicit kRSymb(std::vector<std::unique_ptr<kShape>>& shapes);
    // Deep copies of the list with the given text position.
    kRSymb(const kShapeColl& components, uint8_t textPosition);
    // Takes the one shape.
    explicit kRSymb(kShape* shape);
    kRSymb(const kRSymb& other);
    kRSymb& operator=(const kRSymb& other);
    ~kRSymb() override;

    // ---- data ----
    kShapeColl Components;
    Matrix SymbolMatrix;
    uint8_t TextPosition = 0;
    kShapeColl DisplayShapes;
    cfRect Frame;
    WorldRect CachedExtent;
    std::unique_ptr<SPoint> RotateHandlePoint;
    std::array<std::wstring, 4> CustomTexts;

    // ---- derived state ----
    void Rebuild();
    // The frame of the current components and matrix, computed on copies.
    void ComputeFrame(cfRect& out) const;
    // Frame geometry of a list of world-space leaves for a matrix.
    static void ComputeFrameOf(kShapeColl& leaves, const Matrix& m, cfRect& out);

    // ---- classification ----
    bool IsUnit() const;
    virtual std::wstring GetKindWord() const;
    std::wstring GetSymbolText() const;
    ksText* GetTextElement() const;
    ksFill* GetFill() const;
    int FillPattern() const;

    // ---- style and weights ----
    void SetFillWhite();
    void InitLineWeightProfile(const DgmScale& scale);
    void ScaleLineWeights(double oldArea, double newArea, const DgmScale& scale);
    void ScaleComponentLineWeights(double s, const DgmScale& scale);
    void ScaleComponentStyles(double factor);

    // ---- text boxes ----
    bool GetOutsideTextBox(SDC& dc, WorldRect& box, double& angle);
    bool GetInsideTextBox(WorldRect& box, double& angle, int& constrain) const;

    // ---- nested symbols ----
    kRSymb* CloneTransformedSymbol(const kStyle& parent, const Matrix& m, kShapeColl* leaves) const;
    void ApplyParentTransform(const kStyle& parent, const Matrix& m, kShapeColl* leaves);

    // ---- dimensions (r_symb_commands.cpp) ----
    // The body snapshot before the change, or null when nothing changed.
    std::unique_ptr<ShapeMemBlock> ApplyDimension(const std::wstring& key, int32_t value, const DgmScale& scale);
    void SetOneDimension(const std::wstring& key, int32_t value, const DgmScale& scale);
    void ResizeTo(int32_t width, int32_t height, const DgmScale& scale);
    // Ring swap to the next (or previous) member; false when nothing changed.
    // Repaints through the context (when given) only when a neighbour was swapped in.
    bool SwapInRing(bool next, const DgmScale& scale, kCmdMachine* machine, kToolContext* ctx = nullptr);
    // The next text position of NEXTTEXTPOSITION.
    uint8_t NextTextPosition() const;
    // The text position a drop at p chooses.
    uint8_t TextPositionForPoint(const SPoint& p) const;
    // The fill text stored in unit_fill ("" when it cannot be written; the bool is
    // false when the style has no fill colour).
    bool BuildUnitFillText(std::wstring& out) const;
    // Applies a unit_fill text; texts that do not parse change nothing.
    void ApplyUnitFillText(const std::wstring& text);

    // ---- shape interface ----
    // A group with the symbol's paint holding its display copies and its text.
    void WriteSvg(XmlCursor& xml, void* context, int flag) const;
    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    void Exec_ContextCommand(event_OLEDrag& event, kCmdMachine& machine) override;
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    void Ntfy_keyboard(event_keyboard& event, kCmdMachine& machine) override;
    bool Qry_CommandEnabled(int32_t command, std::wstring* text = nullptr) const override;
    bool Qry_AcceptsCommand(event_OLEDrag* event, int tolerance) override;
    // The preview of a dropped text: the frame and a bar where the text would go.
    kShape* CreateDropFeedback(event_OLEDrag& event) override;
    void Transform(const Matrix& m) override;
    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override;
    virtual void DrawTracking(SDC& dc);
    void DrawDragFeedback(SDC& dc, int) override { DrawTracking(dc); }
    int GetSettingsPageId() const override { return 1163; }
    // "rsymb", or the Class property in lower case when it has one ("unit").
    std::wstring GetPropBarFilterKey() const override;
    void PropagateStyle() override { Rebuild(); }
    void InheritStyle(const kStyle& parent) override;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override;
    int GetContextMenuId(kEvent* event, kCmdMachine* machine) override;
    std::wstring Qry_DimensionString() const override;
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;
    WorldRect GetBounds() const override;
    WorldRect GetExtent(SDC& dc, bool exact) const override;
    bool GetOrientedBox(kRect& box) const override;
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override;
    virtual bool BeginHandleDrag(const SPoint& point, SDC& dc);
    // A rotate drag about `centre` started from `from` (start angle as given).
    void BeginRotateDrag(const SPoint& centre, double startAngle, const SPoint& from);
    void DragTo(const SPoint& point) override;
    void Ntfy_DragEnd(event_mouse& event, kCmdMachine& machine) override;
    // The placement gesture: 0 goes on, 1 ended without a capture, 2 placed.
    int Qry_PlaceCursor(event_mouse& event);
    // Ends a placement without placing: the band is erased and the capture released.
    void CancelPlacement(event_mouse& event);
    // The shape cursor resource (both cursor entries of a shape).
    static constexpr uintptr_t kShapeCursorId = 4117;
    kShape* Clone() const override;
    kShape* DeepCopy() const override;
    kShape* CopyTransformedWithCollector(const kStyle& parent, const Matrix& m, kShapeColl* leaves) const override;
    int GetTypeNameId() const override { return 5605; }
    std::wstring GetCustomText(int index) const override;
    bool Qry_CanUngroup() const override { return true; }
    // The Interior page offers the two-colour blends and the gradients for symbols.
    bool Qry_FillPatterns5To7Ok() const override { return true; }
    bool Qry_GradientFillOk() const override { return true; }
    void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                std::vector<std::pair<uint32_t, uint32_t>>& flags) const override;

protected:
    // Copies attributes, matrix, cached extent, text position and deep components.
    void AssignFrom(const kRSymb& other);
    // Spreads the symbol text over the component text boxes (TxtMult).
    void SpreadText();
    // The drawing scale in force for an event.
    static DgmScale ScaleFor(kToolContext* ctx, kCmdMachine* m);

private:
    void HandleSetText(event_shapeAttrib& e, kCmdMachine& m);
    void HandleUngroup(event_cmd& e, kCmdMachine& m);
    void HandleFlip(bool frontToBack, kCmdMachine& m);
    void SetTextFromEvent(const std::wstring& text, kCmdMachine& m);
    SPoint EdgeMidpoint(int position) const;

    // Drag state kept beside the style chain's tracker.
    int m_dragKind = 0;
    int m_dragIndex = 0;
    double m_dragAngle = 0.0;
    double m_dragStartRotation = 0.0;
    SPoint m_dragCentre;
    SPoint m_dragLast;
    WorldRect m_dragStartRect;
    // Placement gesture.
    bool m_placing = false;
    SPoint m_placeStart;
    void DrawPlacementFeedback(SDC* dc);
};

// Installs the symbol maker the line shapes use and the star tool; called at start-up
// (the library's static initialisation calls it too).
void InstallSymbolMakers();
