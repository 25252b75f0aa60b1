// Measurement shapes on a canvas and in a drawing: glyph sizes, marker positions
// against an independent computation, the print pass, samples and drops.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstdio>
#include <sstream>

#include "capture/measure/fm_pt.h"
#include "capture/measure/measure_glyph.h"
#include "capture/measure/measure_install.h"
#include "capture/measure/measure_test_util.h"
#include "capture/measure/station_ln.h"
#include "capture/measure/triang_net.h"
#include "core/vi_color.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "lines/r_symb.h"
#include "shapes/broadcast.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/matrix.h"
#include "shapes/shape_property_table.h"
#include "streets/curb_return.h"
#include "tests/support/scoped_user_settings.h"

namespace {

// A white image whose world window shows `worldPerPixel` world units a pixel, centred
// on the origin.
struct MeasureCanvas {
    // The SDC is built from pointers to image and scale, so both are declared before it. Members
    // are destroyed in reverse order, so the device context goes first.
    CDC image;
    DgmScale scale{2, 2, 10.0, 100};
    std::unique_ptr<SDC> dc;
    int size;
    MeasureCanvas(int px, double worldPerPixel, bool interactive) : size(px)
    {
        image.CreateImageDC(px, px);
        dc = std::make_unique<SDC>(&image, &scale, 1);
        // Half the window in world units: 64 pixels at 2 units a pixel give 64, a window from -64
        // to 64. The rectangle is left, top, right, bottom with y growing upward, so top is the
        // positive half.
        const int32_t half = int32_t(px * worldPerPixel / 2);
        dc->FitWorldToDevice(RECT{0, 0, px, px}, WorldRect{-half, half, half, -half}, 0);
        dc->m_interactive = interactive ? 1 : 0;
    }
    // Pixels that are not white, and the bounding box of them.
    int Inked(RECT* box = nullptr) const
    {
        int n = 0;
        // The box starts inside out, so the first inked pixel sets all four sides. Without ink it
        // stays that way, with right and bottom at -1. The sides are inclusive pixel indexes, not
        // a half-open rectangle.
        RECT b{size, size, -1, -1};
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (image.GetImage()->GetPixel(x, y) != RGB(255, 255, 255)) {
                    ++n;
                    b.left = std::min<LONG>(b.left, x), b.right = std::max<LONG>(b.right, x);
                    b.top = std::min<LONG>(b.top, y), b.bottom = std::max<LONG>(b.bottom, y);
                }
        if (box)
            *box = b;
        return n;
    }
};

TEST(MeasureGlyph, ScreenGlyphKeepsItsPixelsAtEveryZoom)
{
    RECT seen[2];
    int inked[2];
    // The marker's world size must grow with the zoom for its pixels to stay the same: half of it
    // is 5 * 2 = 10 units at the first zoom and 5 * 8 = 40 at the second.
    const double zooms[2] = {2.0, 8.0};
    for (int i = 0; i < 2; ++i) {
        MeasureCanvas c(64, zooms[i], true);
        kFMPt p(SPoint(0, 0), 2, 2);
        p.Draw(*c.dc);
        inked[i] = c.Inked(&seen[i]);
        EXPECT_EQ(MeasureRules::MarkerHalfSize(*c.dc, 4), int32_t(5 * zooms[i]));
    }
    // Two blank images would also compare equal, so ink is required first.
    EXPECT_GT(inked[0], 0);
    EXPECT_EQ(inked[0], inked[1]);
    EXPECT_EQ(seen[0].right - seen[0].left, seen[1].right - seen[1].left);
    // 5 pixels either side; the right edge of a device rectangle is left out.
    EXPECT_EQ(seen[0].right - seen[0].left, 9);
}

TEST(MeasureGlyph, PrintHalfSizeStaysFourPointsOnPaper)
{
    // 4 points are 80 twips; at 10 and 20 feet an inch with 100 units a foot.
    const struct {
        // Worked for 10 feet an inch: an inch of paper is 10 * 100 = 1000 units and 80 of its 1440
        // twips are 1/18 inch, so 55.6 units, rounded to 56. At 20 feet it is 111.1, and at 1 foot
        // 5.6, rounded to 6.
        double ratio;
        int32_t expected;
    } rows[] = {{10.0, 56}, {20.0, 111}, {1.0, 6}};
    for (const auto& r : rows) {
        // The canvas is not interactive, which selects the paper size instead of the fixed pixel
        // size checked above.
        MeasureCanvas c(16, 1.0, false);
        c.dc->SetScaleRecord(DgmScale{2, 2, r.ratio, 100});
        EXPECT_EQ(MeasureRules::MarkerHalfSize(*c.dc, 4), r.expected) << r.ratio;
    }
}

TEST(MeasureGlyph, DotIsOneBlackPixelWhateverThePen)
{
    MeasureCanvas c(32, 1.0, true);
    kFMPt p(SPoint(0, 0), 1, 0);
    // The pen is red so that the black pixel below can't have come from the style.
    p.GetStyle().SetLineColorRGB(RGB(255, 0, 0), 0);
    p.Draw(*c.dc);
    RECT b;
    // Fatal on purpose: without ink the box would hold -1 and 32, and the pixel read below would
    // fall outside the image.
    ASSERT_EQ(c.Inked(&b), 1);
    EXPECT_EQ(c.image.GetImage()->GetPixel(b.left, b.top), RGB(0, 0, 0));
}

TEST(MeasureGlyph, ZeroTextZoomIsReportedWithFileAndLineAndTheHeightGoesOn)
{
    MeasureCanvas c(32, 1.0, true);
    c.dc->SetZoom(2.0);
    // The usual height is taken before the text zoom is zeroed, at the same zoom of 2, so that the
    // two results differ in nothing but the text zoom.
    const int32_t usual = MeasureRules::LabelFontTwips(*c.dc, L"StationLine");
    std::vector<std::pair<std::string, int>> reports;
    DgmScale::SetDivisorReporter([&](const char* file, int line) { reports.emplace_back(file, line); });
    c.dc->SetTextZoom(0, 0);
    const int32_t zero = MeasureRules::LabelFontTwips(*c.dc, L"StationLine");
    // The reporter is installed for the whole class and captures the local vector by reference. It
    // is removed before the first ASSERT, because a failing ASSERT leaves the test at once and
    // would keep a reporter that writes to a dead vector.
    DgmScale::SetDivisorReporter(nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].first.find("measure_glyph.cpp"), std::string::npos);
    EXPECT_GT(reports[0].second, 0);
    EXPECT_EQ(zero, usual);
}

