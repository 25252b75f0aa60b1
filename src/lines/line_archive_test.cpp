// Line shape archives written by an independent script from the field lists: every
// schema branch loads, newer archives store back byte for byte, older ones store as
// the current schema, and untrusted outlines fail the load.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "figures/ol_arc.h"
#include "lines/ln_wrap.h"
#include "platform/archive/archive.h"
#include "tests/support/archive_fixtures.h"

namespace {

using namespace archive_fixtures;

class LineFixtures : public ScriptFixtures {
protected:
    static void SetUpTestSuite() { WriteFixtures("lines/write_fixtures.py"); }
};

TEST_F(LineFixtures, SchemasOfTheLineShape)
{
    struct Case {
        const char* name;
        uint32_t flags;
        int textPos, dim, style, width;
        const char* storesAs;  // null: itself
    };
    const Case cases[] = {
        {"ln_s1", 0, 1, 0, 0, 0, "ln_s1_as5"},
        {"ln_s2", 0, 4, 1, 0, 0, nullptr},
        {"ln_s3", 0x8, 0, 0, 0, 0, nullptr},
        {"ln_s4_term", 0, 1, 0, 1, 30, "ln_s4_term_as5"},
        {"ln_s4_noterm", 0, 1, 0, 0, 0, nullptr},
        {"ln_s5_term", 0x1, 1, 0, 3, 40, "ln_s5_term"},
        {"ln_s5_noterm", 0, 1, 0, 0, 0, "ln_s5_noterm"},
        {"arc_s5", 0, 1, 0, 0, 0, "arc_s5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<kShape> s = Load(Bytes(c.name));
        auto* l = dynamic_cast<kLnWrap*>(s.get());
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->Flags, c.flags);
        EXPECT_EQ(l->TextPosition, c.textPos);
        EXPECT_EQ(l->DimensionFlag, c.dim);
        EXPECT_EQ(l->Terminator.Style, c.style);
        EXPECT_EQ(l->Terminator.WidthLu, c.width);
        EXPECT_EQ(l->Outline.GetEndPoint().x, std::string(c.name) == "arc_s5" ? 500 : 1000);
        if (c.storesAs) {
            EXPECT_EQ(Store(*l), Bytes(c.storesAs));
        }
    }
    // Both ends carry marks after a schema-4 load.
    auto t = Load(Bytes("ln_s4_term"));
    EXPECT_EQ(dynamic_cast<kLnWrap&>(*t).Terminator.Figures().size(), 2u);
}

TEST_F(LineFixtures, UntrustedOutlinesFailTheLoad)
{
    for (const char* name : {"bad_outline_rect", "bad_outline_null", "bad_truncated"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(Load(Bytes(name)), ArchiveException);
    }
}

TEST(LineShape, CopiesAndSnapshotsRoundTrip)
{
    kLnWrap a(new olArc(SPoint(0, 0), SPoint(400, 0)));
    a.FlagWord |= TermAtStart | TermAtStop;
    a.Terminator.Style = 2;
    a.Terminator.WidthLu = 40;
    a.TextPosition = 3;
    a.Flags = 0x4;
    a.Recalc();
    std::unique_ptr<kShape> b(a.Clone());
    EXPECT_EQ(Store(*b), Store(a));
    auto body = a.SaveBodyToMemory();
    a.Offset(10, 10);
    a.LoadBodyFromMemory(body.get());
    EXPECT_EQ(Store(*b), Store(a));
    EXPECT_EQ(a.Terminator.Figures().size(), 4u);  // two polygons and two bars
}

}  // namespace
