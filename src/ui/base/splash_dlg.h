#pragma once
// The splash screen and the about box: template 1000 without a border, the picture
// "AppSplash.bmp" of the program folder, the notice line, the maker's name and the
// version in white over it.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <wx/bitmap.h>

#include "ui/base/ui_dialog.h"

namespace ui {

constexpr int kSplashTemplateId = 1000;

struct SplashInfo {
    std::filesystem::path appFolder;
    std::wstring version;
    bool rightToLeft = false;
    wxWindow* centreOver = nullptr; // the main window, or null for the screen
};

// Reads a bitmap file into a wx bitmap; nothing when it is missing or damaged.
std::optional<wxBitmap> LoadPicture(const std::filesystem::path& path);

class CSplashBase : public CUiDialog {
public:
    explicit CSplashBase(SplashInfo info);
    bool OnInitDialog() override;
    bool HasPicture() const { return m_picture.has_value(); }
    wxPoint PictureOrigin() const { return m_origin; }

protected:
    virtual void OnClick() = 0;
    SplashInfo m_info;
    std::optional<wxBitmap> m_picture;
    wxPoint m_origin;

private:
    void OnPaint(wxPaintEvent& event);
};

// Created visible; the application destroys it from its idle processing.
class CSplashScreenDlg : public CSplashBase {
public:
    // Creates, shows and paints the window; Ok() tells whether the template was built.
    explicit CSplashScreenDlg(SplashInfo info);
    bool Ok() const { return m_ok; }

protected:
    void OnClick() override { Hide(); }

private:
    bool m_ok = false;
};

// What the about box's maintenance keys do: asked through the program.
struct AboutActions {
    std::function<bool(const std::wstring& question)> askYesNo;
    std::function<std::wstring(const std::string& section)> toolXmlPath; // expanded
    std::function<bool()> deleteProfile;    // deletes the profile; later writes go elsewhere
    std::function<void()> closeMainWindow;  // posts WM_CLOSE to the main window
    std::function<bool(const std::wstring& path)> open; // default: OpenWithDefaultApp
};

class CAboutBox : public CSplashBase {
public:
    CAboutBox(SplashInfo info, AboutActions actions);
    // Builds the window and runs it modally; wxID_OK, or -1 when it cannot be built.
    int DoModal();
    // A maintenance key (wx key code); true when the box must close.
    bool HandleKey(int keyCode, bool ctrl, bool shift);

protected:
    void OnClick() override { EndModal(wxID_OK); }

private:
    AboutActions m_actions;
};

// Opens a file with the desktop's default application (xdg-open, not waited for).
bool OpenWithDefaultApp(const std::wstring& path);

} // namespace ui
