// The outline stripe: edges, pattern walks, zones, pattern editing and archives.
#include "figures/outline_stripe.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <fstream>
#include <iterator>

#include "figures/ol_arc.h"
#include "platform/archive/archive.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/style.h"
#include "shapes/style_selector.h"

namespace {

// The stripe runs from the origin along +x, so a point's x is also its distance along the stripe,
// and a position is x divided by length.
std::unique_ptr<olStrp> LineStripe(int32_t length)
{
    return std::make_unique<olStrp>(std::make_unique<olLn>(SPoint(0, 0), SPoint(length, 0)));
}

// Dash and gap keep their defaults, which the tests below rely on as 100 and 50, giving a period
// of 150. Position is a fraction of the stripe's length from 0 to 1, not a distance.
kStrpPtrn Pattern(uint16_t kind, double pos, uint16_t innerGap = 0)
{
    kStrpPtrn p = olStrp::DefaultPattern();
    p.kind = kind;
    p.position = pos;
    p.innerGap = innerGap;
    return p;
}

// Replaces the pattern a new stripe starts with, whereas AddPattern puts one pattern into the
// existing list.
void SetAll(olStrp& s, std::initializer_list<kStrpPtrn> patterns)
{
    kSPArray a;
    for (const kStrpPtrn& p : patterns)
        a.items.push_back(std::make_unique<kStrpPtrn>(p));
    s.SetPatterns(a);
}

// (start x, end x) of each piece of a stripe along the x axis.
std::vector<std::pair<int, int>> Spans(const TracerPieces& pieces)
{
    // Reads just the two end points, so the points a curve adds in between do not matter here. A
    // piece without points must not get in, as front() and back() need at least one.
    std::vector<std::pair<int, int>> out;
    for (const auto& t : pieces)
        out.emplace_back(t->points.front().x, t->points.back().x);
    return out;
}

// Checks the single plain pattern a new stripe starts with, then how far the two edges of a kind 3
// pattern lie from the base line.
TEST(OutlineStripe, NewStripeAndEdges)
{
    auto s = LineStripe(1000);
    ASSERT_EQ(s->Patterns.GetSize(), 1u);
    EXPECT_EQ(s->Patterns.items[0]->kind, 1);
    EXPECT_FALSE(s->LeftEdge);
    TracerPieces pieces;
    // The arguments after the pattern are the tracing step, the range as two fractions of the
    // length, and the pen width. A range of 0 to 1 covers the whole stripe.
    s->CollectPatternPieces(*s->Patterns.items[0], 5.0, 0.0, 1.0, 0, pieces);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0]->points, (std::vector<SPoint>{{0, 0}, {1000, 0}}));

    struct Case {
        uint16_t innerGap;
        int16_t edgeWidth;
        int32_t offset;
    };
    // The offset follows the larger of half the inner gap and half the edge width: 30 and 0 give
    // 15, 30 and 50 give 25. Half of 31 is cut to 15, and with both at zero the edges still stand
    // 10 off the base line.
    const Case cases[] = {{0, 0, 10}, {30, 0, 15}, {30, 50, 25}, {31, 0, 15}};
    for (const Case& c : cases) {
        // The width is set before AddPattern because the edges checked below are computed during
        // that call.
        s->EdgeWidth = c.edgeWidth;
        s->AddPattern(Pattern(3, 0.0, c.innerGap));
        ASSERT_TRUE(s->LeftEdge && s->RightEdge);
        EXPECT_EQ(s->LeftEdge->GetStartPoint(), SPoint(0, c.offset)) << c.innerGap;
        EXPECT_EQ(s->RightEdge->GetStartPoint(), SPoint(0, -c.offset)) << c.innerGap;
    }
    // Hits go to the edges only.
    EXPECT_FALSE(s->HitTest({500, 0}, 3));
    EXPECT_TRUE(s->HitTest({500, 15}, 0));
    // The last case left the edges at y 15 and -15. The y axis points up, so the top of the bounds
    // is the larger number.
    EXPECT_EQ(s->GetBoundRect(), (WorldRect{0, 15, 1000, -15}));
    // Another outline's geometry is not taken over.
    s->AssignGeometry(olLn({5, 5}, {50, 50}));
    EXPECT_EQ(s->GetEndPoint(), SPoint(1000, 0));
}

