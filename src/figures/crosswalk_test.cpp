// The crosswalk: geometry, handles, archives and fitting to a street of real outlines.
#include "figures/crosswalk.h"

#include <gtest/gtest.h>

#include <cmath>

#include "figures/cf_wrap.h"
#include "figures/tracer.h"
#include "figures/wrap_test_support.h"
#include "shapes/text_style.h"
#include "figures/closed_figures.h"
#include "shapes/cmd.h"
#include "platform/archive/archive.h"
#include "platform/gdi/path_record.h"
#include "shapes/dgm_scale.h"
#include "shapes/matrix.h"
#include "tests/support/archive_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

// The width goes in before the drag because SetFromDrag builds the corners from it.
cfCrossWalk Dragged(const SPoint& a, const SPoint& b, int32_t width)
{
    cfCrossWalk c;
    c.SetWidth(width);
    c.SetFromDrag(a, b);
    return c;
}

TEST(Crosswalk, DragGivesInsetsCornersAndDimensions)
{
    const cfCrossWalk c = Dragged({0, 0}, {1000, 0}, 600);
    // Insets are measured along the axis from its midpoint, so a fresh drag of 1000 gives 500 for
    // all four.
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(c.Inset(k), 500);
    // Corner order for an axis pointing right, with y growing upward: left start, right start,
    // right middle, right end, left end, left middle.
    const SPoint want[6] = {{0, 300}, {0, -300}, {500, -300}, {1000, -300}, {1000, 300}, {500, 300}};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(c.Corner(i), want[i]) << i;
    EXPECT_EQ(c.GetRotation(), 0.0);
    EXPECT_EQ(c.GetDimensionString(0), L"_width_=600;_rotation_=0.000000");
    EXPECT_EQ(c.GetTypeName(), L"crwalk");
    EXPECT_EQ(c.LeftSide().PtStart, SPoint(0, 300));
    EXPECT_EQ(c.RightSide().PtStop, SPoint(1000, -300));
    EXPECT_EQ(c.GetBoundRect(), (WorldRect{0, 300, 1000, -300}));
    EXPECT_TRUE(c.Contains({500, 0}));
    EXPECT_FALSE(c.Contains({500, 301}));
    EXPECT_TRUE(c.HitTest({0, 0}, 0));      // the end line corner 0 to corner 1
    EXPECT_FALSE(c.HitTest({500, 0}, 10));  // the middle is no outline
    EXPECT_DOUBLE_EQ(c.DistanceTo({500, 0}), 300.0);

    // A point-sized drag (released where it started) is undone: axis, insets and edges
    // stay as they were, and agree with each other.
    cfCrossWalk p = c;
    p.SetFromDrag({7, 7}, {7, 7});
    EXPECT_EQ(p.Axis().PtStop, SPoint(1000, 0));
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(p.Inset(k), 500) << k;
    // Rebuilding from the stored axis, width and insets must give the same corners, which shows
    // that nothing of the undone drag is left in them.
    cfCrossWalk rebuilt = p;
    rebuilt.CalcEdges();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(p.Corner(i), rebuilt.Corner(i)) << i;
}

TEST(Crosswalk, WidthIgnoresInsetsOneAndThreeAndRotationTable)
{
    cfCrossWalk c = Dragged({0, 0}, {1000, 0}, 600);
    // The setters store their value and rebuild nothing, so GetWidth has to read the insets
    // themselves. 5000 in insets 1 and 3 leaves it at 2 * 500 = 1000, while 700 in inset 4 gives
    // 1400.
    c.SetInset(1, 5000);
    c.SetInset(3, 5000);
    EXPECT_EQ(c.GetWidth(), 1000);
    c.SetInset(4, 700);
    EXPECT_EQ(c.GetWidth(), 1400);

    struct Case {
        SPoint end;
        double rotation;
    };
    // Angles run counterclockwise from the positive x axis in radians, from 0 up to a full turn.
    // The last end point lies about 0.06 degrees short of a full turn and is reported as 0.
    const Case cases[] = {{{1000, 0}, 0.0}, {{0, 1000}, 1.5707963}, {{-1000, 0}, 3.1415927}, {{0, -1000}, 4.7123890},
                          {{1000, -1}, 0.0}};  // within half a degree of a full turn: 0
    for (const Case& k : cases) {
        const cfCrossWalk w = Dragged({0, 0}, k.end, 600);
        EXPECT_NEAR(w.GetRotation(), k.rotation, 1e-6) << k.end.x << "," << k.end.y;
    }
}

