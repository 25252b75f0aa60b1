#pragma once
// kShape: the base of every object a diagram or form holds. It carries an id, an
// owned style chain, a transient state word, the archived flag word (flag group 1),
// numbered text properties, the row key parsed from property 508, script handler
// names and a companion id, and defines the virtual interface through which
// collections, layers, drawings and commands drive every kind.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/archive/collections.h"
#include "platform/archive/runtime_class.h"
#include "shapes/k_rect.h"
#include "shapes/matrix.h"
#include "shapes/row_key.h"
#include "shapes/spoint.h"
#include "shapes/style.h"
#include "shapes/world_rect.h"

class CArchive;
class SDC;
class kToolContext;
class ksText;
class kEvent;
class kCmdMachine;
class kCmd;
class kShapeManager;
class kShapePath;
class event_OLEDrag;
class event_shapeAttrib;
class event_cmd;
class event_mouse;
class event_keyboard;
class ksDragTracker;
class kLayer;
class kCfWrap;
class kLnWrap;
class kMultShapePath;
class kShapeColl;
class kLocalizationScope;
class XmlCursor;
class CHandlePoint;
class kBroadcastResources;
class kParentResources;
struct kCursorRequest;
class olLn;
class SvgWriter;
class ShapePathContext;

// A snapshot block: the bytes of an archive. The caller of a save owns it.
using ShapeMemBlock = std::vector<uint8_t>;

class kShape : public CObject {
    DECLARE_SERIAL(kShape)
public:
    kShape() = default;
    ~kShape() override;
    kShape(const kShape&) = delete;
    kShape& operator=(const kShape&) = delete;

    // Transient state bits (never archived; copied by CopyAttributesFrom).
    uint32_t StateBits = 0;
    // Sets the bits of mask in the transient state bits; the others stay as they are.
    void SetTransientFlags(uint32_t mask) { StateBits |= mask; }
    // Flag group 1 (archived).
    uint32_t FlagWord = 0;

    kStyle& GetStyle() { return m_style; }
    const kStyle& GetStyle() const { return m_style; }
    int32_t GetCompanionId() const { return m_companionId; }
    void SetCompanionId(int32_t id) { m_companionId = id; }
    // Script handler names by event id (filled by the document script).
    std::unordered_map<int32_t, std::wstring>& ScriptEvents() { return m_scriptEvents; }
    const CMapWordToString& Properties() const { return m_props; }
    // The shared row key object (null until first needed).
    const std::shared_ptr<CRowKey>& GetRowKey() const { return m_rowKey; }

    // ---- archive and snapshots ----
    static constexpr uint8_t kSchema = 5;
    void Serialize(CArchive& ar) override;
    // The kind's own part, after the header.
    virtual void SerializeBody(CArchive& ar);
    // The shape part of the model XML ("ShapeCore": id, flags, style chain and
    // properties); kinds add their own part after it.
    virtual void XmlExchange(XmlCursor& xml, void* context, bool storing);
    // Selects the shape with the id path[level + 1] among this shape's children and
    // goes on below it; the base has no children.
    virtual void SelectPath(const std::vector<uint32_t>& path, size_t level, kToolContext& context)
    {
        (void)path, (void)level, (void)context;
    }

    std::unique_ptr<ShapeMemBlock> SaveBodyToMemory() const;
    std::unique_ptr<ShapeMemBlock> SaveStateToMemory() const;
    // Load into this shape; a null block does nothing. Archive errors propagate.
    void LoadBodyFromMemory(const ShapeMemBlock* block);
    void LoadStateFromMemory(const ShapeMemBlock* block);

    // Converts the settings older archives kept as "key=value;..." text in the
    // annotation element into properties and flags, then removes the element.
    void UpgradeLegacyAnnotation();
    std::wstring GetLegacyAnnotationText() const;

    // ---- numbered properties and flags ----
    virtual std::wstring GetProperty(uint16_t id) const;
    void SetProperty(uint16_t id, const std::wstring& text);
    void SetPropertyInt(uint16_t id, int value);
    void CopyPropertiesFrom(const kShape& other);
    void RebuildRowKey();

    virtual uint32_t Qry_Flag(uint32_t group, uint32_t mask) const;
    virtual void Exec_FlagSet(uint32_t group, uint32_t mask, bool on);
    // The kind's extra flag group and its word; -1 and no word in the base.
    virtual int32_t Qry_FlagGroup(uint32_t** word);
    int32_t Qry_FlagGroupConst(const uint32_t** word) const;