// With dashes of 100 and gaps of 50 the second dash would start at 150. A length of 174 leaves 24
// for it and it is dropped; a length of 175 leaves 25 and the short dash is drawn.
TEST(OutlineStripe, DashWalkTable)
{
    struct Case {
        int32_t length;
        std::vector<std::pair<int, int>> dashes;
    };
    const Case cases[] = {
        {130, {{0, 100}}},
        {174, {{0, 100}}},
        {175, {{0, 100}, {150, 175}}},
    };
    for (const Case& c : cases) {
        auto s = LineStripe(c.length);
        TracerPieces pieces;
        s->CollectPatternPieces(Pattern(2, 0.0), 5.0, 0.0, 1.0, 0, pieces);
        EXPECT_EQ(Spans(pieces), c.dashes) << c.length;
    }
    // Lengths that cannot advance draw the plain line.
    auto s = LineStripe(1000);
    kStrpPtrn zero = Pattern(2, 0.0);
    zero.dash = 0;
    TracerPieces pieces;
    s->CollectPatternPieces(zero, 5.0, 0.0, 1.0, 0, pieces);
    EXPECT_EQ(Spans(pieces), (std::vector<std::pair<int, int>>{{0, 1000}}));
}

// Distances are walked on the axis while the pieces are cut from the two edges, so both lists must
// hold the same x spans at y 10 and y -10.
TEST(OutlineStripe, DashPiecesOnTwoEdges)
{
    const olLn axis({0, 0}, {100, 0});
    const olLn left({0, 10}, {100, 10}), right({0, -10}, {100, -10});
    struct Case {
        double firstGap, remainder, left;
        std::vector<std::pair<int, int>> dashes;
    };
    // Dashes are 30 and gaps 20 over a length of 100. Without a first gap the second gap ends
    // exactly at 100 and 0 is left. A first gap of 10 puts the second dash at 60 to 90 and its gap
    // would end at 110, hence -10. With a remainder of 24 the result is 20, the stretch after the
    // dash ending at 80.
    const Case cases[] = {
        {0, 0, 0, {{0, 30}, {50, 80}}},
        {0, 24, 20, {{0, 30}, {50, 80}}},
        {10, 0, -10, {{10, 40}, {60, 90}}},
    };
    for (const Case& c : cases) {
        TracerPieces l, r;
        const double rest = BuildDashPieces(axis, l, r, left, right, 10, 5.0, 0, 100, 30, 20, 0, c.firstGap, c.remainder);
        EXPECT_DOUBLE_EQ(rest, c.left);
        EXPECT_EQ(Spans(l), c.dashes);
        EXPECT_EQ(Spans(r), c.dashes);
        EXPECT_EQ(l[0]->points[0].y, 10);
        EXPECT_EQ(r[0]->points[0].y, -10);
    }
}

// A zone turns into a pattern of kind 0 in DrawPatterns, with the surrounding pattern taken up
// again behind it. Patterns, the list the user edits, is a separate one.
TEST(OutlineStripe, ZoneCutsTheDashAtItsStart)
{
    auto s = LineStripe(1000);
    s->AddPattern(Pattern(2, 0.0));
    OwnedObArray<kZone> zones;
    // The zone holds its start, its end and the length they were measured against, so it lands at
    // 400 / 1000 = 0.4 and 600 / 1000 = 0.6.
    zones.push_back(std::make_unique<kZone>(400.0, 600.0, 1000.0));
    // SetPieces takes the zones over and leaves the passed array empty, which the next line
    // checks.
    s->SetPieces(zones);
    EXPECT_TRUE(zones.empty());
    const auto& D = s->DrawPatterns.items;
    ASSERT_EQ(D.size(), 3u);
    EXPECT_EQ(D[0]->kind, 2);
    EXPECT_EQ(D[1]->kind, 0);
    EXPECT_DOUBLE_EQ(D[1]->position, 0.4);
    EXPECT_EQ(D[2]->kind, 2);
    EXPECT_DOUBLE_EQ(D[2]->position, 0.6);
    TracerPieces before;
    // The range stops at 0.4, that is at 400, so the third dash ends where the zone begins and
    // nothing reaches into it.
    s->CollectPatternPieces(*D[0], 5.0, 0.0, 0.4, 0, before);
    EXPECT_EQ(Spans(before), (std::vector<std::pair<int, int>>{{0, 100}, {150, 250}, {300, 400}}));

    // A zone measured against no length hides nothing.
    OwnedObArray<kZone> bad;
    bad.push_back(std::make_unique<kZone>(400.0, 600.0, 0.0));
    s->SetPieces(bad);
    EXPECT_EQ(s->DrawPatterns.GetSize(), 1u);
}

