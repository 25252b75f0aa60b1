/*
 * Keeps one case document in memory and carries it to and from compound storages and plain
 * archives, with XML as a further form to store. Loading first empties the document, then reads a
 * header whose version and product decide which later parts are expected. Storing writes header,
 * workbook and properties in that same order, with the attachments between them in a plain
 * archive. Properties are a map from id to text, and the document type is kept there once it has
 * been worked out. The read-only state follows from the host, the header and the path.
 */
#include "document/dossek_doc.h"

#include "core/custom_list.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "capture/image/is_extended.h"
#include "core/file_util.h"
#include "core/log.h"
#include "core/product_family.h"
#include "core/res_string.h"
#include "core/resource_path.h"
#include "core/text_util.h"
#include "document/commit_worker.h"
#include "document/docfile_files.h"
#include "document/dossek_doc_host.h"
#include "document/marquee_scope.h"
#include "drawing/workbook.h"
#include "platform/archive/archive.h"
#include "platform/win32/unicode.h"
#include "shapes/broadcast.h"

IMPLEMENT_DYNCREATE(CDossekDoc, CDocument)

namespace {

std::mutex g_hooksMutex;
DossekDocStorageHooks g_hooks;

constexpr uint16_t kScenePropIconLabel = 30;

// True when the folder holds a name such as "Icon12.kmi", compared without case. The error_code
// overloads make a missing or unreadable folder answer false instead of throwing.
bool HasIconFile(const std::wstring& folder)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(std::filesystem::path(Unicode::ToUtf8(folder)), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::wstring name = Unicode::FromUtf8(it->path().filename().string());
        if (GlobalUtil::StartsWithNoCase(name, L"icon") && GlobalUtil::EndsWithNoCase(name, L".kmi"))
            return true;
    }
    return false;
}

} // namespace

void SetDossekDocStorageHooks(DossekDocStorageHooks hooks)
{
    std::lock_guard lock(g_hooksMutex);
    g_hooks = std::move(hooks);
}

const DossekDocStorageHooks& GetDossekDocStorageHooks()
{
    std::lock_guard lock(g_hooksMutex);
    return g_hooks;
}

// ---- construction ----------------------------------------------------------------------

CDossekDoc::CDossekDoc() { Init(); }

// Takes ownership of workbook. Null is allowed, because GetWorkbook creates one on demand.
CDossekDoc::CDossekDoc(kWrkBk* workbook) : m_workbook(workbook) { Init(); }

void CDossekDoc::Init()
{
    m_customLists = std::make_shared<kCustomListColl>();
    SetReadOnly(QueryReadOnly());
}

// A running commit is waited for before the contents and storages go. DeleteContents leaves the
// root storage and the pending docfile alone, so both are dealt with here.
CDossekDoc::~CDossekDoc()
{
    if (m_commitWorker)
        WaitForCommitDocThread();
    DeleteContents();
    m_rootStorage.reset();
    PendingDocfileDelete();
}

// ---- storage ---------------------------------------------------------------------------

bool CDossekDoc::PreparePendingFile(std::wstring& errorText)
{
    return m_pendingDocfile.Prepare(errorText, GetDossekDocHost().GetPendingDocfileLifetime());
}

// Gives up the pending docfile but leaves its file on disk for the caller, who gets the path. The
// path is read before Release, since the fallback asks the open root for its name. False with
// errorText untouched means there was no pending docfile; false with a text means the path was not
// found and the docfile is still held.
bool CDossekDoc::PendingDocfileDetach(std::wstring& path, std::wstring& errorText)
{
    path.clear();
    if (!m_pendingDocfile.Root())
        return false;
    path = m_pendingDocfile.GetPath();
    if (path.empty())
        path = GetStorageName(m_pendingDocfile.Root());
    if (path.empty()) {
        errorText = L"Pending docfile path resolution error";
        return false;
    }
    m_pendingDocfile.Release();
    return true;
}

