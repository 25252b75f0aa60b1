/*
 * Turns panel items measured in dialog units into pixel rectangles, fits rows to the panel's width
 * and picks an icon number for an angle. FitRows decides from the widths of MeasureRow, which runs
 * LayoutItem over one row from x 0. They share the cursor: LayoutItem reads it and leaves it
 * alone, while MeasureRow moves it and then sets x and y to 0, so fitting has to come before
 * placing. A caller placing items advances x by each returned width and calls NextRow between
 * rows. Items are changed on the way: LayoutItem may replace a width, and FitRows may widen or
 * erase items.
 */
#include "ui/propbar/core/propbar_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ui/propbar/core/propbar_controls.h"

namespace propbar {

namespace {
void OffsetPropBarRect(RECT& r, int dx, int dy)
{
    r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
}

// The answer depends on the name or on the control id, so it can change for the same item once
// controlId is set. Set ids before measuring, or the row comes out too narrow.
bool HasSpinRoom(const PropBarItem& item)
{
    static constexpr std::wstring_view kNames[] = {L"text_height",       L"line_width",   L"struct_length",
                                                   L"struct_half_length", L"struct_depth", L"overheadDoor_show",
                                                   L"door_flip"};
    for (std::wstring_view n : kNames)
        if (item.name == n)
            return true;
    if (item.name.rfind(L"dim_", 0) == 0)
        return true;
    static constexpr int kIds[] = {4056, 4058, 4060, 4062, 4064, 4066, 4068, 4070, 4072, 4075, 4076, 4078, 4079};
    return std::find(std::begin(kIds), std::end(kIds), item.controlId) != std::end(kIds);
}
} // namespace

RECT PropBarLayout::MapDu(int left, int top, int right, int bottom) const
{
    return ui::MapDialogRect(RECT{left, top, right, bottom}, m_measurer.PanelUnits());
}

// The sign of item.width picks the unit: 20 is dialog units, -24 is pixels, and 0 means no
// control. `at` runs along the item while x stays put.
ItemPlacement PropBarLayout::LayoutItem(PropBarItem& item) const
{
    ItemPlacement out;
    const int start = x;
    int at = x;
    if (item.prefix > 0) {
        const RECT p = MapDu(0, 0, item.prefix, 13);
        at += p.right - p.left;
    }
    if (!item.label.empty()) {
        RECT r = MapDu(0, 2, 4 * int(item.label.size()), 15);
        int tw = 0;
        if (m_measurer.TextWidth(item.label, tw))
            r.right = r.left + tw + 2;
        // Tests the cursor, not `at`, so an item with a prefix still counts as first in its row.
        if (start != 0) {
            OffsetPropBarRect(r, at, y);
            const RECT gap = MapDu(0, 0, 3, 0);
            at += (r.right - r.left) + (gap.right - gap.left);
        } else {
            const RECT least = MapDu(0, 0, 30, 0);
            r.right = std::max<LONG>(r.right, r.left + (least.right - least.left));
            OffsetPropBarRect(r, at, y);
            if (item.controlId == kFillColorChooserId)
                r.right -= 3;
            at += r.right - r.left;
            out.labelLeft = true;
        }
        out.hasLabel = true;
        out.label = r;
    }
    int innerWidth = 0;
    // The new width of 22 stays in the item. Being positive, it also takes an item of pixel width,
    // such as -24, out of the square branch below.
    if (!item.inner.empty() && m_measurer.TextWidth(item.inner, innerWidth))
        item.width = 22;
    else
        innerWidth = 0;
    const int w = item.width;
    RECT control{at, y, at, y};
    if (w != 0) {
        const int aw = std::abs(w);
        RECT r = MapDu(0, 2, aw, 15);
        if (w < 0) {
            r.right = r.left + aw;
            if (item.controlId == 33354 || item.controlId == 33355 || item.controlId == 33381) {
                const int h = r.bottom - r.top;
                // In pixels, with the control from 4 to 30 and a width of -30: h is 26, top moves
                // up by 2 to 2 and bottom becomes 32. The 0 keeps the square from rising above its
                // row.
                if (h < aw)
                    r.top = std::max<LONG>(0, r.top - (aw - h) / 2);
                r.bottom = r.top + aw;
            }
        } else {
            r.right += innerWidth;
        }
        OffsetPropBarRect(r, at, y);
        at += r.right - r.left;
        control = r;
        out.hasControl = true;
        out.control = r;
    }
    if (item.name == L"struct_elemLength") {
        const RECT gap = MapDu(0, 0, 4, 0);
        at += gap.right - gap.left;
        RECT b = MapDu(0, 2, 13, 15);
        OffsetPropBarRect(b, at, y);
        at += b.right - b.left;
        out.hasSpin = true;
        out.spin = b;
    } else if (HasSpinRoom(item)) {
        const int sw = m_measurer.ScrollBarWidth() * (m_measurer.Touch() ? 3 : 1);
        out.hasSpin = true;
        // The spin starts one pixel right of the control, but `at` grows only by sw. The extra
        // pixel added to the width below makes up for it.
        out.spin = RECT{control.right + 1, control.top, control.right + 1 + sw, control.bottom};
        at += sw;
    }
    out.width = at - start + 1;
    return out;
}

// x has to advance between items, since LayoutItem treats an item at x 0 as the row start and lays
// out its label differently.
int PropBarLayout::MeasureRow(std::vector<PropBarItem>& items, int rowNumber)
{
    x = 0, y = 0;
    int total = 0;
    for (PropBarItem& item : items) {
        if (item.row != rowNumber || item.name == L"newline")
            continue;
        const int w = LayoutItem(item).width;
        total += w;
        x += w;
    }
    x = 0, y = 0;
    return total;
}

void PropBarLayout::FitRows(std::vector<PropBarItem>& items, int panelWidth)
{
    int lastRow = 0;
    for (const PropBarItem& item : items)
        lastRow = std::max<int>(lastRow, item.row);
    for (int r = 0; r <= lastRow; ++r) {
        int width = MeasureRow(items, r);
        // A row exactly as wide as the panel takes neither branch and stays unchanged.
        if (width < panelWidth) {
            for (PropBarItem& item : items) {
                if (item.row != r)
                    continue;
                if (item.name != L"text_content" && item.name != L"text_contentCombo" && item.name != L"dim_text")
                    continue;
                // Growth is capped at the item's own pixel width and at the free room, then turned
                // into units. With 48 px free and a base unit of 8, 48 * 4 / 8 adds 24, so 40
                // becomes 64. The check on the base unit prevents a division by zero.
                if (item.width > 0 && m_measurer.SystemBaseUnitX() > 0) {
                    const RECT own = MapDu(0, 0, item.width, 8);
                    const int px = std::min<int>(own.right - own.left, panelWidth - width);
                    const int grow = px * 4 / m_measurer.SystemBaseUnitX();
                    item.width = int16_t(std::min(0x7FFF, item.width + grow));
                }
                // Only the first matching text of the row is considered, even if it could not
                // grow.
                break;
            }
        } else if (width > panelWidth) {
            auto highestBelow = [&](int limit) {
                int k = 0;
                for (const PropBarItem& item : items)
                    if (item.row == r && item.priority < limit)
                        k = std::max<int>(k, item.priority);
                return k;
            };
            int k = highestBelow(0x10000);
            // Larger numbers go first, a whole priority level at a time, and priority 0 is never
            // shed. Four 101 px items of priorities 2, 1, 0, 2 in 300 px lose both 2s and stop at
            // 202. Since k falls strictly, the loop ends even if the row stays too wide.
            while (width > panelWidth && k > 0) {
                items.erase(std::remove_if(items.begin(), items.end(),
                                           [&](const PropBarItem& it) { return it.row == r && it.priority == k; }),
                            items.end());
                width = MeasureRow(items, r);
                k = highestBelow(k);
            }
        }
    }
}

void PropBarLayout::NextRow()
{
    x = 0;
    ++row;
    // Computed from the row number, not added to y, so rounding does not build up. Row 1 starts at
    // 19 units and row 2 at 34.
    const RECT r = MapDu(0, row * 15 + 4, 0, 0);
    y = r.top;
}

int ChooseRotationIcon(double angle)
{
    constexpr double kTwoPi = 6.28318531;
    // A NaN fails both comparisons of the loop below and would reach the conversion to int, where
    // its result is undefined.
    if (!std::isfinite(angle))
        angle = 0;
    int corrections = 0;
    // At most three full turns are taken off or added; an angle further out counts as 0.
    while (angle < 0 || angle > kTwoPi) {
        if (++corrections > 3) {
            angle = 0;
            break;
        }
        angle += angle < 0 ? kTwoPi : -kTwoPi;
    }
    if (std::fabs(angle) < 0.0087266465 || std::fabs(angle - kTwoPi) < 0.0087266465)
        angle = 0;
    // Directions half a turn apart share an icon, so twelve sectors of 15 degrees are enough.
    if (angle >= 3.141592653589793)
        angle -= 3.141592653589793;
    const double d = angle / 0.017453293;
    // Nearest, an exact half rounding down.
    int degrees = int(std::ceil(d - 0.5));
    if (degrees == 360)
        degrees = 0;
    int sector = degrees / 15 + (degrees % 15 > 7 ? 1 : 0);
    // 172 degrees is 11 sectors with 7 left over, giving 3021. 173 leaves 8 and rounds up to
    // sector 12, which wraps to 0 and gives 3010.
    if (sector < 0 || sector > 11)
        sector = 0;
    return 3010 + sector;
}

} // namespace propbar
