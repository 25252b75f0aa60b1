/*
 * Turns a world-to-pixel mapping into lists of ticks, labels and grid lines, without drawing
 * anything itself, and also works out form page sizes, child window boxes and ruler thickness.
 * Both ruler layouts check the axis, widen the visible range to whole steps and then let
 * Ruler::Draw fill the picture. The horizontal layout has to run first, because it writes the
 * density that the vertical one only reads. While scrolling, that same density object carries the
 * flags over from the previous layout.
 */
#include "ui/base/core/ruler_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ui::view {

namespace {

constexpr int kLabelSteps[] = {10, 20, 50, 100, 200, 500, 1000, 5000};
// More ticks than this along one ruler means the mapping is broken: draw none.
constexpr int64_t kMaxMarks = 200000;

// Drops the fraction and steps one away from zero only when more than half was lost, so 2.5 gives
// 2, -2.5 gives -2 and 2.6 gives 3.
double RoundHalfTowardZero(double v)
{
    const double t = std::trunc(v);
    return std::fabs(v - t) > 0.5 ? t + (v < 0 ? -1 : 1) : t;
}

// Integer division truncates toward zero, so a quotient with a remainder and mixed signs is
// lowered by one: -7 / 5 gives -2, not -1.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Holds references to the setup and axis, so both must outlive it; the layout functions keep it as
// a local.
class Ruler {
public:
    Ruler(const RulerSetup& s, const RulerAxis& a, bool vertical) : m_s(s), m_a(a), m_vertical(vertical) {}

    // Pixel position of a ruler value.
    int Pos(double v) const
    {
        const double w = RoundHalfTowardZero(v * m_a.unitWorld) + double(m_a.origin);
        // Clamping comes before the cast because converting a double outside the int32_t range is
        // undefined.
        return m_a.worldToDevice(int32_t(std::clamp(w, -2147483648.0, 2147483647.0)));
    }
    double ToRuler(double world) const { return world / m_a.unitWorld; }

