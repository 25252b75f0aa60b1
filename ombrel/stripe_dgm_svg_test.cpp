// The editor's SVG form of lane shifts, stripes and free stripes: the offset-arc group
// and shift attributes, handle records, painted paths per pattern kind, the free
// stripe's group, checked against python's math and the program's renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/offset_arc.h"
#include "figures/outline_stripe.h"
#include "figures/poly_offset_arc.h"
#include "lines/free_stripe.h"
#include "ombrel/block_seed_test_util.h"
#include "ombrel/library_globals.h"
#include "ombrel/merrowind_doc.h"
#include "ombrel/python_test_util.h"
#include "ombrel/svg_export_test_util.h"
#include "ombrel/svg_ink_test_util.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/dgm_scale.h"
#include "shapes/shape.h"
#include "shapes/svg_writer.h"

namespace {

// A markup document positioned inside an "svg" root, with its writer and state.
struct StripeSvgDoc {
    // Member order matters: the writer is built from markup and options, and members are
    // initialized in declaration order, so both have to stand above it.
    XmlCursor markup;
    SvgOptionMap options;
    SvgWriter writer{markup, options};
    ShapePathContext state;
    DgmScale scale{2, 2, 20.0, 100};
    StripeSvgDoc()
    {
        // The cursor must be found on the root and then moved inside it before the first write.
        // The tests look their results up as children of "svg", so output written beside the root
        // would not be found.
        markup.SetDoc(L"<svg/>");
        markup.FindElem();
        markup.IntoElem();
        // The state points at this object's own scale. A copied or moved StripeSvgDoc would still
        // point at the scale of its source, so each test builds its document in place.
        state.scale = &scale;
    }
    // Parses the text as it stands at the call, so later writes need another call. The nodes read
    // from the result are only handles into it: the returned document must be kept in a variable
    // for as long as they are used. The parse result is not reported; after a failed parse,
    // lookups find missing nodes.
    pugi::xml_document Parsed()
    {
        pugi::xml_document doc;
        const std::string utf8 = Unicode::ToUtf8(markup.GetDoc());
        doc.load_buffer(utf8.data(), utf8.size());
        return doc;
    }
};

// A missing node or attribute reads as an empty string, because pugixml's null handles answer with
// "". A lookup chain such as child("svg").child("path") therefore needs no checks, but "" does not
// tell an absent attribute from an empty one.
std::string StripeSvgAttr(const pugi::xml_node& n, const char* name) { return n.attribute(name).value(); }

// Names come in document order, which lets the tests pin the order of the attributes as well as
// their presence.
std::vector<std::string> StripeSvgAttributeNames(const pugi::xml_node& n)
{
    std::vector<std::string> names;
    for (const pugi::xml_attribute a : n.attributes())
        names.emplace_back(a.name());
    return names;
}

// Starts from the default pattern, so fields not set here, such as mergeable, keep their defaults.
// The position is a fraction of the figure's length: 0.25 on a line of 1000 starts the run at 250.
// The width goes into innerGap, which spreads the double kinds and sizes the dots.
kStrpPtrn StripeSvgPattern(uint16_t kind, double position, double dash = 100, double gap = 50, uint16_t width = 0)
{
    kStrpPtrn p = olStrp::DefaultPattern();
    p.kind = kind;
    p.position = position;
    // With the first dash as long as the others and no first gap, the sequence begins with a full
    // dash right at the run's start. Tests that need another beginning change these two fields
    // afterwards.
    p.dash = p.firstDash = dash;
    p.gap = gap;
    p.firstGap = 0;
    p.innerGap = width;
    return p;
}

// Takes ownership of the raw figure, so callers pass a fresh "new" and must not delete it.
std::unique_ptr<olStrp> StripeSvgOn(outlineFigure* figure, std::initializer_list<kStrpPtrn> patterns)
{
    auto stripe = std::make_unique<olStrp>(std::unique_ptr<outlineFigure>(figure));
    // The stripe must hold exactly the given patterns, so whatever its constructor put in is
    // dropped first. Each pattern is then copied to the heap, since the initializer list's
    // elements die with the calling expression.
    stripe->Patterns.RemoveAll();
    for (const kStrpPtrn& p : patterns)
        stripe->Patterns.items.push_back(std::make_unique<kStrpPtrn>(p));
    // Comes after the patterns are in place. The double kinds are painted on the left and right
    // edges, and without edges they paint nothing.
    stripe->RecalcEdges();
    return stripe;
}

// The painted path's "d" of a stripe (empty when it writes no element).
std::string StripeSvgPaintedPath(const olStrp& stripe, std::wstring_view role = L"painted", int lineWidth = 0)
{
    StripeSvgDoc doc;
    // A bare stripe has no shape style to take a line width from, so a drawing's style supplies
    // it. The state only points at this local drawing, which has to outlive the export below.
    kDrawing drawing(L"Scene", DgmScale(2, 2, 20.0, 100));
    drawing.GetStyle().SetLineWeight(uint16_t(lineWidth));
    doc.state.drawing = &drawing;
    stripe.Dgm_ExportSvg(doc.writer, doc.state, role);
    // Only the first path under the root is read. The temporary document lives until the end of
    // this statement, and the attribute is returned as a string copy, so nothing refers to the
    // freed tree.
    return StripeSvgAttr(doc.Parsed().child("svg").child("path"), "d");
}

// The drawing's document as the writers leave it.
std::wstring StripeSvgWritten(kDrawing& drawing)
{
    return OmbrelSvgTest::WrittenDocument(drawing, {{L"legacyIsect", L"true"}});
}

std::unique_ptr<kDrawing> StripeSvgDrawing()
{
    auto drawing = std::make_unique<kDrawing>(L"Scene", DgmScale(2, 2, 20.0, 100));
    // StripeSvgShapes takes the first layer of the drawing, so at least one has to exist before
    // shapes are added.
    drawing->AddLayer(L"Lines");
    return drawing;
}

// Needs a drawing with a layer. The reference belongs to the drawing and must not be used after it
// is gone.
kShapeColl& StripeSvgShapes(kDrawing& d) { return d.GetLayers().front()->GetShapes(); }

// Returns an unowned shape: the caller either wraps it in a unique_ptr or hands it to a drawing's
// shape list. The stripe part is filled the same way as in StripeSvgOn, and the line width goes
// into the shape's own style.
kFrStrp* StripeSvgFreeStripe(outlineFigure* figure, std::initializer_list<kStrpPtrn> patterns, uint16_t lineWidth)
{
    auto* shape = new kFrStrp(figure);
    shape->Stripe().Patterns.RemoveAll();
    for (const kStrpPtrn& p : patterns)
        shape->Stripe().Patterns.items.push_back(std::make_unique<kStrpPtrn>(p));
    shape->Stripe().RecalcEdges();
    shape->GetStyle().SetLineWeight(lineWidth);
    return shape;
}

} // namespace

