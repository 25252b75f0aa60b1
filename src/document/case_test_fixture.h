/*
 * Gives a case test everything the document code expects around it, without the real application.
 * The document calls the host's overrides; these answer from plain fields the test fills
 * beforehand and note each recorded request in counters and lists the test reads afterwards.
 * CaseTest connects the parts: SetUp installs the string table and the host globally, and TearDown
 * takes the host out again before the members it points to are destroyed. NewCase then supplies a
 * small document that already has its pending file.
 */
#pragma once
// The fixture of the case-file tests: a temporary folder with a data folder and an
// installed formset, the messages the case roads show, and a host that records what
// the document asks of the application.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/text_util.h"
#include "document/doc_storage_test_util.h"
#include "document/docfile_files.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/drawing.h"
#include "drawing/workbook_coll.h"
#include "tests/support/wide_path.h"

namespace doc_test {

// The whole content of a file.
inline std::string ReadAll(const std::filesystem::path& p)
{
    // Binary mode keeps the bytes exactly as they are on disk. A file that cannot be opened reads
    // as an empty string, so a test that must tell missing from empty has to check existence
    // itself.
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Messages of the case roads, by string id.
inline std::wstring CaseTestString(uint32_t id)
{
    // Built once, on the first call. The ids StorageEnv also serves (5170, 6795, 7917) are
    // repeated here because CaseTest installs this function in place of StorageEnv's loader.
    static const std::map<uint32_t, std::wstring> strings = {
        {221, L"Warning: This document is read-only.  Any modifications you make cannot be saved!"},
        {5170, L"Unable to create user AppData folder"},
        {5195, L"Unable to open %1"},
        {6794, L"The file %1 is empty"},
        {6795, L"Activity (%1) failed in storage object: %2"},
        {6798, L"This file is read-only.\n(%1)\n\nPlease save the file to another name."},
        {6799, L"The %1 formset does not currently support the Save as XML output option."},
        {401, L"Custom template folders are an application option."},
        {5144, L"Unable to save template."},
        {8300, L"%1 is required."},
        {8301, L"The value of %1 must be selected from the dropdown list."},
        {8303, L"Essential form values must be entered before the dossek can be saved.\nPlease correct these validation issues:\n"},
        {40835, L"Unable to save template; the file is not in a Template Folder."},
        {41001, L"Unable to save file: \n(%1)\n\nPlease save the file to another name."},
        {7917, L"Storage file open failed: %1"},
        {7918, L"Storage file save failed: %1"},
        {8502, L"Dossek XML document creation failed. Items in error:"},
        {5100, L"Text Box"},
        {5883, L"%1 is unable to load the contents of file\n%2.\nThe file is corrupted or truncated."},
    };
    // An id without a row gives an empty text and no failure, so a test that checks the wording of
    // a further message needs its row added above.
    auto it = strings.find(id);
    return it == strings.end() ? std::wstring() : it->second;
}

// The application as the case tests see it.
struct CaseTestHost : DossekDocHost {
    std::filesystem::path formsets;
    // The same answer goes back for every template path.
    bool twin = true;
    int closed = 0;
    std::wstring GetProductName() const override { return L"Vistrel"; }
    std::wstring GetVersionText() const override { return L"8.1.0.12"; }
    std::wstring GetFormsetsFolder() const override { return W(formsets); }
    bool TemplateHasEditableLegacyTwin(const std::wstring&) override { return twin; }
    void DocumentClosed(CDossekDoc&) override { ++closed; }
    // The application's open cases (a test empties it before it ends).
    std::vector<std::unique_ptr<CDossekDoc>> openDocs;
    // PostQuit only records the exit code here, so a test can go through the quitting road and
    // carry on.
    std::vector<int> quits;
    bool frameAgrees = true;
    // Counts only the documents a test has moved into openDocs; one it still holds itself, as
    // NewCase returns it, is not included.
    int GetOpenDocCount() override { return int(openDocs.size()); }
    void PostQuit(int exitCode) override { quits.push_back(exitCode); }
    bool CanCloseFrame(WinHandle) override { return frameAgrees; }
    void DestroyDocument(CDossekDoc& doc) override
    {
        // Erasing the owning pointer deletes the document during this call, so the reference
        // passed in is dead afterwards. A document that is not in the list is left alone.
        std::erase_if(openDocs, [&](const std::unique_ptr<CDossekDoc>& d) { return d.get() == &doc; });
    }

    // ---- saving ----
    CSettingsMgr* settings = nullptr;
    std::optional<std::wstring> saveAsAnswer;        // the file dialog's answer
    std::vector<std::wstring> proposedNames;         // what the dialog proposed
    std::wstring newDocumentName;
    std::map<uint16_t, std::wstring> masterProperties;
    std::map<std::wstring, std::wstring> formulas;   // formula -> value ("!" + errors)
    std::vector<std::wstring> messages;              // message boxes and task dialogs
    std::map<std::wstring, std::wstring> templateFolders;
    bool putTemplateOk = true;
    std::vector<std::wstring> putTemplates;
    std::wstring templateGroup;
    std::vector<UINT> framesSent;
    int formsetsCleared = 0, guidReports = 0;
    std::vector<std::wstring> exports;
    WinHandle mainFrame;

    void DisplayMessageBox(const std::wstring& text) override { messages.push_back(text); }
    bool userInterface = false;  // false: a batch run, whose failures are logged
    bool HasUserInterface() const override { return userInterface; }
    int busyTicks = 0;
    void TickBusy() override
    {
        ++busyTicks;
        // The base class still does its own tick; the override only adds the count.
        DossekDocHost::TickBusy();
    }
    std::vector<std::wstring> errorBoxes;  // the boxes with the error icon (also in messages)
    // The text goes to both lists: messages keeps the order across all kinds of boxes, while
    // errorBoxes tells which of them carried the error icon.
    void DisplayErrorBox(const std::wstring& text) override
    {
        errorBoxes.push_back(text);
        messages.push_back(text);
    }
    std::vector<std::wstring> warningBoxes;  // the boxes with the warning icon (also in messages)
    void DisplayWarningBox(const std::wstring& text) override
    {
        warningBoxes.push_back(text);
        messages.push_back(text);
    }
    CSettingsMgr* GetUserSettings() override { return settings; }
    int diagramsStored = 0;
    void StoreAllDiagrams(CDossekDoc&) override { ++diagramsStored; }
    std::optional<std::wstring> AskSaveAsPath(CDossekDoc&, const std::wstring& proposed) override
    {
        // Recorded before the answer is given, so the proposal can be checked even when
        // saveAsAnswer is unset.
        proposedNames.push_back(proposed);
        return saveAsAnswer;
    }
    std::wstring GetNewDocumentName() const override { return newDocumentName; }
    std::wstring GetFormsetMasterProperty(CDossekDoc&, uint16_t id) override
    {
        // An id the test has not set reads as empty text, the same as a property set to nothing.
        auto it = masterProperties.find(id);
        return it == masterProperties.end() ? std::wstring() : it->second;
    }
    // The formset master's forms by name and its system tables (table -> code -> text).
    std::function<std::unique_ptr<kDrawing>(const std::wstring&)> masterForm;
    std::map<std::wstring, std::map<std::wstring, std::wstring>> systemTables;
    std::unique_ptr<kDrawing> CloneFormsetMasterForm(CDossekDoc&, const std::wstring& formName) override
    {
        // Without a masterForm function every form name yields null. With one, the caller owns the
        // drawing it returns.
        return masterForm ? masterForm(formName) : nullptr;
    }
    std::wstring GetSystemTableText(const std::wstring& table, const std::wstring& code) override
    {
        // An unknown table and an unknown code both give empty text. Using find rather than the
        // index operator keeps lookups from adding rows to the test's tables.
        auto t = systemTables.find(table);
        if (t == systemTables.end())
            return {};
        auto row = t->second.find(code);
        return row == t->second.end() ? std::wstring() : row->second;
    }
    bool EvaluateNameFormula(CDossekDoc&, const std::wstring& formula, std::wstring& value,
                             std::wstring& errors) override
    {
        // The index operator adds an empty entry for an unknown formula, which therefore succeeds
        // with an empty value. An entry such as "!Bad field" returns false with errors set to "Bad
        // field" and leaves value untouched.
        const std::wstring answer = formulas[formula];
        if (!answer.empty() && answer[0] == L'!') {
            errors = answer.substr(1);
            return false;
        }
        value = answer;
        return true;
    }
    std::vector<std::wstring> expandedTexts;  // the expanded information of each task dialog
    void DisplayTaskDialog(const std::wstring& instruction, const std::wstring& content,
                           const std::wstring& expanded = {}) override
    {
        // Both parts are joined into one entry: instruction "Save" and content "Failed" are stored
        // as "Save | Failed". The expanded text has its own list with one entry per task dialog,
        // even an empty one, so its indexes do not match those of messages.
        messages.push_back(instruction + L" | " + content);
        expandedTexts.push_back(expanded);
    }
    std::map<std::wstring, std::wstring> GetTemplateFolders() override { return templateFolders; }
    std::wstring GetTemplateFileGroup(const std::wstring&) override { return templateGroup; }
    bool PutTemplateFile(const std::wstring& path) override
    {
        // The path is noted before the result is returned, so refused attempts are listed too.
        putTemplates.push_back(path);
        return putTemplateOk;
    }
    void SendToDocumentFrames(UINT msg) override { framesSent.push_back(msg); }
    void ClearFormsets() override { ++formsetsCleared; }
    void WriteFormsetGuidReport(CDossekDoc&) override { ++guidReports; }
    bool ExportDiagramsToImages(const std::wstring& path, kWrkBk*, const std::wstring&) override
    {
        // Reports success without writing an image; only the requested path is kept.
        exports.push_back(path);
        return true;
    }
    WinHandle GetMainFrame(CDossekDoc&) override { return mainFrame; }
    std::filesystem::path appData;  // where lists of older cases are written
    std::wstring GetAppDataFolder() const override { return appData.empty() ? DossekDocHost::GetAppDataFolder() : W(appData); }
    // The legacy-diagram converter: every block handed over, with its metadata flag.
    std::function<int(const std::vector<uint8_t>&, std::wstring&)> convert;
    std::vector<bool> conversions;
    int ConvertSingleDiagram(const std::vector<uint8_t>& block, bool withMetadata, std::wstring& text) override
    {
        // The flag is noted whether or not a converter is set. Without one the result is 1 and
        // text stays as the caller passed it.
        conversions.push_back(withMetadata);
        return convert ? convert(block, text) : 1;
    }
    std::vector<int> moveProgress;
    // Begins and ends are counted separately, so a test can check that each progress display was
    // also closed, including after a failed move.
    int moveProgressBegins = 0, moveProgressEnds = 0;
    void BeginMoveProgress() override { ++moveProgressBegins; }
    void ShowMoveProgress(int percent) override { moveProgress.push_back(percent); }
    void EndMoveProgress() override { ++moveProgressEnds; }

    // ---- new cases ----
    std::vector<std::wstring> installedFormsets;
    int formsetSyncs = 0, streetRecalcs = 0, customSettings = 0;
    std::wstring currentPrintSetup;
    std::vector<std::wstring> GetInstalledFormsetNames() override { return installedFormsets; }
    // Versions of the embedded and the installed formset master (none: unknown).
    std::optional<kFormsetVersion> embeddedVersion, installedVersion;
    std::optional<kFormsetVersion> GetFormsetMasterVersion(CDossekDoc&, bool embedded) override
    {
        return embedded ? embeddedVersion : installedVersion;
    }
    // The embedded master's formset file name; unset: the case's own.
    std::optional<std::wstring> embeddedFileName;
    std::wstring GetFormsetMasterFileName(CDossekDoc& doc, bool embedded) override
    {
        // The override applies to the embedded master only. An embedded master without it reports
        // the document's own formset file name, and the installed one always reports empty text.
        if (embedded && embeddedFileName)
            return *embeddedFileName;
        return embedded ? doc.GetDocProperty(DocPropertyId::FormsetFileName) : std::wstring();
    }
    // Installed formset masters by file name: their properties.
    std::map<std::wstring, std::map<uint16_t, std::wstring>> installedMasters;
    std::optional<std::wstring> GetInstalledFormsetProperty(const std::wstring& name, uint16_t id) override
    {
        // The two kinds of miss differ: a master that is not installed gives no value at all,
        // while an installed one lacking the property gives empty text.
        auto master = installedMasters.find(name);
        if (master == installedMasters.end())
            return std::nullopt;
        auto it = master->second.find(id);
        return it == master->second.end() ? std::wstring() : it->second;
    }
    // Adds one only when flags is exactly 3; a call with other flags leaves no trace.
    void SyncFormset(CDossekDoc&, int flags) override { formsetSyncs += flags == 3; }
    void RecalcLegacyStreets(kDrawing&) override { ++streetRecalcs; }
    void ApplyFormsetCustomSettings(CDossekDoc&) override { ++customSettings; }
    std::wstring GetCurrentPrintSetup() override { return currentPrintSetup; }
    std::vector<std::wstring> formsetAppliedTo;  // scene names
    std::map<std::wstring, std::wstring> appliedTexts;
    void ApplyFormsetProperties(CDossekDoc&, kWrkBk&, kDrawing& scene, XmlCursor&,
                                const std::map<std::wstring, std::wstring>& texts) override
    {
        // Scene names pile up over the calls, but appliedTexts holds just the texts of the last
        // one.
        formsetAppliedTo.push_back(scene.GetName());
        appliedTexts = texts;
    }
};

// Member order matters. env is built from dir, and destruction runs backwards, so env removes its
// global hooks before the folder goes. host is destroyed last, after TearDown has already cleared
// the global host pointer, which is why openDocs must be empty by then.
class CaseTest : public ::testing::Test {
protected:
    CaseTestHost host;
    TempDir dir{"doc_case_test"};
    StorageEnv env{dir};

    void SetUp() override
    {
        // The fixture's constructor has already run StorageEnv's, so this later call decides which
        // loader the test uses.
        SetResStringLoader(CaseTestString);
        host.formsets = dir / "formsets";
        std::filesystem::create_directories(host.formsets);
        // The unnamed stream closes at the end of the statement, so the bytes are in the file
        // before any test code opens it.
        std::ofstream(host.formsets / "Traffic.zkvt", std::ios::binary) << "formset bytes";
        SetDossekDocHost(&host);
        // A short wait keeps tests of repeated opening fast; TearDown puts 500 back for whatever
        // runs next in the process.
        CDossekDoc::SetOpenRetryWait(1);
    }
    void TearDown() override
    {
        // Cleared even if the test did not do so itself, because a hook left behind would inject
        // faults into later tests and might refer to variables that are gone.
        DocfileFiles::SetFaultHook(nullptr);
        CDossekDoc::SetOpenRetryWait(500);
        SetDossekDocHost(nullptr);
    }

    // A new case of one form of the installed formset, with a pending docfile.
    static std::unique_ptr<CDossekDoc> NewCase()
    {
        auto doc = std::make_unique<CDossekDoc>();
        auto* form = new kDrawing(L"Page 1", DgmScale());
        form->SetProperty(82, L"1");
        doc->GetWorkbook()->Scenes().AddTail(form);
        doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        doc->SetDocProperty(DocPropertyId::FormsetFileName, L"Traffic.zkvt");
        std::wstring error;
        // EXPECT is used because ASSERT cannot appear in a function that returns a value. After a
        // failure the document is still returned and the test runs on.
        EXPECT_TRUE(doc->PreparePendingFile(error)) << Unicode::ToUtf8(error);
        return doc;
    }
};

} // namespace doc_test
