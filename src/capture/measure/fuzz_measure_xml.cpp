// Takes untrusted bytes as the model XML of a "Field Measurements" layer: whatever
// measurement shapes read back by class name are bounded, drawn, hit-tested, archived
// and written as XML and SVG again. The same bytes as a diagram's SVG text give the
// printed measurement tables.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "capture/measure/measure_install.h"
#include "capture/measure/measure_tables.h"
#include "drawing/layer.h"
#include "lines/shape_svg.h"
#include "platform/archive/archive.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/drawing_context.h"
#include "tests/support/fuzz_canvas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InstallMeasureShapes();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    {
        XmlCursor tables;
        tables.AddElem(L"AllForm");
        (void)MeasureTables::WriteFieldMeasurementTables(
            tables, MeasureTables::FieldMeasurementsFromSvg(Unicode::FromUtf8(bytes)), L"Diagram");
    }
    XmlCursor doc;
    if (!doc.SetDocUtf8(bytes))
        return 0;
    doc.ResetPos();
    if (!doc.FindElem() || !doc.IntoElem())
        return 0;
    kLayer layer(L"Field Measurements");
    layer.XmlExchange(doc, nullptr, false);
    SDC& dc = FuzzCanvas(DgmScale(2, 2, 20.0, 100));
    (void)layer.GetBounds();
    (void)layer.HitTest(SPoint(3, 3), 2);
    layer.Draw(dc);
    SPoint snap;
    layer.FindMeasurementSnap(SPoint(1, 1), snap);
    CArchive archive;
    archive.WriteObject(&layer);
    XmlCursor out;
    out.AddElem(L"kLayer");
    out.IntoElem();
    layer.XmlExchange(out, nullptr, true);
    for (const kShape* s : layer.GetShapes().Shapes()) {
        XmlCursor svg;
        WriteShapeSvg(*s, svg, nullptr, 1);
    }
    return 0;
}
