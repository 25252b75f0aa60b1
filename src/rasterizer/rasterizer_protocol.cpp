/*
 * Carries requests, replies and page events between ZeroMQ sockets, JSON text and C++ records for
 * the rasterizer. Multipart messages are sent and received without waiting for a peer, and
 * incoming parts must be whole UTF-8 before a caller sees them. Page events arrive as JSON objects
 * and become PageRequest records, whose members keep either plain string text or serialized JSON
 * so they can be written out again later. An exported image travels in such a record as Base64 and
 * is decoded only when asked for. The functions share no mutable state; results and error texts go
 * through the caller's references.
 */
#include "src/rasterizer/rasterizer_protocol.h"

#include <cerrno>

#include "platform/chromium/headless_chromium.h"
#include "platform/win32/unicode.h"
#include "platform/xml/base64.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Rasterizer {

// The code is the index into the table, so 18 gives "Timeout occurred". A new text goes at the
// end, and the upper bound of 20 has to grow with it; codes outside the range get the general
// text.
std::string GetRasterizerErrorText(int code)
{
    static const char* const kTexts[] = {"",
                                         "Command option error",
                                         "Control data is incomplete",
                                         "Control file open error",
                                         "Control file write error",
                                         "CreateProcess failed",
                                         "CEF/dependency error",
                                         "",
                                         "Rasterizer execution failed",
                                         "JSON parse error",
                                         "Rasterizer error",
                                         "Image path must be specified",
                                         "Output file open error",
                                         "Output format unrecognized",
                                         "Output file write error",
                                         "SVG load error",
                                         "SVG file open error",
                                         "SVG parse error",
                                         "Timeout occurred",
                                         "Socket init error",
                                         "Rasterizer browser init error"};
    if (code < 0 || code > 20)
        return "Rasterizer error";
    return kTexts[code];
}

namespace {

// A signal (a browser child ending, a timer) may interrupt a call: it is repeated.
template <class F>
auto RetryInterrupted(F&& call)
{
    for (;;) {
        try {
            return call();
        } catch (const zmq::error_t& e) {
            // EINTR alone is retried; other socket errors leave as exceptions through SendMessage
            // and ReceiveMessage.
            if (e.num() != EINTR)
                throw;
        }
    }
}

} // namespace

// False means the message could not be queued at once; the caller decides whether to try again. An
// empty list sends nothing and still returns true.
bool SendMessage(zmq::socket_t& socket, const std::vector<std::string_view>& parts)
{
    for (size_t i = 0; i < parts.size(); ++i) {
        auto flags = zmq::send_flags::dontwait;
        // Each part but the last is flagged sndmore, which is what joins them into one message.
        if (i + 1 < parts.size())
            flags = flags | zmq::send_flags::sndmore;
        auto r = RetryInterrupted([&] { return socket.send(zmq::const_buffer(parts[i].data(), parts[i].size()), flags); });
        if (!r)
            return false;  // would block: dropped (ZeroMQ sends a message atomically)
    }
    return true;
}

// Strict check: stray continuation bytes, cut-off sequences, overlong forms, surrogates and values
// above U+10FFFF all fail. Empty text passes.
bool IsWholeUtf8(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        // Starting at 0xc2 rules out overlong two-byte forms, so only lengths 3 and 4 need the
        // range check after decoding.
        if (c >= 0xc2 && c <= 0xdf) {
            len = 2;
            cp = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            len = 3;
            cp = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xc0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 80 A8 starts as 0x02, becomes 0x80, then
            // 0x2028.
            cp = (cp << 6) | (p[i + k] & 0x3f);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10ffff)))
            return false;
        i += len;
    }
    return true;
}

// On success out.parts holds exactly count entries: missing parts stay empty and surplus ones are
// read but not stored or checked. With count 3 and a two-part message, the third entry is empty
// and received is 2. False means either that nothing was waiting or that a stored part was not
// UTF-8; only dropped tells these apart.
bool ReceiveMessage(zmq::socket_t& socket, size_t count, Message& out, bool* dropped)
{
    if (dropped)
        *dropped = false;
    out.parts.assign(count, std::string());
    out.received = 0;
    zmq::message_t part;
    auto r = RetryInterrupted([&] { return socket.recv(part, zmq::recv_flags::dontwait); });
    if (!r)
        return false;
    bool ok = true;
    size_t index = 0;
    for (;;) {
        if (index < count) {
            std::string_view bytes(static_cast<const char*>(part.data()), part.size());
            // A bad part does not end the loop: the remaining parts must still be read, or the
            // next call would take them for the start of a new message.
            if (!IsWholeUtf8(bytes))
                ok = false;
            else
                out.parts[index].assign(bytes);
        }
        ++index;
        if (!part.more())
            break;
        // The rest of a message is already there: ZeroMQ delivers messages whole.
        (void)RetryInterrupted([&] { return socket.recv(part, zmq::recv_flags::none); });
    }
    out.received = index;
    if (!ok) {
        out.parts.assign(count, std::string());
        if (dropped)
            *dropped = true;
        return false;
    }
    return true;
}

