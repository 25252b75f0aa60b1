#pragma once
// Pictures of the resource library for wx: vector icons as bitmap bundles drawn at any
// size on demand, the image manager that binds icons to command ids, cursors and the
// frame icon.
#include <cstdint>
#include <map>
#include <string>
#include <variant>

#include <wx/bmpbndl.h>
#include <wx/cursor.h>
#include <wx/dc.h>
#include <wx/iconbndl.h>

#include "ui/base/core/vector_icons.h"

namespace ui {

// A bitmap bundle drawing vector icon `id` (low 16 bits) at whatever size is asked for;
// `greyed` converts the drawing to the disabled look. Invalid when the icon is missing
// or not drawable.
wxBitmapBundle VectorIconBundle(uint32_t id, int defaultSize, bool greyed = false);

// Draws `icon` `size` by `size` logical pixels with its top left at (x, y), rendered at the
// DC's content scale: wx alone keeps a bundle's default logical size whatever size is
// asked. `disabled` greys the bitmap. Nothing for an invalid bundle.
void DrawBundleIcon(wxDC& dc, const wxBitmapBundle& icon, int size, int x, int y, bool disabled = false);

// The image manager of a bar or page: which icon each command shows in each state.
class CIconRegistry : public IImageManager {
public:
    // False for a missing or undrawable resource (the caller's fallback then applies);
    // `type` must be "RT_XAML".
    bool SetVectorIcon(std::string_view type, uint32_t iconId, uint32_t commandId, int width, int state) override;
    // The bundle registered for a command and state (0 normal, 1 disabled); a disabled
    // state without its own icon greys the normal one. Invalid when none.
    wxBitmapBundle GetBundle(uint32_t commandId, int state) const;
    int GetWidth(uint32_t commandId, int state) const;
    size_t Count() const { return m_icons.size(); }
    // The icon number of every registered command and state.
    std::map<std::pair<uint32_t, int>, uint32_t> IconIds() const;

private:
    struct Entry {
        uint32_t iconId;
        int width;
    };
    std::map<std::pair<uint32_t, int>, Entry> m_icons;
};

// Stock cursor ids and names.
constexpr int kIdcArrow = 32512, kIdcIbeam = 32513, kIdcWait = 32514, kIdcCross = 32515, kIdcSizeAll = 32646,
              kIdcNo = 32648, kIdcHand = 32649;

// A cursor of the library by id or name, "SYSTEM:<name>" or a stock id; cached for the
// process. The standard arrow when it cannot be loaded. `size` 32 or 16; 0 takes the
// display's cursor size (the group's image that fits it).
wxCursor LoadCursor(const std::variant<int, std::string>& id, int size = 0);
// The display's cursor size in pixels (32 when the display gives none).
int DisplayCursorSize();
// The cursor image decoded to RGBA (pixels that invert the screen become black with a
// white halo), with its hot spot; false when missing.
bool LoadCursorImage(const std::variant<int, std::string>& id, int size, wxImage& image);

// Every image of an icon group (145 is the frame icon); empty when missing.
wxIconBundle LoadIconBundle(int id);

} // namespace ui
