// Saving a case: the storage roads that bring the open case file and the pending
// docfile together (first save, same name in place or replaced whole, new name), and
// the save entry points above them.
#include "core/file_util.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "document/docfile_files.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "shapes/broadcast.h"

namespace {

// Writes a case into its compound file and brings the document back to a working state afterwards.
// OnSaveDocToStorage picks the road: no open root storage means a first save, another path or a
// vanished file means a new name, and the rest is a save under the same name. The first and
// new-name roads, and the same-name road when it replaces the file, fill the pending docfile,
// detach it and put it at the target, then open that as the root. The in-place road writes into
// the open root and commits, or reverts on failure. A finished save prepares a fresh pending
// docfile and empties the list of deleted attachments.
constexpr uint16_t kPropCreatedFromXml = 36;

// Sub-storages of the storage's "Attachments" storage; 0 when it cannot be opened.
size_t CountAttachmentStorages(IStorage* root)
{
    std::wstring ignored;
    StoragePtr att = root ? DossekStorage::OpenStorage(root, kAttachmentsStorageName, ignored) : nullptr;
    // No storage means no attachments, so a missing root and a root without attachments both count
    // as 0.
    if (!att)
        return 0;
    std::vector<std::wstring> names;
    DossekStorage::ListSubStorages(att.get(), names);
    return names.size();
}

// Attachments that were saved without their damaged parts, or not at all, are named
// to the user; the save itself goes on.
void ShowAttachmentSaveWarning(const std::wstring& warning)
{
    if (!warning.empty())
        GetDossekDocHost().DisplayMessageBox(warning);
}

} // namespace

int CDossekDoc::DocfileMoveProgress(uint64_t total, uint64_t moved)
{
    // An empty file would divide by zero below; it shows 0 percent.
    if (total == 0)
        return 0;
    const double percent = double(moved) / double(total) * 100.0;
    const int whole = int(percent);
    // Rounds to the nearest whole percent, with an exact half going down: 1 of 8 bytes is 12.5 and
    // gives 12, 2 of 3 is 66.67 and gives 67.
    return percent - whole > 0.5 ? whole + 1 : whole;
}

bool CDossekDoc::DocfileMove(const std::wstring& source, const std::wstring& target, std::wstring& errorText)
{
    DossekDocHost& host = GetDossekDocHost();
    host.BeginMoveProgress();
    // The callback receives the moved count first, while DocfileMoveProgress takes the total
    // first, so the two are swapped on the way.
    const bool ok = DocfileFiles::Move(source, target, errorText, [&host](uint64_t moved, uint64_t total) {
        host.ShowMoveProgress(DocfileMoveProgress(total, moved));
    });
    host.EndMoveProgress();
    // The file came from the temporary folder: it takes what a new file of its
    // folder would have.
    if (ok && !FileUtil::FileInheritParentPermissions(target))
        LOG_ERR(L"Failed to inherit parent folder permissions.  Dossek will retain default permissions for the file: " +
                target + L"\n");
    // Failed permissions are only logged: the file is in place by then, so the move still counts
    // as done.
    return ok;
}

bool CDossekDoc::DocfileReplace(const std::wstring& replacement, const std::wstring& replaced, std::wstring& errorText)
{
    return DocfileFiles::Replace(replacement, replaced, errorText);
}

