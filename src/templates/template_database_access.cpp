// Database access of the template manager: open, close and delete the store, template
// look-ups, orphan search, the editor's JSON lists and the metadata writes.
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <locale.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "core/file_util.h"
#include "core/text_util.h"
#include "platform/xml/xml_cursor.h"
#include "templates/template_database_manager.h"

namespace {

namespace fs = std::filesystem;
using GlobalUtil::FromUtf8;

// from_chars accepts neither a plus sign nor leading blanks, so one plus is skipped by hand.
// Reading stops at the first character that is not a digit: "+7" gives 7 and "12x" gives 12. Empty
// text, text without a number and a value beyond 64 bits give 0.
int64_t IdFromText(const std::string& text)
{
    int64_t value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    if (std::from_chars(begin, end, value).ec != std::errc())
        return 0;
    return value;
}

// The number the text begins with, read in the C locale; a value beyond the range of a
// double is kept as infinite so that the coordinate checks refuse it.
double NumberFromText(const std::string& text)
{
    // Created on the first call and kept until the process ends. In a locale with a decimal comma
    // plain strtod would read 47.5 as 47; it is used only if the C locale cannot be created. Empty
    // text gives 0.
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c ? ::strtod_l(text.c_str(), nullptr, c) : std::strtod(text.c_str(), nullptr);
}

// A missing attribute and an empty one look the same to the caller.
std::string Attribute(const std::map<std::string, std::string>& map, const char* name)
{
    auto it = map.find(name);
    return it == map.end() ? std::string() : it->second;
}

// source must be set before the call, because both file times are read from the file it names;
// they are 0 when that file cannot be read. The id is taken over only for an update, an insert
// passes 0.
tdb::Template RecordFromMetadata(const SvgTemplateMetadata& metadata, bool forUpdate)
{
    tdb::Template record;
    record.id = forUpdate ? IdFromText(metadata.id) : 0;
    record.groupName = Attribute(metadata.templateAttributes, "sgroup");
    record.name = Attribute(metadata.templateAttributes, "sname");
    record.description = Attribute(metadata.templateAttributes, "sdescription");
    record.keywords = Attribute(metadata.templateAttributes, "skeywords");
    record.source = metadata.source;
    record.templateSvg = metadata.svg;
    // A location element without attributes counts as no location. With at least one attribute it
    // is present, and a missing coordinate reads as 0.
    if (!metadata.locationAttributes.empty()) {
        record.location.present = true;
        record.location.description = Attribute(metadata.locationAttributes, "sdescription");
        record.location.latitude = NumberFromText(Attribute(metadata.locationAttributes, "nlatitude"));
        record.location.longitude = NumberFromText(Attribute(metadata.locationAttributes, "nlongitude"));
    }
    record.timeModified = GetFileModifiedTime(metadata.source);
    record.timeCreated = GetFileCreatedTime(metadata.source);
    return record;
}

// Folder part of a path with its ASCII letters lower-cased.
std::string LowerFolderOf(const std::string& path)
{
    // C/Streets/A.svg gives c/streets, and a path without a separator gives an empty string. Bytes
    // of non-ASCII letters stay as they are, so those must match exactly.
    const size_t sep = path.find_last_of("/\\");
    std::string folder = sep == std::string::npos ? std::string() : path.substr(0, sep);
    for (char& c : folder)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return folder;
}

} // namespace

// ---- metadata writes -------------------------------------------------------------------

int CTemplateDatabaseManager::InsertTemplateFromMetadata(const SvgTemplateMetadata& metadata, std::string& error)
{
    // A separate text is used so that a message already in error is not mistaken for a failure of
    // this insert; error is written only when the insert fails.
    std::string failure;
    WithStore(failure, [&](tdb::CTemplateDatabaseSqlite& store) {
        store.insertTemplate(RecordFromMetadata(metadata, false));
    });
    if (failure.empty())
        return kTemplateDone;
    error = failure;
    return kTemplateDatabaseFailed;
}

// Works like the insert, but metadata.id must name the row: an empty id would be passed on as 0.
int CTemplateDatabaseManager::UpdateTemplateFromMetadata(const SvgTemplateMetadata& metadata, std::string& error)
{
    std::string failure;
    WithStore(failure, [&](tdb::CTemplateDatabaseSqlite& store) {
        store.updateTemplate(RecordFromMetadata(metadata, true));
    });
    if (failure.empty())
        return kTemplateDone;
    error = failure;
    return kTemplateDatabaseFailed;
}

