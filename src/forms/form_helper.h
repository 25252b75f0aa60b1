#pragma once
// Dynamic rows: a table on a form whose rows the user adds one by one. Named
// rectangles on "Form Rows" mark the content rows and the header and footer bands;
// the lines and items whose centres lie inside a band belong to it. New rows are
// clones of the content band of the formset master's pristine copy of the form.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "forms/form_item.h"

class kEditTable;
class kLayer;

// Band codes of the header and footer bands.
namespace DynBand {
inline constexpr int32_t PageHeader = -3, InitialHeader = -2, RowHeader = -1, RowFooter = 0x7fff, PageFooter = 0x8000;
} // namespace DynBand

// One band: its rectangle on "Form Rows" and the ids of its lines and items.
class kFormRowHelper : public CObject {
    DECLARE_DYNAMIC(kFormRowHelper)
public:
    int32_t rowShapeId = 0;
    WorldRect bounds;
    int32_t index = 0;
    std::vector<int32_t> lineIds;
    std::vector<int32_t> entryIds;

    kShape* GetRowShape(kDrawing& form) const;
    std::wstring GetRowGuid(kDrawing& form) const;
    void SetRowIndex(kDrawing& form, int32_t index, int32_t count);
    void Offset(kDrawing& form, int32_t dx, int32_t dy);
    void DeleteShapes(kDrawing& form);
    void CloneShapesAt(kDrawing& form, int32_t top, std::vector<kShape*>& lines, std::vector<kShape*>& entries) const;
    void BringToFront(kDrawing& form);
    void ApplyEnableRules(kDrawing& form, const kParentResources& resources);
    bool IsRowEmpty(kDrawing& form) const;
    int32_t FindRowActionButton(kDrawing& form) const;
    int32_t FindFirstInputItem(kDrawing& form) const;
    // Writes the row's items (all that allow output, or those of the remember group);
    // outIndex is the "+" index they are written at; their paths are restored. groupKey
    // (the form's Form Group ID in a case export) keys the XML instance records.
    void WriteXml(XmlCursor& xml, const std::wstring& group, kFormDocument* document, kDrawing& form,
                  const std::wstring& root, int32_t outIndex, kXmlInstanceList& instances, int32_t groupKey,
                  const kParentResources* context, kXmlErrorMap* errors);
    void ReadXml(XmlCursor& xml, const std::wstring& group, kDrawing& form, const kParentResources* resources,
                 const std::wstring& root);

    // Adds the band's implicit XML element (named exactly as its rectangle) holding
    // its items' elements; nothing without a named rectangle.
    void StoreToImplicitXml(XmlCursor& xml, kDrawing& form, const kParentResources* context, uint32_t options);

    int32_t Height() const { return bounds.top - bounds.bottom; }
    std::vector<formItem*> Items(kDrawing& form) const;
};

// The text inside the last bracket pair of the property becomes `text`.
void ReplaceLastRowIndex(kShape& shape, uint16_t propertyId, const std::wstring& text);

class kFormHelper : public CObject {
    DECLARE_DYNAMIC(kFormHelper)
public:
    explicit kFormHelper(kDrawing& form) : m_form(form) {}

    void Build();
    void Clear();
    bool UsesDynamicRows() const;
    bool CanAddRow();
    void AddRow(const kParentResources& context);
    // A form in entry ends with an empty row to type into, within the row limit: one row
    // is added when there are none or the last is filled. True when a row was added.
    bool EndWithEmptyRow(const kParentResources& context);
    void MoveRow(int32_t from, int32_t to);
    bool DeleteRow(int32_t index);
    bool CloneBand(const std::wstring& kindName, int32_t top, std::vector<kShape*>& lines,
                   std::vector<kShape*>& entries, std::unique_ptr<kShape>& rectangle);
    // Saves or restores the rows of a remember group; the file is the group's name
    // in the data folder (a bare name only).
    void RememberRows(const kParentResources& resources, const std::wstring& key, bool save);
    std::unique_ptr<kEditTable> BuildDynamicTable(const std::wstring& namePattern);

    // The file a remember group is kept in; empty when the key is no bare name.
    static std::wstring RememberFile(const std::wstring& key);

    std::vector<std::unique_ptr<kFormRowHelper>>& Rows() { return m_rows; }
    kFormRowHelper* Band(int32_t code) const;

private:
    void SetRowCountProperty();
    int32_t RowLimit() const;
    kDrawing& m_form;
    std::vector<std::unique_ptr<kFormRowHelper>> m_rows;
    std::unique_ptr<kFormRowHelper> m_pageHeader, m_initialHeader, m_rowHeader, m_rowFooter, m_pageFooter;
};

// The values of the items of "Form Entry" whose names match the row pattern: code
// "%06d%06d" of the form's and the item's ids (then "_" and the GUID of the item's row
// when it has one), the value, and the item's ComboValueCode. Null when no item has a
// value (blanks alone count as none).
std::unique_ptr<kEditTable> Form_BuildRowValueTable(kDrawing& form, const std::wstring& namePattern);

// The list of a combo item with DynamicUnique on a form with a row model loses the rows
// of the codes the same item holds in the form's other rows (all but currentCode), so
// each row offers only the codes no other row has chosen, and its own. The item's name
// is the row pattern when the item is in a dynamic row; otherwise its last bracket pair
// becomes "[*]" (nothing is removed without one).
void RemoveCodesTakenByOtherRows(kDrawing& form, const formItem& item, const std::wstring& currentCode,
                                 kEditTable& list);

class kWrkBk;

// Renumbers the rows of a case's forms (dynamic rows get their index and the form its
// row count; other forms link their rows) and readies their formulas: compiled on every
// form first, dependencies registered after. Nothing for other documents.
void UpdateFormRows(kWrkBk& workbook, const kParentResources& resources);
// A form whose rows were replaced wholesale: its undo history and form index go (the
// recorded steps no longer match), the form's recalculation event fires, the rows are
// renumbered and every item of the workbook recalculates.
void RecalcFormAfterReload(kDrawing& form, const kParentResources& resources);
