#pragma once
// Outlines of closed figures as point rings, the conversions between figure kinds
// that the figure shapes offer, and the device region of a ring.
#include <vector>

#include "platform/gdi/gdi_objects.h"
#include "shapes/spoint.h"

class closedFigure;
class cfPolyg;
class cfCirc;
class SDC;

// The figure's outline traced at the gap (world units); a box quad for unknown kinds.
void FigureOutline(const closedFigure& f, double gap, std::vector<SPoint>& out);
// The figure behind wrapper figures (a circle stays a circle).
const closedFigure* BaseFigureOf(const closedFigure* f);
closedFigure* BaseFigureOf(closedFigure* f);
// Conversions (new, caller owns; null when the figure gives none).
cfPolyg* FigureToPolygon(const closedFigure& f);
// The circle conversion: an ellipse with equal axes in the square of the figure's box.
closedFigure* FigureToCircle(const closedFigure& f);
closedFigure* FigureToEllipse(const closedFigure& f);
// Device region of a world ring on the context (even-odd spans, one band a row);
// false when the ring is empty or degenerate.
bool RingToRegion(SDC& dc, const std::vector<SPoint>& ring, CRgn& out);
