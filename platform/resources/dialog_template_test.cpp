/*
 * Checks the dialog template, initialisation and layout parsers from three sides: against a text
 * listing of the English library's dialogs, against a small resource file compiled during the
 * test, and against bytes put together by hand. The two listing tests walk the same rows, where a
 * DIALOG row loads and parses a template and the CONTROL rows after it are matched to its items by
 * position, so row order matters. The first compares content and a few style bits, the second
 * whole style words built from lookup tables. The hand-built cases cover fields the library lacks
 * and the refusal of damaged input.
 */
#include "platform/resources/dialog_template.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/resources/dialog_init.h"
#include "platform/resources/resource_library.h"
#include "platform/resources/resource_test_util.h"
#include "platform/win32/unicode.h"

using namespace restest;

namespace {

constexpr uint32_t WS_VISIBLE_ = 0x10000000, WS_DISABLED_ = 0x08000000, WS_GROUP_ = 0x00020000,
                   WS_TABSTOP_ = 0x00010000, WS_CHILD_ = 0x40000000, WS_POPUP_ = 0x80000000,
                   WS_CAPTION_ = 0x00C00000, ES_PASSWORD_ = 0x20;

// An id that starts with a digit becomes a numeric key and other ids a named one: "1131" gives the
// number 1131, "IDD_PRINT_CUSTOM" stays a name. The cast is needed because std::isdigit is
// undefined for negative char values.
ResKey DialogKey(const std::string& id)
{
    return std::isdigit(static_cast<unsigned char>(id[0])) ? ResKey(uint32_t(std::stoul(id))) : ResKey(id);
}

// The window class of each kind, and whether it is a tab stop unless a note says otherwise.
struct KindInfo {
    // Compared as a whole with the parsed class, so kind, ordinal and name must agree together.
    DialogName cls;
    bool tabStop;
};

// Ord and Named leave the unused member at its default, as ReadName does after resetting its
// output. DialogName's equality covers the three members, so a stray value in the unused one would
// make equal names differ.
DialogName Ord(uint16_t n) { return {DialogName::Ordinal, n, {}}; }
DialogName Named(const wchar_t* s) { return {DialogName::Name, 0, s}; }

// Keyed by the kind words of the listing's CONTROL rows. A word that is missing here stops the
// transcription test, so a new kind in the listing needs an entry here and one in KindBase.
const std::map<std::string, KindInfo>& Kinds()
{
    static const std::map<std::string, KindInfo> kinds = {
        {"text", {Ord(0x82), false}}, {"centred text", {Ord(0x82), false}},
        {"right-aligned text", {Ord(0x82), false}}, {"text without word wrap", {Ord(0x82), false}},
        {"icon", {Ord(0x82), false}}, {"black frame", {Ord(0x82), false}},
        {"push button", {Ord(0x80), true}}, {"default push button", {Ord(0x80), true}},
        {"check box", {Ord(0x80), true}}, {"auto check box", {Ord(0x80), true}},
        {"radio button", {Ord(0x80), false}}, {"auto radio button", {Ord(0x80), false}},
        {"group box", {Ord(0x80), false}}, {"edit", {Ord(0x81), true}}, {"list box", {Ord(0x83), true}},
        {"drop-down list", {Ord(0x85), true}}, {"drop-down combo box", {Ord(0x85), true}},
        {"vertical scroll bar", {Ord(0x84), false}},
        {"list view (report view)", {Named(L"SysListView32"), true}},
        {"list view (icon view)", {Named(L"SysListView32"), true}},
        {"tree view", {Named(L"SysTreeView32"), true}}, {"tab control", {Named(L"SysTabControl32"), false}},
        {"date-time picker", {Named(L"SysDateTimePick32"), true}},
        {"month calendar", {Named(L"SysMonthCal32"), true}},
        {"progress bar", {Named(L"msctls_progress32"), false}},
        {"slider", {Named(L"msctls_trackbar32"), true}}, {"spin", {Named(L"msctls_updown32"), false}},
        {"link text", {Named(L"SysLink"), true}}, {"link button", {Named(L"MfcLink"), true}},
    };
    return kinds;
}

// Compares whole entries of a list separated by a comma and a space, not substrings. In "no tab
// stop, hidden" the note "hidden" is found but "tab stop" is not.
bool HasNote(const std::string& notes, const std::string& note)
{
    size_t start = 0;
    while (start <= notes.size()) {
        size_t end = notes.find(", ", start);
        if (notes.substr(start, end == std::string::npos ? std::string::npos : end - start) == note)
            return true;
        if (end == std::string::npos)
            break;
        // Steps over the two characters of the separator, so the next entry starts without a
        // leading space.
        start = end + 2;
    }
    return false;
}

// Every dialog of the listing, as the parser reads it from the built library: header,
// font and form, every control in template order with its class, text, place and the
// style bits its notes name, the combo items of the initialisation data in stored order,
// and the layout records.
TEST(DialogTemplate, EveryListedDialogReadsAsTranscribed)
{
    auto rows = ReadListing("dialogs_en-US.tsv");
    // These variables carry the current dialog from its DIALOG row to the CONTROL and INIT rows
    // that follow it.
    std::optional<DialogTemplate> t;
    std::optional<DialogInit> init;
    std::map<std::string, std::vector<std::wstring>> expectedItems;
    std::string dialogId;
    size_t controlIndex = 0, dialogs = 0, controls = 0;
    // The listing has no row that closes a dialog, so the checks that need all of its rows wait
    // until the next DIALOG row or the end of the loop. On the first call no template has been
    // read and nothing is checked. An ASSERT in here leaves just the lambda; the row loop carries
    // on.
    auto finishDialog = [&] {
        if (!t)
            return;
        // Finds template items that have no CONTROL row. The opposite case, a row without an item,
        // is stopped by the index check in the CONTROL branch.
        EXPECT_EQ(controlIndex, t->items.size()) << dialogId;
        for (const auto& [ctl, items] : expectedItems) {
            // Fails when the listing names combo items but the dialog has no initialisation data,
            // or has data that Parse refused.
            ASSERT_TRUE(init) << dialogId;
            EXPECT_EQ(init->ComboItems(uint16_t(std::stoi(ctl))), items) << dialogId << " " << ctl;
        }
        // The loop above looks just at controls the listing names. Comparing totals also finds
        // items stored for another control: with 3 listed items for one control and a fourth
        // stored for an unlisted one, the loop passes but 4 differs from 3.
        if (init) {
            size_t combos = 0;
            for (const auto& r : init->records)
                combos += r.message == CB_ADDSTRING_MSG;
            size_t expected = 0;
            for (const auto& [_, items] : expectedItems)
                expected += items.size();
            EXPECT_EQ(combos, expected) << dialogId;
        }
    };
    for (const auto& row : rows) {
        if (row[0] == "DIALOG") {
            // Must come before the assignments below, which replace the state that the previous
            // dialog's checks read.
            finishDialog();
            ASSERT_EQ(row.size(), 17u);
            dialogId = row[1];
            ++dialogs;
            controlIndex = 0;
            expectedItems.clear();
            std::string error;
            auto bytes = English().LoadDialogTemplate(DialogKey(dialogId));
            t = DialogTemplate::Parse(bytes, &error);
            ASSERT_TRUE(t) << dialogId << ": " << error;
            auto initBytes = English().LoadDialogInit(DialogKey(dialogId));
            // Empty bytes mean that the dialog has no initialisation record, which is normal and
            // must not be handed to Parse as if it were damaged data.
            init = initBytes.empty() ? std::nullopt : DialogInit::Parse(initBytes);
            EXPECT_EQ(t->title, Unicode::FromUtf8(Unescape(row[2]))) << dialogId;
            EXPECT_EQ(t->x, std::stoi(row[3])) << dialogId;
            EXPECT_EQ(t->y, std::stoi(row[4])) << dialogId;
            EXPECT_EQ(t->cx, std::stoi(row[5])) << dialogId;
            EXPECT_EQ(t->cy, std::stoi(row[6])) << dialogId;
            EXPECT_TRUE(t->hasFont) << dialogId;
            EXPECT_EQ(t->typeface, Unicode::FromUtf8(row[7])) << dialogId;
            EXPECT_EQ(t->pointSize, std::stoi(row[8])) << dialogId;
            // The parser reads weight, italic and charset in the extended form alone and leaves
            // them at 0 otherwise, so a classic dialog's row must hold 0 in these three columns.
            EXPECT_EQ(t->weight, std::stoi(row[9])) << dialogId;
            EXPECT_EQ(t->italic, std::stoi(row[10])) << dialogId;
            EXPECT_EQ(t->charset, std::stoi(row[11])) << dialogId;
            EXPECT_EQ(t->extended, row[12] == "extended") << dialogId;
            // An empty column stands for an absent menu. Otherwise the menu has to be stored by
            // name; an ordinal would fail the comparison.
            if (row[13].empty()) {
                EXPECT_EQ(t->menu.kind, DialogName::None) << dialogId;
            } else {
                EXPECT_EQ(t->menu, Named(Unicode::FromUtf8(row[13]).c_str())) << dialogId;
            }
            EXPECT_EQ(t->windowClass.kind, DialogName::None) << dialogId;
            EXPECT_EQ(t->items.size(), std::stoul(row[14])) << dialogId;
            auto layout = English().LoadDialogLayout(DialogKey(dialogId));
            // Works in both directions: a layout record the listing doesn't mention fails just as
            // a listed one that is missing does.
            EXPECT_EQ(!layout.empty(), row[15] == "layout") << dialogId;
            if (!layout.empty()) {
                auto parsed = DialogLayout::Parse(layout);
                ASSERT_TRUE(parsed) << dialogId;
                // The library's layout records hold the version and no entries. Records with
                // entries are covered by the DialogLayout test and the hand-built bytes further
                // down.
                EXPECT_TRUE(parsed->entries.empty()) << dialogId;
            }
            const std::string& styles = row[16];
            EXPECT_EQ((t->style & WS_POPUP_) != 0, HasNote(styles, "pop-up")) << dialogId;
            EXPECT_EQ((t->style & WS_CHILD_) != 0, HasNote(styles, "child")) << dialogId;
            // The caption style is two bits, 0x00800000 and 0x00400000, and both must be set. A
            // test for nonzero would also accept a dialog with a thin border alone, which is
            // 0x00800000.
            EXPECT_EQ((t->style & WS_CAPTION_) == WS_CAPTION_, HasNote(styles, "caption")) << dialogId;
            EXPECT_EQ((t->style & WS_VISIBLE_) != 0, HasNote(styles, "visible")) << dialogId;
            EXPECT_EQ((t->style & WS_DISABLED_) != 0, HasNote(styles, "disabled")) << dialogId;
            // This bit belongs to the extended style word. In the ordinary style word the same
            // value 0x10000 is a maximize box for a dialog and a tab stop for a control.
            EXPECT_EQ((t->exStyle & 0x10000) != 0, HasNote(styles, "control parent")) << dialogId;
        } else if (row[0] == "CONTROL") {
            // Stops on a CONTROL row that comes before the first DIALOG row, when there is no
            // template to compare with.
            ASSERT_TRUE(t);
            ASSERT_EQ(row.size(), 10u);
            ASSERT_LT(controlIndex, t->items.size()) << dialogId;
            // Rows and items are paired by position and not by id, so the listing must keep the
            // template's order. Ids could not serve as the key if a dialog used one for several
            // controls.
            const DialogItem& item = t->items[controlIndex++];
            ++controls;
            const std::string where = dialogId + "/" + row[2];
            const std::string& notes = row[9];
            // Asserted before the lookup because at() throws on a missing key; this way the
            // failure names the unknown kind.
            ASSERT_TRUE(Kinds().count(row[3])) << row[3];
            const KindInfo& kind = Kinds().at(row[3]);
            EXPECT_EQ(item.id, std::stoi(row[2])) << where;
            EXPECT_EQ(item.windowClass, kind.cls) << where;
            // ReadName gives a control with empty text the kind None, not a name of length zero,
            // so an empty column is compared with a default DialogName.
            EXPECT_EQ(item.title, row[4].empty() ? DialogName{} : Named(Unicode::FromUtf8(Unescape(row[4])).c_str()))
                << where;
            EXPECT_EQ(item.x, std::stoi(row[5])) << where;
            EXPECT_EQ(item.y, std::stoi(row[6])) << where;
            EXPECT_EQ(item.cx, std::stoi(row[7])) << where;
            EXPECT_EQ(item.cy, std::stoi(row[8])) << where;
            EXPECT_TRUE(item.style & WS_CHILD_) << where;
            // The listing notes the exception, not the rule: a control is taken as visible unless
            // it is noted as hidden, hence the comparison with == 0.
            EXPECT_EQ((item.style & WS_VISIBLE_) == 0, HasNote(notes, "hidden")) << where;
            EXPECT_EQ((item.style & WS_DISABLED_) != 0, HasNote(notes, "disabled")) << where;
            EXPECT_EQ((item.style & WS_GROUP_) != 0, HasNote(notes, "group start")) << where;
            // The kind sets the default and the note can just switch it off. A push button needs
            // the bit unless it has "no tab stop"; static text must lack it with or without the
            // note.
            EXPECT_EQ((item.style & WS_TABSTOP_) != 0, kind.tabStop && !HasNote(notes, "no tab stop")) << where;
            // The meaning of the low style bits depends on the control class. For a list box or
            // combo box 0x20 is "owner-drawn variable", so the password test is limited to edits.
            if (row[3] == "edit") {
                EXPECT_EQ((item.style & ES_PASSWORD_) != 0, HasNote(notes, "password")) << where;
            }
            EXPECT_TRUE(item.creationData.empty()) << where;
        } else if (row[0] == "INIT") {
            ASSERT_EQ(row.size(), 4u);
            // Items are appended in row order, and ComboItems returns them in stored order, so the
            // comparison in finishDialog also checks the sequence.
            expectedItems[row[2]].push_back(Unicode::FromUtf8(row[3]));
        } else {
            FAIL() << "unknown row " << row[0];
        }
    }
    // The last dialog has no DIALOG row after it to start its checks.
    finishDialog();
    // Fixed totals, so that a shortened or empty listing can't pass by having fewer rows to
    // compare.
    EXPECT_EQ(dialogs, 84u);
    EXPECT_EQ(controls, 608u);
}

// Goes through the library's directory instead of the listing, so a dialog or record that the
// listing leaves out shows up here. The sets count an id once even if it has several entries.
TEST(DialogTemplate, InventoryOfDialogsAndTheirRecords)
{
    std::set<std::string> dialogs, inits, layouts;
    for (const auto& e : English().Directory().Entries()) {
        // The kind of key is tested before its value is read. Dialogs and initialisation records
        // have numeric types, while layouts are stored under a named type.
        if (!e.type.IsName() && e.type.Number() == RT_DIALOG)
            dialogs.insert(e.id.ToString());
        if (!e.type.IsName() && e.type.Number() == RT_DLGINIT)
            inits.insert(e.id.ToString());
        if (e.type.IsName() && e.type.Name() == RT_DIALOG_LAYOUT)
            layouts.insert(e.id.ToString());
    }
    EXPECT_EQ(dialogs.size(), 84u);
    EXPECT_EQ(dialogs.count("IDD_PRINT_CUSTOM"), 1u);
    // The one named dialog is left out because std::stoi would throw on it.
    for (const auto& id : dialogs)
        if (id != "IDD_PRINT_CUSTOM") {
            EXPECT_TRUE(std::stoi(id) >= 156 && std::stoi(id) <= 41083) << id;
        }
    EXPECT_EQ(inits, (std::set<std::string>{"225", "226", "232", "239", "1091", "1131"}));
    EXPECT_EQ(layouts, (std::set<std::string>{"224", "225", "226", "227", "232", "236", "237", "240", "1091",
                                              "2415", "41083"}));
}

// What the listing cannot show: the empty caption under a caption style, the unresolved
// menu name, the link button's tagged initialisation text and 16-bit classic ids.
TEST(DialogTemplate, PartEdgeCases)
{
    auto d1090 = DialogTemplate::Parse(English().LoadDialogTemplate(1090));
    // Asserted first because the lines below dereference the optional.
    ASSERT_TRUE(d1090);
    EXPECT_TRUE(d1090->title.empty());
    EXPECT_EQ(d1090->style & WS_CAPTION_, WS_CAPTION_);

    auto d1131 = DialogTemplate::Parse(English().LoadDialogTemplate(1131));
    ASSERT_TRUE(d1131);
    EXPECT_FALSE(d1131->extended);
    EXPECT_EQ(d1131->menu, Named(L"IDR_EDIT_TEXT"));
    EXPECT_TRUE(English().LoadMenu(ResKey("IDR_EDIT_TEXT")) == std::nullopt);

    auto init232 = DialogInit::Parse(English().LoadDialogInit(232));
    ASSERT_TRUE(init232);
    // Points into init232's own records, so it is valid while init232 lives and its vector is left
    // unchanged.
    const DialogInitRecord* link = nullptr;
    for (const auto& r : init232->records)
        if (r.controlId == 40987)
            link = &r;
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->message, WM_MFC_INITCTRL_MSG);
    // The whole data is compared, which also shows that this record has no closing zero byte: one
    // would make the string longer than the literal. Combo box items, in contrast, end in a zero.
    EXPECT_EQ(std::string(link->data.begin(), link->data.end()),
              "<MFCLink_Url></MFCLink_Url><MFCLink_UrlPrefix></MFCLink_UrlPrefix><MFCLink_Tooltip></MFCLink_Tooltip>"
              "<MFCLink_FullTextTooltip>FALSE</MFCLink_FullTextTooltip>");
    // A tag that is present with nothing inside gives an empty string, while an absent tag, as two
    // lines below, gives no value. Callers can tell the two apart.
    EXPECT_EQ(link->Tag("MFCLink_Url"), std::wstring());
    EXPECT_EQ(link->Tag("MFCLink_FullTextTooltip"), std::wstring(L"FALSE"));
    EXPECT_EQ(link->Tag("MFCEditBrowse_Mode"), std::nullopt);

