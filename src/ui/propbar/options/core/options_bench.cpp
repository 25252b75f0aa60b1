// The options store beside the same count of plain settings reads and writes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/settings_mgr.h"
#include "ui/propbar/options/core/options_settings.h"

namespace {

// Reads and writes one ReadSettings + WriteSettings pass makes (counted from the tables,
// street lengths and template folder comparisons included).
constexpr int kOptionReads = 78, kOptionWrites = 84;

void BM_Options_ReadWrite(benchmark::State& state)
{
    CSettingsMgr store;
    store.InitWorldUnits();
    options::OptionFields fields;
    options::AppUnits units;
    options::IOptionEffects none;
    for (auto _ : state) {
        options::ReadSettings(store, fields, units, options::kReloadInitial, none);
        benchmark::DoNotOptimize(options::WriteSettings(store, fields, units, none, true));
    }
}
BENCHMARK(BM_Options_ReadWrite);

void BM_Options_RawStoreSameCount(benchmark::State& state)
{
    CSettingsMgr store;
    std::vector<std::wstring> keys;
    for (int i = 0; i < kOptionWrites; ++i)
        keys.push_back(L"Key" + std::to_wstring(i));
    for (auto _ : state) {
        for (int i = 0; i < kOptionReads; ++i)
            benchmark::DoNotOptimize(store.GetProfileStringW(L"Options", keys[size_t(i)], L"5 ft"));
        for (int i = 0; i < kOptionWrites; ++i)
            store.WriteProfileStringW(L"Options", keys[size_t(i)], L"5 ft");
    }
}
BENCHMARK(BM_Options_RawStoreSameCount);

} // namespace
