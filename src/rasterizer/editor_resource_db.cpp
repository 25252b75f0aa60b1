/*
 * Answers the editor page's URLs from two places: a template source, when one is set, and a
 * read-only SQLite table of page resources. ServeUrl turns standard exceptions into a failure and
 * passes the URL to ServeUrlOrThrow, which sends template routes to ServeTemplates and looks the
 * rest up by the path that ResourcePathOfUrl makes. Lookups share one prepared statement under a
 * mutex and need an Open that succeeded; template answers need no open database.
 */
#include "src/rasterizer/editor_resource_db.h"

#include "src/core/log.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <vector>

namespace Rasterizer {

EditorResourceDb::~EditorResourceDb()
{
    // The statement goes first, since sqlite3_close refuses a connection that still has
    // unfinalized statements. Both calls accept null, so an object that was not opened can be
    // destroyed too.
    sqlite3_finalize(stmt_);
    sqlite3_close(db_);
}

bool EditorResourceDb::Open(const std::string& path, std::string& error)
{
    std::lock_guard<std::mutex> g(lock_);
    LOG_INF("Opening resource database:" + path);
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        // SQLite normally hands back a connection even when opening fails, and it has to be
        // closed. Clearing the pointer keeps the destructor from closing it again.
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
    // An earlier lookup may have left the statement on its row, and SQLite refuses to bind a
    // parameter until it is reset.
    sqlite3_reset(stmt_);
    sqlite3_bind_text(stmt_, 1, path.data(), int(path.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(stmt_) != SQLITE_ROW) {
        error = "Failed to locate resource " + path;
        return false;
    }
    // These pointers belong to the statement and last until its next step or reset, so both values
    // are copied out under the lock. The size is read after the blob, as a type conversion could
    // change it.
    const auto* mime = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, 0));
    const void* blob = sqlite3_column_blob(stmt_, 1);
    const int size = sqlite3_column_bytes(stmt_, 1);
    // An empty row fails without touching error, which lets ServeUrlOrThrow log its own message
    // instead.
    if (!mime || !*mime || !blob || size <= 0)
        return false;
    mimeType = mime;
    body.assign(static_cast<const char*>(blob), size_t(size));
    return true;
}

