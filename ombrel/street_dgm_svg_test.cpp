// The editor's SVG form of streets: the street group per scene type, components and
// their entries, shared surface groups, median end caps, names, curb returns with their
// stripes, constraints and corner fills, the street layer's intersection fills, the
// conversion's street recalculation and layer preparation, and an X crossing against the
// program's renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "core/model_build.h"
#include "core/vi_color.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "ombrel/block_seed_test_util.h"
#include "ombrel/library_globals.h"
#include "ombrel/merrowind_doc.h"
#include "ombrel/python_test_util.h"
#include "ombrel/svg_export_test_util.h"
#include "ombrel/svg_ink_test_util.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"
#include "shapes/dgm_scale.h"
#include "shapes/shape.h"
#include "shapes/svg_writer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/crosswalk.h"
#include "lines/free_stripe.h"
#include "streets/curb_return.h"
#include "streets/street.h"
#include "streets/street_layer.h"

namespace {

// pugixml nodes are handles into their document, so a test has to keep the run alive for as long
// as it uses nodes taken from doc.
struct StreetSvgRun {
    std::wstring svg;
    pugi::xml_document doc;
    std::string utf8;
};

// The drawing's document as the writers leave it, parsed.
std::unique_ptr<StreetSvgRun> StreetSvgWrite(kDrawing& drawing, SvgOptionMap options = {{L"legacyIsect", L"true"}})
{
    // The parse status is not tested here. A text that is not well formed leaves a partial or
    // empty tree, which then shows in the callers' counts and attribute checks.
    auto run = std::make_unique<StreetSvgRun>();
    run->svg = OmbrelSvgTest::WrittenDocument(drawing, options);
    run->utf8 = Unicode::ToUtf8(run->svg);
    run->doc.load_buffer(run->utf8.data(), run->utf8.size());
    return run;
}

// The expression has to select elements, because node() is empty for a matched attribute.
std::vector<pugi::xml_node> StreetSvgAll(const pugi::xml_document& doc, const char* xpath)
{
    std::vector<pugi::xml_node> out;
    for (const pugi::xpath_node& n : doc.select_nodes(xpath))
        out.push_back(n.node());
    return out;
}

// pugixml answers an empty text for a missing attribute and also for an empty node. A comparison
// with "" in the tests therefore means absent or empty, and looking at a sibling that does not
// exist is harmless.
std::string StreetAttr(const pugi::xml_node& n, const char* name) { return n.attribute(name).value(); }

std::string StreetSvgTrim(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Property 82 holds the scene type, and 0 leaves it unset. The "Streets" layer made here is the
// one StreetSvgLayer looks up by default, and that function needs the layer to exist.
std::unique_ptr<kDrawing> StreetSvgDrawing(int sceneType)
{
    auto drawing = std::make_unique<kDrawing>(L"Scene", DgmScale(2, 2, 20.0, 100));
    drawing->AddLayer(L"Streets");
    if (sceneType)
        drawing->SetPropertyInt(82, sceneType);
    return drawing;
}

kLayer& StreetSvgLayer(kDrawing& d, const wchar_t* name = L"Streets") { return *d.FindLayer(name); }

// Two lanes (three stripes), no shoulders.
kStrt* StreetSvgStreet(const SPoint& a, const SPoint& b, int lanes = 2)
{
    // With lanes of 1200 the stripes lie symmetrically about the axis: two lanes put them at
    // -1200, 0 and 1200, three lanes at 600 and 1800 on either side. The expected coordinates in
    // the tests below follow from this.
    return new kStrt(a, b, nullptr, lanes, 1200, 480, 0);
}

// A markup document inside an "svg" root with its writer and state.
struct StreetSvgDoc {
    // The order of these members matters: the writer is built from markup and options, so both
    // must exist before it. Tests change the options after construction and expect the writer to
    // follow. The state holds pointers to the scale and drawing beside it, so an object of this
    // type must stay where it was made.
    XmlCursor markup;
    SvgOptionMap options;
    SvgWriter writer{markup, options};
    ShapePathContext state;
    DgmScale scale{2, 2, 20.0, 1};
    kDrawing drawing{L"Scene", DgmScale(2, 2, 20.0, 1)};
    StreetSvgDoc()
    {
        // SetDoc leaves the position before the root. FindElem makes "svg" current and IntoElem
        // steps inside it, so that the elements the writers add become its children. Tests that
        // reset the document repeat these three calls.
        markup.SetDoc(L"<svg/>");
        markup.FindElem();
        markup.IntoElem();
        state.scale = &scale;
        state.drawing = &drawing;
        // The drawing's line width starts at 0, so a test in which the width matters has to set it
        // itself.
        drawing.GetStyle().SetLineWeight(0);
    }
    // Parses the text as it stands at the time of the call, into a tree of its own. Later writing
    // does not change a tree already returned.
    pugi::xml_document Parsed() const
    {
        pugi::xml_document doc;
        const std::string utf8 = Unicode::ToUtf8(markup.GetDoc());
        doc.load_buffer(utf8.data(), utf8.size());
        return doc;
    }
};

// The library's build of the model for the scope (restored after).
struct StreetSvgLibraryBuild {
    // The initialiser runs before the constructor's body, so the old setting is kept before it is
    // changed. Only this switch is put back at the end; the library globals stay started.
    bool was = ModelBuild::IsRenderingLibrary();
    StreetSvgLibraryBuild()
    {
        OmbrelGlobals::EnsureStarted();
        ModelBuild::SetRenderingLibrary(true);
    }
    ~StreetSvgLibraryBuild() { ModelBuild::SetRenderingLibrary(was); }
};

// Parameters run along the corner: first tangent point, apex, second tangent point. The arc centre
// is put on the apex, for which the curve is expected as a quadratic Bezier. The caller owns the
// corner until a shape list takes it.
kCrbRet* StreetSvgCorner(const SPoint& b, const SPoint& a, const SPoint& c)
{
    auto* corner = new kCrbRet();
    corner->tangentA = b;
    corner->apex = a;
    corner->tangentB = c;
    corner->arcCentre = a;
    return corner;
}

} // namespace

// Writes the same named street under three scene types and walks the children of its group in
// order: metadata, axis, an interior for type 9, the stripes, and the name's text at the end. Type
// 3 gives the street a key and moves the fill to a surface group of its own, while 1 and 9 keep
// the fill on the street's group.
TEST(StreetSvgExport, GroupMetadataAndChildrenBySceneType)
{
    for (int scene : {3, 1, 9}) {
        auto drawing = StreetSvgDrawing(scene);
        kStrt* street = StreetSvgStreet({0, 0}, {8000, 0});
        // A definite fill colour is needed, since the presence of the "fill" attribute is what
        // tells the scene types apart below.
        street->GetStyle().SetFillColorRGB(0x808080, 1, 0);
        street->components.SetNameComponent(new kSCName(L"Main Street"));
        StreetSvgLayer(*drawing).GetShapes().AddTail(street);
        const auto run = StreetSvgWrite(*drawing);
        const auto groups = StreetSvgAll(run->doc, "//g[@jqv-agent='street']");
        ASSERT_EQ(groups.size(), 1u) << run->utf8;
        const pugi::xml_node g = groups[0];
        const pugi::xml_node meta = g.first_child();
        ASSERT_STREQ(meta.name(), "metadata");
        EXPECT_EQ(StreetAttr(meta, "nversion"), "5");
        EXPECT_EQ(StreetAttr(meta, "nlaneWidth"), "1200");
        EXPECT_EQ(StreetAttr(meta, "ssurfaceType"), "paved");
        EXPECT_EQ(StreetAttr(meta, "stravelDirBorder"), "M0,0 L8000,0");
        EXPECT_FALSE(meta.attribute("spatternPreDivider"));
        EXPECT_EQ(bool(meta.attribute("nkey")), scene == 3) << scene;
        EXPECT_EQ(bool(g.attribute("fill")), scene != 3) << scene;
        // The surface group stands before the street in incident scenes only.
        const pugi::xml_node before = g.previous_sibling();
        // If nothing stands before the street, the sibling is an empty node, its agent reads as ""
        // and the comparison is false, as types 1 and 9 expect.
        EXPECT_EQ(StreetAttr(before, "jqv-agent") == "streetSurface", scene == 3) << scene;
        std::vector<std::string> entries;
        for (pugi::xml_node e : meta.child("components").children())
            entries.emplace_back(e.name());
        EXPECT_EQ(entries, (std::vector<std::string>{"stripe", "lane", "stripe", "lane", "stripe"}));
        const pugi::xml_node axis = meta.next_sibling();
        EXPECT_EQ(StreetAttr(axis, "jqv-role"), "axis");
        EXPECT_EQ(StreetAttr(axis, "class"), "jqv-selection-line");
        EXPECT_EQ(StreetAttr(axis, "stroke-opacity"), "0");
        pugi::xml_node next = axis.next_sibling();
        if (scene == 9) {
            EXPECT_EQ(StreetAttr(next, "jqv-role"), "interior");
            EXPECT_EQ(StreetAttr(next, "fill"), StreetAttr(g, "fill"));
            next = next.next_sibling();
        }
        int stripes = 0;
        // Counts the unbroken run of stripes from here. A stripe group placed after some other
        // element would be left out and make the count fall short of 3.
        for (; next && StreetAttr(next, "jqv-agent") == "stripe"; next = next.next_sibling())
            ++stripes;
        EXPECT_EQ(stripes, 3);
        // The name's anchor is on the street; its text block comes last.
        EXPECT_EQ(StreetAttr(meta, "ntxtPosnAxisPct"), "0.3");
        EXPECT_EQ(StreetAttr(g.last_child(), "jqv-role"), "text") << run->utf8;
    }
}

// Thins a three-stripe street and looks at both places where stripes show. The components list
// keeps an entry for each stripe left, but the drawn groups need at least two: one stripe gives 1
// entry and 0 groups, two give 2 and 2. The pattern before the divider is named from property
// 5902, where "3" is "doublesolid" and "42" comes out as "singlesolid"; an empty or unset property
// writes no attribute.
TEST(StreetSvgExport, StripeCountsAndPatternBeforeDivider)
{
    struct Case {
        int keepStripes;
        const wchar_t* preDivider;
        int groups;
        const char* patternName;  // empty: no attribute
    } cases[] = {{0, L"", 0, ""}, {1, L"3", 0, "doublesolid"}, {2, L"42", 2, "singlesolid"}, {3, nullptr, 3, ""}};
    for (const Case& c : cases) {
        auto drawing = StreetSvgDrawing(3);
        kStrt* street = StreetSvgStreet({0, 0}, {8000, 0});
        // The pointers are copied into a list of their own before the removal, so the indexes do
        // not shift while stripes are deleted. The loop removes from keepStripes to the end and
        // leaves the leading ones in place.
        std::vector<kSCStrp*> stripes = street->components.OfKind<kSCStrp>();
        for (size_t i = size_t(c.keepStripes); i < stripes.size(); ++i)
            street->components.RemoveAndDelete(stripes[i]);
        if (c.preDivider)
            street->SetProperty(5902, c.preDivider);
        StreetSvgLayer(*drawing).GetShapes().AddTail(street);
        const auto run = StreetSvgWrite(*drawing);
        EXPECT_EQ(StreetSvgAll(run->doc, "//g[@jqv-agent='stripe']").size(), size_t(c.groups)) << c.keepStripes;
        const pugi::xml_node meta = run->doc.select_node("//g[@jqv-agent='street']/metadata").node();
        EXPECT_EQ(StreetAttr(meta, "spatternPreDivider"), c.patternName) << c.keepStripes;
        EXPECT_EQ(meta.child("components").select_nodes("stripe").size(), size_t(c.keepStripes));
        // A street with fewer than two stripes has no surface.
        EXPECT_EQ(StreetSvgAll(run->doc, "//path[@jqv-role='streetFill']").size(), c.keepStripes >= 2 ? 1u : 0u);
    }
}

namespace {

// "M x,y" of a stripe's turn-bay outline start: how its path data begins.
std::string StreetSvgStartOf(const kSCStrp* stripe)
{
    const SPoint p = stripe->secondOutline.GetStartPoint();
    // The blank at the end closes the number: "M0,60 " does not match a path that begins with
    // "M0,600".
    return "M" + std::to_string(p.x) + "," + std::to_string(p.y) + " ";
}

} // namespace

// The travel-direction border: the stripe beside the first divider; without one the
// stripe on the axis start, else one of the stripes around the band nearest to it (the
// one without a turn bay when exactly one has it, else the nearer, the later on a tie).
TEST(StreetSvgExport, TravelDirectionBorderBesideTheDividerOrTheAxis)
{
    // The negative values of expected pick the stripe by position, because an index would depend
    // on the order of the components: -2 is the stripe at y = 600, -3 the nearer neighbour of the
    // divider. In the three-lane cases stripes 1 and 2 lie equally far from the axis, so 2 wins
    // the tie; a turn bay on 2 gives 1, and one on 1 gives 2 again.
    struct Case {
        const char* name;
        int lanes;
        bool divider;
        SPoint reference;
        int turnBay;  // index among the stripes given a turn bay flag, -1 none
        int expected; // index among the stripes, -1: empty
    } cases[] = {
        {"stripe on the axis", 2, false, {0, 0}, -1, 1},
        {"band on the axis: tie goes to the later", 3, false, {0, 0}, -1, 2},
        {"the nearer stripe", 3, false, {0, 500}, -1, -2},
        {"the one without a turn bay", 3, false, {0, 0}, 2, 1},
        {"the one without a turn bay, before", 3, false, {0, 0}, 1, 2},
        {"beside the divider", 2, true, {0, 0}, -1, -3},
    };
    for (const Case& c : cases) {
        std::unique_ptr<kStrt> street(StreetSvgStreet({0, 0}, {8000, 0}, c.lanes));
        if (c.divider) {
            // The layout runs after the divider is put in and before any outline is read, since
            // the start points compared below come from the laid-out stripes. The list of stripes
            // is also taken after it, so it matches the new row of components.
            street->components.SetDivider(3, nullptr);
            street->LayOutComponents();
        }
        std::vector<kSCStrp*> stripes = street->components.OfKind<kSCStrp>();
        if (c.turnBay >= 0)
            stripes[size_t(c.turnBay)]->usesSecondOutline = 1;
        const std::string border = Unicode::ToUtf8(street->components.GetDividerStripePath(c.reference));
        const kSCStrp* want = nullptr;
        if (c.expected >= 0) {
            want = stripes[size_t(c.expected)];
        } else if (c.expected == -2) {
            // The two stripes at +-600 around the middle lane: the one on the reference's side.
            for (const kSCStrp* s : stripes)
                if (s->secondOutline.GetStartPoint().y == 600)
                    want = s;
        } else if (c.expected == -3) {
            const auto divs = street->components.OfKind<kSCDiv>();
            ASSERT_EQ(divs.size(), 1u);
            const kSCStrp* before = street->components.Before<kSCStrp>(divs[0]);
            const kSCStrp* after = street->components.After<kSCStrp>(divs[0]);
            ASSERT_TRUE(before && after);
            // Squared distance from the origin, which is the reference point of the divider case.
            // The products are formed in double because squares of drawing coordinates can pass
            // the range of 32 bits.
            const auto d2 = [](const kSCStrp* s) {
                const SPoint p = s->secondOutline.GetStartPoint();
                return double(p.x) * p.x + double(p.y) * p.y;
            };
            want = d2(before) < d2(after) ? before : after;
        }
        ASSERT_TRUE(want) << c.name;
        // rfind with position 0 is a test for the beginning: it gives 0 when the border starts
        // with the wanted stripe's start point and npos otherwise.
        EXPECT_EQ(border.rfind(StreetSvgStartOf(want), 0), 0u) << c.name << ": " << border;
    }
    // No stripe at all, or a stripe off the axis with no band beside it: no border, and
    // the street's metadata falls back to its axis.
    std::unique_ptr<kStrt> bare(StreetSvgStreet({0, 0}, {8000, 0}, 1));
    for (kSCStrp* s : bare->components.OfKind<kSCStrp>())
        bare->components.RemoveAndDelete(s);
    EXPECT_EQ(bare->components.GetDividerStripePath({0, 0}), L"");
    std::unique_ptr<kStrt> lone(StreetSvgStreet({0, 0}, {8000, 0}, 1));
    // One lane leaves a stripe on each side. With the first one gone and the regions removed, the
    // other lies half a lane off the axis with no band beside it, so neither rule finds a border.
    lone->components.RemoveAndDelete(lone->components.OfKind<kSCStrp>().front());
    for (kSCRgn* r : lone->components.OfKind<kSCRgn>())
        lone->components.RemoveAndDelete(r);
    EXPECT_EQ(lone->components.GetDividerStripePath({0, 0}), L"");
    auto drawing = StreetSvgDrawing(3);
    StreetSvgLayer(*drawing).GetShapes().AddTail(StreetSvgStreet({0, 0}, {8000, 0}, 3));
    const auto run = StreetSvgWrite(*drawing);
    const pugi::xml_node meta = run->doc.select_node("//g[@jqv-agent='street']/metadata").node();
    const std::string written = StreetAttr(meta, "stravelDirBorder");
    // The borders of the middle of three lanes lie at 1200 / 2 = 600 on either side of the axis.
    // Both sides are accepted, as the check is about the distance and not the direction of y.
    EXPECT_TRUE(written == "M0,600 L8000,600" || written == "M0,-600 L8000,-600") << written;
}

// Puts four streets and a free stripe on two layers and expects three surface groups: paved and
// gravel on "Streets", and paved again on "Other". A group is shared by the streets of one surface
// on one layer, and it stands directly before the first of them. Paths in it name their street
// through "jqv-link".
TEST(StreetSvgExport, SurfaceGroupsPerSurfaceAndLayer)
{
    auto drawing = StreetSvgDrawing(3);
    kShapeColl& streets = StreetSvgLayer(*drawing).GetShapes();
    kStrt* first = StreetSvgStreet({0, 0}, {8000, 0});
    streets.AddTail(first);
    // Shapes inserted between the streets do not move the group's saved position.
    streets.AddTail(new kFrStrp(new olLn({0, 10000}, {8000, 10000})));
    kStrt* turning = StreetSvgStreet({0, 20000}, {8000, 20000});
    // A street whose stripe uses its second outline adds two fills, which is why its id stands
    // twice in the list of links below.
    turning->components.FirstStripe()->usesSecondOutline = 1;
    streets.AddTail(turning);
    kStrt* gravel = StreetSvgStreet({0, 40000}, {8000, 40000});
    // 20 is the value for gravel, as the surface names checked for curb returns show. It starts a
    // group with a fill colour of its own.
    gravel->SetPropertyInt(kStrt::kSurfaceProperty, 20);
    streets.AddTail(gravel);
    drawing->AddLayer(L"Other")->GetShapes().AddTail(StreetSvgStreet({0, 60000}, {8000, 60000}));
    const auto run = StreetSvgWrite(*drawing);
    const auto surfaces = StreetSvgAll(run->doc, "//g[@jqv-agent='streetSurface']");
    ASSERT_EQ(surfaces.size(), 3u) << run->utf8;
    EXPECT_EQ(StreetAttr(surfaces[0].child("metadata"), "ssurfaceType"), "paved");
    EXPECT_EQ(StreetAttr(surfaces[0], "fill"), "#FFFFFF");
    // The first street and the turning street (two fills) share the paved group.
    std::vector<std::string> links;
    for (pugi::xml_node p : surfaces[0].children("path"))
        links.push_back(StreetAttr(p, "jqv-link"));
    EXPECT_EQ(links, (std::vector<std::string>{std::to_string(first->GetId()), std::to_string(turning->GetId()),
                                               std::to_string(turning->GetId())}));
    EXPECT_EQ(StreetAttr(surfaces[0].next_sibling(), "jqv-agent"), "street");
    EXPECT_EQ(StreetAttr(surfaces[1], "fill"), "#F0F0F0");
    EXPECT_EQ(StreetAttr(surfaces[2].parent(), "jqv-agent"), "layer");
    // Both groups are paved, so different parents prove that a layer does not add to a group saved
    // by another layer.
    EXPECT_NE(surfaces[2].parent(), surfaces[0].parent());

    // The boundary of two one-segment outlines: single blanks, B walked backwards.
    EXPECT_EQ(kStrt::Dgm_BuildSurfaceOutline(olLn({0, 0}, {100, 0}), olLn({0, 50}, {100, 50})),
              L"M0,0 L100,0 L100,50 L0,50");
    // With an empty second outline there is no area to enclose, and the result is an empty path
    // rather than half a boundary.
    EXPECT_EQ(kStrt::Dgm_BuildSurfaceOutline(olLn({0, 0}, {100, 0}), olPolyArc()), L"");
}

// Checks for lanes, shoulders, dividers and a region which attributes the entry carries and which
// metric paths are reported. A lane of 1200 equals the street's own lane width and adds no path,
// while 1201 adds the custom width. Lane kind 1 reports its type instead, even at a width of 90.
// Lane kind 2 and divider kind 4 still write their entry but add no path.
TEST(StreetSvgExport, RegionEntriesAndMetricPaths)
{
    kStrt street({0, 0}, {8000, 0}, nullptr, 1, 1200, 480, 0);
    auto* region = new kSCRgn(300);
    // Property 5201 is what gives the region its "stravelDir" attribute, the last one in its
    // expected list.
    region->SetProperty(5201, L"forward");
    struct Case {
        kStComp* component;
        std::vector<std::string> attributes;
        std::vector<std::wstring> paths;
    } cases[] = {
        {new kSCLane(1200, 0), {"nkey", "nwidth", "sprofile", "nlaneType"}, {}},
        {new kSCLane(1201, 0), {"nkey", "nwidth", "sprofile", "nlaneType"}, {L"/*/street/lane/custom/width"}},
        {new kSCLane(90, 1), {"nkey", "nwidth", "sprofile", "nlaneType"}, {L"/*/street/lane/custom/type/bike"}},
        {new kSCShldr(480), {"nkey", "nwidth", "sprofile"}, {L"/*/street/lane/custom/type/shoulder"}},
        {new kSCDiv(400, 0), {"nkey", "nwidth", "sprofile", "ndivider"}, {L"/*/street/divider/none"}},
        {new kSCDiv(400, 1), {"nkey", "nwidth", "sprofile", "ndivider"}, {L"/*/street/divider/raiseddepressed"}},
        {new kSCDiv(400, 2), {"nkey", "nwidth", "sprofile", "ndivider"}, {L"/*/street/divider/twowayleftturnlane"}},
        {new kSCDiv(400, 3), {"nkey", "nwidth", "sprofile", "ndivider"}, {L"/*/street/divider/painted"}},
        {new kSCLane(1200, 2), {"nkey", "nwidth", "sprofile", "nlaneType"}, {}},
        {new kSCDiv(400, 4), {"nkey", "nwidth", "sprofile", "ndivider"}, {}},
        {region, {"nkey", "nwidth", "sprofile", "stravelDir"}, {}},
    };
    for (const Case& c : cases) {
        // The component joins the street before it writes its entry. From here on it belongs to
        // the street's list, and the test does not delete it.
        street.components.AddTail(c.component);
        XmlCursor markup;
        markup.AddElem(c.component->GetTypeWord());
        c.component->Dgm_WriteComponentMeta(markup);
        pugi::xml_document doc;
        const std::string utf8 = Unicode::ToUtf8(markup.GetDoc());
        doc.load_buffer(utf8.data(), utf8.size());
        std::vector<std::string> names;
        // The names are collected in document order and compared as a list, so a changed order of
        // attributes fails just as a missing one does.
        for (pugi::xml_attribute a : doc.first_child().attributes())
            names.emplace_back(a.name());
        EXPECT_EQ(names, c.attributes) << utf8;
        EXPECT_EQ(StreetAttr(doc.first_child(), "nkey"), std::to_string(c.component->GetId()));
        if (auto* divider = dynamic_cast<kSCDiv*>(c.component)) {
            EXPECT_EQ(StreetAttr(doc.first_child(), "ndivider"), std::to_string(divider->dividerKind));
        }
        if (auto* lane = dynamic_cast<kSCLane*>(c.component)) {
            EXPECT_EQ(StreetAttr(doc.first_child(), "nlaneType"), std::to_string(lane->laneKind));
        }
        std::vector<std::wstring> paths;
        c.component->AddComponentMetricPaths(paths, street);
        EXPECT_EQ(paths, c.paths) << utf8;
    }
    EXPECT_EQ(kSCName(L"x").GetTypeWord(), L"");
    std::vector<std::wstring> all;
    street.AddMetricPaths(all);
    // The street's own list holds paths of its components as well, so the profile path of a
    // straight street is searched for and not expected at a fixed place.
    EXPECT_NE(std::find(all.begin(), all.end(), L"/*/street/profile/line"), all.end());
}

// Takes one stripe through the things derived from its pattern items: metric paths, the exported
// item, the entry with and without a turn bay, and the edge width. The steps build on each other.
// The three patterns set up first are still counted in the entry near the end, so whatever is
// added in between has to be removed again.
TEST(StreetSvgExport, StripeEntriesGroupsAndPreparation)
{
    kStrt street({0, 0}, {8000, 0}, nullptr, 1, 1200, 480, 0);
    kSCStrp* stripe = street.components.FirstStripe();
    stripe->mainOutline.Patterns.RemoveAll();
    for (uint16_t kind : {1, 2, 1}) {
        kStrpPtrn p = olStrp::DefaultPattern();
        p.kind = kind;
        // The size is read before the item is added, so the three positions are 0, 0.3 and 0.6.
        p.position = 0.3 * (stripe->mainOutline.Patterns.items.size());
        stripe->mainOutline.Patterns.items.push_back(std::make_unique<kStrpPtrn>(p));
    }
    std::vector<std::wstring> paths;
    stripe->AddComponentMetricPaths(paths, street);
    // One path gives the number of patterns, then each item adds its own in order. Kind 1 occurs
    // twice and is listed twice; equal paths are not merged.
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"/*/street/stripe/basepatterns/n3", L"/*/street/pattern/singlesolid",
                                                L"/*/street/pattern/singledash", L"/*/street/pattern/singlesolid"}));
    // A kind past the table is counted but gets no pattern path (its item still names it).
    {
        kStrpPtrn unknown = olStrp::DefaultPattern();
        unknown.kind = 9;
        unknown.position = 0.95;
        stripe->mainOutline.Patterns.items.push_back(std::make_unique<kStrpPtrn>(unknown));
        paths.clear();
        stripe->AddComponentMetricPaths(paths, street);
        // The fourth item raises the count to "n4", but the list still has 4 entries: the count
        // and the three known kinds. The exported item falls back to "singlesolid".
        EXPECT_EQ(paths.size(), 4u);
        EXPECT_EQ(paths.front(), L"/*/street/stripe/basepatterns/n4");
        EXPECT_EQ(paths.back(), L"/*/street/pattern/singlesolid");
        XmlCursor item;
        stripe->mainOutline.Patterns.items.back()->Dgm_ExportSvgItem(item);
        EXPECT_NE(item.GetDoc().find(L"spattern=\"singlesolid\""), std::wstring::npos) << item.GetDoc();
        // Takes the unknown kind out again, because the entry below is expected to hold exactly
        // three items.
        stripe->mainOutline.Patterns.items.pop_back();
    }
    // A turn bay adds its entry part and path; alone, its pattern is made not paintable.
    stripe->usesSecondOutline = 1;
    stripe->secondOutline.Patterns.RemoveAll();
    stripe->secondOutline.Patterns.items.push_back(std::make_unique<kStrpPtrn>(olStrp::DefaultPattern()));
    kBroadcastResources record;
    // The broadcast is what changes the paintable flag, so it has to come before the entry is
    // written. The second outline has a single pattern at this point, which is the condition for
    // the change.
    street.Ntfy_Broadcast(L"SVG_PRECONVERT_PREPARE", L"", record);
    XmlCursor markup;
    markup.AddElem(L"stripe");
    stripe->Dgm_WriteComponentMeta(markup);
    pugi::xml_document doc;
    const std::string utf8 = Unicode::ToUtf8(markup.GetDoc());
    doc.load_buffer(utf8.data(), utf8.size());
    const pugi::xml_node entry = doc.child("stripe");
    // In the entry, "primary" is the main outline with its three patterns, and "axis" is the
    // second outline with the one pattern added above.
    EXPECT_EQ(StreetAttr(entry.child("primary"), "sprofile").rfind("M0,", 0), 0u) << utf8;
    EXPECT_EQ(entry.child("primary").child("patterns").select_nodes("item").size(), 3u);
    EXPECT_EQ(StreetAttr(entry.child("axis").child("patterns").child("item"), "bpaintable"), "false");
    paths.clear();
    stripe->AddComponentMetricPaths(paths, street);
    EXPECT_EQ(paths.front(), L"/*/street/turnbay");

    // The stripe's edges follow its line width: 5 gives 6, 1 keeps them, no line keeps them.
    struct EdgeCase {
        uint16_t width;
        bool noLine;
        int16_t edge;
    } edges[] = {{5, false, 6}, {1, false, 9}, {40, true, 9}};
    for (const EdgeCase& c : edges) {
        // The edge width is set back to 9 for each case, a value that the width rule does not give
        // here, so an untouched edge can be told from a recalculated one. The line-off bit is set
        // or cleared explicitly, since the stripe is the same in all cases.
        stripe->mainOutline.EdgeWidth = 9;
        stripe->GetStyle().SetLineWeight(c.width);
        stripe->GetStyle().FlagBits = c.noLine ? uint8_t(stripe->GetStyle().FlagBits | 2)
                                               : uint8_t(stripe->GetStyle().FlagBits & ~2);
        StreetSvgDoc out;
        stripe->Dgm_ExportSvgInStreet(out.writer, out.state, L"");
        EXPECT_EQ(stripe->mainOutline.EdgeWidth, c.edge) << c.width;
        const pugi::xml_document parsed = out.Parsed();
        EXPECT_EQ(StreetAttr(parsed.child("svg").child("g").child("metadata"), "nkey"), std::to_string(stripe->GetId()));
    }
}