// Detaches first, so the storage is let go before its file is removed.
void CDossekDoc::PendingDocfileDelete()
{
    std::wstring path, ignored;
    if (PendingDocfileDetach(path, ignored) && !path.empty())
        FileUtil::Remove(path, false);
}

bool CDossekDoc::OpenLinkedAttachmentStream(std::wstring_view guidText, std::wstring_view streamName,
                                            std::ostream& out, std::wstring& errorText)
{
    return DossekStorage::OpenLinkedAttachmentStream(m_rootStorage.get(), m_pendingDocfile.Root(), guidText,
                                                     streamName, out, errorText);
}

int CDossekDoc::AttachmentWorkbooksLoad(IStorage* root, bool loadThumbnails, std::wstring& errorText)
{
    kMarqueeScope busy(kCaptionLoadingAttachments);
    return ::AttachmentWorkbooksLoad(root, m_attachments, m_attachState, GetPathName(), loadThumbnails, errorText,
                                     this);
}

int CDossekDoc::AttachmentWorkbooksSave(IStorage* root, std::wstring& errorText, std::wstring& warningText)
{
    kMarqueeScope busy(kCaptionSavingAttachments);
    return ::AttachmentWorkbooksSave(root, m_attachments, m_attachState, errorText, warningText, this);
}

int CDossekDoc::CopyAttachments(IStorage* from, IStorage* to, bool copyDirectory, std::wstring& errorText,
                                std::wstring& warningText)
{
    return ::CopyAttachments(from, to, copyDirectory, m_attachState.deleted, errorText, warningText);
}

bool CDossekDoc::EditHistoryLoad(IStorage* storage, std::wstring& errorText)
{
    return ::EditHistoryLoad(storage, m_editHistory, errorText);
}

void CDossekDoc::EditHistoryAdd(int32_t action, const std::wstring& detail)
{
    ::EditHistoryAdd(action, detail, EditHistoryUserName(), EditHistoryComputerName(), m_editHistory);
}

bool CDossekDoc::EditHistoryStore(IStorage* storage, std::wstring& errorText)
{
    return ::EditHistoryStore(storage, m_editHistory, errorText);
}

bool CDossekDoc::DossekUpgradeRequired()
{
    DossekDocHost& host = GetDossekDocHost();
    return ::DossekUpgradeRequired(host.GetFormsetMasterVersion(*this, true), host.GetInstalledFormsetMasterVersion(*this));
}

bool CDossekDoc::FormsetMasterStore(IStorage* storage, std::wstring& errorText)
{
    return ::FormsetMasterStore(storage, GetDossekDocHost().GetFormsetsFolder(),
                                GetDocProperty(DocPropertyId::FormsetFileName), errorText);
}

// ---- framework overrides ---------------------------------------------------------------

void CDossekDoc::SetPathName(const std::wstring& path, bool addToMRU)
{
    // A read-only document gets a new title and nothing else: the base class is not called, so its
    // stored path does not change here.
    if (m_readOnly) {
        std::wstring title = FileUtil::JoinPath(FileUtil::GetParentPath(path),
                                                FileUtil::GetStem(path) + FileUtil::GetExtension(path));
        SetTitle(title + L" (" + LoadResString(8472) + L")");
        return;
    }
    std::wstring ext = FileUtil::GetExtension(path);
    // Writing to XML is an export: the document keeps its own path and title.
    if (GlobalUtil::EqualsNoCase(ext, L".xml"))
        return;
    if (ext.empty())
        ext = L".vqs";
    std::wstring newPath = path;
    if (path.empty()) {
        newPath = GetTitle() + L".vqs";
    } else {
        // The extension follows the document type: a case saved as "a.old" becomes "a.vqs", a
        // template being edited becomes "a.svg". Other types keep the name they were given.
        const int kind = GetDocType();
        if (kind == DocType_Case && !GlobalUtil::EqualsNoCase(ext, L".vqs")) {
            newPath = FileUtil::JoinPath(FileUtil::GetParentPath(path), FileUtil::GetStem(path) + L".vqs");
            LOG_INF(L"Change document filename to: " + newPath);
        } else if (kind == DocType_TemplateEdit && !GlobalUtil::EqualsNoCase(ext, L".svg")) {
            newPath = FileUtil::JoinPath(FileUtil::GetParentPath(path), FileUtil::GetStem(path) + L".svg");
            LOG_INF(L"Change template filename to: " + newPath);
        }
    }
    // A path whose file does not exist yet stays out of the recent files.
    CDocument::SetPathName(newPath, addToMRU && FileUtil::FileExists(newPath));
}

