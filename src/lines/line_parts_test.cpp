// The symbol line's parts: placement records, repeated figures, shadow lines, and the
// symbol line's fill boundary, widths, flips, text, alternate symbols and ungrouping.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/string_table.h"
#include "core/file_util.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/closed_figures.h"
#include "figures/ol_arc.h"
#include "figures/poly.h"
#include "figures/offset_arc.h"
#include "figures/poly_offset_arc.h"
#include "figures/wrap_test_support.h"
#include "lines/ln_shadow.h"
#include "lines/ln_symb.h"
#include "lines/multi_fig_wrap.h"
#include "platform/archive/archive.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/shape_path.h"
#include "shapes/symbol_ring.h"
#include "shapes/text_style.h"
#include "tests/support/archive_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

// Writes one object into a fresh archive and hands back the stored bytes. Comparing two such
// results checks the whole stored form at once, so a field lost or reordered on loading shows up
// as a difference.
std::vector<uint8_t> StoreCObject(const CObject& s)
{
    CArchive ar;
    ar.WriteObject(&s);
    return ar.TakeStoredBytes();
}

// Builds a shadow line of the path at a signed offset. The result is a bare new object; the tests
// pass it straight to a Parts list. With bound set, the shadow is marked as one side of the fill
// area, and the fill test below needs both sides marked.
kLnShadow* Shadow(const kLnWrap& path, int offset, bool bound)
{
    auto* s = new kLnShadow(path, offset);
    if (bound)
        s->FlagWord |= LnShapeFlag::LnSymbFillBound;
    return s;
}

TEST(LineParts, PlacementRecordsAndShadowLines)
{
    kLnConn c(12, -34);
    // Nonzero on purpose: if the field were stored, 7 would come back instead of 0.
    c.Value = 7;
    auto bytes = StoreCObject(c);
    auto back = CArchive(std::span<const uint8_t>(bytes)).ReadObject<kLnConn>();
    EXPECT_EQ(back->Along, 12);
    EXPECT_EQ(back->Offset, -34);
    EXPECT_EQ(back->Value, 0);  // not archived

    kLnWrap base(new olLn(SPoint(0, 0), SPoint(1000, 0)));
    // The path runs along positive x, so the offset shows up unchanged as y: positive lies to the
    // left of the direction of travel, negative to the right.
    for (int off : {100, -100}) {
        kLnShadow s(base, off);
        EXPECT_EQ(s.Outline.GetStartPoint(), SPoint(0, off));
        EXPECT_EQ(s.Outline.GetEndPoint(), SPoint(1000, off));
    }
    // An odd offset shows how scaling rounds: 101 * 1.5 is 151.5 and becomes 151, so the fraction
    // is dropped and not rounded up.
    for (auto [off, want] : {std::pair{100, 150}, std::pair{101, 151}}) {
        kLnShadow s(base, off);
        s.Scale(1.5);
        EXPECT_EQ(s.Connection.Offset, want);
    }
    // Ungrouping must yield a plain line that no longer depends on a parent path. The runtime
    // class is compared exactly, so a copy that was still a shadow would fail.
    std::unique_ptr<kShape> plain(kLnShadow(base, 5).CloneForUngroup());
    EXPECT_EQ(plain->GetRuntimeClass(), RUNTIME_CLASS(kLnWrap));

    TempDir dir("line_part_fixtures");
    const std::string cmd =
        (std::string("/usr/bin/python3 ") + VISTREL_TEST_DATA_DIR + "/lines/write_fixtures.py ") + dir.path().string();
    // The script writes the binary fixtures into the temporary folder. A failed run stops the test
    // here, since the loads below have nothing to read without those files.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto fixture = [&](const char* n) { return archive_fixtures::ReadAll(dir.path() / (std::string(n) + ".bin")); };
    auto sh = archive_fixtures::Load(fixture("shadow_s1"));
    ASSERT_NE(dynamic_cast<kLnShadow*>(sh.get()), nullptr);
    EXPECT_EQ(dynamic_cast<kLnShadow&>(*sh).Connection.Offset, 100);
    // Writing the loaded object again must reproduce the file byte for byte, so reading and
    // writing agree on the fields and their order.
    EXPECT_EQ(StoreCObject(*sh), fixture("shadow_s1"));
    auto mf = archive_fixtures::Load(fixture("multifig_s1"));
    ASSERT_NE(dynamic_cast<kMultiFigWrap*>(mf.get()), nullptr);
    EXPECT_EQ(dynamic_cast<kMultiFigWrap&>(*mf).Mode, 200);
    EXPECT_EQ(StoreCObject(*mf), fixture("multifig_s1"));
    EXPECT_THROW(archive_fixtures::Load(fixture("multifig_bad_unit")), ArchiveException);
}

