#pragma once
// Which shapes lie on a carrier (a structure, a circuit, a countertop) and ride along
// when it moves: a line shape lies on it when at least three of five points along it
// (at 0, 1/4, 1/2, 3/4 and all of its length) hit it. The line family answers the
// points; without it line shapes are never carried.
#include <array>
#include <functional>

#include "shapes/spoint.h"

class kShape;

using CarriedLinePoints = std::function<bool(const kShape& line, std::array<SPoint, 5>& points)>;
void SetCarriedLinePoints(CarriedLinePoints reader);
// True when the line shape lies on the carrier by that rule.
bool LineLiesOnShape(const kShape& line, const kShape& carrier, int tolerance);
