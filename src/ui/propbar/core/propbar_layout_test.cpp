// Row layout of the attribute panel with fixed metrics, and the rotation icons.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ui/propbar/core/propbar_layout.h"

namespace {

using propbar::FixedMeasurer;
using propbar::PropBarItem;
using propbar::PropBarLayout;

// 8 px per 4 dialog units across, 16 px per 8 down (2 px per unit both ways).
const FixedMeasurer kMeasurer({8, 16}, 8, 6, 17);
const FixedMeasurer kNoContext({8, 16}, 8, 6, 17, false);

PropBarItem Item(const wchar_t* name, int width, int priority = 0, int row = 0, const wchar_t* label = L"")
{
    PropBarItem i;
    i.name = name;
    i.width = int16_t(width);
    i.priority = int16_t(priority);
    i.row = int16_t(row);
    i.label = label;
    return i;
}

TEST(PropBarLayout, LabelsControlsAndSpinRoom)
{
    PropBarLayout layout(kMeasurer);
    // Row start: the label is at least 30 units (60 px) and left-aligned.
    PropBarItem a = Item(L"line_width", 20, 0, 0, L"W:");
    auto p = layout.LayoutItem(a);
    EXPECT_TRUE(p.labelLeft);
    EXPECT_EQ(p.label.right - p.label.left, 60);
    EXPECT_EQ(p.control.left, 60);
    EXPECT_EQ(p.control.right - p.control.left, 40);
    EXPECT_EQ(p.control.top, 4);
    EXPECT_EQ(p.control.bottom, 30);
    ASSERT_TRUE(p.hasSpin);
    EXPECT_EQ(p.spin.left, 101);
    EXPECT_EQ(p.spin.right, 118);
    EXPECT_EQ(p.width, 60 + 40 + 17 + 1);

    // Not at the row start: the measured label (text + 2) then a 3-unit gap; prefix first.
    layout.x = 200;
    PropBarItem b = Item(L"line_pattern", 30, 0, 0, L"Pattern:");
    b.prefix = 5;
    p = layout.LayoutItem(b);
    EXPECT_FALSE(p.labelLeft);
    EXPECT_EQ(p.label.left, 210);
    EXPECT_EQ(p.label.right - p.label.left, 8 * 6 + 2);
    EXPECT_EQ(p.control.left, 210 + 50 + 6);
    EXPECT_FALSE(p.hasSpin);
    EXPECT_EQ(p.width, 10 + 50 + 6 + 60 + 1);

    // Without a measuring context the label is 4 units per character.
    PropBarLayout blind(kNoContext);
    PropBarItem c = Item(L"x", 0, 0, 0, L"abcdefghij");
    blind.x = 1;
    EXPECT_EQ(blind.LayoutItem(c).label.right - blind.LayoutItem(c).label.left, 80);
}

TEST(PropBarLayout, InnerTextsFlipSquaresAndTheFillChooserLabel)
{
    PropBarLayout layout(kMeasurer);
    // An inner text: 22 units plus the text's width, whatever the width was.
    PropBarItem t = Item(L"text_bold", 80);
    t.inner = L"Bold";
    auto p = layout.LayoutItem(t);
    EXPECT_EQ(t.width, 22);
    EXPECT_EQ(p.control.right - p.control.left, 44 + 24);

    // A flip button of width -24: a 24 px square, once it has its control id.
    PropBarItem f = Item(L"flip_frontToBack", -24);
    f.controlId = 33354;
    p = layout.LayoutItem(f);
    EXPECT_EQ(p.control.right - p.control.left, 24);
    EXPECT_EQ(p.control.bottom - p.control.top, 24);
    EXPECT_EQ(p.control.top, 4);
    // Taller than the row's control: moved up by half the difference.
    f.width = -30;
    p = layout.LayoutItem(f);
    EXPECT_EQ(p.control.top, 2);
    EXPECT_EQ(p.control.bottom, 32);
    // With an inner text it is 22 units plus the text.
    f.inner = L"Flip";
    p = layout.LayoutItem(f);
    EXPECT_EQ(p.control.right - p.control.left, 44 + 24);

    // The fill chooser's row-start label loses 3 px and so does the advance.
    PropBarItem fill = Item(L"fill_color_chooser", 10, 0, 0, L"Fill");
    fill.controlId = 4094;
    p = layout.LayoutItem(fill);
    EXPECT_EQ(p.label.right - p.label.left, 57);
    EXPECT_EQ(p.control.left, 57);

    // arrow_width has spin room only once its control id is set.
    PropBarItem arrow = Item(L"arrow_width", 10);
    EXPECT_FALSE(layout.LayoutItem(arrow).hasSpin);
    arrow.controlId = 4078;
    EXPECT_TRUE(layout.LayoutItem(arrow).hasSpin);
}

TEST(PropBarLayout, ShedsByPriorityAndGrowsTheFirstText)
{
    // Widths in px: each item 2 * width + 1.
    auto row = [] {
        return std::vector<PropBarItem>{Item(L"a", 50, 2), Item(L"b", 50, 1), Item(L"c", 50, 0), Item(L"d", 50, 2),
                                        Item(L"newline", 0, 0, 0), Item(L"text_content", 40, 0, 1),
                                        Item(L"text_content2", 10, 0, 1)};
    };
    struct Case {
        int panel;
        std::vector<std::wstring> kept;
        int grownWidth; // text_content's width after fitting
    } cases[] = {
        {500, {L"a", L"b", L"c", L"d", L"newline", L"text_content", L"text_content2"}, 80},
        {300, {L"b", L"c", L"newline", L"text_content", L"text_content2"}, 80},
        {150, {L"c", L"newline", L"text_content", L"text_content2"}, 40 + 24},
        {50, {L"c", L"newline", L"text_content", L"text_content2"}, 40 + 0},
        {121, {L"c", L"newline", L"text_content", L"text_content2"}, 40 + 9},
    };
    for (const Case& c : cases) {
        auto items = row();
        PropBarLayout layout(kMeasurer);
        layout.FitRows(items, c.panel);
        std::vector<std::wstring> names;
        int grown = 0;
        for (const auto& i : items) {
            names.push_back(i.name);
            if (i.name == L"text_content")
                grown = i.width;
        }
        EXPECT_EQ(names, c.kept) << c.panel;
        EXPECT_EQ(grown, c.grownWidth) << c.panel;
        EXPECT_EQ(layout.x, 0);
    }
}

TEST(PropBarLayout, RowsStartFifteenUnitsApartAfterTheFirst)
{
    PropBarLayout layout(kMeasurer);
    layout.x = 50;
    layout.NextRow();
    EXPECT_EQ(layout.x, 0);
    EXPECT_EQ(layout.y, 38);
    layout.NextRow();
    EXPECT_EQ(layout.y, 68);
}

TEST(PropBarLayout, RotationIcons)
{
    const double deg = std::numbers::pi / 180;
    struct Case {
        double radians;
        int icon;
    } cases[] = {
        {0.004, 3010},          {std::numbers::pi + 0.3, 3011}, {7 * deg, 3010},  {8 * deg, 3011},
        {172 * deg, 3021},      {173 * deg, 3010},              {-90 * deg, 3016}, {2 * std::numbers::pi, 3010},
        {-1e9, 3010},           {NAN, 3010},                    {30 * deg, 3012}, {4 * std::numbers::pi + 0.5, 3012},
    };
    for (const Case& c : cases)
        EXPECT_EQ(propbar::ChooseRotationIcon(c.radians), c.icon) << c.radians;
}

} // namespace
