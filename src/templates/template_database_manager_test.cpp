/*
 * Drives CTemplateDatabaseManager end to end against a real SQLite database and real files in a
 * temporary folder, with fakes for the host, the dialogs and the drive check. A test typically
 * creates the database, stores rows through PutTemplate, InsertTemplateFromMetadata or
 * RunTemplateWork, and reads the outcome back as JSON text, row ids or files on disk. Bulk work
 * hangs on two settings: CreateTemplateDatabase raises LoadTemplates, RefreshTemplateDatabase
 * raises UpdateTemplates, and the next RunTemplateWork does the job and clears the flag. The calls
 * that return a number give 0 for success and 6 for a refused row.
 */
#include "templates/template_database_manager.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

#include "core/settings_mgr.h"
#include "document/marquee_scope.h"
#include "platform/xml/xml_cursor.h"
#include "templates/template_test_util.h"
#include "tests/support/string_table.h"

namespace {

using namespace template_test;
namespace fs = std::filesystem;
using GlobalUtil::FromUtf8;
using GlobalUtil::ToUtf8;

// GoogleTest builds a fresh fixture for each test, so folder, settings and database start anew and
// tests may reuse names such as T/a.svg.
class TemplateManager : public ::testing::Test {
protected:
    test_strings::ScopedStringTable strings;
    TemplateManager()
        : manager(dir.File("shared/System/Templates/DB"), dir.File("shared"), settings)
    {
        // The store files rows under the locale and picks its full-text index by it, so a fixed
        // locale makes lists and searches independent of the machine that runs the tests.
        manager.SetDatabaseLocale("en-US");
    }
    // Writes the bytes below the temporary folder and returns the full path as narrow text, the
    // form in which PutTemplate and the source column take it.
    std::string Put(const std::string& name, const std::string& bytes)
    {
        const auto p = dir.Write(name, bytes);
        return p.string();
    }
    // Lets Python parse the text, so broken JSON cannot pass as a match. The hook replaces each
    // object by the list of its keys, which checks the presence and order of the keys and leaves
    // the values out.
    std::string Json(const std::string& text)
    {
        const auto f = dir.Write("json.txt", text);
        return template_test::Run("/usr/bin/python3 -c \"import json,sys; print(json.load(open(sys.argv[1]), "
                   "object_pairs_hook=lambda p: [k for k, v in p]))\" '" + f.string() + "'");
    }
    // The default is 0, so a flag that was never written and one that was cleared look alike here.
    int Setting(const wchar_t* key) { return settings.GetProfileIntW(L"PrivTemplates", key, 0); }