// The file is read before the lock is taken, so slow file work does not hold up other users of the
// store. A file whose defaults could not be saved is not stored; its code is returned and error
// stays as it was.
int CTemplateDatabaseManager::PutTemplateFile(const std::string& path, const std::string& group, std::string& error)
{
    SvgTemplateMetadata metadata;
    const int result = ReadSvgTemplateMetadataFile(path, metadata, group);
    if (result != kTemplateDone)
        return result;
    std::lock_guard lock(m_storeMutex); // the look-up and its write together
    metadata.id = ExactTemplateIdBySource(path, error);
    if (!metadata.id.empty())
        return UpdateTemplateFromMetadata(metadata, error);
    return InsertTemplateFromMetadata(metadata, error);
}

// The SVG text and metadata come from svgPath, or from sourcePath when svgPath is empty, but the
// row is kept under sourcePath. No group is passed on, so a file without a template gets the name
// of the folder it was read from.
int CTemplateDatabaseManager::PutConvertedTemplateFile(const std::string& sourcePath, const std::string& svgPath,
                                                       std::string& error)
{
    SvgTemplateMetadata metadata;
    const int result = ReadSvgTemplateMetadataFile(svgPath.empty() ? sourcePath : svgPath, metadata, std::string());
    if (result != kTemplateDone)
        return result;
    // Replaces the path that the read filled in, before the look-up and before RecordFromMetadata
    // takes the file times from it.
    metadata.source = sourcePath;
    std::lock_guard lock(m_storeMutex);
    metadata.id = ExactTemplateIdBySource(sourcePath, error);
    if (!metadata.id.empty())
        return UpdateTemplateFromMetadata(metadata, error);
    return InsertTemplateFromMetadata(metadata, error);
}

// A document without a template element has nothing to store, which counts as success. The caller
// gets only the bool; the error text is not passed on.
bool CTemplateDatabaseManager::UpdateTemplateFromDocument(const std::string& id, const XmlCursor& document)
{
    SvgTemplateMetadata metadata;
    if (!ReadSvgTemplateMetadata(document, metadata))
        return true;
    std::lock_guard lock(m_storeMutex);
    std::string error;
    metadata.id = id;
    // The document does not know its own path, so it comes from the stored row; the update would
    // otherwise be handed an empty source.
    metadata.source = GetTemplateById(id, error).source;
    metadata.svg = document.GetDocUtf8();
    return UpdateTemplateFromMetadata(metadata, error) == kTemplateDone;
}

// ---- lifecycle -------------------------------------------------------------------------

void CTemplateDatabaseManager::OpenDatabase(const std::string& folder, std::string& error)
{
    std::lock_guard lock(m_storeMutex);
    // An existing store ends the call whatever folder is asked for; CloseDatabase has to come
    // first to switch to another.
    if (m_store)
        return;
    m_store = std::make_unique<tdb::CTemplateDatabaseSqlite>();
    if (!FileUtil::EnsureDir(FromUtf8(folder))) {
        error = "Error creating the template database directory: " + folder;
        return;
    }
    try {
        m_store->open(folder, m_locale);
    } catch (const std::exception& e) {
        // An empty error reads as success, so an exception without a message gets a fixed text.
        error = (e.what() && *e.what()) ? e.what() : "Unknown exception";
    }
}

void CTemplateDatabaseManager::CloseDatabase()
{
    std::lock_guard lock(m_storeMutex);
    if (m_store)
        m_store->close();
    // OpenDatabase creates a store only while this pointer is empty.
    m_store.reset();
}

void CTemplateDatabaseManager::DeleteDatabase(const std::string& folder, std::string& error)
{
    // CloseDatabase locks the same mutex again on this thread, so m_storeMutex has to be
    // recursive. Holding it here keeps the store from being reopened between the close and the
    // removal.
    std::lock_guard lock(m_storeMutex);
    CloseDatabase();
    // CloseDatabase does not report into error, so this reacts to a text the caller passed in: the
    // store is closed but the folder stays.
    if (!error.empty())
        return;
    std::error_code ec;
    // Removes the folder with all its content; a folder that does not exist is not an error.
    fs::remove_all(fs::path(folder), ec);
    if (ec)
        error = ec.message();
}

