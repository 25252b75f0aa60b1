/*
 * Loads, saves and copies the attachments of a case, kept as sub-storages of one "Attachments"
 * storage beside a directory stream in XML. A load turns the readable ones into workbooks and
 * notes the others in the state object; a save weaves those back into the new directory, so the
 * same state has to go from load to save. The directory is written last, after the workbooks.
 * Copying works on the storages themselves and does not need to read the workbooks. An optional,
 * process-wide icon handler is called along the way.
 */
#include "document/attach_storage.h"

#include <climits>
#include <mutex>
#include <set>

#include "core/k_result.h"
#include "core/log.h"
#include "core/resource_path.h"
#include "document/dossek_storage.h"
#include "document/formset_master.h"
#include "document/marquee_scope.h"
#include "drawing/workbook_coll.h"
#include "platform/archive/archive.h"
#include "platform/xml/xml_cursor.h"

namespace {

constexpr uint16_t kPropFile = 8;
constexpr uint16_t kStoredGuidProp = 60;
constexpr uint16_t kPropAttachIndex = 92;
constexpr uint64_t kMaxDirectoryBytes = uint64_t(64) << 20;
constexpr uint32_t kSaveProgressDelayMs = 500;
// STGM_CREATE replaces an existing stream of that name, so writers need not delete it first.
constexpr DWORD kStreamWriteMode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Guards g_icons, which may be replaced while another thread loads or saves.
std::mutex g_iconsMutex;
std::shared_ptr<IAttachmentIcons> g_icons;

// Returns a copy of the shared pointer, so a handler in use lives until the load or save is done,
// even if SetAttachmentIcons replaces it meanwhile.
std::shared_ptr<IAttachmentIcons> Icons()
{
    std::lock_guard lock(g_iconsMutex);
    return g_icons;
}

std::wstring StreamError(bool writing, std::wstring_view streamName, IStorage* storage)
{
    return std::wstring(writing ? L"An error occurred writing to stream " : L"An error occurred loading stream ") +
           std::wstring(streamName) + L" in parent storage " + DossekStorage::GetStorageName(storage);
}

int WriteBytesStream(IStorage* storage, std::wstring_view streamName, const std::vector<uint8_t>& bytes,
                     std::wstring& errorText)
{
    StreamPtr stream;
    if (!storage || FAILED(storage->CreateStream(streamName, kStreamWriteMode, stream)) ||
        FAILED(stream->WriteAll(bytes.data(), bytes.size()))) {
        errorText = StreamError(true, streamName, storage);
        return 0;
    }
    return 1;
}

// Opens or creates "Attachments" of root for writing.
StoragePtr OpenAttachmentsForWriting(IStorage* root, std::wstring& errorText)
{
    return DossekStorage::SubStorageExists(root, kAttachmentsStorageName)
               ? DossekStorage::OpenStorage(root, kAttachmentsStorageName, errorText)
               : DossekStorage::CreateStg(root, kAttachmentsStorageName, errorText);
}

// The file extension of the path in property 8, or empty text when the path cannot be parsed.
std::wstring TypeOf(const kWrkBk& workbook)
{
    kResourcePath path;
    return path.SetPath(workbook.GetProperty(kPropFile)) ? path.GetExtension() : std::wstring();
}

// Copies what can be read of source into target, element by element: a stream or storage
// that does not read is left out (a half-copied stream is removed) and its path is added
// to lost. False only when target cannot be written; errorText says why then.
bool CopyReadableAttachmentElements(IStorage& source, IStorage& target, const std::wstring& prefix,
                                    std::vector<std::wstring>& lost, std::wstring& errorText)
{
    // Logs, fills errorText and returns false, so a caller can report and leave in one statement.
    auto writeFailed = [&](HRESULT hr, const std::wstring& name) {
        kResult res = KRESULT(0);
        res.AddMessage(7917)  // the storage open failure, naming the element
            .ReplaceArg(name + L" : " + DossekStorage::GetStorageName(&target), 1)
            .AddStorageError(hr, name, L"CopyTo");
        res.Log(Log::ERR);
        errorText = res.GetMessageText();
        return false;
    };
    // The class id is copied first, because a save finds an attachment's storage by it and not by
    // name. If the source does not tell its class, the copy goes on without it.
    STATSTG self;
    if (SUCCEEDED(source.Stat(self, STATFLAG_NONAME)))
        if (HRESULT hr = target.SetClass(self.clsid); FAILED(hr))
            return writeFailed(hr, prefix);
    std::vector<STATSTG> elements;
    if (FAILED(source.EnumElements(elements))) {
        lost.push_back(prefix.empty() ? L"*" : prefix + L"*");
        return true;
    }
    std::vector<char> buffer(64 * 1024);
    for (const STATSTG& e : elements) {
        const std::wstring path = prefix + e.pwcsName;
        if (e.type == STGTY_STORAGE) {
            StoragePtr from, to;
            if (FAILED(source.OpenStorage(e.pwcsName, DossekStorage::kModeRead, from))) {
                lost.push_back(path);
                continue;
            }
            // Opened before it is created, since the full copy that CopyAttachments tries first
            // may have left the storage there already.
            HRESULT hr = target.OpenStorage(e.pwcsName, DossekStorage::kModeReadWrite, to);
            if (FAILED(hr))
                hr = target.CreateStorage(e.pwcsName, DossekStorage::kModeReadWrite, to);
            if (FAILED(hr))
                return writeFailed(hr, path);
            // The path grows with the depth, so a lost stream is reported as "Sub/Name". False is
            // passed straight up: once the target cannot be written, the rest is pointless.
            if (!CopyReadableAttachmentElements(*from, *to, path + L"/", lost, errorText))
                return false;
            continue;
        }
        if (e.type != STGTY_STREAM)
            continue;
        StreamPtr from, to;
        if (FAILED(source.OpenStream(e.pwcsName, DossekStorage::kModeRead, from))) {
            lost.push_back(path);
            // Removes what an earlier copy attempt may have left under this name. The result is
            // ignored, as there may be nothing to remove.
            target.DestroyElement(e.pwcsName);
            continue;
        }
        if (HRESULT hr = target.CreateStream(e.pwcsName, kStreamWriteMode, to); FAILED(hr))
            return writeFailed(hr, path);
        for (;;) {
            uint32_t read = 0;
            if (FAILED(from->Read(buffer.data(), uint32_t(buffer.size()), &read))) {
                // The stream is closed before its element is destroyed, so no half copy stays
                // behind looking like a whole one.
                to.reset();
                target.DestroyElement(e.pwcsName);
                lost.push_back(path);
                break;
            }
            if (read > 0)
                if (HRESULT hr = to->Write(buffer.data(), read); FAILED(hr))
                    return writeFailed(hr, path);
            // A read shorter than the 65536-byte buffer marks the end. A stream of 150000 bytes
            // takes reads of 65536, 65536 and 18928; one of exactly 131072 needs a third read that
            // returns 0 bytes, and nothing is written for it.
            if (read < buffer.size())
                break;
        }
    }
    return true;
}

} // namespace

