// The symbol, vehicle and picture writers of the editor's SVG form: placed and linked
// symbols, symbol lines with their components, articulated vehicles and images,
// checked as markup, against Python's math and Pillow, and against the program's
// renderer through ink masks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <pugixml.hpp>
#include <sstream>
#include <string>

#include "capture/image/is_image.h"
#include "core/res_string.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/poly.h"
#include "lines/artic.h"
#include "lines/image.h"
#include "lines/link_symb.h"
#include "lines/ln_shadow.h"
#include "lines/ln_symb.h"
#include "lines/multi_fig_wrap.h"
#include "lines/r_symb.h"
#include "ombrel/block_seed_test_util.h"
#include "ombrel/library_globals.h"
#include "ombrel/python_test_util.h"
#include "ombrel/merrowind_doc.h"
#include "ombrel/svg_export_test_util.h"
#include "ombrel/svg_ink_test_util.h"
#include "platform/win32/unicode.h"
#include "platform/xml/base64.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"
#include "shapes/shape_path.h"
#include "shapes/style_elements.h"
#include "shapes/svg_writer.h"
#include "shapes/text_style.h"

namespace {

std::unique_ptr<kDrawing> SymbTestDrawing(const wchar_t* layer = L"Symbols")
{
    auto drawing = std::make_unique<kDrawing>(L"Scene", DgmScale(2, 2, 20.0, 100));
    drawing->AddLayer(layer);
    return drawing;
}

kLayer& SymbTestLayer(kDrawing& d) { return *d.GetLayers().front(); }


// One shape written alone under a given container stack (the shape last); the
// running bounds are handed back.
std::wstring SymbTestShapeXml(kShape& shape, std::vector<kShape*> containers, WorldRect& bounds,
                              const wchar_t* layerName = nullptr)
{
    kDrawing drawing(L"Scene", DgmScale(2, 2, 20.0, 100));
    kLayer* layer = drawing.AddLayer(layerName ? layerName : L"Symbols");
    return OmbrelSvgTest::WrittenAlone(shape, drawing, *layer, bounds, std::move(containers));
}



// The text in a font of 240 world units, as a prepared drawing holds it (the writers take
// a character height left negative for a legacy point size).
void SymbTestSetText(kShape& shape, const std::wstring& text)
{
    LOGFONTW font{};
    font.lfHeight = 240;
    font.SetFaceName(L"Arial");
    ksText* own = shape.GetStyle().FindOrAddText(font, 1, 1);
    own->SetFont(font);
    own->TheText = text;
}

kCfWrap* SymbTestBox(int32_t x, int32_t y, int32_t w, int32_t h, double rotation = 0.0)
{
    return new kCfWrap(new cfRect(SPoint(x, y), w, h, rotation));
}

// A symbol of a 200 x 100 box about the origin, placed by a turn and a move.
std::unique_ptr<kRSymb> SymbTestSymbol(SPoint at, double turn, int boxes = 1)
{
    std::vector<kShape*> parts;
    for (int i = 0; i < boxes; ++i)
        parts.push_back(SymbTestBox(0, i * 10, 200, 100));
    auto symbol = std::make_unique<kRSymb>(parts);
    Matrix r;
    r.MakeRotationAbout(turn, SPoint(0, 0));
    Matrix t(3, 3);
    t.MakeTranslation(at.x, at.y);
    symbol->SymbolMatrix = r * t;
    symbol->Rebuild();
    return symbol;
}

} // namespace

TEST(SymbolSvgExport, ClusterTransformAndPlacementRestored)
{
    struct Case {
        SPoint at;
        double turn;
        const char* transform;
    } cases[] = {
        {SPoint(0, 0), 0.0, ""},
        {SPoint(100, 200), std::numbers::pi / 2, "matrix(6.12323e-17,1,-1,6.12323e-17,100,200)"},
        {SPoint(-1234567, 5), 0.0, "matrix(1,0,0,1,-1.23457e+06,5)"},
        {SPoint(0, 0), std::numbers::pi / 6, "matrix(0.866025,0.5,-0.5,0.866025,0,0)"},
    };
    for (const Case& c : cases) {
        auto symbol = SymbTestSymbol(c.at, c.turn);
        // The frame as stored, its angle exact (the model derives it from corners).
        symbol->Frame.Set(c.at, 200, 100, c.turn);
        const Matrix before = symbol->SymbolMatrix;
        const WorldRect frameBefore = symbol->GetBounds();
        WorldRect bounds{};
        const pugi::xml_document doc = OmbrelSvgTest::Parse(SymbTestShapeXml(*symbol, {}, bounds));
        const pugi::xml_node cluster = doc.child("svg").child("g");
        EXPECT_STREQ(cluster.attribute("jqv-agent").value(), "cluster");
        const pugi::xml_node core = cluster.child("g");
        EXPECT_STREQ(core.attribute("jqv-role").value(), "core");
        EXPECT_STREQ(core.attribute("transform").value(), c.transform) << c.transform;
        // The instances are written about the origin, unturned.
        const pugi::xml_node rect = core.child("rect");
        ASSERT_TRUE(rect) << c.transform;
        EXPECT_NEAR(rect.attribute("x").as_int(), -100, 1);
        EXPECT_NEAR(rect.attribute("y").as_int(), -50, 1);
        EXPECT_FALSE(rect.attribute("transform"));
        // The placement, the frame and property 108 are as before.
        for (uint64_t r = 0; r < 3; ++r)
            for (uint64_t k = 0; k < 3; ++k)
                EXPECT_EQ(symbol->SymbolMatrix.At(r, k), before.At(r, k));
        const WorldRect after = symbol->GetBounds();
        EXPECT_NEAR(after.left, frameBefore.left, 1);
        EXPECT_NEAR(after.top, frameBefore.top, 1);
        EXPECT_NEAR(after.right, frameBefore.right, 1);
        EXPECT_NEAR(after.bottom, frameBefore.bottom, 1);
        EXPECT_EQ(symbol->GetProperty(108), L"");
        EXPECT_EQ(bounds, frameBefore);
    }
}

TEST(SymbolSvgExport, ClassAlignmentAndHandleMetadata)
{
    struct Case {
        std::vector<std::pair<uint16_t, const wchar_t*>> properties;
        uint32_t flags;
        std::vector<std::pair<const char*, const char*>> expected;
        std::vector<const char*> absent;
    } cases[] = {
        {{{21, L"UNIT"}, {22, L"Over"}, {44, L"255|-20,7"}, {116, L"7"}},
         0,
         {{"ssymbolClass", "unit"}, {"sdropTarget", "labelunit"}, {"ssymbolSubClass", "bottom"},
          {"sfillPainted", "#FF0000"}, {"sresizeHandleType", "all"}, {"bshowResizeHandles", "false"}},
         {"ssymbolAlign"}},
        {{{21, L"ERS"}, {22, L"Top"}, {44, L"255"}, {116, L"10"}, {13, L"inside"}},
         0x80000,
         {{"ssymbolClass", "ers"}, {"ssymbolSubClass", "top"}, {"sresizeHandleType", "proportional"},
          {"bshowResizeHandles", "true"}, {"ssymbolAlign", "wall"}, {"ssymbolAlignInfo", "inside"}},
         {"sdropTarget", "sfillPainted"}},
        {{{116, L"5"}, {120, L""}, {13, L"ignored"}},
         0x4,
         {{"sresizeHandleType", "none"}, {"ssymbolAlign", "street"}},
         {"ssymbolClass", "ssymbolAlignInfo"}},
    };
    for (const Case& c : cases) {
        auto symbol = SymbTestSymbol(SPoint(0, 0), 0.0);
        for (const auto& [id, text] : c.properties)
            symbol->SetProperty(id, text);
        symbol->FlagWord |= c.flags;
        WorldRect bounds{};
        const pugi::xml_document doc = OmbrelSvgTest::Parse(SymbTestShapeXml(*symbol, {}, bounds));
        const pugi::xml_node cluster = doc.child("svg").child("g");
        for (const auto& [name, value] : c.expected)
            EXPECT_EQ(OmbrelSvgTest::Meta(cluster, name), value) << name;
        for (const char* name : c.absent)
            EXPECT_FALSE(cluster.child("metadata").attribute(name)) << name;
    }
}