TEST(LineParts, RepeatedFigureLayouts)
{
    const olLn path(SPoint(0, 0), SPoint(100, 0));
    const cfRect unit(SPoint(0, 0), 4, 2, 0);
    struct Case {
        int mode, along;
        std::vector<int> xs;
    };
    // Mode chooses the layout. -1 puts a copy 10 in from both ends (10 and 100 - 10 = 90), -2
    // keeps just the far one and 0 just the near one. A positive mode is the spacing: 10, 40, 70,
    // and the next would fall on 100, the path's end, which gets no copy.
    const Case cases[] = {
        {-1, 10, {10, 90}},
        {-2, 10, {90}},
        {0, 10, {10}},
        {30, 10, {10, 40, 70}},
        {500, 10, {10}},  // a spacing longer than the path: one copy
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The arguments after the unit and the path are the distance along, the sideways offset
        // and the mode. The offset of 5 is the y that the copies' centres are checked for below.
        kMultiFigWrap w(unit, path, c.along, 5, c.mode);
        std::vector<int> xs;
        for (const auto& f : w.Figures()) {
            xs.push_back(f->GetCenter().x);
            EXPECT_EQ(f->GetCenter().y, 5);
        }
        EXPECT_EQ(xs, c.xs);
    }
    // The far copy of mode -1 is mirrored about its own centre.
    kMultiFigWrap ends(olLn(SPoint(0, 0), SPoint(10, 5)), path, 10, 0, -1);
    // The unit's centre is (5, 2.5), and centring it on (10, 0) moves it by (5, -2), the half
    // dropped toward zero. The far copy, centred on x = 90, would run from 85 to 95; mirrored it
    // starts at 95 and ends at 85, with y untouched.
    ASSERT_EQ(ends.Figures().size(), 2u);
    const auto& near = dynamic_cast<const outlineFigure&>(*ends.Figures()[0]);
    const auto& far = dynamic_cast<const outlineFigure&>(*ends.Figures()[1]);
    EXPECT_EQ(near.GetStartPoint(), SPoint(5, -2));
    EXPECT_EQ(near.GetEndPoint(), SPoint(15, 3));
    EXPECT_EQ(far.GetStartPoint(), SPoint(95, -2));
    EXPECT_EQ(far.GetEndPoint(), SPoint(85, 3));

    // Stored spacings never drive an unbounded walk.
    kMultiFigWrap tiny(unit, olLn(SPoint(0, 0), SPoint(2000000000, 0)), 0, 0, 1);
    // A spacing of 1 on this path asks for two thousand million copies. The layout must stop at
    // its cap instead of using up time and memory.
    EXPECT_LE(tiny.Figures().size(), size_t(kMaxLaidOutCopies));

    // A unit drawn right to left is kept left to right.
    kMultiFigWrap rev(olLn(SPoint(50, 0), SPoint(0, 0)), path, 0, 0, 0);
    auto* u = dynamic_cast<olArc*>(rev.Unit.get());
    ASSERT_NE(u, nullptr);
    EXPECT_LT(u->PtStart.x, u->PtStop.x);

    // A poly-arc unit with a spacing of its width tiles the path.
    kMultiFigWrap tiles(olPolyArc(std::vector<SPoint>{{0, 0}, {10, 5}, {20, 0}}), path, 0, 0, 20);
    // Ten figures are five copies of two segments, because a poly-arc unit is laid out segment by
    // segment. The copies start at 0, 20, 40, 60 and 80, so the last one ends exactly at 100.
    ASSERT_EQ(tiles.Figures().size(), 10u);
    EXPECT_EQ(dynamic_cast<olLn&>(*tiles.Figures()[0]).PtStart, SPoint(0, -2));  // centred: -2.5 toward zero
    EXPECT_EQ(dynamic_cast<olLn&>(*tiles.Figures()[9]).PtStop, SPoint(100, -2));

    // Three copies fit at first: 10, 40 and 70. Scaling changes the placement and the spacing but
    // not the figures already laid out; a new layout over the same 100 units at 20 with spacing 60
    // would give two.
    kMultiFigWrap s(unit, path, 10, 5, 30);
    s.Scale(2);
    EXPECT_EQ(s.Placement.Along, 20);
    EXPECT_EQ(s.Placement.Offset, 10);
    EXPECT_EQ(s.Mode, 60);
    EXPECT_EQ(s.Figures().size(), 3u);  // left for the next layout
}

// Gives the tests a layer holding one symbol line, 1000 long, with marked shadows at 100 and -100.
// sym is a bare pointer to a shape the layer holds. Undo and execute may put another object in its
// place, so tests that go on after them fetch it again from the front of the layer.
struct SymbolLine : ::testing::Test {
    kDrawing d{L"Scene", DgmScale(2, 2, 20.0, 100)};
    kLayer* layer = nullptr;
    kToolContext ctx;
    kLnSymb* sym = nullptr;
    int32_t id = 0;

