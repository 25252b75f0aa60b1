#pragma once
// Mobile case archives (.vqsm): a ZIP whose entry "export.xml" holds the case XML.
#include <string>

struct zip;

// Copies the archive's "export.xml" (found without regard to case) into a new temporary
// file, streamed; path receives it. On failure error receives the reason and no file is
// left. The error text is left as passed (empty) on success.
void ExtractArchiveExportXml(struct zip* archive, std::wstring& path, std::wstring& error);
// Opens the archive at archivePath and extracts as above; "Unable to open document file "
// + the path when it cannot be opened.
void ExtractArchiveExportXml(const std::wstring& archivePath, std::wstring& path, std::wstring& error);
