// Model XML of shapes and layers: the shape part with its whole style chain and
// properties, and a layer's list, round trip to the same archive bytes.
#include <gtest/gtest.h>

#include <set>

#include "drawing/drawing_test_kinds.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/shape_property_table.h"
#include "shapes/style.h"
#include "shapes/style_elements.h"
#include "shapes/text_style.h"

namespace {

// Tests that shapes and layers written as model XML come back with the same content, and how
// reading treats unknown classes and clashing or missing ids. Further tests cover selection by
// path, setting text by item name and appending rows. The XML tests share a pattern: step into an
// element on one cursor and call XmlExchange with true to write, then find that element on a
// second cursor, step in and call it with false to read.
std::vector<uint8_t> Bytes(const CObject& o)
{
    auto b = SaveObjectToMemory(o);
    return std::vector<uint8_t>(b->begin(), b->end());
}

// A shape with every element of the chain and a few properties.
tBox* Styled(int32_t id)
{
    auto* s = new tBox(0, 0, 0, 0);
    s->SetId(id);
    // 0x2000 is 8192, the decimal form looked for in the document.
    s->FlagWord = 0x2000;
    kStyle& st = s->GetStyle();
    st.SetLineWeight(35);
    st.SetLineColorRGB(0x123456, -20);
    st.SetLineDash(40, 12);
    st.SetFillColorRGB(0x00FF00, 106, 0);
    st.SetFillBackColorRGB(0x0000FF, 0);
    st.SetRop2(7);
    st.SetBkMode(1);
    LOGFONTW font{};
    font.lfHeight = -240;
    font.lfWeight = 700;
    font.lfItalic = 1;
    const std::wstring face = L"Liberation Sans";
    std::copy(face.begin(), face.end(), font.lfFaceName);
    auto text = std::make_unique<ksText>(font, 2, 1);
    // The text holds characters that XML reserves, so both the escaping on writing and its
    // reversal on reading are tested.
    text->SetText(L"Skid <12 m> & \"more\"");
    text->SetFont(font);
    // A negative margin is written as an unsigned number: -4 becomes 4294967292, which is 2 to the
    // power 32 less 4, and must read back as -4.
    text->SetMargin(-4);
    text->SetTextColor(viColor(0xFFFFFF, 0));
    // The style takes the text element over here, so everything is set on it beforehand.
    st.InsertAfter(std::move(text));
    s->SetProperty(17, L"Name of it");
    s->SetProperty(19, L"Description");
    s->SetProperty(9999, L"no code name: written, not read");
    return s;
}

}  // namespace

