/*
 * Exercises the style chain, in which a head holds its own weight, flags and profile and owns a
 * list of successor elements for line, fill, text and the like. Setters on the head find or append
 * the matching element, and the tests check element counts, include bits and flags after such
 * calls. Archive tests store a head to bytes, sometimes edit those bytes to imitate an older
 * schema or a bad class, and load them into a second head. Further tests cover scaling,
 * inheritance, copying and removal. Tests whose setters need a line element use a fixture that
 * registers its class first.
 */
#include <gtest/gtest.h>

#include "shapes/shape_test_kinds.h"

IMPLEMENT_SERIAL(tsLine, kBaseStyle, 1)
IMPLEMENT_DYNAMIC(tsTracker, kBaseStyle)
IMPLEMENT_SERIAL(tsText, kBaseStyle, 1)
IMPLEMENT_SERIAL(tsBox, kShape, 1)

namespace {

// The class registered for the line family is shared by all styles, so it is set before a test and
// reset to null afterwards; otherwise it would leak into tests that do not use this fixture.
struct LineFamily : ::testing::Test {
    void SetUp() override { kBaseStyle::SetFamilyClass(kBaseStyle::Family::Line, RUNTIME_CLASS(tsLine)); }
    void TearDown() override { kBaseStyle::SetFamilyClass(kBaseStyle::Family::Line, nullptr); }
};

std::vector<uint8_t> Store(kStyle& s)
{
    CArchive ar;
    s.Serialize(ar);
    return ar.TakeStoredBytes();
}

// The archive reads through a span over the caller's bytes, so the vector has to live until
// Serialize returns.
void Load(kStyle& s, const std::vector<uint8_t>& bytes)
{
    CArchive ar{std::span<const uint8_t>(bytes)};
    s.Serialize(ar);
}

} // namespace

TEST_F(LineFamily, SetterAppendsOneElementThenReusesIt)
{
    kStyle head;
    head.SetLineColorRGB(RGB(1, 2, 3), 0);
    ASSERT_EQ(head.CountSuccessors(), 1);
    head.SetLinePattern(2);
    EXPECT_EQ(head.CountSuccessors(), 1);
    // One element carries both settings: 1 for the colour plus 2 for the pattern.
    EXPECT_EQ(head.GetNext()->IncludeBits, 3);
    // A fill setter appends one fill element after the line element, then reuses it.
    head.SetFillAngle(1.0);
    EXPECT_EQ(head.CountSuccessors(), 2);
    head.SetFillColorRGB(RGB(1, 1, 1), 1, 0);
    EXPECT_EQ(head.CountSuccessors(), 2);
}

// Setting colour -1 raises flag 2 and makes the drawn weight 0, while the stored weight of 8
// survives and returns once a real colour is set.
TEST_F(LineFamily, NoLineFlagFollowsLineColour)
{
    kStyle head;
    head.SetLineWeight(8);
    head.SetLineColorRGB(COLORREF(-1), 0);
    EXPECT_EQ(head.FlagBits & 2, 2);
    EXPECT_EQ(head.GetDrawnLineWeight(), 0);
    head.SetLineColorRGB(RGB(0, 0, 0), 0);
    EXPECT_EQ(head.FlagBits & 2, 0);
    EXPECT_EQ(head.GetDrawnLineWeight(), 8);
}

TEST(Style, FillSetterWithNoneOrPatternZeroClearsFill)
{
    // Either condition is enough alone: no colour with a valid pattern, or a real colour with
    // pattern 0.
    for (auto [color, pattern] : {std::pair<COLORREF, uint16_t>{COLORREF(-1), 1}, {RGB(9, 9, 9), 0}}) {
        kStyle head;
        head.SetFillColorRGB(color, pattern, 0);
        EXPECT_EQ(head.FlagBits & 1, 1);
        EXPECT_EQ(head.IncludeBits & 2, 2);
    }
}

// 3 x 1.5 = 4.5 becomes 4 and 7 x 1.5 = 10.5 becomes 10, but 7 x 1.52 = 10.64 passes the half and
// becomes 11.
TEST(Style, ScaleRoundsHalvesTowardZero)
{
    struct Case {
        uint16_t w;
        double f;
        uint16_t want;
    } cases[] = {{3, 1.5, 4}, {7, 1.5, 10}, {7, 1.52, 11}, {0, 3.0, 0}};
    for (const Case& c : cases) {
        kStyle head;
        head.SetLineWeight(c.w);
        head.Scale(c.f);
        EXPECT_EQ(head.LineWeightLu, c.want) << c.w << " x " << c.f;
    }
    kStyle notOwn; // weight not set on this shape: not scaled
    notOwn.LineWeightLu = 5;
    notOwn.Scale(2.0);
    EXPECT_EQ(notOwn.LineWeightLu, 5);
}

TEST_F(LineFamily, ArchiveSkipsTransientElements)
{
    kStyle head;
    head.SetLineWeight(4);
    head.Profile = L"p";
    auto text = std::make_unique<tsText>();
    text->text = L"hello";
    head.Append(std::move(text));
    head.Append(std::make_unique<tsTracker>());
    head.SetLineColorRGB(RGB(1, 1, 1), 0); // line reached after text and tracker: appended at the end
    ASSERT_EQ(head.CountSuccessors(), 3);

    kStyle back;
    Load(back, Store(head));
    // Of the three successors the tracker is not stored, which leaves the text and the line.
    EXPECT_EQ(back.CountSuccessors(), 2);
    EXPECT_EQ(back.LineWeightLu, 4);
    EXPECT_EQ(back.Profile, L"p");
    ASSERT_NE(back.GetTextString(), nullptr);
    EXPECT_EQ(*back.GetTextString(), L"hello");
    viColor c;
    ASSERT_TRUE(back.GetLineColor(c));
    EXPECT_EQ(ColorValueOf(c), int32_t(RGB(1, 1, 1)));
    EXPECT_EQ(back.FindDragTracker(), nullptr);
}

