// Stripe patterns: archive schemas, initialisation by kind, and ordering.
#include "figures/stripe_pattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/archive/archive.h"

namespace {

// Covers each listed kind twice over: first the fallbacks without a reader, then the values of an
// installed one.
TEST(StripePattern, InitByKindTable)
{
    struct Case {
        uint16_t kind;
        double dash, gap;
    };
    // Kind 9 stands for a number outside the known kinds, which gets zero lengths like a solid
    // line.
    const Case cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 100, 50}, {3, 0, 0}, {4, 100, 50},
                          {5, 100, 50}, {6, 100, 50}, {7, 100, 50}, {8, 100, 50}, {9, 0, 0}};
    for (const Case& c : cases) {
        kStrpPtrn p;
        kStrpPtrn::InitPattern(p, c.kind, nullptr);
        EXPECT_EQ(p.kind, c.kind);
        // The inner gap is read for every kind, even those drawn as a single line.
        EXPECT_EQ(p.innerGap, 6);
        EXPECT_EQ(p.dash, c.dash) << c.kind;
        EXPECT_EQ(p.gap, c.gap) << c.kind;
        EXPECT_EQ(p.firstDash, c.dash);
        EXPECT_EQ(p.firstGap, 0.0);
    }
    // An installed reader converts the settings; kind 7 reads the irregular gap.
    kStrpPtrn::SetLengthReader([](const DgmScale*, const std::wstring& key, const std::wstring&, int32_t) {
        // Each key gets a different value, so a mixed-up key shows in the result. The inner gap
        // key falls through to 12.
        return key == L"IrregularGap" ? 33 : key == L"DashLength" ? 240 : key == L"GapLength" ? 120 : 12;
    });
    kStrpPtrn p;
    kStrpPtrn::InitPattern(p, 7, nullptr);
    EXPECT_EQ(p.gap, 33.0);
    EXPECT_EQ(p.dash, 240.0);
    EXPECT_EQ(p.innerGap, 12);
    // The reader is shared by the whole process; clearing it gives later tests the fallbacks
    // again.
    kStrpPtrn::SetLengthReader(nullptr);
}

// Joins raw memory pieces into one buffer, in the machine's own byte order. The bytes are copied,
// so the sources need to live only during the call.
std::vector<uint8_t> Bytes(std::initializer_list<std::pair<const void*, size_t>> parts)
{
    std::vector<uint8_t> out;
    for (auto [p, n] : parts)
        out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    return out;
}

TEST(StripePattern, ArchiveSchemas)
{
    // Schema 2 round trip keeps the lengths of a dashed kind and drops them for solid.
    kSPArray arr;
    // The dashed pattern at 0.5 is stored before the solid one at 0, so the expected order below
    // depends on SortByPosition.
    for (uint16_t kind : {uint16_t(2), uint16_t(1)}) {
        auto p = std::make_unique<kStrpPtrn>();
        kStrpPtrn::InitPattern(*p, kind, nullptr);
        p->position = kind == 2 ? 0.5 : 0.0;
        arr.items.push_back(std::move(p));
    }
    CArchive out;
    out.WriteObject(&arr);
    auto bytes = out.TakeStoredBytes();
    CArchive in{std::span<const uint8_t>(bytes)};
    auto back = in.ReadObject<kSPArray>();
    ASSERT_EQ(back->GetSize(), 2u);
    back->SortByPosition();
    EXPECT_EQ(back->items[0]->kind, 1);
    EXPECT_EQ(back->items[0]->dash, 0.0);
    EXPECT_EQ(back->items[1]->dash, 100.0);

    // Schema 1 has no inner gap and reads it as 20; a NaN position loads as 0.
    const uint8_t schema = 1;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const uint16_t kind = 3;
    // The record is 1 + 8 + 2 = 11 bytes: kind 3 has no lengths, and schema 1 has no inner gap.
    auto raw = Bytes({{&schema, 1}, {&nan, 8}, {&kind, 2}});
    CArchive in1{std::span<const uint8_t>(raw)};
    kStrpPtrn p;
    p.Serialize(in1);
    EXPECT_EQ(p.innerGap, 20);
    EXPECT_EQ(p.position, 0.0);
    EXPECT_EQ(p.dash, 0.0);
    // Nothing left over shows that neither the gap nor the lengths were looked for.
    EXPECT_EQ(in1.BytesLeft(), 0u);

    kZone z(1.5, 2.5, 10.0);
    CArchive zo;
    z.Serialize(zo);
    auto zb = zo.TakeStoredBytes();
    EXPECT_EQ(zb.size(), 24u);
}

} // namespace
