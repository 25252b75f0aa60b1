/*
 * Talks to the case server through libcurl: XML web-service calls over HTTP, case downloads over
 * HTTP and case uploads over FTP. A request starts with InitCurl, which wipes the state of the
 * last one, then sets its own options, runs PerformCurl and has the answer judged by
 * DidHttpRequestSucceed or DidFtpRequestSucceed. Status, headers, reply text, parsed XML and user
 * messages all live in members, so an object handles one request at a time and a result must be
 * read before the next begins. Transferred case files are also checked as compound files and
 * stamped in their edit history.
 */
#include "caseservice/dossek_cloud.h"

#include <curl/curl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "caseservice/service_text.h"
#include "core/file_util.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "document/dossek_doc_hdr.h"
#include "document/edit_history.h"
#include "platform/secrets/secret_store.h"
#include "platform/storage/compound_file.h"
#include "platform/win32/unicode.h"

namespace {

constexpr const char* kCloudScope = "CDossekCloud";
constexpr wchar_t kExplorerSection[] = L"Explorer";
// Serves both as the settings key and as the name in the secret store, so ReadFtpPassword can move
// the value from one to the other.
constexpr wchar_t kFtpPasswordKey[] = L"FtpPassword";
constexpr wchar_t kNilGuid[] = L"00000000-0000-0000-0000-000000000000";

// Not owned here: SetDossekCloud replaces the pointer without deleting the former object, and it
// stays null until the first call.
CDossekCloud* g_dossekCloud = nullptr;

CURL* CurlOf(void* handle)
{
    return static_cast<CURL*>(handle);
}

// Strips blanks and line ends at both sides; text of nothing else gives an empty string. Header
// lines are stored with their closing CR LF, so status texts need this before they are shown.
std::wstring TrimmedText(std::wstring_view text)
{
    const size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring_view::npos)
        return {};
    const size_t last = text.find_last_not_of(L" \t\r\n");
    return std::wstring(text.substr(first, last - first + 1));
}

// True for an empty string too, so callers must settle what a missing code means. A sign or a
// blank counts as a non-digit: "-5" is refused.
bool AllDigits(const std::wstring& text)
{
    for (wchar_t c : text)
        if (c < L'0' || c > L'9')
            return false;
    return true;
}

// Expects text that AllDigits accepts; an empty string gives 0.
int DigitsValue(const std::wstring& text)
{
    // Bounded: a long run of digits saturates instead of overflowing.
    long long value = 0;
    for (wchar_t c : text) {
        value = value * 10 + (c - L'0');
        // Tested after each digit, so the next multiplication by ten still fits in 64 bits:
        // "2147483648" gives 2147483647, and longer runs stop here as well.
        if (value > 2147483647LL)
            return 2147483647;
    }
    return int(value);
}

// A missing parent or child gives an empty string, because pugixml's null nodes can be read
// without a check. Callers therefore can't tell an absent element from an empty one.
std::wstring ChildText(const pugi::xml_node& parent, const char* name)
{
    return Unicode::FromUtf8(parent.child(name).text().as_string());
}

// libcurl's data records.
struct CurlFileTarget {
    // The callbacks only test this for null. libcurl keeps just the address of the record, so the
    // record must outlive the transfer.
    CDossekCloud* client;
    // Opened and closed by the transfer method that builds the record; the callbacks only read or
    // write it.
    FILE* stream;
};

// Collects a text reply chunk by chunk. libcurl takes a return value other than the number of
// bytes offered as a write error, so the 0 for a missing record ends the transfer.
size_t CloudWriteText(char* data, size_t size, size_t count, void* record)
{
    auto* client = static_cast<CDossekCloud*>(record);
    if (!client || !data)
        return 0;
    client->AppendReplyBytes(std::string_view(data, size * count));
    return size * count;
}

// Writes a download straight to disk, so the body never reaches m_replyBytes. A short write, as on
// a full disk, returns fewer bytes than offered and makes libcurl stop with an error.
size_t CloudWriteFile(char* data, size_t size, size_t count, void* record)
{
    auto* target = static_cast<CurlFileTarget*>(record);
    if (!target || !target->client || !target->stream)
        return 0;
    return std::fwrite(data, size, count, target->stream) * size;
}

// Feeds the upload from the file. A return of 0 tells libcurl that the data has ended.
size_t CloudReadFile(char* data, size_t size, size_t count, void* record)
{
    auto* target = static_cast<CurlFileTarget*>(record);
    if (!target || !target->client || !target->stream)
        return 0;
    return std::fread(data, size, count, target->stream) * size;
}

// Receives one header line per call, line end included. For FTP, libcurl passes the server's reply
// lines through here too.
size_t CloudHeader(char* data, size_t size, size_t count, void* record)
{
    auto* client = static_cast<CDossekCloud*>(record);
    if (!client || !data)
        return 0;
    client->AddHeaderLine(std::string_view(data, size * count));
    return size * count;
}

// Hands libcurl's byte counts to OnProgress. A non-zero return would abort the transfer, so it is
// always 0 and progress display can't stop a request.
int CloudProgress(void* record, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow)
{
    if (auto* client = static_cast<CDossekCloud*>(record))
        client->OnProgress(double(dlTotal), double(dlNow), double(ulTotal), double(ulNow));
    return 0;
}

int CloudDebug(CURL*, curl_infotype kind, char* data, size_t size, void* record)
{
    if (auto* client = static_cast<CDossekCloud*>(record))
        client->DebugHandler(int(kind), data, size);
    return 0;
}

// The host of a URL "scheme://[user@]host[:port]/...", lower case.
std::wstring UrlHost(const std::wstring& url)
{
    size_t start = url.find(L"://");
    // Steps over the three characters of "://"; text without a scheme is read from its start.
    start = start == std::wstring::npos ? 0 : start + 3;
    size_t end = url.find_first_of(L"/?#", start);
    std::wstring authority = url.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    // Takes the last "@", so one inside the user part isn't mistaken for the border to the host.
    const size_t at = authority.rfind(L'@');
    if (at != std::wstring::npos)
        authority = authority.substr(at + 1);
    // A bracketed IPv6 host is full of colons, so it is cut at "]" with the brackets kept, instead
    // of at the first colon. Otherwise "u@SRV:21" ends up as "srv".
    if (!authority.empty() && authority[0] == L'[') {
        const size_t close = authority.find(L']');
        authority = authority.substr(0, close == std::wstring::npos ? std::wstring::npos : close + 1);
    } else {
        const size_t colon = authority.find(L':');
        if (colon != std::wstring::npos)
            authority = authority.substr(0, colon);
    }
    for (wchar_t& c : authority)
        c = wchar_t(std::towlower(c));
    return authority;
}

