#pragma once
// The model XML of figures held by shapes and other figures: one element named after
// the figure's class, the figure's own exchange inside it.
#include <memory>

#include "shapes/figure.h"

class XmlCursor;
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