void CDossekDoc::SetModifiedFlag(bool modified)
{
    // A read-only case is never marked modified, but a flag set while it was read
    // (before the path made it read-only) still clears.
    if ((m_readOnly && modified) || modified == IsModified())
        return;
    // Reached only when the flag really changes, so the host is not asked to refresh for nothing.
    m_bModified = modified;
    GetDossekDocHost().UpdateBrowserDocumentState();
}

// HistoryEdited is set even when the read-only rule keeps the modified flag off.
void CDossekDoc::MarkModified()
{
    SetModifiedFlag(true);
    HistoryEdited = true;
}

// Empties the document for the destructor or the next load. The path, the root storage, the
// pending docfile and the modified flag are not touched. m_customLists stays null afterwards until
// a new collection is made, unlike after Init.
void CDossekDoc::DeleteContents()
{
    m_scriptMgr.reset();
    m_workbook.reset();
    // Whoever else holds the collection sees it empty.
    if (auto* lists = dynamic_cast<kCustomListColl*>(m_customLists.get()))
        lists->DeleteAll();
    m_customLists.reset();
    m_attachments.RemoveAll();
    m_attachState = {};
    StateFlags = 0;
    CarriedValue = 0;
    m_props.clear();
    SetReadOnly(QueryReadOnly());
    m_header.reset();
    MailSend = false;
    m_errorText.clear();
    HistoryEdited = false;
    m_editHistory.clear();
}

// ---- read-only rules -------------------------------------------------------------------

bool CDossekDoc::QueryReadOnly() const
{
    const DossekDocHost& host = GetDossekDocHost();
    if (host.IsReaderMode())
        return true;
    if (host.TemplateRequestsReadOnly(*this))
        return true;
    if (m_header) {
        std::wstring product = m_header->GetProductName();
        if (!product.empty() && !IsProductFamilyApp(product))
            return true;
    }
    const std::wstring& path = GetPathName();
    return path.find(L"\\ViewOnly\\") != std::wstring::npos || path.find(L"/ViewOnly/") != std::wstring::npos;
}

void CDossekDoc::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    DossekDocHost& host = GetDossekDocHost();
    // The warning is logged only; the window shows the case as read-only.
    if (readOnly && !host.IsReaderMode())
        host.LogMessageBoxText(LoadResString(221));
}

// ---- properties ------------------------------------------------------------------------

std::wstring CDossekDoc::GetDocProperty(uint16_t id) const
{
    auto it = m_props.find(id);
    return it == m_props.end() ? std::wstring() : it->second;
}

// Setting an empty text removes the entry, so absent and empty are the same to GetDocProperty and
// no empty texts reach the archive. Id 0 is ignored.
void CDossekDoc::SetDocProperty(uint16_t id, const std::wstring& text)
{
    if (id == 0)
        return;
    if (text.empty())
        m_props.erase(id);
    else
        m_props[id] = text;
}

std::vector<std::wstring> CDossekDoc::GetValueList(const std::wstring& name)
{
    std::vector<std::wstring> values;
    GetDocPropValueList(GetDocProperty(DocPropertyId::DocPropXml), name, values);
    return values;
}

void CDossekDoc::SetDocPropertyInt(uint16_t id, int n) { SetDocProperty(id, GlobalUtil::IntToString(n)); }