    // Members are built in this order and destroyed in reverse. The manager comes last because its
    // constructor takes paths from dir and the settings object, and both must outlive it.
    InstalledFakes fakes;
    TempDir dir;
    CSettingsMgr settings;
    CTemplateDatabaseManager manager;
};

TEST_F(TemplateManager, JsonListsAndGroups)
{
    ASSERT_TRUE(manager.CreateTemplateDatabase());
    EXPECT_EQ(Setting(L"LoadTemplates"), 1);
    EXPECT_EQ(manager.GetTemplatesInGroup(""), "[]");
    EXPECT_EQ(manager.GetTemplateGroups(), "[]");
    // "Bridges" and "bridges" are one group to the store, whose groupName column ignores letter
    // case. That is why four templates give three groups below, under the spelling "Bridges".
    ASSERT_TRUE(manager.PutTemplate(Put("T/a.svg", TemplateSvg("Bridges", "Arch", "sdescription=\"\"")), ""));
    ASSERT_TRUE(manager.PutTemplate(Put("T/b.svg", TemplateSvg("bridges", "Beam", "skeywords=\"steel\"")), ""));
    ASSERT_TRUE(manager.PutTemplate(Put("T/c.svg", TemplateSvg("Zebra", "Crossing")), ""));
    ASSERT_TRUE(manager.PutTemplate(Put("T/d.svg", TemplateSvg("apple", "Orchard")), ""));

    const std::string list = manager.GetTemplatesInGroup("");
    EXPECT_EQ(Json(list), "[['templateId', 'name', 'description', 'keywords'], ['templateId', 'name', 'description', "
                          "'keywords'], ['templateId', 'name', 'description', 'keywords'], ['templateId', 'name', "
                          "'description', 'keywords']]\n");
    // The list is sorted by name without regard to case, so "Arch" leads. It also went in first,
    // which gives it the id 1, and its empty description still shows up as an empty string.
    EXPECT_NE(list.find("\n    {\n        \"templateId\": \"1\",\n        \"name\": \"Arch\",\n        "
                        "\"description\": \"\","),
              std::string::npos)
        << list;
    const std::string groups = manager.GetTemplateGroups();
    const auto groupFile = dir.Write("groups.json", groups);
    // The expected order is by character code, capitals before small letters, although the store's
    // own group query sorts without regard to case.
    EXPECT_EQ(template_test::Run("/usr/bin/python3 -c \"import json,sys; print(json.load(open(sys.argv[1])))\" '"
                                 + groupFile.string() + "'"),
              "['Bridges', 'Zebra', 'apple']\n");
    EXPECT_NE(manager.GetSearchTemplates("steel", "").find("Beam"), std::string::npos);
    // The group Zebra exists but holds no hit for the word, so the answer is an empty JSON list
    // and not an empty string.
    EXPECT_EQ(manager.GetSearchTemplates("steel", "Zebra"), "[]");
    EXPECT_EQ(manager.GetTemplateSvg("99"), L"");
    std::string error;
    // An id that is not a number behaves like an unknown one: the path is empty and no error is
    // reported.
    EXPECT_EQ(manager.GetTemplateSourcePath("abc", error), L"");
    EXPECT_EQ(error, "");

    manager.CloseTemplateDatabase();
    // A closed database gives an empty string for template lists but still "[]" for groups. A
    // search also says why, through the error text of the store.
    EXPECT_EQ(manager.GetTemplatesInGroup(""), "");
    EXPECT_EQ(manager.GetTemplateGroups(), "[]");
    EXPECT_EQ(manager.SearchTemplatesJson("x", "", error), "");
    EXPECT_EQ(error, "Template database is closed.");
}

TEST_F(TemplateManager, FolderDeletesAndOrphans)
{
    manager.OpenDatabase(ToUtf8(manager.GetDatabaseFolder()), *std::make_unique<std::string>());
    const std::string root = (dir.path() / "x").string();
    // Two rows lie directly in T, one of them under the spelling t, one in a subfolder of T and
    // one in U. No such files exist on disk yet, as the insert works from the metadata alone.
    for (const char* rel : {"/T/a.svg", "/t/B.svg", "/T/Sub/c.svg", "/U/d.svg"}) {
        SvgTemplateMetadata m;
        m.templateAttributes["sname"] = rel;
        m.source = root + rel;
        m.svg = "<svg/>";
        std::string error;
        ASSERT_EQ(manager.InsertTemplateFromMetadata(m, error), 0) << error;
    }
    // The delete matches the folder without regard to case, so /t/B.svg goes along with /T/a.svg.
    // It does not reach into subfolders, so /T/Sub/c.svg stays.
    manager.DeleteTemplatesInFolders({root + "/T"});
    std::string error;
    EXPECT_TRUE(manager.FindTemplateIdBySource(root + "/T/a.svg", error).empty());
    EXPECT_TRUE(manager.FindTemplateIdBySource(root + "/t/B.svg", error).empty());
    EXPECT_FALSE(manager.FindTemplateIdBySource(root + "/T/Sub/c.svg", error).empty());

    // files that exist count; a name changed only in letter case is an orphan
    dir.Write("x/T/Sub/c.svg", "x");
    // The row says d.svg while the disk has D.svg. On a file system that tells case apart the
    // stored path therefore has no file, which makes it the one orphan expected.
    dir.Write("x/U/D.svg", "x");
    CTemplateDatabaseManager::OrphanMap orphans;
    CTemplateDatabaseManager::MessageList messages;
    EXPECT_EQ(manager.FindOrphanedTemplates({{root + "/T", ""}, {root + "/U", ""}}, orphans, messages), 0);
    EXPECT_EQ(orphans.size(), 1u);
    EXPECT_EQ(orphans.begin()->first, root + "/U/d.svg");

    // Deleting something that is not stored counts as success, both by id and by source path.
    EXPECT_EQ(manager.DeleteTemplateById("424242", error), 0);
    EXPECT_TRUE(manager.DeleteTemplateFromDB(FromUtf8(root + "/nothing.svg")));

    manager.CloseDatabase();
    // A second manager on the same folder but with another locale. The row for c.svg was stored
    // under en-US and the lookup by source filters by locale, so it is not found, and that is no
    // error. The first manager is closed beforehand.
    CTemplateDatabaseManager german(manager.GetDatabaseFolder(), dir.File("shared"), settings);
    german.SetDatabaseLocale("de-DE");
    german.OpenDatabase(ToUtf8(manager.GetDatabaseFolder()), error);
    EXPECT_EQ(german.FindTemplateIdBySource(root + "/T/Sub/c.svg", error), "");
    EXPECT_EQ(error, "");
}

TEST_F(TemplateManager, TemplateFoldersFromSettings)
{
    const std::wstring a = dir.File("A"), b = dir.File("B"), four = dir.File("Four");
    for (const char* f : {"A", "B", "Four"})
        fs::create_directories(dir.path() / f);
    settings.WriteProfileStringW(L"BaseDrawings", L"Folder1", a);
    settings.WriteProfileStringW(L"BaseDrawings", L"Folder1Name", L"GroupA");
    // The folder A is registered twice, as Folder1 of BaseDrawings and as Folder2 of
    // PrivTemplates. It must appear once, with the group name of the BaseDrawings entry.
    settings.WriteProfileStringW(L"PrivTemplates", L"Folder2", a);
    settings.WriteProfileStringW(L"PrivTemplates", L"Folder2Name", L"GroupB");
    settings.WriteProfileStringW(L"PrivTemplates", L"Folder4", four);
    settings.WriteProfileStringW(L"BaseDrawings", L"Folder2", dir.File("missing"));
    settings.WriteProfileStringW(L"BaseDrawings", L"Folder3", L"/net/share/T");
    // Stands in for the drive test: paths below /net/ count as not local. Such a folder stays in
    // the list although it does not exist, while a missing local folder moves to the dropped ones.
    manager.SetLocalDriveCheck([](std::wstring_view p) { return !p.empty() && p.rfind(L"/net/", 0) != 0; });

    manager.CollectTemplateFoldersAndGroupNames();
    auto folders = manager.GetTemplateFolders();
    // The two are A and /net/share/T. The size is checked before the subscript on the next line,
    // which would add an entry if the key were absent.
    EXPECT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[ToUtf8(a)], "GroupA");
    EXPECT_EQ(folders.count(ToUtf8(four)), 0u); // Folder4 only while Folder1 is set
    EXPECT_EQ(folders.count("/net/share/T"), 1u);
    auto dropped = manager.GetDroppedFolders();
    EXPECT_EQ(dropped.count(ToUtf8(dir.File("missing"))), 1u);
    EXPECT_EQ(dropped.count(ToUtf8(dir.File("shared/System/Template/"))), 1u);

