// Compound file throughput: 1,000 streams totalling 200 MiB written and read back,
// a commit that changes one small stream of such a file, and libgsf writing the
// same streams for comparison; a commit of one small stream of a 10, 200 and 800 MiB
// file beside the same sectors written with pwrite and fdatasync, and opening such a
// file to read one small stream beside `gsf cat`. Files go to a temporary folder
// that is removed.
#include "platform/storage/compound_file.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Changing this count also changes kStreamSize, since the total is held near 200 MiB. Integer
// division gives 209,715 bytes a stream, so the set is 209,715,000 bytes, 200 short of 200 MiB;
// throughput figures and the read check use that product.
constexpr int kStreams = 1000;
constexpr size_t kStreamSize = (200u << 20) / kStreams; // 200 MiB in all
constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

struct Folder {
    std::filesystem::path path;
    Folder()
    {
        // mkdtemp replaces the X characters in place, so it needs the mutable buffer of a local
        // string; path then copies the finished name.
        std::string t = (std::filesystem::temp_directory_path() / "vistrel-bench-storage-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

Folder& Temp()
{
    // Made on first use and destroyed at normal program exit, so registering the benchmarks
    // creates no folder.
    static Folder folder;
    return folder;
}

// Contents shared by all the large streams of WriteFile and BM_GsfWriteFile, built once. The i *
// 131 term repeats after 256 bytes, and i >> 9 shifts it by one every 512 bytes so that
// neighbouring 512-byte blocks differ: byte 0 is 0, byte 1 is 131, byte 512 is 1.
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

// A counter of /proc/self/io: "wchar:" bytes written, "syscw:" write calls,
// "rchar:" bytes read, "syscr:" read calls.
uint64_t IoCounter(const char* name)
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    // Extraction splits at white space, so the colon stays part of the key and the name passed in
    // must carry it. An unreadable file or an unknown name ends in 0.
    while (io >> key >> value)
        if (key == name)
            return value;
    return 0;
}

// The counter covers the whole process since its start, so callers subtract a value taken earlier.
// It counts bytes handed to write calls, whether or not they have reached the disk. Reading it
// issues no writes and so leaves the figure alone.
uint64_t BytesWritten() { return IoCounter("wchar:"); }

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Builds the file that the write, read and small-commit benchmarks share in layout; the first
// failing call ends it with false.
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
        // Writes in pieces of 64 KiB: a stream of 209,715 bytes takes three full pieces and a last
        // one of 13,107.
        for (size_t off = 0; off < data.size(); off += 65536) {
            const uint32_t n = uint32_t(std::min<size_t>(65536, data.size() - off));
            if (FAILED(s->Write(data.data() + off, n)))
                return false;
        }
    }
    return SUCCEEDED(root->Commit());
}

// The argument is the sector size. STGM_CREATE in WriteFile lets each iteration replace the file
// the one before it left behind. The processed bytes count stream contents only, not the file's
// own tables.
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
// The iteration count is fixed because each pass moves about 200 MiB. Real time is reported so
// that waiting for the disk counts, which CPU time would leave out.
BENCHMARK(BM_WriteFile)->Arg(512)->Arg(4096)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReadFile(benchmark::State& state)
{
    const auto path = Temp().path / "read.cfb";
    // The file is written once, ahead of the loop, where the benchmark clock is not yet running.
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
            // A failed open is not reported here: s stays null, the stream adds nothing to total,
            // and the comparison after the loop catches the shortfall.
            root->OpenStream(L"Stream " + std::to_wstring(i), STGM_READ | STGM_SHARE_EXCLUSIVE, s);
            uint32_t got = 0;
            // Reads until a call fails or delivers zero bytes, which marks the end of the stream.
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
        // Taken before the open, so bytes_written covers the whole save: open, stream, commit and
        // close.
        const uint64_t before = BytesWritten();
        StoragePtr root;
        StreamPtr s;
        if (FAILED(StgOpenStorageEx(path, STGM_TRANSACTED | kRW, STGFMT_DOCFILE, 0, nullptr, root)) ||
            FAILED(root->CreateStream(L"EditHistory", kRW | STGM_CREATE, s))) {
            state.SkipWithError("open failed");
            break;
        }
        // The counter makes the text differ at each save. It is 307 bytes for saves 1 to 9 and 308
        // from save 10 on, so the stream's size is not constant here.
        std::string text = "saved " + std::to_string(++n) + std::string(300, '.');
        s->Write(text.data(), uint32_t(text.size()));
        s.reset();
        if (FAILED(root->Commit(STGC_DEFAULT)))
            state.SkipWithError("commit failed");
        // The root is released before the counter is read again, so anything written on closing is
        // included.
        root.reset();
        written += BytesWritten() - before;
    }
    // An average for each commit, to be read against file_bytes, the size of the file after the
    // last one.
    state.counters["bytes_written"] = benchmark::Counter(double(written) / double(state.iterations()));
    state.counters["file_bytes"] = double(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_CommitOneSmallStream)->Arg(512)->Arg(4096)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