TEST(MeasureGlyph, HitTestRaisesTheToleranceToHalfTheWeight)
{
    kFMPt p(SPoint(100, 100), 2, 1);
    p.GetStyle().SetLineWeight(20);
    EXPECT_TRUE(p.HitTest(SPoint(111, 89), 2));   // 20 / 2 + 1 = 11, edges included
    // One unit past the raised tolerance of 11, although the caller passed 2.
    EXPECT_FALSE(p.HitTest(SPoint(112, 100), 2));
    // The larger tolerance counts: 30 from the caller beats the 11 from the weight, and the point
    // is 30 units away.
    EXPECT_TRUE(p.HitTest(SPoint(130, 100), 30));
    // A turn about the marker's own position must leave that position exact, with no rounding
    // drift.
    p.RotateAbout(1.0, SPoint(100, 100));
    EXPECT_EQ(p.Position, SPoint(100, 100));
}

// The crossing an independent script computes with the textbook formula: the foot of
// the chord, then half the chord square to the line of centres (left or right of 1->2).
SPoint ScriptCrossing(SPoint a, SPoint b, double r1, double r2, bool left)
{
    // For centres (0,0) and (3000,0) with both radii 2500: d = 3000, f = 1500, h = 2000, so the
    // left crossing is (1500,2000) and the right one (1500,-2000). The stream writes doubles with
    // six significant digits, enough for the radii used here, such as 3375.
    std::ostringstream cmd;
    cmd << "/usr/bin/python3 -c \"import math\n"
        << "ax,ay,bx,by,r1,r2,left=" << a.x << "," << a.y << "," << b.x << "," << b.y << "," << r1 << "," << r2
        << "," << (left ? 1 : 0) << "\n"
        << "d=math.hypot(bx-ax,by-ay); f=(d*d+r1*r1-r2*r2)/(2*d); h=math.sqrt(r1*r1-f*f)\n"
        << "px=ax+f*(bx-ax)/d; py=ay+f*(by-ay)/d; s=1 if left else -1\n"
        << "print(round(px-s*h*(by-ay)/d), round(py+s*h*(bx-ax)/d))\"";
    // Needs a POSIX popen and Python at exactly this path. The circles must meet: with a negative
    // value under the root the script raises an error and prints nothing, which the read below
    // turns into a test failure.
    FILE* f = popen(cmd.str().c_str(), "r");
    int x = 0, y = 0;
    // This function returns a value, so a fatal assertion can't be used in it. The failure is
    // recorded and (0,0) goes back to the caller, whose comparison then usually fails too.
    if (!f || std::fscanf(f, "%d %d", &x, &y) != 2)
        ADD_FAILURE() << "script failed";
    if (f)
        pclose(f);
    return SPoint(x, y);
}

TEST(MeasureNetwork, MarkerPositionsMirrorAndSwap)
{
    MeasureStrings strings;
    ScopedUserSettings settings;
    const struct {
        SPoint a, b;
        double d1, d2;
    } rows[] = {
        {{0, 0}, {3000, 0}, 25.0, 25.0},
        {{100, 200}, {4100, -800}, 30.0, 20.0},
        {{-5000, 7000}, {-5200, 3000}, 12.5, 33.75},
    };
    for (const auto& r : rows) {
        for (int variant = 0; variant < 4; ++variant) {
            // Bit 0 of the variant swaps the two references, bit 1 asks for the left crossing, so
            // 0 to 3 cover the four combinations.
            const bool swapped = variant & 1, flag = variant & 2;
            SCOPED_TRACE(testing::Message() << r.a.x << "," << r.a.y << " variant " << variant);
            kTriangNet net(new kRefPt(r.a), DgmScale{2, 3, 100.0, 100});
            // The expected radii below multiply metres by a literal 100, so the test stops here if
            // the network measures otherwise.
            ASSERT_EQ(net.UnitsPerMetre, 100);
            const int32_t idB = net.AddRefPt(new kRefPt(r.b));
            // The point passed to the constructor is the first in the list.
            const int32_t idA = net.Refs.Shapes().front()->GetId();
            kMarkerTrPt m;
            m.Reference1 = swapped ? idB : idA;
            m.Reference2 = swapped ? idA : idB;
            // The distances travel with their references, so the circles stay the same. Swapping
            // still turns the direction 1->2 round, and with it what left means: in the first row
            // left gives (1500,2000) unswapped and (1500,-2000) swapped.
            m.Distance1 = swapped ? r.d2 : r.d1;
            m.Distance2 = swapped ? r.d1 : r.d2;
            m.Flags = flag ? kMarkerTrPt::TakeLeft : 0;
            SPoint got;
            ASSERT_TRUE(m.GetPosition(net, got));
            const SPoint p1 = swapped ? r.b : r.a, p2 = swapped ? r.a : r.b;
            const SPoint want = ScriptCrossing(p1, p2, 100 * m.Distance1, 100 * m.Distance2, flag);
            // A unit of slack, since both sides round to whole units by their own rules; Python's
            // round sends halves to the even number.
            EXPECT_NEAR(got.x, want.x, 1);
            EXPECT_NEAR(got.y, want.y, 1);
        }
    }
}

