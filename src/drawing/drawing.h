#pragma once
// kDrawing: one scene of a workbook. It owns its layers (kept deflated after a load
// until first used), its scale, an icon shape, the SVG text of the web editor and the
// records of the form items that show it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "drawing/layer.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/events.h"
#include "shapes/shape.h"
#include "shapes/shape_coll.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/emf_recorder.h"

class CDossekDoc;
class kWrkBk;
class kFormHelper;
class ksText;
class kDocumentServices;
class kParentResources;
class SvgWriter;
class ShapePathContext;

// The property bar's view of a selection: masks of attributes the shapes agree on
// (differ) and that no shape sets itself (explicit); bits 0x1 line colour, 0x2 line
// weight, 0x4 line pattern, 0x8 fill colour, 0x10 font height, 0x20 bold, 0x40 italic,
// 0x80 underline, 0x100 text colour.
struct kSelectionAttributes {
    uint32_t differ = 511, explicitBits = 511;
    int32_t lineColour = 0, lineWeight = 0, fillColour = 0xFFFFFF, fontHeight = 0;
    int16_t linePattern = 0;
    bool fillInherited = false, bold = false, italic = false, underline = false;
    int32_t textColour = 0;
};

// The layer list: an owned shape collection that archives only layers.
class kLayerList : public kShapeColl {
public:
    // The in-place form: the object list of layers, then i32 maxId.
    void SerializeInPlace(CArchive& ar);
};

// A form item (scene id of the form, shape id of the item) that shows the drawing.
struct kDep {
    uint32_t sceneId = 0;
    uint32_t itemId = 0;
};

// The part of a form item's text that goes onto its overflow page.
struct kOverflowPart {
    std::wstring page;  // the overflow page's template name
    std::wstring text;
    int32_t next = 0;   // rich text: the first character that did not fit
};

// What the forms library gives the drawing and the workbook; installed at start-up
// (src/forms/drawing_form_hooks.cpp). Unset entries answer "none".
struct kFormHooks {
    // A new dynamic-row model for the form.
    std::function<std::shared_ptr<kFormHelper>(kDrawing& form)> makeFormHelper;
    // The scene a form item links to; null for other shapes and unlinked items.
    std::function<kDrawing*(kShape& item, const kParentResources& resources, bool direct)> linkedScene;
    // The label a diagram-view item gives the diagram it shows; false for other shapes.
    std::function<bool(kShape& item, const kParentResources& resources, std::wstring& label)> diagramLabel;
    // The script validation of a form item: false with the message when it fails;
    // true for other shapes.
    std::function<bool(kShape& item, const kParentResources& resources, std::wstring& message)> validateItem;
    // A copy of the formset master's metadata form for an image (the master's
    // property 16 names it) or another attachment (17); null when there is none.
    std::function<std::unique_ptr<kDrawing>(kDocumentServices* document, bool image)> metadataForm;
    // The text of a code in a system table of the document's globals; empty when none.
    std::function<std::wstring(kDocumentServices* document, const std::wstring& table, const std::wstring& code)>
        systemTableText;
    // The document's kind (7 a case); 0 when unknown.
    std::function<int32_t(kDocumentServices* document)> documentType;
    // A new item-name index of the form (for script selectors).
    std::function<std::shared_ptr<CObject>(kDrawing& form)> makeFormIndex;
    // Prepares the rows of a form scene (static rows collapsed and linked, dynamic rows
    // built with new GUIDs).
    std::function<void(kDrawing& form)> prepareRows;
    // Lays the rows of the form (an output copy) out onto output pages appended to book;
    // progress is called at the top of every page; job is the case printed (host pages
    // come from its formset master), null for the context's document.
    std::function<void(kDrawing& form, SDC& printer, kWrkBk& book, const kParentResources& context,
                       const std::function<void()>& progress, kDocumentServices* job)>
        rowOutputPages;
    // Lays the rows of forms (output copies, in order) onto one series of host pages:
    // host is the first page (may be null), nextHost makes another; finished pages are
    // appended to book.
    std::function<void(const std::vector<kDrawing*>& forms, std::unique_ptr<kDrawing> host,
                       const std::function<std::unique_ptr<kDrawing>()>& nextHost, kWrkBk& book)>
        dynamicRowPages;
    // Whether the item's row key on the form's "Form Entry" layer leads to the body row
    // of a diagram view; false for other shapes.
    std::function<bool(kShape& item, kDrawing& form)> inViewBodyRow;
    // The rectangle of a form row (its figure's, without the line's growth); unset: the
    // row's bounds.
    std::function<WorldRect(kShape& row)> rowRect;
    // The print book's overflow passes. A rich-text item of a printed page (not a part
    // already laid out) rendered from its first shown character, or a text item naming an
    // overflow page split at its bounds in the page's printer layout: true with what does
    // not fit when the item names its overflow page and shows some of its text here.
    std::function<bool(kShape& item, const DgmScale& scale, kOverflowPart& rest)> richTextOverflow;
    std::function<bool(kShape& item, SDC& layout, kOverflowPart& rest)> textOverflow;
    // Gives the matching item of the overflow page the rest and marks the source as
    // continued; false when the page has no such item.
    std::function<bool(kShape& source, kDrawing& page, const kOverflowPart& rest)> continueOverflow;
};