    // Needs pic.start and pic.end set, and start a multiple of d.step. Since the steps in use are
    // multiples of five, the passes for fives and steps then land on round values. Passes run from
    // short ticks to long ones, and free grid lines come only from the finest level the density
    // enables.
    void Draw(RulerPicture& pic, const RulerDensity& d) const
    {
        const int g = m_s.thickness, subs = RulerSubdivisions(m_s.metric, m_s.unitKind);
        const int limit = m_s.length - m_s.scrollBar;
        const bool freeGrid = m_s.showGrid && !m_s.lockGrid;
        // Subdivision and unit ticks stop short of the part over the other scroll bar;
        // five-unit and step ticks run to the end.
        auto tick = [&](int x, int to, bool limited = true) {
            if (!limited || x < limit)
                pic.ticks.push_back({x, g, to});
        };
        if (d.subdivisions && (pic.end - pic.start + 1) * subs <= kMaxMarks) {
            for (int64_t u = pic.start; u <= pic.end; ++u) {
                for (int i = 0; i < subs; ++i) {
                    const int x = Pos(double(u) + double(i) / subs);
                    tick(x, g * 3 / 4);
                    if (freeGrid)
                        pic.gridLines.push_back(x);
                }
            }
        }
        if (d.units && pic.end - pic.start + 1 <= kMaxMarks) {
            for (int64_t u = pic.start; u <= pic.end; ++u) {
                const int x = Pos(double(u));
                tick(x, d.subdivisions ? 0 : g * 2 / 3);
                if (d.everyLabel && x > 0)
                    Label(pic, x, u, u == 0 || d.subdivisions);
                if (!d.subdivisions && freeGrid)
                    pic.gridLines.push_back(x);
            }
        }
        if (d.fives && (pic.end - pic.start) / 5 <= kMaxMarks) {
            for (int64_t u = pic.start; u <= pic.end; u += 5) {
                const int x = Pos(double(u));
                tick(x, g / 3, false);
                if (d.units && !d.everyLabel && x > 0)
                    Label(pic, x, u, u == 0);
                if (!d.units && freeGrid)
                    pic.gridLines.push_back(x);
            }
        }
        if ((pic.end - pic.start) / d.step <= kMaxMarks) {
            for (int64_t u = pic.start; u <= pic.end; u += d.step) {
                const int x = Pos(double(u));
                tick(x, 0, false);
                if (!d.everyLabel && x > 0)
                    Label(pic, x, u, u == 0);
                if (!d.fives && freeGrid)
                    pic.gridLines.push_back(x);
            }
        }
        // Locked lines are counted outward from zero in both directions, so scrolling does not
        // shift them. Both ends of the range are excluded; when the range ends at 0 the first loop
        // is empty, and the second starts at 0 to supply that line.
        if (m_s.showGrid && m_s.lockGrid && d.lockedLines) {
            // At least 1, since a zero would divide by zero below and keep the loops from
            // advancing.
            const int64_t dim = std::max(1, m_s.squareGridDim);
            if ((pic.end - pic.start) / dim > kMaxMarks)
                return;
            if (pic.start <= 0 && 0 <= pic.end) {
                for (int64_t v = 0; v < pic.end; v += dim)
                    pic.gridLines.push_back(Pos(double(v)));
                for (int64_t v = pic.end > 0 ? -dim : 0; v > pic.start; v -= dim)
                    pic.gridLines.push_back(Pos(double(v)));
            } else {
                for (int64_t v = pic.start; v < pic.end; v += dim)
                    pic.gridLines.push_back(Pos(double(v)));
            }
        }
    }

private:
    std::wstring Text(int64_t u, bool withUnit) const
    {
        if (m_s.form)
            return std::to_wstring(std::llabs(u)) + L" " + m_s.unitLabel;
        std::wstring t = m_s.format ? m_s.format(double(u)) : std::to_wstring(u);
        // Leaves out a zero leading part, so "0  6" becomes "6".
        if (t.compare(0, 3, L"0  ") == 0)
            t.erase(0, 3);
        if (withUnit)
            t += L" " + m_s.unitLabel;
        return t;
    }
    void Label(RulerPicture& pic, int x, int64_t u, bool withUnit) const
    {
        std::wstring t = Text(u, withUnit);
        const int w = m_s.textWidth ? m_s.textWidth(t) : 0;
        // Vertical text extends from the tick back toward the start of the ruler, horizontal text
        // onward from it. With w = 10, a vertical label needs x of at least 12, and a horizontal
        // one on a 600 pixel ruler an x of at most 587.
        const bool fits = m_vertical ? x - 2 < m_s.length && x - w - 2 >= 0 : x + 3 + w <= m_s.length;
        if (fits)
            pic.labels.push_back({x, std::move(t)});
    }

    const RulerSetup& m_s;
    const RulerAxis& m_a;
    bool m_vertical;
};

bool UsableAxis(const RulerAxis& a)
{
    return a.worldToDevice && a.deviceToWorld && std::isfinite(a.unitWorld) && a.unitWorld > 0;
}

} // namespace

// The order matters: the step aligns start, the unit width is measured at start, and Draw needs
// all of them. An unusable axis returns an empty picture and leaves the density untouched.
RulerPicture LayoutHorizontalRuler(const RulerSetup& s, const RulerAxis& a, RulerDensity& d)
{
    RulerPicture pic;
    if (!UsableAxis(a))
        return pic;
    Ruler r(s, a, false);
    if (!s.scrolling)
        d = RulerDensity{};
    const double lo = std::floor(r.ToRuler(double(a.low) - a.origin)) - 1;
    const double hi = std::ceil(r.ToRuler(double(a.high) - a.origin)) + 1;
    // The bound keeps the casts to int64_t valid and the unit values exact as doubles.
    if (!std::isfinite(lo) || !std::isfinite(hi) || std::fabs(lo) > 1e15 || std::fabs(hi) > 1e15)
        return pic;
    int64_t start = int64_t(lo);
    const int64_t end = int64_t(hi);
    // Labels need room for the wider of the two end values (scrolling too: only the density is kept).
    const auto width = [&](int64_t v) {
        return s.textWidth && s.format ? s.textWidth(s.format(double(std::llabs(v)))) : 0;
    };
    d.labelSpacing = std::max(width(start), width(end)) + 12;
    d.step = 10;
    // If ten units are narrower than one label, the label spacing is converted to units and the
    // first step that covers it wins. At half a pixel per unit, 47 pixels are 94 units, giving
    // 100; beyond the table 5000 stays.
    if (std::abs(r.Pos(10) - r.Pos(0)) < d.labelSpacing) {
        const double units = std::fabs(r.ToRuler(double(a.deviceToWorld(d.labelSpacing)) - a.deviceToWorld(0)));
        d.step = 5000;
        for (int step : kLabelSteps) {
            if (step >= int64_t(std::min(units, 1e9))) {
                d.step = step;
                break;
            }
        }
    }
    // Rounds down to a multiple of the step at or below the old start: with step 10, -7 becomes
    // -10 and 13 becomes 0.
    start = start - d.step - (start % d.step);
    pic.start = start;
    pic.end = end;
    if (!s.scrolling) {
        const int e = std::abs(r.Pos(double(start + 1)) - r.Pos(double(start)));
        const int subs = RulerSubdivisions(s.metric, s.unitKind);
        d.unitPixels = e;
        // Integer division, so twelve subdivisions need a unit of at least 132 pixels.
        d.subdivisions = e / subs > 10;
        d.units = e > 10;
        d.fives = e > 5;
        d.lockedLines = double(e) / d.step * s.squareGridDim > 0.5;
        // Every unit is labelled unless the labels would crowd each other.
        if (d.units)
            d.everyLabel = d.subdivisions || e >= 3 * s.xHeight;
    }
    r.Draw(pic, d);
    return pic;
}

