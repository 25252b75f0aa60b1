/*
 * Pins the positions of the standard layer names, the bounds of their look-up, and the names of
 * symbol kinds.
 */
#include "core/layer_names.h"

#include <gtest/gtest.h>

#include "core/diagram_util.h"

TEST(LayerNames, FixedOrderAndCaseInsensitiveLookUp)
{
    const auto& names = StandardLayerNames();
    ASSERT_EQ(names.size(), 20u);
    EXPECT_EQ(names[0], L"");
    EXPECT_EQ(names[8], L"Map");
    EXPECT_EQ(names[19], L"IconsLayer1");
    // The symbol bar's tab images use positions 1 to 8.
    EXPECT_EQ(FindStandardLayerName(L"field measurements", 1, 8), 3);
    // Vehicle is at position 9, just outside the range searched.
    EXPECT_EQ(FindStandardLayerName(L"Vehicle", 1, 8), -1);
    EXPECT_EQ(FindStandardLayerName(L"VEHICLE"), 9);
    EXPECT_EQ(FindStandardLayerName(L""), -1);
    // The out-of-range bounds are clamped to 0 and 19.
    EXPECT_EQ(FindStandardLayerName(L"Streets", -5, 99), 1);
}

TEST(DiagramUtil, SymbolKindNames)
{
    EXPECT_EQ(DiagramUtil::GetSymbolKindName(1), L"Form");
    EXPECT_EQ(DiagramUtil::GetSymbolKindName(5), L"Vehicle");
    EXPECT_EQ(DiagramUtil::GetSymbolKindName(0), L"Unspecified");
    EXPECT_EQ(DiagramUtil::GetSymbolKindName(6), L"Unspecified");
}
