// Template library benchmarks over 10,000 generated templates: the editor's search and
// group listing against the same SQL run 100 times in one sqlite3 process, and a
// synchronisation of a folder in which nothing changed.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "templates/template_database_manager.h"

namespace {

namespace fs = std::filesystem;
constexpr int kTemplates = 10000;
constexpr int kSyncFiles = 1000;
// Spreads the cost of starting the process and opening the database over 100 statements, so that
// it weighs little in the time of one.
constexpr int kPeerRepetitions = 100;

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again: doubling the quote in O'Hare gives O''Hare and stops. from must
    // not be empty, or the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string Diagram(const std::string& group, const std::string& name)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" diagramVersion=\"2\"><g><g data-dojo-attach-point=\"viewport\">"
           "<rect width=\"40\" height=\"20\"/></g></g><metadata><template sgroup=\""
           + group + "\" sname=\"" + name + "\" skeywords=\"road;lane\"/></metadata></svg>";
}

struct World {
    World()
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array.
        char tmpl[] = "/tmp/bench_templates-XXXXXX";
        folder = ::mkdtemp(tmpl);
        manager = std::make_unique<CTemplateDatabaseManager>(GlobalUtil::FromUtf8(folder + "/db"),
                                                             GlobalUtil::FromUtf8(folder + "/shared"), settings);
        // The same locale that Sql puts in for $locale, so both sides of the comparison ask for
        // the same one.
        manager->SetDatabaseLocale("en-US");
        manager->CreateTemplateDatabase();
        const char* words[] = {"street", "fire", "bridge", "lane", "crossing", "ramp", "truck", "curve"};
        for (int i = 0; i < kTemplates; ++i) {
            SvgTemplateMetadata m;
            // The word indexes move at different speeds to mix the texts. For i = 10 the name is
            // words[2], words[1] and the number, "bridge fire 10", the group is "Group 10" and the
            // keyword is words[0], "street". The 40 groups get 250 templates each.
            m.templateAttributes["sname"] = std::string(words[i % 8]) + " " + words[(i / 8) % 8] + " " + std::to_string(i);
            m.templateAttributes["sgroup"] = "Group " + std::to_string(i % 40);
            m.templateAttributes["sdescription"] = i % 13 == 0 ? "two fires near the road" : "a plain scene";
            m.templateAttributes["skeywords"] = words[(i / 64) % 8];
            m.source = folder + "/gen/" + std::to_string(i) + ".svg";
            m.svg = Diagram(m.templateAttributes["sgroup"], m.templateAttributes["sname"]);
            std::string error;
            manager->InsertTemplateFromMetadata(m, error);
        }
        fs::create_directories(folder + "/T");
        for (int i = 0; i < kSyncFiles; ++i)
            std::ofstream(folder + "/T/s" + std::to_string(i) + ".svg") << Diagram("Sync", "sync " + std::to_string(i));
        settings.WriteProfileStringW(L"PrivTemplates", L"Folder1", GlobalUtil::FromUtf8(folder + "/T"));
        manager->RunTemplateWork(); // loads the folder once
    }
    ~World()
    {
        // The manager goes before the folder that holds its database. The error-code form of
        // remove_all reports a failure without throwing from the destructor.
        manager.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // Turns a named query into plain text for the sqlite3 program by writing quoted literals where
    // the query has parameters. A placeholder that the query lacks is simply not found, so one
    // function serves both the search and the listing. An unknown name throws from at().
    std::string Sql(const std::string& name, const std::string& text, int limit) const
    {
        std::string sql = tdb::namedQueries().at(name);
        // Escaped before the wildcards are added, so that only the added ones act as wildcards in
        // LIKE.
        const std::string escaped = tdb::CTemplateDatabaseSqlite::_escapeLike(text);
        const auto literal = [](const std::string& v) { return "'" + Replace(v, "'", "''") + "'"; };
        sql = Replace(sql, "$likeEscapeChar", literal("/"));
        sql = Replace(sql, "$startsWith", literal(escaped + "%"));
        // The underscore asks for at least one character before the text, so a match at the very
        // start is left to the $startsWith pattern.
        sql = Replace(sql, "$contains", literal("_%" + escaped + "%"));
        sql = Replace(sql, "$rowLimit", std::to_string(limit));
        sql = Replace(sql, "$locale", literal("en-US"));
        sql = Replace(sql, "$query", literal(tdb::CTemplateDatabaseSqlite::_ftsQuery(text)));
        return sql;
    }
    // RUSAGE_CHILDREN counts only children that have ended and been waited for. std::system waits,
    // so the difference around it covers the shell and the sqlite3 process.
    static double ChildCpuSeconds()
    {
        struct rusage usage {};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    // Seconds per statement of one sqlite3 process running sql kPeerRepetitions times
    // (wall clock); cpuSeconds gets the process's processor time per statement.
    double PeerSeconds(const std::string& sql, double& cpuSeconds) const
    {
        const std::string script = folder + "/peer.sql";
        {
            // The block closes the stream, so the whole script is written out before sqlite3 reads
            // it.
            std::ofstream out(script);
            for (int i = 0; i < kPeerRepetitions; ++i)
                out << sql << ";\n";
        }
        const std::string command =
            "sqlite3 '" + folder + "/db/svgTemplates.db' < '" + script + "' > /dev/null";
        const double cpuBefore = ChildCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            return -1;
        cpuSeconds = (ChildCpuSeconds() - cpuBefore) / kPeerRepetitions;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kPeerRepetitions;
    }

    std::string folder;
    CSettingsMgr settings;
    std::unique_ptr<CTemplateDatabaseManager> manager;
};

// The world is built on the first call and shared by the benchmarks. They call this before their
// loops, so the set-up is not part of the measured time.
World& GetWorld()
{
    static World world;
    return world;
}

void BM_SearchTemplatesJson(benchmark::State& state)
{
    World& w = GetWorld();
    std::string error;
    for (auto _ : state)
        benchmark::DoNotOptimize(w.manager->SearchTemplatesJson("fire", "", error));
}
BENCHMARK(BM_SearchTemplatesJson)->Unit(benchmark::kMicrosecond);

void BM_Sqlite3SearchPeer(benchmark::State& state)
{
    World& w = GetWorld();
    const std::string sql = w.Sql("searchAllTemplates_en", "fire", 100);
    double cpu = 0, total = 0;
    for (auto _ : state) {
        state.SetIterationTime(w.PeerSeconds(sql, cpu));
        total += cpu;
    }
    // The total adds up processor seconds per statement, one value per iteration: 0.0005 s over 5
    // iterations is shown as 100 microseconds.
    state.counters["peer_cpu_us"] = total / double(state.iterations()) * 1e6;
}
// Manual time reports the seconds per statement from PeerSeconds rather than the length of the
// whole process, so the figure compares with one SearchTemplatesJson call. Five iterations already
// run 500 statements.
BENCHMARK(BM_Sqlite3SearchPeer)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);