std::string Base64EncodeWide(std::wstring_view text)
{
    const std::string bytes = Unicode::ToUtf16LEBytes(text);
    return Base64::Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string Base64EncodeWideUtf8(std::string_view utf8)
{
    return Base64EncodeWide(Unicode::FromUtf8(utf8));
}

bool DecodeImageValue(std::string_view value, std::vector<uint8_t>& bytes, std::string& errorText)
{
    // bytes also keeps its old content here, unlike in the failures below, which leave it empty.
    if (value.empty())
        return false;  // the caller's error text stays as it is
    bytes.clear();
    // A data URL without the marker is decoded whole (and fails on its prefix).
    if (value.substr(0, 5) == "data:") {
        // The 7 is the length of "base64,". In "data:image/png;base64,AAAA" the marker is at 15,
        // so 22 characters go and "AAAA" is decoded.
        if (auto at = value.find("base64,"); at != std::string_view::npos)
            value.remove_prefix(at + 7);
    }
    if (!Base64::Decode(value, bytes)) {
        bytes.clear();
        errorText = "export image decode error";
        return false;
    }
    // Nothing decoded: an empty text, or white space only.
    if (bytes.empty()) {
        errorText = "export image missing error";
        return false;
    }
    return true;
}

namespace {

// False when the value cannot be written: the parser reads numbers beyond the double
// range as infinity, which JSON cannot hold.
bool ToJsonText(const rapidjson::Value& v, std::string& out)
{
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    if (!v.Accept(w))
        return false;
    out.assign(sb.GetString(), sb.GetSize());
    return true;
}

// An absent member is no failure: m is left as passed in and the result is true. Strings are
// stored unquoted and other values as JSON text, so isString must be consulted before the text is
// written out again.
bool TakeMember(rapidjson::Value& object, const char* name, JsonMember& m)
{
    auto it = object.FindMember(name);
    if (it == object.MemberEnd())
        return true;
    m.present = true;
    if (it->value.IsString()) {
        m.isString = true;
        m.text.assign(it->value.GetString(), it->value.GetStringLength());
        return true;
    }
    return ToJsonText(it->value, m.text);
}

} // namespace

// Replaces raw U+2028 and U+2029 by their escapes. JSON allows them inside strings, but older
// JavaScript engines treat them as line ends there, which breaks a script containing the text. In
// valid JSON they occur only within strings, so the escape keeps the value unchanged.
void EscapeLineSeparators(std::string& json)
{
    for (size_t at = 0; (at = json.find("\xE2\x80", at)) != std::string::npos;) {
        if (at + 2 < json.size() && (json[at + 2] == '\xA8' || json[at + 2] == '\xA9')) {
            json.replace(at, 3, json[at + 2] == '\xA8' ? "\\u2028" : "\\u2029");
            at += 6;
        } else {
            at += 2;
        }
    }
}

// Parsing and writing again proves the text is one complete JSON value and drops the white space
// between tokens. On failure out is not changed.
bool ReserializeJson(std::string_view json, std::string& out)
{
    rapidjson::Document d;
    d.Parse(json.data(), json.size());
    if (d.HasParseError() || !ToJsonText(d, out))
        return false;
    EscapeLineSeparators(out);
    return true;
}

// The result can stand directly as a JSON value: an absent member becomes null, a string is quoted
// again, and other values are already JSON.
std::string JsonMember::ToJson() const
{
    if (!present)
        return "null";
    if (isString)
        return Chromium::JsonQuote(text);
    std::string out = text;
    EscapeLineSeparators(out);
    return out;
}

// False only for empty input, with text and raw untouched. Otherwise raw receives the whole input,
// even when it does not parse.
bool ExtractErrorMessage(std::string_view json, std::string& text, std::string& raw)
{
    if (json.empty())
        return false;
    rapidjson::Document d;
    d.Parse(json.data(), json.size());
    // Not JSON: the message stays as it was.
    if (!d.HasParseError()) {
        // "message", else "summary", as text: a failure without either leaves an empty message.
        text.clear();
        if (d.IsObject()) {
            for (const char* name : {"message", "summary"}) {
                auto it = d.FindMember(name);
                // An empty or non-string "message" is passed over, so
                // {"message":"","summary":"bad"} yields "bad".
                if (it != d.MemberEnd() && it->value.IsString() && it->value.GetStringLength() > 0) {
                    text.assign(it->value.GetString(), it->value.GetStringLength());
                    break;
                }
            }
        }
    }
    raw.assign(json.data(), json.size());
    return true;
}

bool ExtractErrorMessage(std::string_view json, std::string& text)
{
    std::string raw;
    return ExtractErrorMessage(json, text, raw);
}

// Needs a JSON object with a non-empty string "action"; other members are optional. The browser id
// comes from the caller and fromHost is not read from the JSON, so page text can set neither.
bool PageRequest::Parse(std::string_view json, int browserId, PageRequest& out)
{
    out = PageRequest();
    rapidjson::Document d;
    d.Parse(json.data(), json.size());
    if (d.HasParseError() || !d.IsObject())
        return false;
    JsonMember editorType, action;
    TakeMember(d, "action", action);
    if (!action.isString || action.text.empty())
        return false;
    TakeMember(d, "editorType", editorType);
    out.browserId = browserId;
    out.action = std::move(action.text);
    out.editorType = editorType.AsText();
    if (!TakeMember(d, "requestId", out.requestId) || !TakeMember(d, "argument", out.argument) ||
        !TakeMember(d, "value", out.value)) {
        // Clears the fields already filled, so a failed parse leaves a default record.
        out = PageRequest();
        return false;
    }
    return true;
}

// argumentText is written only on success. With an empty value, error keeps what the caller put
// there, so a caller should preset it.
int PageRequest::getExportImage(std::vector<uint8_t>& bytes, std::string& argumentText, std::string& error) const
{
    if (!DecodeImageValue(value.AsText(), bytes, error))
        return kRasterizerError;
    argumentText = argument.AsText();
    return kOk;
}

} // namespace Rasterizer