bool CDossekDoc::PendingDocfileWrite(std::wstring& errorText)
{
    // The pending docfile is created here when none is open, so callers need no open one.
    // Detaching the filled file and moving it is left to them.
    if (!m_pendingDocfile.Root() && !PreparePendingFile(errorText))
        return false;
    if (!FileUtil::FileExists(m_pendingDocfile.GetPath())) {
        // The file went from the disk while open: its waiting attachments move into a
        // new pending docfile, which the save can then put in place.
        LOG_WRN(L"Pending docfile missing on disk: " + m_pendingDocfile.GetPath());
        // The open storage can still be read though its file is gone. It is swapped into a local
        // so that PreparePendingFile can fill the member while the attachments are copied across.
        kPendingDocfile vanished;
        m_pendingDocfile.Swap(vanished);
        if (!PreparePendingFile(errorText) ||
            !DossekStorage::CopyStg(vanished.Root(), m_pendingDocfile.Root(), kAttachmentsStorageName, errorText)) {
            // Swapping back keeps the waiting attachments reachable through the member, so a later
            // save can try again.
            m_pendingDocfile.Swap(vanished);
            return false;
        }
        vanished.Release();
    }
    IStorage* pending = m_pendingDocfile.Root();
    if (!StoreContentsStream(pending, errorText))
        return false;
    // Stays false when there is no root storage, as in a first save, and then the formset master
    // is written anew at the end.
    bool masterCopied = false;
    std::wstring warning;
    if (m_rootStorage) {
        std::wstring ignored;
        // A failed copy of the master is no error: its text is dropped and the flag stays false,
        // which sends the save to FormsetMasterStore below.
        masterCopied = DossekStorage::SubStorageExists(m_rootStorage.get(), kFormsetMasterStorageName) &&
                       DossekStorage::CopyStg(m_rootStorage.get(), pending, kFormsetMasterStorageName, ignored);
        if (!CopyAttachments(m_rootStorage.get(), pending, true, errorText, warning))
            return false;
    }
    const bool saved = AttachmentWorkbooksSave(pending, errorText, warning);
    // Shown before the result is checked, so the user sees the warning even when saving the
    // workbooks fails.
    ShowAttachmentSaveWarning(warning);
    if (!saved)
        return false;
    // The written file carries the edit history too.
    if (!EditHistoryStore(pending, errorText))
        return false;
    // A copied master is good enough unless an upgrade is required; then the copy is written over
    // from the document.
    if (!masterCopied || DossekUpgradeRequired())
        return FormsetMasterStore(pending, errorText);
    return true;
}

bool CDossekDoc::OnSaveDocToStorage(const std::wstring& path, std::wstring& errorText)
{
    LOG_INF(L"Document filepath: " + path);
    if (!m_pendingDocfile.Root())
        return false;
    if (!m_rootStorage)
        return OnSaveDocToStg_FirstSave(path, errorText);
    // Paths are compared without regard to case. A file that is gone takes the new-name road even
    // under its own name, because that road writes a complete file.
    if (!GlobalUtil::EqualsNoCase(GetPathName(), path) || !FileUtil::FileExists(GetPathName()))
        return OnSaveDocToStg_NewName(path, errorText);
    return OnSaveDocToStg_SameName(errorText);
}

bool CDossekDoc::OnSaveDocToStg_FirstSave(const std::wstring& path, std::wstring& errorText)
{
    LOG_INF(L"Saving filepath: " + path);
    if (!PendingDocfileWrite(errorText))
        return false;
    std::wstring pendingPath;
    if (!PendingDocfileDetach(pendingPath, errorText))
        return false;
    // A failed move opens the detached file again, so its contents stay available for another try.
    // The scratch text keeps the reopening from overwriting the move's own reason.
    if (!DocfileMove(pendingPath, path, errorText)) {
        std::wstring scratch;
        PendingDocfileReopen(pendingPath, scratch);
        return false;
    }
    if (!SavedDocfileOpen(path, errorText))
        return false;
    std::wstring scratch;
    // The case is already on disk here, so trouble with the next pending docfile does not fail the
    // save.
    PreparePendingFile(scratch);
    m_attachState.deleted.clear();
    return true;
}

