#pragma once
// The generator's windows: the progress window and the message box. Callers check
// RunHeadless() first; these need a display.
#include <memory>
#include <string>

#include "parvex/driver/progress.h"

class wxColour;
class wxDC;

namespace parvex::ui {

// Starts the window library without an event loop; false when it cannot.
bool InitGui(int argc, char** argv);
void ExitGui();

// frmProgressBar: 266 x 55 pixels, centred, no system menu; the fill moves in single
// precision; window messages are handled, then the pause.
std::unique_ptr<IProgressWindow> MakeProgressWindow(ErrorClass* log);

// Paints the window's client area: the framed bar and, when visible, the fill with its
// left edge at fillLeft (twips).
void DrawProgress(wxDC& dc, const wxColour& background, bool fillVisible, float fillLeft);

// A modal box with styles 0, 16 (error) or 64 (information); caption "Parvex" when empty.
int MsgBoxUnicode(const std::wstring& text, uint32_t style, const std::wstring& caption);

} // namespace parvex::ui
