// Reads untrusted text as a kept blend fill (the XML form of a fill element), then
// applies a fill colour with it as the fill-colour word does.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/xml/xml_cursor.h"
#include "shapes/shape.h"
#include "shapes/style_elements.h"

namespace {

class FuzzShape : public kShape {};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ksFill fill;
    XmlCursor doc;
    if (doc.SetDocUtf8(text))
        fill.XmlExchange(doc, nullptr, false);
    XmlCursor out;
    fill.XmlExchange(out, nullptr, true);

    XmlCursor wide;
    FuzzShape shape;
    shape.GetStyle().SetFillColorRGB(0xFF, FillPattern::RadialFocusPoint, 0);
    shape.SetFillColorKeepingBlend(-1, 0);
    if (wide.SetDocUtf8(text))
        shape.SetProperty(kShape::kSavedFillProperty, wide.GetDoc());
    shape.SetFillColorKeepingBlend(0x00FF00, FillPattern::Solid);
    return 0;
}
