// Figure archives written by an independent script from the field lists: each
// schema branch loads, bad input gets defined values, and storing gives the bytes back.
#include <gtest/gtest.h>

#include <cmath>

#include "figures/closed_figures.h"
#include "figures/ol_arc.h"
#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"
#include "tests/support/archive_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

std::unique_ptr<kFigure> Load(const std::vector<uint8_t>& bytes)
{
    CArchive ar{std::span<const uint8_t>(bytes)};
    return ar.ReadObject<kFigure>();
}

std::vector<uint8_t> Store(const kFigure& f)
{
    CArchive ar;
    ar.WriteObject(&f);
    return ar.TakeStoredBytes();
}

TEST(FigureArchive, FixturesPerSchemaBranch)
{
    TempDir dir("figure_fixtures");
    const std::string cmd =
        (std::string("/usr/bin/python3 ") + VISTREL_TEST_DATA_DIR + "/figures/write_fixtures.py ") + dir.path().string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto bytes = [&](const char* name) {
        return archive_fixtures::ReadAll(dir.path() / (std::string(name) + ".bin"));
    };

    struct Case {
        const char* name;
        const char* cls;
        WorldRect bounds;
        bool roundTrip;
    };
    const Case cases[] = {
        {"rect_short", "cfRect", {-2, 1, 2, -1}, true},
        {"rect_long", "cfRect", {}, true},
        {"square", "cfSq", {0, 20, 20, 0}, true},
        {"ellipse", "cfEllip", {-50, 30, 50, -30}, false},
        {"circle", "cfCirc", {-50, 50, 50, -50}, true},
        {"circle_turned_square", "cfCirc", {}, true},
        {"circle_rect_inner", "cfCirc", {-50, 30, 50, -30}, true},
        {"arc_v2_straight", "olArc", {0, 0, 100, 0}, true},
        {"arc_v2_curved", "olArc", {-50, 0, 50, -50}, true},
        {"arc_v1", "olArc", {-50, 50, 50, 0}, false},
        {"arc_v2_zero_radius", "olArc", {0, 0, 10, 0}, false},
        {"rect_nan_rotation", "cfRect", {-5, 5, 5, -5}, false},
        {"rounded_rect", "cfRndRect", {-50, 20, 50, -20}, true},
        {"outline_wrap", "olWrap", {0, 70, 0, 0}, true},
        {"offset_arc", "olOffsetArc", {0, 50, 1000, -50}, true},
        {"offset_arc_nan", "olOffsetArc", {0, 0, 1000, 0}, false},  // undefined values: no shift
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto in = bytes(c.name);
        std::unique_ptr<kFigure> f = Load(in);
        ASSERT_TRUE(f);
        EXPECT_STREQ(f->GetRuntimeClass()->m_lpszClassName, c.cls);
        if (!c.bounds.IsEmpty()) {
            EXPECT_EQ(f->GetBoundRect(), c.bounds);
        }
        if (c.roundTrip) {
            EXPECT_EQ(Store(*f), in);
        }
    }
    // Schema 1 of the arc reads centre and radius whatever the type.
    auto v1 = Load(bytes("arc_v1"));
    auto* arc = dynamic_cast<olArc*>(v1.get());
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->ArcType, 1);
    EXPECT_EQ(arc->RadiusLu, 50);
    // A curved arc stored with radius 0 loads straight; a NaN rotation loads as 0.
    EXPECT_TRUE(dynamic_cast<olArc*>(Load(bytes("arc_v2_zero_radius")).get())->IsStraight());
    EXPECT_EQ(dynamic_cast<cfRect*>(Load(bytes("rect_nan_rotation")).get())->GetRotation(), 0.0);
    // A circle keeps the inner figure it was stored with.
    EXPECT_DOUBLE_EQ(dynamic_cast<closedFigure&>(*Load(bytes("circle_turned_square"))).GetRotation(), 0.5);
    // The stored tracer gap of an ellipse is ignored.
    auto el = Load(bytes("ellipse"));
    EXPECT_EQ(dynamic_cast<cfEllip*>(el.get())->Tracer().gap, kTracer::kNoGap);
    // Its first draw traces it at the view's gap, also unturned under a plain pen.
    {
        CDC image;
        ASSERT_TRUE(image.CreateImageDC(100, 100));
        SDC dc(&image, nullptr, 1);
        dc.SetWorldWindow(RECT{0, 0, 100, 100}, SPoint(0, 0));
        el->Draw(dc);
        const kTracer& traced = dynamic_cast<cfEllip*>(el.get())->Tracer();
        EXPECT_EQ(traced.gap, dc.GetArcPixelGap());
        EXPECT_EQ(traced.dirty, 0);
        EXPECT_GE(traced.points.size(), 8u);
    }
    // A wrapper with a non-closed inner figure and a truncated body fail as a whole.
    EXPECT_THROW(Load(bytes("circle_bad_inner")), ArchiveException);
    EXPECT_THROW(Load(bytes("truncated_rect")), ArchiveException);
    EXPECT_THROW(Load(bytes("outline_wrap_bad")), ArchiveException);
}

TEST(FigureArchive, EveryFigureIsCreatableByName)
{
    for (const char* name : {"kFigure", "outlineFigure", "closedFigure", "cfRect", "cfSq", "cfWrap", "cfCirc", "cfEllip", "cfRndRect", "cfPolyg",
                             "olLn", "olArc", "olPolyArc", "olWrap", "olOffsetArc", "olPolyOffsetArc"}) {
        const CRuntimeClass* cls = CRuntimeClass::FromName(name);
        ASSERT_NE(cls, nullptr) << name;
        std::unique_ptr<CObject> obj(cls->CreateObject());
        EXPECT_NE(dynamic_cast<kFigure*>(obj.get()), nullptr) << name;
    }
    // The figure base itself is stored under its own name with schema 1.
    EXPECT_TRUE(RUNTIME_CLASS(kFigure)->IsSerializable());
    EXPECT_EQ(RUNTIME_CLASS(kFigure)->GetSchema(), 1);
    // So are the outline and closed-figure bases.
    for (const CRuntimeClass* base : {RUNTIME_CLASS(outlineFigure), RUNTIME_CLASS(closedFigure)}) {
        EXPECT_TRUE(base->IsSerializable()) << base->m_lpszClassName;
        EXPECT_EQ(base->GetSchema(), 1) << base->m_lpszClassName;
    }
}

} // namespace
