// Archives of the measurement shapes written by an independent struct script: loaded
// values, the bytes stored back, and archives that must fail.
#include <gtest/gtest.h>

#include "capture/measure/fm_pt.h"
#include "capture/measure/measure_test_util.h"
#include "capture/measure/station_ln.h"
#include "capture/measure/triang_net.h"
#include "core/vi_color.h"
#include "platform/archive/archive.h"
#include "shapes/shape_property_table.h"
#include "tests/support/archive_fixtures.h"
#include "tests/support/scoped_user_settings.h"

namespace {

// The fixtures are written once, before the first test of the suite, and each test then fetches
// its archives by name.
class MeasureArchive : public archive_fixtures::ScriptFixtures {
protected:
    static void SetUpTestSuite() { WriteFixtures("measure/write_fixtures.py"); }
};

// Covers both archive layouts, with negative coordinates and ones too large for 16 bits.
TEST_F(MeasureArchive, MeasuredPointSchemas)
{
    const struct {
        const char* name;
        SPoint at;
        int marker, enclosure;
        bool sameBytesBack;
    } cases[] = {
        {"fmpt_s1", SPoint(40000, -5), 2, 0, false},  // schema 1: a plus without enclosure
        {"fmpt_s2", SPoint(12, 34), 0, 0, true},
        {"fmpt_s2_cross", SPoint(-70000, 9), 3, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = Bytes(c.name);
        std::unique_ptr<kShape> s = archive_fixtures::Load(bytes);
        auto* p = dynamic_cast<kFMPt*>(s.get());
        // The cast gives null if the archive held another class, and stopping here keeps the
        // checks below from dereferencing it.
        ASSERT_TRUE(p);
        EXPECT_EQ(p->Position, c.at);
        EXPECT_EQ(p->MarkerKind, c.marker);
        EXPECT_EQ(p->EnclosureKind, c.enclosure);
        // The schema 1 case is left out because storing writes the current layout, which adds the
        // two kind bytes and so cannot match the old archive.
        if (c.sameBytesBack) {
            EXPECT_EQ(archive_fixtures::Store(*p), bytes);
        }
    }
}

TEST_F(MeasureArchive, StationLineLoadsItsStationsAndFollowsThePrintSetting)
{
    MeasureStrings strings;
    ScopedUserSettings settings;
    {
        // No line colour of its own: a blue line; markers excluded: suppressed in print.
        std::unique_ptr<kShape> s = archive_fixtures::Load(Bytes("station_plain"));
        auto* l = dynamic_cast<kStationLn*>(s.get());
        ASSERT_TRUE(l);
        viColor c;
        ASSERT_TRUE(l->GetStyle().GetLineColor(c));
        // Blue sits in the high byte of this value, so 0xFF0000 is blue and not red.
        EXPECT_EQ(c.GetColor(), 0xFF0000);
        EXPECT_EQ(l->OutputFlags, 0);
        EXPECT_TRUE(l->FlagWord & ShapeFlag::SuppressPrint);
        EXPECT_EQ(l->Origin, SPoint(100, -200));
        EXPECT_EQ(l->LengthPlus, 5500);
        EXPECT_EQ(l->LengthMinus, 500);
        ASSERT_EQ(l->Stations.size(), 2u);
        EXPECT_EQ(l->Stations[1]->Station, 2500);
        EXPECT_EQ(l->Stations[1]->Offset, -300);
        EXPECT_EQ(l->Stations[1]->Description, L"glass");
        SPoint at;
        std::wstring text;
        // The expected point is the origin plus the station along the line and the offset across
        // it: 100 + 2500 = 2600 and -200 - 300 = -500. The query hits it exactly.
        ASSERT_TRUE(l->FindNearestStation(SPoint(2600, -500), at, text));
        EXPECT_EQ(at, SPoint(2600, -500));
        EXPECT_EQ(text, L"glass");
        // This query lies nearer to the other station, whose text comes back with a number in
        // front of the description.
        ASSERT_TRUE(l->FindNearestStation(SPoint(1100, 0), at, text));
        EXPECT_EQ(text, L"1 - skid");
    }
    {
        // Its own colour and the settled print state: the same bytes come back.
        const auto bytes = Bytes("station_blue_noprint");
        std::unique_ptr<kShape> s = archive_fixtures::Load(bytes);
        ASSERT_TRUE(dynamic_cast<kStationLn*>(s.get()));
        // Equal bytes show that loading changed nothing that is stored. That holds only while the
        // print setting matches the state in the archive, so this block runs before the setting is
        // switched on.
        EXPECT_EQ(archive_fixtures::Store(*s), bytes);
    }
    // The setting has to change before the load, since the shape takes its print state from it
    // while loading. The same archive now yields flags 0x06 and a line that prints.
    settings.store.WriteProfileInt(L"PrintMeasurements", L"InclFmMarkers", 1);
    std::unique_ptr<kShape> s = archive_fixtures::Load(Bytes("station_blue_noprint"));
    auto* l = dynamic_cast<kStationLn*>(s.get());
    ASSERT_TRUE(l);
    EXPECT_EQ(l->OutputFlags, 0x06);
    EXPECT_FALSE(l->FlagWord & ShapeFlag::SuppressPrint);
}

// Checks the loaded members, a position computed from the references, and the archive written
// back.
TEST_F(MeasureArchive, NetworkKeepsItsFlagsAndStoresTheSameBytes)
{
    ScopedUserSettings settings;
    const auto bytes = Bytes("network");
    std::unique_ptr<kShape> s = archive_fixtures::Load(bytes);
    auto* n = dynamic_cast<kTriangNet*>(s.get());
    ASSERT_TRUE(n);
    EXPECT_EQ(n->Flags, 3u);
    EXPECT_EQ(n->UnitsPerMetre, 100);
    ASSERT_EQ(n->Refs.GetCount(), 2u);
    ASSERT_EQ(n->Markers.GetCount(), 1u);
    // The count check above guarantees that front() has an element to return.
    auto* m = static_cast<kMarkerTrPt*>(n->Markers.Shapes().front());
    EXPECT_EQ(m->Identifier, L"M1");
    EXPECT_EQ(m->Flags, 1u);
    SPoint p;
    // The marker stores no finished position here; it is worked out from the network passed in, so
    // the references must have loaded correctly too.
    ASSERT_TRUE(m->GetPosition(*n, p));
    EXPECT_EQ(p, SPoint(1500, 2000));  // left of A -> B: the upper crossing
    EXPECT_EQ(archive_fixtures::Store(*n), bytes);
    // Clone returns a raw pointer that the caller owns. Only the archive size of the copy is
    // compared, so differing content of equal length would pass.
    std::unique_ptr<kShape> copy(n->Clone());
    EXPECT_EQ(archive_fixtures::Store(*copy).size(), bytes.size());
}

TEST_F(MeasureArchive, ForeignOrTruncatedArchivesFail)
{
    EXPECT_THROW(archive_fixtures::Load(Bytes("station_foreign")), ArchiveException);
    for (const char* name : {"station_plain", "network", "fmpt_s2"}) {
        SCOPED_TRACE(name);
        auto bytes = Bytes(name);
        // The cuts fall near the start, in the middle and one byte before the end. The last one
        // requires that loading reads right up to the final byte and does not accept a nearly
        // complete archive.
        for (size_t cut : {size_t(1), size_t(7), bytes.size() / 2, bytes.size() - 1}) {
            std::vector<uint8_t> part(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
            // The cut length is added to the message, as the trace above names only the archive.
            EXPECT_THROW(archive_fixtures::Load(part), ArchiveException) << cut;
        }
    }
}

} // namespace