TEST(ModelXml, ShapePartRoundTripsItsStyleChainAndProperties)
{
    std::unique_ptr<tBox> shape(Styled(42));
    XmlCursor out;
    out.AddElem(L"tBox");
    out.IntoElem();
    shape->XmlExchange(out, nullptr, true);
    const std::wstring doc = out.GetDoc();
    for (const wchar_t* part : {L"<ShapeCore>", L"<Version>5</Version>", L"<Id>42</Id>", L"<Flags>8192</Flags>",
                                L"<StyleCore>", L"<LineWeightLu>35</LineWeightLu>", L"<StyleLine>",
                                L"<StyleFill>", L"<StyleText>", L"<StyleDrawMode>", L"<FaceName>Liberation Sans",
                                L"<MarginPts>4294967292</MarginPts>", L"<Name>Name of it</Name>"})
        EXPECT_NE(doc.find(part), std::wstring::npos) << part;
    EXPECT_NE(doc.find(L"<Prop9999>"), std::wstring::npos);  // written, never read back
    // Elements in the chain's order: line, fill, text, draw mode.
    EXPECT_LT(doc.find(L"<StyleLine>"), doc.find(L"<StyleFill>"));
    EXPECT_LT(doc.find(L"<StyleFill>"), doc.find(L"<StyleText>"));
    EXPECT_LT(doc.find(L"<StyleText>"), doc.find(L"<StyleDrawMode>"));
    // Properties by code name in name order.
    EXPECT_LT(doc.find(L"<Description>"), doc.find(L"<Name>"));

    tBox back;
    back.SetProperty(18, L"kept: reading does not empty the map");
    XmlCursor in(doc);
    ASSERT_TRUE(in.FindElem(L"tBox"));
    in.IntoElem();
    back.XmlExchange(in, nullptr, false);
    EXPECT_EQ(back.GetId(), 42);
    EXPECT_EQ(back.GetProperty(18), L"kept: reading does not empty the map");
    // Property 18 was set only on the target and 9999 only on the source. Both are reset so that
    // neither makes the two documents written below differ.
    back.SetProperty(18, L"");
    shape->SetProperty(9999, L"");
    auto* t = dynamic_cast<ksText*>(back.GetStyle().FindText());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->TheText, L"Skid <12 m> & \"more\"");
    EXPECT_EQ(t->MarginPts, -4);
    // The rebuilt chain is fill, line, text, draw mode: compare element by element.
    viColor a, b;
    // Here a takes the colour read back and b the original's. The getter must succeed on the
    // rebuilt shape first, or a would hold nothing worth comparing.
    ASSERT_TRUE(back.GetStyle().GetLineColor(a));
    shape->GetStyle().GetLineColor(b);
    EXPECT_EQ(a.GetColor(), b.GetColor());
    EXPECT_EQ(a.GetBrightness(), b.GetBrightness());
    ASSERT_TRUE(back.GetStyle().GetFillColor(a));
    shape->GetStyle().GetFillColor(b);
    EXPECT_EQ(a.GetColor(), b.GetColor());
    EXPECT_EQ(back.GetStyle().GetDrawnLineWeight(), 35);
    EXPECT_EQ(back.FlagWord, 0x2000u);
    EXPECT_EQ(back.GetProperty(17), L"Name of it");

    // Written again, the document is the same.
    XmlCursor again;
    again.AddElem(L"tBox");
    again.IntoElem();
    back.XmlExchange(again, nullptr, true);
    // The original is written anew instead of using doc, which still contains property 9999.
    XmlCursor first;
    first.AddElem(L"tBox");
    first.IntoElem();
    shape->XmlExchange(first, nullptr, true);
    EXPECT_EQ(again.GetDoc(), first.GetDoc());
}

TEST(ModelXml, NoLineAndNoFillAndInheritedColoursSurvive)
{
    tBox s(0, 0, 0, 0);
    // A colour of -1 asks for no line; after reading, this must show as a drawn line weight of 0.
    s.GetStyle().SetLineColorRGB(COLORREF(-1), 0);
    s.GetStyle().ClearFill();
    s.FlagWord = ShapeFlag::InheritPFC;
    XmlCursor out;
    out.AddElem(L"S");
    out.IntoElem();
    s.XmlExchange(out, nullptr, true);
    tBox back;
    XmlCursor in(out.GetDoc());
    in.FindElem(L"S");
    in.IntoElem();
    back.XmlExchange(in, nullptr, false);
    EXPECT_EQ(back.GetStyle().GetDrawnLineWeight(), 0);
    EXPECT_TRUE(back.GetStyle().FlagBits & 0x2);
    EXPECT_TRUE(back.GetStyle().FlagBits & 0x4);
    viColor fill;
    // This passes in two cases: the style reports no fill colour, or the colour it reports is -1.
    EXPECT_FALSE(back.GetStyle().GetFillColor(fill) && fill.GetColor() != -1);
}