    // Setting Folder1 in PrivTemplates brings in two folders at once, B itself and the Folder4
    // entry that was passed over before.
    settings.WriteProfileStringW(L"PrivTemplates", L"Folder1", b);
    manager.CollectTemplateFoldersAndGroupNames();
    folders = manager.GetTemplateFolders();
    EXPECT_EQ(folders.count(ToUtf8(b)), 1u);
    EXPECT_EQ(folders.count(ToUtf8(four)), 1u);

    // An empty path must not be added. The size check below relies on it: one entry removed and
    // none added leaves one fewer than before.
    manager.AddDroppedFolder(L"");
    manager.RemoveDroppedFolder(dir.File("missing"));
    EXPECT_EQ(manager.GetDroppedFolders().size(), dropped.size() - 1);
}

TEST_F(TemplateManager, RunsLoadThenUpdateWithMessage)
{
    settings.WriteProfileStringW(L"PrivTemplates", L"Folder1", dir.File("T"));
    Put("T/a.svg", TemplateSvg("G", "A"));
    Put("T/Sub/b.svg", DiagramSvg());
    ASSERT_TRUE(manager.CreateTemplateDatabase());
    // The first run after the database was created is the load. It reads the configured folder
    // with its subfolder and takes the LoadTemplates flag back to 0.
    manager.RunTemplateWork();
    EXPECT_EQ(Setting(L"LoadTemplates"), 0);
    // b.svg lands in the group Sub under the name b, which are the names of its folder and of the
    // file without its extension.
    EXPECT_NE(manager.GetTemplatesInGroup("Sub").find("\"name\": \"b\""), std::string::npos);
    EXPECT_GE(fakes.host->ticks.load(), 2);

    // an update run on another thread posts its message to the user-interface thread
    const int fd = ::open((dir.path() / "T" / "a.svg").c_str(), O_RDONLY);
    // A flock belongs to the open file description, so a lock taken here also conflicts with
    // another open of a.svg within this same process. That makes the file unreadable for the
    // update until fd is closed.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    manager.RefreshTemplateDatabase(true);
    EXPECT_EQ(Setting(L"UpdateTemplates"), 1);
    // The refresh empties the list at once, and nothing is listed again until RunTemplateWork has
    // run.
    EXPECT_EQ(manager.GetTemplatesInGroup(""), "[]");
    std::thread([&] { manager.RunTemplateWork(); }).join();
    ::close(fd);
    EXPECT_EQ(Setting(L"UpdateTemplates"), 0);
    EXPECT_TRUE(fakes.host->Shown().empty());
    // The worker thread only queued its message, as the empty list before shows. Running the queue
    // here plays the part of the user-interface thread.
    fakes.host->RunPosted();
    EXPECT_EQ(fakes.host->Shown(), std::vector<std::wstring>{L"41017/16"});
    EXPECT_EQ(manager.GetProblemItems().count(dir.File("T/a.svg")), 1u);

    // With the lock gone the same update succeeds. It runs on the test's own thread this time, so
    // its message appears without RunPosted, and it is a different message from the failure above.
    manager.RefreshTemplateDatabase(true);
    manager.RunTemplateWork();
    EXPECT_EQ(fakes.host->Shown().back(), L"40837/64");
    EXPECT_NE(manager.GetTemplatesInGroup("G").find("\"A\""), std::string::npos);
}

