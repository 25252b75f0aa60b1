// Takes untrusted bytes as the model XML of a closed-figure shape and of a bare
// figure: whatever reads back is bounded, drawn, written again as XML and as SVG.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "figures/cf_wrap.h"
#include "figures/figure_xml.h"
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

void Exercise(kFigure& f)
{
    (void)f.GetBoundRect();
    (void)f.HitTest(SPoint(3, 3), 2);
    f.Draw(Canvas());
    XmlCursor out;
    WriteFigureElement(out, nullptr, &f);
    XmlCursor svg;
    f.WriteSvg(svg, nullptr, 1);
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
    doc.SavePos(L"root");
    doc.IntoElem();
    if (std::unique_ptr<kFigure> f = ReadFigureElement(doc, nullptr, RUNTIME_CLASS(kFigure)))
        Exercise(*f);
    kCfWrap shape;
    shape.XmlExchangeClosed(doc, nullptr, false);
    if (shape.GetFigure()) {
        Exercise(*shape.GetFigure());
        shape.Draw(Canvas());
        XmlCursor out;
        out.AddElem(L"kCfWrap");
        out.IntoElem();
        shape.XmlExchangeClosed(out, nullptr, true);
        XmlCursor svg;
        shape.WriteSvg(svg, nullptr, 1);
    }
    return 0;
}