TEST(MeasureNetwork, TouchingCirclesAndMissingReferencesGiveNoPosition)
{
    MeasureStrings strings;
    ScopedUserSettings settings;
    kTriangNet net(new kRefPt(SPoint(0, 0)), DgmScale{2, 3, 100.0, 100});
    const int32_t b = net.AddRefPt(new kRefPt(SPoint(3000, 0)));
    const int32_t a = net.Refs.Shapes().front()->GetId();
    // The centres are 3000 units or 30 metres apart. 15 + 15 and 40 - 10 both equal 30, so those
    // circles meet in a single point, which counts as no crossing. 10 + 10 falls short of 30, and
    // 50 - 5 exceeds it.
    const struct {
        int32_t r1, r2;
        double d1, d2;
    } rows[] = {
        {a, b, 15.0, 15.0},  // touching from outside
        {a, b, 40.0, 10.0},  // touching from inside
        {a, b, 10.0, 10.0},  // apart
        {a, b, 50.0, 5.0},   // one inside the other
        {a, 99, 20.0, 20.0}, // no such reference
    };
    for (const auto& r : rows) {
        kMarkerTrPt m;
        m.Reference1 = r.r1, m.Reference2 = r.r2, m.Distance1 = r.d1, m.Distance2 = r.d2;
        SPoint p;
        EXPECT_FALSE(m.GetPosition(net, p)) << r.d1 << " " << r.d2;
    }
    // 27 reference points: the 27th has no letter.
    for (int i = 0; i < 25; ++i)
        net.AddRefPt(new kRefPt(SPoint(i, i)));
    // Two points were there already, so 25 more make 27. The element 25 steps after the first is
    // the 26th, which gets the last letter.
    EXPECT_EQ(static_cast<kRefPt*>(net.Refs.Shapes().front())->Label, L"A");
    EXPECT_EQ(static_cast<kRefPt*>(*std::next(net.Refs.Shapes().begin(), 25))->Label, L"Z");
    EXPECT_EQ(static_cast<kRefPt*>(net.Refs.Shapes().back())->Label, L"");
    // Scaling by 2 doubles the units per metre.
    net.Scale(2.0);
    EXPECT_EQ(net.UnitsPerMetre, 200);
}

// Markers follow their reference points: a handle drag moves one point and its markers;
// a drag of the whole network, a turn and a change of scale move no reference point.
TEST(MeasureNetwork, HandleDragsMoveReferencesWholeDragsAndTurnsDoNot)
{
    MeasureStrings strings;
    ScopedUserSettings settings;
    MeasureCanvas c(64, 200.0, true);
    kTriangNet net(new kRefPt(SPoint(0, 0)), DgmScale{2, 3, 100.0, 100});
    const int32_t b = net.AddRefPt(new kRefPt(SPoint(3000, 0)));
    // The network's list takes the marker, and the raw pointer is kept to ask for its position
    // after each change. Its flags stay at their default, for which the crossings below are
    // expected on the right.
    auto* m = new kMarkerTrPt();
    m->Reference1 = net.Refs.Shapes().front()->GetId();
    m->Reference2 = b;
    m->Distance1 = m->Distance2 = 25.0;
    net.Markers.AddTail(m);
    auto refAt = [&](int32_t id) { return net.FindRef(id)->Position; };
    auto markerAt = [&] {
        SPoint p;
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a lambda that
        // returns a point can't do.
        EXPECT_TRUE(m->GetPosition(net, p));
        return p;
    };
    const SPoint start = markerAt();

    net.Rotate(0.5);
    net.RotateAbout(0.5, SPoint(100, 100));
    EXPECT_EQ(refAt(b), SPoint(3000, 0));
    EXPECT_EQ(markerAt(), start);

    // The drag is begun on the style with no handle hit before it, so it stands for a drag of the
    // whole network, here by 3000 across and 2000 up.
    net.GetStyle().BeginDrag(net, net.GetBounds(), 1, SPoint(1500, 0));
    net.DragTo(SPoint(4500, 2000));
    // Ends this drag, so that the handle hit below begins a new one instead of going on with the
    // old start point.
    net.GetStyle().RemoveDragTracker();
    EXPECT_EQ(refAt(b), SPoint(3000, 0));
    EXPECT_EQ(markerAt(), start);

    // The hit query does more than answer: it picks the handle that the following DragTo moves, so
    // it has to come first.
    ASSERT_TRUE(net.Qry_HandleHit(SPoint(3000, 0), *c.dc));
    net.DragTo(SPoint(3000, 1000));
    net.GetStyle().RemoveDragTracker();
    EXPECT_EQ(refAt(b), SPoint(3000, 1000));
    const SPoint moved = markerAt();
    // The chord's foot is now (1500,500) and the half chord is about 1936, so the right crossing
    // lies near (2112,-1337).
    const SPoint want = ScriptCrossing(SPoint(0, 0), SPoint(3000, 1000), 2500, 2500, false);
    EXPECT_NEAR(moved.x, want.x, 1);
    EXPECT_NEAR(moved.y, want.y, 1);

    // Twice the world units a metre: the measured metres stay, the marker moves out.
    net.UpdateUnitsPerMetre(DgmScale{2, 3, 100.0, 200});
    EXPECT_EQ(net.UnitsPerMetre, 200);
    EXPECT_EQ(refAt(b), SPoint(3000, 1000));
    // 25 metres at 200 units are radii of 5000. The foot stays at (1500,500) but the half chord
    // grows to about 4743, which puts the right crossing at (3000,-4000).
    const SPoint wider = ScriptCrossing(SPoint(0, 0), SPoint(3000, 1000), 5000, 5000, false);
    EXPECT_NEAR(markerAt().x, wider.x, 1);
    EXPECT_NEAR(markerAt().y, wider.y, 1);
}

