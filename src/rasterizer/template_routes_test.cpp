/*
 * Checks how EditorResourceDb::ServeUrl turns a request address into a body and a mime type.
 * Template addresses go to an ITemplateSource, here a Recorder that echoes the call it got, so a
 * table row shows both the method that was reached and its decoded arguments. Other addresses are
 * looked up in an SQLite file, which the last test fills through the raw sqlite3 API before
 * EditorResourceDb opens it. The template sources live on the test's stack and are lent to the
 * database by pointer.
 */
#include "src/rasterizer/editor_resource_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>

using namespace Rasterizer;

namespace {

// Answers every query with the call it received.
struct Recorder : ITemplateSource {
    std::string GetTemplateGroups() override { return "groups()"; }
    // The id "none" plays a template without content: its empty text has to make ServeUrl return
    // false.
    std::string GetTemplateSvg(const std::string& id) override { return id == "none" ? "" : "svg(" + id + ")"; }
    std::string GetTemplatesInGroup(const std::string& g) override { return "group(" + g + ")"; }
    std::string GetTemplatesByLocation(double a, double b) override
    {
        char text[64];
        // %g drops trailing zeros, so the fallback pair reads location(90,180) and not 90.000000.
        std::snprintf(text, sizeof text, "location(%g,%g)", a, b);
        return text;
    }
    std::string GetSearchTemplates(const std::string& s, const std::string& g) override
    {
        return "search(" + s + "," + g + ")";
    }
};

} // namespace

TEST(TemplateRoutes, AnswersByRouteAndQuery)
{
    // An empty body doubles as the expected false from ServeUrl. The location rows pin down a
    // strict number format: 45.5 is taken, while 45 and 1. are not, and without a readable pair
    // the source is asked for 90,180. A malformed latitude gives way to a later good one, so 1.
    // followed by 2.5 yields 2.5. A search text given twice counts as empty, and an unknown key
    // such as t is ignored.
    struct Case {
        const char* url;
        const char* body;  // empty: no answer
        const char* mime;
    } cases[] = {
        {"http://localhost/no-server/templates/groups", "groups()", "application/json"},
        {"http://localhost/NO-SERVER/Templates/timestamp", "groups()", "application/json"},
        {"http://localhost/no-server/templates/template/Ab%20C", "svg(Ab C)", "image/svg+xml"},
        {"http://localhost/no-server/templates/template", "svg(template)", "image/svg+xml"},
        {"http://localhost/no-server/templates/template/none", "", ""},
        {"http://localhost/no-server/templates/group/Intersections%202%20Lane", "group(Intersections 2 Lane)", "application/json"},
        {"http://localhost/no-server/templates/group/a%2Fb", "group(a/b)", "application/json"},
        {"http://localhost/no-server/templates/location?latitude=45.5&longitude=-122.7", "location(45.5,-122.7)", "application/json"},
        {"http://localhost/no-server/templates/location?lat=45", "location(90,180)", "application/json"},
        {"http://localhost/no-server/templates/location?latitude=45&longitude=-122", "location(90,180)", "application/json"},
        {"http://localhost/no-server/templates/location?x&latitude=1.&latitude=2.5&longitude=3.25", "location(2.5,3.25)", "application/json"},
        {"http://localhost/no-server/templates/allgroups?t=12&s=oak", "search(oak,)", "application/json"},
        {"http://localhost/no-server/templates/group/Trees?s=oak%20tree", "search(oak tree,Trees)", "application/json"},
        {"http://localhost/no-server/templates/allgroups?s=a&s=b", "search(,)", "application/json"},
        {"http://localhost/no-server/templates/unknown", "", ""},
        {"http://localhost/no-server/templates/", "", ""},
        {"http://localhost/no-server/templates///", "", ""},
    };
    Recorder source;
    EditorResourceDb db;  // not opened: only the templates answer
    db.SetTemplateSource(&source);
    for (const auto& c : cases) {
        std::string mime, body;
        EXPECT_EQ(db.ServeUrl(c.url, mime, body), *c.body != 0) << c.url;
        EXPECT_EQ(body, c.body) << c.url;
        // The mime type is compared for answered rows only, whereas the body has to be empty when
        // there is no answer.
        EXPECT_EQ(*c.body ? mime : "", c.mime) << c.url;
    }
    std::string mime, body;
    // The same address answered in the loop above, so a false here can only come from the missing
    // source.
    db.SetTemplateSource(nullptr);
    EXPECT_FALSE(db.ServeUrl("http://localhost/no-server/templates/groups", mime, body));
}

TEST(TemplateRoutes, AThrowingSourceGivesNoAnswerInsteadOfLeaving)
{
    // Overrides just the method behind the groups route; the other answers stay those of Recorder.
    struct Throwing : Recorder {
        std::string GetTemplateGroups() override { throw std::runtime_error("database is locked"); }
    } source;
    EditorResourceDb db;
    db.SetTemplateSource(&source);
    std::string mime, body;
    // Starts as true so that the check below proves the call returned false, and did not merely
    // leave the variable alone.
    bool served = true;
    EXPECT_NO_THROW(served = db.ServeUrl("http://localhost/no-server/templates/groups", mime, body));
    EXPECT_FALSE(served);
    EXPECT_TRUE(body.empty());
}

TEST(EditorResources, ServedByLowerCasePathWithoutQuery)
{
    const std::string file = testing::TempDir() + "editor_resources_test.db";
    // A file left by an aborted run would already hold the items table, and CREATE TABLE would
    // then fail.
    std::remove(file.c_str());
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TABLE items(path TEXT, mimeType TEXT, content BLOB);"
                           "INSERT INTO items VALUES('cef_editor.html', 'text/html', X'3C703E');"
                           "INSERT INTO items VALUES('js/my file.js', 'text/javascript', X'2F2F');"
                           "INSERT INTO items VALUES('empty.css', 'text/css', X'');"
                           "INSERT INTO items VALUES('nomime.png', '', X'89');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);

    EditorResourceDb db;
    std::string error;
    ASSERT_TRUE(db.Open(file, error)) << error;
    // Percent escapes are decoded but a plus sign stays a plus, so my+file.js misses the row whose
    // name holds a blank. The rows with empty content or an empty mime type exist in the table and
    // still count as not served.
    struct Case {
        const char* url;
        const char* mime;  // empty: not served
    } cases[] = {
        {"HTTP://LOCALHOST/CEF_EDITOR.HTML", "text/html"},
        {"http://localhost/cef_editor.html?c=AAAA#top", "text/html"},
        {"http://localhost/js/My%20File.js", "text/javascript"},
        {"http://localhost/js/my+file.js", ""},
        {"http://localhost/empty.css", ""},
        {"http://localhost/nomime.png", ""},
        {"http://localhost/missing.html", ""},
    };
    for (const auto& c : cases) {
        std::string mime, body;
        EXPECT_EQ(db.ServeUrl(c.url, mime, body), *c.mime != 0) << c.url;
        EXPECT_EQ(*c.mime ? mime : "", c.mime) << c.url;
    }
    std::string mime, body;
    error.clear();
    EXPECT_FALSE(db.LookupResource("missing.html", mime, body, error));
    EXPECT_EQ(error, "Failed to locate resource missing.html");
    error.clear();
    // The row exists but has no content: the lookup fails without an error text, which tells this
    // case from a path that is not in the table.
    EXPECT_FALSE(db.LookupResource("empty.css", mime, body, error));
    EXPECT_EQ(error, "");
    std::remove(file.c_str());
}
