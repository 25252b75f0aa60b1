#pragma once
// kLayer: one named layer of a drawing. It owns its shapes (list order is z-order,
// the head drawn first), gives them a common style and forwards the mechanical shape
// operations to them.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/k_result.h"
#include "shapes/shape.h"
#include "shapes/shape_coll.h"
#include "shapes/mult_shape_path.h"
#include "shapes/shape_manager.h"
#include "drawing/layer_tools.h"

class kDrawing;
class kWrkBk;
class kParentResources;
class SvgWriter;
class ShapePathContext;
class DgmScale;
class event_drawWndState;

// The tool tip of an icon part: its text, world bounds and id.
struct kIconToolTip {
    std::wstring text;
    WorldRect rect{};
    int32_t id = 0;
};

class kLayer : public kShape {
    DECLARE_SERIAL(kLayer)
public:
    std::wstring GetTypeWord() const override { return L"layer"; }
    static constexpr uint8_t kSchema = 3;

    kLayer() = default;
    explicit kLayer(std::wstring name) : m_name(std::move(name)) {}
    ~kLayer() override;
    // Name, shapes (same ids, nothing selected), layer flag word and shape attributes;
    // this layer's tool shape and rubber band end.
    kLayer& CopyFrom(const kLayer& other);
    kLayer& operator=(const kLayer& other) { return CopyFrom(other); }

    const std::wstring& GetName() const { return m_name; }
    void SetName(std::wstring name) { m_name = std::move(name); }
    uint32_t LayerFlags = 0;  // flag group 3

    kShapeManager& GetShapes() { return m_shapes; }
    const kShapeManager& GetShapes() const { return m_shapes; }
    kShape* FindShape(int32_t id) const;
    // path[index] names this layer: the shape of the next id is selected, and a longer
    // path goes on to that shape.
    void ForwardOnPath(const std::vector<uint32_t>& path, size_t index, size_t end, kToolContext& context) override;

    // ---- archive ----
    void Serialize(CArchive& ar) override;
    // "ShapeCore", then "LayerCore": name, flag word and the shape list back to front.
    void XmlExchange(XmlCursor& xml, void* context, bool storing) override;
    // Selects the shape with the id path[level + 1] and goes on below it.
    void SelectPath(const std::vector<uint32_t>& path, size_t level, kToolContext& context) override;
    // The shape list only (undo snapshots).
    void SerializeBody(CArchive& ar) override;

    // ---- list operations ----
    virtual void Ntfy_Activate(kShape* drawing, kToolContext& context);
    virtual void Ntfy_Deactivate(kToolContext& context);
    virtual kShape* DetachShape(int32_t id, int32_t* nextId);
    virtual kShape* RemoveShape(int32_t id);
    // The shape inherits the layer style and keeps its id; false (caller keeps the
    // shape) when the id is already listed.
    virtual bool InsertShapeBefore(kShape* shape, int32_t beforeId);
    virtual int32_t AddShape(kShape* shape, bool select);
    virtual int32_t AddShapeAtBack(kShape* shape, bool select);
    virtual int32_t InsertInOrder(kShape* shape, bool select) { return AddShapeAtBack(shape, select); }
    virtual int32_t BringToFront(int32_t id) { return m_shapes.BringToFront(id); }
    virtual int32_t SendToBack(int32_t id) { return m_shapes.SendToBack(id); }
    virtual void MoveBeforeId(int32_t id, int32_t otherId) { m_shapes.MoveBeforeId(id, otherId); }
    virtual void Ntfy_Refresh() {}
    // The street recalculation of a street layer (options such as "legacyIsect");
    // false on a layer that holds no streets of its own.
    virtual bool RecalcStreets(const DgmScale* scale, const std::map<std::wstring, std::wstring>& options)
    {
        (void)scale, (void)options;
        return false;
    }
    // A pending default lane width for the layer's streets (street layers).
    virtual void ApplyDefaultLaneWidth(const DgmScale* scale) { (void)scale; }
    // The hint of the tool message window for the layer's state (the current tool's hint,
    // with how to stop once it made a shape); false when there is none.
    virtual bool Qry_ToolMessage(std::wstring& out) const;
    // Street layers: the stripe eraser is armed.
    virtual bool Qry_StripeEraserOn() const { return false; }
    // The status text (measurements, angles) of the shape being drawn with the current
    // tool, else of the rubber band, else of the one selected shape; appended to out.
    void Qry_StatusText(std::wstring& out, const DgmScale& scale) const;
    // maxId becomes the largest listed id (unsigned comparison), 0 when empty.
    void RecomputeMaxId();