std::wstring ServiceFormat(uint32_t id, std::initializer_list<std::wstring_view> args)
{
    return GlobalUtil::FormatPlaceholders(LoadResString(id), args);
}

} // namespace

// May return null; see SetDossekCloud.
CDossekCloud* GetDossekCloud()
{
    return g_dossekCloud;
}

void SetDossekCloud(CDossekCloud* cloud)
{
    g_dossekCloud = cloud;
}

// Has to run before the first request and while no other thread is using libcurl. GlobalCleanup is
// its counterpart and belongs after the last handle is released.
void CDossekCloud::GlobalInit()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

void CDossekCloud::GlobalCleanup()
{
    curl_global_cleanup();
}

// Reads the computer name once; UpdateEditHistory puts it into each entry it adds.
CDossekCloud::CDossekCloud(CloudLimits limits) : m_limits(limits)
{
    m_strComputerName = EditHistoryComputerName();
}

CDossekCloud::~CDossekCloud()
{
    if (m_curl)
        curl_easy_cleanup(CurlOf(m_curl));
    // Overwrites the password's characters before the string gives up its buffer.
    std::fill(m_strPassword.begin(), m_strPassword.end(), L'\0');
}

// Gives an empty string both for an unset key and when no settings manager is attached, so callers
// handle the two cases alike.
std::wstring CDossekCloud::Setting(const wchar_t* key) const
{
    return m_settings ? m_settings->GetProfileStringW(kExplorerSection, key, L"") : std::wstring();
}

// Without a settings manager the members keep their present values. The SSL and verbose switches
// work one way: a non-zero key turns SSL off or logging on, but a zero key doesn't turn them back.
void CDossekCloud::LoadSettings()
{
    if (!m_settings)
        return;
    if (m_settings->GetProfileIntW(kExplorerSection, L"ExplorerNoSsl", 0) != 0)
        m_bUseSsl = false;
    const int workflow = m_settings->GetProfileIntW(kExplorerSection, L"Workflow", 0) != 0 ? 1 : 0;
    // Any non-zero Workflow counts as 1 and also limits inboxes to active cases, unless OptionAll
    // lifts that limit. With Workflow 5 and OptionAll 1, m_nWorkflow is 1 and m_nActiveOnly is 0,
    // so GetInbox asks for "all".
    m_nWorkflow = m_nActiveOnly = workflow;
    if (m_settings->GetProfileIntW(kExplorerSection, L"OptionAll", 0) != 0)
        m_nActiveOnly = 0;
    if (m_settings->GetProfileIntW(kExplorerSection, L"ExplorerLogVerbose", 0) != 0)
        m_bVerbose = true;
}

// Uses the configured folder only if it exists or can be created and is writable too. Each outcome
// is logged, so the log tells which folder was chosen and why.
std::wstring CDossekCloud::GetDossekExplorerCacheFolder() const
{
    const std::wstring fallback = FileUtil::JoinPath(FileUtil::GetAppDataFolderOrDocuments(), L"DossekExplorer");
    const std::wstring configured = Setting(L"ExplorerCacheFolder");
    if (configured.empty()) {
        FileUtil::EnsureDir(fallback);
        LOG_SCOPE(Log::INF, kCloudScope, L"Setting DossekExplorerCaseFolder to default: " + fallback);
        return fallback;
    }
    if (FileUtil::EnsureDir(configured)) {
        if (FileUtil::EnsureWritable(configured)) {
            LOG_SCOPE(Log::INF, kCloudScope, L"Setting DossekExplorerCaseFolder according to ini setting: " + configured);
            return configured;
        }
        LOG_SCOPE(Log::WRN, kCloudScope,
                  L"The DossekExplorerCaseFolder ini setting: " + configured +
                      L" is not writeable.  Setting to default folder: " + fallback);
        return fallback;
    }
    LOG_SCOPE(Log::WRN, kCloudScope,
              L"The DossekExplorerCaseFolder ini setting: " + configured +
                  L" does not exist and cannot be created.  Setting to default folder: " + fallback);
    return fallback;
}

std::wstring CDossekCloud::GetServerName() const
{
    // The name counts only for the server it was fetched from. After a change of m_strServerId
    // this gives an empty string, and UpdateEditHistory then asks the new server.
    return m_strServerNameFor == m_strServerId ? m_strServerName : std::wstring();
}

std::wstring CDossekCloud::GetMessageText() const
{
    std::wstring text;
    for (const std::wstring& m : m_messages)
        text += m + L"\r\n";
    return text;
}

// The list keeps the full text for the user, while the log gets it masked. Code that has already
// logged a failure, or has none to log, adds to m_messages directly.
void CDossekCloud::AddMessage(const std::wstring& text, bool logError)
{
    m_messages.push_back(text);
    if (logError)
        LOG_SCOPE(Log::ERR, kCloudScope, CaseService::MaskServiceText(text));
}

// ---- transport -------------------------------------------------------------------

std::wstring CDossekCloud::GetBaseURLForServer() const
{
    // An empty result stands for "no server chosen". GetURLForWebServiceOp passes it on, and the
    // service calls give up before touching libcurl.
    if (m_strServerId.empty()) {
        LOG_SCOPE(Log::ERR, kCloudScope, L"Unable to create QX base server URL because ServerId is empty");
        return {};
    }
    return (m_bUseSsl ? L"https://" : L"http://") + m_strServerId + L"/Services/BILL";
}

std::wstring CDossekCloud::GetURLForWebServiceOp(const std::wstring& operation) const
{
    if (operation.empty()) {
        LOG_SCOPE(Log::ERR, kCloudScope, L"Unable to create QX service URL because OperationName is empty");
        return {};
    }
    const std::wstring base = GetBaseURLForServer();
    return base.empty() ? std::wstring() : base + L"/ClientExplorer.asmx/" + operation;
}