// The busy dialog of the process slot, as a log of its life.
class LoggedBusyDialog : public IMarqueeDialog {
public:
    // Logs the opening in the constructor and the closing in DestroyWindow, not in a destructor. A
    // "close" in the log therefore proves that the window was taken down on purpose. The log is
    // held by reference and must outlive the dialog.
    LoggedBusyDialog(std::vector<std::wstring>& log, uint32_t caption) : m_log(log)
    {
        m_log.push_back(L"open " + std::to_wstring(caption));
    }
    void ShowIfDue() override {}
    bool HasWindow() const override { return false; }
    void PumpMessages() override {}
    void DestroyWindow() override { m_log.push_back(L"close"); }

private:
    std::vector<std::wstring>& m_log;
};

// Writes messages into the same log as the busy dialog, so a test can compare the order of the
// two. The base class is called first and keeps its own counts and list of shown messages.
class BusyLoggingHost : public FakeHost {
public:
    explicit BusyLoggingHost(std::vector<std::wstring>& log) : m_log(log) {}
    void MarqueeTick() override
    {
        FakeHost::MarqueeTick();
        // Counts the ticks that arrive while the process-wide slot holds a dialog, which shows
        // that the work itself ran under the indicator.
        if (kMarqueeSlot::Default().GetDialog())
            ++ticksUnderDialog;
    }
    void DisplayMessageById(uint32_t id, uint32_t type) override
    {
        FakeHost::DisplayMessageById(id, type);
        m_log.push_back(L"message " + std::to_wstring(id));
    }
    int ticksUnderDialog = 0;

private:
    std::vector<std::wstring>& m_log;
};

