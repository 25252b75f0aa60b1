// Core benchmarks: JSON path access (the XML cursor has its own file).
#include <benchmark/benchmark.h>

#include <string>

#include "core/json_util.h"

namespace {

// The text is built once, on first use, so later calls cost the benchmarks nothing but a
// reference.
const std::wstring& JsonText()
{
    static const std::wstring text = [] {
        std::wstring s = L"{\"userSettings\":{";
        // Every number is followed by a comma, which stays valid JSON because streetDefaults comes
        // after the last one, k199.
        for (int i = 0; i < 200; ++i)
            s += L"\"k" + std::to_wstring(i) + L"\":" + std::to_wstring(i) + L",";
        s += L"\"streetDefaults\":{\"lanes\":[{\"width\":12.5},{\"width\":10}],\"name\":\"Main\"}}}";
        return s;
    }();
    return text;
}

void BM_Json_Parse(benchmark::State& state)
{
    // The document is made anew for each pass, so its construction and release are timed along
    // with the parsing.
    for (auto _ : state) {
        JsonDocument doc;
        benchmark::DoNotOptimize(JsonUtil::ParseJson(JsonText(), doc));
    }
    // The throughput counts the bytes of the wide text in memory, so it depends on the size of
    // wchar_t.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(JsonText().size() * sizeof(wchar_t)));
}
BENCHMARK(BM_Json_Parse);

void BM_Json_FindValueByPath(benchmark::State& state)
{
    // Parsed once outside the loop, so only the lookups are timed.
    JsonDocument doc;
    JsonUtil::ParseJson(JsonText(), doc);
    for (auto _ : state) {
        // The 1 in the path is an array index and picks the second lane, of width 10.
        benchmark::DoNotOptimize(JsonUtil::FindValueByPath(doc, L"userSettings/streetDefaults/lanes/1/width"));
        benchmark::DoNotOptimize(JsonUtil::FindValueByPath(doc, L"userSettings/k199"));
    }
}
BENCHMARK(BM_Json_FindValueByPath);

void BM_Json_SetNamedValuesAndWrite(benchmark::State& state)
{
    for (auto _ : state) {
        JsonDocument doc;
        doc.SetObject();
        JsonUtil::SetNamedValues(doc, L"userSettings",
                                 {{L"strokeWidth", std::wstring(L"4\"")}, {L"dimInactiveLayer", true},
                                  {L"uom", std::wstring(L"feetAndInches")}, {L"map/minWidth", 100}},
                                 doc.GetAllocator());
        benchmark::DoNotOptimize(JsonUtil::ToJsonString(doc));
    }
}
BENCHMARK(BM_Json_SetNamedValuesAndWrite);

} // namespace