    // ---- shape operations over the list ----
    void Transform(const Matrix& m) override;
    void Offset(int32_t dx, int32_t dy) override;
    void RotateAbout(double angle, const SPoint& centre) override;
    void MirrorAboutVertical(int32_t x) override;
    void MirrorAboutHorizontal(int32_t y) override;
    void Scale(double factor) override;
    void ClearHandles() override;
    void ReleaseTransient() override;
    void RefreshChildStyles();
    void InheritStyle(const kStyle& parent) override;
    WorldRect GetBounds() const override { return m_shapes.GetBounds(); }
    // The bounds united with every shape's extent (text blocks included); shapes with
    // an all-zero extent add nothing.
    WorldRect Dgm_GetExtent(ShapePathContext& state) override;
    WorldRect GetExtent(SDC& dc, bool withText) const override { return m_shapes.GetExtent(dc, withText); }
    bool HitTest(const SPoint& p, int tolerance) const override { return m_shapes.HitTestAny(p, tolerance); }
    double DistanceTo(const SPoint& p) const override { return m_shapes.MinDistance(p); }
    kShape* FindByPath(const std::vector<uint32_t>& path, size_t index, size_t end) override;
    kShape* Clone() const override;
    kLayer* Qry_AsLayer() override { return this; }
    // ---- SVG form ----
    // The layer's group ("g" after the current element) and its shapes.
    void Dgm_WriteSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent);
    // The shapes inside the current element, bottom first; streets only when asked.
    virtual void Dgm_WriteSvgShapes(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent,
                                    bool includeStreets);
    int GetSvgVersion() const override { return 2; }
    // Moves the station lines of another layer, then its triangulation nets, in their
    // order to the top of this one.
    void GatherFieldMeasurements(kLayer& from);
    bool Qry_IsLayer() const override { return true; }
    void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                std::vector<std::pair<uint32_t, uint32_t>>& flags) const override;
    uint32_t Qry_Flag(uint32_t group, uint32_t mask) const override;
    void Exec_FlagSet(uint32_t group, uint32_t mask, bool on) override;
    int32_t Qry_FlagGroup(uint32_t** word) override;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override;

    bool CollectIds(std::vector<uint32_t>& ids) const override;

    // ---- read-only queries ----
    // Union of the selected shapes' bounds (an all-zero rectangle is replaced, not
    // merged); false and r untouched with nothing selected.
    bool GetSelectionBounds(WorldRect& r) const;
    // One id path per selected shape: the layer id, then what the shape appends.
    std::unique_ptr<kMultShapePath> GetSelectionPaths() const;
    // Shapes other than `shape` that lie inside it: line shapes when three of five points
    // along them hit it, other shapes when the centre of their bounds does.
    void CollectShapesInside(const kShape* shape, int tolerance, std::vector<kShape*>& out) const;
    void FindShapesByProperty(uint16_t id, const std::wstring& value, std::vector<kShape*>& out) const;
    // First shape whose Name (17) equals name ignoring case.
    kShape* FindShapeByName(const std::wstring& name) const;
    // The field-measurement point nearest to a world point, of all the layer's shapes in
    // list order (a later one only when strictly nearer); false, nearest untouched,
    // when the layer holds none.
    bool FindNearestMeasurementPoint(const SPoint& point, SPoint& nearest) const;
    // The measurement point a pointer there may snap to (the nearest one).
    bool FindMeasurementSnap(const SPoint& point, SPoint& snap) const { return FindNearestMeasurementPoint(point, snap); }

    // First form item (class "formItem" of the forms model) whose Name equals name
    // ignoring case; then, when alsoSaved, whose saved Name copy (34481) does.
    kShape* FindFormItemByName(const std::wstring& name, bool alsoSaved) const;
    // Appends one link per evidence-linking symbol (attachment link kind 2 with a
    // name), read through the installed evidence-link reader.
    void CollectEvidenceLinks(int32_t sceneId, std::vector<std::pair<std::wstring, std::array<int32_t, 4>>>& links) const;

    // ---- interaction (layer_events.cpp, layer_commands.cpp) ----
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    void Ntfy_keyboard(event_keyboard& event, kCmdMachine& machine) override;
    // Tool commands and immediate commands; others go to the selected shapes.
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    bool Qry_CommandEnabled(int32_t command, std::wstring* text = nullptr) const override;
    void Exec_ContextCommand(event_OLEDrag& event, kCmdMachine& machine) override;
    // The current tool shape (owned; never in the list) and the id that made it.
    void SetTool(kShape* shape, int32_t commandId);
    void ClearTool();
    kShape* GetToolShape() const { return m_tool.get(); }
    // Sets the text of the shape named itemName (Name, 17), the last such shape in the
    // list; a shape without a text element gets one in the style in force for it.
    kResult Exec_TextSet(kDrawingServices* drawing, const std::wstring& itemName, const std::wstring& value);
    // Appends the rows (taken over) at the tail with new ids, in the layer style.
    void AddRows(const std::vector<kShape*>& rows);
    // The tool tips of the navigator items, back to front: per item the first part
    // whose text was cut at its last draw (flag word bit 0x100) and is not empty.
    void CollectToolTips(std::vector<struct kIconToolTip>& tips) const;
    // The parts of a navigator item, installed by the icon family.
    using NavItemPartsFn = std::function<void(const kShape& item, std::vector<const kShape*>& parts)>;
    static void SetNavItemParts(NavItemPartsFn parts);
    // The sum of the shapes' hits, in list order.
    int32_t CollectTextMatch(struct kSearchData& data, const std::wstring& prefix) override;
    // The finished crop tool: on a layer named "Image", the layer's first image shape is
    // cropped to the rectangle through the image family's crop hook.
    void ApplyCropTool(kToolContext& context, kCmdMachine& machine, const WorldRect& rect, int action);
    int32_t GetToolId() const { return m_toolId; }
    int32_t ToolShapeCount = 0;
    kShape* GetRubberBand() const { return m_band.get(); }
    // The typed layer commands (text_command.cpp); 1 when a command word matched.
    int Exec_TextCommand(kToolContext& context, const std::wstring& text);
    // The folder of the symbol metadata files "symbolsort" renumbers (empty: none).
    static void SetSymbolSortFolder(const std::filesystem::path& folder);
    // The value text of a form item as output gives it (a checkbox its selected value, a
    // combo its code or text), installed by the forms model; the plain text without it.
    using FormValueTextFn = std::function<std::wstring(const kShape& item)>;
    static void SetFormValueText(FormValueTextFn fn);
    static const std::filesystem::path& SymbolSortFolder();
    // The sample shapes of the "*kind" commands come from the families that own them.
    // Each maker answers the shapes of a kind it owns (the text after "*", any case;
    // caller owns them) and none for the others.
    using SampleShapeMaker =
        std::function<std::vector<kShape*>(const std::wstring& kind, kLayer& layer, kToolContext& context)>;
    static void AddSampleShapeMaker(SampleShapeMaker maker);
    // Text words owned by a family (street surfaces, ...): each hook answers true when
    // it handled the word (lower case) on the layer.
    using TextWordHook = std::function<bool(const std::wstring& word, kLayer& layer, kToolContext& context)>;
    static void AddTextWordHook(TextWordHook hook);
    // Steps families add to a dropped shape (ADDSHAPE) before the layer adds it. A hook
    // may take the shape (reset it and answer true: the drop is done); false goes on.
    // While the shape is only dragged over (event kind 1) the hooks get an empty shape
    // and may only mark the event (its path).
    using DropHook = std::function<bool(std::unique_ptr<kShape>& shape, event_OLEDrag& event, kLayer& layer,
                                        kCmdMachine& machine)>;
    static void AddDropHook(DropHook hook);

    // The resource folder under which "SymbDev" holds the symbol fill profiles, and
    // the reader the fill element family installs for a profile document.
    static void SetResourceFolder(const std::filesystem::path& folder);
    using FillProfileReader = std::function<void(kStyle& style, class XmlCursor& profile)>;
    static void SetFillProfileReader(FillProfileReader reader);

    // Evidence links (class "fiEvidLink") naming an attachment (property 95) give way to
    // a copy of that attachment's first picture fitted into their bounds
    // (layer_tools_evidence.cpp).
    void ReplaceEvidenceLinksWithImages(const class kAttachColl& attachments);
    // Gives a picture shape a rectangle as its figure (installed by the forms model);
    // false when it cannot.
    using PictureFitter = std::function<bool(kShape& picture, const WorldRect& rect)>;
    static void SetPictureFitter(PictureFitter fitter);

    // ---- attachment link icons (link_icon.cpp) ----
    // A link icon for the target drawing from the icon scene of the links file (a
    // "_P" variant on Person and Vehicle drawings, "_C" on Circuit drawings), sized on
    // Circuit and Vehicle drawings; null when the scene or the symbol is missing.
    std::unique_ptr<kShape> CreateLinkIcon(kDrawing& target, const std::wstring& iconName,
                                           const std::wstring& linkText);
    // The icon scene named so, taken from the links file (the case document family
    // installs it); null when the file or the scene is missing.
    using LinkSceneSource = std::function<std::unique_ptr<kDrawing>(const std::wstring& sceneName)>;
    static void SetLinkSceneSource(LinkSceneSource source);
    // The link symbol made from a placed symbol (the symbol family installs it); null
    // when the symbol is not one that can link.
    using LinkSymbolMaker = std::function<std::unique_ptr<kShape>(const kShape& symbol, const std::wstring& linkText)>;
    static void SetLinkSymbolMaker(LinkSymbolMaker maker);

    // ---- drawing (layer_render.cpp) ----
    void Draw(SDC& dc) override;
    void DrawIfVisible(SDC& dc, const WorldRect& clip) override;
    void DrawSelection(SDC& dc) override;
    void DrawSelectionIfVisible(SDC& dc, const WorldRect& clip) override;
    void DrawOverlay(SDC& dc) override;
    void DrawRowMarks(SDC& dc) override;
    void DrawPass2(SDC& dc) override;
    void DrawOverlayPass(SDC& dc) override;
    void AccumulateExtent(SDC& dc, bool withText, WorldRect& r) const override;
    // Window state 0..3: handle caches dropped; 1 and 2 toggle the drag and tool feedback.
    void Ntfy_DrawWndState(event_drawWndState& event) override;
    void ArrangeInRows(int perRow, int32_t cellWidth, const DgmScale& scale, SDC& dc);
    void ArrangeInGrid(int columns, int32_t cellWidth, int32_t rowHeight);
    // The one shape that stands for the layer's shapes (a group or a placed symbol):
    // an articulated symbol, a line symbol, a copy of a single shape or a symbol with a
    // text. The symbol family supplies the kinds (SetSymbolKinds); a whole builder
    // installed on kDrawing takes precedence. Null for an empty layer or a missing kind.
    std::unique_ptr<kShape> BuildSymbolShape(const DgmScale& scale, kDrawing& target);
    struct SymbolKinds {
        // An articulated symbol of the clones.
        std::function<kShape*(std::vector<kShape*>& clones)> articulated;
        // A line symbol along the axis shape, its components from the layer's shapes.
        std::function<kShape*(const kShape& axis, kLayer& layer, const DgmScale& scale)> lineSymbol;
        // A symbol built from the layer's shape list with a text position kind.
        std::function<kShape*(kLayer& layer, int textKind)> regionSymbol;
        std::function<bool(const kShape&)> isRegionSymbol;
        std::function<void(kShape& symbol, const DgmScale& scale)> recordMetrics;
        // Closed figures whose figure is a crosswalk.
        std::function<bool(const kShape&)> isCrosswalk;
    };
    static void SetSymbolKinds(SymbolKinds kinds);
    // The line symbols, installed by the line family apart from the other kinds: the
    // symbol along an axis, and the switch of its dimension display ("*DIMENSIONS").
    struct LineSymbolKinds {
        std::function<kShape*(const kShape& axis, kLayer& layer, const DgmScale& scale)> build;
        std::function<void(kShape& lineSymbol)> showDimensions;
    };
    static void SetLineSymbolKinds(LineSymbolKinds kinds);
    // Whether groups can be built (a builder or the symbol kinds are installed).
    static bool CanBuildSymbols();

    // ---- form rows (rows are shapes of the forms model's class "fiFormRow") ----
    void GetFormRows(std::vector<kShape*>& rows) const;
    void GetFormRowsAndItems(std::vector<kShape*>& rows, std::vector<kShape*>& items) const;
    kShape* FindRowByKey(const CRowKey& key) const;
    kShape* FindRepeatingRowForKey(const CRowKey& key) const;
    static void FilterRowsByParentKey(const CRowKey& parentKey, const CRowKey& templateKey,
                                      const std::vector<kShape*>& rows, std::vector<kShape*>& out);
    int AssignShapesToRows(const std::vector<kShape*>& rows);
    // (layer_form_rows.cpp)
    void LinkFormRows(const kParentResources* context = nullptr);
    // Links the rows, then numbers the items for a briefing (nothing without rows).
    void PrepareBriefingRows();
    void AssignRowXmlPaths(const kParentResources& context);
    void CloneRowShapes(const CRowKey& sourceKey, const CRowKey& newKey, const SPoint& offset, kWrkBk* workbook,
                        kDrawing* drawing, std::vector<kShape*>& clones, std::vector<kDrawing*>* newScenes);
    // Adds the shapes in key order; keepIds puts them back under their own ids.
    void InsertRowShapes(const std::vector<kShape*>& shapes, const CRowKey& key, bool keepIds = false);
    void FitPageBorders();
    // The row tree walks of the forms model (installed by it): link rows and items
    // under a temporary root; give them XML paths below a root path and occurrence.
    struct RowTreeHooks {
        std::function<void(kLayer&, std::vector<kShape*>& rows, std::vector<kShape*>& items,
                           const kParentResources* context)> link;
        std::function<void(std::vector<kShape*>& rows, std::vector<kShape*>& items, const std::wstring& rootPath,
                           int32_t index)> xmlPaths;
        // Before a formset save: keys and names for the rows nested under a temporary
        // root covering bounds.
        std::function<void(kLayer& entry, const std::vector<kShape*>& rows, const WorldRect& bounds,
                           kBroadcastResources& record)> preSave;
        // Narrows a row to the left and right of bounds (nothing for an empty one).
        std::function<void(kShape& row, const WorldRect& bounds)> clip;
        // Before a briefing: each item's briefing setting and row number under a
        // temporary root.
        std::function<void(std::vector<kShape*>& rows, std::vector<kShape*>& items)> briefing;
    };
    static const RowTreeHooks& GetRowTreeHooks();
    // Every shape without a Row Key takes its formset Row Key again (the key a formset
    // save removed from a form whose rows it did not rebuild).
    void RestoreFormsetRowKeys();
    static void SetRowTreeHooks(RowTreeHooks hooks);