// Readies the object for a new request. Nodes taken from the old XML reply become invalid here and
// earlier messages are lost, so anything still needed must be copied first. False means that
// m_curl is null.
bool CDossekCloud::InitCurl()
{
    m_headerLines.clear();
    m_nHttpStatus = m_nServiceCode = m_nFtpStatus = m_nFtpServiceCode = 0;
    m_strHttpStatusText.clear();
    m_strServiceMessage.clear();
    m_strFtpStatusText.clear();
    m_strFtpServiceMessage.clear();
    m_replyBytes.clear();
    m_strReply.clear();
    m_xmlReply.reset();
    m_dlTotal = m_ulTotal = m_lastPercent = 0;
    m_dlNow = m_ulNow = 0;
    m_messages.clear();
    // A new handle for each request keeps options such as upload mode or the FTP password from
    // carrying over into the next one.
    if (m_curl)
        curl_easy_cleanup(CurlOf(m_curl));
    m_curl = curl_easy_init();
    if (!m_curl) {
        LOG_SCOPE(Log::FTL, kCloudScope, L"Unable to initialize Curl");
        return false;
    }
    return true;
}

// Sets the options shared by all requests, runs the transfer and stores what came back. True means
// only that the transfer worked; the server may still have refused, which the two judging methods
// find out. With cleanup false the caller can still query the handle and must release it itself.
bool CDossekCloud::PerformCurl(bool cleanup)
{
    CURL* curl = CurlOf(m_curl);
    if (!curl)
        return false;
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CloudHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, m_limits.connectTimeoutSeconds);
    // No limit on the total time is set here, so a large case may take as long as it needs. A
    // transfer is dropped only when it stays below this speed for the number of seconds given
    // next.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, m_limits.lowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, m_limits.lowSpeedSeconds);
    // Redirects aren't followed; a 3xx answer is then refused by DidHttpRequestSucceed.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp,ftps");
    // Concerns FTP, where a plain connection can be raised to TLS: with SSL on, libcurl fails
    // rather than carry on unencrypted. For HTTP the scheme of the URL decides.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, m_bUseSsl ? long(CURLUSESSL_ALL) : long(CURLUSESSL_NONE));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 makes libcurl check that the certificate names the host it connected to.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // A further trust anchor (a company or test authority); the checks stay on.
    if (const char* ca = std::getenv("VISTREL_CA_FILE"); ca && *ca)
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca);
    // Keeps libcurl from using signals for its timeouts, which would be a hazard in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (m_bVerbose) {
        // libcurl calls the debug function only while VERBOSE is on, so the three options belong
        // together.
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &CloudDebug);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, this);
    }
    m_ui->BeginWaitCursor();
    const CURLcode code = curl_easy_perform(curl);
    m_ui->EndWaitCursor();
    // The reply is decoded whole, so no character is split between chunks.
    m_strReply = Unicode::FromUtf8(m_replyBytes);
    // Has to be read before the handle is released below. The value is 0 if no response arrived.
    long status = 0;
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
        m_nHttpStatus = int(status);
    bool result = true;
    if (code != CURLE_OK) {
        const std::wstring text = Unicode::FromUtf8(curl_easy_strerror(code));
        m_messages.push_back(text);
        LOG_SCOPE(Log::ERR, kCloudScope, L"Unable to perform Curl operation: " + text);
        result = false;
    }
    if (cleanup) {
        curl_easy_cleanup(curl);
        m_curl = nullptr;
    }
    // Closed on failure as well as success, so a progress display opened by OnProgress never
    // outlasts its transfer.
    if (m_progressOpen) {
        m_ui->CloseProgress();
        m_progressOpen = false;
    }
    return result;
}

// Fills the reply members from an answer obtained elsewhere, so that DidHttpRequestSucceed can
// judge it as if PerformCurl had run. A status of 0 lets ParseHttpStatus take the number from the
// status line.
void CDossekCloud::TakeReply(int status, std::string_view headers, std::string_view body)
{
    m_headerLines.clear();
    m_messages.clear();
    m_xmlReply.reset();
    for (size_t start = 0; start < headers.size();) {
        size_t end = headers.find('\n', start);
        // Each line keeps its line feed, as the lines from libcurl do. A last line without one
        // runs to the end of the text, so it isn't lost.
        end = end == std::string_view::npos ? headers.size() : end + 1;
        AddHeaderLine(headers.substr(start, end - start));
        start = end;
    }
    m_nHttpStatus = status;
    m_replyBytes.assign(body);
    m_strReply = Unicode::FromUtf8(m_replyBytes);
}

void CDossekCloud::AddHeaderLine(std::string_view bytes)
{
    m_headerLines.push_back(Unicode::FromUtf8(bytes));
}

// Settles m_nHttpStatus and its text and adds one message for the user. It must come before the
// status is tested, since it can fill in a status that is still 0.
void CDossekCloud::ParseHttpStatus()
{
    if (m_headerLines.empty()) {
        m_messages.push_back(LoadResString(7416));
        m_messages.push_back(LoadResString(7418));
        // An answer without any header line isn't trusted, whatever number was stored: 0 makes
        // DidHttpRequestSucceed refuse it.
        m_nHttpStatus = 0;
        return;
    }
    // The final response's status line (after any "100 Continue" or proxy answer).
    std::wstring line;
    // Each match replaces the one before, so the last status line wins. From "HTTP/1.1 100
    // Continue" and "HTTP/1.1 200 OK" the second is kept, giving the code "200" and the text "OK".
    for (const std::wstring& l : m_headerLines)
        if (l.rfind(L"HTTP/", 0) == 0)
            line = l;
    std::wstring code;
    std::wstring rest;
    const size_t blank = line.find(L' ');
    if (blank != std::wstring::npos) {
        size_t end = blank + 1;
        while (end < line.size() && line[end] >= L'0' && line[end] <= L'9')
            ++end;
        code = line.substr(blank + 1, end - blank - 1);
        rest = line.substr(end);
    }
    m_strHttpStatusText = TrimmedText(rest);
    if (m_nHttpStatus == 0 && !code.empty())
        m_nHttpStatus = DigitsValue(code);
    // With a stored status of 404 and a last line that says 200, the message becomes "404: " with
    // no text, as "OK" would mislead.
    if (m_nHttpStatus != 0 && std::to_wstring(m_nHttpStatus) != code) {
        // libcurl's final code is the one judged; its text belongs to another line.
        code = std::to_wstring(m_nHttpStatus);
        m_strHttpStatusText.clear();
    }
    if (code.empty())
        m_messages.push_back(LoadResString(7418));
    else
        m_messages.push_back(code + L": " + m_strHttpStatusText);
}

// The root of a service reply, or a null node if the reply was empty, a web page or not
// well-formed. A true verdict from DidHttpRequestSucceed doesn't rule these out, so callers that
// need data test the node.
pugi::xml_node CDossekCloud::ReplyReturn() const
{
    return m_xmlReply.child("return");
}

