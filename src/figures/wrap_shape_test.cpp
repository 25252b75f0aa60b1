// The wrapped-figure shape and its kinds: hit rules, bounds, transforms that keep
// blends in step, text fitting, handles and drags, pixels of blends and bitmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/res_string.h"
#include "figures/bitmap_shape.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/crosswalk.h"
#include "figures/lasso.h"
#include "figures/multi_shape_path.h"
#include "figures/poly.h"
#include "figures/rounded_wrap.h"
#include "figures/text_box.h"
#include "figures/wrap_test_support.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/shape_localization.h"
#include "shapes/shape_property_table.h"
#include "shapes/style_elements.h"
#include "shapes/svg_writer.h"
#include "shapes/text_style.h"

namespace {


// Builds a fresh set of handles on every call, so the result reflects the shape's current flags,
// fill and size. The returned vector owns the handles. Callers that loop over a temporary copy the
// position out, because the handles are gone when the loop ends.
std::vector<std::unique_ptr<CHandlePoint>> Handles(const kShape& s, SDC& dc)
{
    std::vector<std::unique_ptr<CHandlePoint>> out;
    s.BuildHandles(dc, out);
    return out;
}

// Gives the shape a fill of type 7 from red to green, with gray stops between them when more than
// two stops are asked for. The returned fill belongs to the shape's style, so it must not outlive
// the shape.
ksFill& AxisBlend(kCfWrap& s, int stops)
{
    s.GetStyle().SetFillColorRGB(0xFF, 7, 0);
    ksFill& f = *s.GetFill();
    f.SetBlendStart(viColor(0xFF), 7);
    f.ColorList[3] = viColor(0xFF00);
    // Interior stops use matching keys from 101 up in both lists, with placements in
    // ten-thousandths of the axis. Integer division truncates: four stops give 3333 and 6666,
    // three give 5000, and two leave the loop without an interior stop.
    for (int i = 0; i + 2 < stops; ++i) {
        f.ColorList[int16_t(101 + i)] = viColor(0x808080);
        f.PlacementList[int16_t(101 + i)] = int16_t(10000 * (i + 1) / (stops - 1));
    }
    return f;
}

// The figure spans x -100 to 100 and y -50 to 50. So (10, 10) is deep inside, (101, 0) is one unit
// beyond the right side and within the tolerance of 2, and (150, 0) is out of reach whatever is
// drawn.
TEST(WrapShape, HitRulesFollowFillLineAndText)
{
    struct Case {
        const char* name;
        bool fill, line, text;
        bool inside, nearOutline;
    };
    const Case cases[] = {
        {"nothing drawn: selectable anywhere inside", false, false, false, true, true},
        {"line only: near the outline", false, true, false, false, true},
        {"filled: anywhere inside", true, true, false, true, true},
        {"text without fill: near the outline", false, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kCfWrap s(SPoint(0, 0), 200, 100);
        if (c.fill)
            s.GetStyle().SetFillColorRGB(0xFF, 1, 0);
        else
            s.GetStyle().ClearFill();
        // COLORREF(-1) stands for no line, while 0 is an ordinary black one, so the two values
        // must not be confused.
        s.GetStyle().SetLineColorRGB(c.line ? 0 : COLORREF(-1), 0);
        // Giving the shape a text style is enough for the text rule here; no characters are set.
        if (c.text) {
            LOGFONTW lf;
            InitDefaultLogFont(lf);
            s.GetStyle().EnsureTextStyle(lf, 1, 1, viColor(0), viColor(-1), 3);
        }
        EXPECT_EQ(s.HitTest(SPoint(10, 10), 2), c.inside);
        EXPECT_EQ(s.HitTest(SPoint(101, 0), 2), c.nearOutline);
        EXPECT_FALSE(s.HitTest(SPoint(150, 0), 2));
    }
}

// A formset's localisation export carries a named shape's text; a shape without text
// writes nothing.
TEST(WrapShape, LocalisationExportCarriesTheText)
{
    // The least scope the export needs: a formset master whose drawing name, Form1, matches the
    // form element in the document below. Layer lookups fail.
    struct MasterScope : kLocalizationScope {
        kShape drawing;
        int32_t GetDocType() const override { return kFormsetMaster; }
        kShape* GetDrawing() const override { return const_cast<kShape*>(&drawing); }
        std::wstring GetDrawingName() const override { return L"Form1"; }
        bool FindLayerId(const std::wstring&, uint32_t&) const override { return false; }
    } scope;
    for (const wchar_t* text : {L"Vehicle 1", L""}) {
        XmlCursor xml;
        ASSERT_TRUE(xml.SetDoc(L"<localization><sceneList><form name=\"Form1\"/></sceneList></localization>"));
        // Taken from the cursor rather than from the literal above, so that any reformatting by
        // the XML code does not count as a change in the case without text.
        const std::wstring before = xml.GetDoc();
        kCfWrap s(SPoint(0, 0), 200, 100);
        s.SetProperty(ShapeProp::Name, L"Caption");
        if (*text)
            s.SetText(nullptr, {}, text);
        s.WriteLocalizationProperties(scope, L"Form Lines", xml);
        std::wstring doc = xml.GetDoc();
        // Line breaks are dropped so that the search below does not depend on how the writer
        // splits its elements over lines.
        std::erase_if(doc, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
        if (*text) {
            EXPECT_NE(doc.find(L"<ShapeText FsetText=\"Vehicle 1\"><LocText>Vehicle 1</LocText></ShapeText>"),
                      std::wstring::npos)
                << Unicode::ToUtf8(doc);
        } else {
            EXPECT_EQ(xml.GetDoc(), before);
        }
    }
}

// The property bar's filter key of a wrapped figure is its figure's word.
TEST(WrapShape, FilterKeyIsTheFiguresWord)
{
    const kCfWrap rect(SPoint(0, 0), 200, 100);
    const kCfWrap circle(new cfCirc(SPoint(0, 0), 50));
    const kCfWrap ellipse(new cfEllip(SPoint(0, 0), 100, 40, 0.0));
    // The key is checked for being non-empty first, since two empty strings would also compare
    // equal and prove nothing.
    for (const kCfWrap* s : {&rect, &circle, &ellipse}) {
        ASSERT_NE(s->GetFigure(), nullptr);
        EXPECT_FALSE(s->GetPropBarFilterKey().empty());
        EXPECT_EQ(s->GetPropBarFilterKey(), s->GetFigure()->GetTypeName());
    }
}

// The line widens the bounds by half its weight plus one. With weight 12 that is 7, so the half
// sizes 50 and 25 become 57 and 32. Once the line has no colour the weight counts as 0 and just
// the one unit is left, giving 51 and 26, although the stored weight was not reset.
TEST(WrapShape, HiddenLineWeightCountsAsZero)
{
    kCfWrap s(SPoint(0, 0), 100, 50);
    s.GetStyle().SetLineWeight(12);
    EXPECT_EQ(s.GetBounds(), (WorldRect{-57, 32, 57, -32}));  // w/2 + 1
    s.GetStyle().SetLineColorRGB(COLORREF(-1), 0);
    EXPECT_EQ(s.GetBounds(), (WorldRect{-51, 26, 51, -26}));
    // The compared prefix is 22 characters long and ends within the width, after the "10" of 100.
    // The height of 50 shows that the hidden weight is not added to the size text either.
    EXPECT_EQ(s.Qry_DimensionString().substr(0, 22), L"_height_=50;_width_=10");
}

// The size text is the figure's own: a plain wrapper figure gives the closed-figure form
// of its box, not the form of the figure it wraps.
TEST(WrapShape, DimensionTextIsTheFiguresOwnForm)
{
    // Each figure is created with the table and wrapped once by the loop. The expected sizes
    // include the line weight of 3 set there: 40 + 3 = 43 and 100 + 3 = 103, and the rectangle's
    // area is 103 x 43 = 4429.
    struct Case {
        const char* name;
        closedFigure* figure;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {"rectangle", new cfRect(SPoint(0, 0), 100, 40, 0.0),
         L"_height_=43;_width_=103;_rotation_=0.000000;_rcorner_=0;_area_=4429.0"},
        {"plain wrapper", new cfWrap(std::make_unique<cfRect>(SPoint(0, 0), 100, 40, 0.0)),
         L"_height_=43;_width_=103;_rotation_=0.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kCfWrap s(c.figure);
        s.GetStyle().SetLineWeight(3);
        EXPECT_EQ(s.Qry_DimensionString(), c.expected);
    }
}

// An uneven scale turns a plain circle into an ellipse in place: radius 50 is a width of 100,
// which the factor 2 makes 200. Property 21 with the value TAG keeps the circle under the same
// matrix.
TEST(WrapShape, CirclesMorphUnlessTagOrBlastRadius)
{
    Matrix stretch;
    stretch.SetScaleAbout(2.0, 1.0, SPoint(0, 0));
    kCfWrap plain(new cfCirc(SPoint(0, 0), 50));
    plain.Transform(stretch);
    EXPECT_NE(dynamic_cast<cfEllip*>(plain.GetFigure()), nullptr);
    EXPECT_EQ(plain.GetFigure()->GetWidth(), 200);

    kCfWrap tag(new cfCirc(SPoint(0, 0), 50));
    tag.SetProperty(21, L"TAG");
    tag.Transform(stretch);
    EXPECT_NE(dynamic_cast<cfCirc*>(tag.GetFigure()), nullptr);

    // A circle that does not morph takes its own transformed copy: an even scale keeps
    // a circle, a stretch gives an ellipse.
    kCfWrap blast(new cfCirc(SPoint(0, 0), 50));
    // This assigns the whole flag word, so the blast-radius flag is the one bit set in it.
    blast.Flags = CfWrapFlag::TextBlastRadius;
    Matrix even;
    even.SetScaleAbout(2.0, 2.0, SPoint(0, 0));
    std::unique_ptr<kShape> clone(blast.CloneTransformed(kStyle(), even));
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(dynamic_cast<cfCirc*>(static_cast<kCfWrap*>(clone.get())->GetFigure()), nullptr);
    clone.reset(blast.CloneTransformed(kStyle(), stretch));
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(dynamic_cast<cfEllip*>(static_cast<kCfWrap*>(clone.get())->GetFigure()), nullptr);

    // Other figures too: a sheared ellipse becomes its outline polygon.
    Matrix shear(3, 3);
    // The identity has to come first, as one element is then overwritten. The 1 at (1, 0) adds y
    // to x, so (50, 50) goes to (100, 50), a shear that no upright or turned ellipse of the same
    // axes describes.
    shear.SetIdentity();
    shear.At(1, 0) = 1.0;
    kCfWrap ellipse(new cfEllip(SPoint(0, 0), 100, 40, 0.0));
    clone.reset(ellipse.CloneTransformed(kStyle(), shear));
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(dynamic_cast<cfPolyg*>(static_cast<kCfWrap*>(clone.get())->GetFigure()), nullptr);
}

// Starting from a blend angle of pi, the first rotation gives 2 pi - 0.0001, which is stored as
// exactly 0 instead of about 6.2831. The second rotation then counts on from that 0. Its tolerance
// of 1e-3 is wider than the 0.0001 taken up by the snap.
TEST(WrapShape, BlendAngleFollowsRotationsAndSnapsNearAFullTurn)
{
    kCfWrap s(new cfCirc(SPoint(0, 0), 50));
    ksFill& f = AxisBlend(s, 2);
    f.SetFillAngle(std::numbers::pi);
    s.RotateAbout(std::numbers::pi - 0.0001, SPoint(0, 0));  // lands 0.0001 short of a full turn
    EXPECT_DOUBLE_EQ(f.GetFillAngle(), 0.0);
    s.RotateAbout(std::numbers::pi / 2, SPoint(0, 0));
    EXPECT_NEAR(f.GetFillAngle(), std::numbers::pi / 2, 1e-3);

    // A focus point follows a mirror.
    kCfWrap r(SPoint(0, 0), 200, 100);
    r.GetStyle().SetFillColorRGB(0xFF, 21, 0);
    r.GetFill()->SetGradient(viColor(0xFF), viColor(0xFF00), 0.25, 0.0, std::numbers::pi / 6);
    SPoint before, after;
    ASSERT_TRUE(r.GetFill()->GetGradientFocus(r, before));
    // The figure is centred on the mirror line x = 0, so a focus at x has to come out at -x. The
    // two units of tolerance in the check allow for rounding to whole coordinates.
    r.MirrorAboutVertical(0);
    ASSERT_TRUE(r.GetFill()->GetGradientFocus(r, after));
    EXPECT_NEAR(after.x, -before.x, 2);
}

TEST(WrapShape, TransformKeepsTheBlendAlongTheTurnedAxis)
{
    kCfWrap s(SPoint(0, 0), 200, 100);
    AxisBlend(s, 2);
    Matrix turn;
    turn.MakeRotationAbout(std::numbers::pi / 2, SPoint(0, 0));
    s.Transform(turn);
    // The rectangle turned a quarter; the blend axis went with it.
    kRect box;
    ASSERT_TRUE(s.GetOrientedBox(box));
    // Adding a full turn and taking the remainder by pi folds directions half a turn apart into
    // one value. A box reported at -pi/2 gives 3 pi/2 and then pi/2, so either sense of the
    // quarter turn passes.
    EXPECT_NEAR(std::fmod(box.rotation + 2 * std::numbers::pi, std::numbers::pi), std::numbers::pi / 2, 0.02);
}

TEST(WrapShape, FocusBlendBoxEnclosesTheFiguresRectangle)
{
    // A sheared triangle: its kept box (centre (100, 50)) is not its rectangle, the
    // bounds (0, 100, 100, 0) with the centre (50, 50).
    Matrix shear(3, 3);
    shear.SetIdentity();
    shear.At(1, 0) = 1.0;
    auto* tri = new cfPolyg(std::vector<SPoint>{{0, 0}, {100, 0}, {0, 100}});
    tri->Transform(shear);
    // Guards the premise of the case: if the kept box and the bounds shared a centre, the checks
    // below could not tell which of them the blend box was made from.
    ASSERT_EQ(tri->GetBoxCenter(), SPoint(100, 50));
    kCfWrap s(tri);
    s.GetStyle().SetFillColorRGB(0xFF, 21, 0);
    kRect box, want;
    ASSERT_TRUE(s.GetOrientedBox(box));
    // The expected box comes from the same enclosing-ellipse rule applied to the plain 100 by 100
    // bounds, so the case fixes which rectangle goes in and leaves the ellipse arithmetic to that
    // function.
    ASSERT_TRUE(kRect(SPoint(50, 50), 100, 100, 0.0).GetEnclosingEllipseRect(want));
    EXPECT_EQ(box.centre, SPoint(50, 50));
    EXPECT_EQ(box.width, want.width);
    EXPECT_EQ(box.height, want.height);
}

// A plain wrapper figure takes the closed-figure defaults: its focus-blend box is the
// ellipse through its rectangle's corners, and it offers no street snapping.
TEST(WrapShape, PlainWrapperIsNeitherEllipseNorCrosswalk)
{
    CrosswalkKnown crosswalks;
    // Each kind appears bare and inside a plain wrapper, with identical sizes, so a difference in
    // the result can come from the wrapper alone.
    struct Case {
        const char* name;
        closedFigure* figure;
        int32_t w, h;
        bool ownEllipse, snaps;
    };
    const Case cases[] = {
        {"ellipse", new cfEllip(SPoint(0, 0), 100, 40, 0.0), 100, 40, true, false},
        {"wrapped ellipse", new cfWrap(std::make_unique<cfEllip>(SPoint(0, 0), 100, 40, 0.0)), 100, 40, false, false},
        {"crosswalk", new wtCrossWalk(SPoint(0, 0), 60, 300, 0.0), 60, 300, false, true},
        {"wrapped crosswalk", new cfWrap(std::make_unique<wtCrossWalk>(SPoint(0, 0), 60, 300, 0.0)), 60, 300, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kCfWrap s(c.figure);
        std::vector<uint16_t> ids;
        std::vector<std::pair<uint32_t, uint32_t>> flags;
        s.Qry_EditableProperties(L"", ids, flags);
        // Street snapping shows up as the pair (5, 0x10) among the editable flags. Its absence,
        // not a different value, is what the other figures are checked for.
        const bool snaps = std::find(flags.begin(), flags.end(), std::pair<uint32_t, uint32_t>(5, 0x10)) != flags.end();
        EXPECT_EQ(snaps, c.snaps);
        // The bare crosswalk is there for its flag, so the blend-box comparison is left out for
        // it.
        if (c.snaps)
            continue;
        s.GetStyle().SetFillColorRGB(0xFF, 21, 0);
        // Starts as the figure's own box, which is the answer for a bare ellipse. For the other
        // figures it is overwritten by the box of the ellipse through the corners.
        kRect box, want(SPoint(0, 0), c.w, c.h, 0.0);
        ASSERT_TRUE(s.GetOrientedBox(box));
        if (!c.ownEllipse) {
            ASSERT_TRUE(kRect(SPoint(0, 0), c.w, c.h, 0.0).GetEnclosingEllipseRect(want));
        }
        EXPECT_EQ(box.width, want.width);
        EXPECT_EQ(box.height, want.height);
    }
}

// Three lines share the height that the line weight leaves free: (96 - 6) / 3 = 30. The size is
// worked out during drawing, so the font is read after Draw and not before.
TEST(WrapShape, VerticalFitSetsTheFontFromLines)
{
    // Own font heights before drawing: the default, and the fitted size as a character
    // height (negative), which still becomes the positive cell height.
    const int32_t fitted = (96 - 6) / 3;
    for (const bool presetNegative : {false, true}) {
        SCOPED_TRACE(presetNegative);
        wtCanvas canvas(200, 200);
        kCfWrap s(SPoint(100, -100), 150, 96);
        s.GetStyle().SetLineWeight(6);
        LOGFONTW lf;
        InitDefaultLogFont(lf);
        // Presetting -30 has the same magnitude as the fitted size, so a comparison that ignored
        // the sign would leave the font unchanged and fail the check.
        if (presetNegative)
            lf.lfHeight = -fitted;
        ksText* t = s.GetStyle().EnsureTextStyle(lf, 1, 1, viColor(0), viColor(-1), 3);
        // A carriage return separates the lines, which makes this three lines for the fit.
        t->SetText(L"one\rtwo\rthree");
        s.Flags = CfWrapFlag::TextFitVertical | CfWrapFlag::TextFitToRect;
        s.Draw(*canvas.dc);
        EXPECT_EQ(t->Font.lfHeight, fitted);
    }
}

TEST(WrapShape, HandlesOfKindsAndLocks)
{
    wtCanvas canvas(100, 100);
    SDC& dc = *canvas.dc;
    kCfWrap s(SPoint(0, 0), 200, 100);
    // Counts by handle code and rebuilds the handles each time, so a flag or fill changed between
    // two calls is taken into account. Code 0 is the rotation handle and code 12 a stop of the
    // blend.
    auto count = [&](const kShape& shape, int code) {
        int n = 0;
        for (auto& h : Handles(shape, dc))
            n += h->code == code;
        return n;
    };
    EXPECT_EQ(Handles(s, dc).size(), 9u);  // corners, sides, rotation
    s.FlagWord |= 0x8000;                  // size-locked
    EXPECT_EQ(Handles(s, dc).size(), 1u);
    // The size lock takes away the corner and side handles, and the one that remains is the
    // rotation handle.
    EXPECT_EQ(count(s, 0), 1);
    // A blend with two stops has its ends and nothing between them, so it adds no stop handle.
    // With four stops the two interior ones get a handle each.
    AxisBlend(s, 2);
    EXPECT_EQ(count(s, 12), 0);
    kCfWrap four(SPoint(0, 0), 200, 100);
    AxisBlend(four, 4);
    EXPECT_EQ(count(four, 12), 2);
    kLasso lasso(new cfRect(SPoint(0, 0), 100, 100, 0));
    EXPECT_EQ(count(lasso, 0), 0);
    EXPECT_EQ(lasso.GetRotateHandlePoint(), nullptr);
}

// A dragged stop keeps a distance of 0.05 from its neighbour. The axis runs from x = -500 to 500,
// so pulling to 400 asks for 0.9. The next stop lies at about 0.667, which limits the dragged one
// to about 0.617.
TEST(WrapShape, StopDragsClampAndRotationSnaps)
{
    wtCanvas canvas(100, 100);
    SDC& dc = *canvas.dc;
    kCfWrap s(SPoint(0, 0), 1000, 100);
    ksFill& f = AxisBlend(s, 4);  // stops at 0, 1/3, 2/3, 1
    std::vector<GradientTransition> stops;
    ASSERT_TRUE(f.GetGradientTransitions(stops));
    ASSERT_EQ(stops.size(), 4u);
    // Begin a drag on the first interior stop, then pull it past its neighbour.
    SPoint at;
    for (auto& h : Handles(s, dc))
        if (h->code == 12 && h->index == 1)
            at = h->position;
    ASSERT_TRUE(s.BeginHandleDrag(at, dc));
    s.DragTo(SPoint(400, 0));
    // Has to be read before the vector is cleared and filled again, as it depends on the
    // neighbour's position before the drag.
    const double limit = stops[2].position - 0.05;
    stops.clear();
    f.GetGradientTransitions(stops);
    EXPECT_NEAR(stops[1].position, limit, 1e-4);
    // The stored placement is looked up by the stop's own key, which ties the reported position to
    // the entry in the list that the drag changed.
    EXPECT_EQ(f.PlacementList.at(stops[1].key), RoundHalfAwayFromZero(limit * 10000));
    s.GetStyle().RemoveDragTracker();
    // A stop at 3/32 of a 32-unit axis is stored as 937.5 ten-thousandths rounded up.
    kCfWrap narrow(SPoint(0, 0), 32, 100);
    ksFill& nf = AxisBlend(narrow, 4);
    for (auto& h : Handles(narrow, dc))
        if (h->code == 12 && h->index == 1)
            at = h->position;
    ASSERT_TRUE(narrow.BeginHandleDrag(at, dc));
    // The axis runs from -16 to 16, so x = -13 is 3 units along it: 3 / 32 = 0.09375. That half of
    // a ten-thousandth tells rounding from truncation, which would store 937.
    narrow.DragTo(SPoint(-13, 0));
    stops.clear();
    nf.GetGradientTransitions(stops);
    EXPECT_EQ(nf.PlacementList.at(stops[1].key), 938);
    narrow.GetStyle().RemoveDragTracker();

    // A rotation drag ending two degrees short of a quarter turn lands on it.
    kCfWrap r(SPoint(0, 0), 200, 100);
    Handles(r, dc);
    // The rotation point is read from the shape after its handles have been refreshed for this
    // context. It is then copied by value, so the checks and the drag do not lean on the pointer.
    r.GetStyle().RefreshHandles(r, dc);
    ASSERT_NE(r.GetRotateHandlePoint(), nullptr);
    const SPoint handle = *r.GetRotateHandlePoint();
    // 15 pixels beyond the right side.
    EXPECT_EQ(handle, SPoint(100 + int32_t(std::ceil(15.0 * dc.GetWorldPerPixel())), 0));
    ASSERT_TRUE(r.BeginHandleDrag(handle, dc));
    // Drag it round to 2 degrees short of the top.
    const double a = (90.0 - 2.0) * std::numbers::pi / 180.0;
    // At 88 degrees and a radius of 1000 the point is (35, 999). The same move is sent twice,
    // since a repeat must leave the rotation on the quarter turn and not add to it.
    r.DragTo(SPoint(RoundHalfTowardZero(1000 * std::cos(a)), RoundHalfTowardZero(1000 * std::sin(a))));
    r.DragTo(SPoint(RoundHalfTowardZero(1000 * std::cos(a)), RoundHalfTowardZero(1000 * std::sin(a))));
    // Two degrees are about 0.035 radians, so a tolerance of 1e-6 accepts the snapped angle and
    // rejects the raw one.
    EXPECT_NEAR(r.GetFigure()->GetRotation(), std::numbers::pi / 2, 1e-6);
}

TEST(WrapShape, FigureHandlesDragTheirReferencePoint)
{
    wtCanvas canvas(100, 100);
    SDC& dc = *canvas.dc;
    kCfWrap s(SPoint(0, 0), 200, 100);
    // The rectangle's corner handle is drawn just outside the corner it moves.
    const auto handles = Handles(s, dc);
    ASSERT_GE(handles.size(), 8u);
    // Relies on the order in which the handles are built: index 4 is the corner at (100, -50). A
    // change of that order shows up in the reference check below.
    const CHandlePoint& corner2 = *handles[4];
    EXPECT_EQ(corner2.reference, SPoint(100, -50));
    EXPECT_NE(corner2.position, corner2.reference);
    ASSERT_TRUE(s.BeginHandleDrag(corner2.position, dc));
    // The opposite corner (-100, 50) stays put and the dragged corner lands on the target itself.
    // The width is then 300 + 100 = 400 and the height 50 + 150 = 200. The gap between the drawn
    // handle and the corner does not enter the size.
    s.DragTo(SPoint(300, -150));
    s.GetStyle().RemoveDragTracker();
    EXPECT_EQ(s.GetFigure()->GetWidth(), 400);
    EXPECT_EQ(s.GetFigure()->GetHeight(), 200);
}

// The polygon is its own mirror image about x = 50, which pairs vertex 1 at (-20, 60) with vertex
// 3 at (120, 60). Moving vertex 1 to (-30, 70) sends its partner to 100 + 30 = 130. Without the
// flag vertex 3 stays where it was.
TEST(WrapShape, SymmetricDragMovesTheMirrorVertex)
{
    wtCanvas canvas(100, 100);
    SDC& dc = *canvas.dc;
    for (bool symmetric : {false, true}) {
        SCOPED_TRACE(symmetric);
        kCfWrap s(new cfPolyg(std::vector<SPoint>{{0, 0}, {-20, 60}, {50, 100}, {120, 60}, {100, 0}}));
        if (symmetric)
            s.Exec_FlagSet(1, ShapeFlag::SymmetricDrag, true);
        ASSERT_TRUE(s.BeginHandleDrag(SPoint(-20, 60), dc));
        s.DragTo(SPoint(-30, 70));
        s.GetStyle().RemoveDragTracker();
        std::vector<SPoint> v;
        dynamic_cast<cfPolyg*>(s.GetFigure())->GetVertices(v);
        EXPECT_EQ(v[1], SPoint(-30, 70));
        EXPECT_EQ(v[3], symmetric ? SPoint(130, 70) : SPoint(120, 60));
    }
}

TEST(WrapShape, HandleDragsTakeTheFiguresConstraints)
{
    wtCanvas canvas(200, 200);
    SDC& dc = *canvas.dc;
    wtDrawing d;
    kToolContext ctx;
    ctx.dc = &dc;
    kCmdMachine m(&d);
    // A polygon vertex dragged with Ctrl turns in 15-degree steps about its neighbour.
    for (bool ctrl : {false, true}) {
        SCOPED_TRACE(ctrl);
        kCfWrap s(new cfPolyg(std::vector<SPoint>{{0, 0}, {-20, 60}, {50, 100}, {120, 60}, {100, 0}}));
        ASSERT_TRUE(s.BeginHandleDrag(SPoint(-20, 60), dc));
        // The event carries both the current point and the point where the drag began. The key
        // word holds the left button, plus Ctrl in the second pass, and it is this word that
        // brings in the angle constraint.
        event_mouse e(&ctx, MouseKind::Move, 0x1 | (ctrl ? KeyFlag::Ctrl : 0), SPoint(80, 70), SPoint(-20, 60));
        s.Ntfy_DragMove(e, m);
        s.GetStyle().RemoveDragTracker();
        std::vector<SPoint> v;
        dynamic_cast<cfPolyg*>(s.GetFigure())->GetVertices(v);
        // (80, 70) lies 41 degrees round from the vertex before it: 45 with Ctrl.
        EXPECT_EQ(v[1], ctrl ? SPoint(75, 75) : SPoint(80, 70));
    }
    // A crosswalk's side dragged to its axis keeps one foot of width.
    dc.SetScaleRecord(DgmScale(2, 2, 10.0, 100));
    kCfWrap cw(new cfCrossWalk(olLn({0, 0}, {1000, 0}), 600));
    SPoint side;
    bool found = false;
    for (auto& h : Handles(cw, dc)) {
        int kind = 0, index = 0;
        double angle = 0;
        // The figure recognises a handle by its reference point, not by the drawn position, and
        // answers with a kind and an index. The drag itself begins at the drawn position, so that
        // is what is kept.
        if (cw.GetFigure()->FindHandle(h->reference, &kind, &index, &angle) && kind == 4 && index == 2) {
            side = h->position;
            found = true;
        }
    }
    ASSERT_TRUE(found);
    ASSERT_TRUE(cw.BeginHandleDrag(side, dc));
    event_mouse e(&ctx, MouseKind::Move, 0x1, SPoint(500, 250), side);
    cw.Ntfy_DragMove(e, m);
    cw.GetStyle().RemoveDragTracker();
    EXPECT_EQ(dynamic_cast<cfCrossWalk*>(cw.GetBaseFigure())->Width(), 100);
}

// Feeds mouse steps to a shape that starts as an empty rectangle. The answer 0 means that the
// gesture goes on and 2 that the shape is finished, after which it no longer counts as being
// drawn.
TEST(WrapShape, CreationGestureFollowsTheFigure)
{
    wtCanvas canvas(200, 200);
    wtDrawing d;
    kToolContext ctx;
    ctx.dc = canvas.dc.get();
    kCmdMachine m(&d);
    const uintptr_t figureCursor = uintptr_t(kCfWrap(new cfRect(WorldRect{0, 0, 0, 0})).GetCursorId());
    // The figure's cursor and the shape's own, 4117, have to differ, or the steps below could not
    // show which of them was proposed.
    ASSERT_NE(figureCursor, 4117u);
    struct Step {
        int kind;
        int keys;
        SPoint at;
        int answer;
        uintptr_t cursor;  // proposed while the gesture goes on
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a click without a move finishes the shape (the text box's click size)",
         {{MouseKind::LeftDown, 0x1, {20, -20}, 0, figureCursor}, {MouseKind::LeftUp, 0, {20, -20}, 2, 0}}},
        {"a drag finishes it; the shape's own cursor once it has started",
         {{MouseKind::LeftDown, 0x1, {20, -20}, 0, figureCursor},
          {MouseKind::Move, 0x1, {80, -60}, 0, 4117},
          {MouseKind::LeftUp, 0, {80, -60}, 2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kCfWrap s(new cfRect(WorldRect{0, 0, 0, 0}));
        for (const Step& step : c.steps) {
            // Cursor and priority are cleared before every step, so a proposal left from the
            // previous step can neither pass as this one's nor outrank it.
            ctx.cursor = 0;
            ctx.cursorPriority = 0;
            event_mouse e(&ctx, step.kind, step.keys, step.at, SPoint(20, -20));
            EXPECT_EQ(s.Qry_CreateCursor(e, m), step.answer);
            // A finishing step has no cursor to compare, which is why the 0 in its table entry
            // goes unchecked.
            if (step.answer == 0) {
                EXPECT_EQ(ctx.cursor, step.cursor);
            }
        }
        EXPECT_FALSE(s.Qry_IsBeingDrawn());
    }
}

TEST(WrapShape, StopFeedbackReachesAcrossTheBox)
{
    // Notes every point of a line before passing the call on, so the feedback can be checked by
    // its coordinates even where it reaches far beyond the 50 by 50 image.
    struct Recorder : SDC {
        using SDC::SDC;
        std::vector<SPoint> points;
        void MoveTo(const SPoint& p) override
        {
            points.push_back(p);
            SDC::MoveTo(p);
        }
        BOOL LineTo(const SPoint& p) override
        {
            points.push_back(p);
            return SDC::LineTo(p);
        }
    };
    CDC image;
    ASSERT_TRUE(image.CreateImageDC(50, 50));
    const DgmScale pixels{1, 1, 1.0, 1};
    Recorder dc(&image, &pixels, 1);
    dc.SetWorldWindow(RECT{0, 0, 50, 50}, SPoint());
    // The blend runs along the 200 units of width; the box is 1000 high.
    kCfWrap s(SPoint(0, 0), 200, 1000);
    AxisBlend(s, 3);
    SPoint at;
    for (auto& h : Handles(s, dc))
        if (h->code == 12 && h->index == 1)
            at = h->position;
    ASSERT_TRUE(s.BeginHandleDrag(at, dc));
    // Points noted while the handles were built and the drag began are dropped, which leaves those
    // of the tracking line.
    dc.points.clear();
    s.DrawTracking(dc);
    // A line across the stop reaching the box's height plus the axis length each side.
    ASSERT_EQ(dc.points.size(), 2u);
    for (const SPoint& p : dc.points) {
        // The line stands upright across a level axis, so x stays at the stop. Each end is 1000 +
        // 200 = 1200 units away from the handle.
        EXPECT_NEAR(p.x, at.x, 1);
        EXPECT_NEAR(std::abs(p.y - at.y), 1200, 1);
    }
}

TEST(WrapShape, DrawnCircleBecomesEllipse)
{
    wtDrawing d;
    kToolContext ctx;
    ctx.drawing = &d;
    kCmdMachine m(&d);
    m.PushId(1);
    auto* s = new kCfWrap(new cfCirc(SPoint(0, 0), 500));
    ASSERT_TRUE(s->Exec_CommitCreate(ctx, m, true));
    EXPECT_NE(dynamic_cast<cfEllip*>(s->GetFigure()), nullptr);
    // The change from circle to ellipse is part of the creation: one command is recorded, so no
    // separate step for the conversion is left behind.
    EXPECT_EQ(m.CommandCount(), 1u);
}

TEST(WrapShape, BlendIsClippedToTheRotatedFigure)
{
    wtCanvas canvas(200, 200);
    kCfWrap s(SPoint(100, -100), 120, 120);
    s.Rotate(std::numbers::pi / 4);  // a diamond
    s.GetStyle().SetFillColorRGB(0xFF, 5, 0);
    // Without a line, what appears in the pixels checked below can come from the blend alone.
    s.GetStyle().SetLineColorRGB(COLORREF(-1), 0);
    ksFill& f = *s.GetFill();
    f.SetBlendStart(viColor(0x0000FF), 5);
    f.ColorList[3] = viColor(0xFF0000);
    s.Draw(*canvas.dc);
    // Inside: a blend colour; the corner of the figure's box outside the diamond stays white.
    const COLORREF centre = canvas.Px(100, 100);
    EXPECT_NE(centre, 0xFFFFFFu);
    // A side of 120 turned by 45 degrees reaches about 85 units from the centre, and a point is
    // inside while its two offsets add up to no more than that. Here they add up to 110, though
    // the point lies within the box and also within the square before it was turned.
    EXPECT_EQ(canvas.Px(100 - 55, 100 - 55), 0xFFFFFFu);
    EXPECT_EQ(canvas.Px(100 + 55, 100 + 55), 0xFFFFFFu);
    // The blend changes across the figure.
    EXPECT_NE(canvas.Px(100 - 60, 100), canvas.Px(100 + 60, 100));
}

// Makes a packed 24-bit DIB, a 40-byte header followed directly by the pixels, with one colour in
// the upper half and another in the lower. A negative height stores the rows top-down. The header
// fields not set here stay 0, which means uncompressed and no colour table.
std::vector<uint8_t> Dib24(int32_t width, int32_t height, COLORREF top, COLORREF bottom)
{
    std::vector<uint8_t> dib(40, 0);
    const int32_t h[3] = {40, width, height};
    std::memcpy(dib.data(), h, 12);
    dib[12] = 1;
    dib[14] = 24;
    const int rows = std::abs(height);
    // DIB rows are padded to a multiple of four bytes: 3 pixels take 9 bytes and a stride of 12,
    // while 20 pixels take 60 and need no padding.
    const int stride = (width * 3 + 3) / 4 * 4;
    for (int stored = 0; stored < rows; ++stored) {
        // Bottom-up DIBs store the bottom row first.
        const bool isTop = height > 0 ? stored >= rows / 2 : stored < rows / 2;
        const COLORREF c = isTop ? top : bottom;
        std::vector<uint8_t> row(size_t(stride), 0);
        for (int x = 0; x < width; ++x) {
            row[size_t(x) * 3] = uint8_t(GetBValue(c));
            row[size_t(x) * 3 + 1] = uint8_t(GetGValue(c));
            row[size_t(x) * 3 + 2] = uint8_t(GetRValue(c));
        }
        dib.insert(dib.end(), row.begin(), row.end());
    }
    return dib;
}

TEST(BitmapShape, TopRowAtTheTopEitherWay)
{
    for (int32_t sign : {1, -1}) {
        SCOPED_TRACE(sign);
        wtCanvas canvas(100, 100);
        kBM bm(Dib24(20, 20 * sign, RGB(255, 0, 0), RGB(0, 0, 255)));
        // The sign of the DIB's height carries over inverted: a bottom-up picture gets a figure
        // height of -20 and a top-down one 20. The drawing has to come out the same for both.
        EXPECT_EQ(bm.GetFigure()->GetHeight(), -20 * sign);
        bm.MoveCenterTo(SPoint(50, -50));
        bm.Draw(*canvas.dc);
        // The picture covers device rows 40 to 59, so row 44 lies in the upper half and row 56 in
        // the lower. Device y runs down while world y runs up, hence the centre at (50, -50).
        EXPECT_EQ(canvas.Px(50, 44), RGB(255, 0, 0));
        EXPECT_EQ(canvas.Px(50, 56), RGB(0, 0, 255));
    }
}

// 16-bit pictures and pictures with colour masks (the usual 32-bit clipboard form) draw
// like any other, as packed DIBs and as bitmap files whose bits follow the masks.
TEST(BitmapShape, SixteenBitAndMaskedPicturesDraw)
{
    // The masks are written right after the 40-byte header, and compression 3 announces them. The
    // last two numbers are whole pixel values for red and blue in the layout the masks describe,
    // so the swapped case exchanges them.
    struct Case {
        const char* name;
        uint16_t bits;
        uint32_t compression;
        std::vector<uint32_t> masks;
        uint32_t red, blue;
    };
    const Case cases[] = {
        {"16-bit 5-5-5", 16, 0, {}, 0x7C00, 0x001F},
        {"16-bit 5-6-5 masks", 16, 3, {0xF800, 0x07E0, 0x001F}, 0xF800, 0x001F},
        {"32-bit masks", 32, 3, {0xFF0000, 0xFF00, 0xFF}, 0xFF0000, 0xFF},
        {"32-bit masks, swapped", 32, 3, {0xFF, 0xFF00, 0xFF0000}, 0xFF, 0xFF0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t w = 20, h = 20;
        std::vector<uint8_t> dib(40, 0);
        const int32_t head[3] = {40, w, h};
        std::memcpy(dib.data(), head, 12);
        dib[12] = 1;
        dib[14] = uint8_t(c.bits);
        std::memcpy(&dib[16], &c.compression, 4);
        for (uint32_t m : c.masks)
            for (int i = 0; i < 4; ++i)
                dib.push_back(uint8_t(m >> (8 * i)));
        // Rounded up to whole 32-bit words: 20 pixels take 40 bytes at 16 bits and 80 bytes at 32.
        const size_t stride = ((size_t(w) * c.bits + 31) / 32) * 4;
        for (int32_t row = 0; row < h; ++row) {  // bottom row first: the lower half blue
            std::vector<uint8_t> line(stride, 0);
            const uint32_t v = row < h / 2 ? c.blue : c.red;
            // Pixel values go in with the low byte first, the byte order of a DIB.
            for (int32_t x = 0; x < w; ++x)
                for (int i = 0; i < c.bits / 8; ++i)
                    line[size_t(x) * (c.bits / 8) + size_t(i)] = uint8_t(v >> (8 * i));
            dib.insert(dib.end(), line.begin(), line.end());
        }
        std::vector<uint8_t> file = dib;
        // File header, info header and masks come before the pixels: 14 + 40 + 12 = 66 with three
        // masks and 54 without. Both fit in the single byte written to the header below.
        const uint32_t offset = uint32_t(14 + 40 + 4 * c.masks.size());
        const uint8_t header[14] = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(offset), 0, 0, 0};
        file.insert(file.begin(), header, header + 14);
        kBM packed(dib);
        kBM fromFile(WorldRect{-10, 10, 10, -10}, std::span<const uint8_t>(file));
        for (kBM* bm : {&packed, &fromFile}) {
            wtCanvas canvas(100, 100);
            bm->MoveCenterTo(SPoint(50, -50));
            bm->Draw(*canvas.dc);
            EXPECT_EQ(canvas.Px(50, 44), RGB(255, 0, 0));
            EXPECT_EQ(canvas.Px(50, 56), RGB(0, 0, 255));
        }
    }
}

// Run-length encoded 8- and 4-bit pictures: runs, rows given as they are (padded to
// 16 bits), a move right and up, end of row and end of picture.
TEST(BitmapShape, RunLengthPicturesDraw)
{
    for (const bool four : {false, true}) {
        SCOPED_TRACE(four ? "4-bit" : "8-bit");
        const int32_t w = 20, h = 20;
        std::vector<uint8_t> dib(40, 0);
        const int32_t head[3] = {40, w, h};
        std::memcpy(dib.data(), head, 12);
        dib[12] = 1;
        dib[14] = four ? 4 : 8;
        // Compression 2 is the run-length form for 4 bits a pixel and 1 the form for 8 bits. The
        // number has to agree with the bit count above.
        dib[16] = four ? 2 : 1;
        const uint32_t used = 3;
        std::memcpy(&dib[32], &used, 4);
        const uint8_t table[12] = {0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};  // black, red, blue
        dib.insert(dib.end(), table, table + 12);
        // A 4-bit byte holds two pixels, so the index is put in both halves: 2 becomes 0x22. At 8
        // bits the index is the byte itself.
        auto pixel = [&](uint8_t index) { return four ? uint8_t(index << 4 | index) : index; };
        auto run = [&](int n, uint8_t index) {
            dib.push_back(uint8_t(n));
            dib.push_back(pixel(index));
        };
        // A literal opens with a 0 and its pixel count, which must be at least 3 because 0, 1 and
        // 2 after a 0 mean end of row, end of picture and a move. Five pixels take 5 bytes at 8
        // bits or 3 at 4 bits, and either gets one byte of padding.
        auto literal = [&](int n, uint8_t index) {
            dib.push_back(0);
            dib.push_back(uint8_t(n));
            const size_t bytes = four ? size_t(n + 1) / 2 : size_t(n);
            dib.insert(dib.end(), bytes, pixel(index));
            if (bytes % 2)
                dib.push_back(0);
        };
        auto endOfRow = [&] { dib.insert(dib.end(), {0, 0}); };
        for (int32_t row = 0; row < h; ++row) {  // bottom row first: the lower half blue
            const uint8_t index = row < h / 2 ? 2 : 1;
            if (row == 7) {
                // Half a row, then on to the last five pixels of the next.
                run(10, index);
                // The run has reached column 10 of row 7. The move of 5 right and 1 up leads to
                // column 15 of row 8, and the run of 5 then fills that row to column 19.
                dib.insert(dib.end(), {0, 2, 5, 1});
                run(5, index);
                endOfRow();
                // Row 8 has just been written by the move, so it is skipped here; the loop's own
                // step then goes on to row 9.
                ++row;
                continue;
            }
            // Odd rows combine a literal of 5 with a run of 15, and even rows are a single run of
            // 20, so both codings occur in each colour half.
            if (row % 2) {
                literal(5, index);
                run(15, index);
            } else {
                run(w, index);
            }
            endOfRow();
        }
        dib.insert(dib.end(), {0, 1});
        kBM bm(dib);
        wtCanvas canvas(100, 100);
        bm.MoveCenterTo(SPoint(50, -50));
        bm.Draw(*canvas.dc);
        // The columns fall in the literal part, the middle and the end of a row. Device rows 42,
        // 47, 55 and 58 are stored rows 17, 12, 4 and 1, which gives an odd and an even row in
        // each half.
        for (int x : {41, 50, 58}) {
            EXPECT_EQ(canvas.Px(x, 42), RGB(255, 0, 0)) << x;
            EXPECT_EQ(canvas.Px(x, 47), RGB(255, 0, 0)) << x;
            EXPECT_EQ(canvas.Px(x, 55), RGB(0, 0, 255)) << x;
            EXPECT_EQ(canvas.Px(x, 58), RGB(0, 0, 255)) << x;
        }
        // The row of the move (device row 52) and the next (51): the pixels the move
        // skipped keep index 0.
        EXPECT_EQ(canvas.Px(45, 52), RGB(0, 0, 255));
        // Column 15 of row 7 lies past the run of 10 and was never written, so it shows the
        // table's black. In row 8 the first 15 columns are the ones left out, and the pixels from
        // column 15 on are blue.
        EXPECT_EQ(canvas.Px(55, 52), RGB(0, 0, 0));
        EXPECT_EQ(canvas.Px(45, 51), RGB(0, 0, 0));
        EXPECT_EQ(canvas.Px(58, 51), RGB(0, 0, 255));
    }
}

TEST(BitmapShape, IconBorderIsTheInsetFrame)
{
    // On blue, so that the white lines show: white down the left and along the bottom
    // inside the rectangle, gray one in from the left, just below the top, along the
    // bottom edge and up the right edge.
    wtCanvas canvas(140, 100);
    canvas.image.FillSolidRect(RECT{0, 0, 140, -100}, RGB(0, 0, 255));  // world units
    // An empty span gives the shape no picture, so the drawing consists of the border alone.
    kBM bm(WorldRect{10, -10, 110, -70}, std::span<const uint8_t>(), true);
    bm.Exec_FlagSet(1, kBM::IconBorderDraw, true);
    bm.Draw(*canvas.dc);
    // The last entry, in the middle of the rectangle, has to keep the blue background: the border
    // is a frame and fills nothing.
    const struct {
        int x, y;
        COLORREF colour;
    } cases[] = {
        {10, 40, 0xFFFFFF}, {60, 69, 0xFFFFFF}, {109, 40, 0xFFFFFF}, {60, 10, 0xFFFFFF},
        {11, 40, 0x808080}, {60, 11, 0x808080}, {60, 70, 0x808080}, {110, 40, 0x808080},
        {60, 40, RGB(0, 0, 255)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canvas.Px(c.x, c.y), c.colour) << c.x << "," << c.y;
}

TEST(BitmapShape, BitsStartAtTheFileHeaderOffset)
{
    // A true-colour DIB with a colour table of 4 entries before its bits (offset 70), and a
    // bitmap file with 8 bytes between the info header and the bits (offset 62).
    std::vector<uint8_t> withTable = Dib24(20, 20, RGB(255, 0, 0), RGB(0, 0, 255));
    const uint32_t four = 4;
    // The count of colours used sits at byte 32 of the info header. It has to agree with the 16
    // bytes inserted next, four entries of 4 bytes, or the pixels would be looked for in the wrong
    // place.
    std::memcpy(&withTable[32], &four, 4);
    withTable.insert(withTable.begin() + 40, 16, 0x5A);
    std::vector<uint8_t> file = Dib24(20, 20, RGB(255, 0, 0), RGB(0, 0, 255));
    file.insert(file.begin() + 40, 8, 0x5A);
    const uint8_t header[14] = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0};
    file.insert(file.begin(), header, header + 14);
    kBM packed(withTable);
    kBM fromFile(WorldRect{-10, 10, 10, -10}, std::span<const uint8_t>(file));
    uint32_t offset = 0;
    // Even a shape made from a packed DIB keeps its bytes with a file header in front, and the
    // offset of the pixels stands at byte 10 of it: 14 + 40 + 16 = 70.
    std::memcpy(&offset, packed.Bytes().data() + 10, 4);
    EXPECT_EQ(offset, 70u);
    for (kBM* bm : {&packed, &fromFile}) {
        wtCanvas canvas(100, 100);
        bm->MoveCenterTo(SPoint(50, -50));
        bm->Draw(*canvas.dc);
        EXPECT_EQ(canvas.Px(50, 44), RGB(255, 0, 0));
        EXPECT_EQ(canvas.Px(50, 56), RGB(0, 0, 255));
    }
    // An offset inside the headers is not taken: the bits follow the table as packed.
    std::vector<uint8_t> inside = file;
    // Takes the 8 extra bytes out again, so the pixels directly follow the headers at 54. The
    // offset of 30 set next points into the info header and would shift the picture if it were
    // followed.
    inside.erase(inside.begin() + 54, inside.begin() + 62);
    inside[10] = 30;
    kBM early(WorldRect{-10, 10, 10, -10}, std::span<const uint8_t>(inside));
    wtCanvas canvas(100, 100);
    early.MoveCenterTo(SPoint(50, -50));
    early.Draw(*canvas.dc);
    EXPECT_EQ(canvas.Px(50, 44), RGB(255, 0, 0));
}

TEST(BitmapShape, FileHeaderAndHitRule)
{
    // The offset is 54 plus 4 bytes for each table entry. With 0 colours used, 8 bits mean 256
    // entries and 54 + 1024 = 1078, 1 bit means 2 entries and 62, and 24 bits mean none. A count
    // of 3 is taken as given, which makes 66.
    struct Case {
        uint16_t bits;
        uint32_t used;
        uint32_t offset;
    };
    for (const Case c : {Case{8, 0, 1078}, Case{24, 0, 54}, Case{4, 3, 66}, Case{1, 0, 62}}) {
        std::vector<uint8_t> dib(64, 0);
        const int32_t h[3] = {40, 4, 4};
        std::memcpy(dib.data(), h, 12);
        dib[14] = uint8_t(c.bits);
        std::memcpy(&dib[32], &c.used, 4);
        kBM bm(dib);
        uint32_t offset = 0;
        std::memcpy(&offset, bm.Bytes().data() + 10, 4);
        EXPECT_EQ(offset, c.offset);
    }
    kBM bm(WorldRect{0, 100, 100, 0}, std::span<const uint8_t>(), true);
    EXPECT_TRUE(bm.HitTest(SPoint(50, 50), 0));
    // The point is 3 units outside and the tolerance is 50, so a hit shows that the tolerance is
    // being applied, which this rule does not do.
    EXPECT_FALSE(bm.HitTest(SPoint(103, 50), 50));
    EXPECT_FALSE(bm.Qry_CanRotate());
}

TEST(BitmapShape, AttributeTextListsPixelsAndSheetSize)
{
    const DgmScale scale;
    // Builds one "label=value|" item from the resource strings, so the expectation follows the
    // loaded language instead of fixed words.
    const auto entry = [](int id, const std::wstring& value) { return LoadResString(id) + L"=" + value + L"|"; };
    kBM picture(Dib24(20, 30, RGB(255, 0, 0), RGB(0, 0, 255)));
    EXPECT_EQ(picture.Qry_AttributeText(scale),
              entry(8481, L"20 x 30 " + LoadResString(6658)) + entry(4089, scale.FormatLu(20)) +
                  entry(4090, scale.FormatLu(30)));
    // Without readable bits only the sheet size.
    kBM empty(WorldRect{0, 100, 250, 0}, std::span<const uint8_t>(), true);
    // The rectangle is 250 wide and 100 high, and the width comes first. The pixel item is left
    // out altogether, not written as zero.
    EXPECT_EQ(empty.Qry_AttributeText(scale), entry(4089, scale.FormatLu(250)) + entry(4090, scale.FormatLu(100)));
}

TEST(RoofSection, AreaStatusText)
{
    DgmScale feet{2, 2, 48.0, 100};
    DgmScale metres{2, 3, 48.0, 100};
    // A square section with a side in units, 100 of them to the foot: 1000 gives 10 x 10 = 100
    // square feet. Pitch enlarges the level area by the slope: 12 gives a factor of the square
    // root of 2 and so 141.4.
    auto section = [](int32_t side, uint16_t pitch) {
        kRSect r(new cfPolyg(std::vector<SPoint>{{0, 0}, {side, 0}, {side, side}, {0, side}}));
        r.Pitch = pitch;
        return r;
    };
    EXPECT_EQ(section(1000, 0).GetAreaStatusText(feet, false), L"Area: 100 square feet");
    EXPECT_EQ(section(1000, 12).GetAreaStatusText(feet, false), L"Area: 141.4 square feet");
    EXPECT_EQ(section(100, 0).GetAreaStatusText(feet, false), L"Area: 1 square foot");
    EXPECT_EQ(section(100, 0).GetAreaStatusText(metres, true), L"Area: 1 square meter");
    // A section without a figure has the area 0, and the text then takes the plural.
    kRSect none;
    EXPECT_EQ(none.GetAreaStatusText(feet, false), L"Area: 0 square feet");
}

TEST(CommandButton, SelectionLeavesStoredStyleAlone)
{
    wtCanvas canvas(100, 100);
    kCmdBtn b(WorldRect{10, -10, 90, -40});
    LOGFONTW lf;
    InitDefaultLogFont(lf);
    ksText* t = b.GetStyle().EnsureTextStyle(lf, 1, 1, viColor(0), viColor(-1), 3);
    t->SetText(L"Go");
    // The whole saved state is compared by content, so any stored style value that drawing the
    // selection changed and did not put back is noticed.
    const auto before = b.SaveStateToMemory();
    b.DrawSelection(*canvas.dc);
    EXPECT_EQ(*b.SaveStateToMemory(), *before);
    std::unique_ptr<kShape> c(b.Clone());
    auto* clone = dynamic_cast<kCmdBtn*>(c.get());
    ASSERT_NE(clone, nullptr);
    // The clone starts without the text "Go" and with a light gray fill. Its figure takes the
    // rectangle of the original's bounds.
    EXPECT_TRUE(clone->GetText().empty());
    EXPECT_EQ(clone->GetFill()->ColorList.at(0).GetColor(), 0xC0C0C0);
    EXPECT_EQ(clone->GetFigure()->GetBoundRect(), b.GetBounds());
}

TEST(TextBox, StartsWithoutFillAndLine)
{
    kCfTxt t(WorldRect{0, 50, 100, 0});
    EXPECT_TRUE(t.GetStyle().FlagBits & 1);
    EXPECT_TRUE(t.GetStyle().FlagBits & 2);
    EXPECT_EQ(t.GetTypeNameId(), 5611);
}

TEST(TextBox, AutoSizeKeepsTheAlignedEdge)
{
    wtCanvas canvas(400, 200);
    kCfTxt t(WorldRect{100, -20, 300, -80});
    LOGFONTW lf;
    InitDefaultLogFont(lf);
    lf.lfHeight = 20;
    // Horizontal alignment 2 is right-aligned, so the right side is the one that has to stay while
    // the box grows to the left.
    ksText* text = t.GetStyle().EnsureTextStyle(lf, 2, 1, viColor(0), viColor(-1), 0);
    text->SetText(L"short");
    t.AutoSize = 1;
    t.Draw(*canvas.dc);
    // Read after the first draw, because that draw has already fitted the box to the short text
    // and the rectangle given at the start no longer applies.
    const int32_t right = t.GetBounds().right;
    text->SetText(L"a much longer text than before");
    t.Draw(*canvas.dc);
    EXPECT_EQ(t.GetBounds().right, right);
    EXPECT_LT(t.GetBounds().left, right - 100);

    // Every draw fits the box again, also when only the box was stretched (a handle
    // drag changes the figure and keeps the text's layout).
    const WorldRect fitted = t.GetBounds();
    t.GetFigure()->Scale(3.0);
    t.Draw(*canvas.dc);
    const WorldRect again = t.GetBounds();
    // Sizes are compared rather than positions: after the threefold scaling the box has to shrink
    // back to what the unchanged text needs.
    EXPECT_EQ(again.right - again.left, fitted.right - fitted.left);
    EXPECT_EQ(again.top - again.bottom, fitted.top - fitted.bottom);
}

TEST(PickHelpers, ToleranceMarkerAndPaths)
{
    wtCanvas canvas(100, 100);
    SDC& dc = *canvas.dc;
    // With 2 units to a pixel the tolerance of 6 corresponds to 3 pixels, and the marker's radius
    // of 30 to 15 pixels.
    dc.m_worldPerPixel = 2.0;
    kToolContext ctx;
    ctx.dc = &dc;
    EXPECT_DOUBLE_EQ(GetPickTolerance(ctx), 6.0);
    std::unique_ptr<kShape> marker;
    SetSnapMarker(ctx, marker, SPoint(5, 5));
    auto* first = dynamic_cast<kCfWrap*>(marker.get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(dynamic_cast<cfCirc*>(first->GetFigure())->GetRadius(), 30);
    // A cyan hairline of its own, whatever pen the scene left selected.
    EXPECT_TRUE(first->GetStyle().IncludeBits & 1);
    EXPECT_EQ(first->GetStyle().LineWeightLu, 0);
    viColor line;
    ASSERT_TRUE(first->GetStyle().GetLineColor(line));
    EXPECT_EQ(line.GetColor(), 0xFFFF00);
    // A second call with a marker already present keeps the same object instead of making a new
    // one, which the pointer comparison confirms.
    SetSnapMarker(ctx, marker, SPoint(50, 50));
    EXPECT_EQ(marker.get(), first);

    kMultShapePath paths;
    EXPECT_EQ(paths.GetParentPath(), nullptr);
    // The parent is the path without its last id, so a path of a single id has none, just as an
    // empty record has none. {7, 12, 30} leaves {7, 12}.
    paths.AddPath({7});
    EXPECT_EQ(paths.GetParentPath(), nullptr);
    paths.RemoveAll();
    paths.AddPath({7, 12, 30});
    ASSERT_NE(paths.GetParentPath(), nullptr);
    EXPECT_EQ(*paths.GetParentPath(), (std::vector<uint32_t>{7, 12}));
}

// Offers what the synchronising function asks of a layer: an id and a selection record, built anew
// on every call and owned by the caller.
struct FakeLayer {
    int id;
    std::vector<std::vector<uint32_t>> paths;
    int GetId() const { return id; }
    std::unique_ptr<kMultShapePath> GetSelectionPaths() const
    {
        auto r = std::make_unique<kMultShapePath>();
        for (const auto& p : paths)
            r->AddPath(p);
        return r;
    }
};

// Holds plain pointers, so the layers must outlive it. The active id may match none of them, as
// the default 0 does here.
struct FakeDrawing {
    std::vector<FakeLayer*> layers;
    uint32_t active = 0;
    uint32_t GetActiveLayerId() const { return active; }
    std::vector<FakeLayer*> GetLayers() const { return layers; }
};

TEST(PickHelpers, SelectionRecordFollowsTheActiveLayer)
{
    FakeLayer a{1, {{1, 5}, {1, 6}}}, b{2, {{2, 9}}};
    FakeDrawing d{{&a, &b}, 1};
    kMultShapePath rec;
    // Starts at -1, a value distinct from both answers, so a call that failed to write the flag
    // would be noticed.
    int changed = -1;
    SyncFromActiveLayer(rec, d, &changed);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(rec.Paths(), a.paths);
    SyncFromActiveLayer(rec, d, &changed);
    EXPECT_EQ(changed, 0);
    // Paths are compared in order. Swapping two of them counts as a change, and the record takes
    // over the new order.
    std::swap(a.paths[0], a.paths[1]);  // same shapes, another order
    SyncFromActiveLayer(rec, d, &changed);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(rec.Paths(), a.paths);
    // No layer has the id 5, so the record is emptied and that is reported once. The next call
    // finds it empty already and reports no change.
    d.active = 5;
    SyncFromActiveLayer(rec, d, &changed);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(rec.Count(), 0u);
    SyncFromActiveLayer(rec, d, &changed);
    EXPECT_EQ(changed, 0);
}

} // namespace

// A bitmap selected alone puts two things on the clipboard, its DIB and a block of shapes that
// reads back as one bitmap with the same scale. The ids 1 and 2 follow the order in which the
// shapes are added.
TEST(BitmapShape, CopiedAlonePutsItsPictureAndItselfOnTheClipboard)
{
    wtUi ui;
    kShapeManager layer;
    layer.AddTail(new kBM(Dib24(4, 4, RGB(255, 0, 0), RGB(0, 0, 255))));  // id 1
    layer.AddTail(new kCfWrap(new cfRect(WorldRect{0, 10, 10, 0})));      // id 2
    kToolContext ctx;
    const DgmScale scale(2, 2, 48.0, 100);
    layer.SelectById(1, ctx);
    ASSERT_TRUE(layer.CopySelectedPicture(nullptr, scale));
    ASSERT_GT(ui.clipboardDib.size(), 40u);
    DgmScale read;
    std::vector<std::unique_ptr<kShape>> shapes;
    ReadShapeClipboardBlock(ui.clipboardShapes, read, shapes);
    EXPECT_EQ(read, scale);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_TRUE(dynamic_cast<kBM*>(shapes[0].get()));

    // A closed figure alone goes through the shapes' own block and picture.
    ui.clipboardDib.clear();
    layer.DeselectAll(ctx);
    layer.SelectById(2, ctx);
    EXPECT_FALSE(layer.CopySelectedPicture(nullptr, scale));
    EXPECT_TRUE(ui.clipboardDib.empty());
}

TEST(FigureWrap, SettingsSheetBorderPageAndPreviewFigure)
{
    kCfWrap target(new cfRect(WorldRect{0, 10, 10, 0}));
    EXPECT_EQ(target.GetLinePageTitleId(), 5019);
    kCfWrap preview(new cfRect(WorldRect{0, 40, 30, 0}));
    preview.GetStyle().SetLineWeight(7);
    target.CopyFromPreview(preview);
    EXPECT_EQ(target.GetBounds(), preview.GetBounds());
    EXPECT_EQ(target.GetStyle().LineWeightLu, 7);
    // A line has neither a closed figure nor bounds to hand over, so the target must keep what it
    // took from the first preview.
    wtLine other;
    target.CopyFromPreview(other);  // not a closed figure: nothing
    EXPECT_EQ(target.GetBounds(), preview.GetBounds());
}

// The box is first inset by half the line weight, 7 / 2 = 3 on each side, and then widened if it
// is too narrow for text. A height of 300 asks for 30, a font of 80 for 40, and vertical fitting
// for half the height, 50. The alignment decides which side stays: a width of 10 grown to 30 gives
// -5 to 25 for left and -25 to 5 for right.
TEST(WrapTextBox, InsetByHalfTheLineAndWidenedToTheLeastTextWidth)
{
    struct Case {
        const char* name;
        int32_t w, h;
        uint16_t line;
        int align;  // -1: none set
        int32_t font;
        bool vertical;
        WorldRect want;
    } cases[] = {
        {"tenth of the height, centred", 10, 300, 0, -1, 0, false, {-15, 150, 15, -150}},
        {"left keeps the left side", 10, 300, 0, 0, 0, false, {-5, 150, 25, -150}},
        {"right keeps the right side", 10, 300, 0, 2, 0, false, {-25, 150, 5, -150}},
        {"centre alignment", 10, 300, 0, 1, 0, false, {-15, 150, 15, -150}},
        {"half the font height", 10, 100, 0, -1, 80, false, {-20, 50, 20, -50}},
        {"vertical fit: half the height", 10, 100, 0, -1, 80, true, {-25, 50, 25, -50}},
        {"line 7 insets by 3", 100, 100, 7, -1, 0, false, {-47, 47, 47, -47}},
        {"no inset when only 6 wide", 6, 100, 7, -1, 0, false, {-5, 50, 5, -50}},
    };
    for (const Case& c : cases) {
        // The figure is turned by 0.25, yet the expected rectangles are upright: the text box
        // comes back unrotated with the angle beside it.
        kCfWrap shape(new cfRect(SPoint(0, 0), c.w, c.h, 0.25));
        shape.GetStyle().SetLineWeight(c.line);
        shape.Exec_FlagSet(CfWrapFlag::kGroup, CfWrapFlag::TextFitVertical, c.vertical);
        ksText style;
        // A style value counts once its include bit is set, 4 for the horizontal alignment and 16
        // for the font height. Without the bit the box falls back to centring and to the height
        // rule.
        if (c.align >= 0) {
            style.IncludeBits |= 4;
            style.AlignHorz = uint8_t(c.align);
        }
        if (c.font) {
            style.IncludeBits |= 16;
            style.Font.lfHeight = c.font;
        }
        WorldRect rect;
        double angle = 0;
        ASSERT_TRUE(shape.GetTextBox(style, rect, angle)) << c.name;
        EXPECT_EQ(rect, c.want) << c.name;
        EXPECT_DOUBLE_EQ(angle, 0.25) << c.name;
    }
    // A shape without a figure has no text box, which is reported by the return value.
    kCfWrap empty;
    WorldRect rect;
    double angle = 0;
    EXPECT_FALSE(empty.GetTextBox(ksText(), rect, angle));
}

TEST(WrapShape, ALassoTakesNoPartInTheConvertedDrawingsExtent)
{
    kLasso lasso(new cfRect(SPoint(500, 500), 400, 200, 0));
    // The lasso has real bounds, so the zeros below come from its being left out of the extent and
    // not from an empty figure.
    ASSERT_FALSE(lasso.GetBounds().IsEmpty());
    ShapePathContext state;
    const WorldRect extent = lasso.Dgm_GetExtent(state);
    EXPECT_EQ(extent.left, 0);
    EXPECT_EQ(extent.top, 0);
    EXPECT_EQ(extent.right, 0);
    EXPECT_EQ(extent.bottom, 0);
}
