/*
 * Turns command-line options into a request and carries it out on a local copy of the case file.
 * The parser fills the request and collects messages for the user; processing then derives the
 * copy's path from the request's names and works only on that path. View and CheckOut drop the old
 * copy, fetch a new one and hand back its path, while CheckIn sends the copy away and Cancel
 * discards it. The request must be parsed first, because processing relies on its operation and
 * names.
 */
#include "caseservice/hand_off.h"

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "caseservice/service_text.h"
#include "core/file_util.h"
#include "core/fs_path.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "platform/win32/unicode.h"

namespace {

constexpr const char* kHandOffParseScope = "CDossekCloud::ParseCloudToDesktopCmdLine";
constexpr const char* kHandOffProcessScope = "CDossekApp::ProcessAERequest";

// Request lines carry the application's source name, not this file's stem.
#define REQUEST_LOG(severity, text)                                                        \
    do {                                                                                   \
        if (Log::IsEnabled((severity), "DossekDesktop"))                                   \
            Log::Write((severity), kHandOffProcessScope, "DossekDesktop", __LINE__, (text)); \
    } while (0)

bool HoldsPathCharacter(const std::wstring& text)
{
    // The explicit length 4 is needed: without it the string would end at the NUL, and a NUL in a
    // name would go unnoticed.
    return text.find_first_of(std::wstring(L"\\/:\0", 4)) != std::wstring::npos;
}

// The final path names a file directly inside folder.
bool LiesDirectlyIn(const std::wstring& path, const std::wstring& folder)
{
    namespace fs = std::filesystem;
    // Normalising is purely textual: "/u/Explorer/../x" becomes "/u/x", whose parent is no longer
    // the folder. Symbolic links are not resolved.
    const fs::path file = fs::path(Unicode::ToUtf8(path)).lexically_normal();
    const fs::path dir = fs::path(Unicode::ToUtf8(folder)).lexically_normal();
    return file.has_filename() && file.parent_path() == dir.parent_path() / dir.filename() &&
           file.filename() != "." && file.filename() != "..";
}

// A file that can be opened for reading (a folder cannot).
bool OpensForReading(const std::wstring& path)
{
    // IsFile comes first because opening a folder read-only can succeed on Linux.
    return FileUtil::IsFile(path) && std::ifstream(FileUtil::ToFsPath(path), std::ios::binary).is_open();
}

// Deletes the local copy unless another process holds it under an exclusive lock (a
// sharing violation: the old copy stays).
void RemoveUnlessHeld(const std::wstring& path)
{
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer, and O_NOFOLLOW makes it
    // fail on a symbolic link. A failed open skips the lock test and goes straight to the removal.
    const int fd = ::open(FileUtil::ToFsPath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        // A shared request conflicts only with an exclusive lock, so other shared holders do not
        // prevent deletion. Any error except EWOULDBLOCK, such as a file system without locks,
        // counts as not held.
        const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        if (held)
            return;
    }
    FileUtil::Remove(path, false);
}

} // namespace

bool IsHandOffNamePart(const std::wstring& text)
{
    return !text.empty() && !HoldsPathCharacter(text);
}

std::wstring HandOffRequest::LocationFileName() const
{
    // "cases/12/a.vmrz" gives "a.vmrz"; a location ending in a separator gives an empty name.
    const size_t cut = dossekFilepath.find_last_of(L"/\\");
    return cut == std::wstring::npos ? dossekFilepath : dossekFilepath.substr(cut + 1);
}

std::wstring HandOffRequest::CacheFolder(const std::wstring& userDataFolder) const
{
    std::wstring folder = FileUtil::JoinPath(userDataFolder, L"Explorer");
    // The separate folder keeps a View from replacing a checked-out copy that has the same file
    // name.
    return operation == View ? FileUtil::JoinPath(folder, L"ViewOnly") : folder;
}

std::wstring HandOffRequest::LocalPath(const std::wstring& userDataFolder) const
{
    if (!IsHandOffNamePart(formsetName) || !IsHandOffNamePart(incidentName))
        return {};
    // The extension: from the last "." of the location, when nothing after it could
    // leave the folder.
    std::wstring extension;
    const size_t dot = dossekFilepath.rfind(L'.');
    // "cases/a.vmrz" yields ".vmrz", but in "cases.v2/a" the last dot starts ".v2/a", which holds
    // a slash, so no extension is added.
    if (dot != std::wstring::npos && !HoldsPathCharacter(dossekFilepath.substr(dot)))
        extension = dossekFilepath.substr(dot);
    const std::wstring folder = CacheFolder(userDataFolder);
    std::wstring path = FileUtil::JoinPath(folder, formsetName + L"_" + incidentName + extension);
    return LiesDirectlyIn(path, folder) ? path : std::wstring();
}

