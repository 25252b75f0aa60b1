// Case search over 100 saved cases of 20 forms beside `gsf cat` of their Contents
// streams, in the same run; the ratio is SearchCases / GsfCatContents.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/appdata_path.h"
#include "core/log.h"
#include "core/search_data.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "forms/fi_text.h"
#include "platform/win32/unicode.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct ReportsBenchHost : DossekDocHost {
    std::wstring formsets;
    std::wstring GetProductName() const override { return L"Vistrel"; }
    std::wstring GetFormsetsFolder() const override { return formsets; }
};

// Holds the case files both benchmarks read, and sets the process-wide host and data folder from
// its own members. Those registrations refer to this object, so it must stay in place until the
// destructor clears them.
struct ReportsBenchWorld {
    TempDir dir{"bench_reports"};
    ReportsBenchHost host;
    std::wstring data;
    std::vector<fs::path> cases;
    bool ready = false;

    ReportsBenchWorld()
    {
        Log::GetLogger().SetMask(0);
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "formsets");
        std::FILE* formset = std::fopen((dir / "formsets" / "Bench.zkvt").c_str(), "wb");
        if (formset) {
            std::fputs("formset bytes", formset);
            std::fclose(formset);
        }
        host.formsets = Unicode::FromUtf8((dir / "formsets").string());
        data = Unicode::FromUtf8((dir / "data").string());
        kAppdataPath::SetDataFolderProvider([this] { return data; });
        SetDossekDocHost(&host);
        CDossekDoc doc;
        doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        doc.SetDocProperty(DocPropertyId::FormsetFileName, L"Bench.zkvt");
        // Twenty forms of ten texts give 200 texts a case, numbered without gaps by f * 10 + i:
        // form 3, item 4 reads "Value 34 on Main Street". Item 2 spans -2000 to -2800, leaving 200
        // before the next at -3000.
        for (int f = 0; f < 20; ++f) {
            auto* form = new kDrawing(L"Form " + std::to_wstring(f), DgmScale());
            form->SetPropertyInt(82, SceneType_Form);
            kLayer* entry = form->AddLayer(L"Form Entry");
            for (int i = 0; i < 10; ++i) {
                auto* t = new fiText(WorldRect{0, -1000 * i, 4000, -1000 * i - 800}, L"Item" + std::to_wstring(i));
                t->SetText(nullptr, {}, L"Value " + std::to_wstring(f * 10 + i) + L" on Main Street");
                entry->AddShape(t, false);
            }
            doc.GetWorkbook()->Scenes().AddTail(form);
        }
        std::wstring error;
        const fs::path first = dir / "case0.vqs";
        // Saving is tried only once the pending file is prepared. Either step can fail, so the
        // error texts of both are printed.
        ready = doc.PreparePendingFile(error) && doc.OnSaveDocument(Unicode::FromUtf8(first.string()));
        if (!ready)
            std::fprintf(stderr, "%s %s\n", Unicode::ToUtf8(error).c_str(), Unicode::ToUtf8(doc.ErrorText()).c_str());
        cases.push_back(first);
        // Copies of case0 bring the set to 100 files, case0 to case99, so the document is built
        // and saved once and the cases have equal content.
        for (int n = 1; ready && n < 100; ++n) {
            cases.push_back(dir / ("case" + std::to_string(n) + ".vqs"));
            fs::copy_file(first, cases.back(), fs::copy_options::overwrite_existing);
        }
    }
    ~ReportsBenchWorld()
    {
        SetDossekDocHost(nullptr);
        kAppdataPath::SetDataFolderProvider(nullptr);
    }
    static ReportsBenchWorld& Get()
    {
        // Built on the first call, which both benchmarks make before their timed loop, so the
        // setup is not measured.
        static ReportsBenchWorld world;
        return world;
    }
};

void BM_SearchCases(benchmark::State& state)
{
    ReportsBenchWorld& world = ReportsBenchWorld::Get();
    if (!world.ready) {
        state.SkipWithError("the cases could not be written");
        return;
    }
    size_t hits = 0;
    for (auto _ : state) {
        for (const fs::path& file : world.cases) {
            // A new document and search for each file keep the results of one case out of the next
            // count.
            CDossekDoc scratch;
            kSearchData search;
            search.path = Unicode::FromUtf8(file.string());
            search.term = L"main";
            std::wstring error;
            if (scratch.Exec_SearchDossek(search, L"case.vqs", error) != 1) {
                state.SkipWithError("a case was not searched");
                return;
            }
            hits += search.results.size();
        }
    }
    // This is the sum over all iterations, three passes over 100 files, not an average per pass.
    state.counters["hits"] = double(hits);
}
// Three fixed iterations give both benchmarks the same 300 file reads. Wall time is used because
// gsf runs in child processes, whose CPU time is not charged to this one.
BENCHMARK(BM_SearchCases)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_GsfCatContents(benchmark::State& state)
{
    ReportsBenchWorld& world = ReportsBenchWorld::Get();
    // The pattern picks up the same case files. One gsf process starts for each, so the measured
    // time includes 100 process starts and the shell's own.
    const std::string cmd = "for f in '" + world.dir.path().string() + "'/case*.vqs; do gsf cat \"$f\" Contents; done >/dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("gsf failed");
            return;
        }
}
BENCHMARK(BM_GsfCatContents)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
