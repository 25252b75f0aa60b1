#pragma once
// What the model's shapes and form rows ask of the windows while the program runs:
// the image shape's host and the question before a row takes its diagrams with it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/doc_image_host.h"

class CSettingsMgr;
class wxFileDialog;

namespace ui {

// A message box with the system's type flags; the chosen button id.
using HostMessageBox = std::function<intptr_t(const std::wstring& text, uint32_t type)>;

class CFrameImageHost : public kDocImageHost {
public:
    CFrameImageHost(HostMessageBox box, CSettingsMgr* settings, std::function<bool()> propertiesMode)
        : m_box(std::move(box)), m_settings(settings), m_propertiesMode(std::move(propertiesMode))
    {
    }
    // Sent to the main frame with the text as a borrowed path payload.
    intptr_t SendMainMessage(int message, intptr_t wParam, const std::wstring& text) override;
    void ShowError(const std::wstring& text) override;
    void ShowInformation(const std::wstring& text) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    bool RunSaveDialog(ImageSaveRequest& request, std::wstring& chosen) override;
    std::wstring DefaultExportFolder() const override;
    bool IsPropertiesMode() const override { return m_propertiesMode && m_propertiesMode(); }

private:
    HostMessageBox m_box;
    CSettingsMgr* m_settings;
    std::function<bool()> m_propertiesMode;
};

// The toolkit's wildcard of a filter text "desc|pattern|...||".
std::wstring FilterToWildcard(const std::wstring& filter);
// A chosen file name without an extension gets the default one.
std::wstring WithDefaultExtension(const std::wstring& path, const std::wstring& extension);
// The extension of filter `index` (1-based) of "desc|*.ext|...||"; empty when its
// pattern is not a single "*.ext".
std::wstring FilterExtension(const std::wstring& filter, int index);

// The path a file dialog was answered with: the toolkit's chooser knows it once it was
// shown; a dialog answered without showing (scripted) has it in the common part only.
std::wstring ChosenFilePath(const wxFileDialog& dialog);
// A path the file dialog gave back, with the file's own bytes where its name is not
// UTF-8 (mustExist: the file is there, else its folder).
std::wstring ChosenPathOnDisk(const std::wstring& chosen, bool mustExist);

// The file prompts of the case commands over the main frame: Save As starts in the
// proposed file's folder with its name, offers the case files' filter, gives a name
// typed without an extension the case extension and asks before replacing; Open takes
// an existing file, starting in the start path's folder (the path itself when it names
// a folder). Nothing on Cancel.
std::optional<std::wstring> AskCaseSavePath(const std::wstring& proposed);
std::optional<std::wstring> AskCaseOpenPath(const std::wstring& start = {});
// A save-file dialog for one kind of file: the proposed name, the default extension
// (added when the chosen name has none) and the filter's description (pattern "*" +
// extension), and the title (empty: the toolkit's default).
std::optional<std::wstring> AskSaveFilePath(const std::wstring& proposed, const std::wstring& extension,
                                            const std::wstring& description, const std::wstring& title = {});
// A save dialog with the proposed name and a full filter ("PDF File|*.pdf"); the same
// rules as AskSaveFilePath (the default extension added, then asked before replacing).
std::optional<std::wstring> AskSaveFileFiltered(const std::wstring& proposed, const std::wstring& extension,
                                                const std::wstring& wildcard);
// The save dialog of an export: its title, the start folder (empty: the toolkit's
// default), the proposed file name, the default extension (added when the chosen name
// has none) and the filter's description; the filter's pattern is "*" + extension.
std::optional<std::wstring> AskExportSaveFile(const std::wstring& title, const std::wstring& startFolder,
                                              const std::wstring& fileName, const std::wstring& extension,
                                              const std::wstring& description);

// The prompts of Save Localized Copy: the localisation XML to read (any name ending in
// "xml"), starting in the formsets folder, and the formset file to write (".zkvt" added
// to a name without extension), starting at the proposed path when it names a folder,
// else in the formsets folder. Nothing on Cancel.
std::optional<std::wstring> PickLocalizationFile(const std::wstring& folder);
std::optional<std::wstring> PickLocalizedFormsetPath(const std::wstring& folder, const std::wstring& proposed);

// Asks before a row is deleted with the diagrams its views show, naming them; true
// only for Yes.
bool ConfirmRowDelete(const HostMessageBox& box, const std::wstring& rowName, const std::vector<std::wstring>& diagrams);

} // namespace ui