// Judges an HTTP answer in two stages: first the status, then the service's own code inside a
// "return" root, which can turn a 200 into a failure. An empty body, as after a download to disk,
// leaves the status alone to decide.
bool CDossekCloud::DidHttpRequestSucceed()
{
    ParseHttpStatus();
    bool result = true;
    if (m_nHttpStatus != 100 && m_nHttpStatus != 200) {
        result = false;
        LOG_SCOPE(Log::ERR, kCloudScope, L"Request failed with response: " + CaseService::MaskServiceText(GetMessageText()));
    }
    if (!m_strReply.empty()) {
        m_xmlReply.reset();
        const pugi::xml_parse_result parsed = m_xmlReply.load_buffer(m_replyBytes.data(), m_replyBytes.size(),
                                                                      pugi::parse_default, pugi::encoding_utf8);
        pugi::xml_node root = parsed ? m_xmlReply.document_element() : pugi::xml_node();
        // A web server's error page is seldom well-formed XML (void tags such as <br>):
        // its root still tells it apart from a reply that is no XML at all.
        const bool htmlPage = std::string_view(m_xmlReply.document_element().name()) == "html";
        if (root && std::string_view(root.name()) == "return") {
            std::wstring code = ChildText(root, "code");
            std::wstring message = ChildText(root, "message");
            // A reply without a code counts as success, so a service method may return only its
            // data.
            if (code.empty())
                code = L"0";
            if (message.empty())
                message = LoadResString(7417);
            m_strServiceMessage = message;
            std::wstring entry;
            // A code such as "E12" can't be stored as a number; -1 stands for it and always means
            // failure.
            if (!AllDigits(code)) {
                result = false;
                m_nServiceCode = -1;
                entry = L"-1: " + message;
                LOG_SCOPE(Log::ERR, kCloudScope, L"Request failed with response: " + entry);
            } else {
                m_nServiceCode = DigitsValue(code);
                entry = code + L": " + message;
                if (m_nServiceCode != 0) {
                    result = false;
                    LOG_SCOPE(Log::ERR, kCloudScope, L"Request failed with response: " + entry);
                }
            }
            m_messages.push_back(entry);
        } else if (htmlPage) {
            // An error page of the web server: judged by its status alone.
        } else if (result) {
            // The status was good, but the body isn't a service reply, so the call fails with a
            // message of its own.
            result = false;
            AddMessage(LoadResString(10036));
        } else {
            // The status has already failed the request. The raw body is of use only for
            // diagnosis, so it is shown in verbose mode and replaced by an empty line otherwise.
            m_messages.push_back(m_bVerbose ? m_strReply : std::wstring());
        }
        // Drops the partial tree of a broken reply, so that ReplyReturn can't hand out nodes from
        // it.
        if (!parsed)
            m_xmlReply.reset();
    }
    return result;
}

// Splits a reply line such as "226 Done" into the number 226 and the text "Done", and adds both to
// the messages.
void CDossekCloud::ParseFtpStatus()
{
    std::wstring code;
    if (!m_headerLines.empty()) {
        const std::wstring& line = m_headerLines.front();
        size_t end = 0;
        while (end < line.size() && line[end] >= L'0' && line[end] <= L'9')
            ++end;
        code = line.substr(0, end);
        m_strFtpStatusText = TrimmedText(std::wstring_view(line).substr(end));
    }
    // No header lines, or a line that doesn't begin with a digit, gives 0, which lies outside the
    // range DidFtpRequestSucceed accepts.
    m_nFtpStatus = code.empty() ? 0 : DigitsValue(code);
    m_messages.push_back(code + L":" + m_strFtpStatusText);
}

// Accepts the 2xx range, and a "return" element in the body can still overrule it with a non-zero
// or non-numeric code. Without a body the status decides alone; a body with no such element is a
// failure.
bool CDossekCloud::DidFtpRequestSucceed()
{
    ParseFtpStatus();
    bool result = true;
    if (m_nFtpStatus < 200 || m_nFtpStatus > 299) {
        result = false;
        LOG_SCOPE(Log::ERR, kCloudScope,
                  L"Request failed with response code: " + std::to_wstring(m_nFtpStatus) + L" - " + m_strFtpStatusText);
    }
    if (!m_strReply.empty()) {
        m_xmlReply.reset();
        const bool parsed = bool(m_xmlReply.load_buffer(m_replyBytes.data(), m_replyBytes.size(), pugi::parse_default,
                                                        pugi::encoding_utf8));
        pugi::xml_node root = parsed ? m_xmlReply.child("return") : pugi::xml_node();
        if (root) {
            const std::wstring code = ChildText(root, "code");
            const std::wstring message = ChildText(root, "message");
            m_strFtpServiceMessage = message;
            if (!AllDigits(code)) {
                m_nFtpServiceCode = -1;
                result = false;
                LOG_SCOPE(Log::ERR, kCloudScope,
                          L"Web service request failed with (non-numeric) code: " + code + L"(substituting -1) - " +
                              message);
            } else {
                // An empty code passes AllDigits and is taken as 0, that is, as success.
                m_nFtpServiceCode = code.empty() ? 0 : DigitsValue(code);
                if (m_nFtpServiceCode != 0) {
                    result = false;
                    LOG_SCOPE(Log::ERR, kCloudScope, L"Web service request failed with code: " + code + L" - " + message);
                }
            }
            m_messages.push_back(message);
        } else {
            result = false;
            AddMessage(LoadResString(7420));
        }
    }
    return result;
}

// libcurl calls this often during a transfer, with totals of 0 for as long as they are unknown. It
// turns the byte counts into single steps of one percent for the display.
void CDossekCloud::OnProgress(double dlTotal, double dlNow, double ulTotal, double ulNow)
{
    // Opens the display when a total first becomes known, so short replies of unknown length show
    // none. InitCurl sets the stored totals back to 0, which arms this test for the next request.
    if (!m_progressOpen && ((m_dlTotal == 0 && dlTotal != 0) || (m_ulTotal == 0 && ulTotal != 0))) {
        m_ui->OpenProgress();
        m_progressOpen = true;
    }
    m_dlTotal = dlTotal;
    m_dlNow = dlNow;
    m_ulTotal = ulTotal;
    m_ulNow = ulNow;
    if (!m_progressOpen)
        return;
    double percent = 0;
    // Download figures come first; the upload is used only while nothing has been received.
    if (dlNow != 0 && dlTotal != 0)
        percent = 100.0 * dlNow / dlTotal;
    else if (ulTotal != 0)
        percent = 100.0 * ulNow / ulTotal;
    const double increase = percent - m_lastPercent;
    // Repeated calls with the same counts, and a percentage that falls back, leave the display as
    // it is.
    if (!(increase > 0))
        return;
    const double base = m_lastPercent;
    // Walks through the percentages in between, so the display doesn't jump. From 0 to 2.5 it
    // shows 1, 2 and 3; from there to 4 it shows 3 and 4. The cap at 100 covers a transfer that
    // delivers more than it announced.
    for (int step = 0; step < increase; ++step) {
        const double shown = std::min(100.0, std::floor(base) + step + 1);
        m_ui->StepProgress(int(shown));
        m_lastPercent = percent;
    }
}

