// Moving and replacing case files: every injected failure leaves the target as it was,
// the source in place and no new file beside the target.
#include "document/docfile_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

#include "platform/win32/unicode.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wide_path.h"

namespace {

namespace fs = std::filesystem;
using DocfileFiles::Step;

// Reads in binary, so contents and sizes compare byte for byte. A file that cannot be opened gives
// an empty string, and a lost target then shows as a mismatch.
std::string Read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void Write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
// Names as a sorted set, so two listings of a folder compare equal whatever order the directory
// yields; a leftover copy or backup appears as an extra element.
std::set<std::string> Names(const fs::path& d)
{
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(d))
        out.insert(e.path().filename().string());
    return out;
}

// Installs a hook for one scope. The destructor sets null and does not bring back an earlier hook,
// so once a nested guard ends no hook is active and a test that still needs one must install it
// again.
struct HookGuard {
    explicit HookGuard(DocfileFiles::FaultHook h) { DocfileFiles::SetFaultHook(std::move(h)); }
    ~HookGuard() { DocfileFiles::SetFaultHook(nullptr); }
};

// A hook that fails step (on a path containing where, "" for any) with error; with
// crossDevice the source's first rename fails with EXDEV, forcing the copy.
DocfileFiles::FaultHook Failing(Step step, int error, std::string where, bool crossDevice, std::string source,
                                bool noLinks = false)
{
    // Captures by value, because the hook outlives the arguments. An error of 0 makes the chosen
    // step run normally, which leaves just the EXDEV and missing-link effects; the success test
    // relies on this.
    return [=](Step s, const std::string& path) {
        if (noLinks && s == Step::Link)
            return EPERM;
        // Comes before the general test, so a case that also fails Step::Rename still gets its
        // copy. In "copy: final rename refused" the source's rename returns EXDEV, then the rename
        // of the ".vqs-" path returns EBUSY.
        if (crossDevice && s == Step::Rename && path == source)
            return EXDEV;
        if (s == step && (where.empty() || path.find(where) != std::string::npos))
            return error;
        return 0;
    };
}

TEST(DocfileFiles, EveryFailureLeavesTheCaseFileAsItWas)
{
    struct Case {
        const char* name;
        bool replace;
        bool crossDevice;
        bool targetExists;
        Step step;
        int error;
        const char* where;  // part of the failing path ("" any)
        bool noLinks = false;  // the volume has no hard links
    };
    // The path filters tell apart the steps of one run: "pending" matches the source, ".vqs-" the
    // copy made beside the target and "ZVK" the backup. The backup case needs noLinks, since a
    // hard link would keep the old content without writing its bytes.
    const Case cases[] = {
        {"move: source not flushed", false, false, true, Step::Sync, EIO, "pending"},
        {"move: rename refused", false, false, true, Step::Rename, EACCES, ""},
        {"move: new file, rename refused", false, false, false, Step::Rename, EACCES, ""},
        {"copy: folder read-only", false, true, true, Step::CreateTemp, EROFS, ""},
        {"copy: disk full", false, true, true, Step::Write, ENOSPC, ""},
        {"copy: flush fails", false, true, true, Step::Sync, EIO, ".vqs-"},
        {"copy: final rename refused", false, true, true, Step::Rename, EBUSY, ".vqs-"},
        {"replace: no backup possible", true, false, true, Step::Link, EROFS, ""},
        {"replace: backup copy on a full disk", true, false, true, Step::Write, ENOSPC, "ZVK", true},
        {"replace: rename refused", true, false, true, Step::Rename, EPERM, ""},
        {"replace: copy disk full", true, true, true, Step::Write, ENOSPC, ""},
        {"replace: copy final rename refused", true, true, true, Step::Rename, EBUSY, ".vqs-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("docfile_files");
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "cases");
        const fs::path source = dir / "data" / "pending.vqs", target = dir / "cases" / "case.vqs";
        Write(source, std::string(3 << 20, 'n'));
        if (c.targetExists)
            Write(target, "old case");
        // Taken after the old target is written. With no target the set is empty, so the
        // comparison after the call also shows that the failed move created no case file.
        const auto before = Names(dir / "cases");
        std::wstring error;
        bool ok;
        {
            HookGuard hook(Failing(c.step, c.error, c.where, c.crossDevice, source.string(), c.noLinks));
            ok = c.replace ? DocfileFiles::Replace(W(source), W(target), error)
                           : DocfileFiles::Move(W(source), W(target), error);
        }
        EXPECT_FALSE(ok);
        // The reported cause must be the injected one, not the EXDEV that merely led to the copy.
        EXPECT_EQ(error, Unicode::FromUtf8(std::strerror(c.error)));
        EXPECT_EQ(Names(dir / "cases"), before);
        if (c.targetExists) {
            EXPECT_EQ(Read(target), "old case");
        }
        EXPECT_EQ(Read(source).size(), size_t(3 << 20));
    }
}