// The expected radius is twice the shift's size times the factor, without the fraction: 2 x 12.5 x
// 1.33 = 33.25 gives 33, and 25 gives 66. The sign of the shift does not matter to it. A shift of
// 3 is corrected to 0, while a factor of 0 keeps the shift of 40 but takes the radius away; both
// then draw a single piece instead of four.
TEST(OffsetArcSvgExport, GroupCarriesTheCorrectedValues)
{
    struct Case {
        double offset, factor;
        const char *stopOffset, *radius;
        size_t drawn;  // pieces of the drawn path
    } cases[] = {
        {12.5, 1.33, "12.5", "33", 4}, {25, 1.33, "25", "66", 4}, {-12.5, 1.33, "-12.5", "33", 4},
        {3, 1.33, "0", "0", 1},        {40, 0, "40", "0", 1},
    };
    for (const Case& c : cases) {
        olOffsetArc arc(olArc(SPoint(0, 0), SPoint(1000, 0)), c.offset, c.factor, 0.5);
        EXPECT_EQ(arc.OutlinePath.Segments.size(), c.drawn) << c.offset;
        StripeSvgDoc doc;
        arc.Dgm_ExportGroup(doc.writer, doc.state, L"core");
        // Kept in a variable because g, meta and axis below are handles into this document.
        const pugi::xml_document parsed = doc.Parsed();
        const pugi::xml_node g = parsed.child("svg").child("g");
        EXPECT_EQ(StripeSvgAttr(g, "jqv-role"), "core");
        EXPECT_EQ(StripeSvgAttr(g, "jqv-agent"), "offsetArc");
        const pugi::xml_node meta = g.child("metadata");
        EXPECT_EQ(StripeSvgAttr(meta, "nversion"), "1");
        EXPECT_EQ(StripeSvgAttr(meta, "nstopOffset"), c.stopOffset) << c.offset;
        EXPECT_EQ(StripeSvgAttr(meta, "ntransitionRadius"), c.radius) << c.offset;
        EXPECT_EQ(StripeSvgAttr(meta, "ntransitionLengthFactor"), c.factor == 0 ? "0" : "1.33");
        EXPECT_EQ(StripeSvgAttr(meta, "ntransitionPercentFromStart"), "0.5");
        // Without a shift the centre lies on the base at the percent.
        if (c.drawn == 1) {
            EXPECT_EQ(StripeSvgAttr(meta, "stransitionMidPoint"), "500,0");
        }
        // The group's order is metadata, axis, drawn path. The axis is the unshifted base line, so
        // its path is the same for every case, whatever the shift.
        const pugi::xml_node axis = meta.next_sibling("path");
        EXPECT_EQ(StripeSvgAttr(axis, "jqv-role"), "axis");
        EXPECT_EQ(StripeSvgAttr(axis, "d"), "M0,0 L1000,0");
        EXPECT_EQ(StripeSvgAttr(axis.next_sibling("path"), "jqv-role"), "drawPath");
    }
    // A base circle too large for the shift is made straight: defined numbers only.
    olOffsetArc huge(olArc(SPoint(0, 0), SPoint(1000, 0), 1, SPoint(500, -1073741800)), 200, 1.33, 0.5);
    StripeSvgDoc hugeDoc;
    huge.Dgm_ExportGroup(hugeDoc.writer, hugeDoc.state, L"core");
    // An undefined number would show up as "nan" or "inf" somewhere in the text, so the whole
    // document is searched instead of single attributes. This works as long as no element or
    // attribute name contains those letters.
    const std::wstring hugeText = hugeDoc.markup.GetDoc();
    EXPECT_EQ(hugeText.find(L"nan"), std::wstring::npos) << Unicode::ToUtf8(hugeText);
    EXPECT_EQ(hugeText.find(L"inf"), std::wstring::npos);
    EXPECT_TRUE(huge.BaseArc.IsStraight());

    // An empty role leaves the attribute out of the group altogether, while the axis inside still
    // carries its own.
    olOffsetArc arc(olArc(SPoint(0, 0), SPoint(1000, 0)), 12.5, 1.33, 0.5);
    StripeSvgDoc doc;
    arc.Dgm_ExportGroup(doc.writer, doc.state, L"");
    const pugi::xml_document parsed = doc.Parsed();
    const pugi::xml_node g = parsed.child("svg").child("g");
    EXPECT_FALSE(g.attribute("jqv-role"));
    EXPECT_EQ(StripeSvgAttr(g.child("path"), "jqv-role"), "axis");
}

