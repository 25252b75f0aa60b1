#pragma once
// Texts of the case service exchange: the log mask that hides passwords and the
// percent-encoding of query values.
#include <string>
#include <string_view>

namespace CaseService {

inline constexpr wchar_t kLogMask[] = L"********";

// text with every password hidden by kLogMask: the part of a credentials value after
// "|" or its encoded form "%7C", and the value after the word password followed by "=",
// "%3D", a blank or "%20" (letters in any case), each up to the next "&", blank, "%20",
// line end or the end of the text; and the argument of an FTP PASS command up to its
// line end.
std::wstring MaskServiceText(std::wstring_view text);
std::string MaskServiceText(std::string_view utf8);

// value as UTF-8 with every byte but letters, digits and "-._~" written as %XX.
std::wstring PercentEncode(std::wstring_view value);

} // namespace CaseService
