// The property bar definition reader, the class key and the control tables.
#include <gtest/gtest.h>

#include "ui/propbar/core/propbar_controls.h"
#include "ui/propbar/core/propbar_definition.h"

namespace {

using propbar::PropBarDefinition;
using propbar::PropBarItem;

// Keeps list order and repeated names, so one comparison checks which items a class yields, how
// many there are and where they stand.
std::vector<std::wstring> Names(const std::vector<PropBarItem>& items)
{
    std::vector<std::wstring> out;
    for (const auto& i : items)
        out.push_back(i.name);
    return out;
}

// Three tests share this text, so an item added to a class shifts the indices and names they
// assert. Some parts are there to be passed over: the id "early" stands before its label, the
// second controls element gives text_content a width of 99, and one action has an empty id.
const wchar_t* const kDefinition = LR"(<propbar>
  <class>
    <item><id>early</id></item>
    <label>kcfwrap</label>
    <item width="40" prefix="4" priority="2"><id>line_width</id><textp>Own:</textp></item>
    <item><id>line_width</id></item>
    <item><id>text_static</id><textp>A</textp></item>
    <item><id>text_static</id><textp>B</textp></item>
    <item><id>text_static2</id></item>
    <item><id>text_static2</id></item>
    <item><id>newline</id></item>
    <item><id>newline</id></item>
    <item fs="!unit"><id>not_unit</id></item>
    <item fs="unit"><id>only_unit</id></item>
    <item width="0"><id>line_pattern</id></item>
    <item width="x12" maxlength="-7abc"><id>text_content</id></item>
  </class>
  <class><label>kcfwrap:sign</label><item><id>line_color_chooser</id></item></class>
  <class><label>hidden</label>
    <item><id>line_width</id></item><item><id>newline</id></item>
    <item><id>fill_color_chooser</id></item><item><id>newline</id></item>
    <item><id>text_content</id></item></class>
  <class><label>filtered</label><item fs="nothing"><id>line_width</id></item></class>
  <class><label>line_pattern</label><item><id>text_content</id></item></class>
  <controls>
    <item width="55"><id>line_width</id><textp>Width:</textp><tip>Line width</tip></item>
    <item width="60"><id>line_pattern</id><textp>Pattern:</textp></item>
  </controls>
  <controls><item width="99"><id>text_content</id></item></controls>
  <actions>
    <item><id>_width_</id><descrip>Width</descrip></item>
    <item><id></id><descrip>none</descrip></item>
    <item><id>_rows_</id><descrip>Rows</descrip></item>
  </actions>
</propbar>)";

TEST(PropBarDefinition, ReadsItemsAfterTheLabelWithDefinitionsFiltersAndRows)
{
    PropBarDefinition def;
    ASSERT_TRUE(def.Parse(kDefinition));
    // The empty second argument is the filter key. It keeps the fs="!unit" item and drops the
    // fs="unit" one, so not_unit sits at index 6 and only_unit is absent.
    auto items = def.ReadClass(L"kcfwrap", L"", 0);
    // Before the label: ignored. Duplicates dropped except newline and text_static.
    EXPECT_EQ(Names(items), (std::vector<std::wstring>{L"line_width", L"text_static", L"text_static", L"text_static2",
                                                        L"newline", L"newline", L"not_unit", L"line_pattern",
                                                        L"text_content"}));
    // Own width, prefix, label; the definition's tooltip stays.
    EXPECT_EQ(items[0].width, 40);
    EXPECT_EQ(items[0].prefix, 4);
    EXPECT_EQ(items[0].priority, 2);
    EXPECT_EQ(items[0].label, L"Own:");
    EXPECT_EQ(items[0].tip, L"Line width");
    // Width 0 keeps the definition's; texts from the definition; no prefix given: 0.
    EXPECT_EQ(items[7].width, 60);
    EXPECT_EQ(items[7].label, L"Pattern:");
    EXPECT_EQ(items[7].prefix, 0);
    // Only the first controls element is read; non-numbers count 0, "-7abc" is -7.
    EXPECT_EQ(items[8].width, 0);
    EXPECT_EQ(items[8].maxLength, -7);
    // Rows: a newline belongs to the row it ends; two newlines give an empty row.
    EXPECT_EQ(items[4].row, 0);
    // The first newline closes row 0. The second is the sole item of row 1, so not_unit starts row
    // 2.
    EXPECT_EQ(items[5].row, 1);
    EXPECT_EQ(items[6].row, 2);

    // "!unit" keeps every key but unit; "unit" only unit.
    EXPECT_EQ(Names(def.ReadClass(L"kcfwrap", L"unit", 0))[6], L"only_unit");
    EXPECT_EQ(def.ActionDescription(L"_width_"), L"Width");
    EXPECT_EQ(def.ActionDescription(L"_rows_"), L"Rows");
    // A key with no action gives an empty text, not an error.
    EXPECT_EQ(def.ActionDescription(L"_depth_"), L"");
    // The list keeps document order, ends each entry with a semicolon and leaves out the action
    // whose id is empty.
    EXPECT_EQ(def.Actions(), L"_width_=Width;_rows_=Rows;");
}

