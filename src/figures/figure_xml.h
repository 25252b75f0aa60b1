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
// Reads the first element of the current level as a figure of a class derived from
// `base`; null when the name is no registered class of that base.
std::unique_ptr<kFigure> ReadFigureElement(XmlCursor& xml, void* context, const CRuntimeClass* base);
// The "transform" attribute of a turned figure ("rotate(deg cx cy)"), none at 0.
void SetSvgRotation(XmlCursor& xml, double radians, const SPoint& centre);
