/*
 * Carries out adding, checking out, checking in and cancelling the check-out of a case kept on a
 * server, moving its file between a local folder and that server. The handlers get their case from
 * the page's selection or, for an add, from the path held by the cloud object; they then call the
 * server, report failures through the messages object and log outcomes. Transfer and registration
 * are separate steps: an upload precedes CheckInDossek, while CheckOutDossek precedes a download.
 * How those steps end decides whether the local copy is deleted, so their order protects the
 * user's edits.
 */
#include "caseservice/case_actions.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "caseservice/dossek_cloud.h"
#include "core/file_util.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/edit_history.h"
#include "platform/storage/compound_file.h"
#include "platform/win32/unicode.h"

namespace {

// These scopes carry a different class name from the one implementing the handlers, so log
// searches must use the strings as written here.
constexpr const char* kAddScope = "CCaseSelectExplorerPg::OnCaseAdd";
constexpr const char* kCheckInScope = "CCaseSelectExplorerPg::OnCaseCheckIn";
constexpr const char* kCancelScope = "CCaseSelectExplorerPg::OnCaseCancelCheckout";

// The arguments are views, so the strings behind them must live until this call returns; the
// result is a string of its own.
std::wstring CaseActionText(uint32_t id, std::initializer_list<std::wstring_view> args = {})
{
    return GlobalUtil::FormatPlaceholders(LoadResString(id), args);
}

// Takes its argument by value and edits that copy, so the caller's name is unchanged. Only the
// plain space goes; tabs and other blanks stay.
std::wstring WithoutSpaces(std::wstring text)
{
    std::erase(text, L' ');
    return text;
}

// The file exists and has no read-only mark (a missing write bit counts even for a user
// the system would let write).
bool IsWritableFile(const std::wstring& path)
{
    return FileUtil::FileExists(path) && !FileUtil::IsReadOnlyFile(path);
}

// The file cannot be opened for writing (held by another program, or not permitted).
bool IsWriteRefused(const std::wstring& path)
{
    const int fd = ::open(Unicode::ToUtf8(path).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    // LOCK_NB makes a held lock fail at once instead of blocking the caller. Closing the
    // descriptor releases the lock if it was obtained.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

std::wstring WriteErrorText(const std::wstring& path)
{
    std::wstring text;
    GetFileWriteErrorMessage(path, text);
    return text;
}

// The user-interface thread waits (wait cursor) while it lives.
class CaseActionWait {
public:
    // A null ui is accepted and makes both ends do nothing.
    explicit CaseActionWait(ICaseServiceUi* ui) : m_ui(ui)
    {
        if (m_ui)
            m_ui->BeginWaitCursor();
    }
    ~CaseActionWait()
    {
        if (m_ui)
            m_ui->EndWaitCursor();
    }
    // A copy would call EndWaitCursor a second time for one BeginWaitCursor.
    CaseActionWait(const CaseActionWait&) = delete;
    CaseActionWait& operator=(const CaseActionWait&) = delete;

private:
    ICaseServiceUi* m_ui;
};

} // namespace

// The operation is a noun placed inside the sentence: "upload" gives "Dossek upload succeeded for
// case with ID ...". Failures are logged at error level, successes as information.
void LogDossekEvent(const std::wstring& operation, const std::wstring& caseGuid, bool succeeded)
{
    if (succeeded)
        LOG_SCOPE(Log::INF, "CCaseSelectExplorerPg::LogDossekEvent", L"Dossek " + operation + L" succeeded for case with ID " + caseGuid);
    else
        LOG_SCOPE(Log::ERR, "CCaseSelectExplorerPg::LogDossekEvent", L"Dossek " + operation + L" failed for case with ID " + caseGuid);
}

// settings may be null; UploadFolder then relies on the server's location alone.
CServerCaseActions::CServerCaseActions(CDossekCloud& cloud, CSettingsMgr* settings, IServerCasePage& page,
                                       ICaseActionMessages& messages, IOpenCases& openCases)
    : m_cloud(cloud), m_settings(settings), m_page(page), m_messages(messages), m_openCases(openCases)
{
}

// Tries a shared lock, so other shared holders do not make the file unavailable but an exclusive
// one does. An empty path, a missing file and one that cannot be opened for reading all give
// false.
bool CServerCaseActions::IsLocalFileAvailable(const std::wstring& path)
{
    if (path.empty())
        return false;
    const int fd = ::open(Unicode::ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Writers (an open case, another program's exclusive open) hold the lock.
    const bool shared = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);
    return shared;
}

// A configured folder wins over the server's location, which is requested only when the cloud
// object holds none yet. The result can be empty, and the caller must check for that.
std::wstring CServerCaseActions::UploadFolder()
{
    std::wstring folder = m_settings ? m_settings->GetProfileStringW(L"Explorer", L"FtpUploadFolder", L"") : L"";
    // The slash lets callers append a file name directly: "in/new" becomes "in/new/". An empty
    // setting must stay empty, or it would count as configured and hide the server's location.
    if (!folder.empty() && folder.back() != L'/')
        folder += L'/';
    if (!folder.empty())
        return folder;
    if (m_cloud.GetUploadLocation().empty())
        m_cloud.GetUploadLocationFromServer();
    return m_cloud.GetUploadLocation();
}

void CServerCaseActions::OnCaseAdd()
{
    const std::wstring casePath = m_cloud.GetCaseToAdd();
    const std::wstring fileName = FileUtil::GetFileName(casePath);
    const std::wstring staging = FileUtil::JoinPath(m_page.GetCacheFolder(), L"Stage");
    const std::wstring staged = FileUtil::JoinPath(staging, fileName);

    // Resolved before the open case is touched, so without an upload location the case is neither
    // saved nor closed.
    const std::wstring folder = UploadFolder();
    if (folder.empty()) {
        m_messages.ShowError(CaseActionText(6338));
        FileUtil::Remove(staged, false);
        return;
    }
    const std::wstring remotePath = folder + WithoutSpaces(fileName);
    if (casePath.empty() || !m_openCases.HasFrame(casePath)) {
        m_messages.ShowError(CaseActionText(6333));
        LOG_SCOPE(Log::ERR, kAddScope, L"Unable to obtain valid frame for dossek");
        return;
    }
    if (!m_openCases.ValidateForSave(casePath) || !IsWritableFile(casePath)) {
        m_messages.ShowError(CaseActionText(6334));
        return;
    }
    // The copy staged below is read from disk, so the open case has to be written out first.
    if (!m_openCases.Save(casePath)) {
        m_messages.ShowError(CaseActionText(6333));
        return;
    }
    // The ID is asked for by path among the open cases, hence before CloseFrame.
    const std::wstring caseGuid = m_openCases.GetCaseGuid(casePath);
    m_openCases.CloseFrame(casePath);
    if (!FileUtil::EnsureDir(staging)) {
        m_messages.ShowError(CaseActionText(6337, {staging}));
        return;
    }
    // A leftover copy from an earlier try must go first. If it is still there afterwards, the add
    // stops rather than risk uploading old contents.
    FileUtil::Remove(staged, false);
    std::wstring copyError;
    if (FileUtil::FileExists(staged) || !FileUtil::CopyFileW(casePath, staged, copyError)) {
        m_messages.ShowError(CaseActionText(6336, {casePath, staged}));
        return;
    }
    const bool uploaded = m_cloud.UploadFileFTP(staged, remotePath);
    LogDossekEvent(L"upload", caseGuid, uploaded);
    // The staged copy is temporary and goes whether or not the upload worked; the case at casePath
    // stays.
    FileUtil::Remove(staged, false);
    if (uploaded) {
        // The name must match the end of remotePath: "My Case.x" in folder "in/" is uploaded as
        // "in/MyCase.x" and registered as "MyCase.x".
        const bool added = m_cloud.CheckInDossek(caseGuid, WithoutSpaces(fileName));
        LogDossekEvent(L"add", caseGuid, added);
        if (!added)
            m_messages.ShowErrorWithDetails(CaseActionText(10051), m_cloud.GetMessageText());
    } else {
        m_messages.ShowErrorWithDetails(CaseActionText(6330), m_cloud.GetMessageText());
    }
    // Reached once an upload was tried, even a failed one. The earlier returns leave the path set
    // and the list as it was.
    m_cloud.SetCaseToAdd(L"");
    m_page.RefillCaseList();
}

void CServerCaseActions::OnCaseCheckOut()
{
    ServerCaseMetadata meta;
    if (!m_page.GetSelectedCaseMetadata(meta)) {
        m_messages.ShowError(CaseActionText(6331));
        return;
    }
    if (m_page.GetCacheFolder().empty())
        return;
    CaseActionWait wait(m_cloud.GetUi());
    std::wstring holder = meta.checkedOutUser;
    std::wstring location;
    // A case that already has a holder skips the server request; only when that holder is the
    // current user does the method go on to open it.
    if (holder.empty()) {
        location = m_cloud.CheckOutDossek(meta.caseId);
        LogDossekEvent(L"check-out", meta.caseId, !location.empty());
        if (location.empty()) {
            // Copied before the next server call, which may replace the message text; it is shown
            // when no holder can be found.
            const std::wstring kept = m_cloud.GetMessageText();
            holder = m_cloud.GetCheckOutUserId(meta.caseId);
            if (holder.empty())
                m_messages.ShowErrorWithDetails(CaseActionText(10052), kept);
            else
                m_messages.ShowErrorWithDetails(CaseActionText(10043, {holder}), m_cloud.GetMessageText());
            m_page.RefillInboxList();
            // The request can fail because this user already holds the case. The method then goes
            // on with an empty location and can open only a cached copy.
            if (!GlobalUtil::EqualsNoCase(holder, m_cloud.GetUserId()))
                return;
        } else {
            holder = m_cloud.GetUserId();
            // Removing it also makes the existence test below fail, which is what triggers the
            // download.
            FileUtil::Remove(meta.localPath, false); // a stale copy
        }
    }
    if (!GlobalUtil::EqualsNoCase(holder, m_cloud.GetUserId()))
        return;
    // Without a fresh location the cached copy is opened when there is one; nothing is
    // ever downloaded from an empty location.
    if (!FileUtil::FileExists(meta.localPath) && !location.empty()) {
        if (m_cloud.DownloadFileGET(meta.localPath, location)) {
            LogDossekEvent(L"download", meta.caseId, true);
        } else {
            m_messages.ShowErrorWithDetails(CaseActionText(6340), m_cloud.GetMessageText());
            LogDossekEvent(L"download", meta.caseId, false);
            // The check-out was granted just above, so it is given back when the file could not be
            // fetched; the error text was shown before this call.
            LogDossekEvent(L"check-out cancellation", meta.caseId, m_cloud.CancelDossekCheckOut(meta.caseId));
            FileUtil::Remove(meta.localPath, false);
        }
    }
    if (FileUtil::FileExists(meta.localPath)) {
        std::wstring serverName = m_cloud.GetServerName();
        if (serverName.empty())
            serverName = m_cloud.GetNameFromServer();
        m_page.EndWizardWithCase(meta.localPath, serverName, meta.caseId);
        return;
    }
    m_messages.ShowError(CaseActionText(10046, {meta.localPath}));
}

// Uploads the local copy, then registers it under the file name taken from the upload address. The
// local copy is deleted only after both steps succeed, so a failure in either keeps the user's
// work.
void CServerCaseActions::OnCaseCheckIn()
{
    ServerCaseMetadata meta;
    if (!m_page.GetSelectedCaseMetadata(meta)) {
        LOG_SCOPE(Log::ERR, kCheckInScope, CaseActionText(6331));
        m_messages.ShowError(CaseActionText(6331));
        return;
    }
    if (IsLocalFileAvailable(meta.localPath)) {
        if (!FileUtil::FileExists(meta.localPath) || !GlobalUtil::EqualsNoCase(meta.checkedOutUser, m_cloud.GetUserId())) {
            m_messages.ShowError(CaseActionText(10046, {meta.localPath}));
        } else {
            LOG_SCOPE(Log::INF, kCheckInScope,
                      L"Attempting dossek upload and check-in from " + meta.localPath + L" to " + meta.uploadUrl);
            const bool uploaded = m_cloud.UploadFileFTP(meta.localPath, meta.uploadUrl);
            LogDossekEvent(L"upload", meta.caseId, uploaded);
            if (uploaded) {
                const bool checkedIn = m_cloud.CheckInDossek(meta.caseId, FileUtil::GetFileName(meta.uploadUrl));
                LogDossekEvent(L"check-in", meta.caseId, checkedIn);
                if (checkedIn)
                    FileUtil::Remove(meta.localPath, false);
                else
                    m_messages.ShowErrorWithDetails(CaseActionText(10051), m_cloud.GetMessageText());
            } else if (IsWriteRefused(meta.localPath)) {
                m_messages.ShowError(WriteErrorText(meta.localPath));
            } else {
                m_messages.ShowErrorWithDetails(CaseActionText(6330), m_cloud.GetMessageText());
            }
        }
    } else {
        m_messages.ShowError(WriteErrorText(meta.localPath));
    }
    m_page.RefillCaseList();
}

// Gives the check-out up and discards the local copy, asking first when the edit history suggests
// changes. Answering no leaves both the server state and the file as they were.
void CServerCaseActions::OnCaseCancelCheckout()
{
    ServerCaseMetadata meta;
    if (!m_page.GetSelectedCaseMetadata(meta)) {
        LOG_SCOPE(Log::ERR, kCancelScope, CaseActionText(6331));
        m_messages.ShowError(CaseActionText(6331));
        return;
    }
    if (!IsLocalFileAvailable(meta.localPath)) {
        m_messages.ShowError(WriteErrorText(meta.localPath));
        m_page.RefillCaseList();
        return;
    }
    CaseActionWait wait(m_cloud.GetUi());
    bool readable = false;
    kEditHistory history;
    // Only a readable case file (header checked) keeps its history; the storage goes
    // before the file may be deleted.
    if (StoragePtr root = CDossekDoc::GetStgRoot(meta.localPath)) {
        readable = true;
        std::wstring errorText;
        EditHistoryLoad(root.get(), history, errorText);
    }
    if (readable) {
        // A history that is empty or ends with the downloaded action needs no question; one with a
        // further entry after the download does.
        if (!history.empty() && history.back().action != kEditActionDownloaded &&
            !m_messages.AskYesNo(CaseActionText(10044))) {
            m_page.RefillCaseList();
            return;
        }
    } else if (FileUtil::FileExists(meta.localPath)) {
        // A file that cannot be read as a case has no history to judge by and is deleted without a
        // question. If the deletion fails, the server is not contacted and the check-out stays.
        if (!FileUtil::Remove(meta.localPath, false)) {
            m_messages.ShowError(WriteErrorText(meta.localPath));
            m_page.RefillCaseList();
            return;
        }
        LOG_SCOPE(Log::INF, kCancelScope, L"Canceled checkout of dossek: " + meta.localPath);
    } else {
        LOG_SCOPE(Log::WRN, kCancelScope, L"Canceling checkout of missing dossek: " + meta.localPath);
    }
    const bool cancelled = m_cloud.CancelDossekCheckOut(meta.caseId);
    LogDossekEvent(L"check-out cancellation", meta.caseId, cancelled);
    // A readable copy is deleted only now, so it survives when the server refuses the
    // cancellation.
    if (cancelled)
        FileUtil::Remove(meta.localPath, false);
    else
        m_messages.ShowErrorWithDetails(CaseActionText(6341), m_cloud.GetMessageText());
    m_page.RefillCaseList();
}
