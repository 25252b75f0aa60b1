/*
 * Runs the template store against database files in temporary folders and checks results both
 * through the store's own calls and by SQL sent to the same file with the Sqlite helper. The small
 * helpers build a record that passes validation, turn a thrown exception into its text and reduce
 * a result list to names. The tests move from creating and rebuilding the database through writes
 * and query text to searches by text, group, locale and place. Tests share no database: a TempDir
 * belongs to one test or to one loop pass.
 */
#include "templates/template_database_sqlite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "templates/template_test_util.h"

namespace {

using namespace template_test;
using tdb::CTemplateDatabaseSqlite;
using tdb::Template;

// Must name the same "DB" folder as DbFile and as the relative "DB/..." paths given to dir.Write,
// otherwise the store and the direct checks look at different files.
std::string Folder(const TempDir& dir) { return (dir.path() / "DB").string(); }
std::string DbFile(const TempDir& dir) { return (dir.path() / "DB" / "svgTemplates.db").string(); }

// The smallest record that insertTemplate accepts: name, source and SVG are not blank and the
// times are not negative. Id stays 0 and no location is set, so a test changes just the field it
// is about.
Template Record(const std::string& name, const std::string& source, const std::string& group = "Streets")
{
    Template t;
    t.name = name;
    t.source = source;
    t.groupName = group;
    t.templateSvg = "<svg/>";
    t.timeCreated = 10;
    t.timeModified = 20;
    return t;
}

// An empty result means f did not throw, so comparing with "" asserts success. Exceptions not
// derived from std::exception pass through and fail the test.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Keeps the order of the list, so comparing the result with a literal vector also checks the sort
// order of a search.
std::vector<std::string> Names(const std::vector<Template>& list)
{
    std::vector<std::string> names;
    for (const auto& t : list)
        names.push_back(t.name);
    return names;
}

TEST(TemplateStore, NewDatabaseIsReadableBySqliteProgram)
{
    TempDir dir;
    {
        CTemplateDatabaseSqlite store;
        // The test creates neither DB nor sub, so open has to make the nested folders itself.
        store.open(Folder(dir) + "/sub", "en-US");
        Template t = Record("Main St", "/t/Main St.svg");
        t.description = "two lanes";
        EXPECT_EQ(store.insertTemplate(t), "1");
    }
    const std::string db = (dir.path() / "DB" / "sub" / "svgTemplates.db").string();
    const std::string schema = Sqlite(dir, db, ".schema\n");
    for (const char* part : {"CREATE TABLE template", "CREATE UNIQUE INDEX sourceIndex", "templateFTS_en USING fts5",
                             "tokenize='porter unicode61'", "CREATE TRIGGER templateDeleteTrigger", "CREATE TABLE info"})
        EXPECT_NE(schema.find(part), std::string::npos) << part;
    EXPECT_EQ(Sqlite(dir, db, "SELECT schemaVersion FROM info;\n"), "1\n");
    // The word "lanes" occurs only in the description, so the hit shows that the insert filled the
    // index and that its rowid equals the template id 1.
    EXPECT_EQ(Sqlite(dir, db, "SELECT rowid FROM templateFTS WHERE templateFTS MATCH 'lanes';\n"), "1\n");
    // WAL mode is recorded in the database file, which is why a separate connection still reports
    // it after the store is gone.
    EXPECT_EQ(Sqlite(dir, db, "PRAGMA journal_mode;\n"), "wal\n");
}

TEST(TemplateStore, OtherSchemaVersionRebuildsAndDamageLeavesFileAlone)
{
    struct Case {
        const char* fixture;
        bool rebuilds;
        const char* error;
    };
    // A version row with another number or NULL leads to a rebuild; a missing row is an error, and
    // then nothing may be deleted.
    const Case cases[] = {
        {"UPDATE info SET schemaVersion = 2;", true, ""},
        {"UPDATE info SET schemaVersion = NULL;", true, ""},
        {"DELETE FROM info;", false, "SQLite Database Error -1: unknown error, "},
    };
    for (const Case& c : cases) {
        TempDir dir;
        {
            CTemplateDatabaseSqlite store;
            store.open(Folder(dir), "en-US");
            // Gives the old database a row, so the empty search after a rebuild proves that the
            // content was replaced.
            store.insertTemplate(Record("A", "/t/a.svg"));
        }
        Sqlite(dir, DbFile(dir), std::string(c.fixture) + "\n");
        // A bystander file showing how far a rebuild reaches: it goes too, so the database folder
        // must hold nothing that has to survive.
        dir.Write("DB/other.txt", "x");
        CTemplateDatabaseSqlite store;
        const std::string error = ErrorOf([&] { store.open(Folder(dir), "en-US"); });
        if (c.rebuilds) {
            EXPECT_EQ(error, "");
            EXPECT_TRUE(store.findAllTemplates("", 100).empty());
            EXPECT_FALSE(std::filesystem::exists(dir.path() / "DB" / "other.txt"));
            EXPECT_EQ(Sqlite(dir, DbFile(dir), "SELECT schemaVersion FROM info;\n"), "1\n");
        } else {
            // rfind with position 0 is a prefix test; the message text after the prefix is left
            // open.
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
            EXPECT_NE(error.find("in [tdb::CTemplateDatabaseSqlite::_checkSchema]"), std::string::npos) << error;
            EXPECT_TRUE(std::filesystem::exists(dir.path() / "DB" / "other.txt"));
            // A failed open leaves the store closed, and later reads throw instead of working on a
            // half-opened database.
            EXPECT_FALSE(store.isOpen());
            EXPECT_EQ(ErrorOf([&] { store.getTemplate(1); }), "Template database is closed.");
        }
    }
}

TEST(TemplateStore, ForeignFileFailsAndStaysUntouched)
{
    TempDir dir;
    // 4096 bytes without the SQLite file header, which SQLite reports as code 26. Unlike a
    // different schema version, this must not trigger a rebuild.
    const std::string junk(4096, 'j');
    dir.Write("DB/svgTemplates.db", junk);
    CTemplateDatabaseSqlite store;
    const std::string error = ErrorOf([&] { store.open(Folder(dir), "en-US"); });
    EXPECT_EQ(error.rfind("SQLite Database Error 26: file is not a database", 0), 0u) << error;
    EXPECT_NE(error.find("[tdb::CTemplateDatabaseSqlite::_openDB]"), std::string::npos);
    EXPECT_EQ(dir.Read("DB/svgTemplates.db"), junk);
    CTemplateDatabaseSqlite open;
    open.open((dir.path() / "ok").string(), "en-US");
    // A second open on an open store throws, even for the same folder; close has to come first.
    EXPECT_EQ(ErrorOf([&] { open.open((dir.path() / "ok").string(), "en-US"); }), "Template database is open.");
}

TEST(TemplateStore, WritesValidateAndKeepRowsWhole)
{
    TempDir dir;
    CTemplateDatabaseSqlite store;
    store.open(Folder(dir), "en-US");

    struct Case {
        std::function<void(Template&)> change;
        const char* error;
    };
    // Each entry spoils one field, so the message identifies the check that fired. Spaces and tabs
    // alone count as missing, a time of 0 would pass, and the limits 90 and -180 are themselves
    // invalid.
    const Case cases[] = {
        {[](Template& t) { t.name = " \t "; }, "Template with name property not found."},
        {[](Template& t) { t.source = "\t"; }, "Template with source property not found."},
        {[](Template& t) { t.templateSvg = " "; }, "Template with templateSvg property not found."},
        {[](Template& t) { t.timeCreated = -1; }, "Template with timeCreated property must not be less than zero."},
        {[](Template& t) { t.timeModified = -1; }, "Template with timeModified property must not be less than zero."},
        {[](Template& t) { t.location = {true, 90.0, 0, ""}; }, "latitude must a number between - -90 and 90."},
        {[](Template& t) { t.location = {true, 0, -180.0, ""}; }, "longitude must a number between - -180 and 180."},
    };
    for (const Case& c : cases) {
        Template t = Record("x", "/t/x.svg");
        c.change(t);
        EXPECT_EQ(ErrorOf([&] { store.insertTemplate(t); }), c.error);
    }
    EXPECT_TRUE(store.getTemplateSourcePaths().empty());

    Template blanks = Record("  Main  ", "/t/Main.svg");
    blanks.location = {true, 89.9, 10, ""};
    const std::string id = store.insertTemplate(blanks);
    const Template back = store.getTemplate(std::stoll(id));
    // Blanks matter only to the check for missing text; the stored name keeps its outer spaces.
    EXPECT_EQ(back.name, "  Main  ");
    EXPECT_EQ(back.description, "");
    EXPECT_TRUE(back.location.present);
    EXPECT_EQ(back.location.description, "");
    // Empty texts are NULL in the table yet read back as "" above.
    EXPECT_EQ(Sqlite(dir, DbFile(dir), "SELECT description IS NULL, keywords IS NULL FROM template;\n"), "1|1\n");

    // one row per path over letter case and locales
    const std::string dup = ErrorOf([&] { store.insertTemplate(Record("y", "/T/MAIN.SVG")); });
    EXPECT_EQ(dup.rfind("SQLite Database Error 19: constraint failed", 0), 0u) << dup;
    EXPECT_NE(dup.find("[tdb::CTemplateDatabaseSqlite::insertTemplate]"), std::string::npos);
    {
        CTemplateDatabaseSqlite german;
        german.open((dir.path() / "DB").string(), "de-DE");
        EXPECT_NE(ErrorOf([&] { german.insertTemplate(Record("y", "/t/main.svg")); }).find("constraint"),
                  std::string::npos);
        // The unique path spans locales but the lookup does not: the German store cannot insert
        // this path, nor does it find the English row. Not found is an empty record, not an
        // exception.
        EXPECT_EQ(german.getTemplateBySource("/t/Main.svg").source, "");
    }
    // The rejected inserts left nothing behind: one template row and one diagram row, both from
    // the first insert.
    EXPECT_EQ(Sqlite(dir, DbFile(dir), "SELECT count(*) FROM template; SELECT count(*) FROM templateDiagram;\n"),
              "1\n1\n");

    Template update = Record("Renamed", "/t/Main.svg");
    // The record still has id 0, which means not stored; id 99 below passes that check and fails
    // because no row has it.
    EXPECT_EQ(ErrorOf([&] { store.updateTemplate(update); }), "Template with Id property not found.");
    update.id = 99;
    EXPECT_EQ(ErrorOf([&] { store.updateTemplate(update); }), "Error updating invalid template document.");
    update.id = back.id;
    update.templateSvg = "<svg id='new'/>";
    store.updateTemplate(update);
    EXPECT_EQ(store.getTemplateSvg(back.id), "<svg id='new'/>");
    EXPECT_EQ(Names(store.findAllTemplates("Renamed", 10)), std::vector<std::string>{"Renamed"});
    // The old name must leave the index on update. The source still contains "Main" but is not
    // indexed, so it gives no hit.
    EXPECT_EQ(Sqlite(dir, DbFile(dir), "SELECT count(*) FROM templateFTS WHERE templateFTS MATCH 'Main';\n"), "0\n");

    EXPECT_FALSE(store.deleteTemplate(12345));
    EXPECT_TRUE(store.deleteTemplate(back.id));
    // Deleting the template must also clear its diagram row and its entries in both full-text
    // indexes.
    EXPECT_EQ(Sqlite(dir, DbFile(dir),
                     "SELECT count(*) FROM templateDiagram; SELECT count(*) FROM templateFTS_en WHERE templateFTS_en "
                     "MATCH 'Renamed'; SELECT count(*) FROM templateFTS WHERE templateFTS MATCH 'Renamed';\n"),
              "0\n0\n0\n");
}

TEST(TemplateStore, FtsQueryAndLikeEscaping)
{
    // Words are split at single spaces and each output piece ends in a space. A leading space
    // therefore yields an empty phrase, while trailing ones add nothing. Quotes inside a word are
    // doubled: "hi" with its quotes becomes """hi""". Only uppercase OR and AND act as operators,
    // and NEAR( is quoted as plain text.
    const std::pair<const char*, const char*> fts[] = {
        {"fire truck", "\"fire\" \"truck\" "},
        {"fire OR truck", "\"fire\" OR \"truck\" "},
        {"or and", "\"or\" \"and\" "},
        {" lead", "\"\" \"lead\" "},
        {"trail  ", "\"trail\" "},
        {"say \"hi\"", "\"say\" \"\"\"hi\"\"\" "},
        {"NEAR(a b)", "\"NEAR(a\" \"b)\" "},
    };
    for (const auto& [in, out] : fts)
        EXPECT_EQ(CTemplateDatabaseSqlite::_ftsQuery(in), out) << in;
    // The escape character is escaped as well, so c/d becomes c//d and its slash is not read as
    // the start of an escape.
    EXPECT_EQ(CTemplateDatabaseSqlite::_escapeLike("a_b%c/d"), "a/_b/%c//d");
}

// Fill is called by the test rather than from SetUp, because the same templates go into two stores
// with different locales.
class TemplateSearch : public ::testing::Test {
protected:
    void Fill(CTemplateDatabaseSqlite& store)
    {
        // The source path is derived from the name, so names must differ within a store or the
        // unique path rejects the insert.
        auto add = [&](const char* name, const char* description, const char* keywords, const char* group) {
            Template t = Record(name, std::string("/t/") + name + ".svg", group);
            t.description = description;
            t.keywords = keywords;
            store.insertTemplate(t);
        };
        // Matches "fire" only through stemming of "fires", which separates the English index from
        // the other one.
        add("Crossing", "two fires on a road", "", "Streets");
        add("Zeta", "", "fire", "Streets");
        add("Bonfire", "", "", "Streets");
        add("fire station", "", "", "Buildings");
        add("Fireplace", "", "", "Buildings");
        add("axb", "", "", "Streets");
        add("a_b", "", "", "Streets");
        add("Quote \"q\"", "", "", "Streets");
    }
    TempDir dir;
};

TEST_F(TemplateSearch, EdgeCasesByLocale)
{
    CTemplateDatabaseSqlite en;
    en.open((dir.path() / "en").string(), "en-US");
    Fill(en);
    CTemplateDatabaseSqlite de;
    de.open((dir.path() / "de").string(), "de-DE");
    Fill(de);

    // full-text hits (any order by relevance), then names that begin with the text, then
    // names that contain it; a template found both ways is listed once
    const auto firstThreeSorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.begin() + std::min<size_t>(3, names.size()));
        return names;
    };
    EXPECT_EQ(firstThreeSorted(Names(en.findAllTemplates("fire", 100))),
              (std::vector<std::string>{"Crossing", "Zeta", "fire station", "Fireplace", "Bonfire"}));
    // Without stemming "fires" is no hit, so Crossing drops out and two full-text hits remain in
    // front of Fireplace and Bonfire.
    auto german = Names(de.findAllTemplates("fire", 100));
    std::sort(german.begin(), german.begin() + 2);
    EXPECT_EQ(german, (std::vector<std::string>{"Zeta", "fire station", "Fireplace", "Bonfire"}));
    EXPECT_EQ(en.findAllTemplates("fire", 2).size(), 2u);

    struct Case {
        const char* text;
        std::vector<std::string> names;
    };
    // Searches with special characters or dangling operators must not throw. The underscore is
    // literal, so "a_b" does not find axb, and "%" finds nothing because no name contains it.
    // "fire AND" is empty although "fire" alone has five results.
    const Case cases[] = {
        {"a_b", {"a_b"}},
        {"OR", {}},
        {"fire AND", {}},
        {"\"", {"Quote \"q\""}},
        {"q\"", {"Quote \"q\""}},
        {"%", {}},
        {"zeta OR axb", {"Zeta", "axb"}},
    };
    for (const Case& c : cases) {
        auto names = Names(en.findAllTemplates(c.text, 100));
        auto expected = c.names;
        std::sort(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected) << c.text;
    }
    EXPECT_EQ(Names(en.findTemplates("Buildings", "fire", 100)),
              (std::vector<std::string>{"fire station", "Fireplace"}));
    EXPECT_TRUE(de.findTemplates("Nowhere", "", 100).empty());
    EXPECT_TRUE(de.findTemplates("Buildings", "OR", 100).empty());
    // Empty text lists templates by name without regard to case: a byte order would put Bonfire
    // first. The underscore sorts before x, so a_b precedes axb.
    EXPECT_EQ(Names(en.findAllTemplates("", 3)), (std::vector<std::string>{"a_b", "axb", "Bonfire"}));
}