    virtual void SaveFormsetValues();
    virtual void GetLocalizablePropertyIds(std::vector<uint16_t>& ids) const;
    // Localisation exchange of a form's shapes (shape_localization.cpp). Locate moves
    // the cursor to this shape's "propertyList" element under the form, layer and item
    // of the file (adding the missing elements when `create` is set) and answers
    // whether it is there; shapes without an exchangeable name answer false.
    bool LocateLocalizationItem(const kLocalizationScope& scope, const std::wstring& layer, XmlCursor& xml,
                                bool create) const;
    void WriteLocalizationProperties(const kLocalizationScope& scope, const std::wstring& layer,
                                     XmlCursor& xml) const;
    // Applies the translated texts; a translated text that `replacements` holds as a
    // key is replaced by its value.
    void ReadLocalizationProperties(const kLocalizationScope& scope, const std::wstring& layer, XmlCursor& xml,
                                    const std::map<std::wstring, std::wstring>& replacements);
    // Properties and (group, mask) flags the property editor offers for shapes of the
    // layer named `category`.
    virtual void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                        std::vector<std::pair<uint32_t, uint32_t>>& flags) const;
    // Form-row change notification: kind 3 removed, 5 inserted, 6 expanded,
    // 7 collapsed, 8 grew; delta in world units; removed shapes add (parent id, id)
    // to `removed` when given.
    virtual void Ntfy_RowChange(int kind, const CRowKey& changed, int32_t delta, const kShape* parent,
                                kMultShapePath* removed);
    // Form rows answer true and resize their rectangle (bottom moved down by
    // `bottomDown`, up when negative); the base is no form row.
    virtual bool Qry_IsFormRow() const { return false; }
    virtual void Exec_ResizeRow(int32_t bottomDown) { (void)bottomDown; }

    // ---- identity and queries ----
    virtual kShape* GetThis() { return this; }
    virtual int32_t GetId() const { return m_id; }
    virtual void SetId(int32_t id) { m_id = id; }
    std::wstring GetIdString() const;
    // Hands a command event to this shape with its id on the machine's path.
    void RouteEvent(event_cmd& event, kCmdMachine& machine);
    // Runs an attribute command with every id of the path pushed in order.
    void ExecCommandOnPath(event_shapeAttrib& event, const std::vector<uint32_t>& path, kCmdMachine& machine);
    virtual bool Qry_IsSubComponent() const { return false; }
    virtual std::wstring Qry_DimensionString() const { return {}; }
    virtual int GetEndKind() const { return 0; }
    // The key the property bar's item filters compare with; empty by default.
    virtual std::wstring GetPropBarFilterKey() const { return {}; }
    // A short word for the kind of the shape's outline profile; empty by default.
    virtual std::wstring Qry_ProfileKind() const { return {}; }
    // Custom text 0..3 of the shape; empty by default.
    virtual std::wstring GetCustomText(int index) const
    {
        (void)index;
        return {};
    }
    virtual void WriteDescription(std::wostream&) const {}
    virtual std::wstring GetDescription() const;
    // The tool hint shown while this shape is the current tool: its drawing prompt.
    virtual bool GetToolHint(std::wstring& out) const { return GetPromptText(out) != 0; }
    // The attribute panel of the shape alone (1163 the definition-driven panel, 1153,
    // 1156, 1159 the fixed ones); 0 for none.
    virtual int GetSettingsPageId() const { return 0; }
    // The width of the shape's line terminator in world units; 0 without one.
    virtual int32_t Qry_ArrowWidth() const { return 0; }
    // Custom colour k (0 to 2) of a shape with coloured parts; 0x1000000 for none.
    virtual int32_t GetCustomColor(int k) const
    {
        (void)k;
        return 0x1000000;
    }
    // The attribute text the property bar panels show for the shape (a picture's is a
    // list of "name=value|" entries); empty by default.
    virtual std::wstring Qry_AttributeText(const class DgmScale& scale) const
    {
        (void)scale;
        return {};
    }
    virtual int GetTypeNameId() const { return 0; }
    virtual std::wstring GetTypeName() const;
    virtual std::wstring GetText() const;
    // Sets the text of the text element, made from the text style in force for `idPath`
    // (from `drawing` to this shape) when missing. Records nothing.
    virtual void SetText(kShape* drawing, const std::vector<uint32_t>& idPath, const std::wstring& text);
    virtual std::wstring GetTextVariant(int) const { return {}; }
    virtual uint32_t Qry_KindMask(int) const { return 0x1000000; }
    virtual bool Qry_CarriesInsideShapes() const { return false; }
    virtual bool Qry_FollowsCarrier() const { return true; }
    virtual bool Qry_DrawsToolOverlay() const { return false; }
    virtual kShape* Qry_AsShape() { return this; }
    virtual kLayer* Qry_AsLayer() { return nullptr; }
    virtual kCfWrap* Qry_AsFigureWrap() { return nullptr; }
    virtual kLnWrap* Qry_AsLineWrap() { return nullptr; }
    virtual const kLnWrap* Qry_AsLineWrapConst() const { return nullptr; }
    virtual bool Qry_IsLayer() const { return false; }
    virtual bool Qry_CanUngroup() const { return false; }
    virtual bool Qry_CanRotate() const { return true; }
    // False for shapes the arrow keys leave where they are.
    virtual bool Qry_CanNudge() const { return true; }
    virtual bool Qry_IsBoxed() const { return false; }
    virtual bool Qry_IsBoxedOrArticulated() const { return false; }
    // Whether the Interior settings page offers the two-colour fills 5 to 7.
    virtual bool Qry_FillPatterns5To7Ok() const { return false; }
    // Whether the Interior settings page offers the gradient fills 21 and 22.
    virtual bool Qry_GradientFillOk() const { return false; }
    virtual int GetContextMenuId(kEvent*, kCmdMachine*) { return 0; }
    virtual bool Qry_AcceptsCommand(event_OLEDrag*, int) { return false; }
    virtual bool Qry_Cursor(kToolContext&) { return true; }
    // The shape's cursor resource; kinds that are drawn with a tool give their own.
    virtual int GetCursorId() const { return 4117; }

    // ---- notifications with empty defaults ----
    virtual void Ntfy_Show(kToolContext&) {}
    virtual void Ntfy_Select(kToolContext&) {}
    // After a click selected the shape: the event of that click.
    virtual void Ntfy_Selected(event_mouse&) {}
    // After Tab made the shape the selection.
    virtual void Ntfy_TabSelected(kToolContext&) {}
    virtual void Ntfy_Deselected(kToolContext&) { ClearHandles(); }
    // A handle drag starts on the handle Qry_HandleHit made active.
    virtual void Ntfy_HandleDragStart(kToolContext&) {}
    // The shape joined a layer of a case document; the record holds the drawing, layer
    // and shape ids it lives under.
    virtual void Ntfy_AddedToDocument(kToolContext&, const kShapePath&) {}
    virtual void Ntfy_ReaddedToDocument(kToolContext&, const kShapePath&) {}
    virtual void Ntfy_Hide(kToolContext&) {}
    // The drawing window's state changed (0..3; 3: the window lets the drawing go). A
    // shape being dragged erases its feedback before a size or mapping change (1) and
    // draws it again after (2).
    virtual void Ntfy_DrawWndState(class event_drawWndState& event);
    virtual void Exec_FigureHook() {}
    virtual void Ntfy_TransformDone() {}
    // After a move, rotation or transform step ran on the shape in a layer; the default
    // tells Ntfy_TransformDone.
    virtual void Ntfy_Command(const kCmd& done, kShapeManager* layer)
    {
        (void)done, (void)layer;
        Ntfy_TransformDone();
    }
    // Makes the shape span the rectangle's top and bottom (form borders); default nothing.
    virtual void SetVerticalSpan(const WorldRect&) {}
    // The size text of the status bar; default nothing.
    virtual void AppendStatusText(std::wstring& out, const class DgmScale& scale) const { (void)out, (void)scale; }
    // The prompt shown while the shape is drawn into `out`; 0 when there is none.
    virtual int GetPromptText(std::wstring& out) const
    {
        (void)out;
        return 0;
    }
    virtual void Ntfy_Spare() {}
    virtual void PropagateStyle() {}
    virtual void ForwardOnPath(const std::vector<uint32_t>&, size_t, size_t, kToolContext&) {}

    // ---- attribute commands (attrib_command.cpp) ----
    // Interprets one attribute word, changes the shape and records the undo step on the
    // action's machine; an unknown word does nothing.
    virtual void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine);
    // An item dragged over or dropped on the shape; the base does nothing.
    virtual void Exec_ContextCommand(event_OLEDrag& event, kCmdMachine& machine) { (void)event, (void)machine; }
    virtual kShape* CreateDropFeedback(event_OLEDrag& event) { (void)event; return nullptr; }
    // The text element of the chain, made from the text style in force for the path
    // when there is none.
    class ksText* EnsureTextElement(kShape* drawing, const std::vector<uint32_t>& path);
    void ClearText();
    // Property holding the XML form of a blend fill that was switched off.
    static constexpr uint16_t kSavedFillProperty = 506;
    // Fill colour -1 switches the fill off, keeping a blend in the saved-fill
    // property; any other colour brings a kept blend back and applies the colour.
    void SetFillColorKeepingBlend(int32_t color, uint16_t pattern);
    // Sets the text element's font height from a size text: whole points without a
    // unit, points with a point word, otherwise a length through `scale`. False when
    // there is no text element or the size is unusable.
    bool SetFontHeight(const std::wstring& text, const class DgmScale& scale);

    // ---- symbol rings and search (symbol_ring.cpp) ----
    // A palette icon: a copy of the shape above a width x height label box holding its
    // Label (18) in the style's font and alignments (caller owns it); null when the shape
    // does not clone or no icon family is installed.
    virtual kShape* CreateLabeledIcon(int32_t width, int32_t height, const ksText& style) const;
    // Installed by the icon family: builds the icon of CreateLabeledIcon.
    using LabeledIconMaker = std::function<kShape*(const kShape& shape, int32_t width, int32_t height,
                                                   const ksText& style)>;
    static void SetLabeledIconMaker(LabeledIconMaker maker);
    bool Qry_HasRing() const;
    // New shapes for the next or previous library symbol of the ring, or the file-ring
    // scene `steps` away; the caller owns them.
    kShape* Qry_RingNext(const class DgmScale& scale) const;
    kShape* Qry_RingPrev(const class DgmScale& scale) const;
    kShape* Qry_RingStep(const class DgmScale& scale, int32_t steps) const;
    // Adds "prefix|name|text" to the results when the text holds the term; 1 for a hit.
    virtual int32_t CollectTextMatch(struct kSearchData& data, const std::wstring& prefix);

    // ---- default event handling (shape_events.cpp) ----
    // A shape may set the command's text (its caption) when text is not null.
    virtual bool Qry_CommandEnabled(int32_t command, std::wstring* text = nullptr) const;
    // Command ids become undo steps on the machine.
    virtual void Ntfy_event(event_cmd& event, kCmdMachine& machine);
    // Right button released: the context menu id and point are left in the context, or
    // the properties step is recorded.
    virtual void Ntfy_mouse(event_mouse& event, kCmdMachine& machine);
    virtual void Ntfy_keyboard(event_keyboard& event, kCmdMachine& machine);
    // A move drag: a tracker with the body before the drag, then offsets, then one
    // drag step at the end.
    virtual ksDragTracker* Ntfy_DragBegin(event_mouse& event);
    virtual void DragTo(const SPoint& point);
    virtual void Ntfy_DragMove(event_mouse& event, kCmdMachine& machine);
    virtual void Ntfy_DragEnd(event_mouse& event, kCmdMachine& machine);
    // Snaps a drag to the drawing's alignment lines (closer than 4 device pixels).
    void SnapToGuides(event_mouse& event, ksDragTracker& tracker, kCmdMachine& machine);
    // Records the add of a newly drawn shape; false when it is below 10 device pixels
    // both ways.
    virtual bool Exec_CommitCreate(kToolContext& context, kCmdMachine& machine, bool select);
    // Drag-and-drop feedback: the shape as a magenta XOR outline, unfilled.
    void DrawDragImage(SDC& dc);

    // ---- clipboard and settings sheet ----
    // A shape copied alone that puts its own picture on the clipboard (pictures and
    // bitmaps): true when it took the copy over, also when it copied nothing.
    virtual bool Exec_CopyAlone(SDC* dc, const class DgmScale& scale)
    {
        (void)dc, (void)scale;
        return false;
    }
    // The title string of the settings sheet's line page.
    virtual int GetLinePageTitleId() const { return 5385; }
    // After the settings sheet's OK, once the attributes are copied: what a kind takes
    // over from its edited preview beyond them.
    virtual void CopyFromPreview(const kShape& preview) { (void)preview; }

    // ---- style ----
    virtual void InheritStyle(const kStyle& parent) { m_style.InheritFrom(parent); }
    // Copies style, flag words, state bits and properties (not id, script events or
    // companion).
    virtual void CopyAttributesFrom(const kShape& other);

    // ---- geometry (kinds supply GetBounds, Offset, Transform, DistanceTo) ----
    virtual WorldRect GetBounds() const { return {}; }
    virtual WorldRect GetBoundsFor(SDC&) const { return GetBounds(); }
    virtual WorldRect GetExtent(SDC& dc, bool withText) const;
    virtual void Transform(const Matrix&) {}
    virtual void Scale(double) {}
    virtual void Offset(int32_t, int32_t) {}
    virtual double DistanceTo(const SPoint&) const { return 2147483647.0; }
    virtual void MoveCenterTo(const SPoint& p);
    virtual void AlignTop(int32_t y);
    virtual void AlignBottom(int32_t y);
    virtual void AlignLeft(int32_t x);
    virtual void AlignRight(int32_t x);
    virtual void MoveToward(const SPoint& reference, const SPoint& target, double distance);
    virtual void Rotate(double angle);
    virtual void RotateAbout(double angle, const SPoint& centre);
    virtual void FlipHorizontal();
    virtual void MirrorAboutVertical(int32_t x);
    virtual void FlipVertical();
    virtual void MirrorAboutHorizontal(int32_t y);
    virtual bool Qry_InsideRect(const WorldRect& r) const;
    virtual bool Qry_IntersectsRect(const WorldRect& r) const;
    virtual SPoint GetCenter() const;
    virtual int32_t GetCenterX() const;
    virtual int32_t GetCenterY() const;
    virtual bool HitTest(const SPoint& p, int tolerance) const;
    virtual bool GetOrientedBox(kRect& box) const;
    virtual kShape* FindByPath(const std::vector<uint32_t>& path, size_t index, size_t end);
    virtual bool CollectIds(std::vector<uint32_t>& ids) const;
    virtual bool Qry_HandleHit(const SPoint&, SDC&) { return false; }
    // Three axes of the oriented box: left-middle to right-middle, the top edge and the
    // bottom edge; false without an oriented box.
    bool GetBoxAxes(olLn& middle, olLn& top, olLn& bottom) const;

    // ---- drawing (kinds supply Draw; the device context is the drawing layer's) ----
    virtual void Draw(SDC&) {}
    virtual void DrawOverlay(SDC&) {}
    virtual void DrawSelection(SDC&) {}
    virtual void DrawDragFeedback(SDC&, int) {}
    virtual void DrawToolOverlay(SDC& dc, int pass) { DrawDragFeedback(dc, pass); }
    virtual void DrawPass1(SDC& dc) { Draw(dc); }
    virtual void DrawPass2(SDC& dc) { Draw(dc); }
    virtual void DrawOverlayPass(SDC&) {}
    virtual void DrawRowMarks(SDC& dc) { DrawOverlay(dc); }
    virtual void DrawIfVisible(SDC& dc, const WorldRect& clip);
    virtual void DrawSelectionIfVisible(SDC& dc, const WorldRect& clip);
    virtual bool Qry_OverlapsRect(SDC& dc, const WorldRect& r) const;
    virtual bool Qry_IsPrinted(SDC&) const;
    virtual bool Qry_IsRendered(SDC& dc) const;
    virtual bool Qry_IsRenderedIn(SDC& dc, const WorldRect& r) const;
    // Invalidates the shape's extent, grown by 28 device pixels, in the context's window.
    virtual void Invalidate(kToolContext& context);
    // As Invalidate; the record (drawing, layer and shape ids) is for containers and
    // shapes that keep window resources under their path.
    virtual void InvalidateAt(const kShapePath& record, kToolContext& context);
    virtual void AccumulateExtent(SDC& dc, bool withText, WorldRect& r) const;

    // ---- handles ----
    // Adds the shape's handles for the drawing context; the base has none.
    virtual void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const;
    virtual void UpdateHandles(kToolContext& context, SDC& dc);
    virtual void DrawHandles(SDC& dc);
    // The topmost cached handle under p; the cache is built first when missing and dc is given.
    const CHandlePoint* FindHitHandle(const SPoint& p, SDC* dc);
    // The hit handle of highest priority (the later on ties) sets the request's cursor;
    // true when any handle was hit.
    virtual bool Qry_HandleCursor(kToolContext& context, kCursorRequest& request);

    // ---- broadcasts and bookkeeping ----
    virtual void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record);
    // Takes the companion shape out of the drawing's active layer (see kDrawingServices).
    virtual void RemoveCompanionShape(kToolContext& context);
    // Runs the script handler registered for the event id, when the document has one.
    virtual void FireScriptEvent(int32_t eventId, const kParentResources& record);

    // ---- SVG form (the rendering library's conversion) ----
    // Adds the shape's elements after the writer's current position; the extent is the
    // running bounds that writers grow. The base writes nothing.
    virtual void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent);
    // The lower-case kind word of the shape-metrics document; "shape" is counted under
    // the run-time class name.
    virtual std::wstring GetTypeWord() const { return L"shape"; }
    // Version of the class's SVG form ("nversion"): 1 unless a class says otherwise.
    virtual int GetSvgVersion() const { return 1; }
    // The text rectangle for a text style and its angle; false without a text block.
    virtual bool GetTextBox(const ksText& style, WorldRect& rect, double& angle) const
    {
        (void)style, (void)rect, (void)angle;
        return false;
    }
    // The library's extent: the bounds united with the text block the effective text
    // style gives (turned by its angle about the block's centre). Named apart from the
    // drawing-context extent above; layers unite their shapes'.
    virtual WorldRect Dgm_GetExtent(ShapePathContext& state);
    // The shape's paths in the shape-metrics document ("/*/" + kind word, then the
    // text element's paths); families append more.
    virtual void AddMetricPaths(std::vector<std::wstring>& paths) const;
    // "/*/" + kind word + "/sourcefile/" + the element name of property 9 before its
    // last "."; nothing without one.
    void AddSourceFileMetricPath(std::vector<std::wstring>& paths) const;
    // Counts the shape under each of its paths in the record's metrics document.
    void CountShapeMetrics(kBroadcastResources& record) const;
    // The library's broadcasts: "DGM_FIX_TEXT_HEIGHT" and "GET_SHAPE_METRICS".
    void Dgm_Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record);
    // Layers, street layers and offset arcs are never top-level stroked shapes.
    virtual bool Qry_IsLayerKind() const { return Qry_IsLayer(); }

    // ---- transient elements ----
    virtual void ClearHandles() { m_style.RemoveHandleCache(); }
    virtual void ReleaseTransient() { m_style.ClearCaches(); }
    // A part of this shape was dragged, or put back by undo or redo; carriers that place
    // their parts (streets) lay them out again. Nothing by default.
    virtual void Ntfy_PartRestored() {}
    virtual bool Qry_IsBeingDrawn() const { return m_style.FindDrawTracker() != nullptr; }
    virtual bool Qry_IsBeingDragged() const { return m_style.FindDragTracker() != nullptr; }
    virtual bool Qry_NotDragged() const { return m_style.FindDragTracker() == nullptr; }

    // ---- copies ----
    virtual kShape* Clone() const { return nullptr; }
    virtual kShape* CloneTransformed(const kStyle& parentStyle, const Matrix& m) const;
    virtual kShape* CloneStandalone() const { return Clone(); }
    // A clone moved by delta and added to the layer unselected; null when no clone results.
    // Defined beside the layer.
    kShape* Duplicate(const SPoint& delta, kLayer& target) const;
    // Symbols make their own transformed copy (which also feeds the collector);
    // other kinds answer null and the collection uses CloneTransformed.
    virtual kShape* CopyTransformedWithCollector(const kStyle&, const Matrix&, kShapeColl*) const { return nullptr; }
    // A copy that shares nothing with this shape (symbols rebuild their parts).
    virtual kShape* DeepCopy() const { return Clone(); }

private:
    void UpgradeAfterLoad(uint8_t schema);

    int32_t m_id = 0;
    kStyle m_style;
    CMapWordToString m_props;
    std::shared_ptr<CRowKey> m_rowKey;
    std::unordered_map<int32_t, std::wstring> m_scriptEvents;
    int32_t m_companionId = 0;
};

// WriteObject of any object into a new block (class record included).
std::unique_ptr<ShapeMemBlock> SaveObjectToMemory(const CObject& obj);
// Reads one object that must be a kShape or derived; null for a null block.
std::unique_ptr<kShape> LoadObjectFromMemory(const ShapeMemBlock* block);
