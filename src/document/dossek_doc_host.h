#pragma once
// What the case document asks of the application above it: the product's name and
// version text, reader mode, the browser's modified state, the busy indicator, the
// installed formset master's version and the template's read-only request. The shell
// installs its implementation; without one the defaults below answer.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/formset_master.h"
#include "platform/cmd/msg_target.h"

class CDossekDoc;
class CSettingsMgr;
class kDrawing;
class kWrkBk;
class XmlCursor;

class DossekDocHost {
public:
    virtual ~DossekDocHost() = default;
    virtual std::wstring GetProductName() const;
    virtual std::wstring GetVersionText() const { return L"8.1"; }
    // The application's title (product name, major and minor version).
    virtual std::wstring GetAppTitle() const { return GetProductName() + L" 8.1"; }
    virtual bool IsReaderMode() const { return false; }
    virtual bool HasUserInterface() const { return false; }
    // The document template asked for a read-only open of the file being opened.
    virtual bool TemplateRequestsReadOnly(const CDossekDoc& doc) const
    {
        (void)doc;
        return false;
    }
    // Tells the embedded browser whether any open document is modified.
    virtual void UpdateBrowserDocumentState() {}
    // A message box; by default (no user interface) the text is only logged.
    virtual void DisplayMessageBox(const std::wstring& text);
    // A message box with the error icon (a failed save); by default as DisplayMessageBox.
    virtual void DisplayErrorBox(const std::wstring& text) { DisplayMessageBox(text); }
    // A message box with the warning icon; by default as DisplayMessageBox.
    virtual void DisplayWarningBox(const std::wstring& text) { DisplayMessageBox(text); }
    // Writes the text to the log as a message box without a user interface would, also
    // when there is one.
    static void LogMessageBoxText(const std::wstring& text);
    // A question with Yes and No buttons and an exclamation icon; true for Yes. Without
    // a user interface the answer is No.
    virtual bool AskYesNo(const std::wstring& text)
    {
        (void)text;
        return false;
    }
    // One tick of the busy indicator when one is showing (the process's busy pump).
    virtual void TickBusy();
    // Lifetime of the pending docfile ([TempFiles] LifetimeDays), in seconds.
    virtual int64_t GetPendingDocfileLifetime() const { return 172800; }
    // Versions of the formset master embedded in the case or of the installed one;
    // nothing when that master cannot be had.
    virtual std::optional<kFormsetVersion> GetFormsetMasterVersion(CDossekDoc& doc, bool embedded)
    {
        (void)doc;
        (void)embedded;
        return std::nullopt;
    }
    // Formset file name (property 1) of the formset master embedded in the case or of
    // the installed one; empty when that master cannot be had.
    virtual std::wstring GetFormsetMasterFileName(CDossekDoc& doc, bool embedded)
    {
        (void)doc;
        (void)embedded;
        return {};
    }
    // Versions of the installed formset master of the document's formset only (a
    // formset master: its own); by default as GetFormsetMasterVersion(doc, false).
    virtual std::optional<kFormsetVersion> GetInstalledFormsetMasterVersion(CDossekDoc& doc)
    {
        return GetFormsetMasterVersion(doc, false);
    }
    // The folder of the installed formset files.
    virtual std::wstring GetFormsetsFolder() const { return {}; }
    // Formset version number (property 38) of the installed formset master of the
    // document's formset; 0 when there is none.
    virtual int GetInstalledFormsetVersion(CDossekDoc& doc)
    {
        (void)doc;
        return 0;
    }
    // Whether the template file at path may be edited and has a legacy twin beside it.
    virtual bool TemplateHasEditableLegacyTwin(const std::wstring& path)
    {
        (void)path;
        return false;
    }
    // A case is about to empty: whatever shows its scenes lets go of them.
    virtual void DocumentClosing(CDossekDoc& doc) { (void)doc; }
    // A case has closed (its storages released).
    virtual void DocumentClosed(CDossekDoc& doc) { (void)doc; }
    // Open case documents, the closing one included.
    virtual int GetOpenDocCount() { return 0; }
    // Ends the application's message loop with the exit code.
    virtual void PostQuit(int exitCode) { (void)exitCode; }
    // Whether the frame agrees to close.
    virtual bool CanCloseFrame(WinHandle frame)
    {
        (void)frame;
        return true;
    }
    // Deletes a closed document whose auto-delete flag was set (it is gone afterwards).
    virtual void DestroyDocument(CDossekDoc& doc) { (void)doc; }

