// Writes the install's links file: the icon scenes that attachment link icons are made
// from ("CAMERA" for pictures, "ARROW" for other files, each with its "_P" variant for
// Person and Vehicle drawings and its "_C" variant for Circuit drawings).
// Usage: make_link_icons <links.qlms>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/poly.h"
#include "platform/win32/unicode.h"

namespace {

// A camera: a body with a lens, 40 units wide.
void AddCamera(kLayer& layer)
{
    layer.AddShape(new kCfWrap(new cfRect(SPoint(0, 0), 40, 26, 0)), false);
    layer.AddShape(new kCfWrap(new cfRect(SPoint(-10, 16), 10, 6, 0)), false);
    layer.AddShape(new kCfWrap(new cfCirc(SPoint(0, 0), 8)), false);
}

// An arrow pointing right, 40 units long.
void AddArrow(kLayer& layer)
{
    const std::vector<SPoint> outline{{-20, 5}, {4, 5}, {4, 13}, {20, 0}, {4, -13}, {4, -5}, {-20, -5}};
    layer.AddShape(new kCfWrap(new cfPolyg(outline)), false);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_link_icons <links.qlms>\n");
        return 2;
    }
    const std::filesystem::path out = std::filesystem::absolute(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(out.parent_path(), ec);
    CDossekDoc doc;
    for (const wchar_t* icon : {L"CAMERA", L"ARROW"})
        for (const wchar_t* variant : {L"", L"_P", L"_C"}) {
            auto* scene = new kDrawing(std::wstring(icon) + variant, DgmScale());
            kLayer* layer = scene->AddLayer(L"Symbol");
            if (icon[0] == L'C')
                AddCamera(*layer);
            else
                AddArrow(*layer);
            doc.GetWorkbook()->Scenes().AddTail(scene);
        }
    if (!doc.StoreToFile(Unicode::FromUtf8(out.string()))) {
        std::fprintf(stderr, "make_link_icons: cannot write %s\n", out.string().c_str());
        return 1;
    }
    return 0;
}
