#pragma once
// The web editor's file dialogs: the image export's save dialog with its options
// button, and the image options dialog it opens (template 1091).
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/base/ui_dialog.h"

class CSettingsMgr;
class XmlCursor;
class wxWindow;

namespace ui {

class CUpDownCtrl;

// Size, margin, resolution, JPEG quality and markers of an exported image.
struct ImageExportOptions {
    int width = 1200, height = 1200, margin = 10, ppi = 150;
    double jpegQuality = 0.75;
    bool includeMarkers = true;
};

// The image options (template 1091); the JPEG controls show for every type but the first.
class CImageExportDlg : public CUiDialog {
public:
    CImageExportDlg() : CUiDialog(1091) {}

    int formatIndex = 0;
    int width = 1200, height = 1200, margin = 10;
    int resolution = 150;
    int resolutionIndex = 1;
    std::wstring jpegQuality = L".75";
    int includeMarkers = 1;

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;

private:
    bool JpegShown() const;
    CUpDownCtrl* Spin(int id) const;
};

// The save dialog of an image export; with image options, its options button opens
// CImageExportDlg on the dialog's options (nothing is written to the settings).
class FileDlgExportDgm {
public:
    // Reads the options from [Export] of settings (null: defaults).
    FileDlgExportDgm(wxWindow* owner, std::wstring folder, bool imageOptions, CSettingsMgr* settings);

    // (name, pattern) pairs, e.g. a PNG type and "*.png".
    void SetFileTypes(std::vector<std::pair<std::wstring, std::wstring>> types) { m_types = std::move(types); }
    // 1-based, as the settings count the types.
    void SetFileTypeIndex(int index) { m_typeIndex = index; }
    void SetTitle(std::wstring title) { m_title = std::move(title); }
    void SetDefaultExtension(std::wstring extension) { m_defaultExtension = std::move(extension); }
    void SetFileName(std::wstring name) { m_fileName = std::move(name); }

    // Shows the dialog; true when the user chose a file.
    bool Show();
    // The chosen path, its extension one of the chosen type's; empty before a choice.
    const std::wstring& GetFilePath() const { return m_path; }
    const ImageExportOptions& Options() const { return m_options; }

    // The options button: the image options dialog over the current file type (0-based);
    // true when it was confirmed.
    bool RunImageOptions(wxWindow* parent, int formatIndex);

private:
    wxWindow* m_owner;
    std::wstring m_folder;
    bool m_imageOptions;
    std::vector<std::pair<std::wstring, std::wstring>> m_types;
    int m_typeIndex = 1;
    std::wstring m_title, m_defaultExtension, m_fileName, m_path;
    ImageExportOptions m_options;
    // The JPEG quality as the options dialog shows it (the setting's text at first).
    std::wstring m_jpegText = L".75";
};

// The save dialog of Save as Template: the diagram's label, group (a new one added with
// Add Group), description and keywords beside the file chooser. OK checks them and that
// the file lies in a template folder, writes them into the diagram's template metadata,
// saves the diagram and registers it; a failed check leaves the dialog open.
class FileDlgSaveAsTemplate {
public:
    // folders: template folder name -> path (each offered as a place; the last one is
    // where the dialog starts); groups: the template groups of the current locale.
    FileDlgSaveAsTemplate(wxWindow* owner, std::map<std::wstring, std::wstring> folders, XmlCursor& diagram,
                          const std::set<std::string>& groups);
    void SetTitle(std::wstring title) { m_title = std::move(title); }
    void SetFileType(std::wstring name, std::wstring pattern)
    {
        m_typeName = std::move(name);
        m_pattern = std::move(pattern);
    }
    void SetDefaultExtension(std::wstring extension) { m_defaultExtension = std::move(extension); }
    // Registers a saved template (its path) in the template database; false when it fails.
    void SetRegister(std::function<bool(const std::wstring& path, const std::wstring& group)> put)
    {
        m_register = std::move(put);
    }

    // Shows the dialog until a check passes (true: the template is written) or it is
    // cancelled (false).
    bool Show();

    // Add Group with the new-group text: a new entry of the group list, selected.
    void AddGroup(const std::wstring& text);
    // OK's checks and work on the current values; true when the dialog may close.
    bool OnFileOk(const std::wstring& path);
    const std::wstring& GetFilePath() const { return m_path; }

    std::wstring label, description, keywords, newGroup;
    // The group list: item id -> name, in id order; the selected item's id.
    std::map<unsigned, std::wstring> groupTable;
    unsigned selectedGroup = 100;

private:
    void WriteTemplateMetadata(const std::wstring& group);
    wxWindow* m_owner;
    std::map<std::wstring, std::wstring> m_folders;
    XmlCursor& m_diagram;
    std::wstring m_title, m_typeName, m_pattern, m_defaultExtension, m_path;
    std::function<bool(const std::wstring&, const std::wstring&)> m_register;
};

// The extension a strict save dialog gives `path` for the chosen pattern ("*.svg"):
// unchanged when it already ends in one of the pattern's extensions.
std::wstring WithTypeExtension(const std::wstring& path, const std::wstring& patterns);

} // namespace ui
