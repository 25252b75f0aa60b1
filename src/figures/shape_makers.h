#pragma once
// The shapes that own a figure come from upper layers: they install these makers at
// start-up. Until then CreateShape answers null.
class kShape;
class closedFigure;
class outlineFigure;

struct FigureShapeMakers {
    // A new closed-figure shape taking over the figure (caller owns the shape).
    using ClosedMaker = kShape* (*)(closedFigure* figure);
    // A new line shape taking over the outline.
    using OutlineMaker = kShape* (*)(outlineFigure* figure);
    static void Set(ClosedMaker closed, OutlineMaker outline);
    static void SetClosed(ClosedMaker closed);
    static void SetOutline(OutlineMaker outline);
    static bool HasOutline();
    static kShape* MakeClosed(const closedFigure& f);
    static kShape* MakeOutline(const outlineFigure& f);
};
