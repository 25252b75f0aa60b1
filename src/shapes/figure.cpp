#include "shapes/figure.h"

IMPLEMENT_DYNAMIC(kFigure, CObject)
IMPLEMENT_DYNAMIC(closedFigure, kFigure)
IMPLEMENT_DYNAMIC(outlineFigure, kFigure)