    void SetUp() override
    {
        layer = d.AddLayer(L"Lines");
        ctx.drawing = &d;
        sym = new kLnSymb();
        sym->SetOutline(new olLn(SPoint(0, 0), SPoint(1000, 0)));
        sym->Parts.AddTail(Shadow(*sym, 100, true));
        sym->Parts.AddTail(Shadow(*sym, -100, true));
        // Derived data such as the fill boundary is worked out here from the parts, so it has to
        // run after they are added.
        sym->Recalc();
        id = layer->AddShape(sym, false);
    }
    // Stores the layer's shapes one after another in stacking order. Equal bytes therefore mean
    // the same shapes, with the same contents, in the same order.
    ShapeMemBlock Bytes()
    {
        CArchive ar;
        for (kShape* s : layer->GetShapes().Shapes())
            ar.WriteObject(s);
        return ar.TakeStoredBytes();
    }
    // Makes a fresh command machine aimed at the symbol line: the layer's id is pushed first, then
    // the shape's. A new one for each action keeps CommandCount to that action's commands.
    std::unique_ptr<kCmdMachine> Machine()
    {
        auto m = std::make_unique<kCmdMachine>(&d);
        m->PushId(uint32_t(layer->GetId()));
        m->PushId(uint32_t(id));
        return m;
    }
    // Reads the offsets in part order. The cast is to a reference and throws on a part of another
    // kind, so use this just while the symbol holds nothing but shadows.
    std::vector<int> Offsets()
    {
        std::vector<int> v;
        for (kShape* p : sym->Parts.Shapes())
            v.push_back(dynamic_cast<kLnShadow&>(*p).Connection.Offset);
        return v;
    }
};

TEST_F(SymbolLine, FillBoundaryBetweenMarkedSides)
{
    ASSERT_NE(sym->FillBoundary, nullptr);
    // The two shadows and the two joins across their ends close the area, which makes four
    // segments.
    EXPECT_EQ(sym->FillBoundary->Segments().size(), 4u);
    EXPECT_EQ(sym->FillBoundary->GetBoundRect(), (WorldRect{0, 100, 1000, -100}));
    // The point lies on neither the path (y = 0) nor a shadow (y = 100 or -100), and the tolerance
    // is zero, so the hit has to come from the filled area.
    EXPECT_TRUE(sym->HitTest(SPoint(500, 50), 0));
    EXPECT_EQ(sym->GetPartsWidth(), 200);
    int top = 0, bottom = 0;
    sym->GetPartsSpan(top, bottom);
    EXPECT_EQ(top, 100);
    EXPECT_EQ(bottom, -100);
    EXPECT_NE(sym->Qry_DimensionString().find(L"_width_=200"), std::wstring::npos);

    // Clearing the mark on one side leaves a single bound, which cannot enclose an area, so the
    // next Recalc must drop the boundary.
    sym->Parts.Shapes().back()->FlagWord &= ~LnShapeFlag::LnSymbFillBound;
    sym->Recalc();
    EXPECT_EQ(sym->FillBoundary, nullptr);

    // Archive and copy keep the parts.
    auto copy = archive_fixtures::Load(StoreCObject(*sym));
    EXPECT_EQ(StoreCObject(*copy), StoreCObject(*sym));
    std::unique_ptr<kShape> clone(sym->Clone());
    // The clone takes the original's id so that the comparison turns on everything else.
    clone->SetId(sym->GetId());
    EXPECT_EQ(StoreCObject(*clone), StoreCObject(*sym));
}

TEST_F(SymbolLine, WidthCommandStartsFromTheSavedParts)
{
    // Taken before the command, because Exec_Command changes the live shape at once, as the
    // offsets checked before Execute show. Undo must still lead back to this state.
    ShapeMemBlock before = Bytes();
    auto m = Machine();
    event_shapeAttrib e(&ctx, L"SETDIMENSION", L"", L"_width_", L"Width", 300, 0, 0);
    sym->Exec_Command(e, *m);
    ASSERT_EQ(m->CommandCount(), 1u);
    // The width grows from 200 to 300, a factor of 1.5, so both offsets of 100 become 150 and keep
    // their sides.
    EXPECT_EQ(Offsets(), (std::vector<int>{150, -150}));
    EXPECT_TRUE(m->Execute(ctx));
    const ShapeMemBlock after = Bytes();
    m->Undo(ctx);
    EXPECT_EQ(Bytes(), before);
    // Executing again after the undo must give the same bytes as the first time.
    EXPECT_TRUE(m->Execute(ctx));
    EXPECT_EQ(Bytes(), after);

    sym = dynamic_cast<kLnSymb*>(layer->GetShapes().Shapes().front());
    ASSERT_NE(sym, nullptr);
    auto m2 = Machine();
    event_shapeAttrib e2(&ctx, L"SETDIMENSION", L"", L"_width_", L"Width", 200, 0, 0);
    sym->Exec_Command(e2, *m2);
    // From 300 back to 200 the factor is 2/3, and 150 returns to 100.
    EXPECT_EQ(Offsets(), (std::vector<int>{100, -100}));
}