// The drawn path of a shift, read back by python: straight runs at -D and +D, two arcs
// of the transition radius, each joint tangent (directions agree within a degree).
TEST(OffsetArcSvgExport, TransitionArcsAreTangentInPython)
{
    // Both signs are tried because the sign decides which side the path starts on. The radii are 2
    // x 200 x 1.33 = 532 and 2 x 150 x 1.33 = 399, which leaves room on a base of 4000 for a
    // straight run at each end.
    for (double offset : {200.0, -150.0}) {
        olOffsetArc arc(olArc(SPoint(0, 0), SPoint(4000, 0)), offset, 1.33, 0.4);
        StripeSvgDoc doc;
        arc.Dgm_ExportSvg(doc.writer, doc.state, L"drawPath");
        const std::string d = StripeSvgAttr(doc.Parsed().child("svg").child("path"), "d");
        // The script rebuilds each arc's centre from its end points, radius and flags: the centre
        // lies k from the chord's middle, on the side chosen by whether the large and sweep flags
        // differ. Rounded end points can make half the chord longer than the radius, hence the max
        // with 0. An arc's direction is its radius turned a quarter, forward for sweep 1 and
        // backward for sweep 0. Differences are wrapped to half a turn either way, so 359 degrees
        // against 0 counts as 1.
        const std::string script = R"PY(
import math, re, sys
d = sys.stdin.read()
tok = re.findall(r'[MLA]|-?\d+(?:\.\d+)?', d)
segs = []; i = 0; cur = None
while i < len(tok):
    t = tok[i]
    if t == 'M': cur = (float(tok[i+1]), float(tok[i+2])); i += 3
    elif t == 'L':
        p = (float(tok[i+1]), float(tok[i+2])); segs.append(('L', cur, p, None)); cur = p; i += 3
    else:
        r = float(tok[i+1]); large = int(tok[i+4]); sweep = int(tok[i+5]); p = (float(tok[i+6]), float(tok[i+7]))
        mx, my = (cur[0]+p[0])/2, (cur[1]+p[1])/2; h = math.dist(cur, p)/2
        k = math.sqrt(max(r*r-h*h, 0)); ux, uy = (p[0]-cur[0])/(2*h), (p[1]-cur[1])/(2*h)
        s = 1 if (large != sweep) else -1
        c = (mx - s*k*uy, my + s*k*ux)
        segs.append(('A', cur, p, (c, r, sweep))); cur = p; i += 8
def direction(seg, at_end):
    kind, a, b, arc = seg
    if kind == 'L': return math.atan2(b[1]-a[1], b[0]-a[0])
    c, r, sweep = arc; p = b if at_end else a
    rad = math.atan2(p[1]-c[1], p[0]-c[0])
    return rad + (math.pi/2 if sweep == 1 else -math.pi/2)
out = [''.join(s[0] for s in segs)]
for x, y in zip(segs, segs[1:]):
    diff = (direction(x, True) - direction(y, False) + math.pi) % (2*math.pi) - math.pi
    out.append('tangent' if abs(diff) < math.radians(1) else 'kink %.3f' % diff)
out.append('%d %d' % (round(segs[0][1][1]), round(segs[-1][2][1])))
print(' '.join(out))
)PY";
        const int D = int(std::abs(offset));
        // A positive shift starts at -D and ends at +D, a negative one the other way round: 200
        // gives "-200 200" and -150 gives "150 -150".
        const std::string ends = offset > 0 ? std::to_string(-D) + " " + std::to_string(D)
                                            : std::to_string(D) + " " + std::to_string(-D);
        // LAAL stands for line, arc, arc, line, which has three joints and so three "tangent"
        // words. The newline is the one python's print adds.
        EXPECT_EQ(OmbrelPython::Run(script, d), "LAAL tangent tangent tangent " + ends + "\n") << d;
    }
}

// The shift handle moves are the model's: dragging the start outward by x adds x / 2 to
// the shift and keeps the far end where it was.
TEST(OffsetArcSvgExport, StartHandleDragKeepsTheFarEnd)
{
    olOffsetArc arc(olArc(SPoint(0, 0), SPoint(4000, 0)), 100, 1.33, 0.5);
    const SPoint end = arc.GetEndPoint();
    const SPoint start = arc.GetStartPoint();
    // The numbers below hold only if the shifted start lies at y -100, so the test stops here
    // otherwise.
    ASSERT_EQ(start, SPoint(0, -100));
    // Moves the start handle, number 7, from y -100 to -160. The far end stays at 100, so the two
    // runs are now 260 apart and half of that is 130. The base has to move along to y -30, midway
    // between them.
    arc.MoveHandle(SPoint(start.x, start.y - 60), 7, 0, 0.0);
    EXPECT_DOUBLE_EQ(arc.HalfOffset, 130);
    EXPECT_EQ(arc.GetEndPoint(), end);
    StripeSvgDoc doc;
    arc.Dgm_ExportGroup(doc.writer, doc.state, L"core");
    const pugi::xml_document parsed = doc.Parsed();
    EXPECT_EQ(StripeSvgAttr(parsed.child("svg").child("g").child("metadata"), "nstopOffset"), "130");
}

