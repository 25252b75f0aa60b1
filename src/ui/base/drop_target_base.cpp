/*
 * Turns a drop from another program into the calls an in-program target knows. The constructor
 * offers the toolkit one data object per format; OnEnter, OnDragOver and OnDrop accept whenever
 * there is a format at all. OnData then fetches the block, finds its format and passes a copy to
 * Deliver, which asks the target and drops.
 */
#include "ui/base/drop_target_base.h"

#include <wx/window.h>

namespace ui {

CDropTargetBase::CDropTargetBase(wxWindow& window, IDropTarget& target, const std::vector<std::wstring>& formats)
    : m_window(window), m_target(target), m_formats(formats)
{
    auto* composite = new wxDataObjectComposite();
    for (const std::wstring& name : m_formats) {
        auto* object = new wxCustomDataObject(wxDataFormat(wxString(name)));
        // Added in step with m_formats, so one index serves both lists in OnData. The first format
        // becomes the preferred one.
        m_objects.push_back(object);
        composite->Add(object, m_objects.size() == 1);
    }
    // The drop target takes ownership of the composite, and with it the objects.
    SetDataObject(composite);
}

wxDragResult CDropTargetBase::OnEnter(wxCoord, wxCoord, wxDragResult) { return m_formats.empty() ? wxDragNone : wxDragCopy; }

wxDragResult CDropTargetBase::OnDragOver(wxCoord, wxCoord, wxDragResult) { return m_formats.empty() ? wxDragNone : wxDragCopy; }

bool CDropTargetBase::OnDrop(wxCoord, wxCoord) { return !m_formats.empty(); }

wxDragResult CDropTargetBase::OnData(wxCoord x, wxCoord y, wxDragResult)
{
    if (!GetData())
        return wxDragNone;
    auto* composite = static_cast<wxDataObjectComposite*>(GetDataObject());
    const wxDataFormat received = composite->GetReceivedFormat();
    for (size_t i = 0; i < m_objects.size(); ++i) {
        if (m_objects[i]->GetFormat() != received)
            continue;
        const auto* data = static_cast<const uint8_t*>(m_objects[i]->GetData());
        std::vector<uint8_t> bytes(data, data + m_objects[i]->GetSize());
        return Deliver(m_formats[i], std::move(bytes), wxPoint(x, y)) ? wxDragCopy : wxDragNone;
    }
    return wxDragNone;
}

bool CDropTargetBase::Deliver(const std::wstring& format, std::vector<uint8_t> bytes, const wxPoint& client)
{
    DragData data;
    data.format = format;
    data.bytes = std::move(bytes);
    const wxPoint screen = m_window.ClientToScreen(client);
    // A target that refuses on enter hears leave and never sees the drop. The point is in screen
    // coordinates, as IDropTarget expects.
    if (m_target.OnDragEnter(data, screen) == kDropEffectNone) {
        m_target.OnDragLeave();
        return false;
    }
    return m_target.OnDragDrop(data, screen);
}

} // namespace ui
