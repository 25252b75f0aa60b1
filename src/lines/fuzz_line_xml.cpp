// Takes untrusted bytes as the model XML of a line shape: whatever reads back is
// recalculated, bounded, drawn, hit-tested and written again as XML and as SVG.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lines/ln_wrap.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/drawing_context.h"

namespace {

SDC& Canvas()
{
    static CDC* image = [] {
        auto* d = new CDC;
        d->CreateImageDC(48, 48);
        return d;
    }();
    static SDC* dc = new SDC(image, nullptr, 1);
    return *dc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XmlCursor doc;
    if (!doc.SetDocUtf8(std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    doc.ResetPos();
    if (!doc.FindElem())
        return 0;
    doc.IntoElem();
    kLnWrap line;
    line.XmlExchangeLinear(doc, nullptr, false);
    (void)line.GetBounds();
    (void)line.HitTest(SPoint(3, 3), 2);
    line.Draw(Canvas());
    XmlCursor out;
    out.AddElem(L"kLnWrap");
    out.IntoElem();
    line.XmlExchangeLinear(out, nullptr, true);
    XmlCursor svg;
    line.WriteSvg(svg, nullptr, 1);
    return 0;
}