// The result is a whole degree from 0 to 359. 6.2828 is 359.98 degrees, which rounds to a full
// turn and is written as 0, and a negative quarter turn becomes 270. 10.5 degrees goes down to 10
// and 10.6 up to 11. Not a number gives 0. So does an angle more than four turns below zero, where
// a plain reduction to one turn would give 303.
TEST(OffsetArcSvgExport, TangentsInWholeDegrees)
{
    const double degree = 0.017453293;
    struct Case {
        double radians;
        int degrees;
    } cases[] = {
        {6.2828, 0},       {std::numbers::pi / 2, 90}, {-std::numbers::pi / 2, 270}, {10.5 * degree, 10},
        {10.6 * degree, 11}, {-4 * 6.28318531 - 1, 0}, {std::nan(""), 0},              {0.004, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripeHandleTangent(c.radians), c.degrees) << c.radians;
}

TEST(PolyOffsetArcSvgExport, OffsetAttributesInOrder)
{
    const olPolyArc base(std::vector<SPoint>{{0, 0}, {2000, 0}, {2000, 2000}, {4000, 2000}});
    // The chain adds attributes to the current element only, so an item is created first to carry
    // them. Names and value are copied out as strings before the parsed document goes away.
    auto names = [](const olPolyOffsetArc& chain) {
        StripeSvgDoc doc;
        doc.markup.AddElem(L"item");
        chain.Dgm_AddOffsetMetadata(doc.markup);
        pugi::xml_document parsed = doc.Parsed();
        return std::make_pair(StripeSvgAttributeNames(parsed.child("svg").child("item")),
                              StripeSvgAttr(parsed.child("svg").child("item"), "narcOffsetStart"));
    };
    olPolyOffsetArc plain(base);
    // A chain without shifts adds no attributes at all, not even zero values.
    EXPECT_TRUE(names(plain).first.empty());

    olPolyOffsetArc both(base);
    // The start shift is built on the first segment and the stop shift on the last, each a
    // horizontal run of 2000. They are assigned from outside, so Recalc has to follow before the
    // chain is written.
    both.StartOffset = std::make_unique<olOffsetArc>(*base.Segments[0], 100, 1.33, 0.66);
    both.StartOffsetDist = -2.25;
    both.StopOffset = std::make_unique<olOffsetArc>(*base.Segments[2], 100, 1.33, 0.5);
    both.StopOffsetDist = 60;
    both.Recalc();
    const auto [order, start] = names(both);
    EXPECT_EQ(order, (std::vector<std::string>{"narcOffsetStart", "nstopOffsetStart", "ntrLenStart", "ntrPctStart",
                                               "ntrCurveStartOffset", "narcOffsetStop", "nstopOffsetStop", "ntrLenStop",
                                               "ntrPctStop", "ntrCurveStopOffset"}));
    // The distance keeps its sign and its fraction.
    EXPECT_EQ(start, "-2.25");

    olPolyOffsetArc stopOnly(base);
    stopOnly.StopOffset = std::make_unique<olOffsetArc>(*base.Segments[2], 100, 1.33, 0.5);
    stopOnly.StopOffsetDist = 60;
    stopOnly.Recalc();
    const auto stopNames = names(stopOnly).first;
    // Calling front() on an empty vector is undefined, so the test has to stop here if nothing was
    // written.
    ASSERT_FALSE(stopNames.empty());
    EXPECT_EQ(stopNames.front(), "narcOffsetStop");
    // A chain shifted only at its end writes the stop half of the attributes; the start half is
    // left out, not written with zeros.
    EXPECT_EQ(std::count(stopNames.begin(), stopNames.end(), "ntrCurveStartOffset"), 0);
}

TEST(PolyOffsetArcSvgExport, EndAndShiftHandleItems)
{
    // Without shifts: the ends reshape half of the first and of the last segment.
    const olPolyArc base(std::vector<SPoint>{{0, 0}, {1000, 0}, {1000, 1000}});
    // The corner gives the ends different directions, which shows that each handle follows its own
    // segment. The 50 passed below is the reach of the end handles to either side, seen in the
    // constraint from y 50 to y -50.
    olPolyOffsetArc plain(base);
    StripeSvgDoc doc;
    plain.Dgm_AddHandleItems(doc.markup, 3, 50);
    plain.Dgm_AddSubHandleItems(doc.markup, 3);
    pugi::xml_document parsed = doc.Parsed();
    std::vector<pugi::xml_node> items;
    for (pugi::xml_node n : parsed.child("svg").children("item"))
        items.push_back(n);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(StripeSvgAttributeNames(items[0]),
              (std::vector<std::string>{"nidStripe", "nidHandle", "sptAxisRef", "sptRef", "sptHandle", "ntangent",
                                        "spathConstraint", "spathHandle"}));
    EXPECT_EQ(StripeSvgAttr(items[0], "nidHandle"), "7");
    // A handle's tangent is the way it is dragged, across its segment: the first segment runs at 0
    // degrees and gives 90, the last runs at 90 and gives 180.
    EXPECT_EQ(StripeSvgAttr(items[0], "ntangent"), "90");
    EXPECT_EQ(StripeSvgAttr(items[0], "spathConstraint"), "M0,50 L0,-50");
    EXPECT_EQ(StripeSvgAttr(items[0], "spathHandle"), "M0,0 L500,0");
    EXPECT_EQ(StripeSvgAttr(items[1], "nidHandle"), "8");
    EXPECT_EQ(StripeSvgAttr(items[1], "sptAxisRef"), "1000,1000");
    EXPECT_EQ(StripeSvgAttr(items[1], "ntangent"), "180");
    EXPECT_EQ(StripeSvgAttr(items[1], "spathHandle"), "M1000,500 L1000,1000");

    // One segment and a start shift: both ends reshape the drawn path's end pieces and
    // the shift's centre handle follows.
    const olPolyArc single(std::vector<SPoint>{{0, 0}, {3000, 0}});
    olPolyOffsetArc shifted(single);
    shifted.StartOffset = std::make_unique<olOffsetArc>(*single.Segments[0], 100, 1.33, 0.5);
    shifted.Recalc();
    ASSERT_EQ(shifted.OutlinePath.Segments.size(), 4u);
    StripeSvgDoc doc2;
    shifted.Dgm_AddHandleItems(doc2.markup, 0, 50);
    shifted.Dgm_AddSubHandleItems(doc2.markup, 0);
    parsed = doc2.Parsed();
    // The old nodes point into the tree that the assignment above has just replaced, so they must
    // go before new ones are collected.
    items.clear();
    for (pugi::xml_node n : parsed.child("svg").children("item"))
        items.push_back(n);
    ASSERT_EQ(items.size(), 3u);
    // Compares the handle's path with the beginning of the last drawn piece, cut to the handle
    // path's own length.
    EXPECT_EQ(StripeSvgAttr(items[1], "spathHandle"), Unicode::ToUtf8(shifted.OutlinePath.Segments.back()->GetPathData(true)).substr(
                                                 0, StripeSvgAttr(items[1], "spathHandle").size()));
    // The handle sits on the shifted path, 100 off the base, while the reference point of the
    // centre handle below stays on the base at 0.5 x 3000 = 1500.
    EXPECT_EQ(StripeSvgAttr(items[1], "sptHandle"), "3000,100");
    EXPECT_EQ(StripeSvgAttr(items[2], "nidHandle"), "9");
    EXPECT_EQ(StripeSvgAttr(items[2], "nindex"), "1");
    EXPECT_EQ(StripeSvgAttr(items[2], "sptRef"), "1500,0");
    EXPECT_EQ(StripeSvgAttr(items[2], "spathConstraint"), "M0,0 L3000,0");
    const std::string transition = StripeSvgAttr(items[2], "spathHandle");
    // Two move commands mean that the centre handle's path consists of two separate subpaths.
    EXPECT_EQ(std::count(transition.begin(), transition.end(), 'M'), 2) << transition;
}

TEST(OutlineStripeSvgExport, PaintedPathPerKind)
{
    // Each run ends where the next pattern starts. Dashes of 300 and gaps of 200 give 0 to 300 and
    // 500 to 800, and the next dash would start at the end, 1000. With no first dash and a first
    // gap of 100 the sequence starts at 100. Dots of width 9 get the whole-number radius 4, and
    // each starts at its left side: the one centred at 750 begins at 746. A width of 40 puts the
    // double lines at 20 and -20.
    struct Case {
        const char* what;
        std::vector<kStrpPtrn> patterns;
        std::string d;
    } cases[] = {
        {"no pattern: one solid run", {}, "M0,0 L1000,0"},
        {"dashes", {StripeSvgPattern(2, 0, 300, 200)}, "M0,0 L300,0 M500,0 L800,0"},
        {"first gap", {[] { auto p = StripeSvgPattern(2, 0, 300, 200); p.firstDash = 0; p.firstGap = 100; return p; }()},
         "M100,0 L400,0 M600,0 L900,0"},
        {"circles of radius 4 every 100",
         {StripeSvgPattern(1, 0), StripeSvgPattern(6, 0.75, 100, 0, 9)},
         "M0,0 L750,0 M746,0 a4,4 0 1 1 8,0 a4,4 0 1 1 -8,0 M846,0 a4,4 0 1 1 8,0 a4,4 0 1 1 -8,0 M946,0 a4,4 0 1 1 "
         "8,0 a4,4 0 1 1 -8,0"},
        {"runs per pattern", {StripeSvgPattern(1, 0), StripeSvgPattern(0, 0.25), StripeSvgPattern(1, 0.5)},
         "M0,0 L250,0 M500,0 L1000,0"},
        {"double solid on the edges", {StripeSvgPattern(3, 0, 0, 0, 40)}, "M0,20 L1000,20 M0,-20 L1000,-20"},
        {"unknown kind paints nothing", {StripeSvgPattern(9, 0)}, ""},
        // Lengths that would not advance draw the plain run.
        {"zero dash", {StripeSvgPattern(2, 0, 0, 50)}, "M0,0 L1000,0"},
        {"negative gap", {StripeSvgPattern(2, 0, 100, -50)}, "M0,0 L1000,0"},
        {"nan dash", {StripeSvgPattern(2, 0, std::nan(""), 50)}, "M0,0 L1000,0"},
        {"negative dot spacing", {StripeSvgPattern(6, 0, 100, -100, 8)}, "M0,0 L1000,0"},
    };
    for (const Case& c : cases) {
        // Built by hand because the case holds a vector and StripeSvgOn takes an initializer list;
        // the steps and their order are the same.
        auto stripe = std::make_unique<olStrp>(std::make_unique<olLn>(SPoint(0, 0), SPoint(1000, 0)));
        stripe->Patterns.RemoveAll();
        for (const kStrpPtrn& p : c.patterns)
            stripe->Patterns.items.push_back(std::make_unique<kStrpPtrn>(p));
        stripe->RecalcEdges();
        EXPECT_EQ(StripeSvgPaintedPath(*stripe), c.d) << c.what;
    }
}

TEST(OutlineStripeSvgExport, InvisibleRunsShortRunsAndMissingEdges)
{
    // The role decides what an invisible stripe writes. As "core" it writes no path, but as
    // "visibleCore" it keeps its full line with zero width and opacity.
    auto hidden = StripeSvgOn(new olLn(SPoint(0, 0), SPoint(1000, 0)), {StripeSvgPattern(0, 0)});
    EXPECT_EQ(StripeSvgPaintedPath(*hidden, L"core"), "");
    StripeSvgDoc doc;
    hidden->Dgm_ExportSvg(doc.writer, doc.state, L"visibleCore");
    const pugi::xml_document parsed = doc.Parsed();
    const pugi::xml_node path = parsed.child("svg").child("path");
    EXPECT_EQ(StripeSvgAttr(path, "d"), "M0,0 L1000,0");
    EXPECT_EQ(StripeSvgAttr(path, "stroke-width"), "0");
    EXPECT_EQ(StripeSvgAttr(path, "stroke-opacity"), "0");
    EXPECT_EQ(StripeSvgAttr(path, "jqv-role"), "visibleCore");

    // A dashed run shorter than twice the stripe width gets no dashes.
    auto dashed = StripeSvgOn(new olLn(SPoint(0, 0), SPoint(1000, 0)),
                           {StripeSvgPattern(1, 0), StripeSvgPattern(2, 0.95, 20, 10)});
    // The dashed run goes from 950 to 1000 and is 50 long. A width of 30 asks for more than 60, so
    // nothing is dashed. A width of 20 asks for more than 40, so one dash from 950 to 970 is
    // drawn; the 30 left after it are too short for another.
    dashed->EdgeWidth = 30;
    EXPECT_EQ(StripeSvgPaintedPath(*dashed), "M0,0 L950,0");
    dashed->EdgeWidth = 20;
    EXPECT_EQ(StripeSvgPaintedPath(*dashed), "M0,0 L950,0 M950,0 L970,0");

    // A double kind without edges paints nothing for its run.
    auto doubled = StripeSvgOn(new olLn(SPoint(0, 0), SPoint(1000, 0)), {StripeSvgPattern(1, 0), StripeSvgPattern(3, 0.5)});
    doubled->LeftEdge.reset();
    doubled->RightEdge.reset();
    // Only the double run is skipped; the solid run before it is still painted up to 500.
    EXPECT_EQ(StripeSvgPaintedPath(*doubled), "M0,0 L500,0");
}

// Lengths and positions from damaged files: every kind finishes with defined numbers.
TEST(OutlineStripeSvgExport, HostileValuesStayDefined)
{
    // HUGE_VAL is infinity. 1e-300 is the awkward one among the finite values: it is positive, yet
    // steps of that size would never get across a line of 100000.
    const double hostile[] = {0.0, -1.0, 1e-300, 1e300, -1e300, std::nan(""), HUGE_VAL, -HUGE_VAL};
    for (uint16_t kind = 0; kind <= 9; ++kind)
        for (double v : hostile) {
            // The first pattern takes the value as its lengths, with the opposite sign in the
            // first gap, and a width near the top of 16 bits. The second takes it as its position
            // too, which puts the run's start outside the figure or makes it undefined.
            kStrpPtrn p = StripeSvgPattern(kind, 0, v, v, 60000);
            p.firstDash = v;
            p.firstGap = -v;
            kStrpPtrn q = StripeSvgPattern(kind, v, v, 50);
            auto stripe = StripeSvgOn(new olLn(SPoint(0, 0), SPoint(100000, 0)), {p, q});
            stripe->EdgeWidth = 10;
            // Uses the "visibleCore" role because invisible runs are written there too, so kind 0
            // is not skipped. The line width gives the irregular kind room to wobble.
            const std::string d = StripeSvgPaintedPath(*stripe, L"visibleCore", 40);
            EXPECT_EQ(d.find("nan"), std::string::npos) << kind << " " << v;
            EXPECT_EQ(d.find("inf"), std::string::npos) << kind << " " << v;
            // The size bound catches a dash or dot loop that does finish but only after writing an
            // enormous number of tiny pieces.
            EXPECT_LT(d.size(), 20000000u) << kind << " " << v;
        }
}

// The wobble has to be repeatable. If it differed between calls, converting an unchanged drawing
// twice would give two different documents.
TEST(OutlineStripeSvgExport, IrregularRunIsTheSameOnEveryConversion)
{
    auto stripe = StripeSvgOn(new olLn(SPoint(0, 0), SPoint(2000, 0)), {StripeSvgPattern(7, 0, 100, 50)});
    const std::string first = StripeSvgPaintedPath(*stripe, L"painted", 40);
    EXPECT_EQ(StripeSvgPaintedPath(*stripe, L"painted", 40), first);
    // Steps of 1.5 x the scale ratio of 20 wobbling within half the line width of 40.
    EXPECT_EQ(first.rfind("M0,0L30,", 0), 0u) << first;
    // The last point is exactly the figure's end, without a wobble, so the run closes cleanly on
    // its neighbour. The text compared is 7 characters long.
    EXPECT_EQ(first.substr(first.size() - 7), "L2000,0") << first;
    bool wobbles = false;
    // A y value follows each comma, and atoi stops at the next command letter. Half the line width
    // of 40 is the bound of 20, and at least one value must differ from 0, or the run would be a
    // plain line.
    for (size_t at = first.find(','); at != std::string::npos; at = first.find(',', at + 1)) {
        const int y = std::atoi(first.c_str() + at + 1);
        EXPECT_LE(std::abs(y), 20);
        wobbles = wobbles || y != 0;
    }
    EXPECT_TRUE(wobbles);
    // A curved figure takes the plain run.
    auto* bend = new olArc(SPoint(0, 0), SPoint(2000, 0));
    bend->SetThroughPoint(SPoint(1000, 400));
    auto curved = StripeSvgOn(bend, {StripeSvgPattern(7, 0, 100, 50)});
    // A path without a line command consists of arcs only, so the curve was not broken up into
    // wobbling steps.
    EXPECT_EQ(StripeSvgPaintedPath(*curved, L"painted", 40).find('L'), std::string::npos);
}

// Python walks the dash sequence itself and checks every dash of a long dashed stripe
// with a first dash, and the double dashes on both edges.
TEST(OutlineStripeSvgExport, DashesAddUpInPython)
{
    // The first half runs from 0 to 5000 with a short first dash: 0 to 30, then 110 to 230, 310 to
    // 430 and so on. The second half is double, and its width of 40 puts the dashes at y 20 and
    // -20.
    kStrpPtrn dash = StripeSvgPattern(2, 0, 120, 80);
    dash.firstDash = 30;
    kStrpPtrn doubled = StripeSvgPattern(8, 0.5, 120, 80, 40);
    auto stripe = StripeSvgOn(new olLn(SPoint(0, 0), SPoint(10000, 0)), {dash, doubled});
    // The edge width also sets the shortest rest that still gets a dash, twice 10 = 20, which is
    // the last argument of walk in the script.
    stripe->EdgeWidth = 10;
    stripe->RecalcEdges();
    const std::string d = StripeSvgPaintedPath(*stripe);
    // The script repeats the walk: dash and gap alternate while more than the shortest length is
    // left, and a dash that would pass the run's end is cut there. In the first half the last dash
    // starts at 110 + 24 x 200 = 4910 and is cut at 5000. The final count makes sure that no piece
    // lies off the three expected heights.
    const std::string script = R"PY(
import re, sys
d = sys.stdin.read()
pieces = [tuple(map(int, m)) for m in re.findall(r'M(-?\d+),(-?\d+) L(-?\d+),(-?\d+)', d)]
def walk(a, b, first, dash, gap, shortest):
    out = []; p = a; cur = first; on = True
    while b - p > shortest:
        if on: out.append((p, min(p + cur, b))); p += cur; cur = dash
        else: p += gap
        on = not on
    return out
single = [(x0, x1) for x0, y0, x1, y1 in pieces if y0 == 0 and y1 == 0]
upper = [(x0, x1) for x0, y0, x1, y1 in pieces if y0 == 20 and y1 == 20]
lower = [(x0, x1) for x0, y0, x1, y1 in pieces if y0 == -20 and y1 == -20]
ok = single == walk(0, 5000, 30, 120, 80, 20)
ok = ok and upper == lower == walk(5000, 10000, 120, 120, 80, 20)
ok = ok and len(pieces) == len(single) + len(upper) + len(lower)
print('ok' if ok else 'bad %d %d %d' % (len(single), len(upper), len(lower)))
)PY";
    EXPECT_EQ(OmbrelPython::Run(script, d), "ok\n") << d;
}

