#include "ui/propbar/propbar_install.h"

#include <wx/dialog.h>
#include <wx/window.h>

#include "drawing/drawing.h"
#include "shapes/shape.h"
#include "ui/frame/properties_bar.h"
#include "ui/propbar/propbar_panel.h"
#include "ui/propbar/propbar_parking_panel.h"
#include "ui/propbar/propbar_street_panels.h"
#include "ui/base/toolkit_focus.h"

namespace ui {

namespace {
// The pane itself holds the focus, not its first field, so that the frame's next
// window-state message gives it back to the drawing. Under a modal dialog (a
// selection's panel built late, after a double click opened the text dialog) the
// focus stays where it is: taking it would bring the frame above the dialog.
void TakePaneFocus(CPropertiesBar& pane)
{
    if (!ModalDialogShown())
        pane.SetFocusIgnoringChildren();
}

// The fixed panel of a panel id, centred in the pane; null for no panel.
wxWindow* MakeFixedPanel(CPropertiesBar& pane, int panelId, const std::vector<uint32_t>& path, kToolContext* context)
{
    CPropertiesBar* owner = &pane;
    auto scene = [owner] { return owner->GetTargetDrawing(); };
    kSAFixedPanel* panel = nullptr;
    switch (panelId) {
    case kSALnParking::kTemplateId: panel = new kSALnParking(&pane, scene, path, context); break;
    case kSACrbRet::kTemplateId: panel = new kSACrbRet(&pane, scene, path, context); break;
    case kSAIntersectionAttrib::kTemplateId: panel = new kSAIntersectionAttrib(&pane, scene, path, context); break;
    default: return nullptr;
    }
    if (!panel->IsBuilt()) {
        panel->Destroy();
        return nullptr;
    }
    const int top = std::max(0, (pane.GetClientSize().y - panel->GetSize().y) / 2);
    panel->Move(0, top);
    panel->Show();
    TakePaneFocus(pane);
    return panel;
}

wxWindow* MakePropertyPanel(CPropertiesBar& pane, kDrawing& drawing)
{
    const auto& paths = pane.SelectionPaths();
    if (paths.empty())
        return nullptr;
    kToolContext* context = pane.GetToolContext();
    if (!context)
        return nullptr;
    if (paths.size() == 1) {
        if (kShape* shape = drawing.FindByPath(paths.front(), 0, paths.front().size())) {
            const int panelId = shape->GetSettingsPageId();
            if (panelId != kSAEngine::kTemplateId)
                return MakeFixedPanel(pane, panelId, paths.front(), context);
        }
    }
    wxFont font = pane.PanelFont();
    auto* panel = new kSAEngine(&pane, drawing, paths, context, &font);
    if (!panel->IsBuilt()) {
        panel->Destroy();
        return nullptr;
    }
    panel->Show();
    TakePaneFocus(pane);
    return panel;
}
} // namespace

void InstallPropertyPanels(std::function<std::wstring()> definition, std::function<bool()> metric)
{
    const bool install = bool(definition);
    kSAEngine::SetDefinitionSource(std::move(definition));
    kSAEngine::SetMetricSource(std::move(metric));
    CPropertiesBar::SetPanelFactory(install ? CPropertiesBar::PanelFactory(MakePropertyPanel)
                                            : CPropertiesBar::PanelFactory());
    CPropertiesBar::SetGeneralPanelTest(
        install ? CPropertiesBar::GeneralPanelTest([](const wxWindow& panel) {
            return dynamic_cast<const kSAEngine*>(&panel) != nullptr;
        })
                : CPropertiesBar::GeneralPanelTest());
}

} // namespace ui