TEST(SymbolSvgExport, TextsInsideBelowAndUnderNestedTurns)
{
    // Inside text without a text box shape goes below and stays there.
    auto inside = SymbTestSymbol(SPoint(500, 500), 0.0);
    SymbTestSetText(*inside, L"Unit 7");
    inside->TextPosition = 4;
    WorldRect bounds{};
    pugi::xml_document doc = OmbrelSvgTest::Parse(SymbTestShapeXml(*inside, {}, bounds));
    pugi::xml_node cluster = doc.child("svg").child("g");
    EXPECT_EQ(inside->TextPosition, 2);
    EXPECT_EQ(OmbrelSvgTest::Meta(cluster, "ntxtPosition"), "4");
    pugi::xml_node text = cluster.find_child_by_attribute("g", "jqv-role", "text");
    ASSERT_TRUE(text);
    EXPECT_LT(text.child("text").attribute("y").as_int(), 0);  // y flipped: below the frame is above 0

    // With a text box shape the text is inside the core group, its line breaks kept.
    std::vector<kShape*> parts{SymbTestBox(0, 0, 200, 100), SymbTestBox(0, 0, 160, 60)};
    parts[1]->SetProperty(12, L"5");
    kRSymb boxed(parts);
    SymbTestSetText(boxed, L"A\\nB");
    boxed.TextPosition = 4;
    doc = OmbrelSvgTest::Parse(SymbTestShapeXml(boxed, {}, bounds));
    cluster = doc.child("svg").child("g");
    text = cluster.child("g").find_child_by_attribute("g", "jqv-role", "text");
    ASSERT_TRUE(text);
    EXPECT_STREQ(text.attribute("jqv-agent").value(), "noInvert");
    EXPECT_EQ(std::distance(text.children("text").begin(), text.children("text").end()), 2);
    EXPECT_EQ(boxed.GetText(), L"A\\nB");

    // Nested in two containers turned a quarter each: the text turns by half a turn.
    kShape outer, middle;
    outer.SetProperty(108, L"1.570796");
    middle.SetProperty(108, L"1.570796");
    auto nested = SymbTestSymbol(SPoint(0, 0), 0.0);
    SymbTestSetText(*nested, L"Bed");
    WorldRect nestedBounds{};
    doc = OmbrelSvgTest::Parse(SymbTestShapeXml(*nested, {&outer, &middle}, nestedBounds));
    text = doc.child("svg").child("g").find_child_by_attribute("g", "jqv-role", "text");
    ASSERT_TRUE(text);
    EXPECT_STREQ(text.attribute("transform").value(), "scale(1,-1), rotate(180.00)");
    // The third entry below a plain container does not widen the view by its frame:
    // only the text block above the frame is there.
    EXPECT_GT(nestedBounds.bottom, 50);

    // TxtMult writes no outside text.
    nested->SetProperty(14, L"LR");
    doc = OmbrelSvgTest::Parse(SymbTestShapeXml(*nested, {}, bounds));
    EXPECT_FALSE(doc.child("svg").child("g").find_child_by_attribute("g", "jqv-role", "text"));
}

TEST(SymbolSvgExport, MetricPathsOfSymbols)
{
    auto symbol = SymbTestSymbol(SPoint(0, 0), 0.0);
    symbol->SetProperty(9, L"Sedan.sym");
    SymbTestSetText(*symbol, L"Car 1");
    std::vector<std::wstring> paths;
    symbol->AddMetricPaths(paths);
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"/*/rectangularsymbol", L"/*/rectangularsymbol/sourcefile/Sedan",
                                                L"/*/text/content"}));
    kLinkSymb link;
    paths.clear();
    link.AddMetricPaths(paths);
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"/*/rectangularsymbol"}));

    // A symbol line: its profile and source file, and no dimensions path whatever its
    // class flags hold.
    auto line = std::make_unique<kLnSymb>();
    line->SetOutline(new olLn(SPoint(0, 0), SPoint(1000, 0)));
    line->Flags |= LnWrapFlag::DimensionLinePrompt;
    line->SetProperty(9, L"Fence.sym");
    paths.clear();
    line->AddMetricPaths(paths);
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"/*/linearsymbol", L"/*/linearsymbol/profile/line",
                                                L"/*/linearsymbol/sourcefile/Fence"}));

    // The gathering counts the symbol under its paths and not its component boxes.
    XmlCursor metrics;
    metrics.SetDoc(L"<metrics/>");
    kBroadcastResources record;
    record.issues = &metrics;
    symbol->Ntfy_Broadcast(L"GET_SHAPE_METRICS", L"", record);
    metrics.ResetPos();
    EXPECT_TRUE(metrics.FindElem(L"/*/rectangularsymbol/sourcefile/Sedan"));
    metrics.ResetPos();
    EXPECT_FALSE(metrics.FindElem(L"/*/closedshape"));
}

TEST(LinkSymbolSvgExport, AttachmentKindsAndMarker)
{
    struct Case {
        const wchar_t* source;
        int boxes;
        const char* agent;
    } cases[] = {
        {L"C:\\Symbols\\CAMERA.sym", 1, "imageAttachment"},
        {L"C:\\Symbols\\Arrow.sym", 4, "documentAttachment"},
        {L"", 3, "imageAttachment"},
        {L"", 2, "documentAttachment"},
    };
    for (const Case& c : cases) {
        auto symbol = SymbTestSymbol(SPoint(0, 0), 0.0, c.boxes);
        kLinkSymb link(*symbol, L"{GUID-1}");
        link.SetProperty(32, c.source);
        WorldRect bounds{};
        const pugi::xml_document doc = OmbrelSvgTest::Parse(SymbTestShapeXml(link, {}, bounds));
        const pugi::xml_node marker = doc.child("svg").child("g");
        EXPECT_STREQ(marker.attribute("jqv-agent").value(), c.agent);
        EXPECT_EQ(OmbrelSvgTest::Meta(marker, "sattachmentId"), "{GUID-1}");
        EXPECT_EQ(OmbrelSvgTest::Meta(marker, "ntxtPosition"), "0");
        EXPECT_FALSE(marker.child("metadata").attribute("stxtRectangle"));
        EXPECT_EQ(OmbrelSvgTest::Meta(marker, "sresizeHandleType"), "proportional");
        EXPECT_EQ(OmbrelSvgTest::Meta(marker, "bcanSelectComponents"), "false");
        const pugi::xml_node core = marker.find_child_by_attribute("g", "jqv-agent", "articulatingCore");
        ASSERT_TRUE(core);
        EXPECT_STREQ(core.attribute("pointer-events").value(), "none");
        const pugi::xml_node node =
            marker.find_child_by_attribute("g", "jqv-role", "content").find_child_by_attribute("g", "jqv-agent", "articulatingNode");
        ASSERT_TRUE(node);
        EXPECT_STREQ(node.attribute("jqv-key").value(), "1");
        // Parts centred on the origin under an identity placement need no transform;
        // stacked boxes are centred off it and are moved back.
        EXPECT_EQ(bool(core.attribute("transform")), c.boxes > 1) << c.boxes;
        EXPECT_EQ(bool(node.attribute("transform")), c.boxes > 1) << c.boxes;
        EXPECT_STREQ(node.child("g").attribute("jqv-role").value(), "core");
        EXPECT_STREQ(node.child("g").attribute("jqv-agent").value(), "cluster");
        // The marker widens the view by its frame.
        EXPECT_EQ(bounds, link.GetBounds());
    }

    // Off the origin: both articulating groups carry the placement; the text box shape
    // is left out of the node and gives the text rectangle.
    std::vector<kShape*> parts{SymbTestBox(0, 0, 200, 100), SymbTestBox(0, 0, 100, 40), SymbTestBox(0, 0, 90, 30)};
    parts[1]->SetProperty(12, L"5");
    parts[2]->SetProperty(12, L"5");
    kRSymb source(parts);
    Matrix t(3, 3);
    t.MakeTranslation(1000, 0);
    source.SymbolMatrix = t;
    source.Rebuild();
    kLinkSymb moved(source, L"scene-2");
    WorldRect bounds{};
    const pugi::xml_document doc = OmbrelSvgTest::Parse(SymbTestShapeXml(moved, {}, bounds));
    const pugi::xml_node marker = doc.child("svg").child("g");
    EXPECT_STREQ(marker.find_child_by_attribute("g", "jqv-agent", "articulatingCore").attribute("transform").value(),
                 "matrix(1,0,0,1,1000,0)");
    const pugi::xml_node node =
        marker.find_child_by_attribute("g", "jqv-role", "content").find_child_by_attribute("g", "jqv-agent", "articulatingNode");
    EXPECT_STREQ(node.attribute("transform").value(), "matrix(1,0,0,1,1000,0)");
    // Of the two text box shapes only the first is left out.
    EXPECT_EQ(std::distance(node.child("g").child("g").children().begin(), node.child("g").child("g").children().end()), 2);
    EXPECT_EQ(OmbrelSvgTest::Meta(marker, "stxtRectangle"), "-50,20,50,-20");
    EXPECT_EQ(OmbrelSvgTest::Meta(marker, "ntxtPosition"), "4");
}

