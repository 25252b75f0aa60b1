// Handle drags of the figures: the rectangle's corners and sides.
#include <gtest/gtest.h>

#include <cmath>

#include "figures/closed_figures.h"
#include "figures/crosswalk.h"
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

} // namespace
