#pragma once
// The web-page hand-off: the request a page of the case service sends on the command
// line, the case service as the hand-off uses it, and the carrying out of a request on
// the local case cache (the "Explorer" folder of the user-data folder).
#include <functional>
#include <string>
#include <vector>

struct HandOffRequest;

// The case service, as the hand-off uses it.
class ICaseExchange {
public:
    virtual ~ICaseExchange() = default;
    virtual bool AuthenticateUser(const std::wstring& serverId, const std::wstring& userId,
                                  const std::wstring& password) = 0;
    virtual bool DownloadFileGET(const std::wstring& localPath, const std::wstring& location) = 0;
    virtual bool UploadFileFTP(const std::wstring& localPath, const std::wstring& target) = 0;
    virtual bool CheckInDossek(const std::wstring& caseGuid, const std::wstring& fileName) = 0;
    // The client's error messages, each followed by "\r\n".
    virtual std::wstring GetErrorText() const = 0;
    // A hand-off request was read: the client keeps its fields.
    virtual void SetHandOffRequest(const HandOffRequest& request) { (void)request; }
};

struct HandOffRequest {
    enum Operation : int { None = 0, View = 1, CheckOut = 2, Cancel = 3, CheckIn = 4 };
    int operation = None;
    std::wstring serverId, userId, caseGuid, dossekFilepath, uploadFilepath, incidentName, formsetName;

    // Cache folder (its ViewOnly sub-folder for View).
    std::wstring CacheFolder(const std::wstring& userDataFolder) const;
    // The local copy: formset + "_" + incident + the extension of the case location
    // (dropped when it holds "\", "/", ":" or NUL). Empty when the name would not lie
    // directly in the cache folder.
    std::wstring LocalPath(const std::wstring& userDataFolder) const;
    // The file name of the case location (after its last "/" or "\").
    std::wstring LocationFileName() const;
};

// A name part of a local file: not empty and without "\", "/", ":" or NUL.
bool IsHandOffNamePart(const std::wstring& text);

// Reads the hand-off options into request (uploadFilepath only for CheckIn); every
// missing one, and a formset or incident name that is no name part, is logged (FTL)
// and added to messages as "CmdLine: --<name> was not specified and is required.". The
// password goes to password only and is logged masked. False when one is missing.
bool ParseCloudToDesktopCmdLine(HandOffRequest& request, std::wstring& password, std::vector<std::wstring>& messages,
                                const std::function<std::wstring(const std::string&)>& option);

// Carries out a read request on the local cache: View and CheckOut fetch a fresh copy
// (openPath then names it), CheckIn uploads and checks in, Cancel drops the copy.
// errorBox shows an error message. False when a View or CheckOut ends without its
// local file, else true.
bool ProcessHandOffRequest(const HandOffRequest& request, ICaseExchange& exchange, const std::wstring& userDataFolder,
                           const std::function<void(const std::wstring&)>& errorBox, std::wstring& openPath);