TEST(MeasureStation, AnglesSnapAndBaselinesLieOnTheAxes)
{
    // 0.004 and 6.28 lie within the snap distance of a whole turn and become 0. -0.5 and 7.0 are
    // shifted by one turn into range. -40 is not wrapped, which would give about 3.98, but falls
    // back to 0.
    const struct {
        double in, out;
    } rows[] = {
        {0.004, 0.0}, {6.28, 0.0}, {-0.5, 6.283185307179586 - 0.5}, {7.0, 7.0 - 6.283185307179586}, {-40.0, 0.0},
    };
    for (const auto& r : rows)
        EXPECT_NEAR(kStationLn::NormalizeStationAngle(r.in), r.out, 1e-12) << r.in;
    std::unique_ptr<kStationLn> l = kStationLn::MakeSample();
    // An origin off both axes shows that the turn is about the origin and that its coordinates are
    // added after the turn.
    l->Origin = SPoint(123, 456);
    l->Rotate(1.5707963267948966);
    const olLn base = l->GetBaseline();
    // Compared exactly: at a quarter turn the cosine is a tiny nonzero double, and no trace of it
    // may reach the whole-number x of either end. The start is the plus end, 5500 above the
    // origin.
    EXPECT_EQ(base.PtStart.x, 123);
    EXPECT_EQ(base.PtStop.x, 123);
    EXPECT_EQ(base.PtStart.y, 456 + 5500);
    l->Scale(2.0);
    EXPECT_EQ(l->LengthPlus, 11000);
}

TEST(MeasureStation, HandleDragsKeepAMinimumLengthAndSnapTheAngle)
{
    MeasureCanvas c(64, 200.0, true);
    std::unique_ptr<kStationLn> l = kStationLn::MakeSample();
    // The + end's arrow handle: dragged to 10 units from the origin keeps 25.
    std::vector<std::unique_ptr<CHandlePoint>> handles;
    // The arrow of the plus end comes first in the vector, which the cast below relies on.
    l->BuildHandles(*c.dc, handles);
    ASSERT_EQ(handles.size(), 3u);
    auto* arrow = dynamic_cast<CArrowHandlePoint*>(handles[0].get());
    ASSERT_TRUE(arrow);
    // The centroid of the arrow's triangle is inside it whatever its size, so the hit does not
    // depend on the arrow's dimensions.
    const SPoint inside((arrow->worldPoints[0].x + arrow->worldPoints[1].x + arrow->worldPoints[2].x) / 3,
                        (arrow->worldPoints[0].y + arrow->worldPoints[1].y + arrow->worldPoints[2].y) / 3);
    ASSERT_TRUE(l->Qry_HandleHit(inside, *c.dc));
    l->DragTo(SPoint(10, 0));
    EXPECT_EQ(l->LengthPlus, 25);
    l->GetStyle().RemoveDragTracker();
    // The handles were laid out for the old length. They are dropped before the length changes, so
    // that the next hit query works with new ones.
    l->ClearHandles();
    l->LengthPlus = 4000;
    // The rotation handle a quarter of the way in: a quarter turn stands the line up;
    // a turn of a quarter degree snaps back to 0.
    const struct {
        // The handle sits at 3000 on a plus length of 4000. For the second row the angle is
        // atan(13 / 3000), about 0.0043 radians, close enough to 0 to snap.
        SPoint to;
        double angle;
    } rows[] = {{{0, 3000}, 1.5707963267948966}, {{3000, 13}, 0.0}, {{-3000, 0}, 3.141592653589793}};
    for (const auto& r : rows) {
        // Each row starts from angle 0 with fresh handles; otherwise the previous turn would have
        // carried the handle away from (3000,0).
        l->Angle = 0;
        l->ClearHandles();
        ASSERT_TRUE(l->Qry_HandleHit(SPoint(3000, 0), *c.dc));
        l->DragTo(r.to);
        EXPECT_NEAR(l->Angle, r.angle, 1e-7) << r.to.x << "," << r.to.y;
        l->GetStyle().RemoveDragTracker();
    }
    // Set outright, because the dragged angles above are compared with a tolerance while the
    // baseline is expected exactly on the axis.
    l->Angle = 1.5707963267948966;
    EXPECT_EQ(l->GetBaseline().PtStart.x, 0);
    EXPECT_EQ(l->GetBaseline().PtStop.x, 0);
}

TEST(MeasureStation, HandlesCarryTheirAttributesAndTheLineOpensTheGeneralPanel)
{
    MeasureCanvas c(64, 200.0, true);
    std::unique_ptr<kStationLn> l = kStationLn::MakeSample();
    std::vector<std::unique_ptr<CHandlePoint>> handles;
    l->BuildHandles(*c.dc, handles);
    ASSERT_EQ(handles.size(), 3u);
    // A row's place is the handle's place in the vector, which differs from its index field: the
    // two arrows come first with 1 and 2, and the handle that is no arrow comes last with 0.
    const struct {
        int index, priority, code;
        bool arrow;
    } rows[] = {{1, 3, 1, true}, {2, 3, 1, true}, {0, 2, 2, false}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(handles[i]->index, rows[i].index);
        EXPECT_EQ(handles[i]->cursorPriority, rows[i].priority);
        EXPECT_EQ(handles[i]->code, rows[i].code);
        EXPECT_EQ(dynamic_cast<CArrowHandlePoint*>(handles[i].get()) != nullptr, rows[i].arrow);
    }
    // 0 would leave the properties pane empty for a selected line or network.
    EXPECT_EQ(l->GetSettingsPageId(), 1163);
    EXPECT_EQ(kTriangNet::MakeSample(DgmScale())->GetSettingsPageId(), 1163);
}

