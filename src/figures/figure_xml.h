#pragma once
// The model XML of figures held by shapes and other figures: one element named after
// the figure's class, the figure's own exchange inside it.
#include <functional>
#include <memory>

#include "shapes/figure.h"

class XmlCursor;
class kStrpPtrn;
struct CRuntimeClass;

// The element name a figure is held under (every rectangle kind shares "cfRect").
const char* FigureXmlName(const kFigure& f);
// Writes the figure's element at the current level (an empty element name when there
// is no figure: nothing).
void WriteFigureElement(XmlCursor& xml, void* context, const kFigure* f);
// How deep figures may hold figures in a document that is read.
inline constexpr int kMaxFigureNesting = 16;
// Reads the first element of the current level as a figure of a class derived from
// `base`; null when the name is no registered class of that base or the nesting is
// deeper than kMaxFigureNesting.
std::unique_ptr<kFigure> ReadFigureElement(XmlCursor& xml, void* context, const CRuntimeClass* base);
// The "transform" attribute of a turned figure ("rotate(deg cx cy)"), none at 0.
void SetSvgRotation(XmlCursor& xml, double radians, const SPoint& centre);
// Writes the stretch of an open outline between two distances from its start: a
// straight stretch as a "line", a curved one as an arc through its middle, a chain
// piece by piece (whole when asked for all of it); holders pass it to what they hold.
void WriteSvgPart(const outlineFigure& f, XmlCursor& xml, void* context, double from, double to);
// The dash walk of a stripe pattern between two distances: its first dash (or first
// gap), then dashes and gaps in turn while more than `shortest` is left; dash(a, b) gets
// each dash, the last cut at d1. Lengths that would not advance give the one run.
void WalkStripeDashes(const kStrpPtrn& pattern, double d0, double d1, double shortest,
                      const std::function<void(double, double)>& dash);
// The double dashes of a pattern along `base`: each dash of the walk is the stretch of
// edge 1 (then edge 2) between the edge's distances of the base points at the dash's
// ends moved sideways by +g (edge 2: -g); a dash at 0 starts at the edge's start.
void WriteSvgDoubleDashes(const outlineFigure& base, const outlineFigure& edge1, const outlineFigure& edge2, double g,
                          double d0, double d1, const kStrpPtrn& pattern, double shortest,
                          const std::function<void(const outlineFigure& edge, double from, double to)>& piece);