TEST(OutlineStripeSvgExport, PatternListAndBoundaryHandles)
{
    // A run that may not be merged fixes the boundaries on both of its sides: in the third case
    // neither index 2, where it starts, nor index 3, where it ends, gets a handle.
    kStrpPtrn hiddenRun = StripeSvgPattern(0, 0.6);
    hiddenRun.mergeable = 0;
    // A handle's index is that of the pattern starting at the boundary, so the first pattern has
    // none. Kind 9 is listed as "singlesolid" although it paints nothing. A pattern starting at
    // 0.9995 is left out of the list, but its boundary handle is still written.
    struct Case {
        std::vector<kStrpPtrn> patterns;
        std::vector<std::string> items;    // spattern of each list item
        std::vector<std::string> handles;  // nindex of each boundary handle
    } cases[] = {
        {{StripeSvgPattern(2, 0)}, {"singledash"}, {}},
        {{StripeSvgPattern(1, 0), StripeSvgPattern(2, 0.3), StripeSvgPattern(8, 0.6)},
         {"singlesolid", "singledash", "doubledash"},
         {"1", "2"}},
        {{StripeSvgPattern(1, 0), StripeSvgPattern(2, 0.3), hiddenRun, StripeSvgPattern(9, 0.8)},
         {"singlesolid", "singledash", "invisible", "singlesolid"},
         {"1"}},
        {{StripeSvgPattern(1, 0), StripeSvgPattern(2, 0.9995)}, {"singlesolid"}, {"1"}},
    };
    for (const Case& c : cases) {
        auto stripe = std::make_unique<olStrp>(std::make_unique<olLn>(SPoint(0, 0), SPoint(0, 1000)));
        stripe->Patterns.RemoveAll();
        for (const kStrpPtrn& p : c.patterns)
            stripe->Patterns.items.push_back(std::make_unique<kStrpPtrn>(p));
        StripeSvgDoc doc;
        stripe->Dgm_AddPatternList(doc.markup);
        stripe->Dgm_AddHandleItems(doc.markup, 4, L"primary");
        pugi::xml_document parsed = doc.Parsed();
        // Pattern items sit inside "patterns" and handle items directly under the root. The
        // children lookup does not descend, so the two kinds of "item" are not mixed up.
        const pugi::xml_node list = parsed.child("svg").child("patterns");
        EXPECT_EQ(StripeSvgAttr(list, "type"), "array");
        std::vector<std::string> items, handles;
        for (pugi::xml_node n : list.children("item"))
            items.push_back(StripeSvgAttr(n, "spattern"));
        for (pugi::xml_node n : parsed.child("svg").children("item"))
            handles.push_back(StripeSvgAttr(n, "nindex"));
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(handles, c.handles);
    }
    // A dashed item carries its lengths; a solid one does not.
    auto stripe = StripeSvgOn(new olLn(SPoint(0, 0), SPoint(0, 1000)), {StripeSvgPattern(1, 0), StripeSvgPattern(2, 0.25, 120.5, 80)});
    StripeSvgDoc doc;
    stripe->Dgm_AddPatternList(doc.markup);
    stripe->Dgm_AddHandleItems(doc.markup, 4, L"primary");
    pugi::xml_document parsed = doc.Parsed();
    const pugi::xml_node solid = parsed.child("svg").child("patterns").child("item");
    // The four length attributes come after the common ones and only for the dashed item; a reader
    // must not expect them on a solid one.
    EXPECT_EQ(StripeSvgAttributeNames(solid), (std::vector<std::string>{"spattern", "nstartPct", "bpaintable"}));
    EXPECT_EQ(StripeSvgAttributeNames(solid.next_sibling("item")),
              (std::vector<std::string>{"spattern", "nstartPct", "bpaintable", "ndashLength", "ngapLength", "ninitDash",
                                        "ninitGap"}));
    EXPECT_EQ(StripeSvgAttr(solid.next_sibling("item"), "ndashLength"), "120.5");
    const pugi::xml_node handle = parsed.child("svg").child("item");
    EXPECT_EQ(StripeSvgAttributeNames(handle), (std::vector<std::string>{"nidStripe", "sstripePart", "nidHandle", "nindex", "sptRef",
                                                                "sptHandle", "ntangent", "spathConstraint"}));
    // The boundary at 0.25 of a line of 1000 lies at y 250. Its tangent of 90 is the direction of
    // the line itself, since a boundary slides along the stripe, unlike an end handle, which moves
    // across it.
    EXPECT_EQ(StripeSvgAttr(handle, "sptRef"), "0,250");
    EXPECT_EQ(StripeSvgAttr(handle, "ntangent"), "90");
    EXPECT_EQ(StripeSvgAttr(handle, "spathConstraint"), "M0,0 L0,1000");
    EXPECT_EQ(kStrpPtrn::GetPatternName(0), L"invisible");
    // A kind outside the known ones falls back to the solid name, as kind 9 does in the list
    // above.
    EXPECT_EQ(kStrpPtrn::GetPatternName(-1), L"singlesolid");
}

