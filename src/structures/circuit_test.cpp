// Circuits: archives written by an independent Python script stored back byte for byte,
// untrusted archives, the turned frame, exact quarter turns, junction dots, element
// pieces and the recalculation command through a drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "drawing/drawing.h"
#include "figures/closed_figures.h"
#include "figures/text_box.h"
#include "structures/countertop.h"
#include "structures/structure.h"
#include "platform/archive/archive.h"
#include "shapes/cmd.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/matrix.h"
#include "structures/circuit.h"
#include "structures/form_layout.h"
#include "tests/support/archive_fixtures.h"

namespace {

class CircuitArchives : public archive_fixtures::ScriptFixtures {
protected:
    // Googletest calls this once, before the first test of the suite, so the tests share one run
    // of the script.
    static void SetUpTestSuite() { WriteFixtures("form_layouts/write_fixtures.py"); }
};

TEST_F(CircuitArchives, EveryClassStoresBackByteForByte)
{
    // Each row gives the archive to load, its class and the archive expected back. The schema 1
    // element is expected back as schema 2, the one ceElement now writes.
    ExpectStoresBack({
        {"wire", "ceWire", "wire"},
        {"wire_drawn", "ceWire", "wire_drawn"},
        {"ce_element_s2", "ceElement", "ce_element_s2"},
        {"ce_element_s1", "ceElement", "ce_element_s1_as2"},
        {"ce_inline", "ceInline", "ce_inline"},
        {"circuit", "kCircuit", "circuit_stored"},
        {"circuit_turned", "kCircuit", "circuit_turned_stored"},
    });
}

TEST_F(CircuitArchives, LoadedCircuitsRecalculateAndUntrustedOnesFailOrBecomeDefined)
{
    auto c = archive_fixtures::Load(Bytes("circuit"));
    auto* circuit = dynamic_cast<kCircuit*>(c.get());
    ASSERT_TRUE(circuit);
    EXPECT_EQ(circuit->Reserved, 1);
    EXPECT_EQ(circuit->WorldLines.size(), 3u);
    // The upright wire ends on the middles of both others: two T-junctions.
    ceWire* upright = circuit->CollectWires()[2];
    // Both junction bits are set, 0x4 | 0x8 = 0xC, and the two properties name the wires met, as
    // text.
    EXPECT_EQ(upright->junctionFlags, ceWire::JctAtStart | ceWire::JctAtStop);
    EXPECT_EQ(upright->GetProperty(ceWire::StartWireProp), L"1");
    EXPECT_EQ(upright->GetProperty(ceWire::StopWireProp), L"2");
    // A T-junction marks the wire that ends there; the wire it ends on keeps its flags clear.
    EXPECT_EQ(circuit->CollectWires()[0]->junctionFlags, 0u);

    auto t = archive_fixtures::Load(Bytes("circuit_turned"));
    auto* turned = dynamic_cast<kCircuit*>(t.get());
    ASSERT_TRUE(turned);
    const auto wires = turned->CollectWires();
    // Plan centre (4000, 3000) with wires 100 wide; a quarter turn about it.
    EXPECT_EQ(wires[0]->drawnLine.PtStart, SPoint(7000, -1000));
    EXPECT_EQ(wires[0]->drawnLine.PtStop, SPoint(7000, 7000));
    // The inverse must bring the turned start back to the exact frame point.
    EXPECT_EQ(turned->ToNetworkFrame(SPoint(7000, -1000)), SPoint(0, 0));

    // A bad member rejects the whole archive, while a NaN angle is replaced by 0 and the circuit
    // still loads.
    EXPECT_THROW(archive_fixtures::Load(Bytes("circuit_bad_member")), ArchiveException);
    auto n = archive_fixtures::Load(Bytes("circuit_nan"));
    ASSERT_TRUE(dynamic_cast<kCircuit*>(n.get()));
    EXPECT_EQ(dynamic_cast<kCircuit*>(n.get())->Angle, 0.0);
}

TEST(CircuitShape, AQuarterTurnIsExactAndAxisWiresStayAxisParallel)
{
    std::vector<kShape*> wires{new ceWire(SPoint(0, 0), SPoint(8000, 0)), new ceWire(SPoint(0, 0), SPoint(0, 6000)),
                               new ceWire(SPoint(0, 6000), SPoint(8000, 5000))};
    kCircuit c(wires);
    Matrix m;
    m.MakeRotationAbout(3.141592653589793 / 2, SPoint(100, 100));
    c.Transform(m);
    // Compared without tolerance: the angle must come through the matrix bit for bit.
    EXPECT_EQ(c.Angle, 3.141592653589793 / 2);
    const auto all = c.CollectWires();
    ASSERT_EQ(all.size(), 3u);
    // The turn goes into Angle, so the plan lines stay level and upright. Were the ends themselves
    // turned, these two wires would swap directions.
    EXPECT_EQ(all[0]->planLine.PtStart.y, all[0]->planLine.PtStop.y);
    EXPECT_EQ(all[1]->planLine.PtStart.x, all[1]->planLine.PtStop.x);

    kCircuit plain;
    plain.Network.AddTail(new ceWire(SPoint(0, 0), SPoint(8000, 0)));
    plain.Recalc();
    Matrix shift;
    shift.MakeTranslation(30, -20);
    plain.Transform(shift);
    // A pure shift moves the plan lines and leaves the angle alone.
    EXPECT_EQ(plain.Angle, 0.0);
    EXPECT_EQ(plain.CollectWires()[0]->planLine.PtStart, SPoint(30, -20));
}

// Turning a world point back into the circuit's frame rounds halves away from zero: with
// sin(angle) exactly 1/2, a point one unit right of the shifted far pivot lands half a unit
// below it.
TEST(CircuitShape, TurningBackRoundsHalvesAwayFromZero)
{
    double a = std::asin(0.5);
    // asin(0.5) may miss by a few last bits, so neighbouring doubles are tried until the sine is
    // exactly one half. The step goes up while the sine is too small.
    for (int i = 0; i < 64 && std::sin(a) != 0.5; ++i)
        a = std::nextafter(a, std::sin(a) < 0.5 ? 1.0 : 0.0);
    // Depends on the math library, so the test is skipped, not failed.
    if (std::sin(a) != 0.5)
        GTEST_SKIP() << "no angle with a sine of exactly one half";
    std::vector<kShape*> wires{new ceWire(SPoint(0, 0), SPoint(8000, 0))};
    kCircuit c(wires);
    c.Angle = a;
    // Angle was assigned directly, so the cached lines must be worked out again.
    c.Recalc();
    const WorldRect b = c.Net().GetLineBounds();
    const SPoint C = c.Net().GetNetworkCentre();
    // The pivot's distance grows with the bounds: 8000 by 100 would give 4 * 8100 = 32400. The sum
    // is taken in 64 bits to avoid overflow.
    const int64_t far = 4 * ((int64_t(b.right) - b.left) + (int64_t(b.top) - b.bottom));
    ASSERT_EQ(far % 2, 0);
    const SPoint P0(int32_t(C.x - far), C.y);
    // C turned about P0: (P0.x + far cos, P0.y + far / 2), no half in either.
    const SPoint Cp(int32_t(P0.x + std::lround(double(far) * std::cos(a))), int32_t(P0.y + far / 2));
    // The shift that brings the turned centre back to where it was; the pivot moves by the same
    // amount.
    const SPoint d(C.x - Cp.x, C.y - Cp.y);
    const SPoint p(P0.x + d.x + 1, P0.y + d.y);
    // Turned back, the offset (1, 0) becomes about (0.866, -0.5). Rounding halves away from zero
    // gives (1, -1); rounding them up would leave y at 0.
    EXPECT_EQ(c.ToNetworkFrame(p), SPoint(P0.x + 1, P0.y - 1));
}

TEST(CircuitShape, JunctionDotsGrowWithTheWiderWire)
{
    kCircuit c;
    auto* a = new ceWire(SPoint(0, 0), SPoint(8000, 0));
    auto* b = new ceWire(SPoint(4000, 0), SPoint(4000, 6000));
    auto* d = new ceWire(SPoint(8000, 0), SPoint(8000, 6000));
    a->GetStyle().SetLineWeight(100);
    b->GetStyle().SetLineWeight(40);
    d->GetStyle().SetLineWeight(100);
    c.Network.AddTail(a);
    c.Network.AddTail(b);
    c.Network.AddTail(d);
    c.Recalc();
    // b ends on the middle of a; d meets a end to end (no dot).
    EXPECT_EQ(b->JunctionDotRadius(c, true, 10.0), 20 + 50);
    EXPECT_EQ(b->JunctionDotRadius(c, false, 10.0), 0);
    EXPECT_EQ(d->JunctionDotRadius(c, true, 10.0), 0);
    // A wire of weight 1 has no half width to end on.
    a->GetStyle().SetLineWeight(1);
    c.Recalc();
    // The integer half of 1 is 0, so the dot disappears altogether.
    EXPECT_EQ(b->JunctionDotRadius(c, true, 10.0), 0);
}

// The junction dot is round: it reaches as far between two 15-degree directions as along one.
TEST(CircuitShape, AJunctionDotIsACircle)
{
    CDC image;
    ASSERT_TRUE(image.CreateImageDC(800, 900));
    const DgmScale pixels{1, 1, 1.0, 1};
    SDC dc(&image, &pixels, 1);
    dc.SetWorldWindow(RECT{0, 0, 800, 900}, SPoint());
    kCircuit c;
    auto* a = new ceWire(SPoint(-2000, -450), SPoint(2800, -450));
    auto* b = new ceWire(SPoint(400, -450), SPoint(400, -50));
    // Half of 600 plus half of 2 makes a dot of about 301 pixels, large enough to tell a circle
    // from a polygon.
    a->GetStyle().SetLineWeight(600);
    b->GetStyle().SetLineWeight(2);
    c.Network.AddTail(a);
    c.Network.AddTail(b);
    c.Recalc();
    ASSERT_GT(b->JunctionDotRadius(c, true, 1.0), 300);
    // Drawn alone, so the wide wire cannot cover the dot's edge. b itself runs upwards in the
    // image, away from the directions measured.
    b->DrawInNetwork(dc, c);
    // The last black pixel from the centre (400, 450) along a direction, in pixels.
    auto reach = [&](double degrees) {
        const double t = degrees * 3.141592653589793 / 180;
        double last = 0;
        // Stopping at 390 keeps the samples inside the 800-pixel image, as the centre is at x =
        // 400.
        for (double d = 0; d < 390; d += 0.25) {
            const int x = int(std::lround(400 + d * std::cos(t))), y = int(std::lround(450 + d * std::sin(t)));
            if ((image.GetImage()->GetPixel(x, y) & 0xFFFFFF) == 0)
                last = d;
        }
        return last;
    };
    const double alongCorner = reach(0), betweenCorners = reach(7.5);
    EXPECT_GT(alongCorner, 300);
    // A polygon with corners 15 degrees apart would reach just 301 * cos(7.5°), about 298.4,
    // between two corners. That is some 2.6 pixels short and outside the tolerance.
    EXPECT_NEAR(betweenCorners, alongCorner, 1.25);
}

TEST(CircuitShape, ElementsCutTheirWireAndLongOnesAreCentred)
{
    ceWire w(SPoint(0, 0), SPoint(1000, 0));
    // On a wire of 1000 these cover 0 to 100 and 400 to 600. What remains is 100 to 400 and 600 to
    // 1000, with no empty piece at the start.
    ceElement at0(1, w.drawnLine, 0.05, 100), mid(1, w.drawnLine, 0.5, 200);
    const auto pieces = w.GetVisibleSegments({&at0, &mid});
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].PtStart, SPoint(100, 0));
    EXPECT_EQ(pieces[0].PtStop, SPoint(400, 0));
    // At 1600 the element is longer than its wire, so the requested 0.1 gives way to the middle.
    ceElement longer(1, w.drawnLine, 0.1, 1600);
    longer.SetPosition(0.1);
    EXPECT_EQ(longer.position, 0.5);
}