TEST(MeasureStation, ScalesAndShearsMeasureStationsAlongAndOffsetsAcross)
{
    auto line = [] {
        std::unique_ptr<kStationLn> l = kStationLn::MakeSample();
        // One station with an offset and one on the baseline, on opposite sides of the origin. The
        // table below follows the first.
        l->Stations.push_back(std::make_unique<kStationPt>(1000, 200, L"1", L""));
        l->Stations.push_back(std::make_unique<kStationPt>(-1000, 0, L"2", L""));
        return l;
    };
    // Row-vector matrices: x' = x m00 + y m10 + m20, y' = x m01 + y m11 + m21.
    const struct {
        const char* name;
        double m00, m10, m11;
        int32_t plus, minus, station, offset;
    } rows[] = {
        // The square segment grows by sqrt 2; the baseline keeps its length.
        {"shear", 1, 1, 1, 5500, 500, 1000, 283},
        {"stretch along", 2, 0, 1, 11000, 1000, 2000, 200},
        {"stretch across", 1, 0, 3, 5500, 500, 1000, 600},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<kStationLn> l = line();
        Matrix m(3, 3);
        // The rows set three cells, so the identity has to supply the remaining ones, including
        // the zero translation.
        m.SetIdentity();
        m.At(0, 0) = r.m00;
        m.At(1, 0) = r.m10;
        m.At(1, 1) = r.m11;
        l->Transform(m);
        EXPECT_EQ(l->LengthPlus, r.plus);
        EXPECT_EQ(l->LengthMinus, r.minus);
        EXPECT_EQ(l->Stations[0]->Station, r.station);
        EXPECT_EQ(l->Stations[0]->Offset, r.offset);
    }
    // Scaling by 1 keeps the numbers but drops the layout; by 2 doubles all of them.
    std::unique_ptr<kStationLn> l = line();
    // Layout values are planted by hand so that their disappearance shows, even for a factor that
    // changes no length.
    l->HalfSize = 7;
    l->Stations[0]->MarkerBox = WorldRect{990, 210, 1010, 190};
    l->Scale(1.0);
    EXPECT_EQ(l->HalfSize, 0);
    EXPECT_TRUE(l->Stations[0]->MarkerBox.IsEmpty());
    EXPECT_EQ(l->LengthPlus, 5500);
    l->Scale(2.0);
    EXPECT_EQ(l->LengthPlus, 11000);
    EXPECT_EQ(l->LengthMinus, 1000);
    EXPECT_EQ(l->Stations[0]->Station, 2000);
    EXPECT_EQ(l->Stations[0]->Offset, 400);
    // Two stations as near as each other: the earlier one is the nearest.
    SPoint at;
    std::wstring text;
    // After the doubling station 2 is 2000 from the origin, while station 1 is 2000 along and 400
    // across, about 2040 away.
    ASSERT_TRUE(l->FindNearestStation(SPoint(0, 0), at, text));
    EXPECT_EQ(text, L"2");
    // Now both stations are exactly 2000 from (0,400), so the order in the list decides.
    l->Stations[1]->Station = -2000, l->Stations[1]->Offset = 400;
    ASSERT_TRUE(l->FindNearestStation(SPoint(0, 400), at, text));
    EXPECT_EQ(text, L"1");
    // Halves round away from zero, the origin's coordinates as every length.
    l->Origin = SPoint(5, -3);
    l->LengthMinus = 1001;
    l->Scale(1.5);
    // 5 * 1.5 = 7.5 becomes 8 and -3 * 1.5 = -4.5 becomes -5; adding a half and rounding down
    // would give -4. The length 1001 gives 1501.5 and so 1502.
    EXPECT_EQ(l->Origin, SPoint(8, -5));
    EXPECT_EQ(l->LengthMinus, 1502);
    EXPECT_EQ(l->Stations[1]->Station, -3000);
}

TEST(MeasurePrint, MarkersAppearInPrintOnlyWhenIncluded)
{
    MeasureStrings strings;
    ScopedUserSettings settings;
    for (int included : {0, 1}) {
        SCOPED_TRACE(included);
        // Stored before the line and the network are made, so that both can pick it up.
        settings.store.WriteProfileInt(L"PrintMeasurements", L"InclFmMarkers", included);
        std::unique_ptr<kStationLn> line = kStationLn::MakeSample();
        // The canvas shows 640 units either side of the origin, so the shortened line fits with
        // both its ends.
        line->LengthPlus = 300;
        line->LengthMinus = 300;
        line->Stations.push_back(std::make_unique<kStationPt>(100, 100, L"1", L""));
        line->ApplyPrintSetting();
        MeasureCanvas c(64, 20.0, false);
        kBroadcastResources record;
        line->DrawPass2(*c.dc);
        EXPECT_EQ(c.Inked() > 0, included == 1);
        EXPECT_EQ(line->Qry_IsPrinted(*c.dc), included == 1);

        MeasureCanvas n(64, 20.0, false);
        kTriangNet net(new kRefPt(SPoint(0, 0)), DgmScale{2, 3, 100.0, 100});
        net.DrawPass2(*n.dc);
        EXPECT_EQ(n.Inked() > 0, included == 1);
        // The broadcast switches the markers on whatever the stored setting says. The image is not
        // cleared in between, so the check after it is telling in the pass where the setting is 0
        // and the image was still blank.
        net.Ntfy_Broadcast(L"FMPRINT_MARKERS", L"1", record);
        net.DrawPass2(*n.dc);
        EXPECT_GT(n.Inked(), 0);
        // The screen always shows them.
        MeasureCanvas s(64, 20.0, true);
        line->Draw(*s.dc);
        EXPECT_GT(s.Inked(), 0);
    }
}