// A boundary handle on a curve points the way the curve runs at the handle's own
// (whole-unit) point, as the figure reports it there.
TEST(FreeStripeSvgExport, BoundaryHandlesRunWithTheCurveAtTheirPoint)
{
    // Three quarters of a turn clockwise about the origin, radius 50.
    std::unique_ptr<kFrStrp> shape(StripeSvgFreeStripe(
        new olArc(SPoint(50, 0), SPoint(0, 50), 1, SPoint(0, 0)),
        {StripeSvgPattern(1, 0), StripeSvgPattern(2, 0.015), StripeSvgPattern(1, 0.02), StripeSvgPattern(2, 0.04),
         StripeSvgPattern(1, 0.045)},
        5));
    // At a radius of 50 one unit along the curve turns the direction by more than a degree, so a
    // tangent taken at the exact position could differ from one taken at the rounded point. The
    // positions close together near the start bring this out.
    StripeSvgDoc doc;
    WorldRect extent{};
    shape->Dgm_ExportSvg(doc.writer, doc.state, extent);
    const pugi::xml_document parsed = doc.Parsed();
    std::vector<pugi::xml_node> items;
    for (const pugi::xpath_node& n : parsed.select_nodes("//handles/item"))
        items.push_back(n.node());
    // Five patterns have four inner boundaries.
    ASSERT_EQ(items.size(), 4u);
    for (const pugi::xml_node& item : items) {
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(StripeSvgAttr(item, "sptRef").c_str(), "%d,%d", &x, &y), 2);
        // Clockwise about the centre: a quarter turn short of the radius's direction.
        const int expected = StripeHandleTangent(std::atan2(double(y), double(x)) - std::numbers::pi / 2);
        EXPECT_EQ(StripeSvgAttr(item, "ntangent"), std::to_string(expected)) << StripeSvgAttr(item, "sptRef");
    }
}

