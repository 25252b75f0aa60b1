// The windowing layer's gallery: dialog templates built bare with their init records,
// every vector icon at 16 to 48 pixels in both states, cursors on hover, the frame icon
// and the menus. Run it from build/bin (it loads Locale/en-US/Lingpak_en-US.so there).
#include <filesystem>
#include <string>
#include <vector>

#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

#include "platform/resources/resource_library.h"
#include "ui/base/gallery_views.h"
#include "ui/base/host_app.h"
#include "ui/base/icons.h"
#include "ui/base/menus.h"
#include "ui/base/ui_frame.h"

namespace {

// Integer ids of one resource type, in directory order. Entries whose type or id is a name are
// skipped, because the lists built from this result turn each row's text back into a number.
std::vector<int> NumberedIds(uint16_t type)
{
    std::vector<int> ids;
    for (const ResourceDirectory::Entry& e : ResourceLibrary::Current()->Directory().Entries())
        if (!e.type.IsName() && e.type.Number() == type && !e.id.IsName())
            ids.push_back(int(e.id.Number()));
    return ids;
}

// Unlike NumberedIds, this keeps named entries: a cursor group named ARROW gives "ARROW" and one
// numbered 12 gives "12", so the hover handler can pass either form to LoadCursor as text.
std::vector<std::string> CursorNames()
{
    std::vector<std::string> names;
    for (const ResourceDirectory::Entry& e : ResourceLibrary::Current()->Directory().Entries())
        if (!e.type.IsName() && e.type.Number() == RT_GROUP_CURSOR)
            names.push_back(e.id.IsName() ? e.id.Name() : std::to_string(e.id.Number()));
    return names;
}

class GalleryDriver : public ui::IAppDriver {
public:
    // The frame, the book and the pages are plain new: wx parents own their child windows and
    // destroy them, so nothing here may delete them or hold them in a smart pointer.
    bool InitLate()
    {
        auto* frame = new ui::CUiFrame(nullptr, "Vistrel gallery", wxDefaultPosition, wxSize(1400, 900));
        frame->SetIcons(ui::LoadIconBundle(145));
        auto* book = new wxNotebook(frame, wxID_ANY);

        auto* templates = new wxListBox(book, wxID_ANY);
        for (int id : NumberedIds(RT_DIALOG))
            templates->Append(wxString::Format("%d", id));
        // Rows hold nothing but the decimal id, so wxAtoi gets it back from the text; any extra
        // text in front of the number would break this.
        templates->Bind(wxEVT_LISTBOX_DCLICK, [frame](wxCommandEvent& e) { ui::ShowTemplateWindow(frame, wxAtoi(e.GetString())); });
        book->AddPage(templates, "Templates");

        book->AddPage(new ui::CIconSheet(book), "Icons");

        auto* cursors = new wxListBox(book, wxID_ANY);
        for (const std::string& n : CursorNames())
            cursors->Append(n);
        cursors->Bind(wxEVT_MOTION, [cursors](wxMouseEvent& e) {
            const int i = cursors->HitTest(e.GetPosition());
            // The wxNOT_FOUND test comes before the cast, since -1 as unsigned would be a huge row
            // index. Off the rows, the null cursor brings back the default one.
            cursors->SetCursor(i == wxNOT_FOUND ? wxNullCursor : ui::LoadCursor(cursors->GetString(unsigned(i)).ToStdString()));
            // Skip lets the list box go on with its own mouse handling.
            e.Skip();
        });
        book->AddPage(cursors, "Cursors");

        auto* menus = new wxListBox(book, wxID_ANY);
        for (int id : NumberedIds(RT_MENU))
            menus->Append(wxString::Format("%d", id));
        menus->Bind(wxEVT_LISTBOX, [menus, frame](wxCommandEvent& e) {
            // The loaded menu belongs to this handler and goes when it returns; an id without a
            // menu shows nothing.
            std::unique_ptr<wxMenu> m(ui::LoadMenu(wxAtoi(e.GetString())));
            if (m)
                ui::TrackPopupMenu(*m, menus->ScreenToClient(wxGetMousePosition()), *menus, *frame);
        });
        book->AddPage(menus, "Menus");
        frame->Show();
        return true;
    }

    bool InitInstanceLate() override { return InitLate(); }
    int32_t ExitInstance() override { return 0; }
};

} // namespace

int main(int argc, char** argv)
{
    // The folder comes from the executable's own path, so the library is found from whatever
    // working directory the gallery is started. This overload throws when the link cannot be read.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    std::string error;
    const ResourceLibrary* lib = ResourceLibrary::Open(exe / "Locale" / "en-US" / "Lingpak_en-US.so", &error);
    if (!lib) {
        fprintf(stderr, "no resource library: %s\n", error.c_str());
        return 1;
    }
    // Must come before the driver runs: NumberedIds and CursorNames use Current() without a null
    // check.
    ResourceLibrary::SetCurrent(lib);
    GalleryDriver driver;
    return ui::RunInteractive(argc, argv, driver);
}