TEST_F(TemplateManager, RunsUnderProcessingIndicatorOnUiThread)
{
    std::vector<std::wstring> log;
    kMarqueeSlot& slot = kMarqueeSlot::Default();
    // The slot is shared by the whole process, so its factory and query must be taken out again
    // even when an ASSERT leaves the test early. The factory refers to log, and as restore is
    // declared after log it is destroyed first.
    struct SlotRestore {
        kMarqueeSlot& slot;
        ~SlotRestore()
        {
            slot.SetDialogFactory({});
            slot.SetUserInterfaceQuery({});
        }
    } restore{slot};
    // The query says yes on any thread, so it is not what keeps the dialog away in the background
    // run at the end.
    slot.SetUserInterfaceQuery([] { return true; });
    slot.SetDialogFactory([&log](uint32_t caption, uint32_t, bool) -> std::unique_ptr<IMarqueeDialog> {
        return std::make_unique<LoggedBusyDialog>(log, caption);
    });
    auto host = std::make_shared<BusyLoggingHost>(log);
    SetTemplateHost(host);

    settings.WriteProfileStringW(L"PrivTemplates", L"Folder1", dir.File("T"));
    Put("T/a.svg", TemplateSvg("G", "A"));
    ASSERT_TRUE(manager.CreateTemplateDatabase());
    manager.RunTemplateWork(); // load
    EXPECT_EQ(log, (std::vector<std::wstring>{L"open 5450", L"close"}));
    EXPECT_GE(host->ticksUnderDialog, 1);
    log.clear();
    // Neither a load nor an update is pending now, so the run compares folders and database. It
    // shows the indicator too but reports nothing.
    manager.RunTemplateWork(); // synchronise
    EXPECT_EQ(log, (std::vector<std::wstring>{L"open 5450", L"close"}));
    log.clear();
    manager.RefreshTemplateDatabase(true);
    manager.RunTemplateWork(); // update: the message comes after the indicator has gone
    EXPECT_EQ(log, (std::vector<std::wstring>{L"open 5450", L"close", L"message 40837"}));
    log.clear();
    manager.RefreshTemplateDatabase(false);
    std::thread([&] { manager.RunTemplateWork(); }).join();
    EXPECT_TRUE(log.empty()); // a background run shows nothing
    EXPECT_FALSE(slot.GetDialog());
}

TEST_F(TemplateManager, NonDiagramAndDuplicateSources)
{
    ASSERT_TRUE(manager.CreateTemplateDatabase());
    // A drawing with neither diagram marks nor template metadata is refused, and so is a real
    // diagram whose file does not end in .svg.
    EXPECT_FALSE(manager.PutTemplate(Put("T/plain.svg", "<svg><g/></svg>"), ""));
    EXPECT_FALSE(manager.PutTemplate(Put("T/x.txt", DiagramSvg()), ""));
    // Template metadata without the diagram marks (as the editor page writes a diagram it
    // started) is listed; the same drawing without metadata is refused and left alone.
    const std::string page = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 80 60\"><metadata>"
                             "<template sgroup=\"Skid Marks\" sname=\"Skid\"/></metadata><rect width=\"4\"/></svg>";
    EXPECT_TRUE(manager.PutTemplate(Put("T/skid.svg", page), ""));
    EXPECT_NE(manager.GetTemplatesInGroup("Skid Marks").find("\"Skid\""), std::string::npos);
    const std::string bare = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"4\"/></svg>";
    const std::string barePath = Put("T/bare.svg", bare);
    EXPECT_FALSE(manager.PutTemplate(barePath, ""));
    EXPECT_FALSE(manager.IsTemplateInDB(FromUtf8(barePath)));
    std::ifstream in(barePath);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bare);
    const std::string upper = Put("T/Plan.svg", TemplateSvg("G", "One"));
    // Two separate files on disk, but one and the same source to the store, whose unique index on
    // source ignores letter case.
    const std::string lower = Put("T/plan.svg", TemplateSvg("G", "Two"));
    EXPECT_TRUE(manager.PutTemplate(upper, ""));
    std::string error;
    // plan.svg beside Plan.svg meets the unique index; Plan.svg keeps its row
    EXPECT_EQ(manager.PutTemplateFile(lower, "", error), 6);
    EXPECT_NE(error.find("constraint failed"), std::string::npos) << error;
    EXPECT_FALSE(manager.PutTemplate(lower, ""));
    EXPECT_TRUE(manager.PutTemplate(upper, ""));
    // Reports true for plan.svg although it was refused, because the lookup finds the row of
    // Plan.svg. The group list below confirms that this row still carries the name One.
    EXPECT_TRUE(manager.IsTemplateInDB(FromUtf8(lower)));
    EXPECT_NE(manager.GetTemplatesInGroup("G").find("One"), std::string::npos);
    EXPECT_EQ(manager.GetTemplatesInGroup("G").find("Two"), std::string::npos);
    error.clear();

    SvgTemplateMetadata m;
    m.templateAttributes["sname"] = "n";
    // A description alone is enough to give the template a location, and the missing coordinates
    // read as 0. The search at 0.001 degrees, about 111 metres away on either axis, therefore
    // finds it.
    m.locationAttributes["sdescription"] = "only";
    m.source = Put("T/loc.svg", "x");
    m.svg = "<svg/>";
    EXPECT_EQ(manager.InsertTemplateFromMetadata(m, error), 0);
    EXPECT_NE(manager.GetTemplatesByLocation(0.001, 0.001).find("\"name\": \"n\""), std::string::npos);
    // A new source path, so that the refusal below can come from the latitude and not from the
    // unique index.
    m.source = Put("T/loc2.svg", "x");
    m.locationAttributes["nlatitude"] = "95";
    EXPECT_EQ(manager.InsertTemplateFromMetadata(m, error), 6);
    EXPECT_EQ(error, "latitude must a number between - -90 and 90.");
    // The limits are themselves excluded, so 90 and 180 are refused and the answer is an empty
    // string, not an empty list.
    EXPECT_EQ(manager.GetTemplatesByLocation(90, 180), "");
}