TEST(FreeStripeSvgExport, GroupMetadataCoreAndPaintedPath)
{
    // The three stripes cover an invisible one, one with a boundary and so a handle, and one on a
    // shifted figure. The first writes no group, so groups[0] is the second stripe and groups[1]
    // the third.
    auto drawing = StripeSvgDrawing();
    kShapeColl& shapes = StripeSvgShapes(*drawing);
    shapes.AddTail(StripeSvgFreeStripe(new olLn(SPoint(0, 0), SPoint(1000, 0)), {StripeSvgPattern(0, 0)}, 10));
    shapes.AddTail(StripeSvgFreeStripe(new olLn(SPoint(0, 500), SPoint(1000, 500)),
                              {StripeSvgPattern(1, 0), StripeSvgPattern(2, 0.5)}, 10));
    shapes.AddTail(StripeSvgFreeStripe(new olOffsetArc(olArc(SPoint(0, 2000), SPoint(3000, 2000)), 100, 1.33, 0.5),
                              {StripeSvgPattern(1, 0)}, 10));
    const std::wstring svg = StripeSvgWritten(*drawing);
    pugi::xml_document parsed;
    const std::string utf8 = Unicode::ToUtf8(svg);
    ASSERT_TRUE(parsed.load_buffer(utf8.data(), utf8.size()));
    std::vector<pugi::xml_node> groups;
    for (const pugi::xpath_node& n : parsed.select_nodes("//g[@jqv-agent='freeStripe']"))
        groups.push_back(n.node());
    // The stripe whose only pattern is invisible writes nothing.
    ASSERT_EQ(groups.size(), 2u) << utf8;
    // The order of the children is part of what is checked: metadata with patterns and then
    // handles, followed by the core and the visible core.
    const pugi::xml_node meta = groups[0].first_child();
    EXPECT_STREQ(meta.name(), "metadata");
    EXPECT_STREQ(meta.first_child().name(), "patterns");
    EXPECT_STREQ(meta.first_child().next_sibling().name(), "handles");
    EXPECT_EQ(StripeSvgAttr(meta.child("handles"), "type"), "array");
    EXPECT_EQ(StripeSvgAttr(meta.child("handles").child("item"), "sstripePart"), "primary");
    const pugi::xml_node core = meta.next_sibling();
    EXPECT_EQ(StripeSvgAttr(core, "jqv-role"), "core");
    EXPECT_EQ(StripeSvgAttr(core, "jqv-agent"), "polyArc");
    EXPECT_EQ(StripeSvgAttr(core, "class"), "jqv-selection-line");
    EXPECT_EQ(StripeSvgAttr(core, "stroke-linecap"), "butt");
    EXPECT_EQ(StripeSvgAttr(core.next_sibling(), "jqv-role"), "visibleCore");
    // A shifted figure writes its offset-arc group as the core.
    const pugi::xml_node shiftCore = groups[1].child("metadata").next_sibling();
    EXPECT_STREQ(shiftCore.name(), "g");
    EXPECT_EQ(StripeSvgAttr(shiftCore, "jqv-agent"), "offsetArc");
    EXPECT_EQ(StripeSvgAttr(shiftCore, "jqv-role"), "core");
}

