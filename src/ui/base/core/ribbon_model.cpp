// The ribbon's description (tabs, groups, controls), its loading and the state word
// that shows and hides them.
#include <algorithm>
#include <set>
#include <sstream>

#include "core/log.h"
#include "core/res_string.h"
#include "ui/base/core/ribbon_layout.h"
#include "ui/base/core/vector_icons.h"

namespace ui {

namespace {

using Kind = RibbonControlKind;

// One control of the static tables from which the ribbon is built. DefineRibbon turns these rows,
// the group rows and the tab rows into a tree of tabs, groups and shared control records.
// LoadRibbon then gives the tree its captions, icons and items, and SetRibbonState decides what is
// shown from a state word such as RibbonContextMask builds. The order is fixed: LoadRibbon fails
// before DefineRibbon, and SetRibbonState and GetControl only log an error before LoadRibbon. The
// tables refer to each other by number, so a group may list only ids with a control row, and a tab
// only ids with a group row.
struct RibbonControlRow {
    uint32_t id;
    Kind kind;
    // Both are 0 in the rows whose width is 0, but DefineRibbon decides by the width, not by
    // these, whether a control has an icon.
    uint32_t normal, disabled;
    int width; // 16 or 32 at 96 DPI; 0: no icon
    // Compared with the state word by RibbonItemVisible. A mask of 0 names no view and no document
    // kind and so passes both of those tests, yet it fails in a read-only state because it lacks
    // 0x20000.
    uint32_t mask;
};

// clang-format off
constexpr RibbonControlRow kRibbonControlRows[] = {
    {57643, Kind::Button, 103004, 103006, 16, 0x80001},
    {57644, Kind::Button, 102668, 102670, 16, 0x80001},
    {33834, Kind::Button, 102774, 102772, 16, 0x50},
    {57642, Kind::Button, 102760, 102756, 16, 0x1},
    {57635, Kind::Button, 102160, 102162, 16, 0x80001},
    {57634, Kind::Button, 102152, 102154, 16, 0x80001},
    {57637, Kind::Button, 102168, 102170, 16, 0x80001},
    {33419, Kind::Button, 103060, 103062, 16, 0xA0001},
    {33420, Kind::Button, 103068, 103070, 16, 0xA0001},
    {33121, Kind::Button, 102376, 102378, 16, 0xA0050},
    {33422, Kind::Button, 103076, 103078, 16, 0x20150},
    {33810, Kind::Button, 102256, 102258, 16, 0x150},
    {33430, Kind::Button, 102910, 102908, 16, 0x1},
    {33431, Kind::Button, 102902, 102900, 16, 0x1},
    {33432, Kind::Button, 102894, 102892, 16, 0x1},
    {33433, Kind::Button, 102886, 102884, 16, 0x1},
    {33806, Kind::Button, 102226, 102224, 16, 0x1},
    {33815, Kind::Button, 102828, 102830, 16, 0x1},
    {33822, Kind::Button, 102918, 102916, 16, 0x1},
    {33809, Kind::Button, 102288, 102292, 16, 0x1},
    {40891, Kind::Button, 102265, 102264, 16, 0x50},
    {40892, Kind::Button, 102269, 102268, 16, 0x50},
    {40887, Kind::Button, 102878, 102876, 16, 0x50},
    {40876, Kind::Button, 102186, 102184, 16, 0x50},
    {40666, Kind::Button, 102724, 102726, 16, 0x820100},
    {40665, Kind::Button, 102616, 102612, 16, 0x800100},
    {33824, Kind::Button, 102932, 102934, 16, 0x80001},
    {33803, Kind::Button, 102248, 102250, 16, 0x80001},
    {33389, Kind::Button, 102988, 102990, 16, 0x80001},
    {33387, Kind::Button, 102980, 102982, 16, 0x80001},
    {40634, Kind::Button, 102020, 102022, 32, 0x11001},
    {33016, Kind::Button, 102456, 102458, 32, 0x1},
    {33382, Kind::Button, 102108, 102104, 16, 0x1},
    {33384, Kind::Button, 102496, 102492, 16, 0x1},
    {33385, Kind::Button, 103000, 102996, 16, 0x1},
    {40053, Kind::Button, 102964, 102966, 16, 0x1},
    {40054, Kind::Button, 102948, 102950, 16, 0x1},
    {40055, Kind::Button, 102972, 102974, 16, 0x1},
    {40068, Kind::Button, 102956, 102958, 16, 0x1},
    {40069, Kind::Button, 102528, 102524, 16, 0x1},
    {40070, Kind::Button, 102520, 102516, 16, 0x1},
    {40072, Kind::Button, 102480, 102476, 16, 0x1},
    {40073, Kind::Button, 102472, 102468, 16, 0x1},
    {33144, Kind::Button, 102280, 102282, 16, 0x1},
    {40063, Kind::Button, 102942, 102940, 16, 0x1},
    {40064, Kind::Button, 102620, 102622, 16, 0x1},
    {33017, Kind::Button, 102124, 102126, 32, 0x1},
    {33421, Kind::Button, 103084, 103086, 16, 0xA0008},
    {40020, Kind::Button, 102337, 102335, 16, 0x80018},
    {40007, Kind::Button, 102348, 102344, 16, 0x80018},
    {40087, Kind::Button, 102356, 102352, 16, 0x80010},
    {33811, Kind::Button, 102820, 102822, 16, 0x80001},
    {33801, Kind::Button, 102788, 102790, 16, 0x80001},
    {33820, Kind::Button, 102852, 102854, 16, 0x80001},
    {33818, Kind::Button, 102844, 102846, 16, 0x480150},
    {33804, Kind::Button, 102796, 102798, 16, 0x80001},
    {33808, Kind::Button, 102812, 102814, 16, 0x80001},
    {40093, Kind::Button, 102372, 102368, 16, 0x82010},
    {40094, Kind::Button, 102360, 102362, 16, 0x82010},
    {40090, Kind::Button, 102339, 102340, 16, 0x80010},
    {40104, Kind::Button, 102200, 102202, 16, 0x82010},
    {40105, Kind::Button, 102200, 102202, 16, 0x82010},
    {40100, Kind::Button, 102200, 102202, 16, 0x82010},
    {33015, Kind::Button, 102278, 102276, 16, 0x80010},
    {817, Kind::Popup, 102396, 102398, 32, 0x80010},
    {33816, Kind::Button, 102836, 102838, 16, 0x1},
    {33817, Kind::Button, 102804, 102806, 16, 0x1},
    {33807, Kind::Button, 102234, 102232, 16, 0x50},
    {33812, Kind::Button, 102582, 102580, 16, 0x50},
    {40809, Kind::Button, 102466, 102464, 32, 0x1},
    {211, Kind::Popup, 102678, 102676, 32, 0x1},
    {202, Kind::Popup, 102076, 102078, 32, 0x1},
    {33113, Kind::Button, 102136, 102140, 16, 0x50},
    {33112, Kind::Button, 102308, 102304, 16, 0x1},
    {33110, Kind::Button, 102300, 102296, 16, 0x1},
    {33280, Kind::Button, 102596, 102598, 16, 0x1},
    {33281, Kind::Button, 102604, 102606, 16, 0x1},
    {33351, Kind::Button, 102388, 102384, 16, 0x1},
    {33356, Kind::Button, 103016, 103012, 16, 0x1},
    {33350, Kind::Button, 102870, 102868, 16, 0x1},
    {33009, Kind::Button, 102782, 102780, 16, 0x1},
    {40663, Kind::Button, 102444, 102440, 16, 0x1},
    {40664, Kind::Button, 102444, 102440, 16, 0x1},
    {40060, Kind::Button, 102168, 102170, 16, 0x8150},
    {33019, Kind::Button, 102180, 102176, 16, 0x420150},
    {196, Kind::Popup, 102430, 102428, 16, 0x1},
    {33833, Kind::Button, 102860, 102862, 16, 0x1},
    {33828, Kind::Button, 102410, 102408, 16, 0x100},
    {219, Kind::Popup, 102678, 102676, 32, 0x1},
    {195, Kind::SliderPopup, 102434, 102432, 32, 0x1},
    {40921, Kind::Button, 0, 0, 0, 0xC050},
    {40920, Kind::Button, 103162, 103160, 16, 0xC050},
    {40019, Kind::MarkupLabel, 0, 0, 0, 0x8050},
    {40016, Kind::Button, 102325, 102323, 16, 0x8050},
    {40017, Kind::Button, 102329, 102327, 16, 0x8050},
    {40957, Kind::MarkupLabel, 0, 0, 0, 0xC050},
    {40917, Kind::Button, 102550, 102548, 16, 0xC050},
    {40018, Kind::Button, 102333, 102331, 16, 0xC050},
    {40918, Kind::ComboBox, 102564, 102566, 16, 0xC050},
    {40919, Kind::Button, 102542, 102540, 16, 0xC050},
    {40956, Kind::Button, 102558, 102556, 16, 0xC050},
    {40960, Kind::ScrollBar, 0, 0, 0, 0xC050},
    {40402, Kind::Button, 103030, 103028, 16, 0x0},
    {40401, Kind::Button, 103022, 103020, 16, 0x0},
    {40403, Kind::ComboBox, 0, 0, 0, 0x0},
    {40410, Kind::Button, 102644, 102646, 16, 0x0},
    {40411, Kind::Button, 102708, 102710, 16, 0x20000},
    {40412, Kind::Button, 102180, 102176, 16, 0x20000},
    {40413, Kind::Button, 102000, 102002, 16, 0x0},
    {40414, Kind::Button, 102008, 102010, 16, 0x0},
    {40415, Kind::Button, 102782, 102780, 16, 0x0},
    {835, Kind::CheckBox, 0, 0, 0, 0x0},
    {40404, Kind::ComboBox, 0, 0, 0, 0x0},
    {841, Kind::Button, 102534, 102532, 16, 0x8040},
    {33107, Kind::Button, 102652, 102654, 16, 0x8050},
    {40834, Kind::Button, 102716, 102718, 16, 0x8050},
    {33100, Kind::Button, 102708, 102710, 16, 0x1},
    {840, Kind::Button, 102704, 102700, 16, 0x8040},
    {33135, Kind::Button, 102512, 102508, 16, 0x10},
    {33103, Kind::Button, 102928, 102924, 16, 0x4050},
};

// One group. The same row can serve several tabs: 40805 stands on 40202 and 40203, and each tab
// gets its own copy.
struct RibbonGroupRow {
    // The id is also the string id of the group's caption. An icon of 0 means that LoadRibbon
    // loads no group icon.
    uint32_t id, icon, mask;
    // The order here is the order in the ribbon. A "/" at the very start marks the first control
    // as well, as in "/ 40634".
    const char* controls; // command ids; "/" starts a new cluster
};

// Some groups come in variants for different views, listed side by side on a tab. For example
// 40583 (0x1050) names views 0x40 and 0x10 while 41103 (0x408100) names 0x100, so a state with one
// view bit shows at most one of them. Keep the view bits of such variants apart, or both appear.
constexpr RibbonGroupRow kRibbonGroupRows[] = {
    {40583, 103102, 0x1050, "57643 57644 / 33834 57642 / 57635 57634 57637"},
    {41103, 103102, 0x408100, "57643 57644 / 57635 57634 57637"},
    {40591, 103108, 0x21050, "33419 33420 33121 / 33422 33810"},
    {41106, 103108, 0x408100, "33419 33420 / 33422 33810"},
    {40802, 103100, 0x1050, "33430 33431 33432 33433 33806 33815 33822 33809"},
    {40831, 103104, 0x1050, "40891 40892 40887 40876"},
    {40906, 0, 0x821100, "40666 40665"},
    {40806, 103112, 0x401150, "33824 33803 / 33389 33387"},
    {40805, 103156, 0x81001, "/ 40634"},
    {40603, 103112, 0x1080, "33382 33384 33385 40053 40054 40055 40068 40069 40070 40072 40073 33144 40063 40064"},
    {40998, 0, 0x1058, "/ 33017"},
    {41102, 103102, 0x481001, "/ 57635 57634 57637"},
    {41105, 103108, 0xA1008, "33419 33420 33121 / 33422 33810 33421"},
    {41075, 102337, 0x80018, "40020 40007 40087"},
    {41104, 103102, 0x82001, "57643 57644 / 57635 57634 57637"},
    {41107, 103108, 0x82018, "33419 33420 33121 / 33422"},
    {41109, 103116, 0x82018, "33811 33801 33820 33818 33804 33808"},
    {41110, 103112, 0x82018, "33824 33803 / 33389 33387"},
    {40632, 102337, 0x82010, "40093 40094 40090 40104 40105 40100 / 33015 / 817"},
    {40803, 103116, 0x1150, "33811 33801 33816 33820 33818 33804 33808 33817 / 33807 33812"},
    {40807, 0, 0x1050, "40809"},
    {40825, 103136, 0x1001, "/ 211 / 202 / 33113 33112 33110 / 33280 33281 / 33351 33356 / 33350 33009"},
    {41111, 103148, 0x1001, "40663 40664 / 40060 / 57642 33019 196"},
    {40911, 103152, 0x1001, "33833 33828"},
    {40804, 102438, 0x1001, "219 195"},
    {40958, 0, 0xC050, "40921 / 40920"},
    {40633, 103140, 0x8050, "/ 40019 / 40016 40017"},
    {40703, 103142, 0xC050, "/ 40957 / 40917 40018"},
    {40955, 103132, 0xC050, "40918 40919 40956"},
    {40961, 0, 0xC050, "40960"},
    {40222, 103124, 0x40, "33419 33420 / 33422 33810"},
    {40218, 103168, 0x40, "40402 40401"},
    {40219, 0, 0x40, "40403"},
    {40220, 103128, 0x40, "40410 40411 40412 40413 40414 40415 835"},
    {40221, 0, 0x40, "40404"},
    {40702, 103120, 0x1050, "841 33144 33107 / 40834 33100 840 / 40060 33019 / 33015 33135 33103"},
};

struct RibbonTabRow {
    // The caption has a string id of its own because tabs can share a caption: 40202 and 40203
    // both load 40204, and 40953 and 40213 both load 40214.
    int32_t id, caption;
    uint32_t mask;
    // Group ids in display order, read by RibbonIdList. An id without a group row makes groups.at
    // throw in DefineRibbon.
    const char* groups;
};

// The row order is the order of the tabs, and so also decides which visible tab comes first when
// the selected one is hidden.
constexpr RibbonTabRow kRibbonTabRows[] = {
    {40202, 40204, 0x20150, "40583 41103 40591 41106 40802 40831 40906 40806 40805 40603 40998"},
    {40203, 40204, 0x20008, "41102 41105 40805 40603 40998"},
    {40207, 40208, 0x8A018, "41075 41104 41107 41109 41110 40632"},
    {40211, 40212, 0x400150, "40583 41103 40591 41106 40802 40831 40803 40806 40807"},
    {40649, 40644, 0x400150, "40583 41103 40591 41106 40825"},
    {40205, 40206, 0x400100, "40583 41103 40591 41106 41111 40911 40804"},
    {40953, 40214, 0xC050, "40958"},
    {40213, 40214, 0x50, "40633 40703 40955 40961"},
    {40216, 40217, 0x8040, "40222 40218 40219 40220 40221"},
    {40209, 40210, 0x50, "40702"},
    {40641, 40908, 0x4, ""},
};

// Icons registered outside the groups: the popup menus' commands and three quick
// access commands, all 16 pixels.
constexpr uint32_t kRibbonExtraIcons[][3] = {
    {33265, 102052, 102048}, {33266, 102068, 102064}, {33267, 102084, 102080}, {33261, 102028, 102024},
    {33264, 102058, 102056}, {33263, 102036, 102032}, {40516, 102208, 102210}, {40517, 102148, 102144},
    {40518, 102216, 102218}, {33158, 102682, 102680}, {33153, 102696, 102692}, {33154, 102696, 102692},
    {33155, 102696, 102692}, {33150, 102688, 102684}, {33151, 102688, 102684}, {33152, 102688, 102684},
    {33156, 102682, 102680}, {57600, 102244, 102240}, {57601, 102316, 102312}, {57603, 102704, 102700},
    {33160, 102696, 102692}, {33159, 102688, 102684}, {33158, 102682, 102680},
};
// clang-format on

constexpr uint32_t kEvidenceCommand = 33016, kEvidenceGroup = 40805;
// Needs 0x80000 in the state besides passing its own mask; see SetRibbonState.
constexpr uint32_t kUnprotectCommand = 40007;
// Two tabs with the same caption id, of which SetRibbonState hides one in every state, so that the
// caption never appears twice.
constexpr int32_t kMapTabFull = 40213, kMapTabCaption = 40953;

// Splits a table text at white space into numbers, with 0 standing for "/". For example "57643
// 57644 / 33834" gives 57643, 57644, 0, 33834. Because 0 is the separator, no command can have the
// id 0. A text without words gives an empty list, and a word that does not start with a number
// makes stoul throw.
std::vector<uint32_t> RibbonIdList(const char* text)
{
    std::vector<uint32_t> ids;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        ids.push_back(word == "/" ? 0 : uint32_t(std::stoul(word)));
    return ids;
}

// The string of a command: description, newline, caption (a second newline ends it).
void SplitCommandString(const std::wstring& s, std::wstring& description, std::wstring& caption)
{
    // Without a line break find returns npos, and substr then takes the whole string, so a string
    // of one part serves as both description and caption.
    description = s.substr(0, s.find(L'\n'));
    caption = CommandStringCaption(s);
}

} // namespace

// Tells whether an item with mask m shows in state s. The tests for view, document kind,
// restrictions and attachment kind are independent, and failing one hides the item. In the view,
// document and attachment tests a mask that names no bit of the family passes. For example m =
// 0x400150 with s = 0x8040 shares view 0x40, names no document kind and shows; with s = 0x808100
// it shares view 0x100 but asks for 0x400000 where the state has 0x800000, and is hidden.
bool RibbonItemVisible(uint32_t m, uint32_t s)
{
    constexpr uint32_t kViews = 0x3FC; // 0x4 to 0x200
    constexpr uint32_t kDocs = 0x2000 | 0x4000 | 0x8000;
    constexpr uint32_t kAttach = 0x400000 | 0x800000;
    // Bit 0x1 admits an item to every view while the state lacks 0x4. Once 0x4 is set the view
    // bits count again, so 0x81001, which names none, still passes, while a mask of 0x51 would
    // not.
    if (!((m & 0x1) && !(s & 0x4)))
        if ((m & kViews) && !(m & s & kViews))
            return false;
    // Bit 0x1000 lifts the document test, whatever document bits the mask also carries.
    if (!(m & 0x1000))
        if ((m & kDocs) && !(m & s & kDocs))
            return false;
    // Bit 0x10000 exempts an item from both restrictions below, as in 0x11001 of control 40634.
    if (!(m & 0x10000)) {
        // Here the mask bit is a permission: in a read-only state only items that carry 0x20000
        // remain.
        if ((s & 0x20000) && !(m & 0x20000))
            return false;
        // 0x80000 restricts only together with document bit 0x2000. In a state with 0x8000
        // instead, items without 0x80000 stay visible.
        if ((s & 0x2000) && (s & 0x80000) && !(m & 0x80000))
            return false;
    }
    // The attachment bits count only in view 0x100, so a mask with 0x400000 is not held back by it
    // in view 0x40. Bit 0x200000 in the mask lifts the test.
    if ((s & 0x100) && !(m & 0x200000))
        if ((m & kAttach) && !(m & s & kAttach))
            return false;
    return true;
}

// Builds the state word for SetRibbonState from the context: one view bit, at most one document
// bit, and the restrictions. For example client kind 16 with document kind 7, read-only and in
// form entry mode gives 0x40 | 0x8000 | 0x20000 = 0x28040.
int RibbonContextMask(const RibbonContext& c, bool* docKindValid)
{
    int mask = 0;
    switch (c.clientKind) {
    case 2: mask |= 0x8; break;
    case 4: mask |= 0x10; break;
    case 16: mask |= 0x40; break;
    case 32: mask |= 0x80; break;
    // The only view that also needs an attachment bit, since RibbonItemVisible compares those bits
    // only when 0x100 is set.
    case 64: mask |= 0x100 | (c.imageAttachment ? 0x400000 : 0x800000); break;
    // Any other client kind becomes 0x4, the one view in which mask bit 0x1 does not admit an item
    // by itself.
    default: mask |= 0x4; break;
    }
    bool valid = true;
    switch (c.docKind) {
    case 1: mask |= 0x2000; break;
    case 7: mask |= 0x8000; break;
    case 8: mask |= 0x4000; break;
    // No document bit is set, so a mask that names document kinds fails unless it has 0x1000. The
    // caller learns of it only through docKindValid; the returned mask is still usable.
    default: valid = false; break;
    }
    if (c.readOnly)
        mask |= 0x20000;
    // Client kinds 2 and 4 get the bit whatever the form entry mode is; for the others it means
    // that form entry is off.
    if (c.clientKind == 2 || c.clientKind == 4 || !c.formEntryMode)
        mask |= 0x80000;
    // The pointer is optional; callers that do not need the answer pass null.
    if (docKindValid)
        *docKindValid = valid;
    return mask;
}

// Builds the tree from the tables in three passes, controls, groups, tabs, because each pass looks
// up the records of the one before. It sets no captions and creates no items, so LoadRibbon must
// run after each definition. With evidenceEnabled one more control is appended to group 40805.
void CRibbonSettings::DefineRibbon(bool evidenceEnabled)
{
    // The table's 16 and 32 are only size classes; the widths in use come from the settings
    // object.
    const int small = SmallWidth(), large = LargeWidth();
    std::map<uint32_t, std::shared_ptr<RibbonControl>> controls;
    for (const RibbonControlRow& r : kRibbonControlRows) {
        auto c = std::make_shared<RibbonControl>();
        c->commandId = r.id;
        c->normalIconId = r.normal;
        c->disabledIconId = r.disabled;
        // Width 0 falls into the small class too, which does no harm because noIcon keeps
        // LoadRibbon from loading an icon.
        c->iconWidth = r.width == 32 ? large : small;
        c->noIcon = r.width == 0;
        c->largeIcon = r.width == 32;
        c->kind = r.kind;
        c->mask = r.mask;
        controls[r.id] = c;
    }
    std::map<uint32_t, RibbonGroup> groups;
    for (const RibbonGroupRow& r : kRibbonGroupRows) {
        RibbonGroup g;
        g.groupId = r.id;
        g.iconId = r.icon;
        g.mask = r.mask;
        std::vector<uint32_t> ids = RibbonIdList(r.controls);
        // The 0 acts like a "/" in the table, so the list becomes 0, 40634, 0, 33016 and both
        // controls begin a cluster.
        if (r.id == kEvidenceGroup && evidenceEnabled) {
            ids.push_back(0);
            ids.push_back(kEvidenceCommand);
        }
        // Remembers a separator until the next control takes it. Several separators in a row
        // therefore count as one, and one at the end of a list has no effect.
        bool begin = false;
        for (uint32_t id : ids) {
            if (id == 0) {
                begin = true;
                continue;
            }
            // A control beginning a cluster in one group shares its record with the
            // others; the mark is kept per group position by a copy.
            std::shared_ptr<RibbonControl> c = controls.at(id);
            // A markup label begins a cluster even without a "/" before it.
            const bool labelBegins = c->kind == RibbonControlKind::MarkupLabel;
            if (begin || labelBegins) {
                if (!c->beginGroup) {
                    // Marking the shared record itself would start a cluster wherever the command
                    // appears: 57642 begins one in group 41111 but follows 33834 without a break
                    // in group 40583.
                    auto marked = std::make_shared<RibbonControl>(*c);
                    marked->beginGroup = true;
                    c = marked;
                }
            }
            g.controls.push_back(c);
            begin = false;
        }
        groups[r.id] = std::move(g);
    }
    // A repeated call starts over instead of appending the tabs a second time. It drops this
    // object's hold on the old tabs, so item pointers obtained from GetControl must not be used
    // across it.
    m_tabs.clear();
    for (const RibbonTabRow& r : kRibbonTabRows) {
        auto t = std::make_shared<RibbonTab>();
        t->id = r.id;
        t->captionId = r.caption;
        t->mask = r.mask;
        // Each tab gets its own copy of a group, because visibility and items are kept per group
        // and tab. The copies still point to the same control records.
        for (uint32_t gid : RibbonIdList(r.groups))
            t->groups.push_back(std::make_shared<RibbonGroup>(groups.at(gid)));
        m_tabs.push_back(t);
    }
    // These commands belong to no group, so LoadRibbon would not reach them and GetControl does
    // not find them. Their records exist only to pass the icon ids and the width to
    // LoadRibbonIcon.
    for (const auto& row : kRibbonExtraIcons) {
        auto c = std::make_shared<RibbonControl>();
        c->commandId = row[0];
        c->normalIconId = row[1];
        c->disabledIconId = row[2];
        c->iconWidth = small;
        LoadRibbonIcon(c);
    }
    m_defined = true;
}

// Fills the defined tree with strings, icons and items. It can run again, for example after the
// string table has changed, but the items are then built anew and a later SetRibbonState must set
// their visibility again. It returns false only when nothing has been defined yet.
bool CRibbonSettings::LoadRibbon()
{
    if (!m_defined) {
        LOG_SCOPE(Log::ERR, "CRibbonSettings::LoadRibbon", "m_pRibbonBar has a null pointer!");
        return false;
    }
    for (const auto& tab : m_tabs) {
        tab->caption = LoadResString(uint32_t(tab->captionId));
        for (const auto& group : tab->groups) {
            group->caption = LoadResString(group->groupId);
            if (group->iconId != 0)
                LoadGroupIcon(group);
            // Without this a second load would double every control. It also invalidates the
            // pointers that GetControl returned earlier.
            group->items.clear();
            for (const auto& c : group->controls) {
                CRibbonItem item;
                item.id = int(c->commandId);
                // The item holds the state of one place in the ribbon, while the definition may be
                // shared with other places. State must therefore go into the item, not into def.
                item.def = c;
                // Markup labels keep an empty caption and description here.
                if (c->kind != RibbonControlKind::MarkupLabel)
                    SplitCommandString(LoadResString(c->commandId), item.description, item.caption);
                group->items.push_back(std::move(item));
                if (!c->noIcon)
                    LoadRibbonIcon(c);
            }
        }
    }
    m_loaded = true;
    return true;
}

// Applies a state word from the tabs down. A hidden tab or group ends the descent, so what lies
// below keeps the flags of the last state that reached it. A reader of those flags must therefore
// check the parents as well.
void CRibbonSettings::SetRibbonState(int stateWord, bool geoCodeSchemeSet)
{
    if (!m_loaded) {
        LOG_SCOPE(Log::ERR, "CRibbonSettings::SetRibbonState", "m_pRibbonBar has a null pointer!");
        return;
    }
    const uint32_t s = uint32_t(stateWord);
    for (const auto& tab : m_tabs) {
        bool visible = RibbonItemVisible(tab->mask, s);
        // The choice comes on top of the mask: with the scheme set 40953 is hidden, without it
        // 40213. The remaining one still shows only if its own mask passes.
        if ((geoCodeSchemeSet && tab->id == kMapTabCaption) || (!geoCodeSchemeSet && tab->id == kMapTabFull))
            visible = false;
        tab->visible = visible;
        if (!visible)
            continue;
        for (const auto& group : tab->groups) {
            group->visible = RibbonItemVisible(group->mask, s);
            if (!group->visible)
                continue;
            for (CRibbonItem& item : group->items) {
                bool on = RibbonItemVisible(item.def->mask, s);
                // Its mask 0x80018 alone would pass in state 0x8008, because RibbonItemVisible
                // asks for 0x80000 only with document bit 0x2000. This check hides it there.
                if (item.def->commandId == kUnprotectCommand && !(s & 0x80000))
                    on = false;
                item.visible = on;
                // Enabling follows visibility, so each call that reaches an item overwrites an
                // enabled state set elsewhere.
                item.enabled = on;
            }
        }
    }
}

// Returns the first item with the id in tab and group order, whether it is visible or not. A
// command on several tabs has one item for each place, and changing the returned one leaves the
// others as they are. The pointer belongs to the group's item list and lasts until LoadRibbon or
// DefineRibbon rebuilds it.
CRibbonItem* CRibbonSettings::GetControl(int id)
{
    if (!m_loaded) {
        LOG_SCOPE(Log::ERR, "CRibbonSettings::GetControl", "m_pRibbonBar is has a null pointer!");
        return nullptr;
    }
    for (const auto& tab : m_tabs)
        for (const auto& group : tab->groups)
            for (CRibbonItem& item : group->items)
                if (item.id == id)
                    return &item;
    return nullptr;
}

// Collects the ids of controls, groups, tabs and extra icons, not the tabs' caption ids. The set
// removes repeats, such as 33158, which stands twice among the extra icons, and makes the result
// ascending. It reads only the tables, so it works before DefineRibbon and includes command 33016
// whether or not evidence is enabled.
std::vector<uint32_t> RibbonCommandIds()
{
    std::set<uint32_t> ids;
    for (const RibbonControlRow& r : kRibbonControlRows)
        ids.insert(r.id);
    for (const RibbonGroupRow& r : kRibbonGroupRows)
        ids.insert(r.id);
    for (const RibbonTabRow& r : kRibbonTabRows)
        ids.insert(uint32_t(r.id));
    for (const auto& row : kRibbonExtraIcons)
        ids.insert(row[0]);
    // The File button and the quick access commands.
    for (uint32_t id : {40628u, 57600u, 57601u, 57603u, 40020u, 57643u, 57644u})
        ids.insert(id);
    return {ids.begin(), ids.end()};
}

} // namespace ui