    auto print = DialogTemplate::Parse(English().LoadDialogTemplate(ResKey("IDD_PRINT_CUSTOM")));
    ASSERT_TRUE(print);
    EXPECT_FALSE(print->extended);
    EXPECT_EQ(print->items.back().id, 1038);
    auto d1346 = DialogTemplate::Parse(English().LoadDialogTemplate(1346));
    ASSERT_TRUE(d1346);
    EXPECT_FALSE(d1346->extended);
}

// The style words of the listing, as Windows defines their bits: a control's own style
// word (low 16 bits) holds exactly its kind and the bits its notes name, and its window
// and extended bits those the notes name; a dialog's style is exactly its words' bits.
namespace stylebits {

// A pair of masks, for the style and the extended style word. Table entries are combined with OR,
// so their order doesn't matter.
struct Bits {
    uint32_t style = 0, ex = 0;
};

// Kind -> family and the control's own style bits before any note.
const std::map<std::string, std::pair<std::string, uint32_t>>& KindBase()
{
    // The family is kept beside the bits because one number means different things in different
    // classes: 0x7 is a black frame for a static control and a group box for a button. The link
    // button belongs to the button family here, so button notes such as "flat" apply to it
    // although its window class has another name. The 0x80 of an edit is a default that the note
    // "no horizontal scrolling" takes away again.
    static const std::map<std::string, std::pair<std::string, uint32_t>> kinds = {
        {"text", {"static", 0x0}}, {"centred text", {"static", 0x1}}, {"right-aligned text", {"static", 0x2}},
        {"text without word wrap", {"static", 0xC}}, {"icon", {"static", 0x3}}, {"black frame", {"static", 0x7}},
        {"push button", {"button", 0x0}}, {"default push button", {"button", 0x1}}, {"check box", {"button", 0x2}},
        {"auto check box", {"button", 0x3}}, {"radio button", {"button", 0x4}},
        {"auto radio button", {"button", 0x9}}, {"group box", {"button", 0x7}}, {"edit", {"edit", 0x80}},
        {"list box", {"listbox", 0x0}}, {"drop-down list", {"combo", 0x3}}, {"drop-down combo box", {"combo", 0x2}},
        {"vertical scroll bar", {"scrollbar", 0x1}}, {"list view (report view)", {"listview", 0x1}},
        {"list view (icon view)", {"listview", 0x0}}, {"tree view", {"treeview", 0x0}}, {"tab control", {"tab", 0x0}},
        {"date-time picker", {"datetime", 0x0}}, {"month calendar", {"monthcal", 0x0}},
        {"progress bar", {"progress", 0x0}}, {"slider", {"slider", 0x0}}, {"spin", {"spin", 0x0}},
        {"link text", {"link", 0x0}}, {"link button", {"button", 0x0}}, {"edit with browse button", {"edit", 0x80}},
    };
    return kinds;
}

// (family or "" for any) + note -> bits; style bits above 0xFFFF are window styles.
const std::map<std::pair<std::string, std::string>, Bits>& NoteBits()
{
    // The family is part of the key because the same words set different bits: "sorted" is 0x2 for
    // a list box but 0x100 for a combo box, and "hot tracking" is 0x200 for a tree view but 0x40
    // for a tab control. Entries with an empty family hold for controls in general and touch just
    // window or extended bits, whose meaning doesn't depend on the class.
    static const std::map<std::pair<std::string, std::string>, Bits> notes = {
        {{"", "border"}, {0x00800000, 0}}, {{"", "vertical scroll bar"}, {0x00200000, 0}},
        {{"", "horizontal scroll bar"}, {0x00100000, 0}}, {{"", "clips siblings"}, {0x04000000, 0}},
        {{"", "transparent"}, {0, 0x20}}, {{"", "static edge"}, {0, 0x20000}},
        {{"", "right-aligned extended style"}, {0, 0x1000}},
        {{"static", "no prefix"}, {0x80, 0}}, {{"static", "centred vertically"}, {0x200, 0}},
        {{"button", "flat"}, {0x8000, 0}},
        {{"edit", "multi-line"}, {0x4, 0}}, {{"edit", "password"}, {0x20, 0}},
        {{"edit", "scrolls vertically"}, {0x40, 0}}, {{"edit", "keeps selection shown"}, {0x100, 0}},
        {{"edit", "read-only"}, {0x800, 0}}, {{"edit", "accepts Enter"}, {0x1000, 0}},
        {{"edit", "digits only"}, {0x2000, 0}},
        {{"listbox", "notify"}, {0x1, 0}}, {{"listbox", "sorted"}, {0x2, 0}},
        {{"listbox", "owner-drawn fixed"}, {0x10, 0}}, {{"listbox", "owner-drawn variable"}, {0x20, 0}},
        {{"listbox", "has strings"}, {0x40, 0}}, {{"listbox", "tab stops in text"}, {0x80, 0}},
        {{"listbox", "no integral height"}, {0x100, 0}}, {{"listbox", "multi-column"}, {0x200, 0}},
        {{"listbox", "scroll bar always shown"}, {0x1000, 0}}, {{"listbox", "no selection"}, {0x4000, 0}},
        {{"combo", "owner-drawn fixed"}, {0x10, 0}}, {{"combo", "owner-drawn variable"}, {0x20, 0}},
        {{"combo", "scrolls horizontally"}, {0x40, 0}}, {{"combo", "sorted"}, {0x100, 0}},
        {{"combo", "has strings"}, {0x200, 0}}, {{"combo", "no integral height"}, {0x400, 0}},
        {{"listview", "single selection"}, {0x4, 0}}, {{"listview", "selection always shown"}, {0x8, 0}},
        {{"listview", "sorted ascending"}, {0x10, 0}}, {{"listview", "shared image lists"}, {0x40, 0}},
        {{"listview", "auto-arrange"}, {0x100, 0}}, {{"listview", "no column header"}, {0x4000, 0}},
        {{"listview", "header not sortable"}, {0x8000, 0}},
        {{"treeview", "expand buttons"}, {0x1, 0}}, {{"treeview", "lines"}, {0x2, 0}},
        {{"treeview", "lines at root"}, {0x4, 0}}, {{"treeview", "no drag and drop"}, {0x10, 0}},
        {{"treeview", "selection always shown"}, {0x20, 0}}, {{"treeview", "no tooltips"}, {0x80, 0}},
        {{"treeview", "check boxes"}, {0x100, 0}}, {{"treeview", "hot tracking"}, {0x200, 0}},
        {{"treeview", "full-row selection"}, {0x1000, 0}}, {{"treeview", "uneven item heights"}, {0x4000, 0}},
        {{"tab", "labels on the left"}, {0x20, 0}}, {{"tab", "hot tracking"}, {0x40, 0}},
        {{"tab", "buttons"}, {0x100, 0}}, {{"tab", "multi-line"}, {0x200, 0}}, {{"tab", "fixed width"}, {0x400, 0}},
        {{"tab", "never takes focus"}, {0x8000, 0}},
        {{"slider", "automatic ticks"}, {0x1, 0}},
        {{"spin", "sets its buddy's number"}, {0x2, 0}}, {{"spin", "aligned right of its buddy"}, {0x4, 0}},
        {{"spin", "takes the previous control as buddy"}, {0x10, 0}}, {{"spin", "arrow keys"}, {0x20, 0}},
        {{"monthcal", "no circle around today"}, {0x8, 0}},
        {{"datetime", "time format with up-down arrows"}, {0x9, 0}},
        {{"datetime", "right-aligned drop-down"}, {0x20, 0}},
    };
    return notes;
}

// Maps the words of a DIALOG row's style column to bits. Some overlap: "caption" already contains
// the "thin border" bit, and "shell font" contains 0x40, which the test sets for each dialog
// anyway. Combining with OR makes such repeats harmless.
const std::map<std::string, Bits>& DialogWords()
{
    static const std::map<std::string, Bits> words = {
        {"pop-up", {0x80000000u, 0}}, {"child", {0x40000000, 0}}, {"caption", {0x00C00000, 0}},
        {"system menu", {0x00080000, 0}}, {"thin border", {0x00800000, 0}}, {"visible", {0x10000000, 0}},
        {"disabled", {0x08000000, 0}}, {"clips siblings", {0x04000000, 0}}, {"clips children", {0x02000000, 0}},
        {"resizable frame", {0x00040000, 0}}, {"maximize box", {0x00010000, 0}}, {"3D look", {0x4, 0}},
        {"modal frame", {0x80, 0}}, {"control container", {0x400, 0}}, {"centred", {0x800, 0}},
        {"shell font", {0x48, 0}}, {"control parent", {0, 0x10000}}, {"static edge", {0, 0x20000}},
        {"tool window", {0, 0x80}},
    };
    return words;
}

// Splits on a comma and a space. An empty list gives no words, so a row without notes adds no bits
// and doesn't trigger the lookup of an empty word.
std::vector<std::string> Words(const std::string& list)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(", ", start);
        out.push_back(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return out;
}

} // namespace stylebits

