// Arbitrary text as view JSON, SVG and legend: whatever is written stays well-formed XML.
#include "src/core/svg_diagram_view.h"

#include "platform/win32/unicode.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring text = Unicode::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    Rasterizer::rClip r;
    (void)Rasterizer::svgDiagramView::ParseViewBox(r, text);
    (void)Rasterizer::rClip::ToZoomText(r);
    JsonDocument d;
    auto v = JsonUtil::ParseJson(text, d) ? Rasterizer::svgDiagramView::FromJson(d) : Rasterizer::svgDiagramView::Create();
    // Text that is not view JSON still reaches the writers this way: as the legend of a fresh
    // view.
    if (v->legend.empty())
        v->legend = text;
    XmlCursor x;
    // The writers add their items inside this element, so the document has one root.
    x.AddElem(L"Form");
    x.IntoElem();
    Rasterizer::svgDiagramView::WriteThumbnailItems(*v, x, text);
    Rasterizer::svgDiagramView::WriteViewBody(*v, x);
    XmlCursor check;
    // Reading the written text back is the check; aborting makes the fuzzer keep the input.
    if (!check.SetDoc(x.GetDoc()) || !check.IsWellFormed())
        std::abort();
    return 0;
}