// The count is the length divided by the pitch, bar plus gap, and rounded: 1050 / 300 = 3.5 gives
// 3 and 1051 / 300 gives 4. A pitch of 0 has to be caught before that division.
TEST(Crosswalk, BarCountTable)
{
    struct Case {
        double length, bar, gap;
        int bars;
    };
    const Case cases[] = {
        {1000, 120, 180, 3},  // 3.33 rounds to 3 bars, centred at 60, 360 and 660
        {1050, 120, 180, 3},  // 3.5: the half goes toward zero
        {1051, 120, 180, 4},
        {1000, 0, 180, 0},    // a bar of 0 writes no bars
        {1000, -10, 5, 0},
        {1000, 10, -10, 0},   // pitch 0
        {1e12, 1, 0, 100000}, // capped
    };
    for (const Case& c : cases)
        EXPECT_EQ(cfCrossWalk::BarCount(c.length, c.bar, c.gap), c.bars) << c.length << " " << c.bar << " " << c.gap;
}

TEST(Crosswalk, MirrorsAndTransforms)
{
    // Four different insets make it visible which one ended up where after a mirror. CalcEdges is
    // needed because SetInset leaves the corners as they were.
    cfCrossWalk c = Dragged({0, 0}, {1000, 0}, 600);
    c.SetInset(1, 100);
    c.SetInset(2, 200);
    c.SetInset(3, 300);
    c.SetInset(4, 400);
    c.CalcEdges();

    // A mirroring matrix swaps the sides' insets.
    cfCrossWalk m = c;
    Matrix flip;
    // Reflecting in the axis itself leaves the axis in place but exchanges left and right, so
    // insets 1 and 3 trade values, and so do 2 and 4.
    flip.MakeReflection(SPoint(0, 0), SPoint(1000, 0));
    m.Transform(flip);
    EXPECT_EQ(m.Inset(1), 300);
    EXPECT_EQ(m.Inset(2), 400);
    EXPECT_EQ(m.Inset(3), 100);
    EXPECT_EQ(m.Inset(4), 200);
    EXPECT_EQ(m.Width(), 600);

    // Mirroring through the figure slot keeps them.
    cfCrossWalk v = c;
    // The start at x = 0 goes to 2 * 500 - 0 = 1000. The insets stay with their numbers here,
    // unlike under the matrix above.
    v.MirrorAboutVertical(500);
    EXPECT_EQ(v.Inset(1), 100);
    EXPECT_EQ(v.Inset(3), 300);
    EXPECT_EQ(v.Axis().PtStart, SPoint(1000, 0));

    // A scale keeps handedness and scales every length.
    cfCrossWalk s = c;
    Matrix sc;
    sc.SetScaleAbout(2, 2, SPoint(0, 0));
    s.Transform(sc);
    EXPECT_EQ(s.Inset(1), 200);
    EXPECT_EQ(s.Inset(4), 800);
    EXPECT_EQ(s.Width(), 1200);
    EXPECT_EQ(s.Axis().PtStop, SPoint(2000, 0));

    cfCrossWalk h = c;
    // Scaling is about the origin, so the axis end moves from 1000 to 500 while the width and
    // insets are halved.
    h.Scale(0.5);
    EXPECT_EQ(h.Width(), 300);
    EXPECT_EQ(h.Inset(3), 150);
    EXPECT_EQ(h.Axis().PtStop, SPoint(500, 0));

    // Rotate turns about the axis midpoint.
    cfCrossWalk r = c;
    // The midpoint is (500, 0). The start lies 500 to its left, and a counterclockwise quarter
    // turn puts it 500 below.
    r.Rotate(3.14159265358979323846 / 2);
    EXPECT_EQ(r.Axis().PtStart, SPoint(500, -500));
    EXPECT_EQ(r.Axis().PtStop, SPoint(500, 500));
    EXPECT_EQ(r.Inset(2), 200);
}

TEST(Crosswalk, HandleTable)
{
    const cfCrossWalk c = Dragged({0, 0}, {1000, 0}, 600);
    struct Case {
        SPoint at;
        int kind, index;
    };
    // Kinds 2 and 3 are the axis start and end, 5 is a corner and 4 a side middle. For kinds 4 and
    // 5 the index is the one Corner takes.
    const Case cases[] = {{{0, 0}, 2, 0},     {{1000, 0}, 3, 1},    {{0, 300}, 5, 0}, {{0, -300}, 5, 1},
                          {{1000, -300}, 5, 3}, {{1000, 300}, 5, 4}, {{500, -300}, 4, 2}, {{500, 300}, 4, 5}};
    for (const Case& k : cases) {
        int kind = 0, index = -1;
        // Starts at a value other than the expected 0, so the check below sees whether FindHandle
        // really wrote it.
        double angle = 1;
        ASSERT_TRUE(c.FindHandle(k.at, &kind, &index, &angle)) << k.at.x << "," << k.at.y;
        EXPECT_EQ(kind, k.kind);
        EXPECT_EQ(index, k.index);
        EXPECT_EQ(angle, 0.0);
    }
    int kind = 0, index = 0;
    // One unit off the axis start is already a miss, and the angle pointer may be null in such a
    // call.
    EXPECT_FALSE(c.FindHandle({1, 1}, &kind, &index, nullptr));
}