// Null switches icon handling off; loads and saves that already hold the previous handler finish
// with it.
void SetAttachmentIcons(std::shared_ptr<IAttachmentIcons> handler)
{
    std::lock_guard lock(g_iconsMutex);
    g_icons = std::move(handler);
}

// The text is stored in the archive's string form, not as bare characters, so it has to be read
// back with ReadStringStream.
int WriteStringStream(IStorage* storage, std::wstring_view streamName, const std::wstring& text,
                      std::wstring& errorText)
{
    CArchive ar;
    ar.WriteString(text);
    return WriteBytesStream(storage, streamName, ar.TakeStoredBytes(), errorText);
}

// Returns 1 with the text, or 0 in two distinguishable cases: a stream that cannot be opened
// leaves errorText untouched, while one that opens but cannot be read or decoded fills it.
// AttachmentWorkbooksLoad relies on this to log only the second case.
int ReadStringStream(IStorage* storage, std::wstring_view streamName, std::wstring& text, std::wstring& errorText)
{
    text.clear();
    StreamPtr stream;
    if (!storage || FAILED(storage->OpenStream(streamName, STGM_READ | STGM_SHARE_EXCLUSIVE, stream)))
        return 0;
    std::vector<uint8_t> bytes;
    if (FAILED(DossekStorage::ReadStreamBytes(*stream, bytes, kMaxDirectoryBytes))) {
        errorText = StreamError(false, streamName, storage);
        return 0;
    }
    try {
        CArchive ar(std::move(bytes));
        text = ar.ReadString();
        return 1;
    } catch (const ArchiveException&) {
        text.clear();
        errorText = StreamError(false, streamName, storage);
        return 0;
    }
}

