#pragma once
// The editor resource database: a read-only SQLite file of page resources, table
// items(path, mimeType, content), looked up by lower-case path.
#include <mutex>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace Rasterizer {

// The template queries the editor's template browser makes (answers are JSON, the SVG UTF-8).
class ITemplateSource {
public:
    virtual ~ITemplateSource() = default;
    virtual std::string GetTemplateGroups() = 0;
    virtual std::string GetTemplateSvg(const std::string& id) = 0;
    virtual std::string GetTemplatesInGroup(const std::string& group) = 0;
    virtual std::string GetTemplatesByLocation(double latitude, double longitude) = 0;
    virtual std::string GetSearchTemplates(const std::string& search, const std::string& group) = 0;
};

// The answer of "no-server/templates/<route>?<query>": false when there is none.
bool ServeTemplates(ITemplateSource& source, const std::string& route, const std::string& query, std::string& mimeType,
                    std::string& body);

class EditorResourceDb {
public:
    EditorResourceDb() = default;
    ~EditorResourceDb();
    EditorResourceDb(const EditorResourceDb&) = delete;
    EditorResourceDb& operator=(const EditorResourceDb&) = delete;

    // False with "Failed to open Web editor resource database" or "Failed to prepare Web
    // editor resource database SQL query".
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return stmt_ != nullptr; }

    // path relative to the site root, lower case, no leading "/". False with an error text
    // for a missing row, false without one for an empty row.
    bool LookupResource(const std::string& path, std::string& mimeType, std::string& body, std::string& error);

    // Answers "no-server/templates/..." from here on; null stops them. Set before browsers run.
    void SetTemplateSource(ITemplateSource* source) { templates_ = source; }

    // A "http://localhost/..." URL: the templates API, or the path (spaces unescaped,
    // lower-cased) looked up. False, logged, when a template source throws.
    bool ServeUrl(const std::string& url, std::string& mimeType, std::string& body);

private:
    bool ServeUrlOrThrow(const std::string& url, std::string& mimeType, std::string& body);

    std::mutex lock_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    ITemplateSource* templates_ = nullptr;
};

// The lookup path of a program URL: after the host, before "?" or "#", "%20" as a space,
// lower case, no leading "/".
std::string ResourcePathOfUrl(const std::string& url);
// Every %XX of text decoded (a malformed escape stays as it is).
std::string UriDecode(std::string_view text);

} // namespace Rasterizer
