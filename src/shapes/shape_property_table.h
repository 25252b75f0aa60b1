#pragma once
// The numbered shape properties and named shape flags, with their code names and
// caption string ids, shared by drawings, workbooks, form items and plain shapes.
#include <array>
#include <cstdint>
#include <string_view>

struct ShapePropertyRow {
    uint16_t id;
    const wchar_t* codeName; // empty for rows without a code name
    int32_t captionId;       // string-table id, 0 for none
};

struct ShapeFlagRow {
    const wchar_t* name;
    uint32_t group;
    uint32_t mask;
    int32_t captionId;
};

// Settings that older archives kept as text in the annotation element.
struct LegacyFlagWordRow {
    const wchar_t* key;
    const wchar_t* value;
    uint32_t group;
    uint32_t mask;
};

extern const std::array<ShapePropertyRow, 170> ShapePropertyTable;
extern const std::array<ShapeFlagRow, 64> ShapeFlagTable;
extern const std::array<LegacyFlagWordRow, 23> LegacyFlagWordTable;

// Property ids the shape base itself relies on.
namespace ShapeProp {
inline constexpr uint16_t PBIHide = 4;
inline constexpr uint16_t FileName = 9;
inline constexpr uint16_t SymbolText = 10;
inline constexpr uint16_t ToolMsg = 11;
inline constexpr uint16_t TxtPosn = 12;
inline constexpr uint16_t TBox = 16;
inline constexpr uint16_t Name = 17;
inline constexpr uint16_t Label = 18;
inline constexpr uint16_t Ring = 20;
inline constexpr uint16_t Class = 21;
inline constexpr uint16_t Subclass = 22;
inline constexpr uint16_t Repeat = 28;
inline constexpr uint16_t Source = 32;
inline constexpr uint16_t ArticName = 49;
inline constexpr uint16_t ArticConn1 = 50;
inline constexpr uint16_t ArticConn2 = 51;
inline constexpr uint16_t Guid = 60;
inline constexpr uint16_t SavedFill = 506;
inline constexpr uint16_t ArticExtra = 507;
inline constexpr uint16_t RowKey = 508;
inline constexpr uint16_t CollapsedBy = 509;
inline constexpr uint16_t ShapeText = 510;
inline constexpr uint16_t NameInFormset = 1003;
inline constexpr uint16_t RowHeightExpanded = 1905;
// Formset values of identity properties are kept under id + FormsetOffset.
inline constexpr uint32_t FormsetOffset = 34464;
} // namespace ShapeProp

// Flag group 1 (every shape's FlagWord) bits the shape base relies on.
namespace ShapeFlag {
inline constexpr uint32_t InheritPFC = 0x1;
inline constexpr uint32_t SymmetricDrag = 0x2;
inline constexpr uint32_t LnSymbReflTerm = 0x40;
inline constexpr uint32_t LnSymbStopTerm = 0x80;
inline constexpr uint32_t ArticProjComp = 0x100;
inline constexpr uint32_t ArticBBoxExclud = 0x200;
inline constexpr uint32_t ArticPaintTop = 0x800;
inline constexpr uint32_t SuppressPrint = 0x2000;
inline constexpr uint32_t PositionLocked = 0x4000;
inline constexpr uint32_t SizeLocked = 0x8000;
inline constexpr uint32_t showResizeHandles = 0x80000;
inline constexpr uint32_t HideInDgmEditor = 0x800000;
inline constexpr uint32_t NoDelete = 0x1000000;
inline constexpr uint32_t LnSymbFillBound = 0x2000000;
inline constexpr uint32_t HideInFrmEditor = 0x4000000;
} // namespace ShapeFlag

// Row lookups; null when nothing matches. Code-name and flag-name lookups ignore
// case; a flag name that occurs twice finds the first row.
const ShapePropertyRow* FindPropertyById(uint16_t id);
const ShapePropertyRow* FindPropertyByCodeName(std::wstring_view name);
const ShapeFlagRow* FindFlagByName(std::wstring_view name);
