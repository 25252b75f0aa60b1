// The case download with its check and edit-history stamp beside the reference client
// (curl -s -o) on the same local server, and the stamp alone on small and large cases.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

#include "caseservice/caseservice_test_util.h"
#include "caseservice/dossek_cloud.h"
#include "core/settings_mgr.h"

namespace fs = std::filesystem;

namespace {

// This is the padding, 256 * 2^20 = 268,435,456 bytes, so the file on disk is a little larger by
// its header and storage structures. The throughput figures count the padding alone.
constexpr uint64_t kLargeCase = uint64_t(256) << 20;

// A served 256 MB case and a plain HTTP peer, made once.
struct BenchPeer {
    // Declared before http, so it is destroyed after the peer object that serves files from it.
    TempDir dir{"caseservice_bench"};
    std::unique_ptr<PeerProcess> http;
    int port = 0;
    BenchPeer()
    {
        cs_test::MakeCaseFile(dir / "large.vqs", kLargeCase);
        cs_test::MakeCaseFile(dir / "small.vqs", uint64_t(1) << 20);
        // Maps a request path to a file on disk. Only the large case is served; the small one is
        // opened directly by the stamp benchmark.
        dir.Write("script.json", "{\"ops\": {}, \"files\": {\"/cases/large.vqs\": \"" + (dir / "large.vqs").string() + "\"}}");
        http = std::make_unique<PeerProcess>(std::vector<std::string>{"/usr/bin/python3", cs_test::PeerScript(), "http",
                                                                      (dir / "script.json").string(),
                                                                      (dir / "requests.jsonl").string()});
        port = http->ReadPort();
    }
};

BenchPeer& Peer()
{
    // Built on the first call, which each benchmark makes before its timing loop, so creating the
    // files and starting the peer is not measured.
    static BenchPeer peer;
    return peer;
}

void BM_DownloadCheckAndStamp(benchmark::State& state)
{
    BenchPeer& peer = Peer();
    CDossekCloud::GlobalInit();
    CSettingsMgr settings;
    // The peer speaks plain HTTP. The setting has to be written before LoadSettings reads it.
    settings.WriteProfileInt(L"Explorer", L"ExplorerNoSsl", 1);
    CDossekCloud cloud;
    cloud.SetSettings(&settings);
    cloud.LoadSettings();
    cloud.SetServerId(L"127.0.0.1:" + std::to_wstring(peer.port));
    const std::wstring local = Unicode::FromUtf8((peer.dir / "download.vqs").string());
    for (auto _ : state) {
        if (!cloud.DownloadFileGET(local, L"cases/large.vqs"))
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLargeCase));
    CDossekCloud::GlobalCleanup();
}
// A fixed count keeps the run bounded: three iterations move 768 MB.
BENCHMARK(BM_DownloadCheckAndStamp)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CurlReferenceDownload(benchmark::State& state)
{
    BenchPeer& peer = Peer();
    const std::string url = "http://127.0.0.1:" + std::to_string(peer.port) + "/cases/large.vqs";
    const std::string out = (peer.dir / "curl.vqs").string();
    for (auto _ : state) {
        std::vector<std::string> args = {"/usr/bin/curl", "-s", "-o", out, url};
        // The pointers refer into the strings of args, which must stay unchanged until the spawn.
        // The null entry added last marks the end of the list.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        int status = 0;
        // A wait status of zero means a normal exit with code 0, so a non-zero exit code and death
        // by a signal both count as failure.
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 || ::waitpid(pid, &status, 0) != pid ||
            status != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLargeCase));
}
BENCHMARK(BM_CurlReferenceDownload)->Unit(benchmark::kMillisecond)->Iterations(3);

// The stamp writes the history stream; its cost follows the change, not the file.
void BM_Stamp(benchmark::State& state)
{
    BenchPeer& peer = Peer();
    const fs::path file = peer.dir / (state.range(0) == 1 ? "small.vqs" : "large.vqs");
    CDossekCloud cloud; // no server id: the stamp sends nothing
    for (auto _ : state) {
        // Released at the end of each iteration, which lets the next exclusive open succeed.
        // Opening and closing the storage are therefore part of the measured time.
        StoragePtr root;
        if (FAILED(StgOpenStorageEx(file, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DIRECT, STGFMT_DOCFILE, 0,
                                    nullptr, root))) {
            state.SkipWithError("open failed");
            break;
        }
        std::wstring error;
        if (!cloud.UpdateEditHistory(root.get(), 4, error))
            state.SkipWithError("stamp failed");
    }
}
// The arguments are the padding sizes in MB: 1 picks small.vqs, and any other value picks
// large.vqs.
BENCHMARK(BM_Stamp)->Arg(1)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace
