/*
 * Turns the server's case list into columns and rows, and a chosen row into the ID and paths that
 * its actions need. Fill copies the reply into the model, saves a node handle for each case under
 * its number and ID, and writes the row's index into the case as "_index_". RowOfKey goes from key
 * to handle to that attribute; GetCaseMetadata goes from row to case number to handle. The handles
 * point into the model's own document, so document and map have to be replaced together.
 */
#include "caseservice/inbox_model.h"

#include <cstring>
#include <filesystem>

#include "caseservice/hand_off.h"
#include "core/file_util.h"
#include "core/log.h"
#include "core/text_util.h"
#include "platform/win32/unicode.h"

namespace {

constexpr const char* kInboxMetadataScope = "CCaseSelectExplorerPg::GetSelectedCaseMetadata";

// A missing element and an empty one both give an empty string, since pugixml answers for an empty
// node with "".
std::wstring InboxText(const pugi::xml_node& node) { return Unicode::FromUtf8(node.child_value()); }

std::wstring InboxAttr(const pugi::xml_node& node, const char* name)
{
    return Unicode::FromUtf8(node.attribute(name).value());
}

// The case elements of the reply: children "case" of the root's first "ValueList".
pugi::xml_node InboxValueList(const pugi::xml_document& doc)
{
    return doc.document_element().child("ValueList");
}

// The first element named name at or after from among the siblings; empty when none.
pugi::xml_node InboxFindForward(pugi::xml_node from, const char* name)
{
    for (; from; from = from.next_sibling())
        if (from.type() == pugi::node_element && std::strcmp(from.name(), name) == 0)
            return from;
    return {};
}

// path names a file directly inside folder (no "." or ".." as its name).
bool InboxPathInFolder(const std::wstring& path, const std::wstring& folder)
{
    namespace fs = std::filesystem;
    // A folder given as "/cache/" keeps an empty last part when normalised; taking its parent
    // gives "/cache", which can equal the file's parent.
    fs::path dir = fs::path(Unicode::ToUtf8(folder)).lexically_normal();
    if (!dir.has_filename() && dir.has_parent_path())
        dir = dir.parent_path();
    // Normalising resolves ".." in the text alone: "/cache/../b" becomes "/b", whose parent is not
    // "/cache". Links on disk are not followed.
    const fs::path file = fs::path(Unicode::ToUtf8(path)).lexically_normal();
    return file.has_filename() && file.filename() != "." && file.filename() != ".." && file.parent_path() == dir;
}

} // namespace

// The whole value has to match, so Fill passes it trimmed: "AMBER " in the reply gives 2.
int CInboxModel::PriorityImage(const std::wstring& value)
{
    if (GlobalUtil::EqualsNoCase(value, L"green"))
        return 1;
    if (GlobalUtil::EqualsNoCase(value, L"amber"))
        return 2;
    if (GlobalUtil::EqualsNoCase(value, L"red"))
        return 3;
    return 0;
}

// Resetting the document leaves the saved handles pointing at nothing, so the map is emptied in
// the same call.
void CInboxModel::Clear()
{
    m_doc.reset();
    m_columns.clear();
    m_rows.clear();
    m_saved.clear();
}

// The reply must not be this model's own Document(), since Clear empties that before the copy is
// made.
void CInboxModel::Fill(const pugi::xml_document& reply, bool workflow)
{
    Clear();
    m_doc.reset(reply);
    if (!workflow) {
        m_columns.push_back({L"Filename", 200});
        m_columns.push_back({L"Upload Date", 120});
    }
    const pugi::xml_node list = InboxValueList(m_doc);
    // The first case alone decides the columns; later cases fill them by position, whatever their
    // labels say.
    if (pugi::xml_node first = list.child("case"))
        for (pugi::xml_node item : first.child("descriptive").children("item")) {
            const std::wstring label = InboxAttr(item, "label");
            // The rows leave out their first item by position, so columns and cells agree as long
            // as Priority comes first.
            if (!workflow && label == L"Priority")
                continue;
            m_columns.push_back({label, 120});
        }
    // Counts every case, with or without a row. If the second of three cases has no items, the
    // numbers are 1, 2, 3 but the rows are 0 and 1.
    int n = 0;
    for (pugi::xml_node c : list.children("case")) {
        ++n;
        m_saved[std::to_wstring(n)] = c;
        const std::wstring id = InboxAttr(c, "ID");
        // An empty ID is not saved, or all cases without one would share a key.
        if (!id.empty())
            m_saved[id] = c;
        std::wstring fileName, uploaded;
        if (!workflow) {
            fileName = InboxText(c.child("FileName"));
            uploaded = InboxText(c.child("DateUploaded"));
        }
        Row row;
        row.caseNumber = n;
        size_t column = 0;
        bool made = false;
        for (pugi::xml_node item : c.child("descriptive").children("item")) {
            const std::wstring value = GlobalUtil::Trim(InboxText(item));
            // The first item is the priority. In workflow mode "AMBER " becomes the text "Amber"
            // with image 2; otherwise its value is dropped and the file name and date take the
            // first two cells.
            if (!made) {
                made = true;
                if (workflow) {
                    std::wstring text = GlobalUtil::ToLower(value);
                    if (!text.empty())
                        text[0] = GlobalUtil::ToUpper(text.substr(0, 1))[0];
                    row.cells.push_back(text);
                    row.image = PriorityImage(value);
                    column = 1;
                } else {
                    row.cells.push_back(fileName);
                    row.cells.push_back(uploaded);
                    column = 2;
                }
                continue;
            }
            // Items beyond the columns of the first case are dropped.
            if (column < m_columns.size()) {
                row.cells.resize(column + 1);
                row.cells[column] = value;
            }
            ++column;
        }
        // A case without items gets no row and no "_index_", so RowOfKey can find it and still
        // answer -1.
        if (!made)
            continue;
        row.cells.resize(std::max(row.cells.size(), m_columns.size()));
        // Every row ends with one cell per column and at least one, so cells[0] exists even when
        // the first case gave no columns.
        row.cells.resize(std::max<size_t>(m_columns.size(), 1));
        // An attribute already in the reply is reused, as a second one of that name would never be
        // read.
        pugi::xml_attribute index = c.attribute("_index_");
        if (!index)
            index = c.append_attribute("_index_");
        index.set_value(int(m_rows.size()));
        m_rows.push_back(std::move(row));
    }
}

int CInboxModel::RowOfKey(const std::wstring& key) const
{
    auto it = m_saved.find(key);
    if (it == m_saved.end())
        return -1;
    const pugi::xml_attribute index = it->second.attribute("_index_");
    if (!index || !*index.value())
        return -1;
    const int row = index.as_int(-1);
    // An index outside the rows gives -1, so any other result can be used on Rows() directly.
    return row >= 0 && size_t(row) < m_rows.size() ? row : -1;
}

// Fields are filled in along the way, so after false some may be set; localPath is written only on
// success.
bool CInboxModel::GetCaseMetadata(int row, const std::wstring& cacheFolder, const std::wstring& uploadFolder,
                                  ServerCaseMetadata& metadata) const
{
    if (row < 0 || size_t(row) >= m_rows.size())
        return false;
    // Looked up by case number, because row 1 may well be case 3.
    auto it = m_saved.find(std::to_wstring(m_rows[size_t(row)].caseNumber));
    if (it == m_saved.end())
        return false;
    const pugi::xml_node c = it->second;
    metadata.caseId = GlobalUtil::Trim(InboxAttr(c, "ID"));

    // Each child is searched forward from the last one found.
    pugi::xml_node cursor = c.first_child();
    // A miss leaves the cursor where it was, so later names can still be found. An element that
    // stands before the cursor is not seen and counts as empty.
    auto next = [&](const char* name) {
        pugi::xml_node found = InboxFindForward(cursor, name);
        if (!found)
            return std::wstring();
        cursor = found;
        return GlobalUtil::Trim(InboxText(found));
    };
    // The value is not used, but the search moves the cursor: a FileName standing before this
    // element is then missed and the case fails.
    const std::wstring locationPut = next("FileLocationPUT");
    (void)locationPut;
    const std::wstring fileName = next("FileName");
    metadata.checkedOutUser = next("CheckedOutUser");
    const std::wstring formset = next("Formset");
    const std::wstring incidentGuid = next("IncidentGuid");
    const std::wstring incidentName = next("IncidentName");
    metadata.fileName = fileName;

    // "/up" and "/up/" both give "/up/".
    std::wstring folder = uploadFolder;
    if (folder.empty() || folder.back() != L'/')
        folder += L'/';
    metadata.uploadUrl = folder;

    bool fault = false;
    // Notes the fault and goes on, so the log names all missing values in one pass.
    auto required = [&](const std::wstring& value, const wchar_t* name) {
        if (!value.empty())
            return;
        LOG_SCOPE(Log::ERR, kInboxMetadataScope, std::wstring(L"Inbox value for <") + name + L"> is required but is empty");
        fault = true;
    };
    required(metadata.caseId, L"ID");
    required(folder, L"FileLocationPUT");
    required(fileName, L"FileName");
    required(formset, L"Formset");
    required(incidentGuid, L"IncidentGuid");
    required(incidentName, L"IncidentName");
    // Empty values are passed over here, since required has already reported them.
    auto bare = [&](const std::wstring& value, const wchar_t* name) {
        if (value.empty() || IsHandOffNamePart(value))
            return;
        LOG_SCOPE(Log::ERR, kInboxMetadataScope, std::wstring(L"Inbox value for <") + name + L"> is not a file name");
        fault = true;
    };
    bare(formset, L"Formset");
    bare(incidentName, L"IncidentName");
    if (fault)
        return false;

    // The extension of FileName with its dot, unless it could leave the folder.
    std::wstring extension;
    // "up load.vqs" gives ".vqs". In "a.x/../../y" the last dot starts "./y", which is no name
    // part, so the local file has no extension.
    const size_t dot = fileName.rfind(L'.');
    if (dot != std::wstring::npos && IsHandOffNamePart(fileName.substr(dot)))
        extension = fileName.substr(dot);
    const std::wstring local = FileUtil::JoinPath(cacheFolder, formset + L"_" + incidentName + extension);
    if (cacheFolder.empty() || !InboxPathInFolder(local, cacheFolder)) {
        LOG_SCOPE(Log::ERR, kInboxMetadataScope, L"The case's local file would lie outside the case cache");
        return false;
    }
    metadata.uploadUrl = folder + fileName;
    metadata.localPath = local;
    return true;
}