void CDossekCloud::DebugHandler(int kind, const char* data, size_t size)
{
    if (!m_bVerbose || !Log::IsEnabled(Log::DBG, __FILE__))
        return;
    // Indexed by libcurl's curl_infotype, so the order must match that enumeration: text, header
    // in, header out, data in, data out, SSL data in, SSL data out.
    static const wchar_t* const kLabels[] = {L"=> Data", L"<= Recv header", L"=> Send header", L"<= Recv data",
                                             L"=> Send data", L"<= Recv SSL data", L"=> Send SSL data"};
    const std::wstring label = kind >= 0 && kind < 7 ? kLabels[kind] : L"<= Unknown";
    // Encrypted records are bytes, not text: only their label is logged.
    if (data && size > 0 && data[0] != 0 && kind != CURLINFO_SSL_DATA_IN && kind != CURLINFO_SSL_DATA_OUT) {
        // The data has no closing zero, so its size goes along with it. It is masked before
        // logging because the request line repeats the URL with its clientInfo.
        const std::string text = CaseService::MaskServiceText(std::string_view(data, size));
        LOG_SCOPE(Log::DBG, kCloudScope,
                  L"(DossekCloud) libcurl debug info text: " + label + L" data: " + Unicode::FromUtf8(text));
    } else {
        LOG_SCOPE(Log::DBG, kCloudScope, L"(DossekCloud) libcurl debug info text: " + label);
    }
}

// ---- service calls ---------------------------------------------------------------

std::wstring CDossekCloud::ClientInfo() const
{
    return m_strUserId + L"|" + m_strPassword;
}

// Appends the pairs as "?a=1&b=2". Only values are percent-encoded, so names must already be fit
// for a URL. Without a usable base URL it logs noUrlText, if given, and returns an empty string
// that callers treat as failure.
std::wstring CDossekCloud::ServiceCallUrl(const std::wstring& operation, const char* noUrlText,
                                          const std::vector<std::pair<std::wstring, std::wstring>>& query)
{
    std::wstring url = GetURLForWebServiceOp(operation);
    if (url.empty()) {
        if (noUrlText)
            LOG_SCOPE(Log::ERR, kCloudScope, noUrlText);
        return {};
    }
    for (size_t i = 0; i < query.size(); ++i)
        url += (i == 0 ? L"?" : L"&") + query[i].first + L"=" + CaseService::PercentEncode(query[i].second);
    return url;
}

// Runs one GET from start to verdict and tells how far it came. Each failure adds a general
// message after the details that the inner methods left. Judged means that status and service code
// were both good, and that the XML is ready for ReplyReturn.
CDossekCloud::CallStep CDossekCloud::RunServiceCall(const std::wstring& url)
{
    LOG_SCOPE(Log::INF, kCloudScope, L"Performing HTTP GET: " + CaseService::MaskServiceText(url));
    if (!InitCurl()) {
        AddMessage(LoadResString(7422));
        return CallStep::InitFailed;
    }
    const std::string target = Unicode::ToUtf8(url);
    curl_easy_setopt(CurlOf(m_curl), CURLOPT_URL, target.c_str());
    curl_easy_setopt(CurlOf(m_curl), CURLOPT_WRITEFUNCTION, &CloudWriteText);
    curl_easy_setopt(CurlOf(m_curl), CURLOPT_WRITEDATA, this);
    // The handle can go at once, since the reply and the status are kept in members.
    if (!PerformCurl(true)) {
        AddMessage(LoadResString(7421));
        return CallStep::PerformFailed;
    }
    if (!DidHttpRequestSucceed()) {
        AddMessage(LoadResString(7419));
        return CallStep::HttpFailed;
    }
    return CallStep::Judged;
}

// Asks the server for its display name and remembers the result together with the server it
// belongs to. A failure is stored as an empty name, so GetServerName stays empty and the next
// stamp asks again.
std::wstring CDossekCloud::GetNameFromServer()
{
    const std::wstring url = GetURLForWebServiceOp(L"GetAEName");
    std::wstring name;
    if (url.empty()) {
        LOG_SCOPE(Log::ERR, kCloudScope, L"Unable to perform GetName because no valid URL could be constructed");
    } else if (RunServiceCall(url) == CallStep::Judged) {
        if (pugi::xml_node ret = ReplyReturn())
            name = ChildText(ret, "AESSName");
        else
            AddMessage(LoadResString(7420));
        if (name.empty())
            AddMessage(LoadResString(7416));
    }
    m_strServerName = name;
    m_strServerNameFor = m_strServerId;
    return name;
}

// Gives an empty string on any failure and stores that too, replacing a location from an earlier
// call.
std::wstring CDossekCloud::GetUploadLocationFromServer()
{
    m_messages.clear();
    const std::wstring url = GetURLForWebServiceOp(L"GetUploadLocation");
    std::wstring location;
    if (url.empty()) {
        LOG_SCOPE(Log::ERR, kCloudScope,
                  L"Unable to perform GetUploadLocation because no valid URL could be constructed");
    } else if (RunServiceCall(url) == CallStep::Judged) {
        if (pugi::xml_node ret = ReplyReturn())
            location = ChildText(ret, "FileLocationPUT");
        else
            AddMessage(LoadResString(7420));
        if (location.empty())
            AddMessage(LoadResString(7416));
    }
    m_strUploadLocation = location;
    return location;
}