// The object is archived into memory first and the stream is opened afterwards, so an object that
// fails to serialize leaves the old stream as it was.
int WriteObjectStream(IStorage* storage, std::wstring_view streamName, const CObject* object, void* document,
                      std::wstring& errorText)
{
    std::vector<uint8_t> bytes;
    try {
        CArchive ar;
        // Gives the objects being written access to the document they belong to.
        ar.m_pDocument = document;
        ar.WriteObject(object);
        bytes = ar.TakeStoredBytes();
    } catch (const ArchiveException&) {
        errorText = StreamError(true, streamName, storage);
        return 0;
    }
    return WriteBytesStream(storage, streamName, bytes, errorText);
}

// False when the text is not XML or its root is not AttachmentList. An empty list is valid and
// gives true with no entries, which the load treats differently from a damaged directory.
bool ParseAttachmentDirectory(const std::wstring& xml, std::vector<kAttachDirEntry>& entries)
{
    entries.clear();
    XmlCursor doc;
    if (!doc.SetDoc(xml) || !doc.FindElem(L"AttachmentList"))
        return false;
    doc.IntoElem();
    while (doc.FindElem(L"Attachment")) {
        // Filled by position, in the order name, type, id, cmdIndc, order. The attribute names
        // have to match those in BuildAttachmentDirectory.
        entries.push_back({doc.GetAttrib(L"Name"), doc.GetAttrib(L"Type"), doc.GetAttrib(L"ID"),
                           doc.GetAttrib(L"CmdIndc"), doc.GetAttrib(L"Order")});
    }
    return true;
}

// The counterpart of ParseAttachmentDirectory. The attachments become siblings because the cursor
// enters the list once and none of them after that.
std::wstring BuildAttachmentDirectory(const std::vector<kAttachDirEntry>& entries)
{
    XmlCursor doc;
    doc.AddElem(L"AttachmentList");
    doc.IntoElem();
    for (const kAttachDirEntry& e : entries) {
        doc.AddElem(L"Attachment");
        doc.SetAttrib(L"Name", e.name);
        doc.SetAttrib(L"Type", e.type);
        doc.SetAttrib(L"ID", e.id);
        doc.SetAttrib(L"CmdIndc", e.cmdIndc);
        doc.SetAttrib(L"Order", e.order);
    }
    return doc.GetDoc();
}

