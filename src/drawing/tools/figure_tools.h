#pragma once
// Tool makers of the closed-figure family (rectangle, square, circle, ellipse,
// crosswalk, text box, command button, lasso area, closed shape and area) and the
// hooks that drive their creation gestures and handle drags from the layer. Linking
// this library installs them; InstallFigureTools installs them again after
// ClearToolMakers.
void InstallFigureTools();
