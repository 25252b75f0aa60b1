#pragma once
// The case notes of a case file on disk, read without opening it in the editor: its
// workbook is loaded alone and its form items flagged as case notes answer
// "CASENOTES_GET" with their label and text.
#include <string>
#include <utility>
#include <vector>

namespace CaseSelect {

// (label, text) of every note with a label or a text; false when the file's workbook
// cannot be read, with the reason in error.
bool ReadCaseNotes(const std::wstring& path, std::vector<std::pair<std::wstring, std::wstring>>& notes,
                   std::wstring& error);

} // namespace CaseSelect