// Returns 1 on every path: an attachment that cannot be read does not keep the case from opening.
// Problems go to the log and into state, which the next save needs. Workbooks already in the
// collection are dropped first.
int AttachmentWorkbooksLoad(IStorage* root, kAttachColl& attachments, kAttachmentState& state,
                            const std::wstring& docPath, bool loadThumbnails, std::wstring& errorText, void* document)
{
    attachments.RemoveAll();
    state.carried.clear();
    if (!DossekStorage::SubStorageExists(root, kAttachmentsStorageName))
        return 1;
    StoragePtr store = DossekStorage::OpenStorage(root, kAttachmentsStorageName, errorText, DossekStorage::kModeRead);
    if (!store)
        return 1;
    std::wstring text, readError;
    if (!ReadStringStream(store.get(), kAttachDirectoryStreamName, text, readError))
        text.clear();
    if (!readError.empty())
        LOG_ERR(readError);

    kMarqueeScope marquee(kCaptionLoadingAttachments);
    std::vector<kAttachDirEntry> entries;
    // Missing, unreadable and empty directories all arrive here as empty text.
    if (text.empty() || !ParseAttachmentDirectory(text, entries)) {
        // No attachment is loaded without a directory, but none is given up either: every
        // sub-storage is carried into the next directory, where the next open finds it.
        LOG_ERR(L"Attachment directory is missing or damaged in dossek: " + docPath);
        std::vector<std::wstring> subStorages;
        DossekStorage::ListSubStorages(store.get(), subStorages);
        for (const std::wstring& name : subStorages) {
            StoragePtr sub;
            STATSTG stat;
            std::wstring id;
            // A storage that does not open is carried as well, just without an id.
            if (SUCCEEDED(store->OpenStorage(name, DossekStorage::kModeRead, sub)) && SUCCEEDED(sub->Stat(stat)))
                id = DossekStorage::GuidToText(stat.clsid);
            // Position 0 places these entries ahead of the first workbook in the next save.
            state.carried.push_back({{name, L"", id, L"", L""}, 0, L"not named by a readable directory"});
        }
        return 1;
    }
    std::set<std::wstring> named;
    for (const kAttachDirEntry& e : entries)
        named.insert(e.name);

    std::vector<std::wstring> subStorages;
    DossekStorage::ListSubStorages(store.get(), subStorages);
    // With fewer entries than storages, at least one storage has no entry: three storages and two
    // entries leave one over.
    if (entries.size() < subStorages.size()) {
        LOG_INF(L"Attachment problems found in dossek: " + docPath);
        for (const std::wstring& name : subStorages) {
            if (named.count(name))
                continue;
            StoragePtr sub;
            STATSTG stat;
            if (FAILED(store->OpenStorage(name, DossekStorage::kModeRead, sub)) || FAILED(sub->Stat(stat)))
                continue;
            LOG_INF(L"Attachment name: " + name);
            // Kept as GUID text, the form in which CopyAttachments compares its list of deleted
            // attachments.
            state.deleted.push_back(DossekStorage::GuidToText(stat.clsid));
        }
    }

    // Null both when no thumbnails are wanted and when no handler is installed, so one test inside
    // the loop covers both.
    const std::shared_ptr<IAttachmentIcons> icons = loadThumbnails ? Icons() : nullptr;
    for (const kAttachDirEntry& e : entries) {
        BusyPump();
        if (!DossekStorage::SubStorageExists(store.get(), e.name))
            continue;
        std::wstring subError;
        StoragePtr sub = DossekStorage::OpenStorage(store.get(), e.name, subError, DossekStorage::kModeRead);
        if (!sub)
            continue;
        std::unique_ptr<CObject> object;
        std::wstring objectError;
        const bool read = ReadObjectFromStream(sub.get(), L"WorkBk", object, objectError, document,
                                               RuntimeClassOf<kWrkBk>());
        // The cast does not take ownership; object keeps it until release() below, so a wrong type
        // is still freed.
        kWrkBk* workbook = read ? dynamic_cast<kWrkBk*>(object.get()) : nullptr;
        if (!workbook) {
            // keep it out of the collection but in the directory, so no save loses it
            std::wstring reason = !objectError.empty() ? objectError
                                  : object          ? L"Stream WorkBk holds no workbook"
                                                    : L"Stream WorkBk is missing or empty";
            LOG_ERR(L"Attachment " + e.name + L" of dossek " + docPath + L" cannot be loaded: " + reason);
            // The position is the number of workbooks loaded so far. If B fails in the list A, B,
            // C, it gets position 1, and C becomes workbook 1; the save writes carried entries
            // before the workbook of that index, which gives A, B, C again.
            state.carried.push_back({e, attachments.Workbooks().size(), std::move(reason)});
            continue;
        }
        // From here on the collection is the owner. INT_MAX asks for the end, which keeps the
        // directory's order.
        object.release();
        attachments.InsertAt(workbook, INT_MAX);
        if (icons)
            icons->LoadThumbnail(*workbook, *sub);
    }
    return 1;
}

