// Model XML of the floor-plan classes and the countertop: each keeps only its shape part ("ShapeCore"),
// which reads back as written; their SVG output is empty.
#include <gtest/gtest.h>

#include <memory>

#include "lines/shape_svg.h"
#include "platform/xml/xml_cursor.h"
#include "structures/countertop.h"
#include "structures/structure.h"

namespace {

// Stores each shape as XML text, loads that text into a fresh object and stores it again, so both
// the attributes and the whole text can be compared. XmlExchange works in both directions: its
// last argument is true for writing and false for reading. Both helpers step into the same Shape
// element, so the loader finds what the storing side wrote. The SVG check runs on the original
// shape, not on the loaded one.
std::wstring StructureXmlStore(kShape& s)
{
    XmlCursor xml;
    xml.AddElem(L"Shape");
    xml.IntoElem();
    s.XmlExchange(xml, nullptr, true);
    return xml.GetDoc();
}

void StructureXmlLoad(kShape& s, const std::wstring& doc)
{
    XmlCursor xml(doc);
    // A failed ASSERT leaves just this helper; the calling test goes on with an unloaded shape and
    // is still reported as failed.
    ASSERT_TRUE(xml.FindElem(L"Shape"));
    xml.IntoElem();
    s.XmlExchange(xml, nullptr, false);
}

TEST(StructureXml, ShapePartRoundTripsAndNoSvg)
{
    const olLn line(SPoint(0, 0), SPoint(1000, 0));
    std::vector<std::unique_ptr<kShape>> shapes;
    shapes.emplace_back(new seWall(SPoint(0, 0), SPoint(1000, 0)));
    shapes.emplace_back(new seWallElement(1, line, 0.5, 100));
    shapes.emplace_back(new seDoor(1, line, 0.5, 100));
    shapes.emplace_back(new seFrenchDoor(1, line, 0.5, 100));
    shapes.emplace_back(new seGarageDoor(1, line, 0.5, 100));
    shapes.emplace_back(new seSlidingDoor(1, line, 0.5, 100));
    shapes.emplace_back(new sePocketDoor(1, line, 0.5, 100));
    shapes.emplace_back(new seWin(1, line, 0.5, 100));
    // Three walls whose ends meet, so they close a triangle.
    shapes.emplace_back(MakeStructureFromWalls({{{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}, {{10, 10}, {0, 0}}}, 4));
    shapes.emplace_back(new scStruct());
    auto* counter = new kCtrTop();
    counter->AddSection(1000, 300, 0);
    counter->RebuildOutline();
    shapes.emplace_back(counter);
    for (auto& s : shapes) {
        // The loop shares its checks between the classes, so the trace names the class that
        // failed.
        SCOPED_TRACE(s->GetRuntimeClass()->m_lpszClassName);
        s->SetId(17);
        s->FlagWord = 0x40;
        s->GetStyle().SetLineWeight(33);
        s->SetProperty(17, L"Kitchen");
        const std::wstring doc = StructureXmlStore(*s);
        EXPECT_NE(doc.find(L"ShapeCore"), std::wstring::npos);
        // The runtime class makes a default object, so the values checked below can come only from
        // the document.
        std::unique_ptr<kShape> back(static_cast<kShape*>(s->GetRuntimeClass()->CreateObject()));
        ASSERT_TRUE(back);
        StructureXmlLoad(*back, doc);
        EXPECT_EQ(back->GetId(), 17);
        EXPECT_EQ(back->FlagWord, 0x40u);
        EXPECT_EQ(back->GetStyle().GetDrawnLineWeight(), 33);
        EXPECT_EQ(back->GetProperty(17), L"Kitchen");
        // Storing once more also covers what the getters above do not read.
        EXPECT_EQ(StructureXmlStore(*back), doc);
        XmlCursor svg;
        svg.AddElem(L"svg");
        svg.IntoElem();
        const std::wstring empty = svg.GetDoc();
        WriteShapeSvg(*s, svg, nullptr, 1);
        EXPECT_EQ(svg.GetDoc(), empty);
    }
}

} // namespace
