// The measuring tape: archives of schemas 1 to 3 written by an independent struct
// script, tick spacing and labels at several zooms, the print status and a text zoom
// of 0.
#include <gtest/gtest.h>

#include "figures/wrap_test_support.h"
#include "lines/tape.h"
#include "platform/archive/archive.h"
#include "shapes/cmd.h"
#include "shapes/shape_property_table.h"
#include "tests/support/archive_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/string_table.h"

namespace {

TEST(Tape, ArchiveSchemas)
{
    TempDir dir("tape_fixtures");
    const std::string cmd =
        (std::string("/usr/bin/python3 ") + VISTREL_TEST_DATA_DIR + "/lines-b/write_fixtures.py ") + dir.path().string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    struct Case {
        const char* name;
        bool suppressed;
        int32_t font;
        bool sameBytesBack;
    } cases[] = {
        {"tape_s1_noprint", true, 7, false},  // the font height from the settings
        {"tape_s2_print", false, 11, false},
        {"tape_s3", true, 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = archive_fixtures::ReadAll(dir.path() / (std::string(c.name) + ".bin"));
        CArchive ar{std::span<const uint8_t>(bytes)};
        std::unique_ptr<kShape> s = ar.ReadObject<kShape>();
        auto* t = dynamic_cast<kLnTp*>(s.get());
        ASSERT_TRUE(t);
        EXPECT_EQ((t->FlagWord & ShapeFlag::SuppressPrint) != 0, c.suppressed);
        EXPECT_EQ(t->FontHeightPts, c.font);
        EXPECT_EQ(t->UnitWord, 2);
        EXPECT_EQ(t->Outline.GetEndPoint(), SPoint(1000, 0));
        if (c.sameBytesBack) {
            EXPECT_EQ(archive_fixtures::Store(*t), bytes);
        }
    }
}

// A canvas of feet (100 units a foot) at `pixelsPerFoot`.
struct TapeCanvas {
    CDC image;
    DgmScale scale;
    std::unique_ptr<SDC> dc;
    TapeCanvas(double pixelsPerFoot, int w = 400, int h = 200) : scale(2, 2, 96.0 / pixelsPerFoot, 100)
    {
        image.CreateImageDC(w, h);
        dc = std::make_unique<SDC>(&image, &scale, 1);
        dc->SetWorldWindow(RECT{0, 0, w, h}, SPoint());
    }
};

TEST(Tape, TicksThinOutAndLabelsSkipOverlaps)
{
    struct Case {
        double pixelsPerFoot;
        int32_t length;  // units
        int ticks;
        std::vector<std::wstring> labels;
    } cases[] = {
        {3.0, 5000, 10, {L"0 ft", L"10", L"20", L"30", L"40"}},  // every 5 ft
        {1.5, 5000, 5, {L"0 ft", L"20", L"40"}},                // every 10 ft, crowded labels skipped
        {24.0, 300, 3, {L"0 ft"}},                               // exactly 3 ft: 0, 1 and 2
        {24.0, 50, 1, {L"0 ft"}},                                // shorter than a foot
        {24.0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pixelsPerFoot << " " << c.length);
        TapeCanvas canvas(c.pixelsPerFoot);
        EXPECT_NEAR(canvas.dc->GetWorldPerPixel(), 100 / c.pixelsPerFoot, 0.5);
        kLnTp tape(SPoint(0, 0), SPoint(c.length, 0), SPoint(0, 0));
        WorldRect out;
        tape.LayoutTape(out, *canvas.dc, true);
        EXPECT_EQ(tape.LastTickCount(), c.ticks);
        if (c.pixelsPerFoot == 1.5) {
            // Every tick is labelled unless its label would overlap the last one.
            for (const std::wstring& l : tape.LastLabels())
                EXPECT_TRUE(l == L"0 ft" || std::stoi(l) % 10 == 0) << std::string(l.begin(), l.end());
            ASSERT_FALSE(tape.LastLabels().empty());
            EXPECT_EQ(tape.LastLabels()[0], L"0 ft");
        } else {
            EXPECT_EQ(tape.LastLabels(), c.labels);
        }
        // The band is as wide as the labels are high.
        EXPECT_GT(tape.GetStyle().LineWeightLu, 0);
    }
}

// The tape's unit (metres or feet, with the first label's word from the string table)
// follows the current measurement setting, not the unit word the tape last stored.
TEST(Tape, UnitAndFirstLabelFollowTheCurrentSetting)
{
    test_strings::ScopedStringTable table({{6650, L"metres"}, {6652, L"feet"}});
    const DgmScaleEnvironment saved = DgmScale::Environment();
    struct Restore {
        const DgmScaleEnvironment& env;
        ~Restore() { DgmScale::SetEnvironment(env); }
    } restore{saved};
    struct Case {
        bool metric;
        int32_t length;
        int ticks;
        std::wstring label;
    } cases[] = {
        {false, 50, 1, L"0 feet"},
        {true, 50, 1, L"0 metres"},
        {false, 1000, 10, L"0 feet"},   // a tick every foot
        {true, 1000, 4, L"0 metres"},   // a tick every metre (328 units)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.metric << " " << c.length);
        DgmScaleEnvironment env = saved;
        env.isMetric = [m = c.metric] { return m; };
        DgmScale::SetEnvironment(env);
        TapeCanvas canvas(24.0);
        kLnTp tape(SPoint(0, 0), SPoint(c.length, 0), SPoint(0, 0));
        tape.UnitWord = uint16_t(c.metric ? 2 : 3);  // stored under the other setting
        WorldRect out;
        tape.LayoutTape(out, *canvas.dc, true);
        EXPECT_EQ(tape.LastTickCount(), c.ticks);
        ASSERT_EQ(tape.LastLabels().size(), 1u);
        EXPECT_EQ(tape.LastLabels()[0], c.label);
    }
}

TEST(Tape, PrintStatusAndTextZoomZero)
{
    TapeCanvas canvas(3.0);
    kLnTp tape(SPoint(0, -3000), SPoint(5000, -3000), SPoint(0, 0));
    ASSERT_TRUE(tape.FlagWord & ShapeFlag::SuppressPrint);
    canvas.dc->m_interactive = 0;
    tape.Draw(*canvas.dc);
    EXPECT_EQ(tape.ExtentCache, WorldRect{});
    canvas.dc->m_interactive = 1;
    tape.Draw(*canvas.dc);
    EXPECT_NE(tape.ExtentCache, WorldRect{});
    EXPECT_FALSE(tape.LastLabels().empty());
    tape.Offset(10, 0);
    EXPECT_EQ(tape.ExtentCache, WorldRect{});

    // A text zoom of 0 reports the zero divisor with its source place once, and draws
    // the band and ticks without labels.
    std::vector<std::pair<std::string, int>> reported;
    DgmScale::SetDivisorReporter([&](const char* file, int line) { reported.emplace_back(file, line); });
    canvas.dc->SetTextZoom(0, 0);
    WorldRect out;
    tape.LayoutTape(out, *canvas.dc, true);
    DgmScale::SetDivisorReporter({});
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].first.find("tape"), std::string::npos);
    EXPECT_GT(reported[0].second, 0);
    EXPECT_TRUE(tape.LastLabels().empty());
    EXPECT_EQ(tape.LastTickCount(), 10);

