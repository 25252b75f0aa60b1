/*
 * Runs the template loads, updates and synchronisation on files in a temporary folder, with a fake
 * converter and host in place of the real ones. A typical test writes files below T, names T in
 * the settings, lets RunTemplateWork do the work and then compares the converter's recorded calls,
 * the database rows and the files left on disk. The recorded calls pile up in the shared fake, so
 * tests that check them after several runs clear them under its mutex in between. Other tests call
 * the manager's file operations directly, and the group test uses a manager of its own.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include "core/settings_mgr.h"
#include "templates/template_database_manager.h"
#include "templates/template_test_util.h"

namespace {

using namespace template_test;
namespace fs = std::filesystem;
using GlobalUtil::FromUtf8;
using GlobalUtil::ToUtf8;

class TemplateSync : public ::testing::Test {
protected:
    TemplateSync() : manager(dir.File("db"), dir.File("shared"), settings)
    {
        manager.SetDatabaseLocale("en-US");
        EXPECT_TRUE(manager.CreateTemplateDatabase());
    }
    // Runs a load (or update) over folder T with group.
    void Run(bool update, const std::wstring& group = L"")
    {
        settings.WriteProfileStringW(L"PrivTemplates", L"Folder1", dir.File("T"));
        settings.WriteProfileStringW(L"PrivTemplates", L"Folder1Name", group);
        settings.WriteProfileInt(L"PrivTemplates", update ? L"UpdateTemplates" : L"LoadTemplates", 1);
        if (update)
            settings.WriteProfileInt(L"PrivTemplates", L"LoadTemplates", 0);
        manager.RunTemplateWork();
    }
    // Turns the load off and writes no update request, which leaves the start-up synchronisation.
    // Folder1Name keeps whatever an earlier Run wrote.
    void Sync()
    {
        settings.WriteProfileInt(L"PrivTemplates", L"LoadTemplates", 0);
        settings.WriteProfileStringW(L"PrivTemplates", L"Folder1", dir.File("T"));
        manager.RunTemplateWork();
    }
    // rel is the SVG path even for a legacy template: Old.qlpt is stored as Old.svg, though a load
    // leaves no such file in the folder.
    bool Stored(const std::string& rel)
    {
        return manager.IsTemplateInDB(dir.File("T/" + rel));
    }
    bool Exists(const std::string& rel) { return fs::exists(dir.path() / "T" / rel); }
    std::vector<std::string> Calls()
    {
        std::lock_guard lock(fakes.converter->mutex);
        return fakes.converter->calls;
    }

    // Members are built in this order and destroyed in reverse. The manager is constructed from
    // dir and settings, so it has to stay last.
    InstalledFakes fakes;
    TempDir dir;
    CSettingsMgr settings;
    CTemplateDatabaseManager manager;
};

// An SVG takes precedence over a .qlpt file, and that over a legacy diagram. A load keeps the
// legacy files and removes the converted SVG; an update keeps the SVG and deletes the legacy
// files.
TEST_F(TemplateSync, TwinPrecedenceOnLoadAndUpdate)
{
    struct Case {
        std::vector<const char*> files;
        bool update;
        std::vector<std::string> converted;
        std::vector<const char*> existAfter;
        std::vector<const char*> goneAfter;
    };
    // In the last case the stems PLAN and Plan differ, so the files are not twins and both are
    // converted, PLAN.QLPT first because the .qlpt pass precedes the diagram pass. The group is T,
    // the folder's name, as none is configured.
    const Case cases[] = {
        {{"Plan.svg", "Plan.qlpt"}, false, {}, {"Plan.svg", "Plan.qlpt"}, {}},
        {{"Plan.svg", "Plan.qlpt"}, true, {}, {"Plan.svg"}, {"Plan.qlpt"}},
        {{"Plan.qlpt", "Plan.vqs"}, false, {"Plan.qlpt>T"}, {"Plan.qlpt", "Plan.vqs"}, {"Plan.svg"}},
        {{"Plan.vqs"}, false, {"Plan.vqs>T"}, {"Plan.vqs"}, {"Plan.svg"}},
        {{"Plan.qlpt"}, true, {"Plan.qlpt>T"}, {"Plan.svg"}, {"Plan.qlpt"}},
        {{"PLAN.QLPT", "Plan.hwd"}, false, {"PLAN.QLPT>T", "Plan.hwd>T"}, {"PLAN.QLPT"}, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        fs::remove_all(dir.path() / "T");
        {
            std::lock_guard lock(fakes.converter->mutex);
            fakes.converter->calls.clear();
        }
        for (const char* f : c.files)
            dir.Write(std::string("T/") + f, std::string(f).ends_with(".svg") ? TemplateSvg("G", "P") : "legacy");
        manager.RefreshTemplateDatabase(c.update);
        Run(c.update);
        EXPECT_EQ(Calls(), c.converted);
        for (const char* f : c.existAfter)
            EXPECT_TRUE(Exists(f)) << f;
        for (const char* f : c.goneAfter)
            EXPECT_FALSE(Exists(f)) << f;
        EXPECT_TRUE(Stored(c.files[0] == std::string("PLAN.QLPT") ? "PLAN.svg" : "Plan.svg"));
    }
}

TEST_F(TemplateSync, LoadTicksAfterEveryFileButAnUnreadableOne)
{
    // Plan.qlpt is converted, its twin Plan.vqs skipped, the locked Locked.svg unreadable.
    dir.Write("T/Plan.qlpt", "legacy");
    dir.Write("T/Plan.vqs", "legacy");
    dir.Write("T/Locked.svg", TemplateSvg("G", "L"));
    const int fd = ::open((dir.path() / "T/Locked.svg").c_str(), O_RDONLY);
    // An flock lock belongs to the open file description, so it conflicts with a lock tried
    // through another open of the file, even within the same process. Closing the descriptor
    // releases it.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    fakes.host->ticks = 0;
    Run(false);
    ::close(fd);
    EXPECT_EQ(Calls(), std::vector<std::string>{"Plan.qlpt>T"});
    // One tick for Plan.qlpt and one for Plan.vqs; the branch for an unreadable file continues
    // before its tick.
    EXPECT_EQ(fakes.host->ticks.load(), 2);
}

TEST_F(TemplateSync, GroupOfConvertedTemplates)
{
    dir.Write("T/Streets/A.vqs", "legacy");
    dir.Write("T/A.vqs", "legacy");
    Run(false, L"Private");
    auto calls = Calls();
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"A.vqs>Private", "A.vqs>Streets"}));
    EXPECT_NE(manager.GetTemplatesInGroup("Streets").find("\"A\""), std::string::npos);

    manager.RefreshTemplateDatabase(false);
    {
        std::lock_guard lock(fakes.converter->mutex);
        fakes.converter->calls.clear();
    }
    // Without a configured group the file in T itself falls back to the folder's name, while the
    // one in Streets is unaffected.
    Run(false, L"");
    calls = Calls();
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"A.vqs>Streets", "A.vqs>T"}));
}

// After a load has stored Plan, Gone, Kept and Old, the folder is changed, and the synchronisation
// has to tell rows that lost their template from rows that still have a source.
TEST_F(TemplateSync, SynchronisationKeepsAndDropsRows)
{
    dir.Write("T/Plan.svg", TemplateSvg("G", "Plan"));
    dir.Write("T/Gone.svg", TemplateSvg("G", "Gone"));
    dir.Write("T/Kept.svg", TemplateSvg("G", "Kept"));
    dir.Write("T/Old.qlpt", "legacy");
    dir.Write("T/bad.qlpt", "legacy");
    Run(false);
    EXPECT_TRUE(Stored("Old.svg"));
    EXPECT_FALSE(Stored("bad.svg"));
    EXPECT_TRUE(Exists("bad.qlpt"));

    fs::remove(dir.path() / "T/Gone.svg");
    fs::remove(dir.path() / "T/Kept.svg");
    // Kept now has only a legacy twin, which is enough for HasLegacyTwin to save its row. As the
    // row exists, Kept.qlpt is not converted either.
    dir.Write("T/Kept.qlpt", "legacy");
    // a template of a share that cannot be reached keeps its row
    SvgTemplateMetadata remote;
    remote.templateAttributes["sname"] = "Remote";
    remote.source = "/net/share/T/R.svg";
    remote.svg = "<svg/>";
    std::string error;
    ASSERT_EQ(manager.InsertTemplateFromMetadata(remote, error), 0);
    // Paths below /net/ count as not local, so the row of R.svg depends on IsDir for its folder,
    // which cannot be reached.
    manager.SetLocalDriveCheck([](std::wstring_view p) { return !p.empty() && p.rfind(L"/net/", 0) != 0; });
    {
        std::lock_guard lock(fakes.converter->mutex);
        fakes.converter->calls.clear();
    }
    Sync();
    EXPECT_FALSE(Stored("Gone.svg"));
    EXPECT_TRUE(Stored("Kept.svg"));
    EXPECT_TRUE(Stored("Plan.svg"));
    EXPECT_TRUE(Stored("Old.svg"));
    EXPECT_TRUE(manager.IsTemplateInDB(L"/net/share/T/R.svg"));
    // stored legacy templates are not converted again; failing ones are retried
    EXPECT_EQ(Calls(), std::vector<std::string>{"bad.qlpt>T"});

    // a dropped folder loses its rows
    fs::create_directories(dir.path() / "Other");
    settings.WriteProfileStringW(L"PrivTemplates", L"Folder1", dir.File("Other"));
    // Plan.svg is still on disk in T, so its row goes because the folder was dropped and not
    // because the file is missing.
    manager.AddDroppedFolder(dir.File("T"));
    manager.RunTemplateWork();
    EXPECT_FALSE(Stored("Plan.svg"));
}

TEST_F(TemplateSync, LegacyFileOperations)
{
    dir.Write("T/Plan.qlpt", "x");
    dir.Write("T/Plan.wvq", "x");
    std::set<std::wstring> twins;
    CTemplateDatabaseManager::CollectLegacyTwins(dir.File("T/Plan.svg"), twins);
    EXPECT_EQ(twins.size(), 2u);
    EXPECT_TRUE(CTemplateDatabaseManager::HasLegacyTwin(dir.File("T/Plan.svg")));
    // Plan.svg does not exist, so without force the call returns before it looks for twins.
    CTemplateDatabaseManager::DeleteLegacyTemplates(dir.File("T/Plan.svg"), false);
    EXPECT_TRUE(Exists("Plan.qlpt"));
    CTemplateDatabaseManager::DeleteLegacyTemplates(dir.File("T/Plan.svg"), true);
    EXPECT_FALSE(Exists("Plan.qlpt"));
    EXPECT_FALSE(Exists("Plan.wvq"));

    // without a converter a legacy file fails: nothing stored, nothing deleted
    SetLegacyTemplateConverter(nullptr);
    dir.Write("T/Solo.qlpt", "x");
    // The missing converter yields -1, and the method returns before the store and before the
    // false keepLegacy can delete anything.
    manager.ProcessLegacyTemplate(dir.File("T/Solo.qlpt"), L"T", L"", false, false);
    EXPECT_TRUE(Exists("Solo.qlpt"));
    EXPECT_FALSE(Stored("Solo.svg"));

    // an update never deletes a legacy file whose converted SVG could not be stored
    dir.Write("T/broken.qlpt", "x");
    manager.ProcessLegacyTemplate(dir.File("T/broken.qlpt"), L"T", L"", false, true);
    EXPECT_TRUE(Exists("broken.qlpt"));
    EXPECT_FALSE(Stored("broken.svg"));

    // the case document's save: the SVG is stored and its legacy twins go
    SetLegacyTemplateConverter(fakes.converter);
    // nor one whose converted SVG cannot be loaded (a failure without an error text)
    manager.ProcessLegacyTemplate(dir.File("T/broken.qlpt"), L"T", L"", false, true);
    EXPECT_TRUE(Exists("broken.qlpt"));
    EXPECT_FALSE(Stored("broken.svg"));
    dir.Write("T/Saved.svg", TemplateSvg("G", "Saved"));
    dir.Write("T/Saved.qlpt", "x");
    // Saved.svg exists, so the unforced deletion after the store goes ahead.
    EXPECT_TRUE(manager.PutSvgTemplate(dir.File("T/Saved.svg"), false));
    EXPECT_FALSE(Exists("Saved.qlpt"));
}

// A twin whose extension is written in capitals is still a twin: the SVG template keeps
// its precedence and is never overwritten by the converted legacy file.
TEST_F(TemplateSync, TwinsWithCapitalExtensions)
{
    struct Case {
        bool update;
        std::vector<const char*> existAfter;
        std::vector<const char*> goneAfter;
    };
    // The load marks both capital twins as processed when it stores Plan.svg; the update deletes
    // them right after the store.
    const Case cases[] = {
        {false, {"Plan.svg", "Plan.QLPT", "Plan.VQS"}, {}},
        {true, {"Plan.svg"}, {"Plan.QLPT", "Plan.VQS"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        fs::remove_all(dir.path() / "T");
        {
            std::lock_guard lock(fakes.converter->mutex);
            fakes.converter->calls.clear();
        }
        const std::string own = TemplateSvg("Mine", "Plan");
        dir.Write("T/Plan.svg", own);
        dir.Write("T/Plan.QLPT", "legacy");
        dir.Write("T/Plan.VQS", "legacy");
        manager.RefreshTemplateDatabase(c.update);
        Run(c.update);
        EXPECT_EQ(Calls(), std::vector<std::string>{});
        for (const char* f : c.existAfter)
            EXPECT_TRUE(Exists(f)) << f;
        for (const char* f : c.goneAfter)
            EXPECT_FALSE(Exists(f)) << f;
        EXPECT_EQ(dir.Read("T/Plan.svg"), own);
        EXPECT_TRUE(Stored("Plan.svg"));
    }
    // an update converts a lone legacy template for good and deletes it
    fs::remove_all(dir.path() / "T");
    dir.Write("T/Solo.QLPT", "legacy");
    manager.RefreshTemplateDatabase(true);
    Run(true);
    EXPECT_TRUE(Exists("Solo.svg"));
    EXPECT_FALSE(Exists("Solo.QLPT"));
    EXPECT_TRUE(Stored("Solo.svg"));

    std::set<std::wstring> twins;
    dir.Write("T/Plan.QLPT", "legacy");
    dir.Write("T/Plan.qlpt", "legacy");
    CTemplateDatabaseManager::CollectLegacyTwins(dir.File("T/Plan.svg"), twins);
    // Plan.qlpt is found by its exact spelling and Plan.QLPT through the folder listing. The two
    // are separate files only on a case-sensitive file system.
    EXPECT_EQ(twins, (std::set<std::wstring>{dir.File("T/Plan.QLPT"), dir.File("T/Plan.qlpt")}));
    // the stem is matched as written
    EXPECT_FALSE(CTemplateDatabaseManager::HasLegacyTwin(dir.File("T/PLAN.svg")));
}

// A file already at the SVG path beside a legacy file is never converted over: a plain
// drawing the database refuses, or a template that was locked while it was listed.
TEST_F(TemplateSync, ALegacyFileIsNotConvertedOverAFileAtItsSvgPath)
{
    const std::string plain = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"4\" height=\"4\"/></svg>";
    const std::string own = TemplateSvg("Mine", "Plan");
    struct Case {
        const char* run;  // "sync", "load", "update"
        // A reference, so plain and own have to be declared before cases and outlive it.
        const std::string& svg;
        bool locked;
    } cases[] = {
        {"sync", plain, false},
        {"load", own, true},
        {"update", own, true},
    };
    // The runs reach ProcessLegacyTemplate in different ways: the synchronisation because the
    // refused drawing leaves no row, the load and the update because a locked SVG does not mark
    // Plan.qlpt as processed. The existing Plan.svg then stops the conversion.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        fs::remove_all(dir.path() / "T");
        manager.RefreshTemplateDatabase(false);
        {
            std::lock_guard lock(fakes.converter->mutex);
            fakes.converter->calls.clear();
        }
        dir.Write("T/Plan.svg", c.svg);
        dir.Write("T/Plan.qlpt", "legacy");
        const int fd = c.locked ? ::open((dir.path() / "T/Plan.svg").c_str(), O_RDONLY) : -1;
        if (c.locked) {
            // The lock has to last through the whole run; it is released before the file is read
            // back.
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        }
        if (std::string(c.run) == "sync")
            Sync();
        else
            Run(std::string(c.run) == "update");
        if (fd >= 0)
            ::close(fd);
        EXPECT_EQ(Calls(), std::vector<std::string>{});
        EXPECT_EQ(dir.Read("T/Plan.svg"), c.svg);
        EXPECT_TRUE(Exists("Plan.qlpt"));
        EXPECT_FALSE(Stored("Plan.svg"));
    }
}

TEST_F(TemplateSync, ReadOnlyFolderConvertsIntoTemporaryFile)
{
    // Root bypasses the permission bits, so the folder would count as writable and no temporary
    // file would be used.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    dir.Write("T/Plan.qlpt", "legacy");
    ::chmod((dir.path() / "T").c_str(), 0555);
    Run(false);
    ::chmod((dir.path() / "T").c_str(), 0755);
    EXPECT_TRUE(Stored("Plan.svg"));
    std::lock_guard lock(fakes.converter->mutex);
    ASSERT_EQ(fakes.converter->targets.size(), 1u);
    EXPECT_EQ(fakes.converter->targets[0].find((dir.path() / "T").string()), std::string::npos);
    // A load does not keep the converted SVG, and that holds for the temporary file too.
    EXPECT_FALSE(fs::exists(fakes.converter->targets[0]));
    EXPECT_EQ(manager.GetProblemItems().count(dir.File("T")), 1u);
}

} // namespace

// Creates no database, since the group is worked out from the path and the configured folders.
TEST(TemplateGroups, ASavedTemplateIsFiledUnderItsFoldersGroupOrItsHoldingFoldersName)
{
    InstalledFakes fakes;
    TempDir dir;
    CSettingsMgr settings;
    CTemplateDatabaseManager manager(dir.File("db"), dir.File("shared"), settings);
    for (const char* folder : {"T/sub", "T/yards/x", "T2"})
        fs::create_directories(dir.path() / folder);
    settings.WriteProfileStringW(L"PrivTemplates", L"Folder1", dir.File("T"));
    settings.WriteProfileStringW(L"PrivTemplates", L"Folder1Name", L"Roads");
    // The trailing separator matters here: LastComponent has to drop it to get yards. No
    // Folder2Name is written, so this folder has no group.
    settings.WriteProfileStringW(L"PrivTemplates", L"Folder2", dir.File("T/yards") + L"/");
    // Has to follow the settings above and precede GroupOfTemplateFile, which works on the
    // collected folders.
    manager.CollectTemplateFoldersAndGroupNames();
    // T/yards/a.svg lies in both configured folders and T/yards/ is the longer path; its empty
    // group then gives the name yards instead of Roads.
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"T/crossing.svg", L"Roads"},     // the configured folder itself
        {"T/sub/crossing.svg", L"sub"},   // a folder below it
        {"T/yards/a.svg", L"yards"},      // the deeper configured folder, no group of its own
        {"T/yards/x/a.svg", L"x"},
        {"T2/a.svg", L""},                // a name that only begins like a template folder
        {"a.svg", L""},
    };
    for (const auto& [file, group] : cases)
        EXPECT_EQ(manager.GroupOfTemplateFile(dir.File(file)), group) << file;
}
