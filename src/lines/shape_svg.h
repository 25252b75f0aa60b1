#pragma once
// SVG output of the shapes the lines library knows. Shapes have no virtual SVG writer,
// so groups (symbols, articulated symbols) reach their parts through this dispatcher.
class kShape;
class XmlCursor;

// Writes the shape's SVG with its class's writer: wrapped figures and their kinds, line
// wraps and their kinds, free stripes, symbols and articulated symbols; every other
// shape (callouts, list markers, craters, multi-shape wraps, ...) writes nothing. Nothing
// is written when the low byte of the flag is 0.
void WriteShapeSvg(const kShape& shape, XmlCursor& xml, void* context, int flag);

// A library that knows further shape classes (streets) installs its writers here; the
// extension returns true when the shape was one of its classes.
using ShapeSvgExtension = bool (*)(const kShape& shape, XmlCursor& xml, void* context, int flag);
void SetShapeSvgExtension(ShapeSvgExtension extension);
