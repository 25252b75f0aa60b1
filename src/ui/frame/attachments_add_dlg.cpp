/*
 * Lets the user pick several files in a chooser and turns their paths into items for the case
 * document. The constructor builds the wx dialog, AddSelectedFiles collects the paths after it has
 * been answered, and the static AddFiles does the checking and adding, so it can also run without
 * a dialog. Rejected paths are reported one at a time, while the accepted ones reach the document
 * in a single call.
 */
#include "ui/frame/attachments_add_dlg.h"

#include <filesystem>

#include <gtk/gtk.h>
#include <wx/filedlg.h>

#include "core/file_browse_item.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/resource_path.h"
#include "document/dossek_doc.h"
#include "platform/win32/unicode.h"
#include "ui/base/task_dialog.h"
#include "ui/frame/frame_hosts.h"

namespace ui {

namespace {

constexpr uint32_t kAddAttachTitle = 826, kAddAttachAllFiles = 402, kAddAttachPdfFiles = 403, kAddAttachImageFiles = 404,
                   kAddAttachVideoFiles = 405, kAddAttachAudioFiles = 406, kAddAttachImagePatterns = 407, kAddAttachVideoPatterns = 408,
                   kAddAttachAudioPatterns = 409, kAddAttachFileOpenError = 5195;
constexpr uint32_t kAddAttachIconError = 0x10;

// The error_code overload makes a missing or unreadable path come back as false instead of
// throwing from the constructor.
bool IsEvidenceFolder(const std::wstring& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(std::filesystem::path(Unicode::ToUtf8(path)), ec);
}

wxString AttachmentWildcard()
{
    struct Type {
        uint32_t name;
        std::wstring patterns;
    };
    const Type types[] = {{kAddAttachAllFiles, L"*.*"},
                          {kAddAttachImageFiles, LoadResString(kAddAttachImagePatterns)},
                          {kAddAttachPdfFiles, L"*.pdf"},
                          {kAddAttachAudioFiles, LoadResString(kAddAttachAudioPatterns)},
                          {kAddAttachVideoFiles, LoadResString(kAddAttachVideoPatterns)}};
    // wxFileDialog expects description and pattern pairs joined by "|", so two types give
    // "name|*.*|name|*.pdf". The order of the array is the order of the filter list, and its first
    // entry is the one preselected.
    std::wstring wildcard;
    for (const Type& t : types) {
        if (!wildcard.empty())
            wildcard += L"|";
        wildcard += LoadResString(t.name) + L"|" + PatternListToWildcard(t.patterns);
    }
    return wxString(wildcard);
}

} // namespace

std::wstring PatternListToWildcard(const std::wstring& patterns)
{
    std::wstring out, current;
    // Moves the collected pattern to the output, trimmed of blanks. A blank piece finds no first
    // character and adds nothing, so "*.png, *.jpg;;" becomes "*.png;*.jpg" without empty entries.
    auto flush = [&] {
        const size_t first = current.find_first_not_of(L" \t");
        const size_t last = current.find_last_not_of(L" \t");
        if (first != std::wstring::npos) {
            if (!out.empty())
                out += L";";
            out += current.substr(first, last - first + 1);
        }
        current.clear();
    };
    for (wchar_t c : patterns) {
        if (c == L';' || c == L',')
            flush();
        else
            current += c;
    }
    // The last pattern has no separator behind it, so it has to be flushed here or it would be
    // lost.
    flush();
    return out;
}

kAttachmentsAddDlg::kAttachmentsAddDlg(CDossekDoc& doc, wxWindow* parent, const std::wstring& evidenceFolder)
    : m_doc(doc)
{
    const bool startThere = IsEvidenceFolder(evidenceFolder);
    m_dialog = std::make_unique<wxFileDialog>(parent, wxString(LoadResString(kAddAttachTitle)),
                                              startThere ? wxString(evidenceFolder) : wxString(), wxString(),
                                              AttachmentWildcard(), wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
    // The evidence folder is also offered among the dialog's places.
    if (startThere)
        if (GtkWidget* widget = m_dialog->GetHandle(); widget && GTK_IS_FILE_CHOOSER(widget))
            gtk_file_chooser_add_shortcut_folder(GTK_FILE_CHOOSER(widget), Unicode::ToUtf8(evidenceFolder).c_str(),
                                                 nullptr);
}

kAttachmentsAddDlg::~kAttachmentsAddDlg() = default;

int kAttachmentsAddDlg::ShowModal() { return m_dialog->ShowModal(); }

bool kAttachmentsAddDlg::AddSelectedFiles()
{
    wxArrayString chosen;
    m_dialog->GetPaths(chosen);
    // A dialog answered without being shown (scripted) has its path in the common part.
    if (chosen.empty())
        m_dialog->wxFileDialogBase::GetPaths(chosen);
    std::vector<std::wstring> paths;
    for (const wxString& path : chosen)
        if (!path.empty())
            paths.push_back(ChosenPathOnDisk(path.ToStdWstring(), true));
    return AddFiles(m_doc, paths);
}

bool kAttachmentsAddDlg::AddFiles(CDossekDoc& doc, const std::vector<std::wstring>& paths)
{
    std::vector<kFileBrowseItemPtr> items;
    for (const std::wstring& path : paths) {
        // Only regular files are read: a device or a pipe would never end.
        std::error_code ec;
        kResourcePath location;
        // SetPath runs only after the path has proved to be a regular file. A failure of either
        // test takes the same route: message, log entry, next path.
        if (!std::filesystem::is_regular_file(std::filesystem::path(Unicode::ToUtf8(path)), ec) ||
            !location.SetPath(path)) {
            // The path takes the place of "%1"; a text without that mark is shown as it stands.
            std::wstring text = LoadResString(kAddAttachFileOpenError);
            if (const size_t at = text.find(L"%1"); at != std::wstring::npos)
                text.replace(at, 2, path);
            AppMessage(text, kAddAttachIconError);
            LOG_SCOPE(Log::ERR, "kAttachmentsAddDlg::AddSelectedFiles", L"Not a regular file: " + path);
            continue;
        }
        kResourcePath::FileDescription description;
        location.GetFileDescription(description);
        // A negative size is stored as 0.
        items.push_back(std::make_shared<kFileBrowseItem>(path, description.name, description.typeName,
                                                          std::max<int64_t>(description.size, 0)));
    }
    // With no usable path the document is not called at all, and the modified flag is set only
    // after the document has accepted the items.
    if (items.empty() || !doc.Attachments_Add(items, true, true, true, -1, false))
        return false;
    doc.SetModifiedFlag(true);
    return true;
}

} // namespace ui
