#pragma once
// fiFormRow: a row of a form. Its rectangle on "Form Entry" encloses the items, lines
// and child rows that carry its Row Key (or keys below it). A repeating row exists in
// occurrences cloned from one template row of the formset master. The row item holds
// the row settings; the tree operations renumber, qualify, stamp and collect rows.
#include <cstdint>
#include <string>
#include <vector>

#include "core/res_string.h"
#include "forms/form_item.h"

#include <unordered_map>

class kLayer;
class fiText;
class fiFormRow;

// The shapes of one paging run by Row Key text, so that a row finds its own shapes
// without walking the form. Valid while keys do not change (one paging run).
struct kRowShapeIndex {
    const std::vector<kShape*>* rows = nullptr;
    const std::vector<kShape*>* items = nullptr;
    const std::vector<kShape*>* lines = nullptr;
    const std::vector<kShape*>* entries = nullptr;
    // The layer whose shapes `entries` lists, when a row may look its shapes up there by key.
    const kLayer* entryLayer = nullptr;
    std::unordered_map<std::wstring, std::vector<kShape*>> itemsByKey, linesByKey, entriesByKey;
    std::unordered_map<std::wstring, std::vector<fiFormRow*>> childrenByParent;
    // Filled on demand while paging: each row's place in `rows`, and for a repeating row
    // the earliest keep-with-next sibling its walk back over its own occurrences found
    // (-1: none), which a later occurrence's walk reuses when it reaches the row.
    mutable std::unordered_map<const kShape*, size_t> positions;
    mutable std::unordered_map<const fiFormRow*, ptrdiff_t> keepStartBelow;
    size_t PositionOf(const kShape* row) const;
    void Build(const std::vector<kShape*>& rows, const std::vector<kShape*>& items, const std::vector<kShape*>& lines,
               const std::vector<kShape*>& entries);
};

namespace RowProp {
inline constexpr uint16_t FormGroupName = 77;
inline constexpr uint16_t FormGroupId = 78;
inline constexpr uint16_t RowKey = 508;
inline constexpr uint16_t CollapsedBy = 509;
inline constexpr uint16_t FormRowType = 1901;
inline constexpr uint16_t RowOccursMax = 1902;
inline constexpr uint16_t RowPageBrkBefor = 1903;
inline constexpr uint16_t RowHeightExpanded = 1905;
inline constexpr uint16_t RowIndex = 1906;
inline constexpr uint16_t RowCount = 1907;
inline constexpr uint16_t FormRowAffinity = 1908;
inline constexpr uint16_t PlacementPage = 1909;
inline constexpr uint16_t Timestamp = 1910;
inline constexpr uint16_t RowTimestampTgt = 1911;
inline constexpr uint16_t FormRowAutoAdd = 1912;
inline constexpr uint16_t RowClassRect = 1913;
inline constexpr uint16_t RowRememberPath = 1914;
inline constexpr uint16_t FormRowSpecialUse = 1915;
inline constexpr uint16_t ViewKey = 2002;
inline constexpr uint16_t FormsetRowKey = 34972;
inline constexpr uint16_t FormsetName = 34481;
inline constexpr uint16_t FormsetXmlPath = 35565;
inline constexpr uint16_t FormsetBriefing = 35579;
} // namespace RowProp

// Row flag word (group 13).
namespace RowFlag {
inline constexpr uint32_t kGroup = 13;
inline constexpr uint32_t RowGuidInXml = 0x1;
inline constexpr uint32_t ObsoleteAutoAdd = 0x2;
inline constexpr uint32_t RowSupPrint = 0x8;
} // namespace RowFlag

// Transient marks of rows (kShape::StateBits).
namespace RowMark {
inline constexpr uint32_t Highlighted = 0x40000;
inline constexpr uint32_t LoadedFromXml = 0x80000;
inline constexpr uint32_t NewViews = 0x800000;
} // namespace RowMark

// The index value that marks a row left out of the XML and the briefing.
inline constexpr int32_t kRowLeftOut = 2147483647;

class fiFormRow : public formItem {
    DECLARE_SERIAL(fiFormRow)
public:
    static constexpr uint8_t kSchema = 3;