TEST(StreetSvgExport, MedianEndCaps)
{
    const std::vector<SPoint> four{{0, 0}, {10, 20}, {30, 20}, {40, 0}};
    // Kind 3 draws two paths whose stroke widths fit 2.5 times and half the given width in whole
    // units: 10 gives 25 and 5, 1 gives 2 and 0. Kinds 1 and 2, and a width of 0, give one path
    // without a stroke width. Three points, five points or kind 0 write no group at all, since one
    // cubic curve needs exactly four points.
    struct Case {
        std::vector<SPoint> points;
        int16_t kind;
        int32_t width;
        std::vector<std::string> strokes;  // "stroke-width" of each path; none: no group
        bool group;
    } cases[] = {
        {four, 3, 10, {"25", "5"}, true}, {four, 3, 1, {"2", "0"}, true}, {four, 1, 10, {""}, true},
        {four, 2, 10, {""}, true},        {four, 3, 0, {""}, true},       {{four.begin(), four.end() - 1}, 3, 10, {}, false},
        {{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}, 3, 10, {}, false},   {four, 0, 10, {}, false},
    };
    kSCInt area;
    for (const Case& c : cases) {
        StreetSvgDoc out;
        kSCInt::Dgm_ExportMedianEndCap(area, out.writer, c.points, c.width, c.kind);
        const pugi::xml_document parsed = out.Parsed();
        const pugi::xml_node g = parsed.child("svg").child("g");
        EXPECT_EQ(bool(g), c.group) << c.kind << " " << c.width;
        if (!g)
            continue;
        std::vector<std::string> strokes;
        for (pugi::xml_node p : g.children("path"))
            strokes.push_back(StreetAttr(p, "stroke-width"));
        EXPECT_EQ(strokes, c.strokes);
        // The four points are used as start, two control points and end of a single cubic Bezier.
        EXPECT_EQ(StreetAttr(g.child("path"), "d"), "M0,0 C10,20 30,20 40,0");
        EXPECT_EQ(StreetAttr(g.child("metadata"), "nversion"), "1");
    }
    // Without the automatic end-cap flag nothing is written though the caps hold points.
    area.startNosePoints = four;
    area.startNoseClass = 1;
    // Bit 2 of the flags switches the automatic caps on. Only the start nose holds points, so one
    // group is expected. The loop ends with the bit set, and the entry checked below relies on
    // that for "bmedianEndCapAuto".
    for (uint32_t flags : {0u, 2u}) {
        area.componentFlags = flags;
        StreetSvgDoc out;
        area.Dgm_ExportSvgInStreet(out.writer, out.state, L"");
        EXPECT_EQ(out.Parsed().child("svg").select_nodes("g").size(), flags ? 1u : 0u);
    }
    // The entry carries the keys, flags and both border lines.
    area.suppressStripes = 1;
    XmlCursor markup;
    markup.AddElem(L"isectarea");
    area.Dgm_WriteComponentMeta(markup);
    EXPECT_EQ(markup.GetAttrib(L"bsuppressStripes"), L"true");
    EXPECT_EQ(markup.GetAttrib(L"bmedianEndCapAuto"), L"true");
    EXPECT_EQ(markup.GetAttrib(L"sborder1").rfind(L"M", 0), 0u);
    std::vector<std::wstring> paths;
    kStrt street;
    area.AddComponentMetricPaths(paths, street);
    EXPECT_TRUE(paths.empty());
    // The path reports that stripes are shown in the intersection, so it appears as soon as the
    // suppression is lifted. The list was empty before, which makes the comparison exact.
    area.suppressStripes = 0;
    area.AddComponentMetricPaths(paths, street);
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"/*/street/showStripesInIntersection"}));
}

