/*
 * Lets docked wxAUI panes shrink to a side strip and slide back in over the centre. A record per
 * pane id holds the closed, pinned and expanded flags; showing, closing and pinning change the
 * flags, then Update turns them into AUI visibility. The slid-in state lies outside AUI: the
 * content is placed by hand beside its strip, and a polling timer hides it again once pointer and
 * focus have left. Adding a pane or the centre only registers it, so Update must run before the
 * layout shows it.
 */
#include "ui/base/pane_manager.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/panel.h>
#include <wx/sizer.h>

namespace ui {

namespace {

constexpr int kCollapsePollMs = 100;

// AUI tells panes apart by name, so the two prefixes keep a pane and its strip distinct: id 7
// gives "pane7" and "strip7".
wxString PaneNameOf(int id) { return wxString::Format("pane%d", id); }
wxString StripNameOf(int id) { return wxString::Format("strip%d", id); }

// The side strip of an unpinned pane: its title written along the strip, a pin button
// at its head. Hover or click slides the pane in.
class PaneStrip : public wxPanel {
public:
    PaneStrip(wxWindow* parent, const wxString& title, std::function<void()> expand, std::function<void()> pin)
        : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(CPaneManager::kStripWidth, -1)),
          m_title(title), m_expand(std::move(expand))
    {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        m_pin = new wxButton(this, wxID_ANY, wxString::FromUTF8("\xE2\x87\xA4"), wxDefaultPosition,
                             wxSize(CPaneManager::kStripWidth, CPaneManager::kStripWidth), wxBU_EXACTFIT | wxBORDER_NONE);
        m_pin->SetToolTip(_("Pin"));
        m_pin->Bind(wxEVT_BUTTON, [pin = std::move(pin)](wxCommandEvent&) { pin(); });
        sizer->Add(m_pin, 0, wxALIGN_CENTER_HORIZONTAL);
        sizer->AddStretchSpacer();
        SetSizer(sizer);
        Bind(wxEVT_PAINT, &PaneStrip::OnPaint, this);
        Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent&) { m_expand(); });
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { m_expand(); });
    }
    wxButton* PinButton() const { return m_pin; }

private:
    void OnPaint(wxPaintEvent&)
    {
        wxPaintDC dc(this);
        dc.SetFont(GetFont());
        dc.SetTextForeground(GetForegroundColour());
        // Rotated by 270 degrees, the text runs down and extends to the left of its origin, so its
        // height becomes its width on the strip. With a client width of 22 and a text height of
        // 14, x is 18 and the title covers 4 to 18, which is centred.
        const wxSize text = dc.GetTextExtent(m_title);
        // Read from top to bottom, below the pin button.
        dc.DrawRotatedText(m_title, (GetClientSize().x + text.y) / 2, CPaneManager::kStripWidth + 6, 270);
    }

    wxString m_title;
    std::function<void()> m_expand;
    wxButton* m_pin = nullptr;
};

} // namespace

// A pane is expanded only while it is open and unpinned: Expand refuses otherwise, and closing or
// pinning clears the flag. A null strip means the pane can't be unpinned, so an unpinned pane has
// a strip to dereference.
struct CPaneManager::Pane {
    PaneSpec spec;
    PaneStrip* strip = nullptr;
    bool closed = false;
    bool pinned = true;
    bool expanded = false;
    int minWidth = 0;
};

CPaneManager::CPaneManager(wxWindow* host) : m_host(host), m_collapseTimer()
{
    m_aui.SetManagedWindow(host);
    // Splitters stay where they are; panes never float.
    m_aui.SetFlags(wxAUI_MGR_ALLOW_ACTIVE_PANE | wxAUI_MGR_LIVE_RESIZE);
    m_aui.Bind(wxEVT_AUI_PANE_BUTTON, &CPaneManager::OnPaneButton, this);
    m_collapseTimer.Bind(wxEVT_TIMER, &CPaneManager::OnCollapseTimer, this);
}

CPaneManager::~CPaneManager()
{
    // UnInit takes AUI's event handler off the host, so the host must still exist when the manager
    // is destroyed.
    m_collapseTimer.Stop();
    m_aui.UnInit();
}

