/*
 * Turns menu templates into wx menus, brings their items up to date and runs them as pop-ups.
 * LoadMenu hands the template's first pop-up to BuildMenu, which calls itself for submenus.
 * TrackPopupMenu runs UpdateMenu, shows the menu and routes the choice to the command target. Ids
 * pass through WindowId when an item is made and back through TemplateIdOfWindow when it is
 * updated or chosen, so both ends must keep to that pair.
 */
#include "ui/base/menus.h"

#include <vector>

#include <wx/frame.h>

#include "core/log.h"
#include "core/res_string.h"
#include "platform/resources/resource_library.h"
#include "ui/base/busy_pump.h"
#include "ui/base/core/id_map.h"
#include "ui/base/core/ribbon_layout.h"
#include "ui/base/ui_dialog.h"

namespace ui {

namespace {

// A CCmdUI writing to a menu item.
class MenuCmdUI : public CCmdUI {
public:
    // Keeps a reference to the item, so the item must outlive this object; UpdateMenu makes one
    // per item and destroys items only after its loop.
    MenuCmdUI(UINT id, wxMenuItem& item) : CCmdUI(id), m_item(item) {}
    void Enable(bool on) override
    {
        CCmdUI::Enable(on);
        m_item.Enable(on);
    }
    void SetCheck(int check) override
    {
        CCmdUI::SetCheck(check);
        // wx asserts when a plain item is checked, hence the test. Every non-zero state shows as a
        // tick, so 2 looks the same as 1.
        if (m_item.IsCheckable())
            m_item.Check(check != 0);
    }
    void SetText(const std::wstring& text) override
    {
        CCmdUI::SetText(text);
        m_item.SetItemLabel(wxString(text));
    }

private:
    wxMenuItem& m_item;
};

// The frame that holds the window a menu pops up over.
wxFrame* PromptFrame(const wxMenu& menu)
{
    // Null while the menu is not attached to a window; a menu over a dialog also ends up without a
    // frame, as the cast then fails.
    wxWindow* owner = menu.GetWindow();
    return owner ? wxDynamicCast(wxGetTopLevelParent(owner), wxFrame) : nullptr;
}

// The highlighted item's help text goes to that frame's status bar (the frame restores
// its text when the menu closes); submenus, separators and items without help show an
// empty prompt.
void ShowHighlightedPrompt(wxMenu& menu, wxMenuEvent& event)
{
    wxFrame* frame = PromptFrame(menu);
    if (!frame) {
        event.Skip();
        return;
    }
    // An id that is not in the menu finds no item and so clears the prompt.
    const wxMenuItem* item = menu.FindItem(event.GetMenuId());
    const bool command = item && !item->IsSubMenu() && !item->IsSeparator();
    frame->DoGiveHelp(command ? item->GetHelp() : wxString(), true);
}

} // namespace

wxMenuItem* AppendCommandItem(wxMenu& menu, int id, const std::wstring& text, const wxBitmapBundle& icon)
{
    // The command's description is its prompt.
    auto* item = new wxMenuItem(&menu, WindowId(id), wxString(text),
                                wxString(CommandStringDescription(LoadResString(uint32_t(id)))));
    if (icon.IsOk())
        item->SetBitmap(icon);
    // The menu owns the item from here on; callers may change it through the returned pointer but
    // must not delete it.
    return menu.Append(item);
}

wxMenu* BuildMenu(const MenuTemplateItem& popup, const MenuIconLookup& icons)
{
    auto* menu = new wxMenu;
    // Each level binds its own handler, since submenus are built by this same function. The
    // captured pointer stays good because the binding dies with the menu.
    menu->Bind(wxEVT_MENU_HIGHLIGHT, [menu](wxMenuEvent& e) { ShowHighlightedPrompt(*menu, e); });
    for (const MenuTemplateItem& item : popup.items) {
        if (item.isPopup) {
            menu->AppendSubMenu(BuildMenu(item, icons), wxString(item.text));
        } else if (item.IsSeparator()) {
            menu->AppendSeparator();
        } else {
            wxMenuItem* mi = AppendCommandItem(*menu, int(item.id), item.text,
                                               icons ? icons(uint32_t(item.id)) : wxBitmapBundle());
            // Only the starting state: a later UpdateMenu pass may change it.
            if (item.flags & (MF_GRAYED | MF_DISABLED))
                mi->Enable(false);
        }
    }
    return menu;
}

wxMenu* LoadMenu(int id, const MenuIconLookup& icons)
{
    const ResourceLibrary* lib = ResourceLibrary::Current();
    std::optional<MenuTemplate> t = lib ? lib->LoadMenu(id) : std::nullopt;
    // The emptiness test must precede front(). A first entry that is not a pop-up has no items to
    // show and counts as damaged.
    if (!t || t->items.empty() || !t->items.front().isPopup) {
        LOG_SCOPE(Log::ERR, "ui::LoadMenu", "Menu " + std::to_string(id) + " not available");
        return nullptr;
    }
    return BuildMenu(t->items.front(), icons);
}

void UpdateMenu(wxMenu& menu, CCmdTarget& target)
{
    // Destroying an item inside the loop would invalidate the iterator over the menu's own list,
    // so removals are collected first.
    std::vector<wxMenuItem*> removed;
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSubMenu()) {
            UpdateMenu(*item->GetSubMenu(), target);
        } else if (!item->IsSeparator()) {
            MenuCmdUI ui(UINT(TemplateIdOfWindow(item->GetId())), *item);
            if (CBusyScope::Active())
                ui.Enable(false); // nothing runs while an operation pumps
            else
                ui.DoUpdate(&target, true);
            if (ui.m_removed)
                removed.push_back(item);
        }
    }
    // Items an update handler took out leave the menu once the pass is through it.
    for (wxMenuItem* item : removed)
        menu.Destroy(item);
}

int TrackPopupMenu(wxMenu& menu, const wxPoint& pt, wxWindow& window, CCmdTarget& target)
{
    UpdateMenu(menu, target);
    const int chosen = window.GetPopupMenuSelectionFromUser(menu, pt);
    if (chosen == wxID_NONE)
        return 0;
    const int id = TemplateIdOfWindow(chosen);
    // Asked again after the choice, because an operation may have begun while the menu was open.
    if (RefuseWhileBusy(unsigned(id)))
        return 0;
    target.RouteCommand(UINT(id));
    return id;
}

} // namespace ui
