/*
 * Reads the Export definitions of an installed formset from XML, or two built-in ones when it has
 * none, and carries out the one picked by its position in that list. A run goes through
 * validation, then a file or folder prompt, then writing the case in the requested format, and
 * ends by starting a program or opening a file. The list is rebuilt on each run, so a position
 * stays right only while the definitions keep their order. The upload command is separate: it
 * writes the case as XML into a folder under the common documents and then opens a web address or
 * reports the file's path.
 */
#include "interchange/custom_exports.h"

#include <sys/stat.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/appdata_path.h"
#include "core/desktop_open.h"
#include "core/file_util.h"
#include "core/k_result.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/resource_path.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "interchange/briefing_command.h"
#include "interchange/briefing_export.h"
#include "interchange/case_conversions.h"
#include "interchange/program_launch.h"
#include "platform/cmd/msg_target.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"

namespace {

std::mutex g_folderDialogLock;
ExportFolderDialog g_folderDialog;

constexpr const wchar_t* kStandardExports =
    L"<Custom><Export Standard=\"GenericPdf\"/><Export Standard=\"GenericPpt\"/></Custom>";

std::wstring LowerExportText(std::wstring text)
{
    for (wchar_t& c : text)
        c = wchar_t(std::towlower(wint_t(c)));
    return text;
}

// The element at the path below the Export element (its copy in e); false when absent.
bool FindExportPath(XmlCursor& e, std::initializer_list<const wchar_t*> path)
{
    // Each lookup restarts at the top, so lookups can come in any order. On success the cursor
    // stays on the element found, and callers read its text, attributes or content from there
    // before the next lookup moves it.
    e.ResetPos();
    if (!e.FindElem())
        return false;
    // Each step goes one level down, so {Delivery, Format} finds Format inside Delivery. When a
    // deeper step fails, there is no going back to try a later sibling of the same name.
    for (const wchar_t* step : path) {
        e.IntoElem();
        if (!e.FindElem(step))
            return false;
    }
    return true;
}

// A missing element and an empty one both give empty text, so the callers treat either as not set.
std::wstring ExportPathText(XmlCursor& e, std::initializer_list<const wchar_t*> path)
{
    return FindExportPath(e, path) ? e.GetData() : std::wstring();
}

int ShowCommandOf(const std::wstring& text)
{
    const std::wstring t = LowerExportText(text);
    if (t == L"hide")
        return 0;
    if (t == L"normal")
        return 1;
    if (t == L"minimize")
        return 2;
    if (t == L"maximize")
        return 3;
    if (!t.empty() && t[0] >= L'0' && t[0] <= L'9') {
        // Parsing stops at the first character that is not a digit, so "3x" gives 3. Values over
        // 11 fall back to 1, as do numbers too long for a long, which wcstol clamps to its
        // maximum.
        const long n = std::wcstol(t.c_str(), nullptr, 10);
        return n >= 0 && n <= 11 ? int(n) : 1;
    }
    return 1;
}

// Every message of the exports and the upload, the success one too, has the error icon.
void ExportError(const std::wstring& text) { GetDossekDocHost().DisplayErrorBox(text); }

// Messages of the failing items of every form and attachment of the case.
std::vector<std::wstring> CaseValidationMessages(CDossekDoc& doc)
{
    std::vector<kValidationItem> items;
    doc.CollectValidationItems(32, items);
    std::vector<std::wstring> messages;
    for (const kValidationItem& item : items)
        messages.push_back(item.message);
    return messages;
}

std::wstring ReplaceToken(std::wstring text, std::wstring_view token, const std::wstring& value)
{
    return GlobalUtil::ReplaceAll(text, std::wstring(token), value);
}

// Later sources override earlier ones: the title, then the formatted case name if the case has no
// path yet, then the definition's own formula. A format call that fails leaves the earlier name in
// place and its error text is dropped. The product name fills in when nothing else gave a name.
std::wstring ProposedExportName(CDossekDoc& doc, const kFormsetExport& target)
{
    std::wstring name = doc.GetTitle(), errors;
    if (doc.GetPathName().empty()) {
        std::wstring caseName;
        if (doc.FormatDossekName(L"", caseName, errors))
            name = caseName;
    }
    if (!target.nameFormula.empty()) {
        std::wstring formatted;
        if (doc.FormatDossekName(target.nameFormula, formatted, errors))
            name = formatted;
    }
    if (name.empty())
        name = GetDossekDocHost().GetProductName();
    // The cut is at the last dot, wherever the name came from: "Case 1.2" becomes "Case 1". The
    // prefix is added afterwards, so dots in the prefix survive. The caller appends the extension.
    if (const size_t dot = name.rfind(L'.'); dot != std::wstring::npos)
        name.resize(dot);
    return target.namePrefix + name;
}

} // namespace