    // ---- commands of the case document carried out above it ----
    // Export To XML (asks for the file, writes the case, shows a failure).
    virtual void ExportCaseXml(CDossekDoc& doc) { (void)doc; }
    // Create Schema XML of a saved formset master.
    virtual void CreateFormsetSchemaXml(CDossekDoc& doc) { (void)doc; }
    // The formset properties (custom false) or custom settings (true) of a formset
    // master in the form editor dialog.
    virtual void EditFormsetSettings(CDossekDoc& doc, bool custom)
    {
        (void)doc;
        (void)custom;
    }
    // The formset localisation XML written to a file the user picks.
    virtual void CreateLocalizationXml(CDossekDoc& doc) { (void)doc; }
    // A localised copy of the formset master.
    virtual void SaveLocalizedCopy(CDossekDoc& doc) { (void)doc; }

    // ---- saving ----
    // A move of a case file to its place begins (the "Saving" progress counts its delay
    // from here), has come this far (percent), and ends (EndMoveProgress closes it). The
    // progress shows when the move runs long and is less than half done.
    virtual void BeginMoveProgress() {}
    virtual void ShowMoveProgress(int percent) { (void)percent; }
    virtual void EndMoveProgress() {}
    // The user settings store; null: every setting reads as its default.
    virtual CSettingsMgr* GetUserSettings() { return nullptr; }
    // The web editors of the document's main frame store every ready diagram into it.
    virtual void StoreAllDiagrams(CDossekDoc& doc) { (void)doc; }
    // The save file dialog proposing proposedName; nothing when the user cancels.
    virtual std::optional<std::wstring> AskSaveAsPath(CDossekDoc& doc, const std::wstring& proposedName)
    {
        (void)doc;
        (void)proposedName;
        return std::nullopt;
    }
    // The save file dialog of Export To XML (XML documents) proposing proposedName;
    // nothing when the user cancels.
    virtual std::optional<std::wstring> AskXmlExportPath(CDossekDoc& doc, const std::wstring& proposedName)
    {
        (void)doc;
        (void)proposedName;
        return std::nullopt;
    }
    // The name the document template gives new documents.
    virtual std::wstring GetNewDocumentName() const { return {}; }
    // A property of the case's formset master (the embedded one, else the installed one).
    virtual std::wstring GetFormsetMasterProperty(CDossekDoc& doc, uint16_t id)
    {
        (void)doc;
        (void)id;
        return {};
    }
    // A copy of the form of the case's formset master named formName; null when there
    // is no such form.
    virtual std::unique_ptr<kDrawing> CloneFormsetMasterForm(CDossekDoc& doc, const std::wstring& formName);
    // The text of the row whose code is code in the system table named table; empty
    // when the table or the row is missing.
    virtual std::wstring GetSystemTableText(const std::wstring& table, const std::wstring& code)
    {
        (void)table;
        (void)code;
        return {};
    }
    // Value of a case-name formula ("=...") over the document's workbook; false with the
    // formula's error messages joined by newlines.
    virtual bool EvaluateNameFormula(CDossekDoc& doc, const std::wstring& formula, std::wstring& value,
                                     std::wstring& errors)
    {
        (void)doc;
        (void)formula;
        value.clear();
        errors = L"Formulas cannot be evaluated";
        return false;
    }
    // A task dialog with an error icon; the expanded information shows on request.
    virtual void DisplayTaskDialog(const std::wstring& instruction, const std::wstring& content,
                                   const std::wstring& expanded = {})
    {
        DisplayMessageBox(instruction + L"\n" + content + (expanded.empty() ? L"" : L"\n" + expanded));
    }
    // The template folders of the template database (name -> folder).
    virtual std::map<std::wstring, std::wstring> GetTemplateFolders() { return {}; }
    // Takes a written template file into the template database.
    virtual bool PutTemplateFile(const std::wstring& path)
    {
        (void)path;
        return false;
    }
    // The group a template saved at the path is filed under; empty outside template folders.
    virtual std::wstring GetTemplateFileGroup(const std::wstring& path)
    {
        (void)path;
        return {};
    }
    // Sends the message to the main frame of every open case.
    virtual void SendToDocumentFrames(UINT msg) { (void)msg; }
    // Forgets the loaded formsets and the cached formset tables.
    virtual void ClearFormsets() {}
    // Writes the text GUID report of a formset master beside its saved file.
    virtual void WriteFormsetGuidReport(CDossekDoc& doc) { (void)doc; }
    // Writes and shows the HTML GUID report of the saved formset master.
    virtual void CreateFormsetGuidReport(CDossekDoc& doc) { (void)doc; }
    // The Validate command: writes and shows the validation report of the document.
    virtual void ValidateDocument(CDossekDoc& doc) { (void)doc; }
    // Exports the workbook's diagrams as images for the saved path; true only when every
    // image file was written (without an image export nothing is written: false).
    virtual bool ExportDiagramsToImages(const std::wstring& path, kWrkBk* workbook, const std::wstring& folder)
    {
        (void)path;
        (void)workbook;
        (void)folder;
        return false;
    }
    // The application data folder (custom lists of older cases are written there).
    virtual std::wstring GetAppDataFolder() const;