TEST(DialogTemplate, EveryListedStyleWordSetsItsBits)
{
    using namespace stylebits;
    // The four window bits that notes can name: border, both scroll bars and clipping of siblings.
    // Visible, disabled, group, tab stop and child are left out because the transcription test
    // compares them.
    constexpr uint32_t kWindowBits = 0x00800000 | 0x00200000 | 0x00100000 | 0x04000000;
    std::optional<DialogTemplate> t;
    std::string dialogId;
    size_t index = 0, checked = 0;
    for (const auto& row : ReadListing("dialogs_en-US.tsv")) {
        if (row[0] == "DIALOG") {
            dialogId = row[1];
            index = 0;
            t = DialogTemplate::Parse(English().LoadDialogTemplate(DialogKey(dialogId)));
            ASSERT_TRUE(t) << dialogId;
            // The start value is the DS_SETFONT bit, which has no word of its own in the listing.
            Bits want{0x40, 0}; // every template names its font
            for (const auto& w : Words(row[16])) {
                // An unknown word stops the test instead of being skipped, so a misspelt one can't
                // go unnoticed.
                ASSERT_TRUE(DialogWords().count(w)) << dialogId << ": " << w;
                want.style |= DialogWords().at(w).style;
                want.ex |= DialogWords().at(w).ex;
            }
            // Equality of the full words means that a bit set in the template but not named in the
            // listing fails as well.
            EXPECT_EQ(t->style, want.style) << dialogId;
            EXPECT_EQ(t->exStyle, want.ex) << dialogId;
        } else if (row[0] == "CONTROL") {
            ASSERT_TRUE(t);
            ASSERT_LT(index, t->items.size()) << dialogId;
            const DialogItem& item = t->items[index++];
            const std::string where = dialogId + "/" + row[2];
            ASSERT_TRUE(KindBase().count(row[3])) << where << ": " << row[3];
            const auto& [family, base] = KindBase().at(row[3]);
            Bits want{base, 0};
            // Edits have a border unless noted otherwise. It is added here and not in KindBase,
            // which holds just the control's own low 16 bits.
            if (family == "edit")
                want.style |= 0x00800000;
            for (const auto& n : Words(row[9])) {
                // These notes have no entry in NoteBits, so without the skip the assertion below
                // would stop on them.
                if (n == "hidden" || n == "disabled" || n == "group start" || n == "no tab stop")
                    continue; // checked with the transcription
                // The next two notes remove a default instead of adding a bit, which the OR of the
                // table lookup cannot express.
                if (n == "no horizontal scrolling" && family == "edit") {
                    want.style &= ~0x80u;
                    continue;
                }
                if (n == "no border") {
                    want.style &= ~0x00800000u;
                    continue;
                }
                // Tries the control's own family first, then the general entries. "border" on a
                // list box is not found under its family and comes from the general entry.
                auto it = NoteBits().find({family, n});
                if (it == NoteBits().end())
                    it = NoteBits().find({"", n});
                ASSERT_NE(it, NoteBits().end()) << where << ": " << n;
                want.style |= it->second.style;
                want.ex |= it->second.ex;
            }
            // An edit noted "multi-line, vertical scroll bar" starts at 0x80, gains 0x00800000 for
            // its border, then 0x4 and 0x00200000, which makes 0x00A00084. The low half 0x0084 is
            // compared here and the high bits on the next line.
            EXPECT_EQ(item.style & 0xFFFF, want.style & 0xFFFF) << where;
            EXPECT_EQ(item.style & kWindowBits, want.style & kWindowBits) << where;
            // Not masked, so an extended style bit that no note names is reported too.
            EXPECT_EQ(item.exStyle, want.ex) << where;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 608u);
}

// A locale may give its controls layout entries; the compiler writes them and the reader
// returns them in control order.
TEST(DialogLayout, EntriesOfALocaleReachTheReader)
{
    TempDir dir("dialog_template_test");
    // Two controls but one LAYOUT line, so that the record ends up with fewer entries than the
    // dialog has items.
    WriteFile(dir.path() / "src" / "dialogs.txt",
              "DIALOG 9\nFORM extended\nCAPTION \"C\"\nAT 0 0 SIZE 90 40\nFONT \"F\" 8\n"
              "STYLE \"pop-up, caption\"\nCONTROL 1 \"default push button\" \"OK\" AT 5 5 SIZE 20 10\n"
              "CONTROL 2 \"push button\" \"Cancel\" AT 30 5 SIZE 20 10\nLAYOUT 100 100 0 0\nEND\n");
    // The compiler runs as a separate process: the test needs python3 under /usr/bin and finds the
    // script relative to the test data directory. Its exit status is asserted before the output
    // file is read.
    const std::string cmd = (std::string("/usr/bin/python3 ") + VISTREL_TEST_DATA_DIR + "/../../tools/rescomp.py ") +
                            (dir.path() / "src").string() + " --bin " + (dir.path() / "out.bin").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string bytes = ReadFile(dir.path() / "out.bin");
    auto directory = ResourceDirectory::Parse({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    ASSERT_TRUE(directory);
    auto layout = directory->Find(ResKey(RT_DIALOG_LAYOUT), 9);
    ASSERT_TRUE(layout);
    auto parsed = DialogLayout::Parse(*layout);
    ASSERT_TRUE(parsed);
    // One entry for two items. Code that walks both lists has to be bounded by the shorter one.
    ASSERT_EQ(parsed->entries.size(), 1u);
    EXPECT_EQ(parsed->entries[0].moveX, 100);
    EXPECT_EQ(parsed->entries[0].moveY, 100);
    EXPECT_EQ(parsed->entries[0].sizeX, 0);
    auto t = DialogTemplate::Parse(*directory->Find(RT_DIALOG, 9));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->items.size(), 2u);
}

// --- hand-built bytes

struct Bytes {
    // The buffer grows as calls are chained; the writers return the object itself so that a record
    // can be written as one expression.
    std::vector<uint8_t> b;
    Bytes& u8(uint8_t v) { return b.push_back(v), *this; }
    // Low byte first, the order in which resource data is stored: u16(0x0403) appends 03 and then
    // 04. u32 builds on this with the low half first.
    Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    Bytes& text(const char* s)
    {
        // Widens each character to one 16-bit unit. Going through uint8_t keeps characters above
        // 0x7F from being sign-extended. An empty string writes just the closing zero.
        for (; *s; ++s)
            u16(uint8_t(*s));
        return u16(0);
    }
    // Pads with zero bytes to the next multiple of four: 5 bytes become 8, while 8 stay 8. The
    // parser expects items to start at such offsets.
    Bytes& align() { return b.resize((b.size() + 3) & ~size_t(3)), *this; }
    // A view of the buffer, valid until the next call that makes it grow.
    std::span<const uint8_t> span() const { return b; }
};

// Writes a complete extended header with its font and no items. The count is stored as given, so a
// caller has to append that many items, or leave them out to test a false count.
Bytes ExtendedDialog(uint16_t count)
{
    Bytes d;
    d.u16(1).u16(0xFFFF).u32(7).u32(0).u32(0x80000000 | DS_SETFONT).u16(count);
    d.u16(1).u16(2).u16(30).u16(40).u16(0xFFFF).u16(99).text("Cls").text("T");
    d.u16(9).u16(700).u8(1).u8(0).text("F");
    return d;
}

TEST(DialogTemplate, ReadsHandBuiltFormsAndRefusesDamage)
{
    Bytes ext = ExtendedDialog(1);
    // The item has a control id wider than 16 bits, an ordinal as its title and three bytes of
    // creation data, so that these paths are read at least once. Style 0x50000000 is child plus
    // visible.
    ext.align().u32(55).u32(0).u32(0x50000000).u16(1).u16(2).u16(3).u16(4).u32(0x12345678);
    ext.u16(0xFFFF).u16(0x80).u16(0xFFFF).u16(7).u16(3).u8(1).u8(2).u8(3);
    auto t = DialogTemplate::Parse(ext.span());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->helpId, 7u);
    EXPECT_EQ(t->menu, Ord(99));
    EXPECT_EQ(t->windowClass, Named(L"Cls"));
    EXPECT_EQ(t->weight, 700);
    EXPECT_EQ(t->italic, 1);
    ASSERT_EQ(t->items.size(), 1u);
    EXPECT_EQ(t->items[0].helpId, 55u);
    EXPECT_EQ(t->items[0].id, 0x12345678);
    EXPECT_EQ(t->items[0].title, Ord(7));
    EXPECT_EQ(t->items[0].creationData, (std::vector<uint8_t>{1, 2, 3}));

    Bytes classic;
    // The style lacks the DS_SETFONT bit, so the caption is followed directly by the item. The
    // upper half of the style is 0x4000, not 0xFFFF, which is how the parser recognises the
    // classic form.
    classic.u32(0x40000000).u32(0).u16(1).u16(0).u16(0).u16(10).u16(10).u16(0).u16(0).text("");
    classic.align().u32(0x50000000).u32(0).u16(0).u16(0).u16(5).u16(5).u16(0xFFFF).u16(0xFFFF).u16(0x82);
    classic.text("x").u16(0);
    auto c = DialogTemplate::Parse(classic.span());
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->extended);
    EXPECT_FALSE(c->hasFont);
    // The stored id 0xFFFF is read as a signed 16-bit value before it is widened, so it arrives as
    // -1 and not 65535.
    EXPECT_EQ(c->items[0].id, -1);

    std::string error;
    struct Case {
        std::vector<uint8_t> bytes;
        const char* why;
    } cases[] = {
        {{}, "cut short"},
        {std::vector<uint8_t>(ext.b.begin(), ext.b.end() - 1), "creation data"},
        {ExtendedDialog(40000).b, "count exceeds"},
        {std::vector<uint8_t>(ext.b.begin(), ext.b.begin() + 40), "runs past"},
        {[] { auto b = ExtendedDialog(0).b; b[0] = 2; return b; }(), "version"},
    };
    for (const auto& k : cases) {
        EXPECT_FALSE(DialogTemplate::Parse(k.bytes, &error)) << k.why;
        // Looks for a piece of the message, which shows that the input was refused at the intended
        // check and not at an earlier one.
        EXPECT_NE(error.find(k.why), std::string::npos) << error;
    }
}

