/*
 * Turns font metrics into base units and scales dialog units by them, x over 4 and y over 8, with
 * one rounding division.
 */
#include "ui/base/core/dialog_units.h"

#include <cstdint>

namespace ui {

DialogBaseUnits BaseUnitsFromMetrics(int widthOf52Letters, int fontHeight)
{
    // Rounds the average to the nearest pixel: 338 / 26 = 13, and (13 + 1) / 2 = 7.
    const int avg = (widthOf52Letters / 26 + 1) / 2;
    return DialogBaseUnits{avg < 1 ? 1 : avg, fontHeight < 1 ? 1 : fontHeight};
}

int MulDiv(int value, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    int64_t p = int64_t(value) * numerator;
    int64_t d = denominator;
    const bool negative = (p < 0) != (d < 0);
    p = p < 0 ? -p : p;
    d = d < 0 ? -d : d;
    int64_t q = (p + d / 2) / d;
    q = negative ? -q : q;
    return int(q);
}

RECT MapDialogRect(const RECT& du, const DialogBaseUnits& u)
{
    return RECT{MulDiv(du.left, u.x, 4), MulDiv(du.top, u.y, 8), MulDiv(du.right, u.x, 4),
                MulDiv(du.bottom, u.y, 8)};
}

RECT MapDialogItem(int x, int y, int cx, int cy, const DialogBaseUnits& u)
{
    // The edges are scaled, not the size: with u.x = 7, x = 1 and cx = 2 give 2..5, 3 pixels wide,
    // where cx alone would give 4.
    return MapDialogRect(RECT{x, y, x + cx, y + cy}, u);
}

} // namespace ui
