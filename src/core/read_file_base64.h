#pragma once
// Whole-file Base64 text in the XML layout (CR LF first, CR LF after every 64 characters).
#include <iosfwd>
#include <string>

// Empties text; reads source from its start (rewinding before and after) and gives its
// bytes as Base64. False for an empty or unreadable source.
bool ReadFileToString(std::istream& source, std::wstring& text);