TEST(StreetSvgExport, NameAnchorAndStoredPosition)
{
    // Builds a fresh drawing for each call and returns the anchor's offset, the text's x and y,
    // and whether there is a text block. Property 73 holds a stored position as "x,y" and stays
    // unset for a null pointer.
    auto textPosition = [](const wchar_t* text, const wchar_t* stored, double offset) {
        auto drawing = StreetSvgDrawing(3);
        kStrt* street = StreetSvgStreet({0, 0}, {8000, 0});
        auto* name = new kSCName(text);
        name->offset = offset;
        if (stored)
            name->SetProperty(73, stored);
        street->components.SetNameComponent(name);
        StreetSvgLayer(*drawing).GetShapes().AddTail(street);
        const auto run = StreetSvgWrite(*drawing);
        const pugi::xml_node g = run->doc.select_node("//g[@jqv-agent='street']").node();
        const pugi::xml_node text_ = g.select_node(".//text").node();
        return std::make_tuple(StreetAttr(g.child("metadata"), "ntxtPosnAxisNorm"), StreetAttr(text_, "x"),
                               StreetAttr(text_, "y"), bool(g.select_node("g[@jqv-role='text']")));
    };
    const auto [norm, x, y, block] = textPosition(L"Main Street", nullptr, -12.34567);
    // The offset is written with six significant digits, so -12.34567 becomes -12.3457.
    EXPECT_EQ(norm, "-12.3457");
    ASSERT_TRUE(block);
    // The coordinates are written with a unit, like "120px", and atoi stops at the first letter.
    // This computed place is the base for the stored positions below.
    const int px = std::atoi(x.c_str()), py = std::atoi(y.c_str());
    // The threshold of a feet drawing at ratio 20 is 20 units.
    struct Case {
        // A stored position is kept while it is nearer than the threshold: 19 units away is taken
        // over, 20 is refused. A text without a comma or without numbers is refused too, and the
        // computed place is written instead. The cases use offset 0 but expect the place measured
        // at -12.34567, so here the offset must not move the text.
        std::wstring stored;
        std::string x, y;
    } cases[] = {
        {std::to_wstring(px + 19) + L"," + std::to_wstring(py), std::to_string(px + 19) + "px", y},
        {std::to_wstring(px + 20) + L"," + std::to_wstring(py), x, y},
        {std::to_wstring(px + 5), x, y},
        {L"abc,def", x, y},
    };
    for (const Case& c : cases) {
        const auto got = textPosition(L"Main Street", c.stored.c_str(), 0);
        EXPECT_EQ(std::get<1>(got), c.x) << Unicode::ToUtf8(c.stored);
        EXPECT_EQ(std::get<2>(got), c.y) << Unicode::ToUtf8(c.stored);
    }
    // A name of blanks alone writes no text block, but the metadata still carries the offset, here
    // 0.
    const auto blank = textPosition(L"   ", nullptr, 0);
    EXPECT_FALSE(std::get<3>(blank));
    EXPECT_EQ(std::get<0>(blank), "0");
}