    // ---- opening ----
    // The rendering library's conversion of one legacy drawing (its archive, class
    // record first) to SVG: 0 with the SVG text; 2 when the drawing cannot be loaded
    // (text: the message); 1 on any other failure. Without the library: 1.
    virtual int ConvertSingleDiagram(const std::vector<uint8_t>& block, bool withTemplateMetadata,
                                     std::wstring& text)
    {
        (void)block;
        (void)withTemplateMetadata;
        text.clear();
        return 1;
    }
    // Turns a workbook of diagrams only into a case; the default converts its legacy
    // diagrams with the document's template metadata and keeps the workbook.
    virtual bool ConvertDiagramWorkbookToDossek(CDossekDoc& doc, std::wstring& errorText);

    // ---- new cases ----
    // File names (property 1) of the installed formsets in list order, loading them
    // first when none is loaded.
    virtual std::vector<std::wstring> GetInstalledFormsetNames() { return {}; }
    // A property of the installed formset master whose file name (property 1) is
    // formsetFile, compared with letter case; nothing when no such master is installed.
    virtual std::optional<std::wstring> GetInstalledFormsetProperty(const std::wstring& formsetFile, uint16_t id)
    {
        (void)formsetFile;
        (void)id;
        return std::nullopt;
    }
    // Brings a document loaded for a new case in line with its formset.
    virtual void SyncFormset(CDossekDoc& doc, int flags)
    {
        (void)doc;
        (void)flags;
    }
    // Recalculates the streets of the scene's "Streets" layer, when it is a street
    // layer, with legacy intersections at the scene's drawing scale.
    virtual void RecalcLegacyStreets(kDrawing& scene) { (void)scene; }
    // The formset's custom settings for the case (errors reported).
    virtual void ApplyFormsetCustomSettings(CDossekDoc& doc) { (void)doc; }
    // The form rows and scene labels of a new case's workbook: the dynamic rows are
    // renumbered and the formulas readied, then the scene labels refreshed (cases only).
    virtual void PrepareFormRows(CDossekDoc& doc);
    // Applies a formset's scene properties and custom texts (LocText -> text) to a
    // scene of one of the case's workbooks: the scene and its items take the texts of
    // the localisation XML (form items of a case keep their values).
    virtual void ApplyFormsetProperties(CDossekDoc& doc, kWrkBk& workbook, kDrawing& scene, XmlCursor& formset,
                                        const std::map<std::wstring, std::wstring>& texts);
    // The application's current print setup text.
    virtual std::wstring GetCurrentPrintSetup() { return {}; }
    // Millisecond tick count at which the application started.
    virtual uint32_t GetStartupTickCount() const { return 0; }

    // The main frame of the document's first view; a null handle when there is none.
    virtual WinHandle GetMainFrame(CDossekDoc& doc)
    {
        (void)doc;
        return {};
    }
};

// The installed host (a default one when none is installed). Not owned.
DossekDocHost& GetDossekDocHost();
void SetDossekDocHost(DossekDocHost* host);