TEST(Crosswalk, HandleMoves)
{
    // A scale whose world unit is the foot, with 100 world units to each, so one foot needs no
    // conversion.
    const DgmScale feet(2, 2, 10.0, 100);
    EXPECT_EQ(cfCrossWalk::OneFoot(feet), 100);
    EXPECT_EQ(cfCrossWalk::OneFoot(DgmScale(3, 3, 1.0, 1000)), 305);  // 0.3048 m

    // The right-middle handle dragged across the left side stops at one foot.
    cfCrossWalk c = Dragged({0, 0}, {1000, 0}, 600);
    // Set by hand to one foot of the scale above. A crosswalk starts with a minimum of 0.
    c.SetDragMinimumWidth(100);
    // The left side lies at y = 300, so a right side at 250 would leave a width of 50. It is
    // raised to 100, which puts the right side at 200.
    c.MoveHandle({500, 250}, 4, 2, 0);
    EXPECT_EQ(c.Width(), 100);
    EXPECT_EQ(c.Corner(0), SPoint(0, 300));  // the left side stays
    EXPECT_EQ(c.Corner(1), SPoint(0, 200));
    c.MoveHandle({500, 900}, 4, 2, 0);  // beyond the left side: nothing
    EXPECT_EQ(c.Width(), 100);
    // Widening again measures from the side that stayed: 300 - (-500) = 800.
    c.MoveHandle({500, -500}, 4, 2, 0);
    EXPECT_EQ(c.Width(), 800);
    EXPECT_EQ(c.Corner(0), SPoint(0, 300));

    // The left-middle handle keeps the right side.
    cfCrossWalk l = Dragged({0, 0}, {1000, 0}, 600);
    // The mirror case: the right side stays at -300 and the left comes to 100, so the width is
    // 400.
    l.MoveHandle({500, 100}, 4, 5, 0);
    EXPECT_EQ(l.Width(), 400);
    EXPECT_EQ(l.Corner(1), SPoint(0, -300));

    // A corner sets its own inset only.
    cfCrossWalk k = Dragged({0, 0}, {1000, 0}, 600);
    // The corner is dragged to x = 100, which is 400 from the axis midpoint at 500, and that
    // distance becomes inset 1.
    k.MoveHandle({100, 300}, 5, 0, 0);
    EXPECT_EQ(k.Inset(1), 400);
    EXPECT_EQ(k.Inset(2), 500);
    EXPECT_EQ(k.Corner(0), SPoint(100, 300));

    // An axis end makes a plain rectangle again; a point-sized axis is refused.
    k.MoveHandle({2000, 0}, 3, 1, 0);
    // The axis is now 2000 long, so the insets return to half of it and the 400 from the corner
    // drag is gone.
    EXPECT_EQ(k.Inset(1), 1000);
    EXPECT_EQ(k.Inset(4), 1000);
    // Dropping the end on the start would leave an axis without direction, so the previous end
    // stays.
    k.MoveHandle({0, 0}, 3, 1, 0);
    EXPECT_EQ(k.Axis().PtStop, SPoint(2000, 0));
}

TEST(Crosswalk, TrimToInsets)
{
    cfCrossWalk c = Dragged({0, 0}, {1000, 0}, 600);
    c.SetInset(1, 200);
    c.SetInset(3, 300);
    c.SetInset(2, 0);
    c.SetInset(4, 100);
    // The old midpoint is 500. Insets 1 and 3 are 200 and 300, and the start lands 200 before it
    // at 300. The new axis is 200 long, and the fractions are taken against half of that.
    c.TrimToInsets();
    EXPECT_EQ(c.Axis().PtStart, SPoint(300, 0));
    EXPECT_EQ(c.Axis().PtStop, SPoint(500, 0));  // b = 0 leaves the midpoint
    EXPECT_DOUBLE_EQ(c.Fraction(1), 2.0);         // 200 / (200 / 2)
}