// Styles the box under a labelled icon: no line, no fill, the label in the font and
// alignment given, transparent, without margin.
void StyleIconLabelBox(kShape& box, const LOGFONTW& font, uint8_t horizontal, uint8_t vertical,
                       const std::wstring& label);

// Shapes of the families above the drawing that its icon and drag-image factories
// assemble; the lines library installs them. Unset entries make nothing.
struct kSceneShapeMakers {
    // Groups the parts (taken over; the vector is emptied) into a new icon or symbol.
    std::function<kShape*(std::vector<kShape*>& parts)> makeIcon, makeSymbol;
    // A rectangle figure of w x h centred at centre.
    std::function<kShape*(const SPoint& centre, int32_t w, int32_t h)> makeRect;
    // The EXIF position of an image shape's bytes: latitude, longitude, altitude and
    // camera direction; false for shapes that are no image or have no bytes.
    std::function<bool(const kShape& shape, std::wstring (&values)[4])> imageLocation;
    // Gives a symbol white fills; false for shapes that are no symbol.
    std::function<bool(kShape& shape)> setSymbolFillWhite;
    // The icon bitmap of the layer's first image shape (caller-owned); null when the
    // layer holds no image or it gives no bitmap.
    std::function<kShape*(const kLayer& layer, CDossekDoc* doc)> imageLayerIcon;
};

class kDrawing : public kShape, public kDrawingServices {
    DECLARE_SERIAL(kDrawing)
public:
    std::wstring GetTypeWord() const override { return L"drawing"; }
    static constexpr uint8_t kSchema = 11;
    static constexpr uint32_t kGuidNameFlag = 0x10;  // flag group 2

    kDrawing() = default;
    kDrawing(std::wstring name, const DgmScale& scale);
    // The default state, then CopyFrom(other).
    kDrawing(const kDrawing& other);
    kDrawing& operator=(const kDrawing&) = delete;
    ~kDrawing() override;
    // Everything but dependents, form helpers and view texts; a packed list stays packed.
    void CopyFrom(const kDrawing& other);
    kShape* Clone() const override;
    // A new diagram with the layers Streets, Symbols and Field Measurements.
    static std::unique_ptr<kDrawing> CreateNewDiagram();

    // ---- identity ----
    const std::wstring& GetName() const { return m_name; }
    // Sets the name and the GUID-name flag (group 2, 0x10) by the GUID rule.
    void SetName(const std::wstring& name);
    static bool IsGuidName(const std::wstring& name);
    uint32_t DrawingFlags = 0;  // flag group 2
    int32_t GetSceneType() const;
    DgmScale& Scale() { return m_scale; }
    const DgmScale& GetScale() const { return m_scale; }
    void SetScale(const DgmScale& s) { m_scale = s; }
    kShape* GetIconShape() const { return m_icon.get(); }
    void SetIconShape(std::unique_ptr<kShape> icon) { m_icon = std::move(icon); }
    // The undo history of the drawing's editor.
    kCmdHistory& History() { return m_history; }
    // Actions ever recorded or replayed on the drawing: the count read from the archive
    // plus those of this session's history.
    int32_t GetChangeCounter() const { return m_loadedChanges + m_history.GetChangeCounter(); }
    std::vector<kDep>& Dependents() { return m_deps; }
    std::wstring ViewBodyText, ViewLegendText;

