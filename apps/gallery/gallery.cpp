// The windowing layer's gallery: dialog templates built bare with their init records,
// every vector icon at 16 to 48 pixels in both states, cursors on hover, the frame icon
// and the menus. Run it from build/bin (it loads Locale/en-US/Lingpak_en-US.so there).
#include <filesystem>
#include <string>
#include <vector>

#include <wx/dcbuffer.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include "platform/resources/resource_library.h"
#include "ui/base/core/vector_icons.h"
#include "ui/base/host_app.h"
#include "ui/base/icons.h"
#include "ui/base/menus.h"
#include "ui/base/ui_dialog.h"
#include "ui/base/ui_frame.h"

namespace {

std::vector<int> NumberedIds(uint16_t type)
{
    std::vector<int> ids;
    for (const ResourceDirectory::Entry& e : ResourceLibrary::Current()->Directory().Entries())
        if (!e.type.IsName() && e.type.Number() == type && !e.id.IsName())
            ids.push_back(int(e.id.Number()));
    return ids;
}

std::vector<std::string> CursorNames()
{
    std::vector<std::string> names;
    for (const ResourceDirectory::Entry& e : ResourceLibrary::Current()->Directory().Entries())
        if (!e.type.IsName() && e.type.Number() == RT_GROUP_CURSOR)
            names.push_back(e.id.IsName() ? e.id.Name() : std::to_string(e.id.Number()));
    return names;
}

// Every numbered vector icon at 16, 24, 32 and 48 pixels, normal and greyed.
class IconSheet : public wxScrolledCanvas {
public:
    explicit IconSheet(wxWindow* parent) : wxScrolledCanvas(parent)
    {
        for (const ResourceDirectory::Entry& e : ResourceLibrary::Current()->Directory().Entries())
            if (e.type.IsName() && e.type.Name() == RT_XAML && !e.id.IsName())
                m_ids.push_back(e.id.Number());
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        SetScrollRate(0, 20);
        SetVirtualSize(kRowWidth, int(m_ids.size() / kPerRow + 1) * kRowHeight);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC dc(this);
            DoPrepareDC(dc);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            for (size_t i = 0; i < m_ids.size(); ++i) {
                int x = int(i % kPerRow) * kCell, y = int(i / kPerRow) * kRowHeight;
                dc.DrawText(wxString::Format("%u", m_ids[i]), x, y);
                y += 14;
                for (bool grey : {false, true}) {
                    int cx = x;
                    for (int size : {16, 24, 32, 48}) {
                        wxBitmapBundle b = ui::VectorIconBundle(m_ids[i], size, grey);
                        if (b.IsOk())
                            dc.DrawBitmap(b.GetBitmap(wxSize(size, size)), cx, y, true);
                        cx += size + 2;
                    }
                    y += 50;
                }
            }
        });
    }

private:
    static constexpr int kCell = 134, kPerRow = 10, kRowWidth = kCell * kPerRow, kRowHeight = 118;
    std::vector<uint32_t> m_ids;
};

class GalleryDriver : public ui::IAppDriver {
public:
    bool InitLate()
    {
        auto* frame = new ui::CUiFrame(nullptr, "Vistrel gallery", wxDefaultPosition, wxSize(1400, 900));
        frame->SetIcons(ui::LoadIconBundle(145));
        auto* book = new wxNotebook(frame, wxID_ANY);

        auto* templates = new wxListBox(book, wxID_ANY);
        for (int id : NumberedIds(RT_DIALOG))
            templates->Append(wxString::Format("%d", id));
        templates->Bind(wxEVT_LISTBOX_DCLICK, [frame](wxCommandEvent& e) { ShowTemplate(frame, wxAtoi(e.GetString())); });
        book->AddPage(templates, "Templates");

        book->AddPage(new IconSheet(book), "Icons");

        auto* cursors = new wxListBox(book, wxID_ANY);
        for (const std::string& n : CursorNames())
            cursors->Append(n);
        cursors->Bind(wxEVT_MOTION, [cursors](wxMouseEvent& e) {
            const int i = cursors->HitTest(e.GetPosition());
            cursors->SetCursor(i == wxNOT_FOUND ? wxNullCursor : ui::LoadCursor(cursors->GetString(unsigned(i)).ToStdString()));
            e.Skip();
        });
        book->AddPage(cursors, "Cursors");

        auto* menus = new wxListBox(book, wxID_ANY);
        for (int id : NumberedIds(RT_MENU))
            menus->Append(wxString::Format("%d", id));
        menus->Bind(wxEVT_LISTBOX, [menus, frame](wxCommandEvent& e) {
            std::unique_ptr<wxMenu> m(ui::LoadMenu(wxAtoi(e.GetString())));
            if (m)
                ui::TrackPopupMenu(*m, menus->ScreenToClient(wxGetMousePosition()), *menus, *frame);
        });
        book->AddPage(menus, "Menus");
        frame->Show();
        return true;
    }

    static void ShowTemplate(wxWindow* owner, int id)
    {
        std::optional<DialogTemplate> t = DialogTemplate::Parse(ResourceLibrary::Current()->LoadDialogTemplate(id));
        if (!t)
            return;
        if (t->style & ui::ws::CHILD) {
            auto* host = new wxFrame(owner, wxID_ANY, wxString::Format("Template %d", id));
            auto* panel = new ui::CUiPanel(id);
            if (panel->CreateFromTemplate(host)) {
                host->SetClientSize(panel->GetSize());
                host->Show();
            }
            return;
        }
        auto* dlg = new ui::CUiDialog(id);
        if (dlg->CreateFromTemplate(owner)) {
            if (dlg->GetTitle().empty())
                dlg->SetTitle(wxString::Format("Template %d", id));
            dlg->Bind(wxEVT_CLOSE_WINDOW, [dlg](wxCloseEvent&) { dlg->Destroy(); });
            dlg->Show();
        } else {
            delete dlg;
        }
    }

    bool InitInstanceLate() override { return InitLate(); }
    int32_t ExitInstance() override { return 0; }
};

} // namespace

int main(int argc, char** argv)
{
    const auto exe = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    std::string error;
    const ResourceLibrary* lib = ResourceLibrary::Open(exe / "Locale" / "en-US" / "Lingpak_en-US.so", &error);
    if (!lib) {
        fprintf(stderr, "no resource library: %s\n", error.c_str());
        return 1;
    }
    ResourceLibrary::SetCurrent(lib);
    GalleryDriver driver;
    return ui::RunInteractive(argc, argv, driver);
}
