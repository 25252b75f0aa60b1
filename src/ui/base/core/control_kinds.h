/*
 * Gives each control of a dialog template a ControlKind and holds the style bits that the choice
 * and the builder depend on. ClassifyControl takes one DialogItem and answers with one kind, which
 * ControlKindName turns into text. The constants in ws carry the Win32 values under shorter names,
 * so a style word read from a template can be tested against them directly.
 */
#pragma once
// What each template control becomes, from its window class and style.
#include <cstdint>
#include <string_view>

#include "platform/resources/dialog_template.h"

namespace ui {

enum class ControlKind {
    Text, BlackFrame, OwnerDrawStatic, Icon, PushButton, DefaultButton, OwnerDrawButton, CheckBox, AutoCheckBox,
    RadioButton, AutoRadioButton, GroupBox, Heading, Edit, ListBox, OwnerDrawListBox, DropDownList, ComboBox,
    OwnerDrawCombo, ScrollBar, ListView, TreeView, TabStrip, DateTimePicker, MonthCalendar, ProgressBar, Slider,
    UpDown, LinkText, LinkButton, EditBrowse, Registered,
};

std::string_view ControlKindName(ControlKind kind);

// Group boxes this low (dialog units) are headings: a label and a rule.
constexpr int kHeadingMaxHeight = 9;

ControlKind ClassifyControl(const DialogItem& item);

// Window and control style bits the builder reads.
namespace ws {
// CAPTION is two bits and includes BORDER, so a caption is present only when (style & CAPTION) ==
// CAPTION; a plain border alone already makes the masked value nonzero.
constexpr uint32_t CHILD = 0x40000000, POPUP = 0x80000000u, CAPTION = 0x00C00000, VISIBLE = 0x10000000,
                   DISABLED = 0x08000000, GROUP = 0x00020000, TABSTOP = 0x00010000, SYSMENU = 0x00080000,
                   VSCROLL = 0x00200000, HSCROLL = 0x00100000, BORDER = 0x00800000;
constexpr uint32_t DS_MODALFRAME = 0x80, DS_CONTROL = 0x400, DS_CENTER = 0x800;
// The values up to SS_OWNERDRAW are numbers in the low five bits, not flags: mask with
// SS_TYPEMASK, then compare. SS_ICON is 3, so testing it with & SS_CENTER would match too.
constexpr uint32_t SS_TYPEMASK = 0x1F, SS_CENTER = 1, SS_RIGHT = 2, SS_ICON = 3, SS_BLACKFRAME = 7,
                   SS_LEFTNOWORDWRAP = 0xC, SS_OWNERDRAW = 0xD, SS_NOPREFIX = 0x80, SS_NOTIFY = 0x100,
                   SS_CENTERIMAGE = 0x200, SS_ENDELLIPSIS = 0x4000;
// Button types are numbers as well: BS_AUTORADIOBUTTON (9) contains the bit of BS_DEFPUSHBUTTON
// (1).
constexpr uint32_t BS_TYPEMASK = 0xF, BS_DEFPUSHBUTTON = 1, BS_CHECKBOX = 2, BS_AUTOCHECKBOX = 3, BS_RADIOBUTTON = 4,
                   BS_GROUPBOX = 7, BS_AUTORADIOBUTTON = 9, BS_OWNERDRAW = 0xB;
constexpr uint32_t ES_CENTER = 1, ES_RIGHT = 2, ES_MULTILINE = 4, ES_PASSWORD = 0x20, ES_AUTOVSCROLL = 0x40,
                   ES_AUTOHSCROLL = 0x80, ES_READONLY = 0x800, ES_WANTRETURN = 0x1000, ES_NUMBER = 0x2000;
constexpr uint32_t LBS_SORT = 2, LBS_MULTIPLESEL = 8, LBS_OWNERDRAWFIXED = 0x10, LBS_OWNERDRAWVARIABLE = 0x20,
                   LBS_EXTENDEDSEL = 0x800, LBS_NOSEL = 0x4000;
// CBS_DROPDOWNLIST (3) contains CBS_DROPDOWN (2), so the two are told apart by comparing both low
// bits.
constexpr uint32_t CBS_DROPDOWN = 2, CBS_DROPDOWNLIST = 3, CBS_OWNERDRAWFIXED = 0x10, CBS_OWNERDRAWVARIABLE = 0x20,
                   CBS_SORT = 0x100;
constexpr uint32_t SBS_VERT = 1;
constexpr uint32_t LVS_REPORT = 1, LVS_SINGLESEL = 4, LVS_NOCOLUMNHEADER = 0x4000;
constexpr uint32_t TVS_HASBUTTONS = 1, TVS_HASLINES = 2, TVS_LINESATROOT = 4, TVS_CHECKBOXES = 0x100;
constexpr uint32_t DTS_TIMEFORMAT = 9;
constexpr uint32_t TBS_AUTOTICKS = 1, TBS_VERT = 2;
constexpr uint32_t UDS_SETBUDDYINT = 2, UDS_ALIGNRIGHT = 4, UDS_ALIGNLEFT = 8, UDS_AUTOBUDDY = 0x10,
                   UDS_ARROWKEYS = 0x20, UDS_HORZ = 0x40;
} // namespace ws

} // namespace ui