    fiFormRow() = default;
    fiFormRow(const WorldRect& rect, const std::wstring& name) : formItem(rect, name) {}
    explicit fiFormRow(const kCfWrap& source) : formItem(source) {}

    uint32_t RowFlags = 0;

    // ---- shape and item operations
    void Serialize(CArchive& ar) override;
    kShape* Clone() const override;
    bool Qry_IsFormRow() const override { return true; }
    void Exec_ResizeRow(int32_t bottomDown) override;
    int GetTypeNameId() const override { return 5108; }
    std::wstring GetTypeName() const override { return LoadResString(5108); }
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return 2641; }
    uint32_t Qry_Flag(uint32_t group, uint32_t mask) const override;
    void Exec_FlagSet(uint32_t group, uint32_t mask, bool on) override;
    void CopyAttributesFrom(const kShape& other) override;
    void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                std::vector<std::pair<uint32_t, uint32_t>>& flags) const override;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override;
    void Draw(SDC& dc) override;
    // Printed and exported pages: the classification outline inside the row.
    void DrawOverlay(SDC& dc) override;
    bool Qry_NotCollapsed() const override { return false; }
    std::unique_ptr<feItem> CreateEntryEditor(kDrawing&, uint32_t) override { return nullptr; }
    std::wstring GetNamePath() const override { return GetName(); }
    void WriteXmlValue(XmlCursor& xml, kFormDocument* document, kDrawing* drawing, const kParentResources* context,
                       kXmlErrorMap* errors) override;
    std::unique_ptr<kFormMenu> CreateRowContextMenu() const override;
    // A row with a classification rectangle takes the classification colour as its fill.
    void SetClassification(const kParentResources* resources, const std::wstring& code, const std::wstring& text,
                           int32_t colour) override;
    kShape* GetRowKeyShape(kLayer& layer) const override;
    void ValidateProperties(kBroadcastResources& record) override;
    void Recalculate(const kParentResources& resources) override;
    using formItem::Recalculate;
    void QualifyForRow(formItem& parent, const std::wstring& index) override;
    void QualifyProperty(uint16_t id, formItem& parent) override;
    void QualifyXmlPath(formItem& parent) override;
    // The Name under the parent with an occurrence index; the XmlPath likewise.
    void QualifyName(formItem& parent, const std::wstring& index);
    void QualifyXmlPath(formItem& parent, const std::wstring& index);

    // ---- settings
    int32_t RowType() const { return GetPropertyInt(RowProp::FormRowType); }
    bool IsRepeating() const { return RowType() == 10; }
    int32_t Affinity() const { return GetPropertyInt(RowProp::FormRowAffinity); }
    // The parsed Row Key the shape keeps (no parsing).
    const CRowKey& Key() const { return KeyOf(*this); }
    static const CRowKey& KeyOf(const kShape& shape);
    CRowKey FormsetKey() const { return CRowKey(GetProperty(RowProp::FormsetRowKey)); }
    // The row's rectangle (its figure's bounds).
    WorldRect RowRect() const;
    int32_t Top() const { return RowRect().top; }
    int32_t Bottom() const { return RowRect().bottom; }
    int32_t Height() const { return RowRect().top - RowRect().bottom; }

    // ---- queries
    bool CanAddRow() const;
    bool IsViewBodyRow() const;
    void GetChildRows(const std::vector<kShape*>& rows, std::vector<fiFormRow*>& children) const;
    void GetRowItems(const std::vector<kShape*>& items, std::vector<kShape*>& rowItems) const;
    bool Qry_RowIsEmpty(const std::vector<kShape*>& rows, const std::vector<kShape*>& items) const;
    int32_t GetFirstEntryItemId(kDrawing& form) const;
    int32_t GetLastEntryItemId(kDrawing& form) const;
    // Rows of "Form Entry" strictly below this row's key, deepest first.
    void GetDescendantRows(kDrawing& form, std::vector<fiFormRow*>& out) const;

    // ---- row tree
    void RenumberChildRows(const kParentResources* context, const std::vector<kShape*>& rows,
                           const std::vector<kShape*>& items, int32_t index);
    void Exec_FormsetPreSave(kLayer& layer, const std::vector<kShape*>& rows, kFormDocument* document);
    void ClipHorizontally(const WorldRect& rect);
    void AssignXmlPaths(const std::vector<kShape*>& rows, const std::vector<kShape*>& items, int32_t index);
    void NumberBriefingItems(const std::vector<kShape*>& rows, const std::vector<kShape*>& items, int32_t index,
                             int32_t parentIndex);
    void StampRowTimestamps(const kParentResources& resources);
    void CollectKeepTogetherRows(int32_t pageId, const std::vector<kShape*>& rows, const std::vector<kShape*>& items,
                                 std::vector<fiFormRow*>& list);
    void InsertByTop(std::vector<fiFormRow*>& list);
    void CollectAutoTextItems(kDrawing& form, std::vector<fiText*>& autoTexts, std::vector<kShape*>& others) const;
    formItem* GetAutoViewItem(kDrawing& form) const;
    // Shape ids of the scenes shown by the diagram views at or below this row.
    void CollectLinkedSceneIds(const kParentResources& resources, std::vector<int32_t>& ids) const;
    // Names of those scenes (the delete confirmation lists them).
    std::vector<std::wstring> CollectLinkedSceneNames(const kParentResources& resources) const;
    std::wstring GetRememberFilePath(const kParentResources& resources) const;
    void CheckChildRows(XmlCursor& issues, kDrawing& form);

    // ---- row operations (fi_form_row_ops.cpp)
    fiFormRow* Exec_InsertRow(const kParentResources& context);
    fiFormRow* Exec_InsertRowAtBottom(const kParentResources& context);
    fiFormRow* Exec_CloneRow(const kParentResources& context);
    void Exec_DeleteRow(const kParentResources& context);
    void Exec_MoveRow(const kParentResources& context, int32_t direction);
    void Exec_ToggleCollapse(const kParentResources& context);
    int32_t CloneTemplateRow(const kParentResources& context, const CRowKey& newKey, int32_t top,
                             std::vector<kShape*>& lines, std::vector<kShape*>& entries,
                             std::vector<kDrawing*>* diagrams);
    void PrepareFirstUse(const kParentResources& context, std::vector<kShape*>& shapes);
    void ResetViewRow(const kParentResources& context);
    void DeleteMarkedRows(const kParentResources& context);
    // The row's content as an implicit XML file: written from this row and its child
    // rows; read back into them, occurrences re-created as stored (after the extra
    // occurrences are deleted). False when the file or the master form is missing.
    bool SaveRowToXmlFile(const std::wstring& path, const kParentResources& context);
    bool LoadRowFromXmlFile(const std::wstring& path, const kParentResources& context);

    // ---- implicit XML (form_implicit_xml.cpp)
    // The element name among the siblings: the local name; a plain row whose name
    // another sibling gives too gets its formset Row Key appended.
    std::wstring GetImplicitXmlName(const std::vector<kShape*>& siblings) const;
    // Fills the items with the key from the elements at the reader's level.
    static void DossekLoadFromImplicitXml(XmlCursor& xml, const kParentResources& context, const CRowKey& key,
                                          const std::vector<kShape*>& items);

    // ---- output paging (fi_form_row_paging.cpp)
    // The index the row queries use while it is installed (null: none).
    static void SetPagingIndex(const kRowShapeIndex* index);
    static const kRowShapeIndex* PagingIndex();
    // Kind 0 forgets the placement, 1 places page headers and footers, 2 flows the row;
    // 0 only from kind 2 when the row waits for the next page, else 1.
    int Form_PlaceOnPage(int kind, SDC& dc, kDrawing& form, kDrawing& hostPage, const WorldRect& bodyArea,
                         WorldRect& freeArea, const std::vector<kShape*>& rows, const std::vector<kShape*>& lines,
                         const std::vector<kShape*>& entries, const std::vector<kShape*>& items);
    void Form_PlaceRowInArea(kDrawing& form, kDrawing& hostPage, WorldRect& freeArea, bool fromTop,
                             const std::vector<kShape*>& rows, const std::vector<kShape*>& lines,
                             const std::vector<kShape*>& entries);
    void Form_PlaceOverlayRow(kDrawing& hostPage, WorldRect& freeArea, bool fromTop, const std::vector<kShape*>& rows,
                              const std::vector<kShape*>& lines, const std::vector<kShape*>& entries);
    static void Form_CopyRowLines(kDrawing& hostPage, const std::vector<kShape*>& lines, const std::wstring& rowKey,
                                  int32_t dy, const WorldRect& newRect);
    void Form_CopyRowItems(kDrawing& hostPage, const std::vector<kShape*>& entries, const std::wstring& rowKey,
                           int32_t dy) const;
    // An auto text of a row that did not fit whole: the item, its rest (empty for a text
    // that fitted) and its rectangle before fitting.
    struct TextAutoGrow {
        fiText* item;
        std::wstring rest;
        WorldRect oldRect;
    };
    // Fits the auto texts into `available`; grows the row (and the shapes below) by
    // the largest growth. When some text left a rest, records every text.
    void Form_GrowAutoTexts(SDC& dc, kDrawing& form, int32_t available, const std::vector<fiText*>& texts,
                            const std::vector<kShape*>& others, std::vector<TextAutoGrow>& records);
    // Stretches the row's auto view so that the row is `amount` high (never shrinks
    // it); the shapes below move down and the enclosing rows grow. The growth.
    int32_t Form_GrowAutoView(kDrawing& form, int32_t amount);
};