    // ---- layers (every access unpacks first) ----
    kLayerList& Layers();
    const std::vector<kLayer*> GetLayers();
    kLayer* AddLayer(const std::wstring& name);
    // A new layer of that name, not yet listed: "Streets" is a street layer built for
    // the drawing's scale when the street family installed its maker.
    kLayer* NewLayerNamed(const std::wstring& name) const;
    using StreetLayerMaker = std::function<kLayer*(const std::wstring& name, const DgmScale& scale)>;
    static void SetStreetLayerMaker(StreetLayerMaker maker);
    int DeleteLayer(const std::wstring& name);
    kLayer* FindLayer(const std::wstring& name);
    kLayer* FindLayerById(int32_t id);
    // Sets the text of the form item itemName on the first layer named layerName; without
    // such a layer it fails with the missing-layer message naming it.
    kResult Exec_TextSet(const std::wstring& layerName, const std::wstring& itemName, const std::wstring& value);
    bool FindFieldMeasurementsLayer(kLayer*& out);
    void GetLayerNames(std::vector<std::wstring>& out);
    int SetActiveLayer(const std::wstring& name, kToolContext* context);
    void DeactivateActiveLayer(kToolContext* context);
    kLayer* GetActiveLayer();
    // Pointer moves snap to measurement points while a tool draws, or while the shape
    // second on the selection path is a measurement point or is dragged by a handle
    // (drag kinds 2 and 3).
    bool Qry_MeasurementSnapArmed();
    // The cached rectangles of the active layer's custom list markers (command 40828).
    void RefreshListMarkers();
    uint32_t GetActiveLayerId() const { return m_activeLayerId; }

    // ---- packed layer list ----
    // Inflates a held block into layers; nothing when none is held. A block that does
    // not inflate or read is kept (and written back unchanged) and reported once.
    void UnpackLayers();
    bool IsPacked() const { return !m_packed.empty() && !m_packedDamaged; }
    bool HasDamagedBlock() const { return m_packedDamaged || m_svgDamaged || !m_body5.empty(); }
    const std::vector<uint8_t>& PackedBlock() const { return m_packed; }
    // Decides, without building the layers, whether a held block inflates; one that
    // does not is kept as a failed unpack keeps it, and reported once. A block that
    // inflates but does not read is found on first use.
    void ProbePackedLayers();
    // Called once per drawing whose packed layers or SVG text cannot be decoded.
    static void SetDamageReporter(std::function<void(const kDrawing&)> reporter);

    // ---- paths ----
    kShape* FindByPath(const std::vector<uint32_t>& path, size_t index, size_t end) override;
    // The text style in force for the id path: each attribute from the innermost object,
    // out to the drawing, whose text element includes it; the text string, constraints and
    // margin of the innermost object. Valid until the next call.
    const ksText* GetEffectiveTextStyle(const std::vector<uint32_t>& path) override;
    // The font in force for the id path (the default font when no level includes one);
    // inherited is 1 when it does not come from the innermost object.
    LOGFONTW& GetEffectiveFont(LOGFONTW& font, const std::vector<uint32_t>& path, int32_t& inherited);
    kShape* GetShapeByPath(uint32_t layerId, uint32_t shapeId);
    bool IsValidShapePath(const std::vector<uint32_t>& path);
    std::wstring GetPathProperty(const std::vector<uint32_t>& path, uint16_t id);

    // ---- diagram text ----
    const std::wstring& GetDiagramSvg() const { return m_svg; }
    // Stores a changed text, gives property 118 a new GUID and, with a workbook,
    // updates the view items that show the drawing.
    void SetDiagramSvg(const std::wstring& svg, kWorkbookServices* workbook = nullptr);
    // Each dependent view item (class "fiDrView" on its form's "Form Entry" layer) gets
    // DrawingBBox (2001) "left,top,right,bottom", or empty for an empty extent.
    void UpdateDependents(kWorkbookServices* workbook, const WorldRect& extent);
    WorldRect Qry_DiagramExtent() const;

