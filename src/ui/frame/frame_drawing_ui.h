#pragma once
// The drawing's window services while case frames are open: message boxes, the
// command prompt, the clipboard and messages posted to drawing windows.
#include <functional>
#include <memory>

#include "drawing/drawing_ui.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"

namespace ui {

class CProgressDlg;

// A drawing window that shows the measurement snap marker over its picture.
class ISnapMarkerWindow {
public:
    virtual ~ISnapMarkerWindow() = default;
    virtual void ShowSnapMarker(const SPoint& centre, int32_t radius) = 0;
};

// Message 1724: a command text (a ValuePayload<std::wstring>) for a drawing window to run.
inline constexpr uint32_t kMsgRunCommandText = 1724;

class CFrameDrawingUi : public kDrawingUi {
public:
    CFrameDrawingUi();
    ~CFrameDrawingUi() override;
    void ShowMessage(const std::wstring& text, uint32_t flags) override;
    bool PromptText(const std::wstring& title, std::wstring& text) override;
    bool SetClipboard(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& items) override;
    bool GetClipboard(uint32_t format, std::vector<uint8_t>& out) override;
    bool ClipboardHas(uint32_t format) override;
    void PostCommand(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    void PostZoomRect(void* window, const WorldRect& r) override;
    // Posts 1724 with the text to the event's window: it runs after the event.
    void RunCommandText(void* window, const std::wstring& text) override;
    void ShowSnapMarker(void* window, const SPoint& centre, int32_t radius) override;
    // Posts 1858 to every frame: its web editors take the changed settings.
    void SettingsChanged() override;
    // Posts 1726 to the main frame (its properties pane follows the selection).
    void ActionDone(kToolContext& context) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void BeginProgress(const std::wstring& caption, int steps) override;
    void StepProgress() override;
    void EndProgress() override;
    bool ChooseSaveFile(const std::wstring& defaultName, const std::wstring& defaultExt, const std::wstring& filter,
                        std::wstring& path) override;
    bool ChooseOpenFile(const std::wstring& title, const std::wstring& filter, std::wstring& path) override;
    bool GetCursorClientPos(void* window, POINT& at) override;
    bool IsAltKeyDown(void* window) override;
    // Sends 1775 to the window's main frame; the attachment's GUID in the case.
    std::wstring AttachFileToCase(void* window, const std::wstring& path) override;

private:
    std::unique_ptr<CProgressDlg> m_progress;
    int m_waitCursors = 0;
};

// What the shape commands ask of the windows: the beep and the progress of a long run of
// steps over the main frame.
class CFrameCmdUi : public kCmdUi {
public:
    CFrameCmdUi();
    ~CFrameCmdUi() override;
    void Beep() override;
    void ProgressBegin(int count, kToolContext& context) override;
    void ProgressStep(int position) override;
    void ProgressEnd() override;
    // The auto-scroll timer of a drawing window: message 1728 to the window every period.
    bool StartAutoScrollTimer(kToolContext& context, int periodMs) override;
    void StopAutoScrollTimer(kToolContext& context) override;
    // The settings sheet, text and point dialogs, through the installed shape dialogs.
    bool EditShapeSettings(kShapeSheet& sheet, kToolContext& context) override;
    bool EditText(kShape& target, const std::vector<uint32_t>& path, kToolContext& context) override;
    bool EditPoint(int32_t& x, int32_t& y) override;

private:
    struct Progress;  // the dialog and the view held still while it runs
    std::unique_ptr<Progress> m_progress;
};

// A drawing change reaches the frame of the view it was made in (the main frame for a
// change made without a view) as message 1726, with the drawing's extent when the change
// measured it; the frame hands it to its active view.
class CFrameCmdObserver : public kCmdObserver {
public:
    void DrawingChanged(kToolContext& context, const WorldRect* extent) override;
    // The frame that hears of a change made through context.
    static CMsgTarget* ChangeTarget(kToolContext& context);
    // Message 1730 to the view's top-level frame.
    void PrepareReferenceDevice(kToolContext& context) override;
    // The drawing's page (properties 1008 and 1009) fitted on the frame's reference device.
    bool PageFitZoom(kShape& drawing, kToolContext& context, double& zoom) override;
};

// The shape dialogs the property-bar windows build; the program installs them. Empty
// members answer Cancel.
struct FrameShapeDialogs {
    std::function<bool(kShapeSheet&, kToolContext&)> editShapeSettings;
    std::function<bool(kShape&, const std::vector<uint32_t>&, kToolContext&)> editText;
    std::function<bool(int32_t&, int32_t&)> editPoint;
};
void SetFrameShapeDialogs(FrameShapeDialogs dialogs);
const FrameShapeDialogs& GetFrameShapeDialogs();

// A packed DIB with a file header in front (a .bmp file), and back; empty when the
// bytes are not a DIB or not a .bmp file.
std::vector<uint8_t> DibToBmpFile(const std::vector<uint8_t>& dib);
std::vector<uint8_t> BmpFileToDib(const std::vector<uint8_t>& bmp);

// The picture on the open clipboard as a packed DIB: a DIB of this program, else any
// image the toolkit reads. False without one.
bool ReadOpenClipboardDib(std::vector<uint8_t>& out);
// Whether the clipboard offers a picture: as last heard (no wait), or asked now.
bool ClipboardOffersPicture();
bool ClipboardHasPicture();

} // namespace ui
