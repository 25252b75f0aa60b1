/*
 * Compiles formula texts against a small in-memory world and checks the shape of the tree, the
 * exact error texts, the computed values, the formats and the dependency records. Tables of
 * formula texts get a new Fixture per case, so row settings and item values cannot leak into the
 * next one. Parse hands out the tree or an error, and Eval turns both kinds of failure into marker
 * strings that compare like values. Tests about items with their own formulas call World::Build
 * first, since it makes the trees and records.
 */
#include "forms/formula.h"

#include <gtest/gtest.h>

#include "forms/formula_test_fake.h"

using formula_fake::Form;
using formula_fake::Item;

namespace {

// Formulas are parsed on main as if they belonged to holder, whose three-part name gives relative
// references two parents to climb. Items with row indices are added in ascending order because
// expansion without dynamic rows follows the order of adding.
struct Fixture {
    formula_fake::World world;
    Form* main = nullptr;
    Form* other = nullptr;
    Item* holder = nullptr;
    Fixture()
    {
        main = &world.AddForm(L"Main");
        other = &world.AddForm(L"Form2");
        holder = &world.AddItem(*main, L"Vehicle:Driver:Age");
        world.AddItem(*main, L"A", L"A");
        world.AddItem(*main, L"B", L"2");
        world.AddItem(*main, L"C", L"3");
        world.AddItem(*main, L"Vehicle:Driver:Sex", L"F");
        world.AddItem(*main, L"Vehicle:Plate", L"XYZ");
        world.AddItem(*main, L"Line[0]", L"1");
        world.AddItem(*main, L"Line[1]", L"2");
        world.AddItem(*main, L"Amount[0]", L"10");
        world.AddItem(*main, L"Amount[1]", L"20");
        world.AddItem(*main, L"Amount[2]", L"30");
        world.AddItem(*main, L"Sec[2]:Item[0]", L"x");
        world.AddItem(*main, L"Sec[2]:Item[1]", L"y");
        world.AddItem(*main, L"Sec[2]:Item[2]", L"z");
        world.AddItem(*other, L"Total", L"99");
    }
    std::unique_ptr<ftFormula> Parse(const std::wstring& text, std::wstring& error)
    {
        return CompileFormulaText(text, world.Ctx(*main), holder, error);
    }
    // Value of a formula, or "<error: ...>".
    std::wstring Eval(const std::wstring& text)
    {
        std::wstring error;
        auto tree = Parse(text, error);
        if (!tree)
            return L"<error: " + error + L">";
        std::wstring out;
        // A tree that compiled can still fail to evaluate; the separate marker keeps that apart
        // from an empty result.
        if (!tree->Evaluate(world.Ctx(*main), out))
            return L"<failed>";
        return out;
    }
};

// A leading prop(...) or FLAG(...) before "=" is split off as the target, so
// "prop(Label)=concat(A,"-",B)" is a concat with 3 operands, while "len(A)=3" stays a comparison
// with 2. A text that is neither a call nor a comparison becomes a copy with itself as the one
// operand. An empty operand, as in "add(A,,B)", is not counted.
TEST(Formula, ClassificationTable)
{
    struct Case {
        const wchar_t* text;
        int32_t op;
        size_t operands;
        const wchar_t* target;
    };
    const Case cases[] = {
        {L"  = =add(1,2)  ", kOpAdd, 2, L""},
        {L"prop(Label)=concat(A,\"-\",B)", kOpConcat, 3, L"prop(Label)"},
        {L"FLAG(ReadOnly)=1", kOpCopy, 1, L"FLAG(ReadOnly)"},
        {L"len(A)=3", kOpEq, 2, L""},
        {L"A<=B", kOpLe, 2, L""},
        {L"A>=B", kOpGe, 2, L""},
        {L"A<>B", kOpNe, 2, L""},
        {L"A=\"x=y\"", kOpEq, 2, L""},  // the quoted "=" becomes "," too
        {L"A=B<C", kOpEq, 2, L""},
        {L"add(A,,B)", kOpAdd, 2, L""},
        {L"copy()", kOpCopy, 0, L""},
        {L"IF(A=1,B,C)", kOpIf, 3, L""},
        {L"12.5", kOpCopy, 1, L""},
        {L"1.2.3", kOpCopy, 1, L""},
        {L"TrimLeft(A)", kOpTrimLeft, 1, L""},
        {L"trim(A, \"x\")", kOpTrim, 2, L""},
        {L"add(Amount[*])", kOpAdd, 3, L""},
    };
    for (const Case& c : cases) {
        Fixture f;
        // Three dynamic rows let "add(Amount[*])" expand to Amount[0], Amount[1] and Amount[2],
        // hence its 3 operands.
        f.main->dynamicRows = true;
        f.main->rowCount = 3;
        std::wstring error;
        auto tree = f.Parse(c.text, error);
        ASSERT_TRUE(tree) << c.text << ": " << error;
        EXPECT_EQ(tree->GetOp(), c.op) << c.text;
        EXPECT_EQ(tree->GetOperands().size(), c.operands) << c.text;
        EXPECT_EQ(tree->GetTarget(), c.target) << c.text;
    }
}

TEST(Formula, LiteralsAndReferences)
{
    Fixture f;
    std::wstring error;
    auto t = f.Parse(L"12.5", error);
    ASSERT_TRUE(t);
    EXPECT_TRUE(dynamic_cast<ftLitNbr*>(t->GetOperands()[0]));
    // Assigning to t frees the previous tree, so operand pointers must not be kept across these
    // parses. The comma in quotes belongs to the literal and does not separate operands.
    t = f.Parse(L"\"a,b\"", error);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetOperands()[0]->GetText(), L"a,b");
    // -5 is a relative reference, not a number
    t = f.Parse(L"-5", error);
    EXPECT_FALSE(t);
    EXPECT_EQ(error, L"Formula reference item \"-5\" is not found in this dossek");
    t = f.Parse(L"Form2!Total.text", error);
    ASSERT_TRUE(t) << error;
    auto* ref = dynamic_cast<ftRef*>(t->GetOperands()[0]);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->GetFormId(), f.other->id);
    EXPECT_EQ(ref->GetModifier(), L"text");
    t = f.Parse(L"B.prop(Label)", error);
    ASSERT_TRUE(t);
    EXPECT_EQ(dynamic_cast<ftRef*>(t->GetOperands()[0])->GetModifier(), L"prop(Label)");
}