// Reads leading blanks, one sign and then digits, stopping at the first other character: " -12abc"
// gives -12, and an absent or non-numeric text gives 0. The value is capped at 2147483647 after
// each digit, which keeps the sum from overflowing however long the text is; "99999999999" gives
// 2147483647.
int CDossekDoc::GetDocPropertyInt(uint16_t id) const
{
    const std::wstring text = GetDocProperty(id);
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > 0x7FFFFFFFLL)
            value = 0x7FFFFFFFLL;
    }
    return int(negative ? -value : value);
}

// Not a plain getter: a type worked out here is stored as a property, and later changes to the
// scenes no longer alter it. A result of 0 is not stored, so the next call tries again.
int CDossekDoc::GetDocType()
{
    int kind = GetDocPropertyInt(DocPropertyId::DocType);
    if (kind == 0) {
        kind = DetermineDocType(GetPathName());
        if (kind != 0)
            SetDocPropertyInt(DocPropertyId::DocType, kind);
    }
    return kind;
}

// A stored type wins. Otherwise the order matters: a scene named "Formset Master" comes before
// forms, and forms before diagrams, so a workbook with both forms and diagrams is a case. The
// result is returned without being stored; that is left to the callers.
int CDossekDoc::DetermineDocType(const std::wstring& path)
{
    if (int kind = GetDocPropertyInt(DocPropertyId::DocType))
        return kind;
    kWrkBk* wb = GetWorkbook();
    if (wb->GetSceneCount() == 0)
        return DocType_Unknown;
    if (wb->FindSceneByName(L"Formset Master"))
        return DocType_FormsetMaster;
    if (wb->CountForms() > 0)
        return DocType_Case;
    if (wb->CountDiagrams() > 0) {
        kDrawing* first = wb->GetDiagramAt(0);
        if (first && first->GetSceneType() == SceneType_SingleDrawing)
            return DocType_SingleDrawing;
        if (first && !first->GetProperty(kScenePropIconLabel).empty()) {
            // Above version 125 the icon label on the first diagram is enough. Older files need a
            // further sign from the path, either the extension or an icon file in the same folder.
            if (m_header && m_header->version > 125)
                return DocType_Template;
            // Only a path that names a folder and a file can tell.
            kResourcePath location;
            if (location.SetPath(path)) {
                const std::wstring& ext = location.GetExtension();
                if (GlobalUtil::EqualsNoCase(ext, L"svg") || GlobalUtil::EqualsNoCase(ext, L"qlpt") ||
                    HasIconFile(location.GetFolder()))
                    return DocType_Template;
            }
        }
    }
    return DocType_Unknown;
}

// Both store roads write this text into the new header, so the source read at load survives a
// save. A template's own m_templateInfo comes first when it is set; other types use the loaded
// header's text, or nothing without a header. The type is read as stored and not worked out here,
// since the method is const.
std::wstring CDossekDoc::GetSourceName() const
{
    const int kind = GetDocPropertyInt(DocPropertyId::DocType);
    const bool templateKind = kind == DocType_Template || kind == DocType_TemplateEdit;
    // Any document keeps the source text of the header it was loaded with.
    if ((!templateKind || m_templateInfo.empty()) && m_header)
        return m_header->trailingText;
    return templateKind ? m_templateInfo : std::wstring();
}

// Cuts at the last dot and lowers the case: "Traffic.zkvt" gives "traffic".
std::wstring CDossekDoc::GetFormsetKey() const
{
    std::wstring key = GetDocProperty(DocPropertyId::FormsetFileName);
    if (const size_t dot = key.rfind(L'.'); dot != std::wstring::npos)
        key.erase(dot);
    return GlobalUtil::ToLower(key);
}

