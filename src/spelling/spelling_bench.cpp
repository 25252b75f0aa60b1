// Checking 1 MB of prose in lines of about 80 characters: split at blanks, trimmed to
// words and checked by the spell manager with the known-good cache emptied (cold) and
// filled (warm), against Hunspell's own command line on the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/win32/unicode.h"
#include "spelling/spell_mgr.h"
#include "spelling/spell_util.h"
#include "tests/support/temp_dir.h"

namespace {

// The corpus is shared by the three benchmarks and built in one go. Members are destroyed in
// reverse order, so the spell manager goes before the temporary directory whose paths it was
// given.
struct Corpus {
    TempDir dir{"spelling_bench"};
    std::wstring text;
    std::string file;
    CSpellMgr mgr;
    bool ok = false;

    Corpus()
    {
        std::ifstream dic("/usr/share/hunspell/en_US.dic");
        std::string line;
        // A .dic file starts with its word count, so the first line is read and dropped. If the
        // file cannot be opened, no words are collected, ok stays false and the benchmarks skip
        // themselves.
        std::getline(dic, line);
        std::vector<std::string> words;
        while (std::getline(dic, line)) {
            // Affix flags follow a slash, so "walk/DGS" becomes "walk". Without a slash, find
            // gives npos and substr keeps the whole line.
            line = line.substr(0, line.find('/'));
            if (!line.empty())
                words.push_back(line);
        }
        if (words.empty())
            return;
        // The fixed seed gives the same prose on every run with the same dictionary, which keeps
        // timings and misspelt counts comparable.
        std::mt19937 rng(20261214);
        std::string prose, current;
        size_t count = 0;
        while (prose.size() < (1u << 20)) {
            std::string w = words[rng() % words.size()];
            // The swap index runs from 1 to size - 1, so the first letter is exchanged with a
            // later one. The length test also keeps the modulus above zero.
            if (++count % 20 == 0 && w.size() > 1)
                std::swap(w[0], w[1 + rng() % (w.size() - 1)]);  // one word in twenty mangled
            if (rng() % 12 == 0)
                w += rng() % 2 ? "," : ".";
            // With 75 characters in the line, a word of 5 would need 81 with its blank, so it
            // starts the next line.
            if (current.size() + w.size() + 1 > 80) {
                prose += current + "\n";
                current.clear();
            }
            current += (current.empty() ? "" : " ") + w;
        }
        prose += current + "\n";
        file = (dir / "prose.txt").string();
        std::ofstream(file, std::ios::binary) << prose;
        text = Unicode::FromUtf8(prose);
        std::filesystem::create_directories(dir / "install/dic");
        mgr.InitEngine(dir.File("install"), dir.File("data"), dir.File("user"), L"en-US");
        ok = mgr.m_mainDictionary.IsLoaded();
    }

    size_t CheckAll()
    {
        size_t wrong = 0;
        std::vector<std::wstring> list;
        size_t i = 0;
        while (i < text.size()) {
            size_t b = text.find_first_not_of(L" \n", i);
            if (b == std::wstring::npos)
                break;
            size_t e = text.find_first_of(L" \n", b);
            if (e == std::wstring::npos)
                e = text.size();
            std::wstring word = SpellUtil::TrimToWord(std::wstring_view(text).substr(b, e - b));
            bool replaced = false;
            if (!mgr.CheckWord(word, list, false, replaced))
                ++wrong;
            i = e;
        }
        return wrong;
    }
};

// Construction happens on the first call, which each benchmark makes before its timed loop, so
// building the corpus is not measured.
Corpus& GetCorpus()
{
    static Corpus corpus;
    return corpus;
}

void BM_SpellMgrCold(benchmark::State& state)
{
    Corpus& c = GetCorpus();
    if (!c.ok) {
        state.SkipWithError("no en_US dictionary");
        return;
    }
    size_t wrong = 0;
    for (auto _ : state) {
        // Clearing inside the loop makes each pass start with an empty cache, while the loaded
        // dictionary stays in place.
        c.mgr.m_knownGood.m_words.clear();
        wrong = c.CheckAll();
    }
    state.counters["misspelt"] = double(wrong);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.text.size()));
}

void BM_SpellMgrWarm(benchmark::State& state)
{
    Corpus& c = GetCorpus();
    if (!c.ok) {
        state.SkipWithError("no en_US dictionary");
        return;
    }
    // This untimed pass fills the cache, so the result does not depend on whether the cold
    // benchmark ran first.
    c.CheckAll();
    size_t wrong = 0;
    for (auto _ : state)
        wrong = c.CheckAll();
    state.counters["misspelt"] = double(wrong);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.text.size()));
}

void BM_HunspellCommandLine(benchmark::State& state)
{
    Corpus& c = GetCorpus();
    if (!c.ok) {
        state.SkipWithError("no en_US dictionary");
        return;
    }
    // With -l the command prints one misspelt word per line, so counting newlines counts words.
    // Its time includes starting the process and loading the dictionary.
    std::string cmd = "/usr/bin/hunspell -i UTF-8 -l -d /usr/share/hunspell/en_US < '" + c.file + "'";
    size_t lines = 0;
    for (auto _ : state) {
        FILE* p = ::popen(cmd.c_str(), "r");
        if (!p) {
            state.SkipWithError("hunspell cannot be run");
            return;
        }
        lines = 0;
        char buf[4096];
        while (size_t n = std::fread(buf, 1, sizeof buf, p))
            for (size_t k = 0; k < n; ++k)
                lines += buf[k] == '\n';
        ::pclose(p);
    }
    state.counters["misspelt"] = double(lines);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.text.size()));
}

} // namespace

// Wall time is used because the work of the hunspell child process would not show in this
// process's own CPU time.
BENCHMARK(BM_SpellMgrCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SpellMgrWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_HunspellCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
