#pragma once
// The SVG picture of a legacy diagram: the root "svg" with the drawing's view box and
// paint, a group mirroring the y axis, and one group per layer whose shapes write
// themselves through the installed shape writer.
class XmlCursor;
class kDrawing;
class kLayer;
class kShape;

namespace DrawingSvg {

// Writes one shape's SVG elements after the cursor's main element (installed by the
// library that knows the shape classes; without one shapes write nothing).
using ShapeWriter = void (*)(const kShape& shape, XmlCursor& xml, void* context, int flag);
void SetShapeWriter(ShapeWriter writer);

// The drawing's "svg" element, added at the cursor's position (a fresh document: the
// root). Nothing when the low byte of flag is 0; context is passed on unchanged.
void WriteSvg(kDrawing& drawing, XmlCursor& xml, void* context, int flag);
// One layer's group; an empty layer is written only when it is named "Symbols".
void WriteSvg(const kLayer& layer, XmlCursor& xml, void* context, int flag);

} // namespace DrawingSvg