namespace {

// A box that notes the owner each broadcast reached it with.
class SymbTestOwnerProbe : public kCfWrap {
public:
    SymbTestOwnerProbe() : kCfWrap(new cfRect(SPoint(0, 0), 100, 50, 0.0)) {}
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override
    {
        owners.push_back(record.layer);
        kCfWrap::Ntfy_Broadcast(code, argument, record);
    }
    std::vector<kShape*> owners;
};

} // namespace

// A broadcast a linked symbol passes on to its parts reaches them without the layer as
// owner (form items inside a symbol would otherwise look themselves up in the layer);
// the owner is back for the shapes after the symbol.
TEST(LinkSymbolSvgExport, PartsHearPassedOnBroadcastsWithoutAnOwner)
{
    kDrawing drawing(L"Scene", DgmScale(2, 2, 20.0, 100));
    kLayer* layer = drawing.AddLayer(L"Symbols");
    auto symbol = SymbTestSymbol(SPoint(0, 0), 0.0);
    auto* link = new kLinkSymb(*symbol, L"{GUID-1}");
    auto* inside = new SymbTestOwnerProbe;
    link->Components.AddTail(inside);
    link->Rebuild();
    auto* before = new SymbTestOwnerProbe;
    auto* after = new SymbTestOwnerProbe;
    layer->GetShapes().AddTail(before);
    layer->GetShapes().AddTail(link);
    layer->GetShapes().AddTail(after);
    for (const wchar_t* code : {L"SCNMCHANGE", L"SVG_PRECONVERT_PREPARE"}) {
        before->owners.clear();
        inside->owners.clear();
        after->owners.clear();
        kBroadcastResources record;
        layer->Ntfy_Broadcast(code, L"{GUID-1}={GUID-2}", record);
        EXPECT_EQ(before->owners, std::vector<kShape*>{layer});
        EXPECT_EQ(inside->owners, std::vector<kShape*>{nullptr});
        EXPECT_EQ(after->owners, std::vector<kShape*>{layer});
        EXPECT_EQ(record.layer, nullptr);
    }
    EXPECT_EQ(link->LinkTarget, L"{GUID-2}");
    // Shape metrics count the symbol itself: not passed on.
    inside->owners.clear();
    XmlCursor metrics;
    metrics.SetDoc(L"<metrics/>");
    metrics.FindElem();
    kBroadcastResources record;
    record.issues = &metrics;
    layer->Ntfy_Broadcast(L"GET_SHAPE_METRICS", L"", record);
    EXPECT_TRUE(inside->owners.empty());
}

namespace {

// A straight symbol line 1000 long with the given components, laid out.
std::unique_ptr<kLnSymb> SymbTestLine(std::vector<kShape*> parts, bool axis)
{
    auto line = std::make_unique<kLnSymb>();
    line->SetOutline(new olLn(SPoint(0, 0), SPoint(1000, 0)));
    for (kShape* p : parts)
        line->Parts.AddTail(p);
    if (axis)
        line->Flags |= LnWrapFlag::LnSymbDrawAxis;
    line->Recalc();
    return line;
}

kMultiFigWrap* SymbTestRepeat(int32_t height, int32_t offset, int32_t mode)
{
    const olLn path(SPoint(0, 0), SPoint(1000, 0));
    const cfRect unit(SPoint(0, 0), 50, height, 0.0);
    return new kMultiFigWrap(unit, path, 100, offset, mode);
}

} // namespace

TEST(SymbolLineSvgExport, BandsSourceAndComponents)
{
    struct Case {
        int32_t height, offset;
        bool axis;
        const char* coreWidth;  // on the core element; "" for none
        const char* bandWidth;  // the first selectable element's; "" when there is only the line
        int selectables;
        const char* width;
    } cases[] = {
        {300, 0, false, "300", "", 1, "300"},
        {300, 0, true, "", "300", 2, "300"},
        {200, 100, false, "", "200", 2, "200"},
    };
    for (const Case& c : cases) {
        auto line = SymbTestLine({SymbTestRepeat(c.height, c.offset, 250)}, c.axis);
        WorldRect bounds{};
        const pugi::xml_document doc = OmbrelSvgTest::Parse(SymbTestShapeXml(*line, {}, bounds));
        const pugi::xml_node group = doc.child("svg").child("g");
        EXPECT_STREQ(group.attribute("jqv-agent").value(), "symbolLinear");
        EXPECT_EQ(OmbrelSvgTest::Meta(group, "bdrawAxis"), c.axis ? "true" : "false");
        EXPECT_EQ(OmbrelSvgTest::Meta(group, "nwidth"), c.width);
        EXPECT_EQ(OmbrelSvgTest::Meta(group, "nversion"), "3");
        const pugi::xml_node source = group.find_child_by_attribute("g", "jqv-role", "symbolSource");
        EXPECT_STREQ(source.attribute("display").value(), "none");
        const pugi::xml_node wrapper = source.child("g");
        EXPECT_STREQ(wrapper.attribute("jqv-role").value(), "multiFigWrapper");
        EXPECT_EQ(OmbrelSvgTest::Meta(wrapper, "nrepeatOffset"), "250");
        EXPECT_EQ(OmbrelSvgTest::Meta(wrapper, "ndistFromStart"), "100");
        const pugi::xml_node core = group.find_child_by_attribute("jqv-role", "core");
        ASSERT_TRUE(core);
        EXPECT_STREQ(core.attribute("stroke-width").value(), c.coreWidth);
        EXPECT_STREQ(core.attribute("stroke").value(), c.axis ? "" : "transparent");
        int selectables = 0;
        pugi::xml_node first;
        for (pugi::xml_node n : group.children())
            if (std::string(n.attribute("jqv-role").value()) == "selectable" && selectables++ == 0)
                first = n;
        EXPECT_EQ(selectables, c.selectables);
        if (*c.bandWidth) {
            EXPECT_STREQ(first.attribute("stroke-width").value(), c.bandWidth);
        }
        EXPECT_TRUE(group.find_child_by_attribute("path", "jqv-role", "repeat"));
    }

    // Components only on the left (0 to 200): the band runs 100 to the left of the line.
    {
        auto line = SymbTestLine({SymbTestRepeat(200, 100, 250)}, true);
        WorldRect bounds{};
        const pugi::xml_document doc = OmbrelSvgTest::Parse(SymbTestShapeXml(*line, {}, bounds));
        const pugi::xml_node band = doc.child("svg").child("g").find_child_by_attribute("jqv-role", "selectable");
        EXPECT_STREQ(band.attribute("y1").value(), "100px");
        EXPECT_STREQ(band.attribute("y2").value(), "100px");
        EXPECT_STREQ(band.attribute("stroke-width").value(), "200");
    }

    // Without components the axis shows and the source group is empty.
    auto empty = SymbTestLine({}, false);
    WorldRect bounds{};
    const pugi::xml_document doc = OmbrelSvgTest::Parse(SymbTestShapeXml(*empty, {}, bounds));
    const pugi::xml_node group = doc.child("svg").child("g");
    EXPECT_FALSE(group.find_child_by_attribute("g", "jqv-role", "symbolSource").first_child());
    EXPECT_FALSE(group.find_child_by_attribute("jqv-role", "core").attribute("stroke"));
}

