/*
 * Checks how a shape path and a multi-shape wrap behave when built, laid out, scaled, moved,
 * archived and cloned. The layout tests run a wrap along a straight horizontal outline and read
 * back the centre of each copy, so the expected numbers are plain distances from the origin.
 * Copies exist only after LayoutAlongFigure, which is why the hit test and clone checks come after
 * that call.
 */
#include <gtest/gtest.h>

#include "platform/archive/archive.h"
#include "shapes/figure.h"
#include "shapes/shape_path.h"
#include "shapes/shape_test_kinds.h"

namespace {

// A horizontal outline of a given length from the origin.
class tsStraight : public outlineFigure {
public:
    explicit tsStraight(double len) : len(len) {}
    double len;
    double GetLength() const override { return len; }
    // The distance is cut to a whole unit and not checked against the length, so a point past the
    // end is still answered.
    SPoint GetPointAtDistance(double d) const override { return SPoint(int32_t(d), 0); }
    SPoint GetPointAtDistanceAndOffset(double d, double off, double* angle = nullptr) const override
    {
        if (angle)
            *angle = 0;
        return SPoint(int32_t(d), int32_t(off));
    }
};

std::unique_ptr<kShape> Proto()
{
    // The box is centred on the origin, so a copy's centre x equals the distance at which it was
    // placed.
    return std::make_unique<tsBox>(WorldRect{-10, 10, 10, -10});
}

std::vector<int32_t> Centres(const kMultiShapeWrap& w)
{
    std::vector<int32_t> xs;
    for (const kShape* c : w.Copies().Shapes())
        xs.push_back(c->GetCenterX());
    return xs;
}

} // namespace

TEST(ShapePath, FromIndexPathAndArchive)
{
    kShapePath p(4, {2, 17});
    EXPECT_EQ(p.sceneId, 4);
    EXPECT_EQ(p.layerId, 2);
    EXPECT_EQ(p.shapeId, 17);
    EXPECT_EQ(p.partId, 0);
    EXPECT_EQ(p.IndexPath(), (std::vector<uint32_t>{2, 17}));
    CArchive out;
    p.Serialize(out);
    auto bytes = out.TakeStoredBytes();
    EXPECT_EQ(bytes.size(), 17u);
    kShapePath back;
    CArchive in{std::span<const uint8_t>(bytes)};
    back.Serialize(in);
    EXPECT_EQ(back, p);
    // One byte short of the 17 that were stored must raise an archive error, not give a partly
    // filled path.
    CArchive shortIn{std::span<const uint8_t>(bytes.data(), 16)};
    EXPECT_THROW(back.Serialize(shortIn), ArchiveException);
}

TEST(MultiShapeWrap, LayoutModes)
{
    struct Case {
        int32_t mode, start;
        double len;
        std::vector<int32_t> xs;
    };
    // With a spacing of 1000, a length of 3500 takes copies up to 3000, but a length of 3000 stops
    // at 2000 because a copy exactly on the end is left out. A start past the end gives none when
    // spacing, yet mode 0 still places its single copy at 5000. Mode -1 uses both ends, -2 the far
    // end, and -3 places nothing.
    const Case cases[] = {
        {1000, 0, 3500, {0, 1000, 2000, 3000}},
        {1000, 0, 3000, {0, 1000, 2000}},
        {1000, 4000, 3000, {}},
        {0, 5000, 3000, {5000}},
        {-1, 0, 3000, {0, 3000}},
        {-2, 0, 3000, {3000}},
        {-3, 0, 3000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        kMultiShapeWrap w(Proto(), c.start, 0, c.mode);
        w.LayoutAlongFigure(tsStraight(c.len));
        EXPECT_EQ(Centres(w), c.xs);
    }
    // A stored spacing of one unit along a very long outline stops at the copy limit.
    kMultiShapeWrap dense(Proto(), 0, 0, 1);
    // The length still fits a 32-bit coordinate, so the copy count is what ends this layout.
    dense.LayoutAlongFigure(tsStraight(2.0e9));
    EXPECT_EQ(dense.Copies().GetCount(), size_t(kMaxLaidOutCopies));
    kMultiShapeWrap none;
    none.LayoutAlongFigure(tsStraight(3000));
    EXPECT_TRUE(none.Copies().IsEmpty());
    EXPECT_EQ(none.CloneStandalone(), nullptr);
}

TEST(MultiShapeWrap, ScaleOffsetArchiveAndExplode)
{
    kMultiShapeWrap w(Proto(), 100, 7, 1000);
    // A positive mode is a distance and scales with the rest, 1000 to 2000. A negative mode is a
    // code, so scaling must leave it as it is.
    w.Scale(2);
    EXPECT_EQ(w.startDistance, 200);
    EXPECT_EQ(w.offset, 14);
    EXPECT_EQ(w.mode, 2000);
    kMultiShapeWrap neg(Proto(), 0, 0, -2);
    neg.Scale(2);
    EXPECT_EQ(neg.mode, -2);

    // Starting at 200 with a spacing of 2000, the next copy would sit at 2200, past the length of
    // 1000, so exactly one is made.
    w.LayoutAlongFigure(tsStraight(1000));
    ASSERT_EQ(w.Copies().GetCount(), 1u);
    const WorldRect b = w.GetBounds();
    w.Offset(5, 6);
    EXPECT_EQ(w.GetBounds().left, b.left + 5);
    // The copy was placed at (200, 14) and moved by (5, 6), so the first point is its centre. The
    // second lies 700 units to the right.
    EXPECT_TRUE(w.HitTest(SPoint(205, 20), 2));
    EXPECT_FALSE(w.HitTest(SPoint(905, 20), 2));

    CArchive out;
    w.Serialize(out);
    auto bytes = out.TakeStoredBytes();
    kMultiShapeWrap back;
    CArchive in{std::span<const uint8_t>(bytes)};
    back.Serialize(in);
    EXPECT_EQ(back.mode, 2000);
    ASSERT_NE(back.GetPrototype(), nullptr);
    EXPECT_TRUE(back.Copies().IsEmpty()); // copies come from the next layout

    // The exploded copy carries the wrap's line and fill, not its text.
    w.GetStyle().SetLineColorRGB(0x123456, 0);
    w.GetStyle().SetFillColorRGB(0x654321, FillPattern::Solid, 0);
    // The wrap needs a text element of its own here, or finding none on the exploded copy would
    // prove nothing.
    w.GetStyle().FindOrAddText(LOGFONTW{}, 0, 0);
    std::unique_ptr<kShape> one(w.CloneStandalone());
    ASSERT_NE(one, nullptr);
    viColor c;
    ASSERT_TRUE(one->GetStyle().GetLineColor(c));
    EXPECT_EQ(c.GetColor(), 0x123456);
    ASSERT_TRUE(one->GetStyle().GetFillColor(c));
    EXPECT_EQ(c.GetColor(), 0x654321);
    EXPECT_EQ(one->GetStyle().FindText(), nullptr);
    // Unlike an archive round trip, a clone keeps the copies that were already laid out.
    std::unique_ptr<kShape> clone(w.Clone());
    EXPECT_EQ(static_cast<kMultiShapeWrap*>(clone.get())->Copies().GetCount(), 1u);
}