TEST_F(SymbolLine, WidthTargetsAndAWidthEqualToTheLineWeight)
{
    // Width 200 between shadows at 100 and -100; feet at 100 units a foot.
    DgmScale feet;
    feet.worldUnit = 2;
    feet.unitsPerUnit = 100;
    struct Case {
        int lineWeight;
        int width;
        std::vector<int> offsets;
        int reports;
    } cases[] = {
        {0, 300, {150, -150}, 0},
        {0, 2, {2, -2}, 0},        // raised to the half-inch minimum, 100 / 24 = 4
        {200, 300, {100, -100}, 1}, // parts as wide as the line: no factor
    };
    int reports = 0;
    // Counts the divisors reported as unusable. The last case alone produces one: the parts' width
    // of 200 less the line weight of 200 leaves nothing to divide by, so the offsets stay as they
    // are.
    DgmScale::SetDivisorReporter([&](const char*, int) { ++reports; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Puts the shadows back at 100 and -100, since the case before may have scaled them. The
        // sign is enough to tell the sides apart, as no case moves a shadow across the path.
        for (kShape* p : sym->Parts.Shapes())
            dynamic_cast<kLnShadow&>(*p).Connection.Offset = dynamic_cast<kLnShadow&>(*p).Connection.Offset > 0 ? 100 : -100;
        sym->GetStyle().SetLineWeight(uint16_t(c.lineWeight));
        sym->Recalc();
        // Reset after Recalc, so that just the reports made by SetWidth are counted.
        reports = 0;
        sym->SetWidth(c.width, feet);
        EXPECT_EQ(Offsets(), c.offsets);
        EXPECT_EQ(reports, c.reports);
    }
    // The reporter refers to a local counter, so it must be removed before the test returns.
    DgmScale::SetDivisorReporter(nullptr);
}

TEST_F(SymbolLine, FlipAndUngroup)
{
    auto m = Machine();
    event_keyboard f3(&ctx, 0, 114, 1, 0);
    ShapeMemBlock before = Bytes();
    sym->Ntfy_keyboard(f3, *m);
    // A flip turns the sign of every offset: the left shadow moves to the right and the right one
    // to the left, while the part order stays.
    EXPECT_EQ(Offsets(), (std::vector<int>{-100, 100}));
    EXPECT_TRUE(m->Execute(ctx));
    m->Undo(ctx);
    EXPECT_EQ(Bytes(), before);

    sym = dynamic_cast<kLnSymb*>(layer->GetShapes().Shapes().front());
    auto u = Machine();
    event_cmd ung(&ctx, 33356);
    {
        // The description is looked up while the event is handled, so the table is needed just for
        // that call; the machine keeps the text checked below.
        test_strings::ScopedStringTable table({{5554, L"T5554"}});
        sym->Ntfy_event(ung, *u);
    }
    EXPECT_EQ(u->GetDescription(), L"T5554");
    EXPECT_TRUE(u->Execute(ctx));
    // The two shadows become two shapes. The symbol's own path leaves no shape behind.
    ASSERT_EQ(layer->GetShapes().Shapes().size(), 2u);
    for (kShape* s : layer->GetShapes().Shapes())
        EXPECT_EQ(s->GetRuntimeClass(), RUNTIME_CLASS(kLnWrap));
    u->Undo(ctx);
    EXPECT_EQ(Bytes(), before);
}

// Adds a one-by-one text to the line's style, which takes it over. Callers run Recalc afterwards
// so that the line takes account of the label.
void AddLabel(kLnWrap& line, const wchar_t* text = L"x")
{
    LOGFONTW f;
    InitDefaultLogFont(f);
    auto t = std::make_unique<ksText>(f, 1, 1);
    t->SetText(text);
    line.GetStyle().InsertAfter(std::move(t));
}

TEST(SymbolLineText, StandsClearOfThePartsOnItsSide)
{
    // Shadows at 100 and -100: the label (3 x 3 with its margin, no render context)
    // sits just beyond the shadow on its side whichever way the path runs.
    struct Case {
        SPoint end;
        int position;
        WorldRect box;
    };
    // Position 1 is the left of the direction of travel and 4 the right. For a path going up, left
    // is negative x, so the box ends at -100, against the shadow there; for a path going back
    // along x, left is below, and the top of the box is at -100.
    const Case cases[] = {
        {{1000, 0}, 1, {498, 104, 502, 100}},
        {{1000, 0}, 4, {498, -100, 502, -104}},
        {{0, 1000}, 1, {-104, 502, -100, 498}},
        {{0, 1000}, 4, {100, 502, 104, 498}},
        {{-1000, 0}, 1, {-502, -100, -498, -104}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.end.x << "," << c.end.y << " position " << c.position);
        kLnSymb s;
        s.SetOutline(new olLn(SPoint(0, 0), c.end));
        s.Parts.AddTail(Shadow(s, 100, false));
        s.Parts.AddTail(Shadow(s, -100, false));
        AddLabel(s);
        s.TextPosition = uint8_t(c.position);
        s.Recalc();
        WorldRect box;
        double angle = 1;
        ASSERT_TRUE(s.Qry_TextPlacement(nullptr, box, angle));
        EXPECT_EQ(box, c.box);
        // The box kept on the line must agree with the one just worked out.
        EXPECT_EQ(s.TextBoxCache, c.box);
    }
}

TEST_F(SymbolLine, UngroupKeepsTheTextAndTheStacking)
{
    AddLabel(*sym);
    sym->Recalc();
    // A plain line stacked over the symbol. The pieces of the ungrouped symbol have to take its
    // place beneath this line and not land on top.
    const int32_t above = layer->AddShape(new kLnWrap(new olLn(SPoint(0, 700), SPoint(10, 700))), false);
    CDC image;
    image.CreateImageDC(50, 50);
    DgmScale pixels{1, 1, 1.0, 1};
    SDC dc(&image, &pixels, 1);
    ctx.dc = &dc;
    const ShapeMemBlock before = Bytes();
    auto m = Machine();
    event_cmd ung(&ctx, 33356);
    sym->Ntfy_event(ung, *m);
    ASSERT_TRUE(m->Execute(ctx));
    std::vector<std::string> kinds;
    // The upper line is also a kLnWrap, so it is told apart from the pieces by its id.
    for (kShape* s : layer->GetShapes().Shapes())
        kinds.push_back(s->GetId() == above ? "above" : s->GetRuntimeClass()->m_lpszClassName);
    EXPECT_EQ(kinds, (std::vector<std::string>{"kLnWrap", "kLnWrap", "kCfTxt", "above"}));
    m->Undo(ctx);
    EXPECT_EQ(Bytes(), before);
    // The context belongs to the fixture and outlives the local device context, so the pointer is
    // cleared before that goes away.
    ctx.dc = nullptr;
}

// Repeated parts leave as standalone shapes: a repeated shape with one copy as that copy,
// repeated figures as one symbol of them. A repeat left in the layer would lose its copies
// on the next load, having no line to lay them out along.
TEST_F(SymbolLine, UngroupExplodesRepeatedParts)
{
    // One box at 300 along the path, as mode 0 gives a single copy. The part after it repeats a 40
    // x 20 rectangle every 400 from 0, which on 1000 units gives copies at 0, 400 and 800.
    sym->Parts.AddTail(new kMultiShapeWrap(std::make_unique<kCfWrap>(WorldRect{-10, 10, 10, -10}), 300, 0, 0));
    sym->Parts.AddTail(new kMultiFigWrap(cfRect(SPoint(0, 0), 40, 20, 0), sym->Outline, 0, 0, 400));
    sym->Recalc();
    // The bounds are noted now, because ungrouping takes the symbol and its parts out of the
    // layer.
    std::vector<WorldRect> partBounds;
    for (kShape* p : sym->Parts.Shapes())
        partBounds.push_back(p->GetBounds());
    const ShapeMemBlock before = Bytes();
    auto m = Machine();
    event_cmd ung(&ctx, 33356);
    sym->Ntfy_event(ung, *m);
    ASSERT_TRUE(m->Execute(ctx));
    std::vector<std::string> kinds;
    for (kShape* s : layer->GetShapes().Shapes())
        kinds.push_back(s->GetRuntimeClass()->m_lpszClassName);
    EXPECT_EQ(kinds, (std::vector<std::string>{"kLnWrap", "kLnWrap", "kCfWrap", "kRSymb"}));
    const std::vector<kShape*> shapes(layer->GetShapes().Shapes().begin(), layer->GetShapes().Shapes().end());
    ASSERT_EQ(shapes.size(), 4u);
    // Each stands where its part drew: the copy at 300, the figures at 0, 400 and 800.
    EXPECT_EQ(shapes[2]->GetCenterX(), 300);
    EXPECT_EQ(shapes[2]->GetBounds(), partBounds[2]);
    const WorldRect figures = shapes[3]->GetBounds();
    // The outer copies are centred on 0 and 800 and are 40 wide, so they reach from -20 to 820:
    // -10 + 410 = 400.
    EXPECT_EQ(figures.left / 2 + figures.right / 2, 400);
    // The new symbol's bounds may be wider than the part's were, but must not cut into them.
    EXPECT_LE(figures.left, partBounds[3].left);
    EXPECT_GE(figures.right, partBounds[3].right);

    // What the layer holds loads back whole.
    CArchive out;
    for (kShape* s : layer->GetShapes().Shapes())
        out.WriteObject(s);
    CArchive in(out.TakeStoredBytes());
    // Shapes are read back in the order they were written. Comparing bounds would reveal a shape
    // that lost its copies on loading, since it would cover less.
    for (kShape* s : layer->GetShapes().Shapes()) {
        std::unique_ptr<kShape> back = in.ReadObject<kShape>();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetBounds(), s->GetBounds());
    }
    m->Undo(ctx);
    EXPECT_EQ(Bytes(), before);
}