// ---- look-ups --------------------------------------------------------------------------

std::string CTemplateDatabaseManager::FindTemplateIdBySource(const std::string& source, std::string& error)
{
    return WithStore(error, [&](tdb::CTemplateDatabaseSqlite& store) {
        const tdb::Template record = store.getTemplateBySource(source);
        // A record with an empty source means that nothing was found, and the caller gets an empty
        // id.
        return record.source.empty() ? std::string() : std::to_string(record.id);
    });
}

std::string CTemplateDatabaseManager::ExactTemplateIdBySource(const std::string& source, std::string& error)
{
    // The look-up ignores letter case; a row of another file whose name differs only in
    // case is not this file's row (its insert then meets the unique index).
    return WithStore(error, [&](tdb::CTemplateDatabaseSqlite& store) {
        const tdb::Template record = store.getTemplateBySource(source);
        return record.source == source ? std::to_string(record.id) : std::string();
    });
}

// Text that is not a number is looked up as id 0.
tdb::Template CTemplateDatabaseManager::GetTemplateById(const std::string& id, std::string& error)
{
    return WithStore(error, [&](tdb::CTemplateDatabaseSqlite& store) { return store.getTemplate(IdFromText(id)); });
}

int CTemplateDatabaseManager::DeleteTemplateById(const std::string& id, std::string& error)
{
    std::string failure;
    WithStore(failure, [&](tdb::CTemplateDatabaseSqlite& store) { store.deleteTemplate(IdFromText(id)); });
    if (failure.empty())
        return 0;
    error = failure;
    // The same value as kTemplateDatabaseFailed; DeleteFolderTemplates tests only for nonzero.
    return 6;
}

// Deletes the templates whose files lie directly in one of the folders. The whole folder part is
// compared, so C/Streets does not take in C/Streets/Old/a.svg, and a folder must be given without
// a trailing separator. The first failure ends the call.
void CTemplateDatabaseManager::DeleteFolderTemplates(const std::set<std::string>& folders, std::string& error)
{
    std::lock_guard lock(m_storeMutex);
    const std::vector<std::string> sources =
        WithStore(error, [&](tdb::CTemplateDatabaseSqlite& store) { return store.getTemplateSourcePaths(); });
    if (!error.empty())
        return;
    for (const std::string& folder : folders) {
        // An empty name would match the sources that have no folder part.
        if (folder.empty())
            continue;
        std::string lower = folder;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        for (const std::string& source : sources) {
            if (LowerFolderOf(source) != lower)
                continue;
            const std::string id = FindTemplateIdBySource(source, error);
            if (!error.empty())
                return;
            // The list of sources was read before the first delete, so a row may be gone by now.
            // With both Streets and streets in the set, the second finds no id for what the first
            // deleted.
            if (!id.empty() && DeleteTemplateById(id, error) != 0)
                return;
        }
    }
}

// Takes each row the store returns, at most 10000, as an orphan and then strikes out the paths
// found on disk; what is left has no file. After a return of 1 orphans must not be acted on: if
// the folder walk breaks off, it still lists files that exist.
int CTemplateDatabaseManager::FindOrphanedTemplates(const FolderMap& folders, OrphanMap& orphans,
                                                     MessageList& messages)
{
    std::string error;
    const std::vector<tdb::Template> all =
        WithStore(error, [&](tdb::CTemplateDatabaseSqlite& store) { return store.findAllTemplates({}, 10000); });
    if (!error.empty()) {
        messages.emplace(6, error + " ");
        return 1;
    }
    for (const tdb::Template& t : all)
        orphans.emplace(t.source, t.groupName);
    try {
        for (const auto& [folder, group] : folders)
            for (const std::string& path : FileUtil::FindFileInFolderTree(folder, ".svg"))
                orphans.erase(path);
    } catch (const std::exception& e) {
        messages.emplace(6, std::string(e.what()) + " ");
        return 1;
    }
    return 0;
}

// ---- JSON lists ------------------------------------------------------------------------