// Covers the clean-up of a pattern list: near neighbours merge, a pattern too close to the end
// goes, equal positions collapse, and scaling touches lengths but not positions.
TEST(OutlineStripe, PatternTidying)
{
    kSPArray a;
    for (double pos : {0.0, 0.005, 0.5})
        a.items.push_back(std::make_unique<kStrpPtrn>(Pattern(uint16_t(pos * 10 + 1), pos)));
    // Sorting comes first because NormalizePatterns compares neighbours. The patterns at 0 and
    // 0.005 are too close to stay apart and end as one at 0, beside the one at 0.5.
    a.SortByPosition();
    a.NormalizePatterns();
    ASSERT_EQ(a.GetSize(), 2u);
    EXPECT_EQ(a.items[0]->kind, 1);  // 0.005 * 10 + 1 truncated: the second one
    EXPECT_EQ(a.items[0]->position, 0.0);
    // At 0.995 the pattern would cover just the last 0.005 of the stripe, so it is dropped and the
    // count stays at two.
    a.items.push_back(std::make_unique<kStrpPtrn>(Pattern(3, 0.995)));
    a.NormalizePatterns();
    EXPECT_EQ(a.GetSize(), 2u);

    // Of equal positions the latest one stays.
    kSPArray b;
    b.items.push_back(std::make_unique<kStrpPtrn>(Pattern(2, 0.5)));
    b.items.push_back(std::make_unique<kStrpPtrn>(Pattern(1, 0.0)));
    b.items.push_back(std::make_unique<kStrpPtrn>(Pattern(3, 0.5)));
    // The sort itself removes the duplicate position; NormalizePatterns is not needed for that.
    // The later entry of kind 3 replaces the one of kind 2.
    b.SortByPosition();
    ASSERT_EQ(b.GetSize(), 2u);
    EXPECT_EQ(b.items[1]->kind, 3);

    kStrpPtrn p = Pattern(2, 0.3, 25);
    kSPArray c;
    c.items.push_back(std::make_unique<kStrpPtrn>(p));
    // Dash and inner gap are lengths and scale by the factor. The position is a fraction of the
    // length and stays 0.3.
    c.ScaleAll(0.5);
    EXPECT_EQ(c.items[0]->innerGap, 12);  // 12.5 toward zero
    EXPECT_EQ(c.items[0]->dash, 50.0);
    EXPECT_EQ(c.items[0]->position, 0.3);
}

