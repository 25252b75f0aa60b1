// What every outline kind answers through the outline base: the direction at a
// distance, trimmed copies, the stretch's SVG element, and the drag end that drops
// shifts dragged back to nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <typeinfo>

#include "figures/offset_arc.h"
#include "figures/ol_arc.h"
#include "figures/outline_stripe.h"
#include "figures/poly.h"
#include "figures/poly_offset_arc.h"
#include "platform/gdi/path_record.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/figure.h"
#include "shapes/style_elements.h"

namespace {

constexpr double kPi = std::numbers::pi;

TEST(OutlineSlots, DirectionAtADistance)
{
    const olLn right(SPoint(0, 0), SPoint(100, 0)), left(SPoint(100, 0), SPoint(0, 0)), up(SPoint(0, 0), SPoint(0, 100));
    const olArc leftSeg(SPoint(100, 0), SPoint(0, 0));
    // A counter-clockwise quarter circle of radius 10000 about the origin, and the
    // clockwise one back.
    const olArc ccw(SPoint(10000, 0), SPoint(0, 10000), 2, SPoint(0, 0));
    const olArc cw(SPoint(0, 10000), SPoint(10000, 0), 1, SPoint(0, 0));
    const double quarter = ccw.GetLength();
    const olPolyArc chain(std::vector<SPoint>{{0, 0}, {100, 0}, {100, 100}});
    const olWrap wrapped(std::make_unique<olLn>(SPoint(0, 0), SPoint(0, 100)));
    const outlineFigure base;
    struct Case {
        const outlineFigure& figure;
        double d, expected;
    };
    const Case cases[] = {
        {right, 50, 0.0},
        {left, 50, kPi},
        {up, 50, kPi / 2},
        {leftSeg, 10, kPi},
        // The tangent, not a chord: at the start, the middle and the end of the arc.
        {ccw, 0, kPi / 2},
        {ccw, quarter / 2, 3 * kPi / 4},
        {ccw, quarter, kPi},
        // Heading along +x at the start of the clockwise arc counts as no turn.
        {cw, 0, 0.0},
        {cw, quarter / 2, 7 * kPi / 4},
        {cw, quarter, 3 * kPi / 2},
        {chain, 150, kPi / 2},
        {wrapped, 10, kPi / 2},
        {base, 10, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(typeid(c.figure).name()) + " at " + std::to_string(c.d));
        double angle = -1;
        const SPoint p = c.figure.GetPointAtDistanceAndOffset(c.d, 0, &angle);
        EXPECT_NEAR(angle, c.expected, 2e-4);
        EXPECT_EQ(p, c.figure.GetPointAtDistanceAndOffset(c.d, 0));
    }
    // The offset still moves the point to the left.
    double angle = 0;
    EXPECT_EQ(right.GetPointAtDistanceAndOffset(30, 5, &angle), SPoint(30, 5));
}

TEST(OutlineSlots, TrimmedCopiesOfEveryKind)
{
    const olLn line(SPoint(0, 0), SPoint(100, 0));
    const olArc straight(SPoint(0, 0), SPoint(100, 0));
    const olArc ccw(SPoint(10000, 0), SPoint(0, 10000), 2, SPoint(0, 0));
    const olPolyArc chain(std::vector<SPoint>{{0, 0}, {100, 0}, {100, 100}});
    const olPolyArc single(std::vector<SPoint>{{0, 0}, {100, 0}});
    const olOffsetArc offset(straight, 10.0, 0.0, 0.5);
    const olPolyOffsetArc polyOffset(chain);
    const olWrap wrapped(std::make_unique<olLn>(SPoint(0, 0), SPoint(100, 0)));
    const outlineFigure base;
    struct Case {
        const outlineFigure& figure;
        double a, b;
        bool made;
        SPoint start, end;
        const char* kind;  // class of the copy
    };
    const Case cases[] = {
        {line, 30, 20, true, {30, 0}, {80, 0}, "olLn"},
        {line, 60, 50, false, {}, {}, nullptr},
        {line, 50, 50, false, {}, {}, nullptr},
        {straight, 10, 10, true, {10, 0}, {90, 0}, "olArc"},
        {ccw, 0, ccw.GetLength() / 2, true, {10000, 0}, {7071, 7071}, "olArc"},
        // A cut as long as the first segment leaves it with no length.
        {chain, 100, 0, true, {100, 0}, {100, 100}, "olPolyArc"},
        {chain, 150, 10, true, {100, 50}, {100, 90}, "olPolyArc"},
        {chain, 110, 100, false, {}, {}, nullptr},
        // One segment answers as that segment.
        {single, 10, 0, true, {10, 0}, {100, 0}, "olArc"},
        {offset, 1, 1, false, {}, {}, nullptr},
        {polyOffset, 1, 1, false, {}, {}, nullptr},
        {wrapped, 30, 20, true, {30, 0}, {80, 0}, "olLn"},
        {base, 0, 0, false, {}, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(typeid(c.figure).name()) + " " + std::to_string(c.a) + "/" + std::to_string(c.b));
        std::unique_ptr<outlineFigure> t(c.figure.CreateTrimmed(c.a, c.b));
        ASSERT_EQ(t != nullptr, c.made);
        if (!t)
            continue;
        EXPECT_EQ(t->GetStartPoint(), c.start);
        EXPECT_EQ(t->GetEndPoint(), c.end);
        EXPECT_STREQ(t->GetRuntimeClass()->m_lpszClassName, c.kind);
    }
    // The trimmed arc keeps its centre and turn.
    std::unique_ptr<olArc> arc(ccw.CreateTrimmed(100, 0));
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->PtCenter, SPoint(0, 0));
    EXPECT_EQ(arc->ArcType, 2);
    EXPECT_EQ(arc->RadiusLu, 10000);
    EXPECT_EQ(chain.Segments.size(), 2u);
}