    // ---- events (drawing_events.cpp) ----
    // Each user action runs in its own machine on the active layer and is kept on the
    // history when it recorded something.
    void RouteKeyboardEvent(event_keyboard& event);
    void RouteMouseEvent(event_mouse& event);
    int32_t RouteCommand(event_cmd& event);
    // A command the command machine sends itself (40828 after undo and redo).
    void RouteCommand(int32_t command, kToolContext& context) override;
    void PostWindowCommand(uint32_t command, kToolContext& context) override;
    void DropImageLayerIcon(uint32_t layerId) override;
    int32_t RouteContextCommand(event_OLEDrag& event);
    int32_t Exec_ShapeAttrib(event_shapeAttrib& event, const std::vector<uint32_t>& path);
    int32_t Exec_MultShapeAttrib(event_multShapeAttrib& event);
    void RecordSettingsChange(event_settingsChange& event);
    void DrawToolFeedback(event_drawWndState& event);
    int32_t Qry_CommandState(uint32_t id, std::wstring& label);
    int32_t Qry_HasActiveTool();
    // 1 when the active layer's stripe eraser is armed.
    int32_t Qry_StripeEraserOn();
    // The active layer's status text in the drawing's scale (empty without one).
    virtual std::wstring Qry_StatusText();
    // False (nothing set) when the first path does not lead to a layer.
    bool Qry_SelectionAttributes(const std::vector<std::vector<uint32_t>>& paths, kSelectionAttributes& out);
    void CancelActiveTool();
    // The typed drawing commands (text_command.cpp).
    void Exec_TextCommand(kToolContext& context, const std::wstring& text);
    // The icon of a symbol drawing: its symbol shape drawn 56 x 32 pixels on silver, as
    // a bitmap shape, also put on the clipboard when toClipboard is set; false, the old
    // icon kept, when there is no symbol shape or it draws nothing.
    bool MakeSymbolIcon(bool toClipboard = true);
    // The icon from a picture on the clipboard.
    void PasteIcon();
    // The icon of an image page made again from the first image of its "Image" layer;
    // property 83 takes the change counter. False, the old icon kept, when there is none.
    bool MakeIconFromImageLayer(CDossekDoc* doc);
    // True when the icon is missing or older than the drawing's last change (83).
    bool IconIsStale() const;
    // Changes the scale, rescaling everything drawn, and broadcasts "SCALE_POST_CHANGE".
    void RescaleTo(const DgmScale& scale);

    // ---- rendering (drawing_render.cpp) ----
    void Draw(SDC& dc) override;
    void DrawIfVisible(SDC& dc, const WorldRect& clip) override;
    void DrawOverlay(SDC& dc) override;
    void DrawSelection(SDC& dc) override;
    void DrawSelectionIfVisible(SDC& dc, const WorldRect& clip) override;
    void DrawPass2(SDC& dc) override { DrawLayers(dc, 2); }
    void DrawRowMarks(SDC& dc) override;
    // Output drawing of the printed layers; the gray mode stays set.
    void DrawLayers(SDC& dc, int grayMode);
    bool DrawLayerShapes(SDC& dc, const std::wstring& layerName, const std::vector<int32_t>& ids);
    void DrawAlignmentLines(SDC& dc);
    bool GetAlignmentLines(std::vector<int32_t>& xs, std::vector<int32_t>& ys) override;
    void GetFormPageSize(double& width, double& height) const;
    // The measured extent of every layer under the drawing's style.
    WorldRect MeasureExtent(SDC& dc);
    // Fits extent into the device rectangle inside the margin, sets the text zoom that keeps
    // text at its size on the device (found here when textZoom is not above 0, else kept)
    // and measures the extent again with text at that zoom.
    WorldRect MeasureAtTextZoom(SDC& dc, const RECT& device, const WorldRect& extent, int16_t margin,
                                double& textZoom);
    // Off-screen picture: sizes and margin in 1/2540 inch; null for an empty drawing.
    // Pictures kept with a case load from its document when one is given; link symbols
    // take their exhibit labels from the attachments when given.
    std::unique_ptr<CBitmap> RenderToBitmap(int16_t bits, int16_t dpi, int32_t width, int32_t height,
                                            int32_t margin, int32_t fit, WorldRect* outRect, int32_t labelsOff,
                                            const WorldRect* region, CDossekDoc* document = nullptr,
                                            kAttachColl* attachments = nullptr);
    // The same picture as a packed device-independent bitmap; empty on failure.
    std::vector<uint8_t> Qry_Bitmap(int16_t bits, int16_t dpi, int32_t width, int32_t height, int32_t margin,
                                    int32_t fit, WorldRect* outRect);
    // The clipboard picture of some shapes of a layer: drawn at 120 pixels per inch of
    // paper (or the [Clipboard] size override) with a margin, as a 24-bit packed DIB;
    // empty when none of the ids is found or the picture cannot be made.
    std::vector<uint8_t> Qry_ShapesDib(SDC& view, const std::wstring& layerName, const std::vector<int32_t>& ids);
    // An enhanced metafile of the drawing; width and height (1/2540 inch) are read and
    // written. False for an empty drawing.
    bool CreateEnhancedMetafile(std::vector<uint8_t>& out, int32_t* width, int32_t* height, int32_t margin,
                                int32_t fitFrame);
    // A Windows metafile (no placeable header) of the drawing fitted into width x height
    // (1/2540 inch) inside the margin, drawn as vector records. The picture keeps the
    // content's proportion: one of the two sizes is cut, and picture (when given) receives
    // the size drawn (1/2540 inch). False for an empty drawing.
    bool CreateWindowsMetafile(std::vector<uint8_t>& out, int32_t width, int32_t height, int32_t margin,
                               SIZE* picture = nullptr);
    void ApplyTextHeightProperty() override;
    // The drawing written to path in the format of its extension (WMF, EMF or a raster
    // format at 8 bits per pixel); sizes and margin in 1/2540 inch. Options "key=value;"
    // read: FitToDrawing, Compress, Quality (25..100). On failure error holds the reason
    // and the file name block. extent receives the world rectangle a raster shows.
    bool ExportToFile(const std::wstring& path, int16_t dpi, const std::wstring& options, int32_t width,
                      int32_t height, int32_t margin, std::wstring& error, WorldRect* extent);
    // The picture in the extension's format, 100 dpi, 17500 square, no margin, as nibble
    // text.
    bool Dgm_ExportToString(std::wstring& out, const std::wstring& extension, const std::wstring& options,
                            std::wstring& error, WorldRect* extent);

