#pragma once
// Plain text of rich text (RTF) as an edit control shows it: groups, control words and
// destinations that hold no visible text are dropped; paragraphs and line breaks become
// line feeds. A text that does not begin with "{\rtf" is taken as it stands.
#include <string>
#include <string_view>
#include <vector>

bool IsRtfText(std::wstring_view text);
std::wstring RtfToPlainText(std::wstring_view rtf);
// The lines of a text (rich or plain), without their line ends (CR LF, LF or CR).
std::vector<std::wstring> RichTextLines(std::wstring_view text);
