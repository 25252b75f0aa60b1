#pragma once
// The drawing's window services while case frames are open: message boxes, the
// command prompt, the clipboard and messages posted to drawing windows.
#include "drawing/drawing_ui.h"

namespace ui {

class CFrameDrawingUi : public kDrawingUi {
public:
    void ShowMessage(const std::wstring& text, uint32_t flags) override;
    bool PromptText(const std::wstring& title, std::wstring& text) override;
    bool SetClipboard(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& items) override;
    bool GetClipboard(uint32_t format, std::vector<uint8_t>& out) override;
    bool ClipboardHas(uint32_t format) override;
    void PostCommand(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
};

// A packed DIB with a file header in front (a .bmp file), and back; empty when the
// bytes are not a DIB or not a .bmp file.
std::vector<uint8_t> DibToBmpFile(const std::vector<uint8_t>& dib);
std::vector<uint8_t> BmpFileToDib(const std::vector<uint8_t>& bmp);

} // namespace ui
