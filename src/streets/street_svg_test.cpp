// The plain SVG picture of curb returns, written through a diagram's layer groups.
#include <gtest/gtest.h>

#include <string>

#include "drawing/diagram_svg.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "platform/xml/xml_cursor.h"
#include "streets/curb_return.h"

TEST(StreetSvg, CurbReturnsAreArcsAboutTheirCentreOrQuadratics)
{
    struct Case {
        const char* what;
        SPoint s, e, apex, centre;
        uint8_t flagBits;
        std::wstring element;
    };
    const Case cases[] = {
        {"counter-clockwise corner", {100, 0}, {0, 100}, {100, 100}, {0, 0}, 0,
         L"<path d=\"M100,0 A100,100 0 0,1 0,100\" fill=\"none\" data-korrinproxy=\"curbreturn\" stroke-width=\"20\""},
        {"clockwise corner", {0, 100}, {100, 0}, {100, 100}, {0, 0}, 0,
         L"<path d=\"M0,100 A100,100 0 0,0 100,0\" fill=\"none\" data-korrinproxy=\"curbreturn\" stroke-width=\"20\""},
        {"apex on the centre", {100, 0}, {0, 100}, {0, 0}, {0, 0}, 0,
         L"<path d=\"M100,0 Q0,0 0,100\" fill=\"none\" data-korrinproxy=\"curbreturn\" stroke-width=\"20\""},
        // 20 units apart: not less than a quarter of the weight 20.
        {"unequal radii", {100, 0}, {0, 120}, {100, 120}, {0, 0}, 0,
         L"<path d=\"M100,0 Q100,120 0,120\" fill=\"none\" data-korrinproxy=\"curbreturn\" stroke-width=\"20\""},
        // Without a line the tolerance is 0: even equal radii give the quadratic.
        {"no line", {100, 0}, {0, 100}, {100, 100}, {0, 0}, 2,
         L"<path d=\"M100,0 Q100,100 0,100\" fill=\"none\" data-korrinproxy=\"curbreturn\" stroke-width=\"0\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kDrawing drawing(L"Scene", DgmScale());
        auto* curb = new kCrbRet;
        curb->tangentA = c.s;
        curb->tangentB = c.e;
        curb->apex = c.apex;
        curb->arcCentre = c.centre;
        drawing.AddLayer(L"Curbs")->AddShape(curb, false);
        curb->GetStyle().LineWeightLu = 20;
        curb->GetStyle().FlagBits = c.flagBits;
        XmlCursor svg;
        DrawingSvg::WriteSvg(drawing, svg, nullptr, 1);
        std::wstring doc = svg.GetDoc();
        std::erase_if(doc, [](wchar_t ch) { return ch == L'\r' || ch == L'\n'; });
        EXPECT_NE(doc.find(L"<g id=\"korrin-gLayer-Curbs\">" + c.element), std::wstring::npos) << doc;
    }
}