    // ---- archive ----
    // ---- SVG form (the rendering library's conversion) ----
    // Writes the raw SVG document (prolog comments, root, viewport, one group per
    // layer) into the writer's markup, which must be empty; the post-pass is the
    // library's. With xmlDeclaration the document begins with the XML declaration.
    void Dgm_WriteSvgDocument(const SvgWriter& writer, ShapePathContext& state, bool xmlDeclaration);
    // The union of the layers' extents (the Thumbnail layer's for a symbol that has one).
    WorldRect Qry_Extent(ShapePathContext& state);
    // Fits the extent into the 6.5 by 9 inch print box and broadcasts the world units
    // per twip ("DGM_FIX_TEXT_HEIGHT").
    void Dgm_FixTextHeight(ShapePathContext& state, const WorldRect& extent);
    bool Qry_IsSymbolDrawing();
    // Normalises the drawing in memory before it is written: the editor's scale, the
    // map and field-measurement layers merged, person and vehicle layers renamed,
    // labels moved into the symbols, then "SVG_PRECONVERT_PREPARE". May set
    // "ensureMinStrokeWidth" to "false".
    void Dgm_PrepareForSvg(kBroadcastResources& record, std::map<std::wstring, std::wstring>& options);

    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override { SerializeLayersAndScale(ar); }
    void SerializeLayersAndScale(CArchive& ar);
    void SerializeLayers(CArchive& ar);

