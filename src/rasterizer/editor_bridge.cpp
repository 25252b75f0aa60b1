/*
 * Builds the texts the program hands to the editor page: the options object carried in the page
 * URL, and script calls into the page. Caller JSON is parsed and written out again rather than
 * pasted in, so malformed text is refused before a call is built. Functions that can fail assign
 * out only as their last step, so a false result leaves it unchanged.
 */
#include "src/rasterizer/editor_bridge.h"

#include "platform/chromium/headless_chromium.h"
#include "src/rasterizer/rasterizer_protocol.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Rasterizer {

bool BuildEditorCreateOptions(std::string_view callerJson, const std::vector<std::string>& features,
                              const std::string& userId, const std::string& computerId, std::string& out)
{
    rapidjson::Document d;
    // Empty text is a parse error in rapidjson, so it is turned into an empty object by hand.
    if (callerJson.empty())
        d.SetObject();
    else
        d.Parse(callerJson.data(), callerJson.size());
    if (d.HasParseError() || !d.IsObject())
        return false;
    auto& a = d.GetAllocator();
    // A key the caller supplied wins whatever its value, even null. StringRef stores only a
    // pointer to the key, which is fine for the literals passed here but would not be for a
    // temporary string.
    auto add = [&](const char* key, rapidjson::Value v) {
        if (!d.HasMember(key))
            d.AddMember(rapidjson::StringRef(key), v, a);
    };
    // Copies the characters into the document's allocator, since the string passed in may be a
    // temporary that is gone before the document is written.
    auto str = [&](const std::string& s) { return rapidjson::Value(s.c_str(), rapidjson::SizeType(s.size()), a); };
    add("ready", rapidjson::Value("onEditorReady"));
    add("editorType", rapidjson::Value("editor"));
    add("serviceUrl", rapidjson::Value("no-server"));
    add("userId", str(userId.empty() ? "no-user" : userId));
    add("computerId", str(computerId));
    add("requestTimeout", rapidjson::Value(15000));
    add("showToolbar", rapidjson::Value(false));
    add("readOnlyMode", rapidjson::Value(false));
    add("maxLogExceptions", rapidjson::Value(20));
    add("beginZIndex", rapidjson::Value(50));
    add("maxImportedImageSize", rapidjson::Value(6250000));
    add("scaledJPEGImageQuality", rapidjson::Value(0.65));
    add("viewAreasEnabled", rapidjson::Value(true));
    add("localRasterizerEnabled", rapidjson::Value(true));
    add("showEmptyDiagramInfo", rapidjson::Value(false));
    add("desktopMode", rapidjson::Value(true));
    add("telemetryEnabled", rapidjson::Value(false));
    // A caller's own features list replaces the given one as a whole; the two are not merged.
    if (!d.HasMember("features")) {
        rapidjson::Value list(rapidjson::kArrayType);
        for (const auto& f : features)
            list.PushBack(str(f), a);
        d.AddMember("features", list, a);
    }
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    // For the input {"readOnlyMode":true} the output starts with that member, still true, followed
    // by the other defaults in the order they were added.
    d.Accept(w);
    out.assign(sb.GetString(), sb.GetSize());
    return true;
}

std::string EditorUrl(const std::string& createOptions)
{
    return "http://localhost/cef_editor.html?c=" + Base64EncodeWideUtf8(createOptions);
}

bool HostCallJson(std::string_view function, std::string_view argumentsJson, std::string& out)
{
    std::string args;
    // Parsing and rewriting ensures that the argument is one complete JSON value before it becomes
    // part of a script.
    if (!ReserializeJson(argumentsJson, args))
        return false;
    out = "window.korrin.cef." + std::string(function) + "(" + args + ");";
    return true;
}

std::string HostCallText(std::string_view function, std::string_view text)
{
    // Only the text is quoted; the function name goes in as it stands and so must be a plain
    // member name.
    return "window.korrin.cef." + std::string(function) + "(" + Chromium::JsonQuote(text) + ");";
}

bool ExecuteCommandCall(std::string_view command, std::string_view payloadJson, std::string& out)
{
    std::string args = Chromium::JsonQuote(command);
    // An empty payload gives a call with one argument, executeCommand("undo"); the payload { "a":
    // 1 } gives executeCommand("undo",{"a":1});
    if (!payloadJson.empty()) {
        std::string payload;
        if (!ReserializeJson(payloadJson, payload))
            return false;
        args += "," + payload;
    }
    out = "window.korrin.cef.executeCommand(" + args + ");";
    return true;
}

} // namespace Rasterizer
