#pragma once
// A formset's export targets ("Export" elements of its master's settings XML) and
// running them: validation, a file or folder prompt, the delivered file (control
// file, XML export or converted case) and the program started with it; the state
// upload of a case as XML.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CDossekDoc;
class XmlCursor;

// One export target of a formset.
struct kFormsetExport {
    int onErrorAction = 0; // 0 no validation, 1 warn, 2 stop
    std::wstring message, exportKey, menuText, promptHeading, defaultFolder, saveAsDescription, saveAsExtension,
        namePrefix, nameFormula, transform, formset, xmlContent;
    int promptKind = 0;     // 1 file, 2 folder, 3 standard PDF, 4 standard presentation
    int deliveryFormat = 0; // 1 control file, 2 XML, 3 converted case
    std::wstring shellOperation, shellFile, shellParameters, shellDirectory;
    int showCmd = 1;

    kFormsetExport() = default;
    // Reads the "Export" element at the cursor's main position (left there).
    explicit kFormsetExport(XmlCursor& xml);
};

// The targets of the case's formset in element order: from the installed formset's
// settings, else (no installed formset, no "Export" element, or settings that do not
// parse) the standard PDF and presentation targets. Appends.
void GetCustomExportDefinitions(CDossekDoc& doc, std::vector<std::shared_ptr<kFormsetExport>>& definitions);
// The targets read from a settings XML text; the standard pair when it has none.
std::vector<std::shared_ptr<kFormsetExport>> ReadCustomExportDefinitions(const std::wstring& settingsXml);

// The folder prompt of an export (its heading and start folder); the windows install it.
using ExportFolderDialog = std::function<std::optional<std::wstring>(const std::wstring& heading,
                                                                    const std::wstring& startFolder)>;
void SetExportFolderDialog(ExportFolderDialog dialog);

// Runs the target at position (0-based) of the case's definitions; nothing outside.
void OnCustomExport(CDossekDoc& doc, int position);

// Upload command state: "Upload to Indiana BIRS" and enabled for a case of a formset
// whose file name begins with "BIRS", else "Upload" and disabled.
struct UploadCommandState {
    std::wstring text;
    bool enabled = false;
};
UploadCommandState OnUpdateUploadToState(CDossekDoc& doc);
// Writes the case as XML into the upload folder under the documents folder (emptied of
// XML files first) and opens the upload page, or tells that the file is ready.
void OnUploadToState(CDossekDoc& doc);