// The operation is named in lower case however it was typed: "MUL(1)" reports "mul". A chain of
// one operator, "A<>B<>C", is split into three operands and so breaks the limit of 2.
TEST(Formula, ErrorTexts)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* error;
    };
    const Case cases[] = {
        {L"", L"formula is empty"},
        {L" == = ", L"formula is empty"},
        {L"prop(Label)", L"formula is empty"},
        {L"add()", L"The add operation requires 1 or more operands"},
        {L"sub(1)", L"The sub operation requires 2 operands"},
        {L"MUL(1)", L"The mul operation requires 2 or more operands"},
        {L"mid(A)", L"The mid operation requires 2 or 3 operands"},
        {L"extract(A,1)", L"The extract operation requires 3 operands"},
        {L"len(A,B)", L"The len operation requires 1 operand"},
        {L"trim(A,B,C)", L"The trim operation requires 1 or 2 operands"},
        {L"lookup(A)", L"The lookup operation requires 4 operands"},
        {L"A<>B<>C", L"The <> operation requires 2 operands"},
        {L"concat(A,(B)", L"invalid formula"},
        // a call of left up to the last ")", not a comparison
        {L"left(A,1)=right(B,1)", L"Formula reference item \"1),right(B\" is not found in this dossek"},
        // a quoted operator character still classifies the part as a comparison
        {L"copy(\"<b>\")", L"The > operation requires 2 operands"},
        {L"concat(\")", L"invalid formula"},
        {L"(A)=(B)", L"Formula reference item \"A),(B\" is not found in this dossek"},
        {L"add(Nope,1)", L"Formula reference item \"Nope\" is not found in this dossek"},
        // the letters of a function's name in another order, in either case
        {L"mdi(A,B)", L"Formula reference item \"mdi(A,B)\" is not found in this dossek"},
        {L"MDI(A,B)", L"Formula reference item \"MDI(A,B)\" is not found in this dossek"},
        {L"add(Amount[*])", L"Formula term \"Amount[*]\" cannot be resolved in this context"},
        {L"copy(Missing[*])", L"Formula term \"Missing[*]\" cannot be resolved in this context"},
        {L"copy(Nowhere!X[*])", L"Formula term \"Nowhere!X[*]\" cannot be resolved in this context"},
    };
    for (const Case& c : cases) {
        Fixture f;
        // This case takes the row-count path, where no rows leave nothing to expand to; the other
        // wildcard cases run without dynamic rows and find no matching item.
        f.main->dynamicRows = std::wstring(c.text) == L"add(Amount[*])";  // with 0 rows
        std::wstring error;
        EXPECT_FALSE(f.Parse(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// With dynamic rows a wildcard counts from 0 to the row count less one; without them it takes the
// matching item names of the form.
TEST(Formula, RowWildcards)
{
    Fixture f;
    f.main->dynamicRows = true;
    f.main->rowCount = 3;
    EXPECT_EQ(f.Eval(L"add(Amount[*])"), L"60");
    EXPECT_EQ(f.Eval(L"concat(Sec[2]:Item[*])"), L"xyz");
    // A row not there yet is dropped silently.
    f.main->rowCount = 5;
    // Rows 3 and 4 have no Amount item, so the sum is 10 + 20 + 30 + 1.
    EXPECT_EQ(f.Eval(L"add(Amount[*], 1)"), L"61");
    // Each "[*]" of a term runs over the rows on its own: every pair, in row order.
    for (const wchar_t* name : {L"Grid[0]:Cell[0]", L"Grid[0]:Cell[1]", L"Grid[1]:Cell[0]", L"Grid[1]:Cell[1]"})
        f.world.AddItem(*f.main, name, std::wstring(1, name[5]) + name[13]);
    // name[5] and name[13] above are the two row digits, so Grid[1]:Cell[0] holds "10" and the
    // joined value shows the order of the pairs: the second wildcard runs faster.
    f.main->rowCount = 2;
    EXPECT_EQ(f.Eval(L"concat(Grid[*]:Cell[*])"), L"00011011");
    // Too many combinations to list are refused, without listing them.
    std::wstring stars = L"X";
    // The row count is still 2, so 40 wildcards stand for 2^40 names, about 1.1 trillion.
    for (int i = 0; i < 40; ++i)
        stars += L"[*]";
    EXPECT_EQ(f.Eval(L"copy(" + stars + L")"), L"<error: Formula term \"" + stars + L"\" cannot be resolved in this context>");
    // Absurd row counts are refused.
    f.main->rowCount = 2000000000;
    EXPECT_EQ(f.Eval(L"add(Amount[*])"), L"<error: Formula term \"Amount[*]\" cannot be resolved in this context>");

    Fixture g;  // no dynamic rows: names of the layer, in layer order
    EXPECT_EQ(g.Eval(L"concat(Line[*])"), L"12");
    // An item whose name holds "[*]" expands to itself once: no rescan of the output.
    g.world.AddItem(*g.main, L"X[*]", L"7");
    EXPECT_EQ(g.Eval(L"add(X[*],1)"), L"8");
}

TEST(Formula, RelativeNamesAndRowIndex)
{
    struct Case {
        const wchar_t* item;
        const wchar_t* name;
        const wchar_t* expect;
    };
    // A leading ":" replaces the last part of the item's name, and "-n" climbs n parents more:
    // from Vehicle:Driver:Age, "-1:Plate" drops Age and Driver. A bare "-" counts as 1, and "-0:"
    // acts like ":". Climbing past the top, even with a number too large for an integer, leaves
    // just the name after the colon. For an item without parents ":Sex" stays as it is, and so
    // does a plain name.
    const Case cases[] = {
        {L"Vehicle:Driver:Age", L":Sex", L"Vehicle:Driver:Sex"},
        {L"Vehicle:Driver:Age", L"-1:Plate", L"Vehicle:Plate"},
        {L"Vehicle:Driver:Age", L"-:Plate", L"Vehicle:Plate"},
        {L"Vehicle:Driver:Age", L"-2:Date", L"Date"},
        {L"Vehicle:Driver:Age", L"-0:X", L"Vehicle:Driver:X"},
        {L"Vehicle:Driver:Age", L"-99999999999999:X", L"X"},
        {L"Age", L":Sex", L":Sex"},
        {L"Vehicle:Driver:Age", L"Plain", L"Plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveRelativeItemName(c.item, c.name), c.expect) << c.name;
    EXPECT_EQ(ReplaceFirstRowIndex(L"Total[]", L"2"), L"Total[2]");
    EXPECT_EQ(ReplaceFirstRowIndex(L"A[1]:B[3]", L"4"), L"A[4]:B[3]");
    EXPECT_EQ(ReplaceFirstRowIndex(L"A[4]", L"4"), L"A[4]");
    // A "]" before the "[" is no pair, so nothing is replaced.
    EXPECT_EQ(ReplaceFirstRowIndex(L"A]x[", L"4"), L"A]x[");
    EXPECT_EQ(ReplaceFirstRowIndex(L"", L"4"), L"");
}

// Arithmetic stays in 32-bit integers until an operand has a decimal point; then the result is
// printed with six decimals, so add(1,2) is 3 but add(1,2.0) is 3.000000. Integer division cuts
// toward zero, and dividing by zero gives 0. Results wrap: mul(65536,65536) is 2^32 and gives 0. A
// literal that is too large is clamped to 2147483647 instead. Text counts as its leading digits,
// or as 0 without them.
TEST(Formula, EvaluationTable)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* expect;
    };
    // mid counts characters from 1 and extract counts pieces from 0, so extract("a;b;c",1,";") is
    // b. if takes 1 as true, while 1.0 and "true" choose the third operand; without a third
    // operand the result is empty even for 1. Numbers compare by value, so 10<9 is false although
    // "10" sorts before "9" as text, and text compares with case. lookup ignores case in a column
    // name but not in the searched value; an unknown table or column gives empty.
    const Case cases[] = {
        {L"add(1,2)", L"3"},
        {L"add(1.5,2)", L"3.500000"},
        {L"add(1,2.0)", L"3.000000"},
        {L"div(7,2)", L"3"},
        {L"div(\"-7\",2)", L"-3"},
        {L"div(7,0)", L"0"},
        {L"div(7.0,0)", L"0.000000"},
        {L"div(\"-2147483648\",\"-1\")", L"-2147483648"},
        {L"mul(2,3,4)", L"24"},
        {L"sub(5,7)", L"-2"},
        {L"add(2147483647,1)", L"-2147483648"},
        {L"add(99999999999,0)", L"2147483647"},
        {L"mul(65536,65536)", L"0"},
        {L"add(\"12abc\",1)", L"13"},
        {L"add(\"abc\",1)", L"1"},
        {L"mid(\"abcdef\",2,3)", L"bcd"},
        {L"mid(\"abc\",3)", L"c"},
        {L"mid(\"abc\",4)", L""},
        {L"mid(\"abc\",0)", L""},
        {L"left(\"abc\",5)", L"abc"},
        {L"right(\"abc\",2)", L"bc"},
        {L"left(\"abc\",0)", L""},
        {L"extract(\"a;b;c\",1,\";\")", L"b"},
        {L"extract(\"a;b;c\",3,\";\")", L""},
        {L"extract(\"a;b;c\",\"+1\",\";\")", L""},
        {L"len(\"abcd\")", L"4"},
        {L"toupper(\"aBc\")", L"ABC"},
        {L"tolower(\"aBc\")", L"abc"},
        {L"trim(\"  a  \")", L"a"},
        {L"trim(\"xxaxx\",\"x\")", L"a"},
        {L"trimleft(\"xxaxx\",\"x\")", L"axx"},
        {L"trimright(\"xxaxx\",\"x\")", L"xxa"},
        {L"compress(\"a b  c\")", L"abc"},
        {L"if(1,B,C)", L"2"},
        {L"if(1.0,B,C)", L"3"},
        {L"if(\"true\",B,C)", L"3"},
        {L"if(1,B)", L""},
        {L"A=\"a\"", L"0"},
        {L"A=\"A\"", L"1"},
        {L"A<>\"a\"", L"1"},
        {L"concat(A=\"x=y\")", L"0"},
        {L"\"x,y\"=\"x=y\"", L"1"},
        {L"10<9", L"0"},
        {L"10<9.5", L"0"},
        {L"9<9.5", L"1"},
        {L"9>=9", L"1"},
        {L"copy(B)", L"2"},
        {L"copy(B,C)", L"<set><member>2</member><member>3</member></set>"},
        {L"copy(\"a&b\",A)", L"<set><member>a&amp;b</member><member>A</member></set>"},
        {L"concat(A,\"-\",B)", L"A-2"},
        {L"Form2!Total", L"99"},
        {L"lookup(\"T\",\"code\",\"M\",\"text\")", L"Male"},
        {L"lookup(\"T\",\"TEXT\",\"Female\",\"modifier\")", L"red"},
        {L"lookup(\"T\",\"code\",\"m\",\"text\")", L""},
        {L"lookup(\"T\",\"row\",\"M\",\"text\")", L""},
        {L"lookup(\"None\",\"code\",\"M\",\"text\")", L""},
    };
    for (const Case& c : cases) {
        Fixture f;
        kEditTable t(L"T");
        t.AddRow(L"M", L"Male", L"blue");
        t.AddRow(L"F", L"Female", L"red");
        f.world.tables[L"T"] = t;
        EXPECT_EQ(f.Eval(c.text), c.expect) << c.text;
    }
}

TEST(Formula, ItemValuesFormatsAndFailures)
{
    Fixture f;
    Item& a = f.world.AddItem(*f.main, L"N1", L"1");
    Item& b = f.world.AddItem(*f.main, L"N2", L"2");
    Item& sum = f.world.AddItem(*f.main, L"Sum", {}, L"add(N1,N2)");
    (void)a;
    (void)b;
    ASSERT_TRUE(f.world.Build());
    // Format and case are applied at each read, so changing them needs no new Build.
    auto value = [&](const std::wstring& format, const std::wstring& textCase = {}) {
        sum.format = format;
        sum.textCase = textCase;
        return sum.GetFormulaValue(f.world.Ctx(*f.main), L"");
    };
    EXPECT_EQ(value(L"%.2f"), L"3.00");
    EXPECT_EQ(value(L"%05d"), L"00003");
    EXPECT_EQ(value(L"%x items"), L"3 items");
    // "%%" prints a percent sign and does not count as a conversion, so the one %d is still
    // accepted.
    EXPECT_EQ(value(L"100%% of %d"), L"100% of 3");
    EXPECT_EQ(value(L"%s"), L"3");      // refused: unformatted
    EXPECT_EQ(value(L"%n%d"), L"3");    // refused
    EXPECT_EQ(value(L"%d %d"), L"3");   // two conversions: refused
    EXPECT_EQ(value(L"%9999d"), L"3");  // absurd width: refused
    EXPECT_EQ(value(L"%e"), L"3.000000e+00");

    Item& text = f.world.AddItem(*f.main, L"Txt", {}, L"concat(\"ab\",\"c\")");
    ASSERT_TRUE(f.world.Build());
    text.textCase = L"1";
    EXPECT_EQ(text.GetFormulaValue(f.world.Ctx(*f.main), L""), L"abc");  // no Format: no case
    text.format = L"%d";
    EXPECT_EQ(text.GetFormulaValue(f.world.Ctx(*f.main), L""), L"0");

    // A reference whose item disappeared fails and empties the value.
    Item& gone = f.world.AddItem(*f.main, L"Gone", L"5");
    Item& user = f.world.AddItem(*f.main, L"User", {}, L"concat(\"v\",Gone)");
    ASSERT_TRUE(f.world.Build());
    EXPECT_EQ(user.GetFormulaValue(f.world.Ctx(*f.main), L""), L"v5");
    // The compiled reference keeps the old id, and the world rejects an indexed item whose id has
    // changed, so the lookup fails. Not even the literal "v" survives, as one failed operand
    // empties the whole value.
    gone.id = 1;
    EXPECT_EQ(user.GetFormulaValue(f.world.Ctx(*f.main), L""), L"");
}

TEST(Formula, DependenciesAndCheck)
{
    Fixture f;
    Item& b = *f.world.Find(f.main->id, L"B");
    Item& c = *f.world.Find(f.main->id, L"C");
    Item& user = f.world.AddItem(*f.main, L"User", {}, L"add(B,B,C)");
    ASSERT_TRUE(f.world.Build());
    ASSERT_EQ(b.deps.size(), 1u);  // two references, one record
    EXPECT_EQ(int32_t(b.deps[0].itemId), user.id);
    EXPECT_EQ(int32_t(b.deps[0].sceneId), f.main->id);

    std::vector<std::wstring> messages;
    EXPECT_TRUE(user.tree->Check(f.world, messages));
    b.requiredMessage = L"B is required.";
    c.requiredMessage = L"C is required.";
    EXPECT_FALSE(user.tree->Check(f.world, messages));
    // Check goes by reference and not by item, so add(B,B,C) reports B twice, and it carries on
    // after the first failure.
    EXPECT_EQ(messages, (std::vector<std::wstring>{L"B is required.", L"B is required.", L"C is required."}));
    messages.clear();
    // C is the last operand, so its failed lookup is the last message.
    c.id = 7;  // gone
    EXPECT_FALSE(user.tree->Check(f.world, messages));
    EXPECT_EQ(messages.back(), L"unable to locate ref item");
}

// An item depends on everything its references read, through other forms too; a
// reference cycle ends where it comes back; an item reached twice holds one record.
TEST(Formula, DependenciesAreRegisteredTransitively)
{
    Fixture f;
    Item& b = *f.world.Find(f.main->id, L"B");
    Item& c = *f.world.Find(f.main->id, L"C");
    Item& mid = f.world.AddItem(*f.main, L"Mid", {}, L"add(B,1)");
    Item& top = f.world.AddItem(*f.main, L"Top", {}, L"concat(Mid,B)");
    // Far sits on the other form, so its records must carry that form's id even on items of Main.
    Item& far = f.world.AddItem(*f.other, L"Far", {}, L"copy(Main!Top)");
    // Two does not exist yet; the name is resolved in Build, after both items have been added.
    Item& one = f.world.AddItem(*f.main, L"One", {}, L"copy(Two)");
    Item& two = f.world.AddItem(*f.main, L"Two", {}, L"add(One,C)");
    ASSERT_TRUE(f.world.Build());
    // Counts matches, so a duplicate record shows as 2 and a missing one as 0.
    auto records = [](const Item& on, const Item& dependent, const Form& form) {
        int n = 0;
        for (const kDep& d : on.deps)
            n += int32_t(d.itemId) == dependent.id && int32_t(d.sceneId) == form.id;
        return n;
    };
    struct Case {
        const char* what;
        const Item& on;
        const Item& dependent;
        const Form& form;
        int expected;
    } cases[] = {
        {"direct", mid, top, *f.main, 1},
        {"reached directly and through Mid: one record", b, top, *f.main, 1},
        {"two levels, other form", b, far, *f.other, 1},
        {"one level, other form", mid, far, *f.other, 1},
        {"cycle member reads the other's input", c, one, *f.main, 1},
        {"cycle", two, one, *f.main, 1},
        {"cycle back to itself", one, one, *f.main, 1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(records(k.on, k.dependent, k.form), k.expected) << k.what;
    // Far reads Top, Top reads Mid and B, and Mid reads B. The exact total catches a stray record
    // that none of the cases asks about.
    EXPECT_EQ(b.deps.size(), 3u);  // Mid, Top, Far
}

// Excessive nesting has to be refused, because recursion that follows 5000 levels of input could
// use up the stack.
TEST(Formula, DeepNestingIsInvalidNotACrash)
{
    Fixture f;
    std::wstring deep;
    for (int i = 0; i < 5000; ++i)
        deep += L"add(1,";
    deep += L"1";
    for (int i = 0; i < 5000; ++i)
        deep += L")";
    EXPECT_EQ(f.Eval(deep), L"<error: invalid formula>");
    // Moderate nesting must still work: 20 additions of 1 around a final 1 give 21.
    std::wstring ok;
    for (int i = 0; i < 20; ++i)
        ok += L"add(1,";
    ok += L"1";
    for (int i = 0; i < 20; ++i)
        ok += L")";
    EXPECT_EQ(f.Eval(ok), L"21");
}

} // namespace