// Chooses a formset master for a case from the names of its forms. The first form that matches a
// table row ends the search, and code 7 alone leads to a fixed name; any other outcome, also no
// match, takes the first installed master.
void CDossekDoc::ResolveFormsetFileName()
{
    if (GetDocType() != DocType_Case || !m_workbook)
        return;
    // Prefixes of well-known form file names and the code of their formset master.
    struct PrefixRow {
        const wchar_t* prefix;
        int code;
    };
    static constexpr PrefixRow kFormsetMasterPrefixTable[] = {
        {L"Diagram Page", 6}, {L"Fax Cover Sheet", 6}, {L"Letter Head", 6}, {L"Texas ST-3", 7},
        {L"Investigation", 10}, {L"Fire", 8},          {L"Motor", 11},      {L"OSI", 12},
        {L"Claim", 13},
    };
    constexpr uint16_t kFileNameProperty = 9;
    int code = 0;
    for (uint32_t id : m_workbook->GetFormIds()) {
        kDrawing* form = m_workbook->FindSceneById(int(id));
        if (!form)
            continue;
        const std::wstring fileName = form->GetProperty(kFileNameProperty);
        for (const PrefixRow& row : kFormsetMasterPrefixTable) {
            const std::wstring_view prefix(row.prefix);
            // substr cuts the name to the prefix's length, so "fire report" matches "Fire". A name
            // shorter than the prefix stays short and compares unequal.
            if (GlobalUtil::EqualsNoCase(std::wstring_view(fileName).substr(0, prefix.size()), prefix)) {
                code = row.code;
                break;
            }
        }
        if (code)
            break;
    }
    // Only the state form names its master; the customers' own masters are not installed.
    if (code == 7) {
        SetDocProperty(DocPropertyId::FormsetFileName, L"ST-3.zkvt");
        return;
    }
    // With no master installed the property keeps its earlier value.
    const std::vector<std::wstring> installed = GetDossekDocHost().GetInstalledFormsetNames();
    if (!installed.empty())
        SetDocProperty(DocPropertyId::FormsetFileName, installed.front());
}

kWrkBk* CDossekDoc::GetWorkbook()
{
    if (!m_workbook)
        m_workbook = std::make_unique<kWrkBk>();
    return m_workbook.get();
}

void CDossekDoc::StoreViewEdits()
{
    DossekDocHost& host = GetDossekDocHost();
    // Loops over a copy of the list, so a change to the document's views during the message does
    // not invalidate the loop. SendMessage returns after the view has handled it, so the next view
    // starts with those edits stored.
    for (CDocumentView* view : std::vector<CDocumentView*>(GetViews())) {
        if (host.HasUserInterface())
            host.TickBusy();
        view->SendMessage(kMsgStoreViewEdits, 0, 0);
    }
}

// ---- archive ---------------------------------------------------------------------------

void CDossekDoc::Broadcast(std::wstring_view code, const std::wstring& argument, bool withDocument)
{
    if (!m_workbook)
        return;
    kBroadcastResources record;
    if (withDocument)
        record.document = this;
    m_workbook->Ntfy_Broadcast(std::wstring(code), argument, record);
}

// The first version is kept through later saves, the last one is replaced. Call it before
// SerializeProperties, as both store roads do, or the versions miss the file being written.
void CDossekDoc::SetLatestSaveVersions()
{
    const std::wstring version = GetDossekDocHost().GetVersionText();
    if (GetDocProperty(DocPropertyId::FirstSavedVersion).empty())
        SetDocProperty(DocPropertyId::FirstSavedVersion, version);
    SetDocProperty(DocPropertyId::LastSavedVersion, version);
}