RulerPicture LayoutVerticalRuler(const RulerSetup& s, const RulerAxis& a, const RulerDensity& d)
{
    RulerPicture pic;
    if (!UsableAxis(a) || d.step <= 0)
        return pic;
    Ruler r(s, a, true);
    const double lo = std::floor(r.ToRuler(double(a.low) - a.origin));
    const double hi = std::ceil(r.ToRuler(double(a.high) - a.origin)) + 1;
    if (!std::isfinite(lo) || !std::isfinite(hi) || std::fabs(lo) > 1e15 || std::fabs(hi) > 1e15)
        return pic;
    // FloorDiv keeps negative starts on multiples of the step, with one spare step before them: lo
    // = -7 with step 10 gives -20.
    pic.start = FloorDiv(int64_t(lo) - 1, d.step) * d.step - d.step;
    pic.end = int64_t(hi);
    r.Draw(pic, d);
    return pic;
}

PageInches FormPageInches(int paper, int orientation, double formWidth, double formHeight, double shapesHeight)
{
    PageInches p = paper == 5 ? PageInches{8.5, 14} : paper == 17 ? PageInches{11, 17} : PageInches{8.5, 11};
    // Returns before the form's own size and the growth for shapes are looked at, so neither
    // affects landscape.
    if (orientation == 2)
        return {p.height, p.width};
    if (formWidth > 0 && formHeight > 0)
        p = {formWidth, formHeight};
    // The half inch is added only once the shapes overrun the page: 12 on 11 gives 12.5, while
    // 10.8 leaves 11.
    if (shapesHeight > p.height)
        p.height = shapesHeight + 0.5;
    return p;
}

int RulerThickness(int fontPoints, int ppi, int vbarWidth, int hbarHeight)
{
    // Adding 36, half of 72, rounds to the nearest pixel: 7 points at 120 ppi give 12, hence a
    // thickness of 20.
    const int pixels = int((int64_t(fontPoints) * ppi + 36) / 72);
    return std::max({18, pixels * 5 / 3, vbarWidth, hbarHeight});
}

EditorLayout PositionEditorWindows(int r, int b, int hs, int vs, int g, bool rulers)
{
    EditorLayout l;
    l.grid = {1, 1, r - 2, b - 2};
    if (rulers) {
        l.hbar = {g + 1, b - hs - 1, r - vs - g - 2, hs};
        l.vbar = {r - vs - 1, g + 1, vs, b - hs - g - 1};
        l.edit = {g + 1, g + 1, r - vs - g - 2, b - hs - g - 2};
    } else {
        l.hbar = {1, b - hs - 1, r - vs - 2, hs};
        l.vbar = {r - vs - 1, 1, vs, b - hs - 1};
        // The top edge lies 3 pixels above the client area, and the height makes up for it so that
        // the bottom still meets the horizontal bar at b - hs - 1.
        l.edit = {1, -3, r - vs - 2, b - hs + 2};
    }
    return l;
}

} // namespace ui::view
