// The case search thread over 200 saved cases of 20 forms (texts from a fixed seed)
// beside only loading the same cases, and a stop sent to an idle thread beside the
// search of one file. Ratios: SearchThread200 / LoadOnly200, StopIdle / OneFileSearch.
#include <benchmark/benchmark.h>

#include <random>

#include "caseservice/case_search.h"
#include "caseservice/case_search_test_util.h"
#include "core/log.h"
#include "core/fs_path.h"
#include "platform/storage/compound_file.h"

namespace {

namespace fs = std::filesystem;

// The counters run for the target's whole life, so a benchmark that keeps one target over several
// iterations must divide or compare by the iteration count.
class SearchBenchTarget : public CMsgTarget {
public:
    size_t hits = 0, files = 0;
    LRESULT OnFileDone(WPARAM, CaseSearch::FileDonePayload* p)
    {
        // A message without a payload still counts as a reported file; it only adds no hits.
        ++files;
        hits += p ? p->data.results.size() : 0;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SearchBenchTarget, CMsgTarget)
    ON_MESSAGE(CaseSearch::kMsgFileDone, OnFileDone)
END_MESSAGE_MAP()

struct SearchBenchWorld {
    search_test::CaseFolder folder{"bench_case_search"};
    std::vector<std::wstring> paths;
    bool ready = true;

    SearchBenchWorld()
    {
        // The folder member is already constructed when this body runs, so its data folder and
        // document host are in place for WriteCase.
        Log::GetLogger().SetMask(0);
        static const wchar_t* const kWords[] = {L"main", L"street", L"north", L"oak",   L"vehicle", L"lane",
                                                L"red",  L"sedan",  L"west",  L"truck", L"signal",  L"curb"};
        std::mt19937 random(20260);
        // Both bounds are inclusive, hence the minus one: 12 words give indexes 0 to 11.
        std::uniform_int_distribution<size_t> pick(0, std::size(kWords) - 1);
        for (int c = 0; c < 200 && ready; ++c) {
            std::vector<std::vector<std::wstring>> forms(20);
            // The number at the end depends on case and item only: item 4 of case 3 ends in 3004
            // in each of its 20 forms.
            for (auto& form : forms)
                for (int i = 0; i < 10; ++i)
                    form.push_back(std::wstring(kWords[pick(random)]) + L" " + kWords[pick(random)] + L" " +
                                   std::to_wstring(c * 1000 + i));
            const fs::path path = folder.dir / "cases" / ("case" + std::to_string(c) + ".vqs");
            const std::string error = folder.WriteCase(path, forms);
            if (!error.empty()) {
                std::fprintf(stderr, "%s\n", error.c_str());
                ready = false;
            }
            paths.push_back(Unicode::FromUtf8(path.string()));
        }
    }
    // The first benchmark to call this builds the cases and later ones reuse them. Callers fetch
    // the world before their timing loop, so the writing is not measured.
    static SearchBenchWorld& Get()
    {
        static SearchBenchWorld world;
        return world;
    }
};

void BM_SearchThread200(benchmark::State& state)
{
    SearchBenchWorld& world = SearchBenchWorld::Get();
    if (!world.ready) {
        state.SkipWithError("the cases could not be written");
        return;
    }
    SearchBenchTarget page;
    CThreadSearchDosseks thread(page.GetSafeHandle());
    // Draining belongs to each iteration because the posted records reach OnFileDone only then;
    // without it the counters would stay at zero.
    for (auto _ : state) {
        thread.PostStart(L"oak", world.paths);
        thread.WaitIdle();
        DrainMessages();
    }
    // The total covers all iterations: 200 paths searched 3 times must give 600 records.
    if (page.files != world.paths.size() * state.iterations())
        state.SkipWithError("a file was not reported");
    state.counters["hits"] = double(page.hits) / double(state.iterations());
}
// The search runs on another thread, so the CPU time of the benchmark's own thread would miss most
// of it; real time covers both.
BENCHMARK(BM_SearchThread200)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LoadOnly200(benchmark::State& state)
{
    SearchBenchWorld& world = SearchBenchWorld::Get();
    for (auto _ : state)
        for (const std::wstring& path : world.paths) {
            // Storage and document are local to one pass, so each file is released before the next
            // opens. The document, declared later, is destroyed before its storage.
            StoragePtr root;
            if (StgOpenStorageEx(FileUtil::ToFsPath(path), STGM_READ | STGM_SHARE_EXCLUSIVE, STGFMT_DOCFILE, 0,
                                 &CDossekDoc::StorageOptions(), root) != S_OK) {
                state.SkipWithError("a case did not open");
                return;
            }
            CDossekDoc doc;
            std::wstring error;
            if (!doc.LoadContentsStream(root.get(), error)) {
                state.SkipWithError("a case did not load");
                return;
            }
        }
}
BENCHMARK(BM_LoadOnly200)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_StopIdle(benchmark::State& state)
{
    // No world is fetched here because a stop needs no case files.
    SearchBenchTarget page;
    CThreadSearchDosseks thread(page.GetSafeHandle());
    for (auto _ : state) {
        thread.PostStop();
        thread.WaitIdle();
    }
}
BENCHMARK(BM_StopIdle)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_OneFileSearch(benchmark::State& state)
{
    SearchBenchWorld& world = SearchBenchWorld::Get();
    SearchBenchTarget page;
    CThreadSearchDosseks thread(page.GetSafeHandle());
    // The first path exists even if writing failed, since the constructor adds it after noting the
    // error.
    const std::vector<std::wstring> one = {world.paths[0]};
    for (auto _ : state) {
        thread.PostStart(L"oak", one);
        thread.WaitIdle();
        DrainMessages();
    }
}
BENCHMARK(BM_OneFileSearch)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