TEST(DocfileFiles, MovesAndReplacesOnTheSameAndAcrossDevices)
{
    for (bool crossDevice : {false, true}) {
        SCOPED_TRACE(crossDevice);
        TempDir dir("docfile_files");
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "cases");
        const fs::path source = dir / "data" / "pending.vqs", target = dir / "cases" / "case.vqs";
        HookGuard hook(Failing(Step::Link, 0, "", crossDevice, source.string()));
        std::wstring error, backup;

        Write(source, "first");
        ASSERT_TRUE(DocfileFiles::Move(W(source), W(target), error)) << Unicode::ToUtf8(error);
        EXPECT_EQ(Read(target), "first");
        EXPECT_FALSE(fs::exists(source));
        Write(source, "second");
        ASSERT_TRUE(DocfileFiles::Move(W(source), W(target), error));  // over an existing file
        EXPECT_EQ(Read(target), "second");

        Write(source, "third");
        ASSERT_TRUE(DocfileFiles::Replace(W(source), W(target), error, &backup)) << Unicode::ToUtf8(error);
        EXPECT_EQ(Read(target), "third");
        EXPECT_FALSE(fs::exists(source));
        const fs::path b = Unicode::ToUtf8(backup);
        EXPECT_EQ(b.parent_path(), dir / "cases");
        EXPECT_EQ(b.filename().string().substr(0, 3), "ZVK");
        EXPECT_EQ(Read(b), "second");
        EXPECT_EQ(Names(dir / "cases"), (std::set<std::string>{"case.vqs", b.filename().string()}));

        // a volume without hard links gets a copied backup
        {
            HookGuard noLinks(Failing(Step::Link, EPERM, "", crossDevice, source.string()));
            Write(source, "fifth");
            ASSERT_TRUE(DocfileFiles::Replace(W(source), W(target), error, &backup)) << Unicode::ToUtf8(error);
            EXPECT_EQ(Read(target), "fifth");
            EXPECT_EQ(Read(fs::path(Unicode::ToUtf8(backup))), "third");
        }
        // The inner guard cleared the hook on leaving its scope; without this line the last check
        // would run without the simulated device boundary.
        HookGuard restore(Failing(Step::Link, 0, "", crossDevice, source.string()));

        // a missing case file cannot be replaced, and the replacement stays
        Write(source, "fourth");
        EXPECT_FALSE(DocfileFiles::Replace(W(source), W(dir / "cases" / "gone.vqs"), error));
        EXPECT_EQ(Read(source), "fourth");
    }
}

TEST(DocfileFiles, FileSizeLimitFailsTheCopyAndKeepsTheCase)
{
    TempDir dir("docfile_files");
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "cases");
    const fs::path source = dir / "data" / "pending.vqs", target = dir / "cases" / "case.vqs";
    Write(source, std::string(2 << 20, 'n'));
    Write(target, "old case");
    // A child takes the limit because RLIMIT_FSIZE holds for the whole process and a lowered hard
    // limit cannot be raised again without privilege. It leaves through _exit, so the TempDir
    // destructor does not run there and remove the folder the parent checks.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit is 1 MiB and the source 2 MiB, so the copy stops partway. With SIGXFSZ ignored
        // the write returns EFBIG instead of the signal ending the child.
        rlimit limit{1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Forces the copy; a plain rename writes no file data and would not meet the limit.
        DocfileFiles::SetFaultHook(Failing(Step::Link, 0, "", true, source.string()));
        std::wstring error;
        const bool ok = DocfileFiles::Replace(W(source), W(target), error);
        ::_exit(!ok && error == Unicode::FromUtf8(std::strerror(EFBIG)) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Read(target), "old case");
    EXPECT_EQ(Names(dir / "cases"), (std::set<std::string>{"case.vqs"}));
    EXPECT_EQ(Read(source).size(), size_t(2 << 20));
}

} // namespace