TEST(StreetSvgExport, NameBlockKeepsItsFontSizeOnlyWithItsOwnFont)
{
    // Bit 0x10 of the include bits tells whether the name has a font size of its own. It is set or
    // cleared explicitly in both rounds, so the outcome does not hang on the default of a new
    // name.
    for (const bool ownFont : {true, false}) {
        auto drawing = StreetSvgDrawing(3);
        kStrt* street = StreetSvgStreet({0, 0}, {8000, 0});
        auto* name = new kSCName(L"Main Street");
        auto* own = static_cast<ksText*>(name->GetStyle().FindText());
        // A static_cast keeps a null pointer null, so testing after the cast still catches a name
        // without a text style.
        ASSERT_TRUE(own);
        own->IncludeBits = ownFont ? (own->IncludeBits | 0x10) : (own->IncludeBits & ~0x10u);
        street->components.SetNameComponent(name);
        StreetSvgLayer(*drawing).GetShapes().AddTail(street);
        const auto run = StreetSvgWrite(*drawing);
        const pugi::xml_node block = run->doc.select_node("//g[@jqv-agent='street']/g[@jqv-role='text']").node();
        ASSERT_TRUE(block) << ownFont;
        EXPECT_EQ(bool(block.attribute("font-size")), ownFont);
    }
}

