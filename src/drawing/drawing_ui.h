#pragma once
// What the drawing and its layers ask of the user interface: message boxes, the
// one-line command prompt, the clipboard and posted window commands. The user
// interface installs its own; without one messages are dropped, prompts answer
// Cancel and the clipboard is empty.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/win_types.h"
#include "shapes/spoint.h"
#include "shapes/world_rect.h"

// Clipboard formats the drawing uses (system numbers; the registered ones are ours).
namespace ClipFormat {
inline constexpr uint32_t Sylk = 4;
inline constexpr uint32_t Dib = 8;
inline constexpr uint32_t EnhMetafile = 14;
inline constexpr uint32_t Shapes = 0xC101;    // the shape clipboard block
inline constexpr uint32_t Command = 0xC102;   // the command drag record
inline constexpr uint32_t Document = 0xC103;  // a whole case document
} // namespace ClipFormat

class kToolContext;

class kDrawingUi {
public:
    virtual ~kDrawingUi() = default;
    // A message box with the system's type flags (0x10: error icon).
    virtual void ShowMessage(const std::wstring& text, uint32_t flags) { (void)text, (void)flags; }
    // After every user action that ran and was recorded: the window of the action's
    // context (the first case's when it has none) brings its attribute panel in line.
    virtual void ActionDone(kToolContext& context) { (void)context; }
    // The wait cursor of a long operation.
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
    // A progress dialog without a cancel button: opened with a caption and a number of
    // steps, advanced one step at a time, closed.
    virtual void BeginProgress(const std::wstring& caption, int steps) { (void)caption, (void)steps; }
    virtual void StepProgress() {}
    virtual void EndProgress() {}
    // The one-line command prompt; true and the typed text on OK.
    virtual bool PromptText(const std::wstring& title, std::wstring& text)
    {
        (void)title, (void)text;
        return false;
    }
    // Puts blocks on the clipboard in one go (format, bytes); false when it cannot be
    // opened.
    virtual bool SetClipboard(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& items)
    {
        (void)items;
        return false;
    }
    virtual bool GetClipboard(uint32_t format, std::vector<uint8_t>& out)
    {
        (void)format, (void)out;
        return false;
    }
    virtual bool ClipboardHas(uint32_t format) { (void)format; return false; }
    // A WM_COMMAND (or other message) posted to the window of the event.
    virtual void PostCommand(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        (void)window, (void)message, (void)wParam, (void)lParam;
    }
    // After a settings change was recorded on a drawing: every case window and its views
    // take the changed settings (message 1858).
    virtual void SettingsChanged() {}
    // A command text for the window to run ("CMDID: n", paint texts, a drawing's
    // click command).
    virtual void RunCommandText(void* window, const std::wstring& text) { (void)window, (void)text; }
    // The measurement snap marker: a circle in line colour 0xFFFF00, weight 0, about the
    // snapped point; the window shows it as its feedback when it shows none.
    virtual void ShowSnapMarker(void* window, const SPoint& centre, int32_t radius)
    {
        (void)window, (void)centre, (void)radius;
    }
    // The lasso-zoom record (message 1734): the window zooms to the world rectangle.
    virtual void PostZoomRect(void* window, const WorldRect& r) { (void)window, (void)r; }
    // The save dialog: the default name, the default extension (lower case, no dot)
    // and the filter ("PDF File|*.pdf||"); it prompts before overwriting. True and
    // the chosen path on OK; false without a user interface.
    virtual bool ChooseSaveFile(const std::wstring& defaultName, const std::wstring& defaultExt,
                                const std::wstring& filter, std::wstring& path)
    {
        (void)defaultName, (void)defaultExt, (void)filter, (void)path;
        return false;
    }
    // The open dialog titled title for an existing file, with the filter as above. True
    // and the chosen path on OK; false without a user interface.
    virtual bool ChooseOpenFile(const std::wstring& title, const std::wstring& filter, std::wstring& path)
    {
        (void)title, (void)filter, (void)path;
        return false;
    }
    // The pointer's position in the client area of the window (device pixels); false
    // when it cannot be read.
    virtual bool GetCursorClientPos(void* window, POINT& at)
    {
        (void)window, (void)at;
        return false;
    }
    // Whether the Alt key is held in the window now (mouse events carry no Alt state).
    virtual bool IsAltKeyDown(void* window)
    {
        (void)window;
        return false;
    }
    // Asks the main frame of the window to add the file to the case as an attachment
    // (message 1775); the reference the attachment got, empty when none was added.
    virtual std::wstring AttachFileToCase(void* window, const std::wstring& path)
    {
        (void)window, (void)path;
        return {};
    }
};

// Installs the process-wide interface (null: the silent default); returns the previous.
kDrawingUi* SetDrawingUi(kDrawingUi* ui);
kDrawingUi& DrawingUi();