bool CDossekDoc::OnSaveDocToStg_SameName(std::wstring& errorText)
{
    LOG_INF(L"Saving document");
    if (!m_pendingDocfile.Root() && !PreparePendingFile(errorText))
        return false;
    const std::wstring path = GetPathName();
    if (FileUtil::IsReadOnlyFile(path)) {
        errorText = GlobalUtil::FormatPlaceholders(LoadResString(6798), {path});
        return false;
    }
    const size_t waiting = CountAttachmentStorages(m_pendingDocfile.Root());
    const size_t saved = CountAttachmentStorages(m_rootStorage.get());

    // A case opened from another file (its upgraded copy) has not been written to its
    // own file yet: committing would write the copy only.
    const bool openedElsewhere =
        !m_rootStoragePath.empty() && FileUtil::NormalizePath(m_rootStoragePath) != FileUtil::NormalizePath(path);
    // Many waiting attachments make a full rewrite the choice over committing in place. The share
    // is an integer division: with 10 saved, 10 / 3 is 3, so 4 waiting pass that half of the test.
    // Both halves must hold, unless the case was opened from another file, which forces the
    // rewrite.
    if (openedElsewhere || (waiting > kReplaceRoadMinWaiting && waiting > saved / 3)) {
        // The whole case is written through the pending docfile and replaces the file.
        if (!PendingDocfileWrite(errorText))
            return false;
        std::wstring pendingPath;
        if (!PendingDocfileDetach(pendingPath, errorText))
            return false;
        // The root is let go before the replacement, since it is normally open on the very file
        // being replaced. Both outcomes below open a root again.
        m_rootStorage.reset();
        if (DocfileReplace(pendingPath, path, errorText)) {
            if (!SavedDocfileOpen(path, errorText))
                return false;
            std::wstring scratch;
            PreparePendingFile(scratch);
            m_attachState.deleted.clear();
            return true;
        }
        // Both reopenings report into scratch, so errorText still holds why the replacement
        // failed.
        std::wstring scratch;
        SavedDocfileOpen(path, scratch);
        PendingDocfileReopen(pendingPath, scratch);
        return false;
    }

    IStorage* root = m_rootStorage.get();
    // Revert drops what was written to the root since the last commit, so a save that breaks off
    // halfway leaves no half-written state for the next one. Each failure up to the commit has to
    // go through it.
    auto fail = [&] {
        root->Revert();
        return false;
    };
    if (!StoreContentsStream(root, errorText))
        return fail();
    std::wstring warning;
    // Only attachments still waiting in the pending docfile are copied; those already in the root
    // stay where they are.
    if (waiting >= 1 && !CopyAttachments(m_pendingDocfile.Root(), root, false, errorText, warning))
        return fail();
    const bool workbooksSaved = AttachmentWorkbooksSave(root, errorText, warning);
    ShowAttachmentSaveWarning(warning);
    if (!workbooksSaved)
        return fail();
    if (!DossekStorage::SubStorageExists(root, kFormsetMasterStorageName) || DossekUpgradeRequired()) {
        std::wstring ignored;
        FormsetMasterStore(root, ignored);
    }
    if (!m_attachState.deleted.empty()) {
        StoragePtr att = DossekStorage::OpenStorage(root, kAttachmentsStorageName, errorText);
        if (!att)
            return fail();
        // Attachments are looked up by class id, as the list holds GUID texts and not storage
        // names. An entry that is no GUID or has no storage is passed over.
        for (const std::wstring& guidText : m_attachState.deleted) {
            GUID guid;
            std::wstring name;
            if (DossekStorage::GuidFromText(guidText, guid) && DossekStorage::FindSubStorageByClsid(guid, att.get(), name)) {
                // Raised only when a listed attachment was really found in the root.
                ConsolidateOnCommit = true;
                if (FAILED(att->DestroyElement(name))) {
                    errorText = L"Unable to remove attachment " + guidText;
                    return fail();
                }
            }
        }
    }
    // Only S_OK counts, so another success code such as S_FALSE is treated as a failure too.
    if (CommitDocRootStg() != S_OK) {
        errorText = m_errorText;
        root->Revert();
        LOG_ERR(L"Error saving document (CommitDocRootStg): " + errorText);
        return false;
    }
    // Cleared after the commit and not before, so a failed save still knows which attachments to
    // remove next time.
    m_attachState.deleted.clear();
    std::wstring scratch;
    PreparePendingFile(scratch);
    return true;
}

