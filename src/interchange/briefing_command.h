#pragma once
// The PowerPoint briefing command (40049): asks for the presentation file, writes the
// control file and starts the presentation generator with it, without waiting.
#include <functional>
#include <optional>
#include <string>

class CDossekDoc;

// A save dialog of an export: its title, the default extension, the proposed file
// name, the filter's description (pattern "*." + extension) and the start folder
// (empty: the system's default).
struct ExportSaveRequest {
    std::wstring title, defaultExtension, fileName, filterDescription, startFolder;
};
using ExportSaveDialog = std::function<std::optional<std::wstring>(const ExportSaveRequest&)>;
// The windows install the dialog; without one every export prompt is cancelled.
void SetExportSaveDialog(ExportSaveDialog dialog);
std::optional<std::wstring> AskExportSavePath(const ExportSaveRequest& request);

// The generator of the installation: install folder/Forms/utils/Parvex.
std::wstring BriefingGeneratorPath(const std::wstring& installFolder);

// Command 40049 on the case. bUI goes into the first log line only.
void CreatePowerPoint(CDossekDoc& doc, bool bUI);