// Runs the editing calls one after another on the same stripe, so most steps depend on the
// patterns the step before left. The length of 900 makes 225, 300 and 450 come out as 0.25, 1/3
// and 0.5.
TEST(OutlineStripe, PatternEditing)
{
    auto s = LineStripe(900);
    // The patterns are spread evenly, pattern i starting at i / 3. A count of 0 further down still
    // leaves one, since a stripe keeps at least one pattern.
    s->SetPatternCount(3);
    ASSERT_EQ(s->Patterns.GetSize(), 3u);
    EXPECT_DOUBLE_EQ(s->Patterns.items[1]->position, 1.0 / 3);
    EXPECT_DOUBLE_EQ(s->Patterns.items[2]->position, 2.0 / 3);
    s->SetPatternCount(0);
    EXPECT_EQ(s->Patterns.GetSize(), 1u);

    // The kind cycle.
    s->Patterns.items[0]->kind = 7;
    // Kind 7 wraps round to 1, and eight more steps from 1 come back to 1.
    s->NextPatternKind(0, nullptr);
    EXPECT_EQ(s->Patterns.items[0]->kind, 1);
    for (int i = 0; i < 8; ++i)
        s->NextPatternKind(0, nullptr);
    EXPECT_EQ(s->Patterns.items[0]->kind, 1);
    s->NextPatternKind(5, nullptr);  // outside: nothing

    // The clicked side of a dash-solid gets the dashes.
    s->SetPatternKindAt(L"DASHSOLID", {450, 40}, nullptr);
    EXPECT_EQ(s->Patterns.items[0]->kind, 4);
    s->SetPatternKindAt(L"DASHSOLID", {450, 0}, nullptr);
    EXPECT_EQ(s->Patterns.items[0]->kind, 5);
    // The lower-case word leaves the kind at 5, so the words have to be passed in the case the
    // stripe knows.
    s->SetPatternKindAt(L"dash", {450, 0}, nullptr);
    EXPECT_EQ(s->Patterns.items[0]->kind, 5);
    EXPECT_EQ(s->GetPatternKindAt({10, 0}), 5);

    // A stretch inside one pattern splits it.
    s->AddPattern(Pattern(1, 0.0));
    // The two points come in reverse order on purpose: the stretch is 225 to 450 whichever is
    // given first. It becomes kind 2 from 0.25, and the old kind 1 resumes at 0.5.
    s->SetPatternRange({450, 0}, {225, 0}, 2, nullptr);
    ASSERT_EQ(s->Patterns.GetSize(), 3u);
    EXPECT_EQ(s->Patterns.items[1]->kind, 2);
    EXPECT_DOUBLE_EQ(s->Patterns.items[1]->position, 0.25);
    EXPECT_EQ(s->Patterns.items[2]->kind, 1);
    EXPECT_DOUBLE_EQ(s->Patterns.items[2]->position, 0.5);
    EXPECT_EQ(s->GetPatternKindAt({300, 0}), 2);
    EXPECT_EQ(s->GetDashGapString(), L"_dash_=100; _gap_=50");

    int kind = 0, index = 0;
    // Handle kind 12 marks the boundary where a pattern starts, and the index is that of the
    // pattern: pattern 1 starts at 0.25 * 900 = 225.
    ASSERT_TRUE(s->FindHandle({225, 0}, &kind, &index, nullptr));
    EXPECT_EQ(kind, 12);
    EXPECT_EQ(index, 1);
    // The target lies 5 off the line; what counts is its distance along the stripe, 300 / 900 =
    // 1/3.
    s->MoveHandle({300, 5}, 12, 1, 0);
    EXPECT_DOUBLE_EQ(s->Patterns.items[1]->position, 1.0 / 3);

    // Back to one plain pattern, so there is no dashed pattern left to report and both numbers
    // read 0.
    s->AddPattern(Pattern(1, 0.0));
    EXPECT_EQ(s->GetDashGapString(), L"_dash_=0; _gap_=0");
    EXPECT_EQ(s->Patterns.GetSize(), 1u);
}

// Dragging the start of the second pattern past either end of the stripe removes the pattern that
// has no length left.
TEST(OutlineStripe, BoundaryMoves)
{
    struct Case {
        SPoint to;
        std::vector<uint16_t> kinds;
        double firstPos;
    };
    const Case cases[] = {
        {{1200, 0}, {1}, 0.0},      // past the end: only the first stays
        {{-50, 0}, {2}, 0.0},       // before the start: only the second, from 0
        {{700, 0}, {1, 2}, 0.0},    // forward inside
    };
    for (const Case& c : cases) {
        auto s = LineStripe(1000);
        SetAll(*s, {Pattern(1, 0.0), Pattern(2, 0.5)});
        s->MovePatternBoundary(1, {500, 0}, c.to);
        ASSERT_EQ(s->Patterns.GetSize(), c.kinds.size()) << c.to.x;
        for (size_t i = 0; i < c.kinds.size(); ++i)
            EXPECT_EQ(s->Patterns.items[i]->kind, c.kinds[i]) << c.to.x;
        EXPECT_EQ(s->Patterns.items[0]->position, c.firstPos);
    }
    auto s = LineStripe(1000);
    SetAll(*s, {Pattern(1, 0.0), Pattern(2, 0.5)});
    // The boundary follows the drag from 500 to 700, so the position goes from 0.5 to 700 / 1000 =
    // 0.7.
    s->MovePatternBoundary(1, {500, 0}, {700, 0});
    EXPECT_DOUBLE_EQ(s->Patterns.items[1]->position, 0.7);
    s->MovePatternBoundary(0, {0, 0}, {700, 0});  // the first has no boundary
    EXPECT_EQ(s->Patterns.GetSize(), 2u);
}