TEST(CircuitShape, RecalcCommandFollowsAMovedWireAndRunsAgainAsUndo)
{
    kDrawing drawing(L"d", DgmScale(2, 2, 48.0, 100));
    kLayer* layer = drawing.AddLayer(L"Symbols");
    std::vector<kShape*> wires{new ceWire(SPoint(0, 0), SPoint(0, 6000)), new ceWire(SPoint(0, 3000), SPoint(8000, 3000)),
                               new ceWire(SPoint(8000, 0), SPoint(8000, 6000))};
    auto* c = new kCircuit(wires);
    layer->AddShape(c, false);
    ceWire* left = c->CollectWires()[0];
    const std::vector<uint32_t> path{uint32_t(layer->GetId()), uint32_t(c->GetId()), uint32_t(left->GetId())};
    // The old line must be copied before the wire moves, as the command compares against where the
    // wire used to be.
    const olLn old = left->planLine;
    left->Offset(-500, 0);
    kToolContext context;
    kCmdRecalcCircuit cmd(&drawing, path, SaveNetworkLine(old));
    ASSERT_EQ(cmd.Execute(context), 1);
    // The second wire started on the left one at (0, 3000), so its end follows the move by -500.
    EXPECT_EQ(c->CollectWires()[1]->planLine.PtStart, SPoint(-500, 3000));
    const std::vector<uint8_t> after = *c->SaveStateToMemory();
    cmd.Undo(context);
    // Undo here runs the recalculation again and does not move the wire back, so the stored state
    // stays the same.
    EXPECT_EQ(*c->SaveStateToMemory(), after);

    std::unique_ptr<kShape> copy(c->Clone());
    // The id is part of what is compared, so the copy takes the original's before both are stored.
    copy->SetId(c->GetId());
    EXPECT_EQ(archive_fixtures::Store(*copy), archive_fixtures::Store(*c));
}

} // namespace