// libgsf writing the same 1,000 streams (its own 512-byte-sector format) from files.
void BM_GsfWriteFile(benchmark::State& state)
{
    // The shell returns non-zero when the tool is not installed; the benchmark is then marked as
    // skipped and the rest of the run goes on.
    if (std::system("gsf --version >/dev/null 2>&1") != 0) {
        state.SkipWithError("gsf missing");
        return;
    }
    const auto src = Temp().path / "gsf-src";
    std::filesystem::create_directories(src);
    const auto& data = Chunk();
    std::string args;
    for (int i = 0; i < kStreams; ++i) {
        // Without the space that the names in WriteFile have, because the names go unquoted onto a
        // shell command line.
        const std::string name = "Stream" + std::to_string(i);
        // The temporary stream closes at the end of the statement, so each source file is complete
        // before gsf runs.
        std::ofstream(src / name, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        args += " " + name;
    }
    const auto out = Temp().path / "gsf.ole";
    // Changing into the source folder first lets the arguments be bare file names. The measured
    // time includes starting the shell and the gsf process.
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

// A case of `mib` streams of 1 MiB and one small stream, "EditHistory".
bool WriteCase(const std::filesystem::path& path, uint32_t sectorSize, int mib)
{
    STGOPTIONS opts;
    opts.ulSectorSize = sectorSize;
    StoragePtr root;
    if (FAILED(StgCreateStorageEx(path, STGM_CREATE | kRW, STGFMT_DOCFILE, 0, &opts, root)))
        return false;
    std::vector<uint8_t> data(1 << 20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 131 + (i >> 9));
    for (int i = 0; i < mib; ++i) {
        StreamPtr s;
        if (FAILED(root->CreateStream(L"Photo " + std::to_wstring(i), kRW, s)) ||
            FAILED(s->Write(data.data(), uint32_t(data.size()))))
            return false;
    }
    StreamPtr s;
    // 310 bytes is also the length BM_CommitAfterOpenOfCase pads its text to, so its saves replace
    // the stream by one of equal size.
    std::string text(310, '.');
    if (FAILED(root->CreateStream(L"EditHistory", kRW, s)) || FAILED(s->Write(text.data(), uint32_t(text.size()))))
        return false;
    s.reset();
    return SUCCEEDED(root->Commit());
}

// Returns the file for a sector size and case size, writing it on the first request; an empty path
// means the writing failed, and the next request tries again. The reference stays valid because
// map nodes do not move, but a request for another case empties the path behind it.
const std::filesystem::path& CasePath(uint32_t sectorSize, int mib)
{
    static std::map<std::pair<uint32_t, int>, std::filesystem::path> made;
    auto& path = made[{sectorSize, mib}];
    if (path.empty()) {
        // Runs before the new file is written, so two large cases do not share the disk. Clearing
        // the stored path along with the file makes a later request rebuild it: asking for 512/200
        // after 512/10 deletes the 10 MiB case and forgets it.
        for (auto& [key, old] : made) // one large case on disk at a time
            if (!old.empty() && key != std::make_pair(sectorSize, mib))
                std::filesystem::remove(std::exchange(old, {}));
        path = Temp().path / ("case-" + std::to_string(sectorSize) + "-" + std::to_string(mib) + ".vqs");
        if (!WriteCase(path, sectorSize, mib))
            path.clear();
    }
    return path;
}

// One small stream changes and is committed, the file held open as the save worker
// does. Beside it, the floor: four sectors written to a file of the same size with
// pwrite, fdatasync, the header, fdatasync.
void BM_CommitSmallStreamOfCase(benchmark::State& state, uint32_t ss, int mib)
{
    const auto& path = CasePath(ss, mib);
    StoragePtr root;
    if (path.empty() || FAILED(StgOpenStorageEx(path, STGM_TRANSACTED | kRW, STGFMT_DOCFILE, 0, nullptr, root))) {
        state.SkipWithError("case failed");
        return;
    }
    const auto floorPath = Temp().path / "floor.bin";
    const int fd = ::open(floorPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const uint64_t fileSize = std::filesystem::file_size(path);
    // Extending the empty file gives it the case's size without writing data, so the floor's
    // writes fall inside an existing file length.
    if (fd < 0 || ::ftruncate(fd, off_t(fileSize)) != 0) {
        state.SkipWithError("floor file failed");
        return;
    }
    std::vector<uint8_t> sector(ss, 0x5A);
    uint64_t written = 0, calls = 0;
    double floorSeconds = 0;
    unsigned n = 0;
    for (auto _ : state) {
        // Both counters are read before the clock starts, which keeps the cost of reading /proc
        // out of the measured time.
        const uint64_t before = BytesWritten(), callsBefore = IoCounter("syscw:");
        const auto t0 = std::chrono::steady_clock::now();
        StreamPtr s;
        std::string text = "saved " + std::to_string(++n) + std::string(300, '.');
        if (FAILED(root->OpenStream(L"EditHistory", kRW, s)) || FAILED(s->WriteAll(text.data(), text.size()))) {
            state.SkipWithError("write failed");
            break;
        }
        s.reset();
        if (FAILED(root->Commit(STGC_DEFAULT))) {
            state.SkipWithError("commit failed");
            break;
        }
        // The benchmark is registered with manual time, so only this interval, from opening the
        // stream to the end of the commit, is reported.
        state.SetIterationTime(Seconds(t0));
        // Must come before the floor's writes below, which go through the same process-wide
        // counters and would otherwise be charged to the commit.
        const uint64_t bytes = BytesWritten() - before;
        written += bytes;
        calls += IoCounter("syscw:") - callsBefore;

        // The floor: the four sectors such a change needs (stream data, directory, small-
        // stream table, allocation table), the header, two flushes.
        const uint64_t sectors = 4;
        const auto t1 = std::chrono::steady_clock::now();
        // The offset scatters the writes but keeps each within sectors 1 to fileSize / ss - 1, so
        // sector 0 stays for the header and the file does not grow. With a file of 20,480 sectors
        // and n = 1, the four land in sectors 2, 7921, 15840 and 3280. They are flushed before the
        // header is written, so the header cannot reach the disk ahead of them.
        for (uint64_t k = 0; k < sectors; ++k)
            (void)!::pwrite(fd, sector.data(), ss, off_t(((k * 7919 + n) % (fileSize / ss - 1) + 1) * ss));
        (void)::fdatasync(fd);
        (void)!::pwrite(fd, sector.data(), 512, 0);
        (void)::fdatasync(fd);
        floorSeconds += Seconds(t1);
    }
    ::close(fd);
    std::filesystem::remove(floorPath);
    // At least 1, so that a run which stopped before completing an iteration does not divide by
    // zero.
    const double it = double(std::max<int64_t>(1, state.iterations()));
    state.counters["bytes_written"] = double(written) / it;
    state.counters["write_calls"] = double(calls) / it;
    state.counters["floor_ms"] = floorSeconds / it * 1e3;
    state.counters["file_MiB"] = double(fileSize) / double(1 << 20);
}

// A save as the program makes it after opening a case: open, replace the small stream
// by one of the same size, commit, close. Beside it the same floor as above; the file
// must not grow from save to save.
void BM_CommitAfterOpenOfCase(benchmark::State& state, uint32_t ss, int mib)
{
    const auto& path = CasePath(ss, mib);
    if (path.empty()) {
        state.SkipWithError("case failed");
        return;
    }
    const auto floorPath = Temp().path / "floor.bin";
    const int fd = ::open(floorPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const uint64_t fileSize = std::filesystem::file_size(path);
    if (fd < 0 || ::ftruncate(fd, off_t(fileSize)) != 0) {
        state.SkipWithError("floor file failed");
        return;
    }
    std::vector<uint8_t> sector(ss, 0x5A);
    uint64_t written = 0, calls = 0;
    double floorSeconds = 0;
    unsigned n = 0;
    uint64_t firstSize = 0;
    for (auto _ : state) {
        const uint64_t before = BytesWritten(), callsBefore = IoCounter("syscw:");
        const auto t0 = std::chrono::steady_clock::now();
        {
            // These live in an inner block so that both are released at its end: the close of the
            // file falls inside the time taken just after it.
            StoragePtr root;
            StreamPtr s;
            std::string text = "saved " + std::to_string(++n % 1000) + std::string(300, '.');
            // The number has one to three digits, giving 307 to 309 bytes; padding brings each
            // text to exactly 310.
            text.resize(310, '.');
            if (FAILED(StgOpenStorageEx(path, STGM_TRANSACTED | kRW, STGFMT_DOCFILE, 0, nullptr, root)) ||
                FAILED(root->OpenStream(L"EditHistory", kRW, s)) || FAILED(s->WriteAll(text.data(), text.size()))) {
                state.SkipWithError("write failed");
                break;
            }
            s.reset();
            if (FAILED(root->Commit(STGC_DEFAULT))) {
                state.SkipWithError("commit failed");
                break;
            }
        }
        state.SetIterationTime(Seconds(t0));
        written += BytesWritten() - before;
        calls += IoCounter("syscw:") - callsBefore;
        // The starting size is taken after the first save, so grown_KiB shows only what the later
        // saves add, not a change made by the first.
        if (!firstSize)
            firstSize = std::filesystem::file_size(path);

        const auto t1 = std::chrono::steady_clock::now();
        // Same floor as in BM_CommitSmallStreamOfCase; a change to one belongs in the other, or
        // their floor_ms values stop being comparable.
        for (uint64_t k = 0; k < 4; ++k)
            (void)!::pwrite(fd, sector.data(), ss, off_t(((k * 7919 + n) % (fileSize / ss - 1) + 1) * ss));
        (void)::fdatasync(fd);
        (void)!::pwrite(fd, sector.data(), 512, 0);
        (void)::fdatasync(fd);
        floorSeconds += Seconds(t1);
    }
    ::close(fd);
    std::filesystem::remove(floorPath);
    const double it = double(std::max<int64_t>(1, state.iterations()));
    state.counters["bytes_written"] = double(written) / it;
    state.counters["write_calls"] = double(calls) / it;
    state.counters["floor_ms"] = floorSeconds / it * 1e3;
    // Subtracted as doubles, so a file that shrank gives a negative figure instead of wrapping
    // around.
    state.counters["grown_KiB"] = (double(std::filesystem::file_size(path)) - double(firstSize)) / 1024.0;
}

// Opening the case and reading its small stream, beside `gsf cat` of the same
// stream (a process of its own, as a user would run it).
void BM_OpenReadSmallStreamOfCase(benchmark::State& state, uint32_t ss, int mib)
{
    const auto& path = CasePath(ss, mib);
    if (path.empty()) {
        state.SkipWithError("case failed");
        return;
    }
    // Asked once, outside the measured part. Without the tool the benchmark still runs and
    // gsf_cat_ms stays 0.
    const bool haveGsf = std::system("gsf --version >/dev/null 2>&1") == 0;
    const std::string command = "gsf cat " + path.string() + " EditHistory >/dev/null 2>&1";
    double gsfSeconds = 0;
    uint64_t reads = 0, readBytes = 0;
    for (auto _ : state) {
        const uint64_t r0 = IoCounter("syscr:"), b0 = IoCounter("rchar:");
        const auto t0 = std::chrono::steady_clock::now();
        StoragePtr root;
        StreamPtr s;
        std::vector<uint8_t> data;
        // The commit benchmarks use the same file and run earlier, so the stream may hold their
        // text of 307 bytes or more, or the original 310. The check therefore asks for a minimum
        // length, not exact contents.
        if (FAILED(StgOpenStorageEx(path, STGM_READ | STGM_SHARE_DENY_WRITE, STGFMT_DOCFILE, 0, nullptr, root)) ||
            FAILED(root->OpenStream(L"EditHistory", STGM_READ | STGM_SHARE_EXCLUSIVE, s)) || FAILED(s->ReadAll(data)) ||
            data.size() < 300) {
            state.SkipWithError("read failed");
            break;
        }
        // Both objects are released before the clock is read, so closing counts towards the time,
        // as it does for a separate gsf process.
        s.reset();
        root.reset();
        state.SetIterationTime(Seconds(t0));
        reads += IoCounter("syscr:") - r0;
        readBytes += IoCounter("rchar:") - b0;
        // Runs after the time and the counters have been taken, so the extra process affects
        // neither.
        if (haveGsf) {
            const auto t1 = std::chrono::steady_clock::now();
            if (std::system(command.c_str()) != 0)
                state.SkipWithError("gsf cat failed");
            gsfSeconds += Seconds(t1);
        }
    }
    const double it = double(std::max<int64_t>(1, state.iterations()));
    state.counters["read_calls"] = double(reads) / it;
    state.counters["bytes_read"] = double(readBytes) / it;
    state.counters["gsf_cat_ms"] = gsfSeconds / it * 1e3;
}
// Both measurements of one case run one after the other, so each case is written once.
const int kCases = [] {
    // Runs during static initialisation, before main, and registers three benchmarks for each of
    // six cases. Registering them case by case matters because CasePath keeps only the latest
    // file; grouping them by benchmark would rebuild each case three times.
    for (uint32_t ss : {512u, 4096u}) {
        for (int mib : {10, 200, 800}) {
            // Gives names such as BM_CommitSmallStreamOfCase/512/10MiB, which can be picked with a
            // benchmark filter.
            std::string suffix = "/";
            suffix += std::to_string(ss);
            suffix += "/";
            suffix += std::to_string(mib);
            suffix += "MiB";
            const std::string commitName = std::string("BM_CommitSmallStreamOfCase").append(suffix);
            const std::string openName = std::string("BM_OpenReadSmallStreamOfCase").append(suffix);
            // Each repetition calls the function afresh, so its text counter and floor file start
            // over while the case file carries on from the last one. Manual time requires a
            // SetIterationTime call in each completed iteration.
            benchmark::RegisterBenchmark(commitName.c_str(), BM_CommitSmallStreamOfCase, ss, mib)
                ->Iterations(50)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
            const std::string reopenName = std::string("BM_CommitAfterOpenOfCase").append(suffix);
            benchmark::RegisterBenchmark(reopenName.c_str(), BM_CommitAfterOpenOfCase, ss, mib)
                ->Iterations(20)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(openName.c_str(), BM_OpenReadSmallStreamOfCase, ss, mib)
                ->Iterations(20)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    return 0;
}();

} // namespace