// A stripe with patterns and a zone is stored and loaded, then cloned, shifted sideways and
// scaled, to pin down what each operation carries over.
TEST(OutlineStripe, ArchiveAndCopies)
{
    auto s = std::make_unique<olStrp>(std::make_unique<olArc>(SPoint(0, 0), SPoint(1000, 0)));
    SetAll(*s, {Pattern(3, 0.0, 30), Pattern(2, 0.5)});
    OwnedObArray<kZone> zones;
    zones.push_back(std::make_unique<kZone>(100.0, 200.0, 1000.0));
    s->SetPieces(zones);
    CArchive out;
    out.WriteObject(s.get());
    auto bytes = out.TakeStoredBytes();
    // The archive reads through a span that does not own its memory, so the byte vector has to
    // outlive it.
    CArchive in{std::span<const uint8_t>(bytes)};
    auto back = in.ReadObject<kFigure>();
    auto* t = dynamic_cast<olStrp*>(back.get());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Patterns.GetSize(), 2u);
    ASSERT_EQ(t->Zones.size(), 1u);
    EXPECT_EQ(t->Zones[0]->ZoneTo, 200.0);
    ASSERT_TRUE(t->LeftEdge);
    // After loading the edges are in place, at half the inner gap of 30.
    EXPECT_EQ(t->LeftEdge->GetStartPoint(), SPoint(0, 15));
    EXPECT_EQ(t->GetEndPoint(), SPoint(1000, 0));

    // Copies take the base and the patterns, not the zones.
    std::unique_ptr<kFigure> c(s->Clone());
    auto* cs = dynamic_cast<olStrp*>(c.get());
    ASSERT_TRUE(cs);
    EXPECT_EQ(cs->Patterns.GetSize(), 2u);
    EXPECT_TRUE(cs->Zones.empty());
    // A positive distance shifts to the left of the direction of travel, here up to y 100. The
    // result is a stripe with a single pattern, not the two of its source.
    std::unique_ptr<outlineFigure> par(s->CreateParallel(100));
    auto* ps = dynamic_cast<olStrp*>(par.get());
    ASSERT_TRUE(ps);
    EXPECT_EQ(ps->GetStartPoint(), SPoint(0, 100));
    EXPECT_EQ(ps->Patterns.GetSize(), 1u);

    // Scaling reaches the zone's distances and the patterns' lengths: 200 becomes 400 and the
    // inner gap 30 becomes 60.
    s->Scale(2.0);
    EXPECT_EQ(s->Zones[0]->ZoneTo, 400.0);
    EXPECT_EQ(s->Patterns.items[0]->innerGap, 60);
    EXPECT_EQ(s->EdgeWidth, 0);

    // Loading finds classes by their registered name, so both names must be known to the runtime
    // class table.
    ASSERT_NE(CRuntimeClass::FromName("olStrp"), nullptr);
    ASSERT_NE(CRuntimeClass::FromName("olPolyOffsetArc"), nullptr);
}