// The archive's file extension selects the form when storing: "xml" exports, anything else writes
// the native archive, and so does an archive without a file path. Loading expects the native form
// whatever the extension; there the name and extension serve to recognise a formset master.
void CDossekDoc::Serialize(CArchive& ar)
{
    std::wstring fileName, extension;
    const std::wstring path = ar.GetFilePath().empty() ? std::wstring() : Unicode::FromUtf8(ar.GetFilePath().string());
    if (!path.empty()) {
        fileName = FileUtil::GetFileName(path);
        extension = FileUtil::GetExtension(path, true);
    }
    if (ar.IsLoading()) {
        LoadArchive(ar, fileName, extension);
    } else if (!GlobalUtil::EqualsNoCase(extension, L"xml")) {
        StoreArchive(ar, extension);
    } else {
        std::wstring xml;
        kResult r = StoreToXml(xml, L"");
        if (r.Succeeded()) {
            std::string bytes = Unicode::ToUtf16LEBytes(xml);
            ar.Write(bytes.data(), bytes.size());
        } else {
            // Nothing is written; the save fails with the export's reason.
            m_errorText = r.GetMessageText();
            throw ArchiveException(ArchiveException::genericException, "XmlContent export failed");
        }
    }
}

// Fails by exception when the header is not recognised, and the previous contents are already gone
// by then.
void CDossekDoc::LoadArchive(CArchive& ar, const std::wstring& fileName, const std::wstring& extension)
{
    DeleteContents();
    DossekDocHost& host = GetDossekDocHost();
    m_header = std::make_unique<CDossekDocHdr>(CDossekDocHdr::kCurrentVersion, host.GetProductName(),
                                               host.GetVersionText());
    const int version = m_header->Read(ar);
    if (version == 0)
        throw ArchiveException(ArchiveException::genericException, "not a case archive");
    m_workbook = ar.ReadObject<kWrkBk>();
    // The version tells what follows the workbook: above 107 and from 11 to 13 the attachments, at
    // 107 a second workbook, otherwise nothing. Version 120 reads attachments; version 50 goes
    // straight on to the properties.
    if (version > 107 || (version >= 11 && version <= 13)) {
        m_attachments.Serialize(ar);
    } else if (version == 107) {
        // Read and dropped: the object has to be consumed so that the properties start at the
        // right position.
        std::unique_ptr<kWrkBk> discarded = ar.ReadObject<kWrkBk>();
    } else {
        m_attachments.RemoveAll();
    }
    SerializeProperties(ar);
    // Done after the properties, because a type stored there wins over one worked out from the
    // scenes.
    if (GetDocPropertyInt(DocPropertyId::DocType) == 0) {
        const std::wstring path = ar.GetFilePath().empty() ? std::wstring() : Unicode::FromUtf8(ar.GetFilePath().string());
        if (int kind = DetermineDocType(path))
            SetDocPropertyInt(DocPropertyId::DocType, kind);
    }
    kWrkBk* wb = GetWorkbook();
    if (GlobalUtil::EqualsNoCase(extension, L"zkvt")) {
        if (!fileName.empty())
            SetDocProperty(DocPropertyId::FormsetFileName, fileName);
        // Detached into a unique_ptr, which deletes the scene at the end of the block. This must
        // come after the type was determined above, since that scene is what marks a formset
        // master.
        std::unique_ptr<kDrawing> master(wb->DetachSceneByName(L"Formset Master"));
    }
    // Sent last, when workbook, attachments, properties and type are in place for the receivers.
    if (version < 126)
        Broadcast(BroadcastCode::DocUpgradeVer126, GlobalUtil::IntToString(GetDocType()), false);
}

void CDossekDoc::StoreArchive(CArchive& ar, const std::wstring& extension)
{
    (void)extension;
    DossekDocHost& host = GetDossekDocHost();
    CDossekDocHdr header(CDossekDocHdr::kCurrentVersion, host.GetProductName(), host.GetVersionText());
    header.trailingText = GetSourceName();
    header.Write(ar);
    // For a formset master the two broadcasts enclose the writing of workbook and attachments:
    // what the first one changes goes into the file, and the second comes once both are written
    // but before the properties.
    const bool formsetMaster = GetDocType() == DocType_FormsetMaster;
    if (formsetMaster) {
        // Whatever road writes a formset master, its missing identities are filled.
        AssignGuids(false);
        AssignDocGuid(false);
        AssignFormGuids(false);
        SetDocPropertyInt(DocPropertyId::FormsetVersion, 0);
        Broadcast(BroadcastCode::FormsetPreSav, L"", true);
    }
    ar.WriteObject(m_workbook.get());
    m_attachments.Serialize(ar);
    if (formsetMaster)
        Broadcast(BroadcastCode::FormsetPostSav, L"", false);
    SetLatestSaveVersions();
    SerializeProperties(ar);
}