TEST(Crosswalk, ArchiveFixturesPerSchema)
{
    TempDir dir("crosswalk_fixtures");
    const std::string cmd =
        (std::string("/usr/bin/python3 ") + VISTREL_TEST_DATA_DIR + "/figures/write_crosswalk_fixtures.py ") + dir.path().string();
    // The fixtures come from a script and not from Serialize, so loading is checked against bytes
    // this class did not write. Without them no load below could work, hence the assertion.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The archive reads from a span over the byte buffer, so the buffer has to outlive ReadObject.
    // An object of another class gives null, which the callers assert against.
    auto load = [&](const char* name) {
        const auto bytes = archive_fixtures::ReadAll(dir.path() / (std::string(name) + ".bin"));
        CArchive ar{std::span<const uint8_t>(bytes)};
        auto f = ar.ReadObject<kFigure>();
        return std::unique_ptr<cfCrossWalk>(dynamic_cast<cfCrossWalk*>(f.release()));
    };
    auto v3 = load("crosswalk_v3");
    ASSERT_TRUE(v3);
    EXPECT_EQ(v3->StreetId(), 77);
    EXPECT_EQ(v3->style, 1);
    EXPECT_EQ(v3->Slant(1), 30);
    EXPECT_EQ(v3->Slant(4), -15);
    EXPECT_EQ(v3->Inset(3), 400);
    EXPECT_EQ(v3->Corner(1), SPoint(100, -300));
    {
        // Storing gives the same bytes back.
        CArchive out;
        // Schema 3 is the form that is stored, so this is the one fixture that can come back byte
        // for byte.
        out.WriteObject(v3.get());
        EXPECT_EQ(out.TakeStoredBytes(), archive_fixtures::ReadAll(dir.path() / "crosswalk_v3.bin"));
    }
    auto v2 = load("crosswalk_v2");
    ASSERT_TRUE(v2);
    EXPECT_EQ(v2->StreetId(), 77);
    // Schema 2 holds the street id but no slants, so they keep their initial 0.
    EXPECT_EQ(v2->Slant(1), 0);
    auto v1 = load("crosswalk_v1");
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->StreetId(), 0);
    EXPECT_EQ(v1->Width(), 600);
    EXPECT_EQ(v1->style, 9);             // kept, draws nothing
    EXPECT_EQ(v1->Fraction(1), 0.0);     // a point-sized axis divides by nothing
    EXPECT_EQ(v1->GetRotation(), 0.0);
    auto big = load("crosswalk_long");
    // The two calls that follow drop their results: they just have to return for such a length.
    ASSERT_TRUE(big);
    (void)big->GetBoundRect();
    (void)big->GetWidth();
    // Input that ends too early must raise an exception and not hand back a half-read figure.
    EXPECT_THROW(load("crosswalk_truncated"), ArchiveException);
}

// A straight street along its axis with lanes between two border stripes, each stripe
// two parallel lines (the second the inner edge).
class TestStreet : public StreetGeometry {
public:
    TestStreet(const SPoint& a, const SPoint& b, int32_t lanes, int32_t laneWidth, int stripes)
        : m_axis(a, b), m_lanes(lanes), m_laneWidth(laneWidth), m_stripes(stripes)
    {
        // Two lanes of 500 put the inner border lines at 500 either side of the axis and the outer
        // ones at 510.
        const double half = double(lanes) * laneWidth / 2;
        auto edge = [&](double off) {
            return olLn(m_axis.OffsetPerpendicular(a, off), m_axis.OffsetPerpendicular(b, off));
        };
        m_outer[0] = edge(-half - 10);
        m_inner[0] = edge(-half);
        m_outer[1] = edge(half + 10);
        m_inner[1] = edge(half);
    }
    const outlineFigure* GetAxis() const override { return &m_axis; }
    int GetComponentCount() const override { return m_lanes + m_stripes; }
    // Lanes and stripes share one index range, and a width of 0 marks a stripe.
    int32_t GetComponentWidth(int i) const override { return IsStripe(i) ? 0 : m_laneWidth; }
    bool GetStripeOutlines(int i, const outlineFigure** first, const outlineFigure** second) const override
    {
        if (!IsStripe(i))
            return false;
        // The pointers lead to members of this street, so they are valid as long as it lives and
        // the caller must not delete them.
        const int k = i == 0 ? 0 : 1;
        *first = &m_outer[k];
        *second = &m_inner[k];
        return true;
    }
    StreetGeometry* Clone() const override { return new TestStreet(*this); }
    void RotateAbout(double angle, const SPoint& c) override
    {
        // The axis and the four border lines turn about the same point, which keeps the borders
        // parallel to the axis.
        m_axis.RotateAbout(angle, c);
        for (olLn* l : {&m_outer[0], &m_outer[1], &m_inner[0], &m_inner[1]})
            l->RotateAbout(angle, c);
    }
    bool HitTest(const SPoint& p, double t) const override
    {
        // Reaches to the outer border lines, 510 from the axis for two lanes of 500, plus the
        // tolerance.
        return m_axis.DistanceTo(p) <= double(m_lanes) * m_laneWidth / 2 + 10 + t;
    }
    // Differs from 0, the id of a crosswalk that has not been fitted, so the tests can tell the
    // two apart.
    int32_t GetId() const override { return 42; }

private:
    // Stripes enclose the lanes: with two lanes the order is stripe 0, lanes 1 and 2, stripe 3. A
    // street with one stripe has the first but not the last.
    bool IsStripe(int i) const { return m_stripes > 0 && (i == 0 || (m_stripes > 1 && i == m_lanes + 1)); }
    olLn m_axis;
    olLn m_outer[2];
    olLn m_inner[2];
    int32_t m_lanes, m_laneWidth;
    int m_stripes;
};

