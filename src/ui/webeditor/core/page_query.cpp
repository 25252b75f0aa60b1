/*
 * Takes a page's request text through a fixed sequence: parse it, turn away one editor type, serve
 * the clipboard and conversion actions here, and hand what remains to the post callback. A file
 * drop has its argument rewritten just before posting, from the paths last stored in the router,
 * so those must be set before the query arrives. The address functions stand apart from the router
 * and swap one fixed prefix for another.
 */
#include "src/ui/webeditor/core/page_query.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace webeditor {

namespace {
// The closing slash is part of the match: localhost followed by a port differs at that character
// and is not taken for a program page.
constexpr const char* kProgramPagePrefix = "http://localhost/";

std::string SchemePagePrefix() { return std::string(kPageScheme) + "://localhost/"; }
} // namespace

std::string PageSchemeUrl(const std::string& programUrl)
{
    const std::string prefix = kProgramPagePrefix;
    if (programUrl.compare(0, prefix.size(), prefix) != 0)
        return programUrl;
    return SchemePagePrefix() + programUrl.substr(prefix.size());
}

std::string ProgramUrlOfPageScheme(const std::string& schemeUrl)
{
    const std::string prefix = SchemePagePrefix();
    if (schemeUrl.compare(0, prefix.size(), prefix) != 0)
        return {};
    return kProgramPagePrefix + schemeUrl.substr(prefix.size());
}

bool ResolveDroppedFileNames(const std::vector<std::string>& remembered, Rasterizer::PageRequest& request)
{
    if (!request.argument.isString)
        return false;
    rapidjson::Document doc;
    doc.Parse(request.argument.text.data(), request.argument.text.size());
    if (doc.HasParseError() || !doc.IsObject())
        return false;
    auto names = doc.FindMember("filenames");
    if (names == doc.MemberEnd() || !names->value.IsArray())
        return false;
    auto& list = names->value;
    size_t rewritten = 0;
    for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
        // A skipped element leaves the count short, so the whole rewrite is given up at the end.
        if (!list[i].IsString() || i >= remembered.size())
            continue;
        const std::string name(list[i].GetString(), list[i].GetStringLength());
        const std::string& path = remembered[i];
        // The path must be longer than the name and end with it: for "/home/u/a.png" and "a.png"
        // the last 5 of 13 characters are compared, from offset 8.
        if (path.size() > name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0) {
            // Passing the allocator makes the document copy the path.
            list[i].SetString(path.data(), rapidjson::SizeType(path.size()), doc.GetAllocator());
            ++rewritten;
        }
    }
    // Changes so far are in the parsed copy only, so leaving here keeps the request as it was. An
    // empty list passes, 0 being equal to 0.
    if (rewritten != list.Size())
        return false;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    request.argument.text.assign(buffer.GetString(), buffer.GetSize());
    return true;
}

void CPageQueryRouter::OnQuery(const std::string& requestText, int browserId, const Answer& answer)
{
    auto request = std::make_unique<Rasterizer::PageRequest>();
    if (!Rasterizer::PageRequest::Parse(requestText, browserId, *request)) {
        answer({});
        return;
    }
    // Rasterizer pages never run in an editor's browser: their requests go nowhere.
    if (request->editorType == "rasterizer") {
        answer({});
        return;
    }
    const std::string& action = request->action;
    if (action == "clipboard-get-content") {
        if (!clipboard_) {
            answer({});
            return;
        }
        // The read may run after OnQuery has returned, so it holds its own copy of the answer
        // callback. The clipboard is a plain pointer and must still exist then.
        auto read = [clipboard = clipboard_, answer] { answer(Rasterizer::ClipboardGetContent(*clipboard)); };
        if (defer_)
            defer_(std::move(read));
        else
            read();
        return;
    }
    if (action == "clipboard-set-content") {
        if (clipboard_ && request->value.present)
            Rasterizer::WriteWebShapesToClipboard(*clipboard_, request->value.ToJson());
        answer({});
        return;
    }
    // A value that is not a string falls through and is posted like any other action.
    if (action == "convert-legacy-diagram" && request->value.isString) {
        answer(convert_ ? convert_(request->value.text) : std::string());
        return;
    }
    if (action == "onDropOnCanvas")
        ResolveDroppedFileNames(dragged_, *request);
    // The action reference points into the request, so it must not be used after this move.
    if (post_)
        post_(std::move(request));
    answer({});
}

} // namespace webeditor
