#pragma once
// kBrowseForFolder: the folder picker of the option pages and the case pages. Each picker
// starts afresh; a starting folder is also offered as a place in the dialog's side bar.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class wxDirDialog;
class wxWindow;

namespace ui {

class kBrowseForFolder {
public:
    // The title is loaded from the string table; no owner: the active window.
    kBrowseForFolder(wxWindow* owner, const std::wstring& initialPath, uint32_t titleId);
    ~kBrowseForFolder();
    kBrowseForFolder(const kBrowseForFolder&) = delete;
    kBrowseForFolder& operator=(const kBrowseForFolder&) = delete;

    // The chosen folder; empty when none was chosen.
    std::wstring Show();
    wxDirDialog& Dialog() { return *m_dialog; }
    // The folders the side bar offers besides the system's own places.
    std::vector<std::wstring> Places() const;

private:
    std::unique_ptr<wxDirDialog> m_dialog;
};

} // namespace ui
