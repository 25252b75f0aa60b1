// Symbol catalogue benchmarks: loading a runtime metadata file of 5,000 symbols with
// 20,000 placements next to pugixml's bare parse of the same bytes (the floor), and one
// search pass over every entry (one keystroke).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/log.h"
#include "platform/win32/unicode.h"
#include "symbols/symbol_config.h"
#include "symbols/symbol_context.h"
#include "symbols/symbol_dictionary.h"
#include "symbols/symbol_util.h"

namespace {

namespace fs = std::filesystem;

// Fixture shared by the benchmarks: the constructor generates the library on disk and then
// initialises the context over it, and the destructor deletes the folder. It owns config and
// context through shared pointers, so each dictionary is handed the same pair.
struct Library {
    fs::path root;
    fs::path file;
    std::shared_ptr<CSymbolConfig> config = std::make_shared<CSymbolConfig>();
    std::shared_ptr<CSymbolContext> context;

    Library()
    {
        // mkdtemp overwrites the six X characters in place, so the template must be a writable
        // string, and root may be set from it only after the call.
        std::string tmpl = (fs::temp_directory_path() / "bench_symbols-XXXXXX").string();
        ::mkdtemp(tmpl.data());
        root = tmpl;
        file = root / "Symbols" / "Metadata" / "Runtime" / "en-US" / "SymbolMetadataRuntime_en-US.xml";
        // An ofstream creates a file but no missing folders, so the parent path has to exist
        // before the write below.
        fs::create_directories(file.parent_path());
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SymbolMetadata>\r\n  <SymbolList>\r\n";
        const char* groups[] = {"Vehicles\\Cars", "Vehicles\\Trucks", "Signs\\Regulatory", "Signs\\Warning",
                                "Evidence", "Structures\\Doors", "Orientation", "People\\Bodies"};
        const char* layers[] = {"Symbols", "Structures", "Streets", "Person"};
        // Values cycle with i. Symbol 9, for example, gets sort weight 9 % 7 + 1 = 3 and keyword
        // KEY9, and KEY9 comes back at symbol 109.
        for (int i = 0; i < 5000; ++i) {
            const std::string n = std::to_string(i);
            s += "    <Symbol>\r\n      <Type>symbol</Type>\r\n      <Legacy>1</Legacy>\r\n      <Filename>sym_" + n +
                 "</Filename>\r\n      <SortWeight>" + std::to_string(i % 7 + 1) +
                 "</SortWeight>\r\n      <TextList>\r\n        <Text lang=\"en-US\" loc_name=\"Item " + n +
                 " Car Part\" loc_desc=\"Description of item " + n +
                 "\" loc_text=\"\" />\r\n      </TextList>\r\n      <KeywordList>\r\n        <Keyword lang=\"en-US\" "
                 "loc_keyword=\"KEY" + std::to_string(i % 100) +
                 "\" />\r\n      </KeywordList>\r\n      <CollectionList>\r\n        <Collection>Traffic</Collection>\r\n"
                 "      </CollectionList>\r\n      <InstanceList>\r\n";
            // Four placements a symbol, one on each layer, with the group shifted by k. Symbol 9
            // takes groups 1, 2, 3 and 4, so it sits under Vehicles\Trucks on Symbols and under
            // Evidence on Person.
            for (int k = 0; k < 4; ++k)
                s += std::string("        <Instance app=\"ALL\" diagram=\"Incident\" layer=\"") + layers[k] +
                     "\" tree=\"" + groups[(i + k) % 8] + "\" />\r\n";
            s += "      </InstanceList>\r\n    </Symbol>\r\n";
        }
        s += "  </SymbolList>\r\n</SymbolMetadata>\r\n";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anything reads it.
        std::ofstream(file, std::ios::binary) << s;
        // An installed library ships its sort weights and a user has favourites: both
        // are consulted for every placement, so the load is measured with them.
        const fs::path sortFile = root / "Symbols" / "Config" / "en-US" / "SymbolSort_en-US.xml";
        fs::create_directories(sortFile.parent_path());
        std::string sort = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SymbolSort>\r\n";
        // The paths of groups split at the backslash: the parent first, then up to two children,
        // padded with nullptr. A new entry in groups needs its place here too, or its placements
        // have no weight in the sort file.
        const char* tree[][3] = {{"Vehicles", "Cars", "Trucks"}, {"Signs", "Regulatory", "Warning"},
                                 {"Evidence", nullptr, nullptr}, {"Structures", "Doors", nullptr},
                                 {"Orientation", nullptr, nullptr}, {"People", "Bodies", nullptr}};
        // One counter runs through all layers, so no weight repeats. Symbols gets 1, Vehicles 2,
        // Cars 3 and Trucks 4; a layer uses 13 numbers, so Structures starts at 14 and the last
        // weight is 52.
        int weight = 1;
        for (const char* layer : layers) {
            sort += std::string("  <Domain Name=\"") + layer + "\" Weight=\"" + std::to_string(weight++) + "\">\r\n";
            for (const auto& g : tree) {
                sort += std::string("    <Domain Name=\"") + g[0] + "\" Weight=\"" + std::to_string(weight++) + "\">\r\n";
                for (int k = 1; k < 3; ++k)
                    if (g[k])
                        sort += std::string("      <Domain Name=\"") + g[k] + "\" Weight=\"" +
                                std::to_string(weight++) + "\" />\r\n";
                sort += "    </Domain>\r\n";
            }
            sort += "  </Domain>\r\n";
        }
        sort += "</SymbolSort>\r\n";
        std::ofstream(sortFile, std::ios::binary) << sort;
        std::string favorites =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SymbolFilter>\r\n  <FilterList>\r\n";
        // Yields 50 favourites. Each path must spell out an existing placement: layers[0] with
        // groups[i % 8] is what the k = 0 instance of symbol i received above, and the item and
        // file names repeat those of the metadata.
        for (int i = 0; i < 5000; i += 100)
            favorites += std::string("    <Filter>ALL\\Incident\\") + layers[0] + "\\" + groups[i % 8] + "\\Item " +
                         std::to_string(i) + " Car Part\\sym_" + std::to_string(i) + "</Filter>\r\n";
        favorites += "  </FilterList>\r\n</SymbolFilter>\r\n";
        std::ofstream(root / "SymbolFavorites.xml", std::ios::binary) << favorites;
        // Comes last, once the metadata, sort and favourites files are all on disk.
        context = std::make_shared<CSymbolContext>(config);
        context->SetSymbolFolderIn(Unicode::FromUtf8((root / "Symbols").string()));
        const std::wstring w = Unicode::FromUtf8(root.string());
        context->Initialize(L"en-US", w, w, w);
    }
    ~Library()
    {
        // With an error_code, a failed removal is reported in ec instead of being thrown out of
        // the destructor.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// The library is built on the first call and kept until the program exits. The benchmark functions
// call this ahead of their loops, so generating the files is not timed, however often the
// framework reruns a function.
Library& Lib()
{
    static Library lib;
    return lib;
}

void BM_Pugixml_ParseRuntime5000(benchmark::State& state)
{
    Library& lib = Lib();
    for (auto _ : state) {
        // A new document for each pass, so the time covers reading the file, building the tree and
        // freeing it.
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(lib.file.c_str()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(lib.file)));
}
BENCHMARK(BM_Pugixml_ParseRuntime5000)->Unit(benchmark::kMillisecond);

void BM_SymbolDictionary_LoadRuntime5000(benchmark::State& state)
{
    Library& lib = Lib();
    // The logger is process-wide and the mask is not put back, so it also holds for benchmarks
    // that run later.
    Log::GetLogger().SetMask(0);
    size_t entries = 0, favorites = 0;
    for (auto _ : state) {
        // A fresh dictionary makes each pass a full load, while config and context are reused. Its
        // destruction at the end of the pass falls after ResumeTiming and is therefore timed.
        CSymbolDictionary dict;
        dict.SetConfig(lib.config);
        dict.SetContext(lib.context);
        dict.Load();
        entries = dict.GetCatalog().size();
        // Counting the favourites is only a check on the result, so the clock stops for it.
        state.PauseTiming();
        // Reset for each pass, so the counter reports one load and not a sum over all iterations.
        favorites = 0;
        for (const auto& entry : dict.GetCatalog())
            favorites += entry.second->Favorite;
        state.ResumeTiming();
    }
    state.counters["entries"] = double(entries);
    state.counters["favorites"] = double(favorites);
    // Counts the metadata file alone, as the pugixml benchmark does, so the two throughput figures
    // can be compared directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(lib.file)));
}
BENCHMARK(BM_SymbolDictionary_LoadRuntime5000)->Unit(benchmark::kMillisecond);

void BM_SymbolDictionary_SearchOneKeystroke(benchmark::State& state)
{
    Library& lib = Lib();
    Log::GetLogger().SetMask(0);
    CSymbolDictionary dict;
    dict.SetConfig(lib.config);
    dict.SetContext(lib.context);
    // Loaded once outside the loop, so the timing below covers matching alone.
    dict.Load();
    // Gives "CAR". Converted once up front, so the conversion is not part of the measured pass.
    const std::wstring search = SymbolUtil::ToUpperFixed(L"car");
    size_t hits = 0;
    for (auto _ : state) {
        // Starts again at 0 for each pass over the catalogue, so the reported hits belong to a
        // single keystroke.
        hits = 0;
        for (const auto& entry : dict.GetCatalog())
            hits += dict.MatchSearchText(search, entry, true, false);
    }
    state.counters["entries"] = double(dict.GetCatalog().size());
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_SymbolDictionary_SearchOneKeystroke)->Unit(benchmark::kMillisecond);

} // namespace
