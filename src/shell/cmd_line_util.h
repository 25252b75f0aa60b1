#pragma once
// Text helpers of the command line: the Windows splitting rules, the inverse joining,
// the URL-scheme cleansing and the masking of the password option in logged texts.
#include <string>
#include <string_view>
#include <vector>

namespace CmdLineUtil {

// Splits a command line the Windows way: blanks and tabs outside double quotes end a
// word; 2n backslashes before a quote give n backslashes and the quote opens or closes
// quoting; 2n+1 backslashes before a quote give n backslashes and a literal quote;
// other backslashes are literal. "" gives an empty word.
std::vector<std::string> SplitWinCmdLine(std::string_view cmdLine);

// Joins words into one command line that SplitWinCmdLine splits back into the same words.
std::wstring JoinWinCmdLine(const std::vector<std::wstring>& words);

// URL schemes of web-page requests, in the order they are searched.
const std::vector<std::wstring>& UrlSchemes();

// The first scheme of UrlSchemes() that occurs in the text (case-sensitive); empty if none.
std::wstring FindUrlScheme(std::wstring_view text);

struct CleansedUrl {
    std::wstring firstWord; // up to and including the first blank, before "%20" decoding
    std::wstring text;      // the cleansed command-line text
};
// The text after a URL scheme: from the first "--" on, "%20" and "%22" decoded, pairs of
// quotes removed, trimmed, and closed with one double quote.
CleansedUrl CleanseUrlText(std::wstring_view afterScheme);

// The text with the value of the password option replaced by "********": the value
// after the word password, or after "--" and any prefix of it of two or more letters,
// when it follows blanks, "=", "%20" or "%3D" (letters in any case). A quoted value runs
// to its closing quote; otherwise the first word is the value whatever it looks like,
// and further words run to the next option.
std::wstring MaskPassword(std::wstring_view text);
// The values MaskPassword hides in text.
std::vector<std::wstring> PasswordValues(std::wstring_view text);
// MaskPassword, then every occurrence of a secret of three or more characters replaced
// by "********" (a message that echoes a value without the word password).
std::wstring MaskSecrets(std::wstring_view text, const std::vector<std::wstring>& secrets);

} // namespace CmdLineUtil
