#pragma once
// Wire format of the rasterizer service and the bridge helpers it shares with the editor.
//
// A message is a ZeroMQ multipart message of UTF-8 texts: requests have 3 parts (kind, id,
// body), replies 4 (kind, id, text, extra). A message is always read whole: missing parts
// read as empty, parts beyond the count are consumed and dropped, and a message with a part
// that is not well-formed UTF-8 is dropped whole.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <zmq.hpp>

namespace Rasterizer {

enum RasterizerError : int {
    kOk = 0,
    kJsonParseError = 9,
    kRasterizerError = 10,
    kOutputOpenError = 12,
    kOutputWriteError = 14,
    kTimeout = 18,
    kSocketInitError = 19,
    kBrowserInitError = 20,
    kNotReady = 21,
};

// Texts of codes 0..20; "Rasterizer error" for any other.
std::string GetRasterizerErrorText(int code);

inline constexpr const char* kRequestEndpoint = "inproc://rasterizer_request";
inline constexpr const char* kReplyEndpoint = "inproc://rasterizer_reply";
inline constexpr int kLingerMs = 500;

struct Message {
    std::vector<std::string> parts;  // exactly the count asked for
    size_t received = 0;             // parts that arrived (before padding)
    const std::string& kind() const { return parts[0]; }
};

// Sends the parts; "would block" drops the message silently (false). Other errors throw.
bool SendMessage(zmq::socket_t& socket, const std::vector<std::string_view>& parts);

// Reads one pending message without waiting. False when nothing is pending; a message with
// an ill-formed part is consumed and dropped (dropped set, false returned).
bool ReceiveMessage(zmq::socket_t& socket, size_t count, Message& out, bool* dropped = nullptr);

// True for well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsWholeUtf8(std::string_view bytes);

// Base64 (no line breaks) of the UTF-16LE bytes of text; characters above U+FFFF become
// surrogate pairs.
std::string Base64EncodeWide(std::wstring_view text);
std::string Base64EncodeWideUtf8(std::string_view utf8);

// An image value: Base64, optionally after a "data:...base64," prefix. False with
// errorText "export image missing error" or "export image decode error"; an empty value
// gives false and leaves errorText alone.
bool DecodeImageValue(std::string_view value, std::vector<uint8_t>& bytes, std::string& errorText);

// "message" of a JSON failure description, or "summary" when that is missing or empty
// (empty when neither is a text); a text that is not JSON leaves it unchanged. False
// (nothing written) for an empty failure text. The three-argument form also copies the
// failure text to raw.
bool ExtractErrorMessage(std::string_view json, std::string& text);
bool ExtractErrorMessage(std::string_view json, std::string& text, std::string& raw);

// Escapes raw U+2028 and U+2029 in JSON text (they can only occur inside strings).
void EscapeLineSeparators(std::string& json);
// Compact JSON of a JSON text with U+2028/U+2029 escaped; false when it does not parse.
bool ReserializeJson(std::string_view json, std::string& out);

// One member of a page request: its text when it is a JSON string, otherwise its JSON text.
struct JsonMember {
    bool present = false;
    bool isString = false;
    std::string text;
    // Characters for a string, empty for any other type.
    const std::string& AsText() const { static const std::string none; return isString ? text : none; }
    // Compact JSON of the member ("null" when absent).
    std::string ToJson() const;
};

// A parsed page request, stamped with the id of the browser that sent it. fromHost marks
// notices the host itself queues (a page can never set it).
struct PageRequest {
    int browserId = 0;
    bool fromHost = false;
    std::string editorType;
    std::string action;
    JsonMember requestId, argument, value;

    // The text must be a JSON object with a string "action" of at least one character.
    static bool Parse(std::string_view json, int browserId, PageRequest& out);
    // The "export" event: the image bytes of the value and the argument text; 0, or 10
    // with the decoder's error text.
    int getExportImage(std::vector<uint8_t>& bytes, std::string& argumentText, std::string& error) const;
};

} // namespace Rasterizer
