#pragma once
// The control kinds that item names stand for: window kind, ids, spin commands and
// the hide bit that suppresses them.
#include <cstdint>
#include <string>
#include <string_view>

namespace propbar {

enum class ControlKind {
    None,          // unknown names and custom_list: nothing is built
    Newline,
    TextStatic,    // text_static*: a label only
    DimEdit,       // dimension edit + spin sending 1737, kill focus 1738
    DimText,       // dim_text static
    SpinEdit,      // small-length edit + spin sending commands
    TextEdit,      // spell-checking text edit
    TextCombo,     // text_contentCombo (text_content without a value list)
    LinePattern,
    FillPattern,
    ColorPicker,
    IconButton,
    Toggle,
    CheckBox,
    PushButton,
    ElemLength,    // struct_elemLength value label + button
    ImageAttrib,   // list of the attribute summary
};

// Hide rules beside a bit number.
inline constexpr int kHideNever = -1;
inline constexpr int kHideAnyBit = -2; // hidden when the hide mask is not 0

struct ControlSpec {
    std::wstring_view name;
    ControlKind kind = ControlKind::None;
    int id = 0;
    int labelId = 0;
    int spinId = 0;
    int upCommand = 0;   // WM_COMMAND spins; dimension spins send 1737
    int downCommand = 0;
    int hideBit = kHideNever;
    std::wstring_view dimensionKey; // dimension edits
    int colorKind = -1;             // colour pickers
    int icon = 0;
};

// The control of a name; kind None for names that build nothing.
ControlSpec FindControl(std::wstring_view name);
// Whether the control is hidden by the mask.
bool IsHidden(const ControlSpec& spec, uint32_t hideMask);
// The control of a built control id (first match), kind None when unknown.
ControlSpec FindControlById(int id);

// Ids the panel uses outside the tables.
inline constexpr int kShapeNamesLabelId = 4054;
inline constexpr int kLineColorChooserId = 4573; // its own id: 4572 is the More button
inline constexpr int kFillColorChooserId = 4094;
inline constexpr int kElemLengthButtonId = 4631;
inline constexpr int kMsgColorPicked = 1735, kMsgRebuildPanel = 1736, kMsgDimensionSpin = 1737,
                     kMsgDimensionKillFocus = 1738, kMsgRefreshControls = 1726, kMsgRefreshDimensions = 1725;

} // namespace propbar