TEST(CrosswalkFitting, RightAngleGivesSquareEnds)
{
    TestStreet street({-5000, 0}, {5000, 0}, 2, 500, 2);
    // The axis reaches 300 beyond the inner borders at both ends, so fitting has to shorten it
    // from 1600 to 1000.
    cfCrossWalk c = Dragged({30, -800}, {30, 800}, 300);
    std::vector<StreetGeometry*> streets{&street};
    ASSERT_TRUE(c.FitToStreet(streets));
    EXPECT_EQ(c.StreetId(), 42);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(c.Slant(k), 0) << k;
        EXPECT_EQ(c.Inset(k), 500) << k;  // half the distance between the borders
    }
    EXPECT_EQ(c.Axis().PtStart, SPoint(30, -500));
    EXPECT_EQ(c.Axis().PtStop, SPoint(30, 500));
    // The axis points up, so its left side is toward smaller x: 30 - 300 / 2 = -120.
    EXPECT_EQ(c.Corner(0), SPoint(-120, -500));
}

TEST(CrosswalkFitting, SixtyDegreesGivesThirtyDegreeSlants)
{
    TestStreet street({-5000, 0}, {5000, 0}, 2, 500, 2);
    // Walking direction 60 degrees off the street.
    cfCrossWalk c = Dragged({-400, -693}, {400, 693}, 300);
    std::vector<StreetGeometry*> streets{&street};
    ASSERT_TRUE(c.FitToStreet(streets));
    EXPECT_EQ(c.StreetId(), 42);
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(std::abs(c.Slant(k)), 30) << k;
    // Parallel borders: both ends of each side slant alike, so the band stays a parallelogram.
    EXPECT_EQ(c.Slant(1), c.Slant(2));
    EXPECT_EQ(c.Slant(3), c.Slant(4));
    // The sides end on the inner border lines.
    EXPECT_NEAR(c.Corner(0).y, -500, 1);
    EXPECT_NEAR(c.Corner(4).y, 500, 1);
    EXPECT_NEAR(c.Corner(1).y, -500, 1);
    EXPECT_NEAR(c.Corner(3).y, 500, 1);
}

// A street lying on a layer, as the street shape will.
class StreetShape : public kShape, public TestStreet {
public:
    using TestStreet::TestStreet;
    bool HitTest(const SPoint& p, double t) const override { return TestStreet::HitTest(p, t); }
};

TEST(CrosswalkFitting, FigureCopyStartsUnfittedShapeCopyIsExact)
{
    TestStreet street({-5000, 0}, {5000, 0}, 2, 500, 2);
    auto* fitted = new cfCrossWalk(Dragged({-400, -693}, {400, 693}, 300));
    std::vector<StreetGeometry*> streets{&street};
    ASSERT_TRUE(fitted->FitToStreet(streets));
    ASSERT_EQ(fitted->StreetId(), 42);
    // The slants must be nonzero here, or the zeros expected of the figure copy would prove
    // nothing.
    ASSERT_NE(fitted->Slant(1), 0);

    std::unique_ptr<kFigure> figureCopy(fitted->Clone());
    auto* plain = dynamic_cast<cfCrossWalk*>(figureCopy.get());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->StreetId(), 0);
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(plain->Slant(k), 0) << k;
    // What does carry over is the fitted axis: the copy keeps its place and drops its tie to the
    // street.
    EXPECT_EQ(plain->Axis().PtStart, fitted->Axis().PtStart);

    // The shape's copy (settings preview, feedback) goes through the archive: exact.
    kCfWrap shape(fitted);
    std::unique_ptr<kShape> shapeCopy(shape.Clone());
    auto* exact = dynamic_cast<cfCrossWalk*>(static_cast<kCfWrap*>(shapeCopy.get())->GetBaseFigure());
    ASSERT_NE(exact, nullptr);
    EXPECT_EQ(exact->StreetId(), 42);
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(exact->Slant(k), fitted->Slant(k)) << k;
}

