#pragma once
#include "figures/closed_figures.h"

// Tool makers of the closed-figure family (rectangle, square, circle, ellipse,
// crosswalk, text box, command button, lasso area, lasso zoom, crop, closed shape and
// area) and the hooks that drive their creation gestures and handle drags from the
// layer. Linking this library installs them; InstallFigureTools installs them again
// after ClearToolMakers.
void InstallFigureTools();

// The boxes of the crop and lasso-zoom tools: rectangles of their own kind, prompt and
// cursor. The layer acts on the box when the gesture ends; it is never added.
class cfRectCrop : public cfRect {
public:
    using cfRect::cfRect;
    int GetTypeNameId() const override { return 5190; }
    int GetPromptId() const override { return 5192; }
    int GetCursor() const override { return 4477; }
    kFigure* Clone() const override { return new cfRectCrop(*this); }
};

class cfRectLasso : public cfRect {
public:
    using cfRect::cfRect;
    int GetTypeNameId() const override { return 5217; }
    int GetPromptId() const override { return 5218; }
    int GetCursor() const override { return 4196; }
    kFigure* Clone() const override { return new cfRectLasso(*this); }
};
