/*
 * Keeps two installable function pointers and turns a const figure into a shape by handing a
 * private clone to the matching one. Static initialisation also registers MakeOutline with
 * outlineFigure. With no maker installed, the Make functions return null before cloning anything.
 */
#include "figures/shape_makers.h"

#include <atomic>
#include <memory>

#include "shapes/figure.h"

namespace {
// Constant-initialised, so a maker installed by another static initialiser is not overwritten
// later.
std::atomic<FigureShapeMakers::ClosedMaker> g_closed{nullptr};
std::atomic<FigureShapeMakers::OutlineMaker> g_outline{nullptr};

// Every outline, also those of the model core, makes its line shape through the
// installed outline maker.
const bool g_outlineHook = [] {
    outlineFigure::SetShapeMaker(&FigureShapeMakers::MakeOutline);
    return true;
}();
} // namespace

void FigureShapeMakers::Set(ClosedMaker closed, OutlineMaker outline)
{
    g_closed.store(closed);
    g_outline.store(outline);
}

void FigureShapeMakers::SetClosed(ClosedMaker closed)
{
    g_closed.store(closed);
}

void FigureShapeMakers::SetOutline(OutlineMaker outline)
{
    g_outline.store(outline);
}

bool FigureShapeMakers::HasOutline()
{
    return g_outline.load() != nullptr;
}

kShape* FigureShapeMakers::MakeClosed(const closedFigure& f)
{
    ClosedMaker maker = g_closed.load();
    if (!maker)
        return nullptr;
    std::unique_ptr<kFigure> clone(f.Clone());
    auto* closed = dynamic_cast<closedFigure*>(clone.get());
    if (!closed)
        return nullptr;
    // Released only after the cast succeeds, so a clone of the wrong type is still freed; from
    // here the maker owns it.
    clone.release();
    return maker(closed);
}

kShape* FigureShapeMakers::MakeOutline(const outlineFigure& f)
{
    OutlineMaker maker = g_outline.load();
    if (!maker)
        return nullptr;
    std::unique_ptr<kFigure> clone(f.Clone());
    auto* outline = dynamic_cast<outlineFigure*>(clone.get());
    if (!outline)
        return nullptr;
    clone.release();
    return maker(outline);
}
