// Compound file throughput: 1,000 streams totalling 200 MiB written and read back,
// a commit that changes one small stream of such a file, and libgsf writing the
// same streams for comparison. Files go to a temporary folder that is removed.
#include "platform/storage/compound_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kStreams = 1000;
constexpr size_t kStreamSize = (200u << 20) / kStreams; // 200 MiB in all
constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

struct Folder {
    std::filesystem::path path;
    Folder()
    {
        std::string t = (std::filesystem::temp_directory_path() / "vistrel-bench-storage-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

Folder& Temp()
{
    static Folder folder;
    return folder;
}

const std::vector<uint8_t>& Chunk()
{
    static std::vector<uint8_t> chunk = [] {
        std::vector<uint8_t> v(kStreamSize);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = uint8_t(i * 131 + (i >> 9));
        return v;
    }();
    return chunk;
}

// Bytes this process has written through system calls so far.
uint64_t BytesWritten()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "wchar:")
            return value;
    return 0;
}

bool WriteFile(const std::filesystem::path& path, uint32_t sectorSize)
{
    STGOPTIONS opts;
    opts.ulSectorSize = sectorSize;
    StoragePtr root;
    if (FAILED(StgCreateStorageEx(path, STGM_CREATE | kRW, STGFMT_DOCFILE, 0, &opts, root)))
        return false;
    const auto& data = Chunk();
    for (int i = 0; i < kStreams; ++i) {
        StreamPtr s;
        if (FAILED(root->CreateStream(L"Stream " + std::to_wstring(i), kRW, s)))
            return false;
        for (size_t off = 0; off < data.size(); off += 65536) {
            const uint32_t n = uint32_t(std::min<size_t>(65536, data.size() - off));
            if (FAILED(s->Write(data.data() + off, n)))
                return false;
        }
    }
    return SUCCEEDED(root->Commit());
}

void BM_WriteFile(benchmark::State& state)
{
    const auto path = Temp().path / "write.cfb";
    for (auto _ : state) {
        if (!WriteFile(path, uint32_t(state.range(0))))
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kStreams * int64_t(kStreamSize));
    std::filesystem::remove(path);
}
BENCHMARK(BM_WriteFile)->Arg(512)->Arg(4096)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReadFile(benchmark::State& state)
{
    const auto path = Temp().path / "read.cfb";
    if (!WriteFile(path, uint32_t(state.range(0)))) {
        state.SkipWithError("write failed");
        return;
    }
    std::vector<uint8_t> buffer(65536);
    for (auto _ : state) {
        StoragePtr root;
        if (FAILED(StgOpenStorageEx(path, STGM_READ | STGM_SHARE_EXCLUSIVE, STGFMT_DOCFILE, 0, nullptr, root))) {
            state.SkipWithError("open failed");
            break;
        }
        uint64_t total = 0;
        for (int i = 0; i < kStreams; ++i) {
            StreamPtr s;
            root->OpenStream(L"Stream " + std::to_wstring(i), STGM_READ | STGM_SHARE_EXCLUSIVE, s);
            uint32_t got = 0;
            while (s && SUCCEEDED(s->Read(buffer.data(), uint32_t(buffer.size()), &got)) && got)
                total += got;
        }
        if (total != uint64_t(kStreams) * kStreamSize)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kStreams * int64_t(kStreamSize));
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadFile)->Arg(512)->Arg(4096)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Saves in place: one small stream of the 200 MiB file changes and is committed.
void BM_CommitOneSmallStream(benchmark::State& state)
{
    const auto path = Temp().path / "commit.cfb";
    if (!WriteFile(path, uint32_t(state.range(0)))) {
        state.SkipWithError("write failed");
        return;
    }
    uint64_t written = 0;
    unsigned n = 0;
    for (auto _ : state) {
        const uint64_t before = BytesWritten();
        StoragePtr root;
        StreamPtr s;
        if (FAILED(StgOpenStorageEx(path, STGM_TRANSACTED | kRW, STGFMT_DOCFILE, 0, nullptr, root)) ||
            FAILED(root->CreateStream(L"EditHistory", kRW | STGM_CREATE, s))) {
            state.SkipWithError("open failed");
            break;
        }
        std::string text = "saved " + std::to_string(++n) + std::string(300, '.');
        s->Write(text.data(), uint32_t(text.size()));
        s.reset();
        if (FAILED(root->Commit(STGC_DEFAULT)))
            state.SkipWithError("commit failed");
        root.reset();
        written += BytesWritten() - before;
    }
    state.counters["bytes_written"] = benchmark::Counter(double(written) / double(state.iterations()));
    state.counters["file_bytes"] = double(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_CommitOneSmallStream)->Arg(512)->Arg(4096)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

// libgsf writing the same 1,000 streams (its own 512-byte-sector format) from files.
void BM_GsfWriteFile(benchmark::State& state)
{
    if (std::system("gsf --version >/dev/null 2>&1") != 0) {
        state.SkipWithError("gsf missing");
        return;
    }
    const auto src = Temp().path / "gsf-src";
    std::filesystem::create_directories(src);
    const auto& data = Chunk();
    std::string args;
    for (int i = 0; i < kStreams; ++i) {
        const std::string name = "Stream" + std::to_string(i);
        std::ofstream(src / name, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        args += " " + name;
    }
    const auto out = Temp().path / "gsf.ole";
    const std::string command = "cd " + src.string() + " && gsf createole " + out.string() + args + " >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("gsf failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kStreams * int64_t(kStreamSize));
    std::filesystem::remove_all(src);
    std::filesystem::remove(out);
}
BENCHMARK(BM_GsfWriteFile)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
