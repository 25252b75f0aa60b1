/*
 * Checks the auto-scroll decisions without a real timer by putting a counting kCmdUi in place of
 * the current one. The move test covers which pointers start the timer, and the tick test starts
 * it first and then checks direction, reported point and stopping.
 */
#include "shapes/auto_scroll.h"

#include <gtest/gtest.h>

#include "shapes/cmd.h"
#include "shapes/events.h"

namespace {

// Counts starts and stops and keeps the last period; grant set to false plays a window that cannot
// provide a timer.
class TimerUi : public kCmdUi {
public:
    int starts = 0, stops = 0, period = 0;
    bool grant = true;
    bool StartAutoScrollTimer(kToolContext&, int periodMs) override
    {
        ++starts;
        period = periodMs;
        return grant;
    }
    void StopAutoScrollTimer(kToolContext&) override { ++stops; }
};

class AutoScrollTest : public ::testing::Test {
protected:
    TimerUi ui;
    kCmdUi* old = nullptr;
    kToolContext ctx;
    const RECT client{0, 0, 200, 100};
    // The UI pointer is shared by the process, so the former one is kept and put back in TearDown.
    // SetCmdUi returns null for the built-in UI, and passing null restores it.
    void SetUp() override { old = SetCmdUi(&ui); }
    void TearDown() override { SetCmdUi(old); }
};

TEST_F(AutoScrollTest, TimerStartsOnlyForCapturedPointerOutside)
{
    struct Case {
        POINT p;
        bool captured;
        bool starts;
    } cases[] = {
        {{50, 50}, true, false},  {{0, 50}, true, true},     {{-3, 50}, true, true},
        {{201, 50}, true, true},  {{200, 100}, true, false}, {{50, -1}, true, true},
        {{50, 101}, true, true},  {{-3, 50}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y << " " << c.captured);
        kAutoScroll a;
        ui.starts = 0;
        a.OnMouseMove(ctx, c.p, client, c.captured);
        EXPECT_EQ(ui.starts, c.starts ? 1 : 0);
        EXPECT_EQ(a.IsRunning(), c.starts);
        a.OnMouseMove(ctx, c.p, client, c.captured); // a running timer is not started again
        EXPECT_EQ(ui.starts, c.starts ? 1 : 0);
    }
    EXPECT_EQ(ui.period, 40);
    // A refused start must not leave the object believing that it runs.
    ui.grant = false;
    kAutoScroll refused;
    refused.OnMouseMove(ctx, {-3, 50}, client, true);
    EXPECT_FALSE(refused.IsRunning());
}

TEST_F(AutoScrollTest, TickScrollsTowardThePointerOrStops)
{
    struct Case {
        POINT p;
        bool captured;
        bool scrolled;
        int dx, dy;
        POINT to;
    } cases[] = {
        {{0, 50}, true, true, 5, 0, {-5, 50}},      {{250, 50}, true, true, -5, 0, {205, 50}},
        {{50, -9}, true, true, 0, 5, {50, -5}},     {{50, 130}, true, true, 0, -5, {50, 105}},
        {{-9, 130}, true, true, 5, -5, {-5, 105}},  {{250, -1}, true, true, -5, 5, {205, -5}},
        {{50, 50}, true, false, 0, 0, {50, 50}},    {{-9, 50}, false, false, 0, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y << " " << c.captured);
        kAutoScroll a;
        // A point outside both edges starts the timer, so each row's own pointer is judged by
        // OnTimer alone.
        a.OnMouseMove(ctx, {-1, -1}, client, true);
        ASSERT_TRUE(a.IsRunning());
        // Cleared after the start so that only stops caused by the tick are counted.
        ui.stops = 0;
        const kAutoScroll::Tick t = a.OnTimer(ctx, c.p, client, c.captured);
        EXPECT_EQ(t.scrolled, c.scrolled);
        EXPECT_EQ(t.dx, c.dx);
        EXPECT_EQ(t.dy, c.dy);
        // Without the capture OnTimer returns a default Tick, hence {0, 0} in the last row; a
        // pointer back inside is returned as it came, {50, 50}.
        EXPECT_EQ(t.point.x, c.to.x);
        EXPECT_EQ(t.point.y, c.to.y);
        EXPECT_EQ(a.IsRunning(), c.scrolled);
        EXPECT_EQ(ui.stops, c.scrolled ? 0 : 1);
    }
    kAutoScroll idle; // no timer: a stray tick does nothing
    EXPECT_FALSE(idle.OnTimer(ctx, {-9, 50}, client, true).scrolled);
}

} // namespace