// Loads or stores the "Contents" stream. Unlike StoreArchive it writes no attachments;
// AttachmentWorkbooksSave stores those in the storage. Returns the version, or 0 when loading
// finds no valid header, which leaves the document empty.
int CDossekDoc::ContentsArchive(CArchive& ar)
{
    DossekDocHost& host = GetDossekDocHost();
    if (ar.IsLoading()) {
        DeleteContents();
        m_header = std::make_unique<CDossekDocHdr>(CDossekDocHdr::kCurrentVersion, host.GetProductName(),
                                                   host.GetVersionText());
        const int version = m_header->Read(ar);
        if (version == 0)
            return 0;
        m_workbook = ar.ReadObject<kWrkBk>();
        // Below 115 the attachments sit inside this stream, and from 155 to 157 the custom lists
        // do. Each branch must read its part completely, a hook included, because the properties
        // follow directly.
        if (version < 115) {
            m_attachments.Serialize(ar);
        } else if (version >= 155 && version <= 157) {
            const auto& hooks = GetDossekDocStorageHooks();
            if (hooks.customListsToAttachments) {
                hooks.customListsToAttachments(ar, *this);
            } else {
                // Older cases kept their lists in the archive; they become attachments.
                auto lists = std::make_shared<kCustomListColl>();
                m_customLists = lists;
                lists->Serialize(ar);
                // The case search and the open keep them as lists: the stored attachments
                // read next replace the collection, and the open adds the lists after them.
                if (!m_listsStayInContents)
                    for (const auto& list : lists->lists) {
                        std::wstring guid;
                        Attachments_AddCustomList(*list, guid, L"");
                    }
            }
        }
        SerializeProperties(ar);
        return version;
    }
    CDossekDocHdr header(CDossekDocHdr::kCurrentVersion, host.GetProductName(), host.GetVersionText());
    header.trailingText = GetSourceName();
    header.Write(ar);
    if (host.HasUserInterface())
        host.TickBusy();
    ar.WriteObject(m_workbook.get());
    SetLatestSaveVersions();
    SetDocPropertyInt(DocPropertyId::FormsetVersion, host.GetInstalledFormsetVersion(*this));
    SerializeProperties(ar);
    return CDossekDocHdr::kCurrentVersion;
}

// Layout: a flag byte and, if set, CarriedValue; a second flag byte and, if set, a count followed
// by id and text pairs. Reading must mirror this order exactly. m_header has to be read before
// loading, as it decides whether the block exists at all.
void CDossekDoc::SerializeProperties(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << uint8_t(CarriedValue != 0 ? 1 : 0);
        if (CarriedValue != 0)
            ar << CarriedValue;
        ar << uint8_t(m_props.empty() ? 0 : 1);
        if (!m_props.empty()) {
            ar.WriteCount(m_props.size());
            for (const auto& [id, text] : m_props) {
                ar << id;
                ar.WriteString(text);
            }
        }
        return;
    }
    CarriedValue = 0;
    m_props.clear();
    if (!m_header)
        return;
    const std::wstring product = m_header->GetProductName();
    // The version from which the block exists depends on the product: at version 108 a "Vistrel"
    // file has it, while a product not named here starts at 110 and is left without properties.
    const int threshold = product == L"Merrowind Draw" ? 8 : product == L"Vistrel" ? 106 : 110;
    if (m_header->version < threshold)
        return;
    if (ar.ReadValue<uint8_t>() != 0)
        ar >> CarriedValue;
    if (ar.ReadValue<uint8_t>() != 0) {
        const size_t count = ar.ReadCount(3);
        for (size_t i = 0; i < count; ++i) {
            const uint16_t id = ar.ReadValue<uint16_t>();
            // Goes through SetDocProperty, so a stored id 0 or empty text is dropped while
            // loading.
            SetDocProperty(id, ar.ReadString());
        }
    }
}