TEST(MeasurePrint, NetworkPrintWeightUnlessItsStyleSetsOne)
{
    MeasureStrings strings;
    ScopedUserSettings settings;
    settings.store.WriteProfileInt(L"PrintMeasurements", L"InclFmMarkers", 1);
    // Draws a network with one reference point on a print canvas after setUp has changed its
    // style, and returns the ink, so that weights can be compared by their number of pixels.
    auto inkOf = [](const std::function<void(kStyle&)>& setUp) {
        MeasureCanvas c(96, 2.0, false);
        kTriangNet net(new kRefPt(SPoint(0, 0)), DgmScale{2, 3, 100.0, 100});
        setUp(net.GetStyle());
        net.DrawPass2(*c.dc);
        return c.Inked();
    };
    const int plain = inkOf([](kStyle&) {});
    // With no ink at all the equality below would hold without proving anything.
    ASSERT_GT(plain, 0);
    // A weight taken from the layer is not the network's own: half a point as well.
    EXPECT_EQ(inkOf([](kStyle& s) { s.LineWeightLu = 40; }), plain);
    // Its own weight is kept, 0 (a hairline) included.
    EXPECT_LT(inkOf([](kStyle& s) { s.SetLineWeight(0); }), plain);
    EXPECT_GT(inkOf([](kStyle& s) { s.SetLineWeight(40); }), plain);
}

class NullMeasureWindow : public kViewWindow {
public:
    // Swallows the repaint requests, so that commands can run in a context with no real window
    // behind it.
    void InvalidateDeviceRect(const RECT&, bool) override {}
};

class MeasureScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the first typed sample or drop, since both depend on what it installs.
        InstallMeasureShapes();
        image.CreateImageDC(200, 200);
        dc = std::make_unique<SDC>(&image, &scale, 1);
        // 200 pixels show 2000 units, so a pixel is 10 units; the snap distances in the tests
        // below build on that.
        dc->FitWorldToDevice(RECT{0, 0, 200, 200}, WorldRect{-1000, 1000, 1000, -1000}, 0);
        dc->m_interactive = 1;
        ctx.dc = dc.get();
        ctx.window = &window;
        ctx.drawing = &drawing;
        streets = drawing.AddLayer(L"Streets");
        layer = drawing.AddLayer(L"Field Measurements");
        // The scene works on the field layer; the streets layer merely holds something to snap to.
        drawing.SetActiveLayer(L"Field Measurements", &ctx);
    }
    // The executed machine of the drop; null when it did not run.
    std::unique_ptr<kCmdMachine> Drop(kShape* shape, SPoint at)
    {
        event_OLEDrag e(&ctx, 2, at);
        e.text1 = L"ADDSHAPE";
        e.source = shape;
        auto m = std::make_unique<kCmdMachine>(&drawing);
        // The layer's id goes onto the machine before the layer gets the event, so that the
        // recorded commands know where they apply.
        m->PushId(uint32_t(layer->GetId()));
        layer->Exec_ContextCommand(e, *m);
        // The machine is returned and not dropped, so that a test can read its description or undo
        // it. When Execute fails the caller gets null.
        return m->Execute(ctx) ? std::move(m) : nullptr;
    }
    // A snapshot of raw pointers: take it again after a command, an undo or a deletion.
    std::vector<kShape*> Shapes() { return {layer->GetShapes().Shapes().begin(), layer->GetShapes().Shapes().end()}; }

    MeasureStrings strings;
    ScopedUserSettings settings;
    DgmScale scale{2, 2, 10.0, 100};
    CDC image;
    std::unique_ptr<SDC> dc;
    NullMeasureWindow window;
    kToolContext ctx;
    kDrawing drawing;
    kLayer* streets = nullptr;
    kLayer* layer = nullptr;
};

TEST_F(MeasureScene, TypedSamplesMakeTheFourKinds)
{
    const struct {
        const wchar_t* text;
        const char* cls;
    } rows[] = {
        {L"*FmPt", "kFMPt"}, {L"*krefpt", "kRefPt"}, {L"*KTRIANGNET", "kTriangNet"}, {L"*StationLine", "kStationLn"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.cls);
        const size_t before = Shapes().size();
        EXPECT_EQ(layer->Exec_TextCommand(ctx, r.text), 1);
        ASSERT_EQ(Shapes().size(), before + 1);
        EXPECT_STREQ(Shapes().back()->GetRuntimeClass()->m_lpszClassName, r.cls);
    }
    auto* point = dynamic_cast<kFMPt*>(Shapes()[0]);
    ASSERT_TRUE(point);
    EXPECT_EQ(point->Position, SPoint(500, 500));
    EXPECT_EQ(point->MarkerKind, 2);
    EXPECT_EQ(point->EnclosureKind, 1);
    auto* net = dynamic_cast<kTriangNet*>(Shapes()[2]);
    ASSERT_TRUE(net);
    EXPECT_EQ(net->Refs.GetCount(), 2u);
    EXPECT_EQ(net->Markers.GetCount(), 1u);
    // Measured in the drawing's scale, not the one the window draws with.
    ASSERT_NE(kTriangNet::UnitsPerMetreOf(drawing.GetScale()), kTriangNet::UnitsPerMetreOf(scale));
    EXPECT_EQ(net->UnitsPerMetre, kTriangNet::UnitsPerMetreOf(drawing.GetScale()));
    // The snap finders answer for stations, computable markers and the measured points
    // of symbols; lone points and reference points offer nothing.
    SPoint snap;
    // The pointer is 20 and 30 units from the lone point at (500,500), well within the reach shown
    // below, and still nothing is offered.
    EXPECT_FALSE(layer->FindMeasurementSnap(SPoint(480, 530), snap));
    std::vector<kShape*> parts{new kFMPt(SPoint(-700, 40), 2, 1), new kFMPt(SPoint(900, 900), 2, 1)};
    layer->GetShapes().AddTail(new kRSymb(parts));
    // The symbol was appended behind the four samples, so the line is still at index 3.
    auto* line = dynamic_cast<kStationLn*>(Shapes()[3]);
    ASSERT_TRUE(line);
    line->Stations.push_back(std::make_unique<kStationPt>(300, -200, L"1", L""));
    // The widest gap is the last one, 20 across and 100 up, about 102 units or ten pixels.
    const struct {
        SPoint pointer, snapped;
    } snaps[] = {{{-650, 0}, {-700, 40}}, {{250, -150}, {300, -200}}, {{880, 800}, {900, 900}}};
    for (const auto& s : snaps) {
        ASSERT_TRUE(layer->FindMeasurementSnap(s.pointer, snap));
        EXPECT_EQ(snap, s.snapped);
    }
}

