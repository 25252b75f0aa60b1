#pragma once
// The diagram-editor case archive (.vmrz): a ZIP file with "manifest.json"
// (SchemaVersion, Diagrams) and, per diagram id, "diagrams/<id>/diagram.svg" and
// "diagrams/<id>/metadata.json" (Title, Description). ConvertCaseArchive turns it into
// workbook XML (Workbook/diagramList/diagram with label, description and the SVG as
// CDATA) that the frame opens as a new case.
#include <cstdint>
#include <string>

class CXmlWriter;

// Largest item read from an archive.
inline constexpr uint64_t kCaseArchiveItemLimit = uint64_t(256) << 20;

// Writes the workbook XML through writer to xmlPath (an empty path becomes a temporary
// file whose path is given back). errorText is empty on success, else it says why.
void ConvertCaseArchive(CXmlWriter& writer, const std::wstring& archivePath, std::wstring& xmlPath,
                        std::wstring& errorText);

// An item's text: its bytes up to the first zero byte, decoded as UTF-8, or as
// Windows-1252 when they are not valid UTF-8. Names are matched without regard to case.
// Empty with errorText set when the item is missing, empty, too large or damaged.
std::wstring ReadArchiveItem(struct zip* archive, const std::wstring& name, const std::wstring& archivePath,
                             std::wstring& errorText);
