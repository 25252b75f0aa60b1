#pragma once
// Views of the developer gallery that the golden screens capture as well: the sheet of
// vector icons and a dialog template shown bare.
#include <cstdint>
#include <vector>

#include <wx/scrolwin.h>

namespace ui {

// Every numbered vector icon of the library at 16, 24, 32 and 48 pixels, normal and
// greyed, ten to a row under their numbers.
class CIconSheet : public wxScrolledCanvas {
public:
    explicit CIconSheet(wxWindow* parent);
    static constexpr int kCell = 134, kPerRow = 10, kRowWidth = kCell * kPerRow, kRowHeight = 118;

private:
    void OnPaint(wxPaintEvent& event);
    std::vector<uint32_t> m_ids;
};

// Shows template `id` modeless with its init records: a dialog as itself, a child
// template in a frame of its own. The shown top-level window, or null when the template
// is missing or does not build.
wxWindow* ShowTemplateWindow(wxWindow* owner, int id);

} // namespace ui