TEST(CurbReturnSvgExport, CurveFormsAndTypeWords)
{
    // An arc needs a line width and a centre equally far from both ends. In the third case the
    // centre (100,100) is 100 from (0,100) and from (100,0), so the radius is 100. In the last it
    // is 100 from one end and 120 from the other, and the curve falls back to the quadratic form,
    // as it does for a width of 0 and for a centre on the apex.
    struct Case {
        SPoint b, centre;
        int lineWidth;
        const char* agent;
        const char* d;
    } cases[] = {
        {{0, 100}, {0, 0}, 40, "bezierQuadratic", "M0,100 Q0,0 100,0"},
        {{0, 100}, {100, 100}, 0, "bezierQuadratic", "M0,100 Q0,0 100,0"},
        {{0, 100}, {100, 100}, 4, "polyArc", "M0,100A100,100 0 1 0 100,0"},
        {{0, 120}, {100, 120}, 80, "bezierQuadratic", "M0,120 Q0,0 100,0"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<kCrbRet> corner(StreetSvgCorner(c.b, {0, 0}, {100, 0}));
        corner->arcCentre = c.centre;
        StreetSvgDoc out;
        // The width is set on the drawing, which the state points to; the corner's own line width
        // is left alone here.
        out.drawing.GetStyle().SetLineWeight(uint16_t(c.lineWidth));
        std::wstring path, agent;
        corner->BuildCurvePath(path, agent, out.state);
        EXPECT_EQ(Unicode::ToUtf8(agent), c.agent) << c.lineWidth;
        EXPECT_EQ(StreetSvgTrim(Unicode::ToUtf8(path)), c.d) << c.lineWidth;
        WorldRect extent{};
        corner->Dgm_ExportSvg(out.writer, out.state, extent);
        const pugi::xml_document parsed = out.Parsed();
        const pugi::xml_node g = parsed.child("svg").child("g");
        EXPECT_EQ(StreetAttr(g, "jqv-agent"), "curbReturn");
        EXPECT_EQ(StreetAttr(g.child("metadata"), "sptApex"), "0,0");
        EXPECT_EQ(StreetAttr(g.child("metadata"), "nversion"), "3");
        // This corner names no streets and the state has no layer, so there are no stripes to
        // list. The two paths do not depend on them.
        EXPECT_FALSE(g.child("metadata").child("streetstripes"));
        const auto paths = g.select_nodes("path");
        ASSERT_EQ(paths.size(), 2u);
        EXPECT_EQ(StreetAttr(paths[0].node(), "jqv-role"), "core");
        EXPECT_EQ(StreetAttr(paths[1].node(), "jqv-role"), "visibleCore");
        EXPECT_EQ(StreetAttr(paths[1].node(), "d"), c.d);
    }
    std::unique_ptr<kCrbRet> corner(StreetSvgCorner({0, 100}, {0, 0}, {100, 0}));
    corner->GetStyle().SetLineWeight(12);
    corner->setbackA = 100;
    // At a line width of 12, setbacks that differ by 2.9 still count as an arc and a difference of
    // 3 as a Bezier, so the limit is tested from both sides.
    corner->setbackB = 102.9;
    EXPECT_EQ(corner->GetTypeWord(), L"curbreturn/profile/arc");
    corner->setbackB = 103;
    EXPECT_EQ(corner->GetTypeWord(), L"curbreturn/profile/bezier");
    // Only 20 and 30 have names of their own. An unlisted value such as 15 is reported as paved,
    // just like 0.
    for (auto [code, name] : {std::pair{L"20", L"gravel"}, {L"30", L"dirt"}, {L"0", L"paved"}, {L"15", L"paved"}}) {
        corner->SetProperty(kStrt::kSurfaceProperty, code);
        EXPECT_EQ(corner->GetSurfaceName(), name);
    }
}

// The group's stroke width is the curb return's line width unless the shape metadata
// wrote a wider one; a switched-off line counts 0.
TEST(CurbReturnSvgExport, StrokeWidthIsTheWiderOfLineAndMetadata)
{
    // The drawing supplies 8 through the metadata, so the widths compared are 12 against 8, 0
    // against 8 for the line switched off, and 4 against 8.
    const struct {
        int line;
        bool lineOff;
        const char* want;
    } cases[] = {{12, false, "12"}, {12, true, "8"}, {4, false, "8"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.line << (c.lineOff ? " off" : ""));
        std::unique_ptr<kCrbRet> corner(StreetSvgCorner({0, 100}, {0, 0}, {100, 0}));
        corner->GetStyle().SetLineWeight(uint16_t(c.line));
        corner->GetStyle().IncludeBits &= ~1u;  // the width in force comes from the drawing
        if (c.lineOff)
            corner->GetStyle().FlagBits |= 2;
        StreetSvgDoc out;
        out.drawing.GetStyle().SetLineWeight(8);
        out.state.shapes.push_back(corner.get());  // top level: the metadata writes 8
        WorldRect extent{};
        corner->Dgm_ExportSvg(out.writer, out.state, extent);
        const pugi::xml_document parsed = out.Parsed();
        EXPECT_EQ(StreetAttr(parsed.child("svg").child("g"), "stroke-width"), c.want);
    }
}

// Ties curb returns to one stripe of a straight street and checks how far a setback may slide
// along it, then the stripe entries in the metadata. The layer has to be in the state, because the
// curb return knows its street and stripe by id and they are looked up there.
TEST(CurbReturnSvgExport, StreetStripesAndPathConstraints)
{
    kStrtLayer layer(L"Streets", nullptr);
    kStrt* street = new kStrt({0, 0}, {200, 0}, nullptr, 1, 10, 0, 0);
    layer.GetShapes().AddTail(street);
    kSCStrp* stripe = street->components.FirstStripe();
    // Both sides of the new curb return name the same street and the same stripe. The first
    // argument is the position of the apex along the stripe, the second that of the setback.
    auto onStripe = [&](double apexOffset, double setbackOffset) {
        kCrbRet* c = StreetSvgCorner({0, 100}, {0, 0}, {100, 0});
        c->streetA = c->streetB = uint32_t(street->GetId());
        c->borderA = c->borderB = uint32_t(stripe->GetId());
        c->crossA = c->crossB = apexOffset;
        c->tangentPosA = c->tangentPosB = setbackOffset;
        layer.GetShapes().AddTail(c);
        return c;
    };
    StreetSvgDoc out;
    out.state.layer = &layer;
    out.state.layerName = layer.GetName();
    kCrbRet* c = onStripe(50, 30);
    kCrbRet* neighbour = onStripe(10, 10);
    const double length = stripe->mainOutline.GetLength();
    // The positions used go up to 90, so a stripe longer than 150 keeps its ends from limiting the
    // ranges.
    ASSERT_GT(length, 150);
    // The setback at 30 lies before its own apex at 50, with the neighbour's apex at 10 on the
    // same side. The range stays one unit away from both: 10 + 1 = 11 to 50 - 1 = 49.
    EXPECT_EQ(c->GetPathConstraintRange(out.state, *street, *stripe, 50, 30), std::make_pair(11.0, 49.0));
    neighbour->crossA = neighbour->crossB = 90;
    // Now the setback at 50 lies behind the apex at 30, and the neighbour has moved to 90: 30 + 1
    // = 31 to 90 - 1 = 89. Apex and setback come from the arguments, so the curb return's own 50
    // and 30 need no change.
    EXPECT_EQ(c->GetPathConstraintRange(out.state, *street, *stripe, 30, 50), std::make_pair(31.0, 89.0));

    for (const wchar_t* debug : {L"true", L"false"}) {
        out.options[L"intersectionDebug"] = debug;
        // The same writer is used for both rounds, so the document is started again; otherwise the
        // second round would read the first round's group.
        out.markup.SetDoc(L"<svg/>");
        out.markup.FindElem();
        out.markup.IntoElem();
        WorldRect extent{};
        c->Dgm_ExportSvg(out.writer, out.state, extent);
        const pugi::xml_document parsed = out.Parsed();
        const pugi::xml_node list = parsed.child("svg").child("g").child("metadata").child("streetstripes");
        EXPECT_EQ(StreetAttr(list, "type"), "array");
        const auto entries = list.select_nodes("stripe");
        // There is one entry for each side of the corner, even though both sides name the same
        // stripe here.
        ASSERT_EQ(entries.size(), 2u);
        const pugi::xml_node first = entries[0].node();
        EXPECT_EQ(StreetAttr(first, "nkeyStripe"), std::to_string(stripe->GetId()));
        EXPECT_EQ(StreetAttr(first, "napexOffset"), "50");
        EXPECT_EQ(bool(first.attribute("sptStreetAxis")), debug[0] == L't');
        EXPECT_EQ(StreetAttr(first, "spathConstraint").rfind("M", 0), 0u);
    }
    // A curb return naming a deleted street keeps its paths but writes no stripes.
    c->streetB = 9999;
    out.markup.SetDoc(L"<svg/>");
    out.markup.FindElem();
    out.markup.IntoElem();
    WorldRect extent{};
    c->Dgm_ExportSvg(out.writer, out.state, extent);
    const pugi::xml_document parsed = out.Parsed();
    EXPECT_FALSE(parsed.child("svg").child("g").child("metadata").child("streetstripes"));
    EXPECT_EQ(parsed.child("svg").child("g").select_nodes("path").size(), 2u);
}

// Runs a corner with and without a saved surface group, each with the debug option off and on. The
// fill goes to the position saved under surface and layer name, not to the place where the writer
// stands.
TEST(CurbReturnSvgExport, CornerFillsOnlyInsideTheSurfaceGroup)
{
    std::unique_ptr<kCrbRet> corner(StreetSvgCorner({0, 100}, {0, 0}, {100, 0}));
    kLayer layer(L"Streets");
    for (bool group : {true, false}) {
        for (bool debug : {false, true}) {
            StreetSvgDoc out;
            out.state.layer = &layer;
            out.state.layerName = L"Streets";
            // The capital letters are on purpose: the option is expected to work in this spelling
            // as well as in the lower-case one used elsewhere.
            if (debug)
                out.options[L"intersectionDebug"] = L"TRUE";
            if (group) {
                // Imitates what a street leaves behind: a group with one path in it and the
                // position of that path saved. The key is made of a fixed word, the surface and
                // the layer's name, so it has to match the names used in the state.
                out.markup.AddElem(L"g");
                out.markup.IntoElem();
                out.markup.AddElem(L"path");
                out.markup.SavePos(L"streetsurfacepavedStreets");
                out.markup.OutOfElem();
            }
            out.markup.AddElem(L"g");  // where the layer writer stands
            corner->Dgm_ExportCornerFill(out.writer, out.state);
            const pugi::xml_document parsed = out.Parsed();
            const auto fills = StreetSvgAll(parsed, "//path[@jqv-role='crFill']");
            ASSERT_EQ(fills.size(), group ? 1u : 0u);
            // No position is saved under a key that did not exist.
            EXPECT_EQ(out.markup.RestorePos(L"streetsurfacepavedStreets"), group);
            if (!group)
                continue;
            // The outline follows the curb from (0,100) to (100,0), then returns in two cubic
            // curves by way of (-1,-1), one unit beyond the apex at (0,0). Their middle control
            // points, (50,0) and (0,50), lie halfway between tangent point and apex.
            EXPECT_EQ(StreetAttr(fills[0], "d"), "M0,100 Q0,0 100,0 C100,0 50,0 -1,-1 C0,50 0,100 0,100 Z");
            EXPECT_EQ(StreetAttr(fills[0].parent(), "jqv-agent"), "");
            EXPECT_EQ(StreetAttr(fills[0], "fill"), debug ? "#6699FF" : "");
        }
    }
}

// Intersection areas traced from the border pieces between curb returns: closed loops fill
// the group of their first curb return's surface, an open trace drops its first piece, and
// the curb returns no area covers fill their own corners.
TEST(StreetLayerSvgExport, SurfacesTraceClosedLoopsOfBorderPieces)
{
    struct Case {
        const char* name;
        // Each pair is a border piece from one corner to another. The triangle covers corners 0, 1
        // and 2, so corner 3 alone fills itself; with nothing closed, all four do. The gravel case
        // without a group draws no area, yet the three corners still count as covered and one
        // corner fill remains.
        std::vector<std::pair<int, int>> pieces;  // corner indexes 0..3, -1 = no curb return
        bool gravelFirst;
        bool gravelGroup;
        size_t pavedFills, gravelFills, cornerFills;
    };
    const Case cases[] = {
        {"closed triangle", {{0, 1}, {1, 2}, {2, 0}}, false, false, 1, 0, 1},
        {"two pieces close nothing", {{0, 1}, {1, 2}}, false, false, 0, 0, 4},
        {"open trace drops its first piece", {{0, 3}, {0, 1}, {1, 2}, {2, 0}}, false, false, 1, 0, 1},
        {"piece without a second curb return is skipped", {{0, 1}, {1, -1}, {1, 2}, {2, 0}}, false, false, 1, 0, 1},
        {"gravel area in its own group", {{0, 1}, {1, 2}, {2, 0}}, true, true, 0, 1, 1},
        {"area without its surface group is dropped", {{0, 1}, {1, 2}, {2, 0}}, true, false, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreetSvgDoc out;
        kStrtLayer layer(L"Streets", nullptr);
        kStrt* street = StreetSvgStreet({0, 0}, {8000, 0});
        layer.GetShapes().AddTail(street);
        std::vector<kCrbRet*> corners{StreetSvgCorner({0, 100}, {0, 0}, {100, 0}),
                                      StreetSvgCorner({1000, 100}, {1000, 0}, {900, 0}),
                                      StreetSvgCorner({1000, 900}, {1000, 1000}, {900, 1000}),
                                      StreetSvgCorner({0, 900}, {0, 1000}, {100, 1000})};
        // Only the first corner of the loop is made gravel. That is enough to move the whole area,
        // because its surface is taken from the first curb return.
        if (c.gravelFirst)
            corners[0]->SetPropertyInt(kStrt::kSurfaceProperty, 20);
        for (kCrbRet* corner : corners)
            layer.GetShapes().AddTail(corner);
        // Index -1 becomes id 0, which stands for no curb return at that end of the piece.
        auto id = [&](int i) { return i < 0 ? 0u : uint32_t(corners[size_t(i)]->GetId()); };
        for (auto [a, b] : c.pieces) {
            auto line = std::make_shared<kBrkLn>();
            line->id1 = id(a);
            line->id2 = id(b);
            line->p1 = corners[size_t(a)]->apex;
            line->p2 = b < 0 ? SPoint{500, 500} : corners[size_t(b)]->apex;
            street->breakLines.push_back(line);
        }
        out.state.layer = &layer;
        out.state.layerName = L"Streets";
        for (const wchar_t* surface : {L"paved", L"gravel"}) {
            // Without its group there is no saved position for gravel, which is the situation the
            // last case needs.
            if (std::wstring(surface) == L"gravel" && !c.gravelGroup)
                continue;
            out.markup.AddElem(L"g");
            out.markup.SetAttrib(L"id", surface);
            out.markup.IntoElem();
            out.markup.AddElem(L"path");
            out.markup.SavePos(L"streetsurface" + std::wstring(surface) + L"Streets");
            out.markup.OutOfElem();
        }
        out.markup.AddElem(L"g");
        layer.WriteSurfaces(out.writer, out.state);
        const pugi::xml_document parsed = out.Parsed();
        const auto paved = StreetSvgAll(parsed, "//g[@id='paved']/path[@jqv-role='isectFill']");
        EXPECT_EQ(paved.size(), c.pavedFills);
        EXPECT_EQ(StreetSvgAll(parsed, "//g[@id='gravel']/path[@jqv-role='isectFill']").size(), c.gravelFills);
        EXPECT_EQ(StreetSvgAll(parsed, "//path[@jqv-role='crFill']").size(), c.cornerFills);
        for (pugi::xml_node p : paved) {
            const std::string d = StreetAttr(p, "d");
            // The two last characters show that the outline was closed. The empty fill means that
            // the path takes its colour from the group.
            EXPECT_EQ(d.substr(d.size() - 2), " Z");
            EXPECT_EQ(StreetAttr(p, "fill"), "");
        }
        // The layer's own pieces stay as they were.
        EXPECT_EQ(street->breakLines.size(), c.pieces.size());
    }
}

// The conversion's preparation recalculates the street layer with its fixed setbacks;
// beside a gravel street, paved streets without a fill become white.
TEST(StreetLayerSvgExport, PreparationRecalculatesStreets)
{
    const StreetSvgLibraryBuild library;
    for (bool withGravel : {false, true}) {
        // At 762 units per foot a lane of 9144 units is 12 feet wide.
        auto drawing = std::make_unique<kDrawing>(L"Scene", DgmScale(2, 2, 20.0, 762));
        drawing->SetPropertyInt(82, 3);
        kLayer& streets = *drawing->AddLayer(L"Streets");
        kStrt* across = new kStrt({-50000, 0}, {50000, 0}, nullptr, 2, 9144, 0, 0);
        streets.GetShapes().AddTail(across);
        streets.GetShapes().AddTail(new kStrt({0, -50000}, {0, 50000}, nullptr, 2, 9144, 0, 0));
        if (withGravel) {
            // The gravel street lies at x = 200000, far beyond the end of the other one at 50000.
            // It crosses nothing, so the number of curb returns stays the same.
            kStrt* gravel = new kStrt({200000, -50000}, {200000, 50000}, nullptr, 1, 9144, 0, 0);
            gravel->SetPropertyInt(kStrt::kSurfaceProperty, 20);
            streets.GetShapes().AddTail(gravel);
        }
        CMerrowindDoc doc;
        kBroadcastResources record;
        record.document = &doc;
        record.workbook = doc.GetWorkbook();
        SvgOptionMap options{{L"legacyIsect", L"true"}};
        drawing->Dgm_PrepareForSvg(record, options);
        // The layer is looked up again after the preparation, because the check is about the kind
        // of layer that the drawing holds by then.
        auto* layer = dynamic_cast<kStrtLayer*>(drawing->FindLayer(L"Streets"));
        ASSERT_TRUE(layer);
        ASSERT_EQ(layer->CurbReturns().size(), 4u);
        // A paved corner is set back 5 feet (762 units per foot) from the apex.
        const kCrbRet* c = layer->CurbReturns().front();
        // 5 * 762 = 3810 units are expected, with 2 units allowed for rounding to whole
        // coordinates.
        EXPECT_NEAR(SPoint::Distance(c->apex, c->tangentA), 5 * 762, 2);
        viColor fill;
        // No fill was given to this street, so finding one afterwards means that the preparation
        // supplied it.
        EXPECT_EQ(across->GetStyle().GetFillColor(fill), withGravel);
    }
}

// Between the first and the last street, crosswalks and other shapes go above the last
// street in their order; streets and other wrapped figures stay where they are.
TEST(StreetLayerSvgExport, PreparationLiftsShapesAboveTheLastStreet)
{
    const StreetSvgLibraryBuild library;
    auto drawing = std::make_unique<kDrawing>(L"Scene", DgmScale(2, 2, 20.0, 762));
    kLayer& streets = *drawing->AddLayer(L"Streets");
    auto& shapes = streets.GetShapes();
    const int32_t first = shapes.AddTail(new kStrt({-50000, 0}, {50000, 0}, nullptr, 2, 9144, 0, 0));
    const int32_t rect = shapes.AddTail(new kCfWrap(new cfRect(SPoint(0, 30000), 400, 200, 0.0)));
    const int32_t walk = shapes.AddTail(new kCfWrap(new cfCrossWalk(olLn(SPoint(0, 60000), SPoint(1000, 60000)), 200)));
    const int32_t middle = shapes.AddTail(new kStrt({-50000, 90000}, {50000, 90000}, nullptr, 2, 9144, 0, 0));
    const int32_t stripe = shapes.AddTail(new kCfWrap(new cfCrossWalk(olLn(SPoint(0, 95000), SPoint(1000, 95000)), 200)));
    const int32_t last = shapes.AddTail(new kStrt({-50000, 120000}, {50000, 120000}, nullptr, 2, 9144, 0, 0));
    const int32_t above = shapes.AddTail(new kCfWrap(new cfRect(SPoint(0, 150000), 400, 200, 0.0)));
    CMerrowindDoc doc;
    kBroadcastResources record;
    record.document = &doc;
    record.workbook = doc.GetWorkbook();
    SvgOptionMap options{{L"legacyIsect", L"true"}};
    drawing->Dgm_PrepareForSvg(record, options);
    std::vector<int32_t> order;
    for (const kShape* s : drawing->FindLayer(L"Streets")->GetShapes().Shapes())
        if (!s->GetRuntimeClass()->IsDerivedFromNamed("kCrbRet"))
            order.push_back(s->GetId());
    EXPECT_EQ(order, (std::vector<int32_t>{first, rect, middle, last, walk, stripe, above}));
}

// The layers the conversion's preparation leaves by scene type: a street layer always, a
// map layer for incident scenes, the person or vehicle layer as "Symbols", labels merged
// into "Symbols" only when there is one, and map shapes beneath the street shapes.
TEST(StreetLayerSvgExport, PreparationArrangesTheLayers)
{
    // Each row gives a scene type, the layers before and the layers after, in drawing order.
    // "Person" becomes "Symbols" for type 2 but keeps its name for type 1, where "Labels" then
    // stays a layer as well. Type 2 also switches the minimum stroke width off, with or without a
    // person layer.
    struct Row {
        int32_t sceneType;
        std::vector<std::wstring> layers;
        std::vector<std::wstring> after;
        bool thinStrokesOff;
    };
    const Row rows[] = {
        {3, {}, {L"Streets", L"Map"}, false},
        {1, {}, {L"Streets"}, false},
        {2, {L"Person", L"Labels"}, {L"Symbols", L"Streets"}, true},
        {5, {L"Vehicle", L"Labels"}, {L"Symbols", L"Streets"}, false},
        {2, {L"Labels"}, {L"Labels", L"Streets"}, true},
        {1, {L"Person", L"Labels"}, {L"Person", L"Labels", L"Streets"}, false},
        {3, {L"Map", L"Symbols", L"Labels"}, {L"Map", L"Symbols", L"Streets"}, false},
    };
    for (const Row& r : rows) {
        auto drawing = std::make_unique<kDrawing>(L"Scene", DgmScale(2, 2, 10.0, 762));
        drawing->SetPropertyInt(82, r.sceneType);
        for (const std::wstring& name : r.layers) {
            kLayer* layer = drawing->AddLayer(name);
            // Two shapes in each of these layers make it possible to tell by counting whether a
            // layer was merged, emptied or left alone.
            if (name == L"Labels" || name == L"Map")
                for (int i = 0; i < 2; ++i)
                    layer->GetShapes().AddTail(new kCfWrap(new cfRect(SPoint(1000 * i, 0), 400, 200, 0.0)));
        }
        const kLayer* map = drawing->FindLayer(L"Map");
        // The counts are taken before the preparation, because it empties or removes these layers.
        const size_t mapShapes = map ? map->GetShapes().GetCount() : 0;
        const bool labels = drawing->FindLayer(L"Labels") != nullptr;
        CMerrowindDoc doc;
        kBroadcastResources record;
        record.document = &doc;
        record.workbook = doc.GetWorkbook();
        SvgOptionMap options{{L"legacyIsect", L"true"}};
        drawing->Dgm_PrepareForSvg(record, options);
        std::vector<std::wstring> names;
        for (kLayer* l : drawing->GetLayers())
            names.push_back(l->GetName());
        EXPECT_EQ(names, r.after) << r.sceneType;
        // The count is tested first, so reading the option with square brackets does not add a
        // missing key.
        EXPECT_EQ(options.count(L"ensureMinStrokeWidth") && options[L"ensureMinStrokeWidth"] == L"false",
                  r.thinStrokesOff)
            << r.sceneType;
        const DgmScale& scale = drawing->GetScale();
        // The drawing starts at ratio 10, and in each row the preparation is expected to raise it
        // to 20.
        EXPECT_EQ(scale.ratio, 20.0);
        EXPECT_NE(dynamic_cast<kStrtLayer*>(drawing->FindLayer(L"Streets")), nullptr);
        if (const kLayer* symbols = drawing->FindLayer(L"Symbols"); symbols && labels) {
            // The symbols layer held no shapes of its own in these rows, so the two found here
            // came from "Labels".
            EXPECT_EQ(symbols->GetShapes().GetCount(), 2u) << r.sceneType;
        }
        if (mapShapes) {
            EXPECT_TRUE(drawing->FindLayer(L"Map")->GetShapes().IsEmpty());
            // No row puts a street on the drawing, so the street layer holds just the shapes taken
            // from the map layer.
            EXPECT_EQ(drawing->FindLayer(L"Streets")->GetShapes().GetCount(), mapShapes);
        }
    }
}

// An X crossing with its curb returns drawn by both renderers; the intersection area's
// loop joins the paved surface group.
TEST(InkStreetSvgExport, CrossingDrawsWhatTheProgramDraws)
{
    // Declared before the drawing, so the library's build is in force while the drawing is made
    // and is put back after the drawing is gone.
    const StreetSvgLibraryBuild library;
    auto drawing = StreetSvgDrawing(3);
    kLayer& layer = StreetSvgLayer(*drawing);
    layer.GetShapes().AddTail(new kStrt({0, 5000}, {10000, 5000}, nullptr, 2, 1000, 0, 0));
    layer.GetShapes().AddTail(new kStrt({5000, 0}, {5000, 10000}, nullptr, 2, 1000, 0, 0));
    for (kShape* s : layer.GetShapes().Shapes())
        s->GetStyle().SetLineWeight(40);
    // The writer does not work out crossings itself here: the curb returns and border pieces must
    // exist before the drawing is rendered by either side.
    ASSERT_TRUE(layer.RecalcStreets(&drawing->GetScale(), {{L"legacyIsect", L"true"}}));
    ASSERT_EQ(static_cast<kStrtLayer&>(layer).CurbReturns().size(), 4u);
    const WorldRect region{0, 10000, 10000, 0};
    OmbrelInk::InkWindow window;
    const OmbrelInk::InkMask program = OmbrelInk::DrawingInk(*drawing, region, 200, window);
    // Both masks must hold a fair number of marked points, as two blank pictures would match
    // perfectly.
    ASSERT_GT(program.Count(), 100u);
    const auto run = StreetSvgWrite(*drawing);
    EXPECT_EQ(StreetSvgAll(run->doc, "//g[@jqv-agent='curbReturn']").size(), 4u);
    EXPECT_EQ(StreetSvgAll(run->doc, "//g[@jqv-agent='streetSurface']").size(), 1u);
    // The crossing closes one intersection loop; its corners need no fills of their own.
    EXPECT_EQ(StreetSvgAll(run->doc, "//g[@jqv-agent='streetSurface']/path[@jqv-role='isectFill']").size(), 1u)
        << run->utf8;
    EXPECT_EQ(StreetSvgAll(run->doc, "//path[@jqv-role='crFill']").size(), 0u);
    EXPECT_EQ(run->svg.find(L"nan"), std::wstring::npos);
    // The window filled by the first rendering is passed on with its size, so both masks use the
    // same grid and can be compared point by point.
    const OmbrelInk::InkMask written = OmbrelInk::SvgInk(run->svg, window, program.width, program.height);
    ASSERT_EQ(written.width, program.width);
    ASSERT_GT(written.Count(), 100u);
    // Compares in both directions: the first check finds marks that only the SVG has, the second
    // those it lacks. Marks within a distance of 2 count as matched, and fewer than one in fifty
    // may be left over, for instance fewer than 100 of 5000.
    EXPECT_LT(OmbrelInk::UnmatchedInk(written, program, 2), written.Count() / 50) << run->utf8;
    EXPECT_LT(OmbrelInk::UnmatchedInk(program, written, 2), program.Count() / 50);
}

// The block reader's seed of this family: a crossing; VISTREL_WRITE_SEEDS writes it again.
TEST(BlockSeedsStreetSvgExport, CrossingSeedConverts)
{
    const StreetSvgLibraryBuild library;
    auto drawing = StreetSvgDrawing(3);
    kLayer& layer = StreetSvgLayer(*drawing);
    kStrt* a = new kStrt({0, 5000}, {10000, 5000}, nullptr, 2, 1000, 300, 1);
    a->components.SetNameComponent(new kSCName(L"First Avenue"));
    layer.GetShapes().AddTail(a);
    layer.GetShapes().AddTail(new kStrt({5000, 0}, {5000, 10000}, nullptr, 1, 1000, 0, 0));
    layer.RecalcStreets(&drawing->GetScale(), {{L"legacyIsect", L"true"}});
    const std::unique_ptr<ShapeMemBlock> block = OmbrelSeeds::StoredSeed("crossing", *drawing);
    ASSERT_TRUE(block);
    // The text is searched for "nan" because a failed calculation would still give well-formed
    // markup and pass the parser.
    const auto run = StreetSvgWrite(*drawing);
    EXPECT_EQ(run->svg.find(L"nan"), std::wstring::npos);
    EXPECT_EQ(StreetSvgAll(run->doc, "//g[@jqv-agent='street']").size(), 2u);
}

// python's xml.etree reads the components lists and the curb returns' street stripes of
// a crossing, and its math finds every arc corner's centre on both borders' normals.
TEST(CurbReturnSvgExport, CrossingReadByPython)
{
    const StreetSvgLibraryBuild library;
    // Scene type 3 is needed here: the script looks streets up by the "nkey" of their metadata,
    // which types 1 and 9 do not write.
    auto drawing = StreetSvgDrawing(3);
    kLayer& layer = StreetSvgLayer(*drawing);
    layer.GetShapes().AddTail(new kStrt({-20000, 0}, {20000, 0}, nullptr, 2, 1200, 0, 0));
    layer.GetShapes().AddTail(new kStrt({0, -20000}, {0, 20000}, nullptr, 1, 1200, 0, 0));
    for (kShape* s : layer.GetShapes().Shapes())
        s->GetStyle().SetLineWeight(40);
    drawing->GetStyle().SetLineWeight(40);
    layer.RecalcStreets(&drawing->GetScale(), {});
    // The empty options are passed explicitly, since the default of the helper would switch
    // "legacyIsect" on and no longer match the recalculation above.
    const auto run = StreetSvgWrite(*drawing, {});
    // The centre of an arc is worked out from its path alone: from the middle of the chord it goes
    // k along the normal, with the side chosen by the two flags. For "M0,100A100,100 0 1 0 100,0"
    // the middle is (50,50), h and k are both about 70.7, and the centre is (100,100). It shares y
    // with the first point and x with the second, as the last assertion demands.
    const std::string script = R"PY(
import math, re, sys
import xml.etree.ElementTree as ET
root = ET.fromstring(sys.stdin.read())
for el in root.iter():
    el.tag = el.tag.split('}')[-1]
streets = {}
for g in root.iter('g'):
    if g.get('jqv-agent') == 'street':
        meta = g.find('metadata')
        comps = [c.tag for c in meta.find('components')]
        for c in meta.find('components'):
            if c.tag == 'stripe':
                assert c.find('primary/patterns').get('type') == 'array', 'patterns'
        streets[meta.get('nkey')] = comps
corners = 0; arcs = 0
for g in root.iter('g'):
    if g.get('jqv-agent') != 'curbReturn':
        continue
    corners += 1
    entries = g.find('metadata/streetstripes').findall('stripe')
    assert len(entries) == 2 and all(e.get('nkeyStreet') in streets for e in entries), 'stripes'
    core = [p for p in g.findall('path') if p.get('jqv-role') == 'visibleCore'][0]
    d = core.get('d')
    if core.get('jqv-agent') != 'polyArc':
        continue
    arcs += 1
    n = [float(v) for v in re.findall(r'-?\d+(?:\.\d+)?', d)]
    bx, by, r, large, sweep, cx, cy = n[0], n[1], n[2], int(n[5]), int(n[6]), n[7], n[8]
    mx, my = (bx + cx) / 2, (by + cy) / 2; h = math.dist((bx, by), (cx, cy)) / 2
    k = math.sqrt(max(r * r - h * h, 0)); ux, uy = (cx - bx) / (2 * h), (cy - by) / (2 * h)
    s = 1 if large != sweep else -1
    ox, oy = mx - s * k * uy, my + s * k * ux
    # Axis-parallel borders: the centre shares a coordinate with each setback point
    # (within the rounding of whole units).
    assert min(abs(ox - bx), abs(oy - by)) <= 4 and min(abs(ox - cx), abs(oy - cy)) <= 4, d
print('%d streets %d corners %d arcs' % (len(streets), corners, arcs))
)PY";
    // A failed assertion ends python with a nonzero status, and Run then puts "python failed: "
    // before the output. The one comparison therefore covers the assertions as well as the counts.
    EXPECT_EQ(OmbrelPython::Run(script, run->utf8), "2 streets 4 corners 4 arcs\n") << run->utf8;
}
