/*
 * Sorts a dialog template's controls into kinds, from the window class and the style bits, and
 * gives each kind a readable name. Classes given by name are first turned into the ordinals that
 * templates use for the six standard classes, so both spellings share one switch on style. Other
 * known class names map straight to a kind, and whatever remains is Registered.
 */
#include "ui/base/core/control_kinds.h"

#include <cwctype>
#include <string>

namespace ui {

namespace {

// Ignores case, as window class names do. Equal lengths are checked first so that b[i] stays in
// range.
bool SameName(const std::wstring& a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

} // namespace

std::string_view ControlKindName(ControlKind kind)
{
    // Indexed by the enumerator's value without a range check, so a new kind needs its name at the
    // same position.
    static constexpr std::string_view names[] = {
        "text", "black frame", "owner-drawn static", "icon", "push button", "default push button",
        "owner-drawn button", "check box", "auto check box", "radio button", "auto radio button", "group box",
        "heading", "edit", "list box", "owner-drawn list box", "drop-down list", "combo box", "owner-drawn combo",
        "scroll bar", "list view", "tree view", "tab strip", "date-time picker", "month calendar", "progress bar",
        "slider", "up-down", "link text", "link button", "edit with browse", "registered",
    };
    return names[size_t(kind)];
}

ControlKind ClassifyControl(const DialogItem& item)
{
    using namespace ws;
    uint16_t atom = 0;
    if (item.windowClass.kind == DialogName::Ordinal) {
        atom = item.windowClass.ordinal;
    } else {
        const std::wstring& n = item.windowClass.name;
        static constexpr struct {
            std::wstring_view name;
            uint16_t atom;
        } kAtoms[] = {{L"Button", 0x80}, {L"Edit", 0x81}, {L"Static", 0x82}, {L"ListBox", 0x83}, {L"ScrollBar", 0x84}, {L"ComboBox", 0x85}};
        for (const auto& a : kAtoms)
            if (SameName(n, a.name))
                atom = a.atom;
        // Still 0 means no standard class matched; these controls are told apart by name alone.
        if (!atom) {
            static constexpr struct {
                std::wstring_view name;
                ControlKind kind;
            } kNamed[] = {
                {L"SysListView32", ControlKind::ListView}, {L"SysTreeView32", ControlKind::TreeView},
                {L"SysTabControl32", ControlKind::TabStrip}, {L"SysDateTimePick32", ControlKind::DateTimePicker},
                {L"SysMonthCal32", ControlKind::MonthCalendar}, {L"msctls_progress32", ControlKind::ProgressBar},
                {L"msctls_trackbar32", ControlKind::Slider}, {L"msctls_updown32", ControlKind::UpDown},
                {L"SysLink", ControlKind::LinkText}, {L"MfcLink", ControlKind::LinkButton},
                {L"MfcEditBrowse", ControlKind::EditBrowse},
            };
            for (const auto& k : kNamed)
                if (SameName(n, k.name))
                    return k.kind;
            return ControlKind::Registered;
        }
    }
    const uint32_t s = item.style;
    switch (atom) {
    case 0x80:
        // The button types are numbers within the mask, not separate bits, so they are compared
        // whole.
        switch (s & BS_TYPEMASK) {
        case BS_DEFPUSHBUTTON: return ControlKind::DefaultButton;
        case BS_CHECKBOX: return ControlKind::CheckBox;
        case BS_AUTOCHECKBOX: return ControlKind::AutoCheckBox;
        case BS_RADIOBUTTON: return ControlKind::RadioButton;
        case BS_AUTORADIOBUTTON: return ControlKind::AutoRadioButton;
        // A group box too low to enclose anything is taken as a heading; the height limit itself
        // still counts as one.
        case BS_GROUPBOX: return item.cy <= kHeadingMaxHeight ? ControlKind::Heading : ControlKind::GroupBox;
        case BS_OWNERDRAW: return ControlKind::OwnerDrawButton;
        default: return ControlKind::PushButton;
        }
    case 0x81: return ControlKind::Edit;
    case 0x82:
        switch (s & SS_TYPEMASK) {
        case SS_ICON: return ControlKind::Icon;
        case SS_BLACKFRAME: return ControlKind::BlackFrame;
        case SS_OWNERDRAW: return ControlKind::OwnerDrawStatic;
        default: return ControlKind::Text;
        }
    // Here the owner-draw styles are single bits, and either is enough.
    case 0x83: return s & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE) ? ControlKind::OwnerDrawListBox : ControlKind::ListBox;
    case 0x84: return ControlKind::ScrollBar;
    case 0x85:
        // Tested before the drop-down type, so an owner-drawn drop-down list counts as an
        // owner-drawn combo.
        if (s & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))
            return ControlKind::OwnerDrawCombo;
        // The low two bits hold the combo type. The simple and the editable drop-down types both
        // end as ComboBox.
        return (s & 3) == CBS_DROPDOWNLIST ? ControlKind::DropDownList : ControlKind::ComboBox;
    default: return ControlKind::Registered;
    }
}

} // namespace ui