TEST(PropBarDefinition, ClassesByKeyAndTheirFallbacks)
{
    PropBarDefinition def;
    ASSERT_TRUE(def.Parse(kDefinition));
    // The colon is part of the key. "kcfwrap:sign" finds its own class with one item, not the
    // longer list of kcfwrap.
    EXPECT_TRUE(def.HasClass(L"kcfwrap:sign"));
    EXPECT_EQ(Names(def.ReadClass(L"kcfwrap:sign", L"", 0)), std::vector<std::wstring>{L"line_color_chooser"});
    // Every item filtered out: nothing (the panel falls back to "generic").
    EXPECT_TRUE(def.ReadClass(L"filtered", L"", 0).empty());
    // An unknown key gives the same empty list as a class whose items were all filtered out, so a
    // caller can't tell the two apart from the list alone.
    EXPECT_TRUE(def.ReadClass(L"nosuchclass", L"", 0).empty());
    // A control id recorded after the classes wins over an equal class key.
    EXPECT_FALSE(def.HasClass(L"line_pattern"));
    // Both calls must agree: the class labelled line_pattern holds text_content, but the same word
    // is an id in the controls element, so the item can't be reached under it.
    EXPECT_TRUE(def.ReadClass(L"line_pattern", L"", 0).empty());
}

TEST(PropBarDefinition, HiddenFillChooserLeavesNoEmptyRow)
{
    PropBarDefinition def;
    ASSERT_TRUE(def.Parse(kDefinition));
    // The baseline with no hide bits: two newlines make three rows, and text_content is in row 2.
    EXPECT_EQ(def.ReadClass(L"hidden", L"", 0).size(), 5u);
    // Bit 4 is the one that hides the fill colour picker in the control table further down. The
    // picker itself stays in the list; the newline after it is dropped, so five items become four.
    const auto items = def.ReadClass(L"hidden", L"", 4);
    EXPECT_EQ(Names(items), (std::vector<std::wstring>{L"line_width", L"newline", L"fill_color_chooser",
                                                        L"text_content"}));
    // With that newline gone, text_content moves up from row 2 to row 1 and shares the row with
    // the hidden picker.
    EXPECT_EQ(items.back().row, 1);
    // Other hide bits keep the row.
    EXPECT_EQ(def.ReadClass(L"hidden", L"", 2).size(), 5u);
}

TEST(PropBarDefinition, BadTextsGiveNoClasses)
{
    // An empty text, an unclosed element, plain words and two roots all fail to parse. The last
    // text is well formed but holds no classes.
    for (const wchar_t* text : {L"", L"<a>", L"not xml", L"<a/><b/>", L"<root/>"}) {
        PropBarDefinition def;
        const bool parsed = def.Parse(text);
        // ReadClass must stay callable after a failed Parse and answer with an empty list, which
        // is why the result of Parse is kept and not asserted first.
        EXPECT_TRUE(def.ReadClass(L"generic", L"", 0).empty()) << text;
        // A true result from Parse does not promise any class. The text is wrapped in a wstring
        // because comparing two wchar_t pointers would compare addresses.
        EXPECT_EQ(parsed, std::wstring(text) == L"<root/>") << text;
    }
}

