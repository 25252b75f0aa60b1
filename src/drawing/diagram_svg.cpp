/*
 * Turns a drawing into nested SVG elements with an XmlCursor. Both WriteSvg overloads add an
 * element, set its attributes while it is the current one, step into it for the children and step
 * out again, so the cursor ends on the level where it began. The shapes are written through a
 * function pointer shared by the whole process.
 */
#include "drawing/diagram_svg.h"

#include <atomic>
#include <string>

#include "core/text_util.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/shape_manager.h"
#include "shapes/shape_svg_paint.h"

namespace {

// Atomic, so it can be set while another thread writes; a layer loads it once and uses the same
// writer for its whole list.
std::atomic<DrawingSvg::ShapeWriter> g_drawingShapeWriter{nullptr};

} // namespace

namespace DrawingSvg {

void SetShapeWriter(ShapeWriter writer) { g_drawingShapeWriter.store(writer); }

void WriteSvg(const kLayer& layer, XmlCursor& xml, void* context, int flag)
{
    if (!(flag & 0xFF))
        return;
    const auto& shapes = layer.GetShapes().Shapes();
    if (shapes.empty() && layer.GetName() != L"Symbols")
        return;
    xml.AddElem(L"g");
    xml.SetAttrib(L"id", layer.GetName() == L"Streets" ? std::wstring(L"korrin-gLayer-Base")
                                                       : L"korrin-gLayer-" + GlobalUtil::MakeXmlElementName(layer.GetName()));
    WriteShapeSvgPaint(xml, layer);
    const ShapeWriter writer = g_drawingShapeWriter.load();
    xml.IntoElem();
    if (writer)
        for (const kShape* s : shapes)
            if (s)
                writer(*s, xml, context, flag);
    xml.OutOfElem();
}

void WriteSvg(kDrawing& drawing, XmlCursor& xml, void* context, int flag)
{
    if (!(flag & 0xFF))
        return;
    xml.AddElem(L"svg");
    xml.SetAttrib(L"id", L"svgroot");
    xml.SetAttrib(L"xmlns", L"http://www.w3.org/2000/svg");
    xml.SetAttrib(L"xlinkns", L"http://www.w3.org/1999/xlink");
    const WorldRect b = drawing.GetBounds();
    const int64_t width = int64_t(b.right) - b.left, height = int64_t(b.top) - b.bottom;
    // The y axis is mirrored, so the box starts at minus the top: bounds with left 0, top 100,
    // right 200 and bottom -50 give "0 -100 200 150". The 64-bit sums cannot overflow.
    if (width > 0 || height > 0)
        xml.SetAttrib(L"viewBox", std::to_wstring(b.left) + L" " + std::to_wstring(-int64_t(b.top)) + L" " +
                                      std::to_wstring(width) + L" " + std::to_wstring(height));
    WriteShapeSvgPaint(xml, drawing);
    xml.SetAttrib(L"overflow", L"hidden");
    xml.IntoElem();
    xml.AddElem(L"g");
    xml.SetAttrib(L"data-dojo-attach-point", L"viewport");
    xml.SetAttrib(L"transform", L"matrix(1 0 0 -1 0 0)");
    xml.IntoElem();
    drawing.UnpackLayers();
    for (kLayer* layer : drawing.GetLayers())
        if (layer)
            WriteSvg(*layer, xml, context, flag);
    xml.OutOfElem();
    xml.OutOfElem();
}

} // namespace DrawingSvg