// Every piece of every pattern range drawn one by one, none left out: what drawing a
// stripe must paint.
void DrawStripeEveryPiece(SDC& dc, olStrp& s)
{
    if (s.DrawPatterns.items.empty())
        s.BuildDrawPatterns();
    const double step = dc.GetArcPixelGap();
    SdcLogPen pen;
    dc.GetLogPen(pen);
    // Two pixels' worth of world units, rounded up, plus the pen's width. At one unit a pixel a
    // pen 6 wide gives 2 + 6 = 8.
    const int width = int(std::ceil(2 * dc.GetWorldPerPixel())) + int16_t(pen.lopnWidth.x);
    // The edges depend on this width, so they are recomputed before pieces are collected from
    // them.
    if (width != s.EdgeWidth) {
        s.EdgeWidth = int16_t(width);
        if (s.LeftEdge)
            s.RecalcEdges();
    }
    const auto& D = s.DrawPatterns.items;
    for (size_t i = 0; i < D.size(); ++i) {
        // A pattern reaches to the start of the next one, and the last reaches to the end of the
        // stripe at 1.0.
        const double a = D[i]->position, b = i + 1 < D.size() ? D[i + 1]->position : 1.0;
        // Written as a negation so that a position that is not a number is skipped as well as an
        // empty range.
        if (!(b > a))
            continue;
        // Kinds 6 and 7 are not gathered as pieces, so for these the range is drawn by the
        // stripe's own method.
        if (D[i]->kind == 6 || D[i]->kind == 7) {
            s.DrawPatternRange(dc, *D[i], step, a, b);
            continue;
        }
        TracerPieces pieces;
        s.CollectPatternPieces(*D[i], step, a, b, pen.lopnWidth.x, pieces);
        for (const auto& t : pieces)
            if (t && t->points.size() >= 2)
                dc.Polyline(t->points.data(), int(t->points.size()));
    }
}

TEST(OutlineStripe, DrawingLeavesOutOnlyWhatTheCanvasDoesNotShow)
{
    // Stripes of every pattern kind inside, across the edge of and wholly outside a
    // 240-pixel canvas (one world unit a pixel), straight and curved, thin and wide.
    auto scene = [] {
        std::vector<std::unique_ptr<olStrp>> v;
        const int kinds[] = {1, 2, 3, 4, 5, 6, 7, 8};
        // The row number moves each straight stripe by 7 units, from -110 for the first to 107 for
        // the 32nd, so that they do not cover each other.
        int row = 0;
        for (int kind : kinds)
            for (const auto& [a, b] : {std::pair<SPoint, SPoint>{{-100, 0}, {100, 0}},
                                       {{-400, 0}, {90, 40}},
                                       {{150, 0}, {900, 30}},
                                       {{-2000, -900}, {-300, -1000}}}) {
                const int32_t dy = row++ * 7 - 110;
                auto s = std::make_unique<olStrp>(std::make_unique<olLn>(SPoint(a.x, a.y + dy), SPoint(b.x, b.y + dy)));
                kStrpPtrn p = olStrp::DefaultPattern();
                p.kind = uint16_t(kind);
                p.dash = 13;
                p.gap = 7;
                p.innerGap = 4;
                kSPArray pats;
                pats.items.push_back(std::make_unique<kStrpPtrn>(p));
                kStrpPtrn q = p;
                // The last 40 percent of the stripe gets a second pattern of another kind, so a
                // change of pattern is drawn too.
                q.kind = uint16_t(kind == 2 ? 4 : 2);
                q.position = 0.6;
                pats.items.push_back(std::make_unique<kStrpPtrn>(q));
                s->SetPatterns(pats);
                v.push_back(std::move(s));
            }
        olArc arc(SPoint(-300, 60), SPoint(300, 60));
        // The curve is one whose bounds overlap the canvas while it passes above it: the canvas
        // ends at y 120, and at x 120 the arc is at about 181.
        arc.SetThroughPoint(SPoint(0, 200));
        auto curved = std::make_unique<olStrp>(std::make_unique<olArc>(arc));
        kStrpPtrn p = olStrp::DefaultPattern();
        p.kind = 2;
        p.dash = 9;
        p.gap = 5;
        kSPArray pats;
        pats.items.push_back(std::make_unique<kStrpPtrn>(p));
        curved->SetPatterns(pats);
        v.push_back(std::move(curved));
        return v;
    };
    const DgmScale scale(2, 2, 96.0 / 100.0, 100);
    auto render = [&](bool everyPiece, uint16_t weight) {
        CDC image;
        image.CreateImageDC(240, 240);
        SDC dc(&image, &scale, 1);
        dc.SetWorldWindow(RECT{0, 0, 240, 240}, SPoint(0, 0));
        kStyle style;
        style.SetLineColorRGB(0x204080, 0);
        style.SetLineWeight(weight);
        kStyleSelector sel(dc, style);
        // The scene is built afresh for each rendering, so edges and widths stored in the stripes
        // by one way of drawing cannot influence the other.
        for (auto& s : scene()) {
            if (everyPiece)
                DrawStripeEveryPiece(dc, *s);
            else
                s->Draw(dc);
        }
        cairo_surface_t* surface = cairo_get_target(image.GetCairo());
        // Cairo may still hold back drawing, so the surface must be flushed before its pixels are
        // read directly.
        cairo_surface_flush(surface);
        const uint8_t* data = cairo_image_surface_get_data(surface);
        // Copied out because the image goes away with this call. The size is counted by the
        // stride, which can be longer than the pixels of a row.
        return std::vector<uint8_t>(data, data + size_t(cairo_image_surface_get_stride(surface)) * 240);
    };
    for (uint16_t weight : {uint16_t(0), uint16_t(1), uint16_t(6)}) {
        const auto want = render(true, weight);
        // Guards against a blank picture: two images without a single non-zero byte would match
        // and prove nothing.
        EXPECT_NE(std::count(want.begin(), want.end(), uint8_t(0)), std::ptrdiff_t(want.size())) << weight;
        EXPECT_EQ(render(false, weight), want) << weight;
    }
}

