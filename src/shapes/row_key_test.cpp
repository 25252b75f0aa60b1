/*
 * Checks row keys through tables of texts: parsing and printing, order and relation, and
 * renumbering after a row change. Each loop builds fresh keys from its row's text and puts that
 * text into the failure message, so a failing row can be found without a debugger.
 */
#include <gtest/gtest.h>

#include "shapes/row_key.h"

namespace {
std::vector<int32_t> L(std::initializer_list<int32_t> v) { return v; }
} // namespace

TEST(RowKey, ParsesEveryPieceAndFormatsBack)
{
    // The printed form is listed apart from the input because parsing normalizes: "1..3" comes
    // back as "1.0.3" and " 7x" as "7".
    struct Case {
        const wchar_t* text;
        std::vector<int32_t> levels;
        const wchar_t* formatted;
    } cases[] = {
        {L"", {}, L""},
        {L"3", L({3}), L"3"},
        {L"1..3", L({1, 0, 3}), L"1.0.3"},
        {L"2.", L({2, 0}), L"2.0"},
        {L".", L({0, 0}), L"0.0"},
        {L"a.b", L({0, 0}), L"0.0"},
        {L" 7x", L({7}), L"7"},
        {L"-1.4", L({-1, 4}), L"-1.4"},
        {L"+5", L({5}), L"5"},
        {L"99999999999", L({INT32_MAX}), L"2147483647"},
        {L"-99999999999.1", L({INT32_MIN, 1}), L"-2147483648.1"},
        {L"10.0.2", L({10, 0, 2}), L"10.0.2"},
    };
    for (const auto& c : cases) {
        CRowKey k(c.text);
        EXPECT_EQ(k.Levels(), c.levels) << c.text;
        EXPECT_EQ(k.Format(), c.formatted) << c.text;
    }
    // A key of one level has the root as its parent, and the root is its own parent.
    EXPECT_TRUE(CRowKey(L"3").GetParentKey().IsEmpty());
    EXPECT_EQ(CRowKey(L"1.2.3").GetParentKey().Format(), L"1.2");
    EXPECT_TRUE(CRowKey().GetParentKey().IsEmpty());
    EXPECT_TRUE(CRowKey(L"1.2").IsEqual(L"1.2"));
    // A further level of 0 still counts as a level, so the depths differ and the keys are unequal.
    EXPECT_FALSE(CRowKey(L"1.2").IsEqual(L"1.2.0"));
    EXPECT_TRUE(CRowKey().IsEqual(CRowKey(L"")));
    CRowKey a(L"4.5");
    a = a; // self-assignment keeps the levels
    EXPECT_EQ(a.Format(), L"4.5");
    // A CObject with no run-time class of its own, not archivable; copies keep the levels.
    const CObject& object = a;
    // Asked through a base reference, the key reports the class record of CObject itself.
    EXPECT_EQ(object.GetRuntimeClass(), RuntimeClassOf<CObject>());
    EXPECT_FALSE(object.IsSerializable());
    const CRowKey copy = a;
    EXPECT_TRUE(copy.IsEqual(a));
}

TEST(RowKey, CompareAndRelationTable)
{
    // The numbers are the values of the Order and Relation enums, with a as the key that is asked.
    // Swapping a and b may give an unrelated value, so both directions have their own rows.
    struct Case {
        const wchar_t *a, *b;
        int compare, relation;
    } cases[] = {
        {L"1.2", L"1.10", 1, 3},  // numeric, not text order
        {L"1.2", L"1.2.5", 2, 5}, // only the common levels count
        {L"1.2", L"", 2, 4},
        {L"", L"1.2", 2, 5},      // the empty key lies above every key
        {L"", L"", 2, 2},
        {L"1.2", L"1.3", 1, 3},
        {L"1", L"2", 1, 3},
        {L"1.2.3", L"1.2", 2, 4},
        {L"1.2", L"1.5.3", 1, 6},
        {L"1.5.3", L"1.2", 3, 1}, // not the mirror of 6
        {L"1.2", L"2.2", 1, 1},
        {L"1.2", L"2.2.1", 1, 1},
        {L"3", L"1.4", 3, 6},
        {L"1.2", L"1.2", 2, 2},
    };
    for (const auto& c : cases) {
        CRowKey a(c.a), b(c.b);
        EXPECT_EQ(a.Compare(b), c.compare) << c.a << " vs " << c.b;
        EXPECT_EQ(int(a.GetRelation(b)), c.relation) << c.a << " vs " << c.b;
    }
}

TEST(RowKey, AdjustForRowChange)
{
    // The row at `changed` is removed (3) or inserted (5), and `key` is the key being renumbered.
    // Inserting at 1.2 turns 1.10.1 into 1.11.1: only the level at the depth of the changed row
    // moves.
    struct Case {
        int kind;
        const wchar_t *changed, *key, *after;
        bool result;
    } cases[] = {
        {5, L"1.2", L"1.2", L"1.3", true},
        {5, L"1.2", L"1.2.4", L"1.3.4", true},
        {5, L"1.2", L"1.10", L"1.11", true},
        {5, L"1.2", L"1.10.1", L"1.11.1", true},
        {5, L"1.2", L"1.1", L"1.1", false},
        {5, L"1.2", L"1", L"1", false},
        {5, L"1.2", L"2.2", L"2.2", false},
        {3, L"1.2", L"1.3", L"1.2", true},
        {3, L"1.2", L"1.3.1", L"1.2.1", true},
        {3, L"1.2", L"1.2", L"1.2", false},
        {3, L"1.2", L"1.2.7", L"1.2.7", false},
        {3, L"1.2", L"1.1", L"1.1", false},
        {3, L"1.2", L"1", L"1", false},
        {3, L"2", L"3.0", L"2.0", true},
        {5, L"", L"4", L"4", true}, // reported, nothing to renumber
        {3, L"", L"4", L"4", false},
        {5, L"1", L"", L"", false}, // an empty key is never adjusted
        {3, L"1", L"", L"", false},
        {8, L"1", L"2", L"2", false},
        {6, L"1", L"1", L"1", false},
    };
    for (const auto& c : cases) {
        // The call edits the key in place, so each row needs a new one.
        CRowKey k(c.key);
        EXPECT_EQ(k.AdjustForRowChange(c.kind, CRowKey(c.changed)), c.result)
            << c.kind << " at " << c.changed << " on " << c.key;
        // Checked for false results too: a refused change must leave the text as it was.
        EXPECT_EQ(k.Format(), c.after) << c.kind << " at " << c.changed << " on " << c.key;
    }
}
