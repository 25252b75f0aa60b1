// The plain SVG picture of curb returns, written through a diagram's layer groups.
#include <gtest/gtest.h>

#include <string>

#include "drawing/diagram_svg.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/shape_path.h"
#include "shapes/svg_writer.h"
#include "streets/curb_return.h"
#include "streets/street.h"

// Pins the SVG text that curb returns and streets produce. Shapes are built in memory and written
// into an XML cursor, either as part of a whole drawing or by the street's own export call. The
// drawing tests strip line breaks and search the text for literal fragments, so attribute order
// and number formatting count as much as geometry. The property test parses the markup again and
// looks at a single attribute.
TEST(StreetSvg, CurbReturnsAreArcsAboutTheirCentreOrQuadratics)
{
    struct Case {
        const char* what;
        SPoint s, e, apex, centre;
        uint8_t flagBits;
        std::wstring element;
    };
    // The arc's last flag follows the turn from s to e about the centre: (100,0) to (0,100) has
    // cross product 100*100 - 0*0 = 10000, positive, so 1; the reverse order gives 0. Each
    // expected element stops before its tag closes, so attributes after stroke-width are not
    // compared.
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
        // Set through the pointer kept from before AddShape, so the case relies on the layer
        // holding this very object.
        curb->GetStyle().LineWeightLu = 20;
        // Replaces the whole flag byte. With 2 the weight is still 20, yet the expected stroke
        // width is 0.
        curb->GetStyle().FlagBits = c.flagBits;
        XmlCursor svg;
        DrawingSvg::WriteSvg(drawing, svg, nullptr, 1);
        std::wstring doc = svg.GetDoc();
        std::erase_if(doc, [](wchar_t ch) { return ch == L'\r' || ch == L'\n'; });
        // Joining the group's opening tag to the element also requires the curb return to be the
        // first thing inside its layer's group.
        EXPECT_NE(doc.find(L"<g id=\"korrin-gLayer-Curbs\">" + c.element), std::wstring::npos) << doc;
    }
}

TEST(StreetSvg, StreetsAreMarkedGroupsWithAxisOutlineAndStripes)
{
    // Two lanes of 1200 make 2400 in all, centred on the axis, hence the borders at y 1200 and
    // -1200. The layer is called Streets, but its group is expected under the id ending in Base.
    kDrawing drawing(L"Scene", DgmScale());
    // Two lanes: two border stripes and one dashed centre stripe.
    drawing.AddLayer(L"Streets")->AddShape(new kStrt(SPoint(0, 0), SPoint(10000, 0), nullptr, 2, 1200, 480, 0), false);
    XmlCursor svg;
    DrawingSvg::WriteSvg(drawing, svg, nullptr, 1);
    std::wstring doc = svg.GetDoc();
    std::erase_if(doc, [](wchar_t ch) { return ch == L'\r' || ch == L'\n'; });
    const std::wstring hidden = L"stroke=\"none\" stroke-width=\"0\" fill=\"transparent\"";
    // In this order inside the street's group.
    const std::wstring parts[] = {
        L"<g id=\"korrin-gLayer-Base\" stroke-width=\"0\"><g data-korrinproxy=\"street\" stroke-width=\"5\">"
        L"<line x1=\"0\" y1=\"0\" x2=\"10000\" y2=\"0\" data-korrincomponent=\"axis\" " + hidden + L"/>",
        L"<path " + hidden + L" d=\"M0,1200 L10000,1200 L10000,-1200 L0,-1200\"/>",
        L"<line x1=\"0\" y1=\"1200\" x2=\"10000\" y2=\"1200\" data-korrincomponent=\"borderStripe1\" " + hidden +
            L"/><g><line x1=\"0\" y1=\"1200\" x2=\"10000\" y2=\"1200\"/></g>",
        L"<g data-korrincomponent=\"innerStripe\"><line x1=\"0\" y1=\"0\" x2=\"100\" y2=\"0\"/>",
        L"<line x1=\"9900\" y1=\"0\" x2=\"10000\" y2=\"0\"/></g>",
        L"<line x1=\"0\" y1=\"-1200\" x2=\"10000\" y2=\"-1200\" data-korrincomponent=\"borderStripe2\" " + hidden +
            L"/><g><line x1=\"0\" y1=\"-1200\" x2=\"10000\" y2=\"-1200\"/></g></g></g>",
    };
    // Each search starts where the last match ended, which enforces the order but lets other text
    // stand between, such as the dashes between x 100 and 9900.
    size_t at = 0;
    for (const std::wstring& part : parts) {
        const size_t found = doc.find(part, at);
        // Must stop the test: adding a length to npos would wrap round and restart the next search
        // near the beginning.
        ASSERT_NE(found, std::wstring::npos) << std::string(part.begin(), part.end()) << "\n"
                                             << std::string(doc.begin(), doc.end());
        at = found + part.size();
    }
    // Two lanes have one line between them, so the name may occur only once.
    EXPECT_EQ(doc.find(L"innerStripe", doc.find(L"innerStripe") + 1), std::wstring::npos);
}

// The editor's street group names the pattern before the divider from property 5902
// whenever the property holds any text; an absent one writes no attribute.
TEST(StreetSvg, PatternBeforeTheDividerFromAnyNonEmptyProperty)
{
    const struct {
        const wchar_t* value;  // nullptr: no property
        const wchar_t* want;   // nullptr: no attribute
    } cases[] = {
        {L"3", L"doublesolid"}, {L"42", L"singlesolid"}, {L" ", L"invisible"}, {L"", nullptr}, {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? std::string(c.value, c.value + wcslen(c.value)) : std::string("absent"));
        kStrt street(SPoint(0, 0), SPoint(10000, 0), nullptr, 2, 1200, 480, 0);
        // The absent case must leave the property unset, since an empty string is a case of its
        // own.
        if (c.value)
            street.SetProperty(5902, c.value);
        XmlCursor markup;
        // The cursor has to stand inside a root element before the export, so that the street's
        // group becomes its child.
        markup.SetDoc(L"<svg/>");
        markup.FindElem();
        markup.IntoElem();
        SvgOptionMap options;
        SvgWriter writer(markup, options);
        ShapePathContext state;
        WorldRect extent{};
        street.Dgm_ExportSvg(writer, state, extent);
        // A second cursor parses the finished text, so the result does not depend on where the
        // export left the first.
        XmlCursor read;
        read.SetDoc(markup.GetDoc());
        read.FindElem();
        read.IntoElem();
        ASSERT_TRUE(read.FindElem(L"g"));
        ASSERT_TRUE(read.FindChildElem(L"metadata"));
        read.IntoElem();
        // Presence is tested apart from the value, so an attribute written with empty text also
        // fails the nullptr cases.
        EXPECT_EQ(read.HasAttrib(L"spatternPreDivider"), c.want != nullptr);
        if (c.want) {
            EXPECT_EQ(read.GetAttrib(L"spatternPreDivider"), c.want);
        }
    }
}