// Answers ring members by scene name: "B" and "C" symbol lines with their own parts and
// a label of their own (no symbol text), "X" a shape of another kind.
struct RingOfSymbolLines : kSymbolCatalogue {
    // Neither this lookup nor the next finds anything, so the neighbour has to come from the
    // Rings.ini file the test writes, with its shape supplied by LoadSceneShape.
    bool FindSymbol(const std::wstring&, kRingSymbol&) override { return false; }
    bool FindNeighbour(const kRingSymbol&, bool, kRingSymbol&) override { return false; }
    kShape* LoadSymbolShape(const kRingSymbol&, const DgmScale&, std::wstring&) override { return nullptr; }
    kShape* LoadRingSymbolShape(const kRingSymbol&, const DgmScale&, std::wstring&, LoadFailure&) override
    {
        return nullptr;
    }
    kShape* LoadSceneShape(const std::wstring&, const std::wstring& scene, const std::wstring&,
                           const DgmScale&) override
    {
        if (scene == L"X")
            return new kLnWrap(new olLn(SPoint(0, 0), SPoint(10, 0)));
        auto* s = new kLnSymb();
        s->SetOutline(new olLn(SPoint(0, 0), SPoint(10, 0)));
        // The first offset tells the neighbours apart: 50 for B, 70 for the other symbol lines.
        // Both differ from the 100 of the line being edited.
        s->Parts.AddTail(Shadow(*s, scene == L"B" ? 50 : 70, false));
        s->Parts.AddTail(Shadow(*s, -50, false));
        // Property 20 holds the ring's section name and 32 the member's path, both spelled as in
        // Rings.ini, so that the current member can be found in its ring.
        s->SetProperty(20, L"Fences");
        s->SetProperty(32, L"C:\\lib\\fences.dgm\\" + scene);
        AddLabel(*s, L"alt");
        s->Recalc();
        return s;
    }
};