CPaneManager::Pane* CPaneManager::Find(int id)
{
    auto it = m_panes.find(id);
    return it == m_panes.end() ? nullptr : it->second.get();
}

const CPaneManager::Pane* CPaneManager::Find(int id) const { return const_cast<CPaneManager*>(this)->Find(id); }

void CPaneManager::SetCentre(wxWindow* centre)
{
    m_aui.AddPane(centre, wxAuiPaneInfo().Name("centre").CenterPane().PaneBorder(false));
}

bool CPaneManager::AddPane(const PaneSpec& spec)
{
    // A second pane with the same id would replace the first one's record while AUI still held
    // both windows.
    if (!spec.content || Find(spec.id))
        return false;
    auto pane = std::make_unique<Pane>();
    pane->spec = spec;
    wxAuiPaneInfo info;
    info.Name(PaneNameOf(spec.id)).Caption(spec.title).CloseButton(false).Floatable(false).Movable(false)
        .Dockable(false).PaneBorder(true);
    // The minimum equals the best size, so a splitter can enlarge the pane but not shrink it below
    // spec.size. The -1 leaves the other axis to the dock.
    switch (spec.side) {
    case Side::Left: info.Left().BestSize(spec.size, -1).MinSize(spec.size, -1); break;
    case Side::Right: info.Right().BestSize(spec.size, -1).MinSize(spec.size, -1); break;
    case Side::Bottom: info.Bottom().BestSize(-1, spec.size).MinSize(-1, spec.size); break;
    }
    if (spec.caption)
        info.PinButton(true);
    else
        info.CaptionVisible(false);
    if (!m_aui.AddPane(spec.content, info))
        return false;
    if (spec.caption && spec.side != Side::Bottom) {
        const int id = spec.id;
        // The callbacks keep the id rather than the record, so each call looks the pane up afresh.
        pane->strip = new PaneStrip(m_host, spec.title, [this, id] { Expand(id); }, [this, id] { SetPinned(id, true); });
        wxAuiPaneInfo strip;
        // Layer 1 lies outside the docked panes of layer 0, which puts the strip at the window's
        // edge. Equal minimum and maximum widths keep it from being resized, and it stays hidden
        // until the pane is unpinned.
        strip.Name(StripNameOf(id)).CaptionVisible(false).CloseButton(false).Floatable(false).Movable(false)
            .Dockable(false).PaneBorder(false).Layer(1).BestSize(kStripWidth, -1).MinSize(kStripWidth, -1)
            .MaxSize(kStripWidth, -1).Hide();
        if (spec.side == Side::Left)
            strip.Left();
        else
            strip.Right();
        m_aui.AddPane(pane->strip, strip);
    }
    m_panes[spec.id] = std::move(pane);
    return true;
}

void CPaneManager::ShowPane(int id)
{
    if (Pane* p = Find(id)) {
        // The pinned flag is kept, so a pane closed while unpinned comes back as its strip.
        p->closed = false;
        Update();
    }
}

void CPaneManager::ClosePane(int id)
{
    if (Pane* p = Find(id)) {
        p->closed = true;
        p->expanded = false;
        Update();
    }
}

bool CPaneManager::IsClosed(int id) const
{
    const Pane* p = Find(id);
    // An unknown id counts as closed.
    return !p || p->closed;
}

void CPaneManager::SetPinned(int id, bool pinned, bool notify)
{
    Pane* p = Find(id);
    // Asking for the current state does nothing, so the owner gets no report without a change.
    if (!p || !p->strip || p->pinned == pinned)
        return;
    p->pinned = pinned;
    p->expanded = false;
    // The layout is finished before the owner hears of it, so the callback sees the new state.
    Update();
    if (notify && onAction)
        onAction(id, pinned ? kActionPinned : kActionUnpinned);
}

bool CPaneManager::IsPinned(int id) const
{
    const Pane* p = Find(id);
    return p && p->pinned;
}

void CPaneManager::Expand(int id)
{
    Pane* p = Find(id);
    if (!p || p->closed || p->pinned || p->expanded)
        return;
    // Reported before the pane appears: inside the callback IsExpanded is still false.
    if (onAction)
        onAction(id, kActionExpanding);
    p->expanded = true;
    PlaceSlidIn(*p);
    m_outsideMs = 0;
    if (!m_collapseTimer.IsRunning())
        m_collapseTimer.Start(kCollapsePollMs);
}