TEST(FreeStripeSvgExport, EdgesMetricsAndBounds)
{
    struct Case {
        uint16_t lineWidth;
        bool noLine;
        int16_t edgeWidth;
    } cases[] = {{5, false, 6}, {4, false, 6}, {40, true, 7}, {0, false, 7}};
    for (const Case& c : cases) {
        std::unique_ptr<kFrStrp> shape(StripeSvgFreeStripe(new olLn(SPoint(0, 0), SPoint(1000, 0)), {StripeSvgPattern(3, 0)}, c.lineWidth));
        // A preset of 7 shows whether the export touched the width. Line widths 5 and 4 both
        // replace it with 6, while a width of 0 or a style with the no-line bit leaves it alone.
        shape->Stripe().EdgeWidth = 7;
        if (c.noLine)
            shape->GetStyle().FlagBits |= 2;
        StripeSvgDoc doc;
        // The shape is pushed once before the export, so a count of 1 afterwards shows that the
        // export leaves the stack as it found it.
        doc.state.Push(shape.get());
        WorldRect extent{};
        shape->Dgm_ExportSvg(doc.writer, doc.state, extent);
        EXPECT_EQ(shape->Stripe().EdgeWidth, c.edgeWidth) << c.lineWidth;
        EXPECT_EQ(doc.state.shapes.size(), 1u);
        // The extent starts at zero on every side, so a change means that the stripe added its
        // bounds. The invisible stripe below must leave it untouched.
        EXPECT_FALSE(extent.left == 0 && extent.right == 0 && extent.top == 0 && extent.bottom == 0);
    }
    std::unique_ptr<kFrStrp> hidden(StripeSvgFreeStripe(new olLn(SPoint(0, 0), SPoint(1000, 0)), {StripeSvgPattern(0, 0)}, 5));
    StripeSvgDoc doc;
    WorldRect extent{};
    hidden->Dgm_ExportSvg(doc.writer, doc.state, extent);
    EXPECT_TRUE(extent.left == 0 && extent.right == 0 && extent.top == 0 && extent.bottom == 0);

    auto* bend = new olArc(SPoint(0, 0), SPoint(2000, 0));
    bend->SetThroughPoint(SPoint(1000, 400));
    std::unique_ptr<kFrStrp> three(
        StripeSvgFreeStripe(bend, {StripeSvgPattern(1, 0), StripeSvgPattern(9, 0.3), StripeSvgPattern(6, 0.6)}, 5));
    std::vector<std::wstring> paths;
    three->AddMetricPaths(paths);
    // Only the last five entries are compared, since the list may start with others; there must be
    // at least five. They are the figure's kind, the number of patterns, and then one entry per
    // pattern in order, with kind 9 counted as a solid one.
    EXPECT_EQ(std::vector<std::wstring>(paths.end() - 5, paths.end()),
              (std::vector<std::wstring>{L"/*/freestripe/profile/arc", L"/*/freestripe/basepatterns/n3",
                                         L"/*/freestripe/pattern/singlesolid", L"/*/freestripe/pattern/singlesolid",
                                         L"/*/freestripe/pattern/circles"}));
}

// Dashed, double and dotted stripes drawn by both renderers.
TEST(InkStripeSvgExport, StripesDrawWhatTheProgramDraws)
{
    // The rows lie 2000 apart and the widest pattern spreads 200, so no stripe covers another and
    // a difference in ink belongs to a single one. The bend adds dashes that follow a curve.
    auto drawing = StripeSvgDrawing();
    kShapeColl& shapes = StripeSvgShapes(*drawing);
    shapes.AddTail(StripeSvgFreeStripe(new olLn(SPoint(500, 1000), SPoint(9500, 1000)), {StripeSvgPattern(2, 0, 600, 400)}, 40));
    shapes.AddTail(StripeSvgFreeStripe(new olLn(SPoint(500, 3000), SPoint(9500, 3000)), {StripeSvgPattern(3, 0, 0, 0, 200)}, 40));
    shapes.AddTail(StripeSvgFreeStripe(new olLn(SPoint(500, 5000), SPoint(9500, 5000)), {StripeSvgPattern(8, 0, 600, 400, 200)}, 40));
    shapes.AddTail(StripeSvgFreeStripe(new olLn(SPoint(500, 7000), SPoint(9500, 7000)), {StripeSvgPattern(6, 0, 100, 500, 160)}, 40));
    auto* bend = new olArc(SPoint(500, 8000), SPoint(9500, 8000));
    bend->SetThroughPoint(SPoint(5000, 9500));
    shapes.AddTail(StripeSvgFreeStripe(bend, {StripeSvgPattern(2, 0, 600, 400)}, 40));
    OmbrelSvgTest::ExpectInkMatches(*drawing, {{L"legacyIsect", L"true"}});
}

// The block reader's seed of this family: a free stripe of every pattern kind (and one
// whose lengths would not advance); VISTREL_WRITE_SEEDS writes it again.
TEST(BlockSeedsStripeSvgExport, StripesSeedConverts)
{
    auto drawing = StripeSvgDrawing();
    kShapeColl& shapes = StripeSvgShapes(*drawing);
    // Every stripe starts with a solid run up to 0.2 x 3000 = 600, so the invisible and unknown
    // kinds still leave something to draw. The rows are 500 apart, from 0 to 4500.
    for (uint16_t kind = 0; kind <= 9; ++kind)
        shapes.AddTail(StripeSvgFreeStripe(new olLn(SPoint(0, 500 * kind), SPoint(3000, 500 * kind)),
                                  {StripeSvgPattern(1, 0), StripeSvgPattern(kind, 0.2, 100, 50, 30)}, 10));
    // The stripe whose lengths do not advance, with a dash of 0 and a gap of -5, sits on a shifted
    // figure, which brings the offset arc into the seed as well. At y 6000 it is clear of the rows
    // above.
    shapes.AddTail(StripeSvgFreeStripe(new olOffsetArc(olArc(SPoint(0, 6000), SPoint(3000, 6000)), 100, 1.33, 0.5),
                              {StripeSvgPattern(2, 0, 0, -5)}, 10));
    OmbrelSvgTest::ExpectSeedConverts("stripes", *drawing, {{L"legacyIsect", L"true"}});
}
