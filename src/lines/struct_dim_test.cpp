// Structure dimension lines over a small test structure: the level text sits on the
// left of the line, the free position avoids walls, doors, the reference point and
// other lines' texts (but not those of its own group), the outside flag, and the
// archive that keeps no text.
#include <gtest/gtest.h>

#include "figures/wrap_test_support.h"
#include "lines/struct_dim.h"
#include "shapes/matrix.h"
#include "shapes/style_selector.h"

namespace {

struct TestStructure : kDimStructure {
    std::vector<olLn> walls;
    std::vector<DoorSwing> doors;
    bool hasReference = false;
    SPoint reference;
    std::vector<olLn> WallAxes() const override { return walls; }
    std::vector<DoorSwing> DoorSwings() const override { return doors; }
    bool ReferencePoint(SPoint& at) const override
    {
        at = reference;
        return hasReference;
    }
    bool LabelBox(SPointQuad&, int32_t&) const override { return false; }
};

struct StructDim : ::testing::Test {
    wtCanvas canvas{400, 400};
    kStructDimLine line{olLn({0, 0}, {1000, 0})};
    TestStructure structure;

    StructDim()
    {
        line.DimensionText = L"10'";
        line.PlaceTextLevel(*canvas.dc);
    }
};

TEST_F(StructDim, LevelTextSitsOnTheLeftOfTheLine)
{
    EXPECT_EQ(line.TextAngle, 0.0);
    const WorldRect& b = line.TextBox;
    EXPECT_GT(b.right, b.left);
    EXPECT_EQ(b.bottom, 2);  // the placement box (2 pixels higher) on the line
    EXPECT_NEAR((b.left + b.right) / 2, 500, 1);
    // A line drawn the other way round keeps its text on its own left: below.
    kStructDimLine back(olLn({1000, 0}, {0, 0}));
    back.DimensionText = L"10'";
    back.PlaceTextLevel(*canvas.dc);
    EXPECT_EQ(back.TextBox.top, -2);
    // An empty text takes the formatted length.
    kStructDimLine plain(olLn({0, 0}, {1000, 0}));
    plain.PlaceTextLevel(*canvas.dc);
    EXPECT_FALSE(plain.DimensionText.empty());
}

TEST_F(StructDim, FreePositionAvoidsWallsDoorsAndOtherTexts)
{
    const int32_t top = line.TextBox.top;
    struct Case {
        const char* what;
        std::function<void(TestStructure&)> setUp;
        bool found;
        int32_t centreX;
    } cases[] = {
        {"nothing in the way", [](TestStructure&) {}, true, 500},
        {"a wall through the middle", [top](TestStructure& s) { s.walls.push_back(olLn({500, 1}, {500, top + 50})); },
         true, 700},
        {"the reference point in the middle",
         [](TestStructure& s) {
             s.hasReference = true;
             s.reference = SPoint(500, 5);
         },
         true, 700},
        {"a door swinging into 50 and 70 percent",
         [top](TestStructure& s) {
             kDimStructure::DoorSwing d;
             d.kind = 1;
             d.pivot = SPoint(600, 5);
             d.swing = olLn({600, 5}, {600 + (top + 200), 5});  // turned 90 degrees: straight up
             d.openingDegrees = 90;
             s.doors.push_back(d);
             kDimStructure::DoorSwing flat = d;
             flat.pivot = SPoint(450, 5);
             flat.swing = olLn({450, 5}, {750, 5});
             flat.openingDegrees = 0;
             s.doors.push_back(flat);
         },
         true, 300},
        {"walls everywhere",
         [top](TestStructure& s) {
             for (int x : {300, 500, 700})
                 s.walls.push_back(olLn({x, 1}, {x, top + 50}));
         },
         false, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestStructure s;
        c.setUp(s);
        EXPECT_EQ(line.RecalcFromStructure({&line}, s), c.found);
        EXPECT_NEAR((line.TextBox.left + line.TextBox.right) / 2, c.centreX, 1);
    }

    // Another line's text over ours pushes it along, unless both share a group key.
    kStructDimLine other(olLn({0, 0}, {1000, 0}));
    other.DimensionText = L"10'";
    other.PlaceTextLevel(*canvas.dc);
    other.GroupKey = L"wall 1";
    line.GroupKey = L"wall 2";
    TestStructure s;
    EXPECT_TRUE(line.RecalcFromStructure({&line, &other}, s));
    EXPECT_NE((line.TextBox.left + line.TextBox.right) / 2, 500);
    line.GroupKey = L"wall 1";
    line.PlaceTextLevel(*canvas.dc);
    EXPECT_TRUE(line.RecalcFromStructure({&line, &other}, s));
    EXPECT_NEAR((line.TextBox.left + line.TextBox.right) / 2, 500, 1);
}

TEST_F(StructDim, TextBoxesKeepTheirMeasuredSize)
{
    // The level box is the measured text widened by 4 pixels, odd sizes too; the aligned
    // box is the line's own text placement.
    int odd = 0;
    for (const wchar_t* text : {L"1", L"10'", L"123' 4\"", L"W", L"88' 11\"", L"i"}) {
        kStructDimLine l(olLn({0, 0}, {1000, 0}));
        l.DimensionText = text;
        SIZE ext{};
        {
            kStyleSelector sel(*canvas.dc, l.GetStyle());
            ASSERT_TRUE(canvas.dc->GetTextExtentPoint32W(text, &ext));
        }
        l.PlaceTextLevel(*canvas.dc);
        EXPECT_EQ(l.TextBox.right - l.TextBox.left, ext.cx + 4) << l.DimensionText;
        EXPECT_EQ(l.TextBox.top - l.TextBox.bottom, ext.cy) << l.DimensionText;
        odd += (ext.cx % 2 != 0) + (ext.cy % 2 != 0);
        // Re-centred at each tried position, the box keeps its size.
        TestStructure open;
        EXPECT_TRUE(l.RecalcFromStructure({&l}, open));
        EXPECT_EQ(l.TextBox.right - l.TextBox.left, ext.cx + 4) << l.DimensionText;
    }
    EXPECT_GT(odd, 0);

    kStructDimLine slanted(olLn({0, 0}, {600, 800}));
    slanted.EnsureTextElement(nullptr, {})->SetText(L"x");
    slanted.PlaceTextAligned(*canvas.dc);
    EXPECT_EQ(slanted.GetTextElement()->TheText, slanted.DimensionText);
    WorldRect box;
    double angle = 0;
    ASSERT_TRUE(slanted.Qry_TextPlacement(canvas.dc.get(), box, angle));
    EXPECT_EQ(slanted.TextBox, box);
    EXPECT_EQ(slanted.TextAngle, angle);
}

TEST_F(StructDim, OutsideFlag)
{
    TestStructure none;
    line.UpdateOutsideFlag(none, 100);
    EXPECT_EQ(line.OutsideFlag, 1);

    kStructDimLine dot(olLn({5, 5}, {5, 5}));
    dot.OutsideFlag = 1;
    dot.UpdateOutsideFlag(none, 100);
    EXPECT_EQ(dot.OutsideFlag, 0);

    TestStructure both;  // walls 300 above and below
    both.walls.push_back(olLn({-100, 300}, {1100, 300}));
    both.walls.push_back(olLn({-100, -300}, {1100, -300}));
    line.UpdateOutsideFlag(both, 100);
    EXPECT_EQ(line.OutsideFlag, 0);
    TestStructure above;
    above.walls.push_back(both.walls[0]);
    line.UpdateOutsideFlag(above, 100);
    EXPECT_EQ(line.OutsideFlag, 1);
    // Out of reach: half the length plus 100 is 600.
    TestStructure far;
    far.walls.push_back(olLn({-100, 700}, {1100, 700}));
    far.walls.push_back(olLn({-100, -700}, {1100, -700}));
    line.UpdateOutsideFlag(far, 100);
    EXPECT_EQ(line.OutsideFlag, 1);
}

TEST_F(StructDim, ArchiveKeepsNoTextAndOffsetsMoveIt)
{
    line.GroupKey = L"w";
    auto bytes = SaveObjectToMemory(line);
    std::unique_ptr<kShape> back = LoadObjectFromMemory(bytes.get());
    auto* d = dynamic_cast<kStructDimLine*>(back.get());
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->DimensionText.empty());
    EXPECT_FALSE(d->HasText());
    EXPECT_EQ(*SaveObjectToMemory(*d), *bytes);
    d->Draw(*canvas.dc);
    EXPECT_EQ(d->DrawnFlag, 0);

    const WorldRect before = line.TextBox;
    line.DrawnFlag = 1;
    line.Offset(10, -20);
    EXPECT_EQ(line.TextBox.left, before.left + 10);
    EXPECT_EQ(line.TextBox.top, before.top - 20);
    EXPECT_EQ(line.DrawnFlag, 0);
    // A copy takes the texts and their place; the outside flag is the structure's to set.
    line.OutsideFlag = 1;
    std::unique_ptr<kShape> c(line.Clone());
    const auto& copy = static_cast<const kStructDimLine&>(*c);
    EXPECT_EQ(copy.TextBox, line.TextBox);
    EXPECT_EQ(copy.GroupKey, L"w");
    EXPECT_EQ(copy.DimensionText, line.DimensionText);
    EXPECT_EQ(copy.TextOffset, line.TextOffset);
    EXPECT_EQ(copy.DrawnFlag, 0);
    EXPECT_EQ(copy.OutsideFlag, 0);
    line.Draw(*canvas.dc);
    EXPECT_EQ(line.DrawnFlag, 1);
    std::vector<uint16_t> ids;
    std::vector<std::pair<uint32_t, uint32_t>> flags;
    line.Qry_EditableProperties(L"", ids, flags);
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids[ids.size() - 3], 39);
}

