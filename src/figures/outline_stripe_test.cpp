// The outline stripe: edges, pattern walks, zones, pattern editing and archives.
#include "figures/outline_stripe.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "figures/ol_arc.h"
#include "platform/archive/archive.h"

namespace {

std::unique_ptr<olStrp> LineStripe(int32_t length)
{
    return std::make_unique<olStrp>(std::make_unique<olLn>(SPoint(0, 0), SPoint(length, 0)));
}

kStrpPtrn Pattern(uint16_t kind, double pos, uint16_t innerGap = 0)
{
    kStrpPtrn p = olStrp::DefaultPattern();
    p.kind = kind;
    p.position = pos;
    p.innerGap = innerGap;
    return p;
}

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
    std::vector<std::pair<int, int>> out;
    for (const auto& t : pieces)
        out.emplace_back(t->points.front().x, t->points.back().x);
    return out;
}

TEST(OutlineStripe, NewStripeAndEdges)
{
    auto s = LineStripe(1000);
    ASSERT_EQ(s->Patterns.GetSize(), 1u);
    EXPECT_EQ(s->Patterns.items[0]->kind, 1);
    EXPECT_FALSE(s->LeftEdge);
    TracerPieces pieces;
    s->CollectPatternPieces(*s->Patterns.items[0], 5.0, 0.0, 1.0, 0, pieces);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0]->points, (std::vector<SPoint>{{0, 0}, {1000, 0}}));

    struct Case {
        uint16_t innerGap;
        int16_t edgeWidth;
        int32_t offset;
    };
    const Case cases[] = {{0, 0, 10}, {30, 0, 15}, {30, 50, 25}, {31, 0, 15}};
    for (const Case& c : cases) {
        s->EdgeWidth = c.edgeWidth;
        s->AddPattern(Pattern(3, 0.0, c.innerGap));
        ASSERT_TRUE(s->LeftEdge && s->RightEdge);
        EXPECT_EQ(s->LeftEdge->GetStartPoint(), SPoint(0, c.offset)) << c.innerGap;
        EXPECT_EQ(s->RightEdge->GetStartPoint(), SPoint(0, -c.offset)) << c.innerGap;
    }
    // Hits go to the edges only.
    EXPECT_FALSE(s->HitTest({500, 0}, 3));
    EXPECT_TRUE(s->HitTest({500, 15}, 0));
    EXPECT_EQ(s->GetBoundRect(), (WorldRect{0, 15, 1000, -15}));
}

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