TEST_F(SymbolLine, AlternateSymbolTakesTheRingNeighboursParts)
{
    TempDir dir{"symbol_line_ring"};
    std::filesystem::create_directories(dir / "system" / "symbols");
    std::ofstream(dir / "system" / "symbols" / "Rings.ini")
        << "[Fences]\n1=C:\\lib\\fences.dgm\\A\n2=C:\\lib\\fences.dgm\\B\n3=C:\\lib\\fences.dgm\\C\n"
           "[Other]\n1=C:\\lib\\fences.dgm\\X\n2=C:\\lib\\fences.dgm\\Y\n";
    const std::wstring sys = (dir / "system").wstring();
    // The provider is shared state, and its callback keeps its own copy of the path. It is reset
    // at the end of the test, as is the catalogue, which points at a local object.
    FileUtil::SetFolderProvider({nullptr, [sys] { return sys; }, nullptr});
    RingOfSymbolLines ring;
    kSymbolCatalogue* old = SetSymbolCatalogue(&ring);
    sym->SetProperty(20, L"Fences");
    sym->SetProperty(32, L"C:\\lib\\fences.dgm\\A");
    AddLabel(*sym);
    sym->Recalc();

    // F5 one step forward, F4 one step back (from A round to C); the own text stays,
    // the path stays, and each swap is one undo step.
    struct Case {
        int key;
        std::vector<int> offsets;
    };
    for (const Case& c : {Case{116, {50, -50}}, Case{115, {70, -50}}}) {
        SCOPED_TRACE(c.key);
        sym = dynamic_cast<kLnSymb*>(layer->GetShapes().Shapes().front());
        ASSERT_NE(sym, nullptr);
        // Both cases start from A, since the undo at the end of the pass before has put the
        // original symbol back.
        const ShapeMemBlock before = Bytes();
        auto m = Machine();
        event_keyboard key(&ctx, 0, c.key, 1, 0);
        {
            test_strings::ScopedStringTable table({{33002, L"T33002"}});
            sym->Ntfy_keyboard(key, *m);
        }
        ASSERT_EQ(m->CommandCount(), 1u);
        EXPECT_EQ(m->GetDescription(), L"T33002");
        EXPECT_EQ(Offsets(), c.offsets);
        // The neighbour brings a label of its own, "alt"; finding "x" shows that just the parts
        // were taken over.
        EXPECT_EQ(sym->GetText(), L"x");
        EXPECT_EQ(sym->Outline.GetEndPoint(), SPoint(1000, 0));
        EXPECT_TRUE(m->Execute(ctx));
        m->Undo(ctx);
        EXPECT_EQ(Bytes(), before);
    }

    // A neighbour that is not a symbol line changes nothing.
    sym = dynamic_cast<kLnSymb*>(layer->GetShapes().Shapes().front());
    sym->SetProperty(20, L"Other");
    sym->SetProperty(32, L"C:\\lib\\fences.dgm\\Y");
    auto m = Machine();
    event_keyboard f5(&ctx, 0, 116, 1, 0);
    // Y is the last member of its ring, so a step forward goes round to X, which loads as a plain
    // line. No command may be recorded and the parts must stay.
    sym->Ntfy_keyboard(f5, *m);
    EXPECT_EQ(m->CommandCount(), 0u);
    EXPECT_EQ(Offsets(), (std::vector<int>{100, -100}));

    SetSymbolCatalogue(old);
    FileUtil::SetFolderProvider({});
}

