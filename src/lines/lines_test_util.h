#pragma once
// Pixel colours the line tests look for on their image canvases.
#include "platform/win32/win_types.h"

inline constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255),
                          kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);
