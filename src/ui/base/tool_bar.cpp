/*
 * Keeps tool bar buttons in step with the commands of the parent frame and draws a bitmap whose
 * size is cached. UpdateToolBars walks the window tree and sends the update message to the bars it
 * finds. The handler copies the button states into a list, lets UpdateToolButtons change that list
 * through the frame, then writes the result back to the toolkit.
 */
#include "ui/base/tool_bar.h"

#include <vector>

#include <wx/dcmemory.h>

#include "platform/cmd/cmd_routing.h"
#include "ui/base/ui_dialog.h"

namespace ui {

BEGIN_MESSAGE_MAP(kToolBar, CMsgTarget)
    ON_MESSAGE(kToolBarUpdateMsg, OnUpdateButtons)
END_MESSAGE_MAP()

kToolBar::kToolBar(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
    : wxToolBar(parent, id, pos, size, style)
{
}

LRESULT kToolBar::OnUpdateButtons(WPARAM, LPARAM)
{
    auto* frame = dynamic_cast<CFrameCmdTarget*>(GetParent());
    if (!frame)
        return 0;
    const size_t count = GetToolsCount();
    std::vector<ToolButtonState> buttons;
    std::vector<int> wxIds;
    buttons.reserve(count);
    wxIds.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const wxToolBarToolBase* tool = GetToolByPos(int(i));
        // Tools without a command still get an entry with id 0, so both vectors keep the tool's
        // position and the write-back loop passes over them.
        if (!tool || tool->IsSeparator() || tool->IsControl() || tool->GetId() == wxID_ANY) {
            buttons.push_back({});
            wxIds.push_back(wxID_ANY);
            continue;
        }
        // The command chain knows command ids, not wx ids, so the id is mapped back first. A
        // result of 0 or below becomes 0, which leaves that button as it is.
        const int command = TemplateIdOfWindow(tool->GetId());
        buttons.push_back({UINT(command > 0 ? command : 0), tool->IsEnabled(), tool->IsToggled() ? 1 : 0});
        wxIds.push_back(tool->GetId());
    }
    UpdateToolButtons(buttons, frame);
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i].id == 0)
            continue;
        EnableTool(wxIds[i], buttons[i].enabled);
        if (const wxToolBarToolBase* tool = FindById(wxIds[i]); tool && tool->CanBeToggled())
            ToggleTool(wxIds[i], buttons[i].check != 0);
    }
    return 0;
}

std::pair<int, int> CTransBmp::ReadSize() const
{
    if (IsNull())
        return {0, 0};
    const SIZE size = GetSize();
    return {int(size.cx), int(size.cy)};
}

int CTransBmp::GetWidth() { return m_size.Width([this] { return ReadSize(); }); }

int CTransBmp::GetHeight() { return m_size.Height([this] { return ReadSize(); }); }

void CTransBmp::Draw(CDC& dc)
{
    if (IsNull())
        return;
    CDC memory;
    if (!memory.CreateCompatibleDC(&dc))
        return;
    memory.SelectObject(this);
    dc.BitBlt(0, 0, GetWidth(), GetHeight(), &memory, 0, 0, SRCCOPY);
}

void UpdateToolBars(wxWindow* root)
{
    if (!root)
        return;
    for (wxWindow* child : root->GetChildren()) {
        if (child->IsTopLevel())
            continue; // dialogs owned by the frame have passes of their own
        if (auto* bar = dynamic_cast<kToolBar*>(child))
            SendMsg(bar, kToolBarUpdateMsg);
        UpdateToolBars(child);
    }
}

} // namespace ui