TEST(SymbolLineSpan, SpanTakesTheCopiesBoundsAndTheWidthTheirLineWeight)
{
    // A repeated 40 x 20 box 50 to the left with a line weight of 10: its span reaches
    // its top (60) and no right side; the width measure widens it by half the weight.
    kLnSymb s;
    s.SetOutline(new olLn(SPoint(0, 0), SPoint(1000, 0)));
    // Centred at (10, 50), the box covers y from 40 to 60. It sits wholly to the left of the path,
    // so the right side of the span stays 0.
    auto* boxes = new kMultiFigWrap(cfRect(SPoint(0, 0), 40, 20, 0), s.Outline, 10, 50, 0);
    boxes->GetStyle().SetLineWeight(10);
    s.Parts.AddTail(boxes);
    s.Recalc();
    int top = -1, bottom = -1;
    s.GetPartsSpan(top, bottom);
    EXPECT_EQ(top, 60);
    EXPECT_EQ(bottom, 0);
    // The box is 20 high, and half the line weight, 5, is added on both sides: 20 + 5 + 5 = 30.
    // The span above leaves the weight out.
    EXPECT_EQ(s.GetPartsWidth(), 30);
}

// Loading refuses a symbol line whose stored spacing repeats a part past the layout's
// cap; a line within it loads with its copies laid out.
TEST(SymbolLineRepeats, LoadRefusesPartsRepeatedPastTheCap)
{
    const olLn unit(SPoint(0, -5), SPoint(0, 5));
    struct Case {
        int32_t length, spacing;
        bool loads;
    };
    // At spacing 10 the two middle lengths ask for two copies less and two more than the cap, so
    // the limit is tested from both sides.
    const Case cases[] = {
        {1000, 100, true},
        {kMaxLaidOutCopies * 10 - 20, 10, true},
        {kMaxLaidOutCopies * 10 + 20, 10, false},
        {2000000000, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        kLnSymb s;
        s.SetOutline(new olLn(SPoint(0, 0), SPoint(c.length, 0)));
        // The part is built over a path of length 1, which holds a single copy. The large count
        // arises on loading, when the part is laid out along the symbol's own outline.
        s.Parts.AddTail(new kMultiFigWrap(unit, olLn(SPoint(0, 0), SPoint(1, 0)), 0, 0, c.spacing));
        CArchive out;
        out.WriteObject(&s);
        CArchive in(out.TakeStoredBytes());
        try {
            std::unique_ptr<kLnSymb> back = in.ReadObject<kLnSymb>();
            ASSERT_TRUE(c.loads);
            auto* part = dynamic_cast<kMultiFigWrap*>(back->Parts.Shapes().front());
            ASSERT_NE(part, nullptr);
            // The count is the length over the spacing, rounded up: 1000 / 100 gives 10 copies, at
            // 0 to 900, with none on the path's end.
            EXPECT_EQ(part->Figures().size(), size_t(c.length / c.spacing + (c.length % c.spacing ? 1 : 0)));
        } catch (const ArchiveException& e) {
            EXPECT_FALSE(c.loads);
            // The cause is checked too, so that a load failing for some other reason does not pass
            // as the cap at work.
            EXPECT_EQ(e.GetCause(), ArchiveException::badCount);
        }
    }
}

TEST(SymbolLineMirror, MirroringFlipsTheParts)
{
    kLnSymb s;
    s.SetOutline(new olLn(SPoint(0, 0), SPoint(1000, 0)));
    s.Parts.AddTail(Shadow(s, 100, false));
    s.Recalc();
    Matrix m;
    // Mirrors in the x axis. The path lies on that axis and keeps its place and direction, so the
    // change has to appear in the parts: what was on the left is now on the right.
    m.SetScaleAbout(1, -1, SPoint(0, 0));
    s.Transform(m);
    EXPECT_EQ(dynamic_cast<kLnShadow&>(*s.Parts.Shapes().front()).Connection.Offset, -100);
    // The drawn shadow must have moved as well, not just its stored offset. Its bounds reach one
    // unit beyond the line, hence -99.
    EXPECT_EQ(s.Parts.Shapes().front()->GetBounds().top, -100 + 1);
}

TEST(SymbolLineDrag, DragEndReachesThePath)
{
    // A path end shifted out and dragged back: the drag's end drops the empty shift.
    olPolyOffsetArc shifted(olPolyArc(std::vector<SPoint>{{0, 0}, {10000, 0}}));
    shifted.MoveHandle({10000, 200}, 8, 0, 0);
    shifted.MoveHandle({10000, 0}, 8, 0, 0);
    // Dragging the end back leaves a shift of no size still in place. Without this check the test
    // could pass with nothing for the drag's end to remove.
    ASSERT_TRUE(shifted.StartOffset);
    kLnSymb s;
    s.SetOutline(new olPolyOffsetArc(shifted));
    s.Parts.AddTail(Shadow(s, 100, false));
    s.Recalc();
    kDrawing d(L"D", DgmScale());
    kCmdMachine m(&d);
    // Press and release are at the same point, so the event itself moves nothing; what changes is
    // the tidying done at the drag's end.
    event_mouse up(nullptr, 2, 0, SPoint(10000, 0), SPoint(10000, 0));
    s.Ntfy_DragEnd(up, m);
    const auto* path = dynamic_cast<const olPolyOffsetArc*>(s.GetBaseFigure());
    ASSERT_NE(path, nullptr);
    EXPECT_FALSE(path->HasOffsets());
}

}  // namespace