TEST(CrosswalkFitting, RotationStepRefitsOnlySnappingCrosswalks)
{
    struct Case {
        const char* name;
        bool snaps;
        bool rotate;  // a rotation step, else a move
        bool fitted;
    };
    const Case cases[] = {
        {"snapping crosswalk turned", true, true, true},
        {"free crosswalk turned", false, true, false},
        {"snapping crosswalk moved", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wtDrawing d;
        kToolContext ctx;
        ctx.drawing = &d;
        // The street has to be on the same layer as the crosswalk, since that is where the
        // rotation step looks for streets.
        d.Shapes().AddTail(new StreetShape(SPoint(-5000, 0), SPoint(5000, 0), 2, 500, 2));
        auto* shape = new kCfWrap(new cfCrossWalk(Dragged({-100, -800}, {100, 800}, 300)));
        // This flag is what makes the owner snap. Without it the same rotation leaves the
        // crosswalk as it was turned.
        if (c.snaps)
            shape->Flags |= CfWrapFlag::SnapToStreetBdr;
        const int32_t id = d.Shapes().AddTail(shape);
        kCmdMachine m(&d);
        const std::vector<uint32_t> path{1, uint32_t(id)};
        // A turn of 0.05 radians is about 3 degrees, so the axis still crosses both borders and
        // can be fitted.
        if (c.rotate)
            m.AddCommand(new kCmdRotate(&d, path, 0.05, SPoint(0, 0)));
        else
            m.AddCommand(new kCmdOffset(&d, path, 10, 0));
        ASSERT_TRUE(m.Execute(ctx));
        const auto* cw = dynamic_cast<cfCrossWalk*>(shape->GetFigure());
        ASSERT_TRUE(cw);
        EXPECT_EQ(cw->StreetId() == 42, c.fitted);
        // Fitted, the axis ends at the borders instead of 800 out.
        EXPECT_EQ(std::abs(cw->Axis().PtStart.y) < 520, c.fitted);
        EXPECT_EQ(std::abs(cw->Axis().PtStop.y) < 520, c.fitted);
    }
}

TEST(CrosswalkFitting, FailuresTable)
{
    // Off every street: unchanged.
    TestStreet street({-5000, 0}, {5000, 0}, 2, 500, 2);
    // The axis midpoint is (0, 3500), far outside the 510 that the street reaches.
    cfCrossWalk off = Dragged({0, 3000}, {0, 4000}, 300);
    std::vector<StreetGeometry*> streets{&street};
    EXPECT_FALSE(off.FitToStreet(streets));
    EXPECT_EQ(off.Axis().PtStart, SPoint(0, 3000));
    EXPECT_EQ(off.Inset(1), 500);

    // One stripe only: centred on the street axis, otherwise unchanged, no street id.
    TestStreet one({-5000, 0}, {5000, 0}, 2, 500, 1);
    // The midpoint (0, 300) is on the street but off its axis, so the crosswalk is shifted by -300
    // and its ends go from -100 and 700 to -400 and 400.
    cfCrossWalk c = Dragged({0, -100}, {0, 700}, 300);
    c.SetSlant(1, 12);
    std::vector<StreetGeometry*> ones{&one};
    // True means that a street holds the midpoint, not that the ends were fitted: the street id
    // stays 0 here.
    EXPECT_TRUE(c.FitToStreet(ones));
    EXPECT_EQ(c.Axis().PtStart, SPoint(0, -400));
    EXPECT_EQ(c.Axis().PtStop, SPoint(0, 400));
    EXPECT_EQ(c.Inset(1), 400);
    EXPECT_EQ(c.Slant(1), 0);
    EXPECT_EQ(c.StreetId(), 0);

    // A point-sized axis on the street: the borders are never crossed.
    cfCrossWalk dot(olLn({0, 0}, {0, 0}), 300);
    EXPECT_TRUE(dot.FitToStreet(streets));
    EXPECT_EQ(dot.StreetId(), 0);
    EXPECT_EQ(dot.Axis().PtStart, SPoint(0, 0));

    // A drag of kind 4 or 5 only rebuilds the edges.
    cfCrossWalk d = Dragged({30, -800}, {30, 800}, 300);
    // The three calls change one condition at a time: snapping with kind 4, kind 1 without
    // snapping, then kind 1 with snapping, which is the one that fits.
    d.OnShapeDragEnd(true, 4, streets);
    EXPECT_EQ(d.StreetId(), 0);
    d.OnShapeDragEnd(false, 1, streets);
    EXPECT_EQ(d.StreetId(), 0);
    d.OnShapeDragEnd(true, 1, streets);
    EXPECT_EQ(d.StreetId(), 42);
}

TEST(StreetSurface, RingBetweenTheOuterStripes)
{
    TestStreet street({0, 0}, {1000, 0}, 2, 500, 2);
    kTracer t;
    // A leftover point shows that tracing replaces the old contents and does not add to them.
    t.points = {{1, 1}};
    EXPECT_EQ(t.TraceBetweenStripes(street, 5.0), 1);
    // The ring runs forward along one outer border line and back along the other, at 500 + 10 from
    // the street axis.
    EXPECT_EQ(t.points, (std::vector<SPoint>{{0, -510}, {1000, -510}, {1000, 510}, {0, 510}}));
    EXPECT_EQ(t.dirty, 1);
    TestStreet one({0, 0}, {1000, 0}, 2, 500, 1);
    // With a single stripe there is no area between two borders, and the ring from the first trace
    // must be cleared too.
    t.TraceBetweenStripes(one, 5.0);
    EXPECT_TRUE(t.points.empty());
}

TEST(Crosswalk, CreatableByNameAndCopies)
{
    // Creating an object by its class name goes through the default constructor, so the axis is 10
    // long and the insets are half of that.
    const CRuntimeClass* cls = CRuntimeClass::FromName("cfCrossWalk");
    ASSERT_NE(cls, nullptr);
    std::unique_ptr<CObject> obj(cls->CreateObject());
    auto* c = dynamic_cast<cfCrossWalk*>(obj.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Axis().PtStop, SPoint(10, 0));
    EXPECT_EQ(c->Inset(1), 5);
    ASSERT_NE(CRuntimeClass::FromName("olLn"), nullptr);

    cfCrossWalk w = Dragged({0, 0}, {1000, 0}, 600);
    // Set just to see it dropped: Clone keeps the style and corners but resets slants.
    w.SetSlant(2, 30);
    w.style = 2;
    std::unique_ptr<kFigure> copy(w.Clone());
    auto* cw = dynamic_cast<cfCrossWalk*>(copy.get());
    ASSERT_NE(cw, nullptr);
    EXPECT_EQ(cw->style, 2);
    EXPECT_EQ(cw->Slant(2), 0);
    EXPECT_EQ(cw->Corner(3), w.Corner(3));
    w.NextStyle();
    EXPECT_EQ(w.style, 3);
    w.NextStyle();
    EXPECT_EQ(w.style, 0);
}

} // namespace

