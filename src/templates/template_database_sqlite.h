#pragma once
// tdb::CTemplateDatabaseSqlite: the template database svgTemplates.db (SQLite with two
// FTS5 indexes over name, description and keywords), its named queries and the
// geographic helpers of the location search.
//
// Texts are UTF-8. Failures are thrown as std::runtime_error whose text is the message;
// SQLite errors are wrapped as "SQLite Database Error <code>: <text>, <message> in
// [tdb::CTemplateDatabaseSqlite::<operation>]". The store takes no lock: callers keep
// their calls from overlapping (the manager holds one mutex per operation).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

namespace tdb {

struct TemplateLocation {
    bool present = false;
    double latitude = 0;  // degrees north
    double longitude = 0; // degrees east
    std::string description;
};

struct Template {
    int64_t id = 0; // 0: not stored
    std::string groupName;
    std::string name;
    std::string description; // empty is stored as NULL
    std::string keywords;    // empty is stored as NULL
    std::string source;      // full path of the SVG file
    TemplateLocation location;
    std::string templateSvg; // filled by writers; row reads leave it empty
    int64_t timeModified = 0;
    int64_t timeCreated = 0;
};

// East and north distance in metres.
struct XYOffset {
    double east = 0;
    double north = 0;
};

inline constexpr const char* kDatabaseFileName = "svgTemplates.db";
inline constexpr int kSchemaVersion = 1;

// Valid above -90 and below 90; message set on failure (emptied first).
bool isValidLatitude(double value, std::string& message);
// Valid above -180 and below 180.
bool isValidLongitude(double value, std::string& message);
// Valid from -100000 to 100000 inclusive.
bool isValidXYOffset(double value, std::string& message);
// The point moved by offset; throws the check's text for an invalid offset or result.
TemplateLocation offsetLocation(const TemplateLocation& point, const XYOffset& offset);
// Offset from b to a; (0, 0) when a component is out of range.
XYOffset xyOffsetBetween(const TemplateLocation& a, const TemplateLocation& b);

// The named SQL statements, by name.
const std::map<std::string, std::string>& namedQueries();
// The schema script (version 1).
const std::string& schemaScript();
// The pragma text run right after opening.
inline constexpr const char* kPragmaText =
    "PRAGMA journal_mode =  WAL; PRAGMA read_uncommitted = false; PRAGMA synchronous = NORMAL; "
    "PRAGMA wal_autocheckpoint = 100";

class CTemplateDatabaseSqlite {
public:
    CTemplateDatabaseSqlite();
    virtual ~CTemplateDatabaseSqlite();
    CTemplateDatabaseSqlite(const CTemplateDatabaseSqlite&) = delete;
    CTemplateDatabaseSqlite& operator=(const CTemplateDatabaseSqlite&) = delete;

    // ---- lifecycle -------------------------------------------------------------
    void open(const std::string& folder, const std::string& locale);
    bool isOpen() const { return static_cast<bool>(m_db); }
    // Releases the statements, then the connection.
    void close();
    const std::string& locale() const { return m_locale; }

    // ---- writes ----------------------------------------------------------------
    // New id as decimal text, empty when nothing was stored.
    std::string insertTemplate(const Template& record);
    void updateTemplate(const Template& record);
    bool deleteTemplate(int64_t id);

    // ---- reads -----------------------------------------------------------------
    std::vector<Template> findAllTemplates(const std::string& searchText, int rowLimit);
    std::vector<Template> findTemplates(const std::string& groupName, const std::string& searchText, int rowLimit);
    std::vector<Template> findTemplatesByLocation(double latitude, double longitude);
    Template getTemplate(int64_t id);
    virtual Template getTemplateBySource(const std::string& source);
    std::string getTemplateSvg(int64_t id);
    std::vector<std::string> getTemplateGroups();
    bool doesGroupExist(const std::string& groupName);
    std::vector<std::string> getTemplateSourcePaths();

    // ---- helpers (public for tests) ------------------------------------------------
    // Every word a quoted phrase; a bare OR or AND passes as an operator.
    static std::string _ftsQuery(const std::string& text);
    // "%", "_" and "/" get a "/" in front.
    static std::string _escapeLike(const std::string& text);

private:
    static std::unique_ptr<SQLite::Database> _openDB(const std::string& folder);
    static bool _checkSchema(SQLite::Database& db);
    void _validateTemplate(const Template& record, bool forUpdate) const;
    void bindTemplateRow(const Template& record, SQLite::Statement& statement);
    static void createTemplate(SQLite::Statement& statement, Template& record);
    SQLite::Statement& _statement(const std::string& name);
    std::string _searchStatement(const std::string& base) const;
    std::vector<Template> _search(const std::string& statementName, const std::string* groupName,
                                  const std::string& text, int rowLimit);
    std::vector<Template> _list(SQLite::Statement& statement, int rowLimit);
    void _checkOpen() const;

    std::string m_locale;
    std::unique_ptr<SQLite::Database> m_db;
    std::map<std::string, std::shared_ptr<SQLite::Statement>> m_statements;
};

} // namespace tdb