// Expects the cursor to stand on an Export element. A recognised Standard attribute fills just the
// key, menu text and prompt kind, and the child elements are then not read.
kFormsetExport::kFormsetExport(XmlCursor& xml)
{
    const std::wstring standard = LowerExportText(xml.GetAttrib(L"Standard"));
    if (standard == L"genericpdf" || standard == L"genericppt") {
        const bool pdf = standard == L"genericpdf";
        exportKey = pdf ? L"GenericPdf" : L"GenericPpt";
        menuText = LoadResString(pdf ? 40011 : 40049);
        promptKind = pdf ? 3 : 4;
        return;
    }
    XmlCursor e;
    // The element is parsed into its own cursor, so the lookups below don't disturb the caller's
    // loop over the Export elements. If this fails, the object keeps its defaults but still takes
    // its place in the list, which keeps later positions unchanged.
    if (!e.SetDoc(xml.GetSubDoc()))
        return;
    if (FindExportPath(e, {L"Validation", L"OnError"})) {
        // The mere presence of OnError turns validation on. Action "stop" gives 2, which ends the
        // export on failing items; anything else gives 1, which shows them and goes on.
        onErrorAction = LowerExportText(e.GetAttrib(L"Action")) == L"stop" ? 2 : 1;
        message = GlobalUtil::ReplaceAll(e.GetAttrib(L"Message"), L"\\n", L"\r\n");
    }
    menuText = ExportPathText(e, {L"MenuText"});
    exportKey = ExportPathText(e, {L"ExportKey"});
    // Without an explicit key, the menu text less its spaces serves: "Send To Lab" becomes
    // "SendToLab". The last used folder is stored under this key, so rewording such a menu text
    // loses the remembered folder.
    if (exportKey.empty())
        exportKey = GlobalUtil::RemoveChar(menuText, L' ');
    const std::wstring format = LowerExportText(ExportPathText(e, {L"Delivery", L"Format"}));
    // An unknown or missing format gives 0, meaning that no file is written for the program.
    deliveryFormat = format == L"ini" ? 1 : format == L"xml" ? 2 : format == L"dossek" ? 3 : 0;
    transform = ExportPathText(e, {L"Delivery", L"Transform"});
    formset = ExportPathText(e, {L"Delivery", L"Formset"});
    // File wins when a definition holds both a File and a Folder prompt.
    if (FindExportPath(e, {L"Prompt", L"Type", L"File"})) {
        promptKind = 1;
        saveAsDescription = ExportPathText(e, {L"Prompt", L"Type", L"File", L"SaveAsType", L"Description"});
        saveAsExtension = ExportPathText(e, {L"Prompt", L"Type", L"File", L"SaveAsType", L"Extension"});
        namePrefix = ExportPathText(e, {L"Prompt", L"Type", L"File", L"NamePrefix"});
        nameFormula = ExportPathText(e, {L"Prompt", L"Type", L"File", L"NameFormula"});
    } else if (FindExportPath(e, {L"Prompt", L"Type", L"Folder"})) {
        promptKind = 2;
    }
    promptHeading = ExportPathText(e, {L"Prompt", L"Heading"});
    defaultFolder = ExportPathText(e, {L"Prompt", L"DefaultFolder"});
    if (FindExportPath(e, {L"Delivery", L"XmlContent"}))
        xmlContent = e.GetElemContent();
    shellOperation = ExportPathText(e, {L"ShellExecute", L"Operation"});
    shellFile = ExportPathText(e, {L"ShellExecute", L"File"});
    shellParameters = ExportPathText(e, {L"ShellExecute", L"Parameters"});
    shellDirectory = ExportPathText(e, {L"ShellExecute", L"Directory"});
    showCmd = ShowCommandOf(ExportPathText(e, {L"ShellExecute", L"ShowCmd"}));
}