// The path a drawing leaves on a path-recording device.
std::vector<std::vector<POINT>> DrawnPath(const std::function<void(SDC&)>& draw)
{
    CDC image;
    EXPECT_TRUE(image.CreateImageDC(400, 400));
    SDC dc(&image, nullptr, 1);
    dc.SetWorldWindow(RECT{-200, 200, 200, -200}, SPoint(0, 0));
    EXPECT_TRUE(dc.BeginPath());
    draw(dc);
    EXPECT_TRUE(dc.EndPath());
    return dc.GetPath() ? dc.GetPath()->Figures() : std::vector<std::vector<POINT>>{};
}

// Each kind draws itself trimmed as its own cut figure would be drawn.
TEST(OutlineSlots, DrawnTrimmedByEveryKind)
{
    olLn line(SPoint(0, 0), SPoint(100, 0));
    olArc ccw(SPoint(100, 0), SPoint(0, 100), 2, SPoint(0, 0));
    olPolyArc chain(std::vector<SPoint>{{0, 0}, {100, 0}, {100, 100}});
    olPolyArc square(std::vector<SPoint>{{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    olPolyOffsetArc polyOffset(square);
    olWrap wrapped(std::make_unique<olLn>(SPoint(0, 0), SPoint(100, 0)));
    const double arcLen = ccw.GetLength();
    struct Case {
        const char* name;
        outlineFigure& figure;
        double a, b;
        std::function<void(SDC&)> expected;  // null: nothing drawn
    };
    const Case cases[] = {
        {"line", line, 10, 20, [](SDC& dc) { olLn(SPoint(10, 0), SPoint(80, 0)).Draw(dc); }},
        {"line cut away", line, 60, 50, nullptr},
        {"wrapped line", wrapped, 10, 20, [](SDC& dc) { olLn(SPoint(10, 0), SPoint(80, 0)).Draw(dc); }},
        {"arc", ccw, 10, 20,
         [&](SDC& dc) {
             olArc(ccw.GetPointAtDistance(10), ccw.GetPointAtDistance(arcLen - 20), 2, SPoint(0, 0)).Draw(dc);
         }},
        // The first segment is shorter than the cut: one segment is left and drawn alone.
        {"chain down to one segment", chain, 120, 10, [](SDC& dc) { olArc(SPoint(100, 20), SPoint(100, 90)).Draw(dc); }},
        {"chain", square, 50, 50,
         [](SDC& dc) {
             const SPoint pts[] = {{50, 0}, {100, 0}, {100, 100}, {50, 100}};
             dc.Polyline(pts, 4);
         }},
        {"chain uncut", square, 0, 0, [&](SDC& dc) { olPolyArc(square).Draw(dc); }},
        {"chain cut away", square, 150, 150, nullptr},
        // Drawn as its outline is (the plain chain while it has no shifts).
        {"shifted chain", polyOffset, 50, 50,
         [](SDC& dc) {
             const SPoint pts[] = {{50, 0}, {100, 0}, {100, 100}, {50, 100}};
             dc.Polyline(pts, 4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = DrawnPath([&](SDC& dc) { c.figure.DrawTrimmed(dc, c.a, c.b); });
        if (!c.expected) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        const auto want = DrawnPath(c.expected);
        ASSERT_FALSE(want.empty());
        ASSERT_EQ(got.size(), want.size());
        for (size_t f = 0; f < got.size(); ++f) {
            ASSERT_EQ(got[f].size(), want[f].size());
            for (size_t i = 0; i < got[f].size(); ++i) {
                EXPECT_EQ(got[f][i].x, want[f][i].x);
                EXPECT_EQ(got[f][i].y, want[f][i].y);
            }
        }
    }
}

// Taking over another outline's geometry: a chain copies a chain's segments; other
// kinds take one segment through the other's middle.
TEST(OutlineSlots, GeometryTakenFromAnotherOutline)
{
    const olPolyArc three(std::vector<SPoint>{{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    const olArc ccw(SPoint(100, 0), SPoint(0, 100), 2, SPoint(0, 0));
    olPolyArc chain;
    chain.AssignGeometry(three);
    EXPECT_EQ(chain.Segments.size(), 3u);
    EXPECT_EQ(chain.GetEndPoint(), SPoint(0, 100));
    chain.AssignGeometry(ccw);
    ASSERT_EQ(chain.Segments.size(), 1u);
    EXPECT_FALSE(chain.Segments[0]->IsStraight());
    EXPECT_NEAR(chain.GetLength(), ccw.GetLength(), 2.0);
    olArc seg;
    seg.AssignGeometry(three);  // start (0, 0), end (0, 100), through the chain's middle
    EXPECT_EQ(seg.PtStart, SPoint(0, 0));
    EXPECT_EQ(seg.PtStop, SPoint(0, 100));
    EXPECT_FALSE(seg.IsStraight());
    olLn line;
    line.AssignGeometry(ccw);
    EXPECT_EQ(line.PtStart, SPoint(100, 0));
    EXPECT_EQ(line.PtStop, SPoint(0, 100));
    outlineFigure base;
    base.AssignGeometry(ccw);  // the base takes nothing
}

TEST(OutlineSlots, StretchAsSvgThroughTheBase)
{
    const olLn line(SPoint(0, 0), SPoint(100, 0));
    const olWrap wrapped(std::make_unique<olLn>(SPoint(0, 0), SPoint(0, 100)));
    const outlineFigure base;
    struct Case {
        const outlineFigure& figure;
        const wchar_t* element;  // null: nothing written
        int x1, y1, x2, y2;
    };
    const Case cases[] = {
        {line, L"line", 10, 0, 60, 0},
        {wrapped, L"line", 0, 10, 0, 60},
        {base, nullptr, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        XmlCursor xml;
        ASSERT_TRUE(xml.SetDoc(L"<svg/>"));
        ASSERT_TRUE(xml.FindElem());
        xml.IntoElem();
        c.figure.WriteSvgRange(xml, nullptr, 10.0, 60.0);
        xml.ResetMainPos();
        if (!c.element) {
            EXPECT_FALSE(xml.FindElem());
            continue;
        }
        ASSERT_TRUE(xml.FindElem(c.element));
        EXPECT_EQ(xml.GetAttrib(L"x1"), std::to_wstring(c.x1));
        EXPECT_EQ(xml.GetAttrib(L"y1"), std::to_wstring(c.y1));
        EXPECT_EQ(xml.GetAttrib(L"x2"), std::to_wstring(c.x2));
        EXPECT_EQ(xml.GetAttrib(L"y2"), std::to_wstring(c.y2));
    }
}

TEST(OutlineSlots, DragEndThroughTheBaseDropsAShiftDraggedBack)
{
    olPolyOffsetArc shifted(olPolyArc(std::vector<SPoint>{{0, 0}, {10000, 0}}));
    shifted.MoveHandle({10000, 200}, 8, 0, 0);
    shifted.MoveHandle({10000, 0}, 8, 0, 0);
    ASSERT_TRUE(shifted.StartOffset);
    olWrap wrapped(std::make_unique<olPolyOffsetArc>(shifted));
    event_mouse up(nullptr, 2, 0, SPoint(10000, 0), SPoint(10000, 0));
    outlineFigure& f = wrapped;
    f.Ntfy_DragEnd(nullptr, up, 3);
    const auto* inner = dynamic_cast<const olPolyOffsetArc*>(&wrapped.Figure());
    ASSERT_NE(inner, nullptr);
    EXPECT_FALSE(inner->HasOffsets());
    // The shift arrows are found through the base as well.
    int kind = 0, index = -1;
    const kFigure& k = *inner;
    EXPECT_TRUE(k.FindSecondaryHandle(SPoint(10000, 0), &kind, &index));
    EXPECT_EQ(kind, 8);
    EXPECT_FALSE(outlineFigure().FindSecondaryHandle(SPoint(0, 0), &kind, &index));
    EXPECT_FALSE(k.Qry_Reserved());
    EXPECT_EQ(wrapped.GetReservedObject(), nullptr);
}

// The wrapper answers as the figure it holds, also where that figure differs from the
// outline base; a default wrapper holds a line.
TEST(OutlineSlots, WrapperAnswersAsItsFigure)
{
    const olWrap plain;
    EXPECT_NE(dynamic_cast<const olLn*>(&plain.Figure()), nullptr);
    EXPECT_EQ(plain.GetProfileWord(), L"line");
    EXPECT_EQ(plain.GetPromptId(), 5080);
    EXPECT_NEAR(plain.GetLength(), std::sqrt(20000.0), 1e-9);
    EXPECT_EQ(plain.GetStartPoint(), SPoint(0, 0));

    const olArc curved(SPoint(100, 0), SPoint(0, 100), 2, SPoint(0, 0));
    EXPECT_EQ(olWrap(std::make_unique<olArc>(curved)).GetTypeName(), L"arc");

    // A shifted chain: its SVG shift and handle records.
    olPolyOffsetArc shifted(olPolyArc(std::vector<SPoint>{{0, 0}, {100, 0}}));
    shifted.MoveHandle({100, 20}, 8, 0, 0);
    ASSERT_TRUE(shifted.HasOffsets());
    olWrap wrapped(std::make_unique<olPolyOffsetArc>(shifted));
    auto records = [](const outlineFigure& f, bool handles) {
        XmlCursor xml;
        xml.AddElem(L"m");
        f.Dgm_AddOffsetMetadata(xml);
        xml.IntoElem();
        if (handles) {
            f.Dgm_AddHandleItems(xml, 3, 5.0);
            f.Dgm_AddSubHandleItems(xml, 3);
        }
        xml.OutOfElem();
        return xml.GetDoc();
    };
    const std::wstring own = records(shifted, false);
    EXPECT_NE(own.find(L"narcOffset"), std::wstring::npos);
    EXPECT_EQ(records(wrapped, false), own);
    // Handle items belong to the chain itself; the wrapper leaves those slots empty.
    EXPECT_NE(records(shifted, true), own);
    EXPECT_EQ(records(wrapped, true), own);

    // The middle handle of a straight arc snaps onto the chord within six pixels.
    CDC image;
    ASSERT_TRUE(image.CreateImageDC(100, 100));
    SDC view(&image, nullptr, 1);
    olWrap line(std::make_unique<olArc>(SPoint(0, 0), SPoint(1000, 0)));
    kHandleDrag drag;
    drag.kind = 4;
    drag.view = &view;
    event_mouse move(nullptr, 1, 0, SPoint(500, 3), SPoint(500, 3));
    line.ConstrainHandleDrag(drag, move);
    EXPECT_EQ(move.point, SPoint(500, 0));

    // A chain's creation: the first press starts a new chain there.
    olWrap chain(std::make_unique<olPolyArc>(std::vector<SPoint>{{0, 0}, {100, 0}, {100, 100}}));
    ksDrawTracker tracker;
    event_mouse press(nullptr, MouseKind::LeftDown, 0, SPoint(50, 50), SPoint(50, 50));
    EXPECT_EQ(chain.Ntfy_CreateMouse(press, tracker), 0);
    const auto* drawn = dynamic_cast<const olPolyArc*>(&chain.Figure());
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->Segments.size(), 1u);
    EXPECT_EQ(chain.GetStartPoint(), SPoint(50, 50));
}

} // namespace
