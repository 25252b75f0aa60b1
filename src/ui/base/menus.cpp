#include "ui/base/menus.h"

#include "core/log.h"
#include "platform/resources/resource_library.h"
#include "ui/base/busy_pump.h"
#include "ui/base/core/id_map.h"
#include "ui/base/ui_dialog.h"

namespace ui {

namespace {

// A CCmdUI writing to a menu item.
class MenuCmdUI : public CCmdUI {
public:
    MenuCmdUI(UINT id, wxMenuItem& item) : CCmdUI(id), m_item(item) {}
    void Enable(bool on) override
    {
        CCmdUI::Enable(on);
        m_item.Enable(on);
    }
    void SetCheck(int check) override
    {
        CCmdUI::SetCheck(check);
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

} // namespace

wxMenu* BuildMenu(const MenuTemplateItem& popup)
{
    auto* menu = new wxMenu;
    for (const MenuTemplateItem& item : popup.items) {
        if (item.isPopup) {
            menu->AppendSubMenu(BuildMenu(item), wxString(item.text));
        } else if (item.IsSeparator()) {
            menu->AppendSeparator();
        } else {
            wxMenuItem* mi = menu->Append(WindowId(item.id), wxString(item.text));
            if (item.flags & (MF_GRAYED | MF_DISABLED))
                mi->Enable(false);
        }
    }
    return menu;
}

wxMenu* LoadMenu(int id)
{
    const ResourceLibrary* lib = ResourceLibrary::Current();
    std::optional<MenuTemplate> t = lib ? lib->LoadMenu(id) : std::nullopt;
    if (!t || t->items.empty() || !t->items.front().isPopup) {
        LOG_SCOPE(Log::ERR, "ui::LoadMenu", "Menu " + std::to_string(id) + " not available");
        return nullptr;
    }
    return BuildMenu(t->items.front());
}

void UpdateMenu(wxMenu& menu, CCmdTarget& target)
{
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSubMenu()) {
            UpdateMenu(*item->GetSubMenu(), target);
        } else if (!item->IsSeparator()) {
            MenuCmdUI ui(UINT(TemplateIdOfWindow(item->GetId())), *item);
            if (CBusyScope::Active())
                ui.Enable(false); // nothing runs while an operation pumps
            else
                ui.DoUpdate(&target, true);
        }
    }
}

int TrackPopupMenu(wxMenu& menu, const wxPoint& pt, wxWindow& window, CCmdTarget& target)
{
    UpdateMenu(menu, target);
    const int chosen = window.GetPopupMenuSelectionFromUser(menu, pt);
    if (chosen == wxID_NONE)
        return 0;
    const int id = TemplateIdOfWindow(chosen);
    if (RefuseWhileBusy(unsigned(id)))
        return 0;
    target.RouteCommand(UINT(id));
    return id;
}

} // namespace ui