TEST(OutlineStripe, IrregularWithoutAUsableStepIsThePlainLine)
{
    // On an arc the plain line follows the curve; a chord between the ends would not.
    const DgmScale scale(2, 2, 96.0 / 100.0, 100);
    auto render = [&](uint16_t kind, double gap) {
        olArc arc(SPoint(20, 40), SPoint(220, 40));
        arc.SetThroughPoint(SPoint(120, 200));
        olStrp s(std::make_unique<olArc>(arc));
        kStrpPtrn p = olStrp::DefaultPattern();
        p.kind = kind;
        p.gap = gap;
        s.AddPattern(p);
        CDC image;
        image.CreateImageDC(240, 240);
        SDC dc(&image, &scale, 1);
        dc.SetWorldWindow(RECT{0, 0, 240, 240}, SPoint(0, 0));
        kStyle style;
        style.SetLineColorRGB(0x204080, 0);
        style.SetLineWeight(1);
        kStyleSelector sel(dc, style);
        s.Draw(dc);
        cairo_surface_t* surface = cairo_get_target(image.GetCairo());
        cairo_surface_flush(surface);
        const uint8_t* data = cairo_image_surface_get_data(surface);
        return std::vector<uint8_t>(data, data + size_t(cairo_image_surface_get_stride(surface)) * 240);
    };
    // The reference is the same arc drawn with the plain kind 1; its own blank check follows, as
    // the comparisons would otherwise pass on empty images.
    const auto plain = render(1, 50);
    ASSERT_NE(std::count(plain.begin(), plain.end(), uint8_t(0)), std::ptrdiff_t(plain.size()));
    // A negative gap cannot advance along the curve and 0.0001 is too small to be used, so both
    // must end as the plain line.
    for (double gap : {-5.0, 1e-4})
        EXPECT_EQ(render(7, gap), plain) << gap;
    // A usable step jitters the line off the plain one.
    EXPECT_NE(render(7, 10), plain);
}

