/*
 * Draws the library's numbered vector icons on a scrolling sheet and opens a dialog template in a
 * window. The sheet collects the icon numbers once, then draws from that list on every paint.
 */
#include "ui/base/gallery_views.h"

#include <optional>

#include <wx/dcbuffer.h>
#include <wx/frame.h>

#include "platform/resources/resource_library.h"
#include "ui/base/icons.h"
#include "ui/base/ui_dialog.h"

namespace ui {

CIconSheet::CIconSheet(wxWindow* parent) : wxScrolledCanvas(parent)
{
    for (const ResourceDirectory::Entry& e : ResourceLibrary::Current()->Directory().Entries())
        if (e.type.IsName() && e.type.Name() == RT_XAML && !e.id.IsName())
            m_ids.push_back(e.id.Number());
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetScrollRate(0, 20);
    // Whole rows plus one: 25 icons give 3 rows of 118, 354 pixels high; 20 icons also give 3, the
    // last one blank.
    SetVirtualSize(kRowWidth, int(m_ids.size() / kPerRow + 1) * kRowHeight);
    Bind(wxEVT_PAINT, &CIconSheet::OnPaint, this);
}

void CIconSheet::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    DoPrepareDC(dc);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetTextForeground(*wxBLACK);
    for (size_t i = 0; i < m_ids.size(); ++i) {
        // Icon 23 lands in column 3 of row 2, at x 402 and y 236.
        int x = int(i % kPerRow) * kCell, y = int(i / kPerRow) * kRowHeight;
        dc.DrawText(wxString::Format("%u", m_ids[i]), x, y);
        y += 14;
        for (bool grey : {false, true}) {
            int cx = x;
            // The sizes and their gaps take 128 of the cell's 134 pixels; the number and both icon
            // rows take 114 of 118.
            for (int size : {16, 24, 32, 48}) {
                DrawBundleIcon(dc, VectorIconBundle(m_ids[i], size, grey), size, cx, y);
                cx += size + 2;
            }
            y += 50;
        }
    }
}

wxWindow* ShowTemplateWindow(wxWindow* owner, int id)
{
    std::optional<DialogTemplate> t = DialogTemplate::Parse(ResourceLibrary::Current()->LoadDialogTemplate(id));
    if (!t)
        return nullptr;
    // A child template cannot stand alone, so a frame fitted to the panel hosts it.
    if (t->style & ws::CHILD) {
        auto* host = new wxFrame(owner, wxID_ANY, wxString::Format("Template %d", id));
        auto* panel = new CUiPanel(id);
        if (!panel->CreateFromTemplate(host, *t)) {
            delete panel;
            host->Destroy();
            return nullptr;
        }
        host->SetClientSize(panel->GetSize());
        host->Show();
        return host;
    }
    auto* dlg = new CUiDialog(id);
    if (!dlg->CreateFromTemplate(owner, *t)) {
        delete dlg;
        return nullptr;
    }
    if (dlg->GetTitle().empty())
        dlg->SetTitle(wxString::Format("Template %d", id));
    // By default a closed modeless dialog is only hidden; this destroys it.
    dlg->Bind(wxEVT_CLOSE_WINDOW, [dlg](wxCloseEvent&) { dlg->Destroy(); });
    dlg->Show();
    return dlg;
}

} // namespace ui