TEST(SymbolLineSvgExport, RepeatRulesShadowsAndTextUpright)
{
    struct Case {
        int32_t mode;
        const char* offset;
        const char* rule;
    } rules[] = {{400, "400", ""}, {0, "", "once"}, {-1, "", "terminatorBoth"}, {-2, "", "terminatorOne"}, {-3, "", ""}};
    for (const auto& r : rules) {
        auto line = SymbTestLine({SymbTestRepeat(100, 0, r.mode)}, true);
        WorldRect bounds{};
        const pugi::xml_document doc = OmbrelSvgTest::Parse(SymbTestShapeXml(*line, {}, bounds));
        const pugi::xml_node wrapper =
            doc.child("svg").child("g").find_child_by_attribute("g", "jqv-role", "symbolSource").child("g");
        EXPECT_EQ(OmbrelSvgTest::Meta(wrapper, "nrepeatOffset"), r.offset) << r.mode;
        EXPECT_EQ(OmbrelSvgTest::Meta(wrapper, "srepeatRule"), r.rule) << r.mode;
    }

    // A shadow line: its wrapper carries its offset, its stand-alone form only the outline.
    kLnWrap base(new olLn(SPoint(1000, 0), SPoint(0, 0)));
    auto* shadow = new kLnShadow(base, 120);
    shadow->Connection = kLnConn(0, 120);
    auto line = std::make_unique<kLnSymb>();
    line->SetOutline(new olLn(SPoint(1000, 0), SPoint(0, 0)));
    line->Parts.AddTail(shadow);
    line->Recalc();
    SymbTestSetText(*line, L"Fence");
    WorldRect bounds{};
    pugi::xml_document doc = OmbrelSvgTest::Parse(SymbTestShapeXml(*line, {}, bounds));
    const pugi::xml_node group = doc.child("svg").child("g");
    const pugi::xml_node wrapper = group.find_child_by_attribute("g", "jqv-role", "symbolSource").child("g");
    EXPECT_STREQ(wrapper.attribute("jqv-role").value(), "shadowWrapper");
    EXPECT_EQ(OmbrelSvgTest::Meta(wrapper, "nnormalOffset"), "120");
    EXPECT_TRUE(wrapper.find_child_by_attribute("jqv-role", "shadow"));
    // The line runs right to left: its text is turned back upright.
    const pugi::xml_node text = group.find_child_by_attribute("g", "jqv-role", "text");
    ASSERT_TRUE(text);
    EXPECT_STREQ(text.attribute("transform").value(), "scale(1,-1)");
    EXPECT_STREQ(text.attribute("text-anchor").value(), "middle");

    kLnShadow alone(base, 50);
    alone.FlagWord |= TermAtStart;
    alone.Terminator.Style = 1;
    bounds = WorldRect{};
    doc = OmbrelSvgTest::Parse(SymbTestShapeXml(alone, {}, bounds));
    EXPECT_EQ(std::distance(doc.child("svg").children().begin(), doc.child("svg").children().end()), 1);
    EXPECT_STREQ(doc.child("svg").first_child().attribute("jqv-role").value(), "shadow");
}

// Street alignment wins over wall alignment; the extents are the components' reach on
// each side of the line, both written as magnitudes.
TEST(SymbolLineSvgExport, AlignmentAndSideExtents)
{
    struct Case {
        bool street;
        const wchar_t* kind;  // property 120
        const wchar_t* wall;  // property 13
        int32_t offset;
        const char* align;
        const char* info;
        const char* extentPos;
        const char* extentNeg;
    } cases[] = {
        {true, L"", L"inside", 100, "street", "", "200", "0"},
        {true, L"curb", L"", -100, "curb", "", "0", "200"},
        {false, L"curb", L"inside", 50, "wall", "inside", "150", "50"},
        {false, L"", L"", 0, "", "", "100", "100"},
    };
    for (const Case& c : cases) {
        auto line = SymbTestLine({SymbTestRepeat(200, c.offset, 250)}, true);
        if (c.street)
            line->FlagWord |= 4;
        line->SetProperty(120, c.kind);
        line->SetProperty(13, c.wall);
        WorldRect bounds{};
        const pugi::xml_document doc = OmbrelSvgTest::Parse(SymbTestShapeXml(*line, {}, bounds));
        const pugi::xml_node group = doc.child("svg").child("g");
        EXPECT_EQ(OmbrelSvgTest::Meta(group, "ssymbolAlign"), c.align) << c.align;
        EXPECT_EQ(OmbrelSvgTest::Meta(group, "ssymbolAlignInfo"), c.info) << c.align;
        EXPECT_EQ(OmbrelSvgTest::Meta(group, "nextentPos"), c.extentPos) << c.offset;
        EXPECT_EQ(OmbrelSvgTest::Meta(group, "nextentNeg"), c.extentNeg) << c.offset;
        EXPECT_EQ(OmbrelSvgTest::Meta(group, "nwidth"), "200") << c.offset;
    }
}

TEST(SymbolLineSvgExport, FilledInteriorAndPlainComponents)
{
    // Two shadow lines bounding a filled area: the interior is the whole selection area.
    // A component that is neither a wrapper nor a shadow is placed but has no source.
    struct Case {
        const char* name;
        bool boundaries;
        bool filled;
        bool interior;
    } cases[] = {{"filled area", true, true, true}, {"unfilled area", true, false, false}, {"no area", false, true, false}};
    for (const Case& c : cases) {
        kLnWrap base(new olLn(SPoint(0, 0), SPoint(1000, 0)));
        std::vector<kShape*> parts;
        for (int32_t offset : {100, -100}) {
            auto* shadow = new kLnShadow(base, offset);
            shadow->Connection = kLnConn(0, offset);
            if (c.boundaries)
                shadow->FlagWord |= LnShapeFlag::LnSymbFillBound;
            parts.push_back(shadow);
        }
        parts.push_back(SymbTestBox(500, 0, 40, 40));
        auto line = SymbTestLine(parts, true);
        if (c.filled)
            line->GetStyle().SetFillColor(viColor(0x00FF00), 1);
        ASSERT_EQ(bool(line->FillBoundary), c.boundaries) << c.name;
        WorldRect bounds{};
        const pugi::xml_document doc = OmbrelSvgTest::Parse(SymbTestShapeXml(*line, {}, bounds));
        const pugi::xml_node group = doc.child("svg").child("g");
        int interiors = 0, selectables = 0;
        for (pugi::xml_node n : group.children()) {
            const std::string role = n.attribute("jqv-role").value();
            interiors += role == "interior";
            selectables += role == "selectable";
            if (role == "interior") {
                EXPECT_STREQ(n.attribute("stroke").value(), "transparent") << c.name;
            }
        }
        EXPECT_EQ(interiors, c.interior ? 1 : 0) << c.name;
        EXPECT_EQ(selectables, c.interior ? 0 : 2) << c.name;
        const pugi::xml_node source = group.find_child_by_attribute("g", "jqv-role", "symbolSource");
        EXPECT_EQ(std::distance(source.children("g").begin(), source.children("g").end()), 2) << c.name;
        EXPECT_STREQ(group.child("rect").attribute("x").value(), "480px") << c.name;
        EXPECT_FALSE(source.select_node(".//rect")) << c.name;
    }
}