TEST(ModelXml, LayerListKeepsIdsAndOrderAndSkipsWhatItCannotMake)
{
    kLayer layer(L"Sketch");
    layer.LayerFlags = 0x5;
    // The ids are neither sorted nor consecutive, so a reader that sorted or renumbered the shapes
    // would be caught.
    for (int32_t id : {7, 3, 12}) {
        auto* s = new tBox(0, 0, 0, 0);
        s->SetId(id);
        s->SetProperty(17, L"shape " + std::to_wstring(id));
        ASSERT_TRUE(layer.InsertShapeBefore(s, 0));
    }
    XmlCursor out;
    out.AddElem(L"kLayer");
    out.IntoElem();
    layer.XmlExchange(out, nullptr, true);
    std::wstring doc = out.GetDoc();
    // The list stores its largest id, 12 out of 7, 3 and 12, not the number of shapes.
    EXPECT_NE(doc.find(L"MaxShapeId=\"12\""), std::wstring::npos);

    // ASSERT_TRUE returns from the function it stands in, so the lambda has to return void, and a
    // failure inside it leaves the lambda but not the test.
    auto read = [](const std::wstring& text, kLayer& into) {
        XmlCursor in(text);
        ASSERT_TRUE(in.FindElem(L"kLayer"));
        in.IntoElem();
        into.XmlExchange(in, nullptr, false);
    };
    kLayer back;
    read(doc, back);
    EXPECT_EQ(back.GetName(), L"Sketch");
    EXPECT_EQ(back.LayerFlags, 0x5u);
    std::vector<int32_t> ids;
    for (kShape* s : back.GetShapes().Shapes())
        ids.push_back(s->GetId());
    // The expected order is taken from the source layer, so the test asks only that reading keeps
    // it, whatever place InsertShapeBefore chose.
    std::vector<int32_t> expected;
    for (kShape* s : layer.GetShapes().Shapes())
        expected.push_back(s->GetId());
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(Bytes(back), Bytes(layer));

    // Unknown classes (also names spelt otherwise) and layers inside layers are skipped; of two shapes with one id the
    // later in the document is dropped.
    std::wstring odd = doc;
    const std::wstring first = L"<Shape>";
    const size_t at = odd.find(first);
    ASSERT_NE(at, std::wstring::npos);
    // The extra shapes go in front of the first stored one, so the added shape with id 7 is read
    // before the original with that id.
    odd.insert(at, L"<Shape><NoSuchClass><ShapeCore><Id>99</Id></ShapeCore></NoSuchClass></Shape>"
                   L"<Shape><kLayer><ShapeCore><Id>98</Id></ShapeCore></kLayer></Shape>"
                   L"<Shape><tBox><ShapeCore><Id>7</Id></ShapeCore></tBox></Shape>"
                   // A name is a class only as spelt: U+0174 is no "t".
                   L"<Shape><\u0174Box><ShapeCore><Id>97</Id></ShapeCore></\u0174Box></Shape>");
    kLayer oddBack;
    read(odd, oddBack);
    std::vector<int32_t> oddIds;
    for (kShape* s : oddBack.GetShapes().Shapes())
        oddIds.push_back(s->GetId());
    EXPECT_EQ(oddIds, expected);
    // The added shape has no name while the original was called "shape 7", so a missing name
    // proves that the earlier of the two was kept.
    EXPECT_EQ(oddBack.GetShapes().Shapes().front()->GetProperty(17), L"");

    // The largest id taken: a shape without an id still finds a free one.
    kLayer full;
    // One of the two shapes with id 5 is dropped. The shape stored with 0 cannot get the largest
    // id plus one, since 2147483647 is the top of int32_t, and takes the free id 1 instead.
    read(L"<kLayer><LayerCore><ShapeList>"
         L"<Shape><tBox><ShapeCore><Id>5</Id></ShapeCore></tBox></Shape>"
         L"<Shape><tBox><ShapeCore><Id>5</Id></ShapeCore></tBox></Shape>"
         L"<Shape><tBox><ShapeCore><Id>2147483647</Id></ShapeCore></tBox></Shape>"
         L"<Shape><tBox><ShapeCore><Id>0</Id></ShapeCore></tBox></Shape>"
         L"</ShapeList></LayerCore></kLayer>",
         full);
    std::set<int32_t> fullIds;
    for (kShape* s : full.GetShapes().Shapes())
        fullIds.insert(s->GetId());
    // A set shows which ids are in use but not how many shapes hold them, nor their order.
    EXPECT_EQ(fullIds, (std::set<int32_t>{1, 5, 2147483647}));
}

