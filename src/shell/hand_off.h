#pragma once
// The web-page hand-off: the request the page sends on the command line, the case
// service client it needs (installed by a later layer), and the local case cache under
// the user-data folder's "Explorer" folder.
#include <functional>
#include <string>
#include <vector>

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
};

struct HandOffRequest {
    enum Operation : int { None = 0, View = 1, CheckOut = 2, Cancel = 3, CheckIn = 4 };
    int operation = None;
    std::wstring serverId, userId, caseGuid, dossekFilepath, uploadFilepath, incidentName, formsetName;

    // Cache folder (ViewOnly for View) and the local copy: formset + "_" + incident +
    // the extension of the case location.
    std::wstring CacheFolder(const std::wstring& userDataFolder) const;
    std::wstring LocalPath(const std::wstring& userDataFolder) const;
    // The file name of the case location (after its last "/" or "\").
    std::wstring LocationFileName() const;
};

// Reads the nine hand-off options into request; every missing one is logged (FTL) and
// added to messages as "CmdLine: --<name> was not specified and is required.". The
// password goes to password only. False when one is missing.
bool ParseCloudToDesktopCmdLine(HandOffRequest& request, std::wstring& password, std::vector<std::wstring>& messages,
                                const std::function<std::wstring(const std::string&)>& option);
