// What the layers of a drawing ask of the forms model: pictures that take the place of
// evidence links get the links' rectangles as their figures.
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"

void InstallLayerFormHooks()
{
    kLayer::SetPictureFitter([](kShape& picture, const WorldRect& rect) {
        kCfWrap* wrap = picture.Qry_AsFigureWrap();
        if (!wrap)
            return false;
        wrap->SetFigure(new cfRect(rect));
        return true;
    });
}

namespace {
const bool kInstalled = [] {
    InstallLayerFormHooks();
    return true;
}();
} // namespace
