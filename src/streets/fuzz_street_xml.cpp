// Takes untrusted bytes as the model XML of a street layer: whatever reads back (streets
// and curb returns are made by class name) is recalculated, bounded, hit, drawn,
// archived and written as XML again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/archive/archive.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/drawing_context.h"
#include "streets/street_layer.h"
#include "tests/support/fuzz_canvas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XmlCursor doc;
    if (!doc.SetDocUtf8(std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    doc.ResetPos();
    if (!doc.FindElem() || !doc.IntoElem())
        return 0;
    kStrtLayer layer;
    layer.XmlExchange(doc, nullptr, false);
    layer.RecalcStreets(nullptr, {{L"legacyIsect", L"true"}});
    (void)layer.GetBounds();
    (void)layer.HitTest(SPoint(3, 3), 2);
    layer.Draw(FuzzCanvas(DgmScale(2, 2, 20.0, 100)));
    CArchive archive;
    archive.WriteObject(&layer);
    XmlCursor out;
    out.AddElem(L"kStrtLayer");
    out.IntoElem();
    layer.XmlExchange(out, nullptr, true);
    return 0;
}
