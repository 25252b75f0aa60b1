#pragma once
// CDossekCloud: the program's one client of the case service. Operations are HTTP(S)
// GETs whose replies are XML with a root "return" (code, message and the operation's
// own elements); case files come down by HTTP(S) GET and go up by FTP(S). Every request
// runs synchronously on the calling (user-interface) thread over its own libcurl easy
// handle, with certificate and host checks always on. Failures add texts to the message
// list (GetMessageText) and never throw. No log line carries a password.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "caseservice/hand_off.h"

class CSettingsMgr;
class IStorage;

// Limits of every transfer.
struct CloudLimits {
    long connectTimeoutSeconds = 10;
    // A transfer slower than lowSpeedBytes per second for lowSpeedSeconds aborts.
    long lowSpeedBytes = 1;
    long lowSpeedSeconds = 60;
};

// What a transfer shows while it runs (installed by the windowing layer; the default
// shows nothing): the wait cursor around every request, and the progress dialog
// ("Processing") of file transfers, which keeps input away from every frame while it
// pumps paint and timer messages.
class ICaseServiceUi {
public:
    virtual ~ICaseServiceUi() = default;
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
    virtual void OpenProgress() {}
    // The bar advanced one step to percent; the dialog repaints.
    virtual void StepProgress(int percent) { (void)percent; }
    virtual void CloseProgress() {}
};

class CDossekCloud : public ICaseExchange {
public:
    explicit CDossekCloud(CloudLimits limits = {});
    // libcurl's process-wide state: once at start-up, once at exit (counted).
    static void GlobalInit();
    static void GlobalCleanup();
    ~CDossekCloud() override;
    CDossekCloud(const CDossekCloud&) = delete;
    CDossekCloud& operator=(const CDossekCloud&) = delete;

    // The user's settings store ([Explorer]); not owned, may be null (defaults).
    void SetSettings(CSettingsMgr* settings) { m_settings = settings; }
    void SetUi(ICaseServiceUi* ui) { m_ui = ui ? ui : &m_noUi; }
    ICaseServiceUi* GetUi() const { return m_ui; }

    // Reads ExplorerNoSsl, Workflow, OptionAll and ExplorerLogVerbose.
    void LoadSettings();
    std::wstring GetDossekExplorerCacheFolder() const;

    // ---- state -----------------------------------------------------------------
    void SetServerId(const std::wstring& serverId) { m_strServerId = serverId; }
    const std::wstring& GetServerId() const { return m_strServerId; }
    // The name the server gave for the current server id; empty when it was resolved
    // for another one or not at all.
    std::wstring GetServerName() const;
    const std::wstring& GetUserId() const { return m_strUserId; }
    void SetUserId(const std::wstring& userId) { m_strUserId = userId; }
    bool IsAuthenticated() const { return m_bAuthenticated; }
    const std::wstring& GetUploadLocation() const { return m_strUploadLocation; }
    const std::wstring& GetInboxId() const { return m_strInbox; }
    std::wstring GetUploadFilepath() const { return m_strUploadFilepath; }
    int GetOperation() const { return m_nOperation; }
    int GetWorkflow() const { return m_nWorkflow; }
    int GetActiveOnly() const { return m_nActiveOnly; }
    bool UsesSsl() const { return m_bUseSsl; }
    bool IsVerbose() const { return m_bVerbose; }
    const std::wstring& GetComputerName() const { return m_strComputerName; }
    // The case that was active when the Explorer command opened the wizard.
    const std::wstring& GetCaseToAdd() const { return m_strCaseToAdd; }
    void SetCaseToAdd(const std::wstring& path) { m_strCaseToAdd = path; }
    // The case named by the web-page hand-off request, if any.
    const std::wstring& GetCaseGuid() const { return m_strCaseGuid; }

    // Messages of the current request, each followed by "\r\n".
    std::wstring GetMessageText() const;
    const std::vector<std::wstring>& GetMessages() const { return m_messages; }
    const std::wstring& GetReply() const { return m_strReply; }
    int GetHttpStatus() const { return m_nHttpStatus; }
    int GetServiceCode() const { return m_nServiceCode; }

    // ---- transport -------------------------------------------------------------
    std::wstring GetBaseURLForServer() const;
    std::wstring GetURLForWebServiceOp(const std::wstring& operation) const;
    bool InitCurl();
    bool PerformCurl(bool cleanup);
    bool DidHttpRequestSucceed();
    bool DidFtpRequestSucceed();

    // ---- account operations ----------------------------------------------------
    std::wstring GetNameFromServer();
    std::wstring GetUploadLocationFromServer();
    bool AuthenticateUser(const std::wstring& userId, const std::wstring& password);

    // ---- edit-history stamp ----------------------------------------------------
    bool PrepareFileForUpload(const std::wstring& path);
    bool UpdateEditHistory(IStorage* storage, int32_t action, std::wstring& errorText);