TEST_F(TemplateManager, LocationNumbersReadAsCNumbers)
{
    ASSERT_TRUE(manager.CreateTemplateDatabase());
    struct Case {
        const char* latitude;
        int result;
        double stored;
    };
    // Reading stops at the first character that does not fit: "12,5" gives 12 and "47.5 N" gives
    // 47.5. Text without a leading number gives 0, and hexadecimal works, 0x1p4 being 1 times 2 to
    // the power 4, so 16. Numbers too large for a double are refused like any latitude out of
    // range.
    const Case cases[] = {
        {"47.5", 0, 47.5},      {" +47.5 N", 0, 47.5}, {"12,5", 0, 12},  {"north", 0, 0},
        {"0x1p4", 0, 16},       {"", 0, 0},            {"1e999", 6, 0}, {"-1e999", 6, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latitude);
        SvgTemplateMetadata m;
        m.templateAttributes["sname"] = "n";
        m.locationAttributes["nlatitude"] = c.latitude;
        m.locationAttributes["nlongitude"] = "8";
        // Each case gets a file name of its own, since a second row with the same source would be
        // refused for that reason alone.
        m.source = Put("T/loc" + std::to_string(n++) + ".svg", "x");
        m.svg = "<svg/>";
        std::string error;
        ASSERT_EQ(manager.InsertTemplateFromMetadata(m, error), c.result) << error;
        const std::string id = manager.FindTemplateIdBySource(m.source, error);
        if (c.result != 0) {
            EXPECT_EQ(error, "latitude must a number between - -90 and 90.");
            // The refused insert must leave no row behind.
            EXPECT_EQ(id, "");
            continue;
        }
        const tdb::Template stored = manager.GetTemplateById(id, error);
        EXPECT_TRUE(stored.location.present);
        EXPECT_DOUBLE_EQ(stored.location.latitude, c.stored);
        EXPECT_DOUBLE_EQ(stored.location.longitude, 8);
    }
    // An edited document whose template is no longer stored changes nothing.
    XmlCursor doc;
    ASSERT_TRUE(doc.SetDoc(L"<svg><metadata><template sgroup=\"G\" sname=\"Gone\"/></metadata></svg>"));
    EXPECT_FALSE(manager.UpdateTemplateFromDocument("987654", doc));
    EXPECT_EQ(manager.GetTemplatesInGroup("G"), "[]");
}