TEST(TemplateStore, GroupsAndSourcesOfTheLocaleOnly)
{
    TempDir dir;
    CTemplateDatabaseSqlite store;
    store.open(Folder(dir), "en-US");
    store.insertTemplate(Record("a", "/t/a.svg", "Bridges"));
    store.insertTemplate(Record("b", "/t/b.svg", "bridges"));
    store.insertTemplate(Record("c", "/t/c.svg", "Zebra"));
    store.insertTemplate(Record("d", "/t/d.svg", "apple"));
    // Four records give three groups because Bridges and bridges differ only in case.
    EXPECT_EQ(store.getTemplateGroups().size(), 3u);
    EXPECT_TRUE(store.doesGroupExist("BRIDGES"));
    EXPECT_EQ(store.getTemplateSourcePaths(), (std::vector<std::string>{"/t/a.svg", "/t/b.svg", "/t/c.svg", "/t/d.svg"}));
    EXPECT_EQ(store.getTemplateBySource("/T/A.SVG").name, "a");
    CTemplateDatabaseSqlite other;
    store.close();
    // Opens the same file under another locale: the four rows are still there but belong to en-US,
    // so group and search calls return nothing.
    other.open(Folder(dir), "de-DE");
    EXPECT_TRUE(other.getTemplateGroups().empty());
    EXPECT_FALSE(other.doesGroupExist("Zebra"));
    EXPECT_TRUE(other.findTemplates("Zebra", "", 10).empty());
}

