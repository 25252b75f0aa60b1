/*
 * Builds the event records that carry input to the shapes, and snaps mouse points to nearby
 * geometry. An event keeps a raw pointer to its tool context, which must outlive it, and copies
 * the document, workbook and drawing pointers into a context of its own. The two snap methods
 * share the point and its per-axis flags, so the order of calls decides which candidate wins.
 */
#include "shapes/events.h"

#include <cmath>
#include <cwctype>
#include <numbers>

#include "shapes/drawing_context.h"

// Clears only cursor, hint, menu id and drag state; the window, services, menu position and id
// path stay.
void kToolContext::Reset()
{
    cursorPriority = 0;
    hintNumber = 0;
    cursor = kCursorArrow;
    cursorName.clear();
    contextMenu = 0;
    toolHint.clear();
    dragData.reset();
    dragFormat = 0;
}

std::shared_ptr<kParentResources> kParentResources::MakeChild(kToolContext* origin)
{
    if (!origin || !origin->document || !origin->workbook || !origin->drawing)
        return {};
    return std::make_shared<kParentResources>(origin->document, origin->workbook, origin->drawing, origin, nullptr);
}

kEvent::kEvent(kToolContext* o) : origin(o)
{
    // With any of the three missing, GetContext() returns null for the life of the event, even if
    // the tool context is filled in later.
    if (o && o->document && o->workbook && o->drawing)
        context = std::make_unique<kParentResources>(o->document, o->workbook, o->drawing, o, nullptr);
}

kEvent::~kEvent() = default;

event_cmd::event_cmd(kToolContext* o, int cmd, std::wstring t1, std::wstring t2, std::wstring t3, std::wstring t4,
                     std::wstring t5)
    : kEvent(o), command(cmd), text1(std::move(t1)), text2(std::move(t2)), text3(std::move(t3)),
      text4(std::move(t4)), text5(std::move(t5))
{
}

namespace {
std::wstring Upper(std::wstring s)
{
    for (wchar_t& c : s)
        c = wchar_t(std::towupper(c));
    return s;
}
} // namespace

// Command and argument are upper-cased, so compare them with upper-case names; the values keep
// their case.
event_shapeAttrib::event_shapeAttrib(kToolContext* o, std::wstring cmd, std::wstring arg, std::wstring v1,
                                     std::wstring v2, int n1, int n2, uintptr_t ex)
    : kEvent(o), command(Upper(std::move(cmd))), argument(Upper(std::move(arg))), value1(std::move(v1)),
      value2(std::move(v2)), number1(n1), number2(n2), extra(ex), reserved(0)
{
}

event_OLEDrag::~event_OLEDrag() = default;

namespace {

constexpr double kTwoDegrees = 0.03490658503988659;
constexpr double kNearlyHalfTurn = 3.106686068549907;

int DeviceDx(const kToolContext* o, int32_t a, int32_t b)
{
    if (o && o->dc)
        return std::abs(o->dc->WorldToDeviceX(a) - o->dc->WorldToDeviceX(b));
    // Without a device context the distance is in world units. The 64-bit difference avoids
    // overflow: -2000000000 and 2000000000 give 4000000000, cut to INT32_MAX.
    return int(std::min<int64_t>(std::llabs(int64_t(a) - b), INT32_MAX));
}

int DeviceDy(const kToolContext* o, int32_t a, int32_t b)
{
    if (o && o->dc)
        return std::abs(o->dc->WorldToDeviceY(a) - o->dc->WorldToDeviceY(b));
    return int(std::min<int64_t>(std::llabs(int64_t(a) - b), INT32_MAX));
}

} // namespace

void event_mouse::SnapToPoint(const SPoint& c)
{
    if (snappedX && snappedY)
        return;
    // One call moves at most one axis, x first; a later call can settle the other.
    if (!snappedX && DeviceDx(origin, c.x, point.x) < 4) {
        point.x = c.x;
    } else if (!snappedY && DeviceDy(origin, c.y, point.y) < 4) {
        point.y = c.y;
    } else {
        double a = LineAngle(point, c);
        // Folds opposite directions together: 181 degrees becomes 1 and counts as horizontal.
        if (a > std::numbers::pi)
            a -= std::numbers::pi;
        if (!snappedX && std::fabs(a - std::numbers::pi / 2) < kTwoDegrees)
            point.x = c.x;
        else if (!snappedY && (a < kTwoDegrees || a > kNearlyHalfTurn))
            point.y = c.y;
    }
    // An axis that already matched the candidate is locked too, though nothing moved it.
    if (!snappedX)
        snappedX = point.x == c.x;
    if (!snappedY)
        snappedY = point.y == c.y;
}

bool event_mouse::SnapToHandle(const SPoint& h)
{
    // A handle needs both axes free, so try handles before SnapToPoint has locked one.
    if (snappedX || snappedY)
        return false;
    if (DeviceDx(origin, h.x, point.x) >= 4 || DeviceDy(origin, h.y, point.y) >= 4)
        return false;
    point = h;
    snappedX = 1;
    snappedY = 1;
    return true;
}