TEST(SymbolLineSvgExport, TextClearsOnlyTheComponentsBesideIt)
{
    // One 50 x 300 figure placed once, 100 from the start of a line 1000 long; the text
    // "Fence" is 698 wide, so at the start it shares the figure's stretch of the line and
    // at the end it does not.
    struct Case {
        const char* name;
        int32_t offset;
        uint8_t position;
        bool clears;
    } cases[] = {
        {"start, figure on the text's side", 0, 0, true},
        {"end, figure far away", 0, 2, false},
        {"end below, figure far away", -200, 3, false},
        {"start below, figure on the text's side", -200, 5, true},
    };
    for (const Case& c : cases) {
        auto line = SymbTestLine({SymbTestRepeat(300, c.offset, 0)}, false);
        auto bare = SymbTestLine({}, false);
        for (kLnSymb* l : {line.get(), bare.get()}) {
            SymbTestSetText(*l, L"Fence");
            l->TextPosition = c.position;
        }
        const ksText style;
        WorldRect box, plain;
        double angle = 0, plainAngle = 0;
        ASSERT_TRUE(line->GetTextBox(style, box, angle)) << c.name;
        ASSERT_TRUE(bare->GetTextBox(style, plain, plainAngle)) << c.name;
        EXPECT_EQ(box.right - box.left, plain.right - plain.left) << c.name;
        if (!c.clears) {
            EXPECT_EQ(box.bottom, plain.bottom) << c.name;
            EXPECT_EQ(box.top, plain.top) << c.name;
            continue;
        }
        // The figure's edge on the text's side, measured where it is placed.
        const WorldRect figure = dynamic_cast<kMultiFigWrap*>(line->Parts.Shapes().front())->Figures().front()->GetBoundRect();
        const int32_t half = line->Parts.Shapes().front()->GetStyle().GetDrawnLineWeight() / 2;
        if (c.position <= 2) {
            EXPECT_EQ(box.bottom, figure.top + half) << c.name;
        } else {
            EXPECT_EQ(box.top, figure.bottom - half) << c.name;
        }
    }
}

TEST(SymbolLineSvgExport, MultiShapeWrapperHoldsTheSymbolCluster)
{
    const olLn path(SPoint(0, 0), SPoint(1000, 0));
    auto symbol = SymbTestSymbol(SPoint(0, 0), 0.0);
    auto* wrap = new kMultiShapeWrap(std::move(symbol), 300, 0, 0);
    wrap->LayoutAlongFigure(path);
    auto line = SymbTestLine({wrap}, false);
    WorldRect bounds{};
    const pugi::xml_document doc = OmbrelSvgTest::Parse(SymbTestShapeXml(*line, {}, bounds));
    const pugi::xml_node group = doc.child("svg").child("g");
    const pugi::xml_node wrapper = group.find_child_by_attribute("g", "jqv-role", "symbolSource").child("g");
    EXPECT_STREQ(wrapper.attribute("jqv-role").value(), "multiShapeWrapper");
    EXPECT_EQ(OmbrelSvgTest::Meta(wrapper, "srepeatRule"), "once");
    EXPECT_STREQ(wrapper.child("g").attribute("jqv-agent").value(), "cluster");
    const pugi::xml_node placed = group.find_child_by_attribute("g", "jqv-role", "msw");
    ASSERT_TRUE(placed);
    EXPECT_STREQ(placed.child("g").attribute("jqv-agent").value(), "cluster");
    // The placed copy (third on the stack below the wrapper) widened the view.
    EXPECT_GE(bounds.top, 50);
}

namespace {

// A tractor (part 1, the primary), a trailer (part 2) hanging at (0, 0) and carrying a
// tow bar (part 3) at (-300, 0) that has no joint of its own; the trailer turned by 0.5
// and -0.2 radians, the bar by 0.25 (ignored: it does not articulate).
std::unique_ptr<kArtic> SymbTestVehicle()
{
    auto vehicle = std::make_unique<kArtic>();
    vehicle->parts.AddTail(SymbTestBox(200, 0, 400, 200));
    vehicle->parts.AddTail(SymbTestBox(-150, 0, 300, 180));
    vehicle->parts.AddTail(SymbTestBox(-350, 0, 100, 40));
    vehicle->primaryPartId = 1;
    vehicle->joints.push_back(std::make_unique<kArticConn>(1, 2, SPoint(0, 0)));
    vehicle->joints.push_back(std::make_unique<kArticConn>(2, 3, SPoint(-300, 0)));
    vehicle->IndexJoints();
    vehicle->poseEvents.push_back(std::make_unique<kArticEvCR>(2, 0.5));
    vehicle->poseEvents.push_back(std::make_unique<kArticEvCR>(2, -0.2));
    vehicle->poseEvents.push_back(std::make_unique<kArticEvCR>(3, 0.25));
    Matrix m(3, 3);
    m.MakeRotationAbout(0.4, SPoint(0, 0));
    Matrix t(3, 3);
    t.MakeTranslation(5000, 3000);
    vehicle->placement = m * t;
    vehicle->ComputeModelBounds();
    vehicle->RebuildPose();
    return vehicle;
}

std::vector<double> SymbTestMatrixNumbers(const std::string& text)
{
    std::vector<double> out;
    const size_t open = text.find('(');
    std::stringstream in(text.substr(open + 1));
    double v = 0;
    char sep = 0;
    while (in >> v) {
        out.push_back(v);
        in >> sep;
    }
    return out;
}

} // namespace

TEST(VehicleSvgExport, NodesPosesAndJointMetadata)
{
    auto vehicle = SymbTestVehicle();
    WorldRect bounds{};
    const pugi::xml_document doc = OmbrelSvgTest::Parse(SymbTestShapeXml(*vehicle, {}, bounds));
    const pugi::xml_node group = doc.child("svg").child("g");
    EXPECT_STREQ(group.attribute("jqv-agent").value(), "articulating");
    EXPECT_EQ(OmbrelSvgTest::Meta(group, "nversion"), "2");
    EXPECT_EQ(OmbrelSvgTest::Meta(group, "ntxtPosition"), "0");
    EXPECT_EQ(bounds, WorldRect{});  // the vehicle leaves the running bounds alone
    const pugi::xml_node content = group.find_child_by_attribute("g", "jqv-role", "content");
    const pugi::xml_node tractor = content.find_child_by_attribute("g", "jqv-key", "1");
    const pugi::xml_node trailer = content.find_child_by_attribute("g", "jqv-key", "2");
    const pugi::xml_node bar = content.find_child_by_attribute("g", "jqv-key", "3");
    ASSERT_TRUE(tractor && trailer && bar);
    EXPECT_FALSE(tractor.child("metadata").attribute("sptPin"));
    // The parts' union is centred on the origin already.
    EXPECT_EQ(OmbrelSvgTest::Meta(trailer, "sptPin"), "0,0");
    EXPECT_EQ(OmbrelSvgTest::Meta(trailer, "sptHandle"), "-300,0");
    EXPECT_EQ(OmbrelSvgTest::Meta(trailer, "nparentKey"), "1");
    EXPECT_EQ(OmbrelSvgTest::Meta(trailer, "nrotation"), "17.2");
    EXPECT_EQ(OmbrelSvgTest::Meta(trailer, "nscale"), "1");
    // The handle lies left of the pin: the clone turns half a turn before measuring,
    // and reaches past pin and handle by half its line only.
    EXPECT_EQ(OmbrelSvgTest::Meta(trailer, "nedgeToPin"), "1");
    EXPECT_EQ(OmbrelSvgTest::Meta(trailer, "nedgeToHandle"), "1");
    // A part that only hangs on a parent has no joint metadata, and the core matrix.
    EXPECT_FALSE(bar.child("metadata").attribute("nrotation"));
    const std::string core = group.find_child_by_attribute("g", "jqv-role", "core").attribute("transform").value();
    EXPECT_EQ(bar.attribute("transform").value(), core);
    EXPECT_EQ(tractor.attribute("transform").value(), core);

    // Python's math: the core matrix, then the trailer's turn of 0.3 about its moved pin.
    const std::string expected = OmbrelPython::Run(
        "import math\n"
        "def mul(a,b): return [[sum(a[i][k]*b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]\n"
        "def rot(a,x,y):\n"
        "    c,s=math.cos(a),math.sin(a)\n"
        "    return [[c,s,0],[-s,c,0],[x*(1-c)+y*s,y*(1-c)-x*s,1]]\n"
        "def tr(x,y): return [[1,0,0],[0,1,0],[x,y,1]]\n"
        "def rnd(v):\n"
        "    t=math.trunc(v); f=v-t\n"
        "    return int(t+(1 if f>0.5 else -1 if f<-0.5 else 0))\n"
        "M=mul(rot(0.4,0,0),tr(5000,3000))\n"
        "px=rnd(M[2][0]); py=rnd(M[2][1])\n"
        "N=mul(M,rot(0.5+-0.2,px,py))\n"
        "print(' '.join('%.6f'%N[i][j] for i,j in [(0,0),(0,1),(1,0),(1,1),(2,0),(2,1)]))\n");
    std::stringstream in(expected);
    const std::vector<double> written = SymbTestMatrixNumbers(trailer.attribute("transform").value());
    ASSERT_EQ(written.size(), 6u) << trailer.attribute("transform").value();
    for (double w : written) {
        double e = 0;
        ASSERT_TRUE(in >> e) << expected;
        EXPECT_NEAR(w, e, std::max(1e-5, std::fabs(e) * 1e-5));
    }
}