bool CDossekDoc::StoreContentsStream(IStorage* storage, std::wstring& errorText)
{
    StreamPtr stream;
    // Opens the stream and creates it only when opening fails, so a repeated save reuses it. A
    // null storage ends in the same error, with an empty name.
    if (!storage || (FAILED(storage->OpenStream(L"Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stream)) &&
                     FAILED(storage->CreateStream(L"Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stream)))) {
        std::wstring name;
        STATSTG st;
        if (storage && SUCCEEDED(storage->Stat(st)))
            name = st.pwcsName;
        errorText = L"Unable to open or create the workbook contents stream (" + name + L")";
        return false;
    }
    // The contents are built in memory first. If that throws, the stream has not been touched and
    // keeps its earlier content.
    try {
        CArchive ar;
        ar.m_pDocument = this;
        ContentsArchive(ar);
        std::vector<uint8_t> bytes = ar.TakeStoredBytes();
        // The stream ends with what was written: nothing of a longer earlier content stays.
        if (FAILED(stream->Seek(0, STREAM_SEEK_SET)) || FAILED(stream->SetSize(bytes.size())) ||
            FAILED(stream->Write(bytes.data(), uint32_t(bytes.size()))))
            return false;
    } catch (const ArchiveException&) {
        return false;
    }
    return true;
}

bool CDossekDoc::StoreToFile(const std::wstring& path)
{
    // Written beside the file under a name with the same extension, then moved over
    // it: a write that fails leaves the previous file as it was.
    const std::wstring temp = FileUtil::JoinPath(
        FileUtil::GetParentPath(path),
        L".~" + GlobalUtil::ReplaceAll(GlobalUtil::NewGuidString(), L"-", L"").substr(0, 12) + L"-" +
            FileUtil::GetFileName(path));
    // Serialize can leave a reason here when the export fails. Comparing with the earlier text
    // keeps an old message from counting as a new failure.
    const std::wstring errorBefore = m_errorText;
    bool ok = true;
    try {
        // Serialize chooses XML or the native form by this path's extension, which is why the
        // temporary name ends with the real file name.
        CArchive ar(std::filesystem::path(Unicode::ToUtf8(temp)), CArchive::store);
        ar.m_pDocument = this;
        Serialize(ar);
        // Closed inside the try, so an ArchiveException from the final write also counts as a
        // failed save.
        ar.Close();
    } catch (const ArchiveException&) {
        ok = false;
    }
    // An export that left its reason in the error text wrote no content.
    if (m_errorText != errorBefore)
        ok = false;
    std::error_code ec;
    const std::filesystem::path previous(Unicode::ToUtf8(path));
    // Read before the move, because the rename puts the temporary file with its own permissions in
    // place of the old one. When there was no previous file, existed is false and the new file
    // keeps the permissions it was created with.
    const auto permissions = std::filesystem::status(previous, ec).permissions();
    const bool existed = !ec && std::filesystem::exists(previous, ec);
    std::wstring moveError;
    if (ok && !DocfileFiles::Move(temp, path, moveError)) {
        LOG_ERR(L"Unable to write " + path + L": " + moveError);
        ok = false;
    }
    if (!ok) {
        // Covers both failures: a failed Move leaves its source in place, so the temporary file
        // has to be removed here.
        FileUtil::Remove(temp, false);
        return false;
    }
    // The content is already in place at this point, so an error in restoring the permissions does
    // not fail the save.
    if (existed)
        std::filesystem::permissions(previous, permissions, ec);
    return true;
}