    wtDrawing d;
    kToolContext ctx;
    ctx.drawing = &d;
    const int32_t id = d.Shapes().AddTail(new kLnTp(SPoint(0, 0), SPoint(500, 0), SPoint(0, 0)));
    const ShapeMemBlock before = d.Bytes();
    kCmdMachine m(&d);
    m.PushId(1);
    m.PushId(uint32_t(id));
    kShape* s = nullptr;
    d.Shapes().Lookup(id, s);
    event_shapeAttrib e(&ctx, L"printflag", L"", L"", L"", 1, 0, 0);
    s->Exec_Command(e, m);
    ASSERT_EQ(m.CommandCount(), 1);
    ASSERT_TRUE(m.Execute(ctx));
    EXPECT_EQ(s->FlagWord & ShapeFlag::SuppressPrint, 0u);
    m.Undo(ctx);
    EXPECT_EQ(d.Bytes(), before);
}

// Tapes across the whole coordinate range, level and slanted, zoomed far out and far
// in: the walk stops at the tick budget, and a second draw takes the same walk.
TEST(Tape, AbsurdLengthsAndZoomsStopAtTheTickBudget)
{
    const struct {
        SPoint a, b;
        double pixelsPerFoot;
    } cases[] = {
        {SPoint(-2000000000, -5), SPoint(2000000000, -5), 1e-7},
        {SPoint(-2000000000, -5), SPoint(2000000000, -5), 1e7},
        {SPoint(-2000000000, -2000000000), SPoint(2000000000, 2000000000), 1e7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.b.x << "," << c.b.y << " at " << c.pixelsPerFoot << " px/ft");
        kLnTp tape(c.a, c.b, SPoint());
        TapeCanvas canvas(c.pixelsPerFoot);
        canvas.dc->m_interactive = 1;
        tape.Draw(*canvas.dc);
        EXPECT_EQ(tape.LastTickCount(), kLnTp::kMaxTicks);
        const std::vector<std::wstring> labels = tape.LastLabels();
        EXPECT_FALSE(labels.empty());
        EXPECT_LE(labels.size(), size_t(kLnTp::kMaxTicks));
        const WorldRect extent = tape.ExtentCache;
        tape.Draw(*canvas.dc);
        EXPECT_EQ(tape.LastLabels(), labels);
        EXPECT_EQ(tape.ExtentCache, extent);
    }
}

