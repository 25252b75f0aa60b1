#pragma once
// Texts that cross between the program and the editor page: the create options in the
// page URL and the host calls into the page.
#include <string>
#include <string_view>
#include <vector>

namespace Rasterizer {

// The caller's JSON object (empty text: {}) with every missing key of the editor's
// defaults appended in order; the caller's own members keep their values. False when the
// caller's text is not a JSON object.
bool BuildEditorCreateOptions(std::string_view callerJson, const std::vector<std::string>& features,
                              const std::string& userId, const std::string& computerId, std::string& out);

// "http://localhost/cef_editor.html?c=" + Base64 of the UTF-16LE create options.
std::string EditorUrl(const std::string& createOptions);

// "window.korrin.cef." + function + "(" + arguments + ");" where arguments is compact JSON
// (re-serialised, U+2028/U+2029 escaped). False when it does not parse.
bool HostCallJson(std::string_view function, std::string_view argumentsJson, std::string& out);
// A host call with one text argument, written as a JSON string literal.
std::string HostCallText(std::string_view function, std::string_view text);
// executeCommand with a command name and an optional JSON payload.
bool ExecuteCommandCall(std::string_view command, std::string_view payloadJson, std::string& out);

} // namespace Rasterizer
