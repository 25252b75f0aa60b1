// Replies of the case service and hand-off options as untrusted bytes: the reply
// judges and readers, and the option reader with its name rule.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "caseservice/dossek_cloud.h"
#include "caseservice/hand_off.h"
#include "caseservice/inbox_model.h"
#include "caseservice/service_text.h"

// Cuts one input into a status, headers and a body, then feeds the body to several readers in
// turn: the reply judges, the text helpers, the inbox model and the hand-off option parser.
// Results are ignored, so only a crash or hang counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first two bytes choose the status, and substr(2) needs them present.
    if (size < 2)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Example: first byte 4 gives 4 % 3 = 1, so a second byte of 50 makes status 150; this branch
    // spans 100 to 355.
    const int status = (data[0] % 3 == 0) ? 200 : (data[0] % 3 == 1) ? 100 + data[1] : 500;
    const size_t cut = bytes.find("\n\n");
    // With the blank line found at 10, the headers are the 9 characters at 2 to 10, which keeps
    // the newline ending the last header.
    const std::string_view headers = cut == std::string_view::npos ? std::string_view() : bytes.substr(2, cut - 1);
    const std::string_view body = cut == std::string_view::npos ? bytes.substr(2) : bytes.substr(cut + 2);

    CDossekCloud cloud;
    cloud.TakeReply(status, headers, body);
    cloud.DidHttpRequestSucceed();
    // Taken again so that the FTP judge also starts from a newly taken reply.
    cloud.TakeReply(status, headers, body);
    cloud.DidFtpRequestSucceed();
    (void)CaseService::MaskServiceText(body);
    (void)CaseService::PercentEncode(std::wstring(body.begin(), body.end()));

    // The body as an inbox reply, in both list modes.
    pugi::xml_document inbox;
    if (inbox.load_buffer(body.data(), body.size())) {
        for (bool workflow : {false, true}) {
            CInboxModel model;
            model.Fill(inbox, workflow);
            for (size_t row = 0; row < model.Rows().size() && row < 64; ++row) {
                ServerCaseMetadata metadata;
                (void)model.GetCaseMetadata(int(row), L"/nonexistent-cache", L"/up", metadata);
                (void)model.RowOfKey(std::to_wstring(row + 1));
            }
        }
    }

    // The body as hand-off options, one per line.
    std::vector<std::wstring> lines;
    // The <= lets an empty body still yield one empty line; the loop ends because start moves past
    // the size after the last line.
    for (size_t start = 0; start <= body.size();) {
        size_t end = body.find('\n', start);
        if (end == std::string_view::npos)
            end = body.size();
        lines.emplace_back(body.begin() + long(start), body.begin() + long(end));
        start = end + 1;
    }
    static const char* const kNames[] = {"operation",   "serverId",    "userId",         "password",      "caseGuid",
                                         "incidentName", "formsetName", "dossekFilepath", "uploadFilepath"};
    HandOffRequest request;
    std::wstring password;
    std::vector<std::wstring> messages;
    ParseCloudToDesktopCmdLine(request, password, messages, [&](const std::string& name) {
        for (size_t i = 0; i < 9; ++i)
            if (name == kNames[i])
                return i < lines.size() ? lines[i] : std::wstring();
        return std::wstring();
    });
    (void)request.LocalPath(L"/nonexistent-user-folder");
    return 0;
}