TEST(VehicleSvgExport, DefinitionModeLabelAndBadJoints)
{
    auto vehicle = SymbTestVehicle();
    vehicle->FlagWord |= 0x4;
    vehicle->SetProperty(26, L"90");
    vehicle->SetProperty(21, L"unit");
    auto* label = SymbTestBox(200, 0, 120, 60, 3.0);
    label->SetProperty(12, L"5");
    label->GetStyle().SetLineWeight(3);
    vehicle->parts.AddTail(label);
    SymbTestSetText(*vehicle, L"E 12");
    vehicle->RebuildPose();
    WorldRect bounds{};
    const pugi::xml_document doc = OmbrelSvgTest::Parse(SymbTestShapeXml(*vehicle, {}, bounds, L"symbol"));
    const pugi::xml_node group = doc.child("svg").child("g");
    EXPECT_EQ(OmbrelSvgTest::Meta(group, "ssymbolAlign"), "street");
    EXPECT_EQ(OmbrelSvgTest::Meta(group, "nrotateExtra"), "90");
    EXPECT_EQ(OmbrelSvgTest::Meta(group, "ssymbolClass"), "unit");
    EXPECT_EQ(OmbrelSvgTest::Meta(group, "ntxtPosition"), "4");
    EXPECT_EQ(OmbrelSvgTest::Meta(group, "stxtRotRule"), "noInvert");
    EXPECT_EQ(OmbrelSvgTest::Meta(group, "stxtAutoSize"), "full");
    // 120 x 60 about (200, 0), one unit in for the line of width 3.
    EXPECT_EQ(OmbrelSvgTest::Meta(group, "stxtRectangle"), "141,29,259,-29");
    for (pugi::xml_node n : group.find_child_by_attribute("g", "jqv-role", "content").children("g"))
        EXPECT_FALSE(n.attribute("transform")) << n.attribute("jqv-key").value();
    EXPECT_FALSE(group.find_child_by_attribute("g", "jqv-role", "core").attribute("transform"));
    const pugi::xml_node text = group.find_child_by_attribute("g", "jqv-role", "text");
    ASSERT_TRUE(text);
    EXPECT_EQ(OmbrelSvgTest::Meta(text, "stxtAutoSize"), "full");
    EXPECT_FALSE(text.child("metadata").attribute("stxtRotRule"));
    // 3 radians without TextInvertOK reads 3 - pi.
    EXPECT_NE(std::string(text.attribute("transform").value()).find("rotate(8.11)"), std::string::npos)
        << text.attribute("transform").value();

    // Crafted joints: a cycle, a self-joint and a joint naming no part end the walk.
    kArtic crafted;
    crafted.parts.AddTail(SymbTestBox(0, 0, 100, 100));
    crafted.parts.AddTail(SymbTestBox(200, 0, 100, 100));
    crafted.joints.push_back(std::make_unique<kArticConn>(1, 2, SPoint(100, 0)));
    crafted.joints.push_back(std::make_unique<kArticConn>(2, 1, SPoint(150, 0)));
    crafted.joints.push_back(std::make_unique<kArticConn>(2, 2, SPoint(150, 0)));
    crafted.joints.push_back(std::make_unique<kArticConn>(77, 78, SPoint(1, 1)));
    crafted.poseEvents.push_back(std::make_unique<kArticEvCR>(1, 1.0));
    crafted.poseEvents.push_back(std::make_unique<kArticEvCR>(2, 1.0));
    crafted.projectionPartId = 2;  // not a line: written as an ordinary node
    WorldRect craftedBounds{};
    const pugi::xml_document craftedDoc = OmbrelSvgTest::Parse(SymbTestShapeXml(crafted, {}, craftedBounds));
    const pugi::xml_node craftedGroup = craftedDoc.child("svg").child("g");
    EXPECT_FALSE(craftedGroup.find_child_by_attribute("g", "jqv-role", "projection"));
    EXPECT_EQ(std::distance(craftedGroup.find_child_by_attribute("g", "jqv-role", "content").children("g").begin(),
                            craftedGroup.find_child_by_attribute("g", "jqv-role", "content").children("g").end()),
              2);
}

// The label box's fit flags: a constrained box keeps the style's font height (240) as
// the text shrinks into it, a fit-to-rectangle box drops the constraint, a plain box
// shrinks the text from the box height (1000, one pass down to 850).
TEST(VehicleSvgExport, LabelFontHeightFollowsTheBoxFitFlags)
{
    struct Case {
        uint32_t wrapFlags;
        const char* sizing;
        const char* fontSize;
    } cases[] = {
        {0x4, "shrink", "240"},
        {0x4 | 0x1, "full", "850"},
        {0x1, "full", "850"},
        {0, "", "850"},
    };
    for (const Case& c : cases) {
        auto vehicle = SymbTestVehicle();
        auto* label = SymbTestBox(200, 0, 2000, 1000);
        label->SetProperty(12, L"5");
        label->Flags = c.wrapFlags;
        vehicle->parts.AddTail(label);
        SymbTestSetText(*vehicle, L"E");
        vehicle->RebuildPose();
        WorldRect bounds{};
        const pugi::xml_document doc = OmbrelSvgTest::Parse(SymbTestShapeXml(*vehicle, {}, bounds));
        const pugi::xml_node group = doc.child("svg").child("g");
        EXPECT_EQ(OmbrelSvgTest::Meta(group, "stxtAutoSize"), c.sizing) << c.wrapFlags;
        const pugi::xml_node text = group.find_child_by_attribute("g", "jqv-role", "text");
        ASSERT_TRUE(text) << c.wrapFlags;
        EXPECT_STREQ(text.attribute("font-size").value(), c.fontSize) << c.wrapFlags;
    }
}