TEST(OutlineSegments, ZeroLengthOutlinesAddNone)
{
    // Both outlines start and stop at one point. They must add nothing, whether walked forward or
    // reversed, so that no empty segment gets into a boundary.
    std::vector<std::unique_ptr<olArc>> segs;
    AppendOutlineSegments(olLn({5, 5}, {5, 5}), segs, false);
    AppendOutlineSegments(olArc({7, 7}, {7, 7}), segs, true);
    EXPECT_TRUE(segs.empty());
    // A line with length gives one straight segment, turned round when reversed.
    AppendOutlineSegments(olLn({0, 0}, {10, 0}), segs, true);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_TRUE(segs[0]->IsStraight());
    EXPECT_EQ(segs[0]->PtStart, SPoint(10, 0));
    EXPECT_EQ(segs[0]->PtStop, SPoint(0, 0));
}

TEST(OutlineSegments, ShiftedOutlinesGiveTheirComputedPieces)
{
    // A shift of 200 along a 10000-unit base: four pieces (two lanes, two transition arcs).
    const olOffsetArc shift(olArc({0, 0}, {10000, 0}), 100, 1.33, 0.5);
    // Stops the test if the count differs, as the loop below indexes four pieces.
    ASSERT_EQ(shift.OutlinePath.Segments.size(), 4u);
    std::vector<std::unique_ptr<olArc>> segs;
    AppendOutlineSegments(shift, segs, false);
    ASSERT_EQ(segs.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // Walked forward, the pieces keep the order and kind that the outline computed for itself.
        EXPECT_EQ(segs[i]->PtStart, shift.OutlinePath.Segments[i]->PtStart) << i;
        EXPECT_EQ(segs[i]->ArcType, shift.OutlinePath.Segments[i]->ArcType) << i;
    }
}

TEST(OutlineShapes, ALineFigureMakesItsLineShape)
{
    const olLn line({0, 0}, {100, 0});
    std::unique_ptr<kShape> shape(line.CreateShape());
    auto* wrap = dynamic_cast<kLnWrap*>(shape.get());
    ASSERT_NE(wrap, nullptr);
    EXPECT_EQ(wrap->Outline.GetEndPoint(), SPoint(100, 0));
}

// The property bar's filter key of a line is its outline's word.
TEST(LineFilterKey, IsTheOutlinesWord)
{
    const kLnWrap line(new olLn(SPoint(0, 0), SPoint(100, 0)));
    // Both shapes are of the same class, so the differing words can come just from the outlines
    // they hold.
    const kLnWrap arc(new olArc(SPoint(100, 0), SPoint(0, 100), 2, SPoint(0, 0)));
    EXPECT_EQ(line.GetPropBarFilterKey(), L"line");
    EXPECT_EQ(arc.GetPropBarFilterKey(), L"arc_c");
}

// A line's handles are its outline's, also for a chain of one segment (whose base
// figure is that segment): start, middle and end in the chain's order and kinds.
TEST(LineHandles, AreTheOutlinesOwn)
{
    wtCanvas canvas(120, 120);
    SDC& dc = *canvas.dc;
    for (auto* outline : std::initializer_list<outlineFigure*>{
             new olPolyArc(std::vector<SPoint>{{0, 0}, {1000, 0}}),
             new olPolyArc(std::vector<SPoint>{{0, 0}, {1000, 0}, {1000, 800}}),
             new olArc(SPoint(0, 0), SPoint(1000, 0))}) {
        const kLnWrap line(outline);
        std::vector<std::unique_ptr<CHandlePoint>> got, want;
        line.BuildHandles(dc, got);
        // The expected handles are asked of the outline directly, with the same device context, so
        // both lists are built under the same conditions.
        line.Outline.AddHandles(dc, want);
        // The sizes must agree before the loop, which indexes both lists together and so compares
        // the order as well.
        ASSERT_EQ(got.size(), want.size()) << line.GetKindWord();
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i]->position, want[i]->position) << line.GetKindWord() << " " << i;
            EXPECT_EQ(got[i]->code, want[i]->code) << line.GetKindWord() << " " << i;
        }
    }
}
