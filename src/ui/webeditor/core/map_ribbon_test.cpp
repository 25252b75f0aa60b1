// The MAP tab's source box and opacity slider from what the page reports.
#include "ui/webeditor/core/map_ribbon.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(MapRibbon, SourceBoxListsEachLabelOnceInValueOrderAndSelectsTheChosenOne)
{
    const auto services = webeditor::ParseMapServices(
        R"([{"label":"None","value":0},{"label":"Aerial","value":2},{"label":"Streets","value":1},)"
        R"({"label":"aerial","value":3},{"label":"Caf\u00e9 Maps","value":4}])");
    const auto items = webeditor::MapSourceBoxItems(services);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], std::make_pair(std::wstring(L"Streets"), 1));
    EXPECT_EQ(items[1], std::make_pair(std::wstring(L"Aerial"), 2));
    EXPECT_EQ(items[2], std::make_pair(std::wstring(L"Caf\u00e9 Maps"), 4));
    // The label of service 2 selects the second item (its value 2); case does not count;
    // no label or an unknown one selects nothing.
    EXPECT_EQ(webeditor::MapSourceBoxSelection(items, "Aerial"), 1);
    EXPECT_EQ(webeditor::MapSourceBoxSelection(items, "AERIAL"), 1);
    EXPECT_EQ(webeditor::MapSourceBoxSelection(items, "Caf\xc3\xa9 Maps"), 2);
    EXPECT_EQ(webeditor::MapSourceBoxSelection(items, ""), -1);
    EXPECT_EQ(webeditor::MapSourceBoxSelection(items, "Street Atlas"), -1);
}

TEST(MapRibbon, OpacitySliderStepsOfFivePercent)
{
    // Every position sent comes back as the position of the opacity it set, so moving the
    // slider back there sends nothing.
    for (int p = 0; p <= 20; ++p) {
        const std::optional<std::string> text = webeditor::OpacityCommandValue(p, 0.8);
        if (p == 16) {
            EXPECT_FALSE(text) << "the current opacity's position";
            continue;
        }
        ASSERT_TRUE(text) << p;
        EXPECT_EQ(webeditor::OpacityPosition(std::stod(*text)), p) << *text;
        EXPECT_EQ(webeditor::OpacityPosition(p * webeditor::kOpacityStep), p);
        EXPECT_FALSE(webeditor::OpacityCommandValue(p, p * webeditor::kOpacityStep)) << p;
    }
    EXPECT_EQ(webeditor::OpacityCommandValue(15, 0.8), "0.750000");
    EXPECT_EQ(webeditor::OpacityCommandValue(0, 0.8), "0.000000");
    EXPECT_EQ(webeditor::OpacityPosition(0.72), 15);
    EXPECT_EQ(webeditor::OpacityPosition(std::nan("")), 0);
}

} // namespace
