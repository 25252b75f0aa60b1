// Handle drags of the figures: the rectangle's corners and sides.
#include <gtest/gtest.h>

#include <cmath>

#include "figures/closed_figures.h"
#include "figures/crosswalk.h"
#include "figures/offset_arc.h"
#include "figures/outline_stripe.h"
#include "figures/poly_offset_arc.h"
#include "figures/rounded_wrap.h"
#include "figures/wrap_test_support.h"
#include "figures/poly.h"
#include "shapes/matrix.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/style_elements.h"

namespace {

TEST(RectangleHandles, DragTable)
{
    struct Case {
        const char* name;
        double rotation;
        SPoint grab, to;
        int32_t width, height;
    };
    const Case cases[] = {
        {"corner keeps proportions", 0.0, {50, -20}, {80, -40}, 133, 53},
        {"side moves straight across", 0.0, {50, 0}, {80, 5}, 130, 40},
        {"top side", 0.0, {0, 20}, {7, 60}, 100, 80},
        {"side onto the opposite side", 0.0, {50, 0}, {-50, 0}, 100, 40},  // undone
        {"rotated corner", 0.5, {}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cfRect r({0, 0}, 100, 40, c.rotation);
        const SPoint opposite0 = r.Corners().pt[0];
        if (c.rotation != 0) {
            // Dragging corner 2 outwards along its diagonal keeps the opposite corner and the proportions.
            const SPoint c0 = r.Corners().pt[0], c2 = r.Corners().pt[2];
            SPoint to = c2;
            to.MoveToward(c0, -SPoint::Distance(c0, c2) * 0.5);
            int kind = 0, index = 0;
            double angle = 0;
            ASSERT_TRUE(r.FindHandle(c2, &kind, &index, &angle));
            r.MoveHandle(to, kind, index, angle);
            EXPECT_NEAR(r.GetWidth(), 150, 2);
            EXPECT_NEAR(r.GetHeight(), 60, 2);
            EXPECT_NEAR(r.Corners().pt[0].x, c0.x, 1);
            EXPECT_NEAR(r.Corners().pt[0].y, c0.y, 1);
            EXPECT_DOUBLE_EQ(r.GetRotation(), 0.5);
            continue;
        }
        int kind = 0, index = 0;
        double angle = 0;
        ASSERT_TRUE(r.FindHandle(c.grab, &kind, &index, &angle));
        r.MoveHandle(c.to, kind, index, angle);
        EXPECT_EQ(r.GetWidth(), c.width);
        EXPECT_EQ(r.GetHeight(), c.height);
        if (index != 3 || kind != 6) {
            EXPECT_EQ(r.Corners().pt[0], opposite0);
        }
    }
    // Other kinds change nothing.
    cfRect r({0, 0}, 100, 40, 0.0);
    r.MoveHandle({500, 500}, 2, 0, 0);
    EXPECT_EQ(r.GetWidth(), 100);
}

TEST(RectangleTransforms, CircleAndEllipseTransformedCopies)
{
    Matrix shear(3, 3);
    shear.SetIdentity();
    shear.At(1, 0) = 1.0;  // x' = x + y
    Matrix stretch;
    stretch.SetScaleAbout(2, 1, SPoint(0, 0));
    Matrix even;
    even.SetScaleAbout(2, 2, SPoint(0, 0));
    struct Case {
        const char* name;
        const closedFigure* from;
        const Matrix* m;
        const wchar_t* type;
        int32_t width, height;
    };
    const cfCirc circle(SPoint(0, 0), 50);
    const cfEllip ellipse(SPoint(0, 0), 100, 40, 0.0);
    const cfEllip turned(SPoint(0, 0), 100, 40, 0.5);
    const Case cases[] = {
        {"circle scaled evenly", &circle, &even, L"circ", 200, 200},
        {"circle stretched", &circle, &stretch, L"ellip", 200, 100},
        // Sheared: the circle of the bounds (200 by 100): (200 + 100) * 2 / 8 = 75.
        {"circle sheared", &circle, &shear, L"circ", 150, 150},
        {"ellipse stretched", &ellipse, &stretch, L"ellip", 200, 40},
        {"ellipse sheared", &ellipse, &shear, L"polyg", 0, 0},
        {"turned ellipse sheared", &turned, &shear, L"polyg", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<closedFigure> t;
        if (auto* circ = dynamic_cast<const cfCirc*>(c.from))
            t.reset(circ->CloneTransformed(*c.m));
        else
            t.reset(static_cast<const cfEllip*>(c.from)->CloneTransformed(*c.m));
        ASSERT_TRUE(t);
        ASSERT_EQ(t->GetTypeName(), c.type);
        EXPECT_EQ(t->GetBoxCenter(), SPoint(0, 0));
        if (auto* poly = dynamic_cast<cfPolyg*>(t.get())) {
            // (40 + 100) / 25 = 5.6 apart: 70 pi / 5.6 gives 39 points, traced then sheared.
            std::vector<SPoint> v, traced;
            poly->GetVertices(v);
            ASSERT_EQ(v.size(), 39u);
            if (c.from == &ellipse) {
                ellipse.TracePoints(traced, 39);
                SPoint first = traced[0];
                first.Transform(shear);
                EXPECT_EQ(v[0], first);
            }
            continue;
        }
        EXPECT_EQ(t->GetWidth(), c.width);
        EXPECT_EQ(t->GetHeight(), c.height);
    }

    // A turned ellipse is traced unturned and given its rotation as a polygon turns
    // itself: about the centre of the traced points' bounds (one unit off the
    // ellipse's centre here, the 39 points being lopsided).
    {
        const cfEllip big(SPoint(0, 0), 1000, 600, 0.5);
        std::unique_ptr<closedFigure> t(big.CloneTransformed(shear));
        auto* poly = dynamic_cast<cfPolyg*>(t.get());
        ASSERT_NE(poly, nullptr);
        std::vector<SPoint> traced, v, want;
        cfEllip(SPoint(0, 0), 1000, 600, 0.0).TracePoints(traced, 39);
        cfPolyg expected(traced);
        ASSERT_EQ(expected.GetCenter(), SPoint(1, 0));
        expected.RotateAbout(0.5, expected.GetCenter());
        expected.Transform(shear);
        poly->GetVertices(v);
        expected.GetVertices(want);
        EXPECT_EQ(v, want);
    }

    // A circle takes a figure's box centre and width, unturned.
    cfCirc set;
    set.SetFromFigure(cfRect(SPoint(10, 20), 60, 30, 0.4));
    EXPECT_EQ(set.Centre(), SPoint(10, 20));
    EXPECT_EQ(set.GetRadius(), 30);
    EXPECT_EQ(set.GetRotation(), 0.0);
}

TEST(RectangleTransforms, ShearGivesPolygon)
{
    const cfRect r({0, 0}, 100, 40, 0.0);
    Matrix shear(3, 3);
    shear.SetIdentity();
    shear.At(1, 0) = 0.5;  // x' = x + y / 2
    std::unique_ptr<closedFigure> s(r.CloneTransformed(shear));
    auto* poly = dynamic_cast<cfPolyg*>(s.get());
    ASSERT_TRUE(poly);
    std::vector<SPoint> v;
    poly->GetVertices(v);
    ASSERT_GE(v.size(), 4u);
    EXPECT_EQ(v[0], SPoint(-40, 20));
    EXPECT_EQ(v[1], SPoint(-60, -20));

    Matrix scale;
    scale.SetScaleAbout(2, 2, SPoint(0, 0));
    std::unique_ptr<closedFigure> t(r.CloneTransformed(scale));
    auto* rect = dynamic_cast<cfRect*>(t.get());
    ASSERT_TRUE(rect);
    EXPECT_FALSE(dynamic_cast<cfPolyg*>(t.get()));
    EXPECT_EQ(rect->GetWidth(), 200);
    EXPECT_EQ(rect->GetHeight(), 80);

    // A rotated rectangle's polygon has the same corners.
    const cfRect turned({0, 0}, 100, 40, 0.5);
    std::unique_ptr<cfPolyg> p(turned.ToPolygon());
    p->GetVertices(v);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(v[size_t(i)].x, turned.Corners().pt[i].x, 1);
        EXPECT_NEAR(v[size_t(i)].y, turned.Corners().pt[i].y, 1);
    }
}

// Runs a creation gesture: press at `from`, moves, release at the last point.
int Create(kFigure& f, const SPoint& from, std::initializer_list<SPoint> moves, int keys = 0)
{
    ksDrawTracker t;
    int r = 0;
    for (const SPoint& p : moves) {
        event_mouse e(nullptr, MouseKind::Move, 0x1 | keys, p, from);
        r = f.Ntfy_CreateMouse(e, t);
        if (r != 0)
            return r;
    }
    const SPoint last = moves.size() ? *(moves.end() - 1) : from;
    event_mouse up(nullptr, MouseKind::LeftUp, keys, last, from);
    return f.Ntfy_CreateMouse(up, t);
}

TEST(CreationDrags, Table)
{
    olLn line;
    EXPECT_EQ(Create(line, {0, 0}, {{50, 3}, {100, 7}}, KeyFlag::Ctrl), 2);
    EXPECT_EQ(line.PtStart, SPoint(0, 0));
    EXPECT_EQ(line.PtStop, SPoint(100, 0));  // 15-degree steps about the start

    olLn still({5, 5}, {6, 6});
    EXPECT_EQ(Create(still, {0, 0}, {}), 1);  // released without a move: nothing set
    EXPECT_EQ(still.PtStop, SPoint(6, 6));

    cfRect sq;
    EXPECT_EQ(Create(sq, {0, 0}, {{100, 60}}, KeyFlag::Ctrl), 2);
    EXPECT_EQ(sq.GetWidth(), sq.GetHeight());

    cfRect r;
    EXPECT_EQ(Create(r, {0, 0}, {{100, 60}}), 2);
    EXPECT_EQ(r.GetWidth(), 100);
    EXPECT_EQ(r.GetHeight(), 60);

    // A wrapper hands the gesture to its figure: Ctrl keeps the rectangle's square.
    cfWrap wrapped(std::make_unique<cfRect>());
    EXPECT_EQ(Create(wrapped, {0, 0}, {{100, 60}}, KeyFlag::Ctrl), 2);
    EXPECT_EQ(wrapped.GetWidth(), wrapped.GetHeight());
    cfWrap empty;
    EXPECT_EQ(Create(empty, {0, 0}, {{100, 60}}), 1);
    cfCirc circle;
    EXPECT_EQ(Create(circle, {0, 0}, {{100, 60}}, KeyFlag::Ctrl), 2);
    EXPECT_GT(circle.GetRadius(), 0);

    cfCrossWalk cw;
    cw.SetWidth(600);
    EXPECT_EQ(Create(cw, {0, 0}, {{1000, 300}}, KeyFlag::Ctrl), 2);
    EXPECT_EQ(cw.Axis().PtStop, SPoint(1008, 270));  // 15 degrees, same distance

    olLn esc;
    ksDrawTracker t;
    event_mouse e(nullptr, 23, 0, {1, 1}, {0, 0});
    EXPECT_EQ(esc.Ntfy_CreateMouse(e, t), 1);
    event_mouse hover(nullptr, MouseKind::Move, 0, {1, 1}, {0, 0});
    EXPECT_EQ(esc.Ntfy_CreateMouse(hover, t), 0);
}

// A window that counts mouse captures.
struct CaptureWindow : kViewWindow {
    int captures = 0, releases = 0;
    void InvalidateDeviceRect(const RECT&, bool) override {}
    void CaptureMouse() override { ++captures; }
    void ReleaseMouse() override { ++releases; }
};

int InvertedPixels(const wtCanvas& canvas, int w, int h)
{
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            n += canvas.Px(x, y) != RGB(0xFF, 0xFF, 0xFF);
    return n;
}

TEST(CreationDrags, RubberBandIsXorAndHoldsTheCapture)
{
    wtCanvas canvas(100, 100);
    CaptureWindow window;
    kToolContext ctx;
    ctx.window = &window;
    ctx.dc = canvas.dc.get();
    // The context's own pen and fill must not show: the band is white XOR, unfilled.
    SdcLogPen red;
    red.lopnWidth = POINT{5, 0};
    red.lopnColor = RGB(0xFF, 0, 0);
    canvas.dc->SelectLogPen(red);
    const int ropBefore = canvas.dc->GetROP2();

    cfRect r;
    ksDrawTracker t;
    event_mouse first(&ctx, MouseKind::Move, 0x1, {60, -60}, {10, -10});
    EXPECT_EQ(r.Ntfy_CreateMouse(first, t), 0);
    EXPECT_EQ(window.captures, 1);
    EXPECT_EQ(canvas.dc->GetROP2(), ropBefore);  // restored after the event
    const int band = InvertedPixels(canvas, 100, 100);
    EXPECT_GT(band, 0);
    EXPECT_LT(band, 600);  // a thin outline, no fill
    EXPECT_EQ(canvas.Px(35, 35), RGB(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(canvas.Px(10, 35), RGB(0, 0, 0));  // white inverted on white

    event_mouse second(&ctx, MouseKind::Move, 0x1, {80, -30}, {10, -10});
    EXPECT_EQ(r.Ntfy_CreateMouse(second, t), 0);
    EXPECT_EQ(window.captures, 1);  // taken once
    EXPECT_EQ(canvas.Px(10, 25), RGB(0, 0, 0));
    EXPECT_EQ(canvas.Px(45, 30), RGB(0, 0, 0));
    EXPECT_EQ(canvas.Px(10, 45), RGB(0xFF, 0xFF, 0xFF));  // the old outline is erased
    EXPECT_EQ(canvas.Px(35, 60), RGB(0xFF, 0xFF, 0xFF));

    event_mouse up(&ctx, MouseKind::LeftUp, 0, {90, -50}, {10, -10});
    EXPECT_EQ(r.Ntfy_CreateMouse(up, t), 2);
    EXPECT_EQ(window.releases, 1);
    EXPECT_EQ(InvertedPixels(canvas, 100, 100), 0);  // the last band is erased
    EXPECT_EQ(r.GetWidth(), 80);
    EXPECT_EQ(r.GetHeight(), 40);

    // Escape and a right click give a taken capture back; before any move there is none.
    for (int kind : {23, int(MouseKind::RightUp)}) {
        CaptureWindow w;
        ctx.window = &w;
        cfRect f;
        ksDrawTracker band2;
        event_mouse stop(&ctx, kind, 0, {5, -5}, {0, 0});
        EXPECT_EQ(f.Ntfy_CreateMouse(stop, band2), 1);
        EXPECT_EQ(w.releases, 0);
        event_mouse move(&ctx, MouseKind::Move, 0x1, {50, -50}, {10, -10});
        f.Ntfy_CreateMouse(move, band2);
        EXPECT_EQ(f.Ntfy_CreateMouse(stop, band2), 1);
        EXPECT_EQ(w.captures, 1);
        EXPECT_EQ(w.releases, 1);
    }

    // Lines hold the capture from the first move to the release as well.
    CaptureWindow lineWindow;
    ctx.window = &lineWindow;
    olLn line;
    ksDrawTracker lt;
    for (const SPoint& p : {SPoint(30, -30), SPoint(40, -35)}) {
        event_mouse move(&ctx, MouseKind::Move, 0x1, p, {0, 0});
        EXPECT_EQ(line.Ntfy_CreateMouse(move, lt), 0);
    }
    EXPECT_EQ(lineWindow.captures, 1);
    event_mouse lineUp(&ctx, MouseKind::LeftUp, 0, {50, -40}, {0, 0});
    EXPECT_EQ(line.Ntfy_CreateMouse(lineUp, lt), 2);
    EXPECT_EQ(lineWindow.releases, 1);
}

TEST(FigureHandles, AddHandlesAndConstraints)
{
    SDC view;
    FigureHandles handles;
    cfRect r({0, 0}, 100, 40, 0.0);
    r.AddHandles(view, handles);
    ASSERT_EQ(handles.size(), 8u);
    EXPECT_EQ(handles[0]->reference, SPoint(-50, 20));
    EXPECT_EQ(handles[1]->reference, SPoint(-50, 0));
    EXPECT_EQ(handles[0]->cursorPriority, 3);
    EXPECT_EQ(handles[1]->cursorPriority, 2);
    EXPECT_EQ(handles[3]->code, 4);
    const int32_t o = int32_t(std::ceil(4 * view.GetWorldPerPixel()));
    EXPECT_EQ(handles[0]->position, SPoint(-50 - o, 20 + o));

    handles.clear();
    cfCrossWalk cw(olLn({0, 0}, {1000, 0}), 600);
    cw.AddHandles(view, handles);
    ASSERT_EQ(handles.size(), 8u);
    auto* arrow = dynamic_cast<CArrowHandlePoint*>(handles[2].get());
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->position, cw.Corner(4));
    EXPECT_EQ(arrow->angle, 0.0);
    EXPECT_NEAR(dynamic_cast<CArrowHandlePoint*>(handles[4].get())->angle, 3.14159265, 1e-7);

    // The crosswalk's drags keep one foot of width.
    view.SetScaleRecord(DgmScale(2, 2, 10.0, 100));
    kHandleDrag drag;
    drag.kind = 4;
    drag.index = 2;
    drag.view = &view;
    event_mouse e(nullptr, MouseKind::Move, 0x1, {500, 250}, {500, -300});
    cw.ConstrainHandleDrag(drag, e);
    EXPECT_EQ(drag.minWidth, 100);
    cw.MoveHandle(e.point, 4, 2, 0);
    EXPECT_EQ(cw.Width(), 100);

    // Ctrl turns a dragged line end about the other end.
    olLn line({0, 0}, {100, 0});
    kHandleDrag end;
    end.kind = 3;
    event_mouse ctrl(nullptr, MouseKind::Move, KeyFlag::Ctrl, {100, 9}, {100, 0});
    line.ConstrainHandleDrag(end, ctrl);
    EXPECT_EQ(ctrl.point, SPoint(100, 0));
    handles.clear();
    line.AddHandles(view, handles);
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(handles[1]->reference, SPoint(100, 0));
}

// One letter per handle kind: R square, D diamond, A arrow, S split.
char KindLetter(const CHandlePoint& h)
{
    if (dynamic_cast<const CDiamondHandlePoint*>(&h))
        return 'D';
    if (dynamic_cast<const CArrowHandlePoint*>(&h))
        return 'A';
    if (dynamic_cast<const CSplitHandlePoint*>(&h))
        return 'S';
    if (dynamic_cast<const CRectHandlePoint*>(&h))
        return 'R';
    return '?';
}

TEST(FigureHandles, EveryHandleIsFoundWhereItRefers)
{
    olArc curved({0, 0}, {1000, 0});
    curved.SetThroughPoint({500, 200});
    const std::vector<SPoint> zig{{0, 0}, {1000, 0}, {1000, 800}};
    olPolyArc chain(zig);
    cfPolyg triangle(zig);
    olOffsetArc shifted(olArc({0, 0}, {1000, 0}), 50.0, 1.33, 0.5);
    olOffsetArc plain(olArc({0, 0}, {1000, 0}), 0.0, 1.33, 0.5);
    olPolyOffsetArc multi(olPolyArc(std::vector<SPoint>{{0, 0}, {1000, 0}, {2000, 0}}));
    olStrp stripe(std::make_unique<olArc>(curved));
    cfSq square({0, 0}, 100, 0.0);
    cfCirc circle({0, 0}, 50);
    cfEllip ellipse({0, 0}, 200, 100, 0.0);
    cfRndRect rounded({-3, 5}, 101, 41, 0.0, 10);
    cfWrap wrapped(std::make_unique<cfRect>(SPoint(-7, -3), 33, 17, 0.0));

    struct Case {
        const char* name;
        const kFigure* figure;
        std::string letters;
        std::vector<int> kinds;  // as FindHandle answers at each handle's reference
    };
    const Case cases[] = {
        {"arc: ends and middle", &curved, "RRD", {2, 3, 4}},
        {"poly-arc: vertices, middles and the last end", &chain, "RDRDR", {2, 4, 3, 4, 3}},
        {"polygon: vertices and middles", &triangle, "RDRDRD", {2, 4, 3, 4, 3, 4}},
        // On a straight base the centre sits on the middle handle and is found first.
        {"offset arc: base, centre, shift arrows", &shifted, "RRDAAA", {2, 3, 9, 9, 7, 8}},
        {"offset arc without shift: no centre arrow", &plain, "RRDAA", {2, 3, 4, 7, 8}},
        {"poly-offset-arc: none of its own", &multi, "", {}},
        {"stripe: its base's", &stripe, "RRD", {2, 3, 4}},
        {"square: corners only", &square, "RRRR", {5, 5, 5, 5}},
        {"circle: the square's corners", &circle, "RRRR", {5, 5, 5, 5}},
        {"ellipse: the box's eight", &ellipse, "RRRRRRRR", {5, 6, 5, 6, 5, 6, 5, 6}},
        {"rounded rectangle, odd sizes", &rounded, "RRRRRRRR", {5, 6, 5, 6, 5, 6, 5, 6}},
        {"wrapper: the inner figure's", &wrapped, "RRRRRRRR", {5, 6, 5, 6, 5, 6, 5, 6}},
    };
    SDC view;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FigureHandles handles;
        c.figure->AddHandles(view, handles);
        std::string letters;
        std::vector<int> kinds;
        for (const auto& h : handles) {
            letters += KindLetter(*h);
            int kind = 0, index = 0;
            double angle = 0;
            kinds.push_back(c.figure->FindHandle(h->reference, &kind, &index, &angle) ? kind : -1);
        }
        EXPECT_EQ(letters, c.letters);
        EXPECT_EQ(kinds, c.kinds);
    }

    // Arcs and chains carry the cross cursor; squares are kind 3, diamonds kind 2.
    FigureHandles handles;
    chain.AddHandles(view, handles);
    for (const auto& h : handles) {
        EXPECT_EQ(h->cursor, kCursorCross);
        EXPECT_EQ(h->code, KindLetter(*h) == 'D' ? 2 : 3);
    }
    EXPECT_EQ(handles[1]->position, SPoint(500, 0));
    EXPECT_EQ(handles[4]->position, SPoint(1000, 800));

    // The offset arc's arrows: centre across the base (cursor 4001), shift arrows
    // square to the base on either side (cursor 4000).
    handles.clear();
    shifted.AddSecondaryHandles(view, handles);
    ASSERT_EQ(handles.size(), 3u);
    const auto* centre = dynamic_cast<CArrowHandlePoint*>(handles[0].get());
    const auto* start = dynamic_cast<CArrowHandlePoint*>(handles[1].get());
    const auto* stop = dynamic_cast<CArrowHandlePoint*>(handles[2].get());
    ASSERT_TRUE(centre && start && stop);
    EXPECT_EQ(centre->cursor, 4001u);
    EXPECT_EQ(start->cursor, 4000u);
    EXPECT_EQ(centre->position, shifted.PtInflection);
    EXPECT_EQ(centre->angle, 0.0);
    EXPECT_NEAR(start->angle, 1.5707963267948966, 1e-9);
    EXPECT_NEAR(stop->angle, 6.28318531 - 1.5707963267948966, 1e-9);

    // The poly-offset-arc's end arrows, then the start shift's centre once it exists.
    handles.clear();
    multi.AddSecondaryHandles(view, handles);
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(handles[0]->position, SPoint(0, 0));
    EXPECT_EQ(handles[1]->position, SPoint(2000, 0));
    EXPECT_NEAR(dynamic_cast<CArrowHandlePoint*>(handles[0].get())->angle, 1.5707963267948966, 1e-9);
    int kind = 0, index = 0;
    double angle = 0;
    ASSERT_TRUE(multi.FindHandle(handles[0]->reference, &kind, &index, &angle));
    EXPECT_EQ(kind, 7);
    multi.MoveHandle({0, 120}, 7, 0, 0);
    handles.clear();
    multi.AddSecondaryHandles(view, handles);
    ASSERT_EQ(handles.size(), 3u);
    EXPECT_EQ(handles[1]->cursor, 4001u);
    ASSERT_TRUE(multi.FindHandle(handles[1]->reference, &kind, &index, &angle));
    EXPECT_EQ(kind, 9);
    EXPECT_EQ(index, 1);
}

TEST(FigureHandles, ArcDirectionFollowsTravel)
{
    // A half circle over the chord, bulging up: travel starts straight up and ends
    // straight down.
    olArc a({-100, 0}, {100, 0});
    a.SetThroughPoint({0, 100});
    const double half = 1.5707963267948966;
    EXPECT_NEAR(std::remainder(a.DirectionAt(0) - half, 2 * 3.141592653589793), 0, 1e-3);
    EXPECT_NEAR(std::remainder(a.DirectionAt(a.GetLength()) + half, 2 * 3.141592653589793), 0, 1e-3);
    olArc b({-100, 0}, {100, 0});
    b.SetThroughPoint({0, -100});
    EXPECT_NEAR(std::remainder(b.DirectionAt(0) + half, 2 * 3.141592653589793), 0, 1e-3);
    EXPECT_NEAR(olArc({0, 0}, {0, 50}).DirectionAt(10), half, 1e-12);
}

TEST(FigureHandles, EllipseHandleDragRetraces)
{
    SDC view;
    cfEllip e({0, 0}, 200, 100, 0.0);
    FigureHandles handles;
    e.AddHandles(view, handles);
    int kind = 0, index = 0;
    double angle = 0;
    // Side handle of edge 2 (the right side) pulled out by 100.
    ASSERT_TRUE(e.FindHandle(handles[5]->reference, &kind, &index, &angle));
    ASSERT_EQ(kind, 6);
    e.MoveHandle({200, 0}, kind, index, angle);
    EXPECT_EQ(e.GetWidth(), 300);
    EXPECT_EQ(e.GetBoundRect().right, 200);
    EXPECT_EQ(e.Tracer().points.size(), 4u);  // re-traced from the box
    EXPECT_EQ(e.Tracer().points[2], e.Box().Corners().pt[2]);
}

TEST(StripeHandles, BoundariesGetSplitHandlesAndFeedback)
{
    olStrp s(std::make_unique<olLn>(SPoint(10, -60), SPoint(100, -60)));
    s.SetPatternCount(3);
    SDC view;
    FigureHandles handles;
    s.AddPatternHandles(view, handles);
    ASSERT_EQ(handles.size(), 2u);
    for (size_t i = 0; i < handles.size(); ++i) {
        auto* split = dynamic_cast<CSplitHandlePoint*>(handles[i].get());
        ASSERT_TRUE(split);
        EXPECT_EQ(split->code, 3);
        EXPECT_EQ(split->cursor, kCursorCross);
        EXPECT_EQ(split->angle, 0.0);
        int kind = 0, index = 0;
        ASSERT_TRUE(s.FindPatternHandle(split->position, &kind, &index));
        EXPECT_EQ(kind, 12);
        EXPECT_EQ(index, int(i) + 1);
    }
    EXPECT_EQ(handles[0]->position, SPoint(40, -60));

    // The drag feedback leaves magenta beside the strokes drawn in the current pen.
    wtCanvas canvas(120, 120);
    SDC& dc = *canvas.dc;
    s.AddPatternHandle(dc, 5);  // beyond the patterns: nothing
    s.AddPatternHandle(dc, 1);
    int magenta = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
            magenta += canvas.Px(x, y) == RGB(0xFF, 0, 0xFF);
    EXPECT_GT(magenta, 0);
}

TEST(PolygonHandles, VertexDragsMoveTheSharedEnd)
{
    struct Case {
        const char* name;
        int kind, index;
        SPoint to;
        std::vector<SPoint> vertices;
    };
    // A square ring: (0,0) (100,0) (100,100) (0,100).
    const Case cases[] = {
        {"first vertex, closing segment follows", 2, 0, {-10, -10}, {{-10, -10}, {100, 0}, {100, 100}, {0, 100}}},
        {"end of segment 1", 3, 1, {120, 120}, {{0, 0}, {100, 0}, {120, 120}, {0, 100}}},
        {"out of range: nothing", 2, 7, {5, 5}, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cfPolyg p(std::vector<SPoint>{{0, 0}, {100, 0}, {100, 100}, {0, 100}});
        p.MoveHandle(c.to, c.kind, c.index, 0);
        std::vector<SPoint> v;
        p.GetVertices(v);
        EXPECT_EQ(v, c.vertices);
        EXPECT_EQ(p.Segments().back()->PtStop, p.Segments().front()->PtStart);
    }
    // A middle handle bends its segment alone.
    cfPolyg p(std::vector<SPoint>{{0, 0}, {100, 0}, {100, 100}});
    p.MoveHandle({50, -20}, 4, 0, 0);
    EXPECT_FALSE(p.Segments()[0]->IsStraight());
    EXPECT_EQ(p.Segments()[0]->PtStop, SPoint(100, 0));

    // Chains: no wrap from the last segment.
    olPolyArc chain(std::vector<SPoint>{{0, 0}, {100, 0}, {100, 100}});
    chain.MoveHandle({110, 10}, 3, 0, 0);
    EXPECT_EQ(chain.Segments[1]->PtStart, SPoint(110, 10));
    chain.MoveHandle({0, 200}, 3, 1, 0);
    EXPECT_EQ(chain.Segments[0]->PtStart, SPoint(0, 0));

    // Ctrl turns a vertex in 15-degree steps about the previous vertex.
    kHandleDrag drag;
    drag.kind = 3;
    drag.index = 0;
    event_mouse e(nullptr, MouseKind::Move, KeyFlag::Ctrl, {100, 7}, {100, 0});
    cfPolyg square(std::vector<SPoint>{{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    square.ConstrainHandleDrag(drag, e);
    EXPECT_EQ(e.point, SPoint(100, 0));
}

// The chain's end vertices snap onto the other end (to close it) and level with their
// neighbour; Ctrl turns the first vertex about the end of the first segment.
TEST(PolyArcHandles, EndVerticesSnap)
{
    const olPolyArc chain({{0, 0}, {1000, 0}, {1000, 1000}, {3, 1002}});
    struct Case {
        int kind, index, keys;
        SPoint at, expected;
    } cases[] = {
        {3, 2, 0, {2, 2}, {0, 0}},             // last vertex onto the start
        {3, 2, 0, {500, 1003}, {500, 1000}},   // level with its segment's start
        {2, 0, 0, {4, 1000}, {3, 1002}},       // first vertex onto the end
        {2, 0, 0, {300, 2}, {300, 0}},         // level with the end of segment 0
        {2, 0, KeyFlag::Ctrl, {300, 30}, SnapTo15Degrees({300, 30}, {1000, 0})},
        {3, 0, 0, {900, 40}, {900, 40}},       // an inner vertex moves freely
    };
    for (const Case& c : cases) {
        kHandleDrag drag;
        drag.kind = c.kind;
        drag.index = c.index;
        event_mouse e(nullptr, MouseKind::Move, c.keys, c.at, c.at);
        olPolyArc copy(chain);
        copy.ConstrainHandleDrag(drag, e);
        EXPECT_EQ(e.point, c.expected) << c.kind << "/" << c.index << " at " << c.at.x << "," << c.at.y;
    }
}

TEST(PolygonHandles, MirrorPartnerFollows)
{
    // A symmetric pentagon about x = 50: V0 (0,0), V1 (-20,60), V2 (50,100), V3 (120,60), V4 (100,0).
    const std::vector<SPoint> ring{{0, 0}, {-20, 60}, {50, 100}, {120, 60}, {100, 0}};
    struct Case {
        const char* name;
        int kind, index;
        SPoint to;
        std::vector<SPoint> vertices;
    };
    const Case cases[] = {
        {"vertex 1 (end of segment 0) drags vertex 3", 3, 0, {-30, 70},
         {{0, 0}, {-30, 70}, {50, 100}, {130, 70}, {100, 0}}},
        {"middle vertex stays on the axis", 2, 2, {70, 130}, {{0, 0}, {-20, 60}, {50, 130}, {120, 60}, {100, 0}}},
        {"vertex 0 against the axis of vertices 1 and 3", 2, 0, {10, -10},
         {{10, -10}, {-20, 60}, {50, 100}, {120, 60}, {90, -10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cfPolyg p(ring);
        p.MoveHandle(c.to, c.kind, c.index, 0);
        p.MoveMirroredHandle(c.to, c.kind, c.index, 0);
        std::vector<SPoint> v;
        p.GetVertices(v);
        EXPECT_EQ(v, c.vertices);
    }
    // An even ring has no partner.
    cfPolyg four(std::vector<SPoint>{{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    four.MoveHandle({-5, -5}, 2, 0, 0);
    four.MoveMirroredHandle({-5, -5}, 2, 0, 0);
    std::vector<SPoint> v;
    four.GetVertices(v);
    EXPECT_EQ(v[1], SPoint(100, 0));

    // A mirrored chain of four segments: vertex 1 and vertex 3 move together.
    olPolyArc chain(std::vector<SPoint>{{0, 0}, {30, 50}, {100, 80}, {170, 50}, {200, 0}});
    chain.MoveHandle({20, 60}, 3, 0, 0);
    chain.MoveMirroredHandle({20, 60}, 3, 0, 0);
    EXPECT_EQ(chain.Segments[2]->PtStop, SPoint(180, 60));
    chain.MoveHandle({130, 90}, 2, 2, 0);
    chain.MoveMirroredHandle({130, 90}, 2, 2, 0);
    EXPECT_EQ(chain.Segments[2]->PtStart, SPoint(100, 90));
}

TEST(FigureSpans, VerticalSpanTable)
{
    const WorldRect span{0, 500, 0, -100};  // left, top, right, bottom
    cfRect r({40, 7}, 80, 10, 0.7);
    r.SetVerticalSpan(span);
    EXPECT_EQ(r.GetBoxCenter(), SPoint(40, 200));
    EXPECT_EQ(r.GetHeight(), 600);
    EXPECT_EQ(r.GetWidth(), 80);
    EXPECT_EQ(r.GetRotation(), 0.0);

    cfCirc circle({0, 0}, 50);  // the square's: only the height changes
    circle.SetVerticalSpan(span);
    EXPECT_EQ(circle.GetBoundRect().top, 500);
    EXPECT_EQ(circle.GetWidth(), 100);

    cfEllip e({0, 0}, 200, 100, 0.0);  // nothing
    e.SetVerticalSpan(span);
    EXPECT_EQ(e.GetHeight(), 100);

    cfRect huge({0, 0}, 10, 10, 0.0);
    huge.SetVerticalSpan(WorldRect{0, INT32_MAX, 0, INT32_MIN});
    EXPECT_EQ(huge.GetHeight(), INT32_MAX);
}

TEST(FigureHandles, ArcMiddleSnapsStraightNearTheChord)
{
    wtCanvas canvas(10, 10);  // one world unit a pixel
    olArc a({0, 0}, {1000, 0});
    a.SetThroughPoint({500, 100});
    kHandleDrag drag;
    drag.kind = 4;
    drag.view = canvas.dc.get();
    event_mouse near(nullptr, MouseKind::Move, 0, {480, 5}, {500, 100});
    a.ConstrainHandleDrag(drag, near);
    EXPECT_EQ(near.point, SPoint(500, 0));
    EXPECT_TRUE(near.snappedX);
    event_mouse far(nullptr, MouseKind::Move, 0, {480, 40}, {500, 100});
    a.ConstrainHandleDrag(drag, far);
    EXPECT_EQ(far.point, SPoint(480, 40));

    // A stripe over the arc hands the drag to it.
    olStrp stripe(std::make_unique<olArc>(a));
    event_mouse striped(nullptr, MouseKind::Move, 0, {480, 5}, {500, 100});
    stripe.ConstrainHandleDrag(drag, striped);
    EXPECT_EQ(striped.point, SPoint(500, 0));
}

} // namespace

namespace {

TEST(OffsetArcSlots, BaseHandlesBoundsSelectionAndPlainMoves)
{
    wtCanvas canvas(220, 120);  // one world unit a pixel, world y = -row
    olOffsetArc f(olArc({0, -50}, {200, -50}), 15.0, 1.33, 0.5);
    ASSERT_EQ(f.OutlinePath.Segments.size(), 4u);
    EXPECT_EQ(f.GetCursor(), 4287);  // the poly-arc's cursor

    // The base's middle handle snaps straight near the chord; the shift arrows are free.
    olOffsetArc bent(olArc({0, -50}, {200, -50}), 15.0, 1.33, 0.5);
    bent.BaseArc.SetThroughPoint({100, -40});
    for (int kind : {4, 9}) {
        kHandleDrag drag;
        drag.kind = kind;
        drag.view = canvas.dc.get();
        event_mouse near(nullptr, MouseKind::Move, 0, {90, -48}, {100, -40});
        bent.ConstrainHandleDrag(drag, near);
        EXPECT_EQ(near.point, kind == 4 ? SPoint(100, -50) : SPoint(90, -48)) << kind;
    }

    // The bounds take in the base where it lies outside the outline.
    olOffsetArc round(olArc({-1000, 0}, {1000, 0}), 40.0, 1.33, 0.9);
    round.BaseArc.SetThroughPoint({0, 400});
    round.Recalc();
    WorldRect both = round.OutlinePath.GetBoundRect();
    RectUnion(both, round.BaseArc.GetBoundRect());
    ASSERT_NE(both, round.OutlinePath.GetBoundRect());
    EXPECT_EQ(round.GetBoundRect(), both);

    // The selection shows the base as well as the outline.
    f.Draw(*canvas.dc);
    EXPECT_EQ(canvas.Px(20, 50), RGB(255, 255, 255));
    f.DrawSelection(*canvas.dc);
    EXPECT_NE(canvas.Px(20, 50), RGB(255, 255, 255));

    // A move carries the stored outline along unchanged, with no new working-out.
    olOffsetArc moved(f);
    moved.InflectionRatio = 0.0;  // a recalculation would raise it
    const int32_t d[2] = {-333, 77};
    moved.Offset(d);
    EXPECT_EQ(moved.InflectionRatio, 0.0);
    ASSERT_EQ(moved.OutlinePath.Segments.size(), f.OutlinePath.Segments.size());
    for (size_t i = 0; i < f.OutlinePath.Segments.size(); ++i) {
        EXPECT_EQ(moved.OutlinePath.Segments[i]->PtStart, SPoint(f.OutlinePath.Segments[i]->PtStart.x - 333,
                                                                 f.OutlinePath.Segments[i]->PtStart.y + 77));
        EXPECT_EQ(moved.OutlinePath.Segments[i]->RadiusLu, f.OutlinePath.Segments[i]->RadiusLu);
    }
    EXPECT_EQ(moved.PtInflection, SPoint(f.PtInflection.x - 333, f.PtInflection.y + 77));
    EXPECT_EQ(moved.PtStopHandle, SPoint(f.PtStopHandle.x - 333, f.PtStopHandle.y + 77));
}

} // namespace