std::vector<std::shared_ptr<kFormsetExport>> ReadCustomExportDefinitions(const std::wstring& settingsXml)
{
    std::vector<std::shared_ptr<kFormsetExport>> out;
    XmlCursor xml;
    if (!settingsXml.empty() && xml.SetDoc(settingsXml) && xml.FindElem()) {
        xml.IntoElem();
        while (xml.FindElem(L"Export"))
            out.push_back(std::make_shared<kFormsetExport>(xml));
        // A single Export element is enough to replace the standard list. Empty or unparsable
        // settings, or settings without any Export, fall through to it.
        if (!out.empty())
            return out;
    }
    XmlCursor standard;
    standard.SetDoc(kStandardExports);
    standard.FindElem();
    standard.IntoElem();
    while (standard.FindElem(L"Export"))
        out.push_back(std::make_shared<kFormsetExport>(standard));
    return out;
}

// Appends to the vector without clearing it, so indexes match the positions OnCustomExport expects
// only if it was empty before the call.
void GetCustomExportDefinitions(CDossekDoc& doc, std::vector<std::shared_ptr<kFormsetExport>>& definitions)
{
    // A received case's embedded master is outside data: only an installed formset
    // defines programs to start.
    const std::optional<std::wstring> settings = GetDossekDocHost().GetInstalledFormsetProperty(
        doc.GetDocProperty(DocPropertyId::FormsetFileName), 9);
    for (auto& d : ReadCustomExportDefinitions(settings.value_or(std::wstring())))
        definitions.push_back(std::move(d));
}

// Applies from the next folder prompt on. With no dialog set, a folder prompt ends the export as
// if it had been cancelled.
void SetExportFolderDialog(ExportFolderDialog dialog)
{
    std::lock_guard lock(g_folderDialogLock);
    g_folderDialog = std::move(dialog);
}