// Installs a row-shape index for a scope; the index installed before comes back at its
// end. Keys must not change while it is installed.
class ScopedRowShapeIndex {
public:
    explicit ScopedRowShapeIndex(const kRowShapeIndex* index) : m_previous(fiFormRow::PagingIndex())
    {
        fiFormRow::SetPagingIndex(index);
    }
    ~ScopedRowShapeIndex() { fiFormRow::SetPagingIndex(m_previous); }
    ScopedRowShapeIndex(const ScopedRowShapeIndex&) = delete;
    ScopedRowShapeIndex& operator=(const ScopedRowShapeIndex&) = delete;

private:
    const kRowShapeIndex* m_previous;
};

// Helpers of the row code shared by its units.
namespace FormRowUtil {
// The "Form Entry" / "Form Lines" layers of a form; null when missing.
kLayer* Entry(kDrawing& form);
kLayer* Lines(kDrawing& form);
// Rows and items of a form's "Form Entry" layer, in list order.
void CollectRowsAndItems(kDrawing& form, std::vector<kShape*>& rows, std::vector<kShape*>& items);
// Whether the row holds no value, judged among the rows and items of the form's
// "Form Entry" layer; true when the form has no such layer or it holds no rows.
bool Form_QryRowIsEmpty(kDrawing& form, const fiFormRow& row);
// Sends a row change to every shape of every layer of the form; shapes at or below
// the key of a removal are taken off their layers and returned (lines, entries).
void NotifyRowChange(kDrawing& form, int kind, CRowKey key, int32_t amount,
                     std::vector<kShape*>* removedLines = nullptr, std::vector<kShape*>* removedEntries = nullptr);
// Collapses a row: RowHeightExpanded = height, notification 7; with withChild the
// first child (key.0) of FormRowType 20 is then expanded.
void CollapseRow(kDrawing& form, fiFormRow& row, bool withChild);
// Links the rows of "Form Entry" (renumbering Row Index and Row Count).
void LinkFormRows(kDrawing& form, const kParentResources* context);
// Readies the rows of a form scene: without a row layout the "Form Rows" layer goes,
// type-20 rows and hidden rows without a remembered height are collapsed (deepest
// first, showing their first type-20 child) and the rows are linked; with dynamic rows
// the rows are built and every row shape gets a new GUID.
void PrepareRows(kDrawing& form);
// The formset master's copy of the form's template (Name in Formset); null when none.
std::unique_ptr<kDrawing> MasterForm(const kParentResources& context, kDrawing& form);
// Makes room for a row of the height at the key and adds its cloned shapes.
void InsertRowShapes(kDrawing& form, const CRowKey& key, int32_t height, std::vector<kShape*>& lines,
                     std::vector<kShape*>& entries);
// Installs the layer hooks that need the row class (called once at start-up).
void InstallLayerHooks();
} // namespace FormRowUtil