TEST_F(StructDim, ScreenShowsTheCachedPictureAsAToggle)
{
    kStructDimLine d(olLn({50, -200}, {350, -200}));
    d.DimensionText = L"10'";
    d.PlaceTextLevel(*canvas.dc);
    ASSERT_TRUE(d.HasText());
    auto at = [&](int x, int y) { return canvas.Px(canvas.dc->WorldToDeviceX(x), canvas.dc->WorldToDeviceY(y)); };
    auto darkInText = [&] {
        int dark = 0;
        for (int x = d.TextBox.left; x < d.TextBox.right; ++x)
            for (int y = d.TextBox.bottom; y < d.TextBox.top; ++y)
                dark += at(x, y) == RGB(0, 0, 0);
        return dark;
    };
    d.Draw(*canvas.dc);
    EXPECT_EQ(d.DrawnFlag, 1);
    ASSERT_TRUE(d.HasTextBitmap());
    // Blue marks (yellow toggled over white), black text, the rest untouched.
    EXPECT_EQ(at(200, -200), RGB(0, 0, 255));
    EXPECT_GT(darkInText(), 5);
    EXPECT_EQ(at(200, -240), RGB(255, 255, 255));
    const WorldRect r = d.TextBitmapRect();
    // The picture spans the text box: the line beyond it is not shown.
    EXPECT_EQ(at(r.left + 1, -200), RGB(0, 0, 255));
    EXPECT_EQ(at(r.left - 1, -200), RGB(255, 255, 255));
    EXPECT_EQ(r.bottom, -205);  // down to the line, then 5 pixels
    EXPECT_EQ(r.top, d.TextBox.top + 5);
    // The same picture again takes it off: the cache is reused, nothing rebuilt.
    d.Draw(*canvas.dc);
    EXPECT_EQ(at(200, -200), RGB(255, 255, 255));
    EXPECT_EQ(darkInText(), 0);
    // A change drops the picture; so does a new outline.
    d.Offset(0, 10);
    EXPECT_FALSE(d.HasTextBitmap());
    EXPECT_EQ(d.DrawnFlag, 0);
    d.Draw(*canvas.dc);
    EXPECT_EQ(at(200, -190), RGB(0, 0, 255));
    d.SetOutline(olLn({50, -200}, {350, -200}));
    EXPECT_FALSE(d.HasTextBitmap());

    // 12 pixels or shorter: no picture content, nothing shown.
    wtCanvas clean(400, 400);
    kStructDimLine shortLine(olLn({100, -100}, {112, -100}));
    shortLine.DimensionText = L"1'";
    shortLine.PlaceTextLevel(*clean.dc);
    shortLine.Draw(*clean.dc);
    EXPECT_EQ(shortLine.DrawnFlag, 1);
    EXPECT_FALSE(shortLine.HasTextBitmap());
    for (int y = 0; y < 400; y += 3)
        for (int x = 0; x < 400; x += 3)
            ASSERT_EQ(clean.Px(x, y), RGB(255, 255, 255)) << x << "," << y;
}