// Writes changed workbooks into storages that exist already and then a new directory. It does not
// create an attachment's storage: a workbook without one is left out with a warning. Returns 0
// only when the "Attachments" storage, a workbook or the directory cannot be written.
int AttachmentWorkbooksSave(IStorage* root, kAttachColl& attachments, kAttachmentState& state,
                            std::wstring& errorText, std::wstring& warningText, void* document)
{
    StoragePtr store = OpenAttachmentsForWriting(root, errorText);
    if (!store)
        return 0;
    // The previous directory tells which workbooks have changed, so it is read before it is
    // replaced. If it is missing, no entry matches and all of them are written.
    std::wstring oldText, ignored;
    std::vector<kAttachDirEntry> oldEntries;
    if (ReadStringStream(store.get(), kAttachDirectoryStreamName, oldText, ignored) && !oldText.empty())
        ParseAttachmentDirectory(oldText, oldEntries);

    // Appears when saving is slow, then steps once per attachment; gone on every way out.
    const std::unique_ptr<IStepProgressDialog> progress =
        kMarqueeSlot::Default().MakeStepProgress(kCaptionSavingAttachments, kSaveProgressDelayMs);
    const std::shared_ptr<IAttachmentIcons> icons = Icons();
    std::vector<kAttachDirEntry> entries;
    // Adds carried entries to the new directory: those at exactly this position, or with rest set,
    // those at it or beyond. One call per workbook and a last one with rest add each entry once.
    // An entry whose storage has disappeared is logged and dropped.
    auto carry = [&](size_t position, bool rest) {
        for (const kCarriedAttachment& c : state.carried) {
            if (rest ? c.position < position : c.position != position)
                continue;
            if (DossekStorage::SubStorageExists(store.get(), c.entry.name))
                entries.push_back(c.entry);
            else
                LOG_ERR(L"Unreadable attachment " + c.entry.name + L" has no storage any more");
        }
    };
    const auto& books = attachments.Workbooks();
    for (size_t i = 0; i < books.size(); ++i) {
        if (progress && progress->HasWindow()) {
            progress->PumpMessages();
            progress->Step();
        } else if (progress) {
            progress->ShowWhenSlow(int32_t(i + 1), int32_t(books.size()));
        }
        BusyPump();
        // Comes before the workbook's own entry, so that an unreadable attachment keeps its place.
        carry(i, false);
        kWrkBk& workbook = *books[i];
        kDrawing* first = workbook.GetSceneAt(0);
        // Done before the thumbnail is stored below, so a remade icon is the one written. The cast
        // requires document to be null or really a CDossekDoc.
        if (icons && first && first->GetIconShape())
            icons->RefreshIcon(*first, static_cast<CDossekDoc*>(document));
        // The name stays empty until FindSubStorageByClsid fills it in from the storage whose
        // class id equals the workbook's GUID.
        kAttachDirEntry entry{L"", TypeOf(workbook), workbook.GetProperty(kStoredGuidProp), workbook.GetEditCounters(),
                              workbook.GetProperty(kPropAttachIndex)};
        GUID guid;
        if (!DossekStorage::GuidFromText(entry.id, guid) ||
            !DossekStorage::FindSubStorageByClsid(guid, store.get(), entry.name)) {
            // The label for messages is property 17, or the id when that is empty.
            const std::wstring label = workbook.GetProperty(17).empty() ? entry.id : workbook.GetProperty(17);
            LOG_ERR(L"Attachment " + label + L" (" + entry.id + L") has no storage and is left out of the directory");
            warningText += (warningText.empty() ? L"" : L"\n") + (L"Attachment not saved: " + label);
            continue;
        }
        // Added before the check for changes, since an unchanged attachment must stay in the
        // directory too.
        entries.push_back(entry);
        bool unchanged = false;
        for (const kAttachDirEntry& old : oldEntries) {
            if (old.name == entry.name) {
                // Equal edit counters and equal order mean the stored workbook is still current,
                // and rewriting it is skipped.
                unchanged = old.cmdIndc == entry.cmdIndc && old.order == entry.order;
                break;
            }
        }
        if (unchanged)
            continue;
        std::wstring subError;
        StoragePtr sub = DossekStorage::OpenStorage(store.get(), entry.name, subError);
        if (!sub)
            continue;
        // Has to come before the workbook is written: storing the thumbnail makes the icon refer
        // to its stream, so the workbook archives that reference instead of the picture's bytes.
        if (icons)
            icons->StoreThumbnail(workbook, *sub);
        // Leaves before the directory is touched, so the old one remains in place.
        if (!WriteObjectStream(sub.get(), L"WorkBk", &workbook, document, errorText))
            return 0;
    }
    // Picks up entries behind the last workbook. If five workbooks shrank to two, an entry carried
    // at position 4 is still written here.
    carry(books.size(), true);
    return WriteStringStream(store.get(), kAttachDirectoryStreamName, BuildAttachmentDirectory(entries), errorText);
}