// A schema 1 head whose line colour is -1 must gain flag 2 on loading, even though the stored
// flags lack it.
TEST_F(LineFamily, SchemaOneHeadWithNoLineSetsFlag)
{
    kStyle head;
    head.SetLineColorRGB(COLORREF(-1), 0);
    std::vector<uint8_t> bytes = Store(head);
    bytes[0] = 1;             // kStyle schema 1
    // Offset 5 follows from the layout: one byte of head schema, two of weight, one of base schema
    // and one of IncludeBits come before it.
    bytes[5] &= uint8_t(~2);  // FlagBits as an old writer left them
    kStyle back;
    Load(back, bytes);
    EXPECT_EQ(back.FlagBits & 2, 2);
}

TEST(Style, SchemaOneBasePartReadsAnEmptyProfile)
{
    kStyle head;
    std::vector<uint8_t> bytes = Store(head);
    // head schema, weight, base schema, IncludeBits, FlagBits, Profile, null successor
    ASSERT_GT(bytes.size(), 8u);
    // Removes everything between FlagBits at offset 5 and the final two bytes, which are the null
    // successor and must stay.
    bytes.erase(bytes.begin() + 6, bytes.end() - 2); // no Profile before schema 2
    bytes[3] = 1;
    kStyle back;
    // A value set beforehand shows that loading resets the profile and does not merely leave it
    // alone.
    back.Profile = L"left over";
    Load(back, bytes);
    EXPECT_EQ(back.Profile, L"");
    EXPECT_EQ(back.GetNext(), nullptr);
}

// A setting made on the shape itself wins, and the rest comes from the parent. The no-line flag is
// taken over when the shape has no line colour of its own; the parent's no-fill flag is added in
// both cases here.
TEST_F(LineFamily, InheritFromKeepsOwnSettings)
{
    kStyle parent;
    parent.SetLineWeight(9);
    parent.FlagBits |= 1 | 2; // parent: no fill, no line
    kStyle own;
    own.FlagBits |= 1;
    own.SetLineWeight(3);
    own.InheritFrom(parent);
    EXPECT_EQ(own.LineWeightLu, 3);
    EXPECT_EQ(own.FlagBits & 2, 2); // no own line colour: the parent's no-line flag
    EXPECT_EQ(own.FlagBits & 1, 1);

    kStyle plain;
    plain.SetLineColorRGB(RGB(5, 5, 5), 0);
    plain.InheritFrom(parent);
    EXPECT_EQ(plain.LineWeightLu, 9);
    EXPECT_EQ(plain.FlagBits & 2, 0); // its own colour decides
    EXPECT_EQ(plain.FlagBits & 1, 1); // parent's no-fill added
}

TEST_F(LineFamily, CopyToRebuildsChainOnTarget)
{
    kStyle src;
    src.SetLineWeight(6);
    src.SetLineColorRGB(RGB(7, 7, 7), 0);
    src.FlagBits |= 4;
    src.Append(std::make_unique<ksAnnot>());
    kStyle dst;
    dst.Append(std::make_unique<tsText>());
    // All flags are set on the target so that the check of bit 4 proves it was cleared. The source
    // has that bit too, so it is not carried over by the copy.
    dst.FlagBits = 0xFF;
    src.CopyTo(dst);
    EXPECT_EQ(dst.LineWeightLu, 6);
    EXPECT_EQ(dst.IncludeBits & 1, 1);
    EXPECT_EQ(dst.FlagBits & 4, 0);
    EXPECT_EQ(dst.CountSuccessors(), 1); // the line only: no text, no annotation
    viColor c;
    EXPECT_TRUE(dst.GetLineColor(c));
}

TEST(Style, RemoveElementAndFinders)
{
    kStyle head;
    head.Append(std::make_unique<ksAnnot>());
    head.Append(std::make_unique<tsTracker>());
    EXPECT_NE(head.FindAnnot(), nullptr);
    EXPECT_NE(head.FindDragTracker(), nullptr);
    head.RemoveElement(RUNTIME_CLASS(ksAnnot));
    EXPECT_EQ(head.FindAnnot(), nullptr);
    EXPECT_EQ(head.CountSuccessors(), 1);
    // A null class matches nothing, so the remaining tracker stays.
    head.RemoveElement(nullptr);
    EXPECT_EQ(head.CountSuccessors(), 1);
}

TEST(Style, BadSuccessorClassIsArchiveError)
{
    // A successor reference naming a class that is no style element.
    kStyle head;
    CArchive ar;
    head.Serialize(ar);
    std::vector<uint8_t> bytes = ar.TakeStoredBytes();
    bytes.resize(bytes.size() - 2); // drop the null successor tag
    const char name[] = "kRect";
    // The record consists of a 0xFFFF tag for a new class, schema 1 and name length 5, in
    // little-endian words. The name follows without its terminating zero, so the length must equal
    // the five letters.
    uint8_t rec[] = {0xFF, 0xFF, 1, 0, 5, 0};
    bytes.insert(bytes.end(), rec, rec + 6);
    bytes.insert(bytes.end(), name, name + 5);
    kStyle back;
    EXPECT_THROW(Load(back, bytes), ArchiveException);
}
