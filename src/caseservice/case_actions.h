#pragma once
// The four actions of the server case list: Add puts the case being worked on into the
// case service, Check Out & Open takes a case into the local cache and opens it, Check
// In sends a cached case back, Cancel Check Out gives a checked-out case up. They work
// on the one client and reach the windows only through the narrow interfaces below,
// which the server case list page and the shell install.
#include <string>

class CDossekCloud;
class CSettingsMgr;
class ICaseServiceUi;

// What the page knows of the selected case.
struct ServerCaseMetadata {
    std::wstring caseId, localPath, checkedOutUser, uploadUrl, fileName;
};

// The server case list page.
class IServerCasePage {
public:
    virtual ~IServerCasePage() = default;
    // False when the selected case's metadata is incomplete.
    virtual bool GetSelectedCaseMetadata(ServerCaseMetadata& metadata) = 0;
    virtual std::wstring GetCacheFolder() = 0;
    // Reloads the case list keeping the selection, then updates the buttons.
    virtual void RefillCaseList() = 0;
    virtual void RefillInboxList() = 0;
    // Ends the wizard with OK, the case at localPath to be opened.
    virtual void EndWizardWithCase(const std::wstring& localPath, const std::wstring& serverName,
                                   const std::wstring& caseId) = 0;
};

// Message boxes (error icon).
class ICaseActionMessages {
public:
    virtual ~ICaseActionMessages() = default;
    virtual void ShowError(const std::wstring& text) = 0;
    // The text with the client's messages as its expandable details.
    virtual void ShowErrorWithDetails(const std::wstring& text, const std::wstring& details) = 0;
    // Yes/No with the question icon; true for Yes.
    virtual bool AskYesNo(const std::wstring& text) = 0;
};

// The cases open in the program, found by their exact path.
class IOpenCases {
public:
    virtual ~IOpenCases() = default;
    // The case has a frame.
    virtual bool HasFrame(const std::wstring& path) = 0;
    // The frame's active case exists, passes its checks before saving (showing its own
    // list of issues when not) and is not read-only.
    virtual bool ValidateForSave(const std::wstring& path) = 0;
    virtual bool Save(const std::wstring& path) = 0;
    // Document property 25.
    virtual std::wstring GetCaseGuid(const std::wstring& path) = 0;
    virtual void CloseFrame(const std::wstring& path) = 0;
};

// "Dossek <operation> succeeded for case with ID <guid>" (INF), or "... failed ..." (ERR).
void LogDossekEvent(const std::wstring& operation, const std::wstring& caseGuid, bool succeeded);

class CServerCaseActions {
public:
    CServerCaseActions(CDossekCloud& cloud, CSettingsMgr* settings, IServerCasePage& page,
                       ICaseActionMessages& messages, IOpenCases& openCases);
    void OnCaseAdd();
    void OnCaseCheckOut();
    void OnCaseCheckIn();
    void OnCaseCancelCheckout();

    // The local file opens for reading while nobody else may write it.
    static bool IsLocalFileAvailable(const std::wstring& path);

private:
    std::wstring UploadFolder();

    CDossekCloud& m_cloud;
    CSettingsMgr* m_settings;
    IServerCasePage& m_page;
    ICaseActionMessages& m_messages;
    IOpenCases& m_openCases;
};