TEST_F(MeasureScene, DroppedReferencePointsBuildOneNetwork)
{
    // With no network in the layer the first drop makes one around the point; the second drop must
    // extend that one instead of adding another.
    ASSERT_TRUE(Drop(new kRefPt(), SPoint(100, 100)));
    ASSERT_EQ(Shapes().size(), 1u);
    auto* net = dynamic_cast<kTriangNet*>(Shapes()[0]);
    ASSERT_TRUE(net);
    viColor c;
    ASSERT_TRUE(net->GetStyle().GetLineColor(c));
    EXPECT_EQ(c.GetColor(), 0xFF0000);
    // Measured in the drawing's scale, not the one the window draws with.
    ASSERT_NE(kTriangNet::UnitsPerMetreOf(drawing.GetScale()), kTriangNet::UnitsPerMetreOf(scale));
    EXPECT_EQ(net->UnitsPerMetre, kTriangNet::UnitsPerMetreOf(drawing.GetScale()));
    std::unique_ptr<kCmdMachine> second = Drop(new kRefPt(), SPoint(-300, 200));
    ASSERT_TRUE(second);
    ASSERT_EQ(Shapes().size(), 1u);
    ASSERT_EQ(net->Refs.GetCount(), 2u);
    auto* b = static_cast<kRefPt*>(net->Refs.Shapes().back());
    EXPECT_EQ(b->Label, L"B");
    EXPECT_EQ(b->Position, SPoint(-300, 200));
    EXPECT_EQ(second->GetDescription(), L"Edit Measurements");
    second->Undo(ctx);
    // Looked up again, so that the check does not depend on the old object surviving the undo.
    net = dynamic_cast<kTriangNet*>(Shapes()[0]);
    ASSERT_TRUE(net);
    EXPECT_EQ(net->Refs.GetCount(), 1u);
}

// A pasted network adds itself only to a "Field Measurements" layer that holds none yet.
TEST_F(MeasureScene, PastedNetworkAddsItselfOnlyToAFieldLayerWithoutOne)
{
    drawing.AddLayer(L"Symbols");
    const struct {
        const wchar_t* target;
        bool holdsOne, added;
    } rows[] = {
        {L"Field Measurements", false, true},
        {L"Field Measurements", true, false},
        {L"Symbols", false, false},
    };
    int row = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "row " << row++);
        // The rows share one layer, so it is emptied before each of them.
        layer->GetShapes().DeleteAll();
        if (r.holdsOne)
            layer->GetShapes().AddTail(kTriangNet::MakeSample(scale).release());
        drawing.SetActiveLayer(r.target, &ctx);
        std::unique_ptr<kTriangNet> pasted = kTriangNet::MakeSample(scale);
        event_cmd e(&ctx, 57637);
        kCmdMachine m(&drawing);
        m.PushId(uint32_t(drawing.GetActiveLayer()->GetId()));
        pasted->Ntfy_event(e, m);
        // The commands are counted but not executed, so the layer itself stays as the row set it
        // up.
        EXPECT_EQ(m.CommandCount(), r.added ? 1u : 0u);
        // Without a recorded command the unique_ptr still owns the network and deletes it.
        if (m.CommandCount() != 0)
            pasted.release();  // the add command owns it
    }
}

// A new drawing scale gives new units per metre; the metres stay, so markers move.
TEST_F(MeasureScene, ScaleChangeMovesMarkersByTheirMetres)
{
    auto net = std::make_unique<kTriangNet>(new kRefPt(SPoint(0, 0)), DgmScale{2, 3, 10.0, 100});
    auto* marker = new kMarkerTrPt();
    marker->Reference1 = net->Refs.Shapes().front()->GetId();
    marker->Reference2 = net->AddRefPt(new kRefPt(SPoint(3000, 0)));
    marker->Distance1 = marker->Distance2 = 20.0;
    net->Markers.AddTail(marker);
    const int32_t before = net->UnitsPerMetre;
    SPoint was, now;
    ASSERT_TRUE(marker->GetPosition(*net, was));
    // The drawing gets its new scale before the broadcast, and the record points to the drawing,
    // which is where the network finds that scale. The network is not in a layer, so the message
    // is sent to it by hand.
    drawing.SetScale(DgmScale{2, 3, 10.0, 150});
    kBroadcastResources record;
    record.drawing = &drawing;
    net->Ntfy_Broadcast(L"SCALE_POST_CHANGE", L"", record);
    EXPECT_EQ(net->UnitsPerMetre, kTriangNet::UnitsPerMetreOf(DgmScale{2, 3, 10.0, 150}));
    EXPECT_NE(net->UnitsPerMetre, before);
    // Compared exactly: the metres are what was measured and must not be recomputed from units.
    EXPECT_EQ(marker->Distance1, 20.0);
    ASSERT_TRUE(marker->GetPosition(*net, now));
    EXPECT_NE(now, was);
}