TEST_F(TemplateManager, DamagedDatabaseLeavesProgramWithoutTemplates)
{
    // These bytes are no SQLite file, so opening fails with an error. The store deletes its folder
    // only when it can read a schema version and finds the wrong one, which is why the damaged
    // file must still be there unchanged.
    const std::string junk(2048, 'z');
    dir.Write("shared/System/Templates/DB/svgTemplates.db", junk);
    EXPECT_FALSE(manager.CreateTemplateDatabase());
    EXPECT_EQ(dir.Read("shared/System/Templates/DB/svgTemplates.db"), junk);
    EXPECT_EQ(manager.GetTemplatesInGroup(""), "");
    EXPECT_FALSE(manager.IsTemplateInDB(L"/x.svg"));
}

TEST_F(TemplateManager, EditorActions)
{
    ASSERT_TRUE(manager.CreateTemplateDatabase());
    // Paths below /net/ count as not local, which leads the edit check to the message about the
    // network drive.
    manager.SetLocalDriveCheck([](std::wstring_view p) { return !p.empty() && p.rfind(L"/net/", 0) != 0; });
    std::wstring message = L"keep";
    const std::string a = Put("T/a.svg", TemplateSvg("G", "A"));
    EXPECT_TRUE(manager.IsTemplateFileEditable(FromUtf8(a), message));
    // An editable file must leave the caller's message as it was.
    EXPECT_EQ(message, L"keep");
    EXPECT_FALSE(manager.IsTemplateFileEditable(L"/net/share/a.svg", message));
    EXPECT_EQ(message, L"Template file is in an unavailable network drive.");
    // A local path whose folder cannot be written to (here: missing) is refused for
    // permission; one that cannot be split leaves the message alone.
    struct Refused {
        std::wstring path;
        const wchar_t* message;
    } refused[] = {{FromUtf8((dir.path() / "gone" / "x.svg").string()), L"You do not have permission to edit this template"},
                   {L"x.svg", L"keep"}};
    for (const Refused& r : refused) {
        message = L"keep";
        EXPECT_FALSE(manager.IsTemplateFileEditable(r.path, message)) << ToUtf8(r.path);
        EXPECT_EQ(message, r.message) << ToUtf8(r.path);
    }

    // legacy-backed template: only Plan.qlpt (and a document twin) exist
    Put("T/Plan.qlpt", "legacy");
    Put("T/Plan.vqs", "legacy");
    manager.ProcessLegacyTemplate(dir.File("T/Plan.qlpt"), L"T", L"", true, false);
    std::string error;
    // The row is stored under the .svg name although only the legacy files exist. The checks after
    // the properties dialog depend on this.
    const std::string plan = manager.FindTemplateIdBySource((dir.path() / "T/Plan.svg").string(), error);
    ASSERT_FALSE(plan.empty());
    EXPECT_FALSE(fs::exists(dir.path() / "T/Plan.svg"));

    // properties: the dialog gets the first 50 characters; OK writes the file for good
    struct Dialog : ITemplatePropertiesDialog {
        bool ShowModal(XmlCursor& doc, std::wstring& name, const std::set<std::string>& groups, std::wstring& d,
                       std::wstring& k, std::wstring&) override
        {
            seenName = name;
            seenGroups = groups;
            name = L"Renamed";
            WriteTemplateMetadata(doc, name, d, k, L"Roads");
            return true;
        }
        std::wstring seenName;
        std::set<std::string> seenGroups;
    };
    auto dialog = std::make_shared<Dialog>();
    SetTemplatePropertiesDialog(dialog);
    const std::string longName(60, 'n');
    const std::string b = Put("T/b.svg", TemplateSvg("G", longName));
    ASSERT_TRUE(manager.PutTemplate(b, ""));
    EXPECT_TRUE(manager.ShowEditTemplateProperties(manager.FindTemplateIdBySource(b, error)));
    EXPECT_EQ(dialog->seenName, FromUtf8(std::string(50, 'n')));
    EXPECT_EQ(dialog->seenGroups.count("G"), 1u);

    // Saving the legacy-backed template creates the SVG file its row already points to, and then
    // removes both legacy files.
    EXPECT_TRUE(manager.ShowEditTemplateProperties(plan));
    EXPECT_TRUE(fs::exists(dir.path() / "T/Plan.svg"));
    EXPECT_FALSE(fs::exists(dir.path() / "T/Plan.qlpt"));
    EXPECT_FALSE(fs::exists(dir.path() / "T/Plan.vqs"));
    // local-name() is needed because the elements of an SVG file sit in a namespace, and a plain
    // name test would not match them.
    EXPECT_EQ(template_test::Run("xmllint --xpath 'string(//*[local-name()=\"template\"]/@sgroup)' '"
                  + (dir.path() / "T/Plan.svg").string() + "'"),
              "Roads\n");
    EXPECT_NE(manager.GetTemplatesInGroup("Roads").find("Renamed"), std::string::npos);

    // delete: legacy twins and row go, the SVG file stays when a twin existed
    Put("T/b.qlpt", "legacy");
    const std::string bId = manager.FindTemplateIdBySource(b, error);
    EXPECT_TRUE(manager.DeleteTemplate(bId));
    EXPECT_TRUE(fs::exists(b));
    EXPECT_FALSE(fs::exists(dir.path() / "T/b.qlpt"));
    EXPECT_EQ(manager.FindTemplateIdBySource(b, error), "");

    const std::string aId = manager.FindTemplateIdBySource(a, error);
    ASSERT_TRUE(manager.PutTemplate(a, ""));
    EXPECT_TRUE(manager.DeleteTemplate(manager.FindTemplateIdBySource(a, error)));
    EXPECT_FALSE(fs::exists(a));
    (void)aId;

    // a template deleted meanwhile: the task dialog with the network text
    EXPECT_FALSE(manager.DeleteTemplate("777"));
    EXPECT_EQ(fakes.host->Shown().back(),
              L"task/16:Template file is in an unavailable network drive.|Unable to edit template.|");
    // a file that vanished from a local folder
    const std::string c = Put("T/c.svg", TemplateSvg("G", "C"));
    ASSERT_TRUE(manager.PutTemplate(c, ""));
    const std::string cId = manager.FindTemplateIdBySource(c, error);
    // The row stays while its file disappears, so the delete has a valid id but nothing to remove.
    // It fails and names the path.
    fs::remove(c);
    EXPECT_FALSE(manager.DeleteTemplate(cId));
    EXPECT_EQ(fakes.host->Shown().back(), L"text/16:Unable to delete template file.\nFilename: " + FromUtf8(c));
}

