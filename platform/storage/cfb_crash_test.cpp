// A commit interrupted at any point leaves the file with either the old or the new
// content.
#include "platform/storage/compound_file.h"

#include "platform/storage/storage_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <poll.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace storage_test;

namespace {

// Memory bytes that log every change, so that any prefix of them can be replayed:
// the file as a process that died after that change would have left it.
class RecordingBytes : public ILockBytes {
public:
    // For a resize, offset holds the new size and data is empty.
    struct Op {
        uint64_t offset;
        std::vector<uint8_t> data;
        bool resize;
    };
    std::vector<uint8_t> bytes;
    std::vector<Op> log;
    // When set, the failAt-th change from now on (write, resize or flush) fails.
    size_t failAt = 0;
    // Counts only while failAt is set, so it must be zeroed before a new failAt is armed.
    size_t changes = 0;
    // Fires once: with failAt at 3 the first two changes pass, the third fails and later ones pass
    // again. With failAt at 0 nothing is counted.
    bool Fails() { return failAt && ++changes == failAt; }

    HRESULT ReadAt(uint64_t offset, void* buffer, size_t count, size_t* read) override
    {
        // A read across the end is cut short and still succeeds: 20 bytes asked for at offset 90
        // of 100 give 10.
        size_t n = offset < bytes.size() ? std::min<size_t>(count, bytes.size() - offset) : 0;
        std::memcpy(buffer, bytes.data() + offset, n);
        if (read)
            *read = n;
        return S_OK;
    }
    HRESULT WriteAt(uint64_t offset, const void* data, size_t count) override
    {
        // Fails before the log and the bytes are touched, so a failed write leaves no trace, not
        // even a partial one.
        if (Fails())
            return STG_E_WRITEFAULT;
        auto* p = static_cast<const uint8_t*>(data);
        log.push_back({offset, std::vector<uint8_t>(p, p + count), false});
        if (offset + count > bytes.size())
            bytes.resize(offset + count);
        std::memcpy(bytes.data() + offset, data, count);
        return S_OK;
    }
    HRESULT SetSize(uint64_t size) override
    {
        // The code differs from that of a failed write; the test accepts either.
        if (Fails())
            return STG_E_MEDIUMFULL;
        log.push_back({size, {}, true});
        bytes.resize(size);
        return S_OK;
    }
    // Counts as a change that can fail, but is not logged because it alters no bytes.
    HRESULT Flush() override { return Fails() ? STG_E_WRITEFAULT : S_OK; }
    uint64_t Size() const override { return bytes.size(); }
};

using Content = std::map<std::wstring, std::vector<uint8_t>>;

// Reads every stream of the tree as "path -> bytes" (storages as "path/").
HRESULT Snapshot(IStorage& stg, const std::wstring& prefix, Content& out)
{
    std::vector<STATSTG> list;
    HRESULT hr = stg.EnumElements(list);
    if (FAILED(hr))
        return hr;
    for (auto& e : list) {
        if (e.type == STGTY_STORAGE) {
            StoragePtr sub;
            if (FAILED(hr = stg.OpenStorage(e.pwcsName, kRO, sub)))
                return hr;
            // An entry of its own makes an empty storage count in comparisons, and the slash keeps
            // it apart from a stream of the same name.
            out[prefix + e.pwcsName + L"/"] = {};
            if (FAILED(hr = Snapshot(*sub, prefix + e.pwcsName + L"/", out)))
                return hr;
        } else {
            out[prefix + e.pwcsName] = GetStream(stg, e.pwcsName, &hr);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

// Opens the image as a new file, so the result depends on the bytes alone and not on what the
// writer still holds in memory.
HRESULT SnapshotBytes(const std::vector<uint8_t>& bytes, Content& out)
{
    StoragePtr root;
    HRESULT hr = StgOpenStorageOnILockBytes(CreateILockBytesOnMemory(bytes.data(), bytes.size()), kRO, root);
    return SUCCEEDED(hr) ? Snapshot(*root, L"", out) : hr;
}

// The sizes lie on both sides of 4096 bytes, the usual limit below which a compound file keeps a
// stream in the mini stream. Both kinds of storage thus take part in the commits.
void WriteStateA(IStorage& root)
{
    StoragePtr att, a1;
    ASSERT_EQ(root.CreateStorage(L"Attachments", kRW, att), S_OK);
    ASSERT_EQ(att->CreateStorage(L"A1", kRW, a1), S_OK);
    PutStream(*a1, L"Contents", Pattern(30000, 1));
    PutStream(*a1, L"WorkBk", Pattern(900, 2));
    PutStream(root, L"Contents", Pattern(6000, 3));
    PutStream(root, L"EditHistory", Pattern(200, 4));
    // Lengths run from 0 for s0, an empty stream, to 1843 for s19.
    for (int i = 0; i < 20; ++i)
        PutStream(*att, L"s" + std::to_wstring(i), Pattern(size_t(i * 97), unsigned(i)));
}

// A save: small and big streams change, an element goes, others come.
void WriteStateB(IStorage& root)
{
    StoragePtr att, a2;
    ASSERT_EQ(root.OpenStorage(L"Attachments", kRW, att), S_OK);
    // Takes the two streams inside A1 with it, which frees both ordinary and mini sectors.
    ASSERT_EQ(att->DestroyElement(L"A1"), S_OK);
    ASSERT_EQ(att->CreateStorage(L"A2", kRW, a2), S_OK);
    PutStream(*a2, L"Contents", Pattern(45000, 5));
    PutStream(root, L"Contents", Pattern(7000, 6));
    PutStream(root, L"EditHistory", Pattern(260, 7));
    // Rewrites s0, s3 and so on up to s18 with shorter data: s18 goes from 1746 to 954 bytes. s0
    // stays empty.
    for (int i = 0; i < 20; i += 3)
        PutStream(*att, L"s" + std::to_wstring(i), Pattern(size_t(i * 53), unsigned(i + 50)));
    // s5 is not among the streams rewritten above. Its 485 bytes keep their length and only bytes
    // 100 to 106 change, which covers a partial overwrite.
    StreamPtr s;
    ASSERT_EQ(att->OpenStream(L"s5", kRW, s), S_OK);
    ASSERT_EQ(s->Seek(100, STREAM_SEEK_SET), S_OK);
    ASSERT_EQ(s->Write("changed", 7), S_OK);
}

} // namespace

// Records the changes of one commit and replays them one by one onto the old bytes, opening the
// image at each step.
TEST(CompoundFileCrash, EveryPrefixOfACommitOpensAsOldOrNewContent)
{
    for (uint32_t sectorSize : {512u, 4096u}) {
        SCOPED_TRACE(sectorSize);
        auto rec = std::make_shared<RecordingBytes>();
        STGOPTIONS opts;
        opts.ulSectorSize = sectorSize;
        {
            StoragePtr root;
            ASSERT_EQ(StgCreateDocfileOnILockBytes(rec, STGM_CREATE | kRW, &opts, root), S_OK);
            WriteStateA(*root);
        }
        // Taken after the root has gone out of scope, so that whatever is written on closing is
        // included.
        const std::vector<uint8_t> base = rec->bytes;
        Content a, b;
        ASSERT_EQ(SnapshotBytes(base, a), S_OK);

        // The log must start at the state saved in base, or the replay would apply changes that
        // base already holds.
        rec->log.clear();
        {
            StoragePtr root;
            ASSERT_EQ(StgOpenStorageOnILockBytes(rec, STGM_TRANSACTED | kRW, root), S_OK);
            WriteStateB(*root);
            ASSERT_EQ(root->Commit(), S_OK);
        }
        ASSERT_EQ(SnapshotBytes(rec->bytes, b), S_OK);
        // If both states read the same, the comparison in the loop would prove nothing.
        ASSERT_NE(a, b);
        ASSERT_GT(rec->log.size(), 5u);

        std::vector<uint8_t> image = base;
        // The image is checked before change k is applied, so k = 0 tests the untouched file and k
        // = log.size() the finished one. A log of 10 changes gives 11 checks.
        for (size_t k = 0; k <= rec->log.size(); ++k) {
            Content c;
            HRESULT hr = SnapshotBytes(image, c);
            ASSERT_EQ(hr, S_OK) << "after " << k << " of " << rec->log.size() << " writes";
            EXPECT_TRUE(c == a || c == b) << "after " << k << " writes";
            // The whole log must lead to the new content; otherwise a commit that changed nothing
            // visible would pass.
            if (k == rec->log.size()) {
                EXPECT_TRUE(c == b);
                break;
            }
            const auto& op = rec->log[k];
            if (op.resize) {
                image.resize(op.offset);
            } else {
                if (op.offset + op.data.size() > image.size())
                    image.resize(op.offset + op.data.size());
                std::memcpy(image.data() + op.offset, op.data.data(), op.data.size());
            }
        }
    }
}

// A commit whose n-th change of the file fails reports the failure and leaves the
// old content; the working state stays, and the next commit writes it.
TEST(CompoundFileCrash, ACommitWhoseNthWriteFailsLeavesTheOldContent)
{
    for (uint32_t sectorSize : {512u, 4096u}) {
        SCOPED_TRACE(sectorSize);
        auto rec = std::make_shared<RecordingBytes>();
        STGOPTIONS opts;
        opts.ulSectorSize = sectorSize;
        {
            StoragePtr root;
            ASSERT_EQ(StgCreateDocfileOnILockBytes(rec, STGM_CREATE | kRW, &opts, root), S_OK);
            WriteStateA(*root);
        }
        const std::vector<uint8_t> base = rec->bytes;
        Content a, b;
        ASSERT_EQ(SnapshotBytes(base, a), S_OK);
        bool committed = false;
        // Rounds in which the commit reported a failure although the file already read as
        // something other than the old content.
        std::vector<size_t> lateFailures;
        size_t n = 1;
        // Moves the failure one change further each round until a commit has fewer than n changes
        // and succeeds. The limit of 200 stops the loop if that never happens.
        for (; !committed && n < 200; ++n) {
            SCOPED_TRACE(n);
            rec->bytes = base;
            // Disarmed while the file is opened and edited, so that n counts the changes of the
            // commit alone.
            rec->failAt = 0;
            StoragePtr root;
            ASSERT_EQ(StgOpenStorageOnILockBytes(rec, STGM_TRANSACTED | kRW, root), S_OK);
            WriteStateB(*root);
            rec->changes = 0;
            rec->failAt = n;
            const HRESULT hr = root->Commit();
            // Disarmed again, so that the second commit below runs without failures.
            rec->failAt = 0;
            Content c;
            ASSERT_EQ(SnapshotBytes(rec->bytes, c), S_OK);
            // The commit finished before reaching its n-th change. The loop still increments n
            // once more after this.
            if (hr == S_OK) {
                committed = true;
                b = c;
                continue;
            }
            EXPECT_TRUE(hr == STG_E_WRITEFAULT || hr == STG_E_MEDIUMFULL) << std::hex << hr;
            // Only the flush after the header may fail with the header already written.
            if (!(c == a))
                lateFailures.push_back(n);
            // The same root is used without repeating the edits, so this succeeds with the right
            // content only if the failed commit kept the working state.
            ASSERT_EQ(root->Commit(), S_OK);
            Content after;
            ASSERT_EQ(SnapshotBytes(rec->bytes, after), S_OK);
            // The first successful retry sets the content that later retries are compared with.
            if (b.empty())
                b = after;
            EXPECT_TRUE(after == b);
            EXPECT_FALSE(after == a);
        }
        EXPECT_TRUE(committed);
        // The clean round was n - 1 because of the final increment, so the last failing one was n
        // - 2. If a commit makes 10 changes, round 11 is clean, n ends at 12 and only round 10 may
        // appear here.
        EXPECT_TRUE(lateFailures.empty() || lateFailures == std::vector<size_t>{n - 2}) << lateFailures.size();
    }
}

// A writer process killed at random moments while it commits over and over.
TEST(CompoundFileCrash, KilledWriterLeavesAReadableFile)
{
    TempDir dir("cfb_crash_test");
    const auto path = dir / "case.vqs";
    const DWORD txMode = STGM_TRANSACTED | kRW;
    {
        STGOPTIONS opts;
        opts.ulSectorSize = 4096;
        StoragePtr root;
        ASSERT_EQ(StgCreateStorageEx(path, STGM_CREATE | kRW, STGFMT_DOCFILE, 0, &opts, root), S_OK);
        WriteStateA(*root);
    }
    Content a;
    {
        StoragePtr root;
        ASSERT_EQ(StgOpenStorageEx(path, kRO, STGFMT_DOCFILE, 0, nullptr, root), S_OK);
        ASSERT_EQ(Snapshot(*root, L"", a), S_OK);
    }
    // The states the writer alternates between: A, and A with one generation's changes.
    auto generation = [](IStorage& root, unsigned g) {
        // Lengths and seeds follow from g, so the content can be computed again from the number
        // alone: g = 5 gives 202000 and 105 bytes. Gen stores g in little-endian order and tells
        // the reader which generation it found.
        PutStream(root, L"Contents", Pattern(200000 + g % 3 * 1000, g));
        PutStream(root, L"EditHistory", Pattern(100 + g % 7, g + 1));
        PutStream(root, L"Gen", {uint8_t(g), uint8_t(g >> 8), uint8_t(g >> 16), uint8_t(g >> 24)});
    };
    // The fixed seed repeats the delays, but where a kill lands still depends on timing.
    std::mt19937 rng(12345);
    int sawNew = 0;
    for (int round = 0; round < 12; ++round) {
        // On even rounds the kill waits for the writer's first commit, so a loaded machine
        // still sees new generations; odd rounds may kill it during the first one.
        int committed[2];
        // The child writes to the second end after its first commit and the parent waits on the
        // first.
        ASSERT_EQ(::pipe(committed), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(committed[0]);
            // Runs until killed. Errors leave through _exit, so the child does not run the test
            // program's exit handlers, and the codes 3, 4 and 5 show which step failed.
            for (unsigned g = 1;; ++g) {
                StoragePtr root;
                if (FAILED(StgOpenStorageEx(path, txMode, STGFMT_DOCFILE, 0, nullptr, root)))
                    ::_exit(3);
                generation(*root, g);
                if (FAILED(root->Commit()))
                    ::_exit(4);
                // Only the first commit is signalled, as the parent waits for no more than that.
                if (g == 1 && ::write(committed[1], "c", 1) != 1)
                    ::_exit(5);
            }
        }
        ::close(committed[1]);
        if (round % 2 == 0) {
            pollfd p{committed[0], POLLIN, 0};
            // A writer that exits early also ends this wait, because the parent has closed its own
            // write end and sees the hang-up. The check of the exit status below then catches it.
            ASSERT_EQ(::poll(&p, 1, 30000), 1) << "writer made no commit in 30 s";
        }
        // Between 20 and just under 80 milliseconds.
        std::this_thread::sleep_for(std::chrono::microseconds(20000 + rng() % 60000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(committed[0]);
        // A writer that ended by itself would leave a file that no kill had interrupted, so the
        // round would test nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer stopped by itself: " << WEXITSTATUS(status);

        StoragePtr root;
        ASSERT_EQ(StgOpenStorageEx(path, kRO, STGFMT_DOCFILE, 0, nullptr, root), S_OK) << "round " << round;
        Content c;
        ASSERT_EQ(Snapshot(*root, L"", c), S_OK);
        // No commit took effect, so the file is still in state A and needs no reset.
        if (c == a)
            continue;
        // Otherwise it must be exactly some generation's committed content.
        ASSERT_EQ(c.count(L"Gen"), 1u);
        ASSERT_EQ(c[L"Gen"].size(), 4u);
        const auto& m = c[L"Gen"];
        // Reverses the byte order used by the writer: the bytes 1, 2, 0, 0 give 513.
        const unsigned g = m[0] | m[1] << 8 | m[2] << 16 | unsigned(m[3]) << 24;
        // Starting from A also checks that the elements the writer never touches came through
        // unchanged.
        Content expect = a;
        expect[L"Contents"] = Pattern(200000 + g % 3 * 1000, g);
        expect[L"EditHistory"] = Pattern(100 + g % 7, g + 1);
        expect[L"Gen"] = m;
        EXPECT_TRUE(c == expect) << "generation " << g;
        ++sawNew;
        // Start the next round from state A again.
        root.reset();
        StoragePtr w;
        ASSERT_EQ(StgOpenStorageEx(path, txMode, STGFMT_DOCFILE, 0, nullptr, w), S_OK);
        // State A has no Gen, so it has to go for a later round to compare equal to A.
        ASSERT_EQ(w->DestroyElement(L"Gen"), S_OK);
        PutStream(*w, L"Contents", a[L"Contents"]);
        PutStream(*w, L"EditHistory", a[L"EditHistory"]);
        ASSERT_EQ(w->Commit(), S_OK);
    }
    // Guards against a run in which no round got as far as comparing a generation.
    EXPECT_GT(sawNew, 0);
}

// The same for a version-3 file with an extension list, over the saves that move the
// rewritten structures below the range the header lists and the ones after them.
TEST(CompoundFileCrash, EveryPrefixOfCommitsToAFileWithAnExtensionList)
{
    auto rec = std::make_shared<RecordingBytes>();
    {
        StoragePtr root;
        ASSERT_EQ(StgCreateDocfileOnILockBytes(rec, STGM_CREATE | kRW, nullptr, root), S_OK);
        // Eight streams of just over 1 MiB make the file large enough to need the extension list.
        for (int i = 0; i < 8; ++i)
            PutStream(*root, L"Photo " + std::to_wstring(i), Pattern((1 << 20) + 100, unsigned(i)));
        PutStream(*root, L"EditHistory", Pattern(310, 9));
    }
    // The header has room for 109 table sectors of 128 entries each, which cover 109 * 128 * 512 =
    // 7143424 bytes. A larger file must list further table sectors outside the header.
    ASSERT_GT(rec->bytes.size(), 109u * 128 * 512);
    StoragePtr root;
    // Stays open for all three saves, so each commit starts from the layout the previous one left.
    ASSERT_EQ(StgOpenStorageOnILockBytes(rec, STGM_TRANSACTED | kRW, root), S_OK);
    for (int save = 0; save < 3; ++save) {
        SCOPED_TRACE(save);
        const std::vector<uint8_t> base = rec->bytes;
        Content a, b;
        ASSERT_EQ(SnapshotBytes(base, a), S_OK);
        rec->log.clear();
        // Length and seed differ in each save, 300, 301 and 302 bytes, so no commit writes the
        // content already there.
        PutStream(*root, L"EditHistory", Pattern(300 + size_t(save), unsigned(20 + save)));
        ASSERT_EQ(root->Commit(), S_OK);
        ASSERT_EQ(SnapshotBytes(rec->bytes, b), S_OK);
        std::vector<uint8_t> image = base;
        // Here the image is checked after each change, as base itself has just been read.
        for (size_t k = 0; k < rec->log.size(); ++k) {
            const auto& op = rec->log[k];
            if (op.resize) {
                image.resize(op.offset);
            } else {
                if (op.offset + op.data.size() > image.size())
                    image.resize(op.offset + op.data.size());
                std::memcpy(image.data() + op.offset, op.data.data(), op.data.size());
            }
            Content c;
            ASSERT_EQ(SnapshotBytes(image, c), S_OK) << "after " << k + 1 << " of " << rec->log.size();
            EXPECT_TRUE(c == a || c == b) << "after " << k + 1 << " writes";
        }
        // Byte equality shows that the log holds all the changes the commit made, so the replay
        // left out no intermediate state.
        EXPECT_TRUE(image == rec->bytes);
    }
}
