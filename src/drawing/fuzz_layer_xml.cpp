// Takes untrusted bytes as the model XML of a layer (its shape part, style chains,
// properties and shape list): whatever reads back is bounded, hit, drawn, archived and
// written as XML again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "drawing/drawing_test_kinds.h"
#include "drawing/layer.h"
#include "platform/archive/archive.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/drawing_context.h"

IMPLEMENT_SERIAL(tBox, kShape, 1)
IMPLEMENT_SERIAL(formItem, tBox, 1)
IMPLEMENT_SERIAL(fiFormRow, formItem, 1)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XmlCursor doc;
    if (!doc.SetDocUtf8(std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    doc.ResetPos();
    if (!doc.FindElem() || !doc.IntoElem())
        return 0;
    kLayer layer;
    layer.XmlExchange(doc, nullptr, false);
    (void)layer.GetBounds();
    (void)layer.HitTest(SPoint(3, 3), 2);
    static CDC* image = [] {
        auto* d = new CDC;
        d->CreateImageDC(32, 32);
        return d;
    }();
    SDC dc(image, nullptr, 1);
    layer.Draw(dc);
    CArchive archive;
    layer.Serialize(archive);
    XmlCursor out;
    out.AddElem(L"kLayer");
    out.IntoElem();
    layer.XmlExchange(out, nullptr, true);
    return 0;
}
