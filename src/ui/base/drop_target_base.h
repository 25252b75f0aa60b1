#pragma once
// CDropTargetBase: drops from other programs onto a window that takes in-program drags
// (IDropTarget). The toolkit hands the data over only at the drop, so such drags show the
// copy effect while they move and no picture; at the drop the block of the first offered
// format the window registered reaches the window as an in-program drop would (enter,
// then drop, at that point).
#include <string>
#include <vector>

#include <wx/dnd.h>

#include "ui/base/drag_session.h"

namespace ui {

class CDropTargetBase : public wxDropTarget {
public:
    // `formats`: the registered format names the window takes.
    CDropTargetBase(wxWindow& window, IDropTarget& target, const std::vector<std::wstring>& formats);

    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override;
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
    bool OnDrop(wxCoord x, wxCoord y) override;
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;

    // A block received under a format at a client point: true when the window took it.
    bool Deliver(const std::wstring& format, std::vector<uint8_t> bytes, const wxPoint& client);

private:
    wxWindow& m_window;
    IDropTarget& m_target;
    std::vector<std::wstring> m_formats;
    std::vector<wxCustomDataObject*> m_objects;  // owned by the composite
};

} // namespace ui
