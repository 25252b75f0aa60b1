#pragma once
// The editor resource database: a read-only SQLite file of page resources, table
// items(path, mimeType, content), looked up by lower-case path.
#include <mutex>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace Rasterizer {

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

    // A "http://localhost/..." URL: the path (spaces unescaped, lower-cased) looked up.
    bool ServeUrl(const std::string& url, std::string& mimeType, std::string& body);

private:
    std::mutex lock_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// The lookup path of a program URL: after the host, before "?" or "#", "%20" as a space,
// lower case, no leading "/".
std::string ResourcePathOfUrl(const std::string& url);

} // namespace Rasterizer