TEST(OutlineStripe, APartialRepaintOfAWindowShowsTheStripesInIt)
{
    // As a window repaints: one device context attached for good, its target switched to
    // each paint's context, whose clip is the invalid part of the window.
    const DgmScale scale(2, 2, 96.0 / 100.0, 100);
    gdi::WindowDC window(96);
    SDC dc;
    dc.SetScaleRecord(scale);
    dc.AttachDC(window.GetSafeHdc());
    dc.SetWorldWindow(RECT{0, 0, 240, 240}, SPoint(0, 0));
    dc.CacheMapping();
    const struct {
        SPoint from, to;  // the stripe
        int clipTop;      // the invalid band: rows clipTop to clipTop + 20
        bool inked;
    } rows[] = {
        {{-100, 50}, {100, 50}, 60, true},     // across the band (world y 50 is row 70)
        {{-100, -80}, {100, -80}, 190, true},  // near the bottom
        {{-100, 50}, {100, 50}, 190, false},   // the band holds none of it
    };
    for (const auto& r : rows) {
        cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 240, 240);
        cairo_t* cr = cairo_create(target);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_rectangle(cr, 0, r.clipTop, 240, 20);
        cairo_clip(cr);
        window.BeginPaint(cr);
        {
            // The inner block ends the style selection while the paint's context is still the
            // target, before EndPaint takes it away.
            kStyle style;
            style.SetLineColorRGB(0, 0);
            style.SetLineWeight(3);
            kStyleSelector sel(dc, style);
            olStrp(std::make_unique<olLn>(r.from, r.to)).Draw(dc);
        }
        window.EndPaint();
        cairo_surface_flush(target);
        const uint8_t* data = cairo_image_surface_get_data(target);
        const int stride = cairo_image_surface_get_stride(target);
        // Counts dark pixels within the band by the first of their four bytes; the ground is white
        // and the line black, so one channel is enough.
        int ink = 0;
        for (int y = r.clipTop; y < r.clipTop + 20; ++y)
            for (int x = 0; x < 240; ++x)
                ink += data[size_t(y) * stride + size_t(x) * 4] < 128;
        // A stripe 200 units long inside the band covers far more than 100 pixels, while a band
        // without it should show next to none.
        EXPECT_EQ(ink > 100, r.inked) << r.from.y << " in rows from " << r.clipTop << ": " << ink;
        cairo_destroy(cr);
        cairo_surface_destroy(target);
    }
    dc.DetachDC();
}

TEST(OutlineStripe, SelectionIsTheBaseOutlines)
{
    // A selected stripe shows its base outline in the selection look, whatever its
    // patterns draw: no edges, no dashes.
    const DgmScale scale(2, 2, 96.0 / 100.0, 100);
    auto render = [&](kFigure& f) {
        CDC image;
        image.CreateImageDC(120, 120);
        SDC dc(&image, &scale, 1);
        dc.SetWorldWindow(RECT{0, 0, 120, 120}, SPoint(0, 0));
        kStyle style;
        style.SetLineColorRGB(0x204080, 0);
        style.SetLineWeight(2);
        kStyleSelector sel(dc, style);
        f.DrawSelection(dc);
        cairo_surface_t* surface = cairo_get_target(image.GetCairo());
        cairo_surface_flush(surface);
        const uint8_t* data = cairo_image_surface_get_data(surface);
        return std::vector<uint8_t>(data, data + size_t(cairo_image_surface_get_stride(surface)) * 120);
    };
    const SPoint a(10, -20), b(110, -60);
    olLn base(a, b);
    // The plain line's own selection drawing is the reference picture for the stripes built on the
    // same two points.
    const auto want = render(base);
    for (uint16_t kind : {uint16_t(1), uint16_t(2), uint16_t(3), uint16_t(8)}) {
        olStrp s(std::make_unique<olLn>(a, b));
        // The inner gap of 30 would put edges 15 units away from the base line, far enough to
        // change the picture if they were drawn.
        SetAll(s, {Pattern(kind, 0.0, 30)});
        EXPECT_TRUE(render(s) == want) << "kind " << kind;
    }
}

// Loads stored archives of both classes from files, which checks the reading side against bytes
// this run did not write.
TEST(OutlineStripe, StoredSeedsLoadWhole)
{
    struct Case {
        const char* file;
        const char* cls;
    };
    const Case cases[] = {{"outline_stripe.bin", "olStrp"}, {"poly_offset_arc.bin", "olPolyOffsetArc"}};
    for (const Case& c : cases) {
        std::ifstream f((std::string(VISTREL_TEST_DATA_DIR) + "/fuzz/fuzz_figure_archive/") + c.file, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), {}};
        // A file that could not be opened yields no bytes, so this reports it by name before the
        // archive is read.
        ASSERT_FALSE(bytes.empty()) << c.file;
        CArchive ar{std::span<const uint8_t>(bytes)};
        auto fig = ar.ReadObject<kFigure>();
        ASSERT_TRUE(fig) << c.file;
        EXPECT_STREQ(fig->GetRuntimeClass()->m_lpszClassName, c.cls);
        // Nothing may be left over: the loader must take in as many bytes as the object was stored
        // with.
        EXPECT_EQ(ar.BytesLeft(), 0u) << c.file;
    }
}

} // namespace
