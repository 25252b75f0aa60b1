// Model XML and SVG of the measurement classes: their exchange is the shape part alone
// ("ShapeCore"), read back by class name through a layer, and they write no SVG.
#include <gtest/gtest.h>

#include "capture/measure/fm_pt.h"
#include "capture/measure/measure_test_util.h"
#include "capture/measure/station_ln.h"
#include "capture/measure/triang_net.h"
#include "core/vi_color.h"
#include "drawing/layer.h"
#include "lines/shape_svg.h"
#include "platform/xml/xml_cursor.h"
#include "tests/support/scoped_user_settings.h"

namespace {

// Writes five measurement shapes through a layer to XML, reads the text into a second layer and
// compares the shapes pair by pair: class, id, flags, property, style and the XML they give when
// written again. List order has to survive the round trip, because position alone matches a copy
// with its original. A copy must also leave the SVG writer's document empty.
TEST(MeasureXml, ShapePartRoundTripsThroughALayer)
{
    MeasureStrings strings;
    ScopedUserSettings settings;
    kLayer layer(L"Field Measurements");
    std::vector<kShape*> made{new kFMPt(SPoint(5, 6), 3, 2), kStationLn::MakeSample().release(),
                              new kRefPt(SPoint(7, 8)), new kMarkerTrPt(),
                              kTriangNet::MakeSample(DgmScale{2, 3, 100.0, 100}).release()};
    // The flags run 0x10, 0x20, 0x40, 0x80, 0x100, so a shape that lost its flag or changed places
    // fails the comparison.
    uint32_t flag = 0x10;
    for (kShape* s : made) {
        s->GetStyle().SetLineColorRGB(0x123456, 0);
        s->GetStyle().SetLineWeight(7);
        s->SetProperty(17, L"name " + std::to_wstring(flag));
        s->FlagWord = flag;
        flag <<= 1;
        layer.GetShapes().AddTail(s);
    }
    XmlCursor xml;
    xml.AddElem(L"kLayer");
    xml.IntoElem();
    layer.XmlExchange(xml, nullptr, true);
    const std::wstring written = xml.GetDoc();
    for (const wchar_t* tag : {L"<kFMPt>", L"<kStationLn>", L"<kRefPt>", L"<kMarkerTrPt>", L"<kTriangNet>"})
        EXPECT_NE(written.find(tag), std::wstring::npos) << tag;

    XmlCursor in(written);
    // Reading has to begin inside the root element, where the storing call above was also made.
    in.ResetPos();
    ASSERT_TRUE(in.FindElem());
    ASSERT_TRUE(in.IntoElem());
    kLayer back;
    back.XmlExchange(in, nullptr, false);
    // The loop below advances one iterator per original shape, so an unequal count must stop the
    // test here.
    ASSERT_EQ(back.GetShapes().Shapes().size(), made.size());
    auto it = back.GetShapes().Shapes().begin();
    for (kShape* original : made) {
        const kShape* copy = *it++;
        SCOPED_TRACE(original->GetRuntimeClass()->m_lpszClassName);
        EXPECT_STREQ(copy->GetRuntimeClass()->m_lpszClassName, original->GetRuntimeClass()->m_lpszClassName);
        EXPECT_EQ(copy->GetId(), original->GetId());
        EXPECT_EQ(copy->FlagWord, original->FlagWord);
        EXPECT_EQ(copy->GetProperty(17), original->GetProperty(17));
        EXPECT_EQ(copy->GetStyle().LineWeightLu, 7);
        viColor c;
        ASSERT_TRUE(copy->GetStyle().GetLineColor(c));
        EXPECT_EQ(c.GetColor(), 0x123456);
        // The same text comes out again.
        XmlCursor again, first;
        // Storing goes through the same non-const method as loading, hence the cast.
        const_cast<kShape*>(copy)->XmlExchange(again, nullptr, true);
        original->XmlExchange(first, nullptr, true);
        EXPECT_EQ(again.GetDoc(), first.GetDoc());
        // No SVG output.
        XmlCursor svg;
        WriteShapeSvg(*copy, svg, nullptr, 1);
        EXPECT_TRUE(svg.IsEmpty());
    }
}

} // namespace
