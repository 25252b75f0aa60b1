#pragma once
// Dialog units to pixels as Windows computes them from a dialog font's base units.
#include "platform/win32/win_types.h"

namespace ui {

struct DialogBaseUnits {
    int x = 0; // (average width of "A".."Z" "a".."z" / 26 + 1) / 2
    int y = 0; // font height
};

// Base units from the pixel width of the 52 letters and the font's height.
DialogBaseUnits BaseUnitsFromMetrics(int widthOf52Letters, int fontHeight);

// MulDiv with rounding half away from zero, as Windows rounds.
int MulDiv(int value, int numerator, int denominator);

// A rectangle of dialog units (left, top, right, bottom) in pixels.
RECT MapDialogRect(const RECT& du, const DialogBaseUnits& units);
// A dialog-unit position and size (as templates store them) in pixels.
RECT MapDialogItem(int x, int y, int cx, int cy, const DialogBaseUnits& units);

} // namespace ui