TEST_F(MeasureScene, DroppedStationLineTakesTheSettingsAndSnapsToACurb)
{
    settings.store.WriteProfileInt(L"PrintMeasurements", L"InclFmMarkers", 1);
    // Both settings are stored before the drop, because that is when a line takes them over.
    settings.store.WriteProfileInt(L"StationLine", L"Increment", 250);
    auto* curb = new kCrbRet();
    curb->apex = SPoint(130, -70);  // 3 pixels of 10 units away on both axes
    // The curb is on another layer than the one receiving the drop, so the snap has to look beyond
    // the target layer.
    streets->GetShapes().AddTail(curb);
    ASSERT_TRUE(Drop(kStationLn::MakeSample().release(), SPoint(100, -100)));
    auto* line = dynamic_cast<kStationLn*>(Shapes().back());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->Origin, SPoint(130, -70));
    EXPECT_EQ(line->OutputFlags, 0x06);
    EXPECT_EQ(line->Increment, 250);
    // Four pixels away is too far.
    ASSERT_TRUE(Drop(kStationLn::MakeSample().release(), SPoint(90, -110)));
    line = dynamic_cast<kStationLn*>(Shapes().back());
    ASSERT_TRUE(line);
    // 40 units away on both axes, so the origin stays at the pointer.
    EXPECT_EQ(line->Origin, SPoint(90, -110));
}

TEST_F(MeasureScene, ArrowKeysMoveLonePointsButNotLinesOrNetworks)
{
    const struct {
        const wchar_t* text;
        size_t arrowSteps, rotateSteps;
    } rows[] = {{L"*FmPt", 1, 1}, {L"*KTRIANGNET", 0, 0}, {L"*StationLine", 0, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(r.text)));
        ASSERT_EQ(layer->Exec_TextCommand(ctx, r.text), 1);
        kShape* s = Shapes().back();
        const WorldRect before = s->GetBounds();
        // The virtual key codes of the arrows: left, up, right, down.
        for (int key : {0x25, 0x26, 0x27, 0x28}) {
            kCmdMachine m(&drawing);
            m.PushId(uint32_t(layer->GetId()));
            // The layer's id is pushed first and the shape's second, from the outside in, as in
            // the other machines of this test.
            m.PushId(uint32_t(s->GetId()));
            event_keyboard e(&ctx, 0, key, 1, 0);
            s->Ntfy_keyboard(e, m);
            EXPECT_EQ(m.CommandCount(), r.arrowSteps) << key;
            m.Execute(ctx);
        }
        // A lone point has moved by now, so the bounds are compared just for shapes that must
        // ignore the keys.
        if (r.arrowSteps == 0) {
            EXPECT_EQ(s->GetBounds(), before);
        }
        kCmdMachine turn(&drawing);
        turn.PushId(uint32_t(layer->GetId()));
        turn.PushId(uint32_t(s->GetId()));
        // The same left arrow with Ctrl held is a turn, which the station line accepts although it
        // refuses to be moved by keys.
        event_keyboard e(&ctx, 0, 0x25, 1, KeyFlag::Ctrl);
        s->Ntfy_keyboard(e, turn);
        EXPECT_EQ(turn.CommandCount(), r.rotateSteps);
    }
}

TEST_F(MeasureScene, AMovedLineRecordsThePointerMovementWhateverItsLabels)
{
    ASSERT_EQ(layer->Exec_TextCommand(ctx, L"*StationLine"), 1);
    auto* line = dynamic_cast<kStationLn*>(Shapes().back());
    ASSERT_TRUE(line);
    // A labelled station makes the drawn extent lopsided against the bounds.
    line->Stations.push_back(std::make_unique<kStationPt>(3000, 400, L"Lamp post", L""));
    const struct {
        SPoint to;
    } rows[] = {{{200, 50}}, {{-400, -300}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.to.x));
        // Puts the line back, so that both rows start from the same place.
        line->Origin = SPoint(0, 0);
        // Drawing lays out the label, so the lopsided extent exists before the drag begins.
        line->Draw(*dc);
        kCmdMachine m(&drawing);
        m.PushId(uint32_t(layer->GetId()));
        m.PushId(uint32_t(line->GetId()));
        // The press is 100 units off the origin, so an offset taken from the end point alone would
        // show: for (200,50) the right one is (100,50).
        event_mouse down(&ctx, 0, 0, SPoint(100, 0), SPoint(100, 0));
        ASSERT_TRUE(line->Ntfy_DragBegin(down));
        line->DragTo(r.to);
        event_mouse up(&ctx, 0, 0, r.to, r.to);
        line->Ntfy_DragEnd(up, m);
        ASSERT_EQ(m.CommandCount(), 1u);
        auto* offset = dynamic_cast<kCmdOffset*>(m.Command(0));
        ASSERT_TRUE(offset);
        EXPECT_EQ(offset->dx, r.to.x - 100);
        EXPECT_EQ(offset->dy, r.to.y);
        // The end of the drag only records the move. The machine is not executed, so the line must
        // still be where it began.
        EXPECT_EQ(line->Origin, SPoint(0, 0));
    }
}

} // namespace

