#pragma once
// The "Shape Settings" grid: a temporary form with one row per form item of an edited
// form and one column per chosen property or flag, whose cells are ordinary form
// items; the changed cells are written back to the items.
#include <cstdint>
#include <string>
#include <vector>

class formItem;
class kDrawing;
class kShape;
class kDocumentServices;
class kWrkBk;

inline constexpr int32_t kGridUnitsPerInch = 14400;
// Text height of the grid's "Form Entry" layer, world units.
inline constexpr int32_t kGridTextHeight = 2700;
inline constexpr int32_t kGridRowHeight = 3600;
inline constexpr int32_t kGridCodeType = 32767;
inline constexpr int32_t kGridCodeId = 32768;

struct kGridColumn {
    int32_t code = 0;     // property id, or kGridCodeType / kGridCodeId
    int32_t width = 0;    // world units
    std::wstring header;  // the property's display name or the flag's caption
    bool isFlag = false;
    uint32_t group = 0, mask = 0;
};

// One [ShapeProperties] GridN setting: a caption and a width in inches (at least 0.5).
struct kGridSetting {
    std::wstring name;
    double inches = 0.5;
};

// GridN settings in order until the first empty one.
std::vector<kGridSetting> ReadGridSettings();
// The names the column chooser offers: all but the required-value flag's caption (8242).
std::vector<std::wstring> GridChoices(const std::vector<kGridSetting>& settings);
// Type, ID and Name, then a column for every setting named like each chosen name (in
// the order chosen) whose caption names a property or a flag.
std::vector<kGridColumn> MakeGridColumns(const std::vector<std::wstring>& chosen,
                                         const std::vector<kGridSetting>& settings);
// The caption a grid setting is matched against.
std::wstring PropertyCaption(uint16_t id);
std::wstring FlagCaption(uint32_t group, uint32_t mask);

// The cell keys of the grid ("P:item;code", "F:item;group;mask").
std::wstring PropertyCellKey(int32_t itemId, int32_t code);
std::wstring FlagCellKey(int32_t itemId, uint32_t group, uint32_t mask);

// Builds the "Shape Settings" scene (Scene Type 1) in the workbook: header row, one
// row of cells per item, and the frame behind them. Returns the scene.
kDrawing* BuildShapeSettingsGrid(kWrkBk& workbook, const std::vector<formItem*>& items,
                                 const std::vector<kGridColumn>& columns);
// Writes every cell whose value differs back to its item; the document is marked
// modified once for each change. Answers the number of changes.
int WriteBackShapeSettings(kDrawing& grid, const std::vector<formItem*>& items, kDocumentServices* document);
// The form items of a form's "Form Entry" layer, in layer order.
std::vector<formItem*> CollectFormItems(kDrawing& form);

// The settings grid of one shape: a label and a value cell per row on the "Form Entry"
// layer of a "Shape Settings" scene, one row per property and flag the target edits
// (`layerName`: the name of the layer that holds it). Value items are named "S id"
// (properties) and "P,group,mask" (flags).
kDrawing* BuildShapePropertyGrid(kWrkBk& workbook, const kShape& target, const std::wstring& layerName);
// Writes the grid's values back: a changed property (empty removes it), a flag set by a
// value beginning with "t" and cleared by one with "f". Answers the number of changes.
int WriteBackShapePropertyGrid(kDrawing& grid, kShape& target);