// The group's stroke width against the drawing's minimum, and the core of a vehicle
// off the origin or without parts in both writing modes.
TEST(VehicleSvgExport, StrokeWidthFloorAndCoreByMode)
{
    OmbrelGlobals::EnsureStarted();
    struct Run {
        pugi::xml_document doc;
        pugi::xml_node group, core;
    };
    auto write = [](kArtic& vehicle, const wchar_t* layerName, const wchar_t* option) {
        kDrawing drawing(L"Scene", DgmScale(2, 4, 20.0, 100));  // inches, 100 world units each
        kLayer* layer = drawing.AddLayer(layerName);
        XmlCursor markup;
        markup.SetDoc(L"<svg/>");
        markup.FindElem();
        markup.IntoElem();
        SvgOptionMap options;
        if (option)
            options[L"ensureMinStrokeWidth"] = option;
        SvgWriter writer(markup, options);
        ShapePathContext state;
        state.drawing = &drawing;
        state.layer = layer;
        state.layerName = layer->GetName();
        state.scale = &drawing.GetScale();
        state.Push(&vehicle);
        WorldRect bounds{};
        vehicle.Dgm_ExportSvg(writer, state, bounds);
        markup.OutOfElem();
        auto run = std::make_unique<Run>();
        run->doc = OmbrelSvgTest::Parse(markup.GetDoc());
        run->group = run->doc.child("svg").child("g");
        run->core = run->group.find_child_by_attribute("g", "jqv-agent", "articulatingCore");
        return run;
    };

    kArtic lined;
    lined.parts.AddTail(SymbTestBox(0, 0, 200, 100));
    lined.GetStyle().SetLineWeight(20);
    const struct {
        const wchar_t* option;
        const char* width;
    } floors[] = {{L"TRUE", "50"}, {L"false", "20"}, {nullptr, "20"}};
    for (const auto& f : floors)
        EXPECT_STREQ(write(lined, L"Symbols", f.option)->group.attribute("stroke-width").value(), f.width)
            << f.width;

    // Parts about (1000, 500): written about the origin, moved back by the core transform
    // unless the vehicle is written as a symbol of its own.
    kArtic off;
    off.parts.AddTail(SymbTestBox(1000, 500, 200, 100));
    for (const wchar_t* layer : {L"Symbols", L"SYMBOL"}) {
        const auto run = write(off, layer, nullptr);
        const bool definition = std::wstring(layer) == L"SYMBOL";
        EXPECT_STREQ(run->core.attribute("transform").value(), definition ? "" : "matrix(1,0,0,1,1000,500)");
        // The core spans the parts' bounds, half a line wider each side.
        EXPECT_EQ(run->core.child("rect").attribute("x").as_int(), -101);
        EXPECT_EQ(run->core.child("rect").attribute("width").as_int(), 202);
        const pugi::xml_node node = run->group.find_child_by_attribute("g", "jqv-role", "content").child("g");
        EXPECT_STREQ(node.attribute("transform").value(), definition ? "" : "matrix(1,0,0,1,1000,500)");
        EXPECT_EQ(node.child("g").child("rect").attribute("x").as_int(), -100);
    }

    // No parts: a zero-size core at the origin (the rectangle writer's least size), an
    // empty content group, no label; the core carries the vehicle matrix alone.
    kArtic empty;
    empty.placement.MakeTranslation(300, 200);
    const auto run = write(empty, L"Symbols", nullptr);
    EXPECT_STREQ(run->core.attribute("transform").value(), "matrix(1,0,0,1,300,200)");
    EXPECT_STREQ(run->core.child("rect").attribute("x").value(), "-2px");
    EXPECT_STREQ(run->core.child("rect").attribute("y").value(), "-2px");
    EXPECT_STREQ(run->core.child("rect").attribute("width").value(), "4px");
    EXPECT_FALSE(run->group.find_child_by_attribute("g", "jqv-role", "content").child("g"));
    EXPECT_EQ(OmbrelSvgTest::Meta(run->group, "ntxtPosition"), "0");
}

namespace {

std::vector<uint8_t> SymbTestEncoded(uint32_t w, uint32_t h, uint32_t format)
{
    CISImageEx image;
    image.Allocate(w, h, 24);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = image.Row(y) + 3 * x;
            p[0] = uint8_t(x * 255 / w);  // blue left to right
            p[1] = 40;
            p[2] = uint8_t(y * 255 / h);  // red top to bottom
        }
    std::vector<uint8_t> bytes;
    image.EncodeToMemory(bytes, format);
    return bytes;
}

std::unique_ptr<kImage> SymbTestPicture(std::vector<uint8_t> bytes, int32_t format, double rotation)
{
    auto picture = std::make_unique<kImage>(std::move(bytes), WorldRect{0, 3000, 6350, 0});
    picture->FormatCode = format;
    if (rotation != 0)
        picture->SetFigure(new cfRect(SPoint(3175, 1500), 6350, 3000, rotation));
    return picture;
}

// The picture's data URI, width and height as written.
struct SymbTestEmbedded {
    std::string uri;
    int width = 0, height = 0;
    std::string matrix;
};

SymbTestEmbedded SymbTestWrittenPicture(kImage& picture)
{
    WorldRect bounds{};
    const pugi::xml_document doc = OmbrelSvgTest::Parse(SymbTestShapeXml(picture, {}, bounds));
    SymbTestEmbedded out;
    const pugi::xml_node core = doc.child("svg").child("g").child("g");
    const pugi::xml_node image = core.child("g").child("svg").child("image");
    out.uri = image.attribute("xlink:href").value();
    out.width = image.attribute("width").as_int();
    out.height = image.attribute("height").as_int();
    out.matrix = core.attribute("transform").value();
    return out;
}

// Pillow's reading of a data URI: "format width height mean-red mean-green mean-blue".
std::string SymbTestPillow(const std::string& uri)
{
    const size_t comma = uri.find(',');
    return OmbrelPython::Run("import base64, io\nfrom PIL import Image, ImageStat\n"
                          "b = base64.b64decode('" + uri.substr(comma + 1) + "')\n"
                          "im = Image.open(io.BytesIO(b)); im.load()\n"
                          "m = ImageStat.Stat(im.convert('RGB')).mean\n"
                          "print(im.format, im.size[0], im.size[1], *[round(v) for v in m])\n");
}

} // namespace

TEST(ImageSvgExport, DirectRotatedAdjustedAndUndecodable)
{
    const std::vector<uint8_t> jpeg = SymbTestEncoded(100, 60, 1);
    ASSERT_FALSE(jpeg.empty());

    // Unrotated and unadjusted: the stored bytes as they are, "image/jpg".
    auto direct = SymbTestPicture(jpeg, 1, 0.0);
    SymbTestEmbedded e = SymbTestWrittenPicture(*direct);
    EXPECT_EQ(e.uri, "data:image/jpg;base64," + Base64::Encode(jpeg.data(), jpeg.size()));
    EXPECT_EQ(e.width, 100);
    EXPECT_EQ(e.height, 60);
    // The bounds include half the line on each side.
    const WorldRect placed = direct->GetBounds();
    char matrix[200];
    std::snprintf(matrix, sizeof matrix, "matrix(%g,0,0,%g,%d,%d)", (double(placed.right) - placed.left) / 100 / 63.5,
                  (double(placed.top) - placed.bottom) / 60 / 63.5, placed.left, placed.top);
    EXPECT_EQ(e.matrix, matrix);

    // Turned a quarter: decoded, turned back and encoded again as JPEG.
    auto turned = SymbTestPicture(jpeg, 1, std::numbers::pi / 2);
    e = SymbTestWrittenPicture(*turned);
    EXPECT_EQ(e.uri.rfind("data:image/jpg;base64,", 0), 0u);
    EXPECT_EQ(e.width, 60);
    EXPECT_EQ(e.height, 100);
    std::stringstream pillow(SymbTestPillow(e.uri));
    std::string format;
    int w = 0, h = 0;
    pillow >> format >> w >> h;
    EXPECT_EQ(format, "JPEG") << pillow.str();
    EXPECT_EQ(w, 60);
    EXPECT_EQ(h, 100);

    // Faded out entirely: white; a BMP is always written as PNG.
    const std::vector<uint8_t> bmp = SymbTestEncoded(40, 30, 6);
    auto faded = SymbTestPicture(bmp, 6, 0.0);
    faded->Visibility = 0;
    e = SymbTestWrittenPicture(*faded);
    EXPECT_EQ(e.uri.rfind("data:image/png;base64,", 0), 0u);
    std::stringstream white(SymbTestPillow(e.uri));
    int r = 0, g = 0, b = 0;
    white >> format >> w >> h >> r >> g >> b;
    EXPECT_EQ(format, "PNG") << white.str();
    EXPECT_EQ(r + g + b, 3 * 255) << white.str();

    // A JPEG that ends after its frame header does not decode: it goes in unchanged
    // (even though it is turned), sized from its header.
    size_t sof = 2;
    while (sof + 4 < jpeg.size() && !(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0))
        sof += 2 + (size_t(jpeg[sof + 2]) << 8 | jpeg[sof + 3]);
    ASSERT_LT(sof + 4, jpeg.size());
    const std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + long(sof + 2 + (size_t(jpeg[sof + 2]) << 8 | jpeg[sof + 3])));
    auto damaged = SymbTestPicture(cut, 1, std::numbers::pi);
    e = SymbTestWrittenPicture(*damaged);
    EXPECT_EQ(e.uri, "data:image/jpg;base64," + Base64::Encode(cut.data(), cut.size()));
    EXPECT_EQ(e.width, 100);
    EXPECT_EQ(e.height, 60);
    // Bytes that are no picture at all write nothing; the view still grows.
    auto garbage = SymbTestPicture(std::vector<uint8_t>(64, 0x42), 1, 0.0);
    WorldRect bounds{};
    const pugi::xml_document doc = OmbrelSvgTest::Parse(SymbTestShapeXml(*garbage, {}, bounds));
    EXPECT_FALSE(doc.child("svg").first_child());
    EXPECT_EQ(bounds, garbage->GetBounds());
}