TEST(PropBarDefinition, LocalisedTextsBeforeTheFilesWin)
{
    PropBarDefinition def;
    // The item has two textp elements and the first in document order must supply the label, so
    // whoever adds a localised text has to put it ahead of the existing one.
    ASSERT_TRUE(def.Parse(LR"(<p><class><label>x</label>
        <item><id>line_width</id><textp>Localised:</textp><textp>File:</textp></item></class></p>)"));
    // at(0) throws on an empty list, so a lost item fails the test where [0] would be undefined
    // behaviour.
    EXPECT_EQ(def.ReadClass(L"x", L"", 0).at(0).label, L"Localised:");
}

TEST(PropBarDefinition, TheCratersLongestLabelComesFromItsClass)
{
    PropBarDefinition def;
    ASSERT_TRUE(def.Parse(LR"(<p><class><label>kcrater</label><item><id>text_custom0</id></item>
        <item maxlength="24"><id>text_custom1</id></item><item maxlength="8"><id>text_custom2</id></item></class>
        <class><label>other</label><item maxlength="-3"><id>text_content</id></item></class></p>)"));
    // The items carry no maxlength, 24 and 8. The answer is the largest, not the last one read.
    EXPECT_EQ(def.ClassMaxLength(L"kcrater"), 24);
    // A negative maxlength does not count here: the only item has -3, yet the class answers 0,
    // just as an unknown class does. ReadClass, by contrast, hands a negative value through on the
    // item.
    EXPECT_EQ(def.ClassMaxLength(L"other"), 0);
    EXPECT_EQ(def.ClassMaxLength(L"none"), 0);
}

TEST(PropBarDefinition, ClassKeys)
{
    // No names give an empty key, the case of an empty selection.
    EXPECT_EQ(propbar::MakeClassKey({}), L"");
    EXPECT_EQ(propbar::MakeClassKey({propbar::MakeClassName(L"kCfWrap", L"Sign")}), L"kcfwrap:sign");
    // Two equal names still give "multiple": the number of names decides, not whether they differ.
    EXPECT_EQ(propbar::MakeClassKey({L"kCfWrap", L"kCfWrap"}), L"multiple");
    // With an empty second part no colon is added and the capitals stay as they are.
    EXPECT_EQ(propbar::MakeClassName(L"kRSymb", L""), L"kRSymb");
}

TEST(PropBarDefinition, BoundsAHostileClass)
{
    std::wstring text = L"<p><class><label>big</label>";
    // The ids run from n0 to n2999 and all differ, so dropping duplicates can't be what shortens
    // the list.
    for (int i = 0; i < 3000; ++i)
        text += L"<item><id>n" + std::to_wstring(i) + L"</id></item>";
    text += L"</class></p>";
    PropBarDefinition def;
    ASSERT_TRUE(def.Parse(text));
    // A class over the limit is cut to kMaxClassItems; it is neither refused by Parse nor returned
    // empty.
    EXPECT_EQ(def.ReadClass(L"big", L"", 0).size(), PropBarDefinition::kMaxClassItems);
}

TEST(PropBarControls, TablesAndHideBits)
{
    using propbar::ControlKind;
    struct Case {
        const wchar_t* name;
        ControlKind kind;
        int id;
        // The mask that hides the control, or 0 for a row that names no hide bit.
        uint32_t hiddenBy;
    } cases[] = {
        {L"dim_width", ControlKind::DimEdit, 4076, 0x800000},
        {L"line_width", ControlKind::SpinEdit, 4228, 1},
        {L"text_height", ControlKind::SpinEdit, 4683, 0x100},
        {L"struct_length", ControlKind::SpinEdit, 40711, 0x40},
        {L"fill_color_chooser", ControlKind::ColorPicker, 4094, 4},
        {L"line_color_chooser", ControlKind::ColorPicker, 4573, 0},
        {L"menu_more", ControlKind::IconButton, 4572, 0},
        {L"text_static_left", ControlKind::TextStatic, 0, 0},
        {L"custom_list", ControlKind::None, 0, 0},
        {L"whatever", ControlKind::None, 0, 0},
    };
    for (const Case& c : cases) {
        // A name without a control still returns a usable spec, with kind None and id 0, so
        // callers test the kind and need no separate failure path.
        const auto spec = propbar::FindControl(c.name);
        EXPECT_EQ(spec.kind, c.kind) << c.name;
        EXPECT_EQ(spec.id, c.id) << c.name;
        // Rows with a hide bit expect true. Rows with 0 pass an empty mask and expect false, so
        // one line serves both.
        EXPECT_EQ(propbar::IsHidden(spec, c.hiddenBy), c.hiddenBy != 0) << c.name;
        EXPECT_FALSE(propbar::IsHidden(spec, 0)) << c.name;
    }
    // The two colour pickers never share an id with the More button.
    EXPECT_NE(propbar::FindControl(L"line_color_chooser").id, propbar::FindControl(L"menu_more").id);
    // The dimension key links a control name to the data: "_rows_" is also the id under which the
    // definition's actions keep their description.
    EXPECT_EQ(propbar::FindControl(L"dim_nrows").dimensionKey, L"_rows_");
}

} // namespace
