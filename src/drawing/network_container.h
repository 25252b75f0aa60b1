#pragma once
// A container shape that holds a network of lines (circuits, form layouts): the drawing
// hands it the network recalculation of one of its lines.
#include "shapes/shape.h"

class kNetworkContainer {
public:
    virtual ~kNetworkContainer() = default;
    // `line` was moved from the place saved in `oldLine` (SaveNetworkLine bytes; null:
    // nothing to follow): the lines that touched the old place follow it, then the
    // network recalculates. False when `line` is not a line of this network.
    virtual bool RecalcNetworkAfterMove(kShape& line, const ShapeMemBlock* oldLine) = 0;
};