TEST_F(StructDim, LayerDrawingIsVectors)
{
    kStructDimLine d(olLn({50, -200}, {350, -200}));
    d.DimensionText = L"10'";
    d.PlaceTextLevel(*canvas.dc);
    d.DrawInLayer(*canvas.dc);
    auto at = [&](int x, int y) { return canvas.Px(canvas.dc->WorldToDeviceX(x), canvas.dc->WorldToDeviceY(y)); };
    EXPECT_EQ(at(200, -200), RGB(0, 0, 0));
    EXPECT_EQ(at(200, -240), RGB(255, 255, 255));
    EXPECT_FALSE(d.HasTextBitmap());
}

} // namespace

TEST_F(StructDim, TextsOnOneBaselineThatOverlapMoveApart)
{
    // Dimension texts of equal height side by side share their top and bottom lines;
    // overlapping by less than half their width, they still overlap.
    for (bool aligned : {false, true}) {
        kStructDimLine l(olLn({0, 0}, {1000, 0}));
        l.DimensionText = L"10'";
        if (aligned) {
            l.EnsureTextElement(nullptr, {})->SetText(L"x");
            l.PlaceTextAligned(*canvas.dc);
        } else {
            l.PlaceTextLevel(*canvas.dc);
        }
        const WorldRect placed = l.TextBox;
        const SPointQuad corners = l.TextCorners;
        const int32_t w = placed.right - placed.left, h = placed.top - placed.bottom;
        ASSERT_GT(w, 4);
        ASSERT_GT(h, 0);
        struct Case {
            int32_t dx, dy;
            bool moves;
        } cases[] = {
            {w * 3 / 5, 0, true}, {-w * 3 / 5, 0, true}, {w / 4, h / 2, true},
            {w, 0, false},  // only touching
            {0, h, false},  // stacked on top
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (aligned ? "aligned" : "level") << " shifted " << c.dx << ", " << c.dy);
            // The other line lies far away; only its text box is near ours.
            kStructDimLine other(olLn({0, -5000}, {1000, -5000}));
            other.DimensionText = L"10'";
            other.GroupKey = L"wall 1";
            other.TextBox = WorldRect{placed.left + c.dx, placed.top + c.dy, placed.right + c.dx, placed.bottom + c.dy};
            other.TextCorners = corners;
            for (SPoint& p : other.TextCorners.pt)
                p = SPoint(p.x + c.dx, p.y + c.dy);
            l.TextBox = placed;
            TestStructure open;
            const bool found = aligned ? l.RecalcFromStructureAligned({&l, &other}, open)
                                       : l.RecalcFromStructure({&l, &other}, open);
            EXPECT_TRUE(found);
            const int32_t centre = (l.TextBox.left + l.TextBox.right) / 2;
            if (c.moves)
                EXPECT_NEAR(centre, 700, 1);
            else
                EXPECT_NEAR(centre, 500, 1);
        }
    }
}
