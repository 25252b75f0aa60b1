// Recalculation and parsing of form formulas.
//
// Chain: 5,000 items, each adding 1 to the one before; the head changes. Rows: 1,000
// rows of Amount, Qty and Line = mul(Amount, Qty), with a Total over every Line (dynamic
// rows) and a Check item reading the Total; one Amount changes. Each is measured as the
// recalculation pass and as the naive full re-evaluation (every formula evaluated from
// its leaves, nothing remembered between items).
// Parsing: 100,000 formulas, against one linear scan of their text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "forms/formula_test_fake.h"

using namespace formula_fake;

namespace {

constexpr int kChain = 5000;
constexpr int kRows = 1000;

void BuildChain(World& w)
{
    Form& f = w.AddForm(L"Chain", 1);
    w.AddItem(f, L"I0", L"0");
    for (int i = 1; i < kChain; ++i)
        w.AddItem(f, L"I" + std::to_wstring(i), {}, L"add(I" + std::to_wstring(i - 1) + L",1)");
    w.Build();
}

void BuildRows(World& w)
{
    Form& f = w.AddForm(L"Rows", 1);
    f.dynamicRows = true;
    f.rowCount = kRows;
    for (int i = 0; i < kRows; ++i) {
        std::wstring r = L"[" + std::to_wstring(i) + L"]";
        w.AddItem(f, L"Amount" + r, std::to_wstring(i));
        w.AddItem(f, L"Qty" + r, L"2");
        w.AddItem(f, L"Line" + r, {}, L"mul(Amount" + r + L",Qty" + r + L")");
    }
    w.AddItem(f, L"Total", {}, L"add(Line[*])");
    w.AddItem(f, L"Check", {}, L"Total>1000");
    w.Build();
}

// Every formula evaluated from its leaves, one item after the other.
void NaiveFull(World& w)
{
    Form& f = *w.forms[0];
    for (auto& it : f.items)
        if (it->tree)
            it->value = it->GetFormulaValue(w.Ctx(f), L"");
}

void BM_ChainRecalc(benchmark::State& state)
{
    World w;
    BuildChain(w);
    Item& head = *w.forms[0]->items[0];
    int v = 0;
    for (auto _ : state)
        w.Type(head, std::to_wstring(++v));
    if (w.forms[0]->items.back()->value != std::to_wstring(v + kChain - 1))
        state.SkipWithError("wrong result");
}
BENCHMARK(BM_ChainRecalc)->Unit(benchmark::kMillisecond);

void BM_ChainNaive(benchmark::State& state)
{
    World w;
    BuildChain(w);
    Item& head = *w.forms[0]->items[0];
    int v = 0;
    for (auto _ : state) {
        head.value = std::to_wstring(++v);
        NaiveFull(w);
    }
    if (w.forms[0]->items.back()->value != std::to_wstring(v + kChain - 1))
        state.SkipWithError("wrong result");
}
BENCHMARK(BM_ChainNaive)->Unit(benchmark::kMillisecond);

void BM_RowsRecalc(benchmark::State& state)
{
    World w;
    BuildRows(w);
    Item& amount = *w.forms[0]->items[0];
    int v = 0;
    for (auto _ : state)
        w.Type(amount, std::to_wstring(++v));
}
BENCHMARK(BM_RowsRecalc)->Unit(benchmark::kMillisecond);

void BM_RowsNaive(benchmark::State& state)
{
    World w;
    BuildRows(w);
    Item& amount = *w.forms[0]->items[0];
    int v = 0;
    for (auto _ : state) {
        amount.value = std::to_wstring(++v);
        NaiveFull(w);
    }
}
BENCHMARK(BM_RowsNaive)->Unit(benchmark::kMillisecond);

std::vector<std::wstring> Formulas()
{
    std::vector<std::wstring> out;
    const wchar_t* forms[] = {
        L"=add(A,B,C)",
        L"concat(A,\" - \",toupper(B))",
        L"if(A=1,mid(B,2,3),trim(C))",
        L"prop(Label)=lookup(\"T\",\"code\",A,\"text\")",
        L"div(mul(A,B),sub(C,2.5))",
        L"len(B)>=10",
    };
    for (int i = 0; i < 100000; ++i)
        out.push_back(forms[i % 6]);
    return out;
}

World& ParseWorld()
{
    static World w;
    if (w.forms.empty()) {
        Form& f = w.AddForm(L"Main", 1);
        w.AddItem(f, L"A", L"1");
        w.AddItem(f, L"B", L"2");
        w.AddItem(f, L"C", L"3");
    }
    return w;
}

void BM_Parse100k(benchmark::State& state)
{
    World& w = ParseWorld();
    Form& f = *w.forms[0];
    Item& holder = *f.items[0];
    auto formulas = Formulas();
    for (auto _ : state) {
        size_t ops = 0;
        for (const auto& text : formulas) {
            std::wstring error;
            auto tree = CompileFormulaText(text, w.Ctx(f), &holder, error);
            ops += tree ? size_t(tree->GetOp()) : 0;
        }
        benchmark::DoNotOptimize(ops);
    }
}
BENCHMARK(BM_Parse100k)->Unit(benchmark::kMillisecond);

// The floor: one pass over the same text, counting parentheses and commas.
void BM_Scan100k(benchmark::State& state)
{
    auto formulas = Formulas();
    for (auto _ : state) {
        size_t n = 0;
        for (const auto& text : formulas)
            for (wchar_t c : text)
                n += (c == L'(') + (c == L',');
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Scan100k)->Unit(benchmark::kMillisecond);

} // namespace