// Stores the user ID and password only after the server has accepted them, so a failed attempt
// leaves an earlier login in place. Later calls build their clientInfo from these members.
bool CDossekCloud::AuthenticateUser(const std::wstring& userId, const std::wstring& password)
{
    m_messages.clear();
    std::wstring url = GetURLForWebServiceOp(L"AuthenticateUser");
    if (url.empty())
        return false;
    url += L"?clientInfo=" + CaseService::PercentEncode(userId + L"|" + password);
    if (RunServiceCall(url) != CallStep::Judged)
        return false;
    pugi::xml_node ret = ReplyReturn();
    if (!ret) {
        AddMessage(LoadResString(7420));
        return false;
    }
    const std::wstring code = ChildText(ret, "code");
    const std::wstring message = ChildText(ret, "message");
    // Stricter than DidHttpRequestSucceed, which lets a missing code pass: a login needs an
    // explicit "0".
    if (code != L"0") {
        AddMessage(message);
        return false;
    }
    m_strUserId = userId;
    m_strPassword = password;
    m_bAuthenticated = true;
    LOG_SCOPE(Log::INF, kCloudScope, L"User authenticated: UserId: " + userId);
    return true;
}

bool CDossekCloud::AuthenticateUser(const std::wstring& serverId, const std::wstring& userId,
                                    const std::wstring& password)
{
    // The new server stays selected even if the login fails.
    m_strServerId = serverId;
    return AuthenticateUser(userId, password);
}

// Copies the whole request into members without checking it or contacting the server. Changing
// m_strServerId also makes a name cached for another server count as unknown.
void CDossekCloud::SetHandOffRequest(const HandOffRequest& request)
{
    m_nOperation = request.operation;
    m_strServerId = request.serverId;
    m_strCaseGuid = request.caseGuid;
    m_strDossekFilepath = request.dossekFilepath;
    m_strUploadFilepath = request.uploadFilepath;
    m_strIncidentName = request.incidentName;
    m_strFormsetName = request.formsetName;
}

// Returns the path to download the case from, or an empty string on failure.
std::wstring CDossekCloud::CheckOutDossek(const std::wstring& caseGuid)
{
    m_messages.clear();
    const std::wstring url = ServiceCallUrl(L"CheckOutDosSek",
                                            "Unable to perform CheckOutDossek because no valid URL could be constructed",
                                            {{L"caseGuid", caseGuid}, {L"clientInfo", ClientInfo()}});
    if (url.empty())
        return {};
    const CallStep step = RunServiceCall(url);
    // A request that never got an answer ends here with its own messages. A refusal goes on, so
    // that the user also gets the message about the missing location.
    if (step != CallStep::Judged && step != CallStep::HttpFailed)
        return {};
    std::wstring location;
    if (step == CallStep::Judged) {
        if (pugi::xml_node ret = ReplyReturn())
            location = ChildText(ret, "FileLocationGET");
        else
            AddMessage(LoadResString(7420));
    }
    if (location.empty())
        AddMessage(LoadResString(7416));
    else
        LOG_SCOPE(Log::INF, kCloudScope, L"DossekFilepath: " + location);
    return location;
}

// Needs no data from the reply, so the verdict of RunServiceCall is the result.
// CancelDossekCheckOut works the same way.
bool CDossekCloud::CheckInDossek(const std::wstring& caseGuid, const std::wstring& fileName)
{
    m_messages.clear();
    const std::wstring url = ServiceCallUrl(
        L"CheckInDosSek", "Unable to perform CheckInDossek because no valid URL could be constructed",
        {{L"caseGuid", caseGuid}, {L"dossekFilename", fileName}, {L"clientInfo", ClientInfo()}});
    return !url.empty() && RunServiceCall(url) == CallStep::Judged;
}

bool CDossekCloud::CancelDossekCheckOut(const std::wstring& caseGuid)
{
    m_messages.clear();
    const std::wstring url =
        ServiceCallUrl(L"CancelCheckOut", "Unable to perform CancelDossekCheckOut because no valid URL could be constructed",
                       {{L"caseGuid", caseGuid}, {L"clientInfo", ClientInfo()}});
    return !url.empty() && RunServiceCall(url) == CallStep::Judged;
}

// An empty result can mean a failed call or a reply without a user; m_messages tells them apart,
// as failures add text to it.
std::wstring CDossekCloud::GetCheckOutUserId(const std::wstring& caseGuid)
{
    m_messages.clear();
    const std::wstring url = ServiceCallUrl(L"CheckOutDosSek",
                                            "Unable to perform CheckOutDossek because no valid URL could be constructed",
                                            {{L"caseGuid", caseGuid}, {L"GetCheckOutUser", ClientInfo()}});
    if (url.empty() || RunServiceCall(url) != CallStep::Judged)
        return {};
    pugi::xml_node ret = ReplyReturn();
    if (!ret) {
        AddMessage(LoadResString(7420));
        return {};
    }
    return ChildText(ret, "CheckoutUser");
}

std::vector<std::pair<std::wstring, std::wstring>> CDossekCloud::GetAllFormsets()
{
    m_messages.clear();
    // The list starts with this entry even when the call fails, so callers always have one choice
    // to offer. A size of 1 at the end therefore means that the server supplied none.
    std::vector<std::pair<std::wstring, std::wstring>> list{{L"<All>", kNilGuid}};
    const std::wstring url =
        ServiceCallUrl(L"GetAllFormsets", "Unable to perform GetAllFormsets because no valid URL could be constructed",
                       {{L"clientInfo", ClientInfo()}, {L"options", L"all"}});
    if (url.empty() || RunServiceCall(url) != CallStep::Judged)
        return list;
    pugi::xml_node values = ReplyReturn().child("ValueList");
    if (!values) {
        AddMessage(LoadResString(7420));
    } else {
        for (pugi::xml_node item = values.child("item"); item; item = item.next_sibling("item")) {
            const std::wstring value = Unicode::FromUtf8(item.text().as_string());
            // The first item without a value ends the list: of the values A, empty, B only A is
            // taken.
            if (value.empty())
                break;
            list.emplace_back(Unicode::FromUtf8(item.attribute("label").as_string()), value);
        }
    }
    if (list.size() == 1)
        LOG_SCOPE(Log::ERR, kCloudScope, L"XML contained no formset names");
    return list;
}

// Copies the reply to the caller and remembers the inbox only on success; on failure both the
// caller's document and m_strInbox stay unchanged.
bool CDossekCloud::GetInbox(const std::wstring& inboxId, pugi::xml_document& reply)
{
    m_messages.clear();
    if (inboxId.empty()) {
        LOG_SCOPE(Log::ERR, kCloudScope, L"Unable to perform GetInbox because InboxId is empty");
        return false;
    }
    const std::wstring url =
        ServiceCallUrl(L"GetInbox", "Unable to perform GetInbox because no valid URL could be constructed",
                       {{L"selectedInbox", inboxId},
                        {L"clientInfo", ClientInfo()},
                        {L"options", m_nActiveOnly == 1 ? L"active" : L"all"}});
    if (url.empty() || RunServiceCall(url) != CallStep::Judged)
        return false;
    if (!ReplyReturn()) {
        AddMessage(LoadResString(7420));
        return false;
    }
    // Makes a full copy of the tree, since the next InitCurl empties m_xmlReply.
    reply.reset(m_xmlReply);
    m_strInbox = inboxId;
    return true;
}

