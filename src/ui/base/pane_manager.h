#pragma once
// Docking panes over wxAUI with the auto-hide state wxAUI lacks. A pinned pane is an
// ordinary docked AUI pane with a pin button; an unpinned pane is replaced by a narrow
// side strip with its title, and slides in above the centre while the strip is hovered
// or clicked. A closed pane shows neither pane nor strip.
#include <functional>
#include <map>
#include <memory>

#include <wx/aui/framemanager.h>
#include <wx/timer.h>

namespace ui {

class CPaneManager {
public:
    // Pane actions reported to the owner (the docking toolkit's action codes).
    static constexpr int kActionPinned = 9, kActionUnpinned = 19, kActionExpanding = 12;
    static constexpr int kStripWidth = 22;
    // Time the pointer may spend outside a slid-in pane before it slides back.
    static constexpr int kCollapseAfterMs = 500;

    enum class Side { Left, Right, Bottom };
    struct PaneSpec {
        int id = 0;
        wxWindow* content = nullptr; // a child of the managed window
        wxString title;
        Side side = Side::Left;
        int size = 200;    // width (left, right) or height (bottom) in pixels
        bool caption = true; // captioned panes can be pinned and unpinned
    };

    // Manages the children of host; the centre window fills what the panes leave.
    explicit CPaneManager(wxWindow* host);
    ~CPaneManager();
    CPaneManager(const CPaneManager&) = delete;
    CPaneManager& operator=(const CPaneManager&) = delete;

    void SetCentre(wxWindow* centre);
    bool AddPane(const PaneSpec& spec);
    bool HasPane(int id) const { return m_panes.count(id) != 0; }

    // Shown: the pane docked when pinned, its strip when not. Closed: neither.
    void ShowPane(int id);
    void ClosePane(int id);
    bool IsClosed(int id) const;
    void SetPinned(int id, bool pinned, bool notify = true);
    bool IsPinned(int id) const;
    // The unpinned pane slides in (over the centre) or back.
    void Expand(int id);
    void Collapse(int id);
    bool IsExpanded(int id) const;
    // Whether the pane's content is on screen now (docked or slid in).
    bool IsContentShown(int id) const;
    void SetMinWidth(int id, int width);
    wxWindow* StripOf(int id) const;

    // Applies the changes made since the last call.
    void Update();
    wxAuiManager& Aui() { return m_aui; }
    // Receives (pane id, action) for pin, unpin and expansion.
    std::function<void(int, int)> onAction;

private:
    struct Pane;
    void OnPaneButton(wxAuiManagerEvent& event);
    void OnCollapseTimer(wxTimerEvent& event);
    void PlaceSlidIn(Pane& pane);
    Pane* Find(int id);
    const Pane* Find(int id) const;

    wxWindow* m_host;
    wxAuiManager m_aui;
    std::map<int, std::unique_ptr<Pane>> m_panes;
    wxTimer m_collapseTimer;
    int m_outsideMs = 0;
};

} // namespace ui