TEST(OutlineStripe, DashPiecesOnTwoEdges)
{
    const olLn axis({0, 0}, {100, 0});
    const olLn left({0, 10}, {100, 10}), right({0, -10}, {100, -10});
    struct Case {
        double firstGap, remainder, left;
        std::vector<std::pair<int, int>> dashes;
    };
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

TEST(OutlineStripe, ZoneCutsTheDashAtItsStart)
{
    auto s = LineStripe(1000);
    s->AddPattern(Pattern(2, 0.0));
    OwnedObArray<kZone> zones;
    zones.push_back(std::make_unique<kZone>(400.0, 600.0, 1000.0));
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
    s->CollectPatternPieces(*D[0], 5.0, 0.0, 0.4, 0, before);
    EXPECT_EQ(Spans(before), (std::vector<std::pair<int, int>>{{0, 100}, {150, 250}, {300, 400}}));

    // A zone measured against no length hides nothing.
    OwnedObArray<kZone> bad;
    bad.push_back(std::make_unique<kZone>(400.0, 600.0, 0.0));
    s->SetPieces(bad);
    EXPECT_EQ(s->DrawPatterns.GetSize(), 1u);
}

TEST(OutlineStripe, PatternTidying)
{
    kSPArray a;
    for (double pos : {0.0, 0.005, 0.5})
        a.items.push_back(std::make_unique<kStrpPtrn>(Pattern(uint16_t(pos * 10 + 1), pos)));
    a.SortByPosition();
    a.NormalizePatterns();
    ASSERT_EQ(a.GetSize(), 2u);
    EXPECT_EQ(a.items[0]->kind, 1);  // 0.005 * 10 + 1 truncated: the second one
    EXPECT_EQ(a.items[0]->position, 0.0);
    a.items.push_back(std::make_unique<kStrpPtrn>(Pattern(3, 0.995)));
    a.NormalizePatterns();
    EXPECT_EQ(a.GetSize(), 2u);

    // Of equal positions the latest one stays.
    kSPArray b;
    b.items.push_back(std::make_unique<kStrpPtrn>(Pattern(2, 0.5)));
    b.items.push_back(std::make_unique<kStrpPtrn>(Pattern(1, 0.0)));
    b.items.push_back(std::make_unique<kStrpPtrn>(Pattern(3, 0.5)));
    b.SortByPosition();
    ASSERT_EQ(b.GetSize(), 2u);
    EXPECT_EQ(b.items[1]->kind, 3);

    kStrpPtrn p = Pattern(2, 0.3, 25);
    kSPArray c;
    c.items.push_back(std::make_unique<kStrpPtrn>(p));
    c.ScaleAll(0.5);
    EXPECT_EQ(c.items[0]->innerGap, 12);  // 12.5 toward zero
    EXPECT_EQ(c.items[0]->dash, 50.0);
    EXPECT_EQ(c.items[0]->position, 0.3);
}

TEST(OutlineStripe, PatternEditing)
{
    auto s = LineStripe(900);
    s->SetPatternCount(3);
    ASSERT_EQ(s->Patterns.GetSize(), 3u);
    EXPECT_DOUBLE_EQ(s->Patterns.items[1]->position, 1.0 / 3);
    EXPECT_DOUBLE_EQ(s->Patterns.items[2]->position, 2.0 / 3);
    s->SetPatternCount(0);
    EXPECT_EQ(s->Patterns.GetSize(), 1u);

    // The kind cycle.
    s->Patterns.items[0]->kind = 7;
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
    s->SetPatternKindAt(L"dash", {450, 0}, nullptr);
    EXPECT_EQ(s->Patterns.items[0]->kind, 5);
    EXPECT_EQ(s->GetPatternKindAt({10, 0}), 5);

    // A stretch inside one pattern splits it.
    s->AddPattern(Pattern(1, 0.0));
    s->SetPatternRange({450, 0}, {225, 0}, 2, nullptr);
    ASSERT_EQ(s->Patterns.GetSize(), 3u);
    EXPECT_EQ(s->Patterns.items[1]->kind, 2);
    EXPECT_DOUBLE_EQ(s->Patterns.items[1]->position, 0.25);
    EXPECT_EQ(s->Patterns.items[2]->kind, 1);
    EXPECT_DOUBLE_EQ(s->Patterns.items[2]->position, 0.5);
    EXPECT_EQ(s->GetPatternKindAt({300, 0}), 2);
    EXPECT_EQ(s->GetDashGapString(), L"_dash_=100; _gap_=50");

    int kind = 0, index = 0;
    ASSERT_TRUE(s->FindHandle({225, 0}, &kind, &index, nullptr));
    EXPECT_EQ(kind, 12);
    EXPECT_EQ(index, 1);
    s->MoveHandle({300, 5}, 12, 1, 0);
    EXPECT_DOUBLE_EQ(s->Patterns.items[1]->position, 1.0 / 3);

    s->AddPattern(Pattern(1, 0.0));
    EXPECT_EQ(s->GetDashGapString(), L"_dash_=0; _gap_=0");
    EXPECT_EQ(s->Patterns.GetSize(), 1u);
}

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
    s->MovePatternBoundary(1, {500, 0}, {700, 0});
    EXPECT_DOUBLE_EQ(s->Patterns.items[1]->position, 0.7);
    s->MovePatternBoundary(0, {0, 0}, {700, 0});  // the first has no boundary
    EXPECT_EQ(s->Patterns.GetSize(), 2u);
}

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
    CArchive in{std::span<const uint8_t>(bytes)};
    auto back = in.ReadObject<kFigure>();
    auto* t = dynamic_cast<olStrp*>(back.get());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Patterns.GetSize(), 2u);
    ASSERT_EQ(t->Zones.size(), 1u);
    EXPECT_EQ(t->Zones[0]->ZoneTo, 200.0);
    ASSERT_TRUE(t->LeftEdge);
    EXPECT_EQ(t->LeftEdge->GetStartPoint(), SPoint(0, 15));
    EXPECT_EQ(t->GetEndPoint(), SPoint(1000, 0));

    // Copies take the base and the patterns, not the zones.
    std::unique_ptr<kFigure> c(s->Clone());
    auto* cs = dynamic_cast<olStrp*>(c.get());
    ASSERT_TRUE(cs);
    EXPECT_EQ(cs->Patterns.GetSize(), 2u);
    EXPECT_TRUE(cs->Zones.empty());
    std::unique_ptr<outlineFigure> par(s->CreateParallel(100));
    auto* ps = dynamic_cast<olStrp*>(par.get());
    ASSERT_TRUE(ps);
    EXPECT_EQ(ps->GetStartPoint(), SPoint(0, 100));
    EXPECT_EQ(ps->Patterns.GetSize(), 1u);

    s->Scale(2.0);
    EXPECT_EQ(s->Zones[0]->ZoneTo, 400.0);
    EXPECT_EQ(s->Patterns.items[0]->innerGap, 60);
    EXPECT_EQ(s->EdgeWidth, 0);

    ASSERT_NE(CRuntimeClass::FromName("olStrp"), nullptr);
    ASSERT_NE(CRuntimeClass::FromName("olPolyOffsetArc"), nullptr);
}

TEST(OutlineStripe, StoredSeedsLoadWhole)
{
    struct Case {
        const char* file;
        const char* cls;
    };
    const Case cases[] = {{"outline_stripe.bin", "olStrp"}, {"poly_offset_arc.bin", "olPolyOffsetArc"}};
    for (const Case& c : cases) {
        std::ifstream f(std::string(VISTREL_TEST_DATA_DIR "/fuzz/fuzz_figure_archive/") + c.file, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), {}};
        ASSERT_FALSE(bytes.empty()) << c.file;
        CArchive ar{std::span<const uint8_t>(bytes)};
        auto fig = ar.ReadObject<kFigure>();
        ASSERT_TRUE(fig) << c.file;
        EXPECT_STREQ(fig->GetRuntimeClass()->m_lpszClassName, c.cls);
        EXPECT_EQ(ar.BytesLeft(), 0u) << c.file;
    }
}

} // namespace
