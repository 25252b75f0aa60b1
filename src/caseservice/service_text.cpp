/*
 * Prepares text for the log and values for requests. MaskServiceText walks once through the UTF-8
 * text, copies it, and puts the mask in place of whatever follows a password marker; the wide form
 * converts and calls the narrow one. PercentEncode works on its own.
 */
#include "caseservice/service_text.h"

#include "platform/win32/unicode.h"

namespace {

// Near the end of the text substr gives fewer than three characters, which simply do not match.
bool ServiceTextEndsSecret(std::string_view text, size_t at)
{
    const char c = text[at];
    return c == '&' || c == ' ' || c == '\r' || c == '\n' || c == '\t' || text.substr(at, 3) == "%20";
}

// The word has to be given in capitals, as only the text is folded. at must not exceed the text's
// size, or the subtraction wraps.
bool StartsNoCase(std::string_view text, size_t at, std::string_view word)
{
    if (text.size() - at < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char c = text[at + i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != word[i])
            return false;
    }
    return true;
}

} // namespace

namespace CaseService {

std::string MaskServiceText(std::string_view text)
{
    const std::string mask = Unicode::ToUtf8(kLogMask);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t secret = std::string_view::npos;
        bool toLineEnd = false;
        if (text[i] == '|') {
            secret = i + 1;
        } else if (text[i] == '%' && StartsNoCase(text, i, "%7C")) {
            secret = i + 3;
        } else if ((i == 0 || text[i - 1] == '\n' || text[i - 1] == ' ' || text[i - 1] == ':') &&
                   StartsNoCase(text, i, "PASS ")) {
            // An FTP password may hold blanks, so it runs to the end of the line.
            secret = i + 5;
            toLineEnd = true;
        } else if (StartsNoCase(text, i, "PASSWORD")) {
            // The option forms of a command line: password=, password%3D, "password "
            // and password%20 before the value.
            const size_t after = i + 8;
            // Without one of these joints, as in "passwords", the text is copied unchanged.
            for (std::string_view joint : {"=", "%3D", " ", "%20"})
                if (StartsNoCase(text, after, joint)) {
                    secret = after + joint.size();
                    break;
                }
        }
        if (secret == std::string_view::npos) {
            out += text[i++];
            continue;
        }
        out.append(text.substr(i, secret - i));
        size_t end = secret;
        while (end < text.size() && (toLineEnd ? text[end] != '\r' && text[end] != '\n' : !ServiceTextEndsSecret(text, end)))
            ++end;
        // An empty value, as in "password=&x=1", gets no mask; scanning goes on after the marker.
        if (end > secret) {
            out += mask;
            i = end;
        } else {
            i = secret;
        }
    }
    return out;
}

std::wstring MaskServiceText(std::wstring_view text)
{
    return Unicode::FromUtf8(MaskServiceText(std::string_view(Unicode::ToUtf8(text))));
}

// Meant for one value, not a whole address, since "/" and "%" are encoded too. A blank gives %20
// and é, two bytes in UTF-8, gives %C3%A9.
std::wstring PercentEncode(std::wstring_view value)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::wstring out;
    // The unsigned type keeps c >> 4 between 0 and 15 for bytes above 127.
    for (unsigned char c : Unicode::ToUtf8(value)) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += wchar_t(c);
        } else {
            out += L'%';
            out += wchar_t(kHex[c >> 4]);
            out += wchar_t(kHex[c & 15]);
        }
    }
    return out;
}

} // namespace CaseService
