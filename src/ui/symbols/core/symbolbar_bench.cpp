// Symbol windows' benchmarks, each beside its floor in the same run: a search over
// 20,000 placements to the complete results tree next to one search pass of the
// catalogue alone; a first listing of 200 symbols (documents read from the compound
// data file, icons decoded and framed) next to decoding their BMPs alone; and a listing
// whose icons are already loaded.
#include <benchmark/benchmark.h>

#include <optional>

#include "core/compound_file_open.h"
#include "core/log.h"
#include "platform/resources/dib.h"
#include "symbols/symbol_context.h"
#include "symbols/symbol_doc_loader.h"
#include "symbols/symbol_mgr.h"
#include "ui/symbols/core/symbol_fixture_test_util.h"
#include "ui/symbols/core/symbol_list_layout.h"
#include "ui/symbols/core/symbol_tree_model.h"

namespace {

constexpr int kBenchPlacements = 20000, kBenchListed = 200;

// One library shared by the benchmarks below. The constructor order matters: the fixture files
// come first, then the manager pointed at their folders, then the placements, and last the
// documents read through the manager. Since lib is declared before mgr, it is also destroyed after
// it.
struct BenchLibrary {
    std::unique_ptr<symfixture::FixtureLibrary> lib;
    CSymbolMgr mgr;
    std::vector<SymbolInstancePtr> listed;
    std::vector<std::vector<uint8_t>> bmps;
    std::shared_ptr<IStorage> storage;

