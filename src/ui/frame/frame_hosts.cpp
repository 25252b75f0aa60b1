#include "ui/frame/frame_hosts.h"

#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

#include <wx/filedlg.h>
#include <wx/utils.h>

#include "core/file_util.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "platform/win32/unicode.h"
#include "ui/base/task_dialog.h"
#include "ui/base/ui_frame.h"
#include "core/fs_path.h"

namespace ui {

namespace {
constexpr uint32_t kMbIconError = 0x10, kMbIconInformation = 0x40, kMbIconQuestion = 0x20, kMbYesNo = 0x4;
constexpr intptr_t kMbIdYes = 6;
} // namespace

intptr_t CFrameImageHost::SendMainMessage(int message, intptr_t wParam, const std::wstring& text)
{
    CUiFrame* main = CUiFrame::MainFrame();
    if (!main)
        return 0;
    ValuePayload<std::wstring> path(text);
    return SendMsg(main, UINT(message), WPARAM(wParam), 0, &path);
}

void CFrameImageHost::ShowError(const std::wstring& text)
{
    if (m_box)
        m_box(text, kMbIconError);
}

void CFrameImageHost::ShowInformation(const std::wstring& text)
{
    if (m_box)
        m_box(text, kMbIconInformation);
}

void CFrameImageHost::BeginWaitCursor() { wxBeginBusyCursor(); }

void CFrameImageHost::EndWaitCursor()
{
    if (wxIsBusy())
        wxEndBusyCursor();
}

std::wstring ChosenFilePath(const wxFileDialog& dialog)
{
    const wxString chosen = dialog.GetPath();
    return (chosen.empty() ? dialog.wxFileDialogBase::GetPath() : chosen).ToStdWstring();
}

std::wstring FilterToWildcard(const std::wstring& filter)
{
    std::wstring w = filter;
    while (!w.empty() && w.back() == L'|')
        w.pop_back();
    return w;
}

std::wstring WithDefaultExtension(const std::wstring& path, const std::wstring& extension)
{
    if (extension.empty() || path.empty() || FileUtil::FsPathOf(path).has_extension())
        return path;
    return path + (extension.front() == L'.' ? L"" : L".") + extension;
}

std::wstring FilterExtension(const std::wstring& filter, int index)
{
    // Pairs of description and pattern; the pattern of pair `index` (1-based).
    std::vector<std::wstring> parts;
    size_t from = 0;
    for (size_t bar; (bar = filter.find(L'|', from)) != std::wstring::npos; from = bar + 1)
        parts.push_back(filter.substr(from, bar - from));
    parts.push_back(filter.substr(from));
    if (index < 1 || size_t(index) * 2 > parts.size())
        return {};
    const std::wstring& pattern = parts[size_t(index) * 2 - 1];
    if (pattern.size() < 3 || pattern.compare(0, 2, L"*.") != 0)
        return {};
    const std::wstring ext = pattern.substr(2);
    return ext.find_first_of(L"*?;. ") == std::wstring::npos ? ext : std::wstring();
}

bool CFrameImageHost::RunSaveDialog(ImageSaveRequest& request, std::wstring& chosen)
{
    long style = wxFD_SAVE | (request.overwritePrompt ? wxFD_OVERWRITE_PROMPT : 0);
    wxFileDialog dialog(CUiFrame::MainFrame(), wxString(wxFileSelectorPromptStr), wxString(request.initialFolder),
                        wxString(request.fileName), wxString(FilterToWildcard(request.filter)), style);
    if (request.filterIndex > 0)
        dialog.SetFilterIndex(request.filterIndex - 1);
    for (;;) {
        if (dialog.ShowModal() != wxID_OK)
            return false;
        // A name typed without an extension takes the chosen filter's, as the system's
        // save dialog gives it; the default one only when the filter names none.
        const int index = dialog.GetFilterIndex() + 1;
        std::wstring ext = FilterExtension(request.filter, index);
        if (ext.empty())
            ext = request.defaultExtension;
        const std::wstring typed = ChosenFilePath(dialog);
        const std::wstring path = WithDefaultExtension(typed, ext);
        // The dialog asked only about the typed name; a file named with the extension
        // added is asked about here, and No shows the dialog again.
        if (request.overwritePrompt && path != typed && FileUtil::FileExists(path) &&
            AppMessage(GlobalUtil::FormatPlaceholders(LoadResString(6361), {FileUtil::GetFileName(path)}),
                       kMbYesNo | kMbIconQuestion) != kMbIdYes) {
            dialog.SetPath(wxString(path));
            continue;
        }
        // The caller may turn the name down and keep the dialog open.
        if (request.onFileNameOK && request.onFileNameOK(path, index))
            continue;
        chosen = path;
        return true;
    }
}

std::wstring CFrameImageHost::DefaultExportFolder() const
{
    return m_settings ? m_settings->GetProfileStringW(L"Export", L"DefaultFolder", L"") : std::wstring();
}


// A file name that is not UTF-8 comes back from the toolkit with each undecodable byte
// as a private-use character (U+100000 plus the byte) or, where its conversion falls
// back, decoded whole as Latin-1, which names another file. The path is given back with
// the file's own bytes (escaped as the program keeps them): exactly in the first case;
// in the second when the Latin-1 bytes name what is there (the file, or the folder of a
// new one) and the decoded text does not.

std::wstring ChosenPathOnDisk(const std::wstring& decoded, bool mustExist)
{
    namespace fs = std::filesystem;
    constexpr uint32_t kByteBase = 0x100000;
    std::string bytes;
    bool mapped = false, latin1 = true;
    for (wchar_t c : decoded) {
        const uint32_t u = uint32_t(c);
        if (u >= kByteBase && u <= kByteBase + 0xFF) {
            bytes.push_back(char(u - kByteBase));
            mapped = true;
        } else {
            bytes += Unicode::ToUtf8(std::wstring(1, c));
        }
        latin1 = latin1 && u <= 0xFF;
    }
    if (mapped)
        return Unicode::FromUtf8Escaped(bytes);
    if (!latin1)
        return decoded;
    bytes.clear();
    for (wchar_t c : decoded)
        bytes.push_back(char(c));
    std::error_code ec;
    auto present = [&](const fs::path& p) { return mustExist ? fs::exists(p, ec) : fs::is_directory(p.parent_path(), ec); };
    if (present(fs::path(Unicode::ToUtf8(decoded))) || !present(fs::path(bytes)))
        return decoded;
    return Unicode::FromUtf8Escaped(bytes);
}

namespace {
// Runs a save dialog until a name is settled. A name typed without an extension gets
// the default one (as desktop save dialogs do); when that names an existing file the
// user is asked before it is replaced, and No shows the dialog again. Nothing on Cancel.
std::optional<std::wstring> RunSaveDialog(wxFileDialog& dialog, const std::wstring& extension)
{
    for (;;) {
        if (dialog.ShowModal() != wxID_OK)
            return std::nullopt;
        const std::wstring chosen = ChosenFilePath(dialog);
        if (chosen.empty())
            return std::nullopt;
        const std::wstring path = ChosenPathOnDisk(chosen, false);
        const std::wstring named = WithDefaultExtension(path, extension);
        if (named == path || !FileUtil::FileExists(named) ||
            AppMessage(GlobalUtil::FormatPlaceholders(LoadResString(6361), {FileUtil::GetFileName(named)}),
                       kMbYesNo | kMbIconQuestion) == kMbIdYes)
            return named;
        dialog.SetPath(wxString(named));
    }
}

std::unique_ptr<wxFileDialog> MakeSaveDialog(const std::wstring& title, const std::wstring& proposed,
                                             const std::wstring& wildcard)
{
    const std::filesystem::path path(Unicode::ToUtf8(proposed));
    return std::make_unique<wxFileDialog>(CUiFrame::MainFrame(), title.empty() ? wxString(wxFileSelectorPromptStr) : wxString(title),
                                          wxString::FromUTF8(path.parent_path().string()),
                                          wxString::FromUTF8(path.filename().string()), wxString(wildcard),
                                          wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
}
} // namespace

std::optional<std::wstring> AskCaseSavePath(const std::wstring& proposed)
{
    // The case template's filter name and extension (the fourth and fifth fields of its
    // document string).
    std::vector<std::wstring> fields;
    std::wistringstream doc(LoadResString(145));
    for (std::wstring field; std::getline(doc, field, L'\n');)
        fields.push_back(field);
    const std::wstring extension = fields.size() > 4 ? fields[4] : std::wstring();
    const std::wstring wildcard =
        extension.empty() ? wxString(wxFileSelectorDefaultWildcardStr).ToStdWstring() : fields[3] + L"|*" + extension;
    return RunSaveDialog(*MakeSaveDialog({}, proposed, wildcard), extension);
}

std::optional<std::wstring> AskSaveFilePath(const std::wstring& proposed, const std::wstring& extension,
                                            const std::wstring& description, const std::wstring& title)
{
    return RunSaveDialog(*MakeSaveDialog(title, proposed, description + L"|*" + extension), extension);
}

std::optional<std::wstring> AskSaveFileFiltered(const std::wstring& proposed, const std::wstring& extension,
                                                const std::wstring& wildcard)
{
    return RunSaveDialog(*MakeSaveDialog({}, proposed, wildcard), extension);
}

std::optional<std::wstring> AskExportSaveFile(const std::wstring& title, const std::wstring& startFolder,
                                              const std::wstring& fileName, const std::wstring& extension,
                                              const std::wstring& description)
{
    const std::wstring wildcard = extension.empty() ? wxString(wxFileSelectorDefaultWildcardStr).ToStdWstring()
                                                    : description + L"|*" + extension;
    std::unique_ptr<wxFileDialog> dialog = MakeSaveDialog(title, fileName, wildcard);
    if (!startFolder.empty())
        dialog->SetDirectory(wxString(startFolder));
    return RunSaveDialog(*dialog, extension);
}

std::optional<std::wstring> PickLocalizationFile(const std::wstring& folder)
{
    wxFileDialog dialog(CUiFrame::MainFrame(), L"Select the formset localization XML file for the target locale",
                        wxString(folder), wxString(), L"Localization XML File|*xml", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    const std::wstring chosen = ChosenFilePath(dialog);
    if (chosen.empty())
        return std::nullopt;
    return ChosenPathOnDisk(chosen, true);
}

std::optional<std::wstring> PickLocalizedFormsetPath(const std::wstring& folder, const std::wstring& proposed)
{
    const std::filesystem::path path(Unicode::ToUtf8(proposed));
    std::unique_ptr<wxFileDialog> dialog = MakeSaveDialog(L"Save Localized Formset As", proposed, L"Formset|*zkvt");
    if (!path.has_parent_path())
        dialog->SetDirectory(wxString(folder));
    return RunSaveDialog(*dialog, L"zkvt");
}

std::optional<std::wstring> AskCaseOpenPath(const std::wstring& start)
{
    // A folder opens as the dialog's folder; a file path in its folder, with its name.
    wxString folder, name;
    if (!start.empty()) {
        const std::filesystem::path path(Unicode::ToUtf8(start));
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) {
            folder = wxString::FromUTF8(path.string());
        } else {
            folder = wxString::FromUTF8(path.parent_path().string());
            name = wxString::FromUTF8(path.filename().string());
        }
    }
    wxFileDialog dialog(CUiFrame::MainFrame(), wxFileSelectorPromptStr, folder, name, wxFileSelectorDefaultWildcardStr,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    const std::wstring chosen = ChosenFilePath(dialog);
    if (chosen.empty())
        return std::nullopt;
    return ChosenPathOnDisk(chosen, true);
}

bool ConfirmRowDelete(const HostMessageBox& box, const std::wstring& rowName, const std::vector<std::wstring>& diagrams)
{
    if (!box)
        return false;
    std::wstring text = L"Deleting the row \"" + rowName + L"\" also deletes these diagrams:\n";
    for (const std::wstring& d : diagrams)
        text += L"\n    " + d;
    text += L"\n\nThis cannot be undone. Delete anyway?";
    return box(text, kMbYesNo | kMbIconQuestion) == kMbIdYes;
}

} // namespace ui