namespace {

TEST(Crosswalk, BandIsShortenedByHalfAnOddPenWidthInWholeUnits)
{
    // Pen width 3 and no slanted side: the band is 101 - 3 / 2 = 100 long, not 99.
    const cfCrossWalk c = Dragged({0, 0}, {101, 0}, 40);
    std::vector<std::vector<POINT>> paths[2];
    // The first pass records what Draw outputs and the second the expected rectangle through the
    // same mapping, so both paths can be compared point by point.
    for (int pass = 0; pass < 2; ++pass) {
        CDC image;
        ASSERT_TRUE(image.CreateImageDC(300, 300));
        SDC dc(&image, nullptr, 1);
        // 300 world units over 300 pixels: a band one unit too short would show as a whole pixel.
        dc.SetWorldWindow(RECT{-100, 150, 200, -150}, SPoint(0, 0));
        SdcLogPen pen;
        dc.GetLogPen(pen);
        pen.lopnWidth = POINT{3, 0};
        dc.SelectLogPen(pen);
        ASSERT_TRUE(dc.BeginPath());
        if (pass == 0) {
            // Draw is not const, so a copy of the shared crosswalk is drawn.
            cfCrossWalk drawn(c);
            drawn.Draw(dc);
        } else {
            // The expected band is 40 wide and 100 long about (50, 0). The quarter turn lays its
            // length along the horizontal axis.
            const cfRect band(SPoint(50, 0), 40, 100, -1.5707963267948966);
            dc.DrawPolygon(band.Corners().pt, 4);
        }
        ASSERT_TRUE(dc.EndPath());
        ASSERT_NE(dc.GetPath(), nullptr);
        paths[pass] = dc.GetPath()->Figures();
    }
    // Draw may add further figures after the band, so at least one is required and the first is
    // compared.
    ASSERT_GE(paths[0].size(), 1u);
    ASSERT_EQ(paths[1].size(), 1u);
    ASSERT_EQ(paths[0][0].size(), paths[1][0].size());
    for (size_t i = 0; i < paths[1][0].size(); ++i) {
        EXPECT_EQ(paths[0][0][i].x, paths[1][0][i].x) << i;
        EXPECT_EQ(paths[0][0][i].y, paths[1][0][i].y) << i;
    }
}

TEST(Crosswalk, HatchLinesStopAtTheBandEdges)
{
    // Style 3 with a wide pen: the band clips the hatch lines, their round ends too.
    cfCrossWalk c = Dragged({50, 150}, {250, 150}, 100);
    c.style = 3;
    CDC image;
    ASSERT_TRUE(image.CreateImageDC(300, 300));
    SDC dc(&image, nullptr, 1);
    SdcLogPen pen;
    dc.GetLogPen(pen);
    // With a pen 16 wide, a round end on the band's edge would reach 8 units past it, to 208 or
    // 92, which are the outermost rows sampled below.
    pen.lopnWidth = POINT{16, 0};
    pen.lopnColor = 0;
    dc.SelectLogPen(pen);
    // A hollow brush keeps the interior unfilled, so the dark pixels counted inside come from the
    // pen.
    LOGBRUSH hollow{BS_HOLLOW, 0, 0};
    dc.SelectLogBrush(hollow);
    c.Draw(dc);
    auto pixel = [&](int32_t x, int32_t y) { return image.GetPixel(dc.WorldToDeviceX(x), dc.WorldToDeviceY(y)); };
    int inside = 0, outside = 0;
    // The range stays 10 units clear of the band's ends at x = 50 and 250.
    for (int32_t x = 60; x <= 240; ++x) {
        for (int32_t y = 110; y <= 190; ++y)
            inside += pixel(x, y) != 0xFFFFFF;
        for (int32_t y : {204, 206, 208, 96, 94, 92})
            outside += pixel(x, y) != 0xFFFFFF;
    }
    // Without this check an empty image would satisfy the next one.
    EXPECT_GT(inside, 1000);
    EXPECT_EQ(outside, 0);
}

} // namespace

