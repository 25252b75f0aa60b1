/*
 * Maps the item names of a panel definition to the controls that stand for them, through one
 * constant table. A name or a control id is looked up by a linear scan, and the caller gets a copy
 * of the entry. That entry carries the ids, spin commands, dimension key, colour kind and icon,
 * and also the hide bit, which IsHidden then tests against the selection's mask. Nothing here
 * changes at run time, so the lookups can be made in any order.
 */
#include "ui/propbar/core/propbar_controls.h"

#include <array>

namespace propbar {

namespace {
using K = ControlKind;
// The dimension entries share this bit, so a mask with 0x800000 set hides them all together.
constexpr int kDimHide = 23;

// Builds one table row from positional arguments. A row that needs a late argument must fill the
// ones before it: the toggles pass {} for the key and -1 for the colour kind just to reach the
// icon. An argument put one place off still compiles, since most of them are plain ints, so count
// the places when adding a row.
constexpr ControlSpec PropBarSpec(std::wstring_view name, ControlKind kind, int id = 0, int labelId = 0, int spinId = 0,
                                  int up = 0, int down = 0, int hideBit = kHideNever, std::wstring_view key = {},
                                  int colorKind = -1, int icon = 0)
{
    ControlSpec s;
    // This is a view, not a copy. Table rows point at string literals, which last for the whole
    // run; other callers must keep the text alive themselves.
    s.name = name;
    s.kind = kind;
    s.id = id;
    s.labelId = labelId;
    s.spinId = spinId;
    // Dimension rows leave both commands at 0, while the SpinEdit rows give a pair of their own.
    s.upCommand = up;
    s.downCommand = down;
    // Holds a bit number from 0 up, or one of the two negative rules kHideNever and kHideAnyBit.
    s.hideBit = hideBit;
    // Has the same underscored form that PlanDimension and FormatDimensionField compare against,
    // such as "_rotation_", so a key must be spelled alike in both places.
    s.dimensionKey = key;
    // The picker rows use 0 to 3 and 10 to 12, the kinds for which PlanColorPick has a case; a new
    // kind needs a case there too, or its picks send nothing.
    s.colorKind = colorKind;
    s.icon = icon;
    return s;
}

// clang-format off
constexpr std::array kPropBarControlTable = {
    PropBarSpec(L"dim_width", K::DimEdit, 4076, 0, 4077, 0, 0, kDimHide, L"_width_"),
    PropBarSpec(L"dim_length", K::DimEdit, 4066, 0, 4067, 0, 0, kDimHide, L"_length_"),
    PropBarSpec(L"dim_depth", K::DimEdit, 40732, 0, 40733, 0, 0, kDimHide, L"_depth_"),
    PropBarSpec(L"dim_height", K::DimEdit, 4064, 0, 4065, 0, 0, kDimHide, L"_height_"),
    PropBarSpec(L"dim_rcorner", K::DimEdit, 4058, 0, 4059, 0, 0, kDimHide, L"_rcorner_"),
    PropBarSpec(L"dim_rotation", K::DimEdit, 4072, 0, 4073, 0, 0, kDimHide, L"_rotation_"),
    PropBarSpec(L"dim_radius", K::DimEdit, 4070, 0, 4071, 0, 0, kDimHide, L"_radius_"),
    PropBarSpec(L"dim_ordinate", K::DimEdit, 4068, 0, 4069, 0, 0, kDimHide, L"_ordinate_"),
    PropBarSpec(L"dim_chord", K::DimEdit, 4056, 0, 4057, 0, 0, kDimHide, L"_chord_"),
    PropBarSpec(L"dim_nrows", K::DimEdit, 4075, 0, 4074, 0, 0, kDimHide, L"_rows_"),
    PropBarSpec(L"dim_dash", K::DimEdit, 4060, 0, 4061, 0, 0, kDimHide, L"_dash_"),
    PropBarSpec(L"dim_gap", K::DimEdit, 4062, 0, 4063, 0, 0, kDimHide, L"_gap_"),
    PropBarSpec(L"dim_pitch", K::DimEdit, 4079, 0, 4080, 0, 0, kDimHide, L"_pitch_"),
    PropBarSpec(L"dim_text", K::DimText, 4107, 0, 0, 0, 0, kDimHide),
    PropBarSpec(L"line_width", K::SpinEdit, 4228, 4225, 4232, 4231, 4230, 0),
    PropBarSpec(L"text_height", K::SpinEdit, 4683, 4687, 4686, 4685, 4684, 8),
    PropBarSpec(L"arrow_width", K::SpinEdit, 4078, 4691, 4081, 4493, 4494, kHideNever),
    PropBarSpec(L"struct_length", K::SpinEdit, 40711, 40715, 40714, 40712, 40713, kHideAnyBit),
    PropBarSpec(L"struct_half_length", K::SpinEdit, 40746, 40750, 40749, 40747, 40748, kHideAnyBit),
    PropBarSpec(L"struct_depth", K::SpinEdit, 40724, 40728, 40727, 40725, 40726, kHideAnyBit),
    PropBarSpec(L"text_content", K::TextEdit, 4682, 0, 0, 0, 0, 7),
    PropBarSpec(L"text_custom0", K::TextEdit, 4692),
    PropBarSpec(L"text_custom1", K::TextEdit, 4693),
    PropBarSpec(L"text_custom2", K::TextEdit, 4694),
    PropBarSpec(L"text_custom3", K::TextEdit, 4695),
    PropBarSpec(L"text_editLeft", K::TextEdit, 4689),
    PropBarSpec(L"text_editRight", K::TextEdit, 4690),
    PropBarSpec(L"text_contentCombo", K::TextCombo, 4681, 0, 0, 0, 0, 7),
    PropBarSpec(L"line_pattern", K::LinePattern, 4223, 4224, 0, 0, 0, 1),
    PropBarSpec(L"fill_pattern", K::FillPattern, 4150),
    PropBarSpec(L"fill_color_chooser", K::ColorPicker, kFillColorChooserId, 0, 0, 0, 0, 2, {}, 0),
    PropBarSpec(L"line_color_chooser", K::ColorPicker, kLineColorChooserId, 0, 0, 0, 0, kHideNever, {}, 1),
    PropBarSpec(L"text_color", K::ColorPicker, 4680, 0, 0, 0, 0, 10, {}, 2),
    PropBarSpec(L"fill_patternColor", K::ColorPicker, 4151, 0, 0, 0, 0, kHideNever, {}, 3, 3000),
    PropBarSpec(L"color_custom0", K::ColorPicker, 4696, 0, 0, 0, 0, kHideNever, {}, 10),
    PropBarSpec(L"color_custom1", K::ColorPicker, 4697, 0, 0, 0, 0, kHideNever, {}, 11),
    PropBarSpec(L"color_custom2", K::ColorPicker, 4698, 0, 0, 0, 0, kHideNever, {}, 12),
    PropBarSpec(L"text_btnNextPos", K::IconButton, 4676, 0, 0, 0, 0, 9, {}, -1, 3000),
    PropBarSpec(L"text_bold", K::Toggle, 4674, 0, 0, 0, 0, 11, {}, -1, 3036),
    PropBarSpec(L"text_italic", K::Toggle, 4675, 0, 0, 0, 0, 12, {}, -1, 3037),
    PropBarSpec(L"text_underline", K::Toggle, 4677, 0, 0, 0, 0, 13, {}, -1, 3038),
    PropBarSpec(L"flip_frontToBack", K::IconButton, 33354, 0, 0, 0, 0, 4, {}, -1, 3010),
    PropBarSpec(L"flip_topToBottom", K::IconButton, 33355, 0, 0, 0, 0, 5, {}, -1, 3010),
    PropBarSpec(L"flip_ringnext", K::IconButton, 33381, 0, 0, 0, 0, 6, {}, -1, 3031),
    PropBarSpec(L"nonunit_ringnext", K::IconButton, 33138, 0, 0, 0, 0, 6),
    PropBarSpec(L"menu_more", K::IconButton, 4572, 0, 0, 0, 0, kHideNever, {}, -1, 3000),
    PropBarSpec(L"style_next", K::IconButton, 33380, 0, 0, 0, 0, kHideNever, {}, -1, 3000),
    PropBarSpec(L"btn_remove", K::IconButton, 4449),
    PropBarSpec(L"btn_dividerType", K::IconButton, 4110, 0, 0, 0, 0, kHideNever, {}, -1, 3000),
    PropBarSpec(L"arrow_show", K::IconButton, 4496, 0, 0, 0, 0, kHideNever, {}, -1, 3000),
    PropBarSpec(L"arrow_style", K::IconButton, 4497, 0, 0, 0, 0, kHideNever, {}, -1, 3000),
    PropBarSpec(L"stripe_ptrnSplit", K::Toggle, 4620, 0, 0, 0, 0, kHideNever, {}, -1, 2023),
    PropBarSpec(L"stripe_ptrn1", K::IconButton, 4618, 0, 0, 0, 0, kHideNever, {}, -1, 3000),
    PropBarSpec(L"stripe_ptrn2", K::IconButton, 4619, 0, 0, 0, 0, kHideNever, {}, -1, 3000),
    PropBarSpec(L"overheadDoor_show", K::IconButton, 40742, 0, 0, 0, 0, kHideNever, {}, -1, 3000),
    PropBarSpec(L"door_flip", K::IconButton, 40744, 0, 0, 0, 0, kHideNever, {}, -1, 3000),
    PropBarSpec(L"text_cbDim", K::CheckBox, 4678, 0, 0, 0, 0, 14),
    PropBarSpec(L"struct_dimLnPrtExterior", K::CheckBox, 4633),
    PropBarSpec(L"struct_dimLnPrtInterior", K::CheckBox, 4634),
    PropBarSpec(L"door_show", K::CheckBox, 4635),
    PropBarSpec(L"mtape_print", K::CheckBox, 4264),
    PropBarSpec(L"snap_st_borders", K::CheckBox, 4241),
    PropBarSpec(L"stationln_editMeasurements", K::PushButton, 4607),
    PropBarSpec(L"stationln_activate", K::PushButton, 4606),
    PropBarSpec(L"struct_elemLength", K::ElemLength, 4632, 0, 0, 0, 0, kHideNever, {}, -1, 3000),
    PropBarSpec(L"image_attrib", K::ImageAttrib, 4233),
    PropBarSpec(L"newline", K::Newline),
};
// clang-format on
} // namespace

// Names must match exactly, including case. For a name outside the table the returned spec views
// the caller's text, so that string must outlive the spec.
ControlSpec FindControl(std::wstring_view name)
{
    for (const ControlSpec& spec : kPropBarControlTable)
        if (spec.name == name)
            return spec;
    // A prefix test, so "text_static" and "text_static2" both give a label. A name shorter than 11
    // characters is compared whole, because substr stops at the end of the text.
    if (name.substr(0, 11) == L"text_static")
        return PropBarSpec(name, ControlKind::TextStatic);
    // The unknown name is kept in the spec, and its hide bit stays at kHideNever, so IsHidden
    // answers false for it.
    return PropBarSpec(name, ControlKind::None);
}

// Compares just the main id. The spin id 4077 of dim_width, for example, finds nothing, and
// neither does a label id such as 4225.
ControlSpec FindControlById(int id)
{
    // The newline row has no id of its own and keeps the default 0, so a lookup of 0 returns that
    // row.
    for (const ControlSpec& spec : kPropBarControlTable)
        if (spec.id == id)
            return spec;
    return {};
}

// A mask of 0 hides nothing, whatever the rule of the control.
bool IsHidden(const ControlSpec& spec, uint32_t hideMask)
{
    // Must come before the test for negative values: kHideAnyBit is -2, so with the order reversed
    // the three struct length edits would never be hidden.
    if (spec.hideBit == kHideAnyBit)
        return hideMask != 0;
    if (spec.hideBit < 0)
        return false;
    // The bit must be below 32 for the shift to be defined; the table goes up to 23. Text height
    // has bit 8, so the mask 0x100 shifts to 1 and hides it.
    return (hideMask >> spec.hideBit) & 1u;
}

} // namespace propbar
