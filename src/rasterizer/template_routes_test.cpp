#include "src/rasterizer/editor_resource_db.h"

#include <gtest/gtest.h>

using namespace Rasterizer;

namespace {

// Answers every query with the call it received.
struct Recorder : ITemplateSource {
    std::string GetTemplateGroups() override { return "groups()"; }
    std::string GetTemplateSvg(const std::string& id) override { return id == "none" ? "" : "svg(" + id + ")"; }
    std::string GetTemplatesInGroup(const std::string& g) override { return "group(" + g + ")"; }
    std::string GetTemplatesByLocation(double a, double b) override
    {
        char text[64];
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
        EXPECT_EQ(*c.body ? mime : "", c.mime) << c.url;
    }
    std::string mime, body;
    db.SetTemplateSource(nullptr);
    EXPECT_FALSE(db.ServeUrl("http://localhost/no-server/templates/groups", mime, body));
}