std::string CTemplateDatabaseManager::TemplateListJson(const std::vector<tdb::Template>& list)
{
    rapidjson::StringBuffer buffer;
    // Only a hint that saves regrowth; the buffer grows when escapes need more. Two templates with
    // 10 bytes of text each give 4 + 2 * 138 = 280.
    size_t estimate = 4;
    for (const tdb::Template& t : list)
        estimate += 128 + t.name.size() + t.description.size() + t.keywords.size();
    buffer.Reserve(estimate);
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 4);
    writer.StartArray();
    for (const tdb::Template& t : list) {
        writer.StartObject();
        // Written as a string: ids have 64 bits, while a JavaScript number is exact only up to
        // 2^53.
        const std::string id = std::to_string(t.id);
        writer.Key("templateId");
        writer.String(id.c_str(), rapidjson::SizeType(id.size()));
        writer.Key("name");
        // The length is passed along so that a zero byte inside the text does not cut it short.
        writer.String(t.name.c_str(), rapidjson::SizeType(t.name.size()));
        writer.Key("description");
        writer.String(t.description.c_str(), rapidjson::SizeType(t.description.size()));
        writer.Key("keywords");
        writer.String(t.keywords.c_str(), rapidjson::SizeType(t.keywords.size()));
        writer.EndObject();
    }
    writer.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Empty text is returned only on failure. A search without a match gives an empty JSON array, so
// the caller can tell the two apart.
std::string CTemplateDatabaseManager::TemplatesByLocationJson(double latitude, double longitude, std::string& error)
{
    std::string failure;
    auto list = WithStore(failure, [&](tdb::CTemplateDatabaseSqlite& store) {
        return store.findTemplatesByLocation(latitude, longitude);
    });
    if (!failure.empty()) {
        error = failure;
        return {};
    }
    return TemplateListJson(list);
}

// Adds to groups without clearing it, so the names of several calls can be merged; the set drops
// duplicates.
void CTemplateDatabaseManager::CollectTemplateGroups(std::set<std::string>& groups, std::string& error)
{
    WithStore(error, [&](tdb::CTemplateDatabaseSqlite& store) {
        for (std::string& name : store.getTemplateGroups())
            groups.insert(std::move(name));
    });
}

// Unlike the template lists, this returns a valid array even after a failure, holding the names
// collected until then, so the caller has to look at error. The set puts the names in byte order.
std::string CTemplateDatabaseManager::TemplateGroupsJson(std::string& error)
{
    std::set<std::string> groups;
    CollectTemplateGroups(groups, error);
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 4);
    writer.StartArray();
    for (const std::string& g : groups)
        writer.String(g.c_str(), rapidjson::SizeType(g.size()));
    writer.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// An empty group name means the templates of all groups, and at most 10000 are asked for.
std::string CTemplateDatabaseManager::GroupTemplatesJson(const std::string& groupName, std::string& error)
{
    std::string failure;
    auto list = WithStore(failure, [&](tdb::CTemplateDatabaseSqlite& store) {
        return groupName.empty() ? store.findAllTemplates({}, 10000) : store.findTemplates(groupName, {}, 10000);
    });
    if (!failure.empty()) {
        error = failure;
        return {};
    }
    return TemplateListJson(list);
}

// Chooses between all groups and one in the same way as GroupTemplatesJson, but passes the search
// text on and asks for at most 100 templates.
std::string CTemplateDatabaseManager::SearchTemplatesJson(const std::string& searchText, const std::string& groupName,
                                                          std::string& error)
{
    std::string failure;
    auto list = WithStore(failure, [&](tdb::CTemplateDatabaseSqlite& store) {
        return groupName.empty() ? store.findAllTemplates(searchText, 100)
                                 : store.findTemplates(groupName, searchText, 100);
    });
    if (!failure.empty()) {
        error = failure;
        return {};
    }
    return TemplateListJson(list);
}

// Error, and not an empty path, is what tells the caller of a failure.
std::wstring CTemplateDatabaseManager::GetTemplateSourcePath(const std::string& id, std::string& error)
{
    return FromUtf8(WithStore(error, [&](tdb::CTemplateDatabaseSqlite& store) {
        return store.getTemplate(IdFromText(id)).source;
    }));
}

// Asks the store for the SVG text alone and widens it from UTF-8 for the caller.
std::wstring CTemplateDatabaseManager::GetTemplateSvgText(const std::string& id, std::string& error)
{
    return FromUtf8(
        WithStore(error, [&](tdb::CTemplateDatabaseSqlite& store) { return store.getTemplateSvg(IdFromText(id)); }));
}