TEST(DialogInit, RecordsLayoutsAndDamage)
{
    Bytes init;
    // The byte count 5 includes the closing zero, which ComboItems leaves out of the text. Byte
    // 0xE9 is é in Windows-1252.
    init.u16(4180).u16(0x0403).u32(5).u8('H').u8(0xE9).u8('a').u8('t').u8(0);
    // The first record takes 13 bytes and this one follows at once, so records are not padded to
    // an even offset. The final zero control id is the end mark.
    init.u16(4180).u16(0x0403).u32(2).u8('L').u8(0).u16(0);
    auto parsed = DialogInit::Parse(init.span());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->ComboItems(4180), (std::vector<std::wstring>{L"H\u00e9at", L"L"}));
    EXPECT_TRUE(parsed->ComboItems(1).empty());

    auto noEnd = init.b;
    // Takes away the two-byte end mark. The data then stops exactly after a whole record and must
    // still be refused.
    noEnd.resize(noEnd.size() - 2);
    EXPECT_FALSE(DialogInit::Parse(noEnd));
    Bytes huge;
    // A count close to the 32-bit maximum with two bytes after it; it has to be compared with what
    // is left before data is copied.
    huge.u16(1).u16(0x0403).u32(0xFFFFFFF0).u16(0);
    EXPECT_FALSE(DialogInit::Parse(huge.span()));

    Bytes layout;
    // Version 0, then one entry in the order moveX, moveY, sizeX, sizeY.
    layout.u16(0).u16(100).u16(0).u16(50).u16(0);
    auto l = DialogLayout::Parse(layout.span());
    ASSERT_TRUE(l);
    ASSERT_EQ(l->entries.size(), 1u);
    EXPECT_EQ(l->entries[0].moveX, 100);
    EXPECT_EQ(l->entries[0].sizeX, 50);
    // Five bytes are the version and three bytes of an entry that needs eight.
    EXPECT_FALSE(DialogLayout::Parse(std::span(layout.b).first(5)));
    // Index 2 is the low byte of moveX, just after the version, so the value becomes 101 and
    // passes the limit of 100.
    layout.b[2] = 101;
    EXPECT_FALSE(DialogLayout::Parse(layout.span()));
    EXPECT_FALSE(DialogLayout::Parse(std::vector<uint8_t>{1, 0}));
    // Empty input lacks even the version, so it is refused, whereas a version of 0 with nothing
    // after it is a valid layout without entries.
    EXPECT_FALSE(DialogLayout::Parse(std::vector<uint8_t>{}));
}

} // namespace