    // ---- shape operations over the layers ----
    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    void RotateAbout(double angle, const SPoint& centre) override;
    void ClearHandles() override;
    void ReleaseTransient() override;
    void PropagateStyle() override;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override;
    WorldRect GetBounds() const override;
    // The union of the layers' extents (their texts included).
    WorldRect GetExtent(SDC& dc, bool withText) const override;
    // The active layer's description; nothing without an active layer.
    void WriteDescription(std::wostream& os) const override;
    bool CollectIds(std::vector<uint32_t>& ids) const override;
    int32_t Qry_FlagGroup(uint32_t** word) override;
    uint32_t Qry_Flag(uint32_t group, uint32_t mask) const override;
    void Exec_FlagSet(uint32_t group, uint32_t mask, bool on) override;
    void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                std::vector<std::pair<uint32_t, uint32_t>>& flags) const override;

    // ---- scene queries ----
    std::wstring GetDisplayName() const;
    // The case search over the layers (a form: its "Form Entry" layer only); a prefix
    // with at most one "|" gets "|" and the label (else the name). The hits added.
    uint32_t Search(struct kSearchData& data, std::wstring prefix);
    int32_t GetNominalSize() const;
    int32_t GetDefaultTerminatorSize() const;
    // The shape a symbol drawing places, built from its "Symbol" layer by the builder
    // the symbol family installs; null without the layer or the builder. Source (32)
    // becomes File (8), "\\" and the drawing's name.
    using SymbolShapeBuilder = std::function<std::unique_ptr<kShape>(kLayer&, const DgmScale&, kDrawing&)>;
    static void SetSymbolShapeBuilder(SymbolShapeBuilder builder);
    // Installed by the family of custom list markers: places the markers of the active
    // layer beside the shapes they label, after every undo and redo.
    using ListMarkerRefresh = std::function<void(kLayer& layer)>;
    static void SetListMarkerRefresh(ListMarkerRefresh refresh);
    // Row commands of forms, carried out by the forms model (which installs the handler).
    using FormRowsHandler = std::function<int(kDrawing&, const std::vector<uint32_t>& path, int32_t action,
                                              kToolContext& context)>;
    static void SetFormRowsHandler(FormRowsHandler handler);
    int RecalcFormRows(const std::vector<uint32_t>& path, int32_t action, kToolContext& context) override;
    static const SymbolShapeBuilder& GetSymbolShapeBuilder();
    // Straight lines from the origin to (length, 0) styled for a layer of the drawing,
    // made by the line family (installed at start-up); dimension lines are prepared as
    // such. The caller owns the line; null while no family is installed.
    using LineMaker = std::function<kShape*(kDrawing& drawing, uint32_t layerId, int32_t length, bool dimension)>;
    static void SetLineMaker(LineMaker maker);
    // Stepped once as each drawing is stored or loaded and once per layer name listed, so
    // that opening or saving a case of many scenes keeps the busy indicator alive
    // (installed by the document layer).
    static void SetArchivePump(std::function<void()> pump);
    static void StepBusyPump();
    kShape* CreateDefaultLine(uint32_t layerId);
    kShape* CreateDimensionLine(uint32_t layerId);
    kShape* CreateSymbolShape(const DgmScale& targetScale);
    // Gives a street shape a default lane width; false for other shapes (installed by
    // the street family).
    using LaneWidthSetter = std::function<bool(kShape& shape, int32_t width)>;
    static void SetLaneWidthSetter(LaneWidthSetter setter);
    // A street shape made from a symbol takes [StreetDefaults] TravelLaneWidth.
    static void ApplyDefaultLaneWidthTo(kShape& shape, const DgmScale& scale);
    // A shape dragged over the street named by `path` (layer and street ids): the point
    // snapped onto the street, the street's direction there (radians) and the width a
    // crosswalk keeps in from its borders; false when the path names no street (installed
    // by the street family).
    using StreetSnapper = std::function<bool(kDrawing& drawing, const std::vector<uint32_t>& path, SPoint& point,
                                             double& direction, int32_t& span)>;
    static void SetStreetSnapper(StreetSnapper snapper);
    bool SnapToStreet(const std::vector<uint32_t>& path, SPoint& point, double& direction, int32_t& span);
    static void SetSceneShapeMakers(kSceneShapeMakers makers);
    static const kSceneShapeMakers& SceneShapeMakers();
    // The shape shown while the symbol is dragged: the "Drag Image" layer's shape (or
    // its untagged shapes grouped into a symbol), else the symbol shape itself.
    kShape* CreateDragImageShape(const DgmScale& targetScale);
    // The scene's icon with the label under it in a size.cx x size.cy box, or a 56 x 32
    // white box with a blue outline when the scene has no icon; Name (17) is the
    // drawing's name. Null while no icon family is installed.
    kShape* CreateSceneIcon(const std::wstring& label, const SIZE& size, const ksText& textStyle);
    void CollectShapesInside(const kShape* shape, std::vector<std::vector<uint32_t>>& paths);
    void CollectShapesInside(const kShape& carrier, std::vector<std::vector<uint32_t>>& paths) override
    {
        CollectShapesInside(&carrier, paths);
    }
    // True when the shape of the path (layer id, shape id) is selected in its layer.
    bool IsShapeSelected(const std::vector<uint32_t>& path) const;

    // Network recalculation of a circuit or form layout line (path: container, line).
    int RecalcNetwork(const std::vector<uint32_t>& path, const ShapeMemBlock* lineCopy, kToolContext& context) override;

    // ---- forms ----
    // Rows of a form layout, made by the family that holds layouts (installed by it):
    // false when the shape is no layout, else its new rows appended (the caller owns them).
    using FormLayoutRowBuilder = std::function<bool(kShape& shape, std::vector<kShape*>& rows)>;
    static void SetFormLayoutRowBuilder(FormLayoutRowBuilder builder);
    // Formset save of a form: the rows of "Form Entry" are built again from the first
    // layout of "Form Rows" (when both layers exist), keyed as a tree, the shapes of
    // every layer keyed by the rows holding them, the rows narrowed to the entries'
    // width. After the save those rows are removed again.
    void Form_RebuildRowsForSave(kBroadcastResources& record);
    void Form_RemoveSaveRows();
    static void SetFormHooks(kFormHooks hooks);
    static const kFormHooks& FormHooks();
    // The form's dynamic-row model, made on first use and kept until the drawing goes;
    // null while no forms library is installed.
    kFormHelper* GetFormHelper();
    // The form's item-name index for script selectors, made on first use and kept until
    // the drawing goes or ResetFormIndex; null while no forms library is installed.
    std::shared_ptr<CObject> GetFormIndex();
    void ResetFormIndex() { m_formIndex.reset(); }
    // The first form of the workbook (in form-id order) with a diagram-view item whose
    // LinkScene (54) is this drawing's name: its name and the item's Name (17). False
    // without searching when itemName is not empty.
    bool FindViewingForm(kWrkBk& workbook, std::wstring& formName, std::wstring& itemName);
    // Properties 1008 and 1009: the printed width and height in inches of the view item
    // that shows the drawing, else for an image the photo viewport's (5 by 4 without one).
    void UpdateViewSizeProperties(CDossekDoc* doc, kWrkBk* workbook);
    // The diagram-view items (class fiDrView) of the "Form Entry" layer, in order.
    std::vector<kShape*> GetDiagramViewItems();
    // Readies a new or imported scene under name: its Scene Type from its layers when
    // empty; a form prepares its rows, any other scene is upgraded, centred on (0, 0),
    // turned by rotationDegrees and conforms its stripes.
    void PrepareScene(const std::wstring& name, int16_t rotationDegrees);
    // Field-measurement layer of a street scene as [DrawingLayers] UseFieldMeasurements
    // asks, "Sat Image" renamed "Map", and old foot and metre scales raised to the
    // [GDI] world units when the drawing still fits.
    void UpgradeDiagram();
    // Its two halves: the layers (what the legacy editor view does when it shows a scene)
    // and the scale.
    void UpgradeDiagramLayers();
    void UpgradeDiagramScale();
    // Appends the output pages of this form (an output copy laid out against printer)
    // to printBook; progress is called at the top of every page; job is the case printed
    // (null: document). Nothing without "Form Entry" and "Form Lines".
    void Form_RowOutputPagesPrepare(SDC& printer, kWrkBk& printBook, kDocumentServices* document,
                                    const std::function<void()>& progress, kDocumentServices* job = nullptr);
    // The form marks its dynamic rows with rectangles: a "Form Rows" layer without a
    // form layout shape whose shapes cover some area.
    bool Form_HasRowLayout();
    // With a "Form Rows" layer: whether it holds a form layout shape; otherwise whether
    // "Form Entry" holds form rows.
    bool Form_HasRowDefinitions();
    // On a formset master's form: clones the template row at templateKey (its Row Key)
    // and the shapes at or below it for the row at newKey, moved by (0, top - template
    // top): "Form Lines" shapes into lines, "Form Entry" shapes into entries, scenes of
    // diagram views (from masterWorkbook) into diagrams when given. The caller owns the
    // clones. Returns the template row's height; 0 when a key is empty or there is no
    // such row.
    int32_t Form_CloneRowShapes(const CRowKey& templateKey, const CRowKey& newKey, int32_t top, kWrkBk* masterWorkbook,
                                std::vector<kShape*>& lines, std::vector<kShape*>& entries,
                                std::vector<kDrawing*>* diagrams);
    // Gives the rows and items of "Form Entry" their XML instance paths.
    void PrepareFormRowsForOutput(const kParentResources& resources);

    // ---- kDrawingServices ----
    const DgmScale* GetDrawingScale() const override { return &m_scale; }
    std::wstring GetActiveLayerName() const override;
    std::unique_ptr<kShape> RemoveShapeFromLayer(const std::wstring& layerName, int32_t id) override;
    bool GetSelectionPath(std::vector<uint32_t>& ids) const override;
    kShapeManager* GetLayerShapes(uint32_t layerId) override;
    const kStyle* GetLayerStyle(uint32_t layerId) override;
    // The layer places the shape where its kind belongs (kLayer::InsertInOrder for
    // kinds a layer orders itself, otherwise in front).
    int32_t AddShapeToLayer(uint32_t layerId, kShape* shape, bool select, kToolContext& context) override;
    bool InsertShapeBefore(uint32_t layerId, kShape* shape, int32_t beforeId) override;
    bool SelectShapeByPath(const std::vector<uint32_t>& path, kToolContext& context) override;
    void DeselectAllLayers(kToolContext& context) override;
    void UpdateDependents(kToolContext& context, const WorldRect& extent) override
    {
        UpdateDependents(context.workbook, extent);
    }
    void SetActiveLayer(const std::wstring& name) override { SetActiveLayer(name, nullptr); }
    bool HasLayerNamed(const std::wstring& name) const override
    {
        return const_cast<kDrawing*>(this)->FindLayer(name) != nullptr;
    }
    void SetUnitsPerUnit(int32_t unitsPerUnit) override;
    // The layer "$_Temp_$" with a rectangle figure (the scene shape makers') on area.
    bool AddTemporaryAreaLayer(const WorldRect& area) override;
    bool TakeTemporaryAreaLayer(WorldRect& bounds) override;
    // "Drawing1" with this drawing's scale and attributes; for the drawing a layer
    // "Layer1" with the sample square, for a layer a copy of it with the square, for a
    // shape a copy of its layer holding a clone of it. Null when the path's layer or the
    // clone cannot be had.
    std::unique_ptr<kShape> MakeSettingsPreview(const std::vector<uint32_t>& path, int32_t sampleSize,
                                                std::vector<uint32_t>& pagePath) override;
    // The street recalculation of the layer with that id ("legacyIsect" on); 0 when the
    // layer holds no streets of its own.
    int RecalcStreets(uint32_t layerId, kToolContext& context) override;
    // The pending default lane width of the layer named "Streets".
    void ApplyPendingLaneWidth();

