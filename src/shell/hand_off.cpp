/*
 * Turns the web page's command-line options into a HandOffRequest and works out where the local
 * copy of the case lives. ParseCloudToDesktopCmdLine fills the request through a caller-supplied
 * lookup; LocalPath then joins CacheFolder with a name built from the parsed fields, so it is
 * meaningful only after parsing. The password is handed back separately and is not kept in the
 * request.
 */
#include "shell/hand_off.h"

#include "core/file_util.h"
#include "core/log.h"
#include "core/text_util.h"
#include "platform/win32/unicode.h"

namespace {
constexpr const char* kHandOffParseScope = "CDossekCloud::ParseCloudToDesktopCmdLine";
} // namespace

std::wstring HandOffRequest::LocationFileName() const
{
    const size_t cut = dossekFilepath.find_last_of(L"/\\");
    return cut == std::wstring::npos ? dossekFilepath : dossekFilepath.substr(cut + 1);
}

std::wstring HandOffRequest::CacheFolder(const std::wstring& userDataFolder) const
{
    std::wstring folder = FileUtil::JoinPath(userDataFolder, L"Explorer");
    return operation == View ? FileUtil::JoinPath(folder, L"ViewOnly") : folder;
}

std::wstring HandOffRequest::LocalPath(const std::wstring& userDataFolder) const
{
    const std::wstring name = LocationFileName();
    const size_t dot = name.rfind(L'.');
    // Keeps the dot, so "Traffic", "I-17" and "A1.vqs" give "Traffic_I-17.vqs". A name without a
    // dot gives no extension.
    const std::wstring extension = dot == std::wstring::npos ? std::wstring() : name.substr(dot);
    return FileUtil::JoinPath(CacheFolder(userDataFolder), formsetName + L"_" + incidentName + extension);
}

bool ParseCloudToDesktopCmdLine(HandOffRequest& request, std::wstring& password, std::vector<std::wstring>& messages,
                                const std::function<std::wstring(const std::string&)>& option)
{
    bool ok = true;
    // Notes a missing option and carries on, so that one run reports all of them.
    auto read = [&](const char* name, std::wstring& into) {
        into = option(name);
        if (!into.empty())
            return;
        const std::wstring text = L"CmdLine: --" + Unicode::FromUtf8(name) + L" was not specified and is required.";
        LOG_SCOPE(Log::FTL, kHandOffParseScope, text);
        messages.push_back(text);
        ok = false;
    };
    std::wstring operation;
    read("operation", operation);
    request.operation = HandOffRequest::None;
    static const wchar_t* const kOperations[] = {L"View", L"CheckOut", L"Cancel", L"CheckIn"};
    for (int i = 0; i < 4; ++i)
        if (GlobalUtil::EqualsNoCase(operation, kOperations[i]))
            request.operation = i + 1;
    // An unknown word is logged and leaves the operation at None; an empty one was already
    // reported by read.
    if (!operation.empty() && request.operation == HandOffRequest::None)
        LOG_SCOPE(Log::ERR, kHandOffParseScope, L"Action specified is invalid: " + operation);
    read("serverId", request.serverId);
    read("userId", request.userId);
    read("password", password);
    read("caseGuid", request.caseGuid);
    read("incidentName", request.incidentName);
    read("formsetName", request.formsetName);
    read("dossekFilepath", request.dossekFilepath);
    read("uploadFilepath", request.uploadFilepath);
    return ok;
}