TEST(CrosswalkFitting, TextOfAnUnturnedSlantedCrosswalkReachesItsCorners)
{
    // A horizontal crosswalk across a street at 60 degrees: its slanted ends reach past
    // the rectangle of its axis, and its text is laid out across the figure's bounds.
    TestStreet street({-2500, -4330}, {2500, 4330}, 2, 500, 2);
    auto* c = new cfCrossWalk;
    c->SetWidth(300);
    c->SetFromDrag({-800, 0}, {800, 0});
    std::vector<StreetGeometry*> streets{&street};
    ASSERT_TRUE(c->FitToStreet(streets));
    kCfWrap s(c);
    // The slanted ends do not count as a rotation: the axis is horizontal, so the angle is 0.
    ASSERT_EQ(c->GetRotation(), 0.0);
    const WorldRect bounds = c->GetBoundRect();
    std::unique_ptr<cfRect> rect(ClosedToRectangle(*c));
    // Half the width is 150, and at 60 degrees the side ends shift by 150 / tan 60, about 87,
    // along the axis. Unless the bounds reach clearly past the rectangle, the cases below could
    // not tell which of the two the text follows.
    ASSERT_LT(bounds.left, rect->GetBoundRect().left - 50);
    wtCanvas canvas(2000, 600);
    // One pixel per world unit, so the tolerance of 3 below holds in both.
    canvas.dc->SetWorldWindow(RECT{-1000, -300, 1000, 300}, SPoint());
    LOGFONTW lf;
    InitDefaultLogFont(lf);
    lf.lfHeight = 40;
    const struct {
        uint8_t align;
        int32_t edge;  // where the text's outer edge lies
    } cases[] = {{0, bounds.left}, {2, bounds.right}};
    for (const auto& k : cases) {
        ksText* t = s.GetStyle().EnsureTextStyle(lf, k.align, 1, viColor(0), viColor(-1), 0);
        t->SetText(L"x");
        // Drawing is what lays out the text, so the layout can be read after this call.
        s.Draw(*canvas.dc);
        ASSERT_NE(t->GetLayout(), nullptr);
        const auto& q = t->GetLayout()->corners.pt;
        // Taking the extreme of the four corners makes the check independent of the order in which
        // the layout lists them.
        const int32_t outer = k.align == 0 ? std::min({q[0].x, q[1].x, q[2].x, q[3].x})
                                           : std::max({q[0].x, q[1].x, q[2].x, q[3].x});
        EXPECT_NEAR(outer, k.edge, 3) << int(k.align);
    }
}