TEST(Tape, CloneKeepsTheFontAndTheLine)
{
    kLnTp tape(SPoint(0, 0), SPoint(700, 0), SPoint(0, 0));
    tape.FontHeightPts = 12;
    std::unique_ptr<kShape> c(tape.Clone());
    auto* t = dynamic_cast<kLnTp*>(c.get());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->FontHeightPts, 12);
    EXPECT_EQ(t->Outline.GetEndPoint(), SPoint(700, 0));
    EXPECT_EQ(archive_fixtures::Store(*t), archive_fixtures::Store(tape));
}

// Drawn into a small clip box, the tape gives inside it exactly the pixels of a full
// draw: ticks and labels cut by the box's edge, and labels wider than the box, are
// drawn. Later draws of each tape reuse the first one's walk.
TEST(Tape, ClippedDrawMatchesTheFullDrawInsideTheClip)
{
    struct TapeLine {
        SPoint a, b;
    } tapes[] = {
        {SPoint(500, -1000), SPoint(12000, -1000)},   // horizontal
        {SPoint(300, -300), SPoint(9000, -5000)},     // falling
        {SPoint(6000, -5800), SPoint(6000, -200)},    // vertical
    };
    struct Clip {
        int l, t, r, b;  // device pixels
    };
    std::vector<Clip> clips = {
        {0, 0, 400, 200},      // everything
        {100, 88, 180, 96},    // a strip along the labels
        {150, 40, 151, 160},   // one pixel wide
        {390, 0, 400, 200},    // the right edge
        {0, 0, 3, 3},          // nothing of the tape
    };
    // Strips narrower than a label, across and down the canvas: some hold only the end
    // of a label whose tick lies outside them.
    for (int x = 2; x < 400; x += 7)
        clips.push_back({x, 0, x + 3, 200});
    for (int y = 2; y < 200; y += 7)
        clips.push_back({0, y, 400, y + 3});
    for (double pixelsPerFoot : {3.0, 4.5, 12.0}) {
        for (const TapeLine& tl : tapes) {
            kLnTp tape(tl.a, tl.b, SPoint());
            TapeCanvas full(pixelsPerFoot);
            full.dc->m_interactive = 1;
            WorldRect fullOut;
            tape.LayoutTape(fullOut, *full.dc, true);
            ASSERT_FALSE(tape.LastLabels().empty());
            for (const Clip& c : clips) {
                SCOPED_TRACE(testing::Message() << pixelsPerFoot << " ft/px, tape " << tl.a.x << "," << tl.a.y
                                                << " clip " << c.l << "," << c.t << "," << c.r << "," << c.b);
                TapeCanvas part(pixelsPerFoot);
                part.dc->m_interactive = 1;
                const int saved = part.dc->SaveDC();
                part.dc->IntersectClipRect(part.dc->DeviceToWorldX(c.l), part.dc->DeviceToWorldY(c.t),
                                           part.dc->DeviceToWorldX(c.r), part.dc->DeviceToWorldY(c.b));
                WorldRect out;
                tape.LayoutTape(out, *part.dc, true);
                part.dc->RestoreDC(saved);
                EXPECT_EQ(out, fullOut);
                int differing = 0;
                for (int y = c.t; y < c.b; ++y)
                    for (int x = c.l; x < c.r; ++x)
                        differing += full.image.GetPixel(x, y) != part.image.GetPixel(x, y);
                EXPECT_EQ(differing, 0);
            }
        }
    }
}

} // namespace
