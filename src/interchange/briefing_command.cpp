/*
 * Turns a document into a presentation by asking for an output path, writing the document's data
 * to a control file and starting an external generator program with both paths. The save dialog is
 * a replaceable callback held in one mutex-guarded global; until one is installed, an export ends
 * just as if the user had cancelled. Paths are checked before the launch, and a failed check is
 * logged and shown through the document host. The generator gets a single argument with its parts
 * joined by "|", which is why no path may contain that character.
 */
#include "interchange/briefing_command.h"

#include <sys/stat.h>

#include <cwctype>
#include <filesystem>
#include <mutex>

#include "core/file_util.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "interchange/briefing_export.h"
#include "interchange/program_launch.h"
#include "platform/win32/unicode.h"

namespace {

// Guards g_exportDialog, which is read and replaced only under this lock.
std::mutex g_exportDialogLock;
ExportSaveDialog g_exportDialog;

constexpr const char* kPptScope = "CDossekDoc::CreatePowerPoint";

void PptLog(int severity, const std::wstring& text) { LOG_SCOPE(Log::Severity(severity), kPptScope, text); }

// False for a missing or unreadable path as well as for a plain file; stat follows links, so a
// link to a folder counts.
bool IsFolderPath(const std::wstring& path)
{
    struct stat st {};
    return ::stat(Unicode::ToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Compares character by character, so a match is exactly as long as the prefix and the caller can
// cut it off by size. An empty prefix matches nothing.
bool StartsWithNoCaseText(const std::wstring& text, const std::wstring& prefix)
{
    if (prefix.empty() || text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::towlower(wint_t(text[i])) != std::towlower(wint_t(prefix[i])))
            return false;
    return true;
}

void ShowPptError(const std::wstring& text) { GetDossekDocHost().DisplayErrorBox(text); }

} // namespace

void SetExportSaveDialog(ExportSaveDialog dialog)
{
    std::lock_guard lock(g_exportDialogLock);
    g_exportDialog = std::move(dialog);
}

std::optional<std::wstring> AskExportSavePath(const ExportSaveRequest& request)
{
    ExportSaveDialog dialog;
    {
        // Copy under the lock and call outside it: the dialog may stay open for long, and one that
        // calls SetExportSaveDialog would otherwise deadlock.
        std::lock_guard lock(g_exportDialogLock);
        dialog = g_exportDialog;
    }
    return dialog ? dialog(request) : std::nullopt;
}

std::wstring BriefingGeneratorPath(const std::wstring& installFolder)
{
    return FileUtil::JoinPath(FileUtil::JoinPath(FileUtil::JoinPath(installFolder, L"Forms"), L"utils"), L"Parvex");
}

void CreatePowerPoint(CDossekDoc& doc, bool bUI)
{
    BriefingHost& host = GetBriefingHost();
    PptLog(Log::INF, L"CreatePowerPoint: begin bUI=" + std::to_wstring(bUI ? 1 : 0));
    std::wstring name = doc.GetTitle();
    // A document without a path was never saved, so a formatted name is preferred; the title stays
    // if formatting fails or yields nothing.
    if (doc.GetPathName().empty()) {
        std::wstring caseName, errors;
        if (doc.FormatDossekName(L"", caseName, errors) && !caseName.empty())
            name = caseName;
    }
    // Only the last dot and what follows go: "Report.v2.abc" becomes "Report.v2". The export
    // extension is appended below.
    if (const size_t dot = name.rfind(L'.'); dot != std::wstring::npos)
        name.resize(dot);
    ExportSaveRequest request;
    request.title = LoadResString(832);
    request.defaultExtension = LoadResString(7050);
    request.fileName = name + L"." + request.defaultExtension;
    request.filterDescription = LoadResString(7051);
    if (CSettingsMgr* settings = host.Settings())
        request.startFolder = settings->GetProfileStringW(L"Folders", L"PowerPoint", L"");
    const std::optional<std::wstring> chosen = AskExportSavePath(request);
    if (!chosen || chosen->empty()) {
        PptLog(Log::INF, L"CreatePowerPoint: user canceled export dialog");
        return;
    }
    const std::wstring output = *chosen;
    PptLog(Log::INF, L"CreatePowerPoint: export path chosen=" + output);

    // The generator splits its one argument at "|": a path holding one cannot be passed.
    const std::wstring installFolder = host.ProgramFolder();
    const std::wstring utilFolder = host.UtilFolder();
    std::wstring templates = ExpandFolderTokens(host.FormsetMasterSetting(doc, L"PptTemplateFolder"));
    // Checked before anything is written. The control path and a redirected templates path are
    // built from these folders, so they need no check of their own.
    for (const std::wstring* path : std::initializer_list<const std::wstring*>{&output, &utilFolder, &templates})
        if (path->find(L'|') != std::wstring::npos) {
            PptLog(Log::WRN, L"CreatePowerPoint: a path holds \"|\": " + *path);
            ShowPptError(GlobalUtil::FormatPlaceholders(LoadResString(6787), {*path}));
            return;
        }

    std::wstring controlPath;
    if (!utilFolder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(Unicode::ToUtf8(utilFolder)), ec);
        // A fresh GUID for each export keeps one run from overwriting the control file of another.
        std::wstring uuid = GlobalUtil::NewGuidString();
        for (wchar_t& c : uuid)
            c = wchar_t(std::towupper(wint_t(c)));
        controlPath = FileUtil::JoinPath(utilFolder, L"tmp_PowerPointControlFile_" + uuid + L".ini");
    }
    std::wstring logoPath, errorText;
    // Zero means failure; without an error text it is only logged, and no box appears.
    if (ExportToLegacyIni(doc, controlPath, logoPath, errorText, output) == 0) {
        PptLog(Log::WRN, L"CreatePowerPoint: ExportToLegacyIni failed: " + errorText);
        if (!errorText.empty())
            ShowPptError(errorText);
        return;
    }
    const std::wstring generator = BriefingGeneratorPath(installFolder);
    if (installFolder.empty() || !FileUtil::FileExists(generator)) {
        PptLog(Log::WRN, L"CreatePowerPoint: missing PPT builder: " + generator);
        ShowPptError(GlobalUtil::FormatPlaceholders(LoadResString(6787), {generator}));
        return;
    }
    const std::wstring installForms = FileUtil::JoinPath(installFolder, L"Forms");
    // Templates under the install folder are taken from the same place under the utility folder:
    // with install folder /app and utility folder /data, /app/forms/ppt becomes /data/Forms/ppt.
    if (!utilFolder.empty() && StartsWithNoCaseText(templates, installForms)) {
        templates = FileUtil::JoinPath(utilFolder, L"Forms") + templates.substr(installForms.size());
        PptLog(Log::INF, L"CreatePowerPoint: redirected templates folder to ProgramData: " + templates);
    }
    // Runs after the redirect so that it tests the folder actually passed on. An empty setting is
    // allowed and leaves out the third part.
    if (!templates.empty() && !IsFolderPath(templates)) {
        PptLog(Log::WRN, L"CreatePowerPoint: templates folder missing: " + templates);
        ShowPptError(GlobalUtil::FormatPlaceholders(LoadResString(6787), {templates}));
        return;
    }
    // The order is fixed: output, control file, then optionally templates, as in
    // "/out/a|/data/c.ini|/data/Forms/ppt".
    std::wstring line = output + L"|" + controlPath;
    if (!templates.empty())
        line += L"|" + templates;
    PptLog(Log::INF, L"CreatePowerPoint: launching generator. Builder=" + generator);
    if (SpawnDetachedProgram(generator, {line}) > 0) {
        PptLog(Log::INF, L"CreatePowerPoint: generator launched successfully");
        return;
    }
    const std::wstring message = L"Failed to launch PowerPoint generator (ShellExecute code=" +
                                 std::to_wstring(errno) + L").";
    PptLog(Log::WRN, L"CreatePowerPoint: " + message);
    ShowPptError(message);
}
