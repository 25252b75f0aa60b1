/*
 * Checks that a changed item brings the formulas reading it up to date once and in dependency
 * order, on forms built in a fake world. A test adds items, calls Build, then changes an item with
 * Type or evaluates one directly, and reads values and counters off the items. Random forms also
 * run in a second world set to the literal scheme, and both must agree. The cycle log belongs to
 * no world, so tests that count its lines reset it first.
 */
#include "forms/form_recalc.h"

#include <gtest/gtest.h>

#include <random>

#include "forms/formula_test_fake.h"

using formula_fake::Form;
using formula_fake::Item;

namespace {

// A random acyclic form: leaves L0..L4 and formula items F0..Fn-1, each reading
// earlier items only.
void BuildRandomForm(formula_fake::World& w, uint32_t seed, int formulas)
{
    // The same seed gives the same number sequence, so two worlds built from one seed hold
    // identical forms that can be compared index by index.
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    Form& f = w.AddForm(L"Main", 1);
    std::vector<std::wstring> names;
    for (int i = 0; i < 5; ++i) {
        names.push_back(L"L" + std::to_wstring(i));
        w.AddItem(f, names.back(), std::to_wstring(pick(20)));
    }
    const wchar_t* ops[] = {L"add", L"sub", L"mul", L"concat", L"if", L"len", L"eq", L"lt", L"div"};
    for (int i = 0; i < formulas; ++i) {
        // Picks among the names pushed so far. A formula's own name is pushed only after its text
        // is built, so F0 can read just the five leaves and no cycle can arise.
        auto ref = [&] { return names[size_t(pick(int(names.size())))]; };
        std::wstring op = ops[pick(9)], text;
        if (op == L"if")
            text = L"if(" + ref() + L"<" + ref() + L"," + ref() + L"," + ref() + L")";
        else if (op == L"len")
            text = L"len(concat(" + ref() + L"," + ref() + L"))";
        else if (op == L"eq")
            text = ref() + L"=" + ref();
        else if (op == L"lt")
            text = ref() + L"<" + ref();
        else if (op == L"sub" || op == L"div")
            text = op + L"(" + ref() + L"," + ref() + L")";
        else
            text = op + L"(" + ref() + L"," + ref() + L"," + ref() + L")";
        names.push_back(L"F" + std::to_wstring(i));
        w.AddItem(f, names.back(), {}, text);
    }
}

// Gives the formula items of the first form their starting values by writing them directly,
// without going through Type. Items without a formula tree keep the text they were given.
void Settle(formula_fake::World& w)
{
    for (auto& it : w.forms[0]->items)
        if (it->tree)
            it->value = it->GetFormulaValue(w.Ctx(*w.forms[0]), L"");
}

// Applies the same six random leaf changes to both worlds and compares all items after each one,
// so a stale value shows up at the change that caused it.
TEST(FormRecalc, SameResultsAsTheLiteralScheme)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        formula_fake::World fast, literal;
        literal.literal = true;
        BuildRandomForm(fast, seed, 25);
        BuildRandomForm(literal, seed, 25);
        std::wstring error;
        ASSERT_TRUE(fast.Build(&error)) << error;
        ASSERT_TRUE(literal.Build(&error)) << error;
        Settle(fast);
        Settle(literal);
        std::mt19937 rng(seed * 7919);
        for (int change = 0; change < 6; ++change) {
            size_t leaf = rng() % 5;
            // Ranges from -5 to 24, so negative numbers and zero also reach the formulas, div
            // included.
            std::wstring v = std::to_wstring(int(rng() % 30) - 5);
            // Cleared before each change, so that the limit of one recalculation below applies per
            // change and not to the sum of all six.
            for (auto& it : fast.forms[0]->items)
                it->recalcs = 0;
            fast.Type(*fast.forms[0]->items[leaf], v);
            literal.Type(*literal.forms[0]->items[leaf], v);
            for (size_t i = 0; i < fast.forms[0]->items.size(); ++i) {
                Item& a = *fast.forms[0]->items[i];
                EXPECT_EQ(a.value, literal.forms[0]->items[i]->value) << "seed " << seed << " " << a.name;
                // An upper bound, because items the changed leaf does not reach stay at 0.
                EXPECT_LE(a.recalcs, 1) << a.name;  // each reached item once
                if (a.tree) {  // and every value is what a fresh evaluation gives
                    EXPECT_EQ(a.value, a.GetFormulaValue(fast.Ctx(*fast.forms[0]), L"")) << a.name;
                }
            }
        }
    }
}

// Each item adds 1 to the one before, so a skipped or misordered step would show in the last
// value.
TEST(FormRecalc, ChainIsRecalculatedOnceInOrder)
{
    formula_fake::World w;
    Form& f = w.AddForm(L"Main", 1);
    w.AddItem(f, L"I0", L"0");
    for (int i = 1; i < 3000; ++i)
        w.AddItem(f, L"I" + std::to_wstring(i), {}, L"add(I" + std::to_wstring(i - 1) + L",1)");
    ASSERT_TRUE(w.Build());
    w.Type(*f.items[0], L"5");
    for (size_t i = 1; i < f.items.size(); ++i) {
        ASSERT_EQ(f.items[i]->recalcs, 1) << i;
        ASSERT_EQ(f.items[i]->rules, 1) << i;
    }
    // I0 is 5 and 2999 items each add 1, which gives 3004.
    EXPECT_EQ(f.items.back()->value, L"3004");
    EXPECT_EQ(f.items[0]->changes, 1);
}