void OnCustomExport(CDossekDoc& doc, int position)
{
    std::vector<std::shared_ptr<kFormsetExport>> list;
    GetCustomExportDefinitions(doc, list);
    if (position < 0 || size_t(position) >= list.size())
        return;
    // The reference points into an object owned by the local list, which therefore has to live
    // until the export is done.
    const kFormsetExport& target = *list[size_t(position)];
    BriefingHost& host = GetBriefingHost();
    CSettingsMgr* settings = host.Settings();

    if (target.onErrorAction != 0) {
        const std::vector<std::wstring> items = CaseValidationMessages(doc);
        if (!items.empty()) {
            std::wstring text = target.message.empty()
                                    ? GlobalUtil::FormatPlaceholders(LoadResString(8304), {target.menuText})
                                    : target.message;
            for (const std::wstring& m : items)
                text += L"\n" + m;
            ExportError(text);
            if (target.onErrorAction == 2)
                return;
        }
    }
    if (target.promptKind == 3 || target.promptKind == 4) {
        // The same number serves as the string id of the menu text and as the command sent to the
        // main frame.
        PostCommand(GetDossekDocHost().GetMainFrame(doc), target.promptKind == 3 ? 40011 : 40049);
        return;
    }
    std::wstring startFolder = target.defaultFolder;
    // A folder fixed by the definition takes precedence over the one remembered from the last run.
    if (startFolder.empty() && !target.exportKey.empty() && settings)
        startFolder = settings->GetProfileStringW(L"FolderLastUsed", target.exportKey, L"");
    std::wstring chosenFile, chosenFolder;
    if (target.promptKind == 1) {
        // The heading titles the folder prompt only; the save dialog keeps its own title.
        ExportSaveRequest request;
        request.defaultExtension = target.saveAsExtension;
        request.fileName = ProposedExportName(doc, target) + L"." + target.saveAsExtension;
        request.filterDescription = target.saveAsDescription;
        request.startFolder = startFolder;
        const std::optional<std::wstring> chosen = AskExportSavePath(request);
        if (!chosen || chosen->empty())
            return;
        chosenFile = *chosen;
        // For a file prompt the folder is needed only for remembering it; the program receives the
        // full file path instead.
        if (!target.exportKey.empty()) {
            kResourcePath parts;
            if (parts.SetPath(chosenFile))
                chosenFolder = parts.GetFolder();
        }
    } else if (target.promptKind == 2) {
        ExportFolderDialog dialog;
        {
            // The dialog is copied under the lock and called after its release, so an open dialog
            // doesn't block SetExportFolderDialog.
            std::lock_guard lock(g_folderDialogLock);
            dialog = g_folderDialog;
        }
        const std::optional<std::wstring> chosen = dialog ? dialog(target.promptHeading, startFolder) : std::nullopt;
        if (!chosen || chosen->empty())
            return;
        chosenFolder = *chosen;
        // "/data/out//" becomes "/data/out", while a lone "/" is kept because trimming it would
        // leave no path.
        while (chosenFolder.size() > 1 && (chosenFolder.back() == L'/' || chosenFolder.back() == L'\\'))
            chosenFolder.pop_back();
    }
    // Stored before anything is delivered, so the choice is remembered even if a later step fails.
    if (!chosenFolder.empty() && !target.exportKey.empty() && settings)
        settings->WriteProfileStringW(L"FolderLastUsed", target.exportKey, chosenFolder);

    const std::wstring program = host.ProgramFolder();
    // This format converts straight into the chosen file and opens the result in the host; the
    // shell settings play no part.
    if (target.deliveryFormat == 3) {
        const std::wstring transform = ReplaceToken(target.transform, L"&PgmFldr", program);
        kResult result;
        if (FileUtil::FileExists(transform)) {
            std::wstring error;
            if (Exec_ConvertDossek(doc, chosenFile, target.formset, transform, 0, error) == 1)
                host.OpenDocumentFile(chosenFile);
            else
                result = KRESULT(0).AddMessage(8306).ReplaceArg(error);
        } else {
            result = KRESULT(0).AddMessage(8305).ReplaceArg(transform);
        }
        if (result.Failed()) {
            if (GetDossekDocHost().HasUserInterface())
                ExportError(result.GetMessageText());
            else
                result.Log(Log::ERR);
        }
        return;
    }
    std::wstring file = ReplaceToken(target.shellFile, L"&PgmFldr", program);
    std::wstring directory = ReplaceToken(target.shellDirectory, L"&PgmFldr", program);
    const std::wstring destination = target.promptKind == 1 ? chosenFile : target.promptKind == 2 ? chosenFolder : L"";
    // Checked before the delivery is written, so a definition with nothing to start leaves no
    // temporary file behind.
    if (target.shellOperation.empty() || file.empty())
        return;
    std::wstring delivered;
    if (target.deliveryFormat == 2) {
        std::wstring xml;
        XmlCursor check;
        // The stored text must parse as XML before it is saved; otherwise the export ends without
        // starting the program.
        if (doc.StoreToXml(xml, target.xmlContent).Failed() || !check.SetDoc(xml))
            return;
        std::wstring error;
        if (!kAppdataPath::MakeTempFilePath(delivered, L"xml", host.TempLifetime(), error) || !check.Save(delivered))
            return;
    } else if (target.deliveryFormat == 1) {
        std::wstring logo, error;
        if (ExportToLegacyIni(doc, delivered, logo, error, L"") != 1)
            return;
    }
    // Parameters are split as the Windows run time splits them; each argument then
    // takes the tokens, so a chosen name stays one argument whatever it holds.
    std::vector<std::wstring> arguments = SplitWindowsCommandLine(target.shellParameters);
    // With parameters /f "&Destination" and the folder "/data/my cases", the program gets two
    // arguments, /f and /data/my cases. Replacing the token before splitting would break the path
    // at its space.
    for (std::wstring& a : arguments) {
        a = ReplaceToken(a, L"&PgmFldr", program);
        if (!destination.empty())
            a = ReplaceToken(a, L"&Destination", destination);
        if (!delivered.empty())
            a = ReplaceToken(a, L"&Delivery", delivered);
    }
    if (!destination.empty())
        directory = ReplaceToken(directory, L"&Destination", destination);
    // A definition whose File is just &Delivery thus opens the delivered file itself.
    if (!delivered.empty())
        file = ReplaceToken(file, L"&Delivery", delivered);
    struct stat st {};
    const std::string fileUtf8 = Unicode::ToUtf8(file);
    // Only a regular file with its owner's execute bit set is started as a program. Anything else,
    // a missing path included, goes to the desktop's opener, which gets neither the arguments nor
    // the directory.
    const bool executable = ::stat(fileUtf8.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
    if (executable)
        SpawnDetachedProgram(file, arguments, directory);
    else
        OpenWithDesktop(file);
}

UploadCommandState OnUpdateUploadToState(CDossekDoc& doc)
{
    const std::wstring formset = GetDossekDocHost().GetFormsetMasterProperty(doc, 1);
    // Only the first four letters count, in either case: "Birs2" passes and "MyBirs" does not.
    if (doc.GetDocType() == DocType_Case && formset.size() >= 4 &&
        LowerExportText(formset.substr(0, 4)) == L"birs")
        return {L"Upload to Indiana BIRS", true};
    return {L"Upload", false};
}

void OnUploadToState(CDossekDoc& doc)
{
    if (doc.GetPathName().empty()) {
        ExportError(LoadResString(5030));
        doc.DoFileSave();
        // The path is still empty if the save was cancelled or failed, and the upload file takes
        // its name from that path.
        if (doc.GetPathName().empty())
            return;
    }
    kResourcePath parts;
    if (!parts.SetPath(doc.GetPathName()))
        return;
    // The documents folder is made when missing, as the system's folder query does.
    const std::wstring documents = FileUtil::GetCommonDocumentsFolder();
    std::error_code made;
    // create_directories also returns false when the folder already exists, so only false together
    // with an error code ends the upload.
    if (documents.empty() || (!std::filesystem::create_directories(Unicode::ToUtf8(documents), made) && made))
        return;
    BriefingHost& host = GetBriefingHost();
    CSettingsMgr* settings = host.Settings();
    const std::wstring url = settings ? settings->GetProfileStringW(L"Upload", L"URL", L"") : std::wstring();
    std::wstring folderName =
        settings ? settings->GetProfileStringW(L"Upload", L"Folder", L"BIRS Upload") : std::wstring(L"BIRS Upload");
    // The setting names one folder under the documents folder, never a path elsewhere.
    if (const size_t slash = folderName.find_last_of(L"/\\"); slash != std::wstring::npos)
        folderName.erase(0, slash + 1);
    // Cutting at the last slash turns "a/b/Out" into "Out", but "x/.." into "..", which would be
    // the parent of the documents folder. Since XML files in the resulting folder are deleted
    // below, such names give way to the default.
    if (folderName.empty() || folderName == L"." || folderName == L"..")
        folderName = L"BIRS Upload";
    const std::wstring folder = FileUtil::JoinPath(documents, folderName);
    const std::filesystem::path folderPath(Unicode::ToUtf8(folder));
    std::error_code ec, createError;
    if (!std::filesystem::is_directory(folderPath, ec))
        std::filesystem::create_directory(folderPath, createError);
    if (!std::filesystem::is_directory(folderPath, ec)) {
        // The reason the folder could not be made, not that of the check after it.
        const std::error_code reason = createError ? createError : std::make_error_code(std::errc::not_a_directory);
        ExportError(GlobalUtil::FormatPlaceholders(LoadResString(5032), {folderName, folderName}) + L"\n\n" +
                    Unicode::FromUtf8(reason.message()));
        return;
    }
    // Clears out XML files left by earlier uploads, whatever the case of their extension, but
    // doesn't enter subfolders. This has to come before the new file is stored, or it would be
    // deleted too. A file that can't be removed is skipped without a message.
    for (const auto& entry : std::filesystem::directory_iterator(folderPath, ec)) {
        std::error_code ignored;
        const std::wstring ext = LowerExportText(Unicode::FromUtf8(entry.path().extension().string()));
        if (ext == L".xml" && entry.is_regular_file(ignored))
            std::filesystem::remove(entry.path(), ignored);
    }
    const std::wstring target = FileUtil::JoinPath(folder, parts.GetTitle() + L".xml");
    std::wstring error;
    if (!doc.StoreToLegacyFile(target, error)) {
        ExportError(error);
        return;
    }
    // Without a configured address, the user is told where the file lies instead.
    if (url.empty())
        ExportError(GlobalUtil::FormatPlaceholders(LoadResString(5123), {target}));
    else
        OpenUrlWithDesktop(url);
}