private:
    void ApplyDefaultStyle();
    // The WMF form of ExportToFile: 0 or its failure code.
    uint32_t ExportWmf(const std::wstring& path, int16_t dpi, int32_t width, int32_t height, int32_t margin);
    void ReadBodySchema5(CArchive& ar);
    void LoadCorrections(const CArchive& ar);
    // Logs the damage once, scoped by the step that found it, and tells the reporter.
    void ReportDamage(const char* where);
    void StoreSvg(CArchive& ar);
    void LoadSvg(CArchive& ar);
    kLayer* ActiveLayerConst() const;
    // Runs the machine and keeps it when it recorded something; 1 when kept.
    int32_t Finish(std::unique_ptr<kCmdMachine> machine, kToolContext& context);
    template <class Fn>
    int32_t RouteToActiveLayer(kEvent& event, Fn deliver);
    void CopyToClipboard(kToolContext& context);

    std::wstring m_name;
    mutable kLayerList m_layers;
    std::vector<uint8_t> m_packed;  // stored bytes of the layer list while packed
    uint32_t m_packedRaw = 0;
    bool m_packedDamaged = false;
    std::vector<uint8_t> m_svgPacked;  // an SVG block that did not inflate, kept as read
    uint32_t m_svgRaw = 0;
    bool m_svgDamaged = false;
    std::vector<uint8_t> m_body5;  // a schema-5 body that did not inflate, kept as read
    uint32_t m_body5Raw = 0;
    bool m_damageReported = false;
    DgmScale m_scale;
    std::unique_ptr<kShape> m_icon;
    std::shared_ptr<ksText> m_textInForce;      // GetEffectiveTextStyle's answer, made anew each call
    std::shared_ptr<kFormHelper> m_formHelper;  // not copied
    std::shared_ptr<CObject> m_formIndex;       // not copied
    std::wstring m_svg;
    std::vector<kDep> m_deps;
    uint32_t m_activeLayerId = 0;
    kCmdHistory m_history;
    int32_t m_loadedChanges = 0;
};

// zlib helpers of the drawing archives. Deflate returns false on failure; Inflate
// refuses a raw size the stored bytes cannot hold.
// zlib compress and uncompress of a whole block; false on failure, with zlib's code in
// *code when asked (Z_DATA_ERROR for a raw size the block cannot hold).
bool DeflateBytes(const uint8_t* data, size_t n, std::vector<uint8_t>& out, int* code = nullptr);
bool InflateBytes(const uint8_t* data, size_t n, size_t rawSize, std::vector<uint8_t>& out, int* code = nullptr);
// Whether InflateBytes would succeed, found by inflating into a small sink.
bool InflatesWithin(const uint8_t* data, size_t n, size_t rawSize);