void CPaneManager::Collapse(int id)
{
    Pane* p = Find(id);
    if (!p || !p->expanded)
        return;
    p->expanded = false;
    // AUI already holds an unpinned pane as hidden, so hiding the window is enough and no new
    // layout is needed.
    p->spec.content->Hide();
}

bool CPaneManager::IsExpanded(int id) const
{
    const Pane* p = Find(id);
    return p && p->expanded;
}

bool CPaneManager::IsContentShown(int id) const
{
    const Pane* p = Find(id);
    return p && !p->closed && (p->pinned || p->expanded) && p->spec.content->IsShown();
}

void CPaneManager::SetMinWidth(int id, int width)
{
    if (Pane* p = Find(id))
        p->minWidth = width;
}

wxWindow* CPaneManager::StripOf(int id) const
{
    const Pane* p = Find(id);
    return p ? p->strip : nullptr;
}

void CPaneManager::PlaceSlidIn(Pane& p)
{
    // Beside the strip, the whole height of the managed window, above the centre.
    const wxRect strip = p.strip->GetRect();
    const int width = std::max(p.spec.size, p.minWidth);
    const int height = m_host->GetClientSize().y;
    // GetRight is the last column inside the strip. A left strip at 0 to 21 puts the content at
    // 22; a right strip starting at 978 puts a 200 wide pane at 778.
    const int x = p.spec.side == Side::Left ? strip.GetRight() + 1 : strip.GetLeft() - width;
    p.spec.content->SetSize(x, 0, width, height);
    p.spec.content->Show();
    p.spec.content->Raise();
}

void CPaneManager::Update()
{
    for (auto& [id, p] : m_panes) {
        wxAuiPaneInfo& info = m_aui.GetPane(p->spec.content);
        info.Show(!p->closed && p->pinned);
        if (p->strip)
            m_aui.GetPane(p->strip).Show(!p->closed && !p->pinned);
    }
    // Must come before the next loop, because PlaceSlidIn reads the strip rectangles that this
    // call lays out.
    m_aui.Update();
    // AUI hides what it does not dock: a slid-in pane goes back on top.
    for (auto& [id, p] : m_panes)
        if (p->expanded)
            PlaceSlidIn(*p);
}

void CPaneManager::OnPaneButton(wxAuiManagerEvent& event)
{
    if (event.GetButton() != wxAUI_BUTTON_PIN || !event.GetPane()) {
        event.Skip();
        return;
    }
    for (auto& [id, p] : m_panes)
        if (p->spec.content == event.GetPane()->window) {
            // After the event: AUI is still using the pane's state.
            const int paneId = id;
            m_host->CallAfter([this, paneId] { SetPinned(paneId, false); });
            return;
        }
    event.Skip();
}

void CPaneManager::OnCollapseTimer(wxTimerEvent&)
{
    bool anyExpanded = false;
    const wxPoint mouse = wxGetMousePosition();
    for (auto& [id, p] : m_panes) {
        if (!p->expanded)
            continue;
        anyExpanded = true;
        const wxRect content = p->spec.content->GetScreenRect();
        const wxRect strip = p->strip->GetScreenRect();
        wxWindow* focus = wxWindow::FindFocus();
        bool focusInside = false;
        // Climbs from the focused window to its ancestors, so focus in a nested control keeps the
        // pane open even with the pointer elsewhere.
        for (wxWindow* w = focus; w; w = w->GetParent())
            if (w == p->spec.content)
                focusInside = true;
        if (content.Contains(mouse) || strip.Contains(mouse) || focusInside) {
            m_outsideMs = 0;
            continue;
        }
        // Time is counted in polls: with 100 ms steps and a limit of 500, one slid-in pane
        // collapses on the fifth poll in a row spent outside. A poll inside starts the count
        // again.
        m_outsideMs += kCollapsePollMs;
        if (m_outsideMs >= kCollapseAfterMs)
            Collapse(id);
    }
    // A pane collapsed in this pass was still counted as expanded, so the timer stops one poll
    // later.
    if (!anyExpanded)
        m_collapseTimer.Stop();
}

} // namespace ui