// Reads the last item with no Settle or Type before it, so the value has to be worked out all the
// way from I0: 7 + 19999 = 20006. The empty cycle log shows that a long chain is not mistaken for
// a cycle.
TEST(FormRecalc, LongChainsReadWithoutDeepRecursion)
{
    formula_fake::World w;
    Form& f = w.AddForm(L"Main", 1);
    w.AddItem(f, L"I0", L"7");
    for (int i = 1; i < 20000; ++i)
        w.AddItem(f, L"I" + std::to_wstring(i), {}, L"add(I" + std::to_wstring(i - 1) + L",1)");
    ASSERT_TRUE(w.Build());
    ResetFormulaCycleLog();
    EXPECT_EQ(f.items.back()->GetFormulaValue(w.Ctx(f), L""), L"20006");
    EXPECT_EQ(FormulaCycleLogCount(), 0);
}

// A and B read each other and S reads itself, while P and Q only read into the first cycle and D
// stays outside.
TEST(FormRecalc, CyclesEndAndAreLoggedOnce)
{
    ResetFormulaCycleLog();
    formula_fake::World w;
    Form& f = w.AddForm(L"Main", 1);
    Item& c = w.AddItem(f, L"C", L"1");
    Item& a = w.AddItem(f, L"A", {}, L"add(B,C)");
    Item& b = w.AddItem(f, L"B", {}, L"add(A,1)");
    Item& self = w.AddItem(f, L"S", {}, L"concat(S,C)");
    Item& copyA = w.AddItem(f, L"P", {}, L"copy(A)");
    Item& copyB = w.AddItem(f, L"Q", {}, L"concat(B,\"!\")");
    Item& outside = w.AddItem(f, L"D", {}, L"add(C,1)");
    ASSERT_TRUE(w.Build());
    w.Type(c, L"2");
    int logged = FormulaCycleLogCount();
    // There are two separate cycles, so at least two lines; the exact number is left open and only
    // has to stay the same through the later changes.
    EXPECT_GE(logged, 2);
    w.Type(c, L"3");
    w.Type(c, L"4");
    EXPECT_EQ(FormulaCycleLogCount(), logged);
    // Every item on a cycle reads as empty text, whichever is evaluated first, and so
    // does a field copying one; what only reads the cycle's inputs is unaffected.
    for (Item* i : {&a, &b, &self, &copyA})
        EXPECT_EQ(i->value, L"") << i->name;
    // B reads as empty text, so only the literal part of the concat remains.
    EXPECT_EQ(copyB.value, L"!");
    EXPECT_EQ(outside.value, L"5");
    for (Item* first : {&b, &a, &copyA, &self})
        EXPECT_EQ(first->GetFormulaValue(w.Ctx(f), L""), L"") << first->name;
    ResetFormulaCycleLog();
}

// P's rule changes X in the middle of a pass. R reads both P and Q, so it must wait for Q, which
// joins the pass only then; recalculated too early it would show "Raintyped!".
TEST(FormRecalc, ValueClearedByARuleReachesItsDependents)
{
    for (bool literal : {false, true}) {
        formula_fake::World w;
        w.literal = literal;
        Form& f = w.AddForm(L"Main", 1);
        Item& weather = w.AddItem(f, L"Weather", L"Sun");
        Item& p = w.AddItem(f, L"P", {}, L"copy(Weather)");
        Item& x = w.AddItem(f, L"X", L"typed");
        Item& q = w.AddItem(f, L"Q", {}, L"concat(X,\"!\")");
        Item& r = w.AddItem(f, L"R", {}, L"concat(P,Q)");
        ASSERT_TRUE(w.Build());
        Settle(w);
        p.onRule = [&](Item& self, const formulaContext& ctx) {
            // The check for a non-empty X keeps the rule from clearing it and starting its
            // dependents again if it runs once more.
            if (self.value == L"Rain" && !x.value.empty()) {
                // Writing the value directly notifies nobody, hence the explicit call for X's
                // dependents in the scheme under test.
                x.value.clear();
                if (w.literal)
                    w.LiteralRecalcDependents(x, ctx);
                else
                    RecalcDependents(x, ctx);
            }
        };
        EXPECT_EQ(r.value, L"Suntyped!");
        w.Type(weather, L"Rain");
        EXPECT_EQ(x.value, L"");
        EXPECT_EQ(q.value, L"!");
        EXPECT_EQ(r.value, L"Rain!") << (literal ? "literal" : "pass");
    }
}

TEST(FormRecalc, TargetsAndContexts)
{
    char kind = 0;
    std::wstring name;
    EXPECT_TRUE(ParseFormulaTarget(L"PROP(Label)", kind, name));
    EXPECT_EQ(kind, 'p');
    EXPECT_EQ(name, L"Label");
    EXPECT_TRUE(ParseFormulaTarget(L"flag(ReadOnly)", kind, name));
    EXPECT_EQ(kind, 'f');
    EXPECT_FALSE(ParseFormulaTarget(L"prop()", kind, name));
    EXPECT_FALSE(ParseFormulaTarget(L"value(X)", kind, name));

    // Dependents on another form are recalculated with that form's context.
    formula_fake::World w;
    Form& f1 = w.AddForm(L"One", 1);
    Form& f2 = w.AddForm(L"Two", 2);
    Item& src = w.AddItem(f1, L"Src", L"1");
    Item& dst = w.AddItem(f2, L"Dst", {}, L"add(One!Src,1)");
    ASSERT_TRUE(w.Build());
    // Build registers Dst with Src across forms, and the entry carries the id of the dependent's
    // form, 2, not that of Src's form.
    ASSERT_EQ(src.deps.size(), 1u);
    EXPECT_EQ(int32_t(src.deps[0].sceneId), 2);
    w.Type(src, L"41");
    EXPECT_EQ(dst.value, L"42");
}

} // namespace
