#include "src/rasterizer/editor_resource_db.h"

#include "src/core/log.h"

#include <sqlite3.h>

namespace Rasterizer {

EditorResourceDb::~EditorResourceDb()
{
    sqlite3_finalize(stmt_);
    sqlite3_close(db_);
}

bool EditorResourceDb::Open(const std::string& path, std::string& error)
{
    std::lock_guard<std::mutex> g(lock_);
    LOG_INF("Opening resource database:" + path);
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
        error = "Failed to open Web editor resource database";
        return false;
    }
    if (sqlite3_prepare_v2(db_, "SELECT mimeType, content FROM items WHERE path = ?", -1, &stmt_, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
        stmt_ = nullptr;
        error = "Failed to prepare Web editor resource database SQL query";
        return false;
    }
    return true;
}

bool EditorResourceDb::LookupResource(const std::string& path, std::string& mimeType, std::string& body,
                                      std::string& error)
{
    std::lock_guard<std::mutex> g(lock_);
    if (!stmt_) {
        error = "Web editor resource database unopened - unable to load resources";
        return false;
    }
    sqlite3_reset(stmt_);
    sqlite3_bind_text(stmt_, 1, path.data(), int(path.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(stmt_) != SQLITE_ROW) {
        error = "Failed to locate resource " + path;
        return false;
    }
    const auto* mime = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, 0));
    const void* blob = sqlite3_column_blob(stmt_, 1);
    const int size = sqlite3_column_bytes(stmt_, 1);
    if (!mime || !*mime || !blob || size <= 0)
        return false;
    mimeType = mime;
    body.assign(static_cast<const char*>(blob), size_t(size));
    return true;
}

std::string ResourcePathOfUrl(const std::string& url)
{
    std::string rest = url;
    auto scheme = rest.find("://");
    if (scheme != std::string::npos)
        rest = rest.substr(scheme + 3);
    auto slash = rest.find('/');
    rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string out;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest.compare(i, 3, "%20") == 0) {
            out += ' ';
            i += 2;
        } else {
            out += char(std::tolower(static_cast<unsigned char>(rest[i])));
        }
    }
    return out;
}

bool EditorResourceDb::ServeUrl(const std::string& url, std::string& mimeType, std::string& body)
{
    const std::string path = ResourcePathOfUrl(url);
    std::string error;
    if (LookupResource(path, mimeType, body, error))
        return true;
    LOG_ERR(error.empty() ? "getResourceHandler for " + path + " failed." : error);
    return false;
}

} // namespace Rasterizer
