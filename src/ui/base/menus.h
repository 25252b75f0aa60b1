#pragma once
// Menus of the resource library as wx menus: the template's one pop-up, command ids
// through WindowId (wx allows item ids below 32767 only), submenus, separators. Shortcut texts after a tab are shown only;
// keys go through the frame's accelerator table.
#include <cstdint>
#include <functional>

#include <wx/bmpbndl.h>
#include <wx/menu.h>

#include "platform/cmd/cmd_target.h"
#include "platform/resources/menu_template.h"

namespace ui {

// The icon of a command for its menu item (an empty bundle: none).
using MenuIconLookup = std::function<wxBitmapBundle(uint32_t commandId)>;

// The menu `id`; null (logged) when it is missing or damaged. The caller owns it.
// With `icons`, each command item shows the icon it gives.
wxMenu* LoadMenu(int id, const MenuIconLookup& icons = {});
// The items of one pop-up. Each command item carries its command's description as help;
// while the menu is open the highlighted item's description is the status prompt of the
// frame it pops up in.
wxMenu* BuildMenu(const MenuTemplateItem& popup, const MenuIconLookup& icons = {});
// Appends the command item `id` labelled `text`, with its command's description as help
// and `icon` when it is set (set before appending: GTK takes it only then).
wxMenuItem* AppendCommandItem(wxMenu& menu, int id, const std::wstring& text,
                              const wxBitmapBundle& icon = wxBitmapBundle());

// Runs every item's update through `target`, shows the menu at `pt` (client coordinates
// of `window`) and routes the chosen command to `target`. Returns the chosen Windows id,
// 0 when none was chosen (or the command was refused while busy).
int TrackPopupMenu(wxMenu& menu, const wxPoint& pt, wxWindow& window, CCmdTarget& target);
// The update pass alone (also for tests).
void UpdateMenu(wxMenu& menu, CCmdTarget& target);

} // namespace ui