// ---- edit-history stamp ----------------------------------------------------------

bool CDossekCloud::UpdateEditHistory(IStorage* storage, int32_t action, std::wstring& errorText)
{
    kEditHistory list;
    if (!EditHistoryLoad(storage, list, errorText))
        return true; // a damaged history is never overwritten
    const std::wstring userId = m_strUserId;
    // If the lookup fails, the entry is still written, with an empty server name.
    if (GetServerName().empty())
        GetNameFromServer();
    EditHistoryAdd(action, GetServerName(), userId, m_strComputerName, list);
    if (!EditHistoryStore(storage, list, errorText)) {
        LOG_SCOPE(Log::ERR, kCloudScope, L"Failure storing EditHistory");
        return false;
    }
    return true;
}

// Checks that the file is a readable case and stamps it before it is sent. The storage is open for
// exclusive access and is released on return, so the caller can open the file afterwards.
bool CDossekCloud::PrepareFileForUpload(const std::wstring& path)
{
    if (!FileUtil::FileExists(path)) {
        AddMessage(ServiceFormat(10040, {path}));
        return false;
    }
    const std::filesystem::path file(Unicode::ToUtf8(path));
    if (StgIsStorageFile(file) != S_OK) {
        AddMessage(ServiceFormat(10042, {path}));
        return false;
    }
    StoragePtr root;
    if (FAILED(StgOpenStorageEx(file, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DIRECT, STGFMT_DOCFILE, 0, nullptr,
                                root))) {
        AddMessage(ServiceFormat(10040, {path}));
        return false;
    }
    StreamPtr contents;
    if (FAILED(root->OpenStream(L"Contents", STGM_READ | STGM_SHARE_EXCLUSIVE, contents))) {
        AddMessage(ServiceFormat(10041, {path, L""}));
        return false;
    }
    CDossekDocHdr header;
    const int code = header.CheckFileReadable(*contents, path);
    const std::wstring readability = CDossekDocHdr::FormatReadabilityMessage(code, path, header);
    // Ends the exclusive hold on the stream once the header has been checked, before the history
    // is written to the same storage.
    contents.reset();
    if (code != FR_Readable) {
        AddMessage(ServiceFormat(10041, {path, readability}));
        return false;
    }
    std::wstring errorText;
    if (!UpdateEditHistory(root.get(), kEditActionUploadPrepared, errorText)) {
        LOG_SCOPE(Log::ERR, kCloudScope,
                  L"Unable to write EditHistory stream to the compound file: " + path + L"\nError message: " + errorText);
        return false;
    }
    return true;
}

// ---- file transfer ---------------------------------------------------------------

bool CDossekCloud::CheckDownloadedCase(const std::wstring& localPath)
{
    const std::filesystem::path file(Unicode::ToUtf8(localPath));
    if (StgIsStorageFile(file) != S_OK) {
        AddMessage(ServiceFormat(10039, {localPath}));
        return false;
    }
    StoragePtr root;
    StreamPtr contents;
    std::wstring readability;
    int code = 0;
    if (SUCCEEDED(StgOpenStorageEx(file, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DIRECT, STGFMT_DOCFILE, 0,
                                   nullptr, root)) &&
        SUCCEEDED(root->OpenStream(L"Contents", STGM_READ | STGM_SHARE_EXCLUSIVE, contents))) {
        CDossekDocHdr header;
        code = header.CheckFileReadable(*contents, localPath);
        readability = CDossekDocHdr::FormatReadabilityMessage(code, localPath, header);
        contents.reset();
    }
    if (code != FR_Readable) {
        AddMessage(ServiceFormat(10038, {localPath, readability}));
        return false;
    }
    std::wstring errorText;
    if (!UpdateEditHistory(root.get(), kEditActionDownloaded, errorText)) {
        LOG_SCOPE(Log::ERR, kCloudScope,
                  L"Unable to write EditHistory stream to the compound file: " + localPath + L"\nError message: " +
                      errorText);
        return false;
    }
    return true;
}

// Saves the remote file to localPath, replacing any file there, and returns true only if the
// result is a readable case. A failed transfer leaves behind what was written so far.
bool CDossekCloud::DownloadFileGET(const std::wstring& localPath, const std::wstring& remotePath)
{
    m_messages.clear();
    const std::wstring base = (m_bUseSsl ? L"https://" : L"http://") + m_strServerId;
    // Comes before the file is opened, so a failure here doesn't empty an existing file.
    if (!InitCurl()) {
        AddMessage(LoadResString(7422));
        return false;
    }
    FILE* stream = std::fopen(Unicode::ToUtf8(localPath).c_str(), "wb");
    if (!stream) {
        AddMessage(ServiceFormat(10037, {localPath}));
        curl_easy_cleanup(CurlOf(m_curl));
        m_curl = nullptr;
        return false;
    }
    const std::wstring url = base + L"/" + remotePath;
    LOG_SCOPE(Log::INF, kCloudScope, L"Performing HTTP GET: " + CaseService::MaskServiceText(url));
    // Must be set before the first write to the stream. The buffer of 1 MiB gathers libcurl's
    // chunks into fewer disk writes.
    std::setvbuf(stream, nullptr, _IOFBF, 1 << 20);
    CurlFileTarget target{this, stream};
    const std::string address = Unicode::ToUtf8(url);
    CURL* curl = CurlOf(m_curl);
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CloudWriteFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &target);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CloudProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    bool result = true;
    // The handle is kept for the size, time and speed queried below.
    if (!PerformCurl(false)) {
        AddMessage(LoadResString(7421));
        result = false;
    } else if (!DidHttpRequestSucceed()) {
        AddMessage(LoadResString(7419));
        result = false;
    } else if (m_bVerbose) {
        curl_off_t bytes = 0, speed = 0;
        double seconds = 0;
        curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &bytes);
        curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME, &seconds);
        curl_easy_getinfo(curl, CURLINFO_SPEED_DOWNLOAD_T, &speed);
        LOG_SCOPE(Log::INF, kCloudScope,
                  L"Successfully downloaded " + std::to_wstring(double(bytes)) + L" bytes of data in " +
                      std::to_wstring(seconds) + L" seconds at " + std::to_wstring(double(speed)) +
                      L" bytes per second");
    }
    curl_easy_cleanup(curl);
    m_curl = nullptr;
    // Closing writes out the last buffered bytes, so an error here means an incomplete file. It
    // also has to happen before CheckDownloadedCase opens the file.
    if (std::fclose(stream) != 0 && result) {
        AddMessage(ServiceFormat(10037, {localPath}));
        result = false;
    }
    return result && CheckDownloadedCase(localPath);
}

