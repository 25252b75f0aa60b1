#pragma once
// What the system clipboard offers, known without waiting. Asking the toolkit's clipboard
// runs a nested event loop that lets only clipboard events through; commands' enable
// states are asked on every update pass, and whatever else ran inside that loop (a
// browser's print dialog) got no input or paint events until the loop ended. This keeps
// the clipboard's targets instead: asked again, asynchronously, whenever its owner changes.
#include <functional>
#include <vector>

#include <wx/dataobj.h>

namespace ui {

class ClipboardWatch {
public:
    // Whether the clipboard offers the format as last heard (wxDF_BITMAP: a picture of
    // any type the toolkit reads).
    static bool Offers(const wxDataFormat& format);
    // This program put exactly these formats on the clipboard (an empty list: cleared).
    static void Offered(const std::vector<wxDataFormat>& formats);
    // Called each time what the clipboard offers may have changed: another owner took it
    // (once its targets are known) or this program put formats on it. One listener; an
    // empty function removes it.
    static void SetChangeListener(std::function<void()> listener);
};

} // namespace ui
