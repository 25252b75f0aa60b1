/*
 * Pins down how diagram views are read and written: rectangles from text, view boxes from SVG,
 * views from JSON, and views out to form XML. The parsing tests run tables of input and expected
 * result, including what a failed parse leaves behind. The writing tests compare or search the
 * produced XML and make sure that a bad legend cannot break the document around it.
 */
#include "src/core/svg_diagram_view.h"

#include <gtest/gtest.h>

using namespace Rasterizer;

TEST(DiagramView, ParsesRectanglesAndViewBoxes)
{
    struct Case { const wchar_t* text; bool ok; double x, y, w, h; };
    const Case clips[] = {
        {L"0 0 800 600", true, 0, 0, 800, 600},
        {L"  -5.5 1e1 3 4 ", true, -5.5, 10, 3, 4},
        {L"0,0,800,600", false, 0, 0, 0, 0},
        {L"1 2 3", false, 1, 2, 3, 0},
        {L"1 2 3 4px", true, 1, 2, 3, 4},
        {L"", false, 0, 0, 0, 0},
    };
    // A failed parse keeps the numbers read so far: "1 2 3" gives false with 1, 2, 3 and a height
    // of 0. Commas do not separate numbers, while text after the fourth number, as in "4px", is
    // ignored.
    for (const auto& c : clips) {
        rClip r;
        EXPECT_EQ(rClip::Parse(r, c.text), c.ok) << c.text;
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.width, c.w);
        EXPECT_EQ(r.height, c.h);
    }
    const std::pair<const wchar_t*, bool> boxes[] = {
        {L"<svg viewBox=\"0 0 800 600\"/>", true},
        {L"<svg viewBox=\"0 0 0 0\"><g viewBox='0 0 5 5'/></svg>", false},
        {L"<svg viewBox='0 0 800 600'/>", true},
        {L"<g viewBox='0 0 800 600'/>", false},
        {L"<svg viewBox='0 0 800 600'", false},
        {L"<?xml version=\"1.0\"?><!-- c --><svg viewBox='0 0 800 600'/>", true},
        {L"<svg viewBox='0 0 800 600'/><svg/>", false},
        {L"", false},
    };
    // The box must sit on a root svg element with a real size: a zero-sized root is not rescued by
    // the inner g, and an unclosed tag or a second root fails the whole text.
    for (const auto& [svg, ok] : boxes) {
        rClip r;
        EXPECT_EQ(svgDiagramView::ParseViewBox(r, svg), ok) << svg;
    }
    // The zoom text flips the sign of y, 20 to -20 and -50 to 50, and numbers keep six significant
    // digits, so 1234567 becomes 1.23457e+06.
    EXPECT_EQ(rClip::ToZoomText({10, 20, 300, 200}), L"10 -20 300 200");
    EXPECT_EQ(rClip::ToZoomText({0.5, -50, 1234567, 0}), L"0.5 50 1.23457e+06 0");
}

TEST(DiagramView, ReadsJsonStrictly)
{
    JsonDocument d;
    ASSERT_TRUE(JsonUtil::ParseJson(
        LR"({"key":"3","isPrimary":1,"isExcluded":true,"name":"N","legend":5,"viewRect":{"left":1,"top":2,"width":3,"height":4}})", d));
    auto v = svgDiagramView::FromJson(d);
    // Values of the wrong JSON type are not converted: the string "3" leaves key at -1, the number
    // 1 does not make isPrimary true, and the number 5 leaves legend empty.
    EXPECT_EQ(v->key, -1);
    EXPECT_FALSE(v->isPrimary);
    EXPECT_TRUE(v->isExcluded);
    EXPECT_EQ(v->name, L"N");
    EXPECT_EQ(v->legend, L"");
    EXPECT_EQ(v->viewRect.height, 4);
}

TEST(DiagramView, WritesFormItemsAndOnlyWellFormedLegends)
{
    svgDiagramView v;
    v.key = 0;
    v.description = L"own";
    XmlCursor x;
    x.AddElem(L"Form");
    x.IntoElem();
    // The view has its own description, yet the fallback is expected in both blocks, with its
    // markup characters escaped.
    svgDiagramView::WriteThumbnailItems(v, x, L"fallback <&>");
    std::wstring doc = x.GetDoc();
    // Line breaks are removed so that the comparison does not depend on the writer's layout.
    std::erase(doc, L'\r');
    std::erase(doc, L'\n');
    EXPECT_EQ(doc, L"<Form><Thumbnail><Diagram datatype=\"fiDrView\"/><DiagramDescription datatype=\"fiText\"><value>fallback &lt;&amp;&gt;</value></DiagramDescription></Thumbnail>"
                          L"<Diagram><Diagram datatype=\"fiDrView\"/><DiagramDescription datatype=\"fiText\"><value>fallback &lt;&amp;&gt;</value></DiagramDescription></Diagram></Form>");

    // Only the first legend is a complete element. The others have a missing end tag, an end tag
    // that would close the Form early, and bare text with a loose ampersand.
    const std::pair<std::wstring, bool> legends[] = {
        {L"<Legend datatype=\"fiText\"><value>a</value></Legend>", true},
        {L"<Legend><value>a</Legend>", false},
        {L"</Form><Evil/>", false},
        {L"text & more", false},
    };
    for (const auto& [legend, kept] : legends) {
        svgDiagramView w;
        w.key = 7;
        w.name = L"it's";
        w.viewRect = {10, 20, 300, 200};
        w.legend = legend;
        XmlCursor y;
        y.AddElem(L"Form");
        y.IntoElem();
        svgDiagramView::WriteViewBody(w, y);
        const std::wstring doc = y.GetDoc();
        XmlCursor check;
        // This must hold for refused legends too, and for the apostrophe in the name.
        EXPECT_TRUE(check.SetDoc(doc) && check.IsWellFormed()) << doc;
        EXPECT_EQ(doc.find(legend) != std::wstring::npos, kept) << doc;
        EXPECT_NE(doc.find(L"viewZoomTo=\"10 -20 300 200\" viewKey=\"7\""), std::wstring::npos) << doc;
    }
}