std::string ResourcePathOfUrl(const std::string& url)
{
    // After the host, Img/My%20Icon.SVG?v=1 becomes img/my icon.svg. Other escapes are kept, only
    // lower-cased: %2F turns into %2f. Without a slash the path is empty.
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

std::string UriDecode(std::string_view text)
{
    auto hex = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both hex digits must exist, so a % near the end is copied. %41 gives 4 * 16 + 1 = 65, an
        // A. Decoded characters are not read again: %2541 gives %41.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {

// "-?\d+\.\d+" at text[at]; advances at past it.
bool ReadDecimal(std::string_view text, size_t& at, double& value)
{
    // Works on a copy of the position, so a failed read leaves at and value alone. Digits are
    // needed on both sides of the point: -12.5 is read, 12 and .5 are not.
    size_t i = at;
    if (i < text.size() && text[i] == '-')
        ++i;
    auto digits = [&] {
        size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i > start;
    };
    if (!digits() || i >= text.size() || text[i] != '.')
        return false;
    ++i;
    if (!digits())
        return false;
    value = std::strtod(std::string(text.substr(at, i - at)).c_str(), nullptr);
    at = i;
    return true;
}

// The first "latitude=<decimal>&longitude=<decimal>" of the query.
bool FindLocation(std::string_view query, double& latitude, double& longitude)
{
    constexpr std::string_view lat = "latitude=", lon = "&longitude=";
    // Tries the next latitude when one does not fit: in latitude=1&latitude=1.5&longitude=2.5 the
    // first has no decimal point, the second gives 1.5 and 2.5. The results are written only once
    // both are read, so the caller's defaults survive a miss.
    for (size_t at = query.find(lat); at != std::string_view::npos; at = query.find(lat, at + 1)) {
        size_t i = at + lat.size();
        double a = 0, b = 0;
        if (!ReadDecimal(query, i, a) || query.substr(i, lon.size()) != lon)
            continue;
        i += lon.size();
        if (!ReadDecimal(query, i, b))
            continue;
        latitude = a;
        longitude = b;
        return true;
    }
    return false;
}

} // namespace

bool ServeTemplates(ITemplateSource& source, const std::string& route, const std::string& query, std::string& mimeType,
                    std::string& body)
{
    std::vector<std::string> segments;
    for (size_t at = 0; at <= route.size();) {
        size_t end = route.find('/', at);
        if (end == std::string::npos)
            end = route.size();
        if (end > at)
            segments.push_back(route.substr(at, end - at));
        at = end + 1;
    }
    if (segments.empty())
        return false;
    const std::string& first = segments.front();
    std::string group = segments.back();
    std::string answer;
    mimeType = "application/json";
    if (first == "groups" || first == "timestamp") {
        answer = source.GetTemplateGroups();
    } else if (first == "template") {
        mimeType = "image/svg+xml";
        answer = source.GetTemplateSvg(segments.back());
    } else if (first == "allgroups") {
        group.clear();
        answer = source.GetTemplatesInGroup(group);
    } else if (first == "group") {
        // Decoded after the split, so an escaped slash stays part of the group name.
        group = UriDecode(segments.back());
        answer = source.GetTemplatesInGroup(group);
    } else if (first == "location") {
        double latitude = 90, longitude = 180;
        FindLocation(query, latitude, longitude);
        answer = source.GetTemplatesByLocation(latitude, longitude);
    }
    // A search replaces the answer chosen by the route. From t=17&s=road the stretch t=17& goes,
    // then s=, leaving road; text after the term stays in. With a second s= the search text is
    // empty.
    if (const size_t s = query.find("s="); s != std::string::npos) {
        std::string search;
        if (query.find("s=", s + 1) == std::string::npos) {
            search = query;
            const size_t t = search.find("t=");
            if (t != std::string::npos && t < s)
                search.erase(t, s - t);
            search.erase(search.find("s="), 2);
        }
        mimeType = "application/json";
        answer = source.GetSearchTemplates(search, group);
    }
    if (answer.empty())
        return false;
    body = std::move(answer);
    return true;
}

bool EditorResourceDb::ServeUrl(const std::string& url, std::string& mimeType, std::string& body)
{
    // Runs under the browser's callbacks: nothing may leave it.
    try {
        return ServeUrlOrThrow(url, mimeType, body);
    } catch (const std::exception& e) {
        LOG_EXC(std::string("Exception caught: ") + e.what());
    }
    return false;
}

bool EditorResourceDb::ServeUrlOrThrow(const std::string& url, std::string& mimeType, std::string& body)
{
    if (templates_) {
        // Cuts off the host as ResourcePathOfUrl does but keeps the letter case, which the
        // template source gets to see.
        std::string rest = url.substr(std::min(url.size(), url.find("://") == std::string::npos ? 0 : url.find("://") + 3));
        const size_t slash = rest.find('/');
        rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
        const size_t q = rest.find_first_of("?#");
        std::string query;
        if (q != std::string::npos && rest[q] == '?')
            query = UriDecode(std::string_view(rest).substr(q + 1, rest.find('#', q) - q - 1));
        std::string path;
        for (size_t i = 0; i < std::min(q, rest.size()); ++i) {
            if (rest.compare(i, 3, "%20") == 0) {
                path += ' ';
                i += 2;
            } else {
                path += rest[i];
            }
        }
        constexpr size_t kPrefix = 20;  // "no-server/templates/"
        // Only the prefix is compared without regard to case: No-Server/Templates/group/Roads asks
        // for the group Roads.
        std::string head = path.substr(0, kPrefix);
        for (char& c : head)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (path.size() >= kPrefix && head == "no-server/templates/") {
            if (ServeTemplates(*templates_, path.substr(kPrefix), query, mimeType, body))
                return true;
            // A failed template route ends here and does not fall back to the database.
            LOG_ERR("getResourceHandler for " + path + " failed.");
            return false;
        }
    }
    const std::string path = ResourcePathOfUrl(url);
    std::string error;
    if (LookupResource(path, mimeType, body, error))
        return true;
    LOG_ERR(error.empty() ? "getResourceHandler for " + path + " failed." : error);
    return false;
}

} // namespace Rasterizer