// The writer decodes at the figure's angle in whole degrees, exact halves toward zero:
// 89.5 degrees stays unturned, 90.5 and 270.5 turn. Stored bytes that are empty give
// the decode's "not initialized" text with " (2)".
TEST(ImageSvgExport, DecodeAngleAndEmptyBytes)
{
    const std::vector<uint8_t> jpeg = SymbTestEncoded(100, 60, 1);
    ASSERT_FALSE(jpeg.empty());
    // An angle whose degrees are exactly the half.
    auto exactly = [](double degrees) {
        double a = degrees * 0.017453293;
        for (int i = 0; i < 64 && a / 0.017453293 != degrees; ++i)
            a = std::nextafter(a, a / 0.017453293 < degrees ? 10.0 : -10.0);
        return a;
    };
    const struct {
        double degrees;
        int width, height;
    } cases[] = {{89.5, 100, 60}, {90.5, 60, 100}, {270.5, 60, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        const double a = exactly(c.degrees);
        ASSERT_EQ(a / 0.017453293, c.degrees);
        auto picture = SymbTestPicture(jpeg, 1, a);
        const SymbTestEmbedded e = SymbTestWrittenPicture(*picture);
        EXPECT_EQ(e.width, c.width);
        EXPECT_EQ(e.height, c.height);
    }
    auto empty = SymbTestPicture({}, 1, std::numbers::pi / 2);
    testing::internal::CaptureStderr();
    const SymbTestEmbedded e = SymbTestWrittenPicture(*empty);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(e.uri.empty());
    EXPECT_NE(said.find(Unicode::ToUtf8(LoadResString(5186)) + " (2)"), std::string::npos) << said;
}

TEST(InkSvgExport, TurnedSymbolAndPosedVehicle)
{
    auto drawing = SymbTestDrawing();
    kShapeColl& shapes = SymbTestLayer(*drawing).GetShapes();
    std::vector<kShape*> parts{SymbTestBox(0, 0, 2000, 600), SymbTestBox(1200, 0, 400, 1200)};
    for (kShape* p : parts)
        p->GetStyle().SetLineWeight(40);
    auto* symbol = new kRSymb(parts);
    Matrix r;
    r.MakeRotationAbout(0.6, SPoint(0, 0));
    Matrix t(3, 3);
    t.MakeTranslation(3000, 6500);
    symbol->SymbolMatrix = r * t;
    symbol->Rebuild();
    shapes.AddTail(symbol);
    auto vehicle = SymbTestVehicle();
    for (kShape* p : vehicle->parts.Shapes())
        p->GetStyle().SetLineWeight(40);
    vehicle->RebuildPose();
    shapes.AddTail(vehicle.release());
    OmbrelSvgTest::ExpectInkMatches(*drawing);
}

namespace {

// One drawing per family of these writers, with the awkward inputs archives can carry.
std::vector<std::pair<std::string, std::unique_ptr<kDrawing>>> SymbTestSeedFamilies()
{
    std::vector<std::pair<std::string, std::unique_ptr<kDrawing>>> out;
    {
        auto d = SymbTestDrawing();
        kShapeColl& s = SymbTestLayer(*d).GetShapes();
        auto turned = SymbTestSymbol(SPoint(500, 800), 2.5, 2);
        SymbTestSetText(*turned, L"Bed\\n2");
        turned->TextPosition = 4;
        // Symbols nested eight deep.
        std::unique_ptr<kRSymb> nested = SymbTestSymbol(SPoint(0, 0), 0.3);
        for (int i = 0; i < 8; ++i) {
            std::vector<kShape*> inner{nested.release()};
            nested = std::make_unique<kRSymb>(inner);
        }
        s.AddTail(turned.release());
        s.AddTail(nested.release());
        auto link = SymbTestSymbol(SPoint(-900, 0), 0.0, 3);
        s.AddTail(new kLinkSymb(*link, L"{ATTACH}"));
        out.emplace_back("symbols", std::move(d));
    }
    {
        auto d = SymbTestDrawing();
        kShapeColl& s = SymbTestLayer(*d).GetShapes();
        const olLn path(SPoint(0, 0), SPoint(1000, 0));
        auto* wrap = new kMultiShapeWrap(SymbTestSymbol(SPoint(0, 0), 0.0), 200, 60, 300);
        wrap->LayoutAlongFigure(path);
        auto line = SymbTestLine({SymbTestRepeat(200, 100, 150), wrap, SymbTestRepeat(80, -40, -1)}, false);
        SymbTestSetText(*line, L"Fence");
        s.AddTail(line.release());
        s.AddTail(SymbTestLine({}, true).release());
        out.emplace_back("symbol_lines", std::move(d));
    }
    {
        auto d = SymbTestDrawing();
        kShapeColl& s = SymbTestLayer(*d).GetShapes();
        auto vehicle = SymbTestVehicle();
        auto* label = SymbTestBox(200, 0, 120, 60, 2.0);
        label->SetProperty(12, L"5");
        vehicle->parts.AddTail(label);
        vehicle->joints.push_back(std::make_unique<kArticConn>(2, 2, SPoint(5, 5)));
        vehicle->joints.push_back(std::make_unique<kArticConn>(3, 1, SPoint(9, 9)));
        vehicle->projectionPartId = 3;
        s.AddTail(vehicle.release());
        out.emplace_back("vehicles", std::move(d));
    }
    {
        auto d = SymbTestDrawing();
        kShapeColl& s = SymbTestLayer(*d).GetShapes();
        s.AddTail(SymbTestPicture(SymbTestEncoded(16, 8, 1), 1, 0.0).release());
        auto turned = SymbTestPicture(SymbTestEncoded(16, 8, 3), 3, 3 * std::numbers::pi / 2);
        turned->Brightness = 20;
        turned->Midtones = -100;
        s.AddTail(turned.release());
        s.AddTail(SymbTestPicture(std::vector<uint8_t>(32, 0xFF), 29, 0.0).release());
        out.emplace_back("images", std::move(d));
    }
    return out;
}

} // namespace

// The fuzz seeds of the block reader for these families; set VISTREL_WRITE_SEEDS to
// write them again.
TEST(BlockSeedsSymbolSvgExport, EveryFamilyConvertsAndHasItsSeed)
{
    for (auto& [name, drawing] : SymbTestSeedFamilies())
        OmbrelSvgTest::ExpectSeedConverts(name, *drawing);
}