    // ---- case operations -------------------------------------------------------
    std::wstring CheckOutDossek(const std::wstring& caseGuid);
    bool CheckInDossek(const std::wstring& caseGuid, const std::wstring& fileName) override;
    bool CancelDossekCheckOut(const std::wstring& caseGuid);
    std::wstring GetCheckOutUserId(const std::wstring& caseGuid);
    // (label, value) pairs; the first is ("<All>", the nil GUID).
    std::vector<std::pair<std::wstring, std::wstring>> GetAllFormsets();
    bool GetInbox(const std::wstring& inboxId, pugi::xml_document& reply);

    // ---- file transfer ---------------------------------------------------------
    bool DownloadFileGET(const std::wstring& localPath, const std::wstring& remotePath) override;
    bool UploadFileFTP(const std::wstring& localPath, const std::wstring& remotePath) override;

    // [Explorer] FtpPassword from the secret store. A clear value in the settings is
    // used, and moved to the store (and emptied in the settings file) when there is one.
    std::wstring ReadFtpPassword();

    // ---- hand-off --------------------------------------------------------------
    // Sets the server id, then authenticates.
    bool AuthenticateUser(const std::wstring& serverId, const std::wstring& userId,
                          const std::wstring& password) override;
    void SetHandOffRequest(const HandOffRequest& request) override;
    std::wstring GetErrorText() const override { return GetMessageText(); }

    // Progress of the running transfer (libcurl's figures); public for the callback.
    void OnProgress(double dlTotal, double dlNow, double ulTotal, double ulNow);
    void DebugHandler(int kind, const char* data, size_t size);
    void AddHeaderLine(std::string_view bytes);
    void AppendReplyBytes(std::string_view bytes) { m_replyBytes.append(bytes); }
    // A reply as the transport would leave it (final status, header lines, body), for
    // judging a recorded reply.
    void TakeReply(int status, std::string_view headers, std::string_view body);

private:
    void AddMessage(const std::wstring& text, bool logError = true);
    void ParseHttpStatus();
    void ParseFtpStatus();
    // GET of an operation URL into m_strReply, judged: true when the reply is good.
    enum class CallStep { NotSent, InitFailed, PerformFailed, HttpFailed, Judged };
    CallStep RunServiceCall(const std::wstring& url);
    std::wstring ServiceCallUrl(const std::wstring& operation, const char* noUrlText,
                                const std::vector<std::pair<std::wstring, std::wstring>>& query);
    std::wstring ClientInfo() const;
    bool CheckDownloadedCase(const std::wstring& localPath);
    // Upload base URL and whether the stored FTP credentials may go to its host.
    std::wstring UploadBaseUrl() const;
    bool MayReceiveFtpCredentials(const std::wstring& url) const;
    std::wstring Setting(const wchar_t* key) const;
    // The reply's "return" element, or an empty node.
    pugi::xml_node ReplyReturn() const;

    CloudLimits m_limits;
    CSettingsMgr* m_settings = nullptr;
    ICaseServiceUi m_noUi;
    ICaseServiceUi* m_ui = &m_noUi;
    void* m_curl = nullptr;

    std::wstring m_strComputerName;
    std::wstring m_strServerId;
    std::wstring m_strServerName;
    std::wstring m_strServerNameFor; // the server id the name belongs to
    std::wstring m_strUserId;
    std::wstring m_strPassword;
    std::wstring m_strUploadLocation;
    std::wstring m_strInbox;
    std::wstring m_strCaseGuid;
    std::wstring m_strDossekFilepath;
    std::wstring m_strUploadFilepath;
    std::wstring m_strIncidentName;
    std::wstring m_strFormsetName;
    bool m_bAuthenticated = false;
    int m_nOperation = 0;
    int m_nActiveOnly = 0;
    int m_nWorkflow = 0;

    std::string m_replyBytes;
    std::wstring m_strReply;
    pugi::xml_document m_xmlReply;
    std::vector<std::wstring> m_headerLines;
    int m_nHttpStatus = 0;
    std::wstring m_strHttpStatusText;
    int m_nServiceCode = 0;
    std::wstring m_strServiceMessage;
    int m_nFtpStatus = 0;
    std::wstring m_strFtpStatusText;
    int m_nFtpServiceCode = 0;
    std::wstring m_strFtpServiceMessage;
    double m_dlTotal = 0, m_dlNow = 0, m_ulTotal = 0, m_ulNow = 0;
    std::vector<std::wstring> m_messages;
    bool m_progressOpen = false;
    double m_lastPercent = 0;
    std::wstring m_strCaseToAdd;
    bool m_bUseSsl = true;
    bool m_bVerbose = false;
};

// The one client of the process (null before the application installs it).
CDossekCloud* GetDossekCloud();
void SetDossekCloud(CDossekCloud* cloud);