TEST(ModelXml, ShapeListTakesItsLargestIdFromTheDocument)
{
    struct Case {
        const wchar_t* list;
        int32_t newId;  // of the shape stored without an id
        int32_t maxId;  // after reading
    };
    // With 50 stored, id 3 leaves the largest at 50 and the shape without an id gets 51. With 2
    // stored, id 3 raises it to 3 and the next is 4; a missing or negative value ends the same
    // way.
    const Case cases[] = {
        {L"<ShapeList MaxShapeId=\"50\">", 51, 51},
        {L"<ShapeList MaxShapeId=\"2\">", 4, 4},  // raised by the shape with id 3
        {L"<ShapeList>", 4, 4},
        {L"<ShapeList MaxShapeId=\"-9\">", 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        kLayer layer;
        // The layer is filled beforehand, so a largest id carried over from these 60 shapes would
        // show up as a wrong new id.
        for (int i = 0; i < 60; ++i)
            layer.AddShape(new tBox(0, 0, 0, 0), false);
        XmlCursor in(std::wstring(L"<kLayer><LayerCore>") + c.list +
                     L"<Shape><tBox><ShapeCore><Id>3</Id></ShapeCore></tBox></Shape>"
                     L"<Shape><tBox><ShapeCore><Id>0</Id></ShapeCore></tBox></Shape>"
                     L"</ShapeList></LayerCore></kLayer>");
        ASSERT_TRUE(in.FindElem(L"kLayer"));
        in.IntoElem();
        layer.XmlExchange(in, nullptr, false);
        // Two and not 62: reading a list replaces the shapes that were there.
        ASSERT_EQ(layer.GetShapes().Shapes().size(), 2u);
        // The shape stored with id 0 comes last in the document and so is at the back of the list.
        EXPECT_EQ(layer.GetShapes().Shapes().back()->GetId(), c.newId);
        EXPECT_EQ(layer.GetShapes().GetMaxId(), c.maxId);
    }
}

TEST(ModelXml, SelectPathSelectsTheShapeOfThePath)
{
    kLayer layer(L"L");
    // The layer's id is the first entry of the paths below, and the shape's id the second.
    layer.SetId(2);
    auto* a = new tBox(0, 10, 10, 0);
    const int32_t id = layer.AddShape(a, false);
    kToolContext ctx;
    layer.SelectPath({2}, 0, ctx);  // too short: nothing
    EXPECT_TRUE(layer.GetShapes().Selection().empty());
    // The further entry 77 after the shape's id does not keep the shape from being selected.
    layer.SelectPath({2, uint32_t(id), 77}, 0, ctx);
    EXPECT_EQ(layer.GetShapes().Selection(), std::vector<int32_t>{id});
}

TEST(LayerText, TextSetFindsTheNamedItemAndAddRowsAppends)
{
    kDrawing d(L"F", DgmScale());
    kLayer* entry = d.AddLayer(L"Form Entry");
    auto* first = new tBox(0, 10, 10, 0);
    first->SetProperty(17, L"Street");
    // A second item with the same name shows which of the two receives the text.
    auto* second = new tBox(0, 10, 10, 0);
    second->SetProperty(17, L"Street");
    entry->AddShape(first, false);
    entry->AddShape(second, false);
    kResult r = entry->Exec_TextSet(&d, L"Street", L"Main St");
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(first->GetText(), L"Main St");  // the back-most of that name
    EXPECT_TRUE(second->GetText().empty());
    r = entry->Exec_TextSet(&d, L"street", L"x");  // names compare with case
    EXPECT_TRUE(r.Failed());
    EXPECT_TRUE(entry->Exec_TextSet(&d, L"", L"x").Failed());

    // The local vector keeps the pointers, so the checks below can compare them with the layer's
    // shapes.
    std::vector<kShape*> rows{new tBox(0, 5, 5, 0), new tBox(0, 5, 5, 0)};
    entry->AddRows(rows);
    ASSERT_EQ(entry->GetShapes().Shapes().size(), 4u);
    EXPECT_EQ(entry->GetShapes().Shapes().back(), rows[1]);
    // The rows get ids of their own: they differ from each other, and the first lies above that of
    // the last shape added before.
    EXPECT_NE(rows[0]->GetId(), rows[1]->GetId());
    EXPECT_GT(rows[0]->GetId(), second->GetId());
}