// Saving new properties over a file that may not be written: the permission message, and
// the file and its row keep their metadata.
TEST_F(TemplateManager, EditPropertiesOfReadOnlyFileShowsPermissionMessage)
{
    ASSERT_TRUE(manager.CreateTemplateDatabase());
    struct Dialog : ITemplatePropertiesDialog {
        bool ShowModal(XmlCursor& doc, std::wstring& name, const std::set<std::string>&, std::wstring& d,
                       std::wstring& k, std::wstring&) override
        {
            // Both the name and the group are changed, so a row written by mistake would turn up
            // in the group Roads.
            name = L"Renamed";
            WriteTemplateMetadata(doc, name, d, k, L"Roads");
            return true;
        }
    };
    SetTemplatePropertiesDialog(std::make_shared<Dialog>());
    const std::string a = Put("T/a.svg", TemplateSvg("G", "A"));
    ASSERT_TRUE(manager.PutTemplate(a, ""));
    std::string error;
    const std::string id = manager.FindTemplateIdBySource(a, error);
    // Mode bits do not hold back the root user, so the result can differ when the tests run as
    // root.
    fs::permissions(a, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(manager.ShowEditTemplateProperties(id));
    fs::permissions(a, fs::perms::owner_all);
    EXPECT_EQ(fakes.host->Shown().back(),
              L"text/16:You do not have permission to edit this template\nFilename: " + FromUtf8(a));
    EXPECT_EQ(manager.GetTemplatesInGroup("Roads").find("Renamed"), std::string::npos);
}

} // namespace
