#include <gtest/gtest.h>

#include "shapes/nav_item.h"
#include "shapes/shape.h"

TEST(NavItem, RowsAndConnectors)
{
    NavEntry scene, a, b, c;
    scene.level = 0;
    a.level = 1;
    b.level = 2;
    c.level = 1;
    std::vector<NavEntry*> list{&scene, &a, &b, &c};

    NavRowLayout s = LayoutNavRow(scene, 0, 25, list);
    EXPECT_TRUE(s.connectors.empty());
    EXPECT_EQ(scene.indent, 10);
    EXPECT_EQ(s.textBox.left, 10);

    // Level 1 followed by a sibling at level 1: the branch continues down.
    NavRowLayout ra = LayoutNavRow(a, -25, 25, list);
    ASSERT_EQ(ra.connectors.size(), 1u);
    const int32_t mid = (-50 + -25) / 2;
    EXPECT_EQ(ra.connectors[0], (std::vector<SPoint>{SPoint(25, mid), SPoint(15, mid), SPoint(15, -25),
                                                    SPoint(15, -50)}));
    EXPECT_EQ(ra.textBox.left, 30);

    // Level 2 under a: the ancestor column continues (c follows at level 1); its own
    // branch ends at mid (no sibling at level 2).
    NavRowLayout rb = LayoutNavRow(b, -50, 25, list);
    ASSERT_EQ(rb.connectors.size(), 2u);
    EXPECT_EQ(rb.connectors[0].size(), 3u);
    EXPECT_EQ(rb.connectors[1].back().y, (-75 + -50) / 2);

    // The last item ends its branch at mid.
    NavRowLayout rc = LayoutNavRow(c, -75, 25, list);
    ASSERT_EQ(rc.connectors.size(), 1u);
    EXPECT_EQ(rc.connectors[0].back().y, (-100 + -75) / 2);

    kShape item;
    c.label = L"Page 2";
    c.kind = 32;
    SetNavProperties(item, c, 7);
    EXPECT_EQ(item.GetProperty(81), L"7");
    EXPECT_EQ(item.GetProperty(2601), L"32");
    EXPECT_EQ(item.GetProperty(2607), L"Page 2");
}