TEST(TemplateStore, LocationSearch)
{
    TempDir dir;
    CTemplateDatabaseSqlite store;
    store.open(Folder(dir), "en-US");
    const tdb::TemplateLocation point{true, 47.0, 8.0, ""};
    // Takes north before east, while XYOffset is filled east first; the call inside swaps them.
    auto add = [&](const char* name, double north, double east, bool located = true) {
        Template t = Record(name, std::string("/t/") + name + ".svg");
        if (located)
            t.location = tdb::offsetLocation(point, {east, north});
        store.insertTemplate(t);
    };
    add("a-far", 500, 0);
    add("b-near", 0, -100);
    add("c-outside", 1500, 0);
    add("d-none", 0, 0, false);
    // Nearest first: 100 m west comes before 500 m north, the reverse of both name and insertion
    // order. The template 1500 m away and the one without a location are left out.
    EXPECT_EQ(Names(store.findTemplatesByLocation(47.0, 8.0)), (std::vector<std::string>{"b-near", "a-far"}));

    EXPECT_EQ(ErrorOf([&] { store.findTemplatesByLocation(90, 180); }), "latitude must a number between - -90 and 90.");
    // 89.99 is below the limit but only about 1.1 km from the pole, and the search still ends with
    // the latitude error.
    EXPECT_EQ(ErrorOf([&] { store.findTemplatesByLocation(89.99, 10); }),
              "latitude must a number between - -90 and 90.");
    EXPECT_EQ(ErrorOf([&] { store.findTemplatesByLocation(10, 180); }),
              "longitude must a number between - -180 and 180.");

    Template meridian = Record("m", "/t/m.svg");
    meridian.location = {true, 10.0, 179.999, ""};
    store.insertTemplate(meridian);
    // The two points are about 100 m apart, but this close to the 180 degree meridian the search
    // gives an empty list and does not throw.
    EXPECT_TRUE(store.findTemplatesByLocation(10.0, 179.9999).empty());

    // A round trip: the moved point is the first argument and the origin the second, so the offset
    // returns with its original signs, to within 0.1 m.
    const tdb::XYOffset o = tdb::xyOffsetBetween(tdb::offsetLocation(point, {300, 400}), point);
    EXPECT_NEAR(o.east, 300, 0.1);
    EXPECT_NEAR(o.north, 400, 0.1);
    EXPECT_EQ(ErrorOf([&] { tdb::offsetLocation(point, {100000.5, 0}); }),
              "XYOffset must a number between: -100000 and 100000.");
    // 20 degrees of latitude are roughly 2200 km, far over the 100000 m limit. The result is (0,
    // 0) without an exception, so a zero offset does not prove that two points coincide.
    const tdb::XYOffset far = tdb::xyOffsetBetween({true, 10, 20, ""}, {true, -10, 20, ""});
    EXPECT_EQ(far.east, 0);
    EXPECT_EQ(far.north, 0);
}

} // namespace
