/*
 * Pins down the behaviour of the shape base class and its property and flag tables. The tests use
 * small shape kinds with a plain rectangle, so the effect of a call can be read from four numbers.
 * Archive tests go through memory blocks and stored fixtures of older schemas, and check both what
 * comes back and which input is refused. The row tests send change notices to single shapes and
 * read the new row key and position.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "core/res_string.h"
#include "shapes/mult_shape_path.h"
#include "shapes/shape_property_table.h"
#include "shapes/shape_test_kinds.h"

namespace {

std::vector<uint8_t> ReadFixture(const char* name)
{
    // A file that can't be opened gives an empty vector rather than an error, so a missing fixture
    // shows up in the assertions that follow the load.
    std::ifstream in(std::string(VISTREL_TEST_DATA_DIR) + "/shapes/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(ShapeTables, SizesAndLookups)
{
    EXPECT_EQ(ShapePropertyTable.size(), 170u);
    int unnamed = 0;
    for (const auto& row : ShapePropertyTable)
        unnamed += row.codeName[0] == 0;
    // These rows have an empty code name, and a lookup of the empty name must still return null
    // instead of the first of them.
    EXPECT_EQ(unnamed, 20);
    ASSERT_NE(FindPropertyByCodeName(L"guid"), nullptr);
    EXPECT_EQ(FindPropertyByCodeName(L"guid")->id, 60);
    EXPECT_EQ(FindPropertyByCodeName(L""), nullptr);
    ASSERT_NE(FindFlagByName(L"ignoreitem"), nullptr);
    EXPECT_EQ(FindFlagByName(L"IgnoreItem")->group, 1u); // first of the two rows
    EXPECT_EQ(ShapeFlagTable.size(), 64u);
}

// Captions come from the library's property and flag ranges; a mistyped id shows up as
// an id outside them or one without text.
TEST(ShapeTables, CaptionsLoadFromTheirRanges)
{
    // Ids inside the caption range that no row may use.
    const std::set<int32_t> unnamedInRange = {8028, 8055, 8056, 8068, 8126, 8136, 8172, 8173};
    int withoutCaption = 0;
    for (const auto& row : ShapePropertyTable) {
        // Zero means the row has no caption, so it is counted and not looked up.
        if (row.captionId == 0) {
            ++withoutCaption;
            continue;
        }
        EXPECT_TRUE(row.captionId >= 8000 && row.captionId <= 8186) << row.id;
        EXPECT_FALSE(unnamedInRange.count(row.captionId)) << row.id;
        EXPECT_FALSE(LoadResString(row.captionId).empty()) << row.id;
    }
    EXPECT_EQ(withoutCaption, 3);
    for (const auto& row : ShapeFlagTable) {
        // This row is left out of the range check, and its caption must load as empty text.
        if (std::wstring_view(row.name) == L"ModifiedNavLabel") {
            EXPECT_EQ(LoadResString(row.captionId), L"") << "a caption the library does not carry";
            continue;
        }
        EXPECT_TRUE(row.captionId >= 8198 && row.captionId <= 8262) << row.name;
        EXPECT_FALSE(LoadResString(row.captionId).empty()) << row.name;
    }
    // Two flags may share one caption, so a caption doesn't identify a flag.
    struct Case { const wchar_t* flag; const wchar_t* caption; };
    const Case shared[] = {{L"GuidInXmlTag", L"Include Row GUID in XML"}, {L"RowGuidInXml", L"Include Row GUID in XML"},
                           {L"AutoGrowTag", L"Auto Grow"},                {L"RowTextAuto", L"Auto Grow"},
                           {L"RowSupPrint", L"Always Suppress Print If Empty"},
                           {L"RowSupPrintTag", L"Always Suppress Print If Empty"}};
    for (const Case& c : shared) {
        const ShapeFlagRow* row = FindFlagByName(c.flag);
        ASSERT_NE(row, nullptr) << c.flag;
        EXPECT_EQ(LoadResString(row->captionId), c.caption) << c.flag;
    }
    EXPECT_EQ(LoadResString(FindPropertyByCodeName(L"Guid")->captionId), L"GUID");
}

TEST(Shape, FlagWordArchivedAsOptionalValue)
{
    kShape zero;
    auto a = zero.SaveStateToMemory();
    kShape set;
    set.FlagWord = 0x2000;
    auto b = set.SaveStateToMemory();
    // A zero flag word costs only its presence byte. A set one adds its four-byte value.
    EXPECT_EQ(b->size(), a->size() + 4);
    EXPECT_EQ((*a)[5], 0); // schema, i32 id, presence byte
    EXPECT_EQ((*b)[5], 1);
}

TEST(Shape, RoundTripKeepsHeaderPropertiesAndBody)
{
    tsBox box({1, 20, 30, -4});
    box.SetId(12);
    box.FlagWord = 0x4000;
    box.StateBits = 0x400; // transient: not archived
    box.SetProperty(17, L"Pump");
    box.SetProperty(508, L"2.3");
    box.GetStyle().SetLineWeight(5);
    box.extra = 0x4;
    // The object form also records the class, which lets the loader create a tsBox without being
    // told the kind.
    auto block = SaveObjectToMemory(box);
    std::unique_ptr<kShape> back = LoadObjectFromMemory(block.get());
    ASSERT_TRUE(back);
    auto* b = DynamicDowncast<tsBox>(back.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetId(), 12);
    EXPECT_EQ(b->FlagWord, 0x4000u);
    EXPECT_EQ(b->StateBits, 0u);
    EXPECT_EQ(b->GetProperty(17), L"Pump");
    EXPECT_EQ(b->GetRowKey()->Format(), L"2.3");
    EXPECT_EQ(b->GetStyle().LineWeightLu, 5);
    EXPECT_EQ(b->box, box.box);
    EXPECT_EQ(b->extra, 4u);

    // Body snapshot restores geometry only.
    auto body = box.SaveBodyToMemory();
    // The move makes the box differ from the snapshot, so the check below can only pass if the
    // body was really restored.
    box.Offset(100, 100);
    box.LoadBodyFromMemory(body.get());
    EXPECT_EQ(box.box, (WorldRect{1, 20, 30, -4}));
    // Null blocks are accepted. Loading state from one must simply return, and loading an object
    // from one gives null.
    box.LoadStateFromMemory(nullptr);
    EXPECT_EQ(LoadObjectFromMemory(nullptr), nullptr);
}

TEST(Shape, LoadObjectRefusesOtherClasses)
{
    kRect r;
    // The block is well formed, so the refusal comes from the class it names and not from damaged
    // data.
    auto block = SaveObjectToMemory(r);
    EXPECT_THROW(LoadObjectFromMemory(block.get()), ArchiveException);
}

TEST(Shape, SchemaTwoUpgradesLegacyAnnotation)
{
    std::vector<uint8_t> bytes = ReadFixture("shape_schema2_annot.bin");
    ASSERT_FALSE(bytes.empty());
    // Read into a kind that has flag group 5 by loading the header into it.
    std::unique_ptr<kShape> plain = LoadObjectFromMemory(&bytes);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->GetId(), 7);
    EXPECT_EQ(plain->GetProperty(17), L"Pump 1");
    EXPECT_EQ(plain->GetProperty(18), L"L1");
    EXPECT_EQ(plain->FlagWord & 0x1, 0u);  // "IPFC" alone means TRUE, not "1"
    EXPECT_EQ(plain->FlagWord & 0x10, 0u); // Rotate=true does not match "false"
    EXPECT_NE(plain->FlagWord & ShapeFlag::showResizeHandles, 0u);
    // Once its settings have moved into properties and flags, the annotation element is gone from
    // the style chain.
    EXPECT_EQ(plain->GetStyle().FindAnnot(), nullptr);
    EXPECT_EQ(plain->GetStyle().LineWeightLu, 3);

    tsBox withGroup5;
    std::vector<uint8_t> header(bytes.begin() + 2 + 2 + 2 + 6, bytes.end()); // skip the class record
    CArchive ar{std::span<const uint8_t>(header)};
    // The qualified call reads only the base part. The tsBox override would go on to read a body
    // that these bytes don't hold.
    withGroup5.kShape::Serialize(ar);
    EXPECT_EQ(withGroup5.extra, 0x4u); // TxtNoGrow=true
}

TEST(Shape, SchemaOneAndThreeFixtures)
{
    std::vector<uint8_t> v1 = ReadFixture("shape_schema1.bin");
    std::unique_ptr<kShape> s1 = LoadObjectFromMemory(&v1);
    ASSERT_TRUE(s1);
    EXPECT_EQ(s1->GetId(), 4);
    // Comparing the whole word also proves that no other flag was switched on during the upgrade.
    EXPECT_EQ(s1->FlagWord, ShapeFlag::showResizeHandles);
    EXPECT_EQ(s1->GetStyle().LineWeightLu, 2);

    std::vector<uint8_t> v3 = ReadFixture("shape_schema3.bin");
    std::unique_ptr<kShape> s3 = LoadObjectFromMemory(&v3);
    ASSERT_TRUE(s3);
    EXPECT_EQ(s3->GetProperty(17), L"A");
    EXPECT_EQ(s3->FlagWord, ShapeFlag::HideInDgmEditor | ShapeFlag::SuppressPrint | ShapeFlag::showResizeHandles);
}

TEST(Shape, BadSchemaAndTruncationAreArchiveErrors)
{
    kShape s;
    auto block = s.SaveStateToMemory();
    std::vector<uint8_t> zero = *block;
    // The first byte is the schema number, and zero isn't accepted.
    zero[0] = 0;
    EXPECT_THROW(s.LoadStateFromMemory(&zero), ArchiveException);
    // Cuts the block at each shorter length, from empty to one byte missing. A new shape is used
    // each time so that a partly loaded one can't affect the next round.
    for (size_t n = 0; n < block->size(); ++n) {
        std::vector<uint8_t> cut(block->begin(), block->begin() + long(n));
        kShape t;
        EXPECT_THROW(t.LoadStateFromMemory(&cut), ArchiveException) << n;
    }
    std::vector<uint8_t> newer = *block;
    newer[0] = 9; // read as schema 5
    kShape t;
    EXPECT_NO_THROW(t.LoadStateFromMemory(&newer));
}

TEST(Shape, PropertyRules)
{
    kShape s;
    // Property id 0 is ignored and leaves no entry behind.
    s.SetProperty(0, L"x");
    EXPECT_TRUE(s.Properties().empty());
    // The tilde stands for a line break. It stays in the stored text and is turned into CR LF only
    // when the property is read.
    s.SetProperty(11, L"two~lines");
    EXPECT_EQ(s.GetProperty(11), L"two\r\nlines");
    EXPECT_EQ(s.Properties().at(11), L"two~lines");
    s.SetProperty(508, L"1.2");
    auto key = s.GetRowKey();
    s.SetProperty(508, L"");
    EXPECT_EQ(s.GetRowKey(), key); // the shared object is kept and emptied
    EXPECT_TRUE(key->IsEmpty());
    // The shape text has a fallback: with no value of its own the shape answers from a text
    // element in its style chain, and with neither the result is empty. A value set on the shape
    // wins over the element.
    EXPECT_EQ(s.GetProperty(510), L"");
    auto text = std::make_unique<tsText>();
    text->text = L"Label text";
    s.GetStyle().Append(std::move(text));
    EXPECT_EQ(s.GetProperty(510), L"Label text");
    s.SetProperty(510, L"own");
    EXPECT_EQ(s.GetProperty(510), L"own");
    s.SetPropertyInt(21, -5);
    EXPECT_EQ(s.GetProperty(21), L"-5");
    s.SetProperty(508, L"4.1");
    s.SaveFormsetValues();
    // The formset copy is kept under the id plus FormsetOffset: 508 + 34464 = 34972.
    EXPECT_EQ(s.GetProperty(34972), L"4.1");
    EXPECT_EQ(s.GetIdString(), L"00000000");
}

TEST(Shape, FlagsAndCopyAttributes)
{
    kShape plain;
    // Setting a flag in a group the shape doesn't have is ignored, and asking for it gives 0.
    plain.Exec_FlagSet(5, 0x4, true); // no group 5 on the base
    EXPECT_EQ(plain.Qry_Flag(5, 0x4), 0u);
    plain.Exec_FlagSet(1, 0x8000, true);
    EXPECT_EQ(plain.Qry_Flag(1, 0xFFFF), 0x8000u);

    tsBox a({0, 1, 1, 0}), b({0, 1, 1, 0});
    a.extra = 0x7;
    a.StateBits = 0x40000;
    a.SetProperty(17, L"n");
    a.SetId(3);
    // Flags, state bits and properties are copied, but the id is not, so the target keeps its own
    // identity.
    b.CopyAttributesFrom(a);
    EXPECT_EQ(b.extra, 0x7u);
    EXPECT_EQ(b.StateBits, 0x40000u);
    EXPECT_EQ(b.GetProperty(17), L"n");
    EXPECT_EQ(b.GetId(), 0);
    kShape other;
    other.CopyAttributesFrom(a); // different groups: only group 1 and state
    EXPECT_EQ(other.Qry_Flag(5, 0x7), 0u);
}

// Transient flags only gain bits, apart from the archived flag word.
TEST(Shape, TransientFlagsOnlyGainBits)
{
    tsBox box({0, 1, 1, 0});
    EXPECT_EQ(box.StateBits, 0u);
    // The masks are combined with OR: 0x4 with 0x201 gives 0x205, and the zero and repeated masks
    // change nothing.
    for (uint32_t mask : {0x4u, 0x201u, 0x0u, 0x4u})
        box.SetTransientFlags(mask);
    EXPECT_EQ(box.StateBits, 0x205u);
    EXPECT_EQ(box.FlagWord, 0u);
}

TEST(Shape, EditablePropertiesByLayer)
{
    kShape s;
    std::vector<uint16_t> ids;
    std::vector<std::pair<uint32_t, uint32_t>> flags;
    s.Qry_EditableProperties(L"Form Entry", ids, flags);
    // The comparison covers the order of the ids as well as their presence.
    EXPECT_EQ(ids, (std::vector<uint16_t>{17, 18, 9, 508, 509, 21, 22, 20, 32, 4}));
    EXPECT_EQ(flags.back(), (std::pair<uint32_t, uint32_t>{1, 0x4000000}));
    // Emptied so that the next comparison sees only the ids and flags for the symbol layer.
    ids.clear();
    flags.clear();
    s.Qry_EditableProperties(L"Symbol", ids, flags);
    EXPECT_EQ(ids, (std::vector<uint16_t>{17, 18, 9, 28, 16, 12, 49, 50, 51, 507}));
    EXPECT_EQ(flags.size(), 7u);
}

TEST(Shape, RowInsertMovesAndRenumbers)
{
    // A row of height 10 is inserted at 2.3. Rows from 2.3 on under the same parent move down by
    // 10, which lowers their y, and their number at that level goes up by one, so the nested 2.3.1
    // becomes 2.4.1. Rows before it or under another parent stay as they are.
    struct Case {
        const wchar_t* key;
        int32_t dy;
        const wchar_t* after;
    } cases[] = {{L"2.3", -10, L"2.4"}, {L"2.4", -10, L"2.5"}, {L"2.3.1", -10, L"2.4.1"},
                 {L"2.2", 0, L"2.2"},   {L"1.7", 0, L"1.7"}};
    for (const Case& c : cases) {
        tsBox s({0, 100, 10, 90});
        s.SetProperty(508, c.key);
        s.Ntfy_RowChange(5, CRowKey(L"2.3"), 10, nullptr, nullptr);
        EXPECT_EQ(s.box.top, 100 + c.dy) << c.key;
        EXPECT_EQ(s.GetProperty(508), c.after);
        EXPECT_EQ(s.GetRowKey()->Format(), c.after);
    }
}

TEST(Shape, RowRemoveCollapseAndExpand)
{
    kShape parent;
    parent.SetId(40);
    kMultShapePath removed;
    tsBox gone({0, 10, 1, 0});
    gone.SetId(5);
    gone.SetProperty(508, L"3.1");
    // Row 3.1 lies under the removed row 3, so the shape adds its path, parent id then own id, to
    // the list. Its key is left alone.
    gone.Ntfy_RowChange(3, CRowKey(L"3"), 4, &parent, &removed);
    ASSERT_EQ(removed.Count(), 1u);
    EXPECT_EQ(removed.Paths()[0], (std::vector<uint32_t>{40, 5}));
    EXPECT_EQ(gone.GetProperty(508), L"3.1");

    tsBox later({0, 10, 1, 0});
    later.SetProperty(508, L"4.2");
    // A row after the removed one closes the gap: 4.2 becomes 3.2 and the top rises by the row
    // height, from 10 to 14.
    later.Ntfy_RowChange(3, CRowKey(L"3"), 4, &parent, &removed);
    EXPECT_EQ(later.GetProperty(508), L"3.2");
    EXPECT_EQ(later.box.top, 14);

    tsBox under({0, 10, 1, 0}), already({0, 10, 1, 0});
    under.SetProperty(508, L"2.1");
    already.SetProperty(508, L"2.2");
    already.SetProperty(509, L"2.2");
    // Collapsing stores the key of the collapsing row in property 509. A shape already hidden by
    // an inner row keeps that key, so expanding row 2 later shows only the shapes that row 2
    // itself had hidden.
    under.Ntfy_RowChange(7, CRowKey(L"2"), 6, nullptr, nullptr);
    already.Ntfy_RowChange(7, CRowKey(L"2"), 6, nullptr, nullptr);
    EXPECT_EQ(under.GetProperty(509), L"2");
    EXPECT_EQ(already.GetProperty(509), L"2.2");
    under.Ntfy_RowChange(6, CRowKey(L"2"), 6, nullptr, nullptr);
    already.Ntfy_RowChange(6, CRowKey(L"2"), 6, nullptr, nullptr);
    EXPECT_EQ(under.GetProperty(509), L"");
    EXPECT_EQ(already.GetProperty(509), L"2.2");

    tsRow row({0, 100, 50, 80});
    row.SetProperty(508, L"2");
    // Row 2 is the parent of 2.1, so it grows by the same 15 units and its bottom goes from 80 to
    // 65.
    row.Ntfy_RowChange(8, CRowKey(L"2.1"), 15, nullptr, nullptr); // a child grew
    EXPECT_EQ(row.box.bottom, 65);
}

TEST(Shape, GeometryDefaults)
{
    tsBox s({0, 10, 20, 0});
    // The centre starts at (10, 5), so the box shifts by 90 and 95 without changing size.
    s.MoveCenterTo(SPoint(100, 100));
    EXPECT_EQ(s.box, (WorldRect{90, 105, 110, 95}));
    s.AlignLeft(0);
    s.AlignBottom(0);
    EXPECT_EQ(s.box, (WorldRect{0, 10, 20, 0}));
    // The flip is about the shape's own centre, so the bounds of a plain box stay the same.
    s.FlipHorizontal();
    EXPECT_EQ(s.box, (WorldRect{0, 10, 20, 0}));
    // About x = 30 the edges 0 and 20 land on 60 and 40, and the result is put back in left to
    // right order.
    s.MirrorAboutVertical(30);
    EXPECT_EQ(s.box, (WorldRect{40, 10, 60, 0}));
    // The quarter turn is about the box centre (50, 5), which swaps the half sizes 10 and 5.
    s.Rotate(M_PI / 2);
    EXPECT_EQ(s.box, (WorldRect{45, 15, 55, -5}));
    // Line weight raises the hit tolerance to w / 2 + 1.
    tsBox h({0, 10, 10, 0});
    h.GetStyle().SetLineWeight(10);
    EXPECT_TRUE(h.HitTest(SPoint(15, 5), 0));  // distance 5 < 6
    EXPECT_FALSE(h.HitTest(SPoint(16, 5), 0)); // distance 6
    h.GetStyle().FlagBits |= 2;                 // no line: tolerance 1
    // The distance is exactly 1, and a hit needs a distance below the tolerance.
    EXPECT_FALSE(h.HitTest(SPoint(11, 5), 0));
    EXPECT_TRUE(h.Qry_InsideRect({0, 10, 10, 0}));
    EXPECT_TRUE(h.Qry_IntersectsRect({10, 20, 20, 10})); // touching corner
    EXPECT_FALSE(h.Qry_IntersectsRect({11, 20, 20, 11}));
    kShape base;
    // The base shape has no geometry, so even a very large tolerance gives no hit.
    EXPECT_FALSE(base.HitTest(SPoint(0, 0), 1000));
    kRect box;
    EXPECT_FALSE(base.GetOrientedBox(box));
    EXPECT_EQ(base.GetTypeName(), L"");
    EXPECT_EQ(base.GetCursorId(), 4117);
}