    BenchLibrary()
    {
        Log::GetLogger().SetMask(0);
        std::vector<symfixture::FixtureSymbol> symbols;
        for (int i = 0; i < kBenchListed; ++i) {
            symfixture::FixtureSymbol s;
            s.file = L"listed" + std::to_wstring(i);
            symbols.push_back(s);
        }
        lib = std::make_unique<symfixture::FixtureLibrary>(symbols);
        mgr.Initialize(L"en-US", lib->W(lib->Install()), lib->W(lib->Common()), lib->W(lib->User()));
        const wchar_t* groups[] = {L"Vehicles\\Cars", L"Vehicles\\Trucks", L"Signs\\Regulatory", L"Evidence",
                                   L"People", L"Orientation"};
        // Only the first 200 placements carry the file names of fixture symbols, so only those go
        // into listed; the others get a bulk name and serve the search alone. Every third one gets
        // the keyword CAR, which makes 6,667 of 20,000.
        for (int i = 0; i < kBenchPlacements; ++i) {
            auto s = std::make_shared<CSymbol>();
            s->Filename = i < kBenchListed ? L"listed" + std::to_wstring(i) : L"bulk" + std::to_wstring(i);
            s->SetName((i % 7 == 0 ? L"Patrol Car " : L"Marker ") + std::to_wstring(i));
            s->Keywords.insert(i % 3 == 0 ? L"CAR" : L"SIGN");
            // For i = 7 the group is groups[1], so the path is
            // ALL\Incident\Symbols\Vehicles\Trucks, then the symbol's name, then listed7.
            const std::wstring path = std::wstring(L"ALL\\Incident\\Symbols\\") + groups[i % 6] + L"\\" +
                                      std::wstring(s->SymbolName) + L"\\" + std::wstring(s->Filename);
            mgr.m_dictionary.AddSymbols(s, {path});
            auto inst = mgr.m_dictionary.GetSymbolInstance(path);
            inst->Legacy = true;
            if (i < kBenchListed)
                listed.push_back(inst);
        }
        // The diagram and layer chosen here are the second and third parts of the paths built
        // above.
        mgr.m_bFilterChanged = true;
        mgr.SetDiagram(L"Incident");
        mgr.SetLayer(L"Symbols");
        storage = OpenCompoundFile(mgr.GetContext()->GetSymbolDataCompoundFilepathIn());
        CSymbolDocumentLoader loader(mgr);
        // The raw BMP bytes are copied out here, outside timing, so the decoding benchmark touches
        // neither the data file nor the loader.
        for (const auto& inst : listed) {
            std::wstring error;
            auto doc = loader.LoadFromStorage(storage.get(), inst, L"", error);
            auto* bm = doc ? dynamic_cast<kBM*>(doc->FirstScene()->GetIconShape()) : nullptr;
            bmps.push_back(bm ? bm->Bytes() : std::vector<uint8_t>{});
        }
    }
};

BenchLibrary& Bench()
{
    // Built on the first call, which each benchmark makes before its timed loop, so the setup cost
    // stays out of the figures.
    static BenchLibrary bench;
    return bench;
}

void BM_SearchToCompleteTree(benchmark::State& state)
{
    BenchLibrary& b = Bench();
    // Model, state and item map are new in each pass, so the tree is built from nothing each time.
    // The build works on them and is therefore declared after them.
    for (auto _ : state) {
        ui::CSymbolTreeModel model;
        ui::SymbolTreeBuildState s;
        ui::SymbolItemMap items;
        ui::CSymbolTreeBuild build(b.mgr, model, s, items, L"car", 3, L"Search Results", 4, true);
        while (build.Step(100) == ui::CSymbolTreeBuild::kRunning) {
        }
        benchmark::DoNotOptimize(model.Count());
    }
}
BENCHMARK(BM_SearchToCompleteTree)->Unit(benchmark::kMillisecond);

void BM_SearchPassAlone(benchmark::State& state)
{
    BenchLibrary& b = Bench();
    for (auto _ : state) {
        size_t hits = 0;
        // Matching only: no tree items or map entries are made, which leaves the tree's share as
        // the difference from the benchmark above.
        for (const auto& entry : b.mgr.m_dictionary.GetCatalog())
            hits += b.mgr.m_dictionary.MatchSearchText(L"CAR", entry, true, false);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_SearchPassAlone)->Unit(benchmark::kMillisecond);

void BM_FirstListingOf200(benchmark::State& state)
{
    BenchLibrary& b = Bench();
    CSymbolDocumentLoader loader(b.mgr);
    for (auto _ : state) {
        // The data file is opened once per listing.
        std::shared_ptr<IStorage> storage = OpenCompoundFile(b.mgr.GetContext()->GetSymbolDataCompoundFilepathIn());
        size_t loaded = 0;
        for (const auto& inst : b.listed) {
            std::wstring error;
            auto doc = loader.LoadFromStorage(storage.get(), inst, L"", error);
            auto* bm = doc ? dynamic_cast<kBM*>(doc->FirstScene()->GetIconShape()) : nullptr;
            ui::SymbolPixels icon;
            // A symbol counts only if its icon shape is a bitmap and its bytes decode; the null
            // test must come first.
            loaded += bm && ui::DecodeSymbolIcon(bm->Bytes(), false, icon);
        }
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_FirstListingOf200)->Unit(benchmark::kMillisecond);

void BM_DecodeTheirBmpsAlone(benchmark::State& state)
{
    BenchLibrary& b = Bench();
    // A BMP file starts with a 14-byte file header, and the decoder is handed what follows it.
    for (auto _ : state) {
        size_t decoded = 0;
        for (const auto& bmp : b.bmps)
            decoded += Dib::Decode(std::span<const uint8_t>(bmp).subspan(14)).has_value();
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_DecodeTheirBmpsAlone)->Unit(benchmark::kMillisecond);

void BM_CachedListingOf200(benchmark::State& state)
{
    BenchLibrary& b = Bench();
    // The pairs hold the tree path first and the symbol path second, the same order in which the
    // dialog's TreePathOf reads them.
    ui::SymbolItemMap items;
    for (const auto& inst : b.listed)
        items.emplace(1, std::make_pair(std::wstring(L"Group"), inst->GetSymbolPath()));
    for (auto _ : state) {
        // The vector is gathered anew in each pass, so the sort never starts from its own sorted
        // result. No document is read in this loop.
        std::vector<SymbolInstancePtr> listed = ui::SelectedItemInstances(b.mgr, 1, items);
        ui::SortListInstances(listed, L"Group", L"My Favorites", L"Search Results");
        benchmark::DoNotOptimize(listed.size());
    }
}
BENCHMARK(BM_CachedListingOf200)->Unit(benchmark::kMillisecond);

} // namespace