bool ParseCloudToDesktopCmdLine(HandOffRequest& request, std::wstring& password, std::vector<std::wstring>& messages,
                                const std::function<std::wstring(const std::string&)>& option)
{
    bool ok = true;
    // Records the failure without stopping, so one pass reports all missing options together.
    auto missing = [&](const wchar_t* shown) {
        const std::wstring text = std::wstring(L"CmdLine: --") + shown + L" was not specified and is required.";
        LOG_SCOPE(Log::FTL, kHandOffParseScope, text);
        messages.push_back(text);
        ok = false;
    };
    // A refused name part is cleared and reported like an absent one, so the request never keeps a
    // name that failed the rule.
    auto read = [&](const char* name, const wchar_t* shown, const wchar_t* logText, std::wstring& into,
                    bool namePart = false) {
        into = option(name);
        if (into.empty() || (namePart && !IsHandOffNamePart(into))) {
            into.clear();
            missing(shown);
            return;
        }
        LOG_SCOPE(Log::INF, kHandOffParseScope, logText + into);
    };
    const std::wstring operation = option("operation");
    if (operation.empty()) {
        missing(L"operation");
    } else {
        LOG_SCOPE(Log::INF, kHandOffParseScope, L"Action is: " + operation);
        static const wchar_t* const kOperations[] = {L"View", L"CheckOut", L"Cancel", L"CheckIn"};
        bool known = false;
        for (int i = 0; i < 4; ++i)
            if (operation == kOperations[i]) {
                // The array order must match the Operation enum: "Cancel" at index 2 becomes 3.
                // The comparison is case-sensitive.
                request.operation = i + 1;
                known = true;
            }
        // An unknown action is only logged: no message is added and the result is unaffected. The
        // operation keeps its earlier value, None in a new request, which processing treats as
        // nothing to do.
        if (!known)
            LOG_SCOPE(Log::ERR, kHandOffParseScope, L"Action specified is invalid: " + operation);
    }
    read("serverId", L"serverId", L"serverId is: ", request.serverId);
    read("userId", L"userId", L"userId is: ", request.userId);
    // Not fetched through read, which would write the value itself to the log.
    password = option("password");
    if (password.empty())
        missing(L"password");
    else
        LOG_SCOPE(Log::INF, kHandOffParseScope, L"password is: " + std::wstring(CaseService::kLogMask));
    // The option is looked up as caseGuid but shown to the user as dossekGuid.
    read("caseGuid", L"dossekGuid", L"dossekGuid is: ", request.caseGuid);
    read("incidentName", L"incidentName", L"incidentName is: ", request.incidentName, true);
    read("formsetName", L"formsetName", L"formsetName is: ", request.formsetName, true);
    read("dossekFilepath", L"dossekFilepath", L"dossekFilepath is: ", request.dossekFilepath);
    // Depends on the operation having been parsed above.
    if (request.operation == HandOffRequest::CheckIn)
        read("uploadFilepath", L"uploadFilepath", L"uploadFilepath is: ", request.uploadFilepath);
    return ok;
}

bool ProcessHandOffRequest(const HandOffRequest& request, ICaseExchange& exchange, const std::wstring& userDataFolder,
                           const std::function<void(const std::wstring&)>& errorBox, std::wstring& openPath)
{
    openPath.clear();
    const std::wstring folder = request.CacheFolder(userDataFolder);
    const std::wstring local = request.LocalPath(userDataFolder);
    if (request.operation == HandOffRequest::None)
        return true;
    if (local.empty()) {
        // Names were checked when the options were read; nothing outside the cache.
        REQUEST_LOG(Log::ERR, L"The hand-off names no file of the case cache");
        // False only matters to callers waiting for a file to open, so Cancel and CheckIn still
        // return true here.
        return request.operation == HandOffRequest::Cancel || request.operation == HandOffRequest::CheckIn;
    }
    switch (request.operation) {
    case HandOffRequest::View:
        REQUEST_LOG(Log::INF, L"Setting ViewOnly");
        FileUtil::EnsureDir(folder);
        RemoveUnlessHeld(local);
        REQUEST_LOG(Log::INF, L"Performing View operation for dossek: " + local);
        break;
    case HandOffRequest::CheckOut:
        FileUtil::EnsureDir(folder);
        RemoveUnlessHeld(local);
        REQUEST_LOG(Log::INF, L"Performing Checkout operation for dossek: " + local);
        break;
    case HandOffRequest::CheckIn: {
        const std::wstring fileName = request.LocationFileName();
        FileUtil::EnsureDir(folder);
        // The target is plain concatenation: "in/" and "a.vmrz" give "in/a.vmrz", so
        // uploadFilepath must bring its own trailing separator. The check-in runs only after a
        // successful upload, and the local copy is removed only after both, so a failure leaves
        // the user's work in place.
        if (!exchange.UploadFileFTP(local, request.uploadFilepath + fileName)) {
            errorBox(LoadResString(6330) + exchange.GetErrorText());
        } else if (!exchange.CheckInDossek(request.caseGuid, fileName)) {
            errorBox(LoadResString(10051) + exchange.GetErrorText());
        } else {
            RemoveUnlessHeld(local);
            REQUEST_LOG(Log::INF, L"Performing Checkin operation for dossek: " + local);
        }
        // True even after an error box, since false is kept for a View or CheckOut without a file.
        return true;
    }
    case HandOffRequest::Cancel:
        // Purely local: the exchange is not called.
        RemoveUnlessHeld(local);
        REQUEST_LOG(Log::INF, L"Performing Cancel Checkout operation for dossek: " + local);
        return true;
    default:
        return true;
    }
    // Fetch. A copy that could not be deleted is opened as it is, when it can be read;
    // anything else at its path (a folder) is fetched over.
    if (!OpensForReading(local)) {
        // An empty location counts as a failed download without calling the exchange.
        if (request.dossekFilepath.empty() || !exchange.DownloadFileGET(local, request.dossekFilepath)) {
            errorBox(exchange.GetErrorText());
            FileUtil::Remove(local, false); // what a failed transfer left
            REQUEST_LOG(Log::FTL, L"Dossek download failed for case: " + request.caseGuid);
            return false;
        }
        REQUEST_LOG(Log::INF, L"Dossek download succeeded for case: " + request.caseGuid);
    }
    // Checked again because a download reported as successful must also have left a readable file;
    // openPath is set nowhere else, so it stays empty on every other path.
    if (OpensForReading(local)) {
        openPath = local;
        return true;
    }
    errorBox(GlobalUtil::FormatPlaceholders(LoadResString(10046), {local}));
    return false;
}