void BM_GroupTemplatesJson(benchmark::State& state)
{
    World& w = GetWorld();
    std::string error;
    for (auto _ : state)
        benchmark::DoNotOptimize(w.manager->GroupTemplatesJson("", error));
}
BENCHMARK(BM_GroupTemplatesJson)->Unit(benchmark::kMillisecond);

void BM_Sqlite3GroupPeer(benchmark::State& state)
{
    World& w = GetWorld();
    const std::string sql = w.Sql("getAllTemplates", "", 10000);
    double cpu = 0, total = 0;
    for (auto _ : state) {
        state.SetIterationTime(w.PeerSeconds(sql, cpu));
        total += cpu;
    }
    state.counters["peer_cpu_ms"] = total / double(state.iterations()) * 1e3;
}
// Three iterations still list the templates 300 times, as each one starts a process that repeats
// the query 100 times.
BENCHMARK(BM_Sqlite3GroupPeer)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SynchroniseUnchangedFolder(benchmark::State& state)
{
    World& w = GetWorld();
    for (auto _ : state)
        w.manager->RunTemplateWork();
    // Counts files rather than runs, so 3 iterations over 1000 files give 3000 items and the rate
    // reads as files per second.
    state.SetItemsProcessed(state.iterations() * kSyncFiles);
}
BENCHMARK(BM_SynchroniseUnchangedFolder)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
