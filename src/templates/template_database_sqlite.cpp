/*
 * Keeps templates in a SQLite database: one row per source path in the table template, the drawing
 * under the same rowid in templateDiagram, and two full-text indexes that triggers keep in step.
 * open must come first. It creates the folder, checks or writes the schema, prepares every named
 * query once and only then sets m_db, which the other calls test. Each of those calls borrows a
 * prepared statement by name, guards it with StatementUse, binds the values and reads the rows.
 * SQLite errors leave as std::runtime_error with text built by Wrap. Rows belong to the locale
 * given to open, and the lists and searches see that locale alone.
 */
#include "templates/template_database_sqlite.h"

#include <numbers>
#include <sqlite3.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <stdexcept>

namespace tdb {
namespace {

namespace fs = std::filesystem;

// In metres, so the offsets computed with it are metres too.
constexpr double kEarthRadius = 6378137.0;
constexpr const char* kScope = "tdb::CTemplateDatabaseSqlite::";

// Must stay in the same order as kParameters, since the insert pairs the two lists by position.
// SearchStatement also uses it for its outer SELECT, so a new column has to go into both lists,
// the update query, bindTemplateRow and createTemplate.
const char* kColumns =
    "locale,groupName,name,description,keywords,source,location_description,location_latitude,"
    "location_longitude,timeModified,timeCreated";
const char* kParameters =
    "$locale,$groupName,$name,$description,$keywords,$source,$location_description,$location_latitude,"
    "$location_longitude,$timeModified,$timeCreated";

// Builds one text from the code, SQLite's standard wording, the exception's own message and the
// failing method. A duplicate source gives "SQLite Database Error 19: constraint failed, ... in
// [tdb::CTemplateDatabaseSqlite::insertTemplate]". It returns the exception, so callers write
// throw Wrap(...). The code survives just in the text, so a caller that needs it must look before
// wrapping, as findAllTemplates does.
std::runtime_error Wrap(const SQLite::Exception& e, const char* operation)
{
    const int code = e.getErrorCode();
    const char* what = e.what();
    std::string text = "SQLite Database Error " + std::to_string(code) + ": ";
    const char* standard = sqlite3_errstr(code);
    text += standard ? standard : "unknown error";
    text += ", ";
    text += (what && *what) ? what : "Unknown exception";
    text += " in [";
    text += kScope;
    text += operation;
    text += "]";
    return std::runtime_error(text);
}

// Resets a statement and clears its bindings before use, and resets it again on leave.
class StatementUse {
public:
    // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset
    // comes first. Clearing the bindings keeps values of an earlier call from leaking into this
    // one.
    explicit StatementUse(SQLite::Statement& statement) : m_statement(statement)
    {
        m_statement.tryReset();
        m_statement.clearBindings();
    }
    // Without this reset a query that stopped before its last row would keep its read open on the
    // connection. tryReset does not throw, which a destructor that may run during another
    // exception needs.
    ~StatementUse() { m_statement.tryReset(); }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

private:
    SQLite::Statement& m_statement;
};

// Spaces and tabs count as blank, and so does an empty text. A line break counts as content.
bool IsBlank(const std::string& text)
{
    return text.find_first_not_of(" \t") == std::string::npos;
}

double ToRadians(double degrees) { return degrees * std::numbers::pi / 180.0; }
double ToDegrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// Brings an angle into the range above -180 up to and including 180. fmod keeps the sign of its
// input, hence the added 360 and the second fmod: -190 becomes 170 and 190 becomes -170. Exactly
// -180 comes out as 180, which isValidLongitude refuses.
double WrapLongitude(double value)
{
    double v = std::fmod(std::fmod(value, 360.0) + 360.0, 360.0);
    if (v > 180.0)
        v -= 360.0;
    return v;
}

// Joins three searches: full-text hits, names that start with the text and names that contain it.
// FTS5 ranks are negative for hits, better ones lower, so the fixed ranks 1e8 and 2e8 put the name
// matches behind them in that order. The outer DISTINCT leaves rank out, so a template found by
// several parts comes out once. Just the table name is pasted into the SQL. The search text and
// the group travel as bound values.
std::string SearchStatement(const char* fts, bool group)
{
    const std::string groupCondition = group ? " AND groupName = $groupName" : "";
    std::string sql = "SELECT DISTINCT rowid,";
    sql += kColumns;
    sql += " FROM (";
    // The full-text table drives the join: every hit is looked up by its rowid, instead
    // of one full-text query per template row.
    sql += "SELECT template.*, rank FROM ";
    sql += fts;
    // SQLite does not reorder the tables of a CROSS JOIN, while a plain JOIN would leave the
    // choice to its planner.
    sql += " CROSS JOIN template ON template.rowid = ";
    sql += fts;
    sql += ".rowid WHERE template.locale = $locale" + groupCondition + " AND ";
    sql += fts;
    sql += " MATCH $query";
    sql += " UNION SELECT template.*, 1e8 as rank FROM template WHERE template.locale = $locale" + groupCondition
        + " AND template.name LIKE $startsWith ESCAPE $likeEscapeChar";
    sql += " UNION SELECT template.*, 2e8 as rank FROM template WHERE template.locale = $locale" + groupCondition
        + " AND template.name LIKE $contains ESCAPE $likeEscapeChar";
    sql += ") ORDER BY rank ASC, name COLLATE NOCASE ASC LIMIT $rowLimit";
    return sql;
}

// The keys are the names that _statement looks up, and open prepares every entry, so a mistake in
// one query makes the whole open fail. Parameter names must match those bound by the methods,
// because binding an unknown name throws.
std::map<std::string, std::string> BuildQueries()
{
    std::map<std::string, std::string> q;
    q["insertTemplate"] = std::string("INSERT INTO template (") + kColumns + ") VALUES (" + kParameters + ")";
    q["insertTemplateDiagram"] = "INSERT INTO templateDiagram (rowid, templateSvg) VALUES ($rowid, $templateSvg)";
    q["updateTemplate"] =
        "UPDATE template SET locale = $locale, groupName = $groupName, name = $name, description = $description, "
        "keywords = $keywords, source = $source, location_description = $location_description, "
        "location_latitude = $location_latitude, location_longitude = $location_longitude, "
        "timeModified = $timeModified, timeCreated = $timeCreated WHERE rowid = $rowid";
    q["updateTemplateDiagram"] = "UPDATE templateDiagram SET templateSvg = $templateSvg WHERE rowid = $rowid";
    // Works by rowid alone, without the locale. The delete trigger of the schema takes care of the
    // drawing and the indexes.
    q["deleteTemplate"] = "DELETE FROM template WHERE rowid = $rowid";
    q["deleteTemplateBySource"] = "DELETE FROM template WHERE source = $source";
    q["groupExists"] = "SELECT 1 FROM template WHERE groupName = $groupName AND locale = $locale LIMIT 1";
    // groupName compares without regard to case, so "Bridges" and "bridges" fold into one row that
    // shows one of the two spellings.
    q["getTemplateGroups"] =
        "SELECT groupName FROM template WHERE locale = $locale GROUP BY groupName ORDER BY groupName COLLATE NOCASE ASC ";
    q["getTemplate"] = "SELECT * FROM template WHERE rowid = $rowid";
    q["getTemplateDiagram"] = "SELECT templateSvg FROM templateDiagram WHERE rowid = $rowid";
    q["getTemplateBySource"] = "SELECT * FROM template WHERE locale = $locale AND source = $source";
    q["getTemplateSourcePaths"] = "SELECT source from template WHERE locale = $locale ORDER BY source ASC";
    q["getAllTemplates"] = "SELECT * FROM template WHERE locale = $locale ORDER BY name COLLATE NOCASE ASC, "
                           "groupName COLLATE NOCASE ASC LIMIT $rowLimit";
    q["getGroupTemplates"] = "SELECT * FROM template WHERE locale = $locale AND groupName = $groupName ORDER BY name "
                             "COLLATE NOCASE ASC LIMIT $rowLimit";
    // The names with _en search the stemming index and are chosen by _searchStatement, so both
    // forms of a name must exist.
    q["searchAllTemplates"] = SearchStatement("templateFTS", false);
    q["searchAllTemplates_en"] = SearchStatement("templateFTS_en", false);
    q["searchGroupTemplates"] = SearchStatement("templateFTS", true);
    q["searchGroupTemplates_en"] = SearchStatement("templateFTS_en", true);
    // A template without a location has NULL here, and a comparison with NULL is not true, so such
    // rows drop out without a test of their own.
    q["getTemplatesByLocation"] =
        "SELECT template.* FROM template WHERE template.locale = $locale AND location_latitude >= $minLatitude AND "
        "location_latitude <= $maxLatitude AND location_longitude >= $minLongitude AND location_longitude <= "
        "$maxLongitude LIMIT $rowLimit";
    return q;
}

// The script runs once, on a database without an info table, inside the transaction of
// _checkSchema.
std::string BuildSchema()
{
    std::string s;
    s += "CREATE TABLE template (rowid INTEGER PRIMARY KEY, locale TEXT COLLATE NOCASE, groupName TEXT COLLATE NOCASE, "
         "name TEXT, description TEXT, keywords TEXT, source TEXT COLLATE NOCASE, location_description TEXT, "
         "location_latitude REAL, location_longitude REAL, timeCreated INTEGER, timeModified INTEGER);\n";
    s += "CREATE INDEX groupNameIndex ON template (locale, groupName);\n";
    // The column's NOCASE rule carries over to the index, so two paths that differ only in the
    // case of ASCII letters collide. The locale is not part of the index: a path can be stored
    // once in the whole database.
    s += "CREATE UNIQUE INDEX sourceIndex ON template (source);\n";
    s += "CREATE INDEX locationIndex ON template (location_latitude);\n";
    s += "CREATE TABLE templateDiagram (rowid INTEGER PRIMARY KEY, templateSvg TEXT);\n";
    // Both indexes read their text from template and keep just the word index, which is why
    // triggers have to feed them. The porter tokenizer reduces English words to a stem, so
    // "bridge" finds "bridges". The second index takes words as they are, for other languages.
    s += "CREATE VIRTUAL TABLE templateFTS_en USING fts5(name, description, keywords, content='template', "
         "content_rowid='rowid', tokenize='porter unicode61');\n";
    s += "CREATE VIRTUAL TABLE templateFTS USING fts5(name, description, keywords, content='template', "
         "content_rowid='rowid', tokenize='unicode61');\n";
    const auto insertNew = [](const char* fts) {
        return std::string("INSERT INTO ") + fts + " (rowid, name, description, keywords) VALUES (new.rowid, "
               "new.name, new.description, new.keywords);";
    };
    // FTS5 removes an entry through an insert whose first column bears the name of the table and
    // holds 'delete'. It needs the very values that were indexed, hence the old ones. Other values
    // would leave stale words in the index.
    const auto deleteOld = [](const char* fts) {
        return std::string("INSERT INTO ") + fts + " (" + fts + ", rowid, name, description, keywords) VALUES "
               "('delete', old.rowid, old.name, old.description, old.keywords);";
    };
    s += "CREATE TRIGGER templateInsertTrigger AFTER INSERT ON template BEGIN " + insertNew("templateFTS_en") + " "
        + insertNew("templateFTS") + " END;\n";
    // Also removes the drawing, so deleting from template is enough to clear every trace of a row.
    s += "CREATE TRIGGER templateDeleteTrigger AFTER DELETE ON template BEGIN " + deleteOld("templateFTS_en") + " "
        + deleteOld("templateFTS") + " DELETE FROM templateDiagram WHERE rowid = old.rowid; END;\n";
    // An index entry cannot be changed in place, so the old text goes out before the new text goes
    // in.
    s += "CREATE TRIGGER templateUpdateTrigger AFTER UPDATE ON template BEGIN " + deleteOld("templateFTS_en") + " "
        + insertNew("templateFTS_en") + " " + deleteOld("templateFTS") + " " + insertNew("templateFTS") + " END;\n";
    s += "CREATE TABLE IF NOT EXISTS info (schemaVersion INTEGER);\n";
    // Must equal kSchemaVersion. The number is compared from the second open on, so raising the
    // constant alone would make open delete and rebuild the database each time.
    s += "INSERT INTO info (schemaVersion) VALUES (1);\n";
    return s;
}

// Adds a slash unless the folder ends in one of either kind, then turns backslashes into slashes,
// so a\b becomes a/b/ followed by the file name. An empty folder gives the bare file name.
std::string DatabasePath(const std::string& folder)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    path += kDatabaseFileName;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace

// ---- geographic helpers -------------------------------------------------------

bool isValidLatitude(double value, std::string& message)
{
    message.clear();
    if (value > -90.0 && value < 90.0)
        return true;
    message = "latitude must a number between - -90 and 90.";
    return false;
}

// Exactly 180 is refused too, although WrapLongitude can return it.
bool isValidLongitude(double value, std::string& message)
{
    message.clear();
    if (value > -180.0 && value < 180.0)
        return true;
    message = "longitude must a number between - -180 and 180.";
    return false;
}

// Unlike the two checks above this one includes its limits.
bool isValidXYOffset(double value, std::string& message)
{
    message.clear();
    if (value >= -100000.0 && value <= 100000.0)
        return true;
    message = "XYOffset must a number between: -100000 and 100000.";
    return false;
}

// Moves a point by metres east and north, treating the surroundings as flat. A degree of longitude
// shrinks with the cosine of the latitude: 1414 metres east are about 0.0127 degrees at the
// equator and twice that at latitude 60. The longitude wraps around, the latitude does not, so a
// step over a pole throws. The other fields of the point are copied.
TemplateLocation offsetLocation(const TemplateLocation& point, const XYOffset& offset)
{
    std::string message;
    if (!isValidXYOffset(offset.east, message) || !isValidXYOffset(offset.north, message))
        throw std::runtime_error(message);
    const double dLat = ToDegrees(offset.north / kEarthRadius);
    const double dLon = ToDegrees(offset.east / (kEarthRadius * std::cos(ToRadians(point.latitude))));
    TemplateLocation result = point;
    result.longitude = WrapLongitude(point.longitude + dLon);
    result.latitude = point.latitude + dLat;
    if (!isValidLatitude(result.latitude, message) || !isValidLongitude(result.longitude, message))
        throw std::runtime_error(message);
    return result;
}

// Gives the way from b to a, using the cosine of the mean latitude for the east part. Wrapping the
// difference takes the short way round: 179.9 and -179.9 are 0.2 degrees apart, not 359.8. A
// distance above 100 km on either axis gives an empty offset, not an error.
XYOffset xyOffsetBetween(const TemplateLocation& a, const TemplateLocation& b)
{
    std::string message;
    const double dLon = ToRadians(WrapLongitude(a.longitude - b.longitude));
    const double east = kEarthRadius * std::cos(ToRadians((a.latitude + b.latitude) / 2.0)) * dLon;
    if (!isValidXYOffset(east, message))
        return {};
    const double north = kEarthRadius * ToRadians(a.latitude - b.latitude);
    if (!isValidXYOffset(north, message))
        return {};
    return {east, north};
}

// Built on the first call and kept for the life of the program, so every store prepares its
// statements from the same texts.
const std::map<std::string, std::string>& namedQueries()
{
    static const std::map<std::string, std::string> queries = BuildQueries();
    return queries;
}

const std::string& schemaScript()
{
    static const std::string script = BuildSchema();
    return script;
}

// ---- store --------------------------------------------------------------------

CTemplateDatabaseSqlite::CTemplateDatabaseSqlite() = default;

CTemplateDatabaseSqlite::~CTemplateDatabaseSqlite() { close(); }

// Statements must be finalised before their connection closes, so they go first. Calling it on a
// closed store, or twice, does nothing.
void CTemplateDatabaseSqlite::close()
{
    for (auto& entry : m_statements)
        entry.second.reset();
    m_statements.clear();
    m_db.reset();
}

// open sets m_db as its last step, so a non-null pointer also means that the schema was checked
// and the statements are ready.
void CTemplateDatabaseSqlite::_checkOpen() const
{
    if (!m_db)
        throw std::runtime_error("Template database is closed.");
}

// An unknown name gives the same error as a closed store. The reference is shared by all callers
// of that name and ends with close, so it must not be kept.
SQLite::Statement& CTemplateDatabaseSqlite::_statement(const std::string& name)
{
    auto it = m_statements.find(name);
    if (it == m_statements.end() || !it->second)
        throw std::runtime_error("Template database is closed.");
    return *it->second;
}

std::unique_ptr<SQLite::Database> CTemplateDatabaseSqlite::_openDB(const std::string& folder)
{
    try {
        fs::create_directories(fs::path(folder));
    } catch (const fs::filesystem_error& e) {
        throw std::runtime_error(e.what());
    }
    try {
        auto db = std::make_unique<SQLite::Database>(DatabasePath(folder), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                                                     30000);
        db->exec(kPragmaText);
        return db;
    } catch (const SQLite::Exception& e) {
        throw Wrap(e, "_openDB");
    }
}

// Answers whether the database has the schema this code expects, and writes the schema when there
// is no info table. False means that a version was read and differs. Anything SQLite cannot read
// throws instead, and open relies on that difference when it decides to delete.
bool CTemplateDatabaseSqlite::_checkSchema(SQLite::Database& db)
{
    try {
        // Writing the schema is all or nothing: an exception before the commit rolls everything
        // back, so no half-built database is left to be taken for a finished one.
        SQLite::Transaction transaction(db);
        bool result = false;
        SQLite::Statement exists(db, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?");
        exists.bind(1, "info");
        exists.executeStep();
        if (exists.getColumn(0).getInt() == 1) {
            SQLite::Statement version(db, "SELECT schemaVersion FROM info");
            version.executeStep();
            result = version.getColumn(0).getInt() == kSchemaVersion;
        } else {
            db.exec(schemaScript());
            result = true;
        }
        transaction.commit();
        return result;
    } catch (const SQLite::Exception& e) {
        throw Wrap(e, "_checkSchema");
    }
}

void CTemplateDatabaseSqlite::open(const std::string& folder, const std::string& locale)
{
    // A second open is refused, as it would replace a connection whose statements are in use. Call
    // close first.
    if (m_db)
        throw std::runtime_error("Template database is open.");
    m_locale = locale;
    std::unique_ptr<SQLite::Database> db = _openDB(folder);
    if (!_checkSchema(*db)) {
        // The file has to be closed before its folder is removed. The whole folder goes, with all
        // templates and any other file in it, so nothing else of worth may be kept there.
        db.reset();
        try {
            fs::remove_all(fs::path(folder));
        } catch (const fs::filesystem_error& e) {
            throw std::runtime_error(e.what());
        }
        db = _openDB(folder);
        if (!_checkSchema(*db))
            throw std::runtime_error("Unable to create database with schema.");
    }
    try {
        // Collected in a local map, so a query that fails to prepare leaves the members without
        // half a set, and the finished statements go before the connection does.
        std::map<std::string, std::shared_ptr<SQLite::Statement>> statements;
        for (const auto& [name, sql] : namedQueries())
            statements[name] = std::make_shared<SQLite::Statement>(*db, sql);
        m_statements = std::move(statements);
    } catch (const SQLite::Exception& e) {
        throw Wrap(e, "open");
    }
    // The Database object itself stays where it is and just its owner changes, so the prepared
    // statements remain valid.
    m_db = std::move(db);
}

// Throws for the first rule that is broken, before any statement is touched. A name of blanks
// counts as missing. An id is needed for updates alone, and coordinates are checked only when a
// location is present.
void CTemplateDatabaseSqlite::_validateTemplate(const Template& record, bool forUpdate) const
{
    if (forUpdate && record.id <= 0)
        throw std::runtime_error("Template with Id property not found.");
    if (IsBlank(record.name))
        throw std::runtime_error("Template with name property not found.");
    if (IsBlank(record.source))
        throw std::runtime_error("Template with source property not found.");
    if (IsBlank(record.templateSvg))
        throw std::runtime_error("Template with templateSvg property not found.");
    if (record.timeCreated < 0)
        throw std::runtime_error("Template with timeCreated property must not be less than zero.");
    if (record.timeModified < 0)
        throw std::runtime_error("Template with timeModified property must not be less than zero.");
    if (record.location.present) {
        std::string message;
        if (!isValidLatitude(record.location.latitude, message) || !isValidLongitude(record.location.longitude, message))
            throw std::runtime_error(message);
    }
}

// Fills the shared parameters of the insert and the update. The drawing is not among them, as it
// goes into its own table. The locale comes from the store and not from the record, so an update
// also moves the row to the store's locale.
void CTemplateDatabaseSqlite::bindTemplateRow(const Template& record, SQLite::Statement& statement)
{
    try {
        statement.tryReset();
        statement.clearBindings();
        // The insert has no $rowid parameter, and binding a missing name throws. An id of 0 marks
        // that case.
        if (record.id != 0)
            statement.bind("$rowid", static_cast<int64_t>(record.id));
        statement.bind("$locale", m_locale);
        statement.bind("$groupName", record.groupName);
        statement.bind("$name", record.name);
        statement.bind("$source", record.source);
        // A bind without a value stores NULL. createTemplate turns it back into an empty string,
        // so callers see no difference.
        if (record.description.empty())
            statement.bind("$description");
        else
            statement.bind("$description", record.description);
        if (record.keywords.empty())
            statement.bind("$keywords");
        else
            statement.bind("$keywords", record.keywords);
        if (record.location.present) {
            statement.bind("$location_description", record.location.description);
            statement.bind("$location_latitude", record.location.latitude);
            statement.bind("$location_longitude", record.location.longitude);
        } else {
            // A NULL latitude is the mark by which createTemplate knows that the template has no
            // location.
            statement.bind("$location_description");
            statement.bind("$location_latitude");
            statement.bind("$location_longitude");
        }
        statement.bind("$timeCreated", static_cast<int64_t>(record.timeCreated));
        statement.bind("$timeModified", static_cast<int64_t>(record.timeModified));
    } catch (const SQLite::Exception& e) {
        throw Wrap(e, "bindTemplateRow");
    }
}

// Needs a statement that stands on a row. Columns are read by name, so it serves both SELECT * and
// the reordered list of the searches. The drawing is not filled in and must be fetched with
// getTemplateSvg.
void CTemplateDatabaseSqlite::createTemplate(SQLite::Statement& statement, Template& record)
{
    const auto text = [&](const char* name) {
        SQLite::Column c = statement.getColumn(name);
        return c.isNull() ? std::string() : c.getString();
    };
    try {
        record.id = statement.getColumn("rowid").getInt64();
        record.groupName = text("groupName");
        record.name = text("name");
        record.description = text("description");
        record.keywords = text("keywords");
        record.source = text("source");
        if (!statement.getColumn("location_latitude").isNull()) {
            record.location.present = true;
            record.location.description = text("location_description");
            record.location.latitude = statement.getColumn("location_latitude").getDouble();
            record.location.longitude = statement.getColumn("location_longitude").getDouble();
        } else {
            record.location = TemplateLocation{};
        }
        record.timeCreated = statement.getColumn("timeCreated").getInt64();
        record.timeModified = statement.getColumn("timeModified").getInt64();
    } catch (const SQLite::Exception& e) {
        throw Wrap(e, "createTemplate");
    }
}

// Returns the new id as decimal text and ignores the id in the record. Row and drawing share one
// transaction, so neither exists without the other. A source that is already stored breaks the
// unique index and throws.
std::string CTemplateDatabaseSqlite::insertTemplate(const Template& record)
{
    _checkOpen();
    _validateTemplate(record, false);
    try {
        SQLite::Transaction transaction(*m_db);
        Template row = record;
        row.id = 0;
        SQLite::Statement& insert = _statement("insertTemplate");
        // Declared after the transaction and so destroyed before it: on a failure the statements
        // are reset first and the rollback follows.
        StatementUse useInsert(insert);
        bindTemplateRow(row, insert);
        if (insert.exec() > 0) {
            // Has to be read before the next insert changes it. The drawing is stored under the
            // same number, which is what ties the two tables together.
            const int64_t id = m_db->getLastInsertRowid();
            SQLite::Statement& diagram = _statement("insertTemplateDiagram");
            StatementUse useDiagram(diagram);
            diagram.bind("$rowid", id);
            diagram.bind("$templateSvg", record.templateSvg);
            if (diagram.exec() > 0) {
                transaction.commit();
                return std::to_string(id);
            }
        }
        return {};
    } catch (const SQLite::Exception& e) {
        throw Wrap(e, "insertTemplate");
    }
}

// Replaces all fields, the creation time included, so the caller has to carry over what should
// stay. If either of the two updates touches no row, the commit is skipped and the transaction
// rolls back.
void CTemplateDatabaseSqlite::updateTemplate(const Template& record)
{
    _checkOpen();
    _validateTemplate(record, true);
    try {
        SQLite::Transaction transaction(*m_db);
        // getTemplate answers an unknown id with an empty record, and a stored row cannot have an
        // empty source. This throw is not an SQLite exception, so it passes the catch below with
        // its text unchanged.
        if (getTemplate(record.id).source.empty())
            throw std::runtime_error("Error updating invalid template document.");
        SQLite::Statement& update = _statement("updateTemplate");
        StatementUse useUpdate(update);
        bindTemplateRow(record, update);
        if (update.exec() > 0) {
            SQLite::Statement& diagram = _statement("updateTemplateDiagram");
            StatementUse useDiagram(diagram);
            diagram.bind("$rowid", static_cast<int64_t>(record.id));
            diagram.bind("$templateSvg", record.templateSvg);
            if (diagram.exec() > 0)
                transaction.commit();
        }
    } catch (const SQLite::Exception& e) {
        throw Wrap(e, "updateTemplate");
    }
}

// Returns false for an unknown id. The trigger on template removes the drawing and the index
// entries within the same statement.
bool CTemplateDatabaseSqlite::deleteTemplate(int64_t id)
{
    _checkOpen();
    try {
        SQLite::Statement& statement = _statement("deleteTemplate");
        StatementUse use(statement);
        statement.bind("$rowid", id);
        return statement.exec() > 0;
    } catch (const SQLite::Exception& e) {
        throw Wrap(e, "deleteTemplate");
    }
}

// Reads to the end of the statement. The limit is enforced by the SQL, and rowLimit here just
// sizes the vector, clamped so that a negative or huge value cannot upset reserve.
std::vector<Template> CTemplateDatabaseSqlite::_list(SQLite::Statement& statement, int rowLimit)
{
    std::vector<Template> list;
    list.reserve(size_t(std::clamp(rowLimit, 0, 10000)));
    while (statement.executeStep()) {
        Template record;
        createTemplate(statement, record);
        list.push_back(std::move(record));
    }
    return list;
}

// Picks the stemming index for English: "en-US" turns searchAllTemplates into
// searchAllTemplates_en, while "de-DE" leaves it as it is. The comparison is case-sensitive.
std::string CTemplateDatabaseSqlite::_searchStatement(const std::string& base) const
{
    if (m_locale.size() >= 2 && m_locale.compare(0, 2, "en") == 0)
        return base + "_en";
    return base;
}

// Splits at white space and puts each piece in quotes, so that signs with a meaning in FTS5 are
// searched as text. Quotes inside a piece are doubled. Capital OR and AND stay operators: steel OR
// arch becomes "steel" OR "arch", while a small or is a word. Quoted pieces side by side must all
// match. A dangling operator, as in steel OR, gives a query that FTS5 rejects.
std::string CTemplateDatabaseSqlite::_ftsQuery(const std::string& text)
{
    static const std::regex blanks("\\s+");
    std::string query;
    std::sregex_token_iterator it(text.begin(), text.end(), blanks, -1), end;
    for (; it != end; ++it) {
        const std::string piece = *it;
        if (piece == "OR" || piece == "AND") {
            query += piece + " ";
            continue;
        }
        query += '"';
        for (char c : piece) {
            if (c == '"')
                query += '"';
            query += c;
        }
        query += "\" ";
    }
    return query;
}

// Puts a slash before the LIKE wildcards and before the slash itself, so 50%_a/b becomes
// 50/%/_a//b. The escape character has to match the one that _search binds.
std::string CTemplateDatabaseSqlite::_escapeLike(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        if (c == '%' || c == '_' || c == '/')
            escaped += '/';
        escaped += c;
    }
    return escaped;
}

// groupName must be null for the searches over all groups and set for the group searches. The
// first have no such parameter and would throw, and the second would compare with NULL and find
// nothing.
std::vector<Template> CTemplateDatabaseSqlite::_search(const std::string& statementName, const std::string* groupName,
                                                       const std::string& text, int rowLimit)
{
    SQLite::Statement& statement = _statement(_searchStatement(statementName));
    StatementUse use(statement);
    const std::string escaped = _escapeLike(text);
    statement.bind("$query", _ftsQuery(text));
    statement.bind("$startsWith", escaped + "%");
    // The leading underscore asks for at least one character before the text. For "arch" the name
    // "Arch" is left to the starts-with pattern, and "Steel Arch" matches here.
    statement.bind("$contains", "_%" + escaped + "%");
    statement.bind("$likeEscapeChar", "/");
    statement.bind("$locale", m_locale);
    if (groupName)
        statement.bind("$groupName", *groupName);
    statement.bind("$rowLimit", rowLimit);
    return _list(statement, rowLimit);
}

// An empty search text lists everything by name, and any other text goes through the ranked
// search.
std::vector<Template> CTemplateDatabaseSqlite::findAllTemplates(const std::string& searchText, int rowLimit)
{
    _checkOpen();
    try {
        if (!searchText.empty())
            return _search("searchAllTemplates", nullptr, searchText, rowLimit);
        SQLite::Statement& statement = _statement("getAllTemplates");
        StatementUse use(statement);
        statement.bind("$locale", m_locale);
        statement.bind("$rowLimit", rowLimit);
        return _list(statement, rowLimit);
    } catch (const SQLite::Exception& e) {
        // A search text that FTS5 cannot parse arrives here as SQLITE_ERROR. It counts as no hits,
        // so a half-typed query does not end in an error message. Other codes, such as a locked
        // database, still throw.
        if (e.getErrorCode() == SQLITE_ERROR)
            return {};
        throw Wrap(e, "findAllTemplates");
    }
}

std::vector<Template> CTemplateDatabaseSqlite::findTemplates(const std::string& groupName,
                                                             const std::string& searchText, int rowLimit)
{
    _checkOpen();
    // An unknown group ends here with an empty list and spares the search. The comparison ignores
    // case, as groupName does in the table.
    if (!doesGroupExist(groupName))
        return {};
    try {
        if (!searchText.empty())
            return _search("searchGroupTemplates", &groupName, searchText, rowLimit);
        SQLite::Statement& statement = _statement("getGroupTemplates");
        StatementUse use(statement);
        statement.bind("$locale", m_locale);
        statement.bind("$groupName", groupName);
        statement.bind("$rowLimit", rowLimit);
        return _list(statement, rowLimit);
    } catch (const SQLite::Exception& e) {
        if (e.getErrorCode() == SQLITE_ERROR)
            return {};
        throw Wrap(e, "findTemplates");
    }
}

// Looks up the rows in a box around the point and returns them nearest first. The box is not cut
// down to a circle, so its corners belong to the result. A point so close to a pole that the box
// would pass it throws from offsetLocation.
std::vector<Template> CTemplateDatabaseSqlite::findTemplatesByLocation(double latitude, double longitude)
{
    _checkOpen();
    std::string message;
    if (!isValidLatitude(latitude, message) || !isValidLongitude(longitude, message))
        throw std::runtime_error(message);
    TemplateLocation point;
    point.present = true;
    point.latitude = latitude;
    point.longitude = longitude;
    // Half the side of the box, about 1414 metres, chosen so that a corner lies 2000 metres from
    // the point: the root of 1414 squared plus 1414 squared.
    const double d = 2000.0 / std::sqrt(2.0);
    const TemplateLocation southWest = offsetLocation(point, {-d, -d});
    const TemplateLocation northEast = offsetLocation(point, {d, d});
    std::vector<Template> list;
    try {
        SQLite::Statement& statement = _statement("getTemplatesByLocation");
        StatementUse use(statement);
        statement.bind("$locale", m_locale);
        statement.bind("$minLatitude", southWest.latitude);
        statement.bind("$minLongitude", southWest.longitude);
        statement.bind("$maxLatitude", northEast.latitude);
        statement.bind("$maxLongitude", northEast.longitude);
        statement.bind("$rowLimit", 10000);
        // 64 is just the size reserved for the vector. The limit that counts is the 10000 bound
        // above.
        list = _list(statement, 64);
    } catch (const SQLite::Exception& e) {
        throw Wrap(e, "findTemplatesByLocation");
    }
    const auto distance = [&](const Template& t) {
        std::string m;
        // Coordinates out of range give distance 0, so such a row sorts to the front.
        if (!isValidLatitude(t.location.latitude, m) || !isValidLongitude(t.location.longitude, m))
            return 0.0;
        const XYOffset o = xyOffsetBetween(point, t.location);
        return std::hypot(o.east, o.north);
    };
    // Pairs of distance and index are sorted in place of the records, so each distance is worked
    // out once and no drawing data or text moves during the sort. Equal distances keep the order
    // of the query.
    std::vector<std::pair<double, size_t>> order;
    order.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        order.emplace_back(distance(list[i]), i);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Template> sorted;
    sorted.reserve(list.size());
    for (const auto& [dist, index] : order)
        sorted.push_back(std::move(list[index]));
    return sorted;
}

// An unknown id gives a default record and no error, so callers recognise it by the empty source.
// The locale is not checked, unlike in the lookup by source.
Template CTemplateDatabaseSqlite::getTemplate(int64_t id)
{
    _checkOpen();
    try {
        SQLite::Statement& statement = _statement("getTemplate");
        StatementUse use(statement);
        statement.bind("$rowid", id);
        Template record;
        if (statement.executeStep())
            createTemplate(statement, record);
        return record;
    } catch (const SQLite::Exception& e) {
        throw Wrap(e, "getTemplate");
    }
}

// Finds the path without regard to letter case, but only under the store's own locale. A path
// stored under another locale looks missing here and still blocks an insert through the unique
// index.
Template CTemplateDatabaseSqlite::getTemplateBySource(const std::string& source)
{
    _checkOpen();
    try {
        SQLite::Statement& statement = _statement("getTemplateBySource");
        StatementUse use(statement);
        statement.bind("$locale", m_locale);
        statement.bind("$source", source);
        Template record;
        if (statement.executeStep())
            createTemplate(statement, record);
        return record;
    } catch (const SQLite::Exception& e) {
        throw Wrap(e, "getTemplateBySource");
    }
}

// An unknown id and a NULL drawing both give an empty string.
std::string CTemplateDatabaseSqlite::getTemplateSvg(int64_t id)
{
    _checkOpen();
    try {
        SQLite::Statement& statement = _statement("getTemplateDiagram");
        StatementUse use(statement);
        statement.bind("$rowid", id);
        if (statement.executeStep()) {
            SQLite::Column c = statement.getColumn(0);
            return c.isNull() ? std::string() : c.getString();
        }
        return {};
    } catch (const SQLite::Exception& e) {
        throw Wrap(e, "getTemplateSvg");
    }
}

std::vector<std::string> CTemplateDatabaseSqlite::getTemplateGroups()
{
    _checkOpen();
    try {
        SQLite::Statement& statement = _statement("getTemplateGroups");
        StatementUse use(statement);
        statement.bind("$locale", m_locale);
        std::vector<std::string> groups;
        while (statement.executeStep()) {
            SQLite::Column c = statement.getColumn(0);
            groups.push_back(c.isNull() ? std::string() : c.getString());
        }
        return groups;
    } catch (const SQLite::Exception& e) {
        throw Wrap(e, "getTemplateGroups");
    }
}

// One row is enough for the answer, so the query stops after the first and StatementUse resets the
// unfinished statement.
bool CTemplateDatabaseSqlite::doesGroupExist(const std::string& groupName)
{
    _checkOpen();
    try {
        SQLite::Statement& statement = _statement("groupExists");
        StatementUse use(statement);
        statement.bind("$groupName", groupName);
        statement.bind("$locale", m_locale);
        return statement.executeStep();
    } catch (const SQLite::Exception& e) {
        throw Wrap(e, "doesGroupExist");
    }
}

// Sorted by the rule of the source column, so paths that differ in letter case alone would be
// equal. Code that searches the result by binary comparison has to sort it again.
std::vector<std::string> CTemplateDatabaseSqlite::getTemplateSourcePaths()
{
    _checkOpen();
    try {
        SQLite::Statement& statement = _statement("getTemplateSourcePaths");
        StatementUse use(statement);
        statement.bind("$locale", m_locale);
        std::vector<std::string> paths;
        while (statement.executeStep()) {
            SQLite::Column c = statement.getColumn(0);
            paths.push_back(c.isNull() ? std::string() : c.getString());
        }
        return paths;
    } catch (const SQLite::Exception& e) {
        throw Wrap(e, "getTemplateSourcePaths");
    }
}

} // namespace tdb