// What the ungroup, rotation and carrier code asks of each kind.
TEST(KindQueries, UngroupRotateAndCarrierAnswers)
{
    // Returns the shape, so a row can build it, give it its figure and wrap it in one expression.
    auto withFigure = [](kCfWrap* shape, closedFigure* figure) {
        shape->SetFigure(figure);
        return shape;
    };
    struct Row {
        const char* kind;
        std::unique_ptr<kShape> shape;
        bool ungroup, rotate, carries, follows;
    };
    // The flags follow the order of the four checks below. The two circle rows differ in the
    // wrapper: a bare circle cannot be rotated, while one holding text can.
    Row rows[] = {
        {"base", std::make_unique<kShape>(), false, true, false, true},
        {"circuit", std::make_unique<kCircuit>(), true, true, false, true},
        {"structure", std::make_unique<scStructure>(), true, true, true, false},
        {"form layout", std::make_unique<kFormLayout>(), true, false, false, true},
        {"countertop", std::make_unique<kCtrTop>(), false, true, true, true},
        {"rectangle", std::unique_ptr<kShape>(withFigure(new kCfWrap(), new cfRect(SPoint(0, 0), 100, 100, 0.0))),
         true, true, false, true},
        {"circle", std::unique_ptr<kShape>(withFigure(new kCfWrap(), new cfCirc(SPoint(0, 0), 50))), false, false,
         false, true},
        {"text in a circle", std::unique_ptr<kShape>(withFigure(new kCfTxt(), new cfCirc(SPoint(0, 0), 50))), false,
         true, false, true},
    };
    for (const Row& r : rows) {
        // The kind is printed with a failure, since the rows share these lines.
        EXPECT_EQ(r.shape->Qry_CanUngroup(), r.ungroup) << r.kind;
        EXPECT_EQ(r.shape->Qry_CanRotate(), r.rotate) << r.kind;
        EXPECT_EQ(r.shape->Qry_CarriesInsideShapes(), r.carries) << r.kind;
        EXPECT_EQ(r.shape->Qry_FollowsCarrier(), r.follows) << r.kind;
    }
}
