// Gives the drawing the icons, symbols and rectangles its scene factories assemble, the
// icons of its image pages and the targets of its link symbols.
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/bitmap_shape.h"
#include "figures/closed_figures.h"
#include "figures/fill_xml.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/style_elements.h"
#include "capture/image/is_extended.h"
#include "lines/icon.h"
#include "lines/image.h"
#include "lines/link_symb.h"
#include "lines/r_symb.h"

namespace {

const bool kInstalled = [] {
    // A symbol fill profile dropped on the "Symbol" layer: the layer's fill element reads it.
    kLayer::SetFillProfileReader([](kStyle& style, XmlCursor& profile) {
        if (auto* fill = dynamic_cast<ksFill*>(style.FindFill()))
            ReadFillXml(*fill, profile);
    });
    kSceneShapeMakers makers;
    makers.makeIcon = [](std::vector<kShape*>& parts) -> kShape* {
        auto* icon = new kIcon(parts);
        icon->Rebuild();
        return icon;
    };
    makers.makeSymbol = [](std::vector<kShape*>& parts) -> kShape* {
        auto* symbol = new kRSymb(parts);
        symbol->Rebuild();
        return symbol;
    };
    makers.makeRect = [](const SPoint& centre, int32_t w, int32_t h) -> kShape* {
        return new kCfWrap(new cfRect(centre, w, h, 0.0));
    };
    makers.setSymbolFillWhite = [](kShape& shape) {
        auto* symbol = dynamic_cast<kRSymb*>(&shape);
        if (symbol)
            symbol->SetFillWhite();
        return symbol != nullptr;
    };
    makers.imageLocation = [](const kShape& shape, std::wstring (&values)[4]) {
        auto* image = dynamic_cast<const kImage*>(&shape);
        if (!image || image->ImageBytes().empty())
            return false;
        std::wstring time;
        return kISImageExtended::ReadExifLocation(image->ImageBytes().data(), image->ImageBytes().size(), values[0],
                                                  values[1], values[2], time, values[3]) == 0;
    };
    makers.imageLayerIcon = [](const kLayer& layer, CDossekDoc* doc) -> kShape* {
        for (kShape* shape : layer.GetShapes().Shapes())
            if (auto* image = dynamic_cast<kImage*>(shape))
                return image->CreateBitmapShape(doc);
        return nullptr;
    };
    kDrawing::SetSceneShapeMakers(std::move(makers));
    // Link symbols name the attachment or file they link.
    SetEvidenceLinkReader(ReadLinkSymbEvidence);
    return true;
}();

} // namespace

// Installs the kSceneShapeMakers; programs call it at start-up (a unit nothing references is left
// out of a static link, and its initialiser with it).
void InstallSceneShapeMakers() { (void)kInstalled; }