// Copies the attachment storages of one case into another, leaving out those whose class id is in
// deleted. Damaged attachments are copied as far as they can be read and reported in warningText;
// the result is 0 only when a storage cannot be opened or written. A source without attachments
// counts as success.
int CopyAttachments(IStorage* from, IStorage* to, bool copyDirectory, const std::vector<std::wstring>& deleted,
                    std::wstring& errorText, std::wstring& warningText)
{
    LOG_INF(L"Copying attachments");
    if (!DossekStorage::SubStorageExists(from, kAttachmentsStorageName))
        return 1;
    StoragePtr source = DossekStorage::OpenStorage(from, kAttachmentsStorageName, errorText);
    if (!source)
        return 0;
    StoragePtr target = OpenAttachmentsForWriting(to, errorText);
    if (!target)
        return 0;
    if (copyDirectory) {
        std::wstring text, readError, writeError;
        // A directory that cannot be read does not fail the copy; a later load that finds none
        // carries every sub-storage.
        if (ReadStringStream(source.get(), kAttachDirectoryStreamName, text, readError) && !text.empty())
            WriteStringStream(target.get(), kAttachDirectoryStreamName, text, writeError);
    }
    std::vector<std::wstring> names;
    // The names come from the storage and not from the directory, so attachments without an entry
    // are copied too.
    DossekStorage::ListSubStorages(source.get(), names);
    kMarqueeScope marquee(kCaptionSavingAttachments);
    int result = 1;
    for (const std::wstring& name : names) {
        BusyPump();
        if (!deleted.empty()) {
            StoragePtr sub;
            STATSTG stat;
            // An attachment whose class id cannot be read is not skipped: when it is unclear
            // whether it was deleted, it is kept.
            if (SUCCEEDED(source->OpenStorage(name, DossekStorage::kModeRead, sub)) && SUCCEEDED(sub->Stat(stat))) {
                const std::wstring guid = DossekStorage::GuidToText(stat.clsid);
                bool skip = false;
                for (const std::wstring& d : deleted)
                    skip = skip || GlobalUtil::EqualsNoCase(d, guid);
                if (skip)
                    continue;
            }
        }
        std::wstring copyError;
        if (DossekStorage::CopyStg(source.get(), target.get(), name, copyError))
            continue;
        // A damaged attachment: what reads of it is carried, the rest is named. Only a
        // target that cannot be written fails the copy.
        StoragePtr from;
        if (FAILED(source->OpenStorage(name, DossekStorage::kModeRead, from))) {
            LOG_WRN(L"Damaged attachment " + name + L" could not be read and is left out: " + copyError);
            warningText += (warningText.empty() ? L"" : L"\n") +
                           (L"Damaged attachment " + name + L" could not be read and was not saved");
            continue;
        }
        StoragePtr to;
        // The failed full copy may have created this storage already, so opening is tried first.
        HRESULT hr = target->OpenStorage(name, DossekStorage::kModeReadWrite, to);
        if (FAILED(hr))
            hr = target->CreateStorage(name, DossekStorage::kModeReadWrite, to);
        std::vector<std::wstring> lost;
        if (FAILED(hr) || !CopyReadableAttachmentElements(*from, *to, L"", lost, errorText)) {
            // A message from the partial copy names the element that failed and is kept; otherwise
            // the error of the full copy is reported.
            if (FAILED(hr) || errorText.empty())
                errorText = copyError;
            result = 0;
            // Stops at the first write failure. Attachments copied before it remain in the target,
            // so the caller must go by the result.
            break;
        }
        std::wstring lostList;
        for (const std::wstring& l : lost)
            lostList += (lostList.empty() ? L"" : L", ") + l;
        LOG_WRN(L"Damaged attachment " + name + L" is carried without " + lostList + L": " + copyError);
        warningText += (warningText.empty() ? L"" : L"\n") +
                       (L"Damaged attachment " + name + L" was saved without its unreadable parts: " + lostList);
    }
    return result;
}