// Ends in a slash in either case, because UploadFileFTP appends the remote path directly.
std::wstring CDossekCloud::UploadBaseUrl() const
{
    std::wstring base = Setting(L"FtpUrl");
    if (base.empty())
        return L"ftp://" + m_strServerId + L"/";
    if (base.back() != L'/')
        base += L'/';
    return base;
}

// Compares whole host names without regard to case, port or scheme, so a host that only begins
// like the configured one is refused. If FtpUrl is unset, uploads go to the case server, and that
// passes only when the IP setting names the same host.
bool CDossekCloud::MayReceiveFtpCredentials(const std::wstring& url) const
{
    const std::wstring host = UrlHost(url);
    if (host.empty())
        return false;
    const std::wstring ftpUrl = Setting(L"FtpUrl");
    if (!ftpUrl.empty() && UrlHost(ftpUrl) == host)
        return true;
    const std::wstring ip = Setting(L"IP");
    // The setting is a bare host, so a scheme is put in front to send it through the same parsing.
    return !ip.empty() && UrlHost(L"ftp://" + ip) == host;
}

// Prefers a password in the settings and moves it to the secret store on the way; otherwise it
// asks the store.
std::wstring CDossekCloud::ReadFtpPassword()
{
    const std::wstring clear = Setting(kFtpPasswordKey);
    if (!clear.empty()) {
        // A clear value of an older settings file: moved into the secret store.
        if (SecretStore::Store(kFtpPasswordKey, L"Vistrel FTP password", clear) == SecretStore::Status::Done &&
            m_settings) {
            // The setting is blanked only after the store has confirmed the value. If storing
            // fails, the password stays where it is and the move is tried again at the next
            // upload.
            m_settings->WriteProfileStringW(kExplorerSection, kFtpPasswordKey, L"");
            const std::wstring file = m_settings->GetFilePath();
            if (!file.empty())
                m_settings->WritePropertyTree(file);
            LOG_SCOPE(Log::INF, kCloudScope, L"The FTP password was moved to the secret store");
        }
        return clear;
    }
    std::wstring stored;
    SecretStore::Lookup(kFtpPasswordKey, stored);
    return stored;
}

// Sends a case file to the FTP server. The order matters: the target is checked first, then the
// file is stamped, and only then is the handle created, because stamping may run a web request
// that uses m_curl.
bool CDossekCloud::UploadFileFTP(const std::wstring& localPath, const std::wstring& remotePath)
{
    m_messages.clear();
    const std::wstring url = UploadBaseUrl() + remotePath;
    if (!MayReceiveFtpCredentials(url)) {
        // The upload target came from elsewhere (a web page): nothing goes there.
        AddMessage(L"The upload server " + UrlHost(url) + L" is not the configured FTP server");
        return false;
    }
    if (!PrepareFileForUpload(localPath))
        return false;
    if (!InitCurl()) {
        AddMessage(LoadResString(7422));
        return false;
    }
    FILE* stream = std::fopen(Unicode::ToUtf8(localPath).c_str(), "rb");
    if (!stream) {
        AddMessage(ServiceFormat(10047, {localPath}));
        curl_easy_cleanup(CurlOf(m_curl));
        m_curl = nullptr;
        return false;
    }
    LOG_SCOPE(Log::INF, kCloudScope, L"Performing FTP: " + CaseService::MaskServiceText(url));
    struct stat status {};
    // Measured after the stamp, which can change the file's length. libcurl is told this size in
    // advance.
    const curl_off_t size = ::fstat(fileno(stream), &status) == 0 ? curl_off_t(status.st_size) : 0;
    CurlFileTarget target{this, stream};
    const std::string address = Unicode::ToUtf8(url);
    std::string user = Unicode::ToUtf8(Setting(L"FtpUserName"));
    std::string password = Unicode::ToUtf8(ReadFtpPassword());
    CURL* curl = CurlOf(m_curl);
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &CloudReadFile);
    curl_easy_setopt(curl, CURLOPT_READDATA, &target);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, size);
    // libcurl copies string options, so these local strings needn't outlive the calls; the address
    // of target isn't copied and must stay valid through PerformCurl.
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CloudProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    // Goes straight to PASV instead of trying EPSV first.
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 0L);
    // Ignores the address in the server's PASV answer and connects to the host of the control
    // connection. A server behind address translation may report one that can't be reached from
    // here.
    curl_easy_setopt(curl, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    // Before 8.10 libcurl closes an FTPS upload's data connection with the server's
    // TLS 1.3 session tickets unread: the reset can cut the file short while the server
    // still answers "226". TLS 1.2 sends its tickets inside the handshake.
    if (curl_version_info(CURLVERSION_NOW)->version_num < 0x080a00)
        curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2 | CURL_SSLVERSION_MAX_TLSv1_2));
    bool result = true;
    if (!PerformCurl(false)) {
        AddMessage(LoadResString(7421));
        result = false;
    } else if (!DidFtpRequestSucceed()) {
        LOG_SCOPE(Log::ERR, kCloudScope, L"Ftp request failed");
        result = false;
    } else if (m_bVerbose) {
        curl_off_t bytes = 0, speed = 0;
        double seconds = 0;
        curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &bytes);
        curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME, &seconds);
        curl_easy_getinfo(curl, CURLINFO_SPEED_UPLOAD_T, &speed);
        LOG_SCOPE(Log::INF, kCloudScope,
                  L"Successfully uploaded " + std::to_wstring(double(bytes)) + L" bytes of data in " +
                      std::to_wstring(seconds) + L" seconds at " + std::to_wstring(double(speed)) +
                      L" bytes per second");
    }
    curl_easy_cleanup(curl);
    m_curl = nullptr;
    // Blanks this local copy once the transfer no longer needs it.
    std::fill(password.begin(), password.end(), '\0');
    // The stream was only read, so a failed close can't lose data and doesn't affect the result.
    std::fclose(stream);
    return result;
}