protected:
    kShape* FrontMostHit(const SPoint& p, int32_t tolerance, bool skipLocked) const;
    void SelectAndNotify(kShape* shape, kToolContext& context);

private:
    void FixUpAfterLoad();
    // On the "Symbol" layer a gradient of the layer style spans the whole symbol.
    void FitSymbolGradient();
    void MouseMove(event_mouse& event, kCmdMachine& machine);
    void MouseUp(event_mouse& event, kCmdMachine& machine);
    void RightUp(event_mouse& event, kCmdMachine& machine);
    void EndToolGesture(int result, event_mouse& event, kCmdMachine& machine);
    bool DispatchTool(event_cmd& event, kCmdMachine& machine);
    void Rotate(event_cmd& event, kCmdMachine& machine);
    void Group(event_cmd& event, kCmdMachine& machine);
    void Clipboard(event_cmd& event, kCmdMachine& machine);
    void ApplyFillProfile(const std::wstring& profile, kCmdMachine& machine, kToolContext& context);

    std::unique_ptr<kShape> m_tool;
    int32_t m_toolId = 0;
    std::unique_ptr<kRubberBand> m_band;
    SPoint m_pointer;  // where the last mouse event found the pointer

    std::wstring m_name;
    // A shape read from a stored list, put at the front of this one.
    void AddReadShape(std::unique_ptr<kShape> shape);
    kShapeManager m_shapes;
};

bool EqualsNoCase(const std::wstring& a, const std::wstring& b);
bool IsKindOfNamed(const kShape& shape, const char* className);

// Installed by the families whose shapes carry field-measurement points (station
// lines, triangulation nets, symbols): the shape's point nearest to p; false when the
// shape offers none (or is not of the family).
using MeasurementPointFinder = std::function<bool(const kShape& shape, const SPoint& p, SPoint& nearest)>;
void AddMeasurementPointFinder(MeasurementPointFinder finder);
void ClearMeasurementPointFinders();

// Installed by the link symbol family: true for a link symbol, with its link kind
// (1 file, 2 attachment) and the linked name.
using EvidenceLinkReader = std::function<bool(const kShape&, int& kind, std::wstring& text)>;
void SetEvidenceLinkReader(EvidenceLinkReader reader);
const EvidenceLinkReader& GetEvidenceLinkReader();

// A file name from stored data reduced to a bare name; empty when it holds a
// separator or "..".
std::wstring BareSymbolFileName(const std::wstring& name);
// A SYLK cell value: ";" doubled, CR and LF replaced by blanks.
std::wstring EscapeSylkValue(const std::wstring& value);