bool CDossekDoc::OnSaveDocToStg_NewName(const std::wstring& path, std::wstring& errorText)
{
    LOG_INF(L"Document filepath: " + path);
    if (!m_pendingDocfile.Root() && !PreparePendingFile(errorText))
        return false;
    if (!PendingDocfileWrite(errorText))
        return false;
    std::wstring pendingPath;
    if (!PendingDocfileDetach(pendingPath, errorText))
        return false;
    if (!DocfileMove(pendingPath, path, errorText)) {
        std::wstring scratch;
        PendingDocfileReopen(pendingPath, scratch);
        return false;
    }
    // The old root is held until the new file is open. If opening fails, root and path name both
    // go back, and the document stays on its old file.
    StoragePtr oldRoot = std::move(m_rootStorage);
    const std::wstring oldPath = GetPathName();
    if (!SavedDocfileOpen(path, errorText)) {
        m_rootStorage = std::move(oldRoot);
        m_strPathName = oldPath;
        return false;
    }
    if (oldRoot) {
        // Uncommitted writes belong to the new file only; reverting keeps them out of the old one.
        oldRoot->Revert();
        oldRoot.reset();
    }
    // The script manager and its two state flags go together, so neither flag speaks for a manager
    // that is gone.
    StateFlags &= ~(kScriptReady | kScriptRefresh);
    m_scriptMgr.reset();
    m_attachState.deleted.clear();
    std::wstring scratch;
    PreparePendingFile(scratch);
    // The new file gets identities of its own; on failure it keeps the copied ones.
    std::map<std::wstring, std::wstring> guidMap;
    if (GuidsReplace(guidMap, scratch) && !GetViews().empty()) {
        // The main frame renames the GUIDs it holds before the save returns.
        const WinHandle frame = GetDossekDocHost().GetMainFrame(*this);
        // SendMsg finishes before returning, so the payload can live on the stack. PostMsg
        // delivers later, so there the payload is on the heap and its ownership goes along.
        if (CMsgTarget* target = CMsgTarget::FromHandle(frame)) {
            GuidMapPayload renamed(std::move(guidMap));
            SendMsg(target, kMsgGuidsRenamed, 0, 0, &renamed);
        } else {
            PostMsg(frame, kMsgGuidsRenamed, 0, std::make_unique<GuidMapPayload>(std::move(guidMap)));
        }
    }
    // The mark moves from 1 to 2 once; a document with another value is left alone.
    if (GetDocPropertyInt(kPropCreatedFromXml) == 1)
        SetDocPropertyInt(kPropCreatedFromXml, 2);
    return true;
}

bool CDossekDoc::OnSaveDocForMailSend(const std::wstring& path)
{
    LOG_INF(L"Document filepath: " + path);
    m_errorText.clear();
    std::wstring errorText;
    kPendingDocfile old;
    // The document's own pending docfile is set aside for the whole call, and the mail copy is
    // built in a fresh one. Its waiting attachments are copied and not moved, so they are still
    // there for the real save.
    m_pendingDocfile.Swap(old);
    bool ok = PreparePendingFile(errorText);
    if (ok) {
        if (old.Root()) {
            std::wstring ignored, warning;
            CopyAttachments(old.Root(), m_pendingDocfile.Root(), true, ignored, warning);
            ShowAttachmentSaveWarning(warning);
        }
        ok = PendingDocfileWrite(errorText);
        if (ok) {
            std::wstring pendingPath;
            ok = PendingDocfileDetach(pendingPath, errorText) && DocfileMove(pendingPath, path, errorText);
            // A file that was detached but not moved has no owner left, so it is removed here by
            // path.
            if (!ok && !pendingPath.empty() && !m_pendingDocfile.Root())
                FileUtil::Remove(pendingPath, false);
        }
    }
    // The temporary docfile must go before the swap; after it, this call would hit the document's
    // own pending docfile.
    PendingDocfileDelete();
    m_pendingDocfile.Swap(old);
    m_errorText = errorText;
    if (!ok && !errorText.empty())
        GetDossekDocHost().DisplayErrorBox(errorText);
    return ok;
}
