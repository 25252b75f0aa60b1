// Figures under memory exhaustion: copies and conversions answer null so that the
// caller keeps what it had.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>

#include "figures/closed_figures.h"
#include "figures/poly.h"
#include "figures/rounded_wrap.h"
#include "figures/wrap_outline.h"
#include "shapes/matrix.h"

namespace {
// Allocations numbered from 0 after Arm(); those in [g_failFrom, g_failTo) fail.
std::atomic<long> g_count{0};
// A negative value here switches both counting and failing off, so operator new is then plain
// malloc.
std::atomic<long> g_failFrom{-1};
std::atomic<long> g_failTo{-1};
} // namespace

// Replaces the global allocation function, so allocations inside the figure code are counted as
// well as those made here.
void* operator new(size_t n)
{
    if (g_failFrom.load(std::memory_order_relaxed) >= 0) {
        // A refused allocation uses up a number too. The range is half-open: [0, 1) refuses number
        // 0 alone and lets number 1 through.
        const long i = g_count.fetch_add(1, std::memory_order_relaxed);
        if (i >= g_failFrom.load(std::memory_order_relaxed) && i < g_failTo.load(std::memory_order_relaxed))
            throw std::bad_alloc();
    }
    // malloc(0) may return null, which would look like exhaustion, so one byte is asked for
    // instead.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// Runs f with allocations [from, to) failing; true when f threw.
bool RunFailing(long from, long to, const std::function<void()>& f)
{
    // g_failFrom is stored last because that store arms the hook; count and upper bound must be in
    // place by then. f was wrapped in its std::function before the call, so that allocation is not
    // numbered.
    g_count = 0;
    g_failTo = to;
    g_failFrom = from;
    bool threw = false;
    try {
        f();
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    // Disarms but leaves g_count alone, so a caller can read afterwards how many allocations f
    // made.
    g_failFrom = -1;
    return threw;
}

TEST(FigureAllocation, CopiesAndConversionsAnswerNullWhenMemoryRunsOut)
{
    const cfRect rect({100, 50}, 200, 100, 0.5);
    const cfSq square({-30, 40}, 80, 0.25);
    const cfRndRect rounded({10, 20}, 300, 120, 0.5, 25);
    struct Case {
        const char* name;
        std::function<kFigure*()> make;
    };
    const Case cases[] = {
        {"rectangle clone", [&] { return rect.Clone(); }},
        {"square clone", [&] { return square.Clone(); }},
        {"to rectangle", [&] { return ClosedToRectangle(rect); }},
        {"to square", [&] { return ClosedToSquare(rect); }},
        {"to ellipse", [&] { return ClosedToEllipse(rect); }},
        {"to circle", [&] { return FigureToCircle(rect); }},
        {"to polygon", [&] { return rect.ToPolygon(); }},
        {"rounded rectangle clone", [&] { return rounded.Clone(); }},
        {"rounded rectangle to polygon", [&] { return rounded.ToPolygon(); }},
        {"convert to polygon", [&] { return FigureToPolygon(rect); }},
        {"to enclosing ellipse", [&] { return rect.Box().CreateEnclosingEllipse(); }},
        {"star", [&] { return cfPolyg::CreateStar(square, 5); }},
        {"regular polygon", [&] { return cfPolyg::CreateRegularPolygon(square, 6, 0.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every allocation fails, then only the last one the step makes.
        kFigure* got = nullptr;
        EXPECT_FALSE(RunFailing(0, 1L << 30, [&] { got = c.make(); }));
        EXPECT_EQ(got, nullptr);
        // A counting run: the hook is armed but the range is empty, so nothing fails and g_count
        // ends as the step's total.
        RunFailing(1L << 30, 1L << 30, [&] { delete c.make(); });
        const long made = g_count;
        // With made at 0 the next range would start at -1, which disarms the hook instead of
        // failing anything.
        ASSERT_GT(made, 0);
        got = nullptr;
        // If the step makes 3 allocations, [2, 3) refuses only number 2, after the others have
        // succeeded. This relies on the step allocating equally often in each run.
        EXPECT_FALSE(RunFailing(made - 1, made, [&] { got = c.make(); }));
        EXPECT_EQ(got, nullptr);
        delete got;
    }
}

TEST(FigureAllocation, EllipseAndCircleFallBackToTheBoundsWithoutABox)
{
    // The box rectangle cannot be made (the first allocation): the ellipse is inscribed
    // in the unturned bounds instead.
    const cfRect rect({0, 0}, 100, 40, 0.5);
    const WorldRect b = rect.GetBoundRect();
    for (int circle = 0; circle < 2; ++circle) {
        SCOPED_TRACE(circle ? "circle" : "ellipse");
        closedFigure* got = nullptr;
        // Only number 0 is refused, so the allocation for the ellipse itself can still succeed.
        EXPECT_FALSE(RunFailing(0, 1, [&] { got = circle ? FigureToCircle(rect) : ClosedToEllipse(rect); }));
        std::unique_ptr<closedFigure> e(got);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->GetTypeName(), L"ellip");
        EXPECT_EQ(e->GetWidth(), b.right - b.left);
        EXPECT_EQ(e->GetHeight(), b.top - b.bottom);
        EXPECT_EQ(e->GetRotation(), 0.0);
    }
}

TEST(FigureAllocation, CircleStaysWhenItsSquareCannotBeCopied)
{
    Matrix doubled;
    doubled.SetScaleAbout(2, 2, SPoint(0, 0));
    struct Case {
        const char* name;
        std::function<void(cfCirc&)> step;
    };
    const Case cases[] = {
        {"transform", [&](cfCirc& c) { c.Transform(doubled); }},
        {"scale", [](cfCirc& c) { c.Scale(2.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cfCirc circle({10, -20}, 30);
        const WorldRect before = circle.GetBoundRect();
        EXPECT_FALSE(RunFailing(0, 1L << 30, [&] { c.step(circle); }));
        EXPECT_EQ(circle.GetBoundRect(), before);
        // With memory the step doubles the circle.
        c.step(circle);
        // Radius 30 is a width of 60, and factor 2 makes it 120. A scale half applied in the
        // failed run would show here too.
        EXPECT_EQ(circle.GetWidth(), 120);
    }
}

} // namespace
